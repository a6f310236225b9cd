// The connection window: one per logon. It owns the database sessions of the logon,
// knows the server's version and kind, runs every other window's statements and
// catalog look-ups, and shows the schema/object tree beside the object list.
#pragma once

#include "core/ktconst.h"
#include "core/ktdbform.h"
#include "core/ktapp.h"
#include "core/looptally.h"
#include "connection/chosencheck.h"
#include "controls/listscroll.h"
#include "controls/selectedrows.h"
#include "platform/db/dbconnection.h"

#include <QPointer>
#include <QSet>
#include <exception>
#include <functional>
#include <QVariant>
#include <optional>
#include <QStringList>

class QAction;
class QComboBox;
class QIODevice;
class QKeyEvent;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class QTreeWidgetItem;
class TDBQuery;
class TObjectList;
class TObjectTree;
class TktComboBox;
class TktListView;
class TktTreeView;

// A logon that ran into the login time-out: its message has been shown; the logon
// dialog comes back with the values the user gave.
class ELoginTimeout : public EAbort {
};

class QIODevice;
class TfrmObject : public TktDBForm {
    Q_OBJECT
public:
    // The logon proper: connects, learns the server, enters the frame and shows the
    // window. Throws the data-access layer's error when the logon fails (nothing is
    // left behind then) and ELoginTimeout after the time-out message. While the server
    // is reached, Waiting is asked about every 50 ms (true gives up); without it the
    // frame keeps painting and Esc gives up.
    static TfrmObject *Create(QObject *AOwner, const QString &Host, const QString &Port, const QString &Database,
                              const QString &Schema, const QString &UserID, const QString &Password,
                              const TDBWaitHook &Waiting = {});
    ~TfrmObject() override;

    // How dbsMain is connected: to the server its parameters name, unless a test hands
    // in its own opener (a scripted fake server). Returns the previous opener.
    using TConnectOpener = std::function<void(TDBConnection &Connection)>;
    static TConnectOpener SetConnectOpener(TConnectOpener Opener);
    // The login time-out in seconds given to every logon (15).
    static int LoginTimeout;

    // ---- Sessions and queries
    TDBConnection dbsMain;      // this logon's session: catalog reads, the work windows
    TDBConnection dbsBG;        // stored-program runs, opened by the execution thread
    TDBConnection dbsBG2;       // the debugger, opened by the debugger window
    TDBConnection dbsTrace;     // never opened
    TDBQuery *qryExec = nullptr;     // the one statement object of ExecuteSQL and OpenSQL
    TDBQuery *qryKeepAlive = nullptr;
    QTimer *tmrKeepAlive = nullptr;

    // ---- State read by other windows (DBVer, g_bPostgresPlus, MYSID, DBName in the base)
    bool g_Linux_Ver = false;        // version() names linux
    QPointer<QWidget> FieldWindow;   // this connection's table/column browser
    bool DBAMODE = false;

    TDBConnection *MainConnection() override { return &dbsMain; }
    QString ConnectionParam(const QString &Name) const override { return dbsMain.Param(Name); }

    // ---- Statements (every call first closes qryExec)
    // One statement; a statement that returns rows is opened and closed again.
    void ExecuteSQL(const QString &SQLText) override;
    // One statement with its :NAME parameters bound to the values in order.
    void ExecuteSQL(const QString &SQLText, const QStringList &ParamData);
    // A script, statement by statement (see SplitSQLScript); with IgnoreError a failing
    // statement is passed over, otherwise its error ends the script.
    void ExecuteSQL(const QStringList &SQLText, bool IgnoreError);
    // Opens a query and returns qryExec on its first row; valid until the next call.
    TDBQuery *OpenSQL(const QString &SQLText);
    TDBQuery *OpenSQL(const QString &SQLText, const QStringList &ParamData);
    // Runs Read, the program's own read of the catalogs through OpenSQL, so that inside the
    // user's open transaction it leaves no lock on them behind (TDBQuery::SetCatalogRead);
    // qryExec is closed after it.
    void ReadCatalog(const std::function<void()> &Read);
    // S2 below server version Version, else S1.
    QString VerStr(int Version, const QString &S1, const QString &S2) const;

    // ---- Catalog pickers: clear the list, then one entry per row
    void GetUser(QStringList &ListData, bool AddPublic);
    void GetRole(QStringList &ListData);
    void GetTBS(QStringList &ListData);
    void GetDBLink(QStringList &ListData);
    void GetObject(QStringList &ListData, const QString &Schema, const QString &ObjectType);
    void GetDataType(QStringList &ListData, int ObjType);
    void GetSchemaInfo(QStringList &ListData, bool ObjList);

