// The table editor's load from the catalogs into every control, the column grid's editing
// rules, the form as plain data for its DDL, and the hidden build that writes the DDL.
#include "relations/ftable.h"

#include "connection/catalogtext.h"
#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "controls/rdata.h"
#include "controls/fmemo.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/fracross.h"
#include "relations/fragrant.h"
#include "relations/frapartition.h"
#include "relations/frapolicy.h"
#include "relations/frastorage.h"
#include "relations/tabledata.h"
#include "relations/scriptcache.h"
#include "relations/sqlname.h"
#include "relations/tablecatalog.h"
#include "relations/tableddl.h"
#include "relations/tablesql.h"

#include <QGroupBox>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>

#include <optional>

using namespace Qt::StringLiterals;

// ---- Load -------------------------------------------------------------------------------

void TfrmTable::LoadTable()
{
    // Order matters below: the storage frame is set up first, then the snapshot is taken, then the
    // controls are filled, and only then are their values saved as the state that later edits are
    // compared with.
    const rdata::WaitCursor wait;
    // Filling the grid can call the same handlers as typing does; grdColumnSetEditText returns at
    // once while this flag is set, so loading is not taken for editing.
    FLoading = true;
    // Also runs when a load step throws, so the window is not left in its loading state with
    // queries open. The modified mark is cleared last, after everything that could have set it.
    const auto done = qScopeGuard([this] {
        for (TDBQuery *q : {qryTable, qryColumn, qrySpaceDef, qryConst, qryIndex, qryTrigger})
            q->Close();
        FLoading = false;
        SetModified(false);
    });
    // The grid's defaults and the constraints' texts name every object with its schema, so
    // that the table's DDL means the same wherever it is run.
    const TQualifiedCatalogTexts qualified(!IsNew() && OwnerForm() ? OwnerForm()->MainConnection() : nullptr);
    // Done once per window, and before LoadTableRow, which writes to this frame's controls.
    if (!fraStorage->IsInit)
        fraStorage->Init(cmbSchema->currentText(), txtName->text());
    if (!IsNew()) {
        // Read first: a change that comes while the controls are filled then counts as one.
        TDBConnection *connection = OwnerForm() ? OwnerForm()->MainConnection() : nullptr;
        FLoadedSnapshot = SourceMode != smText && connection
                              ? ReadTableSnapshot(*connection, cmbSchema->currentText(), txtName->text())
                              : TTableSnapshot();
        LoadTableRow();
        LoadColumns();
    } else {
        // A new table has no catalog row to read this from, and a value left set would block
        // creating and dropping sub-objects.
        ToastObjectOpen = false;
    }
    // Called for a new table as well, which then gets just the three empty roots that TableDef
    // walks through.
    LoadConstraintTree();
    txtComment->Save();
    fraStorage->Save();

    // The page is emptied on each load, and the script is built only if the page is in front or
    // the window works from source text. Building it calls for further catalog reads, so other
    // loads are spared them.
    txtSource->SetText(QString());
    if (pagObject->currentWidget() == tabSource || SourceMode == smText) {
        const QStringList create = GetCreateScript();
        // A compile from the page makes the table again from the page alone: what the
        // table carries follows its CREATE here, where the user reads and edits it.
        txtSource->SetText(LinesToText(create + SourcePageCarried(create)));
        // After this, Undo cannot take the page back to its text from before the load.
        txtSource->EmptyUndoBuffer();
        txtSource->SetRowCol(0, 0);
    }
    // Only the page in front is filled here, which keeps the load from querying for pages the user
    // is not looking at.
    if (pagObject->currentWidget() == tabGrant)
        fraGrant->ShowData(cmbSchema->currentText(), txtName->text(), -1, QString(), QString());
    else if (pagObject->currentWidget() == tabPartition)
        fraPartition->prcShowData(cmbSchema->currentText(), txtName->text());
    else if (pagObject->currentWidget() == tabPolicy)
        fraPolicy->LoadPolicies(cmbSchema->currentText(), txtName->text());
    else if (pagObject->currentWidget() == tabCross)
        fraCross->ShowData(cmbSchema->currentText(), txtName->text(), QString(), QString());
}

