// A large result in the result frame beside its peers: time from the first row to the
// first painted screen, time from the statement sent to its first rows painted beside the
// same rows in a plain QTableView, time until the last row is on screen beside psql printing the
// same result aligned to /dev/null, peak memory beside a raw PQexec, and the time of
// select-all and of a Shift-click across 50,000 records. Each figure is the median of
// several runs with the lowest and highest beside it, each run a child process of its
// own (peak memory is per process); "last row on screen" counts only once every record
// was read and the last one painted.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_resultframe [rows] [runs] [frame|auto|manual] [first]
//   (frame: one run of the frame alone, in this process, e.g. under a profiler;
//   manual: every session, the frame's and its peers', inside an open transaction, as with
//   auto-commit off: the frame's session runs as the program's does then (manual
//   transactions, each statement between the layer's marks), the peers after a BEGIN;
//   first: the first rows painted with the window and session warm, beside the plain
//   view, and nothing else, so that many rounds fit in a short run)
#include "benchsupport.h"
#include "controls/rdata.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Auto-commit off: each session opens a transaction before its first statement.
bool inTransaction = false;

// The frame's session as the logon leaves it with auto-commit off: the user's statements go
// between the layer's marks inside the open transaction.
void beginIfManual(TDBConnection &db)
{
    if (!inTransaction)
        return;
    db.SetManualTransactions(true);
    db.ExecSQL(QStringLiteral("BEGIN"));
}

using bench::peakKb;
using bench::residentKb;

struct Figures {
    double firstPaintMs = 0; // first row arrived to first screen painted
    double firstRowsMs = 0;  // statement sent to first screen painted (frame or plain view)
    double firstRowsCpuMs = 0; // the process's processor time meanwhile
    double warmRowsMs = 0;   // the same for the statement sent again, the window and session warm
    double warmRowsCpuMs = 0;
    double layoutMs = 0;     // the grid's layout of the result's columns, their first widths with it
    double lastShownMs = 0;  // statement sent to the last row painted
    double selectAllMs = 0;
    double shiftClickMs = 0;
    double psqlMs = 0;
    double rawMs = 0;        // PQexec of the whole result
    long memKb = 0;          // peak resident memory above the level before the statement
    long faults = 0;         // pages the process touched first (minor faults) meanwhile
    double cpuMs = 0;        // the process's own processor time meanwhile
    long records = 0;        // records read
    int lastPainted = 0;     // the highest record number painted after Ctrl+End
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
    return bench::BigSelect(rows);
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

// The rows a plain table view shows: texts as libpq gives them, nothing else.
class PlainModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return m_rows[size_t(index.row())][index.column()];
    }
    void SetRows(std::vector<QStringList> rows, int columns)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_columns = columns;
        endResetModel();
    }

private:
    std::vector<QStringList> m_rows;
    int m_columns = 0;
};

// The peer of the frame's first rows: the statement sent through libpq in single-row
// mode, the rows a screen shows read, and a plain QTableView of the frame's size painted;
// then the same again with the view and the connection warm.
Figures runPlainView(long rows, int argc, char **argv)
{
    QApplication app(argc, argv);
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    if (inTransaction)
        PQclear(PQexec(conn, "BEGIN"));
    QTableView view;
    PlainModel model;
    view.setModel(&model);
    view.resize(1200, 700);
    view.show();
    QCoreApplication::processEvents();
    const int shown = 2 * (700 / std::max(1, view.verticalHeader()->defaultSectionSize())) + 1;
    Figures f;
    for (const bool warm : {false, true}) {
        const double cpu = cpuMs();
        QElapsedTimer clock;
        clock.start();
        PQsendQueryParams(conn, statement(rows).toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQsetSingleRowMode(conn);
        std::vector<QStringList> read;
        int columns = 0;
        while (int(read.size()) < shown) {
            PGresult *r = PQgetResult(conn);
            if (!r)
                break;
            if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
                columns = PQnfields(r);
                QStringList row;
                for (int c = 0; c < columns; ++c)
                    row << QString::fromUtf8(PQgetvalue(r, 0, c), PQgetlength(r, 0, c));
                read.push_back(row);
            }
            PQclear(r);
        }
        model.SetRows(std::move(read), columns);
        paintNow(view.viewport());
        (warm ? f.warmRowsMs : f.firstRowsMs) = clock.nsecsElapsed() / 1e6;
        (warm ? f.warmRowsCpuMs : f.firstRowsCpuMs) = cpuMs() - cpu;
        PQrequestCancel(conn);
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
        // The cancel ended the transaction in failure: the next pass begins its own.
        if (inTransaction)
            PQclear(PQexec(conn, "ROLLBACK; BEGIN"));
    }
    PQfinish(conn);
    return f;
}

