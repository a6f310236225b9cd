// The restore window.
#include "output/fimp.h"
#include "output/listpair.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/serverfeature.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString TfrmImp::Title()
{
    return u"リストア - "_s;
}

// The pages and shared rows already exist when this body runs; it adds the archive, mode and
// target controls to tabSelect and the pg_restore switches to tabOption, then wires them. Stored
// options are not read here: ShowWindow puts them in afterwards.
TfrmImp::TfrmImp(TfrmObject *AOwner)
    : TfrmDumpForm(AOwner, Title(), u"IMP"_s, 8, u"pg_restore"_s)
{
    NameControls(u"Imp"_s);

    auto *sel = new QVBoxLayout(tabSelect);
    lblImpFile = Named(new QLabel(u"ファイル名"_s), "lblImpFile");
    txtImpFile = Named(new TktStrEdit, "txtImpFile");
    btnImpFile = AddPathRow(sel, lblImpFile, txtImpFile, "btnImpFile");
    rdoMode = new TktRadioGroup(u"rdoMode"_s, u" リストア方法 "_s,
                                {u"接続中のデータベース"_s, u"スキーマ指定"_s, u"テーブル指定"_s}, 3, tabSelect);
    rdoFormat = new TktRadioGroup(u"rdoFormat"_s, u"フォーマット"_s, {u"custom or tar"_s, u"directory"_s}, 2, tabSelect);
    sel->addWidget(rdoMode);
    sel->addWidget(rdoFormat);
    auto *row = new QHBoxLayout;
    txtJobNo = Named(new TktNumEdit, "txtJobNo");
    txtJobNo->setMaxLength(5);
    cmbRoleName = Named(new TktComboBox, "cmbRoleName");
    cmbRoleName->setEditable(true);
    cmbRoleName->SetCharCase(ecLowerCase);
    cmbRoleName->OnDropDown = [this](QObject *) { FillRoles(cmbRoleName); };
    row->addWidget(new QLabel(u"ジョブ番号"_s));
    row->addWidget(txtJobNo);
    row->addWidget(new QLabel(u"ロール名"_s));
    row->addWidget(cmbRoleName, 1);
    sel->addLayout(row);
    grpSchema = Named(new QGroupBox(u" 対象スキーマ指定 "_s), "grpSchema");
    auto *target = new QGridLayout(grpSchema);
    cmbSchema = Named(new TktComboBox, "cmbSchema");
    cmbSchema->setEditable(true);
    cmbSchema->SetCharCase(ecLowerCase);
    // The names are read again at each drop-down, so they come from the current connection.
    // clear() also empties the edit line of an editable combo, so the typed text is saved first
    // and put back last; otherwise opening the list would lose a name typed by hand. With no
    // connection the box stays as it was.
    cmbSchema->OnDropDown = [this](QObject *) {
        if (!Connection())
            return;
        const QString text = cmbSchema->currentText();
        QStringList names;
        Connection()->GetSchemaInfo(names, false);
        // Trimming comes before the sort so that padding cannot change the order.
        for (QString &n : names)
            n = n.trimmed();
        names.sort();
        cmbSchema->clear();
        cmbSchema->addItems(names);
        cmbSchema->setCurrentText(text);
    };
    txtFromTable = Named(new TktStrEdit, "txtFromTable");
    txtFromTable->setValidator(new TktCharCaseValidator(ecLowerCase, txtFromTable));
    btnAddSchema = Named(new QPushButton(u"追加"_s), "btnAddSchema");
    btnDelSchema = Named(new QPushButton(u"取消"_s), "btnDelSchema");
    lstSchema = Named(new TktListView, "lstSchema");
    lstSchema->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstSchema->setRootIsDecorated(false);
    target->addWidget(cmbSchema, 0, 0);
    target->addWidget(txtFromTable, 0, 1);
    target->addWidget(btnAddSchema, 0, 2);
    target->addWidget(btnDelSchema, 0, 3);
    target->addWidget(lstSchema, 1, 0, 1, 4);
    sel->addWidget(grpSchema, 1);

    chkPreData = check("chkPreData", u"pre-data"_s);
    chkSecData = check("chkSecData", u"data"_s);
    chkPostData = check("chkPostData", u"post-data"_s);
    chkSchema = check("chkSchema", u"スキーマのみ"_s);
    chkData = check("chkData", u"データのみ"_s);
    chkGrants = check("chkGrants", u"権限"_s);
    chkOwner = check("chkOwner", u"所有権"_s);
    chkTablespaces = check("chkTablespaces", u"テーブルスペース"_s);
    chkSecuritylbl = check("chkSecuritylbl", u"セキュリティラベル"_s);
    chkClean = check("chkClean", u"リストア前にオブジェクトをクリア"_s);
    chkCreateDataBase = check("chkCreateDataBase", u"CREATE DATABASE 構文を含む"_s);
    chkTransaction = check("chkTransaction", u"単一トランザクション"_s);
    chkNoData = check("chkNoData", u"テーブル作成失敗のデータはリストアしない"_s);
    chkTrigger = check("chkTrigger", u"トリガ"_s);
    chkError = check("chkError", u"エラー発生時処理を終了"_s);
    chkAuthorization = check("chkAuthorization", u"SET SESSION AUTHORIZATION "_s);
    chkIfexists = check("chkIfexists", u"エラーを無視する"_s);
    // Matches chkData starting unticked; from then on updateBoxes keeps the two in step.
    chkTrigger->setEnabled(false);
    lblUserID->setEnabled(false);

    auto *groups = new QGridLayout;
    // This group needs a field because ApplyServerVersion hides it as a whole; the other groups
    // are only placed in the grid.
    grpSection = optionGroup(u"セクション"_s, {chkPreData, chkSecData, chkPostData});
    groups->addWidget(grpSection, 0, 0);
    groups->addWidget(optionGroup(u"リストアするオブジェクト "_s, {chkSchema, chkData}), 0, 1);
    groups->addWidget(optionGroup(u"リストアから除外するオブジェクト "_s,
                                  {chkGrants, chkOwner, chkTablespaces, chkSecuritylbl}),
                      0, 2);
    groups->addWidget(optionGroup(u"クエリー実行"_s, {chkClean, chkCreateDataBase, chkTransaction}), 1, 0);
    groups->addWidget(optionGroup(u"無効にするコマンド"_s, {chkNoData, chkTrigger}), 1, 1);
    groups->addWidget(optionGroup(u"その他"_s, {chkError, chkAuthorization, chkIfexists}), 1, 2);
    // The cast is unchecked: tabOption must already have a QGridLayout, and row 3 must be free in
    // it.
    static_cast<QGridLayout *>(tabOption->layout())->addLayout(groups, 3, 0, 1, 3);

    connect(rdoMode, &TktRadioGroup::Clicked, this, [this] { rdoModeClick(); });
    connect(rdoFormat, &TktRadioGroup::Clicked, this, [this] { rdoFormatClick(); });
    // Targets are entered for one archive, so any change of the path, even one typed character,
    // empties the list. Code that sets the path has to do so before it fills lstSchema.
    connect(txtImpFile, &QLineEdit::textChanged, this, [this] { lstSchema->clear(); });
    connect(txtJobNo, &QLineEdit::textChanged, this, [this] { updateBoxes(); });
    // Only the boxes that enable or disable other controls are listed. clicked() is not emitted by
    // setChecked(), so code that ticks one of them must call updateBoxes itself.
    for (QCheckBox *b : {chkData, chkSchema, chkPreData, chkSecData, chkPostData, chkTransaction})
        connect(b, &QCheckBox::clicked, this, [this] { updateBoxes(); });
    connect(btnAddSchema, &QPushButton::clicked, this, [this] { btnAddSchemaClick(); });
    connect(btnDelSchema, &QPushButton::clicked, this, [this] { btnDelSchemaClick(); });
    ConnectGuarded(btnExec, &QAction::triggered, this, &TfrmImp::btnExecClick);
    connect(btnImpFile, &QPushButton::clicked, this, [this] {
        // The directory format is a folder and the other a single file, so the chosen format
        // decides which dialog opens. A cancelled dialog returns an empty string and the old path
        // stays.
        const QString f = rdoFormat->ItemIndex() == 1
                              ? QFileDialog::getExistingDirectory(this, u"フォルダの選択"_s, txtImpFile->text())
                              : QFileDialog::getOpenFileName(this, QString(), txtImpFile->text(),
                                                             u"エクスポートファイル(*.DMP);;すべてのファイル(*.*)"_s);
        if (!f.isEmpty())
            txtImpFile->setText(f);
    });
}

