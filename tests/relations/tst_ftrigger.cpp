// The trigger editor on the test server: the load of every kind of trigger (timing and
// events from the catalog, UPDATE OF columns, WHEN, constraint triggers, transition
// tables, arguments), re-creation and export replayed giving the same definition, the
// exact script of a new trigger, the rules of the form, the checks, hostile names,
// delete, and the object list's double click and new button.
#include "relations/ddlexecfixture.h"
#include "support/scopedvalue.h"

#include "connection/objeditors.h"
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ffldlist.h"
#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/textcodec.h"
#include "relations/ftrigger.h"
#include "relations/relations.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QBuffer>
#include <QGroupBox>
#include <QTabWidget>
#include <QTemporaryFile>

#include <functional>

using namespace Qt::StringLiterals;
using testsupport::ScopedValue;

namespace {

// Holds the trigger editor's tests together. db and sink come with the base: db asks the server
// directly, so results are judged by what the server holds and not by the form, and sink records
// the message boxes and gives the answers set beforehand. Tests open a TfrmTrigger through conn,
// work its controls, call Compile, then compare held() or replay exported().
class TriggerEditor : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        // The base sets up the suite first, because the SQL below already runs through db.
        DDLExecTest::SetUpTestSuite();
        // The objects serve particular cases: "Mixed Col" must be quoted, the view takes INSTEAD
        // OF, p with p1 gives a cloned trigger, "execute" is a clause word used as a table name,
        // and notrg returns int so that the server refuses a trigger calling it.
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE TABLE s.t (a int, b text, "Mixed Col" int);
            CREATE TABLE s.r (id int PRIMARY KEY);
            CREATE VIEW s.v AS SELECT a, b FROM s.t;
            CREATE TABLE s.p (a int) PARTITION BY RANGE (a);
            CREATE TABLE s.p1 PARTITION OF s.p FOR VALUES FROM (0) TO (10);
            CREATE TABLE s."execute" (a int);
            CREATE FUNCTION s.trg() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$;
            CREATE FUNCTION s.other() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NULL; END $$;
            CREATE FUNCTION s.notrg() RETURNS int LANGUAGE sql AS 'SELECT 1';
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        // The editors are registered before a test body runs, so that conn->OpenObject can answer
        // otTrigger with a TfrmTrigger.
        RegisterRelationEditors();
    }
    void TearDown() override
    {
        // Several tests end with editors still open, so these are released before the base takes
        // its own part down.
        releaseAll<TfrmTrigger>();
        DDLExecTest::TearDown();
    }
    QList<TfrmTrigger *> editors() const { return windowsOf<TfrmTrigger>(); }
    // An empty name opens the form for a new trigger. The table goes along because a trigger's
    // name is unique only within its table. The cast gives null when OpenObject returns no trigger
    // editor, so callers check the result.
    TfrmTrigger *open(const QString &schema, const QString &name, const QString &table, TOpenMode mode = omDefine)
    {
        return qobject_cast<TfrmTrigger *>(conn->OpenObject(otTrigger, schema, name, mode, false, 0, -1, table));
    }
    // What the server holds of a trigger: its definition, enabled state and comment;
    // a null text when there is no such trigger.
    static QString held(const QString &schema, const QString &table, const QString &name)
    {
        // In SQL a null operand makes the whole || null, so the comment and the extension list,
        // which may be missing, are wrapped in coalesce. What remains null is the case of no
        // matching row. A plain enabled trigger without a comment ends in " [O] -", a disabled one
        // in "[D]" and one that fires always in "[A]". Dependency type 'x' is the one DEPENDS ON
        // EXTENSION makes.
        return db->scalar(u"SELECT pg_get_triggerdef(g.oid) || ' [' || g.tgenabled::text || '] ' || "
                          "coalesce(obj_description(g.oid, 'pg_trigger'), '-') || coalesce(' ' || (SELECT "
                          "string_agg(e.extname, ',') FROM pg_depend d JOIN pg_extension e ON e.oid = d.refobjid "
                          "WHERE d.classid = 'pg_trigger'::regclass AND d.objid = g.oid AND d.deptype = 'x'), '') "
                          "FROM pg_trigger g "
                          "JOIN pg_class c ON c.oid = g.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE n.nspname = "_s
                          + QuoteLiteral(schema) + u" AND c.relname = "_s + QuoteLiteral(table)
                          + u" AND g.tgname = "_s + QuoteLiteral(name));
    }
    // Gives the export as a string, empty when nothing was written. A QBuffer receives UTF-16
    // whatever Option.Encoding says, and the encoding test relies on that when it compares a
    // file's bytes with this text.
    QString exported(const QString &schema, const QString &name, const QString &table)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otTrigger, schema, name, buffer, {}, {}, -1, table);
        const QByteArray bytes = buffer.data();
        // The size is in bytes and fromUtf16 counts 16-bit units, hence the division by two.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
    static void drop(const QString &schema, const QString &table, const QString &name)
    {
        // ASSERT_TRUE leaves only this helper, not the calling test. After a failed drop the test
        // goes on, and the replay that follows meets the trigger still in place.
        ASSERT_TRUE(db->exec(u"DROP TRIGGER "_s + QuoteIdent(name, true) + u" ON "_s + QuoteIdent(schema, true)
                             + u"."_s + QuoteIdent(table, true)));
    }
    // A new trigger on s.t calling s.trg() BEFORE INSERT FOR EACH ROW, ready to compile.
    TfrmTrigger *newTrigger(const QString &schema, const QString &table, const QString &name)
    {
        // No timing is set here: BEFORE is what a new form starts with.
        TfrmTrigger *e = open(schema, QString(), table);
        // ASSERT_NE needs a function returning void, so the failure is recorded with EXPECT_NE and
        // the null handed on for the caller to assert.
        EXPECT_NE(e, nullptr);
        if (!e)
            return nullptr;
        e->txtName->setText(name);
        // click() is used instead of setChecked() so that the form's reactions to a user's click
        // run too.
        e->chkInsert->click();
        e->chkRow->click();
        e->cmbFncSkm->setCurrentText(u"s"_s);
        e->cmbFncNm->setCurrentText(u"trg"_s);
        // The function names were set from code, so the form is told to work out again which
        // controls are enabled. With a function named, the argument box opens.
        e->ApplyControlState();
        e->SetModified(true);
        return e;
    }
};