// The result frame of an SQL window on screen, its session open (in a transaction when
// asked), the grid read-only.
struct FrameOnScreen {
    TDBConnection db;
    QWidget host; // goes, with the frame, before the session
    TfraData *frame = nullptr;

    FrameOnScreen()
    {
        bench::LayerConnect(db);
        beginIfManual(db);
        Option.UpdateMode = false;
        host.setObjectName(QStringLiteral("frmSQL"));
        frame = new TfraData(&host);
        frame->SetConnection(&db);
        frame->resize(1200, 700);
        host.resize(1200, 700);
        host.show();
        QCoreApplication::processEvents();
    }
};

// The frame's first rows of the statement sent a second time: the window, its fonts and
// the session warm, as a Run again meets them.
Figures runFrameWarm(long rows, int argc, char **argv)
{
    QApplication app(argc, argv);
    FrameOnScreen shown;
    TfraData *frame = shown.frame;
    Figures f;
    for (int pass = 0; pass < 2; ++pass) {
        frame->SetSQL(statement(rows));
        frame->Prepare(); // puts the last result away
        // BENCH_PERF_CTL: the warm pass alone is sampled.
        bench::PerfSampling(pass == 1);
        const double cpu = cpuMs();
        QElapsedTimer clock;
        clock.start();
        frame->Open();
        paintNow(frame->grdData1->viewport());
        f.warmRowsMs = clock.nsecsElapsed() / 1e6;
        f.warmRowsCpuMs = cpuMs() - cpu;
        bench::PerfSampling(false);
    }
    // The layout a result's open runs before its first paint, alone: the step whose first
    // column widths once shaped the texts of a hundred records per column.
    constexpr int layouts = 20;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < layouts; ++i)
        frame->grdData1->RebuildLayout();
    f.layoutMs = clock.nsecsElapsed() / 1e6 / layouts;
    return f;
}

Figures runFrame(long rows, int argc, char **argv)
{
    QApplication app(argc, argv);
    FrameOnScreen shown;
    TfraData *frame = shown.frame;
    TktDBGridV *grid = frame->grdData1;
    bench::PaintProbe painted(*grid);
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
    f.firstRowsMs = clock.nsecsElapsed() / 1e6;
    f.firstRowsCpuMs = cpuMs() - cpu;
    if (painted.Highest() < 1)
        std::fprintf(stderr, "frame: no record painted after the first row\n");
    // Ctrl+End: the last record, every row read, then painted.
    painted.Reset();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(grid, &end);
    paintNow(grid->viewport());
    f.lastShownMs = clock.nsecsElapsed() / 1e6;
    f.faults = minorFaults() - faults;
    f.cpuMs = cpuMs() - cpu;
    f.memKb = peakKb() - base;
    f.records = frame->qryData->RecordCount();
    f.lastPainted = painted.Highest();
    if (f.records != rows || !frame->qryData->FetchedAll() || f.lastPainted != rows)
        std::fprintf(stderr, "frame: %ld of %ld rows read, record %d painted last\n", f.records, rows,
                     f.lastPainted);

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

// The warm first rows of every round beside the plain view's, and how they are printed.
struct WarmSeries {
    std::vector<double> rows, plainRows, cpu, plainCpu, layout;

    void Add(const Figures &warm, const Figures &plain)
    {
        rows.push_back(warm.warmRowsMs);
        plainRows.push_back(plain.warmRowsMs);
        cpu.push_back(warm.warmRowsCpuMs);
        plainCpu.push_back(plain.warmRowsCpuMs);
        layout.push_back(warm.layoutMs);
    }

    void Print(const char *title) const
    {
        using bench::RatioSpread;
        using bench::Spread;
        std::printf("%s: %s ms   plain QTableView %s ms   ratio %s\n", title, Spread(rows, "%.2f").constData(),
                    Spread(plainRows, "%.2f").constData(), RatioSpread(rows, plainRows).constData());
        std::printf("  processor time meanwhile: %s ms   plain QTableView %s ms   ratio %s\n",
                    Spread(cpu, "%.2f").constData(), Spread(plainCpu, "%.2f").constData(),
                    RatioSpread(cpu, plainCpu).constData());
        std::printf("  the grid's layout of the columns alone, their first widths with it: %s ms\n",
                    Spread(layout, "%.2f").constData());
    }
};

void printTitle(long rows, int runs)
{
    std::printf("%ld rows x 10 columns%s; median (lowest .. highest) of %d runs, ratios run by run\n", rows,
                inTransaction ? ", every session inside an open transaction" : "", runs);
}

} // namespace

