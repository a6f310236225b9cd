// The SQL formatter: its layouts under every setting, and its promise that whatever the
// text, every literal, name, body, comment and operator comes out as it went in (or the
// call refuses), without a crash or hang; its guard, checked on generated statements
// against the statement scanner of the data-access layer.
#include "sqlwork/sqlformat.h"

#include "core/fmainservices.h"
#include "core/ktoptions.h"
#include "platform/db/dbsqllex.h"
#include "sqlwork/sqlformatguard.h"
#include "support/bounded.h"
#include "support/messagesink.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringList>

namespace {

struct Opt {
    // As the layouts below show, 1 moves commas or AND to the line end, keeps items on one line,
    // or puts keywords at the left. For the two case settings 0 means capitals, 1 small letters
    // and 2 as typed. The defaults are keywords in capitals and names as typed.
    int Indent = 4, ItemReturn = 0, ReservePos = 0, CommaPos = 0, AndPos = 0, ReserveTrans = 0, ItemTrans = 2;
    TFormatOption get() const
    {
        // Each setting is copied by name, so the tests do not depend on the order of the fields in
        // TFormatOption, nor on the global FormatOption.
        TFormatOption o;
        o.Indent = Indent;
        o.ItemReturn = ItemReturn;
        o.ReservePos = ReservePos;
        o.CommaPos = CommaPos;
        o.AndPos = AndPos;
        o.ReserveTrans = ReserveTrans;
        o.ItemTrans = ItemTrans;
        return o;
    }
};

Opt commaEnd() { Opt o; o.CommaPos = 1; return o; }
Opt andEnd() { Opt o; o.AndPos = 1; return o; }
Opt oneLine() { Opt o; o.ItemReturn = 1; return o; }
Opt leftKeys() { Opt o; o.ReservePos = 1; return o; }
// Three settings at once, so that a narrower indent is also checked together with the change of
// case.
Opt lowerIndent2() { Opt o; o.ReserveTrans = 1; o.ItemTrans = 1; o.Indent = 2; return o; }
Opt lowerKeysUpperNames() { Opt o; o.ReserveTrans = 1; o.ItemTrans = 0; return o; }
// Applies to single words. A keyword of two words is still written in capitals: the layout
// "KeysAsTyped" turns "group by a" into "GROUP BY a".
Opt keysAsTyped() { Opt o; o.ReserveTrans = 2; return o; }
Opt upperNames() { Opt o; o.ItemTrans = 0; return o; }

// Lines of a text, "·" standing for a blank at either end of a line as in the examples.
QString lines(const QString &text)
{
    QStringList out;
    // \r\n stands first in the pattern, so a CRLF counts as one line end and not as two with an
    // empty line between them.
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        // Blanks at the start become dots first, then those at the end, going back no further than
        // lead. A line of blanks alone is done by the first loop. Blanks inside a line stay: "
        // , b " becomes "·····, b·".
        qsizetype lead = 0;
        while (lead < line.size() && line[lead] == u' ')
            line[lead++] = u'·';
        for (qsizetype k = line.size() - 1; k >= lead && line[k] == u' '; --k)
            line[k] = u'·';
        out << line;
    }
    return out.join(u'/');
}

// Lists in three clauses and one AND: enough to tell the comma, AND, one-line and left-aligned
// settings apart by the same statement.
const QString kSimple = QStringLiteral("select a, b, c from t1, t2 where a = 1 and b = 2 order by a, b");
const QString kSample = QStringLiteral(
    "/* 表示サンプル */\r\nBEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 WHERE "
    "S01.COL01 = S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 AND COL2 IS NOT "
    "NULL ORDER BY COL1, COL2 DESC; END;");
// No line of it is indented, so every indentation in the expected result comes from the formatter.
const QString kProcedure = QStringLiteral(
    "CREATE OR REPLACE PROCEDURE p(a integer) IS\r\nv integer;\r\nBEGIN\r\nIF a = 1 THEN\r\nv := 1;\r\n"
    "ELSE\r\nv := 2;\r\nEND IF;\r\nWHILE v < 10 LOOP\r\nv := v + 1;\r\nEND LOOP;\r\nEXCEPTION\r\n"
    "WHEN others THEN\r\nRAISE;\r\nEND;");

struct Layout {
    // Also becomes the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char *name;
    Opt opt;
    QString input;
    QString expected; // lines joined by "/", "·" for a blank at a line's end
};

