// The storage page "領域情報" of the table, index, constraint and materialized view
// editors: storage method and logging, tablespace, parent tables, ON COMMIT of a
// temporary table and the autovacuum parameters of the relation and its TOAST table.
// It loads them, remembers the loaded state and writes clauses and ALTERs for changes.
#pragma once

#include "core/ktforms.h"
#include "relations/storagesql.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QTabWidget;
class QToolButton;
class TktCheckBox;
class TktComboBox;
class TfrmObject;
class TktNumEdit;
class TktRadioButton;
class TktStringGrid;

class TfraStorage : public QWidget {
    Q_OBJECT
public:
    // AOwner: the editor whose ObjType, IsNew, SourceMode and connection the page follows
    // and whose Modified it sets; without one, the work window the page sits on.
    explicit TfraStorage(TktForm *AOwner, QWidget *Parent = nullptr);

    // The relation name the page's queries are bound to (always the object name).
    QString TableName;
    // Init has run; the table editor calls Init only while it is false.
    bool IsInit = false;

    // Binds the page to the relation and sets up the type list (at every call for tables,
    // so that the list follows the table's new or existing state; once for other kinds).
    void Init(const QString &Schema, const QString &ObjectName);
    // Reads and shows the stored settings, then takes them as the loaded state.
    void ShowDefine();
    // Takes the current values as the loaded state.
    void Save();
    // The compile's validation hook: everything is accepted.
    void Check() {}
    // Called by the index editor when its table changes; nothing to do.
    void ShowLocalPartInit() {}
    // A change only a re-creation of the relation can apply.
    bool IsCreate() const;
    // The autovacuum settings changed (ptNormal only).
    bool IsChanged(TStorageType p_Mode) const;
    // The storage clauses of the owner's CREATE statement.
    void GetSourceCreate(QStringList &Source);
    // The logged-state change as an action line of the owner's ALTER TABLE.
    void GetSourceAlterN(QStringList &Source) const;
    // Complete ALTER TABLE statements for changed parents.
    void GetSourceAlterP(QStringList &Source) const;
    // Complete ALTER statements for changed autovacuum settings.
    void GetSourceAlterV(QStringList &Source) const;

    TStorageType GetStorageMode() const;
    // The list's type applied: its page, the autovacuum group and the logged box.
    void cmbStorageTypeChange();
    void chkAutoVacuumClick();
    void rdoVacuumTargetClick();
    void btnPartInsClick();
    void btnPartDelClick();

    // The vacuum target: 0 the relation, 1 its TOAST table.
    int VacuumTarget() const;
    void SetVacuumTarget(int Index);
    // For a relation without a TOAST table: the second target goes, the first is chosen.
    void RemoveToastTarget();
    bool HasToastTarget() const;

    // The parents as loaded, for the ALTERs.
    const QList<TStorageParent> &LoadedParents() const { return FParents; }
    // The edited and the loaded autovacuum state.
    TVacuumState VacuumState() const;

    QLabel *lblStorageType = nullptr;
    TktComboBox *cmbStorageType = nullptr;
    TktCheckBox *chkLog = nullptr;
    QTabWidget *pagStorage = nullptr;

    QWidget *tabDefault = nullptr;
    QLabel *lblTBS = nullptr;
    TktComboBox *cmbTBS = nullptr;
    TktCheckBox *chkAutoVacuum = nullptr;
    QGroupBox *grpAutoVacuum = nullptr;
    QGroupBox *rdoVacuumTarget = nullptr;
    TktRadioButton *rdoVacuumTable = nullptr;
    TktRadioButton *rdoVacuumToast = nullptr;
    TktCheckBox *chkEnabled = nullptr;
    TktCheckBox *chkToastEnabled = nullptr;
    QLabel *lblEnabled = nullptr;
    std::array<QLabel *, vpCount> lblParams{};
    std::array<TktNumEdit *, vpCount> txtRel{};   // txtVacuumThreshold ... txtFreezeTable
    std::array<TktNumEdit *, vpCount> txtToast{}; // txtToastVacuumThreshold ...

    QWidget *tabPartition = nullptr;
    TktStringGrid *grdPartition = nullptr;
    QToolButton *btnPartIns = nullptr;
    QToolButton *btnPartDel = nullptr;

    QWidget *tabTemporary = nullptr;
    QGroupBox *grpOnCommit = nullptr;
    TktRadioButton *rdoTransaction = nullptr;
    TktRadioButton *rdoSession = nullptr;

private:
    void CreateControls();
    TktForm *Owner() const;
    TfrmObject *Connection() const;
    TSourceMode SourceMode() const;
    bool OwnerIsNew() const;
    void Changed();
    bool IsTable() const;
    bool IsMView() const;
    bool InTempSchema() const;
    // Whether the page's clauses go into the owner's text, by its source mode.
    bool ClausesWanted() const;
    bool AltersWanted() const;
    int DBVer() const;
    QString QualifiedName() const;
    void EnableVacuumControls(bool On);
    void ClearVacuum();
    void LoadVacuum(const TVacuumSettings &Rel, const TVacuumSettings &Toast);
    void FillParentPickList(QStringList &Items);
    void FillTablespaces();

    TktForm *FOwner;
    int FObjType = -1;
    QString FSchema;
    QString FObjectName;
    QList<TStorageParent> FParents;
    // The stored options the page does not show, which its CREATE text carries as they are.
    QList<TStorageOption> FKeptOptions;
};
