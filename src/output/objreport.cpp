// The object-list report of the connection window's report menu.
#include "output/objreport.h"

#include "connection/fobject.h"
#include "connection/fobjectact.h"
#include "connection/objlistitem.h"
#include "controls/ktcomctrls.h"
#include "controls/rdatautil.h"
#include "core/fmainservices.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktenv.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/looptally.h"
#include "output/defdoc.h"
#include "platform/folders.h"
#include "platform/xlsxtemplate.h"
#include "platform/xlsxwriter.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Fills workbooks from report definitions, either a list of the selected objects or definition
// documents of single objects. RunObjectReport takes the selection, loads the definition and, by
// the output code, hands both to RunDefinitionReport or gathers records for WriteObjectListReport.
// There groupsOf sorts and splits the records, a sheet is made for each group, and fillGroup
// writes the cells. The output name is asked for before the template is picked, because its
// extension takes part in that choice. Option.ExcelDir changes only after the writing calls have
// returned, so a cancelled dialog leaves it as it was.
struct TGroup {
    QString Key;
    QString Kind, Schema;
    QList<TObjectReportRecord> Records;
};

// Sorts its own copy of the records and cuts the sorted run wherever the sheet name changes. No
// records give no groups, a case WriteObjectListReport handles apart.
QList<TGroup> groupsOf(QList<TObjectReportRecord> Records)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Records equal in kind, schema and name keep the order in which they were passed in.
    std::stable_sort(Records.begin(), Records.end(), [&](const TObjectReportRecord &a, const TObjectReportRecord &b) {
        if (int c = collator.compare(a.Kind, b.Kind))
            return c < 0;
        if (int c = collator.compare(a.Schema, b.Schema))
            return c < 0;
        return collator.compare(a.Name, b.Name) < 0;
    });
    QList<TGroup> groups;
    for (const TObjectReportRecord &r : Records) {
        // The cleaned sheet name decides the group, not the raw pair, so neighbours whose names
        // become equal by cleaning share one sheet instead of asking for the same sheet name
        // twice.
        const QString key = XlsxSheetName(StripFileNameChars(r.Kind + u'.' + r.Schema));
        // Comparing with the last group alone relies on the sort above. Case is ignored because
        // Excel does not tell sheet names apart by case; the group keeps the kind and schema of
        // its first record.
        if (groups.isEmpty() || groups.last().Key.compare(key, Qt::CaseInsensitive) != 0)
            groups.append({key, r.Kind, r.Schema, {}});
        groups.last().Records.append(r);
    }
    return groups;
}

// Gives the text items of a body placement. The running number is not among them: fillGroup makes
// it from the record's index.
QString itemValue(int Item, const TObjectReportRecord &R)
{
    switch (Item) {
    case riObjectName:
        return R.Name;
    case riSchema:
        return R.Schema;
    case riMaker:
        return R.Owner;
    case riComment:
        return R.Comment;
    default:
        return QString();
    }
}

// Writes one group into a sheet: the body records from row BodyTop on, then the header.
int recordHeight(const TReportDefinition &Def)
{
    // The height of one record is its lowest placement: items on rows 1 and 2 give 2. Starting
    // from 1 keeps it positive for an empty body, so records never fall on the same row.
    int height = 1;
    for (const TReportPlacement &p : Def.Body1)
        height = std::max(height, p.Row);
    return height;
}

