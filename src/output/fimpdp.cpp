// The dump import window of the other database product.
#include "output/fimpdp.h"

#include "output/datapump.h"
#include "output/fimpdplist.h"

#include "connection/fobject.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Because the list sorts itself, an item's index is not the order of entry and can change when its
// text does.
QListWidget *SortedList(const char *Name)
{
    auto *list = Named(new QListWidget, Name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(true);
    return list;
}

// Gives the texts in displayed, that is sorted, order.
QStringList ListLines(const QListWidget *List)
{
    QStringList lines;
    for (int i = 0; i < List->count(); ++i)
        lines << List->item(i)->text();
    return lines;
}

// Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a list of its
// own, so the removals do not disturb the loop.
void DeleteSelected(QListWidget *List)
{
    qDeleteAll(List->selectedItems());
}

} // namespace

QString TfrmImpdp::Title()
{
    return u"インポート DataPump - "_s;
}

// Builds the file, user and table controls on the first page, then adds the import-only options
// under the rows shared with the export window. ShowWindow loads the stored values later.
TfrmImpdp::TfrmImpdp(TfrmObject *AOwner) : TfrmDataPumpForm(AOwner, Title(), u"IMP_DP"_s, 125)
{
    NameControls(u"Impdp"_s);

    auto *sel = new QVBoxLayout(tabSelect);
    rdoMode = new TktRadioGroup(u"rdoMode"_s, u" インポート方法 "_s,
                                {u"全データベース"_s, u"ユーザー指定"_s, u"テーブル指定"_s}, 3, tabSelect);
    sel->addWidget(rdoMode);
    auto *fileRow = new QHBoxLayout;
    txtImpdpFile = Named(new TktStrEdit, "txtImpdpFile");
    btnImpdpFile = Named(new QPushButton(u"..."_s), "btnImpdpFile");
    btnList = Named(new QPushButton(u"一覧"_s), "btnList");
    cmbImpdpDirObj = Named(new QComboBox, "cmbImpdpDirObj");
    cmbImpdpDirObj->setMaxVisibleItems(20);
    fileRow->addWidget(new QLabel(u"ファイル名"_s));
    fileRow->addWidget(txtImpdpFile, 1);
    fileRow->addWidget(btnImpdpFile);
    fileRow->addWidget(btnList);
    fileRow->addWidget(new QLabel(u"ディレクトリオブジェクト"_s));
    fileRow->addWidget(cmbImpdpDirObj, 1);
    sel->addLayout(fileRow);

    auto *userBox = new QGroupBox(u" 対象ユーザー指定 "_s);
    grpUser = Named(userBox, "grpUser");
    lstUser = SortedList("lstUser");
    txtFromUser = Named(new TktStrEdit, "txtFromUser");
    txtFromUser->setValidator(new TktCharCaseValidator(ecUpperCase, txtFromUser));
    cmbToUser = Named(new TktComboBox, "cmbToUser");
    cmbToUser->SetCharCase(ecUpperCase);
    cmbToUser->setMaxVisibleItems(20);
    btnAddUser = Named(new QPushButton(u"追加"_s), "btnAddUser");
    btnDelUser = Named(new QPushButton(u"取消"_s), "btnDelUser");
    auto *userLayout = new QVBoxLayout(userBox);
    userLayout->addWidget(lstUser, 1);
    auto *userRow = new QHBoxLayout;
    userRow->addWidget(txtFromUser, 1);
    userRow->addWidget(new QLabel(u"→"_s));
    userRow->addWidget(cmbToUser, 1);
    userRow->addWidget(btnAddUser);
    userRow->addWidget(btnDelUser);
    userLayout->addLayout(userRow);

    auto *tableBox = new QGroupBox(u" 対象テーブル指定 "_s);
    grpTable = Named(tableBox, "grpTable");
    lstTable = SortedList("lstTable");
    txtFromTable = Named(new QPlainTextEdit, "txtFromTable");
    txtFromTable->setMaximumHeight(60);
    btnAddTable = Named(new QPushButton(u"追加"_s), "btnAddTable");
    btnDelTable = Named(new QPushButton(u"取消"_s), "btnDelTable");
    auto *tableLayout = new QVBoxLayout(tableBox);
    tableLayout->addWidget(lstTable, 1);
    auto *tableRow = new QHBoxLayout;
    tableRow->addWidget(txtFromTable, 1);
    tableRow->addWidget(btnAddTable);
    tableRow->addWidget(btnDelTable);
    tableLayout->addLayout(tableRow);
    auto *groups = new QHBoxLayout;
    groups->addWidget(userBox, 1);
    groups->addWidget(tableBox, 1);
    sel->addLayout(groups, 1);

    chkLog->setText(u"ログ出力"_s);
    cmbImpdpLogDirObj = Named(new QComboBox, "cmbImpdpLogDirObj");
    // The log combo must exist by now, since the shared rows take it in. The rows added below
    // start at 8 and rely on the grid these rows live in.
    BuildOptionRows(u" 同時にインポートするオブジェクト "_s, cmbImpdpLogDirObj);
    chkDestroy = check("chkDestroy", u"表領域データ・ファイルの上書き"_s);
    chkIgnore = check("chkIgnore", u"表が存在する場合に実行する処理"_s);
    rdoIgnore = new TktRadioGroup(u"rdoIgnore"_s, QString(),
                                  {u"スキップ"_s, u"追加"_s, u"切捨て"_s, u"置換"_s}, 4, tabOption);
    rdoIgnore->SetItemIndex(0);
    chkInfo = check("chkInfo", u"表/索引情報"_s);
    cmbImpdpInfoDirObj = Named(new QComboBox, "cmbImpdpInfoDirObj");
    txtIndexFile = Named(new TktStrEdit, "txtIndexFile");
    // Matches chkInfo starting unticked; chkInfoClick switches both from then on.
    cmbImpdpInfoDirObj->setEnabled(false);
    txtIndexFile->setEnabled(false);
    auto *grid = static_cast<QGridLayout *>(tabOption->layout());
    grid->addWidget(chkDestroy, 8, 0, 1, 3);
    grid->addWidget(chkIgnore, 9, 0);
    grid->addWidget(rdoIgnore, 9, 1, 1, 2);
    auto *infoRow = new QHBoxLayout;
    infoRow->addWidget(new QLabel(u"ディレクトリオブジェクト"_s));
    infoRow->addWidget(cmbImpdpInfoDirObj, 1);
    infoRow->addWidget(new QLabel(u"ファイル名"_s));
    infoRow->addWidget(txtIndexFile, 1);
    grid->addWidget(chkInfo, 10, 0);
    grid->addLayout(infoRow, 10, 1, 1, 2);

    ConnectGuarded(rdoMode, &TktRadioGroup::Clicked, this, &TfrmImpdp::rdoModeClick);
    ConnectGuarded(btnExec, &QAction::triggered, this, &TfrmImpdp::btnExecClick);
    ConnectGuarded(btnList, &QPushButton::clicked, this, &TfrmImpdp::btnListClick);
    connect(txtImpdpFile, &QLineEdit::textChanged, this, [this] { txtImpdpFileChange(); });
    connect(btnImpdpFile, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), txtImpdpFile->text(),
                                                       u"エクスポートファイル(*.DMP);;すべてのファイル(*.*)"_s);
        if (!f.isEmpty()) {
            // The import program finds the dump through a directory object on the server, so only
            // the file name is kept: "C:/dumps/FULL.DMP" becomes "FULL.DMP".
            txtImpdpFile->setText(QFileInfo(f).fileName());
            // Needed besides the textChanged handler: picking a file of the same name from another
            // folder leaves the text as it was and sends no signal.
            ClearLists();
        }
    });
    connect(lstUser, &QListWidget::itemClicked, this, [this] { lstUserClick(); });
    connect(btnAddUser, &QPushButton::clicked, this, [this] { btnAddUserClick(); });
    connect(btnDelUser, &QPushButton::clicked, this, [this] { DeleteSelected(lstUser); });
    // activated comes only from a choice by the user. The index set by lstUserClick or LoadData
    // therefore does not rewrite an entry of the list.
    connect(cmbToUser, &QComboBox::activated, this, [this] { cmbToUserChange(); });
    connect(btnAddTable, &QPushButton::clicked, this, [this] { btnAddTableClick(); });
    connect(btnDelTable, &QPushButton::clicked, this, [this] { DeleteSelected(lstTable); });
    connect(chkIgnore, &QCheckBox::clicked, this, [this] { chkIgnoreClick(); });
    connect(chkInfo, &QCheckBox::clicked, this, [this] { chkInfoClick(); });
    connect(chkLog, &QCheckBox::clicked, this, [this] { chkLogClick(); });
}

