// The connection window as the frame window and the work windows see it. The real one
// (TfrmObject, with the logon dialog TfrmLogon) is built on top of the core library and
// derives from TktDBForm; the core library reaches the logon dialog through the handler
// registered here.
#pragma once

#include "core/ktconst.h"
#include "core/ktmdichild.h"
#include "core/ktsub.h"

#include <QList>
#include <QString>

class QComboBox;
class TDBConnection;
class TDBQuery;
struct TktWorkSpace;
#include <functional>

class TktDBForm : public TktMDIChild {
    Q_OBJECT
public:
    // A connection window is an MDI child of the frame, owned by AOwner (the frame).
    explicit TktDBForm(QObject *AOwner);
    // A window freed without closing leaves the frame all the same.
    ~TktDBForm() override;

    // What other windows read of the connection.
    int DBVer = 0;                 // major * 10000 + minor * 100 + patch; 0 when unknown
    bool g_bPostgresPlus = false;  // the server is Advanced Server
    int MYSID = 0;                 // the backend process id of the main session
    QString DBName;

    // The main session (dbsMain), whose parameters are read below; work windows bind
    // their queries to it.
    virtual TDBConnection *MainConnection() = 0;
    // A parameter of the main connection: Server, Port, Database, User_Name, Password,
    // MetaDefSchema.
    virtual QString ConnectionParam(const QString &Name) const = 0;
    // The identity of the connection and its key (user " @ " database "/" server ":" port).
    TRecParam RecParam() const;
    QString ConnectionKey() const;

    // The object list: the number of its items and of its selected items, whether its
    // last build stopped before the end (the list is incomplete), its style.
    virtual int ObjectCount() const { return 0; }
    virtual int SelectedObjectCount() const { return 0; }
    virtual bool ObjectListStopped() const { return false; }
    virtual void SetObjectListStyle(bool Report) { Q_UNUSED(Report); }

    // Runs one statement on the main connection; errors are thrown.
    virtual void ExecuteSQL(const QString &SQLText) = 0;
    // The user's transaction on the main session, ended as a whole (every unit of the
    // program's inside it with it): false when the session was outside a transaction and
    // nothing was sent. CommitWork throws when the transaction ended without being
    // committed (TDBConnection::CommitWork).
    virtual bool CommitWork();
    virtual bool RollbackWork();
    // The main session's open transaction has changed something the server would keep
    // on a commit (its transaction id is assigned); false for a failed transaction and
    // while a statement still waits.
    bool TransactionHoldsWork();
    // "[ user @ database ]", as the frame names the connection in its texts; with
    // "/server:port" after the database while another connection of the frame has the
    // same user and database.
    QString TransactionCaption() const;
    // Runs Work on the main connection as a unit of its own. Inside the user's open
    // transaction the unit is a savepoint, released when Work succeeds and rolled back
    // to when it throws, so that neither a failure nor the unit's end touches the
    // user's work; outside one Work runs as it is. Work's error goes on to the caller.
    void RunOwnUnit(const std::function<void()> &Work);
    // The same rule on any session (a result frame's).
    static void RunOwnUnit(TDBConnection *Connection, const std::function<void()> &Work);
    // Runs Read, which only reads, so that it sees the server as it is now and leaves the
    // user's transaction as it was: outside a transaction Read runs as it is (nothing is
    // begun); inside one it runs in a savepoint that first forgets the statistics the
    // transaction has read and is rolled back afterwards in every case.
    static void ReadPresentState(TDBConnection *Connection, const std::function<void()> &Read);
    // Opens a new editor for the object kind the sender stands for (a new-object button).
    virtual void actNewExecute(QObject *Sender) { Q_UNUSED(Sender); }
    // Opens the editor of an object (the frame's definition lookup); the window shown,
    // or null. p_intOID is -1 when the object is known by name only.
    virtual QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                                bool ShowRefObject, int DefTopRecord, qint64 p_intOID, const QString &p_strTblNm)
    {
        return nullptr;
    }
    // The object list, whose selected objects may be dropped on the frame's workspace,
    // and the workspace entries of those objects appended to List unless already there
    // (the count appended).
    virtual QWidget *ObjectListControl() const { return nullptr; }
    virtual int AddSelectedToWorkSpace(QList<TktWorkSpace> &List) const
    {
        Q_UNUSED(List);
        return 0;
    }
    // Opens the run window of a stored program (procedure, function, package, package
    // body, aggregate) with its pg_proc oid (-1 for a package).
    virtual void ExecProgram(int ObjectType, const QString &Schema, const QString &Name, qint64 Oid)
    {
        Q_UNUSED(ObjectType);
        Q_UNUSED(Schema);
        Q_UNUSED(Name);
        Q_UNUSED(Oid);
    }
    // Copies the frame's generated menus and shortcut keys into the window's own.
    virtual void SetCommandList() {}
    virtual void SetReportList() {}
    virtual void SetShortCut() {}
    // Runs the user command or report of a generated menu item.
    virtual void UserCommandClick(QObject *Sender) { Q_UNUSED(Sender); }
    virtual void ReportClick(QObject *Sender) { Q_UNUSED(Sender); }

    // Asks each work window it owns; the first refusal keeps everything open.
    bool CloseQuery() override;
    // Selects its key in the frame's connection box and presses its task button.
    void Activated() override;
    // WM_KT_RELOAD reads the object list again.
    void WMKtReload() override { ReloadObjectList(); }
    virtual void ReloadObjectList() {}

