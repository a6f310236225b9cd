// The object list's script output, its grants, and copy and paste, over every kind the
// list holds and every twin name, as the user runs them: select the item, take the menu's
// action, answer the dialogs. The written script, run again in place of the object, makes
// exactly that object under its exact name; a paste makes the copied object, from the
// right source, under the name asked, and sends what its preview showed.
#include "output/fsoption.h"
#include "output/output.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "connection/objlistitem.h"
#include "connection/objpaste.h"
#include "controls/ktstdctl.h"
#include "controls/ktradiogroup.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "platform/textcodec.h"
#include "programs/programs.h"
#include "relations/relations.h"
#include "schemaobj/schemaobj.h"
#include "scriptoutputfixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/twinkinds.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using testdb::exactIdent;
using testdb::exactLiteral;

// The roles of the server are shared with every test program running at the same time:
// these carry a tag of their own and stay twins (x_tag beside "x_tag").
QString taggedRole(const QString &name)
{
    const QString tag = QStringLiteral("_q42o");
    // A name that would outgrow the server's length keeps its end, where it differs
    // from its twin.
    if ((name + tag).toUtf8().size() > 63)
        return tag + name.right(63 - tag.size());
    return name.endsWith(u'"') && name.size() > 1 ? name.chopped(1) + tag + u'"' : name + tag;
}

// The catalog without the objects' identities (oids), so that an object made again by
// its script compares equal to the one it was written from.
testdb::CatalogSnapshot withoutIdentities(const testdb::CatalogSnapshot &snapshot)
{
    static const QStringList byOid = {"schema", "relation", "routine", "type", "constraint",
                                      "trigger",  "rule",     "policy",  "role", "tablespace"};
    testdb::CatalogSnapshot stripped;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        const QString kind = it.key().section(u' ', 0, 0);
        stripped.insert(it.key(), byOid.contains(kind) ? it.value().section(u' ', 1) : it.value());
    }
    return stripped;
}

// A statement's text with its white space made single blanks.
QString normalized(const QString &text)
{
    return text.simplified();
}