// With the default settings keywords end at column 6, the width of SELECT, which puts two blanks
// before FROM, one before WHERE and three before AND. Items start at column 7 with the comma at 6,
// so ",b" has six blanks before it; with the comma at the line end, "b" has seven. After ORDER BY
// the items start at column 10 and the comma stands at 9. A dot at a line's end is a blank the
// formatter really leaves there, for instance after a closing parenthesis, and belongs to the
// expected result.
const Layout kLayouts[] = {
    {"ListsAndConditions", {}, kSimple,
     "SELECT a/······,b/······,c/··FROM t1/······,t2/·WHERE a = 1/···AND b = 2/·ORDER BY a/·········,b"},
    {"CommaEndsLine", commaEnd(), kSimple,
     "SELECT a,/·······b,/·······c/··FROM t1,/·······t2/·WHERE a = 1/···AND b = 2/·ORDER BY a,/··········b"},
    {"AndEndsLine", andEnd(), kSimple,
     "SELECT a/······,b/······,c/··FROM t1/······,t2/·WHERE a = 1 AND/·······b = 2/·ORDER BY a/·········,b"},
    {"ItemsOnOneLine", oneLine(), kSimple, "SELECT a, b, c/··FROM t1, t2/·WHERE a = 1 AND b = 2/·ORDER BY a, b"},
    {"KeywordsLeft", leftKeys(), kSimple,
     "SELECT a/······,b/······,c/FROM   t1/······,t2/WHERE  a = 1/AND    b = 2/ORDER BY a/········,b"},
    {"Insert", {}, QStringLiteral("insert into t (a, b) values (1, 'x')"),
     "INSERT INTO t/·······(a/·······,b)/VALUES (1/·······,'x')"},
    {"Update", {}, QStringLiteral("update t set a = 1, b = 'x' where c = 3"),
     "UPDATE t/···SET a = 1/······,b = 'x'/·WHERE c = 3"},
    {"OuterJoinAndBetween", {},
     QStringLiteral("SELECT * FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE a.y BETWEEN 1 AND 2"),
     "SELECT */··FROM a/··LEFT OUTER/··JOIN b ON a.x = b.x/·WHERE a.y BETWEEN 1 AND 2"},
    {"LeftJoinOneLine", {}, QStringLiteral("select * from a left join b on a.x = b.x"),
     "SELECT */··FROM a/··LEFT JOIN b ON a.x = b.x"},
    {"OptionsSample", {}, kSample,
     "/* 表示サンプル *//BEGIN/····SELECT S01.COL01/··········,S01.COL02/······FROM SAMPLE01 S01/"
     "··········,SMAPLE02 S02/·····WHERE S01.COL01 = S02.COL1/·······AND S01.COL2 IS NOT NULL/"
     "·····GROUP BY COL1/····HAVING COL1 > 1/·······AND COL2 IS NOT NULL/·····ORDER BY COL1/"
     "·············,COL2 DESC;·/END;"},
    {"OptionsSampleLowerIndent2", lowerIndent2(), kSample,
     "/* 表示サンプル *//begin/··select s01.col01/········,s01.col02/····from sample01 s01/"
     "········,smaple02 s02/···where s01.col01 = s02.col1/·····and s01.col2 is not null/"
     "···group by col1/··having col1 > 1/·····and col2 is not null/···order by col1/"
     "···········,col2 desc;·/end;"},
    {"Procedure", {}, kProcedure,
     "CREATE OR REPLACE PROCEDURE p(a INTEGER)·/IS/····v INTEGER;/BEGIN/····IF a = 1 THEN/"
     "········v := 1;/····ELSE/········v := 2;/····END IF;·/····WHILE v < 10 LOOP/········v := v + 1;/"
     "····END LOOP;·/EXCEPTION/····WHEN others THEN/········RAISE;/END;"},
    {"Empty", {}, QString(), ""},
    {"OnlyBlanks", {}, QStringLiteral("  \r\n\t \r\n"), ""},
    {"LiteralKeepsCase", {}, QStringLiteral("select 'abc' from t"), "SELECT 'abc'/··FROM t"},
    {"QuotedNameKeepsCase", upperNames(), QStringLiteral("select \"Ab\", Cd from t"),
     "SELECT \"Ab\"/······,CD/··FROM T"},
    {"KeysLowerNamesUpper", lowerKeysUpperNames(), QStringLiteral("SELECT a FROM t WHERE x = 1 ORDER BY a"),
     "select A/··from T/·where X = 1/·order by A"},
    {"KeysAsTyped", keysAsTyped(), QStringLiteral("select a from t where x = 1 group by a"),
     "select a/··from t/·where x = 1/·GROUP BY a"},
    {"ForUpdate", {}, QStringLiteral("select a from t for update"), "SELECT a/··FROM t/···FOR UPDATE"},
    {"SemicolonAlone", {}, QStringLiteral("select a from t\r\n;"), "SELECT a/··FROM t/;"},
    {"SubqueryAtMargin", {}, QStringLiteral("select a from t where b in (select c from u)"),
     "SELECT a/··FROM t/·WHERE b IN(/SELECT c/··FROM u)"},
    {"CommentAfterComma", {}, QStringLiteral("select a, -- first\r\nb from t"),
     "SELECT a/······,-- first/·······b/··FROM t"},
    {"NoBreakInsideParentheses", {}, QStringLiteral("select count(*), max(a) from t"),
     "SELECT count(*)·/······,max(a)·/··FROM t"},
    {"WordAfterParenthesis", {}, QStringLiteral("select a from t where upper(name) like 'A%'"),
     "SELECT a/··FROM t/·WHERE upper(NAME)LIKE 'A%'"},
    {"TabsBecomeBlanks", {}, QStringLiteral("begin\r\n\t\tx\t:= 1;\r\nend;"), "BEGIN/····x := 1;/END;"},
    // A comma at a line end still breaks the list with the comma at the line end.
    {"CommaEndsLineAcrossLines", commaEnd(), QStringLiteral("select a,\r\nb from t"),
     "SELECT a,/·······b/··FROM t"},
};

class FormatLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(FormatLayout, GivesTheLayout)
{
    const Layout &c = GetParam();
    const QString out = FormatSQL(c.input, c.opt.get());
    // Compared as std::string so that a failure prints readable text.
    EXPECT_EQ(lines(out).toStdString(), c.expected.toStdString());
    // A second check that does not depend on the expected text: even a layout written down wrongly
    // above could not hide a lost or altered token.
    EXPECT_EQ(SQLFormatChange(c.input, out), QString());
}

INSTANTIATE_TEST_SUITE_P(SQLFormat, FormatLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// The frame's format command reaches the formatter through its seam, with the global settings.
TEST(SQLFormat, FrameCommandUsesTheGlobalSettings)
{
    // Both the options and the handler are global. The guard puts them back on every way out, so
    // later tests do not see this one's values.
    const TFormatOption saved = FormatOption;
    const TFormatSQLHandler previous = SetFormatSQLHandler(&FormatSQLByOptions);
    const auto restore = qScopeGuard([&] {
        SetFormatSQLHandler(previous);
        FormatOption = saved;
    });
    FormatOption.CommaPos = 1;
    // The call with one argument goes through the installed handler and FormatOption, while the
    // other tests call the form with two arguments, which takes its options directly.
    EXPECT_EQ(lines(FormatSQL(QStringLiteral("select a, b from t"))).toStdString(), "SELECT a,/·······b/··FROM t");
}

// Texts that would have been broken by a formatter reading quote characters alone.
const char *const kHostile[] = {
    "select 'it''s -- not a comment', b from t where c = 'x' -- it's a comment\r\nand d = 1",
    "select a /* don't */, b from t where x = 1",
    "select E'a\\'b -- c', d from t",
    "select $$ it's ; select 1 $$ , $fn$ a'b $fn$ from t",
    "select \"a \"\"b\"\" -- c\", 'x' 'y' from t",
    "select 'a'\r\n'b' from t where a = -1 and b = - -1 and c </**/= 2",
    "select a--b\r\n, c from t",
    "select 1.5e-3, 1e+2, a-1, x::int, $1, :p from t",
    "update t set a = 'it''s', b = E'\\\\' where c /* ' */ = 1; select 1",
    "select U&\"d\\0061t\", B'101', X'ff', n'x' from t",
    "select a /* unterminated",
    "insert into t (a, b) values (1, '-- x'), (2, '/* y')",
    "select a from t where b in (1, 2) or c between 1 and 2 and d like 'x%' escape '\\'",
    "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql;",
    "select straße, ÄBC, é from t where ü = 1",
    "end if end loop end; end if; begin begin end end",
    "select a from t\r\n-- c\r\n;\r\n;\r\nselect",
    "select a, -- x\r\n-- y\r\nb from t where a = 1 -- z\r\nand b = 2 -- w\r\n",
    // Keyword pairs written as one text only when their second word really follows.
    "select a, b from t order b a group /* c */ by a",
    "insert ; into t values (1); insert into into values (2)",
    // A ";" alone on its line after a comment ending in blanks: the blanks are the comment's.
    "select s-- \n;\r\nselect 1",
};

TEST(SQLFormat, KeepsTheTokensOfHostileTexts)
{
    // Seven settings that between them move commas, AND, items and keywords and change case both
    // ways. Each text runs through all of them, since a token may be broken in one layout only.
    const Opt settings[] = {{}, commaEnd(), andEnd(), oneLine(), leftKeys(), lowerIndent2(), upperNames()};
    for (const char *input : kHostile) {
        const QString text = QString::fromUtf8(input);
        for (const Opt &o : settings) {
            QString out;
            // out is declared outside the macro because the assignment happens in the macro's own
            // block. A refusal counts as a failure here: these texts are unusual but complete, and
            // an open comment is no open literal.
            ASSERT_NO_THROW(out = FormatSQL(text, o.get())) << input;
            EXPECT_EQ(SQLFormatChange(text, out), QString()) << input << "\n-> " << out.toStdString();
        }
    }
}

// Text that ends inside a literal was most likely written for standard_conforming_strings
// = off and is read here with it on: the formatter refuses it, says why, and the frame's
// command gives the text back unchanged.
TEST(SQLFormat, RefusesTextThatEndsInsideALiteral)
{
    const struct {
        const char *name;
        const char *text;
        const char *line;
    } cases[] = {
        {"backslash quotes", "select 'it\\'s' as a;\r\nselect 'x y' as b", "2"},
        {"an open literal", "select 'unterminated", "1"},
        {"an open dollar body", "select 1;\r\nselect $tag$ unterminated", "2"},
        {"an open quoted name", "select \"unterminated", "1"},
        {"a dollar body's end glued to name characters", "$$$$$$$$$$up = 5; select $a$x$a$b from t", "1"},
    };
    testsupport::MessageRecorder sink;
    const TFormatSQLHandler previous = SetFormatSQLHandler(&FormatSQLByOptions);
    const auto restore = qScopeGuard([&] { SetFormatSQLHandler(previous); });
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        try {
            // The form with two arguments throws; the one with a single argument, called further
            // down, turns the same refusal into a warning.
            FormatSQL(text, Opt{}.get());
            ADD_FAILURE() << c.name << ": formatted";
        } catch (const ESQLFormatError &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.line) + QStringLiteral(" 行目の文字列定数")))
                << c.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("standard_conforming_strings"))) << c.name;
        }
        const qsizetype before = sink.requests().size();
        // The caller can put the result back into the editor without a check of its own, because a
        // refusal returns the text as it came.
        EXPECT_EQ(FormatSQL(text), text) << c.name;
        // Exactly one message per refusal. The count is taken before the call because the recorder
        // keeps those of the earlier cases.
        ASSERT_EQ(sink.requests().size(), before + 1) << c.name;
        EXPECT_EQ(sink.last().Flags, MB_ICONWARNING) << c.name;
    }
}

