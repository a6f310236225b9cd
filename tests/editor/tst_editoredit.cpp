// Editing commands of the editor control: typing at the caret and over a selection,
// stream and box insertion, deleting a row, the search command over chunks of the text,
// and the row marks.
#include "editorwidgetsupport.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(Edit, PutStringToLine)
{
    const struct {
        const char* name;
        const char* text;
        std::function<void(TEditor&)> place;
        const char* source;
        // Typing beyond the row's end fills the gap with spaces: column 5 of a row of 2 needs 3.
        // Overwriting goes by columns, so x takes one half of a full-width character and a space
        // the other, but a tab is replaced whole. A box selection is removed from its rows, and
        // the text goes into the first of them.
        const char* expected;
        int row;
        int col;
    } cases[] = {
        {"at the caret", "abcd", [](TEditor& e) { e.SetRowCol(0, 2); }, "xy", "abxycd", 0, 4},
        {"beyond the row's end", "ab\r\ncd", [](TEditor& e) { e.SetRowCol(0, 5); }, "x", "ab   x\r\ncd", 0, 6},
        {"below a final line break", "ab\r\n", [](TEditor& e) { e.SetRowCol(1, 2); }, "x", "ab\r\n  x", 1, 3},
        {"overwriting", "abcd",
         [](TEditor& e) {
             e.SetOverWrite(true);
             e.SetRowCol(0, 1);
         },
         "xy", "axyd", 0, 3},
        {"overwriting the first half of a full-width character", "あいう",
         [](TEditor& e) {
             e.SetOverWrite(true);
             e.SetRowCol(0, 2);
         },
         "x", "あx う", 0, 3},
        {"overwriting a tab", "a\tb",
         [](TEditor& e) {
             e.SetOverWrite(true);
             e.SetRowCol(0, 1);
         },
         "x", "axb", 0, 2},
        {"over a line selection", "abc\r\ndef", [](TEditor& e) { SelectRange(e, 0, 1, 1, 2); }, "X", "aXf", 0, 2},
        {"over a box selection", "abcd\r\nefgh\r\nijkl", [](TEditor& e) { SelectRange(e, 0, 1, 2, 3, smBox); }, "X",
         "aXd\r\neh\r\nil", 0, 2},
        {"a line break", "abcd", [](TEditor& e) { e.SetRowCol(0, 2); }, "\n", "ab\r\ncd", 1, 0},
    };
    for (const auto& c : cases) {
        TEditor e;
        e.Lines()->SetText(QString::fromUtf8(c.text));
        c.place(e);
        e.PutStringToLine(QString::fromUtf8(c.source));
        EXPECT_EQ(e.GetText(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(e.Row(), c.row) << c.name;
        EXPECT_EQ(e.Col(), c.col) << c.name;
        EXPECT_FALSE(e.HasSelection()) << c.name;
        // Padding, removing the selection and inserting must form one undo step, so a single call
        // has to bring the first text back.
        e.Undo();
        EXPECT_EQ(e.GetText(), QString::fromUtf8(c.text)) << c.name << " (one undo)";
    }
}

TEST(Edit, OverwritingRunsOnThroughTheRowsOfAWrappedLine)
{
    TEditor e;
    e.WrapOption()->SetWrapByte(20);
    e.SetWordWrap(true);
    e.Lines()->SetText(QString(25, u'a'));
    e.SetOverWrite(true);
    e.SetRowCol(0, 18);
    e.PutStringToLine(QStringLiteral("XYZW"));
    // The four characters cover columns 18 and 19 of the first row and 0 and 1 of the second. The
    // length stays 18 + 4 + 3 = 25, so nothing is inserted at the wrap.
    EXPECT_EQ(e.GetText(), QString(18, u'a') + QStringLiteral("XYZW") + QString(3, u'a'));
}

TEST(Edit, SetSelTextBufSplitsTheRowAndUndoesInOneStep)
{
    TEditor e;
    e.Lines()->SetText("select a from t");
    e.SetRowCol(0, 9);
    e.SetSelTextBuf("b,\r\n  c ");
    EXPECT_EQ(e.GetText(), QStringLiteral("select a b,\r\n  c from t"));
    EXPECT_EQ(e.Row(), 1);
    // The caret ends behind the inserted text, whose last line is two blanks, c and another blank.
    EXPECT_EQ(e.Col(), 4);
    // Lines ended by LF alone (as other programs of this system put them) count the same.
    e.SetSelTextBuf("d\ne ");
    EXPECT_EQ(e.GetText(), QStringLiteral("select a b,\r\n  c d\r\ne from t"));
    EXPECT_EQ(e.Row(), 2);
    EXPECT_EQ(e.Col(), 2);
    // Each insertion takes one undo, and the caret returns to column 9 along with the text.
    e.Undo();
    e.Undo();
    EXPECT_EQ(e.GetText(), QStringLiteral("select a from t"));
    EXPECT_EQ(e.Col(), 9);
    // An empty text deletes the selection.
    e.SetSelStart(7);
    e.SetSelLength(2);
    e.SetSelTextBuf(QString());
    EXPECT_EQ(e.GetText(), QStringLiteral("select from t"));
}

TEST(Edit, SetSelTextBoxPutsLinesOneBelowTheOther)
{
    const struct {
        const char* name;
        const char* text;
        std::function<void(TEditor&)> place;
        const char* box;
        // Each line goes to the same column one row further down: the row ab gets 3 blanks before
        // Y, and Z gets a new row with 5. A final line break of the text is kept, and an empty
        // text gains none. When the box has more rows than the new text has lines, the remaining
        // rows just lose their selected part.
        const char* expected;
        // The caret ends behind the last inserted line, not on the last row of the old box: one
        // line put over three rows leaves it in row 0.
        int row;
        int col;
    } cases[] = {
        {"padding shorter rows and adding one", "abcdefg\r\nab", [](TEditor& e) { e.SetRowCol(0, 5); },
         "X\r\nY\r\nZ", "abcdeXfg\r\nab   Y\r\n     Z", 2, 6},
        {"below a final line break", "ab\r\n", [](TEditor& e) { e.SetRowCol(1, 1); }, "X\r\nY",
         "ab\r\n X\r\n Y\r\n", 2, 2},
        {"over a box selection", "abcd\r\nefgh\r\nijkl", [](TEditor& e) { SelectRange(e, 0, 1, 2, 3, smBox); },
         "12\r\n34\r\n56", "a12d\r\ne34h\r\ni56l", 2, 3},
        {"fewer lines than the box has rows", "abcd\r\nefgh\r\nijkl",
         [](TEditor& e) { SelectRange(e, 0, 1, 2, 3, smBox); }, "12", "a12d\r\neh\r\nil", 0, 3},
        {"into an empty text", "", [](TEditor&) {}, "X\r\nY", "X\r\nY", 1, 1},
    };
    for (const auto& c : cases) {
        TEditor e;
        e.Lines()->SetText(QString::fromUtf8(c.text));
        c.place(e);
        e.SetSelTextBox(QString::fromUtf8(c.box));
        EXPECT_EQ(e.GetText(), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(e.Row(), c.row) << c.name;
        EXPECT_EQ(e.Col(), c.col) << c.name;
        e.Undo();
        EXPECT_EQ(e.GetText(), QString::fromUtf8(c.text)) << c.name << " (one undo)";
    }
    TEditor e;
    e.Lines()->SetText("ab");
    e.SetReadOnly(true);
    e.SetSelTextBox("X");
    EXPECT_EQ(e.GetText(), QStringLiteral("ab"));
}

TEST(Edit, DeleteRow)
{
    TEditor e;
    e.Lines()->SetText("a\r\nbb\r\nc");
    e.SetRowCol(1, 1);
    e.DeleteRow(1);
    EXPECT_EQ(e.GetText(), QStringLiteral("a\r\nc"));
    // The row below has moved up to row 1, and the caret goes to its first column.
    EXPECT_EQ(e.Row(), 1);
    EXPECT_EQ(e.Col(), 0);
    // A row past the end is ignored and must leave no undo step, or the single Undo below would
    // not bring bb back.
    e.DeleteRow(7);
    EXPECT_EQ(e.GetText(), QStringLiteral("a\r\nc"));
    e.Undo();
    EXPECT_EQ(e.GetText(), QStringLiteral("a\r\nbb\r\nc"));
}

TEST(Edit, UndoAndRedoDropTheSelection)
{
    TEditor e;
    e.Lines()->SetText("abc");
    e.SetRowCol(0, 3);
    e.PutStringToLine("d");
    e.SetSelStart(0);
    e.SetSelLength(2);
    e.Undo();
    EXPECT_FALSE(e.HasSelection());
    EXPECT_EQ(e.GetText(), QStringLiteral("abc"));
    EXPECT_TRUE(e.CanRedo());
    // Selecting is no edit: it must leave the redo step in place, as the Redo below depends on it.
    e.SetSelStart(0);
    e.SetSelLength(2);
    e.Redo();
    EXPECT_FALSE(e.HasSelection());
    EXPECT_EQ(e.GetText(), QStringLiteral("abcd"));
}

// ---- Search ------------------------------------------------------------------------------

// Rows of 100 characters: chunks of at least 8,192 characters end inside the text.
QString LongText(const QString& row81End, const QString& row82Start)
{
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QString(100, QChar(u'a' + i % 3));
    rows[80] = rows[80].first(100 - row81End.size()) + row81End;
    rows[81] = row82Start + rows[81].mid(row82Start.size());
    return rows.join("\r\n");
}

TEST(Search, FindsMatchesAcrossChunksAndLineEnds)
{
    const struct {
        const char* name;
        const char* pattern;
        // Without sfrDown the search runs backward; without sfrMatchCase upper and lower case are
        // the same.
        TSearchOptions options;
        int fromRow;
        int row;
        int col;
        // The length counts the line break as two characters: 3 + 2 + 5 = 10 for the match over
        // two rows.
        int length;
    } cases[] = {
        // The first chunk from row 0 holds rows 0..80; the match spans rows 80 and 81.
        {"across a chunk boundary, forward", "END\r\nSTART", sfrDown | sfrMatchCase, 0, 80, 97, 10},
        {"across a chunk boundary, backward", "END\r\nSTART", sfrMatchCase, 199, 80, 97, 10},
        {"without regard to case", "end\r\nstart", sfrDown, 0, 80, 97, 10},
        {"case matters", "end\r\nstart", sfrDown | sfrMatchCase, 0, -1, 0, 0},
        {"within a row", "aSTA", sfrDown | sfrMatchCase, 0, -1, 0, 0},
        {"a row's text", "cEND", sfrDown | sfrMatchCase, 0, 80, 96, 4},
    };
    for (const auto& c : cases) {
        TEditor e;
        e.Lines()->SetText(LongText("END", "START"));
        e.SetRowCol(c.fromRow, 0);
        const bool found = e.Search(QString::fromUtf8(c.pattern), c.options);
        EXPECT_EQ(found, c.row >= 0) << c.name;
        // A failed search leaves the caret on its row, and there is no hit whose position could be
        // checked.
        if (!found) {
            EXPECT_EQ(e.Row(), c.fromRow) << c.name;
            continue;
        }
        EXPECT_EQ(e.SelStrPosition().Sr, c.row) << c.name;
        EXPECT_EQ(e.SelStrPosition().Sc, c.col) << c.name;
        EXPECT_EQ(e.SelLength(), c.length) << c.name;
        EXPECT_EQ(e.SelText().toUpper(), QString::fromUtf8(c.pattern).toUpper()) << c.name;
    }
}

TEST(Search, GoesOnFromTheLastHit)
{
    const struct {
        // The order of the steps matters, as each search starts from the last hit. The fourth
        // finds nothing and keeps the hit in row 1, so the fifth, going backward, comes to column
        // 3 of row 0.
        TSearchOptions options;
        int row;
        int col;
    } steps[] = {
        {sfrDown, 0, 0}, {sfrDown, 0, 3}, {sfrDown, 1, 0}, {sfrDown, -1, 0}, {0, 0, 3}, {0, 0, 0}, {0, -1, 0},
    };
    // Whichever way a hit is shown, the next search starts behind it (or before it).
    for (const TEditorHitStyle style : {hsSelect, hsDraw, hsCaret}) {
        auto e = ShownEditor();
        e->SetHitStyle(style);
        e->Lines()->SetText("ab ab\r\nab");
        for (const auto& s : steps) {
            const bool found = e->Search("AB", s.options);
            EXPECT_EQ(found, s.row >= 0) << style << ": " << s.row << "," << s.col;
            if (found) {
                EXPECT_EQ(e->SelStrPosition().Sr, s.row) << style;
                EXPECT_EQ(e->SelStrPosition().Sc, s.col) << style;
                EXPECT_EQ(e->HitSelLength(), 2) << style;
            }
        }
        // From the start of the text backward: nothing, and the caret stays.
        e->CleanSelection();
        e->SetRowCol(0, 0);
        EXPECT_FALSE(e->Search("ab", 0));
        EXPECT_EQ(e->Row(), 0);
        EXPECT_EQ(e->Col(), 0);
        EXPECT_FALSE(e->Search("", sfrDown));
    }
}

TEST(Search, AHitIsNoUserSelectionUntilItIsTurnedIntoOne)
{
    auto e = ShownEditor();
    e->SetHitStyle(hsDraw);
    e->Lines()->SetText("select x from t");
    ASSERT_TRUE(e->Search("x", sfrDown));
    EXPECT_TRUE(e->HitSelected());
    EXPECT_EQ(e->HitSelLength(), 1);
    // A known clipboard text shows that copy and cut do nothing while the hit is merely drawn.
    QApplication::clipboard()->setText("before");
    e->CopyToClipboard();
    e->CutToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(e->GetText(), QStringLiteral("select x from t"));
    // From here on the hit is a selection, so cut takes the x and leaves the blanks on both sides
    // of it.
    e->HitToSelected();
    EXPECT_TRUE(e->Selected());
    e->CutToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x"));
    EXPECT_EQ(e->GetText(), QStringLiteral("select  from t"));
}

// ---- Row marks -----------------------------------------------------------------------------

TEST(RowMarks, BookmarksStandOnOneRowOthersOnMany)
{
    TEditor e;
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QString::number(i);
    e.Lines()->SetText(lines.join("\r\n"));
    e.PutRowMark(2, rm3);
    e.PutRowMark(10, rm3);
    e.PutRowMark(2, rm12);
    e.PutRowMark(10, rm12);
    const struct {
        int row;
        // Marks of a row are combined as bits. The second call for rm3 moved it from row 2 to row
        // 10, while rm12 stands on both rows.
        TRowMarks marks;
    } expected[] = {{2, RowMark(12)}, {10, RowMark(3) | RowMark(12)}, {5, 0}};
    for (const auto& x : expected)
        EXPECT_EQ(e.ListRowMarks(x.row), x.marks) << x.row;
    e.DeleteRowMark(10, rm12);
    EXPECT_EQ(e.ListRowMarks(10), RowMark(3));
    // Row 99 does not exist, so deleting there leaves rm3 on row 10, where the next call still
    // finds it.
    e.DeleteRowMark(99, rm3);
    e.PutRowMark(99, rm3); // takes the bookmark off its row and puts it nowhere
    EXPECT_EQ(e.ListRowMarks(10), 0);
}

TEST(RowMarks, GotoCentresTheMarkedRow)
{
    auto e = ShownEditor();
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QString::number(i);
    e->Lines()->SetText(lines.join("\r\n"));
    e->PutRowMark(60, rm5);
    e->GotoRowMark(rm5);
    EXPECT_EQ(e->Row(), 60);
    // Half a page is left above the marked row: with 10 rows the top is 55. The mark rm6 stands on
    // no row, so going to it leaves the caret where it is.
    EXPECT_EQ(e->TopRow(), 60 - e->RowCount() / 2);
    e->GotoRowMark(rm6);
    EXPECT_EQ(e->Row(), 60);
}

} // namespace
