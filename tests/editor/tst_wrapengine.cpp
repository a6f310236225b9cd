// The word-wrap engine: rows cut at the wrap width by the Japanese line-breaking rules,
// re-wrapping and un-wrapping the whole text, and texts that read the same either way.
#include "editortestsupport.h"

#include "editor/wrapengine.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

QString Repeat(const QString& s, int n)
{
    return s.repeated(n);
}

// The rules are off by default, so a case in the table names just the one it tests.
struct TOptions {
    bool followRetMark = false;
    bool followPunctuation = false;
    bool leading = false;
    bool wordBreak = false;
};

// The options and the wrap flag are set before the text, so that the load cuts the rows under the
// full set. The default width of 20 is the smallest the option takes.
QString Wrapped(const QString& text, TOptions o, int wrapByte = 20, int tab = 8)
{
    TEditorCore editor;
    editor.Caret()->SetTabSpaceCount(tab);
    TEditorWrapOption* w = editor.WrapOption();
    w->SetWrapByte(wrapByte);
    w->SetFollowRetMark(o.followRetMark);
    w->SetFollowPunctuation(o.followPunctuation);
    w->SetLeading(o.leading);
    w->SetWordBreak(o.wordBreak);
    editor.SetWordWrap(true);
    editor.Lines()->SetText(text);
    return Rows(editor);
}

