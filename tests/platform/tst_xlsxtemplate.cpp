// Templates filled through the template layer and read back with openpyxl: the sheets,
// values, formulas and styles of the template stay, the new values, widths, text formats
// and sheets appear, the template file itself never changes, and .xls is refused.
#include "platform/xlsxtemplate.h"
#include "support/xlsxread.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A template as a spreadsheet application saves one: shared strings, a formula, a
// styled cell, a width and a merge.
void makeTemplate(const QString &fileName)
{
    // The first sheet stays active and the second holds the cells that the tests change: text in
    // A1, a number in B2, a formula on it in C2, and a bold A5 merged with B5.
    const char *script = R"PY(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '表紙'
ws['A1'] = 'タイトル'
ws['A1'].font = Font(bold=True)
d = wb.create_sheet('データ')
d['A1'] = 'old'
d['B2'] = 5
d['C2'] = '=B2*2'
d.column_dimensions['B'].width = 20
d['A5'] = 'block'
d['A5'].font = Font(bold=True)
d.merge_cells('A5:B5')
wb.active = 0
wb.save(sys.argv[1])
)PY";
    QProcess python;
    // After -c and the script, the file name arrives as sys.argv[1].
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(script), fileName});
    // ASSERT leaves only this helper, which has to return void for it; the calling test is marked
    // as failed but carries on.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// A copy of a template as a damaged file may hold it: in each part named by Edits, the
// text after the name is replaced by the one after that; the archive directory claims
// 1 TiB for the part Claimed (none when empty).
void damagedCopy(const QString &from, const QString &to, const QString &claimed, const QStringList &edits = {})
{
    // The archive is put together by hand because zipfile would write the true sizes. For the
    // claimed part the 32-bit size field is 0xFFFFFFFF, which sends the reader to the ZIP64 extra
    // field, and that says 1 << 40 bytes. The checksum and the compressed size stay correct, so
    // the claim is the only thing wrong with the part.
    const char *script = R"PY(
import sys, zipfile, zlib, struct
src, dst, claim = sys.argv[1], sys.argv[2], sys.argv[3]
edits = list(zip(sys.argv[4::3], sys.argv[5::3], sys.argv[6::3]))
out = bytearray()
central = bytearray()
with zipfile.ZipFile(src) as z:
    names = z.namelist()
    for name in names:
        data = z.read(name)
        for part, old, new in edits:
            if part == name:
                data = data.replace(old.encode(), new.encode())
        n = name.encode()
        crc = zlib.crc32(data)
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        comp = c.compress(data) + c.flush()
        size, extra = len(data), b''
        if name == claim:
            size, extra = 0xFFFFFFFF, struct.pack('<HHQ', 1, 8, 1 << 40)
        ver = 45 if extra else 20
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, ver, ver, 0, 8, 0, 33, crc, len(comp), size,
                               len(n), len(extra), 0, 0, 0, 0, len(out)) + n + extra
        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, ver, 0, 8, 0, 33, crc, len(comp), size, len(n),
                           len(extra)) + n + extra + comp
