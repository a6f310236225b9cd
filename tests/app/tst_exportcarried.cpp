// The object list's script output of one object of every kind carrying everything it can
// (a comment, another owner, grants by the owner and by another grantor along a chain of
// grant options, column grants, constraint and attribute comments, a sequence's column,
// CLUSTER, replica identity, statistics targets, publication membership, extension marks,
// disabled triggers and rules), chosen as a user chooses it: the schema's objects selected
// with Ctrl+A, スクリプト出力 from the menu bar, its options answered. psql then runs the
// file on an empty database with the same roles, extensions and publication, and pg_dump
// --schema-only gives the same text for both.
#include "programfixture.h"

#include "connection/carried.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "output/fsoption.h"
#include "platform/textcodec.h"
#include "support/pgdump.h"

#include <QCheckBox>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace testsupport;

// Roles belong to the whole server, which other test programs share: ours carry a tag.
const QString Owner = QStringLiteral("xc_own_h96e");
const QString Grantor = QStringLiteral("xc_gr_h96e");
const QString Grantee = QStringLiteral("xc_x_h96e");

// What both databases hold before the objects: the roles' way into the schema, the
// extension the objects depend on and the publication the table is a member of. None of
// them is an object of the list.
const QString Beforehand = QStringLiteral(
    "CREATE EXTENSION ltree; CREATE PUBLICATION xc_pub; CREATE SCHEMA xc; "
    "GRANT USAGE ON SCHEMA xc TO xc_gr_h96e, xc_x_h96e;");

// One object per kind. A grant by another role is made as that role, which holds the grant
// option from the owner; the grantee of that passes it on once more.
const char *const Objects = R"SQL(
CREATE FUNCTION xc.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
CREATE TABLE xc.t (id int PRIMARY KEY, a text NOT NULL, b int CONSTRAINT t_b_check CHECK (b > 0), c int);
CREATE UNIQUE INDEX t_a ON xc.t (a);
CREATE INDEX t_expr ON xc.t (lower(a));
ALTER INDEX xc.t_expr ALTER COLUMN 1 SET STATISTICS 44;
ALTER INDEX xc.t_expr DEPENDS ON EXTENSION ltree;
COMMENT ON INDEX xc.t_expr IS 'index comment';
COMMENT ON TABLE xc.t IS 'table comment';
COMMENT ON COLUMN xc.t.a IS 'column comment';
COMMENT ON CONSTRAINT t_pkey ON xc.t IS 'key comment';
COMMENT ON INDEX xc.t_pkey IS 'key index comment';
ALTER INDEX xc.t_pkey DEPENDS ON EXTENSION ltree;
COMMENT ON CONSTRAINT t_b_check ON xc.t IS 'check comment';
ALTER TABLE xc.t CLUSTER ON t_a;
ALTER TABLE xc.t REPLICA IDENTITY USING INDEX t_a;
ALTER TABLE xc.t ALTER COLUMN c SET STATISTICS 77;
ALTER PUBLICATION xc_pub ADD TABLE xc.t;
ALTER TABLE xc.t ENABLE ROW LEVEL SECURITY;
ALTER TABLE xc.t FORCE ROW LEVEL SECURITY;
CREATE POLICY t_pol ON xc.t USING (b > 0);
COMMENT ON POLICY t_pol ON xc.t IS 'policy comment';
CREATE TRIGGER t_trg BEFORE INSERT ON xc.t FOR EACH ROW EXECUTE FUNCTION xc.trg();
ALTER TABLE xc.t DISABLE TRIGGER t_trg;
COMMENT ON TRIGGER t_trg ON xc.t IS 'trigger comment';
ALTER TRIGGER t_trg ON xc.t DEPENDS ON EXTENSION ltree;
CREATE RULE t_rule AS ON UPDATE TO xc.t DO ALSO NOTIFY t_changed;
ALTER TABLE xc.t DISABLE RULE t_rule;
COMMENT ON RULE t_rule ON xc.t IS 'rule comment';
ALTER TABLE xc.t OWNER TO xc_own_h96e;
GRANT SELECT, UPDATE ON xc.t TO xc_gr_h96e WITH GRANT OPTION;
GRANT INSERT (c) ON xc.t TO xc_gr_h96e WITH GRANT OPTION;
GRANT REFERENCES (b) ON xc.t TO xc_x_h96e;
SET ROLE xc_gr_h96e;
GRANT SELECT ON xc.t TO xc_x_h96e WITH GRANT OPTION;
GRANT UPDATE ON xc.t TO xc_x_h96e;
GRANT INSERT (c) ON xc.t TO xc_x_h96e;
SET ROLE xc_x_h96e;
GRANT SELECT ON xc.t TO PUBLIC;
RESET ROLE;

