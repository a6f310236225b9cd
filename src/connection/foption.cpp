// The options dialog and the registration of both options dialogs.
#include "connection/foption.h"

#include "connection/fobject.h"
#include "controls/feoption.h"
#include "controls/ktcomctrls.h"
#include "controls/ktdialog.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktaccel.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "editor/editorsettings.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/serverfeature.h"
#include "platform/folders.h"
#include "platform/fonts.h"
#include "platform/xlsxwriter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a tabbed options dialog in code, fills it from the global Option and FormatOption records
// and writes both back once OK has passed its checks. Tables of member pointers pair the plain
// controls with their option fields, and loading, storing and the format preview walk the same
// tables. The constructor makes all pages before it loads values, because loading touches controls
// of each page. Edited shortcuts stay as text in the list until storing hands them to the main
// window's actions. When the dialog ends without OK, the caller puts the formatter settings back
// from a copy. Both options dialogs are registered with the frame at the end.
QString utf8(const char *Text)
{
    return QString::fromUtf8(Text);
}

// The check boxes and the Boolean option each one edits.
struct TCheckDef {
    // A pointer to member rather than to a widget: the table exists before any dialog does and is
    // applied to the open one as this->*Box.
    QCheckBox *TfrmOption::*Box;
    bool TktOption::*Field;
};

// LoadControls and StoreControls both walk this table, so one row is enough to have a plain check
// box loaded and saved. The box must have been made by one of the page builders by then, as the
// pointer is followed without a test for null.
const TCheckDef kChecks[] = {
    {&TfrmOption::chkUserFirst, &TktOption::UserFirst},
    {&TfrmOption::chkData, &TktOption::TreeData},
    {&TfrmOption::chkProgress, &TktOption::Progress},
    {&TfrmOption::chkRowSelect, &TktOption::RowSelect},
    {&TfrmOption::chkDelErr, &TktOption::DelErr},
    {&TfrmOption::chkFind, &TktOption::Find},
    {&TfrmOption::chkFindAuto, &TktOption::FindAuto},
    {&TfrmOption::chkShowDDL, &TktOption::ShowDDL},
    {&TfrmOption::chkCloseDDL, &TktOption::CloseDDL},
    {&TfrmOption::chkBackupData, &TktOption::BackupData},
    {&TfrmOption::chkDefaultAutoQuote, &TktOption::DefaultAutoQuote},
    {&TfrmOption::chkShowStorageSource, &TktOption::ShowStorageSource},
    {&TfrmOption::chkShowColumnSource, &TktOption::ShowColumnSource},
    {&TfrmOption::chkBeforeSource, &TktOption::SaveBeforeSrc},
    {&TfrmOption::chkBeforeSrcDialog, &TktOption::SaveBeforeSrcDialog},
    {&TfrmOption::chkBeforeSrcRenum, &TktOption::SaveBeforeSrcRenum},
    {&TfrmOption::chkBeforeSrcHead, &TktOption::SaveBeforeSrcHead},
    {&TfrmOption::chkAfterSource, &TktOption::SaveAfterSrc},
    {&TfrmOption::chkAfterSrcDialog, &TktOption::SaveAfterSrcDialog},
    {&TfrmOption::chkAfterSrcRenum, &TktOption::SaveAfterSrcRenum},
    {&TfrmOption::chkAfterSrcHead, &TktOption::SaveAfterSrcHead},
    {&TfrmOption::chkUsePartial, &TktOption::UsePartial},
    {&TfrmOption::chkShowWhereGrid, &TktOption::ShowWhereGrid},
    {&TfrmOption::chkWhereAutoQuote, &TktOption::WhereAutoQuote},
    {&TfrmOption::chkUpdateMode, &TktOption::UpdateMode},
    {&TfrmOption::chkAddStripe, &TktOption::AddStripe},
    {&TfrmOption::chkExcelRefresh, &TktOption::ExcelRefresh},
    {&TfrmOption::chkExcelDialog, &TktOption::ExcelDialog},
    {&TfrmOption::chkPasteDialog, &TktOption::PasteDialog},
    {&TfrmOption::chkUseUpperName, &TktOption::UseLowerName},
    {&TfrmOption::chkCodeAssist, &TktOption::CodeAssist},
    {&TfrmOption::chkUpdateToCommit, &TktOption::UpdateToCommit},
};

// The whole-number fields without a check of their own.
struct TNumberDef {
    TktNumEdit *TfrmOption::*Edit;
    int TktOption::*Field;
};

// Besides loading and storing, buildDetailPage walks this table to attach the filter that drops a
// typed point, so each edit named here must exist before that last page is built. txtSQLTop and
// txtIndent are absent because a plain copy does not fit them: the first shows a value one higher
// than the stored one, the second belongs to FormatOption.
const TNumberDef kNumbers[] = {
    {&TfrmOption::txtSQLBuf, &TktOption::SQLBuf},
    {&TfrmOption::txtDataColWidthH, &TktOption::DataColWidthH},
    {&TfrmOption::txtDataColWidthV, &TktOption::DataColWidthV},
    {&TfrmOption::txtDefTopRecord, &TktOption::DefTopRecord},
    {&TfrmOption::txtMatrixRow, &TktOption::ExcelMatrixRow},
    {&TfrmOption::txtMatrixCol, &TktOption::ExcelMatrixCol},
    {&TfrmOption::txtCrossLevel, &TktOption::CrossLevel},
    {&TfrmOption::txtDataGenCommit, &TktOption::DataGenCommit},
    {&TfrmOption::txtDataFontSize, &TktOption::DataFontSize},
    {&TfrmOption::txtDiagramFontSize, &TktOption::DiagramFontSize},
    {&TfrmOption::txtGridFontSize, &TktOption::GridFontSize},
};

// The radio groups of Option that hold a plain index.
struct TRadioDef {
    TktRadioGroup *TfrmOption::*Group;
    int TktOption::*Field;
};

// The stored value is the index of the chosen button, so the order of the captions in the page
// builders is part of the option's meaning: TreeSort 0 is schema before object type, 1 is object
// type before schema. The two title groups are not listed here because their fields need a cast to
// TTitleMode.
const TRadioDef kRadios[] = {
    {&TfrmOption::rdoSort, &TktOption::TreeSort},
    {&TfrmOption::rdoDataShowMode, &TktOption::DataShowMode},
    {&TfrmOption::rdoExcel, &TktOption::ExcelMode},
    {&TfrmOption::rdoPasteColumn, &TktOption::PasteColumn},
};

// The folder fields: an emptied one takes the option's default.
struct TFolderDef {
    TktStrEdit *TfrmOption::*Edit;
    QString TktOption::*Field;
};

// StoreControls reads the default of a row through the same Field from DefaultOptionRecord(), so a
// row carries no default of its own.
const TFolderDef kFolders[] = {
    {&TfrmOption::txtBeforeSource, &TktOption::SaveBeforeSrcDir},
    {&TfrmOption::txtAfterSource, &TktOption::SaveAfterSrcDir},
    {&TfrmOption::txtFileDir, &TktOption::FileDir},
    {&TfrmOption::txtExcelDir, &TktOption::ExcelDir},
    {&TfrmOption::txtTempDir, &TktOption::TempDir},
};

// The formatter's radio groups.
struct TFormatDef {
    TktRadioGroup *TfrmOption::*Group;
    int TFormatOption::*Field;
};

// The order of the rows is also the order of the groups down the formatter page. buildFormatPage
// connects each group to the preview, and RefreshPreview and StoreControls read them back in the
// same way, a group without a choice counting as 0.
const TFormatDef kFormats[] = {
    {&TfrmOption::rdoItemReturn, &TFormatOption::ItemReturn},
    {&TfrmOption::rdoReservePos, &TFormatOption::ReservePos},
    {&TfrmOption::rdoCommaPos, &TFormatOption::CommaPos},
    {&TfrmOption::rdoAndPos, &TFormatOption::AndPos},
    {&TfrmOption::rdoReserveTran, &TFormatOption::ReserveTrans},
    {&TfrmOption::rdoItemTran, &TFormatOption::ItemTrans},
};

// The object kinds of the list page, in their two rows.
struct TTypeDef {
    // Becomes the object name of the button. The constructor finds btnShowAgrg and btnShowMView
    // again by these names and uses the result without a test for null, so a rename must be made
    // in both places.
    const char *Name;
    // The number given to the main window's image list for the button's icon. Without an image
    // list the button shows the first two characters of Hint instead.
    int Code;
    const char *Hint;
    bool TktOption::*Field;
};

