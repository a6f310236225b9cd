// GRANT statements written from the server's access-control lists: one object of each
// kind, default privileges, grants with grant option and by a grantor who is not the
// owner, hostile role names, the schema option, a role's objects and a tablespace.
#include "connfixture.h"
#include "support/qtprint.h"

#include "connection/objgrant.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QScopeGuard>

namespace {

// Roles of the whole server: named for this test program, so parallel runs do not meet.
const QString kAlice = QStringLiteral("oa_alice");
// A grantor whose name is made of privilege letters: a text parser that takes what follows
// the "/" for letters grants DELETE, INSERT, UPDATE and REFERENCES that nobody gave.
const QString kGrantor = QStringLiteral("oa_dawx");
// The name holds a space, double quotes, "=", "/" and "*", the very signs PostgreSQL uses in the
// text form of an ACL item, grantee=letters/grantor, where "*" marks a grant option. Splitting
// such text at its signs would cut this name in the wrong place.
const QString kHostile = QStringLiteral("oa \"we=ird\"/r*");

// Fixture whose roles, schema and objects are made once for the whole suite, while the option is
// set before each test. The tests share these objects, so a test that adds grants to s1 changes
// what the other tests expect.
class Grants : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        // Names are written quoted only where they must be, as the expectations read.
        Option.UseLowerName = false;
    }
    // Roles belong to the whole server and can outlive a test database, so one left by an earlier
    // run is dropped before it is created again. They come in a first script because the grants of
    // the second one name them.
    static void SetUpTestSuite()
    {
        ConnectionTest::SetUpTestSuite();
        QString sql;
        for (const QString &role : {kAlice, kGrantor, kHostile})
            sql += QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1;").arg(QuoteIdent(role));
        db->exec(sql);
        // The three names go in with one arg() call, which fills %1 to %3 in a single pass.
        // s1.chain gets its foreign grantor from SET ROLE: %2 holds the grant option and needs
        // USAGE on s1 to reach the table at all. s1.plain has no grant, so its ACL stays null and
        // means the defaults, while the two revokes leave s1.g with an empty ACL, which means no
        // privileges.
        db->exec(QStringLiteral(
            "CREATE SCHEMA s1;"
            "CREATE TABLE s1.t (x int); GRANT SELECT ON s1.t TO %1 WITH GRANT OPTION;"
            "CREATE TABLE s1.plain (x int);"
            "CREATE TABLE s1.chain (x int); GRANT SELECT, UPDATE ON s1.chain TO %2 WITH GRANT OPTION;"
            "GRANT USAGE ON SCHEMA s1 TO %2; SET ROLE %2; GRANT SELECT ON s1.chain TO %3; RESET ROLE;"
            "CREATE TABLE s1.odd (x int); GRANT INSERT, SELECT ON s1.odd TO %3; GRANT UPDATE ON s1.odd TO PUBLIC;"
            "CREATE FUNCTION s1.f(a integer, OUT b text) LANGUAGE sql AS 'SELECT a::text';"
            "CREATE FUNCTION s1.g(integer) RETURNS int LANGUAGE sql AS 'SELECT $1';"
            "REVOKE ALL ON FUNCTION s1.g(integer) FROM PUBLIC; REVOKE ALL ON FUNCTION s1.g(integer) FROM CURRENT_USER;"
            "CREATE SEQUENCE s1.q; CREATE TYPE s1.mood AS ENUM ('ok');"
            "CREATE VIEW s1.v AS SELECT 1 AS one; GRANT SELECT ON s1.v TO %1;"
            "CREATE TABLE public.pt (x int); GRANT SELECT ON public.pt TO %1;"
            "CREATE PROCEDURE s1.p(integer) LANGUAGE sql AS 'SELECT 1'; GRANT EXECUTE ON PROCEDURE s1.p TO %1;")
                     .arg(QuoteIdent(kAlice), QuoteIdent(kGrantor), QuoteIdent(kHostile)));
    }

    // The login role creates the objects, so it is their owner. It is quoted here because the
    // result goes straight into expected statement text.
    QString owner() const { return QuoteIdent(db->server().user); }
    // The seven privileges of a table's owner, in the order they are written.
    // An object whose ACL no longer holds what a new object's defaults give loses it first.
    QStringList revoked(const QString &target) const
    {
        // PUBLIC comes before the owner, and the order counts because the lists are compared
        // element by element.
        return {QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(target),
                QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(target, owner())};
    }
    // The target carries its kind word, so "TABLE s1.t" gives "GRANT DELETE ON TABLE s1.t TO" and
    // the owner as the first of seven statements.
    QStringList ownerTable(const QString &target) const
    {
        QStringList list;
        for (const char *p : {"DELETE", "INSERT", "REFERENCES", "SELECT", "TRIGGER", "TRUNCATE", "UPDATE"})
            list << QStringLiteral("GRANT %1 ON %2 TO %3").arg(QLatin1String(p), target, owner());
        return list;
    }

    // What OutputGrant appends for the arguments, as lines.
    static QStringList grants(TfrmObject *w, const QString &schema, const QString &name, int mode, const QString &kind,
                              const QString &oid = QString())
    {
        // OutputGrant writes UTF-16LE bytes with CRLF line ends into a device, so the bytes are
        // decoded before they are split. Empty parts are skipped, so the last line end adds no
        // line and an object without output gives an empty list.
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        w->OutputGrant(schema, name, buffer, mode, kind, oid);
        return DecodeText(buffer.data(), TTextEncoding::UTF16LE).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Each statement followed by its line ";".
    static QStringList statements(const QStringList &list)
    {
        // An empty list stays empty, so a case that expects no statements also fails on a lone
        // ";".
        QStringList lines;
        for (const QString &s : list)
            lines << s << QStringLiteral(";");
        return lines;
    }
    // The cast to regprocedure looks a routine up by its input arguments only, so s1.f is found as
    // s1.f(integer) although it also has the output argument b.
    QString oidOf(const QString &signature) const
    {
        return db->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(signature));
    }
};

