// The order of objects written into one script file: after what each needs, otherwise as
// the list had them.
#include "connection/scriptorder.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// Each case gives a count of positions and pairs of them, where the first of a pair needs the
// second, and the order DependencyOrder must return. A position is moved ahead only when an
// earlier one needs it: with {0, 2} among three, 2 comes out first, then 0, then 1.
TEST(ScriptOrder, EachAfterWhatItNeedsOtherwiseInListOrder)
{
    using TNeeds = QList<std::pair<qsizetype, qsizetype>>;
    // Two needs of one position follow list order, not pair order: {0, 3} and {0, 2} give 2, 3, 0,
    // 1. In the ring 0 and 1 need each other, so one need must give way: 1 is placed, then 0, then
    // 2, which needs 0.
    const struct {
        const char *What;
        qsizetype Count;
        TNeeds Needs;
        QList<qsizetype> Expected;
    } cases[] = {
        {"nothing depends", 4, {}, {0, 1, 2, 3}},
        {"a trigger listed before its function", 3, {{0, 2}}, {2, 0, 1}},
        {"a chain listed backwards", 3, {{0, 1}, {1, 2}}, {2, 1, 0}},
        {"what a later object needs stays where it was", 4, {{3, 1}}, {0, 1, 2, 3}},
        {"two needs placed in list order", 4, {{0, 3}, {0, 2}}, {2, 3, 0, 1}},
        {"a need met twice is placed once", 3, {{0, 2}, {1, 2}, {0, 2}}, {2, 0, 1}},
        {"a ring: the first in position comes after the other", 3, {{0, 1}, {1, 0}, {2, 0}}, {1, 0, 2}},
        {"itself and positions outside are passed over", 2, {{0, 0}, {1, 5}, {-1, 0}}, {0, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DependencyOrder(c.Count, c.Needs), c.Expected) << c.What;
}

// The catalog's rows become pairs of positions: a part (a trigger, a default, an index)
// stands for the selected whole it belongs to, at most four steps up.
TEST(ScriptOrder, APartStandsForTheSelectedWholeItBelongsTo)
{
    using TNeeds = QList<std::pair<qsizetype, qsizetype>>;
    // Catalogs 1 and 2; objects by number. Position rows are 1-based, pairs 0-based.
    const auto selected = [](qint64 Position, qint64 Class, qint64 Id) {
        // Kind 0 ties a catalog object to its place in the selection; the fifth field is left at
        // 0.
        return TScriptOrderRow{0, Position, Class, Id, 0};
    };
    // Kind 1 says that the first object needs the second.
    const auto needs = [](qint64 Class, qint64 Id, qint64 RefClass, qint64 RefId) {
        return TScriptOrderRow{1, Class, Id, RefClass, RefId};
    };
    // Kind 2 is one step up, from a part to its whole; several rows make a chain.
    const auto partOf = [](qint64 Class, qint64 Id, qint64 WholeClass, qint64 WholeId) {
        return TScriptOrderRow{2, Class, Id, WholeClass, WholeId};
    };
    // Object 11 of catalog 2 is part of 10 (position 1) and needs 20 (position 2), which gives {0,
    // 1}. Once 11 is itself selected at position 3, the same need gives {2, 1}. A need of one's
    // own part would come out as {0, 0}, so no pair is made.
    const struct {
        const char *What;
        QList<TScriptOrderRow> Rows;
        TNeeds Expected;
    } cases[] = {
        {"two selected objects", {selected(1, 1, 10), selected(2, 1, 20), needs(1, 10, 1, 20)}, {{0, 1}}},
        {"the same number in another catalog is another object",
         {selected(1, 1, 10), selected(2, 2, 20), needs(1, 10, 1, 20)}, {}},
        {"a part's need is its table's",
         {selected(1, 1, 10), selected(2, 1, 20), partOf(2, 11, 1, 10), needs(2, 11, 1, 20)}, {{0, 1}}},
        {"a selected part stands for itself, not its whole",
         {selected(1, 1, 10), selected(2, 1, 20), selected(3, 2, 11), partOf(2, 11, 1, 10), needs(2, 11, 1, 20)},
         {{2, 1}}},
        {"four steps up are climbed",
         {selected(1, 1, 10), selected(2, 1, 20), partOf(1, 14, 1, 13), partOf(1, 13, 1, 12), partOf(1, 12, 1, 11),
          partOf(1, 11, 1, 10), needs(1, 14, 1, 20)},
         {{0, 1}}},
        {"five are not",
         {selected(1, 1, 10), selected(2, 1, 20), partOf(1, 15, 1, 14), partOf(1, 14, 1, 13), partOf(1, 13, 1, 12),
          partOf(1, 12, 1, 11), partOf(1, 11, 1, 10), needs(1, 15, 1, 20)},
         {}},
        {"an object's need of its own part, and a need met twice, are passed over",
         {selected(1, 1, 10), selected(2, 1, 20), partOf(2, 11, 1, 10), needs(1, 10, 2, 11), needs(1, 10, 1, 20),
          needs(1, 10, 1, 20)},
         {{0, 1}}},
        {"an end nothing selected stands for is passed over", {selected(1, 1, 10), needs(1, 10, 1, 99)}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptNeeds(c.Rows), c.Expected) << c.What;
}

} // namespace
