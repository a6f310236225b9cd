// The object tree, its tool bar and the schema filter of each database.
#include "connection/objtree.h"

#include "connection/fproject.h"
#include "connection/objlistitem.h"
#include "core/fmain.h"
#include "core/ktdbform.h"
#include "core/ktimages.h"
#include "core/ktoptions.h"
#include "core/ktreg.h"
#include "core/ktsub.h"
#include "platform/db/serverfeature.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

// Builds the tree of one database's schemas and object kinds and turns moves of its current node
// into a single delayed OnChange. Free functions load and store the filter and decide which
// schemas and kinds get nodes; ShowTreeOf combines them, and each rebuild goes through it. Prepare
// or SetTreeSort has to run before the first ShowTree, because with neither order button checked
// the tree gets only its root. FChangeDetached mutes the change event while code moves the
// selection, and FChangedNode holds the node last dealt with, so that a click can tell whether a
// node still needs the event.
QIcon ObjectImage(int Index)
{
    if (frmMain && frmMain->imgMain)
        return frmMain->imgMain->Icon(Index);
    // Before the frame exists (and in tests) the same pictures from a list of our own.
    static TktImageList *images = [] {
        // Built once, by the first call that finds no frame list; later calls without a frame
        // reuse it.
        auto *list = new TktImageList(QSize(16, 16), QCoreApplication::instance());
        LoadMainImages(*list);
        return list;
    }();
    return images->Icon(Index);
}

// An icon cannot be turned back into its index, so the index is stored on the item as well. Set
// both through this function, or they drift apart.
void SetNodeImage(QTreeWidgetItem *Node, int Index)
{
    Node->setIcon(0, ObjectImage(Index));
    Node->setData(0, ImageIndexRole, Index);
}

// Null gives -1, so the result of currentItem() can be passed without a check.
int NodeImageIndex(const QTreeWidgetItem *Node)
{
    return Node ? ItemImageIndex(Node) : -1;
}

// Counts the parents: in schema-then-kind order the database is 0, a schema 1 and a kind 2. Null
// also gives 0, so a caller that must tell "no node" from the root has to test for null itself.
int NodeLevel(const QTreeWidgetItem *Node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = Node ? Node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

// ---- the stored filter

namespace {

// The load and save functions for both values build their key here, so that what one stores the
// other finds.
QString TreeKey(const QString &Database)
{
    return RegRoot + QStringLiteral("\\OBJECTTREE\\") + Database;
}

const QString DispValue = QStringLiteral("Disp");
const QString SchemaValue = QStringLiteral("Schema");

} // namespace

int LoadTreeDisp(const QString &Database)
{
    TktRegistry reg;
    if (!reg.OpenKeyReadOnly(TreeKey(Database)))
        return tdAll;
    const int disp = reg.GetInteger(DispValue, tdAll);
    reg.CloseKey();
    // Prepare uses the result as the index of cmbTree, so a stored number outside 0 to 2 must not
    // get through: 7 comes back as tdAll.
    return disp >= tdAll && disp <= tdConfigured ? disp : tdAll;
}

void SaveTreeDisp(const QString &Database, int Disp)
{
    TktRegistry reg;
    if (!reg.OpenKey(TreeKey(Database), true))
        return;
    // Closes the key on each way out, also when the write throws. When the key cannot be opened
    // the function has already returned, and the choice is dropped without a message.
    const auto close = qScopeGuard([&reg] { reg.CloseKey(); });
    reg.WriteInteger(DispValue, Disp);
}

QStringList LoadTreeSchemas(const QString &Database)
{
    TktRegistry reg;
    if (!reg.OpenKeyReadOnly(TreeKey(Database)))
        return {};
    const QString text = reg.GetString(SchemaValue, QString());
    reg.CloseKey();
    QStringList schemas;
    // Splitting "a\r\nb\r\n" at the line feeds gives "a\r", "b\r" and an empty rest. The carriage
    // returns are cut off and the rest is dropped, which leaves a and b; lines ended by a bare
    // line feed read the same.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            schemas << line;
    }
    return schemas;
}

void SaveTreeSchemas(const QString &Database, const QStringList &Schemas)
{
    TktRegistry reg;
    if (!reg.OpenKey(TreeKey(Database), true))
        return;
    const auto close = qScopeGuard([&reg] { reg.CloseKey(); });
    QString text;
    for (const QString &schema : Schemas)
        text += schema + QStringLiteral("\r\n");
    reg.WriteString(SchemaValue, text);
}

// ---- the rules of the nodes

