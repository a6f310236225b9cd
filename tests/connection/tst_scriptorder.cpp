// The order of objects written into one script file: after what each needs, otherwise as
// the list had them.
#include "connection/scriptorder.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptOrder, EachAfterWhatItNeedsOtherwiseInListOrder)
{
    using TNeeds = QList<std::pair<qsizetype, qsizetype>>;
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

} // namespace
