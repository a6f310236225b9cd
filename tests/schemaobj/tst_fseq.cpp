// The sequence editor on the test server: the load, a new sequence that starts where the
// user said, changes made by ALTER SEQUENCE and setval that keep privileges, column
// defaults and the integer type, the source page's re-creation (an owned sequence of another
// role among them), the export replayed to the same sequence, numbers out of range refused
// before anything is sent, hostile names, NEXTVAL, drop, and one window per sequence.
#include "relations/ddlexecfixture.h"
#include "support/activeframe.h"
#include "support/scopedvalue.h"

#include "connection/objeditors.h"
#include "controls/ktstdctl.h"
#include "core/ktfiles.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "schemaobj/fseq.h"
#include "schemaobj/schemaobj.h"
#include "relations/relations.h"

#include <QAction>
#include <functional>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the sequence editor against a live PostgreSQL server and checks it from two sides: what
// the form shows and the script it builds, and what the catalogs hold afterwards. A typical test
// creates its objects through db, opens an editor through conn, edits fields, compiles, and
// compares a one-line summary of the sequence from before and after. The schema s is made once for
// the suite, so its sequences are shared between tests: a test that moves a counter or changes a
// sequence makes one of its own. Scripts are also exported and replayed to see whether they
// rebuild the same sequence.
class SequenceEditor : public DDLExecTest {
protected:
    static void SetUpTestSuite()
    {
        DDLExecTest::SetUpTestSuite();
        // The serial columns make the server create s.t_id_seq and, for the quoted names, a
        // sequence called Q"t_i"d_seq. Later tests open both by these generated names. s.plain,
        // s.down and s.small cover the ascending, descending and smallint defaults.
        db->exec(uR"sql(
            CREATE SCHEMA s;
            CREATE ROLE seq_reader;
            CREATE ROLE seq_owner;
            CREATE TABLE s.t (id serial, a int);
            CREATE TABLE s."Q""t" ("i""d" serial);
            CREATE SEQUENCE s.plain;
            CREATE SEQUENCE s.down INCREMENT -1;
            CREATE SEQUENCE s.small AS smallint START 5 CACHE 3;
        )sql"_s);
    }
    void SetUp() override
    {
        DDLExecTest::SetUp();
        // The option is global and one test ends with it set to true, so it is put back before
        // each test.
        Option.UseLowerName = false;
        RegisterSchemaObjectEditors();
    }
    void TearDown() override
    {
        // Editors were opened through conn, so they are released while the base fixture is still
        // up.
        releaseAll<TfrmSeq>();
        DDLExecTest::TearDown();
    }
    TfrmSeq *open(const QString &schema, const QString &name, TOpenMode mode = omDefine)
    {
        // An empty name opens the form for a new sequence. The cast yields null when no editor
        // came back or it is of another class, which is why callers assert on the result before
        // using it.
        return qobject_cast<TfrmSeq *>(conn->OpenObject(otSequence, schema, name, mode, false, 0, -1, {}));
    }
    void compile(TfrmSeq *e)
    {
        // Compile hands its script to the execution window. Waiting for that to finish keeps the
        // catalog queries that follow from reading the state before the change.
        e->Compile(nullptr);
        TfrmDDLExec::WaitProc();
    }
    // Everything the server holds of a sequence that a re-creation could lose.
    static QString held(const QString &schema, const QString &name)
    {
        // The fields are separated by spaces and tests cut them out by position: 0 type, 1 start,
        // 2 minimum, 3 maximum, 4 increment, 5 cycle, 6 cache, 7 last value, 8 comment, 9 access
        // list, 10 owner. concat_ws skips nulls, so the nullable fields are replaced by '-' to
        // keep later positions from shifting. A comment containing a space does shift them, so
        // such a sequence is compared as a whole string. When no sequence matches there is no row,
        // and callers test for that with isNull.
        return db->scalar(
            u"SELECT concat_ws(' ', q.data_type, q.start_value, q.min_value, q.max_value, q.increment_by, q.cycle,"
            " q.cache_size, coalesce(q.last_value::text, '-'), coalesce(obj_description(c.oid, 'pg_class'), '-'),"
            " coalesce(c.relacl::text, '-'), pg_get_userbyid(c.relowner)) FROM pg_sequences q"
            " JOIN pg_namespace n ON n.nspname = q.schemaname JOIN pg_class c ON c.relnamespace = n.oid AND"
            " c.relname = q.sequencename WHERE q.schemaname = "_s
            + QuoteLiteral(schema) + u" AND q.sequencename = "_s + QuoteLiteral(name));
    }
    QString exported(const QString &schema, const QString &name)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        conn->OutputScript(otSequence, schema, name, buffer, {}, {}, -1, {});
        const QByteArray bytes = buffer.data();
        // The script is written as UTF-16, two bytes to a code unit, so the length passed is half
        // the byte count.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    }
};

