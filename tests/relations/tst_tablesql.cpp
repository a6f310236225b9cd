// The table editor's texts without a server: the type and size cells made from catalog
// values, the column grid's rules, the constraint list's nodes and the drop statements.
#include "relations/tablesql.h"

#include "core/ktoptions.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The option decides how names are written and is global, so it is switched off before each test.
// TearDown sets it to true rather than to the value found, so tests that run later in the same
// program see true.
class TableSql : public ::testing::Test {
protected:
    void SetUp() override { Option.UseLowerName = false; }
    void TearDown() override { Option.UseLowerName = true; }
};

// The type cell is made from the bare type name and the typmod, and the size cell from that type
// cell and the full name. The catalog's type modifier is -1 when none was given.
TEST_F(TableSql, TypeAndSizeCellsFromTheCatalog)
{
    // typmod as the server stores it: varchar(20) = 24, numeric(10,2) = (10 << 16 | 2) + 4.
    const struct {
        const char *what;
        const char *type;      // format_type(oid, NULL)
        // The offset of 4 belongs to varchar, character and numeric only: character(5) is stored
        // as 9, but bit(8) as 8 and timestamp(3) as 3. For numeric(7,0) the value is 7 << 16 plus
        // 4, and the scale of zero is still shown as "7,0".
        int typmod;
        const char *full;      // format_type(oid, typmod)
        const char *typeCell;
        const char *sizeCell;
    } cases[] = {
        {"varchar with length", "character varying", 24, "character varying(20)", "character varying", "20"},
        {"varchar without length", "character varying", -1, "character varying", "character varying", ""},
        {"numeric with scale", "numeric", (10 << 16 | 2) + 4, "numeric(10,2)", "numeric", "10,2"},
        {"numeric array", "numeric[]", (10 << 16 | 2) + 4, "numeric(10,2)[]", "numeric[]", "10,2"},
        {"numeric precision only", "numeric", (7 << 16) + 4, "numeric(7,0)", "numeric", "7,0"},
        {"timestamp precision inside the name", "timestamp without time zone", 3,
         "timestamp(3) without time zone", "timestamp(3) without time zone", ""},
        {"timestamptz array", "timestamp with time zone[]", 0, "timestamp(0) with time zone[]",
         "timestamp(0) with time zone[]", ""},
        {"plain timestamp", "timestamp without time zone", -1, "timestamp without time zone",
         "timestamp without time zone", ""},
        {"bit with length", "bit", 8, "bit(8)", "bit", "8"},
        {"text", "text", -1, "text", "text", ""},
        {"domain in another schema", "s.\"My Dom\"", -1, "s.\"My Dom\"", "s.\"My Dom\"", ""},
        {"character array", "character[]", 9, "character(5)[]", "character[]", "5"},
    };
    for (const auto &c : cases) {
        // A timestamp's precision stands inside its name, so it goes into the type cell: typmod 3
        // gives "timestamp(3) without time zone". For varchar and numeric the type cell stays
        // without the size.
        const QString typeCell = ColumnTypeCell(QString::fromUtf8(c.type), c.typmod);
        EXPECT_EQ(typeCell, QString::fromUtf8(c.typeCell)) << c.what;
        // The size is what the full name has beyond the type cell: "numeric(10,2)[]" against
        // "numeric[]" gives "10,2". For timestamp(3) both are equal, so the size is empty and the
        // precision does not show twice.
        EXPECT_EQ(ColumnSizeCell(typeCell, QString::fromUtf8(c.full)), QString::fromUtf8(c.sizeCell)) << c.what;
    }
}

