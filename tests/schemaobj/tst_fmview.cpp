// The materialized-view editor on the test server: the export replayed to the same
// materialized view (definition, population, storage settings, indexes, privileges,
// comments), the re-creation from the source page keeping its indexes, privileges and all
// else it carries, a re-creation refused while views read it and one that fails rolled
// back, refresh, the define page's changes, rows never edited and the TOAST target.
#include "schemaobj/viewfixture.h"
#include "support/activeframe.h"
#include "support/pgdump.h"
#include "support/scopedvalue.h"

#include "connection/objeditors.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "controls/rdata.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "relations/frastorage.h"
#include "relations/tabledata.h"
#include "schemaobj/fmview.h"

#include <QAction>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// Tests share one schema s for the whole suite, and most leave their materialized views behind. A
// new test therefore needs view names of its own, or its CREATE fails on one already there.
class MViewEditor : public ViewEditorTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // The 20 rows are counted again on the data page in DefinePageRefreshAndRows, so changing
        // the number here breaks that test. Column b is text, which gives the views that select it
        // a TOAST table.
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE ROLE mv_reader;
            CREATE ROLE "Mv Writer";
            CREATE TABLE s.t (a int, b text);
            INSERT INTO s.t SELECT g, 'row ' || g FROM generate_series(1, 20) g;
        )sql"_s);
    }
    static void TearDownTestSuite()
    {
        // Roles belong to the whole server, not to one database, so they have to be removed here.
        // The server refuses to drop a role that still owns objects or holds privileges, and
        // mv_reader owns views such as s.theirs and mc.rc, so DROP OWNED comes first for both
        // roles.
        db->exec(u"DROP OWNED BY mv_reader; DROP OWNED BY \"Mv Writer\"; DROP ROLE mv_reader; DROP ROLE \"Mv Writer\""_s);
        DDLExecTest::TearDownTestSuite();
    }
    void TearDown() override
    {
        // Editors left open by a test are released before the base fixture's own teardown runs.
        releaseAll<TfrmMView>();
        ViewEditorTest::TearDown();
    }
    // Reaches only schema s; a view elsewhere, such as mc.rc, is opened through open directly. An
    // empty name opens the editor for a new materialized view.
    TfrmMView *openMView(const QString &name, TOpenMode mode = omDefine)
    {
        return open<TfrmMView>(otMView, u"s"_s, name, mode);
    }
    // The oid tells a re-creation from a change in place: DROP and CREATE give the relation a new
    // one, while ALTER keeps it. Tests read it before and after a compile to learn which of the
    // two happened.
    static QString oid(const QString &name) { return db->scalar(u"SELECT "_s + relation(u"s"_s, name) + u"::oid"_s); }
};

