// The connection window's action list and menus: the actions on the object list's
// selection and on the tree's node, the list menu (also its context menu and a menu of
// the frame's bar while the window is active), the tree's pop-up and the shortcut keys
// taken from the frame.
#include "connection/fobjectact.h"

#include "connection/fobject.h"
#include "connection/objeditors.h"
#include "connection/objlist.h"
#include "connection/objlistitem.h"
#include "connection/objtree.h"
#include "controls/ktcomctrls.h"
#include "core/fmain.h"
#include "core/fmainservices.h"
#include "core/fmainwindows.h"
#include "core/fmainworkspace.h"
#include "core/ktapp.h"
#include "core/ktcaption.h"
#include "core/ktcatalog.h"
#include "core/ktenv.h"
#include "core/ktmdichild.h"
#include "core/ktmsg.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "core/looptally.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSet>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

// CreateActions makes one QAction of each row. The name becomes the objectName by which the menu
// tables, the shortcut table and the handler tables find the action, so a name changed here has to
// change there too. The number is the image and is also kept as the property ImageIndex, which
// actNewExecute takes as the type code; -1 gives no icon. The last flag chooses between the tree's
// and the list's category.
const QList<TObjectActionDef> kActions = {
    {"actOpen", "開く(&O)", "開く|選択中のオブジェクトを開きます。", 17, false},
    {"actOpenDefine", "定義情報を開く", "定義情報を開く|選択中のオブジェクトの定義情報を開きます。", 17, false},
    {"actOpenSource", "ソースを開く", "ソースを開く|選択中のオブジェクトのソースを開きます。", -1, false},
    {"actOpenData", "データを開く", "データを開く|選択中のオブジェクトのデータを開きます。", -1, false},
    {"actOpenDataTop", "データを開く(件数指定)",
     "データを開く(件数指定)|件数を指定して選択中のオブジェクトのデータを開きます。", -1, false},
    {"actNew", "新規作成(&N)", "新規作成|選択中の種類のオブジェクトを新規に作成します。", -1, false},
    {"actNewTable", "テーブル(&T)", "テーブル|テーブルを新規に作成します。", 45, false},
    {"actNewIndex", "インデックス(&I)", "インデックス|インデックスを新規に作成します。", 46, false},
    {"actNewView", "ビュー(&V)", "ビュー|ビューを新規に作成します。", 47, false},
    {"actNewProc", "プロシージャ(&P)", "プロシージャ|プロシージャを新規に作成します。", 51, false},
    {"actNewFunc", "ファンクション(&F)", "ファンクション|ファンクションを新規に作成します。", 52, false},
    {"actNewPack", "パッケージ(&K)", "パッケージ|パッケージを新規に作成します。", 53, false},
    {"actNewType", "タイプ(&O)", "タイプ|タイプを新規に作成します。", 55, false},
    {"actNewTrigger", "トリガー(&G)", "トリガー|トリガーを新規に作成します。", 57, false},
    {"actNewSeq", "シーケンス(&Q)", "シーケンス|シーケンスを新規に作成します。", 58, false},
    {"actNewSynonym", "シノニム(&S)", "シノニム|シノニムを新規に作成します。", 60, false},
    {"actNewMView", "マテリアライズドビュー(&M)", "マテリアライズドビュー|マテリアライズドビューを新規に作成します。", 61,
     false},
    {"actNewConst", "制約(&N)", "制約|制約を新規に作成します。", 66, false},
    {"actNewRule", "ルール(&R)", "ルール|ルールを新規に作成します。", 127, false},
    {"actNewAgrg", "集約関数(&H)", "集約関数|集約関数を新規に作成します。", 128, false},
    {"actCopy", "コピー(&C)", "コピー|選択中のオブジェクトをコピーします。", 21, false},
    {"actPaste", "貼り付け(&V)", "貼り付け|コピーしたオブジェクトを現在のスキーマに貼り付けます。", 22, false},
    {"actDelete", "削除(&D)", "削除|選択中のオブジェクトを削除します。", 41, false},
    {"actRename", "名前の変更(&H)", "名前の変更|選択中のオブジェクトの名前を変更します。", -1, false},
    {"actIndexFragment", "インデックスの再構築", "インデックスの再構築|選択中のインデックスを再構築します。", -1, false},
    {"actScript", "スクリプト出力(&S)", "スクリプト出力|選択中のオブジェクトのスクリプトを出力します。", 18, false},
    {"actPrint", "印刷(&P)", "印刷|選択中のオブジェクトの定義情報を印刷します。", 98, false},
    {"actExport", "バックアップ(&R)", "バックアップ|選択中のオブジェクトをバックアップします。", 7, false},
    {"actLoad", "ロード(&L)", "ロード|選択中のテーブルにデータをロードします。", 9, false},
    {"actGrant", "権限(&G)", "権限|選択中のオブジェクトの権限を設定します。", 91, false},
    {"actCross", "相関 - クロスリファレンス(&F)", "相関 - クロスリファレンス|選択中のオブジェクトの相関関係を表示します。", 92,
     false},
    {"actMatrix", "マトリックス表(&M)", "マトリックス表|選択中のオブジェクトのマトリックス表を作成します。", -1, false},
    {"actAnalyze", "統計情報(&A)", "統計情報|選択中のオブジェクトの統計情報を取得します。", -1, false},
    {"actComment", "コメントチェック(&O)", "コメントチェック|選択中のプログラムのソースのコメントをチェックします。", -1,
     false},
    {"actExec", "実行(&E)", "実行|選択中のプロシージャ、ファンクションを実行します。", 28, false},
    {"actSynonym", "シノニム作成(&Y)", "シノニム作成|選択中のオブジェクトのシノニムを作成します。", 60, false},
    {"actGrep", "全文検索", "全文検索|オブジェクトの定義を文字列で検索します。", 24, false},
    {"actAddWorkSpace", "ワークスペースに追加(&W)", "ワークスペースに追加|選択中のオブジェクトをワークスペースに追加します。", -1,
     false},
    {"actLogon", "接続(&C)", "接続|選択中のスキーマに接続します。", 13, true},
    {"actUser", "ユーザー情報(&U)", "ユーザー情報|ユーザー情報を表示します。", 2, true},
    {"actStorage", "テーブルスペース情報(&T)", "テーブルスペース情報|テーブルスペース情報を表示します。", 69, true},
    {"actSession", "セッション情報(&S)", "セッション情報|セッション情報を表示します。", 5, true},
    {"actLock", "ロック情報(&L)", "ロック情報|ロック情報を表示します。", 6, true},
    {"actDatabase", "サーバ情報(&D)", "サーバ情報|サーバ情報を表示します。", 1, true},
    {"actPerform", "パフォーマンス情報(&Q)", "パフォーマンス情報|パフォーマンス情報を表示します。", 107, true},
    {"actDBLink", "データベースリンク情報(&L)", "データベースリンク情報|データベースリンク情報を表示します。", 64, true},
    {"actDBExport", "バックアップ(&P)", "バックアップ|データベースまたはスキーマをバックアップします。", 7, true},
};

