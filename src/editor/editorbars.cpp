// The three bars around the text: the row-mark bar at the far left, the line-number bar
// beside it and the column ruler along the top. Gauge, digits, edges and the corner are
// rendered once into pictures as wide as the screen, so painting a bar or moving the
// ruler's caret mark is a copy of pixels.
#include "editor/editor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

// The ruler digits, 4 × 7 pixels each ("1" fits in 3), one row of bits per line.
constexpr quint8 kDigitRows[10][7] = {
    {0b0110, 0b1001, 0b1001, 0b1001, 0b1001, 0b1001, 0b0110}, // 0
    {0b0100, 0b1100, 0b0100, 0b0100, 0b0100, 0b0100, 0b1110}, // 1
    {0b0110, 0b1001, 0b0001, 0b0010, 0b0100, 0b1000, 0b1111}, // 2
    {0b1110, 0b0001, 0b0001, 0b0110, 0b0001, 0b0001, 0b1110}, // 3
    {0b0010, 0b0110, 0b1010, 0b1010, 0b1111, 0b0010, 0b0010}, // 4
    {0b1111, 0b1000, 0b1110, 0b0001, 0b0001, 0b1001, 0b0110}, // 5
    {0b0110, 0b1000, 0b1000, 0b1110, 0b1001, 0b1001, 0b0110}, // 6
    {0b1111, 0b0001, 0b0010, 0b0010, 0b0100, 0b0100, 0b0100}, // 7
    {0b0110, 0b1001, 0b1001, 0b0110, 0b1001, 0b1001, 0b0110}, // 8
    {0b0110, 0b1001, 0b1001, 0b0111, 0b0001, 0b0001, 0b0110}, // 9
};

// ColouredDigits compares whole pixels with kSet, so the mask has to hold this exact opaque black;
// in a Format_RGB32 image the alpha byte always reads back as 0xFF.
constexpr QRgb kSet = 0xFF000000;
constexpr QRgb kClear = 0xFFFFFFFF;
constexpr TColor kEdgeGray = 0x808080;

// Falls back to 1024 pixels when there is no primary screen, so the pictures sized from it still
// get a usable width.
int ScreenWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size().width() : 1024;
}

// Divides by ten until one digit is left: 1234 passes through 123, 12 and 1 and gives 4. Zero and
// negative values give 1.
int DigitCount(int value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Paints the mask's digits in fg on bg.
QImage ColouredDigits(const QImage& mask, const QColor& fg, const QColor& bg)
{
    QImage image(mask.size(), QImage::Format_RGB32);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            image.setPixel(x, y, mask.pixel(x, y) == kSet ? fg.rgb() : bg.rgb());
    return image;
}

} // namespace

// ---- Geometry ------------------------------------------------------------------------------

void TEditor::UpdateImagebarWidth()
{
    const TEditorImagebar* bar = Imagebar();
    // Digit marks and the other marks have a column each, side by side, which is why both widths
    // are added. PaintImagebar places its pictures by the same sum.
    FImagebarWidth = bar->Visible() ? bar->LeftMargin() + bar->DigitWidth() + bar->MarkWidth() + bar->RightMargin() : 0;
}

// Works out how many digits the widest number needs, at least Column() and at most 8, and returns
// whether that differs from the stored count. With 100 rows numbered by row from one, the last
// ending in raEof, largest goes from 99 to 100 and three digits are needed.
bool TEditor::UpdateLeftbarColumn()
{
    const TEditorLeftbar* bar = Leftbar();
    int digits = bar->Column();
    if (bar->Visible() && bar->ShowNumber()) {
        const int last = ListCount() - 1;
        int largest = bar->ShowNumberMode() == nmLine ? RowToLines(std::max(last, 0)) : last;
        // A last row that ends in a break is followed by one more numbered row, the one
        // LeftbarNumberText allows at row == count.
        if (ListRow(last) != raEof)
            ++largest;
        if (!bar->ZeroBase())
            ++largest;
        digits = std::min(8, std::max(bar->Column(), DigitCount(std::max(largest, 0))));
    }
    const bool changed = digits != FLeftbarColumn;
    FLeftbarColumn = digits;
    return changed;
}