// The position in this table is what ties a button to its option: buildObjectPage appends to
// TypeButtons in this order, and LoadControls and StoreControls use one index for both. The
// position also gives the grid cell, seven to a row, so index 9, the synonyms, sits in row 1,
// column 2.
const TTypeDef kTypes[] = {
    {"btnShowTable", 45, "テーブル", &TktOption::ShowTable},
    {"btnShowIndex", 46, "インデックス", &TktOption::ShowIndex},
    {"btnShowView", 47, "ビュー", &TktOption::ShowView},
    {"btnShowProc", 51, "プロシージャ", &TktOption::ShowProc},
    {"btnShowFunc", 52, "ファンクション", &TktOption::ShowFunc},
    {"btnShowPack", 53, "パッケージ", &TktOption::ShowPack},
    {"btnShowType", 55, "タイプ", &TktOption::ShowType},
    {"btnShowTrigger", 57, "トリガー", &TktOption::ShowTrigger},
    {"btnShowSeq", 58, "シーケンス", &TktOption::ShowSeq},
    {"btnShowSynonym", 60, "シノニム", &TktOption::ShowSynonym},
    {"btnShowMView", 61, "マテリアライズドビュー", &TktOption::ShowMView},
    {"btnShowConst", 66, "制約", &TktOption::ShowConst},
    {"btnShowRule", 127, "ルール", &TktOption::ShowRule},
    {"btnShowAgrg", 128, "集約関数", &TktOption::ShowAgrg},
};

// The groups of the shortcut list and their actions.
struct TShortcutGroup {
    const char *Caption;
    // The names are not copied. They are literals or the Action texts of window definitions, and
    // must stay valid as long as the static list that holds them.
    QList<const char *> Actions;
};

// The list is put together on the first call and kept for the rest of the run, so a window command
// that FrameWindowsOf would return only later is not picked up. The tree and StoreControls both go
// through this one list, which keeps the rows shown and the actions written in step.
const QList<TShortcutGroup> &shortcutGroups()
{
    static const QList<TShortcutGroup> groups = [] {
        QList<TShortcutGroup> list = {
            {"ファイルメニュー", {"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", "actFileExit"}},
            {"編集メニュー",
             {"actEditUndo", "actEditRedo", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
              "actEditRename", "actEditSelectAll", "actEditSelectMode", "actEditFind", "actEditFindNext",
              "actEditFindPrev", "actEditReplace", "actEditJump", "actEditFormat", "actEditComment",
              "actEditUpperCase", "actEditLowerCase", "actEditIndentF", "actEditIndentR", "actEditMacroSave",
              "actEditMacroExec", "actEditOpen"}},
            {"オブジェクトリストメニュー",
             {"actNew", "actOpen", "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop", "actExec",
              "actScript", "actPrint", "actCross", "actMatrix", "actGrant", "actAnalyze", "actDelete", "actGrep",
              "actExport", "actLoad"}},
        };
        // The windows' commands that have a stored key, in their menus' order.
        const struct {
            const char *Caption;
            QList<TWindowGroup> Groups;
        } windowGroups[] = {
            {"表示メニュー", {wgView}},
            {"管理メニュー", {wgAdminInfo, wgAdminTransfer}},
            {"ツールメニュー", {wgToolsCommand, wgToolsReport, wgTools, wgToolsOptions}},
        };
        // A window command is listed when its KeyName is not empty. The test reads the first
        // character, so KeyName may be "" but must not be null.
        for (const auto &g : windowGroups) {
            TShortcutGroup group{g.Caption, {}};
            for (TWindowGroup menu : g.Groups)
                for (const TWindowDef *d : FrameWindowsOf(menu))
                    if (*d->KeyName)
                        group.Actions.append(d->Action);
            list.append(group);
        }
        return list;
    }();
    return groups;
}

// Column 0 of a shortcut row keeps the action's name under this role. The visible text cannot
// serve as the key, since it is the action's caption whenever the action is found.
constexpr int kActionRole = Qt::UserRole;

// Whether a released key may become a shortcut: Delete, F1 to F10 and the punctuation
// keys with or without modifiers; letters and digits only with Shift, Ctrl or Alt.
bool shortcutKeyAllowed(int Key, Qt::KeyboardModifiers Modifiers)
{
    // F11 and F12 lie outside this range and are refused by the last test as well, as their key
    // codes are above 0xFFFF.
    if (Key == Qt::Key_Delete || (Key >= Qt::Key_F1 && Key <= Qt::Key_F10))
        return true;
    // Qt reports a letter key by its upper-case code whether or not Shift is held, so one range
    // covers both cases. Ctrl with A is allowed; A alone gives 0 here and is refused.
    if ((Key >= Qt::Key_0 && Key <= Qt::Key_9) || (Key >= Qt::Key_A && Key <= Qt::Key_Z))
        return Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // The punctuation keys of a Japanese keyboard, shifted or not.
    static const QString punctuation = QStringLiteral(";:=+,<-_.>`~@[{\\|]}¥");
    // The bound has to come first, because a QChar holds only 16 bits. F11 is 0x0100003A in Qt;
    // cut to 0x003A it would be ":" and would pass as punctuation.
    return Key < 0x10000 && punctuation.contains(QChar(Key));
}

const QString kFontSampleText = QStringLiteral("ABCxzy\nあいう亜井宇");

} // namespace

// ShowWindow passes no parent, so the main window takes that place; where frmMain is null too, the
// dialog simply has no parent. FormatOption must already hold the user's settings at this point,
// since the constructor copies them for a later cancel.
TfrmOption::TfrmOption(QWidget *Parent)
    : QDialog(Parent ? Parent : static_cast<QWidget *>(frmMain))
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));
    SampleSQL = QStringLiteral("/* 表示サンプル */\r\nBEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 "
                               "WHERE S01.COL01 = S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 "
                               "AND COL2 IS NOT NULL ORDER BY COL1, COL2 DESC; END;");

    pgcOption = Named(new QTabWidget(this), "pgcOption");
    const std::pair<QWidget **, const char *> pages[] = {
        {&tabObject, "オブジェクトリスト"}, {&tabDefine, "定義情報"}, {&tabSQL, "SQL実行"},
        {&tabData, "データ"}, {&tabFormat, "整形出力"}, {&tabKey, "キー操作"},
        {&tabOutput, "外部出力"}, {&tabDetail, "詳細設定"},
    };
    // The object names run parallel to the pages above, and n steps through them in the loop. A
    // page added to one list must be added at the same position in the other.
    const char *pageNames[] = {"tabObject", "tabDefine", "tabSQL", "tabData",
                               "tabFormat", "tabKey", "tabOutput", "tabDetail"};
    int n = 0;
    for (const auto &[page, caption] : pages) {
        *page = Named(new QWidget, pageNames[n++]);
        pgcOption->addTab(*page, utf8(caption));
    }
    buildObjectPage();
    buildDefinePage();
    buildSQLPage();
    buildDataPage();
    buildFormatPage();
    buildKeyPage();
    buildOutputPage();
    // This page has to be built last: it walks kNumbers and connects fields that the SQL, data and
    // output pages have made, the data font size and its sample among them.
    buildDetailPage();

    const TDialogButtons buttons = MakeDialogButtons(this, 50100);
    btnOk = buttons.Ok;
    btnCancel = buttons.Cancel;
    btnHelp = buttons.Help;
    // On a small screen or at a large scale the pages scroll, and the button row stays
    // on the screen.
    auto *scroller = Named(new QScrollArea(this), "scrOption");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // The scroll area becomes the owner of the tab widget here. The member pointer stays valid,
    // and the pages are still reached through it.
    scroller->setWidget(pgcOption);
    scroller->setMinimumSize(0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroller, 1);
    layout->addLayout(buttons.Row);
    connect(btnOk, &QPushButton::clicked, this, &TfrmOption::btnOkClick);
    // The whole row of tabs is shown, never scrolled or cut; a scroll area asks for a
    // bounded size whatever it holds, so the dialog opens at the size its pages and that
    // row ask for in the font in use, and scrolls only where the screen is smaller.
    pgcOption->setUsesScrollButtons(false);
    pgcOption->setElideMode(Qt::ElideNone);
    const QSize content = pgcOption->sizeHint().grownBy(QMargins(1, 1, 1, 1) * scroller->frameWidth());
    const QSize row = buttons.Row->sizeHint();
    // The pages and the button row stand one above the other, so the width is the larger of the
    // two and the height is their sum with one spacing between. Pages of 600 by 500, a row of 300
    // by 30 and a spacing of 6 give 600 by 536, to which the layout's margins are added.
    resize(QSize(qMax(content.width(), row.width()), content.height() + layout->spacing() + row.height())
               .grownBy(layout->contentsMargins()));

    // The editor control of the preview takes the shared editor settings.
    ApplyControlSettings(txtFormat);
    txtFormat->SetScrollBars(ssNone);
    // The preview is for display: a disabled control takes neither typing nor the focus, and its
    // text comes from RefreshPreview.
    txtFormat->setEnabled(false);

    // Kinds the connected server does not have are not offered.
    if (TktDBForm *form = frmMain ? frmMain->CurrentForm() : nullptr) {
        // The materialized view button is looked at only when the server lacks aggregate objects;
        // in the other case both buttons stay. A hidden button remains in TypeButtons with its
        // loaded state, so StoreControls writes its option back unchanged. Without a current
        // connection window all kinds are offered.
        if (!ServerHas(TServerFeature::AggregateObjects, form->DBVer)) {
            findChild<QToolButton *>(QStringLiteral("btnShowAgrg"))->setVisible(false);
            findChild<QToolButton *>(QStringLiteral("btnShowMView"))
                ->setVisible(ServerHas(TServerFeature::MaterializedViews, form->DBVer));
        }
    }
    pgcOption->setCurrentWidget(tabObject);
    LoadControls();
    // This is the copy that ShowWindow puts back when the dialog is left without OK, so it is
    // taken before the user can change anything.
    FSavedFormat = FormatOption;
    txtFormat->Lines()->Clear();
    // LoadControls fills the indent field with its signals blocked, so the first preview has to be
    // asked for here, once the radio groups hold their loaded values as well.
    RefreshPreview();
}

