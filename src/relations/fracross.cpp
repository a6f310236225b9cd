// The dependency page of the object editors: its filter buttons, the two trees, their
// pop-up menu and the fill. The catalog reads and the trees' building are in crosssql.
#include "relations/fracross.h"

#include "controls/ktcomctrls.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/serverfeature.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Item data slot that holds the node's index in its TCrossTree; showTree writes it and NodeOf
// reads it back.
constexpr int NodeRole = Qt::UserRole + 1;
constexpr int OpenImage = 17;

// One row ties a filter button to the member that holds it and to the kind word it stands for. The
// constructor and shownKinds both walk the table, so a new kind needs a member and a row here.
struct FilterButton {
    QToolButton *TfraCross::*button;
    const char *name;
    const char *kindWord;
    // The object type serves as the image number in imgMain, as it does for the tree nodes.
    TObjType image;
    const char *hint;
};
// The order of the rows is the order of the buttons from left to right and of the words in
// shownKinds.
constexpr FilterButton FilterButtons[] = {
    {&TfraCross::btnTree1Table, "btnTree1Table", "TABLE", otTable, "テーブル"},
    {&TfraCross::btnTree1Index, "btnTree1Index", "INDEX", otIndex, "インデックス"},
    {&TfraCross::btnTree1View, "btnTree1View", "VIEW", otView, "ビュー"},
    {&TfraCross::btnTree1Func, "btnTree1Func", "FUNCTION", otFunction, "ファンクション"},
    {&TfraCross::btnTree1Type, "btnTree1Type", "TYPE", otType, "タイプ"},
    {&TfraCross::btnTree1Trigger, "btnTree1Trigger", "TRIGGER", otTrigger, "トリガー"},
    {&TfraCross::btnTree1Seq, "btnTree1Seq", "SEQUENCE", otSequence, "シーケンス"},
    {&TfraCross::btnTree1MView, "btnTree1MView", "MATERIALIZED VIEW", otMView, "マテリアライズドビュー"},
    {&TfraCross::btnTree1Rule, "btnTree1Rule", "RULE", otRule, "ルール"},
    {&TfraCross::btnTree1Agrg, "btnTree1Agrg", "AGGREGATE", otAggregate, "集約関数"},
    {&TfraCross::btnTree1Proc, "btnTree1Proc", "PROCEDURE", otProcedure, "プロシージャ"},
    {&TfraCross::btnTree1Pack, "btnTree1Pack", "PACKAGE", otPackage, "パッケージ"},
    {&TfraCross::btnTree1PackB, "btnTree1PackB", "PACKAGE BODY", otPackageBody, "パッケージボディ"},
};

// Gives an empty icon when the main form or its image list does not exist, so the frame can be
// built without them.
QIcon kindIcon(int image)
{
    return frmMain && frmMain->imgMain ? frmMain->imgMain->Icon(image) : QIcon();
}

} // namespace

