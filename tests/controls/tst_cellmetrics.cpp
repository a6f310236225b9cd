// One line of text in a cell: the width bound the grids size their first columns by, and
// the mark a value that does not show whole ends in.
#include "controls/cellmetrics.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Qt::StringLiterals;

// The cell as a grid draws it, margins of 2 and 3, black on white.
QImage drawCell(const QFont &font, const QRect &cell, const QString &text, Qt::Alignment alignment, bool markCut)
{
    QImage image(cell.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    DrawCellLine(painter, cell, text, alignment, 2, 3, markCut);
    return image;
}

// The bound is never below the shaped width (a column sized by it shows the whole value),
// and for the values a grid measures so (numbers, dates, times) it is that width.
TEST(CellMetrics, TheWidthBoundIsNeverBelowTheShapedWidth)
{
    const struct {
        const char *what;
        QString text;
        bool exact; // digits and signs: the bound is the width itself
    } cases[] = {
        {"digits", u"12345678901234567890.123456"_s, true},
        {"a date BC", u"4713-01-01 BC"_s, false},
        {"a time stamp with its zone", u"2024/02/29 23:59:59.123456+09"_s, true},
        {"kerning pairs", u"AVAWAY To Ty"_s, false},
        {"Japanese", u"日本語のテキスト"_s, false},
        {"half-width kana", u"ｶﾀｶﾅ"_s, false},
        {"a combining accent", u"e\u0301te\u0301"_s, false},
        {"Arabic, shaped", u"مرحبا بالعالم"_s, false},
        {"an emoji", u"a\U0001F600b"_s, false},
    };
    for (const QFont &font : {QApplication::font(), QFont(u"Monospace"_s, 13)}) {
        const QFontMetricsF metrics(font);
        for (const auto &c : cases) {
            const qreal shaped = metrics.horizontalAdvance(c.text);
            const qreal bound = CellTextWidthBound(font, c.text);
            EXPECT_GE(bound + 0.01, shaped) << c.what;
            if (c.exact) {
                EXPECT_NEAR(bound, shaped, 0.01) << c.what;
            }
        }
    }
}

// A text that shows whole is drawn as it always was; one cut at the cell's edge, or of
// several lines, ends in the mark.
TEST(CellMetrics, AValueThatDoesNotShowWholeEndsInAMark)
{
    const struct {
        const char *what;
        QString text;
        int cellWidth;
        Qt::Alignment alignment;
        bool marked;
    } cases[] = {
        {"a short text", u"short"_s, 200, Qt::AlignLeft, false},
        {"a text cut at the edge", u"a text much longer than its cell"_s, 60, Qt::AlignLeft, true},
        {"a long text from a long value", QString(3000, u'x'), 120, Qt::AlignLeft, true},
        {"a text of two lines", u"a\nb"_s, 200, Qt::AlignLeft, true},
        {"a text of two lines, CR", u"a\rb"_s, 200, Qt::AlignLeft, true},
        {"a number that fits", u"-12345.5"_s, 200, Qt::AlignRight, false},
        {"a number cut", u"-12345678901234567890.123456"_s, 60, Qt::AlignRight, true},
        {"Japanese that fits", u"日本語"_s, 200, Qt::AlignLeft, false},
        {"Japanese cut", u"日本語のとても長いテキストです"_s, 60, Qt::AlignLeft, true},
        {"a text exactly as wide as the room", u"iiii"_s, 0, Qt::AlignLeft, false},
    };
    const QFont font = QApplication::font();
    for (const auto &c : cases) {
        // Room for the text and the left margin of 2 and nothing more.
        const int width = c.cellWidth > 0 ? c.cellWidth : int(std::ceil(QFontMetricsF(font).horizontalAdvance(c.text))) + 2;
        const QRect cell(0, 0, width, 20);
        const auto draw = [&](bool markCut) { return drawCell(font, cell, c.text, c.alignment, markCut); };
        EXPECT_EQ(draw(true) != draw(false), c.marked) << c.what;
    }
}

// A value cut at the cell's edge shows the same stretch as the whole line would, whatever
// its characters do to their neighbours: reorder them (a right-to-left override or
// isolate), join or compose with them (combining marks, joiners, voiced kana marks).
TEST(CellMetrics, ACutValueShowsWhatTheWholeLineShowsThere)
{
    const auto times = [](const QString &piece, int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += piece + QString::number(i % 10);
        return text;
    };
    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"a right-to-left override", u"\u202E"_s + times(u"abc"_s, 300)},
        {"a right-to-left isolate", u"\u2067"_s + times(u"abc"_s, 300) + u"\u2069"_s},
        {"a right-to-left mark", times(u"ab\u200F"_s, 300)},
        {"combining accents", times(u"e\u0301\u0301\u0301"_s, 300)},
        {"combining marks for symbols", times(u"x\u20DD"_s, 300)},
        {"voiced kana marks", times(u"か\u3099"_s, 300)},
        {"conjoining jamo", times(u"\u1100\u1161\uD7B0"_s, 300)},
    };
    const QFont font = QApplication::font();
    const QRect cell(0, 0, 160, 20);
    for (const auto &c : cases) {
        const auto draw = [&](bool markCut) { return drawCell(font, cell, c.text, Qt::AlignLeft, markCut); };
        // Left of the mark, the cut line and the whole one drawn and clipped are one picture.
        const int markRoom = int(std::ceil(QFontMetricsF(font).horizontalAdvance(u"\u2026"_s))) + 4;
        const QRect left(0, 0, cell.width() - markRoom, cell.height());
        EXPECT_TRUE(draw(true).copy(left) == draw(false).copy(left)) << c.what;
    }
}

} // namespace
