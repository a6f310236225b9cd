// The row store: loading, the edit primitive, row marks, undo and redo, the lazy scan.
#include "editortestsupport.h"

#include "editor/fountainparser.h"
#include "editor/textmark.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Row texts with their ends: "|" CR LF, ">" wrapped, "$" end of text.
struct LoadCase {
    const char* name;
    QString text;
    QString rows;
    // The caret may stand one row below a final line end: "ab\r\n" has one row but a last caret
    // row of 1, while "ab" stays at 0. An empty text shows no rows, yet the caret has row 0.
    int lastCaretRow;
};

TEST(RowStore, LoadedTextsAndTheirRowEnds)
{
    const LoadCase cases[] = {
        {"empty", QString(), QString(), 0},
        {"no final break", "ab", "ab$", 0},
        {"final crlf", "ab\r\n", "ab|", 1},
        {"lone cr", "\r", "|", 1},
        {"lone lf", "\n", "|", 1},
        {"mixed breaks", "a\rb\nc\r\nd", "a|b|c|d$", 3},
    };
    for (const LoadCase& c : cases) {
        TEditorCore editor;
        editor.Lines()->SetText(c.text);
        EXPECT_EQ(Rows(editor), c.rows) << c.name;
        editor.SetRow(1000);
        EXPECT_EQ(editor.Row(), c.lastCaretRow) << c.name;
        EXPECT_FALSE(editor.CanUndo()) << c.name;
    }
}

