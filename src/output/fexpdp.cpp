// The dump export window of the other database product, and the frame it shares with the
// import window.
#include "output/fexpdp.h"

#include "output/datapump.h"
#include "output/listpair.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktradiogroup.h"
#include "controls/rdatautil.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktglobals.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "editor/edtstrings.h"
#include "editor/ktmemo.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "platform/folders.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- the frame of both windows ---------------------------------------------------------

TfrmDataPumpForm::TfrmDataPumpForm(TfrmObject *AOwner, const QString &Title, const QString &LayoutKey, int Image)
    : TfrmDumpForm(AOwner, Title, LayoutKey, Image, QString())
{
    // The directory objects name where the server writes the log: no local picker.
    btnLogFile->hide();
    lblPass = Named(new QLabel(u"(パスワード)"_s), "lblPass");
    txtPass = Named(new TktStrEdit, "txtPass");
    txtPass->setEchoMode(QLineEdit::Password);
    chkBackground = check("chkBackground", u"バッググラウンド実行"_s);
    txtNLSLANG = Named(new TktStrEdit, "txtNLSLANG");
    chkGrants = check("chkGrants", u"権限"_s);
    chkIndexes = check("chkIndexes", u"索引"_s);
    chkRows = check("chkRows", u"データ行"_s);
    chkConstraints = check("chkConstraints", u"制約"_s);
    // Item 1 of rdoUserID means a user entered by hand. Any other choice disables the password
    // field and empties it, so no stale password stays behind a login that does not use it.
    connect(rdoUserID, &TktRadioGroup::Clicked, this, [this] {
        const bool given = rdoUserID->ItemIndex() == 1;
        txtPass->setEnabled(given);
        lblPass->setEnabled(given);
        if (!given)
            txtPass->clear();
    });
    // The programs are Windows or Unix programs of the other product: any file may be one.
    disconnect(btnPgm, &QPushButton::clicked, nullptr, nullptr);
    connect(btnPgm, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), txtPgm->text(),
                                                       u"実行ファイル(*.exe *);;すべてのファイル(*.*)"_s);
        // A cancelled dialog returns an empty string, and the path already entered is then kept.
        if (!f.isEmpty())
            txtPgm->setText(f);
    });
}

// Lays out the shared option widgets and keeps the log directory combo, which belongs to the
// derived window. Call it once that combo exists and before ShowStoredOptions, StoreOptions or
// RunFiles, since these use FLogDirObj without a null check.
void TfrmDataPumpForm::BuildOptionRows(const QString &Group, QComboBox *LogDirObj)
{
    FLogDirObj = LogDirObj;
    // The cast is unchecked: tabOption must already have a QGridLayout when this runs. The row
    // numbers below have to fit the rows that the base form fills in the same grid.
    auto *grid = static_cast<QGridLayout *>(tabOption->layout());
    grid->addWidget(lblPass, 3, 0);
    grid->addWidget(txtPass, 3, 1);
    grid->addWidget(chkBackground, 4, 0, 1, 2);
    grid->addWidget(new QLabel(u"NLS_LANG"_s), 5, 0);
    grid->addWidget(txtNLSLANG, 5, 1);
    grid->addWidget(optionGroup(Group, {chkGrants, chkIndexes, chkRows, chkConstraints}), 7, 0, 1, 3);
    // Row 20 lies below the rows filled here and takes the spare height, which keeps the options
    // together at the top.
    grid->setRowStretch(20, 1);
    // The log row: where the server writes the log and under which name.
    auto *logRow = new QHBoxLayout;
    logRow->addWidget(new QLabel(u"ディレクトリオブジェクト"_s));
    logRow->addWidget(LogDirObj, 1);
    logRow->addWidget(new QLabel(u"ログファイル名"_s));
    logRow->addWidget(txtLogFile, 1);
    grid->addLayout(logRow, 1, 1, 1, 2);
}

