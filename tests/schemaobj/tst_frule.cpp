// The rule editor on the test server: every kind of rule loads and comes back the same from
// the editor's re-creation and from its replayed export (conditions in parentheses among
// them), a new rule's exact script, the SELECT event's rules, a view's SELECT rule, the
// comment and firing state a re-made rule keeps, a refused replacement that keeps the old
// rule, the checks, and drop with CASCADE.
#include "relations/ddlexecfixture.h"
#include "support/activeframe.h"
#include "support/scopedvalue.h"

#include "connection/objeditors.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "controls/ktstdctl.h"
#include "editor/ktmemo.h"
#include "schemaobj/frule.h"
#include "schemaobj/schemaobj.h"

#include <QAction>
#include <QBuffer>
#include <QTabWidget>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// A rule's name is unique only within its table, so the helpers take the table along with the
// name. Several tests leave rules behind on s.t and s.log; no test here writes rows to those
// tables, so the leftovers do not fire.
class RuleEditor : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // Both tables have the same columns, so a rule on one can pass new.a and new.b to the
        // other. The view is there for its SELECT rule, which the server itself names _RETURN.
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE TABLE s.t (a int, b text);
            CREATE TABLE s.log (a int, b text);
            CREATE VIEW s.v AS SELECT a, b FROM s.t;
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        // Scripts are compared word for word, so this global option is put at a fixed value before
        // each test.
        Option.UseLowerName = false;
        RegisterSchemaObjectEditors();
    }
    void TearDown() override
    {
        // Rule editors still open are released before the base fixture's teardown.
        releaseAll<TfrmRule>();
        DDLExecTest::TearDown();
    }
    TfrmRule *open(const QString &schema, const QString &name, const QString &table, TOpenMode mode = omDefine)
    {
        // The cast gives null if no editor came back or it is of another class, which is why
        // callers check the result before using it. An empty name opens a new rule.
        return qobject_cast<TfrmRule *>(conn->OpenObject(otRule, schema, name, mode, false, 0, -1, table));
    }
    // For compiles that are expected to succeed. The wait has to come before the catalog is read,
    // or the test could see the rule as it was.
    void compile(TfrmRule *e)
    {
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
    }
    static QString held(const QString &table, const QString &name)
    {
        // Schema and names are compared as values here, so they are quoted as literals, not as
        // identifiers. The result is null when the rule does not exist, which the deletion test
        // relies on.
        return db->scalar(u"SELECT definition FROM pg_rules WHERE schemaname = 's' AND tablename = "_s
                          + QuoteLiteral(table) + u" AND rulename = "_s + QuoteLiteral(name));
    }
    // Returns the script as text for a rule in schema s; the read-ahead test has a variant of its
    // own that takes the schema too.
    QString exported(const QString &name, const QString &table)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otRule, u"s"_s, name, buffer, {}, {}, -1, table);
        const QByteArray bytes = buffer.data();
        // The output is UTF-16, two bytes to a code unit, so the length passed on is half the byte
        // count: 8 bytes are 4 units.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
};

