// Statements of the wait-event report.
#include "monitor/waitstatesql.h"
#include "platform/db/serverfeature.h"

using namespace Qt::StringLiterals;

namespace {

// Both forms use the aliases s, ss and q, on which the conditions and select lists rely. :DateSta
// and :DateEnd occur only in the range form, so they can be bound only when AllTime is false.
QString rangeSource(bool AllTime)
{
    if (AllTime)
        return u"public.edb_wait_states_samples() s, public.edb_wait_states_sessions() ss, "
               "public.edb_wait_states_queries() q "_s;
    return u"public.edb_wait_states_samples(:DateSta,:DateEnd) s, public.edb_wait_states_sessions(:DateSta,:DateEnd) "
           "ss, public.edb_wait_states_queries(:DateSta,:DateEnd) q "_s;
}

// The reference ranges include their start and exclude their end. With one range ending at 10:00
// and the next starting there, a sample of 10:00 joins only the later one and is counted once.
// Samples without a wait-event type are left out.
QString joinConditions()
{
    return u"  s.session_id = ss.session_id "_s + u"  and s.sample_time >= ss.ref_start_ts "_s
           + u"  and s.sample_time < ss.ref_end_ts "_s + u"  and s.query_id = q.query_id "_s
           + u"  and s.sample_time >= q.ref_start_ts "_s + u"  and s.sample_time < q.ref_end_ts "_s
           + u"  and s.wait_event_type IS NOT NULL "_s;
}

} // namespace

QString WaitStatesPresentSQL()
{
    return u"SELECT c.proname FROM pg_proc c LEFT JOIN pg_namespace ns ON ns.oid = c.pronamespace WHERE 0 = 0 AND "
           "ns.nspname = 'public' AND c.proname = 'edb_wait_states_data'"_s;
}

// required_time is a number of samples, not a duration; the time it stands for depends on the
// sampling interval.
QString WaitEventListSQL(bool AllTime)
{
    return u"SELECT "_s + u"  ss.dbname, "_s + u"  s.wait_event_type, "_s + u"  s.wait_event, "_s
           + u"  count(*) AS required_time "_s + u"FROM "_s + rangeSource(AllTime) + u"WHERE "_s + joinConditions()
           + u"GROUP BY "_s + u"  ss.dbname, "_s + u"  s.wait_event_type, "_s + u"  s.wait_event "_s + u"ORDER BY "_s
           + u"  required_time DESC "_s;
}

// Needs :db_name and :wait_event bound in both forms, besides the two dates of the range form.
QString WaitEventQueriesSQL(bool AllTime)
{
    return u"SELECT "_s + u"  q.query, "_s + u"  count(*) AS required_time "_s + u"FROM "_s + rangeSource(AllTime)
           + u"WHERE "_s + joinConditions() + u"  and ss.dbname = :db_name "_s + u"  and s.wait_event = :wait_event "_s
           + u"GROUP BY "_s + u"  q.query "_s + u"ORDER BY "_s + u"  required_time DESC "_s;
}

bool OffersWaitStates(bool PostgresPlus, int DBVer)
{
    return ServerHas(TServerFeature::WaitStates, DBVer, PostgresPlus);
}
