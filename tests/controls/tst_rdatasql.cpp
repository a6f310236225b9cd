// The statements the result frame builds: sorting, the row limit and the aggregates.
#include "controls/rdatasql.h"
#include "core/ktsub.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// Compares the SQL text and messages the builders return with exact expected strings, so no server
// is needed and a changed blank or line end fails a test. Sorting runs one test body over a table
// of cases. The row limit and the aggregates are checked by direct calls, the aggregates through a
// local table.
struct SortCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    const char16_t *sql;
    // Goes after ORDER BY as written, here a column position. An empty key returns the statement
    // untouched, even its semicolon.
    const char16_t *key;
    bool desc;
    const char16_t *sorted;
};

// Holds no state and only ties the parameter type to the suite.
class Sort : public ::testing::TestWithParam<SortCase> {};

TEST_P(Sort, SortsTheStatementsRowsByTheKey)
{
    const SortCase &c = GetParam();
    EXPECT_EQ(SortedStatement(QString::fromUtf16(c.sql), QString::fromUtf16(c.key), c.desc),
              QString::fromUtf16(c.sorted));
}

// The cases fix three outcomes. An empty key or an ORDER BY of the statement's own leaves the text
// alone. Otherwise the final semicolon goes and ORDER BY follows on a new line, out of reach of a
// trailing line comment. A LIMIT, OFFSET, FETCH or FOR at the outer level gets the statement
// wrapped first: "SELECT * FROM t LIMIT 5;" is sorted outside the brackets, so the same five rows
// are kept and only their order changes. Keywords in literals, comments, quoted names or inner
// brackets do not count.
INSTANTIATE_TEST_SUITE_P(
    Texts, Sort,
    ::testing::Values(
        SortCase{"NoKeyNoChange", u"SELECT * FROM t;", u"", false, u"SELECT * FROM t;"},
        SortCase{"TrailingSemicolonGoes", u"SELECT * FROM t;", u"2", false, u"SELECT * FROM t\nORDER BY 2"},
        SortCase{"BlanksAfterTheSemicolonGo", u"SELECT * FROM t ;  \n", u"2", true,
                 u"SELECT * FROM t\nORDER BY 2 DESC"},
        SortCase{"OnlyTheLastSemicolonGoes", u"SELECT ';' FROM t;", u"1", false, u"SELECT ';' FROM t\nORDER BY 1"},
        SortCase{"ASemicolonInsideIsKept", u"SELECT a FROM t WHERE b = ';'", u"1", false,
                 u"SELECT a FROM t WHERE b = ';'\nORDER BY 1"},
        SortCase{"TrailingLineCommentCannotSwallowIt", u"SELECT * FROM t -- all of them", u"1", false,
                 u"SELECT * FROM t -- all of them\nORDER BY 1"},
        SortCase{"ExistingOrderByInAnyCaseIsKept", u"select * from t order by 1", u"2", false,
                 u"select * from t order by 1"},
        SortCase{"OrderByAcrossALineEnd", u"SELECT * FROM t ORDER\n  BY 1", u"2", false,
                 u"SELECT * FROM t ORDER\n  BY 1"},
        SortCase{"OrderByInALiteralDoesNotCount", u"SELECT 'order by' FROM t", u"1", false,
                 u"SELECT 'order by' FROM t\nORDER BY 1"},
        SortCase{"OrderByInACommentDoesNotCount", u"SELECT a /* ORDER BY a */ FROM t", u"1", true,
                 u"SELECT a /* ORDER BY a */ FROM t\nORDER BY 1 DESC"},
        SortCase{"OrderByInAQuotedNameDoesNotCount", u"SELECT 1 AS \"order by\"", u"1", false,
                 u"SELECT 1 AS \"order by\"\nORDER BY 1"},
        SortCase{"SemicolonBeforeACommentGoes", u"SELECT * FROM t; -- all of them", u"1", false,
                 u"SELECT * FROM t -- all of them\nORDER BY 1"},
        SortCase{"SemicolonBeforeABlockCommentGoes", u"SELECT * FROM t; /* x; */  ", u"1", false,
                 u"SELECT * FROM t /* x; */\nORDER BY 1"},
        SortCase{"LimitIsSortedFromOutside", u"SELECT * FROM t LIMIT 5;", u"2", true,
                 u"SELECT * FROM (\nSELECT * FROM t LIMIT 5\n) sorted\nORDER BY 2 DESC"},
        SortCase{"OffsetIsSortedFromOutside", u"select * from t offset 5", u"1", false,
                 u"SELECT * FROM (\nselect * from t offset 5\n) sorted\nORDER BY 1"},
        SortCase{"FetchIsSortedFromOutside", u"SELECT * FROM t FETCH FIRST 3 ROWS ONLY -- three", u"1", false,
                 u"SELECT * FROM (\nSELECT * FROM t FETCH FIRST 3 ROWS ONLY -- three\n) sorted\nORDER BY 1"},
        SortCase{"ALockIsSortedFromOutside", u"SELECT * FROM t FOR UPDATE", u"1", false,
                 u"SELECT * FROM (\nSELECT * FROM t FOR UPDATE\n) sorted\nORDER BY 1"},
        SortCase{"ALimitInsideBracketsIsTheSubQuerys", u"SELECT * FROM (SELECT * FROM t LIMIT 1) x", u"1", false,
                 u"SELECT * FROM (SELECT * FROM t LIMIT 1) x\nORDER BY 1"},
        SortCase{"ALimitInALiteralDoesNotCount", u"SELECT 'limit 1' FROM t", u"1", false,
                 u"SELECT 'limit 1' FROM t\nORDER BY 1"},
        SortCase{"ForInsideAFunctionDoesNotCount", u"SELECT substring(a for 2) FROM t", u"1", false,
                 u"SELECT substring(a for 2) FROM t\nORDER BY 1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Limit, GoesOnTheLastLine)
{
    // Without the line end, LIMIT 100 would become part of the "-- x" comment and the server would
    // return every row.
    EXPECT_EQ(LimitedStatement(u"SELECT * FROM t -- x"_qs, u"100"_qs), u"SELECT * FROM t -- x\nLIMIT 100"_qs);
    // An empty limit means no limit, and the text comes back unchanged, trailing line end
    // included.
    EXPECT_EQ(LimitedStatement(u"SELECT * FROM t\n"_qs, u""_qs), u"SELECT * FROM t\n"_qs);
}

// The statement becomes a sub-query, so its outer blanks and final semicolon must go: " SELECT *
// FROM t; " is embedded as "SELECT * FROM t". The line end before the closing bracket keeps the
// bracket out of a trailing line comment.
TEST(Aggregates, AreComputedByTheServerOverTheWholeStatement)
{
    struct Case {
        TAggregate kind;
        const char16_t *statement;
        const char16_t *message;
    } cases[] = {
        {agCount, u"COUNT", u"\"qty\"列の件数 = 3"},
        {agSum, u"SUM", u"\"qty\"列の合計 = 3"},
        {agAverage, u"AVG", u"\"qty\"列の平均 = 3"},
        {agMax, u"MAX", u"\"qty\"列の最大 = 3"},
        {agMin, u"MIN", u"\"qty\"列の最小 = 3"},
    };
    for (const Case &c : cases) {
        // The column is the result's own name, written as QuoteCatalogName writes it.
        EXPECT_EQ(AggregateStatement(c.kind, u"qty"_qs, u" SELECT * FROM t; "_qs),
                  u"SELECT "_qs + QString::fromUtf16(c.statement) + u'(' + QuoteCatalogName(u"qty"_qs)
                      + u") FROM (SELECT * FROM t\n) TBL"_qs);
        // The value is passed as text and shown as it came.
        EXPECT_EQ(AggregateMessage(c.kind, u"qty"_qs, u"3"_qs), QString::fromUtf16(c.message));
    }
    // Unquoted, the blank would split this name in two.
    EXPECT_EQ(AggregateStatement(agMax, u"Mixed Case"_qs, u"SELECT 1"_qs),
              u"SELECT MAX(\"Mixed Case\") FROM (SELECT 1\n) TBL"_qs);
    // A result column named with quotes ('SELECT 1 AS """x"""') is that column, not x.
    EXPECT_EQ(AggregateStatement(agMax, u"\"x\""_qs, u"SELECT 1"_qs),
              u"SELECT MAX(\"\"\"x\"\"\") FROM (SELECT 1\n) TBL"_qs);
}

} // namespace