// Timing, events, level, columns, condition and the rest as the form shows them, and the
// same definition, state and comment after the editor re-created the trigger and after
// its exported script was replayed.
TEST_F(TriggerEditor, EveryKindLoadsAndComesBackTheSame)
{
    // One row per kind of trigger. The columns after the name are what the form should show.
    // Transition tables, enabled state, comments and extension dependencies have no column here;
    // they are covered by comparing held() before and after.
    const struct {
        const char *what;
        // May hold several statements, as for the disabled triggers, where ALTER TABLE and COMMENT
        // follow the CREATE.
        const char *create;
        const char *table;
        const char *name;
        // Compared with the objectName of the radio buttons, so it must match the name exactly.
        const char *timing; // the checked timing button
        // One letter per checked event, and a letter left out means the box must be clear: "UT"
        // expects UPDATE and TRUNCATE checked, INSERT and DELETE not.
        const char *events; // I U D T
        bool row;
        bool constraint;
        // The columns come back quoted even where the CREATE had them bare: a, "Mixed Col" is
        // shown as "a", "Mixed Col".
        const char *updCol;
        // The condition in the server's own wording, not as typed: OLD.a becomes old.a, and the
        // string literal gains ::text. The literal 'FOR EACH ROW WHEN' is there so that clause
        // words inside a condition are not taken for clauses.
        const char *when;
        // The arguments as a list of SQL literals. 'x,y' stays one argument despite its comma, the
        // empty one is kept, and the one with a backslash is written with E and the backslash
        // doubled.
        const char *args;
    } cases[] = {
        {"before insert or update, row", "CREATE TRIGGER k_biu BEFORE INSERT OR UPDATE ON s.t FOR EACH ROW "
                                         "EXECUTE FUNCTION s.trg()",
         "t", "k_biu", "rdoBefore", "IU", true, false, "", "", ""},
        {"update of two columns or truncate, statement",
         "CREATE TRIGGER k_upd AFTER UPDATE OF a, \"Mixed Col\" OR TRUNCATE ON s.t EXECUTE FUNCTION s.trg()", "t",
         "k_upd", "rdoAfter", "UT", false, false, "\"a\", \"Mixed Col\"", "", ""},
        {"update-only trigger named after insert",
         "CREATE TRIGGER log_insert_before AFTER UPDATE ON s.t FOR EACH ROW EXECUTE FUNCTION s.trg()", "t",
         "log_insert_before", "rdoAfter", "U", true, false, "", "", ""},
        {"arguments", "CREATE TRIGGER k_args BEFORE DELETE ON s.t FOR EACH ROW EXECUTE FUNCTION s.trg('a', "
                      "'it''s', 'x,y', '', E'back\\\\slash', '日本', '42')",
         "t", "k_args", "rdoBefore", "D", true, false, "", "",
         "'a', 'it''s', 'x,y', '', E'back\\\\slash', '日本', '42'"},
        {"when condition", "CREATE TRIGGER k_when BEFORE UPDATE ON s.t FOR EACH ROW WHEN (OLD.a IS DISTINCT FROM "
                           "NEW.a AND NEW.b <> 'FOR EACH ROW WHEN') EXECUTE FUNCTION s.trg()",
         "t", "k_when", "rdoBefore", "U", true, false, "",
         "(old.a IS DISTINCT FROM new.a AND new.b <> 'FOR EACH ROW WHEN'::text)", ""},
        {"clause words as names", "CREATE TRIGGER \"when\" BEFORE UPDATE ON s.\"execute\" FOR EACH ROW "
                                  "WHEN (NEW.a > 0) EXECUTE FUNCTION s.trg()",
         "execute", "when", "rdoBefore", "U", true, false, "", "(new.a > 0)", ""},
        {"constraint trigger, deferred", "CREATE CONSTRAINT TRIGGER k_con AFTER INSERT OR UPDATE ON s.t FROM s.r "
                                         "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION s.trg()",
         "t", "k_con", "rdoAfter", "IU", true, true, "", "", ""},
        {"constraint trigger, immediate with a condition",
         "CREATE CONSTRAINT TRIGGER k_con2 AFTER DELETE ON s.t NOT DEFERRABLE FOR EACH ROW WHEN (OLD.a > 1) "
         "EXECUTE FUNCTION s.trg('x')",
         "t", "k_con2", "rdoAfter", "D", true, true, "", "(old.a > 1)", "'x'"},
        {"transition tables", "CREATE TRIGGER k_trans AFTER UPDATE ON s.t REFERENCING OLD TABLE AS \"Old Rows\" "
                              "NEW TABLE AS newrows FOR EACH STATEMENT EXECUTE FUNCTION s.trg()",
         "t", "k_trans", "rdoAfter", "U", false, false, "", "", ""},
        {"instead of on a view", "CREATE TRIGGER k_inst INSTEAD OF INSERT OR DELETE ON s.v FOR EACH ROW "
                                 "EXECUTE FUNCTION s.trg()",
         "v", "k_inst", "rdoInstead", "ID", true, false, "", "", ""},
        {"statement trigger on a view", "CREATE TRIGGER k_vstmt BEFORE UPDATE ON s.v FOR EACH STATEMENT "
                                        "EXECUTE FUNCTION s.other()",
         "v", "k_vstmt", "rdoBefore", "U", false, false, "", "", ""},
        {"partitioned table", "CREATE TRIGGER k_part AFTER INSERT ON s.p FOR EACH ROW EXECUTE FUNCTION s.trg()",
         "p", "k_part", "rdoAfter", "I", true, false, "", "", ""},
        {"disabled with a comment", "CREATE TRIGGER k_off AFTER INSERT ON s.t FOR EACH ROW EXECUTE FUNCTION "
                                    "s.trg(); ALTER TABLE s.t DISABLE TRIGGER k_off; COMMENT ON TRIGGER k_off ON "
                                    "s.t IS 'kept ''as'' is'",
         "t", "k_off", "rdoAfter", "I", true, false, "", "", ""},
        {"disabled with a comment and an extension it depends on",
         "CREATE EXTENSION IF NOT EXISTS ltree; CREATE TRIGGER k_ext AFTER INSERT ON s.t FOR EACH ROW EXECUTE "
         "FUNCTION s.trg(); ALTER TABLE s.t DISABLE TRIGGER k_ext; COMMENT ON TRIGGER k_ext ON s.t IS 'ext'; "
         "ALTER TRIGGER k_ext ON s.t DEPENDS ON EXTENSION ltree",
         "t", "k_ext", "rdoAfter", "I", true, false, "", "", ""},
        {"fires always", "CREATE TRIGGER k_always AFTER INSERT ON s.t FOR EACH ROW EXECUTE FUNCTION s.trg(); "
                         "ALTER TABLE s.t ENABLE ALWAYS TRIGGER k_always",
         "t", "k_always", "rdoAfter", "I", true, false, "", "", ""},
    };
    // The replay at the end of each turn leaves its trigger in place, so triggers gather on s.t as
    // the loop goes on and their names must differ.
    for (const auto &c : cases) {
        const QString table = QString::fromUtf8(c.table);
        const QString name = QString::fromUtf8(c.name);
        ASSERT_TRUE(db->exec(QString::fromUtf8(c.create))) << c.what;
        // This text is the reference for both the re-creation and the replay below.
        const QString before = held(u"s"_s, table, name);
        ASSERT_FALSE(before.isNull()) << c.what;

        TfrmTrigger *e = open(u"s"_s, name, table);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_TRUE(e->windowTitle().startsWith(u"TRIGGER - "_s)) << c.what;
        EXPECT_FALSE(e->IsNew());
        EXPECT_FALSE(e->pnlName->isEnabled());
        // All three buttons are compared, so the right one must be checked and the other two
        // clear.
        for (TktRadioButton *b : {e->rdoBefore, e->rdoAfter, e->rdoInstead})
            EXPECT_EQ(b->isChecked(), b->objectName() == QString::fromUtf8(c.timing)) << c.what;
        const QString events = QString::fromUtf8(c.events);
        EXPECT_EQ(e->chkInsert->isChecked(), events.contains(u'I')) << c.what;
        EXPECT_EQ(e->chkUpdate->isChecked(), events.contains(u'U')) << c.what;
        EXPECT_EQ(e->chkDelete->isChecked(), events.contains(u'D')) << c.what;
        EXPECT_EQ(e->chkTruncate->isChecked(), events.contains(u'T')) << c.what;
        EXPECT_EQ(e->chkRow->isChecked(), c.row) << c.what;
        EXPECT_EQ(e->chkConstraint->isChecked(), c.constraint) << c.what;
        EXPECT_EQ(e->txtUpdCol->text().toStdString(), c.updCol) << c.what;
        EXPECT_EQ(e->txtWhen->text().toStdString(), c.when) << c.what;
        EXPECT_EQ(e->txtParam->text().toStdString(), c.args) << c.what;
        EXPECT_EQ(e->cmbTableName->currentText(), table) << c.what;
        // Filling the controls during the load must not count as an edit.
        EXPECT_FALSE(e->Modified()) << c.what;

        // Re-created from the form as it was loaded.
        e->SetModified(true);
        e->Compile(nullptr);
        EXPECT_EQ(sink.last().Text.toStdString(), "コンパイルは正常に終了しました。") << c.what;
        // A bare drop and create would end in "[O] -". For k_off the texts match only if the
        // disabled state and the comment are put back as well, and for k_ext the extension
        // dependency too.
        EXPECT_EQ(held(u"s"_s, table, name).toStdString(), before.toStdString()) << c.what;
        e->SetModified(false);
        e->Release();

        // Exported, dropped, replayed.
        const QString script = exported(u"s"_s, name, table);
        ASSERT_FALSE(script.isEmpty()) << c.what;
        // The trigger must be gone first, so that what is found after the replay can only come
        // from the script.
        drop(u"s"_s, table, name);
        ASSERT_TRUE(db->exec(script)) << c.what << "\n" << script.toStdString();
        EXPECT_EQ(held(u"s"_s, table, name), before) << c.what << "\n" << script.toStdString();
    }
}