TEST_F(RuleEditor, EveryKindLoadsAndComesBackTheSame)
{
    // r_paren has a condition that begins and ends with parentheses belonging to different terms.
    // r_nothing has ' DO (' inside a string, where a plain search for the start of the action
    // would stop too early. r_many has two actions in one rule.
    const struct {
        const char *name;
        const char *create;
        const char *event; // the checked event button
        bool instead;
        // The condition as the server writes it back, without the outer parentheses: 'x' has
        // become 'x'::text. Empty for a rule without a condition.
        const char *where;
    } cases[] = {
        {"r_also", "CREATE RULE r_also AS ON INSERT TO s.t DO ALSO INSERT INTO s.log VALUES (new.a, new.b)",
         "rdoInsert", false, ""},
        {"r_paren", "CREATE RULE r_paren AS ON UPDATE TO s.t WHERE (old.a > 0) AND (new.b <> 'x') DO INSTEAD "
                    "UPDATE s.log SET b = new.b WHERE log.a = old.a",
         "rdoUpdate", true, "(old.a > 0) AND (new.b <> 'x'::text)"},
        {"r_nothing", "CREATE RULE r_nothing AS ON DELETE TO s.t WHERE old.b = ' DO (' DO INSTEAD NOTHING",
         "rdoDelete", true, "old.b = ' DO ('::text"},
        {"r_many", "CREATE RULE r_many AS ON INSERT TO s.t DO (INSERT INTO s.log VALUES (1, 'a'); "
                   "DELETE FROM s.log WHERE a = 2)",
         "rdoInsert", false, ""},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.create))) << c.name;
        // The server's own wording of the rule is the standard for both round trips below, first
        // the editor's and then the export's.
        const QString before = held(u"t"_s, name);
        TfrmRule *e = open(u"s"_s, name, u"t"_s);
        ASSERT_NE(e, nullptr) << c.name;
        // The table gives the button's object name, so one line can check a different button in
        // each case.
        EXPECT_TRUE(e->findChild<TktRadioButton *>(QString::fromLatin1(c.event))->isChecked()) << c.name;
        EXPECT_EQ(e->rdoInstead->isChecked(), c.instead) << c.name;
        EXPECT_EQ(e->txtWhere->GetText(), QString::fromUtf8(c.where)) << c.name;
        EXPECT_TRUE(e->windowTitle().startsWith(u"RULE - s.t."_s + name)) << c.name;

        // Nothing is edited; the mark alone lets the loaded fields be written back, so any
        // difference afterwards comes from loading or from building the script.
        e->SetModified(true);
        const QStringList script = e->BuildScript();
        // Only the opening DROP is compared as text. The rest of the script is judged by its
        // effect, through the definition held after the compile.
        EXPECT_EQ(script.mid(0, 2), QStringList({u"DROP RULE "_s + name + u" ON s.t"_s, u";"_s})) << c.name;
        compile(e);
        EXPECT_EQ(held(u"t"_s, name), before) << c.name;

        const QString text = exported(name, u"t"_s);
        // The exported script says CREATE OR REPLACE and would also run over the existing rule.
        // Dropping it first shows that the text is enough to make the rule from nothing.
        ASSERT_TRUE(db->exec(u"DROP RULE "_s + name + u" ON s.t"_s));
        ASSERT_TRUE(db->exec(text)) << text.toStdString();
        EXPECT_EQ(held(u"t"_s, name), before) << c.name;
        ASSERT_TRUE(db->exec(u"DROP RULE "_s + name + u" ON s.t"_s));
    }
}

// The script output reads the catalogs without building the editor: its text is the one
// the editor's source page holds once loaded, byte for byte.
TEST_F(RuleEditor, ScriptOutputIsTheLoadedSourcePage)
{
    // The same kinds of rule as in the test before, under other names, with same_many on s.log so
    // that a second table is read too.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE RULE same_also AS ON INSERT TO s.t DO ALSO INSERT INTO s.log VALUES (new.a, new.b);
        CREATE RULE same_where AS ON UPDATE TO s.t WHERE (old.a > 0) AND (new.b <> 'x') DO INSTEAD
            UPDATE s.log SET b = new.b WHERE log.a = old.a;
        CREATE RULE same_nothing AS ON DELETE TO s.t WHERE old.b = ' DO (' DO INSTEAD NOTHING;
        CREATE RULE same_many AS ON INSERT TO s.log DO (INSERT INTO s.t VALUES (1, 'a'); DELETE FROM s.t WHERE a = 2);
    )sql"_s));
    // Gets the text by the longer way: a TfrmRule is built and handed over to WriteScript, which
    // fills the buffer and then ends with EAbort. The exception is the expected outcome, and the
    // buffer is read after it.
    const auto hiddenWindow = [this](const QString &name, const QString &table) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(
            TfrmObjectEditor::WriteScript(std::make_unique<TfrmRule>(conn, u"s"_s, name, table, false), buffer),
            EAbort);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    };
    const struct {
        const char *name;
        const char *table;
    } cases[] = {{"same_also", "t"}, {"same_where", "t"}, {"same_nothing", "t"}, {"same_many", "log"},
                 {"_RETURN", "v"}};
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString table = QString::fromLatin1(c.table);
        const QString script = exported(name, table);
        // Without this check, two empty texts would count as equal in the comparison that follows.
        EXPECT_TRUE(script.startsWith(u"CREATE OR REPLACE RULE "_s)) << c.name << script.toStdString();
        EXPECT_EQ(script, hiddenWindow(name, table)) << c.name;
    }
    // A rule that does not exist gives an empty script and no exception, which the read-ahead test
    // below also counts on.
    EXPECT_TRUE(exported(u"gone"_s, u"t"_s).isEmpty());
}