// Exported, dropped and replayed, each is what it was.
TEST_F(MViewEditor, ExportReplaysToTheSameMaterializedView)
{
    // The cases add what a plain definition would not show. A ';' inside a string literal must not
    // end the statement, the REVOKE leaves the owner with less than the default privileges, and
    // the indexes include one that is partial, on an expression and under a quoted name.
    const struct {
        const char *what;
        // The bare name as the catalog holds it, while create spells it as SQL: Odd "mv" here is
        // "Odd ""mv""" there.
        QString name;
        QString create;
    } cases[] = {
        {"plain", u"plain"_s, u"CREATE MATERIALIZED VIEW s.plain AS SELECT a, b FROM s.t"_s},
        {"not populated", u"empty"_s, u"CREATE MATERIALIZED VIEW s.empty AS SELECT a FROM s.t WITH NO DATA"_s},
        {"indexes, privileges and comments", u"full"_s,
         u"CREATE MATERIALIZED VIEW s.full AS SELECT a, b, ';' AS semi FROM s.t; "
         "CREATE UNIQUE INDEX full_a ON s.full (a); CREATE INDEX \"Full B\" ON s.full (lower(b)) WHERE a > 3; "
         "COMMENT ON INDEX s.full_a IS 'key'; "
         "GRANT SELECT ON s.full TO mv_reader; GRANT SELECT, INSERT ON s.full TO \"Mv Writer\" WITH GRANT OPTION; "
         "REVOKE DELETE ON s.full FROM CURRENT_USER; "
         "COMMENT ON MATERIALIZED VIEW s.full IS 'it''s full'; COMMENT ON COLUMN s.full.b IS 'bee'"_s},
        {"storage settings and a hostile name", u"Odd \"mv\""_s,
         u"CREATE MATERIALIZED VIEW s.\"Odd \"\"mv\"\"\" WITH (autovacuum_enabled = false, fillfactor = 70) AS "
         "SELECT a FROM s.t"_s},
        {"owned by another role, with privileges", u"theirs"_s,
         u"CREATE MATERIALIZED VIEW s.theirs AS SELECT a FROM s.t; ALTER MATERIALIZED VIEW s.theirs OWNER TO mv_reader; "
         "GRANT SELECT ON s.theirs TO \"Mv Writer\""_s},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(db->exec(c.create)) << c.what;
        // Taken before the export and the drop, this is the state the replayed script has to
        // reach.
        const QString before = held(u"s"_s, c.name);
        const QString script = exported(otMView, u"s"_s, c.name);
        // Stops the test before the DROP if the export came back empty or begins with anything
        // else.
        ASSERT_TRUE(script.startsWith(u"CREATE MATERIALIZED VIEW "_s)) << c.what << script.toStdString();
        // The drop takes indexes, privileges and comments along, so whatever is found after the
        // replay can only have come from the script.
        ASSERT_TRUE(db->exec(u"DROP MATERIALIZED VIEW s."_s + QuoteIdent(c.name, true))) << c.what;
        ASSERT_TRUE(db->exec(script)) << c.what << "\n" << script.toStdString();
        EXPECT_EQ(held(u"s"_s, c.name).toStdString(), before.toStdString()) << c.what << "\n" << script.toStdString();
    }
}

// Compiled from its source page it is made anew, with its indexes and privileges.
TEST_F(MViewEditor, SourceRecreationKeepsIndexesAndPrivileges)
{
    ASSERT_TRUE(db->exec(u"CREATE MATERIALIZED VIEW s.re AS SELECT a, b FROM s.t; CREATE INDEX re_a ON s.re (a); "
                         "GRANT SELECT ON s.re TO mv_reader"_s));
    const QString before = held(u"s"_s, u"re"_s);
    const QString oldOid = oid(u"re"_s);
    TfrmMView *e = openMView(u"re"_s, omSource);
    ASSERT_NE(e, nullptr);
    // Marks the editor as changed without touching the text, so the source is compiled exactly as
    // the page loaded it.
    e->SetModified(true);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    // A new oid proves that the view really was dropped and created. Without this check the
    // comparison below would also pass if the compile had done nothing.
    EXPECT_NE(oid(u"re"_s), oldOid);
    EXPECT_EQ(held(u"s"_s, u"re"_s).toStdString(), before.toStdString());
}

