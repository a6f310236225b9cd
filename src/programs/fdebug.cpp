// The debugger window of a debug run.
#include "programs/fdebug.h"

#include "connection/fobject.h"
#include "controls/ktgrid.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"
#include "editor/ktmemo.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include "programs/debugsql.h"
#include "programs/fexecprc.h"
#include "programs/trdexec.h"

#include <QAction>
#include <functional>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Drives the step-by-step debugging of one running call and shows where it stands: source with
// marks, variables, and the call stack as a log. The call itself belongs to FExec, while the
// requests here go out on the separate session FOwner->dbsBG2. Create attaches to the call and
// fills the window; after that ContinueProgram sends a step, waits for the next stop, and
// RefreshDebugInfo reads stack, source and variables again, in that order. Waiting lets events
// through, so actions can arrive in the middle of a request: FBusy, counted by TBusy, keeps them
// out and also puts off the end of the run. Errors pass through settled, which separates those
// that merely reflect the end of the run or a broken exchange from those to be shown.
const QString LayoutKey = QStringLiteral("\\GUI\\DEBUG");
// The cells of ColValue also carry an object: true marks the variable of that row as a constant.
constexpr int ColName = 0, ColType = 1, ColValue = 2;

// Only the value of a variable that is not a constant can be changed.
bool VariableEditable(const TktStringGrid *Grid, int ACol, int ARow)
{
    // Row 0 is the header, so with a RowCount of 3 only rows 1 and 2 can qualify.
    return ACol == ColValue && ARow >= 1 && ARow < Grid->RowCount() && !Grid->Objects(ColValue, ARow).toBool();
}

// Touches the goEditing bit alone, so that the other options, such as the goColSizing set in
// createControls, survive the switching.
void SetCellEditing(TktStringGrid *Grid, bool Editable)
{
    Grid->SetOptions(Editable ? Grid->Options() | goEditing : Grid->Options() & ~TGridOptions(goEditing));
}

} // namespace

// Marks the window busy while a statement of the debugger or one of its questions is
// under way; the run's end that arrived meanwhile is taken up once it has returned.
class TfrmDebug::TBusy {
public:
    // A counter and not a flag, because the guards nest: ContinueProgram holds one while step
    // takes another, so the count goes 1, 2, 1, 0 and only the last release counts as idle.
    explicit TBusy(TfrmDebug *Window) : FWindow(Window) { ++FWindow->FBusy; }
    ~TBusy()
    {
        // The notice is posted to the event loop, since DebuggerIdle may end the run and with it
        // this window while its methods are still on the stack. The lambda holds FExec and not the
        // window, and FExec as context object drops the call if it is destroyed first.
        if (--FWindow->FBusy == 0 && FWindow->FExec)
            QTimer::singleShot(0, FWindow->FExec, [exec = FWindow->FExec] { exec->DebuggerIdle(); });
    }
    // A copy would lower the count a second time and report the window idle too early.
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;

private:
    TfrmDebug *FWindow;
};

// Only a failed attach is passed on to the caller, after the window has been deleted. Once
// attached, a failing first refresh is at most shown and the window is still returned, because the
// run needs it to be continued or aborted.
TfrmDebug *TfrmDebug::Create(TfrmExecProc *AOwner, TfrmObject *OwnerForm, int BreakId)
{
    auto *window = new TfrmDebug(AOwner, OwnerForm);
    try {
        window->AttachTarget(BreakId);
    } catch (...) {
        window->FCanClose = true;
        delete window;
        throw;
    }
    window->show();
    try {
        window->RefreshDebugInfo();
    } catch (const EDBError &e) {
        // An error that comes from the call having already ended is not worth a box.
        if (!window->settled(e))
            ShowCurrentException();
    } catch (...) {
        ShowCurrentException();
    }
    window->caretToLine();
    return window;
}

