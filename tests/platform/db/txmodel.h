// The model of the server's transaction rules for a session that commits by hand, the
// generator of random sequences of a user's statements, and the player that runs a sequence
// step by step against both: shared by the suite's fixed-seed test and the timed bench.
#pragma once

#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QScopeGuard>
#include <QStringList>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {
namespace txmodel {

using namespace Qt::StringLiterals;

enum class Kind {
    Insert,             // a key not there yet
    InsertDuplicate,    // a key the transaction already holds
    InsertDeferred,     // a row whose unique check waits for the commit
    Fails,              // fails when it runs (1/0, a missing table)
    SyntaxError,
    CutShort,           // the text ends inside the statement
    Multi,              // two inserts in one text
    MultiFails,         // two statements in one text, the second failing
    Savepoint,
    Release,
    RollbackTo,
    SavepointThenFails, // a savepoint statement the server refuses
    Begin,
    Commit,
    End,
    Rollback,
    Abort,
    CommitAndChain,
    RollbackAndChain,
    PrepareTransaction,
    SetLocal,
    SetLocalBad,
    SetIsolation,
    Show,               // the transaction's settings read back
    Declare,            // a cursor over the table
    DeclareFailing,     // a cursor whose rows fail at one of them, or wait there
    Fetch,
    Close,
    CopyIn,
    CopyInBad,          // a bad row among good ones
    Read,               // the table's rows read through a query
    ReadFailing,        // a query that fails among its rows
    Cancelled,          // a slow statement the user stops
    ReadOnly,           // SET TRANSACTION READ ONLY and its spellings
    ProgramsMark,       // a savepoint command naming one of the session's own marks
    SetIsolationBad,    // a misspelt SET TRANSACTION: aborts at the start of a transaction
    ViewWrites,         // a plain SELECT of a view whose column inserts
    CancelledRacing,    // a short statement that another thread cancels at a random moment
    ResetAll,           // RESET ALL: the settings back to the session's, the logon's search path made again
    ResetPath,          // RESET search_path and its spellings
    ResetPathLocal,     // SET LOCAL search_path TO DEFAULT
    SetPath,            // the user's own search path, for the session
    SetPathLocal,       // ... for the transaction
    Discard,            // DISCARD ALL, which the server takes outside a transaction only
    ShowPath,           // the search path read back
    OwnRead,            // a read of the program's own (TDBConnection::TOwnReads)
    KeepAlive,          // the program's keep-alive
    CopyThroughClient,  // a COPY whose data would go through the client, in any spelling
    ReadWrite,          // SET TRANSACTION READ WRITE and its spellings
    SetRole,            // SET ROLE, for the session or the transaction, and RESET ROLE
    ShowRole,           // the role read back
    ReadStopped,        // rows of a query that writes, stopped once the first are in
    CheckedRun,         // inserts between checks, several in one text (the program's chosen objects)
    KindCount
};

const char *const kKindNames[] = {
    "insert", "duplicate insert", "insert checked at commit", "failing statement", "syntax error",
    "cut short", "two inserts", "two statements, the second failing", "savepoint", "release",
    "rollback to", "failing savepoint", "begin", "commit", "end", "rollback", "abort",
    "commit and chain", "rollback and chain", "prepare transaction", "set local", "bad set local",
    "set transaction", "settings read", "declare", "declare of failing rows", "fetch", "close",
    "copy", "bad copy", "read", "read failing among its rows", "cancelled", "read only",
    "the program's mark named", "misspelt set transaction", "view that writes", "cancel from another thread",
    "reset all", "reset of the path", "reset of the path for the transaction", "the user's path",
    "the user's path for the transaction", "discard all", "path read", "the program's own read", "keep-alive",
    "copy through the client", "read write", "set role", "role read", "read that writes, stopped",
    "inserts between checks in one run",
};

// The search paths of the sequences: the program's logon (SetSessionSettings), the user's own
// for the session and for a transaction. Each ends in public, where the tables are.
const QString kLogonPath = u"txm_logon, public"_s;
const QString kMinePath = u"txm_mine, public"_s;
const QString kLocalPath = u"txm_local, public"_s;
// The role the sequences set, with the rights on the tables they need.
const QString kRole = u"txm_role"_s;
static_assert(std::size(kKindNames) == size_t(Kind::KindCount));

// How the program hands the statement to the session.
enum class Via { Exec, Scalar, Query, Copy, CommitWork, OwnRead, KeepAlive, CheckedRun };
// How a slow statement is stopped: Esc held (the wait hook answers true), or Cancel().
enum class Stop { None, Esc, CancelCall };

struct Step {
    Kind kind = Kind::Insert;
    QString sql;
    Via via = Via::Exec;
    // What the model needs to know of it: keys, a savepoint's or a cursor's name, counts; a
    // COPY's rows.
    QStringList args;
    Stop stop = Stop::None;
    int stopAtAsk = 1;            // the wait hook's question that stops it
    bool cancelBefore = false;    // Cancel() while the session is idle, just before it
    bool lockedElsewhere = false; // another session holds a lock the statement waits for
    int cancelAfterMs = -1;       // another thread calls Cancel() this long after it is sent
    bool learnWrites = false;     // a query that first asks the catalog what it may write
    bool stopRead = false;        // the query's rows stopped once the first are in (StopFetch)

    QString replay() const
    {
        QString text = cancelBefore ? u"-- Cancel() while the session is idle\n"_s : QString();
        text += sql + u';';
        if (via == Via::Copy) {
            for (const QString &row : args)
                text += u'\n' + row;
            text += u"\n\\."_s;
        }
        if (via == Via::Query)
            text += u"  -- read through a query"_s;
        if (via == Via::CommitWork)
            text += u"  -- the program's CommitWork"_s;
        if (via == Via::OwnRead)
            text += u"  -- the program's own read"_s;
        if (via == Via::KeepAlive)
            text = u"-- the program's keep-alive"_s;
        if (via == Via::CheckedRun)
            text = u"-- one run of statements between checks (ExecSQLCheckedRun), each unit on a line:\n"_s + sql;
        if (learnWrites)
            text += u" (the catalog asked what it may write)"_s;
        if (stopRead)
            text += u"  -- its rows stopped once the first are in"_s;
        if (lockedElsewhere)
            text += u"  -- while another session locks v"_s;
        if (cancelAfterMs >= 0)
            text += u"  -- Cancel() from another thread %1 ms after it is sent"_s.arg(cancelAfterMs);
        if (stop == Stop::Esc)
            text += u"  -- Esc pressed while it runs, at the hook's question %1"_s.arg(stopAtAsk);
        if (stop == Stop::CancelCall)
            text += u"  -- Cancel() while it runs, at the hook's question %1"_s.arg(stopAtAsk);
        return text;
    }
};

// What a statement reports.
struct Report {
    bool fails = false;
    QString sqlState;   // empty for an error of the layer's own (client)
    QString message;    // the exact text, where it matters
    TDBErrorKind kind = TDBErrorKind::Server;
    TDBTxOutcome outcome = TDBTxOutcome::None;
    QString abortedBy;  // for a transaction rolled back: the statement that had failed it
    std::optional<QStringList> rows;
    std::optional<bool> mayWrite; // what a query that asked the catalog says it may do
};

const char *outcomeName(TDBTxOutcome outcome)
{
    switch (outcome) {
    case TDBTxOutcome::None: return "none";
    case TDBTxOutcome::Undone: return "Undone";
    case TDBTxOutcome::Aborted: return "Aborted";
    case TDBTxOutcome::RolledBack: return "RolledBack";
    }
    return "?";
}

const char *statusName(TDBTxStatus status)
{
    switch (status) {
    case TDBTxStatus::Idle: return "idle";
    case TDBTxStatus::InTransaction: return "in transaction";
    case TDBTxStatus::Failed: return "failed";
    default: return "other";
    }
}

std::string describe(const Report &r)
{
    std::ostringstream out;
    if (!r.fails) {
        out << "success";
    } else {
        out << "error " << (r.sqlState.isEmpty() ? "(client)" : r.sqlState.toStdString())
            << ", outcome " << outcomeName(r.outcome);
        if (!r.message.isEmpty())
            out << ", \"" << r.message.toStdString() << '"';
        if (r.outcome == TDBTxOutcome::RolledBack)
            out << ", failed by \"" << r.abortedBy.toStdString() << '"';
    }
    if (r.rows)
        out << ", rows [" << r.rows->join(u',').toStdString() << ']';
    if (r.mayWrite)
        out << (*r.mayWrite ? ", may write" : ", reads only");
    return out.str();
}

// The server's rules for one session, as the layer is to keep them when the user commits by
// hand: a statement that fails in a sound transaction goes back alone, the work before it
// still pending; one that ends the transaction, or sets a savepoint, goes as it is. Settings
// live as the server keeps them under savepoints: READ ONLY of each level ends with it, a
// session's setting made in a transaction goes with its rollback, one for the transaction
// ends with it; the program's logon path stands for the session's default.
class Model {
public:
    // `login`: the role the session logs on as.
    Model(const QString &workMem, const QString &login)
        : m_defaultWorkMem(workMem), m_workMem(workMem), m_login(login), m_role(login), m_sessionRole(login),
          m_roleAtBegin(login)
    {
    }