// rdoModeClick and a changed file name both empty the lists, so the mode and file go in first and
// the stored users and tables after them. The chkIgnore tick is also set before rdoModeClick,
// which derives the state of rdoIgnore from it.
TfrmImpdp *TfrmImpdp::ShowWindow(TfrmObject *AOwner)
{
    auto *w = TfrmToolForm::Create<TfrmImpdp>(AOwner);
    const TImpdpOption &o = ImpdpOption;
    // The mode is not stored: the window opens on tables with the lists of the last run.
    w->rdoMode->SetItemIndex(2);
    w->txtImpdpFile->setText(o.ImpFile);
    w->ShowStoredOptions(o, o.ImpPgm, o.LogFile, u"impdp"_s);
    // There is no stored flag for this box: a remembered index file name means it was on.
    w->chkInfo->setChecked(!o.IndexFile.isEmpty());
    w->txtIndexFile->setText(o.IndexFile);
    w->chkInfoClick();
    w->chkIgnore->setChecked(o.Ignore);
    w->rdoIgnore->SetItemIndex(o.IgnoreItem);
    w->chkDestroy->setChecked(o.Destroy);
    w->rdoModeClick();
    // The filter keeps only lines with a visible character, so blank lines in the stored text do
    // not become empty entries.
    w->lstUser->addItems(TextToLines(o.UserList).filter(QRegularExpression(u"\\S"_s)));
    w->lstTable->addItems(TextToLines(o.TableList).filter(QRegularExpression(u"\\S"_s)));
    // One query serves all three combos. If it fails, the error is shown and the window still
    // opens with everything filled in above.
    try {
        QStringList dirs;
        w->GetImpdpDirectoryObject(dirs);
        FillDirectoryCombo(w->cmbImpdpDirObj, dirs, o.ImpdpDirObj);
        FillDirectoryCombo(w->cmbImpdpInfoDirObj, dirs, o.ImpdpInfoDirObj);
        FillDirectoryCombo(w->cmbImpdpLogDirObj, dirs, o.ImpdpLogDirObj);
    } catch (...) {
        ShowCurrentException();
    }
    return w;
}

