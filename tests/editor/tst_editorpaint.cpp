// Painting of the editor's rows, checked on the pixels whose colour or place is the point:
// token colours, row-mark backgrounds, selections, hits, glyph placement and the marks.
#include "editorwidgetsupport.h"

#include "core/ktenv.h"
#include "core/ktoptions.h"
#include "editor/editorprop.h"
#include "editor/editorsettings.h"
#include "editor/fountain.h"
#include "support/qtprint.h"

#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Colours are compared exactly with these, so they must be the plain values the editor paints.
// kNavy is the background expected under selected text when a test leaves the selection colours
// alone.
const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 255, 0);
const QColor kNavy(0, 0, 128);

// Pixel rectangle of count columns in one row. Its height is the font height, so spacing that may
// follow the glyphs is not part of it.
QRect Cells(const TEditor& e, int row, int col, int count = 1)
{
    return QRect(CellLeft(e, col), CellTop(e, row), count * e.ColWidth(), e.FontHeight());
}

// Pixels of a rectangle that are nearly the given pure colour (glyph edges are blended).
int CountNear(const QImage& image, const QRect& rect, const QColor& colour)
{
    // Clipping to the image keeps pixel() within its bounds. Cells that lie wholly outside the
    // image therefore count as zero, which makes an "equals 0" check pass without proving
    // anything; the tests that scroll far assert the scroll position first for that reason.
    int n = 0;
    const QRect r = rect & image.rect();
    // QRect's right() and bottom() are the last pixels inside, hence <=. An empty intersection has
    // right() below left(), so the loops do not run.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c(image.pixel(x, y));
            // The comparison adds 1 or 0. Each channel may be off by less than 60: for pure red,
            // (200, 50, 50) counts, while (190, 0, 0) is 65 short in red and does not.
            n += std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60
                && std::abs(c.blue() - colour.blue()) < 60;
        }
    return n;
}

// The cells are filled with bk and hold text drawn in fg.
void ExpectColoured(const QImage& image, const QRect& cells, const QColor& bk, const QColor& fg)
{
    // The background must match exactly, but glyphs cover part of it, so a third of the area is
    // enough. The text colour is looked for with tolerance, because blended edges may leave few
    // pixels of the pure colour.
    EXPECT_GT(CountColour(image, cells, bk), cells.width() * cells.height() / 3);
    EXPECT_GT(CountNear(image, cells, fg), 0);
}

// Colours given to the editor hold red in the low byte, so 0x0000FF is red and 0x00FF00 is green.
// In both rows the comment starts at column 3 and its letters HMHM stand in columns 6 to 9, the
// cells that are examined.
TEST(Paint, CommentTokensTakeTheirColoursButNotOnMarkedRows)
{
    auto e = UnfocusedEditor("ab -- HMHM\r\nab -- HMHM");
    e->View()->SetCommenter("--");
    e->View()->Colors()->Comment()->SetColor(0x0000FF);
    e->View()->Colors()->Comment()->SetBkColor(0x00FF00);
    // Both rows have the same text, so the mark on row 1 is the only thing that can make them look
    // different.
    e->SetListRowMarks(1, RowMark(0));
    const QImage image = Render(*e);
    ExpectColoured(image, Cells(*e, 0, 6, 4), kGreen, Qt::red);
    EXPECT_EQ(CountColour(image, Cells(*e, 0, 0, 2), kGreen), 0);
    // A bookmarked row is plain text.
    EXPECT_EQ(CountColour(image, Cells(*e, 1, 6, 4), kGreen), 0);
    EXPECT_EQ(CountNear(image, Cells(*e, 1, 6, 4), Qt::red), 0);
    // Black ink shows that the marked row is still drawn; without this check a blank row would
    // pass the two zero counts above.
    EXPECT_GT(CountNear(image, Cells(*e, 1, 6, 4), Qt::black), 0);
}

