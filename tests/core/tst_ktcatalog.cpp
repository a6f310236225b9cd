// Catalog fragments (as text, on the test server, and on a small emulation of the
// Advanced Server catalogs), package sub-selects and function argument lists.
#include "core/ktcatalog.h"

#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbtestutil.h"
#include "support/edbemulation.h"
#include "support/testdb.h"
#include "support/twins.h"

#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

// Checks the SQL pieces that the catalog helpers build, first as exact text and then by running
// them. GetCatalogFromWhere yields a FROM and a WHERE text for an object kind, a version and a
// server flavour; the tests put a select list in front and compare the names found with a fixture
// script. ServerSuite keeps one database and one session for a suite, used once for plain
// PostgreSQL and once for the emulated Advanced Server. The last part covers argument lists, from
// hand-made arguments to those GetFunctionArgs reads from the server.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The two halves of a query after its select list. Both bring their own leading blank, so they are
// appended to "SELECT 1" as they stand.
struct Fragment {
    QString from;
    QString where;
};

// Both texts start as "unset", so a kind for which GetCatalogFromWhere left its parameters alone
// would show up as that word and not pass for an empty fragment.
Fragment fragment(TObjType code, int version, bool isEDB)
{
    Fragment f;
    f.from = q("unset");
    f.where = q("unset");
    GetCatalogFromWhere(code, f.from, f.where, version, isEDB);
    return f;
}

// The kinds the loops below go through. The list includes those of Advanced Server, so a loop that
// runs the texts on plain PostgreSQL has to leave these out with edbOnly().
const TObjType CodesWithFragments[] = {otTable, otIndex, otView, otProcedure, otFunction,
                                       otPackage, otPackageBody, otType, otTrigger, otSequence,
                                       otSynonym, otMView, otDBLink, otConstraint, otRule,
                                       otAggregate};

// The kinds whose catalogs exist only on Advanced Server.
bool edbOnly(TObjType code)
{
    return code == otPackage || code == otPackageBody || code == otSynonym || code == otDBLink;
}

// Version numbers as the server counts them: 90300 is 9.3 and 120000 is 12. They only choose the
// text to build; the server that runs it stays the same.
const int Versions[] = {90100, 90300, 90400, 100000, 110000, 120000, 150000};