// Runs one table of cases through mode 1, which writes the grants of a single object. Each case
// lists the full output, so a missing, extra or reordered statement fails it.
TEST_F(Grants, ObjectsOfEachKind)
{
    TfrmObject *w = logon();
    // The assertion ends the test here when there is no form, since the lines below use the
    // pointer.
    ASSERT_TRUE(w);
    const QString o = owner();
    // Expected holds the bare statements, and statements() adds the ";" lines later. In the table
    // cases the owner's seven privileges come first, then the other grantees in the order they
    // were granted, with each grantee's privileges in alphabetical order. Oid is filled for
    // routines only, as a name alone does not tell overloads apart.
    const struct {
        const char *What;
        QString Schema, Name, Kind, Oid;
        QStringList Expected;
    } cases[] = {
        {"owner's seven privileges, then a grant with grant option",
         "s1",
         "t",
         "TABLE",
         {},
         ownerTable("TABLE s1.t") + QStringList{"GRANT SELECT ON TABLE s1.t TO oa_alice WITH GRANT OPTION"}},
        {"a table without ACL gets its owner's default privileges",
         "s1",
         "plain",
         "TABLE",
         {},
         ownerTable("TABLE s1.plain")},
        {"a grant by a grantor who is not the owner names only what was granted",
         "s1",
         "chain",
         "TABLE",
         {},
         ownerTable("TABLE s1.chain")
             + QStringList{"GRANT SELECT ON TABLE s1.chain TO oa_dawx WITH GRANT OPTION",
                           "GRANT UPDATE ON TABLE s1.chain TO oa_dawx WITH GRANT OPTION",
                           "GRANT SELECT ON TABLE s1.chain TO " + QuoteIdent(kHostile)}},
        {"a hostile grantee name and PUBLIC",
         "s1",
         "odd",
         "TABLE",
         {},
         ownerTable("TABLE s1.odd")
             + QStringList{"GRANT INSERT ON TABLE s1.odd TO " + QuoteIdent(kHostile),
                           "GRANT SELECT ON TABLE s1.odd TO " + QuoteIdent(kHostile),
                           "GRANT UPDATE ON TABLE s1.odd TO public"}},
        {"a view is written as a table",
         "s1",
         "v",
         "VIEW",
         {},
         ownerTable("TABLE s1.v") + QStringList{"GRANT SELECT ON TABLE s1.v TO oa_alice"}},
        {"a function without ACL: EXECUTE to PUBLIC and its owner, output arguments left out",
         "s1",
         "f",
         "FUNCTION",
         oidOf("s1.f(integer)"),
         {"GRANT EXECUTE ON FUNCTION s1.f(int4) TO public", "GRANT EXECUTE ON FUNCTION s1.f(int4) TO " + o}},
        {"a function whose every privilege was revoked loses them again", "s1", "g", "FUNCTION",
         oidOf("s1.g(integer)"), revoked("FUNCTION s1.g(int4)")},
        {"a sequence without ACL",
         "s1",
         "q",
         "SEQUENCE",
         {},
         {"GRANT SELECT ON SEQUENCE s1.q TO " + o, "GRANT UPDATE ON SEQUENCE s1.q TO " + o,
          "GRANT USAGE ON SEQUENCE s1.q TO " + o}},
        {"a type without ACL",
         "s1",
         "mood",
         "TYPE",
         {},
         {"GRANT USAGE ON TYPE s1.mood TO public", "GRANT USAGE ON TYPE s1.mood TO " + o}},
        {"an object that does not exist", "s1", "gone", "TABLE", {}, {}},
        {"a kind without privileges", "s1", "t", "INDEX", {}, {}},
    };
    for (const auto &c : cases) {
        // Adds the case's description to a failure message. EXPECT_EQ does not end the test, so
        // the remaining cases still run.
        SCOPED_TRACE(c.What);
        EXPECT_EQ(grants(w, c.Schema, c.Name, 1, c.Kind, c.Oid), statements(c.Expected));
    }
    // A routine's oid that is no number reaches the caller as an error; nothing is written.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // OutputGrant is called directly, because grants() keeps its buffer to itself and an exception
    // would lose it before it could be checked for being empty.
    EXPECT_THROW(w->OutputGrant("s1", "f", buffer, 1, "FUNCTION", "f(integer)"), EktError);
    EXPECT_TRUE(buffer.data().isEmpty());
}

