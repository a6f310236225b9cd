// The table and column browser: its controls, the lists read from the catalogs, the
// copy commands and its layout under GUI\FIELD.
#include "sqlwork/ffield.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/cellmetrics.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktapp.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "platform/fonts.h"
#include "sqlwork/sqlformat.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lets the user pick a schema and tables, shows the columns of the selected tables, and puts names
// or SQL text for the selection on the clipboard. The schema box, kind buttons and table search
// lead to LoadTableList, which rebuilds the table list and empties the column list. A change of
// table selection leads to LoadColumns, which refills the column list, and the copy commands then
// work from what is selected in the two lists. FLoading keeps selection signals from starting a
// column load while the table list is changed by code. ShowWindow creates the window for its owner
// form or refills the existing one, and closing only hides it.
QString fieldLayoutKey()
{
    return RegRoot + QStringLiteral("\\GUI\\FIELD");
}

// Both the first size and the fallback when no size is stored. With TableListWidth it also sets
// the first split: 217 for the tables leaves 484 - 217 = 267 for the columns.
constexpr QSize DesignSize(484, 385);
constexpr int TableListWidth = 217;
// Used twice: as the list's own minimum width and as the floor for a width read back from the
// settings.
constexpr int TableListMinimum = 30;
constexpr int KeyImage = otIndex;

// Roles of a column-list item (column 0).
enum TColumnRole { crTable = Qt::UserRole, crName, crComment };

// The image of a column that is no key: empty, but as wide as the key image, so that
// every name starts at the same place.
QIcon NoImage()
{
    // Built on the first call and shared by every later one. That call must come after the
    // application object exists, since a QPixmap needs it.
    static const QIcon icon = [] {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }();
    return icon;
}

// The SQL-wait cursor while the server works; the cursor found is back afterwards,
// also after an error.
auto SQLWaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // The caller has to keep the guard in a named variable; a discarded result would restore the
    // cursor at once. Qt stacks override cursors, so LoadTableList may run inside ShowWindow's
    // guard and each restores its own.
    return qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
}

// A table-list entry: its kind's image 2 px from the left edge, the name 20 px from the
// left and 2 px down, on the filled background.
class TTableEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        painter->save();
        painter->fillRect(option.rect, option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
        const QRect r = option.rect;
        // TypeRole is the kind that LoadTableList stored with the entry. The image is centred by
        // height: in an 18 px row it starts (18 - 16) / 2 = 1 px below the top.
        ObjectImage(index.data(TfrmField::TypeRole).toInt())
            .paint(painter, QRect(r.left() + 2, r.top() + (r.height() - 16) / 2, 16, 16));
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        DrawCellLine(*painter, r, index.data(Qt::DisplayRole).toString(), Qt::AlignLeft, 20);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = r;
            focus.palette = option.palette;
            focus.state = option.state;
            QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics metrics(option.font);
        // The 20 must stay equal to the indent paint uses for the name, or long names lose their
        // end or gain a gap. A name 50 px wide gives 20 + 50 + 4 = 74.
        return QSize(20 + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4,
                     CellRowHeight(option.font, 2 * CellTextTop, 18));
    }
};

QToolButton *ToggleButton(QWidget *Parent, const char *Name, const QString &Hint, int Image)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setText(Hint);
    button->setToolTip(Hint);
    button->setIcon(ObjectImage(Image));
    button->setCheckable(true);
    button->setChecked(true);
    button->setAutoRaise(true);
    // Without focus of its own, a click on the button leaves the focus in the list, and
    // mnuCopyClick decides by focus what to copy.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The letter case forced on a search field: lower case unless names are taken as typed.
void ApplyNameCase(QLineEdit *Edit)
{
    // Called again on every focus change and every ShowWindow, so a validator is made only when
    // the field has none of this type; otherwise each call would add another one.
    if (Option.UseLowerName)
        Edit->setValidator(nullptr);
    else if (!qobject_cast<const TktCharCaseValidator *>(Edit->validator()))
        Edit->setValidator(new TktCharCaseValidator(ecLowerCase, Edit));
}

} // namespace

void RegisterFieldWindow()
{
    RegisterFrameWindow({TfrmField::staticMetaObject.className(), "actViewField", "表・列", catView, 12, wgView, 3, true,
                         wbTool, "", "ViewField", "Ctrl+T", weItems, okField, 13200, "", TWindowId::Field, 3});
    // A form that is not a TfrmObject gives a null cast, and the request is then ignored.
    RegisterWindowOpener(TfrmField::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *owner = qobject_cast<TfrmObject *>(Args.Form))
            TfrmField::ShowWindow(owner, Args.Schema, Args.Table);
    });
}

