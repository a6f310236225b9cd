// The grant window's building, reads, run and revoke.
#include "security/fgrant.h"

#include "connection/fobject.h"
#include "connection/objlistitem.h"
#include "controls/ktchklst.h"
#include "controls/ktcomctrls.h"
#include "controls/listkeys.h"
#include "controls/rdatautil.h"
#include "controls/selectedrows.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktdbform.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/looptally.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "relations/fobjeditor.h"
#include "security/objpriv.h"

#include <QMdiSubWindow>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Shows which privileges the objects selected in the object list hold, and grants or revokes them.
// Activation collects the selection into FItems, reads what each object grants into its Held map,
// and fills the granted rows and the check lines from there. Choosing a grantee loads FLoaded, the
// baseline a run compares with the boxes to find its statements. Rows and runs name an object by
// its index in FItems, so the order of that list ties the parts together. A grant run ends by
// reading the server again.
enum TGrantedCol { gcGrantee, gcWord, gcOption, gcObject, gcArgs };
constexpr int ObjectIndexRole = Qt::UserRole;

QWidget *Titled(const QString &Title, QWidget *Content)
{
    auto *pane = new QWidget;
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(Title, pane));
    layout->addWidget(Content, 1);
    return pane;
}

} // namespace

// The caption is also the window's identity: Create looks for an open window by this very text, so
// the title set in the constructor has to come from here too.
QString TfrmGrant::CaptionOf(TfrmObject *AOwner)
{
    auto param = [AOwner](const char *Key) { return AOwner->ConnectionParam(QString::fromLatin1(Key)); };
    return u"権限付与 - "_s
        + RecParamCaption(MakeRecParam(param("Server"), param("Database"), param("MetaDefSchema"), param("Port"),
                                       param("User_Name"), param("Password")),
                          0);
}

QWidget *TfrmGrant::Create(TfrmObject *AOwner)
{
    // The window works on the list's selection, so with nothing selected there is nothing to open.
    if (!AOwner || AOwner->SelectedObjectCount() == 0)
        return nullptr;
    // An open window for the same connection ends the call by exception instead of a null result;
    // the registered opener catches the EAbort.
    if (frmMain && frmMain->FindWindow(staticMetaObject, CaptionOf(AOwner), true))
        Abort();
    auto *w = new TfrmGrant(AOwner);
    w->Show();
    return w;
}