// Covers the three values of ScriptOption.Owner after a logon with the schema public: 0 writes the
// qualifier, 1 leaves it out for public but keeps it for s1, and 2 leaves it out for s1 as well.
TEST_F(Grants, SchemaOptionDecidesTheQualifier)
{
    TfrmObject *w = logon(values(QStringLiteral("public")));
    ASSERT_TRUE(w);
    const int saved = ScriptOption.Owner;
    // ScriptOption is shared by the whole program, so the guard puts the old value back on every
    // way out of the test. Otherwise later tests would write other qualifiers than they expect.
    const auto restore = qScopeGuard([saved] { ScriptOption.Owner = saved; });
    const struct {
        int Owner;
        QString Schema, Name, Expected;
    } cases[] = {
        {0, "public", "pt", "GRANT SELECT ON TABLE public.pt TO oa_alice"},
        {1, "public", "pt", "GRANT SELECT ON TABLE pt TO oa_alice"},
        {1, "s1", "v", "GRANT SELECT ON TABLE s1.v TO oa_alice"},
        {2, "s1", "v", "GRANT SELECT ON TABLE v TO oa_alice"},
    };
    for (const auto &c : cases) {
        ScriptOption.Owner = c.Owner;
        // The owner's seven privileges take two lines each, the statement and its ";", so 7 * 2 =
        // 14 is the index of the first statement for another grantee. value() gives an empty
        // string when the list is shorter, which fails the comparison instead of stopping the
        // program.
        EXPECT_EQ(grants(w, c.Schema, c.Name, 1, QStringLiteral("TABLE")).value(14), c.Expected) << c.Owner;
    }
}

