// How the program waits, beside raw libpq and Qt doing the same waits in the same run:
// - Esc to the end of a statement: a 30-second sleep cancelled through the session's wait
//   hook, beside PQcancel on a raw connection running the same sleep;
// - the longest gap between two asks of the wait hook while a statement waits one second
//   (the program paints at each ask; goal at most 100 ms), beside the longest gap between
//   two ticks of a 50 ms QTimer in an idle event loop for the same second;
// - a connect to a listener that never answers, given up by a one-second time-out counted
//   from the start, beside libpq's own connect_timeout; and the longest gap between asks
//   meanwhile;
// - the processor time spent waiting one second for a child process (RunAndCapture, which
//   paints and watches for Esc meanwhile), beside QProcess::waitForFinished.
// Each figure is the median of the rounds with the fastest and slowest beside it.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_waits [runs]
#include "benchsupport.h"
#include "../tests/support/silentserver.h"

#include "core/ktprocess.h"
#include "platform/db/dbconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <libpq-fe.h>
#include <sys/resource.h>

namespace {

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Esc (the hook's true answer) at `afterMs` into a 30-second sleep: milliseconds from the
// answer to the statement's end.
double layerCancel(TDBConnection &db, int afterMs)
{
    QElapsedTimer clock, sinceEsc;
    clock.start();
    db.SetWaitHook([&] {
        if (clock.elapsed() < afterMs)
            return false;
        if (!sinceEsc.isValid())
            sinceEsc.start();
        return true;
    });
    try {
        db.ExecSQL(QStringLiteral("SELECT pg_sleep(30)"));
    } catch (const EDBError &) {
    }
    db.SetWaitHook({});
    return sinceEsc.isValid() ? sinceEsc.nsecsElapsed() / 1e6 : 0;
}

// The same through raw libpq: PQcancel at `afterMs`, then the results read to their end.
double rawCancel(PGconn *conn, int afterMs)
{
    PQsendQuery(conn, "SELECT pg_sleep(30)");
    QThread::msleep(afterMs);
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    PGcancel *cancel = PQgetCancel(conn);
    char message[256];
    PQcancel(cancel, message, sizeof message);
    PQfreeCancel(cancel);
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    return sinceCancel.nsecsElapsed() / 1e6;
}

// The longest gap between two asks of the hook while a one-second statement waits.
double longestAskGap(TDBConnection &db)
{
    QElapsedTimer gap;
    double longest = 0;
    db.SetWaitHook([&] {
        if (gap.isValid())
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.start();
        return false;
    });
    db.ExecSQL(QStringLiteral("SELECT pg_sleep(1)"));
    db.SetWaitHook({});
    return longest;
}

// The longest gap between two ticks of a 50 ms timer in an idle event loop for one second.
double longestTickGap()
{
    QElapsedTimer gap;
    double longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (gap.isValid())
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.start();
    });
    tick.start(50);
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return longest;
}

struct ConnectFigures {
    double ms = 0;
    double longestGap = 0;
};

ConnectFigures layerConnectTimeout(int port)
{
    TDBConnection db;
    db.SetParam(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    db.SetParam(QStringLiteral("Port"), QString::number(port));
    db.SetParam(QStringLiteral("User_Name"), QStringLiteral("nobody"));
    db.SetParam(QStringLiteral("Database"), QStringLiteral("nothing"));
    db.SetParam(QStringLiteral("LoginTimeout"), QStringLiteral("1"));
    ConnectFigures f;
    QElapsedTimer clock, gap;
    db.SetWaitHook([&] {
        if (gap.isValid())
            f.longestGap = std::max(f.longestGap, gap.nsecsElapsed() / 1e6);
        gap.start();
        return false;
    });
    clock.start();
    try {
        db.Open();
    } catch (const EDBError &) {
    }
    f.ms = clock.nsecsElapsed() / 1e6;
    return f;
}

double rawConnectTimeout(int port)
{
    QElapsedTimer clock;
    clock.start();
    const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 user=nobody dbname=nothing connect_timeout=1")
                                .arg(port)
                                .toUtf8();
    PQfinish(PQconnectdb(info.constData()));
    return clock.nsecsElapsed() / 1e6;
}

double runAndCaptureCpu()
{
    const double before = cpuMs();
    RunAndCapture(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1")}, [](const QString &) {});
    return cpuMs() - before;
}

double waitForFinishedCpu()
{
    const double before = cpuMs();
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1")});
    p.waitForFinished(-1);
    return cpuMs() - before;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 7, 1);
    QWidget window; // the active window Esc and the waits' painting belong to
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();

    TDBConnection db;
    PGconn *raw = PQconnectdb(bench::rawConnInfo().constData());
    try {
        bench::LayerConnect(db);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "connect: %s\n", e.what());
        return 2;
    }
    if (PQstatus(raw) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(raw));
        return 2;
    }
    testsupport::SilentServer silent;

    std::vector<double> cancelOurs, cancelRaw, askGap, tickGap, connectOurs, connectRaw, connectGap, cpuOurs,
        cpuQProcess;
    for (int i = 0; i < runs; ++i) {
        cancelOurs.push_back(layerCancel(db, 300));
        cancelRaw.push_back(rawCancel(raw, 300));
        askGap.push_back(longestAskGap(db));
        tickGap.push_back(longestTickGap());
        const ConnectFigures c = layerConnectTimeout(silent.port());
        connectOurs.push_back(c.ms);
        connectGap.push_back(c.longestGap);
        connectRaw.push_back(rawConnectTimeout(silent.port()));
        cpuOurs.push_back(runAndCaptureCpu());
        cpuQProcess.push_back(waitForFinishedCpu());
    }
    PQfinish(raw);
    std::printf("%d rounds, ms: median (fastest .. slowest)\n", runs);
    std::printf("Esc to the statement's end %s   PQcancel to the end %s   ratio %s\n", bench::Spread(cancelOurs).constData(),
                bench::Spread(cancelRaw).constData(), bench::RatioSpread(cancelOurs, cancelRaw).constData());
    std::printf("longest gap between wait-hook asks in a 1 s statement %s (goal <= 100)   between 50 ms timer ticks "
                "%s   ratio %s\n",
                bench::Spread(askGap).constData(), bench::Spread(tickGap).constData(),
                bench::RatioSpread(askGap, tickGap).constData());
    std::printf("connect given up by a 1 s time-out %s   libpq connect_timeout=1 %s   ratio %s\n",
                bench::Spread(connectOurs).constData(), bench::Spread(connectRaw).constData(),
                bench::RatioSpread(connectOurs, connectRaw).constData());
    std::printf("longest gap between wait-hook asks while connecting %s (goal <= 100)   between 50 ms timer ticks %s\n",
                bench::Spread(connectGap).constData(), bench::Spread(tickGap).constData());
    std::printf("processor time waiting 1 s for a child: RunAndCapture %s   QProcess::waitForFinished %s\n",
                bench::Spread(cpuOurs).constData(), bench::Spread(cpuQProcess).constData());
    return 0;
}
