// Row heights and text placement of the grids and lists, from the font's own metrics.
#include "controls/cellmetrics.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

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

// The advances of single characters in one font, measured as they are first asked for.
struct TAdvances {
    explicit TAdvances(const QFont &Font) : font(Font), metrics(Font) { ascii.fill(-1); }
    QFont font;
    QFontMetricsF metrics;
    std::array<qreal, 128> ascii;
    QHash<char16_t, qreal> others;

    qreal of(char16_t c)
    {
        if (c < 128) {
            if (ascii[c] < 0)
                ascii[c] = metrics.horizontalAdvance(QChar(c));
            return ascii[c];
        }
        auto known = others.constFind(c);
        if (known == others.cend())
            known = others.insert(c, metrics.horizontalAdvance(QChar(c)));
        return *known;
    }
};

TAdvances &advancesOf(const QFont &Font)
{
    // The few fonts of the grids on screen, the one asked for last in front.
    thread_local std::vector<std::unique_ptr<TAdvances>> fonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i]->font == Font) {
            std::rotate(fonts.begin(), fonts.begin() + qsizetype(i), fonts.begin() + qsizetype(i) + 1);
            return *fonts.front();
        }
    }
    fonts.insert(fonts.begin(), std::make_unique<TAdvances>(Font));
    if (fonts.size() > 4)
        fonts.pop_back();
    return *fonts.front();
}

// A character whose own advance is its width in a line: it neither joins, reorders nor
// composes with its neighbours (Latin, Greek, Cyrillic, the punctuation and symbol
// blocks, kana and the CJK ideographs, Hangul syllables, the full-width forms). Control
// characters, combining marks, joiners, the marks and overrides of direction, and the
// scripts that are shaped are drawn as the shaper decides.
bool isPlainChar(char16_t c)
{
    struct Range {
        char16_t first;
        char16_t last;
    };
    // Inside the plain blocks below, what is not.
    static constexpr Range kNotPlain[] = {
        {0x007F, 0x009F}, // controls
        {0x00AD, 0x00AD}, // soft hyphen
        {0x0300, 0x036F}, // combining diacritical marks
        {0x0483, 0x0489}, // Cyrillic combining marks
        {0x200B, 0x200F}, // zero-width space and joiners, direction marks
        {0x2028, 0x202E}, // separators, direction embeddings and overrides
        {0x2060, 0x206F}, // invisible operators, direction isolates
        {0x20D0, 0x20FF}, // combining marks for symbols
        {0x2CEF, 0x2CF1}, // Coptic combining marks
        {0x2D7F, 0x2D7F}, // Tifinagh joiner
        {0x2DE0, 0x2DFF}, // Cyrillic combining letters
        {0x302A, 0x302F}, // ideographic tone marks
        {0x3099, 0x309A}, // combining voiced kana marks
        {0xA640, 0xA6FF}, // Cyrillic and Bamum with combining marks
        {0xA800, 0xABFF}, // shaped scripts of South and South East Asia
        {0xD7B0, 0xD7FF}, // conjoining jamo
    };
    const bool block = (c >= 0x20 && c < 0x0590) || (c >= 0x2000 && c < 0xD800) || (c >= 0xF900 && c < 0xFB1D)
        || (c >= 0xFE30 && c < 0xFE70) || (c >= 0xFF00 && c < 0xFFF0);
    if (!block)
        return false;
    if (c < 0x7F)
        return true;
    for (const Range &r : kNotPlain)
        if (c >= r.first && c <= r.last)
            return false;
    return true;
}

// Whether Line, drawn from the left, is wider than Room. Width is what it takes (a bound
// when it fits); a line that does not fit is shortened to a beginning that still fills
// the room, so that no more of it is shaped than shows.
bool cutLine(const QFont &Font, QString &Line, qreal Room, qreal &Width)
{
    TAdvances &advances = advancesOf(Font);
    // A beginning this much wider than the room by its bound is wider than the room shaped
    // too: kerning takes far less.
    const qreal surelyWider = Room * 1.25 + 16;
    qreal bound = 0;
    qsizetype end = 0;
    for (; end < Line.size() && bound <= surelyWider; ++end) {
        const char16_t c = Line[end].unicode();
        if (!isPlainChar(c)) {
            Width = advances.metrics.horizontalAdvance(Line);
            return Width > Room;
        }
        bound += advances.of(c);
    }
    Width = bound;
    if (bound <= Room)
        return false;
    if (bound > surelyWider) {
        Line.truncate(end);
        return true;
    }
    // Just wider by its bound: shaped, it may still fit.
    Width = advances.metrics.horizontalAdvance(Line);
    return Width > Room;
}

} // namespace

qreal CellTextWidthBound(const QFont &Font, QStringView Text)
{
    TAdvances &advances = advancesOf(Font);
    qreal width = 0;
    for (const QChar ch : Text) {
        if (!isPlainChar(ch.unicode()))
            return advances.metrics.horizontalAdvance(Text.toString());
        width += advances.of(ch.unicode());
    }
    return width;
}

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
                  int Right, bool MarkCut)
{
    qsizetype eol = 0;
    while (eol < Text.size() && Text[eol] != u'\n' && Text[eol] != u'\r')
        ++eol;
    const bool moreLines = MarkCut && eol < Text.size();
    QString shown = Text.left(eol);
    const QFont &font = Painter.font();
    const qreal markWidth = MarkCut ? advancesOf(font).of(u'\u2026') : 0;
    // A text that starts at the left margin shows whole up to the cell's edge.
    const qreal room = Cell.width() - Left;
    qreal x = Cell.left() + Left;
    qreal width = 0;
    bool cut = false;
    if (Horizontal & (Qt::AlignRight | Qt::AlignTrailing | Qt::AlignHCenter)) {
        // A text wider than the room between the margins starts at the left one whatever its
        // alignment: the cut tail of a right-aligned number would pass for a smaller number.
        width = QFontMetricsF(font).horizontalAdvance(shown);
        const qreal taken = width + (moreLines ? markWidth + 1 : 0);
        if (taken <= Cell.width() - Left - Right)
            x = Horizontal & Qt::AlignHCenter ? Cell.left() + (Cell.width() - taken) / 2
                                              : Cell.right() + 1 - Right - taken;
        else
            cut = MarkCut && width > room;
    } else if (MarkCut) {
        cut = cutLine(font, shown, room, width);
    }
    Painter.save();
    Painter.setClipRect(Cell, Qt::IntersectClip);
    qreal markX = 0;
    if (cut || moreLines) {
        const qreal last = Cell.right() + 1 - markWidth - 1;
        markX = cut ? last : std::min(x + width + 1, last);
        if (markX < x + width)
            Painter.setClipRect(QRectF(Cell.left(), Cell.top(), markX - Cell.left(), Cell.height()), Qt::IntersectClip);
    }
    const qreal baseline = Cell.top() + CellTextTop + CellLineAscent(font);
    Painter.drawText(QPointF(x, baseline), shown);
    Painter.restore();
    if (cut || moreLines) {
        // Faint, so that it does not read as part of the value.
        Painter.save();
        Painter.setClipRect(Cell, Qt::IntersectClip);
        QColor faint = Painter.pen().color();
        faint.setAlphaF(faint.alphaF() * 0.55);
        Painter.setPen(faint);
        Painter.drawText(QPointF(markX, baseline), QStringLiteral("\u2026"));
        Painter.restore();
    }
}
