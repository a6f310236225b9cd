// Process-wide editor resources. The glyphs and cursors are drawn here rather than
// loaded, so the program carries no picture files for them.
#include "editor/edtres.h"

#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <functional>

namespace {

// Registered cursors are built when first shown, so that numbering them needs no screen.
QMap<int, std::function<QCursor()>>& RegisteredCursors()
{
    static QMap<int, std::function<QCursor()>> cursors;
    return cursors;
}

// The two shapes mirror each other about x = 8: (5, 13) in one is (11, 13) in the other. The tip
// moves from (1, 1) to (15, 1), and the hot spots given in crDragSelCopy and crRightArrow must
// stay on it.
QPixmap ArrowPixmap(bool copy)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The left-margin arrow points up and to the right, the mirror of the usual arrow.
    const QPolygonF arrow = copy ? QPolygonF({{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}})
                                 : QPolygonF({{15, 1}, {15, 17}, {11, 13}, {8, 20}, {6, 19}, {9, 12}, {4, 12}});
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    if (copy) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(14, 18, 10, 10);
        // The strokes cross at (19, 23), the centre of the box from (14, 18) to (24, 28), and form
        // a plus sign.
        p.drawLine(19, 20, 19, 26);
        p.drawLine(16, 23, 22, 23);
    }
    return pixmap;
}

TCursor RegisterCursor(std::function<QCursor()> cursor)
{
    const int index = FindFreeCursorIndex();
    RegisteredCursors().insert(index, cursor);
    return static_cast<TCursor>(index);
}

// Pixels are compared with the key colour as whole ARGB values, so an antialiased edge blended
// with the key stays opaque. Nothing that should remain visible may be drawn in exactly that
// colour.
QImage Glyph(int width, int height, QRgb transparent, const std::function<void(QPainter&)>& draw)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(transparent);
    QPainter p(&image);
    draw(p);
    p.end();
    // The colour the glyph was laid on stands for transparency.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.pixel(x, y) == transparent)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

} // namespace

QCursor ScreenCursor(TCursor number)
{
    switch (number) {
    case 0: return QCursor(Qt::ArrowCursor);
    case -4: return QCursor(Qt::IBeamCursor);
    case -12: return QCursor(Qt::DragMoveCursor);
    default: break;
    }
    // The stored function runs at each call, so the cursor is drawn afresh; an unregistered number
    // falls back to the plain arrow.
    const auto it = RegisteredCursors().constFind(number);
    return it == RegisteredCursors().constEnd() ? QCursor(Qt::ArrowCursor) : (*it)();
}

int FindFreeCursorIndex()
{
    // 32767 is the largest TCursor. A number is taken only once it is in the map, so two calls
    // with no insert between them return the same one.
    for (int i = 1; i <= 32767; ++i)
        if (!RegisteredCursors().contains(i))
            return i;
    return -1;
}

TCursor crRightArrow()
{
    static const TCursor number = RegisterCursor([] { return QCursor(ArrowPixmap(false), 15, 1); });
    return number;
}

TCursor crDragSelCopy()
{
    static const TCursor number = [] {
        // Registering the right arrow first gives it the lower number whichever cursor is asked
        // for first: 1 and 2 if the map was empty.
        crRightArrow();
        return RegisterCursor([] { return QCursor(ArrowPixmap(true), 1, 1); });
    }();
    return number;
}

const QList<QImage>& DefaultDigitImages()
{
    static const QList<QImage> images = [] {
        QList<QImage> list;
        for (int digit = 0; digit <= 9; ++digit)
            list.append(Glyph(8, 11, qRgb(255, 0, 0), [digit](QPainter& p) {
                p.fillRect(0, 0, 8, 11, QColor(0, 0, 128));
                QFont font;
                // A size in pixels, not points, keeps the digit's height independent of the screen
                // resolution.
                font.setPixelSize(10);
                font.setBold(true);
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(QRect(0, 0, 8, 11), Qt::AlignCenter, QString::number(digit));
            }));
        return list;
    }();
    return images;
}

const QList<QImage>& DefaultMarkImages()
{
    static const QList<QImage> images = [] {
        static const QColor kColors[] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::darkMagenta, Qt::darkCyan, Qt::darkYellow};
        QList<QImage> list;
        for (const QColor& color : kColors)
            list.append(Glyph(11, 11, qRgb(255, 255, 255), [color](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::black);
                p.setBrush(color);
                // The corners outside the circle keep the white key colour and so become
                // transparent.
                p.drawEllipse(QRectF(1, 1, 9, 9));
            }));
        return list;
    }();
    return images;
}

// The width is at least 1 because a QImage of zero width is null and cannot be painted on. The
// pixels are undefined until Paint has run.
TDotLineItem::TDotLineItem(TColor color, TColor bkColor, int width)
    : FColor(color), FBkColor(bkColor), FLine(std::max(width, 1), 1, QImage::Format_RGB32)
{
}

void TDotLineItem::Paint()
{
    QPainter painter(&FLine);
    DrawDotLine(painter, 0, 0, FLine.width(), FColor, FBkColor);
}

// A miss paints a line as wide as the primary screen is at that moment, or 4096 without a screen,
// and the item keeps that width. The returned reference survives later additions, since growing
// the vector moves only the pointers and not the items.
const QImage& TDotLineCollection::LineBitmap(TColor color, TColor bkColor)
{
    for (const auto& item : FItems)
        if (item->Equal(color, bkColor))
            return item->Line();
    const QScreen* screen = QGuiApplication::primaryScreen();
    FItems.push_back(std::make_unique<TDotLineItem>(color, bkColor, screen ? screen->size().width() : 4096));
    FItems.back()->Paint();
    return FItems.back()->Line();
}

TDotLineCollection& DotLineCollection()
{
    static TDotLineCollection collection;
    return collection;
}

// Every second pixel is set, counted from x: x = 10 and width = 5 give dots at 10, 12 and 14.
void DrawDotLine(QPainter& painter, int x, int y, int width, TColor color, TColor bkColor)
{
    painter.fillRect(x, y, width, 1, ColorToQColor(bkColor));
    painter.setPen(ColorToQColor(color));
    for (int i = 0; i < width; i += 2)
        painter.drawPoint(x + i, y);
}

void DrawDottedLine(QPainter& painter, int x1, int y, int x2, TColor color, TColor bkColor)
{
    const QImage& line = DotLineCollection().LineBitmap(color, bkColor);
    // Both ends are included, so x1 = 10 and x2 = 14 copy 5 pixels. Copying from column 0 makes
    // the pattern start with a dot at x1.
    painter.drawImage(QRect(x1, y, x2 - x1 + 1, 1), line, QRect(0, 0, x2 - x1 + 1, 1));
}