// Refills the target users and keeps the choice by name, as its index may differ in the new list.
// A name no longer there gives -1 and so no selection; without that step the refilled combo would
// stand on its first user.
void TfrmImpdp::LoadData()
{
    const QString chosen = cmbToUser->currentText();
    QStringList users;
    Connection()->GetUser(users, true);
    cmbToUser->clear();
    cmbToUser->addItems(users);
    cmbToUser->setCurrentIndex(cmbToUser->findText(chosen));
}

// Empties only the chosen entries. What ReadData found in the dump stays in FUserList and
// FTableList for the next listing.
void TfrmImpdp::ClearLists()
{
    lstUser->clear();
    lstTable->clear();
}

// Mode 0 imports everything, 1 chosen users, 2 chosen tables; tables need their users as well, so
// mode 2 shows both boxes. Earlier choices are dropped at each call, which is why ShowWindow fills
// the lists afterwards.
void TfrmImpdp::rdoModeClick()
{
    ClearLists();
    const int mode = rdoMode->ItemIndex();
    grpUser->setVisible(mode == 1 || mode == 2);
    grpTable->setVisible(mode == 2);
    btnList->setEnabled(mode == 1 || mode == 2);
    // In table mode chkIgnore is locked but keeps its tick, so it returns with the other modes;
    // ExecuteImport takes that into account. chkDestroy is unticked outright.
    chkIgnore->setEnabled(mode != 2);
    chkDestroy->setEnabled(mode != 2);
    if (mode == 2)
        chkDestroy->setChecked(false);
    // Has to follow the change of chkIgnore above, because it reads the enabled state just set.
    rdoIgnore->setEnabled(chkIgnore->isEnabled() && chkIgnore->isChecked());
}

