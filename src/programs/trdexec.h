// The execution thread of a debug run: the call of a stored program on a session of
// its own (the connection window's dbsBG), registered with the server's debugger so
// that the debugger window can attach to it while the window stays free.
#pragma once

#include "platform/db/dbconnection.h"
#include "programs/fexecprc.h"

#include <QThread>
#include <atomic>

class TDBQuery;

// The parameters of a background session: the main session's logon and schema.
TDBConnectionParams BackgroundSessionParams(const TDBConnection &Main);

// The thread touches nothing of the window: it tells the run's course through its signals,
// which reach the window queued on the window's thread, in the order they were sent and
// before the thread's finished().
class TtrdExec : public QThread {
    Q_OBJECT
public:
    // Stores the values; start() runs the call. Session is opened on the thread with Params
    // (the main session's); Query and QueryExec are the window's qryDebug and qryExec,
    // which belong to the thread until it has ended.
    // SearchPath is the search path the call runs under: the user's session's own, so that
    // the program finds the same objects as in a plain run.
    TtrdExec(TDBConnection *Session, const TDBConnectionParams &Params, TDBQuery *Query, TDBQuery *QueryExec,
             qint64 Oid, const QString &SearchPath);
    ~TtrdExec() override;

    // The id the call announced in its "PLDBGBREAK:<id>" notice; 0 until then.
    int BreakId() const { return FBreakId; }
    // Asks the server to cancel the call (libpq's cancel request); any thread.
    void CancelCall();
    // The backend of the debugger session that attached to the call: a step it still
    // waits in when the call has ended is cancelled. Any thread.
    void SetDebuggerPid(int Pid) { FDebuggerPid = Pid; }
    // The call has returned: a debugger's wait that fails now was cut short by the run's
    // end, not by chance. Any thread.
    bool CallEnded() const { return FCallEnded; }
    // The notices the call gave (RAISE NOTICE …), as psql prints them; read once the
    // thread has ended.
    QStringList Notices() const { return FNotices; }

signals:
    // The run's state changed: running once the call is sent, then how it ended. Message
    // is the error's text for esError (empty when there is nothing to say beyond a failed
    // attach).
    void StatusReported(TfrmExecProc::TExecStatus Status, const QString &Message);
    // The call stands at its first stop and waits for a debugger under Id.
    void TargetWaiting(int Id);

protected:
    void run() override;

private:
    void execute();
    void report(TfrmExecProc::TExecStatus Status, const QString &Message = {}) { emit StatusReported(Status, Message); }

    TDBConnection *FSession;
    TDBConnectionParams FParams;
    TDBQuery *FQuery;
    TDBQuery *FQueryExec;
    qint64 FOid;
    QString FSearchPath;
    QStringList FNotices;
    std::atomic<int> FBreakId{0};
    std::atomic<bool> FCallEnded{false};
    std::atomic<int> FDebuggerPid{0};
};
