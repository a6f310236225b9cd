// Every road that makes an object again, walked over one object of each kind of the carried
// table carrying all it can, in the running program and in both commit modes: pg_dump
// --schema-only of the database is afterwards what it was before (each road's last edit
// brings the object back), and with auto-commit on the session is idle, holding no lock, as
// soon as the road says it is done. The same objects stand beside them under a look-alike
// schema and must come through untouched.
#include "programfixture.h"

#include "support/pgdump.h"
#include "support/scopedvalue.h"

#include "connection/carried.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "core/ktconst.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "relations/fconst.h"
#include "relations/findex.h"
#include "relations/fobjeditor.h"
#include "relations/ftrigger.h"
#include "relations/tablesql.h"
#include "schemaobj/frule.h"

#include <QHash>
#include <QListWidget>
#include <QSet>
#include <QPointer>
#include <QToolBar>

#include <functional>

namespace {

using namespace testsupport;
using namespace Qt::StringLiterals;

// Roles belong to the whole server: ours carry a tag of their own.
const char *const kRoles =
    "DO $$ BEGIN CREATE ROLE rm_owner_g96; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
    "DO $$ BEGIN CREATE ROLE rm_reader_g96; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
    "DO $$ BEGIN CREATE ROLE \"rm Other_g96\"; EXCEPTION WHEN duplicate_object THEN NULL; END $$;";

// One object of each kind, in schema %1, carrying what its kind can: comment, another owner,
// privileges granted by the owner and by another grantor, column privileges, CLUSTER, replica
// identity, statistics targets, publication membership, row security and a policy, what hangs
// on it, extension marks, a disabled trigger and a disabled rule.
const char *const kObjects = R"sql(
    CREATE SCHEMA %1;
    GRANT USAGE ON SCHEMA %1 TO rm_reader_g96;
    CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;

    CREATE TABLE %1.t (id int NOT NULL, a int NOT NULL, b text NOT NULL, c int);
    ALTER TABLE %1.t ADD CONSTRAINT t_pkey PRIMARY KEY (id);
    ALTER TABLE %1.t ADD CONSTRAINT t_k UNIQUE (a);
    CREATE INDEX t_e ON %1.t ((c + 1));
    COMMENT ON TABLE %1.t IS 'table ''t''';
    COMMENT ON COLUMN %1.t.b IS 'column b';
    COMMENT ON CONSTRAINT t_k ON %1.t IS 'key';
    COMMENT ON INDEX %1.t_k IS 'key index';
    COMMENT ON INDEX %1.t_e IS 'expression index';
    ALTER TABLE %1.t OWNER TO rm_owner_g96;
    GRANT SELECT ON %1.t TO rm_reader_g96 WITH GRANT OPTION;
    GRANT UPDATE (b) ON %1.t TO "rm Other_g96";
    SET ROLE rm_reader_g96;
    GRANT SELECT ON %1.t TO "rm Other_g96";
    RESET ROLE;
    ALTER TABLE %1.t ALTER COLUMN b SET STATISTICS 77;
    ALTER INDEX %1.t_e ALTER COLUMN 1 SET STATISTICS 55;
    ALTER TABLE %1.t CLUSTER ON t_e;
    ALTER TABLE %1.t REPLICA IDENTITY USING INDEX t_k;
    ALTER PUBLICATION rm_pub ADD TABLE %1.t;
    ALTER INDEX %1.t_e DEPENDS ON EXTENSION plpgsql;
    ALTER INDEX %1.t_k DEPENDS ON EXTENSION plpgsql;
    ALTER TABLE %1.t ENABLE ROW LEVEL SECURITY;
    CREATE POLICY t_pol ON %1.t USING (id > 0);
    COMMENT ON POLICY t_pol ON %1.t IS 'policy';
    CREATE TRIGGER t_trg BEFORE INSERT ON %1.t FOR EACH ROW EXECUTE FUNCTION %1.trg();
    ALTER TABLE %1.t DISABLE TRIGGER t_trg;
    COMMENT ON TRIGGER t_trg ON %1.t IS 'trigger';
    ALTER TRIGGER t_trg ON %1.t DEPENDS ON EXTENSION plpgsql;
    CREATE TABLE %1.child (id int PRIMARY KEY, tid int CONSTRAINT child_t REFERENCES %1.t (id));
    COMMENT ON CONSTRAINT child_t ON %1.child IS 'hangs on t';

