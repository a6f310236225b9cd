// Which list actions the selection offers, when New is one action of the node's kind,
// and what the tree's pop-up shows on each node.
#include "connection/objliststate.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>

namespace {

// Every name the state table decides.
const QStringList kAll = {"actRename", "actOpen",   "actOpenDefine", "actOpenSource", "actOpenData",
                          "actOpenDataTop", "actExec", "actScript", "actPrint", "actGrant",
                          "actAnalyze", "actCopy",  "actDelete",     "actExport",     "actLoad",
                          "actAddWorkSpace", "actMatrix", "actSynonym", "actCross", "actPaste",
                          "mnuReport", "mnuCommand", "actComment", "actIndexFragment"};

// The actions every selection offers.
const QStringList kAnySelection = {"actOpen",  "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop",
                                   "actScript", "actPrint",     "actGrant",      "actAnalyze",  "actCopy",
                                   "actDelete", "actExport",    "actLoad",       "actAddWorkSpace", "actMatrix"};

// Returns the names of the actions that ObjectActionStates reports as enabled for a selection.
// Sorting them makes the comparison independent of the order in which the state table lists its
// actions, so moving an entry there breaks no test.
QStringList enabled(const TListSelectionState &s)
{
    QStringList names;
    for (const TActionEnabled &a : ObjectActionStates(s))
        if (a.Enabled)
            names << QString::fromLatin1(a.Name);
    names.sort();
    return names;
}

TEST(ObjectActionStates, TheTableOfEnabledStates)
{
    // The State values go by position: the number selected, the kind, Advanced Server, whether
    // copies are there, then the counts of reports and commands. The second row gives 2 reports
    // but expects no mnuReport, because a report needs a selection, while actPaste and mnuCommand
    // need none. The index row selects 2 objects and still expects actRename, so renaming is not
    // tied to a single selection.
    const struct {
        const char *Name;
        TListSelectionState State;
        QStringList Extra;   // enabled besides kAnySelection (with a selection) or alone
    } rows[] = {
        {"nothing selected", {0, otUnknown, false, false, 0, 0}, {}},
        {"nothing selected, copies and commands there", {0, otUnknown, false, true, 2, 1}, {"actPaste", "mnuCommand"}},
        {"a table", {1, otTable, false, false, 0, 0}, {"actRename", "actCross"}},
        {"a table with reports", {1, otTable, false, false, 3, 0}, {"actRename", "actCross", "mnuReport"}},
        {"an index", {2, otIndex, false, false, 0, 0}, {"actRename", "actIndexFragment"}},
        {"a constraint", {1, otConstraint, false, false, 0, 0}, {"actRename"}},
        {"a synonym on Advanced Server", {1, otSynonym, true, false, 0, 0}, {"actSynonym"}},
        {"a procedure", {1, otProcedure, false, false, 0, 0}, {"actRename", "actCross", "actExec", "actComment"}},
        {"a function", {1, otFunction, false, false, 0, 0}, {"actRename", "actCross", "actExec", "actComment"}},
        {"a package", {1, otPackage, true, false, 0, 0}, {"actCross", "actExec", "actComment", "actSynonym"}},
        {"a package body", {1, otPackageBody, false, false, 0, 0}, {"actRename", "actCross", "actComment"}},
        {"a rule", {1, otRule, false, false, 0, 0}, {"actCross"}},
        {"a view, copies there", {1, otView, false, true, 0, 0}, {"actRename", "actCross", "actPaste"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        QStringList expected = r.Extra;
        // The common actions are added here rather than repeated in each row. Extra must not name
        // one of them, since the name would then stand twice in the expected list and the
        // comparison would fail.
        if (r.State.Selected > 0)
            expected << kAnySelection;
        expected.sort();
        EXPECT_EQ(enabled(r.State), expected);
    }
    // The table decides every action once.
    QStringList names;
    // Disabled entries are collected too, so the state passed in does not matter and an empty one
    // will do.
    for (const TActionEnabled &a : ObjectActionStates({}))
        names << QString::fromLatin1(a.Name);
    // Comparing as sets finds a missing or an unknown name but hides a repeated one. The size
    // check below catches that: a 25th entry repeating actCopy would still make a set of 24, but a
    // list of 25.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>(kAll.begin(), kAll.end()));
    EXPECT_EQ(names.size(), kAll.size());
}

TEST(ObjectActionStates, SingleNewActionOnKindNodes)
{
    // Neither argument decides alone: level 1 is false under sort 0 and true under sort 1. The
    // root is false in both, and level 3 is tested as the first level past the nodes that qualify.
    const struct {
        int TreeSort, Level;
        bool Single;
    } rows[] = {
        {0, 0, false}, {0, 1, false}, {0, 2, true}, {1, 0, false}, {1, 1, true}, {1, 2, true}, {1, 3, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "sort " << r.TreeSort << " level " << r.Level);
        EXPECT_EQ(SingleNewAction(r.TreeSort, r.Level), r.Single);
    }
}

TEST(ObjectActionStates, TreePopupByNode)
{
    // Level and image work together: at level 1 a schema image expects Logon and DBExport, while a
    // view image expects New alone. The row for a kind under a schema sets EDB and still expects
    // no DBLink, which ties that entry to the root node and not just to the server.
    const struct {
        const char *Name;
        int Level, Image;
        bool EDB;
        TTreePopupVisible Expected;   // New, Logon, Separator, ServerWindows, DBExport, DBLink
    } rows[] = {
        {"root", 0, otDatabase, false, {false, false, false, true, true, false}},
        {"root on Advanced Server", 0, otDatabase, true, {false, false, false, true, true, true}},
        {"schema", 1, otSchema, false, {true, true, true, false, true, false}},
        {"login schema", 1, otLoginSchema, false, {true, true, true, false, true, false}},
        {"kind under a schema", 2, otTable, true, {true, false, false, false, false, false}},
        {"kind above schemas", 1, otView, false, {true, false, false, false, false, false}},
        {"schema under a kind", 2, otSchema, false, {true, true, true, false, true, false}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Name);
        const TTreePopupVisible v = TreePopupVisibility(r.Level, r.Image, r.EDB);
        // Members are compared one by one, so a failure names the entry that differs. A member
        // added to TTreePopupVisible needs its own line here to be tested.
        EXPECT_EQ(v.New, r.Expected.New);
        EXPECT_EQ(v.Logon, r.Expected.Logon);
        EXPECT_EQ(v.Separator, r.Expected.Separator);
        EXPECT_EQ(v.ServerWindows, r.Expected.ServerWindows);
        EXPECT_EQ(v.DBExport, r.Expected.DBExport);
        EXPECT_EQ(v.DBLink, r.Expected.DBLink);
    }
}

} // namespace
