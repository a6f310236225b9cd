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
    // user's work; outside one, and on the road of the program's own reads
    // (TDBConnection::TOwnReads), whose reads each go back by themselves, Work runs as it
    // is. Work's error goes on to the caller.
    void RunOwnUnit(const std::function<void()> &Work);
    // The same rule on any session (a result frame's).
    static void RunOwnUnit(TDBConnection *Connection, const std::function<void()> &Work);
    // Runs Read, which only reads, so that it sees the server as it is now and leaves the
    // user's transaction as it was: on the road of the program's own reads
    // (TDBConnection::TOwnReads), each statement a transaction of its own. Where that road
    // cannot leave the user's open transaction (the server refuses a second session), Read
    // runs in a savepoint that first forgets the statistics the transaction has read and is
    // rolled back afterwards in every case.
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

// The note under Error, which a write of a user's edit of DataSet met (a post, a deletion):
// when the server refused or the user stopped its statement and the transaction is still
// open and sound, that statement went back alone (a savepoint of its own) and the work
// before it is still pending, as the SQL window says. Empty when there is nothing to add:
// outside a transaction the write was one of its own, and nothing else is pending.
QString EditFailedNote(const TDBQuery *DataSet, const std::exception &Error);
// The status bar's text once a write of a user's edit on Session went through: committed,
// or kept in the open transaction until the user commits, as the server says now.
QString EditWrittenStatusText(const TDBConnection *Session);
// The frame's connection window whose main session is Session, or null.
TktDBForm *ConnectionFormOf(const TDBConnection *Session);

// What the user is told, under a failed statement's error, of the user's transaction (the
// data layer's rule, TDBConnection::SetManualTransactions): why the server refused a
// procedure that ends transactions inside the open one (SQLSTATE 2D000), that the statement,
// named What, was undone and the work before it is still pending, or that the statement
// aborted the transaction and only a rollback ends it. Empty when there is nothing to tell.
QString TransactionNote(const std::exception &Error, const QString &What = QStringLiteral("この文"));
// That the work of What went back and the work before it is still pending.
QString UndoneWorkText(const QString &What);
// A statement as a box names it: on one line, cut after 200 characters.
QString AbbreviatedStatement(const QString &Statement);
// What a transaction that the server rolled back instead of committing took with it: the
// statement (Culprit) whose error had aborted it, when known, and every change since the
// last commit.
QString RolledBackWorkText(const QString &Culprit);
// The status bar's text for it; Caption names the connection.
QString RolledBackStatusText(const QString &Caption);
// That What, a statement whose rows were still being read, was stopped and its work went
// back; Pending when the user's transaction goes on with the work before it.
QString StoppedReadText(const QString &What, bool Pending);
// A sequence's steps stay whatever is undone: the words said beside an undo that may hold them.
QString SequenceStepsStayText();
// That What, a statement whose rows were still being read, was stopped but had already run
// to its end on the server outside any transaction: its changes are committed.
QString StoppedCommittedText(const QString &What);
// The question before a stop of Statement, which may write while its rows are read. Surely:
// the stop undoes what it changed whatever the server has done of it (TDBQuery::
// StopSurelyUndoes); otherwise only while the server still runs it.
QString StopQuestionText(const QString &Statement, bool Surely);
// The text of the session's transaction while it is aborted (the status bar keeps it until
// the transaction ends); empty while it is not. Caption names the connection.
QString AbortedTransactionText(const QString &Caption);

// Said after DDL that succeeded inside the user's open transaction (an editor's 作成, a
// paste): it is not committed, and the objects it changed stay locked until the user
// commits or rolls back.
QString PendingDDLText();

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
