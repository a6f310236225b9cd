// Running an external program (pg_dump, pg_restore and the like) while its output is
// shown line by line.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

struct TRunResult {
    bool Started = false;     // the program could be started
    bool Crashed = false;     // it ended abnormally (killed by a signal)
    bool Cancelled = false;   // the user pressed Esc and the program was stopped
    int ExitCode = -1;        // its exit code when it ended normally
    QString ErrorText;        // why it could not be started or ended abnormally
    bool Succeeded() const { return Started && !Crashed && !Cancelled && ExitCode == 0; }
};

// Receives each line of output: standard output and standard error, each split at LF
// with CR removed; a last line without a line end is passed on when the program ends.
using TLineSink = std::function<void(const QString &Line)>;

// Runs Program with Arguments (no shell, no standard input), passes every output line
// to AddLine while the program runs, and returns when it has ended. The wait cursor
// shows meanwhile; windows repaint, other user input waits until the program is done,
// and Esc in the active window stops the program (Cancelled).
// Environment, when given, replaces the inherited one (e.g. to add PGPASSFILE). Tick,
// when given, is called between the waits (about every 40 ms) while the program runs, so
// the caller can say what the program is waiting for.
TRunResult RunAndCapture(const QString &Program, const QStringList &Arguments, const TLineSink &AddLine,
                         const QProcessEnvironment &Environment = QProcessEnvironment(),
                         const std::function<void()> &Tick = {});