TfrmDebug::TfrmDebug(TfrmExecProc *AOwner, TfrmObject *OwnerForm)
    : QWidget(nullptr, Qt::Window | Qt::Tool | Qt::WindowStaysOnTopHint), FExec(AOwner), FOwner(OwnerForm)
{
    // A window of its own beside the frame, which stays disabled during the run.
    setObjectName(QStringLiteral("frmDebug"));
    // Closing only hides the window; deleting it is left to the code that holds it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("デバッグ実行"));
    if (frmMain && frmMain->imgMain)
        setWindowIcon(frmMain->imgMain->Icon(43));
    qryDebug = new TDBQuery(this);
    qryDebug->setObjectName(QStringLiteral("qryDebug"));
    // The query shares the session that attaches, because FSessionID is the handle which that
    // session received.
    qryDebug->SetConnection(&FOwner->dbsBG2);
    // The controls come first: the stored layout is applied to the two splitters created here.
    createControls();
    LoadFormLayout();
}

TfrmDebug::~TfrmDebug()
{
    SaveFormLayout();
}

void TfrmDebug::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto image = [](TktImageList *List, int Index) {
        return List ? List->Icon(Index) : QIcon();
    };
    TktImageList *buttons = frmMain ? frmMain->imgButton : nullptr;
    TktImageList *images = frmMain ? frmMain->imgMain : nullptr;
    // Fills the member passed by reference and also adds the action to the window itself, so that
    // it belongs to the window and not just to a tool bar or menu.
    const auto action = [this](QAction *&Action, const char *Name, const QString &Caption, const QString &Hint,
                               const QIcon &Icon, auto Slot) {
        Action = new QAction(Icon, Caption, this);
        Action->setObjectName(QLatin1String(Name));
        Action->setToolTip(Hint);
        Action->setStatusTip(Hint);
        connect(Action, &QAction::triggered, this, Slot);
        addAction(Action);
    };
    // The number handed to ContinueProgram selects the kind of step: 1 runs on, 2 steps, 3 steps
    // into calls, 4 runs until the return to the caller. Only 1 gets special treatment there.
    action(actExec, "actExec", QStringLiteral("実行(&E)"), QStringLiteral("継続して実行"), image(buttons, 28),
           [this] { ContinueProgram(1); });
    action(actNextLine, "actNextLine", QStringLiteral("ステップ(&S)"), QStringLiteral("ステップ実行"),
           image(buttons, 83), [this] { ContinueProgram(2); });
    action(actAnyCall, "actAnyCall", QStringLiteral("トレース(&T)"), QStringLiteral("トレース実行"),
           image(buttons, 84), [this] { ContinueProgram(3); });
    action(actAnyReturn, "actAnyReturn", QStringLiteral("戻る(&R)"), QStringLiteral("呼び出し元に戻るまで実行"),
           image(buttons, 85), [this] { ContinueProgram(4); });
    action(actAbort, "actAbort", QStringLiteral("中断(&A)"), QStringLiteral("処理を中断"), image(buttons, 42),
           [this] { actAbortExecute(); });
    action(actSetBreakPoint, "actSetBreakPoint", QStringLiteral("ブレークポイントを追加"),
           QStringLiteral("ブレークポイントを追加"), image(images, 39), [this] { actSetBreakPointExecute(); });
    action(actDeleteBreakPoint, "actDeleteBreakPoint", QStringLiteral("ブレークポイントを解除"),
           QStringLiteral("ブレークポイントを解除"), image(images, 40), [this] { actDeleteBreakPointExecute(); });
    action(actDeleteBreakPointAll, "actDeleteBreakPointAll", QStringLiteral("すべてのブレークポイントを解除"),
           QStringLiteral("すべてのブレークポイントを解除"), image(images, 117),
           [this] { actDeleteBreakPointAllExecute(); });

    auto *bars = new QWidget(this);
    auto *barsLayout = new QHBoxLayout(bars);
    barsLayout->setContentsMargins(0, 0, 0, 0);
    tolCmd = new QToolBar(bars);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QAction *a : {actExec, actNextLine, actAnyCall, actAnyReturn, actAbort})
        tolCmd->addAction(a);
    // The abort button reads as the end of the debugging.
    if (auto *abortButton = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actAbort))) {
        abortButton->setObjectName(QStringLiteral("btnAbort"));
        abortButton->setText(QStringLiteral("終了(&X)"));
    }
    WidenToolButtons(tolCmd);
    tolBreak = new QToolBar(bars);
    tolBreak->setObjectName(QStringLiteral("tolBreak"));
    for (QAction *a : {actSetBreakPoint, actDeleteBreakPoint, actDeleteBreakPointAll})
        tolBreak->addAction(a);
    barsLayout->addWidget(tolCmd);
    barsLayout->addWidget(tolBreak);
    barsLayout->addStretch(1);
    layout->addWidget(bars);

    splSource = new QSplitter(Qt::Vertical, this);
    splSource->setObjectName(QStringLiteral("splSource"));
    txtSource = new TktMemo(splSource);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    ApplyControlSettings(txtSource);
    txtSource->SetReadOnly(true);
    popSource = new QMenu(this);
    popSource->setObjectName(QStringLiteral("popSource"));
    if (frmMain) {
        for (const char *name : {"actEditCopy", "actEditSelectAll"})
            if (QAction *a = frmMain->findChild<QAction *>(QLatin1String(name)))
                popSource->addAction(a);
    }
    popSource->addSeparator();
    popSource->addAction(actSetBreakPoint);
    popSource->addAction(actDeleteBreakPoint);
    txtSource->SetPopupMenu(popSource);
    // Mouse events of a scrolling widget arrive at its viewport, so the filter for the margin
    // clicks has to sit there and not on the memo.
    txtSource->viewport()->installEventFilter(this);

    splBottom = new QSplitter(Qt::Horizontal, splSource);
    splBottom->setObjectName(QStringLiteral("splBottom"));
    grdVariable = new TktStringGrid(splBottom);
    grdVariable->setObjectName(QStringLiteral("grdVariable"));
    grdVariable->SetColCount(3);
    grdVariable->SetFixedCols(0);
    grdVariable->SetFixedRows(1);
    grdVariable->SetRowCount(1);
    grdVariable->SetHeader({QStringLiteral("変数名"), QStringLiteral("型"), QStringLiteral("値")});
    grdVariable->SetColWidths(ColName, 80);
    grdVariable->SetColWidths(ColType, 100);
    grdVariable->SetColWidths(ColValue, 100);
    grdVariable->SetGridMode(geAccess);
    grdVariable->SetOptions(grdVariable->Options() | goColSizing);
    // The grid knows editing only as an option of the whole grid, so it is switched anew for each
    // cell that gets selected.
    grdVariable->OnSelectCell = [](TktStringGrid *Grid, int ACol, int ARow, bool &) {
        SetCellEditing(Grid, VariableEditable(Grid, ACol, ARow));
    };
    grdVariable->OnSetEditText = [this](TktStringGrid *, int ACol, int ARow, const QString &Value) {
        if (ACol != ColValue || ARow < 1)
            return;
        // The grid is still closing its editor: the deposit reloads the rows afterwards.
        QTimer::singleShot(0, this, [this, ARow, Value] { DepositValue(ARow, Value); });
    };
    txtLog = new TktMemo(splBottom);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    ApplyControlSettings(txtLog);
    txtLog->SetReadOnly(true);
    splBottom->addWidget(grdVariable);
    splBottom->addWidget(txtLog);
    splBottom->setStretchFactor(0, 1);
    splSource->addWidget(txtSource);
    splSource->addWidget(splBottom);
    splSource->setStretchFactor(0, 1);
    layout->addWidget(splSource, 1);
    resize(720, 560);
    splSource->setSizes({360, 200});
    splBottom->setSizes({440, 280});
}

