// The script output options dialog.
#include "output/fsoption.h"

#include "connection/fobject.h"
#include "controls/ktradiogroup.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/kthhelp.h"
#include "core/ktapp.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktsub.h"
#include "output/fnametbl.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/folders.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Lets the user edit the script output options, either on their own or as the step before an
// output. Both ShowWindow forms fill the dialog with LoadOptions and write back to the shared
// ScriptOption with SaveOptions once it is accepted; the form with an owner also hands back path
// and name table. The owner supplies the database name, the list of tables and the connection that
// tests the name table, and without one those parts are disabled or skipped. The click handlers
// keep the controls consistent, since a single script rules out subfolders, a name table and
// separate targets for data and grants.
TktCheckBox *checkBox(QWidget *Parent, const char *Name, const char *Caption)
{
    auto *box = new TktCheckBox(QString::fromUtf8(Caption), Parent);
    box->setObjectName(QLatin1String(Name));
    return box;
}

// The position of an item is what InsertMode and GrantMode store, so the order must stay. Item 0,
// adding to the object's own script, is the one forced when everything goes into a single script.
const QStringList kTargetItems = {QStringLiteral("自身のスクリプトに追加"), QStringLiteral("別フォルダに出力"),
                                  QStringLiteral("別ファイルに出力")};

} // namespace

