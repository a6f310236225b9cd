// The session monitor against the test server: one window per connection, the rows of
// the connection's database, its own session in blue, terminating sessions (also a
// refused one and the program's own), and following the frame's connections.
#include "monitorfixture.h"

#include "controls/ktcomctrls.h"
#include "core/ktreg.h"
#include "editor/ktmemo.h"
#include "monitor/fsession.h"

#include <QComboBox>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

class SessionMonitor : public MonitorTest {
protected:
    static QTreeWidgetItem *rowOf(TfrmSession *w, int pid)
    {
        for (int i = 0; i < w->lstSession->topLevelItemCount(); ++i)
            if (w->lstSession->topLevelItem(i)->text(0) == QString::number(pid))
                return w->lstSession->topLevelItem(i);
        return nullptr;
    }
    static QTreeWidgetItem *rowOfApp(TfrmSession *w, const QString &app)
    {
        for (int i = 0; i < w->lstSession->topLevelItemCount(); ++i)
            if (w->lstSession->topLevelItem(i)->text(9) == app)
                return w->lstSession->topLevelItem(i);
        return nullptr;
    }
    bool alive(int pid) const
    {
        return db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE pid = %1"_s.arg(pid)) == u"1";
    }
};

TEST_F(SessionMonitor, ListsTheDatabaseSessionsWithOwnSessionInBlue)
{
    PGconn *idle = otherSession(u"mon_idle"_s);
    ASSERT_TRUE(idle && run(idle, "BEGIN") && run(idle, "SELECT 42 AS idle_in_tx"));
    PGconn *elsewhere = PQconnectdb(testdb::conninfo(db->server(), u"postgres"_s) + " application_name=mon_elsewhere");
    others.append(elsewhere);
    ASSERT_EQ(PQstatus(elsewhere), CONNECTION_OK);

    TfrmSession *w = TfrmToolForm::Create<TfrmSession>(conn);
    EXPECT_EQ(w->windowTitle(), u"セッション情報 - "_s + conn->ConnectionKey());
    QTreeWidgetItem *own = rowOf(w, conn->MYSID);
    ASSERT_NE(own, nullptr);
    EXPECT_GT(conn->MYSID, 0);
    EXPECT_EQ(own->foreground(0).color(), QColor(0, 0, 255));
    QTreeWidgetItem *other = rowOfApp(w, u"mon_idle"_s);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->text(0).toInt(), PQbackendPID(idle));
    EXPECT_EQ(other->text(1), u"idle in transaction"_s);
    EXPECT_EQ(other->text(7), db->name());
    EXPECT_EQ(other->text(11), u"SELECT 42 AS idle_in_tx"_s);
    EXPECT_NE(other->foreground(0).color(), QColor(0, 0, 255));
    EXPECT_TRUE(QDateTime::fromString(other->text(10), u"yyyy/MM/dd HH:mm:ss"_s).isValid()) << other->text(10).toStdString();
    EXPECT_EQ(rowOfApp(w, u"mon_elsewhere"_s), nullptr);

    // The pane shows the selected row's statement and is emptied with the selection.
    other->setSelected(true);
    EXPECT_EQ(w->txtQuery->GetText(), u"SELECT 42 AS idle_in_tx"_s);
    EXPECT_TRUE(w->actKill->isEnabled());
    w->lstSession->clearSelection();
    EXPECT_EQ(w->txtQuery->GetText(), QString());
    EXPECT_FALSE(w->actKill->isEnabled());
    w->actKillExecute();
    EXPECT_TRUE(sink.requests().isEmpty());
}

// The state and wait columns are as wide as their longest text, whatever the width they
// were designed with: "idle in transaction (aborted)" is read whole.
TEST_F(SessionMonitor, TheStateColumnShowsItsWholeText)
{
    PGconn *failed = otherSession(u"mon_failed"_s);
    ASSERT_NE(failed, nullptr);
    ASSERT_TRUE(run(failed, "BEGIN"));
    PQclear(PQexec(failed, "SELECT 1/0"));
    TfrmSession *w = TfrmToolForm::Create<TfrmSession>(conn);
    QTreeWidgetItem *row = rowOf(w, PQbackendPID(failed));
    ASSERT_NE(row, nullptr);
    for (const int column : {1, 2}) {
        SCOPED_TRACE(column);
        ASSERT_FALSE(row->text(column).isEmpty());
        EXPECT_GE(w->lstSession->columnWidth(column), w->lstSession->fontMetrics().horizontalAdvance(row->text(column)))
            << row->text(column).toStdString();
    }
    EXPECT_EQ(row->text(1), u"idle in transaction (aborted)"_s);
}

TEST_F(SessionMonitor, TerminatesAfterYesAndKeepsTheSessionAfterNo)
{
    PGconn *idle = otherSession(u"mon_victim"_s);
    ASSERT_NE(idle, nullptr);
    const int pid = PQbackendPID(idle);
    TfrmSession *w = TfrmToolForm::Create<TfrmSession>(conn);
    ASSERT_NE(rowOf(w, pid), nullptr);

    rowOf(w, pid)->setSelected(true);
    sink.answerWith(IDNO);
    w->actKill->trigger();
    EXPECT_EQ(sink.last().Text, u"指定したセッションを切断しますか？"_s);
    EXPECT_TRUE(alive(pid));

    sink.answerWith(IDYES);
    ASSERT_TRUE(pickItem(w, w->lstSession, rowOf(w, pid)));
    testsupport::keyTo(w, Qt::Key_Delete);
    // The list read after the kill no longer shows the session: the server has let it go.
    EXPECT_EQ(rowOf(w, pid), nullptr);
    EXPECT_FALSE(alive(pid));
    EXPECT_EQ(sink.requests().size(), 2);
}

