// The monitors' spreadsheet and clipboard outputs: what lands in the sheet and on the
// clipboard, the proposed names, and an existing file kept until the new one is whole.
#include "monitor/gridoutput.h"

#include "core/framefixture.h"
#include "support/scopedvalue.h"
#include "support/xlsxread.h"

#include "controls/ktcomctrls.h"
#include "core/ktoptions.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// Runs one small table through the clipboard text builder, the workbook writer and the clipboard
// command, and compares the exact text or the cells read back. The table's values are shared by
// most cases and carry what a separator format can trip over: a comma, quotes, a line break, a tab
// and an empty cell. Workbook cases queue an answer to the save dialog first, then make the output
// call, then read the file that was chosen. Clipboard cases queue a message answer where a
// question is due and read the clipboard afterwards.
const TOutputTable kTable = {
    {u"名前"_s, u"値"_s, u"メモ"_s},
    {{u"a,b"_s, u"say \"hi\""_s, u"line1\r\nline2"_s}, {u"plain"_s, u"tab\there"_s, u""_s}},
};

// The name becomes the suffix of the generated test, so it has to be unique and made of letters
// and digits.
struct ClipCase {
    const char *name;
    QChar separator;
    bool joinBreaks;
    QString expected;
};

// With a comma, the cells holding a comma, quotes or a line break are quoted and inner quotes
// doubled. Joining turns the break into one blank, so line1 line2 then needs no quotes. A tab
// inside a value does not cause quoting. With tabs nothing is quoted, and the empty last cell
// still leaves its separator before the line end.
const ClipCase kClipCases[] = {
    {"commaQuotesPerRfc4180", u',', false,
     u"\"a,b\",\"say \"\"hi\"\"\",\"line1\r\nline2\"\r\nplain,tab\there,\r\n"_s},
    {"commaWithJoinedBreaks", u',', true, u"\"a,b\",\"say \"\"hi\"\"\",line1 line2\r\nplain,tab\there,\r\n"_s},
    {"tabKeepsValues", u'\t', true, u"a,b\tsay \"hi\"\tline1 line2\r\nplain\ttab\there\t\r\n"_s},
};

class ClipTextTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipTextTest, RowsWithoutHeader)
{
    EXPECT_EQ(OutputClipboardText(kTable, GetParam().separator, GetParam().joinBreaks), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Separators, ClipTextTest, ::testing::ValuesIn(kClipCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ClipText, EmptyTableGivesEmptyText)
{
    // A header without rows yields no text at all, not even a line end.
    EXPECT_EQ(OutputClipboardText({{u"a"_s}, {}}, u'\t', true), QString());
}

TEST(ClipText, StopKeepsRowsReadSoFar)
{
    // The callback gets the row index and stops the output by returning true. Here it stops at
    // index 1, so row 0 stays complete with its line end.
    EXPECT_EQ(OutputClipboardText(kTable, u'\t', true, [](int row) { return row == 1; }),
              u"a,b\tsay \"hi\"\tline1 line2\r\n"_s);
}

TEST(ListTable, CaptionAndSubItemsPerRow)
{
    TktListView list;
    list.setHeaderLabels({u"A"_s, u"B"_s});
    // Constructing the item with the list as parent inserts it as a top-level row and hands it to
    // the list, which deletes it.
    auto *item = new QTreeWidgetItem(&list);
    item->setText(0, u"x"_s);
    item->setText(1, u"y"_s);
    const TOutputTable table = ListViewTable(list);
    EXPECT_EQ(table.Header, QStringList({u"A"_s, u"B"_s}));
    ASSERT_EQ(table.Rows.size(), 1);
    EXPECT_EQ(table.Rows[0], QStringList({u"x"_s, u"y"_s}));
}

class GridOutputTest : public FrameTest {
protected:
    QTemporaryDir out;
    QString offered;

    // Answers the save dialog with File.
    void answerSave(const QString &file)
    {
        // The output call blocks in the modal dialog, so the answer has to be queued before it;
        // the timer then fires inside the dialog's event loop. The file name is captured by value
        // because this method has returned by then.
        QTimer::singleShot(0, [this, file] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Read before selectFile, which would replace the proposed name.
            offered = dialog->selectedFiles().value(0);
            dialog->selectFile(file);
            // QFileDialog makes done protected while QDialog has it public, hence the cast. The
            // call is virtual and still reaches the file dialog's own override.
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        });
    }
    static QString cell(const QJsonObject &cells, const char *address)
    {
        // The text is the second element of a cell's array. A missing address also comes back as
        // an empty string, so absence has to be tested with contains.
        return cells[QString::fromLatin1(address)].toArray().at(1).toString();
    }
};

TEST_F(GridOutputTest, SheetHoldsCaptionsAndRowsWithBreaksJoined)
{
    ScopedValue<QString> dir(Option.ExcelDir, out.path() + u"/"_s);
    ScopedValue<QString> ext(Option.ExcelExt, u".XLSX"_s);
    // Nothing here creates the folder "new", so the output has to make it before the workbook can
    // be read back.
    const QString file = out.filePath(u"new/DBSTAT.xlsx"_s);
    answerSave(file);
    EXPECT_TRUE(OutputTableToExcel(nullptr, u"DBSTAT"_s, kTable, true));
    // The proposal is the option's folder, the given name and the option's extension in its own
    // case.
    EXPECT_EQ(offered, out.filePath(u"DBSTAT.XLSX"_s));
    EXPECT_EQ(sink.last().Text, u"ファイルに出力しました。"_s);
    // The last argument was true, so the folder of the chosen file replaces the option, with a
    // slash at its end.
    EXPECT_EQ(Option.ExcelDir, out.filePath(u"new"_s) + u"/"_s);
    const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(file));
    EXPECT_EQ(cell(cells, "A1"), u"名前"_s);
    EXPECT_EQ(cell(cells, "C1"), u"メモ"_s);
    EXPECT_EQ(cell(cells, "A2"), u"a,b"_s);
    EXPECT_EQ(cell(cells, "C2"), u"line1 line2"_s);
    EXPECT_EQ(cell(cells, "B3"), u"tab\there"_s);
    EXPECT_FALSE(cells.contains(u"A4"_s));
}

