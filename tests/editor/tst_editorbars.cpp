// The ruler, the line-number bar and the row-mark bar: their geometry, the numbers they
// show and the pictures they paint.
#include "editorwidgetsupport.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// The line ends stand between the rows and none follows the last, so the editor holds exactly
// count rows and no empty one after them.
QString RowsOf(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << "x";
    return rows.join("\r\n");
}

// The steps build on each other, each changing one bar and leaving the others as they were. The
// ruler adds 10 pixels to the top margin and one more for its edge. The left margin is the
// editor's own margin plus the widths of the bars that are visible.
TEST(Bars, Geometry)
{
    auto e = UnfocusedEditor("a");
    const int cw = e->ColWidth();
    e->Ruler()->SetVisible(false);
    EXPECT_EQ(e->TopMargin(), e->Margin()->Top());
    e->Ruler()->SetVisible(true);
    EXPECT_EQ(e->TopMargin(), e->Margin()->Top() + 11);
    e->Ruler()->SetEdge(false);
    EXPECT_EQ(e->TopMargin(), e->Margin()->Top() + 10);
    EXPECT_EQ(e->ImagebarWidth(), 2 + 8 + 0 + 2);
    EXPECT_EQ(e->LeftMargin(), e->Margin()->Left() + e->ImagebarWidth());
    e->Leftbar()->SetVisible(true);
    // The number bar has room for four digits here, so its width depends on the column width of
    // the font in use.
    EXPECT_EQ(e->LeftbarWidth(), 8 + 4 * cw + 4 + 2);
    EXPECT_EQ(e->LeftMargin(), e->Margin()->Left() + e->ImagebarWidth() + e->LeftbarWidth());
    e->Imagebar()->SetVisible(false);
    EXPECT_EQ(e->LeftMargin(), e->Margin()->Left() + e->LeftbarWidth());
}

// The bar follows the row count in both directions: 9999 rows need four digits, the added row
// makes it five, and deleting a row brings it back to four. The text margin moves by one column
// width with it.
TEST(Bars, LineNumbersWidenAtTenThousandRows)
{
    auto e = UnfocusedEditor(RowsOf(9999));
    e->Leftbar()->SetVisible(true);
    EXPECT_EQ(e->LeftbarColumn(), 4);
    const int margin = e->LeftMargin();
    e->Lines()->Add("one more");
    EXPECT_EQ(e->ListCount(), 10000);
    EXPECT_EQ(e->LeftbarColumn(), 5);
    EXPECT_EQ(e->LeftMargin(), margin + e->ColWidth());
    e->Lines()->Delete(0);
    EXPECT_EQ(e->LeftbarColumn(), 4);
    // A request for 12 columns gives 8.
    e->Leftbar()->SetColumn(12);
    EXPECT_EQ(e->LeftbarColumn(), 8);
}

// A number is the index plus one, or the index itself with a zero base, filled up to four places
// with blanks or zeros. The empty row behind a final line break is numbered; the space below a
// last row without one is not. An empty text still shows 1.
TEST(Bars, NumbersShownOnRows)
{
    const struct {
        const char* name;
        QString text;
        TEditorShowNumberMode mode;
        bool zeroBase;
        bool zeroLead;
        int row;
        int line;
        QString expected;
    } cases[] = {
        {"first row", "a\r\nb", nmRow, false, false, 0, 0, "   1"},
        {"zero base", "a\r\nb", nmRow, true, false, 1, 1, "   1"},
        {"zero lead", "a\r\nb", nmRow, false, true, 1, 1, "0002"},
        {"row after a final line break", "a\r\n", nmRow, false, false, 1, 1, "   2"},
        {"row after a last row without one", "a", nmRow, false, false, 1, 1, ""},
        {"beyond the text", "a\r\n", nmRow, false, false, 2, 2, ""},
        {"empty text", "", nmRow, false, false, 0, 0, "   1"},
        {"line mode", "a\r\nb", nmLine, false, false, 1, 1, "   2"},
    };
    for (const auto& c : cases) {
        // A new editor for each case keeps the bar settings of one case out of the next.
        auto e = UnfocusedEditor(c.text);
        e->Leftbar()->SetVisible(true);
        e->Leftbar()->SetShowNumberMode(c.mode);
        e->Leftbar()->SetZeroBase(c.zeroBase);
        e->Leftbar()->SetZeroLead(c.zeroLead);
        // The text is asked for directly, so these cases do not depend on how the digits are
        // drawn.
        EXPECT_EQ(e->LeftbarNumberText(c.row, c.line), c.expected) << c.name;
    }
}

