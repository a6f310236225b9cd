// The inheritance page: its two trees, their pop-up menus and actions, the inherited-table
// dialog. What it reads and runs is in partitionsql.
#include "relations/frapartition.h"

#include "controls/ktdialog.h"
#include "controls/ktcomctrls.h"
#include "controls/ktstdctl.h"
#include "controls/rdatautil.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktconst.h"
#include "core/ktdbform.h"
#include "core/ktenv.h"
#include "core/ktforms.h"
#include "core/ktimages.h"
#include "core/ktmsg.h"
#include "core/ktsub.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/fonts.h"
#include "relations/ddlscript.h"
#include "relations/fddlprev.h"
#include "relations/fobjeditor.h"
#include "relations/sqlname.h"
#include "relations/tablesql.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shows the inheritance family of a table in an upper tree and the constraints, indexes and
// triggers of one of its tables in a lower tree, and opens, creates or drops what is selected.
// prcShowData stores the edited table in L_sCurrentSchema and L_sCurrentTable, then fills both
// trees through ReadUnit. Selecting a node above refills the lower tree and moves FSelSchema and
// FSelTable, which the lower tree's actions use as their table. Nodes keep their kind, and where
// needed schema and table, in item data. After a successful drop or table creation, refresh
// reloads the page from the edited table.
constexpr int SchemaRole = Qt::UserRole + 1;
constexpr int TableRole = Qt::UserRole + 2;
constexpr int KindRole = Qt::UserRole + 3;
// A partition that is not partitioned itself: nothing can be made below it.
constexpr int LeafPartitionRole = Qt::UserRole + 4;
constexpr int PartitionOpenImage = 17;
constexpr int DeleteImage = 41;

QIcon partitionIcon(int Image)
{
    // Without the main window or its image list the icon is empty and the page still works.
    return frmMain && frmMain->imgMain ? frmMain->imgMain->Icon(Image) : QIcon();
}

QString text(TDBQuery &Query, int Column)
{
    return Query.Fields(Column)->AsString();
}

void bindOid(TDBQuery &Query, const QString &Name, quint32 Oid)
{
    // As text, so the server reads it as the oid the statement compares with.
    Query.ParamByName(Name).SetAsString(QString::number(Oid));
}

int kindOf(const QTreeWidgetItem *Item)
{
    // No item gives -1, which the switches in prcOpenObject and prcNewObject pass over in their
    // default branch.
    return Item ? Item->data(0, KindRole).toInt() : -1;
}

void setKind(QTreeWidgetItem *Item, int Kind)
{
    // The object type doubles as the image number, so one value sets both what a node is and how
    // it looks.
    Item->setData(0, KindRole, Kind);
    Item->setIcon(0, partitionIcon(Kind));
}

} // namespace

// ---- the inherited-table dialog ----------------------------------------------------------