// Copies what it needs from the catalog row into locals and closes the query before it sets the
// storage controls, as one branch below runs a second query.
void TfrmTable::LoadTableRow()
{
    const QString schema = cmbSchema->currentText();
    const QString name = txtName->text();
    qryTable->Close();
    qryTable->ParamByName(u"SCHEMA"_s).SetAsString(schema);
    qryTable->ParamByName(u"TBLNAME"_s).SetAsString(name);
    qryTable->Open();
    if (qryTable->Eof()) {
        qryTable->Close();
        DefinitionNotFound();
    }
    // PostgreSQL keeps column comments beside the table's own, told apart by a sub-id; 0 belongs
    // to the table itself.
    txtComment->setText(qryTable->Fields(trcObjSubId)->AsInteger() == 0 ? qryTable->Fields(trcDescription)->AsString()
                                                                       : QString());
    const QString tablespace = qryTable->Fields(trcTablespace)->AsString();
    const QString persistence = qryTable->Fields(trcPersistence)->AsString();
    const bool toast = qryTable->Fields(trcToastRelid)->AsInteger() != 0;
    // The relkind letters are PostgreSQL's: t is a TOAST table, p a partitioned table and f a
    // foreign table.
    const bool toastTable = qryTable->Fields(trcRelKind)->AsString() == u"t";
    const bool partitioned = qryTable->Fields(trcRelKind)->AsString() == u"p";
    FForeign = qryTable->Fields(trcRelKind)->AsString() == u"f";
    qryTable->Close();

    if (!tablespace.isEmpty()) {
        fraStorage->cmbTBS->setCurrentText(tablespace);
    } else if (partitioned) {
        // A partitioned table without a tablespace of its own names none: the server refuses
        // the database's default named for it.
        fraStorage->cmbTBS->setCurrentText(QString());
    } else {
        // PostgreSQL stores no tablespace name for a table that lies in its database's default
        // one, so the name to show is looked up from the database.
        qrySpaceDef->Close();
        qrySpaceDef->ParamByName(u"DATABASE"_s).SetAsString(OwnerForm()->ConnectionParam(u"Database"_s));
        qrySpaceDef->Open();
        if (!qrySpaceDef->Eof())
            fraStorage->cmbTBS->setCurrentText(qrySpaceDef->Fields(0)->AsString());
        qrySpaceDef->Close();
    }
    // ON COMMIT applies to temporary tables only, which have the persistence letter t.
    fraStorage->grpOnCommit->setVisible(persistence == u"t");
    if (toast) {
        fraStorage->rdoVacuumToast->show();
    } else {
        fraStorage->RemoveToastTarget();
    }
    // While this is set, the constraint list offers neither New nor Delete.
    ToastObjectOpen = toastTable;
    fraStorage->ShowDefine();
}

// Writes every cell of the row. Cells missing from the list become empty, so an empty list clears
// the row.
void TfrmTable::SetGridRowCells(int Row, const QStringList &Cells)
{
    for (int c = 0; c < cgCount; ++c)
        grdColumn->SetCells(c, Row, Cells.value(c));
}