out += central + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(names), len(names), len(central), len(out), 0)
open(dst, 'wb').write(out)
)PY";
    QProcess python;
    // The edits follow the three fixed arguments in groups of three (part, old text, new text);
    // the script's zip() would silently drop an incomplete last group.
    python.start(u"/usr/bin/python3"_s, QStringList{u"-c"_s, QString::fromUtf8(script), from, to, claimed} + edits);
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray contents(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(XlsxTemplate, FillsASheetAddsOneAndKeepsTheRest)
{
    QTemporaryDir dir;
    const QString form = dir.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    const QByteArray before = contents(form);
    // Nothing creates the directory "out" beforehand, so SaveAs has to make it.
    const QString out = dir.filePath(u"out/filled.xlsx"_s);
    {
        TXlsxTemplate book(form);
        EXPECT_EQ(book.SheetNames(), (QStringList{u"表紙"_s, u"データ"_s}));
        EXPECT_EQ(book.ActiveSheet().Name(), u"表紙"_s);
        // Rows and columns count from 0, row first: (0, 0) is A1, and (1, 1) below is B2.
        EXPECT_EQ(book.ActiveSheet().Text(0, 0), u"タイトル"_s);
        TXlsxTemplateSheet *data = book.Sheet(u"データ"_s);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->Text(1, 1), u"5"_s);
        // Column 3 is D. The text format set here is what D4 is expected to show as "@" in the
        // saved file, beside the leading zeros of 0042.
        data->SetColumnText(3);
        data->SetColumnWidth(3, 33);
        data->SetColumnWidth(1, 12);
        // The tab and the CRLF have to come back exactly, although XML readers normally turn a raw
        // CRLF into a single LF.
        data->SetText(0, 0, u"新しい\t値\r\n次の行"_s);
        data->SetNumber(1, 1, 7.25);
        data->SetText(3, 3, u"0042"_s);
        // Row 6 is row 7 of the file; A7 and E7 take the text format from it, and the spaces
        // around the text in E7 must survive.
        data->SetRowText(6);
        data->SetText(6, 0, u"0012"_s);
        data->SetText(6, 4, u"  空白  "_s);
        // Row 2 exists in the template because of B2, row 10 does not, so the two calls cover both
        // a cell added to a row and a new row.
        data->SetEmptyText(1, 0);
        data->SetEmptyText(9, 1);
        // Goes to A5, which the template made bold, to show that a number format is added to the
        // cell's style and does not replace it.
        data->SetFormattedNumber(4, 0, 12.5, u"0.00"_s);
        // A date is stored as a serial number and becomes a date only through its format. That is
        // why the file is later expected to give type "d" for B8 and C8.
        data->SetFormattedNumber(7, 1, *XlsxDateSerial(QDate(2024, 2, 29)), u"yyyy/mm/dd"_s);
        data->SetFormattedNumber(7, 2, *XlsxDateSerial(QDate(2024, 3, 1)), u"yyyy/mm/dd"_s);
        // A colon is not allowed in a sheet name; it is replaced by an underscore, and the sheet
        // is looked up below as 新規_1.
        TXlsxTemplateSheet &added = book.AddSheet(u"新規:1"_s);
        // Column 27 is the first test of two letters past AA: 25 is Z, 26 is AA and 27 is AB.
        added.SetText(2, 27, u"AB3"_s);
        book.Activate(*data);
        book.SaveAs(out);
    }
    EXPECT_EQ(contents(form), before) << "the template itself never changes";
    const QJsonArray sheets = testsupport::ReadXlsx(out);
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[2].toObject()[u"name"_s].toString(), u"新規_1"_s);
    EXPECT_TRUE(sheets[1].toObject()[u"active"_s].toBool());
    // The type is "s" for text, "n" for a number, "f" for a formula and "d" for a date. A
    // formula's value is its source, not its result.
    struct {
        const char *sheet;
        const char *cell;
        const char *type;
        QString value;
        QString format;
    } expected[] = {
        {"表紙", "A1", "s", u"タイトル"_s, u"General"_s},
        {"データ", "A1", "s", u"新しい\t値\r\n次の行"_s, u"General"_s},
        {"データ", "B2", "n", u"7.25"_s, u"General"_s},
        {"データ", "C2", "f", u"=B2*2"_s, u"General"_s},
        {"データ", "D4", "s", u"0042"_s, u"@"_s},
        {"データ", "A7", "s", u"0012"_s, u"@"_s},
        {"データ", "E7", "s", u"  空白  "_s, u"@"_s},
        {"新規_1", "AB3", "s", u"AB3"_s, u"General"_s},
        // The empty string is a value of its own, in a row there or new.
        {"データ", "A2", "s", QString(), u"General"_s},
        {"データ", "B10", "s", QString(), u"General"_s},
        // A number format goes into the cell's own style: the bold stays.
        {"データ", "A5", "n", u"12.5"_s, u"0.00"_s},
        {"データ", "B8", "d", u"2024-02-29T00:00:00"_s, u"yyyy/mm/dd"_s},
        {"データ", "C8", "d", u"2024-03-01T00:00:00"_s, u"yyyy/mm/dd"_s},
    };
    for (const auto &e : expected) {
        // The reader gives each cell as an array: type, value, number format and whether it is
        // bold, in that order.
        const QJsonArray cell = testsupport::XlsxCells(sheets, QString::fromUtf8(e.sheet))[QLatin1String(e.cell)].toArray();
        EXPECT_EQ(cell.at(0).toString(), QLatin1String(e.type)) << e.sheet << e.cell;
        EXPECT_EQ(cell.at(1).toString(), e.value) << e.sheet << e.cell;
        EXPECT_EQ(cell.at(2).toString(), e.format) << e.sheet << e.cell;
    }
    EXPECT_TRUE(testsupport::XlsxCells(sheets, u"データ"_s)[u"A5"_s].toArray().at(3).toBool());
    const QJsonObject widths = sheets[1].toObject()[u"widths"_s].toObject();
    // The file holds the width asked for plus about 0.71: 12 becomes 12.71 and 33 becomes 33.71. B
    // also shows that a width from the template, here 20, is replaced.
    EXPECT_NEAR(widths[u"B"_s].toDouble(), 12.71, 0.01);
    EXPECT_NEAR(widths[u"D"_s].toDouble(), 33.71, 0.01);
}

