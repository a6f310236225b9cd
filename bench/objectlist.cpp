// The object list of a schema with 10,000 tables and the object tree of a database with
// 200 schemas, timed in the program's connection window (logged on through the frame's
// command line) beside psql running the same catalog query
// in the same run (psql's own \timing of the query, in a session that has run it once, is
// the query's time; its wall time includes its start, connection and the first run).
//
//   scripts/pgtestserver.sh -- build/bench/bench_objectlist [tables] [schemas]
#include "benchsupport.h"
#include "connection/flogon.h"
#include "connection/fobject.h"
#include "connection/fobjectsql.h"
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "core/fmain.h"
#include "core/ktglobals.h"
#include "core/ktstsbar.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/regstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>

namespace {

using bench::env;

const QString BenchDatabase = QStringLiteral("bench_objectlist");

void openSession(TDBConnection &db, const QString &database)
{
    db.SetParam(QStringLiteral("Server"), env("TESSALY_TEST_PGHOST", "127.0.0.1"));
    db.SetParam(QStringLiteral("Port"), env("TESSALY_TEST_PGPORT", "5432"));
    db.SetParam(QStringLiteral("User_Name"), env("TESSALY_TEST_PGUSER", "postgres"));
    db.SetParam(QStringLiteral("Password"), env("TESSALY_TEST_PGPASSWORD", ""));
    db.SetParam(QStringLiteral("Database"), database);
    db.Open();
}

void createDatabase(int tables, int schemas)
{
    TDBConnection admin;
    openSession(admin, QStringLiteral("postgres"));
    admin.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + BenchDatabase);
    admin.ExecSQL(QStringLiteral("CREATE DATABASE ") + BenchDatabase);
    TDBConnection db;
    openSession(db, BenchDatabase);
    db.ExecSQL(QStringLiteral("CREATE SCHEMA big"));
    // In batches: one transaction cannot lock 10,000 new tables.
    for (int first = 1; first <= tables; first += 200)
        db.ExecSQL(QStringLiteral("DO $$BEGIN FOR i IN %1..%2 LOOP"
                                  " EXECUTE format('CREATE TABLE big.table_%s (id int PRIMARY KEY, name text)', i);"
                                  " END LOOP; END$$")
                       .arg(first)
                       .arg(std::min(tables, first + 199)));
    db.ExecSQL(QStringLiteral("DO $$BEGIN FOR i IN 1..%1 LOOP"
                              " EXECUTE format('CREATE SCHEMA s%s', lpad(i::text, 3, '0'));"
                              " END LOOP; END$$")
                   .arg(schemas - 1));
    db.ExecSQL(QStringLiteral("ANALYZE"));
}

// Lets events through until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return condition();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// psql's \timing of the statement run a second time in its session (the first run fills
// the new session's catalog caches, as the window's session has long done), and the wall
// time of the whole psql run.
struct PsqlFigures {
    double queryMs = 0;
    double wallMs = 0;
};

PsqlFigures runPsql(const QString &sql)
{
    const QString bin = env("TESSALY_TEST_PGBIN", "/usr/lib/postgresql/15/bin");
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), env("TESSALY_TEST_PGPASSWORD", ""));
    psql.setProcessEnvironment(environment);
    const QStringList args{QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                           QStringLiteral("-h"), env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                           QStringLiteral("-p"), env("TESSALY_TEST_PGPORT", "5432"),
                           QStringLiteral("-U"), env("TESSALY_TEST_PGUSER", "postgres"),
                           QStringLiteral("-d"), BenchDatabase, QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-c"), sql, QStringLiteral("-c"), QStringLiteral("\\timing on"),
                           QStringLiteral("-c"), sql};
    PsqlFigures f;
    f.wallMs = timeMs([&] {
        psql.start(bin + QStringLiteral("/psql"), args);
        psql.waitForFinished(-1);
    });
    const QString out = QString::fromUtf8(psql.readAllStandardOutput());
    const QRegularExpressionMatch time = QRegularExpression(QStringLiteral("Time: ([0-9.]+) ms")).match(out);
    f.queryMs = time.hasMatch() ? time.captured(1).toDouble() : -1;
    if (psql.exitCode() != 0)
        std::fprintf(stderr, "psql: %s\n", psql.readAllStandardError().constData());
    return f;
}

QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

constexpr int Runs = 9;

// The statement the list runs for the tables of the schema "big".
QString TablesStatement(const TfrmObject &window, bool detailed)
{
    TObjectListRequest request;
    request.Kind = QStringLiteral("TABLE");
    request.AllSchemas = false;
    request.Schema = QStringLiteral("big");
    request.TreeData = detailed;
    request.DBVer = window.DBVer;
    request.DBName = BenchDatabase;
    return BuildObjectListQuery(request).SQL;
}

// One figure: the median of the runs, and the best run (the machine is shared: the best
// is what the code costs when nothing else competes).
struct Figure {
    double median, best;
};

