// The object lookup and dependency resolution against the test server: OIDs found by
// name (overloads by their argument type names, triggers and rules by their table) and
// dependency entries named by catalog and OID.
#include "monitorfixture.h"

#include "core/ktconst.h"
#include "monitor/objlookup.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a schema with one or more objects of each kind looked up, then compares the lookup's
// answers with OIDs the server itself gives for the same names. One direction goes from kind,
// schema, name, table and argument types to an OID; the other takes catalog and OID pairs and
// fills in kind, name, schema, parent and arguments in place. The set-up runs before each test, so
// the tests need a server on which the schema lk may be dropped.
class ObjectLookup : public MonitorTest {
protected:
    void SetUp() override
    {
        // Has to come first, since the statements below already use the connection.
        MonitorTest::SetUp();
        // The drop clears what an earlier run left behind. The order of creation matters: the
        // table precedes the views, rule and trigger on it, and tf precedes t1. The name f has
        // three overloads and g just one, which the lookups by argument types rely on.
        ASSERT_TRUE(db->exec(u"DROP SCHEMA IF EXISTS lk CASCADE; CREATE SCHEMA lk;"
                             "CREATE TABLE lk.\"表 A\" (id serial, v text);"
                             "CREATE VIEW lk.v1 AS SELECT id FROM lk.\"表 A\";"
                             "CREATE MATERIALIZED VIEW lk.m1 AS SELECT id FROM lk.\"表 A\";"
                             "CREATE RULE r1 AS ON DELETE TO lk.\"表 A\" DO NOTHING;"
                             "CREATE FUNCTION lk.f() RETURNS int LANGUAGE sql AS 'SELECT 0';"
                             "CREATE FUNCTION lk.f(a int) RETURNS int LANGUAGE sql AS 'SELECT a';"
                             "CREATE FUNCTION lk.f(a int, b text) RETURNS int LANGUAGE sql AS 'SELECT a';"
                             "CREATE FUNCTION lk.g(a text) RETURNS text LANGUAGE sql AS 'SELECT a';"
                             "CREATE FUNCTION lk.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                             "CREATE TRIGGER t1 BEFORE INSERT ON lk.\"表 A\" FOR EACH ROW EXECUTE FUNCTION lk.tf();"
                             "CREATE AGGREGATE lk.total(int) (SFUNC = int4pl, STYPE = int);"
                             "CREATE TYPE lk.mood AS ENUM ('a', 'b');"_s));
    }
    // Read as 64 bits, because an OID can exceed the range of a signed int.
    qint64 oidOf(const QString &SQL) const { return db->scalar(SQL).toLongLong(); }
    TObjectLookup lookup(int DBVer = 150000) const { return TObjectLookup(&conn->dbsMain, DBVer, false); }
};