// Builds the window and the user list but reads no privileges; that waits for Activated, which
// also runs whenever the user comes back. The selection signal is connected before the user list
// is filled, and its two handlers return at once while no grantee is selected.
TfrmGrant::TfrmGrant(TfrmObject *AOwner) : TktForm(AOwner)
{
    setObjectName(u"frmGrant"_s);
    SetImageIndex(91);
    actExec = Named(new QAction(u"実行(&E)"_s, this), "actExec");
    actExec->setToolTip(u"実行|権限の付与を行います。"_s);
    actExit = Named(new QAction(u"終了(&X)"_s, this), "actExit");
    actExit->setToolTip(u"終了|画面を閉じます。"_s);
    connect(actExec, &QAction::triggered, this, [this] { Compile(this); });
    connect(actExit, &QAction::triggered, this, [this] {
        if (SubWindow())
            SubWindow()->close();
        else
            close();
    });
    mnuGrant = AddMainMenu(Named(new QMenu(u"権限付与(&O)"_s, this), "mnuGrant"));
    mnuGrant->addAction(actExec);
    tolCmd = Named(new QToolBar(this), "tolCmd");
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolCmd->addActions({actExec, actExit});

    lstUser = Named(new TktListView(this), "lstUser");
    lstUser->setHeaderLabels({u"名前"_s, u"タイプ"_s});
    lstUser->setRootIsDecorated(false);
    lstUser->setSelectionMode(QAbstractItemView::SingleSelection);
    chkGrant = Named(new TktCheckListBox(this), "chkGrant");
    // A line reads mixed when only some of the objects hold the privilege; a click cycles
    // through mixed ("leave each object as it is") only on such a line, so that one click
    // on an empty box grants.
    chkGrant->AllowGrayed = false;
    chkGrant->addItems(GrantWindowCaptions());
    lstGrant = Named(new TktListView(this), "lstGrant");
    lstGrant->setHeaderLabels({u"権限付与先"_s, u"権限名"_s, u"GRANT"_s, u"オブジェクト名"_s, u"引数"_s});
    lstGrant->setColumnWidth(gcGrantee, 140);
    lstGrant->setColumnWidth(gcWord, 120);
    lstGrant->setColumnWidth(gcOption, 124);
    lstGrant->setColumnWidth(gcArgs, 200);
    lstGrant->setRootIsDecorated(false);
    lstGrant->setSelectionMode(QAbstractItemView::ExtendedSelection);
    popGrant = Named(new QMenu(this), "popGrant");
    popRevoke = Named(popGrant->addAction(u"権限の取消(&R)"_s), "popRevoke");
    lstGrant->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstGrant, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popGrant->popup(lstGrant->viewport()->mapToGlobal(pos)); });
    connect(popRevoke, &QAction::triggered, this, &TfrmGrant::popRevokeClick);
    // The Delete key revokes, as the pop-up item does.
    FollowListKeys(lstGrant, {}, [this] { popRevokeClick(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tolCmd);
    auto *top = new QSplitter(Qt::Horizontal);
    top->addWidget(Titled(u" ユーザー一覧"_s, lstUser));
    top->addWidget(Titled(u" 権限一覧"_s, chkGrant));
    auto *all = new QSplitter(Qt::Vertical);
    all->addWidget(top);
    all->addWidget(Titled(u" 付与済みの権限"_s, lstGrant));
    layout->addWidget(all, 1);

    qryGAll = new TDBQuery(this);
    qryGAll->setObjectName(u"qryGAll"_s);
    BindQueries();
    setWindowTitle(CaptionOf(AOwner));
    SetTaskCaption(u"権限付与"_s, AOwner);
    CreateTaskButton();
    // The enabled state is settled first, then the checks of the new grantee are loaded over it.
    connect(lstUser, &QTreeWidget::itemSelectionChanged, this, [this] {
        lstUserChange();
        lstUserClick();
    });
    connect(lstUser, &QTreeWidget::itemDoubleClicked, this, &TfrmGrant::lstUserDblClick);
    chkGrant->OnClickCheckL = [this](QObject *) { SetModified(true); };
    chkGrant->OnClickCheckR = [this](QObject *) { SetModified(true); };
    ShowUserList();
    // Polls five times a second, so the action follows the selection however it changed, including
    // when the list is cleared. Compile still checks the grantee itself, as up to 200 ms can pass
    // before the action is disabled.
    auto *timer = new QTimer(this);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, [this] { actExec->setEnabled(!SelectedGrantee().isEmpty()); });
    timer->start();
}

TfrmGrant::~TfrmGrant() = default;

TfrmObject *TfrmGrant::ConnectionOwner() const
{
    // Null when the owner form is gone or is of another class, which is why the callers test the
    // result before using it.
    return qobject_cast<TfrmObject *>(OwnerForm());
}

void TfrmGrant::LoadFormLayout()
{
    TktRegistry reg;
    if (reg.OpenKeyReadOnly(RegRoot + u"\\GUI\\GRANT"_s))
        ReadWindowSize(reg, FrameWindow());
}

void TfrmGrant::SaveFormLayout()
{
    // A window size that cannot be stored is dropped silently, so that it does not disturb the
    // caller.
    try {
        TktRegistry reg;
        if (reg.OpenKey(RegRoot + u"\\GUI\\GRANT"_s, true))
            WriteWindowSize(reg, FrameWindow());
    } catch (const std::exception &) {
    }
}