// Opens the background session if needed, attaches to the call waiting at BreakId and keeps the
// handle in FSessionID. On failure FExec is told first, then Abort leaves by exception, which
// Create catches to delete the window.
void TfrmDebug::AttachTarget(int BreakId)
{
    TDBConnection &session = FOwner->dbsBG2;
    if (!session.Connected()) {
        session.SetParams(BackgroundSessionParams(FOwner->dbsMain));
        // The debugger's statements wait while the call runs; the windows keep working
        // meanwhile, and a statement the user starts then finds the window busy.
        session.SetWaitHook([] {
            // These events can re-enter the window during a wait, for example with a click on a
            // step button or in the margin. That is why the actions return at once while Busy().
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return false;
        });
        try {
            session.Open();
            // A step waits as long as the program runs to its next stop: a statement
            // timeout of the role or the database would cut that wait short.
            session.ExecSQL(QStringLiteral("SET statement_timeout TO 0"));
        } catch (const EDBError &) {
            // Told below as the failure to attach.
        }
    }
    bool attached = false;
    if (session.Connected()) {
        // FExec gets the backend's process id before the attach request goes out, not after it.
        FExec->DebuggerAttached(session.BackendPID());
        try {
            FSessionID = scalar(QString::fromUtf16(debugsql::Attach), {BreakId}).toInt();
            attached = true;
        } catch (const EDBError &) {
        }
    }
    if (!attached) {
        FExec->AttachFailed();
        Abort();
    }
}

