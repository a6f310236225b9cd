// The storage page of the relation editors (see frastorage.h); what it writes is built by
// the plain functions of storagesql.h.
#include "relations/frastorage.h"

#include "connection/fobject.h"
#include "controls/ktdialog.h"
#include "controls/ktgrid.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "platform/db/serverfeature.h"
#include "relations/sqlname.h"
#include "core/ktsub.h"
#include "platform/db/dbquery.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// InTempSchema looks for this text anywhere in the schema name, because PostgreSQL numbers the
// temporary schema of each session: both pg_temp and pg_temp_3 match.
const QString TempSchemaMark = QStringLiteral("pg_temp");

} // namespace

// The page is only built here and is bound to no relation yet: FObjType stays -1 until Init. The
// owner calls Init to set up the type list, then ShowDefine to read the stored settings and save
// them as the loaded state. The GetSource methods, IsCreate and IsChanged work from the difference
// between that state and the controls, so they mean nothing before both have run.
TfraStorage::TfraStorage(TktForm *AOwner, QWidget *Parent) : QWidget(Parent), FOwner(AOwner)
{
    setObjectName(QStringLiteral("fraStorage"));
    CreateControls();
}

// Builds the three pages first and connects the signals last. The starting values set on the way
// therefore reach neither the click handlers nor Changed, and a freshly built page does not mark
// its owner modified.
void TfraStorage::CreateControls()
{
    auto *main = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    lblStorageType = Named(new QLabel(QStringLiteral("格納方法")), "lblStorageType");
    cmbStorageType = Named(new TktComboBox, "cmbStorageType");
    cmbStorageType->setMinimumWidth(140);
    chkLog = Named(new TktCheckBox(QStringLiteral("ログに記録")), "chkLog");
    top->addWidget(lblStorageType);
    top->addWidget(cmbStorageType);
    top->addSpacing(16);
    top->addWidget(chkLog);
    top->addStretch();
    main->addLayout(top);

    pagStorage = Named(new QTabWidget, "pagStorage");
    // The tabs are hidden because the storage type alone picks the page, in cmbStorageTypeChange.
    // GetSourceCreate and GetSourceAlterN later read the current page as the chosen kind of
    // storage, so a page must not be switched without its type.
    pagStorage->tabBar()->hide();
    pagStorage->setDocumentMode(true);
    main->addWidget(pagStorage, 1);

    // ---- 格納領域
    tabDefault = Named(new QWidget, "tabDefault");
    auto *def = new QVBoxLayout(tabDefault);
    auto *tbsRow = new QHBoxLayout;
    lblTBS = Named(new QLabel(QStringLiteral("表領域")), "lblTBS");
    cmbTBS = Named(new TktComboBox, "cmbTBS");
    // The tablespaces are read from the server as the list drops down.
    cmbTBS->OnDropDown = [this](QObject *) { FillTablespaces(); };
    // An editable box accepts text that is not in its list. FillTablespaces depends on this when
    // it puts the former text back: on a box that cannot be edited, setCurrentText only selects an
    // entry that matches.
    cmbTBS->setEditable(true);
    cmbTBS->setMinimumWidth(200);
    tbsRow->addWidget(lblTBS);
    tbsRow->addWidget(cmbTBS);
    tbsRow->addStretch();
    def->addLayout(tbsRow);
    chkAutoVacuum = Named(new TktCheckBox(QStringLiteral("自動バキューム")), "chkAutoVacuum");
    def->addWidget(chkAutoVacuum);

    grpAutoVacuum = Named(new QGroupBox, "grpAutoVacuum");
    auto *grp = new QGridLayout(grpAutoVacuum);
    rdoVacuumTarget = Named(new QGroupBox(QStringLiteral("バキューム対象")), "rdoVacuumTarget");
    auto *targets = new QHBoxLayout(rdoVacuumTarget);
    rdoVacuumTable = Named(new TktRadioButton(QStringLiteral("テーブル")), "rdoVacuumTable");
    rdoVacuumToast = Named(new TktRadioButton(QStringLiteral("トーストテーブル")), "rdoVacuumToast");
    rdoVacuumTable->setChecked(true);
    targets->addWidget(rdoVacuumTable);
    targets->addWidget(rdoVacuumToast);
    targets->addStretch();
    grp->addWidget(rdoVacuumTarget, 0, 0, 1, 2);

    // Each parameter has one control per target at the same spot; the target's shows.
    lblEnabled = Named(new QLabel(QStringLiteral("自動バキュームデーモン")), "lblEnabled");
    chkEnabled = Named(new TktCheckBox, "chkEnabled");
    chkToastEnabled = Named(new TktCheckBox, "chkToastEnabled");
    grp->addWidget(lblEnabled, 1, 0);
    grp->addWidget(chkEnabled, 1, 1);
    grp->addWidget(chkToastEnabled, 1, 1);
    // Grid rows 0 and 1 hold the target group and the daemon switch, so parameter p goes to row p
    // + 2. Both edits of a parameter share one cell, and rdoVacuumTargetClick shows one of them at
    // a time.
    for (int p = 0; p < vpCount; ++p) {
        const TVacuumParamInfo &info = VacuumParams[size_t(p)];
        lblParams[size_t(p)] = new QLabel(QString::fromUtf8(info.Label));
        // The label takes its object name from the relation's edit with the three-letter prefix
        // exchanged: txtVacuumThreshold gives lblVacuumThreshold.
        lblParams[size_t(p)]->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(info.RelControl).mid(3));
        txtRel[size_t(p)] = Named(new TktNumEdit, info.RelControl);
        txtToast[size_t(p)] = Named(new TktNumEdit, info.ToastControl);
        for (TktNumEdit *edit : {txtRel[size_t(p)], txtToast[size_t(p)]}) {
            edit->setMaximumWidth(160);
            grp->addWidget(edit, p + 2, 1);
        }
        grp->addWidget(lblParams[size_t(p)], p + 2, 0);
    }
    grp->setColumnStretch(2, 1);
    def->addWidget(grpAutoVacuum);
    def->addStretch();
    pagStorage->addTab(tabDefault, QStringLiteral("格納領域"));

    // ---- パーティション
    tabPartition = Named(new QWidget, "tabPartition");
    auto *part = new QHBoxLayout(tabPartition);
    grdPartition = Named(new TktStringGrid, "grdPartition");
    grdPartition->SetColCount(1);
    grdPartition->SetFixedCols(0);
    grdPartition->SetFixedRows(1);
    // One title row and one empty row. ShowDefine keeps the same shape with an empty row after the
    // loaded parents, and btnPartDelClick does not go below these two rows.
    grdPartition->SetRowCount(2);
    grdPartition->SetCells(0, 0, QStringLiteral("親テーブル名"));
    grdPartition->SetColWidths(0, 320);
    grdPartition->horizontalHeader()->setStretchLastSection(true);
    grdPartition->SetOptions(grdPartition->Options() | goEditing | goColSizing);
    grdPartition->SetEditStyles(0, gePickList);
    grdPartition->OnGetPickListitems = [this](TktStringGrid *, int, int ARow, QStringList &Items) {
        // Row 0 is the title and offers no parents.
        if (ARow >= 1)
            FillParentPickList(Items);
    };
    part->addWidget(grdPartition, 1);
    auto *buttons = new QVBoxLayout;
    btnPartIns = Named(new QToolButton, "btnPartIns");
    btnPartIns->setToolTip(QStringLiteral("パーティションの追加"));
    btnPartDel = Named(new QToolButton, "btnPartDel");
    btnPartDel->setToolTip(QStringLiteral("パーティションの削除"));
    if (frmMain && frmMain->imgMain) {
        btnPartIns->setIcon(frmMain->imgMain->Icon(39));
        btnPartDel->setIcon(frmMain->imgMain->Icon(40));
    }
    buttons->addWidget(btnPartIns);
    buttons->addWidget(btnPartDel);
    buttons->addStretch();
    part->addLayout(buttons);
    pagStorage->addTab(tabPartition, QStringLiteral("パーティション"));

    // ---- 一時表
    tabTemporary = Named(new QWidget, "tabTemporary");
    auto *temp = new QVBoxLayout(tabTemporary);
    grpOnCommit = Named(new QGroupBox(QStringLiteral("データ保持期間")), "grpOnCommit");
    auto *onCommit = new QVBoxLayout(grpOnCommit);
    rdoTransaction = Named(new TktRadioButton(QStringLiteral("コミット後にデータ削除")), "rdoTransaction");
    rdoSession = Named(new TktRadioButton(QStringLiteral("セッション終了後にデータ削除")), "rdoSession");
    onCommit->addWidget(rdoTransaction);
    onCommit->addWidget(rdoSession);
    temp->addWidget(grpOnCommit);
    temp->addStretch();
    pagStorage->addTab(tabTemporary, QStringLiteral("一時表"));

    // The frame's starting state: the default page, the autovacuum controls disabled.
    chkAutoVacuum->hide();
    grpAutoVacuum->hide();
    EnableVacuumControls(false);
    rdoVacuumTargetClick();

    // The type list and the autovacuum box have handlers of their own that end in Changed, which
    // is why they are missing from the loops further down.
    connect(cmbStorageType, &QComboBox::currentIndexChanged, this, [this] { cmbStorageTypeChange(); });
    connect(chkAutoVacuum, &QCheckBox::toggled, this, [this] { chkAutoVacuumClick(); });
    // A switch between the two radio buttons emits toggled twice, once for the button going off
    // and once for the one going on. Only the second runs the handler, so the controls are
    // rearranged once.
    connect(rdoVacuumTable, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdoVacuumTargetClick();
    });
    connect(rdoVacuumToast, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdoVacuumTargetClick();
    });
    connect(btnPartIns, &QToolButton::clicked, this, [this] { btnPartInsClick(); });
    connect(btnPartDel, &QToolButton::clicked, this, [this] { btnPartDelClick(); });
    // Every edit marks the owner modified (typing a parent name does not: a grid edit
    // alone leaves the compile where it was until another change is made).
    auto changed = [this] { Changed(); };
    connect(cmbTBS, &QComboBox::currentTextChanged, this, changed);
    for (TktCheckBox *box : {chkLog, chkEnabled, chkToastEnabled})
        connect(box, &QCheckBox::toggled, this, changed);
    for (TktRadioButton *button : {rdoTransaction, rdoSession})
        connect(button, &QRadioButton::toggled, this, changed);
    for (int p = 0; p < vpCount; ++p)
        for (TktNumEdit *edit : {txtRel[size_t(p)], txtToast[size_t(p)]})
            connect(edit, &QLineEdit::textChanged, this, changed);
}

