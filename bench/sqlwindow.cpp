// The SQL window beside its peers, each figure the median of several runs in child
// processes of their own, with the lowest and highest run beside it:
//  - the large SELECT of the result frame's benchmark (1,000,000 rows x 10 columns) run
//    from the window: the first rows painted, counted from the moment raw libpq has the
//    server's first row of the same statement; and the whole result read and its last
//    row painted, beside psql printing it aligned to /dev/null in the same round;
//  - a script of 10,000 statements separated by ";" lines run from the window, beside
//    psql -f on the same file.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_sqlwindow [rows] [statements] [runs] [window]
//   (window: one run of the window's SELECT alone, in this process, e.g. under a profiler;
//   firstrun: a small SELECT run three times from a window and once from a second window,
//   so that what only a window's first Run pays shows beside its later Runs;
//   keyed: a table of [rows] rows with a primary key read by "SELECT * FROM" it, the
//   window's first rows painted beside libpq's first row in single-row mode: a warm
//   session's Run beside a warm connection's statement, and a new window's first Run
//   beside the first statement of a new connection; the warm Run again with auto-commit
//   off (the user's transaction open, each statement in a savepoint of its own) beside the
//   same Run with it on, and the statements each Run sends;
//   firsttext: the Run of a text the window has not run before, beside the same text run
//   again (warm), over a table and over a view of it, with auto-commit on and off, in the
//   database BENCH_DATABASE (postgres by default; with BENCH_VIEWS=<n> it is given that many
//   other views first); one line of figures per round, for a driver that alternates the
//   program's builds round by round;
//   BENCH_GRAB=<file.png> saves a picture of the window with the last row on screen)
#include "benchsupport.h"
#include "connection/fobject.h"
#include "controls/rdata.h"
#include "core/fmain.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "sqlwork/fsql.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <sys/resource.h>

