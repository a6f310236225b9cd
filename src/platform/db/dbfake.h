// A scripted stand-in for a server: it answers given statements with given rows,
// row counts or errors, so code paths for servers we do not run (Advanced Server)
// are tested through the same sessions and queries as a real server.
//
//   auto server = std::make_shared<TDBFakeServer>();
//   server->On("SELECT version()").Columns({"version:text"}).Row({"PostgreSQL 14.5 ..."});
//   server->On("DROP SYNONYM s").Fails("42704", "synonym \"s\" does not exist");
//   TDBConnection db;
//   db.OpenFake(server);
#pragma once

#include "platform/db/dbbackend.h"
#include "platform/db/dberror.h"

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TDBFakeAnswer {
public:
    // Result columns as "name:type" ("id:int4", "name:text"; no type means text).
    TDBFakeAnswer &Columns(const QStringList &columns);
    // One row; a null QString is NULL.
    TDBFakeAnswer &Row(const QStringList &values);
    TDBFakeAnswer &Rows(const QList<QStringList> &rows);
    TDBFakeAnswer &Affects(qint64 rows);
    TDBFakeAnswer &Fails(const QString &sqlState, const QString &message,
                         const QString &detail = {}, const QString &hint = {});
    TDBFakeAnswer &Notice(const QString &message);
    // Answers this many times only, then the next matching rule answers.
    TDBFakeAnswer &Times(int count);
    TDBFakeAnswer &Once() { return Times(1); }
    // Answers only when the statement's parameter values are these (as sent).
    TDBFakeAnswer &WithParams(const QStringList &values);
    // The statement runs while the session asks its wait hook this many times, as a
    // statement the server takes a while over: a cancel requested meanwhile (a true
    // answer of the hook on any of those asks, or Cancel()) fails it with the server's
    // "canceling statement due to user request", and an open transaction with it. An
    // unscripted transaction command with waits still begins, ends or rolls back.
    TDBFakeAnswer &Waits(int asks);

private:
    friend class TDBFakeServer;
    friend class TDBFakeBackend;
    QString m_text;                 // whitespace-folded statement, or empty
    std::optional<QRegularExpression> m_pattern;
    std::optional<QStringList> m_params;
    QList<TDBColumnDesc> m_columns;
    QList<QStringList> m_rows;
    qint64 m_affected = -1;
    std::optional<EDBError> m_error;
    QStringList m_notices;
    int m_left = -1; // -1: unlimited
    int m_waits = 0;
    bool m_check = false;
};

class TDBFakeServer {
public:
    TDBFakeServer();

    // A statement, compared after folding runs of blanks and line ends into one
    // blank and trimming; markers as the caller wrote them (":SCHEMA").
    TDBFakeAnswer &On(const QString &sql);
    // Any statement the expression matches (also folded).
    TDBFakeAnswer &OnMatch(const QString &pattern);
    // A check that goes with a caller's statement (TDBConnection::ExecSQLChecked) and that
    // the expression matches (folded); On and OnMatch answer the caller's statements only.
    // An unscripted check passes. One that fails fails the whole text, as the server runs
    // the checks and the statement as one: nothing of it is done, and the caller's statement
    // after a failed check is not run nor among Received().
    TDBFakeAnswer &OnCheck(const QString &pattern);

    void SetServerVersion(int version) { m_version = version; }
    void SetParameterStatus(const QString &name, const QString &value) { m_status[name] = value; }
    // What an unscripted statement gets: an error (the default) or an empty success.
    void SetFailUnscripted(bool fail) { m_failUnscripted = fail; }
    // Every statement received, folded, in order.
    QStringList Received() const { return m_received; }
    // Runs as each statement arrives, before the session's send has returned: the
    // moment a real server may already run a statement its client still sends.
    void SetOnArrival(std::function<void(const QString &folded)> onArrival) { m_onArrival = std::move(onArrival); }

private:
    friend class TDBFakeBackend;
    TDBFakeAnswer *answerFor(const QString &folded, const QStringList &params, bool check = false);

    QList<std::shared_ptr<TDBFakeAnswer>> m_answers;
    QMap<QString, QString> m_status;
    QStringList m_received;
    std::function<void(const QString &)> m_onArrival;
    int m_version = 150000;
    bool m_failUnscripted = true;
};

// The session side of a fake server.
class TDBFakeBackend final : public TDBBackend {
public:
    explicit TDBFakeBackend(std::shared_ptr<TDBFakeServer> server);

    bool IsOpen() const override { return m_open; }
    void Close() override
    {
        m_open = false;
        statementEnds();
    }
    void Send(const TDBRequest &request) override;
    TDBEvent Next(bool wait) override;
    const QList<TDBColumnDesc> &Columns() const override { return m_columns; }
    void StoreRow(TDBRowArena &arena, const char **row) override;
    qint64 RowsAffected() const override { return m_affected; }
    QString CommandTag() const override { return {}; }
    const EDBError &LastError() const override { return m_error; }
    QList<TDBColumnDesc> Describe(const TDBRequest &request) override;
    TDBTxStatus TransactionStatus() const override { return m_tx; }
    int ServerVersion() const override { return m_server->m_version; }
    QString ParameterStatus(const QString &name) const override;
    int BackendPID() const override { return 4242; }
    // Scripts answer the caller's statements, not the layer's cursor traffic.
    bool SupportsCursors() const override { return false; }

private:
    enum class Step { Idle, Columns, Rows, Complete, Error, End };
    void sendCancel() override { m_cancelled = true; }
    bool answerTransactionControl(const QString &folded);
    // The statement's outcome, once its waits are over.
    void finish();
    // The error of the first check of the request that its script fails, with whether the
    // caller's statement came before it.
    std::optional<EDBError> failedCheck(const TDBRequest &request, bool &callerBefore) const;

    std::shared_ptr<TDBFakeServer> m_server;
    bool m_open = true;
    TDBTxStatus m_tx = TDBTxStatus::Idle;
    Step m_step = Step::Idle;
    QList<TDBColumnDesc> m_columns;
    QList<QStringList> m_rows;
    int m_row = -1;
    qint64 m_affected = 0;
    EDBError m_error;
    // The statement under way: its text, its answer (owned by the server) and the asks
    // of the wait hook still to come.
    QString m_pending;
    const TDBFakeAnswer *m_answer = nullptr;
    int m_waitsLeft = 0;
    bool m_cancelled = false;
    std::optional<EDBError> m_checkError;
};

// Statement text with runs of blanks and line ends folded into one blank.
QString FoldStatement(const QString &sql);
