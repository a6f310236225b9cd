// The shared window of the view and materialized-view editors: pages, column grid, load,
// name boxes, delete, print and save.
#include "schemaobj/fviewbase.h"

#include "connection/fobject.h"
#include "controls/fmemo.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "relations/ddlscript.h"
#include "relations/fracross.h"
#include "relations/fragrant.h"
#include "relations/sqlname.h"
#include "relations/tabledata.h"
#include "schemaobj/viewsql.h"
#include "sqlwork/fsql.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds and drives a tabbed window for one relation that a derived editor completes. The
// constructor makes the controls and queries, and the derived constructor then adds its own page
// and calls AddTrailingPages. LoadPage calls the derived LoadObject under FLoading, takes the
// loaded comments as the saved baseline and fills the source text. DDL goes the other way:
// ViewTextOf gathers names, comments and defaults from the controls, and BuildScript picks the
// statements by the current page. FLoading, Modified and SourceMode are shared by nearly all of
// these steps.
const struct {
    const char *Title;
    int Width;
} ColumnGridCols[vgCount] = {{"項目名", 180}, {"型", 100}, {"長さ", 100}, {"コメント", 200}};

} // namespace

// The controls must exist before the rest of the body, which writes into them. No page is loaded
// here, and pure virtuals such as LoadObject may not be called from this constructor. A
// DefTopRecord of zero or less leaves the record box as the data frame set it up.
TfrmViewBase::TfrmViewBase(QObject *AOwner, const QString &Kind, const QString &RelKind, int ObjectType,
                           const QString &Schema, const QString &ObjectName, int DefTopRecord, bool Shown)
    : TfrmObjectEditor(AOwner, Kind, Shown), FKind(Kind), FRelKind(RelKind)
{
    SetObjType(ObjectType);
    createControls();
    qryColumn = NewQuery("qryColumn", ViewColumnSQL(RelKind));
    qrySQL = NewQuery("qrySQL", QString());
    fraTableData->SetOwner(OwnerForm());
    if (DefTopRecord > 0)
        txtRecord->setText(QString::number(DefTopRecord));
    cmbSchema->setCurrentText(Schema);
    txtName->setText(ObjectName);
}

TfrmViewBase::~TfrmViewBase()
{
    // The data page's rows are let go before the grids that show them.
    if (fraTableData && fraTableData->fraData)
        fraTableData->fraData->qryData->Close();
}

// ---- Building ---------------------------------------------------------------------------

