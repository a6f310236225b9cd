// Definition documents of tables, views and materialized views.
#include "output/defdoc.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "core/ktconst.h"
#include "controls/ktgrid.h"
#include "core/ktglobals.h"
#include "platform/xlsxtemplate.h"
#include "platform/xlsxwriter.h"
#include "relations/fracross.h"
#include "relations/frastorage.h"
#include "relations/ftable.h"
#include "relations/tabledata.h"
#include "relations/tablesql.h"
#include "schemaobj/fmview.h"
#include "schemaobj/fview.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

using TRecord = TDefinitionDocument::TRecord;

// The size text before its first "," (all of it) and after it (nothing).
void putSize(TRecord &R, const QString &Size)
{
    // Only the first comma counts: "10,2" gives length "10" and scale "2", while "10" gives length
    // "10" and an empty scale, which putValue later leaves unwritten.
    const qsizetype comma = Size.indexOf(u',');
    R.insert(riLength, comma < 0 ? Size : Size.left(comma));
    R.insert(riScale, comma < 0 ? QString() : Size.mid(comma + 1));
}

// The dependency tree below its root, depth first: each node indented by two ideographic
// blanks per level below the first, one node a line.
QString crossText(const QTreeWidget *Tree)
{
    QStringList lines;
    // The lambda gets itself as its first argument because it cannot name itself inside its own
    // body. Children of a root are at level 1 and get no indent, their children at level 2 get two
    // blanks, and so on.
    const auto walk = [&](const auto &self, const QTreeWidgetItem *Node, int Level) -> void {
        for (int i = 0; i < Node->childCount(); ++i) {
            const QTreeWidgetItem *child = Node->child(i);
            lines << QString(2 * (Level - 1), QChar(0x3000)) + child->text(0);
            self(self, child, Level + 1);
        }
    };
    // The walk starts at the children of each top-level item, so the text of the root itself is
    // not in the result.
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        walk(walk, Tree->topLevelItem(i), 1);
    return lines.join(u'\n');
}

// Puts both dependency trees of one object into the header record. ShowData has to run first,
// because the two texts are read from its tree controls right after it.
void putCross(TRecord &Header, TfraCross *Cross, const QString &Schema, const QString &Name)
{
    Cross->ShowData(Schema, Name, QString(), QString());
    Header.insert(riCross, crossText(Cross->lstTree1));
    Header.insert(riCoverCross, crossText(Cross->lstTree2));
}

// Builds the document from an editor that is loaded but lives only within this call. The record
// values are texts of their own, so they outlast the editor, and an exception from the load passes
// on to the caller after the unique_ptr has released the editor.
TDefinitionDocument tableDocument(TfrmObject *Owner, const QString &Schema, const QString &Name)
{
    auto editor = std::make_unique<TfrmTable>(Owner, Schema, Name, omDefine, 0, false);
    editor->SourceMode = smText;
    editor->fraTableData->fraData->btnUpdate->setChecked(false);
    editor->LoadTable();
    editor->FillCheckExpressions(true);

    TDefinitionDocument doc;
    doc.Header.insert(riSchema, Schema);
    doc.Header.insert(riComment, editor->txtComment->text());
    doc.Header.insert(riTableName, Name);
    doc.Header.insert(riStorageType, editor->fraStorage->cmbStorageType->currentText());
    doc.Header.insert(riStorage, editor->fraStorage->cmbTBS->currentText());
    putCross(doc.Header, editor->fraCross, Schema, Name);

    const TktStringGrid *grid = editor->grdColumn;
    // Row 0 is passed over and rows without a column name are skipped. The number therefore comes
    // from the size of Body and not from r: with names in rows 1, 2 and 4, row 4 becomes record 3.
    for (int r = 1; r < grid->RowCount(); ++r) {
        const QString column = grid->Cells(cgName, r);
        if (column.isEmpty())
            continue;
        TRecord rec;
        rec.insert(riSeq, QString::number(doc.Body.size() + 1));
        rec.insert(riColumnName, column);
        rec.insert(riDType, grid->Cells(cgType, r));
        putSize(rec, grid->Cells(cgLength, r));
        rec.insert(riNotNull, grid->Cells(cgNotNull, r) == QLatin1String("1") ? QStringLiteral("Y") : QString());
        rec.insert(riDefault, grid->Cells(cgDefault, r));
        // The PK value is the position within the key, counted from 1, and not just a mark: with
        // FPrimary holding B, A, column A gets "2". A column outside the key gets an empty text.
        const qsizetype key = editor->FPrimary.indexOf(column);
        rec.insert(riPK, key < 0 ? QString() : QString::number(key + 1));
        rec.insert(riComment, grid->Cells(cgComment, r));
        doc.Body.append(rec);
    }

    // Constraints, then indexes, each group after an empty record; the numbers run on.
    int seq = 0;
    // The first two top-level items are read, or fewer if the tree has fewer. A group without
    // children adds neither records nor its empty record. Two constraints and one index give:
    // empty, 1, 2, empty, 3.
    for (int g = 0; g < 2 && g < editor->lstConst->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *root = editor->lstConst->topLevelItem(g);
        if (root->childCount() == 0)
            continue;
        doc.Body2.append(TRecord());
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem *node = root->child(i);
            doc.Body2.append({{riSeq, QString::number(++seq)}, {riConstName, node->text(0)}, {riConstValue, node->text(2)}});
        }
    }
    return doc;
}