// ---- Pages ---------------------------------------------------------------------------------

void TfrmOption::buildObjectPage()
{
    // The caption order carries the meaning of TreeSort. StoreControls checks btnTree1 in the open
    // connection windows for index 0 and btnTree2 otherwise.
    rdoSort = new TktRadioGroup(QStringLiteral("rdoSort"), QStringLiteral("ツリー順序"),
                                {QStringLiteral("スキーマ → オブジェクトタイプ 順"),
                                 QStringLiteral("オブジェクトタイプ → スキーマ 順")},
                                1, tabObject);
    chkUserFirst = Named(new QCheckBox(QStringLiteral("接続スキーマを一番最初に表示する"), tabObject), "chkUserFirst");
    chkData = Named(new QCheckBox(QStringLiteral("オブジェクト固有の詳細情報を表示する"), tabObject), "chkData");
    chkProgress = Named(new QCheckBox(QStringLiteral("一覧表示中の途中経過を表示する"), tabObject), "chkProgress");
    chkRowSelect = Named(new QCheckBox(QStringLiteral("オブジェクト選択時、行全体を反転する"), tabObject), "chkRowSelect");
    chkDelErr = Named(new QCheckBox(QStringLiteral("オブジェクト一括削除時のエラーを無視する"), tabObject), "chkDelErr");
    chkFind = Named(new QCheckBox(QStringLiteral("絞り込み検索機能を表示する"), tabObject), "chkFind");
    chkFindAuto = Named(new QCheckBox(QStringLiteral("総称検索を行う ( LIKE '%検索値%' )"), tabObject), "chkFindAuto");
    // This keeps the second box in step while the user clicks. The state at opening is set by
    // LoadControls, since toggled is not emitted when loading leaves the box as it was.
    connect(chkFind, &QCheckBox::toggled, chkFindAuto, &QWidget::setEnabled);

    auto *types = Named(new QGroupBox(QStringLiteral("表示するオブジェクトタイプ"), tabObject), "grpTypes");
    auto *typeGrid = new QGridLayout(types);
    int i = 0;
    for (const TTypeDef &t : kTypes) {
        auto *button = Named(new QToolButton(types), t.Name);
        button->setCheckable(true);
        button->setToolTip(utf8(t.Hint));
        if (frmMain && frmMain->imgMain)
            button->setIcon(frmMain->imgMain->Icon(t.Code));
        else
            button->setText(utf8(t.Hint).left(2));
        // The division gives the row and the remainder the column: index 6 ends row 0 and index 7
        // starts row 1.
        typeGrid->addWidget(button, i / 7, i % 7);
        // The buttons must be appended in table order, one per row of kTypes, because loading and
        // storing pair TypeButtons and kTypes by index alone.
        TypeButtons.append(button);
        ++i;
    }
    // The notes take rows 2 and 3 across all seven columns. The buttons fill rows 0 and 1
    // completely, so a further object kind would land in row 2 and these notes would have to move
    // down.
    typeGrid->addWidget(new QLabel(QStringLiteral("プロシージャはEDB PostgresまたはPostgreSQL 11以上に接続時、"), types),
                        2, 0, 1, 7);
    typeGrid->addWidget(
        new QLabel(QStringLiteral("パッケージ、パッケージボディ、シノニムはEnterpriseDB接続時のみ表示されます。"), types),
        3, 0, 1, 7);

    auto *layout = new QVBoxLayout(tabObject);
    layout->addWidget(rdoSort);
    for (QCheckBox *box : {chkUserFirst, chkData, chkProgress, chkRowSelect, chkDelErr, chkFind, chkFindAuto})
        layout->addWidget(box);
    layout->addWidget(types);
    layout->addStretch();
}

void TfrmOption::buildDefinePage()
{
    auto *layout = new QVBoxLayout(tabDefine);
    layout->addWidget(new QLabel(QStringLiteral("各種オブジェクト定義画面の、共通設定を入力します。"), tabDefine));
    cmbOpenMode = Named(new QComboBox(tabDefine), "cmbOpenMode");
    // The order has to match TOpenMode, as StoreControls casts the index to it. LoadControls
    // limits the index to 0 to 2, so a further entry needs that bound raised too.
    cmbOpenMode->addItems({QStringLiteral("定義情報"), QStringLiteral("ソース情報"), QStringLiteral("データ")});
    auto *openRow = new QHBoxLayout;
    openRow->addWidget(new QLabel(QStringLiteral("初期表示タブ"), tabDefine));
    openRow->addWidget(cmbOpenMode);
    openRow->addStretch();
    layout->addLayout(openRow);
    // The boxes do not exist yet when this table is set up, so it holds the addresses of the
    // member pointers, and the loop stores each new box through them. The inner pair is the object
    // name, then the caption.
    const std::pair<QCheckBox **, std::pair<const char *, const char *>> boxes[] = {
        {&chkShowDDL, {"chkShowDDL", "定義変更時に実行される DDL 文を表示する"}},
        {&chkCloseDDL, {"chkCloseDDL", "定義変更時にエラーが発生しなかった場合、自動で DDL 実行画面を閉じる"}},
        {&chkBackupData, {"chkBackupData", "テーブル再作成時に、データ退避テーブルを作成する"}},
        {&chkDefaultAutoQuote, {"chkDefaultAutoQuote", "省略時値に文字列を指定した際、シングルクォーテーョンを自動付加する(TABLE)"}},
        {&chkShowStorageSource, {"chkShowStorageSource", "SQL文に領域情報を含める"}},
        {&chkShowColumnSource, {"chkShowColumnSource", "SQL文に項目名を含める(VIEW)"}},
    };
    for (const auto &[box, texts] : boxes) {
        *box = Named(new QCheckBox(utf8(texts.second), tabDefine), texts.first);
        layout->addWidget(*box);
    }
    // The two source-saving groups: the switch, three boxes, the folder and its button.
    struct TSourceGroup {
        // Double pointers, as in the table above: the loop creates the widgets and stores them in
        // the dialog's members through these addresses.
        QCheckBox **Main, **Dialog, **Renum, **Head;
        TktStrEdit **Dir;
        QPushButton **Browse;
        QLabel **Label;
        // The middle part of the object names: "Before" gives chkBeforeSource, chkBeforeSrcDialog,
        // txtBeforeSource and so on, the same names as the members.
        const char *Prefix;
        const char *Caption;
    };
    const TSourceGroup groups[] = {
        {&chkBeforeSource, &chkBeforeSrcDialog, &chkBeforeSrcRenum, &chkBeforeSrcHead, &txtBeforeSource,
         &btnBeforeSource, &lblBeforeSource, "Before", "変更前のソースを保存する"},
        {&chkAfterSource, &chkAfterSrcDialog, &chkAfterSrcRenum, &chkAfterSrcHead, &txtAfterSource,
         &btnAfterSource, &lblAfterSource, "After", "変更後のソースを保存する"},
    };
    for (const TSourceGroup &g : groups) {
        const QString prefix = QLatin1String(g.Prefix);
        *g.Main = new QCheckBox(utf8(g.Caption), tabDefine);
        (*g.Main)->setObjectName(QStringLiteral("chk%1Source").arg(prefix));
        *g.Dialog = new QCheckBox(QStringLiteral("ダイアログ表示"), tabDefine);
        (*g.Dialog)->setObjectName(QStringLiteral("chk%1SrcDialog").arg(prefix));
        *g.Renum = new QCheckBox(QStringLiteral("自動採番"), tabDefine);
        (*g.Renum)->setObjectName(QStringLiteral("chk%1SrcRenum").arg(prefix));
        *g.Head = new QCheckBox(QStringLiteral("修正履歴"), tabDefine);
        (*g.Head)->setObjectName(QStringLiteral("chk%1SrcHead").arg(prefix));
        *g.Label = new QLabel(QStringLiteral("出力先"), tabDefine);
        (*g.Label)->setObjectName(QStringLiteral("lbl%1Source").arg(prefix));
        *g.Dir = new TktStrEdit(tabDefine);
        (*g.Dir)->setObjectName(QStringLiteral("txt%1Source").arg(prefix));
        *g.Browse = new QPushButton(tabDefine);
        (*g.Browse)->setObjectName(QStringLiteral("btn%1Source").arg(prefix));
        (*g.Browse)->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        // The lambda outlives this function, while the groups array and g do not, so it captures
        // the field's own pointer instead of reaching for it through g.
        TktStrEdit *dir = *g.Dir;
        connect(*g.Browse, &QPushButton::clicked, this, [this, dir] { browseFolder(dir); });
        // One slot serves both switches and works out both groups anew, so it does not need to
        // know which box was clicked. It touches the controls of both groups; that holds because
        // the boxes are first set in LoadControls, after this loop has made them all.
        connect(*g.Main, &QCheckBox::toggled, this, &TfrmOption::sourceGroupsEnable);
        auto *row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(*g.Dialog);
        row->addWidget(*g.Renum);
        row->addWidget(*g.Head);
        row->addStretch();
        auto *dirRow = new QHBoxLayout;
        dirRow->addSpacing(16);
        dirRow->addWidget(*g.Label);
        dirRow->addWidget(*g.Dir, 1);
        dirRow->addWidget(*g.Browse);
        layout->addWidget(*g.Main);
        layout->addLayout(row);
        layout->addLayout(dirRow);
    }
    layout->addStretch();
}