// Replaces the content of ListData with the directory names in sorted order. Nothing is caught
// here, so a failed read reaches the caller as an exception, with the list already cleared.
void TfrmDataPumpForm::GetDirectoryObjects(QStringList &ListData)
{
    ListData.clear();
    const TDBConnection::TOwnReads own(Connection()->MainConnection());
    TDBQuery *q = Connection()->OpenSQL(u"SELECT DIRECTORY_NAME FROM DBA_DIRECTORIES ORDER BY DIRECTORY_NAME"_s);
    for (; !q->Eof(); q->Next())
        ListData << q->Fields(0)->AsString();
}

// Looks up the server path behind a directory object and leaves it in ImpdpFilePath. Use that
// member only after a true result: when the name is unknown or the read fails, it still holds its
// earlier value.
bool TfrmDataPumpForm::GetDirectoryPath(const QString &DirObj)
{
    try {
        bool found = false;
        // The program's own read: it begins no transaction of the user's and leaves nothing in
        // one, a server without the view neither.
        const TDBConnection::TOwnReads own(Connection()->MainConnection());
        TDBQuery *q = Connection()->OpenSQL(
            u"SELECT DIRECTORY_PATH FROM DBA_DIRECTORIES WHERE DIRECTORY_NAME = "_s + QuoteLiteral(DirObj));
        found = !q->Eof();
        if (found)
            ImpdpFilePath = DirectoryPathWithSeparator(q->Fields(0)->AsString());
        q->Close();
        return found;
    } catch (const std::exception &) {
        // The path only serves checks and the dump's listing; without it they are skipped.
        return false;
    }
}

// Fills in a program path only when the present one names no existing file. With OracleHomeDir
// "/opt/db" and Name "expdp" the candidate is "/opt/db/bin/expdp", and it is taken only if that
// file exists. Otherwise the text stays as it was.
void TfrmDataPumpForm::SetDefaultProgram(const QString &Name)
{
    if (QFileInfo(txtPgm->text()).isFile() || OracleHomeDir.isEmpty())
        return;
    const QString candidate = IncludeTrailingSlash(OracleHomeDir) + u"bin/"_s + Name;
    if (QFileInfo(candidate).isFile())
        txtPgm->setText(candidate);
}

// Refills the combo and selects the first item whose text contains Choice, with case respected.
// For the items A_DIR and B_DIR, the choice B_DIR gives index 1, while an empty or unmatched
// choice gives index 0. An empty list gives -1, meaning no selection.
void TfrmDataPumpForm::FillDirectoryCombo(QComboBox *Box, const QStringList &Items, const QString &Choice)
{
    Box->clear();
    Box->addItems(Items);
    int index = Items.isEmpty() ? -1 : 0;
    if (!Choice.isEmpty())
        for (qsizetype i = 0; i < Items.size(); ++i)
            if (Items[i].contains(Choice)) {
                index = int(i);
                break;
            }
    Box->setCurrentIndex(index);
}

// A blank stored user stands for the login of the current connection (item 0). In that case the
// user and password fields are left untouched.
void TfrmDataPumpForm::LoadUser(const QString &UserID, const QString &Pass)
{
    const bool given = !UserID.trimmed().isEmpty();
    rdoUserID->SetItemIndex(given ? 1 : 0);
    if (given) {
        txtUserID->setText(UserID);
        txtPass->setText(Pass);
    }
}

// Counterpart of StoreOptions: puts stored values into the widgets. The directory combos are not
// filled here, as their items come from the server and the caller loads them separately.
void TfrmDataPumpForm::ShowStoredOptions(const TDataPumpOption &Stored, const QString &Program,
                                         const QString &LogFile, const QString &DefaultProgram)
{
    LoadUser(Stored.UserID, Stored.Pass);
    chkGrants->setChecked(Stored.Grants);
    chkIndexes->setChecked(Stored.Indexes);
    chkRows->setChecked(Stored.Rows);
    chkConstraints->setChecked(Stored.Constraints);
    txtPgm->setText(Program);
    chkBackground->setChecked(Stored.Background);
    // There is no stored switch for the log. An empty log file name means that it is off, which
    // matches what StoreOptions writes.
    chkLog->setChecked(!LogFile.isEmpty());
    txtLogFile->setText(LogFile);
    txtLogFile->setEnabled(chkLog->isChecked());
    FLogDirObj->setEnabled(chkLog->isChecked());
    txtNLSLANG->setText(Option.NLS_LANG);
    // Has to follow the setText on txtPgm above, because it judges the path shown there and
    // replaces it only if it names no file.
    SetDefaultProgram(DefaultProgram);
}

