// The monitors' reloads timed in the program beside psql running the same view in the
// same run: the session monitor with 200 idle sessions, the table and index statistics
// tabs with 10,000 tables and 10,000 indexes, and the database statistics tab showing 200
// snapshot files. Each figure is the median of several runs with its spread; psql's is its
// whole run (start, logon, statement, output), as a user would run it. Before them, without
// the server: the statement statistics' access matrix of 5,000 statements over 1,000
// tables (goal well under a second), beside a plain search of every table's name in every
// statement.
//
//   scripts/pgtestserver.sh -- build/bench/bench_monitors [tables]
#include "benchsupport.h"
#include "controls/ktcomctrls.h"
#include "monitor/fperform.h"
#include "monitor/fsession.h"
#include "monitor/statsnapshot.h"
#include "monitor/statstatements.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>

#include <libpq-fe.h>

namespace {

constexpr int kRuns = 7;
constexpr int kIdleSessions = 200;
constexpr int kSnapshots = 200;

// Runs body once. Work that body leaves to the event loop for later is not in the figure.
double timeMs(const std::function<void()> &body)
{
    QElapsedTimer clock;
    clock.start();
    body();
    return clock.nsecsElapsed() / 1e6;
}

// The goal is judged on the ratio of the two medians: 30 ms against 20 ms gives 1.5, which still
// meets a goal of 1.5. The floor of 0.001 keeps a peer median of zero from dividing by zero.
void report(const char *what, const std::vector<double> &ours, const std::vector<double> &peer, double goal)
{
    const double ratio = bench::Median(ours) / std::max(0.001, bench::Median(peer));
    std::printf("%-44s ours %s ms  psql %s ms  ratio %s  (goal <= %.2f: %s)\n", what, bench::Spread(ours).constData(),
                bench::Spread(peer).constData(), bench::RatioSpread(ours, peer).constData(), goal,
                ratio <= goal ? "met" : "NOT met");
}

// Starts by dropping the schema, so that tables left by an interrupted run do not collide with the
// new ones. Stops at the first batch that fails.
bool createObjects(int tables)
{
    // Batches keep each statement's lock table small.
    if (!bench::RawExec(QStringLiteral("DROP SCHEMA IF EXISTS bench_mon CASCADE; CREATE SCHEMA bench_mon")))
        return false;
    // For 1,200 tables the batches are 0 to 499, 500 to 999 and 1000 to 1199, each a transaction
    // of its own.
    for (int start = 0; start < tables; start += 500) {
        QString sql = QStringLiteral("BEGIN;");
        // The index name carries no schema because PostgreSQL puts an index in the schema of its
        // table; dropping the table takes it along.
        for (int i = start; i < std::min(tables, start + 500); ++i)
            sql += QStringLiteral("CREATE TABLE bench_mon.t%1 (id int); CREATE INDEX t%1_ix ON bench_mon.t%1 (id);")
                       .arg(i);
        if (!bench::RawExec(sql + QStringLiteral("COMMIT;")))
            return false;
    }
    return true;
}

void accessMatrix()
{
    QStringList tables, statements;
    for (int t = 0; t < 1000; ++t)
        tables.append(QStringLiteral("table_%1").arg(t));
    // Statement 150 names table_150 and table_50 (1050 % 1000). As 7 and 1000 share no factor,
    // each table turns up five times in either place. Where s is a multiple of 500 both names are
    // the same.
    for (int s = 0; s < 5000; ++s)
        statements.append(QStringLiteral("SELECT a, b, c, d FROM public.table_%1 t JOIN table_%2 u ON t.id = u.id "
                                         "WHERE t.name LIKE $1 AND u.value > $2 ORDER BY t.name")
                              .arg(s % 1000)
                              .arg((s * 7) % 1000));
    std::vector<double> ours, plain;
    qsizetype rows = 0, found = 0;
    for (int i = 0; i < kRuns; ++i) {
        ours.push_back(timeMs([&] { rows = BuildAccessMatrix(tables, statements).size(); }));
        // Five million substring searches a run. table_1 is also found inside table_10, so the
        // hits exceed the real references and are not to be compared with the row count.
        plain.push_back(timeMs([&] {
            // Reset in each run, so that the printed hits are those of one run.
            found = 0;
            for (const QString &table : tables)
                for (const QString &statement : statements)
                    found += statement.contains(table, Qt::CaseInsensitive);
        }));
    }
    std::printf("%-44s ours %s ms  search of each name in each statement %s ms  ratio %s  (goal well under 1 s; "
                "%lld rows, %lld hits)\n",
                "access matrix, 5,000 statements x 1,000 tables", bench::Spread(ours).constData(),
                bench::Spread(plain).constData(), bench::RatioSpread(ours, plain).constData(),
                static_cast<long long>(rows), static_cast<long long>(found));
}

} // namespace

