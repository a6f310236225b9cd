// The script execution window: runs a generated script statement by statement on a
// connection window's main session, logs each statement with its outcome, stops at the
// first failure (by default) and lets the user continue or close. The frame window is
// disabled for as long as it exists.
#pragma once

#include <QCursor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QTimer;
class TDBConnection;
class TfrmObject;
class TktMemo;

class TfrmDDLExec : public QWidget {
    Q_OBJECT
public:
    // Opens the window on a copy of ASQL (the caller's list is never touched) and runs it
    // before it returns. Returns normally when every statement was run (failures
    // included while stopping is off); throws the silent abort when the run stopped at a
    // failed statement or was ended by closing the window, so the caller rolls back. The
    // window stays open unless it closed itself. A window still open from an earlier
    // run is waited for first. With Session the statements run there instead of on the
    // owner's main session; it must outlive the window (callers wait for it).
    static void ShowWindow(TfrmObject *AOwner, const QStringList &ASQL, TDBConnection *Session = nullptr);
    // Returns once no execution window is left, processing events meanwhile; it sleeps
    // until the window is gone. Closing the program closes the window (TWindowWait), and
    // the end of the program's loop ends the wait whatever the window does.
    static void WaitProc();
    // The caller has rolled back the unit the open window's script belongs to: the rest
    // of it must never run outside that transaction, so 継続 stays disabled for good and
    // the window only closes.
    static void UnitRolledBack();
    // The open window, or null.
    static TfrmDDLExec *Current();
    // The failed statements of the last window's run, counted over continues.
    static int ErrorCount();

    TktMemo *txtLog = nullptr;
    QCheckBox *chkErrorStop = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The script lines not yet taken by a run.
    QStringList RemainingSQL() const { return FSQL.mid(FPos); }
    // The run has ended, or the user has confirmed closing: closing asks nothing.
    bool EndProc() const { return FEndProc; }
    bool RolledBack() const { return FRolledBack; }
    // A run is executing (also while a statement waits for the server).
    bool Running() const { return FRunDepth > 0; }

    // Continues after a stop with the statement after the failed one.
    void btnOKClick();
    void btnCancelClick();
    // Asks before a run that has not ended is given up.
    void FormCloseQuery(bool &CanClose);
    // The frame window comes back, the layout is saved and the window is freed.
    void FormClose();

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    TfrmDDLExec();
    ~TfrmDDLExec() override;
    // Runs statements from FPos on until the script is used up (the Ended state), a
    // failure stops it or a confirmed close ends it (both the silent abort).
    void Run();
    void RunStatement(const QString &Statement);
    // The session the statements run in: the one given, else the owner's; none once the
    // owner is gone.
    TDBConnection *Session() const;
    // The session's transaction has failed: nothing more runs in it before a rollback.
    bool SessionAborted() const;
    void Log(const QStringList &Lines);
    // Pending log lines into txtLog in one edit; at most every 100 ms during a run.
    void FlushLog();
    void SetEnded();
    // The window is freed once no run of it is on the stack.
    void FreeWhenIdle();

    QPointer<TfrmObject> FOwner;
    TDBConnection *FSession = nullptr;
    QStringList FSQL;
    qsizetype FPos = 0;
    bool FEndProc = false;
    bool FRolledBack = false;
    bool FClosing = false;     // closing confirmed: no further statement is sent
    bool FClosed = false;
    int FRunDepth = 0;
    QStringList FPendingLog;
    QTimer *tmrLog = nullptr;
    // The frame window's cursor before the hourglass.
    QCursor FMainCursor;

    static QPointer<TfrmDDLExec> FCurrent;
    static int FErrorCount;
};
