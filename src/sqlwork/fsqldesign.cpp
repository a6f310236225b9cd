// The SQL window's visual designer: the designer and its column grid above the editor,
// their tool bars and menus, the table picker, the join dialog, and tables dropped from
// the object list.
#include "sqlwork/fsql.h"

#include "connection/fobject.h"
#include "connection/objlistitem.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "core/fmain.h"
#include "core/fmainworkspace.h"
#include "core/ktapp.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "sqlwork/fsqlbldconnect.h"
#include "sqlwork/ftablelist.h"
#include "sqlwork/ktsqlbld.h"

#include <QAction>
#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Keeps a drawn design and the statement in the editor in step. createDesigner builds the
// controls, the designer above and its column grid below. Added tables, edited joins and moved or
// deleted column rows end in DesignToSQL, which writes the statement from the design; showing the
// panel or loading a text goes the other way, through SQLToDesign, and only while the panel is not
// hidden. Tables come from the picker or from a drag onto the designer's background, and both ways
// meet in AddDesignTables.
struct TypeItem {
    TktSQLType Type;
    const char *Caption;
    const char *Name;
};
// The entries of the type menu in menu order; createDesigner makes each action's caption, object
// name, data and handler from its row.
constexpr TypeItem kTypeItems[] = {
    {sqltSelect, "SELECT", "mnuSQLSelect"},       {sqltInsert, "INSERT", "mnuSQLInsert"},
    {sqltUpdate, "UPDATE", "mnuSQLUpdate"},       {sqltDelete, "DELETE", "mnuSQLDelete"},
    {sqltCreateView, "CREATE VIEW", "mnuSQLCreateView"},
};

QToolButton *toolButton(QToolBar *bar, const char *name, const QString &text)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(text);
    bar->addWidget(button);
    return button;
}

} // namespace

