// Line ends through the editor: what the editor gives back (every line end CR LF) gets the
// line ends the text had where its lines are still there, and LF where the user made one,
// judged change by change, without ever losing a line the editor showed.
#include "controls/lineends.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The text as the program's editor gives it back: every line end CR LF.
QString asEditorGives(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    return text.replace(u"\n"_s, u"\r\n"_s);
}

TEST(LineEnds, EveryLineEndTheUserDidNotMakeIsTheTextsOwn)
{
    const struct {
        const char *what;
        QString original;
        QString edited; // as the user leaves it, line ends as the editor gives them
        QString expected;
    } cases[] = {
        {"unchanged LF", u"a\nb"_s, u"a\r\nb"_s, u"a\nb"_s},
        {"unchanged CR LF", u"a\r\nb\r\n"_s, u"a\r\nb\r\n"_s, u"a\r\nb\r\n"_s},
        {"unchanged lone CR", u"a\rb"_s, u"a\r\nb"_s, u"a\rb"_s},
        {"unchanged mixed", u"a\nb\r\nc\rd"_s, u"a\r\nb\r\nc\r\nd"_s, u"a\nb\r\nc\rd"_s},
        {"a letter added at the end", u"a\nb"_s, u"a\r\nbx"_s, u"a\nbx"_s},
        {"a letter added to a CR LF text", u"a\r\nb\r\nc"_s, u"a\r\nbx\r\nc"_s, u"a\r\nbx\r\nc"_s},
        {"a typed line end is LF", u"a\r\nb"_s, u"a\r\nb\r\nc"_s, u"a\r\nb\nc"_s},
        {"a line split in two", u"one\r\ntwo\r\nthree"_s, u"one\r\ntw\r\no\r\nthree"_s, u"one\r\ntw\no\r\nthree"_s},
        {"two lines joined", u"one\r\ntwo\nthree"_s, u"onetwo\r\nthree"_s, u"onetwo\nthree"_s},
        {"a line deleted", u"a\r\nb\nc"_s, u"a\r\nc"_s, u"a\r\nc"_s},
        {"a line inserted", u"a\r\nc"_s, u"a\r\nb\r\nc"_s, u"a\r\nb\nc"_s},
        {"edits far apart keep the lines between",
         u"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7"_s, u"1\r\nnew\r\n2\r\n3\r\n4\r\n5\r\n6x\r\n7"_s,
         u"1\r\nnew\n2\r\n3\r\n4\r\n5\r\n6x\r\n7"_s},
        {"a line end at the end typed", u"a\r\nb"_s, u"a\r\nb\r\n"_s, u"a\r\nb\n"_s},
        {"the final line end removed", u"a\r\nb\r\n"_s, u"a\r\nb"_s, u"a\r\nb"_s},
        {"everything replaced is the user's", u"x\r\ny"_s, u"p\r\nq\r\nr"_s, u"p\nq\nr"_s},
        {"an empty text", QString(), QString(), QString()},
        {"typed into an empty text", QString(), u"a\r\nb"_s, u"a\nb"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TLineEndKeeper(c.original).Value(c.edited), c.expected) << c.what;
        // What the editor gives back unchanged is the text itself.
        EXPECT_EQ(TLineEndKeeper(c.original).Value(asEditorGives(c.original)), c.original) << c.what;
    }
}

