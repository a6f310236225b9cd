// The View and Window menus of the frame: the bars and lists they show and hide, the
// workspace docking, the task bar's menu, and the arrangement of the child windows.
#include "core/fmain.h"

#include "core/ktctlbar.h"
#include "core/ktdbform.h"
#include "core/ktdock.h"
#include "core/ktmdichild.h"
#include "core/ktmsg.h"
#include "core/ktstsbar.h"
#include "core/kttaskbar.h"
#include "core/ktmenubar.h"

#include <QApplication>
#include <QComboBox>
#include <QTreeWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>

// Brings the menu bar in line with one child window: the menus merged before come off and those of
// Child go in, or none when Child is null. FMergedMenus remembers what was inserted, so that the
// next call can take it off again.
void TfrmMain::MergeChildMenus(TktMDIChild *Child)
{
    const QList<QMenu *> menus = Child ? Child->MergedMenus() : QList<QMenu *>();
    QList<QAction *> wanted;
    for (QMenu *menu : menus)
        wanted.append(menu->menuAction());
    // FMergedMenus holds guarded pointers, since a menu action may be deleted while it is merged.
    // Entries that have become null are skipped, and the remaining ones are what the bar still
    // shows.
    QList<QAction *> shown;
    for (const QPointer<QAction> &a : std::as_const(FMergedMenus))
        if (a)
            shown.append(a);
    // The same menus in the same order leave the bar untouched. With Child null and nothing
    // merged, both lists are empty and the call ends here as well.
    if (shown == wanted)
        return;
    for (QAction *a : std::as_const(shown))
        mnuMain->removeAction(a);
    FMergedMenus.clear();
    // A window's menus come after the Edit menu, as menus of the merge group between
    // Edit and View do.
    QAction *before = findChild<QMenu *>(QStringLiteral("mnuDisplay"))->menuAction();
    // Each action goes directly before the View menu, so inserting A and then B gives A, B, View:
    // the order of the child's own list is kept.
    for (QAction *a : std::as_const(wanted)) {
        mnuMain->insertAction(before, a);
        FMergedMenus.append(a);
    }
}

void TfrmMain::enableConnectionViewItems()
{
    const bool items = cmbDBName->count() > 0;
    for (QAction *item : {mnuDispList, mnuDispReport, mnuReload})
        item->setEnabled(items);
}

// The check marks are read from the widgets themselves on each call, so a bar that was shown or
// hidden in some other way is still marked rightly.
void TfrmMain::mnuDisplayClick()
{
    enableConnectionViewItems();
    for (QAction *item : mnuToolBar->actions()) {
        // An item and its band are tied by an equal "Tag" property. An item without the property
        // reads as 0, and 6 is the reset command handled in mnuToolClick; neither stands for a
        // band.
        const int tag = item->property("Tag").toInt();
        if (tag == 0 || tag == 6)
            continue;
        for (TktToolBar *bar : ctlTop->Bands())
            if (bar->property("Tag").toInt() == tag)
                item->setChecked(ctlTop->BandVisible(bar));
    }
    mnuWorkSpace->setChecked(FDockHost->SideVisible());
    // isHidden() tells the widget's own state. isVisible() would also be false while a parent is
    // not shown.
    mnuTaskBar->setChecked(!scrTask->isHidden());
    mnuStsbar->setChecked(!stsMain->isHidden());
}

void TfrmMain::mnuToolClick(QAction *Item)
{
    const int tag = Item->property("Tag").toInt();
    if (tag == 6) {
        if (ShowMessageBox(QStringLiteral("ツールバーの位置を初期化します。よろしいですか？"),
                           MB_YESNO | MB_ICONINFORMATION) == IDYES)
            ResetToolBars();
        // The reset is a command and not a state, so its mark is taken off whichever way the user
        // answered.
        Item->setChecked(false);
        return;
    }
    // The item must carry its new check mark by now, because the mark is what the band's
    // visibility is set from.
    for (TktToolBar *bar : ctlTop->Bands())
        if (bar->property("Tag").toInt() == tag)
            ctlTop->SetBandVisible(bar, Item->isChecked());
}

void TfrmMain::mnuWorkSpaceClick()
{
    const bool visible = mnuWorkSpace->isChecked();
    FDockHost->SetSideVisible(visible);
    // Docking to the side already in use refills the list by way of ShowWorkSpace. After hiding
    // there is nothing to do, since dockWorkSpace returns at once for a hidden workspace.
    if (visible)
        dockWorkSpace(FDockHost->Align());
}

void TfrmMain::mnuTaskBarClick()
{
    scrTask->setVisible(mnuTaskBar->isChecked());
}

void TfrmMain::mnuStsbarClick()
{
    stsMain->setVisible(mnuStsbar->isChecked());
}

void TfrmMain::mnuDispListClick()
{
    // Set explicitly, so that choosing the style already in force cannot leave the item unmarked.
    // The style then goes to the connection windows in the child list, not to the current one
    // alone.
    mnuDispList->setChecked(true);
    for (TktMDIChild *child : MDIChildList())
        if (auto *form = qobject_cast<TktDBForm *>(child))
            form->SetObjectListStyle(false);
}

void TfrmMain::mnuDispReportClick()
{
    mnuDispReport->setChecked(true);
    for (TktMDIChild *child : MDIChildList())
        if (auto *form = qobject_cast<TktDBForm *>(child))
            form->SetObjectListStyle(true);
}