namespace {

// One kind the tree can show. It gets a node when the user's option, reached through the member
// pointer, is on and the gate holds for the server.
struct TreeKind {
    TObjType code;
    bool TktOption::*option;
    enum Gate { Always, Procedures, EDB, MaterializedViews, Aggregates } gate;
};

// TreeKinds walks this table without sorting, so the order of the rows is the order of the kind
// nodes. A kind without a row here never appears in the tree.
const TreeKind TreeKindTable[] = {
    {otTable, &TktOption::ShowTable, TreeKind::Always},
    {otIndex, &TktOption::ShowIndex, TreeKind::Always},
    {otView, &TktOption::ShowView, TreeKind::Always},
    {otProcedure, &TktOption::ShowProc, TreeKind::Procedures},
    {otFunction, &TktOption::ShowFunc, TreeKind::Always},
    {otPackage, &TktOption::ShowPack, TreeKind::EDB},
    {otType, &TktOption::ShowType, TreeKind::Always},
    {otTrigger, &TktOption::ShowTrigger, TreeKind::Always},
    {otSequence, &TktOption::ShowSeq, TreeKind::Always},
    {otSynonym, &TktOption::ShowSynonym, TreeKind::EDB},
    {otMView, &TktOption::ShowMView, TreeKind::MaterializedViews},
    {otConstraint, &TktOption::ShowConst, TreeKind::Always},
    {otRule, &TktOption::ShowRule, TreeKind::Always},
    {otAggregate, &TktOption::ShowAgrg, TreeKind::Aggregates},
};

bool GateHolds(TreeKind::Gate gate, int DBVer, bool PostgresPlus)
{
    switch (gate) {
    case TreeKind::Procedures: return ServerHas(TServerFeature::Procedures, DBVer, PostgresPlus);
    case TreeKind::EDB: return PostgresPlus;
    case TreeKind::MaterializedViews: return ServerHas(TServerFeature::MaterializedViews, DBVer);
    case TreeKind::Aggregates: return ServerHas(TServerFeature::AggregateObjects, DBVer);
    case TreeKind::Always: break;
    }
    return true;
}

const QString PublicSynonyms = QStringLiteral("PUBLIC");

} // namespace

// Options are read anew at each call, so a changed option takes effect at the next rebuild.
QList<TObjType> TreeKinds(int DBVer, bool PostgresPlus)
{
    QList<TObjType> kinds;
    for (const TreeKind &kind : TreeKindTable)
        if (Option.*kind.option && GateHolds(kind.gate, DBVer, PostgresPlus))
            kinds << kind.code;
    return kinds;
}

QList<TObjType> SchemaKinds(const QString &Schema, const QList<TObjType> &Kinds)
{
    QList<TObjType> allowed;
    if (Schema == QLatin1String("pg_temp"))
        allowed = {otTable};
    else if (Schema == QLatin1String("pg_toast") || Schema == QLatin1String("pg_toast_temp"))
        allowed = {otTable, otIndex};
    else
        return Kinds;
    // Filters Kinds instead of returning the allowed list, so a kind switched off by the options
    // stays off and the order is kept: for pg_toast, table, view, index becomes table, index.
    QList<TObjType> kinds;
    for (TObjType kind : Kinds)
        if (allowed.contains(kind))
            kinds << kind;
    return kinds;
}

bool SchemaShown(const QString &Schema, int Disp, const QString &LoginSchema, const QStringList &Configured)
{
    switch (Disp) {
    case tdLogin: return Schema == LoginSchema;
    // An empty set means no restriction, so a database whose schemas were never configured shows
    // them all and not a bare root.
    case tdConfigured: return Configured.isEmpty() || Configured.contains(Schema, Qt::CaseInsensitive);
    default: return true;
    }
}

