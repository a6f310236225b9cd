// List view sorting by clicked titles (text and numeric columns), copy and select
// all; the tree's column texts, node search, custom sub-item drawing and scrolling.
#include "controls/ktcomctrls.h"
#include "support/activeframe.h"
#include "support/qtprint.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks a sortable list and a tree, both shown in an active window so that real clicks reach
// them. List tests fill rows, click column titles and read the captions from top to bottom,
// together with SortID, which tells the sort column and direction. Tree tests share a small fixed
// hierarchy whose names differ only in case or depth, so that a search result shows which path was
// taken. Callbacks are set by the tests that need them and record what they were given.
struct Row {
    QString caption;
    QStringList subItems;
};

// A list with a text column, a right-aligned numeric column and a text column.
class ListFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.setColumnCount(3);
        list.setHeaderLabels({"名前", "件数", "備考"});
        // The alignment is the one setting that sets this column apart from the others, and its
        // texts are then compared as numbers.
        list.SetColumnAlignment(1, Qt::AlignRight);
        list.resize(400, 300);
        ASSERT_TRUE(testsupport::activateWindow(&list));
    }

    // Replaces all rows. Each item is appended to the list by its constructor and owned by it, so
    // clear deletes the former ones. Columns beyond a row's subItems are left without a text.
    void Fill(const QList<Row> &rows)
    {
        list.clear();
        for (const Row &r : rows) {
            auto *item = new QTreeWidgetItem(&list);
            item->setText(0, r.caption);
            for (int i = 0; i < r.subItems.size(); ++i)
                item->setText(i + 1, r.subItems.at(i));
        }
    }

    void ClickTitle(int column)
    {
        QHeaderView *h = list.header();
        // The middle of the section stays clear of its edges, where a press would start resizing
        // the column.
        const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                       h->height() / 2);
        testsupport::click(h->viewport(), p);
    }

    QStringList Captions() const
    {
        QStringList captions;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            captions.append(list.topLevelItem(i)->text(0));
        return captions;
    }

    TktListView list;
};

// sortID is the column number plus 1, negative when descending: 2 is column 1 ascending, -2 the
// same column descending. The 1 is needed because column 0 could not carry a sign.
struct SortCase {
    const char *name;
    QList<Row> rows;
    QList<int> clicks;
    QStringList order;
    int sortID;
};

// Compared as text, "1,000" would come before "12" and "999"; as numbers the order is 12, 999,
// 1000. bob has no third column at all, whereas alice has an empty one.
const QList<Row> people = {
    {"carol", {"1,000", "x"}},
    {"alice", {"999", ""}},
    {"bob", {"12"}},
};

// Clicking the current sort column turns the direction, clicking another one starts ascending.
// Since each case begins at 1, a single click on the caption gives -1. For clicks {1, 2}, the
// first gives bob, alice, carol; in column 2 bob and alice are both empty and keep that order
// before "x". 1.004 and 1.001 differ by 0.003, below 0.005, so they stay as filled in both
// directions.
const SortCase sortCases[] = {
    {"caption column clicked first reverses the initial order", people, {0}, {"carol", "bob", "alice"}, -1},
    {"caption column twice", people, {0, 0}, {"alice", "bob", "carol"}, 1},
    {"numeric column with thousands separators", people, {1}, {"bob", "alice", "carol"}, 2},
    {"numeric column clicked again sorts descending", people, {1, 1}, {"carol", "alice", "bob"}, -2},
    {"another column sorts ascending, equal texts keep their order", people, {1, 2}, {"bob", "alice", "carol"}, 3},
    {"missing sub-item sorts as empty text", {{"with", {"", "b"}}, {"without", {}}, {"empty", {"", ""}}},
     {2}, {"without", "empty", "with"}, 3},
    {"values closer than 0.005 are equal", {{"first", {"1.004"}}, {"second", {"1.001"}}}, {1},
     {"first", "second"}, 2},
    {"equal values keep their order descending too", {{"first", {"1.004"}}, {"second", {"1.001"}}},
     {1, 1}, {"first", "second"}, -2},
    {"large differences still order", {{"big", {"30,000,000"}}, {"small", {"-30000000"}}, {"zero", {"5"}}},
     {1}, {"small", "zero", "big"}, 2},
    {"text that is not a number counts as 0", {{"one", {"1"}}, {"text", {"abc"}}, {"minus", {"-1"}}},
     {1}, {"minus", "text", "one"}, 2},
};

TEST_F(ListFixture, ClickedTitlesSortTheRows)
{
    EXPECT_EQ(list.SortID(), 1);
    for (const SortCase &c : sortCases) {
        // From any other key one call is enough: -1 turns to 1, and another column gives way to
        // the caption ascending. From 1 the call gives -1, and the second call turns it back.
        list.ColumnClick(0); // a known starting key: back to the caption, ascending
        if (list.SortID() != 1)
            list.ColumnClick(0);
        ASSERT_EQ(list.SortID(), 1);
        // Filled after the key is set, since those calls would sort the rows. The rows with,
        // without, empty would become empty, with, without, and equal texts would then end in
        // another order than expected.
        Fill(c.rows);
        for (int column : c.clicks)
            ClickTitle(column);
        EXPECT_EQ(Captions(), c.order) << c.name;
        EXPECT_EQ(list.SortID(), c.sortID) << c.name;
    }
}

