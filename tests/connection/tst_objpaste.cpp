// Copy and paste of objects: the rewrite of an object's DDL to its new schema and name,
// the copy list, and pastes on the server whose results equal their sources, or leave
// the target as it was when a statement fails.
#include "connfixture.h"
#include "support/qtprint.h"

#include "support/scopedvalue.h"
#include "support/twinkinds.h"

#include "connection/objeditors.h"
#include "connection/objpaste.h"
#include "controls/ktcomctrls.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

TEST(PasteScript, HeadsBodiesAndIndexes)
{
    // The expected spellings, such as the quoted "NewF", hold with UseLowerName off, so the test
    // sets it rather than rely on what ran before.
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    // The order is old schema, old name, new schema, new name, so this one turns s.f into t.g.
    const TPasteNames sToT{"s", "f", "t", "g"};
    // Names are given as the catalog holds them, without SQL quoting, while Script and Expected
    // are SQL text. A table whose name is "t", quotes included, therefore appears in a script as
    // """t""": each inner quote is doubled and one pair is put around the whole. Several rows rest
    // on that difference, as the plain name t would be another object.
    const struct {
        const char *What;
        TObjType Code;
        TPasteNames Names;
        QStringList Script;
        // Pairs of old and new names for keys and indexes, again in catalog form. An index without
        // a pair keeps its name, as "CREATE INDEX other" does in the table row.
        QList<TIndexRename> Renames;
        // When set, an INSERT that reads from the old table is expected as the last line. It must
        // follow the CREATE TABLE, and it is the one place where the old schema and name stay in
        // that script.
        bool Data;
        QStringList Expected;
    } cases[] = {
        {"a function moves to the new schema and name, its body's qualifiers too",
         otFunction,
         sToT,
         {"CREATE OR REPLACE FUNCTION s.f(a s.dom)", "RETURNS int AS $$ SELECT s.h(a) $$"},
         {},
         false,
         {"CREATE OR REPLACE FUNCTION t.g(a t.dom)", "RETURNS int AS $$ SELECT t.h(a) $$"}},
        {"a new name with capitals after an unquoted lower-case name is quoted",
         otFunction,
         {"s", "f", "t", "NewF"},
         {"CREATE OR REPLACE FUNCTION s.f(integer)"},
         {},
         false,
         {"CREATE OR REPLACE FUNCTION t.\"NewF\"(integer)"}},
        {"a new name that is no plain identifier is quoted",
         otFunction,
         {"s", "f", "t", "x; DROP TABLE y"},
         {"CREATE OR REPLACE FUNCTION s.f(integer)"},
         {},
         false,
         {"CREATE OR REPLACE FUNCTION t.\"x; DROP TABLE y\"(integer)"}},
        {"inside the quotes of the old name the new name is written as quoted text",
         otFunction,
         {"s", "Old", "t", "New\"X"},
         {"CREATE OR REPLACE FUNCTION s.\"Old\"(integer)"},
         {},
         false,
         {"CREATE OR REPLACE FUNCTION t.\"New\"\"X\"(integer)"}},
        {"a quoted schema",
         otFunction,
         {"My S", "f", "T 2", "g"},
         {"CREATE OR REPLACE FUNCTION \"My S\".f()"},
         {},
         false,
         {"CREATE OR REPLACE FUNCTION \"T 2\".g()"}},
        {"a trigger's head carries only its name", otTrigger, {"s", "tg", "t", "tg2"},
         {"CREATE TRIGGER tg", "BEFORE INSERT ON s.x"}, {}, false, {"CREATE TRIGGER tg2", "BEFORE INSERT ON t.x"}},
        {"a view's head is written anew", otView, {"s", "v", "t", "w"}, {"CREATE VIEW s.v", "AS SELECT 1"}, {}, false,
         {"CREATE VIEW t.w", "AS SELECT 1"}},
        {"a rule keeps its table", otRule, {"s", "r", "t", "r2"}, {"CREATE RULE r AS ", "ON INSERT TO s.x DO NOTHING"},
         {}, false, {"CREATE RULE r2 AS ", "ON INSERT TO s.x DO NOTHING"}},
        {"a table's key and index take their new names, and its rows follow",
         otTable,
         {"s", "t_src", "t", "t_copy"},
         {"CREATE TABLE s.t_src", "(", "  x integer,", "  CONSTRAINT t_src_pkey PRIMARY KEY (x)", ");",
          "CREATE INDEX t_src_y", "ON s.t_src", "(y);", "CREATE INDEX other"},
         {{"t_src_pkey", "t_copy_pkey"}, {"t_src_y", "t_copy_y"}},
         true,
         {"CREATE TABLE t.t_copy", "(", "  x integer,", "  CONSTRAINT t_copy_pkey PRIMARY KEY (x)", ");",
          "CREATE INDEX t_copy_y", "ON t.t_copy", "(y);", "CREATE INDEX other",
          "INSERT INTO t.t_copy SELECT * FROM s.t_src"}},
        {"a name that looks quoted is that name, in its head and in the rows' source",
         otTable,
         {"s", "\"t\"", "d", "\"t\""},
         {"CREATE TABLE s.\"\"\"t\"\"\"", "(", "  x integer", ");"},
         {},
         true,
         {"CREATE TABLE d.\"\"\"t\"\"\"", "(", "  x integer", ");",
          "INSERT INTO d.\"\"\"t\"\"\" SELECT * FROM s.\"\"\"t\"\"\""}},
        {"a leading quote in the name",
         otFunction,
         {"s", "\"lead", "t", "\"lead"},
         {"CREATE OR REPLACE FUNCTION s.\"\"\"lead\"(integer)", "RETURNS int AS $$ SELECT 1 $$"},
         {},
         false,
         {"CREATE OR REPLACE FUNCTION t.\"\"\"lead\"(integer)", "RETURNS int AS $$ SELECT 1 $$"}},
        {"the twin beside the name in the head is left alone",
         otFunction,
         {"s", "\"x\"", "t", "\"x\""},
         {"CREATE OR REPLACE FUNCTION s.\"\"\"x\"\"\"(a s.x)"},
         {},
         false,
         {"CREATE OR REPLACE FUNCTION t.\"\"\"x\"\"\"(a t.x)"}},
        {"only the schema qualifier moves, never a word that holds its letters",
         otFunction,
         sToT,
         {"CREATE OR REPLACE FUNCTION s.f()", "RETURNS int AS $$ select sum(s) from s.h, pass 's.x' $$"},
         {},
         false,
         {"CREATE OR REPLACE FUNCTION t.g()", "RETURNS int AS $$ select sum(s) from t.h, pass 's.x' $$"}},
        {"a trigger named like its twin",
         otTrigger,
         {"s", "\"tg\"", "t", "\"tg\""},
         {"CREATE TRIGGER \"\"\"tg\"\"\"", "BEFORE INSERT ON s.x"},
         {},
         false,
         {"CREATE TRIGGER \"\"\"tg\"\"\"", "BEFORE INSERT ON t.x"}},
        {"a key and an index whose names look quoted",
         otTable,
         {"s", "\"t\"", "d", "c"},
         {"CREATE TABLE s.\"\"\"t\"\"\"", "(", "  CONSTRAINT \"\"\"t\"\"_pkey\" PRIMARY KEY (x)", ");",
          "CREATE INDEX \"\"\"t\"\"_y\"", "ON s.\"\"\"t\"\"\"", "(y);", "CREATE INDEX \"t\"\"_y\""},
         {{"\"t\"_pkey", "c_pkey"}, {"\"t\"_y", "c_y"}},
         false,
         {"CREATE TABLE d.c", "(", "  CONSTRAINT c_pkey PRIMARY KEY (x)", ");", "CREATE INDEX c_y", "ON d.c", "(y);",
          "CREATE INDEX \"t\"\"_y\""}},
        {"a package body follows its head",
         otPackage,
         {"s", "pk", "t", "pk2"},
         {"CREATE OR REPLACE PACKAGE s.pk", "IS END;", "CREATE OR REPLACE PACKAGE BODY s.pk", "IS END;"},
         {},
         false,
         {"CREATE OR REPLACE PACKAGE t.pk2", "IS END;", "CREATE OR REPLACE PACKAGE BODY t.pk2", "IS END;"}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and What tells which
    // row failed.
    for (const auto &c : cases)
        EXPECT_EQ(PasteScript(c.Script, c.Code, c.Names, c.Renames, c.Data), c.Expected) << c.What;
}

// A table's DDL as an editor writes it: the head, the columns and key, then each index
// over two lines; written for the table itself, whatever new name is asked.
void writeTable(TfrmObject *o, const TObjectEditorArgs &a, QIODevice &s)
{
    // quote_ident runs on the server, so a name with capitals or quotes still resolves to the
    // right table. The condition attnum > 0 leaves out system columns such as ctid, and ordering
    // by attnum keeps the columns in table order, which INSERT ... SELECT * relies on.
    TDBQuery *q = o->OpenSQL(QStringLiteral("SELECT string_agg(quote_ident(attname) || ' ' || format_type(atttypid, "
                                            "atttypmod), ', ' ORDER BY attnum) FROM pg_attribute WHERE attrelid = "
                                            "(quote_ident(:S) || '.' || quote_ident(:N))::regclass AND attnum > 0"),
                             {a.Schema, a.ObjectName});
    // An aggregate without GROUP BY returns one row even when nothing matches, so the field can be
    // read without testing for a row first. The text is copied out before the query is closed.
    const QString columns = q->Fields(0)->AsString();
    o->qryExec->Close();
    if (columns.isEmpty())
        return;
    const QString table = QuoteCatalogName(a.Schema, a.ObjectName);
    // The key is always on x, so a table pasted in these tests needs a column x, and also y when
    // indexes are scripted. The names built from _pkey and _y must match those of the source's own
    // indexes, because the paste finds the names to replace in this text. For t_src they are
    // t_src_pkey, which PostgreSQL also picks for an unnamed primary key, and t_src_y.
    QStringList lines = {"CREATE TABLE " + table, "(", columns + ",",
                         "CONSTRAINT " + QuoteCatalogName(a.ObjectName + "_pkey") + " PRIMARY KEY (x)", ")", ";"};
    // Reads the global option at the time of the call, so the index is written according to what
    // the paste has set by then.
    if (ScriptOption.Index)
        lines << "CREATE INDEX " + QuoteCatalogName(a.ObjectName + "_y") << "ON " + table << "(y)" << ";";
    s.write(EncodeText(lines.join("\r\n"), TTextEncoding::UTF16LE));
}

class Paste : public ConnectionTest {
protected:
    // Messages of the statements that failed while a pasted script ran. A test that pastes more
    // than once clears the list before each paste.
    QStringList errors;
    void SetUp() override
    {
        ConnectionTest::SetUp();
        Option.UseLowerName = false;
        // Supplies just the script writer for tables; the other slot stays empty because no test
        // here opens an editor.
        RegisterObjectEditor(otTable, {}, &writeTable);
        // Stands in for the script window and runs the pasted script at once on the object
        // window's connection, so a test can look at the server as soon as the action returns.
        RegisterScriptWindow(
            [this](TfrmObject *o, const QStringList &script) {
                try {
                    o->ExecuteSQL(script, false);
                } catch (const EDBError &e) {
                    // The message is kept for the test, and the exception goes on to the paste,
                    // which must learn of the failure to end as it would with the real window.
                    errors << e.message();
                    throw;
                }
            },
            [] {});
    }
    void TearDown() override
    {
        // The registrations are global and outlive the fixture. The script handler captures this,
        // so leaving it in place would let a later test call into a destroyed object.
        RegisterObjectEditor(otTable, {}, {});
        RegisterScriptWindow({}, {});
        // The copy list is shared by the whole program, so entries left here would be offered to
        // the next test's paste.
        CopyList().clear();
        ConnectionTest::TearDown();
    }
    // Sets the state of each row, so whatever was selected before and is not named gets
    // deselected. A name that is not in the list is passed over silently; the tests check the size
    // of the copy list afterwards.
    static void select(TfrmObject *w, const QStringList &names)
    {
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
            w->lstObject->topLevelItem(i)->setSelected(names.contains(w->lstObject->topLevelItem(i)->text(0)));
    }
    // The shape of a table: its columns and types, its indexes' definitions without
    // their names, its rows.
    QString fingerprint(const QString &table) const
    {
        // The table's name is put into the SQL as it stands, so callers pass it schema-qualified
        // and already quoted. Cutting each index definition up to USING removes the index and
        // table names, which differ between source and copy: for t_src the key leaves "btree (x)".
        // Rows are ordered by their text because a table has no order of its own.
        return db->scalar(QStringLiteral(
                              "SELECT (SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ', ' "
                              "ORDER BY attnum) FROM pg_attribute WHERE attrelid = '%1'::regclass AND attnum > 0) "
                              "|| ' | ' || (SELECT string_agg(regexp_replace(pg_get_indexdef(indexrelid), '^.* USING ', "
                              "''), ', ' ORDER BY 1) FROM pg_index WHERE indrelid = '%1'::regclass) "
                              "|| ' | ' || (SELECT string_agg(t::text, ',' ORDER BY t::text) FROM %1 t)")
                              .arg(table));
    }
};

TEST_F(Paste, ATableWithItsIndexesAndRowsEqualsItsSource)
{
    // The value b'c holds a quote, which a copy made through badly built literals would spoil.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA p_src; CREATE SCHEMA p_dst; CREATE TABLE p_src.t_src (x int PRIMARY KEY, y text);"
        "CREATE INDEX t_src_y ON p_src.t_src (y); INSERT INTO p_src.t_src VALUES (1, 'a'), (2, 'b''c')")));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    ASSERT_TRUE(showObjects(w, {"p_src"}));
    // The schema node lists tables and indexes together, so both can be selected at once. The
    // index is there to show what happens to an object that cannot be copied by itself.
    select(w, {"t_src", "t_src_y"});
    w->Action(QStringLiteral("actCopy"))->trigger();
    // Just the table enters the copy list. The message checked next says that the selection held
    // objects that cannot be copied, yet the clipboard text still names both.
    ASSERT_EQ(CopyList().size(), 1);
    EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral("コピーできないオブジェクトが選択されていました。")));
    QStringList clip = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // Sorted because the order of the names on the clipboard is not part of what is tested.
    clip.sort();
    EXPECT_EQ(clip, QStringList({"t_src", "t_src_y"}));

    ASSERT_TRUE(showObjects(w, {"p_dst"}));
    // The paste works through the global ScriptOption, which writeTable reads, so a copy is kept
    // to check that the user's settings are back afterwards.
    const TScriptOption before = ScriptOption;
    // Answers are queued before the action is triggered, since the prompts come up while it runs.
    // They are used in order: the table's new name with both choices on, then the key's name, then
    // the index's.
    sink.answerWith(IDOK, QStringLiteral("t_copy"), {true, true});
    sink.answerWith(IDOK, QStringLiteral("t_copy_pkey"));
    sink.answerWith(IDOK, QStringLiteral("t_copy_y"));
    w->Action(QStringLiteral("actPaste"))->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(fingerprint(QStringLiteral("p_dst.t_copy")), fingerprint(QStringLiteral("p_src.t_src")));
    // The fingerprint leaves index names out, so they are checked here against the names answered
    // above.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY 1) FROM pg_indexes WHERE "
                                        "schemaname = 'p_dst'")),
              QStringLiteral("t_copy_pkey,t_copy_y"));
    EXPECT_EQ(ScriptOption.Owner, before.Owner);
    EXPECT_EQ(ScriptOption.Index, before.Index);
}