// Everything a materialized view carries comes back when its source page makes it anew:
// the schema's dump is what it was. The page shows the statements that give it back before
// they run, and its twin "rc" beside rc is not touched.
TEST_F(MViewEditor, SourceRecreationKeepsAllItCarries)
{
    // A schema of its own keeps the dump down to these two views. The twin's name includes the
    // quotation marks, so it is a different object from rc. The index column with a statistics
    // target is an expression without a usable name and is addressed by its number, 2.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA mc;
        CREATE MATERIALIZED VIEW mc.rc AS SELECT a, b FROM s.t;
        CREATE MATERIALIZED VIEW mc."""rc""" AS SELECT a, b FROM s.t;
        CREATE UNIQUE INDEX "rc A" ON mc.rc (a);
        CREATE INDEX rc_expr ON mc.rc (a, lower(b));
        ALTER INDEX mc.rc_expr ALTER COLUMN 2 SET STATISTICS 44;
        ALTER INDEX mc.rc_expr DEPENDS ON EXTENSION plpgsql;
        ALTER MATERIALIZED VIEW mc.rc CLUSTER ON "rc A";
        ALTER MATERIALIZED VIEW mc.rc ALTER COLUMN b SET STATISTICS 66;
        ALTER MATERIALIZED VIEW mc.rc DEPENDS ON EXTENSION plpgsql;
        ALTER MATERIALIZED VIEW mc.rc OWNER TO mv_reader;
        GRANT SELECT (b) ON mc.rc TO "Mv Writer";
        GRANT SELECT ON mc.rc TO "Mv Writer" WITH GRANT OPTION;
        COMMENT ON MATERIALIZED VIEW mc.rc IS 'carried';
        COMMENT ON MATERIALIZED VIEW mc."""rc""" IS 'twin';
    )sql"_s));
    const QString before = testdb::SchemaDump(db->name(), {u"--schema=mc"_s});
    // Guards the final comparison: if the dump left this clause out, both dumps would agree even
    // though the dependency had been lost.
    ASSERT_TRUE(before.contains(u"DEPENDS ON EXTENSION"_s));
    const QString oldOid = db->scalar(u"SELECT 'mc.rc'::regclass::oid"_s);
    TfrmMView *e = open<TfrmMView>(otMView, u"mc"_s, u"rc"_s, omSource);
    ASSERT_NE(e, nullptr);
    // The key presses below are sent as a user would make them, so the window has to be the active
    // one first.
    ASSERT_TRUE(activate(e));
    testsupport::showPageOf(e->txtSource);
    const QString text = e->txtSource->GetText();
    EXPECT_TRUE(text.contains(u"CLUSTER ON \"rc A\""_s)) << text.toStdString();
    // The column's target is 66 and the index's is 44, so this match cannot be satisfied by the
    // index's statement.
    EXPECT_TRUE(text.contains(u"SET STATISTICS 66"_s)) << text.toStdString();
    testsupport::click(e->txtSource->viewport());
    // Ctrl+End and one space make a real edit at the very end of the text, which marks the editor
    // as modified but leaves the meaning of the SQL as it was.
    testsupport::keyTo(e, Qt::Key_End, Qt::ControlModifier);
    testsupport::keyTo(e, Qt::Key_Space);
    ASSERT_TRUE(e->Modified());
    // Compiles through the toolbar button and returns the text of the preview, so the statements
    // can be checked as the user saw them.
    const QString shown = compileByClick(e->tolCmd->widgetForAction(e->actCompile));
    EXPECT_TRUE(shown.contains(u"DROP MATERIALIZED VIEW"_s)) << shown.toStdString();
    // The word occurs only in the comment of the view named "rc" with its quotes, so finding it
    // would mean that the wrong object's properties were gathered.
    EXPECT_FALSE(shown.contains(u"twin"_s)) << shown.toStdString();
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_NE(db->scalar(u"SELECT 'mc.rc'::regclass::oid"_s), oldOid);
    EXPECT_EQ(testdb::SchemaDump(db->name(), {u"--schema=mc"_s}).toStdString(), before.toStdString());
}

