// The selected rows of a list held apart from it.
#include "controls/selectedrows.h"

#include <QHash>

#include <algorithm>

TSelectedRows::TSelectedRows(QTreeWidget *List, TKey Key) : FList(List), FKey(std::move(Key))
{
    if (!List)
        return;
    for (int row = 0, count = List->topLevelItemCount(); row < count; ++row) {
        QTreeWidgetItem *item = List->topLevelItem(row);
        if (!item->isSelected())
            continue;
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