// The editor's text after each change, followed one change at a time: a line end is told
// by what each change did to it, and the value keeps every line the editor showed.
TEST(LineEnds, EachChangeKeepsTheLinesTheEditorShows)
{
    const struct {
        const char *what;
        QString original;
        QStringList steps; // the editor's text after each change, line ends as it gives them
        QString expected;
    } cases[] = {
        {"a break typed after a lone CR keeps the empty line", u"a\r"_s, {u"a\r\n\r\n"_s}, u"a\r\r\n"_s},
        {"a line deleted between a lone CR and an empty line", u"a\rb\n\nc"_s, {u"a\r\n\r\nc"_s},
         u"a\r\r\nc"_s},
        {"a break typed where a selected break was", u"ab\rcd"_s, {u"axd"_s, u"ax\r\nd"_s}, u"ax\nd"_s},
        {"a break typed over a selection holding one", u"ab\rcd"_s, {u"a\r\nd"_s}, u"a\nd"_s},
        {"typed on after a break that replaced a selected one", u"ab\rcd"_s, {u"axd"_s, u"ax\r\nd"_s, u"ax\r\nyd"_s},
         u"ax\nyd"_s},
        {"a break over a selection holding one, seen as one change", u"ab\rcd"_s, {u"ax\r\nd"_s, u"ax\r\nyd"_s},
         u"ax\nyd"_s},
        {"a selection holding a line end deleted, then a break typed", u"ab\rcd"_s,
         {u"ad"_s, u"axd"_s, u"ax\r\nd"_s, u"ax\r\nyd"_s}, u"ax\nyd"_s},
        {"both lines beside a line end retyped", u"x\ry"_s, {u"X\r\ny"_s, u"X\r\nY"_s}, u"X\rY"_s},
        {"lines changed in place by one change", u"ab\rcd\ref"_s, {u"AB\r\nCD\r\nEF"_s}, u"AB\rCD\rEF"_s},
        {"undone, the text is as it was", u"a\rb"_s, {u"ab"_s, u"a\r\nb"_s}, u"a\rb"_s},
        {"undone part way, the line ends of that time", u"a\rb\rc"_s, {u"a\r\nbc"_s, u"abc"_s, u"a\r\nbc"_s},
         u"a\rbc"_s},
        {"a line moved down keeps its line end", u"one\rtwo\nthree"_s, {u"one\r\n\r\ntwo\r\nthree"_s},
         u"one\r\r\ntwo\nthree"_s},
        {"an emptied line between lone CRs", u"a\rb\rc"_s, {u"a\r\n\r\nc"_s}, u"a\r\rc"_s},
    };
    for (const auto &c : cases) {
        TLineEndKeeper keeper(c.original);
        for (const QString &step : c.steps)
            keeper.Follow(step);
        const QString value = keeper.Value(c.steps.last());
        EXPECT_EQ(value, c.expected) << c.what;
        // As many lines as the editor showed.
        EXPECT_EQ(asEditorGives(value), c.steps.last()) << c.what;
    }
}

// A change known to replace a piece of the text whole (a paste over a selection, its
// deletion) takes the piece's line ends with it, however like the old the new text looks;
// a piece only changed in the case of its letters keeps them; a change of another shape
// than the one announced is judged by the texts.
TEST(LineEnds, APieceReplacedWholeTakesItsLineEnds)
{
    const struct {
        const char *what;
        QString original;
        qsizetype from, to; // in the editor's text, its line ends CR LF
        QString edited;
        QString expected;
    } cases[] = {
        {"a line end pasted over a selected lone CR", u"ab\rcd"_s, 1, 5, u"ax\r\nyd"_s, u"ax\nyd"_s},
        {"a paste that begins as the selection did", u"ab\rcd"_s, 1, 5, u"ab\r\nyd"_s, u"ab\nyd"_s},
        {"the selection deleted", u"ab\rcd\ref"_s, 1, 5, u"ad\r\nef"_s, u"ad\ref"_s},
        {"the selection's letters upper-cased", u"ab\rcd"_s, 1, 5, u"aB\r\nCd"_s, u"aB\rCd"_s},
        {"a change elsewhere", u"ab\rcd\ref"_s, 1, 5, u"ab\r\ncd\r\nefX"_s, u"ab\rcd\refX"_s},
    };
    for (const auto &c : cases) {
        TLineEndKeeper keeper(c.original);
        keeper.Replacing(c.from, c.to);
        keeper.Follow(c.edited);
        EXPECT_EQ(keeper.Value(c.edited), c.expected) << c.what;
    }
}