Figure figure(const QList<double> &values)
{
    return {median(values), *std::min_element(values.begin(), values.end())};
}

void printRow(const char *what, Figure f, Figure query)
{
    std::printf("  %-26s %7.1f ms (best %6.1f)   %.2fx (best %.2fx)\n", what, f.median, f.best, f.median / query.median,
                f.best / query.best);
}

void benchList(TfrmObject &window, bool detailed, int tables)
{
    Option.TreeData = detailed;
    const QString sql = TablesStatement(window, detailed);
    QList<double> listMs, cpuMs, overheadMs, psqlQueryMs, psqlWallMs;
    int items = 0;
    for (int run = 0; run < Runs; ++run) {
        // The two clients take turns, so that both see the same server state.
        const double cpu = threadCpuMs();
        listMs << timeMs([&] { window.ShowObject(false); });
        cpuMs << threadCpuMs() - cpu;
        items = window.lstObject->topLevelItemCount();
        const PsqlFigures p = runPsql(sql);
        psqlQueryMs << p.queryMs;
        psqlWallMs << p.wallMs;
        overheadMs << listMs.last() - p.queryMs;
    }
    const Figure query = figure(psqlQueryMs);
    std::printf("%s list of %d tables (%d items), %d runs, ratios to the query's own time:\n",
                detailed ? "detailed" : "general", tables, items, Runs);
    printRow("connection window list", figure(listMs), query);
    printRow("psql: the query (\\timing)", query, query);
    printRow("psql: whole run", figure(psqlWallMs), query);
    printRow("client overhead", figure(overheadMs), query);
    printRow("client CPU time", figure(cpuMs), query);
    std::printf("  (targets: client overhead <= 0.50x, list <= 1.50x)\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The column widths the list stores go to settings of the run's own.
    QTemporaryDir settings;
    qputenv("TESSALY_CONFIG_HOME", settings.path().toUtf8());
    qputenv("XDG_DATA_HOME", settings.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    InitializeCoreGlobals();
    const int tables = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int schemas = argc > 2 ? std::atoi(argv[2]) : 200;

    std::printf("building %d tables in one schema and %d schemas...\n", tables, schemas);
    std::fflush(stdout);
    const double built = timeMs([&] { createDatabase(tables, schemas); });
    std::printf("  built in %.0f ms\n", built);

    // The program's own way in: the frame logs on from its command line.
    SetLogonWindowHandler(&TfrmLogon::ShowLogon);
    Option.TreeSort = 0;
    TfrmMain frame;
    frame.CommandLine = {QStringLiteral("/U=") + env("TESSALY_TEST_PGUSER", "postgres"),
                         QStringLiteral("/PS=") + env("TESSALY_TEST_PGPASSWORD", ""),
                         QStringLiteral("/D=") + BenchDatabase,
                         QStringLiteral("/H=") + env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                         QStringLiteral("/P=") + env("TESSALY_TEST_PGPORT", "5432"), QStringLiteral("/S=big")};
    frame.resize(1400, 900);
    frame.show();
    if (!waitFor([&frame] { return frame.CurrentForm() != nullptr; }, 30000)) {
        std::fprintf(stderr, "the logon did not open a connection window\n");
        return 1;
    }
    auto *found = qobject_cast<TfrmObject *>(frame.CurrentForm());
    if (!found)
        return 1;
    TfrmObject &window = *found;
    window.SubWindow()->showMaximized();
    waitFor([&frame] { return frame.isActiveWindow(); }, 2000);
    QApplication::processEvents();

    QList<double> treeMs;
    for (int run = 0; run < Runs; ++run)
        treeMs << timeMs([&] { window.ShowTree(); });
    const PsqlFigures schemaQuery = runPsql(SchemaInfoSQL(true, false, window.DBVer));
    int nodes = 0;
    for (QTreeWidgetItemIterator it(window.lstTree); *it; ++it)
        ++nodes;
    std::printf("tree of %d schemas (%d nodes), median of %d:\n", window.lstTree->topLevelItem(0)->childCount(),
                nodes, Runs);
    std::printf("  connection window tree   %8.1f ms   %.2fx the schema query\n", median(treeMs),
                median(treeMs) / schemaQuery.queryMs);
    std::printf("  psql: the schema query   %8.1f ms   1.00x (whole run %.1f ms)\n", schemaQuery.queryMs,
                schemaQuery.wallMs);

    QTreeWidgetItem *node = child(child(window.lstTree->topLevelItem(0), QStringLiteral("big")),
                                  QStringLiteral("TABLE"));
    if (!node) {
        std::fprintf(stderr, "no TABLE node under big\n");
        return 1;
    }
    // The tree's own change event builds the list once before the timed builds.
    window.lstTree->setCurrentItem(node);
    waitFor([] { return false; }, 300);
    benchList(window, false, tables);
    benchList(window, true, tables);
    std::printf("status bar after the last list: %s\n", qPrintable(frame.stsMain->PanelText(2)));
    window.SubWindow()->close();
    QApplication::processEvents();
    return 0;
}
