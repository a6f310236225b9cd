// The load test beside pgbench: 50 sessions each running a script of 10 statements once,
// through the load-test window (sessions started at the shortest spacing, each on its own
// thread and connection) and through `pgbench -n -c 50 -j 8 -t 1 -f` of the same script.
// Also the index adviser's analysis of a statement on 100,000 rows beside one run of it.
#include "benchsupport.h"

#include "controls/ktstdctl.h"
#include "monitor/fdbtest.h"
#include "monitor/findexadviser.h"

#include <QFile>
#include <QSpinBox>
#include <QCheckBox>

namespace {

constexpr int kRuns = 5;
constexpr int kSessions = 50;

// Both sides run this list: main joins it into the file pgbench reads and hands it unjoined to the
// window. The literal runs from 0 to 9, so the ten texts all differ.
QStringList Script()
{
    QStringList statements;
    for (int i = 0; i < 10; ++i)
        statements << QStringLiteral("SELECT count(*) FROM pg_class WHERE relpages >= %1").arg(i);
    return statements;
}

// Times the whole pgbench process, from its start to its exit, so its connecting counts as well. A
// failed run ends the benchmark with exit code 2 instead of adding a figure.
double RunPgbench(const QString &ScriptFile)
{
    QProcess bench;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // libpq reads the password from PGPASSWORD, which keeps it off the command line.
    e.insert(QStringLiteral("PGPASSWORD"), bench::env("TESSALY_TEST_PGPASSWORD", ""));
    bench.setProcessEnvironment(e);
    // Only standard output is thrown away; standard error stays readable for the failure message
    // below.
    bench.setStandardOutputFile(QStringLiteral("/dev/null"));
    QElapsedTimer clock;
    clock.start();
    // -n skips the vacuum of pgbench's standard tables, which this script does not use. With -t 1
    // each of the 50 clients runs the file once: 500 statements in all, as many as the window is
    // given.
    bench.start(QStringLiteral("pgbench"),
                {QStringLiteral("-h"), bench::env("TESSALY_TEST_PGHOST", "127.0.0.1"), QStringLiteral("-p"),
                 bench::env("TESSALY_TEST_PGPORT", "5432"), QStringLiteral("-U"),
                 bench::env("TESSALY_TEST_PGUSER", "postgres"), QStringLiteral("-n"), QStringLiteral("-c"),
                 QString::number(kSessions), QStringLiteral("-j"), QStringLiteral("8"), QStringLiteral("-t"),
                 QStringLiteral("1"), QStringLiteral("-f"), ScriptFile, QStringLiteral("postgres")});
    // -1 waits without a limit; the default would give up after 30 seconds.
    bench.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    if (bench.exitStatus() != QProcess::NormalExit || bench.exitCode() != 0) {
        std::fprintf(stderr, "pgbench failed: %s\n", bench.readAllStandardError().constData());
        std::exit(2);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath(QStringLiteral("load.sql"));
    {
        QFile f(scriptFile);
        if (!f.open(QIODevice::WriteOnly))
            return 2;
        // join puts a semicolon between the statements only, so the last one gets its own.
        f.write((Script().join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
    }
    if (!bench::RawExec(QStringLiteral("DROP TABLE IF EXISTS bench_adv; CREATE TABLE bench_adv (id int, a int, b int, c text); "
                                       "INSERT INTO bench_adv SELECT g, g % 1000, g % 7, md5(g::text) FROM generate_series(1, 100000) g; "
                                       "ANALYZE bench_adv")))
        return 2;
    // a = 5 holds for 100 rows and both conditions for 14 (g = 2005, 9005 and so on up to 93005).
    // The table is created without an index.
    const QString advised = QStringLiteral("SELECT * FROM bench_adv WHERE a = 5 AND b = 3");

    struct Figures {
        std::vector<double> ours, peer, adviser, statement;
    };
    const Figures f = bench::InLoggedOnFrame(argc, argv, [&](TfrmMain &, TfrmObject *conn) {
        Figures f;
        for (int run = 0; run < kRuns; ++run) {
            // pgbench and the window take turns within a round, so a slow spell of the machine
            // tends to touch both, and figures at the same position belong together.
            f.peer.push_back(RunPgbench(scriptFile));
            TfrmDBTest *w = TfrmDBTest::ShowWindow(conn);
            w->txtSesCount->setText(QString::number(kSessions));
            w->spnTime->setValue(0);
            w->chkError->setChecked(true);
            w->SetCommandTexts(Script());
            // Started after the window is filled in, so building it is not counted.
            QElapsedTimer clock;
            clock.start();
            w->actExec->trigger();
            // The loop keeps events moving and looks at the count again after about a millisecond.
            // It has no time limit: it ends when all 50 sessions count as finished.
            while (w->FinishedCount() < kSessions)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            f.ours.push_back(clock.nsecsElapsed() / 1e6);
            delete w;

            // A new connection each round, opened before the clock starts, so the figure is the
            // statement alone.
            TDBConnection db;
            bench::LayerConnect(db);
            QElapsedTimer once;
            once.start();
            db.ExecSQL(advised);
            f.statement.push_back(once.nsecsElapsed() / 1e6);
            TfrmIndexAdviser *adviser = TfrmIndexAdviser::ShowWindow(conn);
            adviser->txtSQL->SetText(advised);
            QElapsedTimer analysis;
            analysis.start();
            adviser->actExecExecute();
            f.adviser.push_back(analysis.nsecsElapsed() / 1e6);
            delete adviser;
        }
        return f;
    });
    bench::RawExec(QStringLiteral("DROP TABLE IF EXISTS bench_adv"));
    std::printf("load test, %d sessions x 10 statements: ours %s ms, pgbench -c %d -j 8 -t 1 %s ms, ratio %s\n",
                kSessions, bench::Spread(f.ours).constData(), kSessions, bench::Spread(f.peer).constData(),
                bench::RatioSpread(f.ours, f.peer).constData());
    std::printf("index adviser on 100,000 rows: analysis %s ms, one run of the statement %s ms\n",
                bench::Spread(f.adviser).constData(), bench::Spread(f.statement).constData());
    return 0;
}