// Runs one request on the debugger's session under a busy guard. A failure is checked for a broken
// exchange and then thrown again, so each caller decides whether to show it.
QVariant TfrmDebug::scalar(const QString &Sql, const QVariantList &Params)
{
    const TBusy busy(this);
    try {
        return FOwner->dbsBG2.ExecSQLScalar(Sql, Params);
    } catch (const EDBError &e) {
        noteInterruption(e);
        throw;
    }
}

// Takes no busy guard of its own: the callers hold one, which also covers their reading of the
// rows. On failure the query is closed, so that it can take another statement.
void TfrmDebug::openDebugQuery()
{
    try {
        qryDebug->Open();
    } catch (const EDBError &e) {
        qryDebug->Close();
        noteInterruption(e);
        throw;
    }
}

// Counts only while the call is going; after its end there is no answer left to be confused with a
// later one. Once FExchangeLost is set, running() is false and the actions send no further
// requests.
void TfrmDebug::noteInterruption(const EDBError &Error)
{
    // The request went out and its answer is still to come: the next request would read
    // it as its own. Nothing more is asked on this exchange.
    if (debugsql::IsWaitInterrupted(Error.Message()) && callGoing())
        FExchangeLost = true;
}

// Returns true when the error needs no message from the caller: the exchange is lost (told here,
// once), the run is over, or the server reports the target gone. It is not a pure test, since a
// lost exchange is wound up on the way.
bool TfrmDebug::settled(const EDBError &Error)
{
    if (FExchangeLost) {
        endLostExchange();
        return true;
    }
    return !running() || debugsql::IsTargetGone(Error.Message());
}

void TfrmDebug::endLostExchange()
{
    if (FLostTold)
        return;
    // Set before the box opens, because events run under the box and a second error arriving then
    // must not tell and cancel again.
    FLostTold = true;
    showError(QStringLiteral("デバッガと実行中のプログラムとのやり取りが途切れました"
                             "（サーバーでの待機が割り込みで中断されました）。\r\n"
                             "デバッグ実行を終了します。"),
              true);
    // Asked after the box and not before, as the run may have moved on while it was open.
    if (!FExec)
        return;
    // From here on callGoing() is false, so errors caused by the cancel and the closed session
    // count as settled.
    FExec->wExecStatus = TfrmExecProc::esError;
    // The call may stand at a stop, waiting for a request on the debugger's connection:
    // closing that session ends the wait; a call between two stops is cancelled.
    FExec->CancelDebugCall();
    FOwner->dbsBG2.Close();
}

// Sent ahead of a step and ahead of fetching a late answer. The first failure clears
// FFlushStatistics, so a server that refuses is not asked again at every step.
void TfrmDebug::flushStatistics()
{
    if (!FFlushStatistics)
        return;
    const TBusy busy(this);
    try {
        FOwner->dbsBG2.ExecSQLScalar(QString::fromUtf16(debugsql::FlushStatistics), {});
    } catch (const EDBError &) {
        // A server before 15, or a user without the right: steps go on without it.
        FFlushStatistics = false;
    }
}

// The statement returns when the call has reached its next stop. If the wait is interrupted while
// the call goes on, the step has still been delivered, and a second request collects its answer
// instead of repeating the step.
void TfrmDebug::step(int BreakFlag)
{
    flushStatistics();
    {
        const TBusy busy(this);
        try {
            // Not sent through scalar(), which would mark the exchange as lost on an interruption
            // that can still be repaired here. The request for the late answer does use scalar(),
            // so a second interruption is final.
            FOwner->dbsBG2.ExecSQLScalar(debugsql::StepStatement(BreakFlag), {FSessionID});
            return;
        } catch (const EDBError &e) {
            if (!debugsql::IsWaitInterrupted(e.Message()) || !callGoing())
                throw;
        }
    }
    // The step reached the call, which moves on to its next stop: the stop is taken as
    // the step's answer before anything else is asked.
    flushStatistics();
    scalar(QString::fromUtf16(debugsql::StepAnswer), {FSessionID});
}