// The two debugger marks have a colour each and a third one when they meet on a row, so the
// combined case cannot be had by letting one mark win. A bookmark alone leaves the background
// white.
TEST(Paint, RowMarksGiveTheDebuggerBackgrounds)
{
    const struct {
        const char* name;
        TRowMarks marks;
        QColor background;
    } cases[] = {
        {"current line", RowMark(1), QColor(255, 255, 0)},
        {"breakpoint", RowMark(2), QColor(255, 0, 0)},
        {"both", TRowMarks(RowMark(1) | RowMark(2)), QColor(192, 192, 0)},
        {"a bookmark", RowMark(0), kWhite},
        {"none", 0, kWhite},
    };
    for (const auto& c : cases) {
        auto e = UnfocusedEditor("select 1\r\nselect 2");
        e->SetListRowMarks(1, c.marks);
        const QImage image = Render(*e);
        // The probe lies three pixels from the right edge, far past the eight characters of the
        // row. No glyph can disturb it, and it also shows that the background fills the row up to
        // the window edge.
        const QPoint far(e->viewport()->width() - 3, CellTop(*e, 1) + 1);
        EXPECT_EQ(QColor(image.pixel(far)), c.background) << c.name;
        // The unmarked row above must stay white, so a mark may not colour its neighbour.
        EXPECT_EQ(QColor(image.pixel(far.x(), CellTop(*e, 0) + 1)), kWhite) << c.name;
    }
}

// The mark belongs in the cell where the next character would be typed. For "ab" that is row 0,
// column 2; after a final line break it is column 0 of the row below, which holds no text.
TEST(Paint, EndOfTextMarkStandsAfterTheLastCharacter)
{
    const struct {
        const char* name;
        QString text;
        bool visible;
        int row;
        int col;
    } cases[] = {
        {"empty text", "", true, 0, 0},
        {"after a final line break", "ab\r\n", true, 1, 0},
        {"after the last character", "ab", true, 0, 2},
        {"after a long last row", "ab\r\ncdef", true, 1, 4},
        {"hidden", "ab", false, -1, -1},
    };
    for (const auto& c : cases) {
        auto e = UnfocusedEditor(c.text);
        // Nothing else in these texts is red, so the first cell with red ink is the place of the
        // mark.
        e->Marks()->EofMark()->SetColor(0x0000FF);
        e->Marks()->EofMark()->SetVisible(c.visible);
        const QImage image = Render(*e);
        int found = -1;
        int foundRow = -1;
        // The search goes row by row over three rows of eight columns and stops at the first hit:
        // the break leaves the inner loop, and found >= 0 ends the outer one. If nothing is red,
        // both results stay -1, which is what the hidden case expects.
        for (int row = 0; row < 3 && found < 0; ++row)
            for (int col = 0; col < 8; ++col)
                if (CountNear(image, Cells(*e, row, col), Qt::red) > 0) {
                    found = col;
                    foundRow = row;
                    break;
                }
        EXPECT_EQ(foundRow, c.row) << c.name;
        EXPECT_EQ(found, c.col) << c.name;
    }
}

