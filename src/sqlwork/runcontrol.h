// What the SQL window and the script window share about a run of statements: whether
// one runs, a stop asked for, the close that waits for the run's end, the cancel of the
// statement under way, and the entry a run leaves in the SQL history.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TDBConnection;
class TktConnForm;

class TRunControl {
public:
    // Window: the window that runs; Session: the session its statement under way waits on
    // (none between runs).
    TRunControl(TktConnForm *Window, std::function<TDBConnection *()> Session);

    bool Running() const { return FRunning; }
    bool StopRequested() const { return FStopRequested; }
    bool CloseAfterRun() const { return FCloseAfterRun; }

    // A run from its start to the end of the scope. When it ends, AfterRun runs with the
    // window idle again, and a close asked for meanwhile (or a connection gone) happens
    // then, out of the run's stack. The window may go during the run.
    class TScope {
    public:
        TScope(TRunControl &Control, std::function<void()> AfterRun);
        ~TScope();
        TScope(const TScope &) = delete;
        TScope &operator=(const TScope &) = delete;

    private:
        TRunControl *FControl;
        QPointer<TktConnForm> FWindow;
        std::function<void()> FAfterRun;
    };

    // Stops the run: the loops stop and the statement under way is cancelled.
    void Stop();
    // A stop the run itself met (Esc during a wait), kept for its loops.
    void MarkStopped() { FStopRequested = FRunning; }
    // The window's exit control and its close box take clicks and keys while a statement
    // of the run waits on the server, as Esc does; the close then asks (CloseQuery).
    void AllowCloseDuringRun(QWidget *ExitControl);
    // Whether the window may close now. During a run it may not: the user is asked
    // "処理を中断しますか？" first (once per run); on a stop the run is cancelled and the
    // window closes once it has ended.
    bool CloseQuery();
    // The connection went away: a run under way stops and the window closes after it.
    // False when nothing runs.
    bool StopForClose();

    // Writes Text as the newest SQL history entry. None when no history is kept; false,
    // with the user told, when the history file cannot be written.
    static std::optional<bool> WriteHistory(const QString &Text);

private:
    TktConnForm *FWindow;
    std::function<TDBConnection *()> FSession;
    bool FRunning = false;
    bool FStopRequested = false;
    bool FCloseAfterRun = false;
};