// AOwnerForm may be null, as in the plain options dialog; every use of OwnerForm tests it first.
TfrmScriptOption::TfrmScriptOption(QWidget *Parent, TfrmObject *AOwnerForm)
    : QDialog(Parent), OwnerForm(AOwnerForm)
{
    setObjectName(QStringLiteral("frmScriptOption"));
    setProperty("HelpContext", 20300);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("スクリプト出力"));

    auto *grpFile = new QGroupBox(QStringLiteral(" 出力先 "), this);
    grpFile->setObjectName(QStringLiteral("grpFile"));
    chkOneScript = checkBox(grpFile, "chkOneScript", "同時に出力するスクリプトを一つにまとめる");
    chkDir = checkBox(grpFile, "chkDir", "タイプに応じたサブフォルダを作成する");
    lblDir = new QLabel(QStringLiteral("出力先"), grpFile);
    lblDir->setObjectName(QStringLiteral("lblDir"));
    txtDir = new TktStrEdit(grpFile);
    txtDir->setObjectName(QStringLiteral("txtDir"));
    btnDialog = new QPushButton(grpFile);
    btnDialog->setObjectName(QStringLiteral("btnDialog"));
    btnDialog->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    lblNameTable = new QLabel(QStringLiteral("名前TBL"), grpFile);
    lblNameTable->setObjectName(QStringLiteral("lblNameTable"));
    cmbNameTable = new TktComboBox(grpFile);
    cmbNameTable->setObjectName(QStringLiteral("cmbNameTable"));
    cmbNameTable->setEditable(true);
    btnNameTable = new QPushButton(QStringLiteral("設定"), grpFile);
    btnNameTable->setObjectName(QStringLiteral("btnNameTable"));
    // Enabled by cmbNameTableChange once there is both a name and an owner.
    btnNameTable->setEnabled(false);
    chkSameName = checkBox(grpFile, "chkSameName", "すでに同じファイルが存在する場合は上書きする");
    auto *fileLayout = new QGridLayout(grpFile);
    fileLayout->addWidget(chkOneScript, 0, 0, 1, 3);
    fileLayout->addWidget(chkDir, 1, 0, 1, 3);
    fileLayout->addWidget(lblDir, 2, 0);
    fileLayout->addWidget(txtDir, 2, 1);
    fileLayout->addWidget(btnDialog, 2, 2);
    fileLayout->addWidget(lblNameTable, 3, 0);
    fileLayout->addWidget(cmbNameTable, 3, 1);
    fileLayout->addWidget(btnNameTable, 3, 2);
    fileLayout->addWidget(chkSameName, 4, 0, 1, 3);

    rdoOwner = new TktRadioGroup(QStringLiteral("rdoOwner"), QStringLiteral(" スキーマ名の出力 "),
                                 {QStringLiteral("常に出力する"),
                                  QStringLiteral("オブジェクト所有者と違うスキーマの場合に出力する"),
                                  QStringLiteral("出力しない")},
                                 1, this);
    chkIndex = checkBox(this, "chkIndex", "テーブルスクリプトに従属インデックスも追加する");
    chkInsert = checkBox(this, "chkInsert", "テーブルスクリプト出力時、データも出力(INSERT文)");
    rdoInsert = new TktRadioGroup(QStringLiteral("rdoInsert"), QString(), kTargetItems, 3, this);
    rdoInsert->setEnabled(false);
    chkStorage = checkBox(this, "chkStorage", "テーブルスクリプトに領域情報も追加する");
    chkListViewCol = checkBox(this, "chkListViewCol", "ビューのスクリプト出力時、項目名を出力する");
    chkGrant = checkBox(this, "chkGrant", "オブジェクト権限を出力する");
    rdoGrant = new TktRadioGroup(QStringLiteral("rdoGrant"), QString(), kTargetItems, 3, this);
    rdoGrant->setEnabled(false);
    chkNullLine = checkBox(this, "chkNullLine", "空白行を出力しない");

    btnOk = new QPushButton(QStringLiteral("開始"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grpFile);
    layout->addWidget(rdoOwner);
    for (QWidget *w : {static_cast<QWidget *>(chkIndex), static_cast<QWidget *>(chkInsert),
                       static_cast<QWidget *>(rdoInsert), static_cast<QWidget *>(chkStorage),
                       static_cast<QWidget *>(chkListViewCol), static_cast<QWidget *>(chkGrant),
                       static_cast<QWidget *>(rdoGrant), static_cast<QWidget *>(chkNullLine)})
        layout->addWidget(w);
    layout->addLayout(buttons);

    // These signals come from the user's clicks and not from setChecked, which is why LoadOptions
    // calls the three handlers itself.
    connect(chkOneScript, &QCheckBox::clicked, this, &TfrmScriptOption::chkOneScriptClick);
    connect(chkInsert, &QCheckBox::clicked, this, &TfrmScriptOption::chkInsertClick);
    connect(chkGrant, &QCheckBox::clicked, this, &TfrmScriptOption::chkGrantClick);
    // Sent for typing and for setEditText alike, so the button beside the field follows both.
    connect(cmbNameTable, &QComboBox::editTextChanged, this, &TfrmScriptOption::cmbNameTableChange);
    connect(btnNameTable, &QPushButton::clicked, this, &TfrmScriptOption::btnNameTableClick);
    connect(btnDialog, &QPushButton::clicked, this, &TfrmScriptOption::btnDialogClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmScriptOption::btnOkClick);
    // Both ShowWindow forms accept 1 alone, so 2 discards the input just as closing the window
    // does.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(20300); });
    // The list of tables is fetched by this hook and not in the constructor, so creating the
    // dialog runs no query.
    cmbNameTable->OnDropDown = [this](QObject *) { cmbNameTableDropDown(); };
}

// The key under which LoadOptions and SaveOptions keep a name table for each database.
QString TfrmScriptOption::database() const
{
    return OwnerForm ? OwnerForm->ConnectionParam(QStringLiteral("Database")) : QString();
}

// On cancel ScriptPath and NameTable keep the caller's values.
bool TfrmScriptOption::ShowWindow(TfrmObject *AOwner, QString &ScriptPath, QString &NameTable)
{
    TfrmScriptOption dialog(AOwner, AOwner);
    dialog.setWindowTitle(QStringLiteral("スクリプト出力"));
    dialog.btnOk->setText(QStringLiteral("開始"));
    dialog.LoadOptions();
    if (ExecModal(dialog) != 1)
        return false;
    // This must come before the path is read, because it may add the closing slash to the field:
    // /out/sql is handed back as /out/sql/.
    dialog.SaveOptions();
    ScriptPath = dialog.txtDir->text();
    NameTable = dialog.cmbNameTable->currentText();
    return true;
}

