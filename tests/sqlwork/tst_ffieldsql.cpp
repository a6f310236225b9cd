// The table and column browser's texts: the catalog queries by server version and
// pressed buttons, the search and look-up rules, and the copied names and statements
// exactly, before and after the formatter's default layout.
#include "sqlwork/ffieldsql.h"

#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "sqlwork/sqlformat.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ScopedValue;

// Checks the texts that a set of free functions return by comparing them with literals, so even a
// changed space or comma fails a case. Most tests loop over a local table of labelled cases with
// EXPECT_EQ, which reports a mismatch and lets the remaining rows run. Query and search tests
// depend only on their arguments. Tests whose results may need quoted names run on a fixture that
// first fixes a global option. The last test feeds generated statements on to FormatSQL, so it
// depends on both the generator and the formatter.
const QString kTable = QStringLiteral("SELECT tablename, 'TABLE' AS TYPE FROM PG_TABLES WHERE schemaname = :SCHEMA");
const QString kView = QStringLiteral("SELECT viewname, 'VIEW' AS TYPE FROM pg_views WHERE schemaname = :SCHEMA");
// The kind comes from relkind, and the schema name is reached through relnamespace. Like the other
// three parts it selects a name and a type label, because UNION needs the same number of columns
// on both sides.
const QString kMView = QStringLiteral(
    "SELECT TblInf.relname, 'MATERIALIZED VIEW' AS TYPE FROM pg_class AS TblInf LEFT JOIN pg_namespace AS TblNsp ON "
    "TblNsp.oid = TblInf.relnamespace WHERE TblInf.relkind IN ('m') AND TblNsp.nspname = :SCHEMA");
const QString kSynonym = QStringLiteral(
    "SELECT Syn.synname, 'SYNONYM' AS TYPE FROM pg_synonym AS Syn LEFT JOIN pg_namespace AS Nms ON Nms.oid = "
    "Syn.synnamespace WHERE Nms.nspname = :SCHEMA");

TEST(FieldSQL, TheTableListJoinsThePartsOfThePressedButtons)
{
    // The flags are positional: tables, views, materialized views, synonyms. The single-flag rows
    // show that a lone part carries no UNION, before or after it.
    const struct {
        const char *what;
        TFieldKinds kinds;
        QString expected;
    } cases[] = {
        {"all four", {true, true, true, true},
         kTable + " UNION " + kView + " UNION " + kMView + " UNION " + kSynonym},
        {"PostgreSQL 9.3 and later", {true, true, true, false}, kTable + " UNION " + kView + " UNION " + kMView},
        {"below 9.3", {true, true, false, false}, kTable + " UNION " + kView},
        {"views alone", {false, true, false, false}, kView},
        {"synonyms alone", {false, false, false, true}, kSynonym},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldTableListSQL(c.kinds), c.expected) << c.what;
}

