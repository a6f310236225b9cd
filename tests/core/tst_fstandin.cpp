// The core library's own logon against the test server: the connection window enters
// the frame, runs statements on its session, follows the transaction option, and a
// refused logon leaves no window behind.
#include "framefixture.h"
#include "support/qtprint.h"
#include "support/scopedvalue.h"
#include "support/testdb.h"

#include "core/fstandin.h"
#include "core/ktoptions.h"

#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// Logs on to a real test database through the core library's own window and checks what that does
// to the frame and to the server. A test builds its input with values(), calls ShowLogonWindow,
// reaches the new window through current(), and asks db what became of the statements. The
// database is made once for the suite, the frame anew for each test, so what one test commits
// stays for the next and object names must differ between tests.
class SessionWindow : public FrameTest {
protected:
    static inline testdb::FreshDatabase *db = nullptr;
    static void SetUpTestSuite() { db = new testdb::FreshDatabase(QStringLiteral("fstandin")); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    void SetUp() override
    {
        FrameTest::SetUp();
        // A fatal failure here leaves SetUp early, and GoogleTest then skips the test body.
        ASSERT_TRUE(db->ok());
        SetLogonWindowHandler(nullptr);
        makeFrame();
    }
    // A null password means the server's own; an empty but non-null one would be passed on as
    // given.
    TLogonValues values(const QString &schema = QString(), const QString &password = QString()) const
    {
        const testdb::ServerParams &s = db->server();
        return {s.host, QString::number(s.port), db->name(), schema, s.user,
                password.isNull() ? s.password : password};
    }
    TktSessionWindow *current() const { return qobject_cast<TktSessionWindow *>(frame->CurrentForm()); }
};

TEST_F(SessionWindow, LogsOnAndEntersTheFrame)
{
    ASSERT_TRUE(ShowLogonWindow(values(), true));
    TktSessionWindow *w = current();
    ASSERT_NE(w, nullptr);
    const testdb::ServerParams &s = db->server();
    const QString key = QStringLiteral("%1 @ %2/%3:%4").arg(s.user, db->name(), s.host).arg(s.port);
    EXPECT_EQ(frame->cmbDBName->itemText(0), key);
    EXPECT_EQ(w->windowTitle(), key);
    EXPECT_EQ(w->DBVer / 10000, 15);
    // The minor release is not kept in DBVer: a server 15.4 reports itself as 150004, which is
    // expected here as 150000.
    EXPECT_EQ(w->DBVer % 100, 0);
    EXPECT_FALSE(w->g_bPostgresPlus);
    EXPECT_GT(w->MYSID, 0);
    EXPECT_TRUE(frame->Action("actDBCommit")->isEnabled());
    EXPECT_TRUE(w->findChild<QPlainTextEdit *>("txtInfo")->toPlainText().contains(QLatin1String("PostgreSQL 15")));

    w->ExecuteSQL(QStringLiteral("CREATE TABLE made_here (x int)"));
    EXPECT_EQ(db->scalar("SELECT count(*) FROM pg_class WHERE relname = 'made_here'"), QStringLiteral("1"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(w->MYSID)),
              QStringLiteral("1"));

    w->SubWindow()->close();
    EXPECT_EQ(frame->cmbDBName->count(), 0);
    EXPECT_FALSE(frame->Action("actDBCommit")->isEnabled());
}

TEST_F(SessionWindow, TheSchemaBecomesTheSearchPath)
{
    // The capital needs quoting wherever the name becomes SQL: unquoted, Sales folds to sales, and
    // the table would not land in this schema.
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE SCHEMA \"Sales\"")));
    ASSERT_TRUE(ShowLogonWindow(values(QStringLiteral("Sales")), true));
    current()->ExecuteSQL(QStringLiteral("CREATE TABLE in_sales (x int)"));
    EXPECT_EQ(db->scalar("SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                         "WHERE c.relname = 'in_sales'"),
              QStringLiteral("Sales"));
    current()->SubWindow()->close();
}

TEST_F(SessionWindow, WithoutAutoCommitWorkIsRolledBackAtLogoff)
{
    // Set before the logon, so that it covers the whole session; the guard puts the option back
    // when the test ends.
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, false);
    ASSERT_TRUE(ShowLogonWindow(values(), true));
    current()->ExecuteSQL(QStringLiteral("CREATE TABLE never_committed (x int)"));
    current()->SubWindow()->close();
    EXPECT_EQ(db->scalar("SELECT count(*) FROM pg_class WHERE relname = 'never_committed'"), QStringLiteral("0"));
}

TEST_F(SessionWindow, ARefusedLogonShowsTheErrorThenTheFormAndLeavesNoWindow)
{
    // The form comes back with the same values; the user cancels it.
    QStringList formUsers;
    // Queued before the logon starts and run by the event loop of the modal form. Without it
    // nobody would answer the form, and the call below would not return.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TktLogonRequest *>(QApplication::activeModalWidget());
        if (dialog) {
            formUsers.append(dialog->Values().UserID);
            dialog->reject();
        }
    });
    EXPECT_FALSE(ShowLogonWindow(values(QString(), QStringLiteral("wrong password")), true));
    ASSERT_EQ(sink.requests().size(), 1);
    EXPECT_TRUE(sink.last().Text.contains(QLatin1String("password authentication failed"))) << sink.last().Text.toStdString();
    EXPECT_EQ(formUsers, QStringList{db->server().user});
    // Objects given to deleteLater() go only when their deferred events are handled, and no event
    // loop runs here; the counts below need them gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame->MDIChildCount(), 0);
    EXPECT_EQ(frame->cmbDBName->count(), 0);
}

} // namespace
