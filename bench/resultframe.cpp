// A large result in the result frame beside its peers: time from the first row to the
// first painted screen, time until the last row is on screen beside psql printing the
// same result aligned to /dev/null, peak memory beside a raw PQexec, and the time of
// select-all and of a Shift-click across 50,000 records. Each figure is the median of
// several runs, each run a child process of its own (peak memory is per process).
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_resultframe [rows] [runs] [frame]
//   (frame: one run of the frame alone, in this process, e.g. under a profiler)
#include "benchsupport.h"
#include "controls/rdata.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Median;
using bench::peakKb;
using bench::residentKb;

struct Figures {
    double firstPaintMs = 0; // first row arrived to first screen painted
    double lastShownMs = 0;  // statement sent to the last row painted
    double selectAllMs = 0;
    double shiftClickMs = 0;
    double psqlMs = 0;
    double rawMs = 0;        // PQexec of the whole result
    long memKb = 0;          // peak resident memory above the level before the statement
    long faults = 0;         // pages the process touched first (minor faults) meanwhile
    double cpuMs = 0;        // the process's own processor time meanwhile
};

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

QString statement(long rows)
{
    return QStringLiteral("SELECT g, g::bigint * 3 AS big, md5(g::text) AS hash, now() AS stamp, "
                          "g::numeric / 7 AS ratio, g % 2 = 0 AS even, 'text ' || g AS label, "
                          "current_date + g % 1000 AS day, g::float8 / 3 AS third, "
                          "CASE WHEN g % 5 = 0 THEN NULL ELSE 'x' END AS maybe "
                          "FROM (SELECT generate_series(1, %1) AS g) s")
        .arg(rows);
}

Figures runRaw(long rows)
{
    const QByteArray info = bench::rawConnInfo();
    PGconn *conn = PQconnectdb(info.constData());
    Figures f;
    const long base = residentKb();
    const long faults = minorFaults();
    const double cpu = cpuMs();
    QElapsedTimer clock;
    clock.start();
    PGresult *res = PQexec(conn, statement(rows).toUtf8().constData());
    f.rawMs = clock.nsecsElapsed() / 1e6;
    f.cpuMs = cpuMs() - cpu;
    f.faults = minorFaults() - faults;
    f.memKb = peakKb() - base;
    PQclear(res);
    PQfinish(conn);
    return f;
}

Figures runPsql(long rows)
{
    Figures f;
    f.psqlMs = bench::RunPsql({QStringLiteral("-o"), QStringLiteral("/dev/null")}, statement(rows));
    return f;
}

void paintNow(QWidget *w)
{
    w->repaint();
    QCoreApplication::processEvents();
}

