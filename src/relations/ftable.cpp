// The table editor's window: its pages, actions and layout, the page loads, the compile's
// checks and script, drop, save and print. The load is in ftableload.cpp, the constraint
// list in ftablecons.cpp, the catalog statements in tablesql and the DDL in tableddl.
#include "relations/ftable.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"
#include "relations/ddlscript.h"
#include "relations/fracross.h"
#include "relations/fragrant.h"
#include "relations/frapartition.h"
#include "relations/frapolicy.h"
#include "relations/frastorage.h"
#include "relations/indexsql.h"
#include "relations/tabledata.h"
#include "relations/tableddl.h"
#include "relations/tablecatalog.h"
#include "relations/tablerecreate.h"
#include "relations/tablesql.h"
#include "controls/rdata.h"
#include "sqlwork/fsql.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The column grid's titles, design widths and edit styles.
const struct {
    // createDefinePage looks the entries up by column number, so their order must be that of the
    // cg constants. The array has cgCount elements: a column added there without an entry here
    // would have a null title and width 0. Titles are read as UTF-8.
    const char *Title;
    int Width;
    TktGridEditStyle Style;
} ColumnGridCols[cgCount] = {
    {"主キー", 48, geCheckBox},  {"項目名", 175, geSimple},   {"型", 100, gePickList}, {"長さ", 92, geSimple},
    {"必須", 39, geCheckBox},    {"省略時値", 107, geEllipsis}, {"コメント", 133, geEllipsis},
};

} // namespace

// The order of the steps matters. The actions come before the controls, because the toolbars and
// menus take them in, and the queries get their texts before they are bound. UpdateActions is
// hooked up last, as it reads the pages and the column grid, which must exist by then.
TfrmTable::TfrmTable(QObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                     int DefTopRecord, bool Shown)
    : TfrmObjectEditor(AOwner, u"TABLE"_s, Shown), FOpenMode(OpenMode)
{
    setObjectName(u"frmTable"_s);
    SetObjType(otTable);
    createActions();
    createControls();
    PrepareQueries();
    BindQueries();
    fraTableData->SetOwner(OwnerForm());
    if (DefTopRecord > 0)
        txtRecord->setText(QString::number(DefTopRecord));
    cmbSchema->setCurrentText(Schema);
    txtName->setText(ObjectName);
    ToastObjectOpen = false;
    // The flag is part of the shared options and not of this window. BuildScript turns it on for
    // the storage frames, and a newly opened table window starts with it off.
    Option.flgCallFromTbl = false;
    FollowActions([this] { UpdateActions(); });
}

TfrmTable::~TfrmTable()
{
    // The data page's rows are let go before the grids that show them.
    if (fraTableData && fraTableData->fraData)
        fraTableData->fraData->qryData->Close();
}

QWidget *TfrmTable::Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                           int DefTopRecord)
{
    // A new table has no name yet, so there is no open window to look for; several new tables can
    // be edited side by side.
    if (!ObjectName.isEmpty())
        BringForwardOpenWindow(staticMetaObject, EditorCaption(AOwner, u"TABLE - "_s, 4, Schema, ObjectName));
    // Without a name there is nothing to show on another page, so the requested mode gives way to
    // the definition page.
    const TOpenMode mode = ObjectName.isEmpty() ? omDefine : Mode;
    return ShowEditor(std::make_unique<TfrmTable>(AOwner, Schema, ObjectName, mode, DefTopRecord), mode,
                      ObjectName.isEmpty());
}

void TfrmTable::PrepareQueries()
{
    // Without an owner form the version is 0. Only the table row's statement is built for a
    // version; the others have one text for each server.
    const int ver = OwnerForm() ? OwnerForm()->DBVer : 0;
    qryTable = NewQuery("qryTable", TableRowSQL(ver));
    qryColumn = NewQuery("qryColumn", TableColumnGridSQL());
    qrySpaceDef = NewQuery("qrySpaceDef", DefaultTablespaceSQL());
    qryConst = NewQuery("qryConst", TableConstraintsSQL());
    qryIndex = NewQuery("qryIndex", TableIndexesSQL());
    qryTrigger = NewQuery("qryTrigger", TableTriggersSQL());
    qryCheck = NewQuery("qryCheck", CheckExpressionsSQL());
    // Has no statement of its own: the code assistance on the source page gets this query to work
    // with.
    qrySQL = NewQuery("qrySQL", QString());
}

// ---- Building ---------------------------------------------------------------------------

void TfrmTable::createActions()
{
    actDataGenerate = new QAction(u"生成(&W)"_s, this);
    actDataGenerate->setObjectName(u"actDataGenerate"_s);
    actColUp = new QAction(u"上へ移動"_s, this);
    actColUp->setObjectName(u"actColUp"_s);
    actColUp->setToolTip(u"上へ移動"_s);
    actColDown = new QAction(u"下へ移動"_s, this);
    actColDown->setObjectName(u"actColDown"_s);
    actColDown->setToolTip(u"下へ移動"_s);
    // The hints are UTF-8 literals in a plain table. Most of its actions are made by the base
    // class, which is why they are given their texts here after construction.
    const struct {
        QAction *Action;
        const char *Hint;
    } hints[] = {
        {actCompile, "現在の設定値を元にオブジェクトを作成・修正します。"},
        {actRefresh, "表示中の情報を変更前の状態に戻します。"},
        {actDelete, "オブジェクトを削除します。"},
        {actDataGenerate, "テストデータを生成します。"},
        {actExit, "画面を閉じます。"},
    };
    for (const auto &h : hints)
        h.Action->setToolTip(QString::fromUtf8(h.Hint));
    connect(actDelete, &QAction::triggered, this, &TfrmTable::actDeleteExecute);
    connect(actDataGenerate, &QAction::triggered, this, &TfrmTable::actDataGenerateExecute);
    connect(actPrint, &QAction::triggered, this, &TfrmTable::actPrintExecute);
    connect(actSave, &QAction::triggered, this, &TfrmTable::actSaveExecute);
    connect(actColUp, &QAction::triggered, this, &TfrmTable::actColUpExecute);
    connect(actColDown, &QAction::triggered, this, &TfrmTable::actColDownExecute);
    mnuTable = AddMainMenu(Named(new QMenu(u"TABLE(&O)"_s, this), "mnuTable"));
    mnuTable->addActions({actCompile, actDelete, actDataGenerate});
    mnuTable->addSeparator();
    mnuTable->addAction(actPrint);
}