TEST(FieldSQL, ColumnAndSynonymQueriesLookAtMaterializedViewsFrom93On)
{
    // The arithmetic undoes PostgreSQL's packing of type modifiers. A varchar(10) stores 14, and
    // 14-4 gives 10. A numeric(10,2) stores 10*65536+2+4 = 655366: the division by 65536 gives
    // precision 10, and (655366-4)%65536 gives scale 2.
    const QString columnHead = QStringLiteral(
        "SELECT A.attname, format_type(T.oid, NULL), A.atttypmod, CASE T.typname WHEN 'bit' THEN A.atttypmod WHEN "
        "'varbit' THEN A.atttypmod WHEN 'char' THEN A.atttypmod-4 WHEN 'bpchar' THEN A.atttypmod-4 WHEN 'varchar' "
        "THEN A.atttypmod-4 WHEN 'numeric' THEN A.atttypmod/65536 END AS col_length, CASE T.typname WHEN 'numeric' "
        "THEN (A.atttypmod-4)%65536 ELSE 0 END AS small_length, D.description FROM pg_class C LEFT JOIN pg_namespace "
        "N ON C.relnamespace = N.oid LEFT JOIN pg_attribute A ON C.oid = A.attrelid LEFT JOIN pg_type T ON "
        "A.atttypid = T.oid LEFT JOIN pg_description D ON A.attrelid = D.objoid AND A.attnum = D.objsubid WHERE ");
    // System columns have negative numbers and dropped columns keep their rows in pg_attribute, so
    // both conditions are needed to list just the live user columns. Sorting by attnum gives the
    // table's own column order.
    const QString columnTail = QStringLiteral(
        " AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0 AND A.attisdropped = False ORDER BY "
        "A.attnum");
    // A synonym row names its target by text, not by oid, so the joins must match both object name
    // and schema name. Without the schema match, a synonym for emp would also return an emp in
    // another schema.
    const QString synonymHead = QStringLiteral(
        "SELECT N.nspname, C.relname FROM pg_synonym S INNER JOIN pg_namespace SN ON S.synnamespace = SN.oid INNER "
        "JOIN pg_class C ON S.synobjname = C.relname INNER JOIN pg_namespace N ON C.relnamespace = N.oid AND "
        "S.synobjschema = N.nspname WHERE S.Synlink IS NULL AND ");
    const QString synonymTail = QStringLiteral(" AND SN.nspname = :SCHEMA AND S.synname = :SYNNAME");
    // Partitioned tables are among the tables the list shows.
    const QString withM = QStringLiteral("(C.relkind = 'r' OR C.relkind = 'p' OR C.relkind = 'v' OR C.relkind = 'm')");
    // The parentheses matter because the tail continues with AND, which binds tighter than OR.
    // Without them the schema and name filters would apply to the last relkind alone.
    const QString withoutM = QStringLiteral("(C.relkind = 'r' OR C.relkind = 'p' OR C.relkind = 'v')");
    // Version numbers are major*10000 + minor*100 + patch for 9.x, so 90224 is 9.2.24. The pair
    // 90300 and 90299 pins the switch to its exact boundary.
    const struct {
        int dbVer;
        QString kinds;
    } cases[] = {{150000, withM}, {90300, withM}, {90299, withoutM}, {90224, withoutM}};
    for (const auto &c : cases) {
        EXPECT_EQ(FieldColumnSQL(c.dbVer), columnHead + c.kinds + columnTail) << c.dbVer;
        EXPECT_EQ(FieldSynonymSQL(c.dbVer), synonymHead + c.kinds + synonymTail) << c.dbVer;
    }
    // The attributes joined here belong to the index behind the primary key, not to the table.
    // Their attnum therefore follows key order, so a key on (b, a) lists b first even if a comes
    // first in the table.
    EXPECT_EQ(FieldKeySQL(),
              QStringLiteral("SELECT pg_get_indexdef(CL.oid, A.attnum, false) AS index_colname FROM pg_constraint C "
                             "LEFT JOIN pg_namespace N ON C.connamespace = N.oid LEFT JOIN pg_class CL ON C.conindid = "
                             "CL.oid LEFT JOIN pg_attribute A ON CL.oid = A.attrelid LEFT JOIN pg_class CL2 ON "
                             "C.conrelid = CL2.oid WHERE C.contype = 'p' AND A.attnum > 0 AND N.nspname = :SCHEMA AND "
                             "CL2.relname = :TBLNAME ORDER BY A.attnum"));
}