TEST_F(SequenceEditor, LoadShowsTheNumbersAndTheOwningColumn)
{
    // The bounds shown are the server's defaults for type and direction: an ascending bigint runs
    // from 1 to 9223372036854775807, a descending one from -9223372036854775808 to -1. Because
    // they equal the defaults, both "no limit" boxes are expected checked although the fields show
    // numbers. The last number is empty as nothing has been drawn yet.
    const struct {
        const char *name;
        const char *lastNo;
        const char *min;
        const char *max;
        const char *inc;
        const char *cache;
        bool noMin;
        bool noMax;
        const char *table;
        const char *column;
    } cases[] = {
        {"plain", "", "1", "9223372036854775807", "1", "1", true, true, "", ""},
        {"down", "", "-9223372036854775808", "-1", "-1", "1", true, true, "", ""},
        {"small", "", "1", "32767", "1", "3", true, true, "", ""},
        {"t_id_seq", "", "1", "2147483647", "1", "1", true, true, "t", "id"},
        {"Q\"t_i\"d_seq", "", "1", "2147483647", "1", "1", true, true, "Q\"t", "i\"d"},
    };
    for (const auto &c : cases) {
        TfrmSeq *e = open(u"s"_s, QString::fromLatin1(c.name));
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->txtLastNo->text(), QString::fromLatin1(c.lastNo)) << c.name;
        EXPECT_EQ(e->txtMin->text(), QString::fromLatin1(c.min)) << c.name;
        EXPECT_EQ(e->txtMax->text(), QString::fromLatin1(c.max)) << c.name;
        EXPECT_EQ(e->txtInc->text(), QString::fromLatin1(c.inc)) << c.name;
        EXPECT_EQ(e->txtCache->text(), QString::fromLatin1(c.cache)) << c.name;
        EXPECT_EQ(e->chkNoMin->isChecked(), c.noMin) << c.name;
        EXPECT_EQ(e->chkNomax->isChecked(), c.noMax) << c.name;
        EXPECT_EQ(e->cmbTable->currentText(), QString::fromLatin1(c.table)) << c.name;
        EXPECT_EQ(e->cmbColumn->currentText(), QString::fromLatin1(c.column)) << c.name;
        // The box is checked when the sequence belongs to no column, so it is the opposite of
        // having an owning table.
        EXPECT_EQ(e->chkOwned->isChecked(), QString::fromLatin1(c.table).isEmpty()) << c.name;
        // The current value stays unknown after a load, even where the other numbers are known; it
        // is filled in when the editor itself draws a value.
        EXPECT_EQ(e->pnlCurrent->text(), u"(不明)"_s) << c.name;
        EXPECT_FALSE(e->Modified()) << c.name;
        EXPECT_TRUE(e->windowTitle().startsWith(u"SEQUENCE - s."_s + QString::fromLatin1(c.name)));
    }
}

TEST_F(SequenceEditor, ANewSequenceStartsWhereTheUserSaid)
{
    TfrmSeq *e = open(u"s"_s, QString());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), u"SEQUENCE - 新規"_s);
    EXPECT_EQ(e->lblLastNo->text(), u"初 期 値"_s);
    e->txtName->setText(u"fresh"_s);
    e->txtLastNo->setText(u"10"_s);
    e->txtInc->setText(u"5"_s);
    // The fields were filled by code and not by typing, so the test marks the form as modified
    // itself.
    e->SetModified(true);
    // The script is a list of lines with each ";" as an entry of its own. The setval carries
    // false, meaning 10 has not been handed out yet, so the first nextval below returns 10 and not
    // 15.
    EXPECT_EQ(e->BuildScript(),
              QStringList({u"CREATE SEQUENCE s.fresh"_s, u"INCREMENT 5"_s, u"START 10"_s, u"NO MAXVALUE"_s,
                           u"NO MINVALUE"_s, u"NO CYCLE "_s, u"CACHE 1"_s, u"OWNED BY NONE"_s, u";"_s,
                           u"SELECT setval('s.fresh', 10, false)"_s, u";"_s}));
    compile(e);
    EXPECT_FALSE(e->IsNew());
    // The saved window's title has a part after " @" that does not concern this test, so it is cut
    // off.
    EXPECT_EQ(e->windowTitle().section(u" @"_s, 0, 0), u"SEQUENCE - s.fresh"_s);
    EXPECT_EQ(db->scalar(u"SELECT nextval('s.fresh')"_s), u"10"_s);
}

