// A database session: connection with named parameters, statements, transactions,
// notices, cancel and a statement trace. One session belongs to one thread at a time.
#pragma once

#include "platform/db/dbbackend.h"
#include "platform/db/dberror.h"
#include "platform/db/dbsqltext.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TDBQuery;
class TDBFakeServer;
class TDBCopyIn;

// Named connection parameters, compared without regard to case: Server, Port,
// Database, User_Name, Password, MetaDefSchema, ApplicationName, LoginTimeout
// (seconds), CharacterSet (client encoding), OSAuthent ("Yes": no user name and
// password are sent). Other names are kept for callers and not sent.
class TDBConnectionParams {
public:
    QString Value(const QString &name) const;
    void SetValue(const QString &name, const QString &value);
    // Adds "Name=Value" (the form of a parameter line).
    void Add(const QString &line);
    bool Has(const QString &name) const;
    void Remove(const QString &name);
    QStringList Names() const;
    // "Name=Value" lines in the order the names were first set.
    QStringList Lines() const;

private:
    QList<QPair<QString, QString>> m_items;
};

// One statement of the trace.
struct TDBTraceEntry {
    QString sql;            // the text as the caller wrote it (:NAME markers kept)
    QStringList params;     // values as sent; a null string for NULL
    bool housekeeping = false; // sent by the layer itself (savepoints, catalog reads)
    int exchange = 0;          // the exchange with the server it went in; statements sent
                               // together in one (a savepoint with its statement) share it
    int unit = 0;              // of several statements in one text (ExecSQLCheckedRun): whose
    bool skipped = false;      // sent with others, but never run: one before it failed
};

class TDBConnection {
public:
    TDBConnection();
    ~TDBConnection();
    TDBConnection(const TDBConnection &) = delete;
    TDBConnection &operator=(const TDBConnection &) = delete;

    // --- parameters and connecting
    TDBConnectionParams &Params() { return m_params; }
    const TDBConnectionParams &Params() const { return m_params; }
    void SetParams(const TDBConnectionParams &params) { m_params = params; }
    QString Param(const QString &name) const { return m_params.Value(name); }
    void SetParam(const QString &name, const QString &value) { m_params.SetValue(name, value); }

    // Connects with the parameters (closing an earlier session first). The calling
    // thread owns the session from here on. The thread is never held for long: host
    // names are looked up on a worker thread and the wait hook is asked about every
    // 50 ms (true gives up); LoginTimeout bounds the whole attempt. Throws EDBError
    // (kind Connection).
    void Open();
    // Connects to a scripted fake server instead of a real one (tests).
    void OpenFake(std::shared_ptr<TDBFakeServer> server);
    // Closes the session and every query on it; safe from any thread once the
    // owning thread has finished with it.
    void Close();
    // True while the session is open and the connection is not known to be lost.
    bool Connected() const;
    // The connection was lost while a transaction was open: the server ended that
    // transaction and its uncommitted work with the session. Holds until the session is
    // opened again or closed; the errors of such a session say so (EDBError::TransactionLost).
    bool TransactionLost() const;

    // --- statements without a result. The text goes to the server as written, or
    // with :NAME markers bound to `params` in order of first appearance. Returns the
    // rows affected.
    qint64 ExecSQL(const QString &sql);
    qint64 ExecSQL(const QString &sql, const QVariantList &params);
    // The first column of the first row (null when there is no row).
    QVariant ExecSQLScalar(const QString &sql, const QVariantList &params = {});
    // A statement between statements of the caller's that check what it acts on, all in
    // one text and one exchange: where no transaction is open the server runs the text as
    // one, so the statement runs only once every check before it went through, and a check
    // after it that fails undoes it; inside a transaction the caller's unit decides
    // (TktDBForm::RunOwnUnit). The checks' rows are not read; their failure carries
    // EDBError::IsFailedCheck(). The statement has no parameters and must TakeChecks.
    qint64 ExecSQLChecked(const QStringList &before, const QString &sql, const QStringList &after);
    struct TChecked {
        QStringList before;
        QString sql;
        QStringList after;
    };
    // Several statements between their checks, as ExecSQLChecked sends one, all in one text and
    // one exchange: one wait for them all. Each is committed on its own; where the user commits
    // by hand, each goes into the user's transaction under the rule of the user's statements
    // (SetManualTransactions), in a savepoint of its own released after it, the mark after
    // the last.
    // Returns how many went through (all of them); otherwise the error of the one that failed
    // (EDBError::FailedUnit()) says how many went through before it (EDBError::UnitsDone()):
    // none when the server could not read the text. The one that failed is undone alone, and
    // none after it ran. Only while TakesCheckedRun, and, where the user commits by hand, only
    // statements that stay inside the transaction.
    int ExecSQLCheckedRun(const QList<TChecked> &statements);
    // No statement's rows are still to come and no unit of the program's is open; the session
    // is outside any transaction, or the user commits by hand and the transaction is sound:
    // statements may go as ExecSQLCheckedRun sends them.
    bool TakesCheckedRun() const;
    // Whether a statement can go between checks: one closed statement, read as the server
    // reads it.
    bool TakesChecks(const QString &sql) const;

