// Statement text without a server: parameter names, statement kinds, error
// positions, and the errors the layer's housekeeping drops.
#include "platform/db/dbcodec.h"
#include "platform/db/dberror.h"
#include "platform/db/dbsqltext.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the functions that read SQL text on the client: they rewrite parameters, classify
// statements, tell what a text does to a transaction, find savepoints, relations and routines, and
// normalise line ends. Each check is a table row with a text and the expected answer. Some tables
// feed parameterized suites, where a row becomes a test of its own, and others are walked in a
// loop inside one test. Several predicates take the result of TransactionEffect together with the
// same text, so the effect has to be computed first. The tests at the end cover error messages
// that may be dropped and the skipping and blanking of literals and comments.
struct ParamCase {
    const char *name;
    // Kept as a zero-terminated UTF-16 literal, so rows can hold letters of any script; the tests
    // turn it into a QString with fromUtf16, which stops at the terminator.
    const char16_t *sql;
    // Expected names in order of first appearance, each listed once. Plain names are in upper
    // case, so ":Schema = :SCHEMA" gives one entry, while a quoted name keeps its own case, as "My
    // Name" does.
    QStringList params;
    const char16_t *server;
};

// The class is empty because all it adds is the type of the row. Suites made from it carry the
// prefix of their instantiation, as in Rule/ParamNames, so a test filter for "ParamNames.*"
// reaches the plain TEST cases of that name and not these rows.
class ParamNames : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ParamNames, AreFoundAndReplaced)
{
    const ParamCase &c = GetParam();
    const TDBStatementText t = ParseParams(QString::fromUtf16(c.sql));
    // Names and text are compared together because they depend on each other: the n-th name is the
    // value sent for $n. From ":b, :a, :b" come the names B and A and the text "$1, $2, $1"; a
    // list sorted in another way would bind the values to the wrong places.
    EXPECT_EQ(t.paramNames, c.params);
    EXPECT_EQ(t.server, QString::fromUtf16(c.server));
}

