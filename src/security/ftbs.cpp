// The tablespace editor's window: building, load, compile checks and script, delete, and
// the contents page.
#include "security/ftbs.h"

#include "connection/fobject.h"
#include "controls/ktchklst.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "controls/listfill.h"
#include "controls/listkeys.h"
#include "controls/rdatautil.h"
#include "controls/rowloop.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/ktmemo.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "relations/compilerun.h"
#include "relations/sqlname.h"
#include "security/aclcheck.h"
#include "security/rolesql.h"
#include "sqlwork/fsql.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Edits one tablespace: the load reads the catalog into the controls and marks what they hold as
// saved, FormValues pairs each present value with its saved one, and BuildScript turns those pairs
// into a create, a re-creation or an alteration. These statements run outside a transaction, so
// Compile compares the tablespace's oid before and after the run to learn what really happened.
// The contents page is read when it is in front; its rows carry kind and oid, which opening and
// dropping rely on. One query object, qryTBS, serves the definition, the pick lists, the oid and
// the total size, so each use must be finished before the next sets its SQL.
const QStringList OptionNames{u"random_page_cost"_s, u"seq_page_cost"_s};

// Reads the value column of an option row; a cell without an item counts as empty, so callers need
// no null test.
QString Cell(const QTableWidget *Grid, int Row)
{
    const QTableWidgetItem *item = Grid->item(Row, 1);
    return item ? item->text() : QString();
}

} // namespace

TfrmTBS::TfrmTBS(QObject *AOwner, const QString &ObjectName, bool Shown)
    : TfrmSecEditor(AOwner, u"TBS"_s, Shown), FShown(Shown)
{
    FLoading = true;
    SetObjType(otTablespace);
    actCompile->setToolTip(u"現在の設定値を元にオブジェクトを作成・修正します。"_s);
    actRefresh->setToolTip(u"表示中の情報を変更前の状態に戻します。"_s);
    actDelete->setToolTip(u"オブジェクトを削除します。"_s);
    actExit->setToolTip(u"画面を閉じます。"_s);
    mnuTBS = BuildFrame(u"TABLESPACE(&O)"_s, "mnuTBS", [this] { return createDefinePage(); },
                        [this] { actDeleteExecute(); });
    // The contents page has to exist before the lines below: it makes actMoveTBS, whose visibility
    // is set here, and lstObject, which UpdateActions reads.
    tabContents = createContentsPage();
    pagObject->addTab(tabContents, u"格納オブジェクト"_s);

    qryTBS = NewQuery("qryTBS", QString());
    qryRole = NewQuery("qryRole", QString());
    qryContents = NewQuery("qryContents", TablespaceContentsSQL());
    BindQueries();
    txtName->setText(ObjectName);
    // The exported DDL is the CREATE alone: the role lines stay empty without a window.
    if (Shown && OwnerForm())
        chkRole->addItems(FirstColumn(qryRole, GroupRolesSQL()));
    if (OwnerForm())
        actMoveTBS->setVisible(ServerHas(TServerFeature::TablespaceMove, OwnerForm()->DBVer));

    connect(txtDir, &QLineEdit::textEdited, this, &TfrmTBS::changed);
    connect(cmbOwner, &QComboBox::currentTextChanged, this, &TfrmTBS::changed);
    connect(btnDir, &QToolButton::clicked, this, &TfrmTBS::btnDirClick);
    // The signal also fires for the name column and for text set by code. Only a value that
    // differs from the loaded one counts as an edit: with "4" loaded, typing "4" again changes
    // nothing. Before the first load FSavedOptions is empty and value() gives an empty string.
    connect(grdTbsOption, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == 1 && item->text() != FSavedOptions.value(item->row()))
            changed();
    });
    FollowAclChecks(chkRole, [this] { changed(); });
    FollowActions([this] { UpdateActions(); });
}

TfrmTBS::~TfrmTBS() = default;