// Row 0 is the header, rows 1 to n are the columns, and one empty row for typing a new column
// closes the grid. The object at cgName holds the row number a column was loaded at, its ordinal;
// a null there marks a column that is not yet in the table.
void TfrmTable::LoadColumns()
{
    // Back to the header and one empty row before the query runs, so a failed read does not leave
    // the former table's columns on show.
    grdColumn->SetRowCount(2);
    SetGridRowCells(1, {});
    grdColumn->SetObjects(cgName, 1, QVariant());
    qryColumn->Close();
    qryColumn->ParamByName(u"SCHEMA"_s).SetAsString(cmbSchema->currentText());
    qryColumn->ParamByName(u"TBLNAME"_s).SetAsString(txtName->text());
    qryColumn->Open();
    QList<QStringList> rows;
    QList<TWhereColumnInfo> whereColumns;
    for (; !qryColumn->Eof(); qryColumn->Next()) {
        const QString type = ColumnTypeCell(qryColumn->Fields(tccType)->AsString(),
                                            qryColumn->Fields(tccTypMod)->AsInteger());
        QString def = qryColumn->Fields(tccDefault)->AsString().trimmed();
        // A default of NULL means the same as having none, so the cell is left empty.
        if (def == u"NULL")
            def.clear();
        // The values must stand in the order of the cg column constants, because SetGridRowCells
        // puts them into cells by position.
        rows.append({qryColumn->Fields(tccKey)->AsBoolean() ? u"1"_s : QString(), qryColumn->Fields(tccName)->AsString(),
                     type, ColumnSizeCell(type, qryColumn->Fields(tccFullType)->AsString()),
                     qryColumn->Fields(tccNotNull)->AsBoolean() ? u"1"_s : QString(), def,
                     qryColumn->Fields(tccComment)->AsString()});
        whereColumns.append({rows.last().at(cgName), type});
    }
    qryColumn->Close();
    // Two more than the columns, for the header and the empty row: three columns give five rows,
    // with the columns in 1 to 3 and the empty row at 4.
    grdColumn->SetRowCount(int(rows.size()) + 2);
    for (int n = 0; n < rows.size(); ++n) {
        SetGridRowCells(n + 1, rows[n]);
        // The ordinal later finds the column's saved cells and its extras, even after the row has
        // been moved.
        grdColumn->SetObjects(cgName, n + 1, n + 1);
    }
    const int last = int(rows.size()) + 1;
    SetGridRowCells(last, {});
    grdColumn->SetObjects(cgName, last, QVariant());
    grdColumn->FocusCell(cgName, 1);
    LoadColumnExtras();
    fraTableData->SetColumns(whereColumns);
    // Must come after all cells are set: what is saved now is what SaveRows and SaveCells return
    // for an ordinal, and edits are compared with it.
    grdColumn->Save();
}

// Reads what the grid has no cells for and keeps it by ordinal. It relies on the rows standing in
// load order, where row number and ordinal are equal, so it belongs right after LoadColumns has
// filled the grid.
void TfrmTable::LoadColumnExtras()
{
    FExtras.clear();
    QList<TTableColumn> columns;
    // Stops before the empty last row, which is no column.
    for (int r = 1; r < grdColumn->RowCount() - 1; ++r) {
        TTableColumn column;
        column.Ordinal = r;
        column.Cells.Name = grdColumn->Cells(cgName, r);
        columns.append(column);
    }
    // FExtras is already cleared here, so without columns or a connection it stays empty and
    // lookups give default extras.
    if (columns.isEmpty() || !OwnerForm() || !OwnerForm()->MainConnection())
        return;
    ReadColumnExtras(*OwnerForm()->MainConnection(), cmbSchema->currentText(), txtName->text(), columns);
    for (const TTableColumn &column : std::as_const(columns))
        FExtras.insert(column.Ordinal, column.Extras);
}

// ---- The form as data -------------------------------------------------------------------

namespace {

// Used for both the present and the saved cells of a row, so that the two can be compared field by
// field. A check cell counts as set only when it holds "1"; cells missing from a short list read
// as empty.
TTableColumnCells cellsOf(const QStringList &Row)
{
    TTableColumnCells cells;
    cells.Key = Row.value(cgKey) == u"1";
    cells.Name = Row.value(cgName);
    cells.Type = Row.value(cgType);
    cells.Length = Row.value(cgLength);
    cells.NotNull = Row.value(cgNotNull) == u"1";
    cells.Default = Row.value(cgDefault);
    cells.Comment = Row.value(cgComment);
    return cells;
}

} // namespace

