// The comment scanner: which lines carry a comment, the state carried between lines, the
// colouring of a line and the width of a tab.
#include "monitor/commentscan.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Runs the scanner's functions on fixed strings, without a server or a window. LineHasComment
// takes the state a line starts in and overwrites it with the state the next line inherits;
// CommentLines does the same over a whole text, so texts can be fed one after another through one
// variable. CommentColouring also begins from a given state, while TabFillWidth depends on nothing
// but the text before the tab.
TEST(CommentScan, LineHasComment)
{
    const struct {
        QString Line;
        int Start;
        bool Has;
        int End;
    } cases[] = {
        {u"SELECT 1;"_s, csCode, false, csCode},
        {u"x := 1; -- 件数"_s, csCode, true, csLine},
        {u"/* start"_s, csCode, true, csBlock},
        {u"inside only"_s, csBlock, true, csBlock},
        {u"end */ y := 2;"_s, csBlock, true, csCode},
        {u"/* a */ b"_s, csCode, true, csCode},
        {u"s := '-- not a comment';"_s, csCode, false, csCode},
        {u"s := 'it''s';"_s, csCode, false, csCode},
        {u"\"odd--name\" := 1;"_s, csCode, false, csCode},
        {u"s := 'open"_s, csCode, false, csLiteral},
        {u"still -- in literal';"_s, csLiteral, false, csCode},
        {u"\"open name"_s, csCode, false, csName},
        {u"-/ * - not markers"_s, csCode, false, csCode},
        {u"*/"_s, csCode, false, csCode},
        // Dollar quoting is not recognised: a marker inside it still counts.
        {u"$$ -- $$"_s, csCode, true, csLine},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        int state = c.Start;
        EXPECT_EQ(LineHasComment(c.Line, state), c.Has);
        EXPECT_EQ(state, c.End);
    }
}

TEST(CommentScan, LinesCarryTheStateAndALineCommentEndsWithItsLine)
{
    // \r\n, a lone \r and a lone \n each end one line, and the final \n adds no empty seventh
    // line.
    const QString source = u"CREATE FUNCTION f()\r\n-- 先頭\r/* one\ntwo\r\nthree */\nx := '--';\n"_s;
    EXPECT_EQ(SourceLines(source),
              (QStringList{u"CREATE FUNCTION f()"_s, u"-- 先頭"_s, u"/* one"_s, u"two"_s, u"three */"_s, u"x := '--';"_s}));
    int state = csCode;
    const QList<TCommentLine> found = CommentLines(source, state);
    ASSERT_EQ(found.size(), 4);
    const int lines[] = {2, 3, 4, 5};
    const int starts[] = {csCode, csLine, csBlock, csBlock};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(found.at(i).Line, lines[i]);
        EXPECT_EQ(found.at(i).StartState, starts[i]);
    }
    EXPECT_EQ(found.at(1).Text, u"/* one"_s);
    EXPECT_EQ(state, csCode);

    // An open block comment carries into the next text.
    state = csCode;
    CommentLines(u"/* never closed"_s, state);
    EXPECT_EQ(state, csBlock);
    // Plain code counts here because the block is still open.
    EXPECT_EQ(CommentLines(u"code"_s, state).size(), 1);
}

TEST(CommentScan, Colouring)
{
    const auto marks = [](const QString &Line, int Start) {
        QString out;
        for (bool g : CommentColouring(Line, Start))
            out += g ? u'g' : u'.';
        return out;
    };
    EXPECT_EQ(marks(u"a -- b"_s, csCode), u"..gggg"_s);
    EXPECT_EQ(marks(u"a /* b */ c"_s, csCode), u"..ggggggg.."_s);
    EXPECT_EQ(marks(u"b */ c"_s, csBlock), u"gggg.."_s);
    EXPECT_EQ(marks(u"'--' x"_s, csCode), u"......"_s);
    EXPECT_EQ(marks(u"\"/*\" -- y"_s, csCode), u".....gggg"_s);
    // Marks stop at the first line break, so six characters give two.
    EXPECT_EQ(marks(u"ab\r\ncd"_s, csCode), u".."_s);
}

TEST(CommentScan, TabFillWidth)
{
    // The fill is the tab size minus the width modulo the tab size, and a full-width character
    // takes two cells: 漢字a is 5 wide, so a tab of 2 fills 1. At a stop the fill is a whole tab,
    // not 0.
    const struct {
        QString Before;
        int Tab;
        int Fill;
    } cases[] = {
        {QString(), 4, 4}, {u"a"_s, 4, 3}, {u"abcd"_s, 4, 4}, {u"漢"_s, 4, 2},
        {u"ｱ"_s, 4, 3},    {u"a\tb"_s, 4, 3}, {u"abc"_s, 8, 5}, {u"漢字a"_s, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Before.toStdString());
        EXPECT_EQ(TabFillWidth(c.Before, c.Tab), c.Fill);
    }
}
