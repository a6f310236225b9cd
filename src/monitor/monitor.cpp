// Registration of the monitor windows' openers.
#include "monitor/monitor.h"

#include "connection/fobject.h"
#include "core/fmainservices.h"
#include "monitor/flock.h"
#include "monitor/fsession.h"

namespace {

template <class T>
void registerToolWindow(const char *Name)
{
    RegisterWindowOpener(QString::fromLatin1(Name), [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmToolForm::Create<T>(conn);
    });
}

} // namespace

void RegisterMonitorWindows()
{
    registerToolWindow<TfrmSession>("TfrmSession");
    registerToolWindow<TfrmLock>("TfrmLock");
}