TEST_F(ObjectLookup, FindsObjectsByName)
{
    const TObjectLookup l = lookup();
    // With several overloads of f the argument types have to match, so text finds nothing. A
    // trigger is looked for on the given table, so t1 on v1 is not found. The kind counts too:
    // mood exists as a type but not as a package.
    const struct {
        int Type;
        QString Name, Table, Args;
        QString Expected; // the statement of the expected OID; empty when not found
    } cases[] = {
        {otTable, u"表 A"_s, {}, {}, u"SELECT 'lk.\"表 A\"'::regclass::oid"_s},
        {otView, u"v1"_s, {}, {}, u"SELECT 'lk.v1'::regclass::oid"_s},
        {otFunction, u"f"_s, {}, {}, u"SELECT 'lk.f()'::regprocedure::oid"_s},
        {otFunction, u"f"_s, {}, u"int4"_s, u"SELECT 'lk.f(int)'::regprocedure::oid"_s},
        {otFunction, u"f"_s, {}, u"int4,text"_s, u"SELECT 'lk.f(int, text)'::regprocedure::oid"_s},
        {otFunction, u"f"_s, {}, u"text"_s, {}},
        // The only routine of its name is found whatever the argument text.
        {otFunction, u"g"_s, {}, u"anything"_s, u"SELECT 'lk.g(text)'::regprocedure::oid"_s},
        {otAggregate, u"total"_s, {}, u"int4"_s, u"SELECT 'lk.total(int)'::regprocedure::oid"_s},
        {otTrigger, u"t1"_s, u"表 A"_s, {}, u"SELECT oid FROM pg_trigger WHERE tgname = 't1'"_s},
        {otTrigger, u"t1"_s, u"v1"_s, {}, {}},
        {otRule, u"r1"_s, u"表 A"_s, {}, u"SELECT oid FROM pg_rewrite WHERE rulename = 'r1'"_s},
        {otType, u"mood"_s, {}, {}, u"SELECT 'lk.mood'::regtype::oid"_s},
        {otPackage, u"mood"_s, {}, {}, {}},
        {otTable, u"missing"_s, {}, {}, {}},
    };
    for (const auto &c : cases) {
        // Overloads share a name, so the trace adds the argument text.
        SCOPED_TRACE(c.Name.toStdString() + " " + c.Args.toStdString());
        // The lookup reports an object it cannot find as -1.
        const qint64 expected = c.Expected.isEmpty() ? -1 : oidOf(c.Expected);
        EXPECT_EQ(l.GetObjectOID(c.Type, u"lk"_s, c.Name, c.Table, c.Args), expected);
    }
    EXPECT_EQ(l.GetTypeNameList({}), QString());
    // The names follow the order of the OIDs given, and a repeated OID is named again, as an
    // argument list such as int4,text,int4 needs.
    EXPECT_EQ(l.GetTypeNameList({23, 25, 23}), u"int4,text,int4"_s);
    EXPECT_EQ(l.GetProcArgTypes(quint32(oidOf(u"SELECT 'lk.f(int, text)'::regprocedure::oid"_s))), u"int4,text"_s);
    // No routine has OID 0; the answer is an empty text, the same as for a routine without a
    // match.
    EXPECT_EQ(l.GetProcArgTypes(0), QString());
}

TEST_F(ObjectLookup, ResolvesDependencyEntries)
{
    const quint32 table = quint32(oidOf(u"SELECT 'lk.\"表 A\"'::regclass::oid"_s));
    // Sets the catalog and the OID and leaves the five other fields empty for ResolveObjects to
    // fill.
    const auto entry = [this](const char *Catalog, const QString &SQL) {
        return TObjectLookup::TRefObj{QString::fromLatin1(Catalog), quint32(oidOf(SQL)), {}, {}, {}, {}, {}};
    };
    // The order is that of the expected list below. A view's own rewrite entry is to come out as
    // the view, while r1, created by hand, stays a rule. The sequence is the one the serial column
    // made. The constraint entry needs no real OID, because its catalog is not resolved.
    QList<TObjectLookup::TRefObj> refs = {
        entry("pg_class", u"SELECT 'lk.\"表 A\"'::regclass::oid"_s),
        entry("pg_attrdef", u"SELECT oid FROM pg_attrdef WHERE adrelid = 'lk.\"表 A\"'::regclass"_s),
        entry("pg_rewrite", u"SELECT oid FROM pg_rewrite WHERE ev_class = 'lk.v1'::regclass"_s),
        entry("pg_rewrite", u"SELECT oid FROM pg_rewrite WHERE ev_class = 'lk.m1'::regclass"_s),
        entry("pg_rewrite", u"SELECT oid FROM pg_rewrite WHERE rulename = 'r1'"_s),
        entry("pg_trigger", u"SELECT oid FROM pg_trigger WHERE tgname = 't1'"_s),
        entry("pg_proc", u"SELECT 'lk.f(int, text)'::regprocedure::oid"_s),
        entry("pg_proc", u"SELECT 'lk.total(int)'::regprocedure::oid"_s),
        entry("pg_type", u"SELECT 'lk.mood'::regtype::oid"_s),
        entry("pg_class", u"SELECT 'lk.\"表 A_id_seq\"'::regclass::oid"_s),
        entry("pg_namespace", u"SELECT 'lk'::regnamespace::oid"_s),
        entry("pg_constraint", u"SELECT 1"_s),
    };
    lookup().ResolveObjects(refs);
    const struct {
        QString Type, Name, Parent, Args;
    } expected[] = {
        {u"TABLE"_s, u"表 A"_s, {}, {}},
        {u"TABLE"_s, u"表 A"_s, {}, {}},
        {u"VIEW"_s, u"v1"_s, u"v1"_s, {}},
        {u"MATERIALIZED VIEW"_s, u"m1"_s, u"m1"_s, {}},
        {u"RULE"_s, u"r1"_s, u"表 A"_s, {}},
        {u"TRIGGER"_s, u"t1"_s, u"表 A"_s, {}},
        {u"FUNCTION"_s, u"f"_s, {}, u"int4,text"_s},
        {u"AGGREGATE"_s, u"total"_s, {}, u"int4"_s},
        {u"TYPE"_s, u"mood"_s, {}, {}},
        {u"SEQUENCE"_s, u"表 A_id_seq"_s, {}, {}},
        // Packages exist on Advanced Server only; other catalogs stay unresolved.
        {}, {},
    };
    // Both lists are read with the same index, so a difference in length has to end the test here.
    ASSERT_EQ(refs.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < refs.size(); ++i) {
        SCOPED_TRACE(i);
        const auto &r = refs.at(i);
        const auto &e = expected[i];
        EXPECT_EQ(r.sType, e.Type);
        EXPECT_EQ(r.sName, e.Name);
        // An entry that was not resolved keeps an empty schema as well.
        EXPECT_EQ(r.sSchema, e.Type.isEmpty() ? QString() : u"lk"_s);
        EXPECT_EQ(r.sFncArg, e.Args);
        // The parent is compared for rules and triggers, where it names the table they belong to.
        if (e.Type == u"RULE"_s || e.Type == u"TRIGGER"_s) {
            EXPECT_EQ(r.sParent, e.Parent);
        }
    }
    // A column default is reported as its table, with the table's OID.
    EXPECT_EQ(refs.at(1).nOid, table);

    // Below 9.4 every routine is a function.
    QList<TObjectLookup::TRefObj> old = {entry("pg_proc", u"SELECT 'lk.total(int)'::regprocedure::oid"_s)};
    // The version passed in steers the lookup, not the server itself, so the older behaviour can
    // be tested on a newer server. The aggregate then comes out as a function.
    lookup(90300).ResolveObjects(old);
    EXPECT_EQ(old.first().sType, u"FUNCTION"_s);
}