    TDBTxStatus status() const { return m_status; }
    const std::set<int> &committed() const { return m_committed; }
    // Rows of the table whose unique check waits for the commit: two of them fail it.
    int committedDeferred() const { return m_committedDeferred; }
    bool deferredClash() const { return m_deferred > 1; }
    const std::set<int> &rows() const { return m_rows; }
    bool readOnly() const { return m_readOnly || (m_chainedReadOnly && !m_readWrite); }
    // A savepoint of the user's stands.
    bool inSavepoint() const { return !m_frames.isEmpty(); }
    // A statement of the transaction took its snapshot on the server (whether it went through
    // or not): its isolation is fixed.
    bool snapshotTaken() const { return m_snapshot; }
    // What the server takes only at the start of a transaction it takes now: no snapshot was
    // taken, and no savepoint stands (or none is open).
    bool takesWhatComesFirst() const { return m_status == TDBTxStatus::Idle || (!m_snapshot && !inSavepoint()); }
    bool hasCursor(const QString &name) const { return m_cursors.count(name) > 0; }
    // A fetch of `count` rows from the cursor would wait until it is cancelled.
    bool fetchWaits(const QString &name, int count) const
    {
        const auto it = m_cursors.find(name);
        if (it == m_cursors.end() || it->second.failed || it->second.failState != u"57014"_s)
            return false;
        const Cursor &c = it->second;
        return c.failAt >= c.pos && qint64(c.failAt) < qint64(c.pos) + count;
    }
    // Statements in the transaction since a savepoint was last set or moved.
    int unbroken() const { return m_unbroken; }

    Report apply(const Step &s);
    // What the program's CommitWork reports.
    Report commitWork();

private:
    Report applyStatement(const Step &s);
    struct Frame {
        QString name;
        std::set<int> rows;
        QString workMem;
        int deferred = 0;
        QString path;
        QString sessionPath;
        bool readOnly = false;
        QString role;
        QString sessionRole;
    };
    struct Cursor {
        int level = 0;      // savepoints standing when it was declared
        QStringList rows;   // what it reads, from the snapshot it was declared in
        int pos = 0;
        int failAt = -1;    // the row whose computation fails, or waits until cancelled
        QString failState;
        bool failed = false;
    };

    static Report ok() { return {}; }
    static Report error(const QString &state, TDBTxOutcome outcome, const QString &message = {})
    {
        Report r;
        r.fails = true;
        r.sqlState = state;
        r.outcome = outcome;
        r.message = message;
        return r;
    }
    // A failure inside the sound transaction: it goes back alone.
    static Report undone(const QString &state, const QString &message = {})
    {
        return error(state, TDBTxOutcome::Undone, message);
    }
    Report rolledBack() const
    {
        Report r = error({}, TDBTxOutcome::RolledBack, dbmsg::rolledBack());
        r.kind = TDBErrorKind::Client;
        r.abortedBy = m_abortedBy;
        return r;
    }
    void begin()
    {
        m_status = TDBTxStatus::InTransaction;
        m_snapshot = false;
        m_unbroken = 0;
        m_pathAtBegin = m_sessionPath;
        m_roleAtBegin = m_sessionRole;
    }
    // The transaction ended, committed or not; `chain` begins the next at once, with its
    // isolation.
    void end(bool commit, bool chain)
    {
        if (commit) {
            m_committed = m_rows;
            m_committedDeferred = m_deferred;
        }
        m_rows = m_committed;
        m_deferred = m_committedDeferred;
        if (!commit) {
            m_sessionPath = m_pathAtBegin;
            m_sessionRole = m_roleAtBegin;
        }
        m_path = m_pathAtBegin = m_sessionPath;
        m_role = m_roleAtBegin = m_sessionRole;
        m_frames.clear();
        m_cursors.clear();
        m_workMem = m_defaultWorkMem;
        m_snapshot = false;
        m_readsHere = false;
        m_unbroken = 0;
        // AND CHAIN keeps the transaction's characteristics; the session keeps READ ONLY set
        // anywhere in it as though set at its start.
        // A chain begins with them as the server's own: an abort in it no longer takes them back.
        m_chainedReadOnly = readOnly() && chain;
        m_readOnly = false;
        m_readWrite = false;
        m_abortedBy.clear();
        if (chain) {
            m_status = TDBTxStatus::InTransaction;
        } else {
            m_status = TDBTxStatus::Idle;
            m_isolation = u"read committed"_s;
        }
        m_chainedIsolation = m_isolation;
    }
    // A COMMIT (END, PREPARE TRANSACTION) of a failed transaction: the server rolls it back.
    Report endFailed()
    {
        const Report r = rolledBack();
        end(false, false);
        return r;
    }
    int findFrame(const QString &name) const
    {
        for (qsizetype i = m_frames.size() - 1; i >= 0; --i)
            if (m_frames[i].name == name)
                return int(i);
        return -1;
    }
    static QString joinedRows(const std::set<int> &keys)
    {
        QStringList out;
        for (int k : keys)
            out << QString::number(k);
        return out.join(u',');
    }
    QStringList sortedRows() const
    {
        QStringList out;
        for (int k : m_rows)
            out << QString::number(k);
        return out;
    }

