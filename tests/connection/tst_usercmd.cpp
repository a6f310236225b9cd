// User commands: the placeholders (raw and quoted forms) over hostile names, the command
// files that are refused, and commands run once or per selected object on the server.
#include "connfixture.h"
#include "support/qtprint.h"

#include "connection/usercmd.h"
#include "controls/ktcomctrls.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "support/scopedvalue.h"
#include "support/twinkinds.h"

#include <QAction>
#include <QKeyEvent>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTreeWidget>

namespace {

// ExpandUserCommand is checked as plain text, with no server. &0 and &NAME give the object's name,
// &1 and &OWNER the first sub-item, &2 and &TYPE the second; a Q before the placeholder gives an
// identifier, an L a string literal. Text that matches no placeholder stays as written.
TEST(UserCommandText, Placeholders)
{
    // The quoted identifier forms depend on this setting: with it off, a name that needs no quotes
    // stays bare, as in the expected plain.a.
    testsupport::ScopedValue<bool> lower(Option.UseLowerName, false);
    const QStringList abc = {"a", "b", "c"};
    // Twelve sub-items make &10 a valid number, since it is below 12. With only three, the two
    // digits cannot be read together, so &1 is taken and the 0 stays behind it, giving a0.
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("v%1").arg(i);
    // The last sub-item has no number: with a, b and c, &2 gives b while &3 and &Q3 stay as text.
    // A quote inside an identifier is doubled, so a name that already has quotes around it gains
    // three on each side. The literal with a backslash takes the E form, with both the backslash
    // and the apostrophe doubled.
    const struct {
        const char *What;
        QString SQL, Name;
        QStringList SubItems;
        QString Expected;
    } cases[] = {
        {"sub-items up to their number less one", "&1 &2 &3", "n", abc, "a b &3"},
        {"letter case does not matter", "&name &Owner &TYPE &0", "n", abc, "n a b n"},
        {"&10 with twelve sub-items", "&10|&1", "n", twelve, "v10|v1"},
        {"&10 with three sub-items is &1 and a 0", "&10", "n", abc, "a0"},
        {"&01 is &0 and a 1", "&01", "n", abc, "n1"},
        {"a value is never expanded again", "&NAME/&OWNER", "x&1&OWNER", abc, "x&1&OWNER/a"},
        {"no placeholder after &", "a && b &x", "n", abc, "a && b &x"},
        {"quoted identifier forms", "DROP TABLE &QOWNER.&QNAME", "Bad\"Name; DROP TABLE v", {"My Schema", "TABLE"},
         "DROP TABLE \"My Schema\".\"Bad\"\"Name; DROP TABLE v\""},
        {"a plain name stays plain when quoted", "&Q0.&q1", "plain", abc, "plain.a"},
        {"a name that looks quoted is that name", "&QOWNER.&QNAME", "\"x\"", {"\"s\"", "TABLE"},
         "\"\"\"s\"\"\".\"\"\"x\"\"\""},
        {"quoted literal forms", "SELECT &LNAME, &LTYPE, &l1", "O'Brien\\", abc,
         "SELECT E'O''Brien\\\\', 'b', 'a'"},
        {"&Q not followed by a placeholder", "&QUIT &Q3 &L", "n", abc, "&QUIT &Q3 &L"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandUserCommand(c.SQL, c.Name, c.SubItems), c.Expected) << c.What;
    // A bare & inside a literal is enough to make a command per object, even though no placeholder
    // follows it.
    EXPECT_TRUE(IsPerObjectCommand(QStringLiteral("SELECT '&'")));
    EXPECT_FALSE(IsPerObjectCommand(QStringLiteral("SELECT 1")));
}

// Fixture for commands run through the window's menu. A test writes a command file, has the frame
// read the folder again, selects objects in the list and triggers the menu item; it then checks
// the boxes recorded by sink, the statements traced on the window's session, and the catalog as
// read through db.
class UserCommands : public ConnectionTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, so that the value set below is the one in force when the
        // test body starts.
        ConnectionTest::SetUp();
        // Names are written quoted only where they must be, as the expectations read.
        Option.UseLowerName = false;
    }
    // Writes a command file as the command dialog does.
    static void writeCommand(const QString &name, const QString &sql, const QString &dialog = "False",
                             const QString &error = "False", const QString &version = "2",
                             const QString &sqlWindow = "False")
    {
        QDir().mkpath(DataDir + ktdir::UserCmd);
        // The SQL holds & and often quotes, which would break the attribute, so name and SQL are
        // escaped: &QNAME is stored as &amp;QNAME. One arg call with all six values fills them in
        // a single pass, so a %1 inside the SQL would not be replaced in turn.
        QString xml = QStringLiteral("<?xml version=\"1.0\"?><KTDOC KTDOC-VERSION=\"%1\"><USERCMD SEQ=\"1\" NAME=\"%2\" "
                                     "SHORTCUT=\"0\" DIALOG=\"%3\" SQLWINDOW=\"%4\" ERROR=\"%5\" SQL=\"%6\"/></KTDOC>")
                          .arg(version, name.toHtmlEscaped(), dialog, sqlWindow, error, sql.toHtmlEscaped());
        // An empty version means a file without the attribute at all, not one with an empty value.
        if (version.isEmpty())
            xml.replace(QStringLiteral(" KTDOC-VERSION=\"\""), QString());
        writeRaw(name, xml);
    }
    // Content goes to the file unchecked, so a test can also store XML that does not parse. A file
    // of the same name is replaced, and it is closed on return, before the menu item can read it.
    static void writeRaw(const QString &name, const QString &content)
    {
        QDir().mkpath(DataDir + ktdir::UserCmd);
        QFile file(UserCommandFileName(name));
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
    }
    // The window's menu item of a command (after the frame read the folder again).
    QAction *item(TfrmObject *w, const QString &name)
    {
        frame->SetCommandList();
        for (QAction *a : w->mnuCommand->actions())
            if (a->text() == name)
                return a;
        // Null when no menu item has exactly this text.
        return nullptr;
    }
    // Makes the selection exactly these names, clearing whatever else was selected. A name that is
    // not in the list is passed over silently, so a test that depends on it checks
    // SelectedObjectCount.
    void select(TfrmObject *w, const QStringList &names)
    {
        for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
            w->lstObject->topLevelItem(i)->setSelected(names.contains(w->lstObject->topLevelItem(i)->text(0)));
    }
    QString tables(const QString &schema) const
    {
        // The schema is put inside a literal cast to regnamespace, so it must be given as SQL
        // would write it, with its double quotes where needed, as in "u Cmd". No tables gives an
        // empty string rather than null.
        return db->scalar(QStringLiteral("SELECT coalesce(string_agg(relname, ',' ORDER BY relname), '') FROM pg_class "
                                         "WHERE relnamespace = '%1'::regnamespace AND relkind = 'r'")
                              .arg(schema));
    }
};

