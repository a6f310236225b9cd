// The frame window: its components and menus, the start-up after it exists, the services
// other windows use, the View and Window menus, and the shut-down.
#include "core/fmain.h"

#include "core/ktapp.h"
#include "core/ktctlbar.h"
#include "core/ktdbform.h"
#include "core/ktdock.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktmdichild.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "core/kttaskbar.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "platform/colors.h"
#include "platform/folders.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtEndian>

TfrmMain *frmMain = nullptr;

namespace {

QPointer<QWidget> g_dialogHandle;

// The colour of the control bar, the tool bars, the task bar and the menu bar items.
constexpr quint32 clBarColor = 0x00F3E9DE;

// ---- The action list ---------------------------------------------------------------

enum TCategory { catFile, catEdit, catView, catAdmin, catTool, catWindow, catHelp, catObjectList };

const char *const kCategories[] = {"ファイル", "編集", "表示", "管理", "ツール", "ウィンドウ", "ヘルプ",
                                   "オブジェクトリスト"};

struct TActionDef {
    const char *Name;
    const char *Caption;
    TCategory Category;
    int Image;
    const char *Hint;       // "short|long"; empty: the caption without its access key
};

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
    {"actViewSQL", "SQL実行(&S)", catView, 10, ""},
    {"actViewScript", "スクリプト実行", catView, 11, ""},
    {"actViewField", "表・列", catView, 12, ""},
    {"actViewTemplate", "SQLリファレンス", catView, -1, ""},
    {"actViewComp", "オブジェクト比較(&C)", catView, 119, ""},
    {"actViewSQLCatch", "SQLキャッチ(&T)", catView, 105, ""},
    {"actViewSQLCRUD", "テーブルアクセス表(&A)", catView, 106, ""},
    {"actAdminUser", "ユーザー情報(&U)", catAdmin, 3, ""},
    {"actAdminStorage", "テーブルスペース情報(&T)", catAdmin, 69, ""},
    {"actAdminSession", "セッション情報(&S)", catAdmin, 5, ""},
    {"actAdminLock", "ロック情報(&L)", catAdmin, 6, ""},
    {"actAdminDatabase", "サーバ情報(&D)", catAdmin, 1, ""},
    {"actAdminPerform", "パフォーマンス情報(&Q)", catAdmin, 107, ""},
    {"actAdminDBLink", "データベースリンク情報(&L)", catAdmin, 64, ""},
    {"actAdminEventList", "待機イベント情報(&W)", catAdmin, 130, ""},
    {"actAdminExport", "バックアップ(&B)", catAdmin, 7, ""},
    {"actAdminImport", "リストア(&E)", catAdmin, 8, ""},
    {"actAdminLoad", "ロード(&O)", catAdmin, 9, ""},
    {"actAdminJob", "ジョブ情報(&J)", catAdmin, 97, ""},
    {"actAdminDustBox", "ごみ箱(&R)", catAdmin, 111, ""},
    {"actAdminStatsPack", "STATSPACK(&P)", catAdmin, 116, ""},
    {"actToolIndexAdviser", "インデックスアドバイザ(&I)", catTool, 120, ""},
    {"actToolCommandSetup", "ユーザー定義コマンドの登録(&M)", catTool, -1, ""},
    {"actToolReportSetup", "レポート定義の登録(&R)", catTool, -1, ""},
    {"actToolOption", "オプション(&P)...", catTool, -1, ""},
    {"actToolEditorOption", "エディタオプション(&E)...", catTool, -1, ""},
    {"actToolScriptOption", "スクリプト出力オプション(&S)...", catTool, -1, ""},
    {"actToolDBTest", "DB負荷テスト(&D)", catTool, -1, ""},
    {"actWindowCascade", "重ねて表示(&C)", catWindow, 25, ""},
    {"actWindowTileH", "上下に並べて表示(&H)", catWindow, 26, ""},
    {"actWindowTileV", "左右に並べて表示(&V)", catWindow, 27, ""},
    {"actWindowMinimizeAll", "全てを最小化(&M)", catWindow, -1, ""},
    {"actWindowClose", "閉じる(&L)", catWindow, -1, ""},
    {"actWindowArrange", "アイコンの整列(&A)", catWindow, -1, ""},
    {"actHelp", "Tessaly ヘルプ(&C)", catHelp, -1, ""},
    {"actHelpHomePageTop", "Tessaly ホームページ(&P)", catHelp, -1, ""},
    {"actHelpHomePageTech", "Tessaly 便利機能紹介(&T)", catHelp, -1, ""},
    {"actHelpHomePageFAQ", "Tessaly FAQ(&F)", catHelp, -1, ""},
    {"actHelpSupport", "サポート情報(&S)...", catHelp, -1, ""},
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

// A menu entry: an action name, "-" for a separator, or "@name" for an item the frame
// builds itself (submenus and the View menu's own items).
struct TMenuDef {
    const char *Name;
    const char *Caption;
    QList<const char *> Items;
};

const TMenuDef kMenus[] = {
    {"mnuFile", "ファイル(&F)", {"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", "-", "actFileExit"}},
    {"mnuEdit", "編集(&E)",
     {"actEditUndo", "actEditRedo", "-", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
      "actEditRename", "actEditSelectAll", "actEditSelectMode", "-", "actEditFind", "actEditFindNext",
      "actEditFindPrev", "actEditReplace", "actEditJump", "-", "actEditFormat", "actEditComment", "-",
      "actEditUpperCase", "actEditLowerCase", "-", "actEditIndentF", "actEditIndentR", "-",
      "actEditMacroSave", "@mnuMacroExec", "-", "actEditOpen"}},
    {"mnuDisplay", "表示(&V)",
     {"actViewSQL", "actViewScript", "actViewField", "actViewTemplate", "-", "@mnuToolBar",
      "@mnuWorkSpace", "@mnuTaskBar", "@mnuStsbar", "-", "@mnuDispList", "@mnuDispReport", "-",
      "@mnuReload"}},
    {"mnuAdmin", "管理(&A)",
     {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
      "actAdminPerform", "actAdminDBLink", "actAdminEventList", "-", "actAdminExport",
      "actAdminImport", "actAdminLoad"}},
    {"mnuTools", "ツール(&T)",
     {"@mnuCommandMenu", "@mnuReportMenu", "actViewComp", "actToolIndexAdviser", "actViewSQLCatch",
      "actViewSQLCRUD", "-", "actToolOption", "actToolEditorOption", "actToolScriptOption"}},
    {"mnuWindow", "ウィンドウ(&W)",
     {"actWindowCascade", "actWindowTileH", "actWindowTileV", "actWindowMinimizeAll", "-",
      "actWindowClose"}},
    {"mnuHelp", "ヘルプ(&H)", {"actHelp", "-", "@mnuHelpHomePage", "-", "actHelpSupport"}},
};

const QList<const char *> kEditorPopup = {
    "actEditUndo", "actEditRedo", "-", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
    "actEditSelectAll", "actEditSelectMode", "-", "actEditFind", "actEditFindNext", "actEditFindPrev",
    "actEditReplace", "actEditJump", "-", "actEditFormat", "actEditComment", "-", "actEditUpperCase",
    "actEditLowerCase", "-", "actEditIndentF", "actEditIndentR", "-", "actEditMacroSave",
    "actEditMacroExec", "-", "@popEditOpen", "actViewField", "actViewTemplate"};

// The tool-bar submenu of the View menu: the item's tag names the bar (6 resets them).
struct TToolItemDef {
    const char *Name;
    const char *Caption;
    int Tag;
};
const TToolItemDef kToolItems[] = {
    {"mnuToolDB", "標準", 1},   {"mnuToolEdit", "編集", 2},       {"mnuToolTool", "表示", 3},
    {"mnuToolAdmin", "管理", 4}, {"mnuToolNewObj", "新規作成", 5}, {"mnuToolTool2", "ツール", 7},
    {"mnuToolReset", "位置の初期化", 6},
};

// ---- Tool bars -----------------------------------------------------------------------

// A tool bar's designed place (also where "位置の初期化" puts it back); for pnlAdmin and
// pnlNewObj the second width is that of an Advanced Server connection.
struct TBarDef {
    const char *Name;
    const char *Caption;
    int Tag;
    int Top, Left, Height, Width, WidthAS;
    QList<const char *> Items;   // actions, "-", "@cmbDBName", "@btnName" for named buttons
};

const TBarDef kBars[] = {
    {"pnlDB", "データベース", 1, 2, 11, 24, 440, 440,
     {"actDBLogon", "actDBLogoff", "@cmbDBName", "actDBCommit", "actDBRollback"}},
    {"pnlEdit", "編集", 2, 2, 302, 24, 105, 105, {"actEditUndo", "-", "actEditCut", "actEditCopy", "actEditPaste"}},
    {"pnlTool", "ツール", 3, 30, 11, 24, 72, 72, {"actViewSQL", "actViewScript", "actViewField"}},
    {"pnlAdmin", "管理", 4, 30, 96, 24, 146, 170,
     {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
      "actAdminPerform", "actAdminDBLink@btnAdminDBLink", "actAdminEventList@btnAdminEventList"}},
    {"pnlNewObj", "新規オブジェクト", 5, 58, 11, 24, 266, 362, {}},
    {"pnlTool2", "ツール", 7, 30, 255, 24, 99, 99,
     {"actViewComp", "actToolIndexAdviser", "actViewSQLCatch", "actViewSQLCRUD"}},
};

// The order in which the layout record reads the bars, and the order it writes them.
const char *const kBarLoadOrder[] = {"pnlDB", "pnlEdit", "pnlTool", "pnlAdmin", "pnlNewObj", "pnlTool2"};
const char *const kBarSaveOrder[] = {"pnlDB", "pnlEdit", "pnlTool", "pnlTool2", "pnlAdmin", "pnlNewObj"};

struct TNewButtonDef {
    const char *Name;
    const char *Hint;
    TObjType Type;
    bool Visible;   // the connection window shows the server-dependent ones
};
const TNewButtonDef kNewButtons[] = {
    {"btnNewTable", "新規テーブル", otTable, true},
    {"btnNewIndex", "新規インデックス", otIndex, true},
    {"btnNewView", "新規ビュー", otView, true},
    {"btnNewFunc", "新規ファンクション", otFunction, true},
    {"btnNewType", "新規タイプ", otType, true},
    {"btnNewTrigger", "新規トリガー", otTrigger, true},
    {"btnNewSeq", "新規シーケンス", otSequence, true},
    {"btnNewMView", "新規マテリアライズドビュー", otMView, true},
    {"btnNewConst", "新規制約", otConstraint, true},
    {"btnNewRule", "新規ルール", otRule, true},
    {"btnNewAgrg", "新規集約関数", otAggregate, true},
    {"btnNewProc", "新規プロシージャ", otProcedure, false},
    {"btnNewPack", "新規パッケージ", otPackage, false},
    {"btnNewSynonym", "新規シノニム", otSynonym, false},
};

// ---- Enabling by the connection box --------------------------------------------------

// Enabled while the box has items.
const char *const kNeedItems[] = {
    "actDBCommit", "actDBRollback", "actDBLogoff", "actViewSQL", "actViewScript", "actViewTemplate",
    "actViewField", "actViewComp", "actViewSQLCatch", "actViewSQLCRUD", "actToolIndexAdviser",
    "actToolDBTest"};
// Enabled while a connection window is selected.
const char *const kNeedCurrent[] = {
    "actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
    "actAdminPerform", "actAdminExport", "actAdminImport", "actAdminLoad"};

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

QString menuKeyName()
{
    return RegRoot + QStringLiteral("\\GUI\\MAIN");
}

QString plainCaption(QString caption)
{
    const int amp = caption.indexOf(QStringLiteral("(&"));
    if (amp >= 0)
        caption.truncate(amp);
    return caption.remove(QLatin1Char('&')).remove(QStringLiteral("..."));
}

// A rectangle as the layout record keeps it: Left, Top, Right, Bottom, little-endian.
QByteArray rectBytes(const QRect &r)
{
    QByteArray bytes(16, '\0');
    const qint32 values[] = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    for (int i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(values[i], bytes.data() + 4 * i);
    return bytes;
}

QRect readRect(TktRegistry &reg, const QString &name, const QRect &fallback)
{
    TRegValue value;
    if (!reg.TryReadValue(name, value) || value.Type != TRegDataType::rdBinary || value.Bytes.size() != 16)
        return fallback;
    const char *d = value.Bytes.constData();
    const qint32 left = qFromLittleEndian<qint32>(d), top = qFromLittleEndian<qint32>(d + 4),
                 right = qFromLittleEndian<qint32>(d + 8), bottom = qFromLittleEndian<qint32>(d + 12);
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

QWidget *ApplicationDialogHandle()
{
    return g_dialogHandle;
}

void SetApplicationDialogHandle(QWidget *Dialog)
{
    g_dialogHandle = Dialog;
}

TCommandLineLogon ParseCommandLine(const QStringList &Args)
{
    TCommandLineLogon v;
    struct {
        const char *Prefix;
        QString TCommandLineLogon::*Field;
    } const prefixes[] = {
        {"/U=", &TCommandLineLogon::User},   {"/PS=", &TCommandLineLogon::Password},
        {"/D=", &TCommandLineLogon::Database}, {"/H=", &TCommandLineLogon::Host},
        {"/P=", &TCommandLineLogon::Port},   {"/S=", &TCommandLineLogon::Schema},
    };
    for (const QString &arg : Args) {
        const QString upper = arg.toUpper();
        for (const auto &p : prefixes) {
            const QString prefix = QString::fromLatin1(p.Prefix);
            if (upper.startsWith(prefix))
                v.*p.Field = arg.mid(prefix.size());
        }
    }
    return v;
}

// ---- TktMenuBar ----------------------------------------------------------------------

TktMenuBar::TktMenuBar(QWidget *parent)
    : QMenuBar(parent), m_color(palette().color(QPalette::Window))
{
}

void TktMenuBar::SetItemColor(const QColor &color)
{
    m_color = color;
    update();
}

QRect TktMenuBar::ExtendedFill() const
{
    QAction *last = nullptr;
    for (QAction *a : actions())
        if (a->isVisible() && !actionGeometry(a).isEmpty())
            last = a;
    if (!last || last->text() != QStringLiteral("ヘルプ(&H)"))
        return QRect();
    const QRect item = actionGeometry(last);
    int right = width() - 5;
    // A maximized child puts its caption buttons on the bar; leave them room.
    if (frmMain) {
        if (QMdiSubWindow *sub = frmMain->mdiArea->activeSubWindow(); sub && sub->isMaximized())
            right -= 60;
    }
    return right > item.left() ? QRect(item.left(), 0, right - item.left(), height()) : item;
}

void TktMenuBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionMenuItem empty;
    empty.initFrom(this);
    empty.state = QStyle::State_None;
    empty.menuItemType = QStyleOptionMenuItem::EmptyArea;
    empty.checkType = QStyleOptionMenuItem::NotCheckable;
    empty.rect = rect();
    empty.menuRect = rect();
    style()->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &p, this);
    p.fillRect(ExtendedFill(), m_color);
    for (QAction *a : actions()) {
        const QRect r = actionGeometry(a);
        if (r.isEmpty() || !a->isVisible())
            continue;
        QStyleOptionMenuItem opt;
        initStyleOption(&opt, a);
        opt.rect = r;
        if (!(opt.state & (QStyle::State_Selected | QStyle::State_Sunken))) {
            p.fillRect(r, m_color);
            opt.palette.setColor(QPalette::Window, m_color);
            opt.palette.setColor(QPalette::Button, m_color);
        }
        p.setClipRect(r);
        style()->drawControl(QStyle::CE_MenuBarItem, &opt, &p, this);
        p.setClipping(false);
    }
}

// ---- Creation ------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    setProperty("HelpContext", 100);
    CommandLine = QCoreApplication::arguments().mid(1);
    imgMain = new TktImageList(QSize(16, 16), this);
    imgMain->setObjectName(QStringLiteral("imgMain"));
    LoadMainImages(*imgMain);
    imgButton = new TktImageList(QSize(20, 20), this);
    imgButton->setObjectName(QStringLiteral("imgButton"));
    prpEditor = CreateSharedEditorProp();
    createActions();
    createToolBars();
    createMenus();
    createBody();
    resize(1024, 720);
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    if (FHookInstalled)
        qApp->removeEventFilter(this);
    SetRefreshObjectWindowsHandler(nullptr);
    // The children go with the frame and ask it nothing more.
    if (frmMain == this)
        frmMain = nullptr;
}