// Must run before the other designer methods: UpdateDesignActions, textLoaded and the button
// handlers use SQLDesign, grdColumn and pnlBuild without a null check.
void TfrmSQL::createDesigner(QWidget *Parent)
{
    pnlBuild = new QWidget(Parent);
    pnlBuild->setObjectName(QStringLiteral("pnlBuild"));
    pnlBuild->setMinimumHeight(60);
    auto *buildLayout = new QVBoxLayout(pnlBuild);
    buildLayout->setContentsMargins(0, 0, 0, 0);
    splDesign = new QSplitter(Qt::Vertical, pnlBuild);
    splDesign->setObjectName(QStringLiteral("splDesign"));
    splDesign->setChildrenCollapsible(false);
    buildLayout->addWidget(splDesign);

    pnlDesign = new QWidget(splDesign);
    pnlDesign->setObjectName(QStringLiteral("pnlDesign"));
    pnlDesign->setMinimumHeight(60);
    auto *designLayout = new QHBoxLayout(pnlDesign);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->setSpacing(0);
    tolDesign = new QToolBar(pnlDesign);
    tolDesign->setObjectName(QStringLiteral("tolDesign"));
    tolDesign->setOrientation(Qt::Vertical);
    tolDesign->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnSQLType = toolButton(tolDesign, "btnSQLType", QStringLiteral("SQLタイプ選択"));
    actInsTable = new QAction(QStringLiteral("テーブル追加(&I)"), this);
    actInsTable->setObjectName(QStringLiteral("actInsTable"));
    actDelTable = new QAction(QStringLiteral("テーブル削除(&D)"), this);
    actDelTable->setObjectName(QStringLiteral("actDelTable"));
    btnInsTable = toolButton(tolDesign, "btnInsTable", actInsTable->text());
    // The button takes its text and enabled state from the action, so UpdateDesignActions switches
    // the button and the context menu entry together.
    btnInsTable->setDefaultAction(actInsTable);
    btnDelTable = toolButton(tolDesign, "btnDelTable", actDelTable->text());
    btnDelTable->setDefaultAction(actDelTable);
    connect(actInsTable, &QAction::triggered, this, &TfrmSQL::actInsTableExecute);
    connect(actDelTable, &QAction::triggered, this, &TfrmSQL::actDelTableExecute);

    SQLDesign = new TktSQLDesigner(pnlDesign);
    // An empty font name in the options falls back to monospace, and a size of 0 or less keeps the
    // default size, since setPointSize needs a positive value.
    QFont font(Option.DiagramFontName.isEmpty() ? QStringLiteral("monospace") : Option.DiagramFontName);
    if (Option.DiagramFontSize > 0)
        font.setPointSize(Option.DiagramFontSize);
    font.setFixedPitch(true);
    SQLDesign->setFont(font);
    SQLDesign->setContextMenuPolicy(Qt::CustomContextMenu);
    popSQLDesign = new QMenu(this);
    popSQLDesign->setObjectName(QStringLiteral("popSQLDesign"));
    popSQLDesign->addActions({actInsTable, actDelTable});
    connect(SQLDesign, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popSQLDesign->popup(SQLDesign->mapToGlobal(p)); });
    // Drops land on the designer's inner background widget, so that widget accepts them and this
    // window handles them in eventFilter.
    SQLDesign->BackGround()->setAcceptDrops(true);
    SQLDesign->BackGround()->installEventFilter(this);
    SQLDesign->OnConnectDblClick = [this](QObject *, TktSQLBuildConnect *c) { SQLDesignConnectDblClick(c); };
    designLayout->addWidget(SQLDesign, 1);
    designLayout->addWidget(tolDesign);

    popSQLType = new QMenu(this);
    popSQLType->setObjectName(QStringLiteral("popSQLType"));
    auto *typeGroup = new QActionGroup(popSQLType);
    for (const TypeItem &item : kTypeItems) {
        QAction *action = popSQLType->addAction(QString::fromLatin1(item.Caption));
        action->setObjectName(QString::fromLatin1(item.Name));
        action->setCheckable(true);
        action->setData(int(item.Type));
        typeGroup->addAction(action);
        const TktSQLType type = item.Type;
        connect(action, &QAction::triggered, this, [this, type] { mnuSQLSelectClick(type); });
    }
    connect(popSQLType, &QMenu::aboutToShow, this, &TfrmSQL::popSQLTypePopup);
    connect(btnSQLType, &QToolButton::clicked, this,
            [this] { popSQLType->popup(btnSQLType->mapToGlobal(QPoint(0, btnSQLType->height()))); });

    auto *columnPanel = new QWidget(splDesign);
    columnPanel->setObjectName(QStringLiteral("pnlColumn"));
    auto *columnLayout = new QHBoxLayout(columnPanel);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    grdColumn = new TktStringGrid(columnPanel);
    grdColumn->setObjectName(QStringLiteral("grdColumn"));
    grdColumn->SetGridMode(geAccess);
    grdColumn->SetOptions(grdColumn->Options() | goEditing | goColSizing);
    QFont gridFont(Option.GridFontName.isEmpty() ? QStringLiteral("monospace") : Option.GridFontName);
    if (Option.GridFontSize > 0)
        gridFont.setPointSize(Option.GridFontSize);
    gridFont.setFixedPitch(true);
    grdColumn->setFont(gridFont);
    // A row is as high as the font size plus 6: size 10 gives 16.
    if (Option.GridFontSize > 0)
        grdColumn->SetDefaultRowHeight(Option.GridFontSize + 6);
    tolColumn = new QToolBar(columnPanel);
    tolColumn->setObjectName(QStringLiteral("tolColumn"));
    tolColumn->setOrientation(Qt::Vertical);
    tolColumn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnInsColumn = toolButton(tolColumn, "btnInsColumn", QStringLiteral("列の追加"));
    btnDelColumn = toolButton(tolColumn, "btnDelColumn", QStringLiteral("列の削除"));
    btnUpColumn = toolButton(tolColumn, "btnUpColumn", QStringLiteral("上に移動"));
    btnDownColumn = toolButton(tolColumn, "btnDownColumn", QStringLiteral("下に移動"));
    connect(btnInsColumn, &QToolButton::clicked, this, &TfrmSQL::btnInsColumnClick);
    connect(btnDelColumn, &QToolButton::clicked, this, &TfrmSQL::btnDelColumnClick);
    connect(btnUpColumn, &QToolButton::clicked, this, &TfrmSQL::btnUpColumnClick);
    connect(btnDownColumn, &QToolButton::clicked, this, &TfrmSQL::btnDownColumnClick);
    columnLayout->addWidget(grdColumn, 1);
    columnLayout->addWidget(tolColumn);
    // Neither part of the designer gets lower than its buttons: a button below the
    // part's edge would only be reached through the bar's overflow arrow.
    pnlDesign->setMinimumHeight(std::max(pnlDesign->minimumHeight(), tolDesign->sizeHint().height()));
    columnPanel->setMinimumHeight(tolColumn->sizeHint().height());
    // pnlDesign is already a child of the splitter; adding both in turn fixes the order, design at
    // index 0 and columns at 1, so the stretch factor goes to the column grid.
    splDesign->addWidget(pnlDesign);
    splDesign->addWidget(columnPanel);
    splDesign->setStretchFactor(1, 1);

    // The designer is given this same grid, which is why the row buttons can change its cells and
    // then just call DesignToSQL.
    SQLDesign->SetGrid(grdColumn);
    grdColumn->SetHeader({QStringLiteral("項目名/式"), QStringLiteral("別名"), QStringLiteral("表示"), QStringLiteral("ソート"),
                          QStringLiteral("ソート順序"), QStringLiteral("グルーピング"), QStringLiteral("抽出条件")});
    grdColumn->Save();
    pnlBuild->hide();
}

