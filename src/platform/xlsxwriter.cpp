// New .xlsx workbooks over libxlsxwriter, written to a temporary file beside the target
// and renamed over it when complete.
#include "platform/xlsxwriter.h"

#include "platform/fileerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

// The library writes no cell for an empty string. An empty text cell is written as this
// mark instead and the mark is taken out of the finished file: its bytes are no UTF-8,
// so no text of the user's can ever be taken for it.
constexpr char kEmptyTextMark[] = "\xff\xfe" "empty" "\xfe\xff";

// The library writes a number with 16 significant digits, which does not read back as
// the same double where 17 are needed (0.1 + 0.2, the largest double). Such a number is
// written as a text formula cell whose formula is this mark and the number's shortest
// exact text; the finished file gets a plain number cell with that text in its place.
constexpr char kNumberMark[] = "\xff\xfe" "number" "\xfe\xff";
// The head and the tail must match byte for byte what the library writes around a string formula
// with an empty value, because replaceNumberCells finds the cells by them.
constexpr char kNumberCellHead[] = " t=\"str\"><f>";
constexpr char kNumberCellTail[] = "</f><v></v>";
// Longer than any marked number cell, so that one cut by the end of a piece is kept whole.
constexpr qsizetype kLongestMarkedCell = 128;

// The marked cells of Data made plain number cells; true when there were any.
bool replaceNumberCells(QByteArray &Data)
{
    // The match starts at the t attribute, so the cell's address and any style written before it
    // are copied unchanged. A cell A1 of type str whose formula is the mark and
    // 0.30000000000000004 becomes a cell A1 without a type, whose value is 0.30000000000000004.
    const QByteArray head = QByteArray(kNumberCellHead) + kNumberMark;
    const QByteArray tail(kNumberCellTail);
    QByteArray out;
    qsizetype copied = 0;
    for (qsizetype at = Data.indexOf(head); at >= 0; at = Data.indexOf(head, copied)) {
        const qsizetype end = Data.indexOf(tail, at + head.size());
        // Without a tail the cell is cut by the end of the piece. Stopping leaves it as it stands,
        // and copyWithoutMarks offers it again together with the bytes that follow.
        if (end < 0 || end - at > kLongestMarkedCell)
            break;
        out += QByteArrayView(Data).sliced(copied, at - copied);
        out += "><v>";
        out += QByteArrayView(Data).sliced(at + head.size(), end - at - head.size());
        out += "</v>";
        copied = end + tail.size();
    }
    // Each replaced cell moves copied past a whole head and tail, so 0 means that nothing was
    // replaced and Data is still untouched.
    if (copied == 0)
        return false;
    out += QByteArrayView(Data).sliced(copied);
    Data = out;
    return true;
}

// Copies the part In of the archive into Out without the marks; false when it held none.
bool copyWithoutMarks(zip_file_t *In, QFile &Out)
{
    const QByteArray mark(kEmptyTextMark);
    QByteArray carry;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool found = false;
    // The loop runs once more after the last bytes: that pass reads 0 bytes, keeps nothing back
    // and so writes out the carry.
    for (;;) {
        const zip_int64_t got = zip_fread(In, buffer.data(), zip_uint64_t(buffer.size()));
        if (got < 0)
            throw EXlsxError(QStringLiteral("ブックを読み直せません。"));
        // The carry was already cleaned in the pass before, so searching it again finds only a
        // mark or cell that the new bytes complete.
        QByteArray data = carry + QByteArray::fromRawData(buffer.constData(), qsizetype(got));
        if (data.contains(mark)) {
            found = true;
            data.replace(mark, QByteArray());
        }
        if (replaceNumberCells(data))
            found = true;
        // A mark or a marked cell cut by the end of this piece is completed by the next one.
        const qsizetype keep = got == 0 ? 0 : std::min<qsizetype>(data.size(), kLongestMarkedCell);
        // All but the last 128 bytes go out. A full first piece of 1048576 bytes with no marks
        // writes 1048448 and carries 128 into the next pass. A short write counts as a failure, so
        // a full disk cannot leave a truncated part unnoticed.
        if (Out.write(data.constData(), data.size() - keep) != data.size() - keep)
            throw EXlsxError(Out.errorString());
        carry = data.right(keep);
        if (got == 0)
            return found;
    }
}

