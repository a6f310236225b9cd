// The monitors' two ways of handing a table to the user: a new spreadsheet file and
// delimited text on the clipboard, from a report list or from any grid of text cells.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TktListView;

// A table to hand out: the column captions and the data rows, each a list of cells.
struct TOutputTable {
    QStringList Header;
    QList<QStringList> Rows;
};

// Sheet column widths by 0-based column; the others keep the sheet's default.
using TColumnWidths = QList<std::pair<int, double>>;

// A report list as a table: its column captions, then per row its caption and sub-items.
TOutputTable ListViewTable(const TktListView &List);

// The value with every CR LF pair replaced by one blank.
QString JoinLines(const QString &Value);

// The sheet: row 0 the captions unchanged, then the rows, every cell after the first of a
// row with its line breaks joined. Throws EXlsxError; an existing file stays as it was
// until the new one is complete.
void WriteOutputWorkbook(const QString &FileName, const TOutputTable &Table, const TColumnWidths &Widths = {});

// The clipboard text of the rows (no header line), each line ending in CR LF. With a
// comma separator a value holding a comma, a double quote, CR or LF is put in double
// quotes with inner quotes doubled, so every row reads back as its cells; with a tab a
// value goes unchanged. JoinBreaks replaces CR LF inside values by a blank first. Stops
// after the row (1-based) for which Stop answers true.
QString OutputClipboardText(const TOutputTable &Table, QChar Separator, bool JoinBreaks,
                            const std::function<bool(int Row)> &Stop = {});

// The spreadsheet output of a window: proposes ExcelDir + BaseName + ExcelExt (a free
// name), asks where to save, writes and reports. StoreFolder keeps the chosen folder as
// ExcelDir. False when cancelled or failed (the user has been told).
bool OutputTableToExcel(QWidget *Parent, const QString &BaseName, const TOutputTable &Table, bool StoreFolder,
                        const TColumnWidths &Widths = {});
// The same steps around a writer of its own, which gets the chosen file name and may
// throw; Done is the closing message.
bool OutputWorkbookToExcel(QWidget *Parent, const QString &BaseName, const std::function<void(const QString &)> &Write,
                           bool StoreFolder, const QString &Done);

// The clipboard output of a window: the question (when PasteDialog is on) with the
// comma choice, the text on the clipboard and the message; Esc keeps the rows read so far.
// False when the user said No.
bool OutputTableToClipboard(const TOutputTable &Table, bool JoinBreaks);
