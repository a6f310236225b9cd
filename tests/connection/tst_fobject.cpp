// The connection window against the test server: the logon proper and what it learns of
// the server, the frame it enters, the transaction mode, statements and scripts, the
// shared query, the catalog pickers, the keep-alive and the log-off.
#include "connfixture.h"
#include "support/silentserver.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"

#include "connection/foption.h"
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktstsbar.h"
#include "core/ktsub.h"
#include "core/kttaskbar.h"
#include "core/ktmsg.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using testsupport::SilentServer;

// Two of the helpers ask through db, whose session is not the window's, so they see only what a
// window has committed. The third runs in the window's own session and so sees its settings, its
// temporary objects and its uncommitted work. Which side a check asks is often the point of the
// test.
class ConnectionWindow : public ConnectionTest {
protected:
    QString serverScalar(const QString &sql) const { return db->scalar(sql); }
    // Counts by name over all schemas, and only a count of exactly 1 is true: the same name in two
    // schemas gives 2 and reads as missing. The name goes into the literal as it stands, so tests
    // use plain names, each of them once.
    bool tableExists(const QString &name) const
    {
        return db->scalar(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(name))
               == QLatin1String("1");
    }
    // Goes through OpenSQL and so takes the window's shared query: whatever the test still had
    // open there is closed. The value is read before Close, while the row is there; a result
    // without rows gives a null string.
    QString scalar(TfrmObject *w, const QString &sql)
    {
        TDBQuery *q = w->OpenSQL(sql);
        const QString value = q->Eof() ? QString() : q->Fields(0)->AsString();
        q->Close();
        return value;
    }
};

TEST_F(ConnectionWindow, LogsOnLearnsTheServerAndEntersTheFrame)
{
    TfrmObject *w = logon();
    ASSERT_NE(w, nullptr);
    const testdb::ServerParams &s = db->server();
    // The first arg fills %1 to %3 in one pass, the second puts the port into %4, which gives
    // "user @ database/host:port". The schema is no part of the key.
    const QString key = QStringLiteral("%1 @ %2/%3:%4").arg(s.user, db->name(), s.host).arg(s.port);
    EXPECT_EQ(frame->cmbDBName->count(), 1);
    EXPECT_EQ(frame->cmbDBName->itemText(0), key);
    EXPECT_EQ(w->ConnectionKey(), key);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("オブジェクトリスト - ") + key);
    ASSERT_NE(w->TaskButton(), nullptr);
    // The button names the database (cut short with "…" where it is long); the tip the key.
    EXPECT_EQ(w->TaskButton()->text(), ConnectionTaskCaptions({w->RecParam()}).value(0));
    // With the "…" taken off, the caption must be the beginning of the database's name, so this
    // holds for a short name and a cut one.
    EXPECT_TRUE(db->name().startsWith(QString(w->TaskButton()->text()).remove(QChar(0x2026))));
    EXPECT_EQ(w->TaskButton()->toolTip(), w->windowTitle());
    EXPECT_EQ(w->ImageIndex(), 94);

    const int serverNum = serverScalar(QStringLiteral("SHOW server_version_num")).toInt();
    // The server's number is major * 10000 + minor; the window keeps the minor in the hundreds.
    // For 150004, 150004 / 10000 * 10000 is 150000 and 150004 % 10000 * 100 is 400, so DBVer is
    // 150400.
    EXPECT_EQ(w->DBVer, serverNum / 10000 * 10000 + serverNum % 10000 * 100);
    EXPECT_FALSE(w->g_bPostgresPlus);
    EXPECT_TRUE(w->g_Linux_Ver);
    EXPECT_EQ(w->DBName, db->name());
    // Asked in the window's own session, so the answer is the process id of the very backend that
    // MYSID must name. Later tests use it to find or end this session from outside.
    EXPECT_EQ(w->MYSID, scalar(w, QStringLiteral("SELECT pg_backend_pid()")).toInt());
    EXPECT_EQ(w->GetMySID(), w->MYSID);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = %1").arg(w->MYSID)),
              program);
    EXPECT_TRUE(frame->Action("actDBCommit")->isEnabled());
    EXPECT_EQ(w->dbsMain.Param("LoginTimeout"), QStringLiteral("15"));
    EXPECT_EQ(scalar(w, QStringLiteral("SHOW client_encoding")), QStringLiteral("UTF8"));
    // The places of the tree and the list.
    EXPECT_NE(w->findChild<QTreeWidget *>("lstTree"), nullptr);
    EXPECT_NE(w->findChild<TktListView *>("lstObject"), nullptr);
    EXPECT_NE(w->findChild<QSplitter *>("splTree"), nullptr);
    // The sink gathers the messages the program shows; a logon that succeeds shows none.
    EXPECT_EQ(sink.requests().size(), 0);

    frame->actDBLogoffExecute();
    // Objects given to deleteLater go only when their DeferredDelete event is delivered. The test
    // body runs no event loop at this point, so the events are delivered by hand before the
    // children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->cmbDBName->count(), 0);
    EXPECT_EQ(frame->MDIChildCount(), 0);
    EXPECT_FALSE(frame->Action("actDBCommit")->isEnabled());
}

TEST_F(ConnectionWindow, LogsOnThroughTheDialogAndRemembersTheValues)
{
    const TLogonValues v = values();
    // Has to be set up before the action: the logon dialog is modal, and actDBLogonExecute returns
    // only once the dialog has been answered.
    whenLogonDialogShows([&](TfrmLogon *dialog) {
        dialog->SetValues(v);
        dialog->findChild<QPushButton *>("btnOk")->click();
    });
    frame->actDBLogonExecute();
    ASSERT_NE(current(), nullptr);
    // User_Name on the connection shows that the values typed into the dialog, and not remembered
    // ones, made the logon.
    EXPECT_EQ(current()->ConnectionParam("User_Name"), v.UserID);
    const TLogonValues last = LastLogonValues();
    EXPECT_EQ(last.UserID, v.UserID);
    EXPECT_EQ(last.DBName, v.DBName);
    EXPECT_EQ(last.Host, v.Host);
    EXPECT_EQ(last.Port, v.Port);
    // The next dialog starts from these values, with an empty password.
    TLogonValues shown;
    whenLogonDialogShows([&](TfrmLogon *dialog) {
        shown = dialog->Values();
        dialog->reject();
    });
    // The dialog is turned down, so no logon comes about and the result is false. By then the
    // callback has copied into shown what the dialog offered.
    EXPECT_FALSE(ShowLogonWindow({}, false));
    EXPECT_EQ(shown.UserID, v.UserID);
    EXPECT_EQ(shown.Port, v.Port);
    EXPECT_TRUE(shown.Password.isEmpty());
}

