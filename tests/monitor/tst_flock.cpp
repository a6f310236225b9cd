// The lock monitor against the test server: a session holding a table lock, another
// waiting for it (red), the program's own locks (blue), and what the filter leaves out.
#include "monitorfixture.h"

#include "controls/ktcomctrls.h"
#include "editor/ktmemo.h"
#include "monitor/flock.h"
#include "monitor/fsession.h"
#include "monitor/monitorsql.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Rows of the lock list are found by process id, because the server may hold locks of other
// sessions that a test knows nothing about.
class LockMonitor : public MonitorTest {
protected:
    static QList<QTreeWidgetItem *> rowsOf(TfrmLock *w, int pid)
    {
        // Column 0 holds the process id as text. A session has one row per lock, so several rows
        // are normal and an empty list means that none of its locks is shown.
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < w->lstLock->topLevelItemCount(); ++i)
            if (w->lstLock->topLevelItem(i)->text(0) == QString::number(pid))
                rows << w->lstLock->topLevelItem(i);
        return rows;
    }
    static QTreeWidgetItem *rowOn(TfrmLock *w, int pid, const QString &table)
    {
        // Column 4 holds the table. The first match is returned, and nullptr when there is none,
        // which the tests also use to see that a lock has left the list.
        for (QTreeWidgetItem *row : rowsOf(w, pid))
            if (row->text(4) == table)
                return row;
        return nullptr;
    }
};

TEST_F(LockMonitor, DurationsCountTheirDaysAsHours)
{
    // Hours are not carried into days: 40 days are 40 * 24 = 960 hours. The exact milliseconds can
    // be expected because current_timestamp does not move within a statement. A NULL start gives
    // an empty text.
    struct {
        const char *since;
        const char *shown;
    } cases[] = {
        {"current_timestamp - interval '2 seconds'", "00:00:02.000"},
        {"current_timestamp - interval '26 hours 0.5 seconds'", "26:00:00.500"},
        {"current_timestamp - interval '40 days'", "960:00:00.000"},
        {"NULL", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db->scalar(u"SELECT "_s + ElapsedSinceSQL(QString::fromLatin1(c.since))),
                  QString::fromLatin1(c.shown))
            << c.since;
}

TEST_F(LockMonitor, HolderWaiterAndOwnSession)
{
    ASSERT_TRUE(db->exec(u"CREATE TABLE IF NOT EXISTS mon_locked (id int)"_s));
    PGconn *holder = otherSession(u"mon_holder"_s);
    PGconn *waiter = otherSession(u"mon_waiter"_s);
    ASSERT_TRUE(holder && waiter);
    // ACCESS EXCLUSIVE conflicts even with the lock of a plain SELECT, so the count below has to
    // wait for as long as this transaction is open.
    ASSERT_TRUE(run(holder, "BEGIN") && run(holder, "LOCK TABLE mon_locked IN ACCESS EXCLUSIVE MODE"));
    // Sent without waiting for the result; a call that waited would never return, as the lock is
    // released further down in this same thread.
    ASSERT_EQ(PQsendQuery(waiter, "SELECT count(*) FROM mon_locked"), 1);
    // The window reads the locks when it is created, so the server must already show the waiter as
    // waiting.
    ASSERT_TRUE(waitsForLock(PQbackendPID(waiter)));

    TfrmLock *w = TfrmToolForm::Create<TfrmLock>(conn);
    EXPECT_EQ(w->windowTitle(), u"ロック情報 - "_s + conn->ConnectionKey());
    QTreeWidgetItem *held = rowOn(w, PQbackendPID(holder), u"mon_locked"_s);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(1), u"relation"_s);
    EXPECT_EQ(held->text(3), db->name());
    EXPECT_EQ(held->text(5), u"AccessExclusiveLock"_s);
    EXPECT_EQ(held->text(6), u"保持"_s);
    // The duration depends on the speed of the run, so its form is checked and not its value.
    EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"_s).match(held->text(8)).hasMatch())
        << held->text(8).toStdString();
    EXPECT_NE(held->foreground(0).color(), QColor(255, 0, 0));

    QTreeWidgetItem *waiting = rowOn(w, PQbackendPID(waiter), u"mon_locked"_s);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->text(6), u"待ち"_s);
    EXPECT_EQ(waiting->foreground(0).color(), QColor(255, 0, 0));
    EXPECT_EQ(waiting->text(9), u"SELECT count(*) FROM mon_locked"_s);
    // Selecting a row puts the statement of its session into the editor below the list.
    waiting->setSelected(true);
    EXPECT_EQ(w->txtQuery->GetText(), u"SELECT count(*) FROM mon_locked"_s);

    // The locks the monitor's own read takes on the catalogs are no locks of the user's.
    EXPECT_TRUE(rowsOf(w, conn->MYSID).isEmpty());
    // Every session's own transaction lock has no database, and is listed all the same.
    bool virtualLock = false;
    // The virtualxid row is one of several rows of the holder, so it is enough that one of them
    // matches.
    for (QTreeWidgetItem *row : rowsOf(w, PQbackendPID(holder)))
        virtualLock = virtualLock || row->text(1) == u"virtualxid"_s;
    EXPECT_TRUE(virtualLock);

    // The refresh button reads again: the lock given up leaves the list.
    ASSERT_TRUE(run(holder, "COMMIT"));
    PGresult *r;
    // After the COMMIT the count can finish. Reading until there is no further result waits for
    // that end, and with it the waiter's own lock on the table is released before the list is read
    // again.
    while ((r = PQgetResult(waiter)))
        PQclear(r);
    // btnRollback is the button that rereads the list.
    w->btnRollback->click();
    EXPECT_EQ(rowOn(w, PQbackendPID(holder), u"mon_locked"_s), nullptr);
    EXPECT_EQ(rowOn(w, PQbackendPID(waiter), u"mon_locked"_s), nullptr);
    w->btnExit->click();
    // The closed window is deleted by a posted event, which has to be delivered before the windows
    // are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowsOf<TfrmLock>().isEmpty());
}

