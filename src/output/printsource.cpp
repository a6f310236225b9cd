// Source printing: wrapping with tab stops and the filling of pages, in one pass over
// the text so that a long source costs time in proportion to its length.
#include "output/printsource.h"

#include "core/ktoptions.h"
#include "editor/edtprop.h"
#include "editor/ktmemo.h"
#include "output/ktprinter.h"

#include <cmath>

namespace {

// Lays source text out on the pages of a print job. Between BeginPrint and EndPrint, PrintSource
// may run several times; it breaks each line into rows with TPrintWrapper and places their pieces
// on the job's canvas, adding a title and page number as each page is finished. This flag, shared
// by BeginPrint and PrintSource, says that the page the job starts with is still empty, so the
// first source uses it instead of adding another.
bool FirstPageUnused = false;

bool isWide(char32_t Code)
{
    // Takes everything from U+2E80 up as wide, including characters beyond the 16-bit range,
    // except the halfwidth katakana and Hangul forms at U+FF61 to U+FFDC.
    return Code >= 0x2E80 && !(Code >= 0xFF61 && Code <= 0xFFDC);
}

} // namespace

TPrintWrapper::TPrintWrapper(const QFont &Font, double Width, int TabChars)
    : FMetrics(Font), FWidth(Width)
{
    // The width of "0": a CJK font reports the wide characters' width as its average, which
    // would double every tab.
    FCharWidth = std::max(1.0, FMetrics.horizontalAdvance(QStringLiteral("0")));
    // Both factors are at least 1, so the divisions in Wrap are never by zero. A "0" of width 8
    // with 4 tab characters puts a stop every 32 units.
    FTabStop = FCharWidth * std::max(1, TabChars);
}

// Measures each code point once per wrapper and adds characters up singly, so the cost of a row
// does not grow with repeated measuring of its text.
double TPrintWrapper::Advance(char32_t Code, QStringView Text)
{
    auto found = FAdvances.constFind(Code);
    if (found != FAdvances.constEnd())
        return *found;
    const double advance = FMetrics.horizontalAdvance(Text.toString());
    FAdvances.insert(Code, advance);
    return advance;
}

QList<TPrintRow> TPrintWrapper::Wrap(const QString &Line)
{
    QList<TPrintRow> rows;
    const qsizetype n = Line.size();
    qsizetype i = 0;
    constexpr double slack = 1e-6;
    // Runs at least once, so an empty line still gives one row and keeps its height on the page.
    do {
        TPrintRow row;
        const qsizetype rowStart = i;
        qsizetype pieceStart = i;
        double pieceX = 0;
        double x = 0;
        qsizetype lastBreak = -1;   // where the next row may start, after rowStart
        qsizetype rowEnd = n;
        while (i < n) {
            ++FSteps;
            const QChar c = Line.at(i);
            if (c == u'\t') {
                // Goes to the next stop strictly after x: with stops every 32, x = 20 gives 32 and
                // x = 32 gives 64. The slack keeps a sum just short of a stop from landing on that
                // same stop.
                const double next = (std::floor(x / FTabStop + slack) + 1) * FTabStop;
                // A tab that passes the right edge moves to the next row, unless it comes first
                // there; without that exception the loop would not advance.
                if (next > FWidth + slack && i > rowStart) {
                    rowEnd = i;
                    break;
                }
                if (i > pieceStart)
                    row.Pieces.append({pieceX, Line.mid(pieceStart, i - pieceStart)});
                // Text shows the gap as blanks, at least one: from 20 to 32 with a character width
                // of 8 it is 1.5, rounded to 2.
                row.Text += QString(qMax<qsizetype>(1, qsizetype(std::lround((next - x) / FCharWidth))),
                                    u' ');
                x = next;
                ++i;
                pieceStart = i;
                pieceX = x;
                lastBreak = i;
                continue;
            }
            // A surrogate pair is measured and moved as one, so a row never splits it.
            const qsizetype len = c.isHighSurrogate() && i + 1 < n && Line.at(i + 1).isLowSurrogate() ? 2 : 1;
            const char32_t code = len == 2 ? QChar::surrogateToUcs4(c, Line.at(i + 1)) : c.unicode();
            const QStringView text = QStringView(Line).mid(i, len);
            const double w = Advance(code, text);
            // With room for four equal characters, "ab cd" overflows at "d" and breaks after the
            // blank, giving "ab " and "cd". A word with no break before it is cut where it
            // overflows.
            if (x + w > FWidth + slack && i > rowStart) {
                // A break inside this piece, or at its start (just after a tab).
                rowEnd = lastBreak > rowStart && lastBreak >= pieceStart ? lastBreak : i;
                break;
            }
            // A row may break before a wide character and, below, after one, so Japanese text
            // needs no blanks to wrap.
            if (isWide(code) && i > rowStart)
                lastBreak = i;
            x += w;
            row.Text.append(text);
            i += len;
            if (c == u' ' || c == QChar(0x3000) || isWide(code))
                lastBreak = i;
        }
        if (rowEnd > pieceStart)
            row.Pieces.append({pieceX, Line.mid(pieceStart, rowEnd - pieceStart)});
        // The row's text ends where the row ends (a break after the last blank may have
        // measured characters that now start the next row).
        if (rowEnd < i)
            row.Text.chop(i - rowEnd);
        // Goes back to the break, so characters measured beyond it are taken again in the next
        // row.
        i = rowEnd;
        rows.append(row);
    } while (i < n);
    return rows;
}