QWidget *TfrmTBS::createDefinePage()
{
    auto *page = Named(new QWidget, "tabDefine");
    auto *pageLayout = new QVBoxLayout(page);
    auto *form = new QGridLayout;
    cmbOwner = NewOwnerBox(page, [this] { cmbOwnerDropDown(); });
    txtDir = Named(new TktStrEdit(page), "txtDir");
    btnDir = Named(new QToolButton(page), "btnDir");
    btnDir->setText(u"…"_s);
    form->addWidget(new QLabel(u"所有者"_s, page), 0, 0);
    form->addWidget(cmbOwner, 0, 1);
    form->addWidget(new QLabel(u"ディレクトリ"_s, page), 1, 0);
    auto *dir = new QHBoxLayout;
    dir->addWidget(txtDir, 1);
    dir->addSpacing(2);
    dir->addWidget(btnDir);
    form->addLayout(dir, 1, 1);
    form->setColumnStretch(1, 1);
    pageLayout->addLayout(form);
    // The row count is that of OptionNames, and a row's number is its index there; the load,
    // Validate and FormValues all go by that number.
    grdTbsOption = Named(new QTableWidget(2, 2, page), "grdTbsOption");
    grdTbsOption->setHorizontalHeaderLabels({u"パラメータ名"_s, u"値"_s});
    grdTbsOption->setColumnWidth(0, 140);
    grdTbsOption->setColumnWidth(1, 112);
    grdTbsOption->verticalHeader()->hide();
    grdTbsOption->setMaximumHeight(100);
    for (int row = 0; row < 2; ++row) {
        auto *name = new QTableWidgetItem(OptionNames.at(row));
        // Enabled alone leaves out the editable and selectable flags, so the parameter names stay
        // fixed.
        name->setFlags(Qt::ItemIsEnabled);
        grdTbsOption->setItem(row, 0, name);
        // Each value cell gets an item at once, since LoadDefinition sets its text without testing
        // for null.
        grdTbsOption->setItem(row, 1, new QTableWidgetItem);
    }
    pageLayout->addWidget(grdTbsOption);
    pageLayout->addWidget(new QLabel(u"ロール / GRANT OPTION"_s, page));
    chkRole = Named(new TktCheckListBox(page), "chkRole");
    pageLayout->addWidget(chkRole, 1);
    return page;
}

QWidget *TfrmTBS::createContentsPage()
{
    auto *page = Named(new QWidget, "tabContents");
    auto *pageLayout = new QVBoxLayout(page);
    auto *sizes = new QGridLayout;
    lblAllUseSize = Named(new QLabel(page), "lblAllUseSize");
    lblSelfUseSize = Named(new QLabel(page), "lblSelfUseSize");
    for (QLabel *l : {lblAllUseSize, lblSelfUseSize})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizes->addWidget(new QLabel(u"全データベースの使用量"_s, page), 0, 0);
    sizes->addWidget(lblAllUseSize, 0, 1);
    sizes->addWidget(new QLabel(u"KB"_s, page), 0, 2);
    sizes->addWidget(new QLabel(u"接続データベースの使用量"_s, page), 1, 0);
    sizes->addWidget(lblSelfUseSize, 1, 1);
    sizes->addWidget(new QLabel(u"KB"_s, page), 1, 2);
    actOpenObject = Named(new QAction(u"オブジェクトを開く"_s, this), "actOpenObject");
    actDelObject = Named(new QAction(u"オブジェクトを削除"_s, this), "actDelObject");
    actMoveTBS = Named(new QAction(u"別のテーブルスペースに格納する"_s, this), "actMoveTBS");
    // The button takes text and visibility-independent behaviour from its default action, so a
    // click on it runs actMoveTBSExecute through the action's signal.
    auto *move = Named(new QToolButton(page), "btnMoveTBS");
    move->setDefaultAction(actMoveTBS);
    sizes->addWidget(move, 0, 3, 2, 1);
    sizes->setColumnStretch(4, 1);
    pageLayout->addLayout(sizes);
    lstObject = Named(new TktListView(page), "lstObject");
    // The column order is a contract: ContentsObject and the open and drop steps read the name
    // back from column 0 and the schema from column 2.
    lstObject->setColumnCount(5);
    lstObject->setHeaderLabels({u"オブジェクト名"_s, u"タイプ"_s, u"スキーマ"_s, u"所有者"_s, u"サイズ(KB)"_s});
    lstObject->SetColumnAlignment(4, Qt::AlignRight);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setRootIsDecorated(false);
    pageLayout->addWidget(lstObject, 1);
    popObject = Named(new QMenu(this), "popObject");
    popObject->addActions({actOpenObject, actDelObject});
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the coordinates of the list's viewport, not of the list, hence the
    // mapping through the viewport; otherwise the header's height would shift the menu.
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popObject->popup(lstObject->viewport()->mapToGlobal(pos)); });
    connect(actOpenObject, &QAction::triggered, this, &TfrmTBS::actOpenObjectExecute);
    connect(actDelObject, &QAction::triggered, this, &TfrmTBS::actDelObjectExecute);
    connect(actMoveTBS, &QAction::triggered, this, &TfrmTBS::actMoveTBSExecute);
    // The clicked item and column are dropped on the way: the slot works on the selection, as the
    // menu and the keys do.
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, &TfrmTBS::actOpenObjectExecute);
    FollowListKeys(lstObject, [this] { actOpenObjectExecute(); }, [this] { actDelObjectExecute(); });
    return page;
}

