// Workbooks written through the spreadsheet layer, read back cell by cell with openpyxl:
// typed cells, widths and text formats, sheet names, limits, and saves that fail without
// touching the file already there.
#include "platform/xlsxwriter.h"
#include "support/xlsxread.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Hands back one JSON object for each sheet, in workbook order, holding "name", "cells" and
// "widths". Cells are keyed by their spreadsheet reference such as "B4", and a cell is an array of
// type, value and number format.
QJsonArray readBack(const QString &fileName)
{
    return testsupport::ReadXlsx(fileName);
}

// QDir::Hidden matters here: a leftover whose name starts with a dot would otherwise be missed by
// the checks for stray files. Folders are not listed.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(XlsxWriter, SheetNames)
{
    // The order of cleaning shows in the last cases. Thirty letters and an emoji are 32 UTF-16
    // units, and a cut at 31 would split the surrogate pair, so the whole pair goes and 30 remain.
    // Thirty letters and "'z" are cut to 31, which leaves an apostrophe at the end, so apostrophes
    // must be trimmed after the cut too. A name trimmed to nothing becomes "Sheet1", as an empty
    // one does.
    struct {
        const char *what;
        QString name;
        QString expected;
    } cases[] = {
        {"kept", QStringLiteral("売上 2026"), QStringLiteral("売上 2026")},
        {"forbidden characters", QStringLiteral("a[b]c:d*e?f/g\\h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {"apostrophes at the ends", QStringLiteral("'x'y'"), QStringLiteral("x'y")},
        {"cut to 31", QString(40, QLatin1Char('n')), QString(31, QLatin1Char('n'))},
        {"never inside a pair", QString(30, QLatin1Char('n')) + QStringLiteral("😀"), QString(30, QLatin1Char('n'))},
        {"apostrophe bared by the cut", QString(30, QLatin1Char('n')) + QStringLiteral("'z"), QString(30, QLatin1Char('n'))},
        {"empty", QString(), QStringLiteral("Sheet1")},
        {"nothing left", QStringLiteral("''"), QStringLiteral("Sheet1")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XlsxSheetName(c.name), c.expected) << c.what;
}

TEST(XlsxWriter, DateFormatsAndSerials)
{
    // Month and minute both end up as "m", and the separators / : - . and the space pass through
    // bare. Other literal text is put in double quotes, and the doubled apostrophe of a Qt pattern
    // becomes one quoted apostrophe.
    const struct {
        const char *what;
        QString pattern;
        QString expected;
    } formats[] = {
        {"the default date", QStringLiteral("yyyy/MM/dd"), QStringLiteral("yyyy/mm/dd")},
        {"date and time", QStringLiteral("yyyy/MM/dd HH:mm:ss"), QStringLiteral("yyyy/mm/dd hh:mm:ss")},
        {"milliseconds", QStringLiteral("HH:mm:ss.zzz"), QStringLiteral("hh:mm:ss.000")},
        {"short fields", QStringLiteral("yy-M-d H:m:s"), QStringLiteral("yy-m-d h:m:s")},
        {"names and AM/PM", QStringLiteral("ddd MMM d h:mm AP"), QStringLiteral("ddd mmm d h:mm AM/PM")},
        {"Japanese text", QStringLiteral("yyyy年M月d日"), QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")},
        {"quoted text", QStringLiteral("'day' d ''"), QStringLiteral("\"day\" d \"'\"")},
    };
    for (const auto &f : formats)
        EXPECT_EQ(XlsxDateFormat(f.pattern), f.expected) << f.what;
    // The first date that is accepted. January gives 31 days and February counts as 29 in this
    // calendar, so 1 March is day 61.
    EXPECT_EQ(XlsxDateSerial(QDate(1900, 3, 1)), 61.0);
    // The time is the fraction of a day, so noon adds 0.5 to the day number 45351.
    EXPECT_EQ(XlsxDateSerial(QDate(2024, 2, 29), QTime(12, 0)), 45351.5);
    EXPECT_FALSE(XlsxDateSerial(QDate(1900, 2, 28)).has_value()) << "the calendar's false 29 February lies before";
    // The year after 9999 is refused with an empty optional, as a null date is below, so a caller
    // has to test the result before using it.
    EXPECT_FALSE(XlsxDateSerial(QDate(10000, 1, 1)).has_value());
    EXPECT_FALSE(XlsxDateSerial(QDate()).has_value());
}

TEST(XlsxWriter, CellsReadBack)
{
    // The same calls have to give the same workbook in both modes. The rows are written in
    // ascending order, but within the fourth row column 2 comes before column 1. The flag is
    // streamed into most messages to tell which pass failed.
    for (bool constantMemory : {false, true}) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("出力.xlsx"));
        {
            // The inner block destroys the workbook before the file is read and the folder is
            // listed, so what the destructor does is part of the result.
            TXlsxWorkbook book(file, constantMemory);
            // The colon is a forbidden character: the sheet reads back as "結果_1", so AddSheet
            // applies the same cleaning as XlsxSheetName.
            TXlsxSheet &sheet = book.AddSheet(QStringLiteral("結果:1"));
            sheet.SetColumnWidth(0, 12);
            // Column B gets its text format first and its width second. The "@" format and the
            // width of 30.71 read back below show that the later call does not undo the earlier
            // one.
            sheet.SetColumnText(1);
            sheet.SetColumnWidth(1, 30);
            sheet.SetText(0, 0, QStringLiteral("日本語"));
            // Has to stay a string: as a number it would lose its leading zeros.
            sheet.SetText(0, 1, QStringLiteral("00123"));
            // Outer spaces, a line break, a tab and quotes are what XML handling tends to drop or
            // change, so they are compared exactly.
            sheet.SetText(0, 2, QStringLiteral("  a\nb\t\"c\"  "));
            sheet.SetNumber(1, 0, 12345678901.25);
            sheet.SetNumber(1, 1, -0.5);
            sheet.SetBool(1, 2, true);
            sheet.SetDateTime(2, 0, QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
            sheet.SetDate(2, 1, QDate(1999, 1, 2));
            sheet.SetBlank(2, 2);
            sheet.SetText(3, 0, QString()); // an empty text is a blank cell
            sheet.SetEmptyText(3, 2);       // unless it is written as the empty string
            // Exactly at the limit, so it is accepted. The character takes three bytes in UTF-8,
            // which shows that the limit counts characters and not bytes.
            sheet.SetText(3, 1, QString(XlsxMaxCellText, QChar(0x3042)));
            sheet.SetFormattedNumber(4, 0, 12.5, QStringLiteral("0.00"));
            // The format alone makes this number a date: it reads back as type "d" with the value
            // 2024-02-29T12:00:00.
            sheet.SetFormattedNumber(4, 1, 45351.5, QStringLiteral("yyyy/mm/dd hh:mm"));
            // An empty format string falls back to "General" and is no error.
            sheet.SetFormattedNumber(4, 2, 0.25, QString());
            sheet.SetEmptyText(5, 1);   // also in a row of its own
            book.AddSheet(QStringLiteral("second"));
            book.Save();
        }
        const QJsonArray sheets = readBack(file);
        // An ASSERT, since the lookups below index both sheets.
        ASSERT_EQ(sheets.size(), 2) << constantMemory;
        const QJsonObject first = sheets[0].toObject();
        EXPECT_EQ(first[QStringLiteral("name")].toString(), QStringLiteral("結果_1"));
        EXPECT_EQ(sheets[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("second"));
        const QJsonObject cells = first[QStringLiteral("cells")].toObject();
        // Row and column arguments above start at 0 and references at 1, so (3, 1) is B4. An empty
        // format means that the format is not compared.
        struct {
            const char *cell;
            const char *type;
            QString value;
            QString format;
        } expected[] = {
            {"A1", "s", QStringLiteral("日本語"), {}},
            {"B1", "s", QStringLiteral("00123"), {}},
            {"C1", "s", QStringLiteral("  a\nb\t\"c\"  "), {}},
            {"A2", "n", QStringLiteral("12345678901.25"), {}},
            {"B2", "n", QStringLiteral("-0.5"), {}},
            {"C2", "b", QStringLiteral("true"), {}},
            {"A3", "d", QStringLiteral("2026-12-31T23:59:58"), {}},
            {"B3", "d", QStringLiteral("1999-01-02T00:00:00"), {}},
            {"B4", "s", QString(XlsxMaxCellText, QChar(0x3042)), {}},
            {"A5", "n", QStringLiteral("12.5"), QStringLiteral("0.00")},
            {"B5", "d", QStringLiteral("2024-02-29T12:00:00"), QStringLiteral("yyyy/mm/dd hh:mm")},
            {"C5", "n", QStringLiteral("0.25"), QStringLiteral("General")},
            {"C4", "s", QString(), {}},
            {"B6", "s", QString(), {}},
        };
        for (const auto &e : expected) {
            // A missing cell gives an empty array whose entries read as empty strings. For C4 and
            // B6, where the expected value is empty too, the type "s" is what tells a stored empty
            // string from no cell.
            const QJsonArray cell = cells[QLatin1String(e.cell)].toArray();
            EXPECT_EQ(cell.at(0).toString(), QLatin1String(e.type)) << e.cell << constantMemory;
            EXPECT_EQ(cell.at(1).toString(), e.value) << e.cell << constantMemory;
            if (!e.format.isEmpty()) {
                EXPECT_EQ(cell.at(2).toString(), e.format) << e.cell << constantMemory;
            }
        }
        // C3 came from SetBlank and A4 from an empty SetText: neither comes back as a cell, while
        // C4 from SetEmptyText does.
        EXPECT_FALSE(cells.contains(QStringLiteral("C3")));
        EXPECT_FALSE(cells.contains(QStringLiteral("A4")));
        EXPECT_TRUE(cells.contains(QStringLiteral("C4"))) << constantMemory;
        EXPECT_EQ(cells[QStringLiteral("B1")].toArray().at(2).toString(), QStringLiteral("@"));
        const QJsonObject widths = first[QStringLiteral("widths")].toObject();
        // Widths come back with the format's padding for the character cell.
        EXPECT_NEAR(widths[QStringLiteral("A")].toDouble(), 12.71, 0.01);
        EXPECT_NEAR(widths[QStringLiteral("B")].toDouble(), 30.71, 0.01);
        EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("出力.xlsx")}) << "no temporary file left";
    }
}

TEST(XlsxWriter, ErrorsWithClearMessages)
{
    struct {
        const char *what;
        // Takes the workbook by reference, so a case can make its sheets itself and throw from
        // whichever call is at fault.
        std::function<void(TXlsxWorkbook &)> write;
        QString message;
    } cases[] = {
        {"text over the cell limit",
         [](TXlsxWorkbook &b) { b.AddSheet(QStringLiteral("s")).SetText(4, 2, QString(XlsxMaxCellText + 1, QLatin1Char('x'))); },
         QStringLiteral("シート s の 5 行 3 列: セルの文字列が 32767 文字を超えています。")},
        {"row past the last",
         [](TXlsxWorkbook &b) { b.AddSheet(QStringLiteral("s")).SetNumber(XlsxMaxRows, 0, 1); },
         QStringLiteral("シート s の 1048577 行 1 列: 行は 1048576 まで、列は 16384 までです。")},
        {"blank past the last column",
         [](TXlsxWorkbook &b) { b.AddSheet(QStringLiteral("s")).SetBlank(0, XlsxMaxColumns); },
         QStringLiteral("シート s の 1 行 16385 列: 行は 1048576 まで、列は 16384 までです。")},
        {"a sheet name twice, in any case",
         [](TXlsxWorkbook &b) { b.AddSheet(QStringLiteral("Data")); b.AddSheet(QStringLiteral("data")); },
         QStringLiteral("シート名 data はすでに使われています。")},
    };
    // The message counts rows and columns from 1: SetText(4, 2) is reported as row 5, column 3.
    // XlsxMaxRows used as an index is the first row outside, reported as 1048577. For the repeated
    // sheet name it quotes the second spelling.
    for (const auto &c : cases) {
        QTemporaryDir dir;
        TXlsxWorkbook book(dir.filePath(QStringLiteral("a.xlsx")));
        try {
            c.write(book);
            // Reached when nothing was thrown; without it a call that accepts the bad value would
            // pass unnoticed.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EXlsxError &e) {
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
    }
}

// The user's file stays as it was whatever goes wrong before the new one is complete.
TEST(XlsxWriter, FailedSaveKeepsTheExistingFile)
{
    struct {
        const char *what;
        std::function<void(TXlsxWorkbook &, const QString &target)> run;
    } cases[] = {
        {"abandoned after an error",
         [](TXlsxWorkbook &b, const QString &) {
             // The negative row throws after a sheet and a cell have been made, and Save is not
             // reached, so the target must not have been touched by then.
             TXlsxSheet &s = b.AddSheet();
             s.SetText(0, 0, QStringLiteral("new"));
             s.SetNumber(-1, 0, 1);
         }},
        {"the rename fails",
         [](TXlsxWorkbook &b, const QString &target) {
             b.AddSheet().SetText(0, 0, QStringLiteral("new"));
             // The old file is moved aside and a folder put in its place: the rename
             // cannot replace a folder, so the save fails at its very last step.
             QFile::rename(target, target + QStringLiteral(".keep"));
             // The "inner" folder makes the obstacle recognisable: the checks below look for it to
             // see that the failed save did not clear the folder away.
             QDir().mkpath(target + QStringLiteral("/inner"));
             b.Save();
         }},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("book.xlsx"));
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's old workbook");
        old.close();
        // Declared outside the block because it is compared with the files found after the
        // workbook has been destroyed.
        QString message;
        {
            TXlsxWorkbook book(target);
            try {
                c.run(book, target);
                ADD_FAILURE() << c.what << ": no error";
            } catch (const EXlsxError &e) {
                message = e.message();
            }
        }
        // In the rename case the old bytes were moved to the ".keep" name by the case itself, so
        // they are looked for there.
        QString kept = target;
        if (QFileInfo(target).isDir()) {
            EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/inner"))) << c.what;
            kept = target + QStringLiteral(".keep");
        }
        QFile check(kept);
        ASSERT_TRUE(check.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_EQ(check.readAll(), QByteArray("the user's old workbook")) << c.what;
        // A finished workbook that could not take its place stays for the user, and the
        // message says where; nothing else is left behind.
        for (const QString &name : filesIn(dir.path()))
            if (name.startsWith(QLatin1Char('.'))) {
                // For the abandoned workbook the message speaks of a row and names no file, so a
                // hidden leftover fails the check there.
                EXPECT_TRUE(message.contains(name)) << c.what << " left " << name.toStdString();
            }
    }
}

TEST(XlsxWriter, ReplacesAnExistingFileAndMakesItsFolder)
{
    QTemporaryDir dir;
    // Neither "new" nor "new/folder" exists yet. The first pass makes them and the second finds
    // both the folder and the file in place.
    const QString target = dir.filePath(QStringLiteral("new/folder/r.xlsx"));
    for (const QString &text : {QStringLiteral("first"), QStringLiteral("second")}) {
        TXlsxWorkbook book(target);
        book.AddSheet().SetText(0, 0, text);
        book.Save();
        // Read while the workbook object is still alive, so Save itself must have put the finished
        // file in its place, not the destructor.
        EXPECT_EQ(readBack(target)[0].toObject()[QStringLiteral("cells")].toObject()
                      [QStringLiteral("A1")].toArray().at(1).toString(),
                  text);
    }
    EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("new/folder"))), QStringList{QStringLiteral("r.xlsx")});
}

} // namespace