// The guard's verdict on a text and a changed copy: empty when only layout and the case
// of names changed, otherwise where the input's first changed token is.
TEST(SQLFormatGuard, SeesEveryChangeButLayoutAndNameCase)
{
    struct Case {
        const char *name;
        const char *before;
        const char *after;
        // Names the line and the token as they stand in the input, not in the changed copy. A line
        // end inside a token is shown as blanks, one for each of its two characters, as in 'a'
        // 'b'. If the copy only has tokens too many, the end of the input is named.
        const char *change; // empty: none
    } const cases[] = {
        {"layout and name case", "select a,b\r\nfrom t", "SELECT a\r\n     , B\r\n  FROM T", ""},
        {"literal text", "select 'a'", "select 'A'", "1 行目の「'a'」"},
        {"quoted name", "select \"a\"", "select \"A\"", "1 行目の「\"a\"」"},
        {"a line comment swallowing code", "select a -- c\nb", "select a -- c b", "1 行目の「-- c」"},
        {"an operator split", "select a <= b", "select a < = b", "1 行目の「<=」"},
        {"an operator the server splits anyway", "select a =- b", "select a = - b", ""},
        {"an operator it does not", "select a @- b", "select a @ - b", "1 行目の「@-」"},
        {"only ASCII letters fold", "select ä", "select Ä", "1 行目の「ä」"},
        {"a dollar body", "select $$x$$", "select $$X$$", "1 行目の「$$x$$」"},
        {"a dollar tag beyond ASCII", "select $a・b$ x $a・b$", "select $a・b$ X $a・b$", "1 行目の「$a・b$ x $a・b$」"},
        {"U& split from its literal", "select U&'\\0041'", "select U & '\\0041'", "1 行目の「U&'\\0041'」"},
        {"an exponent split", "select 1.5e-3", "select 1.5e - 3", "1 行目の「1.5e-3」"},
        {"a number re-cased", "select 1.5e-3", "select 1.5E-3", "1 行目の「1.5e-3」"},
        {"a := split", "select f(x := 2)", "select f(x : = 2)", "1 行目の「:=」"},
        {"a :: split", "select x::int", "select x: :int", "1 行目の「::」"},
        {"a literal's parts joined on one line", "select 'a'\r\n'b'", "select 'a' 'b'", "1 行目の「'a'  'b'」"},
        {"an E'' escape", "select E'\\'' , 1", "select E'\\''  ,  1", ""},
        {"a nested comment", "select /* a /* b */ c */ 1", "select /* a /* b */ c */\r\n1", ""},
        {"a nested comment cut", "select /* a /* b */ c */ 1", "select /* a /* b */\r\nc */ 1", "1 行目の「/* a /* b */ c */」"},
        {"bit strings", "select B'01', X'1f'", "select B'01' , X'1f'", ""},
        {"a prefix split", "select X'1f'", "select X '1f'", "1 行目の「X'1f'」"},
        {"a token added", "select a", "select a b", "1 行目の末尾"},
        {"a token lost", "select a\nfrom t", "select a", "2 行目の「from」"},
    };
    // Operators follow the server's rule: one that ends in - or + stays whole only if it also
    // holds a character such as @, ~ or !. So "=-" is already two tokens and may be pulled apart,
    // while "@-" is one and may not. Case is free for ASCII letters of plain names only.
    for (const Case &c : cases)
        EXPECT_EQ(SQLFormatChange(QString::fromUtf8(c.before), QString::fromUtf8(c.after)), QString::fromUtf8(c.change))
            << c.name;
}

