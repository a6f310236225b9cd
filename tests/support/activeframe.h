// The real frame window driven as its user drives it: the window active (activated, then
// waited for until the platform says so), keys and clicks handed to the top-level window
// as the window system hands them, so that they take Qt's own way to the control (the
// application's event filters, the shortcut map, the focus), and menu items found by
// their object names in the menu bar as it stands, the active window's merged menus
// included, and chosen by opening their menus and pressing Enter.
#pragma once

#include "core/fmain.h"
#include "core/ktmdichild.h"
#include "core/ktmenubar.h"
#include "support/eventerror.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <functional>

namespace testsupport {

// Every wait of the layer gives up after this long and fails the test: long enough for a
// window to open on a machine running several test programs per core.
constexpr int kActiveWaitMs = 30000;

// Runs an event loop as the program's main does, Start called from it, until Done (asked
// every 20 ms); false when Done did not come within the layer's wait. What the program
// defers until its loop waits for input again (a close after a dialog) happens here.
inline bool runEventLoop(const std::function<void()> &Start, const std::function<bool()> &Done)
{
    QEventLoop loop;
    bool done = false;
    QTimer tick;
    tick.setInterval(20);
    const QDeadlineTimer deadline(kActiveWaitMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (Done())
            done = true;
        if (done || deadline.hasExpired())
            loop.quit();
    });
    tick.start();
    QTimer::singleShot(0, Start);
    loop.exec();
    return done;
}

// Shows Window and makes it the active window; false, with the test failed, when the
// platform did not make it active.
inline bool activateWindow(QWidget *Window)
{
    Window->show();
    Window->raise();
    Window->activateWindow();
    // The widget's own view: a platform window counts as active already while a menu it
    // opened has the focus.
    if (QTest::qWaitFor([Window] { return QApplication::activeWindow() == Window->window(); }, kActiveWaitMs))
        return true;
    ADD_FAILURE() << "window " << Window->objectName().toStdString() << " did not become active";
    return false;
}

// Brings the frame's child window to the front as a click on its task button does, and
// waits until the frame is the active window and Child its active child.
inline bool activateChild(TfrmMain &Frame, TktMDIChild *Child)
{
    if (!activateWindow(&Frame))
        return false;
    Child->Show();
    if (QTest::qWaitFor([&] { return Frame.ActiveMDIChild() == Child && Child->isVisible(); }, kActiveWaitMs))
        return true;
    ADD_FAILURE() << "window " << Child->objectName().toStdString() << " did not become the active child";
    return false;
}

// The window the window system hands Widget's input to: its top-level window's. A test
// that names no window (a null one) fails here instead of handing its input to nobody.
inline QWindow *windowOf(QWidget *Widget)
{
    if (!Widget) {
        ADD_FAILURE() << "the input names no window";
        return nullptr;
    }
    QWidget *top = Widget->window();
    top->winId();
    return top->windowHandle();
}

// The window the user has in front of Frame: the dialog the program shows modal over it (the
// last one shown), else Frame itself. Popup menus and lists need no naming: the window
// system's keys reach an open popup through any window of the program.
inline QWidget *inFront(QWidget *Frame)
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return Frame;
}

// Clicks Widget at Pos (its centre by default) as the user does: the click goes to the
// top-level window at the point over the widget, and Qt finds the control there.
inline void click(QWidget *Widget, QPoint Pos = QPoint(), Qt::MouseButton Button = Qt::LeftButton,
                  Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QWindow *window = windowOf(Widget);
    if (!window)
        return;
    if (Pos.isNull())
        Pos = Widget->rect().center();
    QTest::mouseClick(window, Button, Modifiers, Widget->mapTo(Widget->window(), Pos));
    RaiseEventError();
}

inline void doubleClick(QWidget *Widget, QPoint Pos = QPoint(), Qt::MouseButton Button = Qt::LeftButton)
{
    QWindow *window = windowOf(Widget);
    if (!window)
        return;
    if (Pos.isNull())
        Pos = Widget->rect().center();
    QTest::mouseDClick(window, Button, Qt::NoModifier, Widget->mapTo(Widget->window(), Pos));
    RaiseEventError();
}

