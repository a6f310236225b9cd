// The object list of a schema with 10,000 tables and the object tree of a database with
// 200 schemas, timed in a connection window beside psql running the same catalog query
// in the same run (psql's own \timing of the query, in a session that has run it once, is
// the query's time; its wall time includes its start, connection and the first run).
//
//   scripts/pgtestserver.sh -- build/bench/bench_objectlist [tables] [schemas]
#include "connection/objlist.h"
#include "connection/objtree.h"
#include "core/ktdbform.h"
#include "core/ktglobals.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/regstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <time.h>

namespace {

QString env(const char *name, const char *fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

const QString BenchDatabase = QStringLiteral("bench_objectlist");

void openSession(TDBConnection &db, const QString &database)
{
    db.SetParam(QStringLiteral("Server"), env("TESSALY_TEST_PGHOST", "127.0.0.1"));
    db.SetParam(QStringLiteral("Port"), env("TESSALY_TEST_PGPORT", "5432"));
    db.SetParam(QStringLiteral("User_Name"), env("TESSALY_TEST_PGUSER", "postgres"));
    db.SetParam(QStringLiteral("Password"), env("TESSALY_TEST_PGPASSWORD", ""));
    db.SetParam(QStringLiteral("Database"), database);
    db.SetParam(QStringLiteral("MetaDefSchema"), QStringLiteral("big"));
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

// A connection window with the tree and the list, on its own session.
class BenchWindow : public TktDBForm {
public:
    BenchWindow() : TktDBForm(nullptr)
    {
        openSession(dbsMain, BenchDatabase);
        DBVer = dbsMain.ServerVersion();
        DBName = BenchDatabase;
        tree = new TObjectTree(this, [this](QStringList &list) {
            TDBQuery query(&dbsMain);
            query.SetReadOnly(true);
            query.Open(QStringLiteral("SELECT nspname FROM pg_namespace WHERE NOT (nspname LIKE 'pg#_%' ESCAPE '#')"
                                      " OR nspname = 'pg_catalog' ORDER BY 1"));
            list.clear();
            while (!query.Eof()) {
                list << query.Fields(0)->AsString();
                query.Next();
            }
        }, this);
        objects = new TObjectList(this, tree, this);
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(tree);
        layout->addWidget(objects, 1);
        resize(1200, 800);
    }
    TDBConnection *MainConnection() override { return &dbsMain; }
    QString ConnectionParam(const QString &Name) const override { return dbsMain.Param(Name); }
    void ExecuteSQL(const QString &SQLText) override { dbsMain.ExecSQL(SQLText); }

    TDBConnection dbsMain;
    TObjectTree *tree;
    TObjectList *objects;
};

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

constexpr int Runs = 5;

void benchList(BenchWindow &window, bool detailed, int tables)
{
    Option.TreeData = detailed;
    QList<double> listMs, cpuMs, psqlQueryMs, psqlWallMs;
    TObjectListQuery query;
    int items = 0;
    for (int run = 0; run < Runs; ++run) {
        // Alternate the two clients so that both see the same server state.
        const double cpu = threadCpuMs();
        listMs << timeMs([&] { window.objects->ShowObject(false); });
        cpuMs << threadCpuMs() - cpu;
        items = window.objects->lstObject->topLevelItemCount();
        TObjectListRequest request;
        request.Kind = QStringLiteral("TABLE");
        request.AllSchemas = false;
        request.Schema = QStringLiteral("big");
        request.TreeData = detailed;
        request.DBVer = window.DBVer;
        request.DBName = BenchDatabase;
        query = BuildObjectListQuery(request);
        const PsqlFigures p = runPsql(query.SQL);
        psqlQueryMs << p.queryMs;
        psqlWallMs << p.wallMs;
    }
    const double list = median(listMs), cpu = median(cpuMs), own = median(psqlQueryMs), wall = median(psqlWallMs);
    std::printf("%s list of %d tables (%d items), median of %d:\n", detailed ? "detailed" : "general", tables,
                items, Runs);
    std::printf("  connection window list   %8.1f ms   %.2fx the query\n", list, list / own);
    std::printf("  psql: the query (\\timing) %8.1f ms   1.00x\n", own);
    std::printf("  psql: whole run          %8.1f ms   %.2fx the query\n", wall, wall / own);
    std::printf("  client overhead          %8.1f ms   %.2fx the query (target <= 0.5x; total <= 1.5x)\n",
                list - own, (list - own) / own);
    std::printf("  client CPU time          %8.1f ms   %.2fx the query (the window's own work)\n", cpu, cpu / own);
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

    BenchWindow window;
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    window.tree->SetTreeSort(0);

    QList<double> treeMs;
    for (int run = 0; run < Runs; ++run)
        treeMs << timeMs([&] { window.tree->ShowTree(); });
    const PsqlFigures schemaQuery = runPsql(
        QStringLiteral("SELECT nspname FROM pg_namespace WHERE NOT (nspname LIKE 'pg#_%' ESCAPE '#')"
                       " OR nspname = 'pg_catalog' ORDER BY 1"));
    int nodes = 0;
    for (QTreeWidgetItemIterator it(window.tree->lstTree); *it; ++it)
        ++nodes;
    std::printf("tree of %d schemas (%d nodes), median of %d:\n", window.tree->lstTree->topLevelItem(0)->childCount(),
                nodes, Runs);
    std::printf("  connection window tree   %8.1f ms   %.2fx the schema query\n", median(treeMs),
                median(treeMs) / schemaQuery.queryMs);
    std::printf("  psql: the schema query   %8.1f ms   1.00x (whole run %.1f ms)\n", schemaQuery.queryMs,
                schemaQuery.wallMs);

    QTreeWidgetItem *node = child(child(window.tree->lstTree->topLevelItem(0), QStringLiteral("big")),
                                  QStringLiteral("TABLE"));
    if (!node) {
        std::fprintf(stderr, "no TABLE node under big\n");
        return 1;
    }
    window.tree->lstTree->setCurrentItem(node);
    benchList(window, false, tables);
    benchList(window, true, tables);
    FinalizeCoreGlobals();
    return 0;
}