TEST(RowStore, CharacterOffsetsOfRows)
{
    TWrappingEditor editor(4);
    editor.SetWordWrap(true);
    // Rows: "abcd" wrapped, "ef" line end, "" line end, "xyz" end of text.
    editor.Lines()->SetText("abcdef\r\n\r\nxyz");
    ASSERT_EQ(Rows(editor), "abcd>ef||xyz$");
    const TEditorScreenStrings* list = editor.InternalList();
    // The sum runs from startRow up to, but without, row. With rows of 4, 2 + 2, 0 + 2 and 3
    // characters the sums from row 0 are 0, 4, 8, 10 and 13; from row 1 to row 3 it is 4 + 2 = 6.
    // A wrap point counts nothing, as it is no character of the text.
    const struct {
        const char* name;
        int startRow;
        int row;
        int chars;
    } before[] = {
        {"nothing before the first row", 0, 0, 0},
        {"a wrap point adds nothing", 0, 1, 4},
        {"a line end adds CR LF", 0, 2, 8},
        {"an empty line is its CR LF", 0, 3, 10},
        {"the end-of-text row adds its length", 0, 4, 13},
        {"from a later row", 1, 3, 6},
        {"an empty range", 3, 1, 0},
    };
    for (const auto& c : before)
        EXPECT_EQ(list->CharsBefore(c.startRow, c.row), c.chars) << c.name;
    // The way back: the index is what is left of the offset, counted from startRow, once the rows
    // above are taken off. Offset 6 leaves 6 - 4 = 2 in row 1, which is its CR. Offset 40 leaves
    // 40 - 10 = 30 in a row of three characters, so a caller must expect an index beyond the row's
    // length.
    const struct {
        const char* name;
        int startRow;
        int offset;
        int row;
        int index;
    } at[] = {
        {"inside the first row", 0, 2, 0, 2},
        {"at a wrap point: the next row", 0, 4, 1, 0},
        {"on the CR of a line end", 0, 6, 1, 2},
        {"after the CR LF", 0, 8, 2, 0},
        {"in the end-of-text row", 0, 11, 3, 1},
        {"beyond the end: the end-of-text row", 0, 40, 3, 30},
        {"from a later row", 2, 3, 3, 1},
    };
    for (const auto& c : at) {
        const auto [row, index] = list->RowAtOffset(c.startRow, c.offset);
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
    editor.Lines()->SetText("ab\r\n");
    // The text has four characters, so 9 - 4 = 5 is left, reported on row 1, one past the only
    // row. The returned row need not exist.
    EXPECT_EQ(editor.InternalList()->RowAtOffset(0, 9), std::make_pair(1, 5)) << "beyond a final line end";
}

TEST(RowStore, ReplaceRowsEdits)
{
    struct Case {
        const char* name;
        QString text;
        int index;
        int count;
        QString str;
        QString rows;
    };
    // Replaced rows go with their line ends, so str must bring its own breaks: "b1\r\nb2\r\n" for
    // row 1 keeps c on a row of its own, while "ab" for both rows of "a\r\nb" leaves one row
    // without a break. A count of 0 inserts before index.
    const Case cases[] = {
        {"append to empty", QString(), 0, 0, "x", "x$"},
        {"insert a line at the top", "a\r\nb", 0, 0, "new\r\n", "new|a|b$"},
        {"replace a row with two", "a\r\nb\r\nc", 1, 1, "b1\r\nb2\r\n", "a|b1|b2|c$"},
        {"delete whole lines", "a\r\nb\r\nc", 0, 2, QString(), "c$"},
        {"join two rows", "a\r\nb", 0, 2, "ab", "ab$"},
        {"break the last row", "ab", 0, 1, "a\r\nb", "a|b$"},
        {"give the last row a break", "ab", 0, 1, "ab\r\n", "ab|"},
    };
    for (const Case& c : cases) {
        TEditorCore editor;
        editor.Lines()->SetText(c.text);
        editor.InternalList()->ReplaceRows(c.index, c.count, c.str);
        EXPECT_EQ(Rows(editor), c.rows) << c.name;
        EXPECT_TRUE(editor.CanUndo()) << c.name;
        editor.Undo();
        EXPECT_EQ(editor.Lines()->Text(), c.text) << c.name;
    }
}

TEST(RowStore, NothingToDoRecordsNoUndoStep)
{
    TEditorCore editor;
    editor.Lines()->SetText("a\r\nb");
    // In turn: no rows and no text, an index below 0, rows 1 and 2 where just 0 and 1 exist, and
    // an index past the end.
    for (auto [index, count, str] : {std::tuple{0, 0, QString()}, {-1, 1, QString("x")}, {1, 2, QString("x")}, {3, 0, QString("x")}})
        editor.InternalList()->ReplaceRows(index, count, str);
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_EQ(Rows(editor), QStringLiteral("a|b$"));
}

TEST(RowStore, AppendToAnEmptyStoreUndoesToNoRows)
{
    TEditorCore editor;
    // The store starts without rows, so Undo must go back to a count of 0 and not to one empty
    // row.
    editor.InternalList()->ReplaceRows(0, 0, "x");
    EXPECT_EQ(Rows(editor), QStringLiteral("x$"));
    editor.Undo();
    EXPECT_EQ(editor.ListCount(), 0);
    editor.Redo();
    EXPECT_EQ(Rows(editor), QStringLiteral("x$"));
}

class RowMarksTest : public testing::Test {
protected:
    void SetUp() override
    {
        editor.Lines()->SetText("r0\r\nr1\r\nr2\r\nr3\r\nr4\r\nr5\r\nr6\r\nr7");
        editor.SetListRowMarks(5, RowMark(0));
    }
    // Types a line break at a column of row 5 the way the editing commands do: the row
    // is replaced by its two halves.
    void BreakRow5At(int col)
    {
        editor.SetRowCol(5, col);
        const QString row = editor.ListString(5);
        // Both halves end in a break, as row 5 had one of its own. Column 0 gives "\r\nr5\r\n", an
        // empty row above the whole old text; column 1 gives "r\r\n5\r\n".
        editor.InternalList()->ReplaceRows(5, 1, row.left(col) + "\r\n" + row.mid(col) + "\r\n");
    }
    TEditorCore editor;
};

TEST_F(RowMarksTest, BreakAtColumnZeroCarriesTheMarkDown)
{
    BreakRow5At(0);
    EXPECT_EQ(editor.ListString(6), QStringLiteral("r5"));
    EXPECT_EQ(editor.ListRowMarks(6), RowMark(0));
    EXPECT_EQ(editor.ListRowMarks(5), 0);
}

TEST_F(RowMarksTest, BreakElsewhereKeepsTheMark)
{
    BreakRow5At(1);
    EXPECT_EQ(editor.ListString(5), QStringLiteral("r"));
    EXPECT_EQ(editor.ListRowMarks(5), RowMark(0));
    EXPECT_EQ(editor.ListRowMarks(6), 0);
}

TEST_F(RowMarksTest, DeletingAMarkedLineHandsTheMarkOn)
{
    // r6 moves up into row 5 and takes over mark 0, so the mark outlives its line while another
    // row follows.
    editor.Lines()->Delete(5);
    EXPECT_EQ(editor.ListString(5), QStringLiteral("r6"));
    EXPECT_EQ(editor.ListRowMarks(5), RowMark(0));
    EXPECT_EQ(editor.InternalList()->ValidRowMarks(), RowMark(0));
}

TEST(RowStoreMarks, DeletingTheOnlyRowsForgetsTheMark)
{
    TEditorCore editor;
    editor.Lines()->SetText("a\r\n");
    editor.SetListRowMarks(0, RowMark(3));
    EXPECT_EQ(editor.InternalList()->ValidRowMarks(), RowMark(3));
    // No row is left to take the mark over, so ValidRowMarks must drop it too and not report a
    // mark that no row holds.
    editor.InternalList()->ReplaceRows(0, 1, QString());
    EXPECT_EQ(editor.ListCount(), 0);
    EXPECT_EQ(editor.InternalList()->ValidRowMarks(), 0);
}

TEST(Undo, StepsDepthAndRedoList)
{
    TEditorCore editor;
    editor.Lines()->SetText("base\r\n");
    editor.Lines()->Add("one");
    editor.Lines()->Add("two");
    editor.Undo();
    editor.Undo();
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("base\r\n"));
    EXPECT_TRUE(editor.CanRedo());
    editor.Redo();
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("base\r\none\r\n"));
    editor.Lines()->Add("three");
    EXPECT_FALSE(editor.CanRedo());

    // A limit of 10 is raised to 64, which is the depth the rest of the test works with.
    editor.SetUndoListMax(10);
    EXPECT_EQ(editor.UndoListMax(), 64);
    editor.EditorUndoObj()->Clear();
    // 65 edits are one more than the list holds, which pushes out the oldest. The 64 undos then
    // take back the lines "64" down to "1".
    for (int i = 0; i < 65; ++i)
        editor.Lines()->Add(QString::number(i));
    EXPECT_EQ(editor.EditorUndoObj()->UndoList().Count(), 64);
    for (int i = 0; i < 64; ++i)
        editor.Undo();
    EXPECT_FALSE(editor.CanUndo());
    // The first of the 65 edits was dropped: its line stays.
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("base\r\none\r\nthree\r\n0\r\n"));
}

