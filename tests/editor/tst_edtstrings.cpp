// The Lines object: logical lines over the rows, each change one undo step.
#include "editortestsupport.h"

#include <gtest/gtest.h>

namespace {

TEST(Lines, AddKeepsWhetherTheTextEndsWithABreak)
{
    // The added line gets a closing break only if the text had one before; an empty text counts as
    // having one, so "cd" becomes "cd\r\n".
    const std::pair<QString, QString> cases[] = {
        {"ab", "ab\r\ncd"},
        {"ab\r\n", "ab\r\ncd\r\n"},
        {QString(), "cd\r\n"},
    };
    for (const auto& [before, after] : cases) {
        TEditorCore editor;
        editor.Lines()->SetText(before);
        // The count is read before the call because Add returns the new line's index, which equals
        // the old count.
        const int count = editor.Lines()->Count();
        EXPECT_EQ(editor.Lines()->Add("cd"), count);
        EXPECT_EQ(editor.Lines()->Text(), after) << before.toStdString();
        // A single undo has to remove both the line and the break that was put in front of it.
        editor.Undo();
        EXPECT_EQ(editor.Lines()->Text(), before);
    }
}

TEST(Lines, InsertPutDelete)
{
    TEditorCore editor;
    editor.Lines()->SetText("a\r\nb\r\nc");
    // The caret ends up at the start of the row after the inserted line, hence row 2, column 0.
    editor.Lines()->Insert(1, "x");
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("a\r\nx\r\nb\r\nc"));
    EXPECT_EQ(editor.Row(), 2);
    EXPECT_EQ(editor.Col(), 0);
    editor.Lines()->Put(3, "cc");
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("a\r\nx\r\nb\r\ncc"));
    // An index equal to the count appends. The last line had no break, so the new one gets none
    // either.
    editor.Lines()->Insert(4, "tail");
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("a\r\nx\r\nb\r\ncc\r\ntail"));
    editor.Lines()->Delete(0);
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("x\r\nb\r\ncc\r\ntail"));
    editor.Lines()->Delete(4);  // the line count: nothing
    EXPECT_EQ(editor.Lines()->Count(), 4);
    // This takes back Delete(0). The ignored Delete(4) left no undo step, or the undo would have
    // been spent on it.
    editor.Undo();
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("a\r\nx\r\nb\r\ncc\r\ntail"));
}

TEST(Lines, IndexErrors)
{
    TEditorCore editor;
    editor.Lines()->SetText("a\r\nb");
    const QString expected = QStringLiteral("リストのインデックスが範囲を超えています");
    // With two lines, Get and Put already refuse index 2, while Delete is tried with 3, since it
    // accepts the count itself and does nothing.
    for (const auto& f : std::initializer_list<std::function<void()>>{
             [&] { editor.Lines()->Get(2); }, [&] { editor.Lines()->Put(2, "x"); },
             [&] { editor.Lines()->Delete(3); }, [&] { editor.Lines()->Get(-1); }}) {
        // The message stays empty if nothing is thrown, so a missing exception fails the
        // comparison too.
        QString message;
        try {
            f();
        } catch (const EEditorError& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, expected);
    }
}

TEST(Lines, AssigningTextCannotBeUndone)
{
    TEditorCore editor;
    // This line leaves something to undo, so CanUndo being false afterwards shows that SetText
    // discards the history.
    editor.Lines()->Add("typed");
    editor.Lines()->SetText("loaded\r\n");
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("loaded\r\n"));
}

TEST(Lines, SameWithWordWrapOnAndOff)
{
    const QString text = QStringLiteral("select *\r\nfrom a_long_table_name t\r\n\r\nwhere x = 1");
    TWrappingEditor wrapped(5);
    wrapped.SetWordWrap(true);
    wrapped.Lines()->SetText(text);
    TEditorCore plain;
    plain.Lines()->SetText(text);
    // Without this check the comparisons below could pass although no row was ever wrapped.
    EXPECT_GT(wrapped.ListCount(), plain.ListCount());
    EXPECT_EQ(wrapped.Lines()->Count(), plain.Lines()->Count());
    EXPECT_EQ(wrapped.Lines()->ToStringList(), plain.Lines()->ToStringList());
    EXPECT_EQ(wrapped.Lines()->Text(), plain.Lines()->Text());
}

TEST(Lines, AssignPutsTheCaretAfterTheLastRow)
{
    TEditorCore editor;
    // Assign closes every line with a break, the last one included, so the caret can stand in row
    // 2 below the two lines.
    editor.Lines()->Assign({"a", "b"});
    EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(editor.Row(), 2);
}

TEST(Lines, ReadOnlyEditorsStillChangeThroughLines)
{
    TEditorCore editor;
    // Read-only does not hold back changes made through Lines; they still report OnChange and mark
    // the text as modified.
    editor.SetReadOnly(true);
    int changes = 0;
    editor.OnChange = [&](TEditorCore*) { ++changes; };
    editor.Lines()->Add("x");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(editor.Modified());
}

} // namespace