// The selection in the object list may have changed while another window was in front, so it is
// collected anew before the read. The read loads the check lines again as well. EAbort needs no
// message here, because ShowGrantList has already shown one.
void TfrmGrant::Activated()
{
    TktForm::Activated();
    try {
        CollectSelectedObjects();
        ShowGrantList();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

QString TfrmGrant::SelectedGrantee() const
{
    const QList<QTreeWidgetItem *> items = lstUser->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text(0);
}

void TfrmGrant::CollectSelectedObjects()
{
    TfrmObject *owner = ConnectionOwner();
    if (!owner)
        return;
    // From here to the next read the items have no Held entries, and the rows still shown carry
    // indexes into the former list. ShowGrantList therefore has to follow.
    FItems.clear();
    for (QTreeWidgetItem *item : owner->SelectedItems()) {
        TGrantSelection o;
        o.Type = ItemImageIndex(item);
        o.Schema = ItemSubItem(item, siSchema);
        o.Name = item->text(0);
        // Only routines take an oid from this column and only types a kind; for other objects both
        // keep their defaults. ListOid below is filled for every object and is the one statements
        // are checked against.
        if (o.Type == otProcedure || o.Type == otFunction || o.Type == otAggregate)
            o.Oid = ItemSubItem(item, siOid).toLongLong();
        if (o.Type == otType)
            o.TypeKind = ItemSubItem(item, siTypeKind);
        o.ListOid = ItemObjectOid(item);
        FItems << o;
    }
}

void TfrmGrant::ShowUserList()
{
    TfrmObject *owner = ConnectionOwner();
    if (!owner)
        return;
    lstUser->clear();
    QStringList users;
    QStringList roles;
    owner->GetUser(users, true);
    owner->GetRole(roles);
    const QString me = owner->ConnectionParam(u"User_Name"_s);
    for (const QString &user : users) {
        auto *item = new QTreeWidgetItem(lstUser, {user, u"USER"_s});
        // The number kept with the row also tells a role from a user later: lstUserDblClick opens
        // a role for 68 and a user for anything else.
        item->setData(0, Qt::UserRole, user == me ? 3 : 2);
    }
    for (const QString &role : roles) {
        auto *item = new QTreeWidgetItem(lstUser, {role, u"ROLE"_s});
        item->setData(0, Qt::UserRole, 68);
    }
    // The names are what the user chooses by: shown whole (the server's own roles are long).
    lstUser->resizeColumnToContents(0);
}

// Works in a fixed order: everything is reset, the server is read into Held, the rows and the
// enabled boxes are derived from Held and the object types, and last the selected grantee's checks
// are loaded. Throws EAbort when the read fails, after telling the user.
void TfrmGrant::ShowGrantList()
{
    TfrmObject *owner = ConnectionOwner();
    if (!owner)
        return;
    const rdata::WaitCursor wait;
    lstGrant->clear();
    // Each line starts out disabled, and the loop over the objects below enables those that apply.
    // Without the reset, a line for a kind of object no longer selected would stay open to clicks.
    for (int i = 0; i < chkGrant->count(); ++i) {
        chkGrant->SetStateL(i, Qt::Unchecked);
        chkGrant->SetStateR(i, Qt::Unchecked);
        chkGrant->SetItemEnabledL(i, false);
        chkGrant->SetItemEnabledR(i, false);
        chkGrant->SetItemGrayableL(i, false);
        chkGrant->SetItemGrayableR(i, false);
    }
    // ReadGrantRow fills Held row by row, so what an earlier read left would otherwise show as
    // still granted.
    for (TGrantSelection &o : FItems)
        o.Held.clear();
    const QString sql = GrantObjectsSQL(FItems, owner->DBVer, owner->g_bPostgresPlus);
    if (!sql.isEmpty()) {
        try {
            // The program's own reads: they begin no transaction of the user's and leave
            // nothing in one, a failed or cancelled read neither.
            const TDBConnection::TOwnReads own(qryGAll->Connection());
            // Declared after the own-reads guard and so destroyed before it: the query is closed
            // while that guard is still in force, on an exception too.
            const auto close = qScopeGuard([this] { qryGAll->Close(); });
            qryGAll->Close();
            qryGAll->SetSQL(sql);
            qryGAll->Open();
            for (; !qryGAll->Eof(); qryGAll->Next())
                ReadGrantRow(FItems, qryGAll->Fields(0)->AsInteger(), qryGAll->Fields(1)->AsString(),
                             qryGAll->Fields(2)->AsString(), qryGAll->Fields(3)->AsBoolean(),
                             qryGAll->Fields(4)->AsString());
        } catch (const std::exception &e) {
            ShowMessageBox(ExceptionMessage(e), MB_OK | MB_ICONWARNING);
            // Closing is put off to the event loop, since callers of this method are still running
            // on this window. Abort then keeps them from going on with half-read items.
            QTimer::singleShot(0, this, [this] { actExit->trigger(); });
            Abort();
        }
    }
    const QStringList &words = GrantWindowWords();
    QList<QTreeWidgetItem *> rows;
    for (int index = 0; index < FItems.size(); ++index) {
        const TGrantSelection &o = FItems.at(index);
        if (GrantSkipped(o, owner->DBVer))
            continue;
        // One row per grantee and privilege word: an object on which two grantees hold three words
        // each gives six rows. Going through the words in their fixed order skips any held word
        // the window does not offer.
        for (auto grantee = o.Held.cbegin(); grantee != o.Held.cend(); ++grantee)
            for (const QString &word : words) {
                const auto it = grantee.value().constFind(word);
                if (it == grantee.value().cend())
                    continue;
                auto *row = new QTreeWidgetItem(
                    {grantee.key(), word, it.value() ? u"YES"_s : u"NO"_s, GrantObjectText(o),
                     word == u"EXECUTE"_s ? o.Args : QString()});
                // The index stays with its row when the list is sorted, so a revoke finds the
                // object by it and not by the row's position.
                row->setData(0, ObjectIndexRole, index);
                rows << row;
            }
        // A line is enabled as soon as one of the objects takes it, so with mixed kinds selected
        // the boxes are the union of what each kind allows.
        for (int line = 0; line < words.size(); ++line)
            if (GrantLineEnabled(o.Type, line)) {
                chkGrant->SetItemEnabledL(line, true);
                chkGrant->SetItemEnabledR(line, true);
            }
    }
    lstGrant->addTopLevelItems(rows);
    lstGrant->sortItems(gcGrantee, Qt::AscendingOrder);
    // Grantees whole, as in the user list; never narrower than the column was laid out.
    const int granteeWidth = lstGrant->columnWidth(gcGrantee);
    lstGrant->resizeColumnToContents(gcGrantee);
    lstGrant->setColumnWidth(gcGrantee, std::max(granteeWidth, lstGrant->columnWidth(gcGrantee)));
    // Has to come after the loop above, because the right boxes are derived from the left ones
    // just enabled.
    lstUserChange();
    lstUserClick();
}

void TfrmGrant::lstUserClick()
{
    const QString grantee = SelectedGrantee();
    if (grantee.isEmpty() || !OwnerForm())
        return;
    // The states as loaded are kept because Compile passes them on beside the current ones; a box
    // the user left alone is then equal in both.
    FLoaded = GrantLineStates(FItems, grantee, OwnerForm()->DBVer);
    for (int i = 0; i < FLoaded.size() && i < chkGrant->count(); ++i) {
        chkGrant->SetStateL(i, Qt::CheckState(FLoaded.at(i).Left));
        chkGrant->SetStateR(i, Qt::CheckState(FLoaded.at(i).Right));
        // Only a box loaded as mixed may return to mixed. If two of three objects hold SELECT, its
        // box can go back to "leave as is"; if all or none do, it switches between on and off.
        chkGrant->SetItemGrayableL(i, FLoaded.at(i).Left == Qt::PartiallyChecked);
        chkGrant->SetItemGrayableR(i, FLoaded.at(i).Right == Qt::PartiallyChecked);
    }
    // The loaded checks become the list's saved state, and the modified mark is cleared last so
    // that loading does not count as a change by the user.
    chkGrant->Save();
    SetModified(false);
}

void TfrmGrant::lstUserChange()
{
    const QString grantee = SelectedGrantee();
    if (grantee.isEmpty())
        return;
    // PUBLIC is never given a grant option.
    for (int i = 0; i < chkGrant->count(); ++i)
        chkGrant->SetItemEnabledR(i, chkGrant->ItemEnabledL(i) && grantee != u"public"_s);
}

void TfrmGrant::lstUserDblClick()
{
    TfrmObject *owner = ConnectionOwner();
    const QList<QTreeWidgetItem *> items = lstUser->selectedItems();
    // PUBLIC is not a role of its own, so there is no editor to open for it.
    if (!owner || items.isEmpty() || items.first()->text(0) == u"public"_s)
        return;
    const int image = items.first()->data(0, Qt::UserRole).toInt();
    owner->OpenObject(image == 68 ? otRole : otOwnUser, QString(), items.first()->text(0), Option.OpenMode, false, 0,
                      -1, QString());
}

QList<TGrantLineState> TfrmGrant::CurrentStates() const
{
    QList<TGrantLineState> states;
    // One state per line in list order and in the same integers as FLoaded, because the two lists
    // are compared line by line.
    for (int i = 0; i < chkGrant->count(); ++i)
        states << TGrantLineState{int(chkGrant->StateL(i)), int(chkGrant->StateR(i))};
    return states;
}

namespace {

// An object the window read, as a statement over it must find it.
TChosenObject chosenObject(const TGrantSelection &Object)
{
    TChosenObject o;
    o.Kind = Object.Type;
    o.Schema = Object.Schema;
    o.Name = Object.Name;
    o.Args = Object.Args;
    o.Oid = Object.ListOid;
    o.Caption = GrantObjectText(Object);
    return o;
}

} // namespace

// Turns the difference between the loaded and the current boxes into statements and sends them
// object by object. Nothing is sent before the user confirms, and the window is read again
// afterwards whether the run was complete or not.
void TfrmGrant::Compile(QObject *Sender)
{
    Q_UNUSED(Sender);
    ExitActiveControl();
    TfrmObject *owner = ConnectionOwner();
    const QString grantee = SelectedGrantee();
    if (grantee.isEmpty()) {
        ShowMessageBox(u"ユーザーを選択して下さい。"_s, MB_OK | MB_ICONWARNING);
        return;
    }
    if (!owner)
        return;
    // One list of statements per object, in the order of FItems; an object with nothing to change
    // keeps an empty list so that the indexes still match.
    const QList<QStringList> runs = GrantRunStatements(FItems, grantee, FLoaded, CurrentStates(), owner->DBVer);
    // A run that would send nothing must not report a grant.
    if (std::all_of(runs.cbegin(), runs.cend(), [](const QStringList &Run) { return Run.isEmpty(); })) {
        ShowMessageBox(u"変更箇所が見つかりませんでした。"_s, MB_OK | MB_ICONWARNING);
        return;
    }
    if (ShowMessageBox(u"権限を付与しますか？"_s, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The objects with something to send; each one's statements are sent on their own, each
    // a unit of its own inside the user's open transaction. A failure or a stop ends the run,
    // and what was granted, what failed and what was never tried is said.
    qsizetype objects = 0;
    // Only objects with statements count: five selected objects of which two change give a total
    // of 2, and the messages speak of those two.
    for (const QStringList &run : runs)
        objects += run.isEmpty() ? 0 : 1;
    TLoopTally tally(objects);
    {
        const rdata::WaitCursor wait;
        for (int i = 0; i < runs.size(); ++i) {
            if (runs.at(i).isEmpty())
                continue;
            // Escape is looked at between objects, so the statements of one object are not parted
            // by it.
            if (IsEscapePressed()) {
                tally.Stop();
                break;
            }
            if (frmMain)
                frmMain->SetLoopMessage(i + 1, int(runs.size()));
            // Each statement goes with the checks that it reaches the object the window read:
            // one its name no longer names (dropped, made anew or moved since) gets no more of
            // its grants and is named.
            try {
                for (const QString &statement : runs.at(i))
                    owner->RunOnChosen(chosenObject(FItems.at(i)), statement, TChosenEffect::Keeps);
            } catch (const ENotAsChosen &e) {
                // Caught ahead of the general handler because this case does not end the run: the
                // object's remaining statements are skipped and the next object follows.
                tally.NotAsChosen(e);
                continue;
            } catch (const std::exception &e) {
                // An exception that ends the loop as such is counted as a stop; any other is
                // recorded as the failure of this object with its message. Both leave the loop, so
                // later objects are never tried.
                if (EndsLoop(e))
                    tally.Stop();
                else
                    tally.Failed(GrantObjectText(FItems.at(i)), ExceptionMessage(e));
                break;
            }
            // Reached only when each statement of the object went through.
            tally.Done();
        }
    }
    if (frmMain)
        frmMain->SetDefMessage();
    try {
        ShowGrantList();
    } catch (const EAbort &) {
        // The read again has said why it failed; what the run did is said all the same.
    }
    if (tally.Complete())
        ShowMessageBox(u"権限を付与しました。"_s, MB_OK | MB_ICONINFORMATION);
    else
        ShowMessageBox(tally.Text({u"%1 個のオブジェクトの権限を変更しました。"_s,
                                   u"%1 個のオブジェクトは権限を変更できませんでした。"_s,
                                   u"%1 個のオブジェクトは権限を変更していません。"_s}),
                       MB_OK | MB_ICONWARNING);
}

void TfrmGrant::popRevokeClick()
{
    TfrmObject *owner = ConnectionOwner();
    // The rows chosen when asked: the question and each statement let events through, and
    // the list may be filled anew meanwhile.
    TSelectedRows rows(lstGrant);
    // A copy, because the index stored in a row belongs to the list as it is now, and FItems may
    // be collected anew while the question is open.
    const QList<TGrantSelection> objects = FItems;
    if (!owner || rows.isEmpty())
        return;
    bool cascade = false;
    if (!AskRevokeObjectPrivileges(cascade))
        return;
    // A failure or a stop ends the run; what was revoked, what failed and what was never
    // tried is said.
    TLoopTally tally(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (IsEscapePressed()) {
            tally.Stop();
            break;
        }
        const QTreeWidgetItem *row = rows.at(i);
        const int objectIndex = row->data(0, ObjectIndexRole).toInt();
        const TGrantSelection &o = objects.at(objectIndex);
        const QString grantee = row->text(gcGrantee);
        try {
            TChosenObject chosen = chosenObject(o);
            // The same object can occur in several rows, one per grantee, so the grantee is added
            // to tell them apart in messages.
            chosen.Caption += u" "_s + grantee;
            // The word comes from the row and the object from the copied list, giving "REVOKE word
            // ON object FROM grantee", with CASCADE at the end if it was chosen. CASCADE also
            // takes back what the grantee passed on to others; without it the server refuses when
            // such grants exist.
            owner->RunOnChosen(chosen,
                               u"REVOKE "_s + row->text(gcWord).trimmed() + u" ON "_s + GrantClause(o) + u" FROM "_s
                                   + (grantee == u"public"_s ? QuoteIdent(grantee) : QuoteCatalogName(grantee))
                                   + (cascade ? u" CASCADE"_s : QString()),
                               TChosenEffect::Keeps);
        } catch (const ENotAsChosen &e) {
            tally.NotAsChosen(e);
            continue;
        } catch (const std::exception &e) {
            // For a single row the error itself is shown and the method returns, without a summary
            // or a new read; with several rows the tally reports it.
            if (rows.size() == 1) {
                ShowException(e);
                return;
            }
            if (EndsLoop(e))
                tally.Stop();
            else
                tally.Failed(GrantObjectText(o) + u" "_s + grantee, ExceptionMessage(e));
            break;
        }
        // The row leaves the list only after its REVOKE went through, so rows that failed or were
        // not tried remain.
        tally.Done();
        rows.Remove(i);
    }
    try {
        ShowGrantList();
    } catch (const EAbort &) {
        // The read again has said why it failed; what the run did is said all the same.
    }
    if (!tally.Complete()) {
        ShowMessageBox(tally.Text({u"%1 件の権限を取り消しました。"_s, u"%1 件の権限は取り消せませんでした。"_s,
                                   u"%1 件の権限は取り消していません。"_s}),
                       MB_OK | MB_ICONWARNING);
        return;
    }
    ShowMessageBox(u"権限を取り消しました。"_s, MB_OK | MB_ICONINFORMATION);
}

void RegisterGrantWindow()
{
    RegisterFrameWindow({TfrmGrant::staticMetaObject.className(), "", "", catObjectList, -1, wgNone, 0, false, wbNone,
                         "", "", "", weAlways, okForm, 14800, "actGrant", TWindowId::None, 28});
    // The opener passes on whichever form asked. One that is not an object list becomes null in
    // the cast, and Create then opens nothing.
    RegisterWindowOpener(TfrmGrant::staticMetaObject, [](const TWindowOpenArgs &Args) {
        try {
            TfrmGrant::Create(qobject_cast<TfrmObject *>(Args.Form));
        } catch (const EAbort &) {
        }
    });
}
