// The frame window: the one MDI frame that hosts every connection window and work
// window, with the actions and menus, the control bar of tool bars and the connection
// box, the workspace list, the window task bar and the status bar. Its members live in
// one file per job: fmainactions (action and menu tables), fmaintoolbars, fmainview
// (View and Window menus), fmainlayout (layout record), fmaincmdline (first paint and
// logon), fmaintrans (commit and rollback), fmainopeners (windows of later folders, see
// fmainservices.h), fmainclose (shut-down).
#pragma once

#include "core/ktconst.h"
#include "core/kteditorprop.h"

#include <QElapsedTimer>
#include <QList>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QAction;
class QActionGroup;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolButton;
class TktControlBar;
class TDBQuery;
class TktDBForm;
class TktDockHost;
class TktEditorCommands;
class TktFindDialog;
class TktImageList;
class TktMenuBar;
class TktPageScroller;
class TktMDIChild;
class TktStatusBar;
class TktTaskBar;
class THTMLHelp;
class TktToolBar;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // ---- Components other windows use
    TktImageList *imgMain = nullptr;     // 16x16; the image of an object kind is its code
    TktImageList *imgButton = nullptr;   // 20x20 copy of imgMain for other tool bars
    QComboBox *cmbDBName = nullptr;      // one item per connection window
    TktStatusBar *stsMain = nullptr;     // panel 2 carries every text
    TktPageScroller *scrTask = nullptr;   // holds tolTask
    TktTaskBar *tolTask = nullptr;
    // The workspace list: caption, then the sub-items ObjectName, Schema, Connect, oid and
    // TableName; the item's image and data are the object kind.
    QTreeWidget *lstWorkSpace = nullptr;
    QWidget *splWorkSpace = nullptr;
    TktControlBar *ctlTop = nullptr;
    TktToolBar *pnlDB = nullptr, *pnlEdit = nullptr, *pnlTool = nullptr, *pnlAdmin = nullptr,
               *pnlNewObj = nullptr, *pnlTool2 = nullptr;
    QMdiArea *mdiArea = nullptr;
    TktMenuBar *mnuMain = nullptr;
    QMenu *mnuWindow = nullptr, *mnuToolBar = nullptr, *mnuCommandMenu = nullptr,
          *mnuReportMenu = nullptr, *mnuHelpHomePage = nullptr;
    QMenu *popEditor = nullptr, *popTask = nullptr, *popWorkSpace = nullptr;
    // The View menu's own items.
    QAction *mnuWorkSpace = nullptr, *mnuTaskBar = nullptr, *mnuStsbar = nullptr,
            *mnuDispList = nullptr, *mnuDispReport = nullptr, *mnuReload = nullptr;
    // The help: F1 and the Help menu's contents (kthhelp.h).
    THTMLHelp *hlpMain = nullptr;
    // The one editor configuration every SQL editor control copies (a TktMemoProp of
    // the editor library); none when that library registered no factory.
    std::unique_ptr<TSharedEditorProp> prpEditor;
    // The tool buttons whose visibility and width the connection windows set.
    QToolButton *btnNewType = nullptr, *btnNewMView = nullptr, *btnNewAgrg = nullptr,
                *btnNewProc = nullptr, *btnNewPack = nullptr, *btnNewSynonym = nullptr;

    // An action of actMain by name ("actDBCommit"), or null.
    QAction *Action(const QString &Name) const;
    // The 14 new-object buttons of pnlNewObj in their order.
    QList<QToolButton *> NewObjectButtons() const { return FNewButtons; }

    // ---- Services
    // The connection window of the selected item of cmbDBName, or null.
    TktDBForm *CurrentForm() const;
    // The connection window whose connection key equals ServerName: the current one
    // first, then the MDI children from the last index to the first.
    TktDBForm *GetDBForm(const QString &ServerName) const;
    // An open MDI child of AClass (or derived from it) whose caption equals ACaption,
    // shown first when ShowWindow; null when there is none.
    TktMDIChild *FindWindow(const QMetaObject &AClass, const QString &ACaption, bool ShowWindow);
    template<class T>
    T *FindWindow(const QString &ACaption, bool ShowWindow)
    {
        return static_cast<T *>(FindWindow(T::staticMetaObject, ACaption, ShowWindow));
    }
    // The idle text of status panel 2: the current connection window's object counts.
    void SetDefMessage();
    // A progress text in status panel 2: painted at once when the last such paint is
    // 100 ms past (and PaintDue is not off), else with the next pass of the event loop. A
    // synchronous paint also paints whatever else of the window is waiting to be painted
    // (a list whose rows a loop changes), which per item would cost a loop more than its
    // work.
    void SetLoopMessage(int NowCount, int MaxCount, bool PaintDue = true);
    // While a statement keeps the program waiting for the server (a lock held by another
    // session, a long run): status panel 2 says so, for how long (WaitedMs), and that Esc
    // stops it. Once the program is idle again the text that was there comes back,
    // unless another text has taken the wait's place (a run's elapsed time).
    void SetWaitMessage(qint64 WaitedMs);
    static QString WaitMessageText(qint64 WaitedMs);
    // Recomputes the enabling of the connection-dependent controls and brings the
    // current connection window to the front.
    void cmbDBNameChange();
    // The other product's dump export (users, the connection's user chosen) and import
    // windows for the current connection window; no action carries them.
    void actAdminExportdpExecute();
    void actAdminImportdpExecute();
    // Puts the six tool bars back to their designed places.
    void ResetToolBars();

    // ---- MDI children (index 0 is the front window)
    int MDIChildCount() const;
    QList<TktMDIChild *> MDIChildList() const;
    TktMDIChild *ActiveMDIChild() const;
    QMdiSubWindow *AddMDIChild(TktMDIChild *Child);
    void ActivateMDIChild(TktMDIChild *Child);
    // WM_KT_DBCHANGE to every MDI child in turn.
    void BroadcastDBChange();
    // Selects the connection box item whose text equals Key (letter case ignored),
    // without running the change handler.
    void SelectConnectionItem(const QString &Key);
    // Selects Form's own item of the connection box (two logons can share a key), else
    // the item of its key, without running the change handler.
    void SelectConnectionForm(TktDBForm *Form);
    // A connection window takes the list style of the checked View item.
    void ApplyObjectListStyle(TktDBForm *Form);
    void ScrollTaskBarToEnd();
    // The menu bar shows the menus of Child (the active window) between the Edit and the
    // View menu, in place of those of the window active before it; none for no Child.
    void MergeChildMenus(TktMDIChild *Child);

    // ---- Start-up and shut-down
    // The command line the first paint logs on from (the program's own by default).
    QStringList CommandLine;
    // The first paint: the layout restore, then the logon (from the command line when
    // it names a user, else through the logon dialog). Runs once.
    void FormPaint();
    void LoadFormLayout();
    void SaveFormLayout();
    // Closes every connection window; never refuses.
    void FormCloseQuery(bool &CanClose);
    // Writes the layout, the settings and the SQL history index, each on its own.
    void FormClose();
    // A child's close query; while the frame closes, each child is asked once only.
    bool AskCloseQuery(TktMDIChild *Child);
    // The one question before work is lost, asked by every path that closes: Window
    // closes with the windows it owns, and the sessions of the connection windows among
    // them end. A grid's edit not posted in those windows or on those sessions, or a
    // transaction of theirs that changed something, is named and the user asked; true
    // to go on closing.
    bool DiscardConfirmed(TktMDIChild *Window);
    // The same question before the rows of the grids below Root are read again or put
    // away, which drops the edits not posted there (the session and its transaction go
    // on); true to go on, the edits then given up.
    // RunAgain: statements of the user's that the read runs again (a sort, the write switch),
    // each named when it may write, since its changes are then made once more.
    bool RereadConfirmed(QObject *Root, const QList<const TDBQuery *> &RunAgain = {});
    // The same question for statements of the user's that run again with nothing read anew
    // (an aggregate over a result): true when none may write or the user agrees.
    bool RunAgainConfirmed(const QList<const TDBQuery *> &RunAgain);
    // The server rolled back the user's transaction on Form instead of committing it (a typed
    // COMMIT of an aborted transaction, a COMMIT whose deferred check failed): every window
    // forgets what it showed of it, and the status bar says so, naming Caption. Returns the
    // status bar's text.
    QString TellServerRollback(TktDBForm *Form, const QString &Caption);
    // A ROLLBACK the user typed ended the transaction on Form: every window reads again what
    // it showed of it, as after File > Rollback.
    void TellRolledBack(TktDBForm *Form) { tellRolledBack(Form); }
    // The client area below the menu bar.
    int ClientWidth() const;
    int ClientHeight() const;

    // ---- Commands
    void actDBLogonExecute();
    void actDBLogoffExecute();
    // COMMIT or ROLLBACK of the current connection window's transaction; a commit the
    // server did not make says so and what was lost. With UpdateToCommit off the session
    // is put back into a transaction ("BEGIN"), also when the command failed.
    void actDBCommitExecute();
    void actDBRollbackExecute();
    // After the options changed: when UpdateToCommit differs from OldValue, every
    // connection of the box in its order commits (now on, after the user agreed when a
    // transaction holds work; declined, the option goes back) or begins (now off).
    void UpdateToCommitChanged(bool OldValue);
    void actFileExitExecute();
    void btnNewClick(QObject *Sender);
    void SetHomePage();
    void SetExcelExt();
    // The generated menus (fmainmenus.cpp): the user-defined commands of USERCMD and the
    // reports of xlsdef, each then copied by every connection window; the user's
    // shortcut keys copied into every connection window's actions.
    void SetCommandList();
    void SetReportList();
    void SetShortCut();
    void mnuUserCommandClick(QObject *Sender);
    void mnuReportClick(QObject *Sender);
    // The idle update of the actions' enabled states (the editor commands follow the
    // focused control, the report item and STATSPACK the current connection); run by a
    // timer while the program waits, and on every focus change.
    void UpdateActions();

    // ---- Edit commands (fmainedit.cpp): on the focused control of the frame
    TktFindDialog *dlgFind = nullptr;
    TktFindDialog *dlgReplace = nullptr;
    // The control the edit commands act on: the focused control of the frame, or, while
    // the menu bar holds the focus because its menus were opened by key, the control it
    // gives the focus back to.
    QWidget *EditFocus() const;
    // That control as an SQL editor control, or null.
    TktEditorCommands *FocusedEditor() const;
    void actEditUndoExecute();
    void actEditRedoExecute();
    void actEditCutExecute();
    void actEditCopyExecute();
    void actEditPasteExecute();
    void actEditDeleteExecute();
    void actEditRenameExecute();
    void actEditSelectAllExecute();
    void actEditSelectModeExecute();
    void actEditFindExecute();
    void actEditFindNextExecute();
    void actEditFindPrevExecute();
    void actEditReplaceExecute();
    void actEditJumpExecute();
    void actEditFormatExecute();
    void actEditCommentExecute();
    void actEditUpperCaseExecute();
    void actEditLowerCaseExecute();
    void actEditIndentFExecute();
    void actEditIndentRExecute();
    void actEditMacroSaveExecute();
    void actEditMacroExecExecute();
    // Opens the definition of every object the selected name stands for.
    void actEditOpenExecute();
    // The replace dialog's Replace and Replace All buttons.
    void dlgReplaceReplace();

    // ---- View menu and window management
    void mnuDisplayClick();
    void mnuToolClick(QAction *Item);
    void mnuWorkSpaceClick();
    void mnuTaskBarClick();
    void mnuStsbarClick();
    void mnuDispListClick();
    void mnuDispReportClick();
    void mnuReloadClick();
    void ctlTopMouseUp(const QPoint &GlobalPos);
    void popTaskPopup(const QPoint &GlobalPos);
    void mnuCloseWindowClick();
    void actWindowCascadeExecute();
    void actWindowTileHExecute();
    void actWindowTileVExecute();
    void actWindowMinimizeAllExecute();
    void actWindowCloseExecute();
    void actWindowArrangeExecute();
    // Docking of the workspace list at one side of the frame.
    void mnuWorkSpaceTopClick();
    void mnuWorkSpaceBottomClick();
    void mnuWorkSpaceLeftClick();
    void mnuWorkSpaceRightClick();
    // The workspace list's view style: 0 large icons, else the report list with columns.
    int WorkSpaceStyle() const { return FWorkSpaceStyle; }
    void SetWorkSpaceStyle(int Style);
    // 1 top, 2 bottom, 3 left, 4 right.
    int WorkSpaceAlign() const;

    // ---- Workspace of favourite objects (fmainworkspace.cpp)
    // Reloads WorkSpaceList and lists the entries of the open connections, leaving out
    // those of EraseForm (a connection window about to close).
    void ShowWorkSpace(TktDBForm *EraseForm);
    // Adds the selected objects of Form's object list (the drop and the connection
    // window's command); true when something was added.
    bool AddWorkSpaceItems(TktDBForm *Form);
    // Opens (or with Exec runs) the selected entries in list order.
    void OpenWorkSpaceItems(bool Exec, bool AskCount, TOpenMode OpenMode);
    // The row-count question; -1 when cancelled.
    int AskRecordCount();
    bool WorkSpaceOidExists(TktDBForm *Form, int Kind, const QString &Name, const QString &Schema, qint64 Oid);
    QList<qint64> GetWorkSpaceOids(TktDBForm *Form, int Kind, const QString &Name, const QString &Schema);
    void lstWorkSpaceDblClick();
    void lstWorkSpaceEdited(QTreeWidgetItem *Item);
    void popWorkSpacePopup();
    void mnuWorkSpaceRenameClick();
    void mnuWorkSpaceDeleteClick();

    // Swallows the frame's shortcut keys while a modeless dialog of the program
    // (find, replace) is registered as the application's dialog; from the frame's
    // creation until its close.
    bool AppHook(QObject *Receiver, QEvent *Event);
    // Whether there is text to paste is not asked of the clipboard while the start's logon
    // runs: on X11 the first asking loads every image-format plugin, a wait the logged-on
    // window does not need. Paste keeps its state until the deferral ends, which it does
    // once the event loop runs after the start, or before the first key or click reaches
    // anything, whichever comes first.
    void DeferClipboardLook();
    void EndClipboardDeferral();
    bool ClipboardDeferred() const { return FClipboardDeferred; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createBody();
    void FormCreate();
    void applyShortcuts();
    void storeShortcuts();
    void loadSQLLog();
    void saveSQLLog();
    void dockWorkSpace(int Align);
    void createWorkSpace();
    bool workSpaceEvent(QObject *Watched, QEvent *Event);
    void rebuildWindowList();
    void tile(Qt::Orientation orientation);
    void endTransaction(bool Commit);
    // WMKtRolledBack to every MDI child.
    void tellRolledBack(TktDBForm *Form);
    // A connection's transaction aborted by an error: the status bar says so until the
    // transaction ends, whatever else was shown there meanwhile.
    void showAbortedTransaction();
    // A connection window whose session was lost with a transaction open: the status bar
    // says so and every window forgets what it showed of that transaction, once per
    // connection, whichever window met the loss. Runs between the user's steps.
    void noticeLostTransactions();
    void tellTransactionLost(TktDBForm *Form, const QString &Caption);
    // The question of DiscardConfirmed over Roots (every edit below them) and the sessions
    // of Forms (every edit bound to them, and their transactions).
    bool discardConfirmed(const QList<QObject *> &Roots, const QList<TktDBForm *> &Forms);
    // The question itself: the edits not posted over Queries and the transactions of Forms
    // that changed something, named, and the road that loses them in its last line.
    enum class TDiscardRoad { Close, Reread };
    bool askDiscard(const QList<TDBQuery *> &Queries, const QList<TktDBForm *> &Forms, TDiscardRoad Road,
                    const QList<const TDBQuery *> &RunAgain = {});
    // The openers of the windows of later folders (fmainopeners.cpp).
    void connectOpeners();
    void connectEditCommands();
    // Find next with the text of Sender (a find or replace dialog), else of dlgFind.
    void findNext(TktFindDialog *Sender);
    void changeCase(bool Upper);
    void runOpener(const QString &Window, int Kind);
    // The schema and table the field window opens for: the focused editor's selection or
    // the focused list's selected item.
    void FieldTarget(TktDBForm *Form, QString &Schema, QString &Table);

    QList<QAction *> FActions;
    QList<QToolButton *> FNewButtons;
    QActionGroup *FDispGroup = nullptr;
    QList<QAction *> FWindowListItems;
    QList<QPointer<QAction>> FMergedMenus;
    TktDockHost *FDockHost = nullptr;
    int FWorkSpaceStyle = 1;
    bool FPainted = false;
    bool FHookInstalled = false;
    bool FClipboardDeferred = false;
    QString FAbortedShown; // the text showAbortedTransaction put into the status bar
    QElapsedTimer FLoopPainted;
    // The child window whose messages the status bar's message panel shows: the one in front.
    QPointer<TktMDIChild> FMessageOwner;
    QString FWaitText;        // the wait's text on panel 2, while it is shown
    QString FTextBeforeWait;  // what panel 2 said before it
    QSet<TktMDIChild *> *FAsked = nullptr;
    QPointer<QWidget> FMenuBarReturn;
    // The connection windows whose lost transaction every window has been told of.
    QList<QPointer<TktDBForm>> FLostTold;
    // The View items that need a connection ("一覧", "詳細", "最新の情報に更新") follow the
    // connection box.
    void enableConnectionViewItems();
};

// The key of a stored shortcut value: a virtual-key code in the low byte, $2000 Shift,
// $4000 Ctrl, $8000 Alt; none for 0 or an unknown key.
QKeySequence KeyFromShortCutValue(int Value);
// The stored value of the first key of Key; 0 for none or a key without a code.
int ShortCutValueFromKey(const QKeySequence &Key);

// The one frame window of the program, while it exists.
extern TfrmMain *frmMain;

// The modeless dialog registered with the application (find and replace register
// themselves while they are up), or null.
QWidget *ApplicationDialogHandle();
void SetApplicationDialogHandle(QWidget *Dialog);