void fillGroup(TXlsxCells &Sheet, const TReportDefinition &Def, const TGroup &Group)
{
    const int height = recordHeight(Def);
    for (int k = 0; k < Group.Records.size(); ++k)
        for (const TReportPlacement &p : Def.Body1) {
            // Placements count from 1 and the sheet's cells from 0, so a smaller value would
            // become a negative index.
            if (p.Row < 1 || p.Col < 1)
                continue;
            // With BodyTop 5, a height of 2 and the third record (k = 2), an item on row 1 gets 4
            // + 4 + 0 = 8, counted from 0. The product is taken in 64 bits so that it cannot wrap
            // before XlsxRow sees it.
            const int row = XlsxRow(Def.BodyTop - 1 + qint64(k) * height + p.Row - 1);
            // The number restarts at 1 in each group. Items of other kinds are left alone, so the
            // template's own cell content stays.
            if (p.Item == riSeq)
                Sheet.SetNumber(row, p.Col - 1, k + 1);
            else if (p.Item == riObjectName || p.Item == riSchema || p.Item == riMaker || p.Item == riComment)
                Sheet.SetText(row, p.Col - 1, itemValue(p.Item, Group.Records[k]));
        }
    // Header placements are absolute sheet positions, not relative to BodyTop, and are filled once
    // per sheet from the group.
    for (const TReportPlacement &p : Def.Header) {
        if (p.Row < 1 || p.Col < 1)
            continue;
        if (p.Item == riObjectType)
            Sheet.SetText(p.Row - 1, p.Col - 1, Group.Kind);
        else if (p.Item == riSchema)
            Sheet.SetText(p.Row - 1, p.Col - 1, Group.Schema);
    }
}

// Codes 1 and 2: a definition document for every selected table, view and materialized
// view, one workbook each in a chosen folder or one sheet each in one workbook. An object
// whose document cannot be made is passed over and named; Esc ends the run with what was
// written.
void RunDefinitionReport(TfrmObject &Owner, TfrmObject::TSelectedObjects &Chosen, const QString &RepName,
                         const TReportDefinition &Def, int Code)
{
    QString target;
    if (Code == 1) {
        target = AskOutputFolder(&Owner, QStringLiteral("出力先を選択して下さい。"), Option.ExcelDir);
        if (target.isEmpty())
            return;
        target = IncludeTrailingSlash(target);
    } else {
        target = AskOutputFileName(
            &Owner, MakeUniqueFileName(IncludeTrailingSlash(Option.ExcelDir) + RepName + Option.ExcelExt.toLower()),
            ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*"));
        if (target.isEmpty())
            return;
    }
    // Sheets are written as their documents are read: memory does not grow with the
    // number of objects beyond the workbook's own text.
    std::unique_ptr<TReportSheetWriter> sheets;
    // One writer lives through the whole run and collects the sheets; with code 1 it stays null
    // and each object gets its own file.
    if (Code == 2)
        sheets = std::make_unique<TReportSheetWriter>(Def, ReportTemplateFile(Def.XlsFile, target), target);
    // An object its name no longer names, before its document is read or after (dropped, made
    // anew or moved since it was chosen), is not written and is named; a failure is named and
    // the others still written; a stop ends the run.
    const auto reported = [](const QTreeWidgetItem *item) { return DefinitionTypeOf(ItemImageIndex(item)) >= 0; };
    // Only objects that have a definition type count towards the total. The same predicate goes to
    // TallyChosen, so both must agree on what is reported.
    qsizetype total = 0;
    for (qsizetype i = 0; i < Chosen.size(); ++i)
        if (reported(Chosen.at(i)))
            ++total;
    TLoopTally tally(total);
    Owner.TallyChosen(
        Chosen, tally, reported,
        [&](QTreeWidgetItem *item) {
            const QString schema = ItemSubItem(item, siSchema), name = item->text(0);
            // The optional lets the document be built inside the callback and still be used after
            // ReadChosen returns.
            std::optional<TDefinitionDocument> read;
            Owner.ReadChosen(ItemChosenObject(item),
                             [&] { read.emplace(ObjectDefinitionDocument(&Owner, ItemImageIndex(item), schema, name)); });
            const TDefinitionDocument &doc = *read;
            if (Code == 1) {
                // The name has no schema in it, so objects of the same name in two schemas would
                // meet here; asking for a unique name just before each write keeps the earlier
                // file.
                const QString file = MakeUniqueFileName(target + name + Option.ExcelExt.toLower());
                WriteReportFile(Def, ReportTemplateFile(Def.XlsFile, file), doc, file);
            } else {
                // Excel allows 31 characters in a sheet name, so the joined name is cut before
                // XlsxSheetName gets it.
                sheets->Add(doc, XlsxSheetName(StripFileNameChars(schema + u'.' + name).left(31)));
            }
        },
        TfrmObject::TAfterFailure::GoOn);
    if (sheets)
        sheets->Save();
    // Code 1 already holds a folder with its slash; code 2 holds a file name, whose folder is
    // taken.
    Option.ExcelDir = Code == 1 ? target : IncludeTrailingSlash(QFileInfo(target).absolutePath());
    if (!tally.Complete()) {
        ShowMessageBox(tally.Text({QStringLiteral("%1 個のオブジェクトの定義書を出力しました。"),
                                   QStringLiteral("%1 個のオブジェクトの定義書は出力できませんでした。"),
                                   QStringLiteral("%1 個のオブジェクトの定義書は出力していません。")}),
                       MB_ICONWARNING);
        return;
    }
    ShowMessageBox(RepName + QStringLiteral(" の出力が完了しました。"), MB_ICONINFORMATION);
}

} // namespace