TEST_F(UserCommands, APerObjectCommandRunsOncePerSelectedObject)
{
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA \"u Cmd\"; CREATE TABLE \"u Cmd\".\"Tab; One\" (x int); CREATE TABLE \"u Cmd\".two (x int);"
        "CREATE TABLE \"u Cmd\".three (x int); CREATE TABLE \"u Cmd\".kept (x int)")));
    writeCommand(QStringLiteral("dropper"), QStringLiteral("DROP TABLE &QOWNER.&QNAME"));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    ASSERT_TRUE(showObjects(w, {"u Cmd", "TABLE"}));
    select(w, {"Tab; One", "two", "three"});
    QAction *command = item(w, QStringLiteral("dropper"));
    ASSERT_TRUE(command);
    w->dbsMain.SetTraceEnabled(true);
    command->trigger();
    // The trace may hold other statements as well, so only those with DROP are kept; sorting frees
    // the check from the order of the list.
    QStringList sent = w->dbsMain.TraceTexts().filter(QStringLiteral("DROP"));
    sent.sort();
    EXPECT_EQ(sent, QStringList({"DROP TABLE \"u Cmd\".\"Tab; One\"", "DROP TABLE \"u Cmd\".three",
                                 "DROP TABLE \"u Cmd\".two"}));
    EXPECT_EQ(tables(QStringLiteral("\"u Cmd\"")), QStringLiteral("kept"));
    // An object whose command succeeded is no longer selected; the tests below use this count as
    // the number still to do.
    EXPECT_EQ(w->SelectedObjectCount(), 0);
    EXPECT_EQ(sink.last().Text, QStringLiteral("コマンドを実行しました。"));

    // Nothing selected: nothing runs, nothing is said.
    const qsizetype asked = sink.requests().size();
    // The whole trace is counted, not only DROP, so that any statement sent would show.
    const qsizetype sentBefore = w->dbsMain.TraceTexts().size();
    command->trigger();
    EXPECT_EQ(w->dbsMain.TraceTexts().size(), sentBefore);
    EXPECT_EQ(sink.requests().size(), asked);
}