QAction *TfrmMain::Action(const QString &Name) const
{
    for (QAction *a : FActions)
        if (a->objectName() == Name)
            return a;
    return nullptr;
}

void TfrmMain::createActions()
{
    for (const TActionDef &d : kActions) {
        auto *a = new QAction(QString::fromUtf8(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setProperty("Category", QString::fromUtf8(kCategories[d.Category]));
        a->setProperty("ImageIndex", d.Image);
        if (d.Image >= 0)
            a->setIcon(imgMain->Icon(d.Image));
        const QString hint = *d.Hint ? QString::fromUtf8(d.Hint) : plainCaption(a->text());
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        FActions.append(a);
        // The object-list actions only hold shortcut keys for the connection windows.
        if (d.Category != catObjectList)
            addAction(a);
    }
    // The designed keys are the defaults of the stored shortcut table; the user's keys
    // replace them once the settings are loaded.
    for (const TShortcutDef &d : ShortcutTable())
        if (QAction *a = Action(QString::fromLatin1(d.Action)))
            a->setShortcut(ParseShortcut(QString::fromLatin1(d.Default)));
    Action(QStringLiteral("actEditSelectMode"))->setCheckable(true);
    Action(QStringLiteral("actAdminJob"))->setVisible(false);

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
}

// A menu item of its own that runs an action (for an item with its own key or enabling).
static QAction *proxyItem(QAction *source, const QString &name, QObject *parent)
{
    auto *item = new QAction(source->icon(), source->text(), parent);
    item->setObjectName(name);
    item->setToolTip(source->toolTip());
    item->setEnabled(source->isEnabled());
    QObject::connect(source, &QAction::changed, item, [item, source] {
        item->setEnabled(source->isEnabled());
        item->setText(source->text());
    });
    QObject::connect(item, &QAction::triggered, source, &QAction::trigger);
    return item;
}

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
        item->setCheckable(d.Tag != 6);
        connect(item, &QAction::triggered, this, [this, item] { mnuToolClick(item); });
        mnuToolBar->addAction(item);
    }

    mnuCommandMenu = new QMenu(QStringLiteral("ユーザー定義コマンド"), this);
    mnuCommandMenu->setObjectName(QStringLiteral("mnuCommandMenu"));
    mnuCommandMenu->addSeparator()->setObjectName(QStringLiteral("mnuTB1"));
    mnuCommandMenu->addAction(Action(QStringLiteral("actToolCommandSetup")));
    mnuReportMenu = new QMenu(QStringLiteral("レポート出力"), this);
    mnuReportMenu->setObjectName(QStringLiteral("mnuReportMenu"));
    mnuReportMenu->addSeparator()->setObjectName(QStringLiteral("mnuTB2"));
    mnuReportMenu->addAction(proxyItem(Action(QStringLiteral("actToolReportSetup")), QStringLiteral("mnuReportSetup"), this));
    mnuHelpHomePage = new QMenu(QStringLiteral("ホームページを開く"), this);
    mnuHelpHomePage->setObjectName(QStringLiteral("mnuHelpHomePage"));

    FDispGroup = new QActionGroup(this);
    QAction *dispList = checkItem(QStringLiteral("mnuDispList"), QStringLiteral("一覧(&L)"), &TfrmMain::mnuDispListClick);
    QAction *dispReport = checkItem(QStringLiteral("mnuDispReport"), QStringLiteral("詳細(&D)"), &TfrmMain::mnuDispReportClick);
    FDispGroup->addAction(dispList);
    FDispGroup->addAction(dispReport);
    dispReport->setChecked(true);
    QAction *reload = namedItem(QStringLiteral("mnuReload"), QStringLiteral("最新の情報に更新(&R)"));
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    connect(reload, &QAction::triggered, this, &TfrmMain::mnuReloadClick);
    addAction(reload);

    QAction *macroExec = proxyItem(Action(QStringLiteral("actEditMacroExec")), QStringLiteral("mnuMacroExec"), this);
    macroExec->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    addAction(macroExec);

    const QHash<QString, QAction *> ownItems = {
        {QStringLiteral("mnuToolBar"), mnuToolBar->menuAction()},
        {QStringLiteral("mnuWorkSpace"), checkItem(QStringLiteral("mnuWorkSpace"), QStringLiteral("ワークスペース"), &TfrmMain::mnuWorkSpaceClick)},
        {QStringLiteral("mnuTaskBar"), checkItem(QStringLiteral("mnuTaskBar"), QStringLiteral("タスクバー"), &TfrmMain::mnuTaskBarClick)},
        {QStringLiteral("mnuStsbar"), checkItem(QStringLiteral("mnuStsbar"), QStringLiteral("ステータスバー"), &TfrmMain::mnuStsbarClick)},
        {QStringLiteral("mnuDispList"), dispList},
        {QStringLiteral("mnuDispReport"), dispReport},
        {QStringLiteral("mnuReload"), reload},
        {QStringLiteral("mnuCommandMenu"), mnuCommandMenu->menuAction()},
        {QStringLiteral("mnuReportMenu"), mnuReportMenu->menuAction()},
        {QStringLiteral("mnuHelpHomePage"), mnuHelpHomePage->menuAction()},
        {QStringLiteral("mnuMacroExec"), macroExec},
    };
    auto fill = [&](QMenu *menu, const QList<const char *> &items) {
        for (const char *item : items) {
            const QString name = QString::fromLatin1(item);
            if (name == QLatin1String("-"))
                menu->addSeparator();
            else if (name.startsWith(QLatin1Char('@')))
                menu->addAction(ownItems.value(name.mid(1)));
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
    }
    connect(mnuWindow, &QMenu::aboutToShow, this, &TfrmMain::rebuildWindowList);

    popEditor = new QMenu(this);
    popEditor->setObjectName(QStringLiteral("popEditor"));
    QAction *editOpen = proxyItem(Action(QStringLiteral("actEditOpen")), QStringLiteral("popEditOpen"), this);
    // Active in the editor that shows this menu.
    editOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    editOpen->setShortcutContext(Qt::WidgetWithChildrenShortcut);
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

    popTask = new QMenu(this);
    popTask->setObjectName(QStringLiteral("popTask"));
    QAction *closeWindow = namedItem(QStringLiteral("mnuCloseWindow"), QStringLiteral("閉じる"));
    closeWindow->setToolTip(QStringLiteral("閉じる"));
    closeWindow->setStatusTip(QStringLiteral("選択中のウィンドウを閉じます。"));
    connect(closeWindow, &QAction::triggered, this, &TfrmMain::mnuCloseWindowClick);
    popTask->addAction(closeWindow);

    popWorkSpace = new QMenu(this);
    popWorkSpace->setObjectName(QStringLiteral("popWorkSpace"));
}

void TfrmMain::createToolBars()
{
    ctlTop = new TktControlBar;
    ctlTop->setObjectName(QStringLiteral("ctlTop"));
    connect(ctlTop, &TktControlBar::RightMouseUp, this, &TfrmMain::ctlTopMouseUp);

    cmbDBName = new QComboBox;
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setToolTip(QStringLiteral("現行データベース"));
    cmbDBName->setFixedWidth(340);
    cmbDBName->setFocusPolicy(Qt::ClickFocus);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });

    for (const TBarDef &d : kBars) {
        auto *bar = new TktToolBar(QString::fromLatin1(d.Name), QString::fromUtf8(d.Caption));
        bar->setProperty("Tag", d.Tag);
        for (const char *item : d.Items) {
            const QString spec = QString::fromLatin1(item);
            if (spec == QLatin1String("-"))
                bar->AddSeparator();
            else if (spec == QLatin1String("@cmbDBName"))
                bar->AddControl(cmbDBName);
            else
                bar->AddAction(Action(spec.section(QLatin1Char('@'), 0, 0)), spec.section(QLatin1Char('@'), 1));
        }
        if (bar->objectName() == QLatin1String("pnlNewObj")) {
            for (const TNewButtonDef &b : kNewButtons) {
                auto *button = new QToolButton;
                button->setObjectName(QString::fromLatin1(b.Name));
                button->setToolTip(QString::fromUtf8(b.Hint));
                button->setIcon(imgMain->Icon(b.Type));
                button->setProperty("ImageIndex", b.Type);
                bar->AddButton(button);
                button->setVisible(b.Visible);
                connect(button, &QToolButton::clicked, this, [this, button] { btnNewClick(button); });
                FNewButtons.append(button);
            }
        }
        ctlTop->AddBand(bar, QRect(d.Left, d.Top, std::max(d.Width, bar->ContentWidth()), d.Height));
        const QString name = bar->objectName();
        TktToolBar **slot = name == QLatin1String("pnlDB")       ? &pnlDB
                            : name == QLatin1String("pnlEdit")   ? &pnlEdit
                            : name == QLatin1String("pnlTool")   ? &pnlTool
                            : name == QLatin1String("pnlAdmin")  ? &pnlAdmin
                            : name == QLatin1String("pnlNewObj") ? &pnlNewObj
                                                                 : &pnlTool2;
        *slot = bar;
    }
    auto button = [this](const char *name) { return ctlTop->findChild<QToolButton *>(QString::fromLatin1(name)); };
    btnNewType = button("btnNewType");
    btnNewMView = button("btnNewMView");
    btnNewAgrg = button("btnNewAgrg");
    btnNewProc = button("btnNewProc");
    btnNewPack = button("btnNewPack");
    btnNewSynonym = button("btnNewSynonym");
    btnAdminDBLink = button("btnAdminDBLink");
    btnAdminEventList = button("btnAdminEventList");
    // The database-link list exists on Advanced Server only; its connection shows it.
    btnAdminDBLink->setVisible(false);
}

