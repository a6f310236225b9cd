// Code completion: the token's parts, the probes' order and gates, the decision table,
// the candidates read from a real server for the cases users meet, the Advanced Server
// queries by their text through a scripted session, the user's transaction and a slow
// server, and the SQL window completing "emp." for real.
#include "connection/connfixture.h"
#include "platform/db/dbtestutil.h"

#include "core/ktcatalog.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfake.h"
#include "platform/db/dbquery.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/fsql.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using K = TCodeAssistKind;
using P = TCodeAssistProbe;

// ---- Plain pieces ------------------------------------------------------------------------

TEST(CodeAssistPieces, CatalogIdentFoldsUnquotedNamesAndUnquotesQuotedOnes)
{
    // A name is folded to lower case unless it is quoted as a whole; then the outer quotes go and
    // each doubled quote becomes one, so "a""B" gives a"B. In the last row the closing quote is
    // not at the end, so the text counts as neither form and comes back unchanged, its capital A
    // included.
    const struct {
        const char *name;
        QString input;
        QString expected;
    } cases[] = {
        {"unquoted lower-cased", "EMP", "emp"},
        {"final semicolon dropped", "Emp;", "emp"},
        {"quoted keeps its case", "\"Emp\"", "Emp"},
        {"quoted with semicolon", "\"Emp\";", "Emp"},
        {"doubled quote inside", "\"a\"\"B\"", "a\"B"},
        {"text after the closing quote", "\"Ab\"x", "\"Ab\"x"},
    };
    // The row's name is streamed into the failure message, because the line number of the check is
    // the same for all rows.
    for (const auto &c : cases)
        EXPECT_EQ(CatalogIdent(c.input), c.expected) << c.name;
    // The core's unquoting is the one used; a text that is no whole quoted name stays.
    EXPECT_EQ(UnquoteIdent(QStringLiteral("\"Ab\"x")), QStringLiteral("\"Ab\"x"));
}

// A trailing dot closes the part before it and adds no empty part: "emp." gives the one part emp
// and no prefix. Without a trailing dot the last part is still being typed, so "e.na" gives e and
// na with prefix mode on, and the empty token gives one empty part that counts as a prefix.
TEST(CodeAssistPieces, TokensSplitIntoPartsAndPrefixMode)
{
    const struct {
        const char *name;
        QString token;
        QStringList parts;
        bool prefix;
    } cases[] = {
        {"empty token is one empty prefix", "", {""}, true},
        {"name and dot", "emp.", {"emp"}, false},
        {"alias and prefix", "e.na", {"e", "na"}, true},
        {"schema, table, dot", "public.emp.", {"public", "emp"}, false},
        {"four parts", "a.b.c.d", {"a", "b", "c", "d"}, true},
    };
    for (const auto &c : cases) {
        // The flag starts as the opposite of the expected value, so a split that never writes its
        // output argument fails the next check but one.
        bool prefix = !c.prefix;
        // The split writes the flag through its reference argument, so this check has to run
        // before the flag is compared.
        EXPECT_EQ(SplitCodeAssistToken(c.token, prefix), c.parts) << c.name;
        EXPECT_EQ(prefix, c.prefix) << c.name;
    }
}

// The arguments are the zero-based position of the part in the token, the server version as a
// number (90300 is 9.3, 150000 is 15) and whether the server is an Advanced Server. The order
// matters because the search stops at the probe that finds the name, so an earlier kind hides a
// later one of the same name.
TEST(CodeAssistPieces, ProbesRunInTheirOrderBehindTheirGates)
{
    const QList<P> all = {P::Table, P::View, P::Alias, P::Schema, P::Index, P::Function, P::Procedure,
                          P::Package, P::Type, P::Trigger, P::Sequence, P::Constraint, P::Rule,
                          P::MView, P::Aggregate, P::Synonym, P::DBLink};
    EXPECT_EQ(CodeAssistProbes(0, 150000, true), all);
    // These are the same probes without Package, Synonym and DBLink, which leaves 14 of the 17.
    const QList<P> pg15 = {P::Table, P::View, P::Alias, P::Schema, P::Index, P::Function, P::Procedure,
                           P::Type, P::Trigger, P::Sequence, P::Constraint, P::Rule, P::MView, P::Aggregate};
    EXPECT_EQ(CodeAssistProbes(0, 150000, false), pg15);
    // Below 11 a plain server has no procedures; below 9.3 no materialized views, below
    // 9.4 no aggregates of their own; alias and schema only for the first part.
    const QList<P> pg92second = {P::Table, P::View, P::Index, P::Function, P::Type, P::Trigger,
                                 P::Sequence, P::Constraint, P::Rule};
    // Position 1 is the second part of a token. At 9.2 the 14 probes of a plain server lose Alias
    // and Schema by position, and Procedure, MView and Aggregate by version, which leaves nine.
    EXPECT_EQ(CodeAssistProbes(1, 90200, false), pg92second);
    // The next lines stand on both sides of the version limits. A limit includes its own version:
    // 110000 already has procedures and 90300 already has materialized views, while 90300 is still
    // too old for the aggregate probe.
    EXPECT_FALSE(CodeAssistProbes(0, 100000, false).contains(P::Procedure));
    EXPECT_TRUE(CodeAssistProbes(0, 110000, false).contains(P::Procedure));
    EXPECT_TRUE(CodeAssistProbes(0, 90300, false).contains(P::MView));
    EXPECT_FALSE(CodeAssistProbes(0, 90300, false).contains(P::Aggregate));
    // The kind is what the decision table works on. A materialized view counts as a relation, so
    // its columns are listed; a sequence falls under Other, which ends without a list.
    EXPECT_EQ(CodeAssistProbeKind(P::MView), K::Relation);
    EXPECT_EQ(CodeAssistProbeKind(P::Sequence), K::Other);
}