// The texts that were changed or broken, each kept byte for byte by the formatter.
TEST(SQLFormat, KeepsLiteralsNamesAndOperatorsAsWritten)
{
    // A blank may go around a token but never into one: "a>1.5e-3" becomes "A > 1.5e-3" with the
    // exponent whole. Two literals form one value only across a line end, so 'x' and 'y' must stay
    // on separate lines. The lines of a dollar body keep their own indentation, whatever the
    // Indent setting.
    const struct {
        const char *name;
        Opt opt;
        QString input;
        QString expected;
    } cases[] = {
        {"a dollar body right after [", upperNames(), QStringLiteral("select array[$$ a ; b $$]"),
         "SELECT ARRAY[$$ a ; b $$]"},
        {"an exponent right after [", {}, QStringLiteral("select array[1.5e-3], a from t"),
         "SELECT array[1.5e-3]/······,a/··FROM t"},
        {"an exponent in a condition", upperNames(), QStringLiteral("select a from t where a>1.5e-3 and b<1E+2"),
         "SELECT A/··FROM T/·WHERE A > 1.5e-3/···AND B < 1E+2"},
        {"a Unicode literal", {}, QStringLiteral("select U&'\\0041' from t where a=U&'\\0042'"),
         "SELECT U&'\\0041'/··FROM t/·WHERE a = U&'\\0042'"},
        {"a Unicode name", upperNames(), QStringLiteral("select U&\"d\\0061t\" from t"),
         "SELECT U&\"d\\0061t\"/··FROM T"},
        {"named arguments", {}, QStringLiteral("select f(x := 2, y => 3) from t where g(x := 1) > 0"),
         "SELECT f(x := 2, y => 3)·/··FROM t/·WHERE g(x := 1) > 0"},
        {"an assignment in a block", {}, QStringLiteral("begin\r\nx:=1;\r\nend;"), "BEGIN/····x:=1;/END;"},
        {"a dollar tag beyond ASCII", upperNames(),
         QStringLiteral("create function f() returns int as $a・b$\r\nbegin\r\n  return 1;\r\nend $a・b$ language sql"),
         "CREATE FUNCTION F() RETURNS INT AS $a・b$/begin/··return 1;/end $a・b$ LANGUAGE SQL"},
        {"a literal continued on the next line", {}, QStringLiteral("select a from t where b = 'x'\r\n'y' and c = 1"),
         "SELECT a/··FROM t/·WHERE b = 'x'/'y'/···AND c = 1"},
        {"bit and escape strings", upperNames(), QStringLiteral("select b'01', x'1F', e'\\'' from t"),
         "SELECT b'01'/······,x'1F'/······,e'\\''/··FROM T"},
    };
    for (const auto &c : cases) {
        QString out;
        // The result is compared whole, because these cases fix the layout around the token as
        // well as the token itself.
        ASSERT_NO_THROW(out = FormatSQL(c.input, c.opt.get())) << c.name;
        EXPECT_EQ(lines(out).toStdString(), c.expected.toStdString()) << c.name;
    }
}

