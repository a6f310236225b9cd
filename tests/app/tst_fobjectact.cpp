// The connection window's menus with every window of the program registered: the
// object menu shows the frame's command of the table and column browser in its place, a
// new object's editor opens on the schema chosen in the tree, and an open or a delete
// reaches the objects the user chose when the list is read again while it waits.
#include "programframe.h"

#include "connection/connfixture.h"
#include "connection/objeditors.h"
#include "core/ktoptions.h"
#include "relations/ftable.h"
#include "support/scopedvalue.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>

namespace {

class ProgramObjectActions : public ConnectionTest {
protected:
    void SetUp() override
    {
        RegisterProgramParts();
        ConnectionTest::SetUp();
    }

    // The window active and maximized, its list showing the tables of Schema, with the
    // tables Names chosen by a click on the first and Ctrl+clicks on the others.
    bool chooseTables(TfrmObject *W, const QString &Schema, const QStringList &Names)
    {
        if (!activate(W))
            return false;
        W->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        if (!showObjects(W, {Schema, QStringLiteral("TABLE")})
            || !QTest::qWaitFor([W] { return W->ObjectListSettled(); }, testsupport::kActiveWaitMs))
            return false;
        QTreeWidget *list = W->lstObject;
        for (const QString &name : Names) {
            const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
            if (found.size() != 1)
                return false;
            if (name == Names.first()) {
                if (!pickObject(W, found.first()))
                    return false;
                continue;
            }
            list->scrollToItem(found.first());
            testsupport::click(list->viewport(), list->visualItemRect(found.first()).center(), Qt::LeftButton,
                               Qt::ControlModifier);
        }
        return W->SelectedObjectCount() == Names.size();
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
        testsupport::pressKeys(w, QKeySequence(Qt::ALT | Qt::Key_O));
        for (const Qt::Key key : c.keys)
            testsupport::pressKeys(w, QKeySequence(key));
        auto *editor = testsupport::waitForActiveChild<TfrmTable>(*frame);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->IsNew());
        EXPECT_EQ(editor->cmbSchema->currentText(), c.schema);
        editor->CloseWithoutQuery();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The list read again while an open waits, as a rollback or a refresh reads it: every
// table the user chose opens in its window, whether the list is read while the row count
// is asked or while the first table's window opens.
TEST_F(ProgramObjectActions, AnOpenReachesEveryChosenTableWhenTheListIsReadAgainMeanwhile)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS reread;"
                                        "CREATE TABLE IF NOT EXISTS reread.a (id int);"
                                        "CREATE TABLE IF NOT EXISTS reread.b (id int);"
                                        "CREATE TABLE IF NOT EXISTS reread.c (id int)")));
    testsupport::ScopedValue<TOpenMode> mode(Option.OpenMode, omDefine);
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    // The program's table editor, the list read again after its first window is built.
    const TEditorOpener tables = ObjectEditorOpener(otTable);
    ASSERT_TRUE(tables);
    const auto restore = qScopeGuard([&] { RegisterObjectEditor(otTable, tables, ObjectEditorScripter(otTable)); });
    QStringList opened;
    QList<QPointer<QWidget>> windows;
    bool readAfterFirst = false;
    RegisterObjectEditor(
        otTable,
        [&](TfrmObject *Owner, const TObjectEditorArgs &Args) {
            QWidget *window = tables(Owner, Args);
            opened << Args.ObjectName;
            windows << window;
            if (readAfterFirst && opened.size() == 1)
                Owner->ShowObject(false);
            return window;
        },
        ObjectEditorScripter(otTable));
    const struct {
        const char *what;
        const char *item;    // the menu item chosen by keys; null: Enter in the list
        bool whileAsked;     // the list is read while the row count is asked, else after the first window
    } cases[] = {
        {"データを開く(件数指定)", "actOpenDataTop", true},
        {"Enter", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        windows.clear();
        readAfterFirst = !c.whileAsked;
        ASSERT_TRUE(chooseTables(w, QStringLiteral("reread"), {QStringLiteral("a"), QStringLiteral("c")}));
        if (c.whileAsked) {
            sink.whileNextBoxWaits([w] { w->ShowObject(false); });
            sink.answerWith(IDOK, QStringLiteral("5"));
        }
        if (c.item)
            ASSERT_TRUE(testsupport::chooseMenuItem(*frame, QString::fromLatin1(c.item)));
        else
            testsupport::keyTo(w->window(), Qt::Key_Return);
        EXPECT_EQ(opened, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
        for (const QPointer<QWidget> &window : std::as_const(windows)) {
            auto *table = qobject_cast<TfrmTable *>(window.data());
            ASSERT_NE(table, nullptr);
            table->CloseWithoutQuery();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The list read again while a delete waits: exactly the tables the user chose are dropped,
// their twins stay, and the list shows what the server holds.
TEST_F(ProgramObjectActions, ADeleteDropsTheChosenTablesWhenTheListIsReadAgainMeanwhile)
{
    testsupport::ScopedValue<bool> ignore(Option.DelErr, false);
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS rereaddrop;"
                                        "CREATE TABLE rereaddrop.x (id int); CREATE TABLE rereaddrop.\"\"\"x\"\"\" (id int);"
                                        "CREATE TABLE rereaddrop.\"Mixed\" (id int);"
                                        "CREATE TABLE rereaddrop.mixed (id int)")));
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(chooseTables(w, QStringLiteral("rereaddrop"), {QStringLiteral("Mixed"), QStringLiteral("x")}));
    sink.whileNextBoxWaits([w] { w->ShowObject(false); });
    sink.answerWith(IDYES);
    testsupport::keyTo(w->window(), Qt::Key_Delete);
    ASSERT_FALSE(sink.requests().isEmpty());
    EXPECT_EQ(sink.requests().first().Text, QStringLiteral("オブジェクトを削除しますか？"));
    EXPECT_EQ(sink.last().Text, QStringLiteral("オブジェクトが削除されました。"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname COLLATE \"C\") FROM pg_class "
                                        "WHERE relnamespace = 'rereaddrop'::regnamespace")),
              QStringLiteral("\"x\",mixed"));
    QStringList listed;
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
        listed << w->lstObject->topLevelItem(i)->text(0);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("\"x\""), QStringLiteral("mixed")}));
}

} // namespace