TEST_F(ListFixture, TextsCompareByTheLocaleWithCaseCounting)
{
    // A default-constructed QLocale holds the current default, which is process-wide and must be
    // put back for the other tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Fill({{"Banana", {}}, {"cherry", {}}, {"apple", {}}, {"Apple", {}}});
    // The first click turns the initial ascending order to descending, the second turns it back.
    // Comparing by character code would put "Apple" and "Banana" before "apple".
    ClickTitle(0);
    ClickTitle(0);
    QLocale::setDefault(saved);
    EXPECT_EQ(Captions(), QStringList({"apple", "Apple", "Banana", "cherry"}));
}

TEST_F(ListFixture, HostComparisonAndClickHandlerRunAfterTheListsOwn)
{
    Fill(people);
    QList<int> clicked;
    QStringList orderSeenByHandler;
    // compare arrives holding the list's own result and may be changed. Negating it turns 12, 999,
    // 1000 round, so an ascending click puts carol first.
    list.OnCompare = [](TktListView *, QTreeWidgetItem *, QTreeWidgetItem *, int, int &compare) {
        compare = -compare;
    };
    // Records the rows as they stand during the call; their match with the final order shows that
    // sorting was done before the handler ran.
    list.OnColumnClick = [&](TktListView *sender, int column) {
        clicked.append(column);
        for (int i = 0; i < sender->topLevelItemCount(); ++i)
            orderSeenByHandler.append(sender->topLevelItem(i)->text(0));
    };
    ClickTitle(1);
    EXPECT_EQ(Captions(), QStringList({"carol", "alice", "bob"}));
    EXPECT_EQ(clicked, QList<int>{1});
    EXPECT_EQ(orderSeenByHandler, Captions());
}

TEST_F(ListFixture, SortingKeepsTheSelectionAndTheCurrentRow)
{
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    Fill(people);
    // The pointers stay usable because sorting moves the items and does not create new ones.
    QTreeWidgetItem *alice = list.topLevelItem(1);
    QTreeWidgetItem *carol = list.topLevelItem(0);
    list.setCurrentItem(alice);
    // Adds carol to the selection without dropping alice, which extended selection permits.
    carol->setSelected(true);
    ClickTitle(1);
    EXPECT_EQ(list.currentItem(), alice);
    EXPECT_TRUE(alice->isSelected());
    EXPECT_TRUE(carol->isSelected());
    // bob now stands in row 0, where the selected carol was, so a selection kept by row number
    // would be noticed here.
    EXPECT_FALSE(list.topLevelItem(0)->isSelected()) << "bob";
}

TEST_F(ListFixture, CopyPutsSelectedCaptionsInListOrder)
{
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    Fill({{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}});
    // A known text on the clipboard reveals whether a copy with nothing selected would clear or
    // replace it.
    QApplication::clipboard()->setText("untouched");
    list.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched") << "nothing selected";
    // Selected out of order on purpose: the copied text follows the rows, not the order of
    // selecting, and has no line end after the last one.
    for (int i : {3, 0, 2})
        list.topLevelItem(i)->setSelected(true);
    list.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "a\r\nc\r\nd");
}

TEST_F(ListFixture, SelectAllOnlyInMultiSelection)
{
    Fill(people);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.selectAll();
    // In single selection the call selects nothing, not even one row.
    EXPECT_EQ(list.selectedItems().size(), 0);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    list.selectAll();
    EXPECT_EQ(list.selectedItems().size(), 3);
}

// ---------------------------------------------------------------------------------

// root: "Parent" (child "Target"), "target", "Ｆｕｌｌ"
class TreeFixture : public ::testing::Test
{
protected:
    // A null parent makes a top-level node. The order of the calls is the display order, which the
    // searches depend on: Parent and its child come before second.
    void SetUp() override
    {
        tree.setColumnCount(3);
        tree.setHeaderLabels({"項目", "値", "型"});
        root = tree.AddChild(nullptr, "root");
        parent = tree.AddChild(root, "Parent");
        grandchild = tree.AddChild(parent, "Target");
        second = tree.AddChild(root, "target");
        full = tree.AddChild(root, "Ｆｕｌｌ");
        // Nodes under a collapsed parent have no visible rectangle, which the drawing and clicking
        // tests need.
        tree.expandAll();
        tree.resize(400, 300);
        ASSERT_TRUE(testsupport::activateWindow(&tree));
    }

    TktTreeView tree;
    TktTreeNode *root, *parent, *grandchild, *second, *full;
};

struct FindCase {
    const char *name;
    QString text;
    bool recurse;
    const char *found; // text of the node found, null for none
};

