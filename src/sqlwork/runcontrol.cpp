// The run of statements in a work window, shared by the SQL window and the script window.
#include "sqlwork/runcontrol.h"

#include "core/ktconnform.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "sqlwork/fsql.h"

#include <QTimer>

const TSQLHistoryHooks &SQLHistoryHooks();

TRunControl::TRunControl(TktConnForm *Window, std::function<TDBConnection *()> Session)
    : FWindow(Window),
      FSession(std::move(Session))
{
}

TRunControl::TScope::TScope(TRunControl &Control, std::function<void()> AfterRun)
    : FControl(&Control),
      FWindow(Control.FWindow),
      FAfterRun(std::move(AfterRun))
{
    Control.FRunning = true;
    Control.FStopRequested = false;
}

TRunControl::TScope::~TScope()
{
    // The window (and its control with it) may have gone while a statement waited.
    if (!FWindow)
        return;
    FControl->FRunning = false;
    FControl->FStopRequested = false;
    if (FAfterRun)
        FAfterRun();
    if (!FControl->FCloseAfterRun)
        return;
    QTimer::singleShot(0, FWindow, [window = FWindow] {
        if (window)
            window->CloseKeepingWork();
    });
}

void TRunControl::Stop()
{
    if (!FRunning)
        return;
    FStopRequested = true;
    if (TDBConnection *session = FSession ? FSession() : nullptr)
        session->Cancel();
}

void TRunControl::AllowCloseDuringRun(QWidget *ExitControl)
{
    if (ExitControl)
        AllowDuringWait(ExitControl);
    AllowCloseDuringWait(FWindow);
}

bool TRunControl::CloseQuery()
{
    if (!FRunning)
        return true;
    // Asked once: the window already closes when the cancelled run ends.
    if (FCloseAfterRun)
        return false;
    if (ShowMessageBox(QStringLiteral("処理を中断しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    // The question waited on the user: the run may have ended meanwhile.
    if (!FRunning)
        return true;
    Stop();
    FCloseAfterRun = true;
    return false;
}

bool TRunControl::StopForClose()
{
    if (!FRunning)
        return false;
    Stop();
    FCloseAfterRun = true;
    return true;
}

std::optional<bool> TRunControl::WriteHistory(const QString &Text)
{
    if (Option.SQLBuf <= 0 || !SQLHistoryHooks().Write)
        return std::nullopt;
    try {
        SQLHistoryHooks().Write(Text);
        return true;
    } catch (const std::exception &) {
        ShowMessageBox(QStringLiteral("ファイルのアクセスに失敗しました。OSの権限を見直してください。"),
                       MB_OK | MB_ICONERROR);
        return false;
    }
}