TEST(XlsxTemplate, CopiesRowAndColumnBlocksAndSheetsWithStylesAndMerges)
{
    QTemporaryDir dir;
    const QString form = dir.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    const QString out = dir.filePath(u"blocks.xlsx"_s);
    {
        TXlsxTemplate book(form);
        TXlsxTemplateSheet *data = book.Sheet(u"データ"_s);
        ASSERT_NE(data, nullptr);
        // The order of the steps matters for the result. The rows are copied first, so the column
        // copy also takes along the new row 13 and yields F13 and its merge; the sheet is copied
        // last and gets both blocks.
        data->CopyRows(1, 4, 9);     // rows 2 to 5 to rows 10 to 13
        data->CopyColumns(0, 2, 5);  // columns A to C to F to H
        TXlsxTemplateSheet &copy = book.CopySheet(*data, u"コピー"_s);
        // Written after the sheet was copied, so A1 of the source must still read "old".
        copy.SetText(0, 0, u"copy"_s);
        book.SaveAs(out);
    }
    const QJsonArray sheets = testsupport::ReadXlsx(out);
    ASSERT_EQ(sheets.size(), 3);
    // One merge in the template becomes four: A5:B5 is copied down to A13:B13, and both are copied
    // across to F and G. The list is in text order, in which A13 comes before A5.
    const QStringList merges{u"A13:B13"_s, u"A5:B5"_s, u"F13:G13"_s, u"F5:G5"_s};
    for (int s : {1, 2}) {
        QStringList found;
        for (const auto &m : sheets[s].toObject()[u"merges"_s].toArray())
            found << m.toString();
        EXPECT_EQ(found, merges) << s;
        // Column G is the copy of B and takes over its width of 20, unchanged because no width was
        // set by hand.
        EXPECT_NEAR(sheets[s].toObject()[u"widths"_s].toObject()[u"G"_s].toDouble(), 20, 0.01) << s;
    }
    // Formulas are copied as they stand: C10 still reads "=B2*2" and does not move to row 10.
    struct {
        const char *sheet;
        const char *cell;
        QString value;
        bool bold;
    } expected[] = {
        {"データ", "A1", u"old"_s, false},    {"データ", "B10", u"5"_s, false},
        {"データ", "C10", u"=B2*2"_s, false}, {"データ", "A13", u"block"_s, true},
        {"データ", "F1", u"old"_s, false},    {"データ", "G2", u"5"_s, false},
        {"データ", "F5", u"block"_s, true},   {"データ", "F13", u"block"_s, true},
        {"コピー", "A1", u"copy"_s, false},   {"コピー", "F13", u"block"_s, true},
        {"コピー", "B2", u"5"_s, false},
    };
    for (const auto &e : expected) {
        const QJsonArray cell = testsupport::XlsxCells(sheets, QString::fromUtf8(e.sheet))[QLatin1String(e.cell)].toArray();
        EXPECT_EQ(cell.at(1).toString(), e.value) << e.sheet << e.cell;
        EXPECT_EQ(cell.at(3).toBool(), e.bold) << e.sheet << e.cell;
    }
}