void TfrmTable::createControls()
{
    tolCmd = AddOutputCommandBar({actCompile, actDataGenerate}, btnOutput, popOutput);
    pnlName = AddNamePanel(tolCmd, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });

    // The tabs appear in the order in which the pages are added here. The code elsewhere compares
    // page pointers and not numbers, so moving a page changes only what the user sees.
    tabDefine = createDefinePage();
    pagObject->addTab(tabDefine, u"定義情報"_s);

    tabSource = AddSourcePage(txtSource);
    fraTableData = new TfraTableData;
    tabData = AddFilledPage("tabData", u"データ"_s, fraTableData, "fraTableData");
    // An alias for the edit inside the data frame, not a control of this window. The constructor
    // writes the requested record number through it.
    txtRecord = fraTableData->txtRecord;
    fraTableData->OnReload = [this] { Reload(this); };
    // The callback starts from a control's event, with no caller above it to handle an exception.
    // An EAbort means the action was called off and is dropped silently; other errors are shown.
    fraTableData->OnRequery = [this] {
        try {
            pagObjectChange();
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            ShowException(e);
        }
    };

    fraStorage = new TfraStorage(this);
    tabStorage = AddFilledPage("tabStorage", u"領域情報"_s, fraStorage, "fraStorage");
    fraPartition = new TfraPartition(this);
    tabPartition = AddFilledPage("tabPartition", u"パーティション"_s, fraPartition, "fraPartition");
    fraPolicy = new TfraPolicy(this);
    tabPolicy = AddFilledPage("tabPolicy", u"行ポリシー"_s, fraPolicy, "fraPolicy");
    tabGrant = AddGrantPage(fraGrant);
    tabCross = AddCrossPage(fraCross);

    OnNameEdited([this] { Changed(); });
    // textEdited is emitted for typing only, not for setText, so filling in the comment during a
    // load does not mark the table modified.
    connect(txtComment, &QLineEdit::textEdited, this, [this] { Changed(); });
    // The editor also reports text set by the program, which is why a load has to be told apart by
    // FLoading.
    txtSource->OnChange = [this](TEditorCore *) {
        if (!FLoading)
            Changed();
    };
    ConnectPages();
    SetReportList(mnuTable, popOutput, otTable);
}

