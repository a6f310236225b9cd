// The schema object editors over look-alike names: the delete buttons of the view,
// materialized view, sequence and rule editors, a comment compiled on a view and a
// materialized view, a rule compiled again, and their script output replayed. After each,
// the catalog shows exactly the chosen object changed; its twin and victim did not.
#include "relations/twinfixture.h"

#include "connection/fobject.h"
#include "controls/ktstdctl.h"
#include "editor/ktmemo.h"
#include "relations/fddlexec.h"
#include "schemaobj/fviewbase.h"
#include "schemaobj/schemaobj.h"

#include <QToolBar>

using namespace Qt::StringLiterals;
using testdb::TwinName;

namespace {

// Runs against a real server: conn opens the editors, db reads the catalog directly, and the base
// class supplies the schema, snapshots and comparisons. The helpers here build the paths under
// which a snapshot lists an object.
class SchemaObjectTwins : public TwinEditorTest {
protected:
    void SetUp() override
    {
        TwinEditorTest::SetUp();
        RegisterSchemaObjectEditors();
    }
    TfrmObjectEditor *open(int Code, const QString &Name, const QString &Table = QString())
    {
        // The cast gives null when no editor came back or it is of another class, so callers
        // assert on the result before using it. Table is needed for a rule, whose name is unique
        // only within its table.
        return qobject_cast<TfrmObjectEditor *>(conn->OpenObject(Code, u"w"_s, Name, omDefine, false, 0, -1, Table));
    }
    // The one index of schema w.
    static QString indexPath()
    {
        // The index is created without a name, so the server picks one and it has to be looked up.
        // This works only while schema w holds a single index.
        return db->scalar(u"SELECT 'w.' || quote_ident(relname) FROM pg_class WHERE relkind = 'i' "
                          "AND relnamespace = 'w'::regnamespace"_s);
    }
    static QString rulePath(const QString &Name)
    {
        // The server does the quoting, so the path matches the catalog's spelling. The name goes
        // in as a literal because it may contain quotes itself.
        return path(u"host"_s) + u"."_s + db->scalar(u"SELECT quote_ident("_s + QuoteLiteral(Name) + u")"_s);
    }
};

// One kind of object to test: sql creates the chosen object and its twin, table is filled only for
// a rule, and drop removes the chosen object alone.
struct TSchemaKind {
    const char *kind;
    int code;
    QString sql;
    QString table;
    QString drop;
};

QList<TSchemaKind> schemaKinds(const TwinName &t)
{
    // N is the chosen name and T its twin, both already quoted for use in SQL.
    const QString N = TwinEditorTest::sq(t.name), T = TwinEditorTest::sq(t.twin);
    const QString comment = u"E'it''s a \\\\ back'"_s;
    // The names are filled in by one arg call with several arguments, which replaces all places in
    // a single pass, so a name that itself holds %2 is not expanded again. The views have columns
    // called by both names, so a mix-up between columns would show as well.
    return {
        {"view", otView,
         u"CREATE VIEW w.%1 AS SELECT 1 AS %1, 2 AS %2; CREATE VIEW w.%2 AS SELECT 1 AS %1, 2 AS %2; "
         "COMMENT ON VIEW w.%1 IS %3; COMMENT ON COLUMN w.%1.%1 IS %3;"_s.arg(N, T, comment),
         QString(), u"DROP VIEW w."_s + N},
        {"materialized view", otMView,
         u"CREATE MATERIALIZED VIEW w.%1 AS SELECT 1 AS %1, 2 AS %2; "
         "CREATE MATERIALIZED VIEW w.%2 AS SELECT 1 AS %1, 2 AS %2; "
         "CREATE INDEX ON w.%1 (%1); COMMENT ON MATERIALIZED VIEW w.%1 IS %3;"_s.arg(N, T, comment),
         QString(), u"DROP MATERIALIZED VIEW w."_s + N},
        {"sequence", otSequence,
         u"CREATE TABLE w.host (%1 int, %2 int); CREATE SEQUENCE w.%1 OWNED BY w.host.%1; "
         "CREATE SEQUENCE w.%2 OWNED BY w.host.%2; SELECT nextval('w.%3'); COMMENT ON SEQUENCE w.%1 IS %4;"_s
             .arg(N, T, QString(N).replace(u"'"_s, u"''"_s), comment),
         QString(), u"DROP SEQUENCE w."_s + N},
        {"rule", otRule,
         u"CREATE TABLE w.host (c int); "
         "CREATE RULE %1 AS ON INSERT TO w.host DO INSTEAD NOTHING; "
         "CREATE RULE %2 AS ON UPDATE TO w.host DO INSTEAD NOTHING;"_s.arg(N, T),
         u"host"_s, u"DROP RULE "_s + N + u" ON w.host"_s},
    };
}

TEST_F(SchemaObjectTwins, DeleteButtonsDropTheChosenObjectOnly)
{
    for (const TwinName &t : testdb::twinNames())
        for (const TSchemaKind &k : schemaKinds(t)) {
            const QString what = QString::fromLatin1(k.kind) + u" "_s + QString::fromUtf8(t.label);
            makeSchema(k.sql);
            // Lists what may change. A rule's path runs through its table, the other kinds sit
            // directly in the schema.
            QStringList paths{k.table.isEmpty() ? path(t.name) : rulePath(t.name)};
            // A materialized view takes its index along.
            if (k.code == otMView)
                paths << indexPath();
            // Both the index path and the snapshot have to be taken before the delete, since the
            // index disappears together with its materialized view.
            const testdb::CatalogSnapshot before = snapshot();
            TfrmObjectEditor *e = open(k.code, t.name, k.table);
            ASSERT_NE(e, nullptr) << what.toStdString();
            pressDelete(e);
            EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s) << what.toStdString();
            expectOnly(before, paths, what);
            closeEditors();
        }
}

