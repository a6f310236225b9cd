// Where a text's ink lies in a picture of a widget, and how tall its ink is when nothing
// cuts it: the tests of the grids' and lists' row heights compare the two.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>

namespace testsupport {

// The first and last rows of device pixels holding ink (a pixel darker than mid-grey,
// as text is and grid lines are not) inside Area (in device pixels).
struct InkRows {
    int top = -1;
    int bottom = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

inline InkRows inkRows(const QImage &Image, const QRect &Area)
{
    InkRows rows;
    const QRect area = Area & Image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(Image.pixel(x, y)) < 96) {
                if (rows.top < 0)
                    rows.top = y;
                rows.bottom = y;
                break;
            }
    return rows;
}

// The ink height of Text in Font, drawn in black with room all round, at Ratio.
inline int freeInkHeight(const QFont &Font, const QString &Text, qreal Ratio)
{
    QImage image(QSize(1200, 300) * Ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(Ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(Font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(10, 150), Text);
    painter.end();
    return inkRows(image, image.rect()).height();
}

// The widget as it paints itself at Ratio, on white.
inline QImage picture(QWidget &Widget, qreal Ratio)
{
    QImage image(Widget.size() * Ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(Ratio);
    image.fill(Qt::white);
    Widget.render(&image);
    return image;
}

// A rectangle of Widget's coordinates (or of a child's, mapped by the caller) in device
// pixels at Ratio.
inline QRect devicePixels(const QRect &Rect, qreal Ratio)
{
    return QRect(QPoint(int(Rect.left() * Ratio), int(Rect.top() * Ratio)),
                 QSize(int(Rect.width() * Ratio), int(Rect.height() * Ratio)));
}

} // namespace testsupport