// Divides the window anew each time the designer opens, with a quarter of the height below the
// command row as the unit h. A window 640 high with a bar of 40 gives h = 150: the SQL panel asks
// for 450, of which 300 go to the designer and 150 to the editor, and the second pane gets what
// remains of the first two, at least 1.
void TfrmSQL::btnShowDesignClick()
{
    const int h = std::max(height() - BarHeight(), 4) / 4;
    if (btnShowDesign->isChecked()) {
        pnlBuild->show();
        QList<int> sizes = splSQL->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        splSQL->setSizes({3 * h, std::max(total - 3 * h, 1), sizes.value(2)});
        splBuild->setSizes({2 * h, h});
        splDesign->setSizes({h, h});
    } else {
        pnlBuild->hide();
    }
    FShowBuild = btnShowDesign->isChecked();
    txtSQL->CloseCodeAssist();
    UpdateDesignActions();
    // The text may have been edited while the designer was hidden, so the design is read from it
    // anew.
    if (!pnlBuild->isHidden())
        SQLDesign->SQLToDesign();
}

void TfrmSQL::textLoaded()
{
    if (!pnlBuild->isHidden())
        SQLDesign->SQLToDesign();
}

void TfrmSQL::UpdateDesignActions()
{
    const TktSQLType type = SQLDesign->SQLType();
    // An empty design takes a first table for any statement type, further ones only for a query:
    // an INSERT design with one table disables the action.
    actInsTable->setEnabled(SQLDesign->Tables().isEmpty() || type == sqltSelect || type == sqltCreateView);
    actDelTable->setEnabled(SQLDesign->Selected() != nullptr);
}

void TfrmSQL::AddDesignTables(const QStringList &Names)
{
    if (Names.isEmpty())
        return;
    const TktSQLType type = SQLDesign->SQLType();
    const bool query = type == sqltSelect || type == sqltCreateView;
    for (const QString &name : Names) {
        SQLDesign->AddTable(name);
        if (!query)
            break;
    }
    SQLDesign->DesignToSQL();
    UpdateDesignActions();
}

void TfrmSQL::actInsTableExecute()
{
    // The picker needs an object window as its owner; with any other connection window, or none,
    // the command does nothing.
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    QStringList names;
    TfrmTableList::ShowWindow(owner, names);
    AddDesignTables(names);
}

void TfrmSQL::actDelTableExecute()
{
    delete SQLDesign->Selected();
    UpdateDesignActions();
}

void TfrmSQL::SQLDesignConnectDblClick(TktSQLBuildConnect *AConnect)
{
    // True can mean that the join was deleted, so AConnect must not be touched below; the redraw
    // and the new text come from the designer alone.
    if (!TfrmSQLBldConnect::ShowWindow(AConnect))
        return;
    SQLDesign->BackGround()->update();
    SQLDesign->DesignToSQL();
}

// Checking an entry by code emits toggled but not triggered, so marking the current type does not
// run mnuSQLSelectClick.
void TfrmSQL::popSQLTypePopup()
{
    for (QAction *action : popSQLType->actions())
        action->setChecked(action->data().toInt() == int(SQLDesign->SQLType()));
}

