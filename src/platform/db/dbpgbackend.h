// The session of a real server through libpq: asynchronous sends, rows one by one
// (single-row mode), waits that poll the caller's wait hook, cancel requests that
// never block the waiting thread.
#pragma once

#include "platform/db/dbbackend.h"
#include "platform/db/dberror.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <memory>

struct pg_conn;
struct pg_result;

class TDBPgBackend final : public TDBBackend {
public:
    using Keywords = QList<QPair<QByteArray, QByteArray>>;

    // Connects with libpq keywords (never expanded as a connection string), without
    // ever blocking for long: host names are looked up and libpq's connect advances step
    // by step on worker threads, the wait hook asked about every 50 ms throughout.
    // Gives up `timeoutSeconds` (0: never) after the start with "timeout expired", or
    // when the wait hook asks to cancel. Throws EDBError of kind Connection.
    static std::unique_ptr<TDBPgBackend> Connect(const Keywords &keywords, int timeoutSeconds,
                                                 const TDBWaitHook &hook);
    // The keywords with every host name paired with its addresses ("host" repeated once
    // per address, the addresses in "hostaddr"), so that libpq looks up no name itself
    // yet still checks certificates and finds stored passwords by the name. Calls
    // `waiting` about every 50 ms while a name service is slow; it may throw.
    static Keywords WithHostAddresses(const Keywords &keywords, const std::function<void()> &waiting);
    ~TDBPgBackend() override;

    bool IsOpen() const override;
    void Close() override;
    void Send(const TDBRequest &request) override;
    TDBEvent Next(bool wait) override;
    const QList<TDBColumnDesc> &Columns() const override { return m_columns; }
    void StoreRow(TDBRowArena &arena, const char **row) override;
    qint64 RowsAffected() const override { return m_affected; }
    QString CommandTag() const override { return m_tag; }
    const EDBError &LastError() const override { return m_error; }
    QList<TDBColumnDesc> Describe(const TDBRequest &request) override;
    TDBTxStatus TransactionStatus() const override;
    int ServerVersion() const override;
    QString ParameterStatus(const QString &name) const override;
    int BackendPID() const override;
    QByteArray EncryptPassword(const QByteArray &password, const QByteArray &user, const char *algorithm) override;
    bool SupportsCopyIn() const override { return true; }
    bool SupportsPipelinedSavepoint() const override { return true; }
    void CopyInBegin(const TDBRequest &request) override;
    void CopyInPut(const QByteArray &data) override;
    qint64 CopyInEnd(const char *abortReason) override;
    void CopyInSendEnd() override;
    qint64 CopyInResult() override;

private:
    struct CancelHandle;
    struct HostLookup;
    struct Attempt;
    explicit TDBPgBackend(pg_conn *conn);
    static void noticeReceiver(void *self, const pg_result *result);

    void sendCancel() override;
    void waitWhileBusy();
    // Sends statements of one text in the simple protocol (one transaction where none is
    // open); their rows one by one when singleRow asks.
    void sendText(const QByteArray &text, bool singleRow);
    // Before a statement goes out: every earlier cancel request has reached the server.
    // Esc meanwhile gives up a statement that may be cancelled before it is sent.
    void waitCancelsSettled(bool cancellable);
    void takeResult(pg_result *result, bool complete);
    void clearResult();
    void refuseCopyIn();
    void sendCopyEnd(const char *abortReason);
    void drainCopyOut();
    EDBError errorOf(const pg_result *result) const;
    EDBError connectionError() const;
    void followClientEncoding();
    pg_result *runSync(const std::function<int()> &send);
    // The results of the statement up to its end: the first error is thrown, otherwise
    // the rows affected. `copyIn` stops at the server's request for COPY data instead.
    qint64 finishStatement(bool copyIn);
    // While COPY data waits for the socket: asks the wait hook (cancelling on true) and
    // reads what the server sends meanwhile.
    void waitCopyWritable();

    pg_conn *m_conn = nullptr;
    std::shared_ptr<CancelHandle> m_cancel;
    pg_result *m_result = nullptr;
    int m_row = -1;
    int m_rows = 0;
    bool m_emitColumns = false;
    bool m_completePending = false;
    bool m_haveColumns = false;
    bool m_busy = false;
    bool m_copyRefused = false;
    bool m_copyIn = false;        // COPY data is being sent
    bool m_lostStatement = false; // closed while a statement ran
    // Where the answer of a request with statements before or after it stands: the index
    // of the statement of the exchange whose answer is read (m_pipeCaller the caller's),
    // m_pipeLast past the last; -1 for other requests.
    int m_pipeStep = -1;
    int m_pipeCaller = 0;
    int m_pipeLast = 0;
    bool m_pipeSingleRow = false; // the caller's rows one by one
    // A request with a tail: 1 while the caller's answer is read, 2 once it has ended (what
    // comes then is the tail's); 0 for other requests.
    int m_tailStep = 0;
    // A request of steps (TDBRequest::steps): each step with where it stands in the text
    // (its first character, 0-based), and the index of the one whose answer is read (-1 for
    // other requests).
    struct TSentStep {
        TDBTextStep::TRole role;
        int unit, offset, chars;
    };
    QList<TSentStep> m_textSteps;
    int m_textStep = -1;
    int m_unitsDone = 0; // the units whose COMMIT went through
    bool m_lostToggle = false;
    QElapsedTimer m_sinceHook;    // since the wait hook was last asked
    QList<TDBColumnDesc> m_columns;
    qint64 m_affected = 0;
    QString m_tag;
    EDBError m_error;
};
