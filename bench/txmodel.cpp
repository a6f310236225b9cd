// The suite's model of the transaction rules, run for a given time with seeds of its own: it
// prints each seed it starts, and for a sequence that goes wrong the seed and the shortest
// sequence that still goes wrong, found by taking statements out of it.
// bench_txmodel [seconds (600)] [first seed (from the clock)]
#include "benchsupport.h"

#include "../tests/platform/db/txmodel.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstring>

using namespace txmodel;

namespace {

const QString kDatabase = QStringLiteral("bench_txmodel");

void openSession(TDBConnection &db, bool manual)
{
    db.Close();
    bench::LayerConnect(db, kDatabase);
    db.SetManualTransactions(manual);
    db.SetTraceEnabled(manual);
}

// Plays the steps as they are; the fault, empty when none.
QString playFixed(TDBConnection &db, TDBConnection &other, const QString &workMem, const QList<Step> &steps)
{
    openSession(db, true);
    QList<Step> played;
    Stats stats;
    return PlaySteps(db, other, workMem, steps, &played, &stats);
}

// Takes statements out while the sequence still goes wrong: halves, then quarters, down to
// single statements.
QList<Step> shrink(TDBConnection &db, TDBConnection &other, const QString &workMem, QList<Step> steps, QString *fault)
{
    // The program's commit that ends every sequence is played again by Play itself.
    if (!steps.isEmpty() && steps.constLast().via == Via::CommitWork)
        steps.removeLast();
    for (qsizetype chunk = std::max<qsizetype>(1, steps.size() / 2); chunk >= 1; chunk /= 2) {
        for (qsizetype from = 0; from + chunk <= steps.size();) {
            QList<Step> shorter = steps;
            shorter.remove(from, chunk);
            const QString again = playFixed(db, other, workMem, shorter);
            if (!again.isEmpty()) {
                steps = shorter;
                *fault = again;
            } else {
                from += chunk;
            }
        }
    }
    return steps;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const quint32 firstSeed = argc > 2 && std::strcmp(argv[2], "-") != 0
        ? quint32(std::strtoul(argv[2], nullptr, 10))
        : quint32(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff);
    bench::RawExec(QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase);
    if (!bench::RawExec(QStringLiteral("CREATE DATABASE ") + kDatabase))
        return 2;
    TDBConnection db;
    TDBConnection other;
    try {
        openSession(db, false);
        CreateObjects(db);
        openSession(other, false);
    } catch (const EDBError &e) {
        std::fprintf(stderr, "setup: %s\n", e.what());
        return 2;
    }
    const QString workMem = other.ExecSQLScalar(QStringLiteral("select current_setting('work_mem')")).toString();
    QElapsedTimer clock;
    clock.start();
    int nextKey = 1;
    int sequences = 0;
    int failures = 0;
    Stats stats;
    std::printf("first seed %u, %d s\n", firstSeed, seconds);
    for (quint32 seed = firstSeed; clock.elapsed() < qint64(seconds) * 1000; ++seed) {
        const bool longOne = seed % 12 == 11;
        std::mt19937 lengths(seed);
        const int length = longOne ? 140 + int(lengths() % 60) : 4 + int(lengths() % 37);
        QList<Step> played;
        QString fault;
        try {
            openSession(db, true);
            fault = PlayRandom(db, other, workMem, seed, longOne, length, nextKey, &played, &stats);
        } catch (const EDBError &e) {
            fault = QStringLiteral("the run stopped: ") + QString::fromUtf8(e.what());
        }
        ++sequences;
        if (fault.isEmpty())
            continue;
        ++failures;
        std::printf("\nseed %u (%s, %d statements): %s\n", seed, longOne ? "long" : "short", length,
                    fault.toUtf8().constData());
        QString shortest = fault;
        QList<Step> minimal;
        try {
            minimal = shrink(db, other, workMem, played, &shortest);
        } catch (const EDBError &e) {
            std::printf("  shrinking stopped: %s\n", e.what());
            minimal = played;
        }
        std::printf("shortest, %lld statements: %s\n%s\n%s\n", qint64(minimal.size()), shortest.toUtf8().constData(),
                    ReplayHeading(), Replay(minimal).toUtf8().constData());
        std::fflush(stdout);
    }
    qint64 cancels = 0;
    for (const auto &[via, n] : stats.cancels)
        cancels += n;
    std::printf("\n%d sequences from seed %u to %u in %lld s: %lld exchanges, %lld cancels, %d failing\n", sequences,
                firstSeed, firstSeed + quint32(sequences) - 1, clock.elapsed() / 1000, stats.exchanges, cancels,
                failures);
    db.Close();
    other.Close();
    bench::RawExec(QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase);
    return failures == 0 ? 0 : 1;
}