// ---------------------------------------------------------------- construction

TfrmField *TfrmField::ShowWindow(TfrmObject *AOwner, const QString &TableSchema, const QString &TableName)
{
    const auto cursor = SQLWaitCursor();
    // The owner form holds the reference, so each one has its own browser window. A null reference
    // also casts to null and leads to a new window.
    auto *window = qobject_cast<TfrmField *>(AOwner->FieldWindow.data());
    if (!window) {
        window = new TfrmField(AOwner);
        AOwner->FieldWindow = window;
    }
    // The schema box must be filled first, because LoadTableList takes the schema to query from
    // its current entry.
    window->fillSchemas(TableSchema);
    window->LoadTableList();
    int row = -1;
    if (!TableName.isEmpty()) {
        const QString name = FieldUserName(TableName);
        row = window->findEntry(name);
        // A name not in the chosen schema may be a public one, else the session's.
        if (row < 0 && window->selectSchema(QStringLiteral("public"))) {
            window->LoadTableList();
            row = window->findEntry(name);
        }
        if (row < 0) {
            // The name is not looked up again here: row stays -1, so the window opens on the
            // session schema's tables with none selected.
            window->selectSchema(window->SessionSchema());
            window->LoadTableList();
        }
    }
    window->Show();
    window->lstTable->setFocus();
    if (row >= 0)
        window->selectEntry(row);
    return window;
}

