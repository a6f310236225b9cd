// The script execution window beside psql: a script of 10,000 statements, each on its
// own line followed by a ";" line, run through the window (every statement logged, the
// log painted as it grows) and by psql -f from the same file; beside them the same
// statements through the connection window's ExecuteSQL in a plain loop, which shows
// what the window itself adds. Each figure is the median
// of several runs in child processes of their own, with the fastest and slowest run.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_ddlexec [statements] [runs]
#include "benchsupport.h"
#include "connection/fobject.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "relations/fddlexec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>

namespace {

using bench::env;

struct Figures {
    double ms = 0;
    double loopMs = 0;   // the statements by ExecuteSQL in a plain loop
    int logLines = 0;
};

QStringList scriptLines(int statements)
{
    QStringList lines;
    for (int i = 1; i <= statements; ++i)
        lines << QStringLiteral("INSERT INTO bench_ddlexec VALUES (%1, 'row %1')").arg(i) << QStringLiteral(";");
    return lines;
}

void rawExec(const char *sql)
{
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    PQclear(PQexec(conn, sql));
    PQfinish(conn);
}

Figures runWindow(const QStringList &script, int argc, char **argv)
{
    return bench::InLoggedOnFrame(argc, argv, [&script](TfrmMain &, TfrmObject *conn) {
        Figures f;
        SetMessageSink([](TMessageRequest &request) {
            std::fprintf(stderr, "box: %s\n", qPrintable(request.Text));
            return IDOK;
        });
        // The same statements through the connection window without the execution
        // window: what the window itself adds.
        QElapsedTimer loop;
        loop.start();
        for (qsizetype i = 0; i < script.size(); i += 2)
            conn->ExecuteSQL(script.at(i));
        f.loopMs = loop.nsecsElapsed() / 1e6;
        rawExec("TRUNCATE bench_ddlexec");
        // The window stays open, so that its log can be counted.
        Option.CloseDDL = false;
        QElapsedTimer clock;
        clock.start();
        TfrmDDLExec::ShowWindow(conn, script);
        f.ms = clock.nsecsElapsed() / 1e6;
        TfrmDDLExec *w = TfrmDDLExec::Current();
        f.logLines = w ? w->txtLog->Lines()->Count() : 0;
        if (TfrmDDLExec::ErrorCount() != 0)
            std::fprintf(stderr, "window: %d statements failed\n", TfrmDDLExec::ErrorCount());
        if (w)
            w->close();
        TfrmDDLExec::WaitProc();
        SetMessageSink({});
        return f;
    });
}

Figures runPsql(const QString &file)
{
    Figures f;
    f.ms = bench::RunPsql({QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-f"), file},
                          QString());
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    const int statements = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = std::max(argc > 2 ? std::atoi(argv[2]) : 5, 1);
    rawExec("CREATE TABLE IF NOT EXISTS bench_ddlexec (a int, b text)");
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath(QStringLiteral("script.sql"));
    const QStringList script = scriptLines(statements);
    {
        QFile file(scriptFile);
        if (!file.open(QIODevice::WriteOnly) || file.write((script.join(u'\n') + u'\n').toUtf8()) < 0)
            return 2;
    }
    std::vector<double> window, psql, loop;
    int logLines = 0;
    for (int i = 0; i < runs; ++i) {
        rawExec("TRUNCATE bench_ddlexec");
        const Figures w = bench::InChild<Figures>([&] { return runWindow(script, argc, argv); });
        rawExec("TRUNCATE bench_ddlexec");
        const Figures p = bench::InChild<Figures>([&] { return runPsql(scriptFile); });
        window.push_back(w.ms);
        psql.push_back(p.ms);
        loop.push_back(w.loopMs);
        logLines = w.logLines;
    }
    rawExec("DROP TABLE IF EXISTS bench_ddlexec");
    std::printf("script of %d statements, %d runs, ms: median (fastest .. slowest); the window's log held %d lines\n",
                statements, runs, logLines);
    std::printf("execution window %s   psql -f %s   ratio %s (limit 1.5)\n", bench::Spread(window).constData(),
                bench::Spread(psql).constData(), bench::RatioSpread(window, psql).constData());
    std::printf("execution window %s   ExecuteSQL loop %s   ratio %s\n", bench::Spread(window).constData(),
                bench::Spread(loop).constData(), bench::RatioSpread(window, loop).constData());
    return 0;
}