// The order of the steps matters: rdoModeClick and a changed txtImpFile both empty lstSchema, so
// the stored mode and path go in before the rows. The format is not set here, because
// ApplyServerVersion takes it from ImpOption after checking that the server supports it.
TfrmImp *TfrmImp::ShowWindow(TfrmObject *AOwner)
{
    auto *w = TfrmToolForm::Create<TfrmImp>(AOwner);
    const TImpOption &o = ImpOption;
    w->txtJobNo->setText(o.JobNo);
    w->cmbRoleName->setCurrentText(o.RoleName);
    w->rdoMode->SetItemIndex(o.Mode);
    w->rdoModeClick();
    w->txtImpFile->setText(o.ImpFile);
    w->lstSchema->clear();
    // Schemas and tables are paired by position: "a\r\nb\r\n" with "t1\r\nt2\r\n" gives the rows
    // a/t1 and b/t2. After a schema restore TableList is empty, so the size check leaves the
    // second column blank.
    const QStringList schemas = o.SchemaList.split(u"\r\n"_s, Qt::SkipEmptyParts);
    const QStringList tables = o.TableList.split(u"\r\n"_s, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < schemas.size(); ++i) {
        auto *item = new QTreeWidgetItem(w->lstSchema);
        item->setText(0, schemas[i]);
        if (i < tables.size())
            item->setText(1, tables[i]);
    }
    const std::pair<QCheckBox *, bool> boxes[] = {
        {w->chkPreData, o.PreData},         {w->chkSecData, o.SecData},     {w->chkPostData, o.PostData},
        {w->chkSchema, o.Schema},           {w->chkData, o.Data},           {w->chkGrants, o.Grants},
        {w->chkOwner, o.Owner},             {w->chkTablespaces, o.Tablespaces},
        {w->chkSecuritylbl, o.Securitylbl}, {w->chkClean, o.Clean},         {w->chkCreateDataBase, o.CreateDataBase},
        {w->chkTransaction, o.Transaction}, {w->chkNoData, o.NoData},       {w->chkTrigger, o.Trigger},
        {w->chkError, o.Error},             {w->chkAuthorization, o.Authorization},
        {w->chkIfexists, o.Ifexists}};
    // A stored tick is dropped when its own box is hidden. The test is isHidden() and not
    // isVisible(), because a box on a tab page that is not in front is invisible without being
    // hidden.
    for (const auto &[box, value] : boxes)
        box->setChecked(value && !box->isHidden());
    w->LoadCommon(o.UserID, o.LogFile, o.ImpPgm);
    // Nothing set above sends a click, so the dependent states are worked out by hand. For the
    // directory format this also clears a stored job number.
    w->rdoFormatClick();
    w->updateBoxes();
    w->ShowMissingProgram(u"pg_restoreが見つかりませんでした。\r\n"
                          u"この画面ではpostgreSQL のリストアユーティリティである[pg_restore]およびパスワードファイルである[pgpass.conf]を使用します。"
                          u"クライアントPCにpostgreSQLをインストールした後、使用ツールに「pg_restore」を選択して下さい。"_s);
    return w;
}