// Every storage option the server holds, the TOAST table's too, comes back when the source
// page makes the materialized view anew and when its export is replayed.
TEST_F(MViewEditor, EveryStorageOptionSurvivesRecreationAndExport)
{
    // The server stores an option with the toast. prefix on the TOAST table and without the
    // prefix. That is why autovacuum_enabled=false is expected after the slash below and not among
    // the view's own options.
    ASSERT_TRUE(db->exec(u"CREATE MATERIALIZED VIEW s.opt WITH (fillfactor = 70, autovacuum_vacuum_threshold = 100, "
                         "parallel_workers = 2, toast.autovacuum_enabled = false) AS SELECT a, b FROM s.t"_s));
    // Reads the view's options and its TOAST table's in one string, separated by a slash. The left
    // join and the '-' keep the result from turning null when there is no TOAST table or it has no
    // options.
    const auto options = [] {
        return db->scalar(u"SELECT array_to_string(c.reloptions, ',') || ' / ' || coalesce(array_to_string(x.reloptions, "
                          "','), '-') FROM pg_class c LEFT JOIN pg_class x ON x.oid = c.reltoastrelid WHERE c.oid = "_s
                          + relation(u"s"_s, u"opt"_s));
    };
    const QString before = options();
    EXPECT_EQ(before, u"fillfactor=70,autovacuum_vacuum_threshold=100,parallel_workers=2 / autovacuum_enabled=false"_s);
    const QString oldOid = oid(u"opt"_s);
    TfrmMView *e = openMView(u"opt"_s, omSource);
    ASSERT_NE(e, nullptr);
    e->SetModified(true);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    EXPECT_NE(oid(u"opt"_s), oldOid);
    EXPECT_EQ(options(), before) << e->txtSource->GetText().toStdString();

    // The export is taken from the view the editor has just made anew, so it also depends on the
    // first half having kept the options.
    const QString script = exported(otMView, u"s"_s, u"opt"_s);
    ASSERT_TRUE(db->exec(u"DROP MATERIALIZED VIEW s.opt"_s));
    ASSERT_TRUE(db->exec(script)) << script.toStdString();
    EXPECT_EQ(options(), before) << script.toStdString();
}

// Views that read it would go with it: the re-creation names them and runs nothing; a new
// definition the server refuses leaves the old one in place.
TEST_F(MViewEditor, RecreationRefusedOrFailedKeepsTheOld)
{
    // Two readers are needed to show that the message lists each dependent view on a line of its
    // own, qualified by its schema.
    ASSERT_TRUE(db->exec(u"CREATE MATERIALIZED VIEW s.base AS SELECT a FROM s.t; "
                         "CREATE VIEW s.reader AS SELECT a FROM s.base; CREATE VIEW s.reader2 AS SELECT count(*) FROM s.base"_s));
    const QString oldOid = oid(u"base"_s);
    TfrmMView *e = openMView(u"base"_s, omSource);
    ASSERT_NE(e, nullptr);
    e->SetModified(true);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"次のオブジェクトが依存しているため、作り直せません。\ns.reader\ns.reader2"_s);
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
    // The unchanged oid shows that the refusal came before any DROP took effect, and the editor
    // stays modified so that the user's change is still pending.
    EXPECT_EQ(oid(u"base"_s), oldOid);
    EXPECT_TRUE(e->Modified());

    // With the readers gone the dependency no longer stops the compile, and the next failure comes
    // from the server itself.
    ASSERT_TRUE(db->exec(u"DROP VIEW s.reader; DROP VIEW s.reader2"_s));
    // The statement parses but names a column s.t does not have, so the CREATE is refused.
    e->txtSource->SetText(u"CREATE MATERIALIZED VIEW s.base AS SELECT a, nosuchcolumn FROM s.t\n;\n"_s);
    e->Compile(nullptr);
    EXPECT_TRUE(sink.last().Text.contains(u"nosuchcolumn"_s)) << sink.last().Text.toStdString();
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONERROR);
    // Making the view anew drops it first, so the old oid can only still be there if the failed
    // CREATE took the DROP back with it. The error icon, unlike the warning above, marks a refusal
    // by the server.
    EXPECT_EQ(oid(u"base"_s), oldOid);
    EXPECT_TRUE(e->Modified());
}