TEST_F(ConnectionWindow, TheCharacterSetOfTheOptions)
{
    // Set before the logon, because the session is to start with this encoding.
    testsupport::ScopedValue<QString> set(Option.CharacterSet, QStringLiteral("SJIS"));
    TfrmObject *w = logon();
    EXPECT_EQ(scalar(w, QStringLiteral("SHOW client_encoding")), QStringLiteral("SJIS"));
    // Text still arrives whole.
    EXPECT_EQ(scalar(w, QStringLiteral("SELECT '顧客'")), QStringLiteral("顧客"));
}

TEST_F(ConnectionWindow, SeveralConnectionsAtOnce)
{
    TfrmObject *a = logon();
    // The schema must be there first: a logon that names a missing one is refused, as the cases of
    // bad values below show.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"Sales\"")));
    TfrmObject *b = logon(values(QStringLiteral("Sales")));
    ASSERT_NE(a, b);
    // The box has one item for each window and not for each key: the two logons differ only in the
    // schema, which the key leaves out, and still count as two.
    EXPECT_EQ(frame->cmbDBName->count(), 2);
    // Both have the same key; the box still names the active window's own item.
    EXPECT_EQ(a->ConnectionKey(), b->ConnectionKey());
    EXPECT_EQ(frame->CurrentForm(), b);
    a->Show();
    EXPECT_EQ(frame->CurrentForm(), a);
    b->Show();
    // Different backends prove two sessions on the server, not two windows that share one.
    EXPECT_NE(a->MYSID, b->MYSID);
    // Closing the current one selects the last remaining item.
    b->SubWindow()->close();
    EXPECT_EQ(frame->cmbDBName->count(), 1);
    EXPECT_EQ(frame->CurrentForm(), a);
}

// Two logons that share a user used to show the same "user @ …" button; each button now
// names what tells its connection apart, and a click on it brings that connection forward.
TEST_F(ConnectionWindow, TaskButtonsTellConnectionsApart)
{
    TfrmObject *ours = logon();
    TLogonValues other = values();
    // The same user on the same server in another database, so the database is what must tell the
    // two buttons apart.
    other.DBName = QStringLiteral("postgres");
    TfrmObject *maintenance = logon(other);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(maintenance, nullptr);
    // The database's name, cut short with "…" where it is long.
    const auto named = [](TfrmObject *w, const QString &database) {
        const QString caption = w->TaskCaption();
        // An empty caption would be a beginning of any name, so it is ruled out first.
        return !caption.isEmpty() && database.startsWith(QString(caption).remove(QChar(0x2026)));
    };
    EXPECT_TRUE(named(ours, db->name())) << ours->TaskCaption().toStdString();
    EXPECT_EQ(maintenance->TaskCaption(), QStringLiteral("postgres"));
    // The frame's first showing offers a further logon, which the user declines.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    // While the dialog is still up it blocks input to the frame, and the click below would go
    // nowhere.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, testsupport::kActiveWaitMs));
    ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    // The later logon is in front. That makes the click on the other button a real change and not
    // a check that passes by itself.
    ASSERT_EQ(frame->ActiveMDIChild(), maintenance);
    QToolButton *button = nullptr;
    for (QToolButton *b : frame->tolTask->Buttons())
        if (b->text() == ours->TaskCaption())
            button = b;
    ASSERT_NE(button, nullptr);
    // The click goes to the frame's native window at the button's centre, given in the frame's
    // coordinates. Qt then has to find the button itself, as with a real mouse.
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {}, button->mapTo(frame.get(), button->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->ActiveMDIChild() == ours; }, 5000));
    // The one left after a log-off needs nothing more than its database.
    maintenance->CloseWithoutQuery();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(named(ours, db->name())) << ours->TaskCaption().toStdString();
}

TEST_F(ConnectionWindow, TheSchemaBecomesTheSearchPath)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"Sales\"")));
    // The mixed case matters: unquoted, the server would fold the name to sales and not find the
    // schema.
    TfrmObject *w = logon(values(QStringLiteral("Sales")));
    EXPECT_EQ(w->ConnectionParam("MetaDefSchema"), QStringLiteral("Sales"));
    EXPECT_EQ(scalar(w, QStringLiteral("SELECT current_schema()")), QStringLiteral("Sales"));
    // Without a schema the server's own choice stands (not the alphabetically first
    // schema, which would be information_schema).
    TfrmObject *other = logon(values(QString()));
    // The connection must hold the schema the server chose, not the empty one that was given.
    EXPECT_EQ(other->ConnectionParam("MetaDefSchema"), QStringLiteral("public"));
    EXPECT_EQ(scalar(other, QStringLiteral("SELECT current_schema()")), QStringLiteral("public"));
    EXPECT_EQ(sink.requests().size(), 0);
}

TEST_F(ConnectionWindow, AnySchemaNameBecomesTheSearchPath)
{
    // Names that go wrong when quoting is left out or done by halves: a quote at the front,
    // doubled quotes inside, a semicolon with comments, a backslash, a keyword, letters outside
    // ASCII, and a name whose own first and last characters are quotes and which so looks quoted
    // already.
    const QString schemas[] = {QStringLiteral("\"zq_login"), QStringLiteral("\"zq\"\"mid"),
                               QStringLiteral("a;drop/**/table/**/t"), QStringLiteral("zqL\\bs"),
                               QStringLiteral("select"), QStringLiteral("スキーマ"),
                               QStringLiteral("\"zq_whole\"")};
    for (const QString &schema : schemas) {
        ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + QuoteCatalogName(schema, true)));
        // UseLowerName may change how the program writes names elsewhere; the schema that the
        // logon puts in force must be the same with either setting.
        for (const bool quoteAll : {true, false}) {
            testsupport::ScopedValue<bool> option(Option.UseLowerName, quoteAll);
            TfrmObject *w = logon(values(schema));
            ASSERT_NE(w, nullptr) << schema.toStdString();
            // current_schema() returns the bare name, so it compares directly with the unquoted
            // text that went into the logon. A search path naming a schema that does not exist
            // would give no value here.
            EXPECT_EQ(scalar(w, QStringLiteral("SELECT current_schema()")), schema) << schema.toStdString();
            EXPECT_EQ(w->pnlTree->LoginSchema(), schema) << schema.toStdString();
            // Logs off before the next pass, so that the sessions of the fourteen logons (seven
            // names, two settings) do not pile up.
            w->SubWindow()->close();
        }
    }
    EXPECT_EQ(sink.requests().size(), 0);
}

