// Queries: parameters, opening with records fetched on demand, navigation,
// bookmarks and the notifications of attached views.
#include "platform/db/dbquery.h"

#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <utility>

#include <unistd.h>

namespace {

// Records read without blocking after the one that was waited for, so that
// walking a large result does not wait for the server row by row.
constexpr int FetchBatch = 4096;
// Records of a small result, which arrive with its first ones: read ahead with them, it
// ends at once (its session free, its key looked up).
constexpr qsizetype SmallResult = 500;
constexpr quint32 NoPosition = std::numeric_limits<quint32>::max();
// Rows per FETCH from a query's cursor: few at first, for a quick first screen.
constexpr int FirstCursorBatch = 100;
constexpr int LargestCursorBatch = 10000;

} // namespace

TDBQuery::TDBQuery(QObject *parent)
    : QObject(parent)
{
}

TDBQuery::TDBQuery(TDBConnection *connection, QObject *parent)
    : QObject(parent)
{
    SetConnection(connection);
}

TDBQuery::~TDBQuery()
{
    try {
        Close();
    } catch (...) {
        // a destructor must not throw; closing failed because the session is gone
    }
    if (m_connection)
        m_connection->detach(this);
}

void TDBQuery::rebind(TDBConnection *connection)
{
    if (m_connection)
        m_connection->detach(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attach(this);
}

void TDBQuery::SetConnection(TDBConnection *connection)
{
    if (connection == Connection())
        return;
    if (m_connection) {
        Close();
        m_connection->detach(this);
    }
    m_connection = connection;
    if (m_connection)
        m_connection->attach(this);
}

TDBConnection &TDBQuery::connection() const
{
    if (!m_connection)
        throw EDBError::client(dbmsg::noConnectionObject());
    return *m_connection;
}

void TDBQuery::checkActive() const
{
    if (m_state == dsInactive)
        throw EDBError::client(dbmsg::datasetClosed());
}

// ---------------------------------------------------------------- statement

void TDBQuery::SetSQL(const QString &sql)
{
    Close();
    m_sql = sql;
    m_prepared = false;
    Prepare();
}

void TDBQuery::SetParamCreate(bool on)
{
    if (on == m_paramCreate)
        return;
    m_paramCreate = on;
    m_prepared = false;
    Prepare();
}

void TDBQuery::SetNumberedParams(bool on)
{
    if (on == m_numberedParams)
        return;
    m_numberedParams = on;
    m_prepared = false;
    Prepare();
}

void TDBQuery::Prepare()
{
    if (m_prepared)
        return;
    m_text = m_paramCreate ? ParseParams(m_sql, true, m_numberedParams) : TDBStatementText::Plain(m_sql);
    // Parameters that keep their name keep their value: callers bind values and
    // then still change the text (a trailing ";" removed, an ORDER BY added).
    std::vector<TDBParam> params;
    params.reserve(size_t(m_text.paramNames.size()));
    for (const QString &name : m_text.paramNames) {
        const auto old = std::find_if(m_params.begin(), m_params.end(),
                                      [&](const TDBParam &p) { return p.Name() == name; });
        params.push_back(old != m_params.end() ? *old : TDBParam(name));
    }
    m_params = std::move(params);
    m_kind = ClassifyStatement(m_sql);
    m_prepared = true;
}

TDBCommandKind TDBQuery::CommandKind()
{
    Prepare();
    return m_kind;
}

TDBParam *TDBQuery::FindParam(const QString &name)
{
    for (TDBParam &p : m_params)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TDBParam &TDBQuery::ParamByName(const QString &name)
{
    TDBParam *p = FindParam(name);
    if (!p)
        throw EDBError::client(dbmsg::unknownParam(name));
    return *p;
}

QStringList TDBQuery::ParamNames() const
{
    QStringList names;
    for (const TDBParam &p : m_params)
        names.append(p.Name());
    return names;
}

// ---------------------------------------------------------------- running

void TDBQuery::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

QList<TDBWireParam> TDBQuery::startRun(QStringList *trace)
{
    Close();
    // The program's own reads go where their road takes them, until the query is closed.
    if (TDBConnection *to = m_connection ? m_connection->routed() : nullptr) {
        TDBConnection *home = m_connection;
        rebind(to);
        m_home = home;
    }
    TDBConnection &conn = connection();
    Prepare();
    conn.checkUsable();
    QList<TDBWireParam> wire;
    const TDBTextCodec &codec = conn.backend().Codec();
    for (const TDBParam &p : m_params) {
        QString text;
        wire.append(p.Wire(codec, &text));
        trace->append(text);
    }
    return wire;
}

namespace {

// Statements a cursor can be declared for.
bool isPlainQuery(TDBCommandKind kind, const QString &sql)
{
    if (kind != skSelect)
        return false;
    const QString word = LeadingKeyword(sql);
    return word == QLatin1String("SELECT") || word == QLatin1String("WITH")
        || word == QLatin1String("TABLE") || word == QLatin1String("VALUES");
}

QString quotedCursor(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}


} // namespace

void TDBQuery::Open()
{
    if (!m_openBegun && !m_beginError)
        sendOpen();
    finishOpen();
}

void TDBQuery::BeginOpen()
{
    try {
        sendOpen();
        m_openBegun = true;
    } catch (const EDBError &e) {
        m_beginError = std::make_unique<EDBError>(e);
    }
}

void TDBQuery::sendOpen()
{
    QStringList trace;
    const QList<TDBWireParam> wire = startRun(&trace);
    TDBConnection &conn = *m_connection;
    m_codec.SetEncoding(conn.ClientEncoding());
    m_canModify = false;
    m_table.reset();
    m_updateTable.clear();
    m_described.clear();
    m_keyPending = false;
    m_pendingOid = 0;
    const bool plainQuery = isPlainQuery(m_kind, m_sql);
    // Inside a transaction a query reads through a cursor of its own, so that other
    // statements can run between its batches without first taking all its rows. A query in
    // a savepoint of its own (the user's transaction) streams as outside one: another
    // statement may stop it there, and the session goes back to the savepoint.
    const bool viaCursor = plainQuery && conn.TransactionStatus() == TDBTxStatus::InTransaction
        && conn.m_backend->SupportsCursors() && !m_catalogRead && !conn.ownReadsUndone()
        && !conn.guards(TransactionEffect(m_text.original), m_text.original);
    // The catalog's word holds for the same statement again while the session has sent
    // nothing of anyone's since that may have changed something (plain queries aside), in the
    // same transaction: a warm Run asks no more. (Another session's DDL meanwhile is not seen.)
    const bool stillLearned = m_writesLearned && m_sql == m_learnedSql && conn.m_changesSent == m_learnedChanges
        && conn.TransactionSerial() == m_learnedSerial;
    if (!stillLearned)
        m_writesLearned = false;
    if (!stillLearned && m_learnWrites && plainQuery && !m_catalogRead) {
        QList<TSQLRoutineName> calls;
        if (!StatementMayWrite(m_sql, true, &calls)) {
            learnWrites(calls);
            m_writesLearned = true;
        }
    }
    // Streamed rows name their table themselves; a cursor's may not, so a cursor learns
    // from the statement's description before it is declared.
    // Rows the program reads for itself (TDBConnection::TOwnReads) are never edited: their
    // description is not asked for either, which would leave its locks in the user's transaction.
    if (!m_readOnly && !m_home && conn.m_ownReads == 0 && !m_catalogRead && plainQuery) {
        if (m_deferKeys && !viaCursor)
            m_keyPending = true;
        else
            learnEditability(m_text, wire);
    }
    m_streamError.reset();
    m_rowsAffected = 0;
    m_lastId = 0;
    m_positions.clear();
    m_ids.clear();
    m_stopRequested = false;
    m_fetchStopped = false;
    m_stopCancelled = false;
    m_stopCommitted = false;
    // Rows shown without beginning the user's transaction (TDBConnection::TWithoutBegin) that
    // may be written while they are read (a view that calls a routine that writes) are the
    // user's work all the same: they begin it.
    const bool work = conn.m_withoutBegin > 0 && plainQuery && m_writesLearned && MayWrite();
    conn.takeSession(nullptr);
    if (viaCursor)
        openCursor(wire, trace);
    else
        openStream(wire, trace, work);
    if (m_writesLearned) {
        m_learnedSql = m_sql;
        m_learnedChanges = conn.m_changesSent;
        m_learnedSerial = conn.TransactionSerial();
    }
}

void TDBQuery::finishOpen()
{
    m_openBegun = false;
    if (m_beginError) {
        const EDBError error = *m_beginError;
        m_beginError.reset();
        throw error;
    }
    // Wait for the first record (or the end), then hand over: the rest comes as the
    // dataset moves.
    bool more = true;
    while (m_streaming && !m_cursorMode && m_rows.empty())
        readEvent(true, &more);
    // The session was closed from the wait hook, and this query with it.
    if (m_state == dsInactive)
        throw EDBError::connection(dbmsg::connectionLost());
    if (m_streamError && m_rows.empty()) {
        const EDBError error = *m_streamError;
        m_state = dsInactive;
        m_fields.clear();
        m_streamError.reset();
        throw error;
    }
    m_cur = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    if (m_disabled)
        m_missedActive = true;
    else
        emit activeChanged(true);
}

void TDBQuery::openStream(const QList<TDBWireParam> &wire, const QStringList &trace, bool work)
{
    TDBConnection &conn = *m_connection;
    conn.takeSession(this);
    TDBConnection::TSend how;
    how.undo = m_catalogRead;
    how.work = work;
    try {
        conn.send(m_text, wire, trace, how);
    } catch (...) {
        conn.releaseSession(this);
        throw;
    }
    m_cursorMode = false;
    m_streaming = true;
    m_state = dsBrowse;
}

void TDBQuery::openCursor(const QList<TDBWireParam> &wire, const QStringList &trace)
{
    TDBConnection &conn = *m_connection;
    const QString name = conn.nextCursorName();
    // A holdable cursor outlives the commit of its transaction; the rows it has not
    // given yet are kept on the server, not here.
    const QString prefix = QStringLiteral("DECLARE ") + quotedCursor(name)
        + QStringLiteral(" NO SCROLL CURSOR WITH HOLD FOR ");
    TDBStatementText declare = m_text;
    declare.server = prefix + m_text.server;
    for (TDBStatementText::Edit &e : declare.edits)
        e.serverStart += int(prefix.size());
    declare.edits.prepend({0, int(prefix.size()), 0, 0});
    conn.run(declare, wire, trace, {});
    m_cursor = name;
    m_cursorHeld = false;
    m_cursorInDoubt = false;
    m_cursorMode = true;
    m_streaming = true;
    m_state = dsBrowse;
    m_fetchSize = FirstCursorBatch;
    fetchCursorBatch();
}

void TDBQuery::storeRow(TDBBackend &backend)
{
    const char *row = nullptr;
    backend.StoreRow(m_arena, &row);
    m_rows.append(row);
    ++m_lastId;
    if (!m_positions.empty()) {
        m_positions.push_back(quint32(m_rows.size() - 1));
        m_ids.push_back(m_lastId);
    }
    if (qint64(m_arena.BytesReserved()) > m_fetchLimit)
        m_stopRequested = true;
}

void TDBQuery::fetchCursorBatch()
{
    if (!cursorStillOpen())
        return;
    TDBConnection &conn = *m_connection;
    conn.takeSession(this);
    const qsizetype before = qsizetype(m_rows.size());
    TDBConnection::TSend fetch;
    fetch.singleRow = false;
    fetch.housekeeping = true;
    fetch.usersRows = true;
    conn.send(TDBStatementText::Plain(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(m_fetchSize).arg(quotedCursor(m_cursor))),
              {}, {}, fetch);
    // The fetch runs the user's statement on: where it fails the transaction, the
    // statement to name is the user's, not our FETCH.
    if (conn.m_statusAtSend == TDBTxStatus::InTransaction)
        conn.m_lastSound = m_text.original;
    TDBBackend &backend = *conn.m_backend;
    std::optional<EDBError> error;
    for (TDBEvent event = backend.Next(true); event != TDBEvent::End; event = backend.Next(true)) {
        if (event == TDBEvent::Columns && m_fields.empty())
            buildFields(backend.Columns());
        else if (event == TDBEvent::Row)
            storeRow(backend);
        else if (event == TDBEvent::Error && !error)
            error = backend.LastError();
    }
    conn.releaseSession(this);
    const TDBTxOutcome outcome = conn.endAnswer(error.has_value(), error ? &*error : nullptr);
    if (error) {
        error->setTxOutcome(outcome);
        // The rows not read are lost to this result, whatever the reason: it says so.
        // A cursor the server has closed after all just has no more rows for us: our
        // own fetch is not the caller's statement.
        if (IsHousekeepingNoiseError(error->Message())) {
            cursorEnded();
            return;
        }
        m_streaming = false;
        m_fetchStopped = true;
        m_streamError = std::make_unique<EDBError>(*error);
        closeCursor();
        return;
    }
    if (qsizetype(m_rows.size()) - before < m_fetchSize) {
        m_streaming = false;
        m_rowsAffected = qint64(m_rows.size());
        closeCursor();
        return;
    }
    m_fetchSize = std::min(m_fetchSize * 4, LargestCursorBatch);
}

bool TDBQuery::cursorStillOpen()
{
    TDBConnection &conn = *m_connection;
    if (!conn.Connected()) {
        cursorEnded();
        return false;
    }
    // The statements before, another query's rows included, are done with first: what
    // they did to the transaction decides.
    conn.takeSession(nullptr);
    conn.settleCursors();
    // In a failed transaction the server answers nothing but its refusal, and a later
    // rollback to a savepoint may still keep the cursor.
    if (m_cursorInDoubt && conn.TransactionStatus() != TDBTxStatus::Failed) {
        m_cursorInDoubt = false;
        if (!conn.cursorExists(m_cursor))
            cursorEnded();
    }
    return !m_cursor.isEmpty();
}

void TDBQuery::cursorEnded()
{
    m_cursor.clear();
    m_cursorInDoubt = false;
    if (!m_streaming)
        return;
    m_streaming = false;
    m_fetchStopped = true;
    m_arena.Settle();
    // Told once the session's statement under way is over: views that read the news
    // may ask for records at once.
    QMetaObject::invokeMethod(this, [this] {
        if (Active())
            notify(&TDBQuery::dataSetChanged);
    }, Qt::QueuedConnection);
}

void TDBQuery::closeCursor()
{
    if (m_cursor.isEmpty() || !m_connection)
        return;
    try {
        if (!cursorStillOpen())
            return;
    } catch (const EDBError &e) {
        qWarning("closing cursor %s: %s", qPrintable(m_cursor), e.what());
        m_cursor.clear();
        return;
    }
    const QString name = m_cursor;
    m_cursor.clear();
    try {
        m_connection->runBookkeeping(QStringLiteral("CLOSE ") + quotedCursor(name), true);
    } catch (const EDBError &e) {
        // The dataset is closed either way; a cursor the session cannot close now (a
        // failed transaction, a lost connection) ends with its transaction or session.
        qWarning("closing cursor %s: %s", qPrintable(name), e.what());
    }
}

void TDBQuery::ExecSQL()
{
    QStringList trace;
    const QList<TDBWireParam> wire = startRun(&trace);
    m_rowsAffected = m_connection->run(m_text, wire, trace, {});
}

void TDBQuery::Close()
{
    // Closed, a query read on the session of the program's own reads is its session's again.
    const auto home = qScopeGuard([this] {
        if (TDBConnection *home = std::exchange(m_home, nullptr))
            rebind(home);
    });
    m_beginError.reset();
    // A begun open was never announced to the views.
    const bool announced = !std::exchange(m_openBegun, false);
    if (m_state == dsInactive)
        return;
    if (announced && !std::exchange(m_closing, true)) {
        const auto closing = qScopeGuard([this] { m_closing = false; });
        emit aboutToClose();
        // A handler that closed the query itself left nothing to close.
        if (m_state == dsInactive)
            return;
    }
    if (m_streaming)
        abandonStream();
    m_buffer.clear();
    m_changed.clear();
    m_modified = false;
    m_editAt = -1;
    m_state = dsInactive;
    if (announced) {
        if (m_disabled)
            m_missedActive = true;
        else
            emit activeChanged(false);
    }
    m_fields.clear();
    m_rows = {};
    m_positions = {};
    m_ids = {};
    m_lastId = 0;
    m_arena.Clear();
    m_cur = -1;
    m_bof = m_eof = true;
    m_canModify = false;
    m_keyPending = false;
    m_pendingOid = 0;
    m_table.reset();
    m_updateTable.clear();
}

void TDBQuery::readEvent(bool wait, bool *more)
{
    TDBBackend &backend = *m_connection->m_backend;
    *more = true;
    switch (backend.Next(wait)) {
    case TDBEvent::WouldBlock:
        *more = false;
        break;
    case TDBEvent::Columns:
        if (m_fields.empty())
            buildFields(backend.Columns());
        break;
    case TDBEvent::Row:
        if (!m_discarding)
            storeRow(backend);
        break;
    case TDBEvent::Complete:
        m_rowsAffected = backend.RowsAffected();
        break;
    case TDBEvent::Error:
        if (!m_streamError)
            m_streamError = std::make_unique<EDBError>(
                m_connection->callerError(backend.LastError(), m_text));
        // The rows after the error never come.
        if (!m_discarding && !m_rows.empty()) {
            m_fetchStopped = true;
            // Esc during a wait for the rows cancelled the statement: a stop too, and what
            // the statement did goes back with it.
            if (m_streamError->IsCancelled())
                m_stopCancelled = true;
        }
        break;
    case TDBEvent::End: {
        m_streaming = false;
        m_connection->releaseSession(this);
        *more = false;
        // The statement's savepoint goes, or the session goes back to it.
        std::optional<EDBError> error;
        if (m_streamError)
            error = *m_streamError;
        TDBTxOutcome outcome = TDBTxOutcome::None;
        error = m_connection->endAnswer(std::move(error), &outcome);
        if (error)
            m_streamError = std::make_unique<EDBError>(*error);
        else if (m_discarding && outcome == TDBTxOutcome::Undone)
            m_stopCancelled = true; // stopped after the server had run it to its end
        break;
    }
    }
}

bool TDBQuery::fetchTo(qsizetype count)
{
    if (qsizetype(m_rows.size()) >= count)
        return true;
    const bool stoppedBefore = m_fetchStopped;
    qsizetype reported = qsizetype(m_rows.size());
    const auto goOn = [&] {
        if (m_stopRequested)
            return false;
        if (m_fetchProgress && qsizetype(m_rows.size()) - reported >= FetchBatch) {
            reported = qsizetype(m_rows.size());
            if (!m_fetchProgress(reported))
                m_stopRequested = true;
        }
        return !m_stopRequested;
    };
    if (m_streaming && m_cursorMode) {
        if (m_connection->Connected())
            m_connection->checkUsable();
        while (m_streaming && qsizetype(m_rows.size()) < count && goOn())
            fetchCursorBatch();
    } else if (m_streaming) {
        m_connection->checkUsable();
        bool more = true;
        const qsizetype asked = count - qsizetype(m_rows.size());
        while (m_streaming && qsizetype(m_rows.size()) < count && goOn())
            readEvent(true, &more);
        // Records already on their way are taken with them: as many again as were asked
        // for, or a small result whole, a batch at most. A view of a large result paints
        // its first screen without first reading thousands of records.
        readArrived(std::min<qsizetype>(FetchBatch, m_smallAhead ? std::max(asked, SmallResult) : asked));
    }
    if (m_stopRequested && m_streaming)
        StopFetch();
    if (!m_streaming)
        m_arena.Settle();
    if (qsizetype(m_rows.size()) < count && m_streamError) {
        const EDBError error = *m_streamError;
        m_streamError.reset();
        // A read that failed (a lost connection) still ended the result: its views say so.
        if (m_fetchStopped && !stoppedBefore)
            notify(&TDBQuery::dataSetChanged);
        throw error;
    }
    return qsizetype(m_rows.size()) >= count;
}

void TDBQuery::readArrived(qsizetype records)
{
    bool more = true;
    for (qsizetype i = 0; m_streaming && !m_stopRequested && i < records; ++i) {
        readEvent(false, &more);
        if (!more)
            break;
    }
}

bool TDBQuery::ReadArrived()
{
    checkActive();
    if (m_smallAhead || !m_streaming || m_cursorMode)
        return false;
    // Not from inside a wait of the session's own: once it is over.
    if (m_connection && m_connection->Waiting())
        return true;
    const qsizetype before = qsizetype(m_rows.size());
    readArrived(SmallResult);
    if (!m_streaming)
        m_arena.Settle();
    if (qsizetype(m_rows.size()) != before || !m_streaming)
        notify(&TDBQuery::dataSetChanged);
    return m_streaming && !m_stopRequested && qsizetype(m_rows.size()) < SmallResult;
}

void TDBQuery::yieldSession()
{
    if (m_stopWhenOvertaken && !m_cursorMode && isPlainQuery(m_kind, m_sql))
        StopFetch();
    else
        finishStream();
}

void TDBQuery::finishStream()
{
    bool more = true;
    while (m_streaming)
        readEvent(true, &more);
    m_arena.Settle();
    notify(&TDBQuery::dataSetChanged);
}

void TDBQuery::abandonStream()
{
    if (m_cursorMode) {
        m_streaming = false;
        m_arena.Settle();
        closeCursor();
        return;
    }
    // What is already there is read and dropped; if the server is still sending a
    // read made outside any transaction, it is asked to stop. Anything else is read to
    // its end: a cancel would roll back a write whose returned rows were left unread,
    // or abort the transaction the statement runs in. Whatever the abandoned statement
    // reports after that is the layer's own business, not the caller's.
    const bool cancels = StopCancels();
    // A savepoint of the query's own makes the cancel as harmless as outside a transaction:
    // the session goes back to it, also when the server ran the statement to its end before
    // the cancel came (or before the stop, its rows still on their way).
    if (cancels && m_connection->m_guard.set)
        m_connection->m_guard.stopped = true;
    const bool ownTransaction = cancels && !m_connection->m_guard.set;
    m_discarding = true;
    try {
        bool more = true;
        while (m_streaming && more)
            readEvent(false, &more);
        if (m_streaming) {
            if (cancels)
                m_connection->m_backend->RequestCancel();
            while (m_streaming)
                readEvent(true, &more);
        }
        // The statement ended in an error, so what it did went back: the cancel here, Esc
        // during a wait for its rows (which cancelled it before the stop it also asked for
        // came here) or its own failure while the rest was dropped. Without one, outside a
        // transaction the server committed what it did.
        if (m_streamError)
            m_stopCancelled = true;
        else
            m_stopCommitted = ownTransaction && m_connection->Connected()
                && m_connection->TransactionStatus() == TDBTxStatus::Idle;
    } catch (const EDBError &) {
        m_streaming = false;
        if (m_connection)
            m_connection->releaseSession(this);
    }
    m_discarding = false;
    m_streamError.reset();
    m_arena.Settle();
}

qint64 TDBQuery::DefaultFetchLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<qint64>::max();
    return qint64(pages) * qint64(pageSize) / 4;
}

bool TDBQuery::MayWrite(bool locksToo) const
{
    // What the catalog was asked about holds no lock either.
    if (!m_writesLearned)
        return StatementMayWrite(m_sql, locksToo);
    return m_readsWriting || readsWriting();
}

void TDBQuery::learnWrites(const QList<TSQLRoutineName> &calls)
{
    m_readsWriting = false;
    m_reachedFrom.clear();
    m_reachedWrites = false;
    const QStringList names = RelationNames(m_sql);
    if (names.isEmpty() && calls.isEmpty())
        return;
    // A failed transaction refuses the query too: nothing of it will run.
    if (m_connection->TransactionStatus() == TDBTxStatus::Failed)
        return;
    // Each name goes as the query wrote it, for the server to resolve on the session's own
    // search path, as the query will. A routine the query calls is known by its name alone, its
    // overloads and its namesakes in other schemas of the path taken with it. A relation
    // without storage of its own (a view; a partitioned or foreign table) runs something when
    // read, and so does one whose row security applies to this user: both told by the server's
    // caches, without planning a read of its catalog. Most queries read tables with neither
    // rules nor row security and call nothing of the database's: for them this small question,
    // one exchange, is the whole answer; for the others what their rules and policies reach is
    // asked only when a stop or a second run needs to know (readsWriting()).
    QStringList parts;
    QVariantList params;
    if (!calls.isEmpty()) {
        QStringList schemas;
        QStringList routines;
        for (const TSQLRoutineName &call : calls) {
            schemas.append(call.schema);
            routines.append(call.name);
        }
        parts.append(QStringLiteral(
            "EXISTS (SELECT FROM ROWS FROM (pg_catalog.unnest(:SCHEMAS::text[]),"
            " pg_catalog.unnest(:ROUTINES::text[])) c(nsp, name)"
            " JOIN pg_catalog.pg_proc f ON f.proname = c.name"
            " JOIN pg_catalog.pg_namespace s ON s.oid = f.pronamespace AND (c.nsp = '' OR s.nspname = c.nsp)"
            " WHERE f.provolatile = 'v')::text"));
        params << TextArrayLiteral(schemas) << TextArrayLiteral(routines);
    }
    if (!names.isEmpty()) {
        const auto runsSomething = [](const QString &r) {
            return QStringLiteral("CASE WHEN %1 IS NOT NULL AND (pg_catalog.pg_relation_filenode(%1) IS NULL"
                                  " OR pg_catalog.row_security_active(%1)) THEN %1::pg_catalog.oid END")
                .arg(r);
        };
        // A few names go one by one, which the server reads quickest on a fresh session; a long
        // list (a table's many columns) goes as one array.
        constexpr qsizetype kOneByOne = 16;
        if (names.size() <= kOneByOne) {
            QStringList resolved;
            QStringList tests;
            for (qsizetype i = 0; i < names.size(); ++i) {
                resolved.append(QStringLiteral("pg_catalog.to_regclass(:N%1::text) AS r%1").arg(i));
                tests.append(runsSomething(QStringLiteral("s.r%1").arg(i)));
                params << names[i];
            }
            parts.append(QStringLiteral("(SELECT pg_catalog.array_remove(ARRAY[%1], NULL) FROM (SELECT %2) s)::text")
                             .arg(tests.join(QStringLiteral(", ")), resolved.join(QStringLiteral(", "))));
        } else {
            parts.append(QStringLiteral("ARRAY(SELECT %1 FROM pg_catalog.unnest(ARRAY(SELECT pg_catalog.to_regclass(n)"
                                        " FROM pg_catalog.unnest(:NAMES::text[]) n)) r WHERE %1 IS NOT NULL)::text")
                             .arg(runsSomething(QStringLiteral("r"))));
            params << TextArrayLiteral(names);
        }
    }
    try {
        const QList<QStringList> rows =
            m_connection->select(QStringLiteral("SELECT ") + parts.join(QStringLiteral(", ")), params, true);
        if (rows.isEmpty() || rows[0].size() != parts.size()) {
            m_readsWriting = true;
            return;
        }
        if (!calls.isEmpty() && rows[0].constFirst() != QLatin1String("false")) {
            m_readsWriting = true;
            return;
        }
        if (!names.isEmpty() && rows[0].constLast() != QLatin1String("{}"))
            m_reachedFrom = rows[0].constLast();
    } catch (const EDBError &e) {
        if (e.IsConnectionLost() || e.IsCancelled())
            throw;
        // A name the server could not read as one: nothing known, so it may.
        m_readsWriting = true;
    }
}

bool TDBQuery::readsWriting() const
{
    if (m_reachedFrom.isEmpty())
        return m_reachedWrites;
    TDBConnection *session = m_connection;
    if (!session || !session->Connected())
        return true;
    // The relations go by their oids: the second session, where the road may go while this
    // query still streams, needs neither this session's search path nor its role. What it
    // cannot see is a change the user's open transaction made of the catalog: then nothing
    // is known.
    const TDBConnection::TOwnReads own(session);
    TDBConnection *asked = session->routed() ? session->routed() : session;
    if (asked != session && session->InTransaction() && session->TransactionMayHaveChanged())
        return true;
    // Views read what their rules read, views in turn; a table applies its policies. Each is
    // followed by the relations its stored trees name, looked up by its relation's index, and
    // what the trees call is read from them, the server's own routines too (those are not
    // recorded as dependencies), an operator by the routine it stands for: a view over
    // nextval() writes when it is read.
    static const QString trees = QStringLiteral(
        "LATERAL (SELECT w.ev_action::text FROM pg_catalog.pg_rewrite w WHERE w.ev_class = rel.oid"
        " UNION ALL SELECT pg_catalog.concat(p.polqual::text, p.polwithcheck::text) FROM pg_catalog.pg_policy p"
        " WHERE p.polrelid = rel.oid) o(t)");
    static const QString question = QStringLiteral(
        "WITH RECURSIVE rel(oid) AS ("
        " SELECT pg_catalog.unnest(:OIDS::pg_catalog.oid[])"
        " UNION SELECT m[1]::pg_catalog.oid FROM rel, %1, pg_catalog.regexp_matches(o.t, ':relid ([0-9]+)', 'g') m)"
        " SELECT EXISTS (SELECT FROM rel, %1,"
        "  pg_catalog.regexp_matches(o.t, ':(funcid|opno|aggfnoid|winfnoid) ([0-9]+)', 'g') m"
        "  JOIN pg_catalog.pg_proc f ON f.oid = CASE WHEN m[1] = 'opno'"
        "   THEN (SELECT op.oprcode::pg_catalog.oid FROM pg_catalog.pg_operator op WHERE op.oid = m[2]::pg_catalog.oid)"
        "   ELSE m[2]::pg_catalog.oid END"
        "  WHERE f.provolatile = 'v')::text").arg(trees);
    try {
        const QList<QStringList> rows = asked->select(question, {m_reachedFrom}, true);
        m_reachedWrites = rows.isEmpty() || rows[0].value(0) != QLatin1String("false");
    } catch (const EDBError &) {
        // Nothing known (the session lost, the read stopped): so it may.
        return true;
    }
    m_reachedFrom.clear();
    return m_reachedWrites;
}

bool TDBQuery::StopCancels() const
{
    return m_streaming && !m_cursorMode && m_connection
        && (m_connection->m_statusAtSend == TDBTxStatus::Idle || m_connection->m_guard.set)
        && isPlainQuery(m_kind, m_sql);
}

bool TDBQuery::StopSurelyUndoes() const
{
    return StopCancels() && m_connection->m_guard.set;
}

void TDBQuery::StopFetch()
{
    m_stopRequested = false;
    if (!m_streaming)
        return;
    abandonStream();
    m_fetchStopped = true;
    notify(&TDBQuery::dataSetChanged);
}

bool TDBQuery::FetchTo(qsizetype count)
{
    checkActive();
    // A view painted while the session waits on a statement shows what is there; the
    // rest comes when it asks again afterwards.
    if (m_connection && m_connection->Waiting())
        return qsizetype(m_rows.size()) >= count;
    const qsizetype before = qsizetype(m_rows.size());
    const bool all = fetchTo(count);
    if (qsizetype(m_rows.size()) != before)
        notify(&TDBQuery::dataSetChanged);
    return all;
}

void TDBQuery::FetchAll()
{
    checkActive();
    // The views are told of the records read, as FetchTo tells them: a grid would otherwise
    // offer only the rows it had.
    const qsizetype before = qsizetype(m_rows.size());
    fetchTo(std::numeric_limits<qsizetype>::max());
    if (qsizetype(m_rows.size()) != before)
        notify(&TDBQuery::dataSetChanged);
}

// ---------------------------------------------------------------- fields

void TDBQuery::buildFields(const QList<TDBColumnDesc> &columns)
{
    m_fields.clear();
    for (int i = 0; i < columns.size(); ++i) {
        const TDBColumnDesc &d = columns[i];
        auto field = std::unique_ptr<TDBField>(new TDBField(this, i));
        field->m_name = d.name;
        field->m_typeOid = d.typeOid;
        field->m_typeMod = d.typeMod;
        field->m_type = TypeKindOf(d.typeOid, d.typeMod);
        // A cursor's rows may not name their table; the statement's description does.
        const bool described = m_described.size() == columns.size();
        field->m_tableOid = described ? m_described[i].tableOid : d.tableOid;
        field->m_tableColumn = described ? m_described[i].tableColumn : d.tableColumn;
        field->m_displayWidth = DefaultDisplayWidth(field->m_type);
        field->m_alignment = IsNumericKind(field->m_type.kind) ? Qt::AlignRight : Qt::AlignLeft;
        m_fields.push_back(std::move(field));
    }
    if (m_keyPending && m_pendingOid == 0) {
        m_pendingOid = singleTableOf(m_described.size() == columns.size() ? m_described : columns);
        m_keyPending = m_pendingOid != 0; // columns of no table or of two: read-only
    }
    applyTableInfo();
}

TDBField *TDBQuery::FindField(const QString &name) const
{
    for (const auto &f : m_fields)
        if (f->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TDBField *TDBQuery::Fields(int index) const
{
    // An answer with fewer columns than the caller reads (a changed query, a closed set)
    // is an error, never a read past the list.
    if (index < 0 || size_t(index) >= m_fields.size())
        throw EDBError::client(dbmsg::unknownField(QString::number(index + 1)));
    return m_fields[size_t(index)].get();
}

TDBField *TDBQuery::FieldByName(const QString &name) const
{
    TDBField *f = FindField(name);
    if (!f)
        throw EDBError::client(dbmsg::unknownField(name));
    return f;
}

QStringList TDBQuery::FieldNames() const
{
    QStringList names;
    for (const auto &f : m_fields)
        names.append(f->m_name);
    return names;
}

QByteArrayView TDBQuery::cell(qsizetype index, int column) const
{
    if (index == m_editAt && m_state != dsBrowse) {
        const auto &v = m_buffer[column];
        return v ? QByteArrayView(*v) : QByteArrayView();
    }
    const char *row = m_rows[index];
    if (!row)
        return {};
    return dbrow::Cell(row, int(m_fields.size()), column);
}

bool TDBQuery::cellIsNull(qsizetype index, int column) const
{
    if (index < 0 || index >= qsizetype(m_rows.size()))
        return true;
    if (index == m_editAt && m_state != dsBrowse)
        return !m_buffer[column].has_value();
    const char *row = m_rows[index];
    return !row || dbrow::IsNull(row, column);
}

// ---------------------------------------------------------------- navigation

void TDBQuery::notify(void (TDBQuery::*signal)())
{
    if (m_disabled) {
        m_missedChange = true;
        return;
    }
    (this->*signal)();
}

void TDBQuery::afterMove()
{
    notify(&TDBQuery::dataSetScrolled);
}

void TDBQuery::First()
{
    checkActive();
    CheckBrowseMode();
    fetchTo(1);
    m_cur = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    afterMove();
}

void TDBQuery::Last()
{
    checkActive();
    CheckBrowseMode();
    FetchAll();
    m_cur = qsizetype(m_rows.size()) - 1;
    m_bof = m_rows.empty();
    m_eof = true;
    afterMove();
}

void TDBQuery::Next()
{
    checkActive();
    CheckBrowseMode();
    if (m_cur + 1 < qsizetype(m_rows.size()) || fetchTo(m_cur + 2)) {
        ++m_cur;
        m_bof = false;
        m_eof = false;
        afterMove();
    } else {
        m_eof = true;
        m_bof = m_rows.empty();
    }
}

void TDBQuery::Prior()
{
    checkActive();
    CheckBrowseMode();
    if (m_cur > 0) {
        --m_cur;
        m_bof = false;
        m_eof = false;
        afterMove();
    } else {
        m_bof = true;
        m_eof = m_rows.empty();
    }
}

int TDBQuery::MoveBy(int distance)
{
    checkActive();
    const qsizetype from = m_cur;
    if (distance > 0) {
        for (int i = 0; i < distance && !m_eof; ++i) {
            Next();
        }
    } else {
        for (int i = 0; i > distance && !m_bof; --i)
            Prior();
    }
    return int(m_cur - from);
}

void TDBQuery::SetRecNo(int recNo)
{
    checkActive();
    CheckBrowseMode();
    fetchTo(recNo);
    if (m_rows.empty())
        return;
    m_cur = std::clamp<qsizetype>(recNo - 1, 0, qsizetype(m_rows.size()) - 1);
    m_bof = false;
    m_eof = false;
    afterMove();
}

// ---------------------------------------------------------------- bookmarks

qsizetype TDBQuery::indexOfKey(quint64 id) const
{
    if (id == 0 || id > m_lastId)
        return -1;
    if (m_positions.empty())
        return qsizetype(id - 1) < qsizetype(m_rows.size()) ? qsizetype(id - 1) : -1;
    const quint32 at = m_positions[size_t(id - 1)];
    return at == NoPosition ? -1 : qsizetype(at);
}

void TDBQuery::buildPositions()
{
    if (!m_positions.empty() || m_lastId == 0)
        return;
    // Until now every record was a fetched one in fetch order.
    m_positions.resize(size_t(m_lastId));
    m_ids.resize(size_t(m_lastId));
    for (size_t i = 0; i < m_positions.size(); ++i) {
        m_positions[i] = quint32(i);
        m_ids[i] = quint64(i + 1);
    }
}

void TDBQuery::renumberFrom(qsizetype at)
{
    for (size_t i = size_t(at); i < m_ids.size(); ++i)
        m_positions[size_t(m_ids[i] - 1)] = quint32(i);
}

void TDBQuery::insertSlot(qsizetype at)
{
    buildPositions();
    m_rows.insert(at, nullptr);
    m_ids.insert(m_ids.begin() + at, ++m_lastId);
    m_positions.push_back(quint32(at));
    renumberFrom(at);
}

void TDBQuery::eraseSlot(qsizetype at)
{
    buildPositions();
    m_positions[size_t(m_ids[size_t(at)] - 1)] = NoPosition;
    m_rows.remove(at);
    m_ids.erase(m_ids.begin() + at);
    renumberFrom(at);
}

TDBBookmark TDBQuery::GetBookmark() const
{
    if (m_cur < 0 || m_cur >= qsizetype(m_rows.size()))
        return {};
    return TDBBookmark(idAt(m_cur));
}

TDBBookmark TDBQuery::BookmarkAt(int recNo) const
{
    if (recNo < 1 || recNo > qsizetype(m_rows.size()))
        return {};
    return TDBBookmark(idAt(recNo - 1));
}

int TDBQuery::RecNoOf(const TDBBookmark &bookmark) const
{
    return int(indexOfKey(bookmark.Key()) + 1);
}

bool TDBQuery::BookmarkValid(const TDBBookmark &bookmark) const
{
    return !bookmark.IsNull() && Active() && indexOfKey(bookmark.Key()) >= 0;
}

void TDBQuery::GotoBookmark(const TDBBookmark &bookmark)
{
    checkActive();
    CheckBrowseMode();
    const qsizetype index = bookmark.IsNull() ? -1 : indexOfKey(bookmark.Key());
    if (index < 0)
        throw EDBError::client(dbmsg::invalidBookmark());
    m_cur = index;
    m_bof = false;
    m_eof = false;
    afterMove();
}

int TDBQuery::CompareBookmarks(const TDBBookmark &a, const TDBBookmark &b) const
{
    if (a.Key() == b.Key())
        return 0;
    // By position; bookmarks of deleted records sort first, among themselves by id.
    const qsizetype pa = indexOfKey(a.Key());
    const qsizetype pb = indexOfKey(b.Key());
    if (pa != pb)
        return pa < pb ? -1 : 1;
    return a.Key() < b.Key() ? -1 : 1;
}

// ---------------------------------------------------------------- views

void TDBQuery::DisableControls()
{
    ++m_disabled;
}

void TDBQuery::EnableControls()
{
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    const bool active = m_missedActive;
    const bool changed = m_missedChange;
    m_missedActive = m_missedChange = false;
    if (active)
        emit activeChanged(Active());
    else if (changed)
        emit dataSetChanged();
}