TEST_F(TriggerEditor, ExactScriptOfANewTriggerAndWhatTheServerHoldsAfter)
{
    // The expected scripts depend on this option. With it false the plain column a is written
    // bare, while tests that leave the option alone see it as "a". The old value returns when the
    // test ends.
    const ScopedValue lower(Option.UseLowerName, false);
    TfrmTrigger *e = open(u"s"_s, QString(), u"t"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), u"TRIGGER - 新規"_s);
    EXPECT_TRUE(e->pnlName->isEnabled());
    // There is no stored trigger yet, so the source and cross pages are hidden and delete is off.
    EXPECT_FALSE(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabSource)));
    EXPECT_FALSE(e->pagObject->isTabVisible(e->pagObject->indexOf(e->tabCross)));
    EXPECT_FALSE(e->actDelete->isEnabled());
    EXPECT_TRUE(e->rdoBefore->isChecked());
    EXPECT_TRUE(e->rdoSentence->isChecked());
    // A condition is allowed from the start, but the column box waits for UPDATE and the argument
    // box for a function name.
    EXPECT_TRUE(e->txtWhen->isEnabled());
    EXPECT_FALSE(e->txtUpdCol->isEnabled());
    EXPECT_FALSE(e->txtParam->isEnabled());

    e->txtName->setText(u"k_new"_s);
    e->chkUpdate->click();
    EXPECT_TRUE(e->txtUpdCol->isEnabled());
    e->chkTruncate->click();
    // TRUNCATE is of a statement-level trigger only.
    EXPECT_FALSE(e->chkRow->isEnabled());
    e->txtUpdCol->setText(u"a, \"Mixed Col\""_s);
    // A statement-level trigger's condition cannot refer to OLD or NEW, so this one calls a
    // function. It is typed without the outer parentheses, which the script adds.
    e->txtWhen->setText(u"pg_trigger_depth() < 1"_s);
    e->cmbFncSkm->setCurrentText(u"s"_s);
    e->cmbFncNm->setCurrentText(u"trg"_s);
    e->ApplyControlState();
    EXPECT_TRUE(e->txtParam->isEnabled());
    // A new trigger's argument is typed as plain text: it's goes into the script as 'it''s'. After
    // the compile the box shows the quoted literal instead, as checked further down.
    e->txtParam->setText(u"it's"_s);
    // BuildScript gives one list item per line, with the closing semicolon as an item of its own.
    // The space after TRUNCATE belongs to the expected text. No FOR EACH line is written for
    // statement level, since that is the server's default.
    EXPECT_EQ(e->BuildScript(),
              QStringList({u"CREATE TRIGGER k_new"_s, u"BEFORE UPDATE OF a, \"Mixed Col\" OR TRUNCATE "_s, u"ON s.t"_s,
                           u"WHEN (pg_trigger_depth() < 1)"_s, u"EXECUTE PROCEDURE s.trg('it''s')"_s, u";"_s}));
    e->SetModified(true);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"コンパイルは正常に終了しました。"_s);
    // The server words the same trigger its own way: FOR EACH STATEMENT is spelled out, PROCEDURE
    // becomes FUNCTION, and the condition gets a second pair of parentheses.
    EXPECT_EQ(held(u"s"_s, u"t"_s, u"k_new"_s),
              u"CREATE TRIGGER k_new BEFORE UPDATE OF a, \"Mixed Col\" OR TRUNCATE ON s.t FOR EACH STATEMENT WHEN "
              "((pg_trigger_depth() < 1)) EXECUTE FUNCTION s.trg('it''s') [O] -"_s);
    // After a successful compile the same window goes on as the editor of an existing trigger,
    // with its name locked.
    EXPECT_FALSE(e->IsNew());
    EXPECT_FALSE(e->pnlName->isEnabled());
    EXPECT_TRUE(e->windowTitle().contains(u"k_new"_s));
    EXPECT_EQ(e->txtParam->text(), u"'it''s'"_s);

    // Nothing changed: nothing is run.
    e->pagObject->setCurrentWidget(e->tabCross);
    // The flag is set by hand, so that the answer "no changes found" does not come merely from an
    // unmodified form.
    e->SetModified(true);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Text, u"変更箇所が見つかりませんでした。"_s);
    EXPECT_FALSE(held(u"s"_s, u"t"_s, u"k_new"_s).isNull());

    // The source page: the drop, then the edited text.
    e->pagObject->setCurrentWidget(e->tabSource);
    // The page shows the script in the editor's own layout, still with EXECUTE PROCEDURE, and not
    // the server's wording.
    EXPECT_EQ(TextToLines(e->txtSource->GetText()),
              QStringList({u"CREATE TRIGGER k_new"_s, u"BEFORE UPDATE OF a, \"Mixed Col\" OR TRUNCATE "_s,
                           u"ON s.t"_s, u"WHEN (pg_trigger_depth() < 1)"_s, u"EXECUTE PROCEDURE s.trg('it''s')"_s,
                           u";"_s}));
    e->txtSource->SetText(u"CREATE TRIGGER k_new AFTER DELETE ON s.t EXECUTE FUNCTION s.other()\n;\n"_s);
    // The edited text is not searched for what to drop: DROP TRIGGER stands before it and names
    // the trigger and table this window was opened on.
    EXPECT_EQ(e->BuildScript(), QStringList({u"DROP TRIGGER k_new ON s.t"_s, u";"_s,
                                             u"CREATE TRIGGER k_new AFTER DELETE ON s.t EXECUTE FUNCTION s.other()"_s,
                                             u";"_s}));
    e->Compile(nullptr);
    EXPECT_EQ(held(u"s"_s, u"t"_s, u"k_new"_s),
              u"CREATE TRIGGER k_new AFTER DELETE ON s.t FOR EACH STATEMENT EXECUTE FUNCTION s.other() [O] -"_s);

    // A failing re-creation leaves the trigger as it was and says why.
    e->pagObject->setCurrentWidget(e->tabSource);
    // s.notrg returns int, so the server accepts the DROP but refuses the CREATE after it.
    e->txtSource->SetText(u"CREATE TRIGGER k_new AFTER DELETE ON s.t EXECUTE FUNCTION s.notrg()\n;\n"_s);
    e->Compile(nullptr);
    EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(sink.last().Text.contains(u"notrg"_s)) << sink.last().Text.toStdString();
    // The earlier definition is still there, so the DROP was undone together with the failed
    // CREATE.
    EXPECT_EQ(held(u"s"_s, u"t"_s, u"k_new"_s),
              u"CREATE TRIGGER k_new AFTER DELETE ON s.t FOR EACH STATEMENT EXECUTE FUNCTION s.other() [O] -"_s);

    // Drop, with CASCADE asked for.
    e->SetModified(false);
    // The answer is set before the action, because the question is asked and answered inside
    // trigger(). The list ticks the single check box, CASCADE.
    sink.answerWith(IDYES, QString(), {true});
    e->actDelete->trigger();
    // Two boxes were raised, the question and then the report of success, so the question is the
    // last but one.
    const TMessageRequest &question = sink.requests()[sink.requests().size() - 2];
    EXPECT_EQ(question.Text, u"オブジェクトを削除しますか？"_s);
    EXPECT_EQ(question.CheckCaptions, QStringList({u"CASCADE オプション"_s}));
    // MB_DEFBUTTON2 makes No the default, so pressing Enter by habit deletes nothing.
    EXPECT_EQ(question.Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_TRUE(held(u"s"_s, u"t"_s, u"k_new"_s).isNull());
    // The closed window waits for its deferred delete, and no event loop runs here to carry it
    // out. Without this call editors() could still list it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editors().isEmpty());
}

