// Source printing: rows wrapped and tab-expanded in the block's width, pages filled under
// their titles and numbers, and the whole read back from the PDF the printer writes.
#include "output/fprint.h"
#include "output/ktprinter.h"
#include "output/printsource.h"

#include "pdfread.h"
#include "support/qtprint.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Every expected width in the wrap tests comes from this one font, 10 points at 600 dots per inch.
// The wrapper under test and charWidth() both take it from here, so a limit can be given in
// characters instead of device units.
QFont monoFont()
{
    return PrinterFont(QStringLiteral(u"ＭＳ ゴシック"), 10, 600);
}

// The advance of one letter serves as the width of any half-width character, which holds only
// while the font is fixed-pitch. A full-width character then counts as two.
double charWidth()
{
    return QFontMetricsF(monoFont()).horizontalAdvance(QStringLiteral("a"));
}

QStringList rowTexts(const QList<TPrintRow> &Rows)
{
    QStringList texts;
    for (const TPrintRow &r : Rows)
        texts.append(r.Text);
    return texts;
}

// Name becomes the suffix of the generated test's name, so it must be unique and made of letters
// and digits. Rows must include the blank a row was broken after.
struct WrapCase {
    const char *Name;
    const char16_t *Line;
    QStringList Rows;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, RowsOfTenCharactersWithTabStopsOfFour)
{
    // The extra quarter of a character lets ten characters fit in spite of rounding, while an
    // eleventh still does not.
    TPrintWrapper wrapper(monoFont(), charWidth() * 10.25, 4);
    EXPECT_EQ(rowTexts(wrapper.Wrap(QString::fromUtf16(GetParam().Line))), GetParam().Rows);
}

