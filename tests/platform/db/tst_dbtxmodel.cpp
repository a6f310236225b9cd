// Random sequences of a user's statements on a session that commits by hand, checked step by
// step against a model of the server's transaction rules (txmodel.h): what each statement
// reports, what the transaction is then, and what another session reads once the work is
// committed. The seed is fixed; bench_txmodel runs new ones for a given time.
#include "dbtestutil.h"
#include "txmodel.h"

namespace {

using namespace Qt::StringLiterals;
using namespace txmodel;

constexpr quint32 kSeed = 20261217;
constexpr int kSequences = 300;
// One sequence in so many runs long enough for one transaction to pass the layer's limit
// of marks several times.
constexpr int kLongEvery = 12;
// Sequences printed before the run gives up.
constexpr int kMostFailures = 3;

class TxModel : public dbtest::DbTest {
protected:
    static void SetUpTestSuite() { createDatabase(u"dbtxmodel"_s); }
};

TEST_F(TxModel, RandomSequencesOfStatementsKeepTheServersTransactionRules)
{
    CreateObjects(db);
    const QString workMem = db.ExecSQLScalar(u"select current_setting('work_mem')"_s).toString();
    TDBConnection other;
    ASSERT_TRUE(dbtest::open(other, *s_fresh));
    db.SetManualTransactions(true);
    db.SetTraceEnabled(true);

    int nextKey = 1;
    int failures = 0;
    int sequences = 0;
    Stats stats;
    for (int seq = 0; seq < kSequences && failures < kMostFailures; ++seq) {
        ++sequences;
        const bool longOne = seq % kLongEvery == kLongEvery - 1;
        const int length = longOne ? 140 + seq % 60 : 4 + (seq * 13) % 37;
        QList<Step> played;
        const QString fault =
            PlayRandom(db, other, workMem, kSeed + quint32(seq) * 7919u, longOne, length, nextKey, &played, &stats);
        if (!fault.isEmpty()) {
            ++failures;
            ADD_FAILURE() << "sequence " << seq << " (" << length << " statements): " << fault.toStdString() << "\n"
                          << ReplayHeading() << "\n" << Replay(played).toStdString();
            // A fresh session for the next sequence: this one's state is not known.
            db.Close();
            ASSERT_TRUE(dbtest::open(db, *s_fresh));
            db.SetManualTransactions(true);
            db.SetTraceEnabled(true);
        }
    }
    std::printf("%d sequences, %lld exchanges\n", sequences, stats.exchanges);
    if (failures > 0)
        return;
    // The sequences met what they were made to meet: every statement in a sound
    // transaction, the failing ones in a failed one too, every outcome, a commit the
    // server refused, cancels of statements, reads and COPY, and the limit of marks crossed.
    for (int k = 0; k < int(Kind::KindCount); ++k) {
        EXPECT_GT((stats.ran[{Kind(k), TDBTxStatus::InTransaction}]), 0) << kKindNames[k] << " in a sound transaction";
    }
    for (const Kind k : {Kind::Insert, Kind::SyntaxError, Kind::CutShort, Kind::Commit, Kind::RollbackTo,
                         Kind::Release, Kind::CopyIn, Kind::Read, Kind::CommitAndChain, Kind::PrepareTransaction,
                         Kind::ProgramsMark, Kind::CheckedRun})
        EXPECT_GT((stats.ran[{k, TDBTxStatus::Failed}]), 0) << kKindNames[int(k)] << " in a failed transaction";
    for (const TDBTxOutcome o : {TDBTxOutcome::Undone, TDBTxOutcome::Aborted, TDBTxOutcome::RolledBack})
        EXPECT_GT(stats.outcomes[o], 0) << outcomeName(o);
    EXPECT_GT(stats.commitsRefused, 0);
    for (const Via via : {Via::Exec, Via::Query, Via::Copy})
        EXPECT_GT(stats.cancels[via], 0) << "statements cancelled, sent as " << int(via);
    EXPECT_GT(stats.mostUnbroken, 2 * 64) << "statements in one transaction between savepoints";
}

// Sequences the timed runs found, each with what it needs of the model.
TEST_F(TxModel, SequencesFoundByTimedRunsKeepTheServersTransactionRules)
{
    CreateObjects(db);
    const QString workMem = db.ExecSQLScalar(u"select current_setting('work_mem')"_s).toString();
    TDBConnection other;
    ASSERT_TRUE(dbtest::open(other, *s_fresh));
    const auto step = [](Kind kind, const QString &sql, const QStringList &args = {}) {
        Step s;
        s.kind = kind;
        s.sql = sql;
        s.args = args;
        return s;
    };
    const auto insert = [&](int k) { return step(Kind::Insert, u"insert into t values (%1)"_s.arg(k), {QString::number(k)}); };
    const auto keepAlive = [] {
        Step s;
        s.kind = Kind::KeepAlive;
        s.via = Via::KeepAlive;
        return s;
    };
    const struct {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        // READ ONLY set between the marks comes through a chain as the server's own: an abort
        // of the chained transaction does not take it back, and the next chain keeps it.
        {"read only through a chain, an abort and a chain",
         {insert(1), step(Kind::ReadOnly, u"set local transaction_read_only = on"_s),
          step(Kind::RollbackAndChain, u"rollback and chain"_s),
          step(Kind::SetIsolationBad, u"set transaction snapshot '00000003-0000001B-1'"_s),
          step(Kind::RollbackAndChain, u"rollback and chain"_s), insert(2)}},
        {"read only through a commit and chain and an abort",
         {insert(3), step(Kind::ReadOnly, u"set transaction read only"_s),
          step(Kind::CommitAndChain, u"commit and chain"_s),
          step(Kind::SetIsolationBad, u"set transaction snapshot '00000003-0000001B-1'"_s),
          step(Kind::CommitAndChain, u"commit and chain"_s), insert(4),
          step(Kind::Commit, u"commit"_s), insert(5)}},
        // The keep-alive between a chain and what must come first in the chained transaction.
        {"a keep-alive after a chain",
         {insert(6), keepAlive(), step(Kind::RollbackAndChain, u"rollback and chain"_s), keepAlive(),
          step(Kind::SetIsolation, u"set transaction isolation level repeatable read"_s, {u"repeatable read"_s})}},
        {"a keep-alive after a chain, then a snapshot no transaction exported",
         {step(Kind::SetPath, u"set search_path to "_s + kMinePath), step(Kind::CommitAndChain, u"commit and chain"_s),
          keepAlive(), step(Kind::SetIsolationBad, u"set transaction snapshot '00000003-0000001B-1'"_s)}},
        // A query whose rows were stopped took the snapshot: READ WRITE comes too late for it.
        {"read write after a stopped read in a chained read-only transaction",
         {insert(7), step(Kind::ReadOnly, u"set transaction read only"_s),
          step(Kind::CommitAndChain, u"commit and chain"_s), [] {
              Step s;
              s.kind = Kind::ReadStopped;
              s.via = Via::Query;
              s.stopRead = true;
              s.sql = u"select w(-g) from generate_series(1, 3000) g"_s;
              return s;
          }(),
          step(Kind::ReadWrite, u"set transaction read write"_s)}},
        // READ ONLY set inside a savepoint ends with it where a rollback's chain ends it.
        {"read only inside a savepoint through a rollback's chain",
         {step(Kind::Savepoint, u"savepoint s1"_s, {u"s1"_s}),
          step(Kind::ReadOnly, u"SET SESSION transaction_read_only TO true"_s),
          step(Kind::RollbackAndChain, u"rollback and chain"_s), insert(6)}},
    };
    for (const auto &c : cases) {
        db.Close();
        ASSERT_TRUE(dbtest::open(db, *s_fresh));
        db.SetManualTransactions(true);
        db.SetTraceEnabled(true);
        QList<Step> played;
        Stats stats;
        const QString fault = PlaySteps(db, other, workMem, c.steps, &played, &stats);
        EXPECT_TRUE(fault.isEmpty()) << c.name << ": " << fault.toStdString() << "\n" << Replay(played).toStdString();
    }
}

} // namespace