int PrintTabWidth()
{
    if (const TktMemoProp *prop = SharedEditorProp())
        return prop->Caret()->TabSpaceCount();
    return EditorSettings.TabSize;
}

void BeginPrint()
{
    prtData().BeginDoc();
    FirstPageUnused = true;
}

void EndPrint()
{
    prtData().EndDoc();
}

void PrintSource(const QString &Title, const QStringList &Source, bool ResetPageNumber)
{
    if (Source.isEmpty())
        return;
    TktPrintdata &job = prtData();
    TktPrinter &printer = GlobalPrinter();
    // After three pages the base is 3, so the fourth is numbered 1. While the first page is unused
    // it may already be counted, hence 0.
    const int base = ResetPageNumber && !FirstPageUnused ? job.PageCount() : 0;
    const double width = printer.GetPrintableWidth(PrintOption.MMLeftMargin, PrintOption.MMRightMargin);
    const double height = printer.GetPrintableHeight(PrintOption.MMTopMargin, PrintOption.MMBottomMargin);
    const QFont font = PrinterFont(PrintOption.FontName, PrintOption.FontSize, printer.DPI().height());
    TPrintWrapper wrapper(font, std::max(1.0, width), PrintTabWidth());
    const double spacing = wrapper.LineSpacing();
    const double h = wrapper.TextHeight();
    const int rowsPerPage = std::max(1, int(std::floor(height / spacing)));

    TktPrintCanvas *canvas = nullptr;
    int row = 0;
    const auto finishPage = [&] {
        const int number = job.PageCount() - base;
        // Title and number lie outside the text area, in the margins above and below it.
        canvas->Page().AddCenteredText(QRectF(0, -2 * h, width, 2 * h), Title, font);
        canvas->Page().AddCenteredText(QRectF(0, height, width, 2 * h), QString::number(number), font);
        // A null canvas makes the next row open a page, so text that exactly fills a page leaves
        // no blank one behind it.
        canvas = nullptr;
    };
    const auto startPage = [&] {
        if (FirstPageUnused)
            FirstPageUnused = false;
        else
            job.NewPage();
        canvas = &job.Canvas();
        row = 0;
    };
    for (const QString &line : Source) {
        for (const TPrintRow &printed : wrapper.Wrap(line)) {
            if (!canvas)
                startPage();
            const double baseLine = row * spacing + wrapper.Ascent();
            for (const TPrintRow::TPiece &piece : printed.Pieces)
                canvas->Page().AddText(QPointF(piece.X, baseLine), piece.Text, font);
            if (++row == rowsPerPage)
                finishPage();
        }
    }
    // Only a partly filled page is still open here.
    if (canvas)
        finishPage();
}
