// libpq session: connect, send, read results row by row, cancel, notices.
#include "platform/db/dbpgbackend.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QVarLengthArray>
#include <condition_variable>
#include <cstring>
#include <libpq-fe.h>
#include <mutex>
#include <optional>
#include <netdb.h>
#include <arpa/inet.h>
#include <poll.h>
#include <thread>
#include <utility>

namespace {

constexpr int PollSliceMs = 50;
// How long a send waits for an earlier cancel request to reach the server.
constexpr int CancelSettleMs = 10000;

QString trimmedMessage(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

// Waits until the socket is ready for `events` or the slice is over.
void pollSocket(int socket, short events, int timeoutMs)
{
    if (socket < 0)
        return;
    pollfd p{socket, events, 0};
    ::poll(&p, 1, timeoutMs);
}

// One diagnostic field of an error or notice; empty when the server sent none.
QString diagField(const pg_result *result, int code, const TDBTextCodec &codec)
{
    const char *v = PQresultErrorField(result, code);
    return v ? codec.DecodeLenient(v) : QString();
}

QList<TDBColumnDesc> columnsOf(const pg_result *result, const TDBTextCodec &codec)
{
    QList<TDBColumnDesc> columns;
    const int n = PQnfields(result);
    columns.reserve(n);
    for (int c = 0; c < n; ++c) {
        TDBColumnDesc d;
        d.name = codec.DecodeLenient(PQfname(result, c));
        d.typeOid = PQftype(result, c);
        d.typeMod = PQfmod(result, c);
        d.tableOid = PQftable(result, c);
        d.tableColumn = PQftablecol(result, c);
        columns.append(d);
    }
    return columns;
}

QString severityOf(const pg_result *result, const TDBTextCodec &codec)
{
    const QString severity = diagField(result, PG_DIAG_SEVERITY_NONLOCALIZED, codec);
    return severity.isEmpty() ? diagField(result, PG_DIAG_SEVERITY, codec) : severity;
}

// A host that libpq would look up by name: not a socket folder, not an address.
bool needsLookup(const QByteArray &host)
{
    if (host.isEmpty() || host.startsWith('/') || host.startsWith('@'))
        return false;
    in6_addr address{};
    return ::inet_pton(AF_INET, host.constData(), &address) != 1
        && ::inet_pton(AF_INET6, host.constData(), &address) != 1;
}

} // namespace

// The addresses of one host name, looked up on a thread of its own: a name service
// that takes seconds to answer must not hold the connecting thread, which keeps
// asking its wait hook. A lookup given up on finishes alone and frees itself.
struct TDBPgBackend::HostLookup {
    QByteArray name;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    QByteArrayList addresses; // numeric, in the name service's order
    QString error;            // libpq's wording, when there is no address

    static std::shared_ptr<HostLookup> start(const QByteArray &name)
    {
        auto self = std::make_shared<HostLookup>();
        self->name = name;
        std::thread([self] { self->run(); }).detach();
        return self;
    }

    void run()
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *list = nullptr;
        const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
        QByteArrayList found;
        for (const addrinfo *a = rc == 0 ? list : nullptr; a; a = a->ai_next) {
            char text[INET6_ADDRSTRLEN + 16];
            if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0
                && !found.contains(QByteArray(text)))
                found.append(QByteArray(text));
        }
        if (list)
            ::freeaddrinfo(list);
        std::lock_guard lock(mutex);
        addresses = found;
        if (rc != 0)
            error = QStringLiteral("could not translate host name \"%1\" to address: %2")
                        .arg(QString::fromUtf8(name), QString::fromUtf8(::gai_strerror(rc)));
        done = true;
        finished.notify_all();
    }

    // True once the lookup has finished; waits at most `ms`.
    bool wait(int ms)
    {
        std::unique_lock lock(mutex);
        return finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
};

