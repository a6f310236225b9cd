// Tokens and words of the editor control at a point or at the caret, selecting them, and
// the token-wise caret move.
#include "editorwidgetsupport.h"

#include "editor/fountainparser.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// The point lies one pixel right of and two below the cell's top left corner. That keeps it off
// the border shared with the neighbouring cells, so a lookup by position lands in the intended row
// and column.
QPoint At(const TEditor& e, int row, int col)
{
    return QPoint(CellLeft(e, col) + 1, CellTop(e, row) + 2);
}

TEST(Tokens, KindAndTextAtAPoint)
{
    TEditor e;
    TFountainBracketItem* comment = e.View()->Brackets()->Add();
    comment->LeftBracket = QStringLiteral("/*");
    comment->RightBracket = QStringLiteral("*/");
    // Assigning a bracket string sends no notification, so both strings are in place before the
    // text is loaded. In row 0 "emp" covers columns 7 to 9 and "12" starts at column 18. The
    // comment opens in row 0 and closes in row 1.
    e.Lines()->SetText("select emp.ename, 12 from t /* a\r\nb c */ d");
    const struct {
        const char* name;
        int row;
        int col;
        const char* token;
        char16_t kind;
        const char* bracketToken;
        char16_t bracketKind;
        const char* word;
    } cases[] = {
        {"inside a word", 0, 8, "emp", tokWord, "emp", tokWord, "emp"},
        {"at a word's end", 0, 10, "emp", tokWord, "emp", tokWord, "emp"},
        {"a number", 0, 18, "12", tokInteger, "12", tokInteger, "12"},
        {"inside a comment open at the line's start", 1, 0, "b", tokWord, "b c */", tokBracket, "b"},
        {"beyond the row's end", 0, 60, "", 0, "", 0, ""},
    };
    for (const auto& c : cases) {
        const QPoint p = At(e, c.row, c.col);
        EXPECT_EQ(e.TokenStringFromPos(p), QString::fromUtf8(c.token)) << c.name;
        EXPECT_EQ(e.TokenFromPos(p), c.kind) << c.name;
        EXPECT_EQ(e.TokenStringBracketFromPos(p), QString::fromUtf8(c.bracketToken)) << c.name;
        EXPECT_EQ(e.TokenBracketFromPos(p), c.bracketKind) << c.name;
        EXPECT_EQ(e.WordFromPos(p), QString::fromUtf8(c.word)) << c.name;
    }
}

TEST(Tokens, SelectingAtAPointAndAtTheCaret)
{
    TEditor e;
    e.Lines()->SetText("select emp.ename\r\norder by x, y");
    e.SelectWordFromPos(At(e, 0, 12));
    EXPECT_EQ(e.SelText(), QStringLiteral("ename"));
    e.SelectTokenFromPos(At(e, 0, 1));
    EXPECT_EQ(e.SelText(), QStringLiteral("select"));
    // The phrase of a reserved word reaches over blanks that letters follow.
    e.SelectWordFromPosStatsPack(At(e, 1, 2));
    // Starting inside "order", the phrase takes in "by" and "x" and stops at the comma, so ", y"
    // stays out.
    EXPECT_EQ(e.SelText(), QStringLiteral("order by x"));
    e.CleanSelection();
    e.SetRowCol(0, 8);
    EXPECT_EQ(e.WordFromCaret(), QStringLiteral("emp"));
    EXPECT_EQ(e.TokenStringFromCaret(), QStringLiteral("emp"));
    EXPECT_EQ(e.TokenFromCaret(), tokWord);
    e.SelectWordFromCaret();
    EXPECT_EQ(e.SelText(), QStringLiteral("emp"));
    // Nothing to select beyond a row's end.
    e.CleanSelection();
    // Row 0 has 16 characters, so column 40 holds no token. The selection is cleared first,
    // because otherwise the old "emp" would still count as selected.
    e.SelectTokenFromPos(At(e, 0, 40));
    EXPECT_FALSE(e.Selected());
}

TEST(Tokens, TheTokenWiseCaretMove)
{
    TEditor e;
    e.Lines()->SetText("select a, b\r\n  x\r\nlast");
    const struct {
        const char* name;
        int row;
        int index;
        int dir;
        bool moved;
        int toRow;
        int toIndex;
    } cases[] = {
        {"forward to the next word", 0, 0, 1, true, 0, 7},
        {"forward over a comma and a blank", 0, 7, 1, true, 0, 10},
        {"forward to the row's end", 0, 10, 1, true, 0, 11},
        {"forward from the row's end into the next row", 0, 11, 1, true, 1, 2},
        {"forward at the end of the text", 2, 4, 1, false, 2, 4},
        {"backward to the word's start", 0, 9, -1, true, 0, 7},
        {"backward from a row's start to the row above", 1, 0, -1, true, 0, 11},
        {"backward without a token before", 1, 2, -1, true, 0, 11},
        {"backward at the start of the text", 0, 0, -1, false, 0, 0},
        {"outside the rows", 5, 0, 1, false, 5, 0},
    };
    for (const auto& c : cases) {
        // NextTokenPos takes row and index by reference and writes the target into them, so each
        // case works on copies. When it returns false both keep their values, even for row 5,
        // which does not exist. A row's end is a stop of its own: index 10 goes to 11, and only
        // the next move reaches row 1, where the leading blanks are skipped to index 2.
        int row = c.row;
        int index = c.index;
        EXPECT_EQ(e.NextTokenPos(row, index, c.dir), c.moved) << c.name;
        EXPECT_EQ(row, c.toRow) << c.name;
        EXPECT_EQ(index, c.toIndex) << c.name;
    }
}

} // namespace
