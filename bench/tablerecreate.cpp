// Re-creating a table of 1,000,000 rows through the table editor (a column moved, all in one
// transaction; the window's object list showing the table's schema of 2,000 other tables by
// default), beside psql running the hand-written script that does the same job with one
// copy of the rows, on a table of its own of the same shape and rows: the new table made
// without its key, the rows copied into it once, the old table dropped, the new one renamed
// and its key built, in one transaction. Both run in turn in every round; each figure is
// the median of the rounds with the fastest and slowest beside it.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_tablerecreate [runs] [other tables]
#include "benchsupport.h"
#include "controls/ktgrid.h"
#include "core/ktoptions.h"
#include "relations/fddlexec.h"
#include "relations/ftable.h"
#include "relations/relations.h"
#include "relations/tablesql.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int Rows = 1000000;

QString fixture()
{
    return QStringLiteral("DROP SCHEMA IF EXISTS recreatebench CASCADE; CREATE SCHEMA recreatebench;"
                          " CREATE TABLE recreatebench.big (id int PRIMARY KEY, a text, b numeric(10,2), c timestamp);"
                          " INSERT INTO recreatebench.big SELECT g, 'row ' || g, g / 3.0, timestamp '2026-01-01' +"
                          " g * interval '1 second' FROM generate_series(1, %1) g; ANALYZE recreatebench.big;"
                          " CREATE TABLE recreatebench.peer (id int PRIMARY KEY, a text, b numeric(10,2), c timestamp);"
                          " INSERT INTO recreatebench.peer SELECT * FROM recreatebench.big; ANALYZE recreatebench.peer;")
        .arg(Rows);
}

// Tables beside it in its schema, made in batches: one transaction cannot lock thousands.
bool makeNeighbours(int neighbours)
{
    for (int first = 1; first <= neighbours; first += 200)
        if (!bench::RawExec(QStringLiteral("DO $$BEGIN FOR i IN %1..%2 LOOP EXECUTE format('CREATE TABLE"
                                           " recreatebench.n%s (id int PRIMARY KEY, name text)', i); END LOOP; END$$")
                                .arg(first)
                                .arg(std::min(neighbours, first + 199))))
            return false;
    return true;
}

// The columns a and b change places each round, as the editor's do.
QString Peer(int round)
{
    const QString order = round % 2 ? QStringLiteral("id, a, b, c") : QStringLiteral("id, b, a, c");
    const QString columns = round % 2 ? QStringLiteral("id int, a text, b numeric(10,2), c timestamp")
                                      : QStringLiteral("id int, b numeric(10,2), a text, c timestamp");
    return QStringLiteral("BEGIN; LOCK TABLE recreatebench.peer IN ACCESS EXCLUSIVE MODE;"
                          " CREATE TABLE recreatebench.peer_new (%1);"
                          " INSERT INTO recreatebench.peer_new (%2) SELECT %2 FROM recreatebench.peer;"
                          " DROP TABLE recreatebench.peer; ALTER TABLE recreatebench.peer_new RENAME TO peer;"
                          " ALTER TABLE recreatebench.peer ADD CONSTRAINT peer_pkey PRIMARY KEY (id); COMMIT;")
        .arg(columns, order);
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 5, 1);
    const int neighbours = std::max(argc > 2 ? std::atoi(argv[2]) : 2000, 0);
    if (!bench::RawExec(fixture()) || !makeNeighbours(neighbours))
        return 2;
    return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        RegisterRelationEditors();
        // The user opens the table from the list of its schema, which shows it among its
        // neighbours.
        if (!bench::ShowSchema(*conn, QStringLiteral("recreatebench"))) {
            std::fprintf(stderr, "the tree shows no schema recreatebench\n");
            return 1;
        }
        Option.ShowDDL = false;
        Option.CloseDDL = true;
        Option.BackupData = true;
        std::vector<double> editor, psql;
        auto *table = static_cast<TfrmTable *>(
            TfrmTable::Create(conn, QStringLiteral("recreatebench"), QStringLiteral("big"), omDefine, 0));
        for (int i = 0; i < runs + 1; ++i) {
            // Column a and b change places each round.
            table->grdColumn->FocusCell(cgName, 3);
            table->actColUpExecute();
            QElapsedTimer clock;
            clock.start();
            table->Compile(nullptr);
            TfrmDDLExec::WaitProc();
            const double ms = clock.nsecsElapsed() / 1e6;
            if (table->Modified() || TfrmDDLExec::ErrorCount() > 0) {
                std::fprintf(stderr, "the re-creation failed\n");
                return 1;
            }
            const double peerMs = bench::RunPsql({QStringLiteral("-X"), QStringLiteral("-q")}, Peer(i));
            // The first round warms both sides.
            if (i == 0)
                continue;
            editor.push_back(ms);
            psql.push_back(peerMs);
        }
        table->SetModified(false);
        table->Release();
        std::printf("table of %d rows beside %d tables in its schema's list, %d rounds, ms: median (fastest .. slowest)\n",
                    Rows, neighbours, runs);
        std::printf("re-create through the table editor %s   psql: the hand-written single-copy script (process wall "
                    "time) %s   ratio %s (goal <= 0.8)\n",
                    bench::Spread(editor).constData(), bench::Spread(psql).constData(),
                    bench::RatioSpread(editor, psql).constData());
        return 0;
    });
}