void TfrmMain::createBody()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlClient"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ctlTop);

    mdiArea = new QMdiArea;
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *sub) {
        if (auto *child = sub ? qobject_cast<TktMDIChild *>(sub->widget()) : nullptr)
            child->Activated();
    });

    lstWorkSpace = new QListWidget;
    lstWorkSpace->setObjectName(QStringLiteral("lstWorkSpace"));
    lstWorkSpace->setToolTip(QStringLiteral("頻繁に利用するオブジェクトを登録する事で、すばやくオブジェクト情報を参照できます。"));
    lstWorkSpace->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstWorkSpace->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstWorkSpace, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popWorkSpace->popup(lstWorkSpace->viewport()->mapToGlobal(pos)); });
    SetWorkSpaceStyle(1);

    FDockHost = new TktDockHost(mdiArea, lstWorkSpace);
    FDockHost->setObjectName(QStringLiteral("pnlWorkArea"));
    splWorkSpace = FDockHost->Splitter();
    splWorkSpace->setObjectName(QStringLiteral("splWorkSpace"));
    FDockHost->SetSideExtent(90);
    layout->addWidget(FDockHost, 1);

    tolTask = new TktTaskBar;
    tolTask->setObjectName(QStringLiteral("tolTask"));
    tolTask->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tolTask, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popTaskPopup(tolTask->mapToGlobal(pos)); });
    scrTask = new QScrollArea;
    scrTask->setObjectName(QStringLiteral("scrTask"));
    scrTask->setWidget(tolTask);
    scrTask->setWidgetResizable(true);
    scrTask->setFrameShape(QFrame::NoFrame);
    scrTask->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrTask->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrTask->setFixedHeight(TktTaskBar::ButtonHeight + 4);
    layout->addWidget(scrTask);
    setCentralWidget(central);

    stsMain = new TktStatusBar;
    stsMain->setObjectName(QStringLiteral("stsMain"));
    setStatusBar(stsMain);
}

