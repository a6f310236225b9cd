// The frame's action list and the menus built from it: the main menu, the shared editor
// pop-up menu, the task bar's menu, the user's shortcut keys and the home-page submenu.
#include "core/fmain.h"

#include "core/fmainwindows.h"
#include "core/ktconst.h"
#include "core/ktimages.h"
#include "core/ktmenubar.h"
#include "core/ktcaption.h"
#include "core/ktoptions.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QUrl>
#include <QMenu>

namespace {

// ---- The action list ---------------------------------------------------------------

// The frame's own commands; those that open a window come from its record (fmainwindows.h).
struct TActionDef {
    // Becomes the action's object name and is the only key Action() searches by, so it must match,
    // letter for letter, the strings used in kMenus, kEditorPopup, the handler table and
    // kHomePages.
    const char *Name;
    const char *Caption;
    TActionCategory Category;
    // Index into imgMain; a negative number leaves the action without an icon, though the number
    // is still stored in its ImageIndex property.
    int Image;
    const char *Hint;       // "short|long"; empty: the caption without its access key
};

// The order here is the order of FActions, not that of any menu; kMenus and kEditorPopup decide
// what is shown and where. An entry may be in no menu at all, such as actWindowArrange, and still
// be reachable by key or by name.
const TActionDef kActions[] = {
    {"actDBCommit", "コミット(&C)", catFile, 15, ""},
    {"actDBRollback", "ロールバック(&R)", catFile, 16, ""},
    {"actDBLogon", "データベース接続(&L)", catFile, 13, ""},
    {"actDBLogoff", "データベース切断(&D)", catFile, 14, ""},
    {"actFileExit", "終了(&X)", catFile, -1, ""},
    {"actEditUndo", "元に戻す(&U)", catEdit, 19, ""},
    {"actEditRedo", "やり直し(&R)", catEdit, -1, ""},
    {"actEditCut", "切り取り(&T)", catEdit, 20, ""},
    {"actEditCopy", "コピー(&C)", catEdit, 21, ""},
    {"actEditPaste", "貼り付け(&P)", catEdit, 22, ""},
    {"actEditDelete", "削除(&D)", catEdit, -1, ""},
    {"actEditRename", "名前の変更(&H)", catEdit, -1, ""},
    {"actEditSelectAll", "すべて選択(&L)", catEdit, -1, ""},
    {"actEditSelectMode", "矩形選択モード(&B)", catEdit, -1, ""},
    {"actEditFind", "検索(&F)", catEdit, 23, ""},
    {"actEditFindNext", "次を検索(&S)", catEdit, -1, ""},
    {"actEditFindPrev", "前を検索(&P)", catEdit, -1, ""},
    {"actEditReplace", "置換(&E)...", catEdit, -1, ""},
    {"actEditJump", "行ジャンプ(&J)...", catEdit, -1, ""},
    {"actEditFormat", "SQL整形(&O)", catEdit, -1, ""},
    {"actEditComment", "コメント挿入/削除", catEdit, -1, ""},
    {"actEditUpperCase", "大文字に変更", catEdit, -1, ""},
    {"actEditLowerCase", "小文字に変更", catEdit, -1, ""},
    {"actEditIndentF", "インデント", catEdit, -1, ""},
    {"actEditIndentR", "逆インデント", catEdit, -1, ""},
    {"actEditMacroSave", "マクロ記録開始", catEdit, -1, "マクロ記録開始|キーボードマクロの記録を開始します。"},
    {"actEditMacroExec", "マクロ実行", catEdit, -1, ""},
    {"actEditOpen", "定義情報", catEdit, -1, ""},
    {"actAdminJob", "ジョブ情報(&J)", catAdmin, 97, ""},
    {"actAdminDustBox", "ごみ箱(&R)", catAdmin, 111, ""},
    {"actAdminStatsPack", "STATSPACK(&P)", catAdmin, 116, ""},
    {"actWindowCascade", "重ねて表示(&C)", catWindow, 25, ""},
    {"actWindowTileH", "上下に並べて表示(&H)", catWindow, 26, ""},
    {"actWindowTileV", "左右に並べて表示(&V)", catWindow, 27, ""},
    {"actWindowMinimizeAll", "全てを最小化(&M)", catWindow, -1, ""},
    {"actWindowClose", "閉じる(&L)", catWindow, -1, ""},
    {"actWindowArrange", "アイコンの整列(&A)", catWindow, -1, ""},
    {"actHelpHomePageTop", "Tessaly ホームページ(&P)", catHelp, -1, ""},
    {"actHelpHomePageTech", "Tessaly 便利機能紹介(&T)", catHelp, -1, ""},
    {"actHelpHomePageFAQ", "Tessaly FAQ(&F)", catHelp, -1, ""},
    {"actNew", "新規作成(&N)", catObjectList, -1, ""},
    {"actOpen", "開く(&O)", catObjectList, 17, ""},
    {"actOpenDefine", "定義情報を開く", catObjectList, 17, ""},
    {"actOpenSource", "ソースを開く", catObjectList, -1, ""},
    {"actOpenData", "データを開く", catObjectList, -1, ""},
    {"actOpenDataTop", "データを開く(件数指定)", catObjectList, -1, ""},
    {"actExec", "実行(&E)", catObjectList, 28, ""},
    {"actScript", "スクリプト出力(&S)", catObjectList, 18, ""},
    {"actPrint", "印刷(&P)", catObjectList, 98, ""},
    {"actCross", "クロスリファレンス(&F)", catObjectList, 92, ""},
    {"actMatrix", "マトリックス表(&M)", catObjectList, -1, ""},
    {"actGrant", "権限(&G)", catObjectList, 91, ""},
    {"actAnalyze", "統計情報(&A)", catObjectList, -1, ""},
    {"actDelete", "削除(&D)", catObjectList, 41, ""},
    {"actGrep", "全文検索", catObjectList, 24, ""},
    {"actExport", "バックアップ(&R)", catObjectList, 7, ""},
    {"actLoad", "ロード(&L)", catObjectList, 9, ""},
    {"actSynonym", "シノニム作成(&Y)", catObjectList, 60, ""},
};

// ---- Menus ---------------------------------------------------------------------------

// A menu entry: an action name, "-" for a separator, "@name" for an item the frame
// builds itself (submenus and the View menu's own items) or "#group" for the commands
// of the windows placed in that group.
struct TMenuDef {
    // Becomes the menu's object name. createMenus picks out mnuWindow, mnuDisplay and mnuEdit by
    // it for extra wiring, and SetHomePage finds mnuHelp by it, so renaming one means changing
    // those places too.
    const char *Name;
    const char *Caption;
    QList<const char *> Items;
};

// Array order is the left-to-right order of the menu bar. The mnuWindow entry has to stay, because
// createMenus connects to that menu after the loop without checking that it was found.
const TMenuDef kMenus[] = {
    {"mnuFile", "ファイル(&F)", {"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", "-", "actFileExit"}},
    {"mnuEdit", "編集(&E)",
     {"actEditUndo", "actEditRedo", "-", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
      "actEditRename", "actEditSelectAll", "actEditSelectMode", "-", "actEditFind", "actEditFindNext",
      "actEditFindPrev", "actEditReplace", "actEditJump", "-", "actEditFormat", "actEditComment", "-",
      "actEditUpperCase", "actEditLowerCase", "-", "actEditIndentF", "actEditIndentR", "-",
      "actEditMacroSave", "@mnuMacroExec", "-", "actEditOpen"}},
    {"mnuDisplay", "表示(&V)",
     {"#View", "-", "@mnuToolBar", "@mnuWorkSpace", "@mnuTaskBar", "@mnuStsbar", "-", "@mnuDispList",
      "@mnuDispReport", "-", "@mnuReload"}},
    {"mnuAdmin", "管理(&A)", {"#AdminInfo", "-", "#AdminTransfer"}},
    {"mnuTools", "ツール(&T)", {"@mnuCommandMenu", "@mnuReportMenu", "#Tools", "-", "#ToolsOptions"}},
    {"mnuWindow", "ウィンドウ(&W)",
     {"actWindowCascade", "actWindowTileH", "actWindowTileV", "actWindowMinimizeAll", "-",
      "actWindowClose"}},
    {"mnuHelp", "ヘルプ(&H)", {"#Help", "-", "@mnuHelpHomePage", "-", "#HelpSupport"}},
};

// The names keep their leading '#', since the fill step in createMenus passes the entry whole and
// does not strip the mark.
const struct {
    const char *Name;
    TWindowGroup Group;
} kMenuGroups[] = {
    {"#View", wgView},   {"#AdminInfo", wgAdminInfo}, {"#AdminTransfer", wgAdminTransfer},
    {"#Tools", wgTools}, {"#ToolsOptions", wgToolsOptions}, {"#Help", wgHelp},
    {"#HelpSupport", wgHelpSupport},
};

TWindowGroup menuGroup(const QString &Name)
{
    for (const auto &g : kMenuGroups)
        if (Name == QLatin1String(g.Name))
            return g.Group;
    // A misspelt group raises no error here: it becomes wgNone, and the menu is filled from
    // whatever windows that group holds.
    return wgNone;
}

// The windows whose records ask for it close the editors' pop-up menu.
const QList<const char *> kEditorPopup = {
    "actEditUndo", "actEditRedo", "-", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
    "actEditSelectAll", "actEditSelectMode", "-", "actEditFind", "actEditFindNext", "actEditFindPrev",
    "actEditReplace", "actEditJump", "-", "actEditFormat", "actEditComment", "-", "actEditUpperCase",
    "actEditLowerCase", "-", "actEditIndentF", "actEditIndentR", "-", "actEditMacroSave",
    "actEditMacroExec", "-", "@popEditOpen"};

// The tool-bar submenu of the View menu: the item's tag names the bar (6 resets them).
struct TToolItemDef {
    const char *Name;
    const char *Caption;
    int Tag;
};
// Items appear in array order, whatever their tags: tag 7 comes before tag 6 so that the reset
// item ends the submenu, below its separator.
const TToolItemDef kToolItems[] = {
    {"mnuToolDB", "標準", 1},   {"mnuToolEdit", "編集", 2},       {"mnuToolTool", "表示", 3},
    {"mnuToolAdmin", "管理", 4}, {"mnuToolNewObj", "新規作成", 5}, {"mnuToolTool2", "ツール", 7},
    {"mnuToolReset", "位置の初期化", 6},
};

// The product's web pages for the Help menu; an empty address leaves its item out.
struct THomePageDef {
    const char *Action;
    const char *Address;
};
const THomePageDef kHomePages[] = {
    {"actHelpHomePageTop", ""},
    {"actHelpHomePageTech", ""},
    {"actHelpHomePageFAQ", ""},
};

} // namespace