    // The session loads rows through COPY ... FROM STDIN (TDBCopyIn).
    bool SupportsCopyIn() const { return m_backend && m_backend->SupportsCopyIn(); }

    // --- transactions
    // Begins a unit of work: "BEGIN" when no transaction is open, otherwise a
    // savepoint inside the open transaction, so that Commit and Rollback of the unit
    // never commit or discard work that was there before. A statement that fails inside
    // a unit fails the unit, which its owner then rolls back; with `statementsApart` each
    // statement inside keeps the protection of the user's statements (see
    // SetManualTransactions), so that a run can go on after a failure and still be
    // rolled back as a whole.
    void StartTransaction(bool statementsApart = false);
    // Ends the innermost unit: "COMMIT" or "RELEASE SAVEPOINT", "ROLLBACK" or
    // "ROLLBACK TO SAVEPOINT" followed by "RELEASE SAVEPOINT". With no unit of ours
    // open they send "COMMIT" or "ROLLBACK".
    void Commit();
    void Rollback();
    // The session is inside a transaction block (also one begun by a "BEGIN" text).
    bool InTransaction() const;
    TDBTxStatus TransactionStatus() const;
    // How many transactions the session has seen end (a COMMIT or ROLLBACK, typed or the
    // layer's, a COMMIT the server answered with a rollback, COMMIT AND CHAIN): what was
    // read or written under one count belongs to one transaction.
    quint64 TransactionSerial() const;
    // Units begun by StartTransaction and not ended yet. A statement of the user's that
    // ends the transaction or releases or rolls back savepoints (COMMIT AND CHAIN, RELEASE,
    // ROLLBACK TO) may have taken the units' savepoints with it: the units are then left
    // to the user and no longer counted, so an owner ends its unit only while the depth
    // still holds it.
    int TransactionDepth() const { return int(m_units.size()); }
    // The tag the server gave the last statement that completed ("INSERT 0 1", "SAVEPOINT",
    // "ROLLBACK" also for ROLLBACK TO SAVEPOINT); empty before the first.
    QString LastCommandTag() const;
    // The user commits by hand (the server's own client's AUTOCOMMIT off): whenever the
    // session is outside a transaction, whatever ended the last one (a COMMIT or ROLLBACK
    // text, a failed COMMIT, a new connection), "BEGIN" goes first before the next
    // statement that needs one (BeginsNoTransaction), and before a unit of
    // StartTransaction or a write of an editable query, which then stay inside it.
    //
    // The writes of editable queries (a post, a deletion) follow the same one rule, however
    // the write was asked for: inside an open transaction a write runs in a savepoint of its
    // own and stays part of that transaction; outside one it is a transaction of its own,
    // committed at once, unless the user commits by hand, when it begins the user's.
    //
    // The rule for every statement sent on such a session, whichever window sends it:
    // inside the sound transaction, outside the program's units, a statement goes after a
    // savepoint that marks where the transaction stood before it, and one more that marks
    // where it left the transaction follows it in the same exchange, running only when the
    // statement went through; so the protection costs no extra wait (rows then stream as
    // ever), and the next statement starts from that mark. The marks are released into the
    // transaction before a savepoint of the program's or of the user's is set, and every
    // few dozen statements. When the statement fails, is cancelled or fails while its
    // rows are read, or its rows are stopped half-read (TDBQuery::StopFetch, also where the
    // server had run it to its end and only its rows were still to come), the session goes
    // back to the mark before it: the transaction still takes statements and the work before
    // it stays pending, and the error says so (EDBError::TxOutcome() Undone), as the server's
    // own client does with
    // ON_ERROR_ROLLBACK. The user's RELEASE and ROLLBACK TO go after a mark set in their
    // exchange and none after them: one that names a missing savepoint goes back alone,
    // and one that goes through takes the mark with the savepoints it ends. What the server
    // takes only at the start of a transaction (SET TRANSACTION, MustComeFirstInTransaction)
    // goes as it is while the transaction has run nothing that took its snapshot on the server
    // (TakesNoSnapshot, or a text the server refused as text: EDBError::RefusedAsText()) and no
    // savepoint of the user's stands, the marks after it; its failure aborts the transaction,
    // which holds no work yet. Only statements that end the
    // transaction or set a savepoint (COMMIT, ROLLBACK, ABORT, END, PREPARE TRANSACTION,
    // SAVEPOINT) go as they are (TransactionEffect); one of the user's that then aborts the
    // transaction says so (TxOutcome() Aborted).
    //
    // On every session, a statement of the caller's that ends the transaction without a
    // commit it asked for says so (TxOutcome() RolledBack): one that fails and takes the
    // transaction with it, and a COMMIT, END or PREPARE TRANSACTION that the server answers
    // with a rollback, which fails with dbmsg::rolledBack(). PREPARE TRANSACTION is refused
    // before it is sent where the server takes no prepared transactions.
    //
    // The user's SAVEPOINT, RELEASE and ROLLBACK TO never reach a savepoint of the layer's
    // own: one that names one (tessaly_base, tessaly_done, ...) is refused before it is sent
    // (dbmsg::programsSavepoint()). A SAVEPOINT whose text the server may refuse goes after
    // a mark, so that its failure goes back alone. What the user set of the transaction
    // (READ ONLY, in any spelling the server takes: ReadOnlySetting) between the marks stays set
    // as long as the server would keep it without them: the layer sets it again wherever the
    // marks' subtransactions end (a release or fold of the marks, AND CHAIN), until the
    // transaction ends or the user's own RELEASE or ROLLBACK TO ends a savepoint of the user's
    // set before it, which the server's READ ONLY does not outlive either.
    void SetManualTransactions(bool on) { m_manualTransactions = on; }
    bool ManualTransactions() const { return m_manualTransactions; }
    // The settings the program made of the session at logon (its search path, its name). A
    // statement of the user's that puts one of them back to its default (RESET, RESET ALL,
    // DISCARD ALL, SET ... TO DEFAULT) has it made again right after it, in the same
    // subtransaction (before the mark that follows it), so that whatever takes the statement
    // back (a rollback, the user's ROLLBACK TO, a failure that goes back to the mark) takes them
    // back together: the session stays what the windows show. A setting the user gives a value
    // is the user's, and stays so.
    struct TSessionSetting {
        QString name;    // as the server names it ("search_path")
        QString session; // the statement that makes it for the session ("SET search_path TO ...")
        QString local;   // ... for the transaction alone, after a SET LOCAL ... TO DEFAULT
    };
    void SetSessionSettings(const QList<TSessionSetting> &settings) { m_sessionSettings = settings; }
    // Ends the session's whole transaction, every unit inside it with it. CommitWork
    // throws EDBError when the transaction ended without being committed: the server's
    // error, or, when the server answered the COMMIT of a failed transaction by rolling it
    // back, the client error dbmsg::rolledBack(). Outside a transaction nothing is sent.
    void CommitWork();
    void RollbackWork();
    // --- the program's own reads
    //
    // Every read the program makes for itself (the lists and trees of the connection window,
    // an editor's reads of its object, completion, a monitor's view of the server, the
    // keep-alive) goes through one road, which never begins the user's transaction, leaves
    // nothing in it (no lock, no snapshot, no subtransaction, no failure) and never waits on
    // it. While a TOwnReads lives, what is sent through this session (its ExecSQL and
    // ExecSQLScalar, the queries bound to it) goes where the road decided when the outermost
    // TOwnReads began:
    //  - the session is free and outside a transaction: here, and no BEGIN goes before it where
    //    the user commits by hand; each statement is a transaction of its own, and the session
    //    is idle again after it;
    //  - a transaction is open here, it has taken its snapshot (a query, DML or DDL of the user's
    //    went through in it), and the session is free: here, inside it, each statement in a
    //    savepoint of its own that is rolled back in the same exchange (with the locks it took),
    //    so that the reads see what the user's statements made (a column added, a table made)
    //    and never wait on a lock of theirs;
    //  - the transaction has no snapshot yet (it has run SET TRANSACTION, SET, SAVEPOINT ... at
    //    most, and still takes what must come first in it), it has failed, the reads are `apart`
    //    (a view of the server's sessions, which is to show the user's as it waits), or a
    //    statement of the session is under way: to the second
    //    session of the same logon (OwnReadsSession), which shares nothing with the user's
    //    transaction. A query opened there reads there until it is closed, and it is never
    //    editable: what the user edits is read in the user's transaction.
    // Where the second session cannot be had (the server refuses it) the reads run here.
    class TOwnReads {
    public:
        explicit TOwnReads(TDBConnection *session, bool apart = false) : m_session(session)
        {
            if (m_session)
                m_session->enterOwnReads(apart);
        }
        ~TOwnReads()
        {
            if (m_session)
                m_session->leaveOwnReads();
        }
        TOwnReads(const TOwnReads &) = delete;
        TOwnReads &operator=(const TOwnReads &) = delete;

