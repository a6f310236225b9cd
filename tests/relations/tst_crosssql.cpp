// The dependency trees against the test server: both directions at depth 1 to 3 over a
// fixture of tables, views, functions, triggers, rules, types and sequences; the catalog
// of every id kept apart; cycles, filters, odd names, a stop between levels and a failing
// statement; the Advanced Server branches on the emulated catalogs.
#include "relations/crosssql.h"

#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbtestutil.h"
#include "support/edbemulation.h"
#include "support/scopedvalue.h"

using namespace Qt::StringLiterals;

namespace {

// The version is the server's number, 150000 for 15.0, and false means it is not an Advanced
// Server. The SQL builders choose their branches from this value and not from the connection.
const TCrossServer Pg15{150000, false};

// A kind missing from this list is left out of the tree, so the requests start with the full list
// and a filter test removes single words from its own copy.
const QStringList AllKinds = {u"TABLE"_s,     u"INDEX"_s,  u"VIEW"_s,      u"FUNCTION"_s,  u"TYPE"_s,
                              u"TRIGGER"_s,   u"SEQUENCE"_s, u"MATERIALIZED VIEW"_s, u"RULE"_s,
                              u"AGGREGATE"_s, u"PROCEDURE"_s, u"PACKAGE"_s, u"PACKAGE BODY"_s};

// A tree as indented captions, one line per node: "  " per level, then the caption,
// " *" for a node whose object is already above it.
QStringList outline(const TCrossTree &tree)
{
    // Turns the flat node list back into a tree. The nodes are stored level by level, so their
    // order in the list is not the order in which a reader sees them.
    QStringList lines;
    // Depth first in the order the nodes were added under each parent.
    std::function<void(int)> walk = [&](int index) {
        const TCrossNode &n = tree.Nodes[index];
        lines << QString(n.Level * 2, u' ') + n.Caption + (n.Repeated ? u" *"_s : QString());
        // A child is added after its parent, so the search can begin behind the parent's own
        // index. Taking the matches in list order keeps the sorting of the builder visible in the
        // outline.
        for (int i = index + 1; i < tree.Nodes.size(); ++i)
            if (tree.Nodes[i].Parent == index)
                walk(i);
    };
    // Node 0 is the object that was asked about, and each other node hangs below it.
    if (!tree.Nodes.isEmpty())
        walk(0);
    return lines;
}

std::string text(const QStringList &lines)
{
    // The leading line break makes both outlines start at the left edge of their own line when a
    // comparison fails and prints them.
    return ("\n" + lines.join(u'\n')).toStdString();
}

class CrossTrees : public dbtest::DbTest {
protected:
    // Runs once for the suite, so the tests share one set of objects. A new object that refers to
    // an existing one changes the expected outlines of that object and of those above it.
    static void SetUpTestSuite()
    {
        createDatabase(u"crosssql"_s);
        // The BEGIN ATOMIC bodies matter: the server parses them at creation and records what they
        // use in pg_depend. A body given as a string, like that of app.cnt, records nothing about
        // the objects inside it. The two sequences also differ: app.seq_a is only used by a
        // default, while the serial column owns its sequence as well and so forms a cycle.
        s_fresh->exec(uR"sql(
            CREATE SCHEMA app;
            CREATE SEQUENCE app.seq_a;
            CREATE TABLE app.base (id int PRIMARY KEY DEFAULT nextval('app.seq_a'), name text);
            CREATE INDEX base_name ON app.base (name);
            CREATE TABLE app.other (id serial, base_id int);
            CREATE VIEW app.v1 AS SELECT id, name FROM app.base;
            CREATE VIEW app.v2 AS SELECT v1.id FROM app.v1 JOIN app.other ON other.base_id = v1.id;
            CREATE VIEW app.v3 AS SELECT id FROM app.v2;
            CREATE MATERIALIZED VIEW app.mv AS SELECT id FROM app.v1;
            CREATE FUNCTION app.trg_fn() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
            CREATE TRIGGER trg_base BEFORE INSERT ON app.base FOR EACH ROW EXECUTE FUNCTION app.trg_fn();
            CREATE FUNCTION app.count_base() RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM app.base; END;
            CREATE FUNCTION app.f_over(a integer) RETURNS bigint LANGUAGE sql
                BEGIN ATOMIC SELECT a + (SELECT count(*) FROM app.v1); END;
            CREATE FUNCTION app.f_over(a text, OUT b text) LANGUAGE sql BEGIN ATOMIC SELECT a || 'x'; END;
            CREATE PROCEDURE app.p_touch() LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM app.other; END;
            CREATE RULE r_other AS ON DELETE TO app.other DO INSTEAD NOTHING;
            CREATE TYPE app.mood AS ENUM ('a', 'b');
            CREATE TABLE app.uses_type (m app.mood);
            CREATE TABLE app.parted (k int) PARTITION BY RANGE (k);
            CREATE TABLE app.part1 PARTITION OF app.parted FOR VALUES FROM (0) TO (10);
            CREATE TABLE app.same (id int);
            CREATE TRIGGER same BEFORE INSERT ON app.same FOR EACH ROW EXECUTE FUNCTION app.trg_fn();
            CREATE FUNCTION app.cnt() RETURNS int LANGUAGE sql AS 'SELECT 1';
            CREATE VIEW app.cnt AS SELECT app.cnt() AS c;
            CREATE SCHEMA "sch'""; DROP";
            CREATE TABLE "sch'""; DROP"."表;'""x" (id int);
            CREATE VIEW "sch'""; DROP"."ビュー.一" AS SELECT id FROM "sch'""; DROP"."表;'""x";
        )sql"_s);
    }
    void SetUp() override
    {
        DbTest::SetUp();
        query.SetConnection(&db);
    }

