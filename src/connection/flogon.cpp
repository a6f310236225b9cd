// The logon dialog and the registered connections it keeps.
#include "connection/flogon.h"

#include "connection/connlist.h"
#include "connection/fconnection.h"
#include "connection/fobject.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktreg.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace {

// List columns: the five shown ones, then the password and the entry's key, hidden.
enum {
    // These values are column indexes. AddEntryItem and ItemEntry both go by them, and the header
    // labels in the constructor follow the same order. The hidden columns let an item alone give
    // back its complete entry, so no second list has to be kept in step.
    logonColUserID,
    logonColHost,
    logonColDatabase,
    logonColSchema,
    logonColPort,
    logonColPassword,
    logonColKey,
    logonColCount
};

QString logonLayoutKey()
{
    return RegRoot + QStringLiteral("\\GUI\\LOGON");
}

// A negative imageIndex leaves the action without an icon, as for the OK and Cancel actions.
QAction *makeAction(QObject *parent, const char *name, const char *caption, int imageIndex)
{
    auto *a = new QAction(QString::fromUtf8(caption), parent);
    a->setObjectName(QLatin1String(name));
    if (imageIndex >= 0)
        a->setIcon(ObjectImage(imageIndex));
    return a;
}

// A push button that runs an action and follows its enabling.
QPushButton *actionButton(QAction *action, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(action->icon(), action->text(), parent);
    button->setObjectName(QLatin1String(name));
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // QPushButton does not follow a QAction by itself. This connection passes on later changes
    // only; the state at the start arrives through the UpdateActions call that ends the
    // constructor.
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

TktStrEdit *textField(QWidget *parent, const char *name)
{
    auto *edit = new TktStrEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // Enter logs on from any field, as the dialog's default button.
    edit->WantReturns = false;
    edit->setMaxLength(255);
    return edit;
}

// The order is that of TLogonValues: host, port, database, schema, user, password. All six are
// strings, so a swapped pair would compile without complaint.
TLogonValues trimmedValues(const QString &Host, const QString &Port, const QString &DBName, const QString &Schema,
                           const QString &UserID, const QString &Password)
{
    return {Host.trimmed(), Port.trimmed(), DBName.trimmed(), Schema.trimmed(), UserID.trimmed(), Password.trimmed()};
}

} // namespace

// Text that is no number fails in toInt and gets the same warning as a number out of range. "5432"
// gives an empty result, while "0", "65536" and "" give the warning. Callers for whom an empty
// port is acceptable must test for it beforehand.
QString PortRangeProblem(const QString &Port)
{
    bool ok = false;
    const int port = Port.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? QString() : QStringLiteral("ポートの範囲は1～65535です。");
}