TfraCross::TfraCross(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fraCross"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // Has to exist before the loop below, because newFilterButton makes its buttons children of
    // grpFilter.
    grpFilter = new QGroupBox(QStringLiteral(" 表示対象オブジェクト "), this);
    grpFilter->setObjectName(QStringLiteral("grpFilter"));
    auto *buttons = new QHBoxLayout(grpFilter);
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->setSpacing(1);
    for (const FilterButton &b : FilterButtons) {
        QToolButton *button = newFilterButton(b.name, b.image, QString::fromUtf8(b.hint));
        button->setProperty("kindWord", QString::fromLatin1(b.kindWord));
        // Stores the button in the TfraCross member named by the row, which shownKinds later reads
        // through the same pointer.
        this->*b.button = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addWidget(grpFilter);

    splTree = new QSplitter(Qt::Horizontal, this);
    splTree->setObjectName(QStringLiteral("splTree"));
    splTree->setChildrenCollapsible(false);
    pnlTree1 = new QWidget(splTree);
    pnlTree1->setObjectName(QStringLiteral("pnlTree1"));
    pnlTree2 = new QWidget(splTree);
    pnlTree2->setObjectName(QStringLiteral("pnlTree2"));
    lstTree1 = newTree(pnlTree1, "lstTree1");
    lstTree2 = newTree(pnlTree2, "lstTree2");
    // The cast holds because newTree has just given the panel a QVBoxLayout; index 0 puts the
    // caption above the tree.
    static_cast<QVBoxLayout *>(pnlTree1->layout())->insertWidget(0, new QLabel(QStringLiteral(" 【 参　照 】")));
    static_cast<QVBoxLayout *>(pnlTree2->layout())->insertWidget(0, new QLabel(QStringLiteral(" 【 被参照 】")));
    splTree->addWidget(pnlTree1);
    splTree->addWidget(pnlTree2);
    layout->addWidget(splTree, 1);

    popTree = new QMenu(this);
    popTree->setObjectName(QStringLiteral("popTree"));
    auto addItem = [this](const char *name, const QString &caption, void (TfraCross::*handler)()) {
        QAction *action = popTree->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    popOpen = addItem("popOpen", QStringLiteral("オブジェクト情報を表示"), &TfraCross::popOpenClick);
    popOpen->setIcon(kindIcon(OpenImage));
    popTree->addSeparator();
    popExpand = addItem("popExpand", QStringLiteral("開く"), &TfraCross::popExpandClick);
    popCollapse = addItem("popCollapse", QStringLiteral("閉じる"), &TfraCross::popCollapseClick);
    popExpandAll = addItem("popExpandAll", QStringLiteral("全て開く"), &TfraCross::popExpandAllClick);
    popCollapseAll = addItem("popCollapseAll", QStringLiteral("全て閉じる"), &TfraCross::popCollapseAllClick);
    connect(popTree, &QMenu::aboutToHide, this, [this] {
        // The menu's action runs after it hid: forget the tree once the events are done.
        QMetaObject::invokeMethod(this, [this] { FMenuTree = nullptr; }, Qt::QueuedConnection);
    });
}

// Gives the panel its layout and the tree, and wires the right click and the double click. Both
// handlers capture the tree, so they know which of the two was used without asking for the focus.
TktTreeView *TfraCross::newTree(QWidget *Panel, const char *Name)
{
    auto *panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(1);
    auto *tree = new TktTreeView(Panel);
    tree->setObjectName(QString::fromLatin1(Name));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setIconSize(QSize(16, 16));
    // A double click opens the object; without this it would also fold or unfold the node.
    tree->setExpandsOnDoubleClick(false);
    // The column grows with its longest caption and is not stretched to the view, so long names
    // can be scrolled to instead of being cut off.
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &Pos) {
        // A right click selects the node under it.
        if (QTreeWidgetItem *item = tree->itemAt(Pos))
            tree->setCurrentItem(item);
        tree->setFocus();
        // Set before popTreePopup, which finds the tree through focusedTree and enables the menu
        // items for its current node.
        FMenuTree = tree;
        popTreePopup();
        // The position of the signal is in viewport coordinates for a scrolling view, hence the
        // mapping through the viewport and not through the tree.
        popTree->popup(tree->viewport()->mapToGlobal(Pos));
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] { openNode(tree); });
    panelLayout->addWidget(tree, 1);
    return tree;
}

// Buttons start checked, so the first fill shows all kinds until the user switches some off.
QToolButton *TfraCross::newFilterButton(const char *Name, TObjType Image, const QString &Hint)
{
    auto *button = new QToolButton(grpFilter);
    button->setObjectName(QString::fromLatin1(Name));
    button->setCheckable(true);
    button->setChecked(true);
    button->setAutoRaise(true);
    button->setIcon(kindIcon(Image));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(Hint);
    return button;
}

// The search starts at the parent widget, as the frame itself is not the editor; callers have to
// expect null.
TktForm *TfraCross::ownerEditor() const
{
    return WorkFormOf(parentWidget());
}

// Goes by the checked state alone: a button that ShowData has hidden still adds its word while it
// is checked.
QStringList TfraCross::shownKinds() const
{
    QStringList kinds;
    for (const FilterButton &b : FilterButtons)
        if ((this->*b.button)->isChecked())
            kinds << QString::fromLatin1(b.kindWord);
    return kinds;
}

