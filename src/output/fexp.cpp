// The backup window.
#include "output/fexp.h"
#include "output/listpair.h"

#include "connection/fobject.h"
#include "controls/ktcomctrls.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "platform/safeoutput.h"
#include "relations/fobjeditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Collects the options of a pg_dump backup and carries the backup out. ShowWindow fills the
// controls from the global ExpOption and the caller's selection, and the click handlers for mode,
// format and data boxes keep them in combinations that belong together. Starting a backup goes
// through btnExecClick, which checks the input, then StoreOptions, which copies the controls back
// to ExpOption, and then ExecuteBackup, which builds the arguments from ExpOption. StoreOptions
// therefore has to run before ExecuteBackup. An option box that is hidden or disabled is still
// stored, so the handlers untick boxes that do not apply.
QString TfrmExp::Title()
{
    return u"バックアップ - "_s;
}

TfrmExp::TfrmExp(TfrmObject *AOwner)
    : TfrmDumpForm(AOwner, Title(), u"EXPORT"_s, 7, u"pg_dump"_s)
{
    NameControls(u"Exp"_s);

    auto *sel = new QVBoxLayout(tabSelect);
    lblExpFile = Named(new QLabel(u"ファイル名"_s), "lblExpFile");
    txtExpFile = Named(new TktStrEdit, "txtExpFile");
    btnExpFile = AddPathRow(sel, lblExpFile, txtExpFile, "btnExpFile");
    rdoMode = new TktRadioGroup(u"rdoMode"_s, u"バックアップ方法 "_s,
                                {u"接続中のデータベース"_s, u"スキーマ指定"_s, u"テーブル指定"_s}, 3, tabSelect);
    rdoFormat = new TktRadioGroup(u"rdoFormat"_s, u"フォーマット"_s, {u"plain"_s, u"custom"_s, u"tar"_s, u"directory"_s},
                                  4, tabSelect);
    sel->addWidget(rdoMode);
    sel->addWidget(rdoFormat);
    auto *row = new QHBoxLayout;
    txtCompres = Named(new TktNumEdit, "txtCompres");
    // Leaves room for one character, so a level has a single digit.
    txtCompres->setMaxLength(1);
    cmbEncoding = Named(new QComboBox, "cmbEncoding");
    cmbEncoding->setEditable(true);
    cmbEncoding->addItems(EncodingChoices());
    cmbRoleName = Named(new TktComboBox, "cmbRoleName");
    cmbRoleName->setEditable(true);
    cmbRoleName->SetCharCase(ecLowerCase);
    // The roles are read from the server each time the list drops down, not when the window opens;
    // FillRoles keeps what was typed.
    cmbRoleName->OnDropDown = [this](QObject *) { FillRoles(cmbRoleName); };
    cmbRoleName->setMaxVisibleItems(30);
    row->addWidget(new QLabel(u"圧縮レベル"_s));
    row->addWidget(txtCompres);
    row->addWidget(new QLabel(u"エンコーディング"_s));
    row->addWidget(cmbEncoding);
    row->addWidget(new QLabel(u"ロール名"_s));
    row->addWidget(cmbRoleName, 1);
    sel->addLayout(row);
    lstSelect = Named(new TktListView, "lstSelect");
    lstAll = Named(new TktListView, "lstAll");
    // Both lists sit in one panel, so rdoModeClick can show or hide them with a single call.
    pnlList = Named(new QWidget, "pnlList");
    QLayout *pair = BuildListPair(this, lstSelect, lstAll, "");
    pair->setContentsMargins(0, 0, 0, 0);
    pnlList->setLayout(pair);
    // With factor 1 the panel takes the spare height from the stretch below it, whose factor is 0.
    sel->addWidget(pnlList, 1);
    // The rest of the page stays empty while the whole database is chosen.
    sel->addStretch();

    chkPreData = check("chkPreData", u"pre-data"_s);
    chkSecData = check("chkSecData", u"data"_s);
    chkPostData = check("chkPostData", u"post-data"_s);
    chkData = check("chkData", u"データのみ"_s);
    chkSchema = check("chkSchema", u"スキーマのみ"_s);
    chkBlobs = check("chkBlobs", u"ラージオブジェクトを含める"_s);
    chkOwner = check("chkOwner", u"所有権"_s);
    chkGrants = check("chkGrants", u"権限"_s);
    chkTablespaces = check("chkTablespaces", u"テーブルスペース"_s);
    chkUnlogTbl = check("chkUnlogTbl", u"Unlogged table data"_s);
    chkSecuritylbl = check("chkSecuritylbl", u"セキュリティラベル"_s);
    chkCreateDataBase = check("chkCreateDataBase", u"CREATE DATABASE 構文を含む"_s);
    chkDropDataBase = check("chkDropDataBase", u"DROP DATABASE 構文を含む"_s);
    chkColumnInserts = check("chkColumnInserts", u"列名インサート使用"_s);
    chkInserts = check("chkInserts", u"インサートコマンド使用"_s);
    chkTrigger = check("chkTrigger", u"トリガ"_s);
    chkDollarQuoting = check("chkDollarQuoting", u"$引用符"_s);
    chkAuthorization = check("chkAuthorization", u"SET SESSION AUTHORIZATION "_s);
    chkOid = check("chkOid", u"OIDを含める"_s);
    chkQuote = check("chkQuote", u"識別子に引用符を付与"_s);
    chkSerializable = check("chkSerializable", u"serializable　トランザクション使用"_s);
    chkIfexists = check("chkIfexists", u"エラーを無視する"_s);
    txtTimeOut = Named(new TktStrEdit, "txtTimeOut");
    // Starts disabled; updateDataBoxes enables it only for the plain format with data only.
    chkTrigger->setEnabled(false);

    auto *groups = new QGridLayout;
    // Kept in a member because ApplyServerVersion hides the whole group when the server has no
    // dump sections.
    grpSection = optionGroup(u"セクション"_s, {chkPreData, chkSecData, chkPostData});
    groups->addWidget(grpSection, 0, 0);
    groups->addWidget(optionGroup(u"バックアップするオブジェクト "_s, {chkData, chkSchema, chkBlobs}), 0, 1);
    groups->addWidget(optionGroup(u"バックアップから除外するオブジェクト "_s,
                                  {chkOwner, chkGrants, chkTablespaces, chkUnlogTbl, chkSecuritylbl}),
                      0, 2);
    groups->addWidget(optionGroup(u"クエリー作成"_s,
                                  {chkCreateDataBase, chkDropDataBase, chkColumnInserts, chkInserts}),
                      1, 0);
    groups->addWidget(optionGroup(u"無効にするコマンド"_s, {chkTrigger, chkDollarQuoting}), 1, 1);
    auto *other = optionGroup(u"その他"_s, {chkAuthorization, chkOid, chkQuote, chkSerializable, chkIfexists});
    other->layout()->addWidget(new QLabel(u"タイムアウトを指定(ミリ秒)"_s));
    other->layout()->addWidget(txtTimeOut);
    groups->addWidget(other, 1, 2);
    // Relies on the base constructor having given the page a QGridLayout with rows 0 to 2 in use;
    // the groups go below them across its three columns.
    static_cast<QGridLayout *>(tabOption->layout())->addLayout(groups, 3, 0, 1, 3);

    ConnectGuarded(rdoMode, &TktRadioGroup::Clicked, this, &TfrmExp::rdoModeClick);
    connect(rdoFormat, &TktRadioGroup::Clicked, this, [this] { rdoFormatClick(); });
    // Only a click gets here; after setChecked the code has to call updateDataBoxes itself, as
    // ShowWindow does.
    for (QCheckBox *b : {chkData, chkSchema, chkPreData, chkSecData, chkPostData})
        connect(b, &QCheckBox::clicked, this, [this] { updateDataBoxes(); });
    ConnectGuarded(btnExec, &QAction::triggered, this, &TfrmExp::btnExecClick);
    connect(btnExpFile, &QPushButton::clicked, this, [this] {
        const QString f = rdoFormat->ItemIndex() == 3
                              ? QFileDialog::getExistingDirectory(this, u"フォルダの選択"_s, txtExpFile->text())
                              : QFileDialog::getSaveFileName(this, QString(), txtExpFile->text(),
                                                             u"エクスポートファイル(*.DMP);;すべてのファイル(*.*)"_s);
        if (!f.isEmpty())
            txtExpFile->setText(f);
    });
}

