// What the benchmarks share: the start of a benchmark program, the test server's
// whereabouts from the environment, the process's memory figures, measured the same way for our code and for its peer, the
// spread of several runs, the large result two of them read and a probe of painted rows.
#pragma once

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktdbgrid.h"
#include "core/fmain.h"
#include "core/ktglobals.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "programs/programs.h"
#include "relations/relations.h"
#include "schemaobj/schemaobj.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <libpq-fe.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <time.h>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

inline QString env(const char *name, const char *fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

// libpq connection text for the test server's postgres database (or another one).
inline QByteArray rawConnInfo(const QString &database = QStringLiteral("postgres"))
{
    return QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
        .arg(env("TESSALY_TEST_PGHOST", "127.0.0.1"), env("TESSALY_TEST_PGPORT", "5432"),
             env("TESSALY_TEST_PGUSER", "postgres"), env("TESSALY_TEST_PGPASSWORD", ""), database)
        .toUtf8();
}

// Runs a statement on the test server's postgres database (or another one) straight through
// libpq (set-up and clean-up of a benchmark's fixture); false, with the server's message, on
// an error.
inline bool RawExec(const QString &sql, const QString &database = QStringLiteral("postgres"))
{
    PGconn *conn = PQconnectdb(rawConnInfo(database).constData());
    PGresult *r = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        std::fprintf(stderr, "setup: %s\n", PQerrorMessage(conn));
    PQclear(r);
    PQfinish(conn);
    return ok;
}

// Opens a session of our data-access layer on a database of the test server (postgres
// unless another is named).
inline void LayerConnect(TDBConnection &db, const QString &database = QStringLiteral("postgres"))
{
    db.SetParam(QStringLiteral("Server"), env("TESSALY_TEST_PGHOST", "127.0.0.1"));
    db.SetParam(QStringLiteral("Port"), env("TESSALY_TEST_PGPORT", "5432"));
    db.SetParam(QStringLiteral("User_Name"), env("TESSALY_TEST_PGUSER", "postgres"));
    db.SetParam(QStringLiteral("Password"), env("TESSALY_TEST_PGPASSWORD", ""));
    db.SetParam(QStringLiteral("Database"), database);
    db.Open();
}

// What a benchmark program starts with, alive for its whole run: the offscreen platform
// unless another is asked for, settings and data folders of the run's own, the application
// and the program's globals, and with Editors the SQL editor control and the object
// editors, as the connection window's actions need them.
class Program {
public:
    Program(int &argc, char **argv, bool Editors = false)
        : m_environment(prepare(m_settings))
        , m_app(argc, argv)
    {
        InitializeCoreGlobals();
        if (!Editors)
            return;
        RegisterSqlEditorControl();
        RegisterRelationEditors();
        RegisterSchemaObjectEditors();
        RegisterProgramEditors();
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    // A file of the run's own settings folder.
    QString File(const QString &Name) const { return m_settings.filePath(Name); }

private:
    static bool prepare(const QTemporaryDir &Settings)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("TESSALY_CONFIG_HOME", Settings.path().toUtf8());
        qputenv("XDG_DATA_HOME", Settings.filePath(QStringLiteral("data")).toUtf8());
        return true;
    }

    QTemporaryDir m_settings;
    bool m_environment;
    QApplication m_app;
};

inline long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Runs body(frame, connection window) in a program of its own making: private settings,
// the frame window shown at 1400 x 900 and logged on to the test server's postgres
// database (BENCH_DATABASE names another). Call it once per process (a child of InChild).
template <typename Body>
auto InLoggedOnFrame(int argc, char **argv, Body body)
{
    QTemporaryDir home;
    qputenv("TESSALY_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    InitializeCoreGlobals();
    RegisterSqlEditorControl();
    decltype(body(std::declval<TfrmMain &>(), std::declval<TfrmObject *>())) result;
    {
        TfrmMain frame;
        frame.resize(1400, 900);
        frame.show();
        QCoreApplication::processEvents();
        TfrmObject *conn = TfrmObject::Create(&frame, env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                                              env("TESSALY_TEST_PGPORT", "5432"), env("BENCH_DATABASE", "postgres"),
                                              QString(), env("TESSALY_TEST_PGUSER", "postgres"),
                                              env("TESSALY_TEST_PGPASSWORD", ""));
        result = body(frame, conn);
    }
    FinalizeCoreGlobals();
    return result;
}

// Runs the events of this thread until Done holds or BoundMs have passed; whether it holds.
inline bool WaitUntil(const std::function<bool()> &Done, int BoundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done() && clock.elapsed() < BoundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

// Lists the objects of a schema's node of the connection window (schema then kind order),
// once the tree's own change event is past; false when the tree has no such schema.
inline bool ShowSchema(TfrmObject &w, const QString &schema)
{
    QTreeWidgetItem *root = w.lstTree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == schema) {
            w.lstTree->setCurrentItem(root->child(i));
            // The tree's own change event lists the node's objects shortly after.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 300)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            w.ShowObject(false);
            return true;
        }
    return false;
}

// The middle of a set of figures.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The machine's load averages (1, 5 and 15 minutes) as uptime prints them: figures taken
// on a loaded machine are read beside it.
inline QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("?");
    const QList<QByteArray> parts = f.readLine().split(' ');
    return parts.size() >= 3 ? parts[0] + ' ' + parts[1] + ' ' + parts[2] : QByteArrayLiteral("?");
}

// A figure of several runs: its median with the lowest and highest beside it.
inline QByteArray Spread(std::vector<double> v, const char *format = "%.1f")
{
    if (v.empty())
        return QByteArrayLiteral("-");
    std::sort(v.begin(), v.end());
    const auto text = [format](double x) { return QString::asprintf(format, x).toUtf8(); };
    return text(v[v.size() / 2]) + " (" + text(v.front()) + " .. " + text(v.back()) + ")";
}

// The ratio of two figures measured side by side, run by run: its median and spread.
inline QByteArray RatioSpread(const std::vector<double> &ours, const std::vector<double> &peer)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < peer.size(); ++i)
        ratios.push_back(peer[i] > 0 ? ours[i] / peer[i] : 0);
    return Spread(ratios, "%.2f");
}