// One form is used throughout, and each step starts from the state the last one left, so the order
// of the clicks matters.
TEST_F(TriggerEditor, RulesOfTheForm)
{
    TfrmTrigger *e = open(u"s"_s, QString(), u"t"_s);
    ASSERT_NE(e, nullptr);
    // A constraint trigger is AFTER, row level, on a table, and may be deferred.
    e->chkConstraint->click();
    EXPECT_TRUE(e->rdoAfter->isChecked());
    EXPECT_FALSE(e->rdoBefore->isEnabled());
    EXPECT_FALSE(e->rdoInstead->isEnabled());
    EXPECT_TRUE(e->chkRow->isChecked());
    EXPECT_FALSE(e->chkRow->isEnabled());
    EXPECT_FALSE(e->chkTruncate->isEnabled());
    EXPECT_TRUE(e->cmbRefTblNm->isEnabled());
    EXPECT_TRUE(e->chkDeferrable->isEnabled());
    EXPECT_FALSE(e->rdoTran->isEnabled());
    e->chkDeferrable->click();
    // The choice of when the check is made has a meaning only for a deferrable constraint, so it
    // opens with that box.
    EXPECT_TRUE(e->rdoTran->isEnabled());
    EXPECT_EQ(e->cmbTableName->currentText(), u"t"_s);
    e->chkConstraint->click();
    // Turning the constraint off also clears what depended on it, so that no DEFERRABLE is left
    // behind in a plain trigger.
    EXPECT_FALSE(e->chkDeferrable->isChecked());
    EXPECT_FALSE(e->cmbRefTblNm->isEnabled());

    // INSTEAD OF is of views: a table name goes.
    e->rdoInstead->click();
    // t is a table, so it cannot stay once the timing is INSTEAD OF. PostgreSQL takes such
    // triggers only at row level and without WHEN or a column list, which the checks below follow.
    EXPECT_TRUE(e->cmbTableName->currentText().isEmpty());
    EXPECT_TRUE(e->chkRow->isChecked());
    EXPECT_FALSE(e->txtWhen->isEnabled());
    e->cmbTableName->setCurrentText(u"v"_s);
    e->chkUpdate->click();
    // The click on UPDATE runs the rules again, and the view must survive them under INSTEAD OF.
    EXPECT_EQ(e->cmbTableName->currentText(), u"v"_s);
    EXPECT_FALSE(e->txtUpdCol->isEnabled());

    // A row trigger of INSERT, UPDATE or DELETE is no trigger for a view.
    e->rdoBefore->click();
    // The form still has the row level and UPDATE from before, so going back to BEFORE rules the
    // view out. Once the row box is cleared, the same view name is accepted.
    EXPECT_TRUE(e->cmbTableName->currentText().isEmpty());
    e->chkRow->click();
    e->cmbTableName->setCurrentText(u"v"_s);
    e->ApplyControlState();
    EXPECT_EQ(e->cmbTableName->currentText(), u"v"_s);
    // Nor TRUNCATE.
    EXPECT_FALSE(e->chkTruncate->isEnabled());

    // The schema check empties a name the schema does not hold.
    e->cmbSchema->setCurrentText(u"public"_s);
    // The handler is called directly, since the name was set from code. public holds no v, so the
    // box is emptied.
    e->cmbSchemaChange();
    EXPECT_TRUE(e->cmbTableName->currentText().isEmpty());
    e->cmbFncSkm->setCurrentText(u"s"_s);
    e->cmbFncNm->setCurrentText(u"trg"_s);
    e->cmbFncSkm->setCurrentText(u"public"_s);
    e->cmbFncSkmChange();
    EXPECT_TRUE(e->cmbFncNm->currentText().isEmpty());
    // With the function name gone there is nothing to pass arguments to, and the box closes again.
    EXPECT_FALSE(e->txtParam->isEnabled());

    // The pick lists: functions returning trigger only; views for INSTEAD OF.
    e->cmbFncSkm->setCurrentText(u"s"_s);
    // The list is filled when it drops down. s.notrg is missing from it because it returns int.
    e->cmbFncNmDropDown();
    QStringList functions;
    for (int i = 0; i < e->cmbFncNm->count(); ++i)
        functions << e->cmbFncNm->itemText(i);
    EXPECT_EQ(functions, QStringList({u"other"_s, u"trg"_s}));
    e->cmbSchema->setCurrentText(u"s"_s);
    e->rdoInstead->click();
    e->cmbTableNameDropDown();
    QStringList relations;
    for (int i = 0; i < e->cmbTableName->count(); ++i)
        relations << e->cmbTableName->itemText(i);
    // The tables t, r, p, p1 and "execute" are in the same schema but are not offered for INSTEAD
    // OF.
    EXPECT_EQ(relations, QStringList({u"v"_s}));
    EXPECT_TRUE(e->Modified());

    // An existing view trigger keeps to what a view can carry.
    ASSERT_TRUE(db->exec(u"CREATE TRIGGER k_vs BEFORE INSERT ON s.v EXECUTE FUNCTION s.trg()"_s));
    TfrmTrigger *v = open(u"s"_s, u"k_vs"_s, u"v"_s);
    ASSERT_NE(v, nullptr);
    // The level, the constraint box, INSTEAD OF and TRUNCATE are all locked: for a BEFORE INSERT
    // statement trigger on a view, the form offers none of these changes.
    EXPECT_FALSE(v->chkRow->isEnabled());
    EXPECT_FALSE(v->chkConstraint->isEnabled());
    EXPECT_FALSE(v->rdoInstead->isEnabled());
    EXPECT_FALSE(v->chkTruncate->isEnabled());
}

