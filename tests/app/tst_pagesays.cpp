// Every source page, edited and compiled in the running program, leaves its object as the
// page says, whether the page runs over the object that stands (a type altered in place, a
// routine or view replaced) or makes it anew: pg_dump of the object's schema afterwards is
// the dump of the same schema where the compiled text ran instead of the object. A line the
// user deleted takes away what it stood for; an owner the user changed takes the old
// owner's rights along: the object's owner and privileges are those ALTER ... OWNER TO gives.
#include "programfixture.h"

#include "support/pgdump.h"

#include "core/ktconst.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"

#include <QPointer>

#include <functional>

namespace {

using namespace testsupport;
using namespace Qt::StringLiterals;

// Roles belong to the whole server: ours carry a tag of their own.
const char *const kRoles =
    "DO $$ BEGIN CREATE ROLE ps_own_h7; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
    "DO $$ BEGIN CREATE ROLE ps_reader_h7; EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
    "DO $$ BEGIN CREATE ROLE \"ps New_h7\"; EXCEPTION WHEN duplicate_object THEN NULL; END $$;";

// One object of each kind with a source page, in schema %1, none of them used by another:
// each carries a comment, another owner and a privilege granted to a reader, and what its
// kind has besides (parts' comments, a view's column default, an extension mark).
const char *const kObjects = R"sql(
    CREATE SCHEMA %1;
    CREATE TYPE %1.en AS ENUM ('a', 'b');
    CREATE TYPE %1.cp AS (x int, y text);
    COMMENT ON COLUMN %1.cp.y IS 'attribute';
    CREATE DOMAIN %1.dm AS int CONSTRAINT dm_pos CHECK (VALUE > 0);
    COMMENT ON CONSTRAINT dm_pos ON DOMAIN %1.dm IS 'positive';
    CREATE TABLE %1.src (id int, a int);
    CREATE VIEW %1.v AS SELECT id, a FROM %1.src;
    COMMENT ON COLUMN %1.v.a IS 'view column';
    ALTER VIEW %1.v ALTER COLUMN a SET DEFAULT 0;
    CREATE MATERIALIZED VIEW %1.mv AS SELECT id, a FROM %1.src;
    CREATE FUNCTION %1.f(x int) RETURNS int LANGUAGE sql AS 'SELECT x';
    ALTER FUNCTION %1.f(int) DEPENDS ON EXTENSION plpgsql;
    CREATE PROCEDURE %1.p(x int) LANGUAGE plpgsql AS $$BEGIN NULL; END$$;
    CREATE AGGREGATE %1.agg(int) (SFUNC = int4pl, STYPE = int);
    CREATE SEQUENCE %1.sq;
    CREATE TABLE %1.t (id int PRIMARY KEY, b text);
)sql";

// What each of them carries the same way: "%1" the object as COMMENT ON names it, "%2" its
// word after GRANT ... ON, "%3" the privilege, "%4" its word after COMMENT ON and ALTER.
const char *const kOwned = R"sql(
    COMMENT ON %4 %1 IS 'its comment';
    ALTER %4 %1 OWNER TO ps_own_h7;
    GRANT %3 ON %2 %1 TO ps_reader_h7;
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
        {"en", "TYPE", "TYPE", "USAGE"},
        {"cp", "TYPE", "TYPE", "USAGE"},
        {"dm", "DOMAIN", "DOMAIN", "USAGE"},
        {"v", "VIEW", "TABLE", "SELECT"},
        {"mv", "MATERIALIZED VIEW", "TABLE", "SELECT"},
        {"f(int)", "FUNCTION", "FUNCTION", "EXECUTE"},
        {"p(int)", "PROCEDURE", "PROCEDURE", "EXECUTE"},
        {"agg(int)", "AGGREGATE", "FUNCTION", "EXECUTE"},
        {"sq", "SEQUENCE", "SEQUENCE", "USAGE"},
        {"t", "TABLE", "TABLE", "SELECT"},
    };
    for (const auto &o : owned)
        sql += QString::fromUtf8(kOwned).arg(Schema + u'.' + QString::fromUtf8(o.Object), QString::fromUtf8(o.GrantWord),
                                             QString::fromUtf8(o.Privilege), QString::fromUtf8(o.Word));
    return sql;
}