// Schema and Table are parallel lists with CR LF between the entries: "a\r\nb" with "t1\r\nt2"
// asks for a.t1 and b.t2. They are used only in modes 1 and 2.
TfrmExp *TfrmExp::ShowWindow(TfrmObject *AOwner, int Mode, const QString &Schema, const QString &Table)
{
    auto *w = TfrmToolForm::Create<TfrmExp>(AOwner);
    const TExpOption &o = ExpOption;
    w->txtExpFile->setText(o.ExpFile);
    w->txtCompres->setText(o.Compres);
    w->cmbEncoding->setCurrentText(o.Encoding);
    w->cmbRoleName->setCurrentText(o.RoleName);
    const std::pair<QCheckBox *, bool> boxes[] = {
        {w->chkPreData, o.PreData},       {w->chkSecData, o.SecData},
        {w->chkPostData, o.PostData},     {w->chkData, o.Data},
        {w->chkSchema, o.Schema},         {w->chkBlobs, o.Blobs},
        {w->chkOwner, o.Owner},           {w->chkGrants, o.Grants},
        {w->chkTablespaces, o.Tablespaces}, {w->chkUnlogTbl, o.UnlogTbl},
        {w->chkSecuritylbl, o.Securitylbl}, {w->chkCreateDataBase, o.CreateDataBase},
        {w->chkDropDataBase, o.DropDataBase}, {w->chkColumnInserts, o.ColumnInserts},
        {w->chkInserts, o.Inserts},       {w->chkTrigger, o.Trigger},
        {w->chkDollarQuoting, o.DollarQuoting}, {w->chkAuthorization, o.Authorization},
        {w->chkOid, o.Oid},               {w->chkQuote, o.Quote},
        {w->chkSerializable, o.Serializable}, {w->chkIfexists, o.Ifexists}};
    // A stored option is not ticked when its own box has been hidden, as ApplyServerVersion does
    // for features the server lacks. isHidden is asked rather than isVisible, which is also false
    // for a box whose page is not showing.
    for (const auto &[box, value] : boxes)
        box->setChecked(value && !box->isHidden());
    w->txtTimeOut->setText(o.TimeOutMil);
    w->LoadCommon(o.UserID, o.LogFile, o.ExpPgm);
    w->rdoMode->SetItemIndex(Mode);
    // Called directly so that the lists are loaded before the selection below is looked up in
    // them. The format handler comes after it because it reads the mode, and updateDataBoxes comes
    // last because it depends on the ticks and the format.
    w->rdoModeClick();
    w->rdoFormatClick();
    w->updateDataBoxes();
    const QStringList schemas = Schema.split(u"\r\n"_s, Qt::SkipEmptyParts);
    // Empty parts are kept here so that the entries stay at the index of their schema; a list that
    // is too short gives an empty table name.
    const QStringList tables = Table.split(u"\r\n"_s);
    if (Mode == 1 || Mode == 2) {
        for (qsizetype i = 0; i < schemas.size(); ++i) {
            const QString table = i < tables.size() ? tables[i] : QString();
            bool found = false;
            for (int j = 0; j < w->lstAll->topLevelItemCount() && !found; ++j) {
                QTreeWidgetItem *item = w->lstAll->topLevelItem(j);
                if (item->text(0) == schemas[i] && (Mode == 1 || item->text(1) == table)) {
                    // Taking the item out shifts the ones after it, which does no harm because the
                    // search ends here. A name that is not in the list is passed over without a
                    // message, and so is a second mention of one already moved.
                    w->lstSelect->addTopLevelItem(w->lstAll->takeTopLevelItem(j));
                    found = true;
                }
            }
        }
    }
    w->ShowMissingProgram(u"pg_dumpが見つかりませんでした。\r\n"
                          u"この画面ではpostgreSQL のバックアップユーティリティである[pg_dump]およびパスワードファイルである[pgpass.conf]を使用します。"
                          u"クライアントPCにpostgreSQLをインストールした後、使用ツールに「pg_dump」を選択して下さい。"_s);
    return w;
}