// The two box columns open no text editor. A type can be entered only once the row has a name, and
// a size only for a type that takes one. The type is compared without regard to case and may carry
// more words, as in "interval day to second".
TEST_F(TableSql, WhichCellsOpenAnEditor)
{
    const struct {
        const char *what;
        int col;
        const char *name;
        const char *type;
        bool editable;
    } cases[] = {
        {"key box", cgKey, "a", "text", false},
        {"not null box", cgNotNull, "a", "text", false},
        {"name", cgName, "", "", true},
        {"type of a named row", cgType, "a", "", true},
        {"type of a row without a name", cgType, "", "", false},
        {"size of varchar", cgLength, "a", "varchar", true},
        {"size of an upper-case NUMERIC", cgLength, "a", "NUMERIC", true},
        {"size of interval with fields", cgLength, "a", "interval DAY TO SECOND", true},
        {"size of interval with fields typed in lower case", cgLength, "a", "interval day to second", true},
        {"size of text", cgLength, "a", "text", false},
        {"size of integer", cgLength, "a", "integer", false},
        {"default", cgDefault, "a", "text", true},
        {"comment", cgComment, "a", "text", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColumnCellEditable(c.col, QString::fromUtf8(c.name), QString::fromUtf8(c.type)), c.editable)
            << c.what;
}

// Setting one cell can change others in the same row, so the whole row is compared afterwards and
// a side effect on another cell would show.
TEST_F(TableSql, RulesOfASetCell)
{
    // Builds a row whose name is c and whose last two fields are empty. In the box columns "1"
    // means checked and an empty string unchecked.
    const auto row = [](const char *key, const char *type, const char *length, const char *notNull) {
        return TColumnRow{QString::fromUtf8(key), u"c"_s, QString::fromUtf8(type), QString::fromUtf8(length),
                          QString::fromUtf8(notNull), QString(), QString()};
    };
    const struct {
        const char *what;
        TColumnRow before;
        int col;
        const char *value;
        // Checking the key also sets NOT NULL, but unchecking it leaves NOT NULL set, and on a key
        // column NOT NULL cannot be cleared. Changing varchar with length 20 to text empties the
        // length, since text takes none, while changing it to char keeps 20.
        TColumnRow after;
    } cases[] = {
        {"a key is NOT NULL", row("", "integer", "", ""), cgKey, "1", row("1", "integer", "", "1")},
        {"unchecking the key keeps NOT NULL", row("1", "integer", "", "1"), cgKey, "", row("", "integer", "", "1")},
        {"NOT NULL stays on a key column", row("1", "integer", "", "1"), cgNotNull, "", row("1", "integer", "", "1")},
        {"NOT NULL off a plain column", row("", "integer", "", "1"), cgNotNull, "", row("", "integer", "", "")},
        {"text drops the length", row("", "varchar", "20", ""), cgType, "text", row("", "text", "", "")},
        {"another sized type keeps it", row("", "varchar", "20", ""), cgType, "char", row("", "char", "20", "")},
        {"numeric keeps precision and scale", row("", "numeric", "10,2", ""), cgType, "numeric[]",
         row("", "numeric[]", "10,2", "")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApplyColumnCell(c.before, c.col, QString::fromUtf8(c.value)), c.after) << c.what;
}

// The kind follows from the catalog's one-letter constraint type, and the parameter is what
// remains of the definition after its leading keywords: "PRIMARY KEY (a, b)" leaves "(a, b)".
TEST_F(TableSql, ConstraintNodesFromTheServersDefinition)
{
    const struct {
        const char *what;
        const char *type;
        const char *definition;
        // A check takes its parameter from this expression, which has one pair of parentheses less
        // than the definition: "(a > 0)" rather than "((a > 0))".
        const char *check;
        // A constraint trigger also has a row among the constraints but gets no node in this list,
        // so the function returns false for it.
        bool listed;
        const char *kind;
        const char *parameter;
        // Each call passes the schema s, but only the foreign key and the exclusion constraint
        // keep it in the node; for the others it stays empty.
        const char *schema;
    } cases[] = {
        {"primary key", "p", "PRIMARY KEY (a, b)", "", true, "PRIMARY KEY", "(a, b)", ""},
        {"primary key with include", "p", "PRIMARY KEY (a) INCLUDE (b)", "", true, "PRIMARY KEY", "(a) INCLUDE (b)", ""},
        {"unique", "u", "UNIQUE (\"Odd \"\"x\"\"\")", "", true, "UNIQUE", "(\"Odd \"\"x\"\"\")", ""},
        {"foreign key", "f", "FOREIGN KEY (a) REFERENCES s.p(id) ON DELETE CASCADE", "", true, "FOREIGN KEY",
         "(a) REFERENCES s.p(id) ON DELETE CASCADE", "s"},
        {"check", "c", "CHECK ((a > 0))", "(a > 0)", true, "CHECK", "(a > 0)", ""},
        {"check that says NOT NULL", "c", "CHECK ((b IS NOT NULL))", "(b IS NOT NULL)", true, "CHECK",
         "(b IS NOT NULL)", ""},
        {"exclusion", "x", "EXCLUDE USING gist (r WITH &&)", "", true, "EXCLUDE", "gist (r WITH &&)", "s"},
        {"constraint trigger", "t", "TRIGGER", "", false, "", "", ""},
    };
    for (const auto &c : cases) {
        // A new node for each case keeps values of the previous one from hiding a field that was
        // not set.
        TConstNode node;
        EXPECT_EQ(ConstraintNode(u"n"_s, QString::fromUtf8(c.type), QString::fromUtf8(c.definition),
                                 QString::fromUtf8(c.check), u"s"_s, node),
                  c.listed)
            << c.what;
        // Without a node there are no fields to compare, only the returned false.
        if (!c.listed)
            continue;
        EXPECT_EQ(node.Name, u"n"_s) << c.what;
        EXPECT_EQ(node.Kind, QString::fromUtf8(c.kind)) << c.what;
        EXPECT_EQ(node.Parameter, QString::fromUtf8(c.parameter)) << c.what;
        EXPECT_EQ(node.Schema, QString::fromUtf8(c.schema)) << c.what;
    }
}

TEST_F(TableSql, IndexNodes)
{
    // For a plain index the column text is taken as it was passed, with its quotes, and the list
    // of names is not needed.
    const TConstNode plain = IndexNode(u"s"_s, u"i"_s, false, false, u"a, \"B\""_s, {u"a"_s, u"B"_s});
    EXPECT_EQ(plain.Kind, u"NONUNIQUE INDEX"_s);
    EXPECT_EQ(plain.Parameter, u"a, \"B\""_s);
    EXPECT_EQ(plain.Schema, u"s"_s);
    // An expression index lists its own attribute names, quoted where they must be.
    const TConstNode expr = IndexNode(u"s"_s, u"ie"_s, true, true, u"lower(b)"_s, {u"lower"_s, u"Odd x"_s});
    EXPECT_EQ(expr.Kind, u"UNIQUE INDEX"_s);
    // The parameter is joined from the attribute names instead of the expression "lower(b)". The
    // name lower needs no quotes, but "Odd x" does because of its capital letter and space.
    EXPECT_EQ(expr.Parameter, u"lower, \"Odd x\""_s);
}

// Names are quoted only where the server needs it: Trg for its capital letter, and t"q with its
// inner quote doubled. The name 表 stays bare, since letters outside ASCII are allowed in a plain
// identifier. The statements carry no closing semicolon, and CASCADE appears only when the last
// argument asks for it.
TEST_F(TableSql, DropStatements)
{
    const struct {
        QString statement;
        const char *expected;
    } cases[] = {
        {DropIndexStatement(u"s"_s, u"i"_s), "DROP INDEX s.i"},
        {DropTriggerStatement(u"Trg"_s, u"s"_s, u"t"_s), "DROP TRIGGER \"Trg\" ON s.t"},
        {DropConstraintStatement(u"s"_s, u"t\"q"_s, u"c"_s), "ALTER TABLE s.\"t\"\"q\" DROP CONSTRAINT c"},
        {DropTableStatement(u"s"_s, u"t"_s, false), "DROP TABLE s.t"},
        {DropTableStatement(u"s"_s, u"表"_s, true), "DROP TABLE s.表 CASCADE"},
    };
    // The cases have no label, since a failure prints the statement itself.
    for (const auto &c : cases)
        EXPECT_EQ(c.statement, QString::fromUtf8(c.expected));
}

} // namespace