    QString m_defaultWorkMem;
    TDBTxStatus m_status = TDBTxStatus::Idle;
    std::set<int> m_committed;
    int m_committedDeferred = 0;
    int m_deferred = 0;
    std::set<int> m_rows;
    QList<Frame> m_frames;
    std::map<QString, Cursor> m_cursors;
    QString m_workMem;
    QString m_isolation = u"read committed"_s;
    bool m_snapshot = false;
    // A statement of the user's that takes the snapshot went through: the program's own reads
    // then run inside the transaction and see its work; until then, on the second session.
    bool m_readsHere = false;
    int m_unbroken = 0;
    QString m_abortedBy; // the statement that failed the transaction
    bool m_readOnly = false;        // set in this transaction by SET
    bool m_chainedReadOnly = false; // what AND CHAIN began it with
    bool m_readWrite = false;       // READ WRITE set over what AND CHAIN began it with
    QString m_chainedIsolation = u"read committed"_s;
    int m_viewSequence = 0; // what the view's sequence gave; no rollback takes it back
    QString m_path = kLogonPath;        // the search path now
    QString m_sessionPath = kLogonPath; // ... kept when the transaction commits
    QString m_pathAtBegin = kLogonPath; // ... when it began
    QString m_login;
    QString m_role;        // the role now
    QString m_sessionRole; // ... kept when the transaction commits
    QString m_roleAtBegin; // ... when it began
};

// The keys the view that writes inserts, apart from every other key.
constexpr int kViewKeys = 100000000;

const QString kSeveralStatements = u"ERROR: cannot insert multiple commands into a prepared statement"_s;

// Statements the server still takes in a failed transaction.
bool endsOrRollsBack(Kind k)
{
    switch (k) {
    case Kind::Commit:
    case Kind::End:
    case Kind::Rollback:
    case Kind::Abort:
    case Kind::CommitAndChain:
    case Kind::RollbackAndChain:
    case Kind::RollbackTo:
    case Kind::PrepareTransaction:
        return true;
    default:
        return false;
    }
}

// Texts the server refuses as they are written, whatever the transaction: a statement it
// cannot parse, or several statements in one text, which the session's protocol takes one at
// a time.
bool refusedAsText(const Step &s)
{
    if (s.kind == Kind::SetIsolationBad)
        return !s.sql.contains(u"snapshot"_s);
    switch (s.kind) {
    case Kind::SyntaxError:
    case Kind::CutShort:
    case Kind::Multi:
    case Kind::MultiFails:
    case Kind::SavepointThenFails:
        return true;
    default:
        return false;
    }
}

// Statements the server refuses in a read-only transaction before they run.
bool writes(const Step &s)
{
    switch (s.kind) {
    case Kind::Insert:
    case Kind::InsertDuplicate:
    case Kind::InsertDeferred:
    case Kind::CopyIn:
    case Kind::CopyInBad:
    case Kind::ViewWrites:
    case Kind::ReadStopped:
        return true;
    case Kind::Cancelled:
        return s.sql.startsWith(u"insert"_s) || s.via == Via::Copy;
    default:
        return false;
    }
}

// Statements before which the session begins a transaction when none is open.
bool needsTransaction(Kind k)
{
    return k != Kind::Begin && k != Kind::Discard && !endsOrRollsBack(k);
}

// The server takes the transaction's snapshot for the statement before it runs it, whether it
// then goes through or fails: for all but transaction control, SET, SHOW, FETCH and the rest of
// its list, and for none it could not parse (a syntax error, a text cut short, several
// statements where the session prepares one).
bool takesSnapshot(Kind k)
{
    switch (k) {
    case Kind::Insert:
    case Kind::InsertDuplicate:
    case Kind::InsertDeferred:
    case Kind::Fails:
    case Kind::Show:
    case Kind::Declare:
    case Kind::DeclareFailing:
    case Kind::Close:
    case Kind::CopyIn:
    case Kind::CopyInBad:
    case Kind::Read:
    case Kind::ReadFailing:
    case Kind::Cancelled:
    case Kind::ViewWrites:
    case Kind::Discard:
    case Kind::ShowPath:
    case Kind::ShowRole:
    case Kind::ReadStopped:
    case Kind::CheckedRun:
        return true;
    default:
        return false;
    }
}

// A run's units: the key each inserts, and what fails in it ("" none, "before" or "after" its
// check, "key" its insert of a key already there).
struct RunUnit {
    int key = 0;
    QString fails;
};

inline QList<RunUnit> RunUnits(const Step &s)
{
    QList<RunUnit> units;
    for (qsizetype i = 0; i + 1 < s.args.size(); i += 2)
        units.append({s.args.at(i).toInt(), s.args.at(i + 1)});
    return units;
}

Report Model::apply(const Step &s)
{
    const Report r = applyStatement(s);
    // The program's own reads run inside the transaction once a statement of the user's that
    // takes the snapshot went through there.
    if (!r.fails && takesSnapshot(s.kind) && m_status == TDBTxStatus::InTransaction)
        m_readsHere = true;
    return r;
}

Report Model::applyStatement(const Step &s)
{
    // Refused before it is sent, whatever the transaction.
    if (s.kind == Kind::ProgramsMark || s.kind == Kind::CopyThroughClient) {
        Report r = error({}, TDBTxOutcome::None);
        r.kind = TDBErrorKind::Client;
        return r;
    }
    // The program's own: nothing of the user's transaction changes, a failed one included.
    // Where it runs shows in what it reads: inside the transaction its work, on the second
    // session what is committed.
    if (s.kind == Kind::OwnRead) {
        Report r;
        r.rows = QStringList{m_status == TDBTxStatus::InTransaction && m_readsHere ? joinedRows(m_rows)
                                                                                  : joinedRows(m_committed)};
        return r;
    }
    if (s.kind == Kind::KeepAlive)
        return ok();
    const bool wasIdle = m_status == TDBTxStatus::Idle;
    if (wasIdle && needsTransaction(s.kind))
        begin();
    if (m_status == TDBTxStatus::Failed && !endsOrRollsBack(s.kind)) {
        // The text is parsed before the server looks at the transaction.
        if (refusedAsText(s))
            return error(u"42601"_s, TDBTxOutcome::None);
        return error(u"25P02"_s, TDBTxOutcome::None);
    }
    if (m_status == TDBTxStatus::InTransaction)
        ++m_unbroken;
    if (takesSnapshot(s.kind) && m_status != TDBTxStatus::Idle)
        m_snapshot = true;
    if (readOnly() && writes(s))
        return undone(u"25006"_s);
    const auto key = [&](int i) { return s.args.value(i).toInt(); };
    switch (s.kind) {
    case Kind::Insert:
        m_rows.insert(key(0));
        return ok();
    case Kind::InsertDuplicate:
        if (m_rows.count(key(0)) == 0) { // a shortened sequence may not hold it
            m_rows.insert(key(0));
            return ok();
        }
        return undone(u"23505"_s);
    case Kind::InsertDeferred:
        ++m_deferred;
        return ok();
    case Kind::CheckedRun: {
        // Each unit as a statement of the user's: its check first, then its insert; the one
        // that fails goes back alone, and none after it runs.
        int ran = 0;
        for (const RunUnit &u : RunUnits(s)) {
            if (ran++ > 0)
                ++m_unbroken;
            if (u.fails == u"before"_s)
                return undone(u"22012"_s);
            if (readOnly())
                return undone(u"25006"_s);
            if (m_rows.count(u.key) > 0)
                return undone(u"23505"_s);
            if (u.fails == u"after"_s)
                return undone(u"22012"_s);
            m_rows.insert(u.key);
        }
        return ok();
    }
    case Kind::Fails:
        return undone(s.sql.contains(u"nosuch"_s) ? u"42P01"_s : u"22012"_s);
    case Kind::SyntaxError:
        return undone(u"42601"_s);
    case Kind::CutShort:
        return undone(u"42601"_s, u"ERROR: syntax error at end of input"_s);
    case Kind::Multi:
    case Kind::MultiFails:
        return undone(u"42601"_s, kSeveralStatements);
    case Kind::Savepoint:
        m_frames.append({s.args.value(0), m_rows, m_workMem, m_deferred, m_path, m_sessionPath, m_readOnly, m_role,
                         m_sessionRole});
        m_unbroken = 0;
        return ok();
    case Kind::SavepointThenFails:
        // A SAVEPOINT text the server may refuse goes after a mark: it goes back alone.
        m_unbroken = 0;
        return undone(u"42601"_s);
    case Kind::Release: {
        m_unbroken = 0;
        const int at = findFrame(s.args.value(0));
        if (at < 0)
            return undone(u"3B001"_s);
        // The server ends what the released levels set of the transaction.
        m_readOnly = m_frames[at].readOnly;
        m_frames.resize(at);
        for (auto &[name, cursor] : m_cursors)
            cursor.level = std::min(cursor.level, at);
        return ok();
    }
    case Kind::RollbackTo: {
        if (wasIdle)
            return error(u"25P01"_s, TDBTxOutcome::None);
        m_unbroken = 0;
        const int at = findFrame(s.args.value(0));
        if (at < 0) {
            if (m_status == TDBTxStatus::Failed)
                return error(u"3B001"_s, TDBTxOutcome::None);
            return undone(u"3B001"_s);
        }
        m_rows = m_frames[at].rows;
        m_workMem = m_frames[at].workMem;
        m_deferred = m_frames[at].deferred;
        m_path = m_frames[at].path;
        m_sessionPath = m_frames[at].sessionPath;
        m_readOnly = m_frames[at].readOnly;
        m_role = m_frames[at].role;
        m_sessionRole = m_frames[at].sessionRole;
        m_frames.resize(at + 1);
        std::erase_if(m_cursors, [&](const auto &item) { return item.second.level > at; });
        m_status = TDBTxStatus::InTransaction;
        m_abortedBy.clear();
        return ok();
    }
    case Kind::Begin:
        if (wasIdle)
            begin(); // else the server only warns
        return ok();
    case Kind::Commit:
    case Kind::End:
        return commitWork();
    case Kind::Rollback:
    case Kind::Abort:
        if (!wasIdle)
            end(false, false);
        return ok();
    case Kind::CommitAndChain:
    case Kind::RollbackAndChain: {
        // The generator makes no COMMIT AND CHAIN whose deferred check fails.
        if (wasIdle)
            return error(u"25P01"_s, TDBTxOutcome::None);
        const bool failed = m_status == TDBTxStatus::Failed;
        const Report r = failed && s.kind == Kind::CommitAndChain ? rolledBack() : ok();
        // After a rollback the chain takes the READ ONLY of the transaction's own level: the
        // savepoints above it end first, and what was set inside them with them.
        if ((failed || s.kind == Kind::RollbackAndChain) && !m_frames.isEmpty())
            m_readOnly = m_frames.first().readOnly;
        end(s.kind == Kind::CommitAndChain && !failed, true);
        return r;
    }
    case Kind::PrepareTransaction: {
        // The server takes no prepared transactions: outside one it only warns, a failed one
        // it rolls back, and a sound one the session keeps as it is, refusing to send it.
        if (wasIdle)
            return ok();
        if (m_status == TDBTxStatus::Failed)
            return endFailed();
        Report r = error({}, TDBTxOutcome::None, dbmsg::preparedTransactionsOff());
        r.kind = TDBErrorKind::Client;
        return r;
    }
    case Kind::SetLocal:
        m_workMem = s.args.value(0);
        return ok();
    case Kind::SetLocalBad:
        return undone(u"22023"_s);
    case Kind::SetIsolation: {
        // The server's rule: another level only before the transaction's snapshot, and in no
        // subtransaction.
        const QString level = s.args.value(0);
        if (level == m_isolation)
            return ok();
        if (m_snapshot || inSavepoint())
            return undone(u"25001"_s);
        m_isolation = level;
        return ok();
    }
    case Kind::ReadWrite:
        // Over READ ONLY only in no subtransaction, before the transaction's snapshot.
        if (!readOnly())
            return ok();
        if (inSavepoint() || m_snapshot)
            return undone(u"25001"_s);
        m_readOnly = false;
        m_readWrite = true;
        return ok();
    case Kind::SetRole: {
        const QString role = s.args.value(0).isEmpty() ? m_login : s.args.value(0);
        m_role = role;
        if (s.args.value(1) != u"local"_s)
            m_sessionRole = role;
        return ok();
    }
    case Kind::ShowRole: {
        Report r;
        r.rows = QStringList{m_role};
        return r;
    }
    case Kind::Show: {
        Report r;
        r.rows = QStringList{m_workMem + u' ' + m_isolation};
        return r;
    }
    case Kind::Declare:
    case Kind::DeclareFailing: {
        const QString name = s.args.value(0);
        if (hasCursor(name))
            return undone(u"42P03"_s);
        Cursor c;
        c.level = int(m_frames.size());
        if (s.kind == Kind::Declare) {
            c.rows = sortedRows();
        } else {
            const int count = s.args.value(1).toInt();
            const int failing = s.args.value(2).toInt();
            const bool waits = s.args.value(3) == u"waits"_s;
            for (int g = 1; g <= count; ++g)
                c.rows << (waits ? QString::number(g) : g == failing ? QString() : QString::number(10 / (g - failing)));
            c.failAt = failing - 1;
            c.failState = waits ? u"57014"_s : u"22012"_s;
        }
        m_cursors[name] = c;
        return ok();
    }
    case Kind::Fetch: {
        const auto it = m_cursors.find(s.args.value(0));
        if (it == m_cursors.end())
            return undone(u"34000"_s);
        Cursor &c = it->second;
        if (c.failed)
            return undone(u"55000"_s);
        const int count = s.args.value(1).toInt();
        const int last = int(std::min<qint64>(qint64(c.pos) + count, c.rows.size()));
        if (c.failAt >= c.pos && c.failAt < last) {
            c.failed = true;
            return undone(c.failState);
        }
        Report r;
        r.rows = c.rows.mid(c.pos, last - c.pos);
        c.pos = last;
        return r;
    }
    case Kind::Close:
        if (m_cursors.erase(s.args.value(0)) == 0)
            return undone(u"34000"_s);
        return ok();
    case Kind::CopyIn:
        for (const QString &row : s.args)
            m_rows.insert(row.toInt());
        return ok();
    case Kind::CopyInBad: {
        bool number = true;
        const int last = s.args.last().toInt(&number);
        // A shortened sequence may not hold the row it repeats: then every row goes in.
        if (number && m_rows.count(last) == 0) {
            for (const QString &row : s.args)
                m_rows.insert(row.toInt());
            return ok();
        }
        return undone(number ? u"23505"_s : u"22P02"_s);
    }
    case Kind::Read: {
        Report r;
        r.rows = sortedRows();
        return r;
    }
    case Kind::ReadFailing:
        return undone(u"22012"_s);
    case Kind::Cancelled:
        return undone(u"57014"_s);
    case Kind::ReadOnly:
        m_readOnly = true;
        return ok();
    case Kind::SetIsolationBad:
        // A text the server refuses as text is none that must come first: it goes after a
        // mark, at the start too, and back alone. What must come first goes as it is at the
        // start, where its failure aborts a transaction that holds nothing yet; elsewhere the
        // server refuses it before it reads the snapshot's name, and it goes back alone.
        if (!s.sql.contains(u"snapshot"_s))
            return undone(u"42601"_s);
        if (m_snapshot || inSavepoint())
            return undone(u"25001"_s);
        m_status = TDBTxStatus::Failed;
        m_abortedBy = s.sql;
        // The server's abort takes back what SET TRANSACTION set: a chain begins from the
        // defaults.
        {
            const bool snapshotIsolation = m_isolation != u"read committed"_s;
            m_isolation = m_chainedIsolation;
            m_readOnly = false;
            m_readWrite = false;
            return error(snapshotIsolation ? u"22023"_s : u"0A000"_s, TDBTxOutcome::Aborted);
        }
    case Kind::ViewWrites: {
        const int k = kViewKeys + ++m_viewSequence;
        m_rows.insert(k);
        Report r;
        r.rows = QStringList{QString::number(k)};
        if (s.learnWrites)
            r.mayWrite = true;
        return r;
    }
    case Kind::ResetAll:
        m_workMem = m_defaultWorkMem;
        m_path = m_sessionPath = kLogonPath;
        return ok();
    case Kind::ResetPath:
        m_path = m_sessionPath = kLogonPath;
        return ok();
    case Kind::ResetPathLocal:
        m_path = kLogonPath;
        return ok();
    case Kind::SetPath:
        m_path = m_sessionPath = kMinePath;
        return ok();
    case Kind::SetPathLocal:
        m_path = kLocalPath;
        return ok();
    case Kind::Discard:
        if (!wasIdle)
            return undone(u"25001"_s);
        m_path = m_sessionPath = m_pathAtBegin = kLogonPath;
        m_role = m_sessionRole = m_roleAtBegin = m_login;
        return ok();
    case Kind::ShowPath: {
        Report r;
        r.rows = QStringList{m_path};
        return r;
    }
    case Kind::ReadStopped:
        // What it wrote goes back with the stop, whether the server still ran it or not.
        m_snapshot = true;
        return ok();
    case Kind::ProgramsMark:
    case Kind::CopyThroughClient:
    case Kind::OwnRead:
    case Kind::KeepAlive:
    case Kind::CancelledRacing: // run first, then applied as what it turned out to be
    case Kind::KindCount:
        break;
    }
    return ok();
}

Report Model::commitWork()
{
    switch (m_status) {
    case TDBTxStatus::Idle:
        return ok();
    case TDBTxStatus::Failed:
        return endFailed();
    default:
        break;
    }
    // The server checks what was deferred to the commit; when that fails it ends the
    // transaction, and nothing of it stays.
    const bool clash = deferredClash();
    end(!clash, false);
    return clash ? error(u"23505"_s, TDBTxOutcome::RolledBack) : ok();
}

// Makes the next statement from what the model holds, so that a sequence replays alike.
class Generator {
public:
    Generator(quint32 seed, bool long_) : m_rng(seed), m_long(long_) {}

