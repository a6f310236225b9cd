// The database link list's window: the connection box, the two kind pages over one list,
// the load, and the actions on the selected links.
#include "schemaobj/fdblinklist.h"

#include "connection/fobject.h"
#include "connection/objscript.h"
#include "controls/ktcomctrls.h"
#include "controls/listfill.h"
#include "controls/rdatautil.h"
#include "controls/rowloop.h"
#include "controls/selectedrows.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktcaption.h"
#include "core/ktenv.h"
#include "core/ktfiles.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "core/looptally.h"
#include "platform/db/dbquery.h"
#include "platform/fileerror.h"
#include "relations/fobjeditor.h"
#include "schemaobj/fdblink.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kImage = 64;
// The base class and ListCaption have to use the same style, because Create finds an open list by
// its caption.
constexpr int kListCaptionStyle = 0;

// The list's columns: caption and width.
constexpr std::pair<const char *, int> kColumns[] = {
    {"データベースリンク名", 160}, {"所有者", 90}, {"PUBLIC", 60}, {"接続ユーザ", 90}, {"接続先データベース", 200}};

QAction *action(QObject *Parent, const char *Name, const QString &Caption, const QString &Hint)
{
    auto *a = Named(new QAction(Caption, Parent), Name);
    a->setToolTip(Hint);
    return a;
}

} // namespace

// The main window owns the list when there is one, so the list does not depend on the connection
// form for its lifetime; otherwise the connection form owns it. The controls come before the
// connection box is filled, and the closing call to cmbDBNameChange picks the connection and does
// the first load, which needs both.
TfrmDBLinkList::TfrmDBLinkList(TfrmObject *AOwner)
    : TktConnForm(frmMain ? static_cast<QObject *>(frmMain) : static_cast<QObject *>(AOwner), u"DBLINKLIST"_s,
                  kListCaptionStyle, kBoxWidest)
{
    setObjectName(u"frmDBLinkList"_s);
    SetImageIndex(kImage);
    qryList = Named(new TDBQuery(this), "qryList");
    BindQueries();
    createControls();
    CreateTaskButton();
    FillConnections(AOwner);
    cmbDBNameChange();
}

TfrmDBLinkList::~TfrmDBLinkList() = default;

QString TfrmDBLinkList::ListCaption(const TktDBForm *Form)
{
    // The text serves as window title in Reload and as search key in Create, so the two must go on
    // calling this one method. Without a form just the fixed part is left.
    return u"データベースリンク情報 - "_s + (Form ? RecParamCaption(Form->RecParam(), kListCaptionStyle) : QString());
}

TfrmDBLinkList *TfrmDBLinkList::Create(TfrmObject *AOwner)
{
    // A list already open for this connection ends the call with Abort, so a caller gets a pointer
    // back just for a window made here.
    if (frmMain && frmMain->FindWindow(staticMetaObject, ListCaption(AOwner), true))
        Abort();
    auto *list = new TfrmDBLinkList(AOwner);
    list->Show();
    return list;
}