// Looks at the call alone and ignores a lost exchange; noteInterruption needs exactly that. The
// actions ask running(), which also demands a usable exchange.
bool TfrmDebug::callGoing() const
{
    return FExec && FExec->wExecStatus == TfrmExecProc::esRunning && !FExec->CallEnded();
}

bool TfrmDebug::running() const
{
    return callGoing() && !FExchangeLost;
}

void TfrmDebug::GetStackInfo()
{
    const TBusy busy(this);
    qryDebug->SetSQL(QString::fromUtf16(debugsql::Stack));
    qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
    openDebugQuery();
    // The stopped program first, then each program that called it.
    FFrames.clear();
    for (; !qryDebug->Eof(); qryDebug->Next()) {
        TStackInfo frame;
        // Read as text and widened to 64 bits, because an oid is unsigned and can exceed
        // 2147483647, the limit of a signed 32-bit integer.
        frame.Oid = qryDebug->Fields(0)->AsString().toLongLong();
        frame.TargetName = qryDebug->Fields(1)->AsString();
        frame.Line = qryDebug->Fields(2)->AsString().toInt();
        frame.Args = qryDebug->Fields(3)->AsString();
        FFrames << frame;
    }
    qryDebug->Close();
    // With no rows the previous FStackInfo stays, and RefreshDebugInfo then logs it as the only
    // frame.
    if (!FFrames.isEmpty())
        FStackInfo = FFrames.first();
}

// The stack has to be read first: it gives the program whose source is wanted and the line to
// mark. The source is fetched only when the stop lies in another program than the one displayed.
void TfrmDebug::RefreshDebugInfo()
{
    GetStackInfo();
    if (FCurrentOid != FStackInfo.Oid) {
        QString source;
        {
            const TBusy busy(this);
            qryDebug->SetSQL(QString::fromUtf16(debugsql::Source));
            qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
            qryDebug->ParamByName(QStringLiteral("oid")).SetAsLargeInt(FStackInfo.Oid);
            openDebugQuery();
            if (!qryDebug->Eof())
                source = qryDebug->FieldByName(QStringLiteral("src"))->AsString();
            qryDebug->Close();
        }
        txtSource->SetReadOnly(false);
        txtSource->SetText(source);
        txtSource->SetReadOnly(true);
    }
    // Set only after the source has arrived. If the query throws, the old oid remains and the next
    // refresh fetches the source again.
    FCurrentOid = FStackInfo.Oid;
    txtSource->setFocus();
    showMarks();
    GetVariables();
    txtLog->SetReadOnly(false);
    txtLog->SetText(debugsql::StackLogLines(FFrames.isEmpty() ? QList<TStackInfo>{FStackInfo} : FFrames)
                        .join(QLatin1Char('\n')));
    txtLog->SetReadOnly(true);
}

void TfrmDebug::showMarks()
{
    const TRowMarks current = RowMark(rm1), breakpoint = RowMark(rm2);
    for (int row = 0; row < txtSource->ListCount(); ++row) {
        TRowMarks marks = txtSource->ListRowMarks(row) & ~(current | breakpoint);
        if (running() && row == FStackInfo.Line - 1)
            marks |= current;
        if (FBreak.contains(debugsql::BreakKey(FStackInfo.Oid, row + 1)))
            marks |= breakpoint;
        txtSource->SetListRowMarks(row, marks);
    }
    txtSource->viewport()->update();
}

