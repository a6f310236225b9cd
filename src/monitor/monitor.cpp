// Registration of the monitor windows' openers.
#include "monitor/monitor.h"

#include "connection/fobject.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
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

// Ties each monitor window to the program with two registrations: RegisterFrameWindow takes its
// class name, caption and placing, and RegisterWindowOpener takes the function that opens it. The
// openers run later, when a window is asked for, and take what they need from the TWindowOpenArgs
// they are given. Each narrows the form in it to a TfrmObject and does nothing when that fails.
// The session, lock, database and performance windows are made through TfrmToolForm::Create by
// this template; the others go through their own ShowWindow.
template <class T>
void registerToolWindow()
{
    // The window class is fixed by T at compile time, so the lambda captures nothing and stays
    // valid after this function returns. qobject_cast gives null both for a missing form and for
    // one of another class, so neither opens a window.
    RegisterWindowOpener(T::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmToolForm::Create<T>(conn);
    });
}

} // namespace

void RegisterMonitorWindows()
{
    // The values are matched by position, so one inserted or dropped shifts all that follow; the
    // empty strings hold their places. In the captions "&" marks the keyboard letter. The five
    // catAdmin entries use S, L, D, Q and W, so a further one needs a letter of its own.
    RegisterFrameWindow({TfrmSession::staticMetaObject.className(), "actAdminSession", "セッション情報(&S)", catAdmin, 5,
                         wgAdminInfo, 3, false, wbAdmin, "", "AdminSession", "", weCurrent, okForm, 15200, "actSession",
                         TWindowId::None, 9});
    registerToolWindow<TfrmSession>();
    RegisterFrameWindow({TfrmLock::staticMetaObject.className(), "actAdminLock", "ロック情報(&L)", catAdmin, 6, wgAdminInfo,
                         4, false, wbAdmin, "", "AdminLock", "", weCurrent, okForm, 15300, "actLock", TWindowId::None,
                         10});
    registerToolWindow<TfrmLock>();
    RegisterFrameWindow({TfrmDB::staticMetaObject.className(), "actAdminDatabase", "サーバ情報(&D)", catAdmin, 1,
                         wgAdminInfo, 5, false, wbAdmin, "", "AdminDatabase", "", weCurrent, okForm, 15400,
                         "actDatabase", TWindowId::None, 11});
    registerToolWindow<TfrmDB>();
    RegisterFrameWindow({TfrmPerform::staticMetaObject.className(), "actAdminPerform", "パフォーマンス情報(&Q)", catAdmin, 107,
                         wgAdminInfo, 6, false, wbAdmin, "", "AdminPerform", "", weCurrent, okForm, 15500, "actPerform",
                         TWindowId::None, 12});
    registerToolWindow<TfrmPerform>();
    // This entry carries weAdvancedServer11, where the other catAdmin entries carry weCurrent. Its
    // window is opened by its own ShowWindow, so the template above does not serve it.
    RegisterFrameWindow({TfrmEventList::staticMetaObject.className(), "actAdminEventList", "待機イベント情報(&W)", catAdmin,
                         130, wgAdminInfo, 8, false, wbAdmin, "btnAdminEventList", "", "", weAdvancedServer11, okForm,
                         15600, "", TWindowId::None, 24});
    RegisterWindowOpener(TfrmEventList::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmEventList::ShowWindow(conn);
    });
    RegisterFrameWindow({TfrmSQLCatch::staticMetaObject.className(), "actViewSQLCatch", "SQLキャッチ(&T)", catView, 105,
                         wgTools, 3, false, wbTool2, "", "ViewSQLCatch", "", weItems, okForm, 15700, "",
                         TWindowId::None, 5});
    RegisterWindowOpener(TfrmSQLCatch::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmSQLCatch::ShowWindow(conn);
    });
    RegisterFrameWindow({TfrmIndexAdviser::staticMetaObject.className(), "actToolIndexAdviser", "インデックスアドバイザ(&I)",
                         catTool, 120, wgTools, 2, false, wbTool2, "", "ToolIndexAdviser", "", weItems, okForm, 15900,
                         "", TWindowId::None, 20});
    // With Mode 1 the statement in Text is analysed at once.
    RegisterWindowOpener(TfrmIndexAdviser::staticMetaObject, [](const TWindowOpenArgs &Args) {
        // The connection is tested by an early return, since the window that ShowWindow gives back
        // is still needed afterwards.
        auto *conn = qobject_cast<TfrmObject *>(Args.Form);
        if (!conn)
            return;
        TfrmIndexAdviser *window = TfrmIndexAdviser::ShowWindow(conn);
        if (Args.Mode == 1) {
            // The execute action is passed no statement, so the text has to be in the editor
            // before it is called. In any other mode the window is shown and Args.Text is ignored.
            window->txtSQL->SetText(Args.Text);
            window->actExecExecute();
        }
    });
    // Command name and caption are empty and the placing is wgNone and wbNone, as for TfrmMatrix
    // and TfrmAnalyze below; all three carry weAlways.
    RegisterFrameWindow({TfrmComment::staticMetaObject.className(), "", "", catObjectList, -1, wgNone, 0, false, wbNone,
                         "", "", "", weAlways, okForm, 15100, "actComment", TWindowId::None, 29});
    RegisterWindowOpener(TfrmComment::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmComment::ShowWindow(conn);
    });
    RegisterFrameWindow({TfrmComp::staticMetaObject.className(), "actViewComp", "オブジェクト比較(&C)", catView, 119, wgTools,
                         1, false, wbTool2, "", "ViewComp", "", weItems, okForm, 50600, "", TWindowId::None, 19});
    RegisterWindowOpener(TfrmComp::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmComp::ShowWindow(conn);
    });
    RegisterFrameWindow({TfrmMatrix::staticMetaObject.className(), "", "", catObjectList, -1, wgNone, 0, false, wbNone,
                         "", "", "", weAlways, okForm, 14900, "actMatrix", TWindowId::None, 35});
    RegisterWindowOpener(TfrmMatrix::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmMatrix::ShowWindow(conn);
    });
    // It has a command name and a caption like the index adviser, the other catTool entry, but
    // wbNone in place of wbTool2.
    RegisterFrameWindow({TfrmDBTest::staticMetaObject.className(), "actToolDBTest", "DB負荷テスト(&D)", catTool, -1, wgTools,
                         5, false, wbNone, "", "", "", weItems, okForm, 30100, "", TWindowId::None, 25});
    RegisterWindowOpener(TfrmDBTest::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmDBTest::ShowWindow(conn);
    });
    RegisterFrameWindow({TfrmSQLCRUD::staticMetaObject.className(), "actViewSQLCRUD", "テーブルアクセス表(&A)", catView, 106,
                         wgTools, 4, false, wbTool2, "", "ViewSQLCRUD", "", weItems, okForm, 15800, "", TWindowId::None,
                         6});
    RegisterWindowOpener(TfrmSQLCRUD::staticMetaObject, [](const TWindowOpenArgs &Args) {
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmSQLCRUD::ShowWindow(conn);
    });
    // The one entry here with a window id other than TWindowId::None.
    RegisterFrameWindow({TfrmAnalyze::staticMetaObject.className(), "", "", catObjectList, -1, wgNone, 0, false, wbNone,
                         "", "", "", weAlways, okForm, 15000, "", TWindowId::Analyze, 30});
    RegisterWindowOpener(TfrmAnalyze::staticMetaObject, [](const TWindowOpenArgs &Args) {
        // The one opener that hands on a schema and a table. The index adviser's reads Mode and
        // Text, and the rest use the form alone.
        if (auto *conn = qobject_cast<TfrmObject *>(Args.Form))
            TfrmAnalyze::ShowWindow(conn, Args.Schema, Args.Table);
    });
}