// Uses FLeftbarColumn, so UpdateLeftbarColumn has to run first when the text or the numbering has
// changed. The extra 2 pixels hold the FLeftbarEdge picture.
void TEditor::UpdateLeftbarWidth()
{
    const TEditorLeftbar* bar = Leftbar();
    FLeftbarWidth = bar->Visible() ? bar->LeftMargin() + FLeftbarColumn * ColWidth() + bar->RightMargin() + 2 : 0;
}

// The edge takes two pixel lines at the bottom where the plain ruler has one, hence 11 against 10.
void TEditor::UpdateRulerHeight()
{
    FRulerHeight = Ruler()->Visible() ? (Ruler()->Edge() ? 11 : 10) : 0;
}

// Rounds up to whole gauge periods with room to spare, because PaintRuler copies from an offset of
// up to one period less a column. With a range of 10, columns of 8 pixels and a 1920 pixel screen,
// the period is 80 and the width 80 * (24 + 2) = 2080, enough for the largest offset of 72 plus
// 1920.
int TEditor::RulerBitmapWidth() const
{
    const int period = std::max(Ruler()->GaugeRange() * ColWidth(), 1);
    return period * (std::max(ScreenWidth(), viewport()->width()) / period + 2);
}

// ---- Pictures --------------------------------------------------------------------------------

void TEditor::InitRulerDigitMask()
{
    // Bit 0b1000 is the leftmost pixel of a digit. Rows are stored one line down, so the top line
    // of the mask stays clear.
    FRulerDigitMask = QImage(56, FRulerDigitHeight, QImage::Format_RGB32);
    FRulerDigitMask.fill(kClear);
    for (int d = 0; d < 10; ++d)
        for (int row = 0; row < 7; ++row)
            for (int bit = 0; bit < 4; ++bit)
                if (kDigitRows[d][row] & (0b1000 >> bit))
                    FRulerDigitMask.setPixel(d * FRulerDigitWidth + bit, row + 1, kSet);
}

// Colours the mask twice: once for the plain ruler, and once with the ruler's background colour as
// ink on the mark colour, for the column under the caret. InitRulerDigitMask must have run before.
void TEditor::InitRulerDigits()
{
    const TEditorRuler* ruler = Ruler();
    const QColor fg = Resolve(ruler->Color(), FontColor());
    const QColor bg = Resolve(ruler->BkColor(), Color());
    FRulerDigit = ColouredDigits(FRulerDigitMask, fg, bg);
    FRulerMarkDigit = ColouredDigits(FRulerDigitMask, bg, Resolve(ruler->MarkColor(), FontColor()));
}

void TEditor::InitRulerEdge()
{
    FRulerEdge = QImage(ScreenWidth(), 2, QImage::Format_RGB32);
    FRulerEdge.fill(ColorToQColor(clWhite));
    for (int x = 0; x < FRulerEdge.width(); ++x)
        FRulerEdge.setPixel(x, 1, ColorToQColor(kEdgeGray).rgb());
}

// Draws a single period of tick marks and repeats it across the picture. FRulerHeight must be up
// to date, as it sets the picture's height.
void TEditor::InitRulerGauge()
{
    const TEditorRuler* ruler = Ruler();
    const int height = std::max(FRulerHeight, 1);
    const int width = RulerBitmapWidth();
    const int range = ruler->GaugeRange();
    const int period = range * ColWidth();
    FRulerGauge = QImage(width, height, QImage::Format_RGB32);
    FRulerGauge.fill(Resolve(ruler->BkColor(), Color()));
    if (FRulerEdge.isNull())
        InitRulerEdge();
    QPainter p(&FRulerGauge);
    p.setPen(Resolve(ruler->Color(), FontColor()));
    for (int b = 0; b < range; ++b) {
        const int from = b == 0 ? 0 : b == range / 2 ? 3 : 6;
        p.drawLine(b * ColWidth(), from, b * ColWidth(), height - 2);
    }
    if (ruler->Edge())
        p.drawImage(QRect(0, height - 2, period, 2), FRulerEdge, QRect(0, 0, period, 2));
    else
        p.drawLine(0, height - 1, period - 1, height - 1);
    for (int x = period; x < width; x += period)
        p.drawImage(QRect(x, 0, period, height), FRulerGauge, QRect(0, 0, period, height));
}

