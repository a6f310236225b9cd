// Backup and COPY: pg_dump -Fc -v of a 5,000-table database run the way the backup window
// runs it (every output line appended to its log editor while the program runs) beside
// pg_dump alone, and the load window's server-side COPY of 5,000,000 CSV rows out and in
// beside psql -c running the same statements and psql's \\copy of the same rows into a file
// of its own, in one run; the rounds alternate which goes first.
//
//   scripts/pgtestserver.sh -- build/bench/bench_dumpcopy [rounds] [copy]
// "copy" after the number of rounds measures the COPY out and in alone.
#include "benchsupport.h"

#include "core/ktoptions.h"
#include "core/ktprocess.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "output/copysql.h"
#include "output/dumptool.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDb = u"bench_dumpcopy"_s;

TDumpConnection Conn()
{
    return {bench::env("TESSALY_TEST_PGHOST", "127.0.0.1"), bench::env("TESSALY_TEST_PGPORT", "5432"),
            bench::env("TESSALY_TEST_PGUSER", "postgres"), bench::env("TESSALY_TEST_PGPASSWORD", ""), kDb, 150000};
}

double Ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// This process's own CPU time (user and system) in ms: the server writes the unloaded
// file, so the program's share of an unload is what it spends itself.
double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = std::max(argc > 1 ? std::atoi(argv[1]) : 3, 1);
    const bool copyOnly = argc > 2 && std::strcmp(argv[2], "copy") == 0;
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    bench::RawExec(u"DROP DATABASE IF EXISTS "_s + kDb);
    if (!bench::RawExec(u"CREATE DATABASE "_s + kDb))
        return 1;
    TDBConnection db;
    bench::LayerConnect(db, kDb);
    if (!copyOnly)
        db.ExecSQL(u"DO $$BEGIN FOR i IN 1..5000 LOOP EXECUTE format('CREATE TABLE t%s (id int PRIMARY KEY, v text)', i); "
               u"END LOOP; END$$"_s);
    db.ExecSQL(u"CREATE TABLE big (id bigint, name text, amount numeric, at timestamptz)"_s);
    db.ExecSQL(u"INSERT INTO big SELECT g, 'name ' || g, g / 7.0, now() FROM generate_series(1, 5000000) g"_s);
    db.ExecSQL(u"CREATE TABLE big2 (LIKE big)"_s);

    const TDumpConnection conn = Conn();
    const QString pgDump = FindDumpTool(u"pg_dump"_s, {}, 150000);
    TExpOption o;
    o.Format = 1;
    std::vector<double> ours, peer;
    for (int run = 0; run < 3 && !copyOnly; ++run) {
        const TDumpPassFile pass(conn);
        o.ExpFile = dir.filePath(u"ours.dmp"_s);
        TktMemo log;
        QElapsedTimer t;
        t.start();
        const TRunResult r = RunAndCapture(pgDump, BackupArguments(o, 0, {}, conn),
                                           [&](const QString &l) { log.Lines()->Add(l); }, pass.Environment());
        ours.push_back(Ms(t));
        if (!r.Succeeded())
            std::fprintf(stderr, "backup failed\n");
        o.ExpFile = dir.filePath(u"peer.dmp"_s);
        QProcess alone;
        alone.setProcessEnvironment(pass.Environment());
        alone.setStandardOutputFile(QProcess::nullDevice());
        alone.setStandardErrorFile(QProcess::nullDevice());
        t.restart();
        alone.start(pgDump, BackupArguments(o, 0, {}, conn));
        alone.waitForFinished(-1);
        peer.push_back(Ms(t));
        if (run == 0)
            std::printf("log lines: %d\n", log.Lines()->Count());
    }
    std::printf("%-34s %12s %12s %s\n", "case", "ours ms", "peer ms", "ratio");
    if (!copyOnly)
        std::printf("%-34s %12.0f %12.0f %s\n", "backup 5,000 tables -Fc -v", bench::Median(ours), bench::Median(peer),
                bench::RatioSpread(ours, peer).constData());

    // COPY out and in: our statement lines run on our session, psql -c runs the same text.
    TCopyFormat csv;
    csv.Format = 1;
    const QString file = UnloadFileName(dir.path() + u'/', u"public"_s, u"big"_s);
    const QString out = UnloadTableStatement(csv, u"public"_s, u"big"_s, {}, file, 150000).join(u'\n');
    const QString in = LoadStatement(csv, u"public"_s, u"big2"_s, {}, {}, file, 150000).join(u'\n');
    const QString psql = QDir(QFileInfo(pgDump).absolutePath()).filePath(u"psql"_s);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PGPASSWORD"_s, conn.Password);
    const QString clientFile = dir.filePath(u"psql.dat"_s);
    const QString clientCopy = u"\\copy public.big TO "_s + QuoteLiteral(clientFile) + u" CSV"_s;
    auto runPsql = [&](const QString &sql) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(psql, {u"-h"_s, conn.Server, u"-p"_s, conn.Port, u"-U"_s, conn.User, u"-d"_s, kDb, u"-c"_s, sql});
        p.waitForFinished(-1);
        return Ms(t);
    };
    // Each unload starts from a file that is not there and no dirty pages waiting to be
    // written: otherwise a side pays for truncating the last side's file and for the
    // writeback of its 300 MB, and the figures measure the page cache, not the COPY.
    const auto settle = [](const QString &Target) {
        QFile::remove(Target);
        ::sync();
    };
    std::vector<double> oursOut, oursCpu, peerOut, clientOut, oursIn, peerIn;
    for (int run = 0; run < rounds; ++run) {
        const QByteArray load = bench::LoadAverage();
        const auto ourUnload = [&] {
            settle(file);
            const double cpu = CpuMs();
            QElapsedTimer t;
            t.start();
            db.ExecSQL(out);
            oursOut.push_back(Ms(t));
            oursCpu.push_back(CpuMs() - cpu);
        };
        // Odd rounds run the peers first, so neither side always meets a warmer cache.
        if (run % 2 == 0)
            ourUnload();
        settle(file);
        peerOut.push_back(runPsql(out));
        settle(clientFile);
        clientOut.push_back(runPsql(clientCopy));
        if (run % 2 == 1)
            ourUnload();
        db.ExecSQL(u"TRUNCATE big2"_s);
        QElapsedTimer t;
        t.restart();
        db.ExecSQL(in);
        oursIn.push_back(Ms(t));
        db.ExecSQL(u"TRUNCATE big2"_s);
        peerIn.push_back(runPsql(in));
        std::printf("round %d (load %s): unload %.0f ms (CPU %.1f ms), psql -c %.0f ms, psql \\copy %.0f ms; load %.0f ms, "
                    "psql -c %.0f ms\n",
                    run + 1, load.constData(), oursOut.back(), oursCpu.back(), peerOut.back(), clientOut.back(), oursIn.back(),
                    peerIn.back());
    }
    std::printf("%-34s %12.0f %12.0f %s\n", "unload 5,000,000 rows CSV", bench::Median(oursOut), bench::Median(peerOut),
                bench::RatioSpread(oursOut, peerOut).constData());
    std::printf("%-34s %12.0f %12.0f %s\n", "unload beside psql \\copy", bench::Median(oursOut),
                bench::Median(clientOut), bench::RatioSpread(oursOut, clientOut).constData());
    std::printf("%-34s %12.0f %12.0f %s\n", "load 5,000,000 rows CSV", bench::Median(oursIn), bench::Median(peerIn),
                bench::RatioSpread(oursIn, peerIn).constData());
    std::printf("load average at the end: %s\n", bench::LoadAverage().constData());
    db.Close();
    bench::RawExec(u"DROP DATABASE IF EXISTS "_s + kDb);
    return 0;
}
