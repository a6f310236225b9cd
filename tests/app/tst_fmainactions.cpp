// The frame window's action list and menus with every window of the program registered:
// captions, keys and pictures, the Edit and editor menus, the openers of the windows of
// later folders (and what they say while none is registered), the options dialog's
// transaction follow-up, and the idle enabling of the report item and STATSPACK.
#include "programframe.h"
#include "support/fakeeditor.h"

#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktctlbar.h"
#include "core/kteditcommands.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QMenu>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {

using testsupport::FakeDBForm;
using testsupport::FakeEditor;

// Records the calls of the windows it stands in for; the registrations go at the end.
class OpenerRecorder {
public:
    // Args is held by value, so a test can still look at the arguments after the opener has
    // returned.
    struct Call {
        QString Window;
        TWindowOpenArgs Args;
    };
    // RegisterWindowOpener hands back the opener it replaces, which is kept for the destructor.
    // The new openers hold a pointer to this recorder, so it must stay where it is and outlive
    // every trigger. Each window may be named once only: a second time, the recorder's own opener
    // would be saved as the previous one.
    explicit OpenerRecorder(const QStringList &windows)
    {
        for (const QString &w : windows)
            m_previous.insert(w, RegisterWindowOpener(w, [this, w](const TWindowOpenArgs &a) { calls.append({w, a}); }));
    }
    // Runs on an early return from a failed ASSERT too, so the program's own openers are back
    // before the next test.
    ~OpenerRecorder()
    {
        for (auto it = m_previous.begin(); it != m_previous.end(); ++it)
            RegisterWindowOpener(it.key(), it.value());
    }
    // In the order of the triggers. Tests clear it before a step, so that index 0 is the first
    // call of that step.
    QList<Call> calls;

private:
    QHash<QString, TWindowOpener> m_previous;
};

// The actions that open a window of a later folder, that window, and whether its opener
// needs the current connection window: one row per window record with a command.
struct TOpenerAction {
    const char *Action;
    const char *Window;
    // Decides how many calls are expected while no connection is selected: none if true, one if
    // false.
    bool NeedsConnection;
};

// The rows come from the frame's own window table, so a window added there is tested without a
// change here. Records whose Action is an empty string have no command to trigger and are left
// out.
QList<TOpenerAction> openerActions()
{
    QList<TOpenerAction> rows;
    for (const TWindowDef &d : FrameWindows())
        if (*d.Action)
            rows.append({d.Action, d.Window, OpenerNeedsConnection(d.Open)});
    return rows;
}

// Gives one entry per menu item, so that a whole menu compares as one list. An unnamed separator
// becomes "-", a named one appears under its name, and any other unnamed item becomes an empty
// string, as the expected lists of the Tools and Help menus show.
QStringList menuItems(const QMenu *menu)
{
    QStringList items;
    for (QAction *a : menu->actions())
        items.append(a->isSeparator() && a->objectName().isEmpty() ? QStringLiteral("-") : a->objectName());
    return items;
}

class Actions : public ProgramFrameTest {};
class Openers : public ProgramFrameTest {};