// A line selection from row 3, column 4 to row 5, column 6 takes in the line ends of rows 3 and 4.
// Those rows are therefore filled to the window edge, while row 5 ends at its last selected
// column.
TEST(Paint, LineSelectionRunsToTheWindowEdgeOnAllButTheLastRow)
{
    QStringList rows;
    for (int i = 0; i < 8; ++i)
        rows << "0123456789";
    auto e = UnfocusedEditor(rows.join("\r\n"));
    e->SetRowCol(3, 4);
    // InitSelection fixes the anchor at the current caret, and SelectionMoved extends the
    // selection to where the caret has gone since. The caret must thus be placed before each of
    // the two calls.
    e->InitSelection();
    e->SetRowCol(5, 6);
    e->SelectionMoved();
    const QImage image = Render(*e);
    const int right = e->viewport()->width() - 3;
    // One pixel stands for the background of a cell: its left edge, one pixel below the top of the
    // row, where the digits are expected to leave no ink.
    const auto bk = [&](int row, int x) { return QColor(image.pixel(x, CellTop(*e, row) + 1)); };
    EXPECT_EQ(bk(3, CellLeft(*e, 2)), kWhite);
    EXPECT_EQ(bk(3, CellLeft(*e, 5)), kNavy);
    EXPECT_EQ(bk(3, right), kNavy);
    EXPECT_EQ(bk(4, CellLeft(*e, 0)), kNavy);
    EXPECT_EQ(bk(4, right), kNavy);
    EXPECT_EQ(bk(5, CellLeft(*e, 3)), kNavy);
    EXPECT_EQ(bk(5, CellLeft(*e, 7)), kWhite);
    EXPECT_EQ(bk(5, right), kWhite);
    EXPECT_EQ(bk(2, CellLeft(*e, 5)), kWhite);
    // Selected text is drawn in the selection's text colour.
    EXPECT_GT(CountNear(image, Cells(*e, 4, 0, 10), kWhite), 0);

    // The same two corners now span a box: columns 4 and 5 of rows 3 to 5. Column 6 is the
    // exclusive end, and nothing runs on to the window edge.
    e->SetSelectionMode(smBox);
    const QImage box = Render(*e);
    // A second lambda is needed because bk reads the image taken before the mode was changed.
    const auto boxBk = [&](int row, int x) { return QColor(box.pixel(x, CellTop(*e, row) + 1)); };
    for (int row = 3; row <= 5; ++row) {
        EXPECT_EQ(boxBk(row, CellLeft(*e, 3)), kWhite) << row;
        EXPECT_EQ(boxBk(row, CellLeft(*e, 4)), kNavy) << row;
        EXPECT_EQ(boxBk(row, CellLeft(*e, 5)), kNavy) << row;
        EXPECT_EQ(boxBk(row, CellLeft(*e, 6)), kWhite) << row;
        EXPECT_EQ(boxBk(row, right), kWhite) << row;
    }
}

// With both selection colours set to clNone, the selected cells swap the normal ones: the
// background turns black and the text white.
TEST(Paint, UnsetSelectionColoursInvertTheText)
{
    auto e = UnfocusedEditor("abcdef");
    e->View()->Colors()->Select()->SetBkColor(clNone);
    e->View()->Colors()->Select()->SetColor(clNone);
    e->SetRowCol(0, 1);
    e->InitSelection();
    e->SetRowCol(0, 4);
    e->SelectionMoved();
    const QImage image = Render(*e);
    // Columns 1 to 3 are selected. Column 2 is probed inside that range, and column 5 below is
    // probed outside it, where the background must still be white.
    EXPECT_EQ(QColor(image.pixel(CellLeft(*e, 2), CellTop(*e, 0) + 1)), QColor(Qt::black));
    EXPECT_GT(CountColour(image, Cells(*e, 0, 1, 3), kWhite), 0);
    EXPECT_EQ(QColor(image.pixel(CellLeft(*e, 5), CellTop(*e, 0) + 1)), kWhite);
}

// The hit text is lower case and the row has FROM in columns 9 to 12. Both the cells before it and
// the second row, which holds no match, must stay free of the hit background.
TEST(Paint, HitTextIsHighlightedWithoutRegardToCase)
{
    auto e = UnfocusedEditor("SELECT * FROM t\r\nselect 1");
    e->View()->Colors()->Hit()->SetBkColor(0x00FF00);
    e->View()->Colors()->Hit()->SetColor(0x0000FF);
    e->SetHitText("from");
    const QImage image = Render(*e);
    ExpectColoured(image, Cells(*e, 0, 9, 4), kGreen, Qt::red);
    EXPECT_EQ(CountColour(image, Cells(*e, 0, 0, 8), kGreen), 0);
    EXPECT_EQ(CountColour(image, Cells(*e, 1, 0, 8), kGreen), 0);
}

// The tab fills columns 0 to 3, so the x is drawn in column 4. The tab mark is switched on here,
// yet each pixel of those four cells has to be plain white.
TEST(Paint, TabsAreBlanksWithoutAMark)
{
    auto e = UnfocusedEditor("\tx");
    e->Caret()->SetTabSpaceCount(4);
    e->Marks()->TabMark()->SetVisible(true);
    const QImage image = Render(*e);
    const QRect tab = Cells(*e, 0, 0, 4);
    EXPECT_EQ(CountColour(image, tab, kWhite), tab.width() * tab.height());
    EXPECT_GT(CountNear(image, Cells(*e, 0, 4), Qt::black), 0);
}

