// The monitors' refresh against the test server: with the user's transaction open they
// still show the server as it is now, and they leave that transaction as it was; without
// one they begin none.
#include "monitorfixture.h"

#include "controls/ktcomctrls.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "monitor/fdb.h"
#include "monitor/flock.h"
#include "monitor/fperform.h"
#include "monitor/fsession.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "support/activeframe.h"
#include "support/scopedvalue.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

class PresentState : public MonitorTest {
protected:
    struct TCase {
        const char *what;
        std::function<TfrmToolForm *(TfrmObject *)> open;
        // What the server does after the window's first read; false when it could not.
        std::function<bool()> change;
        // Whether the window shows what the server does now; Why says what it shows.
        std::function<bool(TfrmToolForm *, std::string &Why)> shows;
    };

    void SetUp() override
    {
        MonitorTest::SetUp();
        ASSERT_TRUE(m_data.isValid());
        m_dataDir.emplace(DataDir, m_data.path() + u'/');
        ASSERT_TRUE(db->exec(u"DROP TABLE IF EXISTS tool_locked, tool_work; CREATE TABLE tool_locked (id int); "
                             "CREATE TABLE tool_work (id int)"_s));
    }
    static QTreeWidgetItem *rowWith(const QTreeWidget *List, int Column, const QString &Text)
    {
        for (int i = 0; i < List->topLevelItemCount(); ++i)
            if (List->topLevelItem(i)->text(Column) == Text)
                return List->topLevelItem(i);
        return nullptr;
    }
    // The relations Pid holds locks on, as another session sees them.
    QString lockedRelations(int Pid) const
    {
        return db->scalar(
            u"SELECT coalesce(string_agg(relation::regclass::text, ',' ORDER BY relation::regclass::text), '') "
            "FROM pg_locks WHERE locktype = 'relation' AND pid = %1"_s.arg(Pid));
    }
    // The cases: a session that connects, a lock taken, the backends of the database.
    QList<TCase> cases()
    {
        return {
            {"session monitor", [](TfrmObject *c) -> TfrmToolForm * { return TfrmToolForm::Create<TfrmSession>(c); },
             [this] { return otherSession(u"tool_late"_s) != nullptr; },
             [](TfrmToolForm *w, std::string &why) {
                 const auto *list = static_cast<TfrmSession *>(w)->lstSession;
                 why = std::to_string(list->topLevelItemCount()) + " rows";
                 return rowWith(list, 9, u"tool_late"_s) != nullptr;
             }},
            {"lock monitor", [](TfrmObject *c) -> TfrmToolForm * { return TfrmToolForm::Create<TfrmLock>(c); },
             [this] {
                 PGconn *c = otherSession(u"tool_lock"_s);
                 m_lockPid = c ? PQbackendPID(c) : 0;
                 return c && run(c, "BEGIN") && run(c, "LOCK TABLE tool_locked IN ACCESS EXCLUSIVE MODE");
             },
             [this](TfrmToolForm *w, std::string &why) {
                 const auto *list = static_cast<TfrmLock *>(w)->lstLock;
                 for (int i = 0; i < list->topLevelItemCount(); ++i) {
                     const QTreeWidgetItem *row = list->topLevelItem(i);
                     if (row->text(0).toInt() != m_lockPid || row->text(4) != u"tool_locked"_s)
                         continue;
                     // The lock's session, its user and statement, comes from the activity view.
                     why =
                         "user \"" + row->text(2).toStdString() + "\", statement \"" + row->text(9).toStdString() + '"';
                     return row->text(2) == db->server().user && row->text(9).contains(u"LOCK TABLE"_s);
                 }
                 why = "no row of the lock";
                 return false;
             }},
            {"performance statistics",
             [](TfrmObject *c) -> TfrmToolForm * { return TfrmToolForm::Create<TfrmPerform>(c); },
             [this] { return otherSession(u"tool_backend"_s) != nullptr; },
             [this](TfrmToolForm *w, std::string &why) {
                 const QTreeWidgetItem *row = rowWith(static_cast<TfrmPerform *>(w)->lstDbStat, 1, u"numbackends"_s);
                 const QString now =
                     db->scalar(u"SELECT numbackends FROM pg_stat_database WHERE datname = current_database()"_s);
                 why = "shown " + (row ? row->text(2).toStdString() : std::string("nothing")) + ", server "
                     + now.toStdString();
                 return row && row->text(2) == now;
             }},
        };
    }
    // F5 in Window, the active window, as the user presses it.
    bool refresh(TfrmToolForm *Window)
    {
        if (!activate(Window))
            return false;
        testsupport::keyTo(Window, Qt::Key_F5);
        return true;
    }

