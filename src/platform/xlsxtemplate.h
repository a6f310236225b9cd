// Filling .xlsx templates: the workbook's parts are read from its zip archive, the sheets
// that change are edited as XML (values set, sheets added, widths and text formats),
// and the result is written beside the target and renamed over it. The older binary
// .xls format cannot be read: such a template is refused with a message that says so.
#pragma once

#include "platform/xlsxwriter.h"

#include <QByteArray>
#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class TXlsxTemplate;

// One sheet of a template. Rows and columns count from 0.
class TXlsxTemplateSheet : public TXlsxCells {
public:
    // A block of cells: first row, first column, last row, last column.
    struct TRange {
        int top, left, bottom, right;
    };

    void SetText(int row, int col, const QString &text) override;
    void SetEmptyText(int row, int col) override;
    void SetNumber(int row, int col, double value) override;
    // The cell keeps its own look (font, borders) with the number format put in.
    void SetFormattedNumber(int row, int col, double value, const QString &format) override;
    void SetColumnWidth(int col, double width) override;
    void SetColumnText(int col) override;
    void SetRowText(int row) override;
    // Copies rows first to last (cells, values, formulas as written, styles, heights and
    // the merges inside the block) to the rows from dest on, replacing what was there.
    void CopyRows(int first, int last, int dest);
    // The same for columns: cells of every row, widths and styles, merges inside.
    void CopyColumns(int first, int last, int dest);
    QString Name() const { return FName; }
    // The text a cell holds (a shared or inline string, or a number's text); empty
    // for an empty cell.
    QString Text(int row, int col) const;

private:
    friend class TXlsxTemplate;
    TXlsxTemplateSheet(TXlsxTemplate &book, const QString &name, const QString &part)
        : FBook(book), FName(name), FPart(part) {}
    void load();
    void reindex();
    QList<TRange> merges();
    // Drops the merges that meet the range, then adds the given ones.
    void replaceMerges(const TRange &area, const QList<TRange> &added);
    QDomElement rowElement(int row);
    // Puts a row (a cell) into the sheet's XML and index in its order.
    void placeRow(int row, const QDomElement &element);
    void placeCell(int row, int col, const QDomElement &cell);
    QDomElement cellElement(int row, int col);
    // The cell emptied of its value, keeping its style (or taking the text format
    // of its row or column).
    QDomElement clearedCell(int row, int col);
    QDomElement colsElement();
    QDomElement colElement(int col);

    struct TRowEntry {
        QDomElement element;
        std::map<int, QDomElement> cells;
    };
    TXlsxTemplate &FBook;
    QString FName;
    QString FPart;
    QDomDocument FDoc;
    QDomElement FSheetData;
    std::map<int, TRowEntry> FRows;
    QMap<int, bool> FTextColumns;
    QMap<int, bool> FTextRows;
    bool FLoaded = false;
};

class TXlsxTemplate {
public:
    // Reads the template; throws EXlsxError for a missing, unreadable or .xls file.
    explicit TXlsxTemplate(const QString &fileName);
    ~TXlsxTemplate();
    TXlsxTemplate(const TXlsxTemplate &) = delete;
    TXlsxTemplate &operator=(const TXlsxTemplate &) = delete;

    QStringList SheetNames() const;
    // The sheet of that name (without regard to case), or null.
    TXlsxTemplateSheet *Sheet(const QString &name);
    // The sheet the workbook opens on.
    TXlsxTemplateSheet &ActiveSheet();
    // A new empty sheet at the end; its name goes through XlsxSheetName.
    TXlsxTemplateSheet &AddSheet(const QString &name);
    // A copy of a sheet at the end under a new name (through XlsxSheetName): cells,
    // styles, widths and merges; parts the sheet links to (pictures, tables) stay with
    // the original.
    TXlsxTemplateSheet &CopySheet(TXlsxTemplateSheet &source, const QString &name);
    // Gives the sheet a new name (through XlsxSheetName); a name another sheet has is refused.
    void RenameSheet(TXlsxTemplateSheet &sheet, const QString &name);
    // Makes the sheet the one the workbook opens on.
    void Activate(TXlsxTemplateSheet &sheet);
    // Puts a filled sheet away as the text it is saved as and lets go of its document
    // tree, so that a workbook of many sheets holds only their text; a sheet put away is
    // read again when it is next touched.
    void Store(TXlsxTemplateSheet &sheet);
    // Writes the filled workbook; the template itself is never changed. On failure the
    // target is left as it was and EXlsxError thrown.
    void SaveAs(const QString &fileName);

private:
    friend class TXlsxTemplateSheet;
    QDomDocument &part(const QString &name);
    // A new sheet part holding `xml`, listed in the workbook under `name`.
    TXlsxTemplateSheet &addSheetPart(const QString &name, const QByteArray &xml);
    void markChanged(const QString &name) { FChanged.insert(name, true); }
    int textStyle();
    QDomDocument &styles();
    // A cell style like `base` with the number format `format`; made once per pair.
    int numberStyle(const QString &format, int base);
    QString sharedString(int index);

    QString FFileName;
    QStringList FOrder;               // entry names in archive order
    QMap<QString, QByteArray> FData;  // entry contents
    QMap<QString, QDomDocument> FParts;
    QMap<QString, bool> FChanged;
    QString FWorkbookPart;
    QString FRelsPart;
    QList<std::shared_ptr<TXlsxTemplateSheet>> FSheets;
    QStringList FSharedStrings;
    bool FSharedLoaded = false;
    int FTextStyle = -1;
    QMap<std::pair<QString, int>, int> FNumberStyles;
};