    // The backend id of the main session: 0 without a row, -1 when the query fails.
    int GetMySID();

    // ---- Editors by type code (objeditors.cpp)
    // Opens the editor of an object, or an empty editor for a new one when ObjectName is
    // empty: the window (the one already open for the object, brought forward), or null
    // when none came up (no editor for the code, the editor said why it could not open).
    // Never throws.
    QWidget *OpenObject(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                        bool ShowRefObject, int DefTopRecord, qint64 p_intOID, const QString &p_strTblNm) override;
    // The workspace: the object list is a drag source of the frame's list, and the
    // program entries run in their run window (fobjectact.cpp).
    QWidget *ObjectListControl() const override;
    int AddSelectedToWorkSpace(QList<TktWorkSpace> &List) const override;
    void ExecProgram(int ObjectType, const QString &Schema, const QString &Name, qint64 Oid) override;
    // Appends the object's DDL to Stream through its editor, UTF-16 little-endian into a
    // QBuffer, else in the option Encoding's encoding, without a byte-order mark. Writes
    // nothing for a code without an editor; never throws. NewSchema and NewObjectName ask
    // for the DDL under another schema or name (tables, views, materialized views).
    // True when the editor wrote its script to the end; false for a code without an
    // editor or a writer that failed (the stream then holds what it got so far).
    bool OutputScript(int ObjectType, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                      const QString &NewSchema, const QString &NewObjectName, qint64 p_intOID,
                      const QString &p_strTblNm);
    // The numbered copies of an object's DDL before and after an editor changes it, under
    // the options SaveBeforeSrc... and SaveAfterSrc...; errors of the file and of the
    // script-name table pass on.
    void SaveBeforeSource(const QString &Schema, const QString &ObjectName, int ObjectType, qint64 p_intOID,
                          const QString &p_strTblNm);
    void SaveAfterSource(const QString &Schema, const QString &ObjectName, int ObjectType, qint64 p_intOID,
                         const QString &p_strTblNm);
    // An empty editor of the sender's type code (its property "ImageIndex") in the login
    // schema; a kind without an editor says so.
    void actNewExecute(QObject *Sender) override;

    // ---- Window
    void tmrKeepAliveTimer();
    void Activated() override;
    void FormClose(TCloseAction &Action) override;
    void LoadLayout();
    void SaveLayout();
    void WMKtReload() override;
    // Objects made in a transaction that was rolled back are gone: the tree and the list
    // read again.
    void WMKtRolledBack(TktDBForm *Form) override;
    // WM_KT_RELOAD for one object whose definition changed in place: the list reads its
    // row again, not the whole list.
    void ReloadObjectRow(TObjType Kind, const QString &Schema, const QString &Name);
    int ObjectCount() const override;
    int SelectedObjectCount() const override;
    bool ObjectListStopped() const override;

    // ---- Object tree and list: the two panes side by side in splTree. The schema
    // filter choice is pnlTree->Disp, the list's kind word and width key are
    // pnlObject->g_TreeDispState and pnlObject->FViewType.
    QSplitter *splTree = nullptr;
    TObjectTree *pnlTree = nullptr;
    TObjectList *pnlObject = nullptr;
    // No node change of the tree waits to be listed and no build of the list runs or
    // waits: the items shown stay until the user or a command changes them.
    bool ObjectListSettled() const;
    // The panes' controls other windows use.
    TktTreeView *lstTree = nullptr;
    TktListView *lstObject = nullptr;
    QToolButton *btnTree1 = nullptr, *btnTree2 = nullptr;
    QComboBox *cmbTree = nullptr;
    QWidget *pnlFind = nullptr;
    TktComboBox *cmbFind = nullptr;
    QTreeWidgetItem *FRSelected = nullptr;   // the selected tree node

    // Rebuilds the tree from the schema list and the filter settings.
    void ShowTree();
    // Rebuilds the object list for the selected tree node.
    void ShowObject(bool IsGrep);
    void SetObjectListStyle(bool Report) override;
    // The selected tree node changed: the list follows it.
    void lstTreeChange();