TEST_F(ConnectionWindow, BadLogonValuesAreToldAndTheDialogComesBackWithThem)
{
    SilentServer silent;
    ASSERT_NE(silent.port(), 0);
    // Only the server that never answers needs the timeout to run out; 1 in place of the usual 15
    // keeps that case short.
    testsupport::ScopedValue<int> timeout(TfrmObject::LoginTimeout, 1);
    const TLogonValues good = values(QStringLiteral("public"));
    // Each case spoils a fresh copy of values that would work, so the message can come only from
    // the change named in what. The order of the cases does not matter.
    const struct {
        const char *what;
        // A std::function and not a plain function pointer, since the case of the silent server
        // captures the port it listens on.
        std::function<void(TLogonValues &)> change;
        const char *message;
        quint16 icon;
    } cases[] = {
        {"wrong password", [](TLogonValues &v) { v.Password = QStringLiteral("wrong"); },
         "password authentication failed", MB_ICONERROR},
        {"unknown host", [](TLogonValues &v) { v.Host = QStringLiteral("no-such-host.invalid"); },
         "could not translate host name", MB_ICONERROR},
        {"server that never answers", [&](TLogonValues &v) {
             v.Host = QStringLiteral("127.0.0.1");
             v.Port = QString::number(silent.port());
         }, "タイムアウト時間が過ぎました。", MB_ICONWARNING},
        {"missing database", [](TLogonValues &v) { v.DBName = QStringLiteral("no_such_database"); },
         "database \"no_such_database\" does not exist", MB_ICONERROR},
        {"port 0", [](TLogonValues &v) { v.Port = QStringLiteral("0"); }, "ポートの範囲は1～65535です。", MB_ICONWARNING},
        {"port 70000", [](TLogonValues &v) { v.Port = QStringLiteral("70000"); }, "ポートの範囲は1～65535です。",
         MB_ICONWARNING},
        {"missing schema", [](TLogonValues &v) { v.Schema = QStringLiteral("no_such_schema"); },
         "スキーマ no_such_schema が存在しません。", MB_ICONERROR},
    };
    for (const auto &c : cases) {
        TLogonValues v = good;
        c.change(v);
        // The sink keeps its messages over the whole test, so each case counts from where the one
        // before it ended.
        const qsizetype before = sink.requests().size();
        TLogonValues shown;
        int dialogs = 0;
        // Must be ready before ShowLogonWindow, which blocks in the dialog. Rejecting the dialog
        // ends the call; accepting it would try the same bad values again.
        whenLogonDialogShows([&](TfrmLogon *dialog) {
            ++dialogs;
            shown = dialog->Values();
            dialog->reject();
        });
        // With true the given values are tried at once, and the dialog opens only after the
        // failure. With false, as in the test of remembered values, the dialog comes first.
        EXPECT_FALSE(ShowLogonWindow(v, true)) << c.what;
        ASSERT_EQ(sink.requests().size(), before + 1) << c.what;
        EXPECT_TRUE(sink.last().Text.contains(QString::fromUtf8(c.message))) << c.what << ": " << sink.last().Text.toStdString();
        // The icon sits in the second hex digit of the message box flags, the buttons in the
        // lowest. An error box with OK and Cancel has 0x11, and 0x11 & 0xF0 leaves 0x10, which is
        // MB_ICONERROR whatever the buttons are.
        EXPECT_EQ(sink.last().Flags & 0xF0, c.icon) << c.what;
        // One failure brings the dialog back once; a second showing would mean that the rejection
        // was not taken as the end.
        EXPECT_EQ(dialogs, 1) << c.what;
        EXPECT_EQ(shown.Host, v.Host) << c.what;
        EXPECT_EQ(shown.Port, v.Port) << c.what;
        EXPECT_EQ(shown.DBName, v.DBName) << c.what;
        EXPECT_EQ(shown.Schema, v.Schema) << c.what;
        EXPECT_EQ(shown.UserID, v.UserID) << c.what;
        // A failed logon must leave nothing in the frame. The window made for it may still await
        // its deferred deletion, so that is carried out before the window, the box item and the
        // task button are looked for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frame->MDIChildCount(), 0) << c.what;
        EXPECT_EQ(frame->cmbDBName->count(), 0) << c.what;
        EXPECT_EQ(frame->tolTask->findChildren<QToolButton *>().size(), 0) << c.what;
    }
}

TEST_F(ConnectionWindow, WithAutoCommitWorkStays)
{
    TfrmObject *w = logon();
    EXPECT_FALSE(w->dbsMain.InTransaction());
    w->ExecuteSQL(QStringLiteral("CREATE TABLE autocommitted (x int)"));
    w->SubWindow()->close();
    // Asked from the other session after the log-off: the table is there only because the
    // statement was committed on its own.
    EXPECT_TRUE(tableExists(QStringLiteral("autocommitted")));
}

TEST_F(ConnectionWindow, WithoutAutoCommitUncommittedWorkIsGoneAfterLogoff)
{
    // Set before the logon, so that the window starts in manual mode.
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, false);
    TfrmObject *w = logon();
    // The transaction begins with the first statement, as in the server's own client.
    EXPECT_TRUE(w->dbsMain.ManualTransactions());
    EXPECT_FALSE(w->dbsMain.InTransaction());
    w->ExecuteSQL(QStringLiteral("CREATE TABLE never_committed (x int)"));
    EXPECT_TRUE(w->dbsMain.InTransaction());
    // The other session cannot see the table while the transaction that creates it is open.
    EXPECT_FALSE(tableExists(QStringLiteral("never_committed")));
    frame->actDBLogoffExecute();
    // In PostgreSQL the creation of a table is part of the transaction like any other change, so a
    // session that ends without COMMIT takes the table with it.
    EXPECT_FALSE(tableExists(QStringLiteral("never_committed")));
}

TEST_F(ConnectionWindow, CommitAndRollbackOfTheFrame)
{
    const struct {
        const char *what;
        bool autoCommit;
        const char *action;
        // What the action itself may send, in order. An empty list means that no transaction
        // statement goes out at all.
        QStringList sent;
        bool kept;
        const char *status; // after the connection's name
    } cases[] = {
        {"commit, auto-commit off", false, "actDBCommit", {"COMMIT"}, true, " のトランザクションを COMMIT しました。"},
        {"rollback, auto-commit off", false, "actDBRollback", {"ROLLBACK"}, false,
         " のトランザクションを ROLLBACK しました。"},
        // Auto-commit has committed the work already: there is no transaction to end.
        {"commit, auto-commit on", true, "actDBCommit", {}, true,
         " に開いているトランザクションはありません。コミットする変更はありません。"},
    };
    // Gives each case a table of its own: frame_tx_1 stays in the database after its commit, so a
    // shared name would make the next CREATE TABLE fail.
    int n = 0;
    for (const auto &c : cases) {
        testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, c.autoCommit);
        TfrmObject *w = logon();
        const QString table = QStringLiteral("frame_tx_%1").arg(++n);
        w->ExecuteSQL(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (x int)"));
        // Switched on only after the table is made, so the BEGIN that may go before that statement
        // is not in the trace and only the action's own statements are compared.
        w->dbsMain.SetTraceEnabled(true);
        frame->Action(QLatin1String(c.action))->trigger();
        // The transaction's own statements; a rollback of work also has the object list read
        // again, whose table is gone.
        EXPECT_EQ(w->dbsMain.TraceTexts().filter(QRegularExpression(QStringLiteral("^(COMMIT|ROLLBACK|BEGIN)$"))), c.sent)
            << c.what;
        // The next transaction begins with the user's next statement.
        EXPECT_FALSE(w->dbsMain.InTransaction()) << c.what;
        EXPECT_EQ(w->dbsMain.ManualTransactions(), !c.autoCommit) << c.what;
        EXPECT_EQ(frame->stsMain->PanelText(2), QStringLiteral("現行データベース [ %1 @ %2 ]%3")
                                                    .arg(db->server().user, db->name(), QString::fromUtf8(c.status)))
            << c.what;
        // The window is closed before the table is looked for, so the answer is what lasts beyond
        // the session.
        w->SubWindow()->close();
        EXPECT_EQ(tableExists(table), c.kept) << c.what;
    }
    EXPECT_EQ(sink.requests().size(), 0);
}