TEST_F(SchemaObjectTwins, CompiledChangesReachTheChosenObject)
{
    for (const TwinName &t : testdb::twinNames())
        for (const TSchemaKind &k : schemaKinds(t)) {
            // Sequences are skipped here; the delete and script tests go through all four kinds.
            if (k.code == otSequence)
                continue;
            const QString what = QString::fromLatin1(k.kind) + u" "_s + QString::fromUtf8(t.label);
            makeSchema(k.sql);
            const QString target = k.table.isEmpty() ? path(t.name) : rulePath(t.name);
            const testdb::CatalogSnapshot before = snapshot();
            TfrmObjectEditor *e = open(k.code, t.name, k.table);
            ASSERT_NE(e, nullptr) << what.toStdString();
            // Only editors built on TfrmViewBase have this comment box; for a rule the cast gives
            // null. The new text holds quotes and a backslash, so wrong escaping would change what
            // is stored.
            if (auto *view = qobject_cast<TfrmViewBase *>(e))
                view->txtComment->setText(u"new 'comment' \\"_s);
            // A rule is dropped and made again whatever changed.
            e->SetModified(true);
            const TCompiled compiled = compileWithPreview(e);
            expectSentAsShown(compiled, what);
            // Only the object itself may differ. Unlike in the delete test, a materialized view's
            // index is not listed, so it must stay as it was.
            expectOnly(before, {target}, what);
            closeEditors();
        }
}

