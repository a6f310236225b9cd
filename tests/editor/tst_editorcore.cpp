// The non-visual editor: column attributes of a row, caret clamps and placement by
// character offset, and the shared resources.
#include "editortestsupport.h"

#include "editor/edtres.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct ColumnCase {
    const char* name;
    QString text;
    int tab;
    // One digit per display column: 1 for a plain character, 2 for a delimiter, which a tab's
    // first column counts as too, 3 for the tab's other columns, 4 and 5 for the halves of a
    // full-width character. With stops at 4, a tab after one letter covers columns 1 to 3 and
    // gives 233.
    QString expected;
};

TEST(ColumnAttributes, OneCharacterPerDisplayColumn)
{
    const ColumnCase cases[] = {
        {"letters and a delimiter", "ab c", 8, "1121"},
        {"tab to the next stop", "a\tb", 4, "12331"},
        {"tab at a stop", "abcd\tx", 4, "1111" "2333" "1"},
        {"full-width", QStringLiteral("aあ"), 8, "145"},
        {"ideographic space", QStringLiteral("　"), 8, "45"},
        {"half-width katakana", QStringLiteral("ｱ"), 8, "1"},
        {"astral wide", QStringLiteral("a") + QString::fromUcs4(U"\U00020000"), 8, "14545"},
        {"astral narrow", QString::fromUcs4(U"\U0001D400"), 8, "12"},
        {"empty", QString(), 8, ""},
    };
    for (const ColumnCase& c : cases) {
        TEditorCore editor;
        editor.Caret()->SetTabSpaceCount(c.tab);
        EXPECT_EQ(editor.ColumnAttributes(c.text), c.expected) << c.name;
        EXPECT_EQ(editor.ExpandTabLength(c.text), c.expected.size()) << c.name;
    }
}

TEST(ColumnAttributes, WrapWidthBoundsTabsAndLength)
{
    TWrappingEditor editor(8);
    editor.SetWordWrap(true);
    editor.WrapOption()->SetWrapByte(20);
    // The attributes stop at 23 columns, 3 past the wrap width, and do not follow the text to 30.
    EXPECT_EQ(editor.ColumnAttributes(QString(30, u'x')).size(), 23);
    editor.Caret()->SetTabSpaceCount(8);
    // A tab at column 17 stops at the wrap width, not at the tab stop of column 24.
    EXPECT_EQ(editor.ColumnAttributes(QString(17, u'x') + u'\t').size(), 20);
}

TEST(ColumnAttributes, ColumnToIndexBeforeAndAt)
{
    TEditorCore editor;
    editor.Caret()->SetTabSpaceCount(4);
    // "a", a tab to column 4, "あ" in columns 4 and 5, "b" in column 6.
    const QString attributes = editor.ColumnAttributes(QStringLiteral("a\tあb"));
    ASSERT_EQ(attributes, "12334" "51");
    const struct {
        const char* name;
        // The two lookups part on a tab's filler columns: one takes the tab as passed, the other
        // still names the tab. Both keep the second half of a full-width character with that
        // character. Past the end they go on by one index per column, so column 10, three beyond
        // the end at 7, gives 4 + 3 = 7, which is no valid index into the text.
        int col;
        int before;
        int at;
    } cases[] = {
        {"first character", 0, 0, 0},
        {"the tab's own column", 1, 1, 1},
        {"a tab filler: after the tab, held by the tab", 2, 2, 1},
        {"last tab filler", 3, 2, 1},
        {"first half", 4, 2, 2},
        {"second half: before its character, held by it", 5, 2, 2},
        {"after the full-width character", 6, 3, 3},
        {"the row's end", 7, 4, 4},
        {"beyond the row's end", 10, 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TEditorCore::ColumnToIndexBefore(attributes, c.col), c.before) << c.name;
        EXPECT_EQ(TEditorCore::ColumnToIndexAt(attributes, c.col), c.at) << c.name;
    }
}