// The height is kept at 1 or more because a hidden ruler has height 0, which would give null
// images. The pixels stay undefined until InitRulerBase fills them.
void TEditor::InitRulerBitmaps()
{
    const QSize size(RulerBitmapWidth(), std::max(FRulerHeight, 1));
    FRulerBase = QImage(size, QImage::Format_RGB32);
    FRulerMarkBase = QImage(size, QImage::Format_RGB32);
}

// The height comes first, since both the gauge and the bitmaps are sized from it.
void TEditor::UpdateRuler()
{
    UpdateRulerHeight();
    InitRulerDigits();
    InitRulerGauge();
    InitRulerBitmaps();
}

// Builds two strips that line up pixel for pixel: the normal ruler, and the same numbers on solid
// mark colour, from which PaintRuler cuts the caret's column.
void TEditor::InitRulerBase()
{
    const TEditorRuler* ruler = Ruler();
    if (FRulerBase.size() != FRulerGauge.size())
        InitRulerBitmaps();
    FRulerBase = FRulerGauge.copy();
    FRulerMarkBase.fill(Resolve(ruler->MarkColor(), FontColor()));
    const int range = ruler->GaugeRange();
    const int period = range * ColWidth();
    const int first = FLeftScrollWidth / std::max(ColWidth(), 1);
    // Rounds down to the start of a period, so the picture begins at or left of the first visible
    // column. With a range of 10 and first at 23, it begins at column 20 and PaintRuler skips the
    // three columns between.
    int number = range * (first / range);
    const int clearBottom = FRulerHeight - (ruler->Edge() ? 2 : 1);
    QPainter base(&FRulerBase);
    QPainter mark(&FRulerMarkBase);
    for (int k = 0; 1 + k * period < FRulerBase.width(); ++k, number += range) {
        int x = 1 + k * period;
        // The first number above 9999 is the last one written. The ticks to its right are wiped
        // first, down to but not including the bottom line or edge.
        const bool last = number > 9999;
        if (last) {
            base.fillRect(x, 0, FRulerBase.width() - x, clearBottom, Resolve(ruler->BkColor(), Color()));
            mark.fillRect(x, 0, FRulerMarkBase.width() - x, clearBottom, Resolve(ruler->MarkColor(), FontColor()));
        }
        for (const QChar digit : QString::number(number)) {
            const int d = digit.digitValue();
            // A "1" is only three pixels wide, so the next digit moves closer; its source position
            // still counts in full digit widths.
            const int width = d == 1 ? 3 : FRulerDigitWidth;
            const QRect source(d * FRulerDigitWidth, 0, width, FRulerDigitHeight);
            base.drawImage(QRect(x, 0, width, FRulerDigitHeight), FRulerDigit, source);
            mark.drawImage(QRect(x, 0, width, FRulerDigitHeight), FRulerMarkDigit, source);
            x += width;
        }
        if (last)
            break;
    }
}

// Without an edge the left pixel column takes the bar's background and vanishes, leaving a single
// line in the bar's text colour.
void TEditor::InitLeftbarEdge()
{
    const TEditorLeftbar* bar = Leftbar();
    FLeftbarEdge = QImage(2, ScreenHeight(), QImage::Format_RGB32);
    const QColor left = bar->Edge() ? ColorToQColor(clWhite) : Resolve(bar->BkColor(), Color());
    const QColor right = bar->Edge() ? ColorToQColor(kEdgeGray) : Resolve(bar->Color(), FontColor());
    for (int y = 0; y < FLeftbarEdge.height(); ++y) {
        FLeftbarEdge.setPixel(0, y, left.rgb());
        FLeftbarEdge.setPixel(1, y, right.rgb());
    }
}

// Fills the corner where the bars meet. FLeftbarEdge and FRulerEdge must exist already, and the
// bar widths and FRulerHeight must be current.
void TEditor::InitOriginBase()
{
    const int lm = LeftMargin();
    const int tm = TopMargin();
    FOriginBase = QImage(std::max(lm, 1), std::max(tm, 1), QImage::Format_RGB32);
    FOriginBase.fill(ColorToQColor(Color()));
    QPainter p(&FOriginBase);
    const TEditorLeftbar* bar = Leftbar();
    const int barEnd = (Imagebar()->Visible() ? FImagebarWidth : 0) + (bar->Visible() ? FLeftbarWidth : 0);
    const bool leftEdge = bar->Visible() && bar->Edge();
    if (leftEdge) {
        p.fillRect(0, 0, barEnd, tm, Resolve(bar->BkColor(), Color()));
        p.drawImage(barEnd - 2, 0, FLeftbarEdge, 0, 0, 2, tm);
    }
    if (Ruler()->Visible() && Ruler()->Edge()) {
        const int from = leftEdge ? barEnd : 0;
        p.fillRect(from, 0, lm - from, FRulerHeight, Resolve(Ruler()->BkColor(), Color()));
        // Starts one pixel further left so that the ruler's edge runs into the last pixel column
        // of the number bar's edge; when from is 0 that pixel is clipped.
        p.drawImage(from - 1, FRulerHeight - 2, FRulerEdge, 0, 0, lm - from + 1, 2);
    }
}