// One connect, made step by step on a thread of its own. The thread that asked keeps
// asking its wait hook meanwhile, which lets the program paint: the server is reached
// and the password exchanged while the windows are drawn, instead of after them. An
// attempt given up on runs to its next step and closes its connection itself.
struct TDBPgBackend::Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    PGconn *conn = nullptr; // the connection made, once done without an error
    QString error;          // libpq's message, when the attempt failed

    static std::shared_ptr<Attempt> start(const Keywords &keywords)
    {
        auto self = std::make_shared<Attempt>();
        std::thread([self, keywords] { self->run(keywords); }).detach();
        return self;
    }

    void run(const Keywords &keywords)
    {
        QVarLengthArray<const char *, 16> names;
        QVarLengthArray<const char *, 16> values;
        for (const auto &kv : keywords) {
            names.append(kv.first.constData());
            values.append(kv.second.constData());
        }
        names.append(nullptr);
        values.append(nullptr);
        PGconn *made = PQconnectStartParams(names.constData(), values.constData(), 0);
        QString failure;
        if (!made) {
            failure = QStringLiteral("out of memory");
        } else {
            PostgresPollingStatusType state = PQstatus(made) == CONNECTION_BAD ? PGRES_POLLING_FAILED
                                                                                : PGRES_POLLING_WRITING;
            while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED && !isAbandoned()) {
                pollSocket(PQsocket(made), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, PollSliceMs);
                state = PQconnectPoll(made);
            }
            if (state == PGRES_POLLING_FAILED)
                failure = trimmedMessage(PQerrorMessage(made));
            if (state != PGRES_POLLING_OK) {
                PQfinish(made);
                made = nullptr;
            }
        }
        std::lock_guard lock(mutex);
        if (abandoned) {
            if (made)
                PQfinish(made);
            return;
        }
        conn = made;
        error = failure;
        done = true;
        finished.notify_all();
    }

    bool isAbandoned()
    {
        std::lock_guard lock(mutex);
        return abandoned;
    }

    // True once the attempt has ended; waits at most `ms`.
    bool wait(int ms)
    {
        std::unique_lock lock(mutex);
        return finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }

    void abandon()
    {
        std::lock_guard lock(mutex);
        abandoned = true;
        if (conn)
            PQfinish(std::exchange(conn, nullptr));
    }
};

// The cancel key of the session. Requests run on threads of their own so that a
// dead network never freezes the waiting thread; a send waits until every request
// has reached the server, so a late cancel can never hit the next statement.
struct TDBPgBackend::CancelHandle {
    PGcancel *cancel = nullptr;
    std::mutex mutex;
    std::condition_variable settled;
    int pending = 0;

    ~CancelHandle()
    {
        if (cancel)
            PQfreeCancel(cancel);
    }

    static void request(const std::shared_ptr<CancelHandle> &self)
    {
        {
            std::lock_guard lock(self->mutex);
            ++self->pending;
        }
        std::thread([self] {
            char message[256];
            PQcancel(self->cancel, message, sizeof message);
            std::lock_guard lock(self->mutex);
            --self->pending;
            self->settled.notify_all();
        }).detach();
    }

    // True once every request has gone out; waits in slices, calling `waiting`
    // between them, and gives up after CancelSettleMs.
    bool waitSettled(const std::function<void()> &waiting)
    {
        QElapsedTimer since;
        since.start();
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (settled.wait_for(lock, std::chrono::milliseconds(PollSliceMs),
                                     [this] { return pending == 0; }))
                    return true;
            }
            if (since.elapsed() >= CancelSettleMs)
                return false;
            waiting();
        }
    }
};

TDBBackend::~TDBBackend() = default;

QByteArray TDBBackend::EncryptPassword(const QByteArray &, const QByteArray &, const char *)
{
    throw EDBError::client(QStringLiteral("password encryption is not available on this session"));
}

void TDBBackend::CopyInBegin(const TDBRequest &)
{
    throw EDBError::client(dbmsg::copyNotSupported());
}

void TDBBackend::CopyInPut(const QByteArray &)
{
    throw EDBError::client(dbmsg::copyNotSupported());
}

qint64 TDBBackend::CopyInEnd(const char *)
{
    throw EDBError::client(dbmsg::copyNotSupported());
}

void TDBBackend::deliverNotice(const TDBNotice &notice)
{
    if (m_notice)
        m_notice(notice);
}

void TDBBackend::statementSending(bool cancellable)
{
    const std::lock_guard lock(m_statementMutex);
    m_sending = true;
    m_running = false;
    m_cancellable = cancellable;
    m_cancelAsked = false;
}

void TDBBackend::statementBegins(bool cancellable)
{
    const std::lock_guard lock(m_statementMutex);
    const bool askedWhileSending = m_sending && m_cancelAsked;
    m_sending = false;
    m_running = true;
    m_cancellable = cancellable;
    m_cancelAsked = askedWhileSending && cancellable;
    if (m_cancelAsked) {
        ++m_cancelsSent;
        sendCancel();
    }
}

void TDBBackend::statementEnds()
{
    const std::lock_guard lock(m_statementMutex);
    m_sending = false;
    m_running = false;
}

void TDBBackend::RequestCancel()
{
    const std::lock_guard lock(m_statementMutex);
    if (m_sending && m_cancellable) {
        m_cancelAsked = true; // sent by statementBegins
        return;
    }
    if (!m_running || !m_cancellable)
        return;
    m_cancelAsked = true;
    ++m_cancelsSent;
    sendCancel();
}

int TDBBackend::CancelsSent() const
{
    const std::lock_guard lock(m_statementMutex);
    return m_cancelsSent;
}

void TDBBackend::askWaitHookMayCancel()
{
    // The hook runs unlocked: the code it lets run may close the session.
    if (!askWaitHook())
        return;
    const std::lock_guard lock(m_statementMutex);
    if (!m_running || !m_cancellable || m_cancelAsked)
        return;
    m_cancelAsked = true;
    ++m_cancelsSent;
    sendCancel();
}