// A linear, case-sensitive search that returns the first match, or null for an unknown name. It
// finds nothing until createActions has filled FActions, and several callers use the result
// unchecked.
QAction *TfrmMain::Action(const QString &Name) const
{
    for (QAction *a : FActions)
        if (a->objectName() == Name)
            return a;
    return nullptr;
}

// Must run before createMenus, which looks up every command by name. Inside, the order matters as
// well: the list is filled first, then default keys, flags and handlers are attached through
// Action().
void TfrmMain::createActions()
{
    // Each action is owned by the frame, so menus only refer to it. Adding it to the frame too is
    // what lets its key work in the window without a menu being open; the object-list commands are
    // left out of that step.
    auto add = [this](const char *Name, const char *Caption, TActionCategory Category, int Image, const char *Hint) {
        auto *a = new QAction(QString::fromUtf8(Caption), this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setProperty("Category", ActionCategoryText(Category));
        a->setProperty("ImageIndex", Image);
        if (Image >= 0)
            a->setIcon(imgMain->Icon(Image));
        // With "マクロ記録開始|キーボードマクロの記録を開始します。" the part before the bar becomes the tool tip and the
        // part after it the status tip. A hint without a bar has a single section, so section 0
        // and section -1 are the same text and both tips show it.
        const QString hint = *Hint ? QString::fromUtf8(Hint) : PlainCaption(a->text());
        a->setProperty("Hint", hint);
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        FActions.append(a);
        // The object-list actions only hold shortcut keys for the connection windows.
        if (Category != catObjectList)
            addAction(a);
    };
    for (const TActionDef &d : kActions)
        add(d.Name, d.Caption, d.Category, d.Image, d.Hint);
    // Window commands join the same list after the frame's own, with tips taken from their
    // captions. A record with an empty action name gets no action, so Action() cannot find one for
    // it. As Action() returns the first match, a record that reused a name from kActions would be
    // hidden behind that entry.
    for (const TWindowDef &d : FrameWindows())
        if (*d.Action)
            add(d.Action, d.Caption, d.Category, d.Image, "");
    // The designed keys are the defaults of the stored shortcut table; the user's keys
    // replace them once the settings are loaded.
    for (const TShortcutDef &d : ShortcutTable())
        if (QAction *a = Action(QString::fromLatin1(d.Action)))
            a->setShortcut(ParseShortcut(QString::fromLatin1(d.Default)));
    // Neither lookup is checked for null, so both names must remain in kActions.
    Action(QStringLiteral("actEditSelectMode"))->setCheckable(true);
    // Hidden, but still in FActions, so Action() goes on finding it and it can be shown again by
    // name.
    Action(QStringLiteral("actAdminJob"))->setVisible(false);

    // Commands whose handler is a plain frame method without arguments; the checked flag that
    // triggered carries is dropped. A name missing from kActions would leave connect with a null
    // sender, and the command would do nothing.
    const struct {
        const char *Name;
        void (TfrmMain::*Handler)();
    } handlers[] = {
        {"actDBLogon", &TfrmMain::actDBLogonExecute},
        {"actDBLogoff", &TfrmMain::actDBLogoffExecute},
        {"actDBCommit", &TfrmMain::actDBCommitExecute},
        {"actDBRollback", &TfrmMain::actDBRollbackExecute},
        {"actFileExit", &TfrmMain::actFileExitExecute},
        {"actWindowCascade", &TfrmMain::actWindowCascadeExecute},
        {"actWindowTileH", &TfrmMain::actWindowTileHExecute},
        {"actWindowTileV", &TfrmMain::actWindowTileVExecute},
        {"actWindowMinimizeAll", &TfrmMain::actWindowMinimizeAllExecute},
        {"actWindowClose", &TfrmMain::actWindowCloseExecute},
        {"actWindowArrange", &TfrmMain::actWindowArrangeExecute},
    };
    for (const auto &h : handlers)
        connect(Action(QString::fromLatin1(h.Name)), &QAction::triggered, this, h.Handler);
    connectOpeners();
    connectEditCommands();
    // Every page action is connected here, whether or not SetHomePage later lists it. The address
    // is captured by value because the lambda runs long after this loop's variable is gone.
    for (const THomePageDef &d : kHomePages) {
        const QUrl address(QString::fromLatin1(d.Address));
        connect(Action(QString::fromLatin1(d.Action)), &QAction::triggered, this,
                [address] { QDesktopServices::openUrl(address); });
    }
}

// A menu item of its own that runs an action (for an item with its own key or enabling).
static QAction *proxyItem(QAction *source, const QString &name, QObject *parent)
{
    // Icon and tool tip are copied once and do not follow the source later; only the enabled state
    // and the text do. The source's shortcut is not copied either, so a caller may give the item a
    // key of its own.
    auto *item = new QAction(source->icon(), source->text(), parent);
    item->setObjectName(name);
    item->setToolTip(source->toolTip());
    item->setEnabled(source->isEnabled());
    // The item is the connection's context object, so the link ends when the item is destroyed.
    // Updates go one way only: changing the item never touches the source, so the two cannot set
    // each other off.
    QObject::connect(source, &QAction::changed, item, [item, source] {
        item->setEnabled(source->isEnabled());
        item->setText(source->text());
    });
    // Triggering the source runs whatever is connected to it, so the item needs no handler of its
    // own.
    QObject::connect(item, &QAction::triggered, source, &QAction::trigger);
    return item;
}

// Needs createActions to have run. The submenus and the frame's own items come first, then the
// ownItems table that names them, and only then the menus and pop-ups whose "@" entries are looked
// up in it.
void TfrmMain::createMenus()
{
    mnuMain = new TktMenuBar(this);
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    setMenuBar(mnuMain);

    auto namedItem = [this](const QString &name, const QString &caption) {
        auto *item = new QAction(caption, this);
        item->setObjectName(name);
        return item;
    };
    // The handler hangs on triggered, not toggled, so it runs when the user picks the item but not
    // when code calls setChecked to show a state.
    auto checkItem = [&](const QString &name, const QString &caption, void (TfrmMain::*handler)()) {
        QAction *item = namedItem(name, caption);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };

    mnuToolBar = new QMenu(QStringLiteral("ツールバー"), this);
    mnuToolBar->setObjectName(QStringLiteral("mnuToolBar"));
    for (const TToolItemDef &d : kToolItems) {
        if (d.Tag == 6)
            mnuToolBar->addSeparator();
        QAction *item = namedItem(QString::fromLatin1(d.Name), QString::fromUtf8(d.Caption));
        item->setProperty("Tag", d.Tag);
        // The reset item is a one-time command, so it carries no check mark; the others show a
        // state.
        item->setCheckable(d.Tag != 6);
        // All items share one handler, which is passed the item itself and can read its Tag to
        // tell which bar is meant.
        connect(item, &QAction::triggered, this, [this, item] { mnuToolClick(item); });
        mnuToolBar->addAction(item);
    }

    mnuCommandMenu = new QMenu(QStringLiteral("ユーザー定義コマンド"), this);
    mnuCommandMenu->setObjectName(QStringLiteral("mnuCommandMenu"));
    // This named separator stands first, above the fixed commands. QMenu does not draw a leading
    // separator, so it becomes visible only once entries are inserted before it.
    mnuCommandMenu->addSeparator()->setObjectName(QStringLiteral("mnuTB1"));
    for (const TWindowDef *d : FrameWindowsOf(wgToolsCommand))
        mnuCommandMenu->addAction(Action(QString::fromLatin1(d->Action)));
    mnuReportMenu = new QMenu(QStringLiteral("レポート出力"), this);
    mnuReportMenu->setObjectName(QStringLiteral("mnuReportMenu"));
    mnuReportMenu->addSeparator()->setObjectName(QStringLiteral("mnuTB2"));
    // Items get proxies here, and each proxy takes the same object name, so a search by that name
    // can single out an item only while the group holds one window.
    for (const TWindowDef *d : FrameWindowsOf(wgToolsReport))
        mnuReportMenu->addAction(proxyItem(Action(QString::fromLatin1(d->Action)), QStringLiteral("mnuReportSetup"), this));
    mnuHelpHomePage = new QMenu(QStringLiteral("ホームページを開く"), this);
    mnuHelpHomePage->setObjectName(QStringLiteral("mnuHelpHomePage"));

    // An action group is exclusive by default: checking the list item unchecks the report item and
    // the reverse, with no code in the handlers for it.
    FDispGroup = new QActionGroup(this);
    mnuDispList = checkItem(QStringLiteral("mnuDispList"), QStringLiteral("一覧(&L)"), &TfrmMain::mnuDispListClick);
    mnuDispReport = checkItem(QStringLiteral("mnuDispReport"), QStringLiteral("詳細(&D)"), &TfrmMain::mnuDispReportClick);
    FDispGroup->addAction(mnuDispList);
    FDispGroup->addAction(mnuDispReport);
    // Sets the initial choice without running mnuDispReportClick, since setChecked does not emit
    // triggered.
    mnuDispReport->setChecked(true);
    mnuReload = namedItem(QStringLiteral("mnuReload"), QStringLiteral("最新の情報に更新(&R)"));
    mnuReload->setShortcut(QKeySequence(Qt::Key_F5));
    connect(mnuReload, &QAction::triggered, this, &TfrmMain::mnuReloadClick);
    // Added to the frame as well, so F5 is registered with the window itself. The item is not put
    // in FActions here, so Action() does not find it the way it finds the listed commands.
    addAction(mnuReload);
    mnuWorkSpace = checkItem(QStringLiteral("mnuWorkSpace"), QStringLiteral("ワークスペース"), &TfrmMain::mnuWorkSpaceClick);
    mnuTaskBar = checkItem(QStringLiteral("mnuTaskBar"), QStringLiteral("タスクバー"), &TfrmMain::mnuTaskBarClick);
    mnuStsbar = checkItem(QStringLiteral("mnuStsbar"), QStringLiteral("ステータスバー"), &TfrmMain::mnuStsbarClick);

    QAction *macroExec = proxyItem(Action(QStringLiteral("actEditMacroExec")), QStringLiteral("mnuMacroExec"), this);
    // The key sits on the proxy rather than on actEditMacroExec. Were both to hold Ctrl+M in the
    // same window, Qt would treat the key as ambiguous and trigger neither.
    macroExec->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    addAction(macroExec);

    // Keys are the "@" entries without their mark. Submenus are entered through menuAction(), so
    // the fill step can add them like ordinary items.
    const QHash<QString, QAction *> ownItems = {
        {QStringLiteral("mnuToolBar"), mnuToolBar->menuAction()},
        {QStringLiteral("mnuWorkSpace"), mnuWorkSpace},
        {QStringLiteral("mnuTaskBar"), mnuTaskBar},
        {QStringLiteral("mnuStsbar"), mnuStsbar},
        {QStringLiteral("mnuDispList"), mnuDispList},
        {QStringLiteral("mnuDispReport"), mnuDispReport},
        {QStringLiteral("mnuReload"), mnuReload},
        {QStringLiteral("mnuCommandMenu"), mnuCommandMenu->menuAction()},
        {QStringLiteral("mnuReportMenu"), mnuReportMenu->menuAction()},
        {QStringLiteral("mnuHelpHomePage"), mnuHelpHomePage->menuAction()},
        {QStringLiteral("mnuMacroExec"), macroExec},
    };
    // The first character decides. "-" adds a separator; "@mnuReload" loses its mark and is looked
    // up in ownItems; "#AdminInfo" becomes wgAdminInfo and expands to the action of each window in
    // that group; anything else is taken as an action name. An unknown name yields a null action,
    // so a new "@" entry needs its row in ownItems first.
    auto fill = [&](QMenu *menu, const QList<const char *> &items) {
        for (const char *item : items) {
            const QString name = QString::fromLatin1(item);
            if (name == QLatin1String("-"))
                menu->addSeparator();
            else if (name.startsWith(QLatin1Char('@')))
                menu->addAction(ownItems.value(name.mid(1)));
            else if (name.startsWith(QLatin1Char('#')))
                for (const TWindowDef *d : FrameWindowsOf(menuGroup(name)))
                    menu->addAction(Action(QString::fromLatin1(d->Action)));
            else
                menu->addAction(Action(name));
        }
    };
    for (const TMenuDef &d : kMenus) {
        QMenu *menu = mnuMain->addMenu(QString::fromUtf8(d.Caption));
        menu->setObjectName(QString::fromLatin1(d.Name));
        fill(menu, d.Items);
        if (menu->objectName() == QLatin1String("mnuWindow"))
            mnuWindow = menu;
        if (menu->objectName() == QLatin1String("mnuDisplay"))
            connect(menu, &QMenu::aboutToShow, this, &TfrmMain::mnuDisplayClick);
        // The clipboard may have changed since the last idle update.
        if (menu->objectName() == QLatin1String("mnuEdit"))
            connect(menu, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
    }
    // Connected after the loop because mnuWindow is set only inside it. The list is rebuilt each
    // time the menu is about to open.
    connect(mnuWindow, &QMenu::aboutToShow, this, &TfrmMain::rebuildWindowList);

    popEditor = new QMenu(this);
    popEditor->setObjectName(QStringLiteral("popEditor"));
    connect(popEditor, &QMenu::aboutToShow, this, &TfrmMain::UpdateActions);
    QAction *editOpen = proxyItem(Action(QStringLiteral("actEditOpen")), QStringLiteral("popEditOpen"), this);
    // Active in the editor that shows this menu.
    editOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // With this context the key works only while the focus is in a widget that holds the action,
    // or in a child of one. That is why the item is not added to the frame, unlike mnuMacroExec,
    // whose key is meant for the whole window.
    editOpen->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A copy with one more entry, so the pop-up can name any item the main menu can. The loop
    // below has no "#" branch: a group name in kEditorPopup would be looked up as an action and
    // not be found.
    QHash<QString, QAction *> popupItems = ownItems;
    popupItems.insert(QStringLiteral("popEditOpen"), editOpen);
    for (const char *item : kEditorPopup) {
        const QString name = QString::fromLatin1(item);
        if (name == QLatin1String("-"))
            popEditor->addSeparator();
        else if (name.startsWith(QLatin1Char('@')))
            popEditor->addAction(popupItems.value(name.mid(1)));
        else
            popEditor->addAction(Action(name));
    }
    // Appended after the fixed entries, in record order. A record that sets EditorMenu also needs
    // an action name, because createActions makes no action for a record without one.
    for (const TWindowDef &d : FrameWindows())
        if (d.EditorMenu)
            popEditor->addAction(Action(QString::fromLatin1(d.Action)));

    popTask = new QMenu(this);
    popTask->setObjectName(QStringLiteral("popTask"));
    QAction *closeWindow = namedItem(QStringLiteral("mnuCloseWindow"), QStringLiteral("閉じる"));
    closeWindow->setToolTip(QStringLiteral("閉じる"));
    closeWindow->setStatusTip(QStringLiteral("選択中のウィンドウを閉じます。"));
    connect(closeWindow, &QAction::triggered, this, &TfrmMain::mnuCloseWindowClick);
    popTask->addAction(closeWindow);

    // Created empty; only its name is set here.
    popWorkSpace = new QMenu(this);
    popWorkSpace->setObjectName(QStringLiteral("popWorkSpace"));
}

// Overwrites the defaults set by createActions, so it has to come after both that call and the
// loading of the settings. The action is found by the row's Action, but the stored key by its
// Name. Rows without a matching action are passed over.
void TfrmMain::applyShortcuts()
{
    for (const TShortcutDef &d : ShortcutTable())
        if (QAction *a = Action(QString::fromLatin1(d.Action)))
            a->setShortcut(ShortcutKey(QString::fromLatin1(d.Name)));
}

// The reverse of applyShortcuts, run by FormClose just before SaveSettings so that the keys are
// written with the other settings. Portable text keeps the stored form independent of the platform
// and the interface language. Rows without an action keep the text they had.
void TfrmMain::storeShortcuts()
{
    for (const TShortcutDef &d : ShortcutTable())
        if (QAction *a = Action(QString::fromLatin1(d.Action)))
            SetShortcutText(QString::fromLatin1(d.Name), a->shortcut().toString(QKeySequence::PortableText));
}

// Needs createMenus first, which makes the submenu empty. It can be called again, since it starts
// by clearing; the page actions survive that because they belong to the frame and not to the menu.
void TfrmMain::SetHomePage()
{
    mnuHelpHomePage->clear();
    for (const THomePageDef &d : kHomePages)
        if (*d.Address)
            mnuHelpHomePage->addAction(Action(QString::fromLatin1(d.Action)));
    // This build has no web pages to open: an empty submenu that opens onto nothing is
    // greyed instead, and its tip says why.
    QAction *item = mnuHelpHomePage->menuAction();
    // isEmpty() counts visible actions only, so a submenu whose entries are all hidden is greyed
    // as well.
    const bool any = !mnuHelpHomePage->isEmpty();
    item->setEnabled(any);
    const QString why = any ? QString() : QStringLiteral("この版には開くホームページがありません。説明はヘルプの目次にあります。");
    item->setToolTip(why);
    item->setStatusTip(why);
    if (auto *help = findChild<QMenu *>(QStringLiteral("mnuHelp")))
        help->setToolTipsVisible(!any);
}

void TfrmMain::SetExcelExt()
{
    // Workbooks are written as .xlsx by the program itself; there is no other version.
    Option.ExcelExt = QStringLiteral(".XLSX");
}