TEST_F(ConnectionWindow, AFailingCommitStillLeavesTheSessionInATransaction)
{
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, false);
    // A constraint that is initially deferred is checked at COMMIT and not at the INSERT. That
    // gives a transaction whose statements succeed and whose commit fails.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE TABLE parent_t (id int PRIMARY KEY);"
        "CREATE TABLE child_t (id int REFERENCES parent_t DEFERRABLE INITIALLY DEFERRED)")));
    TfrmObject *w = logon();
    w->ExecuteSQL(QStringLiteral("INSERT INTO child_t VALUES (1)"));
    frame->actDBCommitExecute();
    // The frame's command reports the server's error as a message; no exception comes out of the
    // call.
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.contains(QLatin1String("foreign key"))) << sink.last().Text.toStdString();
    // Later work is again inside a transaction and goes with the log-off.
    EXPECT_TRUE(w->dbsMain.ManualTransactions());
    w->ExecuteSQL(QStringLiteral("CREATE TABLE after_failed_commit (x int)"));
    // The failed COMMIT ended the old transaction on the server, so this one was begun by the
    // CREATE TABLE.
    EXPECT_TRUE(w->dbsMain.InTransaction());
    w->SubWindow()->close();
    EXPECT_FALSE(tableExists(QStringLiteral("after_failed_commit")));
}

// What puts the session's settings back to their defaults leaves the logon's schema in force:
// statements run in the schema the window shows, with auto-commit or without.
TEST_F(ConnectionWindow, TheLogonSchemaOutlivesAResetOfTheUsers)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"Sales\"")));
    // The forms differ in case and in leading comments, so a comparison with one fixed text would
    // miss some. DISCARD ALL has nothing to end it even by hand, since the server refuses it
    // inside a transaction block: it has to go out without a BEGIN. With ROLLBACK the reset itself
    // is undone, and the schema must hold then too.
    const struct {
        bool autoCommit;
        const char *reset;
        const char *then; // what ends the transaction, if any
    } cases[] = {
        {true, "RESET ALL", nullptr},
        {true, "discard all", nullptr},
        {true, "/* back */ reset search_path", nullptr},
        {false, "RESET ALL", "COMMIT"},
        {false, "reset search_path", "ROLLBACK"},
        {false, "-- all of them\nDISCARD ALL", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.reset) + (c.autoCommit ? ", auto-commit" : ", by hand"));
        testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, c.autoCommit);
        TfrmObject *w = logon(values(QStringLiteral("Sales")));
        w->ExecuteSQL(QString::fromUtf8(c.reset));
        if (c.then)
            w->ExecuteSQL(QString::fromUtf8(c.then));
        EXPECT_EQ(scalar(w, QStringLiteral("SELECT current_schema()")), QStringLiteral("Sales"));
        // RESET ALL and DISCARD ALL also reset application_name. What the session believes and
        // what the server shows others must agree; the next check rules out that they agree on
        // being empty.
        EXPECT_EQ(scalar(w, QStringLiteral("SELECT current_setting('application_name')")),
                  scalar(w, QStringLiteral("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()")));
        EXPECT_NE(scalar(w, QStringLiteral("SELECT current_setting('application_name')")), QString());
        w->CloseWithoutQuery();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Switched to manual commits by the options dialog, the session's next transaction begins
// with the user's first statement: the windows' own reads meanwhile begin none, so that what
// only the start of a transaction takes still works there.
TEST_F(ConnectionWindow, SwitchedToManualCommitsTheProgramsReadsBeginNoTransaction)
{
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, true);
    // The frame's options command comes from its record.
    RegisterOptionWindows();
    // The frame is made after the registration, because it takes the options command from the
    // record when it is built.
    makeFrame();
    TfrmObject *w = logon();
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, testsupport::kActiveWaitMs));
    ASSERT_TRUE(testsupport::activateWindow(frame.get()));
    w->dbsMain.SetTraceEnabled(true);
    // A failed ASSERT inside the callback leaves only the callback, not the test. The flag tells
    // the test whether the callback came far enough to work the dialog.
    bool seen = false;
    // Queued before the action is triggered: trigger() stays in the modal dialog until that
    // closes, and the callback runs in the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfrmOption *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, testsupport::kActiveWaitMs));
        seen = true;
        const auto click = [&](QAbstractButton *b) {
            // Near the left edge, where a check box has its mark. The widget can be wider than its
            // label, and a click in the empty part beyond the label does not toggle it.
            QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {}, b->mapTo(dialog, QPoint(4, b->height() / 2)));
        };
        // The check box is on this page and can be clicked only while the page is the one shown.
        dialog->pgcOption->setCurrentWidget(dialog->tabDetail);
        click(dialog->chkUpdateToCommit);
        EXPECT_FALSE(dialog->chkUpdateToCommit->isChecked());
        click(dialog->btnOk);
    });
    frame->Action(QStringLiteral("actToolOption"))->trigger();
    // Checked first, because without the dialog the option would be unchanged and every later
    // failure misleading.
    ASSERT_TRUE(seen);
    ASSERT_FALSE(Option.UpdateToCommit);
    // The keep-alive read ticks as a logon with it set starts it.
    testsupport::ScopedValue<int> keepAlive(Option.KeepAliveInterval, 1);
    auto *tick = w->findChild<QTimer *>(QStringLiteral("tmrKeepAlive"));
    ASSERT_TRUE(tick);
    // The window logged on before this interval was set, so its timer is given the interval by
    // hand.
    tick->setInterval(Option.KeepAliveInterval);
    tick->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->dbsMain.TraceTexts().contains(QStringLiteral("SELECT 1 ")); }, 5000));
    // Stopped so that no further read falls between the statements checked below.
    tick->stop();
    EXPECT_TRUE(w->dbsMain.ManualTransactions());
    EXPECT_FALSE(w->dbsMain.InTransaction()) << w->dbsMain.TraceTexts().join(QStringLiteral(" | ")).toStdString();
    // The server takes this statement only before the first query of a transaction. Had the
    // keep-alive's read begun one, it would fail here.
    w->ExecuteSQL(QStringLiteral("SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"));
    // Read in the same transaction, which the SET has begun; the setting would not outlive it.
    EXPECT_EQ(scalar(w, QStringLiteral("SHOW transaction_isolation")), QStringLiteral("serializable"));
    w->dbsMain.ExecSQL(QStringLiteral("ROLLBACK"));
}

