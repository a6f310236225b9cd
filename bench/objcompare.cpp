// Object comparison and the matrix: two schemas of 2,000 tables (5 columns and an index
// each), 500 functions (overloaded in pairs) and 200 views compared through the window,
// beside pg_dump -s of each schema and diff of the two dumps, with the number of
// statements the comparison sent; then the referencing matrix of 500 tables, with the
// number of statements it sent, beside psql listing what depends on the same tables.
#include "benchsupport.h"

#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "monitor/fcomp.h"
#include "monitor/fmatrix.h"
#include "monitor/monitor.h"
#include "programs/programs.h"
#include "relations/relations.h"
#include "schemaobj/schemaobj.h"
#include "connection/objlist.h"
#include "connection/objlistitem.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"

#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The fixture's later changes name t5, f7 and v9, and view i reads table i, so kTables must be at
// least 5 and no less than kViews, kFunctionNames at least 7 and kViews at least 9.
constexpr int kTables = 2000;
// Each name gets an integer and a text overload, so 250 names make 500 functions in a schema.
constexpr int kFunctionNames = 250;
constexpr int kViews = 200;
constexpr int kMatrixTables = 500;

// Builds both schemas from the same text, then alters prod alone. Column b of t5 can change type
// because view v5 selects only id and a; PostgreSQL refuses this for a column that a view uses.
// Replacing f7(integer) changes its body from x + 7 to x + 700 and leaves f7(text) as it was.
QString fixture()
{
    QString sql = u"SET client_min_messages = warning; DROP SCHEMA IF EXISTS dev CASCADE; "
                  "DROP SCHEMA IF EXISTS prod CASCADE; CREATE SCHEMA dev; CREATE SCHEMA prod;"_s;
    for (const QString &schema : {u"dev"_s, u"prod"_s}) {
        // QString::arg fills the lowest-numbered marker left, so the calls must stay in the order
        // %1 to %4. The %s markers carry no digit and pass through to the server's format(), which
        // puts in i: for dev, "%2.t%s" becomes "dev.t%s" here and dev.t5 on the server.
        sql += u"DO $$ BEGIN FOR i IN 1..%1 LOOP "
               "EXECUTE format('CREATE TABLE %2.t%s (id integer PRIMARY KEY, a text, b integer, c date, d numeric(10,2))', i); "
               "EXECUTE format('CREATE INDEX t%s_b ON %2.t%s (b)', i, i); END LOOP; "
               "FOR i IN 1..%3 LOOP "
               "EXECUTE format('CREATE FUNCTION %2.f%s(x integer) RETURNS integer LANGUAGE sql AS ''SELECT x + %s''', i, i); "
               "EXECUTE format('CREATE FUNCTION %2.f%s(x text) RETURNS text LANGUAGE sql AS ''SELECT x''', i); END LOOP; "
               "FOR i IN 1..%4 LOOP "
               "EXECUTE format('CREATE VIEW %2.v%s AS SELECT id, a FROM %2.t%s', i, i); END LOOP; END $$;"_s
                   .arg(kTables)
                   .arg(schema)
                   .arg(kFunctionNames)
                   .arg(kViews);
    }
    // A few differences.
    sql += u"ALTER TABLE prod.t5 ALTER COLUMN b TYPE bigint; CREATE OR REPLACE FUNCTION prod.f7(x integer) "
           "RETURNS integer LANGUAGE sql AS 'SELECT x + 700'; DROP VIEW prod.v9;"_s;
    return sql;
}