TEST(ColumnAttributes, ARowsAttributesFollowItsTextAndTheSettings)
{
    TEditorCore editor;
    editor.Caret()->SetTabSpaceCount(4);
    editor.Lines()->SetText(QStringLiteral("a\tb\r\nx y"));
    const struct {
        const char* name;
        // The steps build on each other in one editor, so attributes left over from an earlier
        // step would show as a wrong string. After the row edit the tab runs from column 2 to 4
        // and gives 23; at width 8 it gives 233333. With no delimiters set, its first column turns
        // from 2 to 1.
        std::function<void(TEditorCore&)> step;
        QString row0;
        QString row1;
    } steps[] = {
        {"loaded", [](TEditorCore&) {}, "12331", "121"},
        {"row edited", [](TEditorCore& e) { e.InternalList()->ReplaceRows(0, 1, QStringLiteral("あ\tb\r\n")); },
         "45231", "121"},
        {"tab width changed", [](TEditorCore& e) { e.Caret()->SetTabSpaceCount(8); }, "452333331", "121"},
        {"delimiters changed", [](TEditorCore& e) { e.SetDelimiters({}); }, "451333331", "111"},
        {"rows moved up", [](TEditorCore& e) { e.InternalList()->ReplaceRows(0, 1, QString()); }, "111", ""},
        {"undone", [](TEditorCore& e) { e.Undo(); }, "451333331", "111"},
    };
    for (const auto& c : steps) {
        c.step(editor);
        EXPECT_EQ(editor.RowAttributes(0), c.row0) << c.name;
        EXPECT_EQ(editor.RowAttributes(1), c.row1) << c.name;
        // Compares with attributes worked out from the text itself. Once the first row is removed
        // there is no row 1, and both sides are empty.
        EXPECT_EQ(editor.RowAttributes(1), editor.ColumnAttributes(editor.ListString(1))) << c.name;
        EXPECT_EQ(editor.RowCellCount(0), c.row0.size()) << c.name;
    }
}

// A row is held whole on screen when the caret reaches its end: up to MaxColumns
// columns, tabs and full-width characters counted as they are drawn.
TEST(ColumnAttributes, RowsWithinColumnsUpToTheColumnLimit)
{
    const int limit = TEditorCore::MaxColumns;
    const struct {
        const char* name;
        QString text;
        // The limit applies to each row by itself, in drawn columns: limit / 2 full-width
        // characters just fit, and one more is too many. Many short rows are fine whatever their
        // total, while a single wide row, even behind a short one, gives false.
        bool within;
    } cases[] = {
        {"a row as wide as the limit", QString(limit, u'x'), true},
        {"one column more", QString(limit + 1, u'x'), false},
        {"full-width characters up to the limit", QString(limit / 2, u'あ'), true},
        {"one full-width character more", QString(limit / 2 + 1, u'あ'), false},
        {"tabs up to the limit", QString(limit / 8, u'\t'), true},
        {"one tab more", QString(limit / 8 + 1, u'\t'), false},
        {"a wide row after a short one", QStringLiteral("short\r\n") + QString(4 * limit, u'y'), false},
        {"many short rows", QStringLiteral("0123456789\r\n").repeated(limit), true},
    };
    for (const auto& c : cases) {
        TEditorCore editor;
        editor.Caret()->SetTabSpaceCount(8);
        editor.Lines()->SetText(c.text);
        EXPECT_EQ(editor.RowsWithinColumns(), c.within) << c.name;
    }
    // Word wrap cuts a wide line into rows the caret reaches.
    TWrappingEditor wrapped(80);
    wrapped.SetWordWrap(true);
    wrapped.WrapOption()->SetWrapByte(80);
    wrapped.Lines()->SetText(QString(4 * limit, u'y'));
    EXPECT_TRUE(wrapped.RowsWithinColumns());
}

