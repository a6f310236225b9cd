// The frame's first paint: the layout restore, then the logon from the command line
// when it names a user, else through the logon dialog.
#include "core/fmaincmdline.h"

#include "core/fmain.h"

#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/ktreg.h"

#include <QScopeGuard>
#include <QTimer>

TCommandLineLogon ParseCommandLine(const QStringList &Args)
{
    TCommandLineLogon v;
    struct {
        const char *Prefix;
        QString TCommandLineLogon::*Field;
    } const prefixes[] = {
        {"/U=", &TCommandLineLogon::User},   {"/PS=", &TCommandLineLogon::Password},
        {"/D=", &TCommandLineLogon::Database}, {"/H=", &TCommandLineLogon::Host},
        {"/P=", &TCommandLineLogon::Port},   {"/S=", &TCommandLineLogon::Schema},
    };
    for (const QString &arg : Args) {
        const QString upper = arg.toUpper();
        for (const auto &p : prefixes) {
            const QString prefix = QString::fromLatin1(p.Prefix);
            if (upper.startsWith(prefix))
                v.*p.Field = arg.mid(prefix.size());
        }
    }
    return v;
}

void TfrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!FPainted)
        QTimer::singleShot(0, this, &TfrmMain::FormPaint);
}

void TfrmMain::FormPaint()
{
    if (FPainted)
        return;
    FPainted = true;
    DeferClipboardLook();
    // Queued behind the paints the logon leaves: the logged-on window shows first.
    const auto endDeferral = qScopeGuard(
        [this] { QMetaObject::invokeMethod(this, &TfrmMain::EndClipboardDeferral, Qt::QueuedConnection); });
    LoadFormLayout();
    const TCommandLineLogon cmd = ParseCommandLine(CommandLine);
    if (cmd.User.isEmpty()) {
        actDBLogonExecute();
        return;
    }
    // The frame is drawn by the connection's own wait, while the server is reached and
    // the password exchanged: drawn first, it would hold the connect back by as long.
    // What the logon stores (the dialog's and the window's layouts, the connection list,
    // the workspace) is written as one file, not a file for each.
    TRegistryBatch batch(Registry.hive());
    try {
        ShowLogonWindow({cmd.Host, cmd.Port, cmd.Database, cmd.Schema, cmd.User, cmd.Password}, true);
    } catch (...) {
        ShowCurrentException();
    }
    try {
        batch.Commit();
    } catch (const ERegistryError &e) {
        ReportSettingsWriteError(e);
    } catch (...) {
        ShowCurrentException();
    }
}

void TfrmMain::actDBLogonExecute()
{
    try {
        ShowLogonWindow(TLogonValues(), false);
    } catch (...) {
        ShowCurrentException();
    }
}
