// Indentation and the line-comment toggle of the editor control on line and box
// selections, each one undo step, and the indent widths automatic indentation uses.
#include "editorwidgetsupport.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds rows "r0", "r1" and so on, joined by CR LF with no break after the last. Numbered(3)
// gives "r0\r\nr1\r\nr2".
QString Numbered(int rows)
{
    QStringList lines;
    for (int i = 0; i < rows; ++i)
        lines << QStringLiteral("r%1").arg(i);
    return lines.join("\r\n");
}

// Each case runs on a fresh editor: setup, text, selection or caret, then the command. After the
// text and the selection are checked, the same number of undos must bring back both the text and
// the caret.
TEST(Indent, BlockCommandsOnTheSelectedLines)
{
    using TCommand = void (TEditor::*)();
    // With tab stops every 4 columns the leading tab of "\tabc" is 4 columns wide. Indenting by
    // one column therefore gives 5 blanks, and the text ends at column 7.
    const auto tab4 = [](TEditor& e) { e.Caret()->SetTabSpaceCount(4); };
    const auto wrap = [](TEditor& e) {
        e.WrapOption()->SetWrapByte(20);
        e.SetWordWrap(true);
    };
    // Under a wrap of 20 these thirty characters fill screen rows 0 and 1, with 20 and 10
    // characters, so "abc" below them is row 2.
    const QString wrapped = QString(30, u'x');
    const struct {
        const char* name;
        QString text;
        int row, col, row2, col2; // row < 0: no selection, the caret at (row2, col2)
        TEditorSelectionMode mode;
        TCommand command;
        // Also the number of undo steps expected. A 2 runs the comment toggle twice, which must
        // end at the starting text.
        int times;
        QString expected;
        const char* selText; // nullptr: no selection afterwards; "": a selection, text not compared
        std::function<void(TEditor&)> setup = nullptr;
    } cases[] = {
        {"indent turns a leading tab into blanks", "\tabc\r\nx", 0, 0, 0, 7, smLine, &TEditor::SelIndent, 1,
         "     abc\r\nx", "abc", tab4},
        {"unindent a row without indent", "abc", 0, 0, 0, 3, smLine, &TEditor::SelUnIndent, 1, "abc", "abc"},
        {"unindent one blank", " abc", 0, 0, 0, 4, smLine, &TEditor::SelUnIndent, 1, "abc", "abc"},
        {"indent without a selection", "abc", -1, 0, 0, 1, smLine, &TEditor::SelIndent, 1, "abc", nullptr},
        {"comment two rows, one commented", "a\r\n--b", 0, 0, 1, 3, smLine, &TEditor::SelCommentOut, 1,
         "--a\r\n----b", "a\r\n----b"},
        {"comment and back", "a\r\n--b", 0, 0, 1, 3, smLine, &TEditor::SelCommentOut, 2, "a\r\n--b", "a\r\n--b"},
        {"uncomment keeps the blanks before", "--a\r\n  --b", 0, 0, 1, 5, smLine, &TEditor::SelCommentOut, 1,
         "a\r\n  b", "a\r\n  b"},
        {"comment the caret row", "a\r\nb", -1, 0, 1, 1, smLine, &TEditor::SelCommentOut, 1, "a\r\n--b", nullptr},
        {"a selection ending at a row's start leaves that row", Numbered(7), 3, 0, 6, 0, smLine,
         &TEditor::SelTabIndent, 1, "r0\r\nr1\r\nr2\r\n\tr3\r\n\tr4\r\n\tr5\r\nr6", "r3\r\n\tr4\r\n\tr5\r\n"},
        {"tab unindent", "\tab\r\n\tcd\r\nef", 0, 0, 2, 2, smLine, &TEditor::SelTabUnIndent, 1, "ab\r\ncd\r\nef", ""},
        {"rows of a wrapped line stay", wrapped + "\r\nabc", 0, 0, 2, 3, smLine, &TEditor::SelIndent, 1,
         wrapped + "\r\n abc", "", wrap},
        {"box tab indent", "abcd\r\nefgh\r\nij", 0, 1, 2, 3, smBox, &TEditor::SelTabIndent, 1,
         "a\tbcd\r\ne\tfgh\r\ni\tj", ""},
        {"box tab unindent", "a\tb\r\nc\td", 0, 1, 1, 2, smBox, &TEditor::SelTabUnIndent, 1, "ab\r\ncd", ""},
        {"box indent", "ab  cd\r\nef", 0, 2, 1, 3, smBox, &TEditor::SelIndent, 1, "ab   cd\r\nef", ""},
        {"box unindent", "ab  cd\r\nefgh", 0, 2, 1, 3, smBox, &TEditor::SelUnIndent, 1, "ab cd\r\nefgh", ""},
        {"box comment", "abcd\r\nefgh", 0, 2, 1, 3, smBox, &TEditor::SelCommentOut, 1, "ab--cd\r\nef--gh", ""},
        {"box comment and back", "abcd\r\nefgh", 0, 2, 1, 3, smBox, &TEditor::SelCommentOut, 2, "abcd\r\nefgh", ""},
        {"box beyond short rows", "abcd\r\ne", 0, 2, 1, 3, smBox, &TEditor::SelTabIndent, 1, "ab\tcd\r\ne", ""},
    };
    for (const auto& c : cases) {
        TEditor e;
        // Comes before the text and the caret because the rows and columns of a case count under
        // its tab width and wrapping.
        if (c.setup)
            c.setup(e);
        e.Lines()->SetText(c.text);
        e.SetSelectionMode(c.mode);
        if (c.row >= 0) {
            // InitSelection fixes the anchor at the caret, so the caret has to stand on the first
            // corner before it. SelectionMoved then extends the selection to the caret's new
            // place.
            e.SetRowCol(c.row, c.col);
            e.InitSelection();
            e.SetRowCol(c.row2, c.col2);
            e.SelectionMoved();
        } else {
            e.SetRowCol(c.row2, c.col2);
        }
        // Read back from the editor, so the check after undoing compares with where the caret
        // really stood.
        const int caretRow = e.Row();
        const int caretCol = e.Col();
        for (int i = 0; i < c.times; ++i)
            (e.*c.command)();
        EXPECT_EQ(e.GetText(), c.expected) << c.name;
        if (!c.selText)
            EXPECT_FALSE(e.Selected()) << c.name;
        else if (*c.selText)
            EXPECT_EQ(e.SelText(), QString::fromUtf8(c.selText)) << c.name;
        else
            EXPECT_TRUE(e.Selected()) << c.name;
        // Nothing is undone when the expected text equals the start. That covers commands without
        // effect and the toggles that run twice.
        for (int i = 0; i < c.times && c.expected != c.text; ++i)
            e.Undo();
        EXPECT_EQ(e.GetText(), c.text) << c.name << " (undone)";
        EXPECT_EQ(e.Row(), caretRow) << c.name << " (undone)";
        EXPECT_EQ(e.Col(), caretCol) << c.name << " (undone)";
    }
}