TDBPgBackend::TDBPgBackend(pg_conn *conn)
    : m_conn(conn)
    , m_cancel(std::make_shared<CancelHandle>())
{
    m_cancel->cancel = PQgetCancel(conn);
    PQsetNoticeReceiver(conn, &TDBPgBackend::noticeReceiver, this);
    followClientEncoding();
}

TDBPgBackend::~TDBPgBackend()
{
    Close();
}

std::unique_ptr<TDBPgBackend> TDBPgBackend::Connect(const Keywords &keywords,
                                                    int timeoutSeconds,
                                                    const TDBWaitHook &hook)
{
    // The time-out covers the whole attempt: looking the names up, every address tried,
    // TLS and authentication.
    const QDeadlineTimer deadline = timeoutSeconds > 0
        ? QDeadlineTimer(qint64(timeoutSeconds) * 1000)
        : QDeadlineTimer(QDeadlineTimer::Forever);
    const auto checkWaiting = [&] {
        if (deadline.hasExpired())
            throw EDBError::connection(dbmsg::connectTimeout());
        if (hook && hook())
            throw EDBError::connection(dbmsg::connectCancelled());
    };
    const Keywords resolved = WithHostAddresses(keywords, checkWaiting);

    const std::shared_ptr<Attempt> attempt = Attempt::start(resolved);
    // Given up (time-out, the hook's cancel): the attempt closes what it reached itself.
    auto giveUp = qScopeGuard([&attempt] { attempt->abandon(); });
    do
        checkWaiting();
    while (!attempt->wait(PollSliceMs));
    giveUp.dismiss();
    PGconn *conn = std::exchange(attempt->conn, nullptr);
    if (!conn)
        throw EDBError::connection(attempt->error);
    return std::unique_ptr<TDBPgBackend>(new TDBPgBackend(conn));
}

TDBPgBackend::Keywords TDBPgBackend::WithHostAddresses(const Keywords &keywords,
                                                       const std::function<void()> &waiting)
{
    QByteArray hostList;
    QByteArray portList;
    for (const auto &kv : keywords) {
        if (kv.first == "hostaddr")
            return keywords; // the caller chose the addresses
        if (kv.first == "host")
            hostList = kv.second;
        else if (kv.first == "port")
            portList = kv.second;
    }
    if (hostList.isEmpty())
        hostList = qgetenv("PGHOST");
    if (hostList.isEmpty() || qEnvironmentVariableIsSet("PGHOSTADDR"))
        return keywords;

    const QList<QByteArray> hosts = hostList.split(',');
    QList<std::shared_ptr<HostLookup>> lookups;
    bool anyName = false;
    for (const QByteArray &host : hosts) {
        lookups.append(needsLookup(host) ? HostLookup::start(host) : nullptr);
        anyName = anyName || lookups.last();
    }
    if (!anyName)
        return keywords;

    // libpq takes one port for all hosts, or one per host: a host name that gives
    // several addresses repeats its port.
    const QList<QByteArray> ports = portList.split(',');
    const bool portPerHost = ports.size() > 1 && ports.size() == hosts.size();
    QByteArrayList hostOut, addrOut, portOut;
    QString firstError;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const std::shared_ptr<HostLookup> &lookup = lookups[i];
        QByteArrayList addresses{QByteArray()}; // empty: libpq reaches the host itself
        if (lookup) {
            while (!lookup->wait(PollSliceMs))
                waiting();
            addresses = lookup->addresses;
            if (addresses.isEmpty() && firstError.isEmpty())
                firstError = lookup->error;
        }
        for (const QByteArray &address : std::as_const(addresses)) {
            hostOut.append(hosts[i]);
            addrOut.append(address);
            if (portPerHost)
                portOut.append(ports[i]);
        }
    }
    if (hostOut.isEmpty())
        throw EDBError::connection(firstError);

    Keywords result;
    for (const auto &kv : keywords) {
        if (kv.first == "host")
            continue;
        if (kv.first == "port" && portPerHost)
            continue;
        result.append(kv);
    }
    result.append({QByteArrayLiteral("host"), hostOut.join(',')});
    result.append({QByteArrayLiteral("hostaddr"), addrOut.join(',')});
    if (portPerHost)
        result.append({QByteArrayLiteral("port"), portOut.join(',')});
    return result;
}

bool TDBPgBackend::IsOpen() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void TDBPgBackend::Close()
{
    clearResult();
    if (m_busy && m_conn) {
        // Closed under a running statement (from code its wait hook let run): whoever
        // still reads that statement's answer learns that it failed. The server would
        // only notice the closed socket once the statement writes to it, so it is
        // asked to stop the statement as well.
        m_lostStatement = true;
        m_lostToggle = false;
        sendCancel();
    }
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    m_busy = false;
    m_pipeStep = -1;
    m_tailStep = 0;
    m_textStep = -1;
    statementEnds();
}

