// The selected rows of a list held apart from it.
#include "controls/selectedrows.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Per top-level row of List, whether the list draws it selected: its selection model's
// ranges, which the view paints (an item's own flag follows them only through the model's
// reports of changes), by the first column as the item's flag goes.
std::vector<char> SelectedRowsOf(const QTreeWidget &List)
{
    std::vector<char> selected(size_t(List.topLevelItemCount()), 0);
    for (const QItemSelectionRange &range : List.selectionModel()->selection())
        if (!range.parent().isValid() && range.left() == 0)
            std::fill(selected.begin() + range.top(), selected.begin() + range.bottom() + 1, char(1));
    return selected;
}

} // namespace

TSelectedRows::TSelectedRows(QTreeWidget *List, TKey Key) : FList(List), FKey(std::move(Key))
{
    if (!List)
        return;
    const std::vector<char> selected = SelectedRowsOf(*List);
    for (int row = 0, count = int(selected.size()); row < count; ++row) {
        if (!selected[size_t(row)])
            continue;
        QTreeWidgetItem *item = List->topLevelItem(row);
        FCopies.emplace_back(item->clone());
        FListed.push_back(item);
        FRows.push_back(row);
    }
    FOwnRemoved.assign(FCopies.size(), 0);

    QAbstractItemModel *model = List->model();
    const auto gone = [this] {
        if (FOwnChange)
            return;
        FGone = true;
        ++FChanges;
    };
    const auto moved = [this] {
        FMoved = true;
        ++FChanges;
    };
    FWatch << QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, gone);
    FWatch << QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved,
                               [gone](const QModelIndex &Parent) {
                                   if (!Parent.isValid())
                                       gone();
                               });
    FWatch << QObject::connect(model, &QAbstractItemModel::rowsInserted, [moved](const QModelIndex &Parent) {
        if (!Parent.isValid())
            moved();
    });
    FWatch << QObject::connect(model, &QAbstractItemModel::rowsMoved, moved);
    FWatch << QObject::connect(model, &QAbstractItemModel::layoutChanged, moved);
}

TSelectedRows::~TSelectedRows()
{
    for (const QMetaObject::Connection &c : std::as_const(FWatch))
        QObject::disconnect(c);
}

QList<QTreeWidgetItem *> TSelectedRows::Items() const
{
    QList<QTreeWidgetItem *> items;
    items.reserve(size());
    for (const auto &copy : FCopies)
        items << copy.get();
    return items;
}

QString TSelectedRows::KeyOf(const QTreeWidgetItem *Item) const
{
    if (FKey)
        return FKey(Item);
    QString key;
    const int columns = FList ? FList->columnCount() : 0;
    for (int column = 0; column < columns; ++column)
        key += Item->text(column) + QLatin1Char('\n');
    return key;
}

void TSelectedRows::Resolve()
{
    if (!FGone && !FMoved)
        return;
    FRemoved.clear();
    const int count = FList ? FList->topLevelItemCount() : 0;
    if (FGone) {
        // The items may be freed: each row's object is looked for by its key, a key shown
        // twice taken in list order.
        QHash<QString, QList<int>> rowsOf;
        for (int row = 0; row < count; ++row)
            rowsOf[KeyOf(FList->topLevelItem(row))] << row;
        for (size_t i = 0; i < FCopies.size(); ++i) {
            FListed[i] = nullptr;
            FRows[i] = -1;
            if (FOwnRemoved[i])
                continue;
            const auto found = rowsOf.find(KeyOf(FCopies[i].get()));
            if (found == rowsOf.end() || found->isEmpty())
                continue;
            FRows[i] = found->takeFirst();
            FListed[i] = FList->topLevelItem(FRows[i]);
        }
    } else {
        // The same items in other rows.
        QHash<const QTreeWidgetItem *, int> rowOf;
        rowOf.reserve(count);
        for (int row = 0; row < count; ++row)
            rowOf.insert(FList->topLevelItem(row), row);
        for (size_t i = 0; i < FCopies.size(); ++i) {
            FRows[i] = FListed[i] ? rowOf.value(FListed[i], -1) : -1;
            if (FRows[i] < 0)
                FListed[i] = nullptr;
        }
    }
    FGone = false;
    FMoved = false;
}