// Lines deleted from the page of a view, which replaces the view where it stands: its
// comment, its column's comment and its reader's privilege leave the chosen view only.
TEST_F(SchemaObjectTwins, LinesDeletedFromAViewsPageTakeAwayFromTheChosenViewOnly)
{
    for (const TwinName &t : testdb::twinNames()) {
        const QString what = QString::fromUtf8(t.label);
        const QString reader = role(t.name, u"r"_s);
        QString sql;
        // Chosen view and twin get the same comments and the same grant, so a change that hit the
        // wrong one would be visible.
        for (const QString &name : {sq(t.name), sq(t.twin)})
            sql += u"CREATE VIEW w.%1 AS SELECT 1 AS %1; COMMENT ON VIEW w.%1 IS 'kept'; COMMENT ON COLUMN w.%1.%1 IS "
                   "'kept'; GRANT SELECT ON w.%1 TO %2;"_s.arg(name, sq(reader));
        makeSchema(sql);
        // Sums up a view in one string: its comment, its first column's comment and the number of
        // privileges held by anyone but the owner, with '-' for a missing comment. "kept kept 1"
        // is the start and "- - 0" means all three are gone.
        const auto held = [](const QString &Name) {
            return db->scalar(u"SELECT coalesce(obj_description(C.oid, 'pg_class'), '-') || ' ' || "
                              "coalesce(col_description(C.oid, 1), '-') || ' ' || (SELECT count(*) FROM "
                              "aclexplode(C.relacl) A WHERE A.grantee <> C.relowner) FROM pg_class C WHERE C.oid = "
                              "%1::regclass"_s.arg(QuoteLiteral(u"w."_s + sq(Name))));
        };
        // Without this check a setup that failed to store the comments or the grant could make the
        // later "- - 0" pass for nothing.
        ASSERT_EQ(held(t.name), u"kept kept 1"_s) << what.toStdString();
        const testdb::CatalogSnapshot before = snapshot();
        // Opened directly because the open helper goes to the definition page, while this test
        // edits the source page.
        auto *e = qobject_cast<TfrmViewBase *>(conn->OpenObject(otView, u"w"_s, t.name, omSource, false, 0, -1, {}));
        ASSERT_NE(e, nullptr) << what.toStdString();
        ASSERT_TRUE(activate(e)) << what.toStdString();
        testsupport::click(e->txtSource);
        // The grant is found by its reader, not by the word GRANT, as the page may hold other
        // grants.
        for (const QString &line : {u"COMMENT ON VIEW"_s, u"COMMENT ON COLUMN"_s, u" TO "_s + QuoteCatalogName(reader)}) {
            // Read again each round, since the previous deletion has moved the offsets.
            const QString shown = e->txtSource->GetText();
            const qsizetype found = shown.indexOf(line);
            ASSERT_GE(found, 0) << what.toStdString() << " " << line.toStdString() << "\n" << shown.toStdString();
            const qsizetype end = shown.indexOf(u"\n;"_s, found) + 2;
            // Selects whole lines, from the start of the statement's line through its semicolon
            // line and the line break after it. In "AB\nC D\n;\nE" with the match at 3, the
            // semicolon ends at 8, so the selection is 3 to 9 and "AB\nE" remains.
            e->txtSource->SetSel(int(shown.lastIndexOf(u'\n', found) + 1), int(end < shown.size() ? end + 1 : end));
            testsupport::keyTo(e, Qt::Key_Delete);
        }
        testsupport::click(e->tolCmd->widgetForAction(e->actCompile));
        // The catalog may be read only after the compile has finished.
        TfrmDDLExec::WaitProc();
        EXPECT_EQ(held(t.name), u"- - 0"_s) << what.toStdString();
        EXPECT_EQ(held(t.twin), u"kept kept 1"_s) << what.toStdString();
        expectOnly(before, {path(t.name)}, what);
        closeEditors();
    }
}

TEST_F(SchemaObjectTwins, ScriptOutputWritesTheChosenObject)
{
    for (const TwinName &t : testdb::twinNames())
        for (const TSchemaKind &k : schemaKinds(t)) {
            const QString what = QString::fromLatin1(k.kind) + u" "_s + QString::fromUtf8(t.label);
            makeSchema(k.sql);
            const QString target = k.table.isEmpty() ? path(t.name) : rulePath(t.name);
            const QString script = exported(k.code, u"w"_s, t.name, -1, k.table);
            // An empty script would leave nothing to replay, so it is ruled out first.
            ASSERT_FALSE(script.trimmed().isEmpty()) << what.toStdString();
            QStringList paths{target};
            // The materialized view's index comes back under its own name.
            if (k.code == otMView)
                paths << indexPath();
            // The drop statement goes along because the script has to make an object that is no
            // longer there. The index path was read beforehand, while the index still existed.
            expectScriptReplays(script, k.drop, paths, what);
        }
}

} // namespace