// Makes one font chooser, a family list, a size field and a sample, and names its parts after
// Prefix: "Grid" gives grpGridFont, lstGridFont, txtGridFontSize and lblGridSample. List, Size and
// Sample refer to the dialog's members and are set here, so their former values do not matter. The
// caller puts the returned box into a layout. The sample's own font is the working state of the
// chooser: a click changes its family, leaving the size field changes its size.
QWidget *TfrmOption::fontGroup(QWidget *Parent, const QString &Title, const char *Prefix, QListWidget *&List,
                               TktNumEdit *&Size, QLabel *&Sample)
{
    const QString prefix = QLatin1String(Prefix);
    auto *group = new QGroupBox(Title, Parent);
    group->setObjectName(QStringLiteral("grp%1Font").arg(prefix));
    List = new QListWidget(group);
    List->setObjectName(QStringLiteral("lst%1Font").arg(prefix));
    List->addItems(QFontDatabase::families());
    Size = new TktNumEdit(group);
    Size->setObjectName(QStringLiteral("txt%1FontSize").arg(prefix));
    Size->setMaxLength(3);
    Sample = new QLabel(kFontSampleText, group);
    Sample->setObjectName(QStringLiteral("lbl%1Sample").arg(prefix));
    Sample->setFrameShape(QFrame::Box);
    Sample->setMinimumHeight(48);
    auto *grid = new QGridLayout(group);
    grid->addWidget(List, 0, 0, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("サイズ(pt)"), group), 0, 1);
    grid->addWidget(Size, 1, 1);
    grid->addWidget(Sample, 2, 1);
    // Copies of the pointers for the lambdas, which run long after the reference parameters have
    // gone.
    QListWidget *list = List;
    TktNumEdit *size = Size;
    QLabel *sample = Sample;
    connect(List, &QListWidget::itemClicked, this, [list, sample] {
        // Starting from the sample's present font keeps its size; only the family is replaced.
        QFont font = sample->font();
        font.setFamily(list->currentItem()->text());
        sample->setFont(font);
    });
    // editingFinished comes on Return and when the field loses the focus, so the sample follows a
    // finished entry and not each digit typed.
    connect(Size, &QLineEdit::editingFinished, this, [this, size, sample] { fontSizeExit(size, sample); });
    return group;
}

// The child widgets are still alive in this body; Qt deletes them in the base class destructors,
// when the members of TfrmOption are already gone. findChildren searches through all levels, so
// fields inside nested group boxes are silenced too, and a late editingFinished can no longer
// reach fontSizeExit.
TfrmOption::~TfrmOption()
{
    // The base class hides the dialog on its way out, and the field that loses the focus then
    // would ask this window, already gone, to check its value.
    for (QWidget *field : findChildren<QWidget *>())
        field->blockSignals(true);
}

void TfrmOption::buildSQLPage()
{
    auto *builder = Named(new QGroupBox(QStringLiteral("SQLビルダ"), tabSQL), "grpBuilder");
    auto *builderLayout = new QHBoxLayout(builder);
    builderLayout->addWidget(
        fontGroup(builder, QStringLiteral(" ダイアグラム部 "), "Diagram", lstDiagramFont, txtDiagramFontSize, lblDiagramSample));
    builderLayout->addWidget(
        fontGroup(builder, QStringLiteral(" グリッド部 "), "Grid", lstGridFont, txtGridFontSize, lblGridSample));
    txtSQLBuf = Named(new TktNumEdit(tabSQL), "txtSQLBuf");
    txtSQLBuf->setMaxLength(3);
    chkUsePartial = Named(new QCheckBox(QStringLiteral("文字選択された範囲のSQLのみを実行する"), tabSQL), "chkUsePartial");
    auto *layout = new QVBoxLayout(tabSQL);
    layout->addWidget(builder);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("SQL履歴数"), txtSQLBuf);
    layout->addLayout(form);
    layout->addWidget(chkUsePartial);
    layout->addStretch();
}

void TfrmOption::buildDataPage()
{
    QWidget *fonts = fontGroup(tabData, QStringLiteral(" 結果表示 "), "Data", lstDataFont, txtDataFontSize, lblDataSample);
    rdoDataShowMode = new TktRadioGroup(QStringLiteral("rdoDataShowMode"), QStringLiteral("横方向出力時の表示方法"),
                                        {QStringLiteral("標準"), QStringLiteral("左寄せ"), QStringLiteral("右寄せ")}, 3,
                                        tabData);
    txtDataColWidthH = Named(new TktNumEdit(tabData), "txtDataColWidthH");
    txtDataColWidthH->setMaxLength(3);
    txtDataColWidthV = Named(new TktNumEdit(tabData), "txtDataColWidthV");
    txtDataColWidthV->setMaxLength(3);
    chkShowWhereGrid = Named(new QCheckBox(QStringLiteral("抽出条件・ソート順設定画面を予め開いておく"), tabData), "chkShowWhereGrid");
    chkWhereAutoQuote = Named(
        new QCheckBox(QStringLiteral("抽出条件に文字列を指定した際、シングルクォーテーョンを自動付加する"), tabData),
        "chkWhereAutoQuote");
    chkUpdateMode = Named(new QCheckBox(QStringLiteral("初期状態をデータ編集可能にする"), tabData), "chkUpdateMode");
    cmbDateFormat = Named(new QComboBox(tabData), "cmbDateFormat");
    // An editable box allows formats that are not in the list: LoadControls puts the stored text
    // into the edit line and StoreControls takes whatever text stands there.
    cmbDateFormat->setEditable(true);
    cmbDateFormat->addItems({QStringLiteral("yy/MM/dd"), QStringLiteral("yyyy/MM/dd"), QStringLiteral("MM/dd/yy"),
                             QStringLiteral("MM/dd/yyyy"), QStringLiteral("dd/MM/yy"), QStringLiteral("dd/MM/yyyy")});
    cmbTimeFormat = Named(new QComboBox(tabData), "cmbTimeFormat");
    cmbTimeFormat->setEditable(true);
    cmbTimeFormat->addItem(QStringLiteral("HH:mm:ss"));
    txtDefTopRecord = Named(new TktNumEdit(tabData), "txtDefTopRecord");
    // Nine digits reach at most 999999999, which still fits an int. The lower limit of 1 is
    // checked on OK.
    txtDefTopRecord->setMaxLength(9);
    chkAddStripe = Named(new QCheckBox(QStringLiteral("グリッドを一行ごとに色分けする"), tabData), "chkAddStripe");

    auto *formats = Named(new QGroupBox(QStringLiteral("日付型の表示書式"), tabData), "grpDateFormat");
    auto *formatForm = new QFormLayout(formats);
    formatForm->addRow(QStringLiteral("日付"), cmbDateFormat);
    formatForm->addRow(QStringLiteral("時刻"), cmbTimeFormat);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("横方向出力時の列幅(字数)"), txtDataColWidthH);
    form->addRow(QStringLiteral("縦方向出力時の最大列幅(字数)"), txtDataColWidthV);
    form->addRow(QStringLiteral("件数を指定して開く場合の既定レコード件数"), txtDefTopRecord);
    auto *layout = new QVBoxLayout(tabData);
    layout->addWidget(fonts);
    layout->addWidget(rdoDataShowMode);
    layout->addLayout(form);
    for (QCheckBox *box : {chkShowWhereGrid, chkWhereAutoQuote, chkUpdateMode, chkAddStripe})
        layout->addWidget(box);
    layout->addWidget(formats);
    layout->addStretch();
}