void TfrmMain::mnuReloadClick()
{
    // Climbs from the focused widget through its parents to the nearest child window and reloads
    // that one. With no focus, or with the focus outside a child window, nothing happens.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *child = qobject_cast<TktMDIChild *>(w)) {
            child->WMKtReload();
            return;
        }
    }
}

void TfrmMain::ctlTopMouseUp(const QPoint &GlobalPos)
{
    mnuToolBar->popup(GlobalPos);
}

void TfrmMain::popTaskPopup(const QPoint &GlobalPos)
{
    // The window under the mouse becomes the active one before the menu opens.
    if (auto *button = qobject_cast<QToolButton *>(QApplication::widgetAt(GlobalPos)))
        if (tolTask->Buttons().contains(button))
            button->click();
    popTask->popup(GlobalPos);
}

void TfrmMain::mnuCloseWindowClick()
{
    actWindowCloseExecute();
}

// ---- Workspace docking ---------------------------------------------------------------

void TfrmMain::dockWorkSpace(int Align)
{
    // A hidden workspace is not moved, so the four side commands have no effect until it is shown.
    if (!FDockHost->SideVisible())
        return;
    FDockHost->SetAlign(Align);
    // The list holds entries of open connection windows only, so without a child window there is
    // nothing to refill it with.
    if (MDIChildCount() > 0)
        ShowWorkSpace(nullptr);
}

void TfrmMain::mnuWorkSpaceTopClick()
{
    dockWorkSpace(TktDockHost::alTop);
}

void TfrmMain::mnuWorkSpaceBottomClick()
{
    dockWorkSpace(TktDockHost::alBottom);
}

void TfrmMain::mnuWorkSpaceLeftClick()
{
    dockWorkSpace(TktDockHost::alLeft);
}

void TfrmMain::mnuWorkSpaceRightClick()
{
    dockWorkSpace(TktDockHost::alRight);
}

int TfrmMain::WorkSpaceAlign() const
{
    return FDockHost->Align();
}

// ---- Window menu ---------------------------------------------------------------------

void TfrmMain::rebuildWindowList()
{
    // Deleting an action also removes it from the menu, so the list is emptied and built anew
    // instead of being compared with the windows.
    qDeleteAll(FWindowListItems);
    FWindowListItems.clear();
    const QList<QMdiSubWindow *> subs = mdiArea->subWindowList(QMdiArea::CreationOrder);
    // Returning before the separator is added keeps the menu from ending in a bare line.
    if (subs.isEmpty())
        return;
    FWindowListItems.append(mnuWindow->addSeparator());
    int number = 0;
    for (QMdiSubWindow *sub : subs) {
        // Skipped before the number is raised, so the numbers run without gaps: of three windows
        // with the second hidden, the others get 1 and 2.
        if (sub->isHidden())
            continue;
        const QString caption = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        // The title is filled in last, so a "%1" inside a window title is not taken for a place
        // marker.
        QAction *item = mnuWindow->addAction(QStringLiteral("&%1 %2").arg(++number).arg(caption));
        item->setCheckable(true);
        item->setChecked(sub == mdiArea->activeSubWindow());
        // The item can outlive its window until the next rebuild, hence the guarded pointer. A
        // minimized window is restored before it is activated.
        connect(item, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub) {
                if (sub->isMinimized())
                    sub->showNormal();
                mdiArea->setActiveSubWindow(sub);
            }
        });
        FWindowListItems.append(item);
    }
}

void TfrmMain::actWindowCascadeExecute()
{
    mdiArea->cascadeSubWindows();
}

// Qt::Vertical stacks the windows as full-width rows, and Qt::Horizontal sets them side by side as
// full-height columns. Hidden and minimized windows take no share of the area.
void TfrmMain::tile(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> subs;
    // Stacking order runs from the bottom window to the top one. Prepending turns it round, so the
    // topmost window gets the first row or column.
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::StackingOrder))
        if (!sub->isHidden() && !sub->isMinimized())
            subs.prepend(sub);
    if (subs.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        // A maximized window has to return to its normal state before it can take the geometry set
        // below.
        subs[i]->showNormal();
        if (orientation == Qt::Vertical) {
            const int h = area.height() / n;
            // The last row takes what the integer division leaves over: a height of 100 for three
            // windows gives 33, 33 and 34. The columns below do the same with the width.
            subs[i]->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        } else {
            const int w = area.width() / n;
            subs[i]->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        }
    }
}

void TfrmMain::actWindowTileHExecute()
{
    // The H command lays out rows, which is the vertical direction for tile(); the V command
    // passes the horizontal one.
    tile(Qt::Vertical);
}

void TfrmMain::actWindowTileVExecute()
{
    tile(Qt::Horizontal);
}

void TfrmMain::actWindowMinimizeAllExecute()
{
    const QList<TktMDIChild *> children = MDIChildList();
    // A child may have no subwindow; such a child and a hidden one are passed over.
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (QMdiSubWindow *sub = children[i]->SubWindow(); sub && !sub->isHidden())
            sub->showMinimized();
}

void TfrmMain::actWindowCloseExecute()
{
    if (QMdiSubWindow *sub = mdiArea->activeSubWindow())
        sub->close();
}

void TfrmMain::actWindowArrangeExecute()
{
    // Minimized windows in a row along the bottom edge.
    int left = 0;
    const int bottom = mdiArea->viewport()->height();
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized() || sub->isHidden())
            continue;
        // Each window stands on the bottom edge by its own height and starts where the one before
        // it ended: two windows 160 wide land at 0 and 160. The row does not wrap.
        sub->move(left, bottom - sub->height());
        left += sub->width();
    }
}