int main(int argc, char **argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (argc > 3 && std::strcmp(argv[3], "frame") == 0) {
        const Figures f = runFrame(rows, argc, argv);
        std::printf("last row on screen %.1f ms, processor time %.1f ms\n", f.lastShownMs, f.cpuMs);
        return 0;
    }
    inTransaction = argc > 3 && std::strcmp(argv[3], "manual") == 0;
    if (argc > 4 && std::strcmp(argv[4], "first") == 0) {
        WarmSeries warm;
        for (int i = 0; i < runs; ++i) {
            const Figures frame = bench::InChild<Figures>([&] { return runFrameWarm(rows, argc, argv); });
            warm.Add(frame, bench::InChild<Figures>([&] { return runPlainView(rows, argc, argv); }));
        }
        printTitle(rows, runs);
        warm.Print("first rows painted, window and session warm");
        return 0;
    }
    WarmSeries warmSeries;
    std::vector<double> firstPaint, firstRows, plainRows, firstRowsCpu, plainRowsCpu, lastShown, selectAll, shiftClick, psqlMs, rawMs, frameMem, rawMem, frameFaults,
        rawFaults, frameCpu, rawCpu;
    bool complete = true;
    // Each round measures the frame and its peers one after the other, so that a busy
    // moment of the machine falls on both sides of a ratio alike.
    for (int i = 0; i < runs; ++i) {
        const Figures frame = bench::InChild<Figures>([&] { return runFrame(rows, argc, argv); });
        const Figures plain = bench::InChild<Figures>([&] { return runPlainView(rows, argc, argv); });
        const Figures warm = bench::InChild<Figures>([&] { return runFrameWarm(rows, argc, argv); });
        const Figures raw = bench::InChild<Figures>([&] { return runRaw(rows); });
        const Figures psql = bench::InChild<Figures>([&] { return runPsql(rows); });
        complete = complete && frame.records == rows && frame.lastPainted == rows;
        firstPaint.push_back(frame.firstPaintMs);
        firstRows.push_back(frame.firstRowsMs);
        plainRows.push_back(plain.firstRowsMs);
        firstRowsCpu.push_back(frame.firstRowsCpuMs);
        plainRowsCpu.push_back(plain.firstRowsCpuMs);
        warmSeries.Add(warm, plain);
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
    using bench::RatioSpread;
    using bench::Spread;
    printTitle(rows, runs);
    std::printf("first screen painted after the first row: %s ms (limit 100 ms)\n", Spread(firstPaint).constData());
    std::printf("first rows painted, statement sent to first screen: %s ms   plain QTableView %s ms   ratio %s\n",
                Spread(firstRows).constData(), Spread(plainRows).constData(), RatioSpread(firstRows, plainRows).constData());
    std::printf("  processor time meanwhile: %s ms   plain QTableView %s ms   ratio %s\n", Spread(firstRowsCpu).constData(),
                Spread(plainRowsCpu).constData(), RatioSpread(firstRowsCpu, plainRowsCpu).constData());
    warmSeries.Print("  sent again, window and session warm");
    std::printf("last row on screen:          %s ms   psql aligned to /dev/null %s ms   ratio %s (limit 0.33)%s\n",
                Spread(lastShown).constData(), Spread(psqlMs).constData(), RatioSpread(lastShown, psqlMs).constData(),
                complete ? "" : "; NOT every row read and painted");
    std::printf("                                           raw PQexec %s ms   ratio %s\n", Spread(rawMs).constData(),
                RatioSpread(lastShown, rawMs).constData());
    std::printf("processor time of the client meanwhile: %s ms   raw PQexec %s ms   ratio %s\n",
                Spread(frameCpu).constData(), Spread(rawCpu).constData(), RatioSpread(frameCpu, rawCpu).constData());
    std::printf("pages first touched meanwhile: %s   raw PQexec %s   ratio %s\n", Spread(frameFaults, "%.0f").constData(),
                Spread(rawFaults, "%.0f").constData(), RatioSpread(frameFaults, rawFaults).constData());
    std::printf("peak memory above start: %s kB   raw PQexec %s kB   ratio %s (limit 1.2)\n",
                Spread(frameMem, "%.0f").constData(), Spread(rawMem, "%.0f").constData(),
                RatioSpread(frameMem, rawMem).constData());
    std::printf("select all: %s ms (limit 50 ms)\n", Spread(selectAll).constData());
    std::printf("Shift-click across 50,000 records: %s ms (limit 50 ms)\n", Spread(shiftClick).constData());
    return complete ? 0 : 1;
}