TktForm *TfraStorage::Owner() const
{
    // Looked up at each call and not stored, so a page built without an owner follows the window
    // it sits on at that moment. The result can be null, and the helpers below each have an answer
    // for that case.
    return FOwner ? FOwner : WorkFormOf(parentWidget());
}

TfrmObject *TfraStorage::Connection() const
{
    TktForm *owner = Owner();
    // An owner form that is not a TfrmObject gives null, as does a missing owner. The methods that
    // read from the server then return without touching the controls.
    return owner ? qobject_cast<TfrmObject *>(owner->OwnerForm()) : nullptr;
}

TSourceMode TfraStorage::SourceMode() const
{
    TktForm *owner = Owner();
    // Without an owner the page counts as merely showing: ClausesWanted is then true and
    // AltersWanted depends on the display option.
    return owner ? owner->SourceMode : smShow;
}

bool TfraStorage::OwnerIsNew() const
{
    TktForm *owner = Owner();
    return owner && owner->IsNew();
}

void TfraStorage::Changed()
{
    if (TktForm *owner = Owner())
        owner->SetModified(true);
}

bool TfraStorage::IsTable() const
{
    return FObjType == otTable;
}

bool TfraStorage::IsMView() const
{
    return FObjType == otMView;
}

bool TfraStorage::InTempSchema() const
{
    return FSchema.contains(TempSchemaMark);
}