TEST_F(Actions, CaptionsKeysAndPictures)
{
    const struct {
        const char *Name;
        const char *Caption;
        // The default key, empty for none. The rows hold only while no shortcut is stored in the
        // registry, since a stored one replaces the default.
        const char *Key;
        // The picture's number, or -1 for a command without one, whose icon must then be null.
        int Image;
    } rows[] = {
        {"actDBCommit", "コミット(&C)", "", 15},
        {"actDBRollback", "ロールバック(&R)", "", 16},
        {"actDBLogon", "データベース接続(&L)", "", 13},
        {"actDBLogoff", "データベース切断(&D)", "", 14},
        {"actFileExit", "終了(&X)", "", -1},
        {"actViewSQL", "SQL実行(&S)", "Ctrl+S", 10},
        {"actViewScript", "スクリプト実行", "", 11},
        {"actViewField", "表・列", "Ctrl+T", 12},
        {"actViewTemplate", "SQLリファレンス", "Ctrl+J", -1},
        {"actViewComp", "オブジェクト比較(&C)", "", 119},
        {"actViewSQLCatch", "SQLキャッチ(&T)", "", 105},
        {"actViewSQLCRUD", "テーブルアクセス表(&A)", "", 106},
        {"actAdminUser", "ユーザー情報(&U)", "", 3},
        {"actAdminStorage", "テーブルスペース情報(&T)", "", 69},
        {"actAdminSession", "セッション情報(&S)", "", 5},
        {"actAdminLock", "ロック情報(&L)", "", 6},
        {"actAdminDatabase", "サーバ情報(&D)", "", 1},
        {"actAdminPerform", "パフォーマンス情報(&Q)", "", 107},
        {"actAdminDBLink", "データベースリンク情報(&L)", "", 64},
        {"actAdminEventList", "待機イベント情報(&W)", "", 130},
        {"actAdminExport", "バックアップ(&B)", "", 7},
        {"actAdminImport", "リストア(&E)", "", 8},
        {"actAdminLoad", "ロード(&O)", "", 9},
        {"actAdminJob", "ジョブ情報(&J)", "", 97},
        {"actAdminDustBox", "ごみ箱(&R)", "", 111},
        {"actAdminStatsPack", "STATSPACK(&P)", "", 116},
        {"actToolIndexAdviser", "インデックスアドバイザ(&I)", "", 120},
        {"actToolCommandSetup", "ユーザー定義コマンドの登録(&M)", "", -1},
        {"actToolReportSetup", "レポート定義の登録(&R)", "", -1},
        {"actToolOption", "オプション(&P)...", "", -1},
        {"actToolEditorOption", "エディタオプション(&E)...", "", -1},
        {"actToolScriptOption", "スクリプト出力オプション(&S)...", "", -1},
        {"actToolDBTest", "DB負荷テスト(&D)", "", -1},
        {"actWindowCascade", "重ねて表示(&C)", "", 25},
        {"actWindowTileH", "上下に並べて表示(&H)", "", 26},
        {"actWindowTileV", "左右に並べて表示(&V)", "", 27},
        {"actHelp", "Tessaly ヘルプ(&C)", "", -1},
        {"actHelpHomePageTop", "Tessaly ホームページ(&P)", "", -1},
        {"actHelpHomePageTech", "Tessaly 便利機能紹介(&T)", "", -1},
        {"actHelpHomePageFAQ", "Tessaly FAQ(&F)", "", -1},
        {"actHelpSupport", "サポート情報(&S)...", "", -1},
        {"actEditUndo", "元に戻す(&U)", "Ctrl+Z", 19},
        {"actEditRedo", "やり直し(&R)", "Ctrl+Y", -1},
        {"actEditCut", "切り取り(&T)", "Ctrl+X", 20},
        {"actEditCopy", "コピー(&C)", "Ctrl+C", 21},
        {"actEditPaste", "貼り付け(&P)", "Ctrl+V", 22},
        {"actEditDelete", "削除(&D)", "", -1},
        {"actEditRename", "名前の変更(&H)", "", -1},
        {"actEditSelectAll", "すべて選択(&L)", "Ctrl+A", -1},
        {"actEditSelectMode", "矩形選択モード(&B)", "", -1},
        {"actEditFind", "検索(&F)", "Ctrl+F", 23},
        {"actEditFindNext", "次を検索(&S)", "F3", -1},
        {"actEditFindPrev", "前を検索(&P)", "Shift+F3", -1},
        {"actEditReplace", "置換(&E)...", "Ctrl+R", -1},
        {"actEditJump", "行ジャンプ(&J)...", "Ctrl+G", -1},
        {"actEditFormat", "SQL整形(&O)", "Ctrl+Shift+F", -1},
        {"actEditComment", "コメント挿入/削除", "Ctrl+-", -1},
        {"actEditUpperCase", "大文字に変更", "", -1},
        {"actEditLowerCase", "小文字に変更", "", -1},
        {"actEditIndentF", "インデント", "", -1},
        {"actEditIndentR", "逆インデント", "", -1},
        {"actEditMacroSave", "マクロ記録開始", "", -1},
        {"actEditMacroExec", "マクロ実行", "", -1},
        {"actEditOpen", "定義情報", "", -1},
        {"actNew", "新規作成(&N)", "", -1},
        {"actOpen", "開く(&O)", "", 17},
        {"actOpenDefine", "定義情報を開く", "", 17},
        {"actExec", "実行(&E)", "", 28},
        {"actScript", "スクリプト出力(&S)", "", 18},
        {"actPrint", "印刷(&P)", "", 98},
        {"actCross", "クロスリファレンス(&F)", "", 92},
        {"actGrant", "権限(&G)", "", 91},
        {"actDelete", "削除(&D)", "Del", 41},
        {"actGrep", "全文検索", "", 24},
        {"actExport", "バックアップ(&R)", "", 7},
        {"actLoad", "ロード(&L)", "", 9},
        {"actSynonym", "シノニム作成(&Y)", "", 60},
    };
    TfrmMain &f = makeFrame();
    for (const auto &r : rows) {
        QAction *a = f.Action(QString::fromLatin1(r.Name));
        // Stops at a missing action, because the checks below dereference it.
        ASSERT_NE(a, nullptr) << r.Name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.Caption)) << r.Name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.Key))) << r.Name;
        // An action without the property would read as 0, which no row expects, so a forgotten
        // number fails here.
        EXPECT_EQ(a->property("ImageIndex").toInt(), r.Image) << r.Name;
        EXPECT_EQ(a->icon().isNull(), r.Image < 0) << r.Name;
    }
    // The hint holds a short and a long text with "|" between them.
    EXPECT_EQ(f.Action("actEditMacroSave")->property("Hint").toString(),
              QStringLiteral("マクロ記録開始|キーボードマクロの記録を開始します。"));
    EXPECT_FALSE(f.Action("actAdminJob")->isVisible());
}

