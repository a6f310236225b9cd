// Where windows open: one rule for the frame, its work windows and every dialog.
#include "core/ktplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

QRect FitInside(const QRect &Rect, const QRect &Area)
{
    if (!Area.isValid())
        return Rect;
    const QSize size = Rect.size().boundedTo(Area.size());
    const int x = std::clamp(Rect.x(), Area.left(), Area.right() + 1 - size.width());
    const int y = std::clamp(Rect.y(), Area.top(), Area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

QRect AvailableArea(const QWidget &Window)
{
    const QScreen *screen = Window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize FirstFrameSize(const QRect &Area)
{
    // A frame of the old fixed size looks lost on a large screen and does not fit a
    // small one: it takes most of the screen, and never less than it used to where the
    // screen has room for that.
    const QSize usual(1024, 720);
    const QSize share(Area.width() * 4 / 5, Area.height() * 17 / 20);
    return share.expandedTo(usual).boundedTo(Area.size());
}

namespace {

// The caption and borders around a window's client area. Before its first showing a
// window knows no frame yet: the style's caption height stands for it.
QMargins decoration(const QWidget &Window)
{
    if (Window.isVisible()) {
        const QRect outer = Window.frameGeometry(), inner = Window.geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    }
    return QMargins(0, Window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
}

} // namespace

void KeepInsideScreen(QWidget &Window)
{
    if (Window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect area = AvailableArea(Window);
    if (!area.isValid())
        return;
    const QMargins m = decoration(Window);
    const QRect outer = QRect(Window.pos(), Window.size().grownBy(m));
    const QRect fitted = FitInside(outer, area);
    const QSize inner = fitted.size().shrunkBy(m).expandedTo(Window.minimumSize());
    if (inner != Window.size())
        Window.resize(inner);
    // A window larger than the screen even at its minimum keeps its caption in reach.
    const QRect placed = FitInside(QRect(fitted.topLeft(), inner.grownBy(m)), area);
    if (placed.topLeft() != Window.pos())
        Window.move(placed.topLeft());
}

void KeepInsideWorkArea(QWidget &SubWindow)
{
    const QWidget *viewport = SubWindow.parentWidget();
    if (!viewport || SubWindow.isMaximized() || SubWindow.isMinimized())
        return;
    const QRect area = viewport->rect();
    if (area.isEmpty())
        return;
    const QRect fitted = FitInside(SubWindow.geometry(), area);
    const QSize size = fitted.size().expandedTo(SubWindow.minimumSize());
    SubWindow.setGeometry(QRect(FitInside(QRect(fitted.topLeft(), size), area).topLeft(), size));
}