    // The table is needed for triggers and rules, whose names are unique only within their table,
    // and the argument list picks one of several overloads.
    TCrossRequest request(TObjType kind, const QString &schema, const QString &name, int depth,
                          const QString &table = {}, const QString &args = {})
    {
        TCrossRequest r;
        r.Kind = kind;
        r.Schema = schema;
        r.Name = name;
        r.Table = table;
        r.Args = args;
        r.Depth = depth;
        r.ShownKinds = AllKinds;
        // The lookup happens here, so a test can replace the OID afterwards and keep the names. A
        // failed lookup is not reported: the tree then consists of its root alone.
        r.Oid = GetObjectOid(query, Pg15, kind, schema, name, table, args);
        return r;
    }
    // With referencing true the tree shows what uses the object, with false what the object uses.
    // No stop function is passed, so the fill runs to the requested depth.
    TCrossTree build(const TCrossRequest &r, bool referencing)
    {
        TCrossTree tree;
        BuildCrossTree(query, Pg15, r, referencing, tree);
        return tree;
    }

    // As a member it is in force for the whole life of the fixture object, including the lookups
    // in request(). Captions therefore show int4 and not "int4".
    testsupport::ScopedValue<bool> plainNames{Option.UseLowerName, false};
    TDBQuery query;
};

// Each caption is built and then split again, and the parts must come back unchanged. The kind is
// needed for the way back, because the text alone does not tell: "s.t.trg" is a trigger on table t
// only when the kind says so. A routine without arguments keeps its empty parentheses.
TEST(CrossNodeText, CaptionsByKindAndBack)
{
    const struct {
        const char *what;
        TObjType kind;
        QString schema, name, parent, args, caption;
    } cases[] = {
        {"table", otTable, u"s"_s, u"t"_s, {}, {}, u"s.t"_s},
        {"function", otFunction, u"s"_s, u"f"_s, {}, u"int4,\"my type\""_s, u"s.f(int4,\"my type\")"_s},
        {"aggregate", otAggregate, u"s"_s, u"agg"_s, {}, u"numeric"_s, u"s.agg(numeric)"_s},
        {"procedure without arguments", otProcedure, u"s"_s, u"p"_s, {}, {}, u"s.p()"_s},
        {"package member", otPackageBody, u"s"_s, u"m"_s, u"pkg"_s, u"int4"_s, u"s.pkg.m(int4)"_s},
        {"trigger", otTrigger, u"s"_s, u"trg"_s, u"t"_s, {}, u"s.t.trg"_s},
        {"rule", otRule, u"s"_s, u"r"_s, u"t"_s, {}, u"s.t.r"_s},
        {"Japanese", otView, u"スキーマ"_s, u"ビュー"_s, {}, {}, u"スキーマ.ビュー"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MakeNodeText(c.kind, c.schema, c.name, c.parent, c.args), c.caption) << c.what;
        const TNodeName n = SplitNodeText(c.kind, c.caption);
        EXPECT_EQ(n.Schema, c.schema) << c.what;
        EXPECT_EQ(n.Name, c.name) << c.what;
        EXPECT_EQ(n.Parent, c.parent) << c.what;
        EXPECT_EQ(n.Args, c.args) << c.what;
    }
}

// Every id of pg_depend is compared together with its catalog.
TEST(CrossStatements, DependenciesAreReadWithTheirCatalog)
{
    // False asks what the given objects use, so they are matched on classid and objid and the ref
    // columns are returned. A column default is an object of its own in pg_depend. The UNION part
    // therefore goes through pg_attrdef and reports the default's references under the table in
    // adrelid; without it the sequence of a default would not appear below its table.
    EXPECT_EQ(CrossDependSQL(false, {u"pg_class"_s, u"pg_proc"_s}, true),
              u"SELECT kc.relname::text AS node_catalog, d.objid::int8 AS node_oid, c.relname::text AS catalog,"
              " d.refobjid::int8 AS oid FROM pg_depend d LEFT JOIN pg_class kc ON kc.oid = d.classid"
              " LEFT JOIN pg_class c ON c.oid = d.refclassid"
              " WHERE (d.classid = 'pg_catalog.pg_class'::regclass AND d.objid = ANY (CAST(:CLS AS oid[])))"
              " OR (d.classid = 'pg_catalog.pg_proc'::regclass AND d.objid = ANY (CAST(:PRC AS oid[])))"
              " UNION SELECT 'pg_class'::text AS node_catalog, ad.adrelid::int8 AS node_oid,"
              " c.relname::text AS catalog, d.refobjid::int8 AS oid FROM pg_attrdef ad"
              " JOIN pg_depend d ON d.classid = 'pg_catalog.pg_attrdef'::regclass AND d.objid = ad.oid"
              " LEFT JOIN pg_class c ON c.oid = d.refclassid WHERE ad.adrelid = ANY (CAST(:ADREL AS oid[]))"_s);
    // True turns the match round to refclassid and refobjid. The last argument is false here,
    // which leaves out the part for column defaults.
    const QString referencing = CrossDependSQL(true, {u"pg_rewrite"_s}, false);
    EXPECT_TRUE(referencing.contains(u"(d.refclassid = 'pg_catalog.pg_rewrite'::regclass AND d.refobjid = ANY"_s))
        << referencing.toStdString();
    EXPECT_FALSE(referencing.contains(u"pg_attrdef"_s));
    // Each resolving part names its catalog, so a row is matched by catalog and OID.
    const QString resolve = CrossResolveSQL(CrossResolvableCatalogs(Pg15), Pg15);
    for (const QString &catalog : CrossResolvableCatalogs(Pg15))
        EXPECT_TRUE(resolve.contains(u"SELECT '"_s + catalog + u"'::text AS catalog"_s)) << catalog.toStdString();
}

TEST(CrossStatements, ServerVersionsAndKinds)
{
    const struct {
        const char *what;
        // Only the SQL text is examined, so servers that are not at hand can be covered. Each row
        // names a fragment that must be there and one that must not, because a catalog column
        // unknown to that version would make the whole statement fail.
        TCrossServer server;
        const char *present;
        const char *absent;
    } cases[] = {
        {"aggregates from 9.4", {90400, false}, "'AGGREGATE'", "prokind"},
        {"no aggregates before 9.4", {90300, false}, "'FUNCTION'", "pg_aggregate"},
        {"procedures by prokind from 11", {110000, false}, "x.prokind = 'p' THEN 'PROCEDURE'", "protype"},
        {"package members on Advanced Server 9.4", {90400, true}, "THEN 'PACKAGE BODY'", "prokind"},
        {"no package kind before 9.4", {90300, true}, "x.protype = '1' THEN 'PROCEDURE'", "PACKAGE BODY"},
        {"package namespaces from 9.2", {90200, true}, "pac.nspobjecttype = 0", "x.prokind"},
        {"no namespace kind before 9.2", {90100, true}, "pac.nspparent <> 0", "nspobjecttype"},
        {"packages only on Advanced Server", {150000, false}, "pg_proc", "'PACKAGE'"},
    };
    for (const auto &c : cases) {
        // The server is passed twice, as the list of catalogs depends on it as well as the text
        // built for each of them.
        const QString sql = CrossResolveSQL(CrossResolvableCatalogs(c.server), c.server);
        EXPECT_TRUE(sql.contains(QString::fromUtf8(c.present))) << c.what;
        EXPECT_FALSE(sql.contains(QString::fromUtf8(c.absent))) << c.what;
    }
    // pg_namespace is resolved only for Advanced Server, where a package is kept as a namespace.
    EXPECT_FALSE(CrossResolvableCatalogs(Pg15).contains(u"pg_namespace"_s));
    EXPECT_TRUE(CrossResolvableCatalogs({150000, true}).contains(u"pg_namespace"_s));
}

// Views sort behind routines because their references are held by a rule, so they count under
// pg_rewrite: app.count_base() comes before app.v1. When a view is itself the thing referred to,
// it is found in pg_class, which puts app.other before app.v1 below app.v2.
TEST_F(CrossTrees, BothDirectionsLevelByLevel)
{
    const struct {
        const char *what;
        TObjType kind;
        QString schema, name, table, args;
        bool referencing;
        // Counts the levels below the root, and 0 gives the same tree as 1. From app.v3 with depth
        // 3 the levels are app.v2, then app.other and app.v1, then app.other_id_seq and app.base.
        // The sequence app.seq_a would be the fourth level and is cut off.
        int depth;
        QStringList outline;
    } cases[] = {
        // Children by catalog (pg_class, pg_proc, pg_rewrite, pg_trigger, pg_type), then caption.
        {"what refers to a table, depth 1", otTable, u"app"_s, u"base"_s, {}, {}, true, 1,
         {u"app.base"_s, u"  app.base_name"_s, u"  app.count_base()"_s, u"  app.v1"_s, u"  app.base.trg_base"_s}},
        {"depth 2", otTable, u"app"_s, u"base"_s, {}, {}, true, 2,
         {u"app.base"_s, u"  app.base_name"_s, u"  app.count_base()"_s, u"  app.v1"_s, u"    app.f_over(int4)"_s,
          u"    app.mv"_s, u"    app.v2"_s, u"  app.base.trg_base"_s}},
        {"depth 3", otTable, u"app"_s, u"base"_s, {}, {}, true, 3,
         {u"app.base"_s, u"  app.base_name"_s, u"  app.count_base()"_s, u"  app.v1"_s, u"    app.f_over(int4)"_s,
          u"    app.mv"_s, u"    app.v2"_s, u"      app.v3"_s, u"  app.base.trg_base"_s}},
        {"depth 0 still shows the direct ones", otTable, u"app"_s, u"base"_s, {}, {}, true, 0,
         {u"app.base"_s, u"  app.base_name"_s, u"  app.count_base()"_s, u"  app.v1"_s, u"  app.base.trg_base"_s}},
        {"a view refers to its tables through its rule", otView, u"app"_s, u"v3"_s, {}, {}, false, 3,
         {u"app.v3"_s, u"  app.v2"_s, u"    app.other"_s, u"      app.other_id_seq"_s, u"    app.v1"_s,
          u"      app.base"_s}},
        {"a materialized view likewise", otMView, u"app"_s, u"mv"_s, {}, {}, false, 2,
         {u"app.mv"_s, u"  app.v1"_s, u"    app.base"_s}},
        {"a view's dependents, not its own rule", otView, u"app"_s, u"v1"_s, {}, {}, true, 2,
         {u"app.v1"_s, u"  app.f_over(int4)"_s, u"  app.mv"_s, u"  app.v2"_s, u"    app.v3"_s}},
        {"a column default's sequence under the table", otTable, u"app"_s, u"base"_s, {}, {}, false, 3,
         {u"app.base"_s, u"  app.seq_a"_s}},
        {"the table under the sequence, through the default", otSequence, u"app"_s, u"seq_a"_s, {}, {}, true, 1,
         {u"app.seq_a"_s, u"  app.base"_s}},
        {"a trigger refers to its table and function", otTrigger, u"app"_s, u"trg_base"_s, u"base"_s, {}, false, 1,
         {u"app.base.trg_base"_s, u"  app.base"_s, u"  app.trg_fn()"_s}},
        // Only the object itself is left out, not another kind that shares its name.
        {"a trigger named like its table", otTrigger, u"app"_s, u"same"_s, u"same"_s, {}, false, 1,
         {u"app.same.same"_s, u"  app.same"_s, u"  app.trg_fn()"_s}},
        {"a view named like the function it uses", otView, u"app"_s, u"cnt"_s, {}, {}, false, 1,
         {u"app.cnt"_s, u"  app.cnt()"_s}},
        {"a rule refers to its table", otRule, u"app"_s, u"r_other"_s, u"other"_s, {}, false, 1,
         {u"app.other.r_other"_s, u"  app.other"_s}},
        {"an overloaded function by its arguments", otFunction, u"app"_s, u"f_over"_s, {}, u"int4"_s, false, 2,
         {u"app.f_over(int4)"_s, u"  app.v1"_s, u"    app.base"_s}},
        {"output arguments count", otFunction, u"app"_s, u"f_over"_s, {}, u"text,text"_s, true, 1,
         {u"app.f_over(text,text)"_s}},
        {"a serial column's sequence, a rule, a procedure and a view", otTable, u"app"_s, u"other"_s, {}, {}, true, 1,
         {u"app.other"_s, u"  app.other_id_seq"_s, u"  app.p_touch()"_s, u"  app.other.r_other"_s, u"  app.v2"_s}},
        {"an enum type and the table using it", otType, u"app"_s, u"mood"_s, {}, {}, true, 1,
         {u"app.mood"_s, u"  app.uses_type"_s}},
        {"a partition under its partitioned table", otTable, u"app"_s, u"parted"_s, {}, {}, true, 1,
         {u"app.parted"_s, u"  app.part1"_s}},
        {"quotes, a semicolon, Japanese and a dot in names", otTable, u"sch'\"; DROP"_s, u"表;'\"x"_s, {}, {}, true, 1,
         {u"sch'\"; DROP.表;'\"x"_s, u"  sch'\"; DROP.ビュー.一"_s}},
        {"an object that is not there", otTable, u"app"_s, u"missing"_s, {}, {}, true, 3, {u"app.missing"_s}},
        {"a function whose arguments match no overload", otFunction, u"app"_s, u"f_over"_s, {}, u"date"_s, true, 3,
         {u"app.f_over(date)"_s}},
        {"a package off Advanced Server", otPackageBody, u"app"_s, u"pkg"_s, {}, {}, true, 3, {u"app.pkg"_s}},
    };
    for (const auto &c : cases) {
        // The order differs between the two: the table and the arguments follow the name in the
        // rows above, but come after the depth in request().
        const TCrossTree tree = build(request(c.kind, c.schema, c.name, c.depth, c.table, c.args), c.referencing);
        EXPECT_EQ(text(outline(tree)), text(c.outline)) << c.what;
    }
}

// Checks the fields behind the captions. A view carries pg_rewrite as its catalog although its
// kind is a view, since that is where its reference was found.
TEST_F(CrossTrees, NodesCarryTheirObjects)
{
    const TCrossTree tree = build(request(otTable, u"app"_s, u"base"_s, 2), true);
    const struct {
        QString caption;
        TObjType kind;
        QString catalog, schema, name, parent, args;
    } expected[] = {
        {u"app.v1"_s, otView, u"pg_rewrite"_s, u"app"_s, u"v1"_s, {}, {}},
        {u"app.base.trg_base"_s, otTrigger, u"pg_trigger"_s, u"app"_s, u"trg_base"_s, u"base"_s, {}},
        {u"app.count_base()"_s, otFunction, u"pg_proc"_s, u"app"_s, u"count_base"_s, {}, {}},
        {u"app.f_over(int4)"_s, otFunction, u"pg_proc"_s, u"app"_s, u"f_over"_s, {}, u"int4"_s},
        {u"app.mv"_s, otMView, u"pg_rewrite"_s, u"app"_s, u"mv"_s, {}, {}},
    };
    for (const auto &e : expected) {
        const auto it = std::find_if(tree.Nodes.cbegin(), tree.Nodes.cend(),
                                     [&e](const TCrossNode &n) { return n.Caption == e.caption; });
        // Has to end the test, because the lines below read through the iterator and the end
        // iterator must not be dereferenced.
        ASSERT_NE(it, tree.Nodes.cend()) << e.caption.toStdString();
        EXPECT_EQ(it->Kind, e.kind) << e.caption.toStdString();
        EXPECT_EQ(it->Obj.sCatalog, e.catalog) << e.caption.toStdString();
        EXPECT_EQ(it->Obj.sSchema, e.schema) << e.caption.toStdString();
        EXPECT_EQ(it->Obj.sName, e.name) << e.caption.toStdString();
        EXPECT_EQ(it->Obj.sParent, e.parent) << e.caption.toStdString();
        EXPECT_EQ(it->Obj.sFncArg, e.args) << e.caption.toStdString();
        EXPECT_GT(it->Obj.nOid, 0) << e.caption.toStdString();
    }
}

// pg_depend holds cycles: a serial column's sequence is owned by its table and used by
// its default. The node comes again, marked, and is not read again however deep.
TEST_F(CrossTrees, CyclesEndAtTheRepeatedObject)
{
    // The table uses the sequence through its default at level 1, and the sequence leads back to
    // the table at level 2, where the branch ends. The depth of 50 shows that the repetition stops
    // the fill and not the limit.
    const TCrossTree tree = build(request(otTable, u"app"_s, u"other"_s, 50), false);
    EXPECT_EQ(text(outline(tree)), text({u"app.other"_s, u"  app.other_id_seq"_s, u"    app.other *"_s}));
}

// An OID is unique only within its catalog: a routine whose OID happens to be a table's
// must not show that table's dependencies, nor be named after it.
TEST_F(CrossTrees, AnIdIsReadOnlyInItsOwnCatalog)
{
    const qint64 table = GetObjectOid(query, Pg15, otTable, u"app"_s, u"base"_s, {}, {});
    // Without a real OID the trees below would hold only their root anyway, and the test would
    // pass without showing anything.
    ASSERT_GT(table, 0);
    for (bool referencing : {false, true}) {
        TCrossRequest r = request(otFunction, u"app"_s, u"count_base"_s, 3);
        // Replaces the OID that request() found for the function. The root keeps its caption
        // because that is made from the names in the request, not from the OID.
        r.Oid = table;
        const TCrossTree tree = build(r, referencing);
        EXPECT_EQ(text(outline(tree)), text({u"app.count_base()"_s})) << referencing;
    }
    // The other way round: the table's OID as a trigger's finds nothing either.
    TCrossRequest r = request(otTrigger, u"app"_s, u"trg_base"_s, 3, u"base"_s);
    r.Oid = table;
    // One node is the root alone.
    EXPECT_EQ(build(r, false).Nodes.size(), 1);
}

TEST_F(CrossTrees, AKindSwitchedOffTakesItsSubtree)
{
    TCrossRequest r = request(otTable, u"app"_s, u"base"_s, 3);
    // With app.v1 gone, app.mv, app.v2 and app.f_over(int4) go too. Their kinds are still switched
    // on, but here they are reached only through that view.
    r.ShownKinds.removeAll(u"VIEW"_s);
    EXPECT_EQ(text(outline(build(r, true))),
              text({u"app.base"_s, u"  app.base_name"_s, u"  app.count_base()"_s, u"  app.base.trg_base"_s}));
    // A procedure is a kind of its own from 11 on.
    TCrossRequest other = request(otTable, u"app"_s, u"other"_s, 1);
    // FUNCTION stays in the list, yet app.p_touch() disappears, so a procedure is not filtered as
    // a function.
    other.ShownKinds.removeAll(u"PROCEDURE"_s);
    EXPECT_EQ(text(outline(build(other, true))),
              text({u"app.other"_s, u"  app.other_id_seq"_s, u"  app.other.r_other"_s, u"  app.v2"_s}));
}

TEST_F(CrossTrees, ArgumentTypesAreQuotedAsTheOptionSays)
{
    // Overrides the fixture's setting for this test only.
    testsupport::ScopedValue<bool> quoteAll(Option.UseLowerName, true);
    TCrossRequest r = request(otTable, u"app"_s, u"v1"_s, 1);
    r.Kind = otView;
    // The OID from request() was looked up for a table, so kind and OID have to be changed
    // together.
    r.Oid = GetObjectOid(query, Pg15, otView, u"app"_s, u"v1"_s, {}, {});
    // Only the argument type gains quotes; the schema and the function name in the caption stay
    // plain.
    EXPECT_TRUE(outline(build(r, true)).contains(u"  app.f_over(\"int4\")"_s));
    // The quoted list is accepted by the lookup, so arguments taken from a caption can be used to
    // find the routine again.
    EXPECT_GT(FindRoutineOid(query, u"app"_s, u"f_over"_s, u"\"int4\""_s), 0);
}

TEST_F(CrossTrees, RoutinesFoundByTheirArguments)
{
    const qint64 byInt = FindRoutineOid(query, u"app"_s, u"f_over"_s, u"int4"_s);
    // The second text is the OUT parameter b. Leaving it out of the list would not describe this
    // overload.
    const qint64 byText = FindRoutineOid(query, u"app"_s, u"f_over"_s, u"text,text"_s);
    EXPECT_GT(byInt, 0);
    EXPECT_GT(byText, 0);
    EXPECT_NE(byInt, byText);
    // No conversion between types is tried: int8 does not find the overload for int4. With several
    // overloads and no match the result is 0.
    EXPECT_EQ(FindRoutineOid(query, u"app"_s, u"f_over"_s, u"int8"_s), 0);
    EXPECT_EQ(FindRoutineOid(query, u"app"_s, u"nothing"_s, {}), 0);
    // A name that is not overloaded is found whatever list comes with it.
    EXPECT_GT(FindRoutineOid(query, u"app"_s, u"count_base"_s, u"int4"_s), 0);
    // The way back from OIDs to argument lists, in the same form the lookup takes. An empty set of
    // OIDs gives an empty result.
    const QHash<qint64, QString> lists = GetRoutineArgTypes(query, {byInt, byText});
    EXPECT_EQ(lists.value(byInt), u"int4"_s);
    EXPECT_EQ(lists.value(byText), u"text,text"_s);
    EXPECT_TRUE(GetRoutineArgTypes(query, {}).isEmpty());
}

TEST_F(CrossTrees, AStopBetweenLevelsKeepsWhatWasRead)
{
    int asked = 0;
    TCrossTree tree;
    // The function returns true the first time it is asked. That first question comes after the
    // direct dependents were read, so the tree equals the one for depth 1 although 3 was
    // requested.
    BuildCrossTree(query, Pg15, request(otTable, u"app"_s, u"base"_s, 3), true, tree, [&asked] { return ++asked > 0; });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(text(outline(tree)), text({u"app.base"_s, u"  app.base_name"_s, u"  app.count_base()"_s, u"  app.v1"_s,
                                         u"  app.base.trg_base"_s}));
}

// A statement that fails ends the fill with its error; the tree keeps the levels before.
TEST_F(CrossTrees, AFailingStatementKeepsTheLevelsBefore)
{
    // No relation is called nothing, so the count is 0 and reading the view divides by zero.
    // Creating the view succeeds, because the division is carried out only when a query runs.
    ASSERT_TRUE(s_fresh->exec(u"CREATE SCHEMA IF NOT EXISTS broken;"
                              " CREATE OR REPLACE VIEW broken.pg_depend AS SELECT * FROM pg_catalog.pg_depend"
                              " WHERE 1 / (SELECT count(*) FROM pg_catalog.pg_class WHERE relname = 'nothing') = 1;"_s));
    TCrossTree tree;
    // Built before the search path changes, so the lookup of the OID still reads the real
    // catalogs.
    const TCrossRequest r = request(otTable, u"app"_s, u"base"_s, 3);
    bool thrown = false;
    try {
        // The stop function is used for its side effect: it runs between two levels and returns
        // false to go on. Naming broken before pg_catalog makes the unqualified pg_depend mean the
        // failing view. The first level is thus read normally and the second one fails.
        BuildCrossTree(query, Pg15, r, true, tree, [this] {
            query.ExecSQL(u"SET search_path = broken, pg_catalog, public"_s);
            return false;
        });
    } catch (const EDBError &e) {
        thrown = true;
        EXPECT_TRUE(e.Message().contains(u"division by zero"_s)) << e.what();
    }
    EXPECT_TRUE(thrown);
    // The root and its four direct dependents.
    EXPECT_EQ(outline(tree).size(), 5);
    // SET lasts for the session and not for one statement, so the path is put back on this
    // connection.
    query.ExecSQL(u"RESET search_path"_s);
}

// Advanced Server's catalogs, emulated: a package is found by its names and resolves as
// a package; a procedure by protype.
constexpr char EmulationSuite[] = "crosssql_edb";
// Uses a database of its own, so the emulated catalogs cannot disturb the fixture of the other
// suite.
class CrossEmulated : public dbtest::DbTest {
protected:
    static void SetUpTestSuite()
    {
        createDatabase(QString::fromLatin1(EmulationSuite));
        s_fresh->exec(QString::fromUtf8(AdvancedServerEmulation));
    }
    void SetUp() override
    {
        DbTest::SetUp();
        query.SetConnection(&db);
        // The server searches pg_catalog first unless the path names it, so it is listed
        // explicitly after emu. Unqualified catalog names then reach the emulated tables.
        query.ExecSQL(u"SET search_path = emu, pg_catalog, public"_s);
    }
    TDBQuery query;
};

// First checks the resolved rows by value. The loop at the end only proves that the statements for
// three versions are accepted: each parameter gets {1}, and the rows are not examined.
TEST_F(CrossEmulated, PackagesAndProceduresResolve)
{
    const TCrossServer edb{140500, true};
    EXPECT_EQ(GetObjectOid(query, edb, otPackageBody, u"fx"_s, u"pkg_body"_s, {}, {}), 900001);
    // A missing package gives -1, while FindRoutineOid gives 0 for a missing routine. Testing for
    // a value above zero covers both.
    EXPECT_EQ(GetObjectOid(query, edb, otPackage, u"fx"_s, u"missing"_s, {}, {}), -1);
    const qint64 procedure = FindRoutineOid(query, u"fx"_s, u"p"_s, {});
    const qint64 function = FindRoutineOid(query, u"fx"_s, u"f"_s, {});
    // The resolving statement can take an ORDER BY at its end, which fixes the order of the rows
    // compared below.
    query.SetSQL(CrossResolveSQL({u"pg_namespace"_s, u"pg_proc"_s}, edb) + u" ORDER BY objname"_s);
    // Each catalog has its own parameter, here NSP and PRC, and takes its ids as the text of an
    // array. Four ids are passed in all but three rows come back: 900003 yields none.
    query.ParamByName(u"NSP"_s).SetAsString(u"{900001,900003}"_s);
    query.ParamByName(u"PRC"_s).SetAsString(QStringLiteral("{%1,%2}").arg(procedure).arg(function));
    query.Open();
    QStringList rows;
    for (; !query.Eof(); query.Next())
        rows << query.FieldByName(u"nspname"_s)->AsString() + u'.' + query.FieldByName(u"objname"_s)->AsString()
                    + u' ' + query.FieldByName(u"objtype"_s)->AsString();
    query.Close();
    EXPECT_EQ(rows, (QStringList{u"fx.f FUNCTION"_s, u"fx.p PROCEDURE"_s, u"fx.pkg_body PACKAGE"_s}));
    // Every server's statements run on the emulated catalogs.
    for (const TCrossServer &server : {TCrossServer{90100, true}, TCrossServer{90300, true}, edb})
        EXPECT_NO_THROW({
            query.SetSQL(CrossResolveSQL(CrossResolvableCatalogs(server), server));
            for (int i = 0; i < query.ParamCount(); ++i)
                query.Params(i).SetAsString(u"{1}"_s);
            query.Open();
            query.Close();
        }) << server.DBVer;
}

} // namespace