    CREATE TABLE %1.r (id int);
    CREATE RULE r_rule AS ON UPDATE TO %1.r DO ALSO NOTIFY rm_walk;
    ALTER TABLE %1.r DISABLE RULE r_rule;
    COMMENT ON RULE r_rule ON %1.r IS 'rule';

    CREATE TABLE %1.src (id int, a int);
    CREATE VIEW %1.v AS SELECT id, a FROM %1.src;
    COMMENT ON VIEW %1.v IS 'view';
    COMMENT ON COLUMN %1.v.a IS 'view column';
    ALTER VIEW %1.v OWNER TO rm_owner_g96;
    GRANT SELECT ON %1.v TO rm_reader_g96 WITH GRANT OPTION;
    GRANT SELECT (id) ON %1.v TO "rm Other_g96";
    SET ROLE rm_reader_g96;
    GRANT SELECT ON %1.v TO "rm Other_g96";
    RESET ROLE;
    CREATE VIEW %1.vv AS SELECT id FROM %1.v;

    CREATE MATERIALIZED VIEW %1.mv AS SELECT id, a FROM %1.src;
    CREATE INDEX mv_i ON %1.mv ((a + 1));
    ALTER INDEX %1.mv_i ALTER COLUMN 1 SET STATISTICS 44;
    ALTER MATERIALIZED VIEW %1.mv CLUSTER ON mv_i;
    ALTER MATERIALIZED VIEW %1.mv ALTER COLUMN a SET STATISTICS 33;
    COMMENT ON MATERIALIZED VIEW %1.mv IS 'matview';
    ALTER MATERIALIZED VIEW %1.mv OWNER TO rm_owner_g96;
    GRANT SELECT ON %1.mv TO rm_reader_g96 WITH GRANT OPTION;
    SET ROLE rm_reader_g96;
    GRANT SELECT ON %1.mv TO "rm Other_g96";
    RESET ROLE;
    ALTER MATERIALIZED VIEW %1.mv DEPENDS ON EXTENSION plpgsql;
    ALTER INDEX %1.mv_i DEPENDS ON EXTENSION plpgsql;

    CREATE FUNCTION %1.f(x int) RETURNS int LANGUAGE sql AS 'SELECT x';
    CREATE PROCEDURE %1.p(x int) LANGUAGE plpgsql AS $$BEGIN NULL; END$$;
    CREATE AGGREGATE %1.agg(int) (SFUNC = int4pl, STYPE = int);
    CREATE TYPE %1.en AS ENUM ('a', 'b');
    CREATE DOMAIN %1.dm AS int CONSTRAINT dm_pos CHECK (VALUE > 0);
    COMMENT ON CONSTRAINT dm_pos ON DOMAIN %1.dm IS 'positive';
    CREATE TYPE %1.cp AS (x int, y text);
    COMMENT ON COLUMN %1.cp.y IS 'attribute';
    CREATE SEQUENCE %1.sq;
    ALTER SEQUENCE %1.sq OWNER TO rm_owner_g96;
    ALTER SEQUENCE %1.sq OWNED BY %1.t.c;
)sql";

// What every routine, type and sequence carries the same way, for each of them: "%1" the
// object as COMMENT ON names it, "%2" its word after GRANT ... ON, "%3" the privilege.
const char *const kOwned = R"sql(
    COMMENT ON %4 %1 IS 'its comment';
    ALTER %4 %1 OWNER TO rm_owner_g96;
    REVOKE ALL ON %2 %1 FROM PUBLIC;
    GRANT %3 ON %2 %1 TO rm_reader_g96 WITH GRANT OPTION;
    SET ROLE rm_reader_g96;
    GRANT %3 ON %2 %1 TO "rm Other_g96";
    RESET ROLE;
)sql";