TEST_F(TriggerEditor, ChecksRefuseWithTheirMessages)
{
    // Each setup spoils one thing in a trigger that newTrigger left complete, so the refusal can
    // be put down to that one thing.
    const struct {
        const char *what;
        std::function<void(TfrmTrigger *)> setup;
        const char *message;
        // The objectName of the control that should get the focus. It matters because three kinds
        // of missing schema share one message, and only the focus tells them apart.
        const char *focus;
    } cases[] = {
        {"no name", [](TfrmTrigger *e) { e->txtName->setText(u"  "_s); }, "名前を入力して下さい。", "txtName"},
        {"no schema", [](TfrmTrigger *e) { e->cmbSchema->setCurrentText(QString()); }, "スキーマ名を入力して下さい。",
         "cmbSchema"},
        {"no table", [](TfrmTrigger *e) { e->cmbTableName->setCurrentText(QString()); },
         "テーブル名を入力して下さい。", "cmbTableName"},
        {"no event", [](TfrmTrigger *e) { e->chkInsert->click(); }, "トリガーの起動イベントを指定して下さい。",
         "chkInsert"},
        {"constraint without referenced schema",
         [](TfrmTrigger *e) {
             // Naming either the schema or the table of the reference makes the other one
             // required. With both left blank a constraint trigger is accepted, as k_con2 shows in
             // the first test.
             e->chkConstraint->click();
             e->cmbRefTblNm->setCurrentText(u"r"_s);
         },
         "スキーマ名を入力して下さい。", "cmbRefSkm"},
        {"constraint without referenced table",
         [](TfrmTrigger *e) {
             e->chkConstraint->click();
             e->cmbRefSkm->setCurrentText(u"s"_s);
         },
         "制約参照テーブル名を入力して下さい。", "cmbRefTblNm"},
        {"no function schema", [](TfrmTrigger *e) { e->cmbFncSkm->setCurrentText(QString()); },
         "スキーマ名を入力して下さい。", "cmbFncSkm"},
        {"no function", [](TfrmTrigger *e) { e->cmbFncNm->setCurrentText(QString()); },
         "ファンクション名を入力して下さい。", "cmbFncNm"},
    };
    // The frame is shown once, its first paint's logon dialog declined: shown inside the
    // loop, that paint came whenever a slow statement let events through, and its dialog
    // waited for an answer nobody gave.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    for (const auto &c : cases) {
        TfrmTrigger *e = newTrigger(u"s"_s, u"t"_s, u"k_check"_s);
        ASSERT_NE(e, nullptr);
        // The event case works by a second click: newTrigger had checked INSERT, and this click
        // clears it, leaving no event at all.
        c.setup(e);
        e->Compile(nullptr);
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING) << c.what;
        QWidget *focus = e->focusWidget();
        auto *control = e->findChild<QWidget *>(QString::fromUtf8(c.focus));
        // An editable combo box may pass the focus to a child inside it, so a focused descendant
        // counts as well.
        EXPECT_TRUE(focus && control && (focus == control || control->isAncestorOf(focus))) << c.what;
        // A refusal must leave no trace on the server, and the form must stay new and modified so
        // that the user can correct it and try again.
        EXPECT_TRUE(held(u"s"_s, u"t"_s, u"k_check"_s).isNull()) << c.what;
        EXPECT_TRUE(e->Modified()) << c.what;
        EXPECT_TRUE(e->IsNew()) << c.what;
        e->SetModified(false);
        e->Release();
    }
}