void TfrmViewBase::createControls()
{
    connect(actDelete, &QAction::triggered, this, &TfrmViewBase::actDeleteExecute);
    connect(actPrint, &QAction::triggered, this, &TfrmViewBase::actPrintExecute);
    connect(actSave, &QAction::triggered, this, &TfrmViewBase::actSaveExecute);

    tolCmd = AddOutputCommandBar({actCompile}, btnOutput, popOutput);
    pnlName = AddNamePanel(tolCmd, cmbSchema, txtName, [this] { FillSchemas(cmbSchema); });
    txtName->AutoSave = true;
    cmbSchema->AutoSave = true;
    txtName->installEventFilter(this);
    cmbSchema->installEventFilter(this);
    // A name typed into a new view's box is its first edit, even before the source page
    // takes the template from it.
    OnNameEdited([this] { Changed(); });
    // The menu and the command bar share the same QAction objects, so enabling or disabling
    // actCompile once changes it in both places.
    mnuTool = AddMainMenu(Named(new QMenu(FKind + u"(&O)"_s, this), "mnuTool"));
    mnuTool->addActions({actCompile, actDelete});

    tabDefine = Named(new QWidget, "tabDefine");
    FDefineLayout = new QVBoxLayout(tabDefine);
    FDefineLayout->setContentsMargins(2, 2, 2, 2);
    pnlFieldTop = Named(new QWidget(tabDefine), "pnlFieldTop");
    auto *top = new QVBoxLayout(pnlFieldTop);
    top->setContentsMargins(0, 0, 0, 0);
    auto *commentRow = new QHBoxLayout;
    commentRow->addWidget(new QLabel(u"コメント"_s, pnlFieldTop));
    txtComment = Named(new TktStrEdit(pnlFieldTop), "txtComment");
    commentRow->addWidget(txtComment, 1);
    top->addLayout(commentRow);
    pnlFieldTop->setFixedHeight(23);
    FDefineLayout->addWidget(pnlFieldTop);
    grdColumn = Named(new TktStringGrid(tabDefine), "grdColumn");
    grdColumn->SetColCount(vgCount);
    // One heading row plus one data row is the least the grid ever has; LoadColumns keeps to the
    // same minimum, so a data row 1 exists even for a view without columns.
    grdColumn->SetRowCount(2);
    grdColumn->SetFixedRows(1);
    grdColumn->SetFixedCols(0);
    QStringList titles;
    for (int c = 0; c < vgCount; ++c) {
        titles << QString::fromUtf8(ColumnGridCols[c].Title);
        grdColumn->SetColWidths(c, ColumnGridCols[c].Width);
    }
    grdColumn->SetHeader(titles);
    grdColumn->SetGridMode(geAccess);
    grdColumn->SetEditStyles(vgComment, geEllipsis);
    grdColumn->OnSelectCell = [this](TktStringGrid *, int ACol, int ARow, bool &CanSelect) {
        grdColumnSelectCell(ACol, ARow, CanSelect);
    };
    // Or-ing with the old flag means that typing a cell back to its saved text does not clear a
    // change made elsewhere, such as in the view's comment. While loading, cell writes are no
    // edits.
    grdColumn->OnSetEditText = [this](TktStringGrid *, int, int, const QString &) {
        if (!FLoading)
            SetModified(Modified() || grdColumn->IsChanged());
    };
    grdColumn->OnEditButtonClick = [this](QObject *) { grdColumnEditButtonClick(); };
    grdColumn->viewport()->installEventFilter(this);
    FDefineLayout->addWidget(grdColumn, 1);
    pagObject->addTab(tabDefine, u"定義情報"_s);

    tabSource = AddSourcePage(txtSource);
    txtSource->installEventFilter(this);
    fraTableData = new TfraTableData;
    tabData = AddFilledPage("tabData", u"データ"_s, fraTableData, "fraTableData");
    txtRecord = fraTableData->txtRecord;
    fraTableData->OnReload = [this] { Reload(this); };
    // The page change may throw, and this callback is where it ends: an EAbort stops quietly,
    // other errors are shown.
    fraTableData->OnRequery = [this] {
        try {
            pagObjectChange();
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            ShowException(e);
        }
    };

    // textEdited fires for typing only, not for setText, so filling the box from code does not
    // mark the window changed. The source memo's OnChange on the next line goes through the same
    // FLoading check in Changed.
    connect(txtComment, &QLineEdit::textEdited, this, [this] { Changed(); });
    txtSource->OnChange = [this](TEditorCore *) { Changed(); };
}

// ConnectPages comes after the last page is added, and SetReportList needs the object type that
// the constructor has set by then.
void TfrmViewBase::AddTrailingPages()
{
    tabGrant = AddGrantPage(fraGrant);
    tabCross = AddCrossPage(fraCross);
    ConnectPages();
    SetReportList(mnuTool, popOutput, ObjType());
}

void TfrmViewBase::FirstShown()
{
    FitCommentColumn();
}

void TfrmViewBase::resizeEvent(QResizeEvent *Event)
{
    TfrmObjectEditor::resizeEvent(Event);
    FitCommentColumn();
}

// Gives the comment column what the other three leave over, less 5 pixels, but at least 60. With
// the starting widths 180 + 100 + 100 = 380, a viewport of 900 gives 515, while one of 400 would
// give 15 and so gets 60.
void TfrmViewBase::FitCommentColumn()
{
    int used = 0;
    for (int c = 0; c < vgComment; ++c)
        used += grdColumn->ColWidths(c);
    grdColumn->SetColWidths(vgComment, std::max(60, grdColumn->viewport()->width() - used - 5));
}

// ---- State ------------------------------------------------------------------------------

bool TfrmViewBase::OnSourcePage() const
{
    return pagObject->currentWidget() == tabSource;
}

void TfrmViewBase::Changed()
{
    if (!FLoading)
        SetModified(true);
}

