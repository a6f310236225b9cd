// The frame's workspace of favourite objects: the list of the entries whose connection
// window is open, dropping objects onto it, opening, running, renaming and deleting
// entries, its pop-up menu and its view style. Every change rewrites the stored list.
#include "core/fmain.h"
#include "core/fmainworkspace.h"

#include "core/ktapp.h"
#include "core/ktcatalog.h"
#include "core/ktdbform.h"
#include "core/ktdock.h"
#include "core/ktglobals.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "platform/db/dbquery.h"

#include <QActionGroup>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {

// The columns of the list: the caption, then the sub-items of an entry.
enum TWorkSpaceColumn { wcTitle, wcObjectName, wcSchema, wcConnect, wcOid, wcTableName, wcCount };
// Two values stored with the title cell beside its text: the object's kind, and the title as last
// accepted. lstWorkSpaceEdited compares the second with the text to tell a rename from other
// changes, and puts it back when the new title is blank.
constexpr int KindRole = Qt::UserRole;
constexpr int SavedTitleRole = Qt::UserRole + 1;

// The kinds that OpenWorkSpaceItems checks by OID before it opens them. Dropping and creating a
// program again gives it a new OID, so the stored one can be out of date.
bool isProgramEntry(int Kind)
{
    return Kind == otProcedure || Kind == otFunction || Kind == otAggregate;
}

// Relies on the numbering of the kinds: all values from otProcedure through otPackageBody count as
// runnable. otAggregate is tested separately.
bool isRunnable(int Kind)
{
    return (Kind >= otProcedure && Kind <= otPackageBody) || Kind == otAggregate;
}

// Decides whether the two menu items that open data are enabled for the selected entry.
bool hasData(int Kind)
{
    return Kind == otTable || Kind == otView || Kind == otMView;
}

int itemKind(const QTreeWidgetItem *Item)
{
    return Item->data(wcTitle, KindRole).toInt();
}

// A filter object that hands the events of the list to the frame.
class TWorkSpaceHook : public QObject {
public:
    // The frame is the parent and so owns the hook, which is destroyed together with it.
    TWorkSpaceHook(TfrmMain *Frame, std::function<bool(QObject *, QEvent *)> Handler)
        : QObject(Frame), m_handler(std::move(Handler))
    {
    }

protected:
    // The handler's answer is returned as it is: true ends the event here, and false lets the list
    // handle it.
    bool eventFilter(QObject *Watched, QEvent *Event) override { return m_handler(Watched, Event); }

private:
    std::function<bool(QObject *, QEvent *)> m_handler;
};

struct TWorkSpaceItemDef {
    const char *Name;
    const char *Caption;
};
// createWorkSpace connects these by position, 0 to 5, so the order here and the connections there
// must be changed together.
const TWorkSpaceItemDef kOpenItems[] = {
    {"mnuWorkSpaceOpenDefine", "定義情報を開く(&O)"},
    {"mnuWorkSpaceOpenSource", "ソースを開く(&S)"},
    {"mnuWorkSpaceOpenData", "データを開く(&T)"},
    {"mnuWorkSpaceOpenDataTop", "データを開く(件数指定)(&M)"},
    {"mnuWorkSpaceExec", "実行(&E)"},
    {"mnuWorkSpaceRename", "名前の変更(&R)"},
};
struct TAlignItemDef {
    const char *Name;
    const char *Caption;
    int Align;
};
// The order is tied to createWorkSpace as well, which connects the four sides by index.
// popWorkSpacePopup uses the Align value to find the item to mark.
const TAlignItemDef kAlignItems[] = {
    {"mnuWorkSpaceTop", "上(&T)", TktDockHost::alTop},
    {"mnuWorkSpaceBottom", "下(&B)", TktDockHost::alBottom},
    {"mnuWorkSpaceLeft", "左(&L)", TktDockHost::alLeft},
    {"mnuWorkSpaceRight", "右(&R)", TktDockHost::alRight},
};

} // namespace

// ---- Plain rules -------------------------------------------------------------------------

