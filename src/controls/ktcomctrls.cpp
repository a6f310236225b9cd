// The list view's sorting, copy and select-all, and the tree's nodes with column texts.
#include "controls/ktcomctrls.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

// Gives tree widgets per-column alignment, a list view with its own sorting, and tree nodes that
// keep the texts of their further columns themselves. A header click sets the sort column and
// direction and runs Sort, which computes a key per row, orders row indexes and lets ReorderRows
// move the items. The alignment stored in the header item serves both the delegate's drawing and
// the choice between numeric and text sorting. In the tree, nodes answer the view's data requests
// from their sub-item list, and a delegate offers those columns to a drawing handler first.
TktColumnAlignDelegate::TktColumnAlignDelegate(QTreeWidget *view)
    : QStyledItemDelegate(view), FView(view)
{
}

void TktColumnAlignDelegate::initStyleOption(QStyleOptionViewItem *option,
                                             const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // An item's own alignment wins: the base call has already put it into the option. Otherwise
    // the header's alignment for the column applies, and with neither the default stays.
    if (index.data(Qt::TextAlignmentRole).isValid())
        return;
    const QVariant columnAlignment = FView->headerItem()->data(index.column(), Qt::TextAlignmentRole);
    if (columnAlignment.isValid())
        option->displayAlignment = Qt::Alignment(columnAlignment.toInt()) | Qt::AlignVCenter;
}

// ---------------------------------------------------------------------------------

TktListView::TktListView(QWidget *parent) : QTreeWidget(parent)
{
    // A report: one level of rows, titles that sort when clicked.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // Qt's sorting stays off because Sort orders the rows itself, by its own rules for numbers and
    // through OnCompare.
    setSortingEnabled(false);
    setItemDelegate(new TktColumnAlignDelegate(this));
    // sectionClicked is emitted only for clickable sections, and ColumnClick hangs on it.
    header()->setSectionsClickable(true);
    // A column fitted to its texts measures every row: Qt's own fit looks only at the 1,000
    // rows around the view, and a longer name further down would be cut.
    header()->setResizeContentsPrecision(-1);
    connect(header(), &QHeaderView::sectionClicked, this, &TktListView::ColumnClick);
}

// This changes more than the look: Sort and CompareItems treat a right-aligned column as numbers
// and any other as text.
void TktListView::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
}

// A column whose alignment was never set reads as left-aligned, and so sorts as text.
Qt::Alignment TktListView::ColumnAlignment(int column) const
{
    const QVariant v = headerItem()->data(column, Qt::TextAlignmentRole);
    return v.isValid() ? Qt::Alignment(v.toInt()) : Qt::Alignment(Qt::AlignLeft);
}

void TktListView::ColumnClick(int column)
{
    // FSortID is the column number plus one, negative for descending, so that column 0 can carry a
    // sign too and 0 can mean unsorted. Clicking column 2 gives 3, clicking it again -3, then 3; a
    // click on column 0 after that gives 1.
    FSortID = column + 1 == std::abs(FSortID) ? -FSortID : column + 1;
    Sort();
    // The handler runs after Sort, so it finds the rows in their new order.
    if (OnColumnClick)
        OnColumnClick(this, column);
}

namespace {

// Numbers as the list shows them: thousands separators removed, 0 when not a number.
double ListNumber(const QString &text)
{
    QString s = text;
    s.remove(u',');
    return TextToFloatDef(s, 0);
}

// Values closer than 0.005 are equal, at any magnitude: the sign of the difference in
// hundredths, rounded half to even.
int CompareNumbers(double a, double b)
{
    const double hundredths = std::nearbyint((a - b) * 100);
    return hundredths > 0 ? 1 : hundredths < 0 ? -1 : 0;
}

// Sort and CompareItems both take their collator from here, so text compares by the same rules in
// both.
QCollator TextCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

} // namespace

