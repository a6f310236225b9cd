// Painting of the editor's client area: the bars in their order, then every text row
// that meets the update rectangle in its syntax colours over its background, with search
// hits, selections, the debugger's row colours and the visible marks. Every glyph is
// centred in its own one- or two-column cell, so text lines up in columns whatever the
// font; a row's column positions are computed once per paint.
#include "editor/editor.h"

#include "editor/edtchars.h"
#include "editor/fountainparser.h"

#include <QElapsedTimer>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>

namespace {

// Units of a row beyond this count get no glyphs and no blank marks.
constexpr int kMaxChars = 10000;

// Column position of every UTF-16 unit of a display string (each unit of a full-width
// character takes two columns, an unpaired surrogate none), its total width and the width
// the column attributes give it (they stop at 10,000 columns). Only the first 10,001 units
// are measured: the units after them lie past the last column shown and count one
// column each.
struct TRowColumns {
    // Holds one entry more than the measured units; the last entry is the column just after them.
    std::vector<int> Pos;
    int Total = 0;
    int Width = 0;
    // The column where unit i starts, for any i up to the string's length.
    int At(qsizetype i) const
    {
        // With 10,001 measured units, unit 10,005 starts four columns after the last stored
        // position.
        const qsizetype measured = static_cast<qsizetype>(Pos.size()) - 1;
        return i <= measured ? Pos[i] : Pos[measured] + static_cast<int>(i - measured);
    }
};

// Walks the characters once and adds up their columns. Two narrow letters followed by one
// full-width character give positions 0, 1, 2 and the end 4, so Total is 4.
TRowColumns ColumnsOf(QStringView s, bool ambiguousWide)
{
    TRowColumns c;
    const qsizetype n = std::min<qsizetype>(s.size(), kMaxChars + 1);
    c.Pos.resize(n + 1);
    int column = 0;
    int width = -1;
    for (qsizetype i = 0; i < n;) {
        const TCharUnits ch = CharUnitsAt(s, i);
        // An unpaired surrogate reports zero units. It adds no columns, but the loop below still
        // steps over it, or the scan would never advance.
        const int span = ch.Units == 0 ? 0 : ColumnWidth(ch.Code, ambiguousWide);
        for (int k = 0; k < std::max(ch.Units, 1) && i < n; ++k, ++i) {
            c.Pos[i] = column;
            column += span;
            // Width is fixed the first time the limit is reached. A full-width character that
            // starts in the last column takes it one column past the limit.
            if (width < 0 && column >= TEditorCore::MaxColumns)
                width = column;
        }
    }
    c.Pos[n] = column;
    c.Total = column + static_cast<int>(s.size() - n);
    // A width still negative means that the limit was never reached, so the measured columns are
    // the width.
    c.Width = width < 0 ? column : width;
    return c;
}

TFontStyles StyleOf(const QFont& font)
{
    return (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) | (font.underline() ? fsUnderline : 0)
        | (font.strikeOut() ? fsStrikeOut : 0);
}

// Only bold and italic pick a different raw font. Strikeout is set on the glyph run and underline
// is drawn as dots, so neither needs a slot of its own.
int StyleSlot(TFontStyles style)
{
    return ((style & fsBold) ? 1 : 0) | ((style & fsItalic) ? 2 : 0);
}

} // namespace

// ---- Text output ---------------------------------------------------------------------

void TEditor::ResetRawFonts()
{
    // Nothing is rebuilt here; the next RawFont call does that. Until this flag is cleared, a
    // changed font setting does not reach the glyphs.
    FRawFontsValid = false;
}

// Fills all eight fonts on the first call after a reset and then answers from the cache. The
// returned reference points into that cache, so a later rebuild changes the font behind it.
const QRawFont& TEditor::RawFont(TFontStyles style, bool wide) const
{
    if (!FRawFontsValid) {
        for (int slot = 0; slot < 4; ++slot) {
            QFont plain = RenderFont();
            plain.setBold(slot & 1);
            plain.setItalic(slot & 2);
            FRawFonts.Plain[slot] = QRawFont::fromFont(plain);
            QFont mbcs = FMBCSFont;
            mbcs.setFamily(MapFontFamily(mbcs.family()));
            mbcs.setBold(slot & 1);
            mbcs.setItalic(slot & 2);
            // Without a separate MBCS font both tables hold the same font, so callers can ask for
            // either.
            FRawFonts.Wide[slot] = FUseMBCSFont ? QRawFont::fromFont(mbcs) : FRawFonts.Plain[slot];
        }
        FRawFontsValid = true;
    }
    const int slot = StyleSlot(style);
    return wide ? FRawFonts.Wide[slot] : FRawFonts.Plain[slot];
}

QColor TEditor::Resolve(TColor color, TColor fallback) const
{
    return ColorToQColor(color == clNone ? fallback : color);
}

