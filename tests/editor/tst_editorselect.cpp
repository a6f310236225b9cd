// The selection of the editor control: the range in text and screen coordinates, whole
// rows, deleting the selected text, the clipboard with its box marker, and dragging the
// selection by the commands the mouse uses.
#include "editorwidgetsupport.h"

#include "support/qtprint.h"

#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A position lists first row, last row, first column and last column, whichever way the selection
// was made. The text form names the last selected character, the drawn form the column after it:
// columns 3 to 5 give 4 and 5. A full-width character counts once in the text but fills two
// columns, so "aあ" ends at 1 and at 3.
TEST(Selection, RangeInTextAndScreenCoordinates)
{
    const struct {
        const char* name;
        const char* text;
        int row, col, row2, col2;
        TSelectedPosition str;
        TSelectedPosition draw;
    } cases[] = {
        {"upward", "abcdef\r\nabcdefgh", 1, 5, 0, 3, {0, 1, 3, 4}, {0, 1, 3, 5}},
        {"downward", "abcdef\r\nabcdefgh", 0, 3, 1, 5, {0, 1, 3, 4}, {0, 1, 3, 5}},
        {"within a row", "abcdef", 0, 4, 0, 1, {0, 0, 1, 3}, {0, 0, 1, 4}},
        // Drawn only to the row's width.
        {"ending beyond its row", "abcdef\r\nab", 0, 3, 1, 6, {0, 1, 3, 1}, {0, 1, 3, 2}},
        {"over a full-width character", "aあb", 0, 0, 0, 3, {0, 0, 0, 1}, {0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        TEditor e;
        e.Lines()->SetText(QString::fromUtf8(c.text));
        SelectRange(e, c.row, c.col, c.row2, c.col2);
        EXPECT_TRUE(e.Selected()) << c.name;
        EXPECT_EQ(e.SelStrPosition(), c.str) << c.name;
        EXPECT_EQ(e.SelDrawPosition(), c.draw) << c.name;
    }
}

// The selection grows from one cell in row 0 to row 2, column 4. Row 1 lies between the two caret
// positions and must be painted as well, although the caret never stood in it.
TEST(Selection, ChangesAreSignalledAndRepaintedWhereTheyChanged)
{
    auto e = ShownEditor();
    e->Lines()->SetText("abcdef\r\nabcdef\r\nabcdef");
    QList<bool> changes;
    e->OnSelectionChange = [&](TEditor*, bool selected) { changes.append(selected); };
    SelectRange(*e, 0, 1, 0, 2);
    // The pending paint is done first, so the later change is a step from a selection already on
    // screen.
    QApplication::processEvents();
    TColor bk = e->View()->Colors()->Select()->BkColor();
    // An unset selection background is drawn in the text colour, so that is the colour to look for
    // in this case.
    const QColor selected = ColorToQColor(bk == clNone ? e->FontColor() : bk);
    e->SetRowCol(2, 4);
    e->SelectionMoved();
    QApplication::processEvents();
    const QImage image = Render(*e);
    // The middle row is drawn selected whole.
    EXPECT_GT(CountColour(image, QRect(CellLeft(*e, 0), CellTop(*e, 1), 4 * e->ColWidth(), e->FontHeight()), selected),
              0);
    e->CleanSelection();
    // Growing an existing selection is signalled again with true, so a handler may get the same
    // value several times in a row.
    EXPECT_EQ(changes, QList<bool>({true, true, false}));
}

TEST(Selection, RepaintingWhatChangedMatchesAFullPaint)
{
    const int flash = QApplication::cursorFlashTime();
    // With blinking off, the caret cannot appear in one of the compared pictures and be missing
    // from the other. The former value is restored at the end.
    QApplication::setCursorFlashTime(0);
    auto e = ShownEditor(QSize(500, 260));
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("select c%1, '文字' from t%1;\tx").arg(i);
    e->Lines()->SetText(lines.join("\r\n"));
    SelectRange(*e, 2, 3, 2, 8);
    // Row and column are captured by value, because the returned function runs long after this
    // call has ended.
    const auto extendTo = [](int row, int col) {
        return [row, col](TEditor& e) {
            e.SetRowCol(row, col);
            e.SelectionMoved();
        };
    };
    // The anchor stays at row 2, column 3 while the other end moves, and each step repaints over
    // what the previous one left. Shrinking and crossing the anchor matter most: there, cells must
    // lose their selected look. The first step does nothing, so the starting selection is checked
    // too.
    const struct {
        const char* name;
        std::function<void(TEditor&)> step;
    } steps[] = {
        {"within a row", [](TEditor&) {}},
        {"down over rows", extendTo(5, 10)},
        {"the last edge left", extendTo(5, 2)},
        {"above the anchor", extendTo(0, 5)},
        {"back into the anchor row", extendTo(2, 1)},
        {"box", [](TEditor& e) { e.SetSelectionMode(smBox); }},
        {"box grown", extendTo(6, 14)},
        {"box shrunk", extendTo(4, 6)},
        {"box above", extendTo(1, 20)},
        {"cleaned", [](TEditor& e) { e.CleanSelection(); }},
    };
    for (const auto& c : steps) {
        c.step(*e);
        EXPECT_EQ(PixelsOffAFullPaint(*e), 0) << c.name;
    }
    QApplication::setCursorFlashTime(flash);
}

// Whole rows are selected with their line breaks, and the row first chosen stays part of the
// selection in both directions. Starting at row 1, extending to row 0 gives rows 0 and 1, and
// extending to row 5 stops at the last row.
TEST(Selection, WholeRowsFromTheLeftMargin)
{
    TEditor e;
    e.Lines()->SetText("ab\r\ncd\r\nef");
    e.StartRowSelection(1);
    EXPECT_EQ(e.SelText(), QStringLiteral("cd\r\n"));
    EXPECT_EQ(e.Row(), 1);
    EXPECT_EQ(e.Col(), 0);
    e.ExtendRowSelection(0);
    EXPECT_EQ(e.SelText(), QStringLiteral("ab\r\ncd\r\n"));
    e.ExtendRowSelection(5);
    EXPECT_EQ(e.SelText(), QStringLiteral("cd\r\nef"));
    e.StartRowSelection(2);
    // The last row has no line break, so there is none to select.
    EXPECT_EQ(e.SelText(), QStringLiteral("ef"));
    e.ExtendRowSelection(1);
    EXPECT_EQ(e.SelText(), QStringLiteral("cd\r\nef"));
}

TEST(Selection, SelectAllAndTheTextLength)
{
    TEditor e;
    e.Lines()->SetText("ab\r\ncd\r\n");
    // Each line break counts as two characters: 2 + 2 + 2 + 2.
    EXPECT_EQ(e.GetTextLen(), 8);
    e.SelectAll();
    EXPECT_EQ(e.SelLength(), 8);
    EXPECT_EQ(e.SelText(), QStringLiteral("ab\r\ncd\r\n"));
    QChar buffer[5];
    // The size includes the terminating null: of the five places four take text and the fifth the
    // null, which the returned length leaves out.
    EXPECT_EQ(e.GetSelTextBuf(buffer, 5), 4);
    EXPECT_EQ(QString(buffer, 4), QStringLiteral("ab\r\n"));
    EXPECT_EQ(buffer[4], QChar(0));
    e.ClearSelection();
    EXPECT_EQ(e.GetText(), QString());
}

// However many rows lose text, the deletion is a single edit: one Undo has to bring the whole text
// back. A box leaves rows alone that do not reach its columns, such as the "e" between two longer
// rows.
TEST(Selection, ClearSelectionIsOneEdit)
{
    const struct {
        const char* name;
        const char* text;
        int row, col, row2, col2;
        TEditorSelectionMode mode;
        const char* expected;
        int caretRow;
        int caretCol;
    } cases[] = {
        {"line over rows", "abc\r\ndef\r\nghi", 0, 1, 2, 1, smLine, "ahi", 0, 1},
        {"through a final line break", "abc\r\n", 0, 1, 1, 0, smLine, "a", 0, 1},
        {"box over three rows", "abcd\r\nefgh\r\nijkl", 0, 1, 2, 3, smBox, "ad\r\neh\r\nil", 0, 1},
        {"box over shorter rows", "abcd\r\ne\r\nijkl", 0, 2, 2, 3, smBox, "abd\r\ne\r\nijl", 0, 2},
        // The box starts inside the tab of the first row and ends before its "b".
        {"box through a tab", "a\tb\r\nabcdefghij", 1, 4, 0, 8, smBox, "a\tb\r\nabcdij", 0, 8},
    };
    for (const auto& c : cases) {
        TEditor e;
        e.Lines()->SetText(QString::fromUtf8(c.text));
        // In the tab case the box covers columns 4 to 7. The tab of row 0 runs from column 1 to 7,
        // so the box holds no whole character there and the row is unchanged, while row 1 loses
        // "efgh".
        SelectRange(e, c.row, c.col, c.row2, c.col2, c.mode);
        e.ClearSelection();
        EXPECT_EQ(e.GetText(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_FALSE(e.HasSelection()) << c.name;
        EXPECT_EQ(e.Row(), c.caretRow) << c.name;
        EXPECT_EQ(e.Col(), c.caretCol) << c.name;
        e.Undo();
        EXPECT_EQ(e.GetText(), QString::fromUtf8(c.text)) << c.name << " (one undo)";
    }
}

TEST(Clipboard, BoxCopyPasteAndCut)
{
    QClipboard* clipboard = QApplication::clipboard();
    // The marker is a second clipboard format beside the plain text. Its presence tells a paste to
    // insert the rows as a box.
    const QString box = QString::fromLatin1(BoxClipboardFormat);
    TEditor e;
    e.Lines()->SetText("abcd\r\nefgh\r\nijkl");
    SelectRange(e, 0, 1, 2, 3, smBox);
    e.CopyToClipboard();
    const QMimeData* data = clipboard->mimeData();
    // The text of a box ends with a line break after the last row too, unlike that of a line
    // selection.
    EXPECT_EQ(data->text(), QStringLiteral("bc\r\nfg\r\njk\r\n"));
    ASSERT_TRUE(data->hasFormat(box));
    // The marker holds the same text as UTF-16 with a terminating null.
    const QByteArray marker = data->data(box);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(marker.constData()), marker.size() / 2 - 1),
              data->text());
    // Pasted as a box in front of the rows.
    e.CleanSelection();
    // The selection is dropped before the caret moves, so the paste inserts at row 0, column 0 and
    // replaces nothing. Each row of the box then goes in at column 0 of its own row.
    e.SetRowCol(0, 0);
    e.PasteFromClipboard();
    EXPECT_EQ(e.GetText(), QStringLiteral("bcabcd\r\nfgefgh\r\njkijkl"));
    e.Undo();
    EXPECT_EQ(e.GetText(), QStringLiteral("abcd\r\nefgh\r\nijkl"));
    // Cut: the box goes from every row, the rows stay.
    SelectRange(e, 0, 1, 2, 3, smBox);
    e.CutToClipboard();
    EXPECT_EQ(e.GetText(), QStringLiteral("ad\r\neh\r\nil"));
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(box));
    e.Undo();
    EXPECT_EQ(e.GetText(), QStringLiteral("abcd\r\nefgh\r\nijkl"));
    // Text of another program goes in as a stream.
    clipboard->setText("x\ny");
    // The mode is still the box of the cut above and has to be set back for a paste as running
    // text. The single line feed on the clipboard becomes a full line break in the editor.
    e.SetSelectionMode(smLine);
    e.SetRowCol(1, 2);
    e.PasteFromClipboard();
    EXPECT_EQ(e.GetText(), QStringLiteral("abcd\r\nefx\r\nygh\r\nijkl"));
    // A line selection copies as plain text.
    SelectRange(e, 0, 1, 0, 3);
    e.CopyToClipboard();
    EXPECT_EQ(clipboard->text(), QStringLiteral("bc"));
    EXPECT_FALSE(clipboard->mimeData()->hasFormat(box));
}

// Dragging needs all three: a line selection, a text that can be edited and SelMove switched on.
// Each failing case breaks just one of them.
TEST(Drag, IsOfferedForEditableLineSelectionsOnly)
{
    TEditor e;
    e.Lines()->SetText("abcd\r\nefgh");
    const struct {
        const char* name;
        TEditorSelectionMode mode;
        bool readOnly;
        bool selMove;
        bool expected;
    } cases[] = {
        {"line selection", smLine, false, true, true},
        {"box selection", smBox, false, true, false},
        {"read-only", smLine, true, true, false},
        {"moving switched off", smLine, false, false, false},
    };
    for (const auto& c : cases) {
        // One editor serves all the cases, so the read-only state left by the previous case is
        // lifted before the new selection is made.
        e.SetReadOnly(false);
        SelectRange(e, 0, 1, 1, 2, c.mode);
        e.SetReadOnly(c.readOnly);
        e.Caret()->SelMove = c.selMove;
        EXPECT_EQ(e.CanSelDrag(), c.expected) << c.name;
    }
    e.SetReadOnly(false);
    // The last case has switched moving off; the area checks below start again from the normal
    // state.
    e.Caret()->SelMove = true;
    SelectRange(e, 0, 1, 1, 2);
    // The selection runs from row 0, column 1 to row 1, column 2, with the end not included.
    // Column 9 of row 0 is inside although the row has only four characters, because the selection
    // goes on past the row's end.
    const struct {
        int row;
        int col;
        bool inside;
    } points[] = {{0, 0, false}, {0, 1, true}, {0, 9, true}, {1, 0, true}, {1, 1, true}, {1, 2, false}, {2, 0, false}};
    for (const auto& p : points)
        EXPECT_EQ(e.IsSelectedArea(p.row, p.col), p.inside) << p.row << "," << p.col;
}

// The selection is the "bc" of row 0. A target beyond the end of its row is reached by adding
// blanks: "q" has one character, so column 4 needs three of them, and the caret ends behind the
// inserted text at 4 + 2 = 6.
TEST(Drag, MovingAndCopyingTheSelection)
{
    const struct {
        const char* name;
        bool copy;
        int row;
        int col;
        const char* expected;
        int caretRow;
        int caretCol;
    } cases[] = {
        {"move to a later row beyond its end", false, 2, 4, "a\r\nxyz\r\nq   bc\r\nd", 2, 6},
        {"move to an earlier place", false, 0, 0, "bca\r\nxyz\r\nq\r\nd", 0, 2},
        {"move to a later place of the last row", false, 3, 1, "a\r\nxyz\r\nq\r\ndbc", 3, 3},
        {"copy beyond a row's end", true, 2, 3, "abc\r\nxyz\r\nq  bc\r\nd", 2, 5},
        {"onto the selection", false, 0, 2, "abc\r\nxyz\r\nq\r\nd", 0, 2},
    };
    for (const auto& c : cases) {
        TEditor e;
        e.Lines()->SetText("abc\r\nxyz\r\nq\r\nd");
        SelectRange(e, 0, 1, 0, 3);
        if (c.copy)
            e.CopySelection(c.row, c.col);
        else
            e.MoveSelection(c.row, c.col);
        EXPECT_EQ(e.GetText(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_FALSE(e.HasSelection()) << c.name;
        // Dropping the selection onto itself changes nothing, so there is no edit to undo and no
        // caret position to check.
        if (e.GetText() != QStringLiteral("abc\r\nxyz\r\nq\r\nd")) {
            EXPECT_EQ(e.Row(), c.caretRow) << c.name;
            EXPECT_EQ(e.Col(), c.caretCol) << c.name;
            e.Undo();
            // Filling up the row, inserting the text and removing it from its old place count as
            // one edit.
            EXPECT_EQ(e.GetText(), QStringLiteral("abc\r\nxyz\r\nq\r\nd")) << c.name << " (one undo)";
        }
    }
}

// The selection is "b", a line break and "c". The target is given in rows as they were before the
// move: taking the text out joins rows 0 and 1 to "ad", so old row 3 becomes row 2. Inserting
// after its "g" splits it into "gb" and "ch", and the caret stands behind the "c", at row 3,
// column 1.
TEST(Drag, AMultiRowSelectionMovesWithItsLineEnds)
{
    TEditor e;
    e.Lines()->SetText("ab\r\ncd\r\nef\r\ngh");
    SelectRange(e, 0, 1, 1, 1);
    e.MoveSelection(3, 1);
    EXPECT_EQ(e.GetText(), QStringLiteral("ad\r\nef\r\ngb\r\nch"));
    EXPECT_EQ(e.Row(), 3);
    EXPECT_EQ(e.Col(), 1);
}

} // namespace