TEST_F(Actions, EditAndEditorMenusHoldTheirCommandsInOrder)
{
    TfrmMain &f = makeFrame();
    EXPECT_EQ(menuItems(f.findChild<QMenu *>("mnuEdit")),
              QStringList({"actEditUndo", "actEditRedo", "-", "actEditCut", "actEditCopy", "actEditPaste",
                           "actEditDelete", "actEditRename", "actEditSelectAll", "actEditSelectMode", "-",
                           "actEditFind", "actEditFindNext", "actEditFindPrev", "actEditReplace", "actEditJump", "-",
                           "actEditFormat", "actEditComment", "-", "actEditUpperCase", "actEditLowerCase", "-",
                           "actEditIndentF", "actEditIndentR", "-", "actEditMacroSave", "mnuMacroExec", "-",
                           "actEditOpen"}));
    // Unlike the Edit menu, the editor's popup has no rename, holds the macro command itself in
    // place of mnuMacroExec, and ends with its own popEditOpen and two view commands.
    EXPECT_EQ(menuItems(f.popEditor),
              QStringList({"actEditUndo", "actEditRedo", "-", "actEditCut", "actEditCopy", "actEditPaste",
                           "actEditDelete", "actEditSelectAll", "actEditSelectMode", "-", "actEditFind",
                           "actEditFindNext", "actEditFindPrev", "actEditReplace", "actEditJump", "-", "actEditFormat",
                           "actEditComment", "-", "actEditUpperCase", "actEditLowerCase", "-", "actEditIndentF",
                           "actEditIndentR", "-", "actEditMacroSave", "actEditMacroExec", "-", "popEditOpen",
                           "actViewField", "actViewTemplate"}));
    // The key belongs to the popup's own item; actEditOpen in the Edit menu has none.
    EXPECT_EQ(f.findChild<QAction *>("popEditOpen")->shortcut(), QKeySequence("Ctrl+O"));
    // The job, dust bin and STATSPACK commands exist as actions but have no place in this menu.
    EXPECT_EQ(menuItems(f.findChild<QMenu *>("mnuAdmin")),
              QStringList({"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
                           "actAdminPerform", "actAdminDBLink", "actAdminEventList", "-", "actAdminExport",
                           "actAdminImport", "actAdminLoad"}));
    EXPECT_EQ(menuItems(f.findChild<QMenu *>("mnuTools")),
              QStringList({"", "", "actViewComp", "actToolIndexAdviser", "actViewSQLCatch", "actViewSQLCRUD",
                           "actToolDBTest", "-", "actToolOption", "actToolEditorOption", "actToolScriptOption"}));
    EXPECT_EQ(menuItems(f.mnuCommandMenu), QStringList({"mnuTB1", "actToolCommandSetup"}));
    EXPECT_EQ(menuItems(f.mnuReportMenu), QStringList({"mnuTB2", "mnuReportSetup"}));
    EXPECT_EQ(menuItems(f.findChild<QMenu *>("mnuHelp")), QStringList({"actHelp", "-", "", "-", "actHelpSupport"}));
}