// Rows of the left bar that show any ink.
QList<int> NumberedRows(TEditor& e, int rows)
{
    const QImage image = Render(e);
    QList<int> numbered;
    for (int row = 0; row < rows; ++row) {
        // The number bar begins where the mark bar ends. Its last two pixel columns are left out,
        // so that what is drawn at its right border is not taken for a digit.
        const QRect cell(e.ImagebarWidth(), CellTop(e, row), e.LeftbarWidth() - 2, e.FontHeight());
        // Dark pixels count as ink. The caller has to give the bar a dark text colour, or numbers
        // that are there could go unnoticed.
        int ink = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                ink += QColor(image.pixel(x, y)).lightness() < 100;
        if (ink > 0)
            numbered << row;
    }
    return numbered;
}

// Fifty characters wrapped at 20 make rows of 20, 20 and 10, so the three lines take five rows. In
// line mode the numbers stand at rows 0, 3 and 4, the first row of each line. Six rows are looked
// at, so that a number below the text would be noticed.
TEST(Bars, InLineModeAWrappedLineIsNumberedOnce)
{
    auto e = UnfocusedEditor(QString(50, u'x') + "\r\nsecond\r\nthird");
    e->WrapOption()->SetWrapByte(20);
    e->SetWordWrap(true);
    ASSERT_EQ(e->ListCount(), 5);
    e->Leftbar()->SetVisible(true);
    e->Leftbar()->SetColor(clBlack);
    e->Leftbar()->SetShowNumberMode(nmLine);
    EXPECT_EQ(NumberedRows(*e, 6), (QList<int>{0, 3, 4}));
    // Painting that starts below a wrapped line still counts its lines right.
    e->SetTopRow(1);
    const QImage image = Render(*e);
    // The view goes back to the top before the cell position is taken, because CellTop depends on
    // the top row. In the picture scrolled by one row, the same cell lies one row height higher,
    // which the first copy allows for.
    e->SetTopRow(0);
    const QImage whole = Render(*e);
    const int bar = e->ImagebarWidth();
    const int top = CellTop(*e, 3);
    EXPECT_EQ(image.copy(bar, top - e->RowHeight(), e->LeftbarWidth(), e->RowHeight()),
              whole.copy(bar, top, e->LeftbarWidth(), e->RowHeight()));
    e->Leftbar()->SetShowNumberMode(nmRow);
    EXPECT_EQ(NumberedRows(*e, 6), (QList<int>{0, 1, 2, 3, 4}));
}

// Whether the ruler shows the full-height tick of a gauge period at a column.
bool PeriodTickAt(TEditor& e, const QImage& image, int col)
{
    // Looks at the second pixel row on the left edge of the cell. CellLeft allows for the scroll
    // position, so a column can be asked for in the same way after scrolling.
    return QColor(image.pixel(CellLeft(e, col), 1)) == QColor(Qt::black);
}