// The middle of the close button on the frame Qt draws around a child window of the frame,
// in the child window's coordinates: its title bar laid out by the style as the child
// window lays it out, inside its border.
inline QPoint closeButtonOf(QMdiSubWindow *Sub)
{
    QStyleOptionTitleBar option;
    option.initFrom(Sub);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = Sub->windowFlags();
    option.titleBarState = Sub->windowState();
    QStyle *style = Sub->style();
    const int border = style->styleHint(QStyle::SH_TitleBar_NoBorder, &option, Sub) ? 0 : 4;
    option.rect = QRect(border, border, Sub->width() - 2 * border, style->pixelMetric(QStyle::PM_TitleBarHeight, &option, Sub));
    return style->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarCloseButton, Sub).center();
}

// A key pressed while Window (or the window that holds it) is the window the keys go to:
// the window hands it to its focused control.
inline void keyTo(QWidget *Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QWindow *window = windowOf(Window);
    if (!window)
        return;
    QTest::keyClick(window, Key, Modifiers);
    RaiseEventError();
}

// A key the user presses in Window while the program works on after a dialog over it has
// closed: the window system has given Window the activation back by then, and the program
// takes a stop key only from the active window.
inline void keyToFront(QWidget *Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    if (windowOf(Window) && activateWindow(Window->window()))
        keyTo(Window, Key, Modifiers);
}

// Alt with Key as a quick hand presses it: Alt and the key go down, and both come up
// while the key press's work may still run. The window system then queues the releases,
// Alt's first, and the program meets them with the next events it processes: inside a
// wait of that work (a statement, a question), or after it.
inline void quickAltKey(QWidget *Window, Qt::Key Key)
{
    QWindow *window = windowOf(Window);
    if (!window)
        return;
    QTest::keyPress(window, Qt::Key_Alt);
    QTimer::singleShot(0, window, [window, Key] {
        QTest::keyRelease(window, Qt::Key_Alt);
        QTest::keyRelease(window, Key);
    });
    // The press alone, without QTest's own processing of events before it, which would
    // deliver the releases first.
    qt_handleKeyEvent(window, QEvent::KeyPress, Key, Qt::AltModifier, QString(QChar::fromLatin1(QTest::keyToAscii(Key))));
    QCoreApplication::processEvents();
    RaiseEventError();
}

// Types Text into the focused control of Window, one key per character; a character a
// key cannot name comes as the text of an unnamed key, as an input method gives it.
inline void typeTextTo(QWidget *Window, const QString &Text)
{
    QWindow *window = windowOf(Window);
    if (!window)
        return;
    for (const QChar c : Text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(window, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
        RaiseEventError();
    }
}

// Presses Keys (one or more combinations) in Window (or the window that holds it), as the
// user does.
inline void pressKeys(QWidget *Window, const QKeySequence &Keys)
{
    QWindow *window = windowOf(Window);
    if (!window)
        return;
    QTest::keySequence(window, Keys);
    RaiseEventError();
}

// The menus the menu bar shows now, left to right.
inline QList<QMenu *> barMenus(const TfrmMain &Frame)
{
    QList<QMenu *> menus;
    for (QAction *a : Frame.mnuMain->actions())
        if (a->menu() && a->isVisible())
            menus.append(a->menu());
    return menus;
}

// The way from the menu bar to the item named Name: the menus to open, outermost first,
// with the item itself last; empty when no menu of the bar holds it.
inline QList<QAction *> menuPath(QMenu *Menu, const QString &Name)
{
    for (QAction *a : Menu->actions()) {
        if (a->objectName() == Name)
            return {a};
        if (a->menu()) {
            QList<QAction *> inner = menuPath(a->menu(), Name);
            if (!inner.isEmpty()) {
                inner.prepend(a);
                return inner;
            }
        }
    }
    return {};
}

inline QList<QAction *> menuBarPath(const TfrmMain &Frame, const QString &Name)
{
    for (QMenu *menu : barMenus(Frame)) {
        QList<QAction *> path = menuPath(menu, Name);
        if (!path.isEmpty()) {
            path.prepend(menu->menuAction());
            return path;
        }
    }
    return {};
}

// Runs Answer on the next modal dialog of class T as soon as it shows (not before: a
// dialog may read the server before it shows, and the events of that wait run timers).
// Without such a dialog within the layer's wait it gives up, so an answer never outlives
// the test that set it; one still waiting when the program ends goes with the application.
template<class T>
void whenModalShows(std::function<void(T *)> Answer)
{
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(10);
    const QDeadlineTimer deadline(kActiveWaitMs);
    QObject::connect(poll, &QTimer::timeout, [poll, Answer, deadline] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (dialog)
            Answer(dialog);
    });
    poll->start();
}