TEST_F(TriggerEditor, HostileNamesRoundTrip)
{
    // U+65E5 takes three bytes in UTF-8, so 21 of them make 63 bytes, while the name of 63 x
    // reaches the same limit with one byte each.
    const QString japanese = QString(21, QChar(0x65E5)); // 63 bytes in UTF-8, the longest name
    const QString names[] = {u"q\"uote"_s, u"semi;colon"_s, QString(63, u'x'), japanese, u"Mixed Case"_s,
                             u"insert or update"_s};
    // The schema name holds a semicolon and a quote, the table name reads like clauses of CREATE
    // TRIGGER, one column has a quote inside and the function name has an apostrophe, so a
    // definition cannot be taken apart by searching for plain words.
    ASSERT_TRUE(db->exec(u"CREATE SCHEMA \"S;\"\"x\"; CREATE TABLE \"S;\"\"x\".\"ON t FOR EACH ROW\" "
                         "(\"a\"\"b\" int, \"日本\" text);"
                         "CREATE FUNCTION \"S;\"\"x\".\"f'n\"() RETURNS trigger LANGUAGE plpgsql AS "
                         "$$ BEGIN RETURN NEW; END $$"_s));
    const QString schema = u"S;\"x"_s;
    const QString table = u"ON t FOR EACH ROW"_s;
    for (const QString &name : names) {
        TfrmTrigger *e = open(schema, QString(), table);
        ASSERT_NE(e, nullptr);
        e->txtName->setText(name);
        e->cmbSchema->setCurrentText(schema);
        e->chkUpdate->click();
        // Column names are typed ready quoted: the box holds SQL text, unlike the argument box of
        // a new trigger.
        e->txtUpdCol->setText(u"\"a\"\"b\", \"日本\""_s);
        e->chkRow->click();
        e->cmbFncSkm->setCurrentText(schema);
        e->cmbFncNm->setCurrentText(u"f'n"_s);
        e->ApplyControlState();
        // The leading apostrophe would end the literal if it were not doubled. Written properly,
        // the whole text becomes the one argument '''); DROP TABLE s.t; --'.
        e->txtParam->setText(u"'); DROP TABLE s.t; --"_s);
        e->txtWhen->setText(u"(new.\"日本\" <> 'x'';')"_s);
        e->SetModified(true);
        e->Compile(nullptr);
        const QString def = held(schema, table, name);
        // When the trigger was not made, the last message is printed too, as it carries the
        // reason.
        ASSERT_FALSE(def.isNull()) << name.toStdString() << " " << sink.last().Text.toStdString();
        EXPECT_TRUE(def.contains(u"EXECUTE FUNCTION \"S;\"\"x\".\"f'n\"('''); DROP TABLE s.t; --')"_s))
            << def.toStdString();
        EXPECT_TRUE(def.contains(u"UPDATE OF \"a\"\"b\", \"日本\" ON \"S;\"\"x\".\"ON t FOR EACH ROW\""_s))
            << def.toStdString();
        // No test puts rows into s.t, so "0" is the expected count. It also shows that the table
        // still exists and the argument was not run as SQL.
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM s.t"_s), u"0"_s);
        // Loaded back as it was made, and the same after a re-creation and a replay.
        EXPECT_EQ(e->txtUpdCol->text(), u"\"a\"\"b\", \"日本\""_s);
        // The form was loaded again after the compile and shows the server's wording, with ::text
        // added to the literal.
        EXPECT_EQ(e->txtWhen->text(), u"(new.\"日本\" <> 'x'';'::text)"_s);
        e->SetModified(true);
        e->Compile(nullptr);
        EXPECT_EQ(held(schema, table, name), def);
        const QString script = exported(schema, name, table);
        drop(schema, table, name);
        ASSERT_TRUE(db->exec(script)) << script.toStdString();
        EXPECT_EQ(held(schema, table, name), def);
        e->SetModified(false);
        // The answer has to be waiting before the delete asks its question.
        sink.answerWith(IDYES);
        e->actDeleteExecute();
        EXPECT_TRUE(held(schema, table, name).isNull()) << name.toStdString();
        // The deleted trigger's window is cleared away here, so that the next name starts without
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TriggerEditor, OpensOnceFromTheObjectListAndTheNewButton)
{
    ASSERT_TRUE(db->exec(u"CREATE TRIGGER k_list AFTER INSERT ON s.t FOR EACH ROW EXECUTE FUNCTION s.trg()"_s));
    // The list has to show the triggers of s before an item can be looked up in it.
    ASSERT_TRUE(showObjects(conn, {u"s"_s, u"TRIGGER"_s}));
    QTreeWidgetItem *item = nullptr;
    for (int i = 0; i < conn->lstObject->topLevelItemCount(); ++i)
        if (conn->lstObject->topLevelItem(i)->text(0) == u"k_list")
            item = conn->lstObject->topLevelItem(i);
    // Stops the test before a null item is selected and sent with the signal.
    ASSERT_NE(item, nullptr);
    // A double click selects the row it lands on before the list reports it.
    conn->lstObject->setCurrentItem(item);
    emit conn->lstObject->itemDoubleClicked(item, 0);
    // If no editor opened, the failure prints the last message, which may say why.
    ASSERT_EQ(editors().size(), 1) << (sink.requests().isEmpty() ? std::string() : sink.last().Text.toStdString());
    EXPECT_EQ(editors().first()->txtName->text(), u"k_list"_s);
    EXPECT_EQ(editors().first()->cmbTableName->currentText(), u"t"_s);
    // The same trigger again: the open window comes forward, no second one.
    EXPECT_EQ(open(u"s"_s, u"k_list"_s, u"t"_s), editors().first());
    EXPECT_EQ(editors().size(), 1);

    QAction button;
    // The action stands in for the button of the object list. actNewExecute learns the kind of
    // object from this property.
    button.setProperty("ImageIndex", otTrigger);
    conn->actNewExecute(&button);
    ASSERT_EQ(editors().size(), 2);
    // The order in which editors() lists the windows is not relied on: the new one is recognised
    // by IsNew().
    TfrmTrigger *fresh = editors().first()->IsNew() ? editors().first() : editors().last();
    EXPECT_EQ(fresh->windowTitle(), u"TRIGGER - 新規"_s);

    // Dropped elsewhere: the export writes nothing, opening says it could not read it.
    ASSERT_TRUE(db->exec(u"DROP TRIGGER k_list ON s.t"_s));
    EXPECT_TRUE(exported(u"s"_s, u"k_list"_s, u"t"_s).isEmpty());
    // A trigger that never existed is treated like one dropped meanwhile: the export is empty.
    EXPECT_TRUE(exported(u"s"_s, u"nothing"_s, u"t"_s).isEmpty());
}

TEST_F(TriggerEditor, OlderServersHideWhatTheyLackAndExportStillWritesAll)
{
    ASSERT_TRUE(db->exec(u"CREATE CONSTRAINT TRIGGER k_old AFTER UPDATE ON s.t FROM s.r DEFERRABLE FOR EACH ROW "
                         "EXECUTE FUNCTION s.trg()"_s));
    const QString before = held(u"s"_s, u"t"_s, u"k_old"_s);
    // Only the connection's idea of the version changes; the server stays the same, so held() and
    // the replay still work. It must be set before open(), because the form is laid out for the
    // version it finds.
    const ScopedValue old(conn->DBVer, 90000);
    TfrmTrigger *e = open(u"s"_s, u"k_old"_s, u"t"_s);
    ASSERT_NE(e, nullptr);
    // isHidden() tells whether a control was hidden itself. isVisible() would also be false merely
    // because a parent or the window is not shown.
    for (QWidget *w : std::initializer_list<QWidget *>{e->rdoInstead, e->chkConstraint, e->grpRef, e->grpDefault})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    const QString script = exported(u"s"_s, u"k_old"_s, u"t"_s);
    // The export must not lose what the form hides: the constraint, the referenced table and
    // DEFERRABLE are written even under the old version number.
    EXPECT_TRUE(script.contains(u"CREATE CONSTRAINT TRIGGER"_s)) << script.toStdString();
    EXPECT_TRUE(script.contains(u"\r\nFROM "_s)) << script.toStdString();
    EXPECT_TRUE(script.contains(u"\r\nDEFERRABLE \r\n"_s)) << script.toStdString();
    e->SetModified(false);
    e->Release();
    drop(u"s"_s, u"t"_s, u"k_old"_s);
    ASSERT_TRUE(db->exec(script)) << script.toStdString();
    EXPECT_EQ(held(u"s"_s, u"t"_s, u"k_old"_s), before);
}

TEST_F(TriggerEditor, APartitionsCloneIsShownButNotExported)
{
    // The trigger is made on the partitioned table alone. The server itself puts a clone of the
    // same name on the partition p1.
    ASSERT_TRUE(db->exec(u"CREATE TRIGGER k_clone AFTER INSERT ON s.p FOR EACH ROW EXECUTE FUNCTION s.trg()"_s));
    TfrmTrigger *e = open(u"s"_s, u"k_clone"_s, u"p1"_s);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->chkInsert->isChecked());
    EXPECT_EQ(e->cmbTableName->currentText(), u"p1"_s);
    // The clone gets no script of its own, because replaying the one for p creates it again.
    EXPECT_TRUE(exported(u"s"_s, u"k_clone"_s, u"p1"_s).isEmpty());
    // The partitioned table's own trigger is written, and brings the clone back.
    const QString script = exported(u"s"_s, u"k_clone"_s, u"p"_s);
    ASSERT_FALSE(script.isEmpty());
    // Dropping the trigger on p takes the clone on p1 with it, so the clone found at the end was
    // brought back by the replay.
    drop(u"s"_s, u"p"_s, u"k_clone"_s);
    ASSERT_TRUE(db->exec(script)) << script.toStdString();
    EXPECT_FALSE(held(u"s"_s, u"p1"_s, u"k_clone"_s).isNull());
}

