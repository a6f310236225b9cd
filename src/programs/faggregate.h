// The aggregate editor: one aggregate function shown as its CREATE AGGREGATE script,
// compiled by dropping and creating it again (keeping its owner, privileges and
// comment), its privileges and dependencies, drop, a template for a new one, samples,
// and its DDL for the connection window's script output.
#pragma once

#include "editor/editor.h"
#include "programs/aggregatesql.h"
#include "programs/fsample.h"
#include "relations/fobjeditor.h"

#include <memory>
#include <optional>

class QMenu;
class QToolBar;
class QToolButton;
class TDBQuery;
class TfraCross;
class TfraGrant;
class TktComboBox;
class TktMemo;
class TktStrEdit;
struct TObjectEditorArgs;

class TfrmAggregate : public TfrmObjectEditor, public TCodeAssistOwner, public TSampleOwner {
    Q_OBJECT
public:
    TfrmAggregate(QObject *AOwner, const QString &Schema, const QString &ObjectName, qint64 p_intOID,
                  bool Shown = true);
    ~TfrmAggregate() override;

    // Opens the editor of the aggregate with pg_proc oid p_intOID (a new one for an empty
    // name) or brings its open window forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                           qint64 p_intOID);
    // What the scripts of all Objects read, read ahead for a run of GetScript over them (the
    // editor prefetcher of aggregates).
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);
    // Writes the aggregate's CREATE AGGREGATE into Stream, then the silent abort.
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          qint64 p_intOID);

    QToolBar *tolCmd = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;
    QToolButton *btnSample = nullptr;
    QAction *actSample = nullptr;
    QMenu *mnuObject = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabGrant = nullptr;
    QWidget *tabCross = nullptr;
    TktMemo *txtSource = nullptr;
    TfraGrant *fraGrant = nullptr;
    TfraCross *fraCross = nullptr;

    qint64 L_intOID = -1;
    QString L_strTypLst;
    FncArgArray L_typArgInf;
    TRecAgrInf L_recAgrInf;
    // The definition a script run read ahead, taken by the hidden window's load.
    std::optional<TRecAgrInf> FAheadDefinition;

    // The CREATE AGGREGATE of the loaded aggregate; nothing for a new one.
    QStringList GetSourceCreate();
    QString GetSourceDrop() const;
    // Leaving the schema (Schema true) or the name box: the template into an empty
    // editor, otherwise the CREATE AGGREGATE lines follow the box.
    void txtNameExit(bool Schema);
    void actDeleteExecute();
    void actSampleExecute();

    QStringList BuildScript() override;
    // The comment and owner, which CREATE AGGREGATE leaves out.
    QStringList ScriptAfter() override;
    void Validate() override;
    void Compile(QObject *Sender) override;
    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;

protected:
    QString CaptionKind() const override { return QStringLiteral("AGGREGATE - "); }
    int CaptionStyle() const override { return 5; }
    QString CaptionParams() const override { return L_strTypLst; }
    qint64 SourceOID() const override { return L_intOID; }
    TCompilePattern CompilePattern() const override { return TCompilePattern::E; }
    bool CompilePreview() const override { return false; }
    void NewObjectChanged() override;
    void LoadPage(int Index) override;
    void FirstShown() override;

private:
    void createControls();
    void loadDefinition();
    void edited();

    TDBQuery *qryAgrg = nullptr;
    TDBQuery *qryFunction = nullptr;
    TDBQuery *qrySQL = nullptr;
};