// Takes the empty-text marks out of the shared strings and the sheets of the archive
// FileName, a part at a time through temporary files (a sheet may be larger than memory).
void removeEmptyTextMarks(const QString &FileName)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(FileName).constData(), 0, &error);
    if (!zip)
        throw EXlsxError(QStringLiteral("ブックを読み直せません。"));
    // Until zip_close succeeds, every way out of this function has to drop the archive handle
    // without writing changes.
    auto discard = qScopeGuard([zip] { zip_discard(zip); });
    // The archive reads the new parts only when it is closed.
    std::vector<std::unique_ptr<QTemporaryFile>> parts;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        // Texts stand in the shared strings, or in the sheets themselves in constant-memory mode;
        // marked numbers stand in the sheets. The other entries are left as they are.
        if (name != QLatin1String("xl/sharedStrings.xml") && !name.startsWith(QLatin1String("xl/worksheets/")))
            continue;
        auto part = std::make_unique<QTemporaryFile>(QFileInfo(FileName).absolutePath() + QStringLiteral("/.part-XXXXXX"));
        if (!part->open())
            throw EXlsxError(part->errorString());
        zip_file_t *in = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!in)
            throw EXlsxError(QString::fromUtf8(zip_strerror(zip)));
        bool found = false;
        {
            // The inner block closes the entry before it is replaced below, and also when
            // copyWithoutMarks throws.
            const auto close = qScopeGuard([in] { zip_fclose(in); });
            found = copyWithoutMarks(in, *part);
        }
        // An entry without marks stays as it is in the archive, and its temporary file goes away
        // with the unique_ptr.
        if (!found)
            continue;
        // The archive will read the part through its file name, so bytes still in Qt's buffer must
        // reach the file first.
        if (!part->flush())
            throw EXlsxError(part->errorString());
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(part->fileName()).constData(), 0, 0);
        // After a successful replace the archive owns the source. It is freed here only when the
        // replace failed and it still belongs to this function.
        if (!source || zip_file_replace(zip, zip_uint64_t(i), source, 0) < 0) {
            if (source)
                zip_source_free(source);
            throw EXlsxError(QString::fromUtf8(zip_strerror(zip)));
        }
        parts.push_back(std::move(part));
    }
    // This is where the archive is rewritten from the parts, so they must still exist here. When
    // it fails the handle stays open and the guard discards it; after success the handle is gone,
    // hence the dismiss.
    if (zip_close(zip) != 0)
        throw EXlsxError(QString::fromUtf8(zip_strerror(zip)));
    discard.dismiss();
}

// Takes an int because the header passes library errors as int and so needs no include of the
// library's own header.
QString libraryError(int error)
{
    return QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error)));
}

lxw_datetime toLxw(const QDate &date, const QTime &time)
{
    // The library takes seconds as a double, so milliseconds go in as the fraction: 5 s and 250 ms
    // give 5.25.
    lxw_datetime value{};
    value.year = date.year();
    value.month = date.month();
    value.day = date.day();
    value.hour = time.hour();
    value.min = time.minute();
    value.sec = time.second() + time.msec() / 1000.0;
    return value;
}

} // namespace

QString XlsxSheetName(const QString &name, const QString &fallback)
{
    // The order matters: forbidden characters are replaced one for one and keep the length, then
    // the apostrophes go, then the length is cut. "'a/b'" becomes "a_b". The fallback is returned
    // as given, without passing through these rules.
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString result = name;
    for (QChar &c : result)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    while (result.startsWith(QLatin1Char('\'')))
        result.remove(0, 1);
    while (result.endsWith(QLatin1Char('\'')))
        result.chop(1);
    if (result.size() > XlsxMaxSheetName) {
        int cut = XlsxMaxSheetName;
        // With a limit of 31 the last character kept is at index 30. If that is the first half of
        // a surrogate pair, the cut moves to 30 and the whole pair is dropped.
        if (result.at(cut - 1).isHighSurrogate())
            --cut;
        result.truncate(cut);
        // Cutting may have bared an apostrophe at the end.
        while (result.endsWith(QLatin1Char('\'')))
            result.chop(1);
    }
    return result.isEmpty() ? fallback : result;
}