void TDBPgBackend::waitCancelsSettled(bool cancellable)
{
    // A late cancel must never hit the next statement, yet its wait keeps painting;
    // Esc gives the statement up before it was sent, unless it is bookkeeping that
    // must run (the rollback to a savepoint after a cancelled statement).
    const bool settled = m_cancel->waitSettled([this, cancellable] {
        if (askWaitHook() && cancellable)
            throw EDBError::cancelledByUser();
        if (!m_conn)
            throw EDBError::connection(dbmsg::connectionLost());
    });
    if (!settled)
        throw EDBError::connection(dbmsg::connectionLost());
}

void TDBPgBackend::sendText(const QByteArray &text, bool singleRow)
{
    if (!PQsendQuery(m_conn, text.constData())) {
        statementEnds();
        throw connectionError();
    }
    if (singleRow)
        PQsetSingleRowMode(m_conn);
}

void TDBPgBackend::Send(const TDBRequest &request)
{
    if (!IsOpen())
        throw connectionError();
    // The statement counts as being sent while it waits for earlier cancels: a stop
    // asked meanwhile is meant for it and goes out once it runs.
    statementSending(request.cancellable);
    try {
        waitCancelsSettled(request.cancellable);
    } catch (...) {
        statementEnds();
        throw;
    }
    if (!IsOpen()) {
        statementEnds();
        throw connectionError();
    }
    clearResult();
    m_lostStatement = false;
    m_columns.clear();
    m_haveColumns = false;
    m_affected = 0;
    m_tag.clear();
    m_copyRefused = false;
    m_error = EDBError();

    const int n = int(request.params.size());
    QVarLengthArray<Oid, 16> types(n);
    QVarLengthArray<const char *, 16> values(n);
    QVarLengthArray<int, 16> lengths(n);
    QVarLengthArray<int, 16> formats(n);
    for (int i = 0; i < n; ++i) {
        const TDBWireParam &p = request.params[i];
        types[i] = p.typeOid;
        values[i] = p.isNull ? nullptr : p.data.constData();
        lengths[i] = int(p.data.size());
        formats[i] = p.binary ? 1 : 0;
    }
    m_tailStep = 0;
    m_textStep = -1;
    if (!request.steps.isEmpty()) {
        QByteArray text;
        m_textSteps.clear();
        int offset = 0;
        for (const TDBTextStep &step : request.steps) {
            if (!text.isEmpty()) {
                text.append("\n;");
                offset += 2;
            }
            text.append(step.sql);
            m_textSteps.append({step.role, step.unit, offset, step.chars});
            offset += step.chars;
        }
        sendText(text, request.singleRow);
        m_textStep = 0;
        m_unitsDone = 0;
    } else if (request.simple) {
        if (!PQsendQuery(m_conn, request.sql.constData())) {
            statementEnds();
            throw connectionError();
        }
    } else if (!request.tail.isEmpty()) {
        // One text: the tail on a line of its own, so that a comment ending the statement
        // ends before it.
        QByteArray text;
        text.reserve(request.sql.size() + request.tail.size() + 2);
        text.append(request.sql).append("\n;").append(request.tail);
        sendText(text, request.singleRow);
        m_tailStep = 1;
    } else if (!request.before.isEmpty() || !request.after.isEmpty()) {
        // One exchange: the server runs them in turn and skips the rest after an error.
        const auto plain = [this](const QByteArray &sql) {
            return PQsendQueryParams(m_conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        };
        bool sent = PQenterPipelineMode(m_conn);
        for (const QByteArray &sql : request.before)
            sent = sent && plain(sql);
        sent = sent && PQsendQueryParams(m_conn, request.sql.constData(), n, types.constData(), values.constData(),
                                         lengths.constData(), formats.constData(), 0);
        for (const QByteArray &sql : request.after)
            sent = sent && plain(sql);
        if (!sent || !PQpipelineSync(m_conn)) {
            if (PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF)
                PQexitPipelineMode(m_conn);
            statementEnds();
            throw connectionError();
        }
        m_pipeStep = 0;
        m_pipeCaller = int(request.before.size());
        m_pipeLast = m_pipeCaller + 1 + int(request.after.size());
        m_pipeSingleRow = request.singleRow;
        if (m_pipeCaller == 0 && m_pipeSingleRow)
            PQsetSingleRowMode(m_conn);
    } else {
        if (!PQsendQueryParams(m_conn, request.sql.constData(), n, types.constData(),
                               values.constData(), lengths.constData(), formats.constData(), 0)) {
            statementEnds();
            throw connectionError();
        }
        if (request.singleRow)
            PQsetSingleRowMode(m_conn);
    }
    m_busy = true;
    statementBegins(request.cancellable);
    m_sinceHook.start();
}

void TDBPgBackend::waitWhileBusy()
{
    // The hook is asked by the time spent on the statement, not per wait: an answer
    // that comes in many small pieces must not hold the thread without a repaint
    // either. After the cancel request it is still asked, for the painting.
    for (;;) {
        if (!m_sinceHook.isValid() || m_sinceHook.elapsed() >= PollSliceMs) {
            m_sinceHook.start();
            askWaitHookMayCancel();
        }
        if (!PQisBusy(m_conn)) // also false once the hook's code has closed the session
            return;
        pollSocket(PQsocket(m_conn), POLLIN, PollSliceMs);
        if (!PQconsumeInput(m_conn))
            return; // the connection broke: PQgetResult reports it
    }
}

TDBEvent TDBPgBackend::Next(bool wait)
{
    for (;;) {
        if (m_result) {
            if (m_emitColumns) {
                m_emitColumns = false;
                return TDBEvent::Columns;
            }
            if (m_row + 1 < m_rows) {
                ++m_row;
                return TDBEvent::Row;
            }
            const bool complete = m_completePending;
            clearResult();
            if (complete)
                return TDBEvent::Complete;
            continue;
        }
        if (m_lostStatement) {
            // Every reader up the stack that still waits on the statement sees its
            // error, then its end.
            m_lostToggle = !m_lostToggle;
            if (!m_lostToggle)
                return TDBEvent::End;
            m_error = EDBError::connection(dbmsg::connectionLost());
            return TDBEvent::Error;
        }
        if (!m_busy || !m_conn)
            return TDBEvent::End;
        // Input is read only when no whole message is buffered: libpq moves the
        // unread rest of its buffer on every read, which would make a large result
        // cost the square of its size. A failed read leaves the connection broken;
        // PQgetResult then reports it.
        if (!wait) {
            if (PQisBusy(m_conn) && PQconsumeInput(m_conn) && PQisBusy(m_conn))
                return TDBEvent::WouldBlock;
        } else {
            waitWhileBusy();
            if (m_lostStatement)
                continue;
        }
        PGresult *r = PQgetResult(m_conn);
        if (r && m_textStep >= 0) {
            const ExecStatusType status = PQresultStatus(r);
            const TSentStep step = m_textStep < m_textSteps.size() ? m_textSteps.at(m_textStep)
                                                                   : TSentStep{TDBTextStep::Layer, 0, 0, 0};
            const bool ends = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY;
            if (!ends && status != PGRES_SINGLE_TUPLE && status != PGRES_COPY_OUT && status != PGRES_COPY_IN
                && status != PGRES_COPY_BOTH) {
                // The server runs nothing of the text after a failed statement. It reads the
                // whole text before it runs any of it: an error that points into a statement
                // is that statement's, wherever it came.
                m_error = errorOf(r);
                PQclear(r);
                m_textStep = int(m_textSteps.size());
                const int position = m_error.Position();
                TSentStep failed = step;
                if (position > 0)
                    for (const TSentStep &s : std::as_const(m_textSteps))
                        if (position > s.offset && position <= s.offset + s.chars)
                            failed = s;
                m_error.setFailedCheck(failed.role == TDBTextStep::Check);
                m_error.setFailedUnit(failed.unit);
                m_error.setUnitsDone(m_unitsDone);
                m_error.setPosition(failed.role == TDBTextStep::Caller && position > 0 ? position - failed.offset : 0);
                return TDBEvent::Error;
            }
            if (step.role != TDBTextStep::Caller) {
                PQclear(r);
                if (ends) {
                    ++m_textStep;
                    if (step.role == TDBTextStep::Commit)
                        ++m_unitsDone;
                }
                continue;
            }
            if (ends)
                ++m_textStep;
        }
        if (!r && m_pipeStep >= 0 && m_pipeStep < m_pipeLast && IsOpen()) {
            // The end of one statement's answer in the exchange. The caller's rows come one
            // by one when asked for before the first of them is read.
            if (++m_pipeStep == m_pipeCaller && m_pipeSingleRow)
                PQsetSingleRowMode(m_conn);
            continue;
        }
        if (r && m_pipeStep >= 0) {
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                PQexitPipelineMode(m_conn);
                m_pipeStep = -1;
                r = nullptr;
            } else if (status == PGRES_PIPELINE_ABORTED || (m_pipeStep != m_pipeCaller && status == PGRES_COMMAND_OK)) {
                // Skipped after an error, or a savepoint's own answer: not the caller's.
                PQclear(r);
                continue;
            }
        }
        if (r && m_tailStep == 2 && PQresultStatus(r) == PGRES_COMMAND_OK) {
            PQclear(r); // the tail's own answer
            continue;
        }
        if (!r) {
            if (m_pipeStep >= 0 && m_conn && PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF)
                PQexitPipelineMode(m_conn);
            m_pipeStep = -1;
            m_tailStep = 0;
            m_textStep = -1;
            m_busy = false;
            statementEnds();
            followClientEncoding();
            return TDBEvent::End;
        }
        const ExecStatusType status = PQresultStatus(r);
        // A tail follows the caller's answer once that has ended (a COPY's ends with its
        // tag, after the data).
        if (m_tailStep == 1 && status != PGRES_SINGLE_TUPLE && status != PGRES_COPY_OUT
            && status != PGRES_COPY_BOTH && status != PGRES_COPY_IN)
            m_tailStep = 2;
        switch (status) {
        case PGRES_SINGLE_TUPLE:
            takeResult(r, false);
            break;
        case PGRES_TUPLES_OK:
            takeResult(r, true);
            break;
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            m_affected = QByteArray(PQcmdTuples(r)).toLongLong();
            m_tag = QString::fromUtf8(PQcmdStatus(r));
            PQclear(r);
            if (m_copyRefused) {
                m_error = EDBError::client(dbmsg::copyNotSupported());
                return TDBEvent::Error;
            }
            return TDBEvent::Complete;
        case PGRES_COPY_IN:
            PQclear(r);
            refuseCopyIn();
            break;
        case PGRES_COPY_OUT:
        case PGRES_COPY_BOTH:
            PQclear(r);
            drainCopyOut();
            break;
        default:
            m_error = errorOf(r);
            PQclear(r);
            return TDBEvent::Error;
        }
    }
}

