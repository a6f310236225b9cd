// The two-check list: click and Space cycles, the coupling of privilege and grant
// option, disabled checks, and the saved pairs of states.
#include "controls/ktchklst.h"
#include "support/activeframe.h"

#include "platform/errors.h"
#include "support/qtprint.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a list whose items carry a left and a right check, by mouse, by keyboard and by program
// calls. Clicks aim at the middle of a check cell, and the list's two callbacks append "L" or "R"
// to events, so tests can compare both the resulting states and the order of notifications. Clicks
// couple the two checks of an item, while the setters change one check silently, which lets tests
// prepare any pair of states. Later tests cover the saved states, sorting and index errors.
class CheckList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.addItems({"SELECT", "INSERT", "UPDATE"});
        list.OnClickCheckL = [this](QObject *sender) {
            EXPECT_EQ(sender, &list);
            events.append("L");
        };
        list.OnClickCheckR = [this](QObject *) { events.append("R"); };
        list.resize(300, 200);
        ASSERT_TRUE(testsupport::activateWindow(&list));
    }

    // A click in the middle of item row's left (or right) check cell.
    void Click(int row, bool left)
    {
        // The item's rectangle is in viewport coordinates, hence the click on the viewport. With a
        // cell 20 wide, the left check is hit at 10 and the right one at 30 from the item's left
        // edge.
        const QRect r = list.visualItemRect(list.item(row));
        const int cell = list.CheckCellWidth();
        const QPoint p(r.left() + cell / 2 + (left ? 0 : cell), r.center().y());
        testsupport::click(list.viewport(), p);
    }

    TktCheckListBox list;
    QStringList events;
};

// states lists what the clicked check shows after click 1, 2 and so on, starting from unchecked; a
// last entry equal to the first shows the cycle closing.
struct CycleCase {
    const char *name;
    bool allowGrayed;
    bool left;
    QList<Qt::CheckState> states; // after each click
};

const CycleCase cycleCases[] = {
    {"left without grayed", false, true, {Qt::Checked, Qt::Unchecked, Qt::Checked}},
    {"left with grayed", true, true, {Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked}},
    {"right without grayed", false, false, {Qt::Checked, Qt::Unchecked}},
    {"right with grayed", true, false, {Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked}},
};

TEST_F(CheckList, ClicksCycleTheStates)
{
    for (const CycleCase &c : cycleCases) {
        list.AllowGrayed = c.allowGrayed;
        // Both checks are reset, not just the clicked one: checking the right one by a click also
        // checks the left one, which would leak into the next case.
        list.SetStateL(1, Qt::Unchecked);
        list.SetStateR(1, Qt::Unchecked);
        for (int i = 0; i < c.states.size(); ++i) {
            Click(1, c.left);
            EXPECT_EQ(c.left ? list.StateL(1) : list.StateR(1), c.states.at(i)) << c.name << " click " << i;
        }
    }
}

// With AllowGrayed off, one check of one item may still pass through grayed: the others
// keep cycling between unchecked and checked.
TEST_F(CheckList, OneCheckMayCycleThroughGrayed)
{
    list.AllowGrayed = false;
    list.SetItemGrayableL(1, true);
    EXPECT_TRUE(list.ItemGrayableL(1));
    EXPECT_FALSE(list.ItemGrayableR(1));
    EXPECT_FALSE(list.ItemGrayableL(0));
    // Four clicks go once round the three states and back to the first.
    const QList<Qt::CheckState> grayable{Qt::PartiallyChecked, Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked};
    for (const Qt::CheckState expected : grayable) {
        Click(1, true);
        EXPECT_EQ(list.StateL(1), expected);
    }
    for (const Qt::CheckState expected : {Qt::Checked, Qt::Unchecked}) {
        Click(0, true);
        EXPECT_EQ(list.StateL(0), expected);
    }
    list.SetStateR(1, Qt::Unchecked);
    // The flag was set for the left check of this item, so its right check goes straight from
    // unchecked to checked.
    Click(1, false);
    EXPECT_EQ(list.StateR(1), Qt::Checked);
}

// events holds the expected callbacks in order: first the clicked check, then the coupled one if
// its state changed too.
struct CouplingCase {
    const char *name;
    Qt::CheckState left, right;
    bool clickLeft;
    Qt::CheckState leftAfter, rightAfter;
    QStringList events;
};

// Clearing the left check clears the right one, and setting the right check sets the left one; the
// opposite moves leave the partner alone. The cases that go from unchecked straight to checked
// rely on AllowGrayed being off, as the fixture leaves it.
const CouplingCase couplingCases[] = {
    {"unchecking the privilege clears a grayed option", Qt::Checked, Qt::PartiallyChecked, true,
     Qt::Unchecked, Qt::Unchecked, {"L", "R"}},
    {"unchecking the privilege clears a checked option", Qt::Checked, Qt::Checked, true, Qt::Unchecked,
     Qt::Unchecked, {"L", "R"}},
    {"checking the privilege leaves the option", Qt::Unchecked, Qt::Unchecked, true, Qt::Checked,
     Qt::Unchecked, {"L"}},
    {"giving the option gives a grayed privilege", Qt::PartiallyChecked, Qt::Unchecked, false,
     Qt::Checked, Qt::Checked, {"R", "L"}},
    {"giving the option with the privilege held", Qt::Checked, Qt::Unchecked, false, Qt::Checked,
     Qt::Checked, {"R"}},
    {"removing the option keeps the privilege", Qt::Checked, Qt::Checked, false, Qt::Checked,
     Qt::Unchecked, {"R"}},
};

