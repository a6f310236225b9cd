// New .xlsx workbooks over libxlsxwriter: sheets, typed cells, column widths and text
// formats. The file is written beside its target and renamed over it only when complete,
// so a failed save never destroys the user's existing file.
#pragma once

#include "platform/errors.h"
#include "platform/safeoutput.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Every failure of a workbook: file, limit or library errors, with a message for the user.
class EXlsxError : public EktError {
public:
    using EktError::EktError;
};

// The cell limits of the format.
constexpr int XlsxMaxRows = 1048576;
constexpr int XlsxMaxColumns = 16384;
constexpr int XlsxMaxCellText = 32767;
constexpr int XlsxMaxSheetName = 31;

// A name the format accepts for a sheet: each of []:*?/\ becomes "_", a leading or
// trailing apostrophe is dropped, the name is cut to 31 characters (never inside a
// surrogate pair), and an empty result becomes `fallback`.
QString XlsxSheetName(const QString &name, const QString &fallback = QStringLiteral("Sheet1"));
// Refuses an output file named .xls: workbooks are written in the .xlsx format only, and
// under an .xls name no program would open one. Throws EXlsxError.
void CheckXlsxOutputName(const QString &fileName);
// A 0-based sheet row computed in 64 bits; throws EXlsxError beyond the sheet's last row.
int XlsxRow(qint64 row);
// The letters of a sheet column from its 0-based index (0 → A, 26 → AA).
QString XlsxColumnName(int index);
// Dates are numbers in a workbook: days since 1899-12-30 with the time of day as the
// fraction. Only dates from 1900-03-01 to 9999-12-31 have one (the format's calendar
// counts a 29 February 1900 that never was); the others give nothing.
std::optional<double> XlsxDateSerial(const QDate &date, const QTime &time = QTime(0, 0));
// The number format that shows a date or time as a Qt date-time pattern does
// ("yyyy/MM/dd HH:mm:ss" → "yyyy/mm/dd hh:mm:ss", "HH:mm:ss.zzz" → "hh:mm:ss.000");
// text of the pattern that is no field is kept as quoted text.
QString XlsxDateFormat(const QString &qtPattern);

// The output of a workbook or a filled template: a TSafeOutput whose folder is made
// when missing and whose failures are EXlsxError.
class TXlsxSaveFile : public TSafeOutput {
public:
    explicit TXlsxSaveFile(const QString &fileName);
    QString FileName() const { return Target(); }
    void Commit();
};

class TXlsxWorkbook;

// What an output writes into a sheet, whether a sheet of a new workbook or one of a
// filled template. Rows and columns count from 0.
class TXlsxCells {
public:
    virtual ~TXlsxCells() = default;
    virtual void SetText(int row, int col, const QString &text) = 0;
    // A cell that holds the empty string: a value, where a cell never written is none
    // (SetText with an empty text writes nothing).
    virtual void SetEmptyText(int row, int col) = 0;
    virtual void SetNumber(int row, int col, double value) = 0;
    // A number shown in a number format ("0.00", "yyyy/mm/dd"; empty: the general format).
    virtual void SetFormattedNumber(int row, int col, double value, const QString &format) = 0;
    // Widths in characters; a text column or row shows everything typed into it as text ("@").
    virtual void SetColumnWidth(int col, double width) = 0;
    virtual void SetColumnText(int col) = 0;
    virtual void SetRowText(int row) = 0;
};

// One sheet of a workbook being written. Rows and columns count from 0.
class TXlsxSheet : public TXlsxCells {
public:
    void SetText(int row, int col, const QString &text) override;
    void SetEmptyText(int row, int col) override;
    void SetNumber(int row, int col, double value) override;
    void SetFormattedNumber(int row, int col, double value, const QString &format) override;
    void SetBool(int row, int col, bool value);
    // A date and time shown as "yyyy-mm-dd hh:mm:ss" (a time of 00:00 still shows).
    void SetDateTime(int row, int col, const QDateTime &value);
    void SetDate(int row, int col, const QDate &value);
    void SetBlank(int row, int col);
    void SetColumnWidth(int col, double width) override;
    void SetColumnText(int col) override;
    // In constant-memory mode only before the row is written.
    void SetRowText(int row) override;
    QString Name() const { return FName; }

private:
    friend class TXlsxWorkbook;
    TXlsxSheet(TXlsxWorkbook &book, lxw_worksheet *sheet, const QString &name)
        : FBook(book), FSheet(sheet), FName(name) {}
    void check(int error, int row, int col) const;
    void applyColumn(int col);
    void writeNumber(int row, int col, double value, lxw_format *format);

    struct TColumnFormat {
        double width = -1;
        bool text = false;
    };
    TXlsxWorkbook &FBook;
    lxw_worksheet *FSheet;
    QString FName;
    QHash<int, TColumnFormat> FColumns;
};

class TXlsxWorkbook {
public:
    // Starts a workbook that Save writes to fileName. With constantMemory each row is
    // flushed once a later row is written: memory stays flat however long the output,
    // but cells must then be written row by row (an earlier row can no longer change).
    explicit TXlsxWorkbook(const QString &fileName, bool constantMemory = false);
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook &) = delete;
    TXlsxWorkbook &operator=(const TXlsxWorkbook &) = delete;

    // A new sheet; its name goes through XlsxSheetName. Two sheets of one name are an error.
    TXlsxSheet &AddSheet(const QString &name = QString());
    // Writes the file; on any failure the target is left as it was and EXlsxError thrown.
    void Save();

    QString FileName() const { return FFileName; }
    bool ConstantMemory() const { return FConstantMemory; }

private:
    friend class TXlsxSheet;
    lxw_format *textFormat();
    lxw_format *dateTimeFormat();
    lxw_format *dateFormat();
    lxw_format *numberFormat(const QString &format);

    QString FFileName;
    TXlsxSaveFile FTarget;
    bool FConstantMemory;
    lxw_workbook *FBook = nullptr;
    lxw_format *FText = nullptr;
    lxw_format *FDateTime = nullptr;
    lxw_format *FDate = nullptr;
    QHash<QString, lxw_format *> FNumberFormats;
    QList<std::shared_ptr<TXlsxSheet>> FSheets;
    // Some cell holds the empty string or a number of 17 digits, written as a mark that
    // Save takes out.
    bool FEmptyTexts = false;
};