TfrmField::TfrmField(TfrmObject *AOwner)
    : TktForm(AOwner, false), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmField"));
    setWindowTitle(QStringLiteral("表・列"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    QFont font = MakeFont(QStringLiteral("ＭＳ ゴシック"), 10, true);
    // Setting a pixel size replaces whatever size the font came with, so 13 px is what counts.
    font.setPixelSize(13);
    setFont(font);
    // The window is the parent of all four queries and deletes them with itself.
    for (TDBQuery **query : {&qryTable, &qryColumn, &qryKey, &qrySynonym})
        *query = new TDBQuery(this);
    qryTable->setObjectName(QStringLiteral("qryTable"));
    qryColumn->setObjectName(QStringLiteral("qryColumn"));
    qryKey->setObjectName(QStringLiteral("qryKey"));
    qrySynonym->setObjectName(QStringLiteral("qrySynonym"));
    // The menu comes before the controls because btnCopy takes popField as its menu. prepare comes
    // last because it needs the queries and the kind buttons.
    createMenu();
    createControls();
    resize(DesignSize);
    // Replaces the plain title set above. Schema sales, database shop, server db1 and port 5432
    // give "表・列 - sales @ shop / db1 : 5432".
    setWindowTitle(QStringLiteral("表・列 - ") + AOwner->ConnectionParam(QStringLiteral("MetaDefSchema"))
                   + QStringLiteral(" @ ") + AOwner->ConnectionParam(QStringLiteral("Database"))
                   + QStringLiteral(" / ") + AOwner->ConnectionParam(QStringLiteral("Server"))
                   + QStringLiteral(" : ") + AOwner->ConnectionParam(QStringLiteral("Port")));
    SetImageIndex(12);
    BindQueries();
    prepare();
}

TfrmField::~TfrmField()
{
    // The child widgets still exist here, since the base class deletes them after this body, so
    // the table list's width can still be read.
    SaveFormLayout();
}

// Builds one menu for two uses: the drop-down of the copy button and the context menu of both
// lists. It has to exist before createControls runs.
void TfrmField::createMenu()
{
    popField = new QMenu(this);
    popField->setObjectName(QStringLiteral("popField"));
    const auto item = [this](const char *Name, const QString &Caption, void (TfrmField::*Handler)()) {
        auto *action = new QAction(Caption, this);
        action->setObjectName(QString::fromLatin1(Name));
        ConnectGuarded(action, &QAction::triggered, this, Handler);
        popField->addAction(action);
        return action;
    };
    mnuCopy = item("mnuCopy", QStringLiteral("コピー(&C)"), &TfrmField::mnuCopyClick);
    mnuCopy->setIcon(ObjectImage(21));
    // The copy key follows the frame's copy command as it is set when this window is built;
    // without a frame or that command it is Ctrl+C.
    QAction *frameCopy = frmMain ? frmMain->Action(QStringLiteral("actEditCopy")) : nullptr;
    mnuCopy->setShortcut(frameCopy ? frameCopy->shortcut() : QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuCopy->setShortcutContext(Qt::WindowShortcut);
    // The action otherwise sits only in a popup menu. Adding it to the window makes its shortcut
    // work while that menu is closed.
    addAction(mnuCopy);
    // The frame's refresh command is not in this window's menus; its key must still
    // reach the window when it is the active one.
    if (frmMain && frmMain->mnuReload)
        addAction(frmMain->mnuReload);
    popField->addSeparator();
    mnuCopySelect = item("mnuCopySelect", QStringLiteral("SELECT文生成"), &TfrmField::mnuCopySelectClick);
    mnuCopyInsert = item("mnuCopyInsert", QStringLiteral("INSERT文生成"), &TfrmField::mnuCopyInsertClick);
    mnuCopyUpdate = item("mnuCopyUpdate", QStringLiteral("UPDATE文生成"), &TfrmField::mnuCopyUpdateClick);
    // INSERT and UPDATE are written for exactly one table, so both stay off until LoadColumns
    // finds a single selected entry.
    mnuCopyInsert->setEnabled(false);
    mnuCopyUpdate->setEnabled(false);
}

void TfrmField::createControls()
{
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    auto *pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(2, 2, 2, 2);
    top->setSpacing(2);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    tolCmd = new QToolBar(pnlTop);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setIconSize(QSize(16, 16));
    btnCopy = new QToolButton(tolCmd);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setText(QStringLiteral("コピー(&C)"));
    btnCopy->setIcon(ObjectImage(21));
    btnCopy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnCopy->setMenu(popField);
    btnCopy->setPopupMode(QToolButton::MenuButtonPopup);
    btnCopy->setFocusPolicy(Qt::NoFocus);
    ConnectGuarded(btnCopy, &QToolButton::clicked, this, &TfrmField::mnuCopyClick);
    btnExit = new QToolButton(tolCmd);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setText(QStringLiteral("終了(&X)"));
    btnExit->setIcon(ObjectImage(42));
    btnExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExit->setFocusPolicy(Qt::NoFocus);
    connect(btnExit, &QToolButton::clicked, this, &TfrmField::btnExitClick);
    tolCmd->addWidget(btnCopy);
    tolCmd->addWidget(btnExit);
    // The kind buttons are pictures beside the command bar, not wide command buttons:
    // with them the bar and the schema box fit the window's design width.
    tolKind = new QToolBar(pnlTop);
    tolKind->setObjectName(QStringLiteral("tolKind"));
    tolKind->setIconSize(QSize(16, 16));
    btnTable = ToggleButton(tolKind, "btnTable", QStringLiteral("テーブル表示"), otTable);
    btnView = ToggleButton(tolKind, "btnView", QStringLiteral("ビュー表示"), otView);
    btnMView = ToggleButton(tolKind, "btnMView", QStringLiteral("マテリアライズドビュー表示"), otMView);
    btnSynonym = ToggleButton(tolKind, "btnSynonym", QStringLiteral("シノニム表示"), otSynonym);
    // addWidget returns the bar's action for the button. It is named after the button, as in
    // btnMViewAction, and prepare finds it by that name, so the suffix must match there.
    for (QToolButton *button : {btnTable, btnView, btnMView, btnSynonym}) {
        // The actions keep a hidden button out of the bar's layout.
        tolKind->addWidget(button)->setObjectName(button->objectName() + QStringLiteral("Action"));
        connect(button, &QToolButton::clicked, this, [this, button] { chkButtonClick(button); });
    }
    bar->addWidget(tolCmd);
    bar->addWidget(tolKind);
    cmbOwner = new QComboBox(pnlTop);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setMaxVisibleItems(20);
    // The box asks for room for 8 characters and not for its longest schema name, so a long name
    // does not widen the window.
    cmbOwner->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbOwner->setMinimumContentsLength(8);
    // activated comes only from a choice by the user. The index changes made by fillSchemas and
    // selectSchema therefore start no load, and their callers load the list once themselves.
    connect(cmbOwner, &QComboBox::activated, this, [this] { chkButtonClick(cmbOwner); });
    bar->addWidget(cmbOwner, 1);
    top->addLayout(bar);

    auto *pnlFind = new QWidget(pnlTop);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    lblFind = new QLabel(QStringLiteral("検索"), pnlFind);
    lblFind->setObjectName(QStringLiteral("lblFind"));
    txtFindTable = new QLineEdit(pnlFind);
    txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
    txtFindColumn = new QLineEdit(pnlFind);
    txtFindColumn->setObjectName(QStringLiteral("txtFindColumn"));
    for (QLineEdit *edit : {txtFindTable, txtFindColumn}) {
        edit->setValidator(new TktCharCaseValidator(ecLowerCase, edit));
        // The filter watches for the focus entering the field, when the letter case rule is
        // applied again, so a changed option takes effect without a new window.
        edit->installEventFilter(this);
    }
    // The searches run on Enter only; typing alone sends nothing to the server.
    ConnectGuarded(txtFindTable, &QLineEdit::returnPressed, this, &TfrmField::LoadTableList);
    ConnectGuarded(txtFindColumn, &QLineEdit::returnPressed, this, &TfrmField::LoadColumns);
    // This panel has no layout. Its height is fixed here, and pnlColumnResize places the label and
    // the two fields by hand so that they line up with the lists below.
    pnlFind->setFixedHeight(txtFindTable->sizeHint().height());
    top->addWidget(pnlFind);
    main->addWidget(pnlTop);

    splField = new QSplitter(Qt::Horizontal, this);
    splField->setObjectName(QStringLiteral("splField"));
    splField->setChildrenCollapsible(false);
    lstTable = new QListWidget(splField);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTable->setMinimumWidth(TableListMinimum);
    lstTable->setItemDelegate(new TTableEntryDelegate(lstTable));
    lstTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // LoadTableList and selectEntry change the list themselves with FLoading set; without the test
    // each such change could run the column queries as well.
    connect(lstTable, &QListWidget::itemSelectionChanged, this, [this] {
        if (!FLoading)
            lstTableClick();
    });
    pnlColumn = new QWidget(splField);
    pnlColumn->setObjectName(QStringLiteral("pnlColumn"));
    auto *columnLayout = new QVBoxLayout(pnlColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    lstColumn = new QTreeWidget(pnlColumn);
    lstColumn->setObjectName(QStringLiteral("lstColumn"));
    lstColumn->setColumnCount(2);
    lstColumn->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("型")});
    lstColumn->setRootIsDecorated(false);
    lstColumn->setUniformRowHeights(true);
    lstColumn->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumn->setIconSize(QSize(16, 16));
    // FormResize gives the name column all the width that the type column leaves, so the header
    // must not stretch the last column on its own.
    lstColumn->header()->setStretchLastSection(false);
    lstColumn->setColumnWidth(1, 120);
    lstColumn->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstColumn, &QTreeWidget::currentItemChanged, this, [this] { lstColumnClick(); });
    // A click on the item that is already current gives no currentItemChanged, so clicks are
    // handled separately; the first signal covers the keyboard.
    connect(lstColumn, &QTreeWidget::itemClicked, this, [this] { lstColumnClick(); });
    columnLayout->addWidget(lstColumn);
    for (QWidget *list : {static_cast<QWidget *>(lstTable), static_cast<QWidget *>(lstColumn)})
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &Pos) {
            // The menu's copy command acts on the list that has the focus, so the list under the
            // pointer must get it before the menu opens.
            list->setFocus();
            // The position counts from the viewport, which in the column list starts below the
            // header. Without the header's height the menu would open that much too high.
            popField->popup(list->mapToGlobal(Pos) + (list == lstColumn ? QPoint(0, lstColumn->header()->height()) : QPoint()));
        });
    splField->addWidget(lstTable);
    splField->addWidget(pnlColumn);
    // With stretch 0 against 1, extra window width goes to the column panel and the table list
    // keeps its width.
    splField->setStretchFactor(0, 0);
    splField->setStretchFactor(1, 1);
    splField->setSizes({TableListWidth, DesignSize.width() - TableListWidth});
    connect(splField, &QSplitter::splitterMoved, this, [this] { pnlColumnResize(); });
    main->addWidget(splField, 1);
    // The viewport has its new width only once the list's own resize is done.
    lstColumn->viewport()->installEventFilter(this);
    // Both sides of the splitter are watched, since the search fields take their edges from the
    // table list's right end and from the column panel's position and width.
    pnlColumn->installEventFilter(this);
    lstTable->installEventFilter(this);
}

