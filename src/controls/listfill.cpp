// The rows of a list put in as a loop reads them.
#include "controls/listfill.h"

#include "core/fmain.h"
#include "core/ktoptions.h"

#include <QTreeWidget>

#include <utility>

namespace {

// As often as a long loop lets the window paint.
constexpr qint64 kShowEveryMs = 100;

} // namespace

TListRowFiller::TListRowFiller(QTreeWidget *List) : FList(List), FProgress(Option.Progress)
{
    FSinceShown.start();
}

TListRowFiller::~TListRowFiller()
{
    Finish();
}

void TListRowFiller::Add(QTreeWidgetItem *Item)
{
    FPending << Item;
    ++FCount;
    // The first row ends the wait for the server: the status says so at once.
    if (FCount == 1)
        Tell();
    if (FSinceShown.elapsed() < kShowEveryMs)
        return;
    FSinceShown.start();
    Tell();
    if (!FProgress)
        return;
    Flush();
    FList->viewport()->repaint();
}

void TListRowFiller::Finish()
{
    Flush();
    // The count was the loop's; the window's own message comes back.
    if (std::exchange(FTold, false) && frmMain)
        frmMain->SetDefMessage();
}

void TListRowFiller::Tell()
{
    if (!frmMain)
        return;
    frmMain->SetLoopMessage(FCount, 0);
    FTold = true;
}

void TListRowFiller::Flush()
{
    if (FPending.isEmpty())
        return;
    FList->addTopLevelItems(FPending);
    FPending.clear();
}
