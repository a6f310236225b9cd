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
        // The row is nearly always the one just appended: the list's own search runs from
        // the top, which made a long run quadratic.
        const int last = FList->topLevelItemCount() - 1;
        const int row = last >= 0 && FList->topLevelItem(last) == Item ? last : FList->indexOfTopLevelItem(Item);
        FUnshown = FList->model()->index(row, 0);
        return;
    }
    FShown.start();
    FUnshown = QPersistentModelIndex();
    FList->scrollToItem(Item);
}

void TScrollThrottle::Flush()
{
    if (FUnshown.isValid())
        FList->scrollTo(FUnshown);
    FUnshown = QPersistentModelIndex();
}

void TScrollThrottle::Reset()
{
    FShown.invalidate();
    FUnshown = QPersistentModelIndex();
}