void TfrmField::prepare()
{
    const int dbVer = FOwner->DBVer;
    // Hidden buttons are up: their kinds are not listed.
    const bool mview = ServerHas(TServerFeature::MaterializedViews, dbVer);
    btnMView->setChecked(mview);
    btnMView->setVisible(mview);
    tolKind->findChild<QAction *>(QStringLiteral("btnMViewAction"))->setVisible(mview);
    const bool synonym = FOwner->g_bPostgresPlus;
    btnSynonym->setChecked(synonym);
    btnSynonym->setVisible(synonym);
    tolKind->findChild<QAction *>(QStringLiteral("btnSynonymAction"))->setVisible(synonym);
    // These three texts do not change during the window's life, so they are set once and only
    // their parameters change per table. The table list's text depends on the kind buttons and is
    // set on each load.
    qryColumn->SetSQL(FieldColumnSQL(dbVer));
    qryKey->SetSQL(FieldKeySQL());
    qrySynonym->SetSQL(FieldSynonymSQL(dbVer));
}

// ---------------------------------------------------------------- schema box

QString TfrmField::Schema() const
{
    // Returns the real name stored with the entry, not the text shown, which may be in lower case.
    // With nothing chosen the result is a null string.
    return cmbOwner->currentIndex() < 0 ? QString() : cmbOwner->currentData().toString();
}