// pg_dump -s of both schemas into files and diff of the two; the wall time in ms.
double peerMs(const QString &Folder)
{
    // The clock runs over both dumps and the diff, process starts and connections included.
    QElapsedTimer clock;
    clock.start();
    for (const QString &schema : {u"dev"_s, u"prod"_s}) {
        QProcess dump;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The password travels in the environment, where libpq looks for it, as pg_dump takes no
        // password value among its arguments.
        e.insert(u"PGPASSWORD"_s, bench::env("TESSALY_TEST_PGPASSWORD", ""));
        dump.setProcessEnvironment(e);
        dump.setStandardOutputFile(Folder + u'/' + schema + u".sql"_s);
        dump.start(u"pg_dump"_s, {u"-h"_s, bench::env("TESSALY_TEST_PGHOST", "127.0.0.1"), u"-p"_s,
                                  bench::env("TESSALY_TEST_PGPORT", "5432"), u"-U"_s,
                                  bench::env("TESSALY_TEST_PGUSER", "postgres"), u"-s"_s, u"-n"_s, schema,
                                  u"postgres"_s});
        // -1 waits without limit; the default would give up after 30 seconds and cut a slow dump
        // short.
        dump.waitForFinished(-1);
        if (dump.exitCode() != 0) {
            std::fprintf(stderr, "pg_dump failed: %s\n", dump.readAllStandardError().constData());
            std::exit(2);
        }
    }
    QProcess diff;
    diff.setStandardOutputFile(u"/dev/null"_s);
    diff.start(u"diff"_s, {Folder + u"/dev.sql"_s, Folder + u"/prod.sql"_s});
    // The exit code is not checked: diff returns 1 when its inputs differ, which these do if only
    // by their schema names.
    diff.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // No argument gives 3 runs; 0, a negative number or text that is no number gives 1, so the
    // figures always have at least one value. Being the second argument, "matrix" needs a number
    // of runs before it.
    const int runs = std::max(argc > 1 ? std::atoi(argv[1]) : 3, 1);
    // "matrix" after the number of runs measures the matrix alone.
    const bool matrixOnly = argc > 2 && std::strcmp(argv[2], "matrix") == 0;
    if (!bench::RawExec(fixture()))
        return 2;
    const int status = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        RegisterRelationEditors();
        RegisterSchemaObjectEditors();
        RegisterProgramEditors();
        RegisterMonitorWindows();
        // Message requests are answered with their default button, so a run does not wait for
        // someone to click.
        SetMessageSink([](TMessageRequest &Request) { return Request.defaultButton(); });
        QTemporaryDir folder;
        std::vector<double> ours, peer, cpu;
        int rows = 0, differ = 0;
        qsizetype compStatements = 0;
        for (int i = 0; i < runs && !matrixOnly; ++i) {
            const QByteArray load = bench::LoadAverage();
            // Opening the window and choosing the schemas come before the clock starts, so only
            // CompareObjects is timed.
            TfrmComp *w = TfrmComp::ShowWindow(conn);
            w->cmbSchema1->setCurrentText(u"dev"_s);
            w->cmbSchema2->setCurrentText(u"prod"_s);
            // Clearing the trace here leaves out the statements sent while the window opened; the
            // count covers the comparison alone.
            conn->dbsMain.ClearTrace();
            conn->dbsMain.SetTraceEnabled(true);
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = bench::ProcessCpuMs();
            bench::PerfSampling(true);
            w->CompareObjects();
            bench::PerfSampling(false);
            ours.push_back(clock.nsecsElapsed() / 1e6);
            cpu.push_back(bench::ProcessCpuMs() - cpuBefore);
            conn->dbsMain.SetTraceEnabled(false);
            // Overwritten in each round, as are rows and differ, so the summary prints the last
            // round's counts beside times taken over all rounds.
            compStatements = conn->dbsMain.TraceTexts(true).size();
            rows = w->lstComp->topLevelItemCount();
            // Back to zero for each round, or the differences would add up over the rounds.
            differ = 0;
            // BENCH_KEEP_OUTPUT=<file> keeps the rows as shown, for comparing two builds.
            QFile keep(qEnvironmentVariable("BENCH_KEEP_OUTPUT"));
            // An unset variable gives an empty name and nothing is opened. Truncate makes each
            // round replace the file, so it ends up with the last round's rows, every cell
            // followed by a tab.
            const bool keeping = !keep.fileName().isEmpty() && keep.open(QIODevice::WriteOnly | QIODevice::Truncate);
            for (int r = 0; r < rows; ++r) {
                const QTreeWidgetItem *item = w->lstComp->topLevelItem(r);
                // Counts by the text shown in the result column: whatever is not exactly this
                // wording is a difference, so the literal has to change along with the window's
                // text.
                differ += item->text(TfrmComp::colResult) != u"内容一致";
                if (keeping) {
                    for (int c = 0; c < item->columnCount(); ++c)
                        keep.write(item->text(c).toUtf8() + '\t');
                    keep.write("\n");
                }
            }
            w->Release();
            // Events left over from releasing the window are handled here, outside both timed
            // spans.
            QCoreApplication::processEvents();
            // The peer runs in the same round as the window, under much the same load, and the two
            // vectors stay paired by index for the ratio.
            peer.push_back(peerMs(folder.path()));
            std::printf("round %d (load %s): window %.0f ms, pg_dump -s x2 + diff %.0f ms\n", i + 1,
                        load.constData(), ours.back(), peer.back());
        }
        // With "matrix" the vectors are empty, so there is nothing to summarise.
        if (!matrixOnly) {
            std::printf("object comparison of dev and prod (%d tables with an index, %d functions, %d views each), "
                        "%d runs, ms: median (fastest .. slowest)\n",
                        kTables, kFunctionNames * 2, kViews, runs);
            std::printf("window %s   pg_dump -s x2 + diff %s   ratio %s (target <= 2)   rows %d, not equal %d, "
                        "%lld statements\n",
                        bench::Spread(ours).constData(), bench::Spread(peer).constData(),
                        bench::RatioSpread(ours, peer).constData(), rows, differ,
                        static_cast<long long>(compStatements));
            std::printf("  of which the program's own CPU time: %s ms\n", bench::Spread(cpu).constData());
        }

        // The matrix of what references 500 tables of dev.
        QTreeWidgetItem *node = conn->pnlTree->lstTree->topLevelItem(0);
        // A tree without a top item skips the loop. Otherwise the dev node is made current and the
        // object list is built from it before anything is selected.
        for (int c = 0; node && c < node->childCount(); ++c)
            if (node->child(c)->text(0) == u"dev") {
                conn->pnlTree->lstTree->setCurrentItem(node->child(c));
                conn->pnlObject->ShowObject(false);
                break;
            }
        int selected = 0;
        QStringList names;
        // Selected again before every run: the list may have been rebuilt meanwhile.
        const auto select = [&conn, &selected, &names] {
            // Selection, count and names start afresh on each call, so a second run does not list
            // the same tables twice.
            conn->lstObject->clearSelection();
            selected = 0;
            names.clear();
            for (int r = 0; r < conn->lstObject->topLevelItemCount() && selected < kMatrixTables; ++r) {
                QTreeWidgetItem *item = conn->lstObject->topLevelItem(r);
                // Items of other kinds are passed over and do not count towards the 500.
                if (ItemImageIndex(item) == otTable) {
                    item->setSelected(true);
                    // Joined with commas, the names form the array in the psql query, such as
                    // '{t1,t2}'; the fixture's plain names need no quoting there.
                    names << item->text(0);
                    ++selected;
                }
            }
        };
        std::vector<double> matrix, matrixPeer;
        qsizetype statements = 0;
        int columns = 0;
        for (int i = 0; i < runs; ++i) {
            // Selecting comes before the trace is cleared and the clock started, so neither
            // includes it.
            select();
            conn->dbsMain.ClearTrace();
            conn->dbsMain.SetTraceEnabled(true);
            QElapsedTimer clock;
            clock.start();
            TfrmMatrix *m = TfrmMatrix::ShowWindow(conn);
            // Inside the timed span, so the work the new window leaves to the event loop counts as
            // well.
            QCoreApplication::processEvents();
            matrix.push_back(clock.nsecsElapsed() / 1e6);
            conn->dbsMain.SetTraceEnabled(false);
            // Keeps the largest count of any run, unlike the comparison above, which keeps the
            // last.
            statements = std::max(statements, conn->dbsMain.TraceTexts(true).size());
            // Two of the grid's columns are left out of the figure, so a grid of 12 is reported as
            // 10. It is read before Release, after which m must not be used.
            columns = m->grdMatrix->ColCount() - 2;
            m->Release();
            QCoreApplication::processEvents();
            // The peer: psql listing, named by the server, everything that depends on the same tables.
            matrixPeer.push_back(bench::RunPsql(
                {u"-X"_s, u"-q"_s, u"-o"_s, u"/dev/null"_s},
                u"SELECT c.relname, pg_describe_object(d.classid, d.objid, d.objsubid) FROM pg_depend d JOIN "
                "pg_class c ON d.refclassid = 'pg_class'::regclass AND d.refobjid = c.oid WHERE c.relnamespace = "
                "'dev'::regnamespace AND c.relname = ANY ('{%1}') ORDER BY 1, 2"_s.arg(names.join(u','))));
        }
        std::printf("referencing matrix of %d selected tables (%d columns), ms: window %s   psql %s   ratio %s   "
                    "(target 2000 ms), %lld statements\n",
                    selected, columns, bench::Spread(matrix).constData(), bench::Spread(matrixPeer).constData(),
                    bench::RatioSpread(matrix, matrixPeer).constData(), static_cast<long long>(statements));
        return 0;
    });
    // One schema a statement: dropping both at once takes more locks than the server keeps.
    bench::RawExec(u"SET client_min_messages = warning; DROP SCHEMA dev CASCADE"_s);
    bench::RawExec(u"SET client_min_messages = warning; DROP SCHEMA prod CASCADE"_s);
    return status;
}