// Pasted into its own schema, a table's indexes cannot keep their names: those offered
// follow the new table's name and are free, so that the paste runs as offered.
TEST_F(Paste, IntoItsOwnSchemaTheOfferedIndexNamesAreFree)
{
    // The offered names serve both as the user's answers and as the expected proposals. In the
    // second case sm_y would become sm2_y, but a table of that name exists, and tables and indexes
    // share one set of names within a schema, so sm2_y1 is offered.
    const struct {
        const char *what;
        QString table, copy, taken;
        QStringList offered;
    } cases[] = {
        {"the table's name in each index follows the copy's", u"big"_s, u"big_copy"_s, QString(),
         {u"big_copy_pkey"_s, u"big_copy_y"_s}},
        {"a name another relation holds gets a number", u"sm"_s, u"sm2"_s, u"sm2_y"_s, {u"sm2_pkey"_s, u"sm2_y1"_s}},
        {"a quoted twin name", u"\"tw\""_s, u"\"tw\"_c"_s, QString(), {u"\"tw\"_c_pkey"_s, u"\"tw\"_c_y"_s}},
        {"a name of other letters", u"日本語"_s, u"日本語_写"_s, QString(), {u"日本語_写_pkey"_s, u"日本語_写_y"_s}},
    };
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA same"_s));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Quoting the exact name keeps the quotes of "tw" as part of the name on the server;
        // unquoted text would create the plain table tw.
        const QString table = u"same."_s + testdb::exactIdent(c.table);
        ASSERT_TRUE(db->exec(u"CREATE TABLE %1 (x int PRIMARY KEY, y text); CREATE INDEX %2 ON %1 (y);"_s.arg(
            table, testdb::exactIdent(c.table + u"_y"_s))));
        // The blocking table has to exist before the paste, as the proposals are made against what
        // the schema holds at that time.
        if (!c.taken.isEmpty()) {
            ASSERT_TRUE(db->exec(u"CREATE TABLE same."_s + testdb::exactIdent(c.taken) + u" (z int)"_s));
        }
        ASSERT_TRUE(showObjects(w, {"same", "TABLE"}));
        select(w, {c.table});
        w->Action(QStringLiteral("actCopy"))->trigger();
        // The list is not cleared between cases, so a size of 1 from the second case on also shows
        // that a new copy replaces the one before.
        ASSERT_EQ(CopyList().size(), 1);
        ASSERT_TRUE(showObjects(w, {"same"}));
        // The user takes every name as offered.
        sink.answerWith(IDOK, c.copy, {true, true});
        for (const QString &name : c.offered)
            sink.answerWith(IDOK, name);
        // The sink keeps the requests of earlier cases, so the position is remembered and just the
        // prompts of this paste are read below.
        const qsizetype asked = sink.requests().size();
        errors.clear();
        w->Action(QStringLiteral("actPaste"))->trigger();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        QStringList offered;
        // The text compared means "new index name"; the filter skips the prompt for the table's
        // own name. Value is what the prompt proposed, not what was answered.
        for (qsizetype i = asked; i < sink.requests().size(); ++i)
            if (sink.requests().at(i).Text == u"新規インデックス名"_s)
                offered << sink.requests().at(i).Value;
        EXPECT_EQ(offered, c.offered);
        const QString copy = u"same."_s + testdb::exactIdent(c.copy);
        EXPECT_EQ(fingerprint(copy), fingerprint(table));
        // The schema gathers tables from case to case, so the query is limited to the indexes of
        // this copy. The C collation gives the same order under any database locale, and the
        // offered names are listed in that order.
        EXPECT_EQ(db->scalar(u"SELECT string_agg(c.relname, ',' ORDER BY c.relname COLLATE \"C\") FROM pg_index i "
                             "JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = '%1'::regclass"_s.arg(copy)),
                  c.offered.join(u','));
    }
}