QWidget *TfrmTBS::Create(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode)
{
    return OpenByName<TfrmTBS>(AOwner, u"TABLESPACE - "_s, ObjectName, OpenMode);
}

// Builds an editor that is never shown and hands its ownership to WriteScript, so it does not
// outlive the export.
void TfrmTBS::GetScript(TfrmObject *AOwner, const QString &ObjectName, QIODevice &Stream)
{
    WriteScript(std::make_unique<TfrmTBS>(AOwner, ObjectName, false), Stream);
}

void TfrmTBS::NewObjectChanged()
{
    ShowNewOrExisting(pnlName, {tabSource, tabContents}, txtName);
    UpdateActions();
}

// Compile and delete are left to the base class; the two row actions need at least one selected
// row. Called after each load as well as through FollowActions, because a reading can empty the
// list and with it the selection.
void TfrmTBS::UpdateActions()
{
    UpdateCompileDelete();
    const bool selected = !lstObject->selectedItems().isEmpty();
    actOpenObject->setEnabled(selected);
    actDelObject->setEnabled(selected);
}

void TfrmTBS::cmbOwnerDropDown()
{
    FillPickList(cmbOwner, qryTBS, TablespaceOwnersSQL());
}

void TfrmTBS::btnDirClick()
{
    const QString dir = QFileDialog::getExistingDirectory(this, u"出力先を選択して下さい。"_s, txtDir->text());
    // A cancelled dialog gives an empty path and leaves the field as it was.
    if (dir.isEmpty())
        return;
    QString chosen = dir;
    // Where the server does not take string literals by the standard, a backslash in one is an
    // escape character. The path C:\data\ts therefore goes in as C:/data/ts.
    if (OwnerForm() && !ServerHas(TServerFeature::StandardConformingStrings, OwnerForm()->DBVer))
        chosen.replace(u'\\', u'/');
    txtDir->setText(chosen);
    // setText does not emit textEdited, so the edit has to be reported by hand.
    changed();
}

// Asks the server for its data directory and lets ProposeLocationFor derive a path from it. A
// missing row and a failed read both end in an empty directory being passed on. A query left open
// by an exception is closed by the guard in LoadDefinition, the caller.
QString TfrmTBS::ProposeLocation()
{
    QString data;
    try {
        qryTBS->Close();
        qryTBS->SetSQL(u"SELECT setting FROM pg_settings Where name = 'data_directory'"_s);
        qryTBS->Open();
        if (!qryTBS->Eof())
            data = qryTBS->Fields(0)->AsString();
        qryTBS->Close();
    } catch (const std::exception &) {
        // A user who may not read the setting gets no proposal.
    }
    return ProposeLocationFor(data, OwnerForm() ? OwnerForm()->DBVer : 0);
}

// ---- Load -------------------------------------------------------------------------------

void TfrmTBS::LoadPage(int Index)
{
    // The index plays no part: the whole definition is loaded whichever page was chosen, and the
    // page in front is asked from pagObject instead.
    Q_UNUSED(Index);
    LoadFlagged([this] { LoadDefinition(); });
    // The contents need queries of their own, one of them over all relations listed, so they are
    // read only while their page is in front, and after the definition.
    if (pagObject->currentWidget() == tabContents) {
        SetModified(false);
        ShowContents();
    }
    UpdateActions();
}

