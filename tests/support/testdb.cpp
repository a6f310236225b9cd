// Fresh databases on the test server through raw libpq, independent of our own
// data-access layer so that layer's tests do not test themselves.
#include "testdb.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <QCoreApplication>
#include <memory>

namespace testdb {

namespace {

QByteArray quoteConnValue(const QString &value)
{
    QByteArray v = value.toUtf8();
    v.replace('\\', "\\\\");
    v.replace('\'', "\\'");
    return "'" + v + "'";
}

struct ConnCloser {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnCloser>;

Conn connect(const QByteArray &info)
{
    Conn conn(PQconnectdb(info.constData()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect to the test server: " << PQerrorMessage(conn.get());
        return nullptr;
    }
    return conn;
}

bool run(PGconn *conn, const QString &sql)
{
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(res);
    const bool good = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!good)
        ADD_FAILURE() << "SQL failed: " << sql.toStdString() << "\n" << PQresultErrorMessage(res);
    PQclear(res);
    return good;
}

} // namespace

bool serverParams(ServerParams &out)
{
    out.host = qEnvironmentVariable("TESSALY_TEST_PGHOST");
    out.socketDir = qEnvironmentVariable("TESSALY_TEST_PGSOCKET");
    out.port = qEnvironmentVariableIntValue("TESSALY_TEST_PGPORT");
    out.user = qEnvironmentVariable("TESSALY_TEST_PGUSER");
    out.password = qEnvironmentVariable("TESSALY_TEST_PGPASSWORD");
    if (out.host.isEmpty() || out.port == 0 || out.user.isEmpty()) {
        ADD_FAILURE() << "no test server: run the tests through scripts/test.sh "
                         "(or scripts/pgtestserver.sh run ctest ...)";
        return false;
    }
    return true;
}

QByteArray conninfo(const ServerParams &server, const QString &database)
{
    return "host=" + quoteConnValue(server.host) + " port=" + QByteArray::number(server.port)
        + " user=" + quoteConnValue(server.user) + " password=" + quoteConnValue(server.password)
        + " dbname=" + quoteConnValue(database) + " connect_timeout=10";
}

FreshDatabase::FreshDatabase(const QString &suiteName)
{
    if (!serverParams(m_server))
        return;
    m_name = QStringLiteral("t_%1_%2").arg(suiteName.toLower()).arg(QCoreApplication::applicationPid());
    Conn admin = connect(testdb::conninfo(m_server, QStringLiteral("postgres")));
    if (!admin)
        return;
    const QString quoted = QLatin1Char('"') + m_name + QLatin1Char('"');
    m_ok = run(admin.get(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoted))
        && run(admin.get(), QStringLiteral("CREATE DATABASE %1").arg(quoted));
}

FreshDatabase::~FreshDatabase()
{
    keepSession(false);
    if (!m_ok)
        return;
    Conn admin(PQconnectdb(testdb::conninfo(m_server, QStringLiteral("postgres")).constData()));
    if (PQstatus(admin.get()) == CONNECTION_OK) {
        const QByteArray sql = "DROP DATABASE IF EXISTS \"" + m_name.toUtf8() + "\" WITH (FORCE)";
        PQclear(PQexec(admin.get(), sql.constData()));
    }
}

QByteArray FreshDatabase::conninfo() const
{
    return testdb::conninfo(m_server, m_name);
}

void FreshDatabase::keepSession(bool keep)
{
    m_keepSession = keep;
    if (!keep && m_session) {
        PQfinish(m_session);
        m_session = nullptr;
    }
}

pg_conn *FreshDatabase::beginCall() const
{
    if (!m_keepSession)
        return connect(conninfo()).release();
    // A session the server ended (a test may end other backends) is opened again.
    if (m_session && PQstatus(m_session) != CONNECTION_OK) {
        PQfinish(m_session);
        m_session = nullptr;
    }
    if (!m_session)
        m_session = connect(conninfo()).release();
    return m_session;
}

void FreshDatabase::endCall(pg_conn *conn) const
{
    if (!conn)
        return;
    if (conn != m_session) {
        PQfinish(conn);
        return;
    }
    if (PQstatus(conn) != CONNECTION_OK)
        return;
    // What closing the connection would have undone.
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        PQclear(PQexec(conn, "ROLLBACK"));
    PQclear(PQexec(conn, "DISCARD ALL"));
}

bool FreshDatabase::exec(const QString &sql) const
{
    PGconn *conn = beginCall();
    const bool good = conn && run(conn, sql);
    endCall(conn);
    return good;
}

QString FreshDatabase::scalar(const QString &sql) const
{
    PGconn *conn = beginCall();
    if (!conn)
        return {};
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    QString value;
    if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0)
        value = QString::fromUtf8(PQgetvalue(res, 0, 0));
    else if (PQresultStatus(res) != PGRES_TUPLES_OK)
        ADD_FAILURE() << "query failed: " << sql.toStdString() << "\n" << PQresultErrorMessage(res);
    PQclear(res);
    endCall(conn);
    return value;
}

QList<QStringList> FreshDatabase::rows(const QString &sql) const
{
    QList<QStringList> result;
    PGconn *conn = beginCall();
    if (!conn)
        return result;
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(res); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(res); ++c)
                row << (PQgetisnull(res, r, c) ? QString() : QString::fromUtf8(PQgetvalue(res, r, c)));
            result << row;
        }
    } else {
        ADD_FAILURE() << "query failed: " << sql.toStdString() << "\n" << PQresultErrorMessage(res);
    }
    PQclear(res);
    endCall(conn);
    return result;
}

} // namespace testdb
