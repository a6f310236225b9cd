// The trigger editor: one trigger of a table or view, described on a form (timing,
// events, level, WHEN, constraint trigger, function and arguments), applied as DROP and
// CREATE in one transaction, dropped, and written as DDL. The statements live in triggersql.
#pragma once

#include "editor/editor.h"
#include "relations/fobjeditor.h"
#include "relations/triggersql.h"

#include <QHash>

#include <memory>

class QGroupBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TDBQuery;
class TfraCross;
class TktCheckBox;
class TktComboBox;
class TktMemo;
class TktRadioButton;
class TktStrEdit;
struct TObjectEditorArgs;

class TfrmTrigger : public TfrmObjectEditor, public TCodeAssistOwner {
    Q_OBJECT
public:
    TfrmTrigger(QObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                const QString &TableName, bool Shown = true);
    ~TfrmTrigger() override;

    // Opens the editor of the trigger (a new one on TableName for an empty name) or brings
    // its open window forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                           const QString &TableName);
    // What the scripts of all Objects read, read ahead for a run of GetScript over them (the
    // editor prefetcher of triggers).
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);
    // Writes the trigger's CREATE (with its enabled state and comment) into Stream and
    // returns; a trigger that is not there writes nothing (the silent abort).
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &p_strTableName);

    QToolBar *tolCmd = nullptr;
    QMenu *mnuTrigger = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktComboBox *cmbTableName = nullptr;
    TktStrEdit *txtName = nullptr;

    QWidget *tabDefine = nullptr;
    QGroupBox *grpCondition = nullptr;
    QGroupBox *grpTiming = nullptr;
    TktRadioButton *rdoBefore = nullptr;
    TktRadioButton *rdoAfter = nullptr;
    TktRadioButton *rdoInstead = nullptr;
    QGroupBox *grpEvent = nullptr;
    TktCheckBox *chkInsert = nullptr;
    TktCheckBox *chkUpdate = nullptr;
    TktCheckBox *chkDelete = nullptr;
    TktCheckBox *chkTruncate = nullptr;
    TktCheckBox *chkRow = nullptr;
    QLabel *lblUpdCol = nullptr;
    TktStrEdit *txtUpdCol = nullptr;
    QToolButton *btnField = nullptr;
    QLabel *lblWhen = nullptr;
    TktStrEdit *txtWhen = nullptr;
    TktCheckBox *chkConstraint = nullptr;
    QGroupBox *grpRef = nullptr;
    QLabel *lblRefSkm = nullptr;
    TktComboBox *cmbRefSkm = nullptr;
    QLabel *lblRefTblNm = nullptr;
    TktComboBox *cmbRefTblNm = nullptr;
    QGroupBox *grpDefault = nullptr;
    TktCheckBox *chkDeferrable = nullptr;
    QGroupBox *grpCheck = nullptr;
    TktRadioButton *rdoSentence = nullptr;
    TktRadioButton *rdoTran = nullptr;
    QGroupBox *grpFunction = nullptr;
    TktComboBox *cmbFncSkm = nullptr;
    TktComboBox *cmbFncNm = nullptr;
    QLabel *lblParam = nullptr;
    TktStrEdit *txtParam = nullptr;
    QWidget *tabSource = nullptr;
    TktMemo *txtSource = nullptr;
    QWidget *tabCross = nullptr;
    TfraCross *fraCross = nullptr;

    // True while the controls are being filled: the change handlers then do nothing.

    // The CREATE text of the form, one clause a line, ending with ";".
    QStringList GetSourceCreate();
    // The enabled state and comment the loaded trigger had (nothing for a new one).
    QStringList GetSourceState();
    // The kind of a relation: "TABLE", "VIEW", "MATERIALIZED VIEW" or empty when unknown.
    QString RelationKind(const QString &Schema, const QString &Name);
    // The enabled states, check marks and emptied names that follow from the form.
    void ApplyControlState();

    void cmbTableNameDropDown();
    void cmbRefTblNmDropDown();
    void cmbFncNmDropDown();
    // A new schema empties a relation or function name that it does not hold.
    void cmbSchemaChange();
    void cmbRefSkmChange();
    void cmbFncSkmChange();
    void btnFieldClick();
    void actDeleteExecute();

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;

    void Validate() override;
    QStringList BuildScript() override;

protected:
    QString CaptionKind() const override { return QStringLiteral("TRIGGER - "); }
    int CaptionStyle() const override { return 6; }
    QString SourceTable() const override;
    TCompilePattern CompilePattern() const override { return TCompilePattern::E; }
    bool CompilePreview() const override;
    void NewObjectChanged() override;
    void LoadPage(int Index) override;

private:
    void createControls();
    QWidget *createDefinePage();
    void LoadDefinition();
    void SaveState();
    // A click or change on the form outside a load.
    void Changed();
    TTriggerTiming timing() const;
    // The schema prefix of the trigger's table.
    QString tablePrefix() const;
    QStringList relations(const QString &Schema, const QStringList &Kinds);
    QStringList triggerFunctions(const QString &Schema, const QString &Name, bool ByName);

    // The identity the trigger was loaded under (what DROP names) and what the form
    // cannot show: transition tables, enabled state, comment.
    QString FLoadedSchema;
    QString FLoadedTable;
    QString FLoadedName;
    QString FReferencing;
    // What the loaded trigger carries (its enabled state, comment and extensions), which
    // its re-creation gives back.
    TTriggerRow FCarried;
    // The kind of the trigger's relation when the script's load found it read ahead, by
    // schema and name.
    QString FKnownKindOf;
    QString FKnownKind;
    // The text of each combo box when its change was last followed.
    QHash<const QObject *, QString> FCommitted;

    TDBQuery *qryTrigger = nullptr;
    TDBQuery *qryAny = nullptr;
    TDBQuery *qrySQL = nullptr;
};