// Without an editor, its owner form or a connection it returns before anything is cleared.
// Otherwise it empties both trees, looks up the object's oid, reads the references and then the
// referrers, and shows the result when the guard runs.
void TfraCross::ShowData(const QString &Schema, const QString &ObjName, const QString &ObjTable,
                         const QString &ObjPalams)
{
    TktForm *owner = ownerEditor();
    if (!owner || !owner->OwnerForm() || !owner->OwnerForm()->MainConnection())
        return;
    // Kept for openNode, which runs long after this call; the QPointer turns null when the form is
    // destroyed.
    FOwnerForm = owner->OwnerForm();
    FObjType = owner->ObjType();
    btnTree1MView->setVisible(ServerHas(TServerFeature::MaterializedViews, FOwnerForm->DBVer));
    btnTree1Agrg->setVisible(ServerHas(TServerFeature::AggregateObjects, FOwnerForm->DBVer));

    // Declared before the guard and so destroyed after it: the wait cursor stays until the trees
    // are rebuilt.
    const rdata::WaitCursor wait;
    // Painting is off during the fill; the guard turns it on again on every way out, otherwise the
    // trees would stay frozen after an error.
    lstTree1->setUpdatesEnabled(false);
    lstTree2->setUpdatesEnabled(false);
    // The items go before the node lists, because each item holds an index into its list.
    lstTree1->clear();
    lstTree2->clear();
    FTree1 = {};
    FTree2 = {};
    // The trees show what was read, also when a statement failed or Esc stopped the fill.
    const auto done = qScopeGuard([this] {
        showTree(lstTree1, FTree1);
        showTree(lstTree2, FTree2);
        lstTree1->setUpdatesEnabled(true);
        lstTree2->setUpdatesEnabled(true);
    });

    TCrossRequest request;
    // A package body is looked up as its package, so both editors ask for the same object.
    request.Kind = FObjType == otPackageBody ? otPackage : FObjType;
    request.Schema = Schema;
    request.Name = ObjName;
    request.Table = ObjTable;
    request.Args = ObjPalams;
    request.Depth = Option.CrossLevel;
    request.ShownKinds = shownKinds();
    // The roots are added before the first read, so each tree shows at least the object itself
    // when a lookup fails.
    FTree1.Nodes << CrossRootNode(request);
    FTree2.Nodes << CrossRootNode(request);

    const TCrossServer server{FOwnerForm->DBVer, FOwnerForm->g_bPostgresPlus};
    TDBQuery query(FOwnerForm->MainConnection());
    query.SetReadOnly(true);
    bool stopped = false;
    // Once Esc was seen the answer stays true and the key is not asked again, so the check before
    // the second tree still knows that the first was stopped.
    const auto stop = [&stopped] { return stopped = stopped || IsEscapePressed(); };
    try {
        // The program's own reads: they begin no transaction of the user's and leave nothing
        // in one, a failed or cancelled read neither.
        const TDBConnection::TOwnReads own(FOwnerForm->MainConnection());
        // Both builds below start from this oid, so it is set after the roots were made but before
        // BuildCrossTree gets the request.
        request.Oid = GetObjectOid(query, server, request.Kind, Schema, ObjName, ObjTable, ObjPalams);
        // The flag selects the direction: false fills the left tree with what the object refers
        // to, true the right one with what refers to it.
        BuildCrossTree(query, server, request, false, FTree1, stop);
        if (!stopped)
            BuildCrossTree(query, server, request, true, FTree2, stop);
    } catch (const EDBError &e) {
        // Esc cancelled a statement: the user stopped the fill, which keeps what it read.
        if (!e.IsCancelled())
            throw;
    }
}

// Builds the items in one pass, so a parent must stand before its children in Nodes. With the
// parents -1, 0, 0, 1 the last node goes under items[1], which exists by then.
void TfraCross::showTree(TktTreeView *Tree, const TCrossTree &Data)
{
    Tree->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(Data.Nodes.size());
    for (qsizetype i = 0; i < Data.Nodes.size(); ++i) {
        const TCrossNode &node = Data.Nodes[i];
        TktTreeNode *item = Tree->AddChild(node.Parent < 0 ? nullptr : items[node.Parent], node.Caption);
        item->setIcon(0, kindIcon(node.Kind));
        item->setData(0, NodeRole, int(i));
        items << item;
    }
    Tree->expandAll();
}

// The pointer leads into FTree1 or FTree2 and is valid only until ShowData replaces their nodes,
// so it should not be kept.
const TCrossNode *TfraCross::NodeOf(const QTreeWidgetItem *Item) const
{
    if (!Item)
        return nullptr;
    const TCrossTree *data = Item->treeWidget() == lstTree1 ? &FTree1
                           : Item->treeWidget() == lstTree2 ? &FTree2
                                                            : nullptr;
    const int index = Item->data(0, NodeRole).toInt();
    // An index outside the list gives null: with three nodes, 0 to 2 are accepted and 3 is not.
    return data && index >= 0 && index < data->Nodes.size() ? &data->Nodes[index] : nullptr;
}

// The menu's tree comes first because the focus is no sure sign while a pop-up is up or has just
// closed. Null when neither tree applies, which each caller checks.
QTreeWidget *TfraCross::focusedTree() const
{
    if (FMenuTree)
        return FMenuTree;
    if (lstTree1->hasFocus())
        return lstTree1;
    if (lstTree2->hasFocus())
        return lstTree2;
    return nullptr;
}

void TfraCross::popOpenClick()
{
    openNode(focusedTree());
}