// A used, granted, integer sequence that a column default draws from: every change of the
// form keeps all of that, and only the changed clause (or the counter) moves.
TEST_F(SequenceEditor, ChangesKeepPrivilegesDefaultsAndType)
{
    db->exec(uR"sql(
        CREATE TABLE s.k (id serial, b int);
        GRANT SELECT, USAGE ON SEQUENCE s.k_id_seq TO seq_reader;
        SELECT nextval('s.k_id_seq') FROM generate_series(1, 3);
    )sql"_s);
    const QString before = held(u"s"_s, u"k_id_seq"_s);
    // Despite its name this is everything from field 8 on: comment, access list and owner.
    // Appending it to the expected numbers makes each case check those three as well.
    const QString acl = before.section(u' ', 8);
    EXPECT_EQ(before.section(u' ', 0, 7), u"integer 1 1 2147483647 1 f 1 3"_s);
    EXPECT_TRUE(acl.contains(u"seq_reader=rU/"_s)) << acl.toStdString();

    // The cases build on each other. The first sets the increment to 2, so the second, which only
    // moves the counter to 40, expects the increment to be 2 already. An untouched field must add
    // no clause, hence a script with one ALTER clause or one setval and nothing else.
    const struct {
        const char *what;
        std::function<void(TfrmSeq *)> edit;
        QStringList script;
        QString heldAfter;
    } cases[] = {
        {"increment", [](TfrmSeq *e) { e->txtInc->setText(u"2"_s); },
         {u"ALTER SEQUENCE s.k_id_seq"_s, u"INCREMENT 2"_s, u";"_s}, u"integer 1 1 2147483647 2 f 1 3 "_s + acl},
        {"last value", [](TfrmSeq *e) { e->txtLastNo->setText(u"40"_s); },
         {u"SELECT setval('s.k_id_seq', 40, true)"_s, u";"_s}, u"integer 1 1 2147483647 2 f 1 40 "_s + acl},
    };
    for (const auto &c : cases) {
        TfrmSeq *e = open(u"s"_s, u"k_id_seq"_s);
        ASSERT_NE(e, nullptr) << c.what;
        c.edit(e);
        e->SetModified(true);
        EXPECT_EQ(e->BuildScript(), c.script) << c.what;
        compile(e);
        EXPECT_FALSE(e->Modified()) << c.what;
        EXPECT_EQ(held(u"s"_s, u"k_id_seq"_s), c.heldAfter) << c.what;
        e->SetModified(false);
        e->Release();
        // Release leaves the deletion to a posted event, which does not run by itself while the
        // test holds control. Since a sequence has one window, the old one must be gone for the
        // next case to open a freshly loaded form.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The column still draws from the same sequence, from where it was set.
    EXPECT_EQ(db->scalar(u"INSERT INTO s.k (b) VALUES (1) RETURNING id"_s), u"42"_s);
}

// The export and the source page's text re-create the sequence with its type, bounds and
// counter; the source page gives the new one the old one's privileges.
TEST_F(SequenceEditor, ExportAndSourcePageMakeTheSameSequenceAgain)
{
    // Four draws from 4 in steps of 3 give 4, 7, 10 and 13. With CACHE 2 the server reserves two
    // values at a time, and an even number of draws leaves its stored last value at 13, the one
    // just handed out. s.unused is never drawn from, so its last value stays null.
    db->exec(uR"sql(
        CREATE SEQUENCE s.used AS integer INCREMENT 3 MINVALUE -10 MAXVALUE 1000 START 4 CACHE 2 CYCLE;
        GRANT UPDATE ON SEQUENCE s.used TO seq_reader;
        COMMENT ON SEQUENCE s.used IS 'numbers';
        SELECT nextval('s.used') FROM generate_series(1, 4);
        CREATE SEQUENCE s.unused START 77;
    )sql"_s);
    for (const char *name : {"used", "unused"}) {
        const QString seq = QString::fromLatin1(name);
        const QString before = held(u"s"_s, seq);
        const QString script = exported(u"s"_s, seq);
        ASSERT_FALSE(script.isEmpty()) << name;
        // The original is dropped first, so whatever is found afterwards can come from the script
        // alone.
        ASSERT_TRUE(db->exec(u"DROP SEQUENCE s."_s + seq));
        ASSERT_TRUE(db->exec(script));
        // The export carries no privileges (the script option's grants do): compare the rest.
        EXPECT_EQ(held(u"s"_s, seq).section(u' ', 0, 8), before.section(u' ', 0, 8)) << script.toStdString();
        // Gives back the privilege lost with the drop, because the source page part below needs a
        // sequence that carries one.
        ASSERT_TRUE(db->exec(u"GRANT UPDATE ON SEQUENCE s."_s + seq + u" TO seq_reader"_s));
    }
    EXPECT_TRUE(exported(u"s"_s, u"used"_s).contains(u"SELECT setval('s.used', 13, true)"_s));
    // A setval here would turn a sequence that was never used into one with a last value.
    EXPECT_FALSE(exported(u"s"_s, u"unused"_s).contains(u"setval"_s));

    // Changing the owner to another role makes the re-creation harder: a plain CREATE would leave
    // the sequence with the connected role, and its grants would be issued by that role too.
    ASSERT_TRUE(db->exec(u"ALTER SEQUENCE s.used OWNER TO seq_owner"_s));
    const QString before = held(u"s"_s, u"used"_s);
    EXPECT_TRUE(before.endsWith(u" numbers {seq_owner=rwU/seq_owner,seq_reader=w/seq_owner} seq_owner"_s))
        << before.toStdString();
    TfrmSeq *e = open(u"s"_s, u"used"_s, omSource);
    ASSERT_NE(e, nullptr);
    const QStringList text = TextToLines(e->txtSource->GetText());
    EXPECT_EQ(text.value(1), u"AS integer"_s);
    const QStringList script = e->BuildScript();
    EXPECT_EQ(script.mid(0, 2), QStringList({u"DROP SEQUENCE s.used"_s, u";"_s}));
    EXPECT_TRUE(script.contains(u"GRANT UPDATE ON SEQUENCE s.used TO seq_reader"_s));
    compile(e);
    // This compares the whole summary, including owner and access list, unlike the export check
    // above, which stops at the comment.
    EXPECT_EQ(held(u"s"_s, u"used"_s), before);
    // The last value 13 was restored as used, so the next is 13 + 3 = 16.
    EXPECT_EQ(db->scalar(u"SELECT nextval('s.used')"_s), u"16"_s);

    // An emptied text drops nothing.
    e->txtSource->SetText(QString());
    EXPECT_TRUE(e->BuildScript().isEmpty());
}

// A sequence of another role that belongs to that role's table, made again from the source
// page as the user edited it: the page shows what it carried after the CREATE, which makes
// it belonging to no column; the owner, comment, access list, counter and column come back,
// and the twin "lq" beside lq is left as it was.
TEST_F(SequenceEditor, TheSourcePageRemakesAnOwnedSequenceOfAnotherRole)
{
    // The tripled quotes create a second sequence whose name really contains the quote characters,
    // "lq". It would be hit if a name were quoted carelessly or looked up in its quoted form. The
    // owner is changed before OWNED BY because the server requires a sequence and the table it is
    // linked to to have the same owner.
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE TABLE s.lt (id int);
        ALTER TABLE s.lt OWNER TO seq_owner;
        CREATE SEQUENCE s.lq;
        CREATE SEQUENCE s."""lq""";
        ALTER SEQUENCE s.lq OWNER TO seq_owner;
        ALTER SEQUENCE s.lq OWNED BY s.lt.id;
        GRANT SELECT ON SEQUENCE s.lq TO seq_reader;
        GRANT USAGE ON SEQUENCE s."""lq""" TO seq_reader;
        COMMENT ON SEQUENCE s.lq IS 'lq''s numbers';
        COMMENT ON SEQUENCE s."""lq""" IS 'twin';
        SELECT nextval('s.lq') FROM generate_series(1, 3);
    )sql"_s));
    // A dependency with a column number above 0 points at a table column, so this describes the
    // column s.lq belongs to. It would list several, separated by commas, if the link had been
    // made twice.
    const auto column = [] {
        return db->scalar(u"SELECT string_agg(pg_describe_object(refclassid, refobjid, refobjsubid), ',') FROM "
                          "pg_depend WHERE classid = 'pg_class'::regclass AND objid = 's.lq'::regclass AND "
                          "refobjsubid > 0"_s);
    };
    const QString twin = held(u"s"_s, u"\"lq\""_s);
    const QString before = held(u"s"_s, u"lq"_s);
    ASSERT_EQ(column(), u"column id of table s.lt"_s);
    TfrmSeq *e = open(u"s"_s, u"lq"_s, omSource);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(activate(e));
    testsupport::click(e->txtSource);
    const QString text = e->txtSource->GetText();
    const qsizetype at = text.indexOf(u"CACHE 1"_s);
    ASSERT_GE(at, 0) << text.toStdString();
    // "CACHE " is six characters long, so the selection covers just the digit and typing replaces
    // 1 by 4.
    e->txtSource->SetSel(int(at + 6), int(at + 7));
    testsupport::typeTextTo(e, u"4"_s);
    ASSERT_TRUE(e->txtSource->GetText().contains(u"CACHE 4"_s));

    const QString shown = compileByClick(e->tolCmd->widgetForAction(e->actCompile));
    EXPECT_TRUE(shown.contains(u"OWNED BY NONE"_s)) << shown.toStdString();
    const qsizetype owner = shown.indexOf(u"ALTER SEQUENCE s.lq OWNER TO seq_owner"_s);
    const qsizetype linked = shown.indexOf(u"ALTER SEQUENCE s.lq OWNED BY s.lt.id"_s);
    EXPECT_GE(owner, 0) << shown.toStdString();
    // The order matters: the link to s.lt.id is accepted once the new sequence has the table's
    // owner, so OWNER TO has to come first.
    EXPECT_GT(linked, owner) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"twin"_s)) << shown.toStdString();
    EXPECT_EQ(TfrmDDLExec::ErrorCount(), 0);
    // The typed cache size is the one permitted difference: " f 1 3 " (cycle, cache, last value)
    // becomes " f 4 3 ". Both sides go through toStdString so that a failure prints readable text.
    EXPECT_EQ(held(u"s"_s, u"lq"_s).toStdString(), QString(before).replace(u" f 1 3 "_s, u" f 4 3 "_s).toStdString());
    EXPECT_EQ(column(), u"column id of table s.lt"_s);
    EXPECT_EQ(held(u"s"_s, u"\"lq\""_s), twin);
    EXPECT_EQ(db->scalar(u"SELECT nextval('s.lq')"_s), u"4"_s);
}

