// The running system and the program's surroundings: the default reserved words, the
// PostgreSQL installation, the system's name, the Esc test of long loops, and the
// display settings every new window applies to its controls.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Adds the 403 default reserved words to List (not cleared, not sorted).
void LoadReservedWords(QStringList &List);
// Sorts a word list without regard to case and drops words that differ only in case.
void SortReserveList(QStringList &List);

class QEvent;
class QWidget;

// The PostgreSQL installation folder (no trailing "/"), empty until found.
extern QString PostgreSQLLocation;
// Fills PostgreSQLLocation once: the installation of the newest PostgreSQL whose
// programs (pg_dump) are installed, i.e. the folder that holds bin/pg_dump.
void FindPostgreSQLLocation();

// Whether the system is of the generation that sizes check boxes in message boxes the
// modern way: with OrLater true, always; with false (exactly that generation), never.
bool IsWindowsVistaOrLater(bool OrLater);
// The running system's name (e.g. "Debian GNU/Linux 12 (bookworm)"); Default when unknown.
QString GetWindowsName(const QString &Default);
// One item of system information: 0 "64ビット"/"32ビット", 1 build (the kernel's third
// number), 2 major, 3 minor, 4 GetWindowsName("Unknown"), 5 the system's family, 6 to 8
// service pack ("0.0", "0", "0"), 9 major.minor.build; any other Kind gives Default.
QString GetOSInfo(int Kind, const QString &Default);

// True when Esc was pressed in the active window since the last poll, or cancelled a
// statement's wait (ScreenWaitHook) since the event loop last waited for input. Long loops
// call it often; at most every 100 ms it lets pending events through (so the status bar
// repaints) while the user's other keys and clicks are ignored. False while no window
// is active.
bool IsEscapePressed();
// The wait hook of the sessions the windows run statements on (the connection
// window installs it on its main session, so every window's statements, an SQL
// window's run included, have it):
//   while a statement waits for the server the program keeps painting and its timers
//   run, about every 50 ms, also while none of its windows is active; keys and clicks
//   are dropped as in IsEscapePressed; Esc pressed in the active window answers true,
//   and the session then cancels the statement through libpq's cancel request: it
//   fails with EDBError::IsCancelled() true, and the session stays usable.
// Code that a wait lets run finds the session TDBConnection::Busy() and must not send
// on it (it would be refused). A window that needs its own stop condition (a Cancel
// button) installs a hook that asks it and then calls this one.
bool ScreenWaitHook();
// The application event filter's part of that poll: while it runs, Esc is remembered
// and other input to Receiver is dropped (true: swallowed), keys of the shortcut map
// included. Two kinds of control keep their input: those of a modal window that opened
// during the poll (a question asked meanwhile must take its answer, Esc included), and
// the stop controls of the windows (AllowDuringWait), whose Esc is the stop all the same;
// so do the frames of windows that close during a wait (AllowCloseDuringWait).
bool EscapePollFilter(QObject *Receiver, QEvent *Event);
// Control (a window's Cancel button, and what it holds) takes clicks and keys while a
// statement waits for the server, so the user can stop the wait with it.
void AllowDuringWait(QWidget *Control);
// Window (a child window of the frame) can be closed while a statement waits: its close
// asks and stops the wait. The frame drawn around it then takes clicks during the wait,
// its close button among them, and so do its buttons in the frame's menu bar while it
// is maximized.
void AllowCloseDuringWait(QWidget *Window);

// Code runs from a wait's poll (a statement's wait, or a long loop's IsEscapePressed):
// the wait and its caller are still on the stack, so what they work on must not go.
bool InWait();
// Stops the wait on the stack as Esc in the active window does: the statement is
// cancelled and the loops stop; the callers roll back as after Esc.
void StopWait();
// Asks "処理を中断しますか？" and on Yes stops the wait (StopWait); true then. A stop the
// user or the system has already asked for during the same wait is not asked again:
// closing the frame during a script asks once, not once per window.
bool AskStopWait();
// Who asked for a close that comes after a wait: the user, who is there to read how the
// stopped work ended, or the system (a termination signal), which waits for nobody.
enum class TCloseAsker { User, System };
// Ends the program's nested loops and then closes Window: every question that opens
// meanwhile is cancelled and the other windows are closed, until the event loop at the
// depth of the call (or an outer one) waits for input with no wait on the stack; then
// Window is closed, with its own questions. For a close that came during a wait. Level:
// the depth of that loop when it is not the caller's (a caller inside dialogs it ends).
// A close the user asked for leaves the message boxes alone: the stopped work says what
// it did and did not do (a loop's end message), and the close goes on once the user has
// answered. The system's close ends them too, also those of a user's close on its way.
void CloseAfterWait(QWidget *Window, int Level = -1, TCloseAsker By = TCloseAsker::User);
// A close of Window asked of CloseAfterWait has not begun yet. Asked for again meanwhile,
// it still comes once.
bool CloseAfterWaitPending(const QWidget *Window);
// The close of Window (the frame, or a window that others stand on) as it comes: outside
// a wait, false, and the close goes on. During a wait a close would free what the wait's
// callers stand on: "処理を中断しますか？" is asked, on Yes the wait stops and Window
// closes once it has ended (CloseAfterWait); true, and the close that came is refused.
// A window wait (TWindowWait) ends by its window's close, with that window's question.
bool DeferCloseDuringWait(QWidget &Window);

// A loop of its own that waits for a window to go (the script's execution window, which
// the editors wait for after its run) is a wait as well: what its callers stand on must
// not go before it ends, and nothing but that window's close ends it. The waiting code
// holds one while its loop runs. End closes the window: asking first, as its close asks,
// when Ask is set, without a question otherwise; false when the user kept it. Closing the
// program (DeferCloseDuringWait, a termination signal) ends every window wait this way.
class TWindowWait {
public:
    explicit TWindowWait(std::function<bool(bool Ask)> End);
    ~TWindowWait();
    TWindowWait(const TWindowWait &) = delete;
    TWindowWait &operator=(const TWindowWait &) = delete;
};
bool InWindowWait();
// Ends every window wait on the stack, the innermost first; false when one was kept.
bool EndWindowWaits(bool Ask);

// Tells every connection window to read its data again, and every other window that
// the server's objects changed. The frame window installs the handler that reaches
// them; without one nothing happens.
void RefreshObjectWindows();
void SetRefreshObjectWindowsHandler(std::function<void()> Handler);

// How a window sets up its controls before it is first shown.
struct TControlSetup {
    // Edits and combo boxes take letters as typed, whatever case their window forces
    // on them otherwise (the window's copy of option UseLowerName).
    bool NormalCharCase = false;
};

// Sets up one control: the rules of the control classes of later folders come first
// (the program's editor, its string grid, its edits; the first that knows the control
// wins), then the plain ones here: a plain text editor gets the editor font, other
// table views the data-grid font (DataFontName, DataFontSize, fixed pitch). A control
// class registers its rule in its own file, so a program that has the class has it.
void ApplyControlSettings(QWidget *Control, const TControlSetup &Setup = {});
using TControlSettingsRule = std::function<bool(QWidget *Control, const TControlSetup &Setup)>;
void AddControlSettingsRule(TControlSettingsRule Rule);
// A rule that only applies the shared display settings.
void AddControlSettingsRule(std::function<bool(QWidget *Control)> Rule);