TfrmInheritTable::TfrmInheritTable(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(u"frmInheritTable"_s);
    setWindowTitle(u"継承テーブルの作成"_s);
    setFont(MakeFont(u"ＭＳ ゴシック"_s, 10));
    // Laid out, not placed: the buttons stay below the boxes whatever the font's height.
    auto *layout = new QVBoxLayout(this);
    // The dialog takes the size its layout asks for, so it grows and shrinks as showBoundRows
    // shows and hides rows.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(Named(new QLabel(u"スキーマ"_s, this), "lblSchema"));
    cmbSchema = Named(new TktComboBox(this), "cmbSchema");
    // Editable, so a schema that is not in the list can be typed.
    cmbSchema->setEditable(true);
    cmbSchema->setMinimumWidth(284);
    layout->addWidget(cmbSchema);
    lblTable = Named(new QLabel(u"継承先テーブル"_s, this), "lblTable");
    layout->addWidget(lblTable);
    txtTable = Named(new TktStrEdit(this), "txtTable");
    layout->addWidget(txtTable);

    grpBound = Named(new QGroupBox(u"パーティション範囲"_s, this), "grpBound");
    FBoundRows = new QFormLayout(grpBound);
    lblKey = Named(new QLabel(grpBound), "lblKey");
    FBoundRows->addRow(u"キー"_s, lblKey);
    chkDefault = Named(new QCheckBox(u"DEFAULT (他のどのパーティションにも入らない行)"_s, grpBound), "chkDefault");
    FBoundRows->addRow(chkDefault);
    // Makes one row of the bound box. The example is a placeholder and is never returned as text.
    // It shows its own quotes because Bound hands over what was typed without adding any.
    const auto field = [this](const char *Name, const QString &Caption, const QString &Example) {
        auto *box = Named(new TktStrEdit(grpBound), Name);
        box->setPlaceholderText(Example);
        FBoundRows->addRow(Caption, box);
        return box;
    };
    txtFrom = field("txtFrom", u"開始 (FROM)"_s, u"'2026-01-01'"_s);
    txtTo = field("txtTo", u"終了 (TO)"_s, u"'2027-01-01'"_s);
    txtValues = field("txtValues", u"値 (IN)"_s, u"'a', 'b'"_s);
    txtModulus = field("txtModulus", u"MODULUS"_s, u"4"_s);
    txtRemainder = field("txtRemainder", u"REMAINDER"_s, u"0"_s);
    connect(chkDefault, &QCheckBox::toggled, this, [this] { showBoundRows(); });
    // Stays hidden for an ordinary child table; SetPartitioned brings it out when the parent is
    // partitioned.
    grpBound->hide();
    layout->addWidget(grpBound);

    auto *buttons = new QHBoxLayout;
    btnOK = Named(new QPushButton(u"OK"_s, this), "btnOK");
    btnCancel = Named(new QPushButton(u"キャンセル"_s, this), "btnCancel");
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmInheritTable::SetPartitioned(QChar Strategy, const QString &Key)
{
    // To be called before the dialog is run, and only for a partitioned parent. The strategy must
    // be set before showBoundRows, which chooses the rows by it: r for range, l for list, h for
    // hash.
    FStrategy = Strategy;
    setWindowTitle(u"パーティションの作成"_s);
    lblTable->setText(u"パーティション名"_s);
    lblKey->setText(Key);
    grpBound->show();
    showBoundRows();
}

void TfrmInheritTable::showBoundRows()
{
    // A hash partition cannot be the default one.
    const bool hash = FStrategy == u'h';
    // With r the FROM and TO rows show, and checking DEFAULT hides both. With l the same goes for
    // the IN row. With h the DEFAULT row is hidden and MODULUS and REMAINDER show, whatever the
    // check box holds.
    const bool bounded = hash || !chkDefault->isChecked();
    FBoundRows->setRowVisible(chkDefault, !hash);
    FBoundRows->setRowVisible(txtFrom, bounded && FStrategy == u'r');
    FBoundRows->setRowVisible(txtTo, bounded && FStrategy == u'r');
    FBoundRows->setRowVisible(txtValues, bounded && FStrategy == u'l');
    FBoundRows->setRowVisible(txtModulus, hash);
    FBoundRows->setRowVisible(txtRemainder, hash);
}

TPartitionBound TfrmInheritTable::Bound() const
{
    // Copies each box, hidden ones too. Strategy and IsDefault tell the reader of the bound which
    // texts count, so text left in a hidden box does not have to be cleared.
    TPartitionBound bound;
    bound.Strategy = FStrategy;
    bound.IsDefault = chkDefault->isChecked();
    bound.From = txtFrom->text();
    bound.To = txtTo->text();
    bound.Values = txtValues->text();
    bound.Modulus = txtModulus->text();
    bound.Remainder = txtRemainder->text();
    return bound;
}

void TfrmInheritTable::done(int Result)
{
    // Both accept and reject end here. A bound with a problem returns without calling the base,
    // which keeps the dialog open with the input in place; Cancel is never held up by the check.
    if (Result == QDialog::Accepted && Partitioned()) {
        const QString problem = PartitionBoundProblem(Bound());
        if (!problem.isEmpty()) {
            ShowMessageBox(problem, MB_OK | MB_ICONWARNING);
            return;
        }
    }
    QDialog::done(Result);
}

// ---- the page -------------------------------------------------------------------------------

TfraPartition::TfraPartition(TktForm *AOwner, QWidget *Parent) : QWidget(Parent), FOwner(AOwner)
{
    setObjectName(u"fraPartition"_s);
    // The order is needed: createControls hands the two menus to the trees, so they must exist by
    // then, and UpdateActions reads both trees and sets the actions.
    createActions();
    createControls();
    UpdateActions();
}

void TfraPartition::createActions()
{
    actPartitoin = Named(new QObject(this), "actPartitoin");
    // The handlers are also reached without their action, by a double click, so they test the
    // enabled state themselves.
    auto add = [this](const char *Name, const QString &Caption, void (TfraPartition::*Handler)()) {
        auto *action = Named(new QAction(Caption, actPartitoin), Name);
        connect(action, &QAction::triggered, this, Handler);
        return action;
    };
    actOpenTable = add("actOpenTable", u"開く"_s, &TfraPartition::actOpenTableExecute);
    actNewTable = add("actNewTable", u"新規作成"_s, &TfraPartition::actNewTableExecute);
    actDeleteTable = add("actDeleteTable", u"削除"_s, &TfraPartition::actDeleteTableExecute);
    actOpenConst = add("actOpenConst", u"開く"_s, &TfraPartition::actOpenConstExecute);
    actNewConst = add("actNewConst", u"新規作成"_s, &TfraPartition::actNewConstExecute);
    actDeleteConst = add("actDeleteConst", u"削除"_s, &TfraPartition::actDeleteConstExecute);
    popTables = Named(new QMenu(this), "popTables");
    popTables->addActions({actOpenTable, actNewTable, actDeleteTable});
    // A disabled 新規作成 says why on its tool tip.
    popTables->setToolTipsVisible(true);
    popConst = Named(new QMenu(this), "popConst");
    popConst->addActions({actOpenConst, actNewConst, actDeleteConst});
}

TktTreeView *TfraPartition::newTree(const char *Name, const QStringList &Captions, const QList<int> &Widths,
                                    QMenu *Popup)
{
    auto *tree = Named(new TktTreeView(this), Name);
    tree->setColumnCount(int(Captions.size()));
    tree->setHeaderLabels(Captions);
    for (int i = 0; i < Widths.size(); ++i)
        tree->setColumnWidth(i, Widths[i]);
    // The stretch is off because sizeConstHeader sets the last column of the lower tree itself.
    tree->header()->setStretchLastSection(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setIconSize(QSize(16, 16));
    // A double click opens the object's editor, so it must not also fold or unfold the node.
    tree->setExpandsOnDoubleClick(false);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree, Popup](const QPoint &Pos) {
        // A right click selects the node under it; the menu follows the selection.
        if (QTreeWidgetItem *item = tree->itemAt(Pos))
            tree->setCurrentItem(item);
        // A right click on empty space keeps the current node, so the menu acts on that one. The
        // actions are brought up to date before the menu appears.
        UpdateActions();
        Popup->popup(tree->viewport()->mapToGlobal(Pos));
    });
    return tree;
}

