// The constraint editor: one PRIMARY KEY, UNIQUE, FOREIGN KEY, CHECK or EXCLUDE
// constraint of a table, added, changed by dropping and adding it again, dropped and
// written as DDL. The statements live in constsql.
#pragma once

#include "connection/carried.h"
#include "relations/constsql.h"
#include "relations/fobjeditor.h"

#include <QHash>

#include <memory>
#include <optional>

class QButtonGroup;
class QGroupBox;
class QIODevice;
class QLabel;
class QMenu;
struct TObjectEditorArgs;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TDBQuery;
class TfraStorage;
class TktComboBox;
class TktListBox;
class TktMemo;
class TktStrEdit;
class TktStringGrid;

class TfrmConst : public TfrmObjectEditor {
    Q_OBJECT
public:
    TfrmConst(QObject *AOwner, const QString &Schema, const QString &ObjectName, const QString &TableName,
              bool Shown = true);
    ~TfrmConst() override;

    // Opens the editor of the constraint of TableName (a new one for an empty name) or
    // brings its open window forward (then the silent abort).
    static QWidget *Create(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName,
                           const QString &TableName);
    // Writes the constraint's ADD CONSTRAINT into Stream and returns (the silent abort when
    // it cannot be read).
    static void GetScript(TfrmObject *AOwner, const QString &Schema, const QString &ObjectName, QIODevice &Stream,
                          const QString &p_strTblNm);
    // The definitions of all Objects (and the default tablespace) read ahead for a run of
    // GetScript over them (the editor prefetcher of constraints).
    static std::shared_ptr<void> PrefetchScripts(TfrmObject *AOwner, const QList<TObjectEditorArgs> &Objects);
    // For the table editor (AOwner), whose source mode it takes: appends to the last line
    // of S, which ends with " USING INDEX ", the storage clause of the PRIMARY KEY or
    // UNIQUE constraint ObjectName of table TblName; nothing for other kinds, for a
    // constraint that is not there, or when no clause is written. Always ends with the
    // silent abort.
    [[noreturn]] static void GetStorageScript(TktForm *AOwner, const QString &Schema, const QString &ObjectName,
                                              const QString &TblName, QStringList &S);

    QToolBar *tolCmd = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QMenu *mnuConst = nullptr;
    QWidget *pnlName = nullptr;
    TktComboBox *cmbSchema = nullptr;
    QLabel *lblTableName = nullptr;
    TktComboBox *cmbTableName = nullptr;
    TktStrEdit *txtName = nullptr;

    QWidget *tabDefine = nullptr;
    QWidget *tabStorage = nullptr;
    QWidget *pnlObj = nullptr;
    TktComboBox *cmbConstType = nullptr;
    QStackedWidget *pagType = nullptr;
    QWidget *tabPrimary = nullptr;
    QWidget *tabUnique = nullptr;
    QWidget *tabForeign = nullptr;
    QWidget *tabCheck = nullptr;
    QWidget *tabExclude = nullptr;

    QWidget *pnlIndexTop = nullptr;
    QWidget *pnlIndex = nullptr;
    TktListBox *lstIdxCol = nullptr;
    TktListBox *lstTabCol = nullptr;
    QToolButton *btnInsAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnDelAll = nullptr;

    TktMemo *txtCheck = nullptr;

    TktComboBox *cmbRefSchema = nullptr;
    TktComboBox *cmbRefTable = nullptr;
    TktComboBox *cmbRefIndex = nullptr;
    QGroupBox *rdoUpdateAction = nullptr;
    QGroupBox *rdoDeleteAction = nullptr;
    TktStringGrid *grdForeign = nullptr;

    QWidget *pnlExclude = nullptr;
    TktComboBox *cmbAccessMethod = nullptr;
    QToolButton *btnGridIns = nullptr;
    QToolButton *btnGridDel = nullptr;
    TktStringGrid *grdExclude = nullptr;

    TfraStorage *fraStorage = nullptr;
    // The storage page's tablespace box.
    TktComboBox *cmbTBS = nullptr;

    // The kind shown (TConstKind), -1 when none is selected.
    int ConstKind() const;
    // The item of the update or delete group; SetAction checks the item (-1: none).
    int UpdateAction() const;
    int DeleteAction() const;
    void SetUpdateAction(int Item);
    void SetDeleteAction(int Item);