// One view is followed through the editor: comments set on the define page, a refresh each way,
// then the rows. The order matters, because the server cannot read a materialized view that is not
// populated.
TEST_F(MViewEditor, DefinePageRefreshAndRows)
{
    // Held at true for this test and then restored, so the disabled update button checked at the
    // end cannot be put down to the option being off.
    ScopedValue<bool> editable(Option.UpdateMode, true);
    ASSERT_TRUE(db->exec(u"CREATE MATERIALIZED VIEW s.m AS SELECT a FROM s.t"_s));
    TfrmMView *e = openMView(u"m"_s);
    ASSERT_NE(e, nullptr);
    // The 24 characters are the kind, the separator, the qualified name and the space after it;
    // the rest of the title is left open.
    EXPECT_EQ(e->windowTitle().left(24), u"MATERIALIZED VIEW - s.m "_s);
    e->txtComment->setText(u"mv comment"_s);
    e->grdColumn->SetCells(vgComment, 1, u"the a"_s);
    e->SetModified(true);
    // Only the two comments differ from what was loaded, so the script holds no DROP or CREATE.
    // Each statement is followed by a list entry of its own for the semicolon.
    EXPECT_EQ(e->BuildScript(), QStringList({u"COMMENT ON MATERIALIZED VIEW \"s\".\"m\" IS 'mv comment'"_s, u";"_s,
                                             u"COMMENT ON COLUMN \"s\".\"m\".\"a\" IS 'the a'"_s, u";"_s}));
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    // Skips the first six fields of the held description and compares the rest, which are the
    // view's comment and then its column comments.
    EXPECT_EQ(held(u"s"_s, u"m"_s).section(u" | "_s, 6), u"mv comment | a=the a"_s);

    // Refreshed without data, then with it.
    sink.answerWith(IDYES, QString(), {true});
    // The answer is queued beforehand because the action asks while it runs. The true in it
    // chooses WITH NO DATA, as the catalog shows below, and the false in the second round brings
    // the rows back.
    e->actSendCommandExecute();
    EXPECT_EQ(sink.last().Text, u"REFRESHコマンドを送信しました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT relispopulated FROM pg_class WHERE oid = "_s + relation(u"s"_s, u"m"_s)), u"f"_s);
    EXPECT_TRUE(exported(otMView, u"s"_s, u"m"_s).contains(u"\r\nWITH NO DATA\r\n;"_s));
    sink.answerWith(IDYES, QString(), {false});
    e->actSendCommandExecute();
    EXPECT_EQ(db->scalar(u"SELECT relispopulated FROM pg_class WHERE oid = "_s + relation(u"s"_s, u"m"_s)), u"t"_s);

    // Its rows are shown, never edited.
    e->pagObject->setCurrentWidget(e->tabData);
    EXPECT_EQ(e->fraTableData->fraData->qryData->RecordCount(), 20);
    EXPECT_FALSE(e->fraTableData->fraData->btnUpdate->isEnabled());
    EXPECT_FALSE(e->fraTableData->fraData->btnUpdate->isChecked());
    EXPECT_FALSE(e->actDelete->isEnabled());
}

// The server makes a TOAST table only if a column can hold long values. An int column alone gives
// none, a text column does, and the storage page has to offer the target accordingly.
TEST_F(MViewEditor, TheToastTargetFollowsTheToastTable)
{
    ASSERT_TRUE(db->exec(u"CREATE MATERIALIZED VIEW s.ints AS SELECT a FROM s.t; "
                         "CREATE MATERIALIZED VIEW s.texts AS SELECT b FROM s.t"_s));
    const struct {
        QString name;
        bool toast;
    } cases[] = {{u"ints"_s, false}, {u"texts"_s, true}};
    for (const auto &c : cases) {
        TfrmMView *e = openMView(c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->fraStorage->HasToastTarget(), c.toast) << c.name.toStdString();
    }
}

