// Statements of the session and lock monitors.
#include "monitor/monitorsql.h"
#include "platform/db/serverfeature.h"

using namespace Qt::StringLiterals;

QString ActivityPidColumn(int DBVer)
{
    return !ServerHas(TServerFeature::ActivityStateColumns, DBVer) ? u"procpid"_s : u"pid"_s;
}

QString ActivityQueryColumn(int DBVer)
{
    return !ServerHas(TServerFeature::ActivityStateColumns, DBVer) ? u"current_query"_s : u"query"_s;
}

namespace {

// The processes whose locks the session Pid waits for, as "12, 34"; NULL when it waits
// for none, and on servers that cannot say.
QString BlockingPidsSQL(int DBVer, const QString &Pid)
{
    return ServerHas(TServerFeature::ActivityWaitEvents, DBVer)
               ? u"NULLIF(array_to_string(pg_blocking_pids("_s + Pid + u"), ', '), '')"_s
               : u"NULL::text"_s;
}

} // namespace

QString SessionListSQL(int DBVer)
{
    const QString pid = ActivityPidColumn(DBVer);
    const bool waits = ServerHas(TServerFeature::ActivityWaitEvents, DBVer);
    return u"SELECT "_s + u" "_s + pid + u","_s + u"  usesysid, "_s + u"  usename, "_s + u"  datid, "_s
        + u"  datname, "_s + u"  host(client_addr) AS client_ip, "_s + u"  application_name, "_s
        + u"  TO_CHAR( backend_start , 'yyyy/mm/dd hh24:mi:ss') backend_start, "_s
        + (!ServerHas(TServerFeature::ActivityStateColumns, DBVer) ? u"  waiting, "_s : u"  state, "_s)
        + (waits ? u"  wait_event_type || ': ' || wait_event AS wait_event, "_s : u"  NULL::text AS wait_event, "_s)
        + u"  "_s + BlockingPidsSQL(DBVer, pid) + u" AS blocked_by, "_s + u" "_s
        + ActivityQueryColumn(DBVer) + u" "_s + u"FROM "_s + u"  pg_stat_activity "_s + u"WHERE 0 = 0 "_s
        + u"  AND datname = :datname "_s + u"ORDER BY "_s + u" "_s + pid;
}

QString ElapsedSinceSQL(const QString &Since)
{
    // Taken as seconds: to_char's HH24 of an interval drops its days, so a transaction of
    // 26 hours read 02:00:00.
    return u"to_char((extract(epoch FROM current_timestamp - ("_s + Since
           + u")) * interval '1 second')::interval(3),'HH24:MI:SS.MS')"_s;
}

QString LockListSQL(int DBVer)
{
    // The sessions of the database choose the rows, not the locks' database: the locks a
    // row-lock waiter waits for (transaction ids) and every session's own (virtual
    // transaction ids) belong to no database. The reading session's own locks are those
    // of the read itself.
    return u"SELECT "_s + u"  l.pid, "_s + u"  l.locktype, "_s + u"  a.usename, "_s + u"  d.datname, "_s
           + u"  c.relname, "_s + u"  l.mode, "_s + u"  l.granted, "_s + u"  CASE WHEN l.granted THEN NULL ELSE "_s
           + BlockingPidsSQL(DBVer, u"l.pid"_s) + u" END AS blocked_by, "_s
           + u"  "_s + ElapsedSinceSQL(u"xact_start"_s) + u" AS duration, "_s + u"  a."_s
           + ActivityQueryColumn(DBVer) + u" "_s + u"FROM "_s + u"  pg_locks l "_s
           + u"  JOIN pg_stat_activity a "_s + u"  ON l.pid = a."_s + ActivityPidColumn(DBVer) + u" "_s
           + u"  LEFT OUTER JOIN pg_database d"_s + u"  ON l.database = d.oid "_s
           + u"  LEFT OUTER JOIN pg_class c "_s + u"  ON l.relation = c.oid "_s + u"WHERE "_s
           + u"  a.datname = :db_name "_s + u"  AND l.pid <> pg_backend_pid() "_s + u"ORDER BY "_s
           + u"  l.pid, l.granted "_s;
}

QString TerminateSessionSQL(int Pid)
{
    return u"SELECT pg_terminate_backend("_s + QString::number(Pid) + u")"_s;
}

QString SessionListedSQL(int DBVer, int Pid)
{
    return u"SELECT 1 FROM pg_stat_activity WHERE "_s + ActivityPidColumn(DBVer) + u" = "_s + QString::number(Pid);
}