// Reads the variables of the stopped program into the grid, keeping the user's cell. The guard
// restores the cell, its editability and the edit handler on every way out, including a failed
// query.
void TfrmDebug::GetVariables()
{
    const TBusy busy(this);
    // The handler is taken off while the rows are rebuilt; otherwise closing the editor or filling
    // cells could be taken for input and deposited as a new value.
    const auto handler = std::exchange(grdVariable->OnSetEditText, {});
    const int col = grdVariable->Col(), row = grdVariable->Row();
    const auto restore = qScopeGuard([this, &handler, col, row] {
        // The user stays on the cell they were on, and that cell's own rule decides
        // whether it can be edited.
        if (row >= 1 && row < grdVariable->RowCount())
            grdVariable->FocusCell(col, row);
        SetCellEditing(grdVariable, VariableEditable(grdVariable, grdVariable->Col(), grdVariable->Row()));
        grdVariable->OnSetEditText = handler;
    });
    grdVariable->SetEditorMode(false);
    // While the rows are read again the grid makes a cell of its own choice current (the
    // first name) and would open its editor there.
    SetCellEditing(grdVariable, false);
    // Leaves just the header; each variable then appends its row, so the first one lands in row 1.
    grdVariable->SetRowCount(1);
    qryDebug->SetSQL(QString::fromUtf16(debugsql::Variables));
    qryDebug->ParamByName(QStringLiteral("sessionid")).SetAsInteger(FSessionID);
    openDebugQuery();
    for (; !qryDebug->Eof(); qryDebug->Next()) {
        const int row = grdVariable->RowCount();
        grdVariable->SetRowCount(row + 1);
        grdVariable->SetCells(ColName, row, qryDebug->FieldByName(QStringLiteral("name"))->AsString());
        grdVariable->SetCells(ColType, row, qryDebug->FieldByName(QStringLiteral("dtype"))->AsString());
        grdVariable->SetCells(ColValue, row, qryDebug->FieldByName(QStringLiteral("value"))->AsString());
        grdVariable->SetObjects(ColValue, row, qryDebug->FieldByName(QStringLiteral("isconst"))->AsBoolean());
    }
    qryDebug->Close();
}

// A line of 0 or one beyond the text, as with an empty source, leaves the caret where it is.
void TfrmDebug::caretToLine()
{
    if (FStackInfo.Line > 0 && FStackInfo.Line <= txtSource->ListCount())
        txtSource->SetRowCol(FStackInfo.Line - 1, 0);
}

void TfrmDebug::ContinueProgram(int BreakFlag)
{
    if (!running() || Busy())
        return;
    // While the program runs it stands at no line, so the current mark goes before the wait and
    // comes back with the refresh.
    if (FStackInfo.Line > 0 && FStackInfo.Line <= txtSource->ListCount()) {
        txtSource->SetListRowMarks(FStackInfo.Line - 1, txtSource->ListRowMarks(FStackInfo.Line - 1) & ~RowMark(rm1));
        txtSource->viewport()->update();
    }
    // Repeats only for flag 1. Continuing from program 100, a stop in program 200 without a
    // breakpoint sends another step; 'before' is then 200, so a further stop in program 200 ends
    // the loop.
    for (;;) {
        const qint64 before = FStackInfo.Oid;
        try {
            const TBusy busy(this);
            for (QAction *a : {actExec, actNextLine, actAnyCall, actAnyReturn})
                a->setEnabled(false);
            // Enables the buttons again on success and on exception alike. Declared after the busy
            // guard, it runs before that guard is released.
            const auto enable = qScopeGuard([this] {
                for (QAction *a : {actExec, actNextLine, actAnyCall, actAnyReturn})
                    a->setEnabled(true);
            });
            step(BreakFlag);
        } catch (const EDBError &e) {
            // The call has ended (normally or aborted) while the debugger waited for it:
            // its end closes this window.
            if (!settled(e))
                showError(ExceptionMessage(e), false);
            return;
        }
        try {
            RefreshDebugInfo();
        } catch (const EDBError &e) {
            if (!settled(e))
                showError(ExceptionMessage(e), false);
            return;
        }
        caretToLine();
        // Continuing passes over stops in other programs that are not at a breakpoint of ours.
        if (BreakFlag != 1 || FStackInfo.Oid == before ||
            FBreak.contains(debugsql::BreakKey(FStackInfo.Oid, FStackInfo.Line)) || !running())
            return;
    }
}

