// The transaction orders in which an object editor's compile runs its script (the
// execution patterns A, B1, B2, C, D and E), as one routine over replaceable steps, so
// that every editor follows the same rule and tests can drive it without a window.
#pragma once

#include <exception>
#include <functional>

class TDBConnection;

enum class TCompilePattern { A, B1, B2, C, D, E };

// The steps a pattern orders. Run runs the script (the execution window, or for E every
// statement at once); Wait waits for the execution window; Finish is what follows a
// successful commit (source copy, lists, reload). Show reports an exception the pattern
// shows (the silent abort never reaches it); RolledBack tells the execution window that
// the unit is gone. Steps left empty do nothing.
struct TCompileSteps {
    std::function<void()> Run;
    std::function<void()> Wait;
    std::function<void()> Finish;
    std::function<void(const std::exception &)> Show;
    std::function<void()> RolledBack;
};

// Runs the steps in the pattern's order around a unit of work on Session: BEGIN, or a
// savepoint when the session is already inside a transaction (the user's other pending
// work is then never committed nor discarded). A unit whose transaction has failed is
// rolled back rather than committed, and a COMMIT the server answers with ROLLBACK
// counts as a failure. True when the unit was committed and Finish ran.
bool RunCompilePattern(TCompilePattern Pattern, TDBConnection &Session, const TCompileSteps &Steps);