// Copies the widgets into the caller's option record and its separate strings. Although const, it
// also changes the global Option, where NLS_LANG is kept for both windows.
void TfrmDataPumpForm::StoreOptions(TDataPumpOption &Stored, QString &Program, QString &LogDirObj,
                                    QString &LogFile) const
{
    // With the connection's own login, user and password are stored empty. LoadUser reads the
    // empty user back as item 0.
    const bool given = rdoUserID->ItemIndex() == 1;
    Stored.UserID = given ? txtUserID->text() : QString();
    Stored.Pass = given ? txtPass->text() : QString();
    Stored.Grants = chkGrants->isChecked();
    Stored.Indexes = chkIndexes->isChecked();
    Stored.Rows = chkRows->isChecked();
    Stored.Constraints = chkConstraints->isChecked();
    Stored.Background = chkBackground->isChecked();
    Program = txtPgm->text();
    LogDirObj = FLogDirObj->currentText().trimmed();
    LogFile = chkLog->isChecked() ? txtLogFile->text().trimmed() : QString();
    Option.NLS_LANG = txtNLSLANG->text().trimmed();
}

// Collects the input for the parameter lines straight from the widgets, not from the stored
// options. The log directory and log name are filled in even when logging is off, so a reader has
// to look at files.Log first.
TDataPumpFiles TfrmDataPumpForm::RunFiles(const QComboBox *DirObj, const QLineEdit *DumpFile) const
{
    TDataPumpFiles files;
    files.DirObj = DirObj->currentText();
    files.File = DumpFile->text();
    files.Log = chkLog->isChecked();
    files.LogDirObj = FLogDirObj->currentText();
    files.LogFile = txtLogFile->text();
    files.Grants = chkGrants->isChecked();
    files.Indexes = chkIndexes->isChecked();
    files.Rows = chkRows->isChecked();
    files.Constraints = chkConstraints->isChecked();
    return files;
}

// Builds the login for the parameter file. A user entered by hand gives the form
// user/password@database, with the database taken from the current connection. Otherwise the main
// session's own connect string is used. Without a connection the result is empty.
QString TfrmDataPumpForm::RunConnectText() const
{
    TfrmObject *conn = Connection();
    if (!conn)
        return {};
    if (rdoUserID->ItemIndex() == 1)
        return DataPumpConnectText(txtUserID->text() + u'/' + txtPass->text().trimmed() + u'@' +
                                   conn->ConnectionParam(u"Database"_s).trimmed());
    return DataPumpConnectText(GetConnectString(conn->dbsMain));
}

