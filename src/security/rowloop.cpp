// Walks over selected list rows.
#include "security/rowloop.h"

#include "core/fmain.h"
#include "core/ktapp.h"
#include "core/ktenv.h"
#include "core/ktoptions.h"

#include <QScopeGuard>
#include <QTreeWidget>

void ForSelectedRows(QTreeWidget *List, const std::function<void(QTreeWidgetItem *Item)> &Work)
{
    const QList<QTreeWidgetItem *> rows = List->selectedItems();
    const auto done = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    int n = 0;
    for (QTreeWidgetItem *row : rows) {
        if (IsEscapePressed())
            break;
        if (frmMain)
            frmMain->SetLoopMessage(++n, int(rows.size()));
        Work(row);
        row->setSelected(false);
    }
}

bool DropSelectedRows(QTreeWidget *List, const std::function<void(QTreeWidgetItem *Item)> &Drop)
{
    const auto done = qScopeGuard([] {
        if (frmMain)
            frmMain->SetDefMessage();
    });
    const bool single = List->selectedItems().size() == 1;
    for (;;) {
        const QList<QTreeWidgetItem *> rows = List->selectedItems();
        int n = 0;
        for (QTreeWidgetItem *row : rows) {
            if (IsEscapePressed())
                return true;
            List->scrollToItem(row);
            if (frmMain)
                frmMain->SetLoopMessage(++n, int(rows.size()));
            try {
                Drop(row);
            } catch (const std::exception &e) {
                if (single || !Option.DelErr) {
                    ShowException(e);
                    return false;
                }
                continue;
            }
            delete row;
        }
        // What failed may go once its dependants have gone, as long as a pass drops something.
        const qsizetype left = List->selectedItems().size();
        if (left == 0 || left == rows.size())
            return true;
    }
}

TListRowFiller::TListRowFiller(QTreeWidget *List) : FList(List), FProgress(Option.Progress) {}

TListRowFiller::~TListRowFiller()
{
    Finish();
}

void TListRowFiller::Add(QTreeWidgetItem *Item)
{
    if (!FProgress) {
        FPending << Item;
        return;
    }
    FList->addTopLevelItem(Item);
    FList->viewport()->repaint();
}

void TListRowFiller::Finish()
{
    if (FPending.isEmpty())
        return;
    FList->addTopLevelItems(FPending);
    FPending.clear();
}