QWidget *TfrmTable::createDefinePage()
{
    auto *page = Named(new QWidget, "tabDefine");
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"コメント"_s, page));
    txtComment = Named(new TktStrEdit(page), "txtComment");
    top->addWidget(txtComment, 1);
    tolColumn = Named(new QToolBar(page), "tolColumn");
    tolColumn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnColInsert = Named(new QToolButton(tolColumn), "btnColInsert");
    btnColInsert->setText(u"列の追加"_s);
    btnColInsert->setToolTip(u"列の追加"_s);
    btnColDelete = Named(new QToolButton(tolColumn), "btnColDelete");
    btnColDelete->setText(u"列の削除"_s);
    btnColDelete->setToolTip(u"列の削除"_s);
    tolColumn->addWidget(btnColInsert);
    tolColumn->addWidget(btnColDelete);
    tolColumn->addAction(actColUp);
    tolColumn->addAction(actColDown);
    top->addWidget(tolColumn);
    layout->addLayout(top);
    connect(btnColInsert, &QToolButton::clicked, this, &TfrmTable::btnColInsertClick);
    connect(btnColDelete, &QToolButton::clicked, this, &TfrmTable::btnColDeleteClick);

    splConst = Named(new QSplitter(Qt::Vertical, page), "splConst");
    grdColumn = Named(new TktStringGrid(splConst), "grdColumn");
    grdColumn->SetColCount(cgCount);
    // The title and one empty row. The last row is kept for entering a new column, and IsRecreate,
    // ColumnsAndKeysAsLoaded and UpdateActions leave it out by stopping at RowCount() - 1.
    grdColumn->SetRowCount(2);
    grdColumn->SetFixedRows(1);
    grdColumn->SetFixedCols(0);
    QStringList titles;
    for (int c = 0; c < cgCount; ++c) {
        titles << QString::fromUtf8(ColumnGridCols[c].Title);
        grdColumn->SetColWidths(c, ColumnGridCols[c].Width);
        grdColumn->SetEditStyles(c, ColumnGridCols[c].Style);
    }
    grdColumn->SetHeader(titles);
    grdColumn->SetGridMode(geAccess);
    grdColumn->SetOptions(grdColumn->Options() | goEditing | goColSizing);
    grdColumn->OnSelectCell = [this](TktStringGrid *, int ACol, int ARow, bool &CanSelect) {
        grdColumnSelectCell(ACol, ARow, CanSelect);
    };
    grdColumn->OnSetEditText = [this](TktStringGrid *, int ACol, int ARow, const QString &Value) {
        grdColumnSetEditText(ACol, ARow, Value);
    };
    grdColumn->OnGetPickListitems = [this](TktStringGrid *, int ACol, int, QStringList &Items) {
        // Only the type column has a pick list.
        if (ACol != cgType)
            return;
        // The type names are read when the list is first needed and kept for the window's
        // lifetime. If the read fails, the error is shown and the list stays empty, so the next
        // drop-down tries again.
        if (FDataType.isEmpty()) {
            if (auto *owner = qobject_cast<TfrmObject *>(OwnerForm())) {
                try {
                    owner->GetDataType(FDataType, otTable);
                } catch (const std::exception &e) {
                    ShowException(e);
                }
            }
        }
        Items = FDataType;
    };
    grdColumn->OnEditButtonClick = [this](QObject *) { grdColumnEditButtonClick(); };
    grdColumn->OnShowEditor = [](TktStringGrid *, int ACol, int, TktInplaceEditor *Editor) {
        // Type names and sizes are typed in plain letters.
        Editor->setAttribute(Qt::WA_InputMethodEnabled, ACol != cgType && ACol != cgLength);
    };
    grdColumn->installEventFilter(this);
    splConst->addWidget(grdColumn);

    pnlConst = Named(new QWidget(splConst), "pnlConst");
    auto *constLayout = new QVBoxLayout(pnlConst);
    constLayout->setContentsMargins(0, 0, 0, 0);
    lstConst = Named(new TktTreeView(pnlConst), "lstConst");
    lstConst->setColumnCount(3);
    lstConst->setHeaderLabels({u"名前"_s, u"タイプ"_s, u"パラメータ"_s});
    lstConst->header()->resizeSection(0, 180);
    lstConst->header()->resizeSection(1, 120);
    lstConst->header()->setStretchLastSection(true);
    lstConst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstConst->setContextMenuPolicy(Qt::CustomContextMenu);
    lstConst->setStyleSheet(u"QTreeView::item:selected { color: white; background: palette(highlight); }"_s);
    lstConst->installEventFilter(this);
    constLayout->addWidget(lstConst);
    splConst->addWidget(pnlConst);
    splConst->setStretchFactor(0, 2);
    splConst->setStretchFactor(1, 1);
    layout->addWidget(splConst, 1);
    connect(splConst, &QSplitter::splitterMoved, this, [this] { FitCommentColumn(); });

    popConst = Named(new QMenu(this), "popConst");
    mnuConstOpen = popConst->addAction(u"開く(&O)"_s);
    mnuConstOpen->setObjectName(u"mnuConstOpen"_s);
    mnuConstDelete = popConst->addAction(u"削除(&D)"_s);
    mnuConstDelete->setObjectName(u"mnuConstDelete"_s);
    mnuConstNew = popConst->addAction(u"新規作成(&N)"_s);
    mnuConstNew->setObjectName(u"mnuConstNew"_s);
    connect(mnuConstOpen, &QAction::triggered, this, &TfrmTable::mnuConstOpenClick);
    connect(mnuConstDelete, &QAction::triggered, this, &TfrmTable::mnuConstDeleteClick);
    connect(mnuConstNew, &QAction::triggered, this, &TfrmTable::mnuConstNewClick);
    // popConstPopup runs before the menu opens, so its entries fit the selected item. The Delete
    // key goes the same way in eventFilter.
    connect(lstConst, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        popConstPopup();
        popConst->popup(lstConst->viewport()->mapToGlobal(Pos));
    });
    connect(lstConst, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *, int) { mnuConstOpenClick(); });
    // Checks come into view: their expressions are read then.
    lstConst->OnScroll = [this](QObject *) { FillShownChecksLater(); };
    connect(lstConst, &QTreeWidget::itemExpanded, this, &TfrmTable::FillShownChecksLater);
    lstConst->viewport()->installEventFilter(this);
    return page;
}

void TfrmTable::FillShownChecksLater()
{
    // A timer of 0 ms runs the read after the current event has been handled, when the tree has
    // taken its new position. Having the window as context, the call is dropped if the window is
    // gone by then. Errors are shown here because nothing above the timer could catch them.
    QTimer::singleShot(0, this, [this] {
        try {
            FillCheckExpressions(false);
        } catch (const std::exception &e) {
            ShowException(e);
        }
    });
}

void TfrmTable::FirstShown()
{
    // The constraint list keeps its remembered height, a third of the page by default.
    const int total = splConst->height();
    // A remembered height is cut so that the column grid keeps 40 pixels. In a splitter 600 high,
    // 700 becomes 560 and no remembered height gives 200. Zero and the registry default of -1 both
    // count as not remembered.
    const int constHeight = FConstHeight > 0 ? std::min(FConstHeight, total - 40) : total / 3;
    splConst->setSizes({total - constHeight, constHeight});
    FitCommentColumn();
}

void TfrmTable::resizeEvent(QResizeEvent *Event)
{
    TfrmObjectEditor::resizeEvent(Event);
    FitCommentColumn();
}

void TfrmTable::FitCommentColumn()
{
    // The comment column takes what the others leave. The design widths before it add up to 561:
    // in a viewport 800 wide it gets 800 - 561 - 8 = 231, in one of 600 the remaining 31 is raised
    // to the minimum of 60.
    int used = 0;
    for (int c = 0; c < cgComment; ++c)
        used += grdColumn->ColWidths(c);
    grdColumn->SetColWidths(cgComment, std::max(60, grdColumn->viewport()->width() - used - 8));
}

void TfrmTable::LoadFormLayout()
{
    TfrmObjectEditor::LoadFormLayout();
    TktRegistry reg;
    // Opened for reading only, so a first start does not create the key. FConstHeight then keeps
    // its value, and FirstShown uses a third of the height.
    if (reg.OpenKeyReadOnly(RegRoot + u"\\GUI\\TABLE"_s))
        FConstHeight = reg.GetInteger(u"ConstHeight"_s, -1);
}