void TfrmOption::buildFormatPage()
{
    txtIndent = Named(new TktNumEdit(tabFormat), "txtIndent");
    txtIndent->setMaxLength(2);
    // Shared by the comma and the AND groups, so index 0 is the start of the line and 1 the end
    // for both of them.
    const QStringList headTail = {QStringLiteral("行頭"), QStringLiteral("行末")};
    const QStringList cases = {QStringLiteral("大文字"), QStringLiteral("小文字"), QStringLiteral("変更しない")};
    rdoItemReturn = new TktRadioGroup(QStringLiteral("rdoItemReturn"), QStringLiteral("項目の改行"),
                                      {QStringLiteral("1行ずつ"), QStringLiteral("なし")}, 2, tabFormat);
    rdoReservePos = new TktRadioGroup(QStringLiteral("rdoReservePos"), QStringLiteral("予約語の位置"),
                                      {QStringLiteral("右揃え"), QStringLiteral("左揃え")}, 2, tabFormat);
    rdoCommaPos = new TktRadioGroup(QStringLiteral("rdoCommaPos"), QStringLiteral("カンマの位置"), headTail, 2, tabFormat);
    rdoAndPos = new TktRadioGroup(QStringLiteral("rdoAndPos"), QStringLiteral("AND(OR)の位置"), headTail, 2, tabFormat);
    rdoReserveTran = new TktRadioGroup(QStringLiteral("rdoReserveTran"), QStringLiteral("予約語の変換"), cases, 3, tabFormat);
    rdoItemTran = new TktRadioGroup(QStringLiteral("rdoItemTran"), QStringLiteral("項目の変換"), cases, 3, tabFormat);
    txtFormat = Named(new TktMemo(tabFormat), "txtFormat");

    auto *grid = new QGridLayout(tabFormat);
    auto *indentRow = new QHBoxLayout;
    indentRow->addWidget(new QLabel(QStringLiteral("インデント"), tabFormat));
    indentRow->addWidget(txtIndent);
    indentRow->addStretch();
    grid->addLayout(indentRow, 0, 0);
    // Row 0 is taken by the indent field. Each group then uses one row, and after the loop row is
    // the number of rows in use.
    int row = 1;
    for (const TFormatDef &f : kFormats) {
        TktRadioGroup *group = this->*f.Group;
        grid->addWidget(group, row++, 0);
        // The lambda drops whatever Clicked passes along, because RefreshPreview reads all groups
        // anew from the controls.
        connect(group, &TktRadioGroup::Clicked, this, [this] { RefreshPreview(); });
    }
    // The preview stands in column 1 beside all rows of the left column. With the six groups in
    // rows 1 to 6, row is 7 here and the memo spans rows 0 to 6.
    grid->addWidget(txtFormat, 0, 1, row, 1);
    grid->setColumnStretch(1, 1);
    connect(txtIndent, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.contains(QLatin1Char('.'))) {
            // setText emits textChanged again, and that nested call goes on with the cleaned text,
            // which is why this one returns. Typing "." after "4" gives "4.", the text goes back
            // to "4", and the nested call finds PreIndent still at 4 and draws nothing.
            txtIndent->setText(QString(text).remove(QLatin1Char('.')));
            return;
        }
        // PreIndent is the indent the preview was last drawn with, so a change of text that leaves
        // the number alone does not format the sample again.
        if (txtIndent->ValueInt() != PreIndent) {
            PreIndent = txtIndent->ValueInt();
            RefreshPreview();
        }
    });
}

void TfrmOption::buildKeyPage()
{
    auto *layout = new QVBoxLayout(tabKey);
    layout->addWidget(new QLabel(
        QStringLiteral("項目を選択し、割り当てたいショートカットキーを入力して下さい。(削除したい場合はSPACEキー)"), tabKey));
    lstShortCut = Named(new TktTreeView(tabKey), "lstShortCut");
    lstShortCut->setColumnCount(2);
    lstShortCut->setHeaderLabels({QStringLiteral("機能"), QStringLiteral("ショートカット")});
    lstShortCut->setColumnWidth(0, 342);
    lstShortCut->setColumnWidth(1, 180);
    lstShortCut->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstShortCut->header()->setStretchLastSection(false);
    // No cell editor opens on a key or a double click. The second column changes through
    // ShortcutKeyDown and the rebuild of the tree, which keeps it to texts in Qt's portable form.
    lstShortCut->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstShortCut->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstShortCut->setAllColumnsShowFocus(true);
    // The selected row in white on the menu highlight, also without the focus.
    QPalette pal = lstShortCut->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, QApplication::palette().color(QPalette::Active, QPalette::Highlight));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    lstShortCut->setPalette(pal);
    // With the dialog as filter, eventFilter sees the list's keys before the list does.
    lstShortCut->installEventFilter(this);
    MarkKeyField(lstShortCut);
    layout->addWidget(lstShortCut, 1);
}

void TfrmOption::buildOutputPage()
{
    // Both title groups use these captions, and StoreControls casts their index to TTitleMode, so
    // the order has to match that type.
    const QStringList titles = {QStringLiteral("項目名を使用"), QStringLiteral("コメントを使用"), QStringLiteral("出力しない")};
    auto *excel = Named(new QGroupBox(QStringLiteral(" EXCEL出力 "), tabOutput), "grpExcel");
    txtExcelDir = Named(new TktStrEdit(excel), "txtExcelDir");
    btnExcelDir = Named(new QPushButton(excel), "btnExcelDir");
    rdoExcel = new TktRadioGroup(QStringLiteral("rdoExcel"), QStringLiteral(" 出力方向 "),
                                 {QStringLiteral("縦方向"), QStringLiteral("横方向")}, 2, excel);
    rdoExcelTitle = new TktRadioGroup(QStringLiteral("rdoExcelTitle"), QStringLiteral(" 列タイトル出力 "), titles, 3, excel);
    chkExcelRefresh = Named(new QCheckBox(QStringLiteral("最新のデータを読み直してから出力する"), excel), "chkExcelRefresh");
    chkExcelDialog = Named(new QCheckBox(QStringLiteral("標準ダイアログを使用する"), excel), "chkExcelDialog");
    auto *forms = Named(new QGroupBox(QStringLiteral(" フォームファイル名 "), excel), "grpForm");
    txtFormSQL = Named(new TktStrEdit(forms), "txtFormSQL");
    btnFormSQL = Named(new QPushButton(forms), "btnFormSQL");
    txtSQLTop = Named(new TktNumEdit(forms), "txtSQLTop");
    txtSQLTop->setMaxLength(5);
    cmbSQLLeft = Named(new QComboBox(forms), "cmbSQLLeft");
    // The index of the entry is what is stored in ExcelLeft, counted from 0; the column name is
    // for display. LoadControls limits a stored value to the entries made here, 0 to 255.
    for (int c = 0; c < 256; ++c)
        cmbSQLLeft->addItem(XlsxColumnName(c));
    txtFormMatrix = Named(new TktStrEdit(forms), "txtFormMatrix");
    btnFormMatrix = Named(new QPushButton(forms), "btnFormMatrix");
    txtMatrixRow = Named(new TktNumEdit(forms), "txtMatrixRow");
    txtMatrixRow->setMaxLength(5);
    txtMatrixCol = Named(new TktNumEdit(forms), "txtMatrixCol");
    txtMatrixCol->setMaxLength(3);
    auto *formGrid = new QGridLayout(forms);
    formGrid->addWidget(new QLabel(QStringLiteral("ＳＱＬ結果"), forms), 0, 0);
    formGrid->addWidget(txtFormSQL, 0, 1, 1, 4);
    formGrid->addWidget(btnFormSQL, 0, 5);
    formGrid->addWidget(new QLabel(QStringLiteral("開始行"), forms), 1, 1);
    formGrid->addWidget(txtSQLTop, 1, 2);
    formGrid->addWidget(new QLabel(QStringLiteral("桁"), forms), 1, 3);
    formGrid->addWidget(cmbSQLLeft, 1, 4);
    formGrid->addWidget(new QLabel(QStringLiteral("マトリックス表"), forms), 2, 0);
    formGrid->addWidget(txtFormMatrix, 2, 1, 1, 4);
    formGrid->addWidget(btnFormMatrix, 2, 5);
    formGrid->addWidget(new QLabel(QStringLiteral("頁行数"), forms), 3, 1);
    formGrid->addWidget(txtMatrixRow, 3, 2);
    formGrid->addWidget(new QLabel(QStringLiteral("桁数"), forms), 3, 3);
    formGrid->addWidget(txtMatrixCol, 3, 4);
    auto *excelGrid = new QGridLayout(excel);
    excelGrid->addWidget(new QLabel(QStringLiteral("デフォルトの出力先"), excel), 0, 0);
    excelGrid->addWidget(txtExcelDir, 0, 1);
    excelGrid->addWidget(btnExcelDir, 0, 2);
    excelGrid->addWidget(rdoExcel, 1, 0, 1, 3);
    excelGrid->addWidget(rdoExcelTitle, 2, 0, 1, 3);
    excelGrid->addWidget(chkExcelRefresh, 3, 0, 1, 3);
    excelGrid->addWidget(chkExcelDialog, 4, 0, 1, 3);
    excelGrid->addWidget(forms, 5, 0, 1, 3);

    auto *paste = Named(new QGroupBox(QStringLiteral(" クリップボード出力 "), tabOutput), "grpPaste");
    rdoPasteColumn = new TktRadioGroup(QStringLiteral("rdoPasteColumn"), QStringLiteral("項目区切り文字"),
                                       {QStringLiteral("タブ"), QStringLiteral("カンマ")}, 2, paste);
    rdoPasteTitle = new TktRadioGroup(QStringLiteral("rdoPasteTitle"), QStringLiteral(" 列タイトル出力 "), titles, 3, paste);
    chkPasteDialog = Named(new QCheckBox(QStringLiteral("出力時に確認ダイアログを表示する"), paste), "chkPasteDialog");
    auto *pasteLayout = new QVBoxLayout(paste);
    pasteLayout->addWidget(rdoPasteColumn);
    pasteLayout->addWidget(rdoPasteTitle);
    pasteLayout->addWidget(chkPasteDialog);

    auto *files = Named(new QGroupBox(QStringLiteral(" ファイル入出力 "), tabOutput), "grpFile");
    txtFileDir = Named(new TktStrEdit(files), "txtFileDir");
    btnFileDir = Named(new QPushButton(files), "btnFileDir");
    cmbEncoding = Named(new QComboBox(files), "cmbEncoding");
    // Option.Encoding is an index into this list, so the order of the names decides what a stored
    // value stands for.
    cmbEncoding->addItems(FileEncodingNames());
    auto *fileGrid = new QGridLayout(files);
    fileGrid->addWidget(new QLabel(QStringLiteral("デフォルトの出力先"), files), 0, 0);
    fileGrid->addWidget(txtFileDir, 0, 1);
    fileGrid->addWidget(btnFileDir, 0, 2);
    fileGrid->addWidget(new QLabel(QStringLiteral("テキストファイルの形式"), files), 1, 0);
    fileGrid->addWidget(cmbEncoding, 1, 1);

    for (QPushButton *b : {btnExcelDir, btnFileDir})
        b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    for (QPushButton *b : {btnFormSQL, btnFormMatrix})
        b->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    connect(btnExcelDir, &QPushButton::clicked, this, [this] { browseFolder(txtExcelDir); });
    connect(btnFileDir, &QPushButton::clicked, this, [this] { browseFolder(txtFileDir); });
    // The two form fields name a file, not a folder. They have their own browse method, and
    // StoreControls keeps their text as it stands instead of passing it through NormalizeFolder.
    connect(btnFormSQL, &QPushButton::clicked, this, [this] { browseTemplate(txtFormSQL); });
    connect(btnFormMatrix, &QPushButton::clicked, this, [this] { browseTemplate(txtFormMatrix); });

    auto *layout = new QVBoxLayout(tabOutput);
    layout->addWidget(excel);
    layout->addWidget(paste);
    layout->addWidget(files);
    layout->addStretch();
}

