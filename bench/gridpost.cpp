// Rows edited in the result frame's grid and written by leaving each one with Down, as a
// user walks down a column: 1,000 rows by default, each written and committed on the way
// (auto-commit on), beside raw libpq sending the same UPDATEs one by one. The two take
// turns in every round; each figure is the median of the rounds with the lowest and
// highest beside it: the time, and the program's own processor time (which the server's
// answers and a busy machine do not add to). The statements the grid's session sent per
// row are counted.
//
//   scripts/pgtestserver.sh -- build/bench/bench_gridpost [rows] [rounds]
#include "benchsupport.h"
#include "controls/rdata.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <vector>

namespace {

const QString kTable = QStringLiteral("bench_gridpost");

// The process's processor time so far, user and system.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Figures {
    double ms = 0;
    double cpu = 0;
};

// The rows' values of one round, different from the last round's, so that every write changes
// its row.
QString valueOf(int Round, int Row)
{
    return QStringLiteral("round %1 row %2").arg(Round).arg(Row);
}

// The grid's way: the current row's value set as its cell editor sets it, then Down, which
// writes the row and moves on. Milliseconds for all rows.
Figures gridRound(TfraData &Frame, int Rows, int Round)
{
    TDBQuery *q = Frame.qryData;
    TktDBGrid *grid = Frame.grdData1;
    q->First();
    const double cpu = cpuMs();
    QElapsedTimer clock;
    clock.start();
    for (int row = 1; row <= Rows; ++row) {
        q->Edit();
        q->Fields(1)->SetAsString(valueOf(Round, row));
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(grid, &down);
    }
    const Figures f{clock.nsecsElapsed() / 1e6, cpuMs() - cpu};
    // Down on the last row opened a new one.
    q->Cancel();
    if (q->State() != dsBrowse) {
        std::fprintf(stderr, "the grid did not write the rows\n");
        std::exit(2);
    }
    return f;
}

Figures rawRound(PGconn *Conn, int Rows, int Round)
{
    const QByteArray sql = QStringLiteral("UPDATE %1 SET v = $1 WHERE id = $2").arg(kTable).toUtf8();
    const double cpu = cpuMs();
    QElapsedTimer clock;
    clock.start();
    for (int row = 1; row <= Rows; ++row) {
        const QByteArray value = valueOf(Round, row).toUtf8();
        const QByteArray id = QByteArray::number(row);
        const char *params[] = {value.constData(), id.constData()};
        PGresult *r = PQexecParams(Conn, sql.constData(), 2, nullptr, params, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "raw: %s", PQerrorMessage(Conn));
            std::exit(2);
        }
        PQclear(r);
    }
    return {clock.nsecsElapsed() / 1e6, cpuMs() - cpu};
}

} // namespace

int main(int argc, char **argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!bench::RawExec(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id int PRIMARY KEY, v text);"
                                       "INSERT INTO %1 SELECT g, 'start' FROM generate_series(1, %2) g")
                            .arg(kTable)
                            .arg(rows)))
        return 2;
    return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        if (!conn) {
            std::fprintf(stderr, "no logon\n");
            return 2;
        }
        TfraData frame;
        frame.resize(800, 600);
        frame.SetConnection(&conn->dbsMain);
        frame.SetSQL(QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(kTable));
        frame.Prepare();
        frame.Open();
        frame.show();
        frame.qryData->FetchAll();
        QCoreApplication::processEvents();
        if (!frame.qryData->CanModify()) {
            std::fprintf(stderr, "the result cannot be written\n");
            return 2;
        }
        PGconn *raw = PQconnectdb(bench::rawConnInfo().constData());
        if (PQstatus(raw) != CONNECTION_OK) {
            std::fprintf(stderr, "raw: %s", PQerrorMessage(raw));
            return 2;
        }
        // What another session reads of the last row: the grid's writes count once committed.
        const auto lastRow = [raw, rows] {
            PGresult *r = PQexec(raw, QStringLiteral("SELECT v FROM %1 WHERE id = %2").arg(kTable).arg(rows).toUtf8().constData());
            const QString v = QString::fromUtf8(PQgetvalue(r, 0, 0));
            PQclear(r);
            return v;
        };
        std::vector<double> ours, peer, oursCpu, peerCpu;
        int statements = 0;
        for (int round = 0; round < rounds; ++round) {
            conn->dbsMain.ClearTrace();
            conn->dbsMain.SetTraceEnabled(round == 0);
            const Figures grid = gridRound(frame, rows, 2 * round);
            ours.push_back(grid.ms);
            oursCpu.push_back(grid.cpu);
            if (round == 0)
                statements = int(conn->dbsMain.TraceTexts(true).size());
            conn->dbsMain.SetTraceEnabled(false);
            if (lastRow() != valueOf(2 * round, rows)) {
                std::fprintf(stderr, "the grid's rows are not committed: %s\n", qPrintable(lastRow()));
                return 2;
            }
            const Figures plain = rawRound(raw, rows, 2 * round + 1);
            peer.push_back(plain.ms);
            peerCpu.push_back(plain.cpu);
        }
        PQfinish(raw);
        std::printf("%d rows written, %d rounds; load %s\n", rows, rounds, bench::LoadAverage().constData());
        std::printf("statements per row (grid's session): %.2f\n", double(statements) / rows);
        std::printf("grid, edit + Down, all rows  ms  %s\n", bench::Spread(ours).constData());
        std::printf("raw libpq UPDATEs, all rows  ms  %s\n", bench::Spread(peer).constData());
        std::printf("grid / raw                       %s\n", bench::RatioSpread(ours, peer).constData());
        std::printf("processor time, grid         ms  %s\n", bench::Spread(oursCpu).constData());
        std::printf("processor time, raw libpq    ms  %s\n", bench::Spread(peerCpu).constData());
        std::printf("median ms: grid %.1f raw %.1f; processor ms: grid %.1f raw %.1f\n", bench::Median(ours),
                    bench::Median(peer), bench::Median(oursCpu), bench::Median(peerCpu));
        return 0;
    });
}