// The text occupies six columns: a in 0, the half-width space in 1, b in 2, the full-width space
// in 3 and 4, and c in 5. The two kinds of space have marks of their own, told apart here by red
// and green.
TEST(Paint, BlankMarksSitInTheirCells)
{
    auto e = UnfocusedEditor(QStringLiteral("a b　c"));
    e->Marks()->SemiSpaceMark()->SetColor(0x0000FF);
    e->Marks()->SemiSpaceMark()->SetVisible(true);
    e->Marks()->SpaceMark()->SetColor(0x00FF00);
    e->Marks()->SpaceMark()->SetVisible(true);
    const QImage image = Render(*e);
    EXPECT_GT(CountColour(image, Cells(*e, 0, 1), QColor(Qt::red)), 0);
    EXPECT_EQ(CountColour(image, Cells(*e, 0, 0), QColor(Qt::red)), 0);
    // The area is a pixel wider on both sides, so a mark whose outline touches the border of the
    // two cells is still counted.
    EXPECT_GT(CountColour(image, Cells(*e, 0, 3, 2).adjusted(-1, 0, 1, 0), kGreen), 0);
    EXPECT_EQ(CountColour(image, Cells(*e, 0, 5), kGreen), 0);
}

// The first row is 10,050 characters long but is drawn only up to column 10000. There the
// hidden-text mark takes over, and the row's line-break mark does not appear in the rest of it.
TEST(Paint, ARowCutAtTenThousandColumnsEndsWithTheHiddenTextMark)
{
    auto e = UnfocusedEditor(QString(10050, u'x') + "\r\nshort");
    e->Marks()->HideMark()->SetColor(0x0000FF);
    e->Marks()->HideMark()->SetVisible(true);
    e->Marks()->RetMark()->SetColor(0x00FF00);
    e->Marks()->RetMark()->SetVisible(true);
    e->SetTopCol(20000);
    // The column asked for lies beyond the text, so the editor decides where it ends up. If it had
    // stayed near the start, the cells below would be outside the image and the zero count would
    // prove nothing.
    ASSERT_GT(e->TopCol(), 9000);
    const QImage image = Render(*e);
    const QRect end = Cells(*e, 0, 10000, 2);
    EXPECT_GT(CountColour(image, end, QColor(Qt::red)), 0);
    EXPECT_EQ(CountColour(image, Cells(*e, 0, e->TopCol(), 10050 - e->TopCol()), kGreen), 0);
}

TEST(Paint, AHitPastTenThousandColumnsIsCutWithTheRow)
{
    // One token of 10,050 characters and a hit that starts before the cut and ends
    // after it: both reach past the columns that are measured.
    auto e = UnfocusedEditor(QString(9995, u'x') + QString(55, u'h') + "\r\nshort");
    e->View()->Colors()->Hit()->SetBkColor(0x00FF00);
    e->SetHitText(QString(20, u'h'));
    e->SetTopCol(20000);
    ASSERT_GT(e->TopCol(), 9000);
    const QImage image = Render(*e);
    EXPECT_GT(CountColour(image, Cells(*e, 0, 9995, 5), kGreen), 0);
    EXPECT_EQ(CountColour(image, Cells(*e, 0, 10001, 10), kGreen), 0);
}

