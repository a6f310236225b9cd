// The scripted fake server.
#include "platform/db/dbfake.h"

#include <QRegularExpression>

// Scripted rules stand in for a server, and the backend plays one statement at a time from them.
// The server object holds the rules, the status values and the log of received statements; the
// backend holds the transaction state and the result under way. Send picks the rule and, if it has
// no waits, calls finish at once; otherwise the first blocking Next does. finish settles the
// outcome as a step, and Next then turns the steps into events. Statements and rule texts both
// pass through FoldStatement, so they compare equal however they were laid out.
QString FoldStatement(const QString &sql)
{
    return sql.simplified();
}

// ---------------------------------------------------------------- answers

TDBFakeAnswer &TDBFakeAnswer::Columns(const QStringList &columns)
{
    m_columns.clear();
    for (const QString &column : columns) {
        TDBColumnDesc d;
        // The last colon splits name from type, so "a:b:int4" is a column "a:b" of type int4.
        const qsizetype colon = column.lastIndexOf(QLatin1Char(':'));
        d.name = colon < 0 ? column : column.left(colon);
        const TDBOid oid = colon < 0 ? 0 : BuiltinTypeOid(column.mid(colon + 1));
        // A type name that BuiltinTypeOid answers with 0 falls back to text, as a missing one
        // does.
        d.typeOid = oid ? oid : pgtype::Text;
        m_columns.append(d);
    }
    return *this;
}

TDBFakeAnswer &TDBFakeAnswer::Row(const QStringList &values)
{
    m_rows.append(values);
    return *this;
}

TDBFakeAnswer &TDBFakeAnswer::Rows(const QList<QStringList> &rows)
{
    m_rows.append(rows);
    return *this;
}

TDBFakeAnswer &TDBFakeAnswer::Affects(qint64 rows)
{
    // Zero is a real count here; only the initial -1 lets finish count the rows instead.
    m_affected = rows;
    return *this;
}

TDBFakeAnswer &TDBFakeAnswer::Fails(const QString &sqlState, const QString &message,
                                    const QString &detail, const QString &hint)
{
    EDBError e;
    e.setServerFields(QStringLiteral("ERROR"), sqlState, message, detail, hint, {});
    m_error = e;
    return *this;
}

TDBFakeAnswer &TDBFakeAnswer::Notice(const QString &message)
{
    m_notices.append(message);
    return *this;
}

TDBFakeAnswer &TDBFakeAnswer::Times(int count)
{
    // answerFor counts this down to 0, where the rule stops answering; a negative count is never
    // touched and so has no limit.
    m_left = count;
    return *this;
}

TDBFakeAnswer &TDBFakeAnswer::WithParams(const QStringList &values)
{
    m_params = values;
    return *this;
}

TDBFakeAnswer &TDBFakeAnswer::Waits(int asks)
{
    m_waits = asks;
    return *this;
}

// ---------------------------------------------------------------- server

TDBFakeServer::TDBFakeServer()
{
    m_status[QStringLiteral("client_encoding")] = QStringLiteral("UTF8");
    m_status[QStringLiteral("server_encoding")] = QStringLiteral("UTF8");
}

TDBFakeAnswer &TDBFakeServer::On(const QString &sql)
{
    // The list holds shared pointers, so the reference returned for chaining stays valid when
    // later rules make the list grow.
    auto answer = std::make_shared<TDBFakeAnswer>();
    answer->m_text = FoldStatement(sql);
    m_answers.append(answer);
    return *answer;
}

TDBFakeAnswer &TDBFakeServer::OnMatch(const QString &pattern)
{
    auto answer = std::make_shared<TDBFakeAnswer>();
    // The expression is searched for anywhere in the folded text; a pattern for the whole
    // statement needs its own anchors.
    answer->m_pattern = QRegularExpression(pattern);
    m_answers.append(answer);
    return *answer;
}

TDBFakeAnswer &TDBFakeServer::OnCheck(const QString &pattern)
{
    TDBFakeAnswer &answer = OnMatch(pattern);
    answer.m_check = true;
    return answer;
}