// The buttons are clicked, not set, so that the handlers that adjust the other fields run as they
// do for a user.
TEST_F(RuleEditor, ANewRuleAndTheSelectEvent)
{
    TfrmRule *e = open(u"s"_s, QString(), u"t"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), u"RULE - 新規"_s);
    EXPECT_TRUE(e->rdoInsert->isChecked());
    EXPECT_TRUE(e->rdoAlso->isChecked());
    // A new rule has no source to show yet, so the page stays hidden.
    EXPECT_FALSE(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabSource)));

    // PostgreSQL accepts a SELECT rule only if it is named _RETURN, is INSTEAD and has no
    // condition. The click therefore fills in the name, chooses INSTEAD and disables the fields
    // that would allow anything else.
    e->rdoSelect->click();
    EXPECT_EQ(e->txtName->text(), u"_RETURN"_s);
    EXPECT_TRUE(e->rdoInstead->isChecked());
    EXPECT_FALSE(e->rdoAlso->isEnabled());
    EXPECT_FALSE(e->txtWhere->isEnabled());
    e->rdoUpdate->click();
    // Leaving the SELECT event frees the disabled fields but does not take the name back, so the
    // test types a new one before it compiles.
    EXPECT_EQ(e->txtName->text(), u"_RETURN"_s);
    EXPECT_TRUE(e->rdoAlso->isEnabled());
    EXPECT_TRUE(e->txtWhere->isEnabled());

    e->rdoDelete->click();
    e->rdoAlso->click();
    e->txtName->setText(u"r_new"_s);
    e->txtWhere->SetText(u"old.a = 1"_s);
    EXPECT_TRUE(e->Modified());
    // The action was left empty and comes out as NOTHING. ALSO is the default, so the line holds
    // only DO and a space.
    EXPECT_EQ(e->BuildScript(), QStringList({u"CREATE OR REPLACE RULE r_new AS"_s, u"ON DELETE TO s.t"_s,
                                             u"WHERE"_s, u"old.a = 1"_s, u"DO "_s, u"NOTHING"_s, u";"_s}));
    compile(e);
    EXPECT_FALSE(e->IsNew());
    // The server stores the rule in its own layout, with the condition in parentheses and without
    // the word ALSO.
    EXPECT_EQ(held(u"t"_s, u"r_new"_s),
              u"CREATE RULE r_new AS\n    ON DELETE TO s.t\n   WHERE (old.a = 1) DO NOTHING;"_s);
    ASSERT_TRUE(db->exec(u"DROP RULE r_new ON s.t"_s));
}

TEST_F(RuleEditor, AViewsSelectRuleShowsItsQuery)
{
    TfrmRule *e = open(u"s"_s, u"_RETURN"_s, u"v"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->rdoSelect->isChecked());
    EXPECT_TRUE(e->rdoInstead->isChecked());
    EXPECT_FALSE(e->txtWhere->isEnabled());
    // The action page holds the view's query alone, without the rule's header or closing
    // semicolon. The columns are qualified and the later lines indented as the server prints them.
    EXPECT_EQ(TextToLines(e->txtAction->GetText()), QStringList({u"SELECT t.a,"_s, u"    t.b"_s, u"   FROM s.t"_s}));
}