// Modes 2 and 3 use the same arguments differently. Mode 2 takes the role in the place of the
// schema and "%" as the name, mode 3 takes "%" as the schema and the tablespace as the name, and
// both leave the kind empty.
TEST_F(Grants, ARolesObjectsAndATablespace)
{
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    // Named in other owners' ACLs: only its own items, each to itself.
    EXPECT_EQ(grants(w, kAlice, QStringLiteral("%"), 2, QString()),
              statements({"GRANT SELECT ON TABLE pt TO oa_alice", "GRANT EXECUTE ON PROCEDURE s1.p(int4) TO oa_alice",
                          "GRANT SELECT ON TABLE s1.t TO oa_alice WITH GRANT OPTION",
                          "GRANT SELECT ON TABLE s1.v TO oa_alice"}));
    // A role that no ACL names must give no output. The process id keeps its name apart from that
    // of a parallel run, and it needs no quotes as it adds only digits.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE ROLE oa_nobody_%1").arg(QCoreApplication::applicationPid())));
    EXPECT_TRUE(grants(w, QStringLiteral("oa_nobody_%1").arg(QCoreApplication::applicationPid()), QStringLiteral("%"),
                       2, QString())
                    .isEmpty());
    // The role would outlive the test on the server, so it is dropped by hand.
    db->exec(QStringLiteral("DROP ROLE oa_nobody_%1").arg(QCoreApplication::applicationPid()));

    ASSERT_TRUE(db->exec(QStringLiteral("GRANT CREATE ON TABLESPACE pg_default TO %1 WITH GRANT OPTION")
                             .arg(QuoteIdent(kHostile))));
    // pg_default is shared by all databases of the server, so the grant must be taken back even
    // when a check fails. PostgreSQL also refuses to drop a role that a tablespace's ACL still
    // names, which would stop the next setup from making it anew. CASCADE takes back what the role
    // may have passed on with its grant option.
    const auto revoke = qScopeGuard([this] {
        db->exec(QStringLiteral("REVOKE ALL ON TABLESPACE pg_default FROM %1 CASCADE").arg(QuoteIdent(kHostile)));
    });
    // The tablespace's owner is asked of the server, as it need not be the role this test logs on
    // with.
    EXPECT_EQ(grants(w, QStringLiteral("%"), QStringLiteral("pg_default"), 3, QString()),
              statements({"GRANT CREATE ON TABLESPACE pg_default TO "
                              + QuoteIdent(db->scalar(QStringLiteral(
                                  "SELECT pg_get_userbyid(spcowner) FROM pg_tablespace WHERE spcname = 'pg_default'"))),
                          "GRANT CREATE ON TABLESPACE pg_default TO " + QuoteIdent(kHostile) + " WITH GRANT OPTION"}));
}

// Runs the written statements against a second table and compares both ACLs, which shows that the
// server accepts the text and that it means the same there.
TEST_F(Grants, TheStatementsReplayOnTheServer)
{
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    const QStringList lines = grants(w, QStringLiteral("s1"), QStringLiteral("chain"), 1, QStringLiteral("TABLE"));
    // The revoke empties the new table's ACL first, so that what it holds afterwards comes from
    // the replayed script.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE s1.chain2 (x int); REVOKE ALL ON s1.chain2 FROM CURRENT_USER")));
    QString script;
    // The searched text ends in a space, so it matches the object's name in "ON TABLE s1.chain TO"
    // and nothing longer that begins alike. The ";" lines pass through and end each statement.
    for (const QString &line : lines)
        script += line == QLatin1String(";") ? QStringLiteral(";\n")
                                             : QString(line).replace(QStringLiteral("s1.chain "), QStringLiteral("s1.chain2 "));
    ASSERT_TRUE(db->exec(script));
    // Turns an ACL into one string of grantee, privilege and grant option, such as
    // oa_dawx:SELECT:true. aclexplode gives a row for each privilege of each grantee, and the
    // owner's rows are left out because the comparison is about the other grantees.
    const QString acl = QStringLiteral("SELECT string_agg(pg_get_userbyid(a.grantee) || ':' || a.privilege_type || ':' "
                                       "|| a.is_grantable, ',' ORDER BY 1) FROM pg_class c, aclexplode(c.relacl) a "
                                       "WHERE c.oid = 's1.%1'::regclass AND a.grantee <> c.relowner");
    // The grantees and what they hold come back; the grantor is the one who replays them.
    EXPECT_EQ(db->scalar(acl.arg(QStringLiteral("chain2"))), db->scalar(acl.arg(QStringLiteral("chain"))));
}

