// The SQL window's reading of its text: statements and their lines, remark lines, the
// final ";" rule, the parameter grid's type names and the error locator's words.
#include "sqlwork/fsqltext.h"

#include "platform/db/dbsqltext.h"
#include "support/bounded.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    // Also used as the test's name in the suite, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    QStringList lines;
    // Each statement as "start-end:text" with lines joined by "|".
    QStringList expected;
};

// Line numbers count from 0. The statement's text is the last argument filled in, so a "%1" inside
// it would not be replaced by a later one.
QString describe(const TRunStatement &s)
{
    return QStringLiteral("%1-%2:%3").arg(s.StartLine).arg(s.EndLine).arg(s.Lines.join(u'|'));
}

// Holds no state; it exists to tie the cases below to the test body.
class Splitting : public testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, CutsAtSeparatorLinesOnly)
{
    const SplitCase &c = GetParam();
    // The whole list is compared at once, so a missing, extra or misplaced statement fails as well
    // as a wrong text.
    QStringList got;
    for (const TRunStatement &s : SplitRunStatements(c.lines))
        got.append(describe(s));
    EXPECT_EQ(got, c.expected) << c.name;
}

// A separator is a line with one ";" and otherwise only blanks or tabs. Its line counts as the end
// of the statement before it but is left out of the text: "select 1", ";" gives 0-1. What follows
// starts on the next line, even if nothing is there, so the empty last statement is 2-1, with its
// start after its end. Empty text still gives one statement, 0-0. Open quotes and comments do not
// hide a separator.
INSTANTIATE_TEST_SUITE_P(
    Statements, Splitting,
    testing::Values(
        SplitCase{"NoSeparatorIsOneStatement", {"select 1", "from t"}, {"0-1:select 1|from t"}},
        SplitCase{"SeparatorBetweenBlanksAndTabs", {"select 1", " \t;  ", "select 2"}, {"0-1:select 1", "2-2:select 2"}},
        SplitCase{"SeparatorWithCommentIsText", {"select 1", "; -- end", "select 2"},
                  {"0-2:select 1|; -- end|select 2"}},
        SplitCase{"TwoSemicolonsAreText", {"select 1", ";;"}, {"0-1:select 1|;;"}},
        SplitCase{"TextEndingInSeparatorLeavesAnEmptyLast", {"select 1", ";"}, {"0-1:select 1", "2-1:"}},
        SplitCase{"EmptyText", {""}, {"0-0:"}},
        SplitCase{"UnterminatedQuoteDoesNotSpanTheSeparator", {"select 'abc", ";", "select 2"},
                  {"0-1:select 'abc", "2-2:select 2"}},
        SplitCase{"UnterminatedDollarQuoteAndComment", {"select $$x", ";", "/* open", ";"},
                  {"0-1:select $$x", "2-3:/* open", "4-3:"}}),
    [](const testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

TEST(RunLines, TheTextAfterTheLastLineEndIsALine)
{
    // Two line ends make three lines, the last one empty. Text without a line end is a single
    // line.
    EXPECT_EQ(RunLinesOfText(QStringLiteral("a\r\nb\r\n")), (QStringList{"a", "b", ""}));
    EXPECT_EQ(RunLinesOfText(QStringLiteral("a")), QStringList{"a"});
}

struct RemarkCase {
    const char *text;
    bool remark;
};

// REM and REMARK count in any case and after leading blanks, but only as whole words: a blank, a
// tab or the end of the line must follow. That is why "REMARKS" and "REMOVE" are SQL text. A "--"
// comment is not a remark line.
TEST(RemarkLines, BlankAndRemLinesOnly)
{
    const RemarkCase cases[] = {
        {"", true},       {"  \t", true},       {"REM", true},         {"rem comment", true},
        {"Rem\tx", true}, {"REMARK x", true},   {"  remark", true},    {"REMARKS", false},
        {"REMOVE", false}, {"select 1", false}, {"-- comment", false},
    };
    for (const RemarkCase &c : cases)
        EXPECT_EQ(IsRemarkLine(QString::fromUtf8(c.text)), c.remark) << c.text;
}

TEST(RemarkLines, StrippedAtBothEndsOnly)
{
    // The first two and last two lines go. "REM inside" stays because SQL stands on both sides of
    // it. Since this is a SELECT, its tabs become blanks and the call returns true.
    QStringList lines = {"REM head", "", "select\ta,", "REM inside", "\tb from t", "  ", "REMARK tail"};
    EXPECT_TRUE(StripRemarkLines(lines));
    EXPECT_EQ(lines, (QStringList{"select a,", "REM inside", " b from t"}));

    // The blank line at the top is still removed, but the result is false for an UPDATE.
    QStringList update = {"", "update t", "\tset a = 1"};
    EXPECT_FALSE(StripRemarkLines(update));
    EXPECT_EQ(update, (QStringList{"update t", "\tset a = 1"})); // tabs stay outside a SELECT

    // With no SQL line to stop at, the list ends up empty.
    QStringList onlyRemarks = {"REM a", "", "REMARK b"};
    StripRemarkLines(onlyRemarks);
    EXPECT_TRUE(onlyRemarks.isEmpty());
}

// Cuts the same ends as StripRemarkLines but leaves tabs alone, even in a SELECT. The last line, a
// lone tab, counts as blank and goes.
TEST(RemarkLines, TrimmingLeavesTheSQLLinesAsWritten)
{
    QStringList lines = {"REM head", "select\ta,", "REM inside", "\tb from t", "\t"};
    TrimRemarkLines(lines);
    EXPECT_EQ(lines, (QStringList{"select\ta,", "REM inside", "\tb from t"}));
}

struct SemicolonCase {
    const char *name;
    const char *text;
    // Passed in by hand, so these cases don't depend on how ClassifyStatement reads the text.
    TDBCommandKind kind;
    const char *expected;
};

class FinalSemicolon : public testing::TestWithParam<SemicolonCase> {};

TEST_P(FinalSemicolon, FollowsTheStatementKind)
{
    const SemicolonCase &c = GetParam();
    EXPECT_EQ(TextWithoutFinalSemicolon(QString::fromUtf8(c.text), c.kind), QString::fromUtf8(c.expected));
}

// When the ";" is removed, blanks around the statement go too: "select 1; " becomes "select 1".
// With no ";" the text comes back unchanged, trailing blank included. For CREATE the check for a
// function looks at upper case only, so the lower case form loses its final ";". Inner semicolons
// stay in both forms. SET and other kinds are returned as they are.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FinalSemicolon,
    testing::Values(
        SemicolonCase{"SelectLosesIt", "select 1; ", skSelect, "select 1"},
        SemicolonCase{"SelectWithoutOne", "select 1 ", skSelect, "select 1 "},
        SemicolonCase{"InsertLosesIt", " insert into t values (1);", skInsert, "insert into t values (1)"},
        SemicolonCase{"UpperCaseFunctionKeepsIt", "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;",
                      skCreate, "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;"},
        SemicolonCase{"LowerCaseFunctionLosesIt", "create function f() returns int as $$ select 1; $$ language sql;",
                      skCreate, "create function f() returns int as $$ select 1; $$ language sql"},
        SemicolonCase{"CreateTableLosesIt", "CREATE TABLE t (a int);", skCreate, "CREATE TABLE t (a int)"},
        SemicolonCase{"SetKeepsIt", "set search_path to public;", skSet, "set search_path to public;"},
        SemicolonCase{"OtherKeepsIt", "do $$ begin null; end $$;", skOther, "do $$ begin null; end $$;"}),
    [](const testing::TestParamInfo<SemicolonCase> &info) { return std::string(info.param.name); });

// Text pasted from a script that ends each statement with ";" at the line end is several
// statements; a ";" that belongs to a literal, a body, a rule's action list or a final
// ";" is not.
TEST(SeveralStatements, ASemicolonWithCodeAfterItOutsideLiteralsAndBodies)
{
    // The answer is true once code stands on both sides of a ";" that really separates. Comments,
    // line ends and further semicolons are not code, so ";savepoint s1;; -- x" is one statement
    // while "select 1;;\r\n; select 2" is several. Parentheses shield a ";" only while they are
    // open: the rule's action list is one statement, but the ";" after "create table f(a int)"
    // separates. A BEGIN ATOMIC body is shielded up to its END.
    const struct {
        const char *name;
        const char *text;
        bool several;
    } cases[] = {
        {"one statement", "insert into t values (1)", false},
        {"a final semicolon", "insert into t values (1);", false},
        {"a final semicolon and a comment", "insert into t values (1); -- done\r\n/* end */", false},
        {"two lines each ended", "insert into t values (1);\r\ninsert into t values (2);", true},
        {"two on one line", "select 1; select 2", true},
        {"in a literal", "select 'a;b'", false},
        {"in a quoted name", "select 1 as \"a;b\"", false},
        {"in a comment", "select 1 -- a; b\r\n", false},
        {"in a dollar body", "do $$ begin perform 1; end $$", false},
        {"a rule's action list", "create rule r as on insert to t do also (select 1; select 2)", false},
        {"a standard routine body",
         "create or replace function f() returns int language sql begin atomic select 1; end;", false},
        {"a standard procedure body", "CREATE PROCEDURE p() BEGIN ATOMIC INSERT INTO t VALUES (1); END", false},
        {"a table then a query", "create table f(a int); select 1", true},
        {"empty statements around one", ";savepoint s1;; -- x", false},
        {"empty statements between two", "select 1;;\r\n; select 2", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HoldsSeveralStatements(QString::fromUtf8(c.text)), c.several) << c.name;
}

// The text is judged by how it begins, with CREATE in either case. One blank in front changes the
// answer, so trimming the text before the call would change the result.
TEST(ParamCreation, OffForCreateStatements)
{
    EXPECT_FALSE(CreatesParams(QStringLiteral("create function f() ...")));
    EXPECT_FALSE(CreatesParams(QStringLiteral("CREATE")));
    EXPECT_TRUE(CreatesParams(QStringLiteral(" CREATE table")));   // leading blanks count
    EXPECT_TRUE(CreatesParams(QStringLiteral("select :a")));
}

struct TypeCase {
    const char *name;
    TFieldType kind;
    // False means the name was not recognised and ftString is the fallback. "text" gives ftString
    // too, so only this flag tells it from "uuid".
    bool known;
};

// The precision is part of the name, as in "time(6) without time zone", and an array name gives
// the type of its elements.
TEST(BindTypes, NamesAndTheirKinds)
{
    const TypeCase cases[] = {
        {"smallint", ftSmallint, true},
        {"integer", ftInteger, true},
        {"bigint", ftLargeint, true},
        {"numeric", ftBCD, true}, // exact: never through a floating-point value
        {"real", ftFloat, true},
        {"double precision", ftFloat, true},
        {"serial", ftLongWord, true},
        {"bigserial", ftLongWord, true},
        {"character varying", ftString, true},
        {"text", ftString, true},
        {"time(6) without time zone", ftTime, true},
        {"timestamp(6) without time zone", ftTimeStamp, true},
        {"date", ftDate, true},
        {"boolean", ftBoolean, true},
        {"integer[]", ftInteger, true},
        {"Integer", ftString, false}, // names compare exactly
        {"uuid", ftString, false},
        {"", ftString, false},
    };
    for (const TypeCase &c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag
        // fails.
        bool known = !c.known;
        EXPECT_EQ(FieldTypeOfTypeName(QString::fromUtf8(c.name), &known), c.kind) << c.name;
        EXPECT_EQ(known, c.known) << c.name;
    }
}

struct WordCase {
    const char *text;
    const char *word;
    // Index from 0 into the text, or -1 when the word is not found.
    int at;
};

// Case is ignored and both sides of the word must be free of name characters. In "select col10,
// col1 from t" the match at 7 is refused because a 0 follows, and the one at 14 is taken. A dot or
// a quote is a valid border, so the quoted name is found at 8, just after its quote. Both
// characters of a line end are counted, giving 3 for "a\r\ncol1". An empty word is never found.
TEST(ErrorLocator, WholeWordsInUpperCase)
{
    const WordCase cases[] = {
        {"select col1 from t", "COL1", 7},
        {"select col10, col1 from t", "col1", 14},
        {"select t.col1 from t", "col1", 9},
        {"select xcol1 from t", "col1", -1},
        {"select \"Col1\" from t", "col1", 8},
        {"col1", "col1", 0},
        {"a\r\ncol1", "col1", 3},
        {"select 1", "", -1},
    };
    for (const WordCase &c : cases)
        EXPECT_EQ(FindWholeWord(QString::fromUtf8(c.text), QString::fromUtf8(c.word)), c.at) << c.text;
}

TEST(ErrorLocator, TableNamesAndColumnNames)
{
    // An unquoted name loses its ";" and is put in upper case; a quoted one loses its quotes and
    // keeps its case.
    EXPECT_EQ(NormaliseTableName(QStringLiteral("emp;")), QStringLiteral("EMP"));
    EXPECT_EQ(NormaliseTableName(QStringLiteral("\"Emp\"")), QStringLiteral("Emp"));
    // The name comes back without its quotes. A message that has no colon gives an empty string,
    // not an error.
    EXPECT_EQ(ErrorColumnName(QStringLiteral("ORA-00904: \"ENAMEX\": invalid identifier")), QStringLiteral("ENAMEX"));
    EXPECT_EQ(ErrorColumnName(QStringLiteral("no colon")), QString());
}

TEST(StatusTexts, ElapsedTimeAndRowsAffected)
{
    EXPECT_EQ(ElapsedTimeText(0), QStringLiteral("処理時間(HH:MM:SS.Ms)：00:00:00.000"));
    // 3723004 ms is 3600000 + 2 * 60000 + 3 * 1000 + 4, so 1 hour, 2 minutes, 3 seconds and 4 ms.
    // Each part is padded with zeros.
    EXPECT_EQ(ElapsedTimeText(3723004), QStringLiteral("処理時間(HH:MM:SS.Ms)：01:02:03.004"));
    EXPECT_EQ(RowsAffectedText(3), QStringLiteral(" SQLを実行しました。\n(対象：3 レコード )"));
}

// The readers the run puts a statement through before it is sent finish quickly on
// texts whose quotes, dollar quotes and comments never close.
TEST(UnterminatedText, NeverHangsTheReaders)
{
    // Besides plain open quotes there are near misses: a closing tag cut short, a nested comment
    // closed once, an escaped quote and a ":" with no name. The last text has 200000 characters
    // after its open quote, so a reader that starts over at each character shows up as slow.
    const QStringList texts = {
        QStringLiteral("select 'abc"), QStringLiteral("select \"abc"), QStringLiteral("select $$abc"),
        QStringLiteral("select $tag$abc$ta"), QStringLiteral("select /* abc"), QStringLiteral("select /* /* */"),
        QStringLiteral("select -- abc"), QStringLiteral("select E'\\'"), QStringLiteral("select :"),
        QStringLiteral("'") + QString(200000, u'x'),
    };
    // A reader that never ends fails here after a minute instead of hanging the program.
    EXPECT_TRUE(testsupport::EndsWithin(
        [texts] {
            for (const QString &text : texts) {
                // Built anew for each text, because StripRemarkLines changes the list in place and
                // SplitRunStatements then reads what is left.
                QStringList lines = RunLinesOfText(text);
                StripRemarkLines(lines);
                SplitRunStatements(lines);
                ClassifyStatement(text);
                MaskNonCode(text);
                // An exception is an acceptable end for such text, since only finishing counts
                // here. Catching it lets the remaining reader and texts run.
                try {
                    ParseParams(text);
                } catch (...) {
                }
                // Uses the kind ClassifyStatement finds for the broken text, so the two are also
                // run together.
                TextWithoutFinalSemicolon(text, ClassifyStatement(text));
            }
        },
        60000));
}

} // namespace
