// Definition documents of single tables, views and materialized views: their editors are
// built hidden and loaded, what the document lists is read from their controls, and a
// report definition places it into a workbook (a file of its own or a sheet of a workbook
// holding many).
#pragma once

#include "output/ktxls.h"

#include <QHash>
#include <QList>
#include <QString>

class TfrmObject;
class TXlsxCells;
class TXlsxTemplateSheet;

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

// Writes the documents as sheets of one workbook, each named by its entry of SheetNames
// and copied from the template's sheet (which the workbook then no longer holds).
void WriteReportSheets(const TReportDefinition &Definition, const QString &TemplateFile,
                       const QList<TDefinitionDocument> &Documents, const QStringList &SheetNames,
                       const QString &FileName);