// ---- Painting ------------------------------------------------------------------------------

void TEditor::PaintRuler(QPainter& p)
{
    // The numbers depend on the horizontal scroll position, so the strips are rebuilt at each
    // paint.
    InitRulerBase();
    const int lm = LeftMargin();
    const int range = Ruler()->GaugeRange();
    const int cw = std::max(ColWidth(), 1);
    const int first = FLeftScrollWidth / cw;
    const int offset = (first % range) * cw;
    const int width = viewport()->width() - lm;
    p.drawImage(QRect(lm, 0, width, FRulerHeight), FRulerBase, QRect(offset, 0, width, FRulerHeight));
    const int col = Col();
    if (col >= first && col <= first + FColCount) {
        // The extra pixel and the width of cw - 1 leave the tick at the column's left side
        // visible. Source and target share the same shift, so the digits in the mark fall exactly
        // on those beneath.
        const int x = lm + cw * (col - first) + 1;
        const int height = FRulerHeight - 1 - (Ruler()->Edge() ? 1 : 0);
        p.drawImage(QRect(x, 0, cw - 1, height), FRulerMarkBase, QRect(offset + x - lm, 0, cw - 1, height));
    }
}

// Draws nothing itself: it asks for a repaint of one column, and PaintRuler then puts the mark
// wherever Col() is at that time. That is why EraseRulerMark can make the same call for the column
// the caret has left.
void TEditor::DrawRulerMark(int col)
{
    if (!Ruler()->Visible())
        return;
    const int cw = std::max(ColWidth(), 1);
    const int first = FLeftScrollWidth / cw;
    if (col < first || col > first + FColCount)
        return;
    viewport()->update(LeftMargin() + cw * (col - first) + 1, 0, cw - 1, FRulerHeight);
}

void TEditor::EraseRulerMark(int col)
{
    DrawRulerMark(col);
}

QString TEditor::LeftbarNumberText(int row, int line) const
{
    const TEditorLeftbar* bar = Leftbar();
    const int count = ListCount();
    // The row after the last gets a number only if the text is empty or its last row ends in a
    // break, where the caret can stand on a new, empty line.
    const bool afterFinalBreak = row == count && (count == 0 || ListRow(count - 1) != raEof);
    if (row > count || (row == count && !afterFinalBreak))
        return QString();
    int number = row;
    if (bar->ShowNumberMode() == nmLine) {
        // A row that continues a wrapped line stays blank, so a line shows its number once, on its
        // first row.
        if (row > 0 && ListRow(row - 1) == raWrapped)
            return QString();
        number = line;
    }
    if (!bar->ZeroBase())
        ++number;
    // Pads to the bar's digit count: row 6, counted from one with four digits, gives "0007" with
    // ZeroLead and three spaces and a 7 without.
    return QString::number(number).rightJustified(FLeftbarColumn, bar->ZeroLead() ? u'0' : u' ');
}

