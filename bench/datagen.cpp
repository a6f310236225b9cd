// Test-data generation: generated rows into a 10-column table through the generator's run
// (rules of every kind of value, the default commit interval of 50 rows and one commit at
// the end), beside psql loading the very same rows from a file by COPY at the same commit
// interval: as COPY statements of 50 rows, each committed on its own, and as one \copy. The
// ratios are the generator's over psql's at the same interval, run by run; pgbench -i at
// the same volume, the key built after the rows, and the server's own INSERT ... SELECT of
// such rows (once, and committed every 50 rows) stand beside them.
//
//   scripts/pgtestserver.sh -- build/bench/bench_datagen [rows] [runs]
#include "benchsupport.h"

#include "output/datagen/datagenrun.h"
#include "output/datagen/datagenvalue.h"
#include "output/dumptool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString kDb = u"bench_datagen"_s;

double Ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The process's own processor time so far (user and system).
double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

TColParams col(const QString &name, const QString &type, TSetType rule, int length = 0, int scale = 0)
{
    TColParams c;
    c.ColumnName = name;
    c.DataType = type;
    c.SetType = rule;
    c.Length = length;
    c.Scale = scale;
    return c;
}

TColParamList rules()
{
    TColParamList cols = {
        col(u"id"_s, u"integer"_s, stSeqNum),
        col(u"code"_s, u"character"_s, stSeqNum, 10),
        col(u"qty"_s, u"integer"_s, stRandNum),
        col(u"price"_s, u"numeric"_s, stRandNum, 9, 2),
        col(u"note"_s, u"text"_s, stRandStr),
        col(u"kind"_s, u"character varying"_s, stIn, 20),
        col(u"made"_s, u"date"_s, stRandDate),
        col(u"at"_s, u"timestamp without time zone"_s, stSeqDtTm),
        col(u"big"_s, u"bigint"_s, stSeqNum),
        col(u"mail"_s, u"character varying"_s, stRandStr, 40),
    };
    cols[0].NumFrom = 1;
    cols[0].Marume = 1;
    cols[1].NumFrom = 1;
    cols[1].Marume = 1;
    cols[1].StrFull = true;
    cols[2].NumFrom = 1;
    cols[2].NumTo = 1000;
    cols[3].NullPar = 10;
    cols[4].StrType = strAlnum;
    cols[4].StrDigit = u"40"_s;
    cols[5].Variable = {u"small"_s, u"medium"_s, u"large"_s};
    cols[6].DateFrom = QDate(2020, 1, 1).startOfDay();
    cols[6].DateTo = QDate(2024, 12, 31).startOfDay();
    cols[7].DateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    cols[8].NumFrom = 3000000000.0;
    cols[8].Marume = 1;
    cols[9].StrType = strMail;
    return cols;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int scale = std::max(1, rows / 100000);
    bench::RawExec(u"DROP DATABASE IF EXISTS "_s + kDb);
    if (!bench::RawExec(u"CREATE DATABASE "_s + kDb))
        return 1;
    TDBConnection db;
    bench::LayerConnect(db, kDb);
    db.ExecSQL(u"CREATE TABLE gen10 (id integer PRIMARY KEY, code character(10), qty integer, price numeric(9,2), "
               u"note text, kind varchar(20), made date, at timestamp, big bigint, mail varchar(40))"_s);

    const QString pgbench = FindDumpTool(u"pgbench"_s, {}, 150000);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PGPASSWORD"_s, bench::env("TESSALY_TEST_PGPASSWORD", ""));
    const auto runPgbench = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(pgbench, {u"-i"_s, u"-s"_s, QString::number(scale), u"-h"_s, bench::env("TESSALY_TEST_PGHOST", "127.0.0.1"), u"-p"_s,
                          bench::env("TESSALY_TEST_PGPORT", "5432"), u"-U"_s,
                          bench::env("TESSALY_TEST_PGUSER", "postgres"), kDb});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "pgbench -i failed\n");
        return Ms(t);
    };

    {
        // The values alone, without the server.
        TColParamList cols = rules();
        TGenSettings s;
        s.Count = rows;
        TDataGenerator gen(db, cols, {}, s, u"public"_s, u"gen10"_s);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < rows; ++i)
            gen.GenerateValues(i);
        std::printf("values of %d rows alone: %.0f ms\n", rows, Ms(t));
        if (qEnvironmentVariableIsSet("DG_COLS")) {
            for (const TColParams &c : std::as_const(cols)) {
                t.restart();
                qint64 n = 0;
                for (int i = 0; i < rows; ++i)
                    n += ValueText(GenerateColumnValue(c, i, nullptr)).size();
                std::printf("  %-6s %.0f ms\n", qPrintable(c.ColumnName), Ms(t));
            }
        }
    }
    // The floor: the same kind of rows, generated once into a file in COPY's text form,
    // loaded by psql's \copy (with the key in place, and with the key built afterwards),
    // and by psql as COPY statements of 50 rows, each committed on its own.
    QTemporaryDir dir;
    const QString rowsFile = dir.filePath(u"rows.txt"_s), piecesFile = dir.filePath(u"pieces.sql"_s);
    {
        QFile pieces(piecesFile);
        pieces.open(QIODevice::WriteOnly);
        TColParamList cols = rules();
        TGenSettings s;
        s.Count = rows;
        TDataGenerator gen(db, cols, {}, s, u"public"_s, u"gen10"_s);
        QFile f(rowsFile);
        f.open(QIODevice::WriteOnly);
        QString line;
        for (int i = 0; i < rows; ++i) {
            line.resize(0);
            AppendCopyRow(line, gen.GenerateValues(i));
            f.write(line.toUtf8());
            if (i % 50 == 0)
                pieces.write("COPY gen10 (id, code, qty, price, note, kind, made, at, big, mail) FROM STDIN;\n");
            pieces.write(line.toUtf8());
            if (i % 50 == 49)
                pieces.write("\\.\n");
        }
        std::printf("rows file: %lld bytes (%.0f a row)\n", f.size(), double(f.size()) / rows);
    }
    const QString psql = FindDumpTool(u"psql"_s, {}, 150000);
    const auto runPsql = [&](const QString &sql, const QString &file = {}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(psql, {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-h"_s,
                       bench::env("TESSALY_TEST_PGHOST", "127.0.0.1"), u"-p"_s, bench::env("TESSALY_TEST_PGPORT", "5432"),
                       u"-U"_s, bench::env("TESSALY_TEST_PGUSER", "postgres"), u"-d"_s, kDb, file.isEmpty() ? u"-c"_s : u"-f"_s, file.isEmpty() ? sql : file});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            std::fprintf(stderr, "psql failed: %s\n", p.readAllStandardError().constData());
        return Ms(t);
    };
    const QString copyCmd = u"\\copy gen10 (id, code, qty, price, note, kind, made, at, big, mail) FROM '"_s +
                            rowsFile + u"'"_s;
    std::vector<double> floorKey, floorAfter, peerFloor;
    for (int run = 0; run < runs; ++run) {
        db.ExecSQL(u"TRUNCATE gen10"_s);
        floorKey.push_back(runPsql(copyCmd));
        db.ExecSQL(u"TRUNCATE gen10"_s);
        db.ExecSQL(u"ALTER TABLE gen10 DROP CONSTRAINT gen10_pkey"_s);
        QElapsedTimer t;
        t.start();
        runPsql(copyCmd);
        db.ExecSQL(u"ALTER TABLE gen10 ADD PRIMARY KEY (id)"_s);
        floorAfter.push_back(Ms(t));
        peerFloor.push_back(runPgbench());
    }
    std::printf("psql \\copy of the rows file, key built after: %.0f ms; pgbench -i -s %d: %.0f ms\n",
                bench::Median(floorAfter), scale, bench::Median(peerFloor));
    std::printf("%-40s %12s %12s %s\n", "case (peer: psql COPY at the same interval)", "ours ms", "peer ms", "ratio");
    for (const int commitEvery : {50, 0}) {
        std::vector<double> ours, peer, cpu;
        for (int run = 0; run < runs; ++run) {
            db.ExecSQL(u"TRUNCATE gen10"_s);
            TColParamList cols = rules();
            TGenSettings s;
            s.Count = rows;
            TTableKeys keys;
            keys.Primary = {u"id"_s};
            TDataGenerator gen(db, cols, keys, s, u"public"_s, u"gen10"_s);
            gen.CommitEvery = commitEvery;
            QElapsedTimer t;
            t.start();
            const double cpu0 = CpuMs();
            gen.Run({});
            ours.push_back(Ms(t));
            cpu.push_back(CpuMs() - cpu0);
            if (gen.RowsWritten() != rows)
                std::fprintf(stderr, "only %lld rows\n", gen.RowsWritten());
            db.ExecSQL(u"TRUNCATE gen10"_s);
            peer.push_back(commitEvery ? runPsql({}, piecesFile) : runPsql(copyCmd));
        }
        const QByteArray label = QStringLiteral("%1 rows, %2").arg(rows).arg(commitEvery ? u"commit every 50"_s : u"one commit"_s).toUtf8();
        std::printf("%-40s %12.0f %12.0f %s (goal <= 1.2; our process's own processor time %.0f ms)\n", label.constData(),
                    bench::Median(ours), bench::Median(peer), bench::RatioSpread(ours, peer).constData(),
                    bench::Median(cpu));
    }
    // What the server itself needs for rows of this table: the same volume made by one
    // INSERT ... SELECT from generate_series, without a client.
    std::vector<double> server;
    for (int run = 0; run < runs; ++run) {
        db.ExecSQL(u"TRUNCATE gen10"_s);
        QElapsedTimer t;
        t.start();
        db.ExecSQL(u"INSERT INTO gen10 SELECT g, lpad(g::text, 10, '0'), (random() * 1000)::int, "
                   u"(random() * 1e7)::numeric(9,2), md5(g::text), 'medium', date '2020-01-01' + g % 1000, "
                   u"timestamp '2024-01-01' + g * interval '1 second', 3000000000 + g, md5(g::text) || '@x.com' "
                   u"FROM generate_series(1, "_s + QString::number(rows) + u") g"_s);
        server.push_back(Ms(t));
    }
    std::printf("server's own INSERT ... SELECT of the same rows: %.0f ms\n", bench::Median(server));
    // The commit interval's own floor: the same rows in transactions of 50 rows,
    // committed by the server itself (no client round trip at all).
    std::vector<double> commits;
    for (int run = 0; run < runs; ++run) {
        db.ExecSQL(u"TRUNCATE gen10"_s);
        QElapsedTimer t;
        t.start();
        db.ExecSQL(u"DO $$ BEGIN FOR b IN 0 .. "_s + QString::number(rows / 50 - 1) + u" LOOP "
                   u"INSERT INTO gen10 SELECT g, lpad(g::text, 10, '0'), (random() * 1000)::int, "
                   u"(random() * 1e7)::numeric(9,2), md5(g::text), 'medium', date '2020-01-01' + g % 1000, "
                   u"timestamp '2024-01-01' + g * interval '1 second', 3000000000 + g, md5(g::text) || '@x.com' "
                   u"FROM generate_series(b * 50 + 1, b * 50 + 50) g; COMMIT; END LOOP; END $$"_s);
        commits.push_back(Ms(t));
    }
    std::printf("server's own INSERT ... SELECT in %d commits of 50 rows: %.0f ms (%.0f commits/s)\n", rows / 50,
                bench::Median(commits), rows / 50 / (bench::Median(commits) / 1000.0));
    db.Close();
    bench::RawExec(u"DROP DATABASE IF EXISTS "_s + kDb);
    return 0;
}
