// The definition lookup of the frame's edit command: the kinds of the statement by
// server version and kind, and the command against the test server: every object of
// the selected name opens through the connection window, exactly as the catalog holds
// the name, in the selected schema or the connection's default one.
#include "framefixture.h"
#include "support/fakeeditor.h"
#include "../platform/db/dbtestutil.h"

#include "core/fmaineditopen.h"
#include "core/kteditcommands.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"

namespace {

// Reads the kinds back from the literals that fill the ObjTyp column, in the order of the
// branches. The pattern takes capitals and spaces, the latter for MATERIALIZED VIEW; a kind
// written otherwise would be missed.
QStringList kinds(const QString &sql)
{
    QStringList found;
    static const QRegularExpression kind(QStringLiteral("'([A-Z ]+)' AS ObjTyp"));
    for (auto it = kind.globalMatch(sql); it.hasNext();)
        found.append(it.next().captured(1));
    return found;
}

// The kinds grow with the version: materialized views are in at 90300, aggregates at 90400,
// procedures at 110000. With EDB set, procedures are in at 90400 already, together with packages
// and synonyms.
TEST(DefinitionLookupSQL, KindsFollowTheServer)
{
    const QStringList base = {"TABLE", "VIEW", "INDEX", "FUNCTION", "TYPE", "TRIGGER", "SEQUENCE", "CONSTRAINT", "RULE"};
    const struct {
        int DBVer;
        bool EDB;
        QStringList Extra;
    } cases[] = {
        {90200, false, {}},
        {90300, false, {"MATERIALIZED VIEW"}},
        {90400, false, {"MATERIALIZED VIEW", "AGGREGATE"}},
        {110000, false, {"MATERIALIZED VIEW", "AGGREGATE", "PROCEDURE"}},
        {90400, true, {"MATERIALIZED VIEW", "AGGREGATE", "PROCEDURE", "PACKAGE", "SYNONYM"}},
    };
    for (const auto &c : cases) {
        const QString sql = DefinitionLookupSQL(c.DBVer, c.EDB);
        EXPECT_EQ(kinds(sql), base + c.Extra) << c.DBVer << c.EDB;
        // The last row has 9 + 5 kinds and so 13 joins. The count also catches a branch whose kind
        // the pattern in kinds() did not recognise.
        EXPECT_EQ(sql.count(QStringLiteral(" UNION ALL ")), base.size() + c.Extra.size() - 1);
        // In a UNION the first branch names the columns of the result, so its aliases and their
        // order are pinned here.
        EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT TblNsp.nspname AS SchemaNm,'TABLE' AS ObjTyp,1 AS ObjNo,"
                                                  "TblInf.relname AS ObjNm,0 AS OID,TblInf.relname AS TblNm FROM")));
    }
    // The trigger fragment has no WHERE part of its own.
    EXPECT_TRUE(DefinitionLookupSQL(150000, false)
                    .contains(QStringLiteral(" WHERE TrgInf.tgname = :OBJNM AND ( TblShe.schemaname = :OWNER OR "
                                             "VieShe.schemaname = :OWNER )")));
}

class LookupWindow : public testsupport::FakeDBForm {
public:
    using FakeDBForm::FakeDBForm;
    // Writes the request down as one line and opens nothing. Oids given by the server differ from
    // run to run, so a positive one becomes "+", while -1 stays readable.
    QWidget *OpenObject(int type, const QString &schema, const QString &name, TOpenMode mode, bool showRef,
                        int defTop, qint64 oid, const QString &table) override
    {
        opened.append(QStringLiteral("%1 %2.%3 mode=%4 ref=%5 top=%6 oid=%7 table=%8")
                          .arg(type)
                          .arg(schema, name)
                          .arg(int(mode))
                          .arg(int(showRef))
                          .arg(defTop)
                          .arg(oid > 0 ? QStringLiteral("+") : QString::number(oid), table));
        return nullptr;
    }
    QStringList opened;
};

