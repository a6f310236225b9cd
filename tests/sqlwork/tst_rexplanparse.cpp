// Plan text to plan nodes without a server: the root line, detail lines joined to their
// node, levels from the arrows' columns, and the estimates cut out of a node's line.
#include "sqlwork/rexplanparse.h"

#include <gtest/gtest.h>

#include "support/qtprint.h"

using namespace Qt::StringLiterals;

namespace {

TEST(PlanRootLine, TheFirstWordAsWrittenThenStatement)
{
    const struct {
        const char *name;
        QString sql;
        QString expected;
    } cases[] = {
        {"lower case stays", u"select * from t"_s, u"select STATEMENT"_s},
        {"blanks before", u"  UPDATE t SET a = 1"_s, u"UPDATE STATEMENT"_s},
        {"create is a table as", u"Create table x as select 1"_s, u"CREATE TABLE AS STATEMENT"_s},
        {"the word ends at a line end", u"select\r\n*\r\nfrom t"_s, u"select STATEMENT"_s},
        {"one word", u"VALUES"_s, u"VALUES STATEMENT"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlanRootLine(c.sql), c.expected) << c.name;
}

// The server's plan of a join of two tables, as EXPLAIN (FORMAT TEXT) writes it.
const QStringList kJoinPlan = {
    u"Hash Join  (cost=60.85..99.39 rows=2540 width=8)"_s,
    u"  Hash Cond: (a.id = b.id)"_s,
    u"  ->  Seq Scan on t1 a  (cost=0.00..32.60 rows=2260 width=8)"_s,
    u"  ->  Hash  (cost=32.60..32.60 rows=2260 width=4)"_s,
    u"        ->  Seq Scan on t2 b  (cost=0.00..38.25 rows=753 width=4)"_s,
    u"              Filter: (kind > 1)"_s,
};

TEST(CollectPlanLines, DetailLinesJoinTheirNode)
{
    EXPECT_EQ(CollectPlanLines(u"select * from t1"_s, kJoinPlan),
              (QStringList{u"select STATEMENT"_s,
                           u"Hash Join  (cost=60.85..99.39 rows=2540 width=8) Hash Cond: (a.id = b.id)"_s,
                           kJoinPlan[2], kJoinPlan[3],
                           kJoinPlan[4] + u" Filter: (kind > 1)"_s}));
    // The first row is a node even when it has no arrow; so is the planning time.
    EXPECT_EQ(CollectPlanLines(u"select 1"_s, {u"Result  (cost=0.00..0.01 rows=1 width=4)"_s,
                                              u"Planning Time: 0.05 ms"_s}),
              (QStringList{u"select STATEMENT"_s, u"Result  (cost=0.00..0.01 rows=1 width=4)"_s,
                           u"Planning Time: 0.05 ms"_s}));
}

TEST(ParsePlanLines, LevelsOperationsAndEstimates)
{
    const TTreInf nodes = ParsePlanLines(CollectPlanLines(u"select * from t1"_s, kJoinPlan));
    const struct {
        int level;
        QString operation, cost, rows, width;
    } expected[] = {
        {0, u"select STATEMENT"_s, {}, {}, {}},
        {1, u"Hash Join Hash Cond: (a.id = b.id)"_s, u"60.85..99.39"_s, u"2540"_s, u"8"_s},
        {2, u"Seq Scan on t1 a"_s, u"0.00..32.60"_s, u"2260"_s, u"8"_s},
        {2, u"Hash"_s, u"32.60..32.60"_s, u"2260"_s, u"4"_s},
        {3, u"Seq Scan on t2 b Filter: (kind > 1)"_s, u"0.00..38.25"_s, u"753"_s, u"4"_s},
    };
    ASSERT_EQ(nodes.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].intLv, expected[i].level) << i;
        EXPECT_EQ(nodes[i].strOperation, expected[i].operation) << i;
        EXPECT_EQ(nodes[i].strCost, expected[i].cost) << i;
        EXPECT_EQ(nodes[i].strRows, expected[i].rows) << i;
        EXPECT_EQ(nodes[i].strWidth, expected[i].width) << i;
    }
}

TEST(ParsePlanLines, OneLineAtATime)
{
    const struct {
        const char *name;
        QStringList lines;
        int level;      // of the last line
        QString operation, cost, rows, width;
    } cases[] = {
        {"a table named like a key keeps its estimates",
         {u"Seq Scan on rows_log  (cost=0.00..1.10 rows=10 width=36)"_s}, 1,
         u"Seq Scan on rows_log"_s, u"0.00..1.10"_s, u"10"_s, u"36"_s},
        {"keys in capitals", {u"SORT  (COST=1.00..2.00 ROWS=5 WIDTH=3)"_s}, 1, u"SORT"_s, u"1.00..2.00"_s,
         u"5"_s, u"3"_s},
        {"no estimates", {u"Planning Time: 0.05 ms"_s}, 1, u"Planning Time: 0.05 ms"_s, {}, {}, {}},
        {"an arrow in the first column is level 1",
         {u"x"_s, u"->  Limit  (cost=0.00..1.00 rows=1 width=4)"_s}, 1, u"Limit"_s, u"0.00..1.00"_s, u"1"_s,
         u"4"_s},
        {"an arrow off the six-column steps is level 1",
         {u"x"_s, u"  ->  A  (cost=1..2 rows=1 width=1)"_s, u"     ->  B  (cost=1..2 rows=1 width=1)"_s}, 1,
         u"B"_s, u"1..2"_s, u"1"_s, u"1"_s},
        {"four levels deep",
         {u"x"_s, u"  ->  A  (cost=1..2 rows=1 width=1)"_s,
          u"              ->  D  (cost=1..2 rows=1 width=1)"_s},
         4, u"D"_s, u"1..2"_s, u"1"_s, u"1"_s},
    };
    for (const auto &c : cases) {
        const TTreInf nodes = ParsePlanLines(c.lines);
        ASSERT_FALSE(nodes.isEmpty()) << c.name;
        const TTreDtlInf &n = nodes.last();
        EXPECT_EQ(n.intLv, c.level) << c.name;
        EXPECT_EQ(n.strOperation, c.operation) << c.name;
        EXPECT_EQ(n.strCost, c.cost) << c.name;
        EXPECT_EQ(n.strRows, c.rows) << c.name;
        EXPECT_EQ(n.strWidth, c.width) << c.name;
    }
}

TEST(PlanLevelText, TwoBlanksPerLevelThenTheMarkBelowTheTop)
{
    EXPECT_EQ(PlanLevelText(u"select STATEMENT"_s, 0), u"select STATEMENT"_s);
    EXPECT_EQ(PlanLevelText(u"Hash"_s, 1), u"  ┗Hash"_s);
    EXPECT_EQ(PlanLevelText(u"Seq Scan"_s, 3), u"      ┗Seq Scan"_s);
}

} // namespace