// A sequence a column's default draws from cannot be dropped: the source page's compile
// names the default in the program's words and sends nothing.
TEST_F(SequenceEditor, ASequenceADefaultUsesIsNotDroppedToBeMadeAgain)
{
    TfrmSeq *e = open(u"s"_s, u"t_id_seq"_s, omSource);
    ASSERT_NE(e, nullptr);
    const QString before = held(u"s"_s, u"t_id_seq"_s);
    ASSERT_TRUE(activate(e));
    testsupport::click(e->txtSource);
    // A typed space changes nothing in the SQL but marks the page as modified, so there is
    // something to compile.
    testsupport::typeTextTo(e, u" "_s);
    // The trace is emptied and switched on just around the click, so the search for DROP sees the
    // compile's statements and not those of the load.
    conn->dbsMain.ClearTrace();
    conn->dbsMain.SetTraceEnabled(true);
    testsupport::click(e->tolCmd->widgetForAction(e->actCompile));
    TfrmDDLExec::WaitProc();
    conn->dbsMain.SetTraceEnabled(false);
    ASSERT_FALSE(sink.requests().isEmpty());
    const QString refusal = sink.last().Text;
    EXPECT_TRUE(refusal.contains(u"テーブル s.t のデフォルト値 id"_s)) << refusal.toStdString();
    EXPECT_FALSE(conn->dbsMain.TraceTexts().join(u'\n').contains(u"DROP"_s));
    // The form stays modified, so the user's text is not taken as saved after the refusal.
    EXPECT_TRUE(e->Modified());
    EXPECT_EQ(held(u"s"_s, u"t_id_seq"_s), before);
}