// The actions that share the handler actNewExecute and fill the submenu mnuNew1 in this order. The
// general actNew is not among them: CreateActions connects it separately.
const QList<const char *> kNewActions = {
    "actNewTable", "actNewIndex", "actNewView",    "actNewProc",  "actNewFunc", "actNewPack", "actNewType",
    "actNewTrigger", "actNewSeq", "actNewSynonym", "actNewMView", "actNewConst", "actNewRule", "actNewAgrg",
};

// The list menu in display order, read by the fill step of CreateActions: "-" is a separator, a
// name after "@" is looked up among the submenus and the frame's field command, and a plain name
// is an action of kActions. An "@" entry that is not found is left out of the menu.
const QList<const char *> kObjectMenu = {
    "@mnuNew1", "actNew", "actCopy", "actPaste", "actDelete", "actRename", "-", "actOpenDefine", "actOpenData",
    "actOpenDataTop", "actOpenSource", "actIndexFragment", "-", "actScript", "@mnuReport", "actPrint", "actExport",
    "actLoad", "-", "@fieldWindow", "actGrant", "actCross", "actMatrix", "actAnalyze", "actComment", "@mnuCommand",
    "-", "actExec", "actSynonym", "actGrep", "actAddWorkSpace",
};

// The same notation as kObjectMenu, for the pop-up on the tree.
const QList<const char *> kTreePopup = {
    "actLogon", "actNew", "-", "actUser", "actStorage", "actSession", "actLock", "actDatabase", "actPerform",
    "actDBLink", "actDBExport",
};

// Each pair names the window's own action first and the frame's action second; SetShortCut copies
// the key from the second to the first. The names differ for two of them: actDelete takes the key
// of actEditDelete and actRename that of actEditRename.
const QList<TShortCutPair> kShortCuts = {
    {"actNew", "actNew"},         {"actDelete", "actEditDelete"},     {"actRename", "actEditRename"},
    {"actOpen", "actOpen"},       {"actOpenDefine", "actOpenDefine"}, {"actOpenSource", "actOpenSource"},
    {"actOpenData", "actOpenData"}, {"actOpenDataTop", "actOpenDataTop"}, {"actExec", "actExec"},
    {"actLoad", "actLoad"},       {"actScript", "actScript"},         {"actPrint", "actPrint"},
    {"actSynonym", "actSynonym"}, {"actCross", "actCross"},           {"actMatrix", "actMatrix"},
    {"actGrant", "actGrant"},     {"actAnalyze", "actAnalyze"},       {"actGrep", "actGrep"},
    {"actExport", "actExport"},
};

} // namespace

const QList<TObjectActionDef> &ObjectActionTable()
{
    return kActions;
}

// The text is stored as the action's property Category, so the Tree flag of a row decides under
// which of the two groups the action is filed.
const char *ObjectActionCategory(const TObjectActionDef &Def)
{
    return Def.Tree ? "オブジェクトツリー" : "オブジェクトリスト";
}

const QList<const char *> &NewObjectActionNames()
{
    return kNewActions;
}

const QList<const char *> &ObjectMenuItems()
{
    return kObjectMenu;
}

const QList<const char *> &TreePopupItems()
{
    return kTreePopup;
}

const QList<TShortCutPair> &ObjectShortCutTable()
{
    return kShortCuts;
}

// ---- Plain rules ------------------------------------------------------------------------

namespace {

// Routines can be overloaded: two functions of one schema may share a name and differ only in
// their arguments. For these kinds the oid therefore belongs to the identity, and every helper
// below that tells objects apart asks here first.
bool HasOID(TObjType Code)
{
    return Code == otProcedure || Code == otFunction || Code == otAggregate;
}

// Triggers, constraints and rules are named within their table, so one schema may hold the same
// name on two tables. The table name is part of their identity.
bool HasTable(TObjType Code)
{
    return Code == otTrigger || Code == otConstraint || Code == otRule;
}

} // namespace

// The kinds without overloads get -1, which stands for "no oid" in the editor arguments, whatever
// the list shows in that column. Text that is no number would come out as 0.
qint64 ItemEditorOID(const QTreeWidgetItem *Item)
{
    return HasOID(ItemImageIndex(Item)) ? ItemSubItem(Item, siOid).toLongLong() : -1;
}

QString ItemEditorTable(const QTreeWidgetItem *Item)
{
    return HasTable(ItemImageIndex(Item)) ? ItemSubItem(Item, siTable) : QString();
}

// The identity of the row as an editor needs it. OpenMode is not set here and keeps its default.
TObjectEditorArgs ItemEditorArgs(const QTreeWidgetItem *Item)
{
    TObjectEditorArgs args;
    args.ObjectType = ItemImageIndex(Item);
    args.Schema = ItemSubItem(Item, siSchema);
    args.ObjectName = Item->text(0);
    args.OID = ItemEditorOID(Item);
    args.TableName = ItemEditorTable(Item);
    return args;
}

// The key by which a copied object is matched with its row after the list was built anew. The line
// feeds keep the parts apart, so schema "ab" with name "c" differs from schema "a" with name "bc".
// A table orders in public gives its type code, public, orders, -1 and an empty last part. A
// rename or a move to another schema changes the key, and the old one no longer finds the row.
QString ItemObjectKey(const QTreeWidgetItem *Item)
{
    const TObjectEditorArgs args = ItemEditorArgs(Item);
    return QString::number(args.ObjectType) + QLatin1Char('\n') + args.Schema + QLatin1Char('\n') + args.ObjectName
           + QLatin1Char('\n') + QString::number(args.OID) + QLatin1Char('\n') + args.TableName;
}

TChosenObject ItemChosenObject(const QTreeWidgetItem *Item)
{
    TChosenObject o;
    o.Kind = ItemImageIndex(Item);
    o.Schema = ItemSubItem(Item, siSchema);
    o.Name = Item->text(0);
    // Table and Args are filled only for the kinds they help identify; for the other kinds they
    // stay empty.
    if (HasTable(o.Kind))
        o.Table = ItemSubItem(Item, siTable);
    if (HasOID(o.Kind))
        o.Args = ItemSubItem(Item, siDropArgs);
    o.Oid = ItemObjectOid(Item);
    // Built last, because the caption is made from the fields set above.
    o.Caption = ChosenCaption(o);
    return o;
}