QString WorkSpaceOidSQL(int Kind, int DBVer, bool IsEDB, bool WithOid)
{
    QString from, where;
    // The text built below counts on the catalogue part to name the program table Prc and the
    // schema table Nms.
    GetCatalogFromWhere(Kind, from, where, DBVer, IsEDB);
    // The catalogue may supply no condition of its own, and then the first added one must open
    // with WHERE instead of AND. Schema and name are passed as parameters, so quotes in them need
    // no escaping.
    QString sql = QStringLiteral("SELECT Prc.OID, Nms.nspname, Prc.proname") + from + where
                  + (where.isEmpty() ? QStringLiteral(" WHERE") : QStringLiteral(" AND"))
                  + QStringLiteral(" Nms.nspname = :OWNER AND Prc.proname = :FNCNM");
    // Narrows the query from all programs of that name to a single one. The caller must then set
    // the OID parameter too.
    if (WithOid)
        sql += QStringLiteral(" AND Prc.OID = :OID");
    return sql;
}

// An entry is known by all six values together, compared with case. The title is left out, so an
// entry can still be found after it was renamed. Returns the first match, or -1 when there is
// none.
int FindWorkSpaceEntry(const QList<TktWorkSpace> &List, int Kind, const QString &ObjectName, const QString &Schema,
                       const QString &Connect, const QString &OidText, const QString &TableName)
{
    for (int i = 0; i < List.size(); ++i) {
        const TktWorkSpace &w = List[i];
        // The list shows the OID as text, so the stored number is converted for the comparison:
        // 16384 matches "16384".
        if (w.ObjectType == Kind && w.ObjectName == ObjectName && w.Schema == Schema && w.Connect == Connect
            && QString::number(w.oid) == OidText && w.TableName == TableName)
            return i;
    }
    return -1;
}

QStringList SelectedWorkSpaceTables(const QTreeWidget *List)
{
    QStringList names;
    // A null List ends the loop at once and gives an empty result. Only tables and views are
    // taken, as "schema.name" without quotes: public.orders.
    for (int i = 0; List && i < List->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = List->topLevelItem(i);
        const int kind = itemKind(item);
        if (item->isSelected() && (kind == otTable || kind == otView))
            names.append(item->text(wcSchema) + u'.' + item->text(wcObjectName));
    }
    return names;
}

// Returns -1 when the user cancels or the input is no valid count, 0 for a blank field, and the
// number otherwise. OpenWorkSpaceItems uses the same 0 when it does not ask at all.
int AskRecordCount(const QString &Caption)
{
    QString value = QString::number(Option.DefTopRecord);
    bool asDefault = false;
    if (!ShowInputDialog(Caption, QStringLiteral("レコード件数"), value, {{QStringLiteral("既定値にする"), &asDefault}},
                         true))
        return -1;
    if (value.trimmed().isEmpty())
        return 0;
    bool ok = false;
    const int count = value.trimmed().toInt(&ok);
    // Text such as "abc", a negative number such as -5 and a number too large for int such as
    // 99999999999 all end here, and the caller sees the same -1 as after a cancel.
    if (!ok || count < 0) {
        ShowMessageBox(QStringLiteral("レコード件数には0以上の整数を指定して下さい。"), MB_ICONWARNING);
        return -1;
    }
    // Zero is returned like other counts but does not become the default, even with the box
    // ticked.
    if (asDefault && count > 0)
        Option.DefTopRecord = count;
    return count;
}

// ---- The list and its menu ----------------------------------------------------------------