// Collects the controls' present state, unsaved edits included, into plain data for writing the
// DDL. GetScript fills the same structure from the catalogs, so a field added here usually has to
// be set there too.
TTableDef TfrmTable::TableDef()
{
    // Null for a new table, which has nothing in the catalogs to read.
    TDBConnection *connection = !IsNew() && OwnerForm() ? OwnerForm()->MainConnection() : nullptr;
    const TQualifiedCatalogTexts qualified(connection);
    // Has to run before the constraints are collected below: a node still pending has an empty
    // definition.
    FillCheckExpressions(true);
    TTableDef def;
    def.Schema = PanelName(cmbSchema);
    def.Name = PanelName(txtName);
    def.Comment = txtComment->text();
    def.SavedComment = txtComment->SaveValue;
    def.IsNew = IsNew();
    def.Temporary = IsTemporary();
    // A temporary table is never reported as unlogged, even with the logging box cleared.
    def.Unlogged = !fraStorage->chkLog->isChecked() && !def.Temporary;
    def.Tablespace = fraStorage->cmbTBS->isHidden() ? QString() : BoxExactName(fraStorage->cmbTBS);
    def.Storage = fraStorage;
    // A partitioned table's key and a partition's place are written by every script of the
    // table (source page, export, script output, re-creation).
    // So is what the table holds beyond its CREATE TABLE (its sequences, owner, row-level
    // security and policies) and which of its constraints belong to another table.
    if (connection) {
        ReadTablePartition(*connection, def.Schema, def.Name, def);
        ReadTableAttached(*connection, def.Schema, def.Name, def);
    }
    // Unlike LoadColumnExtras this loop takes in the last row too, so the list can end with an
    // entry that has no name.
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        TTableColumn column;
        column.Cells = cellsOf(grdColumn->Rows(r));
        // An inserted row has no object and gives 0; its Saved and Extras then keep their
        // defaults. A column loaded at row 3 and moved to row 1 still has ordinal 3.
        column.Ordinal = grdColumn->Objects(cgName, r).toInt();
        if (column.Ordinal > 0) {
            // Looked up by ordinal and not by r, since the saved rows keep the order of the load.
            column.Saved = cellsOf(grdColumn->SaveRows(column.Ordinal));
            column.Extras = FExtras.value(column.Ordinal);
        }
        // A loaded column's name is the server's until the user edits it.
        column.Cells.Name = ExactName(column.Cells.Name, column.Ordinal > 0 && column.Cells.Name == column.Saved.Name);
        def.Columns.append(column);
    }
    // Works through the roots in the order LoadConstraintTree made them. Trigger nodes match
    // neither branch and are not added to the definition.
    for (int i = 0; i < lstConst->topLevelItemCount(); ++i) {
        auto *root = static_cast<TktTreeNode *>(lstConst->topLevelItem(i));
        const int code = ConstRootCodes[i];
        for (int c = 0; c < root->childCount(); ++c) {
            auto *node = static_cast<TktTreeNode *>(root->child(c));
            const QStringList items = node->SubItems();
            if (code == otConstraint)
                def.Constraints.append({node->text(0), items.value(0), items.value(1), items.value(2),
                                        node->data(0, ConstDefinitionRole).toString(),
                                        node->data(0, ConstSelfReferenceRole).toString(),
                                        !node->data(0, ConstSelfReferenceRole).toString().isEmpty()});
            else if (code == otIndex)
                def.Indexes.append({node->text(0), items.value(0), items.value(1), items.value(2)});
        }
    }
    def.SourceMode = SourceMode;
    // Re-creation is considered only for an existing table and only while the definition page is
    // in front.
    def.Recreate = pagObject->currentWidget() == tabDefine && !IsNew() && IsRecreate();
    def.CopySchema = CopySchema;
    def.CopyTable = CopyTable;
    def.CopyIndex = CopyIndex;
    def.PKCol = PKCol;
    def.MetaDefSchema = DefaultSchema();
    def.ShowStorageSource = Option.ShowStorageSource;
    def.ScriptStorage = ScriptOption.Storage;
    def.ScriptOwner = ScriptOption.Owner;
    return def;
}

// ---- Column grid editing ----------------------------------------------------------------

void TfrmTable::grdColumnSelectCell(int ACol, int ARow, bool &CanSelect)
{
    // Every cell can be selected; what changes is whether it can be edited, which depends on the
    // column and on the row's name and type.
    CanSelect = true;
    TGridOptions options = grdColumn->Options();
    if (ColumnCellEditable(ACol, grdColumn->Cells(cgName, ARow), grdColumn->Cells(cgType, ARow))) {
        options |= goEditing;
    } else {
        // Closes an editor that may still be open from the previous cell before editing is
        // switched off.
        grdColumn->SetEditorMode(false);
        options &= ~TGridOptions(goEditing);
    }
    grdColumn->SetOptions(options);
}

