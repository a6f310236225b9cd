// The object list's script output of routines, types, domains, views, materialized views,
// sequences, triggers, indexes, constraints and rules, run into an empty database: what
// comes back is what the server held (pg_dump of the schema in both compared), though the
// session that wrote the script searched that very schema; the list holds no row for what
// another object writes; and the run says which objects it could not write.
#include "output/fsoption.h"
#include "output/output.h"

#include "connection/fobject.h"
#include "connection/fobjectact.h"
#include "connection/objlistitem.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/textcodec.h"
#include "programs/programs.h"
#include "output/scriptrun.h"
#include "relations/ddlexecfixture.h"
#include "relations/relations.h"
#include "schemaobj/schemaobj.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Another role than the one the tests log on with: the objects it owns must come back as
// its own. Roles belong to the whole server; the name is this file's own.
const QString OwnerRole = QStringLiteral("objscripts_owner_h51");

struct Item {
    TObjType kind;
    const char *name;
};

QString inSchema(const char *sql, const QString &schema)
{
    return QString::fromUtf8(sql).replace(QStringLiteral("%S"), schema).replace(QStringLiteral("%R"), OwnerRole);
}

class ObjectScripts : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        db->exec(QStringLiteral("DO $$ BEGIN CREATE ROLE %1; EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                     .arg(OwnerRole));
    }
    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterRelationEditors();
        RegisterSchemaObjectEditors();
        RegisterProgramEditors();
        RegisterOutputWindows();
        DDLExecTest::SetUp();
        saved = ScriptOption;
        savedEncoding = Option.Encoding;
        Option.Encoding = 2;
    }
    void TearDown() override
    {
        ScriptOption = saved;
        Option.Encoding = savedEncoding;
        DDLExecTest::TearDown();
    }

    // Logs on in Schema, so that the session's search path finds its objects by bare
    // names, and shows the schema's objects.
    void showSchema(const QString &schema)
    {
        conn = logon(values(schema));
        ASSERT_NE(conn, nullptr);
        ASSERT_EQ(conn->dbsMain.ExecSQLScalar(QStringLiteral("SHOW search_path")).toString(), schema);
        conn->ShowTree();
        ASSERT_TRUE(showObjects(conn, {schema}));
    }
    // The list's items as "KIND name".
    QStringList listed() const
    {
        QStringList items;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = conn->lstObject->topLevelItem(i);
            items << GetObjTypeName(ItemImageIndex(item)) + u' ' + item->text(0);
        }
        return items;
    }
    // Selects exactly the items named; false when one is not listed.
    bool select(const QList<Item> &items)
    {
        int found = 0;
        for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = conn->lstObject->topLevelItem(i);
            bool chosen = false;
            for (const Item &wanted : items)
                chosen = chosen
                         || (ItemImageIndex(item) == wanted.kind && item->text(0) == QString::fromUtf8(wanted.name));
            item->setSelected(chosen);
            found += chosen;
        }
        return found == items.size();
    }
    // Runs the list's script output of the selection into one file, with the objects'
    // privileges and every object's schema; the file's text.
    QString scriptSelection()
    {
        const QString file = tmp.filePath(QStringLiteral("objects.sql"));
        QFile::remove(file);
        return testsupport::scriptSelectionInto(conn, file);
    }
    // pg_dump's schema-only text of one schema of a database of the test server.
    static QString dump(const QString &database, const QString &schema)
    {
        const testdb::ServerParams &s = db->server();
        const QString bin = qEnvironmentVariable("TESSALY_TEST_PGBIN");
        QProcess pgDump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), s.password);
        pgDump.setProcessEnvironment(env);
        pgDump.start(bin.isEmpty() ? QStringLiteral("pg_dump") : bin + QStringLiteral("/pg_dump"),
                     {QStringLiteral("--schema-only"), QStringLiteral("-n"), schema, QStringLiteral("-h"), s.host,
                      QStringLiteral("-p"), QString::number(s.port), QStringLiteral("-U"), s.user, database});
        EXPECT_TRUE(pgDump.waitForFinished(60000));
        EXPECT_EQ(pgDump.exitCode(), 0) << pgDump.readAllStandardError().toStdString();
        // Newer dumps fence their text with a key of their own, new each run.
        QStringList lines = QString::fromUtf8(pgDump.readAllStandardOutput()).split(u'\n');
        lines.removeIf([](const QString &line) {
            return line.startsWith(QLatin1String("\\restrict ")) || line.startsWith(QLatin1String("\\unrestrict "));
        });
        return lines.join(u'\n');
    }

    // The lines of one text the other lacks, "- " for Before's and "+ " for After's.
    static QStringList changedLines(const QString &Before, const QString &After)
    {
        const QStringList before = Before.split(u'\n'), after = After.split(u'\n');
        QStringList changes;
        for (const QString &line : before)
            if (!after.contains(line))
                changes << QStringLiteral("- ") + line;
        for (const QString &line : after)
            if (!before.contains(line))
                changes << QStringLiteral("+ ") + line;
        return changes;
    }

    TScriptOption saved;
    int savedEncoding = 2;
    QTemporaryDir tmp;
};