    private:
        TDBConnection *m_session;
    };
    // The road sends what this session is given to another session now (inside a TOwnReads).
    bool OwnReadsElsewhere() const { return routed() != nullptr; }
    // A TOwnReads lives: what is sent now is the program's own reads, wherever they go.
    bool InOwnReads() const { return m_ownReads > 0; }
    // ... and they run here inside the user's transaction, each undone after it.
    bool OwnReadsInTransaction() const { return ownReadsUndone(); }
    // The second session of this logon, where the road goes when it cannot run here: connected
    // when first needed (and again once lost or once this session's parameters changed) with
    // this one's parameters and the settings the program made of it (SetSessionSettings),
    // as this one was (Open(), or OpenFake() with the same server); it waits through this
    // session's wait hook. Throws EDBError when it cannot be connected.
    TDBConnection &OwnReadsSession();
    // The session's search path as the server holds it now, for the names of the user's next
    // statement: read on the road of the program's own reads, so that the read begins, touches
    // and waits on no transaction of the user's. Inside a transaction that has taken no
    // snapshot yet the setting is asked for here (SHOW takes none) and its schemas are looked up
    // on the second session.
    struct TSearchPath {
        QString setting; // as SHOW search_path gives it
        // The first schema of it that exists and the user may use (the server's
        // current_schema()); a null text when there is none.
        QString current;
        // The statement that gives a session this path again: a SET, which takes no snapshot.
        QString Statement() const;
    };
    // Where the session can answer nothing now (its transaction has failed, a statement of it
    // is under way), the path read last; nullopt when there is none. Throws EDBError only when
    // the session is gone.
    std::optional<TSearchPath> SearchPath();
    // A statement that may have changed something (StatementMayWrite's rule) went through in
    // the open transaction: the catalog another session reads may not be what it sees.
    bool TransactionMayHaveChanged() const { return m_changesSent != m_changesAtBegin; }
    // Statements the program sends on this session for itself that are no reads (a setting it
    // gives back after a run of the user's): while one lives they go here, in the user's
    // transaction when one is open, and none begins one where the user commits by hand.
    class TWithoutBegin {
    public:
        explicit TWithoutBegin(TDBConnection *session) : m_session(session)
        {
            if (m_session)
                ++m_session->m_withoutBegin;
        }
        ~TWithoutBegin()
        {
            if (m_session)
                --m_session->m_withoutBegin;
        }
        TWithoutBegin(const TWithoutBegin &) = delete;
        TWithoutBegin &operator=(const TWithoutBegin &) = delete;