namespace {

using bench::env;

struct Figures {
    double firstRowMs = 0;    // raw libpq: statement sent to its first row
    double firstScreenMs = 0; // window: run started to the first rows painted
    double lastShownMs = 0;   // window: run started to the last row painted
    double scriptMs = 0;      // window: the whole script
    double psqlMs = 0;
    double cpuMs = 0;         // window: the process's processor time over the SELECT
    long records = 0;         // window: records read
    int lastPainted = 0;      // window: the highest record number painted
};

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

QString selectStatement(long rows)
{
    return bench::BigSelect(rows);
}

// One INSERT per statement, each ended by a ";" line: what the window and psql both read.
QString scriptText(int statements)
{
    QString text;
    for (int i = 1; i <= statements; ++i)
        text += QStringLiteral("INSERT INTO bench_sqlwindow VALUES (%1, 'row %1')\n;\n").arg(i);
    return text;
}

void rawExec(const char *sql)
{
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    PQclear(PQexec(conn, sql));
    PQfinish(conn);
}

Figures runRawFirstRow(long rows)
{
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    Figures f;
    QElapsedTimer clock;
    clock.start();
    PQsendQueryParams(conn, selectStatement(rows).toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsetSingleRowMode(conn);
    PGresult *first = PQgetResult(conn);
    f.firstRowMs = clock.nsecsElapsed() / 1e6;
    PQclear(first);
    PQrequestCancel(conn);
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    PQfinish(conn);
    return f;
}

Figures runPsql(const QStringList &options, const QString &sql)
{
    Figures f;
    f.psqlMs = bench::RunPsql(QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"),
                                          QStringLiteral("/dev/null")}
                                  + options,
                              sql);
    return f;
}

void paintNow(QWidget *w)
{
    w->repaint();
    QCoreApplication::processEvents();
}

// A frame window logged on to the test server with an SQL window on its connection.
template <typename Body>
Figures inWindow(int argc, char **argv, Body body)
{
    return bench::InLoggedOnFrame(argc, argv, [&body](TfrmMain &, TfrmObject *conn) {
        TfrmSQL *window = TfrmSQL::Create(conn);
        window->SubWindow()->showMaximized();
        QCoreApplication::processEvents();
        // Boxes answer at once; the first rows-affected box ends the others, as a user would.
        SetMessageSink([](TMessageRequest &request) {
            for (bool &check : request.Checks)
                check = true;
            if (!request.Text.contains(QStringLiteral("SQLを実行しました")))
                std::fprintf(stderr, "box: %s\n", qPrintable(request.Text));
            return IDOK;
        });
        const Figures f = body(*window);
        SetMessageSink({});
        window->Release();
        return f;
    });
}

Figures runWindowSelect(long rows, int argc, char **argv)
{
    return inWindow(argc, argv, [rows](TfrmSQL &window) {
        Figures f;
        window.txtSQL->SetText(selectStatement(rows));
        TktDBGrid *shown = window.fraData->VisibleGrid();
        bench::PaintProbe painted(*shown);
        const double cpu = cpuMs();
        QElapsedTimer clock;
        clock.start();
        window.actExecExecute();
        if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
            std::fprintf(stderr, "run returned %.1f ms\n", clock.nsecsElapsed() / 1e6);
        paintNow(shown->viewport());
        f.firstScreenMs = clock.nsecsElapsed() / 1e6;
        if (painted.Highest() < 1)
            std::fprintf(stderr, "window: no record painted after the run\n");
        // Ctrl+End: the last record, every row read, then painted.
        painted.Reset();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::sendEvent(shown, &end);
        paintNow(shown->viewport());
        f.lastShownMs = clock.nsecsElapsed() / 1e6;
        f.cpuMs = cpuMs() - cpu;
        // BENCH_GRAB=<file.png>: a picture of the window as the figure was taken.
        if (const QString grab = qEnvironmentVariable("BENCH_GRAB"); !grab.isEmpty())
            window.SubWindow()->window()->grab().save(grab);
        TDBQuery *query = window.fraData->qryData;
        f.records = query->RecordCount();
        f.lastPainted = painted.Highest();
        if (f.records != rows || !query->FetchedAll() || f.lastPainted != rows)
            std::fprintf(stderr, "window: %ld of %ld rows read, record %d painted last\n", f.records, rows,
                         f.lastPainted);
        return f;
    });
}

Figures runWindowScript(const QString &script, int argc, char **argv)
{
    rawExec("TRUNCATE bench_sqlwindow");
    return inWindow(argc, argv, [&script](TfrmSQL &window) {
        Figures f;
        window.txtSQL->SetText(QString(script).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        QElapsedTimer clock;
        clock.start();
        window.actExecExecute();
        f.scriptMs = clock.nsecsElapsed() / 1e6;
        return f;
    });
}

// The cost a window pays on its first Run only: a small query run from a window three
// times, then from a second window once, each time from the Run to the rows painted.
// A new SQL window, painted whole before its Run, as a user meets it.
TfrmSQL *openPainted(TfrmObject *conn)
{
    TfrmSQL *window = TfrmSQL::Create(conn);
    window->SubWindow()->showMaximized();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    window->SubWindow()->window()->repaint();
    QCoreApplication::processEvents();
    return window;
}

int FirstRunBench(int argc, char **argv, int rounds)
{
    std::vector<double> first, second, third, otherFirst;
    for (int round = 0; round < rounds; ++round) {
        using Times = std::array<double, 4>;
        const Times t = bench::InChild<Times>([&] {
            return bench::InLoggedOnFrame(argc, argv, [](TfrmMain &, TfrmObject *conn) {
                SetMessageSink([](TMessageRequest &) { return IDOK; });
                Times ms{};
                size_t runs = 0;
                const auto run = [&](TfrmSQL &window) {
                    window.txtSQL->SetText(QStringLiteral("SELECT oid, relname, relkind FROM pg_class LIMIT 50"));
                    TktDBGrid *shown = window.fraData->VisibleGrid();
                    // The text shown and a pause before the Run, as a user's: whatever the
                    // window had still to do is done, every Run alike.
                    bench::WaitUntil([] { return false; }, 300);
                    // The rows count as shown when the grid first draws a record's cell,
                    // be it inside the Run (a poll of the window paints) or after it.
                    QElapsedTimer clock;
                    double drawn = 0;
                    const auto draw = shown->OnDrawCell;
                    shown->OnDrawCell = [&](QPainter &p, const QRect &r, int recNo, TColumn *item, bool lit) {
                        if (recNo >= 1 && drawn == 0)
                            drawn = clock.nsecsElapsed() / 1e6;
                        if (draw)
                            draw(p, r, recNo, item, lit);
                    };
                    clock.start();
                    window.actExecExecute();
                    if (drawn == 0)
                        shown->viewport()->repaint();
                    shown->OnDrawCell = draw;
                    ms[runs++] = drawn;
                    // What the window does after the rows are shown (the key looked up) is
                    // no part of the figure; it ends before the next Run.
                    QCoreApplication::processEvents();
                    if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
                        std::fprintf(stderr, "run %zu: rows painted %.1f ms, events after it done %.1f ms\n", runs,
                                     ms[runs - 1], clock.nsecsElapsed() / 1e6);
                };
                // BENCH_DETAIL: the widgets painted for the first time by the first Run.
                struct FirstPaints : QObject {
                    QSet<QObject *> Seen;
                    bool Report = false;
                    bool eventFilter(QObject *o, QEvent *e) override
                    {
                        if (e->type() == QEvent::Paint && !Seen.contains(o)) {
                            Seen.insert(o);
                            if (Report)
                                std::fprintf(stderr, "first paint: %s %s (parent %s)\n", o->metaObject()->className(),
                                             qPrintable(o->objectName()),
                                             o->parent() ? qPrintable(o->parent()->objectName()) : "-");
                        }
                        return false;
                    }
                } firstPaints;
                if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
                    qApp->installEventFilter(&firstPaints);
                TfrmSQL *window = openPainted(conn);
                firstPaints.Report = true;
                for (int i = 0; i < 3; ++i) {
                    run(*window);
                    firstPaints.Report = false;
                }
                qApp->removeEventFilter(&firstPaints);
                TfrmSQL *other = openPainted(conn);
                run(*other);
                other->Release();
                window->Release();
                SetMessageSink({});
                return ms;
            });
        });
        first.push_back(t[0]);
        second.push_back(t[1]);
        third.push_back(t[2]);
        otherFirst.push_back(t[3]);
    }
    std::printf("a small SELECT run from a window, Run to rows painted, median (lowest .. highest) of %d processes:\n"
                "  first Run %s ms   second %s ms   third %s ms   a second window's first Run %s ms\n"
                "  first beside second: ratio %s\n",
                rounds, bench::Spread(first).constData(), bench::Spread(second).constData(),
                bench::Spread(third).constData(), bench::Spread(otherFirst).constData(),
                bench::RatioSpread(first, second).constData());
    return 0;
}

// ---------------------------------------------------------------- a table with a key

const char *const KeyedTable = "bench_sqlwindow_keyed";

QString keyedStatement()
{
    return QStringLiteral("SELECT * FROM ") + QLatin1String(KeyedTable);
}

// libpq's first row of the keyed SELECT in single-row mode: on a connection that ran the
// statement once before (warm), or as the first statement of a new connection.
double rawKeyedFirstRowMs(bool warm, double *withConnect = nullptr)
{
    QElapsedTimer connecting;
    connecting.start();
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    const QByteArray sql = keyedStatement().toUtf8();
    if (warm)
        PQclear(PQexec(conn, (sql + " LIMIT 1").constData()));
    QElapsedTimer clock;
    clock.start();
    PQsendQueryParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsetSingleRowMode(conn);
    PGresult *first = PQgetResult(conn);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (withConnect)
        *withConnect = connecting.nsecsElapsed() / 1e6;
    PQclear(first);
    PQrequestCancel(conn);
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    PQfinish(conn);
    return ms;
}

struct KeyedTimes {
    double firstWindowMs = 0;  // the program's first window, its first Run to rows painted
    double warmReturnedMs = 0; // a later Run of the same statement: until the Run returned
    double warmPaintedMs = 0;  //   ... until its first rows were painted
    double newWindowMs = 0;    // a second window's first Run to rows painted
    double overUnreadMs = 0;   // a Run again while the last one's large result is still unread
    long rowsBeforePaint = 0;  // records the later Run read before its first rows were painted
    double warmCpuMs = 0;      // the program's processor time over the later Run until painted
    double rawWarmMs = 0;      // libpq, warm connection: first row
    double rawNewMs = 0;       // libpq, new connection: first row of its first statement
    double rawConnectMs = 0;   //   ... counted from the start of the connection
    double manualPaintedMs = 0; // auto-commit off: a later Run until its first rows were painted
    int autoSent = 0;          // statements a later Run sent, auto-commit on
    int manualSent = 0;        // the same with auto-commit off
};

// From the Run to the first record's cell drawn by the grid, be it inside the Run (a poll
// of the window paints) or after it; `returned`: when the Run returned.
double runToRowsPainted(TfrmSQL &window, const QString &sql, double *returned = nullptr, long *rowsRead = nullptr,
                        double *cpu = nullptr)
{
    // The same text run again, as a user runs it again: unchanged, it is not written to
    // the history once more.
    if (window.txtSQL->GetText() != sql)
        window.txtSQL->SetText(sql);
    TktDBGrid *shown = window.fraData->VisibleGrid();
    // The text shown and a pause before the Run, as a user's: whatever the window had
    // still to do is done, every Run alike.
    bench::WaitUntil([] { return false; }, 300);
    QElapsedTimer clock;
    double drawn = 0;
    long read = -1;
    double cpuAtStart = 0, cpuAtDraw = 0;
    const auto draw = shown->OnDrawCell;
    shown->OnDrawCell = [&](QPainter &p, const QRect &r, int recNo, TColumn *item, bool lit) {
        if (recNo >= 1 && drawn == 0) {
            drawn = clock.nsecsElapsed() / 1e6;
            cpuAtDraw = bench::ProcessCpuMs();
            read = window.fraData->qryData->RecordCount();
        }
        if (draw)
            draw(p, r, recNo, item, lit);
    };
    cpuAtStart = bench::ProcessCpuMs();
    clock.start();
    window.actExecExecute();
    if (returned)
        *returned = clock.nsecsElapsed() / 1e6;
    if (drawn == 0)
        shown->viewport()->repaint();
    shown->OnDrawCell = draw;
    if (rowsRead)
        *rowsRead = read;
    if (cpu)
        *cpu = cpuAtDraw - cpuAtStart;
    // What the window does once the rows are shown (the key looked up) is no part of the
    // figure; it ends before the next Run.
    QCoreApplication::processEvents();
    return drawn;
}

// The statements of a later Run until its rows are painted (a savepoint sent together with
// its statement counts apart).
void countSent(TfrmSQL &window, TfrmObject *conn, int *sent)
{
    window.fraData->qryData->Close();
    TDBConnection &session = conn->dbsMain;
    session.SetTraceEnabled(true);
    session.ClearTrace();
    runToRowsPainted(window, keyedStatement());
    *sent = int(session.Trace().size());
    session.SetTraceEnabled(false);
}

// The window's result put aside, the user's transaction rolled back, auto-commit on again and
// the window gone: what a round leaves before the program ends.
void leaveManualCommits(TfrmMain &frame, TfrmObject *conn, TfrmSQL *window)
{
    window->fraData->qryData->Close();
    conn->dbsMain.RollbackWork();
    Option.UpdateToCommit = true;
    frame.UpdateToCommitChanged(false);
    window->Release();
    SetMessageSink({});
}

KeyedTimes runKeyedWindows(int argc, char **argv)
{
    return bench::InLoggedOnFrame(argc, argv, [](TfrmMain &frame, TfrmObject *conn) {
        SetMessageSink([](TMessageRequest &) { return IDOK; });
        KeyedTimes t;
        TfrmSQL *window = openPainted(conn);
        t.firstWindowMs = runToRowsPainted(*window, keyedStatement());
        // The rest of the large result put aside before the next Run, which then pays for
        // nothing but itself.
        window->fraData->qryData->Close();
        // BENCH_PERF_CTL: the warm Run alone is sampled.
        bench::PerfSampling(true);
        t.warmPaintedMs =
            runToRowsPainted(*window, keyedStatement(), &t.warmReturnedMs, &t.rowsBeforePaint, &t.warmCpuMs);
        bench::PerfSampling(false);
        // Run again at once, the rest of the last result still unread: the Run first puts
        // it aside.
        t.overUnreadMs = runToRowsPainted(*window, keyedStatement());
        window->fraData->qryData->Close();
        TfrmSQL *other = openPainted(conn);
        t.newWindowMs = runToRowsPainted(*other, keyedStatement());
        other->Release();
        countSent(*window, conn, &t.autoSent);
        // Auto-commit off as the options dialog turns it off: the user's transaction is
        // open, and the same warm Run goes in a savepoint of its own.
        Option.UpdateToCommit = false;
        frame.UpdateToCommitChanged(true);
        window->fraData->qryData->Close();
        runToRowsPainted(*window, keyedStatement());
        window->fraData->qryData->Close();
        t.manualPaintedMs = runToRowsPainted(*window, keyedStatement());
        countSent(*window, conn, &t.manualSent);
        leaveManualCommits(frame, conn, window);
        return t;
    });
}

int KeyedBench(long rows, int argc, char **argv, int rounds)
{
    if (!bench::RawExec(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id int PRIMARY KEY, name text, "
                                       "qty numeric); INSERT INTO %1 SELECT g, md5(g::text), g / 7.0 "
                                       "FROM generate_series(1, %2) g; ANALYZE %1")
                            .arg(QLatin1String(KeyedTable))
                            .arg(rows)))
        return 2;
    std::vector<double> firstWindow, warmReturned, warmPainted, newWindow, rawWarm, rawNew, rawConnect;
    std::vector<double> rowsBeforePaint, warmCpu, overUnread, manualPainted;
    KeyedTimes last;
    // The window and libpq take turns in every round, so that a busy moment of the machine
    // falls on both sides of a ratio alike.
    for (int round = 0; round < rounds; ++round) {
        KeyedTimes t = bench::InChild<KeyedTimes>([&] { return runKeyedWindows(argc, argv); });
        t.rawWarmMs = bench::InChild<KeyedTimes>([] {
                          KeyedTimes r;
                          r.rawWarmMs = rawKeyedFirstRowMs(true);
                          return r;
                      }).rawWarmMs;
        const KeyedTimes fresh = bench::InChild<KeyedTimes>([] {
            KeyedTimes r;
            r.rawNewMs = rawKeyedFirstRowMs(false, &r.rawConnectMs);
            return r;
        });
        t.rawNewMs = fresh.rawNewMs;
        t.rawConnectMs = fresh.rawConnectMs;
        firstWindow.push_back(t.firstWindowMs);
        warmReturned.push_back(t.warmReturnedMs);
        warmPainted.push_back(t.warmPaintedMs);
        newWindow.push_back(t.newWindowMs);
        rowsBeforePaint.push_back(double(t.rowsBeforePaint));
        warmCpu.push_back(t.warmCpuMs);
        overUnread.push_back(t.overUnreadMs);
        rawWarm.push_back(t.rawWarmMs);
        rawNew.push_back(t.rawNewMs);
        rawConnect.push_back(t.rawConnectMs);
        manualPainted.push_back(t.manualPaintedMs);
        last = t;
    }
    bench::RawExec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(KeyedTable)));
    std::printf("%s, %ld rows with a primary key; median (lowest .. highest) of %d rounds, ratios round by round\n",
                qPrintable(keyedStatement()), rows, rounds);
    std::printf("warm session: Run to first rows painted %s ms (Run returned %s ms, %s records read before,\n"
                "  the program's processor time until painted %s ms)\n"
                "  libpq single-row first row, warm connection %s ms   ratio %s (goal: painted <= 3 ms)\n",
                bench::Spread(warmPainted, "%.2f").constData(), bench::Spread(warmReturned, "%.2f").constData(),
                bench::Spread(rowsBeforePaint, "%.0f").constData(), bench::Spread(warmCpu, "%.2f").constData(),
                bench::Spread(rawWarm, "%.2f").constData(), bench::RatioSpread(warmPainted, rawWarm).constData());
    std::printf("  the same Run again while the last one's result is still unread: rows painted %s ms\n",
                bench::Spread(overUnread, "%.2f").constData());
    std::printf("warm session, auto-commit off: Run to first rows painted %s ms   auto-commit on %s ms   ratio %s "
                "(goal <= 1.05)\n"
                "  libpq single-row first row, warm connection %s ms   ratio %s\n"
                "  statements a Run sends: auto-commit on %d, off %d\n",
                bench::Spread(manualPainted, "%.2f").constData(), bench::Spread(warmPainted, "%.2f").constData(),
                bench::RatioSpread(manualPainted, warmPainted).constData(), bench::Spread(rawWarm, "%.2f").constData(),
                bench::RatioSpread(manualPainted, rawWarm).constData(), last.autoSent, last.manualSent);
    std::printf("first Run to first rows painted: the program's first window %s ms, a second window %s ms\n"
                "  libpq first statement of a new connection, to its first row %s ms   ratios %s and %s "
                "(goal <= 2)\n"
                "  the same counted from the start of connecting %s ms   ratios %s and %s\n",
                bench::Spread(firstWindow, "%.2f").constData(), bench::Spread(newWindow, "%.2f").constData(),
                bench::Spread(rawNew, "%.2f").constData(), bench::RatioSpread(firstWindow, rawNew).constData(),
                bench::RatioSpread(newWindow, rawNew).constData(), bench::Spread(rawConnect, "%.2f").constData(),
                bench::RatioSpread(firstWindow, rawConnect).constData(),
                bench::RatioSpread(newWindow, rawConnect).constData());
    return 0;
}

