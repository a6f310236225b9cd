// Definition documents of single tables, views and materialized views: their editors are
// built hidden and loaded, what the document lists is read from their controls, and a
// report definition places it into a workbook (a file of its own or a sheet of a workbook
// holding many).
#pragma once

#include "output/ktxls.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class TfrmObject;
class TXlsxCells;
class TXlsxTemplate;
class TXlsxTemplateSheet;
class TXlsxWorkbook;

// The values of one document by report item: the header's, one record per column (the
// BODY area) and the records of the BODY2 area (an empty record where the list leaves one).
struct TDefinitionDocument {
    using TRecord = QHash<int, QString>;
    TRecord Header;
    QList<TRecord> Body;
    QList<TRecord> Body2;
};

// The document of a table (type code 45), a view (47) or a materialized view (61) as its
// editor loads it; throws what the load throws. Other codes give an empty document.
TDefinitionDocument ObjectDefinitionDocument(TfrmObject *Owner, int ObjectType, const QString &Schema,
                                             const QString &ObjectName);

// The report definition type that serves an object type: riTable for tables, riView for
// views and materialized views, -1 for the rest.
int DefinitionTypeOf(int ObjectType);

// Fills one sheet: the header cells, then the records from BodyTop on, each as high as the
// largest BODY/BODY2 row. With Copyable the sheet is the template's and its body block
// (BodyCount records) is copied below itself as often as the records need.
void FillReportSheet(TXlsxCells &Sheet, TXlsxTemplateSheet *Copyable, const TReportDefinition &Definition,
                     const TDefinitionDocument &Document);

// Writes one document into FileName from the template (a new workbook without one); the
// file is replaced only once complete. Throws EXlsxError.
void WriteReportFile(const TReportDefinition &Definition, const QString &TemplateFile,
                     const TDefinitionDocument &Document, const QString &FileName);

// Definition documents written as sheets of one workbook as they come, each named by
// its sheet name and copied from the template's sheet (which the workbook then no longer
// holds): a document is placed into its sheet when added and the sheet put away as the
// text it is saved as, so a run over many objects holds one document at a time beside
// the workbook's own text. Nothing is written before Save, which replaces the file only
// once complete.
class TReportSheetWriter {
public:
    // Reads the template (a new workbook without one); throws EXlsxError.
    TReportSheetWriter(const TReportDefinition &Definition, const QString &TemplateFile, const QString &FileName);
    ~TReportSheetWriter();
    TReportSheetWriter(const TReportSheetWriter &) = delete;
    TReportSheetWriter &operator=(const TReportSheetWriter &) = delete;
    // Throws EXlsxError (a sheet name already taken).
    void Add(const TDefinitionDocument &Document, const QString &SheetName);
    void Save();

private:
    TReportDefinition FDefinition;
    QString FFileName;
    std::unique_ptr<TXlsxWorkbook> FBook;
    std::unique_ptr<TXlsxTemplate> FTemplate;
    TXlsxTemplateSheet *FFirst = nullptr;
    // The template's own sheet takes the first document last: until then it is copied
    // untouched for the others.
    std::unique_ptr<TDefinitionDocument> FFirstDocument;
    QString FFirstName;
    bool FEmpty = true;
};

// Writes the documents as sheets of one workbook through TReportSheetWriter.
void WriteReportSheets(const TReportDefinition &Definition, const QString &TemplateFile,
                       const QList<TDefinitionDocument> &Documents, const QStringList &SheetNames,
                       const QString &FileName);
