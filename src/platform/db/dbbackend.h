// What a session talks to: the libpq connection of a real server, or a scripted
// fake for tests. Sessions and queries use only this interface, so every path
// above it runs the same against both.
#pragma once

#include "platform/db/dbcodec.h"
#include "platform/db/dbrowstore.h"
#include "platform/db/dbtypes.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

class EDBError;

// One column of a result, as the server describes it.
struct TDBColumnDesc {
    QString name;
    TDBOid typeOid = 0;
    int typeMod = -1;
    TDBOid tableOid = 0;  // 0 when the column is not a plain table column
    int tableColumn = 0;  // attnum in that table
};

// One parameter value on its way to the server.
struct TDBWireParam {
    QByteArray data;
    bool isNull = true;
    TDBOid typeOid = 0;
    bool binary = false;
};

// One statement of a request sent as one text (TDBRequest::steps).
struct TDBTextStep {
    enum TRole : char {
        Layer,  // the layer's own (a savepoint, a COMMIT)
        Check,  // the caller's check of what its statement acts on
        Caller, // the caller's statement
        Commit, // the layer's COMMIT that ends the caller's statement's unit
    };
    QByteArray sql;
    TRole role = Caller;
    int unit = 0;  // which of the caller's statements it goes with
    int chars = 0; // its characters (code points), as the server counts an error's position
};

struct TDBRequest {
    QByteArray sql;          // in the client encoding
    QList<TDBWireParam> params;
    bool singleRow = true;   // rows arrive one by one (false: the whole result at once)
    QString original;        // the text as the caller wrote it (for scripted servers)
    QStringList paramTexts;  // the parameter values as text (null for NULL)
    // False for the layer's own bookkeeping (BEGIN, savepoints, ROLLBACK, closing a
    // cursor): it ends in a moment, and a cancel landing on it would abort the
    // transaction it was there to protect. Neither Esc nor Cancel() reaches it.
    bool cancellable = true;
    // Statements of the layer's own (savepoints) that go in one exchange with the statement,
    // `before` and `after` it, each as a statement of its own: the server runs them in turn
    // and skips the rest after an error, so nothing after a statement that failed runs. The
    // answer read is the statement's alone, its rows one by one as singleRow asks. Only for
    // backends that SupportsPipelinedSavepoint().
    QList<QByteArray> before;
    QList<QByteArray> after;
    // The text goes as a simple query (no parameters): the server answers an empty one even in
    // a failed transaction, where it refuses to bind any statement but a rollback.
    bool simple = false;
    // A statement of the layer's own that goes after the statement in the same text, on a
    // line of its own after a ";": the cheapest exchange there is, for a statement without
    // parameters that is one closed statement (IsOneClosedStatement). It runs only when the
    // statement did, and its answer is not the caller's either.
    QByteArray tail;
    // Statements that go as one text in place of the above (the simple protocol, so one
    // transaction where none is open and no COMMIT is among them): the caller's statements,
    // checks of the caller's around them, the layer's own. The server runs them in turn and
    // nothing after one that failed. Only the caller's answers are read; an error says whose
    // it was (EDBError::IsFailedCheck(), EDBError::FailedUnit()) and how many units had been
    // committed (EDBError::UnitsDone()). Without parameters.
    QList<TDBTextStep> steps;
};

// A notice or warning the server sent while a statement ran.
struct TDBNotice {
    QString severity; // "NOTICE", "WARNING", "INFO", "DEBUG", "LOG" (not translated)
    QString sqlState;
    QString message;  // the primary message
    QString detail;
    QString hint;
    QString context;
    // "NOTICE: message", like an error's text.
    QString Text() const { return severity + QStringLiteral(": ") + message; }
};

using TDBNoticeReceiver = std::function<void(const TDBNotice &)>;
// Called about every 50 ms while the session waits for the server, on the waiting
// thread; returning true asks the server to cancel the running statement.
using TDBWaitHook = std::function<bool()>;

enum class TDBEvent {
    WouldBlock, // nothing yet (only when not waiting)
    Columns,    // the result's columns are known (Columns())
    Row,        // a row is ready (StoreRow())
    Complete,   // the statement finished (RowsAffected(), CommandTag())
    Error,      // the statement failed (the error is in LastError())
    End,        // nothing more; the session is ready for the next statement
};

// Transaction status of the session.
enum class TDBTxStatus { Idle, InTransaction, Failed, Active, Unknown };