void TfrmDBLinkList::createControls()
{
    actNew = action(this, "actNew", u"新規(&N)"_s, u"新しいデータベースリンクを作成します。"_s);
    actOpen = action(this, "actOpen", u"開く(&O)"_s, u"選択中のデータベースリンクを開きます。"_s);
    actScript = action(this, "actScript", u"スクリプト出力(&S)"_s, u"選択したオブジェクトのスクリプトを出力します。"_s);
    actDelete = action(this, "actDelete", u"削除(&D)"_s, u"選択中のオブジェクトを削除します。"_s);
    actRefresh = action(this, "actRefresh", u"最新(&R)"_s, u"リストの内容を最新の状態に変更します。"_s);
    actExit = action(this, "actExit", u"終了(&X)"_s, u"画面を閉じます。"_s);
    // Each action tells the user of its own failure; the event loop hears of none.
    const auto guarded = [this](void (TfrmDBLinkList::*Handler)()) {
        // The handler pointer is captured by value because the returned lambda outlives this call:
        // it is kept by the connection.
        return [this, Handler] {
            try {
                (this->*Handler)();
            } catch (...) {
                ShowCurrentException();
            }
        };
    };
    connect(actNew, &QAction::triggered, this, guarded(&TfrmDBLinkList::actNewExecute));
    connect(actOpen, &QAction::triggered, this, guarded(&TfrmDBLinkList::actOpenExecute));
    connect(actScript, &QAction::triggered, this, guarded(&TfrmDBLinkList::actScriptExecute));
    connect(actDelete, &QAction::triggered, this, guarded(&TfrmDBLinkList::actDeleteExecute));
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    connect(actExit, &QAction::triggered, this, [this] {
        // Inside the main window the form sits in a sub-window, and closing that frame takes the
        // form with it; a form standing alone closes itself.
        if (SubWindow())
            SubWindow()->close();
        else
            close();
    });
    mnuDBLink = AddMainMenu(Named(new QMenu(u"データベースリンク情報(&L)"_s, this), "mnuDBLink"));
    mnuDBLink->addActions({actNew, actOpen, actScript, actDelete});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tolCmd = Named(new QToolBar(this), "tolCmd");
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tolCmd->addActions({actNew, actOpen, actDelete, actRefresh, actExit});
    tolCmd->addSeparator();
    tolCmd->addWidget(pnlName);
    layout->addWidget(tolCmd);

    pagDBLinkList = Named(new QTabWidget(this), "pagDBLinkList");
    tabOci = Named(new QWidget, "tabOci");
    tabLibpq = Named(new QWidget, "tabLibpq");
    // Both pages need a layout from the start, because pagDBLinkListChange adds the list to the
    // layout of whichever page comes to the front.
    for (QWidget *tab : {tabOci, tabLibpq})
        new QVBoxLayout(tab);
    pagDBLinkList->addTab(tabOci, u"OCI DBリンク"_s);
    pagDBLinkList->addTab(tabLibpq, u"libpq DBリンク"_s);
    layout->addWidget(pagDBLinkList);

    // There is one list for both pages. It begins on the OCI page, the first tab, and moves with
    // the page change.
    lstObject = Named(new TktListView(tabOci), "lstObject");
    lstObject->setRootIsDecorated(false);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstObject->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    tabOci->layout()->addWidget(lstObject);
    // Two filters are needed: the keys arrive at the list itself, the resize at its viewport.
    lstObject->installEventFilter(this);
    lstObject->viewport()->installEventFilter(this);
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, guarded(&TfrmDBLinkList::actOpenExecute));
    connect(lstObject, &QTreeWidget::itemSelectionChanged, this, &TfrmDBLinkList::UpdateActions);
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { mnuDBLink->popup(lstObject->viewport()->mapToGlobal(At)); });
    // This is connected after the tabs and the list are made. QTabWidget emits currentChanged when
    // its first tab is added, and the handler would then reload a list that does not exist yet.
    connect(pagDBLinkList, &QTabWidget::currentChanged, this, [this](int) { pagDBLinkListChange(); });
    UpdateActions();
}

bool TfrmDBLinkList::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lstObject && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Going through the action keeps its enabled state in force: trigger does nothing on a
            // disabled action, so Enter or Delete without a selection has no effect. The key is
            // consumed either way.
            actOpen->trigger();
            return true;
        }
        if (key == Qt::Key_Delete) {
            actDelete->trigger();
            return true;
        }
    }
    if (Watched == lstObject->viewport() && Event->type() == QEvent::Resize)
        resizeLastColumn();
    return TktForm::eventFilter(Watched, Event);
}

void TfrmDBLinkList::resizeLastColumn()
{
    // Reload takes the columns away and puts them back, and a resize can come before the first
    // load; there is then no last column to fit.
    if (lstObject->columnCount() != 5)
        return;
    int width = lstObject->width();
    for (int i = 0; i < 4; ++i)
        width -= lstObject->columnWidth(i);
    // The last column gets what the other four leave, less 24. At the starting widths these take
    // 160 + 90 + 60 + 90 = 400, so a list 700 wide gives 276, and one 420 wide would give -4,
    // which becomes 1.
    width -= 24;
    lstObject->setColumnWidth(4, width > 0 ? width : 1);
}

// ---- State ------------------------------------------------------------------------------

TfrmObject *TfrmDBLinkList::connection() const
{
    return qobject_cast<TfrmObject *>(OwnerForm());
}

TDbLinkKind TfrmDBLinkList::ActiveKind() const
{
    // The page in front decides the kind, for the list query as well as for the editors opened
    // from it. It is therefore also the kind of the rows shown, as each page change reloads the
    // list.
    return pagDBLinkList->currentWidget() == tabLibpq ? ptLibpq : ptOci;
}

void TfrmDBLinkList::UpdateActions()
{
    // New and refresh need no row and stay enabled; the other three work on the selection.
    const bool any = !lstObject->selectedItems().isEmpty();
    for (QAction *a : {actOpen, actScript, actDelete})
        a->setEnabled(any);
}

void TfrmDBLinkList::cmbDBNameChange()
{
    // A box item without a connection leaves the former one in place, and the list is read again
    // in both cases.
    if (TktDBForm *form = ConnectionOfBoxItem(cmbDBName, cmbDBName->currentIndex()))
        SetOwnerForm(form);
    Reload(this);
}

