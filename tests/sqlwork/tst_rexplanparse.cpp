// Plan text to plan nodes without a server: the root line, detail rows joined to their
// node, the parent of each node by the columns of the arrows, sub-plan names, and the
// estimates cut out of a node's own row.
#include "sqlwork/rexplanparse.h"

#include <gtest/gtest.h>

#include "support/qtprint.h"

using namespace Qt::StringLiterals;

namespace {

// Only the first word counts, and its case is kept. "  UPDATE t SET a = 1" loses its two blanks
// and gives "UPDATE STATEMENT". A create is the exception: it becomes "CREATE TABLE AS" in
// capitals, however it was typed.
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

// "depth|operation|cost|rows|width" for each node, as the tree shows them.
QStringList shape(const TTreInf &nodes)
{
    // The row estimate and width are compared as text, so a lost or reformatted digit shows up as
    // well.
    QStringList lines;
    for (const TTreDtlInf &n : nodes)
        lines.append(QStringList{QString::number(n.intLv), n.strOperation, n.strCost, n.strRows, n.strWidth}.join(u'|'));
    return lines;
}

TEST(ParsePlan, DetailRowsJoinTheirNodeAndArrowsGiveTheDepth)
{
    // The statement serves only for the root line. The arrows stand at columns 2, 2 and 8, and
    // give depths 2, 2 and 3: a depth comes from nesting, not from dividing the column. The Hash
    // Cond and Filter rows have no arrow and are joined to the node above them with one blank.
    EXPECT_EQ(shape(ParsePlan(u"select * from t1"_s, kJoinPlan)),
              (QStringList{
                  u"0|select STATEMENT|||"_s,
                  u"1|Hash Join Hash Cond: (a.id = b.id)|60.85..99.39|2540|8"_s,
                  u"2|Seq Scan on t1 a|0.00..32.60|2260|8"_s,
                  u"2|Hash|32.60..32.60|2260|4"_s,
                  u"3|Seq Scan on t2 b Filter: (kind > 1)|0.00..38.25|753|4"_s,
              }));
}

// Plans as the server writes them where the tree is easy to get wrong.
TEST(ParsePlan, TheParentIsTheNearestNodeFurtherLeft)
{
    // In the first case the name InitPlan 1 waits for the arrow at column 4 and leads that node.
    // The next arrow, at column 2, is left of it, so its parent is the Hash Join at column 0. In
    // the second, SubPlan 2 has its arrow at column 4, like the Aggregate before it; a parent must
    // stand further left, so both are children of the top scan. An arrow inside a condition does
    // not begin its row and opens no node.
    const struct {
        const char *name;
        QStringList rows;
        QStringList expected; // depth|operation, root line left out
    } cases[] = {
        {"an init plan before the other children",
         {u"Hash Join  (cost=1.10..2.20 rows=1 width=8)"_s,
          u"  Hash Cond: (a.id = b.id)"_s,
          u"  InitPlan 1 (returns $0)"_s,
          u"    ->  Result  (cost=0.00..0.01 rows=1 width=4)"_s,
          u"  ->  Seq Scan on t1 a  (cost=0.00..1.01 rows=1 width=8)"_s,
          u"        Filter: (id > $0)"_s,
          u"  ->  Hash  (cost=1.01..1.01 rows=1 width=4)"_s,
          u"        ->  Seq Scan on t2 b  (cost=0.00..1.01 rows=1 width=4)"_s},
         {u"1|Hash Join Hash Cond: (a.id = b.id)"_s, u"2|InitPlan 1 (returns $0) -> Result"_s,
          u"2|Seq Scan on t1 a Filter: (id > $0)"_s, u"2|Hash"_s, u"3|Seq Scan on t2 b"_s}},
        {"sub-plans after the children of a deeper node",
         {u"Seq Scan on t1  (cost=0.00..2.00 rows=1 width=4)"_s,
          u"  Filter: ((SubPlan 1) > (SubPlan 2))"_s,
          u"  SubPlan 1"_s,
          u"    ->  Aggregate  (cost=1.00..1.01 rows=1 width=8)"_s,
          u"          ->  Seq Scan on t2  (cost=0.00..1.00 rows=1 width=0)"_s,
          u"                Filter: (id = t1.id)"_s,
          u"  SubPlan 2"_s,
          u"    ->  Result  (cost=0.00..0.01 rows=1 width=4)"_s},
         {u"1|Seq Scan on t1 Filter: ((SubPlan 1) > (SubPlan 2))"_s, u"2|SubPlan 1 -> Aggregate"_s,
          u"3|Seq Scan on t2 Filter: (id = t1.id)"_s, u"2|SubPlan 2 -> Result"_s}},
        {"an operator -> in a filter is no node",
         {u"Seq Scan on docs  (cost=0.00..25.00 rows=6 width=32)"_s,
          u"  Filter: ((body -> 'a'::text) = '1'::jsonb)"_s,
          u"  ->  x"_s},
         {u"1|Seq Scan on docs Filter: ((body -> 'a'::text) = '1'::jsonb)"_s, u"2|x"_s}},
        {"a node row with -> in its own text keeps it",
         {u"Limit  (cost=0.00..0.04 rows=1 width=32)"_s,
          u"  ->  Index Scan using docs_i on docs  (cost=0.00..4.00 rows=100 width=32)"_s,
          u"        Index Cond: ((body -> 'k'::text) = '1'::jsonb)"_s,
          u"        Order By: (body -> 'n'::text)"_s},
         {u"1|Limit"_s,
          u"2|Index Scan using docs_i on docs Index Cond: ((body -> 'k'::text) = '1'::jsonb) "
          u"Order By: (body -> 'n'::text)"_s}},
        {"a custom scan keeps its provider",
         {u"Custom Scan (Columnar)  (cost=0.00..1.00 rows=1 width=4)"_s},
         {u"1|Custom Scan (Columnar)"_s}},
        {"the planning time stands beside the top node",
         {u"Result  (cost=0.00..0.01 rows=1 width=4)"_s, u"Planning Time: 0.05 ms"_s},
         {u"1|Result"_s, u"1|Planning Time: 0.05 ms"_s}},
    };
    for (const auto &c : cases) {
        QStringList got;
        // The root line depends on the statement alone and is skipped. The planning time row is
        // not indented, so it becomes a node at depth 1 instead of a detail of the last node.
        for (const TTreDtlInf &n : ParsePlan(u"select 1"_s, c.rows).mid(1))
            got.append(QString::number(n.intLv) + u'|' + n.strOperation);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ParsePlan, EstimatesComeFromTheNodesOwnRow)
{
    // "rows_log" holds the word rows outside the parentheses, and the filter row repeats cost=,
    // rows= and width=. Both would mislead a search that took the first or the last hit in the
    // joined text, so the values must be read from the node's own estimates.
    const struct {
        const char *name;
        QStringList rows;
        QString cost, rows_, width;
    } cases[] = {
        {"a table named like a key keeps its estimates",
         {u"Seq Scan on rows_log  (cost=0.00..1.10 rows=10 width=36)"_s}, u"0.00..1.10"_s, u"10"_s, u"36"_s},
        {"keys in capitals", {u"SORT  (COST=1.00..2.00 ROWS=5 WIDTH=3)"_s}, u"1.00..2.00"_s, u"5"_s, u"3"_s},
        {"a filter naming the keys changes nothing",
         {u"Seq Scan on t  (cost=0.00..1.10 rows=10 width=36)"_s, u"  Filter: (cost=rows=width)"_s},
         u"0.00..1.10"_s, u"10"_s, u"36"_s},
        {"no estimates", {u"Planning Time: 0.05 ms"_s}, {}, {}, {}},
    };
    for (const auto &c : cases) {
        // Index 0 is the root line, 1 the first node of the plan. If parsing gave no such node,
        // value returns a default one and the comparisons fail without a crash.
        const TTreDtlInf n = ParsePlan(u"select 1"_s, c.rows).value(1);
        // Where a row has no estimates the expected texts are null strings, which compare equal to
        // empty ones.
        EXPECT_EQ(n.strCost, c.cost) << c.name;
        EXPECT_EQ(n.strRows, c.rows_) << c.name;
        EXPECT_EQ(n.strWidth, c.width) << c.name;
    }
}

TEST(PlanLevelText, TwoBlanksPerLevelThenTheMarkBelowTheTop)
{
    // Level 0 gets neither blanks nor mark. Below it, level n gives 2 * n blanks and the mark, so
    // level 3 has six. The copy and the workbook are expected to show the tree in this form.
    EXPECT_EQ(PlanLevelText(u"select STATEMENT"_s, 0), u"select STATEMENT"_s);
    EXPECT_EQ(PlanLevelText(u"Hash"_s, 1), u"  ┗Hash"_s);
    EXPECT_EQ(PlanLevelText(u"Seq Scan"_s, 3), u"      ┗Seq Scan"_s);
}

} // namespace