// DecideCodeAssist needs no server: it gets the parts, the kind found for each and the schema to
// fall back on, and returns what to list and from where. The part that names an alias arrives
// already replaced by the table text from the statement, which is why the alias rows hold "EMP" or
// a whole qualified name.
TEST(CodeAssistPieces, TheDecisionTable)
{
    // The kinds run parallel to the parts. The expected schema is "public" wherever no part names
    // one, and the expected prefix is in upper case because candidates are matched without regard
    // to case. Alias rows go through the SQL rules for names: EMP becomes emp, and the single part
    // Sales."Orders" splits into sales and Orders.
    const struct {
        const char *name;
        QStringList parts;
        QList<K> kinds;
        TCodeAssistList list;
        QString schema, relation, prefix;
    } cases[] = {
        {"prefix alone", {"em"}, {K::Prefix}, TCodeAssistList::ObjectsAndWords, "public", "", "EM"},
        {"schema", {"sales"}, {K::Schema}, TCodeAssistList::Objects, "sales", "", ""},
        {"relation", {"emp"}, {K::Relation}, TCodeAssistList::Columns, "public", "emp", ""},
        {"alias of a plain name", {"EMP"}, {K::Alias}, TCodeAssistList::Columns, "public", "emp", ""},
        {"alias of a quoted name", {"\"Emp\""}, {K::Alias}, TCodeAssistList::Columns, "public", "Emp", ""},
        {"alias of a qualified name", {"Sales.\"Orders\""}, {K::Alias}, TCodeAssistList::Columns, "sales", "Orders", ""},
        {"schema and prefix", {"sales", "or"}, {K::Schema, K::Prefix}, TCodeAssistList::Objects, "sales", "", "OR"},
        {"schema and relation", {"sales", "orders"}, {K::Schema, K::Relation}, TCodeAssistList::Columns, "sales", "orders", ""},
        {"relation and prefix", {"emp", "na"}, {K::Relation, K::Prefix}, TCodeAssistList::Columns, "public", "emp", "NA"},
        {"alias and prefix", {"emp", "na"}, {K::Alias, K::Prefix}, TCodeAssistList::Columns, "public", "emp", "NA"},
        {"three parts", {"sales", "orders", "am"}, {K::Schema, K::Relation, K::Prefix}, TCodeAssistList::Columns, "sales", "orders", "AM"},
        {"other kind", {"emp_seq"}, {K::Other}, TCodeAssistList::None, "", "", ""},
        {"relation then relation", {"emp", "dept"}, {K::Relation, K::Relation}, TCodeAssistList::None, "", "", ""},
        {"alias then relation", {"emp", "x"}, {K::Alias, K::Relation}, TCodeAssistList::None, "", "", ""},
    };
    for (const auto &c : cases) {
        const TCodeAssistPlan plan = DecideCodeAssist(c.parts, c.kinds, QStringLiteral("public"));
        EXPECT_EQ(plan.List, c.list) << c.name;
        // Without a list the other fields of the plan carry no meaning, so the empty strings in
        // those rows are not compared.
        if (c.list == TCodeAssistList::None)
            continue;
        EXPECT_EQ(plan.Schema, c.schema) << c.name;
        EXPECT_EQ(plan.Relation, c.relation) << c.name;
        EXPECT_EQ(plan.Prefix, c.prefix) << c.name;
    }
}