// A session that waits for a row another session has locked waits for that session's
// transaction: its lock of the transaction id is listed, red, with the session it waits
// for; the session monitor shows the wait and the same session. Sessions of another
// database are not listed; the user's own locks are, in blue.
TEST_F(LockMonitor, ARowLockWaiterShowsWhomItWaitsFor)
{
    // lockme is fought over by the two other sessions; mine is locked by the user's own
    // connection.
    ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS lockme, mine; CREATE TABLE lockme (id int PRIMARY KEY, b text);"
                         "INSERT INTO lockme VALUES (1, 'a'); CREATE TABLE mine (id int)"_s));
    PGconn *holder = otherSession(u"row_holder"_s);
    PGconn *waiter = otherSession(u"row_waiter"_s);
    PGconn *elsewhere = otherSession(u"row_elsewhere"_s, testdb::conninfo(db->server(), u"postgres"_s));
    ASSERT_TRUE(holder && waiter && elsewhere);
    ASSERT_TRUE(run(holder, "BEGIN") && run(holder, "SELECT * FROM lockme WHERE id = 1 FOR UPDATE"));
    // The open transaction gives this session a lock that names no database. The filter therefore
    // has to go by the database of the session, not by that of the lock.
    ASSERT_TRUE(run(elsewhere, "BEGIN") && run(elsewhere, "SELECT 1"));
    // The row is locked by the holder, so the UPDATE waits for the end of the holder's
    // transaction.
    ASSERT_EQ(PQsendQuery(waiter, "UPDATE lockme SET b = 'w' WHERE id = 1"), 1);
    ASSERT_TRUE(waitsForLock(PQbackendPID(waiter)));
    conn->ExecuteSQL(u"BEGIN"_s);
    conn->ExecuteSQL(u"LOCK TABLE mine IN SHARE MODE"_s);
    const QString holderPid = QString::number(PQbackendPID(holder));

    TfrmLock *w = TfrmToolForm::Create<TfrmLock>(conn);
    QList<QTreeWidgetItem *> waits;
    // The waiter also holds locks that were granted, such as the one on the table, so just the
    // rows marked as waiting are collected. A session waits for one lock at a time.
    for (QTreeWidgetItem *row : rowsOf(w, PQbackendPID(waiter)))
        if (row->text(6) == u"待ち"_s)
            waits << row;
    ASSERT_EQ(waits.size(), 1);
    EXPECT_EQ(waits.first()->text(1), u"transactionid"_s);
    EXPECT_EQ(waits.first()->text(5), u"ShareLock"_s);
    EXPECT_EQ(waits.first()->text(7), holderPid);
    EXPECT_EQ(waits.first()->foreground(0).color(), TfrmLock::WaitingColor());
    EXPECT_EQ(w->lstLock->headerItem()->text(7), u"待機先ﾌﾟﾛｾｽID"_s);
    // The holder waits for nobody, so its column for the session waited for stays empty.
    for (QTreeWidgetItem *row : rowsOf(w, PQbackendPID(holder)))
        EXPECT_EQ(row->text(7), QString()) << row->text(1).toStdString();
    EXPECT_TRUE(rowsOf(w, PQbackendPID(elsewhere)).isEmpty());
    QTreeWidgetItem *own = rowOn(w, conn->MYSID, u"mine"_s);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->text(5), u"ShareLock"_s);
    EXPECT_EQ(own->foreground(0).color(), TfrmActivityMonitor::OwnSessionColor());
    // Locks that a query takes on the catalogs last until the end of an open transaction, and the
    // user has one open here.
    for (QTreeWidgetItem *row : rowsOf(w, conn->MYSID))
        EXPECT_NE(row->text(4), u"pg_class"_s) << "a lock of the monitor's read";

    TfrmSession *sessions = TfrmToolForm::Create<TfrmSession>(conn);
    QTreeWidgetItem *waiting = nullptr;
    for (int i = 0; i < sessions->lstSession->topLevelItemCount(); ++i)
        if (sessions->lstSession->topLevelItem(i)->text(0).toInt() == PQbackendPID(waiter))
            waiting = sessions->lstSession->topLevelItem(i);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(sessions->lstSession->headerItem()->text(2), u"待機イベント"_s);
    EXPECT_EQ(waiting->text(1), u"active"_s);
    // The kind of wait and the event, joined by a colon.
    EXPECT_EQ(waiting->text(2), u"Lock: transactionid"_s);
    EXPECT_EQ(waiting->text(3), holderPid);

    // The rollback of the holder lets the waiting UPDATE go on, and its results are then read to
    // the end so that no session is left in the middle of a statement.
    conn->ExecuteSQL(u"ROLLBACK"_s);
    ASSERT_TRUE(run(holder, "ROLLBACK"));
    PGresult *r;
    while ((r = PQgetResult(waiter)))
        PQclear(r);
}

TEST_F(LockMonitor, ANonRelationLockHasNoTableAndNoDuration)
{
    PGconn *advisory = otherSession(u"mon_advisory"_s);
    // A session-level advisory lock outlives the statement that took it. With no transaction open
    // the session has no virtualxid lock either, which is why exactly one row is expected below.
    ASSERT_TRUE(advisory && run(advisory, "SELECT pg_advisory_lock(4711)"));
    // Opened through the menu action of the connection window, unlike the tests above that create
    // the window directly.
    conn->Action(u"actLock"_s)->trigger();
    ASSERT_EQ(windowsOf<TfrmLock>().size(), 1);
    TfrmLock *w = windowsOf<TfrmLock>().first();
    const QList<QTreeWidgetItem *> rows = rowsOf(w, PQbackendPID(advisory));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->text(1), u"advisory"_s);
    EXPECT_EQ(rows.first()->text(4), QString());
    // No transaction is open, so there is no start to count a duration from.
    EXPECT_EQ(rows.first()->text(8), QString());
    EXPECT_EQ(rows.first()->text(6), u"保持"_s);
}

} // namespace
