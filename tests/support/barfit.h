// Whether a window's command bars show all they hold: a bar whose items do not fit shows
// its overflow arrow and hides the rest behind it.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace testsupport {

// The names of Window's shown bars whose overflow arrow shows, after the pending layouts.
inline QStringList OverflowingBars(QWidget *Window)
{
    QApplication::processEvents();
    QStringList names;
    for (QToolBar *bar : Window->findChildren<QToolBar *>()) {
        if (!bar->isVisibleTo(Window))
            continue;
        const auto *arrow = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"),
                                                          Qt::FindDirectChildrenOnly);
        if (arrow && arrow->isVisibleTo(Window))
            names << bar->objectName();
    }
    return names;
}

} // namespace testsupport