void TfrmDebug::actAbortExecute()
{
    if (!FExec)
        return;
    {
        const TBusy busy(this);
        if (ShowMessageBox(QStringLiteral("デバッグを終了しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
    }
    // Asked again after the answer, as the call may have ended while the question was open.
    if (running())
        AbortTarget();
}

// Ends the call by a request when it stands at a stop, otherwise by cancelling it. While a step is
// waiting, the session is taken and no request can be sent, so only the cancel is left.
void TfrmDebug::AbortTarget()
{
    // Set first, so that the errors which follow from the abort count as settled, and an
    // interruption of the request below is not taken for a lost exchange.
    FExec->wExecStatus = TfrmExecProc::esError;
    if (!Busy() && !FExchangeLost) {
        try {
            scalar(QString::fromUtf16(debugsql::AbortTarget), {FSessionID});
            return;
        } catch (const EDBError &) {
            // The call is no longer at a stop: it is cancelled instead.
        }
    }
    // The call runs between two stops (a step of ours waits for it): it is cancelled.
    FExec->CancelDebugCall();
}

// Ends a call that waits for a debugger without needing a window: it attaches on the given session
// and aborts with the handle it gets back. The result is false if either request fails, and the
// caller then has to stop the call in another way.
bool AbortWaitingCall(TDBConnection &Session, int BreakId)
{
    try {
        const QVariant handle = Session.ExecSQLScalar(QString::fromUtf16(debugsql::Attach), {BreakId});
        Session.ExecSQLScalar(QString::fromUtf16(debugsql::AbortTarget), {handle.toInt()});
        return true;
    } catch (const EDBError &) {
        return false;
    }
}

void TfrmDebug::actSetBreakPointExecute()
{
    if (!running() || Busy())
        return;
    const int line = txtSource->Row() + 1;
    const QString key = debugsql::BreakKey(FStackInfo.Oid, line);
    if (FBreak.contains(key))
        return;
    try {
        scalar(QString::fromUtf16(debugsql::SetBreakpoint), {FSessionID, FCurrentOid, line});
    } catch (const EDBError &e) {
        // Called for its effect: it winds up a lost exchange. Other errors are dropped without a
        // message, and the breakpoint is not recorded.
        settled(e);
        return;
    }
    // Recorded only after the server has accepted it, so that the marks and the stop test of
    // ContinueProgram rest on breakpoints that were really set.
    FBreak << key;
    refreshQuietly();
}

void TfrmDebug::actDeleteBreakPointExecute()
{
    if (!running() || Busy())
        return;
    const int line = txtSource->Row() + 1;
    const QString key = debugsql::BreakKey(FStackInfo.Oid, line);
    if (!FBreak.contains(key))
        return;
    try {
        scalar(QString::fromUtf16(debugsql::DropBreakpoint), {FSessionID, FCurrentOid, line});
    } catch (const EDBError &e) {
        settled(e);
        return;
    }
    FBreak.removeAll(key);
    refreshQuietly();
}

void TfrmDebug::actDeleteBreakPointAllExecute()
{
    if (!running() || Busy())
        return;
    int answer;
    {
        const TBusy busy(this);
        answer = ShowMessageBox(QStringLiteral("すべてのブレークポイントを解除しますか？"),
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    }
    try {
        if (answer == IDYES) {
            // The colon belongs to the prefix: "12:" must not match the key "123:5" of another
            // program.
            const QString prefix = QString::number(FStackInfo.Oid) + QLatin1Char(':');
            // Walks over a copy, because FBreak loses entries inside the loop.
            for (const QString &key : QStringList(FBreak)) {
                if (!key.startsWith(prefix))
                    continue;
                scalar(QString::fromUtf16(debugsql::DropBreakpoint),
                       {FSessionID, key.section(QLatin1Char(':'), 0, 0).toLongLong(),
                        key.section(QLatin1Char(':'), 1).toInt()});
                // Taken out one by one after each request, so a failure halfway leaves the
                // breakpoints that are still set on record.
                FBreak.removeAll(key);
            }
        }
    } catch (const EDBError &e) {
        if (!settled(e))
            showError(ExceptionMessage(e), false);
    }
    refreshQuietly();
}

// Refreshes after a breakpoint change and does nothing once the run is over. It is quiet only
// about errors that settled accepts; others are shown.
void TfrmDebug::refreshQuietly()
{
    try {
        if (running())
            RefreshDebugInfo();
    } catch (const EDBError &e) {
        if (!settled(e))
            showError(ExceptionMessage(e), false);
    }
}

// Arrives by timer after the edit, so the state is checked afresh: the run may have ended, a step
// may have begun, or the rows may have changed. The header row and constants are refused as well.
void TfrmDebug::DepositValue(int Row, const QString &Value)
{
    if (!running() || Busy() || Row < 1 || Row >= grdVariable->RowCount() || grdVariable->Objects(ColValue, Row).toBool())
        return;
    const QString name = grdVariable->Cells(ColName, Row);
    bool stored = false;
    try {
        const QString answer =
            scalar(QString::fromUtf16(debugsql::Deposit), {FSessionID, name, -1, Value})
                .toString();
        // The truth value may come as the server's "t" or as a converted boolean, whose text is
        // "true".
        stored = answer == QLatin1String("t") || answer == QLatin1String("true");
    } catch (const EDBError &e) {
        if (!settled(e))
            showError(ExceptionMessage(e), true);
    }
    if (!running())
        return;
    try {
        // Read again even after a refusal, so that the grid shows the value the program holds and
        // not the text just typed.
        GetVariables();
    } catch (const EDBError &e) {
        if (!settled(e))
            showError(ExceptionMessage(e), false);
    }
    if (!stored) {
        grdVariable->setFocus();
        grdVariable->FocusCell(ColValue, Row);
    }
}

void TfrmDebug::showError(const QString &Message, bool Warning)
{
    // The box lets the run's end through: it must not take the window away meanwhile.
    const TBusy busy(this);
    ShowMessageBox(Message, Warning ? MB_ICONWARNING : MB_ICONERROR);
}

void TfrmDebug::CloseByRun()
{
    // Must precede close(): without it closeEvent would ignore the close and ask the user about
    // aborting instead.
    FCanClose = true;
    close();
}

void TfrmDebug::closeEvent(QCloseEvent *Event)
{
    if (FCanClose) {
        Event->accept();
        return;
    }
    // The window closes with the run: the user's close asks to abort it.
    Event->ignore();
    actAbortExecute();
}

bool TfrmDebug::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == txtSource->viewport() && Event->type() == QEvent::MouseButtonRelease &&
        txtSource->CursorState() == mcLeftMargin) {
        // A click in the left margin toggles the breakpoint of the caret's row.
        const int line = txtSource->Row() + 1;
        if (FBreak.contains(debugsql::BreakKey(FStackInfo.Oid, line)))
            actDeleteBreakPointExecute();
        else
            actSetBreakPointExecute();
        // Drops any selection left by the click in the margin. The event then goes on to the
        // default handling and is not consumed.
        txtSource->SetSelLength(0);
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfrmDebug::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    fitValueColumn();
}

void TfrmDebug::fitValueColumn()
{
    // The value column takes what the other two leave: a viewport of 440 with columns of 80 and
    // 100 gives 440 - 180 - 3 = 257. At 20 or less the column keeps its width.
    const int width = grdVariable->viewport()->width() - grdVariable->ColWidths(ColName) - grdVariable->ColWidths(ColType) - 3;
    if (width > 20)
        grdVariable->SetColWidths(ColValue, width);
}

void TfrmDebug::LoadFormLayout()
{
    TktRegistry reg;
    if (!reg.OpenKeyReadOnly(RegRoot + LayoutKey))
        return;
    if (reg.GetInteger(QStringLiteral("WindowState"), 0) == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        ReadWindowSize(reg, *this);
    const int bottom = reg.GetInteger(QStringLiteral("BottomHeight"), -1);
    if (bottom > 0) {
        // The stored height is given to the lower part and the rest to the source: of a total of
        // 560 with 150 stored, 410 remain. If the stored height exceeds the total, the source
        // still gets 1 and not a negative size.
        const int total = splSource->sizes().value(0) + splSource->sizes().value(1);
        splSource->setSizes({std::max(total - bottom, 1), bottom});
    }
    const int log = reg.GetInteger(QStringLiteral("LogWidth"), -1);
    if (log > 0) {
        const int total = splBottom->sizes().value(0) + splBottom->sizes().value(1);
        splBottom->setSizes({std::max(total - log, 1), log});
    }
}

// Runs from the destructor, so an exception must not leave it.
void TfrmDebug::SaveFormLayout()
{
    try {
        TktRegistry reg;
        if (!reg.OpenKey(RegRoot + LayoutKey, true))
            return;
        // States other than maximized are stored as 0, so the window reopens at its normal size.
        reg.WriteInteger(QStringLiteral("WindowState"), StoredWindowState(*this) == 2 ? 2 : 0);
        WriteWindowSize(reg, *this);
        reg.WriteInteger(QStringLiteral("BottomHeight"), splBottom->height());
        reg.WriteInteger(QStringLiteral("LogWidth"), txtLog->width());
    } catch (const std::exception &) {
        // The layout is a convenience.
    }
}
