// The script execution window: its run, its states (running, stopped, ended, closed),
// the batched log and its layout under GUI\LOG.
#include "relations/fddlexec.h"

#include "connection/fobject.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "editor/edtprop.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "relations/ddlscript.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QString layoutKey()
{
    return RegRoot + QStringLiteral("\\GUI\\LOG");
}

constexpr int HelpContext = 50700;
constexpr int WindowImage = 10;
constexpr QSize DesignSize(560, 420);
// The log is painted at most this often while a script runs: a long script's thousands of
// lines cost one edit per interval, not one per line.
constexpr int LogIntervalMs = 100;

const QString CancelCaption = QStringLiteral("中止(&A)");
const QString EndCaption = QStringLiteral("終了(&X)");

// The log shows plain text: every colour of the scheme is the text colour, and no
// bracket pair colours a comment or a string.
void MakePlainLog(TktMemo *Log)
{
    TEditorColors *colors = Log->View()->Colors();
    const auto plain = [Log](TFountainColor *color) { color->SetColor(Log->FontColor()); };
    plain(colors->Ank());
    plain(colors->Comment());
    plain(colors->DBCS());
    plain(colors->Int());
    plain(colors->Str());
    plain(colors->Symbol());
    plain(colors->Reserve());
    Log->View()->Brackets()->Clear();
}

} // namespace

QPointer<TfrmDDLExec> TfrmDDLExec::FCurrent;
int TfrmDDLExec::FErrorCount = 0;

TfrmDDLExec::TfrmDDLExec()
    : QWidget(nullptr, Qt::Window)
{
    // No parent: the frame window is disabled while this window exists, and a disabled
    // parent would disable it (and the message boxes it shows) as well.
    setObjectName(QStringLiteral("frmDDLExec"));
    setWindowTitle(QStringLiteral("スクリプト実行"));
    setProperty("HelpContext", HelpContext);
    resize(DesignSize);

    txtLog = new TktMemo(this);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->SetReadOnly(true);
    chkErrorStop = new QCheckBox(QStringLiteral("エラー発生時に処理を中断する"), this);
    chkErrorStop->setObjectName(QStringLiteral("chkErrorStop"));
    chkErrorStop->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("継続(&U)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(CancelCaption, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    tmrLog = new QTimer(this);
    tmrLog->setObjectName(QStringLiteral("tmrLog"));
    tmrLog->setInterval(LogIntervalMs);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(chkErrorStop);
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtLog, 1);
    layout->addLayout(bottom);

    connect(btnOK, &QPushButton::clicked, this, &TfrmDDLExec::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDDLExec::btnCancelClick);
    // 中止 stops a statement that waits for the server (a lock held by another session).
    AllowDuringWait(btnCancel);
    // While a statement waits for the server, the wait hook keeps events flowing; the
    // statement's lines reach the screen through this timer.
    connect(tmrLog, &QTimer::timeout, this, &TfrmDDLExec::FlushLog);
}

TfrmDDLExec::~TfrmDDLExec()
{
    // A window freed without its close (the program ending) still gives the frame back.
    FormClose();
}

TfrmDDLExec *TfrmDDLExec::Current()
{
    return FCurrent.data();
}

int TfrmDDLExec::ErrorCount()
{
    return FErrorCount;
}

void TfrmDDLExec::ShowWindow(TfrmObject *AOwner, const QStringList &ASQL, TDBConnection *Session)
{
    WaitProc();
    auto *w = new TfrmDDLExec;
    FCurrent = w;
    if (frmMain) {
        w->FMainCursor = frmMain->cursor();
        frmMain->setCursor(Qt::WaitCursor);
        frmMain->setEnabled(false);
        w->setWindowIcon(frmMain->imgMain->Icon(WindowImage));
        // Kept above the frame window like a window it owns.
        w->winId();
        if (QWindow *main = frmMain->windowHandle())
            w->windowHandle()->setTransientParent(main);
    }
    ApplyControlSettings(w->txtLog);
    MakePlainLog(w->txtLog);
    w->FOwner = AOwner;
    w->FSession = Session;
    w->FSQL = ASQL;
    w->FPos = 0;
    FErrorCount = 0;
    // Centred on the frame window unless a place was kept.
    if (frmMain)
        w->move(frmMain->frameGeometry().center() - w->rect().center());
    RestoreWindowPlacement(layoutKey(), *w);
    w->show();
    w->Run();
}

void TfrmDDLExec::WaitProc()
{
    while (QPointer<TfrmDDLExec> w = FCurrent) {
        // Closing the program ends the wait by the window's close (asking as it asks), and
        // the program closes once the callers have returned.
        const TWindowWait wait([w](bool Ask) {
            if (!w || w->FClosed)
                return true;
            if (!Ask)
                w->FEndProc = true;
            return w->close();
        });
        QEventLoop loop;
        connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        if (w) {
            // Only the program's end stops the loop while the window is there: every
            // loop then returns at once, and waiting on would never end.
            w->FEndProc = true;
            w->close();
            return;
        }
    }
}