// Statements built from the tokens the server reads in the most ways: every kind of
// literal, name, body, number, operator and comment, joined by blanks or line ends, in
// queries, data changes and routine bodies.
class TrickySQL {
public:
    // A fixed seed makes the same build produce the same scripts in every run, so a failing
    // statement can be found again.
    explicit TrickySQL(quint32 seed) : m_rng(seed) {}

    QString script(int statements)
    {
        QString text;
        // About one statement in three gets its ";" alone on a line, which the formatter lays out
        // differently from one that ends its line.
        for (int i = 0; i < statements; ++i)
            text += statement() + (pick(3) == 0 ? QStringLiteral("\r\n;\r\n") : QStringLiteral(";\r\n"));
        return text;
    }

private:
    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return int(m_rng.bounded(n)); }
    // N is taken from the array, so an entry added to one of the lists below is picked without any
    // other change.
    template <std::size_t N>
    QString one(const char *const (&list)[N])
    {
        return QString::fromUtf8(list[pick(int(N))]);
    }
    // Between two tokens: one blank, more, a line end, or a comment that ends its line.
    QString gap()
    {
        // Doubled entries are weights: three of the eight are a single blank. The line comment has
        // to bring its own line end, or it would swallow the token that follows.
        static const char *const gaps[] = {" ", " ", " ", "  ", "\r\n", "\r\n  ", " /* c /* d */ */ ", " -- x\r\n"};
        return one(gaps);
    }
    QString name()
    {
        // The single letters e, u, b, x and n are names here, but glued to a quote they would
        // begin another kind of literal. "select_" starts with a keyword without being one.
        static const char *const names[] = {"a", "t1", "\"Mixed \"\"q\"\"\"", "U&\"d\\0061t\"", "日本語", "a$b",
                                            "_x", "x・y", "select_", "e", "u", "b", "x", "n"};
        QString n = one(names);
        // One name in four is qualified, so the dot meets quoted and non-ASCII names as well.
        if (pick(4) == 0)
            n = QStringLiteral("s.") + n;
        return n;
    }
    QString literal()
    {
        static const char *const literals[] = {
            "'it''s'", "E'a\\'b\\\\'", "e'x'", "B'101'", "X'1F'", "N'n'", "U&'\\0041'",
            "U&'!0041' UESCAPE '!'", "'a'\r\n'b'", "'a' -- c\r\n  'b'", "$$ x ; y $$", "$a$ $$ ' $a$",
            "$a・b$ select ; 'x $a・b$", "$_1$x$_1$", "1", "1.5", ".5", "1.5e-3", "1E+10", "2.", "$1", ":p",
            "'--'", "'/*'", "''",
        };
        return one(literals);
    }
    QString op()
    {
        // "@-" is one operator and "=-" is read as two, so both sides of the server's rule for a
        // closing minus occur.
        static const char *const ops[] = {"=", "<>", "<=", ">=", "!=", "||", "@>", "->", "->>", "#>>", "~~*",
                                          "@-", "=-", "*", "/", "%", "^", "+", "-", "<", ">"};
        return one(ops);
    }
    QString operand(int depth = 0)
    {
        // Below depth 2 only a name or a literal can be picked, which ends the recursion. The
        // other choices pass depth + 1 on, also through expression, so nesting cannot grow without
        // limit.
        switch (depth > 2 ? pick(2) : pick(8)) {
        case 0: return name();
        case 1: return literal();
        case 2: return QStringLiteral("f(x := ") + operand(depth + 1) + QStringLiteral(", y => ") + operand(depth + 1) + u')';
        case 3: return QStringLiteral("array[") + operand(depth + 1) + u',' + gap() + operand(depth + 1) + u']';
        case 4: return name() + QStringLiteral("[1:2]");
        case 5: return u'(' + expression(depth + 1) + u')';
        case 6: return operand(depth + 1) + QStringLiteral("::int");
        // The minus stands directly before the literal, where a formatter might take it for part
        // of the number or of an operator before it.
        default: return QStringLiteral("-") + literal();
        }
    }
    QString expression(int depth = 0)
    {
        QString e = operand(depth);
        // Adds none, one or two further operands. With a gap on both sides of the operator it can
        // never fuse with its neighbours into another token.
        for (int k = pick(3); k > 0; --k)
            e += gap() + op() + gap() + operand(depth);
        return e;
    }
    QString condition()
    {
        QString c = expression();
        for (int k = pick(3); k > 0; --k)
            c += gap() + (pick(2) ? QStringLiteral("and") : QStringLiteral("or")) + gap() + expression();
        return c;
    }
    QString list(int items)
    {
        // The first item is always written, so the list is never empty; items counts the whole
        // list, not the additions.
        QString l = expression();
        for (int k = 1; k < items; ++k)
            l += u',' + gap() + expression();
        return l;
    }
    QString statement()
    {
        switch (pick(6)) {
        case 0:
            // The select has a gap at every joint, so a comment or line end can part any keyword
            // from what follows. The other statements use mostly fixed blanks and leave the
            // variety to their expressions.
            return QStringLiteral("select") + gap() + list(1 + pick(3)) + gap() + QStringLiteral("from") + gap() + name()
                + gap() + QStringLiteral("where") + gap() + condition() + gap() + QStringLiteral("order by")
                + gap() + list(1 + pick(2));
        case 1:
            return QStringLiteral("insert into ") + name() + QStringLiteral(" (a, b) values (") + list(2) + u')';
        case 2:
            return QStringLiteral("update ") + name() + QStringLiteral(" set a =") + gap() + expression()
                + QStringLiteral(", b = ") + expression() + QStringLiteral(" where ") + condition();
        case 3:
            return QStringLiteral("delete from ") + name() + QStringLiteral(" where ") + condition();
        case 4:
            // To the scanner the whole routine body is one token. It can hold any generated
            // expression, since none of the literals contains $body$ and so none can end it early.
            return QStringLiteral("create function f() returns int as $body$\r\nbegin\r\n  if ") + condition()
                + QStringLiteral(" then\r\n    x := ") + expression() + QStringLiteral(";\r\n  end if;\r\nend\r\n$body$ language plpgsql");
        default:
            // The bare block reaches the layout for BEGIN, IF and END, where := is an assignment
            // and not a named argument.
            return QStringLiteral("begin\r\nx :=") + gap() + expression() + QStringLiteral(";\r\nif ") + condition()
                + QStringLiteral(" then y := 1; end if;\r\nend");
        }
    }

    QRandomGenerator m_rng;
};