TEST_F(ConnectionWindow, SwitchingUpdateToCommitReachesEveryConnection)
{
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, true);
    TfrmObject *a = logon();
    TfrmObject *b = logon();
    // The option is changed first and the frame told afterwards. The argument is the former value:
    // here true against the new false, which is a change, while true against true at the end of
    // the test is none.
    Option.UpdateToCommit = false;
    frame->UpdateToCommitChanged(true);
    EXPECT_TRUE(a->dbsMain.ManualTransactions());
    EXPECT_TRUE(b->dbsMain.ManualTransactions());
    a->ExecuteSQL(QStringLiteral("CREATE TABLE switched_on_again (x int)"));
    EXPECT_TRUE(a->dbsMain.InTransaction());
    Option.UpdateToCommit = true;
    // The answer must be waiting before the call that asks the question.
    sink.answerWith(IDYES); // commit the work a holds
    frame->UpdateToCommitChanged(false);
    // One question for two connections: b has run nothing since the switch, so only a holds work
    // to decide on.
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_FALSE(a->dbsMain.InTransaction());
    EXPECT_FALSE(b->dbsMain.InTransaction());
    EXPECT_TRUE(tableExists(QStringLiteral("switched_on_again")));
    // Unchanged: nothing is sent.
    a->dbsMain.SetTraceEnabled(true);
    frame->UpdateToCommitChanged(true);
    EXPECT_TRUE(a->dbsMain.TraceTexts().isEmpty());
}

TEST_F(ConnectionWindow, ScriptsRunStatementByStatement)
{
    TfrmObject *w = logon();
    // A semicolon ends a statement only on a line of its own, with or without spaces around it.
    // Those after RETURN 1 and END belong to the function's body. Two separators in a row add no
    // empty statement, and the last statement needs none.
    const QStringList script = {
        "CREATE TABLE script_t (x int, y text)",
        " ; ",
        "CREATE FUNCTION script_f() RETURNS int LANGUAGE plpgsql AS $$",
        "BEGIN RETURN 1;",
        "END;",
        "$$",
        ";",
        ";",
        "INSERT INTO script_t VALUES (1, 'one')",
        ";",
        "INSERT INTO script_t VALUES (script_f() + 1, 'two')",
    };
    w->dbsMain.SetTraceEnabled(true);
    w->ExecuteSQL(script, false);
    // The two CREATEs and the two INSERTs; the separators and the empty statement between them are
    // not sent.
    EXPECT_EQ(w->dbsMain.TraceTexts().size(), 4);
    // script_f() returns 1, so the second row has x = 2 and the order is one, two.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(y, ',' ORDER BY x) FROM script_t")), QStringLiteral("one,two"));

    const QStringList failing = {"INSERT INTO script_t VALUES (3, 'three')", ";", "INSERT INTO no_such_table VALUES (1)",
                                 ";", "INSERT INTO script_t VALUES (4, 'four')"};
    // Stopping at the error: the rest is not sent and the caller gets the error.
    try {
        // With false the run stops at the first error. The insert of 3 before it has been
        // committed on its own and stays, hence 3 rows, while the insert of 4 is never reached.
        w->ExecuteSQL(failing, false);
        ADD_FAILURE() << "the error did not reach the caller";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("ERROR: relation \"no_such_table\""))) << e.Message().toStdString();
    }
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM script_t")), QStringLiteral("3"));
    // Going on after the error.
    w->ExecuteSQL(failing, true);
    // The second run inserts 3 once more, as the table has no key that forbids it, then passes
    // over the error and reaches 4: the rows 1, 2, 3 are followed by 3, 4.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT string_agg(x::text, ',' ORDER BY x) FROM script_t")),
              QStringLiteral("1,2,3,3,4"));
}