// OIDs are unique only within a catalog: a table's OID given as a trigger's names no trigger.
TEST_F(ObjectLookup, AnOidNamesAnObjectOnlyWithinItsCatalog)
{
    const quint32 table = quint32(oidOf(u"SELECT 'lk.\"表 A\"'::regclass::oid"_s));
    QList<TObjectLookup::TRefObj> refs = {{u"pg_class"_s, table, {}, {}, {}, {}, {}},
                                          {u"pg_trigger"_s, table, {}, {}, {}, {}, {}}};
    lookup().ResolveObjects(refs);
    EXPECT_EQ(refs.at(0).sType, u"TABLE"_s);
    EXPECT_EQ(refs.at(0).sName, u"表 A"_s);
    // The entry stays in the list at its place, with its fields empty.
    EXPECT_TRUE(refs.at(1).sType.isEmpty());
    EXPECT_TRUE(refs.at(1).sName.isEmpty());
}

TEST_F(ObjectLookup, OidsAboveTwoToThe31StayUnsigned)
{
    // Above 2147483647, the largest signed 32-bit value; read as signed it would turn into
    // -1294967296.
    const quint32 high = 3000000000u;
    QList<TObjectLookup::TRefObj> refs = {{u"pg_class"_s, high, {}, {}, {}, {}, {}}};
    // The OIDs go into the statement as the text of an array, where a wrong sign would show.
    EXPECT_TRUE(lookup().ResolveSQL(refs).contains(u"'{3000000000}'"_s));
    lookup().ResolveObjects(refs);
    // An entry that names nothing keeps the OID it came with.
    EXPECT_EQ(refs.first().nOid, high);
    EXPECT_TRUE(refs.first().sType.isEmpty());
    EXPECT_EQ(lookup().GetTypeNameList({high}), QString());
    EXPECT_EQ(lookup().GetProcArgTypes(high), QString());
}

} // namespace