TEST_F(TriggerEditor, ExportIntoAFileIsInTheEncodingOptionWithoutAMark)
{
    ASSERT_TRUE(db->exec(u"CREATE TRIGGER \"日本\" AFTER INSERT ON s.t FOR EACH ROW EXECUTE FUNCTION s.trg('日本')"_s));
    // Pairs each value of Option.Encoding with the encoding the file's bytes must then have.
    const struct {
        int encoding;
        TTextEncoding as;
    } cases[] = {{2, TTextEncoding::UTF8}, {3, TTextEncoding::UTF16LE}, {4, TTextEncoding::UTF16BE}};
    for (const auto &c : cases) {
        const ScopedValue encoding(Option.Encoding, c.encoding);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        conn->OutputScript(otTrigger, u"s"_s, u"日本"_s, file, {}, {}, -1, u"t"_s);
        // Writing left the position at the end, so it goes back to the start before reading.
        file.seek(0);
        const QByteArray bytes = file.readAll();
        // The right side is the text read through a buffer and then encoded here, so the two ways
        // of output are checked against each other.
        EXPECT_EQ(bytes, EncodeText(exported(u"s"_s, u"日本"_s, u"t"_s), c.as)) << c.encoding;
        // A byte order mark would stand before CREATE TRIGGER and fail this check.
        EXPECT_TRUE(bytes.startsWith(EncodeText(u"CREATE TRIGGER"_s, c.as))) << c.encoding;
    }
}

TEST_F(TriggerEditor, TheColumnChooserFillsTheUpdateColumns)
{
    // With the option false the chooser writes the plain name a bare and quotes "Mixed Col", as
    // the expected texts below have it.
    const ScopedValue lower(Option.UseLowerName, false);
    TfrmTrigger *e = newTrigger(u"s"_s, u"t"_s, u"k_cols"_s);
    ASSERT_NE(e, nullptr);
    e->chkUpdate->click();
    // The chooser's button opens with UPDATE; newTrigger had checked only INSERT.
    ASSERT_TRUE(e->btnField->isEnabled());
    e->txtUpdCol->setText(u"a"_s);
    // Arranges the answer in advance, because btnFieldClick() does not return until the dialog is
    // closed. The inner function runs after choose() has ended, so it holds copies of add and
    // accept.
    const auto choose = [](const QStringList &add, bool accept) {
        // The chooser reads the columns before it shows: it is answered once it shows.
        testsupport::whenModalShows<TfrmFieldList>([add, accept](TfrmFieldList *dialog) {
            // Sets the selection of each row, on or off, so that nothing selected beforehand is
            // taken along.
            for (int i = 0; i < dialog->lstAll->count(); ++i)
                dialog->lstAll->item(i)->setSelected(add.contains(dialog->lstAll->item(i)->text()));
            // The selected names are moved across before either button, so that leaving through
            // btnExit discards a real change.
            dialog->btnInsClick();
            (accept ? dialog->btnSelect : dialog->btnExit)->click();
        });
    };
    // The chosen names in the chosen order, quoted where they must be.
    choose({u"Mixed Col"_s}, true);
    e->btnFieldClick();
    // The column a typed beforehand stays in front, and the newly chosen one is added after it.
    EXPECT_EQ(e->txtUpdCol->text(), u"a, \"Mixed Col\""_s);
    EXPECT_TRUE(e->Modified());
    // Closed without a choice: the box stays as it was.
    choose({u"b"_s}, false);
    e->btnFieldClick();
    EXPECT_EQ(e->txtUpdCol->text(), u"a, \"Mixed Col\""_s);
    e->Compile(nullptr);
    // newTrigger also checked INSERT, so only the UPDATE OF part is looked for and not the whole
    // definition.
    EXPECT_TRUE(held(u"s"_s, u"t"_s, u"k_cols"_s).contains(u"UPDATE OF a, \"Mixed Col\" ON"_s));
}

