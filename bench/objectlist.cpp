// The object list of a schema with 10,000 tables and the object tree of a database with
// 200 schemas, timed in the program's connection window (logged on through the frame's
// command line) beside psql running the list's own statement in the same run (psql's own
// \timing of the query, in a session that has run it once, is the query's time; its wall
// time includes its start, connection and the first run), beside psql's own \dt of the
// schema (its whole run), and beside the data-access layer reading the same statement on
// the window's session with nothing else to do.
//
//   scripts/pgtestserver.sh -- build/bench/bench_objectlist [tables] [schemas]
#include "benchsupport.h"
#include "connection/flogon.h"
#include "connection/fobject.h"
#include "connection/fobjectsql.h"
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
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>

namespace {

using bench::env;

const QString BenchDatabase = QStringLiteral("bench_objectlist");

void createDatabase(int tables, int schemas)
{
    TDBConnection admin;
    bench::LayerConnect(admin, QStringLiteral("postgres"));
    admin.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS ") + BenchDatabase);
    admin.ExecSQL(QStringLiteral("CREATE DATABASE ") + BenchDatabase);
    TDBConnection db;
    bench::LayerConnect(db, BenchDatabase);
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

// The wall time of one psql run of a command.
double runPsqlOnce(const QString &command)
{
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), env("TESSALY_TEST_PGPASSWORD", ""));
    psql.setProcessEnvironment(environment);
    const QStringList args{QStringLiteral("-X"), QStringLiteral("-h"), env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                           QStringLiteral("-p"), env("TESSALY_TEST_PGPORT", "5432"), QStringLiteral("-U"),
                           env("TESSALY_TEST_PGUSER", "postgres"), QStringLiteral("-d"), BenchDatabase,
                           QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-c"), command};
    return timeMs([&] {
        psql.start(env("TESSALY_TEST_PGBIN", "/usr/lib/postgresql/15/bin") + QStringLiteral("/psql"), args);
        psql.waitForFinished(-1);
    });
}

QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

constexpr int Runs = 9;
// The list against psql: more runs, as the shared machine's load moves both by more than
// the difference between them.
constexpr int ListRuns = 15;

// A figure over the runs: the median, and the least and greatest run as its spread.
struct Figure {
    double median, least, most;
};

Figure figure(const QList<double> &values)
{
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    return {median(values), *least, *most};
}

void printRow(const char *what, const QList<double> &values, const QList<double> &query)
{
    const Figure f = figure(values);
    QList<double> ratios;
    for (qsizetype i = 0; i < values.size(); ++i)
        ratios << values[i] / query[i];
    const Figure r = figure(ratios);
    std::printf("  %-28s %7.1f ms (%6.1f - %6.1f)   %.2fx (%.2fx - %.2fx)\n", what, f.median, f.least, f.most,
                r.median, r.least, r.most);
}

// Opens the list's statement through the data-access layer on the window's own session
// and reads every row as text, as the list does, with nothing else: what the list costs
// beyond it is its own.
double layerMs(TfrmObject &window, const QString &sql)
{
    TDBQuery query(window.MainConnection());
    query.SetReadOnly(true);
    query.SetParamCreate(false);
    query.SetSQL(sql);
    return timeMs([&] {
        query.Open();
        QStringList values;
        while (!query.Eof()) {
            values.clear();
            for (int i = 0; i < query.FieldCount(); ++i)
                values << query.Fields(i)->AsString();
            query.Next();
        }
        query.Close();
    });
}

void benchList(TfrmObject &window, bool detailed, int tables)
{
    Option.TreeData = detailed;
    // The statement is the one the list itself has just run, word for word.
    window.ShowObject(false);
    const auto *listQuery = window.findChild<TDBQuery *>(QStringLiteral("qryObject"));
    const QString sql = listQuery ? listQuery->SQL() : QString();
    if (sql.isEmpty()) {
        std::fprintf(stderr, "the list ran no statement\n");
        std::exit(1);
    }
    QList<double> listMs, cpuMs, layer, psqlQueryMs, psqlWallMs, psqlDtMs;
    int items = 0;
    for (int run = 0; run < ListRuns; ++run) {
        // The clients take turns, so that all see the same server and the same load.
        const double cpu = threadCpuMs();
        listMs << timeMs([&] { window.ShowObject(false); });
        cpuMs << threadCpuMs() - cpu;
        items = window.lstObject->topLevelItemCount();
        const PsqlFigures p = runPsql(sql);
        psqlQueryMs << p.queryMs;
        psqlWallMs << p.wallMs;
        // psql's own list of the schema's tables as its user asks for it: the whole run, as
        // psql times no backslash command.
        psqlDtMs << runPsqlOnce(QStringLiteral("\\dt big.*"));
        layer << layerMs(window, sql);
    }
    std::printf("%s list of %d tables (%d items), %d runs: median (least - greatest), and the ratio to\n"
                "psql's time of the query in the same run: median (least - greatest)\n",
                detailed ? "detailed" : "general", tables, items, ListRuns);
    printRow("connection window list", listMs, psqlQueryMs);
    printRow("psql: the query (\\timing)", psqlQueryMs, psqlQueryMs);
    printRow("psql: whole run", psqlWallMs, psqlQueryMs);
    printRow("psql: \\dt big.*, whole run", psqlDtMs, psqlQueryMs);
    printRow("layer alone: open and read", layer, psqlQueryMs);
    printRow("list: client CPU time", cpuMs, psqlQueryMs);
    std::printf("  (target: list <= 1.50x)\n");
    QList<double> toDt;
    for (qsizetype i = 0; i < listMs.size(); ++i)
        toDt << listMs[i] / psqlDtMs[i];
    const Figure d = figure(toDt);
    std::printf("  list / psql \\dt in the same run: %.2fx (%.2fx - %.2fx)\n", d.median, d.least, d.most);
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Program program(argc, argv);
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
