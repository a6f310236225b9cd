// The script window inside the user's transaction (auto-commit off) beside psql: a file of
// 10,000 INSERT statements, each followed by a ";" line, run through the window's own
// command, once stopping at the first error (one savepoint for the whole run) and once going
// on after errors (each statement kept apart), and by psql -f, psql -1 -f (one transaction,
// as the window's run is) and psql -1 -v ON_ERROR_ROLLBACK=on -f (each statement kept apart
// in that transaction) from the same file. Each figure is the median of several runs in
// child processes of their own, with the fastest and slowest run; the ratios are taken
// round by round.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_scriptwindow [statements] [runs]
#include "benchsupport.h"

#include "connection/fobject.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "sqlwork/fexecscr.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Figures {
    double ms = 0;
    int errors = 0;
};

Figures runWindow(const QString &file, bool stopAtError, int argc, char **argv)
{
    RegisterExecScriptWindow();
    return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &frame, TfrmObject *conn) {
        Figures f;
        // The transaction left to the user: the run works inside it on the connection's session.
        Option.UpdateToCommit = false;
        frame.UpdateToCommitChanged(true);
        SetMessageSink([stopAtError](TMessageRequest &request) {
            if (request.Checks.size() == 2)
                request.Checks = {false, stopAtError};
            return request.buttons().contains(IDYES) ? IDYES : request.defaultButton();
        });
        TfrmExecScript *w = TfrmExecScript::ShowWindow(conn);
        w->AddScripts({file});
        QElapsedTimer clock;
        clock.start();
        w->actExecExecute();
        f.ms = clock.nsecsElapsed() / 1e6;
        f.errors = w->ErrorCount();
        conn->ExecuteSQL(QStringLiteral("ROLLBACK"));
        w->Release();
        SetMessageSink({});
        return f;
    });
}

Figures runPsql(const QString &file, bool oneTransaction, bool rollbackOnError = false)
{
    Figures f;
    QStringList options{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
    if (oneTransaction)
        options << QStringLiteral("-1");
    if (rollbackOnError)
        options << QStringLiteral("-v") << QStringLiteral("ON_ERROR_ROLLBACK=on");
    f.ms = bench::RunPsql(options + QStringList{QStringLiteral("-f"), file}, QString());
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    const int statements = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = std::max(argc > 2 ? std::atoi(argv[2]) : 5, 1);
    bench::RawExec(QStringLiteral("CREATE TABLE IF NOT EXISTS bench_scriptwindow (a int, b text)"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("script.sql"));
    {
        QStringList lines;
        for (int i = 1; i <= statements; ++i)
            lines << QStringLiteral("INSERT INTO bench_scriptwindow VALUES (%1, 'row %1')").arg(i) << QStringLiteral(";");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write((lines.join(u'\n') + u'\n').toUtf8()) < 0)
            return 2;
    }
    std::vector<double> perRun, perStatement, psql, psqlOne, psqlApart;
    for (int i = 0; i < runs; ++i) {
        // Each run starts from an empty table, and the two ways of running go first in turn.
        Figures a;
        Figures b;
        for (const bool stopAtError : {i % 2 == 0, i % 2 != 0}) {
            (stopAtError ? a : b) = bench::InChild<Figures>([&] { return runWindow(file, stopAtError, argc, argv); });
            bench::RawExec(QStringLiteral("TRUNCATE bench_scriptwindow"));
        }
        const Figures p = bench::InChild<Figures>([&] { return runPsql(file, false); });
        bench::RawExec(QStringLiteral("TRUNCATE bench_scriptwindow"));
        const Figures p1 = bench::InChild<Figures>([&] { return runPsql(file, true); });
        bench::RawExec(QStringLiteral("TRUNCATE bench_scriptwindow"));
        const Figures pa = bench::InChild<Figures>([&] { return runPsql(file, true, true); });
        bench::RawExec(QStringLiteral("TRUNCATE bench_scriptwindow"));
        if (a.errors || b.errors)
            std::fprintf(stderr, "window: %d and %d statements failed\n", a.errors, b.errors);
        perRun.push_back(a.ms);
        perStatement.push_back(b.ms);
        psql.push_back(p.ms);
        psqlOne.push_back(p1.ms);
        psqlApart.push_back(pa.ms);
    }
    bench::RawExec(QStringLiteral("DROP TABLE IF EXISTS bench_scriptwindow"));
    std::printf("script of %d statements in the user's transaction, %d runs, ms: median (fastest .. slowest); load %s\n",
                statements, runs, bench::LoadAverage().constData());
    std::printf("window, stop at the first error (one savepoint per run)  %s   psql -f %s   ratio %s\n",
                bench::Spread(perRun).constData(), bench::Spread(psql).constData(),
                bench::RatioSpread(perRun, psql).constData());
    std::printf("window, stop at the first error (one savepoint per run)  %s   psql -1 -f %s   ratio %s\n",
                bench::Spread(perRun).constData(), bench::Spread(psqlOne).constData(),
                bench::RatioSpread(perRun, psqlOne).constData());
    std::printf("window, go on after errors (a savepoint per statement)  %s   psql -f %s   ratio %s\n",
                bench::Spread(perStatement).constData(), bench::Spread(psql).constData(),
                bench::RatioSpread(perStatement, psql).constData());
    std::printf("window, go on after errors (a savepoint per statement)  %s   psql -1 -f %s   ratio %s\n",
                bench::Spread(perStatement).constData(), bench::Spread(psqlOne).constData(),
                bench::RatioSpread(perStatement, psqlOne).constData());
    std::printf("window, go on after errors (a savepoint per statement)  %s   psql -1 -v ON_ERROR_ROLLBACK=on -f %s"
                "   ratio %s\n",
                bench::Spread(perStatement).constData(), bench::Spread(psqlApart).constData(),
                bench::RatioSpread(perStatement, psqlApart).constData());
    std::printf("window, go on after errors beside one savepoint per run: ratio %s (goal <= 1.10)\n",
                bench::RatioSpread(perStatement, perRun).constData());
    return 0;
}
