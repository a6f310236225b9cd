// The stored-program run window: one row per argument (and per attribute of a composite
// argument) to type values into, the call built from them and run on the connection
// window's session, and the values listed after the run.
#pragma once

#include "core/ktforms.h"
#include "programs/execprcsql.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TDBQuery;
class TfrmDebug;
class TktStrEdit;
class TtrdExec;
class TktTreeView;

class TfrmExecProc : public TktForm {
    Q_OBJECT
public:
    enum TExecStatus : quint8 { esNone = 0, esRunning = 1, esComplete = 2, esCancel = 3, esError = 4 };
    Q_ENUM(TExecStatus)

    // Opens the window of the program, or shows the one already open for it (the caption
    // holds the argument types, so overloads get windows of their own) and ends with the
    // silent abort.
    static TfrmExecProc *Create(TktDBForm *AOwner, const QString &Schema, const QString &ObjectName,
                                int ObjectType, qint64 OID, bool PLpgSQL);
    ~TfrmExecProc() override;

    void btnExecClick();
    void btnDebugClick();
    // Ends a run: lists the values after a complete one. As the end handler of a debug
    // run it waits until a statement of the debugger has returned.
    void EndExecSQL();
    // The debug run's call waits for a debugger under Id: the debugger window attaches.
    void TargetWaiting(int Id);
    // The debugger's session (its backend Pid) has attached to the run's call.
    void DebuggerAttached(int Pid);
    // The debugger could not attach: says so and cancels the call; the run ends with
    // the thread.
    void AttachFailed();
    // Asks the server to cancel the call of the debug run.
    void CancelDebugCall();
    // A debug run is under way: its thread has not ended yet.
    bool DebugRunning() const { return FThread != nullptr; }
    // The debug run's call has returned (its outcome may not have been reported yet).
    bool CallEnded() const;
    // The debugger's statement has returned: a run's end that came meanwhile goes on.
    void DebuggerIdle();

    // The call of the current rows (also for a debug run).
    TExecCall BuildCallSQL();
    // The argument rows as the tree holds them, the value being typed included.
    QList<TExecParamRow> ParamRows();

    // The run's state as its thread last reported it, or as the window or the debugger
    // decided since (an abort); the error text of a failed debug run.
    TExecStatus wExecStatus = esNone;
    QString DebugErrorMessage;
    QPointer<TfrmDebug> FDebug;

    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr, *btnDebug = nullptr, *btnExit = nullptr;
    QComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;
    QWidget *pnlSubProgram = nullptr;
    QComboBox *cmbSubProgram = nullptr;
    QWidget *pnlParam = nullptr;
    TktTreeView *lstParam = nullptr;
    TktStrEdit *txtParam = nullptr;
    QSplitter *splOutput = nullptr;
    QPlainTextEdit *txtOutput = nullptr;
    TDBQuery *qryExec = nullptr, *qryArgument = nullptr, *qryType = nullptr, *qrySubProgram = nullptr,
             *qryDebug = nullptr;

    int FObjType = 0;
    int FSubObjType = -1;
    qint64 L_intOID = -1;
    QString L_strTypLst;

protected:
    void FormClose(TCloseAction &Action) override;
    void LoadFormLayout() override;
    void SaveFormLayout() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TfrmExecProc(TktDBForm *AOwner, const QString &Schema, const QString &ObjectName, int ObjectType, qint64 OID);
    void createControls();
    void LoadSubPrograms();
    void LoadArguments();
    void lstParamChange(QTreeWidgetItem *Current);
    void placeEditor();
    void storeEditedValue();
    void selectNeighbour(int Step);
    TExecTarget target() const;

    // Ends a debug run that is still under way when the window goes: the call aborted or
    // cancelled, the thread ended, the sessions closed.
    void stopDebugRun();
    // The frame back from the run: usable again, its status no longer the run's.
    void frameAfterRun();
    void runReported(TExecStatus Status, const QString &Message);
    void closeBackgroundSessions();

    TtrdExec *FThread = nullptr;
    bool FEndPending = false;
    bool FAttachFailed = false;
    QTreeWidgetItem *FPreNode = nullptr;
    QList<TExecParamRow> FRows; // the rows as read, the typed values kept in the tree
    QStringList FNotices;       // what the server said during the last run
};

// Registers the run window with the connection window's execute command.
void RegisterExecProcWindow();