TEST_F(ConnectionWindow, StatementsWithParametersAndQueries)
{
    TfrmObject *w = logon();
    w->ExecuteSQL(QStringLiteral("CREATE TABLE param_t (x int, y text)"));
    // Values bind in order of first appearance; extra values are ignored.
    w->ExecuteSQL(QStringLiteral("INSERT INTO param_t VALUES (:B::int, :A || ':' || :B::text)"), {"7", "x", "unused"});
    // :B comes first in the text and takes "7", :A takes "x", so y is x, a colon and 7. The second
    // :B reuses its value, and neither the :: of a cast nor the quoted colon counts as a marker.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT y FROM param_t")), QStringLiteral("x:7"));
    // Without values the text goes as written: no markers, casts intact.
    w->ExecuteSQL(QStringLiteral("INSERT INTO param_t VALUES ('8'::int, 'a:b')"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM param_t")), QStringLiteral("2"));
    // A statement that returns rows is opened and closed again.
    w->ExecuteSQL(QStringLiteral("SELECT set_config('tessaly.probe', 'set', false)"));
    EXPECT_FALSE(w->qryExec->Active());
    // The third argument false makes the setting last for the session, so it can still be read
    // after the statement has been closed.
    EXPECT_EQ(scalar(w, QStringLiteral("SELECT current_setting('tessaly.probe')")), QStringLiteral("set"));
    // Errors reach the caller, the statement object closed.
    EXPECT_THROW(w->ExecuteSQL(QStringLiteral("SELECT * FROM no_such_table")), EDBError);
    EXPECT_FALSE(w->qryExec->Active());
}

TEST_F(ConnectionWindow, OpenSQLHandsOutTheOneSharedQuery)
{
    TfrmObject *w = logon();
    TDBQuery *q = w->OpenSQL(QStringLiteral("SELECT :N::int + 1"), {"41"});
    // The caller gets the window's own query object, not one to keep or delete. Any later
    // ExecuteSQL, OpenSQL or picker on this window closes it, so its values must be read before
    // that.
    EXPECT_EQ(q, w->qryExec);
    EXPECT_EQ(q->Fields(0)->AsInteger(), 42);
    w->ExecuteSQL(QStringLiteral("SELECT 1"));
    EXPECT_FALSE(q->Active());
    QStringList roles;
    // Three rows are waiting when GetRole takes the shared query for its own read; afterwards the
    // result is gone and the query is closed.
    q = w->OpenSQL(QStringLiteral("SELECT generate_series(1, 3)"));
    w->GetRole(roles);
    EXPECT_FALSE(q->Active());
    EXPECT_THROW(w->OpenSQL(QStringLiteral("SELECT * FROM no_such_table")), EDBError);
    EXPECT_FALSE(w->qryExec->Active());
}

TEST_F(ConnectionWindow, CatalogPickers)
{
    // Roles belong to the whole server and not to one database, so the process id keeps test
    // programs that run side by side from using the same names.
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    const QString login = QStringLiteral("tl_login_") + suffix, group = QStringLiteral("tl_group_") + suffix;
    // The DROPs clear away roles left by an earlier run that had the same process id. Below them
    // comes one object for each kind the picker knows, and a table named point, whose row type
    // shares its name with a built-in type.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "DROP ROLE IF EXISTS %1; DROP ROLE IF EXISTS %2; CREATE ROLE %1 LOGIN; CREATE ROLE %2 NOLOGIN;"
        "CREATE SCHEMA pick; CREATE TABLE pick.tb (x int); CREATE TABLE pick.parted (x int) PARTITION BY RANGE (x);"
        "CREATE VIEW pick.vw AS SELECT 1 AS one; CREATE SEQUENCE pick.sq; CREATE TYPE pick.mood AS ENUM ('ok');"
        "CREATE FUNCTION pick.fn() RETURNS int LANGUAGE sql AS 'SELECT 1';"
        "CREATE TABLE public.point (x int)").arg(login, group)));
    TfrmObject *w = logon();

    // The stale entry shows whether a picker empties the list it is given or adds to it.
    QStringList list{"stale"};
    w->GetUser(list, true);
    EXPECT_TRUE(list.contains(login));
    EXPECT_FALSE(list.contains(group));
    // PUBLIC is a grantee and no role in the server's catalog, so it comes after the users that
    // were read.
    EXPECT_EQ(list.last(), QStringLiteral("public"));
    w->GetRole(list);
    EXPECT_TRUE(list.contains(group));
    EXPECT_FALSE(list.contains(login));
    // Other test programs make tablespaces on the same server meanwhile.
    w->GetTBS(list);
    // pg_global holds the shared catalogs and takes no table or index of a user.
    EXPECT_TRUE(list.contains(QStringLiteral("pg_default")) && !list.contains(QStringLiteral("pg_global")))
        << list.join(u',').toStdString();
    EXPECT_FALSE(list.contains(QStringLiteral("stale")));

    // A partitioned table counts as a table, and TYPE leaves out the row types that come with
    // tables and views. The last case is a known kind with nothing to show: an empty list and no
    // error.
    const struct {
        const char *kind;
        QStringList names;
    } objects[] = {
        {"TABLE", {"parted", "tb"}},
        {"VIEW", {"vw"}},
        {"SEQUENCE", {"sq"}},
        {"FUNCTION", {"fn"}},
        {"TYPE", {"mood"}},
        {"MATERIALIZED VIEW", {}},
    };
    for (const auto &o : objects) {
        w->GetObject(list, QStringLiteral("pick"), QLatin1String(o.kind));
        EXPECT_EQ(list, o.names) << o.kind;
    }
    list = {"stale"};
    EXPECT_THROW(w->GetObject(list, QStringLiteral("pick"), QStringLiteral("PACKAGE")), EDBError);
    // The list is emptied even when the kind is refused, so a caller that catches the error is not
    // left with old names.
    EXPECT_TRUE(list.isEmpty());

    // The first temporary table makes the server create the session's own numbered pg_temp_
    // schema. The picker must show such schemas once, under the plain name.
    w->ExecuteSQL(QStringLiteral("CREATE TEMP TABLE temp_t (x int)"));
    w->GetSchemaInfo(list, true);
    for (const char *name : {"pg_catalog", "pg_toast", "pg_temp", "pg_toast_temp", "pick", "public"})
        EXPECT_EQ(list.count(QLatin1String(name)), 1) << name;
    EXPECT_FALSE(list.filter(QStringLiteral("pg_temp_")).size());
    w->GetSchemaInfo(list, false);
    EXPECT_TRUE(list.contains(QStringLiteral("pg_catalog")));
    EXPECT_FALSE(list.contains(QStringLiteral("pg_toast")));
    EXPECT_FALSE(list.contains(QStringLiteral("pg_temp")));

    w->GetDataType(list, otTable);
    // Besides true types the list offers serial and bigserial, which are shorthands for a column
    // definition, and spelled-out forms with a precision, fields or array brackets. The built-in
    // point must remain although a table of that name exists.
    for (const char *offered : {"integer", "serial", "bigserial", "interval YEAR", "interval DAY TO SECOND[]",
                                "timestamp(6) with time zone", "point", "pick.mood", "pick.mood[]"})
        EXPECT_TRUE(list.contains(QLatin1String(offered))) << offered;
    // Pseudo-types cannot be the type of a column, and the row types of tables are left out, with
    // or without the schema in front.
    for (const char *left : {"trigger", "record", "anyelement", "timestamp with time zone", "tb", "pick.tb"})
        EXPECT_FALSE(list.contains(QLatin1String(left))) << left;
    // Built-in first (by name), then the user types.
    EXPECT_LT(list.indexOf(QStringLiteral("integer")), list.indexOf(QStringLiteral("pick.mood")));
    EXPECT_LT(list.indexOf(QStringLiteral("bigserial")), list.indexOf(QStringLiteral("integer")));

    // The version given is the least that gets the first text: at exactly DBVer it is "a", and one
    // above it the server counts as too old and "b" comes back.
    EXPECT_EQ(w->VerStr(w->DBVer, "a", "b"), QStringLiteral("a"));
    EXPECT_EQ(w->VerStr(w->DBVer + 1, "a", "b"), QStringLiteral("b"));
}