// The comparison is exact, down to double blanks. For functions the text grows with the version:
// 9.3 has just the pg_depend condition, 12 adds the prokind test and the one on Agr, and Advanced
// Server adds protype = '0' as well.
TEST(CatalogFragments, WhereTextsByVersionAndKind)
{
    // Functions are listed without the constructors the server makes for a range type.
    const char *const functionsOfTheirOwn =
        " WHERE 1 = 1 AND NOT EXISTS (SELECT FROM pg_catalog.pg_depend AS PrcDep"
        " WHERE PrcDep.classid = 'pg_catalog.pg_proc'::regclass AND PrcDep.objid = Prc.oid AND PrcDep.deptype = 'i')";
    const struct {
        const char *name;
        TObjType code;
        int version;
        bool isEDB;
        QString where;
    } cases[] = {
        {"function before 9.4", otFunction, 90300, false, q(functionsOfTheirOwn)},
        {"function 12", otFunction, 120000, false, q(functionsOfTheirOwn) + q(" AND Prc.prokind IN ('f', 'w')  AND Agr.aggfnoid IS NULL")},
        {"function 12 Advanced Server", otFunction, 120000, true,
         q(functionsOfTheirOwn) + q(" AND Prc.prokind IN ('f', 'w') AND Prc.protype = '0'  AND  Agr.aggfnoid IS NULL")},
        {"function 9.3 Advanced Server", otFunction, 90300, true, q(functionsOfTheirOwn) + q(" AND Prc.protype = '0'")},
        {"procedure 15", otProcedure, 150000, false, q(" WHERE 1 = 1 AND  Prc.prokind = 'p' AND Agr.aggfnoid IS NULL")},
        {"procedure 10 Advanced Server", otProcedure, 100000, true,
         q(" WHERE 1 = 1 AND Prc.protype = '1' AND Agr.aggfnoid IS NULL")},
        {"procedure 9.3", otProcedure, 90300, false, q(" WHERE 1 = 1")},
        {"package body", otPackageBody, 150000, true, q(" WHERE pac.pkgbodysrc IS NOT null")},
        {"package", otPackage, 150000, true, q("")},
        {"table counts partitioned tables", otTable, 150000, false,
         q(" WHERE  TblInf.relkind    IN  ('r', 'f', 't', 'p')")},
        {"index counts partitioned indexes", otIndex, 150000, false,
         q(" WHERE  C.relkind         IN  ('i', 'I')")},
        {"sequence", otSequence, 150000, false, q(" WHERE  C.relkind         = 'S'")},
        {"aggregate", otAggregate, 150000, false, q(" WHERE  Agr.aggfnoid      IS NOT NULL")},
        {"trigger has no condition", otTrigger, 150000, false, q("")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fragment(c.code, c.version, c.isEDB).where, c.where) << c.name;
}

TEST(CatalogFragments, FromTextsByVersion)
{
    // Goes with the WHERE text for 9.3, which has no condition on Agr: an alias used in WHERE but
    // not joined in FROM would be an SQL error, so both texts must change at the same version.
    EXPECT_FALSE(fragment(otFunction, 90300, false).from.contains(q("pg_aggregate")));
    EXPECT_TRUE(fragment(otFunction, 120000, false).from.endsWith(
        q(" LEFT JOIN pg_aggregate   AS Agr  ON  Prc.oid             =  Agr.aggfnoid")));
    EXPECT_EQ(fragment(otView, 150000, false).from,
              q(" FROM pg_class            AS TblInf LEFT JOIN pg_namespace   AS TblNsp"
                "  ON  TblNsp.oid          =   TblInf.relnamespace LEFT JOIN pg_roles       AS TblRol"
                "  ON  TblRol.oid          =  TblInf.relowner"));
    EXPECT_EQ(fragment(otDBLink, 150000, true).from,
              q(" FROM edb_dblink          AS Lnk LEFT JOIN pg_roles       AS Rol"
                "  ON  Rol.oid             =  Lnk.lnkowner LEFT JOIN pg_namespace   AS Nsp"
                "  ON  Nsp.nspowner        = Rol.oid"));
    // Text only, so the Advanced Server kinds can take part although isEDB is false. The leading
    // blank matters because the text is put directly behind a select list.
    for (TObjType code : CodesWithFragments)
        for (int version : Versions)
            EXPECT_TRUE(fragment(code, version, false).from.startsWith(q(" FROM "))) << code << " " << version;
}

TEST(CatalogFragments, PackageTexts)
{
    // Packages are read here from pg_namespace rows that have a parent, under column names
    // starting with pkg. The outer query can then treat the sub-select as if it were a package
    // catalog.
    const QString select15 = q(" ( SELECT oid AS \"oid\" , nspname AS \"pkgname\" , nspparent AS \"pkgnamespace\""
                               " , nspowner AS \"pkgowner\""
                               " , pg_catalog.edb_get_packageheaddef(oid) AS \"pkgheadsrc\""
                               " , pg_catalog.edb_get_packagebodydef(oid) AS \"pkgbodysrc\""
                               " , 'P'::char AS pkgproperties , nspacl AS \"pkgacl\""
                               " FROM pg_namespace WHERE (nspparent != 0) AND (nspobjecttype = 0) ) ");
    EXPECT_EQ(GetPackageSelect(150000), select15);
    EXPECT_EQ(GetPackageSelect(90200), select15);
    // The text for 9.1 differs only in its condition: the test on nspobjecttype goes, and with it
    // the parentheses, which leaves "WHERE nspparent != 0 ) ".
    QString select91 = select15;
    select91.replace(q(" (nspparent != 0) AND (nspobjecttype = 0)"), q(" nspparent != 0"));
    EXPECT_EQ(GetPackageSelect(90100), select91);
    EXPECT_EQ(fragment(otPackage, 150000, true).from,
              q(" FROM ") + select15
                  + q("         AS pac LEFT JOIN pg_namespace   AS Nms  ON  pac.pkgnamespace    = Nms.oid"
                      " LEFT JOIN pg_roles       AS TblRol  ON  pac.pkgowner        = TblRol.oid"));
    // A package and its body share the FROM text. What tells them apart is the WHERE text, which
    // for a body asks that pkgbodysrc is not null.
    EXPECT_EQ(fragment(otPackageBody, 90100, true).from, fragment(otPackage, 90100, true).from);

    const QString elements = GetPackageElementSelect(0);
    EXPECT_TRUE(elements.startsWith(q(" ( SELECT varpackage::int8 AS \"packageoid\"")));
    EXPECT_TRUE(elements.contains(q(" FROM edb_variable UNION SELECT pronamespace::int8 AS \"packageoid\"")));
    // The text stops after " AS ", so the caller must go on with an alias of its own, as the
    // emulated test below does with "elt".
    EXPECT_TRUE(elements.endsWith(q(" ) AS ")));
    // The version makes no difference here, even when it is 0.
    EXPECT_EQ(elements, GetPackageElementSelect(150000));
}

TEST(CatalogFragments, KindsWithoutFragmentGiveEmptyTexts)
{
    // Empty, not "unset": the function must clear both parameters for a kind it has no fragment
    // for, and for the code 0 too, or a caller would go on with the texts of an earlier call.
    for (TObjType code : {otSchema, otUser, otRole, otTablespace, otPolicy, otLoginSchema, otUnknown, 0}) {
        const Fragment f = fragment(code, 150000, false);
        EXPECT_EQ(f.from, q("")) << code;
        EXPECT_EQ(f.where, q("")) << code;
    }
}

// --- On the test server -------------------------------------------------------------

// One connection for a whole suite: its many small statements need no logon each.
class Session {
public:
    // PQconnectdb hands back a connection object even when the logon fails. The constructor
    // therefore reports nothing, ok() has to be asked before use, and PQfinish is due in either
    // case.
    explicit Session(const testdb::FreshDatabase &db) : m_conn(PQconnectdb(db.conninfo().constData())) {}
    ~Session() { PQfinish(m_conn); }
    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }

    // The error text of a statement, empty when it ran.
    QString error(const QString &sql)
    {
        PGresult *res = PQexec(m_conn, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(res);
        QString text;
        // A statement without rows ends in PGRES_COMMAND_OK and a SELECT in PGRES_TUPLES_OK; any
        // other status counts as an error here.
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            text = QString::fromUtf8(PQresultErrorMessage(res));
        // The message belongs to the result, so it is copied into text before the result is freed.
        PQclear(res);
        return text;
    }

    // First column of the first row.
    QString scalar(const QString &sql)
    {
        PGresult *res = PQexec(m_conn, sql.toUtf8().constData());
        QString value;
        if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0)
            value = QString::fromUtf8(PQgetvalue(res, 0, 0));
        else if (PQresultStatus(res) != PGRES_TUPLES_OK)
            ADD_FAILURE() << sql.toStdString() << "\n" << PQresultErrorMessage(res);
        PQclear(res);
        return value;
    }

private:
    PGconn *m_conn;
};

