// The editor control's answers as a multi-line edit control: offsets and rows, line
// texts, pixel positions, the selection by offsets, the clipboard, undo and what a
// read-only control refuses; and the slots the frame's edit commands call.
#include "editorwidgetsupport.h"

#include "support/qtprint.h"

#include <QClipboard>

#include <gtest/gtest.h>

namespace {

// Offsets count the line break as two characters, so "cd" starts at 4 and the whole text is 6
// long.
TEST(EditControl, OffsetsAndRows)
{
    TEditor e;
    e.Lines()->SetText("ab\r\ncd");
    // The calls run while the table is built, on one text with the caret in row 0. LineIndex takes
    // a row but LineLength an offset: LineLength(5) asks for the row that holds offset 5, which is
    // "cd".
    const struct {
        const char* name;
        int actual;
        int expected;
    } cases[] = {
        {"LineIndex(0)", e.LineIndex(0), 0},
        {"LineIndex(1)", e.LineIndex(1), 4},
        {"LineIndex(2)", e.LineIndex(2), -1},
        {"LineIndex(-1) is the caret row", e.LineIndex(-1), 0},
        {"LineFromChar(3)", e.LineFromChar(3), 0},
        {"LineFromChar(4)", e.LineFromChar(4), 1},
        {"LineFromChar(99) stops at the end-of-text row", e.LineFromChar(99), 1},
        {"LineLength(1)", e.LineLength(1), 2},
        {"LineLength(5)", e.LineLength(5), 2},
        {"LineLength(-1) is the caret row's", e.LineLength(-1), 2},
        {"GetLineCount", e.GetLineCount(), 2},
        {"GetTextLen", e.GetTextLen(), 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;

    // After the final break offset 4 is the start of an empty row 1, which has length 0.
    e.Lines()->SetText("ab\r\n");
    EXPECT_EQ(e.LineFromChar(4), 1);
    EXPECT_EQ(e.LineLength(4), 0);
    e.Lines()->SetText("");
    // An empty text counts no rows, so even row 0 has no start offset.
    EXPECT_EQ(e.GetLineCount(), 0);
    EXPECT_EQ(e.LineIndex(0), -1);
}

TEST(EditControl, TheSelectionByOffsets)
{
    TEditor e;
    e.Lines()->SetText("abc\r\ndef");
    // An end of -1 stands for the end of the text.
    e.SetSel(0, -1);
    EXPECT_EQ(e.SelText(), QStringLiteral("abc\r\ndef"));
    // The ends are given in reverse, and GetSel must return them in ascending order, 2 and 6.
    e.SetSel(6, 2);
    EXPECT_EQ(e.SelText(), QStringLiteral("c\r\nd"));
    int start = 0;
    int end = 0;
    e.GetSel(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 6);
    // With a selection, -1 asks for its first row. The length asked for below is 4: "ab" before
    // the selection and "ef" behind it.
    EXPECT_EQ(e.LineFromChar(-1), 0);
    // The unselected characters of the selection's first and last rows.
    EXPECT_EQ(e.LineLength(-1), 4);
    // Equal ends place the caret and select nothing.
    e.SetSel(1, 1);
    EXPECT_FALSE(e.Selected());
    EXPECT_EQ(e.SelStart(), 1);
}

TEST(EditControl, LineTexts)
{
    TEditor e;
    e.Lines()->SetText("abcdef\r\ngh");
    // The second argument limits the number of characters. Left out, it gives the whole row; a
    // limit above the row's length returns the row without padding, and a row past the end gives
    // an empty string.
    EXPECT_EQ(e.GetLine(0, 4), QStringLiteral("abcd"));
    EXPECT_EQ(e.GetLine(0), QStringLiteral("abcdef"));
    EXPECT_EQ(e.GetLine(1, 10), QStringLiteral("gh"));
    EXPECT_EQ(e.GetLine(2, 10), QString());
    EXPECT_EQ(e.GetLine(0, 0), QString());
    EXPECT_EQ(e.GetText(), QStringLiteral("abcdef\r\ngh"));
    QChar buffer[6];
    // The size includes the terminating zero, so a buffer of 6 takes five characters, and the
    // return value does not count the zero.
    EXPECT_EQ(e.GetTextBuf(buffer, 6), 5);
    EXPECT_EQ(QString(buffer, 5), QStringLiteral("abcde"));
    EXPECT_EQ(buffer[5], QChar(0));
}

TEST(EditControl, PixelPositions)
{
    auto e = ShownEditor();
    // The offsets are 0 for "a", 1 for the tab, 2 for the full-width character, 3 for "b", 4 and 5
    // for the break, then 6 and 7 for "cd". The columns differ: the full-width character covers 8
    // and 9, and "b" stands at 10.
    e->Lines()->SetText("a\tあb\r\ncd");
    const int cw = e->ColWidth();
    EXPECT_EQ(e->PosFromChar(0), QPoint(e->LeftMargin(), e->TopMargin()));
    // After the tab (8 columns) and the full-width character (2).
    EXPECT_EQ(e->PosFromChar(3), QPoint(e->LeftMargin() + 10 * cw, e->TopMargin()));
    EXPECT_EQ(e->PosFromChar(7), QPoint(e->LeftMargin() + cw, e->TopMargin() + e->RowHeight()));
    int row = 0;
    // A point on the second half of the full-width character answers the character.
    EXPECT_EQ(e->CharFromPoint(QPoint(CellLeft(*e, 9) + 1, CellTop(*e, 0) + 2), &row), 2);
    EXPECT_EQ(row, 0);
    // Half a column right of the cell's centre is the right edge of "d", which answers offset 8,
    // the end of the text.
    EXPECT_EQ(e->CharFromPoint(CellCenter(*e, 1, 1) + QPoint(cw / 2, 0), &row), 8);
    EXPECT_EQ(row, 1);
    // A point outside the view answers -1 and sets the row to -1 as well. The row pointer may be
    // left out, as in the last call.
    EXPECT_EQ(e->CharFromPoint(QPoint(-5, 5), &row), -1);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(e->CharFromPoint(QPoint(5, e->viewport()->height() + 5)), -1);
}

TEST(EditControl, ScrollCaretLeavesAThirdOfAPage)
{
    auto e = ShownEditor();
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QString::number(i);
    e->Lines()->SetText(lines.join("\r\n"));
    e->clearFocus();
    e->SetRowCol(60, 0);
    e->ScrollCaretIntoView();
    // The view places row 60 a third of a page below its top, rounded down to whole rows. The
    // second call finds the caret in view and must not scroll again.
    EXPECT_EQ(e->TopRow(), 60 - e->RowCount() / 3);
    e->ScrollCaretIntoView();
    EXPECT_EQ(e->TopRow(), 60 - e->RowCount() / 3);
}

TEST(EditControl, ReadOnlyRefusesTheEditingRequests)
{
    QClipboard* clipboard = QApplication::clipboard();
    TEditor e;
    e.Lines()->SetText("abc");
    e.SetRowCol(0, 3);
    // Gives the editor an undo step and the modified state, so that there is something for the
    // refused requests to destroy.
    e.PutStringToLine("d");
    // Selected before the switch to read-only, so that cut, del and ReplaceSel have "ab" to act
    // on.
    e.SetSel(0, 2);
    e.SetReadOnly(true);
    const struct {
        const char* name;
        std::function<void()> request;
    } refused[] = {
        {"ReplaceSel", [&] { e.ReplaceSel("x"); }},
        {"cut", [&] { e.cut(); }},
        {"paste", [&] {
             clipboard->setText("pasted");
             e.paste();
         }},
        {"del", [&] { e.del(); }},
        {"undo", [&] { EXPECT_FALSE(e.UndoEdit()); }},
        {"SetText", [&] { e.SetText("other"); }},
        {"EmptyUndoBuffer", [&] { e.EmptyUndoBuffer(); }},
        {"SetModify", [&] { e.SetModify(false); }},
    };
    // The text alone cannot show that EmptyUndoBuffer and SetModify were refused; the checks of
    // CanUndo and Modified after the loop do.
    for (const auto& r : refused) {
        r.request();
        EXPECT_EQ(e.GetText(), QStringLiteral("abcd")) << r.name;
    }
    // CanUndoEdit asks whether an undo is allowed now, CanUndo whether a step exists. Read-only
    // blocks the first and keeps the second.
    EXPECT_FALSE(e.CanUndoEdit());
    EXPECT_TRUE(e.CanUndo());
    EXPECT_TRUE(e.Modified());
    // Cut in a read-only control empties the clipboard's text; copy still works.
    clipboard->setText("before");
    e.cut();
    EXPECT_EQ(clipboard->text(), QString());
    e.copy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("ab"));
    // Writable again, the same requests work.
    e.SetReadOnly(false);
    EXPECT_TRUE(e.CanUndoEdit());
    // The selection "ab" has lasted through the refused requests, so the x replaces it and leaves
    // "xcd".
    e.ReplaceSel("x");
    EXPECT_EQ(e.GetText(), QStringLiteral("xcd"));
    EXPECT_TRUE(e.UndoEdit());
    EXPECT_EQ(e.GetText(), QStringLiteral("abcd"));
    e.SetModify(false);
    EXPECT_FALSE(e.Modified());
    e.EmptyUndoBuffer();
    EXPECT_FALSE(e.CanUndo());
    // A text set as a whole leaves no undo step behind, unlike ReplaceSel above.
    e.SetText("other");
    EXPECT_EQ(e.GetText(), QStringLiteral("other"));
    EXPECT_FALSE(e.CanUndo());
}

TEST(EditControl, CopyWithoutASelectionEmptiesTheClipboard)
{
    QClipboard* clipboard = QApplication::clipboard();
    TEditor e;
    e.Lines()->SetText("abc");
    clipboard->setText("before");
    e.copy();
    EXPECT_EQ(clipboard->text(), QString());
    e.selectAll();
    e.copy();
    EXPECT_EQ(clipboard->text(), QStringLiteral("abc"));
    // The selection from selectAll is still there after copying. Deleting it leaves the clipboard
    // alone, so the paste below brings "abc" back.
    e.del();
    EXPECT_EQ(e.GetText(), QString());
    e.paste();
    EXPECT_EQ(e.GetText(), QStringLiteral("abc"));
    e.undo();
    EXPECT_EQ(e.GetText(), QString());
    e.redo();
    EXPECT_EQ(e.GetText(), QStringLiteral("abc"));
}

// Each switch takes one bit out of the answer: without tabs 0x87 loses 0x02, and without returns
// 0x85 loses 0x04.
TEST(EditControl, DialogCodeFollowsTabsAndReturns)
{
    TEditor e;
    EXPECT_EQ(e.GetDlgCode(), 0x87);
    e.SetWantTabs(false);
    EXPECT_EQ(e.GetDlgCode(), 0x85);
    e.SetWantReturns(false);
    EXPECT_EQ(e.GetDlgCode(), 0x81);
}

TEST(EditControl, RowsAreScreenRowsUnderWordWrap)
{
    TEditor e;
    e.WrapOption()->SetWrapByte(20);
    e.SetWordWrap(true);
    e.Lines()->SetText(QString(30, u'x') + QStringLiteral("\r\nab"));
    EXPECT_EQ(e.GetLineCount(), 3);
    // The wrap point has no characters of its own, so row 1 starts right at offset 20. Row 2
    // starts at 32, after 30 characters and the two of the line break.
    EXPECT_EQ(e.LineIndex(1), 20);
    EXPECT_EQ(e.LineIndex(2), 32);
    EXPECT_EQ(e.LineFromChar(25), 1);
}

} // namespace
