// Access to the throwaway PostgreSQL server that scripts/pgtestserver.sh starts for the
// test run. Database tests fail, never skip, when that server cannot be reached.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

struct pg_conn;
struct pg_result;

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
    // fails the current test and returns false. Each call finds a session as fresh as a
    // new one (see m_session).
    bool exec(const QString &sql) const;
    // First column of the first row of a query, or a null string on error/no rows.
    QString scalar(const QString &sql) const;
    // Every row of a query, each field as text (NULL as a null string); a failure fails
    // the current test and returns no rows.
    QList<QStringList> rows(const QString &sql) const;

private:
    // The result of Sql on the session, whose state the call then ends.
    pg_result *query(const QString &sql) const;
    void closeSession() const;

    QString m_name;
    ServerParams m_server;
    bool m_ok = false;
    // One session serves every call: a new connection per statement costs a process and a
    // password exchange on the server, most of a catalog-heavy test's time. After each
    // call it is rolled back and discarded, so nothing one call leaves (a transaction,
    // locks, settings, temporary tables) reaches the next; it is opened anew when settings
    // of the database or a role changed, which only a new session reads.
    mutable pg_conn *m_session = nullptr;
    mutable std::mutex m_sessionLock;
};

// Forgets the statement statistics of the current database only (pg_stat_statements in
// public): the statistics are the whole server's, and other test programs run beside.
inline constexpr const char *kResetThisDatabasesStatements =
    "SELECT public.pg_stat_statements_reset(0, (SELECT oid FROM pg_database WHERE datname = current_database()), 0)";

// libpq connection string for any database of the test server.
QByteArray conninfo(const ServerParams &server, const QString &database);

} // namespace testdb
