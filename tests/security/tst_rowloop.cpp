// The walk over the selected rows of a security list: each selected row gets its work once,
// in list order, and is deselected once done without the selection being changed row by
// row (a scattered selection of thousands of rows made that quadratic).
#include "security/rowloop.h"

#include <QItemSelectionModel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Rows row0 .. row<Count - 1> with every other one selected, from row 0.
void fill(QTreeWidget &List, int Count)
{
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < Count; ++i)
        items << new QTreeWidgetItem(QStringList{QStringLiteral("row%1").arg(i)});
    List.addTopLevelItems(items);
    List.setSelectionMode(QAbstractItemView::ExtendedSelection);
    QItemSelection every;
    for (int i = 0; i < Count; i += 2)
        every.select(List.model()->index(i, 0), List.model()->index(i, 0));
    List.selectionModel()->select(every, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int selectedCount(const QTreeWidget &List)
{
    int n = 0;
    for (int i = 0; i < List.topLevelItemCount(); ++i)
        n += List.topLevelItem(i)->isSelected() ? 1 : 0;
    return n;
}

TEST(ForSelectedRows, EveryOtherOfTenThousandRowsIsWorkedOnceAndDeselectedTogether)
{
    QTreeWidget list;
    fill(list, 10000);
    TSelectedRows rows(&list);
    ASSERT_EQ(rows.size(), 5000);
    int changes = 0;
    QObject::connect(list.selectionModel(), &QItemSelectionModel::selectionChanged, [&changes] { ++changes; });
    QStringList worked;
    ForSelectedRows(rows, [&worked](QTreeWidgetItem *Item) { worked << Item->text(0); });
    ASSERT_EQ(worked.size(), 5000);
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(worked.at(i), QStringLiteral("row%1").arg(2 * i));
    EXPECT_EQ(selectedCount(list), 0);
    // One change per batch, not one per row.
    EXPECT_LT(changes, 500);
}

TEST(ForSelectedRows, WorkThatFailsLeavesItsRowAndTheRestSelected)
{
    QTreeWidget list;
    fill(list, 20);
    TSelectedRows rows(&list);
    EXPECT_THROW(ForSelectedRows(rows,
                                 [](QTreeWidgetItem *Item) {
                                     if (Item->text(0) == QLatin1String("row8"))
                                         throw std::runtime_error("failed");
                                 }),
                 std::runtime_error);
    QStringList selected;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->isSelected())
            selected << list.topLevelItem(i)->text(0);
    EXPECT_EQ(selected, QStringList({"row8", "row10", "row12", "row14", "row16", "row18"}));
}

} // namespace
