// The frame's message panel in the running program: a message speaks of the window that
// gave it, so the object list's count does not stay over another window.
#include "programfixture.h"

#include "core/ktstsbar.h"

namespace {

using namespace testsupport;

class MessagePanel : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("messagepanel"), QStringLiteral("CREATE TABLE t (id int PRIMARY KEY);"
                                                                     "CREATE TABLE u (id int PRIMARY KEY);"));
    }
};

TEST_F(MessagePanel, TheObjectListsCountStaysWithTheConnectionWindow)
{
    const QString count = QStringLiteral("2個のオブジェクトがあります。");
    ASSERT_TRUE(activateChild(*frame, conn));
    ASSERT_TRUE(showObjects({QStringLiteral("public"), QStringLiteral("TABLE")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->stsMain->PanelText(2) == count; }, kActiveWaitMs))
        << frame->stsMain->PanelText(2).toStdString();

    TfrmTable *table = openTable(QStringLiteral("t"), "actOpenDefine");
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(frame->stsMain->PanelText(2).contains(QStringLiteral("オブジェクト")))
        << frame->stsMain->PanelText(2).toStdString();

    ASSERT_TRUE(activateChild(*frame, conn));
    EXPECT_EQ(frame->stsMain->PanelText(2), count);
    table->CloseWithoutQuery();
}

} // namespace