    // ---- Object-list actions (fobjectact.cpp): the action list actObject (the parent
    // of every action, so findChild reaches them by name), the list menu mnuObject with
    // its submenus, merged into the frame's menu bar while the window is active and
    // shown as the list's context menu, and the tree's pop-up popTree.
    using TActionHandler = std::function<void(QObject *Sender)>;
    QObject *actObject = nullptr;
    QMenu *mnuObject = nullptr, *mnuNew1 = nullptr, *mnuReport = nullptr, *mnuCommand = nullptr;
    QMenu *popTree = nullptr;
    // The tree node the tree pop-up menu opened on, while its item runs; null otherwise.
    QTreeWidgetItem *TreePopupNode = nullptr;
    // An action of actObject by name, or null.
    QAction *Action(const QString &Name) const;
    // The shortcut keys of the frame's matching actions.
    void SetShortCut() override;
    // Handlers that the units owning their actions fill in (an empty one does nothing):
    // copy and paste, delete, script output, print.
    TActionHandler actCopyExecute, actPasteExecute, actDeleteExecute, actScriptExecute, actPrintExecute;
    // The print command's procedure, set by the print service: prints the definitions of
    // the selected objects.
    static std::function<void(TfrmObject &Owner)> &ObjectPrinter();

    // ---- Interaction with the list (fobjectint.cpp)
    // The enabled states of the list menu for the current selection and tree node; run
    // on a tree change, a list click or selection change, the context menu, activation.
    void mnuObjectClick(QObject *Sender);
    // The items of the tree's pop-up for TreePopupNode.
    void popTreePopup(QObject *Sender);
    // Rename in place: F2 and the rename action edit the first selected item's caption
    // when lstObjectEditing allows it; lstObjectEdited sends the ALTER for the new text.
    void actRenameExecute(QObject *Sender);
    bool lstObjectEditing(const QTreeWidgetItem *Item) const;
    void lstObjectEdited(QTreeWidgetItem *Item, QString S);
    // The text search through the selected, listed or re-read objects' DDL (TfrmGrep).
    void actGrepExecute(QObject *Sender);
    // REINDEX of the selected indexes, through the preview and the execution window
    // with the option ShowDDL, directly otherwise.
    void actIndexFragmentExecute(QObject *Sender);
    // Focus entering the find box or the list (the copy and paste keys move between them).
    void cmbFindEnter();
    void lstObjectEnter();

    // ---- Actions on the selected objects: copy and paste (fobjectcopy.cpp), delete
    // (fobjectdrop.cpp), script output with the objects' grants (fobjectscript.cpp) and
    // the user commands (fobjectcmd.cpp). InstallObjectActions fills their handlers.
    void InstallObjectActions();
    void CopyObjects();
    void PasteObjects();
    // The schema the tree's selected node stands for: the schema node itself or the schema
    // above a kind node; empty on the database node and on a kind node above its schemas.
    QString TreeNodeSchema() const;
    // The schema a paste creates its objects in: that of the tree's node, else the
    // login user's.
    QString PasteTargetSchema() const;
    void DeleteObjects();
    void ScriptObjects();
    // Appends GRANT statements that re-create the privileges of one object (intMode 1:
    // Schema, ObjectName, the list's type word strObjCls and, for routines, the oid
    // strOid), of every object of the role Schema (2) or of the tablespace ObjectName (3),
    // in the encoding OutputScript writes. Catalog errors reach the caller.
    void OutputGrant(const QString &Schema, const QString &ObjectName, QIODevice &Stream, int intMode,
                     const QString &strObjCls, const QString &strOid);
    void SetCommandList() override;
    void UserCommandClick(QObject *Sender) override;
    // The frame's report menu copied into mnuReport; a report run on the selection.
    void SetReportList() override;
    void ReportClick(QObject *Sender) override;