TEST(EditorCoreCaret, ClampsAndCharacterOffsets)
{
    TEditorCore editor;
    editor.Lines()->SetText("ab\r\ncd");
    editor.SetCol(20000);
    EXPECT_EQ(editor.Col(), TEditorCore::MaxCol);
    editor.SetCol(-5);
    EXPECT_EQ(editor.Col(), 0);
    // A line break counts as two characters, so offset 4 is the start of row 1. Offset 100 lies
    // past the text and lands on its end, row 1, column 2.
    struct { int offset; int row; int col; } cases[] = {
        {0, 0, 0}, {2, 0, 2}, {4, 1, 0}, {5, 1, 1}, {6, 1, 2}, {100, 1, 2},
    };
    for (const auto& c : cases) {
        editor.SetRowCharIndex(0, c.offset);
        EXPECT_EQ(editor.Row(), c.row) << c.offset;
        EXPECT_EQ(editor.Col(), c.col) << c.offset;
    }
    editor.Lines()->SetText("a\tb\r\n");
    editor.SetRowCharIndex(0, 2);
    EXPECT_EQ(editor.Col(), 8);
    editor.SetRowCharIndex(0, 5);
    EXPECT_EQ(editor.Row(), 1);
}

TEST(EditorCoreLines, LoadFromFileReadsByteOrderMarks)
{
    QTemporaryDir dir;
    // A hex escape in C++ runs on as long as hex digits follow, so the c after \xa9 is written
    // \x63, and the last 1 has its own literal because \01 would be one octal escape. The UTF-16
    // bytes contain zeros and need their length: 2 for the mark and 2 for each of 9 characters
    // make 20.
    const std::pair<QByteArray, const char*> files[] = {
        {QByteArray("sel\xc3\xa9\x63t\r\n1"), "utf8"},
        {QByteArray("\xef\xbb\xbfsel\xc3\xa9\x63t\r\n1"), "utf8bom"},
        {QByteArray("\xff\xfes\0e\0l\0\xe9\0\x63\0t\0\r\0\n\0" "1\0", 20), "utf16le"},
    };
    for (const auto& [bytes, name] : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed here so that the bytes are written out before the editor opens the file by name.
        file.close();
        TEditorCore editor;
        editor.Lines()->LoadFromFile(file.fileName());
        EXPECT_EQ(editor.Lines()->Text(), QStringLiteral("seléct\r\n1")) << name;
    }
    TEditorCore editor;
    EXPECT_THROW(editor.Lines()->LoadFromFile(dir.filePath("missing")), EEditorError);
}

TEST(Resources, DottedLinesAreCachedPerColourPair)
{
    TDotLineCollection& lines = DotLineCollection();
    // The collection outlives this test, so counts are compared as differences. Both colour pairs
    // must be new to it at this point, or the sums below do not hold.
    const int before = lines.Count();
    const QImage& a = lines.LineBitmap(0x0000FF, 0xFFFFFF);
    const QImage& b = lines.LineBitmap(0x0000FF, 0xFFFFFF);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(lines.Count(), before + 1);
    lines.LineBitmap(0x00FF00, 0xFFFFFF);
    EXPECT_EQ(lines.Count(), before + 2);
    // The low byte of a colour is red, so 0x0000FF is red. The image is read after another pair
    // was added, so adding one must not move those already stored.
    EXPECT_EQ(QColor(a.pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(a.pixel(1, 0)), QColor(Qt::white));
}

TEST(Resources, CursorsGlyphsAndColours)
{
    EXPECT_GT(crRightArrow(), 0);
    EXPECT_GT(crDragSelCopy(), crRightArrow());
    EXPECT_GT(FindFreeCursorIndex(), crDragSelCopy());
    EXPECT_EQ(ScreenCursor(-4).shape(), Qt::IBeamCursor);
    EXPECT_EQ(ScreenCursor(crRightArrow()).shape(), Qt::BitmapCursor);
    EXPECT_EQ(DefaultDigitImages().size(), 10);
    EXPECT_EQ(DefaultDigitImages().front().size(), QSize(8, 11));
    EXPECT_EQ(DefaultMarkImages().size(), 6);
    EXPECT_EQ(DefaultMarkImages().front().size(), QSize(11, 11));
    EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(0x800000), QColor(0, 0, 128));
    EXPECT_STREQ(BoxClipboardFormat, "application/x-teditor-box");
}

} // namespace