int TfraStorage::DBVer() const
{
    TktForm *owner = Owner();
    return owner && owner->OwnerForm() ? owner->OwnerForm()->DBVer : 0;
}

QString TfraStorage::QualifiedName() const
{
    // Built from the names given to Init, not from the owner's name fields, so the ALTER
    // statements address the relation the page was bound to.
    return QuoteCatalogName(FSchema) + QLatin1Char('.') + QuoteCatalogName(FObjectName);
}

// ---- binding and the type list

void TfraStorage::Init(const QString &Schema, const QString &ObjectName)
{
    // The names are taken at each call, before the early return below, so an index or view page
    // also follows a changed name although its type list stays as it is.
    FSchema = Schema;
    FObjectName = ObjectName;
    TableName = ObjectName;
    // -1 means that no kind is known yet. Once a kind other than a table has been found, its list
    // has the one normal entry whatever its state, and there is nothing to set up again.
    if (FObjType != -1 && FObjType != otTable)
        return;
    IsInit = true;
    FObjType = Owner() ? Owner()->ObjType() : -1;
    const bool isNew = OwnerIsNew();
    {
        // Filling a combo box changes its current index as soon as the first entry arrives. The
        // blocker holds those signals back, and cmbStorageTypeChange is called once at the end,
        // when the list is complete.
        const QSignalBlocker block(cmbStorageType);
        cmbStorageType->clear();
        // The list depends on the relation. A new table offers normal, temporary and partition; an
        // existing one normal and partition; an existing one in a temporary schema only temporary;
        // other kinds only normal. Entry 0 is thus a valid choice in each case.
        if (!(IsTable() && !isNew && InTempSchema()))
            cmbStorageType->addItem(StorageTypeText(ptNormal));
        if (IsTable()) {
            if (isNew) {
                cmbStorageType->addItem(StorageTypeText(ptTemp));
                cmbStorageType->addItem(StorageTypeText(ptPartition));
                chkLog->setChecked(true);
            } else if (!InTempSchema()) {
                cmbStorageType->addItem(StorageTypeText(ptPartition));
            } else {
                cmbStorageType->addItem(StorageTypeText(ptTemp));
            }
        }
        cmbStorageType->setCurrentIndex(0);
    }
    if (FObjType == otIndex || FObjType == otConstraint)
        chkLog->hide();
    // Called directly because the blocked list emitted nothing. It ends in Changed, so Init also
    // marks the owner modified.
    cmbStorageTypeChange();
}