TEST_F(MViewEditor, ANewOneFromTypedSourceWithoutPreview)
{
    ScopedValue<bool> preview(Option.ShowDDL, true);
    // The empty name makes this an editor for an object that does not exist yet.
    TfrmMView *e = openMView(QString());
    ASSERT_NE(e, nullptr);
    e->txtName->setText(u"fresh"_s);
    // Setting the text in code does not leave the field, so the exit handler is called by hand.
    // The source page then carries the typed name, quoted, in its template.
    e->txtNameExit();
    EXPECT_EQ(TextToLines(e->txtSource->GetText()).mid(0, 2),
              QStringList({u"CREATE MATERIALIZED VIEW \"s\".\"fresh\""_s, u"AS SELECT"_s}));
    e->txtSource->SetText(u"CREATE MATERIALIZED VIEW s.fresh AS SELECT a FROM s.t\n;\n"_s);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    // After the successful compile the editor stands for an existing object, which the deletion
    // below relies on.
    EXPECT_FALSE(e->IsNew());
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_matviews WHERE matviewname = 'fresh'"_s), u"1"_s);

    // Deleted with CASCADE: the view reading it goes too.
    ASSERT_TRUE(db->exec(u"CREATE VIEW s.on_fresh AS SELECT a FROM s.fresh"_s));
    // The true is the tick that asks for CASCADE. Without it the server would refuse the drop,
    // since on_fresh reads the view.
    sink.answerWith(IDYES, QString(), {true});
    e->actDeleteExecute();
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_class WHERE relname IN ('fresh', 'on_fresh')"_s), u"0"_s);
}

// The storage page's changes are altered in place: the autovacuum setting, the tablespace
// alone as exactly its statement.
TEST_F(MViewEditor, StoragePageChangesAreAlteredInPlace)
{
    ASSERT_TRUE(db->exec(u"CREATE MATERIALIZED VIEW s.st AS SELECT a FROM s.t"_s));
    const QString oldOid = oid(u"st"_s);
    TfrmMView *e = openMView(u"st"_s);
    ASSERT_NE(e, nullptr);
    e->pagObject->setCurrentWidget(e->tabStorage);
    e->fraStorage->cmbTBS->setCurrentText(u"pg_default"_s);
    e->SetModified(true);
    // Checked before the other storage fields are touched, so that the script can hold nothing but
    // the tablespace statement.
    EXPECT_EQ(e->BuildScript(), QStringList({u"ALTER MATERIALIZED VIEW \"s\".\"st\" SET TABLESPACE \"pg_default\""_s, u";"_s}));

    e->fraStorage->chkAutoVacuum->setChecked(true);
    e->fraStorage->txtRel[0]->setText(u"123"_s);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    // Looks for the typed value alone and does not tie the test to the parameter that the first
    // field stands for.
    EXPECT_TRUE(db->scalar(u"SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = "_s + relation(u"s"_s, u"st"_s))
                    .contains(u"=123"_s));
    // The same oid shows that the storage change was made by ALTER, and the editor also stays on
    // the page the user was on.
    EXPECT_EQ(oid(u"st"_s), oldOid);
    EXPECT_EQ(e->pagObject->currentWidget(), e->tabStorage);
}