void TfrmTable::grdColumnSetEditText(int ACol, int ARow, const QString &Value)
{
    // Values set by the load and anything in the header row are not user edits.
    if (FLoading || ARow < 1)
        return;
    const QStringList before = grdColumn->Rows(ARow);
    // One edit can change other cells of the row as well, so the whole row is worked out and only
    // the cells that differ are written back.
    const QStringList after = ApplyColumnCell(before, ACol, Value);
    for (int c = 0; c < cgCount; ++c)
        if (after.value(c) != before.value(c))
            grdColumn->SetCells(c, ARow, after.value(c));
    // A value typed into the empty last row makes it a new column and adds the next empty row.
    if (ARow == grdColumn->RowCount() - 1 && !Value.isEmpty()) {
        grdColumn->SetObjects(cgName, ARow, QVariant());
        grdColumn->SetRowCount(grdColumn->RowCount() + 1);
        SetGridRowCells(grdColumn->RowCount() - 1, {});
        grdColumn->SetObjects(cgName, grdColumn->RowCount() - 1, QVariant());
    }
    const int ordinal = grdColumn->Objects(cgName, ARow).toInt();
    // A row without an ordinal always counts as changed. A loaded one is compared with its saved
    // cell, so typing the saved value again does not set the mark, though a mark already set
    // stays.
    const bool differs = ordinal <= 0 || grdColumn->Cells(ACol, ARow) != grdColumn->SaveCells(ACol, ordinal);
    SetModified(Modified() || differs);
    UpdateActions();
}

void TfrmTable::grdColumnEditButtonClick()
{
    const int col = grdColumn->Col();
    const int row = grdColumn->Row();
    // Only the default and the comment open the larger text window.
    if (col != cgDefault && col != cgComment)
        return;
    QString text = grdColumn->Cells(col, row);
    bool isNull = false;
    // Any result but 1, or an unchanged text, leaves the cell as it was.
    if (TfrmMemo::ShowWindow(text, isNull, false, false, this) != 1 || text == grdColumn->Cells(col, row))
        return;
    grdColumn->SetEditorMode(false);
    grdColumn->SetEditText(col, row, text);
}

void TfrmTable::btnColInsertClick()
{
    grdColumn->setFocus();
    // Row 0 is the header, so the new row goes to 1 at the earliest.
    const int row = std::max(1, grdColumn->Row());
    grdColumn->SetEditorMode(false);
    grdColumn->InsertRow(row);
    SetGridRowCells(row, {});
    // The null object marks the row as a new column; the rows pushed down keep their ordinals and
    // with them their saved values.
    grdColumn->SetObjects(cgName, row, QVariant());
    grdColumn->FocusCell(cgName, row);
}

void TfrmTable::btnColDeleteClick()
{
    const int row = grdColumn->Row();
    // Neither the header nor the empty last row can be deleted: with five rows, only 1 to 3 can.
    if (row < 1 || row >= grdColumn->RowCount() - 1)
        return;
    grdColumn->DeleteRow(row);
    SetModified(true);
    // If the current row is now the closing one, it is cleared again so that it stays an empty row
    // for a new column.
    if (grdColumn->Row() == grdColumn->RowCount() - 1) {
        SetGridRowCells(grdColumn->Row(), {});
        grdColumn->SetObjects(cgName, grdColumn->Row(), QVariant());
    }
    UpdateActions();
}

void TfrmTable::actColUpExecute()
{
    const int row = grdColumn->Row();
    // Row 1 has only the header above it, and the empty row must stay last: with five rows, 2 and
    // 3 can move up.
    if (row <= 1 || row >= grdColumn->RowCount() - 1)
        return;
    grdColumn->SetEditorMode(false);
    grdColumn->MoveRow(row, row - 1);
    // The focus follows the moved column, so that repeating the action carries the same column
    // further.
    grdColumn->FocusCell(grdColumn->Col(), row - 1);
    grdColumn->scrollTo(grdColumn->currentIndex());
    SetModified(true);
    UpdateActions();
}