void TfrmImpdp::txtImpdpFileChange()
{
    ClearLists();
}

void TfrmImpdp::chkIgnoreClick()
{
    // The tick alone is enough here, as a locked box cannot be clicked.
    rdoIgnore->setEnabled(chkIgnore->isChecked());
}

void TfrmImpdp::chkInfoClick()
{
    txtIndexFile->setEnabled(chkInfo->isChecked());
    cmbImpdpInfoDirObj->setEnabled(chkInfo->isChecked());
    // The empty name is what gets stored, so the box opens unticked next time.
    if (!chkInfo->isChecked())
        txtIndexFile->clear();
}

void TfrmImpdp::chkLogClick()
{
    // The combo keeps its choice for the next time the log is asked for.
    cmbImpdpLogDirObj->setEnabled(chkLog->isChecked());
}

// With no target chosen, a user is imported under the same name: source HR and an empty combo give
// HR.
QString TfrmImpdp::targetUser() const
{
    const QString target = cmbToUser->currentText().trimmed();
    return target.isEmpty() ? txtFromUser->text().trimmed() : target;
}

// Loads the clicked entry into the two input boxes for editing. A target that the combo does not
// list leaves it without a selection.
void TfrmImpdp::lstUserClick()
{
    QListWidgetItem *item = lstUser->currentItem();
    if (!item)
        return;
    txtFromUser->setText(ImpdpUserSource(item->text()));
    cmbToUser->setCurrentIndex(cmbToUser->findText(ImpdpUserTarget(item->text())));
}

// Keeps one entry for each source user. Adding HR to APP when HR to HR is listed changes that
// entry's target instead of adding a second one.
void TfrmImpdp::btnAddUserClick()
{
    const QString source = txtFromUser->text().trimmed();
    if (source.isEmpty()) {
        ShowMessageBox(u"ユーザー名を指定して下さい。"_s, 48);
        txtFromUser->setFocus();
        return;
    }
    const QString entry = ImpdpUserEntry(source, targetUser());
    for (int i = 0; i < lstUser->count(); ++i)
        if (ImpdpUserSource(lstUser->item(i)->text()) == source) {
            // The new text can move the item to another place in the sorted list, so the loop ends
            // here and does not go on with the old index.
            lstUser->item(i)->setText(entry);
            lstUser->sortItems();
            return;
        }
    lstUser->addItem(entry);
}

// Applies a newly picked target at once when the source user is already listed. Otherwise nothing
// happens until the add button is used.
void TfrmImpdp::cmbToUserChange()
{
    const QString source = txtFromUser->text().trimmed();
    for (int i = 0; i < lstUser->count(); ++i)
        if (ImpdpUserSource(lstUser->item(i)->text()) == source) {
            lstUser->item(i)->setText(ImpdpUserEntry(source, targetUser()));
            lstUser->sortItems();
            return;
        }
}

// Accepts several names at once, one per line, and skips blank lines and names already listed.
void TfrmImpdp::btnAddTableClick()
{
    const QString text = txtFromTable->toPlainText().trimmed();
    if (text.isEmpty()) {
        ShowMessageBox(u"テーブル名を指定して下さい。"_s, 48);
        txtFromTable->setFocus();
        return;
    }
    // This snapshot is not updated while names are added, so findItems below catches repeats
    // inside the pasted text. With DEPT listed, pasting EMP, DEPT, EMP adds EMP once: DEPT is in
    // the snapshot, and the second EMP is found in the list.
    const QStringList present = TableEntries();
    if (present.contains(text))
        return;
    for (const QString &line : TextToLines(txtFromTable->toPlainText())) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !present.contains(name) && lstTable->findItems(name, Qt::MatchExactly).isEmpty())
            lstTable->addItem(name);
    }
}