// ---------------------------------------------------------------- a text run first

// The figures of one round: a new text's Run and the same text's Run again, to rows painted,
// each the median of its Runs in the round.
struct FirstTextTimes {
    double ms[2][2][2] = {}; // [table, view][auto-commit on, off][new text, warm]
};

const char *const FirstTextRelations[] = {"bench_firsttext_t", "bench_firsttext_v"};

FirstTextTimes runFirstTexts(int argc, char **argv, int texts)
{
    return bench::InLoggedOnFrame(argc, argv, [texts](TfrmMain &frame, TfrmObject *conn) {
        SetMessageSink([](TMessageRequest &) { return IDOK; });
        FirstTextTimes t;
        TfrmSQL *window = openPainted(conn);
        // The session's first Run pays for what only a first Run does; the figures come after.
        runToRowsPainted(*window, QStringLiteral("SELECT 1"));
        int serial = 0;
        for (int manual = 0; manual < 2; ++manual) {
            if (manual) {
                Option.UpdateToCommit = false;
                frame.UpdateToCommitChanged(true);
            }
            for (int relation = 0; relation < 2; ++relation) {
                std::vector<double> fresh, warm;
                for (int i = 0; i < texts; ++i) {
                    // A text of its own each time: the program has not run it before.
                    const QString text = QStringLiteral("SELECT * FROM %1 WHERE id > -%2")
                                             .arg(QLatin1String(FirstTextRelations[relation]))
                                             .arg(++serial);
                    window->fraData->qryData->Close();
                    fresh.push_back(runToRowsPainted(*window, text));
                    window->fraData->qryData->Close();
                    warm.push_back(runToRowsPainted(*window, text));
                }
                t.ms[relation][manual][0] = bench::Median(fresh);
                t.ms[relation][manual][1] = bench::Median(warm);
            }
        }
        leaveManualCommits(frame, conn, window);
        return t;
    });
}