// Goes through the whole TChosenObject so that a failure message names the object exactly as a
// message about a changed object does.
QString ItemCaption(const QTreeWidgetItem *Item)
{
    return ItemChosenObject(Item).Caption;
}

// Turns a list row into a workspace entry. The title depends on the kind: a function add whose
// sub-item 2 reads "integer" in schema public becomes "add(integer) (public)", a trigger trg on
// orders becomes "trg (public.orders)", and a table orders becomes "orders (public)".
TktWorkSpace ItemWorkSpace(const QTreeWidgetItem *Item, const QString &Connect)
{
    TktWorkSpace w;
    w.ObjectType = ItemImageIndex(Item);
    w.ObjectName = Item->text(0);
    w.Schema = ItemSubItem(Item, siSchema);
    w.Connect = Connect;
    if (HasOID(w.ObjectType)) {
        w.oid = ItemSubItem(Item, siOid).toLongLong();
        w.Title = w.ObjectName + QStringLiteral("(") + ItemSubItem(Item, 2) + QStringLiteral(") (") + w.Schema
                  + QStringLiteral(")");
    } else if (HasTable(w.ObjectType)) {
        w.TableName = ItemSubItem(Item, siTable);
        w.Title = w.ObjectName + QStringLiteral(" (") + w.Schema + QStringLiteral(".") + w.TableName + QStringLiteral(")");
    } else {
        w.Title = w.ObjectName + QStringLiteral(" (") + w.Schema + QStringLiteral(")");
    }
    return w;
}

// The title is not compared, since it is derived from the other fields. Connect is, so the same
// name under two connection keys makes two entries.
bool SameWorkSpaceObject(const TktWorkSpace &A, const TktWorkSpace &B)
{
    if (A.ObjectType != B.ObjectType || A.ObjectName != B.ObjectName || A.Schema != B.Schema || A.Connect != B.Connect)
        return false;
    // Overloads agree in everything compared so far; only the oid separates them.
    if (HasOID(A.ObjectType))
        return A.oid == B.oid;
    if (HasTable(A.ObjectType))
        return A.TableName == B.TableName;
    return true;
}

// Each row is compared with List as it grows, so a row that occurs twice in Items is also added
// once. With A in List and A and B in Items, only B is appended and the result is 1.
int AddWorkSpaceItems(QList<TktWorkSpace> &List, const QList<QTreeWidgetItem *> &Items, const QString &Connect)
{
    int added = 0;
    for (const QTreeWidgetItem *item : Items) {
        const TktWorkSpace entry = ItemWorkSpace(item, Connect);
        const bool present = std::any_of(List.cbegin(), List.cend(),
                                         [&entry](const TktWorkSpace &w) { return SameWorkSpaceObject(w, entry); });
        if (!present) {
            List.append(entry);
            ++added;
        }
    }
    return added;
}

// Builds two parallel texts: line n of Schemas belongs to line n of Names. Each line, the last one
// too, ends in CR LF. Tables a and b of public give "public\r\npublic\r\n" and "a\r\nb\r\n". Both
// must be filled in the same pass, or the lines no longer pair up.
void ItemNameLists(const QList<QTreeWidgetItem *> &Items, QString &Schemas, QString &Names)
{
    Schemas.clear();
    Names.clear();
    for (const QTreeWidgetItem *item : Items) {
        Schemas += ItemSubItem(item, siSchema).trimmed() + QStringLiteral("\r\n");
        Names += item->text(0).trimmed() + QStringLiteral("\r\n");
    }
}

// ---- The selection loop ------------------------------------------------------------------

QList<QTreeWidgetItem *> TfrmObject::SelectedItems() const
{
    // Walks the rows from top to bottom, so the order is that of the list and not that in which
    // the user clicked.
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *item = lstObject->topLevelItem(i); item->isSelected())
            items.append(item);
    return items;
}

TfrmObject::TSelectionWork::TSelectionWork(TfrmObject *Form)
    : FForm(Form), FScroll(Form->lstObject)
{
    // Qt keeps override cursors on a stack. This one is taken off by the destructor, so the two
    // calls have to stay paired.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FForm->pnlObject->SetChangeDetached(true);
}

void TfrmObject::TSelectionWork::Show(TSelectedRows &Chosen, qsizetype Index)
{
    // The item remembered from before a change of the list may be gone.
    if (FChosen && FChosen->Changes() != FChanges)
        FScroll.Reset();
    FChosen = &Chosen;
    // Noted together with the item handed to FScroll: as long as the count stays the same, that
    // item pointer still belongs to a living row.
    FChanges = Chosen.Changes();
    // Null when the list no longer shows the object; then nothing is scrolled and the loop goes on
    // with its copy.
    if (QTreeWidgetItem *item = Chosen.Listed(Index))
        FScroll.Show(item);
}

TfrmObject::TSelectionWork::~TSelectionWork()
{
    // Has to come before Flush, which would otherwise scroll to an item that a rebuild of the list
    // has deleted.
    if (FChosen && FChosen->Changes() != FChanges)
        FScroll.Reset();
    FScroll.Flush();
    if (frmMain)
        frmMain->SetDefMessage();
    // The change event comes back only after the last scrolling, so that the loop's own work on
    // the list does not set it off.
    FForm->pnlObject->SetChangeDetached(false);
    QGuiApplication::restoreOverrideCursor();
}

namespace {

// Rows of a catalog read about chosen objects, each handed to Row. The program's own read:
// beside a data page that still streams its rows on the main session it goes to the logon's
// second session.
void readAboutChosen(TfrmObject &Form, const QString &Sql, const std::function<void(TDBQuery &Row)> &Row)
{
    // Row gets qryExec itself. It must not run another statement through this window, as each such
    // call first closes qryExec and would end the walk over the rows.
    Form.ReadCatalog([&] {
        for (TDBQuery *q = Form.OpenSQL(Sql); !q->Eof(); q->Next())
            Row(*q);
    });
}

} // namespace

// Checks all objects with one query and returns positions in Objects, not oids, so the caller can
// go straight back to its own list.
QSet<qsizetype> TfrmObject::NotAsChosen(const QList<TChosenObject> &Objects)
{
    TChosenLook look(Objects);
    // An empty query means there is nothing to ask the server; the answer then comes from the look
    // alone.
    if (const QString sql = look.Query(); !sql.isEmpty())
        readAboutChosen(*this, sql, [&](TDBQuery &Row) {
            // The field numbers follow the column order of the look's query; a change of that
            // query has to be made here as well.
            look.Found(Row.Fields(0)->AsInteger(), Row.Fields(1)->AsLargeInt(), Row.Fields(2)->AsString(),
                       Row.Fields(3)->AsString(), Row.Fields(4)->AsString());
        });
    return look.NotAsChosen();
}