// One small object of every kind, a partitioned table with a partitioned index among them.
const char *const Fixture = R"sql(
CREATE SCHEMA fx;
CREATE FOREIGN DATA WRAPPER fx_wrapper;
CREATE SERVER fx_server FOREIGN DATA WRAPPER fx_wrapper;
CREATE FOREIGN TABLE fx.ft (a int) SERVER fx_server;
CREATE TABLE fx.plain (id int PRIMARY KEY, code text CONSTRAINT code_ck CHECK (code <> ''));
CREATE TABLE fx.parted (id int, at date, PRIMARY KEY (id, at)) PARTITION BY RANGE (at);
CREATE TABLE fx.parted_2024 PARTITION OF fx.parted FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE INDEX parted_at_idx ON fx.parted (at);
CREATE VIEW fx.v AS SELECT id FROM fx.plain;
CREATE MATERIALIZED VIEW fx.mv AS SELECT id FROM fx.plain;
CREATE SEQUENCE fx.seq;
CREATE TYPE fx.mood AS ENUM ('a', 'b');
CREATE TYPE fx.pair AS (a int, b int);
CREATE TYPE fx.span AS RANGE (subtype = int8);
CREATE FUNCTION fx.f(a int) RETURNS int LANGUAGE sql AS 'SELECT a';
CREATE PROCEDURE fx.p(a int) LANGUAGE sql AS 'SELECT 1';
CREATE AGGREGATE fx.agg(int) (sfunc = int4pl, stype = int);
CREATE FUNCTION fx.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
CREATE TRIGGER plain_trg BEFORE INSERT ON fx.plain FOR EACH ROW EXECUTE FUNCTION fx.trg();
CREATE RULE plain_rule AS ON UPDATE TO fx.plain DO ALSO NOTIFY plain;
COMMENT ON INDEX fx.plain_pkey IS 'key';
)sql";

// A fresh database set up by a script, with one session on it, for a whole suite.
template<const char *Suite, const char *const *Script>
class ServerSuite : public ::testing::Test {
protected:
    // The session is made only when the database exists and the script ran without error.
    // Otherwise it stays null, and SetUp fails each test of the suite with a message instead of
    // letting it use a null pointer.
    static void SetUpTestSuite()
    {
        db = new testdb::FreshDatabase(QString::fromLatin1(Suite));
        if (db->ok() && db->exec(QString::fromUtf8(*Script)))
            session = new Session(*db);
    }
    static void TearDownTestSuite()
    {
        // The session logs off before the database object goes: PostgreSQL refuses to drop a
        // database while another session is connected to it.
        delete session;
        session = nullptr;
        delete db;
        db = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(session && session->ok()) << "no test database"; }

    // Statics of a class template exist once per set of arguments, so the plain suite and the
    // emulated one each have their own database and session.
    static inline testdb::FreshDatabase *db = nullptr;
    static inline Session *session = nullptr;
};

// A named array, because a string literal cannot be a template argument.
constexpr char CatalogSuite[] = "ktcatalog";
using CatalogOnServer = ServerSuite<CatalogSuite, &Fixture>;

// The names a fragment lists in one schema, sorted and joined by ",".
QString listed(Session &db, const Fragment &f, const char *nameColumn,
               const char *schemaColumn, const QString &schema)
{
    // The schema condition follows the fragment's own conditions, or starts the WHERE when there
    // are none. For a trigger this gives " WHERE Nms.nspname = 'fx'", for a sequence the relkind
    // test and then " AND N.nspname = 'fx'". A fragment with an OR at its top level would slip
    // past the schema filter, since AND binds tighter.
    const QString condition = QStringLiteral("%1 = %2").arg(QLatin1String(schemaColumn), QuoteLiteral(schema));
    const QString where = f.where.isEmpty() ? q(" WHERE ") + condition : f.where + q(" AND ") + condition;
    // string_agg over no rows is NULL, which coalesce turns into an empty text. Duplicates are
    // kept, so a join that multiplies rows shows up in the result. The three texts go in with one
    // arg() call, so a percent sign inside a fragment is not taken for a place marker.
    return db.scalar(QStringLiteral("SELECT coalesce(string_agg(%1, ',' ORDER BY %1), '') %2%3")
                         .arg(QLatin1String(nameColumn), f.from, where));
}

// What one fragment must list. The columns are written with the aliases of that fragment's FROM
// text, so renaming an alias there means changing it here too.
struct Listing {
    TObjType code;
    const char *nameColumn;
    const char *schemaColumn;
    const char *names;
};