void TfrmDDLExec::UnitRolledBack()
{
    TfrmDDLExec *w = FCurrent;
    if (!w || w->FClosed)
        return;
    w->FRolledBack = true;
    w->btnOK->setEnabled(false);
    // Inside the user's transaction the unit was a savepoint: the transaction goes on.
    const TDBConnection *session = w->Session();
    w->Log(RolledBackLogLines(session && session->Connected() && session->InTransaction()));
    w->FlushLog();
    if (!w->FEndProc) {
        w->FEndProc = true;
        w->btnCancel->setText(EndCaption);
        w->btnCancel->setFocus();
    }
}

void TfrmDDLExec::btnOKClick()
{
    if (FRolledBack || Running())
        return;
    try {
        Run();
    } catch (const EAbort &) {
        // The stop is in the log; nobody waits for this run's outcome.
    }
}

void TfrmDDLExec::btnCancelClick()
{
    close();
}

void TfrmDDLExec::Run()
{
    btnOK->setEnabled(false);
    ++FRunDepth;
    tmrLog->start();
    const auto leave = qScopeGuard([this] {
        FlushLog();
        if (--FRunDepth == 0) {
            tmrLog->stop();
            if (FClosed)
                FreeWhenIdle();
        }
    });
    QElapsedTimer sincePaint;
    sincePaint.start();
    while (FPos < FSQL.size()) {
        if (FClosing)
            throw EAbort();
        const QString statement = TakeScriptStatement(FSQL, FPos);
        if (statement.isEmpty())
            continue;
        Log(StatementLogLines(statement));
        try {
            RunStatement(statement);
            Log(SuccessLogLines());
        } catch (const std::exception &e) {
            Log(ErrorLogLines(ExceptionMessage(e)));
            ++FErrorCount;
            // Inside a transaction the server refuses every statement after a failure
            // until the rollback, so the rest can only fail: the run stops whatever the
            // box says, and only closing is offered.
            const bool aborted = SessionAborted();
            if (aborted)
                Log(TransactionAbortedLogLines());
            if (!FClosing && (aborted || chkErrorStop->isChecked())) {
                FlushLog();
                btnOK->setEnabled(!FRolledBack && !aborted);
                (btnOK->isEnabled() ? btnOK : btnCancel)->setFocus();
                throw EAbort();
            }
        }
        // Between statements the window answers its buttons and repaints, but not after
        // every statement: that would cost more than a quick statement itself.
        if (sincePaint.elapsed() >= LogIntervalMs) {
            FlushLog();
            QCoreApplication::processEvents();
            sincePaint.restart();
        }
    }
    // A close confirmed during the last statement still gives the caller the abort: the
    // user asked to stop, so the unit must not be committed.
    if (FClosing)
        throw EAbort();
    SetEnded();
}

void TfrmDDLExec::RunStatement(const QString &Statement)
{
    if (!FOwner)
        throw EDBError::connection(dbmsg::connectionLost());
    if (FSession)
        FSession->ExecSQL(Statement);
    else
        FOwner->ExecuteSQL(Statement);
}

TDBConnection *TfrmDDLExec::Session() const
{
    return FSession ? FSession : (FOwner ? FOwner->MainConnection() : nullptr);
}

bool TfrmDDLExec::SessionAborted() const
{
    const TDBConnection *session = Session();
    return session && session->TransactionStatus() == TDBTxStatus::Failed;
}

void TfrmDDLExec::SetEnded()
{
    Log(CompletionLogLines(FErrorCount));
    FlushLog();
    btnCancel->setText(EndCaption);
    btnCancel->setFocus();
    FEndProc = true;
    if (FErrorCount == 0 && Option.CloseDDL)
        close();
}

void TfrmDDLExec::Log(const QStringList &Lines)
{
    FPendingLog.append(Lines);
    if (!Running())
        FlushLog();
}

void TfrmDDLExec::FlushLog()
{
    if (FPendingLog.isEmpty() || FClosed)
        return;
    txtLog->setFocus();
    txtLog->Lines()->Add(FPendingLog.join(QStringLiteral("\r\n")));
    FPendingLog.clear();
    // The log is read-only: nothing to undo, and a long run must not keep a second copy.
    txtLog->EmptyUndoBuffer();
    txtLog->SetRowCol(txtLog->ListCount(), 0);
}

void TfrmDDLExec::closeEvent(QCloseEvent *Event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        Event->ignore();
        return;
    }
    Event->accept();
    FormClose();
    if (!Running())
        FreeWhenIdle();
}

void TfrmDDLExec::FormCloseQuery(bool &CanClose)
{
    if (FEndProc || FClosed)
        return;
    if (!AskStopWait()) {
        CanClose = false;
        return;
    }
    FEndProc = true;
    FClosing = true;
    // A statement waiting for the server (a lock another session holds) is cancelled:
    // it fails, the run stops, and the caller rolls its unit back.
    if (Running())
        if (TDBConnection *session = Session())
            session->Cancel();
}

void TfrmDDLExec::FormClose()
{
    if (FClosed)
        return;
    FClosed = true;
    FClosing = true;
    if (frmMain) {
        frmMain->setCursor(FMainCursor);
        frmMain->setEnabled(true);
    }
    StoreWindowPlacement(layoutKey(), *this);
}

void TfrmDDLExec::FreeWhenIdle()
{
    // Not deleteLater: a deferred delete waits for the event loop level that asked for
    // it, so a WaitProc nested deeper would never see the window go.
    QMetaObject::invokeMethod(
        qApp, [w = QPointer<TfrmDDLExec>(this)] { delete w.data(); }, Qt::QueuedConnection);
}
