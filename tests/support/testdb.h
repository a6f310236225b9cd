// Access to the throwaway PostgreSQL server that scripts/pgtestserver.sh starts for the
// test run. Database tests fail, never skip, when that server cannot be reached.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct pg_conn;

namespace testdb {

struct ServerParams {
    QString host;       // TCP host (password authentication)
    QString socketDir;  // Unix-socket folder (trust authentication)
    int port = 0;
    QString user;       // a superuser
    QString password;
};

// The server of this test run, read from the environment the test script exports.
// Fails the current test (and returns false) when the environment names no server.
bool serverParams(ServerParams &out);

// A database of its own for one test suite: created fresh (dropped first if a
// previous run left it behind) and dropped again when the object goes away.
class FreshDatabase {
public:
    explicit FreshDatabase(const QString &suiteName);
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase &) = delete;
    FreshDatabase &operator=(const FreshDatabase &) = delete;

    bool ok() const { return m_ok; }
    QString name() const { return m_name; }
    const ServerParams &server() const { return m_server; }
    // libpq connection string for this database over TCP with the password.
    QByteArray conninfo() const;
    // Runs SQL (one or more statements) in this database with raw libpq; a failure
    // fails the current test and returns false.
    bool exec(const QString &sql) const;
    // First column of the first row of a query, or a null string on error/no rows.
    QString scalar(const QString &sql) const;
    // Every row of a query, each field as text (NULL as a null string); a failure fails
    // the current test and returns no rows.
    QList<QStringList> rows(const QString &sql) const;
    // Each call above connects anew unless the test keeps one session: then the calls
    // share it, and after each one it is left as a new session would be (an open
    // transaction rolled back, settings and roles discarded). Under load a connection
    // costs far more than a statement, and a test that sends hundreds waits on them.
    void keepSession(bool keep);

private:
    // The connection a call runs on, null (the test failed) when there is none; the
    // call hands it back through endCall.
    pg_conn *beginCall() const;
    void endCall(pg_conn *conn) const;

    QString m_name;
    ServerParams m_server;
    bool m_ok = false;
    bool m_keepSession = false;
    mutable pg_conn *m_session = nullptr;
};

// libpq connection string for any database of the test server.
QByteArray conninfo(const ServerParams &server, const QString &database);

} // namespace testdb