// A new view has nothing to browse or grant yet, so only its source page is visible and its name
// boxes are open. Once the view exists all tabs return and the name panel is locked, since the
// loads and DDL read the names from those boxes.
void TfrmViewBase::NewObjectChanged()
{
    pnlName->setEnabled(IsNew());
    for (int i = 0; i < pagObject->count(); ++i)
        pagObject->setTabVisible(i, !IsNew() || pagObject->widget(i) == tabSource);
    if (IsNew() && SourceMode == smShow)
        txtName->setFocus();
}

// ---- Load -------------------------------------------------------------------------------

void TfrmViewBase::LoadPage(int Index)
{
    // The index is not needed: the current widget is compared instead, which stays right however
    // many pages the derived editor inserts.
    Q_UNUSED(Index);
    // An open condition cell is closed before anything is reloaded under it.
    if (pagObject->currentWidget() == tabData && fraTableData->grdWhere->EditorMode())
        fraTableData->grdWhere->SetEditorMode(false);
    LoadOrClose([this] {
        const rdata::WaitCursor wait;
        FLoading = true;
        // Runs on success and on an exception alike, so a failed load cannot leave FLoading set,
        // which would make Changed ignore every later edit. Only queries that are direct children
        // are closed; those inside the page frames are left to the frames.
        const auto done = qScopeGuard([this] {
            for (TDBQuery *q : findChildren<TDBQuery *>(Qt::FindDirectChildrenOnly))
                q->Close();
            FLoading = false;
            SetModified(false);
        });
        LoadObject();
        // The saved values must be taken before the text is built, because ViewTextOf passes both
        // the current and the saved comments on, and a stale saved value would look like a change.
        txtComment->Save();
        grdColumn->Save();
        // The same test as in BuildSource, so what lands in the memo is the full text and not a
        // list of changes. A new view is skipped, which keeps the template or typed source.
        if (!IsNew() && (OnSourcePage() || SourceMode == smText)) {
            txtSource->SetText(LinesToText(BuildSource()));
            // Without this, undo could step back past the loaded text to what the memo held
            // before.
            txtSource->EmptyUndoBuffer();
            txtSource->SetRowCol(0, 0);
        }
        if (pagObject->currentWidget() == tabGrant)
            fraGrant->ShowData(cmbSchema->currentText(), txtName->text(), -1, QString(), QString());
        else if (pagObject->currentWidget() == tabCross)
            fraCross->ShowData(cmbSchema->currentText(), txtName->text(), QString(), QString());
    });
    // Comes after the guard has closed the queries and dropped FLoading, so what the page opens
    // now is not closed again by it.
    ShowPageAfterLoad();
    UpdateActions();
}

void TfrmViewBase::ShowPageAfterLoad()
{
    if (pagObject->currentWidget() == tabData)
        ShowDataPage();
}

void TfrmViewBase::ShowDataPage()
{
    SetModified(false);
    fraTableData->PlaceConditions(nullptr);
    fraTableData->SetTable(cmbSchema->currentText(), txtName->text());
    fraTableData->ShowData();
}

// Reads the columns under the names in the boxes and rebuilds three lists in step: the grid rows,
// the defaults and the columns offered for the data page's conditions. The grid is blanked first
// so that no row of an earlier load survives a failing query.
void TfrmViewBase::LoadColumns()
{
    grdColumn->SetRowCount(2);
    grdColumn->SetRows(1, QStringList(vgCount, QString()));
    qryColumn->Close();
    qryColumn->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
    qryColumn->ParamByName(u"NAME"_s).SetAsString(txtName->text());
    qryColumn->Open();
    QList<QStringList> rows;
    QList<TWhereColumnInfo> whereColumns;
    FColumnDefaults.clear();
    for (; !qryColumn->Eof(); qryColumn->Next()) {
        // Appended once per fetched row, so grid row r has its default at index r - 1; ViewTextOf
        // relies on that.
        FColumnDefaults << qryColumn->Fields(vcfDefault)->AsString();
        const TViewTypeCells cells =
            ViewColumnTypeCells(qryColumn->Fields(vcfPlainType)->AsString(), qryColumn->Fields(vcfFullType)->AsString(),
                                qryColumn->Fields(vcfTypMod)->AsInteger());
        rows.append({qryColumn->Fields(vcfName)->AsString(), cells.Type, cells.Length,
                     qryColumn->Fields(vcfComment)->AsString()});
        whereColumns.append({rows.last().at(vgName), cells.Type});
    }
    qryColumn->Close();
    // Three columns give 4 rows, heading included; none gives 2, the second one blank.
    grdColumn->SetRowCount(std::max(2, int(rows.size()) + 1));
    for (int n = 0; n < rows.size(); ++n)
        grdColumn->SetRows(n + 1, rows[n]);
    grdColumn->FocusCell(vgComment, 1);
    fraTableData->SetColumns(whereColumns);
}

