// The session and lock monitors' statements, by server version.
#include "monitor/monitorsql.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Compares the session and lock monitors' SQL with complete expected statements for a newer and an
// older server version, and checks the statement that ends a session. Each case carries a version
// number and both texts, and one parameterized test builds the two statements from that number. No
// server is involved, and the comparison is exact, so a changed blank in a statement fails it.
struct VersionCase {
    const char *name;
    int ver;
    QString session;
    QString lock;
};

// The older server has procpid, waiting and current_query where the newer has pid, state and
// query. Its missing wait and blocking data are filled with NULL::text under the same alias, so
// both session lists have twelve columns in the same places. On the newer server, NULLIF turns an
// empty list of blockers into NULL.
const VersionCase kCases[] = {
    {"from92", 150002,
     u"SELECT  pid,  usesysid,   usename,   datid,   datname,   host(client_addr) AS client_ip,   application_name,   "
     "TO_CHAR( backend_start , 'yyyy/mm/dd hh24:mi:ss') backend_start,   state,   wait_event_type || ': ' || "
     "wait_event AS wait_event,   NULLIF(array_to_string(pg_blocking_pids(pid), ', '), '') AS blocked_by,  query FROM   "
     "pg_stat_activity "
     "WHERE 0 = 0   AND datname = :datname ORDER BY  pid"_s,
     u"SELECT   l.pid,   l.locktype,   a.usename,   d.datname,   c.relname,   l.mode,   l.granted,   CASE WHEN "
     "l.granted THEN NULL ELSE NULLIF(array_to_string(pg_blocking_pids(l.pid), ', '), '') END AS blocked_by,   "
     "to_char((extract(epoch FROM current_timestamp - (xact_start)) * interval '1 second')::interval(3),'HH24:MI:SS.MS') AS duration,   a.query FROM   pg_locks l  "
     " JOIN pg_stat_activity a   ON l.pid = a.pid   LEFT OUTER JOIN pg_database d  ON l.database = d.oid "
     "  LEFT OUTER JOIN pg_class c   ON l.relation = c.oid WHERE   a.datname = :db_name   AND l.pid <> pg_backend_pid() "
     "ORDER BY   l.pid, l.granted "_s},
    {"before92", 90106,
     u"SELECT  procpid,  usesysid,   usename,   datid,   datname,   host(client_addr) AS client_ip,   application_name,   "
     "TO_CHAR( backend_start , 'yyyy/mm/dd hh24:mi:ss') backend_start,   waiting,   NULL::text AS wait_event,   "
     "NULL::text AS blocked_by,  current_query FROM   pg_stat_activity "
     "WHERE 0 = 0   AND datname = :datname ORDER BY  procpid"_s,
     u"SELECT   l.pid,   l.locktype,   a.usename,   d.datname,   c.relname,   l.mode,   l.granted,   CASE WHEN "
     "l.granted THEN NULL ELSE NULL::text END AS blocked_by,   "
     "to_char((extract(epoch FROM current_timestamp - (xact_start)) * interval '1 second')::interval(3),'HH24:MI:SS.MS') AS duration,   a.current_query FROM   "
     "pg_locks l   JOIN pg_stat_activity a   ON l.pid = a.procpid   LEFT OUTER JOIN pg_database d  ON l.database = d.oid "
     "  LEFT OUTER JOIN pg_class c   ON l.relation = c.oid WHERE   a.datname = :db_name   AND l.pid <> pg_backend_pid() "
     "ORDER BY   l.pid, l.granted "_s},
};

class MonitorSQLTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(MonitorSQLTest, StatementsFollowTheServerVersion)
{
    EXPECT_EQ(SessionListSQL(GetParam().ver), GetParam().session);
    EXPECT_EQ(LockListSQL(GetParam().ver), GetParam().lock);
}

// The case name becomes part of the test's name, so it may hold letters and digits but no blanks
// or points.
INSTANTIATE_TEST_SUITE_P(Versions, MonitorSQLTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MonitorSQL, TerminateNamesTheProcess)
{
    // The process number is written into the statement itself and not left as a bind parameter.
    EXPECT_EQ(TerminateSessionSQL(4711), u"SELECT pg_terminate_backend(4711)"_s);
}

} // namespace