    private:
        TDBConnection *m_session;
    };
    // What is sent while it lives is the user's work (a table's rows read for editing), not a
    // read of the program's: it goes here, in the user's transaction, whatever a TOwnReads
    // around it decided.
    class TUsersWork {
    public:
        explicit TUsersWork(TDBConnection *session) : m_session(session)
        {
            if (m_session) {
                m_reads = std::exchange(m_session->m_ownReads, 0);
                m_route = std::exchange(m_session->m_ownRoute, nullptr);
            }
        }
        ~TUsersWork()
        {
            if (m_session) {
                m_session->m_ownReads = m_reads;
                m_session->m_ownRoute = m_route;
            }
        }
        TUsersWork(const TUsersWork &) = delete;
        TUsersWork &operator=(const TUsersWork &) = delete;

    private:
        TDBConnection *m_session;
        int m_reads = 0;
        TDBConnection *m_route = nullptr;
    };
    // Keeps the session alive where the network or the server ends an idle one, and touches
    // nothing of a transaction open on it (sound or failed): an empty statement, which the
    // server answers without a snapshot, a subtransaction or a lock, so that what must come
    // first in a transaction still may. Nothing while a statement of the session is under way.
    void KeepAlive();
    // The statement whose failure left the open transaction failed (the first one, as the
    // user wrote it); empty while the transaction has not failed.
    QString AbortingStatement() const;

    // --- the server
    int ServerVersion() const;            // e.g. 150004
    QString ParameterStatus(const QString &name) const;
    int BackendPID() const;
    QString ClientEncoding() const;
    // The stored form of a role's password, made on the client by the algorithm the
    // session's password_encryption names (scram-sha-256, or md5 salted with the role's
    // name): a statement then carries the hash, never the clear text. Throws EDBError,
    // also for md5 without a user name.
    QString EncryptPassword(const QString &password, const QString &user);