// Writes the parameter file, then runs the program in one of two ways. In the background it shows
// Started or the failure and returns at once, and the output does not reach the log page. In the
// foreground it waits, shows the output line by line, and ends with Done or the failure.
void TfrmDataPumpForm::RunDataPump(const QString &ParName, const QStringList &Lines, const QString &Started,
                                   const QString &Done)
{
    const QString program = txtPgm->text();
    auto parFile = std::make_unique<TDataPumpParFile>(Option.TempDir, ParName, RunConnectText(), Lines);
    // The password is in the parameter file only: the command line shows in process lists.
    const QStringList args{u"PARFILE="_s + parFile->FileName()};
    const QProcessEnvironment env = DataPumpEnvironment(txtNLSLANG->text());
    txtLog->Lines()->Clear();
    if (chkBackground->isChecked()) {
        // Ownership of the parameter file moves to the background run, because the program may
        // still need it after this method has returned. The callback captures nothing, so it does
        // not depend on this window still being open.
        const QString failure =
            StartDataPumpBackground(program, args, env, std::move(parFile), [](const QString &Failure) {
                if (!Failure.isEmpty())
                    ShowMessageBox(Failure, 48);
            });
        if (failure.isEmpty())
            ShowMessageBox(Started, 64);
        else
            ShowMessageBox(failure, 48);
        return;
    }
    pagMain->setCurrentWidget(tabLog);
    QString failure;
    {
        setEnabled(false);
        // The guard enables the window again even if the run throws. The enclosing block ends
        // before the message boxes below, so the window is usable again by the time they appear.
        const auto enable = qScopeGuard([this] { setEnabled(true); });
        const TRunResult result =
            RunAndCapture(program, args, [this](const QString &Line) { txtLog->Lines()->Add(Line); }, env);
        // The program has ended and no longer needs the parameter file, so the object is released
        // now and does not wait until the user has closed a message box.
        parFile.reset();
        failure = RunFailureText(program, result);
        if (!failure.isEmpty())
            txtLog->Lines()->Add(failure);
    }
    if (failure.isEmpty())
        ShowMessageBox(Done, 64);
    else
        ShowMessageBox(failure, 48);
    // A program that printed nothing may have left its log where this machine sees it.
    const QString logFile = txtLogFile->text().trimmed();
    // The log name is looked up as typed, so a relative name counts from this program's working
    // directory. Output that was captured, including a failure text added above, is not
    // overwritten.
    if (txtLog->Lines()->Text().trimmed().isEmpty() && !logFile.isEmpty() && QFileInfo(logFile).isFile())
        txtLog->Lines()->Assign(LoadLinesFromFile(logFile));
}

// ---- the export window -----------------------------------------------------------------

QString TfrmExpdp::Title()
{
    return u"エクスポート DataPump - "_s;
}

TfrmExpdp::TfrmExpdp(TfrmObject *AOwner) : TfrmDataPumpForm(AOwner, Title(), u"EXPORT_DP"_s, 124)
{
    NameControls(u"Expdp"_s);
    chkLog->setText(u"ログファイルの生成"_s);

    auto *sel = new QVBoxLayout(tabSelect);
    // The order of these items is a contract: 0 is the whole database, 1 users, 2 tables and 3
    // tablespaces. ShowWindow, rdoModeClick, btnExecClick and the parameter lines all work with
    // these indexes.
    rdoMode = new TktRadioGroup(u"rdoMode"_s, u" エクスポート方法 "_s,
                                {u"全データベース"_s, u"ユーザー指定"_s, u"テーブル指定"_s, u"表領域指定"_s}, 4, tabSelect);
    sel->addWidget(rdoMode);
    auto *fileRow = new QHBoxLayout;
    txtExpdpFile = Named(new TktStrEdit, "txtExpdpFile");
    cmbExpdpDirObj = Named(new QComboBox, "cmbExpdpDirObj");
    cmbExpdpDirObj->setMaxVisibleItems(20);
    fileRow->addWidget(new QLabel(u"ファイル名"_s));
    fileRow->addWidget(txtExpdpFile, 1);
    fileRow->addWidget(new QLabel(u"ディレクトリオブジェクト"_s));
    fileRow->addWidget(cmbExpdpDirObj, 1);
    sel->addLayout(fileRow);
    lstSelect = Named(new TktListView, "lstSelect");
    lstAll = Named(new TktListView, "lstAll");
    // Both lists sort themselves, so an entry moved between them falls into its alphabetical
    // place.
    for (TktListView *l : {lstSelect, lstAll}) {
        l->setHeaderHidden(true);
        l->setColumnCount(1);
        l->setSortingEnabled(true);
        l->sortByColumn(0, Qt::AscendingOrder);
    }
    sel->addLayout(BuildListPair(this, lstSelect, lstAll, ""), 1);
    // The widget context limits each key to its own list: Return works only while lstAll has the
    // focus, and Delete only while lstSelect has it.
    auto *insKey = new QShortcut(QKeySequence(Qt::Key_Return), lstAll, nullptr, nullptr, Qt::WidgetShortcut);
    connect(insKey, &QShortcut::activated, this, [this] { MoveListItems(lstAll, lstSelect, false); });
    auto *delKey = new QShortcut(QKeySequence(Qt::Key_Delete), lstSelect, nullptr, nullptr, Qt::WidgetShortcut);
    connect(delKey, &QShortcut::activated, this, [this] { MoveListItems(lstSelect, lstAll, false); });

    cmbExpdpLogDirObj = Named(new QComboBox, "cmbExpdpLogDirObj");
    BuildOptionRows(u" 同時にエクスポートするオブジェクト "_s, cmbExpdpLogDirObj);

    ConnectGuarded(rdoMode, &TktRadioGroup::Clicked, this, &TfrmExpdp::rdoModeClick);
    connect(chkLog, &QCheckBox::clicked, this, [this] { chkLogClick(); });
    ConnectGuarded(btnExec, &QAction::triggered, this, &TfrmExpdp::btnExecClick);
}