QStringList TreeSchemaOrder(QStringList Schemas, const QString &LoginSchema, bool UserFirst)
{
    // Being stable, the sort leaves names that differ only in case in the order the server gave
    // them.
    std::stable_sort(Schemas.begin(), Schemas.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    if (UserFirst) {
        const qsizetype login = Schemas.indexOf(LoginSchema);
        // Covers both cases with nothing to move: -1 when the login schema is not in the list, 0
        // when it already leads. Otherwise the rest keep their order: app, hr, zeta with login
        // zeta becomes zeta, app, hr.
        if (login > 0)
            Schemas.move(login, 0);
    }
    return Schemas;
}

// ---- the pane

namespace {

QToolButton *ToolButton(QWidget *parent, const char *name, int image, const char *hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(ObjectImage(image));
    button->setToolTip(QString::fromUtf8(hint));
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

const char *const Level1HintSchema = "スキーマ選択時にオブジェクト一覧を表示する";
const char *const Level1HintKind = "オブジェクトタイプ選択時にオブジェクト一覧を表示する";

} // namespace

TObjectTree::TObjectTree(TktDBForm *Form, TSchemaSource GetSchemaInfo, QWidget *Parent)
    : QWidget(Parent), FForm(Form), FGetSchemaInfo(std::move(GetSchemaInfo)), FChangeTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("pnlTree"));
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tolTree"));
    btnTree1 = ToolButton(bar, "btnTree1", 75, "スキーマ→オブジェクト順に表示");
    btnTree2 = ToolButton(bar, "btnTree2", 76, "オブジェクト→スキーマ順に表示");
    btnLevel0 = ToolButton(bar, "btnLevel0", 94, "データベース選択時にオブジェクト一覧を表示する");
    btnLevel1 = ToolButton(bar, "btnLevel1", 95, "スキーマ選択時に従属オブジェクトを表示する");
    auto *order = new QButtonGroup(this);
    order->setExclusive(true);
    order->addButton(btnTree1);
    order->addButton(btnTree2);
    lblTree = new QLabel(QStringLiteral("表示"), bar);
    lblTree->setObjectName(QStringLiteral("lblTree"));
    cmbTree = new QComboBox(bar);
    cmbTree->setObjectName(QStringLiteral("cmbTree"));
    cmbTree->addItems({QStringLiteral("すべてのスキーマ"), QStringLiteral("ログインスキーマ"), QStringLiteral("設定")});
    lblTree->setBuddy(cmbTree);

    // The buttons above the filter choice: a narrow tree still shows the whole choice.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    for (QWidget *w : {static_cast<QWidget *>(btnTree1), static_cast<QWidget *>(btnTree2),
                       static_cast<QWidget *>(btnLevel0), static_cast<QWidget *>(btnLevel1)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    auto *filter = new QHBoxLayout;
    filter->setSpacing(4);
    filter->addWidget(lblTree);
    filter->addWidget(cmbTree, 1);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(1);
    barLayout->addLayout(buttons);
    barLayout->addLayout(filter);

    lstTree = new TktTreeView(this);
    lstTree->setObjectName(QStringLiteral("lstTree"));
    lstTree->setHeaderHidden(true);
    lstTree->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(bar);
    layout->addWidget(lstTree, 1);

    FChangeTimer->setSingleShot(true);
    connect(FChangeTimer, &QTimer::timeout, this, [this] {
        // Read when the delay ends, not when it began: after a quick run over nodes A, B and C,
        // OnChange runs once, for C.
        FChangedNode = lstTree->currentItem();
        if (OnChange)
            OnChange();
    });
    connect(lstTree, &QTreeWidget::currentItemChanged, this, [this] { lstTreeCurrentChanged(); });
    // The node a rebuild selected by itself has not been through the change event yet:
    // a click on it does that.
    connect(lstTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // An ordinary click has already moved the current item on the press. If the delay is over
        // by the release, FChangedNode is this item and nothing more happens; if not, the timer
        // starts over and OnChange still runs once.
        if (item == lstTree->currentItem() && item != FChangedNode)
            lstTreeCurrentChanged();
    });
    // Connected to clicked and not to toggled, so that SetTreeSort can check a button without
    // rebuilding the tree or writing Option.
    connect(btnTree1, &QToolButton::clicked, this, [this] { btnTreeClick(); });
    connect(btnTree2, &QToolButton::clicked, this, [this] { btnTreeClick(); });
    connect(btnLevel0, &QToolButton::clicked, this, [this] { btnLevel0Click(); });
    connect(btnLevel1, &QToolButton::clicked, this, [this] { btnLevel1Click(); });
    // Activated also for the item already chosen: choosing 設定 again edits the set.
    connect(cmbTree, &QComboBox::activated, this, [this](int index) { cmbTreeChange(index); });
}

QString TObjectTree::LoginSchema() const
{
    // The logon accepts only a schema of the server's list, by its exact name.
    return FForm->ConnectionParam(QStringLiteral("MetaDefSchema"));
}

QString TObjectTree::DatabaseName() const
{
    return FForm->ConnectionParam(QStringLiteral("Database"));
}

// Asks btnTree2, so the answer is also true while neither button is checked.
bool TObjectTree::SchemaThenKind() const
{
    return !btnTree2->isChecked();
}

