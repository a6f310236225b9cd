// Reading a large result through the data-access layer beside raw libpq (PQexec and
// PQgetvalue over every cell): time, peak memory and time to the first row, and the
// cost of the texts a grid shows (DisplayText) beside AsString, per kind of column. Each run is a child
// process of its own, so peak memory is measured per run; every figure gives the
// spread of its runs.
//
//   scripts/pgtestserver.sh -- build/bench/bench_dbfetch [rows] [runs] [kinds|lineends]
//   (kinds: only the per-kind costs of DisplayText; lineends: a statement of about 20 MB
//   with CR LF line ends beside the same with LF, through the session's execute path, with
//   and without parameter markers, and the text made into the bytes sent alone)
#include "benchsupport.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbcodec.h"
#include "platform/db/dbquery.h"

#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::env;
using bench::peakKb;
using bench::residentKb;

struct Figures {
    double totalMs = 0;    // statement sent to last cell read
    double firstRowMs = 0; // statement sent to first cell readable
    long peakKb = 0;       // peak resident memory of the process
    long baseKb = 0;       // resident memory just before the statement
    long long cells = 0;
    long long chars = 0;
};

QString statement(long rows)
{
    return QStringLiteral("SELECT g, g*2, md5(g::text), now(), g::numeric/7, g % 3 = 0 "
                          "FROM generate_series(1,%1) g")
        .arg(rows);
}

// The same rows with the set-returning function in the select list, which the
// server streams; in FROM it first gathers the whole series before the first row.
QString streamingStatement(long rows)
{
    return QStringLiteral("SELECT g, g*2, md5(g::text), now(), g::numeric/7, g % 3 = 0 "
                          "FROM (SELECT generate_series(1,%1) AS g) s")
        .arg(rows);
}

PGconn *rawConnect()
{
    const QByteArray info = bench::rawConnInfo();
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

// `deferKeys`: an editable query learns its table's key after the first rows, as the
// result frame opens it.
double layerFirstRowMs(const QString &sql, bool readOnly, bool deferKeys = true)
{
    TDBConnection db;
    bench::LayerConnect(db);
    TDBQuery q(&db);
    q.SetReadOnly(readOnly);
    q.SetDeferKeyLookup(deferKeys);
    db.ExecSQL(sql + QStringLiteral(" LIMIT 1"));
    QElapsedTimer clock;
    clock.start();
    q.Open(sql);
    const double ms = clock.nsecsElapsed() / 1e6;
    q.Fields(0)->AsString();
    return ms;
}

enum class Read { RawText, AsString, DisplayText };

Figures runLayer(long rows, Read read)
{
    TDBConnection db;
    bench::LayerConnect(db);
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
            const TDBField *field = q.Fields(c);
            switch (read) {
            case Read::RawText: f.chars += field->RawText().size(); break;
            case Read::AsString: f.chars += field->AsString().size(); break;
            case Read::DisplayText: f.chars += field->DisplayText().size(); break;
            }
            ++f.cells;
        }
        q.Next();
    }
    f.totalMs = clock.nsecsElapsed() / 1e6;
    f.peakKb = peakKb();
    return f;
}

// One column of each kind a grid shows, the values changing from row to row.
QString typesStatement(long rows)
{
    return QStringLiteral("SELECT g AS int4, g::bigint * 3 AS int8, md5(g::text) AS text, g::numeric / 7 AS numeric, "
                          "g::float8 / 3 AS float8, g % 3 = 0 AS bool, "
                          "now() - g * interval '1.001 second' AS timestamptz, "
                          "localtimestamp - g * interval '1.001 second' AS timestamp, "
                          "current_date - g % 5000 AS date, localtime - g * interval '1 ms' AS time, "
                          "current_time - g * interval '1 ms' AS timetz "
                          "FROM generate_series(1,%1) g")
        .arg(rows);
}

// DisplayText of each kind beside AsString of the same cells, per cell: the two passes
// over a column take turns in every round, and each round gives one ratio.
void kindCosts(long rows, int runs)
{
    TDBConnection db;
    bench::LayerConnect(db);
    TDBQuery q(&db);
    q.SetReadOnly(true);
    q.Open(typesStatement(rows));
    q.FetchAll();
    const int n = q.RecordCount();
    std::printf("per cell, each kind over %d rows; ns median of %d rounds, DisplayText / AsString min / median / max "
                "(target 1.50):\n",
                n, runs);
    for (int c = 0; c < q.FieldCount(); ++c) {
        const TDBField *field = q.Fields(c);
        auto pass = [&](bool display) {
            long long chars = 0;
            QElapsedTimer clock;
            clock.start();
            for (int r = 1; r <= n; ++r)
                chars += display ? field->DisplayTextAt(r).size() : field->AsStringAt(r).size();
            const double ns = double(clock.nsecsElapsed()) / n;
            if (chars < 0)
                std::printf("?");
            return ns;
        };
        QList<double> asString, display, ratio;
        for (int run = 0; run < runs; ++run) {
            asString << pass(false);
            display << pass(true);
            ratio << display.last() / asString.last();
        }
        for (QList<double> *l : {&asString, &display, &ratio})
            std::sort(l->begin(), l->end());
        const auto mid = [](const QList<double> &l) { return l[l.size() / 2]; };
        std::printf("  %-12s %-18s AsString %6.1f ns  DisplayText %6.1f ns  ratio %4.2f / %4.2f / %4.2fx%s\n",
                    qPrintable(field->FieldName()), qPrintable(FieldTypeName(field->DataType())), mid(asString),
                    mid(display), ratio.first(), mid(ratio), ratio.last(), mid(ratio) > 1.5 ? "  over" : "");
    }
}