// The lambda at the end turns the row's name into part of the test's name. GoogleTest takes only
// ASCII letters, digits and underscores there and wants each name once per suite, which is why
// these names have no blanks. A text that already holds $1 pushes the named parameters behind it
// even when numbered places are not asked for: "SELECT $1, :a" gives ":a" the place $2, as sharing
// $1 would tie two different values together.
INSTANTIATE_TEST_SUITE_P(
    Rule, ParamNames,
    ::testing::Values(
        ParamCase{"FullWidthDigitsBelongToTheName", u"a = :値１ AND b = :p2",
                  {u"値１"_s, u"P2"_s}, u"a = $1 AND b = $2"},
        ParamCase{"FullWidthDigitsKept", u"x = :p１０", {u"P１０"_s}, u"x = $1"},
        ParamCase{"ArabicIndicDigitEndsTheName", u"x = :p\u0661", {u"P"_s}, u"x = $1\u0661"},
        ParamCase{"CircledDigitEndsTheName", u"x = :ab\u2460", {u"AB"_s}, u"x = $1\u2460"},
        ParamCase{"CaseInsensitive", u":Schema = :SCHEMA", {u"SCHEMA"_s}, u"$1 = $1"},
        ParamCase{"OrderOfFirstAppearance", u":b, :a, :b", {u"B"_s, u"A"_s}, u"$1, $2, $1"},
        ParamCase{"KanaAndKanji", u"v = :ひらがなカタカナ漢字", {u"ひらがなカタカナ漢字"_s}, u"v = $1"},
        ParamCase{"OtherScripts", u":δέλτα + :жук", {u"ΔΈΛΤΑ"_s, u"ЖУК"_s}, u"$1 + $2"},
        ParamCase{"DollarHashUnderscore", u":a_b$c#d", {u"A_B$C#D"_s}, u"$1"},
        ParamCase{"DottedNames", u"x = :tbl.col", {u"TBL.COL"_s}, u"x = $1"},
        ParamCase{"QuotedNameAsWritten", u"x = :\"My Name\"", {u"My Name"_s}, u"x = $1"},
        ParamCase{"EmptyQuotedNameIsNoMarker", u"x = :\"\"a:y, \"b\"", {},
                  u"x = :\"\"a:y, \"b\""},
        ParamCase{"EmptyQuotedNameAlone", u"SELECT :\"\"", {}, u"SELECT :\"\""},
        ParamCase{"EmptyQuotedNameBeforeAMarker", u"SELECT :\"\", :p", {u"P"_s}, u"SELECT :\"\", $1"},
        ParamCase{"QuotedNameOfOneQuote", u"x = :\"\"\"\"", {u"\""_s}, u"x = $1"},
        ParamCase{"UnterminatedQuotedName", u"x = :\"ab", {}, u"x = :\"ab"},
        ParamCase{"BlankEndsTheName", u"x=:p AND y", {u"P"_s}, u"x=$1 AND y"},
        ParamCase{"CastIsNoMarker", u"SELECT 1::int, :p::text", {u"P"_s}, u"SELECT 1::int, $1::text"},
        ParamCase{"AssignmentIsNoMarker", u"x := 1", {}, u"x := 1"},
        ParamCase{"DigitStartsNoName", u"x = :1", {}, u"x = :1"},
        ParamCase{"ArraySliceIsNoMarker", u"SELECT a[1:2], a[lo:hi] FROM t", {},
                  u"SELECT a[1:2], a[lo:hi] FROM t"},
        ParamCase{"StringLiteral", u"SELECT ':a', :b", {u"B"_s}, u"SELECT ':a', $1"},
        ParamCase{"DoubledQuoteInLiteral", u"SELECT 'it''s :a', :b", {u"B"_s},
                  u"SELECT 'it''s :a', $1"},
        ParamCase{"EscapeString", u"SELECT E'\\' :a', :b", {u"B"_s}, u"SELECT E'\\' :a', $1"},
        ParamCase{"QuotedIdentifier", u"SELECT \":a\" FROM t WHERE x = :b", {u"B"_s},
                  u"SELECT \":a\" FROM t WHERE x = $1"},
        ParamCase{"LineComment", u"SELECT 1 -- :a\n, :b", {u"B"_s}, u"SELECT 1 -- :a\n, $1"},
        ParamCase{"NestedBlockComment", u"/* :a /* :b */ :c */ :d", {u"D"_s},
                  u"/* :a /* :b */ :c */ $1"},
        ParamCase{"DollarQuotedBody", u"CREATE FUNCTION f() AS $$ x := :a $$; :b", {u"B"_s},
                  u"CREATE FUNCTION f() AS $$ x := :a $$; $1"},
        ParamCase{"TaggedDollarBody", u"DO $fn$ :a $$ :b $fn$ :c", {u"C"_s},
                  u"DO $fn$ :a $$ :b $fn$ $1"},
        ParamCase{"PositionalDollarIsNoBody", u"SELECT $1, :a", {u"A"_s}, u"SELECT $1, $2"},
        ParamCase{"DollarTagBeyondAscii", u"SELECT $a・b$ :a $a・b$, :b", {u"B"_s},
                  u"SELECT $a・b$ :a $a・b$, $1"},
        ParamCase{"DollarBodyAfterBracket", u"SELECT array[$$:a$$], :b", {u"B"_s}, u"SELECT array[$$:a$$], $1"},
        ParamCase{"UnicodeEscapeString", u"SELECT U&'\\0041 :a', :b", {u"B"_s}, u"SELECT U&'\\0041 :a', $1"},
        ParamCase{"UnterminatedLiteral", u"SELECT ':a", {}, u"SELECT ':a"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ParamNames, NamesOf255CharactersAreAcceptedLongerOnesRefused)
{
    // The name has exactly the permitted length, and the check below spells the number 255 out, so
    // changing the constant alone makes this test fail.
    const QString ok(MaxParamNameLength, QLatin1Char('a'));
    EXPECT_EQ(ParseParams(QStringLiteral("x = :") + ok).paramNames.first().size(), 255);
    // A try block is used instead of EXPECT_THROW because the error's kind and message are
    // examined afterwards. FAIL leaves the test at once if nothing was thrown. An exception of
    // another type is not caught here and is reported by GoogleTest itself.
    try {
        ParseParams(QStringLiteral("x = :") + ok + QLatin1Char('b'));
        FAIL() << "a 256-character name was accepted";
    } catch (const EDBError &e) {
        EXPECT_EQ(e.Kind(), TDBErrorKind::Client);
        // The message must contain the limit, so that whoever wrote the statement learns how long
        // a name may be.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("255")));
    }
}

TEST(ParamNames, DotsOnlyWhereAllowed)
{
    // With dots refused, the name in ":a.b" stops before the dot and is A. With dots allowed it is
    // A.B, which is also what the first suite gets by leaving the argument out.
    EXPECT_EQ(ParseParams(QStringLiteral(":a.b"), false).paramNames, QStringList{u"A"_s});
    EXPECT_EQ(ParseParams(QStringLiteral(":a.b"), true).paramNames, QStringList{u"A.B"_s});
}

// Uses the same row type as the suite above, but in a class of its own, because a row means
// something different here: the expected names may include numbered places such as "$1".
class NumberedParamNames : public ::testing::TestWithParam<ParamCase> {};

TEST_P(NumberedParamNames, AreTheServersOwnPlaces)
{
    const ParamCase &c = GetParam();
    // The last argument makes the numbers in the text parameters as well. They keep their spelling
    // in the server text, since renumbering them would change which value each one refers to.
    const TDBStatementText t = ParseParams(QString::fromUtf16(c.sql), true, true);
    EXPECT_EQ(t.paramNames, c.params);
    EXPECT_EQ(t.server, QString::fromUtf16(c.server));
}

// A place exists for each number up to the highest used: "x = $3" alone offers $1, $2 and $3,
// because values are sent by position and the first two cannot be skipped. Named parameters are
// numbered after the highest place, so "$1 ... :b" turns ":b" into $2. A number too large to be a
// place offers no names, and the count is held at 65536: after $2147483647 and $99999999999 the
// next name becomes $65537 instead of a number that has overflowed.
INSTANTIATE_TEST_SUITE_P(
    Numbered, NumberedParamNames,
    ::testing::Values(
        ParamCase{"InOrderOfNumber", u"x = $2 AND y = $1", {u"$1"_s, u"$2"_s}, u"x = $2 AND y = $1"},
        ParamCase{"GapsAreStillPlaces", u"x = $3", {u"$1"_s, u"$2"_s, u"$3"_s}, u"x = $3"},
        ParamCase{"NamesFollowTheNumbers", u"x = $1 AND y = :b AND z = $1", {u"$1"_s, u"B"_s},
                  u"x = $1 AND y = $2 AND z = $1"},
        ParamCase{"NoneInLiteralsNamesOrComments",
                  u"SELECT '$1', \"$2\", E'$3' -- $4\n /* $5 */ FROM t", {},
                  u"SELECT '$1', \"$2\", E'$3' -- $4\n /* $5 */ FROM t"},
        ParamCase{"NoneInDollarBodies", u"DO $fn$ $7 $fn$; SELECT $$ $8 $$, $1", {u"$1"_s},
                  u"DO $fn$ $7 $fn$; SELECT $$ $8 $$, $1"},
        ParamCase{"NameCharactersBeforeAreNoPlace", u"SELECT a$1 FROM t", {}, u"SELECT a$1 FROM t"},
        ParamCase{"BeyondTheServersLimitNoneIsOffered", u"x = $70000", {}, u"x = $70000"},
        ParamCase{"NamesAfterANumberBeyondAnyInt", u"x = $2147483647 AND y = $99999999999 AND z = :b", {u"B"_s},
                  u"x = $2147483647 AND y = $99999999999 AND z = $65537"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ParamNames, SurrogatePairLettersBelong)
{
    // U+2000B is a CJK letter outside the basic plane.
    const QString name = QString::fromUcs4(U"p\U0002000B");
    // The letter takes two UTF-16 units, and neither half is a letter by itself. A scan that tests
    // one unit at a time would end the name after "p" and leave the pair behind in the text. Upper
    // case changes the p alone, because the ideograph has no case.
    EXPECT_EQ(ParseParams(QStringLiteral("x = :") + name).paramNames,
              QStringList{name.toUpper()});
}

// The two positions count in different units over different texts, so a mapping has to allow both
// for markers that changed length and for characters outside the basic plane.
struct PositionCase {
    const char *name;
    const char16_t *sql;
    int serverPosition;   // 1-based code points in the rewritten text
    int originalPosition; // 1-based UTF-16 units in the caller's text
};

class ErrorPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ErrorPositions, MapBackToTheCallersText)
{
    const PositionCase &c = GetParam();
    EXPECT_EQ(ParseParams(QString::fromUtf16(c.sql)).OriginalPosition(c.serverPosition),
              c.originalPosition);
}

// "SELECT :longname + y" is sent as "SELECT $1 + y", where y is character 13; the nine units of
// the marker became two, so the original position is 13 + 7 = 20. Position 9 falls on the digit of
// $1 and maps to 8, where the marker begins. The ideograph in the quoted row is one character for
// the server and two units here, which moves 13 to 14. Position 0 means that there is none and
// stays 0.
INSTANTIATE_TEST_SUITE_P(
    Map, ErrorPositions,
    ::testing::Values(
        PositionCase{"NoMarkers", u"SELECT x FROM t", 8, 8},
        PositionCase{"AfterLongMarker", u"SELECT :longname + y", 13, 20},
        PositionCase{"InsideMarker", u"SELECT :longname + y", 9, 8},
        PositionCase{"SurrogatesCountOnce", u"SELECT '\U0002000B', zz", 13, 14},
        PositionCase{"NoPosition", u"SELECT 1", 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The expected kind tells how the statement is to be handled, not just its first word, as the rows
// with RETURNING, INTO and WITH show.
struct KindCase {
    const char *name;
    const char16_t *sql;
    TDBCommandKind kind;
};

class StatementKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(StatementKinds, AreClassified)
{
    EXPECT_EQ(ClassifyStatement(QString::fromUtf16(GetParam().sql)), GetParam().kind);
}

// A WITH takes the kind of the statement after its parts: "WITH x AS (DELETE ...) SELECT" is a
// select, and "WITH x AS (SELECT 1) INSERT" is an insert. An INSERT with RETURNING counts as a
// select because it gives rows back. INTO and FOR matter only outside brackets, so the FOR in
// substring(a FROM 1 FOR 2) is no lock. A statement of a kind without its own value, such as
// TRUNCATE, is skOther; a text without a statement is skUnknown.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StatementKinds,
    ::testing::Values(
        KindCase{"Select", u"select * from t", skSelect},
        KindCase{"BracketedSelect", u"(SELECT 1) UNION (SELECT 2)", skSelect},
        KindCase{"LeadingComments", u"-- note\n/* x */ SELECT 1", skSelect},
        KindCase{"Values", u"VALUES (1)", skSelect},
        KindCase{"Table", u"TABLE t", skSelect},
        KindCase{"Show", u"SHOW search_path", skSelect},
        KindCase{"Explain", u"EXPLAIN ANALYZE UPDATE t SET a = 1", skSelect},
        KindCase{"SelectForUpdate", u"SELECT * FROM t FOR UPDATE", skSelectForLock},
        KindCase{"SelectForNoKeyUpdate", u"SELECT * FROM t FOR NO KEY UPDATE", skSelectForLock},
        KindCase{"ForInsideBrackets", u"SELECT substring(a FROM 1 FOR 2) FROM t", skSelect},
        KindCase{"SelectInto", u"SELECT a, b INTO TEMP t2 FROM t WHERE a > 1", skCreate},
        KindCase{"WithSelectInto", u"WITH x AS (SELECT 1 AS a) SELECT * INTO t2 FROM x", skCreate},
        KindCase{"IntoInsideBrackets", u"WITH x AS (INSERT INTO t VALUES (1) RETURNING *) SELECT * FROM x", skSelect},
        KindCase{"IntoInALiteral", u"SELECT 'into' AS \"into\" FROM t", skSelect},
        KindCase{"Insert", u"INSERT INTO t VALUES (1)", skInsert},
        KindCase{"InsertReturning", u"INSERT INTO t VALUES (1) RETURNING id", skSelect},
        KindCase{"Update", u"UPDATE t SET a = 1", skUpdate},
        KindCase{"Delete", u"DELETE FROM t", skDelete},
        KindCase{"ReturningInLiteral", u"DELETE FROM t WHERE a = 'RETURNING'", skDelete},
        KindCase{"Merge", u"MERGE INTO t USING s ON t.a = s.a WHEN MATCHED THEN DELETE", skMerge},
        KindCase{"WithSelect", u"WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x", skSelect},
        KindCase{"WithInsert", u"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", skInsert},
        KindCase{"WithRecursive", u"WITH RECURSIVE r(n) AS (SELECT 1) SELECT n FROM r", skSelect},
        KindCase{"Create", u"CREATE TABLE t (a int)", skCreate},
        KindCase{"Alter", u"ALTER TABLE t ADD b int", skAlter},
        KindCase{"Drop", u"DROP TABLE t", skDrop},
        KindCase{"Begin", u"BEGIN", skStartTransaction},
        KindCase{"StartTransaction", u"START TRANSACTION", skStartTransaction},
        KindCase{"Commit", u"COMMIT", skCommit},
        KindCase{"End", u"END", skCommit},
        KindCase{"Rollback", u"ROLLBACK", skRollback},
        KindCase{"RollbackToSavepoint", u"ROLLBACK TO SAVEPOINT s", skRollback},
        KindCase{"Set", u"SET search_path TO public", skSet},
        KindCase{"Call", u"CALL p(1)", skStoredProc},
        KindCase{"Do", u"DO $$ BEGIN END $$", skExecute},
        KindCase{"Truncate", u"TRUNCATE t", skOther},
        KindCase{"OnlySemicolonsAndComments", u"-- nothing", skUnknown},
        KindCase{"Empty", u"", skUnknown}),
    [](const auto &info) { return std::string(info.param.name); });

// A row says whether the text belongs to the statements before which no transaction is opened
// implicitly: true means that no BEGIN goes ahead of it.
struct NoBeginCase {
    const char *name;
    const char16_t *sql;
    bool noBegin;
};

class NoBegin : public ::testing::TestWithParam<NoBeginCase> {};

TEST_P(NoBegin, IsTheServerClientsRule)
{
    EXPECT_EQ(BeginsNoTransaction(QString::fromUtf16(GetParam().sql)), GetParam().noBegin);
}

// The first word often does not settle the answer. CLUSTER alone is true, but with a table it is
// false, even when options in brackets stand between them. REINDEX depends on its target and on
// CONCURRENTLY, which may be a keyword or an option, and an option switched off does not count.
// PREPARE is true only when TRANSACTION follows. The Turkish dotless i in "commıt" must not be
// folded to a plain i, or a name would be read as a keyword.
INSTANTIATE_TEST_SUITE_P(
    Statements, NoBegin,
    ::testing::Values(
        NoBeginCase{"Begin", u"begin", true},
        NoBeginCase{"StartTransaction", u"START TRANSACTION ISOLATION LEVEL SERIALIZABLE", true},
        NoBeginCase{"CommitAfterAComment", u"-- done\ncommit", true},
        NoBeginCase{"End", u"end", true},
        NoBeginCase{"Rollback", u"rollback", true},
        NoBeginCase{"Abort", u"abort", true},
        NoBeginCase{"RollbackToSavepoint", u"rollback to savepoint s", true},
        NoBeginCase{"PrepareTransaction", u"prepare transaction 'x'", true},
        NoBeginCase{"PrepareAStatement", u"prepare q as select 1", false},
        NoBeginCase{"CommitPrepared", u"commit prepared 'x'", true},
        NoBeginCase{"Vacuum", u"vacuum analyze t", true},
        NoBeginCase{"ClusterEveryTable", u"cluster", true},
        NoBeginCase{"ClusterATable", u"cluster t using t_pkey", false},
        NoBeginCase{"CreateDatabase", u"create database d", true},
        NoBeginCase{"DropTablespace", u"DROP TABLESPACE s", true},
        NoBeginCase{"CreateIndexConcurrently", u"create unique index concurrently i on t (a)", true},
        NoBeginCase{"CreateIndex", u"create index i on t (a)", false},
        NoBeginCase{"DropIndexConcurrently", u"drop index concurrently i", true},
        NoBeginCase{"ReindexDatabase", u"reindex database d", true},
        NoBeginCase{"ReindexConcurrently", u"reindex table concurrently t", true},
        NoBeginCase{"ReindexTable", u"reindex table t", false},
        NoBeginCase{"AlterSystem", u"alter system set work_mem = '8MB'", true},
        NoBeginCase{"AlterTable", u"alter table t add b int", false},
        NoBeginCase{"DiscardAll", u"discard all", true},
        NoBeginCase{"DiscardPlans", u"discard plans", false},
        NoBeginCase{"Savepoint", u"savepoint s", false},
        NoBeginCase{"Release", u"release s", false},
        NoBeginCase{"Update", u"update t set a = 1", false},
        NoBeginCase{"Select", u"select 1", false},
        NoBeginCase{"CommitInALiteral", u"select 'commit'", false},
        NoBeginCase{"QuotedName", u"\"commit\"", false},
        NoBeginCase{"DotlessIIsNoKeyword", u"commıt", false},
        NoBeginCase{"ReindexOptionsThenDatabase", u"REINDEX (VERBOSE) DATABASE d", true},
        NoBeginCase{"ReindexConcurrentlyAsOption", u"REINDEX (CONCURRENTLY) TABLE t", true},
        NoBeginCase{"ReindexConcurrentlyOff", u"REINDEX (VERBOSE, CONCURRENTLY off) TABLE t", false},
        NoBeginCase{"ReindexSchema", u"reindex schema s", true},
        NoBeginCase{"ClusterOptionsThenTable", u"CLUSTER (VERBOSE) t", false},
        NoBeginCase{"ClusterOptionsAlone", u"CLUSTER (VERBOSE)", true},
        NoBeginCase{"AlterDatabaseSetTablespace", u"alter database d set tablespace ts", true},
        NoBeginCase{"RollbackPrepared", u"rollback prepared 'x'", true}),
    [](const auto &info) { return std::string(info.param.name); });

// The effect separates statements that begin a transaction, end it, move its savepoints, run only
// outside one, or leave it as it is, which is Inside.
struct EffectCase {
    const char *name;
    const char16_t *sql;
    TDBTxEffect effect;
};

class TxEffects : public ::testing::TestWithParam<EffectCase> {};

TEST_P(TxEffects, AreReadAsTheServersGrammarReadsThem)
{
    // Refused or unknown texts are expected as Inside, so a statement that the grammar rejects is
    // not taken for the end of the transaction: "prepare transaction N'a'" is Inside, while the
    // same command with 'a', $$a$$ or E'a' is Ends.
    EXPECT_EQ(TransactionEffect(QString::fromUtf16(GetParam().sql)), GetParam().effect);
}

// One word can play two parts: "rollback to to" goes back to a savepoint named to, and "prepare
// transaction(bool) as ..." prepares a statement named transaction. The first statement that is
// not empty decides, so "select 1; commit" is Inside and ";commit" is Ends. Savepoint commands are
// the exception and count further on too: "insert ...; savepoint s1" is MovesSavepoints. The
// Kelvin sign and the long s become K and S under Unicode case rules, so keywords have to be
// compared by ASCII letters alone.
INSTANTIATE_TEST_SUITE_P(
    Statements, TxEffects,
    ::testing::Values(
        EffectCase{"Select", u"select 1", TDBTxEffect::Inside},
        EffectCase{"PrepareAStatement", u"PREPARE q AS SELECT * FROM nosuchtable", TDBTxEffect::Inside},
        EffectCase{"PrepareTransaction", u"prepare transaction 'x'", TDBTxEffect::Ends},
        EffectCase{"PrepareTransactionDollarQuoted", u"prepare transaction $$a$$", TDBTxEffect::Ends},
        EffectCase{"PrepareTransactionTaggedDollar", u"prepare transaction $t$a$t$", TDBTxEffect::Ends},
        EffectCase{"PrepareTransactionEscapeString", u"PREPARE TRANSACTION E'a\\'b'", TDBTxEffect::Ends},
        EffectCase{"PrepareTransactionUnicodeString", u"prepare transaction U&'\\0061'", TDBTxEffect::Ends},
        EffectCase{"PrepareTransactionNationalStringIsRefused", u"prepare transaction N'a'", TDBTxEffect::Inside},
        EffectCase{"PrepareTransactionBitStringIsRefused", u"prepare transaction B'1'", TDBTxEffect::Inside},
        EffectCase{"PrepareAStatementNamedTransaction", u"prepare transaction(bool) as select $1", TDBTxEffect::Inside},
        EffectCase{"CommitAndChain", u"commit and chain", TDBTxEffect::Ends},
        EffectCase{"EndWork", u"END WORK", TDBTxEffect::Ends},
        EffectCase{"AbortAfterAComment", u"/* x */ abort", TDBTxEffect::Ends},
        EffectCase{"RollbackWorkToSavepoint", u"rollback work to savepoint s", TDBTxEffect::MovesSavepoints},
        EffectCase{"RollbackToASavepointNamedTo", u"rollback to to", TDBTxEffect::MovesSavepoints},
        EffectCase{"Release", u"release s", TDBTxEffect::MovesSavepoints},
        EffectCase{"Savepoint", u"SAVEPOINT s", TDBTxEffect::MovesSavepoints},
        EffectCase{"Begin", u"begin isolation level serializable", TDBTxEffect::Begins},
        EffectCase{"SetTransaction", u"set transaction read only", TDBTxEffect::Inside},
        EffectCase{"CommitPrepared", u"COMMIT PREPARED 'x'", TDBTxEffect::OutsideOnly},
        EffectCase{"DotlessI", u"commıt", TDBTxEffect::Inside},
        EffectCase{"LongS", u"ſelect 1", TDBTxEffect::Inside},
        EffectCase{"KelvinSign", u"rollbac\u212A", TDBTxEffect::Inside},
        EffectCase{"FullWidth", u"ＣＯＭＭＩＴ", TDBTxEffect::Inside},
        EffectCase{"MixedAsciiCase", u"CoMmIt", TDBTxEffect::Ends},
        EffectCase{"QuotedCommit", u"\"commit\"", TDBTxEffect::Inside},
        EffectCase{"ReindexOptionsDatabase", u"REINDEX (VERBOSE) DATABASE d", TDBTxEffect::OutsideOnly},
        EffectCase{"ReindexConcurrentlyOption", u"REINDEX (CONCURRENTLY) TABLE t", TDBTxEffect::OutsideOnly},
        EffectCase{"ReindexConcurrentlyQuotedFalse", u"REINDEX (CONCURRENTLY 'false') INDEX i", TDBTxEffect::Inside},
        EffectCase{"ReindexTablespaceThenConcurrently", u"reindex (tablespace ts, concurrently) index i",
                   TDBTxEffect::OutsideOnly},
        EffectCase{"ReindexConcurrentlyKeyword", u"reindex index concurrently i", TDBTxEffect::OutsideOnly},
        EffectCase{"ReindexTable", u"reindex (verbose) table t", TDBTxEffect::Inside},
        EffectCase{"ClusterOptionsTable", u"CLUSTER (VERBOSE) t", TDBTxEffect::Inside},
        EffectCase{"ClusterVerbose", u"cluster verbose", TDBTxEffect::OutsideOnly},
        EffectCase{"ClusterTableUsing", u"cluster t using i", TDBTxEffect::Inside},
        EffectCase{"Vacuum", u"VACUUM (ANALYZE) t", TDBTxEffect::OutsideOnly},
        EffectCase{"OnlyTheFirstStatementCounts", u"select 1; commit", TDBTxEffect::Inside},
        EffectCase{"EmptyStatementsBeforeIt", u";\n ; /* c */ ;rollback to tessaly_base", TDBTxEffect::MovesSavepoints},
        EffectCase{"EmptyStatementBeforeACommit", u"-- x\n;commit", TDBTxEffect::Ends},
        EffectCase{"ASavepointFurtherOn", u"insert into t values (1); savepoint s1", TDBTxEffect::MovesSavepoints},
        EffectCase{"ARollbackToFurtherOn", u"select 1;;ROLLBACK TO s", TDBTxEffect::MovesSavepoints},
        EffectCase{"ASavepointInALiteral", u"select 1; select 'savepoint s'", TDBTxEffect::Inside}),
    [](const auto &info) { return std::string(info.param.name); });

// Of the statements that end the transaction, only ROLLBACK and ABORT ask for its rollback:
// the server answers the others with one only when the transaction had failed.
TEST(TxEffects, OnlyRollbackAndAbortAskForTheRollback)
{
    // The effect cannot answer this by itself: "commit" and "rollback" both have the effect Ends.
    // "rollback to s" begins with the right word but moves savepoints, so the word alone would not
    // do either.
    const struct {
        const char16_t *sql;
        bool asks;
    } cases[] = {
        {u"rollback", true},         {u"ROLLBACK AND CHAIN", true}, {u"/* x */ abort work", true},
        {u"commit", false},          {u"end", false},               {u"commit and chain", false},
        {u"prepare transaction 'x'", false}, {u"rollback to s", false}, {u"rollback prepared 'x'", false},
        {u"select 'rollback'", false},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        // The effect is computed from the same string that is passed beside it. The two must
        // belong to one text, because the function combines them for its answer.
        EXPECT_EQ(AsksForRollback(TransactionEffect(sql), sql), c.asks) << sql.toStdString();
    }
}

// What a stop half-way through reading may undo: only a plain query of tables and views
// changes nothing; a routine it calls may write, whatever its name.
TEST(StatementMayWrite, OnlyAPlainQueryOfTablesAndViewsReadsOnly)
{
    // Without a list for the calls, a name directly before a bracket is taken for a routine that
    // may write, so even count(*) gives true. The words in, exists and any before a bracket are
    // grammar and call nothing. Some words are both: "window w as (partition by k)" is a clause,
    // whereas "partition(k)" in the select list is a call. Locks count at any depth, as in a
    // sub-select with FOR SHARE, because taking one is more than reading.
    const struct {
        const char *name;
        const char16_t *sql;
        bool mayWrite;
    } cases[] = {
        {"plain select", u"select a, b from t join v on t.id = v.id where a in (1, 2)", false},
        {"subquery and exists", u"select * from t where exists (select 1 from u) and a = any (select b from u)", false},
        {"table", u"TABLE t", false},
        {"values", u"values (1), (2)", false},
        {"read-only with", u"with x as materialized (select * from t) select * from x", false},
        {"name in a literal", u"select 'f(1)' as \"g(2)\" from t", false},
        {"routine in the list", u"select ins_fail(g), repeat('x', 200) from generate_series(1, 10) g", true},
        {"aggregate", u"select count(*) from t", true},
        {"set-returning routine", u"select * from generate_series(1, 10)", true},
        {"quoted routine", u"select \"Fn\"(a) from t", true},
        {"schema-qualified routine", u"select s.f(a) from t", true},
        {"sequence", u"select nextval('s')", true},
        {"changing with", u"with x as (insert into t values (1) returning *) select * from x", true},
        {"locking", u"select * from t for update", true},
        {"into", u"select * into t2 from t", true},
        {"insert returning", u"insert into t values (1) returning *", true},
        {"explain analyze", u"explain analyze select * from t", true},
        {"update", u"update t set a = 1", true},
        {"routine named by a grammar word", u"select partition(k), t from big", true},
        {"qualified routine named by a grammar word", u"select public.filter(k) from t", true},
        {"routine named filter", u"select filter(k) from t", true},
        {"routine named over", u"select k from t where over(k)", true},
        {"routine named materialized", u"select materialized(k) from t", true},
        {"window clauses", u"select k from t window w as (partition by k) order by k", false},
        {"materialized and not", u"with a as not materialized (select 1), b as materialized (select 2) select * from a, b", false},
        {"share lock in a sub-select", u"select * from (select * from t for share) s", true},
        {"key share lock in a with part", u"with x as (select * from t for key share) select * from x", true},
        {"no key update lock in exists", u"select 1 where exists (select 1 from t for no key update)", true},
        {"in list", u"select * from t where k in (1, 2)", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StatementMayWrite(QString::fromUtf16(c.sql)), c.mayWrite) << c.name;
}

// The names a query may read relations by, as the server is to resolve them: quoted parts as
// written, a dotted name by its first part and its first two, no grammar words.
TEST(RelationNames, EveryNameAQueryMayReadARelationBy)
{
    // A dotted name can be read in more than one way, so several pairs are listed. "s.t.c" gives
    // s, s.t and t.c: it may be a column of s.t, or the relation t.c in a database s. Of the four
    // parts of "d.s.t.c" come d, d.s and s.t, and "d.s.t" after it adds nothing, since a name is
    // listed once. Columns and aliases are not sorted out, so k appears beside t in "select k from
    // t". A U&"..." name is decoded and written as an ordinary quoted one: U&"d\0061t" becomes
    // "dat" in quotes.
    const struct {
        const char *name;
        const char16_t *sql;
        QStringList names;
    } cases[] = {
        {"no names", u"select 1", {}},
        {"a table", u"select * from k order by 1", {u"k"_s}},
        {"qualified, quoted and aliased", u"select v.a from public.\"V w\" v join t on true",
         {u"v"_s, u"v.a"_s, u"public"_s, u"public.\"V w\""_s, u"t"_s}},
        {"a column of a qualified table", u"select s.t.c from s.t", {u"s"_s, u"s.t"_s, u"t.c"_s}},
        {"literals and comments name nothing", u"select 'x' /* y */ -- z\n", {}},
        {"grouping and ordering words", u"select k from t group by k order by k nulls last", {u"k"_s, u"t"_s}},
        {"unreserved words name relations", u"select * from first, last, nulls, by", {u"first"_s, u"last"_s, u"nulls"_s, u"by"_s}},
        {"words that name no routine name relations", u"select * from exists, row, values", {u"exists"_s, u"row"_s, u"values"_s}},
        {"table of a grammar word", u"table last", {u"last"_s}},
        {"a unicode name", u"select * from U&\"d\\0061t\"", {u"\"dat\""_s}},
        {"a unicode name with its escape", u"select * from s.U&\"d!0061t\" UESCAPE '!' x", {u"s"_s, u"s.\"dat\""_s, u"x"_s}},
        {"its escape a dollar string", u"select * from s.U&\"d!0061t\" UESCAPE $$!$$ x", {u"s"_s, u"s.\"dat\""_s, u"x"_s}},
        {"a unicode name holding a quote", u"table U&\"a\"\"b\"", {u"\"a\"\"b\""_s}},
        {"reserved and join words", u"select * from a join b on true left join c using (k)", {u"a"_s, u"b"_s, u"c"_s, u"k"_s}},
        {"a relation of this database", u"select * from tessaly_demo.public.v",
         {u"tessaly_demo"_s, u"tessaly_demo.public"_s, u"public.v"_s}},
        {"a column of a database's relation", u"select d.s.t.c from d.s.t", {u"d"_s, u"d.s"_s, u"s.t"_s}},
        // As the server receives the text: a CR LF's CR never reaches it.
        {"a quoted name over a CR LF", u"select * from \"a\r\nb\"", {u"\"a\nb\""_s}},
        {"a lone CR stays", u"select * from \"a\rb\"", {u"\"a\rb\""_s}},
        {"a unicode name over a CR LF", u"select * from U&\"a\r\n\\0062\"", {u"\"a\nb\""_s}},
    };
    // The comparison includes the order, which is that of first appearance, so a change that
    // collects the same names in another order fails here as well.
    for (const auto &c : cases)
        EXPECT_EQ(RelationNames(QString::fromUtf16(c.sql)), c.names) << c.name;
}

// A COPY whose data would pass through the client, whatever its query holds: the server takes
// STDIN and STDOUT alike for the client, in either direction.
TEST(CopiesThroughClient, EveryCopyThroughTheClient)
{
    // The word counts only as a bare word in the place of the source or target: 'stdout' is a
    // server file, "stdout" in double quotes is a name, and in "copy stdin to '/tmp/x'" it is the
    // table. The first TO in the text is not enough to find that place, since a query in brackets
    // may come before it. Later statements are looked at too, because one COPY anywhere in the
    // text would make the connection wait for data or send it.
    const struct {
        const char *name;
        const char16_t *sql;
        bool through;
    } cases[] = {
        {"query to stdout", u"copy (insert into t values (1) returning id) to stdout", true},
        {"query to stdin", u"copy (insert into t values (571) returning id) to stdin", true},
        {"table from stdin", u"COPY t FROM STDIN (FORMAT csv)", true},
        {"table from stdout", u"copy t from stdout", true},
        {"table to stdin", u"Copy public.t (a, b) To StdIn With Csv", true},
        {"binary, old spelling", u"copy binary t to stdout", true},
        {"program then stdout", u"copy t to program stdout", true},
        {"comments between", u"copy/* a */t/* b */to/* c */stdout", true},
        {"after an empty statement", u";copy t to stdout", true},
        {"a later statement", u"select 1; copy t from stdin", true},
        {"a brackets' to", u"copy (select 1 from t where a in (select 2)) TO STDIN", true},
        {"server file", u"copy t to '/tmp/x'", false},
        {"a file named stdout", u"copy t to 'stdout'", false},
        {"quoted stdout", u"copy t to \"stdout\"", false},
        {"a table named stdin", u"copy stdin to '/tmp/x'", false},
        {"program", u"copy (select 'to stdout') to program 'cat'", false},
        {"in a literal", u"select 'copy t to stdout'", false},
        {"in a comment", u"select 1 -- ; copy t to stdout", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CopiesThroughClient(QString::fromUtf16(c.sql)), c.through) << c.name;
}

// PREPARE TRANSACTION, not PREPARE of a statement nor COMMIT PREPARED.
TEST(TxEffects, OnlyPrepareTransactionPreparesOne)
{
    // COMMIT PREPARED holds a form of the same word but finishes a transaction prepared earlier,
    // and "prepare q as ..." begins alike without touching the transaction; both must be false.
    const struct {
        const char16_t *sql;
        bool prepares;
    } cases[] = {
        {u"prepare transaction 'x'", true}, {u"/* 2pc */ PREPARE TRANSACTION 'x'", true},
        {u"prepare transaction $$x$$", true}, {u"prepare transaction e'x'", true},
        {u"prepare q as select 1", false},  {u"commit prepared 'x'", false}, {u"commit", false},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        // PREPARE TRANSACTION and COMMIT share the effect Ends, so the text is passed along to
        // tell them apart.
        EXPECT_EQ(PreparesTransaction(TransactionEffect(sql), sql), c.prepares) << sql.toStdString();
    }
}

// Of the statements that move savepoints only SAVEPOINT sets one; RELEASE and ROLLBACK TO
// name one that may be missing.
TEST(TxEffects, OnlySavepointSetsOne)
{
    // SAVEPOINT, RELEASE and ROLLBACK TO all have the effect MovesSavepoints. The word SAVEPOINT
    // inside the other two is optional noise, so finding it somewhere in the text proves nothing;
    // the command's first word decides.
    const struct {
        const char16_t *sql;
        bool sets;
    } cases[] = {
        {u"savepoint s", true},   {u"-- mine\n SAVEPOINT s", true}, {u"release s", false},
        {u"release savepoint s", false}, {u"rollback to s", false}, {u"ROLLBACK WORK TO SAVEPOINT s", false},
        {u"rollback", false},     {u"select 'savepoint'", false},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        EXPECT_EQ(SetsSavepoint(TransactionEffect(sql), sql), c.sets) << sql.toStdString();
    }
}

// The savepoint a savepoint command names, as the server reads the name, and whether the
// text is one the server takes as it is.
TEST(TxEffects, TheSavepointACommandNames)
{
    const struct {
        const char16_t *sql;
        const char16_t *name; // nullptr: no name read
        bool plain;
    } cases[] = {
        {u"savepoint s1", u"s1", true},
        {u"SAVEPOINT Tessaly_Done;", u"tessaly_done", true},
        {u"savepoint \"Tessaly_Done\" -- mine", u"Tessaly_Done", true},
        {u"savepoint \"a\"\"b\"", u"a\"b", true},
        {u"savepoint U&\"tessaly\\005fdone\"", u"tessaly_done", true},
        {u"savepoint 1", nullptr, false},
        {u"savepoint", nullptr, false},
        {u"savepoint select", u"select", false},
        {u"savepoint s1; select 1", u"s1", false},
        {u"savepoint s1 s2", u"s1", false},
        {u"release tessaly_base", u"tessaly_base", false},
        {u"release savepoint s", u"s", false},
        {u"release savepoint", u"savepoint", false},
        {u"rollback to tessaly_done", u"tessaly_done", false},
        {u"ROLLBACK WORK TO SAVEPOINT \"tessaly_base\"", u"tessaly_base", false},
        {u"rollback transaction to /* x */ savepoint x", u"x", false},
        {u"rollback", nullptr, false},
        {u"select 'savepoint tessaly_done'", nullptr, false},
        {u";rollback to tessaly_base", u"tessaly_base", false},
        {u"; /* x */ ;\n;savepoint s1", u"s1", true},
        {u"savepoint s1;;", u"s1", true},
        {u"savepoint a /* note", u"a", false},
        {u"savepoint a -- done\n", u"a", true},
        {u"savepoint first", u"first", true},
        {u"savepoint join", u"join", false},
        {u"savepoint \"\"", nullptr, false},
        {u"savepoint U&\"!0074essaly_done\" UESCAPE '!'", u"tessaly_done", true},
        {u"savepoint U&\"!0074essaly_done\" UESCAPE '!' x", u"tessaly_done", false},
        // The escape in any spelling of a plain string of one character.
        {u"release U&\"!0074essaly_done\" UESCAPE $$!$$", u"tessaly_done", false},
        {u"rollback to U&\"!0074essaly_done\" UESCAPE $t$!$t$", u"tessaly_done", false},
        {u"savepoint U&\"#0061\" UESCAPE E'#'", u"a", true},
        // Read as the server receives the text: a CR LF's CR never reaches it, a lone CR does.
        {u"savepoint \"a\r\nb\"", u"a\nb", true},
        {u"savepoint \"a\r\r\nb\"", u"a\nb", true},
        {u"savepoint \"a\rb\"", u"a\rb", true},
        {u"rollback to U&\"a\r\n\\0062\"", u"a\nb", false},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        const TDBSavepointName read = SavepointName(sql);
        // A null name in the table stands for a command whose name could not be read or a text
        // that has no such command. The name field is then left unchecked, and only known and
        // plain are compared.
        EXPECT_EQ(read.known, c.name != nullptr) << sql.toStdString();
        if (c.name) {
            EXPECT_EQ(read.name, QString::fromUtf16(c.name)) << sql.toStdString();
        }
        EXPECT_EQ(read.plain, c.plain) << sql.toStdString();
    }
    // These commands do name a savepoint, but the name cannot be decoded: an escape character that
    // is not permitted, half of a surrogate pair, an escape given as a U&'' string, and one of two
    // characters. They are reported as unreadable so that a caller can tell them from a text that
    // names no savepoint at all.
    for (const char16_t *bad : {u"rollback to U&\"!0074essaly_done\" UESCAPE '+'", u"release U&\"\\d800x\"",
                                u"release U&\"!0061\" UESCAPE U&'!'", u"release U&\"!0061\" UESCAPE $$!!$$"}) {
        const TDBSavepointName unreadable = SavepointName(bad);
        EXPECT_TRUE(unreadable.unreadable) << QString::fromUtf16(bad).toStdString();
        EXPECT_FALSE(unreadable.known);
    }
    // The server cuts a long name at 63 bytes, after a whole character.
    const QString kanji(30, QChar(0x6F22)); // 90 bytes in UTF-8
    // Each of these characters takes 3 bytes in UTF-8, so 63 bytes hold 63 / 3 = 21 of them.
    // Counting UTF-16 units instead would keep all 30, and the name would no longer match the one
    // the server stored.
    EXPECT_EQ(SavepointName(u"savepoint "_s + kanji).name, kanji.left(21));
    // An unquoted name is folded to lower case as well as cut: 70 times "A" becomes 63 times "a",
    // at one byte a letter.
    EXPECT_EQ(SavepointName(u"savepoint "_s + QString(70, u'A')).name, QString(63, u'a'));
}

// Every savepoint command of a text, statement by statement.
TEST(TxEffects, EverySavepointCommandOfAText)
{
    // The text mixes the three commands with things that have to be passed over: an insert, a
    // literal that contains the words "release b", and an empty statement between two semicolons.
    const QList<TDBSavepointName> names
        = SavepointNames(u"insert into t values (1); savepoint a; select 'release b';; RELEASE \"B\"; rollback to tessaly_base");
    // ASSERT ends the test here when the count is wrong, since the lines below index the list and
    // must not read past its end.
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0].command, TDBSavepointCommand::Set);
    EXPECT_EQ(names[0].name, u"a"_s);
    EXPECT_EQ(names[1].command, TDBSavepointCommand::Release);
    // The name was written in double quotes, so it keeps its capital; unquoted it would have been
    // folded to "b".
    EXPECT_EQ(names[1].name, u"B"_s);
    EXPECT_EQ(names[2].command, TDBSavepointCommand::RollBackTo);
    EXPECT_EQ(names[2].name, u"tessaly_base"_s);
}

// What only the start of a transaction takes, read as the server's grammar reads SET: the
// transaction's own settings, not the session's defaults nor other names that begin alike.
TEST(TxEffects, WhatMustComeFirstInATransaction)
{
    // Two conditions have to hold for true. Some statement must give the transaction's own
    // settings, so "begin" alone and "reset all" are false. And the whole text must consist of
    // statements that take no snapshot, in a shape the server accepts: "set transaction read only;
    // delete from t" is false because of the delete, and "... ; lock t in bogus mode" because no
    // such mode exists. The order does not matter, so a LOCK or SHOW may come before the setting.
    const struct {
        const char16_t *sql;
        bool first;
    } cases[] = {
        {u"set transaction isolation level serializable", true},
        {u"SET TRANSACTION READ ONLY", true},
        {u"set  transaction\n\tread write", true},
        {u"/* level */ Set Transaction Deferrable", true},
        {u"-- first\nset transaction not deferrable", true},
        {u"set transaction snapshot '00000003-0000001B-1'", true},
        {u"SET LOCAL TRANSACTION ISOLATION LEVEL REPEATABLE READ", true},
        {u"set session transaction read only", true},
        {u"set transaction_isolation = 'serializable'", true},
        {u"SET LOCAL transaction_isolation TO 'repeatable read'", true},
        {u"set session transaction_read_only = on", true},
        {u"set transaction_deferrable to on", true},
        {u"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE", false},
        {u"set transaction_timeout = 0", false},
        {u"set idle_in_transaction_session_timeout = 0", false},
        {u"set search_path = transaction", false},
        {u"show transaction_isolation", false},
        {u"reset all", false},
        {u"select 'set transaction read only'", false},
        {u"set \"transaction\" = 1", false},
        {u"set transaction read only; delete from t", false},
        {u"set transaction read only;\n-- done\n", true},
        {u"set transaction read only /* unclosed", false},
        {u"set local work_mem='2MB'; set transaction isolation level serializable", true},
        {u"reset all; show work_mem; set search_path = a, \"B\"; set transaction isolation level serializable", true},
        {u"reset U&\"transaction_read_onl\\0079\"; begin select into x", false},
        // Whatever else takes no snapshot, in a shape the server takes, leaves it first.
        {u"lock table t; set transaction isolation level serializable", true},
        {u"set transaction read only; LOCK t, ONLY s.u IN SHARE ROW EXCLUSIVE MODE NOWAIT", true},
        {u"set transaction read only; lock t in bogus mode", false},
        {u"set transaction read only; listen x; notify x, 'p'; unlisten *; checkpoint", true},
        {u"set transaction read only; fetch forward all c; move -2 in c; fetch next", true},
        {u"set transaction read only; fetch all", false},
        {u"set transaction read only; set constraints all deferred; set role r; set time zone utc", true},
        {u"set transaction read only; set time zone interval '1' hour to minute", true},
        {u"set transaction read only; set time zone interval '1' day", false},
        // A time zone's plain name is no keyword of the grammar's, unreserved ones included.
        {u"set transaction read only; set time zone int", false},
        {u"set transaction read only; set time zone zone", false},
        {u"set transaction read only; set time zone \"int\"", true},
        {u"set transaction read only; set time zone json; set time zone europe_x", true},
        {u"set\ntransaction\tsnapshot '1';\tfetch\r\nnext\nfrom\nc;\tset\r\ntime\tzone int", false},
        {u"release savepoint U&\"!0061\" UESCAPE $t$!$t$;\nreset transaction isolation level", true},
        {u"rollback to U&\"!0061\" UESCAPE E'!'; start transaction read only", true},
        {u"rollback to U&\"!0061\" UESCAPE U&'!'; start transaction read only", false},
        {u"set transaction read only; set session authorization default; set names default", true},
        {u"begin; set transaction read only; commit; savepoint s; rollback to savepoint s; release s", true},
        {u"set transaction read only; commit prepared 'x'", true},
        {u"set transaction read only; close c", false},
        {u"set transaction read only; set catalog 'x'", false},
        {u"set transaction read only; set left = 1", false},
        {u"set transaction read only; set \"left\" = 1", true},
        // A value the server cannot read: junk after a number, a name with a no-break space.
        {u"set work_mem = 1_000; set transaction read only", false},
        {u"set work_mem = 64\u00a0; set transaction read only", false},
        {u"set work_mem = '64kB'\u00a0; set transaction read only", false},
        {u"set transaction read only\u00a0; set work_mem = 1", false},
        {u"set work_mem =; set transaction read only", false},
        {u"set transaction isolation level serializable; select 1", false},
        {u"select 1; set transaction isolation level serializable", false},
        {u";;set transaction isolation level serializable", true},
        {u"begin isolation level serializable", true},
        {u"begin", false},
        {u"start transaction read only", true},
        {u"SET transaction_deferrable = true , isolation level serializable", false},
        {u"set transaction_deferrable = true, false", false},
        {u"set transaction isolation level bogus", false},
        {u"set transaction_isolation = 'Repeatable Read'", true},
        {u"set transaction_isolation = 'bogus'", false},
        {u"set transaction_isolation to default", true},
        {u"reset transaction_isolation", true},
        {u"set transaction_read_only = maybe", false},
        {u"set \"Transaction_Read_Only\" = on", true},
        {u"set transaction snapshot '00000003-0000001B-1' x", false},
        {u"set local transaction snapshot '00000003-0000001B-1'", false},
        {u"set transaction", false},
        {u"set local transaction_read_only = 'bogus'; begin isolation level serializable", false},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromUtf16(c.sql);
        EXPECT_EQ(MustComeFirstInTransaction(sql), c.first) << sql.toStdString();
        // A text that begins with SET leaves the transaction open whatever its setting, so the
        // effect is Inside for true and false rows alike. This shows that TransactionEffect cannot
        // stand in for the function tested here. LeadingKeyword gives its word in capitals, so the
        // comparison also holds for rows written in lower case.
        if (LeadingKeyword(sql) == u"SET"_s) {
            EXPECT_EQ(TransactionEffect(sql), TDBTxEffect::Inside) << sql.toStdString();
        }
    }
}

// What a text leaves of the transaction's READ ONLY, in every spelling the server takes: the
// value of a boolean setting is a prefix of true, yes, on (two letters), 1 and their
// opposites, in any case; DEFAULT and RESET make it read write.
TEST(TxEffects, TheReadOnlyOfTheTransaction)
{
    using R = TDBReadOnlySetting;
    // Unchanged covers texts that set something else as well as values the server would refuse. A
    // single "o" could begin on or off and is Unchanged, while "of" can only be off and gives
    // ReadWrite. Numbers are read as numbers, so 01 and +1 mean the same as 1. Strings are decoded
    // before the comparison: E'o\x6e' is "on". With several settings the last one wins, so "read
    // only, read write" ends as ReadWrite.
    const struct {
        const char *name;
        const char16_t *sql;
        R setting;
    } cases[] = {
        {"set transaction", u"set transaction read only", R::ReadOnly},
        {"doubled semicolon", u"set transaction read only;;", R::ReadOnly},
        {"line comment after it", u"set transaction_read_only = on -- mine", R::ReadOnly},
        {"a prefix of true", u"set transaction_read_only = tru", R::ReadOnly},
        {"a quoted yes and a comment", u"set transaction_read_only = 'yes' /* c */", R::ReadOnly},
        {"a quoted name", u"set transaction_read_only to \"TRUE\"", R::ReadOnly},
        {"one", u"set local transaction_read_only = 1", R::ReadOnly},
        {"plus one", u"set transaction_read_only = +1", R::ReadOnly},
        {"leading zero", u"set transaction_read_only = 01", R::ReadOnly},
        {"dollar quoted", u"set transaction_read_only = $$y$$", R::ReadOnly},
        {"escape string", u"set transaction_read_only = E'o\\x6e'", R::ReadOnly},
        {"mixed-case setting", u"SET SESSION \"Transaction_Read_Only\" TO On", R::ReadOnly},
        {"begin read only", u"begin isolation level serializable read only", R::ReadOnly},
        {"after an empty statement", u";set transaction read only", R::ReadOnly},
        {"a later statement", u"select 1; set transaction read only", R::ReadOnly},
        {"the last one counts", u"set transaction read only, read write", R::ReadWrite},
        {"off", u"set transaction_read_only = of", R::ReadWrite},
        {"default", u"set transaction_read_only = default", R::ReadWrite},
        {"reset", u"reset transaction_read_only", R::ReadWrite},
        {"a lone o", u"set transaction_read_only = o", R::Unchanged},
        {"a blank before yes", u"set transaction_read_only = ' yes'", R::Unchanged},
        {"a national string", u"set transaction_read_only = N'on'", R::Unchanged},
        {"two values", u"set transaction_read_only = on, off", R::Unchanged},
        {"session characteristics", u"set session characteristics as transaction read only", R::Unchanged},
        {"default of later ones", u"set default_transaction_read_only = on", R::Unchanged},
        {"reset all", u"reset all", R::Unchanged},
        {"in a literal", u"select 'set transaction read only'", R::Unchanged},
    };
    // SESSION CHARACTERISTICS and default_transaction_read_only set what later transactions start
    // with, so for the current one they must come out as Unchanged although they contain the same
    // words.
    for (const auto &c : cases)
        EXPECT_EQ(ReadOnlySetting(QString::fromUtf16(c.sql)), c.setting) << c.name;
}

// What the server runs without taking the transaction's snapshot.
TEST(TxEffects, WhatTakesNoSnapshot)
{
    // The answer is for the whole text: one statement that may take a snapshot makes it false, as
    // "set ...; select 1" does. A text of nothing but empty statements is true, since nothing in
    // it runs. A quoted first word is a name and no command, so "set" in double quotes gives
    // false.
    const struct {
        const char *name;
        const char16_t *sql;
        bool none;
    } cases[] = {
        {"set", u"set local work_mem = '2MB'", true},
        {"show and lock", u"show work_mem; lock table t; notify x", true},
        {"savepoint", u"savepoint a", true},
        {"empty statements", u";;", true},
        {"select", u"select 1", false},
        {"set then select", u"set work_mem = '1MB'; select 1", false},
        {"fetch and move, of a cursor missing too", u"fetch 2 from c; move next in c", true},
        {"the end of a prepared transaction", u"commit prepared 'x'; rollback prepared 'y'", true},
        {"close", u"close c", false},
        {"discard", u"discard all", false},
        {"a routine", u"call p()", false},
        {"quoted set", u"\"set\" x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TakesNoSnapshot(QString::fromUtf16(c.sql)), c.none) << c.name;
}

// One statement that ends where it seems to, as the server cuts a text: empty statements aside,
// brackets and BEGIN ATOMIC bodies hold their ";".
TEST(TxEffects, OneClosedStatement)
{
    // A semicolon ends a statement only at the outer level. In "do instead (notify a; notify b)"
    // it stands in brackets, and in "begin atomic select 1; end" it belongs to the body, so both
    // are one statement. Anything left open gives false, because text appended later would become
    // part of the comment, literal, bracket or body instead of starting anew. A text without a
    // statement is false too: the count has to be exactly one.
    const struct {
        const char *name;
        const char16_t *sql;
        bool one;
    } cases[] = {
        {"plain", u"select 1", true},
        {"its semicolon and a comment", u"select 1; -- done", true},
        {"empty statements around it", u";select 1;;", true},
        {"a rule's actions", u"create rule r as on insert to t do instead (notify a; notify b)", true},
        {"an atomic body", u"create function f() returns int language sql begin atomic select 1; end", true},
        {"two statements", u"select 1; select 2", false},
        {"nothing", u" ;; -- x", false},
        {"unclosed comment", u"select 1 /* x", false},
        {"unclosed literal", u"select 'x", false},
        {"unclosed bracket", u"select (1", false},
        {"unended atomic body", u"create function f() returns int language sql begin atomic select 1;", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsOneClosedStatement(QString::fromUtf16(c.sql)), c.one) << c.name;
}

// The routines a query calls, as the catalog is asked about them: named by any word the grammar
// does not reserve, a U&"..." name read, a long name cut where the server cuts it.
TEST(StatementMayWrite, TheRoutinesAQueryCalls)
{
    // The name has 71 characters, all ASCII, so the limit of 63 bytes is also 63 characters and
    // left(63) is the expected cut. The quoted row uses it in upper case to show that cutting does
    // not fold a quoted name.
    const QString longName = u"f"_s + QString(70, u'x');
    const struct {
        const char *name;
        QString sql;
        // Each entry is a schema and a name, and the schema is empty where the call is not
        // qualified. The names are already decoded and cut, so they can be compared with the
        // catalog's own.
        QList<TSQLRoutineName> calls;
    } cases[] = {
        {"by", u"select by(k) from t"_s, {{{}, u"by"_s}}},
        {"is", u"select is(k)"_s, {{{}, u"is"_s}}},
        {"join", u"select join(k)"_s, {{{}, u"join"_s}}},
        {"left", u"select left(k, 2) from t"_s, {{{}, u"left"_s}}},
        {"unicode", u"select U&\"w\\0072ite\"(k)"_s, {{{}, u"write"_s}}},
        {"unicode with its escape", u"select s.U&\"w!0072ite\" UESCAPE '!' (k)"_s, {{u"s"_s, u"write"_s}}},
        {"long", u"select "_s + longName + u"(1)"_s, {{{}, longName.left(63)}}},
        {"long quoted", u"select \""_s + longName.toUpper() + u"\"(1)"_s, {{{}, longName.toUpper().left(63)}}},
        {"exists, row and values call nothing", u"select exists(select 1), row(1, 2) from (values (1)) v"_s, {}},
        {"after an empty statement", u";select f(1)"_s, {{{}, u"f"_s}}},
        {"not materialized outside a with", u"select 1 where not materialized(k)"_s, {{{}, u"materialized"_s}}},
    };
    for (const auto &c : cases) {
        // Declared inside the loop so that each row starts with an empty list and calls found for
        // an earlier row cannot make a later one pass or fail.
        QList<TSQLRoutineName> calls;
        // With a list to fill, a call no longer makes the answer true by itself: the routine is
        // recorded and the rest of the text decides. "select by(k) from t" therefore gives false
        // together with one entry, and whether that routine writes is left for the caller to find
        // out. A caller that ignores the list would take such a query for one that only reads.
        EXPECT_FALSE(StatementMayWrite(c.sql, true, &calls)) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
    // Here no list is passed and nothing is called; the delete in the second statement is enough,
    // so the check must not stop at the first semicolon.
    EXPECT_TRUE(StatementMayWrite(u"select 1; delete from t"_s)) << "a statement after it writes";
}

// Keywords are read as the server's scanner reads them: ASCII letters in either case.
TEST(StatementKeywords, AreAsciiOnly)
{
    EXPECT_EQ(LeadingKeyword(u"ſelect 1"_s), QString());
    // The long s turns into an ordinary S under Unicode upper-casing, so a comparison made after
    // toUpper would see SELECT here. The text is not empty either, hence skOther and not
    // skUnknown.
    EXPECT_EQ(ClassifyStatement(u"ſelect 1"_s), skOther);
    EXPECT_EQ(ClassifyStatement(u"commıt"_s), skOther);
    // Opening brackets are passed over on the way to the first word, which is how a bracketed
    // select is still classified as one; the word comes back in capitals.
    EXPECT_EQ(LeadingKeyword(u"(select 1)"_s), u"SELECT"_s);
    EXPECT_EQ(LeadingKeyword(u"\"select\" x"_s), QString());
}

// Line ends reach the server as LF in one pass: a CR LF, and a run of CRs before an LF, is
// one line end; a CR elsewhere is the text's own. Positions still point into the text.
TEST(ServerText, LineEndsBecomeLf)
{
    // A run of CRs directly before an LF vanishes in a single pass, so "a\r\r\nb" must not come
    // out with one CR left over. In "a\r\r" no LF follows, so both stay. Two CR LF pairs remain
    // two line ends.
    const struct {
        const char16_t *sql;
        const char16_t *server;
    } cases[] = {
        {u"a\r\nb", u"a\nb"},
        {u"a\r\r\nb", u"a\nb"},
        {u"a\rb\r", u"a\rb\r"},
        {u"\r\n\r\n", u"\n\n"},
        {u"a\r\r", u"a\r\r"},
    };
    const TDBTextCodec codec;
    for (const auto &c : cases) {
        const QByteArray sent = QString::fromUtf16(c.server).toUtf8();
        // The same expectation is put to three ways of sending: text taken as it is, text searched
        // for parameters, and the conversion alone. A difference between them would give one
        // statement two different forms on the server.
        EXPECT_EQ(TDBStatementText::Plain(QString::fromUtf16(c.sql)).Encoded(codec), sent);
        EXPECT_EQ(ParseParams(QString::fromUtf16(c.sql)).Encoded(codec), sent);
        EXPECT_EQ(AsSentToServer(QString::fromUtf16(c.sql)), QString::fromUtf16(c.server));
    }
    // "x" after two line ends, the first of them CR CR LF, and a CR of the text itself.
    const TDBStatementText text = ParseParams(u"a :p\r\r\nb\r\nx"_s);
    EXPECT_EQ(text.server, u"a $1\nb\nx"_s);
    // The server's text is "a $1", LF, b, LF, x, so x is its character 8. In the original, ":p"
    // has the length of "$1", the first line end has three units instead of one and the second has
    // two, so x stands at 8 + 2 + 1 = 11.
    EXPECT_EQ(text.OriginalPosition(8), 11);
    const TDBStatementText plain = TDBStatementText::Plain(u"a 😀\r\r\nb\r\n\rx\r\ny"_s);
    EXPECT_EQ(plain.Encoded(codec), u"a 😀\nb\n\rx\ny"_s.toUtf8());
    const int serverX = 8;   // a, space, 😀, LF, b, LF, CR, x
    // The emoji is one character for the server and two units here, which adds 1; the dropped CRs
    // add 2 before b and 1 before the lone CR, so 8 becomes 12. That lone CR is sent and counts on
    // both sides.
    EXPECT_EQ(plain.OriginalPosition(serverX), 12);
    // One more CR is dropped between x and y, so server position 10 maps to 10 + 5 = 15.
    EXPECT_EQ(plain.OriginalPosition(serverX + 2), 15); // y
}

// A true row is an error that the layer may drop when its own housekeeping causes it; a false row
// is one that has to be reported, often with wording that is very close.
struct NoiseCase {
    const char *name;
    const char16_t *message;
    bool dropped;
};

class HousekeepingNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(HousekeepingNoise, IsRecognised)
{
    EXPECT_EQ(IsHousekeepingNoiseError(QString::fromUtf16(GetParam().message)),
              GetParam().dropped);
}

// A message is recognised by two pieces that must both be present, in either order. "cursor" with
// "does not exist" matches, while a missing prepared statement has just the second piece and is
// kept. For the byte error the second piece is 0x00, so the same sentence with 0xe3 stays visible,
// as it points to bad data and not to a NUL. The Japanese wordings are needed because the server
// translates its messages. Case is significant: "error:" in small letters does not match.
INSTANTIATE_TEST_SUITE_P(
    Pairs, HousekeepingNoise,
    ::testing::Values(
        NoiseCase{"NulByteEnglish", u"ERROR: invalid byte sequence for encoding \"UTF8\": 0x00", true},
        NoiseCase{"OtherByteEnglish", u"ERROR: invalid byte sequence for encoding \"UTF8\": 0xe3", false},
        NoiseCase{"NulByteJapanese",
                  u"ERROR: 符号化方式\"UTF8\"で無効なバイトシーケンスです: 0x00", true},
        NoiseCase{"NulByteOlderJapanese",
                  u"ERROR: 符号化方式\"UTF8\"に対する不正なバイト列です: 0x00", true},
        NoiseCase{"CursorEnglish", u"ERROR: cursor \"c1\" does not exist", true},
        NoiseCase{"CursorJapanese", u"ERROR: カーソル\"c1\"は存在しません", true},
        NoiseCase{"CursorJapaneseOtherError", u"ERROR: カーソル\"c1\"はすでに存在します", false},
        NoiseCase{"PreparedStatementMissing",
                  u"ERROR: prepared statement \"s1\" does not exist", false},
        NoiseCase{"PairsInAnyOrder", u"x does not exist ERROR: cursor y", true},
        NoiseCase{"CaseMatters", u"error: cursor \"c\" does not exist", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Position and end are UTF-16 offsets from zero. An end equal to the position means that code
// stands there, and closed is then true because nothing was opened.
struct SkipCase {
    const char *name;
    const char16_t *sql;
    qsizetype pos;
    qsizetype end;
    bool closed;
};

// What is not code, and whether it ends before the text does. An escape at the very end
// of an E'' literal must not take the end past the text.
TEST(NonCode, EndsAndClosure)
{
    const SkipCase cases[] = {
        {"code", u"a 'b'", 0, 0, true},
        {"literal", u"a 'b''c' d", 2, 8, true},
        {"open literal", u"'b''", 0, 4, false},
        {"escape at the end", u"E'\\", 1, 3, false},
        {"quoted name", u"\"a\"\"b\" x", 0, 6, true},
        {"nested comment", u"/* a /* b */ c */x", 0, 17, true},
        {"open comment", u"/* a /* b */", 0, 12, false},
        {"line comment", u"-- x\ny", 0, 4, true},
        {"dollar body", u"$q$ $$ $q$ x", 0, 10, true},
        {"dollar tag beyond ASCII", u"$a・b$ ; $a・b$ x", 0, 13, true},
        {"open dollar body", u"$$ x", 0, 4, false},
        {"a parameter opens no body", u"$1$$", 0, 0, true},
        {"a name's dollar opens no body", u"a$$b$$", 1, 1, true},
        {"outside the text", u"ab", 5, 5, true},
    };
    for (const SkipCase &c : cases) {
        // Names the row in any failure below, so the three checks need no message of their own.
        SCOPED_TRACE(c.name);
        const QString sql = QString::fromUtf16(c.sql);
        const TSQLSkip skip = SkipNonCode(sql, c.pos);
        EXPECT_EQ(skip.end, c.end);
        EXPECT_EQ(skip.closed, c.closed);
        // The masked text must keep its length, because an offset found in it, such as that of a
        // ";", is then used in the original text.
        EXPECT_EQ(MaskNonCode(sql).size(), sql.size());
    }
}

// Code alone, for the searches for ";" and keywords: every kind of literal, body and
// comment is blanked, line ends kept.
TEST(NonCode, MaskKeepsOnlyCode)
{
    // The prefixes E and U& are blanked with the literal they belong to, since a leftover letter
    // would look like a name to a keyword search. The quoted name goes too, as it could spell a
    // keyword or hold a ";". The line end after the comment stays, so the mask has the same lines
    // as the source. Of the six semicolons in code, literals, body and comments, those outside are
    // the ones that survive.
    EXPECT_EQ(MaskNonCode(u"a $a・b$ ; $a・b$ ; E'\\' ;' ; /* ; */ b -- ;\n; U&\"x;\" c"_s),
              u"a               ;         ;         b     \n;        c"_s);
}

} // namespace
