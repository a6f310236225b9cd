// The transaction orders in which an object editor's compile runs its script (the
// execution patterns A, B1, B2, C, D and E), as one routine over replaceable steps, so
// that every editor follows the same rule and tests can drive it without a window.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class QIODevice;
class TDBConnection;
class TfrmObject;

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

// What one editor's compile needs: its pattern, whether it previews, the object's
// names for the preview, and the editor's own parts of the protocol.
struct TCompileRequest {
    TCompilePattern Pattern = TCompilePattern::A;
    bool Preview = true;
    bool IsNew = false;
    QString Schema;
    QString ObjName;
    // Throws the silent abort after its warning when a check fails.
    std::function<void()> Validate;
    // The script, each statement followed by a line that is exactly ";".
    std::function<QStringList()> BuildScript;
    // The script came out empty: the editor leaves the new state and loads again.
    std::function<void()> NothingChanged;
    // The object's DDL before the change (existing objects only).
    std::function<void()> SaveBefore;
    // After the commit: the source copy after the change, lists, reload.
    std::function<void()> Finish;
    // Pattern E only: runs the script inside the unit in place of the owner's ExecuteSQL
    // (an editor that must read or replay something around its statements).
    std::function<void(const QStringList &)> RunScript;
    // The script holds statements that cannot run inside a transaction block: it never
    // runs inside the user's open transaction (see TOutsideTransaction).
    bool OutsideTransaction = false;
};

// Where statements that cannot run inside a transaction block (CREATE and DROP
// TABLESPACE) take effect at once: the owner's main session while it holds no
// transaction, otherwise a session of its own with the same login, so that the user's
// open transaction is neither broken by the server's refusal nor committed or rolled
// back. The side session lives as long as this object.
class TOutsideTransaction {
public:
    explicit TOutsideTransaction(TfrmObject *Owner);
    ~TOutsideTransaction();
    TOutsideTransaction(const TOutsideTransaction &) = delete;
    TOutsideTransaction &operator=(const TOutsideTransaction &) = delete;
    // The side session, or null when the main session is used.
    TDBConnection *Side() const { return m_side.get(); }
    TDBConnection &Session() const;
    void ExecuteSQL(const QString &Statement);

private:
    TfrmObject *m_owner;
    std::unique_ptr<TDBConnection> m_side;
};

// An editor's compile after its active control was left: validation, the script, "変更
// 箇所が見つかりませんでした。" for an empty one, the preview, the source copy before the
// change, then the script by the pattern on Owner's main session (the execution window,
// or for E all statements at once). True when the change was committed.
bool CompileObject(TfrmObject *Owner, const TCompileRequest &Request);

// The end of every editor's GetScript: the DDL lines (empty lines removed when the script
// option NullLine says so) written to Stream, as UTF-16 little-endian without a
// byte-order mark for an in-memory stream, else in the encoding of the option Encoding
// without one; then the silent abort, so that no editor instance survives.
[[noreturn]] void WriteEditorScript(QStringList Lines, QIODevice &Stream, bool MemoryStream);
// The same writing with a return instead of the abort: the end of a GetScript that builds no
// window, whose callers take either as its end. A script output of thousands of objects
// would otherwise unwind an exception for each of them.
void PutEditorScript(QStringList Lines, QIODevice &Stream, bool MemoryStream);