// Several names come from the server. The partition gets its own copy of each index on the
// partitioned table, which makes five indexes with plain_pkey, and _RETURN appears twice because
// the view and the materialized view each have such a rule. The type list is as telling for what
// it leaves out: the row types of the tables, the array types, and the multirange type that comes
// with span.
const Listing FixtureListings[] = {
    {otTable, "TblInf.relname", "TblNsp.nspname", "ft,parted,parted_2024,plain"},
    {otIndex, "C.relname", "N.nspname", "parted_2024_at_idx,parted_2024_pkey,parted_at_idx,parted_pkey,plain_pkey"},
    {otView, "TblInf.relname", "TblNsp.nspname", "v"},
    {otProcedure, "Prc.proname", "Nms.nspname", "p"},
    // The constructor functions the range type brings are its own, not listed.
    {otFunction, "Prc.proname", "Nms.nspname", "f,trg"},
    {otType, "T.typname", "N.nspname", "mood,pair,span"},
    {otTrigger, "TrgInf.tgname", "Nms.nspname", "plain_trg"},
    {otSequence, "C.relname", "N.nspname", "seq"},
    {otMView, "TblInf.relname", "TblNsp.nspname", "mv"},
    {otConstraint, "ConInf.conname", "ConNsp.nspname", "code_ck,parted_2024_pkey,parted_pkey,plain_pkey"},
    {otRule, "r.rulename", "ns.nspname", "_RETURN,_RETURN,plain_rule"},
    {otAggregate, "Prc.proname", "Nms.nspname", "agg"},
};

// The server reads an array literal back as exactly the texts it was made of: the twin
// names, quotes and backslashes, an empty text, and no element at all.
TEST_F(CatalogOnServer, TextArrayLiteralReadsBackAsItsTexts)
{
    // Both names of each pair go into one array, so a literal that mixed up the two would give the
    // wrong bytes.
    QStringList twins;
    for (const testdb::TwinName &t : testdb::twinNames())
        twins << t.name << t.twin;
    const struct {
        const char *What;
        QStringList Items;
    } cases[] = {
        {"twin names", twins},
        {"quotes, backslashes, braces, commas, blanks",
         {q("a\\b"), q("\""), q("\\\""), q("{x,y}"), q(" lead"), q("NULL")}},
        {"an empty text", {QString(), q("x")}},
        {"no element", {}},
    };
    for (const auto &c : cases) {
        // The elements come back as the hex of their UTF-8 bytes, so nothing in the comparison
        // depends on quoting: a\b must read as 615c62. WITH ORDINALITY keeps their order. An
        // unquoted NULL in an array literal would be a null element, which string_agg skips, so
        // the text "NULL" would go missing.
        const QString got = session->scalar(q("SELECT coalesce(string_agg(encode(convert_to(x, 'UTF8'), 'hex'), ',' "
                                              "ORDER BY n), '') FROM unnest(CAST(")
                                            + QuoteLiteral(TextArrayLiteral(c.Items))
                                            + q(" AS text[])) WITH ORDINALITY AS u(x, n)"));
        // The empty text stands next to "x" for a reason: the pair gives ",78", while an empty
        // text alone would give the same empty string as an array without elements.
        QStringList expected;
        for (const QString &item : c.Items)
            expected << QString::fromLatin1(item.toUtf8().toHex());
        EXPECT_EQ(got, expected.join(u',')) << c.What;
    }
}

TEST_F(CatalogOnServer, EveryFragmentRunsAsSelectOne)
{
    for (TObjType code : CodesWithFragments) {
        // Their catalogs are missing on plain PostgreSQL; the emulated suite below runs these
        // kinds.
        if (edbOnly(code))
            continue;
        for (int version : Versions) {
            const Fragment f = fragment(code, version, false);
            // Texts for old versions run on the present server too, so this shows that they parse
            // and that their catalogs and columns exist here. It does not show that a server of
            // the old version would take them.
            EXPECT_EQ(session->error(q("SELECT 1") + f.from + f.where), q("")) << code << " " << version;
        }
    }
}

// Always asks for the texts of version 15 and looks in the schema fx, so a fixture script used
// with it has to put its objects there.
template<size_t N>
void expectListings(Session &session, const Listing (&listings)[N], bool isEDB)
{
    for (const Listing &l : listings) {
        const Fragment f = fragment(l.code, 150000, isEDB);
        EXPECT_EQ(listed(session, f, l.nameColumn, l.schemaColumn, q("fx")), QString::fromLatin1(l.names)) << l.code;
    }
}

TEST_F(CatalogOnServer, FragmentsListTheFixture)
{
    expectListings(*session, FixtureListings, false);
}