// A view asks for its name first, and cancelling leaves both type and name as they were. Going
// from SELECT to CREATE VIEW or back runs through keepDesign; the other choices call SetSQLType
// without the flag. Only the two query types call DesignToSQL from here.
void TfrmSQL::mnuSQLSelectClick(TktSQLType Type)
{
    // Between a query and a view of it the design stays as it is.
    const auto keepDesign = [this](TktSQLType type) {
        SQLDesign->SetSQLDesign(true);
        // The guard clears the flag on every way out, an exception from SetSQLType included.
        const auto done = qScopeGuard([this] { SQLDesign->SetSQLDesign(false); });
        SQLDesign->SetSQLType(type);
    };
    if (Type == sqltCreateView) {
        QString name = SQLDesign->ViewName();
        if (!ShowInputDialog(ApplicationTitle, QStringLiteral("ビュー名"), name, {}, false))
            return;
        SQLDesign->SetViewName(name);
        if (SQLDesign->SQLType() == sqltSelect)
            keepDesign(Type);
        else
            SQLDesign->SetSQLType(Type);
    } else if (Type == sqltSelect && SQLDesign->SQLType() == sqltCreateView) {
        keepDesign(Type);
    } else {
        SQLDesign->SetSQLType(Type);
    }
    if (Type == sqltSelect || Type == sqltCreateView)
        SQLDesign->DesignToSQL();
    UpdateDesignActions();
}

void TfrmSQL::btnInsColumnClick()
{
    // Row 0 is the header, so a new row goes in at row 1 at the earliest.
    grdColumn->InsertRow(std::max(grdColumn->Row(), 1));
}

void TfrmSQL::btnDelColumnClick()
{
    const int row = grdColumn->Row();
    if (row < 1)
        return;
    // The last row is emptied, not removed, so the grid keeps at least one row below the header:
    // with 5 rows, rows 1 to 3 are deleted and row 4 is cleared.
    if (row < grdColumn->RowCount() - 1) {
        grdColumn->DeleteRow(row);
    } else {
        for (int c = 0; c < grdColumn->ColCount(); ++c)
            grdColumn->SetCells(c, row, QString());
    }
    SQLDesign->DesignToSQL();
}

// Swaps the contents of two rows through a copy, as the first write overwrites Row. The cursor
// moves to Other, so repeated clicks keep carrying the same row along.
void TfrmSQL::exchangeColumnRows(int Row, int Other)
{
    const QStringList cells = grdColumn->Rows(Row);
    grdColumn->SetRows(Row, grdColumn->Rows(Other));
    grdColumn->SetRows(Other, cells);
    grdColumn->SetRow(Other);
    SQLDesign->DesignToSQL();
}

void TfrmSQL::btnUpColumnClick()
{
    if (grdColumn->Row() > 1)
        exchangeColumnRows(grdColumn->Row(), grdColumn->Row() - 1);
}

void TfrmSQL::btnDownColumnClick()
{
    // A row moved down does not land in the last row: with 5 rows, rows 1 and 2 can move and row 3
    // stays.
    if (grdColumn->Row() >= 1 && grdColumn->Row() < grdColumn->RowCount() - 2)
        exchangeColumnRows(grdColumn->Row(), grdColumn->Row() + 1);
}

// Compares the source by address, so the object list of another connection window is refused
// although it is the same kind of list. A drag from another program has no source and is refused
// as well.
bool TfrmSQL::IsTableDragSource(QObject *Source) const
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    return Source && ((owner && Source == owner->lstObject) || (frmMain && Source == frmMain->lstWorkSpace));
}

QStringList TfrmSQL::DraggedTables(QObject *Source) const
{
    QStringList names;
    if (!IsTableDragSource(Source))
        return names;
    // The workspace list is dealt with first: what remains can only be the owner's lstObject,
    // which the cast below relies on.
    if (frmMain && Source == frmMain->lstWorkSpace)
        return SelectedWorkSpaceTables(frmMain->lstWorkSpace);
    auto *list = static_cast<TktListView *>(Source);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        const TObjType kind = ItemImageIndex(item);
        // Other selected kinds are passed over, so a mixed selection still gives its tables and
        // views, each named with its schema.
        if (item->isSelected() && (kind == otTable || kind == otView))
            names.append(QuoteCatalogName(ItemSubItem(item, siSchema), item->text(0)));
    }
    return names;
}

bool TfrmSQL::eventFilter(QObject *watched, QEvent *event)
{
    if (SQLDesign && watched == SQLDesign->BackGround()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *e = static_cast<QDropEvent *>(event);
            if (IsTableDragSource(e->source()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            // A drag that holds no table or view gives an empty list, and AddDesignTables then
            // leaves design and text alone.
            const QStringList names = DraggedTables(e->source());
            e->acceptProposedAction();
            AddDesignTables(names);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            UpdateDesignActions();
    }
    return TktForm::eventFilter(watched, event);
}