// Opens the window with the stored options, then reads the directories and selects the mode. The
// fields are filled before the first query, so they are there even when the server read fails.
TfrmExpdp *TfrmExpdp::ShowWindow(TfrmObject *AOwner, int Mode, const QString &Item)
{
    auto *w = TfrmToolForm::Create<TfrmExpdp>(AOwner);
    const TExpdpOption &o = ExpdpOption;
    w->txtExpdpFile->setText(o.ExpdpFile);
    w->ShowStoredOptions(o, o.ExpPgm, o.LogFile, u"expdp"_s);
    try {
        QStringList dirs;
        w->GetExpdpDirectoryObject(dirs);
        FillDirectoryCombo(w->cmbExpdpDirObj, dirs, o.ExpdpDirObj);
        FillDirectoryCombo(w->cmbExpdpLogDirObj, dirs, o.ExpdpLogDirObj);
        w->rdoMode->SetItemIndex(Mode);
    } catch (...) {
        // The window stays as far as it got: the user sees why its lists are empty.
        ShowCurrentException();
        // Returning here skips the preselection below, which needs a filled lstAll.
        return w;
    }
    // Item holds one name per line: "A\r\nB\r\n" gives A and B, and empty lines are dropped. Table
    // names need the OWNER.NAME form that rdoModeClick lists.
    const QStringList items = Item.split(u"\r\n"_s, Qt::SkipEmptyParts);
    for (const QString &name : items) {
        // A name that lstAll does not hold is passed over. So is a repeated one, as its first
        // occurrence has already taken the entry out. takeTopLevelItem hands the item over without
        // deleting it, and lstSelect becomes its owner.
        const QList<QTreeWidgetItem *> found = w->lstAll->findItems(name, Qt::MatchExactly);
        if (!found.isEmpty())
            w->lstSelect->addTopLevelItem(w->lstAll->takeTopLevelItem(w->lstAll->indexOfTopLevelItem(found.first())));
    }
    return w;
}

// Reloads the list for the chosen mode. This also empties lstSelect, so a selection made before
// does not survive it.
void TfrmExpdp::LoadData()
{
    if (rdoMode->ItemIndex() >= 0)
        rdoModeClick();
}

// Fills lstAll with the candidates for the chosen mode. Both lists are cleared first, since
// entries of one mode mean nothing in another. The whole database, or no choice at all, leaves
// them empty.
void TfrmExpdp::rdoModeClick()
{
    const rdata::WaitCursor wait;
    lstAll->clear();
    lstSelect->clear();
    QString sql;
    switch (rdoMode->ItemIndex()) {
    case 1:
        sql = u"SELECT USERNAME FROM ALL_USERS"_s;
        break;
    case 2:
        sql = u"SELECT RTRIM(OWNER) || '.' || OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'TABLE'"_s;
        // Keeps objects in the user's recycle bin out of the list. The condition is added only
        // where the server has that feature, because the query would fail on a server without the
        // view.
        if (ServerHas(TServerFeature::RecycleBin, Connection()->DBVer))
            sql += u" AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN)"_s;
        break;
    case 3:
        sql = u"SELECT TABLESPACE_NAME FROM USER_TABLESPACES ORDER BY 1"_s;
        break;
    default:
        return;
    }
    const TDBConnection::TOwnReads own(Connection()->MainConnection());
    TDBQuery *q = Connection()->OpenSQL(sql);
    for (; !q->Eof(); q->Next())
        (new QTreeWidgetItem(lstAll))->setText(0, q->Fields(0)->AsString());
}