// Compares two rows by the current sort column and direction, without asking OnCompare. An
// unsorted list, or a sort column beyond the present columns, makes all rows equal.
int TktListView::CompareItems(const QTreeWidgetItem *item1, const QTreeWidgetItem *item2) const
{
    const int id = FSortID;
    if (id == 0 || std::abs(id) > columnCount())
        return 0;
    const int column = std::abs(id) - 1;
    // Descending order swaps the operands, so the comparisons below need only the ascending case.
    const QTreeWidgetItem *a = id > 0 ? item1 : item2;
    const QTreeWidgetItem *b = id > 0 ? item2 : item1;
    if (ColumnAlignment(column) & Qt::AlignRight)
        return CompareNumbers(ListNumber(a->text(column)), ListNumber(b->text(column)));
    const int c = TextCollator().compare(a->text(column), b->text(column));
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

// Keys are computed per row, then a list of row indexes is sorted and handed to ReorderRows. The
// data argument plays no part in the built-in order; it is only passed on to OnCompare.
void TktListView::Sort(int data)
{
    const int id = FSortID;
    if (id == 0 || std::abs(id) > columnCount())
        return;
    const int column = std::abs(id) - 1;
    const int n = topLevelItemCount();
    QList<QTreeWidgetItem *> items;
    items.reserve(n);
    for (int i = 0; i < n; ++i)
        items.append(topLevelItem(i));

    // Each row's key is computed once; the comparisons then only compare keys.
    std::function<int(int, int)> compare;
    // Both vectors are declared outside the branches because compare refers to them by reference
    // and is used after the branches end.
    std::vector<double> numbers;
    std::vector<QCollatorSortKey> texts;
    if (ColumnAlignment(column) & Qt::AlignRight) {
        numbers.reserve(n);
        for (QTreeWidgetItem *item : items)
            numbers.push_back(ListNumber(item->text(column)));
        compare = [&numbers](int i, int j) { return CompareNumbers(numbers[i], numbers[j]); };
    } else {
        const QCollator collator = TextCollator();
        texts.reserve(n);
        for (QTreeWidgetItem *item : items)
            texts.push_back(collator.sortKey(item->text(column)));
        compare = [&texts](int i, int j) {
            const int c = texts[i].compare(texts[j]);
            return c > 0 ? 1 : c < 0 ? -1 : 0;
        };
    }
    // The ascending comparison is moved into the new one; capturing compare by reference instead
    // would make it call itself without end. Swapping the operands leaves ties equal, so equal
    // rows keep their present order in descending sorts too.
    if (id < 0)
        compare = [inner = std::move(compare)](int i, int j) { return inner(j, i); };

    // After sorting, order[k] is the old row that goes to place k: the texts c, a, b give 1, 2, 0.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) {
        int result = compare(i, j);
        // The handler receives the built-in result with the direction already applied, and what
        // result holds afterwards decides. The final answers must form a consistent ordering, as
        // std::stable_sort requires one.
        if (OnCompare)
            OnCompare(this, items[i], items[j], data, result);
        return result < 0;
    });
    ReorderRows(items, order);
}