// A paste brings the line ends of the text pasted: CR LF and lone CR stay as they were,
// at the caret or over a selection, in a text that had none of its own before; an LF is
// one as the user makes. A change other than the one announced is judged by the texts.
TEST(LineEnds, APasteBringsTheLineEndsOfTheTextPasted)
{
    const struct {
        const char *what;
        QString original;
        qsizetype from, to; // in the editor's text, its line ends CR LF
        QString pasted;
        QString edited;
        QString expected;
    } cases[] = {
        {"CR LF at the caret in a text of LFs", u"a\nb"_s, 1, 1, u"x\r\ny"_s, u"ax\r\ny\r\nb"_s, u"ax\r\ny\nb"_s},
        {"a lone CR into an empty text", QString(), 0, 0, u"x\r"_s, u"x\r\n"_s, u"x\r"_s},
        {"mixed ends over a selection holding a lone CR", u"ab\rcd"_s, 1, 5, u"1\r\n2\r3\n4"_s,
         u"a1\r\n2\r\n3\r\n4d"_s, u"a1\r\n2\r3\n4d"_s},
        {"LF only, into a text of LFs", u"a\nb"_s, 1, 1, u"x\ny"_s, u"ax\r\ny\r\nb"_s, u"ax\ny\nb"_s},
        {"over a line end that looks the same", u"a\rb"_s, 1, 3, u"\r\n"_s, u"a\r\nb"_s, u"a\r\nb"_s},
        {"a change of another shape", u"ab\rcd"_s, 1, 1, u"x\r\ny"_s, u"ab\r\ncdz"_s, u"ab\rcdz"_s},
    };
    for (const auto &c : cases) {
        TLineEndKeeper keeper(c.original);
        QString current = c.original;
        current.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, u"\r\n"_s);
        keeper.Pasting(current, c.from, c.to, c.pasted);
        keeper.Follow(c.edited);
        EXPECT_EQ(keeper.Value(c.edited), c.expected) << c.what;
    }
    // A paste refused or not made is forgotten: the next change is judged as if it was
    // never announced.
    TLineEndKeeper announced(u"a\rb"_s);
    announced.Pasting(u"a\r\nb"_s, 1, 1, u"\r\n"_s);
    announced.Replacing(-1, -1);
    TLineEndKeeper typed(u"a\rb"_s);
    for (TLineEndKeeper *keeper : {&announced, &typed})
        keeper->Follow(u"a\r\n\r\nb"_s);
    EXPECT_EQ(announced.Value(u"a\r\n\r\nb"_s), typed.Value(u"a\r\n\r\nb"_s));
}

// A copy of a piece of the editor's text is that piece of the value: its line ends as the
// value has them, typed ones LF.
TEST(LineEnds, ACopyTakesThePieceOfTheValue)
{
    const struct {
        const char *what;
        QString original;
        QString edited;
        qsizetype from, to; // in the editor's text
        QString expected;
    } cases[] = {
        {"all of a text of every kind of end", u"1\r\n2\n3\r4"_s, u"1\r\n2\r\n3\r\n4"_s, 0, 10, u"1\r\n2\n3\r4"_s},
        {"from inside a line to inside another", u"ab\rcd\r\nef"_s, u"ab\r\ncd\r\nef"_s, 1, 9, u"b\rcd\r\ne"_s},
        {"a line end alone", u"ab\rcd"_s, u"ab\r\ncd"_s, 2, 4, u"\r"_s},
        {"a typed line end", u"ab\rcd"_s, u"ab\r\ncd\r\nx"_s, 4, 9, u"cd\nx"_s},
        {"a text of LFs", u"a\nb"_s, u"a\r\nb"_s, 0, 4, u"a\nb"_s},
        {"nothing", u"a\rb"_s, u"a\r\nb"_s, 1, 1, QString()},
    };
    for (const auto &c : cases) {
        TLineEndKeeper keeper(c.original);
        EXPECT_EQ(keeper.ValueOf(c.edited, c.from, c.to), c.expected) << c.what;
    }
}

} // namespace