// The version comes first because rdoModeClick reads the format that ApplyServerVersion sets. With
// a mode chosen, the lists are read again and the selection is emptied.
void TfrmExp::LoadData()
{
    ApplyServerVersion();
    if (rdoMode->ItemIndex() >= 0)
        rdoModeClick();
}

void TfrmExp::ApplyServerVersion()
{
    // Without a connection the features are judged for version 0.
    const int v = Connection() ? Connection()->DBVer : 0;
    const bool directory = ServerHas(TServerFeature::DirectoryDumpFormat, v);
    rdoFormat->Button(3)->setVisible(directory);
    int format = ExpOption.Format;
    // A stored directory format (3) falls back to plain (0) when the server does not offer it, so
    // the hidden button is never the chosen one.
    if (format == 3 && !directory)
        format = 0;
    rdoFormat->SetItemIndex(format);
    const std::pair<QCheckBox *, TServerFeature> options[] = {
        {chkUnlogTbl, TServerFeature::UnloggedTables},   {chkSecuritylbl, TServerFeature::SecurityLabels},
        {chkQuote, TServerFeature::QuoteAllIdentifiers}, {chkSerializable, TServerFeature::SerializableDeferrable},
        {chkIfexists, TServerFeature::DumpIfExists},
    };
    for (const auto &[box, feature] : options)
        box->setVisible(ServerHas(feature, v));
    grpSection->setVisible(ServerHas(TServerFeature::DumpSections, v));
    // The reverse of the other options: this box shows only as long as the server still has table
    // OIDs.
    chkOid->setVisible(!ServerHas(TServerFeature::TableOidsRemoved, v));
    // StoreOptions copies hidden boxes like the others, so a tick left on one would still reach
    // the stored options.
    for (QCheckBox *b : {chkUnlogTbl, chkSecuritylbl, chkQuote, chkSerializable, chkIfexists, chkOid, chkPreData,
                         chkSecData, chkPostData})
        if (b->isHidden())
            b->setChecked(false);
    // Hiding the group does not make isHidden true for the boxes inside it, so the loop above
    // misses them and they are unticked here.
    if (!grpSection->isVisible() && grpSection->isHidden())
        for (QCheckBox *b : {chkPreData, chkSecData, chkPostData})
            b->setChecked(false);
    // The names may belong to another server; the next drop-down reads them anew.
    cmbRoleName->clear();
}

