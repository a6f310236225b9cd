// The debugger's statements and the rules for reading what the server's debugger
// extension answers: the target's break notice, the end of a call seen from the
// debugger, a user's cancel, and the messages of a failed registration.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class EDBError;

namespace debugsql {

// One frame of the call's stack at a stop.
struct TDebugFrame {
    QString TargetName;
    int Line = 0; // 1-based
    QString Args;
    qint64 Oid = 0;
};

// The lines of the debugger's log for a stop: the stopped program, then each caller.
QStringList StackLogLines(const QList<TDebugFrame> &Frames);

// "SELECT * FROM pg_available_extensions ..." finds the extension only when installed.
inline constexpr char16_t ExtensionCheck[] =
    u"SELECT * FROM pg_available_extensions WHERE name = 'pldbgapi' AND installed_version is not null";
inline constexpr char16_t RegisterTarget[] = u"SELECT plpgsql_oid_debug(:OID)";
inline constexpr char16_t CancelDebugger[] = u"SELECT pg_cancel_backend(:PID)";
inline constexpr char16_t Attach[] = u"SELECT pldbg_attach_to_port(:backendid)";
inline constexpr char16_t Stack[] =
    u"select p.func, p.targetName, p.linenumber, p.args from pldbg_get_stack(:sessionid) p";
inline constexpr char16_t Source[] =
    u"select pldbg_get_source(:sessionid, :oid) as src from pldbg_get_stack(:sessionid) p";
inline constexpr char16_t Variables[] =
    u"SELECT name, varClass, value, pg_catalog.format_type(dtype, NULL) as dtype, isconst "
    u"FROM pldbg_get_variables(:sessionid) ORDER BY varClass";
inline constexpr char16_t SetBreakpoint[] = u"SELECT pldbg_set_breakpoint(:sessionid ,:oid, :linenumber)";
inline constexpr char16_t DropBreakpoint[] = u"SELECT pldbg_drop_breakpoint(:sessionid ,:oid, :linenumber)";
inline constexpr char16_t Deposit[] = u"SELECT pldbg_deposit_value(:sessionid, :varname, :linenumber, :value)";
inline constexpr char16_t AbortTarget[] = u"SELECT pldbg_abort_target(:sessinid)";
// The debugger's answers come in the order of its requests, one each. When a signal cut a
// step's wait short, the step's answer (the stop, in the form of a breakpoint row) is
// still on its way: this request takes it as its first row, then its own answer, and the
// two sides agree again.
inline constexpr char16_t StepAnswer[] = u"SELECT p.func, p.linenumber FROM pldbg_get_breakpoints(:sessionid) p";
// Statistics the session keeps pending arm a timer that interrupts the debugger's next
// wait; sent before a step, it has them written out first.
inline constexpr char16_t FlushStatistics[] = u"SELECT pg_catalog.pg_stat_force_next_flush()";

// The statement of a continue or step: 1 and 4 continue, 2 step over, 3 step into.
QString StepStatement(int BreakFlag);

// The backend id of the target's notice "PLDBGBREAK:<id>", 0 for any other notice.
int ParseBreakNotice(const QString &Message);

// The debugger's statement failed because the call it follows has ended (the target
// closed its end of the debugger connection).
bool IsTargetGone(const QString &Message);

// A signal reached the debugger's session while it waited for the call's answer: the
// request was sent, and its answer is still to come.
bool IsWaitInterrupted(const QString &Message);

// The call was cancelled by the user: SQLSTATE 57014, or (from a layer that lost the
// state) one of the server's cancel texts.
bool IsUserCancel(const EDBError &Error);

// What the user is told when the program cannot be registered for debugging.
QString RegistrationErrorText(const QString &Message);

// The key of a breakpoint: the program's oid, ":" and the 1-based line.
QString BreakKey(qint64 Oid, int Line);

} // namespace debugsql