void TfrmTBS::LoadDefinition()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    const rdata::WaitCursor wait;
    // Closes the query on every way out, also when a read throws, so that the next user of qryTBS
    // does not find it open.
    const auto done = qScopeGuard([this] { qryTBS->Close(); });
    // What an earlier load left goes first. FOtherOptions and FOtherGrants are only appended to
    // further down, so without this a reload would hold each entry twice.
    ClearAclChecks(chkRole, L_wRoleR);
    FOtherOptions.clear();
    FOtherGrants.clear();
    FComment.clear();
    FHasComment = false;
    {
        // FSavedOptions still has the values of the previous load here, so emptying a cell that
        // held "4" would pass for an edit if the signal got through.
        const QSignalBlocker block(grdTbsOption);
        for (int row = 0; row < 2; ++row)
            grdTbsOption->item(row, 1)->setText(QString());
    }
    if (IsNew()) {
        // A new tablespace starts with the connected user as its owner and a proposed directory.
        // Both are saved below like loaded values, so they do not count as changes by themselves.
        if (owner)
            cmbOwner->setCurrentText(owner->ConnectionParam(u"User_Name"_s));
        txtDir->setText(ProposeLocation());
    } else if (owner) {
        qryTBS->Close();
        qryTBS->SetSQL(TablespaceSQL(owner->DBVer));
        qryTBS->ParamByName(u"spcname"_s).SetAsString(txtName->text());
        qryTBS->Open();
        if (qryTBS->Eof())
            DefinitionNotFound();
        cmbOwner->setCurrentText(qryTBS->Fields(0)->AsString());
        txtDir->setText(qryTBS->Fields(1)->AsString());
        // The options come as one text, a line for each; skipping empty parts makes a tablespace
        // without options give an empty list, not one blank entry.
        const QStringList options = qryTBS->Fields(3)->AsString().split(u"\r\n"_s, Qt::SkipEmptyParts);
        // Null is noted apart from the text, so that having no comment can be told from the string
        // alone.
        FHasComment = !qryTBS->Fields(4)->IsNull();
        FComment = qryTBS->Fields(4)->AsString();
        qryTBS->Close();
        {
            const QSignalBlocker block(grdTbsOption);
            for (const QString &option : options) {
                // Splits at the first equals sign: "random_page_cost=1.1" puts 1.1 into row 0,
                // while "effective_io_concurrency=200" has no row and is kept whole in
                // FOtherOptions.
                const QString name = option.left(option.indexOf(u'='));
                const int row = int(OptionNames.indexOf(name));
                if (row >= 0)
                    grdTbsOption->item(row, 1)->setText(option.mid(option.indexOf(u'=') + 1).trimmed());
                else
                    FOtherOptions << option;
            }
        }
        qryTBS->SetSQL(TablespaceGrantsSQL());
        qryTBS->ParamByName(u"spcname"_s).SetAsString(txtName->text());
        qryTBS->Open();
        QList<TAclGrant> grants;
        // Taken from the box, so the owner must have been set above before the grants are sorted.
        const QString ownerName = cmbOwner->currentText();
        for (; !qryTBS->Eof(); qryTBS->Next()) {
            const TAclGrant g{QString(), qryTBS->Fields(0)->AsString(), qryTBS->Fields(1)->AsString(),
                              qryTBS->Fields(2)->AsBoolean()};
            // A grantee with a line in the list is shown there. One without a line, such as a
            // login role, is set aside in FOtherGrants, unless it is the owner, whose entry is
            // left out.
            if (AclLineIndex(chkRole, g.Grantee) >= 0)
                grants << g;
            else if (g.Grantee != ownerName)
                FOtherGrants << g;
        }
        qryTBS->Close();
        SetAclGrants(chkRole, grants, [this](const TAclGrant &g) { return AclLineIndex(chkRole, g.Grantee); },
                     L_wRoleR);
    }
    // The baseline is taken only now that the cells and boxes are filled. Taken earlier, the
    // values just loaded would themselves look like changes and FormValues would report them as
    // such.
    FSavedOptions = {Cell(grdTbsOption, 0), Cell(grdTbsOption, 1)};
    txtDir->Save();
    cmbOwner->Save();
    chkRole->Save();
    txtName->Save();
    // Comes last because the script is made from FormValues, which reads the controls; at this
    // point they agree with what was loaded.
    LoadSourceText(txtSource, tabSource, [this] { return TablespaceCreateScript(FormValues(), true); });
}