TEST_F(ConnectionWindow, KeepAliveReportsALostConnectionOnce)
{
    testsupport::ScopedValue<int> interval(Option.KeepAliveInterval, 60);
    TfrmObject *w = logon();
    EXPECT_TRUE(w->tmrKeepAlive->isActive());
    // The first tick comes after 60 ms, since the number is taken as milliseconds at the start;
    // the tick itself then sets the real pace of 60 * 1000 = 60000 ms.
    EXPECT_EQ(w->tmrKeepAlive->interval(), 60);
    w->dbsMain.SetTraceEnabled(true);
    // The handler is called directly, so the test neither waits for a tick nor depends on when one
    // comes.
    w->tmrKeepAliveTimer();
    EXPECT_EQ(w->dbsMain.TraceTexts(), QStringList{"SELECT 1 "});
    EXPECT_EQ(w->tmrKeepAlive->interval(), 60000);
    EXPECT_FALSE(w->qryKeepAlive->Active());

    // The server ends the session from outside. The window learns of it only with the next
    // statement it sends, which is the next tick's.
    ASSERT_TRUE(db->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(w->MYSID)));
    // The first of the three ticks meets the broken connection, reports it and stops the timer.
    // The other two stand for ticks that were already under way and must not report it again.
    for (int tick = 0; tick < 3; ++tick)
        w->tmrKeepAliveTimer();
    EXPECT_EQ(sink.requests().size(), 1);
    EXPECT_FALSE(w->tmrKeepAlive->isActive());
    // The window still closes cleanly.
    w->SubWindow()->close();
    EXPECT_EQ(frame->cmbDBName->count(), 0);
}

TEST_F(ConnectionWindow, KeepAliveStandsAsideWhileAStatementRuns)
{
    testsupport::ScopedValue<int> interval(Option.KeepAliveInterval, 60);
    TfrmObject *w = logon();
    w->dbsMain.SetTraceEnabled(true);
    // The first tick falls due while the statement waits for the server.
    w->tmrKeepAlive->start(60);
    const qsizetype before = sink.requests().size();
    // The statement waits 500 ms and the tick is due after 60, so it falls in the middle: the
    // window goes on handling events while it waits.
    w->ExecuteSQL(QStringLiteral("DO $$ BEGIN PERFORM pg_sleep(0.5); END $$"));
    EXPECT_EQ(w->tmrKeepAlive->interval(), 60000); // it did tick
    // The tick sent nothing, as the session is busy with its one statement; neither a ping nor an
    // error message may come from it.
    EXPECT_EQ(w->dbsMain.TraceTexts(), QStringList{"DO $$ BEGIN PERFORM pg_sleep(0.5); END $$"});
    EXPECT_EQ(sink.requests().size(), before);
    EXPECT_TRUE(w->tmrKeepAlive->isActive());
    // On an idle session it pings again.
    w->tmrKeepAliveTimer();
    EXPECT_EQ(w->dbsMain.TraceTexts().value(1), QStringLiteral("SELECT 1 "));
}

TEST_F(ConnectionWindow, EscCancelsTheWindowsStatementAndTheWindowGoesOn)
{
    TfrmObject *w = logon();
    showActiveFrame();
    bool pressed = false;
    // Fires while ExecuteSQL is waiting, which it can do because events are still handled then.
    // The 300 ms give the statement time to reach the server first.
    QTimer::singleShot(300, [&] {
        pressed = true;
        testsupport::keyTo(w, Qt::Key_Escape);
    });
    // The sleep would end without an error after 30 s: the error is the cancel's (the time
    // from Esc to the statement's end is bench_waits' figure).
    try {
        w->ExecuteSQL(QStringLiteral("SELECT pg_sleep(30)"));
        ADD_FAILURE() << "not cancelled";
    } catch (const EDBError &e) {
        EXPECT_TRUE(e.IsCancelled()) << e.what();
    }
    ASSERT_TRUE(pressed);
    // One key press sends one cancel request; a second could hit a statement that comes later.
    EXPECT_EQ(w->dbsMain.CancelsSent(), 1);
    EXPECT_FALSE(w->qryExec->Active());
    EXPECT_EQ(w->OpenSQL(QStringLiteral("SELECT 'usable'"))->Fields(0)->AsString(), QStringLiteral("usable"));
}

TEST_F(ConnectionWindow, WithoutAnIntervalTheKeepAliveStaysSilent)
{
    testsupport::ScopedValue<int> interval(Option.KeepAliveInterval, 0);
    // An interval of 0 means no keep-alive: the timer is not started at all, where a QTimer with 0
    // would fire without pause.
    EXPECT_FALSE(logon()->tmrKeepAlive->isActive());
}

TEST_F(ConnectionWindow, LogoffKeepsLayoutAndSchemaFilter)
{
    TfrmObject *w = logon();
    w->SubWindow()->resize(700, 500);
    w->splTree->setSizes({180, 500});
    w->pnlTree->Disp = tdConfigured;
    // Closing the window is what writes the layout and the filter, so the changes above have to
    // come first.
    w->SubWindow()->close();
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(ObjectLayoutKey()));
    EXPECT_EQ(reg.GetInteger("Width", 0), 700);
    EXPECT_EQ(reg.GetInteger("Height", 0), 500);
    EXPECT_EQ(reg.GetInteger("TreeWidth", 0), 180);
    // The default of -1 tells a missing value from a stored 0, which here is a window neither
    // maximized nor minimized.
    EXPECT_EQ(reg.GetInteger("WindowState", -1), 0);
    reg.CloseKey();
    // The filter is kept under the database's name, apart from the layout that all windows share.
    EXPECT_EQ(LoadTreeDisp(db->name()), tdConfigured);

    // The next window takes them up again.
    TfrmObject *next = logon();
    EXPECT_EQ(next->pnlTree->Disp, tdConfigured);
    EXPECT_EQ(next->cmbTree->currentIndex(), 2);
    EXPECT_EQ(next->SubWindow()->size(), QSize(700, 500));
    EXPECT_EQ(next->splTree->sizes().value(0), 180);
}

TEST_F(ConnectionWindow, OnlyTheFirstWindowTakesTheStoredWindowState)
{
    ASSERT_TRUE(Registry.OpenKey(ObjectLayoutKey(), true));
    // The stored value that the first window turns into a maximized one, as the check below shows.
    Registry.WriteInteger("WindowState", 2);
    Registry.CloseKey();
    TfrmObject *first = logon();
    EXPECT_TRUE(first->SubWindow()->isMaximized());
    // An MDI area maximizes the next window it activates while the active one is maximized.
    // Without this step the second window could be large for that reason and not because of the
    // stored value.
    first->SubWindow()->showNormal();
    TfrmObject *second = logon();
    EXPECT_FALSE(second->SubWindow()->isMaximized());
}

TEST_F(ConnectionWindow, TheTreeAndTheListShowTheServersObjects)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS public.listed_here (x int)")));
    // With this order the tree runs from the database to its schemas and from a schema to the
    // kinds, which is the path this test walks.
    testsupport::ScopedValue<int> order(Option.TreeSort, 0);
    TfrmObject *w = logon(values(QStringLiteral("public")));
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), db->name());
    // After the logon the tree already stands on the schema that was logged on to, so the kinds
    // are looked for among its children.
    QTreeWidgetItem *login = w->lstTree->currentItem();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->text(0), QStringLiteral("public"));
    QTreeWidgetItem *tables = nullptr;
    for (int i = 0; i < login->childCount(); ++i)
        if (login->child(i)->text(0) == QLatin1String("TABLE"))
            tables = login->child(i);
    ASSERT_NE(tables, nullptr);
    w->lstTree->setCurrentItem(tables);
    // The list follows the selection with a delay, so the test waits until the node counts as
    // listed before it reads the rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->FRSelected == tables; }, 2000));
    QStringList names;
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
        names.append(w->lstObject->topLevelItem(i)->text(0));
    EXPECT_TRUE(names.contains(QStringLiteral("listed_here"))) << names.join(',').toStdString();
    EXPECT_EQ(w->ObjectCount(), names.size());
}

