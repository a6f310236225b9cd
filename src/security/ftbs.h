// The tablespace editor: owner, directory, the two planner cost options and the CREATE
// privilege of group roles; created, altered or made anew in another directory without a
// transaction, dropped, and written as DDL. Its contents page lists the relations the
// tablespace holds in the connected database, opens or drops them and moves them to
// another tablespace. The statements live in tbssql.
#pragma once

#include "connection/chosencheck.h"
#include "security/secobjeditor.h"
#include "security/tbssql.h"

class QLabel;
class QMenu;
class QTableWidget;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TDBQuery;
class TktCheckListBox;
class TktComboBox;
class TktListView;
class TktMemo;
class TktStrEdit;

// What the move dialog asks: the target, the kinds ticked and the owners (each one name
// as typed: a quoted name may hold a comma).
struct TTbsMove {
    QString Target;
    bool Tables = false;
    bool Indexes = false;
    bool MViews = false;
    QStringList Owners;
};

class TfrmTBS : public TfrmSecEditor {
    Q_OBJECT
public:
    TfrmTBS(QObject *AOwner, const QString &ObjectName, bool Shown = true);
    ~TfrmTBS() override;

    static QWidget *Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode);
    static void GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream);

    QMenu *mnuTBS = nullptr;
    QWidget *tabContents = nullptr;
    TktComboBox *cmbOwner = nullptr;
    TktStrEdit *txtDir = nullptr;
    QToolButton *btnDir = nullptr;
    QTableWidget *grdTbsOption = nullptr;
    TktCheckListBox *chkRole = nullptr;
    // Contents page.
    QLabel *lblAllUseSize = nullptr;
    QLabel *lblSelfUseSize = nullptr;
    TktListView *lstObject = nullptr;
    QAction *actOpenObject = nullptr;
    QAction *actDelObject = nullptr;
    QAction *actMoveTBS = nullptr;
    QMenu *popObject = nullptr;

    // The grant option of each role line as loaded.
    QList<bool> L_wRoleR;

    TTbsForm FormValues() const;
    bool NeedsRecreate() const;
    void Validate() override;
    QStringList BuildScript() override;
    // Tablespace statements take effect one by one: after a run that stopped half way the
    // window edits what the server then holds.
    void Compile(QObject *Sender) override;
    void actDeleteExecute();
    void btnDirClick();
    void cmbOwnerDropDown();
    void ShowContents();
    void actOpenObjectExecute();
    void actDelObjectExecute();
    void actMoveTBSExecute();
    // The move itself, after the dialog.
    void RunMove(const TTbsMove &Move);
    // The dialog "移動"; false when it was not confirmed.
    bool ShowMoveDialog(TTbsMove &Move);

protected:
    QString CaptionKind() const override { return QStringLiteral("TABLESPACE - "); }
    TCompilePattern CompilePattern() const override { return TCompilePattern::D; }
    bool CompileOutsideTransaction() const override { return true; }
    void NewObjectChanged() override;
    void LoadPage(int Index) override;

private:
    QWidget *createDefinePage();
    QWidget *createContentsPage();
    void LoadDefinition() override;
    QString ProposeLocation();
    // The oid of the tablespace of that name; empty when there is none or it cannot be read.
    QString ServerOid(const QString &Name);
    void UpdateActions();
    // A contents row's relation as the list read it, for the checks that a statement over it
    // reaches it.
    static TChosenObject ContentsObject(const QTreeWidgetItem *Item);
    // A contents row's OID, beside its kind in Qt::UserRole.
    static constexpr int OidRole = Qt::UserRole + 1;

    TDBQuery *qryTBS = nullptr;
    TDBQuery *qryRole = nullptr;
    TDBQuery *qryContents = nullptr;
    bool FShown = true;
    // What the form does not show but a re-creation gives back.
    QStringList FOtherOptions;
    QList<TAclGrant> FOtherGrants;
    QString FComment;
    bool FHasComment = false;
    QStringList FSavedOptions;
};
