// Geometry of the editor control: pixels, rows, columns and offsets; the caret's column
// rule and shapes; the visible part of the text and its limits.
#include "editorwidgetsupport.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// A point left of the text is pulled to column 0, but a point above the rows gives row -1, so a
// caller must be ready for a negative row.
TEST(Coordinates, PixelsToRowAndColumn)
{
    auto e = ShownEditor();
    e->Lines()->SetText("abcdef\r\nghijkl\r\nmnopqr");
    const int cw = e->ColWidth();
    const struct {
        const char* name;
        QPoint at;
        // With split set, the point goes to the nearer cell edge: cw / 2 + 1 pixels into column 3
        // give column 4, one pixel gives 3. Without it, the cell that holds the point counts.
        bool split;
        int row;
        int col;
    } cases[] = {
        {"inside a cell", {CellLeft(*e, 3) + 1, CellTop(*e, 2) + 1}, false, 2, 3},
        {"right half, split", {CellLeft(*e, 3) + cw / 2 + 1, CellTop(*e, 1) + 1}, true, 1, 4},
        {"left half, split", {CellLeft(*e, 3) + 1, CellTop(*e, 1) + 1}, true, 1, 3},
        {"left of the text", {e->LeftMargin() - 3, CellTop(*e, 0)}, false, 0, 0},
        {"above the rows", {CellLeft(*e, 1), e->TopMargin() - e->RowHeight()}, false, -1, 1},
    };
    for (const auto& c : cases) {
        int row = 0;
        int col = 0;
        e->PosToRowCol(c.at.x(), c.at.y(), row, col, c.split);
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(col, c.col) << c.name;
    }
}

