// Actions on the object list's selection, timed in the program's connection window:
// script output (DDL and grants into one file, through the objects' editors) of every
// object of a schema of tables, views, functions and sequences beside pg_dump
// --schema-only -n of that schema in the same run; deleting chosen tables beside psql
// sending one DROP per line for as many, for each count asked (the time per table shows
// whether it grows linearly), with auto-commit on and off (then up to the user's COMMIT), with
// the longest pause of the event loop during the delete and the Esc that stops one; and
// opening the windows of chosen tables beside psql describing them.
//
//   scripts/pgtestserver.sh -- build/bench/bench_objactions [--script=N] [--delete=N[,N...]]
//                                [--autocommit=on,off] [--open=N] [--esc=0] [--rounds=R]
//
// --script=0 leaves the script output out (default 10000 objects, or a first argument that
// is a number); --delete gives the counts of tables deleted (default 1000), --autocommit the
// modes each is deleted in (default both), --open the tables opened (default 200; 0 leaves it
// out), --esc=0 leaves out the stopped delete, --rounds how often each is timed (default 3, or
// BENCH_RUNS=<n>). With BENCH_REUSE_DATABASE=1 a database left by an earlier run on the same
// server is used as it is; BENCH_SCRIPT_ONLY=1 leaves out the delete and the open;
// BENCH_SERVER_TOP=<n> lists the statements that took most of the server's time.
#include "benchsupport.h"

#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktglobals.h"
#include "core/ktmdichild.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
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
// sequences in schema big.
void createDatabase(int objects)
{
    TDBConnection admin;
    bench::LayerConnect(admin, QStringLiteral("postgres"));
    admin.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + BenchDatabase);
    admin.ExecSQL(QStringLiteral("CREATE DATABASE ") + BenchDatabase);
    TDBConnection db;
    bench::LayerConnect(db, BenchDatabase);
    db.ExecSQL(QStringLiteral("CREATE SCHEMA big"));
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

// The options of the command line: --name=value.
QString option(int argc, char **argv, const char *Name, const QString &Default)
{
    const QString prefix = QStringLiteral("--%1=").arg(QLatin1String(Name));
    for (int i = 1; i < argc; ++i)
        if (const QString arg = QString::fromLocal8Bit(argv[i]); arg.startsWith(prefix))
            return arg.mid(prefix.size());
    return Default;
}

// Count tables Prefix1, Prefix2 ... in Schema (made anew), each with Columns.
void makeTables(const QString &Schema, const QString &Prefix, int Count, const QString &Columns)
{
    TDBConnection setup;
    bench::LayerConnect(setup, BenchDatabase);
    setup.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Schema));
    setup.ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(Schema));
    for (int from = 1; from <= Count; from += 1000)
        setup.ExecSQL(QStringLiteral("DO $$ BEGIN FOR i IN %1..%2 LOOP EXECUTE format('CREATE TABLE %3.%4%s (%5)', i); "
                                     "END LOOP; END $$")
                          .arg(from)
                          .arg(std::min(Count, from + 999))
                          .arg(Schema, Prefix, Columns));
    setup.ExecSQL(QStringLiteral("ANALYZE"));
}