void TfraPartition::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splTrees = Named(new QSplitter(Qt::Vertical, this), "splTrees");
    splTrees->setChildrenCollapsible(false);

    lstTables = newTree("lstTables",
                        {u"パーティションテーブル"_s, u"OID"_s, u"主キー"_s, u"制約"_s, u"インデックス"_s, u"トリガー"_s,
                         u"テーブルスペース"_s},
                        {340, 60, 68, 80, 120, 80, 140}, popTables);
    lstTables->header()->setObjectName(u"hedTables"_s);
    connect(lstTables, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Current) {
        // The read may throw, and an exception must not travel through Qt's signal handling, so it
        // is reported here. Current is null when no node is left; the lower tree is then not read
        // again.
        try {
            if (Current)
                prcShowConst(NodeSchema(Current), NodeTable(Current));
        } catch (const std::exception &e) {
            ShowException(e);
        }
        UpdateActions();
    });
    connect(lstTables, &QTreeWidget::itemDoubleClicked, this, [this] { actOpenTableExecute(); });

    auto *lower = Named(new QWidget(splTrees), "pnlConst");
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);
    auto *selPanel = Named(new QWidget(lower), "pnlSelTable");
    auto *selLayout = new QHBoxLayout(selPanel);
    selLayout->setContentsMargins(4, 2, 4, 2);
    selLayout->addWidget(Named(new QLabel(u"選択中のテーブル："_s, selPanel), "lblSelTableCaption"));
    lblSelTable = Named(new QLabel(selPanel), "lblSelTable");
    selLayout->addWidget(lblSelTable, 1);
    lowerLayout->addWidget(selPanel);
    lstConst = newTree("lstConst", {u"名前"_s, u"OID"_s, u"種別"_s, u"パラメータ"_s}, {260, 60, 90, 200}, popConst);
    // newTree makes the tree a child of the page; here it moves into the lower pane.
    lstConst->setParent(lower);
    lstConst->header()->setObjectName(u"hedConst"_s);
    // Only the first three columns lead to a new layout. The fourth is the one sizeConstHeader
    // sets, and answering its change would call the method from within itself.
    connect(lstConst->header(), &QHeaderView::sectionResized, this, [this](int Index) {
        if (Index < 3)
            sizeConstHeader();
    });
    // The last column follows the tree's visible width, which settles after the frame's.
    lstConst->viewport()->installEventFilter(this);
    // Moving about in the lower tree reads nothing from the server; it only changes which actions
    // apply.
    connect(lstConst, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(lstConst, &QTreeWidget::itemDoubleClicked, this, [this] { actOpenConstExecute(); });
    lowerLayout->addWidget(lstConst, 1);

    splTrees->addWidget(lstTables);
    splTrees->addWidget(lower);
    layout->addWidget(splTrees);
}

TktForm *TfraPartition::Owner() const
{
    // Falls back to the work window the page sits on when no owner is held.
    return FOwner ? FOwner.data() : WorkFormOf(parentWidget());
}

TktDBForm *TfraPartition::Connection() const
{
    TktForm *owner = Owner();
    return owner ? owner->OwnerForm() : nullptr;
}

bool TfraPartition::TextMode() const
{
    TktForm *owner = Owner();
    return owner && owner->SourceMode == smText;
}

void TfraPartition::ReadUnit(const std::function<void(TDBQuery &)> &Work)
{
    // Runs Work with a read-only query on the main connection. Without a connection it leaves by
    // Abort and does not return, so code after a call may rely on Work having run. The query ends
    // with the call, so Work copies what it needs into the caller's variables.
    TktDBForm *connection = Connection();
    if (!connection || !connection->MainConnection())
        Abort();
    TDBQuery query(connection->MainConnection());
    query.SetReadOnly(true);
    // The program's own reads: they begin no transaction of the user's and leave nothing in
    // one, a failed read neither.
    const TDBConnection::TOwnReads own(connection->MainConnection());
    Work(query);
}

QString TfraPartition::NodeSchema(const QTreeWidgetItem *Node)
{
    // Empty for no node and for a node that never got a schema, such as a heading or a constraint
    // in the lower tree. prcOpenObject relies on the empty answer to fall back to the table's
    // schema.
    return Node ? Node->data(0, SchemaRole).toString() : QString();
}

QString TfraPartition::NodeTable(const QTreeWidgetItem *Node)
{
    return Node ? Node->data(0, TableRole).toString() : QString();
}

void TfraPartition::prcInitFrom(const QString &Schema, const QString &ObjectName)
{
    // The edited table, which stays the same while FSelSchema and FSelTable follow the selection.
    // paintNodes and UpdateActions compare nodes with it and refresh reloads by it.
    L_sCurrentSchema = Schema;
    L_sCurrentTable = ObjectName;
    actOpenTable->setIcon(partitionIcon(PartitionOpenImage));
    actNewTable->setIcon(partitionIcon(otTable));
    actDeleteTable->setIcon(partitionIcon(DeleteImage));
    actOpenConst->setIcon(partitionIcon(PartitionOpenImage));
    actNewConst->setIcon(partitionIcon(otTrigger));
    actDeleteConst->setIcon(partitionIcon(DeleteImage));
    sizeConstHeader();
}