int FirstTextBench(int argc, char **argv, int rounds)
{
    const int views = bench::env("BENCH_VIEWS", "0").toInt();
    const QString database = bench::env("BENCH_DATABASE", "postgres");
    if (!bench::RawExec(QStringLiteral(
            "DROP VIEW IF EXISTS bench_firsttext_v; DROP TABLE IF EXISTS bench_firsttext_t;"
            "CREATE TABLE bench_firsttext_t (id int PRIMARY KEY, name text, qty numeric);"
            "INSERT INTO bench_firsttext_t SELECT g, md5(g::text), g / 7.0 FROM generate_series(1, 200) g;"
            "CREATE VIEW bench_firsttext_v AS SELECT id, name, lower(name) AS low, qty + 1 AS more"
            " FROM bench_firsttext_t WHERE id > 0; ANALYZE bench_firsttext_t"),
                        database)
        || (views > 0
            && !bench::RawExec(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS bench_other_t AS SELECT * FROM bench_firsttext_t;"
                "DO $$BEGIN IF (SELECT count(*) FROM pg_views WHERE viewname LIKE 'bench_other_v%') < %1 THEN"
                " FOR i IN 1..%1 LOOP"
                " EXECUTE format('CREATE OR REPLACE VIEW bench_other_v%s AS SELECT id, name, qty + %s AS q"
                " FROM bench_other_t WHERE id > %s', i, i, i % 100); END LOOP; END IF; END$$")
                                   .arg(views),
                               database)))
        return 2;
    for (int round = 0; round < rounds; ++round) {
        const FirstTextTimes t = bench::InChild<FirstTextTimes>([&] { return runFirstTexts(argc, argv, 5); });
        // One line a round: table then view; auto-commit on then off; new text then warm.
        std::printf("firsttext");
        for (const auto &relation : t.ms)
            for (const auto &mode : relation)
                for (const double ms : mode)
                    std::printf(" %.3f", ms);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int statements = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    if (argc > 4 && std::strcmp(argv[4], "firstrun") == 0)
        return FirstRunBench(argc, argv, runs);
    if (argc > 4 && std::strcmp(argv[4], "keyed") == 0)
        return KeyedBench(rows, argc, argv, runs);
    if (argc > 4 && std::strcmp(argv[4], "firsttext") == 0)
        return FirstTextBench(argc, argv, runs);
    if (argc > 4 && std::strcmp(argv[4], "window") == 0) {
        const Figures f = runWindowSelect(rows, argc, argv);
        std::printf("first screen %.1f ms, last row on screen %.1f ms, processor time %.1f ms\n", f.firstScreenMs,
                    f.lastShownMs, f.cpuMs);
        return 0;
    }
    rawExec("CREATE TABLE IF NOT EXISTS bench_sqlwindow (a int, b text)");
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath(QStringLiteral("script.sql"));
    const QString script = scriptText(statements);
    {
        QFile file(scriptFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
            return 2;
    }
    // Each round measures the window and its peers one after the other, so that a busy
    // moment of the machine falls on both sides of a ratio alike.
    std::vector<double> firstRow, firstScreen, afterFirstRow, lastShown, cpu, psqlSelect, scriptWindow, scriptPsql;
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        const Figures raw = bench::InChild<Figures>([&] { return runRawFirstRow(rows); });
        const Figures win = bench::InChild<Figures>([&] { return runWindowSelect(rows, argc, argv); });
        const Figures psql = bench::InChild<Figures>([&] { return runPsql({}, selectStatement(rows)); });
        const Figures winScript = bench::InChild<Figures>([&] { return runWindowScript(script, argc, argv); });
        rawExec("TRUNCATE bench_sqlwindow");
        const Figures psqlScript =
            bench::InChild<Figures>([&] { return runPsql({QStringLiteral("-f"), scriptFile}, QString()); });
        complete = complete && win.records == rows && win.lastPainted == rows;
        firstRow.push_back(raw.firstRowMs);
        firstScreen.push_back(win.firstScreenMs);
        afterFirstRow.push_back(win.firstScreenMs - raw.firstRowMs);
        lastShown.push_back(win.lastShownMs);
        cpu.push_back(win.cpuMs);
        psqlSelect.push_back(psql.psqlMs);
        scriptWindow.push_back(winScript.scriptMs);
        scriptPsql.push_back(psqlScript.psqlMs);
    }
    rawExec("DROP TABLE IF EXISTS bench_sqlwindow");
    std::printf("SELECT of %ld rows x 10 columns, %d statements; median (lowest .. highest) of %d runs, "
                "ratios run by run\n",
                rows, statements, runs);
    std::printf("first rows on screen after the server's first row: %s ms  (raw libpq first row %s ms, "
                "window run to first screen %s ms; limit 100 ms)\n",
                bench::Spread(afterFirstRow).constData(), bench::Spread(firstRow).constData(),
                bench::Spread(firstScreen).constData());
    std::printf("whole result, last row on screen: %s ms   psql aligned to /dev/null %s ms\n",
                bench::Spread(lastShown).constData(), bench::Spread(psqlSelect).constData());
    std::printf("   ratio %s (limit 0.33); processor time of the window meanwhile %s ms%s\n",
                bench::RatioSpread(lastShown, psqlSelect).constData(), bench::Spread(cpu).constData(),
                complete ? "" : "; NOT every row read and painted");
    std::printf("script of %d statements: %s ms   psql -f %s ms   ratio %s (limit 1.5)\n", statements,
                bench::Spread(scriptWindow).constData(), bench::Spread(scriptPsql).constData(),
                bench::RatioSpread(scriptWindow, scriptPsql).constData());
    return complete ? 0 : 1;
}
