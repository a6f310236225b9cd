// Reading a large result through the data-access layer beside raw libpq (PQexec and
// PQgetvalue over every cell): time, peak memory and time to the first row. Each run
// is a child process of its own, so peak memory is measured per run.
//
//   scripts/pgtestserver.sh -- build/bench/bench_dbfetch [rows]
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Figures {
    double totalMs = 0;    // statement sent to last cell read
    double firstRowMs = 0; // statement sent to first cell readable
    long peakKb = 0;       // peak resident memory of the process
    long baseKb = 0;       // resident memory just before the statement
    long long cells = 0;
    long long chars = 0;
};

QString env(const char *name, const char *fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

QString statement(long rows)
{
    return QStringLiteral("SELECT g, g*2, md5(g::text), now(), g::numeric/7 "
                          "FROM generate_series(1,%1) g")
        .arg(rows);
}

// The same rows with the set-returning function in the select list, which the
// server streams; in FROM it first gathers the whole series before the first row.
QString streamingStatement(long rows)
{
    return QStringLiteral("SELECT g, g*2, md5(g::text), now(), g::numeric/7 "
                          "FROM (SELECT generate_series(1,%1) AS g) s")
        .arg(rows);
}

long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

PGconn *rawConnect()
{
    const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=postgres")
                                .arg(env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                                     env("TESSALY_TEST_PGPORT", "5432"),
                                     env("TESSALY_TEST_PGUSER", "postgres"),
                                     env("TESSALY_TEST_PGPASSWORD", ""))
                                .toUtf8();
    PGconn *conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "raw: %s", PQerrorMessage(conn));
        std::exit(2);
    }
    return conn;
}

Figures runRaw(long rows)
{
    PGconn *conn = rawConnect();
    Figures f;
    f.baseKb = residentKb();
    QElapsedTimer clock;
    clock.start();
    PGresult *res = PQexec(conn, statement(rows).toUtf8().constData());
    f.firstRowMs = clock.nsecsElapsed() / 1e6; // PQexec returns with every row
    const int n = PQntuples(res), m = PQnfields(res);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m; ++c) {
            f.chars += std::strlen(PQgetvalue(res, r, c));
            ++f.cells;
        }
    f.totalMs = clock.nsecsElapsed() / 1e6;
    f.peakKb = peakKb();
    PQclear(res);
    PQfinish(conn);
    return f;
}

void layerConnect(TDBConnection &db)
{
    db.SetParam(QStringLiteral("Server"), env("TESSALY_TEST_PGHOST", "127.0.0.1"));
    db.SetParam(QStringLiteral("Port"), env("TESSALY_TEST_PGPORT", "5432"));
    db.SetParam(QStringLiteral("User_Name"), env("TESSALY_TEST_PGUSER", "postgres"));
    db.SetParam(QStringLiteral("Password"), env("TESSALY_TEST_PGPASSWORD", ""));
    db.SetParam(QStringLiteral("Database"), QStringLiteral("postgres"));
    db.Open();
}

// The earliest a client can have the first row: libpq in single-row mode.
double rawFirstRowMs(const QString &sql)
{
    PGconn *conn = rawConnect();
    PQclear(PQexec(conn, (sql + QStringLiteral(" LIMIT 1")).toUtf8().constData()));
    QElapsedTimer clock;
    clock.start();
    PQsendQuery(conn, sql.toUtf8().constData());
    PQsetSingleRowMode(conn);
    PGresult *first = PQgetResult(conn);
    const double ms = clock.nsecsElapsed() / 1e6;
    PQclear(first);
    PQrequestCancel(conn);
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    PQfinish(conn);
    return ms;
}

double layerFirstRowMs(const QString &sql, bool readOnly)
{
    TDBConnection db;
    layerConnect(db);
    TDBQuery q(&db);
    q.SetReadOnly(readOnly);
    db.ExecSQL(sql + QStringLiteral(" LIMIT 1"));
    QElapsedTimer clock;
    clock.start();
    q.Open(sql);
    const double ms = clock.nsecsElapsed() / 1e6;
    q.Fields(0)->AsString();
    return ms;
}

