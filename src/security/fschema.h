// The schema editor: owner, PUBLIC's CREATE and USAGE, and both privileges of every
// group and login role (with grant option); compiled as CREATE or ALTER in one
// transaction, dropped (with CASCADE when asked) and written as DDL.
#pragma once

#include "editor/editor.h"
#include "relations/fobjeditor.h"
#include "security/schemasql.h"

class QGroupBox;
class QMenu;
class QToolBar;
class TDBQuery;
class TktCheckBox;
class TktCheckListBox;
class TktComboBox;
class TktMemo;
class TktStrEdit;

class TfrmSchema : public TfrmObjectEditor, public TCodeAssistOwner {
    Q_OBJECT
public:
    TfrmSchema(QObject *AOwner, const QString &ObjectName, bool Shown = true);
    ~TfrmSchema() override;

    static QWidget *Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode);
    static void GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream);

    QToolBar *tolCmd = nullptr;
    QMenu *mnuSchema = nullptr;
    QWidget *pnlName = nullptr;
    TktStrEdit *txtName = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    TktMemo *txtSource = nullptr;
    TktComboBox *cmbOwner = nullptr;
    QGroupBox *grpPublic = nullptr;
    TktCheckBox *chkCreate = nullptr;
    TktCheckBox *chkUsage = nullptr;
    TktCheckListBox *chkRole = nullptr;
    TktCheckListBox *chkUser = nullptr;
    QList<bool> blAryRoleR;
    QList<bool> blAryUserR;

    TSchemaForm FormValues() const;
    void Validate() override;
    QStringList BuildScript() override;
    void actDeleteExecute();
    void cmbOwnerDropDown();
    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;

protected:
    QString CaptionKind() const override { return QStringLiteral("SCHEMA - "); }
    int CaptionStyle() const override { return 7; }
    QString CompileName() const override;
    bool RefreshesLists() const override { return false; }
    void NewObjectChanged() override;
    void LoadPage(int Index) override;
    QStringList ScriptLines() override;

private:
    QWidget *createDefinePage();
    void fillLists();
    void LoadDefinition();
    bool ConfirmRecreate(QStringList &Replay);

    TDBQuery *qrySchema = nullptr;
    TDBQuery *qryAny = nullptr;
    TDBQuery *qrySQL = nullptr;
};