TStorageType TfraStorage::GetStorageMode() const
{
    // The type is read from the text and not from the index, since the positions differ: the
    // partition entry is number 2 in the list of a new table and number 1 in that of an existing
    // one.
    return StorageTypeOfText(cmbStorageType->currentText());
}

void TfraStorage::cmbStorageTypeChange()
{
    btnPartIns->setEnabled(true);
    btnPartDel->setEnabled(true);
    // Hidden first and shown again only in the normal case, so the other two types need no line
    // for it.
    grpAutoVacuum->hide();
    switch (GetStorageMode()) {
    case ptNormal:
        pagStorage->setCurrentWidget(tabDefault);
        chkAutoVacuum->setVisible(IsTable() || IsMView());
        grpAutoVacuum->setVisible(IsTable() || IsMView());
        chkLog->setVisible(IsTable());
        break;
    case ptPartition:
        pagStorage->setCurrentWidget(tabPartition);
        chkLog->setVisible(IsTable());
        break;
    case ptTemp:
        pagStorage->setCurrentWidget(tabTemporary);
        // The ON COMMIT choice is made when a temporary table is created. For an existing table in
        // a temporary schema the group is hidden.
        grpOnCommit->setVisible(OwnerIsNew() || !InTempSchema());
        chkLog->hide();
        break;
    }
    Changed();
}

// ---- autovacuum controls

int TfraStorage::VacuumTarget() const
{
    // Tests isHidden and not isVisible: a button on a page that is not on screen is invisible
    // without being hidden, and the target must be right there too.
    return rdoVacuumToast->isChecked() && !rdoVacuumToast->isHidden() ? 1 : 0;
}

void TfraStorage::SetVacuumTarget(int Index)
{
    // A request for the TOAST table falls back to the relation once RemoveToastTarget has hidden
    // that button.
    if (Index == 1 && HasToastTarget())
        rdoVacuumToast->setChecked(true);
    else
        rdoVacuumTable->setChecked(true);
}