void TDBPgBackend::takeResult(pg_result *result, bool complete)
{
    m_result = result;
    m_rows = PQntuples(result);
    m_row = -1;
    m_completePending = complete;
    if (complete) {
        m_affected = QByteArray(PQcmdTuples(result)).toLongLong();
        m_tag = QString::fromUtf8(PQcmdStatus(result));
    }
    if (m_haveColumns)
        return;
    m_haveColumns = true;
    m_emitColumns = true;
    m_columns = columnsOf(result, m_codec);
}

void TDBPgBackend::clearResult()
{
    if (m_result) {
        PQclear(m_result);
        m_result = nullptr;
    }
    m_rows = 0;
    m_row = -1;
    m_emitColumns = false;
    m_completePending = false;
}

void TDBPgBackend::StoreRow(TDBRowArena &arena, const char **row)
{
    const int n = int(m_columns.size());
    size_t data = 0;
    for (int c = 0; c < n; ++c)
        data += size_t(PQgetlength(m_result, m_row, c));
    char *block = arena.Allocate(4 * size_t(n) + data);
    auto *h = reinterpret_cast<uint32_t *>(block);
    char *cells = block + 4 * size_t(n);
    uint32_t offset = 0;
    for (int c = 0; c < n; ++c) {
        if (PQgetisnull(m_result, m_row, c)) {
            h[c] = offset | dbrow::NullBit;
            continue;
        }
        const int length = PQgetlength(m_result, m_row, c);
        std::memcpy(cells + offset, PQgetvalue(m_result, m_row, c), size_t(length));
        offset += uint32_t(length);
        h[c] = offset;
    }
    *row = block;
}

