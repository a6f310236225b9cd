// Reports of the connection window's report menu: the object-list report, which lists
// the selected objects in a workbook laid out by a report definition, one sheet per kind
// and schema.
#pragma once

#include "output/ktxls.h"

#include <QList>
#include <QString>
#include <QStringList>

class TfrmObject;

// One listed object.
struct TObjectReportRecord {
    QString Kind, Schema, Name, Owner, Comment;
};

// The template a definition names for an output file: a name without a folder lies in
// the xlsdef folder; the same name with the output's extension is taken when it exists.
// Empty when neither exists.
QString ReportTemplateFile(const QString &XlsFile, const QString &OutputFile);

// Writes the records (sorted by kind, schema and name without regard to case) into
// FileName: one sheet per kind and schema named "kind.schema", the template's sheet
// copied for each and its body block repeated as the records need; without a template
// a new workbook. The file is replaced only once complete. Throws EXlsxError.
void WriteObjectListReport(const TReportDefinition &Definition, const QString &TemplateFile,
                           QList<TObjectReportRecord> Records, const QString &FileName);

// The report of a menu item: the definition RepName with its output code.
void RunObjectReport(TfrmObject &Owner, const QString &RepName, int Code);

// The definitions (names in name order) that write documents of an object type: table
// definitions for tables (45), view definitions for views (47) and materialized views
// (61); none for other types. Files that cannot be read are passed over.
QStringList DefinitionReportNames(int ObjectType);
// The document of one object from its editor's menu: the definition RepName written into
// a workbook the user names (proposed as the object's name with a counter when taken, in
// the option ExcelDir), "ファイルが出力されました。", and ExcelDir follows the chosen folder.
void WriteObjectDefinitionReport(TfrmObject &Owner, const QString &RepName, int ObjectType, const QString &Schema,
                                 const QString &Name);