TfrmLogon::TfrmLogon(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLogon"));
    setWindowTitle(QStringLiteral("ログオン"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumSize(220, 400);
    resize(560, 440);

    auto *fields = new QGridLayout;
    auto row = [&](const char *label, QWidget *field) {
        // The row number is taken once, before the label goes in. Asking again for the field would
        // see the grown grid and put the field one row below its label.
        const int r = fields->rowCount();
        fields->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
        fields->addWidget(field, r, 1);
    };
    txtUserID = textField(this, "txtUserID");
    txtPassword = textField(this, "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtDatabase = textField(this, "txtDatabase");
    txtHost = textField(this, "txtHost");
    txtPort = new TktNumEdit(this);
    txtPort->setObjectName(QStringLiteral("txtPort"));
    txtPort->SetAllowMinus(true);
    // Five characters are enough for 65535 but also admit 99999, so the range still has to be
    // checked.
    txtPort->setMaxLength(5);
    txtPort->WantReturns = false;
    txtSchema = textField(this, "txtSchema");
    txtHost->setPlaceholderText(QStringLiteral("空欄: ローカルのソケット"));
    txtPort->setPlaceholderText(QStringLiteral("5432"));
    txtPassword->setPlaceholderText(QStringLiteral("空欄: .pgpass / trust / peer"));
    row("ユーザーＩＤ", txtUserID);
    row("パスワード", txtPassword);
    row("データベース", txtDatabase);
    row("サーバー", txtHost);
    row("ポート", txtPort);
    row("接続スキーマ", txtSchema);
    chkSave = new TktCheckBox(this);
    chkSave->setObjectName(QStringLiteral("chkSave"));
    chkSave->setText(QStringLiteral("接続先リストに登録する"));
    chkSave->WantReturns = false;
    fields->addWidget(chkSave, fields->rowCount(), 1);

    actOk = makeAction(this, "actOk", "接続", -1);
    actCancel = makeAction(this, "actCancel", "キャンセル", -1);
    actUp = makeAction(this, "actUp", "上へ移動", 35);
    actDown = makeAction(this, "actDown", "下へ移動", 36);
    actDel = makeAction(this, "actDel", "削除", 41);
    actImport = makeAction(this, "actImport", "接続先リストの取込", 8);
    connect(actOk, &QAction::triggered, this, &TfrmLogon::actOkExecute);
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);
    connect(actUp, &QAction::triggered, this, &TfrmLogon::actUpExecute);
    connect(actDown, &QAction::triggered, this, &TfrmLogon::actDownExecute);
    connect(actDel, &QAction::triggered, this, &TfrmLogon::actDelExecute);
    connect(actImport, &QAction::triggered, this, &TfrmLogon::actImportExecute);

    auto *listBar = new QHBoxLayout;
    auto *listLabel = new QLabel(QStringLiteral("接続先リスト"), this);
    listBar->addWidget(listLabel, 1);
    for (QAction *a : {actUp, actDown, actDel, actImport}) {
        auto *button = new QToolButton(this);
        // Dropping the three letters "act" turns actUp into btnUp.
        button->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        button->setDefaultAction(a);
        button->setAutoRaise(true);
        listBar->addWidget(button);
    }

    lstUserID = new TktListView(this);
    lstUserID->setObjectName(QStringLiteral("lstUserID"));
    lstUserID->setRootIsDecorated(false);
    lstUserID->setSelectionMode(QAbstractItemView::SingleSelection);
    lstUserID->setColumnCount(logonColCount);
    lstUserID->setHeaderLabels({QStringLiteral("ユーザーID"), QStringLiteral("サーバー"), QStringLiteral("データベース"),
                                QStringLiteral("スキーマ"), QStringLiteral("ポート"), QString(), QString()});
    const int widths[] = {100, 120, 100, 100};
    for (int i = 0; i < 4; ++i)
        lstUserID->setColumnWidth(i, widths[i]);
    // The port takes the rest of the width, but never less than a five-digit port and
    // its title need.
    lstUserID->header()->setStretchLastSection(true);
    lstUserID->header()->setMinimumSectionSize(
        lstUserID->header()->fontMetrics().horizontalAdvance(QStringLiteral("ポート")) + 24);
    lstUserID->setColumnHidden(logonColPassword, true);
    lstUserID->setColumnHidden(logonColKey, true);
    lstUserID->installEventFilter(this);
    connect(lstUserID, &QTreeWidget::itemSelectionChanged, this, &TfrmLogon::lstUserIDSelect);
    // AcceptFields works on the fields, not on the item. That suffices because the click that
    // selected the item has already copied its entry into them through lstUserIDSelect.
    connect(lstUserID, &QTreeWidget::itemDoubleClicked, this, &TfrmLogon::AcceptFields);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *ok = actionButton(actOk, "btnOk", this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(actionButton(actCancel, "btnCancel", this));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(listBar);
    layout->addWidget(lstUserID, 1);
    layout->addLayout(buttons);

    for (TktStrEdit *edit : {txtUserID, txtPassword})
        connect(edit, &QLineEdit::textChanged, this, &TfrmLogon::UpdateActions);
    UpdateActions();
}

// Constructing the item with List as its parent appends it and makes the list its owner, so
// callers must not delete the returned pointer while treating it as their own.
QTreeWidgetItem *TfrmLogon::AddEntryItem(TktListView *List, const TConnectionEntry &Entry)
{
    auto *item = new QTreeWidgetItem(List);
    item->setText(logonColUserID, Entry.UserID);
    item->setText(logonColHost, Entry.Host);
    item->setText(logonColDatabase, Entry.Database);
    item->setText(logonColSchema, Entry.Schema);
    item->setText(logonColPort, Entry.Port);
    item->setText(logonColPassword, Entry.Password);
    item->setText(logonColKey, Entry.Key);
    return item;
}

TLogonValues TfrmLogon::Values() const
{
    return {txtHost->text(), txtPort->text(), txtDatabase->text(), txtSchema->text(), txtUserID->text(),
            txtPassword->text()};
}

void TfrmLogon::SetValues(const TLogonValues &Values)
{
    txtHost->setText(Values.Host);
    txtPort->setText(Values.Port);
    txtDatabase->setText(Values.DBName);
    txtSchema->setText(Values.Schema);
    txtUserID->setText(Values.UserID);
    txtPassword->setText(Values.Password);
}

// The inverse of AddEntryItem. The braces follow the member order of TConnectionEntry, with the
// key first and the password last, which differs from the order of the columns.
TConnectionEntry TfrmLogon::ItemEntry(const QTreeWidgetItem *Item)
{
    return {Item->text(logonColKey),      Item->text(logonColUserID), Item->text(logonColHost),
            Item->text(logonColDatabase), Item->text(logonColSchema), Item->text(logonColPort),
            Item->text(logonColPassword)};
}

bool TfrmLogon::ShowLogon(const TLogonValues &Values, bool AutoPass)
{
    return ShowWindow(Values.Host, Values.Port, Values.DBName, Values.Schema, Values.UserID, Values.Password, AutoPass);
}

// A variable that is set but blank counts as not set. Schema and Password are left empty.
TLogonValues TfrmLogon::LocalServerDefaults()
{
    const auto env = [](const char *name, const QString &fallback) {
        const QString value = qEnvironmentVariable(name).trimmed();
        return value.isEmpty() ? fallback : value;
    };
    QString login;
    // getpwuid returns null when the effective user has no passwd entry; the user ID then stays
    // empty unless PGUSER names one.
    if (const passwd *pw = ::getpwuid(::geteuid()))
        login = QString::fromLocal8Bit(pw->pw_name);
    TLogonValues v;
    v.Host = env("PGHOST", QString());
    v.Port = env("PGPORT", QStringLiteral("5432"));
    v.UserID = env("PGUSER", login);
    v.DBName = env("PGDATABASE", QStringLiteral("postgres"));
    return v;
}

// Each round builds a new dialog, and only values, fromArguments and autoPass pass from one to the
// next. A round ends in one of three ways: a logon returns true, an end without a stored failure
// returns false, and a stored failure is reported and leads to another round, except that EAbort
// returns false at once. After the first failure autoPass is off, so the dialog is shown from then
// on.
bool TfrmLogon::ShowWindow(const QString &Host, const QString &Port, const QString &DBName, const QString &Schema,
                           const QString &UserID, const QString &Password, bool AutoPass)
{
    TLogonValues values = trimmedValues(Host, Port, DBName, Schema, UserID, Password);
    bool fromArguments = !UserID.isEmpty();
    bool autoPass = AutoPass;
    // Each round is one showing of the dialog; a refused logon starts the next one with
    // the values as they stood.
    for (;;) {
        TfrmLogon dialog(frmMain);
        dialog.FLogonOnOk = true;
        if (fromArguments) {
            dialog.SetValues(values);
        } else {
            // Before the first logon the fields show where an empty logon goes.
            const TLogonValues last = LastLogonValues();
            dialog.SetValues(last.UserID.isEmpty() ? LocalServerDefaults() : last);
        }
        // This must follow SetValues, because the list is compared with the fields and a matching
        // entry puts its password into the form. An automatic logon can in this way use a
        // registered password.
        dialog.LoadConnectionList();
        dialog.LoadLayout();
        bool loggedOn = false;
        if (autoPass) {
            // A port no server can have is refused before connecting, as the dialog does.
            const QString problem = dialog.txtPort->text().isEmpty() ? QString() : PortRangeProblem(dialog.txtPort->text());
            if (!problem.isEmpty()) {
                ShowMessageBox(problem, MB_ICONWARNING);
                values = dialog.Values();
                fromArguments = true;
                autoPass = false;
                continue;
            }
            loggedOn = dialog.RunLogon();
        } else {
            dialog.CentreOnFrame();
            // The logon happens inside exec: OK leads through AcceptFields to RunLogon, and
            // Accepted means that the connection window exists.
            loggedOn = dialog.exec() == QDialog::Accepted;
        }
        if (loggedOn) {
            try {
                dialog.SaveConnectionList(true);
            } catch (...) {
                // The connection stands; only the list could not be written.
                ShowCurrentException();
            }
            return true;
        }
        // No stored failure means that the user cancelled, either before or during the attempt.
        if (!dialog.FFailure)
            return false;
        // The values are read back from the dialog, since the user may have edited them and the
        // dialog is destroyed when the round ends.
        values = dialog.Values();
        fromArguments = true;
        autoPass = false;
        try {
            // Rethrowing the stored exception lets the handlers sort it by type, outside the
            // dialog's event loop.
            std::rethrow_exception(dialog.FFailure);
        } catch (const ELoginTimeout &) {
            // The time-out was told; the user may correct the server or try again.
        } catch (const EAbort &) {
            return false;
        } catch (...) {
            ShowCurrentException();
        }
    }
}

// Exceptions do not leave the connection attempt: they are kept in FFailure for ShowWindow to
// report once the dialog has closed. The layout is saved first, so the size is remembered even
// when the logon is refused.
bool TfrmLogon::RunLogon()
{
    SaveLayout();
    // A copy is taken before the attempt, since events may be handled while it runs.
    const TLogonValues v = Values();
    FFailure = nullptr;
    FCancelled = false;
    // Only a shown dialog takes input while it waits; without it the connection window's
    // own waiting keeps the frame painting.
    TDBWaitHook waiting;
    if (isVisible()) {
        // Handling events here is what lets a click on Cancel reach reject(), which sets
        // FCancelled; the hook then returns that flag to the waiting code.
        waiting = [this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return FCancelled;
        };
    }
    // The controls are locked before the attempt because the hook handles events: a second OK
    // would otherwise start another logon inside this one.
    SetConnecting(true);
    // The guard unlocks the dialog on both the normal and the exceptional way out.
    const auto idle = qScopeGuard([this] { SetConnecting(false); });
    try {
        TfrmObject::Create(frmMain, v.Host, v.Port, v.DBName, v.Schema, v.UserID, v.Password, waiting);
        return true;
    } catch (...) {
        // Whatever the attempt ended with after Cancel, the user gave it up.
        if (!FCancelled)
            FFailure = std::current_exception();
        return false;
    }
}

// Without FLogonOnOk, valid fields alone close the dialog with Accepted. After a failed logon it
// closes with Rejected, and ShowWindow tells this from a plain Cancel by FFailure.
void TfrmLogon::AcceptFields()
{
    if (!ValidateFields())
        return;
    if (!FLogonOnOk || RunLogon())
        accept();
    else
        done(QDialog::Rejected);
}

// While FConnecting is set, RunLogon is still on the call stack, so only the flag is raised here.
// AcceptFields closes the dialog after RunLogon has returned.
void TfrmLogon::reject()
{
    // Cancel while connecting gives the attempt up; the dialog closes when it has ended.
    if (FConnecting)
        FCancelled = true;
    else
        QDialog::reject();
}

// actCancel is left out of the list on purpose: disabled, it could no longer reach reject().
// Switching off enables the listed actions wholesale, and UpdateActions then narrows them to what
// the selection and the user ID allow. FConnecting must be cleared before that call, because
// UpdateActions returns at once while it is set.
void TfrmLogon::SetConnecting(bool On)
{
    FConnecting = On;
    for (QWidget *w : std::initializer_list<QWidget *>{txtUserID, txtPassword, txtDatabase, txtHost, txtPort,
                                                       txtSchema, chkSave, lstUserID})
        w->setEnabled(!On);
    for (QAction *a : {actOk, actUp, actDown, actDel, actImport})
        a->setEnabled(!On);
    if (!On)
        UpdateActions();
}

// Without a parent the position is left alone. For a frame centred at (960, 540) and a dialog of
// 560 by 440, the top left corner goes to (680, 320).
void TfrmLogon::CentreOnFrame()
{
    const QWidget *frame = parentWidget() ? parentWidget()->window() : nullptr;
    if (!frame)
        return;
    QRect area = frame->frameGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

// Does nothing during an attempt, so that a changed field cannot enable what SetConnecting has
// locked.
void TfrmLogon::UpdateActions()
{
    if (FConnecting)
        return;
    // No password is needed where the server trusts the socket or the user, or libpq
    // finds one in .pgpass.
    actOk->setEnabled(!txtUserID->text().isEmpty());
    QTreeWidgetItem *item = lstUserID->currentItem();
    // An item can be current without being selected, so both are required. With three entries,
    // index 0 can only move down, index 2 only up, and index 1 both ways.
    const bool selected = item && item->isSelected();
    const int index = selected ? lstUserID->indexOfTopLevelItem(item) : -1;
    actUp->setEnabled(selected && index > 0);
    actDown->setEnabled(selected && index < lstUserID->topLevelItemCount() - 1);
    actDel->setEnabled(selected);
}

// The trimmed text is written back into the fields, because RunLogon and SaveConnectionList read
// it from there.
bool TfrmLogon::ValidateFields()
{
    for (TktStrEdit *edit : {txtUserID, txtPassword, txtDatabase, txtHost, static_cast<TktStrEdit *>(txtPort), txtSchema})
        edit->setText(edit->text().trimmed());
    // The order decides which missing field is reported first. Host, port, schema and password may
    // stay empty.
    const struct {
        TktStrEdit *Field;
        const char *Name;
    } required[] = {
        {txtUserID, "ユーザー名"},
        {txtDatabase, "データベース"},
    };
    for (const auto &r : required) {
        if (r.Field->text().isEmpty()) {
            ShowMessageBoxFmt(QStringLiteral("%sを入力して下さい。"), {QString::fromUtf8(r.Name)}, MB_ICONWARNING);
            r.Field->setFocus();
            return false;
        }
    }
    // An empty server or port is libpq's own default: the local socket, PGPORT or 5432.
    const QString problem = txtPort->text().isEmpty() ? QString() : PortRangeProblem(txtPort->text());
    if (!problem.isEmpty()) {
        ShowMessageBox(problem, MB_ICONWARNING);
        txtPort->setFocus();
        return false;
    }
    return true;
}

void TfrmLogon::actOkExecute()
{
    AcceptFields();
}

// ---- The registered connections ---------------------------------------------------------

void TfrmLogon::LoadConnectionList()
{
    static bool located = false;
    if (!located) {
        // Set before the call, so the search runs at most once per process, even if it throws.
        located = true;
        FindPostgreSQLLocation();
    }
    // With signals on, clearing the list could run lstUserIDSelect and overwrite the fields that
    // ShowWindow has just filled. UpdateActions is therefore called by hand at the end.
    const QSignalBlocker block(lstUserID);
    lstUserID->clear();
    // Taken before the loop, so a password filled in on the way does not alter what later entries
    // are compared with. If several entries match, the last one's password stays.
    const TLogonValues current = Values();
    for (const TConnectionEntry &e : LoadConnectionEntries()) {
        AddEntryItem(lstUserID, e);
        if (EntryMatches(e, current))
            txtPassword->setText(e.Password);
    }
    UpdateActions();
}

// Writes up to three things: the last used values when WithLastUsed is set, the order of the list,
// and, when chkSave is ticked, the entry for the current fields. With WithLastUsed false an
// existing entry can be updated but none is added, which is how actImportExecute uses it.
void TfrmLogon::SaveConnectionList(bool WithLastUsed)
{
    const TLogonValues v = Values();
    TktRegistry reg;
    reg.OpenKey(ConnectionListKey(), true);
    if (WithLastUsed) {
        reg.WriteString(QStringLiteral("UserID"), v.UserID);
        reg.WriteString(QStringLiteral("Database"), v.DBName);
        reg.WriteString(QStringLiteral("Host"), v.Host);
        reg.WriteString(QStringLiteral("Port"), v.Port);
        reg.WriteString(QStringLiteral("Schema"), v.Schema);
    }
    QStringList keys;
    QTreeWidgetItem *match = nullptr;
    for (int i = 0; i < lstUserID->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstUserID->topLevelItem(i);
        keys.append(item->text(logonColKey));
        if (!match && EntryMatches(ItemEntry(item), v))
            match = item;
    }
    // The keys are gathered from top to bottom, so this is where an order made with MoveItem
    // becomes lasting; MoveItem itself changes only the list on screen.
    reg.WriteString(QStringLiteral("Sort"), SortText(keys));
    // Read while the list's key is still open; the names are needed below to choose a key name for
    // a new entry.
    const QStringList subKeys = reg.GetKeyNames();
    reg.CloseKey();
    if (!chkSave->isChecked())
        return;
    // For a registered connection only the password is rewritten. The first match in list order is
    // the one updated.
    if (match) {
        reg.OpenKey(ConnectionListKey() + QLatin1Char('\\') + match->text(logonColKey), true);
        reg.WriteString(QStringLiteral("Password"), ScramblePassword(v.Password));
    } else if (WithLastUsed) {
        // The new entry is not added to Sort: the next load shows it last.
        reg.OpenKey(ConnectionListKey() + QLatin1Char('\\') + NewEntryKeyName(subKeys), true);
        // The entry's Key member is passed empty, since the name of the opened key already
        // identifies it.
        WriteConnectionEntry(reg, {QString(), v.UserID, v.Host, v.DBName, v.Schema, v.Port, v.Password});
    }
    reg.CloseKey();
}

// Clearing the selection leaves the fields as they are; selecting an item replaces all six,
// including anything typed before.
void TfrmLogon::lstUserIDSelect()
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (item && item->isSelected())
        SetValues(EntryLogonValues(ItemEntry(item)));
    UpdateActions();
}

// A target beyond either end is ignored. Moving index 0 of three by 1 takes the item out, leaves
// two, and inserts it at index 1, so the target needs no correction after the removal.
void TfrmLogon::MoveItem(int Delta)
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (!item)
        return;
    const int from = lstUserID->indexOfTopLevelItem(item);
    const int to = from + Delta;
    if (to < 0 || to >= lstUserID->topLevelItemCount())
        return;
    {
        // Taking the item out changes the current item, which would otherwise load a neighbour's
        // entry into the fields. The moved item is made current and selected again before signals
        // return.
        const QSignalBlocker block(lstUserID);
        lstUserID->takeTopLevelItem(from);
        lstUserID->insertTopLevelItem(to, item);
        lstUserID->setCurrentItem(item);
        item->setSelected(true);
    }
    lstUserID->setFocus();
    UpdateActions();
}

void TfrmLogon::actUpExecute()
{
    MoveItem(-1);
}

void TfrmLogon::actDownExecute()
{
    MoveItem(1);
}

// The stored entry goes as soon as the action runs, without waiting for a logon, and its item
// follows. Sort is not touched here; SaveConnectionList builds it from the items that remain.
void TfrmLogon::actDelExecute()
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (!item || !item->isSelected())
        return;
    TktRegistry reg;
    if (reg.OpenKey(ConnectionListKey(), false)) {
        reg.DeleteKey(item->text(logonColKey));
        reg.CloseKey();
    }
    delete item;
    UpdateActions();
}

// Saves the list before importing, because LoadConnectionList clears it and would lose an order
// not yet written. chkSave is ticked for the duration so that the current password is stored with
// a matching entry, and the guard puts the user's choice back even if an exception passes through.
void TfrmLogon::actImportExecute()
{
    const bool save = chkSave->isChecked();
    chkSave->setChecked(true);
    const auto restore = qScopeGuard([this, save] { chkSave->setChecked(save); });
    SaveConnectionList(false);
    LoadConnectionList();
    try {
        // The import adds to the stored entries, so the list is read again when something was
        // imported. An EAbort ends the action without a message.
        if (TfrmConnection::ShowWindow(lstUserID))
            LoadConnectionList();
    } catch (const EAbort &) {
    }
}

// Enter in the list logs on with the field values, and Delete removes the selected entry.
// Returning true ends the key's handling here, so the list does not get it as well; other keys go
// on as usual.
bool TfrmLogon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstUserID && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            AcceptFields();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            actDelExecute();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The current size is passed as the fallback, so with nothing stored the constructor's 560 by 440
// stays.
void TfrmLogon::LoadLayout()
{
    TktRegistry reg;
    reg.OpenKey(logonLayoutKey(), true);
    resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
}

// RunLogon calls this before connecting, so closing the dialog with Cancel does not by itself
// store a changed size.
void TfrmLogon::SaveLayout()
{
    TktRegistry reg;
    reg.OpenKey(logonLayoutKey(), true);
    reg.WriteInteger(QStringLiteral("Width"), width());
    reg.WriteInteger(QStringLiteral("Height"), height());
}