// The list read again while the command's question waits (a refresh, a re-read after a
// rollback): the command runs on exactly the objects chosen when it was given.
TEST_F(UserCommands, AnAskedCommandRunsOnTheObjectsChosenWhenTheListIsReadAgain)
{
    // The four tables form two pairs that differ only by quotes in the name or by letter case.
    // Finding the chosen objects again by a loose match of names could drop the wrong one of a
    // pair.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA u_ask; CREATE TABLE u_ask.x (a int); CREATE TABLE u_ask.\"\"\"x\"\"\" (a int);"
        "CREATE TABLE u_ask.\"Mixed\" (a int); CREATE TABLE u_ask.mixed (a int)")));
    writeCommand(QStringLiteral("asker"), QStringLiteral("DROP TABLE &QOWNER.&QNAME"), QStringLiteral("True"));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    ASSERT_TRUE(showObjects(w, {"u_ask", "TABLE"}));
    select(w, {"x", "Mixed"});
    QAction *command = item(w, QStringLiteral("asker"));
    ASSERT_TRUE(command);
    // Both the action during the question and its answer are set before the trigger, because the
    // question comes up inside it.
    sink.whileNextBoxWaits([w] { w->ShowObject(false); });
    sink.answerWith(IDYES);
    command->trigger();
    EXPECT_EQ(sink.requests().first().Text, QStringLiteral("asker を実行しますか？"));
    EXPECT_EQ(sink.last().Text, QStringLiteral("コマンドを実行しました。"));
    // The C collation compares bytes, so the name starting with a quote sorts before mixed
    // whatever the database's locale.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(relname, ',' ORDER BY relname COLLATE \"C\") FROM pg_class "
                                        "WHERE relnamespace = 'u_ask'::regnamespace")),
              QStringLiteral("\"x\",mixed"));
}

TEST_F(UserCommands, EscStopsAPerObjectRunBeforeTheNextObject)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA u_esc; DO $$ BEGIN FOR i IN 1..100 LOOP "
                                        "EXECUTE format('CREATE TABLE u_esc.t%s (x int)', i); END LOOP; END $$")));
    // Each run shorter than the wait's own Esc check, which would cancel the statement.
    writeCommand(QStringLiteral("slow"), QStringLiteral("SELECT pg_sleep(0.005), &LNAME"));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    ASSERT_TRUE(showObjects(w, {"u_esc", "TABLE"}));
    // A build of the list still under way or asked for ends before the selection is made.
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->ObjectListSettled(); }));
    w->lstObject->selectAll();
    ASSERT_EQ(w->SelectedObjectCount(), 100);
    // Esc once the run is under way (its first object done), whenever the loop lets the
    // timer through: a fixed time may come after the end of a fast run.
    QTimer press;
    // The timer looks every millisecond for the first finished object. A hundred sleeps of 5 ms
    // make the run last at least half a second, which leaves time for the key to arrive before the
    // end.
    press.setInterval(1);
    QObject::connect(&press, &QTimer::timeout, w->lstObject, [w, &press] {
        if (w->SelectedObjectCount() == 100)
            return;
        // Stopped first, so that Esc is sent only once.
        press.stop();
        testsupport::keyToSoon(w, Qt::Key_Escape);
    });
    press.start();
    item(w, QStringLiteral("slow"))->trigger();
    // The trigger returns when the run has ended, so this is the final count. Above 0 means it
    // stopped early, below 100 that it had begun; with 97 left the message must say 3 done and 97
    // not.
    const int left = w->SelectedObjectCount();
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 100);
    // The end says what was done and what was not.
    EXPECT_EQ(sink.last().Text, QStringLiteral("処理を中断しました。%1 個のオブジェクトでコマンドを実行しました。"
                                               "%2 個のオブジェクトではコマンドを実行していません。")
                                    .arg(100 - left)
                                    .arg(left));
}