// The two characters of "--" go in at column 0, left of the caret, so column 2 becomes 4, and
// removing them brings it back to 2.
TEST(Indent, TheCaretMovesWithItsText)
{
    TEditor e;
    e.Lines()->SetText("select\r\nfrom");
    e.SetRowCol(1, 2);
    e.SelCommentOut();
    EXPECT_EQ(e.Col(), 4);
    e.SelCommentOut();
    EXPECT_EQ(e.Col(), 2);
}

TEST(Indent, Widths)
{
    TEditor e;
    const struct {
        const char* text;
        // -1 stands for a row without characters, while 0 is a row that starts with its text. In "
        // \ta" the tab runs on from column 1 to column 8, so the blank adds nothing.
        int width;
    } widths[] = {{"", -1}, {"abc", 0}, {"  a", 2}, {"\ta", 8}, {" \ta", 8}, {"・@a", 2}, {"   ", 3}};
    for (const auto& w : widths)
        EXPECT_EQ(e.IndentWidth(QString::fromUtf8(w.text)), w.width) << w.text;

    const struct {
        const char* text;
        int row;
        int width;
    } previous[] = {
        {"  a\r\n\r\n\r\nb", 3, 2},
        {"  a\r\nb", 0, 0},
        {"\r\n\r\nx", 2, -1},
        {"    a\r\nb\r\nc", 2, 0},
    };
    // The nearest row above that has characters decides. From row 3 the search passes two empty
    // rows and finds 2. Row 0 has nothing above it and gives 0, but when the rows above are all
    // empty the answer is -1.
    for (const auto& p : previous) {
        e.Lines()->SetText(QString::fromUtf8(p.text));
        EXPECT_EQ(e.PrevLineIndentWidth(p.row), p.width) << p.text;
    }
    e.Caret()->SetTabSpaceCount(4);
    e.Caret()->TabIndent = true;
    // Ten columns at 4 per tab are two tabs, 8 columns, and two blanks for the rest.
    EXPECT_EQ(e.IndentString(10), QStringLiteral("\t\t  "));
    e.Caret()->TabIndent = false;
    EXPECT_EQ(e.IndentString(3), QStringLiteral("   "));
}

} // namespace