TEST(WordWrap, RowsOfALine)
{
    const QString a20 = Repeat("a", 20);
    // Both characters are pairs of UTF-16 units, so a cut by unit index could fall inside them.
    // The cases place them after 18 and 19 letters, where the pair moves down whole.
    const QString astralWide = QString::fromUcs4(U"\U00020000");
    const QString astralNarrow = QString::fromUcs4(U"\U0001D400");
    // Widths count columns, and a full-width character takes two: after "a" nine of them reach
    // column 19, and the tenth would need 20 and 21, so it moves down. A row of exactly 20 is
    // followed by an empty row that holds the line end, unless followRetMark keeps the end on the
    // full row. A tab after 17 letters would reach column 24 but is cut off at 20.
    const struct {
        const char* name;
        QString text;
        // With wordBreak a word longer than the width is cut at 20 / 3 = 6: 30 leaves 24, then 18,
        // which fits. With leading the cut moves back to keep a closing bracket off the start of a
        // row, but no further than 20 * 4 / 5 = 16, so the case with ten brackets still starts a
        // row with one.
        TOptions options;
        QString rows;
    } cases[] = {
        {"shorter than the width", "abc\r\n", {}, "abc|"},
        {"exactly the width", a20 + "\r\n", {}, a20 + ">|"},
        {"exactly the width, line end may follow", a20 + "\r\n", {.followRetMark = true}, a20 + "|"},
        {"longer", Repeat("a", 45) + "\r\n", {}, a20 + ">" + a20 + ">aaaaa|"},
        {"full-width", Repeat(QStringLiteral("あ"), 15) + "\r\n", {},
         Repeat(QStringLiteral("あ"), 10) + ">" + Repeat(QStringLiteral("あ"), 5) + "|"},
        {"full-width on the wrap column moves down", "a" + Repeat(QStringLiteral("あ"), 15) + "\r\n", {},
         "a" + Repeat(QStringLiteral("あ"), 9) + ">" + Repeat(QStringLiteral("あ"), 6) + "|"},
        {"word break after the blank", Repeat("a", 16) + " " + Repeat("b", 12) + "\r\n", {.wordBreak = true},
         Repeat("a", 16) + " >" + Repeat("b", 12) + "|"},
        {"a long word is cut at a third", Repeat("x", 30) + "\r\n", {.wordBreak = true},
         "xxxxxx>xxxxxx>" + Repeat("x", 18) + "|"},
        {"punctuation hangs", a20 + QStringLiteral("、b\r\n"), {.followPunctuation = true},
         a20 + QStringLiteral("、>b|")},
        {"punctuation without hanging", a20 + QStringLiteral("、b\r\n"), {}, a20 + QStringLiteral(">、b|")},
        {"an opening bracket moves down", Repeat("a", 19) + "(bc\r\n", {.leading = true},
         Repeat("a", 19) + ">(bc|"},
        {"an opening bracket may end a row without the rule", Repeat("a", 19) + "(bc\r\n", {},
         Repeat("a", 19) + "(>bc|"},
        {"a closing bracket takes the character before it", a20 + QStringLiteral("」\r\n"), {.leading = true},
         Repeat("a", 19) + QStringLiteral(">a」|")},
        {"no further back than four fifths", Repeat("a", 15) + Repeat(")", 10) + "\r\n", {.leading = true},
         Repeat("a", 15) + ")>" + Repeat(")", 9) + "|"},
        {"a tab stops at the width", Repeat("a", 17) + "\tb\r\n", {}, Repeat("a", 17) + "\t>b|"},
        {"a pair is not cut", Repeat("a", 19) + astralNarrow + "b\r\n", {},
         Repeat("a", 19) + ">" + astralNarrow + "b|"},
        {"a wide pair is not cut", Repeat("a", 18) + astralWide + "\r\n", {}, Repeat("a", 18) + ">" + astralWide + "|"},
        {"empty lines", "\r\n\r\nx", {}, "||x$"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Wrapped(c.text, c.options), c.rows) << c.name;
}

TEST(WordWrap, WrapWidthIsClamped)
{
    TEditorWrapOption option;
    const struct {
        // Values outside 20 to 250 move to the nearer end: 10 is stored as 20 and 300 as 250.
        int value;
        int stored;
    } cases[] = {{10, 20}, {20, 20}, {80, 80}, {250, 250}, {300, 250}};
    for (const auto& c : cases) {
        option.SetWrapByte(c.value);
        EXPECT_EQ(option.WrapByte(), c.stored) << c.value;
    }
}

TEST(WordWrap, TheLinesAreTheSameWithWrapOnAndOff)
{
    const QString text = QStringLiteral(
        "select customer_id, sum(amount) as total_amount from orders group by customer_id\r\n"
        "\r\n"
        "-- 顧客ごとの受注金額を集計し、上位の顧客を一覧にする（取消分は除く）。\r\n"
        "\twhere status <> 'cancelled' and ordered_at >= date '2024-01-01'");
    TEditorCore plain;
    plain.Lines()->SetText(text);
    TEditorCore wrapped;
    wrapped.WrapOption()->SetWrapByte(24);
    wrapped.WrapOption()->SetLeading(true);
    wrapped.WrapOption()->SetFollowPunctuation(true);
    wrapped.WrapOption()->SetWordBreak(true);
    wrapped.SetWordWrap(true);
    wrapped.Lines()->SetText(text);
    // Makes sure that wrapping took place, or the equal lines below would prove nothing.
    EXPECT_GT(wrapped.ListCount(), plain.ListCount());
    EXPECT_EQ(wrapped.Lines()->Count(), plain.Lines()->Count());
    EXPECT_EQ(wrapped.Lines()->ToStringList(), plain.Lines()->ToStringList());
    EXPECT_EQ(wrapped.Lines()->Text(), text);
    // Hanging punctuation may stand past the wrap width, so a row is allowed three columns more
    // than 24.
    for (int row = 0; row < wrapped.ListCount(); ++row)
        EXPECT_LE(wrapped.ExpandTabLength(wrapped.ListString(row)), 24 + 3) << row;
    // Switching wrap off joins the rows again.
    wrapped.SetWordWrap(false);
    EXPECT_EQ(Rows(wrapped), Rows(plain));
}

TEST(WordWrap, RewrapKeepsRowMarksAndUnwrapUnitesThem)
{
    TEditorCore editor;
    editor.WrapOption()->SetWrapByte(20);
    editor.SetWordWrap(true);
    editor.Lines()->SetText(Repeat("x", 50) + "\r\nend");
    ASSERT_EQ(editor.ListCount(), 4);
    editor.SetListRowMarks(1, RowMark(3));
    editor.SetListRowMarks(2, RowMark(12));
    // At 25 the line has rows of 25, 25 and 0 characters, again three, and the marks stay on rows
    // 1 and 2. Unwrapping leaves one row for the three, which takes both marks, joined by or.
    editor.WrapOption()->SetWrapByte(25);
    EXPECT_EQ(Rows(editor), Repeat("x", 25) + ">" + Repeat("x", 25) + ">|end$");
    EXPECT_EQ(editor.ListRowMarks(1), RowMark(3));
    EXPECT_EQ(editor.ListRowMarks(2), RowMark(12));
    editor.SetWordWrap(false);
    EXPECT_EQ(editor.ListCount(), 2);
    EXPECT_EQ(editor.ListRowMarks(0), TRowMarks(RowMark(3) | RowMark(12)));
    EXPECT_FALSE(editor.CanUndo());
}

TEST(WordWrap, CursorCountsCharactersNotColumns)
{
    const QString text = QStringLiteral("a\tあb");
    // One digit for each column: "a" takes column 1, the tab 2 to 8, the full-width character 9
    // and 10, and "b" 11. Position counts these columns from 1, SourcePos the characters.
    const QString attributes = "12333333" "45" "1";
    TEditorAttributeArray cursor(text, attributes);
    const struct {
        int position;
        int sourcePos;
        QString at;
        QString next;
    } cases[] = {
        {1, 1, "a", "\t"}, {2, 2, "\t", "\t"}, {8, 2, "\t", QStringLiteral("あ")}, {9, 3, QStringLiteral("あ"), QStringLiteral("あ")},
        {10, 3, QStringLiteral("あ"), "b"}, {11, 4, "b", ""}, {12, 4, "", ""}, {40, 4, "", ""},
    };
    for (const auto& c : cases) {
        cursor.SetPosition(c.position);
        // Column 12, one past the text, is the furthest the cursor goes; there both strings are
        // empty.
        EXPECT_EQ(cursor.Position(), std::min(c.position, 12)) << c.position;
        EXPECT_EQ(cursor.SourcePos(), c.sourcePos) << c.position;
        EXPECT_EQ(cursor.PositionString(), c.at) << c.position;
        EXPECT_EQ(cursor.NextPositionString(), c.next) << c.position;
    }
    cursor.SetPosition(0);
    EXPECT_EQ(cursor.Position(), 1);
}

} // namespace
