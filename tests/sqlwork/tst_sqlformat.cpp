// The SQL formatter: its layouts under every setting, and its promise that whatever the
// text, the result reads as the same tokens (or the call refuses), without a crash or hang.
#include "sqlwork/sqlformat.h"

#include "core/fmainservices.h"
#include "core/ktoptions.h"
#include "support/bounded.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringList>

namespace {

struct Opt {
    int Indent = 4, ItemReturn = 0, ReservePos = 0, CommaPos = 0, AndPos = 0, ReserveTrans = 0, ItemTrans = 2;
    TFormatOption get() const
    {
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
Opt lowerIndent2() { Opt o; o.ReserveTrans = 1; o.ItemTrans = 1; o.Indent = 2; return o; }
Opt lowerKeysUpperNames() { Opt o; o.ReserveTrans = 1; o.ItemTrans = 0; return o; }
Opt keysAsTyped() { Opt o; o.ReserveTrans = 2; return o; }
Opt upperNames() { Opt o; o.ItemTrans = 0; return o; }

// Lines of a text, "·" standing for a blank at either end of a line as in the examples.
QString lines(const QString &text)
{
    QStringList out;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        qsizetype lead = 0;
        while (lead < line.size() && line[lead] == u' ')
            line[lead++] = u'·';
        for (qsizetype k = line.size() - 1; k >= lead && line[k] == u' '; --k)
            line[k] = u'·';
        out << line;
    }
    return out.join(u'/');
}

const QString kSimple = QStringLiteral("select a, b, c from t1, t2 where a = 1 and b = 2 order by a, b");
const QString kSample = QStringLiteral(
    "/* 表示サンプル */\r\nBEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 WHERE "
    "S01.COL01 = S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 AND COL2 IS NOT "
    "NULL ORDER BY COL1, COL2 DESC; END;");
const QString kProcedure = QStringLiteral(
    "CREATE OR REPLACE PROCEDURE p(a integer) IS\r\nv integer;\r\nBEGIN\r\nIF a = 1 THEN\r\nv := 1;\r\n"
    "ELSE\r\nv := 2;\r\nEND IF;\r\nWHILE v < 10 LOOP\r\nv := v + 1;\r\nEND LOOP;\r\nEXCEPTION\r\n"
    "WHEN others THEN\r\nRAISE;\r\nEND;");

struct Layout {
    const char *name;
    Opt opt;
    QString input;
    QString expected; // lines joined by "/", "·" for a blank at a line's end
};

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
    EXPECT_EQ(lines(out).toStdString(), c.expected.toStdString());
    EXPECT_TRUE(SameSQLTokens(c.input, out));
}

INSTANTIATE_TEST_SUITE_P(SQLFormat, FormatLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// The frame's format command reaches the formatter through its seam, with the global settings.
TEST(SQLFormat, FrameCommandUsesTheGlobalSettings)
{
    const TFormatOption saved = FormatOption;
    const TFormatSQLHandler previous = SetFormatSQLHandler(&FormatSQLByOptions);
    const auto restore = qScopeGuard([&] {
        SetFormatSQLHandler(previous);
        FormatOption = saved;
    });
    FormatOption.CommaPos = 1;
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
    "select 'unterminated",
    "select a /* unterminated",
    "select $tag$ unterminated",
    "select \"unterminated",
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
    // A dollar body's end glued to name characters.
    "$$$$$$$$$$up = 5; select $a$x$a$b from t",
};

TEST(SQLFormat, KeepsTheTokensOfHostileTexts)
{
    const Opt settings[] = {{}, commaEnd(), andEnd(), oneLine(), leftKeys(), lowerIndent2(), upperNames()};
    for (const char *input : kHostile) {
        const QString text = QString::fromUtf8(input);
        for (const Opt &o : settings) {
            QString out;
            ASSERT_NO_THROW(out = FormatSQL(text, o.get())) << input;
            EXPECT_TRUE(SameSQLTokens(text, out)) << input << "\n-> " << out.toStdString();
        }
    }
}

TEST(SQLFormat, TokenComparisonSeesChanges)
{
    struct Case { const char *a; const char *b; bool same; } const cases[] = {
        {"select a", "SELECT   A", true},
        {"select 'a'", "select 'A'", false},          // literal text
        {"select \"a\"", "select \"A\"", false},      // quoted name
        {"select a -- c\nb", "select a -- c b", false}, // a line comment swallowing code
        {"select a <= b", "select a < = b", false},     // an operator split
        {"select ä", "select Ä", false},                // only ASCII letters fold
        {"select $$x$$", "select $$X$$", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SameSQLTokens(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a;
}

TEST(SQLFormat, ArbitraryBytesEndWithoutCrash)
{
    QRandomGenerator rng(42);
    const QString alphabet = QStringLiteral(" \t\r\n'\"$-/*(),;<=>!:.eEabcSELECTFROMWHEREANDBEGINENDIFLOOP\\ä");
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int len = int(rng.bounded(80));
        for (int k = 0; k < len; ++k)
            text += rng.bounded(8) == 0 ? QChar(char16_t(rng.bounded(0x10000))) : alphabet[rng.bounded(int(alphabet.size()))];
        try {
            const QString out = FormatSQL(text, Opt{}.get());
            ASSERT_TRUE(SameSQLTokens(text, out)) << text.toStdString();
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
    auto run = std::make_shared<Run>();
    const QString piece = QStringLiteral("select a, 'x''y' /* c */ , b from t where c = 1 and d = 2; ");
    while (run->line.size() < 10 * 1024 * 1024)
        run->line += piece;
    run->unterminated = QStringLiteral("select '") + QString(10 * 1024 * 1024, u'x');
    ASSERT_TRUE(testsupport::EndsWithin(
        [run] {
            run->out = FormatSQL(run->line, Opt{}.get());
            run->unterminatedOut = FormatSQL(run->unterminated, Opt{}.get());
        },
        120000));
    EXPECT_TRUE(SameSQLTokens(run->line, run->out));
    EXPECT_EQ(run->unterminatedOut, QStringLiteral("SELECT ") + run->unterminated.mid(7));
}

} // namespace