TEST_F(GridOutputTest, ExistingNamesGetACounterAndTheFolderStaysWhenNotStored)
{
    ScopedValue<QString> dir(Option.ExcelDir, out.path() + u"/"_s);
    ScopedValue<QString> ext(Option.ExcelExt, u".XLSX"_s);
    // Empty files are enough, since the names alone are taken. With the plain name and 01 in use,
    // the next proposal is 02.
    for (const char *name : {"TBLIOSTAT.XLSX", "TBLIOSTAT01.XLSX"}) {
        QFile f(out.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString file = out.filePath(u"other/x.xlsx"_s);
    answerSave(file);
    // A table with a header and no rows still gives a workbook, holding the caption in A1 and no
    // other cell.
    EXPECT_TRUE(OutputTableToExcel(nullptr, u"TBLIOSTAT"_s, {{u"h"_s}, {}}, false));
    EXPECT_EQ(offered, out.filePath(u"TBLIOSTAT02.XLSX"_s));
    EXPECT_EQ(Option.ExcelDir, out.path() + u"/"_s);
    const QJsonObject cells = testsupport::XlsxCells(testsupport::ReadXlsx(file));
    EXPECT_EQ(cell(cells, "A1"), u"h"_s);
    EXPECT_EQ(cells.size(), 1);
}

TEST_F(GridOutputTest, FailedSaveLeavesTheChosenWorkbookAlone)
{
    ScopedValue<QString> dir(Option.ExcelDir, out.path() + u"/"_s);
    const QString file = out.filePath(u"keep.xlsx"_s);
    {
        // The inner block closes the file, so its content is on disk before the save is tried.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old workbook");
    }
    // A cell longer than the format allows makes the save fail after the file was chosen.
    const TOutputTable tooLong{{u"h"_s}, {{u"x"_s, QString(40000, u'a')}}};
    answerSave(file);
    EXPECT_FALSE(OutputTableToExcel(nullptr, u"DBSTAT"_s, tooLong, true));
    // The mask keeps the icon bits of the message flags, so the choice of buttons does not matter
    // here.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old workbook"));
}

TEST_F(GridOutputTest, ClipboardFollowsTheCommaChoiceAndStoresIt)
{
    struct Case {
        const char *name;
        bool dialog;
        int pasteColumn;
        QList<bool> checks;   // the answer's box state when asked
        // The option as it must stand afterwards: 1 for commas, 0 for tabs.
        int storedColumn;
        QString text;
    };
    // The first case starts from 0 and ends at 1 because the box was checked, and the second goes
    // the other way. The third asks nothing; its 7 is neither known value, so tabs are used and 0
    // is stored.
    const Case cases[] = {
        {"askedCommaChecked", true, 0, {true}, 1, u"\"a,b\",\"say \"\"hi\"\"\",line1 line2\r\nplain,tab\there,\r\n"_s},
        {"askedTab", true, 1, {false}, 0, u"a,b\tsay \"hi\"\tline1 line2\r\nplain\ttab\there\t\r\n"_s},
        {"silentOddValueUsesTabs", false, 7, {}, 0, u"a,b\tsay \"hi\"\tline1 line2\r\nplain\ttab\there\t\r\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedValue<bool> dialog(Option.PasteDialog, c.dialog);
        ScopedValue<int> column(Option.PasteColumn, c.pasteColumn);
        if (c.dialog)
            sink.answerWith(IDYES, QString(), c.checks);
        EXPECT_TRUE(OutputTableToClipboard(kTable, true));
        EXPECT_EQ(Option.PasteColumn, c.storedColumn);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
        EXPECT_EQ(sink.last().Text, u"クリップボードに出力しました。"_s);
    }
}

TEST_F(GridOutputTest, ClipboardNoLeavesItUntouched)
{
    ScopedValue<bool> dialog(Option.PasteDialog, true);
    // Known text put there first makes an unwanted write visible.
    QGuiApplication::clipboard()->setText(u"before"_s);
    sink.answerWith(IDNO);
    EXPECT_FALSE(OutputTableToClipboard(kTable, true));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    // One request means the question was asked and no completion message followed the No.
    EXPECT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, u"結果をクリップボードにコピーしますか？"_s);
}

} // namespace