// Builds the error rather than throwing it. When the query gives no row, or there is no query for
// the object, the second text stays empty and the error carries only the caption of the object as
// it was chosen.
ENotAsChosen TfrmObject::NotAsChosenError(const TChosenObject &Object)
{
    QString now;
    if (const QString sql = ChosenWhereaboutsQuery(Object); !sql.isEmpty())
        readAboutChosen(*this, sql, [&](TDBQuery &Row) {
            // Starts from a copy so that the kind and the arguments stay as chosen, and only the
            // schema, the name and the table are replaced by what the server reports now.
            TChosenObject moved = Object;
            moved.Schema = Row.Fields(1)->AsString();
            moved.Name = Row.Fields(2)->AsString();
            moved.Table = Row.Fields(3)->AsString();
            now = ChosenCaption(moved);
        });
    return ENotAsChosen(Object.Caption, now);
}

// The names are resolved by the server at the time of Read, which may be later than the moment the
// list was filled. One look before Read keeps it from running on another object; the second
// catches a change made while it ran.
void TfrmObject::ReadChosen(const TChosenObject &Object, const std::function<void()> &Read)
{
    // The list passed holds just this object, so a non-empty result can only mean this one.
    if (!NotAsChosen({Object}).isEmpty())
        throw NotAsChosenError(Object);
    Read();
    // Read has already had its effect here, so a caller that opened or built something must take
    // it back when this throws. OpenSelected closes its window for that reason. An exception from
    // Read itself skips this look.
    if (!NotAsChosen({Object}).isEmpty())
        throw NotAsChosenError(Object);
}

// To step through a selection, call again with the last result plus 1. From must be 0 or more; a
// From past the last row gives -1.
int TfrmObject::NextSelected(int From) const
{
    for (int i = From; i < lstObject->topLevelItemCount(); ++i)
        if (lstObject->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

// Copies the selected rows and hands over ItemObjectKey as the means of finding each one's row
// again later.
TfrmObject::TSelectedObjects::TSelectedObjects(const TfrmObject *Form)
    : TSelectedRows(Form->lstObject, &ItemObjectKey)
{
}

// The plain form of the loop: every Work that returns counts as done, so its object is deselected.
// Only an exception or Esc leaves objects selected.
qsizetype TfrmObject::SelectionLoop(TSelectedObjects &Chosen, const std::function<void(QTreeWidgetItem *Item)> &Work,
                                    bool ScrollIntoView, const QList<qsizetype> &Order)
{
    return SelectionLoopUntilDone(
        Chosen,
        [&Work](QTreeWidgetItem *Item) {
            Work(Item);
            return true;
        },
        ScrollIntoView, Order);
}

qsizetype TfrmObject::SelectionLoopUntilDone(TSelectedObjects &Chosen,
                                             const std::function<bool(QTreeWidgetItem *Item)> &Work,
                                             bool ScrollIntoView, const QList<qsizetype> &Order)
{
    // With an Order only the positions it lists are visited, so the count returned is to be
    // compared with the size of Order and not with that of Chosen.
    const qsizetype total = Order.isEmpty() ? Chosen.size() : Order.size();
    if (total == 0)
        return 0;
    // Declared before the batch and the guard on purpose. Locals are destroyed in reverse order,
    // so the last deselections are flushed while the change event is still detached, and only then
    // does this object attach it again.
    TSelectionWork work(this);
    TDeselectBatch batch(Chosen);
    // Runs on every way out, also after Esc and after an exception, so the objects already done do
    // not remain selected.
    const auto flush = qScopeGuard([&batch] { batch.Flush(); });
    // Work reads the objects' copies: the list may be built anew while it waits (a re-read
    // after a rollback, a refresh), and its items with it. The list's own item is looked up
    // only to scroll to it and deselect it.
    for (qsizetype k = 0; k < total; ++k) {
        // k counts the turns, index is the place in Chosen. With Order {2, 0} the first turn takes
        // object 2 and the message still says 1 / 2.
        const qsizetype index = Order.isEmpty() ? k : Order.at(k);
        if (batch.Due())
            batch.Flush();
        // Asked before the object is begun, so k is the number of objects handed to Work so far,
        // whether or not Work called them done.
        if (IsEscapePressed())
            return k;
        if (frmMain)
            frmMain->SetLoopMessage(int(k + 1), int(total));
        if (ScrollIntoView)
            work.Show(Chosen, index);
        const bool done = Work(Chosen.at(index));
        if (!done)
            continue;
        // Only notes the object; the list changes at the next Flush. An exception of Work never
        // gets here, which leaves its object selected.
        batch.Done(index);
    }
    return total;
}

// ---- Opening ---------------------------------------------------------------------------

void TfrmObject::OpenSelected(TSelectedObjects &Chosen, TOpenMode Mode, int DefTopRecord)
{
    // A kind without its window says so once and is not counted.
    qsizetype total = 0;
    // Counts only the kinds that have an editor, so that the end message does not report the
    // others as left over. Of five chosen objects, two of them without an editor, the tally
    // expects three.
    for (qsizetype i = 0; i < Chosen.size(); ++i)
        if (ObjectEditorOpener(ItemImageIndex(Chosen.at(i))))
            ++total;
    TLoopTally tally(total);
    QSet<TObjType> told;
    const qsizetype taken =
        SelectionLoopUntilDone(Chosen, [&](QTreeWidgetItem *item) {
            const TObjType code = ItemImageIndex(item);
            if (!ObjectEditorOpener(code)) {
                // The message for a kind comes once in a run, however many objects of that kind
                // are chosen. They all stay selected.
                if (!told.contains(code))
                    ShowEditorNotAvailable(code);
                told.insert(code);
                return false;
            }
            // An object its name no longer names is not opened: its editor would show another
            // object, or only that it found none. A window that came up while the name changed
            // may show the other one, and goes again. The object stays selected and the end
            // names it.
            QPointer<QWidget> window;
            try {
                // The item is a copy, so its texts remain valid although OpenObject may let events
                // through and the list may be rebuilt meanwhile.
                ReadChosen(ItemChosenObject(item), [&] {
                    window = OpenObject(code, ItemSubItem(item, siSchema), item->text(0), Mode, false, DefTopRecord,
                                        ItemEditorOID(item), ItemEditorTable(item));
                });
            } catch (const ENotAsChosen &e) {
                // The window is null when the look before opening failed, and then there is
                // nothing to close. It is a QPointer because the window may also have been
                // destroyed by the time the second look throws.
                if (auto *child = qobject_cast<TktMDIChild *>(window.data()))
                    child->CloseWithoutQuery();
                else if (window)
                    window->close();
                tally.NotAsChosen(e);
                return false;
            }
            // A window that does not come up is passed over, and stays chosen; the others
            // still open.
            if (!window)
                return false;
            tally.Done();
            return true;
        }, false);
    // The loop takes every object unless Esc ends it; objects whose window did not come up are
    // taken too. A smaller count therefore always means a stop.
    if (taken < Chosen.size())
        tally.Stop();
    if (!tally.Complete())
        ShowMessageBox(tally.Text(OpenWords()), MB_ICONWARNING);
}

void TfrmObject::actOpenExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    TSelectedObjects chosen(this);
    // The mode is the one set in the program's options. The 0 is what the actions without a record
    // count pass on.
    OpenSelected(chosen, Option.OpenMode, 0);
}

void TfrmObject::actOpenDefineExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    TSelectedObjects chosen(this);
    OpenSelected(chosen, omDefine, 0);
}