CREATE SEQUENCE xc.sq_owned START 3;
ALTER SEQUENCE xc.sq_owned OWNER TO xc_own_h96e;
ALTER SEQUENCE xc.sq_owned OWNED BY xc.t.c;
COMMENT ON SEQUENCE xc.sq_owned IS 'owned sequence comment';
GRANT USAGE ON SEQUENCE xc.sq_owned TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT USAGE ON SEQUENCE xc.sq_owned TO xc_x_h96e; RESET ROLE;

CREATE SEQUENCE xc.sq START 7;
COMMENT ON SEQUENCE xc.sq IS 'sequence comment';
ALTER SEQUENCE xc.sq OWNER TO xc_own_h96e;
REVOKE ALL ON SEQUENCE xc.sq FROM xc_own_h96e;
GRANT USAGE, SELECT ON SEQUENCE xc.sq TO xc_own_h96e;
GRANT USAGE ON SEQUENCE xc.sq TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT USAGE ON SEQUENCE xc.sq TO xc_x_h96e; RESET ROLE;

CREATE TABLE xc.pt (k int, v text) PARTITION BY RANGE (k);
CREATE TABLE xc.pt1 PARTITION OF xc.pt FOR VALUES FROM (0) TO (10);
COMMENT ON TABLE xc.pt IS 'partitioned comment';
ALTER TABLE xc.pt OWNER TO xc_own_h96e;
ALTER TABLE xc.pt1 OWNER TO xc_own_h96e;
GRANT SELECT ON xc.pt TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT SELECT ON xc.pt TO xc_x_h96e; RESET ROLE;

CREATE VIEW xc.v AS SELECT id, a FROM xc.t;
COMMENT ON VIEW xc.v IS 'view comment';
COMMENT ON COLUMN xc.v.a IS 'view column comment';
ALTER VIEW xc.v OWNER TO xc_own_h96e;
GRANT SELECT ON xc.v TO xc_gr_h96e WITH GRANT OPTION;
GRANT UPDATE (a) ON xc.v TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT SELECT ON xc.v TO xc_x_h96e; GRANT UPDATE (a) ON xc.v TO xc_x_h96e; RESET ROLE;

CREATE MATERIALIZED VIEW xc.mv AS SELECT id, a FROM xc.t;
CREATE UNIQUE INDEX mv_id ON xc.mv (id);
ALTER MATERIALIZED VIEW xc.mv CLUSTER ON mv_id;
ALTER MATERIALIZED VIEW xc.mv ALTER COLUMN a SET STATISTICS 55;
ALTER MATERIALIZED VIEW xc.mv DEPENDS ON EXTENSION ltree;
COMMENT ON MATERIALIZED VIEW xc.mv IS 'materialized view comment';
ALTER MATERIALIZED VIEW xc.mv OWNER TO xc_own_h96e;
GRANT SELECT ON xc.mv TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT SELECT ON xc.mv TO xc_x_h96e; RESET ROLE;

CREATE FUNCTION xc.f(x int) RETURNS int LANGUAGE sql AS 'SELECT x';
COMMENT ON FUNCTION xc.f(int) IS 'function comment';
ALTER FUNCTION xc.f(int) DEPENDS ON EXTENSION ltree;
ALTER FUNCTION xc.f(int) OWNER TO xc_own_h96e;
REVOKE ALL ON FUNCTION xc.f(int) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION xc.f(int) TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT EXECUTE ON FUNCTION xc.f(int) TO xc_x_h96e; RESET ROLE;