QStringList TfrmImpdp::UserEntries() const
{
    return ListLines(lstUser);
}

QStringList TfrmImpdp::TableEntries() const
{
    return ListLines(lstTable);
}

void TfrmImpdp::GetImportFilePath()
{
    GetDirectoryPath(cmbImpdpDirObj->currentText());
}

bool TfrmImpdp::AskReadDump()
{
    return ShowMessageBox(u"全DBを出力した場合など、Dumpファイルのサイズにより、\r\n"
                          u"一覧表示まで数分～数十分かかる場合があります。よろしいですか？"_s,
                          292) == IDYES;
}

// Reading a dump can take long, so the result of the last reading is used again while path and
// file name equal FImpdpBack. ReadData reports failure by throwing, and then the list window does
// not open.
void TfrmImpdp::btnListClick()
{
    if (FImpdpBack.isEmpty() || ImpdpFilePath + txtImpdpFile->text() != FImpdpBack) {
        if (!AskReadDump())
            return;
        ReadData();
    }
    TfrmImpdpList::ShowWindow(this);
}

// Finds the users and tables in a dump without importing it: with SQLFILE the program only writes
// the statements it would run to a script, which is then scanned. The script is opened through the
// server's folder path, so that path must also be reachable from this computer.
void TfrmImpdp::ReadData()
{
    GetImportFilePath();
    const QString dumpFile = txtImpdpFile->text();
    const QString script = ImpdpScriptName(dumpFile);
    const QString dirObj = cmbImpdpDirObj->currentText();
    TfrmObject *conn = Connection();
    // The listing logs on with the connection's own parameters, not with the user entered for the
    // import.
    const QString connect = DataPumpListConnectText(
        conn->ConnectionParam(u"User_Name"_s), conn->ConnectionParam(u"Password"_s),
        conn->ConnectionParam(u"Database"_s), conn->ConnectionParam(u"OSAuthent"_s),
        conn->ConnectionParam(u"AuthMode"_s));
    // The listing uses the import program on the search path, not the one of the box.
    QString program = QStandardPaths::findExecutable(u"impdp"_s);
    if (program.isEmpty())
        program = u"IMPDP"_s;
    {
        // The connect text goes into the parameter file and not among the arguments. parFile must
        // live until the program has ended, which the surrounding block ensures.
        const TDataPumpParFile parFile(Option.TempDir, u"IMPDP.PRM"_s, connect, {});
        // The script is written to the directory object that holds the dump, so ImpdpFilePath
        // serves for both files.
        const QStringList args{u"PARFILE="_s + parFile.FileName(), u"DUMPFILE="_s + dirObj + u':' + dumpFile,
                               u"SQLFILE="_s + dirObj + u':' + script};
        txtLog->Lines()->Clear();
        const TRunResult result =
            RunAndCapture(program, args, [this](const QString &Line) { txtLog->Lines()->Add(Line); },
                          DataPumpEnvironment(txtNLSLANG->text()));
        const QString failure = RunFailureText(program, result);
        if (!failure.isEmpty()) {
            // The program's own words stay on the log page.
            pagMain->setCurrentWidget(tabLog);
            throw EktError(failure);
        }
        // After a good run the program's output is of no further use and the log page is left
        // empty for the import.
        txtLog->Lines()->Clear();
    }
    QFile file(ImpdpFilePath + script);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(u"%1 を開けません。\r\n%2"_s.arg(file.fileName(), file.errorString()));
    const rdata::WaitCursor wait;
    // The old lists are dropped only once the script is open. A failed run or an unreadable script
    // leaves the earlier result as it was.
    FUserList.clear();
    FTableList.clear();
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    // Puts the main window's message back on every way out, also when the scan throws.
    const auto restore = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    ScanImpdpScript(file, FUserList, FTableList, [] { return IsEscapePressed(); });
    FUserList.sort();
    FTableList.sort();
    // Set last and built in the same form that btnListClick compares, so it marks the lists as
    // belonging to this dump.
    FImpdpBack = ImpdpFilePath + dumpFile;
}