    // --- notices, waiting, cancel
    //
    // While a statement waits for the server (connecting, sending, its answer, the
    // rows a query reads ahead) the session asks its wait hook about every 50 ms.
    // The hook may let other code of the thread run (the windows install one that
    // keeps the program painting); answering true cancels the statement through
    // libpq's cancel request, and the statement then fails with the server's
    // "ERROR: canceling statement due to user request" (EDBError::IsCancelled()).
    // Code that runs from the hook finds the session Waiting(): a statement it tries
    // on the session is refused with an error (nothing is sent), and a Close() from
    // there ends the running statement with "connection lost" instead of pulling the
    // session out from under it.
    //
    // Receives notices and warnings on the session's thread while statements run.
    void SetNoticeReceiver(TDBNoticeReceiver receiver);
    const TDBNoticeReceiver &NoticeReceiver() const { return m_notice; }
    void SetWaitHook(TDBWaitHook hook);
    const TDBWaitHook &WaitHook() const { return m_waitHook; }
    // True while code runs from the wait hook of a statement of this session.
    bool Waiting() const { return m_waitDepth > 0; }
    // Milliseconds since the last statement went to the server: while Waiting(), how long
    // the statement under way has kept the session waiting (a lock another session holds,
    // a long run), which the hook may show to the user.
    qint64 StatementWaitMs() const { return m_sentAt.isValid() ? m_sentAt.elapsed() : 0; }
    // A statement of the session is under way: it is Waiting(), a query still streams
    // its rows (another statement would first have to read all of them), or a COPY
    // takes rows (TDBCopyIn). Periodic housekeeping such as a keep-alive stands aside then.
    bool Busy() const { return Waiting() || m_streaming || m_copying; }
    // Asks the server to cancel the running statement; callable from any thread,
    // also while the owning thread closes the session (the request then goes to the
    // session being closed, or nowhere). The statement then fails with "ERROR:
    // canceling statement due to user request". Returns at once; the request goes
    // out on a thread of its own.
    //
    // A cancel only ever reaches the statement it was meant for: nothing is sent while
    // the session is idle or runs the layer's own bookkeeping (BEGIN, the savepoints of
    // StartTransaction, Commit, Rollback and of editable queries' writes, ROLLBACK,
    // closing a query's cursor), which neither Cancel() nor a true answer of the wait
    // hook stops: a cancel landing there would abort the very transaction a savepoint
    // was set to protect. The next statement is sent only once every earlier request
    // has reached the server.
    void Cancel();
    // Cancel requests the session has sent to the server (Cancel() and the wait hook).
    int CancelsSent() const { return m_backend ? m_backend->CancelsSent() : 0; }

    // The text the server's activity view shows as a session's query, without the marks
    // this layer sends in the same text as the user's statement (SetManualTransactions):
    // empty when the text is the layer's own bookkeeping alone.
    static QString UsersQueryText(const QString &activityQuery);

    // --- the statement trace (off until enabled)
    void SetTraceEnabled(bool on) { m_traceEnabled = on; }
    bool TraceEnabled() const { return m_traceEnabled; }
    const QList<TDBTraceEntry> &Trace() const { return m_trace; }
    // The texts of the trace that ran (not skipped); without housekeeping statements unless
    // asked.
    QStringList TraceTexts(bool withHousekeeping = false) const;
    // The exchanges with the server the traced statements took (each a wait for its answer).
    int TraceExchanges() const;
    void ClearTrace() { m_trace.clear(); }
    // Called with each traced statement just before it is sent: a test stages there
    // what another session does at that moment.
    void SetTraceHook(std::function<void(const TDBTraceEntry &)> hook) { m_traceHook = std::move(hook); }

private:
    friend class TDBQuery;
    friend class TDBField;
    friend class TDBCopyIn;

