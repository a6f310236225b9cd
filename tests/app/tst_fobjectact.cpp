// The connection window's menus with every window of the program registered: the
// object menu shows the frame's command of the table and column browser in its place.
#include "programframe.h"

#include "connection/connfixture.h"

#include <QAction>
#include <QMenu>

namespace {

class ProgramObjectActions : public ConnectionTest {
protected:
    void SetUp() override
    {
        RegisterProgramParts();
        ConnectionTest::SetUp();
    }
};

TEST_F(ProgramObjectActions, ListMenuAndTreePopupKeepTheirOrder)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    auto *menu = w->findChild<QMenu *>("mnuObject");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("オブジェクトリスト(&O)"));
    EXPECT_EQ(entries(menu), (QStringList{"@mnuNew1", "actNew", "actCopy", "actPaste", "actDelete", "actRename", "-",
                                          "actOpenDefine", "actOpenData", "actOpenDataTop", "actOpenSource",
                                          "actIndexFragment", "-", "actScript", "@mnuReport", "actPrint",
                                          "actExport", "actLoad", "-", "@actViewField", "actGrant", "actCross",
                                          "actMatrix", "actAnalyze", "actComment", "@mnuCommand", "-", "actExec",
                                          "actSynonym", "actGrep", "actAddWorkSpace"}));
    EXPECT_EQ(w->findChild<QMenu *>("mnuReport")->title(), QStringLiteral("レポート出力(&X)"));
    EXPECT_EQ(w->findChild<QMenu *>("mnuCommand")->title(), QStringLiteral("ユーザー定義コマンド(&U)"));
    // The column browser is the frame's own action.
    EXPECT_TRUE(menu->actions().contains(frame->Action("actViewField")));

    auto *popup = w->findChild<QMenu *>("popTree");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(entries(popup), (QStringList{"actLogon", "actNew", "-", "actUser", "actStorage", "actSession", "actLock",
                                           "actDatabase", "actPerform", "actDBLink", "actDBExport"}));
    EXPECT_EQ(popup->actions().at(2)->objectName(), QStringLiteral("popTreeSep1"));
}

} // namespace