// Appends the glyphs of s, whose first cell starts at x, to the batch. Positions carry only the
// horizontal part; DrawGlyphs adds the baseline, so several calls for the same row can fill one
// batch.
void TEditor::AddGlyphs(TGlyphBatch& batch, const QRect& rect, int x, QStringView s) const
{
    const int cw = ColWidth();
    const qsizetype n = std::min<qsizetype>(s.size(), kMaxChars);
    const bool ambiguousWide = AmbiguousIsWide();
    const bool mbcs = FUseMBCSFont;
    int cell = x;
    for (qsizetype i = 0; i < n;) {
        const TCharUnits c = CharUnitsAt(s, i);
        // Skipped without moving the cell, in step with ColumnsOf, which gives an unpaired
        // surrogate no columns.
        if (c.Units == 0) {
            ++i;
            continue;
        }
        const QChar u = s[i];
        const char32_t code = c.Code;
        const int units = c.Units;
        const bool wide = ColumnWidth(code, ambiguousWide) == 2;
        // The width is multiplied by the units because ColumnsOf counts each unit of a surrogate
        // pair. Otherwise the text after a pair would drift away from the backgrounds.
        const int width = (wide ? 2 * cw : cw) * units;
        // A glyph may reach a little into the next cell: the cells beside the rectangle
        // are drawn too, clipped, so a part painted alone matches the whole.
        if (cell > rect.right() + cw)
            break;
        // Blanks and control characters have nothing to draw but still move the cell below. The
        // full-width blank 0x3000 is among them; its visible mark is drawn separately.
        if (cell + width + cw > rect.left() && code > 0x20 && u != kEsc && code != 0x3000 && code != 0x7F) {
            // A glyph whose cell crosses either edge of the rectangle makes the whole batch be
            // drawn clipped.
            if (cell < rect.left() || cell + width > rect.right() + 1)
                batch.Partial = true;
            // ASCII glyphs are centred by their own width and wide ones by one common width; the
            // others start at the cell's left edge. In a cell of 10 pixels, a 6 pixel letter is
            // moved by (10 - 6) / 2 + 1 = 3.
            int offset = 0;
            if (code <= 0x7F)
                offset = (cw - GlyphWidth(static_cast<char16_t>(code))) / 2 + 1;
            else if (wide)
                offset = (2 * cw - FWideGlyphWidth) / 2 + 1;
            const int slot = mbcs && code > 0xFF ? 1 : 0;
            quint32 glyph = 0;
            int count = 1;
            // Room for one glyph is enough, because a surrogate pair maps to a single index. Index
            // 0 is the font's missing glyph and sends the character to the fallback list.
            RawFont(batch.Style, slot == 1).glyphIndexesForChars(s.data() + i, units, &glyph, &count);
            const QPointF at(cell + offset, 0);
            if (glyph != 0) {
                batch.Glyphs[slot].append(glyph);
                batch.Positions[slot].append(at);
            } else {
                // Characters the font lacks go through Qt's font fallback one by one.
                batch.Fallback.append({at, s.mid(i, units).toString()});
            }
        }
        cell += width;
        i += units;
    }
}