// An alias holds only within its own statement, so the first step is cutting the text at the right
// semicolons. Semicolons in strings, comments, dollar-quoted bodies, BEGIN ATOMIC bodies and
// brackets do not separate statements.
TEST(CodeAssistPieces, TheAliasComesFromTheStatementAroundTheCaret)
{
    // The positions in the cases below are a zero-based line and a character index into these
    // lines. The statements reuse the alias e for different tables, so a cut in the wrong place
    // shows up as the wrong table.
    const QStringList lines = {
        "select * from dept e",                 // 0: an earlier statement gives e to dept
        ";",                                    // 1
        "select e.",                            // 2
        "  from emp e, dept d",                 // 3
        " ;",                                   // 4
        "select 'a;b' from sales.orders o; select q. from t q /* ; */",  // 5
        ";",                                    // 6
        "select $a・b$;$a・b$, r. from t r",      // 7: a dollar tag beyond ASCII
        ";",                                    // 8
        // 9: a body in standard SQL, with a CASE whose END is not the body's
        "create function f() returns int language sql begin atomic select case when e.id > 0 then 1 end from emp e; select d. from dept d; end; select x.",
        ";",                                    // 10
        "create rule r as on update to dept do also (notify foo; notify bar); select d. from dept d",  // 11
    };
    // The first "end;" is the one that closes the body, since the CASE ends with "end from".
    // Adding 3 keeps the word "end" and leaves its semicolon out, as the other expected statements
    // do.
    const QString atomicBody = lines[9].left(lines[9].indexOf(QStringLiteral("end;")) + 3);
    const struct {
        const char *name;
        int line, index;
        QString statement;
    } cases[] = {
        {"between separator lines", 2, 9, "select e.\r\n  from emp e, dept d"},
        {"the first statement", 0, 3, "select * from dept e"},
        {"on a separator line", 1, 0, ""},
        {"before a ';' of code", 5, 20, "select 'a;b' from sales.orders o"},
        {"after a ';' of code", 5, 44, " select q. from t q /* ; */"},
        {"a ';' in a dollar body", 7, 22, "select $a・b$;$a・b$, r. from t r"},
        {"a ';' inside BEGIN ATOMIC ... END", 9, 120, atomicBody},
        {"after the body's END", 9, int(lines[9].size()), " select x."},
        {"a ';' inside a rule's brackets", 11, 50, "create rule r as on update to dept do also (notify foo; notify bar)"},
        {"after the rule", 11, 80, " select d. from dept d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodeAssistStatementText(lines, c.line, c.index), c.statement) << c.name;
    // The alias is looked up without regard to case, and the table comes back as the statement
    // writes it.
    EXPECT_EQ(FindAliasTable(CodeAssistStatementText(lines, 2, 9), QStringLiteral("E")), QStringLiteral("emp"));
    // The same alias gives dept here, because the caret is in the first statement.
    EXPECT_EQ(FindAliasTable(CodeAssistStatementText(lines, 0, 0), QStringLiteral("e")), QStringLiteral("dept"));
    EXPECT_EQ(FindAliasTable(CodeAssistStatementText(lines, 5, 20), QStringLiteral("o")), QStringLiteral("sales.orders"));
    EXPECT_EQ(FindAliasTable(CodeAssistStatementText(lines, 5, 20), QStringLiteral("q")), QString());
    EXPECT_EQ(FindAliasTable(CodeAssistStatementText(lines, 5, 44), QStringLiteral("q")), QStringLiteral("t"));
    EXPECT_EQ(FindAliasTable(CodeAssistStatementText(lines, 2, 9), QStringLiteral("x")), QString());
    // A statement the parser gives up on still gives the tables read before that.
    EXPECT_EQ(FindAliasTable(QStringLiteral("select a from t1 q where x) = 1"), QStringLiteral("q")), QStringLiteral("t1"));
    // Comments are no tables.
    EXPECT_EQ(FindAliasTable(QStringLiteral("select * from emp -- e\r\n  z"), QStringLiteral("e")), QString());
}

// ---- Advanced Server, by the statements it sends ---------------------------------------------

class CodeAssistFake : public ::testing::Test {
protected:
    // The scripted server is shared with the connection, so a test can add answers after the
    // connection is open and read back the statements it received.
    std::shared_ptr<TDBFakeServer> server = std::make_shared<TDBFakeServer>();
    TDBConnection db;
    void SetUp() override
    {
        server->SetServerVersion(150000);
        db.OpenFake(server);
    }
    // This runs the whole collection without an editor. No statement text is supplied, so the
    // alias probe finds nothing here, and SELECT is the single reserved word, enough to see
    // whether words are mixed into a list. The version and the Advanced Server flag go in through
    // the input and are not taken from the connection.
    TCodeAssistCandidates collect(const QString &token, bool edb, int version = 150000)
    {
        TDBQuery query(&db), key(&db);
        TCodeAssistInput input;
        input.Token = token;
        input.Schema = QStringLiteral("fx");
        input.DBVer = version;
        input.PostgresPlus = edb;
        input.ReservedWords = {QStringLiteral("SELECT")};
        return CollectCodeAssist(input, query, key);
    }
};

// The probes' texts as the server receives them (blanks folded).
const char *const GoldenPackageProbe =
    "SELECT DISTINCT pac.pkgname FROM ( SELECT oid AS \"oid\" , nspname AS \"pkgname\" , nspparent AS "
    "\"pkgnamespace\" , nspowner AS \"pkgowner\" , pg_catalog.edb_get_packageheaddef(oid) AS \"pkgheadsrc\" , "
    "pg_catalog.edb_get_packagebodydef(oid) AS \"pkgbodysrc\" , 'P'::char AS pkgproperties , nspacl AS "
    "\"pkgacl\" FROM pg_namespace WHERE (nspparent != 0) AND (nspobjecttype = 0) ) AS pac LEFT JOIN "
    "pg_namespace AS Nms ON pac.pkgnamespace = Nms.oid LEFT JOIN pg_roles AS TblRol ON pac.pkgowner = "
    "TblRol.oid WHERE Nms.nspname = :OWNER AND pac.pkgname = :FNCNM";
// The joins are LEFT JOINs, but the condition on Nms.nspname drops rows without a matching schema,
// so that join filters as an inner join would. The join to pg_roles filters nothing.
const char *const GoldenSynonymProbe =
    "SELECT DISTINCT Syn.synname FROM pg_synonym AS Syn LEFT JOIN pg_namespace AS Nms ON Syn.synnamespace = "
    "Nms.oid LEFT JOIN pg_roles AS TblRol ON TblRol.oid = Syn.synowner WHERE Nms.nspname = :OWNER AND "
    "Syn.synname = :SYNNM";
// A link is tied to a schema through its owner: the join takes the schemas owned by the role that
// owns the link. It is therefore found under each schema of that role.
const char *const GoldenDBLinkProbe =
    "SELECT DISTINCT Lnk.lnkname FROM edb_dblink AS Lnk LEFT JOIN pg_roles AS Rol ON Rol.oid = Lnk.lnkowner "
    "LEFT JOIN pg_namespace AS Nsp ON Nsp.nspowner = Rol.oid WHERE Nsp.nspname = :OWNER AND Lnk.lnkname = :SYNNM";
// The join to pg_aggregate together with "aggfnoid IS NULL" keeps aggregates out, and prokind =
// 'p' is PostgreSQL's mark for procedures.
const char *const GoldenProcedureProbe =
    "SELECT DISTINCT Prc.proname FROM pg_proc AS Prc LEFT JOIN pg_namespace AS Nms ON Prc.pronamespace = "
    "Nms.oid LEFT JOIN pg_type AS Typ ON Prc.prorettype = Typ.oid LEFT JOIN pg_roles AS TblRol ON TblRol.oid "
    "= Prc.proowner LEFT JOIN pg_aggregate AS Agr ON Prc.oid = Agr.aggfnoid WHERE 1 = 1 AND Prc.prokind = 'p' "
    "AND Prc.protype = '1' AND Agr.aggfnoid IS NULL AND Nms.nspname = :OWNER AND Prc.proname = :FNCNM";

// The texts are compared whole after blanks are folded: a change in the layout of a query passes,
// a change in its words or conditions fails.
TEST_F(CodeAssistFake, AdvancedServerProbesPackagesSynonymsAndLinksByTheirTexts)
{
    EXPECT_EQ(FoldStatement(CodeAssistProbeSQL(P::Package, 150000, true)), QLatin1String(GoldenPackageProbe));
    EXPECT_EQ(FoldStatement(CodeAssistProbeSQL(P::Synonym, 150000, true)), QLatin1String(GoldenSynonymProbe));
    EXPECT_EQ(FoldStatement(CodeAssistProbeSQL(P::DBLink, 150000, true)), QLatin1String(GoldenDBLinkProbe));
    EXPECT_EQ(FoldStatement(CodeAssistProbeSQL(P::Procedure, 150000, true)), QLatin1String(GoldenProcedureProbe));

    // "link_a." is none of the earlier kinds: every probe runs, in order, until the link
    // probe finds it; a link gives no list.
    server->SetFailUnscripted(false);
    // This is the single scripted answer. The other statements get no rows, so each earlier probe
    // reports that the name is not its own and the search moves on.
    server->On(GoldenDBLinkProbe).Columns({"lnkname"}).Row({"link_a"});
    const TCodeAssistCandidates result = collect(QStringLiteral("link_a."), true);
    EXPECT_TRUE(result.Captions.isEmpty());
    const QStringList received = server->Received();
    // There are 17 probes on an Advanced Server, but the alias probe reads the statement and sends
    // nothing, which leaves 16. The check is fatal because the lines below index into the list.
    ASSERT_EQ(received.size(), 16) << received.join(u'\n').toStdString();
    // Table and view are 0 and 1, and the alias sends nothing, so the schema probe is number 2. It
    // leaves out schemas whose names begin with pg_, except pg_catalog; the escape character makes
    // the underscore a literal one instead of a wildcard.
    EXPECT_EQ(received[2], QStringLiteral("SELECT nspname FROM pg_namespace WHERE (NOT(nspname LIKE 'pg#_%' escape "
                                          "'#') OR nspname = 'pg_catalog') AND nspname = :SCHNM"));
    EXPECT_EQ(received[5], QLatin1String(GoldenProcedureProbe));
    EXPECT_EQ(received[6], QLatin1String(GoldenPackageProbe));
    // Numbers 7 to 13 are type, trigger, sequence, constraint, rule, materialized view and
    // aggregate, which puts the synonym at 14 and the link at 15.
    EXPECT_EQ(received[14], QLatin1String(GoldenSynonymProbe));
    EXPECT_EQ(received[15], QLatin1String(GoldenDBLinkProbe));
}

TEST_F(CodeAssistFake, AdvancedServerListsPackagesSynonymsAndLinksAmongTheObjects)
{
    const QString objects = FoldStatement(CodeAssistObjectsSQL(150000, true));
    const QStringList members = objects.split(QStringLiteral(" UNION ALL "));
    // These are the 17 probes without Alias and Schema, which are not objects of a schema.
    ASSERT_EQ(members.size(), 15);
    // The number in the row, not the place in the union, sets the order of the list: packages are
    // the sixth member but carry 4.
    EXPECT_TRUE(members[5].startsWith(QStringLiteral("SELECT DISTINCT pac.pkgname AS ObjNm, 'PACKAGE' AS ObjTyp, 4 AS ObjNo FROM ")));
    EXPECT_TRUE(members[5].endsWith(QStringLiteral("WHERE Nms.nspname = :OWNER")));
    EXPECT_TRUE(members[13].startsWith(QStringLiteral("SELECT DISTINCT Syn.synname AS ObjNm, 'SYNONYM' AS ObjTyp, 14 AS ObjNo FROM pg_synonym")));
    EXPECT_TRUE(members[14].startsWith(QStringLiteral("SELECT DISTINCT Lnk.lnkname AS ObjNm, 'DBLINK' AS ObjTyp, 15 AS ObjNo FROM edb_dblink")));
    // An ORDER BY after the last member of a union sorts the whole result, so it has to appear
    // once, at the very end.
    EXPECT_TRUE(members[14].endsWith(QStringLiteral("WHERE Nsp.nspname = :OWNER ORDER BY ObjNo, ObjNm")));
    // A plain server below 11 lists neither procedures nor the Advanced Server kinds.
    const QString pg10 = CodeAssistObjectsSQL(100000, false);
    // Ten separators mean eleven members: the 15 above without packages, synonyms, links and
    // procedures.
    EXPECT_EQ(pg10.count(QStringLiteral(" UNION ALL ")), 10);
    EXPECT_FALSE(pg10.contains(QStringLiteral("'PROCEDURE'")));

    // "fx." is a schema; its objects come back with the image of their kind, the
    // reserved words not.
    server->SetFailUnscripted(false);
    // Table and view come before the schema and get no rows, so "fx" is taken for a schema on this
    // answer.
    server->On(CodeAssistProbeSQL(P::Schema, 150000, true)).Columns({"nspname"}).Row({"fx"});
    server->On(CodeAssistObjectsSQL(150000, true))
        .WithParams({"fx"})
        .Columns({"objnm", "objtyp", "objno:int4"})
        .Rows({{"t", "TABLE", "1"}, {"pkg_body", "PACKAGE", "4"}, {"syn_t", "SYNONYM", "14"}, {"link_a", "DBLINK", "15"}});
    const TCodeAssistCandidates result = collect(QStringLiteral("fx."), true);
    // The captions keep the order of the server's rows. SELECT is missing although it was passed
    // in, since a token that names a schema asks for objects only.
    EXPECT_EQ(result.Captions, QStringList({"t", "pkg_body", "syn_t", "link_a"}));
    // The image of each row follows from its type text, so a changed type name in the query would
    // lose the icon.
    EXPECT_EQ(result.Images, QList<int>({otTable, otPackage, otSynonym, otDBLink}));
    EXPECT_FALSE(result.Columns);
}

// ---- Against the test server --------------------------------------------------------------------

const char *const Schema = R"sql(
CREATE TABLE emp (id int PRIMARY KEY, name varchar(40), salary numeric(10,2), dept_id int, note text);
CREATE TABLE dept (id int, dname text, CONSTRAINT dept_pk PRIMARY KEY (id));
CREATE TABLE "Emp" ("Id" int, "Mixed Name" text);
CREATE VIEW emp_v AS SELECT id, name FROM emp;
CREATE MATERIALIZED VIEW emp_mv AS SELECT id, name FROM emp;
CREATE INDEX emp_name_idx ON emp (name);
CREATE SEQUENCE emp_seq;
CREATE FUNCTION emp_count(p_dept int, OUT n bigint, INOUT flag int) LANGUAGE sql
  AS 'SELECT count(*), flag FROM emp WHERE dept_id = p_dept';
CREATE TABLE parted (id int, k int) PARTITION BY RANGE (k);
CREATE SCHEMA sales;
CREATE TABLE sales.orders (order_no int PRIMARY KEY, amount numeric(12,0));
CREATE SCHEMA broken;
CREATE FUNCTION broken.boom() RETURNS boolean LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'probe failed'; END$$;
CREATE VIEW broken.pg_namespace AS SELECT * FROM pg_catalog.pg_namespace WHERE broken.boom();
CREATE SCHEMA slow;
CREATE VIEW slow.pg_namespace AS SELECT * FROM pg_catalog.pg_namespace WHERE (SELECT true FROM pg_sleep(20));
)sql";

// The suite shares one database, while each test gets its own connection, window and editor. What
// a test writes to the database is therefore seen by the tests after it unless it is rolled back.
class CodeAssistServer : public ::testing::Test {
protected:
    static inline testdb::FreshDatabase *fresh = nullptr;
    static void SetUpTestSuite()
    {
        fresh = new testdb::FreshDatabase(QStringLiteral("codeassist"));
        if (fresh->ok())
            fresh->exec(QLatin1String(Schema));
    }
    // The pointer is set back to null so that no test can reach the deleted database and a second
    // run of the suite starts afresh.
    static void TearDownTestSuite()
    {
        delete fresh;
        fresh = nullptr;
    }

    // The connection is declared before the window on purpose of lifetime: members go in reverse
    // order, so the window and the query it owns are destroyed while the connection still exists.
    TDBConnection db;
    QWidget window;
    TktMemo *memo = nullptr;
    TDBQuery *query = nullptr;
    // The option is global to the process. It is saved when the fixture is constructed, before
    // SetUp turns it on.
    bool savedOption = Option.CodeAssist;

    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once. TearDown still runs then, with the editor pointer
        // null, which is why it tests that pointer.
        ASSERT_TRUE(dbtest::open(db, *fresh));
        auto *layout = new QVBoxLayout(&window);
        memo = new TktMemo(&window);
        layout->addWidget(memo);
        window.resize(600, 400);
        // A child widget counts as visible only while its ancestors are shown, and a test asks the
        // list for isVisible().
        window.show();
        query = new TDBQuery(&db, &window);
        Option.CodeAssist = true;
    }
    void TearDown() override
    {
        Option.CodeAssist = savedOption;
        if (memo)
            memo->CloseCodeAssist();
        // Objects handed to deleteLater() go when an event loop next runs, and none runs between
        // tests. Sending the deferred deletions here keeps closed lists from outliving their test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The text stands for the editor's lines with the caret at the end of the last one. The token
    // is passed on its own and need not stand at that caret; the text serves only to find aliases.
    TCodeAssistCandidates collect(const QString &token, const QStringList &text = {}, quint32 program = 0)
    {
        TDBQuery key(&db);
        TCodeAssistInput input;
        input.Token = token;
        input.Schema = QStringLiteral("public");
        input.DBVer = db.ServerVersion();
        // The statement is handed over as a function, so it is worked out when something asks for
        // it. The lambda holds its own copy of the lines, and the test for an empty list comes
        // first because last() needs at least one line.
        input.Statement = [text] {
            return text.isEmpty() ? QString() : CodeAssistStatementText(text, int(text.size()) - 1, int(text.last().size()));
        };
        input.ReservedWords = {QStringLiteral("FROM"), QStringLiteral("SELECT")};
        input.ProgramOID = program;
        // The type of program goes with the OID: both are 0 when the token is not typed in a
        // program's editor.
        input.ProgramType = program ? otFunction : 0;
        return CollectCodeAssist(input, *query, key);
    }
    // The editor's text with the caret at Caret (its end when -1), then the request as a
    // window sends it.
    void request(const QString &text, int caret = -1)
    {
        memo->Lines()->SetText(text);
        // The caret is an offset into the whole text, so in a text of one line it equals the
        // column.
        const int at = caret < 0 ? int(text.size()) : caret;
        memo->SetSel(at, at);
        TCodeAssistRequest r;
        r.Editor = memo;
        r.Window = &window;
        r.Query = query;
        r.DBVer = db.ServerVersion();
        r.Schema = QStringLiteral("public");
        // The tests look at the editor right after this call, so by then the catalog has been read
        // or given up and the list is open or absent.
        ShowCodeAssist(r);
    }
    // No list and an empty list both come back as no captions; tests that need to tell them apart
    // look at the pointer itself.
    QStringList shown() const
    {
        QStringList captions;
        if (TktCodeAssist *list = memo->CodeAssist)
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                captions.append(list->topLevelItem(i)->text(0));
        return captions;
    }
};

// This runs the full path against real catalogs: splitting the token, probing each part, deciding,
// and reading the candidates.
TEST_F(CodeAssistServer, TheEdgeCasesUsersMeet)
{
    const QStringList empCols = {"*", "id", "name", "salary", "dept_id", "note"};
    // "EMP." finds nothing because the token is compared with the catalog as typed, while EMP
    // behind the alias y is folded to emp as SQL would do. The key of sales.orders appears twice,
    // once as an index and once as a constraint. In the row with the alias of another statement a
    // separator line stands between, so "select d." has no tables.
    const struct {
        const char *name;
        QString token;
        QStringList text;
        QStringList captions;   // empty: no list
        QString prefix;
    } cases[] = {
        {"columns of a table", "emp.", {}, empCols, ""},
        {"columns of an alias, with prefix", "e.na", {"SELECT e.na FROM emp e"}, empCols, "NA"},
        {"alias in upper case", "E.", {"select * from emp e"}, empCols, ""},
        {"alias of a quoted mixed-case name keeps its case", "x.", {"SELECT x. FROM \"Emp\" x"}, {"*", "Id", "Mixed Name"}, ""},
        {"alias of an unquoted name is lower-cased", "y.", {"SELECT y. FROM EMP y"}, empCols, ""},
        {"alias of a qualified name", "o.", {"select o. from sales.orders o"}, {"*", "order_no", "amount"}, ""},
        {"a name in another case is not the table", "EMP.", {}, {}, ""},
        {"schema, table and prefix", "sales.orders.am", {}, {"*", "order_no", "amount"}, "AM"},
        {"columns of a view", "emp_v.", {}, {"*", "id", "name"}, ""},
        {"columns of a materialized view", "emp_mv.", {}, {"*", "id", "name"}, ""},
        {"columns of a partitioned table", "parted.", {}, {"*", "id", "k"}, ""},
        {"objects of a schema, no words", "sales.", {}, {"orders", "orders_pkey", "orders_pkey"}, ""},
        {"pg_toast is no schema here", "pg_toast.", {}, {}, ""},
        {"four parts", "a.b.c.d", {}, {}, ""},
        {"an index", "emp_name_idx.", {}, {}, ""},
        {"a sequence", "emp_seq.", {}, {}, ""},
        {"a function", "emp_count.", {}, {}, ""},
        {"a constraint", "dept_pk.", {}, {}, ""},
        {"an unknown name", "nosuch.", {}, {}, ""},
        {"an alias of another statement", "d.", {"select * from dept d", ";", "select d."}, {}, ""},
        {"an alias of the statement, several lines", "d.", {"select d.", "  from emp e,", "  dept d"}, {"*", "id", "dname"}, ""},
    };
    for (const auto &c : cases) {
        const TCodeAssistCandidates result = collect(c.token, c.text);
        EXPECT_EQ(result.Captions, c.captions) << c.name;
        // The prefix only travels with the result. The captions hold all columns even for "e.na";
        // narrowing them down is left to the list.
        EXPECT_EQ(result.Prefix, c.prefix) << c.name;
    }
}

TEST_F(CodeAssistServer, ColumnsCarryTheirTypeSizeAndKeyImage)
{
    const TCodeAssistCandidates result = collect(QStringLiteral("emp."));
    EXPECT_TRUE(result.Columns);
    // The entries run parallel to the captions, so the first one, for "*", is empty. A type shows
    // its length or its precision and scale when the column declares them.
    EXPECT_EQ(result.SubItems, QStringList({"", "int4", "varchar(40)", "numeric(10,2)", "int4", "text"}));
    // 46 is the image of a primary key column and -1 means no image. The key of dept is a named
    // table constraint and gives the same image as the inline one of emp.
    EXPECT_EQ(result.Images, QList<int>({-1, 46, -1, -1, -1, -1}));
    const TCodeAssistCandidates dept = collect(QStringLiteral("dept."));
    EXPECT_EQ(dept.Images, QList<int>({-1, 46, -1}));
}

TEST_F(CodeAssistServer, ABlankPositionListsArgumentsObjectsByKindAndReservedWords)
{
    // The cast to regproc works because the name is not overloaded; with a second emp_count it
    // would raise an error.
    const quint32 oid = fresh->scalar(QStringLiteral("SELECT 'emp_count'::regproc::oid")).toUInt();
    ASSERT_NE(oid, 0u);
    FncArgArray args;
    ASSERT_TRUE(GetFunctionArgs(oid, *query, args, db.ServerVersion()));
    // The empty token is one empty prefix, which asks for objects and words together; the OID puts
    // the arguments of emp_count in front of them.
    const TCodeAssistCandidates result = collect(QString(), {}, oid);
    EXPECT_TRUE(result.Prefix.isEmpty());
    // Within a kind the names stand in byte order, so "Emp" comes before "dept". The two keys
    // appear among the indexes and again among the constraints, because both kinds are listed.
    const QStringList expected = {
        "p_dept", "n", "flag",                                   // arguments in, out, in-out
        "Emp", "dept", "emp", "parted",                          // tables
        "emp_v",                                                 // views
        "dept_pk", "emp_name_idx", "emp_pkey",                   // indexes
        "emp_count",                                             // functions
        "emp_seq",                                               // sequences
        "dept_pk", "emp_pkey",                                   // constraints
        "_RETURN",                                               // the view's rule
        "emp_mv",                                                // materialized views
        "FROM", "SELECT"};                                       // reserved words
    EXPECT_EQ(result.Captions, expected);
    // The first three entries are the arguments, and their images tell the directions apart: 80
    // for in, 81 for out, 82 for in-out. The first object follows at index 3.
    EXPECT_EQ(result.Images.mid(0, 3), QList<int>({80, 81, 82}));
    EXPECT_EQ(result.SubItems.mid(0, 3), QStringList({"integer", "bigint", "integer"}));
    EXPECT_EQ(result.SubItems.value(3), QStringLiteral("TABLE"));
    EXPECT_EQ(result.Images.value(3), otTable);
    EXPECT_EQ(result.SubItems.last(), QStringLiteral("KEYWORD"));
    EXPECT_EQ(result.Images.last(), 10);
    // Outside a program editor there are no arguments.
    EXPECT_EQ(collect(QString()).Captions.mid(0, 2), QStringList({"Emp", "dept"}));
}

TEST_F(CodeAssistServer, TheListOpensFilteredInsertsASingleCandidateAndStaysAwayWithout)
{
    // Caret 11 stands right after "SELECT e.na", in the middle of the text. The completion must
    // replace the prefix and leave " FROM emp e" behind it untouched.
    request(QStringLiteral("SELECT e.na FROM emp e"), 11);
    // Only "name" begins with NA: it went in at once, quoted only if it needs it.
    EXPECT_EQ(memo->CodeAssist, nullptr);
    EXPECT_EQ(memo->Lines()->Get(0), QStringLiteral("SELECT e.name FROM emp e"));

    request(QStringLiteral("select public.em"));
    // The prefix EM matches both Emp and emp. The order is still by kind and then by name, and
    // emp_pkey appears as an index and as a constraint.
    EXPECT_EQ(shown(), QStringList({"Emp", "emp", "emp_v", "emp_name_idx", "emp_pkey", "emp_count", "emp_seq", "emp_pkey", "emp_mv"}));
    ASSERT_NE(memo->CodeAssist, nullptr);
    EXPECT_TRUE(memo->CodeAssist->isVisible());
    EXPECT_EQ(memo->CodeAssist->headerItem()->text(0), QStringLiteral("オブジェクト名"));
    memo->CloseCodeAssist();

    request(QStringLiteral("select public.zzz"));
    EXPECT_EQ(memo->CodeAssist, nullptr);

    request(QStringLiteral("select \"Emp\"."));
    ASSERT_NE(memo->CodeAssist, nullptr);
    EXPECT_EQ(memo->CodeAssist->headerItem()->text(1), QStringLiteral("データ型"));
    // The list takes the typed characters; Enter puts the quoted name in.
    ASSERT_TRUE(testsupport::activateWindow(&window));
    // "m" is enough to reach "Mixed Name", since matching ignores case. The name goes in quoted
    // because of its capitals and its blank.
    testsupport::typeTextTo(&window, QStringLiteral("m"));
    testsupport::keyTo(&window, Qt::Key_Return);
    EXPECT_EQ(memo->Lines()->Get(0), QStringLiteral("select \"Emp\".\"Mixed Name\""));

    // "emp." would open the list of columns, so its absence shows that the option is asked before
    // anything else can open it.
    Option.CodeAssist = false;
    request(QStringLiteral("select emp."));
    EXPECT_EQ(memo->CodeAssist, nullptr);
}

// In PostgreSQL an error inside a transaction block makes the whole block fail until it is rolled
// back, at least to a savepoint. A probe that fails on the user's connection must therefore be
// undone without ending the user's block.
TEST_F(CodeAssistServer, AFailingProbeLeavesTheUsersTransactionAsItWas)
{
    db.ExecSQL(QStringLiteral("BEGIN"));
    db.ExecSQL(QStringLiteral("INSERT INTO emp (id, name) VALUES (1, 'uncommitted')"));
    // Catalog names resolve through broken.pg_namespace, which fails when read.
    db.ExecSQL(QStringLiteral("SET LOCAL search_path = broken, pg_catalog, public"));
    // The path was set with SET LOCAL on this connection, so the error also proves that the probes
    // ran in the user's session. It is passed on to the caller, and no list opens.
    EXPECT_THROW(request(QStringLiteral("select emp.")), EDBError);
    EXPECT_EQ(memo->CodeAssist, nullptr);
    // A block spoilt by the error would report a failed transaction here, and the next query would
    // be refused.
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT name FROM public.emp WHERE id = 1")).toString(),
              QStringLiteral("uncommitted"));
    // The rollback removes the row and also undoes SET LOCAL, so the table is empty again and the
    // path is the old one for the count.
    db.ExecSQL(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT count(*) FROM emp")).toInt(), 0);
}

TEST_F(CodeAssistServer, ASlowServerIsGivenUpWhileTheWindowRunsAndTypedKeysArrive)
{
    // Long enough for the event loop to run many times even on a loaded machine.
    const int kept = SetCodeAssistTimeLimit(1000);
    // The limit is shared by the whole process, and setting it returns the previous value. The
    // guard puts it back even when a fatal check leaves the test early.
    const auto restore = qScopeGuard([kept] { SetCodeAssistTimeLimit(kept); });
    db.ExecSQL(QStringLiteral("BEGIN"));
    db.ExecSQL(QStringLiteral("INSERT INTO emp (id, name) VALUES (2, 'kept')"));
    db.ExecSQL(QStringLiteral("SET LOCAL search_path = slow, pg_catalog, public"));
    memo->setFocus();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // A tick every 20 ms could come about 50 times within the limit of 1000 ms. The check below
    // asks for five, which leaves room for a slow machine.
    ticker.start(20);
    // A key typed while the probe waits.
    QTimer::singleShot(60, memo, [this] {
        // The timer fires only if events are processed inside the request, so the key falls into
        // the wait for the catalog.
        testsupport::keyTo(&window, Qt::Key_X);
    });
    // The slow catalog answers after 20 s with the columns, which would open the list: no
    // list means the probe was given up at its limit.
    request(QStringLiteral("select emp."));
    EXPECT_GE(ticks, 5) << "the event loop stood still while the probe waited";
    // Right after the request the text has to be unchanged, and the key still waits in the event
    // queue. Processing the events then delivers it, which gives "emp.x".
    EXPECT_EQ(memo->CodeAssist, nullptr);
    // The key reaches the editor after the probe was given up, not lost.
    EXPECT_EQ(memo->Lines()->Get(0), QStringLiteral("select emp."));
    QCoreApplication::processEvents();
    EXPECT_EQ(memo->Lines()->Get(0), QStringLiteral("select emp.x"));
    // Giving up a running query ends it with an error on the server, so the same rule holds as for
    // a failing probe: the open block and its row must survive.
    EXPECT_EQ(db.TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT name FROM public.emp WHERE id = 2")).toString(), QStringLiteral("kept"));
    db.ExecSQL(QStringLiteral("ROLLBACK"));
}

TEST_F(CodeAssistServer, EscGivesTheProbesUp)
{
    // No limit the test could reach: only Esc ends the wait before the slow catalog answers
    // after 20 s (which would open the list).
    const int kept = SetCodeAssistTimeLimit(600000);
    // No transaction is open here, so the path is set for the session and does not go away by
    // itself; the guard has to set it back.
    db.ExecSQL(QStringLiteral("SET search_path = slow, pg_catalog, public"));
    const auto restore = qScopeGuard([this, kept] {
        SetCodeAssistTimeLimit(kept);
        db.ExecSQL(QStringLiteral("SET search_path = public"));
    });
    QTimer::singleShot(60, memo, [this] {
        testsupport::keyTo(&window, Qt::Key_Escape);
    });
    request(QStringLiteral("select emp."));
    EXPECT_EQ(memo->CodeAssist, nullptr);
    // A plain query afterwards shows that the connection is free again and that nothing of the
    // abandoned probe is left in its way.
    EXPECT_EQ(db.ExecSQLScalar(QStringLiteral("SELECT 1")).toInt(), 1);
}

// A PostgreSQL connection handles one query at a time. While rows are still arriving, the probes
// can neither use it nor wait for it, so the columns have to come through another session.
TEST_F(CodeAssistServer, AResultStillStreamingIsLeftAloneByASessionOfItsOwn)
{
    TDBQuery rows(&db);
    // Two million rows are enough to leave the result unfinished after Open; the check for Busy()
    // stops the test if it is not.
    rows.Open(QStringLiteral("SELECT g FROM generate_series(1, 2000000) g"));
    ASSERT_TRUE(db.Busy());
    request(QStringLiteral("select emp."));
    EXPECT_EQ(shown(), QStringList({"*", "id", "name", "salary", "dept_id", "note"}));
    // The first result must be neither read to its end nor cancelled: the connection is still busy
    // and fewer rows have been counted than the query yields.
    EXPECT_TRUE(db.Busy());
    EXPECT_FALSE(rows.FetchedAll());
    EXPECT_LT(rows.RecordCount(), 2000000);
}

// ---- The SQL window --------------------------------------------------------------------------

// An SQL window of a fresh logon with completion installed, both gone when the test ends.
class CodeAssistWindow : public ConnectionTest {
protected:
    // Completion is installed before the window exists. The result is the window pointer turned
    // into a bool, so it is false when the logon failed or no window was made.
    bool openWindow()
    {
        InstallCodeAssist();
        TfrmObject *conn = logon();
        if (conn)
            win = TfrmSQL::Create(conn);
        return win;
    }
    void TearDown() override
    {
        // The window goes first, while its connection still exists. Then an empty handler
        // uninstalls completion for the whole process, and the base fixture ends the logon last.
        if (win)
            win->Release();
        SetCodeAssistHandler({});
        ConnectionTest::TearDown();
    }
    // The guarded pointer turns null if the window is deleted during a test, so TearDown does not
    // release it twice.
    QPointer<TfrmSQL> win;
};

TEST_F(CodeAssistWindow, TypingEmpDotInTheSQLWindowShowsTheColumns)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE emp (id int PRIMARY KEY, name text, hired date)")));
    ASSERT_TRUE(openWindow());
    ASSERT_TRUE(activate(win));
    // The click gives the editor the focus before any typing.
    testsupport::click(win->txtSQL->viewport(), QPoint(2, 2));
    testsupport::typeTextTo(win->txtSQL, QStringLiteral("select emp."));
    TktCodeAssist *list = win->txtSQL->CodeAssist;
    ASSERT_NE(list, nullptr) << sink.requests().size();
    // isHidden() tells whether the list itself was hidden, and unlike isVisible() it does not
    // depend on the windows around it being shown.
    EXPECT_FALSE(list->isHidden());
    QStringList captions;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        captions.append(list->topLevelItem(i)->text(0));
    EXPECT_EQ(captions, QStringList({"*", "id", "name", "hired"}));
    // Item 1 is id, the primary key, because item 0 is "*".
    EXPECT_FALSE(list->topLevelItem(1)->icon(0).isNull());
    // Typing goes on in the list; Enter takes the chosen name.
    testsupport::typeTextTo(win->txtSQL, QStringLiteral("hi"));
    // Only "hired" begins with "hi", so Enter completes "select emp." to "select emp.hired".
    testsupport::keyTo(win->txtSQL, Qt::Key_Return);
    EXPECT_EQ(win->txtSQL->Lines()->Get(0), QStringLiteral("select emp.hired"));
}

// In the SQL window the editor sits below the tool bar and right of nothing else: the
// list still opens at the caret's character, one row below it.
TEST_F(CodeAssistWindow, TheListOpensJustBelowTheCaretInTheSQLWindow)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE place (id int PRIMARY KEY, name text)")));
    ASSERT_TRUE(openWindow());
    // Shown and laid out: a window never shown keeps its editor at the size it was made
    // with, narrower than the list, which then moves to the editor's left edge. The
    // frame's first paint asks for no logon.
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    frame->resize(1200, 900);
    showFrame();
    // The sizes leave more room around the caret than the list needs, so its place is decided by
    // the caret and not by an edge.
    win->SubWindow()->resize(900, 600);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    testsupport::click(win->txtSQL->viewport(), QPoint(2, 2));
    win->txtSQL->Lines()->SetText(QStringLiteral("select\r\n  id,  from place"));
    // Row and column count from zero: this is the second line, between the two blanks after "id,".
    // Typing "place." moves the caret to column 12, well away from the left edge.
    win->txtSQL->SetRowCol(1, 6);
    testsupport::typeTextTo(win->txtSQL, QStringLiteral("place."));
    TktCodeAssist *list = win->txtSQL->CodeAssist;
    ASSERT_NE(list, nullptr);
    int x = 0;
    int y = 0;
    win->txtSQL->GetCaretPixelPos(x, y);
    // The position of the list is relative to its parent, so the caret's point in the viewport is
    // converted to the same coordinates before the two are compared.
    const QPoint caret = win->txtSQL->viewport()->mapTo(list->parentWidget(), QPoint(x, y));
    // The caret must be more than 8 columns from the editor's left edge; otherwise a list placed
    // at that edge could pass the next check.
    EXPECT_GT(caret.x(), win->txtSQL->mapTo(list->parentWidget(), QPoint()).x() + 8 * win->txtSQL->ColWidth());
    EXPECT_NEAR(list->x(), caret.x(), win->txtSQL->ColWidth() + 2);
    EXPECT_NEAR(list->y(), caret.y() + win->txtSQL->RowHeight(), 4);
}