class ObjectTwins : public ScriptOutputTest {
protected:
    static void SetUpTestSuite()
    {
        ScriptOutputTest::SetUpTestSuite();
        QStringList sql;
        for (const QString &name : testdb::twinNameSet())
            sql << QStringLiteral("DO $$ BEGIN CREATE ROLE %1; EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                       .arg(exactIdent(taggedRole(name)));
        db->exec(sql.join(u';'));
    }
    static void TearDownTestSuite()
    {
        QStringList sql;
        for (const QString &name : testdb::twinNameSet())
            sql << QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(exactIdent(taggedRole(name)));
        db->exec(sql.join(u';'));
        ScriptOutputTest::TearDownTestSuite();
    }
    // Shows a schema's objects and selects the one of a kind and name (a routine also by
    // its pg_proc row); false when the list has no such item.
    bool select(const testdb::TwinKind &kind, const QString &schema, const QString &name)
    {
        // The schema may be newer than the tree.
        conn->ShowTree();
        if (!showObjects(conn, {schema}))
            return false;
        const QTreeWidgetItem *chosen = testdb::chooseTwinItem(conn->lstObject, *db, kind, schema, name);
        return chosen && conn->SelectedObjectCount() == 1;
    }

    // Runs the list's script output into one file, with the objects' privileges.
    QString scriptSelection(const QString &file)
    {
        runScriptOutput(file, {true, true, true});
        return DecodeText(LoadBinaryFile(file), TTextEncoding::UTF8);
    }

    // Privileges of two twin roles on an object of a kind that has them.
    void grantToTwins(const testdb::TwinKind &kind, const QString &schema, const QString &name)
    {
        const QString object = testdb::twinSql(kind.signature, schema, name);
        QString target;
        QStringList privileges;
        switch (kind.code) {
        case otTable:
        case otView:
        case otMView:
            target = QStringLiteral("TABLE ") + testdb::twinSql("%S.%N", schema, name);
            privileges = {QStringLiteral("SELECT"), QStringLiteral("INSERT")};
            break;
        case otSequence:
            target = QStringLiteral("SEQUENCE ") + testdb::twinSql("%S.%N", schema, name);
            privileges = {QStringLiteral("USAGE"), QStringLiteral("SELECT")};
            break;
        case otFunction:
        case otAggregate:
            target = QStringLiteral("FUNCTION ") + object;
            privileges = {QStringLiteral("EXECUTE"), QStringLiteral("EXECUTE")};
            break;
        case otProcedure:
            target = QStringLiteral("PROCEDURE ") + object;
            privileges = {QStringLiteral("EXECUTE"), QStringLiteral("EXECUTE")};
            break;
        case otType:
            target = QStringLiteral("TYPE ") + testdb::twinSql("%S.%N", schema, name);
            privileges = {QStringLiteral("USAGE"), QStringLiteral("USAGE")};
            break;
        default:
            return;
        }
        ASSERT_TRUE(db->exec(QStringLiteral("GRANT %1 ON %2 TO %3; GRANT %4 ON %2 TO %5 WITH GRANT OPTION")
                                 .arg(privileges[0], target, exactIdent(taggedRole(name)), privileges[1],
                                      exactIdent(taggedRole(testdb::twinOf(name))))));
    }

};

// Each object's script, with its privileges to twin roles, run again in place of the
// object, makes the very object it was written from, and nothing else changes.
TEST_F(ObjectTwins, ScriptOutputWritesTheExactObjectUnderItsExactName)
{
    QList<testdb::TwinKind> kinds = testdb::twinKinds();
    // A table whose parts read from the catalog carry the twin names: a column's default,
    // check, comment and index, and a constraint named like its column.
    kinds.append({"table with named parts", otTable, "", "",
                  "CREATE TABLE %S.%N (%N int DEFAULT 1 CONSTRAINT %N CHECK (%N > 0), %W text DEFAULT 'w', "
                  "n int PRIMARY KEY); COMMENT ON COLUMN %S.%N.%N IS 'the column'; "
                  "CREATE INDEX ON %S.%N (%N, %W)",
                  "DROP TABLE %S.%N", "%N", ""});
    // A view whose query reads the view itself, and a foreign table with its options and
    // comment, each written by a script of its own kind.
    kinds.append({"view that reads itself", otView, "", "",
                  "CREATE VIEW %S.%N AS SELECT 1 AS %N, 'w'::text AS %W; "
                  "CREATE OR REPLACE VIEW %S.%N AS SELECT %N, %W FROM %S.%N",
                  "DROP VIEW %S.%N", "%N", ""});
    kinds.append({"foreign table", otTable,
                  "CREATE EXTENSION IF NOT EXISTS file_fdw; "
                  "CREATE SERVER IF NOT EXISTS twin_fs FOREIGN DATA WRAPPER file_fdw",
                  "",
                  "CREATE FOREIGN TABLE %S.%N (%N int OPTIONS (force_null 'true'), %W text) SERVER twin_fs "
                  "OPTIONS (filename '/dev/null', format 'csv'); COMMENT ON FOREIGN TABLE %S.%N IS 'outside'",
                  "DROP FOREIGN TABLE %S.%N", "%N", ""});
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        const testdb::TwinKind &kind = kinds[k];
        const QString schema = QStringLiteral("so%1").arg(k);
        // One kind at a time: the fewer objects, the quicker each look at the catalog.
        ASSERT_TRUE(testdb::makeTwinObjects(*db, kind, schema));
        const auto dropKind = qScopeGuard([&] { db->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema)); });
        for (const char *conforming : {"on", "off"}) {
            const QString setting = QStringLiteral("SET standard_conforming_strings = ") + QLatin1String(conforming);
            conn->ExecuteSQL(setting);
            for (const testdb::TwinName &t : testdb::twinNames()) {
                SCOPED_TRACE(std::string(kind.label) + ", " + t.label + ", standard_conforming_strings " + conforming);
                testdb::remakeTwinObject(*db, kind, schema, t.name);
                grantToTwins(kind, schema, t.name);
                const testdb::CatalogSnapshot before = testdb::catalogSnapshot(*db);
                ASSERT_TRUE(select(kind, schema, t.name));
                const QString file = tmp.filePath(QStringLiteral("one.sql"));
                const QString script = scriptSelection(file);
                ASSERT_FALSE(script.trimmed().isEmpty());
                ASSERT_TRUE(db->exec(testdb::twinSql(kind.drop, schema, t.name)));
                EXPECT_TRUE(db->exec(setting + u';' + script)) << script.toStdString();
                EXPECT_EQ(testdb::catalogChanges(withoutIdentities(before),
                                                 withoutIdentities(testdb::catalogSnapshot(*db))),
                          QStringList())
                    << script.toStdString();
                // Whatever happened, the object is there for the rows that follow.
                db->exec(QStringLiteral("DO $$ BEGIN EXECUTE ")
                         + exactLiteral(testdb::twinSql(kind.create, schema, t.name, t.twin))
                         + QStringLiteral("; EXCEPTION WHEN OTHERS THEN NULL; END $$"));
            }
        }
    }
}