void TDBPgBackend::refuseCopyIn()
{
    // The server answers with its own error, which quotes our reason.
    const QByteArray why = dbmsg::copyNotSupported().toUtf8();
    PQputCopyEnd(m_conn, why.constData());
}

void TDBPgBackend::drainCopyOut()
{
    for (;;) {
        char *buffer = nullptr;
        const int n = PQgetCopyData(m_conn, &buffer, 0);
        if (buffer)
            PQfreemem(buffer);
        if (n < 0)
            break;
    }
    m_copyRefused = true;
}

EDBError TDBPgBackend::errorOf(const pg_result *result) const
{
    auto field = [&](int code) { return diagField(result, code, m_codec); };
    const QString primary = field(PG_DIAG_MESSAGE_PRIMARY);
    const bool lost = PQstatus(m_conn) != CONNECTION_OK;
    if (primary.isEmpty()) {
        // An error of libpq itself, without server fields: mostly a lost connection.
        const QString text = m_codec.DecodeLenient(PQresultErrorMessage(result)).trimmed();
        if (lost)
            return EDBError::connection(dbmsg::connectionLost(), text);
        return EDBError(TDBErrorKind::Client, text);
    }
    const QString severity = severityOf(result, m_codec);
    EDBError e;
    e.setServerFields(severity, field(PG_DIAG_SQLSTATE), primary, field(PG_DIAG_MESSAGE_DETAIL),
                      field(PG_DIAG_MESSAGE_HINT), field(PG_DIAG_CONTEXT));
    e.setPosition(field(PG_DIAG_STATEMENT_POSITION).toInt());
    e.setInternal(field(PG_DIAG_INTERNAL_POSITION).toInt(), field(PG_DIAG_INTERNAL_QUERY));
    e.setObjectNames(field(PG_DIAG_SCHEMA_NAME), field(PG_DIAG_TABLE_NAME),
                     field(PG_DIAG_COLUMN_NAME), field(PG_DIAG_CONSTRAINT_NAME));
    e.setSource(field(PG_DIAG_SOURCE_FILE), field(PG_DIAG_SOURCE_FUNCTION));
    // FATAL and PANIC end the session (an administrator's terminate, a shutdown).
    if (lost || severity == QLatin1String("FATAL") || severity == QLatin1String("PANIC"))
        e.setKind(TDBErrorKind::Connection);
    return e;
}