bool TfrmScriptOption::ShowWindow()
{
    TfrmScriptOption dialog(frmMain, nullptr);
    dialog.setWindowTitle(QStringLiteral("スクリプト出力オプション"));
    dialog.btnOk->setText(QStringLiteral("OK"));
    // LoadOptions does not enable these again: without an owner chkOneScriptClick and
    // cmbNameTableChange leave the field and its button disabled.
    dialog.lblNameTable->setEnabled(false);
    dialog.cmbNameTable->setEnabled(false);
    dialog.btnNameTable->setEnabled(false);
    dialog.LoadOptions();
    if (dialog.exec() != 1)
        return false;
    dialog.SaveOptions();
    return true;
}

// The one-script box comes first, because the state of the controls after it depends on it.
void TfrmScriptOption::LoadOptions()
{
    chkOneScript->setChecked(ScriptOption.OneScript);
    chkOneScriptClick();
    // A stored subfolder choice is dropped when a single script is chosen, as the two exclude each
    // other.
    chkDir->setChecked(ScriptOption.Dir && !ScriptOption.OneScript);
    txtDir->setText(ScriptOption.Path);
    chkSameName->setChecked(ScriptOption.SameName);
    if (OwnerForm)
        cmbNameTable->setEditText(NameTableOf(ScriptOption, database()));
    rdoOwner->SetItemIndex(ScriptOption.Owner);
    chkIndex->setChecked(ScriptOption.Index);
    chkInsert->setChecked(ScriptOption.Insert);
    chkInsertClick();
    // The stored mode counts only with separate scripts; a single script shows item 0. The grant
    // mode below follows the same rule.
    rdoInsert->SetItemIndex(ScriptOption.OneScript ? 0 : ScriptOption.InsertMode);
    chkStorage->setChecked(ScriptOption.Storage);
    chkListViewCol->setChecked(ScriptOption.ViewCol);
    chkGrant->setChecked(ScriptOption.Grant);
    chkGrantClick();
    rdoGrant->SetItemIndex(ScriptOption.OneScript ? 0 : ScriptOption.GrantMode);
    chkNullLine->setChecked(ScriptOption.NullLine);
    // Called directly, because setting a text equal to the present one sends no signal and the
    // button would keep its old state.
    cmbNameTableChange();
}

void TfrmScriptOption::SaveOptions()
{
    // Without the single script the path is a folder and has to end with a slash, so /out becomes
    // /out/. For a single script it is a file name and stays as typed.
    if (!chkOneScript->isChecked() && !txtDir->text().endsWith(u'/'))
        txtDir->setText(txtDir->text().trimmed() + u'/');
    ScriptOption.OneScript = chkOneScript->isChecked();
    ScriptOption.Dir = chkDir->isChecked();
    ScriptOption.Path = txtDir->text();
    ScriptOption.SameName = chkSameName->isChecked();
    if (OwnerForm)
        SetNameTableOf(ScriptOption, database(), cmbNameTable->currentText());
    // A group with no item chosen gives a negative index, which is stored as 0, the first item.
    // The two modes below are treated alike.
    ScriptOption.Owner = qMax(0, rdoOwner->ItemIndex());
    ScriptOption.Index = chkIndex->isChecked();
    ScriptOption.Insert = chkInsert->isChecked();
    ScriptOption.InsertMode = qMax(0, rdoInsert->ItemIndex());
    ScriptOption.Storage = chkStorage->isChecked();
    ScriptOption.ViewCol = chkListViewCol->isChecked();
    ScriptOption.Grant = chkGrant->isChecked();
    ScriptOption.GrantMode = qMax(0, rdoGrant->ItemIndex());
    ScriptOption.NullLine = chkNullLine->isChecked();
}

// Choosing the single script clears the subfolder box and sets both targets to item 0. Undoing it
// enables the controls again but does not bring back the earlier choices.
void TfrmScriptOption::chkOneScriptClick()
{
    const bool one = chkOneScript->isChecked();
    chkDir->setEnabled(!one);
    cmbNameTable->setEnabled(!one && OwnerForm);
    if (one) {
        chkDir->setChecked(false);
        rdoInsert->SetItemIndex(0);
        rdoInsert->setEnabled(false);
        rdoGrant->SetItemIndex(0);
        rdoGrant->setEnabled(false);
    } else {
        // Each target group is usable only while its own box is checked.
        rdoInsert->setEnabled(chkInsert->isChecked());
        rdoGrant->setEnabled(chkGrant->isChecked());
    }
}