void TfraPartition::prcShowData(const QString &i_sSchema, const QString &i_sTable)
{
    // The edited table is stored first because prcShowTables looks for its node. If the table is
    // not found, prcShowTables aborts and the lower tree is not read. It also blocks the upper
    // tree's signals, so the selection it makes does not fill the lower tree; the next call does
    // that.
    prcInitFrom(i_sSchema, i_sTable);
    prcShowTables(i_sSchema, i_sTable);
    prcShowConst(i_sSchema, i_sTable);
    UpdateActions();
}

void TfraPartition::notFound()
{
    // Empties the page before aborting, so that no action stays enabled for a table that could not
    // be read. In text mode the user gets no message, but the caller is still left by Abort.
    lstTables->clear();
    lstConst->clear();
    lblSelTable->clear();
    FSelSchema.clear();
    FSelTable.clear();
    UpdateActions();
    if (!TextMode())
        ShowMessageBox(u"定義情報を読み込めませんでした。"_s, MB_OK | MB_ICONERROR);
    Abort();
}

void TfraPartition::prcShowTables(const QString &i_sSchema, const QString &i_sTable)
{
    const rdata::WaitCursor wait;
    // Clearing the tree and selecting a node would otherwise run prcShowConst through
    // currentItemChanged in the middle of the load.
    const QSignalBlocker blocker(lstTables);
    lstTables->setUpdatesEnabled(false);
    const auto done = qScopeGuard([this] { lstTables->setUpdatesEnabled(true); });
    lstTables->clear();

    // 0 is not a valid oid in PostgreSQL, so it stands for a table that was not found.
    quint32 tableOid = 0;
    QList<TFamilyNode> nodes;
    ReadUnit([&](TDBQuery &query) {
        query.SetSQL(PartitionTableOidSQL());
        query.ParamByName(u"nspname"_s).SetAsString(i_sSchema);
        query.ParamByName(u"relname"_s).SetAsString(i_sTable);
        query.Open();
        if (!query.IsEmpty())
            tableOid = query.Fields(0)->AsString().toUInt();
        query.Close();
        // Leaves the lambda only; the test after ReadUnit deals with the missing table.
        if (tableOid == 0)
            return;
        // The links of the whole neighbourhood at once; the walk then asks them, not the server.
        QHash<quint32, QList<quint32>> parents, children;
        query.SetSQL(PartitionLinksSQL());
        bindOid(query, u"MY_OID"_s, tableOid);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // Each row is one link, and a table may have several parents. The links 30 to 10 and
            // 30 to 20 give parents[30] = {10, 20}, children[10] = {30} and children[20] = {30}.
            const quint32 child = query.Fields(0)->AsString().toUInt();
            const quint32 parent = query.Fields(1)->AsString().toUInt();
            parents[child] << parent;
            children[parent] << child;
        }
        query.Close();
        nodes = BuildInheritanceFamilies(
            tableOid, [&](quint32 Oid) { return parents.value(Oid); }, [&](quint32 Oid) { return children.value(Oid); });

        // A table can stand at more than one node, so each oid is collected once, in the order it
        // first appears, and its details are read once for all of its nodes.
        QList<quint32> oids;
        QSet<quint32> seen;
        for (const TFamilyNode &node : std::as_const(nodes))
            if (!seen.contains(node.Oid)) {
                seen.insert(node.Oid);
                oids << node.Oid;
            }
        QHash<quint32, QStringList> info;
        QSet<quint32> leaves;
        query.SetSQL(PartitionTableInfoSQL());
        query.ParamByName(u"OIDS"_s).SetAsString(OidArrayText(oids));
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const bool primaryKey = query.Fields(ptiHasPrimaryKey)->Value().toBool();
            // The row starts with schema and name, which go into the item data; the primary key
            // mark, the three counts and the tablespace follow in the order of the columns.
            info.insert(query.Fields(ptiOid)->AsString().toUInt(),
                        {text(query, ptiNspName), text(query, ptiRelName),
                         VarIIf(primaryKey, u"○"_s, u"－"_s).toString(), text(query, ptiConstraintCount),
                         text(query, ptiIndexCount), text(query, ptiTriggerCount), text(query, ptiTablespace)});
            if (query.Fields(ptiLeafPartition)->Value().toBool())
                leaves.insert(query.Fields(ptiOid)->AsString().toUInt());
        }
        query.Close();

        QList<QTreeWidgetItem *> items;
        for (const TFamilyNode &node : std::as_const(nodes)) {
            // Parent is an index into nodes, negative for a root. items grows in step with nodes,
            // so a parent has to come before its children in the list.
            TktTreeNode *item = lstTables->AddChild(node.Parent < 0 ? nullptr : items[node.Parent], QString());
            setKind(item, otTable);
            // Sub-item 0 is column 1, so the oid lands in the OID column and six empty texts fill
            // columns 2 to 7 of the seven, counted from the caption as 1.
            item->SetSubItems({QString::number(node.Oid), {}, {}, {}, {}, {}});
            // A table dropped meanwhile keeps its empty texts.
            if (const auto found = info.constFind(node.Oid); found != info.constEnd()) {
                const QStringList &row = *found;
                item->setText(0, PartitionTableText(row[0], row[1]));
                item->setData(0, SchemaRole, row[0]);
                item->setData(0, TableRole, row[1]);
                item->setData(0, LeafPartitionRole, leaves.contains(node.Oid));
                // Sub-item i - 1 is column i: row[2], the primary key mark, goes to column 2 and
                // row[6], the tablespace, to column 6. Sub-item 0 keeps the oid set above.
                for (int i = 2; i < row.size(); ++i)
                    item->SetSubItem(i - 1, row[i]);
            }
            items << item;
        }
    });
    // Tested after ReadUnit has returned, so the query is gone before a message box waits for the
    // user.
    if (tableOid == 0)
        notFound();
    lstTables->expandAll();
    paintNodes();
    // The edited table's own node is the one selected, without listing its objects twice.
    for (QTreeWidgetItemIterator it(lstTables); *it; ++it)
        if (NodeSchema(*it) == L_sCurrentSchema && NodeTable(*it) == L_sCurrentTable) {
            // The first match is enough when the table stands at several nodes; paintNodes has
            // already coloured each of them.
            lstTables->setCurrentItem(*it);
            break;
        }
}