// The runs of one measurement, ordered by their time.
struct Spread {
    QList<Figures> runs;
    const Figures &min() const { return runs.first(); }
    const Figures &median() const { return runs[runs.size() / 2]; }
    const Figures &max() const { return runs.last(); }
};

void report(const char *what, const Spread &s, const Spread &raw, const Spread &asString)
{
    const Figures &m = s.median();
    std::printf("%-22s %7.0f / %7.0f / %7.0f ms  median %5.2fx raw  %5.2fx AsString  first row %7.1f ms"
                "  peak %7ld KB (%4.2fx)  growth %7ld KB\n",
                what, s.min().totalMs, m.totalMs, s.max().totalMs, m.totalMs / raw.median().totalMs,
                m.totalMs / asString.median().totalMs, m.firstRowMs, m.peakKb,
                double(m.peakKb) / raw.median().peakKb, m.peakKb - m.baseKb);
}

// A statement of about `megabytes` MB: a literal of numbered lines ended by `lineEnd`, whose
// length the server returns.
QString bigStatement(int megabytes, const QString &lineEnd)
{
    QString text;
    const qsizetype size = qsizetype(megabytes) * 1024 * 1024;
    text.reserve(size + 100);
    text += QStringLiteral("SELECT length($body$");
    for (int line = 1; text.size() < size; ++line)
        text += QStringLiteral("line %1 of the statement's text, as an editor holds it").arg(line) + lineEnd;
    text += QStringLiteral("$body$)");
    return text;
}

struct LineEndTimes {
    double execMs[2] = {};   // LF, CR LF: the statement through ExecSQLScalar
    double paramsMs[2] = {}; // the same read for :NAME markers
    double textMs[2] = {};   // the text made into the bytes sent, alone
};