TEST_F(UserCommands, ARawPlaceholderStillRunsAsOneStatement)
{
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA u_raw; CREATE TABLE u_raw.victim (x int); CREATE TABLE u_raw.\"x; DROP TABLE u_raw.victim\" (x int)")));
    // The raw forms put the name in without quotes, so this object's name turns the command into
    // text with a semicolon and a second statement.
    writeCommand(QStringLiteral("raw"), QStringLiteral("SELECT count(*) FROM &OWNER.&NAME"));
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    ASSERT_TRUE(showObjects(w, {"u_raw", "TABLE"}));
    select(w, {"x; DROP TABLE u_raw.victim"});
    item(w, QStringLiteral("raw"))->trigger();
    const QString built = QStringLiteral("SELECT count(*) FROM u_raw.x; DROP TABLE u_raw.victim");
    EXPECT_TRUE(sink.last().Text.endsWith(QStringLiteral("\r\n\r\n") + built)) << sink.last().Text.toStdString();
    // The mask keeps the icon bits of the message box flags, so the buttons shown do not matter.
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(tables(QStringLiteral("u_raw")), QStringLiteral("victim,x; DROP TABLE u_raw.victim"));
    // The object whose command failed stays selected, unlike one that succeeded.
    EXPECT_EQ(w->SelectedObjectCount(), 1);
}

TEST_F(UserCommands, CommandsRunOnce)
{
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    // None of these texts has an &, so they run once and need no selection. Shown is compared with
    // the end of the last box, because a failure puts the server's message before the SQL. In the
    // refused case the question itself must be the last box: nothing is reported after it.
    const struct {
        const char *What;
        QString SQL, Dialog, Error;
        int Answer;
        QString Shown;
    } cases[] = {
        {"success", "CREATE TABLE once_ok (x int)", "False", "False", IDOK, "コマンドを実行しました。"},
        {"asked and refused", "CREATE TABLE once_no (x int)", "True", "False", IDNO, "once を実行しますか？"},
        {"a failure with Error off shows the message and the text", "SELECT * FROM no_such_table", "False", "False",
         IDOK, "\r\n\r\nSELECT * FROM no_such_table"},
        {"a failure with Error on still says done", "SELECT * FROM no_such_table", "False", "True", IDOK,
         "コマンドを実行しました。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        writeCommand(QStringLiteral("once"), c.SQL, c.Dialog, c.Error);
        sink.answerWith(c.Answer);
        item(w, QStringLiteral("once"))->trigger();
        EXPECT_TRUE(sink.last().Text.endsWith(c.Shown)) << sink.last().Text.toStdString();
    }
    // Only once_ok may exist: once_no was refused at the question.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname IN ('once_ok', 'once_no')")),
              QStringLiteral("1"));
}