Figures runLayer(long rows, bool asString)
{
    TDBConnection db;
    layerConnect(db);
    TDBQuery q(&db);
    q.SetReadOnly(true);
    Figures f;
    f.baseKb = residentKb();
    QElapsedTimer clock;
    clock.start();
    q.Open(statement(rows));
    f.firstRowMs = clock.nsecsElapsed() / 1e6;
    const int m = q.FieldCount();
    while (!q.Eof()) {
        for (int c = 0; c < m; ++c) {
            f.chars += asString ? q.Fields(c)->AsString().size() : q.Fields(c)->RawText().size();
            ++f.cells;
        }
        q.Next();
    }
    f.totalMs = clock.nsecsElapsed() / 1e6;
    f.peakKb = peakKb();
    return f;
}

// Runs one measurement in a child process and reads its figures back.
Figures inChild(const std::function<Figures()> &run)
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
        } catch (const EDBError &e) {
            std::fprintf(stderr, "layer: %s\n", e.what());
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

void report(const char *what, const Figures &f, const Figures &peer)
{
    std::printf("%-26s %9.0f ms (%4.2fx)  first row %8.1f ms  peak %7ld KB (%4.2fx)"
                "  growth %7ld KB (%4.2fx)\n",
                what, f.totalMs, f.totalMs / peer.totalMs, f.firstRowMs, f.peakKb,
                double(f.peakKb) / peer.peakKb, f.peakKb - f.baseKb,
                double(f.peakKb - f.baseKb) / (peer.peakKb - peer.baseKb));
}

} // namespace

int main(int argc, char **argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::printf("%ld rows of: %s\n", rows, qPrintable(statement(rows)));
    std::printf("ratios against raw libpq (PQexec + PQgetvalue) measured in the same run\n");
    // Three rounds in turn; each figure is the best of its three runs, so that a
    // server still warming up does not favour whichever runs last.
    Figures raw, layer, layerRaw;
    auto best = [](Figures &into, const Figures &f, bool first) {
        if (first || f.totalMs < into.totalMs)
            into = f;
    };
    for (int round = 0; round < 3; ++round) {
        best(raw, inChild([&] { return runRaw(rows); }), round == 0);
        best(layer, inChild([&] { return runLayer(rows, true); }), round == 0);
        best(layerRaw, inChild([&] { return runLayer(rows, false); }), round == 0);
    }
    if (layer.cells != raw.cells || layerRaw.cells != raw.cells) {
        std::fprintf(stderr, "cell counts differ: %lld %lld %lld\n", raw.cells, layer.cells,
                     layerRaw.cells);
        return 2;
    }
    report("raw libpq", raw, raw);
    report("layer, AsString", layer, raw);
    report("layer, RawText", layerRaw, raw);

    // Time to the first row where the server streams, each session warmed up by the
    // statement once (an editable query also reads the statement's description and,
    // for a table, its key before the rows).
    auto fastest = [](const std::function<double()> &measure) {
        double best = 0;
        for (int round = 0; round < 5; ++round) {
            const double ms = inChild([&] {
                Figures f;
                f.firstRowMs = measure();
                return f;
            }).firstRowMs;
            if (round == 0 || ms < best)
                best = ms;
        }
        return best;
    };
    const QString streamed = streamingStatement(rows);
    const double floorMs = fastest([&] { return rawFirstRowMs(streamed); });
    const double editableMs = fastest([&] { return layerFirstRowMs(streamed, false); });
    const double readOnlyMs = fastest([&] { return layerFirstRowMs(streamed, true); });
    std::printf("first row (select list streamed by the server, best of 5):\n"
                "  libpq single-row mode   %6.2f ms (1.00x)\n"
                "  layer, read-only query  %6.2f ms (%4.2fx)\n"
                "  layer, editable query   %6.2f ms (%4.2fx)\n"
                "  raw PQexec              %6.0f ms (the whole result, above)\n",
                floorMs, readOnlyMs, readOnlyMs / floorMs, editableMs, editableMs / floorMs,
                raw.firstRowMs);
    return 0;
}