// Switching the log off also clears the directory, so an empty name is stored for it. Switching it
// on again does not bring the old choice back, and btnExecClick then asks for one.
void TfrmExpdp::chkLogClick()
{
    cmbExpdpLogDirObj->setEnabled(chkLog->isChecked());
    if (!chkLog->isChecked())
        cmbExpdpLogDirObj->setCurrentIndex(-1);
}

QStringList TfrmExpdp::SelectedEntries() const
{
    QStringList entries;
    for (int i = 0; i < lstSelect->topLevelItemCount(); ++i)
        entries << lstSelect->topLevelItem(i)->text(0);
    return entries;
}

// Checks the input from the first page to the options, asks for confirmation, and only then stores
// the options and starts the run. A failed check or a refusal leaves the stored options unchanged.
void TfrmExpdp::btnExecClick()
{
    const int mode = rdoMode->ItemIndex();
    if (mode < 0) {
        Fail(u"エクスポート方法を選択して下さい。"_s, tabSelect, rdoMode);
        return;
    }
    const QString dirObj = cmbExpdpDirObj->currentText().trimmed();
    if (dirObj.isEmpty()) {
        Fail(u"ディレクトリオブジェクトを入力して下さい。"_s, tabSelect, cmbExpdpDirObj);
        return;
    }
    if (txtExpdpFile->text().trimmed().isEmpty()) {
        Fail(u"出力ファイル名を入力して下さい。"_s, tabSelect, txtExpdpFile);
        return;
    }
    if ((mode == 1 || mode == 2) && lstSelect->topLevelItemCount() == 0) {
        Fail(u"対象オブジェクトを選択して下さい。"_s, tabSelect, nullptr);
        return;
    }
    if (chkLog->isChecked() && cmbExpdpLogDirObj->currentText().trimmed().isEmpty()) {
        Fail(u"ログのディレクトリオブジェクトを入力して下さい。"_s, tabOption, cmbExpdpLogDirObj);
        return;
    }
    if (chkLog->isChecked() && txtLogFile->text().isEmpty()) {
        Fail(u"ログ出力ファイルを入力して下さい。"_s, tabOption, txtLogFile);
        return;
    }
    if (ShowMessageBox(u"エクスポートを開始します。よろしいですか？"_s, 292) != IDYES)
        return;
    // The path is the server's, so this finds an existing dump only where this machine sees the
    // same path. If the path cannot be read, the check is skipped and the export goes on. The file
    // name is appended directly, which relies on the separator that GetDirectoryPath puts at the
    // end.
    if (GetDirectoryPath(dirObj) && QFileInfo::exists(ImpdpFilePath + txtExpdpFile->text())) {
        Fail(u"指定したファイルは既に存在しています。別名で保存してください。"_s, tabSelect, txtExpdpFile);
        return;
    }
    TExpdpOption &o = ExpdpOption;
    o.ExpdpDirObj = dirObj;
    o.ExpdpFile = txtExpdpFile->text();
    // Stored before the run, so the entries are remembered even if the program fails.
    StoreOptions(o, o.ExpPgm, o.ExpdpLogDirObj, o.LogFile);
    ExecuteExport();
}

// Reads the widgets again for the run. For the whole database the entry list is empty, because
// rdoModeClick has cleared both lists.
void TfrmExpdp::ExecuteExport()
{
    RunDataPump(u"EXPDP.PRM"_s,
                ExpdpParameterLines(RunFiles(cmbExpdpDirObj, txtExpdpFile), rdoMode->ItemIndex(), SelectedEntries()),
                u"エクスポートを開始しました。\r\n終了確認はセッション情報画面で行って下さい。"_s,
                u"エクスポートを完了しました。"_s);
}
