// The sequence editor: one sequence's numbers, owning column and current value on a form;
// a new sequence is created, an existing one altered (its counter set by setval, so its
// privileges and the column defaults that draw from it stay), or re-created from its
// edited source; NEXTVAL on request, drop, and its DDL for the script output.
#pragma once

#include "connection/carried.h"
#include "schemaobj/schemaeditor.h"
#include "schemaobj/seqsql.h"

#include <memory>

class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TDBQuery;
class TfraCross;
class TfraGrant;
class TktCheckBox;
class TktComboBox;
class TktMemo;
class TktNumEdit;
class TktStrEdit;
struct TObjectEditorArgs;

class TfrmSeq : public TfrmSchemaEditor {
    Q_OBJECT
public:
    TfrmSeq(QObject *AOwner, const QString &Schema, const QString &ObjectName, bool Shown = true);
    ~TfrmSeq() override;

    // Opens the editor of the sequence (a new one for an empty name) or brings its open
    // window forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode);
    // Writes the sequence's CREATE SEQUENCE, and the setval of a used counter, into
    // Stream and returns; a sequence that is not there writes nothing (the silent abort).
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream);
    // The definitions and owning columns of all Objects read ahead for a run of GetScript
    // over them (the editor prefetcher of sequences).
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);

    QMenu *mnuSeq = nullptr;
    QAction *actInc = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;
    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabGrant = nullptr;
    QWidget *tabCross = nullptr;
    QLabel *lblCurrent = nullptr;
    QLabel *pnlCurrent = nullptr;
    QToolButton *btnInc = nullptr;
    QLabel *lblLastNo = nullptr;
    TktNumEdit *txtLastNo = nullptr;
    TktNumEdit *txtMin = nullptr;
    TktCheckBox *chkNoMin = nullptr;
    TktNumEdit *txtMax = nullptr;
    TktCheckBox *chkNomax = nullptr;
    TktNumEdit *txtInc = nullptr;
    TktCheckBox *chkCycle = nullptr;
    TktNumEdit *txtCache = nullptr;
    TktComboBox *cmbTable = nullptr;
    TktComboBox *cmbColumn = nullptr;
    TktCheckBox *chkOwned = nullptr;
    TktMemo *txtSource = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;

    // Set once this window has drawn or set a value: only then is there a current value.
    bool g_blnNextVal = false;

    // The form as it is now, and as it was loaded.
    TSequenceForm FormNow() const;
    TSequenceForm FormSaved() const;
    QStringList GetSourceCreate();
    // What the definition page loads of an existing sequence (Found false when it is not
    // there); a failed read of the definition throws, of the owning column is ignored.
    struct TSequenceLoad {
        bool Found = false;
        TSequenceForm Form;
        bool Called = false;
        // Its owner, which a script gives back after the CREATE.
        QString Owner;
        bool OtherOwner = false;
    };
    static TSequenceLoad ReadSequence(TfrmObject *Owner, const QString &Schema, const QString &Name);
    // CREATE SEQUENCE of Form, and the setval of a counter that has handed out values
    // (Called).
    static QStringList CreateScript(const TSequenceForm &Form, bool Called);
    QStringList GetSourceAlter();
    // Re-creation is needed: a new sequence, the script output, or the source page.
    bool IsCreate() const;

    void actIncExecute();
    void actDeleteExecute();
    void UpdateActions() override;
    void cmbTableDropDown();
    void cmbColumnDropDown();

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;
    void Validate() override;
    QStringList BuildScript() override;

protected:
    QString CaptionKind() const override { return QStringLiteral("SEQUENCE - "); }
    void NewObjectChanged() override;
    void LoadDefinition() override;

private:
    void createControls();
    QWidget *createDefinePage();
    void applyEnabled();
    void fillColumns();
    // The sequence in the table of what objects carry, what it carries now, and that as the
    // statements for its re-created self: owner, access list, labels, then its column.
    TCarriedObject carriedObject() const;
    TCarried readCarried() const;
    QStringList carriedLines();

    // What the catalog holds that the form has no box for.
    QString FDataType;
    QString FStart;
    bool FCalled = false;
    bool FHasComment = false;
    QString FComment;
    TDBQuery *qryTable = nullptr;
    TDBQuery *qryColumn = nullptr;
    TDBQuery *qrySQL = nullptr;
};