// Gathers the form into a plain value that the script builders take, present and saved side by
// side so that they can tell what changed. Without a connection window the version is 0.
TTbsForm TfrmTBS::FormValues() const
{
    TTbsForm f;
    f.DBVer = OwnerForm() ? OwnerForm()->DBVer : 0;
    f.Name = PanelName(txtName);
    f.Owner = BoxExactName(cmbOwner);
    f.OwnerSaved = cmbOwner->SaveValue;
    f.Dir = txtDir->text();
    f.DirSaved = txtDir->SaveValue;
    for (int row = 0; row < 2; ++row)
        f.Options << TTbsOption{OptionNames.at(row), Cell(grdTbsOption, row), FSavedOptions.value(row)};
    // The options, grants and comment that have no control of their own travel along unchanged
    // from the load.
    f.OtherOptions = FOtherOptions;
    f.Roles = AclLinesOf(chkRole, L_wRoleR, TAclListKind::Names);
    f.RolesChanged = chkRole->IsChanged();
    f.OtherGrants = FOtherGrants;
    f.Comment = FComment;
    f.HasComment = FHasComment;
    return f;
}

// True where altering in place will not do. PostgreSQL has no statement that changes the directory
// of a tablespace, so a changed txtDir means dropping and creating; so does a definition given as
// source text.
bool TfrmTBS::NeedsRecreate() const
{
    return IsNew() || SourceMode == smText || pagObject->currentWidget() == tabSource || txtDir->IsChanged();
}

// Checks the controls of the form, not the text on the source page: name first, then directory,
// then the option values row by row.
void TfrmTBS::Validate()
{
    if (txtName->IsNull())
        Refuse(txtName, u"名前を入力して下さい。"_s);
    if (txtDir->IsNull())
        Refuse(txtDir, u"ディレクトリを入力して下さい。"_s);
    // Refused here rather than by the server: a CREATE that already ran cannot be undone.
    for (int row = 0; row < grdTbsOption->rowCount(); ++row)
        if (!TablespaceOptionValueValid(Cell(grdTbsOption, row))) {
            // The grid is on the definition page, so that page comes to the front before the cell
            // is made current; otherwise the message would point at something hidden.
            pagObject->setCurrentWidget(tabDefine);
            grdTbsOption->setCurrentCell(row, 1);
            Refuse(grdTbsOption, OptionNames.value(row) + u" には 0 以上の数値を入力して下さい。"_s);
        }
}

// Compile asks this before and after its run. The name alone would not do: a tablespace dropped
// and made again keeps its name but gets another oid.
QString TfrmTBS::ServerOid(const QString &Name)
{
    try {
        const auto done = qScopeGuard([this] { qryTBS->Close(); });
        qryTBS->Close();
        qryTBS->SetSQL(u"SELECT oid FROM pg_tablespace WHERE spcname = :spcname"_s);
        qryTBS->ParamByName(u"spcname"_s).SetAsString(Name);
        qryTBS->Open();
        return qryTBS->Eof() ? QString() : qryTBS->Fields(0)->AsString();
    } catch (const std::exception &) {
        return QString();
    }
}