// Each group of objects, in a schema of its own that the writing session searches, is
// written by the list's script output and run into an empty database that holds only what
// the objects stand on, under the server's default search path: the schema comes back as
// it was, with the objects' attributes, comments, owners and privileges.
TEST_F(ObjectScripts, WhatTheScriptMakesInAnEmptyDatabaseIsWhatTheServerHeld)
{
    const struct {
        const char *label;
        const char *base;   // in both databases
        const char *made;   // only in the source: the script makes it
        QList<Item> items;
    } cases[] = {
        {"routines: signature types of the schema, attributes, comment, owner, grant of RETURNS TABLE",
         "CREATE SCHEMA %S; CREATE TYPE %S.money_t AS (amount numeric, cur text)",
         "CREATE FUNCTION %S.f_attr(a %S.money_t, b int DEFAULT 2) RETURNS %S.money_t LANGUAGE sql STABLE STRICT "
         "SECURITY DEFINER PARALLEL SAFE LEAKPROOF COST 5 SET work_mem = '1MB' AS 'SELECT a';"
         "COMMENT ON FUNCTION %S.f_attr(%S.money_t, int) IS 'attributes';"
         "ALTER FUNCTION %S.f_attr(%S.money_t, int) OWNER TO %R;"
         "CREATE FUNCTION %S.f_tab(a text) RETURNS TABLE (x int, y %S.money_t) LANGUAGE sql AS "
         "'SELECT 1, NULL::%S.money_t';"
         "REVOKE EXECUTE ON FUNCTION %S.f_tab(text) FROM PUBLIC; GRANT EXECUTE ON FUNCTION %S.f_tab(text) TO %R;"
         "CREATE PROCEDURE %S.p_keep(m %S.money_t) LANGUAGE sql AS 'SELECT 1'",
         {{otFunction, "f_attr"}, {otFunction, "f_tab"}, {otProcedure, "p_keep"}}},
        {"types: range with its options and multirange, enum, composite, domains",
         "CREATE SCHEMA %S; CREATE FUNCTION %S.f8diff(float8, float8) RETURNS float8 LANGUAGE sql IMMUTABLE "
         "AS 'SELECT $1 - $2'",
         "CREATE TYPE %S.floatrange AS RANGE (subtype = float8, subtype_diff = %S.f8diff, "
         "multirange_type_name = %S.floatranges);"
         "CREATE TYPE %S.mood AS ENUM ('sad', 'ok');"
         "CREATE DOMAIN %S.mood_d AS %S.mood CONSTRAINT not_sad CHECK (VALUE <> 'sad');"
         "CREATE TYPE %S.pair AS (m %S.mood, r %S.floatrange);"
         "CREATE DOMAIN %S.posint AS int DEFAULT 1 NOT NULL CONSTRAINT con_check CHECK (VALUE > 0)",
         {{otType, "floatrange"}, {otType, "mood"}, {otType, "mood_d"}, {otType, "pair"}, {otType, "posint"}}},
        {"relations' objects: views, materialized view and its index, index, sequence, trigger, rule, exclusion",
         "CREATE SCHEMA %S; CREATE TABLE %S.t (a int, b text, r int4range);"
         "CREATE FUNCTION %S.twice(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1 * 2';"
         "CREATE FUNCTION %S.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'",
         "CREATE VIEW %S.v AS SELECT %S.twice(a) AS a2, b FROM %S.t; COMMENT ON VIEW %S.v IS 'view';"
         "CREATE MATERIALIZED VIEW %S.mv AS SELECT a, b FROM %S.t; CREATE INDEX mv_a ON %S.mv (%S.twice(a));"
         "CREATE INDEX ix_t ON %S.t (%S.twice(a));"
         // A sequence a column owns is given to it by its table's script (the table
         // editor's tests); here a sequence of its own, with its options.
         "CREATE SEQUENCE %S.seq_a START 5 INCREMENT 3 MAXVALUE 900 CYCLE;"
         "CREATE TRIGGER tr BEFORE INSERT ON %S.t FOR EACH ROW WHEN (%S.twice(NEW.a) > 0) EXECUTE FUNCTION %S.trg();"
         "CREATE RULE r_del AS ON DELETE TO %S.t WHERE %S.twice(OLD.a) > 100 DO INSTEAD NOTHING;"
         "ALTER TABLE %S.t ADD CONSTRAINT no_overlap EXCLUDE USING gist (r WITH &&)",
         {{otView, "v"},
          {otMView, "mv"},
          {otIndex, "mv_a"},
          {otIndex, "ix_t"},
          {otSequence, "seq_a"},
          {otTrigger, "tr"},
          {otRule, "r_del"},
          {otConstraint, "no_overlap"},
          {otIndex, "no_overlap"}}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString schema = QStringLiteral("objscr%1").arg(++n);
        ASSERT_TRUE(db->exec(inSchema(c.base, schema) + u';' + inSchema(c.made, schema)));
        showSchema(schema);
        ASSERT_TRUE(select(c.items)) << listed().join(u'\n').toStdString();
        const QString script = scriptSelection();
        EXPECT_EQ(sink.last().Text, QStringLiteral("スクリプトが出力されました。"));
        testdb::FreshDatabase empty(QStringLiteral("objscripts_empty"));
        ASSERT_TRUE(empty.ok());
        ASSERT_TRUE(empty.exec(inSchema(c.base, schema)));
        EXPECT_TRUE(empty.exec(script)) << script.toStdString();
        EXPECT_EQ(changedLines(dump(db->name(), schema), dump(empty.name(), schema)).join(u'\n').toStdString(), "")
            << script.toStdString();
        conn->close();
    }
}

// What the server derives from another object, or what a partition inherits from its
// partitioned parent, has no row of its own: its owner writes it, and deleting it alone is
// refused by the server.
TEST_F(ObjectScripts, TheListHoldsNoRowForWhatAnotherObjectWrites)
{
    const QString schema = QStringLiteral("objscr_rows");
    ASSERT_TRUE(db->exec(inSchema(
        "CREATE SCHEMA %S; CREATE TYPE %S.floatrange AS RANGE (subtype = float8);"
        "CREATE DOMAIN %S.posint AS int CONSTRAINT con_check CHECK (VALUE > 0);"
        "CREATE TABLE %S.ident (id int GENERATED ALWAYS AS IDENTITY (SEQUENCE NAME %S.my_ident_seq), k int UNIQUE);"
        "CREATE FUNCTION %S.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
        "CREATE TABLE %S.pt (a int, b int REFERENCES %S.ident (k)) PARTITION BY RANGE (a);"
        "CREATE TABLE %S.pt1 PARTITION OF %S.pt FOR VALUES FROM (0) TO (10);"
        "CREATE INDEX pt_b ON %S.pt (b);"
        "CREATE TRIGGER pt_tr AFTER INSERT ON %S.pt FOR EACH ROW EXECUTE FUNCTION %S.trg()",
        schema)));
    showSchema(schema);
    const QStringList items = listed();
    // The derived objects are not there; their owners are.
    for (const char *derived : {"FUNCTION floatrange", "FUNCTION floatranges", "FUNCTION floatmultirange",
                                "TYPE floatmultirange", "CONSTRAINT con_check", "SEQUENCE my_ident_seq",
                                "INDEX pt1_b_idx"})
        EXPECT_FALSE(items.contains(QString::fromUtf8(derived))) << derived << "\n" << items.join(u'\n').toStdString();
    for (const char *own : {"TYPE floatrange", "TYPE posint", "INDEX pt_b", "CONSTRAINT pt_b_fkey", "TABLE pt1"})
        EXPECT_TRUE(items.contains(QString::fromUtf8(own))) << own << "\n" << items.join(u'\n').toStdString();
    // The partition's copies of the trigger and the foreign key carry the parent's names:
    // one row each, the parent's.
    EXPECT_EQ(items.count(QStringLiteral("TRIGGER pt_tr")), 1) << items.join(u'\n').toStdString();
    EXPECT_EQ(items.count(QStringLiteral("CONSTRAINT pt_b_fkey")), 1) << items.join(u'\n').toStdString();
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = conn->lstObject->topLevelItem(i);
        if (ItemImageIndex(item) == otTrigger || item->text(0) == QStringLiteral("pt_b_fkey")) {
            EXPECT_EQ(ItemEditorTable(item), QStringLiteral("pt")) << item->text(0).toStdString();
        }
    }
}

// An object the run could not write (another session dropped it meanwhile) is named, and
// the run does not say that its script was written.
TEST_F(ObjectScripts, AnObjectLeftUnwrittenIsNamedInsteadOfSuccess)
{
    const QString schema = QStringLiteral("objscr_gone");
    ASSERT_TRUE(db->exec(inSchema("CREATE SCHEMA %S; CREATE VIEW %S.kept AS SELECT 1 AS one;"
                                  "CREATE VIEW %S.gone AS SELECT 2 AS two",
                                  schema)));
    showSchema(schema);
    ASSERT_TRUE(select({{otView, "kept"}, {otView, "gone"}}));
    ASSERT_TRUE(db->exec(inSchema("DROP VIEW %S.gone", schema)));
    const QString script = scriptSelection();
    EXPECT_TRUE(script.contains(QStringLiteral("kept"))) << script.toStdString();
    EXPECT_EQ(sink.last().Text.toStdString(),
              (QStringLiteral("次のオブジェクトのスクリプトは出力されませんでした。\nVIEW ")
               + QuoteCatalogName(schema, QStringLiteral("gone")))
                  .toStdString());
}

} // namespace
