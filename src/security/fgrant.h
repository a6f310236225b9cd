// The grant window: for one grantee (a login role, a group role or PUBLIC) it grants and
// revokes object privileges on every object selected in its connection window's list,
// shows what is granted on them, and revokes selected grants. It follows the selection
// each time it becomes the active window. The rules live in grantwin.
#pragma once

#include "core/ktforms.h"
#include "security/grantwin.h"

class QAction;
class QMenu;
class QToolBar;
class QTreeWidgetItem;
class TDBQuery;
class TfrmObject;
class TktCheckListBox;
class TktListView;

class TfrmGrant : public TktForm {
    Q_OBJECT
public:
    explicit TfrmGrant(TfrmObject *AOwner);
    ~TfrmGrant() override;

    // Opens the window of the connection (one per connection) when objects are selected.
    static QWidget *Create(TfrmObject *AOwner);
    static QString CaptionOf(TfrmObject *AOwner);

    QToolBar *tolCmd = nullptr;
    QMenu *mnuGrant = nullptr;
    QAction *actExec = nullptr;
    QAction *actExit = nullptr;
    TktListView *lstUser = nullptr;
    TktCheckListBox *chkGrant = nullptr;
    TktListView *lstGrant = nullptr;
    QMenu *popGrant = nullptr;
    QAction *popRevoke = nullptr;
    TDBQuery *qryGAll = nullptr;

    // The selected objects, in the list's order.
    QList<TGrantSelection> FItems;

    void CollectSelectedObjects();
    void ShowUserList();
    void ShowGrantList();
    void lstUserClick();
    void lstUserChange();
    void lstUserDblClick();
    void Compile(QObject *Sender) override;
    void popRevokeClick();
    // The grantee chosen, empty without one.
    QString SelectedGrantee() const;
    void Activated() override;
    void LoadFormLayout() override;
    void SaveFormLayout() override;

private:
    TfrmObject *ConnectionOwner() const;
    QList<TGrantLineState> CurrentStates() const;
    QList<TGrantLineState> FLoaded;
};

void RegisterGrantWindow();