// Type names with their modifiers written by FormatTypeName must give the server the same
// type and modifier back.
TEST_F(CatalogOnServer, TypeNamesRoundTripThroughTheServer)
{
    // The edges matter most: a negative scale, the scale limits -1000 and 1000, modifiers that
    // stand in the middle of the name, as in "timestamp(3) with time zone", arrays of such types,
    // and interval with fields, with a precision, with both and with neither.
    const char *const types[] = {
        "numeric(10,2)", "numeric(5,-2)", "numeric(3,-1000)", "numeric(1000,1000)", "numeric(7,0)",
        "numeric(12,3)[]", "character varying(10)", "character(1)", "bit(8)[]", "bit varying(16)",
        "timestamp(3) with time zone", "time(0) without time zone", "time(2) with time zone[]",
        "interval day to second(3)", "interval(2)", "interval hour", "interval year to month",
        "interval minute to second(1)", "interval second", "interval",
    };
    // Builds "c0 numeric(10,2), c1 numeric(5,-2), ..." so that the column number leads back to the
    // entry in types.
    QString columns;
    for (qsizetype i = 0; i < qsizetype(std::size(types)); ++i)
        columns += QStringLiteral("%1c%2 %3").arg(i ? q(", ") : q("")).arg(i).arg(QLatin1String(types[i]));
    ASSERT_EQ(session->error(QStringLiteral("CREATE TABLE fx.typed (%1)").arg(columns)), q(""));
    for (qsizetype i = 0; i < qsizetype(std::size(types)); ++i) {
        const QString attribute = QStringLiteral(
            "FROM pg_attribute WHERE attrelid = 'fx.typed'::regclass AND attname = 'c%1'").arg(i);
        // With NULL as modifier, format_type gives the bare name, and the modifier is read
        // separately. The server stores numeric(10,2) as 10 * 65536 + 2 + 4 = 655366. For
        // numeric(5,-2) the scale is kept in eleven bits as 2046, giving 329730, so FormatTypeName
        // has to restore the sign.
        const QString typeName = session->scalar(q("SELECT format_type(atttypid, NULL) ") + attribute);
        const int typMod = session->scalar(q("SELECT atttypmod ") + attribute).toInt();
        const QString written = FormatTypeName(typeName, typMod);
        ASSERT_EQ(session->error(QStringLiteral("CREATE TABLE fx.rt%1 (c %2)").arg(i).arg(written)), q(""))
            << types[i] << " written as " << written.toStdString();
        // Compares the type and the modifier, not the spelling: FormatTypeName may write a type in
        // another way as long as the server takes it for the same one. Both place markers %1 are
        // filled by the one arg() call.
        const QString same = session->scalar(QStringLiteral(
            "SELECT a.atttypid = b.atttypid AND a.atttypmod = b.atttypmod FROM pg_attribute a, pg_attribute b "
            "WHERE a.attrelid = 'fx.typed'::regclass AND a.attname = 'c%1' "
            "AND b.attrelid = 'fx.rt%1'::regclass AND b.attname = 'c'").arg(i));
        EXPECT_EQ(same, q("t")) << types[i] << " written as " << written.toStdString();
    }
}

// --- Advanced Server, emulated: its catalog views and functions as PostgreSQL 15 objects
// in a schema searched before pg_catalog.


constexpr char EmulationSuite[] = "ktcatalog_edb";
// Other template arguments than CatalogOnServer has, hence another database, set up by the
// emulation script.
class AdvancedServerEmulated : public ServerSuite<EmulationSuite, &AdvancedServerEmulation> {
protected:
    void SetUp() override
    {
        ServerSuite::SetUp();
        // pg_catalog has to be named here. Left out of the path it is searched first of all, and
        // the emulated views would be hidden behind the real catalogs of the same name.
        ASSERT_EQ(session->error(q("SET search_path = emu, pg_catalog, public")), q(""));
    }
};

TEST_F(AdvancedServerEmulated, EveryFragmentRuns)
{
    // No kind is left out this time: with isEDB true the package, synonym and database link texts
    // run against the emulated catalogs.
    for (TObjType code : CodesWithFragments)
        for (int version : Versions) {
            const Fragment f = fragment(code, version, true);
            EXPECT_EQ(session->error(q("SELECT 1") + f.from + f.where), q("")) << code << " " << version;
        }
}

TEST_F(AdvancedServerEmulated, FragmentsListTheEmulatedObjects)
{
    // pkg_head is missing from the second list because it has no body: the two kinds read the same
    // rows, and only the condition on pkgbodysrc separates them.
    const Listing listings[] = {
        {otPackage, "pac.pkgname", "Nms.nspname", "pkg_body,pkg_head"},
        {otPackageBody, "pac.pkgname", "Nms.nspname", "pkg_body"},
        {otSynonym, "Syn.synname", "Nms.nspname", "syn_t"},
        {otFunction, "Prc.proname", "Nms.nspname", "f"},
        {otProcedure, "Prc.proname", "Nms.nspname", "p"},
    };
    expectListings(*session, listings, true);
    const Fragment links = fragment(otDBLink, 150000, true);
    // Not checked through listed(), because this fragment joins schemas by owner and not by the
    // link's own schema. A link appears once for each schema its owner has, so the names are made
    // DISTINCT.
    EXPECT_EQ(session->scalar(q("SELECT string_agg(DISTINCT Lnk.lnkname, ',')") + links.from + links.where), q("link_a"));
    // "elt" completes the sub-select, which ends in " AS ", and the schema plays no part: the
    // elements are picked by the number of their package.
    EXPECT_EQ(session->scalar(q("SELECT string_agg(elt.eltname || ':' || elt.eltclass, ',' ORDER BY elt.eltname) FROM")
                         + GetPackageElementSelect(150000) + q("elt WHERE elt.packageoid = 900001")),
              q("counter:V"));
}

// --- Argument lists ----------------------------------------------------------------

TFuncArgument arg(const char *mode, const char *type, const char *schema = "pg_catalog", bool order = false)
{
    TFuncArgument a;
    a.strMode = QLatin1String(mode);
    a.strTypeNaOri = QLatin1String(type);
    a.strSchema = QLatin1String(schema);
    a.blnOrder = order;
    return a;
}

