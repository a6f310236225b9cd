// The script-file execution window: script files picked from a file list beside it (or
// dropped on it) are put in order and run one after another, statement by statement, in
// the schema of its choice (on a session of the window's own, or inside the user's open
// transaction on the connection's session), with a log of every statement's outcome.
// Beside it, the plain rules of that log.
#pragma once

#include "core/ktconnform.h"
#include "sqlwork/runcontrol.h"
#include "platform/db/dbconnection.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QAction;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QMenu;
class QModelIndex;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;
class TktComboBox;
class TktMemo;

// The log's copy of a failed statement: all its lines when it has at most four, else its
// first three, "  -- (中略) --" and its last.
QStringList AbbreviatedStatementLines(const QStringList &Lines);
// The log line that opens the part of one file: "スクリプト実行 [ " + path + " ]".
QString ScriptHeaderLine(const QString &FileName);
// The box at the end of a run: "スクリプトの実行を終了しました。", and after errors a line
// break, "( ", their count and "個のエラーが発生しました )"; with WorkPending (each failed
// statement went back alone inside the user's open transaction) also that the other
// statements' work is still uncommitted.
QString ScriptEndText(int ErrorCount, bool WorkPending = false);
// A statement a script does not run: one that returns rows. The log says
// ScriptRowsRefusedText() for it instead of sending it.
bool IsRowReturningStatement(const QString &Text);
QString ScriptRowsRefusedText();
// What a statement that aborted the user's transaction inside the run's own unit leaves:
// the run's end rolls the unit back, so only the script's work goes, and the work before it
// stays pending.
QString ScriptAbortedText();

// Opens script windows from the frame's script command on its current connection.
void RegisterExecScriptWindow();

class TfrmExecScript : public TktConnForm {
    Q_OBJECT
public:
    // A new window on the connection window AOwner, shown. The window belongs to the
    // frame window, so it outlives a connection window it no longer follows.
    static TfrmExecScript *ShowWindow(TktDBForm *AOwner);
    explicit TfrmExecScript(TktDBForm *AOwner);
    ~TfrmExecScript() override;

    // ---- Controls
    QToolBar *tolCmd = nullptr;
    QWidget *pnlBar = nullptr;          // the bars and the boxes, in a row that wraps
    QToolBar *tolMove = nullptr;        // 上に移動, 下に移動, 削除
    QWidget *pnlSchema = nullptr;
    TktComboBox *cmbSchema = nullptr;
    QMenu *mnuScript = nullptr;
    QSplitter *spl1 = nullptr;          // pnlHeader above the log
    QWidget *pnlHeader = nullptr;
    QSplitter *spl2 = nullptr;          // the run list beside pnlFile
    QListWidget *lstScript = nullptr;
    QWidget *pnlFile = nullptr;
    QToolButton *btnSelect = nullptr;
    QLabel *lblFolder = nullptr;
    QComboBox *cmbFolder = nullptr;
    QTreeView *lstFile = nullptr;
    QFileSystemModel *FFileModel = nullptr;
    TktMemo *txtLog = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr, *actUp = nullptr, *actDown = nullptr, *actDelete = nullptr,
            *actSelect = nullptr;

    // The window's own session, opened from the owner's parameters for the first run
    // after the owner changed: what a script does to its session (the search path, SET,
    // an open transaction) stays there, out of the way of the connection's other windows.
    // A run while the user's transaction is open on the connection's own session (the
    // option UpdateToCommit off, or a BEGIN of the user's) works there instead, so that
    // the script's work is committed or rolled back with the rest of the user's. There,
    // with UpdateToCommit off, a run is one unit of the session's: a run stopped by Esc or
    // by its first error goes back to where it began, the user's earlier work kept. In a
    // run that goes on after errors the session keeps each statement apart as well, so a
    // failing one leaves the transaction usable for the rest.
    TDBConnection dbsScript;
    // The session of the run under way (dbsScript or the connection's own); null between runs.
    TDBConnection *RunSession() const { return FRunSession; }

