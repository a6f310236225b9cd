// The database link list of one Advanced Server connection: its links on two pages by kind
// (OCI and libpq), opened in the link editor, created, dropped and written as scripts. It
// follows the connection chosen in its own box and closes when that connection is gone.
#pragma once

#include "connection/chosencheck.h"
#include "core/ktconnform.h"
#include "schemaobj/dblinksql.h"

class QComboBox;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeWidgetItem;
class TDBQuery;
class TfrmObject;
class TktListView;

class TfrmDBLinkList : public TktConnForm {
    Q_OBJECT
public:
    explicit TfrmDBLinkList(TfrmObject *AOwner);
    ~TfrmDBLinkList() override;

    // Opens the list of the connection, or brings its open list forward (then the silent
    // abort).
    static TfrmDBLinkList *Create(TfrmObject *AOwner);
    // "データベースリンク情報 - " and the connection.
    static QString ListCaption(const TktDBForm *Form);

    // The roles of a row's hidden values.
    static constexpr int OidRole = Qt::UserRole;
    static constexpr int KindRole = Qt::UserRole + 1;

    QToolBar *tolCmd = nullptr;
    QMenu *mnuDBLink = nullptr;
    QTabWidget *pagDBLinkList = nullptr;
    QWidget *tabOci = nullptr;
    QWidget *tabLibpq = nullptr;
    TktListView *lstObject = nullptr;
    QAction *actNew = nullptr;
    QAction *actOpen = nullptr;
    QAction *actScript = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;

    // The kind of the page shown.
    TDbLinkKind ActiveKind() const;
    void cmbDBNameChange();
    void pagDBLinkListChange();
    void actNewExecute();
    void actOpenExecute();
    void actScriptExecute();
    void actDeleteExecute();
    void UpdateActions();

    void Reload(QObject *Sender) override;

protected:
    void ConnectionChosen() override { cmbDBNameChange(); }
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // A row's link as the list read it, for the checks that a statement over it reaches it.
    static TChosenObject LinkObject(const QTreeWidgetItem *Item);
    void createControls();
    void resizeLastColumn();
    TfrmObject *connection() const;

    TDBQuery *qryList = nullptr;
};
