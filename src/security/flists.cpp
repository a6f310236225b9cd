// The user, role and schema list and the tablespace list.
#include "security/flists.h"

#include "connection/fobject.h"
#include "connection/objscript.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "controls/ktflowlayout.h"
#include "controls/ktstdctl.h"
#include "controls/listfill.h"
#include "controls/listkeys.h"
#include "controls/rdatautil.h"
#include "controls/rowloop.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "core/looptally.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"
#include "platform/fileerror.h"
#include "relations/compilerun.h"
#include "security/frole.h"
#include "security/fschema.h"
#include "security/ftbs.h"
#include "security/rolesql.h"
#include "relations/fobjeditor.h"
#include "security/secobjeditor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Data kept on column 0 of every row, so that a row can be acted on without asking the server what
// it is. This one holds the object kind that the user, role and schema list reads back in its
// RowType; the tablespace list answers with a constant instead.
constexpr int TypeRole = Qt::UserRole;
// The name the server is known to have for the object. An edit changes the visible text first, so
// itemRenamed needs this copy to build the statement and to put the text back when the rename is
// refused.
constexpr int OldNameRole = Qt::UserRole + 1;
// The OID of the row's object when the list was read.
constexpr int OidRole = Qt::UserRole + 2;

// Parent owns the action. Without a hint the tool tip is left unset, and Qt then derives one from
// the caption.
QAction *NewAction(QObject *Parent, const char *Name, const QString &Caption, const QString &Hint = QString())
{
    auto *a = new QAction(Caption, Parent);
    a->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty())
        a->setToolTip(Hint);
    return a;
}

// The layout moves Control under the new panel, so the parent it was created with does not matter:
// the size box is made under the toolbar and ends up in its panel.
QWidget *Labelled(QWidget *Parent, const QString &Caption, QWidget *Control)
{
    auto *panel = new QWidget(Parent);
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(new QLabel(Caption, panel));
    layout->addWidget(Control);
    return panel;
}

// Chooses between two pieces of SQL by what the server supports. Both pieces must yield the number
// of columns that the reader of the result expects for that version.
QString VerText(int DBVer, TServerFeature Feature, const QString &From, const QString &Below)
{
    return ServerHas(Feature, DBVer) ? From : Below;
}

// The editor of a row's kind: its class and how it opens.
struct TRowEditor {
    // The ot code of the row, the class by which an already open editor is found, and the function
    // that opens a new one.
    int Code;
    const QMetaObject *Class;
    QWidget *(*Open)(TfrmObject *AOwner, const QString &ObjectName, TOpenMode OpenMode);
};

// The logged-on user's row has a code of its own for its icon but is edited as any other user, so
// two codes lead to the same editor. A new row kind needs an entry here, or its rows do not open.
const TRowEditor RowEditors[] = {
    {otUser, &TfrmUser::staticMetaObject, &TfrmUser::Create},
    {otOwnUser, &TfrmUser::staticMetaObject, &TfrmUser::Create},
    {otRole, &TfrmRole::staticMetaObject, &TfrmRole::Create},
    {otSchema, &TfrmSchema::staticMetaObject, &TfrmSchema::Create},
    {otTablespace, &TfrmTBS::staticMetaObject, &TfrmTBS::Create},
};

// Null for a code without an editor; both callers test for it.
const TRowEditor *RowEditorOf(int Code)
{
    for (const TRowEditor &e : RowEditors)
        if (e.Code == Code)
            return &e;
    return nullptr;
}

} // namespace

// ---- Shared ------------------------------------------------------------------------------

