// Records copied and pasted in the result frame beside their peer: every record of a
// table's result copied (select-all, then the copy command) and pasted (the paste
// command) into the empty result of a table of the same columns, which inserts them one
// statement each, beside the same rows inserted through libpq by one prepared INSERT per
// row. Each figure is the median of the rounds, the lowest and highest beside it.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_gridpaste [rows] [rounds]
#include "benchsupport.h"
#include "controls/rdata.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

using bench::Median;
using bench::Spread;

// NULLs, empty texts, line ends and bytes among the common kinds.
QString tables(long rows)
{
    return QStringLiteral(
               "DROP TABLE IF EXISTS paste_src, paste_dst;"
               "CREATE TABLE paste_src (id int PRIMARY KEY, t text, b bytea, n numeric, ts timestamptz, label text);"
               "INSERT INTO paste_src SELECT g, CASE g % 3 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE 'line ' || g ||"
               " E'\\r\\nnext' END, CASE g % 2 WHEN 0 THEN '\\x' ELSE decode(md5(g::text), 'hex') END, g::numeric / 7,"
               " now(), repeat('x', g % 60) FROM generate_series(1, %1) g;"
               "CREATE TABLE paste_dst (LIKE paste_src INCLUDING ALL);")
        .arg(rows);
}

// The peer: the rows read, then inserted one prepared statement each.
double libpqInserts()
{
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    PGresult *rows = PQexec(conn, "SELECT * FROM paste_src ORDER BY id");
    PQclear(PQprepare(conn, "ins", "INSERT INTO paste_dst VALUES ($1, $2, $3, $4, $5, $6)", 6, nullptr));
    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < PQntuples(rows); ++r) {
        const char *values[6];
        for (int c = 0; c < 6; ++c)
            values[c] = PQgetisnull(rows, r, c) ? nullptr : PQgetvalue(rows, r, c);
        PQclear(PQexecPrepared(conn, "ins", 6, values, nullptr, nullptr, 0));
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    PQclear(rows);
    PQfinish(conn);
    return ms;
}

long pastedRows()
{
    PGconn *conn = PQconnectdb(bench::rawConnInfo().constData());
    PGresult *r = PQexec(conn, "SELECT count(*) FROM paste_dst");
    const long count = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atol(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(conn);
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    bench::Program program(argc, argv);
    if (!bench::RawExec(tables(rows)))
        return 1;
    TDBConnection db;
    bench::LayerConnect(db);
    Option.UpdateMode = true;
    Option.UpdateToCommit = true;
    QWidget host;
    host.setObjectName(QStringLiteral("frmSQL"));
    auto *frame = new TfraData(&host);
    frame->SetConnection(&db);
    host.resize(1200, 700);
    frame->resize(1200, 700);
    host.show();
    QCoreApplication::processEvents();
    TktDBGrid *grid = frame->grdData1;
    std::vector<double> copyMs, pasteMs, peerMs;
    for (int round = 0; round < rounds; ++round) {
        if (!bench::RawExec(QStringLiteral("TRUNCATE paste_dst")))
            return 1;
        frame->SetSQL(QStringLiteral("SELECT * FROM paste_src ORDER BY id"));
        frame->Prepare();
        frame->Open();
        frame->qryData->FetchAll();
        grid->SelectAll();
        QElapsedTimer clock;
        clock.start();
        grid->EditCommand(TEditCommand::Copy);
        copyMs.push_back(clock.nsecsElapsed() / 1e6);

        frame->SetSQL(QStringLiteral("SELECT * FROM paste_dst ORDER BY id"));
        frame->Prepare();
        frame->Open();
        grid->setFocus();
        clock.restart();
        grid->EditCommand(TEditCommand::Paste);
        pasteMs.push_back(clock.nsecsElapsed() / 1e6);
        frame->qryData->Cancel();
        if (const long pasted = pastedRows(); pasted != rows)
            std::fprintf(stderr, "round %d: %ld of %ld rows pasted\n", round, pasted, rows);

        if (!bench::RawExec(QStringLiteral("TRUNCATE paste_dst")))
            return 1;
        peerMs.push_back(libpqInserts());
    }
    std::printf("%ld records of 6 columns, %d rounds, ms: median (lowest .. highest)\n", rows, rounds);
    std::printf("copy of every record:              %s\n", Spread(copyMs).constData());
    std::printf("paste into the empty result:       %s   ratio to libpq %.2f\n", Spread(pasteMs).constData(),
                Median(pasteMs) / Median(peerMs));
    std::printf("libpq, one prepared INSERT a row:  %s\n", Spread(peerMs).constData());
    bench::RawExec(QStringLiteral("DROP TABLE IF EXISTS paste_src, paste_dst"));
    return 0;
}