TEST_F(Openers, WithoutARegisteredWindowEveryOpenerSaysSo)
{
    // The program registered every opener: they are taken away for this test.
    QHash<QString, TWindowOpener> removed;
    // Registering an empty opener takes the window's opener away and returns the one that was
    // there, which is kept for putting back.
    for (const TOpenerAction &o : openerActions())
        removed.insert(QString::fromLatin1(o.Window), RegisterWindowOpener(QString::fromLatin1(o.Window), {}));
    // A guard is used because a failed ASSERT leaves the test at once; without it the openers
    // would stay missing for the tests that follow. It refers to the removed map, so it is
    // declared after it and runs before the map goes.
    const auto restore = qScopeGuard([&removed] {
        for (auto it = removed.cbegin(); it != removed.cend(); ++it)
            RegisterWindowOpener(it.key(), it.value());
    });
    TfrmMain &f = makeFrame();
    FakeDBForm *c = connect("u", "db1");
    // A disabled QAction ignores trigger, so the connection poses as Advanced Server 11, the only
    // one of the tested servers on which the database link and event commands are both enabled.
    c->g_bPostgresPlus = true;
    c->DBVer = 110000;
    f.cmbDBNameChange();
    ASSERT_EQ(f.CurrentForm(), c);
    for (const TOpenerAction &o : openerActions()) {
        ASSERT_FALSE(HasWindowOpener(QString::fromLatin1(o.Window))) << o.Window;
        // The count is taken anew for each action, so each one must bring up exactly one message,
        // and last() is sure to be its own.
        const qsizetype before = sink.requests().size();
        f.Action(QString::fromLatin1(o.Action))->trigger();
        ASSERT_EQ(sink.requests().size(), before + 1) << o.Action;
        EXPECT_EQ(sink.last().Text, QStringLiteral("この機能はまだ用意されていません。")) << o.Action;
        EXPECT_EQ(sink.last().Flags, MB_ICONINFORMATION) << o.Action;
    }
}