Figures runFrame(long rows, int argc, char **argv)
{
    QApplication app(argc, argv);
    TDBConnection db;
    bench::LayerConnect(db);
    Option.UpdateMode = false;
    QWidget host;
    host.setObjectName(QStringLiteral("frmSQL"));
    auto *frame = new TfraData(&host);
    frame->SetConnection(&db);
    frame->resize(1200, 700);
    host.resize(1200, 700);
    host.show();
    QCoreApplication::processEvents();
    TktDBGridV *grid = frame->grdData1;
    Figures f;
    const long base = residentKb();
    const long faults = minorFaults();
    const double cpu = cpuMs();
    frame->SetSQL(statement(rows));
    frame->Prepare();
    QElapsedTimer clock;
    clock.start();
    frame->Open(); // returns once the first row has arrived
    const double firstRow = clock.nsecsElapsed() / 1e6;
    paintNow(grid->viewport());
    f.firstPaintMs = clock.nsecsElapsed() / 1e6 - firstRow;
    // Ctrl+End: the last record, every row read.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(grid, &end);
    paintNow(grid->viewport());
    f.lastShownMs = clock.nsecsElapsed() / 1e6;
    f.faults = minorFaults() - faults;
    f.cpuMs = cpuMs() - cpu;
    f.memKb = peakKb() - base;
    if (frame->qryData->RecordCount() != rows)
        std::fprintf(stderr, "frame: %d of %ld rows\n", frame->qryData->RecordCount(), rows);

    clock.restart();
    grid->SelectAll();
    paintNow(grid->viewport());
    f.selectAllMs = clock.nsecsElapsed() / 1e6;

    // A click on record 1, then a Shift-click on record 50,000.
    const auto clickAt = [&](int recNo, Qt::KeyboardModifiers mods) {
        grid->scrollTo(grid->IndexOf(recNo, 1));
        QCoreApplication::processEvents();
        const QPoint at = grid->GetCellRect(recNo, 1).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, mods);
        QCoreApplication::sendEvent(grid->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, mods);
        QCoreApplication::sendEvent(grid->viewport(), &release);
    };
    clickAt(1, {});
    grid->scrollTo(grid->IndexOf(50000, 1));
    QCoreApplication::processEvents();
    clock.restart();
    clickAt(50000, Qt::ShiftModifier);
    paintNow(grid->viewport());
    f.shiftClickMs = clock.nsecsElapsed() / 1e6;
    if (grid->SelectedRows().Count() != 50000)
        std::fprintf(stderr, "shift-click selected %d records\n", grid->SelectedRows().Count());
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (argc > 3 && std::strcmp(argv[3], "frame") == 0) {
        const Figures f = runFrame(rows, argc, argv);
        std::printf("last row on screen %.1f ms, processor time %.1f ms\n", f.lastShownMs, f.cpuMs);
        return 0;
    }
    std::vector<double> firstPaint, lastShown, selectAll, shiftClick, psqlMs, rawMs, frameMem, rawMem, frameFaults,
        rawFaults, frameCpu, rawCpu;
    for (int i = 0; i < runs; ++i) {
        const Figures frame = bench::InChild<Figures>([&] { return runFrame(rows, argc, argv); });
        const Figures raw = bench::InChild<Figures>([&] { return runRaw(rows); });
        const Figures psql = bench::InChild<Figures>([&] { return runPsql(rows); });
        firstPaint.push_back(frame.firstPaintMs);
        lastShown.push_back(frame.lastShownMs);
        selectAll.push_back(frame.selectAllMs);
        shiftClick.push_back(frame.shiftClickMs);
        frameMem.push_back(double(frame.memKb));
        rawMem.push_back(double(raw.memKb));
        psqlMs.push_back(psql.psqlMs);
        rawMs.push_back(raw.rawMs);
        frameFaults.push_back(double(frame.faults));
        rawFaults.push_back(double(raw.faults));
        frameCpu.push_back(frame.cpuMs);
        rawCpu.push_back(raw.cpuMs);
    }
    std::printf("%ld rows x 10 columns, median of %d runs\n", rows, runs);
    std::printf("first screen painted after the first row: %8.1f ms (limit 100 ms)\n", Median(firstPaint));
    std::printf("last row on screen:                       %8.1f ms   psql aligned to /dev/null %8.1f ms   ratio %.2f (limit 0.33)\n",
                Median(lastShown), Median(psqlMs), Median(lastShown) / Median(psqlMs));
    std::printf("                                                      raw PQexec %8.1f ms   ratio %.2f\n",
                Median(rawMs), Median(lastShown) / Median(rawMs));
    std::printf("processor time of the client meanwhile:   %8.1f ms   raw PQexec %8.1f ms   ratio %.2f\n",
                Median(frameCpu), Median(rawCpu), Median(frameCpu) / Median(rawCpu));
    std::printf("pages first touched meanwhile:            %8.0f      raw PQexec %8.0f      ratio %.2f\n",
                Median(frameFaults), Median(rawFaults), Median(frameFaults) / Median(rawFaults));
    std::printf("peak memory above start:                  %8.0f kB   raw PQexec %8.0f kB   ratio %.2f (limit 1.2)\n",
                Median(frameMem), Median(rawMem), Median(frameMem) / Median(rawMem));
    std::printf("select all:                               %8.1f ms (limit 50 ms)\n", Median(selectAll));
    std::printf("Shift-click across 50,000 records:        %8.1f ms (limit 50 ms)\n", Median(shiftClick));
    return 0;
}