// Prefers the template whose extension matches the output and falls back to the named file.
QString ReportTemplateFile(const QString &XlsFile, const QString &OutputFile)
{
    if (XlsFile.trimmed().isEmpty())
        return QString();
    QString file = XlsFile;
    // Only a name without a slash is looked up in the definitions folder; one with a path is used
    // as it stands.
    if (!file.contains(u'/'))
        file = DataDir + ktdir::XlsDef + file;
    const QFileInfo info(file);
    // For template "list.xls" and output "out.xlsx" this tries "list.xlsx" in the same folder.
    const QString variant = info.path() + u'/' + info.completeBaseName() + u'.' + QFileInfo(OutputFile).suffix();
    if (QFileInfo::exists(variant))
        return variant;
    return QFileInfo::exists(file) ? file : QString();
}

void WriteObjectListReport(const TReportDefinition &Definition, const QString &TemplateFile,
                           QList<TObjectReportRecord> Records, const QString &FileName)
{
    // The name is checked before a folder is made or a template opened.
    CheckXlsxOutputName(FileName);
    TReportDefinition def = Definition;
    // Both values are used in arithmetic below: BodyTop - 1 must not be negative, and BodyCount is
    // a divisor.
    def.BodyTop = std::max(1, def.BodyTop);
    def.BodyCount = std::max(1, def.BodyCount);
    const QList<TGroup> groups = groupsOf(std::move(Records));
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    if (TemplateFile.isEmpty()) {
        TXlsxWorkbook book(FileName);
        for (const TGroup &g : groups)
            fillGroup(book.AddSheet(g.Key), def, g);
        // A workbook needs at least one sheet, even with no records.
        if (groups.isEmpty())
            book.AddSheet();
        book.Save();
        return;
    }
    TXlsxTemplate book(TemplateFile);
    TXlsxTemplateSheet &first = book.ActiveSheet();
    // Every group's sheet starts as a copy of the untouched template sheet.
    QList<TXlsxTemplateSheet *> sheets;
    // All copies are taken before any sheet is filled; otherwise the first group's records would
    // show up in the others.
    for (int g = 1; g < groups.size(); ++g)
        sheets << &book.CopySheet(first, groups[g].Key);
    if (!groups.isEmpty()) {
        book.RenameSheet(first, groups[0].Key);
        // Putting the first sheet in front makes sheets[g] belong to groups[g], which the fill
        // loop relies on.
        sheets.prepend(&first);
    }
    const int height = recordHeight(def);
    const qint64 block = qint64(def.BodyCount) * height;
    for (int g = 0; g < groups.size(); ++g) {
        TXlsxTemplateSheet &sheet = *sheets[g];
        // Rounds up: 25 records with a BodyCount of 10 give (25 + 9) / 10 = 3 blocks, so two
        // copies are added to the one in the template.
        const qsizetype blocks = (groups[g].Records.size() + def.BodyCount - 1) / def.BodyCount;
        // The block is copied before fillGroup runs, so each copy carries the bare layout. With
        // BodyTop 5 and a block of 20 rows, rows 4 to 23 (from 0) go to 24 and then 44.
        for (qsizetype u = 1; u < blocks; ++u)
            sheet.CopyRows(def.BodyTop - 1, XlsxRow(def.BodyTop - 1 + block - 1), XlsxRow(def.BodyTop - 1 + u * block));
        fillGroup(sheet, def, groups[g]);
    }
    book.Activate(first);
    book.SaveAs(FileName);
}