// Read ahead for a run over many triggers (UPDATE OF columns, WHEN, arguments, constraint
// triggers, transition tables, a view's, a partitioned table's and its partition's clone,
// disabled with a comment, hostile names in a quoted schema, one name on two tables, a
// trigger gone meanwhile), each trigger writes the text it writes alone, without a
// statement of its own; the read-ahead takes three statements per schema.
TEST_F(TriggerEditor, ReadAheadWritesTheSameTextWithoutStatementsPerTrigger)
{
    // a_off exists on s.t and on s.r with different functions and states, so a read-ahead keyed by
    // name alone would mix them up. The columns of a_upd are listed in another order than in the
    // table, to show that the trigger's own order is kept.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TRIGGER a_upd AFTER UPDATE OF "Mixed Col", a OR TRUNCATE ON s.t EXECUTE FUNCTION s.trg();
        CREATE TRIGGER a_args BEFORE DELETE ON s.t FOR EACH ROW WHEN (OLD.a > 1)
            EXECUTE FUNCTION s.trg('it''s', E'back\\slash', '日本');
        CREATE CONSTRAINT TRIGGER a_con AFTER INSERT ON s.t FROM s.r DEFERRABLE INITIALLY DEFERRED
            FOR EACH ROW EXECUTE FUNCTION s.trg();
        CREATE TRIGGER a_trans AFTER UPDATE ON s.t REFERENCING OLD TABLE AS "Old Rows" NEW TABLE AS newrows
            FOR EACH STATEMENT EXECUTE FUNCTION s.trg();
        CREATE TRIGGER a_inst INSTEAD OF INSERT ON s.v FOR EACH ROW EXECUTE FUNCTION s.trg();
        CREATE TRIGGER a_part AFTER INSERT ON s.p FOR EACH ROW EXECUTE FUNCTION s.trg();
        CREATE TRIGGER a_off AFTER INSERT ON s.t FOR EACH ROW EXECUTE FUNCTION s.trg();
        ALTER TABLE s.t DISABLE TRIGGER a_off;
        COMMENT ON TRIGGER a_off ON s.t IS 'kept ''as'' is';
        CREATE TRIGGER a_off AFTER INSERT ON s.r FOR EACH ROW EXECUTE FUNCTION s.other();
        CREATE SCHEMA "T;""x";
        CREATE TABLE "T;""x"."表 ""一""" ("a""b" int, "日本" text);
        CREATE TRIGGER "引き金 ""甲""" BEFORE UPDATE OF "日本", "a""b" ON "T;""x"."表 ""一"""
            FOR EACH ROW EXECUTE FUNCTION s.trg();
    )sql"_s));
    // Besides the triggers made above, the list holds the clone on p1 and a name that does not
    // exist, for both of which the text is empty.
    const struct {
        const char *schema;
        const char *table;
        const char *name;
    } cases[] = {
        {"s", "t", "a_upd"},   {"s", "t", "a_args"},  {"s", "t", "a_con"},         {"s", "t", "a_trans"},
        {"s", "v", "a_inst"},  {"s", "p", "a_part"},  {"s", "p1", "a_part"},       {"s", "t", "a_off"},
        {"s", "r", "a_off"},   {"T;\"x", "表 \"一\"", "引き金 \"甲\""}, {"s", "t", "gone meanwhile"},
    };
    QList<TObjectEditorArgs> objects;
    QStringList alone;
    for (const auto &c : cases) {
        TObjectEditorArgs args;
        args.ObjectType = otTrigger;
        args.Schema = QString::fromUtf8(c.schema);
        args.ObjectName = QString::fromUtf8(c.name);
        args.TableName = QString::fromUtf8(c.table);
        objects << args;
        // These texts are taken before any read-ahead exists, so they are what each trigger writes
        // on its own.
        alone << exported(args.Schema, args.ObjectName, args.TableName);
        // Nothing for the trigger that is not there and for the partition's clone.
        EXPECT_EQ(alone.last().isEmpty(), args.ObjectName == u"gone meanwhile"_s || args.TableName == u"p1"_s)
            << c.name;
    }
    // Comparing with alone would not notice a mistake made both ways, so one text is also checked
    // directly for its column order.
    EXPECT_TRUE(alone[0].contains(u"UPDATE OF \"Mixed Col\", \"a\""_s)) << alone[0].toStdString();
    conn->dbsMain.SetTraceEnabled(true);
    // The statements are counted from here, leaving out those of the single exports above.
    conn->dbsMain.ClearTrace();
    {
        // The read-ahead is kept for the life of this object, so the exports that should profit
        // from it run inside the same block.
        const TScriptPrefetch prefetch(conn, objects);
        // The read-ahead, and the run's search path narrowed once (two statements).
        EXPECT_EQ(conn->dbsMain.TraceTexts().size(), 8) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // The trace grows over the whole run, so the count before each export is kept, and any
            // increase belongs to that export.
            const qsizetype before = conn->dbsMain.TraceTexts().size();
            // The missing trigger must match as well: after asking the server it still writes
            // nothing.
            EXPECT_EQ(exported(objects[i].Schema, objects[i].ObjectName, objects[i].TableName), alone[i])
                << cases[i].name;
            // Only the trigger that is not there asks the server.
            EXPECT_EQ(conn->dbsMain.TraceTexts().size() > before, objects[i].ObjectName == u"gone meanwhile"_s)
                << cases[i].name << "\n"
                << conn->dbsMain.TraceTexts().mid(before).join(u"\n"_s).toStdString();
        }
    }
    conn->dbsMain.SetTraceEnabled(false);
}

} // namespace