void TfraStorage::RemoveToastTarget()
{
    rdoVacuumToast->hide();
    rdoVacuumTable->setChecked(true);
    // Called explicitly because setChecked emits nothing when the relation's button was already
    // the checked one, and the controls must show the relation in that case as well.
    rdoVacuumTargetClick();
}

bool TfraStorage::HasToastTarget() const
{
    return !rdoVacuumToast->isHidden();
}

void TfraStorage::EnableVacuumControls(bool On)
{
    rdoVacuumTarget->setEnabled(On);
    // Both targets follow the switch: a TOAST value the user can see is one he can edit.
    chkEnabled->setEnabled(On);
    chkToastEnabled->setEnabled(On);
    for (int p = 0; p < vpCount; ++p) {
        txtRel[size_t(p)]->setEnabled(On);
        // A TOAST edit needs both the switch and a parameter that exists for TOAST tables. The
        // edits of the other parameters stay disabled even while autovacuum is on.
        txtToast[size_t(p)]->setEnabled(On && VacuumParams[size_t(p)].ForToast);
    }
}

void TfraStorage::chkAutoVacuumClick()
{
    EnableVacuumControls(chkAutoVacuum->isChecked());
    rdoVacuumTargetClick();
    Changed();
}

void TfraStorage::rdoVacuumTargetClick()
{
    // Shows the controls of the chosen target and hides the others without changing a value. What
    // was typed for the hidden target stays in its edits and still goes into VacuumState.
    const bool toast = VacuumTarget() == 1;
    chkEnabled->setVisible(!toast);
    chkToastEnabled->setVisible(toast);
    for (int p = 0; p < vpCount; ++p) {
        txtRel[size_t(p)]->setVisible(!toast);
        txtToast[size_t(p)]->setVisible(toast);
        // A TOAST table is never analysed: its two analyze parameters stay disabled.
        lblParams[size_t(p)]->setEnabled(!toast || VacuumParams[size_t(p)].ForToast);
    }
}

TVacuumState TfraStorage::VacuumState() const
{
    // Pairs each control's current value with the SaveValue that Save stored in it.
    // StorageVacuumAlter gets both halves from here, so a control left out of Save would be
    // compared with an outdated value. For the boxes a saved state other than Qt::Checked counts
    // as off.
    TVacuumState state;
    state.AutoVacuum = chkAutoVacuum->isChecked();
    state.SavedAutoVacuum = chkAutoVacuum->SaveValue == Qt::Checked;
    state.Rel.Enabled = chkEnabled->isChecked();
    state.Rel.SavedEnabled = chkEnabled->SaveValue == Qt::Checked;
    state.Toast.Enabled = chkToastEnabled->isChecked();
    state.Toast.SavedEnabled = chkToastEnabled->SaveValue == Qt::Checked;
    for (int p = 0; p < vpCount; ++p) {
        state.Rel.Values[size_t(p)] = txtRel[size_t(p)]->text();
        state.Rel.Saved[size_t(p)] = txtRel[size_t(p)]->SaveValue;
        state.Toast.Values[size_t(p)] = txtToast[size_t(p)]->text();
        state.Toast.Saved[size_t(p)] = txtToast[size_t(p)]->SaveValue;
    }
    return state;
}

void TfraStorage::ClearVacuum()
{
    // The kept options belong to the earlier load as much as the shown values do. ShowDefine
    // therefore assigns its new ones only after LoadVacuum, which comes through here, has
    // returned.
    FKeptOptions.clear();
    chkAutoVacuum->setChecked(false);
    chkEnabled->setChecked(false);
    chkToastEnabled->setChecked(false);
    for (int p = 0; p < vpCount; ++p) {
        txtRel[size_t(p)]->clear();
        txtToast[size_t(p)]->clear();
    }
}