TEST_F(UserCommands, RefusedFilesRunNothingAndSaySo)
{
    TfrmObject *w = logon();
    ASSERT_TRUE(w);
    const struct {
        const char *What;
        QString Name;
        // A function rather than a text, since one case needs writeRaw for its broken XML while
        // the others change a single argument of writeCommand.
        std::function<void(const QString &)> Write;
    } cases[] = {
        {"a version it does not know", "v3",
         [](const QString &n) { writeCommand(n, "CREATE TABLE refused_v3 (x int)", "False", "False", "3"); }},
        {"no version", "vnone",
         [](const QString &n) { writeCommand(n, "CREATE TABLE refused_vnone (x int)", "False", "False", ""); }},
        {"bad XML", "broken", [](const QString &n) { writeRaw(n, "<KTDOC KTDOC-VERSION=\"2\"><USERCMD SQL="); }},
        {"an attribute that is not a Boolean", "notbool",
         [](const QString &n) { writeCommand(n, "CREATE TABLE refused_nb (x int)", "maybe"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        c.Write(c.Name);
        // Even a file that cannot be read has its menu item; the refusal comes only when it is
        // triggered.
        QAction *a = item(w, c.Name);
        ASSERT_TRUE(a);
        a->trigger();
        EXPECT_TRUE(sink.last().Text.startsWith(QStringLiteral("ユーザー定義コマンド ") + c.Name
                                                 + QStringLiteral(" を読み込めません。")))
            << sink.last().Text.toStdString();
    }
    // In LIKE a bare underscore matches any character; the # makes it a literal one.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname LIKE 'refused#_%' ESCAPE '#'")),
              QStringLiteral("0"));
}

// A per-object command quoting its placeholders reaches the object chosen in the list,
// whatever its twin's name: one table of each twin name, under either string setting.
TEST_F(UserCommands, QuotedPlaceholdersNameExactlyTheChosenObject)
{
    const testdb::TwinKind &tables = testdb::twinKinds().first();
    // The test relies on the first twin kind being tables, since its command is COMMENT ON TABLE.
    ASSERT_EQ(tables.code, otTable);
    const QString schema = QStringLiteral("u twins");
    ASSERT_TRUE(testdb::makeTwinObjects(*db, tables, schema));
    writeCommand(QStringLiteral("commenter"), QStringLiteral("COMMENT ON TABLE &QOWNER.&QNAME IS &LNAME"));
    // With the setting off, a backslash in an ordinary literal is an escape, with it on a plain
    // character. &LNAME must give the same name under both.
    for (const char *conforming : {"on", "off"}) {
        TfrmObject *w = logon();
        ASSERT_TRUE(w);
        // Sent through the window's own session, because SET affects only the session that runs
        // it.
        w->ExecuteSQL(QStringLiteral("SET standard_conforming_strings = ") + QLatin1String(conforming));
        ASSERT_TRUE(showObjects(w, {schema, "TABLE"}));
        for (const testdb::TwinName &t : testdb::twinNames()) {
            SCOPED_TRACE(std::string(t.label) + ", standard_conforming_strings " + conforming);
            // Comparing the catalog before and after shows more than that the chosen table got its
            // comment: a change to any twin in the snapshot would add a second entry.
            const testdb::CatalogSnapshot before = testdb::catalogSnapshot(*db);
            select(w, {t.name});
            ASSERT_EQ(w->SelectedObjectCount(), 1);
            QAction *command = item(w, QStringLiteral("commenter"));
            ASSERT_TRUE(command);
            command->trigger();
            // The server quotes the names for the key, so the expectation does not rest on the
            // quoting under test.
            const QString key = QStringLiteral("relation ")
                                + db->scalar(QStringLiteral("SELECT quote_ident(%1) || '.' || quote_ident(%2)")
                                                 .arg(testdb::exactLiteral(schema), testdb::exactLiteral(t.name)));
            EXPECT_EQ(testdb::catalogChanges(before, testdb::catalogSnapshot(*db)), QStringList{"~ " + key});
            EXPECT_EQ(db->scalar(QStringLiteral("SELECT obj_description(%1::regclass, 'pg_class')")
                                     .arg(testdb::exactLiteral(testdb::twinSql("%S.%N", schema, t.name)))),
                      t.name);
            // The comment is cleared for the second setting. Left in place, the same text would be
            // written again, the two snapshots would be equal and the expected change would be
            // missing.
            ASSERT_TRUE(db->exec(QStringLiteral("COMMENT ON TABLE %1 IS NULL").arg(testdb::twinSql("%S.%N", schema, t.name))));
        }
    }
}

} // namespace