// The item named Name in a menu of the menu bar, or null.
inline QAction *menuBarItem(const TfrmMain &Frame, const QString &Name)
{
    const QList<QAction *> path = menuBarPath(Frame, Name);
    return path.isEmpty() ? nullptr : path.last();
}

// Chooses the menu item named Name as the user does: opens its menu from the menu bar
// (and the submenus on the way), moves to the item and presses Enter. Fails the test
// when the bar does not hold the item or the item is disabled when its menu shows.
inline bool chooseMenuItem(TfrmMain &Frame, const QString &Name)
{
    const QList<QAction *> path = menuBarPath(Frame, Name);
    if (path.isEmpty()) {
        ADD_FAILURE() << "the menu bar holds no item " << Name.toStdString();
        return false;
    }
    // The menu bar is the frame's: the frame is the window the user has in front.
    QWidget *const active = &Frame;
    const QPointer<QWidget> focus = Frame.focusWidget();
    QWidgetList shownBefore;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shownBefore.append(w);
    // The control the window would give the focus to while its menu is open.
    QPointer<QWidget> focusInMenu;
    // The pointer rests away from the menus, as for a user choosing by keys: a menu that
    // opens under it would take the item it hovers as its active one.
    QCursor::setPos(Frame.geometry().bottomRight() + QPoint(50, 50));
    QMenu *menu = path.first()->menu();
    Frame.mnuMain->setActiveAction(path.first());
    for (qsizetype i = 1; i < path.size(); ++i) {
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, kActiveWaitMs)) {
            ADD_FAILURE() << "menu " << menu->objectName().toStdString() << " did not open";
            return false;
        }
        QAction *item = path[i];
        if (!item->isEnabled() || !item->isVisible()) {
            ADD_FAILURE() << "menu item " << item->objectName().toStdString() << " is not available";
            menu->close();
            Frame.mnuMain->setActiveAction(nullptr);
            return false;
        }
        menu->setActiveAction(item);
        if (item->menu()) {
            keyTo(menu, Qt::Key_Right);
            menu = item->menu();
        } else {
            focusInMenu = active ? active->focusWidget() : nullptr;
            // Enter takes the menu's active item, which a hover may still move on a busy
            // machine; the item must be the one that runs.
            bool triggered = false;
            const QMetaObject::Connection seen =
                QObject::connect(item, &QAction::triggered, [&triggered] { triggered = true; });
            const bool held = QTest::qWaitFor([menu, item] {
                menu->setActiveAction(item);
                return menu->activeAction() == item;
            }, kActiveWaitMs);
            keyTo(menu, Qt::Key_Return);
            QObject::disconnect(seen);
            if (!held || !triggered) {
                ADD_FAILURE() << "Enter on menu item " << Name.toStdString() << " did not choose it (active: "
                              << (menu->activeAction() ? menu->activeAction()->objectName().toStdString() : "none")
                              << ")";
                return false;
            }
        }
    }
    // The chosen item's work may open windows of its own; the menus are closed by then.
    if (!QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, kActiveWaitMs)) {
        ADD_FAILURE() << "the menus stayed open after " << Name.toStdString();
        return false;
    }
    // A window system gives the activation back to the window the closed menu came from,
    // and the focus to the control that had it unless the item moved it; the offscreen
    // platform leaves both with the hidden menu.
    if (QWidget *now = QApplication::activeWindow(); (!now || !now->isVisible()) && active && active->isVisible()) {
        // A window the item opened takes the activation, as a window system gives it.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = w->windowType();
            if (w->isVisible() && !shownBefore.contains(w) && type != Qt::Popup && type != Qt::ToolTip)
                return activateWindow(w);
        }
        QWidget *moved = active->focusWidget() != focusInMenu ? active->focusWidget() : nullptr;
        if (!activateWindow(active))
            return false;
        if (QWidget *target = moved ? moved : focus.data(); target && target->isVisible() && target->window() == active)
            target->setFocus(Qt::PopupFocusReason);
    }
    return true;
}