// Objects whose grants a script output run reads ahead: every awkward case the
// statements of one object must come out of the read-ahead exactly as they come out of
// the object's own query.
const QString kReader = QStringLiteral("oa_読者");

// Takes its helpers from Grants but has objects of its own, chosen for names beyond ASCII, quotes
// inside names, overloads and equal names in two schemas.
class GrantsAhead : public Grants {
protected:
    static void SetUpTestSuite()
    {
        // Calls the base setup directly and not that of Grants, so the schema s1 and its objects
        // do not exist in this suite. The two role names it shares with Grants are dropped and
        // created again.
        ConnectionTest::SetUpTestSuite();
        QString sql;
        for (const QString &role : {kReader, kGrantor, kHostile})
            sql += QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1;").arg(QuoteIdent(role));
        db->exec(sql);
        // SQL doubles a quote inside a quoted name, so the schema written "Odd ""s""" is really
        // named Odd "s". requests() uses the real names, without the doubling.
        db->exec(QStringLiteral(
            "CREATE SCHEMA \"スキーマ\"; CREATE SCHEMA \"Odd \"\"s\"\"\"; CREATE SCHEMA plain;"
            "GRANT USAGE ON SCHEMA \"スキーマ\" TO %2;"
            // Grant option, a column privilege, a grantor who is not the owner.
            "CREATE TABLE \"スキーマ\".\"表 \"\"x\"\"\" (x int, y int);"
            "GRANT SELECT, INSERT ON \"スキーマ\".\"表 \"\"x\"\"\" TO %1 WITH GRANT OPTION;"
            "GRANT UPDATE (y) ON \"スキーマ\".\"表 \"\"x\"\"\" TO %3;"
            "GRANT SELECT, DELETE ON \"スキーマ\".\"表 \"\"x\"\"\" TO %2 WITH GRANT OPTION;"
            "SET ROLE %2; GRANT SELECT ON \"スキーマ\".\"表 \"\"x\"\"\" TO %3; RESET ROLE;"
            // The owner's rights revoked, PUBLIC's granted.
            "CREATE TABLE \"スキーマ\".revoked (x int); REVOKE ALL ON \"スキーマ\".revoked FROM CURRENT_USER;"
            "GRANT SELECT ON \"スキーマ\".revoked TO PUBLIC;"
            // Overloads, one of them on a type of the schema, an aggregate, a procedure.
            "CREATE TYPE \"スキーマ\".\"気分\" AS ENUM ('ok'); REVOKE USAGE ON TYPE \"スキーマ\".\"気分\" FROM PUBLIC;"
            "CREATE FUNCTION \"スキーマ\".\"関数\"(integer) RETURNS int LANGUAGE sql AS 'SELECT 1';"
            "CREATE FUNCTION \"スキーマ\".\"関数\"(text, OUT r int) LANGUAGE sql AS 'SELECT 2';"
            "CREATE FUNCTION \"スキーマ\".\"関数\"(\"スキーマ\".\"気分\") RETURNS int LANGUAGE sql AS 'SELECT 3';"
            "REVOKE ALL ON FUNCTION \"スキーマ\".\"関数\"(integer) FROM PUBLIC;"
            "GRANT EXECUTE ON FUNCTION \"スキーマ\".\"関数\"(text) TO %1 WITH GRANT OPTION;"
            "CREATE AGGREGATE \"スキーマ\".\"合計\"(int) (sfunc = int4pl, stype = int);"
            "GRANT EXECUTE ON FUNCTION \"スキーマ\".\"合計\"(int) TO %3;"
            "CREATE PROCEDURE \"スキーマ\".proc(integer, text) LANGUAGE sql AS 'SELECT 1';"
            "REVOKE EXECUTE ON PROCEDURE \"スキーマ\".proc FROM PUBLIC;"
            "GRANT EXECUTE ON PROCEDURE \"スキーマ\".proc TO %1;"
            // Sequences, views and a materialized view; the same names in another schema.
            "CREATE SEQUENCE \"スキーマ\".\"連番\"; GRANT USAGE ON SEQUENCE \"スキーマ\".\"連番\" TO %3 WITH GRANT OPTION;"
            "CREATE SEQUENCE \"Odd \"\"s\"\"\".\"連番\";"
            "CREATE VIEW \"スキーマ\".\"一覧\" AS SELECT 1 AS one; GRANT SELECT ON \"スキーマ\".\"一覧\" TO %1, PUBLIC;"
            "CREATE VIEW \"Odd \"\"s\"\"\".\"一覧\" AS SELECT 1 AS one;"
            "CREATE MATERIALIZED VIEW \"Odd \"\"s\"\"\".mv AS SELECT 1 AS one; GRANT SELECT ON \"Odd \"\"s\"\"\".mv TO %3;"
            "CREATE TABLE plain.t (x int);"
            "CREATE TABLE \"Odd \"\"s\"\"\".\"Weird\"\"Name\" (x int); GRANT TRUNCATE ON \"Odd \"\"s\"\"\".\"Weird\"\"Name\" TO %1;")
                     .arg(QuoteIdent(kReader), QuoteIdent(kGrantor), QuoteIdent(kHostile)));
    }