    // The ADD CONSTRAINT of the define page as the form holds it, with what the form
    // cannot show carried over from the loaded constraint.
    QStringList GetAddSource();
    // The ADD CONSTRAINT as the server holds the constraint: its own definition with the
    // storage parameters and the tablespace clause. Export writes this.
    QStringList GetServerSource();
    QStringList GetDropSource();

    void cmbConstTypeChange();
    void btnInsAllClick();
    void btnInsClick();
    void btnDelClick();
    void btnDelAllClick();
    void btnGridInsClick();
    void btnGridDelClick();
    void cmbAccessMethodChange();
    void cmbTableNameExit();
    void RefObjectExit();
    void cmbTableNameDropDown();
    void cmbRefTableDropDown();
    void cmbRefIndexDropDown();
    void cmbAccessMethodDropDown();
    void actDeleteExecute();
    // The actions' enabled states from Modified and IsNew.
    void UpdateActions();

    void Validate() override;
    QStringList BuildScript() override;

protected:
    QString CaptionKind() const override { return QStringLiteral("CONSTRAINT - "); }
    int CaptionStyle() const override { return 6; }
    QString SourceTable() const override;
    void NewObjectChanged() override;
    void LoadPage(int Index) override;
    QStringList ScriptLines() override;

private:
    // What the loaded constraint holds beyond the controls.
    struct TLoaded {
        bool Exists = false;
        QString Type;
        TConstDefParts Parts;
        QString Definition;
        bool Deferrable = false;
        bool Deferred = false;
        bool NotValid = false;
        bool NoInherit = false;
        QString Match;
        QString DeleteSetColumns;
        QString With;
        QString IndexName;
        QString IndexOid;
        bool OwnTablespace = false;      // the index lies outside the database's default
        bool PartitionedDefault = false; // ...and the server refuses that default named
        bool ExcludeOwnForm = false;     // an element the grid cannot hold
        // Non-default operator classes of a non-B-tree EXCLUDE, by column.
        QHash<QString, QString> KeepOpClass;
    };

    void createActions();
    void createControls();
    QWidget *createKeyPage(QWidget *Page);
    QWidget *createForeignPage();
    QWidget *createExcludePage();
    QGroupBox *createActionGroup(const char *Name, const QString &Title, QButtonGroup *&Group);
    void LoadDefinition();
    void LoadTableColumns();
    void LoadKeyColumns(const QString &Schema, const QString &IndexName, TktListBox *Into, QStringList *Columns);
    void LoadForeignColumns(const QString &ConstraintOid);
    void LoadExclude();
    void FillAccessMethods();
    // Shows the kind's page; for PRIMARY KEY and UNIQUE with the key lists (read again
    // from the catalog when Reload).
    void ApplyKind(bool Reload);
    void SaveState();
    int dbVer() const;
    // The storage clauses of the index part. A compile also keeps an index where it lies
    // (its own tablespace, or one the user chose) whatever the display option says.
    QStringList indexStorage(bool Compiling);
    TConstraintAdd formAdd();
    TConstraintAdd serverAdd();
    QStringList excludeElements() const;
    void ensureExcludeTail();
    bool excludeCellLocked(int ACol) const;

    QString FTableName;
    TLoaded FLoaded;
    // The table of the last column load (the TBLNAME of qryTabCol).
    QString FTabColTable;
    // Built only to write DDL: a missing constraint writes nothing and says nothing.
    bool FScriptOnly = false;

    QButtonGroup *FUpdateGroup = nullptr;
    QButtonGroup *FDeleteGroup = nullptr;

    TDBQuery *qryConst = nullptr;
    TDBQuery *qryTabCol = nullptr;
    TDBQuery *qryIdxCol = nullptr;
    TDBQuery *qryIdxCol2 = nullptr;
    TDBQuery *qrySpaceDef = nullptr;
    TDBQuery *qryExclude = nullptr;
    TDBQuery *qrySQL = nullptr;
    TDBQuery *qryTies = nullptr;

    // What the constraint carries beyond its definition as the server holds it now, and what
    // of it the re-made constraint takes back: the CLUSTER mark, the replica identity and the
    // index's comment only while the new kind has an index.
    TCarried carriedNow();
    bool keyedKind() const;
    TCarriedObject formObject() const;
    // The checks of a re-creation against it: a refusal when the constraint cannot be dropped
    // or its table would be left without the replica identity, the question when something
    // is lost. The plan read for them is used by the script that follows.
    void checkCarried();
    std::optional<TCarried> FCarried;
};