// The frame's active child window as T, once there is one (null after the wait).
template<class T>
T *waitForActiveChild(const TfrmMain &Frame)
{
    T *child = nullptr;
    if (!QTest::qWaitFor([&] { return (child = qobject_cast<T *>(Frame.ActiveMDIChild())) != nullptr; }, kActiveWaitMs))
        ADD_FAILURE() << "no " << T::staticMetaObject.className() << " came to the front";
    return child;
}

// A button pressed or released over Widget at Pos, and the pointer moved there, as the
// window system delivers them to the top-level window: the steps of a drag.
inline void press(QWidget *Widget, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton,
                  Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QWindow *window = windowOf(Widget);
    if (!window)
        return;
    QTest::mousePress(window, Button, Modifiers, Widget->mapTo(Widget->window(), Pos));
    RaiseEventError();
}

inline void release(QWidget *Widget, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton,
                    Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QWindow *window = windowOf(Widget);
    if (!window)
        return;
    QTest::mouseRelease(window, Button, Modifiers, Widget->mapTo(Widget->window(), Pos));
    RaiseEventError();
}

inline void moveMouse(QWidget *Widget, QPoint Pos, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    // The buttons pressed before are held.
    QWindow *window = windowOf(Widget);
    if (!window)
        return;
    QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, Modifiers, Widget->mapTo(Widget->window(), Pos));
    RaiseEventError();
}

// The click of a test that names only the control.
inline void clickControl(QWidget *Control)
{
    ASSERT_NE(Control, nullptr);
    click(Control);
}

// Answers the next file dialog as the user does: types Name into its file name box and
// presses Enter; when a save would replace an existing file, the dialog's own overwrite
// question is answered Yes.
inline void typeIntoFileDialog(const QString &Name)
{
    whenModalShows<QFileDialog>([Name](QFileDialog *dialog) {
        if (QFileInfo::exists(Name) && dialog->acceptMode() == QFileDialog::AcceptSave)
            whenModalShows<QMessageBox>([](QMessageBox *box) { clickControl(box->button(QMessageBox::Yes)); });
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(activateWindow(dialog));
        edit->setFocus();
        edit->selectAll();
        typeTextTo(dialog, Name);
        keyTo(dialog, Qt::Key_Return);
    });
}

// Brings every tab page that holds Control to the front by a click on its tab, outermost
// first, as the user turns to a page before using a control on it.
inline void showPageOf(QWidget *Control)
{
    QList<QPair<QTabWidget *, int>> pages;
    for (QWidget *w = Control; w && !w->isWindow(); w = w->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget()))
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                pages.prepend({tabs, tabs->indexOf(w)});
    for (const auto &[tabs, page] : pages) {
        if (tabs->currentIndex() == page)
            continue;
        click(tabs->tabBar(), tabs->tabBar()->tabRect(page).center());
        if (tabs->currentIndex() != page) {
            ADD_FAILURE() << "the tab " << tabs->tabText(page).toStdString() << " did not take the click";
            return;
        }
        // A page shown for the first time lays its controls out from the event loop.
        QCoreApplication::processEvents();
    }
}

// Picks It in List, its window shown active, as the user does: a click on the item leaves it
// the one selected and the list with the focus.
inline bool pickRow(QTreeWidget *List, QTreeWidgetItem *It)
{
    showPageOf(List);
    // A click on an item selected already would start editing its caption.
    List->clearSelection();
    List->scrollToItem(It);
    // The row's part in view: a row wider than the list reaches past its right edge.
    click(List->viewport(), List->visualItemRect(It).intersected(List->viewport()->rect()).center());
    return It->isSelected() && QApplication::focusWidget() == List;
}

// A key the user presses while the program is busy: it reaches the window (or the window
// that holds it) through Qt's dispatch once the program next looks at its events.
inline void keyToSoon(QWidget *Window, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    if (!Window) {
        ADD_FAILURE() << "the key names no window";
        return;
    }
    QTimer::singleShot(0, Window, [Window, Key, Modifiers] { QTest::keyClick(windowOf(Window), Key, Modifiers); });
}

} // namespace testsupport
