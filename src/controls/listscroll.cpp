#include "listscroll.h"

#include <QTreeWidget>

namespace {

constexpr int kScrollEveryMs = 100;

} // namespace

TScrollThrottle::TScrollThrottle(QTreeWidget *List)
    : FList(List)
{
}

void TScrollThrottle::Show(QTreeWidgetItem *Item)
{
    if (FShown.isValid() && FShown.elapsed() < kScrollEveryMs) {
        // Only the item: its row is looked for once, at the end (the list's search walks
        // it from the start, which at every row of a long run cost the square of its
        // length).
        FUnshown = Item;
        return;
    }
    FShown.start();
    FUnshown = nullptr;
    FList->scrollToItem(Item);
}

void TScrollThrottle::Flush()
{
    // The item may be gone by now: it is found by its address alone, never read.
    if (const int row = FUnshown ? FList->indexOfTopLevelItem(FUnshown) : -1; row >= 0)
        FList->scrollTo(FList->model()->index(row, 0));
    FUnshown = nullptr;
}

void TScrollThrottle::Reset()
{
    FShown.invalidate();
    FUnshown = nullptr;
}