protected:
    // Once connected: the window enters the frame's connection box (selected, the
    // frame's enabling recomputed), tells every window, and takes its task button.
    void EnterFrame();
    // On closing: the window leaves the box (the last remaining item is selected),
    // the frame's enabling is recomputed and every window is told.
    void LeaveFrame();

private:
    bool FEntered = false;
};

// A user's edit of result rows in a data grid (a key, a click, a paste, a deletion) under
// the connection's rule for such edits: while it lasts, a write outside a transaction
// commits at once exactly when the option UpdateToCommit is on; once it has ended, also
// through an error, a write opens a transaction that the connection window ends. The grid
// marks where the edit runs; the rule is decided here for every grid.
class TUserEditScope {
public:
    // The edit on the session of DataSet (none: nothing happens).
    explicit TUserEditScope(const TDBQuery *DataSet);
    ~TUserEditScope();
    TUserEditScope(const TUserEditScope &) = delete;
    TUserEditScope &operator=(const TUserEditScope &) = delete;

    // The note under Error, which an edit of DataSet met: when the server refused or the
    // user stopped its statement and the transaction is still open and sound, that
    // statement went back alone (a savepoint of its own) and the work before it is still
    // pending, as the SQL window says. Empty when there is nothing to add.
    static QString FailedNote(const TDBQuery *DataSet, const std::exception &Error);

private:
    TDBConnection *FConnection;
};

// A statement the user runs on a session (typed in the SQL window, a script's, the call of
// a stored program) under the connection's rule for them. With auto-commit off (the option
// UpdateToCommit) and the user's transaction open, the statement runs in a savepoint of its
// own: when it fails or is cancelled the session goes back to the savepoint, so the
// transaction stays usable and the work before the statement stays pending, as psql's
// ON_ERROR_ROLLBACK does. A statement that ends or moves savepoints itself (SAVEPOINT,
// RELEASE, ROLLBACK TO, COMMIT AND CHAIN) keeps what it did: the savepoint is left to it.
// Otherwise (auto-commit on, no transaction open, a transaction already failed) the
// statement runs as it is. A script protects its whole run as one such unit.
class TUserStatementUnit {
public:
    // Savepoint: the name of the unit's savepoint; units that may nest need names apart.
    explicit TUserStatementUnit(TDBConnection *Connection,
                                const QString &Savepoint = QStringLiteral("tessaly_statement"));
    // A unit the caller left without Succeeded or Failed (an exception of its own) ends as
    // the session stands: back to the savepoint when the transaction failed, else released.
    ~TUserStatementUnit();
    TUserStatementUnit(const TUserStatementUnit &) = delete;
    TUserStatementUnit &operator=(const TUserStatementUnit &) = delete;

    // Whether the statement runs in a savepoint of its own.
    bool Protected() const { return !FSavepoint.isEmpty(); }
    // The statement ended without an error: the savepoint goes, the work stays pending.
    void Succeeded();
    // The statement failed with Error (or was cancelled). Where the session went back to
    // the savepoint, a text for the user under the error's own: that the statement's work
    // was undone and the work before it is still pending. Also explains a procedure that
    // cannot end a transaction inside the user's open one. Empty when there is nothing to add.
    QString Failed(const std::exception &Error, const QString &What = QStringLiteral("この文"));