// Reloads the list of all objects and drops the selection, since schemas and tables do not share
// the same columns. Mode 0 and no mode leave both lists empty and hidden.
void TfrmExp::rdoModeClick()
{
    lstAll->clear();
    lstSelect->clear();
    const int mode = rdoMode->ItemIndex();
    pnlList->setVisible(mode == 1 || mode == 2);
    if (mode == 1 || mode == 2) {
        QString sql;
        if (mode == 1) {
            for (TktListView *l : {lstAll, lstSelect})
                l->setHeaderLabels({u"スキーマ"_s});
            // In LIKE a bare underscore matches any character, so # escapes it and only names that
            // really begin with "pg_" are left out: pg_toast goes, pgdata stays. pg_catalog is let
            // back in by the second condition.
            sql = u"SELECT nspname FROM pg_namespace WHERE (NOT(nspname LIKE 'pg#_%' escape '#') OR nspname = 'pg_catalog') ORDER BY 1"_s;
        } else {
            for (TktListView *l : {lstAll, lstSelect})
                l->setHeaderLabels({u"スキーマ"_s, u"テーブル"_s});
            // The kinds are ordinary tables (r), partitioned tables (p) and materialized views
            // (m); views, sequences and foreign tables are not listed. The schema filter is the
            // one used for mode 1.
            sql = u"SELECT n.nspname AS schemaname, c.relname AS tablename FROM pg_class c "
                  u"JOIN pg_namespace n ON n.oid = c.relnamespace "
                  u"WHERE c.relkind IN ('r', 'p', 'm') AND (NOT(n.nspname LIKE 'pg#_%' escape '#') OR n.nspname = 'pg_catalog') "
                  u"ORDER BY schemaname, tablename"_s;
        }
        const TDBConnection::TOwnReads own(Connection()->MainConnection());
        TDBQuery *q = Connection()->OpenSQL(sql);
        while (!q->Eof()) {
            // Giving lstAll as the parent appends the item, so the list keeps the order of the
            // query.
            auto *item = new QTreeWidgetItem(lstAll);
            item->setText(0, q->Fields(0)->AsString());
            if (mode == 2)
                item->setText(1, q->Fields(1)->AsString());
            q->Next();
        }
    }
    // Large objects can be chosen only for an archive format with schemas or tables; for a whole
    // database pg_dump includes them by itself. rdoFormatClick applies the same rule, because
    // either choice can change first, and the two have to stay alike.
    const bool blobs = rdoFormat->ItemIndex() != 0 && (mode == 1 || mode == 2);
    chkBlobs->setEnabled(blobs);
    if (!blobs)
        chkBlobs->setChecked(false);
}

