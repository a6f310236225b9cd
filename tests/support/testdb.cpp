// Fresh databases on the test server through raw libpq, independent of our own
// data-access layer so that layer's tests do not test themselves.
#include "testdb.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <memory>

namespace testdb {

namespace {

// A value as the server wrote it: QString::fromUtf8 would drop a leading U+FEFF, and a
// test reading from outside must see the value the program left.
QString serverText(const char *value)
{
    return QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless
                                                      | QStringConverter::Flag::ConvertInitialBom)
        .decode(QByteArrayView(value));
}

// Quotes a value for a libpq connection string. Backslashes are doubled first, or those added
// before the quotes would be doubled too: a'b\c becomes 'a\'b\\c'.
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
    // PQconnectdb() returns an object for a failed connection as well, which must also be
    // finished; Conn does that on the early return.
    Conn conn(PQconnectdb(info.constData()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect to the test server: " << PQerrorMessage(conn.get());
        return nullptr;
    }
    return conn;
}

// Whether the statement Sql gave Res succeeded (a failure fails the test); Res is freed.
bool succeeded(PGresult *res, const QString &sql)
{
    // query() gives null when no session could be opened, and connect() has already reported that.
    if (!res)
        return false;
    const ExecStatusType st = PQresultStatus(res);
    const bool good = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!good)
        ADD_FAILURE() << "SQL failed: " << sql.toStdString() << "\n" << PQresultErrorMessage(res);
    PQclear(res);
    return good;
}

bool run(PGconn *conn, const QString &sql)
{
    return succeeded(PQexec(conn, sql.toUtf8().constData()), sql);
}

} // namespace

bool serverParams(ServerParams &out)
{
    out.host = qEnvironmentVariable("TESSALY_TEST_PGHOST");
    out.socketDir = qEnvironmentVariable("TESSALY_TEST_PGSOCKET");
    out.port = qEnvironmentVariableIntValue("TESSALY_TEST_PGPORT");
    out.user = qEnvironmentVariable("TESSALY_TEST_PGUSER");
    out.password = qEnvironmentVariable("TESSALY_TEST_PGPASSWORD");
    // An unset or non-numeric port reads as 0. The socket directory and the password may be empty.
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
    // The process id keeps test programs running side by side apart: suite Grid in process 4711
    // gets t_grid_4711. Two live objects with the same suite name in one process would share a
    // database.
    m_name = QStringLiteral("t_%1_%2").arg(suiteName.toLower()).arg(QCoreApplication::applicationPid());
    Conn admin = connect(testdb::conninfo(m_server, QStringLiteral("postgres")));
    if (!admin)
        return;
    const QString quoted = QLatin1Char('"') + m_name + QLatin1Char('"');
    // Two separate calls, because CREATE DATABASE cannot run in a transaction block and several
    // statements in one PQexec() form one. FORCE ends sessions still open on a leftover database.
    m_ok = run(admin.get(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoted))
        && run(admin.get(), QStringLiteral("CREATE DATABASE %1").arg(quoted));
}

FreshDatabase::~FreshDatabase()
{
    closeSession();
    if (!m_ok)
        return;
    // Connects without connect(), so a server that is gone by now does not fail the test during
    // cleanup.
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

void FreshDatabase::closeSession() const
{
    // The pointer is cleared so that query() opens a new session the next time; PQfinish() accepts
    // null.
    PQfinish(m_session);
    m_session = nullptr;
}

// Runs a statement on a session kept between calls and reset after each one. The caller owns the
// result and must clear it; it is null when no session could be opened.
PGresult *FreshDatabase::query(const QString &sql) const
{
    const std::lock_guard<std::mutex> hold(m_sessionLock);
    const QByteArray text = sql.toUtf8();
    PGresult *res = nullptr;
    for (int attempt = 0; attempt < 2 && !res; ++attempt) {
        // A session a test ended from the server is mostly found gone here, before anything
        // is sent: the server's farewell is already waiting on the socket.
        if (m_session && (!PQconsumeInput(m_session) || PQstatus(m_session) != CONNECTION_OK))
            closeSession();
        if (!m_session) {
            Conn conn = connect(conninfo());
            if (!conn)
                return nullptr;
            m_session = conn.release();
        }
        res = PQexec(m_session, text.constData());
        // Ended meanwhile by another session ("terminating connection due to administrator
        // command"): the statement did not run; once more on a new session.
        if (attempt == 0 && PQstatus(m_session) != CONNECTION_OK
            && qstrcmp(PQresultErrorField(res, PG_DIAG_SQLSTATE), "57P01") == 0) {
            PQclear(res);
            res = nullptr;
            closeSession();
        }
    }
    // The result does not depend on the connection, so it can still be returned after the session
    // is closed.
    if (PQstatus(m_session) != CONNECTION_OK) {
        closeSession();
        return res;
    }
    // DISCARD ALL is refused inside a transaction block, so one the statement left open is rolled
    // back first. A BEGIN therefore does not carry over to the next call.
    if (PQtransactionStatus(m_session) != PQTRANS_IDLE)
        PQclear(PQexec(m_session, "ROLLBACK"));
    PQclear(PQexec(m_session, "DISCARD ALL"));
    // Settings stored by ALTER DATABASE or ALTER ROLE take effect only in new sessions, so the
    // kept one is dropped after such a statement.
    static const QRegularExpression settings(QStringLiteral("\\bALTER\\s+(DATABASE|ROLE|USER)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (sql.contains(settings))
        closeSession();
    return res;
}

bool FreshDatabase::exec(const QString &sql) const
{
    return succeeded(query(sql), sql);
}

// First column of the first row. No rows give a null text, and an SQL NULL reads as empty, as
// PQgetvalue() returns an empty string for it.
QString FreshDatabase::scalar(const QString &sql) const
{
    PGresult *res = query(sql);
    if (!res)
        return {};
    QString value;
    if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0)
        value = serverText(PQgetvalue(res, 0, 0));
    else if (PQresultStatus(res) != PGRES_TUPLES_OK)
        ADD_FAILURE() << "query failed: " << sql.toStdString() << "\n" << PQresultErrorMessage(res);
    // The values belong to the result, so they are copied into Qt strings before it is cleared.
    PQclear(res);
    return value;
}

// An SQL NULL becomes a null QString. A failed query fails the test and gives an empty list, just
// as a query without rows does.
QList<QStringList> FreshDatabase::rows(const QString &sql) const
{
    QList<QStringList> result;
    PGresult *res = query(sql);
    if (!res)
        return result;
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(res); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(res); ++c)
                row << (PQgetisnull(res, r, c) ? QString() : serverText(PQgetvalue(res, r, c)));
            result << row;
        }
    } else {
        ADD_FAILURE() << "query failed: " << sql.toStdString() << "\n" << PQresultErrorMessage(res);
    }
    PQclear(res);
    return result;
}

} // namespace testdb