// The node of a kind below a schema in the window's tree, selected and listed.
QTreeWidgetItem *selectKind(TfrmObject *w, const QString &schema, const QString &kind)
{
    QTreeWidgetItem *root = w->lstTree->topLevelItem(0);
    // An empty tree has no root, and the loop then does not run.
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == schema)
            for (int j = 0; j < root->child(i)->childCount(); ++j)
                if (root->child(i)->child(j)->text(0) == kind) {
                    QTreeWidgetItem *node = root->child(i)->child(j);
                    w->lstTree->setCurrentItem(node);
                    // Lists the node at once instead of waiting for the delayed reaction to the
                    // selection, so callers can read rows and columns straight away.
                    w->ShowObject(false);
                    return node;
                }
    // Null when the schema or the kind is not in the tree. Callers assert on it before they go on.
    return nullptr;
}

TEST_F(ConnectionWindow, AStoppedListSaysItIsIncomplete)
{
    // As many as 3000 tables make the listing long enough for a key press to catch it midway.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE SCHEMA IF NOT EXISTS stopped;"
        " DO $$BEGIN FOR i IN 1..3000 LOOP EXECUTE format('CREATE TABLE IF NOT EXISTS stopped.t%s (id int)', i);"
        " END LOOP; END$$")));
    testsupport::ScopedValue<int> order(Option.TreeSort, 0);
    TfrmObject *w = logon();
    // The first paint asks for a logon: no thanks.
    whenLogonDialogShows([](TfrmLogon *dialog) { dialog->reject(); });
    showFrame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    ASSERT_NE(selectKind(w, QStringLiteral("stopped"), QStringLiteral("TABLE")), nullptr);
    EXPECT_EQ(frame->stsMain->PanelText(2), QStringLiteral("3000個のオブジェクトがあります。"));

    // Esc is looked for at most every 100 ms: after a pause the first row looks.
    QThread::msleep(150);
    // The key is only queued here and arrives while ShowObject below is at work. Sent at once, it
    // would be over before the listing began.
    testsupport::keyToSoon(w, Qt::Key_Escape);
    w->ShowObject(false);
    const int shown = w->ObjectCount();
    // Had the listing run to its end, the count would be 3000 and the checks of the message would
    // prove nothing.
    ASSERT_LT(shown, 3000);
    EXPECT_EQ(frame->stsMain->PanelText(2),
              QStringLiteral("%1個のオブジェクトがあります。（一覧の表示を中断したため、途中までです）").arg(shown));
    // It stays said whenever the frame writes its idle text again.
    frame->stsMain->SetPanelText(2, QString());
    frame->SetDefMessage();
    EXPECT_EQ(frame->stsMain->PanelText(2),
              QStringLiteral("%1個のオブジェクトがあります。（一覧の表示を中断したため、途中までです）").arg(shown));

    // A listing that runs through takes the remark about the break away again.
    w->ShowObject(false);
    EXPECT_EQ(frame->stsMain->PanelText(2), QStringLiteral("3000個のオブジェクトがあります。"));
}

// The widths the user set in each layout are there again after logging off and on; the
// list's stretched last column is not among them.
TEST_F(ConnectionWindow, ColumnWidthsOfEachLayoutSurviveTheLogoff)
{
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS public.widths_here (x int)")));
    testsupport::ScopedValue<int> order(Option.TreeSort, 0);
    testsupport::ScopedValue<bool> general(Option.TreeData, false);
    // Each kind has its own column and its own width, so a width that strays into another layout
    // or another column is noticed.
    const struct {
        const char *kind;
        int column;
        int width;
    } layouts[] = {{"TABLE", 1, 131}, {"VIEW", 2, 152}, {"FUNCTION", 3, 173}};
    TfrmObject *w = logon(values(QStringLiteral("public")));
    for (const auto &layout : layouts) {
        ASSERT_NE(selectKind(w, QStringLiteral("public"), QLatin1String(layout.kind)), nullptr) << layout.kind;
        w->lstObject->setColumnWidth(layout.column, layout.width);
    }
    w->SubWindow()->close();

    w = logon(values(QStringLiteral("public")));
    for (const auto &layout : layouts) {
        ASSERT_NE(selectKind(w, QStringLiteral("public"), QLatin1String(layout.kind)), nullptr) << layout.kind;
        // Starts at column 1 and stops before the last, which is stretched. The comparison works
        // both ways: the changed column must have its width, and no other column checked may have
        // it.
        for (int i = 1; i + 1 < w->lstObject->columnCount(); ++i)
            EXPECT_EQ(w->lstObject->columnWidth(i) == layout.width, i == layout.column) << layout.kind << " " << i;
    }
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(ObjectLayoutKey()));
    // A value's name is SOURCE_, the kind and the column's number, so column 1 of TABLE is
    // SOURCE_TABLE1. Only the three columns that were changed may be stored.
    QStringList widths = reg.GetValueNames().filter(QStringLiteral("SOURCE"));
    // The order in which the value names come back is not relied on.
    widths.sort();
    reg.CloseKey();
    EXPECT_EQ(widths, (QStringList{QStringLiteral("SOURCE_FUNCTION3"), QStringLiteral("SOURCE_TABLE1"),
                                   QStringLiteral("SOURCE_VIEW2")}));
}

TEST_F(ConnectionWindow, OpeningAnObjectSaysItsEditorIsNotThereYet)
{
    TfrmObject *w = logon();
    auto *item = new TObjectListItem({"tb", "public", "TABLE"}, otTable, QIcon());
    // No node was listed yet: the list gets its columns here.
    w->lstObject->setColumnCount(3);
    // The list owns the item from here on, and only an item that is in a list can be selected, so
    // this comes before setSelected.
    w->lstObject->addTopLevelItem(item);
    // A double click selects the item it opens.
    item->setSelected(true);
    // The signal is emitted directly, which stands for the double click without needing a visible
    // window.
    emit w->lstObject->itemDoubleClicked(item, 0);
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_EQ(sink.last().Text, QStringLiteral("TABLE の編集画面はまだ用意されていません。"));
    // The one child is the object window itself: the message came in place of an editor, not along
    // with one.
    EXPECT_EQ(frame->MDIChildCount(), 1);
}

} // namespace