// Stops at the first missing entry and opens the page that holds it. Modes 1 and 2 need a user and
// mode 2 also a table. Nothing is stored before the user confirms, so a cancelled import keeps the
// options of the last one.
void TfrmImpdp::btnExecClick()
{
    const int mode = rdoMode->ItemIndex();
    if (mode < 0) {
        Fail(u"インポート方法を選択して下さい。"_s, tabSelect, rdoMode);
        return;
    }
    if (txtImpdpFile->text().trimmed().isEmpty()) {
        Fail(u"入力ファイル名を入力して下さい。"_s, tabSelect, txtImpdpFile);
        return;
    }
    if ((mode == 1 || mode == 2) && lstUser->count() == 0) {
        Fail(u"対象ユーザーを選択して下さい。"_s, tabSelect, lstUser);
        return;
    }
    if (mode == 2 && lstTable->count() == 0) {
        Fail(u"対象テーブルを選択して下さい。"_s, tabSelect, lstTable);
        return;
    }
    if (chkLog->isChecked() && txtLogFile->text().isEmpty()) {
        Fail(u"ログ出力ファイルを入力して下さい。"_s, tabOption, txtLogFile);
        return;
    }
    if (ShowMessageBox(u"インポートを開始します。よろしいですか？"_s, 292) != IDYES)
        return;
    TImpdpOption &o = ImpdpOption;
    o.ImpdpDirObj = cmbImpdpDirObj->currentText();
    o.ImpFile = txtImpdpFile->text();
    // The shared part of the options, written straight into the fields passed along; the
    // import-only values follow.
    StoreOptions(o, o.ImpPgm, o.ImpdpLogDirObj, o.LogFile);
    o.ImpdpInfoDirObj = cmbImpdpInfoDirObj->currentText().trimmed();
    o.IndexFile = txtIndexFile->text();
    // Stores the bare tick, even while table mode has the box locked, so the choice is not lost.
    o.Ignore = chkIgnore->isChecked();
    o.IgnoreItem = rdoIgnore->ItemIndex();
    o.Destroy = chkDestroy->isChecked();
    // One entry per line, the form that ShowWindow splits again.
    o.UserList = UserEntries().join(u"\r\n"_s);
    o.TableList = TableEntries().join(u"\r\n"_s);
    ExecuteImport();
}

// Takes its values from the controls and not from ImpdpOption, and turns them into the lines of a
// parameter file.
void TfrmImpdp::ExecuteImport()
{
    TImpdpChoice choice;
    choice.InfoDirObj = cmbImpdpInfoDirObj->currentText();
    choice.IndexFile = txtIndexFile->text();
    // The tick counts only while the box is enabled: in table mode a ticked but locked chkIgnore
    // gives false, and the chosen action is not asked for.
    choice.Ignore = chkIgnore->isChecked() && chkIgnore->isEnabled();
    choice.IgnoreItem = rdoIgnore->ItemIndex();
    choice.Destroy = chkDestroy->isChecked();
    choice.Mode = rdoMode->ItemIndex();
    choice.UserEntries = UserEntries();
    choice.Tables = TableEntries();
    // The first text is for a background start, when the end of the import cannot be reported here
    // and the user is sent to the session window; the second is for a finished run.
    RunDataPump(u"IMPDP.PRM"_s, ImpdpParameterLines(RunFiles(cmbImpdpDirObj, txtImpdpFile), choice),
                u"インポートを開始しました。\r\n終了確認はセッション情報画面で行って下さい。"_s,
                u"インポートを完了しました。"_s);
}