// A rule is dropped and made again on every change: its comment and its firing state come
// back with it, in the text the preview shows, and the source page holds them where the
// user edits. Its twin on the same table keeps its own.
TEST_F(RuleEditor, ARemadeRuleKeepsItsCommentAndWhenItFires)
{
    // The second rule's name includes the quotation marks. It sits on the same table with its own
    // comment and firing state, so statements aimed at the wrong one of the two would show.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE RULE fire AS ON UPDATE TO s.t DO ALSO INSERT INTO s.log VALUES (new.a, 'fire');
        CREATE RULE """fire""" AS ON UPDATE TO s.t DO ALSO INSERT INTO s.log VALUES (new.a, 'twin');
        COMMENT ON RULE fire ON s.t IS 'fire''s note';
        COMMENT ON RULE """fire""" ON s.t IS 'twin note';
        ALTER TABLE s.t ENABLE REPLICA RULE fire;
        ALTER TABLE s.t DISABLE RULE """fire""";
    )sql"_s));
    // Gives name, firing state, comment and whether the definition contains 'again', for both
    // rules in one string. After the first round it reads "fire":D:twin note:f,fire:R:fire's
    // note:t.
    const auto carried = [] {
        return db->scalar(u"SELECT string_agg(format('%s:%s:%s:%s', rulename, ev_enabled, coalesce(obj_description("
                          "r.oid, 'pg_rewrite'), '-'), pg_get_ruledef(r.oid) ~ 'again'), ',' ORDER BY rulename) "
                          "FROM pg_rewrite r WHERE ev_class = 's.t'::regclass AND rulename IN ('fire', '\"fire\"')"_s);
    };
    const struct {
        const char *what;
        char enabled;       // set before the editor opens
        QString statement;  // the firing statement the preview shows, none for O
    } cases[] = {
        {"on replica", 'R', u"ALTER TABLE s.t ENABLE REPLICA RULE fire"_s},
        {"always", 'A', u"ALTER TABLE s.t ENABLE ALWAYS RULE fire"_s},
        {"never", 'D', u"ALTER TABLE s.t DISABLE RULE fire"_s},
        {"on origin", 'O', QString()},
    };
    for (const auto &c : cases) {
        // Turns the letter kept in ev_enabled into the clause of ALTER TABLE that sets it.
        const QString firing = c.enabled == 'O' ? u"ENABLE RULE"_s
                               : c.enabled == 'D' ? u"DISABLE RULE"_s
                               : c.enabled == 'R' ? u"ENABLE REPLICA RULE"_s
                                                  : u"ENABLE ALWAYS RULE"_s;
        // Each round starts by undoing the one before, which left 'again' in the action and
        // another firing state. The state is therefore set explicitly in every case, including O.
        ASSERT_TRUE(db->exec(u"CREATE OR REPLACE RULE fire AS ON UPDATE TO s.t DO ALSO INSERT INTO s.log VALUES (new.a, "
                             "'fire'); COMMENT ON RULE fire ON s.t IS 'fire''s note'; ALTER TABLE s.t "_s
                             + firing + u" fire"_s));
        TfrmRule *e = open(u"s"_s, u"fire"_s, u"t"_s);
        ASSERT_NE(e, nullptr) << c.what;
        ASSERT_TRUE(activate(e)) << c.what;
        testsupport::click(e->txtAction);
        const QString action = e->txtAction->GetText();
        const qsizetype at = action.indexOf(u"'fire'"_s);
        ASSERT_GE(at, 0) << action.toStdString();
        // The match begins at the quotation mark, so the selection from at + 1 to at + 5 covers
        // just the four letters of fire. Typing then replaces them, and the quotes around them
        // stay.
        e->txtAction->SetSel(int(at + 1), int(at + 5));
        testsupport::typeTextTo(e, u"again"_s);
        ASSERT_TRUE(e->txtAction->GetText().contains(u"'again'"_s)) << c.what;

        const QString shown = compileByClick(e->tolCmd->widgetForAction(e->actCompile));
        EXPECT_TRUE(shown.contains(u"COMMENT ON RULE fire ON s.t IS 'fire''s note'"_s)) << c.what << shown.toStdString();
        // O is the state a freshly made rule already has, so the preview must hold no ALTER TABLE
        // for it, and must hold one for each of the other three.
        EXPECT_EQ(shown.contains(u"ALTER TABLE"_s), !c.statement.isEmpty()) << c.what << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.statement)) << c.what << shown.toStdString();
        // The word stands only in the other rule's action and comment, so it must not turn up in
        // this rule's script.
        EXPECT_FALSE(shown.contains(u"twin"_s)) << c.what << shown.toStdString();
        // The editor's change arrived in fire while its comment and state survived, and the twin
        // is still disabled with its own note and its old action.
        EXPECT_EQ(carried().toStdString(),
                  (u"\"fire\":D:twin note:f,fire:"_s + QChar::fromLatin1(c.enabled) + u":fire's note:t"_s).toStdString())
            << c.what;

        // The source page shows the same text the compile sent.
        e->pagObject->setCurrentWidget(e->tabSource);
        const QString source = e->txtSource->GetText();
        EXPECT_TRUE(source.contains(u"COMMENT ON RULE fire ON s.t IS 'fire''s note'"_s)) << source.toStdString();
        EXPECT_TRUE(source.contains(c.statement)) << source.toStdString();
        e->SetModified(false);
        e->Release();
        // Opening a rule that is already open returns the existing editor. The deferred deletion
        // is forced here so that the next round gets a new editor that loads the changed rule.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Statements typed on the source page as psql takes them, two on one line each ended by