// The index follows the order of the buttons: 0 plain, 1 custom, 2 tar, 3 directory. Whatever does
// not fit the new format is both disabled and emptied, so that StoreOptions does not save it.
void TfrmExp::rdoFormatClick()
{
    const int f = rdoFormat->ItemIndex();
    const bool plain = f == 0;
    // A level applies to custom and directory; choosing tar or plain clears the one that was
    // typed.
    txtCompres->setEnabled(f == 1 || f == 3);
    if (!txtCompres->isEnabled())
        txtCompres->clear();
    // These can be chosen for a plain script only.
    for (QCheckBox *b : {chkDropDataBase, chkOwner, chkTablespaces}) {
        b->setEnabled(plain);
        if (!plain)
            b->setChecked(false);
    }
    if (!plain)
        chkTrigger->setChecked(false);
    const int mode = rdoMode->ItemIndex();
    chkBlobs->setEnabled(!plain && (mode == 1 || mode == 2));
    if (!chkBlobs->isEnabled())
        chkBlobs->setChecked(false);
    lblExpFile->setText(f == 3 ? u"フォルダ名"_s : u"ファイル名"_s);
    // The trigger box depends on the format as well, so its state is worked out again at the end.
    updateDataBoxes();
}

// Data only, schema only and the sections exclude one another: a tick in one disables the others
// until it is removed. With chkData ticked, chkSchema and the three section boxes are disabled,
// and chkTrigger opens if the format is plain. The other boxes are only disabled, not unticked.
void TfrmExp::updateDataBoxes()
{
    const bool plain = rdoFormat->ItemIndex() == 0;
    const bool section = chkPreData->isChecked() || chkSecData->isChecked() || chkPostData->isChecked();
    chkData->setEnabled(!chkSchema->isChecked() && !section);
    chkSchema->setEnabled(!chkData->isChecked() && !section);
    for (QCheckBox *b : {chkPreData, chkSecData, chkPostData})
        b->setEnabled(!chkData->isChecked() && !chkSchema->isChecked());
    chkTrigger->setEnabled(plain && chkData->isChecked());
    // A disabled tick would still be stored, so it is removed along with the condition it needs.
    if (!chkTrigger->isEnabled())
        chkTrigger->setChecked(false);
}