void TfrmObject::actOpenSourceExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    TSelectedObjects chosen(this);
    OpenSelected(chosen, omSource, 0);
}

void TfrmObject::actOpenDataExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    TSelectedObjects chosen(this);
    OpenSelected(chosen, omData, 0);
}

void TfrmObject::actOpenDataTopExecute(QObject *Sender)
{
    // The objects chosen when the user asked: the list may be read again while the
    // question waits for its answer.
    TSelectedObjects chosen(this);
    // Tested before the question, so that nobody is asked for a count with nothing selected.
    if (chosen.isEmpty())
        return;
    auto *action = qobject_cast<QAction *>(Sender);
    // The question carries the caption of the action. A sender that is not a QAction, such as a
    // tool button of the frame, has none to offer, so the window's own action supplies it.
    const int count = AskRecordCount(action ? action->text() : Action(QStringLiteral("actOpenDataTop"))->text());
    // A negative answer opens nothing. 0 is accepted and opens the data just as actOpenDataExecute
    // does.
    if (count >= 0)
        OpenSelected(chosen, omData, count);
}

// ---- Execution, dependency page, synonym ------------------------------------------------

namespace {

// How many of the Chosen objects are of one of Kinds.
qsizetype OfKinds(const TSelectedRows &Chosen, const QList<TObjType> &Kinds)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < Chosen.size(); ++i)
        if (Kinds.contains(ItemImageIndex(Chosen.at(i))))
            ++n;
    return n;
}

} // namespace

// Runs the loop and sorts the outcome of each object into Tally. Objects that Takes refuses return
// true and are deselected without being counted, so the total given to Tally should cover only
// those it accepts.
void TfrmObject::TallyChosen(TSelectedObjects &Chosen, TLoopTally &Tally,
                             const std::function<bool(const QTreeWidgetItem *Item)> &Takes,
                             const std::function<void(QTreeWidgetItem *Item)> &Work, TAfterFailure After)
{
    // Thrown past the selection loop once a failure ends it.
    struct TFailureEnds {};
    try {
        if (SelectionLoopUntilDone(
                Chosen,
                [&](QTreeWidgetItem *item) {
                    if (!Takes(item))
                        return true;
                    try {
                        Work(item);
                    } catch (const ENotAsChosen &e) {
                        // This handler has to stand before the general one, which would count the
                        // object as failed, or with Rethrow pass the error on. An object that is
                        // no longer the chosen one never ends the loop.
                        Tally.NotAsChosen(e);
                        return false;
                    } catch (const std::exception &e) {
                        // A stop must not be booked as the failure of one object. It leaves the
                        // loop here and is turned into Tally.Stop() by the outer handler, except
                        // with Rethrow.
                        if (EndsLoop(e) || After == TAfterFailure::Rethrow)
                            throw;
                        Tally.Failed(ItemCaption(item), ExceptionMessage(e));
                        // The failure is already in the tally, so the loop is left by a type of
                        // its own. It is no std::exception, and the outer handlers can tell it
                        // from a real error and swallow it.
                        if (After == TAfterFailure::End)
                            throw TFailureEnds();
                        return false;
                    }
                    Tally.Done();
                    return true;
                },
                true)
            < Chosen.size())
            Tally.Stop();
    } catch (const TFailureEnds &) {
    } catch (const std::exception &e) {
        // With Rethrow even a stop goes to the caller. Otherwise only a stop is absorbed; an error
        // from outside Work, say from Takes, is not the failure of one object and goes on as well.
        if (After == TAfterFailure::Rethrow || !EndsLoop(e))
            throw;
        Tally.Stop();
    }
}

// A window for each chosen object of Kinds; the others are passed over and deselected.
// An object its name no longer names gets none and is named; a stop, or a window that does
// not come up, ends the loop; the end says what was opened and what was not. The one object
// chosen that fails shows its error as any single run.
void TfrmObject::WindowPerObject(TSelectedObjects &Chosen, const QList<TObjType> &Kinds,
                                 const std::function<void(QTreeWidgetItem *Item)> &Open,
                                 const TLoopTally::TWords &Words)
{
    // Decides how a failure is treated. With four objects chosen and two of them of Kinds the
    // total is 2, and the first failure ends the loop and appears in the end message. With a total
    // of 1 the error goes on to the caller, where the action's connection shows it.
    const qsizetype total = OfKinds(Chosen, Kinds);
    TLoopTally tally(total);
    TallyChosen(
        Chosen, tally, [&Kinds](const QTreeWidgetItem *item) { return Kinds.contains(ItemImageIndex(item)); },
        [&](QTreeWidgetItem *item) { ReadChosen(ItemChosenObject(item), [&] { Open(item); }); },
        total == 1 ? TAfterFailure::Rethrow : TAfterFailure::End);
    // Not reached when a single object's error was rethrown, so the user does not get two messages
    // for one failure.
    if (!tally.Complete())
        ShowMessageBox(tally.Text(Words), MB_ICONWARNING);
}

void TfrmObject::actExecExecute(QObject *Sender)
{
    static const QList<TObjType> kinds = {otProcedure, otFunction, otPackage};
    TSelectedObjects chosen(this);
    // Asked once before the loop instead of at each object. When nothing chosen could be run, the
    // loop passes over all of it and no message appears.
    if (!HasProgramRunner() && OfKinds(chosen, kinds) > 0) {
        NotAvailable(Sender);
        return;
    }
    WindowPerObject(
        chosen, kinds,
        [this](QTreeWidgetItem *item) {
            const TObjType code = ItemImageIndex(item);
            TProgramRunArgs args;
            // The schema here and the oid below are read by column number and not by the names
            // used elsewhere, so a change to the list's columns has to reach these lines too.
            args.Schema = ItemSubItem(item, 0);
            args.Name = item->text(0);
            args.ObjectType = code;
            // A package is run by its name alone and gets -1, as it does in ItemEditorOID;
            // procedures and functions need the oid to pick the overload.
            args.Oid = code == otPackage ? -1 : ItemSubItem(item, 8).toLongLong();
            RunProgram(this, args);
        },
        {QStringLiteral("%1 個のオブジェクトを実行しました。"), QStringLiteral("%1 個のオブジェクトは実行できませんでした。"),
         QStringLiteral("%1 個のオブジェクトは実行していません。")});
}