    // ---- Run list
    // The run list's paths, in order.
    QStringList Scripts() const;
    // Appends the paths in name order (folders are left out).
    void AddScripts(const QStringList &FileNames);
    // Whether a run left the entry as having run to its end without an error.
    bool ScriptCompleted(int Index) const;
    void actUpExecute();
    void actDownExecute();
    void actDeleteExecute();
    // Opens the selected files with the program the desktop associates with them.
    void OpenSelectedScripts();

    // ---- File list
    QString Folder() const;
    // Shows the folder's entries; false (and nothing changes) when it is no folder.
    bool SetFolder(const QString &Path);
    // The full paths of the selected files of the file list.
    QStringList SelectedFiles() const;
    void actSelectExecute();
    // A folder opens; a file is added to the run list.
    void lstFileDblClick(const QModelIndex &Index);
    // Sorts by the column, ascending and descending in turn (the turn of each column is
    // shared by all script windows).
    void lstFileHeaderClick(int Column);

    // ---- The run
    void actExecExecute();
    bool actExecEnabled() const;
    bool Running() const { return FRun.Running(); }
    int ErrorCount() const { return FErrorCount; }

    // ---- Connection and schema
    void cmbDBNameChange();
    void ConnectionChosen() override { cmbDBNameChange(); }
    bool StopRunForClose() override;
    // The schema box's list: the connection's schemas (filled as it drops down).
    void FillSchemaList();
    // The schema a run works in: the box's text, or the connection's own schema when
    // the box is empty.
    QString ChosenSchema() const;

    // ---- Window
    void UpdateActions();
    void LoadFormLayout() override;
    void SaveFormLayout() override;
    void FormCloseQuery(bool &CanClose) override;
    void FormClose(TCloseAction &Action) override;

protected:
    void BeforeShow() override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    enum TStatementResult { srSkipped, srDone, srFailed, srStopped };

    void createActions();
    void createControls();
    void createFileList();
    // The one selected entry changes places with its neighbour Step rows away.
    void moveSelected(int Step);
    void makeLogPlain();
    // Chooses the run's session and puts it in the chosen schema (connecting the window's
    // own one when it is that); throws.
    void openSession();
    // After a run on the connection's own session: its search path as it was, and the
    // transaction the connection's mode keeps open again when the script ended it.
    void closeSession();
    // Runs one statement of a file and logs its outcome.
    TStatementResult runStatement(const QStringList &Lines);
    // Begins the run's unit on the user's session (a savepoint inside the transaction).
    void beginRunUnit();
    // Ends the run's unit on the user's session: undone when the run was stopped or its
    // transaction failed, kept otherwise. What the user is told of it (logged), or empty.
    QString endRunUnit();
    // Appends a line to the log; its line index.
    int appendLog(const QString &Line);
    void showLogEnd();
    void fillFolderBox();

    TRunControl FRun{this, [this] { return FRunSession; }};
    int FErrorCount = 0;
    QString FFolder;
    // The schema the window itself put into cmbSchema: the server's name.
    QString FServerSchema;
    QPointer<TktDBForm> FSessionOwner;
    TDBConnection *FRunSession = nullptr;
    // The session's units before the run's own on the user's session; -1 when the run
    // has none (the window's own session, auto-commit, or its unit still to begin).
    int FRunDepth = -1;
    // The run begins the user's transaction: its unit begins before the first statement
    // that takes the transaction's snapshot, so that what must come first in a transaction
    // (SET TRANSACTION ISOLATION LEVEL ...), which no savepoint may stand before, still can.
    bool FUnitDeferred = false;
    // The connection's search path before the run changed it; null when it did not.
    QString FKeptSearchPath;
    // What the run's last statement that ended the user's transaction in a rollback took with
    // it (its log note); empty when none did.
    QString FLostNote;
    // A ROLLBACK of the script's ended the user's transaction: the windows read anew at the end.
    bool FRolledBack = false;
};