void TfrmOption::buildDetailPage()
{
    auto *group = Named(new QGroupBox(QStringLiteral(" その他設定 "), tabDetail), "grpDetail");
    txtCrossLevel = Named(new TktNumEdit(group), "txtCrossLevel");
    txtCrossLevel->setMaxLength(3);
    txtTempDir = Named(new TktStrEdit(group), "txtTempDir");
    btnTempDir = Named(new QPushButton(group), "btnTempDir");
    btnTempDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    txtDataGenCommit = Named(new TktNumEdit(group), "txtDataGenCommit");
    txtDataGenCommit->setMaxLength(7);
    chkUseUpperName = Named(new QCheckBox(QStringLiteral("英大文字のオブジェクト名を使用可能にする"), group), "chkUseUpperName");
    chkCodeAssist = Named(new QCheckBox(QStringLiteral("各種エディット時にコード補完を行う"), group), "chkCodeAssist");
    chkUpdateToCommit = Named(new QCheckBox(QStringLiteral("編集時に自動的に COMMIT する"), group), "chkUpdateToCommit");
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("クロスリファレンス 最大階層"), group), 0, 0);
    grid->addWidget(txtCrossLevel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("作業ファイル作成先"), group), 1, 0);
    grid->addWidget(txtTempDir, 1, 1);
    grid->addWidget(btnTempDir, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("データ生成ツール コミット件数"), group), 2, 0);
    grid->addWidget(txtDataGenCommit, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("件ごと"), group), 2, 2);
    grid->addWidget(chkUseUpperName, 3, 0, 1, 3);
    grid->addWidget(chkCodeAssist, 4, 0, 1, 3);
    grid->addWidget(chkUpdateToCommit, 5, 0, 1, 3);
    connect(btnTempDir, &QPushButton::clicked, this, [this] { browseFolder(txtTempDir); });
    auto *layout = new QVBoxLayout(tabDetail);
    layout->addWidget(group);
    layout->addStretch();

    // Whole numbers only: a typed "." goes at once. Leaving the data page's numbers, the
    // history count, the cross-reference depth or the commit count also settles the data
    // font size, as leaving the size field itself does.
    for (const TNumberDef &d : kNumbers) {
        // The field is both the sender and the context of the connection, so the filter ends with
        // the field. setText emits textChanged once more, but no point is left by then and the
        // nested call does nothing. The digits are joined, not cut: "12.5" pasted into
        // txtDefTopRecord becomes 125.
        TktNumEdit *edit = this->*d.Edit;
        connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
            if (text.contains(QLatin1Char('.')))
                edit->setText(QString(text).remove(QLatin1Char('.')));
        });
    }
    for (TktNumEdit *edit : {txtDataColWidthH, txtDataColWidthV, txtSQLBuf, txtCrossLevel, txtDataGenCommit})
        connect(edit, &QLineEdit::editingFinished, this, [this] { fontSizeExit(txtDataFontSize, lblDataSample); });
}

// ---- Loading and storing -------------------------------------------------------------------

void TfrmOption::LoadControls()
{
    // setChecked emits toggled when the state changes, so the handlers of the find box and of the
    // two source switches can run during this loop. They need the controls of their pages, not the
    // values set further down.
    for (const TCheckDef &d : kChecks)
        (this->*d.Box)->setChecked(Option.*d.Field);
    // The number fields have to be filled before the showFontSample calls below, which take the
    // size of each sample from them.
    for (const TNumberDef &d : kNumbers)
        (this->*d.Edit)->setText(QString::number(Option.*d.Field));
    for (const TRadioDef &d : kRadios)
        (this->*d.Group)->SetItemIndex(Option.*d.Field);
    for (const TFolderDef &d : kFolders)
        (this->*d.Edit)->setText(Option.*d.Field);
    for (int i = 0; i < TypeButtons.size(); ++i)
        TypeButtons.at(i)->setChecked(Option.*kTypes[i].Field);
    // A new check box starts unticked, so loading a false Option.Find changes nothing and emits no
    // toggled; chkFindAuto would then stay enabled. The same goes for the source switches, so this
    // call and the next set the dependent controls in either case.
    chkFindAuto->setEnabled(chkFind->isChecked());
    sourceGroupsEnable();
    // A stored mode outside the list shows the nearest entry: 7 selects index 2, and a negative
    // value selects index 0.
    cmbOpenMode->setCurrentIndex(qBound(0, int(Option.OpenMode), 2));
    // Each sample comes after its size field was filled above. The family comes from the option,
    // as the lists have no selection yet.
    showFontSample(lstDiagramFont, txtDiagramFontSize, lblDiagramSample, Option.DiagramFontName);
    showFontSample(lstGridFont, txtGridFontSize, lblGridSample, Option.GridFontName);
    showFontSample(lstDataFont, txtDataFontSize, lblDataSample, Option.DataFontName);
    cmbDateFormat->setEditText(Option.DateFormat);
    cmbTimeFormat->setEditText(Option.TimeFormat);
    rdoExcelTitle->SetItemIndex(Option.ExcelTitle);
    rdoPasteTitle->SetItemIndex(Option.PasteTitle);
    txtFormSQL->setText(Option.ExcelForm);
    txtFormMatrix->setText(Option.ExcelFormMatrix);
    // ExcelTop counts rows from 0 and the field counts from 1, so a stored 4 is shown as 5.
    // StoreControls takes the 1 off again.
    txtSQLTop->setText(QString::number(Option.ExcelTop + 1));
    cmbSQLLeft->setCurrentIndex(qBound(0, Option.ExcelLeft, cmbSQLLeft->count() - 1));
    cmbEncoding->setCurrentIndex(qBound(0, Option.Encoding, cmbEncoding->count() - 1));

    // PreIndent is set to the loaded value, and the field is filled with its signals blocked, so
    // the sample is not formatted before the radio groups below hold their values. The first real
    // change by the user then differs from PreIndent and draws the preview.
    PreIndent = FormatOption.Indent;
    {
        const QSignalBlocker block(txtIndent);
        txtIndent->setText(QString::number(FormatOption.Indent));
    }
    for (const TFormatDef &d : kFormats)
        (this->*d.Group)->SetItemIndex(FormatOption.*d.Field);
    buildShortcutTree();
}

// Selects the stored family in the list and sets the sample to that family and the size in the
// field. MatchFixedString ignores case, so "monospace" finds "Monospace". A family that is not
// installed leaves the list without a selection, which StoreControls relies on to keep the stored
// name. A size of 0 is drawn as 1, since a font needs a positive size.
void TfrmOption::showFontSample(QListWidget *List, TktNumEdit *Size, QLabel *Sample, const QString &StoredName)
{
    List->setCurrentItem(nullptr);
    List->clearSelection();
    const QList<QListWidgetItem *> found = List->findItems(StoredName, Qt::MatchFixedString);
    if (!found.isEmpty()) {
        List->setCurrentItem(found.first());
        List->scrollToItem(found.first());
    }
    Sample->setFont(MakeFont(StoredName, qMax(1, Size->ValueInt()), true));
}

