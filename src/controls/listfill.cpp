// The rows of a list put in as a loop reads them.
#include "controls/listfill.h"

#include "core/fmain.h"
#include "core/ktoptions.h"

#include <QTreeWidget>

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
    // The first row ends the wait for the server: the status says so from the next paint
    // on (one now would cost a quick fill more than its rows).
    if (FCount == 1 && frmMain)
        frmMain->SetLoopMessage(FCount, 0, false);
    if (FSinceShown.elapsed() < kShowEveryMs)
        return;
    FSinceShown.start();
    if (frmMain)
        frmMain->SetLoopMessage(FCount, 0);
    if (!FProgress)
        return;
    Flush();
    FList->viewport()->repaint();
}

void TListRowFiller::Finish()
{
    // The last rows may come after a wait for the server that the status still shows.
    if (!FPending.isEmpty() && frmMain)
        frmMain->SetLoopMessage(FCount, 0, false);
    Flush();
}

void TListRowFiller::Flush()
{
    if (FPending.isEmpty())
        return;
    FList->addTopLevelItems(FPending);
    FPending.clear();
}