using TEdit = TPageEdit;

// One road: the object and its kind, the edits made on its source page before 作成 is
// chosen from the menu, the questions the compile asks (answered Yes), and the statement
// that takes the object away where its page is run instead.
struct TRoad {
    const char *What;
    int Type;
    const char *Name;
    const char *Signature;   // of a routine or aggregate (regprocedure text), else empty
    QList<TEdit> Edits;
    const char *Drop;        // %1 the schema
    int Questions = 0;
    const char *Compile = "actCompile";
    // Where the page gives the object another owner: that owner's ALTER ... OWNER TO, and the
    // read of the object's owner and privileges, which must then be what the ALTER gives
    // (%1 the schema).
    const char *AlterOwner = nullptr;
    const char *Rights = nullptr;
};

class PageSays : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        StartDatabase(QStringLiteral("pagesays"), QString());
        if (db && db->ok())
            db->exec(QString::fromUtf8(kRoles));
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        Option.UseLowerName = false;
        Option.ShowDDL = false;
        Option.BackupData = false;
    }

    // The source page's text from the line that holds From through the end of the line
    // ";" after it (the whole statement) chosen, then To typed over it, or Delete pressed
    // when To is empty.
    static TEdit statementTypedOver(const QString &From, const QString &To = QString())
    {
        return [From, To](TfrmObjectEditor *e) {
            auto *text = e->findChild<TktMemo *>(u"txtSource"_s);
            ASSERT_NE(text, nullptr);
            showPageOf(text);
            click(text);
            const QString shown = text->GetText();
            const qsizetype found = shown.indexOf(From);
            ASSERT_GE(found, 0) << From.toStdString() << "\n" << shown.toStdString();
            const qsizetype start = shown.lastIndexOf(u'\n', found) + 1;
            const qsizetype semicolon = shown.indexOf(u"\n;"_s, found);
            ASSERT_GE(semicolon, 0) << shown.toStdString();
            const qsizetype end = semicolon + 3 <= shown.size() ? semicolon + 3 : shown.size();
            text->SetSel(int(start), int(end));
            if (To.isEmpty())
                keyTo(e, Qt::Key_Delete);
            else
                typeTextTo(e, To);
        };
    }
    static QList<TRoad> roads()
    {
        const auto deleted = [](const char *From) { return statementTypedOver(QString::fromUtf8(From)); };
        return {
            {"enum, altered in place: a label added, its grant deleted", otType, "en", "",
             {typedOverPage(u"'b'"_s, u"'b', 'c'"_s), deleted("TO ps_reader_h7")}, "DROP TYPE %1.en"},
            {"composite type, altered in place: an attribute added, an attribute's comment deleted", otType, "cp", "",
             {typedOverPage(u"text"_s, u"text, z integer"_s), deleted("COMMENT ON COLUMN")}, "DROP TYPE %1.cp"},
            {"domain, its text unchanged: its constraint's comment and its own deleted", otType, "dm", "",
             {deleted("COMMENT ON CONSTRAINT"), deleted("COMMENT ON DOMAIN")}, "DROP DOMAIN %1.dm"},
            {"enum made anew (labels swapped): its owner changed", otType, "en", "",
             {typedOverPage(u"'a'"_s, u"'b', 'a'"_s, u"'b'"_s),
              typedOverPage(u"OWNER TO ps_own_h7"_s, u"OWNER TO \"ps New_h7\""_s)},
             "DROP TYPE %1.en", 0, "actCompile", "ALTER TYPE %1.en OWNER TO \"ps New_h7\"",
             "SELECT pg_get_userbyid(typowner) || ' ' || (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM "
             "unnest(typacl) x) FROM pg_type WHERE oid = '%1.en'::regtype"},
            {"view, replaced: a column's comment and default and its grant deleted", otView, "v", "",
             {deleted("COMMENT ON COLUMN"), deleted("SET DEFAULT"), deleted("TO ps_reader_h7")}, "DROP VIEW %1.v"},
            {"function, replaced: its body changed, its comment, grant and extension mark deleted", otFunction, "f",
             "f(integer)",
             {typedOverPage(u"SELECT x"_s, u"SELECT x + 1"_s), deleted("COMMENT ON FUNCTION"), deleted("TO ps_reader_h7"),
              deleted("DEPENDS ON EXTENSION")},
             "DROP FUNCTION %1.f(int)"},
            {"procedure, replaced: its owner deleted", otProcedure, "p", "p(integer)", {deleted("OWNER TO")},
             "DROP PROCEDURE %1.p(int)"},
            {"aggregate, made anew: its owner changed", otAggregate, "agg", "agg(integer)",
             {typedOverPage(u"OWNER TO ps_own_h7"_s, u"OWNER TO \"ps New_h7\""_s)}, "DROP AGGREGATE %1.agg(int)", 0,
             "mnuCompile", "ALTER AGGREGATE %1.agg(int) OWNER TO \"ps New_h7\"",
             "SELECT pg_get_userbyid(proowner) || ' ' || (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM "
             "unnest(proacl) x) FROM pg_proc WHERE oid = '%1.agg(int)'::regprocedure"},
            {"sequence, made anew: its grant deleted", otSequence, "sq", "", {deleted("TO ps_reader_h7")},
             "DROP SEQUENCE %1.sq"},
            {"materialized view, made anew: its comment deleted", otMView, "mv", "", {deleted("COMMENT ON MATERIALIZED")},
             "DROP MATERIALIZED VIEW %1.mv"},
            {"table, made anew: its owner changed", otTable, "t", "",
             {typedOverPage(u"OWNER TO ps_own_h7"_s, u"OWNER TO \"ps New_h7\""_s)}, "DROP TABLE %1.t", 1, "actCompile",
             "ALTER TABLE %1.t OWNER TO \"ps New_h7\"",
             "SELECT pg_get_userbyid(relowner) || ' ' || (SELECT string_agg(x::text, ',' ORDER BY x::text) FROM "
             "unnest(relacl) x) FROM pg_class WHERE oid = '%1.t'::regclass"},
        };
    }

    TfrmObjectEditor *open(const TRoad &Road, const QString &Schema)
    {
        const QString signature = QString::fromUtf8(Road.Signature);
        const qint64 oid = signature.isEmpty()
                               ? -1
                               : db->scalar(u"SELECT to_regprocedure(%1)::oid"_s.arg(QuoteLiteral(Schema + u'.' + signature)))
                                     .toLongLong();
        if (!activateChild(*frame, conn))
            return nullptr;
        auto *e = qobject_cast<TfrmObjectEditor *>(
            conn->OpenObject(Road.Type, Schema, QString::fromUtf8(Road.Name), omSource, false, 0, oid, QString()));
        return e && activateChild(*frame, e) ? e : nullptr;
    }

    // Rights read where the objects were made and AlterOwner run, in a database of its own.
    static QString rightsAfterAlter(const QString &Schema, const QString &AlterOwner, const QString &Rights)
    {
        testdb::FreshDatabase fresh(u"pagesays_alter"_s);
        if (!fresh.ok() || !fresh.exec(objectsIn(Schema)) || !fresh.exec(AlterOwner.arg(Schema)))
            return QString();
        return fresh.scalar(Rights.arg(Schema));
    }
    // The dump of Schema where the objects were made, Drop run and then Page, in a database
    // of its own.
    static QString pageRunInstead(const QString &Schema, const QString &Drop, const QString &Page)
    {
        testdb::FreshDatabase fresh(u"pagesays_ref"_s);
        if (!fresh.ok() || !fresh.exec(objectsIn(Schema)) || !fresh.exec(Drop.arg(Schema)) || !fresh.exec(Page))
            return QString();
        return testdb::SchemaDump(fresh.name(), {u"--schema="_s + Schema});
    }

    // Walks every road in the commit mode AutoCommit, each object in a schema of its own
    // named Prefix and the road's number, its twin under a look-alike name: once the road is
    // done (and the user committed, with auto-commit off) the session is idle.
    void walk(bool AutoCommit, const QString &Prefix)
    {
        ASSERT_TRUE(setAutoCommit(AutoCommit));
        const int pid = conn->dbsMain.BackendPID();
        const QList<TRoad> all = roads();
        QString fixture;
        for (qsizetype i = 0; i < all.size(); ++i)
            fixture += objectsIn(Prefix + QString::number(i)) + objectsIn(u"\""_s + Prefix.toUpper() + QString::number(i) + u"\""_s);
        ASSERT_TRUE(db->exec(fixture));
        for (qsizetype i = 0; i < all.size(); ++i) {
            const TRoad &road = all.at(i);
            SCOPED_TRACE(road.What);
            const QString schema = Prefix + QString::number(i);
            const QString twin = u"--schema=\""_s + Prefix.toUpper() + QString::number(i) + u"\""_s;
            const QString twinBefore = testdb::SchemaDump(db->name(), {twin});
            const QString before = testdb::SchemaDump(db->name(), {u"--schema="_s + schema});
            QPointer<TfrmObjectEditor> e = open(road, schema);
            if (!e) {
                ADD_FAILURE() << "no editor";
                continue;
            }
            for (const TEdit &edit : road.Edits)
                edit(e);
            // A road whose edits could not be made fails alone; the others are still walked.
            if (!e || !e->Modified()) {
                ADD_FAILURE() << "the page was not edited";
                if (e)
                    e->Release();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                continue;
            }
            const QString page = e->findChild<TktMemo *>(u"txtSource"_s)->GetText();
            compileFromMenu(QString::fromLatin1(road.Compile), road.Questions);
            if (!AutoCommit) {
                ASSERT_TRUE(activateChild(*frame, conn));
                ASSERT_TRUE(chooseMenuItem(*frame, u"actDBCommit"_s));
            }
            EXPECT_EQ(db->scalar(u"SELECT state FROM pg_stat_activity WHERE pid = %1"_s.arg(pid)), u"idle"_s);
            const QString after = testdb::SchemaDump(db->name(), {u"--schema="_s + schema});
            EXPECT_NE(after, before);
            EXPECT_EQ(after.toStdString(), pageRunInstead(schema, QString::fromUtf8(road.Drop), page).toStdString())
                << page.toStdString();
            EXPECT_EQ(testdb::SchemaDump(db->name(), {twin}).toStdString(), twinBefore.toStdString());
            if (road.AlterOwner) {
                const QString rights = QString::fromUtf8(road.Rights);
                EXPECT_EQ(db->scalar(rights.arg(schema)), rightsAfterAlter(schema, QString::fromUtf8(road.AlterOwner), rights));
            }
            if (e) {
                e->SetModified(false);
                e->Release();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(PageSays, EveryPageLeavesItsObjectAsTheTextSaysRunWhereTheObjectWasNot)
{
    walk(true, u"r"_s);
}

// The same in the user's transaction: what the page no longer says is taken back inside it,
// and a commit stores the object as the page says.
TEST_F(PageSays, EveryPageLeavesItsObjectAsTheTextSaysInTheUsersTransaction)
{
    walk(false, u"m"_s);
}

// The view's owner, a role that is neither superuser nor a member of the roles that granted
// on the view, logs on, changes the view's definition on its source page and compiles: the
// run completes, and pg_dump shows exactly the new definition, the grants another role made
// kept. A grant line the owner deleted takes that grant away, and only that one. The twin
// "V" keeps all it had.
TEST_F(PageSays, TheOwnerCompilesAViewPageThatHoldsGrantsOtherRolesMade)
{
    const QString password = u"ps2 pw'"_s;
    ASSERT_TRUE(db->exec(uR"sql(
        DO $$BEGIN CREATE ROLE ps2_own_h LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$;
        DO $$BEGIN CREATE ROLE ps2_mid_h; EXCEPTION WHEN duplicate_object THEN NULL; END$$;
        DO $$BEGIN CREATE ROLE ps2_end_h; EXCEPTION WHEN duplicate_object THEN NULL; END$$;
        DO $$BEGIN CREATE ROLE ps2_reader_h; EXCEPTION WHEN duplicate_object THEN NULL; END$$;
        ALTER ROLE ps2_own_h LOGIN NOSUPERUSER PASSWORD %1;
        CREATE SCHEMA v2 AUTHORIZATION ps2_own_h;
        GRANT USAGE ON SCHEMA v2 TO PUBLIC;
        CREATE TABLE v2.base (a int, b int);
        ALTER TABLE v2.base OWNER TO ps2_own_h;
    )sql"_s.arg(QuoteLiteral(password))));
    TfrmObject *own = logonAgain(QString(), QString(), u"ps2_own_h"_s, password);
    ASSERT_NE(own, nullptr);
    const struct {
        const char *what;
        const char *name;
        QList<TEdit> deleted;   // the page's statements deleted
        QString undumped;       // the line of the dump that goes with them (%1 the name)
    } cases[] = {
        {"its definition changed", "v", {}, {}},
        {"its definition changed and the reader's grant deleted", "w", {statementTypedOver(u"TO ps2_reader_h"_s)},
         u"GRANT SELECT ON TABLE v2.%1 TO ps2_reader_h;\n"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromUtf8(c.name);
        const QString twin = u"\""_s + name.toUpper() + u"\""_s;
        for (const QString &made : {name, twin})
            ASSERT_TRUE(db->exec(u"CREATE VIEW v2.%1 AS SELECT a FROM v2.base WHERE a > %2; ALTER VIEW v2.%1 OWNER TO ps2_own_h; "
                                 "SET ROLE ps2_own_h; GRANT SELECT ON v2.%1 TO ps2_mid_h WITH GRANT OPTION; "
                                 "GRANT SELECT ON v2.%1 TO ps2_reader_h; SET ROLE ps2_mid_h; "
                                 "GRANT SELECT ON v2.%1 TO ps2_end_h; RESET ROLE"_s.arg(made, made == name ? u"7"_s : u"5"_s)));
        const auto definition = [&name] { return db->scalar(u"SELECT pg_get_viewdef('v2.%1'::regclass)"_s.arg(name)); };
        const QString before = testdb::SchemaDump(db->name(), {u"--schema=v2"_s});
        const QString definedBefore = definition();
        ASSERT_FALSE(before.isEmpty());

        ASSERT_TRUE(activateChild(*frame, own));
        QPointer<TfrmObjectEditor> e =
            qobject_cast<TfrmObjectEditor *>(own->OpenObject(otView, u"v2"_s, name, omSource, false, 0, -1, QString()));
        ASSERT_TRUE(e && activateChild(*frame, e));
        typedOverPage(u"> 7"_s, u"> 8"_s)(e);
        for (const TEdit &edit : c.deleted)
            edit(e);
        compileFromMenu(u"actCompile"_s, 0);
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->Modified());
        const QString definedAfter = definition();
        EXPECT_TRUE(definedAfter.contains(u"> 8"_s)) << definedAfter.toStdString();
        QString expected = QString(before).replace(definedBefore, definedAfter);
        if (!c.undumped.isEmpty()) {
            ASSERT_EQ(expected.count(c.undumped.arg(name)), 1);
            expected.remove(c.undumped.arg(name));
        }
        EXPECT_EQ(testdb::SchemaDump(db->name(), {u"--schema=v2"_s}).toStdString(), expected.toStdString());
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