void TObjectTree::SetTreeSort(int TreeSort)
{
    // In an exclusive group the checked button ignores setChecked(false); it is checking the other
    // one that releases it. Going from 0 to 1, the next line does the actual switch.
    btnTree1->setChecked(TreeSort == 0);
    btnTree2->setChecked(TreeSort == 1);
    if (TreeSort == 1)
        btnLevel1->setToolTip(QString::fromUtf8(Level1HintKind));
}

void TObjectTree::Prepare()
{
    SetTreeSort(Option.TreeSort);
    Disp = LoadTreeDisp(DatabaseName());
    // Setting the index from code does not emit activated, so cmbTreeChange does not run and the
    // tree is not built here.
    cmbTree->setCurrentIndex(Disp);
    btnLevel0->setChecked(Option.ShowLevel0);
    btnLevel1->setChecked(Option.ShowLevel1);
}

void TObjectTree::SaveDisp() const
{
    SaveTreeDisp(DatabaseName(), Disp);
}

bool TObjectTree::ChangePending() const
{
    return FChangeTimer->isActive();
}

// Stops the timer for both values, so attaching again never reports a change made in between. This
// is a flag and not a count: a rebuild ends with it false, even if it was true before.
void TObjectTree::SetChangeDetached(bool Value)
{
    FChangeDetached = Value;
    FChangeTimer->stop();
}

void TObjectTree::lstTreeCurrentChanged()
{
    if (FChangeDetached)
        return;
    // Starting a running timer begins its delay again, which is how the last of several quick
    // changes wins.
    FChangeTimer->start(ChangeDelay);
}

void TObjectTree::AddKindNodes(QTreeWidgetItem *Parent, const QList<TObjType> &Kinds)
{
    for (TObjType kind : Kinds) {
        TktTreeNode *node = lstTree->AddChild(Parent, GetObjTypeName(kind));
        SetNodeImage(node, kind);
    }
}

void TObjectTree::ShowTree()
{
    // Read first: a failing schema list leaves the tree as it was.
    QStringList schemas;
    FGetSchemaInfo(schemas);
    ShowTreeOf(std::move(schemas));
}

// Null gives an empty path, for which NodeAt returns null, so a tree without a current node needs
// no special case in RefreshSchemas.
QStringList NodePath(const QTreeWidgetItem *Node)
{
    QStringList path;
    for (; Node; Node = Node->parent())
        path.prepend(Node->text(0));
    return path;
}