void TfrmTable::SaveFormLayout()
{
    TfrmObjectEditor::SaveFormLayout();
    // A height that cannot be stored is only a lost convenience, so the error is swallowed and the
    // saving of the layout goes on.
    try {
        TktRegistry reg;
        if (reg.OpenKey(RegRoot + u"\\GUI\\TABLE"_s, true))
            reg.WriteInteger(u"ConstHeight"_s, pnlConst->height());
    } catch (const std::exception &) {
    }
}

// ---- State ------------------------------------------------------------------------------

bool TfrmTable::IsTemporary() const
{
    // Follows the type chosen in the storage page's list, so it is already true for a new table
    // that has not been created yet.
    return fraStorage->GetStorageMode() == ptTemp;
}

void TfrmTable::NewObjectChanged()
{
    // The name can be edited only until the table exists. From then on the name fields say which
    // table the window's reads and statements address.
    pnlName->setEnabled(IsNew());
    // These pages show what the server holds about a table, so there is nothing for them until it
    // has been created. Definition and storage stay visible because a new table is described
    // there.
    for (QWidget *page : {tabSource, tabData, tabPartition, tabGrant, tabCross}) {
        const int index = pagObject->indexOf(page);
        if (index >= 0)
            pagObject->setTabVisible(index, !IsNew());
    }
    // The policy page has a rule of its own, which asks for the server version as well as for the
    // new state.
    pagObject->setTabVisible(pagObject->indexOf(tabPolicy),
                             TfraPolicy::Available(OwnerForm() ? OwnerForm()->DBVer : 0, IsNew()));
    if (IsNew() && SourceMode == smShow)
        txtName->setFocus();
}

void TfrmTable::Changed()
{
    // Values set while loading come through the same handlers as the user's edits. FLoading keeps
    // them from marking the window modified.
    if (!FLoading)
        SetModified(true);
}

void TfrmTable::UpdateActions()
{
    actCompileUpdate();
    actSaveUpdate();
    const bool existing = !IsNew();
    const bool dataPage = pagObject->currentWidget() == tabData;
    actDelete->setEnabled(existing && !dataPage && !ToastObjectOpen);
    actDataGenerate->setEnabled(existing && !ToastObjectOpen);
    // Print and output are offered only while the form equals the stored table, so that what they
    // write is the table as it exists and not a half-edited state.
    actOutput->setEnabled(!Modified() && existing);
    actPrint->setEnabled(!Modified() && existing);
    // The title in row 0 and the empty last row do not take part in moving. With three columns
    // there are rows 0 to 4 and last is 4: up is possible in rows 2 and 3, down in rows 1 and 2.
    const int row = grdColumn->Row();
    const int last = grdColumn->RowCount() - 1;
    actColUp->setEnabled(row > 1 && row < last);
    actColDown->setEnabled(row >= 1 && row < last - 1);
}

// ---- Pages ------------------------------------------------------------------------------

void TfrmTable::LoadPage(int Index)
{
    // The index is not needed: the page is already the current one, and the widget pointers tell
    // which it is.
    Q_UNUSED(Index);
    if (pagObject->currentWidget() == tabData) {
        if (fraTableData->grdWhere->EditorMode())
            fraTableData->grdWhere->SetEditorMode(false);
    }
    // The table's definition is loaded for whichever page is shown, the data page included, and
    // the rows follow only after it. The actions are updated last, as they depend on the page and
    // on what was loaded.
    LoadOrClose([this] { LoadTable(); });
    if (pagObject->currentWidget() == tabData)
        ShowDataPage();
    UpdateActions();
}

void TfrmTable::ShowDataPage()
{
    SetModified(false);
    fraTableData->SetTable(cmbSchema->currentText(), txtName->text());
    fraTableData->ShowData();
}

// ---- Compile ----------------------------------------------------------------------------

void TfrmTable::Validate()
{
    if (txtName->text().isEmpty())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (cmbSchema->currentText().isEmpty())
        Refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s);
    // The columns are checked only where they are edited. On another page the user would be
    // pointed to a grid that is not in view.
    if (pagObject->currentWidget() == tabDefine) {
        bool named = false;
        for (int r = 1; r < grdColumn->RowCount(); ++r) {
            const QString name = grdColumn->Cells(cgName, r);
            // An unnamed row is refused only if it has a type, a length, a NOT NULL tick or a
            // default. A row without any of these is passed over, as the empty last row has to be;
            // a lone key tick or comment does not count as content.
            const bool content = !grdColumn->Cells(cgType, r).isEmpty() || !grdColumn->Cells(cgLength, r).isEmpty()
                                 || grdColumn->Cells(cgNotNull, r) == u"1"
                                 || !grdColumn->Cells(cgDefault, r).isEmpty();
            if (name.isEmpty() && content) {
                grdColumn->FocusCell(cgName, r);
                Refuse(grdColumn, u"列の名前を指定して下さい。"_s);
            }
            // The type is trimmed for the test, so a cell holding only blanks is refused like an
            // empty one.
            if (!name.isEmpty() && grdColumn->Cells(cgType, r).trimmed().isEmpty()) {
                grdColumn->FocusCell(cgType, r);
                Refuse(grdColumn, u"列の型を指定して下さい。"_s);
            }
            named = named || !name.isEmpty();
        }
        if (!named)
            Refuse(grdColumn, u"項目列を１つ以上指定して下さい。"_s);
    }
    // A table another session dropped meanwhile is named as such, before any statement.
    if (!IsNew()) {
        // The query is shared with the load, so it is closed before it gets new parameters. The
        // answer is taken while it is open, and it is closed again before a refusal can leave the
        // method.
        qryTable->Close();
        qryTable->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
        qryTable->ParamByName(u"TBLNAME"_s).SetAsString(txtName->text());
        qryTable->Open();
        const bool gone = qryTable->Eof();
        qryTable->Close();
        if (gone)
            Refuse(nullptr, u"テーブル "_s + cmbSchema->currentText() + u"."_s + txtName->text()
                                + u" が見つかりません。他のセッションで削除された可能性があります。"_s);
    }
    if (pagObject->currentWidget() == tabStorage) {
        try {
            fraStorage->Check();
        } catch (const std::exception &) {
            // An error in the storage page's check ends the compile without a further message.
            Abort();
        }
    }
}

