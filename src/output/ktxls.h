// Report items and report definition files: the item table the definitions name their
// cells by, the items each definition type and area may use, and the definition file
// (XML, one per definition, in the xlsdef folder of the shared data folder).
#pragma once

#include "platform/errors.h"

#include <QList>
#include <QString>

// One item: the label the user sees and the key the files store. Unused entries are
// empty.
struct TReportItem {
    QString Label;
    QString Key;
};

constexpr int ReportItemCount = 52;
// The item table, indexed by item code 0 … 51.
const TReportItem &ReportItemTable(int Index);

// Codes of the definition types and of the data items.
enum TReportItemCode {
    riObject = 0, riTable = 1, riView = 2, riIndex = 3,
    riObjectType = 4, riSeq = 5, riObjectName = 6, riSchema = 7, riMaker = 10, riComment = 11,
    riTableName = 12, riStorageType = 13, riStorage = 14, riCross = 32, riCoverCross = 33, riViewName = 35,
    riDDL = 36, riIndexName = 37, riIndexType = 38, riColumnName = 39, riDType = 40, riLength = 41,
    riScale = 42, riNotNull = 43, riDefault = 44, riPK = 45, riConstName = 46, riConstValue = 47
};

// The index of the first entry whose label (Column 0) or key (Column 1) equals Text
// exactly; 0 when none does.
int FindReportItem(const QString &Text, int Column);

// The definition types offered to the user: object list, table and view definition.
QList<int> ReportDefinitionTypes();
// The areas of a definition and the items each allows for a type, in table order.
enum TReportArea { raHeader, raBody1, raBody2 };
QList<int> ReportAreaItems(int Type, TReportArea Area);

// One cell of an area: an item at a 1-based row and column.
struct TReportPlacement {
    int Item = 0;
    int Row = 0;
    int Col = 0;
};

struct TReportDefinition {
    QString XlsFile;     // the template workbook as entered (may be empty)
    int BodyTop = 1;
    int BodyCount = 1;
    int OutputType = 0;  // 0 one workbook per object, 1 one sheet per object
    int Type = riObject;
    QList<TReportPlacement> Header, Body1, Body2;
};

// A definition file that cannot be read: its message is the one the user sees.
class EReportDefinition : public EktError {
public:
    using EktError::EktError;
};

// "指定されたファイルの形式を認識できません。" and "このバージョンのファイルには対応していません。"
QString ReportFormatUnknownText();
QString ReportVersionUnsupportedText();

// DataDir + "xlsdef/" + Name (trimmed) + ".def".
QString ReportDefinitionFile(const QString &Name);
// Reads a definition; throws EReportDefinition (a damaged or foreign file, a newer
// version) or EFileError (no such file).
TReportDefinition LoadReportDefinition(const QString &FileName);
// Writes it (the folder made when missing) through a temporary file renamed over the
// target; throws EFileError.
void SaveReportDefinition(const QString &FileName, const TReportDefinition &Definition);
