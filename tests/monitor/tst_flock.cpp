// The lock monitor against the test server: a session holding a table lock, another
// waiting for it (red), the program's own locks (blue), and what the filter leaves out.
#include "monitorfixture.h"

#include "controls/ktcomctrls.h"
#include "editor/ktmemo.h"
#include "monitor/flock.h"
#include "monitor/monitorsql.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

class LockMonitor : public MonitorTest {
protected:
    static QList<QTreeWidgetItem *> rowsOf(TfrmLock *w, int pid)
    {
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < w->lstLock->topLevelItemCount(); ++i)
            if (w->lstLock->topLevelItem(i)->text(0) == QString::number(pid))
                rows << w->lstLock->topLevelItem(i);
        return rows;
    }
    static QTreeWidgetItem *rowOn(TfrmLock *w, int pid, const QString &table)
    {
        for (QTreeWidgetItem *row : rowsOf(w, pid))
            if (row->text(4) == table)
                return row;
        return nullptr;
    }
};

TEST_F(LockMonitor, DurationsCountTheirDaysAsHours)
{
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
    ASSERT_TRUE(run(holder, "BEGIN") && run(holder, "LOCK TABLE mon_locked IN ACCESS EXCLUSIVE MODE"));
    ASSERT_EQ(PQsendQuery(waiter, "SELECT count(*) FROM mon_locked"), 1);
    ASSERT_TRUE(waitsForLock(PQbackendPID(waiter)));

    TfrmLock *w = TfrmToolForm::Create<TfrmLock>(conn);
    EXPECT_EQ(w->windowTitle(), u"ロック情報 - "_s + conn->ConnectionKey());
    QTreeWidgetItem *held = rowOn(w, PQbackendPID(holder), u"mon_locked"_s);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->text(1), u"relation"_s);
    EXPECT_EQ(held->text(3), db->name());
    EXPECT_EQ(held->text(5), u"AccessExclusiveLock"_s);
    EXPECT_EQ(held->text(6), u"保持"_s);
    EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"_s).match(held->text(7)).hasMatch())
        << held->text(7).toStdString();
    EXPECT_NE(held->foreground(0).color(), QColor(255, 0, 0));

    QTreeWidgetItem *waiting = rowOn(w, PQbackendPID(waiter), u"mon_locked"_s);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->text(6), u"待ち"_s);
    EXPECT_EQ(waiting->foreground(0).color(), QColor(255, 0, 0));
    EXPECT_EQ(waiting->text(8), u"SELECT count(*) FROM mon_locked"_s);
    waiting->setSelected(true);
    EXPECT_EQ(w->txtQuery->GetText(), u"SELECT count(*) FROM mon_locked"_s);

    // The monitor's own statement locks the catalogs it reads: blue rows.
    const QList<QTreeWidgetItem *> own = rowsOf(w, conn->MYSID);
    ASSERT_FALSE(own.isEmpty());
    for (QTreeWidgetItem *row : own)
        EXPECT_EQ(row->foreground(0).color(), QColor(0, 0, 255));
    // Transaction-id locks have no database and are left out; so is every row of
    // another database.
    for (int i = 0; i < w->lstLock->topLevelItemCount(); ++i) {
        EXPECT_NE(w->lstLock->topLevelItem(i)->text(1), u"virtualxid"_s);
        EXPECT_EQ(w->lstLock->topLevelItem(i)->text(3), db->name());
    }

    // The refresh button reads again: the lock given up leaves the list.
    ASSERT_TRUE(run(holder, "COMMIT"));
    PGresult *r;
    while ((r = PQgetResult(waiter)))
        PQclear(r);
    w->btnRollback->click();
    EXPECT_EQ(rowOn(w, PQbackendPID(holder), u"mon_locked"_s), nullptr);
    EXPECT_EQ(rowOn(w, PQbackendPID(waiter), u"mon_locked"_s), nullptr);
    w->btnExit->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowsOf<TfrmLock>().isEmpty());
}

TEST_F(LockMonitor, ANonRelationLockHasNoTableAndNoDuration)
{
    PGconn *advisory = otherSession(u"mon_advisory"_s);
    ASSERT_TRUE(advisory && run(advisory, "SELECT pg_advisory_lock(4711)"));
    conn->Action(u"actLock"_s)->trigger();
    ASSERT_EQ(windowsOf<TfrmLock>().size(), 1);
    TfrmLock *w = windowsOf<TfrmLock>().first();
    const QList<QTreeWidgetItem *> rows = rowsOf(w, PQbackendPID(advisory));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->text(1), u"advisory"_s);
    EXPECT_EQ(rows.first()->text(4), QString());
    EXPECT_EQ(rows.first()->text(7), QString());
    EXPECT_EQ(rows.first()->text(6), u"保持"_s);
}

} // namespace
