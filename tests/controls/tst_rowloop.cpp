// The walk over the selected rows of a list window: each selected row gets its work once,
// in list order, and is deselected once done without the selection being changed row by
// row (a scattered selection of thousands of rows made that quadratic); what the list then
// draws selected is what the next walk takes, whatever the user clicked meanwhile.
#include "controls/rowloop.h"

#include <QItemSelectionModel>
#include <QTest>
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

// The rows the list draws selected, and the rows whose items say they are selected.
QStringList drawnSelected(const QTreeWidget &List)
{
    QStringList names;
    for (int i = 0; i < List.topLevelItemCount(); ++i)
        if (List.selectionModel()->isRowSelected(i, QModelIndex()))
            names << List.topLevelItem(i)->text(0);
    return names;
}

QStringList flaggedSelected(const QTreeWidget &List)
{
    QStringList names;
    for (int i = 0; i < List.topLevelItemCount(); ++i)
        if (List.topLevelItem(i)->isSelected())
            names << List.topLevelItem(i)->text(0);
    return names;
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
    ForSelectedRows(rows, [&worked](QTreeWidgetItem *Item) {
        worked << Item->text(0);
        return true;
    });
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
                                     return true;
                                 }),
                 std::runtime_error);
    EXPECT_EQ(flaggedSelected(list), QStringList({"row8", "row10", "row12", "row14", "row16", "row18"}));
    EXPECT_EQ(drawnSelected(list), flaggedSelected(list));
}

// The user Ctrl+clicks the list while the walk goes on (as a message box the work shows
// lets the clicks through): row1, not chosen, is selected; row12, chosen but not done by
// its work, is deselected. Row16 is not done either and stays. The list then draws exactly
// the rows the next walk takes.
TEST(ForSelectedRows, ARowTheUserClicksMeanwhileIsDrawnAndTakenAsTheUserLeftIt)
{
    QTreeWidget list;
    fill(list, 20);
    list.resize(300, 600);
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    const auto ctrlClick = [&list](int Row) {
        const QPoint at = list.visualItemRect(list.topLevelItem(Row)).center();
        QTest::mouseClick(list.windowHandle(), Qt::LeftButton, Qt::ControlModifier, list.viewport()->mapTo(&list, at));
    };
    TSelectedRows rows(&list);
    ForSelectedRows(rows, [&](QTreeWidgetItem *Item) {
        if (Item->text(0) == QLatin1String("row4")) {
            ctrlClick(1);
            ctrlClick(12);
        }
        return Item->text(0) != QLatin1String("row12") && Item->text(0) != QLatin1String("row16");
    });
    EXPECT_EQ(drawnSelected(list), QStringList({"row1", "row16"}));
    EXPECT_EQ(flaggedSelected(list), drawnSelected(list));
    TSelectedRows next(&list);
    QStringList taken;
    for (QTreeWidgetItem *item : next.Items())
        taken << item->text(0);
    EXPECT_EQ(taken, drawnSelected(list));
}

} // namespace