// A script of about `bytes` bytes the editor benchmarks load: queries, changes and
// comments in lines of about 35 characters (20 MB make about 600,000 lines), each ending
// in CR LF.
inline QByteArray SqlScript(qsizetype bytes)
{
    static const char *const lines[] = {
        "select c.id, c.name, o.total",
        "  from customer c join orders o",
        "    on o.customer_id = c.id -- open",
        " where o.status <> 'cancelled'",
        "insert into audit_log values (%1);",
        "update stock set qty = %1 where id = 7;",
        "delete from s where x < %1; -- nightly",
        "",
    };
    QByteArray out;
    out.reserve(bytes + 200);
    for (int i = 0; out.size() < bytes; ++i) {
        const QString line = QString::fromLatin1(lines[i % std::size(lines)]);
        out += (line.contains(QLatin1String("%1")) ? line.arg(i) : line).toUtf8() + "\r\n";
    }
    return out;
}

// The large result the result frame's and the SQL window's benchmarks read: ten columns
// of mixed kinds, the series in the select list so that the server streams its rows.
inline QString BigSelect(long rows)
{
    return QStringLiteral("SELECT g, g::bigint * 3 AS big, md5(g::text) AS hash, now() AS stamp, "
                          "g::numeric / 7 AS ratio, g % 2 = 0 AS even, 'text ' || g AS label, "
                          "current_date + g % 1000 AS day, g::float8 / 3 AS third, "
                          "CASE WHEN g % 5 = 0 THEN NULL ELSE 'x' END AS maybe "
                          "FROM (SELECT generate_series(1, %1) AS g) s")
        .arg(rows);
}

// The highest record number a grid has painted since the probe was set or Reset: a
// figure that says "last row on screen" is only true when this is the last record.
class PaintProbe {
public:
    explicit PaintProbe(TktDBGrid &grid)
        : m_grid(grid)
        , m_draw(grid.OnDrawCell)
    {
        grid.OnDrawCell = [this](QPainter &p, const QRect &r, int recNo, TColumn *item, bool lit) {
            m_highest = std::max(m_highest, recNo);
            if (m_draw)
                m_draw(p, r, recNo, item, lit);
        };
    }
    ~PaintProbe() { m_grid.OnDrawCell = m_draw; }
    PaintProbe(const PaintProbe &) = delete;
    PaintProbe &operator=(const PaintProbe &) = delete;
    int Highest() const { return m_highest; }
    void Reset() { m_highest = 0; }

private:
    TktDBGrid &m_grid;
    decltype(TktDBGrid::OnDrawCell) m_draw;
    int m_highest = 0;
};