void TfraStorage::LoadVacuum(const TVacuumSettings &Rel, const TVacuumSettings &Toast)
{
    // What the page shows is what the server holds: values of an earlier load go.
    ClearVacuum();
    const TVacuumState state = LoadedVacuumState(Rel, Toast);
    // If the loaded state has autovacuum off, the controls stay as ClearVacuum left them: boxes
    // off, edits empty.
    if (state.AutoVacuum) {
        chkAutoVacuum->setChecked(true);
        chkEnabled->setChecked(state.Rel.Enabled);
        chkToastEnabled->setChecked(state.Toast.Enabled);
        for (int p = 0; p < vpCount; ++p) {
            txtRel[size_t(p)]->setText(state.Rel.Values[size_t(p)]);
            txtToast[size_t(p)]->setText(state.Toast.Values[size_t(p)]);
        }
    }
    // If the box was off before and stays off, no toggled signal arrives. The direct call makes
    // the enabled state and the visible target follow the load in that case too.
    chkAutoVacuumClick();
}

// ---- loading

void TfraStorage::ShowDefine()
{
    TfrmObject *conn = Connection();
    if (!conn)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard also runs when one of the reads below throws, so the wait cursor does not stay and
    // the query does not remain open.
    const auto restore = qScopeGuard([conn] {
        conn->qryExec->Close();
        QGuiApplication::restoreOverrideCursor();
    });
    const QStringList params{FSchema, TableName};

    // relpersistence of pg_class: p is permanent, u unlogged, t temporary. A temporary table
    // counts as logged and loses the box, so there is no difference for Save to miss or for an
    // ALTER to pick up. Where the box is already hidden, nothing is read.
    if (IsTable() && !chkLog->isHidden()) {
        TDBQuery *q = conn->OpenSQL(StoragePersistenceSQL(), params);
        if (!q->Eof()) {
            const QString persistence = q->Fields(0)->AsString();
            if (persistence == u"p") {
                chkLog->setChecked(true);
            } else if (persistence == u"u") {
                chkLog->setChecked(false);
            } else if (persistence == u"t") {
                chkLog->setChecked(true);
                chkLog->hide();
            }
        }
        q->Close();
    }

    const bool existing = !OwnerIsNew();
    const TStorageType type =
        IsTable() && existing && !grpOnCommit->isHidden() ? ptTemp : ptNormal;

    if (IsTable() || IsMView()) {
        TDBQuery *q = conn->OpenSQL(StorageVacuumSQL(conn->DBVer), params);
        if (!q->Eof()) {
            const QString relOptions = q->Fields(0)->AsString();
            const QString toastOptions = q->Fields(1)->AsString();
            q->Close();
            const TVacuumSettings rel = VacuumSettingsOf(relOptions);
            const TVacuumSettings toast = VacuumSettingsOf(toastOptions);
            LoadVacuum(rel, toast);
            // Has to follow LoadVacuum, which empties the kept options. The loaded state goes
            // along so that options the page shows itself can be told from those it can only carry
            // over.
            FKeptOptions = StorageKeptOptions(relOptions, toastOptions, LoadedVacuumState(rel, toast));
        }
        q->Close();
    }

    if (IsTable()) {
        grdPartition->Clear();
        FParents.clear();
        TDBQuery *q = conn->OpenSQL(StorageParentsSQL(conn->DBVer), params);
        while (!q->Eof()) {
            FParents.append({q->Fields(0)->AsString(), q->Fields(1)->AsString(), q->Fields(2)->AsString().toInt()});
            q->Next();
        }
        q->Close();
        // Two rows more than parents, for the title and an empty row to type in. With two parents
        // there are 4 rows: the title in row 0, the parents in rows 1 and 2, the empty one in row
        // 3.
        grdPartition->SetRowCount(int(FParents.size()) + 2);
        for (int i = 0; i < FParents.size(); ++i) {
            grdPartition->SetCells(0, i + 1, StorageParentText(FParents[i].Schema, FParents[i].Name));
            // The load position stays attached to the cell, so GetSourceAlterP can still tell
            // which loaded parent a row came from after its text was edited or rows around it were
            // deleted.
            grdPartition->SetObjects(0, i + 1, FParents[i].LoadPos);
        }
        const int last = int(FParents.size()) + 1;
        grdPartition->SetCells(0, last, QString());
        grdPartition->SetObjects(0, last, QVariant());
    }

    // The list may lack the type, and the selection then stays. For an existing table in a
    // temporary schema only the temporary entry is there, the search for the normal one gives -1
    // and the temporary page remains.
    const int index = cmbStorageType->findText(StorageTypeText(type));
    if (index >= 0) {
        const QSignalBlocker block(cmbStorageType);
        cmbStorageType->setCurrentIndex(index);
    }
    cmbStorageTypeChange();
    // Must be the last step: it takes what the controls hold now as the loaded state, and a value
    // set after it would look like an edit by the user.
    Save();
}

