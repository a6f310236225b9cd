// A connection window on the test server for the monitor windows, with other sessions
// of the test database that the tests drive through raw libpq (idle, in a transaction,
// holding or waiting for a lock).
#pragma once

#include "connection/connfixture.h"

#include "monitor/monitor.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QThread>

class MonitorTest : public ConnectionTest {
protected:
    TfrmObject *conn = nullptr;
    QList<PGconn *> others;

    void SetUp() override
    {
        // Before the frame, which reads the windows' records.
        RegisterMonitorWindows();
        ConnectionTest::SetUp();
        conn = logon();
        ASSERT_NE(conn, nullptr);
    }
    void TearDown() override
    {
        for (TktMDIChild *child : frame->MDIChildList())
            if (child != conn && !qobject_cast<TfrmObject *>(child))
                child->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (PGconn *c : others)
            PQfinish(c);
        ConnectionTest::TearDown();
    }
    template <class T>
    QList<T *> windowsOf() const
    {
        QList<T *> list;
        for (TktMDIChild *child : frame->MDIChildList())
            if (auto *w = qobject_cast<T *>(child))
                list.append(w);
        return list;
    }
    // The name of a role of this test program's own: Name and the process id.
    static QString ownRole(const QString &Name)
    {
        return Name + QLatin1Char('_') + QString::number(QCoreApplication::applicationPid());
    }
    // A connection window logged on as a new login role ownRole(Name) with the password
    // "pw", after Grants ran (each %1 in them the role); null on failure.
    TfrmObject *logonAsNewRole(const QString &Name, const QString &Grants = QString())
    {
        const QString role = ownRole(Name);
        if (!db->exec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN PASSWORD 'pw';").arg(role)
                      + QString(Grants).replace(QStringLiteral("%1"), role))) {
            ADD_FAILURE() << "cannot make the role " << role.toStdString();
            return nullptr;
        }
        TLogonValues v = values();
        v.UserID = role;
        v.Password = QStringLiteral("pw");
        return logon(v);
    }
    // Another session of the test database (as Role when given), named App; null on failure.
    PGconn *otherSession(const QString &App, const QByteArray &Conninfo = QByteArray())
    {
        const QByteArray info = (Conninfo.isEmpty() ? db->conninfo() : Conninfo) + " application_name=" + App.toUtf8();
        PGconn *c = PQconnectdb(info.constData());
        if (PQstatus(c) != CONNECTION_OK) {
            ADD_FAILURE() << PQerrorMessage(c);
            PQfinish(c);
            return nullptr;
        }
        others.append(c);
        return c;
    }
    static bool run(PGconn *c, const char *sql)
    {
        PGresult *r = PQexec(c, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            ADD_FAILURE() << sql << ": " << PQerrorMessage(c);
        PQclear(r);
        return ok;
    }
    // Waits until the server shows Pid waiting for a lock.
    bool waitsForLock(int Pid) const
    {
        for (int i = 0; i < 200; ++i) {
            if (db->scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = %1").arg(Pid))
                != QStringLiteral("0"))
                return true;
            QThread::msleep(25);
        }
        return false;
    }
};