// "TARGET" with recursion goes into Parent and meets its child before reaching the second child of
// root; without recursion Parent's children are skipped and "target" is found. Case is ignored for
// A to Z alone, so full-width letters must match exactly.
const FindCase findCases[] = {
    {"depth first finds the grandchild before the second child", "TARGET", true, "Target"},
    {"without recursion only children count", "TARGET", false, "target"},
    {"A to Z fold", "parent", false, "Parent"},
    {"full-width letters keep their case", "ｆｕｌｌ", false, nullptr},
    {"full-width exact", "Ｆｕｌｌ", false, "Ｆｕｌｌ"},
    {"no match", "nothing", true, nullptr},
};

TEST_F(TreeFixture, FindNameWalksDepthFirstInDisplayOrder)
{
    for (const FindCase &c : findCases) {
        TktTreeNode *node = root->FindName(c.text, c.recurse);
        // The expected null is handled apart, and the other branch tests node before reading its
        // text, so a failed search is reported and does not crash.
        if (!c.found)
            EXPECT_EQ(node, nullptr) << c.name;
        else
            EXPECT_TRUE(node && node->text(0) == c.found) << c.name;
    }
    // Both "Target" and "target" match this name, so the pointer is compared to tell them apart.
    EXPECT_EQ(root->FindName("Target", true), grandchild);
}

TEST_F(TreeFixture, FindDataMatchesThePointer)
{
    // Their addresses serve as distinct keys; the values are not looked at.
    int a = 0, b = 0;
    grandchild->Data = &a;
    second->Data = &b;
    EXPECT_EQ(root->FindData(&a, true), grandchild);
    EXPECT_EQ(root->FindData(&a, false), nullptr);
    EXPECT_EQ(root->FindData(&b, false), second);
}

TEST_F(TreeFixture, SubItemsAreTheFurtherColumns)
{
    // Sub-item i is the text of column i + 1: "42" is sub-item 0 and shows in column 1.
    second->SetSubItems({"42", "integer"});
    const QModelIndex index = tree.indexFromItem(second, 1);
    EXPECT_EQ(index.data().toString(), "42");
    EXPECT_EQ(index.siblingAtColumn(2).data().toString(), "integer");
    second->setText(2, "bigint");
    EXPECT_EQ(second->SubItems(), QStringList({"42", "bigint"}));
    // The node had no sub-items, so setting number 1 also brings an empty number 0 into being.
    full->SetSubItem(1, "x");
    EXPECT_EQ(full->SubItems(), QStringList({"", "x"}));
    EXPECT_FALSE(tree.indexFromItem(grandchild, 1).data().isValid()) << "no sub-item";
}

TEST_F(TreeFixture, HostDrawsSubItemsOrLeavesThemToTheTree)
{
    second->SetSubItems({"42", "integer"});
    QList<int> drawn;
    tree.OnCustomDrawSubItem = [&](TktTreeView *sender, QPainter *canvas, TktTreeNode *node,
                                   int index, QStyle::State, const QRect &rect, bool &defaultDraw) {
        EXPECT_EQ(sender, &tree);
        EXPECT_NE(canvas, nullptr);
        // index counts sub-items, so the matching column is one higher.
        EXPECT_EQ(rect, tree.visualRect(tree.indexFromItem(node, index + 1)));
        if (node == second)
            drawn.append(index);
        // Leaves sub-item 1 to the tree and claims sub-item 0 for the host. Both must still be
        // reported, as the callback runs before that choice is known.
        defaultDraw = index == 1;
    };
    // Renders the widget at once, so the callbacks have run when it returns.
    tree.grab();
    EXPECT_EQ(drawn, QList<int>({0, 1}));
}

TEST_F(TreeFixture, ScrollingRaisesOnScroll)
{
    for (int i = 0; i < 100; ++i)
        tree.AddChild(second, QString::number(i));
    // Needed again because second had no children when SetUp expanded the tree, and collapsed rows
    // would add nothing to the scroll range.
    tree.expandAll();
    tree.resize(200, 100);
    // Lets pending layout work finish before the handler is set, so the scroll range is up to date
    // and no scrolling caused by the resize is counted.
    QApplication::processEvents();
    int scrolls = 0;
    tree.OnScroll = [&](QObject *sender) {
        EXPECT_EQ(sender, &tree);
        ++scrolls;
    };
    tree.verticalScrollBar()->setValue(10);
    EXPECT_EQ(scrolls, 1);
    // A step made through the scroll bar's action must raise the callback just as a value set by
    // program does, once per change.
    tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(scrolls, 2);
}

TEST_F(TreeFixture, ClickSelectsTheNodeUnderThePointer)
{
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // tree, whose header would shift it.
    const QRect r = tree.visualItemRect(second);
    testsupport::click(tree.viewport(), r.center());
    EXPECT_EQ(tree.currentItem(), second);
    EXPECT_TRUE(second->isSelected());
}

} // namespace