CREATE PROCEDURE xc.p(x int) LANGUAGE plpgsql AS 'BEGIN PERFORM x; END';
COMMENT ON PROCEDURE xc.p(int) IS 'procedure comment';
ALTER PROCEDURE xc.p(int) OWNER TO xc_own_h96e;
GRANT EXECUTE ON PROCEDURE xc.p(int) TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT EXECUTE ON PROCEDURE xc.p(int) TO xc_x_h96e; RESET ROLE;

CREATE AGGREGATE xc.cnt(*) (SFUNC = int8inc, STYPE = int8, INITCOND = '0');
COMMENT ON AGGREGATE xc.cnt(*) IS 'aggregate comment';
ALTER AGGREGATE xc.cnt(*) OWNER TO xc_own_h96e;
REVOKE ALL ON FUNCTION xc.cnt() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION xc.cnt() TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT EXECUTE ON FUNCTION xc.cnt() TO xc_x_h96e; RESET ROLE;

CREATE AGGREGATE xc.total(int) (SFUNC = int4pl, STYPE = int, INITCOND = '0');
ALTER AGGREGATE xc.total(int) OWNER TO xc_own_h96e;
GRANT EXECUTE ON FUNCTION xc.total(int) TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT EXECUTE ON FUNCTION xc.total(int) TO xc_x_h96e; RESET ROLE;

CREATE TYPE xc.en AS ENUM ('a', 'b');
COMMENT ON TYPE xc.en IS 'enum comment';
ALTER TYPE xc.en OWNER TO xc_own_h96e;
GRANT USAGE ON TYPE xc.en TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT USAGE ON TYPE xc.en TO xc_x_h96e; RESET ROLE;

CREATE TYPE xc.co AS (x int, y text);
COMMENT ON TYPE xc.co IS 'composite comment';
COMMENT ON COLUMN xc.co.x IS 'attribute comment';
ALTER TYPE xc.co OWNER TO xc_own_h96e;
REVOKE USAGE ON TYPE xc.co FROM PUBLIC;
GRANT USAGE ON TYPE xc.co TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT USAGE ON TYPE xc.co TO xc_x_h96e; RESET ROLE;

CREATE TYPE xc.rg AS RANGE (SUBTYPE = float8);
COMMENT ON TYPE xc.rg IS 'range comment';
ALTER TYPE xc.rg OWNER TO xc_own_h96e;
GRANT USAGE ON TYPE xc.rg TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT USAGE ON TYPE xc.rg TO xc_x_h96e; RESET ROLE;

CREATE TYPE xc.bt;
CREATE FUNCTION xc.bt_in(cstring) RETURNS xc.bt LANGUAGE internal IMMUTABLE STRICT AS 'int4in';
CREATE FUNCTION xc.bt_out(xc.bt) RETURNS cstring LANGUAGE internal IMMUTABLE STRICT AS 'int4out';
CREATE TYPE xc.bt (INPUT = xc.bt_in, OUTPUT = xc.bt_out, INTERNALLENGTH = 4, PASSEDBYVALUE, ALIGNMENT = int4);
COMMENT ON TYPE xc.bt IS 'base comment';
ALTER TYPE xc.bt OWNER TO xc_own_h96e;
REVOKE USAGE ON TYPE xc.bt FROM PUBLIC;
GRANT USAGE ON TYPE xc.bt TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT USAGE ON TYPE xc.bt TO xc_x_h96e; RESET ROLE;