TEST(Paint, GlyphsAreCentredInTheirCells)
{
    auto e = UnfocusedEditor("H");
    // The character margin leaves room beside the glyph. Without it, a centred glyph could hardly
    // be told from one drawn at the left edge of its cell.
    e->Margin()->SetCharacter(8);
    const QImage image = Render(*e);
    const int left = CellLeft(*e, 0);
    // Where the glyph should start: half of the free width, plus one pixel. With a column of 16
    // and a glyph of 8, that is left + 4 + 1, and the ink must then stay within left + 5 to left +
    // 12.
    const int origin = left + (e->ColWidth() - e->GlyphWidth(u'H')) / 2 + 1;
    // The start values lie outside the image on the wrong side, so the first dark pixel replaces
    // both. If there is no ink, inkRight stays -1 and the assertion after the loop stops the test.
    int inkLeft = INT_MAX;
    int inkRight = -1;
    for (int y = CellTop(*e, 0); y < CellTop(*e, 0) + e->FontHeight(); ++y)
        for (int x = left; x < left + e->ColWidth(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 160) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    ASSERT_GE(inkRight, 0);
    EXPECT_GE(inkLeft, origin);
    EXPECT_LT(inkRight, origin + e->GlyphWidth(u'H'));
    // The glyph's own side bearings may be uneven, so the middle of the ink is allowed to be 2.5
    // pixels off the middle of the cell.
    EXPECT_NEAR((inkLeft + inkRight) / 2.0, left + e->ColWidth() / 2.0, 2.5);
}

// The comment opens in row 0 and is never closed, so row 4992 is green only when the bracket state
// has been carried down through all the rows above it.
TEST(Paint, ColoursFarBelowTheScannedRowsCatchUpWhenIdle)
{
    QStringList rows{"/* opened here and never closed"};
    for (int i = 1; i < 5000; ++i)
        rows << QStringLiteral("row %1").arg(i);
    auto e = UnfocusedEditor(rows.join("\r\n"));
    TFountainBracketItem* comment = e->View()->Brackets()->Add();
    comment->LeftBracket = "/*";
    comment->RightBracket = "*/";
    comment->ItemColor()->SetBkColor(0x00FF00);
    e->SetTopRow(4990);
    const QRect cells = Cells(*e, 4992, 0, 3);
    // This paint only brings the far rows on screen; its colours are not checked, as the scan may
    // not have reached them. The wait then runs the event loop, for five seconds at most, until
    // the scan has passed the row.
    Render(*e);
    EXPECT_TRUE(QTest::qWaitFor([&] { return e->InternalList()->ScannedCount() > 4992; }, 5000));
    const QImage image = Render(*e);
    EXPECT_GT(CountColour(image, cells, kGreen), 0);
    // Near the scanned rows the colours are exact at once.
    e->SetTopRow(0);
    // The rescan is started with the top rows in view, so the jump to row 150 lands near them. No
    // events are processed before the paint, which means the paint itself must bring the colours
    // up to date.
    e->InternalList()->RescanAll();
    e->SetTopRow(150);
    const QImage near = Render(*e);
    EXPECT_GT(CountColour(near, Cells(*e, 152, 0, 3), kGreen), 0);
}

// Rows 7k to 7k+3 belong to a comment, the next three do not. Row 5500 is 7 * 785 + 5 and thus
// plain; the edit opens a comment there, which turns row 5501 into comment text and lasts until
// the closing row 5505.
TEST(Paint, AFarEditIsColouredWhenIdleAsAFullScanColoursIt)
{
    // Comments open and close all through the text, so every row's state depends on
    // the rows above it.
    QStringList rows;
    for (int i = 0; i < 6000; ++i)
        rows << (i % 7 == 0 ? QStringLiteral("/* %1").arg(i) : i % 7 == 3 ? QStringLiteral("%1 */ x").arg(i)
                                                                          : QStringLiteral("row %1").arg(i));
    const auto addComment = [](TEditorCore& e) {
        TFountainBracketItem* comment = e.View()->Brackets()->Add();
        comment->LeftBracket = "/*";
        comment->RightBracket = "*/";
    };
    auto e = UnfocusedEditor(QString());
    // This has to be set before the text: a full scan on loading would leave no unscanned rows for
    // the test.
    e->Speed()->InitBracketsFull = false;
    addComment(*e);
    e->Lines()->SetText(rows.join("\r\n"));
    TEditorScreenStrings* list = e->InternalList();
    const int edited = 5500;
    // The edited row must lie further off than a paint scans at once; otherwise the idle scan
    // would not be put to the test.
    ASSERT_LT(list->ScannedCount() + TEditorScreenStrings::SyncScanRows, edited);
    e->SetTopRow(edited - 2);
    Render(*e);
    list->ReplaceRows(edited, 1, "x /* opened by the edit\r\n");
    EXPECT_LT(list->ScannedCount(), edited) << "the edit waits for idle time";
    Render(*e);
    // Waiting for a full window height past the edit makes sure that rows depending on it are
    // among those compared below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->ScannedCount() > edited + e->RowCount(); }, 5000));

    // The reference editor gets the edited text and scans it whole while loading. Row by row, its
    // state must equal the one reached by the partial scan, the edit and the idle scan.
    TEditorCore full;
    addComment(full);
    full.Speed()->InitBracketsFull = true;
    full.Lines()->SetText(list->Text());
    for (int row = 0; row < list->ScannedCount(); ++row)
        ASSERT_EQ(list->RowData(row), full.ListData(row)) << "row " << row;
}

TEST(Paint, IncrementalPaintMatchesAFullPaint)
{
    const int flash = QApplication::cursorFlashTime();
    // A blinking caret could differ between the two pictures being compared, so blinking is off
    // during the test and the old value is put back at the end.
    QApplication::setCursorFlashTime(0);
    QStringList words;
    LoadReservedWords(words);
    TEditorProp prop;
    ApplyEditorSettings(EditorSettings, words, prop);
    auto e = ShownEditor(QSize(640, 300));
    prop.AssignTo(*e);
    e->Leftbar()->SetVisible(true);
    e->Ruler()->SetVisible(true);
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("select c%1, '文字列 %1' /* 注釈 */ from t%1 where x = %1;").arg(i);
    e->Lines()->SetText(lines.join("\r\n"));
    e->SetRowCol(3, 4);
    // The steps build on one another: each starts from the pixels and the text the one before has
    // left, so their order matters. The 9,990 rows inserted near the end raise the row count from
    // 119 to 10,109, which takes the line numbers from three digits to five.
    const struct {
        const char* name;
        std::function<void(TEditor&)> step;
    } steps[] = {
        {"shown", [](TEditor&) {}},
        {"scrolled down", [](TEditor& e) { e.SetTopRow(2); }},
        {"caret moved", [](TEditor& e) { e.SetRowCol(10, 6); }},
        {"scroll bar moved", [](TEditor& e) { e.verticalScrollBar()->setValue(40); }},
        {"scrolled sideways", [](TEditor& e) { e.SetTopCol(5); }},
        {"rows inserted", [](TEditor& e) { e.InternalList()->ReplaceRows(45, 1, "inserted 1\r\ninserted 2\r\n"); }},
        {"rows deleted", [](TEditor& e) { e.InternalList()->ReplaceRows(44, 3, ""); }},
        {"comment opened", [](TEditor& e) { e.InternalList()->ReplaceRows(42, 0, "/* open\r\n"); }},
        {"back to the top", [](TEditor& e) { e.SetTopCol(0); e.SetTopRow(0); }},
        {"line numbers widened", [](TEditor& e) { e.InternalList()->ReplaceRows(0, 0, QString("x\r\n").repeated(9990)); }},
        {"word wrap", [](TEditor& e) { e.SetWordWrap(true); }},
    };
    for (const auto& c : steps) {
        c.step(*e);
        EXPECT_EQ(PixelsOffAFullPaint(*e), 0) << c.name;
    }
    QApplication::setCursorFlashTime(flash);
}

// The handler is called once for each of the two rows here and gets the text as drawn: the tab
// after "ab" reaches to column 4 and arrives as two blanks. The final 0 says that the piece is not
// selected.
TEST(Paint, DrawLineEventReportsEveryRowPiece)
{
    auto e = UnfocusedEditor("ab\tc\r\nd");
    e->Caret()->SetTabSpaceCount(4);
    QStringList lines;
    e->OnDrawLine = [&](TEditor*, const QString& line, int, int, int index, const QRect&, bool selected) {
        lines << QStringLiteral("%1:%2:%3").arg(index).arg(line).arg(selected);
    };
    Render(*e);
    EXPECT_EQ(lines, (QStringList{"0:ab  c:0", "1:d:0"}));
}

} // namespace
