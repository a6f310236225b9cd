// The schema editor: owner, PUBLIC's CREATE and USAGE, and both privileges of every
// group and login role (with grant option); compiled as CREATE or ALTER in one
// transaction, dropped (with CASCADE when asked) and written as DDL.
#pragma once

#include "security/schemasql.h"
#include "security/secobjeditor.h"

class QGroupBox;
class QMenu;
class QToolBar;
class TDBQuery;
class TktCheckBox;
class TktCheckListBox;
class TktComboBox;
class TktMemo;
class TktStrEdit;

class TfrmSchema : public TfrmSecEditor {
    Q_OBJECT
public:
    TfrmSchema(QObject *AOwner, const QString &ObjectName, bool Shown = true);
    ~TfrmSchema() override;

    static QWidget *Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode);
    static void GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream);

    QMenu *mnuSchema = nullptr;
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

protected:
    QString CaptionKind() const override { return QStringLiteral("SCHEMA - "); }
    // The connection windows' trees show the schemas: they follow a change at once.
    bool RefreshesLists() const override { return true; }
    // The schema's comment.
    QStringList ScriptAfter() override;

private:
    QWidget *createDefinePage();
    void fillLists();
    void LoadDefinition() override;
    // What the schema carries beyond its CREATE (its comment and default privileges), as
    // statements that give it back.
    QStringList SourceCarried();

    TDBQuery *qrySchema = nullptr;
    TDBQuery *qryAny = nullptr;
};