void TfraPartition::paintNodes()
{
    const QBrush blue(Qt::blue);
    const QBrush black(Qt::black);
    // Colours by schema and table name and not by selection, so the edited table stays blue
    // wherever it stands while another node is selected.
    for (QTreeWidgetItemIterator it(lstTables); *it; ++it) {
        const bool current = NodeSchema(*it) == L_sCurrentSchema && NodeTable(*it) == L_sCurrentTable;
        for (int column = 0; column < lstTables->columnCount(); ++column)
            (*it)->setForeground(column, current ? blue : black);
    }
    for (QTreeWidgetItemIterator it(lstConst); *it; ++it)
        for (int column = 0; column < lstConst->columnCount(); ++column)
            (*it)->setForeground(column, black);
}

void TfraPartition::prcShowConst(const QString &i_sSchema, const QString &i_sTable)
{
    const rdata::WaitCursor wait;
    // The tree's signals stay blocked until after the guard below has run, which is why that guard
    // calls UpdateActions itself.
    const QSignalBlocker blocker(lstConst);
    lstConst->setUpdatesEnabled(false);
    // Runs also when a read throws: the tree then shows what was read so far, accepts painting
    // again, and the actions fit its contents.
    const auto done = qScopeGuard([this] {
        lstConst->expandAll();
        paintNodes();
        lstConst->setUpdatesEnabled(true);
        UpdateActions();
    });
    lstConst->clear();
    // Set before the reads, so the label and the actions on the headings refer to this table even
    // if a read fails.
    FSelSchema = i_sSchema;
    FSelTable = i_sTable;
    lblSelTable->setText(PartitionTableText(i_sSchema, i_sTable));
    // The three headings are made whether or not the table has such objects. Each carries a kind,
    // so an object can be created from a heading that has nothing below it.
    auto root = [this](const QString &Caption, int Kind) {
        TktTreeNode *node = lstConst->AddChild(nullptr, Caption);
        setKind(node, Kind);
        node->SetSubItems({{}, {}, {}});
        return node;
    };
    TktTreeNode *constraints = root(u"CONSTRAINT"_s, otConstraint);
    TktTreeNode *indexes = root(u"INDEX"_s, otIndex);
    TktTreeNode *triggers = root(u"TRIGGER"_s, otTrigger);
    // Makes a node that belongs to no tree yet; the caller adds it below a heading, which takes
    // ownership.
    auto child = [](const QString &Name, int Kind, const QStringList &SubItems) {
        auto *node = new TktTreeNode(static_cast<QTreeWidgetItem *>(nullptr));
        node->setText(0, Name);
        setKind(node, Kind);
        node->SetSubItems(SubItems);
        return node;
    };

    ReadUnit([&](TDBQuery &query) {
        query.SetSQL(PartitionConstraintsSQL());
        query.ParamByName(u"SCHEMA"_s).SetAsString(i_sSchema);
        query.ParamByName(u"TABNAME"_s).SetAsString(i_sTable);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // The constraint type is kept apart from the kind word because it alone decides
            // whether the node goes to the front.
            const QString type = text(query, pccType);
            TConstNode kind;
            // A kind the constraint list leaves out is still shown here, without a kind word.
            if (!ConstraintNode(text(query, pccName), type, text(query, pccDefinition), text(query, pccCheck),
                                i_sSchema, kind))
                kind = {};
            TktTreeNode *node = child(text(query, pccName), otConstraint, {text(query, pccOid), kind.Kind, kind.Parameter});
            // The primary key leads; the others follow by name.
            if (type == u"p")
                constraints->insertChild(0, node);
            else
                constraints->addChild(node);
        }
        query.Close();

        query.SetSQL(PartitionIndexesSQL());
        query.ParamByName(u"SCHEMA"_s).SetAsString(i_sSchema);
        query.ParamByName(u"TBLNAME"_s).SetAsString(i_sTable);
        query.Open();
        struct IndexRow {
            QString name, oid, keys, expressions;
            bool unique;
            quint32 tableOid;
        };
        // One query object serves all the reads, so the index rows are copied out and the query
        // closed before the table's columns are asked for.
        QList<IndexRow> rows;
        for (; !query.Eof(); query.Next())
            rows.append({text(query, pixName), text(query, pixOid), text(query, pixKeys),
                         text(query, pixExpressions), query.Fields(pixUnique)->Value().toBool(),
                         text(query, pixTableOid).toUInt()});
        query.Close();
        QList<TPartitionColumn> columns;
        // The indexes all belong to the same table, so its columns are read once, by the oid in
        // the first row. A table without indexes saves the read.
        if (!rows.isEmpty()) {
            query.SetSQL(PartitionTableColumnsSQL());
            bindOid(query, u"TABLE_OID"_s, rows.first().tableOid);
            query.Open();
            for (; !query.Eof(); query.Next())
                columns.append({query.Fields(0)->AsInteger(), text(query, 1)});
            query.Close();
        }
        for (const IndexRow &row : std::as_const(rows)) {
            // The key positions and expressions of the row are turned into text with the column
            // list just read, so an index needs no query of its own.
            const TConstNode index =
                IndexNode(i_sSchema, row.name, row.unique, false, IndexKeyText(columns, row.keys, row.expressions), {});
            indexes->addChild(child(row.name, otIndex, {row.oid, index.Kind, index.Parameter}));
        }

        query.SetSQL(PartitionTriggersSQL());
        query.ParamByName(u"SCHEMA"_s).SetAsString(i_sSchema);
        query.ParamByName(u"TBLNAME"_s).SetAsString(i_sTable);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // Each row adds two nodes side by side, the trigger and then its function. A function
            // used by two triggers is listed twice.
            triggers->addChild(child(text(query, ptgName), otTrigger, {text(query, ptgOid), u"TRIGGER"_s, {}}));
            TktTreeNode *function = child(text(query, ptgFunctionName), otFunction,
                                          {text(query, ptgFunctionOid), u"T.FUNCTION"_s, {}});
            // A trigger function may live in another schema than its table.
            function->setData(0, SchemaRole, text(query, ptgFunctionSchema));
            triggers->addChild(function);
        }
        query.Close();
    });
}

