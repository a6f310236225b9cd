// Statements of the wait-event report over the wait-state sampling functions of an
// Advanced Server: the check for the extension, the sample counts per database and
// event, and the statements that waited on one event, for all time or a range bound to
// :DateSta and :DateEnd.
#pragma once

#include <QString>

// A row when public.edb_wait_states_data exists.
QString WaitStatesPresentSQL();
// The samples per database, wait-event type and event, most first.
QString WaitEventListSQL(bool AllTime);
// The statements that waited on :wait_event in :db_name, most samples first.
QString WaitEventQueriesSQL(bool AllTime);
// Advanced Server from version 11 on samples wait states.
bool OffersWaitStates(bool PostgresPlus, int DBVer);