// A sheet put away keeps what was written into it, takes more when touched again, and is
// saved with the rest; the workbook opens on the sheet activated last.
TEST(XlsxTemplate, ASheetPutAwayKeepsItsCellsAndTakesMore)
{
    QTemporaryDir dir;
    const QString form = dir.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    const QString out = dir.filePath(u"stored.xlsx"_s);
    {
        TXlsxTemplate book(form);
        TXlsxTemplateSheet *data = book.Sheet(u"データ"_s);
        ASSERT_NE(data, nullptr);
        TXlsxTemplateSheet &copy = book.CopySheet(*data, u"コピー"_s);
        // Row 5 goes to row 8, with its bold text in A8. The number written to C8 later lands in
        // this copied row and must not push out what is already there.
        copy.CopyRows(4, 4, 7);
        copy.SetText(0, 0, u"first"_s);
        book.Store(copy);
        // Storing a sheet a second time with nothing written in between must change nothing.
        book.Store(copy);
        // Reading from a stored sheet has to work without any call to bring it back first.
        EXPECT_EQ(copy.Text(0, 0), u"first"_s);
        // Writing after Store must reach the saved file as well, which C8 shows at the end
        // together with A1 and A8 from before.
        copy.SetNumber(7, 2, 42);
        book.Store(copy);
        book.Activate(*data);
        book.SaveAs(out);
    }
    const QJsonArray sheets = testsupport::ReadXlsx(out);
    ASSERT_EQ(sheets.size(), 3);
    const QJsonObject copy = testsupport::XlsxCells(sheets, u"コピー"_s);
    EXPECT_EQ(copy[u"A1"_s].toArray().at(1).toString(), u"first"_s);
    EXPECT_EQ(copy[u"C8"_s].toArray().at(1).toString(), u"42"_s);
    EXPECT_EQ(copy[u"A8"_s].toArray().at(1).toString(), u"block"_s);
    EXPECT_TRUE(copy[u"A8"_s].toArray().at(3).toBool());
    // Exactly one sheet may be active: the copy was the last one written to, yet the activated データ
    // is where the workbook opens.
    for (const auto &s : sheets)
        EXPECT_EQ(s.toObject()[u"active"_s].toBool(), s.toObject()[u"name"_s].toString() == u"データ"_s);
}

TEST(XlsxTemplate, NamesAndNumbersBeyondTheSheetAreNoCells)
{
    // A damaged file: a cell and a merge named past the last column, and the highest sheet
    // number an int holds. The cell keeps its place in its row, the merge is none.
    QTemporaryDir dir;
    const QString form = dir.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    const QString damaged = dir.filePath(u"damaged.xlsx"_s);
    // Three edits in groups of part, old text and new text. The last one gives a sheet the largest
    // int as its number, so a new sheet's number cannot be had by adding one to the highest.
    damagedCopy(form, damaged, QString(),
                {u"xl/worksheets/sheet2.xml"_s, u"r=\"A5\""_s, u"r=\"ZZZZZZZZZZZZZZ5\""_s,
                 u"xl/worksheets/sheet2.xml"_s, u"ref=\"A5:B5\""_s, u"ref=\"A5:ZZZZZZZZZZZZZZ99999999999\""_s,
                 u"xl/workbook.xml"_s, u"sheetId=\"2\""_s, u"sheetId=\"2147483647\""_s});
    const QString out = dir.filePath(u"out.xlsx"_s);
    {
        TXlsxTemplate book(damaged);
        TXlsxTemplateSheet *data = book.Sheet(u"データ"_s);
        ASSERT_NE(data, nullptr);
        // The cell's name gives no usable column, so it counts by its position: first in row 5,
        // hence column 0.
        EXPECT_EQ(data->Text(4, 0), u"block"_s);
        // The copied row is the one that the damaged merge starts in, so copying also has to cope
        // with a merge whose end is no cell.
        data->CopyRows(4, 4, 7);
        EXPECT_EQ(data->Text(7, 0), u"block"_s);
        book.AddSheet(u"追加"_s).SetText(0, 0, u"x"_s);
        book.SaveAs(out);
    }
    // Opening the saved file again shows that the added sheet was given a number the workbook can
    // be read with.
    EXPECT_EQ(TXlsxTemplate(out).SheetNames(), (QStringList{u"表紙"_s, u"データ"_s, u"追加"_s}));
}