bool TfrmTable::IsRecreate()
{
    // In these cases the columns need no comparison: a new table has nothing to alter, text from
    // the source page can contain any change, and the storage page reports what it has no ALTER
    // for.
    if (IsNew() || SourceMode == smText || pagObject->currentWidget() == tabSource || fraStorage->IsCreate())
        return true;
    if (!grdColumn->IsChanged())
        return false;
    // Each loaded row carries its original number with the name cell; a new row has 0. With
    // columns 1, 2, 3 loaded, the rows 1, 2, 3, 0 stay an ALTER that adds one column. The rows 1,
    // 3 need a re-creation because 3 comes where 2 is expected, and so do 1, 0, 2, 3 because the
    // new column is not last.
    const int last = grdColumn->RowCount() - 1;
    int existing = 0;
    for (int r = 1; r < last; ++r) {
        const int ordinal = grdColumn->Objects(cgName, r).toInt();
        if (ordinal > 0) {
            if (ordinal != existing + 1)
                return true;
            ++existing;
        } else if (r != last - 1 && !grdColumn->Cells(cgName, r).isEmpty()) {
            // Only one new column, in the last data row, is added by ALTER.
            return true;
        }
    }
    // Catches columns removed from the end, which leave the numbering before them unbroken. With
    // three loaded columns SaveRowCount() is 5, for the title, the columns and the empty row, so 3
    // were there; if only 1 and 2 are left, 2 < 3 asks for a re-creation.
    return existing < grdColumn->SaveRowCount() - 2;
}

bool TfrmTable::ColumnsAndKeysAsLoaded() const
{
    // Answers whether a re-creation leaves the columns and the key as the object lists show them.
    // Renamed, moved and added columns are fine; a missing column or a changed key tick is not.
    // Compile uses the answer to refresh one row in place of whole lists.
    QSet<int> loaded;   // the loaded rows not met yet
    for (int r = 1; r < grdColumn->SaveRowCount() - 1; ++r)
        loaded.insert(r);
    for (int r = 1; r < grdColumn->RowCount() - 1; ++r) {
        const int ordinal = grdColumn->Objects(cgName, r).toInt();
        // A row's ordinal is also its row number in the saved grid, so the old key tick is found
        // there even after the column was moved. A new column counts as not having been a key, and
        // ticking it makes the result false.
        const bool wasKey = ordinal > 0 && grdColumn->SaveCells(cgKey, ordinal) == u"1"_s;
        if ((grdColumn->Cells(cgKey, r) == u"1"_s) != wasKey)
            return false;
        loaded.remove(ordinal);
    }
    return loaded.isEmpty();
}

void TfrmTable::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Leaves the active control first, so that a cell still being edited is finished before the
    // form is read.
    ExitActiveControl();
    TCompileRequest request = MakeCompileRequest();
    // Taken before the run, because Finish changes the state these values depend on:
    // SetIsNew(false) makes the table an existing one, and the save makes the edited grid the
    // loaded one. For the same reason Finish captures the names by value.
    const bool newTemporary = IsNew() && IsTemporary();
    // A re-creation from the form makes the table again under its name, with its keys and
    // every column: of what the object lists show, only the table's own row changes. A
    // column removed takes with it the sequence it owned and the indexes and constraints on
    // it.
    const bool rowOnly = !IsNew() && SourceMode != smText && pagObject->currentWidget() != tabSource && IsRecreate()
                         && ColumnsAndKeysAsLoaded();
    request.Finish = [this, newTemporary, rowOnly, schema = cmbSchema->currentText(), name = txtName->text()] {
        AdoptCreatedNames();
        SaveAfterSource();
        if (newTemporary) {
            // The table lives in the session's own temporary schema, which the lists show
            // apart: this window has nothing left to show.
            SetModified(false);
            ShowMessageBox(u"一時表は「pg_temp」スキーマから\n画面を呼び出してご確認ください。"_s, MB_OK | MB_ICONINFORMATION);
            CloseWindow();
        } else {
            SetIsNew(false);
            // Bound again because the table now exists: the type list loses the temporary entry,
            // and the ALTERs of the next compile address the right name.
            fraStorage->Init(cmbSchema->currentText(), txtName->text());
            // The remembered fields of the data page may name columns that have just been removed
            // or renamed.
            fraTableData->FShowFld.clear();
            pagObjectChange();
        }
        if (rowOnly) {
            RefreshObjectRows(otTable, schema, name);
        } else {
            // The flag is set while the other windows are told and goes back to its former value
            // afterwards, also when one of them throws.
            const QScopedValueRollback telling(FTellingOthers, true);
            RefreshObjectWindows();
        }
    };
    // The preview and the questions may stand a while before the script runs: the table it
    // was built from must still be as this window read it.
    const auto saveBefore = request.SaveBefore;
    request.SaveBefore = [this, saveBefore] {
        // FRecreating is read when the script is about to run and not here, because BuildScript
        // sets it in between. A plain ALTER does without the check.
        if (FRecreating)
            CheckTableAsLoaded();
        saveBefore();
    };
    const auto nothingChanged = request.NothingChanged;
    request.NothingChanged = [this, nothingChanged] {
        fraTableData->FShowFld.clear();
        nothingChanged();
    };
    RunCompile(request);
}