LineEndTimes lineEndRound(int megabytes)
{
    TDBConnection db;
    bench::LayerConnect(db);
    LineEndTimes t;
    const TDBTextCodec codec;
    for (int crlf = 0; crlf < 2; ++crlf) {
        const QString sql = bigStatement(megabytes, crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        db.ExecSQLScalar(QStringLiteral("SELECT 1"));
        QElapsedTimer clock;
        clock.start();
        const QByteArray sent = TDBStatementText::Plain(sql).Encoded(codec);
        t.textMs[crlf] = clock.nsecsElapsed() / 1e6;
        if (sent.isEmpty())
            std::exit(2);
        clock.start();
        db.ExecSQL(sql);
        t.execMs[crlf] = clock.nsecsElapsed() / 1e6;
        clock.start();
        db.ExecSQLScalar(sql, {});
        t.paramsMs[crlf] = clock.nsecsElapsed() / 1e6;
    }
    return t;
}

int LineEndBench(int runs)
{
    constexpr int megabytes = 20;
    std::vector<double> exec[2], params[2], text[2], execOver, paramsOver, textOver;
    for (int round = 0; round < runs; ++round) {
        const LineEndTimes t = bench::InChild<LineEndTimes>([] { return lineEndRound(megabytes); });
        for (int crlf = 0; crlf < 2; ++crlf) {
            exec[crlf].push_back(t.execMs[crlf]);
            params[crlf].push_back(t.paramsMs[crlf]);
            text[crlf].push_back(t.textMs[crlf]);
        }
        execOver.push_back(t.execMs[1] - t.execMs[0]);
        paramsOver.push_back(t.paramsMs[1] - t.paramsMs[0]);
        textOver.push_back(t.textMs[1] - t.textMs[0]);
    }
    std::printf("a statement of %d MB, ms: median (lowest .. highest) of %d rounds; load %s\n", megabytes, runs,
                bench::LoadAverage().constData());
    std::printf("  executed as written     LF %s   CR LF %s   CR LF over LF %s (goal <= 5)\n",
                bench::Spread(exec[0]).constData(), bench::Spread(exec[1]).constData(),
                bench::Spread(execOver).constData());
    std::printf("  read for :NAME markers  LF %s   CR LF %s   CR LF over LF %s\n", bench::Spread(params[0]).constData(),
                bench::Spread(params[1]).constData(), bench::Spread(paramsOver).constData());
    std::printf("  bytes sent alone        LF %s   CR LF %s   CR LF over LF %s\n",
                bench::Spread(text[0], "%.2f").constData(), bench::Spread(text[1], "%.2f").constData(),
                bench::Spread(textOver, "%.2f").constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (argc > 3 && std::strcmp(argv[3], "lineends") == 0)
        return LineEndBench(runs);
    if (argc > 3 && std::strcmp(argv[3], "kinds") == 0) {
        kindCosts(rows, std::max(runs, 5));
        return 0;
    }
    std::printf("%ld rows of: %s\n", rows, qPrintable(statement(rows)));
    std::printf("time min / median / max of %d runs; ratios of the medians, measured in the same run\n", runs);
    // The runs of all measurements take turns, so that a server still warming up or a
    // busy moment does not favour whichever runs last.
    Spread raw, asString, display, rawText;
    QList<std::function<void()>> schedule;
    auto add = [&](Spread &into, std::function<Figures()> run) {
        schedule.append([&into, run] { into.runs.append(bench::InChild<Figures>(run)); });
    };
    for (int round = 0; round < runs; ++round) {
        add(raw, [=] { return runRaw(rows); });
        add(asString, [=] { return runLayer(rows, Read::AsString); });
        add(display, [=] { return runLayer(rows, Read::DisplayText); });
        add(rawText, [=] { return runLayer(rows, Read::RawText); });
    }
    for (const auto &step : schedule)
        step();
    for (Spread *s : {&raw, &asString, &display, &rawText}) {
        std::sort(s->runs.begin(), s->runs.end(),
                  [](const Figures &a, const Figures &b) { return a.totalMs < b.totalMs; });
        if (s->min().cells != raw.min().cells) {
            std::fprintf(stderr, "cell counts differ: %lld %lld\n", raw.min().cells, s->min().cells);
            return 2;
        }
    }
    report("raw libpq (PQexec)", raw, raw, asString);
    report("layer, AsString", asString, raw, asString);
    report("layer, DisplayText", display, raw, asString);
    report("layer, RawText", rawText, raw, asString);
    kindCosts(rows, std::max(runs, 5));

    // Time to the first row where the server streams, each session warmed up by the
    // statement once (an editable query also reads the statement's description and,
    // for a table, its key before the rows).
    struct Times {
        double min, median, max;
    };
    auto spread = [](const std::function<double()> &measure) {
        QList<double> ms;
        for (int round = 0; round < 5; ++round)
            ms.append(bench::InChild<Figures>([&] {
                          Figures f;
                          f.firstRowMs = measure();
                          return f;
                      }).firstRowMs);
        std::sort(ms.begin(), ms.end());
        return Times{ms.first(), ms[ms.size() / 2], ms.last()};
    };
    const QString streamed = streamingStatement(rows);
    const Times floor = spread([&] { return rawFirstRowMs(streamed); });
    const Times editable = spread([&] { return layerFirstRowMs(streamed, false); });
    const Times readOnly = spread([&] { return layerFirstRowMs(streamed, true); });
    std::printf("first row (select list streamed by the server; min / median / max of 5, ratio of the medians):\n"
                "  libpq single-row mode   %6.2f / %6.2f / %6.2f ms (1.00x)\n"
                "  layer, read-only query  %6.2f / %6.2f / %6.2f ms (%4.2fx)\n"
                "  layer, editable query   %6.2f / %6.2f / %6.2f ms (%4.2fx)\n"
                "  raw PQexec              %6.0f ms (the whole result, median above)\n",
                floor.min, floor.median, floor.max, readOnly.min, readOnly.median, readOnly.max,
                readOnly.median / floor.median, editable.min, editable.median, editable.max,
                editable.median / floor.median, raw.median().firstRowMs);

    // The same for a table with a key, which an editable query writes by: the key looked
    // up after the first rows (as the result frame does), and before them.
    bench::RawExec(QStringLiteral("DROP TABLE IF EXISTS bench_firstrow; CREATE TABLE bench_firstrow (id int PRIMARY KEY, "
                                  "name text, qty numeric); INSERT INTO bench_firstrow SELECT g, md5(g::text), g / 7.0 "
                                  "FROM generate_series(1, %1) g; ANALYZE bench_firstrow")
                       .arg(rows));
    const QString table = QStringLiteral("SELECT * FROM bench_firstrow");
    const Times tableFloor = spread([&] { return rawFirstRowMs(table); });
    const Times deferred = spread([&] { return layerFirstRowMs(table, false, true); });
    const Times eager = spread([&] { return layerFirstRowMs(table, false, false); });
    std::printf("first row of a table with a key (%s):\n"
                "  libpq single-row mode             %6.2f / %6.2f / %6.2f ms (1.00x)\n"
                "  layer, editable, key after rows   %6.2f / %6.2f / %6.2f ms (%4.2fx, goal <= 2)\n"
                "  layer, editable, key before rows  %6.2f / %6.2f / %6.2f ms (%4.2fx)\n",
                qPrintable(table), tableFloor.min, tableFloor.median, tableFloor.max, deferred.min, deferred.median,
                deferred.max, deferred.median / tableFloor.median, eager.min, eager.median, eager.max,
                eager.median / tableFloor.median);
    bench::RawExec(QStringLiteral("DROP TABLE bench_firstrow"));
    return 0;
}