void TfrmTBS::Compile(QObject *Sender)
{
    const QString name = txtName->text();
    const bool wasNew = IsNew();
    // Has to be read before the base class runs the statements, for afterwards the old oid may be
    // gone.
    const QString before = name.isEmpty() ? QString() : ServerOid(name);
    TfrmSecEditor::Compile(Sender);
    // A changed IsNew means the base class has already switched the window over, and there is
    // nothing left to settle.
    if (name.isEmpty() || IsNew() != wasNew)
        return;
    const QString after = ServerOid(name);
    // The same oid on both sides means that nothing was dropped or made: the statements altered it
    // in place, or failed before touching it. The window stays as it is. With 16500 before, 16712
    // after means a re-creation, and an empty result a drop whose CREATE did not follow.
    if (after == before)
        return;
    if (after.isEmpty()) {
        // Dropped for a re-creation whose CREATE then failed: the form is all that is
        // left of it, and 作成 makes it again.
        if (!IsNew()) {
            SetIsNew(true);
            SetModified(true);
        }
        return;
    }
    // Made (or made anew) by the statements that ran before the one that failed: the
    // window now edits that tablespace as the server holds it.
    SetIsNew(false);
    SetModified(false);
    pagObjectChange();
}

// Picks the route by page and state: the source text goes first, then a new tablespace, then a
// re-creation, and what is left is altered in place. The order matters, since NeedsRecreate is
// also true for the first two.
QStringList TfrmTBS::BuildScript()
{
    const TTbsForm f = FormValues();
    if (pagObject->currentWidget() == tabSource)
        // A source that moves the tablespace proves its directory first, while the
        // tablespace still stands.
        return RecreatingScript(ScriptLines(), [this, &f](const QStringList &Body) {
            const QString dir = TablespaceLocationOf(Body.join(u'\n'));
            // Probes only a directory that the source names and that differs from the loaded one;
            // the present one is in use by the standing tablespace. With /data/a loaded and
            // /data/b in the source, the order is probe, drop, then the source's own statements.
            // The random number varies the probe's name from run to run.
            const QStringList probe = !dir.isEmpty() && dir != txtDir->SaveValue
                ? TablespaceProbeScript(dir, TablespaceProbeName(f.Name, QRandomGenerator::global()->generate()))
                : QStringList();
            return probe + TablespaceDropScript(f.Name) + Body;
        });
    if (IsNew())
        return TablespaceCreateScript(f, false);
    // With the source page and new tablespaces dealt with, this leaves a changed directory or a
    // window in text mode.
    if (NeedsRecreate())
        return TablespaceRecreateScript(f, TablespaceProbeName(f.Name, QRandomGenerator::global()->generate()));
    return TablespaceAlterScript(f);
}

void TfrmTBS::actDeleteExecute()
{
    // The delete can also be called directly, past the action, so its enabled state is tested
    // again.
    if (!actDelete->isEnabled())
        return;
    if (!AskDrop())
        return;
    try {
        const rdata::WaitCursor wait;
        auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
        if (!owner)
            return;
        // PostgreSQL refuses DROP TABLESPACE inside a transaction block. Only the first statement
        // of the drop script is run, so that script must never be empty.
        TOutsideTransaction(owner).ExecuteSQL(TablespaceDropScript(txtName->text()).first());
    } catch (const std::exception &e) {
        ShowMessageBox(ExceptionMessage(e), MB_OK | MB_ICONINFORMATION);
        return;
    }
    DroppedKeepingLists();
}

// ---- Contents page ----------------------------------------------------------------------