void TfrmDBLinkList::pagDBLinkListChange()
{
    QWidget *page = pagDBLinkList->currentWidget();
    // The one list is moved to the page now in front. Qt hides a widget when its parent changes,
    // so it has to be shown again, and its rows are of the other kind until the reload.
    lstObject->setParent(page);
    page->layout()->addWidget(lstObject);
    lstObject->show();
    Reload(this);
}

// ---- Load -------------------------------------------------------------------------------

void TfrmDBLinkList::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    const rdata::WaitCursor wait;
    // This runs on each way out, also without a connection or after a failed query. The actions
    // are updated at the end because clearing the list has taken the selection away.
    const auto done = qScopeGuard([this] {
        qryList->Close();
        if (frmMain)
            frmMain->SetDefMessage();
        UpdateActions();
    });
    setWindowTitle(ListCaption(OwnerForm()));
    SetTaskCaption(u"データベースリンク情報"_s, OwnerForm());
    lstObject->clear();
    // The columns are dropped and built anew from kColumns, so a reload also resets widths the
    // user has changed.
    lstObject->setColumnCount(0);
    QStringList headers;
    for (const auto &[title, width] : kColumns)
        headers << QString::fromUtf8(title);
    lstObject->setHeaderLabels(headers);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        lstObject->setColumnWidth(i, kColumns[i].second);
    // The last column's width from the table is replaced by the room left in the window.
    resizeLastColumn();
    // Without a connection the list stays empty but keeps its title and headers.
    if (!OwnerForm())
        return;
    qryList->Close();
    // The query is closed before its text changes, since the kind may differ from the last load.
    qryList->SetSQL(DBLinkKindListSQL(ActiveKind()));
    qryList->Open();
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    {
        // The block ends the filler's life before the list is sorted.
        TListRowFiller rows(lstObject);
        // Escape ends the reading early; the rows read so far stay in the list.
        for (; !qryList->Eof() && !IsEscapePressed(); qryList->Next()) {
            // The order of the cells is relied on elsewhere: the actions take the name from column
            // 0, the owner from column 1, and the PUBLIC flag by comparing column 2 with "True".
            // Changing that text means changing those comparisons too.
            auto *item = new QTreeWidgetItem(
                {qryList->Fields(0)->AsString(), qryList->Fields(1)->AsString(),
                 qryList->Fields(2)->AsBoolean() ? u"True"_s : u"False"_s, qryList->Fields(3)->AsString(),
                 qryList->Fields(4)->AsString()});
            // The OID is kept beside the name so that LinkObject can tell this link from a later
            // one of the same name.
            item->setData(0, OidRole, qryList->Fields(5)->AsLargeInt());
            item->setData(0, KindRole, qryList->Fields(6)->AsInteger());
            rows.Add(item);
        }
    }
    lstObject->Sort();
}

// ---- Actions ----------------------------------------------------------------------------

void TfrmDBLinkList::actNewExecute()
{
    TfrmObject *owner = connection();
    if (!owner)
        return;
    // The new link belongs to the connected user, the one owner the editor's Validate accepts for
    // a compile. It starts as private and with the kind of the page in front.
    TfrmDBLink::Create(owner, owner->ConnectionParam(u"User_Name"_s), QString(), ActiveKind(), false, omDefine);
}

void TfrmDBLinkList::actOpenExecute()
{
    TfrmObject *owner = connection();
    // Copies of the rows: each link's window reads the server, and the list may be read
    // again meanwhile.
    TSelectedRows rows(lstObject);
    if (!owner || rows.isEmpty())
        return;
    // A link its name no longer names (dropped, or dropped and made anew, since the list was
    // read) is named instead; a link whose window was open is in front now.
    OpenSelectedRows(rows, [&](QTreeWidgetItem *item) {
        // A window brought forward counts as done and the row returns true, while any other silent
        // abort returns false. Other exceptions are not caught here and reach the guarded wrapper
        // of the action.
        try {
            owner->ReadChosen(LinkObject(item), [&] {
                TfrmDBLink::Create(owner, item->text(1), item->text(0), ActiveKind(), item->text(2) == u"True"_s,
                                   Option.OpenMode);
            });
        } catch (const EBroughtForward &) {
        } catch (const EAbort &) {
            return false;
        }
        return true;
    });
}