// Draws the gathered glyphs with y as the top of the row. The clip is switched off afterwards, not
// restored, so a clip set by the caller would be lost.
void TEditor::DrawGlyphs(QPainter& p, const TGlyphBatch& batch, const QRect& clip, int y)
{
    if (batch.Glyphs[0].isEmpty() && batch.Glyphs[1].isEmpty() && batch.Fallback.isEmpty())
        return;
    // Clipping costs: only text that reaches over the rectangle's edge is clipped.
    const bool clipped = batch.Partial || y < clip.top() || y + FontHeight() > clip.bottom() + 1;
    if (clipped)
        p.setClipRect(clip);
    p.setPen(Resolve(batch.Color, FontColor()));
    // Glyph positions refer to the baseline, which lies the font's ascent below the top of the
    // row.
    const QPointF origin(0, y + FAscent);
    for (int k = 0; k < 2; ++k) {
        if (batch.Glyphs[k].isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(RawFont(batch.Style, k == 1));
        run.setGlyphIndexes(batch.Glyphs[k]);
        run.setPositions(batch.Positions[k]);
        // Underline is left out here because the callers draw it with DrawUnderlineDots.
        run.setStrikeOut(batch.Style & fsStrikeOut);
        p.drawGlyphRun(origin, run);
    }
    if (!batch.Fallback.isEmpty()) {
        QFont font = RenderFont();
        font.setBold(batch.Style & fsBold);
        font.setItalic(batch.Style & fsItalic);
        p.setFont(font);
        for (const auto& [at, text] : batch.Fallback)
            p.drawText(at + origin, text);
    }
    if (clipped)
        p.setClipping(false);
}

// Draws the part of the dotted line that lies inside rect, on the last pixel line of the font's
// height. Unset colours fall back to the editor's text and background colours.
void TEditor::DrawUnderlineDots(QPainter& p, const QRect& rect, int x, int y, int chars, TColor color, TColor brush)
{
    const int left = std::max(x, rect.left());
    const int right = std::min(x + chars * ColWidth(), rect.right() + 1);
    if (left < right)
        DrawDottedLine(p, left, y + FontHeight() - 1, right - 1, color == clNone ? FontColor() : color,
                       brush == clNone ? Color() : brush);
}

// Draws one string in a single colour and style. The background is filled first and only when
// opaque is set; otherwise the text goes over what is already there.
void TEditor::DrawTextRect(QPainter& p, const QRect& rect, int x, int y, QStringView s, bool opaque, TColor color,
                           TColor brush, TFontStyles style)
{
    if (rect.isEmpty())
        return;
    if (opaque)
        p.fillRect(rect, Resolve(brush, Color()));
    TGlyphBatch batch(color, style);
    AddGlyphs(batch, rect, x, s);
    DrawGlyphs(p, batch, rect, y);
    // An underlined font is drawn with a dotted line instead.
    if (style & fsUnderline)
        DrawUnderlineDots(p, rect, x, y, static_cast<int>(std::min<qsizetype>(s.size(), kMaxChars)), color, brush);
}

// Returns the 1-based position of the first match at or after start, or 0 if there is none.
// Searching "abcb" for "b" from 3 gives 4. A start below 1 counts as 1.
int TEditor::HitPos(QStringView sub, QStringView s, int start, bool matchCase)
{
    if (sub.isEmpty() || s.isEmpty())
        return 0;
    // Only a to z are folded, so letters outside ASCII must match exactly even when case is
    // ignored.
    const auto fold = [matchCase](QChar c) {
        return !matchCase && c.unicode() >= u'a' && c.unicode() <= u'z' ? QChar(c.unicode() - 32) : c;
    };
    const qsizetype m = sub.size();
    for (qsizetype i = std::max(start, 1) - 1; i + m <= s.size(); ++i) {
        // A match may not begin at the second half of a surrogate pair, which would split a
        // character.
        if (fold(s[i]) != fold(sub[0]) || (s[i].isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate()))
            continue;
        qsizetype k = 1;
        while (k < m && fold(s[i + k]) == fold(sub[k]))
            ++k;
        if (k == m)
            return static_cast<int>(i + 1);
    }
    return 0;
}

// ---- Colouring state -----------------------------------------------------------------

namespace {

// Further than the row store's synchronous reach below the scanned rows, painting goes
// ahead from provisional states and the scan finishes in slices of a millisecond, each
// made of short steps, so that a key typed meanwhile waits for one slice at most: the
// scan runs between a typist's keys, and with slices of several ms a key that came in
// the middle of one waited longer than the key itself took. Between slices the thread
// sleeps a little: on a busy machine a thread that never sleeps waits its turn behind
// every other busy one when a key comes, while one that sleeps is woken at once. The
// rows on screen are painted meanwhile, so only the scan's end comes later.
constexpr int kScanSliceRows = 200;
constexpr qint64 kScanSliceNs = 1'000'000;
constexpr int kScanPauseMs = 2;

} // namespace

// Gives the parser state at the start of a row in one of three ways: from the rows already
// scanned, by scanning up to the row at once if it is near, or from a provisional window while the
// timer completes the real scan.
TRowAttributeData TEditor::PaintState(int row)
{
    TEditorScreenStrings* list = InternalList();
    if (list->Scanned(row))
        return list->RowData(row);
    const int scanned = list->ScannedCount();
    if (row - scanned <= TEditorScreenStrings::SyncScanRows) {
        list->ScanRows(row, false);
        return list->RowData(row);
    }
    const int count = static_cast<int>(FProvisional.size());
    // The window is kept as long as it contains the row, so the rows of one paint share a single
    // pass instead of each starting a new one.
    if (FProvisionalFrom < 0 || row < FProvisionalFrom || row >= FProvisionalFrom + count) {
        // Block comments rarely run longer than this: the rows a little above start from
        // the plain state.
        const int first = std::max(scanned, row - TEditorScreenStrings::SyncScanRows);
        // Reaching about two screens further down lets short scrolls reuse the window.
        const int last = std::min(list->Count() - 1, row + 2 * FRowCount + 2);
        std::unique_ptr<TFountainParser> parser = ActiveFountain()->CreateParser();
        FProvisional.clear();
        FProvisional.reserve(last - first + 1);
        FProvisionalFrom = first;
        TRowAttributeData state;
        for (int r = first; r <= last; ++r) {
            // The order matters: the state is stored before the parser runs over the row, since
            // painting needs the state at the row's start. The parser then carries it to the row's
            // end, where it becomes the start of the next row.
            state.RowAttribute = list->Rows(r);
            FProvisional.push_back(state);
            parser->LastTokenBracket(r, *list, state);
            state.PrevRowAttribute = list->Rows(r);
        }
    }
    // The target only grows here, so painting a higher row does not cut short a scan asked for
    // further down.
    FScanTarget = std::max(FScanTarget, row);
    // A timer already running is left alone; restarting it with no delay would take away the pause
    // between slices.
    if (!FScanTimer.isActive())
        FScanTimer.start(0, this);
    return FProvisional[row - FProvisionalFrom];
}

// Runs one slice of the scan. It either reaches the target and asks for a repaint, or starts the
// timer again for the next slice.
void TEditor::ContinueScan()
{
    TEditorScreenStrings* list = InternalList();
    QElapsedTimer slice;
    slice.start();
    while (slice.nsecsElapsed() < kScanSliceNs) {
        const int scanned = list->ScannedCount();
        // ScannedCount is one more than the last scanned row, so target row 999 is reached at
        // 1,000. The target is limited to the last row because the text may have become shorter
        // since; with no rows the limit is -1 and the scan ends at once.
        if (scanned > std::min(FScanTarget, list->Count() - 1)) {
            // Read before the states are dropped, because dropping resets it. A repaint is needed
            // only if rows may have been painted from guessed states.
            const bool provisional = FProvisionalFrom >= 0;
            DropProvisionalStates();
            if (provisional)
                viewport()->update();
            return;
        }
        list->ScanRows(std::min(scanned + kScanSliceRows, FScanTarget), false);
    }
    FScanTimer.start(kScanPauseMs, Qt::PreciseTimer, this);
}

// Stops the background scan and forgets its target together with the window, so the next
// PaintState call for a distant row starts afresh. The rows already scanned in the store are not
// touched.
void TEditor::DropProvisionalStates()
{
    FScanTimer.stop();
    FProvisional.clear();
    FProvisionalFrom = -1;
    FScanTarget = 0;
}

// ---- Colours ---------------------------------------------------------------------------

TColor TEditor::RowMarkColor(int row) const
{
    const TRowMarks marks = ListRowMarks(row);
    const bool rm1 = marks & RowMark(1);
    const bool rm2 = marks & RowMark(2);
    // The case of both marks comes first; otherwise the colour of the first mark would hide the
    // second.
    if (rm1 && rm2)
        return 0x00C0C0;
    if (rm1)
        return 0x00FFFF;
    if (rm2)
        return 0x0000FF;
    return Color();
}

// An unset selection background becomes the text colour, and SelectionColor turns an unset text
// colour into the background. With neither set, selected text is thus shown inverted.
TColor TEditor::SelectionBkColor() const
{
    const TEditorColors* colors = View()->Colors();
    const TColor c = HitSelected() ? colors->Hit()->BkColor() : colors->Select()->BkColor();
    return c == clNone ? FontColor() : c;
}

TColor TEditor::SelectionColor() const
{
    const TEditorColors* colors = View()->Colors();
    const TColor c = HitSelected() ? colors->Hit()->Color() : colors->Select()->Color();
    return c == clNone ? Color() : c;
}

// ---- The client area -------------------------------------------------------------------

void TEditor::FillGaps(QPainter& p, const QRect& updateRect)
{
    // What no bar and no row covers: the gap between the bars and the text, the gap
    // under the ruler and the room between rows.
    const QColor background = ColorToQColor(Color());
    const int lm = LeftMargin();
    const int tm = TopMargin();
    // Hidden bars count as zero width, so the fill starts right at the last visible bar.
    const int barsRight = (Imagebar()->Visible() ? FImagebarWidth : 0) + (Leftbar()->Visible() ? FLeftbarWidth : 0);
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int rulerBottom = Ruler()->Visible() ? FRulerHeight : 0;
    p.fillRect(QRect(barsRight, tm, lm - barsRight, height - tm) & updateRect, background);
    p.fillRect(QRect(lm, rulerBottom, width - lm, tm - rulerBottom) & updateRect, background);
}

// Paints from the back to the front: gaps, corner image, ruler, bars, rows, then the underline and
// the caret over them. Only the parts that meet updateRect are drawn.
void TEditor::PaintRect(QPainter& p, const QRect& updateRect)
{
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int lm = LeftMargin();
    const int tm = TopMargin();
    // Row height and column width are at least 1 here because both are used as divisors below.
    const int rh = std::max(RowHeight(), 1);
    const int cw = std::max(ColWidth(), 1);
    const int imageWidth = Imagebar()->Visible() ? FImagebarWidth : 0;

    FillGaps(p, updateRect);
    if (updateRect.intersects(QRect(0, 0, lm, tm)))
        p.drawImage(0, 0, FOriginBase);
    if (Ruler()->Visible() && updateRect.intersects(QRect(lm, 0, width - lm, FRulerHeight)))
        PaintRuler(p);

    // The update is widened to whole rows. With a top margin of 20 and rows of 16, an update from
    // 45 up to 70 gives top 36 and bottom 84, which are three rows starting one below TopRow.
    const int top = tm + (std::max(updateRect.top(), tm) - tm) / rh * rh;
    const int bottom = tm + (std::max(updateRect.bottom() + 1, tm) - tm + rh - 1) / rh * rh;
    const int first = (top - tm) / rh + TopRow();
    const int count = (bottom - top) / rh;
    // An update that lies wholly above the text has no rows to paint and ends here.
    if (count <= 0)
        return;
    if (Imagebar()->Visible() && updateRect.intersects(QRect(0, tm, imageWidth, height - tm)))
        PaintImagebar(p, first, first + count - 1);
    if (Leftbar()->Visible() && updateRect.intersects(QRect(imageWidth, tm, FLeftbarWidth, height - tm)))
        PaintLeftbar(p, first, first + count - 1);

    const QRect textArea(lm, tm, width - lm, height - tm);
    if (!updateRect.intersects(textArea))
        return;
    // Starts at the left edge of a cell, so an update that begins inside a character still covers
    // all of it.
    const int left = lm + (std::max(updateRect.left(), lm) - lm) / cw * cw;
    // A selection also covers the room for the underline below the text. While one exists or is
    // being cleared, the rows are painted that much taller, so that no strip of it stays behind.
    const int allowance = HasSelection() || FClearingSelection ? Margin()->Underline : 0;
    QRect rowRect(left, top, updateRect.right() + 1 - left, FontHeight() + allowance);
    const QColor background = ColorToQColor(Color());
    // The text's origin moves left by the scrolled width. Every column position in the row is
    // measured from it.
    const int x = lm - FLeftScrollWidth;
    // One parser serves all rows; each piece gives it new text and a starting state.
    std::unique_ptr<TFountainParser> parser = ActiveFountain()->CreateParser();
    const int rows = ListCount();
    for (int i = 0; i < count; ++i) {
        const int row = first + i;
        const int y = rowRect.top();
        // The room below the row's rectangle belongs to no row and is filled here.
        if (rh > rowRect.height())
            p.fillRect(QRect(left, y + rowRect.height(), rowRect.width(), rh - rowRect.height()), background);
        if (row < rows) {
            const QString text = RowDisplayString(row);
            if (SelectedDraw())
                PaintRowWithSelection(p, rowRect, x, parser.get(), row, text, y);
            else
                PaintRow(p, rowRect, x, parser.get(), row, text, y);
        } else {
            p.fillRect(rowRect, background);
            // When the last row does not end in raEof, the end mark stands alone on the row after
            // it. When it does, PaintRowPiece draws the mark behind the text, so it never appears
            // twice.
            if (row == rows && (rows == 0 || ListRow(rows - 1) != raEof) && Marks()->EofMark()->Visible())
                DrawEofMark(p, x, y);
        }
        rowRect.translate(0, rh);
    }
    // These come after all rows, since the row backgrounds would cover them and the caret inverts
    // the finished pixels.
    PaintUnderline(p);
    PaintCaret(p);
}

void TEditor::PaintUnderline(QPainter& p)
{
    TEditorMark* underline = Marks()->Underline();
    // The caret's row may lie one past the full rows, because a row cut off at the bottom can
    // still show the line.
    if (!underline->Visible() || FUnderlineUpdateCount > 0 || HasSelection() || Row() < TopRow()
        || Row() > TopRow() + FRowCount)
        return;
    const int y = UnderlinePos(Row());
    if (y >= 0)
        p.fillRect(LeftMargin(), y, viewport()->width() - LeftMargin(), 1, ColorToQColor(MarkColor(underline)));
}

void TEditor::PaintCaret(QPainter& p)
{
    if (!FCaretShowing || !FCaretBlinkOn || FCaretVisibleRect.isEmpty())
        return;
    // The caret inverts what it covers, as a system caret does.
    if (p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
        // Exclusive or with white flips each colour, so the caret stands out on any background.
        // The normal mode is set again at once, or later drawing would invert too.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(FCaretVisibleRect, Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.fillRect(FCaretVisibleRect, Resolve(FontColor(), clBlack));
    }
}

// ---- Rows ------------------------------------------------------------------------------

void TEditor::PaintRow(QPainter& p, const QRect& rowRect, int x, TFountainParser* parser, int row, const QString& text,
                       int y)
{
    PaintRowPiece(p, rowRect, x, parser, row, text, y, false);
}

void TEditor::PaintSelectedRow(QPainter& p, const QRect& rowRect, int x, TFountainParser* parser, int row,
                               const QString& text, int y)
{
    PaintRowPiece(p, rowRect, x, parser, row, text, y, true);
}

// Paints the part of a row inside rowRect. The text is the whole row and is tokenized from its
// start, so a token cut by a selection edge keeps its colour and position in both pieces.
void TEditor::PaintRowPiece(QPainter& p, const QRect& rowRect, int x, TFountainParser* parser, int row,
                            const QString& text, int y, bool selected)
{
    if (rowRect.isEmpty())
        return;
    const TRowAttributeData state = PaintState(row);
    QString s = text;
    // Done on a copy and one for one, so indexes into s and text stay the same and the original is
    // still there for the blank marks.
    s.replace(kEsc, u' ');
    const TRowColumns cols = ColumnsOf(text, AmbiguousIsWide());
    const int cw = ColWidth();
    const int lm = LeftMargin();
    const TFontStyles fontStyle = StyleOf(Font());
    const TRowMarks marks = ListRowMarks(row);
    const TColor rowBk = selected ? SelectionBkColor() : RowMarkColor(row);
    const TColor rowFg = selected ? SelectionColor() : FontColor();
    const int w = cols.Width;
    // Tokens are coloured on unmarked rows and on selected pieces; elsewhere, and for rows
    // wholly left of the view, the row is plain text.
    const bool visible = (w + 5) * cw >= FLeftScrollWidth;
    // Token painting draws its text later, so here it needs only the background. Otherwise the
    // plain row is drawn in full at this point.
    const bool tokens = visible && w > 0 && (selected || marks == 0);
    if (tokens)
        p.fillRect(rowRect, ColorToQColor(rowBk));
    else
        DrawTextRect(p, rowRect, x, y, s, true, rowFg, rowBk, fontStyle);
    // Leaving here also skips the hook and the marks. The five extra columns keep them alive a
    // little longer: with 10 columns of 8 pixels, the row counts as visible up to a scroll of 120
    // pixels.
    if (!visible)
        return;
    // An exclusive right edge that also stops at the last column the editor shows.
    int clipRight = std::min(rowRect.right() + 1, lm + MaxColumns * cw - FLeftScrollWidth);
    const bool wrappedMore = WordWrap() && ListRow(row) == raWrapped && row < ListCount() - 1;
    QString lineStr = s;
    // The next row's text is added so that a token split by the wrap is recognized whole. The clip
    // and the limit on the token's end keep the added part from being drawn in this row.
    if (wrappedMore) {
        lineStr += RowView(row + 1);
        clipRight = std::min(clipRight, x + w * cw);
    }
    if (tokens) {
        // FHitStart is 1-based and FHitEnd is the position after the hit. Finding "cat" in "a cat"
        // gives 3 and 6, which are the units 2 to 4. Without a hit both are 0.
        FHitStart = HitPos(FHitText, s, 1, false);
        FHitEnd = FHitStart > 0 ? FHitStart + static_cast<int>(FHitText.size()) : FHitStart;
        parser->NewData(lineStr, state);
        const QRect clip = QRect(QPoint(rowRect.left(), rowRect.top()), QPoint(clipRight - 1, rowRect.bottom()));
        const TEditorColors* colors = View()->Colors();
        // On selected text the two hit colours change places, so that a hit still differs from the
        // selection.
        const TColor hitBk = selected ? colors->Hit()->Color() : colors->Hit()->BkColor();
        const TColor hitFg = selected ? colors->Hit()->BkColor() : colors->Hit()->Color();
        const int n = static_cast<int>(s.size());
        // Remembers the hit whose background has been filled, since one hit can run through
        // several tokens.
        int filledHit = 0;
        int drawnTo = 0;
        bool clipped = false;
        // The text is gathered by colour and style and drawn after every background, one
        // glyph run for each.
        std::vector<TGlyphBatch> batches;
        // The returned reference is good only until the next call, because adding a batch can move
        // the others in memory.
        const auto batchFor = [&](TColor color, TFontStyles style) -> TGlyphBatch& {
            for (TGlyphBatch& b : batches)
                if (b.Color == color && b.Style == style)
                    return b;
            return batches.emplace_back(color, style);
        };
        while (parser->NextToken() != tokEnd) {
            const int pos = parser->SourcePos();
            // Tokens that begin in the appended text, or beyond the columns shown, do not belong
            // to this row.
            if (pos >= n || pos >= w)
                break;
            const int len = parser->TokenLength();
            const int end = std::min(pos + len, n);
            const int tx = x + cols.At(pos) * cw;
            // The flag tells the code after the loop that the rest was left out on purpose and is
            // not text the tokenizer failed to reach.
            if (tx > clipRight) {
                clipped = true;
                break;
            }
            // Set before tokens left of the view are skipped; otherwise the tail would be drawn
            // again from such a token.
            drawnTo = end;
            if (tx + len * cw < lm)
                continue;
            const QRect tokenRect = QRect(tx, rowRect.top(), (cols.At(end) - cols.At(pos)) * cw, FontHeight()) & clip;
            TFountainColor* item = parser->TokenToFountainColor();
            // Selected pieces take one background and one text colour for all tokens; only the
            // style still comes from the token. Elsewhere an unset token colour falls back to the
            // editor's.
            const TColor tokBk = selected ? rowBk : item && item->BkColor() != clNone ? item->BkColor() : Color();
            const TColor tokFg = selected ? rowFg : item && item->Color() != clNone ? item->Color() : FontColor();
            const TFontStyles tokStyle = item ? item->Style() : fontStyle;
            if (tokStyle & fsUnderline)
                DrawUnderlineDots(p, clip, tx, y, end - pos, tokFg, tokBk);
            // Compares two half-open ranges in 0-based units. A hit with FHitStart 3 and FHitEnd 6
            // touches a token at 4 of length 5, but not one that starts at 5.
            const bool overlap = FHitStart < FHitEnd && pos < FHitEnd - 1 && FHitStart - 1 < pos + len;
            if (!overlap) {
                // The row's own background is already there, so only a different one is filled.
                if (tokBk != rowBk)
                    p.fillRect(tokenRect, ColorToQColor(tokBk));
                AddGlyphs(batchFor(tokFg, tokStyle), clip, tx, QStringView(s).mid(pos, end - pos));
                continue;
            }
            // A token touched by the hit goes character by character.
            const auto hitRect = [&] {
                // Uses the hit current at the time of the call, so after FHitStart moves on it
                // gives the next hit's rectangle.
                const int hx = x + cols.At(std::min(FHitStart - 1, n)) * cw;
                const int hw = (cols.At(std::min(FHitEnd - 1, n)) - cols.At(std::min(FHitStart - 1, n))) * cw;
                return QRect(hx, rowRect.top(), hw, rowRect.height()) & clip;
            };
            // The hit is left out of the token's background, because an earlier token may already
            // have filled it and the fill would erase its colour here.
            if (tokBk != rowBk) {
                QRegion outside(tokenRect);
                outside -= hitRect();
                for (const QRect& r : outside)
                    p.fillRect(r, ColorToQColor(tokBk));
            }
            for (int k = pos; k < end; ++k) {
                // A surrogate pair and the combining marks after it are drawn as one group, so
                // they are not torn apart or given different colours.
                int group = s[k].isHighSurrogate() && k + 1 < end ? 2 : 1;
                while (k + group < end && IsCombiningMark(s[k + group].unicode()))
                    ++group;
                const bool inHit = FHitStart < FHitEnd && k >= FHitStart - 1 && k < FHitEnd - 1;
                // The first character inside a hit fills the background of the whole hit, even
                // where it reaches into later tokens.
                if (inHit && filledHit != FHitStart) {
                    if (hitBk != clNone)
                        p.fillRect(hitRect(), ColorToQColor(hitBk));
                    filledHit = FHitStart;
                }
                const TColor fg = inHit && hitFg != clNone ? hitFg : tokFg;
                AddGlyphs(batchFor(fg, tokStyle), clip, x + cols.At(k) * cw, QStringView(s).mid(k, group));
                // After the hit's last character the search goes on behind it, so hits do not
                // overlap: "aa" in "aaaa" is found at 1 and 3.
                if (inHit && k + group >= FHitEnd - 1) {
                    FHitStart = HitPos(FHitText, s, FHitEnd, false);
                    FHitEnd = FHitStart > 0 ? FHitStart + static_cast<int>(FHitText.size()) : FHitStart;
                }
                // The loop adds one itself, so only the rest of the group is added here.
                k += group - 1;
            }
        }
        // Characters the tokenizer stopped before (a stray #0) are still shown, plain.
        if (!clipped && drawnTo < std::min(n, w))
            AddGlyphs(batchFor(rowFg, fontStyle), clip, x + cols.At(drawnTo) * cw, QStringView(s).mid(drawnTo));
        // Drawn only now, so that no token or hit background covers a glyph reaching over from the
        // cell beside it.
        for (const TGlyphBatch& b : batches)
            DrawGlyphs(p, b, clip, y);
    }
    // Called once for each painted piece, after the text and before the marks. For a wrapped row
    // lineStr also contains the next row's text.
    if (OnDrawLine)
        OnDrawLine(this, lineStr, x, y, row, rowRect, selected);

    // The mark after the row's end; a row wider than 10,000 columns is cut there.
    const int full = x + cols.Total * cw;
    const int xEnd = std::min(full, lm + MaxColumns * cw - FLeftScrollWidth);
    // A piece that stops before the end of the text draws no end mark.
    if (xEnd <= rowRect.right()) {
        TEditorMarks* m = Marks();
        // The end marks belong to the row's real end. If the row is cut at the column limit, the
        // hide mark takes their place.
        if (cols.Total <= MaxColumns || xEnd >= full) {
            const TRowAttribute end = ListRow(row);
            if (m->EofMark()->Visible() && row == ListCount() - 1 && end == raEof)
                DrawEofMark(p, xEnd, y);
            else if (m->RetMark()->Visible() && end == raCrlf)
                selected ? DrawSelectedRetMark(p, xEnd, y) : DrawRetMark(p, xEnd, y);
            else if (m->WrapMark()->Visible() && end == raWrapped)
                selected ? DrawSelectedWrapMark(p, xEnd, y) : DrawWrapMark(p, xEnd, y);
        } else if (m->HideMark()->Visible()) {
            selected ? DrawSelectedHideMark(p, xEnd, y) : DrawHideMark(p, xEnd, y);
        }
    }
    // Marks of half-width and full-width blanks, at the right edge of the blank's first
    // column.
    const bool semi = Marks()->SemiSpaceMark()->Visible();
    const bool space = Marks()->SpaceMark()->Visible();
    if (semi || space) {
        const int n = std::min<int>(static_cast<int>(text.size()), kMaxChars);
        for (int i = 0; i < n; ++i) {
            const int at = x + (cols.At(i) + 1) * cw;
            // This is the left edge of the blank's first column; once it passes the clip, all
            // later blanks do too.
            if (at - cw > clipRight)
                break;
            // Tests the original text, so an escape character shown as a blank gets no blank mark.
            if (text[i] == u' ' && semi)
                DrawSemiSpaceMark(p, at, y);
            else if (text[i] == QChar(0x3000) && space)
                DrawSpaceMark(p, at, y);
        }
    }
}

// Splits the row at the edges of the drawn selection and paints each part as selected or plain.
// Rows outside the selection are painted whole.
void TEditor::PaintRowWithSelection(QPainter& p, const QRect& rowRect, int x, TFountainParser* parser, int row,
                                    const QString& text, int y)
{
    const TSelectedPosition& s = FSelDraw;
    if (row < s.Sr || row > s.Er) {
        PaintRow(p, rowRect, x, parser, row, text, y);
        return;
    }
    const int lm = LeftMargin();
    const int width = viewport()->width();
    // The end is exclusive. Each part is cut to the row's rectangle, so parts outside the update
    // cost nothing.
    const auto piece = [&](int from, int to, bool selected) {
        const QRect r = QRect(QPoint(from, rowRect.top()), QPoint(to - 1, rowRect.bottom())) & rowRect;
        if (!r.isEmpty())
            PaintRowPiece(p, r, x, parser, row, text, y, selected);
    };
    if (FSelectionMode == smBox) {
        const QString attributes = RowAttributes(row);
        // Columns past the row's end are pulled back to it. For a box from column 8 to 12 on a row
        // of 5 columns, both edges fall on column 5 and nothing is shown as selected.
        const QRect before = ColumnRangeRect(attributes, row, s.Sc, 0);
        const QRect inside = ColumnRangeRect(attributes, row, s.Ec, s.Sc);
        QRect after = ColumnRangeRect(attributes, row, s.Ec + FColCount, s.Ec);
        // The plain part goes on to the viewport's edge, since the space behind the text must be
        // painted too.
        after.setRight(width - 1);
        piece(lm, before.right() + 1, false);
        piece(inside.left(), inside.right() + 1, true);
        piece(after.left(), after.right() + 1, false);
        return;
    }
    // Columns scrolled out to the left fall on the left margin, which makes the parts there empty.
    const auto colX = [&](int c) { return std::max(lm, lm + (c - TopCol()) * ColWidth()); };
    if (s.Sr == s.Er) {
        piece(lm, colX(s.Sc), false);
        piece(colX(s.Sc), colX(s.Ec), true);
        piece(colX(s.Ec), width, false);
    } else if (row == s.Sr) {
        // On every row but the last, a selection over several rows reaches the right edge of the
        // view, also past the end of the text.
        piece(lm, colX(s.Sc), false);
        piece(colX(s.Sc), width, true);
    } else if (row == s.Er) {
        piece(lm, colX(s.Ec), true);
        piece(colX(s.Ec), width, false);
    } else {
        piece(lm, width, true);
    }
}

// Takes the end column before the start column. Both are limited to the row's columns and to the
// left margin, so the rectangle is empty when the range lies outside either.
QRect TEditor::ColumnRangeRect(const QString& attributes, int row, int endCol, int startCol) const
{
    const int lm = LeftMargin();
    const int w = static_cast<int>(attributes.size());
    const int left = std::max(lm, lm + std::min(startCol, w) * ColWidth() - FLeftScrollWidth);
    const int right = std::max(lm, lm + std::min(endCol, w) * ColWidth() - FLeftScrollWidth);
    const int top = TopMargin() + RowHeight() * (row - TopRow());
    return QRect(left, top, right - left, FontHeight() + Margin()->Underline);
}

// ---- Marks -------------------------------------------------------------------------------

void TEditor::DrawMarkLines(QPainter& p, const QList<QLine>& lines, TColor color, bool dotted)
{
    const QColor c = ColorToQColor(color);
    // A colour that gives no valid QColor draws nothing.
    if (!c.isValid())
        return;
    QPen pen(c);
    pen.setWidth(1);
    if (dotted) {
        pen.setCapStyle(Qt::SquareCap);
        pen.setDashPattern({1, 2});
    }
    // Pen and render hint are put back afterwards, so marks drawn between text pieces do not
    // affect what follows.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen);
    p.drawLines(lines);
    p.restore();
}

void TEditor::DrawEofMark(QPainter& p, int x, int y)
{
    const int lm = LeftMargin();
    const QRect area(lm, TopMargin(), viewport()->width() - lm, viewport()->height() - TopMargin());
    // One column wider than the five characters, and cut to the text area so that a scrolled mark
    // does not paint over the bars or the ruler.
    const QRect rect = QRect(x, y, 6 * ColWidth(), FontHeight()) & area;
    DrawTextRect(p, rect, x, y, u"[EOF]", true, MarkColor(Marks()->EofMark()), Color());
}

namespace {

// A stem with two strokes rising from its foot, an arrow pointing down. For x 100, y 0, a width of
// 8 and a height of 16, the stem runs from (104, 4) to (104, 12) and the strokes end at (107, 9)
// and (101, 9).
QList<QLine> RetMarkLines(int x, int y, int cw, int fh)
{
    const int c = std::max(1, fh / 8);
    const int e = std::max(c, 3);
    const int m = x + cw / 2;
    const int bottom = y + fh - 2 * c;
    return {QLine(m, y + 2 * c, m, bottom), QLine(m, bottom, m + e, bottom - e), QLine(m, bottom, m - e, bottom - e)};
}

// An angle pointing left, halfway up the row. With a column of 10 pixels, c is 6 and the tip lies
// 4 pixels from the cell's left edge.
QList<QLine> WrapMarkLines(int x, int y, int cw, int fh)
{
    const int c = std::max(2, cw * 3 / 5);
    const int v = y + fh / 2;
    return {QLine(x + cw, v - c, x + cw - c, v), QLine(x + cw - c, v, x + cw + 1, v + c + 1)};
}

// The mirror image of the wrap mark, with its tip at the cell's right edge.
QList<QLine> HideMarkLines(int x, int y, int cw, int fh)
{
    const int c = std::max(2, cw * 3 / 5);
    const int v = y + fh / 2;
    return {QLine(x + cw - c, v - c, x + cw, v), QLine(x + cw, v, x + cw - c - 1, v + c + 1)};
}

} // namespace

void TEditor::DrawRetMark(QPainter& p, int x, int y)
{
    // A mark starting left of the margin is dropped whole, because its lines are not clipped and
    // could run into the bars.
    if (x >= LeftMargin())
        DrawMarkLines(p, RetMarkLines(x, y, ColWidth(), FontHeight()), MarkColor(Marks()->RetMark()), false);
}

void TEditor::DrawSelectedRetMark(QPainter& p, int x, int y)
{
    // On a selected piece the mark takes the selection's text colour, since its own might not show
    // on that background.
    if (x >= LeftMargin())
        DrawMarkLines(p, RetMarkLines(x, y, ColWidth(), FontHeight()), SelectionColor(), false);
}

void TEditor::DrawWrapMark(QPainter& p, int x, int y)
{
    if (x >= LeftMargin())
        DrawMarkLines(p, WrapMarkLines(x, y, ColWidth(), FontHeight()), MarkColor(Marks()->WrapMark()), false);
}

void TEditor::DrawSelectedWrapMark(QPainter& p, int x, int y)
{
    if (x >= LeftMargin())
        DrawMarkLines(p, WrapMarkLines(x, y, ColWidth(), FontHeight()), SelectionColor(), false);
}

void TEditor::DrawHideMark(QPainter& p, int x, int y)
{
    if (x >= LeftMargin())
        DrawMarkLines(p, HideMarkLines(x, y, ColWidth(), FontHeight()), MarkColor(Marks()->HideMark()), false);
}

void TEditor::DrawSelectedHideMark(QPainter& p, int x, int y)
{
    if (x >= LeftMargin())
        DrawMarkLines(p, HideMarkLines(x, y, ColWidth(), FontHeight()), SelectionColor(), false);
}

// Here x is the right edge of the blank's column, so the shape is built leftwards from it: a flat
// bracket, open at the top. With a font height of 16 its sides run from y + 8 to y + 12.
void TEditor::DrawSemiSpaceMark(QPainter& p, int x, int y)
{
    if (x < LeftMargin())
        return;
    const int cw = ColWidth();
    const int fh = FontHeight();
    const int e = std::max(1, fh / 4);
    const int l = x + 1 - cw;
    const int t = y + fh - 2 * e;
    DrawMarkLines(p, {QLine(l, t, l, t + e), QLine(l + cw - 2, t, l + cw - 2, t + e), QLine(l, t + e, l + cw - 2, t + e)},
                  Marks()->SemiSpaceMark()->Color(), true);
}

// Here x is the middle of the two-column blank. The box is one column wide around it and half the
// font's height: for a height of 16, from y + 4 to y + 12.
void TEditor::DrawSpaceMark(QPainter& p, int x, int y)
{
    if (x < LeftMargin())
        return;
    const int cw = ColWidth();
    const int fh = FontHeight();
    const int l = x - cw / 2;
    const int t = y + fh / 4;
    const int b = t + fh / 2;
    DrawMarkLines(p, {QLine(l, t, l + cw, t), QLine(l + cw, t, l + cw, b), QLine(l + cw, b, l, b), QLine(l, b, l, t)},
                  Marks()->SpaceMark()->Color(), true);
}