EDBError TDBPgBackend::connectionError() const
{
    const QString text = m_conn ? trimmedMessage(PQerrorMessage(m_conn)) : QString();
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return EDBError::connection(m_conn ? dbmsg::connectionLost() : dbmsg::notConnected(),
                                    text);
    return EDBError(TDBErrorKind::Client, text);
}

void TDBPgBackend::followClientEncoding()
{
    if (!m_conn)
        return;
    const char *encoding = PQparameterStatus(m_conn, "client_encoding");
    if (encoding)
        m_codec.SetEncoding(QString::fromLatin1(encoding));
}

pg_result *TDBPgBackend::runSync(const std::function<int()> &send)
{
    if (!IsOpen())
        throw connectionError();
    statementSending(true);
    if (!send()) {
        statementEnds();
        throw connectionError();
    }
    m_busy = true;
    statementBegins(true);
    m_sinceHook.start();
    PGresult *last = nullptr;
    for (;;) {
        waitWhileBusy();
        if (m_lostStatement) {
            m_lostStatement = false;
            if (last)
                PQclear(last);
            throw EDBError::connection(dbmsg::connectionLost());
        }
        PGresult *r = PQgetResult(m_conn);
        if (!r)
            break;
        if (last)
            PQclear(last);
        last = r;
    }
    m_busy = false;
    statementEnds();
    return last;
}

QList<TDBColumnDesc> TDBPgBackend::Describe(const TDBRequest &request)
{
    if (!IsOpen())
        throw connectionError();
    waitCancelsSettled(true);
    clearResult();
    const int n = int(request.params.size());
    QVarLengthArray<Oid, 16> types(n);
    for (int i = 0; i < n; ++i)
        types[i] = request.params[i].typeOid;
    auto check = [this](PGresult *r) {
        if (!r)
            throw connectionError();
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            const EDBError e = errorOf(r);
            PQclear(r);
            throw e;
        }
    };
    PGresult *prepared = runSync([&] {
        return PQsendPrepare(m_conn, "", request.sql.constData(), n, types.constData());
    });
    check(prepared);
    PQclear(prepared);
    PGresult *described = runSync([&] { return PQsendDescribePrepared(m_conn, ""); });
    check(described);
    const QList<TDBColumnDesc> columns = columnsOf(described, m_codec);
    PQclear(described);
    return columns;
}

TDBTxStatus TDBPgBackend::TransactionStatus() const
{
    if (!m_conn)
        return TDBTxStatus::Unknown;
    switch (PQtransactionStatus(m_conn)) {
    case PQTRANS_IDLE: return TDBTxStatus::Idle;
    case PQTRANS_INTRANS: return TDBTxStatus::InTransaction;
    case PQTRANS_INERROR: return TDBTxStatus::Failed;
    case PQTRANS_ACTIVE: return TDBTxStatus::Active;
    default: return TDBTxStatus::Unknown;
    }
}

int TDBPgBackend::ServerVersion() const
{
    return m_conn ? PQserverVersion(m_conn) : 0;
}

QString TDBPgBackend::ParameterStatus(const QString &name) const
{
    if (!m_conn)
        return {};
    const char *value = PQparameterStatus(m_conn, name.toUtf8().constData());
    return value ? m_codec.DecodeLenient(value) : QString();
}

int TDBPgBackend::BackendPID() const
{
    return m_conn ? PQbackendPID(m_conn) : 0;
}

QByteArray TDBPgBackend::EncryptPassword(const QByteArray &password, const QByteArray &user, const char *algorithm)
{
    // The algorithm is named, so libpq asks the server nothing: the hash is made here.
    char *hash = m_conn ? PQencryptPasswordConn(m_conn, password.constData(), user.constData(), algorithm)
                        : nullptr;
    if (!hash)
        throw EDBError::client(m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()
                                      : QStringLiteral("not connected"));
    const QByteArray result(hash);
    PQfreemem(hash);
    return result;
}