TEST_F(Openers, RegisteredWindowsOpenForTheCurrentConnectionOnly)
{
    QStringList windows;
    for (const TOpenerAction &o : openerActions())
        windows.append(QString::fromLatin1(o.Window));
    // Replaces the opener of every window that has a command, so triggering records a call and no
    // real window opens.
    OpenerRecorder recorder(windows);
    TfrmMain &f = makeFrame();
    FakeDBForm *c = connect("u", "db1");
    c->g_bPostgresPlus = true;
    c->DBVer = 110000;
    // With no current connection window only the windows that need none open.
    f.cmbDBName->setCurrentIndex(-1);
    // First pass, without a selection: an opener that needs a connection must not be reached, and
    // the others must be called once each.
    for (const TOpenerAction &o : openerActions()) {
        recorder.calls.clear();
        f.Action(QString::fromLatin1(o.Action))->trigger();
        EXPECT_EQ(recorder.calls.size(), o.NeedsConnection ? 0 : 1) << o.Action;
    }
    // Index 0 is the only connection made. From here on every command must reach its opener, and
    // the form passed is the current one even for windows that could open without it.
    f.cmbDBName->setCurrentIndex(0);
    f.cmbDBNameChange();
    for (const TOpenerAction &o : openerActions()) {
        recorder.calls.clear();
        f.Action(QString::fromLatin1(o.Action))->trigger();
        ASSERT_EQ(recorder.calls.size(), 1) << o.Action;
        EXPECT_EQ(recorder.calls[0].Window, QString::fromLatin1(o.Window));
        EXPECT_EQ(recorder.calls[0].Args.Form, c) << o.Action;
    }
    // Covers both passes: a command that lacks its connection does nothing and shows no message.
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(Openers, ArgumentsOfTheFieldTemplateExportAndLoaderWindows)
{
    OpenerRecorder recorder({"TfrmField", "TfrmTemplate", "TfrmExp", "TfrmLoader", "TfrmSQL"});
    TfrmMain &f = makeFrame();
    // The arguments are taken from the widget that has the focus, so the frame is shown before the
    // editor is given it. The ASSERT below makes sure the editor really has it, as the rows would
    // otherwise test nothing.
    showFrame();
    connect("u", "db1");
    f.cmbDBNameChange();
    auto *editor = new FakeEditor(f.centralWidget());
    editor->show();
    editor->setFocus();
    ASSERT_EQ(f.focusWidget(), editor);

    // Names go on as the user wrote them: the server folds unquoted names to lower
    // case, so an upper-cased "Orders" would name another table or none.
    const struct {
        const char *Selected;
        const char *Schema;
        const char *Table;
    } field[] = {
        {"Sales.Orders", "Sales", "Orders"},
        {"orders", "public", "orders"},
        {"\"Mixed\".x.y", "\"Mixed\"", "x.y"},
        {"", "public", ""},
    };
    // The selected text is cut at its first dot only: "Mixed".x.y gives the schema "Mixed", quotes
    // kept, and the table x.y. Without a dot the whole text is the table and the schema is public;
    // an empty selection leaves the table empty.
    for (const auto &r : field) {
        recorder.calls.clear();
        editor->selected = QString::fromUtf8(r.Selected);
        f.Action("actViewField")->trigger();
        ASSERT_EQ(recorder.calls.size(), 1);
        EXPECT_EQ(recorder.calls[0].Args.Schema, QString::fromUtf8(r.Schema)) << r.Selected;
        EXPECT_EQ(recorder.calls[0].Args.Table, QString::fromUtf8(r.Table)) << r.Selected;
    }

    recorder.calls.clear();
    editor->selected = QStringLiteral("select 1");
    f.Action("actViewTemplate")->trigger();
    f.Action("actAdminExport")->trigger();
    f.Action("actAdminLoad")->trigger();
    // The calls were not cleared between the three triggers, so 0, 1 and 2 are the template,
    // export and loader windows. The selection reaches the template as text, but export and loader
    // do not take it for a table name.
    ASSERT_EQ(recorder.calls.size(), 3);
    EXPECT_EQ(recorder.calls[0].Args.Text, QStringLiteral("select 1"));
    EXPECT_EQ(recorder.calls[1].Args.Mode, 1);
    EXPECT_EQ(recorder.calls[1].Args.Schema, QStringLiteral("public"));
    EXPECT_TRUE(recorder.calls[1].Args.Table.isEmpty());
    EXPECT_TRUE(recorder.calls[2].Args.Schema.isEmpty());
    EXPECT_TRUE(recorder.calls[2].Args.Table.isEmpty());

    // A list item with sub-items: the first sub-item is the schema, the caption the table.
    auto *list = new QTreeWidget(f.centralWidget());
    list->setColumnCount(2);
    // Column 0 is the caption and column 1 the first sub-item, hence the table stands before the
    // schema here.
    auto *item = new QTreeWidgetItem(list, {QStringLiteral("Orders"), QStringLiteral("Sales")});
    list->show();
    list->setCurrentItem(item);
    // The editor still has "select 1" selected; moving the focus is what makes the list the source
    // of the names.
    list->setFocus();
    recorder.calls.clear();
    f.Action("actViewField")->trigger();
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls[0].Args.Schema, QStringLiteral("Sales"));
    EXPECT_EQ(recorder.calls[0].Args.Table, QStringLiteral("Orders"));

    // The SQL window opens with the focus on the control bar.
    recorder.calls.clear();
    f.Action("actViewSQL")->trigger();
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(f.focusWidget(), f.ctlTop);
}

