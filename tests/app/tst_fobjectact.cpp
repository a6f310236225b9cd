// The connection window's menus with every window of the program registered: the
// object menu shows the frame's command of the table and column browser in its place, and
// a new object's editor opens on the schema chosen in the tree.
#include "programframe.h"

#include "connection/connfixture.h"
#include "relations/ftable.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QSplitter>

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

// 新規作成 → テーブル from the frame's menu bar, by keys: the new table's editor opens on
// the schema the user chose in the tree, whether the tree or the object list (showing that
// schema's tables) has the focus; on the database node, on the login schema.
TEST_F(ProgramObjectActions, ANewTableOpensOnTheSchemaChosenInTheTree)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS sales;"
                                        "CREATE TABLE IF NOT EXISTS sales.orders (id int)")));
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    const QString login = w->ConnectionParam(QStringLiteral("MetaDefSchema"));
    ASSERT_NE(login, QStringLiteral("sales"));
    const struct {
        const char *what;
        QStringList node;   // below the database node
        bool listFocus;     // the list's table clicked after the node
        QList<Qt::Key> keys;   // after Alt+O
        QString schema;
    } cases[] = {
        {"the schema's node", {QStringLiteral("sales")}, false, {Qt::Key_N, Qt::Key_T}, QStringLiteral("sales")},
        // On a kind node the menu offers the one new-object item, for the node's kind.
        {"its tables, the list focused", {QStringLiteral("sales"), QStringLiteral("TABLE")}, true, {Qt::Key_N},
         QStringLiteral("sales")},
        {"the database node", {}, false, {Qt::Key_N, Qt::Key_T}, login},
    };
    // The window as a user works in it: large enough to show the tree's and the list's texts.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(activate(w));
        w->SubWindow()->showMaximized();
        w->splTree->setSizes({250, 700});
        QCoreApplication::processEvents();
        QTreeWidgetItem *node = w->pnlTree->lstTree->topLevelItem(0);
        for (const QString &text : c.node) {
            QTreeWidgetItem *next = nullptr;
            for (int i = 0; node && i < node->childCount(); ++i)
                if (node->child(i)->text(0) == text)
                    next = node->child(i);
            node = next;
        }
        ASSERT_NE(node, nullptr);
        w->lstTree->scrollToItem(node);
        testsupport::click(w->lstTree->viewport(), w->lstTree->visualItemRect(node).center());
        ASSERT_EQ(w->lstTree->currentItem(), node);
        if (c.listFocus) {
            // The list shows the node's objects once the tree's change has run.
            ASSERT_TRUE(QTest::qWaitFor([w] { return !w->pnlTree->ChangePending(); }, testsupport::kActiveWaitMs));
            QTreeWidgetItem *table = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                const QList<QTreeWidgetItem *> found = w->lstObject->findItems(QStringLiteral("orders"), Qt::MatchExactly);
                table = found.isEmpty() ? nullptr : found.first();
                return table != nullptr;
            }, testsupport::kActiveWaitMs));
            ASSERT_TRUE(pickObject(w, table));
        }
        testsupport::pressKeys(QKeySequence(Qt::ALT | Qt::Key_O));
        for (const Qt::Key key : c.keys)
            testsupport::pressKeys(QKeySequence(key));
        auto *editor = testsupport::waitForActiveChild<TfrmTable>(*frame);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->IsNew());
        EXPECT_EQ(editor->cmbSchema->currentText(), c.schema);
        editor->CloseWithoutQuery();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