TEST_F(Paste, AFailingStatementLeavesTheTargetUnchanged)
{
    // Both commit modes are tried, as a failed paste has to be undone whether or not its
    // statements are committed as they go.
    for (bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit);
        testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, autoCommit);
        // Each pass gets its own target schema, because the one from the first pass remains and
        // CREATE SCHEMA would fail on it. The source is shared, hence its IF NOT EXISTS.
        const QString dst = autoCommit ? QStringLiteral("f_dst1") : QStringLiteral("f_dst2");
        ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS f_src; CREATE TABLE IF NOT EXISTS f_src.t "
                                            "(x int PRIMARY KEY, y text); CREATE INDEX IF NOT EXISTS t_y ON f_src.t (y); CREATE SCHEMA %1; CREATE TABLE %1.taken (z int)")
                                 .arg(dst)));
        TfrmObject *w = logon();
        ASSERT_TRUE(w);
        ASSERT_TRUE(showObjects(w, {"f_src", "TABLE"}));
        select(w, {"t"});
        w->Action(QStringLiteral("actCopy"))->trigger();
        ASSERT_TRUE(showObjects(w, {dst}));
        // The index's new name is taken by a table of the target schema: its CREATE
        // fails after the table's had run.
        sink.answerWith(IDOK, QStringLiteral("t2"), {true, false});
        sink.answerWith(IDOK, QStringLiteral("t2_pkey"));
        sink.answerWith(IDOK, QStringLiteral("taken"));
        errors.clear();
        w->Action(QStringLiteral("actPaste"))->trigger();
        // ASSERT stops the test here if nothing failed, as first() below needs an entry. That the
        // message names "taken" shows the index statement failed and not an earlier one.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().contains(QStringLiteral("taken"))) << errors.first().toStdString();
        // Commits whatever the paste may have left pending, so that a leftover table would show up
        // in the check below instead of staying hidden in an open transaction.
        if (!autoCommit)
            w->dbsMain.Commit();
        // pg_class holds tables and indexes alike, so a surviving t2 or t2_pkey would appear
        // beside the table made in the setup.
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY 1) FROM pg_class WHERE "
                                            "relnamespace = '%1'::regnamespace")
                                 .arg(dst)),
                  QStringLiteral("taken"));
    }
}