void TfrmImp::LoadData()
{
    ApplyServerVersion();
}

// Fits the window to the server version, taken as 0 without a connection. Hiding a control is not
// enough: StoreOptions reads ticks without looking at visibility, so the boxes of a missing
// feature are unticked too.
void TfrmImp::ApplyServerVersion()
{
    const int v = Connection() ? Connection()->DBVer : 0;
    const bool directory = ServerHas(TServerFeature::DirectoryDumpFormat, v);
    rdoFormat->Button(1)->setVisible(directory);
    // A remembered directory format counts only where the server has it: stored 1 without the
    // feature selects 0, so the hidden button is never the chosen one.
    rdoFormat->SetItemIndex(ImpOption.Format == 1 && directory ? 1 : 0);
    chkSecuritylbl->setVisible(ServerHas(TServerFeature::SecurityLabels, v));
    grpSection->setVisible(ServerHas(TServerFeature::DumpSections, v));
    chkIfexists->setVisible(ServerHas(TServerFeature::DumpIfExists, v));
    for (QCheckBox *b : {chkSecuritylbl, chkIfexists})
        if (b->isHidden())
            b->setChecked(false);
    if (!ServerHas(TServerFeature::DumpSections, v))
        for (QCheckBox *b : {chkPreData, chkSecData, chkPostData})
            b->setChecked(false);
    // Names and targets gathered from one database need not exist in the next, so none are carried
    // over.
    lstSchema->clear();
    cmbRoleName->clear();
    cmbSchema->clear();
}