void TfraStorage::Save()
{
    // The IsChanged tests of the controls and the saved half of VacuumState go back to these
    // calls. A new control whose change shall be noticed has to be added here as well.
    cmbStorageType->Save();
    rdoTransaction->Save();
    rdoSession->Save();
    cmbTBS->Save();
    chkLog->Save();
    chkAutoVacuum->Save();
    chkEnabled->Save();
    chkToastEnabled->Save();
    for (int p = 0; p < vpCount; ++p) {
        txtRel[size_t(p)]->Save();
        txtToast[size_t(p)]->Save();
    }
    grdPartition->Save();
}

// ---- what the owner writes

bool TfraStorage::ClausesWanted() const
{
    // A page that only shows the source has its clauses wanted at this point; the display option
    // is checked earlier, in GetSourceCreate. In the other modes the script option decides.
    return SourceMode() == smShow || ScriptOption.Storage;
}

bool TfraStorage::AltersWanted() const
{
    return SourceMode() != smShow || Option.ShowStorageSource;
}

void TfraStorage::GetSourceCreate(QStringList &Source)
{
    // TfrmTable::BuildScript sets this flag. The owner's source mode is switched to smShow and is
    // not put back here, so the calls that follow see the changed mode too.
    if (Option.flgCallFromTbl && Owner())
        Owner()->SourceMode = smShow;
    // With the display option off nothing is written. TfrmTable::RecreationScript therefore turns
    // the option on for its duration, or the new table would lose its tablespace and parents.
    if (SourceMode() == smShow && !Option.ShowStorageSource)
        return;
    TStorageCreate storage;
    storage.Table = IsTable();
    storage.Vacuum = IsTable() || IsMView();
    storage.HasTablespace = (IsTable() || IsMView() || FObjType == otIndex || FObjType == otConstraint) && !cmbTBS->isHidden();
    storage.Parents = grdPartition->Cols(0);
    if (!storage.Parents.isEmpty())
        storage.Parents.removeFirst(); // the title row
    storage.VacuumState = VacuumState();
    storage.KeptOptions = FKeptOptions;
    // The page decides, not the buttons: a choice made on the temporary page has no effect once
    // another type is selected. With neither button checked no ON COMMIT clause is written, and
    // PostgreSQL then keeps the rows.
    if (IsTable() && pagStorage->currentWidget() == tabTemporary) {
        if (rdoTransaction->isChecked())
            storage.OnCommit = QStringLiteral("ON COMMIT DELETE ROWS");
        else if (rdoSession->isChecked())
            storage.OnCommit = QStringLiteral("ON COMMIT PRESERVE ROWS");
    }
    storage.Tablespace = BoxExactName(cmbTBS);
    Source << StorageCreateClauses(storage, ClausesWanted());
}

void TfraStorage::GetSourceAlterN(QStringList &Source) const
{
    // On a server without SET LOGGED the same change is reported by IsCreate, so a changed box
    // leads either to an ALTER or to a re-creation.
    if (!AltersWanted() || !ServerHas(TServerFeature::AlterTableSetLogged, DBVer()))
        return;
    QWidget *page = pagStorage->currentWidget();
    if ((page == tabDefault || page == tabPartition) && chkLog->IsChanged())
        Source << (chkLog->isChecked() ? QStringLiteral("SET LOGGED") : QStringLiteral("SET UNLOGGED"));
}