// The script output reads the catalogs without building the editor: its text is the one
// the editor's source page holds once loaded, byte for byte.
TEST_F(SequenceEditor, ScriptOutputIsTheLoadedSourcePage)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SEQUENCE s.drawn AS integer INCREMENT 3 MINVALUE -10 MAXVALUE 1000 START 4 CACHE 2 CYCLE;
        COMMENT ON SEQUENCE s.drawn IS 'two
lines';
        SELECT nextval('s.drawn');
        CREATE SCHEMA "Q's";
        CREATE SEQUENCE "Q's"."odd ""one""" INCREMENT -5;
    )sql"_s));
    // Builds the script the long way, from an editor that is loaded but not opened as a window
    // through conn. WriteScript takes ownership of the editor and ends by throwing EAbort, which
    // is its normal way out here; the text is already in the buffer by then.
    const auto hiddenWindow = [this](const QString &schema, const QString &name) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_THROW(TfrmObjectEditor::WriteScript(std::make_unique<TfrmSeq>(conn, schema, name, false), buffer),
                     EAbort);
        const QByteArray bytes = buffer.data();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    };
    const struct {
        const char *schema;
        const char *name;
    } cases[] = {{"s", "plain"}, {"s", "down"}, {"s", "small"}, {"s", "drawn"}, {"Q's", "odd \"one\""}};
    for (const auto &c : cases) {
        const QString schema = QString::fromUtf8(c.schema);
        const QString name = QString::fromUtf8(c.name);
        const QString script = exported(schema, name);
        EXPECT_FALSE(script.isEmpty()) << c.name;
        EXPECT_EQ(script, hiddenWindow(schema, name)) << c.name;
    }
    // A column's sequence is given to its column by the table's script (ScriptOutputOfASerialSequence...).
    EXPECT_TRUE(hiddenWindow(u"s"_s, u"t_id_seq"_s).contains(u"OWNED BY s.t.id"_s));
    // A sequence that is not there writes nothing, and nothing is asked of the user.
    EXPECT_TRUE(exported(u"s"_s, u"gone"_s).isEmpty());
    EXPECT_TRUE(sink.requests().isEmpty());
}