TEST(XlsxTemplate, RefusesWhatItCannotReadWithAClearMessage)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(u"text.xlsx"_s);
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
    // Closing writes the buffered text to disk before the template layer opens the file.
    f.close();
    const QString form = dir.filePath(u"form.xlsx"_s);
    makeTemplate(form);
    const QString huge = dir.filePath(u"huge.xlsx"_s);
    damagedCopy(form, huge, u"xl/styles.xml"_s);
    // A row numbered at the end of the int range and one after it without a number.
    const QString farRows = dir.filePath(u"far.xlsx"_s);
    // The second edit appends a row without a number, which would normally count on from the row
    // before it; after 2147483647 the next number no longer fits an int. The message expected
    // below names the numbered row.
    damagedCopy(form, farRows, QString(),
                {u"xl/worksheets/sheet2.xml"_s, u"<row r=\"5\""_s, u"<row r=\"2147483647\""_s,
                 u"xl/worksheets/sheet2.xml"_s, u"</sheetData>"_s, u"<row><c t=\"n\"><v>1</v></c></row></sheetData>"_s});
    struct {
        const char *what;
        // Each attempt is wrapped in a function so that it runs inside the try block below and not
        // while the table is built. The braces in TXlsxTemplate{huge} matter: with parentheses,
        // the statement would declare a local variable named huge instead of opening the file.
        std::function<void()> run;
        // The whole text is compared. The .XLS file is never created, yet the format message is
        // expected and not the one for a missing file, so the ending is checked first and
        // regardless of case.
        QString message;
    } cases[] = {
        {"an archive directory that claims 1 TiB", [&] { TXlsxTemplate{huge}; },
         huge + u" は .xlsx 形式のファイルとして読めません。"_s},
        {"rows beyond the sheet", [&] { TXlsxTemplate(farRows).Sheet(u"データ"_s)->Text(0, 0); },
         u"シート データ の 2147483647 行: 行は 1048576 までです。"_s},
        {"the older binary format", [&] { TXlsxTemplate(dir.filePath(u"old.XLS"_s)); },
         dir.filePath(u"old.XLS"_s) + u" は .xls 形式のため、テンプレートに使えません。.xlsx 形式で保存したファイルを指定して下さい。"_s},
        {"a missing file", [&] { TXlsxTemplate(dir.filePath(u"none.xlsx"_s)); },
         dir.filePath(u"none.xlsx"_s) + u" が存在しません。"_s},
        {"not an archive", [&] { TXlsxTemplate{text}; },
         text + u" は .xlsx 形式のファイルとして読めません。"_s},
        {"a sheet name taken, in any case", [&] { TXlsxTemplate(form).AddSheet(u"表紙"_s); },
         u"シート名 表紙 はすでに使われています。"_s},
    };
    for (const auto &c : cases) {
        try {
            c.run();
            // Reached only when nothing was thrown; the failure is recorded and the remaining rows
            // still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EXlsxError &e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
    }
}

} // namespace