// Serves both kinds of view through their common base and takes the editor over, so it is gone
// when the document is returned. LoadHidden must come before the first read of a control.
TDefinitionDocument viewDocument(std::unique_ptr<TfrmViewBase> Editor, const QString &Schema, const QString &Name)
{
    Editor->LoadHidden();
    TDefinitionDocument doc;
    doc.Header.insert(riSchema, Schema);
    doc.Header.insert(riComment, Editor->txtComment->text());
    doc.Header.insert(riViewName, Name);
    doc.Header.insert(riDDL, Editor->FullSource().join(u'\n'));
    putCross(doc.Header, Editor->fraCross, Schema, Name);
    const TktStringGrid *grid = Editor->grdColumn;
    for (int r = 1; r < grid->RowCount(); ++r) {
        TRecord rec;
        // No row is skipped here, so the grid row itself can serve as the number, unlike in
        // tableDocument.
        rec.insert(riSeq, QString::number(r));
        rec.insert(riColumnName, grid->Cells(vgName, r));
        rec.insert(riDType, grid->Cells(vgType, r));
        putSize(rec, grid->Cells(vgLength, r));
        rec.insert(riComment, grid->Cells(vgComment, r));
        doc.Body.append(rec);
    }
    return doc;
}

// Gives the distance in rows from one record to the next, the same for both areas: with BODY rows
// 1 and 2 and a BODY2 row 3 it is 3. It starts at 1, so records still advance when no placement
// has a positive row.
int recordHeight(const TReportDefinition &Def)
{
    int height = 1;
    for (const QList<TReportPlacement> *area : {&Def.Body1, &Def.Body2})
        for (const TReportPlacement &p : *area)
            height = std::max(height, p.Row);
    return height;
}

// Writes one value at zero-based Row and Col.
void putValue(TXlsxCells &Sheet, int Row, int Col, int Item, const QString &Value)
{
    // An empty value leaves the cell untouched, so whatever the template has there stays.
    if (Value.isEmpty())
        return;
    // Numbers stay numbers; everything else is written as text, so a comment that starts
    // with "=" never becomes a formula.
    if (Item == riSeq)
        Sheet.SetNumber(Row, Col, Value.toDouble());
    else
        Sheet.SetText(Row, Col, Value);
}

// Raises both values to at least 1: BodyTop - 1 is used as a zero-based row and BodyCount as a
// divisor. The definition comes by value, so the caller's own is not changed.
TReportDefinition normalised(TReportDefinition Def)
{
    Def.BodyTop = std::max(1, Def.BodyTop);
    Def.BodyCount = std::max(1, Def.BodyCount);
    return Def;
}

} // namespace

// The object types accepted here are the ones ObjectDefinitionDocument can build, so a new type
// has to be added in both places.
int DefinitionTypeOf(int ObjectType)
{
    if (ObjectType == otTable)
        return riTable;
    if (ObjectType == otView || ObjectType == otMView)
        return riView;
    return -1;
}

TDefinitionDocument ObjectDefinitionDocument(TfrmObject *Owner, int ObjectType, const QString &Schema,
                                             const QString &ObjectName)
{
    switch (ObjectType) {
    case otTable:
        return tableDocument(Owner, Schema, ObjectName);
    case otView:
        return viewDocument(std::make_unique<TfrmView>(Owner, Schema, ObjectName, 0, false), Schema, ObjectName);
    case otMView:
        return viewDocument(std::make_unique<TfrmMView>(Owner, Schema, ObjectName, 0, false), Schema, ObjectName);
    default:
        return {};
    }
}