void TfrmDBLinkList::actScriptExecute()
{
    TfrmObject *owner = connection();
    TSelectedRows rows(lstObject);
    if (!owner || rows.isEmpty())
        return;
    QString path, nameTable;
    // Nothing has been opened or written when the dialog is cancelled.
    if (!ShowScriptOptionDialog(owner, path, nameTable))
        return;
    const rdata::WaitCursor wait;
    const TScriptOption &option = ScriptOption;
    TScriptFiles files(option.SameName);
    QStringList unwritten;
    // A row returns false when its link is put among the unwritten ones and true otherwise, also
    // after an error that merely skips it. The count that comes back goes into the closing message
    // together with the unwritten names.
    const qsizetype taken = ForSelectedRows(rows, [&](QTreeWidgetItem *item) {
        // The script is made first and its file opened only when there is something to
        // write: a link its name no longer names must not write another's.
        TScriptText script;
        try {
            owner->ReadChosen(LinkObject(item), [&] {
                // The editor's script ends in the silent abort.
                try {
                    // The abort is swallowed inside the inner function, so for ReadChosen the
                    // reading ends normally. Caught further out it would land in the catch-all and
                    // the finished script would be lost.
                    TfrmDBLink::GetScript(owner, item->text(1), item->text(0), ActiveKind(),
                                          item->text(2) == u"True"_s, script);
                } catch (const EAbort &) {
                }
            });
        } catch (const ENotAsChosen &e) {
            // The message shows what the name stands for now: "A → B" when the server gives
            // another name, and "A" alone when there is none.
            unwritten << e.Name + (e.Now.isEmpty() ? QString() : u" → "_s + e.Now);
            return false;
        } catch (...) {
            // A link that fails adds nothing; the others go on.
            return true;
        }
        // An empty script means the editor did not find the link. It is reported by its name in
        // the list and no file is opened for it.
        if (script.data().isEmpty()) {
            unwritten << item->text(0);
            return false;
        }
        // With one script for all, each link gets the same file name and files.Open is asked for
        // it again. Otherwise path is put directly before the folder or file name, so it has to
        // end in a separator: "out/" and a link whose path part is SALES give "out/SALES.SQL".
        const QString fileName =
            option.OneScript ? path
                             : path + (option.Dir ? GetObjTypeName(otDBLink) + u"/"_s : QString())
                                   + ScriptPathPart(item->text(0)) + u".SQL"_s;
        QIODevice &file = files.Open(fileName);
        // A short write, as on a full disk, is an error too. It is thrown outside the try block
        // above, so it is not passed over like a link that could not be read.
        if (file.write(script.data()) != script.data().size())
            throw EFileError(file.errorString());
        return true;
    });
    // The files are closed before the closing message appears, so they are complete by the time
    // the user reads it.
    files.Close();
    ShowScriptOutputEnd(rows.size(), taken, unwritten);
}

void TfrmDBLinkList::actDeleteExecute()
{
    TfrmObject *owner = connection();
    // The rows chosen when asked: the question and each statement let events through.
    TSelectedRows rows(lstObject);
    if (!owner || rows.isEmpty())
        return;
    // The check box works on a local copy, which is written back whatever the answer is; the
    // choice is thus remembered even when the user says no.
    bool ignoreErrors = Option.DelErr;
    const int answer = ShowCheckMessageBox(u"オブジェクトを削除しますか？"_s, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                           {{u"削除時のエラーを無視する"_s, &ignoreErrors}});
    Option.DelErr = ignoreErrors;
    if (answer != IDYES)
        return;
    // Each DROP goes with the checks that it reaches the row's link and no other.
    if (DropSelectedRows(rows, [&](QTreeWidgetItem *item) {
            // The name and PUBLIC flag make the statement, and the row's OID in LinkObject says
            // which link is meant. A row showing "True" gives DROP PUBLIC DATABASE LINK, any other
            // DROP DATABASE LINK.
            owner->RunOnChosen(LinkObject(item), DBLinkDropStatement(item->text(0), item->text(2) == u"True"_s),
                               TChosenEffect::Drops);
        }))
        ShowMessageBox(u"オブジェクトが削除されました。"_s, MB_OK | MB_ICONINFORMATION);
    // What was dropped is gone from the tree as well, all of it or not.
    owner->ShowTree();
}

// The result ties the name in the row to the OID it had when the list was read; opening, scripting
// and dropping all identify their link through it.
TChosenObject TfrmDBLinkList::LinkObject(const QTreeWidgetItem *Item)
{
    TChosenObject o;
    o.Kind = otDBLink;
    o.Name = Item->text(0);
    o.Oid = Item->data(0, OidRole).toLongLong();
    // The caption comes last because it is made from the fields already filled in.
    o.Caption = ChosenCaption(o);
    return o;
}