// ";", are sent one by one.
TEST_F(RuleEditor, TheSourcePageSendsStatementsEndedOnOneLineApart)
{
    ASSERT_TRUE(db->exec(u"CREATE RULE one_line AS ON INSERT TO s.t DO ALSO NOTHING"_s));
    TfrmRule *e = open(u"s"_s, u"one_line"_s, u"t"_s, omSource);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    testsupport::click(e->txtSource);
    // Everything on the page is selected so that the typed text replaces the loaded source and
    // does not add to it.
    e->txtSource->SelectAll();
    testsupport::typeTextTo(e, u"CREATE OR REPLACE RULE one_line AS ON INSERT TO s.t DO ALSO NOTHING; "
                               "COMMENT ON RULE one_line ON s.t IS 'on one line';"_s);
    compileByClick(e->tolCmd->widgetForAction(e->actCompile));
    EXPECT_EQ(TfrmDDLExec::ErrorCount(), 0);
    // The comment is set by the second statement on the line, so finding it shows that both were
    // run. The query goes by the name alone, so no other rule in the database may be called
    // one_line.
    EXPECT_EQ(db->scalar(u"SELECT obj_description(oid, 'pg_rewrite') FROM pg_rewrite WHERE rulename = 'one_line'"_s),
              u"on one line"_s);
}

TEST_F(RuleEditor, ARefusedReplacementKeepsTheOldRule)
{
    ASSERT_TRUE(db->exec(u"CREATE RULE r_keep AS ON INSERT TO s.t DO ALSO NOTHING"_s));
    const QString before = held(u"t"_s, u"r_keep"_s);
    TfrmRule *e = open(u"s"_s, u"r_keep"_s, u"t"_s);
    ASSERT_NE(e, nullptr);
    // The table does not exist, so the server refuses the new rule after the script has already
    // begun with dropping the old one.
    e->txtAction->SetText(u"INSERT INTO s.missing VALUES (1)"_s);
    e->SetModified(true);
    // The execution window stays open on the error (the fixture closes it).
    e->Compile(nullptr);
    // The editor keeps its modified mark, so the user's text is not taken as saved. The unchanged
    // definition below shows that the DROP did not last.
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(held(u"t"_s, u"r_keep"_s), before);
    ASSERT_TRUE(db->exec(u"DROP RULE r_keep ON s.t"_s));
}

TEST_F(RuleEditor, ChecksAndDropWithCascade)
{
    TfrmRule *n = open(u"s"_s, QString(), QString());
    ASSERT_NE(n, nullptr);
    // Each case leaves exactly one field empty, so the message tells which check answered.
    const struct {
        const char *schema;
        const char *table;
        const char *name;
        const char *message;
    } cases[] = {
        {"", "t", "x", "スキーマ名を入力して下さい。"},
        {"s", "", "x", "テーブル名を入力して下さい。"},
        {"s", "t", "", "名前を入力して下さい。"},
    };
    // The same editor serves all cases, so each round sets all three fields again and nothing is
    // left over from the one before.
    for (const auto &c : cases) {
        n->cmbSchema->setCurrentText(QString::fromLatin1(c.schema));
        n->cmbTable->setCurrentText(QString::fromLatin1(c.table));
        n->txtName->setText(QString::fromLatin1(c.name));
        n->SetModified(true);
        // Compile is called directly, without the waiting helper, because the check answers with a
        // message before anything is sent for execution.
        n->Compile(nullptr);
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.message));
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING);
    }

    ASSERT_TRUE(db->exec(u"CREATE RULE r_gone AS ON UPDATE TO s.t DO ALSO NOTHING"_s));
    TfrmRule *e = open(u"s"_s, u"r_gone"_s, u"t"_s);
    ASSERT_NE(e, nullptr);
    // Asking for a rule that is already open gives the same editor back, not a second one on the
    // same rule.
    EXPECT_EQ(open(u"s"_s, u"r_gone"_s, u"t"_s), e);
    // The answer to the confirmation is queued before the action is triggered: yes, with the
    // CASCADE box ticked.
    sink.answerWith(IDYES, {}, {true});
    e->actDelete->trigger();
    // Two messages are expected, the question and then the report of success, so the question is
    // the last but one.
    EXPECT_EQ(sink.requests()[sink.requests().size() - 2].Text, u"オブジェクトを削除しますか？"_s);
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_TRUE(held(u"t"_s, u"r_gone"_s).isNull());
}