int main(int argc, char **argv)
{
    accessMatrix();
    // An argument that is not a number gives 0, which leaves the schema without tables.
    const int tables = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::printf("creating %d tables with an index each ...\n", tables);
    if (!createObjects(tables))
        return 2;
    // These connections send nothing and stay open until the timing is over, so pg_stat_activity
    // lists them as idle throughout. The server must allow this many besides the program's own and
    // psql's.
    QList<PGconn *> idle;
    for (int i = 0; i < kIdleSessions; ++i) {
        // libpq normally hands back an object even when the connection fails, so success shows
        // only in PQstatus.
        PGconn *c = PQconnectdb(bench::rawConnInfo().constData());
        if (PQstatus(c) != CONNECTION_OK) {
            std::fprintf(stderr, "idle session %d: %s\n", i, PQerrorMessage(c));
            return 2;
        }
        idle << c;
    }

    const int rc = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        // Sessions: the refresh of the open monitor.
        TfrmSession *session = TfrmToolForm::Create<TfrmSession>(conn);
        std::printf("session monitor rows: %d\n", session->lstSession->topLevelItemCount());
        std::vector<double> ours, peer;
        // The monitor and psql alternate, so both meet a similar server load. -X keeps a user's
        // psqlrc out of psql's figure.
        for (int i = 0; i < kRuns; ++i) {
            ours.push_back(timeMs([&] { session->Reload(session); }));
            peer.push_back(bench::RunPsql({QStringLiteral("-X"), QStringLiteral("-q")},
                                          QStringLiteral("SELECT * FROM pg_stat_activity")));
        }
        report("session monitor refresh, 200 idle sessions", ours, peer, 1.5);

        // Table and index tabs.
        TfrmPerform *perform = TfrmToolForm::Create<TfrmPerform>(conn);
        // Pairs each tab with the list it fills and the view psql reads in full for comparison.
        const struct {
            QWidget *tab;
            TktListView *list;
            const char *view;
        } tabs[] = {{perform->tabTblIoSTAT, perform->lstTblIoStat, "pg_statio_user_tables"},
                    {perform->tabTblAcStat, perform->lstTblAcStat, "pg_stat_user_tables"},
                    {perform->tabIdxIoSTAT, perform->lstIdxIoStat, "pg_statio_user_indexes"},
                    {perform->tabIdxAcStat, perform->lstIdxAcStat, "pg_stat_user_indexes"}};
        for (const auto &t : tabs) {
            // Reload is given only the form, so the current page is all that differs between the
            // four cases. Switching happens outside the timing.
            perform->pagStat->setCurrentWidget(t.tab);
            // The vectors still hold the previous case's figures, which would otherwise mix into
            // this median.
            ours.clear();
            peer.clear();
            for (int i = 0; i < kRuns; ++i) {
                ours.push_back(timeMs([&] { perform->Reload(perform); }));
                peer.push_back(bench::RunPsql({QStringLiteral("-X"), QStringLiteral("-q")},
                                              QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(t.view))));
            }
            std::printf("%s rows: %d\n", t.view, t.list->topLevelItemCount());
            // The converted text is a temporary that lives until the end of this statement, so the
            // pointer stays valid while report prints it.
            report(QStringLiteral("reload of the %1 tab").arg(QString::fromLatin1(t.view)).toUtf8().constData(), ours,
                   peer, 1.5);
        }

        // 200 snapshots beside the database counters.
        perform->pagStat->setCurrentWidget(perform->tabDbStat);
        // The snapshot lines are copied from columns 1 and 2 of the list as it stands, so the
        // database tab has to be filled before this point.
        QList<TSnapshotLine> lines;
        for (int r = 0; r < perform->lstDbStat->topLevelItemCount(); ++r)
            lines.append({perform->lstDbStat->topLevelItem(r)->text(1), perform->lstDbStat->topLevelItem(r)->text(2)});
        // A fixed start and steps of one minute give every snapshot its own time; the last, number
        // 199, is at 03:19.
        const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
        for (int i = 0; i < kSnapshots; ++i)
            SaveSnapshot(QStringLiteral("postgres"), first.addSecs(60 * i), lines);
        // Asks for as many snapshots as were just saved.
        perform->txtLogCount->SetValueInt(kSnapshots);
        ours.clear();
        for (int i = 0; i < kRuns; ++i)
            ours.push_back(timeMs([&] { perform->Reload(perform); }));
        std::printf("database tab columns: %d\n", perform->lstDbStat->columnCount());
        // There is no psql figure here, so the median is held against a fixed time instead of a
        // ratio.
        std::printf("%-44s ours %s ms  (goal <= 200 ms: %s)\n", "database tab with 200 snapshots",
                    bench::Spread(ours).constData(), bench::Median(ours) <= 200 ? "met" : "NOT met");
        // A missed goal is only printed; it does not change the exit code.
        return 0;
    });
    // Closed only now, because the session figures depend on them being connected.
    for (PGconn *c : idle)
        PQfinish(c);
    // One statement dropping them all would need more locks than the server keeps.
    for (int start = 0; start < tables; start += 500) {
        QString sql;
        for (int i = start; i < std::min(tables, start + 500); ++i)
            sql += QStringLiteral("DROP TABLE bench_mon.t%1;").arg(i);
        bench::RawExec(sql);
    }
    // Runs after the batches, when the tables are gone and the schema has little left to cascade
    // to.
    bench::RawExec(QStringLiteral("DROP SCHEMA IF EXISTS bench_mon CASCADE"));
    return rc;
}
