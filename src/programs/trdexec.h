// The execution thread of a debug run: the call of a stored program on a session of
// its own (the connection window's dbsBG), registered with the server's debugger so
// that the debugger window can attach to it while the window stays free.
#pragma once

#include "platform/db/dbconnection.h"

#include <QThread>
#include <atomic>

class TfrmExecProc;
class TDBQuery;

// The parameters of a background session: the main session's logon and schema.
TDBConnectionParams BackgroundSessionParams(const TDBConnection &Main);

class TtrdExec : public QThread {
    Q_OBJECT
public:
    // Stores the values, makes the window's EndExecSQL the end handler and starts at once. Session is opened on the thread with Params
    // (the main session's); Query and QueryExec are the window's qryDebug and qryExec,
    // which belong to the thread until it has ended.
    TtrdExec(TfrmExecProc *OwnerForm, TDBConnection *Session, const TDBConnectionParams &Params, TDBQuery *Query,
             TDBQuery *QueryExec, qint64 Oid);
    ~TtrdExec() override;

    // The id the call announced in its "PLDBGBREAK:<id>" notice; 0 until then.
    int BreakId() const { return FBreakId; }
    // Asks the server to cancel the call (libpq's cancel request); any thread.
    void CancelCall();

signals:
    // The call stands at its first stop and waits for a debugger under Id (queued to
    // the window's thread).
    void TargetWaiting(int Id);

protected:
    void run() override;

private:
    void execute();

    TfrmExecProc *FOwner;
    TDBConnection *FSession;
    TDBConnectionParams FParams;
    TDBQuery *FQuery;
    TDBQuery *FQueryExec;
    qint64 FOid;
    std::atomic<int> FBreakId{0};
};