void TfrmMain::createWorkSpace()
{
    lstWorkSpace = new QTreeWidget;
    lstWorkSpace->setObjectName(QStringLiteral("lstWorkSpace"));
    lstWorkSpace->setToolTip(QStringLiteral("頻繁に利用するオブジェクトを登録する事で、すばやくオブジェクト情報を参照できます。"));
    // Six columns for four labels: the last two carry data the user does not see.
    lstWorkSpace->setColumnCount(wcCount);
    lstWorkSpace->setHeaderLabels({QStringLiteral("タイトル"), QStringLiteral("オブジェクト名"), QStringLiteral("スキーマ"),
                                   QStringLiteral("データベース")});
    const int widths[] = {200, 160, 160, 160};
    for (int c = 0; c < 4; ++c)
        lstWorkSpace->setColumnWidth(c, widths[c]);
    // The OID and table name stay in the items though hidden, because finding, opening and
    // deleting an entry read them from there.
    lstWorkSpace->setColumnHidden(wcOid, true);
    lstWorkSpace->setColumnHidden(wcTableName, true);
    lstWorkSpace->setRootIsDecorated(false);
    lstWorkSpace->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the edit key starts editing, since a double click opens the entry. The menu's rename
    // command calls editItem itself and does not depend on this setting.
    lstWorkSpace->setEditTriggers(QAbstractItemView::EditKeyPressed);
    lstWorkSpace->setDragEnabled(true);
    lstWorkSpace->setAcceptDrops(true);
    lstWorkSpace->setDragDropMode(QAbstractItemView::DragDrop);
    lstWorkSpace->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstWorkSpace, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popWorkSpace->popup(lstWorkSpace->viewport()->mapToGlobal(pos)); });
    connect(lstWorkSpace, &QTreeWidget::itemDoubleClicked, this, [this] { lstWorkSpaceDblClick(); });
    // The signal comes for changes made by code as well as by the user. That is why ShowWorkSpace
    // and lstWorkSpaceEdited block the list's signals while they write to items.
    connect(lstWorkSpace, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (column == wcTitle)
            lstWorkSpaceEdited(item);
    });
    auto *hook = new TWorkSpaceHook(this, [this](QObject *w, QEvent *e) { return workSpaceEvent(w, e); });
    hook->setObjectName(QStringLiteral("WorkSpaceHook"));
    // Both objects need the filter: key presses arrive at the list itself, while drag and drop
    // events arrive at its viewport.
    lstWorkSpace->installEventFilter(hook);
    lstWorkSpace->viewport()->installEventFilter(hook);

    // The actions are children of the pop-up menu, and popWorkSpacePopup finds them there by
    // object name.
    auto item = [this](const char *Name, const char *Caption) {
        auto *a = new QAction(QString::fromUtf8(Caption), popWorkSpace);
        a->setObjectName(QString::fromLatin1(Name));
        return a;
    };
    QList<QAction *> open;
    for (const TWorkSpaceItemDef &d : kOpenItems)
        open.append(item(d.Name, d.Caption));
    connect(open[0], &QAction::triggered, this, [this] { OpenWorkSpaceItems(false, false, omDefine); });
    connect(open[1], &QAction::triggered, this, [this] { OpenWorkSpaceItems(false, false, omSource); });
    connect(open[2], &QAction::triggered, this, [this] { OpenWorkSpaceItems(false, false, omData); });
    connect(open[3], &QAction::triggered, this, [this] { OpenWorkSpaceItems(false, true, omData); });
    // With Exec set the entry is run and the open mode goes unused; omDefine also keeps the record
    // count from being asked for.
    connect(open[4], &QAction::triggered, this, [this] { OpenWorkSpaceItems(true, false, omDefine); });
    connect(open[5], &QAction::triggered, this, &TfrmMain::mnuWorkSpaceRenameClick);
    popWorkSpace->addActions(open);
    popWorkSpace->addSeparator();
    QAction *remove = item("mnuWorkSpaceDelete", "ワークスペースからオブジェクトを削除する(&D)");
    connect(remove, &QAction::triggered, this, &TfrmMain::mnuWorkSpaceDeleteClick);
    popWorkSpace->addAction(remove);
    popWorkSpace->addSeparator();

    auto *align = new QMenu(QStringLiteral("表示位置(&A)"), popWorkSpace);
    align->menuAction()->setObjectName(QStringLiteral("mnuWorkSpaceAlign"));
    // The group is exclusive, so marking one side clears the mark on the others.
    auto *alignGroup = new QActionGroup(align);
    for (const TAlignItemDef &d : kAlignItems) {
        QAction *a = item(d.Name, d.Caption);
        a->setCheckable(true);
        a->setProperty("Tag", d.Align);
        alignGroup->addAction(a);
        align->addAction(a);
    }
    // Taken back from the submenu in the order of kAlignItems: top, bottom, left, right.
    const QList<QAction *> sides = align->actions();
    connect(sides[0], &QAction::triggered, this, &TfrmMain::mnuWorkSpaceTopClick);
    connect(sides[1], &QAction::triggered, this, &TfrmMain::mnuWorkSpaceBottomClick);
    connect(sides[2], &QAction::triggered, this, &TfrmMain::mnuWorkSpaceLeftClick);
    connect(sides[3], &QAction::triggered, this, &TfrmMain::mnuWorkSpaceRightClick);
    popWorkSpace->addMenu(align);
    QAction *icons = item("mnuWorkSpaceIcon", "アイコン表示(&V)");
    QAction *report = item("mnuWorkSpaceList", "リスト表示(&L)");
    // These two are in no exclusive group. popWorkSpacePopup sets both marks from FWorkSpaceStyle
    // before the menu opens, so a click cannot leave both marked.
    for (QAction *a : {icons, report})
        a->setCheckable(true);
    connect(icons, &QAction::triggered, this, [this] { SetWorkSpaceStyle(0); });
    connect(report, &QAction::triggered, this, [this] { SetWorkSpaceStyle(3); });
    popWorkSpace->addAction(icons);
    popWorkSpace->addAction(report);
    connect(popWorkSpace, &QMenu::aboutToShow, this, &TfrmMain::popWorkSpacePopup);
}