QString TfrmField::SessionSchema() const
{
    return FOwner->ConnectionParam(QStringLiteral("MetaDefSchema"));
}

void TfrmField::fillSchemas(const QString &TableSchema)
{
    // An existing window passes through here on each ShowWindow, so the fields pick up an option
    // changed in the meantime.
    ApplyNameCase(txtFindTable);
    ApplyNameCase(txtFindColumn);
    QStringList names;
    FOwner->GetSchemaInfo(names, false);
    // Case is ignored first and decides only between names that differ in nothing else, which
    // gives a fixed order: Sales stands before sales, because capitals have the lower codes.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    // The box may show names in lower case; the real name stays with each entry, so
    // that a schema written with capitals is still the one queried and quoted.
    const bool lower = !Option.UseLowerName;
    cmbOwner->clear();
    for (const QString &name : names)
        cmbOwner->addItem(lower ? name.toLower() : name, name);
    // The session's schema is chosen first so that it stays chosen when the wanted one is not in
    // the box; a failed selectSchema leaves the choice alone.
    selectSchema(SessionSchema());
    const QString wanted = FieldUserName(TableSchema);
    if (!wanted.isEmpty() && wanted != SessionSchema())
        selectSchema(wanted);
}

// Compares with the real names kept in the entries, not with the texts shown. Returns false and
// leaves the box unchanged when the name is not found, which ShowWindow and fillSchemas rely on.
bool TfrmField::selectSchema(const QString &Name)
{
    QStringList names;
    for (int i = 0; i < cmbOwner->count(); ++i)
        names << cmbOwner->itemData(i).toString();
    const int index = FieldFindName(names, Name);
    if (index >= 0)
        cmbOwner->setCurrentIndex(index);
    return index >= 0;
}

// ---------------------------------------------------------------- table list

TFieldKinds TfrmField::kinds() const
{
    // The values are matched by position, so their order must follow the fields of TFieldKinds.
    return {btnTable->isChecked(), btnView->isChecked(), btnMView->isChecked(), btnSynonym->isChecked()};
}

void TfrmField::chkButtonClick(QObject *Sender)
{
    // The click has already toggled the button when this runs. If btnTable was the only one down,
    // all kinds are now off, so it is pressed again and at least one kind stays listed. The schema
    // box is no QToolButton and goes straight to the reload.
    if (auto *button = qobject_cast<QToolButton *>(Sender)) {
        const TFieldKinds k = kinds();
        if (!k.Table && !k.View && !k.MView && !k.Synonym)
            button->setChecked(true);
    }
    RunGuarded([this] { LoadTableList(); });
}

// Reads the names of the chosen schema and kinds, keeps those that match the search text, sorts
// them and fills the list. Nothing is selected afterwards, so a caller that wants an entry
// selected must do it after this call.
void TfrmField::LoadTableList()
{
    const auto cursor = SQLWaitCursor();
    FLoading = true;
    lstTable->setUpdatesEnabled(false);
    lstColumn->setUpdatesEnabled(false);
    // Runs on every way out, also when the query throws; otherwise the lists would stay frozen and
    // FLoading would block all later selection changes.
    const auto done = qScopeGuard([this] {
        qryTable->Close();
        lstTable->setUpdatesEnabled(true);
        lstColumn->setUpdatesEnabled(true);
        FLoading = false;
    });
    lstTable->clear();
    // Emptying the table list ends its selection, but FLoading holds back the handler that would
    // react. The column list and the two single-table commands are therefore reset here, before
    // the query, so a failed query leaves no old columns.
    lstColumn->clear();
    mnuCopyInsert->setEnabled(false);
    mnuCopyUpdate->setEnabled(false);
    qryTable->Close();
    // The text depends on the kinds chosen now, so it is set again each time, and the parameter is
    // filled after it.
    qryTable->SetSQL(FieldTableListSQL(kinds()));
    qryTable->ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema());
    qryTable->Open();
    struct TEntry {
        QString Name;
        int Type;
    };
    QList<TEntry> entries;
    const QString find = txtFindTable->text();
    for (; !qryTable->Eof(); qryTable->Next()) {
        const QString name = qryTable->Fields(0)->AsString();
        if (FieldNameMatches(name, find))
            entries.append({name, ObjTypeFromName(qryTable->Fields(1)->AsString())});
    }
    // This sort decides the order on screen, whatever order the rows arrive in. It uses the same
    // rule as the schema box.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) {
        const int folded = a.Name.compare(b.Name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.Name < b.Name;
    });
    for (const TEntry &entry : entries) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(entry.Name, lstTable);
        item->setData(TypeRole, entry.Type);
    }
}