TEST_F(SessionMonitor, ABusySessionIsGoneFromTheListReadAfterTheKill)
{
    // A session ending in the middle of a statement takes its time to leave the server's view,
    // and the user's own transaction keeps its first read of that view.
    PGconn *busy = otherSession(u"mon_busy"_s);
    ASSERT_NE(busy, nullptr);
    const int pid = PQbackendPID(busy);
    ASSERT_EQ(PQsendQuery(busy, "SELECT count(*) FROM generate_series(1, 100000000)"), 1);
    conn->ExecuteSQL(u"BEGIN"_s);
    TfrmSession *w = TfrmToolForm::Create<TfrmSession>(conn);
    QTreeWidgetItem *row = rowOf(w, pid);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(pickItem(w, w->lstSession, row));
    sink.answerWith(IDYES);
    testsupport::keyTo(w, Qt::Key_Delete);
    EXPECT_EQ(rowOf(w, pid), nullptr);
    EXPECT_EQ(sink.requests().size(), 1);
    conn->ExecuteSQL(u"ROLLBACK"_s);
}

TEST_F(SessionMonitor, RefusedTerminationIsReported)
{
    const QString role = ownRole(u"mon_plain"_s);
    PGconn *superSession = otherSession(u"mon_super"_s);
    ASSERT_NE(superSession, nullptr);
    TfrmObject *plain = logonAsNewRole(u"mon_plain"_s);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain, conn);

    TfrmSession *w = TfrmToolForm::Create<TfrmSession>(plain);
    QTreeWidgetItem *row = rowOf(w, PQbackendPID(superSession));
    ASSERT_NE(row, nullptr);
    // Other users' statements are hidden by the server, not refused.
    EXPECT_EQ(row->text(11), u"<insufficient privilege>"_s);
    row->setSelected(true);
    sink.answerWith(IDYES);
    w->actKillExecute();
    EXPECT_EQ(sink.last().Text, u"切断に失敗しました。"_s);
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(alive(PQbackendPID(superSession)));
    EXPECT_NE(rowOf(w, PQbackendPID(superSession)), nullptr);
    plain->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    db->exec(u"DROP ROLE IF EXISTS %1"_s.arg(role));
}

TEST_F(SessionMonitor, OwnSessionIsEndedOnlyAfterAWarning)
{
    TfrmSession *w = TfrmToolForm::Create<TfrmSession>(conn);
    QTreeWidgetItem *own = rowOf(w, conn->MYSID);
    ASSERT_NE(own, nullptr);
    own->setSelected(true);
    sink.answerWith(IDYES);
    sink.answerWith(IDNO);
    w->actKillExecute();
    ASSERT_EQ(sink.requests().size(), 2);
    EXPECT_EQ(sink.last().Flags & 0xF0, MB_ICONWARNING);
    EXPECT_TRUE(sink.last().Text.contains(u"この接続のセッション"_s));
    EXPECT_TRUE(alive(conn->MYSID));
}

TEST_F(SessionMonitor, OneWindowPerConnectionFollowingTheBoxAndTheFrame)
{
    const QString role = ownRole(u"mon_second"_s);
    TfrmObject *second = logonAsNewRole(u"mon_second"_s);
    ASSERT_NE(second, nullptr);

    // The frame's and the connection window's commands open the window once per connection.
    frame->ActivateMDIChild(conn);
    frame->UpdateActions();
    frame->Action(u"actAdminSession"_s)->trigger();
    ASSERT_EQ(windowsOf<TfrmSession>().size(), 1);
    QPointer<TfrmSession> w = windowsOf<TfrmSession>().first();
    EXPECT_EQ(w->OwnerForm(), conn);
    EXPECT_THROW(TfrmToolForm::Create<TfrmSession>(conn), EAbort);
    EXPECT_EQ(windowsOf<TfrmSession>().size(), 1);
    EXPECT_TRUE(sink.requests().isEmpty());

    // Switched through its box to the second connection, it is that connection's window.
    ASSERT_EQ(w->cmbDBName->count(), 2);
    w->cmbDBName->setCurrentIndex(IndexOfConnection(w->cmbDBName, second));
    w->cmbDBNameChange();
    EXPECT_EQ(w->OwnerForm(), second);
    EXPECT_EQ(w->windowTitle(), u"セッション情報 - "_s + second->ConnectionKey());
    EXPECT_THROW(TfrmToolForm::Create<TfrmSession>(second), EAbort);
    second->Action(u"actSession"_s)->trigger();
    EXPECT_EQ(windowsOf<TfrmSession>().size(), 1);
    conn->Action(u"actSession"_s)->trigger();
    EXPECT_EQ(windowsOf<TfrmSession>().size(), 2);

    // Another connection going leaves it open; its own going closes it.
    conn->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->cmbDBName->count(), 1);
    EXPECT_EQ(w->OwnerForm(), second);
    EXPECT_EQ(windowsOf<TfrmSession>().size(), 1);
    w->resize(640, 360);
    second->SubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    TktRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(RegRoot + u"\\GUI\\SESSION"_s));
    EXPECT_GT(reg.GetInteger(u"Width"_s, 0), 0);
    EXPECT_GT(reg.GetInteger(u"Height"_s, 0), 0);
    db->exec(u"DROP ROLE IF EXISTS %1"_s.arg(role));
}

} // namespace
