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
        FUnshown = FList->model()->index(FList->indexOfTopLevelItem(Item), 0);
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
