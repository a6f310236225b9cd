// The statements of the session and lock monitors, by server version: the activity
// view's process-id and statement columns were renamed in 9.2.
#pragma once

#include <QString>

// "pid" from 9.2 on, "procpid" before.
QString ActivityPidColumn(int DBVer);
// "query" from 9.2 on, "current_query" before.
QString ActivityQueryColumn(int DBVer);

// The sessions of the database bound to :datname, ordered by process id, with what each
// waits for (wait_event) and the processes that hold the locks it waits for (blocked_by).
QString SessionListSQL(int DBVer);
// The locks, of every kind, held or awaited by the sessions of the database bound to
// :db_name, but for the reading session's own, with their session; a waiting lock names
// the processes it waits for (blocked_by).
QString LockListSQL(int DBVer);
// The time since the moment the expression Since gives, as hours (beyond 24 too), minutes,
// seconds and milliseconds; NULL when Since is NULL.
QString ElapsedSinceSQL(const QString &Since);
// Ends the server process Pid; the statement's one value tells whether the server did.
QString TerminateSessionSQL(int Pid);
// One row while the server still lists process Pid among its sessions.
QString SessionListedSQL(int DBVer, int Pid);