class DefinitionLookup : public FrameTest {
protected:
    // Runs once before the suite's first test. A database that did not come up is left without the
    // objects, and the test then depends on its ASSERT on dbtest::open. Unquoted names are stored
    // in lower case while "Upper" keeps its capital, and the named primary key yields both an
    // index and a constraint called orders_pk.
    static void SetUpTestSuite()
    {
        db = new testdb::FreshDatabase(QStringLiteral("fmaineditopen"));
        if (db->ok())
            db->exec(QStringLiteral("CREATE SCHEMA app;"
                                    "CREATE TABLE public.orders (id int CONSTRAINT orders_pk PRIMARY KEY);"
                                    "CREATE INDEX orders_ix ON public.orders (id);"
                                    "CREATE TABLE app.orders (id int);"
                                    "CREATE VIEW app.v AS SELECT 1 AS x;"
                                    "CREATE FUNCTION public.f() RETURNS int LANGUAGE sql AS 'select 1';"
                                    "CREATE SEQUENCE public.s;"
                                    "CREATE TABLE public.\"Upper\" (id int);"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    static inline testdb::FreshDatabase *db = nullptr;
};

TEST_F(DefinitionLookup, OpensEveryObjectOfTheSelectedName)
{
    TDBConnection connection;
    ASSERT_TRUE(dbtest::open(connection, *db));
    TfrmMain &f = makeFrame();
    auto *c = new LookupWindow(&f, "u", "db1");
    c->connection = &connection;
    // The version decides which branches the lookup statement gets, so the window must carry that
    // of the real server.
    c->DBVer = connection.ServerVersion();
    f.cmbDBNameChange();
    auto *editor = new testsupport::FakeEditor(f.centralWidget());
    editor->show();
    editor->setFocus();
    // Shows up as mode=1 in the expected lines.
    Option.OpenMode = omSource;

    // A name without a schema is looked up in the default one: orders gives public.orders and
    // leaves app.orders out. The function is the one object here that opens with a real oid; the
    // table branch of the statement selects 0, and the window is given -1 instead.
    const struct {
        const char *Selected;
        QStringList Opened;
    } cases[] = {
        {"orders", {"45 public.orders mode=1 ref=1 top=0 oid=-1 table=orders"}},
        {"orders_ix", {"46 public.orders_ix mode=1 ref=1 top=0 oid=-1 table="}},
        {"app.orders", {"45 app.orders mode=1 ref=1 top=0 oid=-1 table=orders"}},
        {"app.v", {"47 app.v mode=1 ref=1 top=0 oid=-1 table=v"}},
        {"f", {"52 public.f mode=1 ref=1 top=0 oid=+ table="}},
        {"s", {"58 public.s mode=1 ref=1 top=0 oid=-1 table="}},
        // A key's constraint and its index share the name: both open.
        {"orders_pk",
         {"46 public.orders_pk mode=1 ref=1 top=0 oid=-1 table=", "66 public.orders_pk mode=1 ref=1 top=0 oid=-1 table=orders"}},
        {"Upper", {"45 public.Upper mode=1 ref=1 top=0 oid=-1 table=Upper"}},
        // The comparison is exact: the catalog holds these names in lower case.
        {"ORDERS", {}},
        {"nothing", {}},
    };
    for (const auto &r : cases) {
        c->opened.clear();
        editor->selected = QString::fromUtf8(r.Selected);
        f.actEditOpenExecute();
        QStringList got = c->opened;
        // The rows come in no promised order, so the lines are sorted before the comparison; the
        // expected ones are written in sorted order, 46 before 66.
        got.sort();
        EXPECT_EQ(got, r.Opened) << r.Selected;
    }
    // A name that is not found, such as ORDERS, also ends without a message.
    EXPECT_TRUE(sink.requests().isEmpty());
}

} // namespace