// ---- DDL --------------------------------------------------------------------------------

TViewText TfrmViewBase::ViewTextOf(const QString &Definition) const
{
    // A copy needs both names; with only one of them set, the loaded schema and name are written.
    const bool copy = !CopySchema.isEmpty() && !CopyView.isEmpty();
    const QString schema = copy ? CopySchema : cmbSchema->currentText();
    TViewText view;
    view.Prefix = CatalogPrefix(schema, DefaultSchema());
    view.Name = copy ? CopyView : txtName->text();
    // The window's own display and generated scripts have separate options for writing the column
    // list.
    view.ColumnList = SourceMode == smShow ? Option.ShowColumnSource : ScriptOption.ViewCol;
    // Starts below the heading. For a view without columns the blank row still yields one entry
    // with an empty name, and value() returns an empty default there instead of reading past the
    // list.
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        view.Columns.append({grdColumn->Cells(vgName, r), grdColumn->Cells(vgComment, r),
                             grdColumn->SaveCells(vgComment, r), FColumnDefaults.value(r - 1)});
    view.Comment = txtComment->text();
    view.SavedComment = txtComment->SaveValue;
    view.Definition = Definition;
    return view;
}

QStringList TfrmViewBase::BuildSource()
{
    const rdata::WaitCursor wait;
    return SourceMode == smText || OnSourcePage() ? FullText() : ChangeText();
}

// Switches to text mode for the length of the call, so a ViewTextOf call made inside it follows
// the script option, not the display one. The guard restores the mode even if FullText throws;
// otherwise the window would go on building full texts in place of changes.
QStringList TfrmViewBase::FullSource()
{
    const TSourceMode before = SourceMode;
    SourceMode = smText;
    const auto restore = qScopeGuard([this, before] { SourceMode = before; });
    return FullText();
}

// The source page is tested before IsChangePage, so BuildSource is reached only off that page and,
// outside text mode, returns just the changes. A page matching no branch, such as the data page,
// gives an empty script.
QStringList TfrmViewBase::BuildScript()
{
    QWidget *page = pagObject->currentWidget();
    QStringList script;
    if (page == tabGrant)
        fraGrant->GetSource(script);
    else if (page == tabSource)
        script = SourcePageScript();
    else if (IsChangePage(page))
        script = BuildSource();
    return script;
}

QStringList TfrmViewBase::SourcePageScript()
{
    // The leading :: picks the free function; the member of the same name would hide it.
    return ::SourcePageScript(txtSource->GetText());
}

void TfrmViewBase::Validate()
{
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (cmbSchema->IsNull())
        Refuse(cmbSchema, u"スキーマ名を入力して下さい。"_s);
}

// ---- Controls ---------------------------------------------------------------------------

void TfrmViewBase::grdColumnSelectCell(int ACol, int ARow, bool &CanSelect)
{
    Q_UNUSED(ARow);
    CanSelect = true;
    TGridOptions options = grdColumn->Options();
    if (ACol == vgComment) {
        options |= goEditing;
    } else {
        // The cell editor is closed before editing is switched off, so none stays open over a
        // read-only column.
        grdColumn->SetEditorMode(false);
        options &= ~TGridOptions(goEditing);
    }
    grdColumn->SetOptions(options);
}

void TfrmViewBase::grdColumnEditButtonClick()
{
    const int row = grdColumn->Row();
    if (grdColumn->Col() != vgComment || row < 1)
        return;
    QString text = grdColumn->Cells(vgComment, row);
    bool isNull = false;
    // Anything but a result of 1, or a text equal to the cell's, leaves the cell and the modified
    // flag alone.
    if (TfrmMemo::ShowWindow(text, isNull, false, false, this) != 1 || text == grdColumn->Cells(vgComment, row))
        return;
    grdColumn->SetEditorMode(false);
    grdColumn->SetCells(vgComment, row, text);
    SetModified(Modified() || grdColumn->IsChanged());
}