void TfrmObject::actCrossExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Constraints are not in this list, which is why only triggers and rules need their table name
    // below.
    static const QList<TObjType> kinds = {otTable,   otView,    otProcedure, otFunction, otPackage, otType,
                                          otTrigger, otSequence, otMView,    otRule,     otAggregate};
    TSelectedObjects chosen(this);
    WindowPerObject(
        chosen, kinds,
        [this](QTreeWidgetItem *item) {
            const TObjType code = ItemImageIndex(item);
            TObjectEditorArgs args;
            args.ObjectType = code;
            args.Schema = ItemSubItem(item, siSchema);
            args.ObjectName = item->text(0);
            args.OpenMode = omCross;
            args.OID = ItemEditorOID(item);
            if (code == otTrigger || code == otRule)
                args.TableName = ItemSubItem(item, siTable);
            const TEditorOpener opener = ObjectEditorOpener(code);
            // The opener is looked up for each object because the chosen kinds may be mixed. Abort
            // leaves before the empty opener is called, after the message has named the kind.
            if (!opener) {
                ShowEditorNotAvailable(code);
                Abort();
            }
            // Built directly: an editor that refuses (its window is open already, or an
            // error) ends the loop at its item.
            opener(this, args);
        },
        {QStringLiteral("%1 個のオブジェクトの依存関係を開きました。"),
         QStringLiteral("%1 個のオブジェクトの依存関係は開けませんでした。"),
         QStringLiteral("%1 個のオブジェクトの依存関係は開いていません。")});
}

void TfrmObject::actSynonymExecute(QObject *Sender)
{
    // Synonyms are offered only on a server recognised by g_bPostgresPlus; on others the action
    // does nothing.
    if (!g_bPostgresPlus)
        return;
    static const QList<TObjType> kinds = {otTable, otView, otProcedure, otFunction, otType, otSequence, otSynonym};
    // All objects use the same editor, that of synonyms, so it is looked up once and its absence
    // is said once.
    const TEditorOpener opener = ObjectEditorOpener(otSynonym);
    TSelectedObjects chosen(this);
    if (!opener && OfKinds(chosen, kinds) > 0) {
        NotAvailable(Sender);
        return;
    }
    WindowPerObject(
        chosen, kinds,
        [this, &opener](QTreeWidgetItem *item) {
            // A new synonym in the logon's schema, named after and pointing at the object.
            TObjectEditorArgs args;
            args.ObjectType = otSynonym;
            args.Schema = ConnectionParam(QStringLiteral("MetaDefSchema"));
            // TableName carries the name of the object pointed at here, not a table the synonym
            // belongs to. For a view v of schema sales it is v, with sales in TargetSchema;
            // ObjectName is left unset.
            args.TableName = item->text(0);
            args.TargetSchema = ItemSubItem(item, siSchema);
            args.TargetKind = GetObjTypeName(ItemImageIndex(item));
            opener(this, args);
        },
        {QStringLiteral("%1 個のオブジェクトのシノニム作成画面を開きました。"),
         QStringLiteral("%1 個のオブジェクトのシノニム作成画面は開けませんでした。"),
         QStringLiteral("%1 個のオブジェクトのシノニム作成画面は開いていません。")});
}

// ---- Windows over the selection, the workspace --------------------------------------------

namespace {

// The windows of later folders that some actions open, through the frame's openers.
bool OpenRegisteredWindow(TfrmObject *Form, QObject *Sender)
{
    // The window is found by the object name of the sending action, so no handler has to know it.
    // Without a sender, a definition or a registered opener the result is false, and the caller
    // tells the user.
    const TWindowDef *def = Sender ? FrameWindowOfObjectAction(Sender->objectName()) : nullptr;
    const QString window = def ? QString::fromLatin1(def->Window) : QString();
    if (window.isEmpty() || !HasWindowOpener(window))
        return false;
    TWindowOpenArgs args;
    args.Form = Form;
    OpenFrameWindow(window, args);
    return true;
}

} // namespace

void TfrmObject::SelectionWindowExecute(QObject *Sender)
{
    if (SelectedObjectCount() == 0)
        return;
    // The statistics dialog works on the one selected object, or on the whole selection.
    if (Sender && Sender->objectName() == u"actAnalyze" && HasWindowOpener(TWindowId::Analyze)) {
        TWindowOpenArgs args;
        args.Form = this;
        const QList<QTreeWidgetItem *> items = SelectedItems();
        // Schema and Table are filled only for exactly one object. With several they stay empty,
        // and the window has only Form to find the selection by.
        if (items.size() == 1) {
            args.Schema = ItemSubItem(items.first(), siSchema);
            args.Table = items.first()->text(0);
        }
        OpenFrameWindow(TWindowId::Analyze, args);
        return;
    }
    // Also reached by actAnalyze when its window has no opener; it then ends like the other
    // actions.
    if (!OpenRegisteredWindow(this, Sender))
        NotAvailable(Sender);
}

void TfrmObject::actAddWorkSpaceExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (frmMain)
        frmMain->AddWorkSpaceItems(this);
}

QWidget *TfrmObject::ObjectListControl() const
{
    return lstObject;
}

int TfrmObject::AddSelectedToWorkSpace(QList<TktWorkSpace> &List) const
{
    // The leading :: calls the free function above. The result is the number of entries really
    // added, without those the workspace already had for this connection key.
    return ::AddWorkSpaceItems(List, SelectedItems(), ConnectionKey());
}

// Starts a program from what the caller names, without a row of the list. That is why there is no
// selection loop and no look at what the name stands for now.
void TfrmObject::ExecProgram(int ObjectType, const QString &Schema, const QString &Name, qint64 Oid)
{
    if (!HasProgramRunner()) {
        // There is no sender here, so the message borrows the caption of the run action.
        NotAvailable(Action(QStringLiteral("actExec")));
        return;
    }
    TProgramRunArgs args;
    args.Schema = Schema;
    args.Name = Name;
    args.ObjectType = ObjectType;
    args.Oid = Oid;
    RunProgram(this, args);
}

// ---- Tool windows -----------------------------------------------------------------------