// Settles a size field once it is left. An emptied field gets the sample's present size back, so
// with a sample of 12 points it reads 12 again. A text that is no whole number counts as 10 for
// the sample, while the field keeps what was typed.
void TfrmOption::fontSizeExit(TktNumEdit *Size, QLabel *Sample)
{
    if (Size->text().trimmed().isEmpty()) {
        Size->setText(QString::number(Sample->font().pointSize()));
        return;
    }
    bool ok = false;
    int size = Size->text().trimmed().toInt(&ok);
    if (!ok)
        size = 10;
    // A size of 0 is refused on OK; the sample keeps its size until then.
    if (size > 0) {
        QFont font = Sample->font();
        font.setPointSize(size);
        Sample->setFont(font);
    }
}

void TfrmOption::buildShortcutTree()
{
    // Painting is held back while the rows are added and turned on again at the end; a return in
    // between would leave the list frozen.
    lstShortCut->setUpdatesEnabled(false);
    lstShortCut->clear();
    for (const TShortcutGroup &g : shortcutGroups()) {
        // The groups are top-level rows and the actions their children. ShortcutKeyDown tells a
        // caption from an action by the missing parent, and ShortcutRow looks no deeper than these
        // two levels.
        TktTreeNode *group = lstShortCut->AddChild(nullptr, utf8(g.Caption));
        for (const char *name : g.Actions) {
            QAction *action = frmMain ? frmMain->Action(QLatin1String(name)) : nullptr;
            // A name the main window has no action for still gets a row, with the name itself as
            // its text and an empty shortcut. StoreControls passes over such a row because it
            // looks up the action again.
            TktTreeNode *row = lstShortCut->AddChild(group, action ? action->text() : QLatin1String(name));
            // PortableText is also the form ShortcutKeyDown writes, so its search for duplicates
            // can compare plain texts. Native text would differ between platforms and could miss
            // an equal key.
            row->setText(1, action ? action->shortcut().toString(QKeySequence::PortableText) : QString());
            row->setData(0, kActionRole, QLatin1String(name));
        }
    }
    lstShortCut->expandAll();
    lstShortCut->setUpdatesEnabled(true);
    lstShortCut->scrollToTop();
}

// Searches all groups for the row whose hidden name equals ActionName, and gives null when there
// is none. The caption is not used for this, and with a name listed twice the first row counts.
QTreeWidgetItem *TfrmOption::ShortcutRow(const QString &ActionName) const
{
    for (int g = 0; g < lstShortCut->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = lstShortCut->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->data(0, kActionRole).toString() == ActionName)
                return group->child(i);
    }
    return nullptr;
}

// Writes the controls into Option and FormatOption, gives the new keys to the actions and brings
// the open connection windows up to date. It refuses nothing itself and must be called after the
// checks in btnOkClick. Nothing here is undone on a cancel, so it has no place before OK.
void TfrmOption::StoreControls()
{
    // Kept before the kRadios loop overwrites the option. Further down it tells whether the open
    // trees need rebuilding.
    const int oldTreeSort = Option.TreeSort;
    for (const TCheckDef &d : kChecks)
        Option.*d.Field = (this->*d.Box)->isChecked();
    for (const TNumberDef &d : kNumbers)
        Option.*d.Field = (this->*d.Edit)->ValueInt();
    // An index below 0, a group without a choice, is stored as 0, the first button.
    for (const TRadioDef &d : kRadios)
        Option.*d.Field = qMax(0, (this->*d.Group)->ItemIndex());
    const TktOption defaults = DefaultOptionRecord();
    for (const TFolderDef &d : kFolders) {
        TktStrEdit *edit = this->*d.Edit;
        // The result goes into the field first and from there into the option, so the dialog and
        // the option hold the same text. Blanks around the entry are trimmed off, which makes an
        // entry of blanks alone count as emptied.
        edit->setText(NormalizeFolder(edit->text().trimmed(), defaults.*d.Field));
        Option.*d.Field = edit->text();
    }
    for (int i = 0; i < TypeButtons.size(); ++i)
        Option.*kTypes[i].Field = TypeButtons.at(i)->isChecked();
    Option.OpenMode = TOpenMode(qMax(0, cmbOpenMode->currentIndex()));
    const std::pair<QListWidget *, QString TktOption::*> fonts[] = {
        {lstDiagramFont, &TktOption::DiagramFontName},
        {lstGridFont, &TktOption::GridFontName},
        {lstDataFont, &TktOption::DataFontName},
    };
    // A list without a selection leaves the option alone. This keeps the name of a font that is
    // not installed on this machine from being lost when the user changes something else and
    // presses OK.
    for (const auto &[list, field] : fonts)
        if (list->currentItem() && list->currentItem()->isSelected())
            Option.*field = list->currentItem()->text();
    Option.DateFormat = cmbDateFormat->currentText();
    Option.TimeFormat = cmbTimeFormat->currentText();
    // TimeOracle has no control of its own. It is worked out from TimeFormat and so must follow
    // the line that stores the new format.
    Option.TimeOracle = DeriveTimeOracle(Option.TimeFormat);
    Option.ExcelTitle = TTitleMode(qMax(0, rdoExcelTitle->ItemIndex()));
    Option.PasteTitle = TTitleMode(qMax(0, rdoPasteTitle->ItemIndex()));
    Option.ExcelForm = txtFormSQL->text();
    Option.ExcelFormMatrix = txtFormMatrix->text();
    // OK lets 1 to 65535 through, so the stored value lies between 0 and 65534.
    Option.ExcelTop = txtSQLTop->ValueInt() - 1;
    Option.ExcelLeft = qMax(0, cmbSQLLeft->currentIndex());
    Option.Encoding = qMax(0, cmbEncoding->currentIndex());

    FormatOption.Indent = txtIndent->ValueInt();
    for (const TFormatDef &d : kFormats)
        FormatOption.*d.Field = qMax(0, (this->*d.Group)->ItemIndex());

    // Without a main window there are no actions and no connection windows to update; the options
    // above are stored all the same.
    if (frmMain) {
        // The keys are read from the texts in the list and matched by action name, not by
        // position. A name without an action or without a row is skipped.
        for (const TShortcutGroup &g : shortcutGroups())
            for (const char *name : g.Actions)
                if (QAction *action = frmMain->Action(QLatin1String(name)))
                    if (QTreeWidgetItem *row = ShortcutRow(QLatin1String(name)))
                        action->setShortcut(ParseShortcut(row->text(1)));
        // Called once, after the loop, when the actions already carry their new keys.
        frmMain->SetShortCut();
        for (TktMDIChild *child : frmMain->MDIChildList()) {
            // The list can hold windows of other classes; the cast gives null for those and they
            // are skipped.
            auto *form = qobject_cast<TfrmObject *>(child);
            if (!form)
                continue;
            // The tree is rebuilt only for a new order, since ShowTree fetches the schemas again
            // for each window. It is called directly because setChecked does not emit clicked, so
            // the button alone would not start btnTreeClick.
            if (Option.TreeSort != oldTreeSort) {
                (Option.TreeSort == 0 ? form->btnTree1 : form->btnTree2)->setChecked(true);
                form->ShowTree();
            }
            if (form->pnlFind)
                form->pnlFind->setVisible(Option.Find);
            if (form->lstObject)
                form->lstObject->setAllColumnsShowFocus(Option.RowSelect);
        }
    }
    // This comes after the date and time formats have been stored, and outside the block above, so
    // that it also runs without a main window.
    ApplyOptionDateTimeFormats();
}

// ---- Events --------------------------------------------------------------------------------

void TfrmOption::sourceGroupsEnable()
{
    // The switch decides only whether its controls can be used. Disabled ones keep their values,
    // and StoreControls saves those too, so a folder is still there when the switch is turned on
    // again.
    const bool before = chkBeforeSource->isChecked();
    // The list type is spelled out because labels, boxes and fields are different classes, from
    // which the compiler cannot deduce a common one.
    for (QWidget *w : std::initializer_list<QWidget *>{chkBeforeSrcDialog, chkBeforeSrcRenum, chkBeforeSrcHead,
                                                       lblBeforeSource, txtBeforeSource, btnBeforeSource})
        w->setEnabled(before);
    const bool after = chkAfterSource->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{chkAfterSrcDialog, chkAfterSrcRenum, chkAfterSrcHead,
                                                       lblAfterSource, txtAfterSource, btnAfterSource})
        w->setEnabled(after);
}