// Copies every option as it stands into ExpOption, where ShowWindow finds it the next time and
// ExecuteBackup reads it now.
void TfrmExp::StoreOptions()
{
    TExpOption &o = ExpOption;
    o.ExpFile = txtExpFile->text();
    // An empty text stands for a choice that is off; LoadCommon reads it back that way, and the
    // log file below works the same.
    o.UserID = rdoUserID->ItemIndex() == 1 ? txtUserID->text().trimmed() : QString();
    o.ExpPgm = txtPgm->text().trimmed();
    o.LogFile = chkLog->isChecked() ? txtLogFile->text().trimmed() : QString();
    o.Format = rdoFormat->ItemIndex();
    o.Compres = txtCompres->text().trimmed();
    o.Encoding = cmbEncoding->currentText().trimmed();
    o.RoleName = cmbRoleName->currentText().trimmed();
    o.PreData = chkPreData->isChecked();
    o.SecData = chkSecData->isChecked();
    o.PostData = chkPostData->isChecked();
    o.Data = chkData->isChecked();
    o.Schema = chkSchema->isChecked();
    o.Blobs = chkBlobs->isChecked();
    o.Owner = chkOwner->isChecked();
    o.Grants = chkGrants->isChecked();
    o.Tablespaces = chkTablespaces->isChecked();
    o.UnlogTbl = chkUnlogTbl->isChecked();
    o.Securitylbl = chkSecuritylbl->isChecked();
    o.CreateDataBase = chkCreateDataBase->isChecked();
    o.DropDataBase = chkDropDataBase->isChecked();
    o.ColumnInserts = chkColumnInserts->isChecked();
    o.Inserts = chkInserts->isChecked();
    o.Trigger = chkTrigger->isChecked();
    o.DollarQuoting = chkDollarQuoting->isChecked();
    o.Authorization = chkAuthorization->isChecked();
    o.Oid = chkOid->isChecked();
    o.Quote = chkQuote->isChecked();
    o.Serializable = chkSerializable->isChecked();
    o.TimeOutMil = txtTimeOut->text().trimmed();
    o.Ifexists = chkIfexists->isChecked();
}

// Checks the input from the cheapest test to the questions for the user. Each early return comes
// before StoreOptions, so a refused or cancelled start leaves ExpOption as it was.
void TfrmExp::btnExecClick()
{
    const int mode = rdoMode->ItemIndex();
    if (mode < 0) {
        Fail(u"エクスポート方法を選択して下さい。"_s, tabSelect, rdoMode);
        return;
    }
    QString name = txtExpFile->text().trimmed();
    const bool directory = rdoFormat->ItemIndex() == 3;
    if (name.isEmpty()) {
        Fail(directory ? u"出力フォルダ名を入力して下さい。"_s : u"出力ファイル名を入力して下さい。"_s, tabSelect, txtExpFile);
        return;
    }
    const QFileInfo info(name);
    if (directory) {
        // A dot in the last part is taken for a file name: "/b/db.dmp" is refused, "/b.d/db"
        // passes. cleanPath removes a trailing slash first, without which fileName would be empty
        // for "/b/db.dmp/" and the dot would go unseen.
        if (info.isFile() || QFileInfo(QDir::cleanPath(name)).fileName().contains(u'.')) {
            Fail(u"directoryはフォルダ名を入力して下さい。"_s, tabSelect, txtExpFile);
            return;
        }
        // "/b/db/" becomes "/b/db", while a lone "/" is kept. The box is changed too, because
        // StoreOptions takes the path from there and not from name.
        if (name.size() > 1 && name.endsWith(u'/')) {
            name.chop(1);
            txtExpFile->setText(name);
        }
        // A directory backup needs a name that is still free, so there is no overwrite question
        // for it further down.
        if (QFileInfo(name).isDir()) {
            Fail(u"指定したフォルダは既に存在しています。"_s, tabSelect, txtExpFile);
            return;
        }
    } else if (!info.absoluteDir().exists() || info.isDir()) {
        // For a single file the containing folder must exist and the name must not be a folder
        // itself.
        Fail(u"指定したフォルダは存在していません。"_s, tabSelect, txtExpFile);
        return;
    }
    if ((mode == 1 || mode == 2) && lstSelect->topLevelItemCount() == 0) {
        Fail(u"対象オブジェクトを選択して下さい。"_s, tabSelect, txtExpFile);
        return;
    }
    if (!CheckLogAndProgram(u"使用ツールを選択して下さい。"_s, u"使用ツールが存在しません。"_s))
        return;
    if (ShowMessageBox(u"バックアップを開始します。よろしいですか？"_s, 292) != IDYES)
        return;
    // Asked only for the file formats. Any answer but yes goes back to the file name with nothing
    // stored and nothing run.
    if (!directory && QFileInfo(name).isFile() &&
        ShowMessageBox(u"指定したファイルは既に存在しています。上書きしますか？"_s, 292) != IDYES) {
        pagMain->setCurrentWidget(tabSelect);
        txtExpFile->setFocus();
        return;
    }
    StoreOptions();
    ExecuteBackup();
}

