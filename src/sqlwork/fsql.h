// The SQL window: the user types SQL and runs it on one connection chosen in its own
// box. A run cuts the text into statements at ";" lines, binds parameters from a grid,
// shows every query's rows on a result page of its own, reports the rows other
// statements affected and, on an error, selects the failing statement. The window is
// spread over fsql.cpp (construction, connection box, layout, files, parameter grid),
// fsqlrun.cpp (the run) and fsqlbind.cpp (parameters and the error locator).
#pragma once

#include "controls/rdata.h"
#include "core/ktconnform.h"
#include "core/ktdbform.h"
#include "core/ktfiles.h"
#include "editor/editor.h"
#include "core/ktparse.h"
#include "platform/db/dbsqltext.h"
#include "sqlwork/codeassist.h"
#include "sqlwork/runcontrol.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TDBQuery;
class TfraData;
class TfrmSQL;
class TktDBForm;
class TktMemo;
class TktStringGrid;
class TktSQLDesigner;
class TktSQLBuildConnect;
struct TRunStatement;

// The plan page's frame; the execution-plan unit installs its maker. Without one the
// plan button does nothing but switch the pages.
struct TPlanFrameHooks {
    // Builds the frame on the window's plan page (its parent).
    std::function<QWidget *(QWidget *Parent)> Create;
    // The frame's queries follow a new connection.
    std::function<void(QWidget *Frame, TktDBForm *Owner)> Bind;
    // The query the statement's parameters are bound on before the plan is made.
    std::function<TDBQuery *(QWidget *Frame)> PlanQuery;
    // Makes the plan of the statement text (errors are thrown).
    std::function<void(QWidget *Frame, const QString &SQL)> ShowData;
    // The four header widths of the plan's tree.
    std::function<void(QWidget *Frame, const QList<int> &Widths)> SetHeaderWidths;
};
void SetPlanFrameHooks(TPlanFrameHooks Hooks);

// Opens SQL windows from the frame's SQL command on its current connection.
void RegisterSqlWindow();

// Code completion for the window's editor; installed by the completion unit.
using TCodeAssistHandler = std::function<void(const TCodeAssistRequest &Request)>;
TCodeAssistHandler SetCodeAssistHandler(TCodeAssistHandler Handler);
// The installed completion for a request of any editor window; nothing without one.
void RunCodeAssist(const TCodeAssistRequest &Request);

// The SQL history, as far as the window uses it; installed by the history unit.
struct TSQLHistoryHooks {
    // Writes the text as the newest entry; throws when the file cannot be written.
    std::function<void(const QString &Text)> Write;
    // The actions 前, 次, 履歴 on the window; true when a text was loaded into its editor.
    std::function<bool(TfrmSQL &Window)> Prev;
    std::function<bool(TfrmSQL &Window)> Next;
    std::function<bool(TfrmSQL &Window)> Log;
};
void SetSQLHistoryHooks(TSQLHistoryHooks Hooks);

class TfrmSQL : public TktConnForm, public TCodeAssistOwner, public TResultHost {
    Q_OBJECT
public:
    // A new SQL window on the connection window AOwner (its owner); the window itself
    // belongs to the frame window, so it outlives a connection window it no longer
    // follows. Shows it.
    static TfrmSQL *Create(TktDBForm *AOwner);
    explicit TfrmSQL(TktDBForm *AOwner);
    ~TfrmSQL() override;