QString TfraPartition::prcGetIndexCols(quint32 i_nTableOid, const QString &i_sIndKeys, const QString &i_sExpressions)
{
    // Reads the table's columns from the server on each call. For several indexes of one table,
    // read the columns once and call IndexKeyText for each, as prcShowConst does.
    QList<TPartitionColumn> columns;
    ReadUnit([&](TDBQuery &query) {
        query.SetSQL(PartitionTableColumnsSQL());
        bindOid(query, u"TABLE_OID"_s, i_nTableOid);
        query.Open();
        for (; !query.Eof(); query.Next())
            columns.append({query.Fields(0)->AsInteger(), text(query, 1)});
        query.Close();
    });
    return IndexKeyText(columns, i_sIndKeys, i_sExpressions);
}

bool TfraPartition::fncGetFncArgument(quint32 p_intOID, QString &o_sSchema, QString &o_sName, QString &o_sArgs)
{
    bool found = false;
    ReadUnit([&](TDBQuery &query) {
        query.SetSQL(FunctionIdentitySQL());
        bindOid(query, u"OID"_s, p_intOID);
        query.Open();
        // The outputs are written only when the function exists. On false they keep what the
        // caller had in them.
        if ((found = !query.IsEmpty())) {
            o_sSchema = text(query, 0);
            o_sName = text(query, 1);
            o_sArgs = text(query, 2);
        }
        query.Close();
    });
    return found;
}

void TfraPartition::prcSelectedObject(QTreeWidget *i_wItem, int &o_nObjType, QString &o_sSchema, QString &o_sTable,
                                      QString &o_sObjname, qint64 &o_nOid) const
{
    // Schema and table are those the lower tree was filled for and not the node's own, so for a
    // trigger function they name the trigger's table. The name is the node's caption, which for a
    // heading is the heading itself.
    QTreeWidgetItem *node = i_wItem ? i_wItem->currentItem() : nullptr;
    o_nObjType = node ? kindOf(node) : -1;
    o_sSchema = FSelSchema;
    o_sTable = FSelTable;
    o_sObjname = node ? node->text(0) : QString();
    bool isNumber = false;
    // Column 1 holds the oid as text: 16402 is returned as the number, while the empty text of a
    // heading fails to convert and gives -1. No node gives -1 as well.
    const qint64 oid = node ? node->text(1).toLongLong(&isNumber) : 0;
    o_nOid = isNumber ? oid : -1;
}

void TfraPartition::openByApi(int ObjType, const QString &Schema, const QString &Name, qint64 Oid,
                              const QString &Table)
{
    TktDBForm *connection = Connection();
    if (!connection)
        return;
    // Nothing is returned to the caller, so it cannot tell whether an editor opened.
    try {
        connection->OpenObject(ObjType, Schema, Name, omDefine, true, 0, Oid, Table);
    } catch (...) {
        // An editor already open was brought forward, or the editor said why it did not open.
    }
}

void TfraPartition::prcOpenObject(int i_ObjType, const QString &i_sSchema, const QString &i_sTableName,
                                  const QString &i_sObjname, qint64 i_nOid)
{
    // Tables, indexes, triggers and constraints are opened by name with the oid -1. A function
    // needs its oid too, because overloads share one name.
    switch (i_ObjType) {
    case otTable:
        openByApi(otTable, i_sSchema, i_sTableName, -1, {});
        break;
    case otIndex:
        openByApi(otIndex, i_sSchema, i_sObjname, -1, i_sTableName);
        break;
    case otFunction: {
        // By its own schema: the function of a trigger may live elsewhere.
        const QTreeWidgetItem *node = lstConst->currentItem();
        // For a trigger on sales.orders that calls a function in util, i_sSchema says sales while
        // the node says util, so util is opened. If the current node is no function, the schema
        // passed in is used.
        const QString schema = node && kindOf(node) == otFunction ? NodeSchema(node) : QString();
        openByApi(otFunction, schema.isEmpty() ? i_sSchema : schema, i_sObjname, i_nOid, {});
        break;
    }
    case otTrigger:
        openByApi(otTrigger, i_sSchema, i_sObjname, -1, i_sTableName);
        break;
    case otConstraint:
        openByApi(otConstraint, i_sSchema, i_sObjname, -1, i_sTableName);
        break;
    default:
        break;
    }
}