// Every generated script is formatted under every setting without a refusal, so the
// layout never needed the guard; and the guard reads each script token for token as the
// data-access layer's scanner of the server's rules does: a blank between two of its
// tokens changes nothing, a blank inside one, or a letter re-cased inside a literal, is
// seen.
TEST(SQLFormatGuard, GeneratedStatementsFormatAndAgreeWithTheScanner)
{
    const Opt settings[] = {{}, commaEnd(), andEnd(), oneLine(), leftKeys(), lowerIndent2(), upperNames()};
    TrickySQL generate(20261213);
    // A generator of its own for the split positions, so that the number of tokens checked has no
    // influence on the scripts that follow.
    QRandomGenerator rng(7);
    int formatted = 0, tokens = 0;
    for (int round = 0; round < 300; ++round) {
        const QString text = generate.script(3);
        for (const Opt &o : settings) {
            try {
                const QString out = FormatSQL(text, o.get());
                ++formatted;
                EXPECT_FALSE(out.trimmed().isEmpty());
            } catch (const ESQLFormatError &e) {
                // The exception is caught to print the script with the reason. formatted is not
                // raised then, so the count at the end fails too.
                ADD_FAILURE() << e.message().toStdString() << "\n" << text.toStdString();
            }
        }
        TSQLLexer lexer(text);
        TSQLToken t;
        while (lexer.Next(t)) {
            // Only the blanks between tokens are skipped. Comments are tokens to the guard and go
            // through the same checks as code.
            if (t.Kind == TSQLTokenKind::Space)
                continue;
            ++tokens;
            // (A blank after a line comment would be part of it.)
            QString apart = text;
            // The blank behind the token goes in first, because inserting at Pos would move End.
            // For a token from 7 to 9 the blanks go to 9 and then to 7; in the other order the
            // second would land inside it.
            if (t.Kind != TSQLTokenKind::LineComment)
                apart.insert(t.End(), u' ');
            apart.insert(t.Pos, u' ');
            ASSERT_EQ(SQLFormatChange(text, apart), QString()) << text.mid(t.Pos, t.Len).toStdString() << "\n" << text.toStdString();
            if (t.Len > 1) {
                QString split = text;
                // The place lies strictly inside the token. With a length of 3, bounded(2) gives 0
                // or 1, so the blank goes after the first or the second character.
                split.insert(t.Pos + 1 + qsizetype(rng.bounded(int(t.Len - 1))), u' ');
                ASSERT_NE(SQLFormatChange(text, split), QString()) << text.mid(t.Pos, t.Len).toStdString();
            }
            if (t.Kind == TSQLTokenKind::String || t.Kind == TSQLTokenKind::DollarBody) {
                QString recased = text;
                // Starts one character in, which leaves the opening quote, dollar or prefix letter
                // as it is and changes only what follows.
                for (qsizetype k = t.Pos + 1; k < t.End(); ++k)
                    recased[k] = recased[k].isLower() ? recased[k].toUpper() : recased[k].toLower();
                // A literal without letters, such as '--', comes back the same; there is no change
                // to see then.
                if (recased != text) {
                    EXPECT_NE(SQLFormatChange(text, recased), QString()) << text.mid(t.Pos, t.Len).toStdString();
                }
            }
        }
    }
    EXPECT_EQ(formatted, 300 * int(std::size(settings)));
    // A scanner that stopped early would leave the loop with few checks and no failure. 900
    // statements must give more than 10000 tokens.
    EXPECT_GT(tokens, 10000);
}

