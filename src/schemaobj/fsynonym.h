// The synonym editor of an Advanced Server database: what a synonym points at (schema,
// kind, object, database link) on a form; a new synonym is created (private or PUBLIC),
// an existing one dropped and created in one transaction; its target opened, drop, and
// its DDL for the script output.
#pragma once

#include "schemaobj/schemaeditor.h"

class QMenu;
class QToolBar;
class TDBQuery;
class TktCheckBox;
class TktComboBox;
class TktMemo;
class TktStrEdit;

class TfrmSynonym : public TfrmSchemaEditor {
    Q_OBJECT
public:
    TfrmSynonym(QObject *AOwner, const QString &Schema, const QString &ObjectName, bool Shown = true);
    ~TfrmSynonym() override;

    // Opens the editor of the synonym or brings its open window forward (then the silent
    // abort). A new synonym (empty name) may come with its target: it opens named after
    // TableName, pointing at TableSchema.TableName of kind ObjectType, already modified.
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                           const QString &TableSchema = QString(), const QString &TableName = QString(),
                           const QString &ObjectType = QString());
    // Writes the synonym's CREATE SYNONYM into Stream, then the silent abort; a synonym
    // that is not there writes nothing.
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream);

    QMenu *mnuSynonym = nullptr;
    QAction *actOpen = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;
    TktCheckBox *chkPublic = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    TktComboBox *cmbTableOwner = nullptr;
    TktComboBox *cmbType = nullptr;
    TktComboBox *cmbTableName = nullptr;
    TktComboBox *cmbDBLink = nullptr;
    TktMemo *txtSource = nullptr;

    // The kind word and OID of every object the target's schema and name denote.
    QStringList L_wObjType;
    QStringList L_wObjOID;

    QStringList GetSourceCreate();
    void chkPublicClick();
    void actOpenExecute();
    void actDeleteExecute();
    void UpdateActions() override;
    void cmbTableNameDropDown();

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;
    void Validate() override;
    QStringList BuildScript() override;

protected:
    QString CaptionKind() const override { return QStringLiteral("SYNONYM - "); }
    TCompilePattern CompilePattern() const override { return TCompilePattern::B1; }
    bool RefreshesLists() const override { return false; }
    void NewObjectChanged() override;
    void LoadDefinition() override;

private:
    void createControls();

    TDBQuery *qrySynonym = nullptr;
    TDBQuery *qryObj = nullptr;
    TDBQuery *qrySQL = nullptr;
};