// The creation sequence once the components exist.
void TfrmMain::FormCreate()
{
    QGuiApplication::setApplicationDisplayName(ApplicationTitle);
    setWindowTitle(ApplicationTitle);
    imgButton->Clear();
    imgButton->AddImages(*imgMain);
    setWindowIcon(imgMain->Icon(0));

    qApp->installEventFilter(this);
    FHookInstalled = true;
    SetRefreshObjectWindowsHandler([this] {
        for (TktMDIChild *child : MDIChildList())
            if (auto *form = qobject_cast<TktDBForm *>(child))
                form->WMKtReload();
    });

    LoadSettings();
    if (prpEditor)
        prpEditor->LoadEditorSettings();
    applyShortcuts();
    ApplyOptionDateTimeFormats();
    loadSQLLog();
    SetHomePage();
    if (Option.ExcelExt.isEmpty())
        SetExcelExt();
    ExcelFilter = Option.ExcelExt == QLatin1String(".XLSX") ? QStringLiteral("Excelファイル(*.xlsx)|*.xlsx")
                                                            : QStringLiteral("Excelファイル(*.xls)|*.xls");

    const QColor barColor = ColorFromStored(clBarColor);
    ctlTop->SetColor(barColor);
    QPalette pal = scrTask->palette();
    pal.setColor(QPalette::Window, barColor);
    scrTask->setPalette(pal);
    scrTask->setAutoFillBackground(true);
    tolTask->setPalette(pal);
    tolTask->setAutoFillBackground(true);
    mnuMain->SetItemColor(barColor);

    cmbDBNameChange();
}