TEST_F(SequenceEditor, ScriptOutputReadAheadWritesTheSameTextWithoutStatementsPerSequence)
{
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA "R;""x";
        CREATE TABLE "R;""x"."T a" ("k""ey" serial, "日本" int GENERATED ALWAYS AS IDENTITY);
        CREATE SEQUENCE "R;""x"."Mixed Case" AS smallint INCREMENT -2 MINVALUE -100 MAXVALUE 50 START 7 CACHE 4 CYCLE;
        COMMENT ON SEQUENCE "R;""x"."Mixed Case" IS 'it''s
two lines';
        CREATE SEQUENCE "R;""x"."連番";
        SELECT nextval('"R;""x"."連番"');
        CREATE SEQUENCE "R;""x".empty_comment;
        COMMENT ON SEQUENCE "R;""x".empty_comment IS '';
    )sql"_s));
    const struct {
        const char *schema;
        const char *name;
    } cases[] = {{"s", "plain"},         {"s", "down"},        {"s", "small"},
                 {"s", "t_id_seq"},      {"s", "Q\"t_i\"d_seq"}, {"R;\"x", "T a_k\"ey_seq"},
                 {"R;\"x", "T a_日本_seq"}, {"R;\"x", "Mixed Case"}, {"R;\"x", "連番"},
                 {"R;\"x", "empty_comment"}};
    QList<TObjectEditorArgs> objects;
    QStringList alone;
    // Each script is first exported one at a time, with no read-ahead in place, to serve as the
    // reference text. The names mix semicolons, quotes, spaces and Japanese, and the last sequence
    // has an empty comment, so that grouped reading cannot mix up or split them.
    for (const auto &c : cases) {
        TObjectEditorArgs args;
        args.ObjectType = otSequence;
        args.Schema = QString::fromUtf8(c.schema);
        args.ObjectName = QString::fromUtf8(c.name);
        objects << args;
        alone << exported(args.Schema, args.ObjectName);
        EXPECT_TRUE(alone.last().startsWith(u"CREATE SEQUENCE "_s)) << c.name << alone.last().toStdString();
    }
    conn->dbsMain.SetTraceEnabled(true);
    conn->dbsMain.ClearTrace();
    {
        // The object is not used by name again: exports through conn draw on it while it lives, so
        // the block sets how long the read-ahead lasts. With two schemas the bound below is 2
        // reads + 2 search path statements = 4.
        const TScriptPrefetch prefetch(conn, objects);
        const qsizetype ahead = conn->dbsMain.TraceTexts().size();
        // One statement per schema, whatever the number of sequences, and the run's search
        // path narrowed once (two statements).
        EXPECT_LE(ahead, 4) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
        for (qsizetype i = 0; i < objects.size(); ++i)
            EXPECT_EQ(exported(objects[i].Schema, objects[i].ObjectName), alone[i])
                << objects[i].ObjectName.toStdString();
        // The trace has not grown, so all ten exports were served from what was read ahead.
        EXPECT_EQ(conn->dbsMain.TraceTexts().size(), ahead) << conn->dbsMain.TraceTexts().join(u"\n"_s).toStdString();
        // A sequence the run did not read ahead is read as before.
        EXPECT_EQ(exported(u"s"_s, u"plain"_s), alone[0]);
        EXPECT_GT(conn->dbsMain.TraceTexts().size(), ahead);
    }
    conn->dbsMain.SetTraceEnabled(false);
}

