// Sessions: connecting, running statements, transactions, the trace.
#include "platform/db/dbconnection.h"

#include "platform/db/dbfake.h"
#include "platform/db/dbparam.h"
#include "platform/db/dbpgbackend.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqllex.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Our parameter names and the libpq keywords they become.
struct KeywordRow {
    const char *name;
    const char *keyword;
};
constexpr std::array kKeywords = {
    KeywordRow{"Server", "host"},
    KeywordRow{"Port", "port"},
    KeywordRow{"Database", "dbname"},
    KeywordRow{"User_Name", "user"},
    KeywordRow{"Password", "password"},
    KeywordRow{"ApplicationName", "application_name"},
    KeywordRow{"LoginTimeout", "connect_timeout"},
    KeywordRow{"CharacterSet", "client_encoding"},
};

// TCP keepalives, so that a dropped network ends a wait within about a minute.
constexpr std::array<std::pair<const char *, const char *>, 4> kKeepAlive = {{
    {"keepalives", "1"},
    {"keepalives_idle", "30"},
    {"keepalives_interval", "10"},
    {"keepalives_count", "3"},
}};

const QString kUnitPrefix = QStringLiteral("tessaly_unit_");
const QString kWriteSavepoint = QStringLiteral("tessaly_write");
// The savepoint of one statement, released after it: a read of the layer's own that leaves
// nothing behind, a statement of the user's where the session cannot send marks with it.
const QString kStatementSavepoint = QStringLiteral("tessaly_statement");
// The marks of the user's statements under the rule of SetManualTransactions: the base, set
// before the first of them, and one more after each that went through (see m_marks).
const QString kBaseMark = QStringLiteral("tessaly_base");
const QString kDoneMark = QStringLiteral("tessaly_done");
// How many marks may stand above the base before they are released into it: each is a
// level of subtransaction the server keeps until then.
constexpr int kMaxMarks = 64;
// Longer texts are not read for whether a mark may go after them in the same text: their
// own cost dwarfs an exchange's.
constexpr qsizetype kMaxTailedText = 64 * 1024;

// The code words of one statement as the server reads them: names with their ASCII letters
// upper-cased (a quoted name as written, marked), operators and punctuation as they are.
struct TCodeWord {
    QString text;
    bool quoted = false;
};

QList<TCodeWord> codeWords(QStringView sql, qsizetype from, qsizetype to, int most)
{
    QList<TCodeWord> words;
    TSQLLexer lexer(sql.first(to), from);
    TSQLToken t;
    while (words.size() < most && lexer.Next(t)) {
        if (t.Kind == TSQLTokenKind::Space || t.Kind == TSQLTokenKind::LineComment
            || t.Kind == TSQLTokenKind::BlockComment)
            continue;
        TCodeWord word;
        QStringView text = sql.mid(t.Pos, t.Len);
        if (t.Kind == TSQLTokenKind::QuotedName && text.startsWith(u'"') && t.Closed) {
            word.text = text.sliced(1, text.size() - 2).toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
            word.quoted = true;
        } else if (t.Kind == TSQLTokenKind::Name) {
            // Keywords are ASCII letters in either case; other letters stay as written.
            word.text.reserve(text.size());
            for (const QChar c : text)
                word.text += c.unicode() >= u'a' && c.unicode() <= u'z' ? QChar(c.unicode() - 32) : c;
        } else {
            word.text = text.toString();
        }
        words.append(word);
    }
    return words;
}

// What a statement of the user's does to one of the session's settings: puts it back to its
// default (RESET name, RESET ALL, DISCARD ALL, SET [SESSION | LOCAL] name TO DEFAULT) or gives
// it a value of the user's choosing.
struct TSettingTouch {
    QString name; // lower-cased as the server looks settings up; empty with `all`
    bool all = false;
    bool reset = false;
    bool local = false;
};

std::optional<TSettingTouch> settingTouch(QStringView sql, qsizetype from, qsizetype to)
{
    const QList<TCodeWord> w = codeWords(sql, from, to, 8);
    const auto is = [&](qsizetype i, const char *word) {
        return i < w.size() && !w[i].quoted && w[i].text == QLatin1String(word);
    };
    // A setting's name: a word or a quoted name, dotted for a module's own (not ours).
    const auto nameAt = [&](qsizetype i) -> std::optional<QString> {
        if (i >= w.size() || (i + 1 < w.size() && w[i + 1].text == QLatin1String(".")))
            return std::nullopt;
        const QChar first = w[i].text.isEmpty() ? QChar() : w[i].text.front();
        if (!w[i].quoted && !IsSQLNameStart(first))
            return std::nullopt;
        return w[i].text.toLower();
    };
    TSettingTouch touch;
    if (is(0, "DISCARD") && is(1, "ALL")) {
        touch.all = touch.reset = true;
        return touch;
    }
    if (is(0, "RESET")) {
        touch.reset = true;
        if (is(1, "ALL")) {
            touch.all = true;
            return touch;
        }
        if (const std::optional<QString> name = nameAt(1)) {
            touch.name = *name;
            return touch;
        }
        return std::nullopt;
    }
    if (!is(0, "SET"))
        return std::nullopt;
    qsizetype at = 1;
    if (is(at, "SESSION") && !is(at + 1, "AUTHORIZATION") && !is(at + 1, "CHARACTERISTICS")) {
        ++at;
    } else if (is(at, "LOCAL")) {
        touch.local = true;
        ++at;
    }
    // SET SCHEMA 'name' sets the search path.
    if (is(at, "SCHEMA")) {
        touch.name = QStringLiteral("search_path");
        return touch;
    }
    const std::optional<QString> name = nameAt(at);
    if (!name || !(is(at + 1, "TO") || (at + 1 < w.size() && w[at + 1].text == QLatin1String("="))))
        return std::nullopt;
    touch.name = *name;
    touch.reset = is(at + 2, "DEFAULT");
    return touch;
}

// What the statements of a user's text led by RESET, DISCARD or SET do to the session's
// settings, in order. The text is lexed whole only where it holds a ";" (a text without one
// is one statement), and read further than its leading words only for those three: it is
// read for every statement sent.
QList<TSettingTouch> settingTouches(const QString &sql)
{
    QList<TSettingTouch> touches;
    const auto read = [&](qsizetype from, qsizetype to) {
        const QList<TCodeWord> w = codeWords(sql, from, to, 1);
        if (!w.isEmpty() && !w[0].quoted
            && (w[0].text == QLatin1String("RESET") || w[0].text == QLatin1String("DISCARD")
                || w[0].text == QLatin1String("SET")))
            if (const std::optional<TSettingTouch> touch = settingTouch(sql, from, to))
                touches.append(*touch);
    };
    if (!sql.contains(u';')) {
        read(0, sql.size());
        return touches;
    }
    qsizetype from = 0;
    QList<qsizetype> ends = StatementTerminators(sql);
    ends.append(sql.size());
    for (const qsizetype end : std::as_const(ends)) {
        read(from, end);
        from = end + 1;
    }
    return touches;
}

// Which of `names` (the session's settings) the touches of a user's text leave at their
// defaults, in turn: for each, whether only for the transaction (SET LOCAL ... TO DEFAULT). A
// setting the user gives a value after resetting it is the user's again.
QList<std::pair<qsizetype, bool>> settingsLeftReset(const QList<TSettingTouch> &touches, const QStringList &names)
{
    QList<std::optional<bool>> left(names.size()); // reset, and whether locally
    for (const TSettingTouch &touch : touches) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (touch.all)
                left[i] = false;
            else if (names[i].compare(touch.name, Qt::CaseInsensitive) == 0)
                left[i] = touch.reset ? std::optional<bool>(touch.local) : std::nullopt;
        }
    }
    QList<std::pair<qsizetype, bool>> reset;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (left[i])
            reset.append({i, *left[i]});
    return reset;
}

// The statements that make again the session's settings (`settings`) that the touches of a
// user's text leave at their defaults; none when it leaves none.
QStringList remadeSettings(const QList<TDBConnection::TSessionSetting> &settings, const QList<TSettingTouch> &touches)
{
    if (settings.isEmpty() || touches.isEmpty())
        return {};
    QStringList names;
    for (const TDBConnection::TSessionSetting &setting : settings)
        names.append(setting.name);
    QStringList made;
    for (const auto &[index, local] : settingsLeftReset(touches, names))
        made.append(local ? settings[index].local : settings[index].session);
    return made;
}

bool isProgramsSavepoint(const QString &name)
{
    for (const QString &own : {kBaseMark, kDoneMark, kStatementSavepoint, kWriteSavepoint})
        if (name == own)
            return true;
    return name.startsWith(kUnitPrefix);
}


} // namespace

// ---------------------------------------------------------------- parameters

QString TDBConnectionParams::Value(const QString &name) const
{
    for (const auto &item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return item.second;
    return {};
}

void TDBConnectionParams::SetValue(const QString &name, const QString &value)
{
    for (auto &item : m_items) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            item.second = value;
            return;
        }
    }
    m_items.append({name, value});
}

void TDBConnectionParams::Add(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0)
        SetValue(line.left(eq).trimmed(), line.mid(eq + 1));
}