namespace {

// The definition RepName; a damaged file says so in an error box and gives false, a
// newer version or a missing file throws.
bool loadDefinition(const QString &RepName, TReportDefinition &Def)
{
    try {
        Def = LoadReportDefinition(ReportDefinitionFile(RepName));
        return true;
    } catch (const EReportDefinition &e) {
        // Only the message text tells a damaged file from the other errors of this type, so it
        // must stay the same as ReportFormatUnknownText.
        if (e.message() != ReportFormatUnknownText())
            throw;
        ShowMessageBox(e.message(), MB_ICONERROR);
        return false;
    }
}

} // namespace

QStringList DefinitionReportNames(int ObjectType)
{
    const int type = DefinitionTypeOf(ObjectType);
    QStringList names;
    if (type < 0)
        return names;
    const QDir folder(DataDir + ktdir::XlsDef);
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.def")}, QDir::Files, QDir::Name)) {
        try {
            // The type is known only from the loaded definition, so each call reads every .def
            // file in the folder.
            if (LoadReportDefinition(file.filePath()).Type == type)
                names << file.completeBaseName();
        } catch (const std::exception &) {
            // A definition that cannot be read is not offered.
        }
    }
    return names;
}

void WriteObjectDefinitionReport(TfrmObject &Owner, const QString &RepName, int ObjectType, const QString &Schema,
                                 const QString &Name)
{
    TReportDefinition def;
    if (!loadDefinition(RepName, def))
        return;
    const QString fileName = AskOutputFileName(
        &Owner, MakeUniqueFileName(IncludeTrailingSlash(Option.ExcelDir) + Name + Option.ExcelExt.toLower()),
        ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*"));
    if (fileName.isEmpty())
        return;
    {
        // The inner scope ends the wait cursor before the message box opens.
        const rdata::WaitCursor wait;
        WriteReportFile(def, ReportTemplateFile(def.XlsFile, fileName),
                        ObjectDefinitionDocument(&Owner, ObjectType, Schema, Name), fileName);
    }
    Option.ExcelDir = IncludeTrailingSlash(QFileInfo(fileName).absolutePath());
    ShowMessageBox(QStringLiteral("ファイルが出力されました。"), MB_ICONINFORMATION);
}

void RunObjectReport(TfrmObject &Owner, const QString &RepName, int Code)
{
    // The objects chosen when the report was asked for: the list may be read again while
    // a message or the file dialog waits.
    TfrmObject::TSelectedObjects chosen(&Owner);
    // The owner and comment are the sub-items under the list's columns of those captions.
    const int ownerColumn = ListColumnOf(Owner.lstObject, QStringLiteral("作成者"));
    // Column 0 holds the object's name, so only a result above 0 is used below; otherwise the
    // field stays empty.
    const int commentColumn = ListColumnOf(Owner.lstObject, QStringLiteral("コメント"));
    TReportDefinition def;
    if (!loadDefinition(RepName, def))
        return;
    // These codes write definition documents and ask for their own target; any other code goes on
    // to the object list.
    if (Code == 1 || Code == 2) {
        RunDefinitionReport(Owner, chosen, RepName, def, Code);
        return;
    }
    const QString proposed =
        MakeUniqueFileName(IncludeTrailingSlash(Option.ExcelDir) + RepName + Option.ExcelExt.toLower());
    const QString fileName =
        AskOutputFileName(&Owner, proposed, ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*"));
    if (fileName.isEmpty())
        return;
    QList<TObjectReportRecord> records;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const QTreeWidgetItem *item = chosen.at(i);
        records.append({ItemSubItem(item, siKind), ItemSubItem(item, siSchema), item->text(0),
                        ownerColumn > 0 ? item->text(ownerColumn) : QString(),
                        commentColumn > 0 ? item->text(commentColumn) : QString()});
        chosen.Deselect(i);
    }
    WriteObjectListReport(def, ReportTemplateFile(def.XlsFile, fileName), records, fileName);
    Option.ExcelDir = IncludeTrailingSlash(QFileInfo(fileName).absolutePath());
    ShowMessageBox(RepName + QStringLiteral(" の出力が完了しました。"), MB_ICONINFORMATION);
}