    // The selected items of the list, in list order: the list's own, valid until the
    // list next changes (anything that lets events through may rebuild it).
    QList<QTreeWidgetItem *> SelectedItems() const;
    // The selected objects of the list, in list order, held apart from it: copies of their
    // items, which work that lets events through (a statement's wait, a question, a window
    // opening) reads however the list changes meanwhile; the list's row of an object is
    // found again by the object it names (ItemObjectKey) for the bookkeeping on the list.
    // Taken before an action asks its question, they are the objects the user chose.
    class TSelectedObjects : public TSelectedRows {
    public:
        explicit TSelectedObjects(const TfrmObject *Form);
    };
    // Runs Work for each of the Chosen objects in list order, with the hourglass shown,
    // the list's change event detached and the progress i / n in the status bar; Work gets
    // the object's copy, and the object's item, while the list shows it, is deselected
    // once its work is done. Esc, looked for before each object, ends the loop and leaves
    // the rest selected; so does an exception of Work, which goes on to the caller. The
    // idle text, the change event and the cursor come back in any case. Order, when given,
    // holds the positions of the Chosen objects in the order to take them. Both return how
    // many objects were taken: fewer than all when Esc ended the loop.
    qsizetype SelectionLoop(TSelectedObjects &Chosen, const std::function<void(QTreeWidgetItem *Item)> &Work,
                       bool ScrollIntoView = false, const QList<qsizetype> &Order = {});
    // The same loop for a Work that says whether its object is done (deselected) or stays
    // selected for a later try.
    qsizetype SelectionLoopUntilDone(TSelectedObjects &Chosen, const std::function<bool(QTreeWidgetItem *Item)> &Work,
                                bool ScrollIntoView, const QList<qsizetype> &Order = {});
    // Runs Statement over the chosen Object as a unit of its own (RunOwnUnit), in one exchange
    // with the checks that it reaches that object and no other (ChosenChecks): throws
    // ENotAsChosen, with nothing done, when the name it uses names another object or none,
    // or when what it reached was not the object. A stop, a lost session and the statement's
    // own error go to the caller as ever. A statement the server takes only alone (a user's
    // command that is no single closed statement, or one it runs only outside a transaction
    // block) goes right after a check of its own.
    void RunOnChosen(const TChosenObject &Object, const QString &Statement, TChosenEffect Effect,
                     const QString &NewName = QString());
    // Runs Run, which sends a statement over the chosen Object that the server takes only
    // alone, outside any transaction block, so that no check can go with it: right after a
    // look that the Object's name still names it, one exchange before it. Throws
    // ENotAsChosen, with nothing sent, when the look finds another object or none, and when
    // the statement found nothing under the name because the object moved or went since.
    void RunAloneOnChosen(const TChosenObject &Object, const std::function<void()> &Run);
    // Statements.at(i) over Objects.at(i), each as RunOnChosen runs it and committed on its
    // own; while the session is outside any transaction several go in one exchange
    // (TDBConnection::ExecSQLCheckedRun), one wait for them all. Returns how many went through,
    // in order; the one after them, when there is one, failed, with Failure what RunOnChosen
    // would have thrown for it (ENotAsChosen, a stop, its error); those after it were not run.
    qsizetype RunOnChosenRun(const QList<TChosenObject> &Objects, const QStringList &Statements,
                             TChosenEffect Effect, std::exception_ptr &Failure);
    // Runs Read, which reads the chosen Object by its name, between two looks at what the name
    // names, each one statement that holds nothing: throws ENotAsChosen when either look finds
    // another object or none (the one after Read: what Read made of another object is the
    // caller's to undo).
    void ReadChosen(const TChosenObject &Object, const std::function<void()> &Read);
    // Whether Error, of a statement over Object or its checks, says that the name no longer
    // named the object chosen: the checks' own refusal, or a statement that found nothing
    // under the name while a look now finds the object moved or gone (one read).
    bool MetNotAsChosen(const TChosenObject &Object, const EDBError &Error);
    // The places among Objects of those their names no longer name: one read.
    QSet<qsizetype> NotAsChosen(const QList<TChosenObject> &Objects);
    // The error that names Object as not the one chosen, with where it is now when it is
    // still there (one read).
    ENotAsChosen NotAsChosenError(const TChosenObject &Object);
    // What the loop of TallyChosen does after an object's failure: goes on to the next
    // object, ends (the rest is not tried), or lets the failure go to the caller as it is.
    enum class TAfterFailure { GoOn, End, Rethrow };
    // The loop of an action over the Chosen objects that Takes (the others are passed over
    // and deselected), in list order and scrolled into view, its end kept in Tally: an object
    // Work finds no longer the one chosen (ENotAsChosen, from RunOnChosen or ReadChosen) is
    // passed over and named, stays selected; Work's other exception is the object's failure,
    // named with its message, the object stays selected; a stop (Esc, a cancel, a lost
    // session) ends the loop. Objects done are deselected.
    void TallyChosen(TSelectedObjects &Chosen, TLoopTally &Tally,
                     const std::function<bool(const QTreeWidgetItem *Item)> &Takes,
                     const std::function<void(QTreeWidgetItem *Item)> &Work, TAfterFailure After);
    // A window for each chosen object of Kinds, by Open; one end message with Words when
    // not every one was opened.
    void WindowPerObject(TSelectedObjects &Chosen, const QList<TObjType> &Kinds,
                         const std::function<void(QTreeWidgetItem *Item)> &Open, const TLoopTally::TWords &Words);
    // The index of the first selected item of the list at or after From, or -1.
    int NextSelected(int From) const;
    // While it lives, a loop over the selection: the hourglass shows and the list's
    // change event is detached; afterwards the status bar's idle text, the change event
    // and the cursor come back.
    class TSelectionWork {
    public:
        explicit TSelectionWork(TfrmObject *Form);
        ~TSelectionWork();
        TSelectionWork(const TSelectionWork &) = delete;
        TSelectionWork &operator=(const TSelectionWork &) = delete;
        // Brings the list's item of the Index-th of Chosen, the object now handled, into
        // view when the list is due to be painted; the last one handled is brought into view
        // when the loop ends, unless the list changed since (Chosen outlives this).
        void Show(TSelectedRows &Chosen, qsizetype Index);

