// The connection window's plain SQL work: version() texts read as numbers, scripts cut
// at ";" lines, and the texts of the catalog pickers.
#include "support/qtprint.h"

#include "connection/fobjectsql.h"
#include "platform/db/dbfake.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseServerVersion, VersionTexts)
{
    // The last row has parts that each fit an int while their sum does not: 214748 times 10000
    // plus 3647 times 100 is 2147844700, above 2147483647.
    const struct {
        const char *what;
        const char *text;
        int version;
        bool linuxVer;
    } cases[] = {
        {"release with patch", "PostgreSQL 9.6.24 on x86_64-pc-linux-gnu, compiled by gcc", 90624, true},
        {"two-part release", "PostgreSQL 15.4 (Debian 15.4-1.pgdg120+1) on x86_64-pc-linux-gnu", 150400, true},
        {"release 0", "PostgreSQL 12.0 on x86_64-pc-linux-gnu", 120000, true},
        {"minor only", "PostgreSQL 11.9 on x86_64-pc-mingw64, compiled by gcc", 110900, false},
        {"beta", "PostgreSQL 15beta2 on x86_64-pc-linux-gnu", 150000, true},
        {"release candidate", "PostgreSQL 16rc1, compiled by Visual C++", 160000, false},
        {"development snapshot", "PostgreSQL 16devel on x86_64-pc-linux-gnu", 999999, true},
        {"Advanced Server", "PostgreSQL 14.5 (EnterpriseDB Advanced Server 14.5.0) on x86_64-pc-linux-gnu", 140500, true},
        {"old Advanced Server, four parts", "EnterpriseDB 9.5.0.5 on x86_64-pc-linux-gnu", 90500, true},
        {"number at the end of the text", "PostgreSQL 15.4", 999999, false},
        {"Linux in capitals does not count", "PostgreSQL 13.2 on Linux", 130200, false},
        {"no number", "PostgreSQL on something", 999999, false},
        {"major version beyond the scheme", "PostgreSQL 999999.0 on x", 999999, false},
        {"part beyond int", "PostgreSQL 15.99999999999 on x", 999999, false},
        {"sum beyond int", "PostgreSQL 214748.3647.0 on x", 999999, false},
    };
    for (const auto &c : cases) {
        // The flag starts as the opposite of the expected value, so a function that left it unset
        // would fail the check.
        bool linuxVer = !c.linuxVer;
        EXPECT_EQ(ParseServerVersion(QString::fromUtf8(c.text), &linuxVer), c.version) << c.what;
        EXPECT_EQ(linuxVer, c.linuxVer) << c.what;
    }
}

TEST(SplitSQLScript, Statements)
{
    // A line cuts the script only when nothing but a semicolon is left after trimming, which is
    // why "END;" stays in the function body. The statements keep their lines unchanged, each ended
    // by CR LF, and blocks without text are dropped.
    const struct {
        const char *what;
        QStringList lines;
        QStringList statements;
    } cases[] = {
        {"separator lines with blanks around",
         {"CREATE TABLE a (x int)", " ; ", "INSERT INTO a VALUES (1)", "\t;\t"},
         {"CREATE TABLE a (x int)\r\n", "INSERT INTO a VALUES (1)\r\n"}},
        {"END; stays inside the statement",
         {"CREATE FUNCTION f() RETURNS int AS $$", "BEGIN RETURN 1;", "END;", "$$ LANGUAGE plpgsql", ";"},
         {"CREATE FUNCTION f() RETURNS int AS $$\r\nBEGIN RETURN 1;\r\nEND;\r\n$$ LANGUAGE plpgsql\r\n"}},
        {"empty statements send nothing", {";", "", "  ;", "SELECT 1", ";", ";"}, {"SELECT 1\r\n"}},
        {"a last statement without its ; line", {"SELECT 1", ";", "SELECT 2", "  FROM t"}, {"SELECT 1\r\n", "SELECT 2\r\n  FROM t\r\n"}},
        {"lines keep their blanks", {"  SELECT 1  "}, {"  SELECT 1  \r\n"}},
        {"nothing at all", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitSQLScript(c.lines), c.statements) << c.what;
}

TEST(SchemaInfoSQL, AdvancedServerHidesPackageNamespaces)
{
    // The second argument turns the package condition on. Its form follows the version: 90100
    // tests nspparent alone, while 140500 also requires nspobjecttype to be 0, so other child
    // namespaces stay visible.
    EXPECT_FALSE(SchemaInfoSQL(true, false, 150000).contains(QLatin1String("nspparent")));
    EXPECT_TRUE(SchemaInfoSQL(true, true, 90100).contains(QLatin1String(" AND ( NOT(nspparent != 0)  ) ORDER BY 1")));
    EXPECT_TRUE(SchemaInfoSQL(false, true, 140500)
                    .endsWith(QLatin1String(" AND ( NOT((nspparent != 0) AND (nspobjecttype = 0)) ) ORDER BY 1")));
}

TEST(ObjectNamesSQL, KindsThePickerServes)
{
    // FoldStatement evens out the layout, so the expected text can stand on one line. The schema
    // stays a parameter and is not written into the statement.
    EXPECT_EQ(FoldStatement(ObjectNamesSQL(QStringLiteral("SEQUENCE"), false, 150000)),
              QStringLiteral("SELECT c.relname FROM pg_class AS C LEFT JOIN pg_namespace AS N ON C.relnamespace = N.oid"
                             " LEFT JOIN pg_roles AS TblRol ON TblRol.oid = C.relowner"
                             " WHERE C.relkind = 'S' AND n.nspname = :SCHEMA ORDER BY c.relname"));
    // A package body lists every package: the packages' own fragment, without the body test.
    EXPECT_FALSE(ObjectNamesSQL(QStringLiteral("PACKAGE BODY"), true, 140000).contains(QLatin1String("pkgbodysrc IS")));
    EXPECT_TRUE(ObjectNamesSQL(QStringLiteral("package body"), true, 140000).contains(QLatin1String("WHERE Nms.nspname = :SCHEMA")));
    // Functions follow the server's kind; procedures never do.
    EXPECT_TRUE(ObjectNamesSQL(QStringLiteral("FUNCTION"), true, 140000).contains(QLatin1String("protype = '0'")));
    EXPECT_FALSE(ObjectNamesSQL(QStringLiteral("PROCEDURE"), true, 140000).contains(QLatin1String("protype")));
    // A word that is not a served kind gives an empty text, and so do a pattern character and the
    // empty word.
    for (const char *word : {"PACKAGE", "INDEX", "TRIGGER", "%", ""})
        EXPECT_TRUE(ObjectNamesSQL(QLatin1String(word), false, 150000).isEmpty()) << word;
}

TEST(DataTypeDisplayName, PseudoTypesLeftOutTimeTypesWithPrecision)
{
    // An empty result means that the type is left out of the picker. The precision goes after the
    // first word, before "with" or "without", and the array form of "timestamp without time zone"
    // is expected unchanged.
    const struct {
        const char *name;
        const char *shown;
    } cases[] = {
        {"trigger", ""},
        {"record", ""},
        {"anyelement", ""},
        {"integer", "integer"},
        {"timestamp with time zone", "timestamp(6) with time zone"},
        {"time without time zone[]", "time(6) without time zone[]"},
        {"timestamp without time zone[]", "timestamp without time zone[]"},
        {"interval DAY TO SECOND", "interval DAY TO SECOND"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DataTypeDisplayName(QString::fromUtf8(c.name)), QString::fromUtf8(c.shown)) << c.name;
}

} // namespace