TfrmSecList::TfrmSecList(QObject *AOwner, const QString &LayoutKey)
    : TktConnForm(frmMain ? static_cast<QObject *>(frmMain) : AOwner, LayoutKey, 0, kBoxShort)
{
    // The actions and widgets both lists share. The derived constructors add the menu, the icon of
    // actNew and the layout that places pnlBar and lstObject.
    actNew = NewAction(this, "actNew", u"新規(&N)"_s);
    actOpen = NewAction(this, "actOpen", u"開く(&O)"_s);
    actScript = NewAction(this, "actScript", u"スクリプト出力(&S)"_s, u"スクリプト出力|選択したオブジェクトのスクリプトを出力します。"_s);
    actDelete = NewAction(this, "actDelete", u"削除(&D)"_s, u"選択中のオブジェクトを削除します。"_s);
    actRefresh = NewAction(this, "actRefresh", u"最新(&R)"_s, u"リストの内容を最新の状態に変更します。"_s);
    actExit = NewAction(this, "actExit", u"終了(&X)"_s);
    // actNew is missing on purpose: its icon depends on what the list creates, and each derived
    // list sets it.
    for (auto [action, image] : {std::pair{actOpen, 17}, std::pair{actScript, 18}, std::pair{actDelete, 41},
                                 std::pair{actRefresh, 16}, std::pair{actExit, 42}})
        action->setIcon(ObjectImage(image));
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(u"tolCmd"_s);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // actScript is not on the bar; the derived lists offer it in their menus.
    tolCmd->addActions({actNew, actOpen, actDelete, actRefresh, actExit});
    // The bar and its panels share a row that wraps in a narrow window, instead of hiding
    // the connection box behind the bar's overflow arrow.
    pnlBar = new QWidget(this);
    pnlBar->setObjectName(u"pnlBar"_s);
    FBarLayout = new TktFlowLayout(pnlBar);
    FBarLayout->addWidget(tolCmd);
    pnlName->setParent(pnlBar);
    AddBarPanel(pnlName);
    lstObject = new TktListView(this);
    lstObject->setObjectName(u"lstObject"_s);
    lstObject->setRootIsDecorated(false);
    lstObject->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the edit key starts a rename in place, which leaves the double click free to open the
    // row.
    lstObject->setEditTriggers(QAbstractItemView::EditKeyPressed);
    FollowListKeys(lstObject, [this] { OpenSelected(); }, [this] { DeleteSelected(); });
    qryObject = new TDBQuery(this);
    qryObject->setObjectName(u"qryObject"_s);
    connect(actOpen, &QAction::triggered, this, [this] { OpenSelected(); });
    // Deleting differs between the lists. The call is made when the action fires, long after
    // construction, so it reaches the derived list's DeleteSelected.
    connect(actDelete, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(actScript, &QAction::triggered, this, &TfrmSecList::actScriptExecute);
    connect(actRefresh, &QAction::triggered, this, [this] { Reload(this); });
    // Inside an MDI frame it is the frame that has to close; without one the form closes itself.
    connect(actExit, &QAction::triggered, this, [this] {
        if (SubWindow())
            SubWindow()->close();
        else
            close();
    });
    connect(lstObject, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
    // This signal comes for every change of a row's data, whether typed or set by code.
    // itemRenamed sorts out the real edits by FLoading, and blocks the signal for its own changes.
    connect(lstObject, &QTreeWidget::itemChanged, this, &TfrmSecList::itemRenamed);
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    // mnuList is filled in by the derived constructor, hence the test.
    connect(lstObject, &QWidget::customContextMenuRequested, this, [this] {
        if (mnuList)
            mnuList->popup(QCursor::pos());
    });
    // The selection is polled, not followed, so the actions can lag behind it by up to 200 ms.
    // DeleteSelected and actScriptExecute therefore check for an empty selection themselves.
    auto *timer = new QTimer(this);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, [this] {
        const bool selected = !lstObject->selectedItems().isEmpty();
        for (QAction *a : {actOpen, actScript, actDelete})
            a->setEnabled(selected);
    });
    timer->start();
}

// Needs FBarLayout, so it can be called only once the bar has been built. Panels line up in the
// order of the calls: toolbar, connection box, then whatever a derived list adds.
void TfrmSecList::AddBarPanel(QWidget *Panel)
{
    FBarLayout->addWidget(Panel);
}

// Looks for an open list by class and caption. The caption is put together as in
// SetCaptionFromConnection, so Word has to equal the list's CaptionWord or an open window is not
// found. Without a main window the answer is false.
bool TfrmSecList::BroughtForward(const QMetaObject &Class, const QString &Word, TfrmObject *AOwner)
{
    return frmMain && frmMain->FindWindow(Class, Word + RecParamCaption(AOwner->RecParam(), 0), true);
}

// The order matters: the connection box is filled first because cmbDBNameChange takes the
// connection from its current entry. That last call is also what loads the rows for the first
// time, with the window already shown.
QWidget *TfrmSecList::ShowOn(TfrmSecList *List, TfrmObject *AOwner)
{
    List->FillConnections(AOwner);
    List->CreateTaskButton();
    List->Show();
    List->cmbDBNameChange();
    return List;
}

// Null when no connection is set or the owner form is of another class. The methods that need a
// connection take null as nothing to do.
TfrmObject *TfrmSecList::Connection() const
{
    return qobject_cast<TfrmObject *>(OwnerForm());
}

// The window title is also the key by which BroughtForward finds the window again, so both must be
// built the same way.
void TfrmSecList::SetCaptionFromConnection()
{
    if (!OwnerForm())
        return;
    const TRecParam param = OwnerForm()->RecParam();
    setWindowTitle(CaptionWord() + RecParamCaption(param, 0));
    SetTaskCaption(CaptionWord(), OwnerForm());
}

// Moves the list to the connection chosen in the box. The owner form is set before the queries are
// bound and the rows read, because Reload asks Connection() for it. An EAbort ends the change
// without a message; other errors are shown.
void TfrmSecList::cmbDBNameChange()
{
    TktDBForm *form = ConnectionOfBoxItem(cmbDBName, cmbDBName->currentIndex());
    if (!form)
        return;
    SetOwnerForm(form);
    BindQueries();
    try {
        Reload(this);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

// Rereads the list after a change on the server; a list without a connection has nothing to
// reread.
void TfrmSecList::ServerObjectsChanged()
{
    if (!Connection())
        return;
    try {
        Reload(this);
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

// The common path of every load: caption, clearing, then the derived FillRows. The old rows are
// gone before the read starts, so a failed read does not leave outdated rows behind. Exceptions
// pass through to the caller.
void TfrmSecList::Reload(QObject *Sender)
{
    Q_UNUSED(Sender);
    TfrmObject *conn = Connection();
    if (!conn)
        return;
    const rdata::WaitCursor wait;
    SetCaptionFromConnection();
    // While this is set, itemRenamed ignores changes; otherwise filling in a row could be taken
    // for a rename. The guard resets it and closes the query on every way out, an exception
    // included.
    FLoading = true;
    const auto done = qScopeGuard([this] {
        FLoading = false;
        qryObject->Close();
    });
    lstObject->clear();
    FillRows(conn);
}

// Runs its check on qryObject, the query that also reads the list, so it must be called before the
// list's statement is opened. Without a connection the answer is false.
bool TfrmSecList::IsSuperUser()
{
    TfrmObject *conn = Connection();
    if (!conn)
        return false;
    return IsSuperUserOn(qryObject, conn->ConnectionParam(u"User_Name"_s));
}

// Describes the row's object for the checks made before it is read, renamed or dropped. The name
// is a parameter because during a rename the row already shows the new text while the server still
// knows the old name. The OID tells the object apart from another one that has taken over its
// name.
TChosenObject TfrmSecList::RowObject(const QTreeWidgetItem *Item, const QString &Name) const
{
    TChosenObject o;
    o.Kind = RowType(Item);
    o.Name = Name;
    o.Oid = Item->data(0, OidRole).toLongLong();
    o.Caption = QuoteCatalogName(Name);
    return o;
}

// Opens an editor for each selected row through ReadChosen, so that a row whose name now belongs
// to another object is not opened as if it were the one listed. The callback returns true for an
// opened row and false for one without an editor or aborted.
void TfrmSecList::OpenSelected()
{
    TfrmObject *conn = Connection();
    if (!conn)
        return;
    TSelectedRows rows(lstObject);
    OpenSelectedRows(rows, [this, conn](QTreeWidgetItem *item) {
        const TRowEditor *editor = RowEditorOf(RowType(item));
        if (!editor)
            return false;
        try {
            // EBroughtForward is caught and leads on to the return of true: a window that was
            // already open and came to the front counts as opened.
            conn->ReadChosen(RowObject(item, item->text(0)),
                             [&] { editor->Open(conn, item->text(0), Option.OpenMode); });
        } catch (const EBroughtForward &) {
        } catch (const EAbort &) {
            return false;
        }
        return true;
    });
}

// Called after a successful rename. Without an editor open on the old name there is nothing to do.
void TfrmSecList::editorFollowsRename(int Code, const QString &Old, const QString &New)
{
    TfrmObject *conn = Connection();
    const TRowEditor *kind = RowEditorOf(Code);
    if (!conn || !kind)
        return;
    TfrmSecEditor *stale = TfrmSecEditor::OpenEditorOf(*kind->Class, conn, Old);
    if (!stale)
        return;
    // The editor opened under the old name would read and compile an object that is no
    // longer there: it closes, asking first when it holds changes, and opens again on
    // the new name.
    QWidget *frame = stale->SubWindow() ? static_cast<QWidget *>(stale->SubWindow()) : stale;
    // False means that the editor stayed open, for example because its changes were to be kept. No
    // second editor is opened on the new name then.
    if (!frame->close())
        return;
    try {
        kind->Open(conn, New, Option.OpenMode);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

// Turns an edit in the name column into a rename on the server. The row ends up with the new name
// on success and the old one otherwise. The editor's turn comes later through a timer, which
// carries copies of the code and both names and not Item, since a reload in between would delete
// the row.
void TfrmSecList::itemRenamed(QTreeWidgetItem *Item, int Column)
{
    TfrmObject *conn = Connection();
    if (FLoading || Column != 0 || !conn)
        return;
    const QString old = Item->data(0, OldNameRole).toString();
    // When UseLowerName() is false the typed name is folded to lower case: "Sales" is sent as
    // "sales". Typing "SALES" over "sales" then changes nothing and ends in the branch that
    // restores the text.
    const QString name = UseLowerName() ? Item->text(0) : Item->text(0).toLower();
    const QString sql = RenameStatement(Item, old, name);
    // The setText and setData calls below would otherwise emit itemChanged and enter this method
    // again. The statement and both names are already worked out at this point.
    const QSignalBlocker block(lstObject);
    // An empty statement is how RenameStatement says that this row may not be renamed.
    if (name == old || sql.isEmpty()) {
        Item->setText(0, old);
        return;
    }
    try {
        // The statement goes with the checks that it renames the row's object and no other.
        conn->RunOnChosen(RowObject(Item, old), sql, TChosenEffect::Renames, name);
        // Shows the name as it was sent, which may differ in case from what was typed.
        Item->setText(0, name);
        // Updated only after the server took the rename, so the next edit starts from the name
        // that really exists.
        Item->setData(0, OldNameRole, name);
    } catch (const std::exception &e) {
        Item->setText(0, old);
        ShowException(e);
        return;
    }
    // Windows open and close once the list's editor has finished committing.
    QTimer::singleShot(0, this, [this, code = RowType(Item), old, name] { editorFollowsRename(code, old, name); });
}

// Writes a script for each selected row, plus its grants if wanted. Rows that could not be written
// are collected by name and reported at the end, while a file error ends the run with a message.
void TfrmSecList::actScriptExecute()
{
    TfrmObject *conn = Connection();
    TSelectedRows rows(lstObject);
    if (!conn || rows.isEmpty())
        return;
    QString path, nameTable;
    if (!ShowScriptOptionDialog(conn, path, nameTable))
        return;
    const TScriptOption &option = ScriptOption;
    // With one script for all rows the path is the file itself; otherwise it is the output folder
    // and needs its closing slash, since names are simply appended.
    if (!option.OneScript && !path.endsWith(u'/'))
        path += u'/';
    TScriptFiles files(option.SameName);
    const rdata::WaitCursor wait;
    QStringList unwritten;
    // The rows whose script was begun: a stop during a row's read leaves that row unwritten.
    qsizetype taken = 0;
    try {
        // The callback counts the rows as they begin. On a normal end the returned count replaces
        // that number; when an exception ends the loop the assignment never happens and the
        // callback's own count remains.
        taken = ForSelectedRows(rows, [&](QTreeWidgetItem *item) {
            ++taken;
            const int code = RowType(item);
            const QString name = item->text(0);
            // Schemas have no kind folder: they land in the output folder itself.
            const QString kind = code == otSchema ? QString() : GetObjTypeName(code);
            // Leaving aside what ScriptPathPart may change, a role "app" under "/out/" goes to
            // "/out/<kind>/app.SQL" with kind folders and to "/out/app.SQL" without. With one
            // script for all, path is used as it stands.
            const QString folder = option.Dir && !kind.isEmpty() ? path + ScriptPathPart(kind) + u"/"_s : path;
            const QString scriptFile = option.OneScript ? path : folder + ScriptPathPart(name + u".SQL"_s);
            // The script is made first and its file opened only when there is something to
            // write: an object gone meanwhile must not empty the file it had, nor one its name
            // no longer names write another's.
            TScriptText script;
            try {
                conn->ReadChosen(RowObject(item, name), [&] {
                    conn->OutputScript(code, QString(), name, script, QString(), QString(), -1, QString());
                });
            } catch (const ENotAsChosen &e) {
                // The object is not the one that was listed. It is reported by its old name,
                // followed by its present one where that is known.
                unwritten << e.Name + (e.Now.isEmpty() ? QString() : u" → "_s + e.Now);
                return false;
            }
            if (script.data().isEmpty()) {
                unwritten << name;
                return false;
            }
            QIODevice &stream = files.Open(scriptFile);
            // A count short of the script's size, or -1, is treated as an error, so a script cut
            // off halfway is not reported as written.
            if (stream.write(script.data()) != script.data().size())
                throw EFileError(stream.errorString());
            // Grants follow only if the user asked for them and the list has them to write; for
            // schemas the row is finished here.
            if (!option.Grant || !WritesGrants())
                return true;
            // The grants go into the script's own file unless a mode says otherwise. Mode 1 gives
            // each object a file in a GRANT folder below the output folder; mode 2 gathers them in
            // one _GRANT.SQL beside the scripts. With one script for all, neither mode applies.
            QString grantFile = scriptFile;
            if (!option.OneScript && option.GrantMode == 1)
                grantFile = path + u"GRANT/"_s + ScriptPathPart(name + u".SQL"_s);
            else if (!option.OneScript && option.GrantMode == 2)
                grantFile = folder + u"_GRANT.SQL"_s;
            if (code == otTablespace)
                conn->OutputGrant(u"%"_s, name, files.Open(grantFile), 3, QString(), QString());
            else
                conn->OutputGrant(name, u"%"_s, files.Open(grantFile), 2, QString(), QString());
            return true;
        });
    } catch (const std::exception &e) {
        // For five selected rows stopped during the third read, the count stands at 3 and drops to
        // 2, since the third script was not finished. The closing report is still shown, unlike
        // after a real error.
        if (!EndsLoop(e)) {
            ShowException(e);
            return;
        }
        // Stopped while a read waited (Esc, the close question): what was written is kept.
        --taken;
    }
    // Closing has its own handler because a write can still fail at this point. The closing report
    // must not appear then.
    try {
        files.Close();
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    ShowScriptOutputEnd(rows.size(), taken, unwritten);
}

// ---- Users, roles and schemas ------------------------------------------------------------

TfrmUserList::TfrmUserList(QObject *AOwner) : TfrmSecList(AOwner, u"USERLIST"_s)
{
    // Builds three tabs around a single list widget. Only the current page holds lstObject, and
    // pagUsrListChange carries it from page to page.
    setObjectName(u"frmUserList"_s);
    SetImageIndex(3);
    actNew->setToolTip(u"新しいユーザー・ロール・スキーマを作成します。"_s);
    actOpen->setToolTip(u"選択中のユーザー・ロール・スキーマを開きます。"_s);
    actExport = NewAction(this, "actExport", u"バックアップ(&B)"_s, u"バックアップ|選択中のスキーマをバックアップします。"_s);
    mnuList = AddMainMenu(new QMenu(u"ユーザー情報(&O)"_s, this));
    mnuList->setObjectName(u"mnuUserList"_s);
    mnuList->addActions({actNew, actOpen, actScript, actDelete});
    mnuList->addSeparator();
    mnuList->addAction(actExport);
    pagUsrList = new QTabWidget(this);
    pagUsrList->setObjectName(u"pagUsrList"_s);
    // Each entry points at the member that receives the new page, so the later comparisons with
    // tabUser, tabRole and tabSchema work.
    for (auto [page, name, caption, image] : {std::tuple{&tabUser, "tabUser", u"ユーザー"_s, 3},
                                              std::tuple{&tabRole, "tabRole", u"ロール"_s, 68},
                                              std::tuple{&tabSchema, "tabSchema", u"スキーマ"_s, 4}}) {
        *page = new QWidget;
        (*page)->setObjectName(QString::fromLatin1(name));
        auto *layout = new QVBoxLayout(*page);
        layout->setContentsMargins(0, 0, 0, 0);
        pagUsrList->addTab(*page, ObjectImage(image), caption);
    }
    actNew->setIcon(ObjectImage(3));
    actExport->setIcon(ObjectImage(7));
    tabUser->layout()->addWidget(lstObject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlBar);
    layout->addWidget(pagUsrList, 1);
    // Connected after the tabs are in place: adding the first one makes it current, and that would
    // run pagUsrListChange in the middle of the construction.
    connect(pagUsrList, &QTabWidget::currentChanged, this, &TfrmUserList::pagUsrListChange);
    connect(actNew, &QAction::triggered, this, &TfrmUserList::actNewExecute);
    connect(actExport, &QAction::triggered, this, &TfrmUserList::actExportExecute);
    // Backup is for schemas only, so besides the selection its state depends on the tab and needs
    // a poll of its own.
    auto *timer = new QTimer(this);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, [this] {
        actExport->setEnabled(pagUsrList->currentWidget() == tabSchema && !lstObject->selectedItems().isEmpty());
    });
    timer->start();
}

QWidget *TfrmUserList::Create(TfrmObject *AOwner)
{
    return OpenFor<TfrmUserList>(AOwner);
}

// The statement for the current tab. FillRows assigns the columns to its headers by position, so
// the order and the conditions here have to match the column list built there.
QString TfrmUserList::ListSQL() const
{
    TktDBForm *conn = OwnerForm();
    const int ver = conn ? conn->DBVer : 0;
    const bool edb = conn && conn->g_bPostgresPlus;
    QWidget *page = pagUsrList->currentWidget();
    if (page == tabSchema) {
        // The escape makes the underscore literal: pg_toast and pg_temp_1 are left out, a schema
        // named pgdata stays, and pg_catalog is let back in by name. The outer join keeps a schema
        // whose owner is not found. The OID comes last, behind the two columns shown.
        QString sql = u" SELECT NS.nspname , RO.rolname , NS.oid FROM pg_namespace NS LEFT JOIN pg_roles RO ON RO.oid = NS.nspowner"
                      " WHERE (NOT(NS.nspname LIKE 'pg#_%' escape '#') OR NS.nspname = 'pg_catalog')"_s;
        return sql + SchemaFilter(edb, ver, u"NS."_s) + u" ORDER BY 1"_s;
    }
    const bool users = page == tabUser;
    // Servers without rolcatupdate get a NULL in its place, so that column stays seventh on every
    // version and the ones behind it keep their headers.
    QString sql = u" SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit"_s
        + VerText(ver, TServerFeature::RoleCatupdateRemoved, u", NULL"_s, u", rolcatupdate"_s);
    // Only login roles show an expiry. For one without a limit both TO_CHAR calls give NULL, and
    // so does the joined text.
    if (users)
        sql += u", TO_CHAR(rolvaliduntil, 'YYYY/MM/DD') || ' ' || TO_CHAR(rolvaliduntil, 'HH24:MI:SS') AS rolvaliduntil"_s;
    sql += VerText(ver, TServerFeature::ReplicationRoles, u", rolreplication"_s, QString());
    sql += DbLinkRightColumns(edb);
    // Users and roles live in the same catalog; the right to log in is what puts a row on one tab
    // or the other.
    return sql + u" FROM pg_roles WHERE rolcanlogin = "_s + (users ? u"True"_s : u"False"_s) + u" ORDER BY rolname"_s;
}

// Sets up the columns for the tab and the server, reads the rows, then marks the logged-on user.
// The guard puts the status message back even when the read fails.
void TfrmUserList::FillRows(TfrmObject *Conn)
{
    const auto done = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    QWidget *page = pagUsrList->currentWidget();
    const int ver = Conn->DBVer;
    // Header and width of each column, in the order ListSQL selects them. A column added under a
    // condition there needs the same condition here.
    QList<QPair<QString, int>> columns;
    if (page == tabSchema) {
        columns = {{u"スキーマ名"_s, 200}, {u"所有者"_s, 160}};
    } else {
        const bool users = page == tabUser;
        columns = {{users ? u"ユーザー名"_s : u"ロール名"_s, 160}, {users ? u"ユーザーID"_s : u"ロールID"_s, users ? 90 : 80},
                   {u"スーパーユーザ"_s, 120}, {u"DB作成権限"_s, users ? 90 : 100}, {u"ロール作成"_s, 100},
                   {u"権限継承"_s, 80}, {u"システムカタログ更新"_s, 160}};
        if (users)
            columns << QPair{u"パスワードの有効期限"_s, 160};
        if (ServerHas(TServerFeature::ReplicationRoles, ver))
            columns << QPair{u"ストリーミングレプリケーション"_s, 230};
        if (Conn->g_bPostgresPlus)
            columns << QPair{u"DBリンク作成"_s, 100} << QPair{u"パブリックDBリンク作成"_s, 100}
                    << QPair{u"パブリックDBリンク削除"_s, 100};
    }
    // Set on each load because the one list widget serves all tabs, and their number of columns
    // differs.
    lstObject->setColumnCount(int(columns.size()));
    QStringList headers;
    for (const auto &c : columns)
        headers << c.first;
    lstObject->setHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i)
        lstObject->setColumnWidth(i, columns.at(i).second);
    if (frmMain)
        frmMain->SetLoopMessage(0, 0);
    qryObject->Close();
    qryObject->SetSQL(ListSQL());
    const int code = page == tabUser ? otUser : page == tabRole ? otRole : otSchema;
    TListRowFiller rows(lstObject);
    // The program's own reads: they begin no transaction of the user's and leave nothing in
    // one, a failed or cancelled read neither.
    const TDBConnection::TOwnReads reads(qryObject->Connection());
    qryObject->Open();
    // Esc ends the reading early; the rows read so far stay in the list.
    for (; !qryObject->Eof() && !IsEscapePressed(); qryObject->Next()) {
        QStringList texts;
        // Stops at whichever runs out first, fields or headers. The schema statement returns three
        // fields for two headers, so the OID is read below but never shown.
        for (int i = 0; i < qryObject->FieldCount() && i < columns.size(); ++i)
            texts << qryObject->Fields(i)->AsString();
        auto *row = new QTreeWidgetItem(texts);
        // Every row can be edited here; whether the user may rename the object is left to the
        // server.
        row->setFlags(row->flags() | Qt::ItemIsEditable);
        row->setIcon(0, ObjectImage(code));
        row->setData(0, TypeRole, code);
        row->setData(0, OldNameRole, texts.value(0));
        // The OID is the third field for schemas and the second for users and roles.
        row->setData(0, OidRole, qryObject->Fields(code == otSchema ? 2 : 1)->AsString().toLongLong());
        rows.Add(row);
    }
    rows.Finish();
    // The server ordered the names by its collation; this sorts them again by the list's own
    // comparison.
    lstObject->sortItems(0, Qt::AscendingOrder);
    if (page == tabUser) {
        // The logged-on user, as typed at logon: exactly, else in upper case, else in any case.
        const QString me = UnquoteIdent(Conn->ConnectionParam(u"User_Name"_s));
        QTreeWidgetItem *own = nullptr;
        // Each pass goes through the whole list before a looser one begins, so an exact match
        // further down beats a loose one above it. With rows "APP" and "app", a logon as "app"
        // marks the second in pass 0, while "App" marks "APP" in pass 1.
        for (const auto match : {0, 1, 2})
            for (int i = 0; !own && i < lstObject->topLevelItemCount(); ++i) {
                const QString name = lstObject->topLevelItem(i)->text(0);
                if ((match == 0 && name == me) || (match == 1 && name == me.toUpper())
                    || (match == 2 && name.compare(me, Qt::CaseInsensitive) == 0))
                    own = lstObject->topLevelItem(i);
            }
        if (own) {
            // From here on the row counts as otOwnUser. Code that tests for a user row must allow
            // for both codes, as the rename and drop statements do by treating whatever is neither
            // schema nor role as a user.
            own->setData(0, TypeRole, otOwnUser);
            own->setIcon(0, ObjectImage(otOwnUser));
        }
    }
}

// Adding the list to the new page's layout takes it away from the page before. The reload follows
// because ListSQL and FillRows go by the current tab.
void TfrmUserList::pagUsrListChange()
{
    QWidget *page = pagUsrList->currentWidget();
    page->layout()->addWidget(lstObject);
    actNew->setIcon(pagUsrList->tabIcon(pagUsrList->currentIndex()));
    try {
        Reload(this);
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

int TfrmUserList::RowType(const QTreeWidgetItem *Item) const
{
    return Item->data(0, TypeRole).toInt();
}

// Both names are quoted, so mixed case and special characters survive.
QString TfrmUserList::RenameStatement(const QTreeWidgetItem *Item, const QString &Old, const QString &New) const
{
    const int code = RowType(Item);
    const QString word = code == otSchema ? u"ALTER SCHEMA "_s : code == otRole ? u"ALTER ROLE "_s : u"ALTER USER "_s;
    return word + QuoteCatalogName(Old) + u" RENAME TO "_s + QuoteCatalogName(New);
}

// Says whether actScriptExecute writes grants for the rows of the current tab.
bool TfrmUserList::WritesGrants() const
{
    return pagUsrList->currentWidget() != tabSchema;
}

// An empty name together with omDefine opens the editor for a new object of the tab's kind.
void TfrmUserList::actNewExecute()
{
    TfrmObject *conn = Connection();
    if (!conn)
        return;
    try {
        QWidget *page = pagUsrList->currentWidget();
        if (page == tabSchema)
            TfrmSchema::Create(conn, QString(), omDefine);
        else if (page == tabRole)
            TfrmRole::Create(conn, QString(), omDefine);
        else
            TfrmUser::Create(conn, QString(), omDefine);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

// Asks once for the whole selection, then drops row by row. The success message appears only if
// DropSelectedRows reports completion.
void TfrmUserList::DeleteSelected()
{
    TfrmObject *conn = Connection();
    TSelectedRows rows(lstObject);
    if (!conn || rows.isEmpty())
        return;
    const bool schemas = pagUsrList->currentWidget() == tabSchema;
    bool cascade = false;
    // The box gets the address of the option itself, so ignoring errors stays chosen for the next
    // time. CASCADE is a local variable and starts unticked on every call.
    TCheckList checks{{u"削除時のエラーを無視する"_s, &Option.DelErr}};
    if (schemas)
        checks.append({u"CASCADE オプション"_s, &cascade});
    // The second button, No, is the default, so pressing Enter by habit deletes nothing.
    if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_s, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks)
        != IDYES)
        return;
    // Each DROP goes with the checks that it reaches the row's object and no other.
    const bool completed = DropSelectedRows(rows, [&](QTreeWidgetItem *item) {
        const int code = RowType(item);
        const QString name = QuoteCatalogName(item->text(0));
        conn->RunOnChosen(RowObject(item, item->text(0)),
                          code == otSchema ? u"DROP SCHEMA "_s + name + (cascade ? u" CASCADE"_s : QString())
                          : code == otRole ? u"DROP ROLE "_s + name
                                           : u"DROP USER "_s + name,
                          TChosenEffect::Drops);
    });
    if (completed)
        ShowMessageBox(u"オブジェクトが削除されました。"_s, MB_OK | MB_ICONINFORMATION);
    // What was dropped is gone from the tree as well, all of it or not.
    conn->ShowTree();
}

// Opens the export window for the selected schemas. The tab is tested here too, since the timer
// may not have disabled the action yet.
void TfrmUserList::actExportExecute()
{
    TfrmObject *conn = Connection();
    if (!conn || pagUsrList->currentWidget() != tabSchema)
        return;
    QString names;
    // One name per line, each with its line end: "public" and "sales" become
    // "public\r\nsales\r\n".
    for (QTreeWidgetItem *item : lstObject->selectedItems())
        names += item->text(0) + u"\r\n"_s;
    if (names.isEmpty())
        return;
    TWindowOpenArgs args;
    args.Form = conn;
    args.Mode = 1;
    args.Schema = names;
    OpenFrameWindow(TWindowId::Export, args);
}

// ---- Tablespaces -------------------------------------------------------------------------

QString TablespaceUsageText(double Bytes, const QString &Unit)
{
    // ListSQL supplies -1 as the size when the user is not a superuser, and this is where it
    // becomes the text for a hidden value.
    if (Bytes < 0)
        return u"(非表示)"_s;
    // Bytes are shown whole and need neither division nor a decimal.
    if (Unit == u"B"_s)
        return QString::number(qint64(Bytes));
    // Any unit other than GB and MB is taken as KB.
    const double div = Unit == u"GB"_s ? 1024.0 * 1024 * 1024 : Unit == u"MB"_s ? 1024.0 * 1024 : 1024.0;
    // In MB, 1572864 bytes give 1.5. 262144 bytes give 0.25, which times ten is 2.5, rounds to 3
    // and shows as 0.3.
    const double value = Bytes / div;
    // An empty tablespace shows a plain 0; without this test it would fall under "less than 0.1".
    if (value == 0)
        return u"0"_s;
    if (value < 0.1)
        return u"0.1未満"_s;
    // "##0.0": one decimal, a half rounded away from zero, no digit grouping.
    return QString::number(std::round(value * 10) / 10, 'f', 1);
}

TfrmStorage::TfrmStorage(QObject *AOwner) : TfrmSecList(AOwner, u"STORAGE"_s)
{
    // Adds a size unit and a search field to the shared list. Both work by reading the list again.
    setObjectName(u"frmStorage"_s);
    SetImageIndex(otTablespace);
    cmbSize = new QComboBox(tolCmd);
    cmbSize->setObjectName(u"cmbSize"_s);
    cmbSize->addItems({u"GB"_s, u"MB"_s, u"KB"_s, u"B"_s});
    // Set before the box is connected below, so choosing the default does not start a load.
    cmbSize->setCurrentText(u"MB"_s);
    AddBarPanel(Labelled(pnlBar, u"サイズ"_s, cmbSize));
    txtFind = new TktStrEdit(this);
    txtFind->setObjectName(u"txtFind"_s);
    actFind = NewAction(this, "actFind", u"検索"_s);
    actFind->setIcon(ObjectImage(23));
    actNew->setIcon(ObjectImage(otTablespace));
    auto *find = new QToolBar(this);
    find->setObjectName(u"tolFind"_s);
    find->addWidget(txtFind);
    find->addAction(actFind);
    mnuList = AddMainMenu(new QMenu(u"テーブルスペース情報(&O)"_s, this));
    mnuList->setObjectName(u"mnuStorage"_s);
    mnuList->addActions({actNew, actOpen, actScript});
    mnuList->addSeparator();
    mnuList->addAction(actDelete);
    // The columns are the same for every server, so the headers are set once here and not in
    // FillRows.
    lstObject->setHeaderLabels({u"ﾃｰﾌﾞﾙｽﾍﾟｰｽ名"_s, u"所有者"_s, u"ﾃﾞｨﾚｸﾄﾘ"_s, u"使用量"_s, u"ｱｸｾｽ権限"_s, u"ｵﾌﾟｼｮﾝ"_s});
    lstObject->SetColumnAlignment(3, Qt::AlignRight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlBar);
    layout->addWidget(find);
    layout->addWidget(lstObject, 1);
    // The base class has already tied this action to a plain reload. Without the disconnect both
    // would run, the first of them with the old search text still in force.
    disconnect(actRefresh, nullptr, this, nullptr);
    connect(actRefresh, &QAction::triggered, this, &TfrmStorage::actRefreshExecute);
    // Shared by the search button, Enter in the field and the size unit. A change of unit also has
    // to read from the server again, because the rows hold only the finished size text and not the
    // bytes.
    const auto reload = [this] {
        try {
            Reload(this);
        } catch (const std::exception &e) {
            ShowException(e);
        }
    };
    connect(actFind, &QAction::triggered, this, reload);
    connect(txtFind, &QLineEdit::returnPressed, this, reload);
    connect(cmbSize, &QComboBox::currentTextChanged, this, reload);
    connect(actNew, &QAction::triggered, this, [this] {
        if (TfrmObject *conn = Connection())
            try {
                TfrmTBS::Create(conn, QString(), omDefine);
            } catch (const EAbort &) {
            }
    });
}

QWidget *TfrmStorage::Create(TfrmObject *AOwner)
{
    return OpenFor<TfrmStorage>(AOwner);
}

// Always seven columns, whatever the version: six that are shown and the OID. Older servers keep
// the directory in the catalog, newer ones return it from a function. The size is requested for
// superusers only, since one tablespace the user may not measure would fail the whole statement.
QString TfrmStorage::ListSQL(bool Super) const
{
    const int ver = OwnerForm() ? OwnerForm()->DBVer : 0;
    QString sql = u" SELECT t.spcname, a.rolname,"_s
        + VerText(ver, TServerFeature::TablespaceLocationFunction, u" pg_tablespace_location(t.oid) AS spclocation,"_s,
                  u" t.spclocation,"_s)
        + (Super ? u" pg_tablespace_size(t.spcname) AS use_size,"_s : u" -1 AS use_size,"_s)
        + u" array_to_string(t.spcacl,', ') AS \"role_grant\", array_to_string(t.spcoptions,', ') AS \"tbs_option\""
          ", t.oid FROM pg_tablespace t LEFT OUTER JOIN pg_roles a ON a.oid = t.spcowner WHERE 0 = 0"_s;
    // The WHERE 0 = 0 before it lets this condition simply be appended. FillRowsOnce sets the
    // parameter under the same test; the two must agree, as the parameter exists only when there
    // is search text.
    if (!txtFind->text().isEmpty())
        sql += u" AND ( ( spcname LIKE :kensaku ) OR ( rolname LIKE :kensaku )  )"_s;
    return sql + u" ORDER BY t.spcname ASC"_s;
}

namespace {

// The list reads each tablespace's directory as well as the catalog. A tablespace that
// another session drops while the list is read is still in the statement's catalog rows
// but no longer on disk ("could not stat file ...") or by name ("does not exist"): the
// list is then read again, now without it. A tablespace whose directory is gone for good
// fails every attempt and shows the server's message.
bool TablespaceMayHaveVanished(const EDBError &Error)
{
    // SQLSTATE class 58 is for system errors such as a file that cannot be read, and 42704 is an
    // undefined object. A cancelled read is left out, so that the user's stop is not answered with
    // another attempt.
    return Error.Kind() == TDBErrorKind::Server && !Error.IsCancelled()
        && (Error.SQLState().startsWith(u"58"_s) || Error.SQLState() == u"42704"_s);
}

} // namespace

void TfrmStorage::FillRows(TfrmObject *Conn)
{
    const auto done = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    // Looked up once, ahead of the attempts: it uses the same query object, and both the statement
    // and the editable flag of the rows depend on it.
    FSuper = IsSuperUser();
    constexpr int kAttempts = 3;
    // Leaves only by return or by exception. Failures one and two that look like a vanished
    // tablespace lead to another read; the third, or any other error, goes on to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            FillRowsOnce(Conn);
            return;
        } catch (const EDBError &e) {
            if (attempt == kAttempts || !TablespaceMayHaveVanished(e))
                throw;
            // Drops what the failed attempt may have added, so that the next one does not list
            // rows twice.
            lstObject->clear();
        }
    }
}

// One attempt at reading the list. The statement is set before the parameter, which comes from its
// text.
void TfrmStorage::FillRowsOnce(TfrmObject *Conn)
{
    qryObject->Close();
    qryObject->SetSQL(ListSQL(FSuper));
    // "ts" is searched as "%ts%", anywhere in the tablespace's or the owner's name. One value
    // serves both places in the statement.
    if (!txtFind->text().isEmpty())
        qryObject->ParamByName(u"kensaku"_s).SetAsString(u"%"_s + txtFind->text() + u"%"_s);
    TListRowFiller rows(lstObject);
    // The program's own reads: they begin no transaction of the user's and leave nothing in
    // one, a failed or cancelled read neither.
    const TDBConnection::TOwnReads reads(qryObject->Connection());
    qryObject->Open();
    for (; !qryObject->Eof() && !IsEscapePressed(); qryObject->Next()) {
        // Fields 0 to 5 fill the six columns, with the size turned into text in the chosen unit.
        // Field 6, the OID, goes into the row's data only.
        auto *row = new QTreeWidgetItem(
            {qryObject->Fields(0)->AsString(), qryObject->Fields(1)->AsString(), qryObject->Fields(2)->AsString(),
             TablespaceUsageText(qryObject->Fields(3)->AsFloat(), cmbSize->currentText()),
             qryObject->Fields(4)->AsString(), qryObject->Fields(5)->AsString()});
        row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        // Only its owner or a superuser renames a tablespace.
        if (FSuper || row->text(1) == Conn->ConnectionParam(u"User_Name"_s))
            row->setFlags(row->flags() | Qt::ItemIsEditable);
        row->setIcon(0, ObjectImage(otTablespace));
        row->setData(0, TypeRole, otTablespace);
        row->setData(0, OldNameRole, row->text(0));
        row->setData(0, OidRole, qryObject->Fields(6)->AsLargeInt());
        rows.Add(row);
    }
    rows.Finish();
}

// Refresh shows the full list again, so the search text is emptied before the read. Clearing the
// field does not start a load of its own, as only Enter is connected.
void TfrmStorage::actRefreshExecute()
{
    txtFind->clear();
    try {
        Reload(this);
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

// All rows here are of one kind, so the stored code is not needed.
int TfrmStorage::RowType(const QTreeWidgetItem *Item) const
{
    Q_UNUSED(Item);
    return otTablespace;
}

QString TfrmStorage::RenameStatement(const QTreeWidgetItem *Item, const QString &Old, const QString &New) const
{
    // The flag was set by FillRowsOnce for those who may rename the tablespace. An empty statement
    // makes itemRenamed restore the old name.
    if (!(Item->flags() & Qt::ItemIsEditable))
        return QString();
    return u"ALTER TABLESPACE "_s + QuoteCatalogName(Old) + u" RENAME TO "_s + QuoteCatalogName(New);
}

// Unlike the other list it offers no options and sends its statements through a session of its
// own. That session is opened only after the user has confirmed.
void TfrmStorage::DeleteSelected()
{
    TfrmObject *conn = Connection();
    TSelectedRows rows(lstObject);
    if (!conn || rows.isEmpty())
        return;
    if (ShowMessageBox(u"オブジェクトを削除しますか？"_s, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // DROP TABLESPACE cannot run inside the user's open transaction.
    std::unique_ptr<TOutsideTransaction> session;
    // Created inside the try but needed after it, hence the pointer declared outside. If it cannot
    // be opened, the error is shown and nothing is dropped.
    try {
        session = std::make_unique<TOutsideTransaction>(conn);
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    // The server takes DROP TABLESPACE only alone and holds a tablespace by no lock a check
    // could take: each goes right after a look that its name still names the row's.
    if (DropSelectedRows(rows, [&](QTreeWidgetItem *item) {
            // The check runs on the user's connection object and the statement itself on the
            // separate session, inside the callback, so that nothing comes between the two.
            conn->RunAloneOnChosen(RowObject(item, item->text(0)), [&] {
                session->ExecuteSQL(u"DROP TABLESPACE "_s + QuoteCatalogName(item->text(0)));
            });
        }))
        ShowMessageBox(u"オブジェクトが削除されました。"_s, MB_OK | MB_ICONINFORMATION);
}

// Registers both lists with the main window under their class. Each needs two entries: one
// describing its menu command, and one with the opener that turns the general window arguments
// into a call of Create.
void RegisterSecurityLists()
{
    RegisterFrameWindow({TfrmUserList::staticMetaObject.className(), "actAdminUser", "ユーザー情報(&U)", catAdmin, 3,
                         wgAdminInfo, 1, false, wbAdmin, "", "AdminUser", "", weCurrent, okForm, 14600, "actUser",
                         TWindowId::None, 7});
    RegisterWindowOpener(TfrmUserList::staticMetaObject, [](const TWindowOpenArgs &Args) {
        TfrmUserList::Create(qobject_cast<TfrmObject *>(Args.Form));
    });
    RegisterFrameWindow({TfrmStorage::staticMetaObject.className(), "actAdminStorage", "テーブルスペース情報(&T)", catAdmin, 69,
                         wgAdminInfo, 2, false, wbAdmin, "", "AdminStorage", "", weCurrent, okForm, 14700, "actStorage",
                         TWindowId::None, 8});
    RegisterWindowOpener(TfrmStorage::staticMetaObject, [](const TWindowOpenArgs &Args) {
        TfrmStorage::Create(qobject_cast<TfrmObject *>(Args.Form));
    });
}