    private:
        TfrmObject *FForm;
        TScrollThrottle FScroll;
        // The rows shown from and how often their list had changed then.
        const TSelectedRows *FChosen = nullptr;
        int FChanges = 0;
    };
    // Handlers of the opening actions (Sender: the action, or a frame tool button).
    void actOpenExecute(QObject *Sender);
    void actOpenDefineExecute(QObject *Sender);
    void actOpenSourceExecute(QObject *Sender);
    void actOpenDataExecute(QObject *Sender);
    void actOpenDataTopExecute(QObject *Sender);
    void actExecExecute(QObject *Sender);
    void actCrossExecute(QObject *Sender);
    void actSynonymExecute(QObject *Sender);
    void actAddWorkSpaceExecute(QObject *Sender);
    // Matrix, grant, ANALYZE, comment check: windows over the whole selection.
    void SelectionWindowExecute(QObject *Sender);
    // Backup and load of the selected objects (their schema and name lists).
    void actExportExecute(QObject *Sender);
    void actDBExportExecute(QObject *Sender);
    void actLogonExecute(QObject *Sender);
    // The connection's tool windows: user list, tablespaces, sessions, locks, server,
    // performance, database links.
    void ToolWindowExecute(QObject *Sender);

protected:
    TfrmObject(QObject *AOwner);
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateControls();
    // The main session's wait: the program keeps painting and Esc stops the statement
    // (ScreenWaitHook); a statement that keeps the user waiting says so in the status bar.
    bool MainSessionWaitHook();
    // Connects and reads what the window needs of the server; throws on failure.
    void Logon(const QString &Host, const QString &Port, const QString &Database, const QString &Schema,
               const QString &UserID, const QString &Password, const TDBWaitHook &Waiting);
    // After the logon: the frame, the tree and list settings, the layout.
    void EnterWindow();
    // Fills a picker's list from a query's first column.
    void FillList(QStringList &ListData, const QString &SQLText, const QStringList &ParamData = {});
    // qryExec closed and set up for a statement.
    void PrepareExec(const QString &SQLText, const QStringList &ParamData, bool WithParams);
    void RunStatement(const QString &SQLText, const QStringList &ParamData, bool WithParams);
    void ApplyFrameToolBars();
    // The first column of the first row (null without a row); nothing when it fails.
    std::optional<QVariant> TryScalar(const QString &SQLText);
    // The first existing schema of the session's search path, or empty.
    QString ServerCurrentSchema();
    void lstObjectDblClick(QTreeWidgetItem *Item);
    void CreateActions();
    // Opens every Chosen object in Mode; a kind without an editor is said once a run. What
    // did not open stays selected.
    void OpenSelected(TSelectedObjects &Chosen, TOpenMode Mode, int DefTopRecord);
    // "<the action's caption> はまだ用意されていません。"
    void NotAvailable(QObject *Sender);
    void lstObjectContextPopup(const QPoint &Pos);
    void lstTreeContextPopup(const QPoint &Pos);
    // The list's keys, the caption editor and the focus watchers (fobjectint.cpp).
    void CreateInteraction();
    bool lstObjectKeyDown(QKeyEvent *Event);
    // The text search's run over its candidates; false when Esc ended it.
    bool GrepCandidates(const QList<QTreeWidgetItem *> &Candidates, const QString &Word, bool CharCase);

    QString FKeepAliveError;   // the keep-alive error last shown, until a tick succeeds
    // The schema list the logon read, taken by the first tree instead of reading it again.
    std::optional<QStringList> FLogonSchemas;
};

// Every connection window's list reads again the row of one object that an editor changed
// without renaming it (RefreshObjectWindows reads every list whole).
void RefreshObjectRows(TObjType Kind, const QString &Schema, const QString &Name);