QTreeWidgetItem *NodeAt(const QTreeWidget *Tree, const QStringList &Path)
{
    QTreeWidgetItem *node = nullptr;
    for (const QString &text : Path) {
        QTreeWidgetItem *next = nullptr;
        const int count = node ? node->childCount() : Tree->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *child = node ? node->child(i) : Tree->topLevelItem(i);
            // Texts are compared exactly and the first match among the siblings is taken.
            if (child->text(0) == text)
                next = child;
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

void TObjectTree::RefreshSchemas()
{
    QStringList schemas;
    FGetSchemaInfo(schemas);
    // Compares the lists as the server gave them, so the same names in another order also cause a
    // rebuild. With equal lists the function ends here, and changed options or filters are not
    // picked up.
    if (schemas == FSchemas)
        return;
    // Kept as texts, because the rebuild deletes the items and pointers to them would dangle.
    const QStringList current = NodePath(lstTree->currentItem());
    QList<QStringList> expanded;
    for (QTreeWidgetItemIterator it(lstTree); *it; ++it)
        if ((*it)->isExpanded())
            expanded << NodePath(*it);
    ShowTreeOf(std::move(schemas));
    // The rebuild has attached the event again on its way out, so it must be detached anew before
    // the selection is put back.
    FChangeDetached = true;
    const auto attach = qScopeGuard([this] { FChangeDetached = false; });
    for (const QStringList &path : std::as_const(expanded))
        if (QTreeWidgetItem *node = NodeAt(lstTree, path))
            node->setExpanded(true);
    // When the old node is gone, whatever the rebuild selected stays, and FChangedNode stays null
    // so that a click on it starts the change event.
    if (QTreeWidgetItem *node = NodeAt(lstTree, current)) {
        lstTree->setCurrentItem(node);
        FChangedNode = node;
    }
}

void TObjectTree::ShowTreeOf(QStringList Schemas)
{
    // Copied before sorting, since RefreshSchemas compares it with a list in the server's order.
    FSchemas = Schemas;
    QStringList schemas = std::move(Schemas);
    const QString login = LoginSchema();
    schemas = TreeSchemaOrder(schemas, login, Option.UserFirst);
    const QString database = DatabaseName();
    const QStringList configured = LoadTreeSchemas(database);
    const QList<TObjType> kinds = TreeKinds(FForm->DBVer, FForm->g_bPostgresPlus);

    lstTree->setUpdatesEnabled(false);
    // Clearing the tree and selecting a node both emit currentItemChanged, which would otherwise
    // start the timer.
    FChangeDetached = true;
    FChangeTimer->stop();
    const auto restore = qScopeGuard([this] {
        FChangeDetached = false;
        lstTree->setUpdatesEnabled(true);
    });
    lstTree->clear();
    // The item it pointed to has just been deleted. A new item could get the same address, and the
    // click handler would then take it for one already dealt with.
    FChangedNode = nullptr;
    TktTreeNode *root = lstTree->AddChild(nullptr, database);
    SetNodeImage(root, otDatabase);

    auto schemaImage = [&login](const QString &schema) { return schema == login ? otLoginSchema : otSchema; };
    QStringList shown;
    for (const QString &schema : std::as_const(schemas))
        if (SchemaShown(schema, Disp, login, configured))
            shown << schema;

    if (btnTree1->isChecked()) {
        for (const QString &schema : std::as_const(shown)) {
            TktTreeNode *node = lstTree->AddChild(root, schema);
            AddKindNodes(node, SchemaKinds(schema, kinds));
            SetNodeImage(node, schemaImage(schema));
            // The login schema is the only node selected in this order; when the filter hides it,
            // nothing is selected here.
            if (schema == login && !lstTree->currentItem()) {
                root->setExpanded(true);
                node->setExpanded(true);
                lstTree->setCurrentItem(node);
                lstTree->scrollToItem(node, QAbstractItemView::PositionAtTop);
            }
        }
        root->setExpanded(true);
    } else if (btnTree2->isChecked()) {
        for (TObjType kind : kinds) {
            TktTreeNode *kindNode = lstTree->AddChild(root, GetObjTypeName(kind));
            SetNodeImage(kindNode, kind);
            for (const QString &schema : std::as_const(shown)) {
                // Asks with a list of one kind whether the schema takes it: pg_toast appears under
                // tables and indexes but not under views.
                if (!SchemaKinds(schema, {kind}).isEmpty())
                    SetNodeImage(lstTree->AddChild(kindNode, schema), schemaImage(schema));
            }
            // PUBLIC comes from the configured set and not from the server's list, so it does not
            // pass through SchemaShown and Disp has no say in it.
            if (kind == otSynonym && configured.contains(PublicSynonyms, Qt::CaseInsensitive))
                SetNodeImage(lstTree->AddChild(kindNode, PublicSynonyms), otSchema);
        }
        root->setExpanded(true);
        lstTree->setCurrentItem(root);
    }
}

void TObjectTree::btnTreeClick()
{
    if (btnTree1->isChecked()) {
        Option.TreeSort = 0;
        btnLevel1->setToolTip(QString::fromUtf8(Level1HintSchema));
    } else if (btnTree2->isChecked()) {
        Option.TreeSort = 1;
        btnLevel1->setToolTip(QString::fromUtf8(Level1HintKind));
    }
    // Clicking the button that is already checked also leads here, so it reads the schemas and
    // builds the tree again.
    ShowTree();
}

void TObjectTree::btnLevel0Click()
{
    Option.ShowLevel0 = btnLevel0->isChecked();
}

void TObjectTree::btnLevel1Click()
{
    Option.ShowLevel1 = btnLevel1->isChecked();
}

void TObjectTree::cmbTreeChange(int Index)
{
    bool applied = false;
    // The combo box already shows the new choice when this runs. If the dialog is cancelled or
    // something throws, it must go back to Disp: from 1, choosing 2 and cancelling shows 1 again.
    const auto restore = qScopeGuard([this, &applied] {
        if (!applied)
            cmbTree->setCurrentIndex(Disp);
        lstTree->setFocus();
    });
    if (Index == tdConfigured) {
        QStringList schemas;
        FGetSchemaInfo(schemas);
        // The rebuild below loads the configured schemas from the store, so the dialog must have
        // saved them by the time it returns true.
        if (!TfrmProject::ShowWindow(this, DatabaseName(), schemas))
            return;
    } else if (Index != tdAll && Index != tdLogin) {
        return;
    }
    Disp = Index;
    // Set before the rebuild: should reading the schemas throw, Disp and the combo box still agree
    // on the new choice.
    applied = true;
    ShowTree();
}