TEST(Undo, CaretGoesBackAndForth)
{
    TEditorCore editor;
    editor.Lines()->SetText("abc\r\ndef\r\n");
    editor.SetRowCol(1, 2);
    editor.InternalList()->ReplaceRows(1, 1, "dXef\r\n");
    // Moves the caret off (1, 2), so that finding it there after Undo shows it was restored and
    // not just left alone. This spot, (0, 1), is also where Redo must return to.
    editor.SetRowCol(0, 1);
    editor.Undo();
    EXPECT_EQ(editor.Row(), 1);
    EXPECT_EQ(editor.Col(), 2);
    EXPECT_EQ(editor.ListString(1), QStringLiteral("def"));
    editor.SetRowCol(0, 0);
    editor.Redo();
    EXPECT_EQ(editor.ListString(1), QStringLiteral("dXef"));
    // Redo puts the caret where it stood when undo was called.
    EXPECT_EQ(editor.Row(), 0);
    EXPECT_EQ(editor.Col(), 1);
}

TEST(Undo, CaretSettingsEmptyTheBuffer)
{
    TEditorCore editor;
    editor.Lines()->Add("a");
    ASSERT_TRUE(editor.CanUndo());
    // A new tab width empties the undo buffer, so steps recorded under the old caret settings are
    // not replayed after it.
    editor.Caret()->SetTabSpaceCount(4);
    EXPECT_FALSE(editor.CanUndo());
}