// Scripted together (twin and Japanese names, indexes with comments, privileges, storage
// parameters, not populated, owned by another role, one gone meanwhile, under each
// column-list and storage option), each materialized view writes the text it writes
// alone, read ahead per schema: no statement per materialized view.
TEST_F(MViewEditor, ReadAheadWritesTheSameTextWithoutStatementsPerView)
{
    // The names are chosen to break careless quoting or lookup: a schema with a semicolon and a
    // quotation mark, x beside X differing only in case, Japanese names, and a view whose name
    // reads like SQL. That last view has no columns at all.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA "M;""x";
        CREATE MATERIALIZED VIEW "M;""x".x AS SELECT a AS "列""1", b FROM s.t WHERE a > 1;
        CREATE MATERIALIZED VIEW "M;""x"."X" WITH (fillfactor = 60, toast.autovacuum_enabled = false)
            AS SELECT b FROM s.t WITH NO DATA;
        CREATE MATERIALIZED VIEW "M;""x"."日本語" AS SELECT a, b, ';' AS semi FROM s.t;
        CREATE UNIQUE INDEX "索引" ON "M;""x"."日本語" (a);
        CREATE INDEX "Low B" ON "M;""x"."日本語" (lower(b)) WHERE a > 3;
        COMMENT ON INDEX "M;""x"."索引" IS 'it''s the key';
        COMMENT ON MATERIALIZED VIEW "M;""x"."日本語" IS '注釈';
        COMMENT ON COLUMN "M;""x"."日本語".b IS 'bee';
        GRANT SELECT ON "M;""x"."日本語" TO mv_reader;
        GRANT SELECT, INSERT ON "M;""x"."日本語" TO "Mv Writer" WITH GRANT OPTION;
        CREATE MATERIALIZED VIEW s.ahead_theirs AS SELECT a FROM s.t;
        ALTER MATERIALIZED VIEW s.ahead_theirs OWNER TO mv_reader;
        CREATE INDEX ahead_theirs_a ON s.ahead_theirs (a);
        CREATE MATERIALIZED VIEW s."a;drop table victim;--" AS SELECT;
    )sql"_s));
    const struct {
        const char *schema;
        const char *name;
    } cases[] = {
        {"M;\"x", "x"},     {"M;\"x", "X"},         {"M;\"x", "日本語"}, {"s", "ahead_theirs"},
        {"s", "gone meanwhile"}, {"s", "a;drop table victim;--"},
    };
    // All four combinations of the two options run, and the texts written alone are collected
    // again for each, because the options may change them.
    for (const bool columnList : {false, true})
        for (const bool storage : {false, true}) {
            const ScopedValue listOption(ScriptOption.ViewCol, columnList);
            const ScopedValue storageOption(ScriptOption.Storage, storage);
            QList<TObjectEditorArgs> objects;
            QStringList alone;
            for (const auto &c : cases) {
                TObjectEditorArgs args;
                args.ObjectType = otMView;
                args.Schema = QString::fromUtf8(c.schema);
                args.ObjectName = QString::fromUtf8(c.name);
                objects << args;
                // Collected before the read-ahead exists, so these texts come from separate
                // queries and serve as the standard.
                alone << exported(otMView, args.Schema, args.ObjectName);
                EXPECT_EQ(alone.last().isEmpty(), args.ObjectName == u"gone meanwhile"_s) << c.name;
            }
            conn->dbsMain.SetTraceEnabled(true);
            conn->dbsMain.ClearTrace();
            {
                // The read-ahead lives to the end of this block, and the exports to be compared
                // have to run inside it.
                const TScriptPrefetch prefetch(conn, objects);
                // The views lie in two schemas, so the limit below is twice five statements plus
                // the two for the search path, 12 in all.
                const qsizetype ahead = conn->dbsMain.TraceTexts().size();
                // At most five statements per schema, whatever the number of views, and the
                // run's search path narrowed once (two statements).
                EXPECT_LE(ahead, 12) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
                for (qsizetype i = 0; i < objects.size(); ++i) {
                    // The trace grows with each statement, so its length before and after one
                    // export shows whether that export asked the server.
                    const qsizetype before = conn->dbsMain.TraceTexts().size();
                    EXPECT_EQ(exported(otMView, objects[i].Schema, objects[i].ObjectName), alone[i])
                        << cases[i].name << " " << columnList << storage;
                    // Only the one that is not there asks the server.
                    EXPECT_EQ(conn->dbsMain.TraceTexts().size() > before, objects[i].ObjectName == u"gone meanwhile"_s)
                        << cases[i].name << "\n"
                        << conn->dbsMain.TraceTexts().mid(before).join(u"\n"_s).toStdString();
                }
            }
            conn->dbsMain.SetTraceEnabled(false);
        }
    // The twin written alone is exactly itself.
    const QString twin = exported(otMView, u"M;\"x"_s, u"X"_s);
    // X was created without data and x with the condition a > 1. Finding that condition here would
    // mean the two names had been confused by ignoring case.
    EXPECT_TRUE(twin.contains(u"WITH NO DATA"_s)) << twin.toStdString();
    EXPECT_FALSE(twin.contains(u"a > 1"_s)) << twin.toStdString();
}

} // namespace