// A copied object pasted into another schema under its own name: the script makes there
// exactly the parts the copied object has (its columns of their own types, a table with
// the rows of its own source), nothing else changes, and what the execution window ran
// is what the preview showed. Under either string setting.
TEST_F(ObjectTwins, PasteMakesTheCopiedObjectFromItsOwnSource)
{
    QStringList shown;
    RegisterDDLPreview([this, &shown](QStringList &Script, const QString &, const QString &) {
        shown = Script;
        // From here on the session sends what the preview showed.
        conn->dbsMain.ClearTrace();
        return true;
    });
    // The execution window waits to be closed even after a clean run: the test reads
    // what it sent before it closes it.
    testsupport::ScopedValue<bool> keepOpen(Option.CloseDDL, false);
    // Indexes and constraints are not copied; a rule stays on its own table.
    const QList<TObjType> pasted = {otTable, otView, otMView, otSequence, otFunction, otProcedure, otAggregate,
                                    otType, otTrigger};
    const QList<testdb::TwinKind> &kinds = testdb::twinKinds();
    const QStringList names = testdb::twinNameSet();
    for (const char *conforming : {"on", "off"}) {
        conn->ExecuteSQL(QStringLiteral("SET standard_conforming_strings = ") + QLatin1String(conforming));
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            const testdb::TwinKind &kind = kinds[k];
            if (!pasted.contains(kind.code))
                continue;
            const QString source = QStringLiteral("ps%1%2").arg(k).arg(QLatin1String(conforming));
            const QString target = QStringLiteral("pt%1%2").arg(k).arg(QLatin1String(conforming));
            ASSERT_TRUE(testdb::makeTwinObjects(*db, kind, source));
            // The target has what the objects hang on, none of the objects themselves.
            QStringList prepare{QStringLiteral("CREATE SCHEMA ") + exactIdent(target)};
            if (*kind.setup)
                prepare << testdb::twinSql(kind.setup, target, QString());
            if (*kind.prepare)
                for (const QString &n : names)
                    prepare << testdb::twinSql(kind.prepare, target, n);
            ASSERT_TRUE(db->exec(prepare.join(u';')));
            const auto dropKind = qScopeGuard(
                [&] { db->exec(QStringLiteral("DROP SCHEMA %1 CASCADE; DROP SCHEMA %2 CASCADE").arg(source, target)); });
            for (const testdb::TwinName &t : testdb::twinNames()) {
                SCOPED_TRACE(std::string(kind.label) + ", " + t.label + ", standard_conforming_strings " + conforming);
                const testdb::TwinObject object = testdb::remakeTwinObject(*db, kind, source, t.name);
                if (kind.code == otTable) {
                    for (const QString &n : {t.name, t.twin})
                        ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM %1; INSERT INTO %1 (n) VALUES (%2)")
                                                 .arg(testdb::twinSql("%S.%N", source, n))
                                                 .arg(names.indexOf(n))));
                }
                const testdb::CatalogSnapshot before = testdb::catalogSnapshot(*db);
                QStringList expected;
                for (QString key : object.keys)
                    expected << QStringLiteral("+ ") + key.replace(source + u'.', target + u'.');
                expected.sort();

                ASSERT_TRUE(select(kind, source, t.name));
                conn->Action(QStringLiteral("actCopy"))->trigger();
                ASSERT_EQ(CopyList().size(), 1);
                conn->ShowTree();
                ASSERT_TRUE(showObjects(conn, {target}));
                // The name offered is the copied object's; left so, the copy keeps it.
                const QString caption =
                    QString::fromUtf8(kind.caption) == QLatin1String("%N") ? t.name : QString::fromUtf8(kind.caption);
                sink.answerWith(IDOK, caption, {true, true});
                if (kind.code == otTable)
                    for (const QStringList &row :
                         db->rows(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = %1 AND "
                                                 "tablename = %2 ORDER BY indexname")
                                      .arg(exactLiteral(source), exactLiteral(t.name))))
                        sink.answerWith(IDOK, row.value(0));
                shown.clear();
                conn->dbsMain.SetTraceEnabled(true);
                // The execution window stays until the user closes it, once it has run;
                // what the session sent until then is what the window ran.
                QStringList sentByWindow;
                QTimer closer;
                closer.setInterval(20);
                QObject::connect(&closer, &QTimer::timeout, [this, &sentByWindow] {
                    if (TfrmDDLExec *w = TfrmDDLExec::Current(); w && w->EndProc() && !w->Running()) {
                        sentByWindow = conn->dbsMain.TraceTexts();
                        w->close();
                    }
                });
                closer.start();
                conn->Action(QStringLiteral("actPaste"))->trigger();
                closer.stop();
                conn->dbsMain.SetTraceEnabled(false);
                ASSERT_FALSE(shown.isEmpty());
                const QString script = shown.join(u'\n');
                const QString preview = normalized(script);
                ASSERT_FALSE(sentByWindow.isEmpty());
                for (const QString &sent : std::as_const(sentByWindow)) {
                    const QString statement = normalized(sent).remove(QRegularExpression(QStringLiteral(";$")));
                    static const QRegularExpression control(
                        QStringLiteral("^(SAVEPOINT|RELEASE|ROLLBACK|BEGIN|START TRANSACTION|COMMIT)\\b"),
                        QRegularExpression::CaseInsensitiveOption);
                    if (statement.contains(control))
                        continue;
                    EXPECT_TRUE(preview.contains(statement)) << statement.toStdString() << "\n" << script.toStdString();
                }
                const testdb::CatalogSnapshot after = testdb::catalogSnapshot(*db);
                EXPECT_EQ(testdb::catalogChanges(before, after), expected) << script.toStdString();
                // Each column of its own type: the copy is of this object, not of its twin.
                for (const QString &key : std::as_const(expected)) {
                    if (!key.startsWith(QLatin1String("+ column ")))
                        continue;
                    QString from = key.mid(2);
                    from.replace(target + u'.', source + u'.');
                    EXPECT_EQ(after.value(key.mid(2)), before.value(from)) << key.toStdString();
                }
                if (kind.code == otTable) {
                    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(n::text, ',') FROM ")
                                         + testdb::twinSql("%S.%N", target, t.name)),
                              QString::number(names.indexOf(t.name)))
                        << script.toStdString();
                }
            }
        }
    }
    RegisterDDLPreview({});
}

} // namespace