void FillReportSheet(TXlsxCells &Sheet, TXlsxTemplateSheet *Copyable, const TReportDefinition &Definition,
                     const TDefinitionDocument &Document)
{
    const TReportDefinition def = normalised(Definition);
    const int height = recordHeight(def);
    // Records of an area without placements would show nothing, so they are counted as none and
    // take up no rows.
    const qsizetype n = def.Body1.isEmpty() ? 0 : Document.Body.size();
    const qsizetype o = def.Body2.isEmpty() ? 0 : Document.Body2.size();
    // The copies are made before any value is placed, otherwise the values of the first records
    // would be repeated in each block.
    if (Copyable) {
        const qint64 block = qint64(def.BodyCount) * height;
        // Rounds up: 23 records at a BodyCount of 10 give (23 + 9) / 10 = 3 blocks, so two copies
        // are made. With BodyTop 5 and height 2, zero-based rows 4 to 23 are copied to rows 24 and
        // 44.
        const qsizetype blocks = (n + o + def.BodyCount - 1) / def.BodyCount;
        for (qsizetype u = 1; u < blocks; ++u)
            Copyable->CopyRows(def.BodyTop - 1, XlsxRow(def.BodyTop - 1 + block - 1), XlsxRow(def.BodyTop - 1 + u * block));
    }
    // Placements count from 1 and the sheet from 0. A placement whose row or column is not
    // positive is left out.
    for (const TReportPlacement &p : def.Header)
        if (p.Row > 0 && p.Col > 0)
            putValue(Sheet, p.Row - 1, p.Col - 1, p.Item, Document.Header.value(p.Item));
    // First is the number of records already placed above this area. With BodyTop 5, height 2 and
    // First 3, the record k = 0 puts its row 1 at zero-based row 4 + 6 = 10. The product is formed
    // in qint64, so it cannot overflow int before XlsxRow gets it. An empty record takes its rows
    // but writes nothing.
    const auto fill = [&](const QList<TReportPlacement> &Area, const QList<TRecord> &Records, qsizetype Count,
                          qsizetype First) {
        for (qsizetype k = 0; k < Count; ++k)
            for (const TReportPlacement &p : Area)
                if (p.Row > 0 && p.Col > 0)
                    putValue(Sheet, XlsxRow(def.BodyTop - 1 + qint64(First + k) * height + p.Row - 1), p.Col - 1, p.Item,
                             Records[k].value(p.Item));
    };
    fill(def.Body1, Document.Body, n, 0);
    // BODY2 follows directly after the n records of BODY.
    fill(def.Body2, Document.Body2, o, n);
}

void WriteReportFile(const TReportDefinition &Definition, const QString &TemplateFile,
                     const TDefinitionDocument &Document, const QString &FileName)
{
    // With a template, the empty sheet name makes Save keep the name the template's sheet already
    // has.
    WriteReportSheets(Definition, TemplateFile, {Document}, {QString()}, FileName);
}

// Exactly one of FBook and FTemplate is set here, and Add and Save choose their way by FBook.
// FFirst points to a sheet of FTemplate and is not owned. The output name is checked before the
// template is read.
TReportSheetWriter::TReportSheetWriter(const TReportDefinition &Definition, const QString &TemplateFile,
                                       const QString &FileName)
    : FDefinition(Definition), FFileName(FileName)
{
    CheckXlsxOutputName(FileName);
    if (TemplateFile.isEmpty()) {
        FBook = std::make_unique<TXlsxWorkbook>(FileName);
        return;
    }
    FTemplate = std::make_unique<TXlsxTemplate>(TemplateFile);
    FFirst = &FTemplate->ActiveSheet();
}

// Defined here because the header only declares the workbook and template classes, while the
// unique_ptr members need the complete types to delete them.
TReportSheetWriter::~TReportSheetWriter() = default;

void TReportSheetWriter::Add(const TDefinitionDocument &Document, const QString &SheetName)
{
    if (FBook) {
        FillReportSheet(FBook->AddSheet(SheetName), nullptr, FDefinition, Document);
        FEmpty = false;
        return;
    }
    // With a template the first document is only kept, as a copy. Filling its sheet now would
    // carry its values into each sheet copied from it later.
    if (FEmpty) {
        FFirstDocument = std::make_unique<TDefinitionDocument>(Document);
        FFirstName = SheetName;
        FEmpty = false;
        return;
    }
    TXlsxTemplateSheet &sheet = FTemplate->CopySheet(*FFirst, SheetName);
    FillReportSheet(sheet, &sheet, FDefinition, Document);
    // Store comes after the filling, since it puts the sheet away in the form it is saved in.
    FTemplate->Store(sheet);
}

// Belongs after the last Add: with a template it fills the sheet that Add copies from.
void TReportSheetWriter::Save()
{
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    if (FBook) {
        // A workbook needs at least one sheet, so a run without documents still gets an empty one.
        if (FEmpty)
            FBook->AddSheet();
        FBook->Save();
        return;
    }
    // Without any document the template is saved with its sheet unfilled.
    if (FFirstDocument) {
        if (!FFirstName.isEmpty())
            FTemplate->RenameSheet(*FFirst, FFirstName);
        FillReportSheet(*FFirst, FFirst, FDefinition, *FFirstDocument);
    }
    FTemplate->Activate(*FFirst);
    FTemplate->SaveAs(FFileName);
}

void WriteReportSheets(const TReportDefinition &Definition, const QString &TemplateFile,
                       const QList<TDefinitionDocument> &Documents, const QStringList &SheetNames,
                       const QString &FileName)
{
    TReportSheetWriter writer(Definition, TemplateFile, FileName);
    // value(i) gives an empty name when there are fewer names than documents, where an index would
    // be out of range.
    for (qsizetype i = 0; i < Documents.size(); ++i)
        writer.Add(Documents[i], SheetNames.value(i));
    writer.Save();
}
