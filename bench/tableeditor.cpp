// Opening the table editor on a table of 1,600 columns (the server's limit) with 200
// constraints and indexes, beside psql running the same catalog statements the editor sends
// (columns, constraints, indexes, triggers); and its partition page on a partition among
// 500, beside psql listing the parent's partitions. The two run in turn in every round;
// each figure is the median of the rounds with the fastest and slowest beside it.
//
//   QT_QPA_PLATFORM=offscreen scripts/pgtestserver.sh -- build/bench/bench_tableeditor [runs]
#include "benchsupport.h"
#include "controls/ktgrid.h"
#include "core/ktoptions.h"
#include "relations/fddlexec.h"
#include "relations/frapartition.h"
#include "relations/ftable.h"
#include "relations/tablesql.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <libpq-fe.h>

namespace {

// The id column counts as one of these, so the generated names run from c1 to c1599.
constexpr int Columns = 1600;
constexpr int Checks = 100;
constexpr int Indexes = 99; // with the primary key: 200 constraints and indexes
constexpr int Partitions = 500;

// What psql reads for the partition page: the parent's partitions with their bounds.
const char PartitionPeer[] = "SELECT c.relname, pg_get_expr(c.relpartbound, c.oid) FROM pg_inherits i"
                             " JOIN pg_class c ON c.oid = i.inhrelid"
                             " WHERE i.inhparent = 'tablebench.big'::regclass ORDER BY 1";

// Builds the whole fixture as one SQL string. It drops the schema first, so a second run against
// the same server starts from the same tables instead of failing on existing names.
QString fixture()
{
    QString sql = QStringLiteral("DROP SCHEMA IF EXISTS tablebench CASCADE; CREATE SCHEMA tablebench;"
                                 " CREATE TABLE tablebench.wide (id int PRIMARY KEY");
    // The type follows i % 3 and the first 100 columns also get a check: c1 is numeric(10,2) with
    // CHECK (c1 IS NOT NULL), c2 an int with one, c102 a varchar(40) without.
    for (int i = 1; i < Columns; ++i)
        sql += QStringLiteral(", c%1 %2%3")
                   .arg(i)
                   .arg(i % 3 == 0 ? QStringLiteral("varchar(40)") : i % 3 == 1 ? QStringLiteral("numeric(10,2)")
                                                                               : QStringLiteral("int"))
                   .arg(i <= Checks ? QStringLiteral(" CHECK (c%1 IS NOT NULL)").arg(i) : QString());
    sql += QStringLiteral(");");
    // Each index covers a different pair of columns: wide_0 is on c1 and c200, wide_98 on c99 and
    // c298. Raising the number of indexes must keep i + 200 below the number of columns.
    for (int i = 0; i < Indexes; ++i)
        sql += QStringLiteral(" CREATE INDEX wide_%1 ON tablebench.wide (c%2, c%3);").arg(i).arg(i + 1).arg(i + 200);
    // A single arg() call fills both places marked %1, the column's name and the text of its
    // comment.
    for (int i = 1; i < 200; ++i)
        sql += QStringLiteral(" COMMENT ON COLUMN tablebench.wide.c%1 IS 'column %1';").arg(i);
    sql += QStringLiteral(" CREATE TABLE tablebench.big (id int, k int) PARTITION BY LIST (k);");
    // The number in a partition's name is also its list value, from big_0 to big_499; main()
    // relies on these names when it picks a partition for a round.
    for (int i = 0; i < Partitions; ++i)
        sql += QStringLiteral(" CREATE TABLE tablebench.big_%1 PARTITION OF tablebench.big FOR VALUES IN (%1);").arg(i);
    return sql;
}

// The editor's catalog statements with their parameters written in, for psql.
QString peerStatements()
{
    QString sql;
    // The loop takes each statement by value, because the replacements below edit it in place.
    for (QString statement : {TableRowSQL(150000), TableColumnGridSQL(), TableConstraintsSQL(), TableIndexesSQL(),
                              TableTriggersSQL()}) {
        statement.replace(QStringLiteral(":SCHEMA"), QStringLiteral("'tablebench'"));
        statement.replace(QStringLiteral(":TBLNAME"), QStringLiteral("'wide'"));
        sql += statement + QStringLiteral(";\n");
    }
    return sql;
}

// Returns the time of a psql process that runs the SQL from a temporary file, or 0 without
// starting psql if that file cannot be opened. The results go to /dev/null and -X skips the user's
// psqlrc, so neither adds to the figure. The directory is removed on return.
double runPsql(const QString &sql)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("peer.sql"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return 0;
    // The file must be closed before psql starts, or text still in the buffer would be missing
    // from what it reads.
    out.write(sql.toUtf8());
    out.close();
    return bench::RunPsql({QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-f"), file},
                          QString());
}

} // namespace

int main(int argc, char **argv)
{
    // An argument that is not a number becomes 0 in atoi and is raised to one round.
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 11, 1);
    if (!bench::RawExec(fixture()))
        return 2;
    const QString peer = peerStatements();
    return bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        Option.UseLowerName = false;
        std::vector<double> editor, psql, partitionPage, partitionPsql;
        // Opened once, outside the clocks, so that the rounds time the loading of the partition
        // page and not the creation of this editor.
        auto *partitions = static_cast<TfrmTable *>(
            TfrmTable::Create(conn, QStringLiteral("tablebench"), QStringLiteral("big_0"), omDefine, 0));
        // One round more than asked for, since round 0 is left out of the figures.
        for (int i = 0; i < runs + 1; ++i) {
            QElapsedTimer pageClock;
            pageClock.start();
            // Steps of 7 change the partition every round: big_0, big_7, big_14, and after big_497
            // in round 71 comes big_4. As 7 and 500 share no factor, none returns before round
            // 500.
            partitions->fraPartition->prcShowData(QStringLiteral("tablebench"), QStringLiteral("big_%1").arg(i * 7 % Partitions));
            // Events that the loading left pending are handled before the clock is read, so their
            // work counts too.
            QCoreApplication::processEvents();
            const double pageMs = pageClock.nsecsElapsed() / 1e6;
            // This is the statement's time alone, whereas the peer of the table editor below is
            // timed as a whole process.
            const double pagePeer = bench::RunPsqlTimed(QString::fromLatin1(PartitionPeer)).statementMs;
            if (i > 0) {
                partitionPage.push_back(pageMs);
                partitionPsql.push_back(pagePeer);
            }
            QElapsedTimer clock;
            clock.start();
            QWidget *w = nullptr;
            try {
                w = TfrmTable::Create(conn, QStringLiteral("tablebench"), QStringLiteral("wide"), omDefine, 0);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "open: %s\n", e.what());
                return 1;
            }
            QCoreApplication::processEvents();
            const double ms = clock.nsecsElapsed() / 1e6;
            auto *table = static_cast<TfrmTable *>(w);
            // Read while the editor still exists, and printed after the first round to show that
            // the columns really arrived.
            const int rows = table->grdColumn->RowCount() - 2;
            table->SetModified(false);
            table->Release();
            // Deletions queued with deleteLater are carried out here, between the two
            // measurements, so that they do not fall into a later timing.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const double peerMs = runPsql(peer);
            // The first round warms both sides.
            if (i == 0) {
                std::printf("columns loaded: %d\n", rows);
                continue;
            }
            editor.push_back(ms);
            psql.push_back(peerMs);
        }
        // The 1 added is the primary key: 100 checks, 99 indexes and the key make 200.
        std::printf("table of %d columns with %d constraints and indexes, %d rounds, ms: median (fastest .. slowest)\n",
                    Columns, Checks + Indexes + 1, runs);
        std::printf("open the table editor %s (limit 300)   psql -f of its catalog statements (process wall time) %s"
                    "   ratio %s\n",
                    bench::Spread(editor).constData(), bench::Spread(psql).constData(),
                    bench::RatioSpread(editor, psql).constData());
        std::printf("partition page of a partition among %d %s (limit 300)   psql listing the partitions (its \\timing) "
                    "%s   ratio %s\n",
                    Partitions, bench::Spread(partitionPage).constData(), bench::Spread(partitionPsql).constData(),
                    bench::RatioSpread(partitionPage, partitionPsql).constData());
        partitions->SetModified(false);
        partitions->Release();
        return 0;
    });
}