void TfrmObject::actExportExecute(QObject *Sender)
{
    // These items belong to the list. They are turned into plain texts at once, before a window
    // opens and the list may change.
    const QList<QTreeWidgetItem *> items = SelectedItems();
    if (items.isEmpty())
        return;
    QString schemas, names;
    ItemNameLists(items, schemas, names);
    auto *action = qobject_cast<QAction *>(Sender);
    // actExport and actLoad share this handler and are told apart by their object name: actExport
    // opens the backup, any other action the loader. A sender that is no action gives None.
    const TWindowId window = !action                                          ? TWindowId::None
                             : action->objectName() == QStringLiteral("actExport") ? TWindowId::Export
                                                                                   : TWindowId::Loader;
    if (!HasWindowOpener(window)) {
        NotAvailable(Sender);
        return;
    }
    TWindowOpenArgs args;
    args.Form = this;
    // Mode 2 is a backup of the objects named in the two lists. actDBExportExecute uses the same
    // window with 0 for the database and 1 for one schema.
    args.Mode = window == TWindowId::Export ? 2 : 0;
    args.Schema = schemas;
    args.Table = names;
    OpenFrameWindow(window, args);
}

void TfrmObject::ToolWindowExecute(QObject *Sender)
{
    if (!OpenRegisteredWindow(this, Sender))
        NotAvailable(Sender);
}

void TfrmObject::actDBExportExecute(QObject *Sender)
{
    // The node is set only while an item of the tree's pop-up runs. Triggered any other way, or
    // after the tree lost the node, the action does nothing.
    if (!TreePopupNode)
        return;
    if (!HasWindowOpener(TWindowId::Export)) {
        NotAvailable(Sender);
        return;
    }
    // The top node backs up the database, a node below it the schema it names.
    TWindowOpenArgs args;
    args.Form = this;
    args.Mode = TreePopupNode->parent() ? 1 : 0;
    if (args.Mode == 1)
        args.Schema = TreePopupNode->text(0).trimmed();
    OpenFrameWindow(TWindowId::Export, args);
}

void TfrmObject::actLogonExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!TreePopupNode)
        return;
    // The values of this connection are offered again with the text of the clicked node as the
    // schema; the last value is left empty.
    ShowLogonWindow({ConnectionParam(QStringLiteral("Server")), ConnectionParam(QStringLiteral("Port")),
                     ConnectionParam(QStringLiteral("Database")), TreePopupNode->text(0),
                     ConnectionParam(QStringLiteral("User_Name")), QString()},
                    false);
}

void TfrmObject::NotAvailable(QObject *Sender)
{
    auto *action = qobject_cast<QAction *>(Sender);
    ShowNotAvailable(PlainCaption(action ? action->text() : QString()));
}

// ---- The window's side --------------------------------------------------------------------

QAction *TfrmObject::Action(const QString &Name) const
{
    // Null also before CreateActions has run. Only direct children are searched, since
    // CreateActions makes every action a child of actObject.
    return actObject ? actObject->findChild<QAction *>(Name, Qt::FindDirectChildrenOnly) : nullptr;
}