void TfrmMain::applyShortcuts()
{
    for (const TShortcutDef &d : ShortcutTable())
        if (QAction *a = Action(QString::fromLatin1(d.Action)))
            a->setShortcut(ShortcutKey(QString::fromLatin1(d.Name)));
}

void TfrmMain::storeShortcuts()
{
    for (const TShortcutDef &d : ShortcutTable())
        if (QAction *a = Action(QString::fromLatin1(d.Action)))
            SetShortcutText(QString::fromLatin1(d.Name), a->shortcut().toString(QKeySequence::PortableText));
}

void TfrmMain::loadSQLLog()
{
    SQLLogList.clear();
    try {
        SQLLogList = LoadLinesFromFile(Option.TempDir + QStringLiteral("SQLLOG.IDX"));
    } catch (const EFileError &) {
        // No history yet.
    }
}

void TfrmMain::saveSQLLog()
{
    if (!ForceFolder(Option.TempDir))
        throw EFileError(QStringLiteral("フォルダ %1 を作成できません。").arg(Option.TempDir));
    SaveLinesToFile(Option.TempDir + QStringLiteral("SQLLOG.IDX"), SQLLogList);
}

void TfrmMain::SetHomePage()
{
    mnuHelpHomePage->clear();
    for (const THomePageDef &d : kHomePages)
        if (*d.Address)
            mnuHelpHomePage->addAction(Action(QString::fromLatin1(d.Action)));
}

void TfrmMain::SetExcelExt()
{
    // Workbooks are written as .xlsx by the program itself; there is no other version.
    Option.ExcelExt = QStringLiteral(".XLSX");
}

// ---- First paint and the logon -------------------------------------------------------

void TfrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!FPainted)
        QTimer::singleShot(0, this, &TfrmMain::FormPaint);
}