void TfrmMain::SetWorkSpaceStyle(int Style)
{
    // 0 is the icon style and other values count as the list style; the menu passes 3 for that
    // one.
    FWorkSpaceStyle = Style;
    const bool iconStyle = Style == 0;
    lstWorkSpace->setHeaderHidden(iconStyle);
    // Only object name, schema and connection are switched. The OID and table name columns lie
    // outside this range and remain hidden in both styles.
    for (int c = wcObjectName; c <= wcConnect; ++c)
        lstWorkSpace->setColumnHidden(c, iconStyle);
    lstWorkSpace->setIconSize(iconStyle ? QSize(32, 32) : QSize(16, 16));
}

void TfrmMain::popWorkSpacePopup()
{
    const QList<QTreeWidgetItem *> selected = lstWorkSpace->selectedItems();
    // The item the menu speaks of: the first selected one in list order.
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < lstWorkSpace->topLevelItemCount() && !first; ++i)
        if (lstWorkSpace->topLevelItem(i)->isSelected())
            first = lstWorkSpace->topLevelItem(i);
    // -1 stands for an empty selection; the tests below check first as well, so it is not taken
    // for a kind.
    const int kind = first ? itemKind(first) : -1;
    // The result is used without a null check, so the names asked for here must match those given
    // in createWorkSpace. The search also reaches into the submenu, where mnuWorkSpaceAlign has
    // its action.
    auto item = [this](const char *Name) { return popWorkSpace->findChild<QAction *>(QString::fromLatin1(Name)); };
    for (const char *name : {"mnuWorkSpaceOpenDefine", "mnuWorkSpaceOpenSource", "mnuWorkSpaceRename",
                             "mnuWorkSpaceDelete"})
        item(name)->setEnabled(first != nullptr);
    item("mnuWorkSpaceOpenData")->setEnabled(first && hasData(kind));
    item("mnuWorkSpaceOpenDataTop")->setEnabled(first && hasData(kind));
    item("mnuWorkSpaceExec")->setEnabled(first && kind >= otProcedure && kind <= otPackageBody);
    item("mnuWorkSpaceAlign")->setEnabled(!lstWorkSpace->isHidden());
    for (const TAlignItemDef &d : kAlignItems)
        item(d.Name)->setChecked(FDockHost->Align() == d.Align);
    item("mnuWorkSpaceIcon")->setChecked(FWorkSpaceStyle == 0);
    item("mnuWorkSpaceList")->setChecked(FWorkSpaceStyle != 0);
}