// Mode 0 restores everything and hides the target box, 1 takes schemas, 2 takes schema and table
// pairs. Rows of one mode do not fit another, so the list and both entry boxes are emptied before
// the columns are relabelled.
void TfrmImp::rdoModeClick()
{
    lstSchema->clear();
    const int mode = rdoMode->ItemIndex();
    grpSchema->setVisible(mode == 1 || mode == 2);
    txtFromTable->setVisible(mode == 2);
    cmbSchema->setCurrentText(QString());
    txtFromTable->clear();
    if (mode == 2) {
        grpSchema->setTitle(u" 対象テーブル指定 "_s);
        lstSchema->setHeaderLabels({u"スキーマ"_s, u"テーブル"_s});
        lstSchema->setColumnWidth(0, 200);
    } else {
        grpSchema->setTitle(u" 対象スキーマ指定 "_s);
        lstSchema->setHeaderLabels({u"スキーマ"_s});
    }
}

void TfrmImp::rdoFormatClick()
{
    const bool directory = rdoFormat->ItemIndex() == 1;
    lblImpFile->setText(directory ? u"フォルダ名"_s : u"ファイル名"_s);
    // A job number is not kept for the directory format, where updateBoxes also locks its box.
    if (directory)
        txtJobNo->clear();
    updateBoxes();
}

// Works out every dependent state afresh from the current ticks and texts, so it can be called at
// any time and more than once. It must run after each change made by code.
void TfrmImp::updateBoxes()
{
    const bool directory = rdoFormat->ItemIndex() == 1;
    // pg_restore does not accept parallel jobs together with a single transaction, so a job number
    // wins. The tick has to go before txtJobNo is enabled below: with "4" typed and the box
    // ticked, both controls would otherwise lock each other, and neither could be changed.
    if (!txtJobNo->text().trimmed().isEmpty())
        chkTransaction->setChecked(false);
    chkTransaction->setEnabled(txtJobNo->text().trimmed().isEmpty());
    txtJobNo->setEnabled(!directory && !chkTransaction->isChecked());
    // Sections, data only and schema only exclude one another: a tick in one group locks the other
    // two until it is removed. With chkPreData ticked, for example, chkData and chkSchema are
    // disabled while the other two section boxes stay usable.
    const bool section = chkPreData->isChecked() || chkSecData->isChecked() || chkPostData->isChecked();
    chkData->setEnabled(!chkSchema->isChecked() && !section);
    chkSchema->setEnabled(!chkData->isChecked() && !section);
    for (QCheckBox *b : {chkPreData, chkSecData, chkPostData})
        b->setEnabled(!chkData->isChecked() && !chkSchema->isChecked());
    // Disabling triggers matters only for a data-only restore. The tick is removed along with the
    // access, since StoreOptions would still read it from a disabled box.
    chkTrigger->setEnabled(chkData->isChecked());
    if (!chkTrigger->isEnabled())
        chkTrigger->setChecked(false);
}