void TfrmMain::FormPaint()
{
    if (FPainted)
        return;
    FPainted = true;
    LoadFormLayout();
    const TCommandLineLogon cmd = ParseCommandLine(CommandLine);
    if (cmd.User.isEmpty()) {
        actDBLogonExecute();
        return;
    }
    // The frame is drawn completely before the connection is made.
    QCoreApplication::processEvents();
    try {
        ShowLogonWindow({cmd.Host, cmd.Port, cmd.Database, cmd.Schema, cmd.User, cmd.Password}, true);
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmMain::actDBLogonExecute()
{
    try {
        ShowLogonWindow(TLogonValues(), false);
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmMain::actDBLogoffExecute()
{
    try {
        if (TktDBForm *form = CurrentForm()) {
            form->Show();
            if (form->SubWindow())
                form->SubWindow()->close();
            else
                form->close();
        }
    } catch (...) {
    }
}

void TfrmMain::actDBCommitExecute()
{
    endTransaction(QStringLiteral("COMMIT"));
}

void TfrmMain::actDBRollbackExecute()
{
    endTransaction(QStringLiteral("ROLLBACK"));
}

void TfrmMain::endTransaction(const QString &Command)
{
    TktDBForm *form = CurrentForm();
    if (!form)
        return;
    const auto begin = [form] {
        if (!Option.UpdateToCommit)
            form->ExecuteSQL(QStringLiteral("BEGIN"));
    };
    try {
        try {
            form->ExecuteSQL(Command);
        } catch (...) {
            // A COMMIT can fail (a deferred constraint) and end the transaction all the
            // same: the user's next changes must still wait for a commit of their own.
            try {
                begin();
            } catch (...) {
            }
            throw;
        }
        stsMain->SetPanelText(2, QStringLiteral("現行データベース [ ") + form->ConnectionParam(QStringLiteral("User_Name"))
                                     + QStringLiteral(" @ ") + form->ConnectionParam(QStringLiteral("Database"))
                                     + QStringLiteral(" ] のトランザクションを ") + Command + QStringLiteral(" しました。"));
        begin();
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmMain::UpdateToCommitChanged(bool OldValue)
{
    if (Option.UpdateToCommit == OldValue)
        return;
    const QString command = Option.UpdateToCommit ? QStringLiteral("COMMIT") : QStringLiteral("BEGIN");
    for (int i = 0; i < cmbDBName->count(); ++i) {
        auto *form = qobject_cast<TktDBForm *>(cmbDBName->itemData(i).value<QObject *>());
        if (!form)
            continue;
        try {
            form->ExecuteSQL(command);
        } catch (...) {
            ShowCurrentException();
        }
    }
}

void TfrmMain::actFileExitExecute()
{
    close();
}

void TfrmMain::btnNewClick(QObject *Sender)
{
    try {
        if (cmbDBName->currentIndex() >= 0)
            if (TktDBForm *form = CurrentForm())
                form->actNewExecute(Sender);
    } catch (...) {
    }
}

// ---- Layout record -------------------------------------------------------------------

int TfrmMain::ClientWidth() const
{
    return width();
}

int TfrmMain::ClientHeight() const
{
    const QWidget *menu = menuWidget();
    return height() - (menu && !menu->isHidden() ? menu->height() : 0);
}

void TfrmMain::LoadFormLayout()
{
    TktRegistry reg;
    // The key is closed when reg goes, also after an error.
    if (!reg.OpenKey(menuKeyName(), false))
        return;

    if (reg.GetInteger(QStringLiteral("WindowState"), 0) == 2) {
        showMaximized();
    } else {
        if (isMaximized() || isMinimized())
            showNormal();
        move(reg.GetInteger(QStringLiteral("Left"), x()), reg.GetInteger(QStringLiteral("Top"), y()));
        resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    }

    const bool workSpace = reg.GetBool(QStringLiteral("WorkSpace"), true);
    FDockHost->SetSideVisible(workSpace);
    SetWorkSpaceStyle(reg.GetInteger(QStringLiteral("WorkSpaceStyle"), 0));
    FDockHost->SetAlign(reg.GetInteger(QStringLiteral("WorkSpaceAlign"), 2));
    const int half = FDockHost->Vertical() ? ClientHeight() / 2 : ClientWidth() / 2;
    int size = reg.GetInteger(QStringLiteral("WorkSpaceSize"), FDockHost->SideExtent());
    if (size < 2)
        size = 1;
    FDockHost->SetSideExtent(std::min(size, half));

    scrTask->setVisible(reg.GetBool(QStringLiteral("TaskBar"), true));
    stsMain->setVisible(reg.GetBool(QStringLiteral("StatusBar"), true));
    if (workSpace)
        dockWorkSpace(FDockHost->Align());

    for (const char *barName : kBarLoadOrder) {
        auto *bar = findChild<TktToolBar *>(QString::fromLatin1(barName));
        const QString name = bar->objectName();
        const QRect r = readRect(reg, name + QStringLiteral("Rect"), ctlTop->BandBounds(bar));
        const bool visible = reg.GetBool(name + QStringLiteral("Visible"), true);
        if (reg.GetBool(name + QStringLiteral("Float"), false)) {
            ctlTop->FloatBand(bar, r.topLeft());
        } else {
            ctlTop->SetBandBounds(bar, r);
        }
        ctlTop->SetBandVisible(bar, visible);
    }
    mnuDisplayClick();
}

void TfrmMain::SaveFormLayout()
{
    TktRegistry reg;
    reg.OpenKey(menuKeyName(), true);

    const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    reg.WriteInteger(QStringLiteral("WindowState"), state);
    if (state == 0) {
        reg.WriteInteger(QStringLiteral("Left"), x());
        reg.WriteInteger(QStringLiteral("Top"), y());
        reg.WriteInteger(QStringLiteral("Width"), width());
        reg.WriteInteger(QStringLiteral("Height"), height());
    }
    reg.WriteBool(QStringLiteral("TaskBar"), !scrTask->isHidden());
    reg.WriteBool(QStringLiteral("StatusBar"), !stsMain->isHidden());
    reg.WriteBool(QStringLiteral("WorkSpace"), FDockHost->SideVisible());
    reg.WriteInteger(QStringLiteral("WorkSpaceStyle"), FWorkSpaceStyle);
    reg.WriteInteger(QStringLiteral("WorkSpaceAlign"), FDockHost->Align());
    reg.WriteInteger(QStringLiteral("WorkSpaceSize"), FDockHost->SideExtent());
    for (const char *barName : kBarSaveOrder) {
        auto *bar = findChild<TktToolBar *>(QString::fromLatin1(barName));
        const QString name = bar->objectName();
        reg.WriteBinaryData(name + QStringLiteral("Rect"), rectBytes(ctlTop->BandBounds(bar)));
        reg.WriteBool(name + QStringLiteral("Visible"), ctlTop->BandVisible(bar));
        reg.WriteBool(name + QStringLiteral("Float"), ctlTop->IsFloating(bar));
    }
    // Closing writes the file; a failure reaches the caller.
    reg.CloseKey();
}

// ---- Shut-down -----------------------------------------------------------------------

bool TfrmMain::AskCloseQuery(TktMDIChild *Child)
{
    if (!FAsked)
        return Child->CloseQuery();
    if (FAsked->contains(Child))
        return true;
    FAsked->insert(Child);
    return Child->CloseQuery();
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // Every child may refuse, in child order; a window the connection window answered
    // for is not asked again.
    {
        QSet<TktMDIChild *> asked;
        FAsked = &asked;
        const auto done = qScopeGuard([this] { FAsked = nullptr; });
        for (TktMDIChild *child : MDIChildList()) {
            if (!AskCloseQuery(child)) {
                e->ignore();
                return;
            }
        }
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TfrmMain::FormCloseQuery(bool &CanClose)
{
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (auto *form = qobject_cast<TktDBForm *>(children[i]))
            form->CloseWithoutQuery();
    CanClose = true;
}

void TfrmMain::FormClose()
{
    if (FHookInstalled) {
        qApp->removeEventFilter(this);
        FHookInstalled = false;
    }
    // Each step on its own: one that fails loses nothing of the others, and nothing
    // keeps the program from ending.
    const auto step = [](const char *what, const std::function<void()> &run) {
        try {
            run();
        } catch (const std::exception &e) {
            qWarning("%s: %s", what, qPrintable(ExceptionMessage(e)));
        } catch (...) {
            qWarning("%s failed", what);
        }
    };
    step("saving the window layout", [this] { SaveFormLayout(); });
    step("saving the settings", [this] {
        storeShortcuts();
        if (prpEditor)
            prpEditor->SaveEditorSettings();
        SaveSettings();
    });
    step("saving the SQL history index", [this] { saveSQLLog(); });
}

// ---- Services ------------------------------------------------------------------------

TktDBForm *TfrmMain::CurrentForm() const
{
    const int index = cmbDBName->currentIndex();
    if (index < 0)
        return nullptr;
    return qobject_cast<TktDBForm *>(cmbDBName->itemData(index).value<QObject *>());
}

TktDBForm *TfrmMain::GetDBForm(const QString &ServerName) const
{
    if (TktDBForm *current = CurrentForm(); current && current->ConnectionKey() == ServerName)
        return current;
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (auto *form = qobject_cast<TktDBForm *>(children[i]); form && form->ConnectionKey() == ServerName)
            return form;
    return nullptr;
}

TktMDIChild *TfrmMain::FindWindow(const QMetaObject &AClass, const QString &ACaption, bool ShowWindow)
{
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        TktMDIChild *child = children[i];
        if (child->metaObject()->inherits(&AClass) && child->windowTitle() == ACaption) {
            if (ShowWindow)
                child->Show();
            return child;
        }
    }
    return nullptr;
}

void TfrmMain::SetDefMessage()
{
    TktDBForm *form = CurrentForm();
    if (!form)
        return;
    const int count = form->ObjectCount();
    const int selected = form->SelectedObjectCount();
    stsMain->SetPanelText(2, selected <= 0 ? QStringLiteral("%1個のオブジェクトがあります。").arg(count)
                                           : QStringLiteral("%1個中 %2個のオブジェクトを選択中。").arg(count).arg(selected));
}

void TfrmMain::SetLoopMessage(int NowCount, int MaxCount)
{
    const QString hint = QStringLiteral(" [ESC]キーを押すと処理を中断");
    QString text;
    if (NowCount == 0 && MaxCount == 0)
        text = hint;
    else if (MaxCount <= 0)
        text = QString::number(NowCount) + QStringLiteral("件処理中...") + hint;
    else
        text = QString::number(NowCount) + QStringLiteral(" / ") + QString::number(MaxCount) + hint;
    stsMain->SetPanelText(2, text);
}

void TfrmMain::cmbDBNameChange()
{
    const bool items = cmbDBName->count() > 0;
    TktDBForm *current = CurrentForm();
    for (QToolButton *button : std::as_const(FNewButtons))
        button->setEnabled(items);
    btnNewType->setEnabled(items && current && current->DBVer >= 80000);
    for (const char *name : kNeedItems)
        Action(QString::fromLatin1(name))->setEnabled(items);
    Action(QStringLiteral("actToolCommandSetup"))->setEnabled(true);
    for (const char *name : kNeedCurrent)
        Action(QString::fromLatin1(name))->setEnabled(current != nullptr);
    Action(QStringLiteral("actAdminDBLink"))->setEnabled(current && current->g_bPostgresPlus);
    Action(QStringLiteral("actAdminEventList"))->setEnabled(current && current->g_bPostgresPlus && current->DBVer > 109999);
    Action(QStringLiteral("actAdminDustBox"))->setEnabled(current && current->DBVer >= 100000);
    Action(QStringLiteral("actAdminJob"))->setVisible(false);
    if (current)
        current->Show();
}

void TfrmMain::ResetToolBars()
{
    TktDBForm *current = CurrentForm();
    const bool as = current && current->g_bPostgresPlus;
    // Three rounds, so the rows settle.
    for (int round = 0; round < 3; ++round) {
        for (TktToolBar *bar : ctlTop->Bands())
            ctlTop->DockBand(bar);
        for (const TBarDef &d : kBars) {
            auto *bar = findChild<TktToolBar *>(QString::fromLatin1(d.Name));
            const int width = std::max(as ? d.WidthAS : d.Width, bar->ContentWidth());
            ctlTop->SetBandBounds(bar, QRect(d.Left, d.Top, width, d.Height));
            ctlTop->SetBandVisible(bar, true);
        }
    }
}

// ---- MDI children --------------------------------------------------------------------

QList<TktMDIChild *> TfrmMain::MDIChildList() const
{
    QList<TktMDIChild *> children;
    const QList<QMdiSubWindow *> subs = mdiArea->subWindowList(QMdiArea::StackingOrder);
    for (auto it = subs.crbegin(); it != subs.crend(); ++it)
        if (auto *child = qobject_cast<TktMDIChild *>((*it)->widget()))
            children.append(child);
    return children;
}

int TfrmMain::MDIChildCount() const
{
    return int(MDIChildList().size());
}

TktMDIChild *TfrmMain::MDIChildren(int Index) const
{
    return MDIChildList().value(Index);
}

TktMDIChild *TfrmMain::ActiveMDIChild() const
{
    QMdiSubWindow *sub = mdiArea->activeSubWindow();
    return sub ? qobject_cast<TktMDIChild *>(sub->widget()) : nullptr;
}

QMdiSubWindow *TfrmMain::AddMDIChild(TktMDIChild *Child)
{
    QMdiSubWindow *sub = mdiArea->addSubWindow(Child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->hide();
    return sub;
}

void TfrmMain::ActivateMDIChild(TktMDIChild *Child)
{
    if (QMdiSubWindow *sub = Child->SubWindow()) {
        if (sub->isHidden())
            sub->show();
        mdiArea->setActiveSubWindow(sub);
        // The active window is not always told again; its task button follows anyway.
        Child->Activated();
    }
}

void TfrmMain::BroadcastDBChange()
{
    // A window may close itself on the message; the others still get it.
    const QList<TktMDIChild *> children = MDIChildList();
    const QList<QPointer<TktMDIChild>> guarded(children.cbegin(), children.cend());
    for (const QPointer<TktMDIChild> &child : guarded)
        if (child)
            child->WMKtDBChange();
}

void TfrmMain::SelectConnectionItem(const QString &Key)
{
    for (int i = 0; i < cmbDBName->count(); ++i) {
        if (cmbDBName->itemText(i).compare(Key, Qt::CaseInsensitive) == 0) {
            const QSignalBlocker block(cmbDBName);
            cmbDBName->setCurrentIndex(i);
            return;
        }
    }
}

void TfrmMain::ApplyObjectListStyle(TktDBForm *Form)
{
    Form->SetObjectListStyle(findChild<QAction *>(QStringLiteral("mnuDispReport"))->isChecked());
}

void TfrmMain::ScrollTaskBarToEnd()
{
    tolTask->adjustSize();
    scrTask->horizontalScrollBar()->setValue(scrTask->horizontalScrollBar()->maximum());
}

// ---- View menu -----------------------------------------------------------------------

void TfrmMain::mnuDisplayClick()
{
    const bool items = cmbDBName->count() > 0;
    for (const char *name : {"mnuDispList", "mnuDispReport", "mnuReload"})
        findChild<QAction *>(QString::fromLatin1(name))->setEnabled(items);
    for (QAction *item : mnuToolBar->actions()) {
        const int tag = item->property("Tag").toInt();
        if (tag == 0 || tag == 6)
            continue;
        for (TktToolBar *bar : ctlTop->Bands())
            if (bar->property("Tag").toInt() == tag)
                item->setChecked(ctlTop->BandVisible(bar));
    }
    findChild<QAction *>(QStringLiteral("mnuWorkSpace"))->setChecked(FDockHost->SideVisible());
    findChild<QAction *>(QStringLiteral("mnuTaskBar"))->setChecked(!scrTask->isHidden());
    findChild<QAction *>(QStringLiteral("mnuStsbar"))->setChecked(!stsMain->isHidden());
}

void TfrmMain::mnuToolClick(QAction *Item)
{
    const int tag = Item->property("Tag").toInt();
    if (tag == 6) {
        if (ShowMessageBox(QStringLiteral("ツールバーの位置を初期化します。よろしいですか？"),
                           MB_YESNO | MB_ICONINFORMATION) == IDYES)
            ResetToolBars();
        Item->setChecked(false);
        return;
    }
    for (TktToolBar *bar : ctlTop->Bands())
        if (bar->property("Tag").toInt() == tag)
            ctlTop->SetBandVisible(bar, Item->isChecked());
}

void TfrmMain::mnuWorkSpaceClick()
{
    const bool visible = findChild<QAction *>(QStringLiteral("mnuWorkSpace"))->isChecked();
    FDockHost->SetSideVisible(visible);
    if (visible)
        dockWorkSpace(FDockHost->Align());
}

void TfrmMain::mnuTaskBarClick()
{
    scrTask->setVisible(findChild<QAction *>(QStringLiteral("mnuTaskBar"))->isChecked());
}

void TfrmMain::mnuStsbarClick()
{
    stsMain->setVisible(findChild<QAction *>(QStringLiteral("mnuStsbar"))->isChecked());
}

void TfrmMain::mnuDispListClick()
{
    findChild<QAction *>(QStringLiteral("mnuDispList"))->setChecked(true);
    for (TktMDIChild *child : MDIChildList())
        if (auto *form = qobject_cast<TktDBForm *>(child))
            form->SetObjectListStyle(false);
}

void TfrmMain::mnuDispReportClick()
{
    findChild<QAction *>(QStringLiteral("mnuDispReport"))->setChecked(true);
    for (TktMDIChild *child : MDIChildList())
        if (auto *form = qobject_cast<TktDBForm *>(child))
            form->SetObjectListStyle(true);
}

void TfrmMain::mnuReloadClick()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *child = qobject_cast<TktMDIChild *>(w)) {
            child->WMKtReload();
            return;
        }
    }
}

void TfrmMain::ctlTopMouseUp(const QPoint &GlobalPos)
{
    mnuToolBar->popup(GlobalPos);
}

void TfrmMain::popTaskPopup(const QPoint &GlobalPos)
{
    // The window under the mouse becomes the active one before the menu opens.
    if (auto *button = qobject_cast<QToolButton *>(QApplication::widgetAt(GlobalPos)))
        if (tolTask->Buttons().contains(button))
            button->click();
    popTask->popup(GlobalPos);
}

void TfrmMain::mnuCloseWindowClick()
{
    actWindowCloseExecute();
}

// ---- Workspace docking ---------------------------------------------------------------

void TfrmMain::dockWorkSpace(int Align)
{
    if (!FDockHost->SideVisible())
        return;
    FDockHost->SetAlign(Align);
}

void TfrmMain::mnuWorkSpaceTopClick()
{
    dockWorkSpace(TktDockHost::alTop);
}

void TfrmMain::mnuWorkSpaceBottomClick()
{
    dockWorkSpace(TktDockHost::alBottom);
}

void TfrmMain::mnuWorkSpaceLeftClick()
{
    dockWorkSpace(TktDockHost::alLeft);
}

void TfrmMain::mnuWorkSpaceRightClick()
{
    dockWorkSpace(TktDockHost::alRight);
}

int TfrmMain::WorkSpaceAlign() const
{
    return FDockHost->Align();
}

void TfrmMain::SetWorkSpaceStyle(int Style)
{
    FWorkSpaceStyle = Style;
    if (Style == 0) {
        lstWorkSpace->setViewMode(QListView::IconMode);
        lstWorkSpace->setIconSize(QSize(32, 32));
    } else {
        lstWorkSpace->setViewMode(QListView::ListMode);
        lstWorkSpace->setIconSize(QSize(16, 16));
        lstWorkSpace->setFlow(Style == 1 ? QListView::LeftToRight : QListView::TopToBottom);
        lstWorkSpace->setWrapping(Style != 3);
    }
}

// ---- Window menu ---------------------------------------------------------------------

void TfrmMain::rebuildWindowList()
{
    qDeleteAll(FWindowListItems);
    FWindowListItems.clear();
    const QList<QMdiSubWindow *> subs = mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty())
        return;
    FWindowListItems.append(mnuWindow->addSeparator());
    int number = 0;
    for (QMdiSubWindow *sub : subs) {
        if (sub->isHidden())
            continue;
        const QString caption = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        QAction *item = mnuWindow->addAction(QStringLiteral("&%1 %2").arg(++number).arg(caption));
        item->setCheckable(true);
        item->setChecked(sub == mdiArea->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub) {
                if (sub->isMinimized())
                    sub->showNormal();
                mdiArea->setActiveSubWindow(sub);
            }
        });
        FWindowListItems.append(item);
    }
}

void TfrmMain::actWindowCascadeExecute()
{
    mdiArea->cascadeSubWindows();
}

void TfrmMain::tile(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> subs;
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::StackingOrder))
        if (!sub->isHidden() && !sub->isMinimized())
            subs.prepend(sub);
    if (subs.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        subs[i]->showNormal();
        if (orientation == Qt::Vertical) {
            const int h = area.height() / n;
            subs[i]->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        } else {
            const int w = area.width() / n;
            subs[i]->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        }
    }
}

