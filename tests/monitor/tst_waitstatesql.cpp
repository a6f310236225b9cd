// The wait-event report's statements as the server receives them, for all time and for
// a range, and which servers offer the report.
#include "monitor/waitstatesql.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Compares the wait-event statements character by character, blanks included, so a change of
// layout in the builders shows up here too. The flag chooses between all time, where the three
// sampling functions are called without arguments, and a range, where each takes its bounds as
// parameters. A last test covers which servers are offered the report.
TEST(WaitStateSql, EventListForAllTime)
{
    EXPECT_EQ(WaitEventListSQL(true),
              u"SELECT   ss.dbname,   s.wait_event_type,   s.wait_event,   count(*) AS required_time FROM "
              "public.edb_wait_states_samples() s, public.edb_wait_states_sessions() ss, "
              "public.edb_wait_states_queries() q WHERE   s.session_id = ss.session_id   and s.sample_time >= "
              "ss.ref_start_ts   and s.sample_time < ss.ref_end_ts   and s.query_id = q.query_id   and s.sample_time "
              ">= q.ref_start_ts   and s.sample_time < q.ref_end_ts   and s.wait_event_type IS NOT NULL GROUP BY   "
              "ss.dbname,   s.wait_event_type,   s.wait_event ORDER BY   required_time DESC "_s);
}

TEST(WaitStateSql, QueriesOfAnEventInARange)
{
    // With false all three functions get :DateSta and :DateEnd, so samples, sessions and queries
    // cover the same range. The database and the event are bound as :db_name and :wait_event
    // instead of being written into the text.
    EXPECT_EQ(WaitEventQueriesSQL(false),
              u"SELECT   q.query,   count(*) AS required_time FROM public.edb_wait_states_samples(:DateSta,:DateEnd) "
              "s, public.edb_wait_states_sessions(:DateSta,:DateEnd) ss, "
              "public.edb_wait_states_queries(:DateSta,:DateEnd) q WHERE   s.session_id = ss.session_id   and "
              "s.sample_time >= ss.ref_start_ts   and s.sample_time < ss.ref_end_ts   and s.query_id = q.query_id   "
              "and s.sample_time >= q.ref_start_ts   and s.sample_time < q.ref_end_ts   and s.wait_event_type IS NOT "
              "NULL   and ss.dbname = :db_name   and s.wait_event = :wait_event GROUP BY   q.query ORDER BY   "
              "required_time DESC "_s);
}

TEST(WaitStateSql, OfferedForAdvancedServerElevenAndLater)
{
    // Both conditions must hold: 110000 is the first version accepted, and without the plus flag
    // even 150002 is refused.
    const struct {
        bool plus;
        int version;
        bool offered;
    } cases[] = {{true, 110000, true}, {true, 109999, false}, {true, 150002, true}, {false, 150002, false}};
    for (const auto &c : cases)
        EXPECT_EQ(OffersWaitStates(c.plus, c.version), c.offered) << c.plus << " " << c.version;
}

} // namespace