TEST(FieldSQL, SearchTextsKeepNamesThatHoldThemWhateverTheCase)
{
    // The search text is trimmed before use: " mp " finds emp through "mp", and blanks alone keep
    // every name, as an empty text does. The match may fall anywhere in the name, but the name
    // must contain the text, so "empno" does not keep emp.
    const struct {
        const char *name;
        const char *find;
        bool kept;
    } cases[] = {
        {"orders", "ord", true},     {"work_order", "ord", true}, {"emp", "ord", false},
        {"Orders", "ORD", true},     {"emp", "", true},           {"emp", "  ", true},
        {"emp", " mp ", true},       {"表・列", "・", true},       {"emp", "empno", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldNameMatches(QString::fromUtf8(c.name), QString::fromUtf8(c.find)), c.kept)
            << c.name << " / " << c.find;
}

TEST(FieldSQL, ANameIsFoundAsWrittenFirstThenWithoutRegardToCase)
{
    // Three spellings of one name show why two passes are needed. A single case-blind pass would
    // return 0 for "emp", while the exact pass finds it at 2. "DEPT" has no exact match and
    // reaches 3 through the second pass.
    const QStringList names{"EMP", "Emp", "emp", "dept"};
    const struct {
        const char *what;
        QString name;
        int expected;
    } cases[] = {
        {"exact lower", "emp", 2},
        {"exact capital", "Emp", 1},
        {"case folded", "DEPT", 3},
        {"absent", "bonus", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldFindName(names, c.name), c.expected) << c.what;
    // The outer quotes go and each doubled quote inside becomes one. The unquoted name below loses
    // its surrounding blanks but keeps its capitals.
    EXPECT_EQ(FieldUserName("\"My \"\"Emp\"\"\""), QStringLiteral("My \"Emp\""));
    EXPECT_EQ(FieldUserName(" SCOTT "), QStringLiteral("SCOTT"));
}

// Expected texts with a bare emp or scott hold only under this option value. The case tables call
// the generators while they are being initialized, so they must stay inside the test bodies, which
// run after the fixture is constructed.
class FieldStatements : public ::testing::Test {
protected:
    // QuoteIdent leaves plain lower-case names unquoted.
    ScopedValue<bool> lower{Option.UseLowerName, false};
};

TEST_F(FieldStatements, TheSchemaIsWrittenOnlyWhenItIsNotTheSessionsOwn)
{
    // The result carries its own trailing dot, or is empty, so callers can put it straight before
    // a table name. Schema and session are compared as raw names, before quoting: "Public" differs
    // from "public" and gets a prefix.
    const struct {
        const char *what;
        QString schema, session, expected;
    } cases[] = {
        {"another schema", "scott", "public", "scott."},
        {"the session's schema", "public", "public", ""},
        {"capitals are quoted", "Scott", "public", "\"Scott\"."},
        {"a quote in the name", "a\"b", "public", "\"a\"\"b\"."},
        {"case matters", "Public", "public", "\"Public\"."},
        {"a schema whose name looks quoted", "\"s\"", "public", "\"\"\"s\"\"\"."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldSchemaPrefix(c.schema, c.session), c.expected) << c.what;
}

TEST_F(FieldStatements, StatementsBeforeFormatting)
{
    // The number in each column is the index of its table, and also of its alias. With aliases
    // {"e", "d"}, {1, "dname"} becomes d.dname.
    const QList<TFieldColumn> one{{0, "empno"}, {0, "ename"}};
    const QList<TFieldColumn> two{{0, "empno"}, {1, "dname"}};
    // An empty alias list leaves columns unqualified. An empty string inside the list also drops
    // the qualifier, yet the blank after the table name stays, giving "emp ,dept d". The schema
    // prefix arrives complete with its dot and is repeated for each table.
    const struct {
        const char *what;
        QString text, expected;
    } cases[] = {
        {"select one table", FieldSelectSQL("", {"emp"}, {}, one), "SELECT empno,ename FROM emp"},
        {"select without columns", FieldSelectSQL("", {"emp"}, {}, {}), "SELECT * FROM emp"},
        {"select in another schema", FieldSelectSQL("scott.", {"emp"}, {}, {}), "SELECT * FROM scott.emp"},
        {"select with aliases", FieldSelectSQL("", {"emp", "dept"}, {"e", "d"}, two),
         "SELECT e.empno,d.dname FROM emp e,dept d"},
        {"an empty alias", FieldSelectSQL("", {"emp", "dept"}, {"", "d"}, two),
         "SELECT empno,d.dname FROM emp ,dept d"},
        {"several tables, no columns", FieldSelectSQL("scott.", {"emp", "dept"}, {"e", "d"}, {}),
         "SELECT * FROM scott.emp e,scott.dept d"},
        {"names that need quotes", FieldSelectSQL("", {"Emp", "a.b"}, {"e", "x"}, {{0, "No"}, {1, "c.d"}}),
         "SELECT e.\"No\",x.\"c.d\" FROM \"Emp\" e,\"a.b\" x"},
        {"insert", FieldInsertSQL("", "emp", {"empno", "ename"}), "INSERT INTO emp (empno,ename) VALUES()"},
        {"insert without columns", FieldInsertSQL("scott.", "emp", {}), "INSERT INTO scott.emp VALUES()"},
        {"insert quoted", FieldInsertSQL("", "My\"Tab", {"Id"}), "INSERT INTO \"My\"\"Tab\" (\"Id\") VALUES()"},
        {"update", FieldUpdateSQL("", "emp", {"empno", "ename"}), "UPDATE emp SET\r\nempno= ,\r\nename= "},
        {"update without columns", FieldUpdateSQL("scott.", "emp", {}), "UPDATE scott.emp SET\r\n"},
        // The browser's tables and columns are the catalog's: one that looks quoted is that name.
        {"names that look quoted", FieldSelectSQL("", {"\"x\""}, {}, {{0, "\"c\""}}),
         "SELECT \"\"\"c\"\"\" FROM \"\"\"x\"\"\""},
        {"insert into a table that looks quoted", FieldInsertSQL("", "\"x\"", {"\"lead"}),
         "INSERT INTO \"\"\"x\"\"\" (\"\"\"lead\") VALUES()"},
        {"update of a table that looks quoted", FieldUpdateSQL("", "\"x\"", {"\"c\""}),
         "UPDATE \"\"\"x\"\"\" SET\r\n\"\"\"c\"\"\"= "},
        {"table names", FieldTableNamesText({"emp", "Dept", "a,b"}), "emp,\"Dept\",\"a,b\""},
        {"column names of one table", FieldColumnNamesText(one, {}), "empno,ename"},
        {"column names with aliases", FieldColumnNamesText(two, {"e", ""}), "e.empno,dname"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST_F(FieldStatements, StatementsAsTheFormatterLaysThemOut)
{
    const QList<TFieldColumn> one{{0, "empno"}, {0, "ename"}};
    const struct {
        const char *what;
        QString text;
        QStringList lines;
    } cases[] = {
        {"select", FieldSelectSQL("", {"emp"}, {}, one), {"SELECT empno", "      ,ename", "  FROM emp"}},
        {"insert", FieldInsertSQL("", "emp", {"empno", "ename"}),
         // VALUES starts its line as the formatter writes every VALUES list.
         {"INSERT INTO emp", "       (empno", "       ,ename)", "VALUES ()"}},
        {"update", FieldUpdateSQL("", "emp", {"empno", "ename"}), {"UPDATE emp", "   SET empno =", "      ,ename ="}},
    };
    for (const auto &c : cases) {
        // A default-constructed TFormatOption fixes the layout, so a change to its defaults shows
        // up here even when the generators are unchanged.
        QString formatted = FormatSQL(c.text, TFormatOption());
        formatted.replace("\r\n", "\n");
        // Line ends at the close of the text are not part of the check. Trailing blanks still are,
        // so "ename= " must come out as "ename =" with nothing after it.
        while (formatted.endsWith('\n'))
            formatted.chop(1);
        EXPECT_EQ(formatted, c.lines.join('\n')) << c.what;
    }
}

} // namespace