    int m_lockPid = 0;
    QTemporaryDir m_data;
    std::optional<testsupport::ScopedValue<QString>> m_dataDir;
};

// Without automatic commit the session is inside the user's transaction once the user's
// work began, where the server keeps the activity and statistics it read first.
TEST_F(PresentState, InsideTheUsersTransactionARefreshShowsTheServerNow)
{
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, false);
    for (const TCase &c : cases()) {
        SCOPED_TRACE(c.what);
        TfrmObject *user = logon();
        ASSERT_NE(user, nullptr);
        user->ExecuteSQL(u"INSERT INTO tool_work VALUES (1)"_s); // the user's pending work
        ASSERT_EQ(user->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
        const int pid = user->dbsMain.BackendPID();
        const QString locks = lockedRelations(pid);

        TfrmToolForm *w = c.open(user);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(c.change());
        ASSERT_TRUE(refresh(w));
        std::string why;
        EXPECT_TRUE(c.shows(w, why)) << why;
        EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();

        // The transaction is still the user's, with its work neither committed nor
        // discarded, and it holds no lock more than before.
        EXPECT_EQ(user->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
        EXPECT_EQ(user->dbsMain.TransactionDepth(), 0);
        EXPECT_EQ(lockedRelations(pid).toStdString(), locks.toStdString());
        EXPECT_EQ(user->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM tool_work"_s).toString(), u"1"_s);
        EXPECT_EQ(db->scalar(u"SELECT count(*) FROM tool_work"_s), u"0"_s);
        for (PGconn *other : std::as_const(others))
            PQfinish(other);
        others.clear();
    }
}

// With automatic commit every read is a transaction of its own: the refresh begins none.
TEST_F(PresentState, OutsideATransactionARefreshBeginsNone)
{
    for (const TCase &c : cases()) {
        SCOPED_TRACE(c.what);
        TfrmToolForm *w = c.open(conn);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(c.change());
        conn->dbsMain.SetTraceEnabled(true);
        conn->dbsMain.ClearTrace();
        ASSERT_TRUE(refresh(w));
        std::string why;
        EXPECT_TRUE(c.shows(w, why)) << why;
        EXPECT_EQ(conn->dbsMain.TransactionStatus(), TDBTxStatus::Idle);
        for (const QString &sql : conn->dbsMain.TraceTexts(true))
            EXPECT_FALSE(sql.startsWith(u"BEGIN"_s) || sql.startsWith(u"SAVEPOINT"_s)) << sql.toStdString();
        EXPECT_FALSE(conn->dbsMain.TraceTexts(true).isEmpty());
        conn->dbsMain.SetTraceEnabled(false);
        for (PGconn *other : std::as_const(others))
            PQfinish(other);
        others.clear();
    }
}

struct TOutsideCase {
    const char *what;
    bool failed; // the user's transaction has failed; else it is open with work in it
};

class ReadOutside : public PresentState, public testing::WithParamInterface<TOutsideCase> {};

// The monitors read outside the user's transaction: opened and refreshed (F5) with that
// transaction open, or failed by an error, they show the server, say nothing, and leave
// the transaction as it was, without a lock more; the user's own session is listed as it
// is, waiting in its transaction.
TEST_P(ReadOutside, TheMonitorsLeaveTheUsersTransactionAsItWas)
{
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, false);
    TfrmObject *user = logon();
    ASSERT_NE(user, nullptr);
    // A statement of the user's fails alone: without the rule of the user's statements a
    // failure aborts the transaction as the server has it.
    if (GetParam().failed) {
        user->dbsMain.SetManualTransactions(false);
        user->ExecuteSQL(u"BEGIN"_s);
    }
    user->ExecuteSQL(u"INSERT INTO tool_work VALUES (1)"_s);
    if (GetParam().failed) {
        EXPECT_THROW(user->ExecuteSQL(u"SELECT 1 / 0"_s), EDBError);
        user->dbsMain.SetManualTransactions(true);
    }
    const TDBTxStatus status = user->dbsMain.TransactionStatus();
    ASSERT_EQ(status, GetParam().failed ? TDBTxStatus::Failed : TDBTxStatus::InTransaction);
    const int pid = user->dbsMain.BackendPID();
    const QString locks = lockedRelations(pid);
    const QString state = GetParam().failed ? u"idle in transaction (aborted)"_s : u"idle in transaction"_s;

    const struct {
        const char *what;
        std::function<TfrmToolForm *()> open;
        std::function<bool(TfrmToolForm *)> shows;
    } monitors[] = {
        {"session monitor", [&] { return TfrmToolForm::Create<TfrmSession>(user); },
         [&](TfrmToolForm *w) {
             const QTreeWidgetItem *own = rowWith(static_cast<TfrmSession *>(w)->lstSession, 0, QString::number(pid));
             return own && own->text(1) == state;
         }},
        // A failed transaction has let its locks go; an open one holds its write's.
        {"lock monitor", [&] { return TfrmToolForm::Create<TfrmLock>(user); },
         [&](TfrmToolForm *w) {
             const auto *list = static_cast<TfrmLock *>(w)->lstLock;
             int own = 0;
             for (int i = 0; i < list->topLevelItemCount(); ++i)
                 own += list->topLevelItem(i)->text(0) == QString::number(pid);
             const QTreeWidgetItem *work = rowWith(list, 4, u"tool_work"_s);
             return QString::number(own) == db->scalar(u"SELECT count(*) FROM pg_locks WHERE pid = %1"_s.arg(pid))
                    && (work != nullptr) == !GetParam().failed;
         }},
        {"server information", [&] { return TfrmToolForm::Create<TfrmDB>(user); },
         [&](TfrmToolForm *w) {
             auto *info = static_cast<TfrmDB *>(w);
             return info->cmbCategory->count() > 1 && info->lstDbInfo->topLevelItemCount() > 0;
         }},
    };
    for (const auto &m : monitors) {
        SCOPED_TRACE(m.what);
        TfrmToolForm *w = m.open();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(m.shows(w));
        ASSERT_TRUE(refresh(w));
        EXPECT_TRUE(m.shows(w));
        EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
        EXPECT_EQ(user->dbsMain.TransactionStatus(), status);
        EXPECT_EQ(lockedRelations(pid).toStdString(), locks.toStdString());
        w->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The work before the failure is the user's to keep or to lose: nothing ended it.
    if (!GetParam().failed) {
        EXPECT_EQ(user->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM tool_work"_s).toString(), u"1"_s);
    }
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM tool_work"_s), u"0"_s);
}

// A role that may hold one session only gets no second one to read on: inside its open
// transaction the monitors still read, in a savepoint that leaves it as it was.
TEST_F(PresentState, WithoutASecondSessionTheMonitorsReadInASavepoint)
{
    testsupport::ScopedValue<bool> commit(Option.UpdateToCommit, false);
    const QString role = ownRole(u"tool_single"_s);
    TfrmObject *user = logonAsNewRole(u"tool_single"_s, u"ALTER ROLE %1 CONNECTION LIMIT 1; "
                                                         "GRANT ALL ON tool_work TO %1;"_s);
    ASSERT_NE(user, nullptr);
    const auto dropped = qScopeGuard([&] {
        user->ExecuteSQL(u"ROLLBACK"_s);
        user->SubWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        db->exec(u"DROP OWNED BY %1; DROP ROLE IF EXISTS %1"_s.arg(role));
    });
    user->ExecuteSQL(u"INSERT INTO tool_work VALUES (1)"_s);
    const int pid = user->dbsMain.BackendPID();
    const QString locks = lockedRelations(pid);
    TfrmSession *w = TfrmToolForm::Create<TfrmSession>(user);
    ASSERT_TRUE(refresh(w));
    EXPECT_TRUE(sink.requests().isEmpty()) << sink.last().Text.toStdString();
    const QTreeWidgetItem *own = rowWith(w->lstSession, 0, QString::number(pid));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->text(1), u"active"_s);
    EXPECT_EQ(db->scalar(u"SELECT count(*) FROM pg_stat_activity WHERE usename = '%1'"_s.arg(role)), u"1"_s);
    EXPECT_EQ(user->dbsMain.TransactionStatus(), TDBTxStatus::InTransaction);
    EXPECT_EQ(lockedRelations(pid).toStdString(), locks.toStdString());
    EXPECT_EQ(user->dbsMain.ExecSQLScalar(u"SELECT count(*) FROM tool_work"_s).toString(), u"1"_s);
    w->Release();
}

INSTANTIATE_TEST_SUITE_P(UsersTransaction, ReadOutside,
                         testing::Values(TOutsideCase{"Open", false}, TOutsideCase{"Failed", true}),
                         [](const testing::TestParamInfo<TOutsideCase> &info) { return std::string(info.param.what); });

} // namespace