QString objectsIn(const QString &Schema)
{
    QString sql = QString::fromUtf8(kObjects).arg(Schema);
    const struct {
        const char *Object;
        const char *Word;       // after COMMENT ON and ALTER
        const char *GrantWord;  // after GRANT ... ON
        const char *Privilege;
    } owned[] = {
        {"f(int)", "FUNCTION", "FUNCTION", "EXECUTE"}, {"p(int)", "PROCEDURE", "PROCEDURE", "EXECUTE"},
        {"agg(int)", "AGGREGATE", "FUNCTION", "EXECUTE"}, {"en", "TYPE", "TYPE", "USAGE"},
        {"dm", "DOMAIN", "DOMAIN", "USAGE"}, {"cp", "TYPE", "TYPE", "USAGE"},
        {"sq", "SEQUENCE", "SEQUENCE", "USAGE"},
    };
    for (const auto &o : owned)
        sql += QString::fromUtf8(kOwned).arg(Schema + u'.' + QString::fromUtf8(o.Object), QString::fromUtf8(o.GrantWord),
                                             QString::fromUtf8(o.Privilege), QString::fromUtf8(o.Word));
    // Marks only a function, a procedure and a matview (above) take.
    sql += u"ALTER FUNCTION %1.f(int) DEPENDS ON EXTENSION plpgsql; ALTER PROCEDURE %1.p(int) DEPENDS ON EXTENSION plpgsql;"_s
               .arg(Schema);
    return sql;
}

// The lines of After that Before does not hold, and the other way round, for a message.
QString dumpChanges(const QString &Before, const QString &After)
{
    const QStringList before = Before.split(u'\n'), after = After.split(u'\n');
    QStringList changes;
    for (const QString &line : before)
        if (!after.contains(line))
            changes << u"- "_s + line;
    for (const QString &line : after)
        if (!before.contains(line))
            changes << u"+ "_s + line;
    return changes.join(u'\n');
}

using TEdit = TPageEdit;

// One road: the object, the page its editor opens on, and the edits it takes, each followed by
// 作成 from the menu (the last one brings the object back to what it was); and the questions
// each compile asks, answered Yes.
struct TRoad {
    const char *What;
    TCarriedKind Kind;
    // What the object carries (its fixture makes sure of it).
    TCarriedItems Carries;
    int Type;
    QString Schema;
    QString Name;
    QString Table;       // of a trigger, rule or constraint
    QString Signature;   // of a routine or aggregate (regprocedure text), its pg_proc row found by it
    TOpenMode Mode;
    QList<TEdit> Edits;
    int Questions = 0;
    const char *Compile = "actCompile";
};