CREATE DOMAIN xc.dm AS int CONSTRAINT dm_pos CHECK (VALUE > 0);
COMMENT ON DOMAIN xc.dm IS 'domain comment';
COMMENT ON CONSTRAINT dm_pos ON DOMAIN xc.dm IS 'domain check comment';
ALTER DOMAIN xc.dm OWNER TO xc_own_h96e;
REVOKE USAGE ON DOMAIN xc.dm FROM PUBLIC;
GRANT USAGE ON DOMAIN xc.dm TO xc_gr_h96e WITH GRANT OPTION;
SET ROLE xc_gr_h96e; GRANT USAGE ON DOMAIN xc.dm TO xc_x_h96e; RESET ROLE;
)SQL";

// The fixture's object of every kind of the carried table.
const TCarriedObject Carriers[] = {
    {TCarriedKind::Table, QStringLiteral("xc"), QStringLiteral("t"), {}, {}},
    {TCarriedKind::Index, QStringLiteral("xc"), QStringLiteral("t_expr"), QStringLiteral("t"), {}},
    {TCarriedKind::Constraint, QStringLiteral("xc"), QStringLiteral("t_pkey"), QStringLiteral("t"), {}},
    {TCarriedKind::Trigger, QStringLiteral("xc"), QStringLiteral("t_trg"), QStringLiteral("t"), {}},
    {TCarriedKind::Policy, QStringLiteral("xc"), QStringLiteral("t_pol"), QStringLiteral("t"), {}},
    {TCarriedKind::Rule, QStringLiteral("xc"), QStringLiteral("t_rule"), QStringLiteral("t"), {}},
    {TCarriedKind::View, QStringLiteral("xc"), QStringLiteral("v"), {}, {}},
    {TCarriedKind::MatView, QStringLiteral("xc"), QStringLiteral("mv"), {}, {}},
    {TCarriedKind::Function, QStringLiteral("xc"), QStringLiteral("f"), {}, QStringLiteral("x integer")},
    {TCarriedKind::Aggregate, QStringLiteral("xc"), QStringLiteral("cnt"), {}, {}},
    {TCarriedKind::Type, QStringLiteral("xc"), QStringLiteral("co"), {}, {}},
    {TCarriedKind::Domain, QStringLiteral("xc"), QStringLiteral("dm"), {}, {}},
    {TCarriedKind::Sequence, QStringLiteral("xc"), QStringLiteral("sq"), {}, {}},
};

// What no object of the fixture carries: no provider of security labels is loaded, an
// extension's member is written as its extension, and what hangs on an object is another
// object of the list.
constexpr TCarriedItems NotCarriedHere =
    TCarriedItem::SecurityLabel | TCarriedItem::Extension | TCarriedItem::Dependants;

bool carries(const TCarried &Carried, TCarriedItem Item)
{
    switch (Item) {
    case TCarriedItem::Comment:
        return !Carried.Comment.isNull();
    case TCarriedItem::Owner:
        return Carried.OtherOwner;
    case TCarriedItem::Grants:
        return std::any_of(Carried.Grants.cbegin(), Carried.Grants.cend(),
                           [&](const TCarriedGrant &G) { return G.Grantor != Carried.Owner; });
    case TCarriedItem::Cluster:
        return Carried.Clustered || !Carried.ClusterIndex.isEmpty();
    case TCarriedItem::ReplicaIdentity:
        return Carried.ReplicaIdentity || Carried.ReplicaKind != 'd';
    case TCarriedItem::Statistics:
        return !Carried.Statistics.isEmpty();
    case TCarriedItem::Publication:
        return !Carried.Publications.isEmpty();
    case TCarriedItem::Enabled:
        return Carried.Enabled != 'O' || Carried.RowSecurity;
    case TCarriedItem::ExtensionDependence:
        return !Carried.ExtensionDependences.isEmpty();
    default:
        return true;
    }
}

QString pgBin(const char *Program)
{
    return qEnvironmentVariable("TESSALY_TEST_PGBIN", QStringLiteral("/usr/lib/postgresql/15/bin")) + u'/'
           + QLatin1String(Program);
}