void TfrmViewBase::txtNameExit()
{
    nameBoxLeft(false);
}

void TfrmViewBase::cmbSchemaExit()
{
    nameBoxLeft(true);
}

// Keeps a new view's source in step with its name boxes: blank source gets the template once both
// names are filled, and existing source has the old name replaced. An existing view returns at
// once.
void TfrmViewBase::nameBoxLeft(bool SchemaBox)
{
    if (!IsNew())
        return;
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    if (TrimBlanks(txtSource->GetText()).isEmpty()) {
        // A template naming nothing would only be wrong text to correct.
        if (!schema.trimmed().isEmpty() && !name.trimmed().isEmpty())
            txtSource->SetText(LinesToText(NewViewSourceLines(FKind, schema, name)));
        return;
    }
    // The dot ties the match to a qualified name. If the schema box goes from sales to hr, the
    // quoted sales followed by a dot becomes the quoted hr followed by a dot; for the name box the
    // dot stands in front. Only the first occurrence changes, so later mentions in the query stay
    // as typed.
    const QString oldText = SchemaBox ? QuoteIdent(cmbSchema->SaveValue) + u"."_s : u"."_s + QuoteIdent(txtName->SaveValue);
    const QString newText = SchemaBox ? QuoteIdent(schema) + u"."_s : u"."_s + QuoteIdent(name);
    if (oldText == newText)
        return;
    QStringList lines = TextToLines(txtSource->GetText());
    // The memo is rewritten only if the old name was found, so source that no longer contains it
    // is left untouched.
    if (ReplaceFirstOccurrence(lines, oldText, newText))
        txtSource->SetText(LinesToText(lines));
}

bool TfrmViewBase::eventFilter(QObject *Watched, QEvent *Event)
{
    // The viewport can change width without the window doing so, for instance when a scroll bar
    // appears, and resizeEvent would miss that.
    if (Watched == grdColumn->viewport() && Event->type() == QEvent::Resize)
        FitCommentColumn();
    if (Event->type() == QEvent::FocusOut && (Watched == txtName || Watched == cmbSchema))
        nameBoxLeft(Watched == cmbSchema);
    // Entering the source of an unnamed new view sends the focus back to the name box, so the name
    // is there for the template. The isEnabled test limits this to new views, as the name panel is
    // disabled for existing ones.
    if (Event->type() == QEvent::FocusIn && Watched == txtSource && txtName->IsNull() && txtName->isEnabled())
        txtName->setFocus();
    return TfrmObjectEditor::eventFilter(Watched, Event);
}

// Reads the live grid, so comments edited but not yet compiled are already returned.
QString TfrmViewBase::ColumnComment(const QString &Name) const
{
    return ColumnListComment(*grdColumn, vgName, vgComment, Name);
}

void TfrmViewBase::WMKtCodeAssist(TEditor *Sender, int X, int Y)
{
    Q_UNUSED(Sender);
    if (OnSourcePage())
        CodeAssistOn(txtSource, X, Y, qrySQL);
}

// ---- Actions ----------------------------------------------------------------------------

void TfrmViewBase::actDeleteExecute()
{
    if (IsNew() || !OwnerForm())
        return;
    bool cascade = false;
    // A null pointer tells AskDrop that there is no cascade choice, and cascade then stays false.
    // The statement runs only after a yes, and ObjectDropped is called only if RunDrop succeeds.
    if (AskDrop(DeleteOffersCascade() ? &cascade : nullptr)
        && RunDrop(DropStatement() + (cascade ? u" CASCADE"_s : QString())))
        ObjectDropped();
}

void TfrmViewBase::actPrintExecute()
{
    // The full source is built from what the controls hold, so with edits pending it would
    // describe a view the database does not have.
    if (Modified() || IsNew())
        return;
    try {
        PrintLines(FullSource());
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

// Follows the same rules as printing: no pending edits, an existing view, a silent abort, and
// other errors shown here because exceptions must not leave a Qt slot.
void TfrmViewBase::actSaveExecute()
{
    if (Modified() || IsNew())
        return;
    try {
        SaveLinesToChosenFile(FullSource());
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}