QTreeWidgetItem *TSelectedRows::Listed(qsizetype i)
{
    Resolve();
    return FList ? FListed[size_t(i)] : nullptr;
}

int TSelectedRows::Row(qsizetype i)
{
    QTreeWidgetItem *item = Listed(i);
    if (!item)
        return -1;
    const int base = FRows[size_t(i)];
    const int row = base - int(std::lower_bound(FRemoved.cbegin(), FRemoved.cend(), base) - FRemoved.cbegin());
    if (row >= 0 && row < FList->topLevelItemCount() && FList->topLevelItem(row) == item)
        return row;
    return FList->indexOfTopLevelItem(item);
}

void TSelectedRows::Deselect(qsizetype i)
{
    if (QTreeWidgetItem *item = Listed(i))
        item->setSelected(false);
}

void TSelectedRows::Remove(qsizetype i)
{
    const int row = Row(i);
    if (row < 0)
        return;
    FOwnChange = true;
    delete FList->takeTopLevelItem(row);
    FOwnChange = false;
    const int base = FRows[size_t(i)];
    FRemoved.insert(std::lower_bound(FRemoved.begin(), FRemoved.end(), base), base);
    FListed[size_t(i)] = nullptr;
    FOwnRemoved[size_t(i)] = 1;
}

TDeselectBatch::TDeselectBatch(TSelectedRows &Chosen) : FChosen(Chosen)
{
    FSinceFlush.start();
}

void TDeselectBatch::Flush()
{
    FSinceFlush.start();
    if (FDone.empty())
        return;
    QTreeWidget *list = FChosen.List();
    if (!list) {
        FDone.clear();
        return;
    }
    std::vector<int> done;
    done.reserve(FDone.size());
    for (const qsizetype index : FDone)
        if (const int row = FChosen.Row(index); row >= 0)
            done.push_back(row);
    FDone.clear();
    if (done.empty())
        return;
    QAbstractItemModel *model = list->model();
    const int last = list->columnCount() - 1;
    std::sort(done.begin(), done.end());
    QItemSelection deselected;
    for (size_t i = 0; i < done.size();) {
        size_t end = i;
        while (end + 1 < done.size() && done[end + 1] <= done[end] + 1)
            ++end;
        deselected.append(QItemSelectionRange(model->index(done[i], 0), model->index(done[end], last)));
        i = end + 1;
    }
    // The selection as it is now, not as the loop found it: the user may have changed it
    // while the loop let events through.
    std::vector<char> selected = SelectedRowsOf(*list);
    for (const int row : done)
        selected[size_t(row)] = 0;
    QItemSelection remaining;
    for (int row = 0, count = int(selected.size()); row < count;) {
        if (!selected[size_t(row)]) {
            ++row;
            continue;
        }
        int end = row;
        while (end + 1 < count && selected[size_t(end + 1)])
            ++end;
        remaining.append(QItemSelectionRange(model->index(row, 0), model->index(end, last)));
        row = end + 1;
    }
    QItemSelectionModel *selection = list->selectionModel();
    {
        // The model's own report of the change would compare every old range with
        // every new one; what changed is known: the done rows went.
        const QSignalBlocker quiet(selection);
        // Emptied first: the model compares the old ranges with the new ones pair by
        // pair, blocked or not, unless one side is empty. The ranges span whole rows
        // already: a widening to rows would merge each range into the others again.
        selection->clearSelection();
        selection->select(remaining, QItemSelectionModel::Select);
    }
    // The list's items and the view follow the change from this report.
    emit selection->selectionChanged(QItemSelection(), deselected);
}