qint64 TDBPgBackend::finishStatement(bool copyIn)
{
    std::optional<EDBError> error;
    qint64 affected = 0;
    for (;;) {
        waitWhileBusy();
        if (m_lostStatement) {
            m_lostStatement = false;
            m_busy = false;
            statementEnds();
            throw EDBError::connection(dbmsg::connectionLost());
        }
        PGresult *r = PQgetResult(m_conn);
        if (!r)
            break;
        switch (PQresultStatus(r)) {
        case PGRES_COPY_IN:
            PQclear(r);
            if (copyIn && !error) {
                m_copyIn = true;
                return 0;
            }
            refuseCopyIn();
            continue;
        case PGRES_COPY_OUT:
        case PGRES_COPY_BOTH:
            PQclear(r);
            drainCopyOut();
            continue;
        case PGRES_COMMAND_OK:
        case PGRES_TUPLES_OK:
        case PGRES_SINGLE_TUPLE:
        case PGRES_EMPTY_QUERY:
            affected = QByteArray(PQcmdTuples(r)).toLongLong();
            break;
        default:
            if (!error)
                error = errorOf(r);
            break;
        }
        PQclear(r);
    }
    m_busy = false;
    statementEnds();
    followClientEncoding();
    if (error)
        throw *error;
    if (copyIn)
        throw EDBError::client(dbmsg::notCopyIn());
    return affected;
}

void TDBPgBackend::CopyInBegin(const TDBRequest &request)
{
    TDBRequest whole = request;
    whole.singleRow = false;
    Send(whole);
    finishStatement(true);
    // Data goes out as the socket takes it, so that a wait for the server asks the
    // hook instead of blocking in a write.
    PQsetnonblocking(m_conn, 1);
}

void TDBPgBackend::waitCopyWritable()
{
    if (!m_conn)
        throw EDBError::connection(dbmsg::connectionLost());
    if (!m_sinceHook.isValid() || m_sinceHook.elapsed() >= PollSliceMs) {
        m_sinceHook.start();
        // A cancel makes the server fail the COPY; it then reads and drops the rest.
        askWaitHookMayCancel();
        if (m_lostStatement || !m_conn)
            throw EDBError::connection(dbmsg::connectionLost());
    }
}

void TDBPgBackend::CopyInPut(const QByteArray &data)
{
    if (!m_copyIn)
        throw EDBError::client(dbmsg::notCopyIn());
    waitCopyWritable();
    for (;;) {
        const int rc = PQputCopyData(m_conn, data.constData(), int(data.size()));
        if (rc > 0)
            return;
        if (rc < 0)
            throw connectionError();
        pollSocket(PQsocket(m_conn), POLLOUT, PollSliceMs);
        PQconsumeInput(m_conn);
        waitCopyWritable();
    }
}

qint64 TDBPgBackend::CopyInEnd(const char *abortReason)
{
    sendCopyEnd(abortReason);
    return CopyInResult();
}

void TDBPgBackend::CopyInSendEnd()
{
    sendCopyEnd(nullptr);
}

qint64 TDBPgBackend::CopyInResult()
{
    PQsetnonblocking(m_conn, 0);
    return finishStatement(false);
}

void TDBPgBackend::sendCopyEnd(const char *abortReason)
{
    if (!m_copyIn)
        throw EDBError::client(dbmsg::notCopyIn());
    m_copyIn = false;
    for (;;) {
        const int rc = m_conn ? PQputCopyEnd(m_conn, abortReason) : -1;
        if (rc < 0)
            throw connectionError();
        if (rc > 0)
            break;
        pollSocket(PQsocket(m_conn), POLLOUT, PollSliceMs);
        PQconsumeInput(m_conn);
        waitCopyWritable();
    }
    for (;;) {
        const int rc = PQflush(m_conn);
        if (rc < 0)
            throw connectionError();
        if (rc == 0)
            break;
        pollSocket(PQsocket(m_conn), POLLOUT, PollSliceMs);
        PQconsumeInput(m_conn);
        waitCopyWritable();
    }
}

void TDBPgBackend::sendCancel()
{
    if (m_cancel && m_cancel->cancel)
        CancelHandle::request(m_cancel);
}

void TDBPgBackend::noticeReceiver(void *self, const pg_result *result)
{
    auto *backend = static_cast<TDBPgBackend *>(self);
    const TDBTextCodec &codec = backend->m_codec;
    TDBNotice notice;
    notice.severity = severityOf(result, codec);
    notice.sqlState = diagField(result, PG_DIAG_SQLSTATE, codec);
    notice.message = diagField(result, PG_DIAG_MESSAGE_PRIMARY, codec);
    notice.detail = diagField(result, PG_DIAG_MESSAGE_DETAIL, codec);
    notice.hint = diagField(result, PG_DIAG_MESSAGE_HINT, codec);
    notice.context = diagField(result, PG_DIAG_CONTEXT, codec);
    // libpq calls us from C: nothing may be thrown through it.
    try {
        backend->deliverNotice(notice);
    } catch (...) {
        qWarning("a notice receiver threw an exception; it was dropped");
    }
}