TEST_F(Openers, AnOpenersErrorReachesTheErrorBox)
{
    // The command is enabled only with a connection, so the test connects before it triggers. The
    // exception then has to be caught inside the frame's handling of the command and turned into a
    // message.
    const TWindowOpener previous = RegisterWindowOpener(QStringLiteral("TfrmSession"), [](const TWindowOpenArgs &) {
        throw std::runtime_error("no session list");
    });
    TfrmMain &f = makeFrame();
    connect("u", "db1");
    f.cmbDBNameChange();
    f.Action("actAdminSession")->trigger();
    // Put back before the ASSERT, which could otherwise leave the test with the throwing opener
    // still registered.
    RegisterWindowOpener(QStringLiteral("TfrmSession"), previous);
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.contains(QStringLiteral("no session list")));
    // Only the bits under the mask are compared, so the icon must be the error one whatever other
    // flags the box has.
    EXPECT_EQ(sink.last().Flags & 0x70, MB_ICONERROR);
}

TEST_F(Openers, TheOptionsDialogPutsEveryConnectionIntoTheNewTransactionMode)
{
    const struct {
        bool Before;
        bool After;
        // What each connection must have been sent, null for nothing. Only switching
        // UpdateToCommit on sends a COMMIT; switching it off or leaving it on sends nothing.
        const char *Statement;
    } cases[] = {
        // The next statement of the user's begins the transaction.
        {true, false, nullptr},
        {false, true, "COMMIT"},
        {true, true, nullptr},
    };
    for (const auto &c : cases) {
        bool after = c.After;
        // Stands in for the dialog: it only sets the option, as a user's choice would. It refers
        // to the local variable after, so the previous opener must be back before this round of
        // the loop ends.
        const TWindowOpener previous = RegisterWindowOpener(
            QStringLiteral("TfrmOption"), [&after](const TWindowOpenArgs &) { Option.UpdateToCommit = after; });
        TfrmMain &f = makeFrame();
        FakeDBForm *a = connect("u", "db1");
        FakeDBForm *b = connect("u", "db2");
        // Set just before the trigger, so that the frame finds the old value before the opener
        // runs and the new one when it returns.
        Option.UpdateToCommit = c.Before;
        f.Action("actToolOption")->trigger();
        RegisterWindowOpener(QStringLiteral("TfrmOption"), previous);
        const QStringList expected = c.Statement ? QStringList{QString::fromLatin1(c.Statement)} : QStringList{};
        // Both connections are checked, because the change must reach every one and not just the
        // current one.
        EXPECT_EQ(a->statements, expected) << c.Before << c.After;
        EXPECT_EQ(b->statements, expected) << c.Before << c.After;
        // Ends this round's frame so that the next starts with a new one and its own two
        // connections; f must not be used after this.
        frame.reset();
    }
}

TEST_F(Actions, ReportItemNeedsASelectedObjectAndStatsPackAnOldEnoughServer)
{
    TfrmMain &f = makeFrame();
    QAction *report = f.findChild<QAction *>("mnuReportSetup");
    // Called directly, so the test need not wait for the program to become idle.
    f.UpdateActions();
    EXPECT_FALSE(report->isEnabled());
    // Two separate items lead to the report setup: mnuReportSetup waits for a selected object,
    // while this command is on even without a connection.
    EXPECT_TRUE(f.Action("actToolReportSetup")->isEnabled());
    EXPECT_FALSE(f.Action("actAdminStatsPack")->isEnabled());
    FakeDBForm *c = connect("u", "db1");
    f.cmbDBNameChange();
    // 80106 is 8.1.6 and 80107 below is 8.1.7, the two sides of the limit at which STATSPACK
    // becomes available.
    c->DBVer = 80106;
    f.UpdateActions();
    EXPECT_FALSE(report->isEnabled());
    EXPECT_FALSE(f.Action("actAdminStatsPack")->isEnabled());
    // Both conditions change before one update: the selection turns the report item on and the
    // version turns STATSPACK on.
    c->selectedCount = 1;
    c->DBVer = 80107;
    f.UpdateActions();
    EXPECT_TRUE(report->isEnabled());
    EXPECT_TRUE(f.Action("actAdminStatsPack")->isEnabled());
}

} // namespace