void TfraPartition::prcNewObject(int i_ObjType, const QString &i_sSchema, const QString &i_sTableName,
                                 const QString &i_sObjname, qint64 i_nOid)
{
    Q_UNUSED(i_sObjname);
    // An empty name asks for a new object. Tables have no case here because a child table is
    // created through the dialog in actNewTableExecute.
    switch (i_ObjType) {
    case otIndex:
        openByApi(otIndex, i_sSchema, {}, -1, i_sTableName);
        break;
    case otFunction:
        openByApi(otFunction, i_sSchema, {}, i_nOid, {});
        break;
    case otTrigger:
        // A new trigger wants its function: both windows open.
        openByApi(otTrigger, i_sSchema, {}, -1, i_sTableName);
        openByApi(otFunction, i_sSchema, {}, 0, {});
        break;
    case otConstraint:
        openByApi(otConstraint, i_sSchema, {}, -1, i_sTableName);
        break;
    default:
        break;
    }
}

bool TfraPartition::prcDeleteObject(int i_ObjType, const QString &i_sSchema, const QString &i_sTableName,
                                    const QString &i_sObjname, qint64 i_nOid)
{
    TktDBForm *connection = Connection();
    if (!connection)
        return false;
    // True is returned only after the DROP has run, and the callers reload the page on it. A
    // refusal, an abort or an error gives false and leaves the trees as they are.
    TPartitionDrop drop;
    drop.ObjType = i_ObjType;
    drop.Schema = i_sSchema;
    drop.Table = i_sTableName;
    drop.Name = i_ObjType == otTable ? i_sTableName : i_sObjname;
    // Built here only to learn whether this kind can be dropped, before the user is asked. The
    // statement that runs is built again below, when the cascade choice and a function's arguments
    // are known.
    if (PartitionDropStatement(drop).isEmpty())
        return false;
    // False means the user declined; otherwise the answer about CASCADE is in drop.
    if (!TfrmObjectEditor::AskDrop(&drop.Cascade))
        return false;
    try {
        const rdata::WaitCursor wait;
        // The function is named by what it is now: its schema, name and argument types.
        if (i_ObjType == otFunction && !fncGetFncArgument(quint32(i_nOid), drop.Schema, drop.Name, drop.Arguments)) {
            ShowMessageBox(u"定義情報を読み込めませんでした。"_s, MB_OK | MB_ICONERROR);
            return false;
        }
        connection->ExecuteSQL(PartitionDropStatement(drop));
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        ShowException(e);
        return false;
    }
    return true;
}

void TfraPartition::refresh()
{
    // Every page action has made or dropped an object: the lists show it at once.
    RefreshObjectWindows();
    try {
        // Reloads both trees from the edited table, so a selection made elsewhere in the tree goes
        // back to it. An abort is passed over in silence because notFound has by then emptied the
        // page and told the user where a message is due.
        prcShowData(L_sCurrentSchema, L_sCurrentTable);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowException(e);
    }
}

void TfraPartition::UpdateActions()
{
    const QTreeWidgetItem *table = lstTables->currentItem();
    // The edited table can be opened and given children here, but not dropped from its own page.
    const bool hostTable = table && NodeSchema(table) == L_sCurrentSchema && NodeTable(table) == L_sCurrentTable;
    actOpenTable->setEnabled(table != nullptr);
    // The server refuses every table below a partition that is not partitioned itself.
    const bool leafPartition = table && table->data(0, LeafPartitionRole).toBool();
    actNewTable->setEnabled(table != nullptr && !leafPartition);
    actNewTable->setToolTip(leafPartition ? NoTableBelowPartitionText() : QString());
    actDeleteTable->setEnabled(table != nullptr && !hostTable);
    const QTreeWidgetItem *object = lstConst->currentItem();
    // A heading stands for no object, so it cannot be opened or dropped. Creating needs only a
    // kind, which a heading has.
    const bool belowRoot = object && object->parent();
    actOpenConst->setEnabled(belowRoot);
    actNewConst->setEnabled(object != nullptr);
    actDeleteConst->setEnabled(belowRoot);
    // The icon follows the kind that would be created, and falls back to the trigger's when
    // nothing is selected.
    actNewConst->setIcon(partitionIcon(object ? kindOf(object) : int(otTrigger)));
}

void TfraPartition::actOpenTableExecute()
{
    // A double click comes here past the action, so its enabled state is worked out afresh and
    // then tested in its place.
    UpdateActions();
    if (!actOpenTable->isEnabled())
        return;
    const QTreeWidgetItem *node = lstTables->currentItem();
    prcOpenObject(otTable, NodeSchema(node), NodeTable(node), node->text(0), -1);
}