QStringList TfrmTable::BuildScript()
{
    // While a table compiles, storage frames write their clauses as the window shows them.
    Option.flgCallFromTbl = true;
    // Cleared at the start, so that a re-creation called off in an earlier compile does not leave
    // its mark on this one.
    FRecreating = false;
    if (Option.DefaultAutoQuote)
        QuoteDefaultCells();
    QStringList script;
    QWidget *page = pagObject->currentWidget();
    // A foreign table takes the column changes ALTER TABLE makes and its comments; it has no
    // key, no storage of its own, and cannot be made anew with rows it does not hold.
    if (FForeign && !IsNew() && (page == tabDefine || page == tabStorage || page == tabSource)) {
        bool key = false;
        for (int r = 1; r < grdColumn->RowCount(); ++r)
            key = key || grdColumn->Cells(cgKey, r) == u"1";
        // On the definition page a foreign table gets through only without a key tick and with a
        // change an ALTER can make. The storage and source pages are refused outright.
        if (page != tabDefine || key || IsRecreate()) {
            ShowMessageBox(u"外部テーブルは再作成できず、主キーと領域情報も持てません。"_s
                           u"この変更は ALTER FOREIGN TABLE を SQL 画面から実行して下さい。"_s,
                           MB_OK | MB_ICONWARNING);
            Abort();
        }
    }
    // Comes before the page is looked at in detail, because a re-creation replaces the whole
    // script. The source page of an existing table always ends here, as IsRecreate is true for it.
    if (!IsNew() && (page == tabDefine || page == tabStorage || page == tabSource) && IsRecreate()) {
        script = RecreationScript();
        FRecreating = true;
        return script;
    }
    if (page == tabDefine || page == tabStorage) {
        TTableDef def = TableDef();
        if (IsNew())
            ::GetCreateScript(def, script);
        else
            ::GetAlterScript(def, script);
        // Read only after the script was built: the definition is handed over to be filled in, and
        // the key column is one of the results.
        PKCol = def.PKCol;
    } else if (page == tabGrant) {
        fraGrant->GetSource(script);
    } else if (page == tabPolicy) {
        fraPolicy->GetSource(script);
    }
    // Pages without DDL of their own leave the script empty.
    return script;
}

void TfrmTable::QuoteDefaultCells()
{
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        const QString value = grdColumn->Cells(cgDefault, r);
        bool number = false;
        value.toDouble(&number);
        // With the option on, abc becomes a quoted literal, while 12.5, an empty cell and text
        // that already begins with a quote stay. The last case also keeps a second compile from
        // quoting again. An expression such as now() is neither a number nor quoted and becomes a
        // literal too.
        if (!value.isEmpty() && !value.startsWith(u'\'') && !number)
            grdColumn->SetCells(cgDefault, r, QuoteLiteral(value));
    }
}

QStringList TfrmTable::DependantScripts(const TRecreateFacts &Facts)
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // The order of the result is indexes, triggers, foreign keys of other tables, policies. A
    // referencing key is listed with its own table, because it is written as a constraint of that
    // table and not of the one being made anew.
    QList<TRecreateDependant> dependants = Facts.Indexes;
    dependants << Facts.Triggers;
    for (const TReferencingKey &key : Facts.ReferencingKeys)
        dependants.append({otConstraint, key.Schema, key.Name, key.Table});
    dependants << Facts.Policies;
    QStringList lines;
    for (const TRecreateDependant &d : std::as_const(dependants)) {
        // The script output writes to a stream in UTF-16LE. The buffer takes the place of a file,
        // and each object gets a fresh one, so an empty result is noticed for the object it
        // belongs to.
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        owner->OutputScript(d.ObjType, d.Schema, d.Name, stream, QString(), QString(), -1, d.Table);
        const QStringList script = TextToLines(DecodeText(stream.data(), TTextEncoding::UTF16LE));
        // What cannot be written again would be lost with the old table.
        if (TrimText(script.join(u'\n')).isEmpty()) {
            ShowMessageBox(GetObjTypeName(TObjType(d.ObjType)) + u" "_s + d.Name
                               + u" の DDL を作成できなかった為、テーブルを再作成できません。"_s,
                           MB_OK | MB_ICONWARNING);
            Abort();
        }
        lines << script;
    }
    return lines;
}