    TDBBackend &backend();
    void checkUsable();
    void attach(TDBQuery *query) { m_queries.insert(query); }
    void detach(TDBQuery *query);
    // Before a statement: the query that still streams rows takes the rest of them,
    // so the session is free; `next` streams from now on (or nobody).
    void takeSession(TDBQuery *next);
    void releaseSession(TDBQuery *query);
    // What the last statement sent did to the queries' cursors: a commit makes them
    // outlive their transaction, a rollback ends those of the transaction it ends, a
    // rollback to a savepoint may end them. Called before anything else goes to the
    // session, and before a query reads from its cursor.
    void settleCursors();
    // The session still has the cursor `name` (a catalog read).
    bool cursorExists(const QString &name);
    // How a statement goes to the server.
    struct TSend {
        bool singleRow = true;     // rows one by one (false: the whole result at once)
        // The layer's own statement (a catalog read, a cursor's fetch or close): the trace
        // marks it, no BEGIN goes before it, and a missing cursor is noise (raise()).
        bool housekeeping = false;
        // The layer's transaction bookkeeping (BEGIN, savepoints, ROLLBACK): runs to its
        // end whatever Esc or Cancel() ask meanwhile (see Cancel()).
        bool bookkeeping = false;
        bool copyIn = false;       // COPY ... FROM STDIN: waited for until the server takes data
        bool usersRows = false;    // housekeeping that runs the user's statement on (FETCH)
        // A read of the program's own inside the transaction that leaves nothing there: it
        // goes in a savepoint that is rolled back, with the locks it took on the catalogs.
        bool undo = false;
        // Bookkeeping of the layer's own sent after the statement in the same exchange; it
        // runs only when the statement did, and only the statement's answer is read.
        QString tail;
        bool tailHousekeeping = true;
        bool alone = false; // the user's text goes in a text of its own, never with a mark
        // The caller's statements between their checks (ExecSQLChecked, ExecSQLCheckedRun):
        // the first is the text sent; with commitEach each one is committed on its own.
        QList<TChecked> checked;
        bool commitEach = false;
        // A read that may write through what it reads: it begins the user's transaction where
        // the user commits by hand, also while a TWithoutBegin lives.
        bool work = false;
    };
    // Where the statement whose answer is read stands under the rule of the user's
    // statements (SetManualTransactions).
    struct TGuard {
        bool set = false;       // our savepoint stands before it
        bool pipelined = false; // its release (or rollback) went with it
        bool marked = false;    // the user's, between our marks (m_marks)
        bool markedBefore = false; // only a mark before it (RELEASE, ROLLBACK TO): what it
                                   // releases or rolls back takes the marks below with it
        bool tailed = false;    // its mark went after it in the same text (m_tailedText)
        bool undo = false;      // the savepoint is rolled back whatever the statement did
        bool users = false;     // the user's statement (or its rows), outside the program's units
        bool callers = false;   // the caller's statement, not the layer's own
        TDBTxEffect effect = TDBTxEffect::Inside;
        TDBTxStatus before = TDBTxStatus::Idle;
        QString sql;            // the caller's text
        QString abortedBy;      // AbortingStatement() before it was sent
        QStringList remake;     // the session's settings it resets, made again (remadeSettings)
        bool snapshot = false;  // the server takes the transaction's snapshot for it
        bool remadeWithIt = false; // ... in its own exchange, before the mark after it
        // Its rows were stopped half-read (TDBQuery::StopFetch, Close): it is undone whatever the
        // server had made of it by then, also when it had run to its end there.
        bool stopped = false;
        // Statements between checks in one text under the marks, each in a savepoint of its own
        // released after it (the run's mark follows the last): where one failed, whether its
        // savepoint stands, to be the mark after those before it.
        bool checkedUnits = false;
        bool failedUnitBegun = false;
    };
    void send(const TDBStatementText &text, const QList<TDBWireParam> &params,
              const QStringList &traceParams, const TSend &how);
    // Runs a statement to its end, dropping rows; returns rows affected.
    qint64 run(const TDBStatementText &text, const QList<TDBWireParam> &params,
               const QStringList &traceParams, const TSend &how);
    // A statement of the layer's transaction bookkeeping; `housekeeping` keeps it out of the
    // caller's trace texts. A `tail` goes after it in the same exchange.
    void runBookkeeping(const QString &sql, bool housekeeping, const QString &tail = {},
                        bool tailHousekeeping = true);
    // Housekeeping bookkeeping ahead of the statement about to be sent: the query that is
    // to stream its answer keeps the session.
    void runBookkeepingAhead(const QString &sql, const QString &tail = {});
    // The user's statement text may have a mark sent after it in the same text.
    bool tailFits(const TDBStatementText &text) const;
    // The marks of the user's statements released into the transaction: before a statement
    // of the user's that moves savepoints.
    void releaseMarks();
    // The marks released and the base set again where the last of them stood.
    void foldMarks();
    // A description the server is asked for ahead of the user's statement (what an editable
    // result learns) fails the transaction when the text is wrong: under the rule of the
    // user's statements a mark stands before it, and a failure goes back to that mark.
    bool markAheadOfDescribe(const QString &sql);
    // The mark a failure goes back to: the one the last statement left, else the base.
    QString innermostMark() const;
    TDBTxOutcome backToMarkAfterDescribe();
    // The server takes no prepared transactions (max_prepared_transactions is 0), read once a
    // session: the setting changes only with a restart of the server.
    bool preparedTransactionsOff();
    // Sets a savepoint of the layer's own (a unit's, a write's), above no mark.
    void setOwnSavepoint(const QString &name, bool housekeeping);
    // The statement's savepoint, when the rule gives it one.
    bool guards(TDBTxEffect effect, const QString &sql) const;
    // Once the answer of the statement sent last has ended (`failed`: with an error): its
    // savepoint released, or gone back to when it failed the transaction or its rows were
    // stopped (TGuard::stopped); what that left of the user's transaction.
    TDBTxOutcome endAnswer(bool failed, const EDBError *error = nullptr);
    // The same for a statement whose error (the server's, or none) the caller raises: it
    // carries what the statement left of the user's transaction, and a statement that ended
    // the transaction in a rollback it did not ask for (a COMMIT of a failed transaction)
    // fails with dbmsg::rolledBack(). `outcome`, when given, takes what it left of the user's
    // transaction also with no error (a stopped statement that had run to its end went back).
    std::optional<EDBError> endAnswer(std::optional<EDBError> error, TDBTxOutcome *outcome = nullptr);
    // The error of the user's text alone, where the server read the text sent last with the mark
    // after it and failed to parse it past the user's text (a text cut short): the text
    // goes again by itself, as nothing of it ran. `error` when that cannot be.
    std::optional<EDBError> errorOfTextAlone(std::optional<EDBError> error);
    // An answer that ended while the session could take no statement (inside a wait) is
    // settled before the next one.
    void settleGuard();
    TDBTxOutcome settle(const TGuard &guard, bool failed);
    // Runs a statement and returns its rows as texts (null strings for NULL).
    QList<QStringList> select(const QString &sql, const QVariantList &params,
                              bool housekeeping);
    QList<QStringList> select(const TDBStatementText &text, const QList<TDBWireParam> &params,
                              const QStringList &traceParams, const TSend &how);
    // How select() sends a read: the layer's own (`housekeeping`) leaves nothing in the transaction.
    static TSend readSend(bool housekeeping);
    // The error as the caller sees it: positions in the text the caller wrote.
    EDBError callerError(const EDBError &raw, const TDBStatementText &text) const;
    // A lost session's error, marked when the session had a transaction open.
    EDBError lostError(EDBError error) const;
    // The last statement was sent inside a transaction.
    bool sentInTransaction() const;
    // Raises an error, unless it is noise of the layer's own clean-up.
    void raise(const EDBError &error, bool housekeeping) const;
    // A write of an editable query as one unit (see SetManualTransactions).
    void runWriteUnit(const std::function<void()> &write);
    // Values for the markers of `text`, in order; throws when one is missing.
    QList<TDBWireParam> bind(const TDBStatementText &text, const QVariantList &values,
                             QStringList *trace) const;