// Turns the node into the kind, schema, name, table and oid that OpenObject takes. The root is not
// opened, as it is the object already being edited.
void TfraCross::openNode(QTreeWidget *Tree)
{
    if (!Tree || !FOwnerForm)
        return;
    const TCrossNode *node = NodeOf(Tree->currentItem());
    if (!node || node->Parent < 0)
        return;
    // Needed for the parent lookup below, since node->Parent is an index into the same tree's
    // list.
    const TCrossTree &data = Tree == lstTree1 ? FTree1 : FTree2;
    const TRefObj &o = node->Obj;
    TObjType kind = node->Kind;
    QString schema = o.sSchema;
    QString name = o.sName;
    QString table;
    // Stays -1 except for a routine outside a package, the one case where it is looked up.
    qint64 oid = -1;
    switch (kind) {
    case otProcedure: case otFunction: case otAggregate:
        // For a routine f with the parent pkg, the editor opened is the package body pkg, in the
        // routine's own schema.
        if (!o.sParent.isEmpty()) {
            // A package member of a server that gives it no kind of its own.
            kind = otPackageBody;
            name = o.sParent;
        } else if (data.Nodes[node->Parent].Kind == otPackage) {
            // A routine under its package opens the package.
            kind = otPackageBody;
            // Here the routine does not name its package, so both schema and name come from the
            // parent node.
            schema = data.Nodes[node->Parent].Obj.sSchema;
            name = data.Nodes[node->Parent].Obj.sName;
        } else {
            // Looked up again: the object may have been dropped or re-created meanwhile.
            const rdata::WaitCursor wait;
            TDBQuery query(FOwnerForm->MainConnection());
            query.SetReadOnly(true);
            // The argument list is part of the search because PostgreSQL allows several routines
            // of the same name in a schema.
            oid = FindRoutineOid(query, schema, name, o.sFncArg);
        }
        break;
    case otPackageBody:
        // A package member opens the package that holds it.
        name = o.sParent;
        break;
    case otTrigger: case otRule:
        // A trigger or rule is named uniquely only within its table, so the table goes along with
        // the name.
        table = o.sParent;
        break;
    default:
        break;
    }
    FOwnerForm->OpenObject(kind, schema, name, Option.OpenMode, true, 0, oid, table);
}

void TfraCross::popExpandClick()
{
    if (QTreeWidget *tree = focusedTree())
        if (QTreeWidgetItem *item = tree->currentItem())
            item->setExpanded(true);
}

void TfraCross::popCollapseClick()
{
    if (QTreeWidget *tree = focusedTree())
        if (QTreeWidgetItem *item = tree->currentItem())
            item->setExpanded(false);
}

// Opens the current node and everything below it; the rest of the tree stays as it is.
void TfraCross::popExpandAllClick()
{
    if (QTreeWidget *tree = focusedTree())
        if (QTreeWidgetItem *item = tree->currentItem())
            tree->expandRecursively(tree->indexFromItem(item));
}

// Folds the whole branch, not just its top, so opening the node again shows one level only.
void TfraCross::popCollapseAllClick()
{
    QTreeWidget *tree = focusedTree();
    QTreeWidgetItem *item = tree ? tree->currentItem() : nullptr;
    if (!item)
        return;
    // A list of items still to fold takes the place of recursion. The order does not matter, since
    // each item is folded on its own.
    QList<QTreeWidgetItem *> pending{item};
    while (!pending.isEmpty()) {
        QTreeWidgetItem *next = pending.takeLast();
        next->setExpanded(false);
        for (int i = 0; i < next->childCount(); ++i)
            pending << next->child(i);
    }
}

// Relies on the right click having set the current item and FMenuTree. The root can be folded and
// unfolded but not opened; without a node all five entries are disabled.
void TfraCross::popTreePopup()
{
    QTreeWidget *tree = focusedTree();
    const TCrossNode *node = tree ? NodeOf(tree->currentItem()) : nullptr;
    popOpen->setEnabled(node && node->Parent >= 0);
    for (QAction *action : {popExpand, popCollapse, popExpandAll, popCollapseAll})
        action->setEnabled(node != nullptr);
}

void TfraCross::FrameResize()
{
    // The handle's width is taken off first, and the floor of 0 covers a splitter narrower than
    // its handle.
    const int width = std::max(0, splTree->width() - splTree->handleWidth());
    // The right side gets the odd pixel: 797 is split into 398 and 399, so the sum stays exact.
    splTree->setSizes({width / 2, width - width / 2});
}

// The base class goes first, then the halves are set again for the new size.
void TfraCross::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    FrameResize();
}

// Repeats the split when the frame appears, so a page that was laid out while hidden also starts
// with equal halves.
void TfraCross::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    FrameResize();
}

// Moving the pointer into the frame also sets the halves again, so a handle the user dragged does
// not keep its place.
void TfraCross::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    FrameResize();
}
