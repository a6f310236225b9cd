// A new view's editor in the running program: what the user typed is not lost without
// a question when the window closes.
#include "programfixture.h"

#include "core/ktmsg.h"
#include "schemaobj/fview.h"

#include <QPointer>
#include <QToolButton>

namespace {

using namespace testsupport;

class NewView : public ProgramTest {
protected:
    static void SetUpTestSuite() { StartDatabase(QStringLiteral("newview"), QString()); }
};

// Only a name typed, then 終了(&X): the editor asks, and cancelled, it stays with the name.
TEST_F(NewView, ANameAloneIsAnEditThatTheCloseAsksAbout)
{
    ASSERT_TRUE(activateChild(*frame, conn));
    click(frame->findChild<QToolButton *>(QStringLiteral("btnNewView")));
    QPointer<TfrmView> view = waitForActiveChild<TfrmView>(*frame);
    ASSERT_FALSE(view.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&view] { return QApplication::focusWidget() == view->txtName; }, kActiveWaitMs));
    typeInFront(QStringLiteral("v1"));
    const qsizetype asked = sink.requests().size();
    sink.answerWith(IDCANCEL);
    pressInFront(QKeySequence(Qt::ALT | Qt::Key_X));
    ASSERT_EQ(sink.requests().size(), asked + 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("情報が変更されています。コンパイルしますか？"));
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(view->txtName->text(), QStringLiteral("v1"));
    view->CloseWithoutQuery();
}

} // namespace