class TDBBackend {
public:
    virtual ~TDBBackend();

    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // Sends a statement. Throws EDBError when it cannot be sent.
    virtual void Send(const TDBRequest &request) = 0;
    // Advances through the answer of the last statement sent.
    virtual TDBEvent Next(bool wait) = 0;
    virtual const QList<TDBColumnDesc> &Columns() const = 0;
    virtual void StoreRow(TDBRowArena &arena, const char **row) = 0;
    virtual qint64 RowsAffected() const = 0;
    virtual QString CommandTag() const = 0;
    virtual const EDBError &LastError() const = 0;
    // The columns a statement would return, without running it. Throws EDBError.
    virtual QList<TDBColumnDesc> Describe(const TDBRequest &request) = 0;

    virtual TDBTxStatus TransactionStatus() const = 0;
    virtual int ServerVersion() const = 0;
    virtual QString ParameterStatus(const QString &name) const = 0;
    virtual int BackendPID() const = 0;
    // Asks the server to cancel the statement under way, when it is one that may be
    // cancelled; safe from any thread. While no such statement runs (the session is idle,
    // between statements, or in its own bookkeeping) nothing is sent, so a request never
    // reaches a statement other than the one it was meant for.
    void RequestCancel();
    // Cancel requests sent to the server since the session began.
    int CancelsSent() const;
    // Queries inside a transaction may read through cursors of their own.
    virtual bool SupportsCursors() const { return true; }
    // Requests may carry a savepoint (TDBRequest::savepoint).
    virtual bool SupportsPipelinedSavepoint() const { return false; }
    // The password as the server stores it by `algorithm` ("scram-sha-256" or "md5", which
    // salts with the user's name), computed on the client so that the clear text never
    // travels. Throws EDBError when the backend cannot.
    virtual QByteArray EncryptPassword(const QByteArray &password, const QByteArray &user, const char *algorithm);

    // COPY ... FROM STDIN. CopyInBegin sends the statement and returns once the server
    // takes data; CopyInPut queues data (flushing it as the socket takes it); CopyInEnd
    // ends the data, or abandons it with `abortReason`, and returns the rows copied. All
    // wait like statements do, asking the wait hook, and throw EDBError with the
    // server's error. Backends without COPY refuse it.
    virtual bool SupportsCopyIn() const { return false; }
    virtual void CopyInBegin(const TDBRequest &request);
    virtual void CopyInPut(const QByteArray &data);
    virtual qint64 CopyInEnd(const char *abortReason);
    // CopyInEnd in two halves, so that the caller works while the server takes the rows:
    // the end of the data sent, then the server's answer waited for. A backend that cannot
    // part them sends everything when the answer is asked for.
    virtual void CopyInSendEnd() {}
    virtual qint64 CopyInResult() { return CopyInEnd(nullptr); }

    void SetNoticeReceiver(TDBNoticeReceiver receiver) { m_notice = std::move(receiver); }
    void SetWaitHook(TDBWaitHook hook) { m_waitHook = std::move(hook); }
    const TDBTextCodec &Codec() const { return m_codec; }
    TDBTextCodec &Codec() { return m_codec; }

protected:
    void deliverNotice(const TDBNotice &notice);
    bool askWaitHook() { return m_waitHook && m_waitHook(); }
    // A statement is about to go to the server, has gone, and the server has finished
    // it: between the last two a cancel request may be sent for it (see
    // TDBRequest::cancellable). A cancel asked while the statement is being sent goes
    // out once it has gone: the server may already run it, and it is the statement
    // the cancel was meant for.
    void statementSending(bool cancellable);
    void statementBegins(bool cancellable);
    void statementEnds();
    // While a statement waits: asks the wait hook, and on a true answer cancels the
    // statement (once), unless it is bookkeeping that must finish.
    void askWaitHookMayCancel();
    // Sends the cancel request itself (called with the statement state locked).
    virtual void sendCancel() = 0;

    TDBTextCodec m_codec;

private:
    TDBNoticeReceiver m_notice;
    TDBWaitHook m_waitHook;
    // The statement state a cancel request from another thread looks at.
    mutable std::mutex m_statementMutex;
    bool m_sending = false;
    bool m_running = false;
    bool m_cancellable = false;
    bool m_cancelAsked = false;
    int m_cancelsSent = 0;
};