void TfrmOption::RefreshPreview()
{
    // The values of the controls stand in the global FormatOption only for the length of this
    // call: it is copied, overwritten for FormatSQL and put back by the guard when the method is
    // left. The saved copy in FSavedFormat is not involved.
    const TFormatOption previous = FormatOption;
    // The preview never leaves the options changed, also when formatting fails.
    const auto restore = qScopeGuard([previous] { FormatOption = previous; });
    FormatOption.Indent = txtIndent->ValueInt();
    for (const TFormatDef &d : kFormats)
        FormatOption.*d.Field = qMax(0, (this->*d.Group)->ItemIndex());
    // Index 0 breaks the line after each item. Only then do the positions of the comma and of AND
    // matter, so the two groups are disabled otherwise; their choice is kept and still passed to
    // the formatter.
    const bool perLine = rdoItemReturn->ItemIndex() == 0;
    rdoCommaPos->setEnabled(perLine);
    rdoAndPos->setEnabled(perLine);
    // This method runs from signals, and Qt does not support an exception passing through a
    // signal's caller. It is caught here and shown, and the preview keeps its former text if
    // formatting failed.
    try {
        txtFormat->SetText(FormatSQL(SampleSQL));
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmOption::browseFolder(TktStrEdit *Field)
{
    // The field decides the wording: the work folder has its own caption, the output folders share
    // the other one.
    const QString caption = Field == txtTempDir ? QStringLiteral("作業ファイル作成先を選択して下さい。")
                                                : QStringLiteral("出力先を選択して下さい。");
    const QString folder = QFileDialog::getExistingDirectory(this, caption, Field->text());
    // An empty result means the selection was cancelled, and the field keeps its text.
    if (!folder.isEmpty())
        Field->setText(IncludeTrailingSlash(folder));
}

void TfrmOption::browseTemplate(TktStrEdit *Field)
{
    QString name = Field->text();
    // A trailing slash would make the name look like a folder to the file dialog: "/forms/a.xlsx/"
    // becomes "/forms/a.xlsx". A lone "/" ends as an empty text, which also ends the loop. The
    // shortened name goes back into the field even if the dialog is then cancelled.
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    Field->setText(name);
    QFileDialog dialog(this, QString(), name,
                       QtFileFilter(ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Field->setText(dialog.selectedFiles().constFirst());
}

// Returns true to keep an event from the list and false to let it through. Key presses, releases
// and shortcut overrides of the shortcut list are handled here; events of other kinds or other
// objects go to QDialog.
bool TfrmOption::eventFilter(QObject *Watched, QEvent *Event)
{
    // The list is a key field: a key other than the list's own moves is assigned as it
    // is pressed, so it shows at once and a click that follows cannot take it elsewhere;
    // no shortcut and no other use of the list's (searching, editing) comes first.
    const QEvent::Type type = Event->type();
    if (Watched == lstShortCut
        && (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(Event);
        const int k = key->key();
        const bool navigation = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp ||
                                k == Qt::Key_PageDown || k == Qt::Key_Home || k == Qt::Key_End ||
                                k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Tab || k == Qt::Key_Backtab;
        // The list keeps these keys to move its current row, so they do not reach ShortcutKeyDown,
        // with or without modifiers.
        if (navigation)
            return false;
        // Qt sends ShortcutOverride ahead of the key press. Accepting it stops Qt from running a
        // matching shortcut, so Ctrl+C pressed here arrives as a key to assign and does not copy.
        // Repeats of a held key are ignored, or a refused duplicate would bring up its message
        // again and again.
        if (type == QEvent::ShortcutOverride)
            Event->accept();
        else if (type == QEvent::KeyPress && !key->isAutoRepeat())
            ShortcutKeyDown(k, key->modifiers());
        // Keys that cannot become a shortcut end here as well, so Return or Escape pressed in the
        // list does not reach the dialog and close it.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Writes the pressed key into the second column of the current row; the action itself keeps its
// old key until StoreControls runs. Nothing happens without a current row or on a group caption,
// which has no parent.
void TfrmOption::ShortcutKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    QTreeWidgetItem *row = lstShortCut->currentItem();
    if (!row || !row->parent())
        return;
    // The space bar is tested before the modifiers are looked at, so Ctrl or Shift with it clears
    // the entry too.
    if (Key == Qt::Key_Space) {
        row->setText(1, QString());
        return;
    }
    // Other modifiers, such as the one Qt sets for the numeric pad, are dropped. Ctrl with 5
    // therefore gives the text "Ctrl+5" from either part of the keyboard, and the search for
    // duplicates treats both as the same key.
    const Qt::KeyboardModifiers mods = Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (!shortcutKeyAllowed(Key, mods))
        return;
    const QString text = QKeySequence(QKeyCombination(mods, Qt::Key(Key))).toString(QKeySequence::PortableText);
    // The new text is compared with all rows of all groups before it is written, so a refused key
    // leaves the old one in place. The current row is left out, as pressing its present key again
    // is no conflict.
    for (int g = 0; g < lstShortCut->topLevelItemCount(); ++g) {
        QTreeWidgetItem *group = lstShortCut->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *other = group->child(i);
            if (other != row && other->text(1) == text) {
                ShowMessageBoxFmt(QStringLiteral("同じ%sが既に存在しています。"), {QStringLiteral("ショートカット")},
                                  MB_OK | MB_ICONWARNING);
                return;
            }
        }
    }
    row->setText(1, text);
}

// ---- OK ------------------------------------------------------------------------------------

bool TfrmOption::refuse(QWidget *Page, QWidget *Field, const QString &Message)
{
    // The page comes to the front first, so the user sees the field the message is about. The
    // focus is set after the message box has closed, because the box takes the focus while it is
    // open.
    pgcOption->setCurrentWidget(Page);
    ShowMessageBox(Message, MB_OK | MB_ICONWARNING);
    Field->setFocus();
    return false;
}

void TfrmOption::btnOkClick()
{
    const auto empty = [](TktNumEdit *Edit) { return Edit->text().trimmed().isEmpty(); };
    // Both bounds are included, and a field with nothing but blanks fails whatever its range.
    const auto inRange = [&empty](TktNumEdit *Edit, int Low, int High) {
        return !empty(Edit) && Edit->ValueInt() >= Low && Edit->ValueInt() <= High;
    };
    struct TCheck {
        bool Ok;
        QWidget *Page;
        TktNumEdit *Field;
        const char *Message;
    };
    // The conditions are worked out while the array is being filled, before a message appears. The
    // order of the rows decides what is reported: with a data font size of 0 and an empty start
    // row, the user hears about the font size first and about the row on the next OK.
    const TCheck checks[] = {
        {!empty(txtDataFontSize) && txtDataFontSize->ValueInt() != 0, tabData, txtDataFontSize,
         "サイズ(pt)は1以上の整数で入力して下さい。"},
        {!empty(txtDiagramFontSize) && txtDiagramFontSize->ValueInt() != 0, tabSQL, txtDiagramFontSize,
         "ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {!empty(txtGridFontSize) && txtGridFontSize->ValueInt() != 0, tabSQL, txtGridFontSize,
         "グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {txtDefTopRecord->ValueInt() > 0, tabData, txtDefTopRecord,
         "件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"},
        {inRange(txtSQLTop, 1, 65535), tabOutput, txtSQLTop, "開始行は1から65535までの整数で入力して下さい。"},
        {inRange(txtMatrixRow, 1, 65535), tabOutput, txtMatrixRow, "頁行数は1から65535までの整数で入力して下さい。"},
        {inRange(txtMatrixCol, 1, 255), tabOutput, txtMatrixCol, "桁数は1から255までの整数で入力して下さい。"},
    };
    // The first failed check ends the attempt. The dialog stays open and nothing has been stored,
    // because StoreControls comes after the loop.
    for (const TCheck &c : checks)
        if (!c.Ok) {
            refuse(c.Page, c.Field, utf8(c.Message));
            return;
        }
    StoreControls();
    // ShowWindow compares the result of exec() with this 1, the value of QDialog::Accepted.
    done(1);
}

// Runs the dialog modally and tells whether it ended with OK. After any other ending the formatter
// settings go back to the copy taken at opening. Option needs no such step, because this dialog
// writes it only in StoreControls.
bool TfrmOption::ShowWindow()
{
    TfrmOption dialog;
    if (dialog.exec() == 1)
        return true;
    FormatOption = dialog.FSavedFormat;
    return false;
}

// ---- Registration --------------------------------------------------------------------------

void RegisterOptionWindows()
{
    RegisterFrameWindow({TfrmOption::staticMetaObject.className(), "actToolOption", "オプション(&P)...", catTool, -1,
                         wgToolsOptions, 1, false, wbNone, "", "ToolOption", "", weAlways, okOption, 50100, "",
                         TWindowId::None, 18});
    // The opener needs none of its arguments and drops the result, since StoreControls has already
    // applied the changes by the time ShowWindow returns.
    RegisterWindowOpener(TfrmOption::staticMetaObject, [](const TWindowOpenArgs &) { TfrmOption::ShowWindow(); });
    RegisterFrameWindow({TfrmEditorOption::staticMetaObject.className(), "actToolEditorOption", "エディタオプション(&E)...",
                         catTool, -1, wgToolsOptions, 2, false, wbNone, "", "ToolEditorOption", "", weAlways, okNone,
                         50200, "", TWindowId::None, 21});
    RegisterWindowOpener(TfrmEditorOption::staticMetaObject, [](const TWindowOpenArgs &) {
        // The editor options belong to one shared property object; as long as there is none, the
        // command does nothing.
        TktMemoProp *prop = SharedEditorProp();
        if (!prop)
            return;
        // The settings and the reserved words are read before the dialog opens, because the dialog
        // is given the shared object itself. After OK the old values go along with the notice of
        // the change; after a cancel no notice is sent.
        TEditorSettings before;
        ReadEditorSettings(*prop, before);
        const QStringList words = prop->ReserveWordList().Strings();
        if (TfrmEditorOption::ShowWindow(prop))
            SharedEditorPropChanged(before, words);
    });
}