void TfrmTBS::ShowContents()
{
    if (!OwnerForm())
        return;
    // Emptied before anything is read, so a query that fails does not leave the former rows
    // standing.
    lstObject->clear();
    // The size over all databases is asked for a superuser only; others see a note in its place.
    if (IsSuperUserOn(qryTBS, OwnerForm()->ConnectionParam(u"User_Name"_s))) {
        qryTBS->SetSQL(TablespaceSizeSQL());
        qryTBS->ParamByName(u"TBS_NAME"_s).SetAsString(txtName->text());
        qryTBS->Open();
        // The query's figure is divided by 1024 for the KB label: 1536 becomes 1.5 before
        // formatting.
        lblAllUseSize->setText(qryTBS->Eof() ? QString() : FormatKB(qryTBS->Fields(0)->AsFloat() / 1024.0));
        qryTBS->Close();
    } else {
        lblAllUseSize->setText(u"(非表示)"_s);
    }
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    // Closes the query and puts the main window's message back even if a read throws. frmMain is
    // tested both times because there may be no main window.
    const auto done = qScopeGuard([this] {
        qryContents->Close();
        if (frmMain)
            frmMain->SetDefMessage();
    });
    qryContents->Close();
    qryContents->ParamByName(u"DB_NAME"_s).SetAsString(OwnerForm()->ConnectionParam(u"Database"_s));
    qryContents->ParamByName(u"TBL_SPACE"_s).SetAsString(txtName->text());
    qryContents->Open();
    double sum = 0;
    TListRowFiller rows(lstObject);
    // Escape ends the reading early: the rows so far stay listed, and the sum shown covers only
    // those.
    for (; !qryContents->Eof() && !IsEscapePressed(); qryContents->Next()) {
        const QString type = qryContents->Fields(2)->AsString();
        const double kb = qryContents->Fields(5)->AsFloat() / 1024.0;
        auto *item = new QTreeWidgetItem;
        item->setText(0, qryContents->Fields(1)->AsString());
        item->setText(1, type);
        item->setText(2, qryContents->Fields(3)->AsString());
        item->setText(3, qryContents->Fields(4)->AsString());
        item->setText(4, FormatKB(kb));
        // The kind is worked out once from the type's name and kept beside the oid, so that
        // opening and dropping need not interpret the displayed text.
        item->setData(0, Qt::UserRole, ObjTypeFromName(type));
        item->setData(0, OidRole, qryContents->Fields(6)->AsLargeInt());
        item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
        rows.Add(item);
        sum += kb;
    }
    rows.Finish();
    lstObject->sortItems(0, Qt::AscendingOrder);
    lblSelfUseSize->setText(FormatKB(sum));
}

// The counterpart of the row building in ShowContents: it takes back the same columns and data
// roles, so the two must change together. The caption comes last, as it is made from the fields
// filled before it.
TChosenObject TfrmTBS::ContentsObject(const QTreeWidgetItem *Item)
{
    TChosenObject o;
    o.Kind = Item->data(0, Qt::UserRole).toInt();
    o.Schema = Item->text(2);
    o.Name = Item->text(0);
    o.Oid = Item->data(0, OidRole).toLongLong();
    o.Caption = ChosenCaption(o);
    return o;
}

void TfrmTBS::actOpenObjectExecute()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    if (!owner)
        return;
    TSelectedRows rows(lstObject);
    // No window back: the editor has said why it could not open, and the row stays chosen.
    // A relation its name no longer names (dropped, made anew or moved since the list was
    // read) is named instead.
    OpenSelectedRows(rows, [owner](QTreeWidgetItem *item) {
        // Stays null when ReadChosen does not call back or no editor opens; the result then tells
        // OpenSelectedRows that this row failed.
        QWidget *window = nullptr;
        owner->ReadChosen(ContentsObject(item), [&] {
            window = owner->OpenObject(item->data(0, Qt::UserRole).toInt(), item->text(2), item->text(0),
                                       Option.OpenMode, false, 0, -1, QString());
        });
        return window != nullptr;
    });
}

void TfrmTBS::actDelObjectExecute()
{
    auto *owner = qobject_cast<TfrmObject *>(OwnerForm());
    TSelectedRows rows(lstObject);
    if (!owner || rows.isEmpty())
        return;
    // The kinds that get a DROP. A kind missing here looks up as an empty string below and runs no
    // statement.
    static const QHash<int, QString> drops{{otTable, u"DROP TABLE IF EXISTS "_s},
                                           {otIndex, u"DROP INDEX IF EXISTS "_s},
                                           {otSequence, u"DROP SEQUENCE IF EXISTS "_s},
                                           {otMView, u"DROP MATERIALIZED VIEW IF EXISTS "_s}};
    bool cascade = false;
    // The boxes work through pointers: DelErr belongs to the program's options and outlasts this
    // call, while cascade lives only for this run.
    TCheckList checks{{u"削除時のエラーを無視する"_s, &Option.DelErr}};
    // CASCADE is offered only if some selected row will be dropped by a statement, and the break
    // keeps the box from being added twice.
    for (const QTreeWidgetItem *item : rows.Items())
        if (drops.contains(item->data(0, Qt::UserRole).toInt())) {
            checks.append({u"CASCADE オプション"_s, &cascade});
            break;
        }
    if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_s, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks)
        != IDYES)
        return;
    // Views and types have no storage of their own to drop here: their rows just go. Each
    // DROP goes with the checks that it reaches the row's relation and no other.
    const bool completed = DropSelectedRows(rows, [&](QTreeWidgetItem *item) {
        // With CASCADE ticked, a table orders in schema public gives DROP TABLE IF EXISTS
        // public.orders CASCADE.
        const QString drop = drops.value(item->data(0, Qt::UserRole).toInt());
        if (!drop.isEmpty())
            owner->RunOnChosen(ContentsObject(item),
                               drop + QuoteCatalogName(item->text(2)) + u"."_s + QuoteCatalogName(item->text(0))
                                   + (cascade ? u" CASCADE"_s : QString()),
                               TChosenEffect::Drops);
    });
    if (completed)
        ShowMessageBox(u"オブジェクトが削除されました。"_s, MB_OK | MB_ICONINFORMATION);
}