// ---- Listing and adding ------------------------------------------------------------------

void TfrmMain::ShowWorkSpace(TktDBForm *EraseForm)
{
    lstWorkSpace->setUpdatesEnabled(false);
    // Filling the list must not look like renaming. The blocker is declared before the guard and
    // so is released after it, which keeps the signals off during the final sort too.
    const QSignalBlocker blocker(lstWorkSpace);
    const auto restore = qScopeGuard([this] {
        lstWorkSpace->sortItems(wcTitle, Qt::AscendingOrder);
        lstWorkSpace->setUpdatesEnabled(true);
    });
    // Deletes the items, so pointers to them must not be used after a call of this method.
    // OpenWorkSpaceItems copies what it needs for that reason.
    lstWorkSpace->clear();
    QStringList keys;
    // EraseForm is left out, so its entries disappear, unless another window with the same
    // connection key is open: that one still contributes the key.
    for (TktMDIChild *child : MDIChildList())
        if (auto *form = qobject_cast<TktDBForm *>(child); form && form != EraseForm)
            if (const QString key = form->ConnectionKey(); !keys.contains(key))
                keys.append(key);
    // The list is loaded again here, so a change to WorkSpaceList has to be saved before this
    // method is called, as adding and deleting do.
    LoadWorkSpace();
    for (const TktWorkSpace &w : std::as_const(WorkSpaceList)) {
        // Connection keys are matched without regard to case, so a stored "DB1" is shown for an
        // open "db1".
        if (!keys.contains(w.Connect, Qt::CaseInsensitive))
            continue;
        auto *item = new QTreeWidgetItem(
            QStringList{w.Title, w.ObjectName, w.Schema, w.Connect, QString::number(w.oid), w.TableName});
        item->setIcon(wcTitle, imgMain->Icon(w.ObjectType));
        item->setData(wcTitle, KindRole, w.ObjectType);
        // Starts out equal to the visible text, so lstWorkSpaceEdited sees no rename until the
        // user changes it.
        item->setData(wcTitle, SavedTitleRole, w.Title);
        // Without the editable flag neither the edit key nor the rename command could open an
        // editor on the item.
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        lstWorkSpace->addTopLevelItem(item);
    }
}

bool TfrmMain::AddWorkSpaceItems(TktDBForm *Form)
{
    // The form adds its selected objects straight to WorkSpaceList and returns a number; at 0
    // there is nothing to save or show anew.
    if (!Form || Form->AddSelectedToWorkSpace(WorkSpaceList) == 0)
        return false;
    SaveWorkSpace();
    ShowWorkSpace(nullptr);
    return true;
}