void TfrmTable::actColDownExecute()
{
    const int row = grdColumn->Row();
    // The last real column has only the empty row below it: with five rows, 1 and 2 can move down.
    if (row < 1 || row >= grdColumn->RowCount() - 2)
        return;
    grdColumn->SetEditorMode(false);
    grdColumn->MoveRow(row, row + 1);
    grdColumn->FocusCell(grdColumn->Col(), row + 1);
    grdColumn->scrollTo(grdColumn->currentIndex());
    SetModified(true);
    UpdateActions();
}

// ---- Script output ----------------------------------------------------------------------

std::shared_ptr<void> TfrmTable::PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects)
{
    // Reads the definitions of many tables ahead, in pieces, so that GetScript can take each from
    // the cache and need not query for it singly. Without a connection the result is empty and
    // GetScript reads for itself.
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        return {};
    auto prefetch = TScriptCache<TTableDef>::Start(connection);
    prefetch->Reserve(Objects.size());
    const auto read = [&](const QString &Schema, const QStringList &, const QStringList &Names) {
        // Results are matched to Names by position. An entry with an empty name was not found and
        // is not cached, which leaves that table to GetScript's own read.
        QList<TTableDef> defs = ReadTableDefs(*connection, Schema, Names, true);
        for (qsizetype i = 0; i < Names.size(); ++i)
            if (!defs.at(i).Name.isEmpty())
                prefetch->Insert(ScriptCacheKey(Schema, QString(), Names.at(i)), std::move(defs[i]));
    };
    ForEachAheadPieceList(Objects, AheadChunk, read);
    return prefetch;
}

void TfrmTable::GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &NewSchema, const QString &NewObjectName, bool Index)
{
    // The form the loaded window would give, read from the catalogs without building it.
    TDBConnection *connection = AOwner ? AOwner->MainConnection() : nullptr;
    if (!connection)
        Abort();
    // The key must be built exactly as PrefetchScripts builds it, or the cached definition is
    // missed. A miss gives a definition with an empty name, and the table is then read directly.
    TTableDef def = TScriptCache<TTableDef>::Take(connection, ScriptCacheKey(Schema, QString(), ObjectName))
                        .value_or(TTableDef());
    if (def.Name.isEmpty())
        def = ReadTableDef(*connection, Schema, ObjectName, true);
    // Still no name after the direct read means there is no such table to script.
    if (def.Name.isEmpty())
        Abort();
    // A copy needs both the new schema and the new name; with just one of them the script is
    // written for the table itself.
    if (!NewSchema.isEmpty() && !NewObjectName.isEmpty()) {
        def.CopySchema = NewSchema;
        def.CopyTable = NewObjectName;
        def.CopyIndex = Index;
    }
    // Set here and not in the prefetch, so that a cached definition follows the options as they
    // are when the script is written.
    def.MetaDefSchema = AOwner->ConnectionParam(u"MetaDefSchema"_s);
    def.ShowStorageSource = Option.ShowStorageSource;
    def.ScriptStorage = ScriptOption.Storage;
    def.ScriptOwner = ScriptOption.Owner;
    // As a table editor's construction does: its storage clauses and its indexes' are the
    // script's, not a compiling window's.
    Option.flgCallFromTbl = false;
    const bool schemaFirst = AOwner->btnTree1 && AOwner->btnTree1->isChecked();
    // The writer hands each index back through this callback, and the index editor's own scripter
    // adds it to the same stream. Without a registered scripter the callback writes nothing.
    WriteTableScript(def, *connection, Stream, IsMemoryStream(Stream), schemaFirst, [AOwner, &Stream](const TTableIndex &I) {
        TObjectEditorArgs args;
        args.ObjectType = otIndex;
        args.Schema = I.Schema;
        args.ObjectName = I.Name;
        if (TEditorScripter scripter = ObjectEditorScripter(otIndex))
            scripter(AOwner, args, Stream);
    });
}