    // For a unit over several statements, after each that completed: one that ended the
    // transaction or released or rolled back savepoints may have taken the unit's savepoint
    // with it, so the unit leaves the rest to the user rather than go back to nothing.
    void StatementRan();
    // Runs Text, one statement of a long run that goes on after errors, as a unit of its
    // own under the same rule, with its savepoint sent together with it, so that a script
    // of many statements pays no extra wait for the protection. A statement that sets,
    // releases or rolls back savepoints or ends the transaction itself runs in a unit as
    // above. Run, the unit over the whole run, learns what the statement did
    // (StatementRan). Returns the rows affected; on a failure, once the session has gone
    // back, *Note receives Failed's text and the statement's error is thrown on.
    static qint64 ExecStatement(TDBConnection *Connection, const QString &Text, TUserStatementUnit *Run,
                                QString *Note);
    // Goes back to the savepoint whatever the statements did (a run the user stopped);
    // the text for the user as Failed's, or empty when nothing went back.
    QString Undo(const QString &What);

private:
    struct TAdopt {};
    // A unit for a savepoint already set on the session.
    TUserStatementUnit(TDBConnection *Connection, const QString &Savepoint, TAdopt)
        : FConnection(Connection), FSavepoint(Savepoint) {}
    // Back to the savepoint; false when the session cannot (the connection is lost).
    bool rollBack();
    static QString undoneText(const QString &What);

    TDBConnection *FConnection;
    QString FSavepoint;
};

// What a statement that failed inside the user's open transaction undid: What (the
// statement, a run, an edit) went back alone, the work before it is still pending.
QString UndoneAloneText(const QString &What);

// Said after DDL that succeeded inside the user's open transaction (an editor's 作成, a
// paste): it is not committed, and the objects it changed stay locked until the user
// commits or rolls back.
QString PendingDDLText();

// The explanation of a server's refusal that has a reason in the connection's mode, or
// empty: a procedure that commits or rolls back inside (SQLSTATE 2D000) cannot run in the
// open transaction that auto-commit off always keeps.
QString TransactionModeExplanation(const std::exception &Error);

// A work window's own connection box: the frame's connection windows in the frame's
// order, each captioned with its RecParamCaption of Style and keyed by its window (two
// connections may share a caption, and a caption can change while its connection stays).
// The box's signals are blocked while it is refilled; nothing is selected afterwards.
void FillConnectionBox(QComboBox *Box, int Style);
// The connection window of an item of such a box (null for none or a window gone).
TktDBForm *ConnectionOfBoxItem(const QComboBox *Box, int Index);
// The item of Form in such a box, or -1.
int IndexOfConnection(const QComboBox *Box, const TktDBForm *Form);
// Refills such a box and selects Form in it without signalling; the item's index, or -1
// when Form is no longer a connection of the frame.
int RefillConnectionBox(QComboBox *Box, int Style, const TktDBForm *Form);

// The task-bar captions of open connections, in their order: the database, with what
// tells it from another open connection to a database of that name (its user, server,
// port or schema), within a task button's 12 characters.
QStringList ConnectionTaskCaptions(const QList<TRecParam> &Connections);
// The caption of ConnectionTaskCaptions of Form among the frame's connections.
QString ConnectionTaskCaption(const TktDBForm *Form);
// Gives every connection window of the frame its caption of ConnectionTaskCaptions, and
// every window on a connection its task caption again (TktMDIChild::SetTaskCaption).
void RefreshConnectionTaskCaptions();

// The six values of a logon: from the command line, the logon dialog or a caller.
struct TLogonValues {
    QString Host;
    QString Port;
    QString DBName;
    QString Schema;
    QString UserID;
    QString Password;
};

// The logon dialog: shown unless AutoPass; after OK (or at once with AutoPass) it opens
// a connection window for the values. True when a connection window was opened.
using TLogonWindowHandler = std::function<bool(const TLogonValues &Values, bool AutoPass)>;

// Installs the handler and returns the one before it. Without a handler a logon does
// nothing and answers false.
TLogonWindowHandler SetLogonWindowHandler(TLogonWindowHandler Handler);
bool ShowLogonWindow(const TLogonValues &Values, bool AutoPass);

// The last-used logon values kept under DATABASE.
TLogonValues LastLogonValues();