    // Three functions share one name and differ in their argument, so the oid found through the
    // signature is what tells their requests apart.
    QString routine(const QString &signature) const
    {
        return db->scalar(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(signature));
    }
    // Every case: schema, name, kind word and oid as the object list gives them.
    QList<TGrantRequest> requests() const
    {
        // The first request has to be an object with grants of its own, as the test below asks for
        // it a second time and expects new statements to be sent. The last three ask for a missing
        // table, for a sequence under the kind TABLE and for a kind without privileges, so the
        // read-ahead must also match the object's own query where there is little or nothing to
        // write.
        const QString japanese = QStringLiteral("スキーマ"), odd = QStringLiteral("Odd \"s\"");
        return {
            {japanese, "表 \"x\"", "TABLE", {}},
            {japanese, "revoked", "TABLE", {}},
            {japanese, "気分", "TYPE", {}},
            {japanese, "関数", "FUNCTION", routine("\"スキーマ\".\"関数\"(integer)")},
            {japanese, "関数", "FUNCTION", routine("\"スキーマ\".\"関数\"(text)")},
            {japanese, "関数", "FUNCTION", routine("\"スキーマ\".\"関数\"(\"スキーマ\".\"気分\")")},
            {japanese, "合計", "AGGREGATE", routine("\"スキーマ\".\"合計\"(int)")},
            {japanese, "proc", "PROCEDURE", routine("\"スキーマ\".proc(integer, text)")},
            {japanese, "連番", "SEQUENCE", {}},
            {odd, "連番", "SEQUENCE", {}},
            {japanese, "一覧", "VIEW", {}},
            {odd, "一覧", "VIEW", {}},
            {odd, "mv", "MATERIALIZED VIEW", {}},
            {odd, "Weird\"Name", "TABLE", {}},
            {"plain", "t", "TABLE", {}},
            {"plain", "gone", "TABLE", {}},
            {japanese, "連番", "TABLE", {}},
            {"plain", "t", "INDEX", {}},
        };
    }
    // The statements OutputGrant writes for each request, object after object.
    static QStringList grantsOf(TfrmObject *w, const QList<TGrantRequest> &list)
    {
        // A heading line goes before each object's statements. Without it, a grant that moved from
        // the end of one object to the start of the next could go unnoticed in the flat list.
        QStringList all;
        for (const TGrantRequest &r : list)
            all << QStringLiteral("-- %1 %2.%3 %4").arg(r.Kind, r.Schema, r.Name, r.Oid)
                << grants(w, r.Schema, r.Name, 1, r.Kind, r.Oid);
        return all;
    }
    // Counts the statements traced on the form's own connection since the last ClearTrace. The
    // tests compare two such counts to see whether something was sent in between.
    static qsizetype sent(TfrmObject *w) { return w->dbsMain.TraceTexts().size(); }
};

