// The row-level security policy's DDL writer: the class the connection window builds for
// a policy's script output and the table editor's re-creation asks for the policies it
// replays. It reads the policy into its controls and writes CREATE POLICY from them; it
// is never shown.
#pragma once

#include "relations/fobjeditor.h"

class QListWidget;
class TDBQuery;
class TktComboBox;
class TktMemo;
class TktRadioButton;
class TktStrEdit;

class TfrmPolicy : public TfrmObjectEditor {
    Q_OBJECT
public:
    TfrmPolicy(QObject *AOwner, const QString &Schema, const QString &ObjectName, const QString &TableName);
    ~TfrmPolicy() override;

    // Writes the CREATE POLICY of policy ObjectName on Schema.i_sTableName into Stream,
    // then the silent abort; a policy that is not there writes nothing.
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &i_sTableName);

    TktComboBox *cmbSchema = nullptr;
    TktComboBox *cmbTableName = nullptr;
    TktStrEdit *txtName = nullptr;
    QWidget *tabDefine = nullptr;
    TktRadioButton *rdoAll = nullptr;
    TktRadioButton *rdoSelect = nullptr;
    TktRadioButton *rdoInsert = nullptr;
    TktRadioButton *rdoUpdate = nullptr;
    TktRadioButton *rdoDelete = nullptr;
    // One item a role, checked when the policy applies to it: roles that can log in, and
    // the others.
    QListWidget *lstUser = nullptr;
    QListWidget *lstRole = nullptr;
    TktMemo *txtSecurity = nullptr;
    TktMemo *txtWithCheck = nullptr;
    TktMemo *txtSource = nullptr;

    // The CREATE POLICY of the controls.
    QStringList GetSourceCreate();

protected:
    QString CaptionKind() const override { return QStringLiteral("POLICY - "); }
    QString CompileSchema() const override;
    QString CompileName() const override;
    QStringList BuildScript() override { return {}; }
    void LoadPage(int Index) override;

private:
    // The command button of a command word; the expression editors follow it.
    void checkCommand(const QString &Command);
    QString command() const;
    void fillRoles(const QString &RoleOids);

    bool FRestrictive = false;
    bool FPublic = false;
    QString FComment;   // the loaded comment, null without one
    TDBQuery *qryPolicy = nullptr;
    TDBQuery *qryList = nullptr;
};
