// What every child window of the frame shares, connection windows and work windows
// alike: the component owner that frees it, its place in the frame's MDI area, its
// task-bar button and icon, its own menus in the frame's menu bar, the close handling,
// and the two window messages of the program, delivered as virtual calls.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QMdiSubWindow;
class QMenu;
class QToolButton;
class TktDBForm;

// What happens to a window after its close was allowed.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TktMDIChild : public QWidget {
    Q_OBJECT
public:
    // AOwner frees the window when it is freed itself (a connection window frees the
    // work windows created for it). An MDI child is placed in the frame's MDI area,
    // hidden until Show; otherwise the window is a top-level one of its own.
    TktMDIChild(QObject *AOwner, bool MDIChild);
    ~TktMDIChild() override;

    QObject *Owner() const { return FOwner; }
    // The windows this one owns, oldest first.
    QList<TktMDIChild *> OwnedWindows() const;
    QMdiSubWindow *SubWindow() const { return FSubWindow; }
    // The window as the user moves and sizes it: its MDI frame, or itself without one.
    QWidget &FrameWindow();

    // Shows the window and makes it the active one (BeforeShow runs first, once).
    void Show();
    // Frees the window now, together with its frame in the MDI area.
    void Release();
    // Closes the window as its close box would (its close query is asked): an MDI child
    // with its frame, which frees both.
    void CloseWindow();
    // Closes the window without asking its close query (the frame's shut-down, after
    // every window was asked).
    void CloseWithoutQuery();

    // The task-bar button: created once; calling again moves it to the right end.
    void CreateTaskButton();
    QToolButton *TaskButton() const { return FTaskButton; }
    QString TaskCaption() const;
    void SetTaskCaption(const QString &Value);
    // The task caption of a window on a connection: What the window is (as its title
    // begins: "SQL 実行", or "セッション情報 - " with the separator, which is left out),
    // then the connection as its own task button names it. It follows that name, which
    // changes when another connection to a database of the same name opens or closes.
    void SetTaskCaption(const QString &What, const TktDBForm *Connection);
    void RefreshTaskCaption();
    // The window icon and the task button's image: image Value of the frame's imgMain.
    void SetImageIndex(int Value);
    int ImageIndex() const { return FImageIndex; }

    // Asked before the window closes; false keeps it open.
    virtual bool CloseQuery() { return true; }
    // After the close was allowed: the action decides what happens (free by default).
    virtual void FormClose(TCloseAction &Action) { Q_UNUSED(Action); }
    // The window became the active MDI child.
    virtual void Activated();
    // The window's own menus, shown in the frame's menu bar while it is the active one.
    QList<QMenu *> MergedMenus() const;
    // Makes Menu one of them (in the order they are added); returns it.
    QMenu *AddMainMenu(QMenu *Menu);

    // The program's window messages, delivered synchronously.
    // WM_KT_DBCHANGE: the set of connection windows changed.
    virtual void WMKtDBChange() {}
    // WM_KT_RELOAD: read your data again.
    virtual void WMKtReload() {}
    // The program itself has changed objects on the server (an editor's compile or
    // drop): a window that shows some of them reads them again, asking nothing.
    virtual void ServerObjectsChanged() {}
    // The user's transaction of Form's main session was rolled back (also by a COMMIT the
    // server answered with a rollback): what a window shows of that session may be gone.
    virtual void WMKtRolledBack(TktDBForm *Form) { Q_UNUSED(Form); }

protected:
    // Runs once, before the window is first shown.
    virtual void BeforeShow() {}
    void RunBeforeShow();
    void closeEvent(QCloseEvent *e) override;
    // While a window runs modally its close hides it; the caller frees it.
    bool FModal = false;
    void changeEvent(QEvent *e) override;

private:
    QPointer<QObject> FOwner;
    QPointer<QMdiSubWindow> FSubWindow;
    QPointer<QToolButton> FTaskButton;
    // The caption set before the button existed, which the button takes when it is made.
    QString FTaskCaption;
    QString FTaskWhat;
    QPointer<const TktDBForm> FTaskConnection;
    void showTaskCaption(const QString &Value);
    QList<QPointer<TktMDIChild>> FOwned;
    QList<QPointer<QMenu>> FMainMenus;
    int FImageIndex = -1;
    bool FNoQuery = false;
    bool FShown = false;
};