TEST_F(CheckList, PrivilegeAndOptionAreCoupled)
{
    for (const CouplingCase &c : couplingCases) {
        list.SetStateL(0, c.left);
        list.SetStateR(0, c.right);
        // Drops the callbacks of the previous case, so the comparison sees this click alone.
        events.clear();
        Click(0, c.clickLeft);
        EXPECT_EQ(list.StateL(0), c.leftAfter) << c.name;
        EXPECT_EQ(list.StateR(0), c.rightAfter) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
    }
}

TEST_F(CheckList, SpaceTogglesOnlyTheLeftCheck)
{
    list.setFocus();
    // Space acts on the current row, so one has to be chosen first.
    list.setCurrentRow(2);
    testsupport::keyTo(&list, Qt::Key_Space);
    EXPECT_EQ(list.StateL(2), Qt::Checked);
    EXPECT_EQ(list.StateR(2), Qt::Unchecked);
    EXPECT_EQ(events, QStringList{"L"});
}

TEST_F(CheckList, DisabledChecksIgnoreClicks)
{
    // One left and one right check are disabled on different items, which shows that the flags are
    // kept per check: the right check of item 0 stays enabled.
    list.SetItemEnabledL(0, false);
    list.SetItemEnabledR(1, false);
    Click(0, true);
    Click(1, false);
    EXPECT_EQ(list.StateL(0), Qt::Unchecked);
    EXPECT_EQ(list.StateR(1), Qt::Unchecked);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(list.ItemEnabledL(0));
    EXPECT_TRUE(list.ItemEnabledR(0));
    list.SetItemEnabledL(0, true);
    Click(0, true);
    EXPECT_EQ(list.StateL(0), Qt::Checked);
}

TEST_F(CheckList, ProgramWritesRaiseNothingAndApplyNoCoupling)
{
    // The same change made by a click would have checked the left side as well.
    list.SetCheckedR(0, true);
    EXPECT_EQ(list.StateL(0), Qt::Unchecked);
    EXPECT_TRUE(list.CheckedR(0));
    list.SetStateL(1, Qt::PartiallyChecked);
    // A grayed check already reads as not checked through CheckedL, and writing false does not
    // turn it into unchecked.
    list.SetCheckedL(1, false);
    EXPECT_EQ(list.StateL(1), Qt::PartiallyChecked) << "false into grayed leaves it grayed";
    EXPECT_FALSE(list.CheckedL(1));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(CheckList, SavedPairsTellWhatChanged)
{
    EXPECT_TRUE(list.IsChanged()) << "never saved";
    list.SetStateL(0, Qt::Checked);
    list.Save();
    EXPECT_FALSE(list.IsChanged());
    list.SetItemEnabledR(0, false);
    EXPECT_FALSE(list.IsChanged()) << "enabled flags do not count";

    list.SetStateR(1, Qt::PartiallyChecked);
    EXPECT_TRUE(list.IsChanged());
    EXPECT_FALSE(list.IsChangedLines(0));
    EXPECT_TRUE(list.IsChangedLines(1));
    // The comparison is with the saved states, not a flag raised by any write, so going back to
    // the saved value counts as unchanged.
    list.SetStateR(1, Qt::Unchecked);
    EXPECT_FALSE(list.IsChanged()) << "changed back";

    list.addItem("DELETE");
    EXPECT_TRUE(list.IsChanged()) << "an item added";
    // Three pairs were saved, for rows 0 to 2. Row 3 exists without a pair, and -1 and 4 are no
    // rows at all; these count as changed instead of raising an error as StateL does.
    EXPECT_TRUE(list.IsChangedLines(3)) << "beyond the saved pairs";
    EXPECT_TRUE(list.IsChangedLines(-1));
    EXPECT_TRUE(list.IsChangedLines(4));
}

TEST_F(CheckList, EnteringSavesWhenAutoSaveIsOn)
{
    list.SetStateL(2, Qt::Checked);
    list.AutoSave = true;
    // Setting the focus on a widget that already has it sends no focus event, so it is taken away
    // first.
    list.clearFocus();
    list.setFocus();
    EXPECT_FALSE(list.IsChanged());
}

TEST_F(CheckList, ItemsKeepTheirChecksWhenTheListIsRebuiltBySorting)
{
    list.SetStateL(0, Qt::Checked);     // SELECT
    list.SetStateR(1, Qt::PartiallyChecked); // INSERT
    list.SetItemEnabledR(2, false);     // UPDATE
    list.SetItemData(2, 7);
    list.setSortingEnabled(true);
    // The order becomes INSERT, SELECT, UPDATE. SELECT's check moves from row 0 to 1 and INSERT's
    // from 1 to 0, so states tied to row numbers would fail here.
    list.sortItems();
    ASSERT_EQ(list.item(0)->text(), "INSERT");
    EXPECT_EQ(list.StateR(0), Qt::PartiallyChecked);
    EXPECT_EQ(list.StateL(1), Qt::Checked);
    EXPECT_FALSE(list.ItemEnabledR(2));
    EXPECT_EQ(list.ItemData(2), 7);
}

TEST_F(CheckList, ReadingAMissingItemRaisesTheListIndexError)
{
    // Caught by hand because EXPECT_THROW would not give access to the message, which must name
    // the bad index. FAIL leaves the test if nothing is thrown.
    try {
        list.StateL(5);
        FAIL() << "no error";
    } catch (const EListError &e) {
        EXPECT_EQ(e.message(), "リストのインデックスが範囲を超えています (5)");
    }
    EXPECT_THROW(list.SetCheckedR(-1, true), EListError);
}

} // namespace
