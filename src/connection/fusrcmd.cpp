// The editor of the user-defined commands: the list of command files, the form of the
// selected one, and the commands that write and delete the files.
#include "connection/fusrcmd.h"

#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktdoc.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktusrcmd.h"
#include "editor/ktmemo.h"

#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Edits the user-defined commands, one file per command, with a list to pick from and a form for
// the picked one. Picking a row runs selectionChanged, which offers to save pending edits and then
// has LoadCommand read the file into the form. Edits of the form reach changed(), which sets
// FModified and so drives which actions are enabled; SaveCommand writes the file and sorts the
// list again. FBIndex is the row whose values the form shows and may briefly differ from the
// list's current row. FLoading keeps the filling of the form from counting as an edit, and code
// that rebuilds the list blocks its signals so that selectionChanged does not answer it.
constexpr int UserCommandHelpContext = 50400;
// Each list item carries its command number under this role, so sortEntries can order the rows
// without reading the files again.
constexpr int SeqRole = Qt::UserRole;

struct TActionDef {
    const char *Name;
    const char *Caption;
    const char *Hint;
};
// The order of the rows matters: the constructor assigns actSave to actExit by position, so a new
// row or a swap has to be matched there.
const TActionDef kUserCommandActions[] = {
    {"actSave", "保存(&S)", "現在の設定内容を選択中のコマンドに上書きします。"},
    {"actAdd", "追加(&A)", "現在の設定内容を新たに追加します。"},
    {"actDelete", "削除(&D)", "選択中のコマンドを削除します。"},
    {"actRestore", "戻す(&R)", "表示中の情報を変更前の状態に戻します。"},
    {"actExit", "終了(&X)", "画面を閉じます。"},
};

const char *const kPlaceholderNotes =
    "【 利用可能な置換変数 】\n"
    "&0 または &NAME : オブジェクト名\n"
    "&1 または &OWNER : スキーマ名\n"
    "&2 または &TYPE : オブジェクトの種類\n"
    "&3 以降 : 詳細情報の各列\n"
    "※数値はオブジェクトリスト中の詳細情報の連番です。";

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template<class T>
T *named(T *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

} // namespace