TEST(LazyScan, ABlockCommentAtTheTopScansAtMostTwoScreens)
{
    TEditorCore editor;
    TFountainBracketItem* comment = editor.View()->Brackets()->Add();
    comment->LeftBracket = QStringLiteral("/*");
    comment->RightBracket = QStringLiteral("*/");
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("select %1 from t;\r\n").arg(i);
    editor.Lines()->SetText(text);
    editor.Speed()->InitBracketsFull = false;
    TEditorScreenStrings* list = editor.InternalList();
    const int bound = 2 * (editor.ScreenHeight() / editor.RowHeight());
    // The bound must fall well inside the text, or a full scan would pass as well.
    ASSERT_LT(bound + 1, 10000);

    list->ReplaceRows(0, 1, "/* select 0 from t;\r\n");
    int scanned = 0;
    for (int row = 0; row < list->Count(); ++row)
        scanned += list->Scanned(row);
    EXPECT_LE(scanned, bound + 1);
    EXPECT_FALSE(list->Scanned(9000));
    EXPECT_EQ(list->Brackets(bound), 0);

    // Painting a far row scans it on demand.
    list->ScanRows(9000, false);
    EXPECT_EQ(list->Brackets(9000), 0);
}

TEST(LazyScan, AnEditFarBelowTheScannedRowsLeavesTheScanForIdleTime)
{
    TEditorCore editor;
    // Set before SetText, so that the load itself leaves the lower rows unscanned.
    editor.Speed()->InitBracketsFull = false;
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QStringLiteral("select %1 from t;\r\n").arg(i);
    editor.Lines()->SetText(text);
    TEditorScreenStrings* list = editor.InternalList();
    const int scanned = list->ScannedCount();
    // Row 9000 must lie more than SyncScanRows below the scanned rows, or the edit would rightly
    // scan at once.
    ASSERT_LT(scanned + TEditorScreenStrings::SyncScanRows, 9000);

    list->ReplaceRows(9000, 1, "x\r\n");
    EXPECT_EQ(list->ScannedCount(), scanned);
    EXPECT_FALSE(list->Scanned(9000));
    // Within reach of the scanned rows an edit still scans at once.
    const int near = scanned + TEditorScreenStrings::SyncScanRows / 2;
    list->ReplaceRows(near, 1, "y\r\n");
    EXPECT_TRUE(list->Scanned(near));
}

TEST(LazyScan, FullScanWhenAskedFor)
{
    TEditorCore editor;
    editor.Speed()->InitBracketsFull = true;
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("x\r\n");
    editor.Lines()->SetText(text);
    EXPECT_TRUE(editor.InternalList()->Scanned(2999));
    editor.Speed()->InitBracketsFull = false;
    // The scan starts over under the new flag: row 0 is scanned again at once, but the last row is
    // left for later.
    editor.InternalList()->RescanAll();
    EXPECT_FALSE(editor.InternalList()->Scanned(2999));
    EXPECT_TRUE(editor.InternalList()->Scanned(0));
}

TEST(LazyScan, AnEditThatChangesNoStateStopsAtOnce)
{
    TEditorCore editor;
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("x %1\r\n").arg(i);
    editor.Lines()->SetText(text);
    TEditorScreenStrings* list = editor.InternalList();
    // "y 10" for "x 10" opens and closes no bracket, so the rows below keep their state and the
    // scan need not go on through the remaining 989.
    list->ReplaceRows(10, 1, "y 10\r\n");
    EXPECT_EQ(list->DrawInfo().Invalid, 0);  // reset after the notification
    EXPECT_EQ(list->ScanRows(10, true), 0);
}

