// Registration of the monitor windows' openers.
#include "monitor/monitor.h"

#include "connection/fobject.h"
#include "core/fmainservices.h"
#include "editor/ktmemo.h"
#include "monitor/fanalyze.h"
#include "monitor/fcomment.h"
#include "monitor/fdb.h"
#include "monitor/feventlist.h"
#include "monitor/fcomp.h"
#include "monitor/fmatrix.h"
#include "monitor/flock.h"
#include "monitor/fdbtest.h"
#include "monitor/findexadviser.h"
#include "monitor/fperform.h"
#include "monitor/fsession.h"
#include "monitor/fsqlcatch.h"
#include "monitor/fsqlcrud.h"

using namespace Qt::StringLiterals;

namespace {

template <class T>
void registerToolWindow()
{
    RegisterWindowOpener(T::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmToolForm::Create<T>(conn);
    });
}

} // namespace

void RegisterMonitorWindows()
{
    registerToolWindow<TfrmSession>();
    registerToolWindow<TfrmLock>();
    registerToolWindow<TfrmDB>();
    registerToolWindow<TfrmPerform>();
    RegisterWindowOpener(TfrmEventList::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmEventList::ShowWindow(conn);
    });
    RegisterWindowOpener(TfrmSQLCatch::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmSQLCatch::ShowWindow(conn);
    });
    // With Mode 1 the statement in Text is analysed at once.
    RegisterWindowOpener(TfrmIndexAdviser::staticMetaObject, [](const TWindowOpenArgs &Args) {
        auto *conn = qobject_cast<TfrmObject *>(Args.Form);
        if (!conn)
            return;
        TfrmIndexAdviser *window = TfrmIndexAdviser::ShowWindow(conn);
        if (Args.Mode == 1) {
            window->txtSQL->SetText(Args.Text);
            window->actExecExecute();
        }
    });
    RegisterWindowOpener(TfrmComment::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmComment::ShowWindow(conn);
    });
    RegisterWindowOpener(TfrmComp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmComp::ShowWindow(conn);
    });
    RegisterWindowOpener(TfrmMatrix::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmMatrix::ShowWindow(conn);
    });
    RegisterWindowOpener(TfrmDBTest::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmDBTest::ShowWindow(conn);
    });
    RegisterWindowOpener(TfrmSQLCRUD::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmSQLCRUD::ShowWindow(conn);
    });
    RegisterWindowOpener(TfrmAnalyze::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmAnalyze::ShowWindow(conn, Args.Schema, Args.Table);
    });
}