void TfraStorage::GetSourceAlterP(QStringList &Source) const
{
    if (!AltersWanted() || !IsTable())
        return;
    QList<TStorageParentRow> rows;
    for (int r = 1; r < grdPartition->RowCount(); ++r) {
        const QVariant pos = grdPartition->Objects(0, r);
        // Position 0 stands for a row that was not loaded, such as one added with the button. The
        // loaded parents go along separately, as a deleted one no longer has a row here.
        rows.append({grdPartition->Cells(0, r), pos.isValid() ? pos.toInt() : 0, grdPartition->IsChangedCell(0, r)});
    }
    Source << StorageParentAlter(QualifiedName(), rows, FParents);
}

void TfraStorage::GetSourceAlterV(QStringList &Source) const
{
    const QString head = (IsMView() ? QStringLiteral("ALTER MATERIALIZED VIEW ") : QStringLiteral("ALTER TABLE "))
                         + QualifiedName();
    // The builder returns complete statements starting with this head. IsChanged calls the same
    // builder with an empty head and only asks whether anything came out, so the test and the text
    // cannot disagree.
    Source << StorageVacuumAlter(VacuumState(), head);
}

bool TfraStorage::IsCreate() const
{
    // Tablespace and ON COMMIT count here because this page writes no ALTER for them. Changed
    // parents and autovacuum settings are absent, since GetSourceAlterP and GetSourceAlterV cover
    // them.
    return cmbTBS->IsChanged() || rdoTransaction->IsChanged() || rdoSession->IsChanged()
        || (!ServerHas(TServerFeature::AlterTableSetLogged, DBVer()) && chkLog->IsChanged());
}

bool TfraStorage::IsChanged(TStorageType p_Mode) const
{
    if (p_Mode != ptNormal)
        return false;
    // Whatever the ALTER would write counts, the enabled boxes and the hidden target's
    // values included.
    return chkAutoVacuum->IsChanged() || !StorageVacuumAlter(VacuumState(), QString()).isEmpty();
}

// ---- parent grid and pick lists

void TfraStorage::btnPartInsClick()
{
    grdPartition->InsertRow(grdPartition->RowCount());
    // The new row gets an invalid QVariant, which GetSourceAlterP turns into position 0, so it is
    // not taken for a loaded parent.
    grdPartition->SetObjects(0, grdPartition->RowCount() - 1, QVariant());
    grdPartition->setFocus();
}

void TfraStorage::btnPartDelClick()
{
    // Keeps the title and at least one row to type in: with two rows left, or with the title
    // selected, nothing is deleted.
    if (grdPartition->RowCount() > 2 && grdPartition->Row() >= 1)
        grdPartition->DeleteRow(grdPartition->Row());
    Changed();
}

void TfraStorage::FillParentPickList(QStringList &Items)
{
    TfrmObject *conn = Connection();
    if (!conn)
        return;
    const auto close = qScopeGuard([conn] { conn->qryExec->Close(); });
    // Asked from inside the grid's event handling: the error is told here.
    try {
        const TDBConnection::TOwnReads own(conn->MainConnection());
        TDBQuery *q = conn->OpenSQL(StorageParentPickSQL());
        while (!q->Eof()) {
            // Written by the same function as the loaded rows, so a picked parent and a loaded one
            // have the same form. Names read before an error stay in the list.
            Items << StorageParentText(q->Fields(0)->AsString(), q->Fields(1)->AsString());
            q->Next();
        }
    } catch (const EktError &e) {
        ShowMessageBox(ExceptionMessage(e), MB_ICONERROR);
    }
}

void TfraStorage::FillTablespaces()
{
    TfrmObject *conn = Connection();
    if (!conn)
        return;
    // The names are collected apart from the box. If the read fails, the message is shown and the
    // old list is still there.
    QStringList names;
    try {
        conn->GetTBS(names);
    } catch (const EktError &e) {
        ShowMessageBox(ExceptionMessage(e), MB_ICONERROR);
        return;
    }
    names.sort();
    const QString current = cmbTBS->currentText();
    // clear also empties the edit text, so the user's text is taken before and set again after.
    // With the signals blocked, dropping the list down does not mark the owner modified.
    const QSignalBlocker block(cmbTBS);
    cmbTBS->clear();
    cmbTBS->addItems(names);
    cmbTBS->setCurrentText(current);
}
