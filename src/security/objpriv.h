// The object-privilege pane of the role editors: every privilege the edited role holds
// on relations, sequences, routines, types and packages outside the system schemas, one
// line each (red with grant option), and the revoke of selected lines.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class TDBQuery;
class TfrmObject;
class TktListBox;

// The pane's query (":UNAME"): kind word, schema, name, privilege, grantable, argument
// types; rows ordered by schema, name, kind and privilege.
QString RoleObjectPrivilegesSQL(int DBVer, bool Edb);

// One line: "SELECT ON TABLE s.t", held with grant option or not.
struct TObjPrivLine {
    QString Text;
    bool Grantable = false;
};
// The object text of a row: kind word, the quoted schema and name, and for routines the
// argument types.
QString ObjPrivObjectText(const QString &Kind, const QString &Schema, const QString &Name, const QString &Args);
// The statement that revokes a line from Role.
QString ObjPrivRevoke(const QString &LineText, const QString &Role, bool Cascade);

// "オブジェクト権限を取り消しますか？" answered Yes, with Cascade whether its
// "CASCADE オプション" was ticked.
bool AskRevokeObjectPrivileges(bool &Cascade);

class TObjPrivPane : public QObject {
    Q_OBJECT
public:
    // Builds lstObj with its pop-up popObj ("取消(&R)") and the query qryUserObj.
    TObjPrivPane(QWidget *Parent, QObject *QueryOwner);

    TktListBox *lstObj = nullptr;
    QMenu *popObj = nullptr;
    QAction *popRevoke = nullptr;
    TDBQuery *qryUserObj = nullptr;

    // The role whose privileges are shown, and the connection window that runs statements.
    std::function<QString()> RoleName;
    std::function<TfrmObject *()> Owner;
    // Whether revoke is offered (the login-role editor's placeholder line is not revocable).
    std::function<bool()> CanRevoke;

    // Reads the role's privileges into the list; errors pass on.
    void Fill();
    // Asks, then revokes every selected line; the list is read again afterwards.
    void RevokeSelected();
    QList<TObjPrivLine> Lines() const;

private:
    void addLine(const TObjPrivLine &Line);
};