QStringList TfrmTable::RecreationScript()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    // The old table will be replaced, so without a connection to read its facts from nothing is
    // built at all.
    if (!owner || !owner->MainConnection())
        Abort();
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    // Everything the re-creation writes back is the window's reading or is read below; a
    // table changed since the window read it would lose that change.
    CheckTableAsLoaded();
    const TRecreateFacts facts = ReadRecreateFacts(*owner->MainConnection(), schema, name);
    if (const QString blocked = RecreateBlockedMessage(facts); !blocked.isEmpty()) {
        ShowMessageBox(blocked, MB_OK | MB_ICONWARNING);
        Abort();
    }
    const bool source = pagObject->currentWidget() == tabSource;
    // The new table takes the place of the old one whatever the display option says: its
    // parents (INHERITS) and tablespace are written.
    const bool shownStorage = std::exchange(Option.ShowStorageSource, true);
    const auto restoreStorage = qScopeGuard([shownStorage] { Option.ShowStorageSource = shownStorage; });
    TTableDef def = TableDef();
    if (!source) {
        // What hangs on the old table is replayed by the re-creation after the rows, and NOT
        // VALID constraints with it, which must not check them. A partition's indexes that
        // its parent's attach are made before it is attached, under their own names.
        TTableAttached kept;
        kept.PartitionIndexes = def.Attached.PartitionIndexes;
        kept.PartitionOnlyIndexes = def.Attached.PartitionOnlyIndexes;
        def.Attached = kept;
        def.AfterRowsApart = true;
        // The keys are written apart only if the old rows are kept in a backup table and the table
        // is neither a partition nor partitioned. MoveToBackup below follows the same condition.
        def.KeysApart = Option.BackupData && def.PartitionOfName.isEmpty() && def.PartitionKey.isEmpty();
    }
    if (const QString fixed = source ? QString() : FixedColumnsMessage(facts, def.Columns); !fixed.isEmpty()) {
        ShowMessageBox(fixed, MB_OK | MB_ICONWARNING);
        Abort();
    }
    // Building the CREATE text overwrites PKCol. The former value is kept for the case that the
    // user answers no.
    const QString savedKey = PKCol;
    TRecreateRequest request;
    request.Schema = schema;
    request.Name = name;
    // The name stays empty when no backup is wanted. The current time goes into it, so that
    // repeated re-creations get names of their own.
    if (Option.BackupData)
        request.BackupName = BackupTableName(name, QDateTime::currentDateTime());
    // Text from the source page may describe quite different columns, so the saved rows are not
    // copied back: the new table starts empty, as the question below tells the user.
    request.CopyBack = !source;
    request.MoveToBackup = def.KeysApart;
    // What the table inherits without defining it itself is left to INHERITS, so that it
    // stays inherited only; the columns' own defaults and comments follow the CREATE.
    const auto writeCreate = [&](const TRecreateFacts &f) {
        // Works on a copy, because GetCreateScript fills results into the definition and this may
        // run twice. The first text only serves to see whether an INHERITS line is written. If so,
        // it is thrown away and made again without the inherited parts, whose own settings then
        // follow as separate statements.
        TTableDef created = def;
        request.CreateScript.clear();
        ::GetCreateScript(created, request.CreateScript);
        const bool inherits = std::any_of(request.CreateScript.cbegin(), request.CreateScript.cend(),
                                          [](const QString &line) { return line.startsWith(u"INHERITS ("_s); });
        if (inherits) {
            created = WithoutInheritedOnly(f, def);
            request.CreateScript.clear();
            ::GetCreateScript(created, request.CreateScript);
            request.CreateScript << InheritedColumnsScript(f, schema, name, def.Columns);
        }
        // CREATE TABLE AS is considered only without inheritance and with the setting on.
        // Otherwise the request holds no such script and the ordinary CREATE is used.
        request.CreateAs = inherits || !RecreateByCreateAs ? std::nullopt : CreateAsScript(created, request.CreateScript);
        PKCol = created.PKCol;
        request.Keys = created.ApartKeys;
    };
    // The source page's text holds what the table carried after its CREATE, where the user
    // reads and edits it: nothing of it is written again.
    request.CarriedOnPage = source;
    if (source)
        request.CreateScript = SourcePageScript(txtSource->GetText());
    else
        writeCreate(facts);
    request.Columns = def.Columns;
    TRecreateFacts current = facts;
    if (!source)
        request.Renames = RenamedColumns(def.Columns);
    const auto dependants = [&](const TRecreateFacts &f) {
        if (source)
            return QStringList();
        // The definition's own statements for after the rows come behind those of the dependent
        // objects.
        QStringList lines = DependantScripts(f);
        AfterRowsScript(def, lines);
        return lines;
    };
    if (request.Renames.isEmpty()) {
        request.Dependants = dependants(facts);
    } else {
        // What refers to a renamed column is written as the server writes it after the
        // rename, in a unit that is rolled back at once.
        TDBConnection &session = *owner->MainConnection();
        // The renames are really carried out, so that the server itself rewrites the indexes,
        // constraints and triggers that mention the columns. The guard rolls the transaction back
        // at the end of this block, also after an error, before the user is asked anything.
        session.StartTransaction();
        const auto undo = qScopeGuard([&session] { session.Rollback(); });
        // The script has its semicolons as lines of their own. They separate statements for the
        // preview and are not executed.
        for (const QString &statement : RenameScript(schema, name, request.Renames))
            if (statement != u";"_s)
                session.ExecSQL(statement);
        // Read inside the transaction, where the new column names are already visible. The CREATE
        // text and the dependants are then built again from these facts, replacing the ones made
        // from the old names.
        current = ReadRecreateFacts(session, schema, name);
        def.Constraints = ReadTableDef(session, schema, name).Constraints;
        writeCreate(current);
        request.Dependants = dependants(current);
    }
    QStringList script = RecreateScript(current, request);
    // Read after the rollback, from the table as it really is. The source page already contains
    // these lines, so they are not added twice.
    if (!source)
        script << notRecreatedCarried();

    // Without a backup the rows are lost for good, so the question comes up for each kind of
    // re-creation. With one, only the source page asks, because there the new table stays empty.
    // In both, No is the default button.
    if (!Option.BackupData) {
        if (ShowMessageBox(u"テーブルを再作成する為、既存のデータは全て失われます。\n"_s
                           u"また、テーブルの作成に失敗しても、テーブルは削除されますのでご注意ください。\n"_s
                           u"処理を続行しますか？"_s,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
            != IDYES)
            Abort();
    } else if (source) {
        if (ShowMessageBox(u"ソース修正時には、既存のデータは別テーブルに退避され、再作成後のテーブルは空になります。\n"_s
                           u"処理を続行しますか？"_s,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
            != IDYES) {
            PKCol = savedKey;
            Abort();
        }
    }
    return script;
}

QStringList TfrmTable::notRecreatedCarried()
{
    // What a table carries that the re-creation does not write itself, from the table of
    // what each kind carries: the DROP takes the table out of its publications.
    const TCarriedObject object{TCarriedKind::Table, cmbSchema->currentText(), txtName->text(), {}, {}};
    // Limited to two kinds of item. Anything else that hangs on a table is written by the
    // re-creation itself and would otherwise appear twice.
    return CarriedLines(object, ReadCarried(*OwnerForm()->MainConnection(), object),
                        TCarriedItem::Publication | TCarriedItem::SecurityLabel);
}

QStringList TfrmTable::SourcePageCarried(const QStringList &Create)
{
    TDBConnection *connection = OwnerForm() ? OwnerForm()->MainConnection() : nullptr;
    // A new table carries nothing yet, and a foreign one is not made anew. In a mode other than
    // showing, the page does not hold text read from the server.
    if (IsNew() || FForeign || SourceMode != smShow || !connection)
        return {};
    TRecreateFacts facts = ReadRecreateFacts(*connection, cmbSchema->currentText(), txtName->text());
    // Oid 0 means the table was not found, for instance because another session has dropped it.
    if (facts.Oid == 0)
        return {};
    TRecreateRequest request;
    request.Schema = cmbSchema->currentText();
    request.Name = txtName->text();
    request.CreateScript = Create;
    // The CREATE text makes the policies itself. What hangs on the table is written as the
    // script output writes it, every name with its schema and every index with its
    // tablespace whatever the options say, and read ahead in a few statements: the page is
    // shown without one read per index.
    facts.Policies.clear();
    {
        const QScopedValueRollback owner(ScriptOption.Owner, 0);
        const QScopedValueRollback storage(ScriptOption.Storage, true);
        QList<TObjectEditorArgs> ahead;
        const auto readAhead = [&ahead](int Type, const QString &Schema, const QString &Name, const QString &Table) {
            TObjectEditorArgs args;
            args.ObjectType = Type;
            args.Schema = Schema;
            args.ObjectName = Name;
            args.TableName = Table;
            ahead << args;
        };
        // Lists exactly what DependantScripts will ask for below: indexes, triggers and
        // referencing keys, but not the policies cleared above.
        for (const QList<TRecreateDependant> *kind : {&facts.Indexes, &facts.Triggers})
            for (const TRecreateDependant &d : *kind)
                readAhead(d.ObjType, d.Schema, d.Name, d.Table);
        for (const TReferencingKey &key : facts.ReferencingKeys)
            readAhead(otConstraint, key.Schema, key.Name, key.Table);
        // A named object, so that what it read stays available until DependantScripts has
        // finished. As a mere temporary it would end with this line.
        const TScriptPrefetch prefetch(qobject_cast<TfrmObject *>(OwnerForm()), ahead);
        request.Dependants = DependantScripts(facts);
    }
    return RecreateCarriedLines(facts, request) + notRecreatedCarried();
}

void TfrmTable::CheckTableAsLoaded()
{
    TDBConnection *connection = OwnerForm() ? OwnerForm()->MainConnection() : nullptr;
    if (!connection)
        Abort();
    // Compares the snapshot taken at load with a fresh one and ends the action with a list of the
    // differences. It is called when the script is built and again just before it runs, since
    // another session can change the table while the preview is open.
    const QStringList changes = TableSnapshotChanges(
        FLoadedSnapshot, ReadTableSnapshot(*connection, cmbSchema->currentText(), txtName->text()));
    if (changes.isEmpty())
        return;
    ShowMessageBox(TableChangedMessage(changes), MB_OK | MB_ICONWARNING);
    Abort();
}

QStringList TfrmTable::GetCreateScript()
{
    // Describes the form as it stands, not the stored table. Print and save use it, and it always
    // gives a full CREATE, even for a table whose changes would be compiled as an ALTER. The
    // leading :: picks the function of the DDL module over this method.
    TTableDef def = TableDef();
    QStringList lines;
    ::GetCreateScript(def, lines);
    PKCol = def.PKCol;
    return lines;
}

// ---- Actions ----------------------------------------------------------------------------

void TfrmTable::actDeleteExecute()
{
    // Checked again although UpdateActions disables the action in these cases, since the slot can
    // be reached before the next update.
    if (IsNew() || ToastObjectOpen)
        return;
    bool cascade = false;
    // The order within the condition matters: AskDrop fills in cascade, and only then is the
    // statement built with it. The window is told of the drop only if the question was confirmed
    // and the statement succeeded.
    if (AskDrop(&cascade) && RunDrop(DropTableStatement(cmbSchema->currentText(), txtName->text(), cascade, FForeign)))
        ObjectDropped();
}

void TfrmTable::actDataGenerateExecute()
{
    if (IsNew() || ToastObjectOpen)
        return;
    TWindowOpenArgs args;
    args.Form = OwnerForm();
    args.Schema = cmbSchema->currentText();
    args.Table = txtName->text();
    OpenFrameWindow(TWindowId::DataGenerate, args);
}

void TfrmTable::actPrintExecute()
{
    PrintLines(GetCreateScript());
}

void TfrmTable::actSaveExecute()
{
    SaveLinesToChosenFile(GetCreateScript());
}

QString TfrmTable::ColumnComment(const QString &Name) const
{
    return ColumnListComment(*grdColumn, cgName, cgComment, Name);
}

void TfrmTable::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    // Help while typing belongs to the source text; on the other pages the request is ignored.
    if (pagObject->currentWidget() == tabSource)
        CodeAssistOn(txtSource, X, Y, qrySQL);
}

bool TfrmTable::eventFilter(QObject *Watched, QEvent *Event)
{
    // A taller list shows more rows, whose check expressions may not have been read yet. During a
    // load the rows are still being filled in, so the resize is ignored.
    if (Watched == lstConst->viewport() && Event->type() == QEvent::Resize && !FLoading)
        FillShownChecksLater();
    if (Watched == lstConst && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        // Return is the main key and Enter the one on the number pad. Returning true keeps the
        // tree from handling the key as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            mnuConstOpenClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            // The menu's update runs although no menu opens, because it decides whether the
            // selected item can be deleted. The key thus follows the same rule as the menu entry,
            // and it is consumed even if deleting is not possible.
            popConstPopup();
            if (mnuConstDelete->isEnabled())
                mnuConstDeleteClick();
            return true;
        }
    }
    // Other events, those of the column grid among them, go on to the base class, which handles
    // the watched controls common to the editors.
    return TfrmObjectEditor::eventFilter(Watched, Event);
}