    // ---- Controls
    // The row of the command bar and the connection panel, wrapping in a narrow window.
    QWidget *pnlBar = nullptr;
    QToolBar *tolCmd = nullptr;
    QToolBar *tolOption = nullptr;
    QSplitter *splSQL = nullptr;     // pnlSQL above the result pages
    QWidget *pnlSQL = nullptr;
    QSplitter *splParam = nullptr;   // the editor beside the parameter grid
    TktMemo *txtSQL = nullptr;
    TktStringGrid *grdParam = nullptr;
    QTabWidget *pagData = nullptr;
    QWidget *tabData = nullptr;
    TfraData *fraData = nullptr;
    QTabWidget *pagExplan = nullptr;
    QWidget *tabExplan = nullptr;
    QWidget *fraExplan = nullptr;    // the plan frame, when its unit is there
    QToolButton *btnExplan = nullptr;
    TDBQuery *qrySQL = nullptr;
    QMenu *mnuSQL = nullptr;
    // The visual designer above the editor (fsqldesign.cpp).
    QToolButton *btnShowDesign = nullptr;
    QSplitter *splBuild = nullptr;    // pnlBuild above the editor
    QWidget *pnlBuild = nullptr;
    QSplitter *splDesign = nullptr;   // pnlDesign above the column grid
    QWidget *pnlDesign = nullptr;
    TktSQLDesigner *SQLDesign = nullptr;
    QToolBar *tolDesign = nullptr;
    QToolButton *btnSQLType = nullptr, *btnInsTable = nullptr, *btnDelTable = nullptr;
    TktStringGrid *grdColumn = nullptr;
    QToolBar *tolColumn = nullptr;
    QToolButton *btnInsColumn = nullptr, *btnDelColumn = nullptr, *btnUpColumn = nullptr, *btnDownColumn = nullptr;
    QMenu *popSQLDesign = nullptr;
    QMenu *popSQLType = nullptr;
    QAction *actInsTable = nullptr, *actDelTable = nullptr;
    QAction *actExec = nullptr, *actPrev = nullptr, *actNext = nullptr, *actLog = nullptr,
            *actOpen = nullptr, *actSave = nullptr, *actExit = nullptr;

    // ---- State
    // Position in the history list of the text in the editor: -1 at first, 0 after a
    // run that wrote an entry.
    int FLog = -1;
    // The result frame of each statement of the last run, in statement order.
    QList<QPointer<TfraData>> fraDatas;
    int FSQLCount = 0;
    bool FIsSelect = false;
    int FTab = 0;
    // The type names offered in the parameter grid, read once.
    QStringList L_tstrTypLst;

    // ---- The run
    void actExecExecute(QObject *Sender = nullptr);
    bool actExecEnabled() const;
    // A result frame's output asks for fresh rows: the whole window runs again.
    bool RereadResult(TfraData &Frame) override;
    // A result the window's statement cannot write takes the edit switch back up, as the
    // run does; large byte values are only looked at.
    bool ReleasesEditSwitch() const override { return true; }
    bool MayEdit(TValueKind Kind) const override
    {
        return Kind != TValueKind::LargeObject && Kind != TValueKind::ByteString;
    }
    // Its page's caption (結果, 結果2, ...).
    QString ResultCaption(const TfraData &Frame) const override;
    // A run is under way (a statement may be waiting for the server).
    bool Running() const { return FRun.Running(); }
    // The enabling of the actions from the editor's text (run on every edit and while
    // the window is idle).
    void UpdateActions();
    void btnExplanClick();

    // ---- Connection box
    void cmbDBNameSelect();

    // ---- Files
    void actOpenExecute();
    // The editor's text replaced by the files' lines, in the order of their sorted
    // names. A file that cannot be read stops there with a message; the files read
    // before it stay.
    void LoadFiles(const QStringList &FileNames);
    void actSaveExecute();
    // Writes the editor's lines to a file without a byte-order mark, with the line ends of
    // the files opened; true when it did (a failure is shown).
    bool SaveToFile(const QString &FileName);

    // ---- Parameter grid
    // Binds the grid's values to the query's parameters; false when the user must
    // enter values first (the grid is then shown and the status bar says so).
    bool BindParameters(TDBQuery *Query);
    void grdParamSelectCell(int ACol, int ARow, bool &CanSelect);
    void grdParamGetPickListitems(int ACol, int ARow, QStringList &Items);

