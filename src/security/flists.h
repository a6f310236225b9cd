// The frame's list windows of one connection at a time: users, group roles and schemas
// (TfrmUserList) and tablespaces (TfrmStorage). Each carries its own connection box,
// follows the connection chosen there, closes when that connection goes, and opens,
// creates, renames, drops and writes the DDL of the selected rows.
#pragma once

#include "connection/chosencheck.h"
#include "core/ktconnform.h"

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;
class QToolBar;
class QTreeWidgetItem;
class TDBQuery;
class TfrmObject;
class TktFlowLayout;
class TktListView;
class TktStrEdit;

// What both list windows share: the connection box, the list, the rename of a row and
// the script output of the selected rows.
class TfrmSecList : public TktConnForm {
    Q_OBJECT
public:
    TfrmSecList(QObject *AOwner, const QString &LayoutKey);

    // The command bar and its panels, in a row that wraps.
    QWidget *pnlBar = nullptr;
    QToolBar *tolCmd = nullptr;
    TktListView *lstObject = nullptr;
    QMenu *mnuList = nullptr;
    TDBQuery *qryObject = nullptr;
    QAction *actNew = nullptr;
    QAction *actOpen = nullptr;
    QAction *actScript = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;

    TfrmObject *Connection() const;
    void cmbDBNameChange();
    // The list read again from the connection: the caption, then the rows of FillRows.
    void Reload(QObject *Sender) final;
    // A schema the program made or dropped shows here at once, as in the trees.
    void ServerObjectsChanged() override;
    void actScriptExecute();
    // Whether the logged-on user is a superuser.
    bool IsSuperUser();
    // Open (Enter, double click) and drop (Delete) the selected rows.
    void OpenSelected();
    virtual void DeleteSelected() = 0;

protected:
    void ConnectionChosen() override { cmbDBNameChange(); }
    // Opens list T on AOwner's connection; a list T already open on it comes forward
    // instead, and nothing is returned.
    template <class T>
    static QWidget *OpenFor(TfrmObject *AOwner)
    {
        if (!AOwner || BroughtForward(T::staticMetaObject, T::Word(), AOwner))
            return nullptr;
        return ShowOn(new T(AOwner), AOwner);
    }
    static bool BroughtForward(const QMetaObject &Class, const QString &Word, TfrmObject *AOwner);
    static QWidget *ShowOn(TfrmSecList *List, TfrmObject *AOwner);
    // The caption's word ("ユーザー情報 - ") and the kind of the selected rows.
    virtual QString CaptionWord() const = 0;
    virtual int RowType(const QTreeWidgetItem *Item) const = 0;
    // The statement that renames a row, empty when it may not be renamed.
    virtual QString RenameStatement(const QTreeWidgetItem *Item, const QString &Old, const QString &New) const = 0;
    // The row's object under Name as a statement over it must find it (TfrmObject::RunOnChosen):
    // with no OID read, nothing is checked.
    TChosenObject RowObject(const QTreeWidgetItem *Item, const QString &Name) const;
    // The rows of the emptied list from Conn (the load flag set meanwhile).
    virtual void FillRows(TfrmObject *Conn) = 0;
    // Whether the script output writes the grants of the row's kind.
    virtual bool WritesGrants() const { return true; }
    void SetCaptionFromConnection();
    // A panel after the command bar, in its wrapping row.
    void AddBarPanel(QWidget *Panel);
    bool FLoading = false;

private:
    TktFlowLayout *FBarLayout = nullptr;
    void itemRenamed(QTreeWidgetItem *Item, int Column);
    // An editor open under a renamed row's old name opens again under the new one.
    void editorFollowsRename(int Code, const QString &Old, const QString &New);
};

class TfrmUserList : public TfrmSecList {
    Q_OBJECT
public:
    explicit TfrmUserList(QObject *AOwner);
    static QWidget *Create(TfrmObject *AOwner);

    QTabWidget *pagUsrList = nullptr;
    QWidget *tabUser = nullptr;
    QWidget *tabRole = nullptr;
    QWidget *tabSchema = nullptr;
    QAction *actExport = nullptr;

    void pagUsrListChange();
    void actNewExecute();
    void actExportExecute();
    // The statement of the active page's list.
    QString ListSQL() const;

    static QString Word() { return QStringLiteral("ユーザー情報 - "); }

protected:
    QString CaptionWord() const override { return Word(); }
    void FillRows(TfrmObject *Conn) override;
    int RowType(const QTreeWidgetItem *Item) const override;
    QString RenameStatement(const QTreeWidgetItem *Item, const QString &Old, const QString &New) const override;
    bool WritesGrants() const override;

public:
    void DeleteSelected() override;
};

class TfrmStorage : public TfrmSecList {
    Q_OBJECT
public:
    explicit TfrmStorage(QObject *AOwner);
    static QWidget *Create(TfrmObject *AOwner);

    QComboBox *cmbSize = nullptr;
    TktStrEdit *txtFind = nullptr;
    QAction *actFind = nullptr;

    QString ListSQL(bool Super) const;
    void actRefreshExecute();

    static QString Word() { return QStringLiteral("テーブルスペース情報 - "); }

protected:
    QString CaptionWord() const override { return Word(); }
    void FillRows(TfrmObject *Conn) override;
    int RowType(const QTreeWidgetItem *Item) const override;
    QString RenameStatement(const QTreeWidgetItem *Item, const QString &Old, const QString &New) const override;

public:
    void DeleteSelected() override;

private:
    void FillRowsOnce(TfrmObject *Conn);
    bool FSuper = false;
};

// The usage text of a tablespace of Bytes in Unit ("GB", "MB", "KB", "B"); -1 when hidden.
QString TablespaceUsageText(double Bytes, const QString &Unit);

void RegisterSecurityLists();
