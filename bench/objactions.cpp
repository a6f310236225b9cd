// Actions on the object list's selection, timed in the program's connection window:
// script output (DDL and grants into one file, through the objects' editors) of every
// object of a schema of tables, views, functions and sequences beside pg_dump
// --schema-only -n of that schema in the same run; and deleting 1,000 selected tables
// beside psql dropping as many, with the longest pause of the event loop during the
// delete and the Esc that stops it.
//
//   scripts/pgtestserver.sh -- build/bench/bench_objactions [objects]
// (with BENCH_REUSE_DATABASE=1 a database left by an earlier run on the same server is used
// as it is; BENCH_RUNS=<n> sets the script output's runs, 3 by default; BENCH_SCRIPT_ONLY=1
// leaves out the delete)
#include "benchsupport.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

using bench::env;

const QString BenchDatabase = QStringLiteral("bench_objactions");

// A quarter each of tables (with a key, an index and a grant), views, functions and
// sequences in schema big; 1,000 plain tables in schema gone.
void createDatabase(int objects)
{
    TDBConnection admin;
    bench::LayerConnect(admin, QStringLiteral("postgres"));
    admin.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + BenchDatabase);
    admin.ExecSQL(QStringLiteral("CREATE DATABASE ") + BenchDatabase);
    TDBConnection db;
    bench::LayerConnect(db, BenchDatabase);
    db.ExecSQL(QStringLiteral("CREATE SCHEMA big"));
    db.ExecSQL(QStringLiteral("CREATE SCHEMA gone"));
    const int quarter = objects / 4;
    for (int from = 1; from <= quarter; from += 500) {
        const int to = std::min(quarter, from + 499);
        db.ExecSQL(QStringLiteral(
                       "DO $$ BEGIN FOR i IN %1..%2 LOOP "
                       "EXECUTE format('CREATE TABLE big.t%s (id integer PRIMARY KEY, code varchar(20) NOT NULL, "
                       "amount numeric(10,2) DEFAULT 0, note text)', i); "
                       "EXECUTE format('CREATE INDEX t%s_code ON big.t%s (code)', i, i); "
                       "EXECUTE format('GRANT SELECT ON big.t%s TO PUBLIC', i); "
                       "EXECUTE format('CREATE VIEW big.v%s AS SELECT id, code FROM big.t%s', i, i); "
                       "EXECUTE format('CREATE FUNCTION big.f%s(a integer) RETURNS integer LANGUAGE sql AS "
                       "''SELECT a + %s''', i, i); "
                       "EXECUTE format('CREATE SEQUENCE big.s%s', i); "
                       "END LOOP; END $$")
                       .arg(from)
                       .arg(to));
    }
    db.ExecSQL(QStringLiteral("DO $$ BEGIN FOR i IN 1..1000 LOOP "
                              "EXECUTE format('CREATE TABLE gone.d%s (id integer)', i); END LOOP; END $$"));
    db.ExecSQL(QStringLiteral("ANALYZE"));
    db.ExecSQL(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
}

bool databaseExists()
{
    TDBConnection admin;
    bench::LayerConnect(admin, QStringLiteral("postgres"));
    return admin.ExecSQLScalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = 'bench_objactions'")).isValid();
}