void TfrmMain::actWindowTileHExecute()
{
    tile(Qt::Vertical);
}

void TfrmMain::actWindowTileVExecute()
{
    tile(Qt::Horizontal);
}

void TfrmMain::actWindowMinimizeAllExecute()
{
    const QList<TktMDIChild *> children = MDIChildList();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (QMdiSubWindow *sub = children[i]->SubWindow(); sub && !sub->isHidden())
            sub->showMinimized();
}

void TfrmMain::actWindowCloseExecute()
{
    if (QMdiSubWindow *sub = mdiArea->activeSubWindow())
        sub->close();
}

void TfrmMain::actWindowArrangeExecute()
{
    // Minimized windows in a row along the bottom edge.
    int left = 0;
    const int bottom = mdiArea->viewport()->height();
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized() || sub->isHidden())
            continue;
        sub->move(left, bottom - sub->height());
        left += sub->width();
    }
}

// ---- Application hook ----------------------------------------------------------------

bool TfrmMain::AppHook(QObject *Receiver, QEvent *Event)
{
    if (Event->type() != QEvent::Shortcut)
        return false;
    QWidget *dialog = ApplicationDialogHandle();
    if (!dialog || !dialog->isVisible())
        return false;
    if (auto *action = qobject_cast<QAction *>(Receiver))
        return action->parent() == this;
    if (auto *widget = qobject_cast<QWidget *>(Receiver))
        return widget->window() == this;
    return false;
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *e)
{
    if (FHookInstalled && AppHook(watched, e))
        return true;
    return QMainWindow::eventFilter(watched, e);
}