void CheckXlsxOutputName(const QString &fileName)
{
    // A name ending in .xlsx does not end in .xls, so it passes; BOOK.XLS is refused because case
    // is ignored.
    if (fileName.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        throw EXlsxError(fileName + QStringLiteral(" は .xls 形式のため、出力できません。")
                         + QStringLiteral(".xlsx 形式のファイル名を指定して下さい。"));
}

int XlsxRow(qint64 row)
{
    // The range is tested before the cast to int, so a row such as 4294967296 is refused instead
    // of wrapping round to 0. The last row accepted is 1048575, and the message counts from 1.
    if (row < 0 || row >= XlsxMaxRows)
        throw EXlsxError(QStringLiteral("%1 行: 行は %2 までです。").arg(row + 1).arg(XlsxMaxRows));
    return int(row);
}

QString XlsxColumnName(int index)
{
    QString name;
    // Letters have no zero digit, so 1 is subtracted at every step. Index 27 starts with n = 28:
    // 27 % 26 gives B, 27 / 26 leaves 1, which gives A, and the result is AB. A negative index
    // gives an empty name.
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

std::optional<double> XlsxDateSerial(const QDate &date, const QTime &time)
{
    static const QDate first(1900, 3, 1);
    static const QDate last(9999, 12, 31);
    static const QDate epoch(1899, 12, 30);
    if (!date.isValid() || !time.isValid() || date < first || date > last)
        return std::nullopt;
    // 1900-03-01 is 61 days after the epoch, so that day at noon gives 61.5.
    return double(epoch.daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

QString XlsxDateFormat(const QString &qtPattern)
{
    QString format;
    QString literal;
    // Literal characters collect in one run and are put in quotes only when a field or separator
    // follows, or at the end. "yyyy年M月" thus becomes yyyy"年"m"月".
    const auto flush = [&] {
        if (!literal.isEmpty())
            format += u'"' + literal + u'"';
        literal.clear();
    };
    const auto plain = [&](QChar c) {
        // Separators show as they stand; a quote cannot stand inside a quoted run.
        if (c == u'"') {
            flush();
            // The quote is written as a backslash and a quote, outside any quoted run, which is
            // why the pending run is closed first.
            format += QStringLiteral("\\\"");
        } else if (QStringView(u" /-:.,()").contains(c)) {
            flush();
            format += c;
        } else {
            literal += c;
        }
    };
    const qsizetype n = qtPattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = qtPattern[i];
        if (c == u'\'') {
            // 'text' is text; '' is one quote.
            qsizetype j = i + 1;
            if (j < n && qtPattern[j] == u'\'') {
                plain(u'\'');
                i = j + 1;
                continue;
            }
            // Inside quotes every character goes through plain, so separators there still stand
            // unquoted. The loop stops on the closing quote; if there is none it runs to the end,
            // and i then lies past n and ends the outer loop.
            for (; j < n; ++j) {
                if (qtPattern[j] != u'\'')
                    plain(qtPattern[j]);
                else if (j + 1 < n && qtPattern[j + 1] == u'\'')
                    plain(qtPattern[++j]);
                else
                    break;
            }
            i = j + 1;
            continue;
        }
        // A field is a run of one letter, and its length selects the form, up to the longest form
        // listed below.
        qsizetype run = 1;
        while (i + run < n && qtPattern[i + run] == c)
            ++run;
        QString field;
        switch (c.unicode()) {
        case u'y': field = run >= 4 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
        // Month and minute both become m. A spreadsheet tells them apart by the hours or seconds
        // next to them, so "HH:mm" still shows minutes.
        case u'M': field = QString(qMin<qsizetype>(run, 4), u'm'); break;
        case u'd': field = QString(qMin<qsizetype>(run, 4), u'd'); break;
        case u'H':
        case u'h': field = QString(qMin<qsizetype>(run, 2), u'h'); break;
        case u'm': field = QString(qMin<qsizetype>(run, 2), u'm'); break;
        case u's': field = QString(qMin<qsizetype>(run, 2), u's'); break;
        // Milliseconds show as three digits however many z the pattern has.
        case u'z': field = QStringLiteral("000"); break;
        case u't': field = QStringLiteral(" "); break; // the zone: the value is the wall-clock time
        case u'A':
        case u'a':
            // The marker is one or two letters long, so the run counted above does not apply: "AP"
            // takes two characters, a lone "A" one.
            field = QStringLiteral("AM/PM");
            if (i + 1 < n && (qtPattern[i + 1] == u'P' || qtPattern[i + 1] == u'p'))
                run = 2;
            else
                run = 1;
            break;
        default:
            // Skipping the flush below lets neighbouring literal characters of different kinds
            // share one quoted run.
            for (qsizetype k = 0; k < run; ++k)
                plain(c);
            i += run;
            continue;
        }
        flush();
        format += field;
        i += run;
    }
    flush();
    // Trimming also removes the space left by a zone at the end: "HH:mm:ss t" gives "hh:mm:ss".
    return format.trimmed();
}

// ---------------------------------------------------------------- sheet

void TXlsxSheet::check(int error, int row, int col) const
{
    // Every library call on a sheet passes its result through here, so a failed write cannot go
    // unnoticed. Rows and columns count from 0 in the code and from 1 in the messages.
    if (error == LXW_NO_ERROR)
        return;
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw EXlsxError(QStringLiteral("シート %1 の %2 行 %3 列: セルの文字列が %4 文字を超えています。")
                             .arg(FName)
                             .arg(row + 1)
                             .arg(col + 1)
                             .arg(XlsxMaxCellText));
    if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        throw EXlsxError(QStringLiteral("シート %1 の %2 行 %3 列: 行は %4 まで、列は %5 までです。")
                             .arg(FName)
                             .arg(row + 1)
                             .arg(col + 1)
                             .arg(XlsxMaxRows)
                             .arg(XlsxMaxColumns));
    throw EXlsxError(QStringLiteral("シート %1 の %2 行 %3 列: %4")
                         .arg(FName)
                         .arg(row + 1)
                         .arg(col + 1)
                         .arg(libraryError(error)));
}

void TXlsxSheet::SetText(int row, int col, const QString &text)
{
    // The library counts bytes of UTF-8; the format's limit is in characters.
    if (text.size() > XlsxMaxCellText)
        check(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, row, col);
    // SetBlank stores nothing without a format but still checks the address, so an empty text
    // outside the sheet fails like any other.
    if (text.isEmpty()) {
        SetBlank(row, col);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    check(worksheet_write_string(FSheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                 utf8.constData(), nullptr),
          row, col);
}

void TXlsxSheet::SetEmptyText(int row, int col)
{
    check(worksheet_write_string(FSheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                 kEmptyTextMark, nullptr),
          row, col);
    // Without this flag Save would skip the clean-up and leave the mark in the finished file.
    FBook.FEmptyTexts = true;
}

void TXlsxSheet::SetNumber(int row, int col, double value)
{
    writeNumber(row, col, value, nullptr);
}

void TXlsxSheet::SetFormattedNumber(int row, int col, double value, const QString &format)
{
    writeNumber(row, col, value, format.isEmpty() ? nullptr : FBook.numberFormat(format));
}

void TXlsxSheet::writeNumber(int row, int col, double value, lxw_format *format)
{
    const auto r = static_cast<lxw_row_t>(row);
    const auto c = static_cast<lxw_col_t>(col);
    char library[64];
    // This repeats the library's own formatting and reads it back. 0.5 comes back equal and is
    // written directly; 0.1 + 0.2 comes back as 0.3, which is another double, and takes the marked
    // path.
    std::snprintf(library, sizeof library, "%.16G", value);
    // NaN never equals itself, so without the isfinite test it would be taken for a number that
    // needs the mark.
    if (!std::isfinite(value) || std::strtod(library, nullptr) == value) {
        check(worksheet_write_number(FSheet, r, c, value, format), row, col);
        return;
    }
    const QByteArray exact = QByteArray(kNumberMark)
        + QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    // The empty value makes the library write the empty v element that kNumberCellTail ends with.
    // The format goes along as the cell's style and stays when the formula is replaced.
    check(worksheet_write_formula_str(FSheet, r, c, exact.constData(), format, ""), row, col);
    // The flag covers marked numbers as well as empty texts; either one makes Save rework the
    // file.
    FBook.FEmptyTexts = true;
}

void TXlsxSheet::SetBool(int row, int col, bool value)
{
    check(worksheet_write_boolean(FSheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                  value ? 1 : 0, nullptr),
          row, col);
}

void TXlsxSheet::SetDateTime(int row, int col, const QDateTime &value)
{
    // Date and time are taken as the value shows them in its own time zone; nothing is converted.
    lxw_datetime dt = toLxw(value.date(), value.time());
    check(worksheet_write_datetime(FSheet, static_cast<lxw_row_t>(row),
                                   static_cast<lxw_col_t>(col), &dt, FBook.dateTimeFormat()),
          row, col);
}

void TXlsxSheet::SetDate(int row, int col, const QDate &value)
{
    lxw_datetime dt = toLxw(value, QTime(0, 0));
    check(worksheet_write_datetime(FSheet, static_cast<lxw_row_t>(row),
                                   static_cast<lxw_col_t>(col), &dt, FBook.dateFormat()),
          row, col);
}

void TXlsxSheet::SetBlank(int row, int col)
{
    // A blank without a format is not stored by the library; check the address ourselves.
    if (row < 0 || row >= XlsxMaxRows || col < 0 || col >= XlsxMaxColumns)
        check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, row, col);
    check(worksheet_write_blank(FSheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                nullptr),
          row, col);
}

void TXlsxSheet::applyColumn(int col)
{
    // The library sets width and format of a column in one call, and each call replaces both.
    // Keeping them in FColumns lets SetColumnWidth and SetColumnText be called in either order
    // without one undoing the other.
    const TColumnFormat &f = FColumns[col];
    check(worksheet_set_column(FSheet, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                               f.width < 0 ? LXW_DEF_COL_WIDTH : f.width,
                               f.text ? FBook.textFormat() : nullptr),
          0, col);
}

void TXlsxSheet::SetColumnWidth(int col, double width)
{
    // The range is checked here because applyColumn casts to the library's 16-bit column type,
    // where 65536 would become column 0.
    if (col < 0 || col >= XlsxMaxColumns)
        check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, 0, col);
    // A negative width means none was set and gives the library's default width.
    FColumns[col].width = width;
    applyColumn(col);
}

void TXlsxSheet::SetColumnText(int col)
{
    if (col < 0 || col >= XlsxMaxColumns)
        check(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, 0, col);
    FColumns[col].text = true;
    applyColumn(col);
}

void TXlsxSheet::SetRowText(int row)
{
    // Setting the row's format also sets its height, here to the default. Column 0 only serves the
    // error message.
    check(worksheet_set_row(FSheet, static_cast<lxw_row_t>(row), LXW_DEF_ROW_HEIGHT,
                            FBook.textFormat()),
          row, 0);
}

// ---------------------------------------------------------------- workbook

namespace {

// The absolute target with its folder in place.
QString preparedTarget(const QString &fileName)
{
    // An absolute path keeps the target the same even if the working directory changes before the
    // commit.
    const QFileInfo target(QFileInfo(fileName).absoluteFilePath());
    if (target.isDir())
        throw EXlsxError(target.filePath() + QStringLiteral(" はフォルダです。"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(target.absolutePath()))
        throw EXlsxError(target.absolutePath() + QStringLiteral(" を作成できません。"));
    return target.filePath();
}

} // namespace

TXlsxSaveFile::TXlsxSaveFile(const QString &fileName)
try : TSafeOutput(preparedTarget(fileName)) {
} catch (const EFileError &e) {
    // A constructor's function try block cannot swallow an exception, only replace it, so the
    // caller gets EXlsxError and no object.
    throw EXlsxError(e.message());
}

void TXlsxSaveFile::Commit()
{
    try {
        TSafeOutput::Commit();
    } catch (const EFileError &e) {
        throw EXlsxError(e.message());
    }
}

TXlsxWorkbook::TXlsxWorkbook(const QString &fileName, bool constantMemory)
    : FFileName(QFileInfo(fileName).absoluteFilePath()), FTarget(fileName), FConstantMemory(constantMemory)
{
    lxw_workbook_options options{};
    // In constant-memory mode the library writes texts into the sheets instead of the shared
    // strings. ZIP64 lets the output grow beyond 4 GB.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.use_zip64 = LXW_TRUE;
    // The library is given the temporary name, so the target itself is not touched before Save
    // commits.
    const QByteArray name = QFile::encodeName(FTarget.TempName());
    FBook = workbook_new_opt(name.constData(), &options);
    if (!FBook)
        throw EXlsxError(FFileName + QStringLiteral(" を作成できません。"));
}

TXlsxWorkbook::~TXlsxWorkbook()
{
    if (FBook) {
        // Not saved: close to release the library's memory; the target drops what it wrote.
        workbook_close(FBook);
        FBook = nullptr;
    }
}

TXlsxSheet &TXlsxWorkbook::AddSheet(const QString &name)
{
    if (!FBook)
        throw EXlsxError(FFileName + QStringLiteral(" は保存済みです。"));
    // A sheet added without a name is numbered by its position: the third becomes Sheet3.
    const QString sheetName
        = XlsxSheetName(name, QStringLiteral("Sheet%1").arg(FSheets.size() + 1));
    // Names are compared without regard to case, as spreadsheet programs do, and after
    // XlsxSheetName, so "a/b" and "A_B" clash.
    for (const auto &sheet : FSheets)
        if (sheet->Name().compare(sheetName, Qt::CaseInsensitive) == 0)
            throw EXlsxError(QStringLiteral("シート名 ") + sheetName
                             + QStringLiteral(" はすでに使われています。"));
    const QByteArray utf8 = sheetName.toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(FBook, utf8.constData());
    if (!sheet)
        throw EXlsxError(QStringLiteral("シート ") + sheetName + QStringLiteral(" を追加できません。"));
    // The list holds pointers, so the reference returned stays valid when more sheets are added.
    // The constructor is private to this friend class, which rules out make_shared.
    FSheets.append(std::shared_ptr<TXlsxSheet>(new TXlsxSheet(*this, sheet, sheetName)));
    return *FSheets.last();
}

void TXlsxWorkbook::Save()
{
    if (!FBook)
        throw EXlsxError(FFileName + QStringLiteral(" は保存済みです。"));
    // A workbook needs at least one sheet, so an empty one is added while the library's workbook
    // is still open.
    if (FSheets.isEmpty())
        AddSheet();
    const lxw_error error = workbook_close(FBook);
    // workbook_close frees the workbook even when it fails, together with its sheets and formats.
    // Clearing the pointer first keeps the destructor from closing it twice, and no sheet may be
    // written to from here on.
    FBook = nullptr;
    if (error != LXW_NO_ERROR)
        throw EXlsxError(FFileName + QStringLiteral(" を保存できません: ") + libraryError(error));
    if (FEmptyTexts) {
        try {
            removeEmptyTextMarks(FTarget.TempName());
        } catch (const EXlsxError &e) {
            throw EXlsxError(FFileName + QStringLiteral(" を保存できません: ") + e.message());
        }
    }
    // The commit comes last: an exception from any step above leaves the target file as it was.
    FTarget.Commit();
}

lxw_format *TXlsxWorkbook::textFormat()
{
    // Each format is made once, at first use, and shared by all sheets. The library's workbook
    // owns it, so nothing here frees it.
    if (!FText) {
        FText = workbook_add_format(FBook);
        format_set_num_format(FText, "@");
    }
    return FText;
}

lxw_format *TXlsxWorkbook::dateTimeFormat()
{
    if (!FDateTime) {
        FDateTime = workbook_add_format(FBook);
        format_set_num_format(FDateTime, "yyyy-mm-dd hh:mm:ss");
    }
    return FDateTime;
}

lxw_format *TXlsxWorkbook::numberFormat(const QString &format)
{
    // A format not seen before gets a null entry in the hash, and the reference fills that same
    // entry below. Cells with the same format text thus share one library format.
    lxw_format *&found = FNumberFormats[format];
    if (!found) {
        found = workbook_add_format(FBook);
        format_set_num_format(found, format.toUtf8().constData());
    }
    return found;
}

lxw_format *TXlsxWorkbook::dateFormat()
{
    if (!FDate) {
        FDate = workbook_add_format(FBook);
        format_set_num_format(FDate, "yyyy-mm-dd");
    }
    return FDate;
}