    Step next(const Model &model, int &nextKey);

private:
    int below(int n) { return int(m_rng() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N>
    const T &pick(const T (&items)[N]) { return items[below(int(N))]; }
    Kind pickKind();

    std::mt19937 m_rng;
    bool m_long;
};

// How often each statement comes, in a sequence of any length and in a long one that is to
// cross the session's limit of marks in one transaction.
struct Weight {
    Kind kind;
    int any;
    int inLong;
};
constexpr Weight kWeights[] = {
    {Kind::Insert, 30, 60},
    {Kind::InsertDuplicate, 6, 6},
    {Kind::InsertDeferred, 2, 1},
    {Kind::Fails, 6, 6},
    {Kind::SyntaxError, 3, 3},
    {Kind::CutShort, 3, 3},
    {Kind::Multi, 2, 2},
    {Kind::MultiFails, 2, 2},
    {Kind::Savepoint, 6, 0},
    {Kind::Release, 4, 0},
    {Kind::RollbackTo, 5, 0},
    {Kind::SavepointThenFails, 2, 0},
    {Kind::Begin, 2, 1},
    {Kind::Commit, 2, 0},
    {Kind::End, 1, 0},
    {Kind::Rollback, 1, 0},
    {Kind::Abort, 1, 0},
    {Kind::CommitAndChain, 1, 0},
    {Kind::RollbackAndChain, 1, 0},
    {Kind::PrepareTransaction, 1, 0},
    {Kind::SetLocal, 2, 1},
    {Kind::SetLocalBad, 1, 1},
    {Kind::SetIsolation, 2, 0},
    {Kind::Show, 2, 1},
    {Kind::Declare, 3, 2},
    {Kind::DeclareFailing, 2, 1},
    {Kind::Fetch, 5, 3},
    {Kind::Close, 2, 1},
    {Kind::CopyIn, 3, 3},
    {Kind::CopyInBad, 2, 2},
    {Kind::Read, 3, 2},
    {Kind::ReadFailing, 2, 2},
    {Kind::Cancelled, 1, 0},
    {Kind::ReadOnly, 2, 0},
    {Kind::ProgramsMark, 2, 1},
    {Kind::SetIsolationBad, 5, 0},
    {Kind::ViewWrites, 2, 1},
    {Kind::CancelledRacing, 2, 1},
    {Kind::ResetAll, 2, 1},
    {Kind::ResetPath, 2, 1},
    {Kind::ResetPathLocal, 1, 1},
    {Kind::SetPath, 2, 1},
    {Kind::SetPathLocal, 1, 1},
    {Kind::Discard, 1, 0},
    {Kind::ShowPath, 2, 1},
    {Kind::OwnRead, 3, 2},
    {Kind::KeepAlive, 2, 2},
    {Kind::CopyThroughClient, 1, 1},
    {Kind::ReadWrite, 2, 0},
    {Kind::SetRole, 2, 1},
    {Kind::ShowRole, 1, 1},
    {Kind::ReadStopped, 2, 1},
    {Kind::CheckedRun, 3, 3},
};

Kind Generator::pickKind()
{
    int total = 0;
    for (const Weight &w : kWeights)
        total += m_long ? w.inLong : w.any;
    int at = below(total);
    for (const Weight &w : kWeights) {
        at -= m_long ? w.inLong : w.any;
        if (at < 0)
            return w.kind;
    }
    return Kind::Insert;
}

Step Generator::next(const Model &model, int &nextKey)
{
    static const QString savepoints[] = {u"s1"_s, u"s2"_s, u"s3"_s};
    static const QString cursors[] = {u"c1"_s, u"c2"_s};
    const auto fresh = [&] { return QString::number(nextKey++); };
    for (;;) {
        Step s;
        s.kind = pickKind();
        const bool haveRows = !model.rows().empty();
        const auto someRow = [&] {
            auto it = model.rows().begin();
            std::advance(it, below(int(model.rows().size())));
            return QString::number(*it);
        };
        switch (s.kind) {
        case Kind::Insert:
            s.args = {fresh()};
            // Now and then after an empty statement, which the server drops.
            s.sql = (chance(10) ? u";"_s : QString()) + u"insert into t values (%1)"_s.arg(s.args[0]);
            break;
        case Kind::InsertDuplicate:
            if (!haveRows)
                continue;
            s.args = {someRow()};
            s.sql = u"insert into t values (%1)"_s.arg(s.args[0]);
            break;
        case Kind::InsertDeferred:
            s.sql = u"insert into u values (1)"_s;
            break;
        case Kind::CheckedRun: {
            // In a long sequence now and then more than the marks that may stand.
            const int count = m_long && chance(30) ? 60 + below(80) : 1 + below(6);
            const int failing = chance(50) ? below(count) : -1;
            QStringList lines;
            for (int i = 0; i < count; ++i) {
                QString fails;
                QString key = fresh();
                if (i == failing) {
                    static const QString ways[] = {u"before"_s, u"after"_s, u"key"_s};
                    fails = pick(ways);
                    if (fails == u"key"_s) {
                        if (!haveRows)
                            fails = u"before"_s;
                        else
                            key = someRow();
                    }
                }
                s.args << key << fails;
                lines << u"select 1 / %1; insert into t values (%2); select 1 / %3"_s.arg(
                    fails == u"before"_s ? u"0"_s : u"1"_s, key, fails == u"after"_s ? u"0"_s : u"1"_s);
            }
            s.via = Via::CheckedRun;
            s.sql = lines.join(u'\n');
            break;
        }
        case Kind::Fails: {
            static const QString texts[] = {u"select 1 / 0"_s, u"insert into t values (1 / 0)"_s,
                                            u"insert into nosuch values (1)"_s};
            s.sql = pick(texts);
            break;
        }
        case Kind::SyntaxError:
            s.sql = chance(50) ? u"insert into t valuse (%1)"_s.arg(fresh()) : u"selec 1"_s;
            break;
        case Kind::CutShort:
            s.sql = chance(50) ? u"insert into t values (%1 +"_s.arg(fresh()) : u"insert into t values ("_s;
            break;
        case Kind::Multi:
            s.args = {fresh(), fresh()};
            s.sql = u"insert into t values (%1); insert into t values (%2)"_s.arg(s.args[0], s.args[1]);
            break;
        case Kind::MultiFails: {
            const QString k = fresh();
            s.sql = chance(50) ? u"insert into t values (%1); insert into t values (%1)"_s.arg(k)
                               : u"insert into t values (%1); select 1 / 0"_s.arg(k);
            break;
        }
        case Kind::Savepoint:
            s.args = {pick(savepoints)};
            s.sql = (chance(15) ? u";"_s : QString()) + u"savepoint "_s + s.args[0];
            break;
        case Kind::SavepointThenFails: {
            static const QString texts[] = {u"savepoint s1; select 1"_s, u"savepoint"_s, u"savepoint 1"_s,
                                            u"SAVEPOINT select"_s};
            s.sql = pick(texts);
            break;
        }
        case Kind::Release:
        case Kind::RollbackTo: {
            // Now and then a name never set: a misspelt one.
            s.args = {chance(15) ? u"s_misspelt"_s : pick(savepoints)};
            const bool word = chance(50);
            s.sql = (s.kind == Kind::Release ? u"release "_s : u"rollback to "_s)
                + (word ? u"savepoint "_s : QString()) + s.args[0];
            break;
        }
        case Kind::Begin: s.sql = u"begin"_s; break;
        case Kind::Commit: s.sql = u"commit"_s; break;
        case Kind::End: s.sql = u"end"_s; break;
        case Kind::Rollback: s.sql = u"rollback"_s; break;
        case Kind::Abort: s.sql = u"abort"_s; break;
        case Kind::CommitAndChain:
            // Whether a chain follows a commit its deferred check fails is not the point here.
            if (model.deferredClash() && model.status() == TDBTxStatus::InTransaction)
                continue;
            s.sql = u"commit and chain"_s;
            break;
        case Kind::RollbackAndChain: s.sql = u"rollback and chain"_s; break;
        case Kind::PrepareTransaction: {
            // The transaction's name in every spelling of a string the server takes.
            static const QString names[] = {u"'txmodel'"_s, u"$$txmodel$$"_s, u"$t$txmodel$t$"_s, u"E'txmodel'"_s,
                                            u"U&'txmod\\0065l'"_s};
            s.sql = u"prepare transaction "_s + pick(names);
            break;
        }
        case Kind::SetLocal: {
            static const QString values[] = {u"1111kB"_s, u"2222kB"_s, u"3333kB"_s};
            s.args = {pick(values)};
            s.sql = u"set local work_mem = '%1'"_s.arg(s.args[0]);
            break;
        }
        case Kind::SetLocalBad:
            s.sql = u"set local work_mem = 'lots'"_s;
            break;
        case Kind::SetIsolation: {
            static const QString levels[] = {u"read committed"_s, u"repeatable read"_s, u"serializable"_s};
            s.args = {pick(levels)};
            s.sql = u"set transaction isolation level "_s + s.args[0];
            break;
        }
        case Kind::Show:
            s.via = Via::Scalar;
            s.sql = u"select current_setting('work_mem') || ' ' || current_setting('transaction_isolation')"_s;
            break;
        case Kind::Declare:
            s.args = {pick(cursors)};
            s.sql = u"declare %1 cursor for select k from t order by k"_s.arg(s.args[0]);
            break;
        case Kind::DeclareFailing: {
            const int count = 2 + below(6);
            const int failing = 1 + below(count);
            // Rows that fail at one of them, or that come until one waits for the user to stop it.
            const bool waits = chance(40);
            s.args = {pick(cursors), QString::number(count), QString::number(failing),
                          waits ? u"waits"_s : u"fails"_s};
            s.sql = (waits ? u"declare %1 cursor for select g from generate_series(1, %2) g where g < %3 or pg_sleep(30) is null"_s
                           : u"declare %1 cursor for select 10 / (g - %3) from generate_series(1, %2) g"_s)
                        .arg(s.args[0], s.args[1], s.args[2]);
            break;
        }
        case Kind::Fetch: {
            const QString name = pick(cursors);
            const bool all = chance(20);
            const int count = all ? INT_MAX : 1 + below(3);
            s.args = {name, QString::number(count)};
            s.via = Via::Query;
            if (model.fetchWaits(name, count))
                s.stop = chance(50) ? Stop::Esc : Stop::CancelCall;
            s.sql = all ? u"fetch all from "_s + name : u"fetch %1 from %2"_s.arg(count).arg(name);
            break;
        }
        case Kind::Close:
            s.args = {pick(cursors)};
            s.sql = u"close "_s + s.args[0];
            break;
        case Kind::CopyIn:
            s.via = Via::Copy;
            s.sql = u"copy t (k) from stdin"_s;
            for (int i = 0, n = 1 + below(3); i < n; ++i)
                s.args << fresh();
            break;
        case Kind::CopyInBad:
            s.via = Via::Copy;
            s.sql = u"copy t (k) from stdin"_s;
            s.args = {fresh(), haveRows && chance(60) ? someRow() : u"x"_s};
            break;
        case Kind::Read:
            s.via = Via::Query;
            s.sql = u"select k from t order by k"_s;
            break;
        case Kind::ReadFailing: {
            const int count = 3 + below(40);
            s.via = Via::Query;
            s.sql = u"select 1 / (g - %2) from generate_series(1, %1) g"_s.arg(count).arg(2 + below(count - 1));
            break;
        }
        case Kind::Cancelled: {
            s.stop = chance(50) ? Stop::Esc : Stop::CancelCall;
            // A read-only transaction refuses a write before it waits for anything.
            switch (model.readOnly() ? 3 * below(2) : below(4)) {
            case 0: s.sql = u"select pg_sleep(30)"_s; break;
            case 1: s.sql = u"insert into t select %1 from pg_sleep(30)"_s.arg(fresh()); break;
            case 2:
                s.via = Via::Copy;
                s.sql = u"copy v (k) from stdin"_s;
                s.args = {fresh()};
                s.lockedElsewhere = true;
                break;
            default:
                s.via = Via::Query;
                s.sql = u"select g from generate_series(1, 3) g where g < 3 or pg_sleep(30) is null"_s;
                break;
            }
            break;
        }
        case Kind::ReadOnly: {
            static const QString texts[] = {u"set transaction read only"_s,
                                            u"set local transaction_read_only = on"_s,
                                            u"SET SESSION transaction_read_only TO true"_s,
                                            u"set transaction read only -- mine"_s};
            // Every spelling the server takes: a prefix of true, yes or on, a quoted value, a
            // comment or an empty statement after it.
            static const QString spellings[] = {u"set transaction read only;;"_s,
                                                u"set transaction_read_only = on -- mine"_s,
                                                u"set transaction_read_only = tru"_s,
                                                u"set transaction_read_only = 'yes' /* c */"_s,
                                                u"SET LOCAL transaction_read_only TO 1"_s,
                                                u"set transaction_read_only = 'ON'"_s};
            s.sql = chance(50) ? pick(spellings) : pick(texts);
            break;
        }
        case Kind::ProgramsMark: {
            static const QString texts[] = {u"rollback to tessaly_base"_s, u"release savepoint tessaly_done"_s,
                                            u"savepoint tessaly_done"_s, u"ROLLBACK TO \"tessaly_done\""_s,
                                            u"rollback to savepoint TESSALY_BASE"_s};
            s.sql = (chance(20) ? u";"_s : QString()) + pick(texts);
            break;
        }
        case Kind::SetIsolationBad:
            // Mostly where it aborts: the only statement of the user's left that does.
            if (!model.takesWhatComesFirst() && chance(80))
                continue;
            // A snapshot no transaction exported: the server takes the text, and refuses it as
            // it runs; or a text it refuses as text.
            s.sql = chance(75) ? u"set transaction snapshot '00000003-0000001B-1'"_s
                               : u"set transaction isolation level serialisable"_s;
            break;
        case Kind::ReadWrite: {
            static const QString texts[] = {u"set transaction read write"_s, u"set local transaction_read_only = off"_s,
                                            u"SET SESSION transaction_read_only TO false"_s,
                                            u"set transaction_read_only = 'no' -- mine"_s, u"set transaction read write;"_s};
            s.sql = pick(texts);
            break;
        }
        case Kind::SetRole: {
            static const struct {
                const char16_t *sql;
                const char16_t *role; // empty: back to the role of the logon
                const char16_t *scope;
            } texts[] = {{u"set role txm_role", u"txm_role", u"session"},
                         {u"SET SESSION ROLE 'txm_role'", u"txm_role", u"session"},
                         {u"set local role txm_role", u"txm_role", u"local"},
                         {u"set role none", u"", u"session"},
                         {u"reset role", u"", u"session"},
                         {u"set local role none", u"", u"local"}};
            const auto &text = pick(texts);
            s.sql = QString::fromUtf16(text.sql);
            s.args = {QString::fromUtf16(text.role), QString::fromUtf16(text.scope)};
            break;
        }
        case Kind::ShowRole:
            s.via = Via::Scalar;
            s.sql = u"select current_user"_s;
            break;
        case Kind::ViewWrites: {
            s.via = Via::Query;
            // Views named by words of the grammar, read as the server reads them; the catalog
            // is asked what they may write.
            static const QString keywordNamed[] = {u"select k from last"_s, u"select k from public.first"_s,
                                                   u"table last"_s};
            s.learnWrites = chance(40);
            s.sql = s.learnWrites && chance(50) ? pick(keywordNamed) : u"select k from v_w"_s;
            break;
        }
        case Kind::CancelledRacing:
            s.args = {fresh()};
            s.cancelAfterMs = below(40);
            s.sql = u"insert into t select %1 from pg_sleep(0.0%2)"_s.arg(s.args[0]).arg(below(4));
            break;
        case Kind::ResetAll: {
            static const QString texts[] = {u"reset all"_s, u"RESET ALL -- back"_s};
            s.sql = pick(texts);
            break;
        }
        case Kind::ResetPath: {
            static const QString texts[] = {u"reset search_path"_s, u"set search_path to default"_s,
                                            u"SET SESSION search_path = DEFAULT"_s};
            s.sql = pick(texts);
            break;
        }
        case Kind::ResetPathLocal:
            s.sql = u"set local search_path to default"_s;
            break;
        case Kind::SetPath:
            s.sql = u"set search_path to "_s + kMinePath;
            break;
        case Kind::SetPathLocal:
            s.sql = u"set local search_path = "_s + kLocalPath;
            break;
        case Kind::Discard:
            s.sql = u"discard all"_s;
            break;
        case Kind::ShowPath:
            s.via = Via::Scalar;
            s.sql = u"select current_setting('search_path')"_s;
            break;
        case Kind::OwnRead:
            s.via = Via::OwnRead;
            // What it reads tells the session it ran on.
            s.sql = u"select coalesce(string_agg(k::text, ',' order by k), '') from t"_s;
            break;
        case Kind::KeepAlive:
            s.via = Via::KeepAlive;
            break;
        case Kind::CopyThroughClient: {
            // The server takes STDIN and STDOUT alike as the client, either way.
            static const QString texts[] = {u"copy (select k from t) to stdout"_s, u"copy t (k) from stdin"_s,
                                            u"copy (insert into t values (%1) returning k) to stdin"_s,
                                            u"COPY t FROM STDOUT"_s, u"copy (select k from t) to stdin"_s};
            s.sql = pick(texts);
            if (s.sql.contains(u"%1"_s))
                s.sql = s.sql.arg(fresh());
            break;
        }
        case Kind::ReadStopped:
            s.via = Via::Query;
            s.stopRead = true;
            // Rows whose last one waits, so that the server still runs the statement when the
            // stop comes; or few enough to be all on their way by then, the server done. The
            // keys it writes are never kept.
            s.sql = chance(50) ? u"select w(-g) from generate_series(1, 3000) g"_s
                               : u"select w(-g), pg_sleep(case when g = 3000 then 30 else 0 end) "
                                 "from generate_series(1, 3000) g"_s;
            break;
        case Kind::KindCount:
            continue;
        }
        s.stopAtAsk = 1 + below(2);
        s.cancelBefore = s.stop == Stop::None && chance(2);
        return s;
    }
}

// Runs the statement the way the program's windows do and takes what it reports.
Report run(TDBConnection &db, TDBConnection &other, const Step &s)
{
    if (s.lockedElsewhere) {
        other.ExecSQL(u"begin"_s);
        other.ExecSQL(u"lock table v in access exclusive mode"_s);
    }
    const auto unlock = qScopeGuard([&] {
        if (s.lockedElsewhere)
            other.ExecSQL(u"rollback"_s);
    });
    Report r;
    int asks = 0;
    if (s.stop != Stop::None) {
        db.SetWaitHook([&] {
            if (++asks < s.stopAtAsk)
                return false;
            if (s.stop == Stop::Esc)
                return true; // held from then on
            if (asks == s.stopAtAsk)
                db.Cancel();
            return false;
        });
    }
    // Reaches no statement: none runs.
    if (s.cancelBefore)
        db.Cancel();
    const auto unhook = qScopeGuard([&] { db.SetWaitHook({}); });
    std::thread canceller;
    if (s.cancelAfterMs >= 0)
        canceller = std::thread([&db, ms = s.cancelAfterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            db.Cancel();
        });
    const auto joined = qScopeGuard([&] {
        if (canceller.joinable())
            canceller.join();
    });
    try {
        switch (s.via) {
        case Via::Exec:
            db.ExecSQL(s.sql);
            break;
        case Via::Scalar:
            r.rows = QStringList{db.ExecSQLScalar(s.sql).toString()};
            break;
        case Via::Query: {
            TDBQuery q(&db);
            q.SetReadOnly(true);
            q.SetLearnWrites(s.learnWrites);
            q.Open(s.sql);
            if (s.learnWrites)
                r.mayWrite = q.MayWrite();
            if (s.stopRead) {
                q.StopFetch();
                break;
            }
            q.FetchAll();
            QStringList rows;
            for (q.First(); !q.Eof(); q.Next())
                rows << q.Fields(0)->AsString();
            r.rows = rows;
            break;
        }
        case Via::OwnRead: {
            const TDBConnection::TOwnReads own(&db);
            TDBQuery q(&db);
            q.Open(s.sql);
            r.rows = QStringList{q.Fields(0)->AsString()};
            break;
        }
        case Via::KeepAlive:
            db.KeepAlive();
            break;
        case Via::CheckedRun: {
            // As the program runs its statements on chosen objects: in one run where the session
            // takes one, otherwise one by one until one fails.
            QList<TDBConnection::TChecked> units;
            for (const RunUnit &u : RunUnits(s))
                units.append({{u"select 1 / %1"_s.arg(u.fails == u"before"_s ? 0 : 1)},
                              u"insert into t values (%1)"_s.arg(u.key),
                              {u"select 1 / %1"_s.arg(u.fails == u"after"_s ? 0 : 1)}});
            if (db.TakesCheckedRun()) {
                db.ExecSQLCheckedRun(units);
            } else {
                for (const TDBConnection::TChecked &u : units)
                    db.ExecSQLChecked(u.before, u.sql, u.after);
            }
            break;
        }
        case Via::CommitWork:
            db.CommitWork();
            break;
        case Via::Copy: {
            TDBCopyIn copy(db, s.sql);
            for (const QString &row : s.args)
                copy.PutRow({row});
            copy.End();
            break;
        }
        }
    } catch (const EDBError &e) {
        r = {};
        r.fails = true;
        r.kind = e.Kind();
        r.sqlState = e.SQLState();
        r.message = e.Message();
        r.outcome = e.TxOutcome();
        r.abortedBy = e.AbortedBy();
        r.mayWrite.reset();
    }
    return r;
}

// The report as the model foresaw it: an exact message only where the model names one.
bool matches(const Report &expected, const Report &actual)
{
    if (expected.fails != actual.fails)
        return false;
    if (expected.fails) {
        if (expected.outcome != actual.outcome)
            return false;
        if (expected.outcome == TDBTxOutcome::RolledBack && expected.abortedBy != actual.abortedBy)
            return false;
        if (expected.kind == TDBErrorKind::Client) {
            if (actual.kind != TDBErrorKind::Client)
                return false;
        } else if (expected.sqlState != actual.sqlState) {
            return false;
        }
        if (!expected.message.isEmpty() && expected.message != actual.message)
            return false;
    }
    if (expected.mayWrite && expected.mayWrite != actual.mayWrite)
        return false;
    return !expected.rows || expected.rows == actual.rows;
}

QString joined(const std::set<int> &keys)
{
    QStringList out;
    for (int k : keys)
        out << QString::number(k);
    return out.join(u',');
}

// A statement takes its own exchange, and at most a BEGIN, a release or fold of the marks,
// a savepoint and a rollback to one besides (and the setting again of READ ONLY).
constexpr int kMostExchanges = 6;
// One that goes through in a sound transaction costs no wait for its protection: its own
// exchange, and now and then one to fold or release the marks.
constexpr int kMostExchangesThrough = 2;

// The tables, the view that writes and its sequence, made once in the database.
inline void CreateObjects(TDBConnection &db)
{
    // Anew for each test of the database.
    for (const QString &drop : {u"drop view if exists v_w, last, first"_s, u"drop function if exists w(int)"_s,
                                u"drop sequence if exists s_w"_s, u"drop table if exists t, u, v"_s})
        db.ExecSQL(drop);
    db.ExecSQL(u"create table t (k int primary key)"_s);
    db.ExecSQL(u"create table u (k int unique deferrable initially deferred)"_s);
    db.ExecSQL(u"create table v (k int)"_s); // only a COPY that waits for a lock of another session
    db.ExecSQL(u"create sequence s_w"_s);
    db.ExecSQL(u"create function w(k int) returns int language plpgsql volatile as "
               "$$begin insert into t values (k); return k; end$$"_s);
    db.ExecSQL(u"create view v_w as select w(%1 + nextval('s_w')::int) as k"_s.arg(kViewKeys));
    // The same view under names that are words of the grammar.
    for (const char *name : {"last", "first"})
        db.ExecSQL(u"create view %1 as select * from v_w"_s.arg(QLatin1String(name)));
    for (const QString &path : {kLogonPath, kMinePath, kLocalPath})
        db.ExecSQL(u"create schema if not exists "_s + path.section(u',', 0, 0));
    // The role is the server's, shared by every database: another test may be making it.
    db.ExecSQL(u"do $$begin create role %1; exception when duplicate_object or unique_violation then null; end$$"_s.arg(kRole));
    db.ExecSQL(u"grant all on t, u, v, v_w, last, first, s_w to "_s + kRole);
    db.ExecSQL(u"grant usage on schema txm_logon, txm_mine, txm_local to "_s + kRole);
}

// The session as the program's logon leaves it: its search path, which it makes again after a
// reset of the user's.
inline void LogOn(TDBConnection &db)
{
    const TDBConnection::TWithoutBegin program(&db);
    db.ExecSQL(u"reset role"_s);
    db.ExecSQL(u"set search_path to "_s + kLogonPath);
    db.SetSessionSettings({{u"search_path"_s, u"set search_path to "_s + kLogonPath, u"set local search_path to "_s + kLogonPath}});
}

// What the sequences met.
struct Stats {
    qint64 exchanges = 0;
    int mostUnbroken = 0;
    std::map<std::pair<Kind, TDBTxStatus>, int> ran; // statements run, by the state they met
    std::map<TDBTxOutcome, int> outcomes;
    int commitsRefused = 0;     // by the server's deferred check
    std::map<Via, int> cancels; // statements stopped while they ran, by how they were sent
};

// The program's commit that ends every sequence.
inline Step FinalCommit()
{
    Step step;
    step.kind = Kind::Commit;
    step.sql = u"commit"_s;
    step.via = Via::CommitWork;
    return step;
}

// Plays a sequence on empty tables: `next` gives each step from what the model holds (nullopt
// ends it), the program's commit follows, and another session then reads what the server
// keeps. Returns what went wrong, empty when nothing did; `played` gets the steps.
inline QString Play(TDBConnection &db, TDBConnection &other, const QString &workMem,
                    const std::function<std::optional<Step>(const Model &)> &next, QList<Step> *played,
                    Stats *stats)
{
    Model model(workMem, other.ExecSQLScalar(u"select session_user"_s).toString());
    LogOn(db);
    other.ExecSQL(u"delete from t"_s);
    other.ExecSQL(u"delete from u"_s);
    other.ExecSQL(u"select setval('s_w', 1, false)"_s);
    QString fault;
    bool ending = false;
    for (int i = 0; fault.isEmpty() && !ending; ++i) {
        std::optional<Step> got = next(model);
        ending = !got;
        const Step step = got ? *got : FinalCommit();
        played->append(step);
        const TDBTxStatus before = model.status();
        db.ClearTrace();
        const Report actual = run(db, other, step);
        // A statement raced by a cancel is what the race made of it.
        Step applied = step;
        if (step.kind == Kind::CancelledRacing)
            applied.kind = actual.fails && actual.sqlState == u"57014"_s ? Kind::Cancelled : Kind::Insert;
        const Report expected = model.apply(applied);
        const int used = db.TraceExchanges();
        // A run takes a text for every so many of its statements, and may fold the marks before each.
        const int runTexts = step.via == Via::CheckedRun ? int((RunUnits(step).size() + 63) / 64) : 1;
        stats->exchanges += used;
        ++stats->ran[{step.kind, before}];
        if (expected.fails)
            ++stats->outcomes[expected.outcome];
        if (step.kind == Kind::Commit && expected.sqlState == u"23505"_s)
            ++stats->commitsRefused;
        if (expected.sqlState == u"57014"_s)
            ++stats->cancels[step.via];
        stats->mostUnbroken = std::max(stats->mostUnbroken, model.unbroken());
        const TDBTxStatus status = db.TransactionStatus();
        if (!matches(expected, actual) || status != model.status()) {
            fault = u"statement %1: expected %2, then %3; got %4, then %5"_s.arg(i + 1).arg(
                QString::fromStdString(describe(expected)), QString::fromLatin1(statusName(model.status())),
                QString::fromStdString(describe(actual)), QString::fromLatin1(statusName(status)));
        } else if (used > kMostExchanges + (step.learnWrites ? 1 : 0) + 2 * (runTexts - 1)
                   || (used > kMostExchangesThrough + (step.learnWrites ? 1 : 0) + 2 * (runTexts - 1)
                       && before == TDBTxStatus::InTransaction
                       && !expected.fails && step.via != Via::Copy && step.kind != Kind::CancelledRacing
                       && !step.stopRead && !model.readOnly())) {
            fault = u"statement %1 took %2 exchanges: %3"_s.arg(i + 1).arg(used).arg(db.TraceTexts(true).join(u" | "_s));
        }
    }
    if (fault.isEmpty()) {
        const QString read = other.ExecSQLScalar(u"select string_agg(k::text, ',' order by k) from t"_s).toString();
        const int deferred = other.ExecSQLScalar(u"select count(*) from u"_s).toInt();
        if (read != joined(model.committed()) || deferred != model.committedDeferred())
            fault = u"another session reads [%1] and %2 rows checked at commit, the model [%3] and %4"_s.arg(
                read, QString::number(deferred), joined(model.committed()), QString::number(model.committedDeferred()));
    }
    return fault;
}

// One random sequence of `length` statements from `seed`.
inline QString PlayRandom(TDBConnection &db, TDBConnection &other, const QString &workMem, quint32 seed,
                          bool longOne, int length, int &nextKey, QList<Step> *played, Stats *stats)
{
    Generator gen(seed, longOne);
    int made = 0;
    return Play(db, other, workMem,
                [&](const Model &model) -> std::optional<Step> {
                    if (made++ >= length)
                        return std::nullopt;
                    return gen.next(model, nextKey);
                },
                played, stats);
}

// The steps as they are.
inline QString PlaySteps(TDBConnection &db, TDBConnection &other, const QString &workMem, const QList<Step> &steps,
                         QList<Step> *played, Stats *stats)
{
    qsizetype at = 0;
    return Play(db, other, workMem,
                [&](const Model &) -> std::optional<Step> {
                    if (at >= steps.size())
                        return std::nullopt;
                    return steps[at++];
                },
                played, stats);
}

inline QString Replay(const QList<Step> &steps)
{
    QStringList out;
    for (const Step &s : steps)
        out << s.replay();
    return out.join(u'\n');
}

inline const char *ReplayHeading()
{
    return "replay on tables t (k int primary key), u (k int unique deferrable initially deferred), v (k int) "
           "and the view v_w whose column inserts into t, committing by hand:";
}

} // namespace txmodel
} // namespace