TEST_F(SequenceEditor, ChecksRefuseBeforeAnythingIsSent)
{
    TfrmSeq *e = open(u"s"_s, u"small"_s);
    ASSERT_NE(e, nullptr);
    const QString before = held(u"s"_s, u"small"_s);
    // s.small is a smallint, so the permitted numbers are -32768 to 32767 and the messages quote
    // that range. The limit box is unchecked for the maximum so that the typed bound counts, and
    // the two ownership cases stop at the first missing choice: the table, then the column.
    const struct {
        const char *what;
        std::function<void(TfrmSeq *)> edit;
        const char *message;
    } cases[] = {
        {"last value beyond smallint", [](TfrmSeq *f) { f->txtLastNo->setText(u"40000"_s); },
         "最終番号には -32768 から 32767 までの整数を入力して下さい。"},
        {"maximum beyond smallint", [](TfrmSeq *f) {
             f->chkNomax->setChecked(false);
             f->txtMax->setText(u"99999"_s);
         },
         "範囲(最大)には -32768 から 32767 までの整数を入力して下さい。"},
        {"owning table missing", [](TfrmSeq *f) { f->chkOwned->setChecked(false); }, "テーブルを選択して下さい。"},
        {"owning column missing", [](TfrmSeq *f) {
             f->chkOwned->setChecked(false);
             f->cmbTable->setCurrentText(u"t"_s);
         },
         "カラムを選択して下さい。"},
    };
    for (const auto &c : cases) {
        // The cases share one editor, and each message is expected for its own edit alone, so what
        // the previous case entered must not remain in the form.
        e->pagObjectChange();
        c.edit(e);
        e->SetModified(true);
        // Compile is called without waiting, because a refused form starts no execution.
        e->Compile(nullptr);
        EXPECT_EQ(sink.last().Text, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(sink.last().Flags, MB_OK | MB_ICONWARNING) << c.what;
        EXPECT_TRUE(e->Modified()) << c.what;
        EXPECT_EQ(held(u"s"_s, u"small"_s), before) << c.what;
    }
}

TEST_F(SequenceEditor, HostileNamesRoundTrip)
{
    // The name holds an apostrophe, a space and double quotes. It needs quoting as an identifier,
    // and once more as a literal wherever it is passed to nextval or setval as text.
    ASSERT_TRUE(db->exec(uR"sql(CREATE SCHEMA "Sch'x"; CREATE SEQUENCE "Sch'x"."we'ird ""Seq""" START 3;)sql"_s));
    ASSERT_FALSE(held(u"Sch'x"_s, u"we'ird \"Seq\""_s).isNull());
    const QString schema = u"Sch'x"_s;
    const QString name = u"we'ird \"Seq\""_s;
    TfrmSeq *e = open(schema, name);
    ASSERT_NE(e, nullptr) << (sink.requests().isEmpty() ? std::string() : sink.last().Text.toStdString());
    e->txtLastNo->setText(u"8"_s);
    e->SetModified(true);
    compile(e);
    // The counter runs through the whole test: set to 8, drawn as 9 here, as 10 by the editor's
    // own action, and as 11 after the export has been dropped and replayed.
    EXPECT_EQ(db->scalar(uR"sql(SELECT nextval('"Sch''x"."we''ird ""Seq"""'))sql"_s), u"9"_s);
    e->actInc->trigger();
    EXPECT_EQ(e->pnlCurrent->text(), u"10"_s);
    const QString script = exported(schema, name);
    ASSERT_TRUE(db->exec(uR"sql(DROP SEQUENCE "Sch'x"."we'ird ""Seq""")sql"_s));
    ASSERT_TRUE(db->exec(script)) << script.toStdString();
    EXPECT_EQ(db->scalar(uR"sql(SELECT nextval('"Sch''x"."we''ird ""Seq"""'))sql"_s), u"11"_s);
}

TEST_F(SequenceEditor, TypedNamesAreLowerCaseUnlessNamesAreKeptAsTyped)
{
    for (const bool asTyped : {false, true}) {
        // Go by the effect and not the name: with the option true the typed text is kept as it is,
        // with false it becomes lower case.
        Option.UseLowerName = asTyped;
        TfrmSeq *e = open(u"s"_s, QString());
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(activate(e));
        testsupport::showPageOf(e->txtName);
        testsupport::click(e->txtName);
        // The names are typed as key events, since the conversion concerns what a user types;
        // setText elsewhere in these tests is not a check of it.
        testsupport::typeTextTo(e, u"MySeq"_s);
        // A new sequence starts as belonging to no column. Clearing the box is what makes the
        // table field available for typing.
        testsupport::click(e->chkOwned);
        testsupport::click(e->cmbTable->lineEdit());
        testsupport::typeTextTo(e, u"Tab"_s);
        EXPECT_EQ(e->txtName->text(), asTyped ? u"MySeq"_s : u"myseq"_s) << asTyped;
        EXPECT_EQ(e->cmbTable->currentText(), asTyped ? u"Tab"_s : u"tab"_s) << asTyped;
        EXPECT_TRUE(e->Modified());
        // Clears the flag so that the release has no unsaved change to deal with.
        e->SetModified(false);
        e->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SequenceEditor, NextValueDropAndOneWindowPerSequence)
{
    db->exec(u"CREATE SEQUENCE s.gone"_s);
    TfrmSeq *e = open(u"s"_s, u"gone"_s);
    ASSERT_NE(e, nullptr);
    // Opening the same sequence again must return the existing window and not a second editor with
    // its own unsaved state.
    EXPECT_EQ(open(u"s"_s, u"gone"_s), e);
    EXPECT_EQ(windowsOf<TfrmSeq>().size(), 1);

    EXPECT_TRUE(e->actInc->isEnabled());
    e->actInc->trigger();
    EXPECT_EQ(e->pnlCurrent->text(), u"1"_s);
    e->txtInc->setText(u"4"_s);
    e->SetModified(true);
    e->UpdateActions();
    // Drawing a value is disabled while the form has unsaved changes and depends on UpdateActions
    // having run, so the test calls it after each change of the flag.
    EXPECT_FALSE(e->actInc->isEnabled());
    e->SetModified(false);
    e->UpdateActions();

    // The answer is set in advance because the question comes up inside trigger. Two messages
    // result: the question is the last but one, the notice of the deletion the last.
    sink.answerWith(IDYES);
    e->actDelete->trigger();
    EXPECT_EQ(sink.requests()[sink.requests().size() - 2].Text, u"オブジェクトを削除しますか？"_s);
    EXPECT_EQ(sink.last().Text, u"オブジェクトが削除されました。"_s);
    EXPECT_TRUE(held(u"s"_s, u"gone"_s).isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowsOf<TfrmSeq>().isEmpty());
}

// Inside the user's transaction the load is the program's own read and leaves no lock on the
// sequence (its last value read from the sequence's own row, not under the lock pg_sequences
// keeps until the transaction ends); a role that may only use the sequence still sees its last
// value.
TEST_F(SequenceEditor, TheLoadInsideTheUsersTransactionLeavesNoLockOnTheSequence)
{
    // The two draws leave the last value at 2. seq_reader gets USAGE on the schema too, without
    // which it could not reach the sequence by name.
    ASSERT_TRUE(db->exec(u"CREATE SEQUENCE s.held; SELECT nextval('s.held'); SELECT nextval('s.held');"
                         " GRANT USAGE ON SCHEMA s TO seq_reader; GRANT USAGE ON SEQUENCE s.held TO seq_reader"_s));
    TDBConnection &main = conn->dbsMain;
    // The query runs on db but looks for the backend of the editor's connection, so locks taken by
    // the query itself are not counted.
    const QString locks = u"SELECT count(*) FROM pg_locks WHERE pid = %1 AND relation = 's.held'::regclass"_s.arg(main.BackendPID());
    const struct {
        const char *who;
        QString role;
    } cases[] = {{"its owner", QString()}, {"a role that may only use it", u"seq_reader"_s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        main.ExecSQL(u"BEGIN"_s);
        // Gives the transaction some real work that must survive the load. The ROLLBACK at the end
        // of the case removes the table and the local role, so the next case can create it again.
        main.ExecSQL(u"CREATE TEMP TABLE held_work (a int)"_s);
        if (!c.role.isEmpty())
            main.ExecSQL(u"SET LOCAL ROLE "_s + c.role);
        TfrmSeq *e = open(u"s"_s, u"held"_s);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->txtLastNo->text(), u"2"_s);
        // The lock count is checked for the owner's case; for seq_reader the point is the last
        // value read above.
        if (c.role.isEmpty()) {
            EXPECT_EQ(db->scalar(locks).toStdString(), "0");
        }
        releaseAll<TfrmSeq>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The load must neither end the user's transaction nor leave it failed, as one rejected
        // statement would.
        EXPECT_EQ(main.TransactionStatus(), TDBTxStatus::InTransaction);
        main.ExecSQL(u"ROLLBACK"_s);
    }
}

// A serial column's sequence and its table need each other: the table's script makes the
// sequence before the table and gives it to the column after, and the sequence's own script
// runs alone, before the table's or after it, into an empty database.
TEST_F(SequenceEditor, ScriptOutputOfASerialSequenceRunsAloneAndBesideItsTable)
{
    RegisterRelationEditors();
    ASSERT_TRUE(db->exec(uR"sql(
        CREATE SCHEMA ser;
        CREATE TABLE ser."Mixed" (id serial PRIMARY KEY, v text);
        ALTER SEQUENCE ser."Mixed_id_seq" INCREMENT 3 START 50 RESTART 50 MAXVALUE 100000;
        SELECT nextval('ser."Mixed_id_seq"');
    )sql"_s));
    const QString sequence = exported(u"ser"_s, u"Mixed_id_seq"_s);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    conn->OutputScript(otTable, u"ser"_s, u"Mixed"_s, buffer, {}, {}, -1, {});
    const QByteArray bytes = buffer.data();
    const QString table = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    // Here held is a query text that hides the fixture's function of the same name. It lists name,
    // start, increment, maximum and the owning column, the latter through the automatic dependency
    // that OWNED BY creates. For a sequence without an owner that part is null and concat_ws
    // leaves it out, hence the shorter text expected for the sequence alone. The last value is not
    // part of it.
    const QString held = u"SELECT string_agg(concat_ws(' ', c.relname, q.seqstart, q.seqincrement, q.seqmax, "
                         "(SELECT d.refobjid::regclass || '.' || d.refobjsubid FROM pg_depend d WHERE d.objid = c.oid "
                         "AND d.classid = 'pg_class'::regclass AND d.refclassid = 'pg_class'::regclass AND d.deptype = 'a')), ',') "
                         "FROM pg_sequence q JOIN pg_class c ON c.oid = q.seqrelid WHERE c.relnamespace = 'ser'::regnamespace"_s;
    const QString before = db->scalar(held);
    ASSERT_EQ(before, u"Mixed_id_seq 50 3 100000 ser.\"Mixed\".1"_s);
    const struct {
        const char *what;
        QString script;
        QString held;
    } cases[] = {
        {"the sequence alone", sequence, u"Mixed_id_seq 50 3 100000"_s},
        {"the table alone", table, before},
        {"the sequence, then the table", sequence + u"\r\n"_s + table, before},
        {"the table, then the sequence", table + u"\r\n"_s + sequence, before},
    };
    for (const auto &c : cases) {
        // Each combination gets an empty database of its own, so a script cannot lean on objects
        // left by the previous one. The schema is created up front because the scripts are for the
        // objects inside it.
        testdb::FreshDatabase target(u"tst_fseq_target"_s);
        ASSERT_TRUE(target.exec(u"CREATE SCHEMA ser; "_s + c.script)) << c.what << "\n" << c.script.toStdString();
        EXPECT_EQ(target.scalar(held), c.held) << c.what;
    }
}

} // namespace
