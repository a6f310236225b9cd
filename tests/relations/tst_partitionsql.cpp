// The inheritance page's plain functions: the walk of pg_inherits into families, the key
// text of an index, and the exact text of its CREATE and DROP statements.
#include "relations/partitionsql.h"

#include "core/ktconst.h"
#include "core/ktoptions.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

// An inheritance graph: child -> parents in inhseqno order.
using Graph = QMap<quint32, QList<quint32>>;

// Writes the families as one line of text: two spaces for each level, then the oid, with | between
// the nodes. "10|  30" is table 10 with its child 30.
QString walk(const Graph &ParentsOf, quint32 Start)
{
    int asked = 0;
    // The builder gets its graph through two callbacks, parents of an oid and children of an oid.
    // The second is worked out from the same map by searching it backwards, so the two can never
    // contradict each other.
    const QList<TFamilyNode> nodes = BuildInheritanceFamilies(
        Start, [&](quint32 Oid) { ++asked; return ParentsOf.value(Oid); },
        [&](quint32 Oid) {
            QList<quint32> children;
            for (auto it = ParentsOf.begin(); it != ParentsOf.end(); ++it)
                if (it.value().contains(Oid))
                    children << it.key();
            // The order of children is the callback's to decide, and sorting makes it run by oid:
            // 20 stands before 30 whichever was entered first.
            std::sort(children.begin(), children.end());
            return children;
        });
    QStringList lines;
    for (const TFamilyNode &node : nodes)
        lines << QString(node.Level * 2, u' ') + QString::number(node.Oid);
    return lines.join(u'|');
}

} // namespace

TEST(PartitionFamilies, WalksUpToTheTopAndDownToEveryChild)
{
    // From 13 the walk climbs through 11 to 10 and then lists all of 10's tree, so the sibling 12
    // appears too. In the last row 30 also has the parent 21, whose own top is 20; the second
    // family therefore starts at 20 and reaches 30 at level 2.
    const struct {
        const char *name;
        Graph parents;
        quint32 start;
        const char *expected;
    } cases[] = {
        {"a table alone is its own family", {}, 10, "10"},
        {"a child shows its parent's whole family", {{11, {10}}, {12, {10}}, {13, {11}}}, 13, "10|  11|    13|  12"},
        {"children by oid", {{30, {10}}, {20, {10}}}, 10, "10|  20|  30"},
        {"a child of two parents appears under each family, the second found through it",
         {{30, {10, 20}}}, 10, "10|  30|20|  30"},
        {"the walk upwards follows the first parent", {{30, {10, 20}}}, 30, "10|  30|20|  30"},
        {"a missing parent's own top starts its family", {{30, {10, 21}}, {21, {20}}}, 10,
         "10|  30|20|  21|    30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(walk(c.parents, c.start), QString::fromUtf8(c.expected)) << c.name;
}

TEST(PartitionFamilies, ADamagedCatalogCannotKeepTheWalkGoing)
{
    // A cycle the server would never allow: the walk ends all the same.
    const Graph cycle{{1, {2}}, {2, {1}}};
    const QString result = walk(cycle, 1);
    // Which nodes a cycle yields is left open. The test asks only that the call returns and gives
    // something.
    EXPECT_FALSE(result.isEmpty());
    // A chain deeper than 64 levels stops adding children at level 64.
    Graph chain;
    // Each table from 2 to 100 is the child of the one before it. Levels 0 to 64 make 65 lines, so
    // the last oid shown is 65 and the remaining 35 are cut off.
    for (quint32 i = 2; i <= 100; ++i)
        chain[i] = {i - 1};
    const QStringList lines = walk(chain, 1).split(u'|');
    EXPECT_EQ(lines.size(), 65);
    EXPECT_EQ(lines.last().trimmed(), u"65"_s);
}

TEST(PartitionIndexKeys, ColumnsInTableOrderThenExpressions)
{
    // Number 4 is missing, as after a dropped column, and a key that names it gives no text.
    const QList<TPartitionColumn> columns{{1, u"a"_s}, {2, u"b"_s}, {3, u"Mixed"_s}, {5, u"select"_s}};
    // The key numbers arrive one to a line, and 0 stands for an expression. "2\r\n1" becomes "a,b"
    // because the columns follow the table and not the index; the expression text comes after
    // them.
    const struct {
        const char *name;
        const char *keys;
        const char *expressions;
        const char *expected;
    } cases[] = {
        {"two columns given as b, a come in the table's order", "2\r\n1", "", "a,b"},
        {"names are quoted", "3\r\n5", "", "\"Mixed\",\"select\""},
        {"an expression alone shows the expression", "0", "lower(b)", "lower(b)"},
        {"a column beside an expression keeps both", "1\r\n0", "lower(b)", "a,lower(b)"},
        {"a dropped column's number names nothing", "4", "", ""},
    };
    Option.UseLowerName = false;
    for (const auto &c : cases)
        EXPECT_EQ(IndexKeyText(columns, QString::fromUtf8(c.keys), QString::fromUtf8(c.expressions)),
                  QString::fromUtf8(c.expected))
            << c.name;
}

TEST(PartitionStatements, CreateAndDropTexts)
{
    Option.UseLowerName = false;
    // The parent is written twice, for LIKE and for INHERITS, and must be quoted alike in both. In
    // s'"x only the double quote is doubled, since the single quote means nothing within a quoted
    // name.
    EXPECT_EQ(InheritedTableCreateSQL(u"app"_s, u"Child"_s, u"s'\"x"_s, u"base"_s),
              u"CREATE TABLE app.\"Child\" (LIKE \"s'\"\"x\".base INCLUDING ALL) INHERITS (\"s'\"\"x\".base)"_s);
    // The fields are kind, schema, table, object name, argument types and cascade. An index or a
    // function is named by its schema, a trigger or a constraint through its table. A function
    // without argument types still needs its empty parentheses.
    const struct {
        const char *name;
        TPartitionDrop drop;
        const char *expected;
    } cases[] = {
        {"table", {otTable, u"app"_s, u"Kid"_s, u"Kid"_s, {}, false}, "DROP TABLE app.\"Kid\""},
        {"table with cascade", {otTable, u"app"_s, u"kid"_s, u"kid"_s, {}, true}, "DROP TABLE app.kid CASCADE"},
        {"index", {otIndex, u"app"_s, u"kid"_s, u"kid_i"_s, {}, false}, "DROP INDEX app.kid_i"},
        {"function by its own schema and argument types",
         {otFunction, u"lib"_s, u"kid"_s, u"trg"_s, u"integer, text"_s, false}, "DROP FUNCTION lib.trg(integer, text)"},
        {"trigger function", {otFunction, u"app"_s, u"kid"_s, u"Trg"_s, {}, true}, "DROP FUNCTION app.\"Trg\"() CASCADE"},
        {"trigger", {otTrigger, u"app"_s, u"kid"_s, u"t 1"_s, {}, false}, "DROP TRIGGER \"t 1\" ON app.kid"},
        {"constraint", {otConstraint, u"app"_s, u"kid"_s, u"kid_pkey"_s, {}, false},
         "ALTER TABLE app.kid DROP CONSTRAINT kid_pkey"},
        {"another kind drops nothing", {otView, u"app"_s, u"kid"_s, u"v"_s, {}, false}, ""},
    };
    // A kind that is not handled gives an empty text, not a guessed DROP.
    for (const auto &c : cases)
        EXPECT_EQ(PartitionDropStatement(c.drop), QString::fromUtf8(c.expected)) << c.name;
}
