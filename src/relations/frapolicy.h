// The row-policy page "行ポリシー" of the table editor: whether row-level security is on
// for the table, and its policies with their commands, roles and expressions, read-only.
// Its one change, the security switch, becomes an ALTER TABLE of the editor's script.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QSplitter;
class QTreeWidgetItem;
class TktCheckBox;
class TktDBForm;
class TktForm;
class TktListView;
class TktMemo;

class TfraPolicy : public QWidget {
    Q_OBJECT
public:
    // AOwner: the editor whose connection the page reads through and whose Modified the
    // switch sets; without one, the work window the page is placed on.
    explicit TfraPolicy(TktForm *AOwner, QWidget *Parent = nullptr);

    // The page exists from this server version on, and only for an existing table.
    static bool Available(int DBVer, bool IsNew);

    // Fills the page for the table and takes the switch as loaded; below the server
    // version that knows policies it reads nothing.
    void LoadPolicies(const QString &Schema, const QString &Table);
    // The switch differs from what was loaded.
    bool IsChanged() const;
    // Appends the ALTER TABLE that switches row-level security, when it changed.
    void GetSource(QStringList &Source) const;
    // Takes the switch's state as the loaded one.
    void Save();
    // The policies as loaded, in list order, for their replay after a re-creation.
    QStringList PolicyNames() const;
    QString Schema() const { return FSchema; }
    QString Table() const { return FTable; }

    TktCheckBox *chkPolicyEnable = nullptr;
    TktListView *lstPolicy = nullptr;
    QSplitter *splPolicy = nullptr;
    QWidget *pnlDetail = nullptr;
    TktListView *lstRole = nullptr;
    TktMemo *txtSecurity = nullptr;
    TktMemo *txtWithCheck = nullptr;

    // Fills the detail panel for the selected policy (empties it without one). Each role
    // item carries its image index under Qt::UserRole.
    void lstPolicySelectItem();

private:
    void createControls();
    TktForm *Owner() const;
    TktDBForm *Connection() const;
    void clearDetail();

    QPointer<TktForm> FOwner;
    QString FSchema;
    QString FTable;
    QWidget *pnlRole = nullptr;
    QWidget *pnlSecurity = nullptr;
    QWidget *pnlWithCheck = nullptr;
};