    // ---- Error locator: selects what failed in lines StartLine..EndLine of the run.
    // ErrorAt is where the server placed the error, as an offset in the editor's text
    // (every line counted with its CR LF), or -1.
    void LocateError(const QString &ErrorText, int EndLine, int StartLine, const QStringList &RunLines,
                     int ErrorAt = -1);
    // A table the server does not know: the first of the statement's tables that the
    // catalog lacks is selected where the statement names it.
    void LocateMissingTable(int StartLine, int EndLine, const QStringList &RunLines);

    // ---- Designer (fsqldesign.cpp)
    void btnShowDesignClick();
    void actInsTableExecute();
    void actDelTableExecute();
    void UpdateDesignActions();
    // Adds the tables picked, or the first one for a design that is not a query.
    void AddDesignTables(const QStringList &Names);
    void SQLDesignConnectDblClick(TktSQLBuildConnect *AConnect);
    void popSQLTypePopup();
    void mnuSQLSelectClick(TktSQLType Type);
    void btnInsColumnClick();
    void btnDelColumnClick();
    void btnUpColumnClick();
    void btnDownColumnClick();
    // A drag from the owner's object list or the frame's workspace list: the designer
    // takes its tables and views.
    bool IsTableDragSource(QObject *Source) const;
    // The tables and views of such a drag; empty for any other drag.
    QStringList DraggedTables(QObject *Source) const;

    // ---- Window
    void LoadFormLayout() override;
    void SaveFormLayout() override;
    void FormCloseQuery(bool &CanClose) override;
    void WMKtCodeAssist(TEditor *sender, int x, int y) override;
    // The results were read in the user's transaction: after its rollback they say they
    // may show undone changes (running the statements again could change data).
    void WMKtRolledBack(TktDBForm *Form) override;
    void SetPlanHeaderWidths();
    // F12 moves the keys from the editor to the result grid shown, and from anywhere else
    // in the window back to the editor.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift) override;

protected:
    void BeforeShow() override;
    void resizeEvent(QResizeEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The height of the command row at the window's width (one row, or two when wrapped).
    int BarHeight() const;
    void createControls();
    void createDesigner(QWidget *Parent);
    void exchangeColumnRows(int Row, int Other);
    void createActions();
    QString connectionCaption(TktDBForm *Form, int Style) const;
    // Before the window goes without the user closing it: text typed since the last run
    // is kept as a history entry.
    void KeepUnsavedWork() override;
    bool StopRunForClose() override;
    void ConnectionChosen() override { cmbDBNameSelect(); }
    // A text loaded into the editor (files, a history entry) is read into the design
    // while the designer shows, so the two never show different statements.
    void textLoaded();

    // ---- The run (fsqlrun.cpp)
    struct TRunState;
    void clearResults();
    // Runs one statement; false stops the run.
    bool RunStatement(TRunState &Run, TRunStatement &Statement);
    TfraData *resultFrame();
    void runPlan(const QStringList &RunLines);
    void showElapsed(qint64 Milliseconds, bool Now);
    void setStatusText(const QString &Text);
    // Selects the whole lines StartLine..EndLine of the editor.
    void selectRunLines(int StartLine, int EndLine);
    // Selects the token that starts at offset At of the editor's text.
    void selectTokenAt(int At);
    // Selects the first whole-word Word in lines StartLine..EndLine of the run; false
    // when there is none.
    bool selectWordInLines(const QString &Word, int StartLine, int EndLine, const QStringList &RunLines);

    QElapsedTimer FStatusShown;
    QString FStatusPending;   // the elapsed time not yet repainted
    // Said after the run's time until the next run: what the run's start stopped and undid.
    QString FRunNote;
    QWidget *FHiddenResults = nullptr;
    // How the files last opened end their lines: a save writes them so again.
    std::optional<TFileLineEnds> FFileLineEnds;
    TRunControl FRun{this, [this] { return OwnerForm() ? OwnerForm()->MainConnection() : nullptr; }};
    // The designer's layout values, kept as stored until the designer is there.
    bool FShowBuild = false;
    int FBuildHeight = -1;
    int FDesignHeight = -1;
};
