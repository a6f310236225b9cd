// Walks over selected list rows.
#include "security/rowloop.h"

#include "controls/selectedrows.h"
#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"

#include <QScopeGuard>
#include <QTreeWidget>

#include <numeric>

// Escape is checked before each row, so a row already begun is finished and the rest stay
// selected.
void ForSelectedRows(TSelectedRows &Rows, const std::function<void(QTreeWidgetItem *Item)> &Work)
{
    TDeselectBatch batch(Rows);
    // Runs on every way out, also when Work throws, so the rows finished by then are still flushed
    // and the status message is reset.
    const auto done = qScopeGuard([&batch] {
        batch.Flush();
        if (frmMain)
            frmMain->SetDefMessage();
    });
    for (qsizetype i = 0; i < Rows.size(); ++i) {
        if (batch.Due())
            batch.Flush();
        if (IsEscapePressed())
            break;
        // A row without a listed item is not scrolled to, but Work still gets it.
        if (QTreeWidgetItem *shown = Rows.Listed(i))
            Rows.List()->scrollToItem(shown);
        if (frmMain)
            frmMain->SetLoopMessage(int(i + 1), int(Rows.size()));
        Work(Rows.at(i));
        batch.Done(i);
    }
}

// Returns false only after showing an error; Escape gives true as well, as does an empty
// selection.
bool DropSelectedRows(TSelectedRows &Rows, const std::function<void(QTreeWidgetItem *Item)> &Drop)
{
    const auto done = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    // Taken before the loop, as later passes may hold one row of many.
    const bool single = Rows.size() == 1;
    QList<qsizetype> pass(Rows.size());
    std::iota(pass.begin(), pass.end(), qsizetype(0));
    for (;;) {
        QList<qsizetype> failed;
        for (qsizetype k = 0; k < pass.size(); ++k) {
            if (IsEscapePressed())
                return true;
            const qsizetype i = pass.at(k);
            if (QTreeWidgetItem *shown = Rows.Listed(i))
                Rows.List()->scrollToItem(shown);
            if (frmMain)
                frmMain->SetLoopMessage(int(k + 1), int(pass.size()));
            try {
                Drop(Rows.at(i));
            } catch (const std::exception &e) {
                // When the run goes on, the error is kept silent and the row is noted for another
                // pass.
                if (single || !Option.DelErr) {
                    ShowException(e);
                    return false;
                }
                failed << i;
                continue;
            }
            Rows.Remove(i);
        }
        // What failed may go once its dependants have gone, as long as a pass drops something.
        if (failed.isEmpty() || failed.size() == pass.size())
            return true;
        pass = failed;
    }
}

// The option is read once, so a change during filling does not mix the two ways of adding.
TListRowFiller::TListRowFiller(QTreeWidget *List) : FList(List), FProgress(Option.Progress) {}

TListRowFiller::~TListRowFiller()
{
    Finish();
}

// Without progress the items wait in FPending and belong to no list until Finish.
void TListRowFiller::Add(QTreeWidgetItem *Item)
{
    if (!FProgress) {
        FPending << Item;
        return;
    }
    FList->addTopLevelItem(Item);
    FList->viewport()->repaint();
}

// Clearing the list makes a second call harmless, which the destructor relies on after an explicit
// Finish.
void TListRowFiller::Finish()
{
    if (FPending.isEmpty())
        return;
    FList->addTopLevelItems(FPending);
    FPending.clear();
}