TEST(Coordinates, CharacterOffsetOfAPoint)
{
    auto e = ShownEditor();
    // Offsets run through the whole text and count both characters of a line break: ab is 0 and 1,
    // the break 2 and 3, c 4, the full-width letter 5, d 6, the next break 7 and 8, the tab 9. A
    // point on a later column of a wide character or tab yields that character's own offset.
    e->Lines()->SetText(QStringLiteral("ab\r\ncあd\r\n\tx"));
    e->Caret()->SetTabSpaceCount(4);
    const struct {
        const char* name;
        QPoint at;
        int offset;
    } cases[] = {
        {"first character of the second line", CellCenter(*e, 1, 0) - QPoint(e->ColWidth() / 2 - 1, 0), 4},
        {"second half of a full-width character", CellCenter(*e, 1, 2) - QPoint(e->ColWidth() / 2 - 1, 0), 5},
        {"inside a tab", CellCenter(*e, 2, 2) - QPoint(e->ColWidth() / 2 - 1, 0), 9},
        {"right of the row's end", CellCenter(*e, 0, 5), -1},
        {"above the text", QPoint(CellLeft(*e, 0), 0), -1},
        {"left of the text", QPoint(0, CellTop(*e, 0)), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e->CharFromPos(c.at), c.offset) << c.name;
}

TEST(Coordinates, ColumnToCharacterOfTheLogicalLine)
{
    TEditor e;
    e.WrapOption()->SetWrapByte(20);
    e.SetWordWrap(true);
    e.Lines()->SetText(QString(30, u'x') + QStringLiteral("\r\nab"));
    ASSERT_EQ(e.ListCount(), 3);
    const struct {
        int row;
        int col;
        // The index counts from the start of the logical line, not of the display row: row 1,
        // column 3 is 20 + 3 = 23. Column 40 is cut back to the line's length of 30, while a
        // negative row or column, or a row past the end, gives -1.
        int index;
    } cases[] = {{0, 5, 5}, {1, 3, 23}, {1, 40, 30}, {2, 1, 1}, {-1, 0, -1}, {0, -1, -1}, {9, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(e.ColToChar(c.row, c.col), c.index) << c.row << "," << c.col;
    EXPECT_EQ(e.RowToLines(2), 1);
    EXPECT_EQ(e.LinesToRow(1), 2);
}

TEST(Coordinates, LineNumberCountAndCharacterCounts)
{
    TEditor e;
    const struct {
        QString text;
        int lines;
    } counts[] = {{"", 1}, {"a", 1}, {"a\r\n", 2}, {"a\r\nb", 2}, {"a\r\nb\r\n", 3}};
    for (const auto& c : counts) {
        e.Lines()->SetText(c.text);
        EXPECT_EQ(e.GetLineNumberCount(), c.lines) << c.text.toStdString();
    }
    e.Caret()->SetTabSpaceCount(4);
    e.Lines()->SetText(QStringLiteral("ab\r\n\tあc\r\nz"));
    const struct {
        int start;
        int row;
        int col;
        // The count runs from the start of the first row given to the cell, with a tab as one
        // character and a line break as two. Up to row 2, column 1 that is 4 + 5 + 1 = 10. A cell
        // above the start row gives 0.
        int count;
    } cases[] = {
        {0, 0, 1, 1}, {0, 1, 0, 4}, {0, 1, 4, 5}, {0, 1, 6, 6}, {1, 1, 6, 2}, {0, 2, 1, 10}, {2, 1, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.RowColToCharCount(c.start, c.row, c.col), c.count) << c.start << " " << c.row << "," << c.col;
}

TEST(Coordinates, TabExpansionFollowsTheColumns)
{
    TEditor e;
    e.Caret()->SetTabSpaceCount(4);
    // ExpandTab writes one ESC for each column the tab covers: with stops at 4 that is 3 after one
    // narrow letter and 2 after a full-width one.
    const QString esc(1, u'\x1B');
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"no tab", "abc", "abc"},
        {"tab after one column", "a\tb", "a" + esc.repeated(3) + "b"},
        {"tab at a stop", "\tx", esc.repeated(4) + "x"},
        {"after a full-width character", QStringLiteral("あ\tx"), QStringLiteral("あ") + esc.repeated(2) + "x"},
        // A narrow accented letter takes one column, so the tab still ends on the stop.
        {"after a narrow non-ASCII letter", QStringLiteral("é\tx"), QStringLiteral("é") + esc.repeated(3) + "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.ExpandTab(c.text), c.expected) << c.name;
    const struct {
        QString s;
        bool half;
    } widths[] = {{"a", true}, {"~", true}, {QStringLiteral("ｱ"), true}, {QStringLiteral("あ"), false},
                  {"\t", false}, {"", false}, {"ab", false}};
    for (const auto& c : widths)
        EXPECT_EQ(TEditor::IsHalfWidthChar(c.s), c.half) << c.s.toStdString();
}

// A column inside a character is resolved by the direction of the move: from the left the caret
// goes on behind the character, from the right back to its start. The wide pair covers columns 1
// to 4, so a move from 1 to 3 ends on 5.
TEST(Caret, SnapsToWholeCharacters)
{
    TEditor e;
    e.Caret()->SetTabSpaceCount(4);
    const struct {
        const char* name;
        QString text;
        bool inTab;
        int from;
        int to;
        int expected;
    } cases[] = {
        {"right onto a second half", QStringLiteral("aあb"), false, 1, 2, 3},
        {"left onto a second half", QStringLiteral("aあb"), false, 3, 2, 1},
        {"right into a tab", "\tx", false, 0, 2, 4},
        {"left into a tab", "\tx", false, 4, 2, 0},
        {"into a tab that may hold the caret", "\tx", true, 0, 2, 2},
        {"right into a pair", "a" + QString::fromUcs4(U"\U0001D400") + "b", false, 1, 2, 3},
        {"left into a pair", "a" + QString::fromUcs4(U"\U0001D400") + "b", false, 3, 2, 1},
        {"right into a wide pair", "a" + QString::fromUcs4(U"\U00020000") + "b", false, 1, 3, 5},
    };
    for (const auto& c : cases) {
        e.Lines()->SetText(c.text);
        e.Caret()->InTab = c.inTab;
        e.SetRow(0);
        e.SetCol(c.from);
        // The start column must be held unchanged, or the next SetCol would not move in the
        // direction the case names.
        ASSERT_EQ(e.Col(), c.from) << c.name;
        e.SetCol(c.to);
        EXPECT_EQ(e.Col(), c.expected) << c.name;
    }
}

TEST(Caret, KeepsItsColumnOverShortRows)
{
    // Column 20 is the end of the first row, so even a clipped caret may start there. The row of 5
    // cuts it to 5; with KeepCaret the wanted column is remembered and comes back on the row of
    // 30, otherwise 5 remains.
    const QString text = QString(20, u'a') + "\r\n" + QString(5, u'b') + "\r\n" + QString(30, u'c');
    const struct {
        const char* name;
        bool freeCaret;
        bool keepCaret;
        bool freeRow;
        int onShortRow;
        int onLongRow;
    } cases[] = {
        {"free caret", true, false, false, 20, 20},
        {"clipped", false, false, false, 5, 5},
        {"clipped, column kept", false, true, false, 5, 20},
        {"clipped, free rows", false, false, true, 20, 20},
    };
    for (const auto& c : cases) {
        TEditor e;
        e.Lines()->SetText(text);
        e.Caret()->FreeCaret = c.freeCaret;
        e.Caret()->KeepCaret = c.keepCaret;
        e.Caret()->FreeRow = c.freeRow;
        e.SetRowCol(0, 20);
        e.SetRow(1);
        EXPECT_EQ(e.Col(), c.onShortRow) << c.name;
        e.SetRow(2);
        EXPECT_EQ(e.Col(), c.onLongRow) << c.name;
    }
}

TEST(Caret, AClickOnAShortRowClipsEvenWithFreeRows)
{
    auto e = ShownEditor();
    e->Lines()->SetText(QString(20, u'a') + "\r\n" + QString(5, u'b'));
    e->Caret()->FreeCaret = false;
    e->Caret()->FreeRow = true;
    testsupport::press(e->viewport(), CellCenter(*e, 0, 1));
    // The caret is put beyond the text while the button is still down. The release then cuts it to
    // the 5 characters of row 1; the release point, near column 1 of row 0, does not decide the
    // column.
    e->SetRowCol(1, 20);
    testsupport::release(e->viewport(), CellCenter(*e, 0, 1));
    EXPECT_EQ(e->Col(), 5);
}

TEST(Caret, StaysInsideWrappedRows)
{
    TEditor e;
    e.WrapOption()->SetWrapByte(20);
    e.SetWordWrap(true);
    e.Lines()->SetText(QString(30, u'x'));
    ASSERT_EQ(e.ListRow(0), raWrapped);
    e.SetRowCol(0, 25);
    // Column 20 of a wrapped row would be column 0 of the next one, so 19 is the last column the
    // caret can take here.
    EXPECT_EQ(e.Col(), 19);
    // On the line's last row the caret stops short of the wrap width.
    e.SetRowCol(1, 25);
    EXPECT_EQ(e.Col(), 19);
}

TEST(Caret, ShapesAndPixelPosition)
{
    auto e = ShownEditor();
    e->Lines()->SetText(QStringLiteral("aあb"));
    const int cw = e->ColWidth();
    const int fh = e->FontHeight();
    const struct {
        const char* name;
        TEditorCaretStyle style;
        bool overwrite;
        int col;
        QSize size;
        // Added to the cell's top. The flat caret is 2 pixels high and sits at the bottom of the
        // cell, so it starts at fh - 2; the full-height shapes start at 0.
        int yShift;
    } cases[] = {
        {"default", csDefault, false, 0, {2, fh}, 0},
        {"brief", csBrief, false, 0, {cw, 2}, fh - 2},
        {"overwrite", csDefault, true, 0, {cw, fh}, 0},
        {"overwrite on a full-width character", csDefault, true, 1, {2 * cw, fh}, 0},
        {"brief on a full-width character", csBrief, false, 1, {2 * cw, 2}, fh - 2},
    };
    for (const auto& c : cases) {
        e->Caret()->SetStyle(c.style);
        e->SetOverWrite(c.overwrite);
        e->SetRowCol(0, c.col);
        e->RefreshCaret();
        EXPECT_TRUE(e->CaretShowing()) << c.name;
        EXPECT_EQ(e->CaretRect().size(), c.size) << c.name;
        EXPECT_EQ(e->CaretRect().topLeft(), QPoint(CellLeft(*e, c.col), CellTop(*e, 0) + c.yShift)) << c.name;
    }
    e->clearFocus();
    EXPECT_FALSE(e->CaretShowing());
}

TEST(Scrolling, TheViewFollowsTheCaret)
{
    auto e = ShownEditor();
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QString(300, QChar(char16_t(u'a' + i % 26)));
    e->Lines()->SetText(lines.join("\r\n"));
    const int rows = e->RowCount();
    const int cols = e->ColCount();
    e->SetRowCol(50, 0);
    // The view moves just far enough to make row 50 the last whole row: with 10 rows the top is
    // 41. On the way up, the caret's row becomes the top row itself.
    EXPECT_EQ(e->TopRow(), 50 - rows + 1);
    e->SetRowCol(10, 0);
    EXPECT_EQ(e->TopRow(), 10);
    // Sideways the view jumps by a quarter page.
    e->SetRowCol(10, cols + 1);
    const int top = e->TopCol();
    // Column cols + 1 needs a shift of at least 2 to come into view. With 40 columns the quarter
    // page wins and the top is 10; column 9 then lies left of the view, and the next step gives
    // min(9, 10 - 10) = 0.
    EXPECT_EQ(top, std::max(2, cols / 4));
    e->SetRowCol(10, top - 1);
    EXPECT_EQ(e->TopCol(), std::max(0, std::min(top - 1, top - cols / 4)));
    EXPECT_EQ(e->LeftScrollWidth(), e->TopCol() * e->ColWidth());
}

TEST(Scrolling, Limits)
{
    auto e = ShownEditor();
    e->Lines()->SetText("a\r\nb\r\nc");
    const int rows = e->RowCount();
    // With four rows or more the three lines fit whole, so SetRowCol(2, 0) below does not scroll
    // the view by itself.
    ASSERT_GE(rows, 4);
    EXPECT_EQ(e->VScrollMax(), 3 + rows - 1);
    e->SetTopRow(100);
    EXPECT_EQ(e->TopRow(), 3);
    e->SetTopRow(-4);
    EXPECT_EQ(e->TopRow(), 0);
    // The last row can be brought to the top; scrolling on from there does nothing.
    e->SetRowCol(2, 0);
    e->SetTopRow(2);
    e->ScrollRows(1);
    EXPECT_EQ(e->TopRow(), 2);
    e->ScrollRows(-1);
    EXPECT_EQ(e->TopRow(), 1);
    EXPECT_EQ(e->Row(), 1);
    e->SetTopRow(0);
    e->SetRowCol(2, 0);
    e->ScrollRows(-1);
    // The view is already at the top, so scrolling up sends the caret to the first row, from 2
    // straight to 0 and not by one row.
    EXPECT_EQ(e->Row(), 0);
    e->SetTopCol(20000);
    // The limit lets the view run half a page past column 10000: with 40 visible columns the top
    // column is 9980.
    EXPECT_EQ(e->TopCol(), 10000 - e->ColCount() / 2);
    e->SetTopCol(-1);
    EXPECT_EQ(e->TopCol(), 0);
}

TEST(Scrolling, ScrollBarsMoveTheView)
{
    auto e = ShownEditor();
    e->SetScrollBars(ssBoth);
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << QString::number(i);
    e->Lines()->SetText(lines.join("\r\n"));
    EXPECT_EQ(e->verticalScrollBar()->maximum(), 50);
    EXPECT_EQ(e->verticalScrollBar()->pageStep(), e->RowCount());
    e->verticalScrollBar()->setValue(7);
    EXPECT_EQ(e->TopRow(), 7);
    e->horizontalScrollBar()->setValue(12);
    EXPECT_EQ(e->TopCol(), 12);
    e->SetTopRow(3);
    EXPECT_EQ(e->verticalScrollBar()->value(), 3);
    int rowChanges = 0;
    e->OnTopRowChange = [&](TEditor*) { ++rowChanges; };
    e->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(e->TopRow(), 3 + e->RowCount());
    // The bar and the top row set each other, and one page step must still be reported once, not
    // once for each side.
    EXPECT_EQ(rowChanges, 1);
}

TEST(Metrics, CellsRowsAndColumnsFollowTheFontAndTheSize)
{
    auto e = ShownEditor(QSize(300, 150));
    const int rows = e->RowCount();
    const int cols = e->ColCount();
    EXPECT_GE(e->ColWidth(), 5);
    EXPECT_EQ(e->RowHeight(), e->FontHeight());
    EXPECT_LE(rows * e->RowHeight(), e->viewport()->height() - e->TopMargin());
    e->resize(600, 300);
    // The new size takes effect through Qt events, so the event loop has to run before the counts
    // are read again.
    QTest::qWait(20);
    const int moreRows = e->RowCount();
    EXPECT_GT(moreRows, rows);
    EXPECT_GT(e->ColCount(), cols);
    e->Margin()->SetCharacter(3);
    const int wider = e->ColWidth();
    e->Margin()->SetCharacter(0);
    EXPECT_EQ(wider, e->ColWidth() + 3);
    QFont big = e->Font();
    big.setPointSize(big.pointSize() * 2);
    e->SetFont(big);
    EXPECT_LT(e->RowCount(), moreRows);
    // The caret-row underline makes room for itself.
    const int height = e->RowHeight();
    e->Marks()->Underline()->SetVisible(true);
    EXPECT_EQ(e->RowHeight(), height + 1);
}

} // namespace