// Writes all requests twice, first with each object reading for itself and then with a
// TGrantPrefetch alive, and expects equal text. The trace shows that the second pass really used
// the data read ahead.
TEST_F(GrantsAhead, ReadAheadWritesWhatEachObjectReadsForItself)
{
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    const QList<TGrantRequest> list = requests();
    for (int owner : {0, 2}) {
        ScriptOption.Owner = owner;
        // The guard belongs to the loop body, so the option is back at 0 after each round and also
        // when the test ends early.
        const auto restore = qScopeGuard([] { ScriptOption.Owner = 0; });
        // Both reference lists must be made before the prefetch exists, or they would be served
        // from it and the comparison would prove nothing.
        const QStringList alone = grantsOf(w, list);
        const QStringList first = grantsOf(w, list.mid(0, 1));
        // The cases are what they claim to be: grant options, PUBLIC, a non-owner's grant.
        const QString text = alone.join(QLatin1Char('\n'));
        EXPECT_TRUE(text.contains(QStringLiteral(" WITH GRANT OPTION"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(" TO public"))) << text.toStdString();
        // The text begins with the closing quote of a quoted object name and ends with a line
        // break right after the grantee, so it matches only a grant without the grant option.
        EXPECT_TRUE(text.contains(QStringLiteral("\" TO ") + QuoteIdent(kHostile) + QStringLiteral("\n")))
            << text.toStdString();
        w->dbsMain.SetTraceEnabled(true);
        w->dbsMain.ClearTrace();
        QStringList ahead;
        {
            // The prefetch sends its statements while it is constructed, so the count taken right
            // after it is the mark against which the next pass is measured. It works for as long
            // as it is in scope, hence the inner block.
            const TGrantPrefetch prefetch(w, list);
            const qsizetype read = sent(w);
            ahead = grantsOf(w, list);
            // Every object came out of the read-ahead.
            EXPECT_EQ(sent(w), read) << w->dbsMain.TraceTexts().mid(read).join('\n').toStdString();
            // Asked once more, an object reads its own again, to the same text.
            EXPECT_EQ(grantsOf(w, list.mid(0, 1)), first);
            // The repeated request must send something: what was read ahead serves an object once,
            // and a second request goes to the server again. The equal text above could not show
            // this by itself.
            EXPECT_GT(sent(w), read);
        }
        w->dbsMain.SetTraceEnabled(false);
        EXPECT_EQ(ahead, alone) << "schema option " << owner;
    }
}

// Guards against one query per object: the number of statements for 120 requests must equal that
// for 12.
TEST_F(GrantsAhead, ReadAheadStatementsDoNotGrowWithTheObjects)
{
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    // One object of each kind and schema, then ten times as many.
    QString sql;
    for (int i = 0; i < 40; ++i)
        sql += QStringLiteral("CREATE TABLE plain.m%1 (x int); CREATE SEQUENCE plain.q%1;"
                              "CREATE FUNCTION plain.f%1(int) RETURNS int LANGUAGE sql AS 'SELECT 1';")
                   .arg(i);
    ASSERT_TRUE(db->exec(sql));
    // Gives three requests for each number, a table, a sequence and a function. The oid lookups go
    // through db and not through w->dbsMain, so they stay out of the counted trace. Otherwise 40
    // lookups against 4 would make the counts differ.
    auto many = [this](int count) {
        QList<TGrantRequest> list;
        for (int i = 0; i < count; ++i)
            list << TGrantRequest{"plain", QStringLiteral("m%1").arg(i), "TABLE", {}}
                 << TGrantRequest{"plain", QStringLiteral("q%1").arg(i), "SEQUENCE", {}}
                 << TGrantRequest{"plain", QStringLiteral("f%1").arg(i), "FUNCTION",
                                  routine(QStringLiteral("plain.f%1(int)").arg(i))};
        return list;
    };
    w->dbsMain.SetTraceEnabled(true);
    qsizetype statements[2] = {};
    for (int n : {0, 1}) {
        w->dbsMain.ClearTrace();
        const QList<TGrantRequest> list = many(n == 0 ? 4 : 40);
        // Lives for one round of the loop, so the second round reads ahead from the start. The
        // count taken below covers both the read-ahead and the output, so an object that fell back
        // to its own query would raise it.
        const TGrantPrefetch prefetch(w, list);
        grantsOf(w, list);
        statements[n] = sent(w);
    }
    w->dbsMain.SetTraceEnabled(false);
    // A statement per kind and the routines' arguments and their types.
    EXPECT_EQ(statements[1], statements[0]);
    // Three kinds, one statement for the arguments and one for their types make 3 + 1 + 1 = 5.
    EXPECT_LE(statements[1], 5);
}

// Works on query texts alone and needs no server. It ties the query for one object to the query
// for many, so that a change to the columns or joins of one has to be made in the other.
TEST(GrantQuery, EveryKindWithGrantsIsReadAheadByItsGroup)
{
    const QString packages = QStringLiteral("(SELECT 1)");
    // The list also has kinds without grants, such as INDEX. For these the single query is empty,
    // and the read-ahead query must be empty too.
    for (const char *kind : {"TABLE", "VIEW", "MATERIALIZED VIEW", "FUNCTION", "AGGREGATE", "PROCEDURE", "TYPE",
                             "SEQUENCE", "PACKAGE BODY", "INDEX", "TRIGGER"}) {
        for (int version : {90100, 150000}) {
            const QString one = GrantQuery(gmObject, QLatin1String(kind), version, packages);
            const QString many = GrantAheadQuery(GrantAheadGroup(QLatin1String(kind)), version, packages);
            EXPECT_EQ(many.isEmpty(), one.isEmpty()) << kind << " " << version;
            // The same statement but for the objects it asks for.
            EXPECT_EQ(many.section(QStringLiteral(" WHERE "), 0, 0), one.section(QStringLiteral(" WHERE "), 0, 0)) << kind;
        }
    }
}

// The members are read by one row reader, so each must select exactly gcColumnCount columns. A
// column added to one member has to be added to the others and to the count.
TEST(GrantQuery, EveryMemberHasTheColumnsOfTheRowReader)
{
    // A member's select list: the columns up to the first " FROM ", split at top-level
    // commas.
    for (const QString &part : GrantQueryParts(150000, QStringLiteral("(SELECT 1)"))) {
        // "SELECT " is seven characters long, so the list starts at index 7 and its length is the
        // position of " FROM " less 7. In "SELECT a, f(b, c) FROM t" that position is 17, which
        // gives the ten characters "a, f(b, c)".
        const QString list = part.mid(7, part.indexOf(QStringLiteral(" FROM ")) - 7);
        // Counting starts at 1 because a list has one column more than it has separating commas.
        int depth = 0, columns = 1;
        for (QChar c : list) {
            // Commas inside parentheses separate arguments and not columns, so only those at depth
            // 0 count: "a, f(b, c)" has two columns.
            depth += c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
            columns += depth == 0 && c == QLatin1Char(',') ? 1 : 0;
        }
        EXPECT_EQ(columns, gcColumnCount) << part.toStdString();
    }
}

} // namespace