TEST(SQLFormat, ArbitraryBytesEndWithoutCrash)
{
    QRandomGenerator rng(42);
    // Mostly characters that open, close or continue a token, and letters from which keywords can
    // form, so that short random texts often reach the formatter's special cases.
    const QString alphabet = QStringLiteral(" \t\r\n'\"$-/*(),;<=>!:.eEabcSELECTFROMWHEREANDBEGINENDIFLOOP\\ä");
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int len = int(rng.bounded(80));
        // About one character in eight is any 16-bit unit at all, which includes the null
        // character and halves of surrogate pairs. The length runs from 0 to 79, so empty text
        // occurs as well.
        for (int k = 0; k < len; ++k)
            text += rng.bounded(8) == 0 ? QChar(char16_t(rng.bounded(0x10000))) : alphabet[rng.bounded(int(alphabet.size()))];
        try {
            const QString out = FormatSQL(text, Opt{}.get());
            // If the formatter returns at all, the guard has to agree that nothing but layout and
            // the case of names changed.
            ASSERT_EQ(SQLFormatChange(text, out), QString()) << text.toStdString();
        } catch (const ESQLFormatError &) {
            // refusing is allowed; returning a changed statement is not
        }
    }
}

// A walk that went back over the line would never end on 10 MB: the test gives up after two
// minutes (bench_sqlformat measures the 10 MB line beside the 1 MB one).
TEST(SQLFormat, TenMegabyteLineReturns)
{
    struct Run {
        QString line, out, unterminated, unterminatedOut;
    };
    // The callable copies this pointer, so the strings live as long as it does, even when the test
    // has given up waiting and left.
    auto run = std::make_shared<Run>();
    // Holds a doubled quote, a comment, a BETWEEN-free condition and a semicolon, but no line end,
    // so the repeated text stays one single line with many statements.
    const QString piece = QStringLiteral("select a, 'x''y' /* c */ , b from t where c = 1 and d = 2; ");
    while (run->line.size() < 10 * 1024 * 1024)
        run->line += piece;
    // An open comment instead of an open literal, because the latter would be refused and never
    // reach the layout. It makes one token of more than ten million characters.
    run->unterminated = QStringLiteral("select /* ") + QString(10 * 1024 * 1024, u'x');
    // The limit is 120000 milliseconds. Being an ASSERT, it ends the test on a timeout, so the
    // results are not read while they may still be being written.
    ASSERT_TRUE(testsupport::EndsWithin(
        [run] {
            run->out = FormatSQL(run->line, Opt{}.get());
            run->unterminatedOut = FormatSQL(run->unterminated, Opt{}.get());
        },
        120000));
    // The comparison runs outside the time limit, which covers the two calls of the formatter
    // alone.
    EXPECT_EQ(SQLFormatChange(run->line, run->out), QString());
    EXPECT_EQ(SQLFormatChange(run->unterminated, run->unterminatedOut), QString());
}

} // namespace
