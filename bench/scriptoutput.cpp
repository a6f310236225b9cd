// Script output of a schema of about 1,300 objects of every common kind (tables with keys,
// foreign keys, checks, defaults, serial columns and comments, their indexes, triggers
// and constraints, views, functions, procedures, sequences, types and domains), timed
// through the object list's own action into one file, beside pg_dump --schema-only -n of
// the same schema in the same run, with the machine's load printed beside the figures.
//
//   scripts/pgtestserver.sh -- build/bench/bench_scriptoutput [units]
// (85 units make about 1,300 listed objects; the schema stays for the next run to replace;
// with BENCH_REUSE_SCHEMA=1 a schema left by an earlier run on the same server is used as it
// is, and BENCH_KEEP_OUTPUT=<file> keeps a copy of the script for comparing two builds)
#include "benchsupport.h"

#include "connection/fobject.h"
#include "connection/objlistitem.h"
#include "connection/objtree.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTreeWidget>

#include <cstdio>

namespace {

using bench::env;

const QString Schema = QStringLiteral("bench_scriptoutput");

// Per unit a table (serial key, a foreign key to the unit before, a check, a default that
// calls a function, a comment) with an index and a trigger, a view, a function, a
// procedure, a sequence, a composite type and a domain.
void createSchema(TDBConnection &db, int units)
{
    db.ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_scriptoutput CASCADE"));
    for (const char *sql :
         {"CREATE SCHEMA bench_scriptoutput",
          "CREATE FUNCTION bench_scriptoutput.stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.note := "
          "now()::text; "
          "RETURN NEW; END $$",
          "CREATE FUNCTION bench_scriptoutput.code_default() RETURNS text LANGUAGE sql AS $$ SELECT 'c' $$",
          "CREATE TABLE bench_scriptoutput.t0 (id serial PRIMARY KEY)"})
        db.ExecSQL(QString::fromUtf8(sql));
    for (int from = 1; from <= units; from += 100) {
        const int to = std::min(units, from + 99);
        db.ExecSQL(
            QStringLiteral(
                "DO $$ BEGIN FOR i IN %1..%2 LOOP "
                "EXECUTE format('CREATE TABLE bench_scriptoutput.t%s (id serial PRIMARY KEY, ref int REFERENCES "
                "bench_scriptoutput.t%s, "
                "code text NOT NULL DEFAULT bench_scriptoutput.code_default() CHECK (code <> ''''), "
                "amount numeric(10,2) DEFAULT 0, note text)', i, i - 1); "
                "EXECUTE format('COMMENT ON TABLE bench_scriptoutput.t%s IS %L', i, 'table ' || i); "
                "EXECUTE format('CREATE INDEX t%s_code ON bench_scriptoutput.t%s (code)', i, i); "
                "EXECUTE format('CREATE TRIGGER t%s_stamp BEFORE INSERT ON bench_scriptoutput.t%s FOR EACH ROW "
                "EXECUTE FUNCTION bench_scriptoutput.stamp()', i, i); "
                "EXECUTE format('GRANT SELECT ON bench_scriptoutput.t%s TO PUBLIC', i); "
                "EXECUTE format('CREATE VIEW bench_scriptoutput.v%s AS SELECT id, code FROM bench_scriptoutput.t%s', "
                "i, i); "
                "EXECUTE format('CREATE FUNCTION bench_scriptoutput.f%s(a integer) RETURNS integer LANGUAGE sql AS "
                "''SELECT a + %s''', i, i); "
                "EXECUTE format('CREATE PROCEDURE bench_scriptoutput.p%s(a integer) LANGUAGE plpgsql AS "
                "''BEGIN PERFORM a; END''', i); "
                "EXECUTE format('CREATE SEQUENCE bench_scriptoutput.s%s START %s', i, i); "
                "EXECUTE format('CREATE TYPE bench_scriptoutput.ty%s AS (a int, b text)', i); "
                "EXECUTE format('CREATE DOMAIN bench_scriptoutput.d%s AS int CHECK (VALUE > %s)', i, i); "
                "END LOOP; END $$")
                .arg(from)
                .arg(to));
    }
    db.ExecSQL(
        QStringLiteral("ANALYZE pg_catalog.pg_class, pg_catalog.pg_attribute, pg_catalog.pg_depend, "
                       "pg_catalog.pg_constraint, pg_catalog.pg_proc, pg_catalog.pg_type, pg_catalog.pg_trigger"));
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Program program(argc, argv, true);
    const int units = argc > 1 ? std::atoi(argv[1]) : 85;
    TDBConnection setup;
    bench::LayerConnect(setup);
    if (qEnvironmentVariableIntValue("BENCH_REUSE_SCHEMA") == 0
        || !setup.ExecSQLScalar(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = 'bench_scriptoutput'")).isValid())
        createSchema(setup, units);

    QString lastMessage;
    SetMessageSink([&lastMessage](TMessageRequest &r) {
        lastMessage = r.Text;
        return r.Kind == TMessageKind::Input ? IDCANCEL : IDOK;
    });
    const QString file = program.File(QStringLiteral("all.sql"));
    SetScriptOptionDialog([&file](TktDBForm *, QString &path, QString &table) {
        ScriptOption.OneScript = true;
        ScriptOption.SameName = true;
        ScriptOption.Grant = true;
        ScriptOption.Index = false;
        ScriptOption.Owner = 0;
        path = file;
        table.clear();
        return true;
    });
    Option.TreeSort = 0;

    TfrmMain frame;
    frame.resize(1400, 900);
    frame.show();
    QApplication::processEvents();
    TfrmObject *w = TfrmObject::Create(&frame, env("TESSALY_TEST_PGHOST", "127.0.0.1"),
                                       env("TESSALY_TEST_PGPORT", "5432"), QStringLiteral("postgres"), QString(),
                                       env("TESSALY_TEST_PGUSER", "postgres"), env("TESSALY_TEST_PGPASSWORD", ""));
    if (!w || !bench::ShowSchema(*w, Schema))
        return 1;

    std::vector<double> ours, cpu, dump;
    int listed = 0;
    qsizetype statements = 0;
    const QByteArray loadBefore = loadAverage();
    for (int run = 0; run < 5; ++run) {
        bench::ShowSchema(*w, Schema);
        listed = w->lstObject->topLevelItemCount();
        w->lstObject->selectAll();
        w->dbsMain.SetTraceEnabled(true);
        w->dbsMain.ClearTrace();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = bench::ProcessCpuMs();
        bench::PerfSampling(true);
        w->Action(QStringLiteral("actScript"))->trigger();
        bench::PerfSampling(false);
        ours.push_back(clock.nsecsElapsed() / 1e6);
        cpu.push_back(bench::ProcessCpuMs() - cpuBefore);
        statements = w->dbsMain.TraceTexts().size();
        w->dbsMain.SetTraceEnabled(false);
        dump.push_back(bench::RunPgDump({QStringLiteral("--schema-only"), QStringLiteral("-n"), Schema}));
    }
    if (const QString keep = qEnvironmentVariable("BENCH_KEEP_OUTPUT"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(file, keep);
    }
    std::printf("load average before: %s, after: %s\n", loadBefore.constData(), loadAverage().constData());
    std::printf("script output of %d listed objects into one file (%lld bytes, %lld statements sent): %s ms (%s)\n",
                listed, static_cast<long long>(QFileInfo(file).size()), static_cast<long long>(statements),
                bench::Spread(ours).constData(), lastMessage.toUtf8().constData());
    std::printf("  of which the program's own CPU time: %s ms\n", bench::Spread(cpu).constData());
    std::printf("pg_dump --schema-only -n %s: %s ms\n", Schema.toUtf8().constData(), bench::Spread(dump).constData());
    std::printf("ratio to pg_dump: %s (goal <= 0.4)\n", bench::RatioSpread(ours, dump).constData());

    // Where the time goes: the objects of each kind alone.
    bench::ShowSchema(*w, Schema);
    QMap<TObjType, int> kinds;
    for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i)
        ++kinds[ItemImageIndex(w->lstObject->topLevelItem(i))];
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind) {
        std::vector<double> times;
        for (int run = 0; run < 3; ++run) {
            bench::ShowSchema(*w, Schema);
            for (int i = 0; i < w->lstObject->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = w->lstObject->topLevelItem(i);
                item->setSelected(ItemImageIndex(item) == kind.key());
            }
            QElapsedTimer clock;
            clock.start();
            w->Action(QStringLiteral("actScript"))->trigger();
            times.push_back(clock.nsecsElapsed() / 1e6);
        }
        std::printf("  %-20s %4d objects: %s ms\n", GetObjTypeName(kind.key()).toUtf8().constData(), kind.value(),
                    bench::Spread(times).constData());
    }
    return 0;
}