// Needs lstObject and lstTree to exist, as their context menus are connected at the end. The
// actions come first because all later steps look them up by name and use most of the results
// without a null test.
void TfrmObject::CreateActions()
{
    actObject = new QObject(this);
    actObject->setObjectName(QStringLiteral("actObject"));
    for (const TObjectActionDef &d : kActions) {
        auto *a = new QAction(QString::fromUtf8(d.Caption), actObject);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setProperty("Category", QString::fromUtf8(ObjectActionCategory(d)));
        a->setProperty("ImageIndex", d.Image);
        if (d.Image >= 0)
            a->setIcon(ObjectImage(d.Image));
        const QString hint = QString::fromUtf8(d.Hint);
        a->setProperty("Hint", hint);
        // The hint has two parts around "|": "開く|選択中のオブジェクトを開きます。" gives the tool tip "開く", and
        // the rest goes to the status bar. A hint without "|" would be used for both.
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), -1));
        // The keys work while the focus is in this window, not in the frame's other windows.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The context set above counts from the widgets an action was added to. Without this the
        // keys would not work, as being a child of actObject is not enough.
        addAction(a);
    }
    // Fixed keys: kShortCuts has no row for copy and paste, so SetShortCut leaves these two alone.
    Action(QStringLiteral("actCopy"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Action(QStringLiteral("actPaste"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));

    for (const char *name : kNewActions) {
        QAction *a = Action(QString::fromLatin1(name));
        // The action is passed along as Sender because the signal does not tell which action sent
        // it.
        connect(a, &QAction::triggered, this, [this, a] { actNewExecute(a); });
    }
    connect(Action(QStringLiteral("actNew")), &QAction::triggered, this,
            [this] { actNewExecute(Action(QStringLiteral("actNew"))); });

    // Actions whose handlers other units fill in.
    const struct {
        const char *Name;
        TActionHandler TfrmObject::*Handler;
    } later[] = {
        {"actCopy", &TfrmObject::actCopyExecute},         {"actPaste", &TfrmObject::actPasteExecute},
        {"actDelete", &TfrmObject::actDeleteExecute},     {"actScript", &TfrmObject::actScriptExecute},
        {"actPrint", &TfrmObject::actPrintExecute},
    };
    for (const auto &s : later) {
        QAction *a = Action(QString::fromLatin1(s.Name));
        // Captures which member holds the handler, not the handler itself. It is read anew at each
        // trigger, so it may be filled in or replaced long after this connection was made.
        connect(a, &QAction::triggered, this, [this, a, handler = s.Handler] {
            if (this->*handler)
                (this->*handler)(a);
        });
    }

    const struct {
        const char *Name;
        void (TfrmObject::*Handler)(QObject *Sender);
    } handlers[] = {
        {"actOpen", &TfrmObject::actOpenExecute},
        {"actOpenDefine", &TfrmObject::actOpenDefineExecute},
        {"actOpenSource", &TfrmObject::actOpenSourceExecute},
        {"actOpenData", &TfrmObject::actOpenDataExecute},
        {"actOpenDataTop", &TfrmObject::actOpenDataTopExecute},
        {"actExec", &TfrmObject::actExecExecute},
        {"actCross", &TfrmObject::actCrossExecute},
        {"actMatrix", &TfrmObject::SelectionWindowExecute},
        {"actGrant", &TfrmObject::SelectionWindowExecute},
        {"actAnalyze", &TfrmObject::SelectionWindowExecute},
        {"actComment", &TfrmObject::SelectionWindowExecute},
        {"actSynonym", &TfrmObject::actSynonymExecute},
        {"actAddWorkSpace", &TfrmObject::actAddWorkSpaceExecute},
        {"actExport", &TfrmObject::actExportExecute},
        {"actLoad", &TfrmObject::actExportExecute},
        {"actLogon", &TfrmObject::actLogonExecute},
        {"actUser", &TfrmObject::ToolWindowExecute},
        {"actStorage", &TfrmObject::ToolWindowExecute},
        {"actSession", &TfrmObject::ToolWindowExecute},
        {"actLock", &TfrmObject::ToolWindowExecute},
        {"actDatabase", &TfrmObject::ToolWindowExecute},
        {"actPerform", &TfrmObject::ToolWindowExecute},
        {"actDBLink", &TfrmObject::ToolWindowExecute},
        {"actDBExport", &TfrmObject::actDBExportExecute},
        {"actRename", &TfrmObject::actRenameExecute},
        {"actGrep", &TfrmObject::actGrepExecute},
        {"actIndexFragment", &TfrmObject::actIndexFragmentExecute},
    };
    for (const auto &h : handlers) {
        QAction *a = Action(QString::fromLatin1(h.Name));
        connect(a, &QAction::triggered, this, [this, a, handler = h.Handler] {
            // The user hears of an error here; a silent abort says nothing.
            try {
                (this->*handler)(a);
            } catch (...) {
                // Qt does not support exceptions that leave a slot into its event loop, so every
                // error has to end here. This is also where the error that WindowPerObject
                // rethrows for a single object is shown.
                ShowCurrentException();
            }
        });
    }

    auto submenu = [this](const char *name, const char *caption) {
        auto *menu = new QMenu(QString::fromUtf8(caption), this);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    // Only the list menu goes through AddMainMenu; the three submenus hang below it, and popTree
    // is opened by the tree alone.
    mnuObject = AddMainMenu(submenu("mnuObject", "オブジェクトリスト(&O)"));
    mnuNew1 = submenu("mnuNew1", "新規作成(&N)");
    mnuReport = submenu("mnuReport", "レポート出力(&X)");
    mnuCommand = submenu("mnuCommand", "ユーザー定義コマンド(&U)");
    popTree = submenu("popTree", "");
    for (const char *name : kNewActions)
        mnuNew1->addAction(Action(QString::fromLatin1(name)));

    // The keys are the names that follow "@" in the menu tables.
    QHash<QString, QAction *> own = {
        {QStringLiteral("mnuNew1"), mnuNew1->menuAction()},
        {QStringLiteral("mnuReport"), mnuReport->menuAction()},
        {QStringLiteral("mnuCommand"), mnuCommand->menuAction()},
    };
    // The frame's command of the table and column browser, where that window is registered.
    if (const TWindowDef *field = FrameWindowOfId(TWindowId::Field); frmMain && field)
        own.insert(QStringLiteral("fieldWindow"), frmMain->Action(QString::fromLatin1(field->Action)));
    // Translates a menu table into entries. Separators get numbered names, the first in the list
    // menu being mnuObjectSep1, so they can be found by name like the actions.
    auto fill = [&](QMenu *menu, const QList<const char *> &items) {
        int separators = 0;
        for (const char *item : items) {
            const QString name = QString::fromLatin1(item);
            if (name == QLatin1String("-"))
                menu->addSeparator()->setObjectName(menu->objectName() + QStringLiteral("Sep")
                                                    + QString::number(++separators));
            else if (name.startsWith(QLatin1Char('@'))) {
                // An unknown name, or the field command without a frame, leaves no gap in the
                // menu.
                if (QAction *a = own.value(name.mid(1)))
                    menu->addAction(a);
            } else
                menu->addAction(Action(name));
        }
    };
    fill(mnuObject, kObjectMenu);
    fill(popTree, kTreePopup);
    // Computes the states each time the menu shows, whether from the frame's bar or as the list's
    // context menu.
    connect(mnuObject, &QMenu::aboutToShow, this, [this] { mnuObjectClick(mnuObject); });

    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { lstObjectContextPopup(pos); });
    lstTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { lstTreeContextPopup(pos); });
}

void TfrmObject::lstObjectContextPopup(const QPoint &Pos)
{
    Q_UNUSED(Pos);
    // The states are computed as the menu shows (aboutToShow); the menu opens where the
    // mouse is, also when the keyboard asked for it.
    mnuObject->popup(QCursor::pos());
}

void TfrmObject::lstTreeContextPopup(const QPoint &Pos)
{
    // A right click chooses the node first; the menu's items work on that node.
    if (QTreeWidgetItem *node = lstTree->itemAt(Pos))
        lstTree->setCurrentItem(node);
    // A click on empty space hits no node; the menu then works on the node that was current
    // before, and on none in an empty tree.
    TreePopupNode = lstTree->currentItem();
    // The menu waits for its choice in an event loop, where the tree may be built anew:
    // the node goes with its items and is found again by its path once they are back.
    const QStringList path = NodePath(TreePopupNode);
    QAbstractItemModel *model = lstTree->model();
    // Must run on the signals sent before the removal, while the old item still exists. Afterwards
    // the pointer would refer to a deleted item.
    const auto lose = [this] { TreePopupNode = nullptr; };
    // Looks again after every change of the rows. While the tree is only partly rebuilt the path
    // may lead nowhere, and the node stays null until a later insertion completes it.
    const auto find = [this, path] { TreePopupNode = path.isEmpty() ? nullptr : NodeAt(lstTree, path); };
    // The handles are kept because a connection to a lambda can be undone only through them.
    const QList<QMetaObject::Connection> follow = {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, lose),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, lose),
        connect(model, &QAbstractItemModel::modelReset, this, find),
        connect(model, &QAbstractItemModel::rowsRemoved, this, find),
        connect(model, &QAbstractItemModel::rowsInserted, this, find),
    };
    // Disconnects first and clears the node after that; the other way round a change of the tree
    // could set it again. As a guard it also runs when preparing or showing the menu throws.
    const auto end = qScopeGuard([this, &follow] {
        for (const QMetaObject::Connection &c : follow)
            disconnect(c);
        TreePopupNode = nullptr;
    });
    popTreePopup(popTree);
    // The handler of the chosen item runs inside exec, so it still finds TreePopupNode set; the
    // guard clears it only afterwards.
    popTree->exec(QCursor::pos());
}

// Copies one way, from the frame to this window, and can be repeated whenever the frame's keys
// change.
void TfrmObject::SetShortCut()
{
    if (!frmMain)
        return;
    for (const TShortCutPair &p : kShortCuts) {
        QAction *own = Action(QString::fromLatin1(p.Own));
        QAction *frame = frmMain->Action(QString::fromLatin1(p.Frame));
        // A frame action without a key clears the key here as well, so the two never disagree
        // after a run.
        if (own && frame)
            own->setShortcut(frame->shortcut());
    }
}