bool TfrmMain::workSpaceEvent(QObject *Watched, QEvent *Event)
{
    // The connection window whose object list a drag comes from.
    auto sourceForm = [this](QObject *Source) -> TktDBForm * {
        // A drag from another application has no source object, so it is refused.
        if (!Source)
            return nullptr;
        // Only the object list of an open connection window counts as a source. A drag that starts
        // in the workspace itself finds no form and is refused.
        for (TktMDIChild *child : MDIChildList())
            if (auto *form = qobject_cast<TktDBForm *>(child); form && form->ObjectListControl() == Source)
                return form;
        return nullptr;
    };
    switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag-enter event is derived from the drag-move event, so one cast serves both cases.
        auto *e = static_cast<QDragMoveEvent *>(Event);
        if (sourceForm(e->source()))
            e->acceptProposedAction();
        else
            e->ignore();
        // True also for a refused drag: the list's own drag handling must not run afterwards and
        // accept it after all.
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(Event);
        if (TktDBForm *form = sourceForm(e->source())) {
            e->acceptProposedAction();
            AddWorkSpaceItems(form);
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::KeyPress: {
        // Keys typed while a caption is edited go to its editor, not to the list.
        if (Watched != lstWorkSpace)
            return false;
        const int key = static_cast<QKeyEvent *>(Event)->key();
        // Return and the keypad's Enter do the same as a double click, for all selected entries.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lstWorkSpaceDblClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            mnuWorkSpaceDeleteClick();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// ---- Opening ---------------------------------------------------------------------------

int TfrmMain::AskRecordCount()
{
    // The member of the same name hides the free function, so the leading :: is needed to reach
    // it.
    return ::AskRecordCount(ApplicationTitle);
}

bool TfrmMain::WorkSpaceOidExists(TktDBForm *Form, int Kind, const QString &Name, const QString &Schema, qint64 Oid)
{
    TDBQuery query(Form->MainConnection());
    query.SetReadOnly(true);
    // Schema and name are checked along with the OID, so an object that was renamed or moved to
    // another schema no longer counts as the stored one.
    query.SetSQL(WorkSpaceOidSQL(Kind, Form->DBVer, Form->g_bPostgresPlus, true));
    query.ParamByName(QStringLiteral("OWNER")).SetAsString(Schema);
    query.ParamByName(QStringLiteral("FNCNM")).SetAsString(Name);
    query.ParamByName(QStringLiteral("OID")).SetAsString(QString::number(Oid));
    query.Open();
    return !query.Eof();
}

QList<qint64> TfrmMain::GetWorkSpaceOids(TktDBForm *Form, int Kind, const QString &Name, const QString &Schema)
{
    TDBQuery query(Form->MainConnection());
    query.SetReadOnly(true);
    // Asked without the OID, so overloaded functions of one name give several rows.
    query.SetSQL(WorkSpaceOidSQL(Kind, Form->DBVer, Form->g_bPostgresPlus, false));
    query.ParamByName(QStringLiteral("OWNER")).SetAsString(Schema);
    query.ParamByName(QStringLiteral("FNCNM")).SetAsString(Name);
    query.Open();
    QList<qint64> oids;
    // OIDs are unsigned 32-bit numbers in PostgreSQL and reach 4294967295, beyond a signed int,
    // hence the text is converted to 64 bits.
    for (; !query.Eof(); query.Next())
        oids.append(query.Fields(0)->AsString().toLongLong());
    return oids;
}

// Opens or runs the selected entries. Exec chooses running, AskCount asks for a record count when
// data is opened, and OpenMode tells what to show of each object. A program whose stored OID is
// gone is looked up again by name.
void TfrmMain::OpenWorkSpaceItems(bool Exec, bool AskCount, TOpenMode OpenMode)
{
    // The items in list order; the list may be refilled by what opens.
    struct TEntry {
        QString Connect, Schema, Name, Table;
        int Kind;
        qint64 Oid;
    };
    QList<TEntry> entries;
    for (int i = 0; i < lstWorkSpace->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem *item = lstWorkSpace->topLevelItem(i); item->isSelected())
            entries.append({item->text(wcConnect), item->text(wcSchema), item->text(wcObjectName),
                            item->text(wcTableName), itemKind(item), item->text(wcOid).toLongLong()});
    bool openedByName = false;
    for (const TEntry &e : std::as_const(entries)) {
        // An entry whose connection window has been closed meanwhile is passed over, and the rest
        // go on.
        TktDBForm *form = GetDBForm(e.Connect);
        if (!form)
            continue;
        int count = 0;
        // The count is asked for each entry separately. Cancelling, or an invalid number, ends the
        // whole run: with three entries selected and the second cancelled, the first stays open
        // and the third is not reached.
        if (OpenMode == omData && AskCount) {
            count = AskRecordCount();
            if (count < 0)
                return;
        }
        // When running, an entry of a kind that cannot be run is passed over without a message, so
        // a mixed selection still works.
        auto open = [&](qint64 Oid, const QString &Table) {
            if (!Exec)
                form->OpenObject(e.Kind, e.Schema, e.Name, OpenMode, true, count, Oid, Table);
            else if (isRunnable(e.Kind))
                form->ExecProgram(e.Kind, e.Schema, e.Name, Oid);
        };
        // The server is asked only about programs. For other kinds the left side decides alone,
        // and they open with their stored values.
        if (!isProgramEntry(e.Kind) || WorkSpaceOidExists(form, e.Kind, e.Name, e.Schema, e.Oid)) {
            open(e.Oid, e.Table);
            continue;
        }
        // The program was created again under a new OID: every one of that name opens.
        for (qint64 oid : GetWorkSpaceOids(form, e.Kind, e.Name, e.Schema))
            open(oid, QString());
        // Only noted here, so that the message appears once after the loop however many entries
        // were affected.
        openedByName = true;
    }
    if (openedByName)
        ShowMessageBox(QStringLiteral("OID番号が一致するオブジェクトが見つからなかった為、"
                                      "同じ名前のオブジェクトを全て開きました。\r\n"
                                      "オブジェクトのOID番号が変わっている可能性がある為、"
                                      "ワークスペースを登録し直して下さい。"),
                       MB_ICONWARNING);
}

void TfrmMain::lstWorkSpaceDblClick()
{
    // A double click follows the user's option for what to open, and the record count is not asked
    // for.
    OpenWorkSpaceItems(false, false, Option.OpenMode);
}

// ---- Rename and delete -------------------------------------------------------------------

void TfrmMain::mnuWorkSpaceRenameClick()
{
    // Only the first selected entry in list order is edited, the same one the pop-up menu goes by.
    for (int i = 0; i < lstWorkSpace->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *item = lstWorkSpace->topLevelItem(i); item->isSelected()) {
            // NoUpdate makes the item current without changing the selection, so other selected
            // entries stay selected.
            lstWorkSpace->setCurrentItem(item, wcTitle, QItemSelectionModel::NoUpdate);
            lstWorkSpace->editItem(item, wcTitle);
            return;
        }
}

void TfrmMain::lstWorkSpaceEdited(QTreeWidgetItem *Item)
{
    const QString saved = Item->data(wcTitle, SavedTitleRole).toString();
    const QString title = Item->text(wcTitle);
    // The signal also comes for changes that leave the caption as it was; those end here without a
    // save.
    if (title == saved)
        return;
    // Writing to the item below would raise itemChanged again and re-enter this method.
    const QSignalBlocker blocker(lstWorkSpace);
    // A caption cleared to nothing would leave an entry that cannot be told apart.
    if (title.trimmed().isEmpty()) {
        Item->setText(wcTitle, saved);
        return;
    }
    // The new title becomes the one to compare with, so the next edit is measured against it and a
    // blank one falls back to it.
    Item->setData(wcTitle, SavedTitleRole, title);
    const int index = FindWorkSpaceEntry(WorkSpaceList, itemKind(Item), Item->text(wcObjectName), Item->text(wcSchema),
                                         Item->text(wcConnect), Item->text(wcOid), Item->text(wcTableName));
    if (index < 0)
        return;
    WorkSpaceList[index].Title = title;
    SaveWorkSpace();
}

void TfrmMain::mnuWorkSpaceDeleteClick()
{
    // The loop alters only WorkSpaceList and leaves the tree alone, so the selected items stay
    // valid until ShowWorkSpace clears them.
    for (const QTreeWidgetItem *item : lstWorkSpace->selectedItems()) {
        // Looked up afresh for each item, because a removal shifts the entries behind it: after
        // removing index 1, the entry at 3 is at 2.
        const int index = FindWorkSpaceEntry(WorkSpaceList, itemKind(item), item->text(wcObjectName),
                                             item->text(wcSchema), item->text(wcConnect), item->text(wcOid),
                                             item->text(wcTableName));
        if (index >= 0)
            WorkSpaceList.removeAt(index);
    }
    // Has to come before ShowWorkSpace, which loads the stored list again; the other way round the
    // deleted entries would come back.
    SaveWorkSpace();
    ShowWorkSpace(nullptr);
}
