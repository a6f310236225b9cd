// Row heights and text placement of the grids and lists, from the font's own metrics.
#include "controls/cellmetrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRect>

#include <cmath>

namespace {

struct TLine {
    int ascent = 0;
    int descent = 0;
};

TLine lineOf(const QFont &Font)
{
    // The last font asked for: a grid asks for the same font for every cell it paints.
    thread_local QFont lastFont;
    thread_local TLine lastLine;
    thread_local bool known = false;
    if (known && Font == lastFont)
        return lastLine;
    // Fractional metrics rounded up: at a device pixel ratio of 2 a half pixel of the
    // descent is a whole row of device pixels.
    const QFontMetricsF metrics(Font);
    lastLine = {int(std::ceil(metrics.ascent())), int(std::ceil(metrics.descent()))};
    lastFont = Font;
    known = true;
    return lastLine;
}

} // namespace

int CellLineHeight(const QFont &Font)
{
    const TLine line = lineOf(Font);
    return line.ascent + line.descent;
}

int CellLineAscent(const QFont &Font)
{
    return lineOf(Font).ascent;
}

int CellRowHeight(const QFont &Font, int Padding, int MinHeight)
{
    return std::max(MinHeight, CellLineHeight(Font) + Padding);
}

void DrawCellLine(QPainter &Painter, const QRect &Cell, const QString &Text, Qt::Alignment Horizontal, int Left,
                  int Right)
{
    QString shown = Text;
    if (const qsizetype eol = shown.indexOf(u'\n'); eol >= 0)
        shown.truncate(eol);
    if (shown.endsWith(u'\r'))
        shown.chop(1);
    const QFont &font = Painter.font();
    qreal x = Cell.left() + Left;
    // A text wider than the room between the margins starts at the left one whatever its
    // alignment: the cut tail of a right-aligned number would pass for a smaller number.
    if (Horizontal & (Qt::AlignRight | Qt::AlignTrailing | Qt::AlignHCenter)) {
        const qreal width = QFontMetricsF(font).horizontalAdvance(shown);
        if (width <= Cell.width() - Left - Right)
            x = Horizontal & Qt::AlignHCenter ? Cell.left() + (Cell.width() - width) / 2
                                              : Cell.right() + 1 - Right - width;
    }
    Painter.save();
    Painter.setClipRect(Cell, Qt::IntersectClip);
    Painter.drawText(QPointF(x, Cell.top() + CellTextTop + CellLineAscent(font)), shown);
    Painter.restore();
}