    QString nextCursorName() { return QStringLiteral("tessaly_cursor_%1").arg(++m_cursors); }
    void openBackend(std::unique_ptr<TDBBackend> backend);
    void endUnits();
    // BEGIN ahead of the statement sql of `effect` when the user commits by hand, the
    // session is outside a transaction and the statement needs one (BeginsNoTransaction);
    // the query about to stream keeps the session.
    void beginForUser(TDBTxEffect effect, const QString &sql);
    // READ ONLY again where the user set it between the marks (keepSetting), followed by
    // `then`: the tail of a release of the marks.
    QString keptSettings(const QString &then = {}) const;
    void keepSetting(const TGuard &guard, bool failed);
    void enterOwnReads(bool apart);
    void leaveOwnReads();
    // The open transaction (sound or failed) has run nothing yet that took its snapshot
    // (m_untouched), as the statement sent last leaves it.
    bool untouchedTransaction() const;
    // The user's sql goes first, without a mark, in a transaction that has run nothing yet that
    // took its snapshot.
    bool goesFirst(const QString &sql) const;
    // The program's own reads run here inside the user's transaction, each undone after it.
    bool ownReadsUndone() const;
    // The session the road sends this one's statements to, when it is another one.
    TDBConnection *routed() const { return m_ownReads > 0 && m_ownRoute != this ? m_ownRoute : nullptr; }
    // Follows the user's savepoints through the statement of `guard` that went through or not.
    void followSavepoints(const TGuard &guard, bool failed);
    // Remembers the statement sent last while the transaction was still sound.
    void noteStatement(const QString &sql);
    // The hook as the backend calls it: counts the waits, so Waiting() is known.
    bool askWaitHook();