bool TfrmTBS::ShowMoveDialog(TTbsMove &Move)
{
    QDialog dialog(this);
    dialog.setObjectName(u"dlgMove"_s);
    dialog.setWindowTitle(u"移動"_s);
    dialog.setFont(QFont(u"ＭＳ ゴシック"_s, 10));
    dialog.resize(300, 240);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(u"移動先テーブルスペース選択"_s, &dialog));
    auto *target = Named(new QComboBox(&dialog), "cmbTarget");
    // Editable, so the target may be typed as well as picked; RunMove therefore checks it again.
    target->setEditable(true);
    FillPickList(target, qryTBS, TablespaceListSQL());
    layout->addWidget(target);
    layout->addWidget(new QLabel(u"オブジェクトタイプ選択"_s, &dialog));
    auto *tables = Named(new QCheckBox(u"TABLE"_s, &dialog), "chkTable");
    auto *indexes = Named(new QCheckBox(u"INDEX"_s, &dialog), "chkIndex");
    auto *mviews = Named(new QCheckBox(u"MATERIALIZED VIEW"_s, &dialog), "chkMView");
    for (QCheckBox *b : {tables, indexes, mviews})
        layout->addWidget(b);
    layout->addWidget(new QLabel(u"所有者指定オプション"_s, &dialog));
    auto *owners = Named(new QLineEdit(&dialog), "txtOwners");
    layout->addWidget(owners);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"キャンセル"_s, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Filled by position in the order of TTbsMove's fields. The three flags share a type, so a
    // swap would compile and move the wrong kinds. A cancelled dialog leaves Move untouched.
    Move = {target->currentText(), tables->isChecked(), indexes->isChecked(), mviews->isChecked(),
            SplitTypedNames(owners->text(), u',')};
    return true;
}

void TfrmTBS::actMoveTBSExecute()
{
    TTbsMove move;
    if (ShowMoveDialog(move))
        RunMove(move);
}

void TfrmTBS::RunMove(const TTbsMove &Move)
{
    // Without a target or a ticked kind there is nothing to run, and the call ends without a
    // message.
    if (Move.Target.isEmpty() || !(Move.Tables || Move.Indexes || Move.MViews))
        return;
    if (Move.Target == txtName->text()) {
        ShowMessageBox(u"移動元と移動先が同じです。\r\n別のテーブルスペースを選択してください。"_s, MB_OK | MB_ICONWARNING);
        return;
    }
    try {
        const rdata::WaitCursor wait;
        const struct {
            bool On;
            const char *Kind;
        } kinds[] = {{Move.Tables, "TABLE"}, {Move.Indexes, "INDEX"}, {Move.MViews, "MATERIALIZED VIEW"}};
        // One statement for each ticked kind, in this order: tables and materialized views ticked
        // give two. If one throws, the later kinds, the closing message and the reload are all
        // skipped.
        for (const auto &k : kinds)
            if (k.On)
                OwnerForm()->ExecuteSQL(TablespaceMoveStatement(QString::fromLatin1(k.Kind), txtName->text(),
                                                                Move.Owners, Move.Target));
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    ShowMessageBox(u"オブジェクトを移動しました。"_s, MB_OK | MB_ICONINFORMATION);
    Reload(this);
}
