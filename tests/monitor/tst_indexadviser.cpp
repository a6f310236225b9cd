// The index adviser's reading of names, plan lines and WHERE tokens, and its proposals.
#include "monitor/indexadviser.h"
#include "support/scopedvalue.h"

#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the adviser's text functions one by one, without a server: names are folded or unquoted,
// keywords, plan lines and condition tokens are read, candidate column lists are built, run times
// compared and bind types looked up. The cases are mostly tables of input and expected result, and
// a loop prints the failing input. The functions tested share no state here, so the tests can run
// in any order.
TEST(IndexAdviserText, NamesFoldUnlessQuoted)
{
    // A trailing semicolon is dropped, also after a closing quote. Quoted names keep their case,
    // and a doubled quote inside becomes one.
    const struct {
        const char *In, *Erased;
    } cases[] = {
        {"Emp", "emp"}, {"\"Emp\"", "Emp"}, {"emp;", "emp"}, {"\"a\"\"b\"", "a\"b"}, {"\"Emp\";", "Emp"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EraseStr(QString::fromUtf8(c.In)), QString::fromUtf8(c.Erased)) << c.In;
    // Without quotes the name comes back as it is; unlike EraseStr, this function does not fold
    // it.
    EXPECT_EQ(ExtractDQuote(u"Emp"_s), u"Emp"_s);
}

TEST(IndexAdviserText, KeywordsAsWordsOnly)
{
    // A keyword at the very start still gives more than 0, which leaves 0 free to mean not found.
    // Case is ignored.
    EXPECT_GT(FindKeyword(u"insert"_s, u"INSERT INTO t VALUES (1)"_s), 0);
    EXPECT_GT(FindKeyword(u"INTO"_s, u"select *\r\ninto\tx from t"_s), 0);
    // The slash that ends a comment counts as a word boundary, so drop is found directly after it.
    EXPECT_GT(FindKeyword(u"DROP"_s, u"select 1/*\r\n*/drop table x"_s), 0);
    // A letter directly after the keyword makes it part of a longer word, and so does the
    // underscore in into_table below.
    EXPECT_EQ(FindKeyword(u"CREATE"_s, u"SELECT created FROM t"_s), 0);
    EXPECT_EQ(FindKeyword(u"INTO"_s, u"SELECT * FROM into_table"_s), 0);
}

TEST(IndexAdviserText, PlanLinesNameTheIndexesUsed)
{
    // Names come in plan order. The quoted one loses its quotes but keeps its case and its blank.
    const QStringList plan = {
        u"Index Scan using t_pkey on t  (cost=0.29..8.31 rows=1 width=8)"_s,
        u"  ->  Bitmap Index Scan on \"Idx Mixed\"  (cost=0.00..4.29 rows=1 width=0)"_s,
        u"Index Only Scan using t_b on t  (cost=0.29..8.31 rows=1 width=4)"_s,
        u"Seq Scan on t  (cost=0.00..1693.00 rows=1 width=8)"_s,
    };
    // An index-only scan names no index.
    EXPECT_EQ(UsedIndexNames(plan), (QStringList{u"t_pkey"_s, u"Idx Mixed"_s}));
}

TEST(IndexAdviserText, ConditionTokensAreGroupedByOr)
{
    // Starts at a value that cannot be a result, so the check below shows that the function set
    // it.
    int groups = -1;
    const QList<TktNewIndexList> e
        = ConditionColumnsOf({u"X.A"_s, u"="_s, u"1"_s, u"or"_s, u"\"B\""_s, u"="_s, u"2"_s}, groups);
    EXPECT_EQ(groups, 1);
    // Operators, literals and the or itself keep an entry, so seven tokens give seven entries and
    // positions match the input. The or already belongs to the group it opens, which is why entry
    // 3 has number 1.
    ASSERT_EQ(e.size(), 7);
    EXPECT_EQ(e[0].TableName, u"x"_s);
    EXPECT_EQ(e[0].ColumnName, u"a"_s);
    EXPECT_EQ(e[0].IndexNo, 0);
    EXPECT_EQ(e[3].IndexNo, 1);
    EXPECT_EQ(e[4].TableName, QString());
    EXPECT_EQ(e[4].ColumnName, u"B"_s);
    EXPECT_EQ(e[4].IndexNo, 1);
}

TEST(IndexAdviserText, ProposalsStartAtEachColumnInCyclicOrder)
{
    // The limit caps the columns within a proposal, not the number of proposals: a and b with
    // limit 1 still give two. A limit above the column count takes all the columns, as 5 does for
    // three.
    const struct {
        QStringList Columns;
        int Limit;
        QStringList Texts;
    } cases[] = {
        {{u"a"_s, u"b"_s}, 2, {u"a, b"_s, u"b, a"_s}},
        {{u"a"_s, u"b"_s}, 1, {u"a"_s, u"b"_s}},
        {{u"a"_s, u"b"_s, u"c"_s}, 5, {u"a, b, c"_s, u"b, c, a"_s, u"c, a, b"_s}},
        {{}, 2, {}},
    };
    for (const auto &c : cases) {
        QStringList texts;
        for (const QStringList &columns : CandidateColumns(c.Columns, c.Limit))
            texts << columns.join(u", "_s);
        EXPECT_EQ(texts, c.Texts) << c.Limit;
    }
}

TEST(IndexAdviserText, RunTimesComparedByTheServersTimeLine)
{
    // The result is after minus before: 2.25 - 10.5 gives -8.25 and 4 - 1.5 gives +2.5, with the
    // plus sign written out. Versions 90400 and 90399 sit on both sides of the change in the time
    // line's wording.
    const struct {
        QStringList Before, After;
        int DBVer;
        const char *R;
    } cases[] = {
        {{u"Seq Scan on t"_s, u"Execution Time: 10.5 ms"_s}, {u"Index Scan using i on t"_s, u"Execution Time: 2.25 ms"_s},
         150000, "-8.25"},
        {{u"Execution Time: 1.5 ms"_s}, {u"Execution Time: 4 ms"_s}, 90400, "+2.5"},
        {{u"Total runtime: 3.125 ms"_s}, {u"Total runtime: 3.125 ms"_s}, 90399, " ±0"},
    };
    for (const auto &c : cases) {
        const TTestTimes t = CompareRunTimes(c.Before, c.After, c.DBVer);
        EXPECT_EQ(t.R, QString::fromUtf8(c.R)) << c.DBVer;
        EXPECT_EQ(t.U1, u" ms"_s);
        EXPECT_TRUE(t.N1.endsWith(u' '));
    }
    // A plan without the time line of its server cannot be compared.
    EXPECT_THROW(CompareRunTimes({u"Total runtime: 3 ms"_s}, {u"Total runtime: 2 ms"_s}, 150000), EktError);
}

TEST(IndexAdviserText, ColumnsAreQuotedAsTheServerHoldsThem)
{
    // Each name quoted as it is (a comma or quotes inside belong to it), joined without blanks.
    const testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    // The plain lower-case name stays bare. In the last one each inner quote is doubled and the
    // outer pair added, which makes three on either side.
    EXPECT_EQ(QuoteColumnList({u"a"_s, u"Bc"_s, u"x,y"_s, u"\"q\""_s}), u"a,\"Bc\",\"x,y\",\"\"\"q\"\"\""_s);
}

TEST(IndexAdviserText, BindTypesByName)
{
    // The array suffix is accepted and gives the element's type. A length or a capital letter
    // makes the name unknown, and the type is then still set, to ftString.
    const struct {
        const char *Name;
        bool Known;
        TFieldType Type;
    } cases[] = {
        {"integer", true, ftInteger},   {"integer[]", true, ftInteger}, {"bigint", true, ftLargeint},
        {"numeric", true, ftFloat},     {"serial", true, ftLongWord},   {"text", true, ftString},
        {"boolean", true, ftBoolean},   {"date", true, ftDate},         {"numeric(10,2)", false, ftString},
        {"Integer", false, ftString},   {"", false, ftString},
    };
    for (const auto &c : cases) {
        TFieldType type = ftUnknown;
        EXPECT_EQ(TypeNameToFieldType(QString::fromUtf8(c.Name), type), c.Known) << c.Name;
        EXPECT_EQ(type, c.Type) << c.Name;
    }
}

} // namespace