// Sets the option that decides whether every name is quoted, for one scope.
struct UseLowerName : testsupport::ScopedValue<bool> {
    explicit UseLowerName(bool on) : ScopedValue(Option.UseLowerName, on) {}
};

TEST(FunctionArgsText, ModesPickArguments)
{
    UseLowerName option(false);
    // One argument for each mode letter, each with a type of its own, so the types in the result
    // tell which arguments were picked. The letter "x" is no known mode, and its date must not
    // appear in any result.
    const FncArgArray args = {arg("i", "int4"), arg("o", "text"), arg("b", "int8"), arg("v", "_int4"),
                              arg("t", "bool"), arg("x", "date")};
    // The index is the mode number. Modes 0 to 4 pick a single letter: i, o, b, v, t. Mode 5 takes
    // what a caller passes in (i, b, v), and mode 6 adds o and t to these.
    const QString expected[] = {
        q("int4"), q("text"), q("int8"), q("_int4"), q("bool"),
        q("int4,int8,_int4"), q("int4,text,int8,_int4,bool"),
    };
    for (int mode = 0; mode <= 6; ++mode)
        EXPECT_EQ(GetFunctionArgsText(args, mode, q("public")), expected[mode]) << mode;
    // A number past the last mode gives an empty text.
    EXPECT_EQ(GetFunctionArgsText(args, 7, q("public")), q(""));
}

TEST(FunctionArgsText, InAndOut)
{
    const FncArgArray args = {arg("i", "int4"), arg("o", "text")};
    {
        UseLowerName option(false);
        EXPECT_EQ(GetFunctionArgsText(args, 0, q("public")), q("int4"));
        EXPECT_EQ(GetFunctionArgsText(args, 6, q("public")), q("int4,text"));
    }
    // The guard of the block above has already put the option back, so this one starts from the
    // original value. With the option on, even plain lower-case names are quoted.
    UseLowerName option(true);
    EXPECT_EQ(GetFunctionArgsText(args, 0, q("public")), q("\"int4\""));
    EXPECT_EQ(GetFunctionArgsText(args, 6, q("public")), q("\"int4\",\"text\""));
}