// Keys typed while the catalog is asked are text the user typed without the list in
// view: they reach the editor in order, and none of them chooses a candidate.
TEST_F(CodeAssistWindow, KeysTypedWhileTheCatalogIsAskedReachTheEditorInOrder)
{
    // Two tables begin with "customer", so the typed word alone does not settle on one candidate.
    // The view hides the real pg_namespace and adds 0.2 s to a probe that reads it.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA IF NOT EXISTS sales;"
        "CREATE TABLE IF NOT EXISTS sales.customer (customer_id int);"
        "CREATE TABLE IF NOT EXISTS sales.customer_address (customer_id int);"
        "CREATE SCHEMA IF NOT EXISTS lagging;"
        "CREATE OR REPLACE VIEW lagging.pg_namespace AS SELECT * FROM pg_catalog.pg_namespace"
        "  WHERE (SELECT true FROM pg_sleep(0.2))")));
    ASSERT_TRUE(openWindow());
    // With the limit at 60 s the slow probes run to their end instead of being given up.
    const int kept = SetCodeAssistTimeLimit(60000);
    const auto restore = qScopeGuard([kept] { SetCodeAssistTimeLimit(kept); });
    SetLogonWindowHandler([](const TLogonValues &, bool) { return false; });
    showFrame();
    ASSERT_TRUE(testsupport::activateChild(*frame, win));
    testsupport::click(win->txtSQL->viewport(), QPoint(2, 2));
    // The path has to be set on the connection that belongs to the window's owner, because the
    // probes run there.
    auto *owner = qobject_cast<TfrmObject *>(win->OwnerForm());
    ASSERT_NE(owner, nullptr);
    // Every catalog probe now waits a moment for the server.
    owner->dbsMain.ExecSQL(QStringLiteral("SET search_path = lagging, pg_catalog, public"));
    testsupport::typeTextTo(win->txtSQL, QStringLiteral("select customer_id from sales"));
    bool typed = false;
    // A timer of 0 ms fires as soon as events are processed. The period below starts the probes,
    // and their wait is where that happens.
    QTimer::singleShot(0, win, [this, &typed] {
        typed = true;
        testsupport::typeTextTo(win->txtSQL, QStringLiteral("customer for update"));
    });
    testsupport::keyTo(win->txtSQL, Qt::Key_Period);
    // The flag is tested as soon as the key call returns, which proves that the typing fell inside
    // it. Without this check the test could pass with keys typed after the answer.
    EXPECT_TRUE(typed) << "the keys were not typed while the catalog was asked";
    const QString wanted = QStringLiteral("select customer_id from sales.customer for update");
    // The held keys are delivered by later turns of the event loop, so the text is awaited for up
    // to 5 s. The comparison is then repeated because it prints the text that was found.
    const bool arrived = QTest::qWaitFor([&] { return win->txtSQL->Lines()->Get(0) == wanted; }, 5000);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(win->txtSQL->Lines()->Get(0), wanted);
    EXPECT_EQ(win->txtSQL->CodeAssist, nullptr);
    owner->dbsMain.ExecSQL(QStringLiteral("SET search_path = public"));
}

} // namespace
