// The main menu bar: the items on the bar filled with the tool bars' colour, and the
// fill behind the Help menu that runs on to the end of the bar.
#include "core/ktmenubar.h"

#include "core/fmain.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStyleOptionMenuItem>

TktMenuBar::TktMenuBar(QWidget *parent)
    : QMenuBar(parent), m_color(palette().color(QPalette::Window))
{
}

void TktMenuBar::SetItemColor(const QColor &color)
{
    m_color = color;
    update();
}

QRect TktMenuBar::ExtendedFill() const
{
    QAction *last = nullptr;
    for (QAction *a : actions())
        if (a->isVisible() && !actionGeometry(a).isEmpty())
            last = a;
    if (!last || last->text() != QStringLiteral("ヘルプ(&H)"))
        return QRect();
    const QRect item = actionGeometry(last);
    int right = width() - 5;
    // A maximized child puts its caption buttons on the bar; leave them room.
    if (frmMain) {
        if (QMdiSubWindow *sub = frmMain->mdiArea->activeSubWindow(); sub && sub->isMaximized())
            right -= 60;
    }
    return right > item.left() ? QRect(item.left(), 0, right - item.left(), height()) : item;
}

void TktMenuBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionMenuItem empty;
    empty.initFrom(this);
    empty.state = QStyle::State_None;
    empty.menuItemType = QStyleOptionMenuItem::EmptyArea;
    empty.checkType = QStyleOptionMenuItem::NotCheckable;
    empty.rect = rect();
    empty.menuRect = rect();
    style()->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &p, this);
    p.fillRect(ExtendedFill(), m_color);
    for (QAction *a : actions()) {
        const QRect r = actionGeometry(a);
        if (r.isEmpty() || !a->isVisible())
            continue;
        QStyleOptionMenuItem opt;
        initStyleOption(&opt, a);
        opt.rect = r;
        if (!(opt.state & (QStyle::State_Selected | QStyle::State_Sunken))) {
            p.fillRect(r, m_color);
            opt.palette.setColor(QPalette::Window, m_color);
            opt.palette.setColor(QPalette::Button, m_color);
        }
        p.setClipRect(r);
        style()->drawControl(QStyle::CE_MenuBarItem, &opt, &p, this);
        p.setClipping(false);
    }
}
