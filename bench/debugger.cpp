// The debugger showing a stop: the refresh of the window at a breakpoint (the stack and the
// variables read, the source line marked, the log and the variables grid filled), beside
// the same two statements alone on the debugger's session in the same round. The goal: a
// stop is on screen within 100 ms of the server's answers, that is the refresh takes at
// most 100 ms more than its statements. Each figure is the median of the rounds with the
// fastest and slowest beside it.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_debugger [runs]
#include "benchsupport.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/ktmsg.h"
#include "programs/debugsql.h"
#include "programs/fdebug.h"
#include "programs/fexecprc.h"
#include "programs/programs.h"

#include <QElapsedTimer>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {

QString fixture()
{
    return QStringLiteral("CREATE EXTENSION IF NOT EXISTS pldbgapi;"
                          " DROP SCHEMA IF EXISTS debugbench CASCADE; CREATE SCHEMA debugbench;"
                          " CREATE FUNCTION debugbench.f(x int4) RETURNS int4 LANGUAGE plpgsql AS $$\n"
                          "DECLARE\n  r int4;\nBEGIN\n  r := x + 1;\n  r := r * 2;\n  RETURN r;\nEND $$;");
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 21, 1);
    if (!bench::RawExec(fixture()))
        return 2;
    const int status = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        SetMessageSink([](TMessageRequest &request) { return request.defaultButton(); });
        RegisterProgramEditors();
        const qint64 oid = conn->dbsMain.ExecSQLScalar(QStringLiteral("SELECT 'debugbench.f(int4)'::regprocedure::oid"))
                               .toLongLong();
        TfrmExecProc *w = TfrmExecProc::Create(conn, QStringLiteral("debugbench"), QStringLiteral("f"), otFunction, oid, true);
        QTreeWidgetItemIterator it(w->lstParam);
        while (*it && (*it)->text(0) == QLatin1String("RESULT"))
            ++it;
        w->lstParam->setCurrentItem(*it);
        w->txtParam->setText(QStringLiteral("20"));
        w->lstParam->setCurrentItem(nullptr);
        w->btnDebugClick();
        if (!bench::WaitUntil([w] { return w->FDebug != nullptr; }, 20000)) {
            std::fprintf(stderr, "the debugger did not attach\n");
            return 1;
        }
        TfrmDebug *d = w->FDebug;
        std::vector<double> refresh, statements;
        for (int i = 0; i < runs + 1; ++i) {
            QElapsedTimer clock;
            clock.start();
            d->RefreshDebugInfo();
            QCoreApplication::processEvents();
            const double shown = clock.nsecsElapsed() / 1e6;
            clock.restart();
            conn->dbsBG2.ExecSQLScalar(QString::fromUtf16(debugsql::Stack), {d->FSessionID});
            conn->dbsBG2.ExecSQLScalar(QString::fromUtf16(debugsql::Variables), {d->FSessionID});
            const double server = clock.nsecsElapsed() / 1e6;
            if (i == 0)
                continue; // the first round warms both
            refresh.push_back(shown);
            statements.push_back(server);
        }
        std::vector<double> added;
        for (size_t i = 0; i < refresh.size(); ++i)
            added.push_back(refresh[i] - statements[i]);
        std::printf("a stop of the debugger, %d rounds, ms: median (fastest .. slowest)\n", runs);
        std::printf("refresh %s   its two statements alone %s   ratio %s   added %s (goal <= 100)\n",
                    bench::Spread(refresh).constData(), bench::Spread(statements).constData(),
                    bench::RatioSpread(refresh, statements).constData(), bench::Spread(added).constData());
        d->ContinueProgram(1);
        bench::WaitUntil([w] { return !w->DebugRunning(); }, 20000);
        w->Release();
        return 0;
    });
    bench::RawExec(QStringLiteral("DROP SCHEMA IF EXISTS debugbench CASCADE"));
    return status;
}