// Puts the rows in the new order, keeping the current row and the selection.
void TktListView::ReorderRows(const QList<QTreeWidgetItem *> &items, const std::vector<int> &order)
{
    // An order of 0, 1, 2 and so on changes nothing, so the rows are then left in place.
    bool moved = false;
    for (size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != int(i);
    if (!moved)
        return;

    // Current row and selection are remembered as item pointers, since model indexes do not
    // survive taking the rows out.
    QTreeWidgetItem *current = currentItem();
    const int column = currentColumn();
    const QList<QTreeWidgetItem *> selected = selectedItems();
    const QSet<QTreeWidgetItem *> selectedSet(selected.begin(), selected.end());

    // The earlier setting is restored at the end, so a caller that had already switched updates
    // off keeps them off.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    // Listeners hear nothing of the selection being lost and rebuilt. The view itself misses those
    // signals too, hence the explicit viewport update at the end.
    const QSignalBlocker blocker(selectionModel());
    // takeChildren detaches the rows without deleting them. Until addTopLevelItems puts them back
    // only the local lists hold them, so leaving in between would leak them.
    invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem *> sorted;
    sorted.reserve(items.size());
    for (int i : order)
        sorted.append(items[i]);
    addTopLevelItems(sorted);

    QItemSelection selection;
    const int lastColumn = std::max(0, columnCount() - 1);
    for (int row = 0; row < sorted.size(); ++row) {
        if (!selectedSet.contains(sorted[row]))
            continue;
        // Neighbouring selected rows are joined into one range: selected rows 2, 3, 4 and 7 give
        // the ranges 2 to 4 and 7 to 7.
        int end = row;
        while (end + 1 < sorted.size() && selectedSet.contains(sorted[end + 1]))
            ++end;
        selection.select(model()->index(row, 0), model()->index(end, lastColumn));
        row = end;
    }
    // NoUpdate moves the current cell without touching the selection, which the next call then
    // replaces as a whole.
    if (current)
        selectionModel()->setCurrentIndex(indexFromItem(current, column),
                                          QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    setUpdatesEnabled(updates);
    viewport()->update();
}

void TktListView::copy()
{
    if (state() == EditingState)
        return;
    QStringList captions;
    const int n = topLevelItemCount();
    // Going through the rows in order makes the copy follow the display, whatever order they were
    // selected in. Only column 0 is copied.
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem *item = topLevelItem(i);
        if (item->isSelected())
            captions.append(item->text(0));
    }
    // With nothing selected the clipboard keeps what it held.
    if (!captions.isEmpty())
        QApplication::clipboard()->setText(captions.join(QStringLiteral("\r\n")));
}

void TktListView::selectAll()
{
    const auto mode = selectionMode();
    if (state() == EditingState || mode == SingleSelection || mode == NoSelection)
        return;
    QTreeWidget::selectAll();
}

void TktListView::startDrag(Qt::DropActions supportedActions)
{
    // The drag carries the rows but shows no picture of them.
    QModelIndexList indexes;
    // selectedIndexes holds an index per selected cell, so a row can contribute several; cells
    // that may not be dragged are left out.
    for (const QModelIndex &index : selectedIndexes())
        if (index.flags() & Qt::ItemIsDragEnabled)
            indexes.append(index);
    if (indexes.isEmpty())
        return;
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data here.
    drag->setMimeData(data);
    // The resulting action is not looked at, so a move removes no rows from this list.
    drag->exec(supportedActions, defaultDropAction());
}

// ---------------------------------------------------------------------------------

TktTreeNode::TktTreeNode(QTreeWidget *view) : QTreeWidgetItem(view, NodeType) {}
// Both constructors pass NodeType, which is how the search and the drawing recognise a node before
// casting a QTreeWidgetItem to TktTreeNode.
TktTreeNode::TktTreeNode(QTreeWidgetItem *parent) : QTreeWidgetItem(parent, NodeType) {}

void TktTreeNode::SetSubItems(const QStringList &items)
{
    FSubItems = items;
    // The texts lie outside QTreeWidgetItem's own storage, so the view learns of a change only
    // through this call.
    emitDataChanged();
}

void TktTreeNode::SetSubItem(int index, const QString &text)
{
    if (index < 0)
        return;
    // Fills the gap with empty texts: setting index 3 on a node with one sub-item first grows the
    // list to four.
    while (FSubItems.size() <= index)
        FSubItems.append(QString());
    FSubItems[index] = text;
    emitDataChanged();
}

void TktTreeNode::AddSubItem(const QString &text)
{
    FSubItems.append(text);
    emitDataChanged();
}

// Sub-item 0 is shown in column 1, and so on; column 0 and all other roles stay with the base
// class. A column past the last sub-item gives an empty value. setData must keep the same mapping.
QVariant TktTreeNode::data(int column, int role) const
{
    if (column >= 1 && (role == Qt::DisplayRole || role == Qt::EditRole))
        return column - 1 < FSubItems.size() ? QVariant(FSubItems.at(column - 1)) : QVariant();
    return QTreeWidgetItem::data(column, role);
}

void TktTreeNode::setData(int column, int role, const QVariant &value)
{
    if (column >= 1 && (role == Qt::DisplayRole || role == Qt::EditRole))
        SetSubItem(column - 1, value.toString());
    else
        QTreeWidgetItem::setData(column, role, value);
}

namespace {

// Children in display order, each searched right after it is tested when recursing.
template <class Match>
TktTreeNode *FindNode(const QTreeWidgetItem *parent, bool recurse, const Match &match)
{
    // With recursion, a node A with child A1 followed by B is searched as A, A1, B, and the first
    // match ends it.
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *child = parent->child(i);
        TktTreeNode *node = child->type() == TktTreeNode::NodeType ? static_cast<TktTreeNode *>(child)
                                                                   : nullptr;
        if (node && match(node))
            return node;
        // A child that is not a TktTreeNode cannot match, but its children are still searched.
        if (recurse && child->childCount() > 0)
            if (TktTreeNode *found = FindNode(child, true, match))
                return found;
    }
    return nullptr;
}

} // namespace

