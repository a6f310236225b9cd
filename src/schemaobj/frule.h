// The rule editor: one rewrite rule of a table or view (event, ALSO or INSTEAD, condition
// and action) on a form; a change drops and creates the rule in one transaction, so a
// refused CREATE leaves the old rule; drop, and its DDL for the script output.
#pragma once

#include "schemaobj/schemaeditor.h"

#include <memory>

class QGroupBox;
class QMenu;
class QToolBar;
class TDBQuery;
class TfraCross;
class TktComboBox;
class TktMemo;
class TktRadioButton;
class TktStrEdit;
struct TObjectEditorArgs;

class TfrmRule : public TfrmSchemaEditor {
    Q_OBJECT
public:
    TfrmRule(QObject *AOwner, const QString &Schema, const QString &ObjectName, const QString &TableName,
             bool Shown = true);
    ~TfrmRule() override;

    // Opens the editor of the rule (a new one on TableName for an empty name) or brings its
    // open window forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                           const QString &TableName);
    // What the scripts of all Objects read, read ahead for a run of GetScript over them (the
    // editor prefetcher of rules).
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);
    // Writes the rule's CREATE OR REPLACE RULE into Stream and returns; a rule that is not
    // there writes nothing (the silent abort).
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &p_strTableName);

    QToolBar *ToolBar1 = nullptr;
    QMenu *mnuRule = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktComboBox *cmbTable = nullptr;
    TktStrEdit *txtName = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabCross = nullptr;
    QGroupBox *grpEvent = nullptr;
    TktRadioButton *rdoInsert = nullptr;
    TktRadioButton *rdoUpdate = nullptr;
    TktRadioButton *rdoDelete = nullptr;
    TktRadioButton *rdoSelect = nullptr;
    QGroupBox *grpRuleKind = nullptr;
    TktRadioButton *rdoAlso = nullptr;
    TktRadioButton *rdoInstead = nullptr;
    TktMemo *txtWhere = nullptr;
    TktMemo *txtAction = nullptr;
    TktMemo *txtSource = nullptr;
    TfraCross *fraCross = nullptr;

    QStringList GetSourceCreate();
    // The event button's rules: SELECT names a new rule "_RETURN", forces INSTEAD and
    // clears and locks the condition; the other events unlock them.
    void EventClick(TktRadioButton *Button);
    void actDeleteExecute();
    void UpdateActions() override;

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;
    void Validate() override;
    QStringList BuildScript() override;

protected:
    QString CaptionKind() const override { return QStringLiteral("RULE - "); }
    int CaptionStyle() const override { return 6; }
    QString SourceTable() const override;
    void NewObjectChanged() override;
    void LoadDefinition() override;

private:
    void createControls();
    QWidget *createDefinePage();
    QString event() const;

    // The identity the rule was loaded under: what DROP names.
    QString FLoadedSchema;
    QString FLoadedTable;
    QString FLoadedName;
    // What the loaded rule carried (TRuleForm), written back after its re-creation.
    QString FComment;
    char FEnabled = 'O';
    TDBQuery *qryRule = nullptr;
    TDBQuery *qrySQL = nullptr;
};