void TEditor::PaintLeftbar(QPainter& p, int first, int last)
{
    const TEditorLeftbar* bar = Leftbar();
    const int imageWidth = Imagebar()->Visible() ? FImagebarWidth : 0;
    const int edgeX = imageWidth + FLeftbarWidth - 2;
    const int tm = TopMargin();
    const int rh = RowHeight();
    p.drawImage(edgeX, tm, FLeftbarEdge, 0, 0, 2, viewport()->height() - tm);
    const TColor bk = bar->BkColor() == clNone ? Color() : bar->BkColor();
    const TColor fg = bar->Color() == clNone ? FontColor() : bar->Color();
    const int count = ListCount();
    // The line of the first row is worked out from the rows above it, so painting may
    // start at any row.
    int line = RowToLines(first);
    for (int row = first; row <= last; ++row) {
        const int y = tm + (row - TopRow()) * rh;
        const QRect cell(imageWidth, y, edgeX - imageWidth, rh);
        p.fillRect(cell, ColorToQColor(bk));
        if (bar->ShowNumber()) {
            const QString text = LeftbarNumberText(row, line);
            if (!text.isEmpty())
                DrawTextRect(p, cell, imageWidth + bar->LeftMargin(), y, text, false, fg, bk);
        }
        // Only a row ending in raCrlf moves on to the next line, so wrapped rows keep the same
        // line number. Rows past the end are not looked up.
        if (row < count && ListRow(row) == raCrlf)
            ++line;
    }
}

// Takes the two rows in either order and clips them to the view: with TopRow() at 10 and FRowCount
// at 30, rows 50 and 5 become 10 to 40.
void TEditor::InvalidateLeftbar(int a, int b)
{
    const int first = std::max(std::min(a, b), TopRow());
    const int last = std::min(std::max(a, b), TopRow() + FRowCount);
    if (first > last)
        return;
    const int imageWidth = Imagebar()->Visible() ? FImagebarWidth : 0;
    const int top = TopMargin() + (first - TopRow()) * RowHeight();
    const int bottom = TopMargin() + (last - TopRow()) * RowHeight() + FontHeight();
    viewport()->update(imageWidth, top, FLeftbarWidth, bottom - top);
}

void TEditor::LeftbarWidthChanged(int oldWidth, int newWidth)
{
    const int imageWidth = Imagebar()->Visible() ? FImagebarWidth : 0;
    // Shifts the pixels already on screen instead of repainting the text. The update below then
    // covers the wider of the two widths, so neither old digits nor the uncovered strip remain.
    if (FRedraw && newWidth != oldWidth)
        viewport()->scroll(newWidth - oldWidth, 0,
                           QRect(imageWidth, 0, viewport()->width() - imageWidth, viewport()->height()));
    viewport()->update(imageWidth, 0, std::max(newWidth, oldWidth), viewport()->height());
}

// The text row is repainted even when the mark bar is hidden; the bar's own cell only when the row
// is in view.
void TEditor::RowMarksChanged(int row)
{
    InvalidateRow(row);
    if (Imagebar()->Visible() && row >= TopRow() && row <= TopRow() + FRowCount)
        viewport()->update(0, TopMargin() + (row - TopRow()) * RowHeight(), FImagebarWidth, RowHeight());
}

// Shows at most two pictures a row: the lowest set mark of 0 to 9 and the lowest of 10 to 15. With
// marks 2, 5 and 12 set, digit 2 and picture 12 - 10 = 2 appear, and 5 is not drawn.
void TEditor::PaintImagebar(QPainter& p, int first, int last)
{
    const TEditorImagebar* bar = Imagebar();
    const TColor bk = Leftbar()->Visible() && Leftbar()->BkColor() != clNone ? Leftbar()->BkColor() : Color();
    const int tm = TopMargin();
    const int rh = RowHeight();
    for (int row = first; row <= last; ++row) {
        const int y = tm + (row - TopRow()) * rh;
        p.fillRect(0, y, FImagebarWidth, rh, ColorToQColor(bk));
        const TRowMarks marks = ListRowMarks(row);
        if (marks == 0)
            continue;
        for (int mark = 0; mark < 10; ++mark) {
            if (!(marks & RowMark(mark)))
                continue;
            // The choice is made for each mark, so a supplied list that is too short is filled up
            // with the default pictures.
            const bool own = FImageDigits && mark < FImageDigits->Images.size();
            p.drawImage(bar->LeftMargin(), y + 2, own ? FImageDigits->Images[mark] : DefaultDigitImages()[mark]);
            break;
        }
        for (int mark = 10; mark < 16; ++mark) {
            if (!(marks & RowMark(mark)))
                continue;
            const bool own = FImageMarks && mark - 10 < FImageMarks->Images.size();
            p.drawImage(bar->LeftMargin() + bar->DigitWidth(), y + 2,
                        own ? FImageMarks->Images[mark - 10] : DefaultMarkImages()[mark - 10]);
            break;
        }
    }
}