    TDBConnectionParams m_params;
    std::unique_ptr<TDBBackend> m_backend;
    // Guards replacing m_backend against Cancel() from other threads.
    mutable std::mutex m_backendMutex;
    // Backends closed from a wait hook: their statements' waits are still on the stack.
    std::vector<std::unique_ptr<TDBBackend>> m_retired;
    int m_waitDepth = 0;
    QThread *m_thread = nullptr;
    QSet<TDBQuery *> m_queries;
    TDBQuery *m_streaming = nullptr;
    TDBNoticeReceiver m_notice;
    TDBWaitHook m_waitHook;
    bool m_manualTransactions = false;
    QString m_lastSound;   // the last statement sent inside a sound transaction
    QString m_abortedBy;   // the statement that failed the transaction; empty while it is sound
    bool m_copying = false; // a TDBCopyIn holds the session
    int m_cursors = 0;
    TDBTxStatus m_statusAtSend = TDBTxStatus::Idle;
    bool m_housekeepingSent = false; // the last statement sent was the layer's own
    bool m_endsSent = false;         // the last statement sent ends the transaction (TDBTxEffect::Ends)
    // The transaction has run nothing yet that took its snapshot (TakesNoSnapshot), so that
    // what must come first in it (MustComeFirstInTransaction) still may; m_firstSent: nor did
    // the statement sent last.
    bool m_untouched = false;
    bool m_firstSent = false;
    int m_maxPreparedTransactions = -1; // not read yet
    TDBStatementText m_tailedText; // the user's text sent last with its mark in the same text
    quint64 m_transactionsEnded = 0; // before the last statement sent (TransactionSerial)
    bool m_cursorsUnsettled = false; // settleCursors() has yet to look at it
    QElapsedTimer m_sentAt;          // when the last statement was sent
    struct TUnit {
        QString savepoint; // empty for a unit begun with BEGIN
        bool apart = false; // its statements keep the rule of the user's statements
    };
    QList<TUnit> m_units;
    int m_writeUnits = 0;    // writes of editable queries under way (runWriteUnit)
    int m_ownReads = 0;      // TOwnReads alive
    std::optional<TSearchPath> m_knownPath; // read last (SearchPath)
    // Statements sent that are no reads of the program's own (nor the layer's bookkeeping): what
    // may have changed the search path since, with the transactions ended (TransactionSerial).
    quint64 m_othersSent = 0;
    std::pair<quint64, quint64> m_pathReadAt; // the two when the path was read
    TDBConnection *m_ownRoute = nullptr; // where they go, decided as the outermost began
    int m_withoutBegin = 0;  // TWithoutBegin alive
    std::unique_ptr<TDBConnection> m_ownSession; // the second session of OwnReadsSession
    std::shared_ptr<TDBFakeServer> m_fakeServer; // the server OpenFake() was given
    // The open transaction has taken its snapshot: a statement that needs one went through in
    // it (a query, DML, DDL; not SET, SAVEPOINT, LOCK ...). Until then a read of the program's
    // own inside it would take it first, and SET TRANSACTION ISOLATION LEVEL would fail after.
    bool m_snapshotTaken = false;
    // The user made the open transaction READ ONLY between the marks, while this many of the
    // user's savepoints stood (m_readOnlyDepth).
    bool m_keepReadOnly = false;
    int m_readOnlyDepth = 0;
    // The user's savepoints the transaction holds, the innermost last (an empty name for one
    // that could not be read).
    QStringList m_savepoints;
    // That READ ONLY came in with AND CHAIN, where the server keeps it as the transaction's
    // own: an abort does not take it back, though it takes back our SET that stands for it.
    bool m_readOnlyChained = false;
    QList<TSessionSetting> m_sessionSettings;
    // The marks of the user's statements under the rule of SetManualTransactions: -1 while
    // none stands; else the base stands with this many marks above it, the innermost of
    // them where the last statement left the transaction (the base itself when none). They
    // stand above every savepoint of the layer's and of the user's.
    int m_marks = -1;
    TGuard m_guard;          // the statement whose answer is read
    std::optional<std::pair<TGuard, bool>> m_unsettled; // an answer settleGuard() still owes
    bool m_traceEnabled = false;
    QList<TDBTraceEntry> m_trace;
    int m_exchanges = 0; // exchanges sent since the session began
    int m_checkedExchange = 0; // ... the last of them with statements between checks
    // Statements of callers sent so far that may have changed something: all but the plain
    // queries of StatementMayWrite's rule.
    quint64 m_changesSent = 0;
    quint64 m_changesAtBegin = 0; // ... when the open transaction began
    std::function<void(const TDBTraceEntry &)> m_traceHook;
};

// Rows loaded through "COPY table (columns) FROM STDIN": the statement is sent when the
// object is made (the server's refusal is thrown as EDBError), rows are written in
// COPY's text format, and End() sends the end of the data and returns the rows copied,
// or throws the server's error (a bad row, a constraint) with its message. An object
// that goes away before End() abandons the COPY, so the session stays usable after an
// exception; the statement's failure then leaves an open transaction failed, as any
// failed statement does. No other statement runs on the session meanwhile.
class TDBCopyIn {
public:
    TDBCopyIn(TDBConnection &conn, const QString &sql);
    ~TDBCopyIn();
    TDBCopyIn(const TDBCopyIn &) = delete;
    TDBCopyIn &operator=(const TDBCopyIn &) = delete;

    // One row; a null string is NULL, an empty one the empty string.
    void PutRow(const QStringList &values);
    // Whole rows already in COPY's text format: fields escaped by AppendField and
    // separated by tabs, each row ended by a newline.
    void PutRows(const QString &rows);
    qint64 End();
    // End in two halves: EndLater sends the end of the data and returns at once, so that
    // the caller works while the server takes the rows; Finish waits for the server's
    // answer. The session takes no other statement in between.
    void EndLater();
    qint64 Finish();

    // `value` in COPY's text format: backslash, tab, newline and carriage return
    // escaped, NULL as \N.
    static void AppendField(QString &line, const QString &value);

private:
    void flush();
    // The statement's error as the caller sees it, once the session has settled the COPY's
    // savepoint (SetManualTransactions).
    EDBError answered(const EDBError &raw);

    TDBConnection &m_conn;
    TDBStatementText m_text;
    QByteArray m_buffer;
    QString m_line;
    bool m_open = false;
    bool m_ending = false; // EndLater sent the end; the answer is still to read
};