// Adds the typed target as a row. The table name is required and stored only in table mode, so
// Targets later gives an empty table for a schema row.
void TfrmImp::btnAddSchemaClick()
{
    const QString schema = cmbSchema->currentText().trimmed();
    const QString table = txtFromTable->text().trimmed();
    const bool tables = rdoMode->ItemIndex() == 2;
    if (schema.isEmpty()) {
        Fail(u"スキーマ名を指定して下さい。"_s, nullptr, cmbSchema);
        return;
    }
    if (tables && table.isEmpty()) {
        Fail(u"テーブル名を指定して下さい。"_s, nullptr, txtFromTable);
        return;
    }
    // A target already listed is passed over without a message. In schema mode the schema alone
    // decides; in table mode both columns must match, so a/t1 and a/t2 can stand side by side
    // while a second a/t1 is ignored.
    for (int i = 0; i < lstSchema->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstSchema->topLevelItem(i);
        if (item->text(0).trimmed() == schema && (!tables || item->text(1).trimmed() == table))
            return;
    }
    auto *item = new QTreeWidgetItem(lstSchema);
    item->setText(0, schema);
    if (tables)
        item->setText(1, table);
}

void TfrmImp::btnDelSchemaClick()
{
    // Runs from the bottom up because taking a row shifts those below it: with rows 1 and 2
    // selected, removing 1 first would move 2 to index 1 and the loop would miss it.
    // takeTopLevelItem hands over ownership, hence the delete.
    for (int i = lstSchema->topLevelItemCount() - 1; i >= 0; --i)
        if (lstSchema->topLevelItem(i)->isSelected())
            delete lstSchema->takeTopLevelItem(i);
}

// The chosen rows in list order. In mode 0 the list is empty because rdoModeClick cleared it, and
// so is the result.
QList<TDumpObject> TfrmImp::Targets() const
{
    QList<TDumpObject> targets;
    for (int i = 0; i < lstSchema->topLevelItemCount(); ++i)
        targets << TDumpObject{lstSchema->topLevelItem(i)->text(0), lstSchema->topLevelItem(i)->text(1)};
    return targets;
}

// Copies the controls into the global ImpOption, which both the run and the next ShowWindow read.
// A user name or log file whose choice is switched off is stored as an empty string, not as the
// text still in its box.
void TfrmImp::StoreOptions()
{
    TImpOption &o = ImpOption;
    o.ImpFile = txtImpFile->text();
    o.UserID = rdoUserID->ItemIndex() == 1 ? txtUserID->text().trimmed() : QString();
    o.Format = rdoFormat->ItemIndex();
    o.Mode = rdoMode->ItemIndex();
    o.JobNo = txtJobNo->text().trimmed();
    o.RoleName = cmbRoleName->currentText();
    o.PreData = chkPreData->isChecked();
    o.SecData = chkSecData->isChecked();
    o.PostData = chkPostData->isChecked();
    o.Data = chkData->isChecked();
    o.Schema = chkSchema->isChecked();
    o.Owner = chkOwner->isChecked();
    o.Grants = chkGrants->isChecked();
    o.Tablespaces = chkTablespaces->isChecked();
    o.Securitylbl = chkSecuritylbl->isChecked();
    o.CreateDataBase = chkCreateDataBase->isChecked();
    o.Clean = chkClean->isChecked();
    o.Transaction = chkTransaction->isChecked();
    o.Trigger = chkTrigger->isChecked();
    o.NoData = chkNoData->isChecked();
    o.Authorization = chkAuthorization->isChecked();
    o.Error = chkError->isChecked();
    o.ImpPgm = txtPgm->text().trimmed();
    o.LogFile = chkLog->isChecked() ? txtLogFile->text().trimmed() : QString();
    o.Ifexists = chkIfexists->isChecked();
    o.SchemaList.clear();
    o.TableList.clear();
    // Each entry ends with a line break, and tables are written only in mode 2, one for each
    // schema line. ShowWindow depends on that equal count to pair them again.
    for (const TDumpObject &t : Targets()) {
        o.SchemaList += t.Schema + u"\r\n"_s;
        if (o.Mode == 2)
            o.TableList += t.Table + u"\r\n"_s;
    }
}