void TfraPartition::actNewTableExecute()
{
    UpdateActions();
    TktDBForm *connection = Connection();
    if (!actNewTable->isEnabled() || !connection)
        return;
    const QTreeWidgetItem *node = lstTables->currentItem();
    // Copied out of the node before the dialog runs, because the names are still needed for the
    // CREATE statement after it closes.
    const QString schema = NodeSchema(node);
    const QString table = NodeTable(node);
    TfrmInheritTable dialog(frmMain ? static_cast<QWidget *>(frmMain) : window());
    try {
        // Both reads are finished before the dialog is shown, so no query stays open while the
        // user types.
        ReadUnit([&](TDBQuery &query) {
            // In LIKE an underscore matches any character, so it is escaped with #: pg_toast is
            // left out, while a schema named pgdata stays in. pg_catalog is let back in by name.
            query.Open(u"SELECT NS.nspname FROM pg_namespace NS LEFT JOIN pg_roles RO ON RO.oid = NS.nspowner "
                       "WHERE (NOT(NS.nspname LIKE 'pg#_%' escape '#') OR NS.nspname = 'pg_catalog') ORDER BY 1"_s);
            for (; !query.Eof(); query.Next())
                dialog.cmbSchema->addItem(text(query, 0));
            query.Close();
            query.SetSQL(PartitionedParentSQL());
            query.ParamByName(u"SCHEMA"_s).SetAsString(schema);
            query.ParamByName(u"TABNAME"_s).SetAsString(table);
            query.Open();
            // A row comes back only for a partitioned parent. Without one the dialog stays in its
            // plain form and the new table is made with INHERITS.
            if (!query.Eof())
                dialog.SetPartitioned(text(query, 0).front(), text(query, 1));
            query.Close();
        });
    } catch (const std::exception &e) {
        ShowException(e);
        return;
    }
    // The schema can be selected only once the list has been filled. The parent's schema is the
    // suggestion.
    SelectComboText(dialog.cmbSchema, schema);
    // A start for the name: orders gives orders_, to be completed by the user.
    dialog.txtTable->setText(table + u'_');
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString newSchema = BoxExactName(dialog.cmbSchema);
    const QString newName = ExactName(dialog.txtTable->text(), false);
    // A partitioned table takes no INHERITS child: its new table is a partition.
    QStringList script{dialog.Partitioned()
                           ? PartitionOfCreateSQL(newSchema, newName, schema, table, dialog.Bound())
                           : InheritedTableCreateSQL(newSchema, newName, schema, table),
                       u";"_s};
    try {
        // The preview comes before anything is run; if it returns false, nothing has been changed.
        if (!TfrmDDLPreview::ShowWindow(script, newSchema, newName))
            return;
        const rdata::WaitCursor wait;
        // TakeScriptStatement moves pos past what it has taken, which is what ends the loop. An
        // empty piece is skipped, and the statements run one at a time in the order of the script.
        for (qsizetype pos = 0; pos < script.size();)
            if (const QString statement = TakeScriptStatement(script, pos); !statement.isEmpty())
                connection->ExecuteSQL(statement);
    } catch (const std::exception &e) {
        // The statements after the failing one are not run and the page is not reloaded.
        ShowException(e);
        return;
    }
    refresh();
}

void TfraPartition::actDeleteTableExecute()
{
    UpdateActions();
    if (!actDeleteTable->isEnabled())
        return;
    const QTreeWidgetItem *node = lstTables->currentItem();
    // For the edited table the action is disabled, so the table that refresh loads again is not
    // the one dropped here.
    if (prcDeleteObject(otTable, NodeSchema(node), NodeTable(node), node->text(0), -1))
        refresh();
}

void TfraPartition::actOpenConstExecute()
{
    UpdateActions();
    if (!actOpenConst->isEnabled())
        return;
    int kind = -1;
    QString schema, table, name;
    qint64 oid = -1;
    // The node is read at the moment of the click, after UpdateActions has made sure that it is
    // not a heading.
    prcSelectedObject(lstConst, kind, schema, table, name, oid);
    prcOpenObject(kind, schema, table, name, oid);
}

void TfraPartition::actNewConstExecute()
{
    UpdateActions();
    if (!actNewConst->isEnabled())
        return;
    int kind = -1;
    QString schema, table, name;
    qint64 oid = -1;
    // A heading is allowed here: its caption comes back as the name, which prcNewObject ignores,
    // and its kind decides which editor opens.
    prcSelectedObject(lstConst, kind, schema, table, name, oid);
    prcNewObject(kind, schema, table, name, oid);
}

void TfraPartition::actDeleteConstExecute()
{
    UpdateActions();
    if (!actDeleteConst->isEnabled())
        return;
    int kind = -1;
    QString schema, table, name;
    qint64 oid = -1;
    prcSelectedObject(lstConst, kind, schema, table, name, oid);
    // Dropping a trigger function leads to fncGetFncArgument by the oid read here, so the OID
    // column has to stay at column 1 of the tree.
    if (prcDeleteObject(kind, schema, table, name, oid))
        refresh();
}

void TfraPartition::sizeConstHeader()
{
    QHeaderView *header = lstConst->header();
    int used = 0;
    for (int i = 0; i < 3; ++i)
        used += header->sectionSize(i);
    // The last column takes what the other three leave, less 20 as spare. With a width of 700 and
    // columns of 260, 60 and 90 it gets 270; with 450 only 20 would remain, so it gets the minimum
    // of 60.
    lstConst->setColumnWidth(3, std::max(60, lstConst->viewport()->width() - used - 20));
}

bool TfraPartition::eventFilter(QObject *Watched, QEvent *Event)
{
    // The resize is only watched: the event goes on to the viewport after the column has been set.
    if (Watched == lstConst->viewport() && Event->type() == QEvent::Resize)
        sizeConstHeader();
    return QWidget::eventFilter(Watched, Event);
}
