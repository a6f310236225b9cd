// The editors of group roles (TfrmRole) and login roles (TfrmUser): attributes, the
// group roles the role belongs to, its CREATE and USAGE privileges on every schema and
// its object privileges; compiled as CREATE or ALTER in one transaction, dropped, and
// written as DDL. The statements live in rolesql.
#pragma once

#include "security/rolesql.h"
#include "security/secobjeditor.h"

class QDateEdit;
class QGroupBox;
class QMenu;
class QTimeEdit;
class QToolBar;
class QToolButton;
class TDBQuery;
class TObjPrivPane;
class TktCheckBox;
class TktCheckListBox;
class TktListBox;
class TktMemo;
class TktNumEdit;
class TktStrEdit;

class TfrmRole : public TfrmSecEditor {
    Q_OBJECT
public:
    TfrmRole(QObject *AOwner, const QString &ObjectName, bool Shown = true);
    ~TfrmRole() override;

    // Opens the editor of the group role (a new one for an empty name) or brings its open
    // window forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode);
    // Writes the role's full DDL into Stream, then the silent abort.
    static void GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream);

    QMenu *mnuRole = nullptr;
    QGroupBox *grpPrivilege = nullptr;
    TktCheckBox *chkSuperUser = nullptr;
    TktCheckBox *chkCreateDB = nullptr;
    TktCheckBox *chkCreateRole = nullptr;
    TktCheckBox *chkSucParRole = nullptr;
    TktCheckBox *chkCatupdate = nullptr;
    TktCheckBox *chkReplication = nullptr;
    QGroupBox *grpPpasPrivilege = nullptr;
    TktCheckBox *chkCreateDbLink = nullptr;
    TktCheckBox *chkCreatePublicDbLink = nullptr;
    TktCheckBox *chkDeletePublicDbLink = nullptr;
    TktCheckListBox *chkRole = nullptr;
    TktCheckListBox *chkSchema = nullptr;
    TObjPrivPane *fraObj = nullptr;
    TktListBox *lstObj = nullptr;

    // Per line of chkRole and chkSchema: the admin or grant option held when loaded.
    QList<bool> blAryRoleR;
    QList<bool> blArySchemaR;
    // The rights of the logged-in user, read at every load.
    bool G_SuperUser = false;
    bool G_CreateRole = false;
    bool G_Catupdate = false;

    bool IsLogin() const { return FLogin; }
    // The form as plain values for the statements (the password hash left empty).
    virtual TRoleForm FormValues() const;
    void Validate() override;
    QStringList BuildScript() override;
    void actDeleteExecute();
    void chkSuperUserClick();

protected:
    TfrmRole(QObject *AOwner, const QString &ObjectName, bool Shown, bool Login);
    QString CaptionKind() const override;
    // The role's comment.
    QStringList ScriptAfter() override;

    // The login-role editor's additions.
    virtual void LoadLoginValues(TDBQuery *Query) { Q_UNUSED(Query); }
    virtual void SaveLoginValues() {}
    virtual void EnableLoginControls(bool SelfEdit) { Q_UNUSED(SelfEdit); }
    virtual void FillObjectPane();
    // What the role carries beyond its CREATE (its members, settings and comment), as
    // statements that give it back; the source page shows them after the CREATE.
    QStringList SourceCarried();
    // The question before a compile from the source page drops the role (false: the user
    // said no), and the stored password to give back after its CREATE unless the page sets one.
    bool ConfirmRecreate(QStringList &Replay);
    // Every PASSWORD clause on the source page becomes its hash, in the editor as well;
    // throws EPasswordClause for one that cannot be read for sure.
    void HashSourcePasswords();
    QWidget *FDefineExtras = nullptr;   // a place for the login-role editor's controls
    TDBQuery *qryRole = nullptr;
    TDBQuery *qryAny = nullptr;
    void Build(const QString &ObjectName);

private:
    QWidget *createDefinePage();
    void fillLists(const QString &ObjectName);
    void LoadDefinition() override;
    void ReadRights();
    void openLine(TktCheckListBox *List, int Index);

    bool FLogin = false;
};

class TfrmUser : public TfrmRole {
    Q_OBJECT
public:
    TfrmUser(QObject *AOwner, const QString &ObjectName, bool Shown = true);

    static QWidget *Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode);
    static void GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream);

    TktStrEdit *txtPassword1 = nullptr;
    TktStrEdit *txtPassword2 = nullptr;
    TktCheckBox *chkPass = nullptr;
    QDateEdit *dtpLapseDate = nullptr;
    QTimeEdit *dtpLapseTime = nullptr;
    TktNumEdit *txtConRest = nullptr;
    QAction *actShowObj = nullptr;
    QToolButton *btnShowObj = nullptr;
    // The validity shown when the window was last loaded.
    QDate dtLapseDate;
    QTime tiLapseTime;

    // The placeholder of the object pane before its privileges were asked for.
    static QString NotLoadedLine();
    void actShowObjExecute();
    TRoleForm FormValues() const override;
    void Validate() override;
    QStringList BuildScript() override;

protected:
    void LoadLoginValues(TDBQuery *Query) override;
    void SaveLoginValues() override;
    void EnableLoginControls(bool SelfEdit) override;
    void FillObjectPane() override;
    void NewObjectChanged() override;

private:
    void createLoginControls();
};