void TfrmExp::ExecuteBackup()
{
    QList<TDumpObject> objects;
    // In schema mode the items have no second column, so Table comes out empty.
    for (int i = 0; i < lstSelect->topLevelItemCount(); ++i)
        objects << TDumpObject{lstSelect->topLevelItem(i)->text(0), lstSelect->topLevelItem(i)->text(1)};
    const int mode = rdoMode->ItemIndex();
    // Only chosen tables need this; the other modes do not pick tables one by one.
    if (mode == 2)
        objects = WithPartitions(objects);
    // pg_dump creates its output before it even connects: it writes under a temporary
    // name, which takes the target's place only once the program has succeeded.
    TSafeOutput output(ExpOption.ExpFile.trimmed(),
                       ExpOption.Format == 3 ? TSafeOutput::TKind::Folder : TSafeOutput::TKind::File);
    // The temporary name goes into a copy, so ExpOption keeps the path the user typed for the next
    // time.
    TExpOption run = ExpOption;
    run.ExpFile = output.TempName();
    const QStringList args = BackupArguments(run, mode, objects, DumpConnection());
    // Commit is passed as Finish and so runs only after pg_dump has succeeded; after a failed run
    // it is not called. An EFileError it throws comes back as the failure text. output is captured
    // by reference and outlives the call.
    const QString failure = RunProgram({args}, [&output] { output.Commit(); });
    if (failure.isEmpty())
        ShowMessageBox(u"バックアップを完了しました。"_s, 64);
    else
        ShowMessageBox(failure, 48);
}

// Returns the chosen tables first, in their order, followed by the partitions found. Without a
// connection, or on a server without partitioned tables, the list comes back unchanged.
QList<TDumpObject> TfrmExp::WithPartitions(const QList<TDumpObject> &Tables)
{
    // pg_dump's -t takes a partitioned table without its partitions, which hold all of
    // its rows: every partition below a chosen table is named too, after the tables.
    QList<TDumpObject> all = Tables;
    if (!Connection() || !ServerHas(TServerFeature::PartitionedTables, Connection()->DBVer))
        return all;
    // Two arrays of equal length; unnest pairs them by position, so entry i of one must belong to
    // entry i of the other.
    QStringList schemas, names;
    for (const TDumpObject &t : Tables) {
        schemas << t.Schema;
        names << t.Table;
    }
    const TDBConnection::TOwnReads own(Connection()->MainConnection());
    // chosen keeps only the partitioned tables among the given names, and below then follows
    // pg_inherits down through all levels. For sales with the partition sales_2024, itself divided
    // into sales_2024_01, both lower tables are returned. UNION without ALL drops rows already
    // found, and the names are matched exactly, as parameters.
    TDBQuery *q = Connection()->OpenSQL(
        u"WITH RECURSIVE chosen(oid) AS ("
        u" SELECT c.oid FROM unnest(CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[])) AS t(s, n)"
        u" JOIN pg_namespace s ON s.nspname = t.s JOIN pg_class c ON c.relnamespace = s.oid AND c.relname = t.n"
        u" WHERE c.relkind = 'p'),"
        u" below(oid) AS (SELECT i.inhrelid FROM pg_inherits i JOIN chosen ON i.inhparent = chosen.oid"
        u" UNION SELECT i.inhrelid FROM pg_inherits i JOIN below ON i.inhparent = below.oid)"
        u" SELECT DISTINCT n.nspname, c.relname FROM below JOIN pg_class c ON c.oid = below.oid"
        u" JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relispartition ORDER BY 1, 2"_s,
        {TextArrayLiteral(schemas), TextArrayLiteral(names)});
    for (; !q->Eof(); q->Next()) {
        const TDumpObject part{q->Fields(0)->AsString(), q->Fields(1)->AsString()};
        // A partition the user also chose is already in the list and is not named a second time.
        if (!std::any_of(all.begin(), all.end(),
                         [&part](const TDumpObject &t) { return t.Schema == part.Schema && t.Table == part.Table; }))
            all << part;
    }
    q->Close();
    return all;
}