// The first rule in the order of scripting wins, and finding it spends one of its uses. With
// On(X).Once() followed by On(X), the first X gets the first rule and later ones the second; the
// other way round, the unlimited rule would hide the one after it.
TDBFakeAnswer *TDBFakeServer::answerFor(const QString &folded, const QStringList &params, bool check)
{
    for (const auto &answer : m_answers) {
        if (answer->m_left == 0 || answer->m_check != check)
            continue;
        const bool textMatches = answer->m_pattern
            ? answer->m_pattern->match(folded).hasMatch()
            : answer->m_text == folded;
        // Parameters are compared only for rules that set WithParams; a rule without them takes
        // any values.
        if (!textMatches || (answer->m_params && *answer->m_params != params))
            continue;
        if (answer->m_left > 0)
            --answer->m_left;
        // Spent rules stay in the list, so the backend can keep this pointer while the statement
        // waits.
        return answer.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- session side

TDBFakeBackend::TDBFakeBackend(std::shared_ptr<TDBFakeServer> server)
    : m_server(std::move(server))
{
}

QString TDBFakeBackend::ParameterStatus(const QString &name) const
{
    // Without a scripted value the major version is derived from the number: 150000 / 10000 gives
    // "15".
    if (name == QLatin1String("server_version"))
        return m_server->m_status.value(name, QString::number(m_server->m_version / 10000));
    return m_server->m_status.value(name);
}

// Transaction commands that were not scripted answer like a server would.
bool TDBFakeBackend::answerTransactionControl(const QString &folded)
{
    const QString word = folded.section(QLatin1Char(' '), 0, 0).toUpper();
    const QString second = folded.section(QLatin1Char(' '), 1, 1).toUpper();
    if (word == QLatin1String("BEGIN") || word == QLatin1String("START")) {
        // An unscripted SAVEPOINT or RELEASE reaches none of the assignments and leaves the state
        // as it is.
        m_tx = TDBTxStatus::InTransaction;
    } else if (word == QLatin1String("COMMIT") || word == QLatin1String("END")
               || ((word == QLatin1String("ROLLBACK") || word == QLatin1String("ABORT"))
                   && second != QLatin1String("TO"))) {
        m_tx = TDBTxStatus::Idle;
    } else if (word == QLatin1String("ROLLBACK")) {
        // This also leads out of Failed: after an error, ROLLBACK TO makes the transaction usable
        // again, while a plain ROLLBACK ends it above.
        m_tx = TDBTxStatus::InTransaction; // back to a savepoint
    } else if (word != QLatin1String("SAVEPOINT") && word != QLatin1String("RELEASE")) {
        return false;
    }
    m_step = Step::Complete;
    return true;
}

void TDBFakeBackend::Send(const TDBRequest &request)
{
    if (!m_open)
        throw EDBError::connection(dbmsg::connectionLost());
    const QString folded = FoldStatement(request.original);
    statementSending(request.cancellable);
    bool callerBefore = false;
    // Checks are judged before the statement is logged, because a check that fails ahead of the
    // caller's statement keeps it out of Received().
    m_checkError = failedCheck(request, callerBefore);
    if (!m_checkError || callerBefore) {
        m_server->m_received.append(folded);
        // The hook runs before the rule is looked up, so a rule it adds can still answer this
        // statement.
        if (m_server->m_onArrival)
            m_server->m_onArrival(folded);
    }
    m_columns.clear();
    m_rows.clear();
    m_row = -1;
    m_affected = 0;
    m_error = EDBError();
    m_pending = folded;
    // After a failed check no rule is looked up, so a Once() answer for the caller's statement is
    // not used up.
    m_answer = m_checkError ? nullptr : m_server->answerFor(folded, request.paramTexts);
    m_waitsLeft = m_answer ? m_answer->m_waits : 0;
    m_cancelled = false;
    m_step = Step::Idle;
    statementBegins(request.cancellable);
    if (m_waitsLeft == 0)
        finish();
}

// Walks the steps in order and stops at the first failing check, so later checks spend no uses.
// For the steps check, caller, failing check, callerBefore is true and the statement counts as
// received; with the failing check first it is false.
std::optional<EDBError> TDBFakeBackend::failedCheck(const TDBRequest &request, bool &callerBefore) const
{
    callerBefore = false;
    for (const TDBTextStep &step : request.steps) {
        if (step.role == TDBTextStep::Caller)
            callerBefore = true;
        if (step.role != TDBTextStep::Check)
            continue;
        const TDBFakeAnswer *check = m_server->answerFor(FoldStatement(m_codec.Decode(step.sql)), {}, true);
        // A check with no rule, or whose rule has no error, passes.
        if (check && check->m_error) {
            EDBError e = *check->m_error;
            e.setFailedCheck(true);
            e.setFailedUnit(step.unit);
            return e;
        }
    }
    return std::nullopt;
}

// The order of the tests decides which outcome wins: a cancel, then an aborted transaction, then a
// failed check, then transaction commands, and the scripted answer last.
void TDBFakeBackend::finish()
{
    statementEnds();
    const QString folded = m_pending;
    const TDBFakeAnswer *answer = m_answer;
    m_answer = nullptr;
    if (m_cancelled) {
        EDBError e;
        e.setServerFields(QStringLiteral("ERROR"), QStringLiteral("57014"),
                          QStringLiteral("canceling statement due to user request"), {}, {}, {});
        m_error = e;
        m_step = Step::Error;
        // As on a server, an error inside a transaction aborts it; outside one the state stays
        // Idle.
        if (m_tx == TDBTxStatus::InTransaction)
            m_tx = TDBTxStatus::Failed;
        return;
    }
    // An aborted transaction takes nothing but its end or a rollback to a savepoint.
    const QString word = folded.section(QLatin1Char(' '), 0, 0).toUpper();
    if (m_tx == TDBTxStatus::Failed && word != QLatin1String("ROLLBACK") && word != QLatin1String("ABORT")
        && word != QLatin1String("COMMIT") && word != QLatin1String("END")) {
        EDBError e;
        e.setServerFields(QStringLiteral("ERROR"), QStringLiteral("25P02"),
                          QStringLiteral("current transaction is aborted, commands ignored until end of "
                                         "transaction block"),
                          {}, {}, {});
        m_error = e;
        m_step = Step::Error;
        return;
    }
    if (m_checkError) {
        m_error = *m_checkError;
        m_step = Step::Error;
        if (m_tx == TDBTxStatus::InTransaction)
            m_tx = TDBTxStatus::Failed;
        return;
    }
    // A script that only makes a transaction command slow leaves its effect to the server.
    const bool onlyWaits = answer && !answer->m_error && answer->m_columns.isEmpty() && answer->m_notices.isEmpty()
        && answer->m_affected < 0;
    if (!answer || onlyWaits) {
        if (answerTransactionControl(folded))
            return;
    }
    if (!answer) {
        if (m_server->m_failUnscripted) {
            // This error is the layer's own and not a server's, so an open transaction is not
            // marked as failed.
            m_error = EDBError::client(dbmsg::fakeNoAnswer(folded));
            m_step = Step::Error;
        } else {
            m_step = Step::Complete;
        }
        return;
    }
    // Notices go out before the error is looked at, so a rule with both delivers both.
    for (const QString &notice : answer->m_notices) {
        TDBNotice n;
        n.severity = QStringLiteral("NOTICE");
        n.sqlState = QStringLiteral("00000");
        n.message = notice;
        deliverNotice(n);
    }
    if (answer->m_error) {
        m_error = *answer->m_error;
        m_step = Step::Error;
        if (m_tx == TDBTxStatus::InTransaction)
            m_tx = TDBTxStatus::Failed;
        return;
    }
    m_columns = answer->m_columns;
    m_rows = answer->m_rows;
    // Three scripted rows without Affects report 3; Affects(0) reports 0.
    m_affected = answer->m_affected >= 0 ? answer->m_affected : m_rows.size();
    // Without columns there is no row phase: scripted rows then only add to the count.
    m_step = m_columns.isEmpty() ? Step::Complete : Step::Columns;
}

// Each call gives one event; a result with two rows gives Columns, Row, Row, Complete, End. Waits
// are spent only by a blocking call, which runs through all of them unless a cancel comes in.
TDBEvent TDBFakeBackend::Next(bool wait)
{
    if (m_waitsLeft > 0) {
        if (!wait)
            return TDBEvent::WouldBlock;
        while (m_waitsLeft > 0 && !m_cancelled) {
            --m_waitsLeft;
            // The hook may lead to sendCancel, which sets m_cancelled and ends the loop. With
            // Waits(3) and a cancel on the second ask, one wait is left over.
            askWaitHookMayCancel();
        }
        // Drops the waits a cancel left over; otherwise the next call would finish the statement a
        // second time.
        m_waitsLeft = 0;
        finish();
    }
    switch (m_step) {
    case Step::Columns:
        m_step = Step::Rows;
        return TDBEvent::Columns;
    case Step::Rows:
        // m_row starts at -1, so the first step lands on row 0, the row StoreRow then reads.
        if (++m_row < m_rows.size())
            return TDBEvent::Row;
        m_step = Step::Complete;
        return Next(true);
    case Step::Complete:
        m_step = Step::End;
        return TDBEvent::Complete;
    case Step::Error:
        m_step = Step::End;
        return TDBEvent::Error;
    case Step::Idle:
    case Step::End:
        break;
    }
    m_step = Step::Idle;
    return TDBEvent::End;
}

// Valid only after Next has returned Row, since m_row must point into m_rows.
void TDBFakeBackend::StoreRow(TDBRowArena &arena, const char **row)
{
    dbrow::Values values;
    const QStringList &cells = m_rows[m_row];
    for (int c = 0; c < m_columns.size(); ++c) {
        // value() gives a null string past the end, so a row shorter than the columns is filled up
        // with NULL; an empty but not null string stays an empty value.
        const QString cell = cells.value(c);
        if (cell.isNull())
            values.append(std::nullopt);
        else
            values.append(m_codec.Encode(cell));
    }
    *row = dbrow::Build(arena, values);
}

// Looks at the text alone: it spends no use, logs nothing and does not consider Times or
// WithParams.
QList<TDBColumnDesc> TDBFakeBackend::Describe(const TDBRequest &request)
{
    const QString folded = FoldStatement(request.original);
    for (const auto &answer : m_server->m_answers) {
        const bool textMatches = answer->m_pattern ? answer->m_pattern->match(folded).hasMatch()
                                                   : answer->m_text == folded;
        if (textMatches)
            return answer->m_columns;
    }
    return {};
}