// The server's own time (planning and execution, pg_stat_statements) of the statements the
// benchmark's database ran since the last call, in ms.
class ServerTime {
public:
    ServerTime()
    {
        TDBConnection probe;
        bench::LayerConnect(probe, BenchDatabase);
        probe.ExecSQL(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
        m_conn = PQconnectdb(QString::fromUtf8(bench::rawConnInfo()).replace(QStringLiteral("dbname=postgres"),
                                                                               QStringLiteral("dbname=") + BenchDatabase)
                                 .toUtf8()
                                 .constData());
        Take();
    }
    ~ServerTime() { PQfinish(m_conn); }
    double Take()
    {
        PGresult *r = PQexec(m_conn, "SELECT coalesce(sum(total_exec_time + total_plan_time), 0) FROM pg_stat_statements "
                                     "WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                     "AND query NOT LIKE '%pg_stat_statements%'");
        const double ms = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atof(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        // BENCH_SERVER_TOP=<n>: the statements that took most of it.
        if (const int top = qEnvironmentVariableIntValue("BENCH_SERVER_TOP"); top > 0) {
            r = PQexec(m_conn, QStringLiteral("SELECT round((total_exec_time + total_plan_time)::numeric, 1), calls, "
                                              "left(regexp_replace(query, '\\s+', ' ', 'g'), 300) FROM pg_stat_statements "
                                              "WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                              "ORDER BY 1 DESC LIMIT %1")
                                   .arg(top)
                                   .toUtf8()
                                   .constData());
            for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
                std::printf("    %8s ms %6s calls  %s\n", PQgetvalue(r, i, 0), PQgetvalue(r, i, 1), PQgetvalue(r, i, 2));
            PQclear(r);
        }
        PQclear(PQexec(m_conn, "SELECT pg_stat_statements_reset()"));
        return ms;
    }

private:
    PGconn *m_conn = nullptr;
};

double pgDump(const QStringList &options)
{
    QProcess dump;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PGPASSWORD"), env("TESSALY_TEST_PGPASSWORD", ""));
    dump.setProcessEnvironment(e);
    dump.setStandardOutputFile(QStringLiteral("/dev/null"));
    QElapsedTimer clock;
    clock.start();
    dump.start(QStringLiteral("pg_dump"),
               QStringList{"-h", env("TESSALY_TEST_PGHOST", "127.0.0.1"), "-p", env("TESSALY_TEST_PGPORT", "5432"),
                           "-U", env("TESSALY_TEST_PGUSER", "postgres")}
                   + options + QStringList{BenchDatabase});
    dump.waitForFinished(-1);
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        std::fprintf(stderr, "pg_dump failed: %s\n", dump.readAllStandardError().constData());
        std::exit(2);
    }
    return clock.nsecsElapsed() / 1e6;
}

// The longest time between two passes of the event loop while Work runs.
double longestPause(const std::function<void()> &Work)
{
    QElapsedTimer since;
    double longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    since.start();
    tick.start();
    Work();
    tick.stop();
    return std::max(longest, since.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Program program(argc, argv, true);
    const int objects = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (qEnvironmentVariableIntValue("BENCH_REUSE_DATABASE") == 0 || !databaseExists()) {
        std::printf("building %d objects in one schema...\n", objects);
        std::fflush(stdout);
        createDatabase(objects);
    }
    const int runs = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;

    // Every box is answered at once: Yes to the delete, OK to the rest.
    QString lastMessage;
    SetMessageSink([&lastMessage](TMessageRequest &r) {
        lastMessage = r.Text;
        return r.Kind == TMessageKind::Input ? IDCANCEL : IDYES;
    });
    const QString file = program.File(QStringLiteral("all.sql"));
    SetScriptOptionDialog([&file](TktDBForm *, QString &path, QString &table) {
        ScriptOption.OneScript = true;
        ScriptOption.SameName = true;
        ScriptOption.Grant = true;
        ScriptOption.Index = false;
        path = file;
        table.clear();
        return true;
    });
    Option.TreeSort = 0;
    Option.DelErr = true;

    TfrmMain frame;
    frame.resize(1400, 900);
    frame.show();
    QApplication::processEvents();
    TfrmObject *w = TfrmObject::Create(&frame, env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                                       env("TESSALY_TEST_PGPORT", "5432"), BenchDatabase, QStringLiteral("big"),
                                       env("TESSALY_TEST_PGUSER", "postgres"), env("TESSALY_TEST_PGPASSWORD", ""));
    if (!w || !bench::ShowSchema(*w, QStringLiteral("big")))
        return 1;

    std::vector<double> ours, server, dump;
    int listed = 0;
    ServerTime serverTime;
    for (int run = 0; run < runs; ++run) {
        bench::ShowSchema(*w, QStringLiteral("big"));
        listed = w->lstObject->topLevelItemCount();
        w->lstObject->selectAll();
        serverTime.Take();
        QElapsedTimer clock;
        clock.start();
        w->Action(QStringLiteral("actScript"))->trigger();
        ours.push_back(clock.nsecsElapsed() / 1e6);
        server.push_back(serverTime.Take());
        dump.push_back(pgDump({QStringLiteral("--schema-only"), QStringLiteral("-n"), QStringLiteral("big")}));
    }
    std::printf("script output of %d listed objects (DDL and grants, one file of %lld bytes): %s ms\n", listed,
                static_cast<long long>(QFileInfo(file).size()), bench::Spread(ours).constData());
    std::printf("  of which the server's own time (pg_stat_statements): %s ms\n", bench::Spread(server).constData());
    std::printf("pg_dump --schema-only -n big:                       %s ms\n", bench::Spread(dump).constData());
    std::printf("ratio: %s\n", bench::RatioSpread(ours, dump).constData());
    if (qEnvironmentVariableIntValue("BENCH_SCRIPT_ONLY") != 0)
        return 0;

    // Deleting 1,000 tables: the loop keeps the event loop turning.
    bench::ShowSchema(*w, QStringLiteral("gone"));
    w->lstObject->selectAll();
    const int selected = w->SelectedObjectCount();
    QElapsedTimer clock;
    clock.start();
    w->dbsMain.SetTraceEnabled(true);
    const double pause = longestPause([&] { w->Action(QStringLiteral("actDelete"))->trigger(); });
    std::printf("sent %lld DROPs, %d left selected, first %s\n",
                static_cast<long long>(w->dbsMain.TraceTexts().filter(QStringLiteral("DROP")).size()),
                w->SelectedObjectCount(), w->dbsMain.TraceTexts().value(0).toUtf8().constData());
    const double deleteMs = clock.nsecsElapsed() / 1e6;
    const QString drops = QStringLiteral(
        "DO $$ BEGIN FOR i IN 1..1000 LOOP EXECUTE format('CREATE TABLE gone.e%s (id integer)', i); END LOOP; END $$");
    TDBConnection setup;
    bench::LayerConnect(setup, BenchDatabase);
    setup.ExecSQL(drops);
    QString dropAll;
    for (int i = 1; i <= 1000; ++i)
        dropAll += QStringLiteral("DROP TABLE gone.e%1;\n").arg(i);
    const double psql = bench::RunPsql({QStringLiteral("-d"), BenchDatabase}, dropAll);
    std::printf("delete: %s\n", lastMessage.toUtf8().constData());
    std::printf("delete of %d selected tables: %.0f ms, longest pause of the event loop %.0f ms; psql dropping "
                "1,000 tables: %.0f ms (ratio %.2f)\n",
                selected, deleteMs, pause, psql, deleteMs / psql);

    // Esc 300 ms into a delete of 1,000 tables stops it with the rest still selected.
    setup.ExecSQL(drops);
    bench::ShowSchema(*w, QStringLiteral("gone"));
    w->lstObject->selectAll();
    frame.activateWindow();
    QTimer::singleShot(300, w->lstObject, [w] {
        QCoreApplication::postEvent(w->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    clock.restart();
    w->Action(QStringLiteral("actDelete"))->trigger();
    std::printf("Esc after 300 ms: the delete ended after %.0f ms with %d of 1,000 tables still selected\n",
                clock.nsecsElapsed() / 1e6, w->SelectedObjectCount());
    return 0;
}