int TfrmField::EntryType(int Row) const
{
    const QListWidgetItem *item = lstTable->item(Row);
    // A row outside the list has no item and gives 0.
    return item ? item->data(TypeRole).toInt() : 0;
}

// Only listed entries are searched: a table held back by the search text or a kind button gives a
// negative result, just like one that does not exist.
int TfrmField::findEntry(const QString &Name) const
{
    QStringList names;
    for (int i = 0; i < lstTable->count(); ++i)
        names << lstTable->item(i)->text();
    return FieldFindName(names, Name);
}

// Row must be a valid list row. The selection signal is held back and the handler called once by
// hand, so the columns are loaded exactly once whether or not the selection really changed.
void TfrmField::selectEntry(int Row)
{
    {
        FLoading = true;
        const auto done = qScopeGuard([this] { FLoading = false; });
        lstTable->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
        lstTable->scrollToItem(lstTable->item(Row));
    }
    lstTableClick();
}

// The names come in list order, not in the order they were clicked. LoadColumns numbers its tables
// in the same order, and the aliases depend on that match.
QStringList TfrmField::SelectedTables() const
{
    QStringList names;
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            names << lstTable->item(i)->text();
    return names;
}

// ---------------------------------------------------------------- column list

void TfrmField::lstTableClick()
{
    RunGuarded([this] { LoadColumns(); });
}

// For each selected entry, resolves a synonym to its target, collects the key columns, then adds
// the columns that match the column search. The entries' columns follow each other in list order.
void TfrmField::LoadColumns()
{
    QList<int> rows;
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            rows << i;
    mnuCopyInsert->setEnabled(rows.size() == 1);
    mnuCopyUpdate->setEnabled(rows.size() == 1);
    if (rows.isEmpty()) {
        // Columns of tables no longer selected would be copied as if they were.
        lstColumn->clear();
        return;
    }
    const auto cursor = SQLWaitCursor();
    lstColumn->setUpdatesEnabled(false);
    // The three queries are shared by all entries and all later loads, so they are closed here too
    // when an error breaks off the loop.
    const auto done = qScopeGuard([this] {
        qrySynonym->Close();
        qryKey->Close();
        qryColumn->Close();
        lstColumn->setUpdatesEnabled(true);
    });
    lstColumn->clear();
    lstColumn->setToolTip(QString());
    const QString find = txtFindColumn->text();
    for (int t = 0; t < rows.size(); ++t) {
        const QString entry = lstTable->item(rows[t])->text();
        QString schema = Schema();
        QString relation = entry;
        // A synonym emp for hr.employee has its keys and columns read from hr and employee, while
        // entry stays emp for the captions. If no target row comes back, the chosen schema and the
        // entry's own name are used.
        if (EntryType(rows[t]) == otSynonym) {
            qrySynonym->Close();
            qrySynonym->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
            qrySynonym->ParamByName(QStringLiteral("SYNNAME")).SetAsString(entry);
            qrySynonym->Open();
            if (!qrySynonym->Eof()) {
                schema = qrySynonym->Fields(0)->AsString();
                relation = qrySynonym->Fields(1)->AsString();
            }
            qrySynonym->Close();
        }
        // The server writes a key column as SQL (quoted where needed); the catalog's
        // column names are the names themselves.
        QSet<QString> keys;
        qryKey->Close();
        qryKey->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
        qryKey->ParamByName(QStringLiteral("TBLNAME")).SetAsString(relation);
        qryKey->Open();
        // The keys are gathered before the columns are read because each column's image depends on
        // them.
        for (; !qryKey->Eof(); qryKey->Next())
            keys.insert(UnquoteIdent(qryKey->Fields(0)->AsString()));
        qryKey->Close();
        qryColumn->Close();
        qryColumn->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
        qryColumn->ParamByName(QStringLiteral("TBLNAME")).SetAsString(relation);
        qryColumn->Open();
        for (; !qryColumn->Eof(); qryColumn->Next()) {
            const QString name = qryColumn->Fields(0)->AsString();
            if (!FieldNameMatches(name, find))
                continue;
            auto *item = new QTreeWidgetItem(lstColumn);
            // With several tables selected the caption carries the entry's name, as in emp.id and
            // dept.id; with one it is just id. The bare name is stored under crName, so copying
            // does not depend on the caption.
            item->setText(0, rows.size() > 1 ? entry + QLatin1Char('.') + name : name);
            item->setIcon(0, keys.contains(name) ? ObjectImage(KeyImage) : NoImage());
            // Fields are read by position: 0 is the name, 1 and 2 make up the type, 5 is the
            // comment. A change to the column order in FieldColumnSQL must be followed here.
            item->setText(1, FormatTypeName(qryColumn->Fields(1)->AsString(), qryColumn->Fields(2)->AsInteger()));
            // This is the position among the selected tables, not the list row: with rows 2 and 5
            // selected, columns of row 5 carry 1, the index of that table's alias.
            item->setData(0, crTable, t);
            item->setData(0, crName, name);
            item->setData(0, crComment, qryColumn->Fields(5)->AsString());
        }
        qryColumn->Close();
    }
}