class Remaking : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("remaking"), QString());
        if (!db || !db->ok())
            return;
        db->exec(QString::fromUtf8(kRoles));
        // Twins: the same objects under a schema a careless quoting would take for w.
        db->exec(u"CREATE PUBLICATION rm_pub;"_s + objectsIn(u"w"_s) + objectsIn(u"\"W\""_s));
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        Option.UseLowerName = false;
        Option.ShowDDL = false;
        Option.BackupData = false;
    }
    void TearDown() override
    {
        Option.UpdateToCommit = true;
        ProgramTest::TearDown();
    }

    // A blank typed at the end of the source page's text: the page runs as it stands.
    static TEdit blankAtTheEnd()
    {
        return [](TfrmObjectEditor *e) {
            auto *text = e->findChild<TktMemo *>(u"txtSource"_s);
            ASSERT_NE(text, nullptr);
            showPageOf(text);
            click(text);
            keyTo(e, Qt::Key_End, Qt::ControlModifier);
            keyTo(e, Qt::Key_Space);
        };
    }
    // The table's column in grid row Row clicked, then the column bar's up button.
    static TEdit columnUp(int Row)
    {
        return [Row](TfrmObjectEditor *w) {
            auto *e = qobject_cast<TfrmTable *>(w);
            ASSERT_NE(e, nullptr);
            showPageOf(e->grdColumn);
            const QModelIndex cell = e->grdColumn->model()->index(Row - e->grdColumn->FixedRows(), cgName);
            click(e->grdColumn->viewport(), e->grdColumn->visualRect(cell).center());
            QWidget *up = e->tolColumn->widgetForAction(e->actColUp);
            ASSERT_TRUE(QTest::qWaitFor([up] { return up->isEnabled(); }, kActiveWaitMs));
            click(up);
        };
    }
    // Column clicked over into the key list of an index or constraint editor, or back out.
    static void moveKey(QListWidget *From, QWidget *Button, const QString &Column)
    {
        showPageOf(From);
        From->clearSelection();
        const QList<QListWidgetItem *> found = From->findItems(Column, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << Column.toStdString();
        click(From->viewport(), From->visualItemRect(found.first()).center());
        click(Button);
    }
    static TEdit constKey(bool Add)
    {
        return [Add](TfrmObjectEditor *w) {
            auto *e = qobject_cast<TfrmConst *>(w);
            ASSERT_NE(e, nullptr);
            moveKey(Add ? e->lstTabCol : e->lstIdxCol, Add ? e->btnIns : e->btnDel, u"b"_s);
        };
    }
    // Keys typed after the expression index's own, or taken away again.
    static TEdit indexKeys(bool Add)
    {
        return [Add](TfrmObjectEditor *w) {
            auto *e = qobject_cast<TfrmIndex *>(w);
            ASSERT_NE(e, nullptr);
            showPageOf(e->txtFunc);
            click(e->txtFunc);
            keyTo(e, Qt::Key_End, Qt::ControlModifier);
            if (Add) {
                typeTextTo(e, u", c"_s);
            } else {
                for (int i = 0; i < 3; ++i)
                    keyTo(e, Qt::Key_Backspace);
            }
        };
    }
    static TEdit triggerOnUpdate()
    {
        return [](TfrmObjectEditor *w) {
            auto *e = qobject_cast<TfrmTrigger *>(w);
            ASSERT_NE(e, nullptr);
            showPageOf(e->chkUpdate);
            click(e->chkUpdate);
        };
    }
    static TEdit ruleInstead(bool Instead)
    {
        return [Instead](TfrmObjectEditor *w) {
            auto *e = qobject_cast<TfrmRule *>(w);
            ASSERT_NE(e, nullptr);
            QWidget *button = Instead ? static_cast<QWidget *>(e->rdoInstead) : e->rdoAlso;
            showPageOf(button);
            click(button);
        };
    }

    QList<TRoad> roads(const QString &S) const
    {
        const auto signature = [&S](const char *Name) {
            return QuoteCatalogName(S, QString::fromUtf8(Name)) + u"(integer)"_s;
        };
        using I = TCarriedItem;
        using K = TCarriedKind;
        const TCarriedItems owned = I::Comment | I::Owner | I::Grants;
        const TCarriedItems table = owned | I::Cluster | I::ReplicaIdentity | I::Statistics | I::Publication | I::Enabled;
        const TCarriedItems index = I::Comment | I::Cluster | I::Statistics | I::ExtensionDependence;
        const TCarriedItems key = I::Comment | I::ReplicaIdentity | I::ExtensionDependence;
        const TCarriedItems trigger = I::Comment | I::Enabled | I::ExtensionDependence;
        const TCarriedItems rule = I::Comment | I::Enabled;
        const TCarriedItems mview = owned | I::Cluster | I::Statistics | I::ExtensionDependence;
        const TCarriedItems routine = owned | I::ExtensionDependence;
        return {
            {"table, definition page: a column moved up and back", K::Table, table, otTable, S, u"t"_s, {}, {}, omDefine,
             {columnUp(3), columnUp(3)}, 1},
            {"table, source page", K::Table, table, otTable, S, u"t"_s, {}, {}, omSource, {blankAtTheEnd()}, 1},
            {"index, definition page: a key added and taken away", K::Index, index, otIndex, S, u"t_e"_s, u"t"_s, {},
             omDefine, {indexKeys(true), indexKeys(false)}},
            {"index, source page", K::Index, index, otIndex, S, u"t_e"_s, u"t"_s, {}, omSource, {blankAtTheEnd()}},
            {"constraint editor: a key column added and taken away", K::Constraint, key, otConstraint, S, u"t_k"_s, u"t"_s,
             {}, omDefine, {constKey(true), constKey(false)}},
            {"trigger, definition page: UPDATE checked and cleared", K::Trigger, trigger, otTrigger, S, u"t_trg"_s, u"t"_s,
             {}, omDefine, {triggerOnUpdate(), triggerOnUpdate()}},
            {"trigger, source page", K::Trigger, trigger, otTrigger, S, u"t_trg"_s, u"t"_s, {}, omSource, {blankAtTheEnd()}},
            {"rule, definition page: INSTEAD and back", K::Rule, rule, otRule, S, u"r_rule"_s, u"r"_s, {}, omDefine,
             {ruleInstead(true), ruleInstead(false)}},
            {"rule, source page", K::Rule, rule, otRule, S, u"r_rule"_s, u"r"_s, {}, omSource, {blankAtTheEnd()}},
            {"view, source page", K::View, owned, otView, S, u"v"_s, {}, {}, omSource, {blankAtTheEnd()}},
            {"materialized view, source page", K::MatView, mview, otMView, S, u"mv"_s, {}, {}, omSource, {blankAtTheEnd()}},
            {"function, source page", K::Function, routine, otFunction, S, u"f"_s, {}, signature("f"), omSource,
             {blankAtTheEnd()}},
            {"procedure, source page", K::Function, routine, otProcedure, S, u"p"_s, {}, signature("p"), omSource,
             {blankAtTheEnd()}},
            {"aggregate, source page", K::Aggregate, owned, otAggregate, S, u"agg"_s, {}, signature("agg"), omSource,
             {blankAtTheEnd()}, 0, "mnuCompile"},
            {"enum, source page: the labels swapped and back", K::Type, owned, otType, S, u"en"_s, {}, {}, omSource,
             {typedOverPage(u"'a'"_s, u"'b', 'a'"_s, u"'b'"_s), typedOverPage(u"'b'"_s, u"'a', 'b'"_s, u"'a'"_s)}},
            {"domain, source page: another base type and back", K::Domain, owned, otType, S, u"dm"_s, {}, {}, omSource,
             {typedOverPage(u"AS integer"_s, u"AS bigint"_s), typedOverPage(u"AS bigint"_s, u"AS integer"_s)}},
            {"composite type, source page: the attributes swapped and back", K::Type, owned, otType, S, u"cp"_s, {}, {},
             omSource,
             {typedOverPage(u"x "_s, u"y text, x integer"_s, u"text"_s), typedOverPage(u"y "_s, u"x integer, y text"_s, u"integer"_s)}},
            {"sequence, source page", K::Sequence, owned, otSequence, S, u"sq"_s, {}, {}, omSource, {blankAtTheEnd()}},
        };
    }

    TfrmObjectEditor *open(const TRoad &Road)
    {
        const qint64 oid = Road.Signature.isEmpty()
                               ? -1
                               : db->scalar(u"SELECT to_regprocedure(%1)::oid"_s.arg(QuoteLiteral(Road.Signature))).toLongLong();
        if (!activateChild(*frame, conn))
            return nullptr;
        auto *e = qobject_cast<TfrmObjectEditor *>(
            conn->OpenObject(Road.Type, Road.Schema, Road.Name, Road.Mode, false, 0, oid, Road.Table));
        return e && activateChild(*frame, e) ? e : nullptr;
    }

    // Walks every road in the commit mode AutoCommit.
    void walk(bool AutoCommit)
    {
        ASSERT_TRUE(setAutoCommit(AutoCommit));
        const int pid = conn->dbsMain.BackendPID();
        for (const QString &schema : {u"w"_s, u"\"W\""_s}) {
            const QString exact = schema == u"w"_s ? u"w"_s : u"W"_s;
            for (const TRoad &road : roads(exact)) {
                SCOPED_TRACE(std::string(road.What) + (AutoCommit ? ", auto-commit on, " : ", auto-commit off, ")
                             + exact.toStdString());
                const QString before = testdb::SchemaDump(db->name());
                ASSERT_FALSE(before.isEmpty());
                for (const TEdit &edit : road.Edits) {
                    QPointer<TfrmObjectEditor> e = open(road);
                    ASSERT_NE(e.data(), nullptr);
                    edit(e);
                    ASSERT_TRUE(e && e->Modified());
                    // Only the questions expected; no error, no warning of a failure.
                    compileFromMenu(QString::fromLatin1(road.Compile), road.Questions);
                    // Grants replayed by their grantors leave the session's own role in place
                    // (the server reports a change of role through is_superuser; ours is one).
                    EXPECT_EQ(conn->dbsMain.ParameterStatus(u"is_superuser"_s), u"on"_s);
                    if (AutoCommit) {
                        EXPECT_EQ(db->scalar(u"SELECT state FROM pg_stat_activity WHERE pid = %1"_s.arg(pid)), u"idle"_s);
                        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_locks WHERE pid = %1"_s.arg(pid)), u"0"_s);
                    } else {
                        ASSERT_TRUE(activateChild(*frame, conn));
                        ASSERT_TRUE(chooseMenuItem(*frame, u"actDBCommit"_s));
                        EXPECT_EQ(db->scalar(u"SELECT state FROM pg_stat_activity WHERE pid = %1"_s.arg(pid)), u"idle"_s);
                    }
                    if (e) {
                        e->SetModified(false);
                        e->Release();
                    }
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
                const QString after = testdb::SchemaDump(db->name());
                EXPECT_EQ(after, before) << dumpChanges(before, after).toStdString();
            }
        }
    }
};

// The walk covers every kind of the carried table that has a road of its own (a policy is
// made again with its table only), with an object that carries all its kind can but what no
// road can keep (security labels, extension membership, dependants a DROP refuses) and what
// one table's single CLUSTER mark and replica identity allow: the walked index holds the
// first, the walked key the second.
TEST_F(Remaking, TheWalkCoversEveryKindOfTheCarriedTable)
{
    using I = TCarriedItem;
    const TCarriedItems unkept = I::SecurityLabel | I::Extension | I::Dependants;
    const auto exclusive = [](TCarriedKind Kind) {
        return Kind == TCarriedKind::Index        ? TCarriedItems(I::ReplicaIdentity)
               : Kind == TCarriedKind::Constraint ? TCarriedItems(I::Cluster)
                                                  : TCarriedItems();
    };
    const auto carries = [](const TCarried &C, I Item) {
        switch (Item) {
        case I::Comment: return !C.Comment.isNull();
        case I::Owner: return C.OtherOwner;
        case I::Grants: {
            QSet<QString> grantors;
            for (const TCarriedGrant &g : C.Grants)
                grantors.insert(g.Grantor);
            return grantors.size() >= 2;
        }
        case I::Cluster: return C.Clustered || !C.ClusterIndex.isEmpty();
        case I::ReplicaIdentity: return C.ReplicaIdentity || C.ReplicaKind != 'd';
        case I::Statistics: return !C.Statistics.isEmpty();
        case I::Publication: return !C.Publications.isEmpty();
        case I::Enabled: return C.Enabled != 'O' || C.RowSecurity;
        case I::ExtensionDependence: return !C.ExtensionDependences.isEmpty();
        default: return false;
        }
    };
    QHash<int, TCarriedItems> covered;
    for (const TRoad &road : roads(u"w"_s)) {
        SCOPED_TRACE(road.What);
        TCarriedObject object{road.Kind, road.Schema, road.Name, road.Table, {}};
        if (!road.Signature.isEmpty())
            object = CarriedRoutine(conn->dbsMain,
                                    db->scalar(u"SELECT to_regprocedure(%1)::oid"_s.arg(QuoteLiteral(road.Signature))).toUInt());
        const TCarried carried = ReadCarried(conn->dbsMain, object);
        ASSERT_TRUE(carried.Found);
        EXPECT_EQ(road.Carries & ~CarriedItemsOf(road.Kind), TCarriedItems());
        for (unsigned bit = 1; bit <= unsigned(I::ExtensionDependence); bit <<= 1) {
            if (road.Carries.testFlag(I(bit))) {
                EXPECT_TRUE(carries(carried, I(bit))) << "item " << bit;
            }
        }
        covered[int(road.Kind)] |= road.Carries;
    }
    for (const TCarriedKind kind : CarriedKinds()) {
        if (kind == TCarriedKind::Policy)
            continue;
        SCOPED_TRACE(CarriedKindWord(kind).toStdString());
        EXPECT_EQ(covered.value(int(kind)), CarriedItemsOf(kind) & ~unkept & ~exclusive(kind));
    }
}

TEST_F(Remaking, EveryRoadKeepsWhatTheObjectCarriedAndCommitsWhenDone)
{
    walk(true);
}

TEST_F(Remaking, EveryRoadKeepsWhatTheObjectCarriedInTheUsersTransaction)
{
    walk(false);
}

} // namespace