// psql running the statements of a file, one after another, each committed.
double psqlFile(const QString &File, const QString &Statements)
{
    QFile f(File);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(Statements.toUtf8());
    f.close();
    return bench::RunPsql({QStringLiteral("-d"), BenchDatabase, QStringLiteral("-q"), QStringLiteral("-f"), File},
                          QString());
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Program program(argc, argv, true);
    const int objects =
        option(argc, argv, "script",
               argc > 1 && QByteArray(argv[1]).toInt() > 0 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("10000"))
            .toInt();
    const bool scriptOnly = qEnvironmentVariableIntValue("BENCH_SCRIPT_ONLY") != 0;
    QList<int> deletes;
    for (const QString &n : option(argc, argv, "delete", QStringLiteral("1000")).split(QLatin1Char(',')))
        if (n.toInt() > 0 && !scriptOnly)
            deletes << n.toInt();
    const int opens = scriptOnly ? 0 : option(argc, argv, "open", QStringLiteral("200")).toInt();
    const int rounds = std::max(
        1, option(argc, argv, "rounds",
                  qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariable("BENCH_RUNS") : QStringLiteral("3"))
               .toInt());
    if (qEnvironmentVariableIntValue("BENCH_REUSE_DATABASE") == 0 || !databaseExists()) {
        std::printf("building %d objects in one schema...\n", objects);
        std::fflush(stdout);
        createDatabase(objects);
    }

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
    Option.OpenMode = omDefine;

    TfrmMain frame;
    frame.resize(1400, 900);
    frame.show();
    QApplication::processEvents();
    TfrmObject *w = TfrmObject::Create(&frame, env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                                       env("TESSALY_TEST_PGPORT", "5432"), BenchDatabase, QStringLiteral("big"),
                                       env("TESSALY_TEST_PGUSER", "postgres"), env("TESSALY_TEST_PGPASSWORD", ""));
    if (!w || !bench::ShowSchema(*w, QStringLiteral("big")))
        return 1;

    if (objects > 0) {
        std::vector<double> ours, server, dump;
        int listed = 0;
        ServerTime serverTime;
        for (int run = 0; run < rounds; ++run) {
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
    }
    if (scriptOnly)
        return 0;

    // Deleting chosen tables: the loop keeps the event loop turning. With auto-commit off the
    // drops go into the user's transaction, which the user's COMMIT then ends; a window of its
    // own logs on so, and the time runs to the end of that COMMIT.
    const QStringList modes = option(argc, argv, "autocommit", QStringLiteral("on,off")).split(QLatin1Char(','));
    TfrmObject *manual = nullptr;
    if (modes.contains(QStringLiteral("off")) && !deletes.isEmpty()) {
        const bool kept = Option.UpdateToCommit;
        Option.UpdateToCommit = false;
        manual = TfrmObject::Create(&frame, env("TESSALY_TEST_PGHOST", "127.0.0.1"), env("TESSALY_TEST_PGPORT", "5432"),
                                    BenchDatabase, QStringLiteral("big"), env("TESSALY_TEST_PGUSER", "postgres"),
                                    env("TESSALY_TEST_PGPASSWORD", ""));
        Option.UpdateToCommit = kept;
        if (!manual)
            return 1;
    }
    for (const int count : std::as_const(deletes))
        for (const QString &mode : std::as_const(modes)) {
            TfrmObject *d = mode == QLatin1String("off") ? manual : w;
            if (!d)
                continue;
            std::vector<double> ours, psql, pauses;
            int selected = 0, left = 0;
            for (int run = 0; run < rounds; ++run) {
                makeTables(QStringLiteral("gone"), QStringLiteral("d"), count, QStringLiteral("id integer"));
                d->ShowTree();
                bench::ShowSchema(*d, QStringLiteral("gone"));
                d->lstObject->selectAll();
                selected = d->SelectedObjectCount();
                QElapsedTimer clock;
                clock.start();
                pauses.push_back(longestPause([&] {
                    d->Action(QStringLiteral("actDelete"))->trigger();
                    if (d == manual)
                        d->dbsMain.CommitWork();
                }));
                ours.push_back(clock.nsecsElapsed() / 1e6);
                left = d->SelectedObjectCount();
                makeTables(QStringLiteral("gone2"), QStringLiteral("e"), count, QStringLiteral("id integer"));
                QString drops;
                for (int i = 1; i <= count; ++i)
                    drops += QStringLiteral("DROP TABLE gone2.e%1;\n").arg(i);
                psql.push_back(psqlFile(program.File(QStringLiteral("drops.sql")), drops));
            }
            std::printf("delete: %s\n", lastMessage.left(120).toUtf8().constData());
            std::printf("delete of %d chosen tables, auto-commit %s (%d left selected): %s ms, %.3f ms a table, "
                        "longest pause of the event loop %s ms; psql sending one DROP per line: %s ms; ratio %s\n",
                        selected, mode.toUtf8().constData(), left, bench::Spread(ours).constData(),
                        bench::Median(ours) / std::max(1, selected), bench::Spread(pauses, "%.0f").constData(),
                        bench::Spread(psql).constData(), bench::RatioSpread(ours, psql).constData());
            std::fflush(stdout);
        }

    // Opening chosen tables: a window each.
    if (opens > 0) {
        makeTables(QStringLiteral("opn"), QStringLiteral("t"), opens,
                   QStringLiteral("id integer NOT NULL, code varchar(20) NOT NULL, amount numeric(10,2), note text"));
        std::vector<double> ours, psql;
        int windows = 0;
        w->ShowTree();
        for (int run = 0; run < rounds; ++run) {
            bench::ShowSchema(*w, QStringLiteral("opn"));
            w->lstObject->selectAll();
            const int before = int(frame.MDIChildList().size());
            QElapsedTimer clock;
            clock.start();
            w->Action(QStringLiteral("actOpen"))->trigger();
            ours.push_back(clock.nsecsElapsed() / 1e6);
            windows = int(frame.MDIChildList().size()) - before;
            for (TktMDIChild *child : frame.MDIChildList())
                if (child != w)
                    child->CloseWithoutQuery();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            psql.push_back(bench::RunPsql({QStringLiteral("-d"), BenchDatabase, QStringLiteral("-q"), QStringLiteral("-o"),
                                           QStringLiteral("/dev/null")},
                                          QStringLiteral("\\d+ opn.*")));
        }
        std::printf("open of %d chosen tables (%d windows): %s ms; psql \\d+ of them: %s ms; ratio %s\n", opens,
                    windows, bench::Spread(ours).constData(), bench::Spread(psql).constData(),
                    bench::RatioSpread(ours, psql).constData());
    }

    if (option(argc, argv, "esc", QStringLiteral("1")).toInt() == 0)
        return 0;
    // Esc 300 ms into a delete of 1,000 tables stops it with the rest still selected.
    makeTables(QStringLiteral("gone"), QStringLiteral("d"), 1000, QStringLiteral("id integer"));
    w->ShowTree();
    bench::ShowSchema(*w, QStringLiteral("gone"));
    w->lstObject->selectAll();
    frame.activateWindow();
    QTimer::singleShot(300, w->lstObject, [w] {
        QCoreApplication::postEvent(w->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    QElapsedTimer clock;
    clock.start();
    w->Action(QStringLiteral("actDelete"))->trigger();
    std::printf("Esc after 300 ms: the delete ended after %.0f ms with %d of 1,000 tables still selected\n",
                clock.nsecsElapsed() / 1e6, w->SelectedObjectCount());
    std::printf("load average: %s\n", bench::LoadAverage().constData());
    return 0;
}