// The search starts at the children, so this node itself is not tested; the result is null when
// nothing matches.
TktTreeNode *TktTreeNode::FindName(const QString &S, bool ARecurse) const
{
    return FindNode(this, ARecurse, [&S](const TktTreeNode *n) { return SameTextAscii(n->text(0), S); });
}

// Only the pointer values are compared, so a null P finds the first node whose Data is null.
TktTreeNode *TktTreeNode::FindData(const void *P, bool ARecurse) const
{
    return FindNode(this, ARecurse, [P](const TktTreeNode *n) { return n->Data == P; });
}

// ---------------------------------------------------------------------------------

namespace {

// Lets the tree's host draw a sub-item itself before the default drawing.
class TreeSubItemDelegate : public TktColumnAlignDelegate
{
public:
    explicit TreeSubItemDelegate(TktTreeView *view) : TktColumnAlignDelegate(view), FTree(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QTreeWidgetItem *item = FTree->itemFromIndex(index);
        // Column 0 is not offered to the handler, and the type test must come before the cast
        // below.
        if (index.column() >= 1 && FTree->OnCustomDrawSubItem && item
            && item->type() == TktTreeNode::NodeType) {
            bool defaultDraw = true;
            // Saving the painter keeps pens, fonts or clips set by the handler out of the default
            // drawing, which follows on top unless defaultDraw was cleared.
            painter->save();
            FTree->OnCustomDrawSubItem(FTree, painter, static_cast<TktTreeNode *>(item),
                                       index.column() - 1, option.state, option.rect, defaultDraw);
            painter->restore();
            if (!defaultDraw)
                return;
        }
        TktColumnAlignDelegate::paint(painter, option, index);
    }

private:
    TktTreeView *FTree;
};

} // namespace

TktTreeView::TktTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setItemDelegate(new TreeSubItemDelegate(this));
}

// A null parent makes a top-level node. Either way the node is attached on construction, so the
// tree owns it and the caller must not delete it as its own.
TktTreeNode *TktTreeView::AddChild(QTreeWidgetItem *parent, const QString &text)
{
    auto *node = parent ? new TktTreeNode(parent) : new TktTreeNode(this);
    node->setText(0, text);
    return node;
}

void TktTreeView::scrollContentsBy(int dx, int dy)
{
    // The base class scrolls first, so OnScroll finds the contents already at their new position.
    QTreeWidget::scrollContentsBy(dx, dy);
    if (OnScroll)
        OnScroll(this);
}