// The widgets and actions come first, then the connections, and ListCommands last: it goes on to
// LoadCommand and UpdateActions, which use the form's fields and the actions and would meet null
// pointers earlier.
TfrmUserCommand::TfrmUserCommand(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUserCommand"));
    setWindowTitle(QStringLiteral("ユーザー定義コマンド"));
    setProperty("HelpContext", UserCommandHelpContext);
    resize(720, 520);

    auto *layout = new QVBoxLayout(this);
    auto *tolMain = named(new QToolBar(this), "tolMain");
    tolMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QList<QAction *> actions;
    for (const TActionDef &d : kUserCommandActions) {
        auto *a = new QAction(QString::fromUtf8(d.Caption), this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setToolTip(QString::fromUtf8(d.Hint));
        a->setStatusTip(QString::fromUtf8(d.Hint));
        tolMain->addAction(a);
        actions.append(a);
    }
    for (QAction *a : std::as_const(actions))
        if (auto *button = tolMain->widgetForAction(a))
            button->setFixedWidth(78);
    actSave = actions[0];
    actAdd = actions[1];
    actDelete = actions[2];
    actRestore = actions[3];
    actExit = actions[4];
    layout->addWidget(tolMain);

    auto *split = named(new QSplitter(this), "splMain");
    lstCommand = named(new QListWidget(split), "lstCommand");
    auto *form = new QWidget(split);
    auto *formLayout = new QVBoxLayout(form);
    auto *fields = new QFormLayout;
    txtName = named(new TktStrEdit(form), "txtName");
    hotCommand = named(new QKeySequenceEdit(form), "hotCommand");
    txtSeq = named(new TktNumEdit(form), "txtSeq");
    fields->addRow(QStringLiteral("名　前"), txtName);
    fields->addRow(QStringLiteral("ショートカット"), hotCommand);
    fields->addRow(QStringLiteral("コマンド番号"), txtSeq);
    formLayout->addLayout(fields);
    chkDialog = named(new QCheckBox(QStringLiteral("実行時に確認画面を表示する"), form), "chkDialog");
    chkError = named(new QCheckBox(QStringLiteral("エラーを無視する"), form), "chkError");
    chkSQLWindow = named(new QCheckBox(QStringLiteral("SQL実行画面を使用する"), form), "chkSQLWindow");
    for (QCheckBox *c : {chkDialog, chkError, chkSQLWindow})
        formLayout->addWidget(c);
    auto *notes = named(new QLabel(QString::fromUtf8(kPlaceholderNotes), form), "lblNotes");
    notes->setTextFormat(Qt::PlainText);
    formLayout->addWidget(notes);
    txtSQL = named(new TktMemo(form), "txtSQL");
    formLayout->addWidget(txtSQL, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // The shared editor settings first, then this editor's own plain margins.
    ApplyControlSettings(txtSQL);
    txtSQL->Leftbar()->SetVisible(false);
    txtSQL->Ruler()->SetVisible(false);

    connect(actSave, &QAction::triggered, this, &TfrmUserCommand::actSaveExecute);
    connect(actAdd, &QAction::triggered, this, &TfrmUserCommand::actAddExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmUserCommand::actDeleteExecute);
    connect(actRestore, &QAction::triggered, this, &TfrmUserCommand::actRestoreExecute);
    // Leaves through done(), as Esc and the title bar's close button do by way of reject(), so
    // each of them asks about unsaved edits.
    connect(actExit, &QAction::triggered, this, [this] { done(QDialog::Rejected); });
    connect(lstCommand, &QListWidget::currentRowChanged, this, &TfrmUserCommand::selectionChanged);
    connect(txtName, &QLineEdit::textChanged, this, &TfrmUserCommand::changed);
    connect(txtSeq, &QLineEdit::textChanged, this, &TfrmUserCommand::changed);
    connect(hotCommand, &QKeySequenceEdit::keySequenceChanged, this, &TfrmUserCommand::changed);
    for (QCheckBox *c : {chkDialog, chkError, chkSQLWindow})
        connect(c, &QCheckBox::toggled, this, &TfrmUserCommand::changed);
    // The editor reports edits through a plain callback instead of a Qt signal; the destructor has
    // to clear it separately.
    txtSQL->OnChange = [this](TEditorCore *) { changed(); };

    ListCommands();
}

// The dialog's own part is gone before its fields are: hiding it then takes the focus
// from the shortcut field, which reports its key as changed. Nothing of a field may reach
// this dialog's slots once it is being torn down.
TfrmUserCommand::~TfrmUserCommand()
{
    for (QObject *field : findChildren<QObject *>())
        disconnect(field, nullptr, this, nullptr);
    // Not a Qt connection, so the disconnect() loop above leaves it in place.
    txtSQL->OnChange = nullptr;
}

int TfrmUserCommand::ShowWindow(QWidget *Parent)
{
    // Declared before the dialog and therefore destroyed after it: the menus are rebuilt once the
    // dialog is gone, even when an exception leaves this function.
    const auto rebuild = qScopeGuard([] {
        if (frmMain)
            frmMain->SetCommandList();
    });
    TfrmUserCommand dialog(Parent ? Parent : frmMain);
    return dialog.exec();
}

// ---- Listing and loading -------------------------------------------------------------------

void TfrmUserCommand::ListCommands()
{
    {
        // Clearing the list and choosing the first row would otherwise call selectionChanged
        // midway, which could ask about edits or load a command. LoadCommand is called once by
        // hand instead.
        const QSignalBlocker blocker(lstCommand);
        lstCommand->setUpdatesEnabled(false);
        lstCommand->clear();
        // The editor refuses a file without a version: it is listed with number 0.
        for (const TUserCommandEntry &e : ListUserCommands(99.9)) {
            auto *item = new QListWidgetItem(e.Name, lstCommand);
            item->setData(SeqRole, e.Seq);
        }
        lstCommand->setUpdatesEnabled(true);
        lstCommand->setCurrentRow(lstCommand->count() > 0 ? 0 : -1);
    }
    // Also needed for an empty list: FBIndex becomes -1, and saving, adding, deleting and
    // restoring are switched off.
    LoadCommand();
}

void TfrmUserCommand::LoadCommand()
{
    FLoading = true;
    // Runs on every way out, including the early returns for an empty list and an unreadable file.
    // If FLoading stayed set, changed() would ignore all later edits and selectionChanged all
    // later clicks. UpdateActions comes last because it reads FModified.
    const auto done = qScopeGuard([this] {
        txtName->Save();
        FLoading = false;
        FModified = false;
        UpdateActions();
    });
    // Set before the file is read, so a command that fails to load still counts as the one shown
    // and clicking away from it works as usual.
    FBIndex = lstCommand->currentRow();
    txtName->clear();
    txtSeq->clear();
    for (QCheckBox *c : {chkDialog, chkError, chkSQLWindow})
        c->setChecked(false);
    txtSQL->SetText(QString());
    if (FBIndex < 0)
        return;
    const QString name = lstCommand->item(FBIndex)->text();
    TUserCommand command;
    QString reason;
    const TUserCommandRead read = ReadUserCommandFile(UserCommandFileName(name), 99.9, command, reason);
    if (read != TUserCommandRead::Ok) {
        ShowMessageBox(UserCommandReadMessage(read), MB_ICONERROR);
        return;
    }
    txtName->setText(name);
    txtSeq->SetValueInt(command.Seq);
    hotCommand->setKeySequence(KeyFromShortCutValue(command.ShortCut));
    chkDialog->setChecked(command.Dialog);
    chkSQLWindow->setChecked(command.SQLWindow);
    chkError->setChecked(command.Error);
    txtSQL->SetText(command.SQL);
    // Filling the editor must not be something the user can undo, which would bring back text from
    // before this command was loaded.
    txtSQL->EmptyUndoBuffer();
    txtSQL->EditorCaretToStart();
}

// ---- Saving ------------------------------------------------------------------------------

bool TfrmUserCommand::SaveCommand()
{
    const QString name = txtName->text();
    if (name.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("名前を入力して下さい。"), MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    if (txtSQL->GetText().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("ＳＱＬ文を入力して下さい。"), MB_ICONWARNING);
        txtSQL->setFocus();
        return false;
    }
    // The name becomes a file name: it must stay inside the commands' folder.
    if (const QString error = UserCommandNameError(name); !error.isEmpty()) {
        ShowMessageBox(error, MB_ICONWARNING);
        txtName->setFocus();
        return false;
    }
    TUserCommand command;
    command.Seq = txtSeq->ValueInt();
    command.Name = name;
    command.ShortCut = ShortCutValueFromKey(hotCommand->keySequence());
    command.Dialog = chkDialog->isChecked();
    command.SQLWindow = chkSQLWindow->isChecked();
    command.Error = chkError->isChecked();
    // Splitting the text and joining it again gives the stored SQL CR LF between its lines.
    command.SQL = LinesToText(TextToLines(txtSQL->GetText()), QStringLiteral("\r\n"));
    // The file is written before the list is touched: when writing fails, the rows, FBIndex and
    // FModified are still as they were.
    try {
        WriteUserCommandFile(name, command);
    } catch (const EFileError &e) {
        ShowMessageBox(e.message(), MB_ICONERROR);
        return false;
    }
    // Names compare without regard to case: the entry of the same name in another
    // spelling is this command, whose old file would otherwise stay beside the new one.
    QListWidgetItem *entry = nullptr;
    for (int i = 0; i < lstCommand->count() && !entry; ++i)
        if (lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            entry = lstCommand->item(i);
    if (entry && entry->text() != name) {
        QFile::remove(UserCommandFileName(entry->text()));
        entry->setText(name);
    }
    {
        const QSignalBlocker blocker(lstCommand);
        if (!entry)
            entry = new QListWidgetItem(name, lstCommand);
        entry->setData(SeqRole, command.Seq);
    }
    // Rebuilds the rows, so the entry pointer is invalid from here on, and the command may have
    // moved: FBIndex has to be read after this call.
    sortEntries(name);
    FBIndex = lstCommand->currentRow();
    txtName->Save();
    FModified = false;
    UpdateActions();
    return true;
}

// Copies the rows into entries, orders those and fills the list anew. The old items are deleted on
// the way, so callers must not keep pointers to them.
void TfrmUserCommand::sortEntries(const QString &Name)
{
    const QSignalBlocker blocker(lstCommand);
    QList<TUserCommandEntry> entries;
    for (int i = 0; i < lstCommand->count(); ++i)
        entries.append({lstCommand->item(i)->text(), lstCommand->item(i)->data(SeqRole).toInt(), 0});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(),
              [&collator](const TUserCommandEntry &a, const TUserCommandEntry &b) { return collator(a.Name, b.Name); });
    // Comes after the case-blind name order and so has the last word on the sequence.
    SortUserCommands(entries);
    lstCommand->clear();
    for (const TUserCommandEntry &e : std::as_const(entries)) {
        auto *item = new QListWidgetItem(e.Name, lstCommand);
        item->setData(SeqRole, e.Seq);
        // An exact comparison is enough, because SaveCommand has already given the row the typed
        // spelling.
        if (e.Name == Name)
            lstCommand->setCurrentItem(item);
    }
}

// ---- Commands ------------------------------------------------------------------------------

void TfrmUserCommand::UpdateActions()
{
    const bool selected = lstCommand->currentRow() >= 0;
    actSave->setEnabled(selected && FModified && !txtName->IsChanged());
    actAdd->setEnabled(FModified);
    actDelete->setEnabled(selected);
    actRestore->setEnabled(FModified);
}

// Notes that an edit happened without comparing values: typing a character and deleting it again
// still leaves FModified set until the next load or save.
void TfrmUserCommand::changed()
{
    if (FLoading)
        return;
    FModified = true;
    UpdateActions();
}

void TfrmUserCommand::actSaveExecute()
{
    // The method is public and can be called without the action, so the enabled state is tested
    // here as its precondition.
    if (actSave->isEnabled())
        SaveCommand();
}

void TfrmUserCommand::actAddExecute()
{
    if (!actAdd->isEnabled())
        return;
    const QString name = txtName->text();
    // The current row is left out, so adding under its own name passes and SaveCommand updates
    // that command. The name of another row is refused whatever its case: "Dump" elsewhere in the
    // list blocks "DUMP".
    for (int i = 0; i < lstCommand->count(); ++i)
        if (i != lstCommand->currentRow() && lstCommand->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
            ShowMessageBox(QStringLiteral("同名のコマンドが既に存在しています。"), MB_ICONWARNING);
            txtName->setFocus();
            return;
        }
    SaveCommand();
}

void TfrmUserCommand::actDeleteExecute()
{
    QListWidgetItem *item = lstCommand->currentItem();
    if (!item)
        return;
    // The second button is the default, so pressing Enter at once answers No.
    if (ShowMessageBox(QStringLiteral("選択中のコマンドを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    QFile file(UserCommandFileName(item->text()));
    // A file that is already gone counts as deleted, and the listing below drops its row. Only a
    // file that exists and cannot be removed is an error.
    if (file.exists() && !file.remove()) {
        ShowMessageBox(file.fileName() + QStringLiteral(" を削除できません。\r\n") + file.errorString(), MB_ICONERROR);
        return;
    }
    // Shows the first remaining command. Pending edits are given up without a question, since
    // LoadCommand resets FModified.
    ListCommands();
}

void TfrmUserCommand::actRestoreExecute()
{
    // Goes back to what the selected command's file holds now, that is to the last save, not to
    // the state when the dialog opened.
    if (ShowMessageBox(QStringLiteral("全ての変更を取り消しますか？"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        LoadCommand();
}

bool TfrmUserCommand::askSaveChanges()
{
    const int answer =
        ShowMessageBox(QStringLiteral("情報が変更されています。登録しますか？"), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    // No goes on without writing. Yes goes on only if SaveCommand succeeds, so a refused name or a
    // failed write keeps the edits on screen.
    return answer != IDYES || SaveCommand();
}

void TfrmUserCommand::selectionChanged(int Row)
{
    // A change to the row already shown needs no loading; going on would read the file again over
    // the user's edits.
    if (FLoading || Row == FBIndex)
        return;
    if (FModified) {
        // Taken before the question, because saving deletes and recreates the items and Row may
        // then stand for another command.
        const QString clicked = Row >= 0 ? lstCommand->item(Row)->text() : QString();
        if (!askSaveChanges()) {
            const QSignalBlocker blocker(lstCommand);
            // Moves the selection back to the command still shown in the form; the blocker keeps
            // this from entering selectionChanged again.
            lstCommand->setCurrentRow(FBIndex);
            return;
        }
        // Saving sorts the list again: the clicked command is found by its name.
        const QSignalBlocker blocker(lstCommand);
        const QList<QListWidgetItem *> found = lstCommand->findItems(clicked, Qt::MatchExactly);
        if (!found.isEmpty())
            lstCommand->setCurrentItem(found.first());
    }
    LoadCommand();
}

void TfrmUserCommand::done(int r)
{
    // Returning without calling the base class keeps the dialog open, whichever way the user tried
    // to close it.
    if (FModified && !askSaveChanges())
        return;
    QDialog::done(r);
}

void RegisterUserCommandWindow()
{
    // The user-command menu's items come and go; its setup stays within reach.
    RegisterFrameWindow({TfrmUserCommand::staticMetaObject.className(), "actToolCommandSetup", "ユーザー定義コマンドの登録(&M)",
                         catTool, -1, wgToolsCommand, 1, false, wbNone, "", "ToolCommandSetup", "", weAlwaysOnChange,
                         okNone, 50400, "", TWindowId::None, 16});
    // Passes no parent, so ShowWindow uses the main frame; the call returns only when the dialog
    // is closed.
    RegisterWindowOpener(TfrmUserCommand::staticMetaObject,
                         [](const TWindowOpenArgs &) { TfrmUserCommand::ShowWindow(); });
}