// Runs psql in Psql on the test server's postgres database with the options before
// "-c sql" (no -c for an empty sql: the options say what to run); returns its wall time in
// milliseconds. Psql keeps the output.
inline double RunPsqlIn(QProcess &psql, const QStringList &options, const QString &sql)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PGPASSWORD"), env("TESSALY_TEST_PGPASSWORD", ""));
    psql.setProcessEnvironment(e);
    QElapsedTimer clock;
    clock.start();
    psql.start(QStringLiteral("psql"),
               QStringList{QStringLiteral("-h"), env("TESSALY_TEST_PGHOST", "127.0.0.1"), QStringLiteral("-p"),
                           env("TESSALY_TEST_PGPORT", "5432"), QStringLiteral("-U"),
                           env("TESSALY_TEST_PGUSER", "postgres"), QStringLiteral("-d"), QStringLiteral("postgres")}
                   + options + (sql.isEmpty() ? QStringList() : QStringList{QStringLiteral("-c"), sql}));
    psql.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (psql.exitCode() != 0)
        std::fprintf(stderr, "psql: %s\n", psql.readAllStandardError().constData());
    return ms;
}

inline double RunPsql(const QStringList &options, const QString &sql)
{
    QProcess psql;
    return RunPsqlIn(psql, options, sql);
}

// Runs pg_dump with Options on the test server's postgres database, its output thrown
// away; its wall time in milliseconds. A failed dump ends the benchmark.
inline double RunPgDump(const QStringList &Options)
{
    QProcess dump;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PGPASSWORD"), env("TESSALY_TEST_PGPASSWORD", ""));
    dump.setProcessEnvironment(e);
    dump.setStandardOutputFile(QStringLiteral("/dev/null"));
    QElapsedTimer clock;
    clock.start();
    dump.start(QStringLiteral("pg_dump"),
               QStringList{QStringLiteral("-h"), env("TESSALY_TEST_PGHOST", "127.0.0.1"), QStringLiteral("-p"),
                           env("TESSALY_TEST_PGPORT", "5432"), QStringLiteral("-U"),
                           env("TESSALY_TEST_PGUSER", "postgres")}
                   + Options + QStringList{QStringLiteral("postgres")});
    dump.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        std::fprintf(stderr, "pg_dump failed: %s\n", dump.readAllStandardError().constData());
        std::exit(2);
    }
    return ms;
}

// psql runs the statement with \timing on: the statement's own time as psql reports it
// (sent, run, answered), and the wall time of the whole psql run (start, logon, end).
struct PsqlFigures {
    double statementMs = 0;
    double processMs = 0;
};

inline PsqlFigures RunPsqlTimed(const QString &sql)
{
    QProcess psql;
    PsqlFigures f;
    f.processMs = RunPsqlIn(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-c"),
                                   QStringLiteral("\\timing on")}, sql);
    // The result goes by; the last line that says the time is the statement's.
    for (const QByteArray &line : psql.readAllStandardOutput().split('\n'))
        if (line.startsWith("Time: "))
            f.statementMs = line.mid(6).split(' ').first().toDouble();
    return f;
}

// The peak of one stretch of work: ResetPeak starts it (the kernel forgets the process's
// high-water mark), PeakSinceResetKb reads the mark reached since.
inline void ResetPeak()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

inline long PeakSinceResetKb()
{
    long kb = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb;
}

// Runs one measurement in a child process, so that its peak memory is its own, and reads
// its figures back; a failed run ends the benchmark.
template <typename Figures>
Figures InChild(const std::function<Figures()> &run)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures f;
        try {
            f = run();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "run: %s\n", e.what());
            _exit(2);
        }
        if (write(fds[1], &f, sizeof f) != ssize_t(sizeof f))
            _exit(2);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    const ssize_t got = read(fds[0], &f, sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != ssize_t(sizeof f) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a measurement failed\n");
        std::exit(2);
    }
    return f;
}

// The CPU time the program itself has used so far: its share of a measured step beside the
// server's.
inline double ProcessCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Sampling by `perf record -D -1 --control fifo:CTL,ACK` only around the measured step:
// with BENCH_PERF_CTL=CTL and BENCH_PERF_ACK=ACK set, the step is wrapped in enable and
// disable, so set-up and the peer stay out of the profile.
inline void PerfSampling(bool On)
{
    const QByteArray ctl = qgetenv("BENCH_PERF_CTL");
    if (ctl.isEmpty())
        return;
    QFile control(QString::fromLocal8Bit(ctl));
    if (!control.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    control.write(On ? "enable\n" : "disable\n");
    control.close();
    QFile ack(QString::fromLocal8Bit(qgetenv("BENCH_PERF_ACK")));
    if (ack.open(QIODevice::ReadOnly))
        ack.readLine();
}

} // namespace bench