void TfrmField::lstColumnClick()
{
    const QTreeWidgetItem *item = lstColumn->currentItem();
    // The comment of the current column becomes the list's tooltip; with no current item the old
    // text is cleared.
    lstColumn->setToolTip(item ? item->data(0, crComment).toString() : QString());
}

// Returns the selected columns from top to bottom, each with its table's position and its bare
// name; the list is empty when none is selected.
QList<TFieldColumn> TfrmField::SelectedColumns() const
{
    QList<TFieldColumn> columns;
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstColumn->topLevelItem(i);
        if (item->isSelected())
            columns.append({item->data(0, crTable).toInt(), item->data(0, crName).toString()});
    }
    return columns;
}

// Drops the table position, which INSERT and UPDATE do not need because they work on one table
// only.
QStringList TfrmField::selectedColumnNames() const
{
    QStringList names;
    for (const TFieldColumn &column : SelectedColumns())
        names << column.Name;
    return names;
}

// ---------------------------------------------------------------- copy commands

bool TfrmField::askAliases(const QStringList &Tables, QStringList &Aliases) const
{
    Aliases.clear();
    // With a single table or none no alias is asked for: the answer is true with an empty list, so
    // callers must accept fewer aliases than tables.
    if (Tables.size() < 2)
        return true;
    // Asks once per table and in the same order, so Aliases[i] belongs to Tables[i]. When the
    // dialog returns false the whole command ends, and the part of the list already filled must
    // not be used.
    for (const QString &table : Tables) {
        QString alias;
        if (!ShowInputDialog(QStringLiteral("別名の指定"), table + QStringLiteral(" の別名を指定して下さい。"), alias, {},
                             false))
            return false;
        // A blank answer is appended too; skipping it would shift the aliases of the tables after
        // it.
        Aliases << TrimBlanks(alias);
    }
    return true;
}

void TfrmField::copyStatement(const QString &SQL) const
{
    QGuiApplication::clipboard()->setText(FormatSQLByOptions(SQL));
}

void TfrmField::mnuCopyClick()
{
    // The list with the focus decides: names of tables or names of columns. With the focus
    // elsewhere, or nothing selected, the clipboard keeps its content.
    QWidget *focused = focusWidget();
    if (focused == lstTable) {
        const QStringList tables = SelectedTables();
        if (!tables.isEmpty())
            QGuiApplication::clipboard()->setText(FieldTableNamesText(tables));
    } else if (focused == lstColumn) {
        const QList<TFieldColumn> columns = SelectedColumns();
        QStringList aliases;
        // Aliases are asked for all selected tables, even those without a selected column, because
        // a column refers to its alias by position among all of them.
        if (columns.isEmpty() || !askAliases(SelectedTables(), aliases))
            return;
        QGuiApplication::clipboard()->setText(FieldColumnNamesText(columns, aliases));
    }
}

void TfrmField::mnuCopySelectClick()
{
    const QStringList tables = SelectedTables();
    if (tables.isEmpty())
        return;
    QStringList aliases;
    if (!askAliases(tables, aliases))
        return;
    // The tables go in as they are listed: a synonym appears under its own name and the chosen
    // schema, although its columns were read from the target.
    copyStatement(FieldSelectSQL(FieldSchemaPrefix(Schema(), SessionSchema()), tables, aliases, SelectedColumns()));
}

void TfrmField::mnuCopyInsertClick()
{
    // The one selected entry, which the column list shows (the current entry may be
    // another one that a Ctrl+click just let go).
    const QStringList tables = SelectedTables();
    if (tables.size() != 1)
        return;
    copyStatement(FieldInsertSQL(FieldSchemaPrefix(Schema(), SessionSchema()), tables.first(), selectedColumnNames()));
}

void TfrmField::mnuCopyUpdateClick()
{
    // The menu item is off unless one entry is selected, but first() needs a list that is not
    // empty, so the count is tested here as well.
    const QStringList tables = SelectedTables();
    if (tables.size() != 1)
        return;
    copyStatement(FieldUpdateSQL(FieldSchemaPrefix(Schema(), SessionSchema()), tables.first(), selectedColumnNames()));
}