// Read ahead for a run over many rules (conditions, several actions, NOTHING, a view's and
// a materialized view's SELECT rule, one name on two tables, quoted and Japanese names in
// a quoted schema, a rule gone meanwhile), each rule writes the text it writes alone,
// without a statement of its own; the read-ahead takes one statement per schema.
TEST_F(RuleEditor, ReadAheadWritesTheSameTextWithoutStatementsPerRule)
{
    // The rule twice exists on two tables of the same schema with different events, so read-ahead
    // results have to be told apart by table as well as by name. The quoted schema, table and rule
    // names check the same lookup against semicolons, quotation marks and Japanese text.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA "R;""x";
        CREATE TABLE "R;""x"."表 ""一""" (a int, b text);
        CREATE TABLE "R;""x".other (a int, b text);
        CREATE VIEW "R;""x".v AS SELECT a FROM "R;""x".other WHERE b <> 'x';
        CREATE MATERIALIZED VIEW "R;""x".m AS SELECT a FROM "R;""x".other;
        CREATE RULE "規則 ""甲""" AS ON UPDATE TO "R;""x"."表 ""一""" WHERE (old.a > 0) AND (new.b <> ' DO (')
            DO INSTEAD UPDATE "R;""x".other SET b = new.b WHERE other.a = old.a;
        CREATE RULE twice AS ON DELETE TO "R;""x"."表 ""一""" DO INSTEAD NOTHING;
        CREATE RULE twice AS ON INSERT TO "R;""x".other DO (INSERT INTO s.log VALUES (new.a, new.b);
            DELETE FROM s.log WHERE a = new.a);
        CREATE RULE ahead_also AS ON INSERT TO s.t DO ALSO INSERT INTO s.log VALUES (new.a, new.b);
    )sql"_s));
    // Like the fixture's exported, but with the schema as a parameter, since most of these rules
    // are not in s.
    const auto script = [this](const QString &schema, const QString &name, const QString &table) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otRule, schema, name, buffer, {}, {}, -1, table);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    };
    const struct {
        const char *schema;
        const char *table;
        const char *name;
    } cases[] = {
        {"R;\"x", "表 \"一\"", "規則 \"甲\""}, {"R;\"x", "表 \"一\"", "twice"}, {"R;\"x", "other", "twice"},
        {"R;\"x", "v", "_RETURN"},             {"R;\"x", "m", "_RETURN"},      {"s", "t", "ahead_also"},
        {"s", "t", "gone meanwhile"},
    };
    QList<TObjectEditorArgs> objects;
    QStringList alone;
    for (const auto &c : cases) {
        TObjectEditorArgs args;
        args.ObjectType = otRule;
        args.Schema = QString::fromUtf8(c.schema);
        args.ObjectName = QString::fromUtf8(c.name);
        args.TableName = QString::fromUtf8(c.table);
        objects << args;
        // Written before the read-ahead exists, each text comes from its own queries and is the
        // standard for the second pass.
        alone << script(args.Schema, args.ObjectName, args.TableName);
        EXPECT_EQ(alone.last().isEmpty(), args.ObjectName == u"gone meanwhile"_s) << c.name;
    }
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.ClearTrace();
    {
        // The objects lie in two schemas, so one statement for each and the two for the search
        // path make the four expected below. The read-ahead has to stay alive while the scripts
        // are written, hence the block.
        const TScriptPrefetch prefetch(conn, objects);
        // The read-ahead, and the run's search path narrowed once (two statements).
        EXPECT_EQ(conn->dbsMain.TraceTexts().size(), 4) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
        // The three lists were filled in the same order, so one index finds the object, its text
        // written alone and its case.
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // The trace is measured around each script, so a statement of its own is charged to
            // the right rule.
            const qsizetype before = conn->dbsMain.TraceTexts().size();
            EXPECT_EQ(script(objects[i].Schema, objects[i].ObjectName, objects[i].TableName), alone[i])
                << cases[i].name;
            // Only the rule that is not there asks the server.
            EXPECT_EQ(conn->dbsMain.TraceTexts().size() > before, objects[i].ObjectName == u"gone meanwhile"_s)
                << cases[i].name;
        }
    }
    conn->dbsMain.SetTraceEnabled(false);
}

} // namespace