class ExportCarried : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        createRoles();
        StartDatabase(QStringLiteral("exportcarried"), Beforehand + QString::fromUtf8(Objects));
    }
    static void TearDownTestSuite()
    {
        ProgramTest::TearDownTestSuite();
        testdb::FreshDatabase admin(QStringLiteral("exportcarried_roles"));
        admin.exec(QStringLiteral("DROP ROLE IF EXISTS %1, %2, %3").arg(Grantee, Grantor, Owner));
    }
    static void createRoles()
    {
        testdb::FreshDatabase admin(QStringLiteral("exportcarried_roles"));
        for (const QString &role : {Owner, Grantor, Grantee})
            admin.exec(QStringLiteral("DO $$ BEGIN CREATE ROLE %1; EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                           .arg(role));
        // The test's user makes the grants as their grantors.
        admin.exec(QStringLiteral("GRANT %1, %2, %3 TO CURRENT_USER").arg(Owner, Grantor, Grantee));
    }

    struct TPsqlRun {
        int ExitCode = -1;
        QString Output;
        QString Errors;
    };
    // psql of the test server on Database, stopping at the first error.
    static TPsqlRun runPsql(const QString &Database, const QStringList &Args)
    {
        const testdb::ServerParams &s = db->server();
        QProcess psql;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PGPASSWORD"), s.password);
        e.remove(QStringLiteral("PGOPTIONS"));
        psql.setProcessEnvironment(e);
        psql.start(pgBin("psql"), QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                                              QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                              QStringLiteral("-h"), s.host, QStringLiteral("-p"),
                                              QString::number(s.port), QStringLiteral("-U"), s.user,
                                              QStringLiteral("-d"), Database}
                                      + Args);
        psql.waitForFinished(-1);
        return {psql.exitStatus() == QProcess::NormalExit ? psql.exitCode() : -1,
                QString::fromUtf8(psql.readAllStandardOutput()), QString::fromUtf8(psql.readAllStandardError())};
    }

    // Every object of schema xc chosen in the list by keys (or only the one named Only), and
    // スクリプト出力 from the menu bar into the one file File, with the objects' privileges and
    // every name with its schema; the box that ends it.
    QString scriptSchemaByKeys(const QString &File, const QString &Only = QString())
    {
        if (!activateChild(*frame, conn) || !showObjects({QStringLiteral("xc")})
            || !selectObject(Only.isEmpty() ? QStringLiteral("t") : Only))
            return QStringLiteral("the list shows no objects of xc");
        if (Only.isEmpty())
            pressInFront(QKeySequence::SelectAll);
        whenModalShows<TfrmScriptOption>([File](TfrmScriptOption *dialog) {
            if (!dialog->chkOneScript->isChecked())
                clickControl(dialog->chkOneScript);
            dialog->txtDir->setText(File);
            dialog->chkSameName->setChecked(true);
            dialog->chkGrant->setChecked(true);
            dialog->chkIndex->setChecked(false);
            dialog->chkInsert->setChecked(false);
            dialog->rdoOwner->SetItemIndex(0);
            clickControl(dialog->btnOk);
        });
        const qsizetype before = sink.requests().size();
        if (!chooseMenuItem(*frame, QStringLiteral("actScript")))
            return QStringLiteral("no menu item");
        if (!QTest::qWaitFor([&] { return sink.requests().size() > before; }, kActiveWaitMs))
            return QStringLiteral("the output never ended");
        return sink.last().Text;
    }
};

// The fixture holds what the table of carried things says each kind can carry.
TEST_F(ExportCarried, FixtureCarriesWhatEachKindCan)
{
    for (const TCarriedObject &object : Carriers) {
        const TCarried carried = ReadCarried(conn->dbsMain, object);
        ASSERT_TRUE(carried.Found) << object.Name.toStdString();
        const TCarriedItems items = CarriedItemsOf(object.Kind) & ~NotCarriedHere;
        for (unsigned bit = 1; bit <= unsigned(TCarriedItem::ExtensionDependence); bit <<= 1) {
            if (items.testFlag(TCarriedItem(bit))) {
                EXPECT_TRUE(carries(carried, TCarriedItem(bit)))
                    << CarriedKindWord(object.Kind).toStdString() << ' ' << object.Name.toStdString()
                    << " carries no item " << bit;
            }
        }
    }
    QList<TCarriedKind> kinds;
    for (const TCarriedObject &object : Carriers)
        kinds << object.Kind;
    EXPECT_EQ(kinds, CarriedKinds());
}