TEST_F(Paste, TargetSchemaCancelAndLogoff)
{
    // Neither table has an index, so each object asks for one name and the second answer queued
    // below meets the second table.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA c_src; CREATE TABLE c_src.one (x int, y text);"
                                        "CREATE TABLE c_src.two (x int, y text);")));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    ASSERT_TRUE(showObjects(w, {"c_src", "TABLE"}));
    select(w, {"one", "two"});
    w->Action(QStringLiteral("actCopy"))->trigger();
    ASSERT_EQ(CopyList().size(), 2);

    // The root node: the login user's schema. The second name is cancelled: the first
    // object stays created, the options come back.
    const QString user = db->server().user;
    // The paste does not get its target from a schema node here, so the schema named after the
    // login user must exist before it runs.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA %1").arg(QuoteIdent(user))));
    w->lstTree->setCurrentItem(w->lstTree->topLevelItem(0));
    EXPECT_EQ(w->PasteTargetSchema(), user);
    const int owner = ScriptOption.Owner;
    sink.answerWith(IDOK, QStringLiteral("one_copy"), {false, false});
    sink.answerWith(IDCANCEL);
    w->Action(QStringLiteral("actPaste"))->trigger();
    // The count tells the outcomes apart: 1 means one_copy was kept and the cancelled table was
    // not made, 0 would mean that cancelling undid the first object, and 2 that the second was
    // pasted under its old name.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = %1 AND tablename "
                                        "IN ('one_copy', 'two')")
                             .arg(QuoteLiteral(user))),
              QStringLiteral("1"));
    EXPECT_EQ(ScriptOption.Owner, owner);

    // Any connection window's log-off ends the copy.
    frame->actDBLogoffExecute();
    EXPECT_TRUE(CopyList().isEmpty());
}

} // namespace