bool TDBConnectionParams::Has(const QString &name) const
{
    for (const auto &item : m_items)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TDBConnectionParams::Remove(const QString &name)
{
    m_items.removeIf([&](const auto &item) {
        return item.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QStringList TDBConnectionParams::Names() const
{
    QStringList names;
    for (const auto &item : m_items)
        names.append(item.first);
    return names;
}

QStringList TDBConnectionParams::Lines() const
{
    QStringList lines;
    for (const auto &item : m_items)
        lines.append(item.first + QLatin1Char('=') + item.second);
    return lines;
}

// ---------------------------------------------------------------- session

TDBConnection::TDBConnection() = default;

TDBConnection::~TDBConnection()
{
    const QSet<TDBQuery *> queries = m_queries;
    for (TDBQuery *query : queries)
        query->SetConnection(nullptr);
    const std::lock_guard lock(m_backendMutex);
    m_backend.reset();
}

void TDBConnection::Open()
{
    Close();
    TDBPgBackend::Keywords keywords;
    const bool osAuth = m_params.Value(QStringLiteral("OSAuthent")).compare(
                            QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    for (const KeywordRow &row : kKeywords) {
        const QString value = m_params.Value(QLatin1String(row.name));
        if (value.isEmpty())
            continue;
        const bool credential = qstrcmp(row.keyword, "user") == 0
            || qstrcmp(row.keyword, "password") == 0;
        if (osAuth && credential)
            continue;
        keywords.append({QByteArray(row.keyword), value.toUtf8()});
    }
    for (const auto &kv : kKeepAlive)
        keywords.append({QByteArray(kv.first), QByteArray(kv.second)});
    const int timeout = m_params.Value(QStringLiteral("LoginTimeout")).toInt();
    m_fakeServer.reset();
    openBackend(TDBPgBackend::Connect(keywords, timeout, [this] { return askWaitHook(); }));
}

void TDBConnection::OpenFake(std::shared_ptr<TDBFakeServer> server)
{
    Close();
    m_fakeServer = server;
    openBackend(std::make_unique<TDBFakeBackend>(std::move(server)));
}

void TDBConnection::openBackend(std::unique_ptr<TDBBackend> backend)
{
    backend->SetNoticeReceiver(m_notice);
    backend->SetWaitHook([this] { return askWaitHook(); });
    {
        const std::lock_guard lock(m_backendMutex);
        m_backend = std::move(backend);
    }
    m_thread = QThread::currentThread();
    m_units.clear();
    m_marks = -1;
    m_keepReadOnly = false;
    m_readOnlyChained = false;
    m_snapshotTaken = false;
    m_savepoints.clear();
    m_guard = {};
    m_unsettled.reset();
    m_statusAtSend = TDBTxStatus::Idle;
    m_maxPreparedTransactions = -1;
    m_knownPath.reset();
    if (m_waitDepth == 0)
        m_retired.clear();
}

bool TDBConnection::askWaitHook()
{
    if (!m_waitHook)
        return false;
    ++m_waitDepth;
    const auto leave = qScopeGuard([this] { --m_waitDepth; });
    return m_waitHook();
}

void TDBConnection::Close()
{
    // From a wait hook the running statement's waits are still on the stack: the
    // session is closed first, so that they and the queries closed below find it
    // gone at once, and the backend object lives on until they have unwound.
    const bool inWait = m_waitDepth > 0;
    if (inWait && m_backend)
        m_backend->Close();
    const QSet<TDBQuery *> queries = m_queries;
    for (TDBQuery *query : queries)
        query->Close();
    m_streaming = nullptr;
    m_units.clear();
    m_marks = -1;
    m_guard = {};
    m_unsettled.reset();
    std::unique_ptr<TDBBackend> closed;
    {
        const std::lock_guard lock(m_backendMutex);
        closed = std::move(m_backend);
    }
    if (closed)
        closed->Close();
    if (inWait && closed)
        m_retired.push_back(std::move(closed));
    m_thread = nullptr;
    if (m_ownSession)
        m_ownSession->Close();
}

bool TDBConnection::Connected() const
{
    return m_backend && m_backend->IsOpen();
}

bool TDBConnection::sentInTransaction() const
{
    return m_statusAtSend == TDBTxStatus::InTransaction || m_statusAtSend == TDBTxStatus::Failed;
}

bool TDBConnection::TransactionLost() const
{
    // The server's status is gone with the connection; the one before the statement that
    // met the loss tells whether a transaction went with it.
    return m_backend && !m_backend->IsOpen() && sentInTransaction();
}

EDBError TDBConnection::lostError(EDBError error) const
{
    if (error.IsSessionLost())
        error.setTransactionLost(sentInTransaction());
    return error;
}

TDBBackend &TDBConnection::backend()
{
    checkUsable();
    return *m_backend;
}

void TDBConnection::checkUsable()
{
    if (!m_backend)
        throw EDBError::connection(dbmsg::notConnected());
    if (m_thread != QThread::currentThread())
        throw EDBError::client(dbmsg::wrongThread());
    if (!m_backend->IsOpen())
        throw lostError(EDBError::connection(dbmsg::connectionLost()));
    if (m_waitDepth > 0 || m_copying)
        throw EDBError::client(dbmsg::sessionBusy());
}

void TDBConnection::detach(TDBQuery *query)
{
    m_queries.remove(query);
    if (m_streaming == query)
        m_streaming = nullptr;
}

void TDBConnection::takeSession(TDBQuery *next)
{
    checkUsable();
    if (m_streaming && m_streaming != next) {
        TDBQuery *previous = m_streaming;
        m_streaming = nullptr;
        previous->yieldSession();
    }
    m_streaming = next;
}

void TDBConnection::releaseSession(TDBQuery *query)
{
    if (m_streaming == query)
        m_streaming = nullptr;
}

void TDBConnection::send(const TDBStatementText &text, const QList<TDBWireParam> &params,
                         const QStringList &traceParams, const TSend &how)
{
    settleCursors();
    settleGuard();
    const bool own = how.housekeeping || how.bookkeeping;
    const TDBTxEffect effect = own ? TDBTxEffect::Inside : TransactionEffect(text.original);
    // A read of the program's own (TOwnReads) that runs inside the user's transaction leaves
    // nothing there.
    const bool ownRead = !own && m_ownReads > 0;
    bool undo = how.undo;
    if (!own) {
        // On such a server PREPARE TRANSACTION would only roll the transaction back.
        if (effect == TDBTxEffect::Ends && m_backend->TransactionStatus() == TDBTxStatus::InTransaction
            && PreparesTransaction(effect, text.original) && preparedTransactionsOff()) {
            EDBError refused = EDBError::client(dbmsg::preparedTransactionsOff());
            refused.setSQL(text.original);
            throw refused;
        }
        // The server takes the innermost savepoint of a name: a command of the caller's that
        // named one of the layer's would release or roll back to it instead of the caller's own.
        if (effect == TDBTxEffect::MovesSavepoints) {
            for (const TDBSavepointName &named : SavepointNames(text.original)) {
                if (named.unreadable || (named.known && isProgramsSavepoint(named.name))) {
                    EDBError refused = EDBError::client(dbmsg::programsSavepoint(named.known ? named.name : text.original));
                    refused.setSQL(text.original);
                    throw refused;
                }
            }
        }
        // The server would run such a COPY whole before the client could refuse its data: a
        // COPY (INSERT ... RETURNING) TO STDOUT would have written.
        if (!how.copyIn && CopiesThroughClient(text.original)) {
            EDBError refused = EDBError::client(dbmsg::copyNotSent());
            refused.setSQL(text.original);
            throw refused;
        }
        if (StatementMayWrite(text.original))
            ++m_changesSent;
        if (m_ownReads == 0)
            ++m_othersSent;
        if (!how.undo && m_ownReads == 0 && (m_withoutBegin == 0 || how.work))
            beginForUser(effect, text.original);
        else if (ownRead)
            undo = undo || ownReadsUndone();
        // The user's own savepoints never stand above our marks, which a later release of
        // ours would take with them.
        if (SetsSavepoint(effect, text.original))
            releaseMarks();
        // What must come first goes in no subtransaction: the marks of the statements before it,
        // which took no snapshot, go first.
        if (m_marks >= 0 && m_untouched && m_firstSent && goesFirst(text.original))
            releaseMarks();
    }
    m_untouched = untouchedTransaction();
    // The layer's own setting again of what the user set goes first as well (after AND CHAIN).
    const bool first = m_untouched && goesFirst(text.original);
    const QList<TSettingTouch> touches = own || m_sessionSettings.isEmpty() ? QList<TSettingTouch>() : settingTouches(text.original);
    TGuard guard;
    guard.callers = !own;
    if (!own) {
        guard.sql = text.original;
        guard.abortedBy = AbortingStatement();
        guard.remake = remadeSettings(m_sessionSettings, touches);
    }
    noteStatement(text.original);
    const bool takesNoSnapshot = TakesNoSnapshot(text.original);
    guard.snapshot = (!own || (how.housekeeping && !how.bookkeeping && !how.usersRows)) && !takesNoSnapshot;
    guard.effect = effect;
    guard.before = m_backend->TransactionStatus();
    guard.users = (!own || how.usersRows) && !ownRead && m_writeUnits == 0
        && (m_units.isEmpty() || m_units.last().apart);
    const bool readUndone = undo && guard.before == TDBTxStatus::InTransaction;
    guard.undo = readUndone;
    // What must come first goes before the base: the server takes it in no subtransaction.
    guard.set = readUndone || (!own && !first && guards(effect, text.original));
    // COPY data cannot go in an exchange with other statements: the marks around it go in
    // exchanges of their own.
    guard.pipelined = guard.set && !how.copyIn && m_backend->SupportsPipelinedSavepoint();
    guard.marked = guard.set && !readUndone && m_backend->SupportsPipelinedSavepoint();
    guard.markedBefore = guard.marked && effect == TDBTxEffect::MovesSavepoints;
    guard.checkedUnits = guard.marked && !how.checked.isEmpty();
    if (guard.marked && m_marks >= kMaxMarks)
        foldMarks();
    if (guard.set && !guard.marked && !guard.pipelined) {
        runBookkeepingAhead(QStringLiteral("SAVEPOINT ") + kStatementSavepoint);
    } else if (guard.marked && (!guard.pipelined || guard.checkedUnits) && m_marks < 0) {
        // Also before statements between checks: the server reads their text whole before it
        // runs any of it, and a base inside a text it could not read would never be set.
        runBookkeepingAhead(QStringLiteral("SAVEPOINT ") + kBaseMark);
        m_marks = 0;
    }
    TDBRequest request;
    request.sql = text.Encoded(m_backend->Codec());
    request.params = params;
    request.singleRow = how.singleRow;
    request.cancellable = !how.bookkeeping;
    request.original = text.original;
    request.paramTexts = traceParams;
    // The layer's own statements that go in the exchange, before and after the statement.
    QStringList before;
    QStringList after;
    bool tailed = false;
    if (guard.markedBefore) {
        // A mark of its own goes before it: the one the statement before left may be the very
        // savepoint it releases or rolls back to.
        before.append(QStringLiteral("SAVEPOINT ") + (m_marks < 0 ? kBaseMark : kDoneMark));
    } else if (guard.marked && guard.pipelined) {
        // The statement goes after the mark of where the transaction stood before it; the
        // mark of where it leaves the transaction follows it, and runs only when it went
        // through. The mark before it is the base, set now, or the one the statement before
        // left.
        // What the statement reset of the session's settings is made again before the mark, in
        // the statement's own subtransaction: going back to the mark keeps both.
        after.append(guard.remake);
        guard.remadeWithIt = !guard.remake.isEmpty();
        after.append(QStringLiteral("SAVEPOINT ") + kDoneMark);
        if (m_marks < 0)
            before.append(QStringLiteral("SAVEPOINT ") + kBaseMark);
        else
            tailed = params.isEmpty() && !how.alone && how.checked.isEmpty() && guard.remake.isEmpty()
                     && tailFits(text);
    } else if (guard.pipelined && !guard.marked) {
        before.append(QStringLiteral("SAVEPOINT ") + kStatementSavepoint);
        if (readUndone)
            after.append(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint);
        after.append(QStringLiteral("RELEASE SAVEPOINT ") + kStatementSavepoint);
    } else if (!how.tail.isEmpty()) {
        after.append(how.tail);
        tailed = true;
    }
    guard.tailed = tailed && !own;
    if (guard.tailed)
        m_tailedText = text;
    if (tailed) {
        request.tail = after.constFirst().toUtf8();
    } else {
        for (const QString &sql : std::as_const(before))
            request.before.append(sql.toUtf8());
        for (const QString &sql : std::as_const(after))
            request.after.append(sql.toUtf8());
    }
    // Statements between checks: one text of steps, the layer's before and after in their
    // places; each statement's own after its checks, and its COMMIT where each commits.
    QList<TDBTraceEntry> traced;
    if (!how.checked.isEmpty()) {
        const auto step = [&](const QString &sql, TDBTextStep::TRole role, int unit, const TDBStatementText *own) {
            const TDBStatementText plain = own ? TDBStatementText() : TDBStatementText::Plain(sql);
            const TDBStatementText &t = own ? *own : plain;
            request.steps.append({t.Encoded(m_backend->Codec()), role, unit,
                                  int(t.server.toUcs4().size()
                                      - (t.lineEndCRs ? t.server.count(QStringLiteral("\r\n")) : 0))});
            traced.append({t.original, {}, role != TDBTextStep::Caller || how.housekeeping, 0, unit});
        };
        for (const QString &sql : std::as_const(before))
            step(sql, TDBTextStep::Layer, 0, nullptr);
        // Under the marks each unit goes in a savepoint of its own, released after it: the
        // marks stand no deeper for a long run (each level held costs the server at every
        // release below it), and the one of the unit that fails is the mark after those before
        // it. Its setting counts as the unit begun. The mark after the run ends the text.
        const QString unitMark = QStringLiteral("SAVEPOINT ") + kDoneMark;
        const QString unitEnd = QStringLiteral("RELEASE SAVEPOINT ") + kDoneMark;
        for (int unit = 0; unit < how.checked.size(); ++unit) {
            const TChecked &c = how.checked.at(unit);
            // Its own BEGIN: the server's COMMIT of the block it opens for a text of several
            // statements would leave a warning in its log for every unit.
            if (how.commitEach)
                step(QStringLiteral("BEGIN"), TDBTextStep::Layer, unit, nullptr);
            if (guard.checkedUnits)
                step(unitMark, TDBTextStep::Commit, unit, nullptr);
            for (const QString &sql : c.before)
                step(sql, TDBTextStep::Check, unit, nullptr);
            step(c.sql, TDBTextStep::Caller, unit, unit == 0 ? &text : nullptr);
            for (const QString &sql : c.after)
                step(sql, TDBTextStep::Check, unit, nullptr);
            if (how.commitEach)
                step(QStringLiteral("COMMIT"), TDBTextStep::Commit, unit, nullptr);
            if (guard.checkedUnits) {
                for (const QString &sql : std::as_const(guard.remake))
                    step(sql, TDBTextStep::Layer, unit, nullptr);
                step(unitEnd, TDBTextStep::Layer, unit, nullptr);
            }
        }
        if (guard.checkedUnits) {
            guard.remadeWithIt = !guard.remake.isEmpty();
            step(unitMark, TDBTextStep::Layer, int(how.checked.size()) - 1, nullptr);
        } else {
            for (const QString &sql : std::as_const(after))
                step(sql, TDBTextStep::Layer, int(how.checked.size()) - 1, nullptr);
        }
        m_checkedExchange = m_exchanges + 1;
        request.before.clear();
        request.after.clear();
    }
    ++m_exchanges;
    if (m_traceEnabled) {
        const auto trace = [this](TDBTraceEntry entry) {
            entry.exchange = m_exchanges;
            m_trace.append(entry);
            if (m_traceHook)
                m_traceHook(m_trace.constLast());
        };
        if (!traced.isEmpty()) {
            for (const TDBTraceEntry &entry : std::as_const(traced))
                trace(entry);
        } else {
            for (const QString &sql : std::as_const(before))
                trace({sql, {}, true});
            trace({text.original, traceParams, how.housekeeping});
            for (const QString &sql : std::as_const(after))
                trace({sql, {}, how.tail.isEmpty() || how.tailHousekeeping});
        }
    }
    m_guard = guard;
    m_transactionsEnded = TransactionSerial();
    m_statusAtSend = guard.before;
    m_housekeepingSent = how.housekeeping;
    m_endsSent = effect == TDBTxEffect::Ends;
    m_firstSent = m_untouched && takesNoSnapshot;
    m_cursorsUnsettled = true;
    m_sentAt.start();
    try {
        if (how.copyIn)
            m_backend->CopyInBegin(request);
        else
            m_backend->Send(request);
    } catch (EDBError &e) {
        // Not sent, or refused at once (a COPY): what stands is settled as for any failure,
        // before the query that was to stream hears of it.
        TDBQuery *next = std::exchange(m_streaming, nullptr);
        // Given up before it was sent (Esc while an earlier cancel was still on its way):
        // neither it nor the marks in its exchange reached the server, and the transaction
        // stands as it did, its work pending.
        const bool notSent = e.Kind() == TDBErrorKind::Client && e.IsCancelled();
        if (notSent && m_guard.pipelined) {
            m_guard.set = false;
            m_guard.marked = false;
        }
        const bool callers = m_guard.callers;
        const TDBTxOutcome outcome = endAnswer(true);
        e.setTxOutcome(notSent && callers && m_backend && m_backend->IsOpen()
                               && m_backend->TransactionStatus() == TDBTxStatus::InTransaction
                           ? TDBTxOutcome::Undone
                           : outcome);
        m_streaming = next;
        throw lostError(e);
    }
    if (guard.marked && m_marks < 0)
        m_marks = 0; // the base went first
    else if (guard.markedBefore)
        ++m_marks;
}

void TDBConnection::runBookkeepingAhead(const QString &sql, const QString &tail)
{
    TDBQuery *next = std::exchange(m_streaming, nullptr); // the query about to stream
    runBookkeeping(sql, true, tail);
    m_streaming = next;
}

bool TDBConnection::tailFits(const TDBStatementText &text) const
{
    // The text is read as the server reads it only with the standard string rules.
    return text.server.size() <= kMaxTailedText
        && m_backend->ParameterStatus(QStringLiteral("standard_conforming_strings")) == QLatin1String("on")
        && IsOneClosedStatement(text.server);
}

void TDBConnection::releaseMarks()
{
    if (m_marks < 0 || m_backend->TransactionStatus() != TDBTxStatus::InTransaction)
        return;
    m_marks = -1;
    runBookkeepingAhead(QStringLiteral("RELEASE SAVEPOINT ") + kBaseMark, keptSettings());
}

void TDBConnection::foldMarks()
{
    // One exchange of bookkeeping, which no cancel reaches: between the release and the new
    // base no mark stands.
    runBookkeepingAhead(QStringLiteral("RELEASE SAVEPOINT ") + kBaseMark,
                        keptSettings(QStringLiteral("SAVEPOINT ") + kBaseMark));
    m_marks = 0;
}

QString TDBConnection::keptSettings(const QString &then) const
{
    if (!m_keepReadOnly)
        return then;
    const QString readOnly = QStringLiteral("SET TRANSACTION READ ONLY");
    return then.isEmpty() ? readOnly : readOnly + QStringLiteral("\n;") + then;
}

void TDBConnection::keepSetting(const TGuard &guard, bool failed)
{
    // What the user set of the transaction inside the marks' subtransactions the server
    // forgets when they end (it restores READ ONLY of the level below): it is set again
    // wherever they end, until the transaction does.
    // Only READ ONLY: the server takes an isolation level between the marks only where it
    // changes nothing, and set again after a later one it would fail the transaction.
    // The word first (or a U&"..." name): it is read for every statement that went through.
    if (failed || !guard.callers
        || !(guard.sql.contains(QLatin1String("read"), Qt::CaseInsensitive) || guard.sql.contains(u'&')))
        return;
    switch (ReadOnlySetting(guard.sql)) {
    case TDBReadOnlySetting::ReadOnly:
        // Set where no mark of ours stands, it lasts as long as the server keeps it.
        if (!guard.marked)
            break;
        if (!m_keepReadOnly)
            m_readOnlyDepth = int(m_savepoints.size());
        m_keepReadOnly = true;
        break;
    case TDBReadOnlySetting::ReadWrite:
        // Taken, wherever it went: the server refuses READ WRITE in a subtransaction of a
        // transaction that is read only, so it went in none, or nothing was read only. What
        // went first, without a mark (after AND CHAIN), counts too.
        m_keepReadOnly = false;
        break;
    case TDBReadOnlySetting::Unchanged:
        break;
    }
}

void TDBConnection::followSavepoints(const TGuard &guard, bool failed)
{
    if (!m_backend->IsOpen() || m_backend->TransactionStatus() == TDBTxStatus::Idle || guard.effect == TDBTxEffect::Ends) {
        // A chain the server begins after a rollback (ROLLBACK AND CHAIN, or the COMMIT AND CHAIN
        // of a failed transaction) takes the READ ONLY of the transaction's own level, the
        // savepoints above it ended first; after a commit, the READ ONLY in force.
        if (guard.effect == TDBTxEffect::Ends && m_backend->IsOpen() && m_keepReadOnly && !m_readOnlyChained
            && m_readOnlyDepth > 0 && m_backend->CommandTag() == QLatin1String("ROLLBACK"))
            m_keepReadOnly = false;
        m_savepoints.clear();
        m_readOnlyDepth = 0;
        return;
    }
    if (failed || !guard.callers || guard.effect != TDBTxEffect::MovesSavepoints)
        return;
    // The server ends every savepoint above the one named (the innermost of that name), and
    // restores the READ ONLY of the level below what it ends: a READ ONLY set inside them is
    // gone. One the layer does not know of leaves the setting kept.
    for (const TDBSavepointName &named : SavepointNames(guard.sql)) {
        if (named.command == TDBSavepointCommand::Set) {
            m_savepoints.append(named.known ? named.name : QString());
            continue;
        }
        const qsizetype at = named.known ? m_savepoints.lastIndexOf(named.name) : -1;
        if (at < 0)
            continue;
        if (m_keepReadOnly && !m_readOnlyChained && m_readOnlyDepth > at)
            m_keepReadOnly = false;
        m_savepoints.resize(named.command == TDBSavepointCommand::RollBackTo ? at + 1 : at);
    }
}

QString TDBConnection::innermostMark() const
{
    return m_marks > 0 ? kDoneMark : kBaseMark;
}

bool TDBConnection::markAheadOfDescribe(const QString &sql)
{
    settleGuard();
    if (!guards(TransactionEffect(sql), sql))
        return false;
    if (m_marks < 0) {
        runBookkeepingAhead(QStringLiteral("SAVEPOINT ") + kBaseMark);
        m_marks = 0;
    }
    return true;
}

TDBTxOutcome TDBConnection::backToMarkAfterDescribe()
{
    if (m_marks < 0 || !m_backend || !m_backend->IsOpen() || m_backend->TransactionStatus() != TDBTxStatus::Failed)
        return TDBTxOutcome::None;
    try {
        runBookkeepingAhead(QStringLiteral("ROLLBACK TO SAVEPOINT ") + innermostMark());
    } catch (const EDBError &) {
        return TDBTxOutcome::None; // the session is lost: the error the caller has says so
    }
    return TDBTxOutcome::Undone;
}

bool TDBConnection::preparedTransactionsOff()
{
    if (m_maxPreparedTransactions < 0) {
        TDBQuery *next = std::exchange(m_streaming, nullptr); // the query about to stream
        const auto restore = qScopeGuard([&] { m_streaming = next; });
        const QList<QStringList> rows = select(QStringLiteral("SHOW max_prepared_transactions"), {}, true);
        m_maxPreparedTransactions = rows.value(0).value(0).toInt();
    }
    return m_maxPreparedTransactions == 0;
}

void TDBConnection::setOwnSavepoint(const QString &name, bool housekeeping)
{
    const QString set = QStringLiteral("SAVEPOINT ") + name;
    if (m_marks >= 0 && m_backend->TransactionStatus() == TDBTxStatus::InTransaction) {
        // The marks go first, in the same exchange: one of them left below would be taken
        // by the next fold, and this savepoint with it.
        m_marks = -1;
        runBookkeeping(QStringLiteral("RELEASE SAVEPOINT ") + kBaseMark, true, keptSettings(set), housekeeping);
        return;
    }
    runBookkeeping(set, housekeeping);
}

bool TDBConnection::guards(TDBTxEffect effect, const QString &sql) const
{
    if (!m_manualTransactions || m_backend->TransactionStatus() != TDBTxStatus::InTransaction)
        return false;
    // Inside a unit of the program's the unit is the statement's protection: its owner
    // rolls it back.
    if (m_writeUnits > 0 || (!m_units.isEmpty() && !m_units.last().apart))
        return false;
    switch (effect) {
    case TDBTxEffect::Ends:
        return false;
    case TDBTxEffect::MovesSavepoints:
        // A savepoint of the user's goes below the marks (releaseMarks()); one whose text the
        // server may refuse goes after a mark, so that its failure goes back alone.
        return !SetsSavepoint(effect, sql) || !SavepointName(sql).plain;
    default:
        return true;
    }
}

bool TDBConnection::goesFirst(const QString &sql) const
{
    // In a savepoint of the user's the server refuses it as in one of ours, and the mark keeps
    // its failure alone. A text of several statements, which the server refuses as one
    // prepared statement, goes after a mark as well.
    return MustComeFirstInTransaction(sql) && m_savepoints.isEmpty() && StatementCount(sql) == 1;
}

TDBTxOutcome TDBConnection::endAnswer(bool failed, const EDBError *error)
{
    // A text the server refused as text ran nothing: it took no snapshot either, and what must
    // come first in the transaction still may.
    if (failed && error && m_untouched && error->RefusedAsText())
        m_firstSent = true;
    TGuard guard = std::exchange(m_guard, {});
    if (failed && error && guard.checkedUnits)
        guard.failedUnitBegun = error->UnitsDone() > 0;
    if (!m_backend || !m_backend->IsOpen()) {
        m_marks = -1;
        return TDBTxOutcome::None;
    }
    const TDBTxStatus status = m_backend->TransactionStatus();
    const bool idle = status == TDBTxStatus::Idle;
    // A statement whose rows were stopped goes back to the mark before it also when the server
    // had run it to its end first (settle()): what it did is gone, as with one that failed.
    const bool stoppedBack = guard.stopped && guard.set && !failed && status == TDBTxStatus::InTransaction;
    const bool wentBack = failed || stoppedBack;
    // The caller's transaction ended in a rollback: a statement that failed took it with it
    // (a COMMIT whose deferred checks failed, PREPARE TRANSACTION refused), or the server
    // answered a COMMIT, END or PREPARE TRANSACTION of a failed transaction by rolling it back
    // (COMMIT AND CHAIN then begins the next one at once).
    const bool wasInTransaction = guard.before == TDBTxStatus::InTransaction || guard.before == TDBTxStatus::Failed;
    // Outside a transaction the server answers PREPARE TRANSACTION with the tag ROLLBACK too.
    const bool rolledBack = guard.callers && wasInTransaction
        && (failed ? idle
                   : guard.effect == TDBTxEffect::Ends && m_backend->CommandTag() == QLatin1String("ROLLBACK")
                         && !AsksForRollback(guard.effect, guard.sql));
    if (idle
        || (!failed
            && (guard.effect == TDBTxEffect::Ends
                || (guard.effect == TDBTxEffect::MovesSavepoints
                    && m_backend->CommandTag() != QLatin1String("SAVEPOINT"))))) {
        // The transaction ended, or COMMIT AND CHAIN, RELEASE or ROLLBACK TO may have taken
        // the units' savepoints with them: what is left is the user's.
        m_units.clear();
    }
    // A statement of the user's that ends the transaction or moves savepoints leaves no mark
    // of ours standing that we could count on; one that failed after its mark took none.
    if (idle || guard.effect == TDBTxEffect::Ends
        || (guard.effect == TDBTxEffect::MovesSavepoints && !(guard.markedBefore && failed)))
        m_marks = -1;
    if (idle) {
        m_keepReadOnly = false;
        m_readOnlyChained = false;
    }
    // A transaction begun (or chained) now has no snapshot yet; one that went through may have
    // taken it. A statement that failed is taken as having taken none: the reads of the
    // program's own then go to the second session, which is right either way.
    if (idle || guard.before == TDBTxStatus::Idle || (guard.effect == TDBTxEffect::Ends && !failed)) {
        m_snapshotTaken = false;
        m_changesAtBegin = m_changesSent;
    }
    else if (!wentBack && guard.snapshot)
        m_snapshotTaken = true;
    followSavepoints(guard, wentBack);
    keepSetting(guard, wentBack);
    // AND CHAIN begins the next transaction with what the server kept of the last one's, and a
    // RELEASE or ROLLBACK TO of the user's ended the subtransactions the setting was made in.
    const bool settingsLost = m_keepReadOnly && status == TDBTxStatus::InTransaction && guard.callers
        && (guard.effect == TDBTxEffect::Ends
            || (guard.effect == TDBTxEffect::MovesSavepoints && !failed && !SetsSavepoint(guard.effect, guard.sql)));
    TDBTxOutcome outcome = TDBTxOutcome::None;
    if (guard.set && m_waitDepth > 0) {
        // The answer was read from inside a wait (a query closed meanwhile): the session
        // takes the rollback or release once the wait is over.
        m_unsettled.emplace(guard, failed);
        if (stoppedBack)
            outcome = TDBTxOutcome::Undone;
    } else {
        outcome = settle(guard, failed);
        // An abort that did not go back to a mark takes back what the transaction set of
        // itself: a chain then begins from the defaults, or from what a chain began it with.
        if (m_backend->IsOpen() && m_backend->TransactionStatus() == TDBTxStatus::Failed)
            m_keepReadOnly = m_readOnlyChained;
    }
    if (settingsLost && guard.effect == TDBTxEffect::Ends)
        m_readOnlyChained = true;
    if (settingsLost && m_waitDepth == 0) {
        try {
            runBookkeeping(keptSettings(), true);
        } catch (const EDBError &) {
            // The session is lost: the error the caller has says so.
        }
    }
    // Made again where the reset was, when that did not go with it: in a transaction a rollback
    // takes both back.
    if (!failed && !guard.remake.isEmpty() && !guard.remadeWithIt && m_waitDepth == 0 && m_backend->IsOpen()
        && m_backend->TransactionStatus() != TDBTxStatus::Failed) {
        try {
            for (const QString &setting : std::as_const(guard.remake))
                runBookkeeping(setting, true);
        } catch (const EDBError &) {
            // The session is lost: the error the caller has says so.
        }
    }
    return rolledBack ? TDBTxOutcome::RolledBack : outcome;
}

std::optional<EDBError> TDBConnection::endAnswer(std::optional<EDBError> error, TDBTxOutcome *outcomeOut)
{
    const QString sql = m_guard.sql;
    const QString abortedBy = m_guard.abortedBy;
    const bool tailed = m_guard.tailed;
    const TDBTxOutcome outcome = endAnswer(error.has_value(), error ? &*error : nullptr);
    if (outcomeOut)
        *outcomeOut = outcome;
    // A syntax error means nothing of the text ran; past the user's text it is the mark's
    // doing, read as part of a text that ended short. The session is back at the mark before.
    if (error && tailed && outcome == TDBTxOutcome::Undone && error->SQLState() == QLatin1String("42601")
        && error->Position() > sql.size())
        return errorOfTextAlone(std::move(error));
    if (outcome == TDBTxOutcome::RolledBack) {
        if (!error) {
            error = EDBError::client(dbmsg::rolledBack());
            error->setSQL(sql);
        }
        error->setAbortedBy(abortedBy);
    }
    if (error)
        error->setTxOutcome(outcome);
    return error;
}

std::optional<EDBError> TDBConnection::errorOfTextAlone(std::optional<EDBError> error)
{
    if (m_waitDepth > 0)
        return error;
    const TDBStatementText text = std::exchange(m_tailedText, {});
    TSend how;
    how.alone = true;
    std::optional<EDBError> alone;
    try {
        send(text, {}, {}, how);
        TDBBackend &backend = *m_backend; // see run()
        for (TDBEvent event = backend.Next(true); event != TDBEvent::End; event = backend.Next(true))
            if (event == TDBEvent::Error && !alone)
                alone = callerError(backend.LastError(), text);
        alone = endAnswer(std::move(alone));
    } catch (const EDBError &e) {
        return e; // the session is lost
    }
    return alone ? alone : error;
}

void TDBConnection::settleGuard()
{
    if (!m_unsettled || m_waitDepth > 0)
        return;
    const auto [guard, failed] = *std::exchange(m_unsettled, std::nullopt);
    settle(guard, failed);
}

TDBTxOutcome TDBConnection::settle(const TGuard &guard, bool failed)
{
    const TDBTxStatus status = m_backend->TransactionStatus();
    if (guard.marked) {
        if (status == TDBTxStatus::InTransaction) {
            if (m_marks < 0)
                return TDBTxOutcome::None;
            if (!guard.pipelined) {
                // A COPY: the mark of where it left the transaction follows now.
                try {
                    runBookkeeping(QStringLiteral("SAVEPOINT ") + kDoneMark, true);
                } catch (const EDBError &) {
                    return TDBTxOutcome::None; // the session is lost
                }
            }
            if (guard.stopped && !failed) {
                // The server had run it to its end, and only its rows were still to come, when
                // the stop came: it goes back to the mark before it all the same, as the stop
                // promised. The mark after it goes first, or the name would find that one.
                try {
                    if (guard.pipelined)
                        runBookkeeping(QStringLiteral("RELEASE SAVEPOINT ") + kDoneMark, true,
                                       QStringLiteral("ROLLBACK TO SAVEPOINT ") + innermostMark());
                    else
                        runBookkeeping(QStringLiteral("ROLLBACK TO SAVEPOINT ") + innermostMark(), true);
                } catch (const EDBError &) {
                    return TDBTxOutcome::None; // the session is lost, and the transaction with it
                }
                return TDBTxOutcome::Undone;
            }
            ++m_marks; // the mark after it went through too
            return TDBTxOutcome::None;
        }
        if (status != TDBTxStatus::Failed || m_marks < 0)
            return TDBTxOutcome::None;
        // Of statements between checks, those before the one that failed stay: the savepoint
        // of the one that failed is the mark after them.
        if (guard.failedUnitBegun)
            ++m_marks;
        try {
            runBookkeeping(QStringLiteral("ROLLBACK TO SAVEPOINT ") + innermostMark(), true);
        } catch (const EDBError &) {
            // The session is lost: the error the caller has says so.
            return TDBTxOutcome::None;
        }
        return failed && guard.users ? TDBTxOutcome::Undone : TDBTxOutcome::None;
    }
    if (guard.set) {
        try {
            const bool stoppedBack = guard.stopped && !failed;
            if (status == TDBTxStatus::Failed
                || ((guard.undo || stoppedBack) && !guard.pipelined && status == TDBTxStatus::InTransaction)) {
                runBookkeeping(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kStatementSavepoint, true);
                runBookkeeping(QStringLiteral("RELEASE SAVEPOINT ") + kStatementSavepoint, true);
                return (failed && guard.users) || stoppedBack ? TDBTxOutcome::Undone : TDBTxOutcome::None;
            }
            if (!guard.pipelined && status == TDBTxStatus::InTransaction)
                runBookkeeping(QStringLiteral("RELEASE SAVEPOINT ") + kStatementSavepoint, true);
        } catch (const EDBError &) {
            // The session is lost: the error the caller has says so.
            return TDBTxOutcome::None;
        }
        return TDBTxOutcome::None;
    }
    if (failed && guard.users && m_manualTransactions && guard.before == TDBTxStatus::InTransaction
        && status == TDBTxStatus::Failed)
        return TDBTxOutcome::Aborted;
    return TDBTxOutcome::None;
}

EDBError TDBConnection::callerError(const EDBError &raw, const TDBStatementText &text) const
{
    EDBError e = lostError(raw);
    e.setSQL(text.original);
    e.setPosition(text.OriginalPosition(raw.Position()));
    return e;
}

void TDBConnection::raise(const EDBError &error, bool housekeeping) const
{
    if (housekeeping && IsHousekeepingNoiseError(error.Message()))
        return;
    throw error;
}

qint64 TDBConnection::run(const TDBStatementText &text, const QList<TDBWireParam> &params,
                          const QStringList &traceParams, const TSend &how)
{
    takeSession(nullptr);
    send(text, params, traceParams, how);
    // The backend by reference: a Close() from the wait hook retires it, yet its
    // answer (an error) is still read to the end here.
    TDBBackend &backend = *m_backend;
    std::optional<EDBError> error;
    qint64 affected = 0;
    for (;;) {
        const TDBEvent event = backend.Next(true);
        if (event == TDBEvent::End)
            break;
        if (event == TDBEvent::Complete)
            affected = backend.RowsAffected();
        else if (event == TDBEvent::Error && !error)
            error = callerError(backend.LastError(), text);
    }
    error = endAnswer(std::move(error));
    settleCursors();
    if (error)
        raise(*error, how.housekeeping);
    return affected;
}

void TDBConnection::settleCursors()
{
    if (!std::exchange(m_cursorsUnsettled, false) || !m_backend)
        return;
    // What became of the queries' WITH HOLD cursors, by the server's rules: a commit of
    // the transaction that declared one makes it live until it is closed; a rollback of
    // that transaction, before, ends it, as does a rollback to a savepoint set before it
    // was declared. Only the statement's tag and the transaction status around it are
    // known here, so a rollback to a savepoint leaves the question to the server.
    enum class Fate { None, Held, EndUnheld, DoubtUnheld, EndAll, DoubtAll };
    const QString tag = m_backend->CommandTag();
    const TDBTxStatus after = m_backend->TransactionStatus();
    const bool wasInTransaction = sentInTransaction();
    Fate fate = Fate::None;
    if (tag == QLatin1String("COMMIT")) // also COMMIT AND CHAIN; a failed COMMIT says ROLLBACK
        fate = wasInTransaction ? Fate::Held : Fate::None;
    else if (tag == QLatin1String("ROLLBACK")) // also ABORT, ROLLBACK TO SAVEPOINT, a failed COMMIT
        fate = after == TDBTxStatus::Idle || m_endsSent ? Fate::EndUnheld : Fate::DoubtUnheld;
    else if (tag == QLatin1String("DISCARD ALL") || tag == QLatin1String("CLOSE CURSOR ALL"))
        fate = Fate::EndAll;
    else if (tag == QLatin1String("CLOSE CURSOR") && !m_housekeepingSent)
        fate = Fate::DoubtAll; // the user closed a cursor by its name
    else if (wasInTransaction && after == TDBTxStatus::Idle)
        fate = Fate::EndUnheld; // a COMMIT that failed, PREPARE TRANSACTION
    if (fate == Fate::None)
        return;
    for (TDBQuery *query : std::as_const(m_queries)) {
        if (query->m_cursor.isEmpty())
            continue;
        switch (fate) {
        case Fate::None: break;
        case Fate::Held: query->m_cursorHeld = true; break;
        case Fate::EndUnheld:
            if (!query->m_cursorHeld)
                query->cursorEnded();
            break;
        case Fate::DoubtUnheld:
            if (!query->m_cursorHeld)
                query->m_cursorInDoubt = true;
            break;
        case Fate::EndAll: query->cursorEnded(); break;
        case Fate::DoubtAll: query->m_cursorInDoubt = true; break;
        }
    }
}

bool TDBConnection::cursorExists(const QString &name)
{
    return !select(QStringLiteral("SELECT 1 FROM pg_catalog.pg_cursors WHERE name = :NAME"), {name}, true).isEmpty();
}

void TDBConnection::runBookkeeping(const QString &sql, bool housekeeping, const QString &tail,
                                   bool tailHousekeeping)
{
    TSend how;
    how.housekeeping = housekeeping;
    how.bookkeeping = true;
    how.tail = tail;
    how.tailHousekeeping = tailHousekeeping;
    run(TDBStatementText::Plain(sql), {}, {}, how);
}

QList<TDBWireParam> TDBConnection::bind(const TDBStatementText &text, const QVariantList &values,
                                        QStringList *trace) const
{
    if (values.size() < text.paramNames.size())
        throw EDBError::client(dbmsg::missingParamValue(text.paramNames.value(values.size())));
    QList<TDBWireParam> wire;
    for (qsizetype i = 0; i < text.paramNames.size(); ++i) {
        TDBParam param(text.paramNames[i]);
        if (values[i].isNull())
            param.Clear();
        else
            param.SetValue(values[i]);
        QString traceText;
        wire.append(param.Wire(m_backend->Codec(), &traceText));
        trace->append(traceText);
    }
    return wire;
}

QList<QStringList> TDBConnection::select(const QString &sql, const QVariantList &params,
                                         bool housekeeping)
{
    checkUsable();
    const TDBStatementText text = ParseParams(sql);
    QStringList traceParams;
    const QList<TDBWireParam> wire = bind(text, params, &traceParams);
    return select(text, wire, traceParams, readSend(housekeeping));
}

TDBConnection::TSend TDBConnection::readSend(bool housekeeping)
{
    TSend how;
    how.housekeeping = housekeeping;
    how.undo = housekeeping;
    return how;
}

QList<QStringList> TDBConnection::select(const TDBStatementText &text,
                                         const QList<TDBWireParam> &params,
                                         const QStringList &traceParams, const TSend &how)
{
    takeSession(nullptr);
    send(text, params, traceParams, how);
    TDBBackend &backend = *m_backend; // see run()
    QList<QStringList> rows;
    std::optional<EDBError> error;
    TDBRowArena arena;
    for (;;) {
        const TDBEvent event = backend.Next(true);
        if (event == TDBEvent::End)
            break;
        if (event == TDBEvent::Error && !error) {
            error = callerError(backend.LastError(), text);
        } else if (event == TDBEvent::Row && !error) {
            const char *row = nullptr;
            backend.StoreRow(arena, &row);
            const int n = int(backend.Columns().size());
            QStringList cells;
            try {
                for (int c = 0; c < n; ++c)
                    cells.append(dbrow::IsNull(row, c)
                                     ? QString()
                                     : backend.Codec().Decode(dbrow::Cell(row, n, c)));
            } catch (const EDBError &e) {
                error = e;
            }
            rows.append(cells);
        }
    }
    error = endAnswer(std::move(error));
    if (error)
        raise(*error, how.housekeeping);
    return rows;
}

qint64 TDBConnection::ExecSQL(const QString &sql)
{
    if (TDBConnection *to = routed())
        return to->ExecSQL(sql);
    checkUsable();
    return run(TDBStatementText::Plain(sql), {}, {}, {});
}

qint64 TDBConnection::ExecSQL(const QString &sql, const QVariantList &params)
{
    if (TDBConnection *to = routed())
        return to->ExecSQL(sql, params);
    checkUsable();
    const TDBStatementText text = ParseParams(sql);
    QStringList traceParams;
    const QList<TDBWireParam> wire = bind(text, params, &traceParams);
    return run(text, wire, traceParams, {});
}

qint64 TDBConnection::ExecSQLChecked(const QStringList &before, const QString &sql, const QStringList &after)
{
    checkUsable();
    if (!TakesChecks(sql)) {
        EDBError refused = EDBError::client(dbmsg::notOneStatement());
        refused.setSQL(sql);
        throw refused;
    }
    TSend how;
    how.checked = {{before, sql, after}};
    // Nothing of the answer is read but the counts: no row comes one by one.
    how.singleRow = false;
    return run(TDBStatementText::Plain(sql), {}, {}, how);
}

bool TDBConnection::TakesCheckedRun() const
{
    if (!m_backend || !m_backend->IsOpen() || !m_backend->SupportsPipelinedSavepoint() || !m_units.isEmpty()
        || m_writeUnits > 0 || m_streaming)
        return false;
    const TDBTxStatus status = TransactionStatus();
    return status == TDBTxStatus::Idle || (m_manualTransactions && status == TDBTxStatus::InTransaction);
}

int TDBConnection::ExecSQLCheckedRun(const QList<TChecked> &statements)
{
    checkUsable();
    if (statements.isEmpty())
        return 0;
    for (const TChecked &c : statements)
        if (!TakesChecks(c.sql) || !TakesCheckedRun()
            || (m_manualTransactions && TransactionEffect(c.sql) != TDBTxEffect::Inside)) {
            EDBError refused = EDBError::client(dbmsg::notOneStatement());
            refused.setSQL(c.sql);
            throw refused;
        }
    TSend how;
    how.checked = statements;
    how.commitEach = !m_manualTransactions;
    how.singleRow = false;
    m_checkedExchange = std::numeric_limits<int>::max(); // until the text is sent
    try {
        run(TDBStatementText::Plain(statements.constFirst().sql), {}, {}, how);
    } catch (EDBError &e) {
        // Under the marks a unit counts as done once the next one began.
        if (!how.commitEach)
            e.setUnitsDone(std::max(0, e.UnitsDone() - 1));
        // The statements before the one that failed went through, unless the server could not
        // read the text; none after it ran.
        if (e.FailedUnit() > 0 && e.FailedUnit() < statements.size())
            e.setSQL(statements.at(e.FailedUnit()).sql);
        for (qsizetype i = m_trace.size() - 1; i >= 0 && m_trace.at(i).exchange >= m_checkedExchange; --i) {
            const int unit = m_trace.at(i).unit;
            if (m_trace.at(i).exchange == m_checkedExchange)
                m_trace[i].skipped = unit > e.FailedUnit() || (unit >= e.UnitsDone() && unit < e.FailedUnit());
        }
        // Outside a transaction the unit that failed leaves its block aborted: it goes back
        // before the error is told. Under the marks the session went back to the last of them.
        if (how.commitEach && m_backend && m_backend->IsOpen()
            && m_backend->TransactionStatus() == TDBTxStatus::Failed) {
            try {
                runBookkeeping(QStringLiteral("ROLLBACK"), true);
            } catch (const EDBError &) {
                // The session is lost: the error the caller has says so.
            }
        }
        throw;
    }
    return int(statements.size());
}

bool TDBConnection::TakesChecks(const QString &sql) const
{
    // A text without a backslash reads the same whatever the server's string setting.
    const TDBStatementText text = TDBStatementText::Plain(sql);
    return m_backend
           && (!text.server.contains(QLatin1Char('\\'))
               || m_backend->ParameterStatus(QStringLiteral("standard_conforming_strings")) == QLatin1String("on"))
           && IsOneClosedStatement(text.server);
}

QVariant TDBConnection::ExecSQLScalar(const QString &sql, const QVariantList &params)
{
    if (TDBConnection *to = routed())
        return to->ExecSQLScalar(sql, params);
    const QList<QStringList> rows = select(sql, params, false);
    if (rows.isEmpty() || rows.first().isEmpty() || rows.first().first().isNull())
        return {};
    return rows.first().first();
}

// ---------------------------------------------------------------- transactions

TDBTxStatus TDBConnection::TransactionStatus() const
{
    if (!m_backend)
        return TDBTxStatus::Unknown;
    // While a query still streams its rows the server reports the session as
    // busy; the transaction it runs in is the one it was sent in.
    const TDBTxStatus status = m_backend->TransactionStatus();
    return status == TDBTxStatus::Active ? m_statusAtSend : status;
}

quint64 TDBConnection::TransactionSerial() const
{
    // The statement sent last may have ended its transaction: counted from the status it
    // left, and taken into the count before the next statement is sent.
    if (!m_backend || !sentInTransaction())
        return m_transactionsEnded;
    const TDBTxStatus now = m_backend->TransactionStatus();
    // AND CHAIN begins the next transaction at once.
    const QString tag = m_backend->CommandTag();
    const bool ended = now == TDBTxStatus::Idle
        || (now == TDBTxStatus::InTransaction
            && (tag == QLatin1String("COMMIT") || (m_endsSent && tag == QLatin1String("ROLLBACK"))));
    return m_transactionsEnded + (ended ? 1 : 0);
}

bool TDBConnection::InTransaction() const
{
    const TDBTxStatus status = TransactionStatus();
    return status == TDBTxStatus::InTransaction || status == TDBTxStatus::Failed;
}

void TDBConnection::endUnits()
{
    // Statements such as a "COMMIT" text end the transaction our units lived in.
    if (TransactionStatus() == TDBTxStatus::Idle)
        m_units.clear();
}

void TDBConnection::enterOwnReads(bool apart)
{
    if (m_ownReads++ > 0)
        return;
    m_ownRoute = this;
    if (!m_backend || !m_backend->IsOpen())
        return;
    if (!Busy()) {
        const TDBTxStatus status = TransactionStatus();
        if (status == TDBTxStatus::Idle || (status == TDBTxStatus::InTransaction && !apart && m_snapshotTaken))
            return;
    }
    try {
        m_ownRoute = &OwnReadsSession();
    } catch (const EDBError &) {
        // The server refuses a second session: the reads go here, as any statement does.
    }
}

void TDBConnection::leaveOwnReads()
{
    if (--m_ownReads == 0)
        m_ownRoute = nullptr;
}

bool TDBConnection::untouchedTransaction() const
{
    const TDBTxStatus status = m_backend->TransactionStatus();
    const bool began = status == TDBTxStatus::InTransaction && (m_statusAtSend == TDBTxStatus::Idle || m_endsSent);
    return began || (m_untouched && m_firstSent && status != TDBTxStatus::Idle);
}

bool TDBConnection::ownReadsUndone() const
{
    // While a query of the road still streams, the session is busy, not out of the
    // transaction: the next read is undone all the same, and declares no cursor that its
    // undoing would take away.
    return m_ownReads > 0 && m_ownRoute == this && m_units.isEmpty() && m_writeUnits == 0
        && TransactionStatus() == TDBTxStatus::InTransaction;
}

TDBConnection &TDBConnection::OwnReadsSession()
{
    if (!m_backend || !m_backend->IsOpen())
        throw EDBError::connection(dbmsg::notConnected());
    if (!m_ownSession)
        m_ownSession = std::make_unique<TDBConnection>();
    TDBConnection &side = *m_ownSession;
    if (side.Connected() && side.Params().Lines() == m_params.Lines())
        return side;
    side.Close();
    side.SetParams(m_params);
    // Its waits keep the program painting and stop on Esc as this session's do; meanwhile this
    // session counts as waiting too, and takes no statement.
    side.SetWaitHook([this] { return askWaitHook(); });
    if (m_fakeServer)
        side.OpenFake(m_fakeServer);
    else
        side.Open();
    for (const TSessionSetting &setting : std::as_const(m_sessionSettings)) {
        try {
            side.ExecSQL(setting.session);
        } catch (const EDBError &) {
            // A setting the server no longer takes: the reads go on with the server's own.
        }
    }
    return side;
}

void TDBConnection::KeepAlive()
{
    if (!Connected() || Busy())
        return;
    checkUsable();
    settleCursors();
    settleGuard();
    takeSession(nullptr);
    // What the statement sent last did to the count of transactions is taken in first: the
    // empty statement's answer tells nothing of it. What was sent last stays what it was: a
    // transaction a chain began has still run nothing.
    m_transactionsEnded = TransactionSerial();
    ++m_exchanges;
    if (m_traceEnabled) {
        m_trace.append({QString(), {}, true, m_exchanges});
        if (m_traceHook)
            m_traceHook(m_trace.constLast());
    }
    TDBRequest request;
    request.cancellable = false;
    request.simple = true;
    m_backend->Send(request);
    TDBBackend &backend = *m_backend; // see run()
    std::optional<EDBError> error;
    for (TDBEvent event = backend.Next(true); event != TDBEvent::End; event = backend.Next(true))
        if (event == TDBEvent::Error && !error)
            error = lostError(backend.LastError());
    if (error)
        throw *error;
}

void TDBConnection::beginForUser(TDBTxEffect effect, const QString &sql)
{
    if (!m_manualTransactions || m_backend->TransactionStatus() != TDBTxStatus::Idle
        || BeginsNoTransaction(effect, sql))
        return;
    runBookkeepingAhead(QStringLiteral("BEGIN"));
}

void TDBConnection::noteStatement(const QString &sql)
{
    // A statement fails the transaction only after it was sent: the next one (or the
    // question) finds the transaction failed and the culprit the last one sent before.
    switch (m_backend->TransactionStatus()) {
    case TDBTxStatus::Failed:
        if (m_abortedBy.isEmpty())
            m_abortedBy = m_lastSound.isEmpty() ? sql : m_lastSound;
        return;
    case TDBTxStatus::InTransaction: m_abortedBy.clear(); break;
    default: m_abortedBy.clear(); m_lastSound.clear(); return;
    }
    m_lastSound = sql;
}

QString TDBConnection::AbortingStatement() const
{
    if (TransactionStatus() != TDBTxStatus::Failed)
        return {};
    return m_abortedBy.isEmpty() ? m_lastSound : m_abortedBy;
}

void TDBConnection::StartTransaction(bool statementsApart)
{
    checkUsable();
    settleGuard();
    endUnits();
    if (m_manualTransactions && TransactionStatus() == TDBTxStatus::Idle)
        runBookkeeping(QStringLiteral("BEGIN"), true);
    if (!InTransaction()) {
        runBookkeeping(QStringLiteral("BEGIN"), false);
        m_units.append({QString(), statementsApart});
        return;
    }
    const QString name = kUnitPrefix + QString::number(m_units.size() + 1);
    setOwnSavepoint(name, false);
    m_units.append({name, statementsApart});
}

void TDBConnection::Commit()
{
    checkUsable();
    endUnits();
    m_marks = -1; // set inside the unit, they end with it
    if (m_units.isEmpty() || m_units.last().savepoint.isEmpty()) {
        m_units.clear();
        // A failed transaction the server rolls back instead: run() says so.
        run(TDBStatementText::Plain(QStringLiteral("COMMIT")), {}, {}, {});
        return;
    }
    const QString name = m_units.takeLast().savepoint;
    runBookkeeping(QStringLiteral("RELEASE SAVEPOINT ") + name, false);
}

void TDBConnection::CommitWork()
{
    checkUsable();
    if (!InTransaction())
        return;
    m_units.clear();
    // A failed transaction the server rolls back instead: run() says so.
    run(TDBStatementText::Plain(QStringLiteral("COMMIT")), {}, {}, {});
}

void TDBConnection::RollbackWork()
{
    checkUsable();
    if (!InTransaction())
        return;
    m_units.clear();
    run(TDBStatementText::Plain(QStringLiteral("ROLLBACK")), {}, {}, {});
}

void TDBConnection::Rollback()
{
    checkUsable();
    endUnits();
    m_marks = -1; // set inside the unit, they end with it
    if (m_units.isEmpty() || m_units.last().savepoint.isEmpty()) {
        m_units.clear();
        runBookkeeping(QStringLiteral("ROLLBACK"), false);
        return;
    }
    const QString name = m_units.takeLast().savepoint;
    runBookkeeping(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name, false);
    runBookkeeping(QStringLiteral("RELEASE SAVEPOINT ") + name, false);
}

QString TDBConnection::LastCommandTag() const
{
    return m_backend ? m_backend->CommandTag() : QString();
}

void TDBConnection::runWriteUnit(const std::function<void()> &write)
{
    takeSession(nullptr); // the transaction status is only known between statements
    settleGuard();
    ++m_writeUnits;
    const auto left = qScopeGuard([this] { --m_writeUnits; });
    auto housekeeping = [this](const QString &sql) { runBookkeeping(sql, true); };
    if (m_manualTransactions && TransactionStatus() == TDBTxStatus::Idle)
        housekeeping(QStringLiteral("BEGIN"));
    if (TransactionStatus() == TDBTxStatus::InTransaction) {
        setOwnSavepoint(kWriteSavepoint, true);
        try {
            write();
        } catch (...) {
            housekeeping(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kWriteSavepoint);
            housekeeping(QStringLiteral("RELEASE SAVEPOINT ") + kWriteSavepoint);
            throw;
        }
        housekeeping(QStringLiteral("RELEASE SAVEPOINT ") + kWriteSavepoint);
        return;
    }
    if (TransactionStatus() != TDBTxStatus::Idle) {
        write(); // a failed transaction: the server refuses and says so
        return;
    }
    housekeeping(QStringLiteral("BEGIN"));
    try {
        write();
    } catch (...) {
        housekeeping(QStringLiteral("ROLLBACK"));
        throw;
    }
    // A COMMIT may take long (deferred checks) and is the user's to stop.
    TSend how;
    how.housekeeping = true;
    run(TDBStatementText::Plain(QStringLiteral("COMMIT")), {}, {}, how);
}

// ---------------------------------------------------------------- the server

int TDBConnection::ServerVersion() const
{
    return m_backend ? m_backend->ServerVersion() : 0;
}

QString TDBConnection::ParameterStatus(const QString &name) const
{
    return m_backend ? m_backend->ParameterStatus(name) : QString();
}

QString TDBConnection::EncryptPassword(const QString &password, const QString &user)
{
    // Read each time: a session may SET it. Servers before 10 know md5 alone ("on").
    const QString setting = ExecSQLScalar(QStringLiteral("SHOW password_encryption")).toString().toLower();
    const bool md5 = setting != QLatin1String("scram-sha-256");
    if (md5 && user.isEmpty())
        throw EDBError::client(QStringLiteral("an md5 password hash needs the role's name"));
    return QString::fromUtf8(
        backend().EncryptPassword(password.toUtf8(), user.toUtf8(), md5 ? "md5" : "scram-sha-256"));
}

int TDBConnection::BackendPID() const
{
    return m_backend ? m_backend->BackendPID() : 0;
}

QString TDBConnection::ClientEncoding() const
{
    return m_backend ? m_backend->Codec().Encoding() : QString();
}

void TDBConnection::SetNoticeReceiver(TDBNoticeReceiver receiver)
{
    m_notice = std::move(receiver);
    if (m_backend)
        m_backend->SetNoticeReceiver(m_notice);
}

void TDBConnection::SetWaitHook(TDBWaitHook hook)
{
    m_waitHook = std::move(hook); // the backend asks through askWaitHook()
}

void TDBConnection::Cancel()
{
    const std::lock_guard lock(m_backendMutex);
    if (m_backend)
        m_backend->RequestCancel();
}

QString TDBConnection::UsersQueryText(const QString &activityQuery)
{
    // The layer's own statements, as send() writes them: one line after a ";" of its own.
    static const QRegularExpression own(
        QStringLiteral(R"(^(SAVEPOINT|RELEASE SAVEPOINT|ROLLBACK TO SAVEPOINT) tessaly_(base|done|statement|write|unit_\d+)$|^SET TRANSACTION READ ONLY$)"));
    QStringList parts = activityQuery.split(QStringLiteral("\n;"));
    while (!parts.isEmpty() && own.match(parts.constLast()).hasMatch())
        parts.removeLast();
    return parts.join(QStringLiteral("\n;"));
}

int TDBConnection::TraceExchanges() const
{
    QSet<int> exchanges;
    for (const TDBTraceEntry &entry : m_trace)
        exchanges.insert(entry.exchange);
    return int(exchanges.size());
}

QStringList TDBConnection::TraceTexts(bool withHousekeeping) const
{
    QStringList texts;
    for (const TDBTraceEntry &entry : m_trace)
        if ((withHousekeeping || !entry.housekeeping) && !entry.skipped)
            texts.append(entry.sql);
    return texts;
}

// ---------------------------------------------------------------- COPY FROM STDIN

namespace {
// Data goes to the backend in pieces of about this size.
constexpr qsizetype kCopyChunk = 64 * 1024;
const char kCopyAbandoned[] = "COPY abandoned by the client";
} // namespace

TDBCopyIn::TDBCopyIn(TDBConnection &conn, const QString &sql)
    : m_conn(conn)
    , m_text(TDBStatementText::Plain(sql))
{
    m_conn.takeSession(nullptr);
    TDBConnection::TSend how;
    how.singleRow = false;
    how.copyIn = true;
    try {
        m_conn.send(m_text, {}, {}, how);
    } catch (const EDBError &e) {
        throw m_conn.callerError(e, m_text); // its copy keeps what became of the transaction
    }
    m_open = true;
    m_conn.m_copying = true;
}

TDBCopyIn::~TDBCopyIn()
{
    if (!m_ending && !m_open)
        return;
    const bool abandoned = m_open;
    m_ending = m_open = false;
    m_conn.m_copying = false;
    bool failed = abandoned;
    try {
        if (m_conn.m_backend) {
            if (abandoned)
                m_conn.m_backend->CopyInEnd(kCopyAbandoned);
            else
                m_conn.m_backend->CopyInResult();
        }
    } catch (const EDBError &) {
        // Nobody asks for the answer: the caller is on its way out, or handles the failure
        // that made it abandon the rows.
        failed = true;
    }
    try {
        m_conn.endAnswer(failed);
    } catch (const EDBError &) {
        // the session went away meanwhile
    }
}

void TDBCopyIn::AppendField(QString &line, const QString &value)
{
    if (value.isNull()) {
        line += QLatin1String("\\N");
        return;
    }
    const auto special = [](QChar ch) {
        return ch == u'\\' || ch == u'\t' || ch == u'\n' || ch == u'\r';
    };
    // Most values need no escape: they go in whole.
    if (std::none_of(value.cbegin(), value.cend(), special)) {
        line += value;
        return;
    }
    for (const QChar ch : value) {
        switch (ch.unicode()) {
        case u'\\': line += QLatin1String("\\\\"); break;
        case u'\t': line += QLatin1String("\\t"); break;
        case u'\n': line += QLatin1String("\\n"); break;
        case u'\r': line += QLatin1String("\\r"); break;
        default: line += ch; break;
        }
    }
}

void TDBCopyIn::PutRow(const QStringList &values)
{
    m_line.resize(0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            m_line += u'\t';
        AppendField(m_line, values[i]);
    }
    m_line += u'\n';
    PutRows(m_line);
}

void TDBCopyIn::PutRows(const QString &rows)
{
    if (!m_open)
        throw EDBError::client(dbmsg::notCopyIn());
    if (!m_conn.m_backend)
        throw EDBError::connection(dbmsg::connectionLost());
    m_buffer += m_conn.m_backend->Codec().Encode(rows);
    if (m_buffer.size() >= kCopyChunk)
        flush();
}

void TDBCopyIn::flush()
{
    if (m_buffer.isEmpty())
        return;
    try {
        m_conn.m_backend->CopyInPut(m_buffer);
    } catch (const EDBError &e) {
        throw m_conn.lostError(e);
    }
    m_buffer.clear();
}

qint64 TDBCopyIn::End()
{
    EndLater();
    return Finish();
}

void TDBCopyIn::EndLater()
{
    if (!m_open)
        throw EDBError::client(dbmsg::notCopyIn());
    if (!m_conn.m_backend)
        throw EDBError::connection(dbmsg::connectionLost());
    flush();
    m_open = false;
    try {
        m_conn.m_backend->CopyInSendEnd();
    } catch (const EDBError &e) {
        m_conn.m_copying = false;
        throw answered(e);
    }
    m_ending = true;
}

EDBError TDBCopyIn::answered(const EDBError &raw)
{
    EDBError error = m_conn.callerError(raw, m_text);
    error.setTxOutcome(m_conn.endAnswer(true));
    return error;
}

qint64 TDBCopyIn::Finish()
{
    if (!m_ending)
        throw EDBError::client(dbmsg::notCopyIn());
    m_ending = false;
    m_conn.m_copying = false;
    if (!m_conn.m_backend)
        throw EDBError::connection(dbmsg::connectionLost());
    qint64 copied = 0;
    try {
        copied = m_conn.m_backend->CopyInResult();
    } catch (const EDBError &e) {
        throw answered(e);
    }
    m_conn.endAnswer(false);
    return copied;
}