TEST(FunctionArgsText, SchemasAndOrderedArguments)
{
    UseLowerName option(false);
    // The types of pg_catalog and of the default schema go without a prefix. The schema name is
    // compared with case, so "Public" is not public and needs both prefix and quotes. Money2 is
    // quoted for its capital even with the option off.
    const struct {
        const char *name;
        FncArgArray args;
        QString text;
    } cases[] = {
        {"type in another schema", {arg("i", "Money2", "app")}, q("app.\"Money2\"")},
        {"type in the default schema", {arg("i", "mood", "public")}, q("mood")},
        {"schema compared exactly", {arg("i", "mood", "Public")}, q("\"Public\".mood")},
        {"ordered-set aggregate", {arg("i", "float8"), arg("i", "float8", "pg_catalog", true)},
         q("float8 ORDER BY float8")},
        {"only aggregated arguments", {arg("i", "anyelement", "pg_catalog", true)}, q(" ORDER BY anyelement")},
        {"two aggregated arguments", {arg("i", "int4"), arg("i", "text", "pg_catalog", true),
                                      arg("i", "mood", "app", true)},
         q("int4 ORDER BY text,app.mood")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetFunctionArgsText(c.args, 0, q("public")), c.text) << c.name;
}

// GRANT ... ON FUNCTION and the other statements that name an aggregate as a function take
// no ORDER BY: the aggregated arguments follow the direct ones.
TEST(FunctionArgsText, RoutineSignatureListsAggregatedArgumentsAfterDirectOnes)
{
    UseLowerName option(false);
    // Much the same arguments as above, now joined by commas throughout. With no direct arguments
    // there is also no leading blank: "anyelement" and not " ORDER BY anyelement". Output
    // arguments are dropped, since the server does not count them as part of a function's
    // identity.
    const struct {
        const char *name;
        FncArgArray args;
        QString text;
    } cases[] = {
        {"ordered-set aggregate", {arg("i", "float8"), arg("i", "anyelement", "pg_catalog", true)},
         q("float8,anyelement")},
        {"only aggregated arguments", {arg("i", "anyelement", "pg_catalog", true)}, q("anyelement")},
        {"two aggregated arguments of another schema",
         {arg("i", "int4"), arg("i", "text", "pg_catalog", true), arg("i", "mood", "app", true)},
         q("int4,text,app.mood")},
        {"a function's out argument left out", {arg("i", "int4"), arg("o", "text"), arg("v", "_int4")},
         q("int4,_int4")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetRoutineSignatureText(c.args, q("public")), c.text) << c.name;
}

// --- Argument lists read from the server ------------------------------------------

const char *const FunctionFixture = R"sql(
CREATE SCHEMA app;
CREATE TYPE app.money2 AS (units int8, cents int2);
CREATE FUNCTION public.f_modes(a integer, OUT b text, INOUT c app.money2, VARIADIC d numeric[])
  LANGUAGE sql AS 'SELECT ''x''::text, c';
CREATE FUNCTION public.f_table(x int) RETURNS TABLE (y int, z text) LANGUAGE sql AS 'SELECT x, ''z''';
CREATE FUNCTION public.f_none() RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION public.f_unnamed(int, text) RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION app.pct_state(state int8[], v app.money2) RETURNS int8[] LANGUAGE sql AS 'SELECT state || (v).units';
CREATE FUNCTION app.pct_final(state int8[], fraction float8, v app.money2) RETURNS int8 LANGUAGE sql AS 'SELECT state[1]';
CREATE AGGREGATE app.pct(fraction float8 ORDER BY val app.money2)
  (sfunc = app.pct_state, stype = int8[], finalfunc = app.pct_final, finalfunc_extra, initcond = '{}');
CREATE AGGREGATE public.total(int) (sfunc = int4pl, stype = int);
)sql";

class FunctionArgs : public dbtest::DbTest {
protected:
    // The result of the script is kept in ready, because a failed set-up of the suite has to stop
    // each test by itself; SetUp checks it before the base class does its part.
    static void SetUpTestSuite()
    {
        createDatabase(QStringLiteral("ktcatalog_args"));
        ready = s_fresh->ok() && s_fresh->exec(QString::fromUtf8(FunctionFixture));
    }
    void SetUp() override
    {
        ASSERT_TRUE(ready);
        DbTest::SetUp();
    }

    quint32 oidOf(const char *signature)
    {
        // The cast to regprocedure looks the function up by its name and input types, so the
        // signature leaves out OUT arguments and table columns. An unknown signature is an error
        // on the server, not an OID of 0.
        return db.ExecSQLScalar(QStringLiteral("SELECT %1::regprocedure::oid").arg(QuoteLiteral(QLatin1String(signature))))
            .toUInt();
    }

    // Reads with the server's real version, so the aggregate catalog is consulted. The query
    // belongs to the caller, and GetFunctionArgs must leave it closed so that it can be used
    // again.
    FncArgArray argsOf(const char *signature)
    {
        FncArgArray args;
        TDBQuery query(&db);
        EXPECT_TRUE(GetFunctionArgs(oidOf(signature), query, args, db.ServerVersion()));
        EXPECT_FALSE(query.Active()) << "the query is closed again";
        return args;
    }

    static inline bool ready = false;
};

// One argument as it should be read. type is the name in the catalog and formatted the one
// format_type writes: an array of numeric is "_numeric" in the first and "numeric[]" in the
// second.
struct Expected {
    const char *mode;
    const char *name;
    bool order;
    const char *schema;
    const char *type;
    const char *formatted;
};

void expectArgs(const FncArgArray &args, std::initializer_list<Expected> expected, const char *what)
{
    // Guards the indexing below. A fatal failure ends only this function, so the test goes on with
    // its next signature, and what tells the reader which one failed.
    ASSERT_EQ(args.size(), qsizetype(expected.size())) << what;
    qsizetype i = 0;
    for (const Expected &e : expected) {
        // The index moves on here, so the messages count the arguments from 1.
        const TFuncArgument &a = args[i++];
        EXPECT_EQ(a.strMode, QLatin1String(e.mode)) << what << " " << i;
        EXPECT_EQ(a.strArgName, QLatin1String(e.name)) << what << " " << i;
        EXPECT_EQ(a.blnOrder, e.order) << what << " " << i;
        EXPECT_EQ(a.strSchema, QLatin1String(e.schema)) << what << " " << i;
        EXPECT_EQ(a.strTypeNaOri, QLatin1String(e.type)) << what << " " << i;
        EXPECT_EQ(a.strTypeNaCon, QLatin1String(e.formatted)) << what << " " << i;
        EXPECT_NE(a.intOid, 0u) << what << " " << i;
    }
}

TEST_F(FunctionArgs, ModesNamesAndTypes)
{
    // Three types name the function, but four arguments come back: the OUT argument b is read as
    // well, in its declared place.
    expectArgs(argsOf("public.f_modes(integer, app.money2, numeric[])"),
               {{"i", "a", false, "pg_catalog", "int4", "integer"},
                {"o", "b", false, "pg_catalog", "text", "text"},
                {"b", "c", false, "app", "money2", "app.money2"},
                {"v", "d", false, "pg_catalog", "_numeric", "numeric[]"}},
               "in, out, in-out, variadic");
    expectArgs(argsOf("public.f_table(int)"),
               {{"i", "x", false, "pg_catalog", "int4", "integer"},
                {"t", "y", false, "pg_catalog", "int4", "integer"},
                {"t", "z", false, "pg_catalog", "text", "text"}},
               "table function");
    // Without names or modes in the catalog, each argument counts as an input with an empty name.
    expectArgs(argsOf("public.f_unnamed(int, text)"),
               {{"i", "", false, "pg_catalog", "int4", "integer"},
                {"i", "", false, "pg_catalog", "text", "text"}},
               "no names, no modes");
    expectArgs(argsOf("public.f_none()"), {}, "no arguments");
    expectArgs(argsOf("public.total(int)"), {{"i", "", false, "pg_catalog", "int4", "integer"}},
               "plain aggregate");
}

TEST_F(FunctionArgs, OrderedSetAggregatesMarkTheirAggregatedArguments)
{
    // The aggregated argument comes back without a name, although the fixture calls it val; the
    // direct one keeps its name.
    expectArgs(argsOf("app.pct(float8, app.money2)"),
               {{"i", "fraction", false, "pg_catalog", "float8", "double precision"},
                {"i", "", true, "app", "money2", "app.money2"}},
               "one direct, one aggregated");
    expectArgs(argsOf("percentile_cont(float8, float8)"),
               {{"i", "", false, "pg_catalog", "float8", "double precision"},
                {"i", "", true, "pg_catalog", "float8", "double precision"}},
               "percentile_cont");
    // A lone argument may be an aggregated one, so the mark cannot be taken from the position in
    // the list; it depends on the number of direct arguments.
    expectArgs(argsOf("mode(anyelement)"), {{"i", "", true, "pg_catalog", "anyelement", "anyelement"}},
               "no direct arguments");
}

TEST_F(FunctionArgs, SignatureTextNamesTheFunctionToTheServer)
{
    // Mode 5 gives the signature of a function and mode 0 that of an aggregate, with ORDER BY
    // where it has one. The rows in modes 0 and 6 for f_modes are not signatures: the first lacks
    // inputs and the last contains the OUT argument.
    const struct {
        const char *signature;
        const char *name;  // empty: compared as text only (a built-in, or not a whole signature)
        int mode;
        const char *text;
        bool aggregate;
    } cases[] = {
        {"public.f_modes(integer, app.money2, numeric[])", "public.f_modes", 5, "int4,app.money2,_numeric", false},
        {"public.f_modes(integer, app.money2, numeric[])", "", 0, "int4", false},
        {"public.f_modes(integer, app.money2, numeric[])", "", 6, "int4,text,app.money2,_numeric", false},
        {"public.f_table(int)", "public.f_table", 0, "int4", false},
        // The result columns of RETURNS TABLE are no arguments: the signature names the
        // function to DROP and GRANT.
        {"public.f_table(int)", "public.f_table", 5, "int4", false},
        {"app.pct(float8, app.money2)", "app.pct", 0, "float8 ORDER BY app.money2", true},
        {"mode(anyelement)", "", 0, " ORDER BY anyelement", true},
        {"public.total(int)", "public.total", 0, "int4", true},
    };
    // The expected texts are written for the option off. With it on, the names are quoted and only
    // the server judges them. That works because the text uses catalog names: "int4" in quotes is
    // a type, while "integer" in quotes would not be found.
    for (bool lowerName : {false, true}) {
        UseLowerName option(lowerName);
        for (const auto &c : cases) {
            const QString text = GetFunctionArgsText(argsOf(c.signature), c.mode, QStringLiteral("public"));
            if (!lowerName) {
                EXPECT_EQ(text, QLatin1String(c.text)) << c.signature << " mode " << c.mode;
            }
            if (!*c.name)
                continue;
            // The server finds the very function by the text: DROP in a transaction rolled back.
            const QString drop = QStringLiteral("DROP %1 %2(%3)")
                                     .arg(c.aggregate ? q("AGGREGATE") : q("FUNCTION"), QLatin1String(c.name), text);
            // The rollback brings the function back for the next round and for the other tests. It
            // also ends the transaction when the DROP failed, after which the server would refuse
            // any other statement.
            db.ExecSQL(q("BEGIN"));
            EXPECT_NO_THROW(db.ExecSQL(drop)) << drop.toStdString();
            db.ExecSQL(q("ROLLBACK"));
        }
    }
}

TEST_F(FunctionArgs, UnknownFunctionLeavesArgumentsEmpty)
{
    // Starts with one argument in the list, so an empty list afterwards proves that the old
    // content was cleared. No function has the OID 0; that is not an error, and the call still
    // returns true.
    FncArgArray args = {TFuncArgument()};
    TDBQuery query(&db);
    EXPECT_TRUE(GetFunctionArgs(0, query, args, db.ServerVersion()));
    EXPECT_TRUE(args.isEmpty());
}

TEST_F(FunctionArgs, QueryTextsBeforeTheAggregateCatalog)
{
    db.SetTraceEnabled(true);
    FncArgArray args;
    TDBQuery query(&db);
    // Claims version 9.3 to get the older text, although the server is newer. oidOf() runs its own
    // statement while the trace is on.
    GetFunctionArgs(oidOf("public.f_table(int)"), query, args, 90300);
    const QStringList sent = db.TraceTexts();
    ASSERT_GE(sent.size(), 2);
    // Counted from the end, because the lookup of the OID may come first in the trace. The last
    // two statements are the one for the function and then the one for its types.
    const QString first = sent[sent.size() - 2];
    EXPECT_TRUE(first.startsWith(q(" SELECT Prc.oid,       CASE          WHEN Prc.proallargtypes IS NULL")))
        << first.toStdString();
    // Without the aggregate catalog there is no count of direct arguments to read, so the column
    // is a constant 0 and pg_aggregate is not joined.
    EXPECT_TRUE(first.endsWith(q(",       0                                     AS OrderNum FROM   pg_proc           AS Prc"
                                 " WHERE  Prc.oid = :OID ORDER BY     Prc.proname")))
        << first.toStdString();
    // The types are fetched together in one statement, with a SELECT for each joined by UNION ALL
    // and numbered parameters starting at :OID0.
    EXPECT_TRUE(sent.last().startsWith(q(" SELECT NA.nspname      , TY.typname      , format_type(TY.oid, null)"
                                         " FROM pg_type TY LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid"
                                         " WHERE TY.oid = :OID0 UNION ALL SELECT NA.nspname")))
        << sent.last().toStdString();
    // The argument x and the result columns y and z: the older text must still find all three.
    EXPECT_EQ(args.size(), 3);
}

} // namespace
