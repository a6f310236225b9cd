// The debugger window of a debug run: attached to the call that the execution thread
// runs, it shows the program's source with the current line and the breakpoints, the
// top frame and the variables, and continues, steps, sets breakpoints, changes values
// and aborts over a session of its own (the connection window's dbsBG2).
#pragma once

#include "programs/debugsql.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QAction;
class QMenu;
class QSplitter;
class QToolBar;
class EDBError;
class TDBQuery;
class TfrmExecProc;
class TfrmObject;
class TktMemo;
class TktStringGrid;

class TfrmDebug : public QWidget {
    Q_OBJECT
public:
    using TStackInfo = debugsql::TDebugFrame;

    // Opens the debugger session, attaches to the call that waits under BreakId and shows
    // the window. When it cannot attach it says so, ends the run and throws EAbort.
    static TfrmDebug *Create(TfrmExecProc *AOwner, TfrmObject *OwnerForm, int BreakId);
    ~TfrmDebug() override;

    // 1 continue, 2 step over, 3 step into, 4 run to return (sent as continue).
    void ContinueProgram(int BreakFlag);
    void RefreshDebugInfo();
    // Asks "デバッグを終了しますか？" and, on Yes, aborts the call.
    void actAbortExecute();
    // Ends the call: aborted at its stop, or cancelled while it runs between two stops.
    void AbortTarget();
    void actSetBreakPointExecute();
    void actDeleteBreakPointExecute();
    void actDeleteBreakPointAllExecute();
    // A statement of the debugger waits for the server (the call runs meanwhile), or one
    // of its questions is open: the run's end waits until it has returned.
    bool Busy() const { return FBusy > 0; }
    // The end of the run closes the window without asking.
    void CloseByRun();

    int FSessionID = 0;
    qint64 FCurrentOid = -1;
    TStackInfo FStackInfo;
    // Every frame of the last stop, the stopped program first.
    QList<TStackInfo> FFrames;
    QStringList FBreak;

    QToolBar *tolCmd = nullptr, *tolBreak = nullptr;
    QAction *actExec = nullptr, *actNextLine = nullptr, *actAnyCall = nullptr, *actAnyReturn = nullptr,
            *actAbort = nullptr, *actSetBreakPoint = nullptr, *actDeleteBreakPoint = nullptr,
            *actDeleteBreakPointAll = nullptr;
    TktMemo *txtSource = nullptr;
    QMenu *popSource = nullptr;
    QSplitter *splSource = nullptr, *splBottom = nullptr;
    TktStringGrid *grdVariable = nullptr;
    TktMemo *txtLog = nullptr;
    TDBQuery *qryDebug = nullptr;

protected:
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    class TBusy;
    TfrmDebug(TfrmExecProc *AOwner, TfrmObject *OwnerForm);
    void createControls();
    void AttachTarget(int BreakId);
    void GetStackInfo();
    void GetVariables();
    void showMarks();
    void caretToLine();
    // The call runs under this window's eye: it has not ended and its exchange holds.
    bool running() const;
    // The call has not ended, whatever became of the exchange.
    bool callGoing() const;
    // The value of the row's variable as edited: stored on the server, then read back.
    void DepositValue(int Row, const QString &Value);
    void fitValueColumn();
    void LoadFormLayout();
    void SaveFormLayout();
    // Runs a statement of the debugger on its session and returns the first field of
    // the first row (null when there is none).
    QVariant scalar(const QString &Sql, const QVariantList &Params);
    void openDebugQuery();
    // Sends a continue or step and waits for the stop it leads to.
    void step(int BreakFlag);
    void flushStatistics();
    // A request whose wait was cut short leaves its answer to come: the exchange is lost.
    void noteInterruption(const EDBError &Error);
    // After a failed request: true when nothing more is to be said (the call has ended,
    // or the exchange was lost and that has been told and the run ended).
    bool settled(const EDBError &Error);
    void endLostExchange();
    // Refreshes while the call stands at a stop; an error is shown.
    void refreshQuietly();
    void showError(const QString &Message, bool Warning);

    QPointer<TfrmExecProc> FExec;
    TfrmObject *FOwner;
    int FBusy = 0;
    bool FCanClose = false;
    bool FExchangeLost = false;
    bool FLostTold = false;
    bool FFlushStatistics = true;
};

class TDBConnection;
// Ends a call that waits for a debugger under BreakId and has none (the server lets
// neither a cancel nor a termination end that wait): attaches from Session, an idle
// session of the same server, and aborts it.
bool AbortWaitingCall(TDBConnection &Session, int BreakId);