TEST(SharedStore, ClientsLeaveAndTheLastFreesIt)
{
    auto first = std::make_unique<TEditorCore>();
    auto second = std::make_unique<TEditorCore>();
    int changes = 0;
    second->OnChange = [&](TEditorCore*) { ++changes; };
    second->ExchangeList(first.get());
    ASSERT_EQ(first->InternalList(), second->InternalList());
    EXPECT_EQ(first->InternalList()->ClientCount(), 2);
    first->Lines()->Add("typed in the first");
    // Exactly one call in all: the edit made through the first editor reaches the second, and
    // joining the store raised no extra one.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(second->Modified());
    // The store came from the first editor, yet it must live on while the second is still a
    // client; the text is read through the second afterwards.
    first.reset();
    EXPECT_EQ(second->InternalList()->ClientCount(), 1);
    EXPECT_EQ(second->Lines()->Get(0), QStringLiteral("typed in the first"));
}

TEST(RowStoreWrap, SavesLogicalLinesNotWrapPoints)
{
    TWrappingEditor editor(4);
    editor.SetWordWrap(true);
    editor.Lines()->SetText("abcdefghij\r\nxy");
    EXPECT_EQ(Rows(editor), QStringLiteral("abcd>efgh>ij|xy$"));
    EXPECT_EQ(editor.Lines()->Count(), 2);
    EXPECT_EQ(editor.Lines()->Get(0), QStringLiteral("abcdefghij"));
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("abcdefghij\r\nxy"));

    QTemporaryDir dir;
    const QString file = dir.filePath("saved.sql");
    editor.Lines()->SaveToFile(file);
    QFile saved(file);
    // Opened without the text flag, so Qt leaves CR LF alone and the bytes compared are those in
    // the file.
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("abcdefghij\r\nxy"));

    editor.SetWordWrap(false);
    EXPECT_EQ(Rows(editor), QStringLiteral("abcdefghij|xy$"));
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("abcdefghij\r\nxy"));
}

TEST(RowStoreWrap, EditsInsideAWrappedLineRewrapIt)
{
    TWrappingEditor editor(4);
    editor.SetWordWrap(true);
    editor.Lines()->SetText("abcdefgh\r\nz\r\n");
    editor.SetListRowMarks(1, RowMark(1));
    editor.Lines()->Put(0, "ab");
    EXPECT_EQ(Rows(editor), QStringLiteral("ab|z|"));
    EXPECT_EQ(editor.ListRowMarks(0), RowMark(1));
    editor.Undo();
    EXPECT_EQ(Rows(editor), QStringLiteral("abcd>efgh|z|"));
    editor.Lines()->Insert(1, "0123456789");
    EXPECT_EQ(Rows(editor), QStringLiteral("abcd>efgh|0123>4567>89|z|"));
    EXPECT_EQ(editor.Lines()->ToStringList(), (QStringList{"abcdefgh", "0123456789", "z"}));
}

// A text marked while wrapped is the same text once the wrap is turned off or on again,
// though its rows are cut elsewhere; a change is still seen after either.
TEST(TextMark, WrapTurnedOffOrOnKeepsTheTextTheSame)
{
    TWrappingEditor editor(4);
    editor.SetWordWrap(true);
    editor.Lines()->SetText("abcdefghij\r\nxy");
    TEditorTextMark mark;
    mark.Mark(&editor);
    editor.SetWordWrap(false);
    ASSERT_EQ(Rows(editor), QStringLiteral("abcdefghij|xy$"));
    EXPECT_TRUE(mark.Unchanged(&editor));
    editor.Lines()->Put(1, "xz");
    EXPECT_FALSE(mark.Unchanged(&editor));
    editor.SetWordWrap(true);
    EXPECT_FALSE(mark.Unchanged(&editor));
    // Putting the old text back makes the mark read unchanged again: what counts is the text, not
    // whether edits took place.
    editor.Lines()->Put(1, "xy");
    EXPECT_TRUE(mark.Unchanged(&editor));
    // The changed letter lies in the third wrapped row, "iJ", so the comparison must follow the
    // line past its first wrap points.
    editor.Lines()->Put(0, "abcdefghiJ");
    editor.SetWordWrap(false);
    EXPECT_FALSE(mark.Unchanged(&editor));
    editor.Lines()->Put(0, "abcdefghij");
    EXPECT_TRUE(mark.Unchanged(&editor));
}

} // namespace