// ---------------------------------------------------------------- window

void TfrmField::btnExitClick()
{
    close();
}

void TfrmField::FormClose(TCloseAction &Action)
{
    // Hiding keeps the window with its lists, search texts and button states, and the owner's
    // reference stays usable for the next ShowWindow.
    Action = caHide;
}

void TfrmField::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Reads the table list again for the schema and kinds now chosen. The schema box itself is not
    // refilled; that happens in ShowWindow.
    RunGuarded([this] { LoadTableList(); });
}

void TfrmField::txtFindEnter(QLineEdit *Edit)
{
    ApplyNameCase(Edit);
}

bool TfrmField::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusIn && (Watched == txtFindTable || Watched == txtFindColumn))
        txtFindEnter(static_cast<QLineEdit *>(Watched));
    else if (Event->type() == QEvent::Resize && Watched == lstColumn->viewport())
        FormResize();
    else if ((Event->type() == QEvent::Resize || Event->type() == QEvent::Move)
             && (Watched == pnlColumn || Watched == lstTable))
        pnlColumnResize();
    // The filter only watches: each event is still passed on, so the controls handle their own
    // focus and resize as usual.
    return TktForm::eventFilter(Watched, Event);
}

void TfrmField::FormResize()
{
    // The name column gets what the type column leaves: a viewport of 267 with a type column of
    // 120 gives 147. A viewport of 100 would give -20, so 20 is the least.
    lstColumn->setColumnWidth(0, std::max(lstColumn->viewport()->width() - lstColumn->columnWidth(1), 20));
}

void TfrmField::pnlColumnResize()
{
    // The table search ends where the table list ends; the column search spans the
    // column panel.
    QWidget *pnlFind = txtFindTable->parentWidget();
    const int height = pnlFind->height();
    const int labelWidth = lblFind->sizeHint().width();
    lblFind->setGeometry(2, 0, labelWidth, height);
    const int tableLeft = labelWidth + 6;
    // The list and the search panel have different parents, so both positions are taken in window
    // coordinates and subtracted. If the list ends at 217 and the panel starts at 2, the right
    // edge is 215; with a label 30 wide the field starts at 36 and is 179 wide.
    const int tableRight = lstTable->mapTo(this, QPoint(lstTable->width(), 0)).x() - pnlFind->mapTo(this, QPoint()).x();
    txtFindTable->setGeometry(tableLeft, 0, std::max(tableRight - tableLeft, 20), height);
    const int columnLeft = pnlColumn->mapTo(this, QPoint()).x() - pnlFind->mapTo(this, QPoint()).x();
    // The floor of 20 keeps the field usable when the column panel is squeezed.
    txtFindColumn->setGeometry(columnLeft, 0, std::max(pnlColumn->width(), 20), height);
}

void TfrmField::LoadFormLayout()
{
    // A key that cannot be opened reads as the defaults.
    TktRegistry reg;
    reg.OpenKey(fieldLayoutKey(), false);
    // Only 2 restores a maximized window; a missing value reads as 0 and takes the normal path
    // with size and placement.
    const int state = reg.GetInteger(QStringLiteral("WindowState"), 0);
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else {
        // Normal (a minimized window comes back normal) next to the mouse pointer, kept
        // on the screen: opened from a pointer near an edge it would otherwise hang off it.
        resize(reg.GetInteger(QStringLiteral("Width"), DesignSize.width()),
               reg.GetInteger(QStringLiteral("Height"), DesignSize.height()));
        PlaceAtCursor(*this, QCursor::pos());
    }
    // A stored width below the list's minimum is raised to it, so 10 becomes 30. The column panel
    // gets the rest of the window, at least 1.
    const int tableWidth = std::max(reg.GetInteger(QStringLiteral("TableWidth"), TableListWidth), TableListMinimum);
    splField->setSizes({tableWidth, std::max(width() - tableWidth, 1)});
}

void TfrmField::SaveFormLayout()
{
    TktRegistry reg;
    if (!reg.OpenKey(fieldLayoutKey(), true))
        return;
    // This runs from the destructor, and an exception leaving a destructor ends the program, so
    // errors from the settings store must stop here.
    try {
        WriteWindowPlacement(reg, *this);
        // The same value name is read back in LoadFormLayout, so the two must change together.
        reg.WriteInteger(QStringLiteral("TableWidth"), lstTable->width());
    } catch (const std::exception &) {
        // The layout is a convenience; a settings store that refuses it changes nothing.
    }
}