void TfrmScriptOption::chkInsertClick()
{
    // With a single script the group stays disabled whatever this box says; chkOneScriptClick
    // catches up when that choice is undone.
    if (!chkOneScript->isChecked())
        rdoInsert->setEnabled(chkInsert->isChecked());
}

void TfrmScriptOption::chkGrantClick()
{
    if (!chkOneScript->isChecked())
        rdoGrant->setEnabled(chkGrant->isChecked());
}

void TfrmScriptOption::cmbNameTableChange()
{
    // Blanks alone count as no name.
    btnNameTable->setEnabled(!cmbNameTable->currentText().trimmed().isEmpty() && OwnerForm);
}

void TfrmScriptOption::cmbNameTableDropDown()
{
    if (!OwnerForm)
        return;
    // Clearing and refilling an editable box changes its text, on refilling to the first table.
    // The text typed so far is kept and put back at the end.
    const QString text = cmbNameTable->currentText();
    QStringList tables;
    // The tables come from the schema that the connection parameter names, not from one chosen in
    // this dialog.
    OwnerForm->GetObject(tables, OwnerForm->ConnectionParam(QStringLiteral("MetaDefSchema")),
                         QStringLiteral("TABLE"));
    cmbNameTable->clear();
    cmbNameTable->addItems(tables);
    cmbNameTable->setEditText(text);
}

void TfrmScriptOption::btnNameTableClick()
{
    if (!OwnerForm)
        return;
    // Stored before the window opens and read back afterwards, so a name changed in ScriptOption
    // during the call appears in the field. This is written at once and stays even if the dialog
    // is cancelled later.
    SetNameTableOf(ScriptOption, database(), cmbNameTable->currentText());
    OpenFrameWindow(QString::fromLatin1(TfrmNameTable::staticMetaObject.className()), TWindowOpenArgs{OwnerForm, QString(), QString(), QString(), 0});
    cmbNameTable->setEditText(NameTableOf(ScriptOption, database()));
}

// Asks for a file or a folder, depending on the one-script box. Cancelling either question returns
// an empty string and leaves the field unchanged.
void TfrmScriptOption::btnDialogClick()
{
    if (chkOneScript->isChecked()) {
        QString name = txtDir->text();
        // A path left over from folder output ends with a slash and would not do as a file name:
        // /out/sql/ is offered as /out/sql.
        while (name.endsWith(u'/'))
            name.chop(1);
        name = AskOutputFileName(this, name, QStringLiteral("SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*"));
        if (!name.isEmpty())
            txtDir->setText(name);
    } else {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("出力先を選択して下さい。"),
                                                                 txtDir->text());
        // The slash keeps the field in the form that SaveOptions expects for a folder.
        if (!folder.isEmpty())
            txtDir->setText(IncludeTrailingSlash(folder));
    }
}

// Tests the name table before the dialog may close. A blank name means that none is used and
// passes, as does a disabled field or a dialog without an owner.
void TfrmScriptOption::btnOkClick()
{
    const QString table = cmbNameTable->currentText().trimmed();
    if (cmbNameTable->isEnabled() && !table.isEmpty() && OwnerForm) {
        try {
            // The test is the program's own read: it begins no transaction of the user's and
            // leaves nothing in one, a table that fails it neither.
            const TDBConnection::TOwnReads own(OwnerForm->MainConnection());
            // Naming the four columns makes the query fail for a table that lacks one of them as
            // well as for one that does not exist. No row is looked at, so an empty table passes.
            OwnerForm->OpenSQL(QStringLiteral("SELECT owner, object_name, object_type, script_name FROM ")
                               + QuoteQualifiedName(table, false, QStringLiteral(".")));
            OwnerForm->qryExec->Close();
        } catch (const std::exception &e) {
            // The query is closed on this path too, before the message waits for the user.
            OwnerForm->qryExec->Close();
            ShowMessageBox(QStringLiteral("名前TBL名が無効です。\r\n") + ExceptionMessage(e), MB_ICONWARNING);
            cmbNameTable->setFocus();
            // The dialog stays open with the focus in the field, so the name can be corrected or
            // emptied.
            return;
        }
    }
    done(1);
}

