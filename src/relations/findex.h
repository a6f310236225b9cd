// The index editor: one index of a table or materialized view, created, moved to
// another tablespace, re-created with its other changes, dropped and written as DDL.
#pragma once

#include "editor/editor.h"
#include "relations/fobjeditor.h"
#include "relations/indexsql.h"

#include <QHash>

#include <memory>
#include <optional>

class QLabel;
class QMenu;
struct TObjectEditorArgs;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TDBQuery;
class TfraStorage;
class TktCheckBox;
class TktComboBox;
class TktListBox;
class TktMemo;
class TktRadioButton;
class TktStrEdit;

class TfrmIndex : public TfrmObjectEditor, public TCodeAssistOwner {
    Q_OBJECT
public:
    TfrmIndex(QObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
              const QString &TableName, bool Shown = true);
    ~TfrmIndex() override;

    // Opens the editor of the index (a new one for an empty name) or brings its open
    // window forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, TOpenMode Mode,
                           const QString &TableName);
    // Writes the index's CREATE INDEX into Stream and returns (inside a table's script, from
    // the hidden window, then the silent abort).
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream);
    // The definitions of all Objects (and the default tablespace) read ahead for a run of
    // GetScript over them (the editor prefetcher of indexes).
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);

    // The kinds of cmbIndexType by item data.
    enum TIndexKind { ikColumn = 0, ikExpression = 1 };

    QToolBar *tolCmd = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *mnuIndex = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    TktStrEdit *txtName = nullptr;

    QWidget *tabDefine = nullptr;
    QWidget *tabSource = nullptr;
    QWidget *tabStorage = nullptr;
    TktComboBox *cmbIndexType = nullptr;
    TktCheckBox *chkUnique = nullptr;
    TktRadioButton *rdoBtree = nullptr;
    TktRadioButton *rdoHash = nullptr;
    TktRadioButton *rdoBrin = nullptr;
    TktComboBox *cmbTableOwner = nullptr;
    TktComboBox *cmbTableName = nullptr;
    QLabel *lblTableName = nullptr;
    QStackedWidget *pagIndexType = nullptr;
    QWidget *tabNormal = nullptr;
    QWidget *tabFunc = nullptr;
    TktListBox *lstIdxCol = nullptr;
    TktListBox *lstTabCol = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    TktMemo *txtFunc = nullptr;
    TktMemo *txtSource = nullptr;
    TfraStorage *fraStorage = nullptr;
    // The storage page's tablespace box.
    TktComboBox *cmbTBS = nullptr;

    // The CREATE INDEX of the define page as the form holds it (with what the form
    // cannot show carried over from the loaded index).
    QStringList GetCreateSource();
    // The CREATE INDEX of the index as the server holds it: its own definition with the
    // tablespace clause. The source page, export, print and save write this.
    QStringList GetServerSource();
    QStringList GetAlterSource();
    QStringList GetDropSource();
    bool NeedsRecreate();
    TIndexKind IndexKind() const;

    void btnInsClick();
    void btnDelClick();
    void cmbIndexTypeChange();
    void chkUniqueClick();
    void rdoMethodClick(TktRadioButton *Button);
    void cmbSchemaExit();
    void cmbTableNameExit();
    void cmbTableNameDropDown();
    void actDeleteExecute();
    void actPrintExecute();
    void actSaveExecute();
    // The actions' enabled states from Modified, IsNew, the page and the TOAST flag.
    void UpdateActions();

    void WMKtCodeAssist(TEditor *Sender, int X, int Y) override;

    // The compile's checks and the script of the active page.
    void Validate() override;
    QStringList BuildScript() override;

protected:
    QString CaptionKind() const override { return QStringLiteral("INDEX - "); }
    // The statistics targets of its columns, which its CREATE cannot write.
    QStringList ScriptAfter() override;
    void NewObjectChanged() override;
    void LoadPage(int Index) override;

private:
    void createActions();
    void createControls();
    QWidget *createDefinePage();
    void LoadDefinition();
    void LoadTableColumns();
    void setKind(TIndexKind Kind);
    void SaveState();
    void Changed();
    QString checkedMethod() const;
    // The storage page's CREATE clauses.
    QStringList storageClauses() const;
    // The CREATE INDEX of the define page taken apart (see GetCreateSource).
    TIndexCreate createParts();
    // The schema as the editor's own scripts write it (empty: the default one, not written).
    QString shownSchema() const;
    // What the index carries beyond its definition, read as the server holds it now, and
    // what of it the re-made index can be given back: the statistics targets by the key
    // list the compile writes, the CLUSTER mark and the replica identity while the index
    // stays fit for them.
    struct TTiesPlan {
        TIndexTies Ties;
        TIndexStatisticsMap Statistics;
        QString Table;         // the table the index is on, as loaded
        bool ClusterLost = false;
        QString ReplicaUnfit;  // why the re-made index cannot be the replica identity
    };
    TTiesPlan tiesPlan();
    // The checks of a re-creation against what the index carries: a refusal when it cannot
    // be dropped or its replica identity cannot stay, the question when something is lost.
    void checkTies();

    QString FTableName;
    QString FlstIdxColSave;
    QString FtxtFuncSave;
    // What the form cannot show, kept from the load: the method of an index that is
    // neither B-tree, HASH nor BRIN, each key column's options, the clauses after the
    // key list, the WHERE of a partial index, ON ONLY.
    QString FLoadedMethod;
    QHash<QString, QString> FColumnOptions;
    QString FTail;
    QString FWhere;
    bool FOnly = false;
    // The server's definition taken apart, for the source page and export.
    QString FDefinition;
    QList<TIndexColumnStatistics> FStatistics;
    QStringList FExtensionDependences;
    // The source page's text holds what the index carries (written as shown).
    bool FTiesOnPage = false;
    QString FDefKeys;
    bool FDefUnique = false;
    bool FLoaded = false;
    // The schema and table of the last column load (the parameters of qryTabCol).
    QString FTabColSchema;
    QString FTabColTable;
    // The index of a partitioned table in the database's default tablespace: the server
    // refuses that tablespace named explicitly for it.
    bool FPartitionedDefault = false;

    TDBQuery *qryIndex = nullptr;
    TDBQuery *qryTabCol = nullptr;
    TDBQuery *qryIdxCol = nullptr;
    TDBQuery *qryIdxExp = nullptr;
    TDBQuery *qrySpaceDef = nullptr;
    TDBQuery *qrySQL = nullptr;
    TDBQuery *qryTies = nullptr;
    // The plan the compile's checks read and agreed to, for its script.
    std::optional<TTiesPlan> FTiesPlan;
};