// In "abc def ghi jkl" the tenth character falls inside "ghi", so the break goes back to the blank
// after "def", and that blank stays on the first row. In "abcdefghi\tx" the stop after column 9 is
// column 12, past the limit of 10, so the tab moves to a new row and fills four columns there. "ab
// " and three wide characters take 9 columns; a fourth would need 11.
INSTANTIATE_TEST_SUITE_P(
    Lines, WrapTest,
    ::testing::Values(
        WrapCase{"EmptyLineTakesARow", u"", {""}},
        WrapCase{"ExactFit", u"abcdefghij", {"abcdefghij"}},
        WrapCase{"OneCharacterOver", u"abcdefghijk", {"abcdefghij", "k"}},
        WrapCase{"BreaksAfterTheLastBlank", u"abc def ghi jkl", {"abc def ", "ghi jkl"}},
        WrapCase{"LongWordBreaksAtTheCharacter", u"abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
        WrapCase{"TabToTheNextStop", u"a\tb", {"a   b"}},
        WrapCase{"TabPastTheWidthStartsARow", u"abcdefghi\tx", {"abcdefghi", "    x"}},
        WrapCase{"WideCharactersTakeTwo", u"あいうえおかきくけこ", {"あいうえお", "かきくけこ"}},
        WrapCase{"BreakBeforeAWideCharacter", u"ab あいうえおか", {"ab あいう", "えおか"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(WrapTest, PiecesSitAtTheirTabStops)
{
    const double cw = charWidth();
    TPrintWrapper wrapper(monoFont(), cw * 40, 8);
    const QList<TPrintRow> rows = wrapper.Wrap(QStringLiteral("ab\tcd\t\tef"));
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows[0].Pieces.size(), 3);
    // With stops every eight columns, "cd" starts at 8 and ends at 10; the two tabs after it lead
    // to 16 and then 24, which is three stops. The empty stretch between those tabs makes no
    // piece.
    const double stop = wrapper.TabStop();
    EXPECT_DOUBLE_EQ(rows[0].Pieces[0].X, 0);
    EXPECT_DOUBLE_EQ(rows[0].Pieces[1].X, stop);
    EXPECT_DOUBLE_EQ(rows[0].Pieces[2].X, 3 * stop);
    EXPECT_EQ(rows[0].Pieces[2].Text, QStringLiteral("ef"));
}

// A long line is walked once, not again from its start for every row: the characters looked
// at stay about the line's length (bench_printsource measures the time per character of a
// long line against a short one).
TEST(WrapTest, WorkGrowsLinearlyWithTheLineLength)
{
    TPrintWrapper wrapper(monoFont(), charWidth() * 80, 8);
    for (const int length : {1000, 100000, 800000}) {
        // The repeated text is exactly ten characters, so length / 10 copies give a line of the
        // wanted length.
        const QString line = QString(QStringLiteral("select x, ")).repeated(length / 10);
        // Steps() keeps counting over the wrapper's life, so each length is judged by the
        // difference.
        const qsizetype before = wrapper.Steps();
        const QList<TPrintRow> rows = wrapper.Wrap(line);
        EXPECT_GE(rows.size(), length / 80) << length;
        // Twice the length leaves room to look again at a word carried to the next row; rescanning
        // from the line's start would far exceed it at 800000 characters.
        EXPECT_LE(wrapper.Steps() - before, 2 * line.size()) << length;
    }
}

class SourcePrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("out.pdf"));
        pdfread::printToPdf(file);
    }
    // The printer is shared by the whole process, while the directory goes away with the fixture,
    // so the file name must not outlast the test.
    void TearDown() override { GlobalPrinter().OutputFileName.clear(); }

    // Rows a page of the default options holds.
    int rowsPerPage() const
    {
        TktPrinter &p = GlobalPrinter();
        TPrintWrapper wrapper(PrinterFont(PrintOption.FontName, PrintOption.FontSize, p.DPI().height()), 1000, 8);
        // Only the line spacing is used, so the wrapper's width and tab size do not matter here. A
        // row that fits only in part is not counted, hence the rounding down.
        return int(std::floor(p.GetPrintableHeight(PrintOption.MMTopMargin, PrintOption.MMBottomMargin)
                              / wrapper.LineSpacing()));
    }
    // Prints what was recorded between BeginPrint() and EndPrint(), so the tests call it after
    // both. Title ends up in the PDF's document title.
    void print(const QString &Title)
    {
        TfrmPrint dialog(Title);
        dialog.PrintPages();
    }

    QTemporaryDir dir;
    QString file;
};

QStringList numberedLines(const QString &Prefix, int Count)
{
    QStringList lines;
    for (int i = 1; i <= Count; ++i)
        lines.append(QStringLiteral("%1 %2").arg(Prefix).arg(i));
    return lines;
}

TEST_F(SourcePrintTest, PagesCarryTitlesAndNumbersPerSource)
{
    const int perPage = rowsPerPage();
    ASSERT_GT(perPage, 20);
    BeginPrint();
    // Two full pages and three rows make three pages, and the two short sources add one each, five
    // in all. The last argument decides whether a source's page numbers start again at 1.
    PrintSource(QStringLiteral("public.first"), numberedLines(QStringLiteral("alpha"), perPage * 2 + 3), true);
    PrintSource(QStringLiteral("public.second"), numberedLines(QStringLiteral("beta"), 5), true);
    PrintSource(QStringLiteral("public.third"), numberedLines(QStringLiteral("gamma"), 5), false);
    EndPrint();
    ASSERT_EQ(prtData().PageCount(), 5);
    print(QStringLiteral("選択したオブジェクト"));

    EXPECT_EQ(pdfread::pages(file), 5);
    EXPECT_EQ(pdfread::info(file, QStringLiteral("Title")), QStringLiteral("KVQ22R - 選択したオブジェクト"));
    struct {
        int Page;
        const char *Title;
        const char *Number;
        const char *First;
        const char *Last;
    } const expected[] = {
        {1, "public.first", "1", "alpha 1", nullptr},
        {2, "public.first", "2", nullptr, nullptr},
        {3, "public.first", "3", nullptr, "alpha"},
        {4, "public.second", "1", "beta 1", "beta 5"},
        {5, "public.third", "5", "gamma 1", "gamma 5"},   // numbers run on from the job's start
    };
    for (const auto &e : expected) {
        const QStringList lines = pdfread::lines(file, e.Page);
        // A title, at least one row and a number: this keeps at(1) and size() - 2 below on text
        // rows.
        ASSERT_GE(lines.size(), 3) << e.Page;
        EXPECT_EQ(lines.first(), QString::fromUtf8(e.Title)) << e.Page;
        EXPECT_EQ(lines.last(), QString::fromUtf8(e.Number)) << e.Page;
        if (e.First) {
            EXPECT_EQ(lines.at(1), QString::fromUtf8(e.First)) << e.Page;
        }
        // Only the prefix is given for page 3, since its last number depends on the rows per page.
        if (e.Last) {
            EXPECT_TRUE(lines.at(lines.size() - 2).startsWith(QString::fromUtf8(e.Last))) << e.Page;
        }
    }
    // Every line printed once, in order, none lost between pages.
    const QString all = pdfread::text(file);
    qsizetype at = 0;
    for (const QString &line : numberedLines(QStringLiteral("alpha"), perPage * 2 + 3)) {
        // Searching on from the previous match enforces the order, and the line end in the pattern
        // keeps "alpha 1" from matching "alpha 10".
        at = all.indexOf(QRegularExpression(QStringLiteral("\\b%1\\n").arg(line)), at);
        ASSERT_GE(at, 0) << line.toStdString();
    }
}

TEST_F(SourcePrintTest, WrappedAndTabExpandedLinesReadBack)
{
    QString longLine;
    for (int i = 0; i < 40; ++i)
        longLine += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
    BeginPrint();
    PrintSource(QStringLiteral("t"), {QStringLiteral("a\tb"), QStringLiteral("abcdefg\tx"), longLine.trimmed()}, true);
    EndPrint();
    print(QStringLiteral("t"));
    const QString text = pdfread::text(file, 1, true);
    // Tab stops every eight characters.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\ba {7}b\\b")))) << text.toStdString();
    // Seven letters leave one column before the stop at eight, so this tab shows as a single
    // space.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\babcdefg x\\b")))) << text.toStdString();
    // The long line goes on in a second row, broken between words, nothing lost.
    const QString plain = pdfread::text(file, 1);
    // The dot does not match a line end, so the greedy match captures the last word of the first
    // row. If that is word12, the next row must start with word13.
    const QRegularExpressionMatch first = QRegularExpression(QStringLiteral("word00.*word(\\d\\d)\\n")).match(plain);
    ASSERT_TRUE(first.hasMatch()) << plain.toStdString();
    const int last = first.captured(1).toInt();
    EXPECT_GT(last, 5);
    EXPECT_LT(last, 39);
    EXPECT_TRUE(plain.contains(QStringLiteral("\nword%1").arg(last + 1, 2, 10, QLatin1Char('0'))));
    EXPECT_TRUE(plain.contains(QStringLiteral("word39")));
}

TEST_F(SourcePrintTest, ALineLongerThanAPageGoesOnOnTheNextPage)
{
    const int perPage = rowsPerPage();
    // One line of digits that fills more than a page and a half of rows.
    QString line;
    for (int i = 0; line.size() < perPage * 200; ++i)
        line += QStringLiteral("%1,").arg(i, 6, 10, QLatin1Char('0'));
    BeginPrint();
    PrintSource(QStringLiteral("long"), {line, QStringLiteral("after")}, true);
    EndPrint();
    print(QStringLiteral("long"));
    ASSERT_GE(pdfread::pages(file), 2);
    QString all = pdfread::text(file);
    // Removing white space and the title joins the wrapped rows again. The page numbers remain
    // between pages, so only a stretch from each end of the line is looked for, not the whole
    // line.
    all.remove(QRegularExpression(QStringLiteral("\\s|long|\\f")));
    // Nothing of the line is missing: its numbers come back in order across the pages.
    const QString tail = line.right(40);
    EXPECT_TRUE(all.contains(tail)) << tail.toStdString();
    EXPECT_TRUE(all.contains(line.left(200)));
}

TEST_F(SourcePrintTest, EmptySourceAddsNoPage)
{
    BeginPrint();
    PrintSource(QStringLiteral("empty"), {}, true);
    PrintSource(QStringLiteral("one"), {QStringLiteral("x")}, true);
    EndPrint();
    // The first page begun with the job is the one the text used.
    EXPECT_EQ(prtData().PageCount(), 1);
}

TEST_F(SourcePrintTest, NoFontChosenPrintsInTheDefaultFont)
{
    PrintOption.FontName.clear();
    PrintOption.FontSize = 0;
    BeginPrint();
    PrintSource(QStringLiteral("nofont"), {QStringLiteral("select 1;")}, true);
    EndPrint();
    print(QStringLiteral("nofont"));
    EXPECT_TRUE(pdfread::text(file).contains(QStringLiteral("select 1;")));
    // An empty name and a zero size fall back together to the default font at 10 points; an
    // unknown family, checked next, falls back to the same family.
    EXPECT_EQ(PrinterFont(QString(), 0, 600), PrinterFont(QStringLiteral(u"ＭＳ ゴシック"), 10, 600));
    EXPECT_EQ(PrinterFont(QStringLiteral("No Such Font Family"), 10, 600).family(),
              PrinterFont(QStringLiteral(u"ＭＳ ゴシック"), 10, 600).family());
}

} // namespace