TEST(Bars, RulerGaugeFollowsTheView)
{
    auto e = UnfocusedEditor(QString(200, u'x'));
    e->Ruler()->SetVisible(true);
    const QImage image = Render(*e);
    EXPECT_TRUE(PeriodTickAt(*e, image, 10));
    EXPECT_TRUE(PeriodTickAt(*e, image, 20));
    EXPECT_FALSE(PeriodTickAt(*e, image, 13));
    // Taken before scrolling, as CellLeft would give another place afterwards. It begins one pixel
    // right of the tick and covers part of the number.
    const QRect number20(CellLeft(*e, 20) + 1, 0, 12, 9);
    e->SetTopCol(3);
    const QImage scrolled = Render(*e);
    EXPECT_TRUE(PeriodTickAt(*e, scrolled, 10));
    // With three columns scrolled away, column 13 stands where column 10 was. A ruler that had not
    // moved would show its tick here.
    EXPECT_FALSE(PeriodTickAt(*e, scrolled, 13));
    // The numbers move with their ticks.
    EXPECT_EQ(image.copy(number20), scrolled.copy(number20.translated(-3 * e->ColWidth(), 0)));
}

TEST(Bars, RulerNumbersStopAfterTenThousand)
{
    auto e = UnfocusedEditor("x");
    e->Ruler()->SetVisible(true);
    // The request lies far beyond the last column; the checks below need columns 9990 and 10000 to
    // be in view.
    e->SetTopCol(20000);
    const QImage image = Render(*e);
    const QColor silver(192, 192, 192);
    // Right of the number 10000 the ruler is empty.
    const int after = CellLeft(*e, 10000) + 1 + 23 + 1;
    // Begins behind the tick of column 10000 and the 23 pixels of its number, and runs to the
    // right edge of the view. If it holds nothing but the background, its silver pixels equal its
    // area.
    const QRect empty(after, 0, e->viewport()->width() - after, 9);
    EXPECT_EQ(CountColour(image, empty, silver), empty.width() * empty.height());
    // This and the next check make sure that the ruler is drawn up to 10000, as a wholly blank one
    // would pass the check before.
    EXPECT_TRUE(PeriodTickAt(*e, image, 9990));
    EXPECT_GT(CountColour(image, QRect(CellLeft(*e, 10000) + 1, 0, 23, 9), QColor(Qt::black)), 10);
}

// With marks 2 and 5 on a row the picture of 2 is shown. Mark 11 uses the picture at index 1, so
// an own list of two pictures supplies it, while a list of one falls back to the default picture
// with that index.
TEST(Bars, RowMarkPictures)
{
    TEditorImageList marks;
    QImage own(11, 11, QImage::Format_ARGB32);
    own.fill(Qt::green);
    const struct {
        const char* name;
        TRowMarks marks;
        int ownImages;
        // Measured from the left edge of the view and the top of the row. The marks are put on row
        // 1, so a picture painted at the top of the view instead would be found out.
        QPoint at;
        QImage expected;
    } cases[] = {
        {"the lowest digit mark", TRowMarks(RowMark(2) | RowMark(5)), 0, {2, 2}, DefaultDigitImages()[2]},
        {"an own picture", RowMark(11), 2, {10, 2}, own},
        {"the default when the list is short", RowMark(11), 1, {10, 2}, DefaultMarkImages()[1]},
    };
    for (const auto& c : cases) {
        auto e = UnfocusedEditor("a\r\nb");
        marks.Images = QList<QImage>(c.ownImages, own);
        e->SetImageMarks(&marks);
        e->SetListRowMarks(1, c.marks);
        const QImage image = Render(*e);
        const QPoint origin = c.at + QPoint(0, CellTop(*e, 1));
        int mismatches = 0;
        for (int y = 0; y < c.expected.height(); ++y)
            for (int x = 0; x < c.expected.width(); ++x) {
                const QRgb want = c.expected.pixel(x, y);
                // Pixels of the picture that are not fully opaque are skipped, since the
                // background of the bar may show through there.
                if (qAlpha(want) == 255 && image.pixel(origin + QPoint(x, y)) != (want | 0xFF000000))
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << c.name;
    }
    // A destroyed list is forgotten.
    auto e = UnfocusedEditor("a");
    {
        TEditorImageList gone;
        e->SetImageMarks(&gone);
    }
    EXPECT_EQ(e->ImageMarks(), nullptr);
}

} // namespace
