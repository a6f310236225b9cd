// The session's search path as the server holds it, read on the road of the program's own
// reads: what the names of the user's next statement are looked up in.
#include "platform/db/dbconnection.h"

#include "platform/db/dbsqltext.h"

namespace {

// The schema names of a search_path setting as the server splits it: at commas, blanks
// around them dropped, a quoted name as written (a doubled quote one), any other with its
// ASCII letters lower-cased.
QStringList pathNames(QStringView setting)
{
    QStringList names;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < setting.size() && setting[i].isSpace())
            ++i;
    };
    skipBlanks();
    while (i < setting.size()) {
        QString name;
        if (setting[i] == u'"') {
            for (++i; i < setting.size(); ++i) {
                if (setting[i] == u'"') {
                    if (i + 1 < setting.size() && setting[i + 1] == u'"') {
                        name += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += setting[i];
            }
        } else {
            for (; i < setting.size() && setting[i] != u',' && !setting[i].isSpace(); ++i) {
                const char16_t c = setting[i].unicode();
                name += c >= u'A' && c <= u'Z' ? QChar(char16_t(c + 32)) : setting[i];
            }
        }
        names.append(name);
        skipBlanks();
        if (i >= setting.size() || setting[i] != u',')
            break;
        ++i;
        skipBlanks();
    }
    return names;
}

} // namespace

QString TDBConnection::TSearchPath::Statement() const
{
    // Each name quoted: a path given by set_config() is kept as it was written, and a name
    // of it may hold what would end the statement. An empty name is written as a literal,
    // which SET takes for one; a quoted one the grammar refuses.
    QStringList names = pathNames(setting);
    if (names.isEmpty())
        names.append(QString());
    for (QString &name : names)
        name = name.isEmpty() ? QStringLiteral("''")
                              : u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return QStringLiteral("SET search_path TO ") + names.join(QStringLiteral(", "));
}

std::optional<TDBConnection::TSearchPath> TDBConnection::SearchPath()
{
    if (!Connected())
        checkUsable(); // says why
    // Nothing but the program's own reads went to the session since the last read, in the same
    // transaction: the path is what it was.
    if (m_knownPath && m_pathReadAt == std::pair(m_othersSent, TransactionSerial()))
        return m_knownPath;
    if (m_thread != QThread::currentThread() || Busy() || TransactionStatus() == TDBTxStatus::Failed)
        return m_knownPath;
    const TOwnReads own(this);
    TSearchPath path;
    try {
        if (TDBConnection *side = routed()) {
            // The open transaction has taken no snapshot yet, and a query would take it: SHOW
            // takes none, and leaves no lock.
            const auto shown = [this](const char *setting) {
                TSend how;
                how.housekeeping = true;
                how.bookkeeping = true;
                checkUsable();
                const QList<QStringList> rows = select(
                    TDBStatementText::Plain(QStringLiteral("SHOW ") + QLatin1String(setting)), {}, {}, how);
                return rows.value(0).value(0);
            };
            path.setting = shown("search_path");
            QStringList names = pathNames(path.setting);
            QString user;
            const QString self = QStringLiteral("$user");
            if (names.contains(self)) {
                user = shown("role");
                if (user == QLatin1String("none"))
                    user = shown("session_authorization");
                names.replaceInStrings(self, user);
            }
            // The other session has the same logon; only a role the user set here differs, and
            // only a "$user" of the path says which.
            path.current = side->ExecSQLScalar(
                QStringLiteral("SELECT n.nspname FROM pg_catalog.unnest(:PATH::pg_catalog.text[]) WITH ORDINALITY AS p(name, i)"
                               " JOIN pg_catalog.pg_namespace n ON n.nspname = p.name"
                               " WHERE pg_catalog.has_schema_privilege(COALESCE(NULLIF(:USR::pg_catalog.text, ''),"
                               " CURRENT_USER::pg_catalog.text)::pg_catalog.name, n.oid, 'USAGE')"
                               " ORDER BY p.i LIMIT 1"),
                {TextArrayLiteral(names), user}).toString();
        } else {
            const QList<QStringList> rows = select(
                QStringLiteral("SELECT pg_catalog.current_setting('search_path'), pg_catalog.current_schema()"), {}, true);
            path.setting = rows.value(0).value(0);
            path.current = rows.value(0).value(1);
        }
    } catch (const EDBError &) {
        if (!Connected())
            throw;
        return m_knownPath;
    }
    m_knownPath = path;
    m_pathReadAt = {m_othersSent, TransactionSerial()};
    return path;
}