// The file runs on an empty database and leaves the role the session that ran it had set
// as it was; the database then holds what the first one held.
TEST_F(ExportCarried, EveryKindComesBackWholeFromTheFile)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("xc.sql"));
    ASSERT_EQ(scriptSchemaByKeys(file), QStringLiteral("スクリプトが出力されました。"));
    const QString script = DecodeText(LoadBinaryFile(file), TTextEncoding::UTF8);

    testdb::FreshDatabase target(QStringLiteral("exportcarried_target"));
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(target.exec(Beforehand));
    const TPsqlRun run = runPsql(target.name(), {QStringLiteral("-c"), QStringLiteral("SET ROLE ") + db->server().user,
                                                 QStringLiteral("-f"), file, QStringLiteral("-c"),
                                                 QStringLiteral("SELECT current_user, current_setting('role')")});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString() << "\n--- script ---\n" << script.toStdString();
    EXPECT_EQ(run.Output.trimmed().toStdString(), (db->server().user + u'|' + db->server().user).toStdString())
        << run.Errors.toStdString();

    const QString expected = testdb::SchemaDump(db->name()), got = testdb::SchemaDump(target.name());
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(got.toStdString(), expected.toStdString()) << "--- script ---\n" << script.toStdString();
}

// A sequence of another role that belongs to a column, written without its table, and the
// table written alone: the sequence's file alone makes it its owner's (there is no column to
// give it to), and the two files run in either order on an empty database make it its
// owner's and its column's again.
TEST_F(ExportCarried, ASequenceAndItsTableWrittenApartRunInEitherOrder)
{
    QTemporaryDir tmp;
    const QString sequenceFile = tmp.filePath(QStringLiteral("sq_owned.sql")), tableFile = tmp.filePath(QStringLiteral("t.sql"));
    ASSERT_EQ(scriptSchemaByKeys(sequenceFile, QStringLiteral("sq_owned")), QStringLiteral("スクリプトが出力されました。"));
    ASSERT_EQ(scriptSchemaByKeys(tableFile, QStringLiteral("t")), QStringLiteral("スクリプトが出力されました。"));
    const QString sequence =
        QStringLiteral("SELECT S.relowner::regrole::text || ' ' || coalesce((SELECT pg_describe_object(D.refclassid, "
                       "D.refobjid, D.refobjsubid) FROM pg_depend D WHERE D.classid = 'pg_class'::regclass AND D.objid = "
                       "S.oid AND D.deptype = 'a'), 'no column') FROM pg_class S WHERE S.oid = 'xc.sq_owned'::regclass");
    const QString expected = db->scalar(sequence);
    ASSERT_EQ(expected, Owner + QStringLiteral(" column c of table xc.t"));
    const struct {
        const char *What;
        QStringList Files;
        QString Expected;
    } runs[] = {
        {"the sequence's file alone", {sequenceFile}, Owner + QStringLiteral(" no column")},
        {"the sequence's file first", {sequenceFile, tableFile}, expected},
        {"the table's file first", {tableFile, sequenceFile}, expected},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.What);
        testdb::FreshDatabase target(QStringLiteral("exportcarried_apart"));
        ASSERT_TRUE(target.ok());
        ASSERT_TRUE(target.exec(Beforehand));
        for (const QString &file : r.Files) {
            const TPsqlRun run = runPsql(target.name(), {QStringLiteral("-f"), file});
            ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString() << "\n--- script ---\n"
                                       << DecodeText(LoadBinaryFile(file), TTextEncoding::UTF8).toStdString();
        }
        EXPECT_EQ(target.scalar(sequence), r.Expected);
    }
}

} // namespace