// Checks the input in the order of the window and stops at the first gap, naming the page and
// control concerned. Options are stored only after the user confirms, so a refused or cancelled
// restore leaves the earlier ones in place.
void TfrmImp::btnExecClick()
{
    const int mode = rdoMode->ItemIndex();
    if (mode < 0) {
        Fail(u"インポート方法を選択して下さい。"_s, tabSelect, rdoMode);
        return;
    }
    QString name = txtImpFile->text().trimmed();
    if (rdoFormat->ItemIndex() == 1) {
        if (name.isEmpty()) {
            Fail(u"入力フォルダ名を入力して下さい。"_s, tabSelect, txtImpFile);
            return;
        }
        // Refuses an archive file given where a folder is needed, also one that does not exist yet
        // but has a dot in its last part, such as "db.dmp". cleanPath drops a trailing slash
        // first: "C:/dump/" becomes "C:/dump" with the name "dump", where fileName() would
        // otherwise be empty. Dots in parent folders do no harm.
        if (QFileInfo(name).isFile() || QFileInfo(QDir::cleanPath(name)).fileName().contains(u'.')) {
            Fail(u"directoryはフォルダ名を入力して下さい。"_s, tabSelect, txtImpFile);
            return;
        }
        if (!QFileInfo(name).isDir()) {
            Fail(u"指定したフォルダは存在しません。"_s, tabSelect, txtImpFile);
            return;
        }
    } else if (name.isEmpty()) {
        Fail(u"入力ファイル名を入力して下さい。"_s, tabSelect, txtImpFile);
        return;
    }
    if (mode == 1 && lstSchema->topLevelItemCount() == 0) {
        Fail(u"対象スキーマを選択して下さい。"_s, tabSelect, cmbSchema);
        return;
    }
    if (mode == 2 && lstSchema->topLevelItemCount() == 0) {
        Fail(u"対象テーブルを選択して下さい。"_s, tabSelect, txtFromTable);
        return;
    }
    if (!CheckLogAndProgram(u"使用ツールを入力して下さい。"_s, u"使用ツールは存在しません。"_s))
        return;
    if (ShowMessageBox(u"リストアを開始します。よろしいですか？"_s, 292) != IDYES)
        return;
    StoreOptions();
    ExecuteRestore();
}

// Passes the captured output on as well, so the message can draw on what pg_restore wrote and not
// just on its exit result.
QString TfrmImp::FailureText(const QString &Program, const QStringList &Arguments, const TRunResult &Result,
                             const QStringList &Output) const
{
    return RestoreFailureText(Program, Arguments, Result, Output);
}

// Takes the switches from ImpOption but the targets from the list, so StoreOptions must have run
// just before. RunProgram answers with an empty text when the runs succeeded and otherwise with
// the message to show.
void TfrmImp::ExecuteRestore()
{
    const QString failure = RunProgram(RestoreRuns(ImpOption, Targets(), DumpConnection()));
    if (failure.isEmpty())
        ShowMessageBox(u"インポートを完了しました。"_s, 64);
    else
        ShowMessageBox(failure, 48);
}
