// Geometry of the editor control: rows, display columns, character indexes, character
// offsets and pixels; the caret, its column rule and its shape; the visible part of the
// text, the scroll bars and the measuring of the font into the cell grid. All geometry
// is integer arithmetic on the grid; no row is ever measured in pixels.
#include "editor/editor.h"

#include "editor/edtchars.h"
#include "editor/edtstrings.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputMethod>
#include <QScopeGuard>
#include <QScrollBar>

// ---- Coordinates ------------------------------------------------------------------------

int TEditor::TopMargin() const
{
    // The ruler adds to the top margin only while it is visible, so showing or hiding it moves
    // every row that is placed through this value.
    return Margin()->Top() + (Ruler()->Visible() ? FRulerHeight : 0);
}

int TEditor::LeftMargin() const
{
    return Margin()->Left() + (Imagebar()->Visible() ? FImagebarWidth : 0) + (Leftbar()->Visible() ? FLeftbarWidth : 0);
}

// Moves a column that falls inside a character to one of its edges, stepping by dir until it
// stands on a valid place or reaches column 0 or the row's width. With inTab, tab fillers count as
// valid places. Columns at or beyond the width are returned unchanged, and negative ones become 0.
int TEditor::SnapColumn(const QString& attributes, QStringView text, int col, int dir, bool inTab) const
{
    const int width = static_cast<int>(attributes.size());
    while (col > 0 && col < width) {
        const QChar a = attributes[col];
        if (a == u'5' || (!inTab && a == u'3')) {
            col += dir;
            continue;
        }
        // Inside a character of two units (its later columns map to the low surrogate).
        const int index = ColumnToIndexAt(attributes, col);
        // A full-width pair has the attributes "4545". Column 2 maps to index 1, the low
        // surrogate, so with dir -1 the loop goes 2, 1, 0 and with dir 1 it goes 2, 3, 4. The
        // attribute alone would accept column 2, because it is a "4".
        if (a != u'3' && index > 0 && index < text.size() && text[index].isLowSurrogate()
            && text[index - 1].isHighSurrogate()) {
            col += dir;
            continue;
        }
        break;
    }
    return std::max(col, 0);
}

void TEditor::PosToRowCol(int x, int y, int& row, int& col, bool split) const
{
    const int lm = LeftMargin();
    const int cw = std::max(ColWidth(), 1);
    // Integer division rounds toward zero, so positions left of the text are shifted first to
    // round down. With a left margin of 10 and cells of 8, x = 9 becomes 2, and (2 - 10) / 8 gives
    // -1 without split.
    if (x < lm)
        x -= cw - 1;
    // With split the result is the nearest boundary between cells, as a caret needs; without it,
    // the cell under x. In a cell 8 pixels wide, offsets 0 to 4 stay on its left edge and 5 to 7
    // go to the next column.
    col = split ? std::max(0, (x + cw / 2 - 1 - lm) / cw + TopCol()) : std::max(0, (x - lm) / cw + TopCol());
    // The row is not clamped, so it can be negative or lie beyond the store. Callers must check it
    // before use.
    row = (y - TopMargin()) / std::max(RowHeight(), 1) + TopRow();
}

// Finds the character boundary nearest to a point. Both results are -1 when the point lies outside
// the text area or below the last place a caret can have.
bool TEditor::PosToRowChar(QPoint pos, int& row, int& charIndex) const
{
    row = -1;
    charIndex = -1;
    if (ListCount() == 0 || ColWidth() == 0 || pos.x() < LeftMargin() || pos.y() < TopMargin())
        return false;
    int r = 0;
    int c = 0;
    PosToRowCol(pos.x(), pos.y(), r, c, true);
    if (r < 0 || r > ListCount())
        return false;
    // The row is set before the width test, so a point to the right of a row's end returns false
    // but still reports its row.
    row = r;
    const QString attributes = RowAttributes(r);
    if (c >= attributes.size())
        return false;
    const QStringView text = RowView(r);
    c = SnapColumn(attributes, text, c, -1, false);
    charIndex = std::min<int>(static_cast<int>(text.size()), ColumnToIndexAt(attributes, c));
    return true;
}

// Returns an offset from the start of the whole text, or -1 when PosToRowChar finds no character,
// which includes a point beyond the end of a row.
int TEditor::CharFromPos(QPoint pos) const
{
    int row = 0;
    int index = 0;
    if (!PosToRowChar(pos, row, index))
        return -1;
    return InternalList()->CharsBefore(0, row) + index;
}

// Returns the offset from the start of the logical line and not of the row: with word wrap, the
// characters of the line's earlier rows are added. The row equal to the row count is accepted, and
// anything outside gives -1.
int TEditor::ColToChar(int row, int col) const
{
    if (row < 0 || col < 0 || row > ListCount())
        return -1;
    const QString attributes = RowAttributes(row);
    const QStringView text = RowView(row);
    if (col < attributes.size())
        col = SnapColumn(attributes, text, col, -1, false);
    // A column beyond the row's end counts as its end.
    const int index = std::min<int>(static_cast<int>(text.size()), ColumnToIndexAt(attributes, col));
    const TEditorScreenStrings* list = InternalList();
    return list->CharsBefore(list->LineStartRow(row), row) + index;
}

// Unlike PosToRowChar, a point to the right of a row's end still gives a result, since ColToChar
// takes it as the end of the row. A point outside the rows leaves info at its defaults.
TEditorStrInfo TEditor::StrInfoFromPos(QPoint pos) const
{
    TEditorStrInfo info;
    if (ListCount() == 0 || ColWidth() == 0)
        return info;
    int row = 0;
    int col = 0;
    PosToRowCol(pos.x(), pos.y(), row, col, true);
    if (row < 0 || row > ListCount())
        return info;
    info.Line = RowToLines(row);
    info.CharIndex = ColToChar(row, col);
    return info;
}

int TEditor::RowToLines(int index) const
{
    if (!WordWrap())
        return index;
    const TEditorScreenStrings* list = InternalList();
    int lines = 0;
    for (int row = 0; row < std::min(index, list->Count()); ++row)
        lines += list->Rows(row) == raCrlf;
    return lines;
}

int TEditor::LinesToRow(int index) const
{
    return Lines()->LineToRow(index);
}

int TEditor::GetLineNumberCount() const
{
    const int count = ListCount();
    if (count == 0)
        return 1;
    // When the last row is not the end-of-text row, the caret can also stand on the place after
    // it, and that place takes a number of its own.
    return count + (ListRow(count - 1) != raEof ? 1 : 0);
}

int TEditor::RowColToCharCount(int startRow, int row, int col) const
{
    if (row < startRow)
        return 0;
    const TEditorScreenStrings* list = InternalList();
    // A walk that passes the end-of-text row counts one more, so that the place after
    // its last character can be reached.
    const int last = list->Count() - 1;
    const bool pastEnd = last >= 0 && list->Rows(last) == raEof && startRow <= last && row > last;
    // The column is not limited to the row's width here. Each column beyond the end adds one to
    // the count, so callers that need a real character position must limit it themselves.
    return list->CharsBefore(startRow, row) + (pastEnd ? 1 : 0) + ColumnToIndexAt(RowAttributes(row), col);
}

QString TEditor::RowDisplayString(int index) const
{
    const QStringView text = RowView(index);
    return text.contains(u'\t') ? ExpandTab(text, RowAttributes(index)) : text.toString();
}

QString TEditor::ExpandTab(QStringView s) const
{
    return s.contains(u'\t') ? ExpandTab(s, ColumnAttributes(s)) : s.toString();
}

// Replaces each tab with one kEsc for every column it covers and copies other characters as they
// are. With a tab width of 4, "a", tab, "b" has the attributes "12331" and becomes "a", three kEsc
// and "b".
QString TEditor::ExpandTab(QStringView s, const QString& attributes)
{
    if (!s.contains(u'\t'))
        return s.toString();
    // The tab runs follow the column attributes, so that the painted text and the caret
    // columns always agree (a tab's own column plus its fillers).
    QString out;
    out.reserve(attributes.size());
    qsizetype column = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The attributes stop at the column limit while the text may go on. The rest is appended
        // unexpanded, and leaving here also keeps the reads of attributes[column] below in range.
        if (column >= attributes.size()) {
            out += s.mid(i);
            break;
        }
        const QChar c = s[i];
        if (c == u'\t') {
            qsizetype n = 1;
            while (column + n < attributes.size() && attributes[column + n] == u'3')
                ++n;
            out += QString(n, kEsc);
            column += n;
            continue;
        }
        out += c;
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            // Both halves of a surrogate pair are copied together, and the column moves by the
            // width of the whole pair: 4 for "4545", 2 for a narrow one.
            out += s[++i];
            column += attributes[column] == u'4' ? 4 : 2;
        } else if (!c.isSurrogate()) {
            column += attributes[column] == u'4' ? 2 : 1;
        }
    }
    return out;
}

// True only for a single printable ASCII character or one from the half-width katakana block. An
// empty or longer string gives false, so a surrogate pair never counts as half-width.
bool TEditor::IsHalfWidthChar(QStringView s)
{
    if (s.size() != 1)
        return false;
    const char16_t c = s[0].unicode();
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xFF61 && c <= 0xFF9F);
}

// ---- Caret position -------------------------------------------------------------------

void TEditor::SetRow(int value)
{
    const int count = ListCount();
    // The row equal to the row count is the place after a final line break. It exists only when
    // the last row is not the end-of-text row, hence the second limit below.
    int row = std::clamp(value, 0, std::max(count, 0));
    if (count > 0 && ListRow(count - 1) == raEof)
        row = std::min(row, count - 1);
    if (row == Row() && row != count)
        return;
    // The underline has to be erased while Row() is still the old row. The guard draws it again on
    // leaving, when Row() is the new one.
    BeginUnderlineUpdate();
    const auto underline = qScopeGuard([this] { EndUnderlineUpdate(); });
    const int oldCol = Col();
    TEditorCore::SetRow(row);
    // A vertical move passes true to keep the remembered column, so the caret can return to it
    // after crossing shorter rows.
    AdjustCol(true, -1);
    if (Col() != oldCol) {
        EraseRulerMark(oldCol);
        DrawRulerMark(Col());
    }
}

void TEditor::SetCol(int value)
{
    const int col = std::clamp(value, 0, MaxCol);
    const int old = Col();
    TEditorCore::SetCol(col);
    // The direction follows the movement, so that the caret can step over a full-width character.
    // From column 0 of "45", a request for 1 ends at 2; from 2, the same request ends at 0.
    AdjustCol(false, col > old ? 1 : -1);
    if (Col() != old) {
        EraseRulerMark(old);
        DrawRulerMark(Col());
    }
}

void TEditor::SetRowCol(int row, int col)
{
    if (row == Row() && col == Col())
        return;
    {
        const bool noMove = CaretNoMove;
        // SetRow and SetCol both reach AdjustCol, which would refresh the caret each time. Holding
        // that back gives one refresh at the end, with no scrolling to the half-finished position.
        // The former value is restored so that nested use works.
        CaretNoMove = true;
        const auto restore = qScopeGuard([&] { CaretNoMove = noMove; });
        SetRow(row);
        // The attributes are read after SetRow because the row may have been clamped. The column
        // is then moved left to the start of its character here, since SetCol picks its direction
        // from the old column and might otherwise step right.
        const QString attributes = RowAttributes(Row());
        if (col < attributes.size()) {
            if (attributes[col] == u'5')
                --col;
            if (!Caret()->InTab)
                while (col > 0 && attributes[col] == u'3')
                    --col;
            col = SnapColumn(attributes, RowView(Row()), col, -1, true);
        }
        SetCol(col);
    }
    RefreshCaret();
}

// Turns the current column into one the caret may occupy in its row. With keepColumn, used for
// vertical moves, it starts from the remembered column; otherwise that memory is dropped. dir says
// which way to leave the inside of a character.
void TEditor::AdjustCol(bool keepColumn, int dir)
{
    const TEditorCaret* caret = Caret();
    const QString a = RowAttributes(Row());
    const int w = static_cast<int>(a.size());
    const auto on = [&](int c, char16_t kind) { return c >= 0 && c < w && a[c] == kind; };
    const auto remember = [this](int c) {
        // Only the first column is remembered, so a run of vertical moves keeps its starting
        // point. With KeepCaret on and the free modes off, column 20 becomes 5 on a row of 5
        // columns and is 20 again on the next row of 30.
        if (!FColKeeping) {
            FColBuf = c;
            FColKeeping = true;
        }
    };
    if (!keepColumn)
        FColKeeping = false;
    else if (FColKeeping)
        TEditorCore::SetCol(FColBuf);
    const bool leftDown = FLeftButtonDown;
    int col = Col();
    if (!caret->FreeCaret && col > w) {
        if (caret->KeepCaret)
            remember(leftDown ? w : col);
        // With FreeRow a vertical move may leave the caret beyond the row's end, but not while the
        // left button is down.
        if (!(caret->FreeRow && keepColumn && !leftDown))
            col = w;
    }
    if (on(col, u'5')) {
        remember(col);
        col += dir;
    }
    if (!caret->InTab && on(col, u'3')) {
        remember(col);
        while (on(col, u'3'))
            col += dir;
    }
    if (WordWrap() && col >= w) {
        remember(col);
        const int wrapByte = WrapOption()->WrapByte();
        // The end of a wrapped row is the same text position as the start of the next row, so the
        // caret stops one column earlier. Other rows let it go past their end up to the last
        // column before the wrap width.
        if (ListRow(Row()) == raWrapped)
            col = std::max(w - 1, 0);
        else if (col >= wrapByte)
            col = std::max(w, wrapByte - 1);
        // These steps go left whatever dir is, because stepping right would return to the end just
        // left. On a wrapped row of 80 columns that ends in a full-width character, 80 becomes 79
        // and then 78.
        if (on(col, u'5'))
            --col;
        if (!caret->InTab)
            while (on(col, u'3'))
                --col;
    }
    // Tab fillers were dealt with above according to InTab, so they are accepted here. What
    // remains is the middle of a surrogate pair.
    col = SnapColumn(a, RowView(Row()), col, dir, true);
    // A full-width character may begin in the last permitted column and end one beyond it. Only
    // then may the caret stand at MaxColumns + 1, which is MaxCol, to be after that character.
    if (col > MaxColumns && !(w >= MaxColumns && a[MaxColumns - 1] == u'4'))
        col = MaxColumns;
    TEditorCore::SetCol(std::max(col, 0));
    if (!CaretNoMove)
        RefreshCaret();
}

// ---- Caret display -------------------------------------------------------------------

void TEditor::RefreshCaret()
{
    // The order matters: the shape is set while the caret is hidden, scrolling changes the top row
    // and column, and the pixel position is computed from those. Showing comes last.
    UpdateCaretShape();
    ScrollCaret();
    UpdateCaretPos();
    ShowEditorCaret();
}

void TEditor::BeginCaretUpdate()
{
    // Calls may be nested. Only the outermost one hides the caret, and ShowEditorCaret refuses to
    // show it until the count is back at 0, so each call needs its EndCaretUpdate.
    if (FCaretUpdateCount++ == 0)
        HideEditorCaret();
}

void TEditor::EndCaretUpdate()
{
    if (--FCaretUpdateCount == 0) {
        UpdateCaretPos();
        ShowEditorCaret();
    }
}

void TEditor::InvalidateCaretRect()
{
    if (!FCaretVisibleRect.isEmpty())
        viewport()->update(FCaretVisibleRect);
}

void TEditor::HideEditorCaret()
{
    if (!FCaretShowing || !hasFocus())
        return;
    FCaretShowing = false;
    FCaretTimer.stop();
    InvalidateCaretRect();
}

void TEditor::ShowEditorCaret()
{
    if (FCaretUpdateCount != 0 || !hasFocus() || FCaretShowing || CaretOutOfView())
        return;
    FCaretShowing = true;
    FCaretBlinkOn = true;
    // The flash time covers one on phase and one off phase, so the timer runs at half of it: 1000
    // ms gives a change every 500 ms. With a time of 0 or less no timer is started and the caret
    // stays lit.
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0)
        FCaretTimer.start(flash / 2, this);
    InvalidateCaretRect();
}

void TEditor::UpdateCaretShape()
{
    if (!hasFocus())
        return;
    // The old rectangle is marked for painting before the size changes. The caret stays hidden on
    // return, and RefreshCaret shows it again later.
    HideEditorCaret();
    const QString attributes = RowAttributes(Row());
    // The spacing between characters belongs to the cell but not to the glyph, so it is left out
    // of the caret's width. On a full-width character the width is doubled.
    int width = ColWidth() - Margin()->Character();
    if (Col() < attributes.size() && attributes[Col()] == u'4')
        width *= 2;
    if (HitSelected() && HitStyle() == hsCaret && FHitSelLength > 0) {
        // The caret marks the whole hit, to the end of its row when it spans rows.
        const int cols = FSelDraw.Sr == FSelDraw.Er ? FSelDraw.Ec - FSelDraw.Sc : RowCellCount(Row()) - Col();
        FCaretWidth = std::max(2, cols * ColWidth());
        FCaretHeight = FontHeight();
    } else if (FOverWrite) {
        FCaretWidth = width;
        FCaretHeight = FontHeight();
    } else if (Caret()->Style() == csBrief) {
        FCaretWidth = width;
        FCaretHeight = 2;
    } else {
        FCaretWidth = 2;
        FCaretHeight = FontHeight();
    }
}

void TEditor::GetCaretPixelPos(int& x, int& y) const
{
    x = LeftMargin() + (Col() - TopCol()) * ColWidth();
    y = TopMargin() + RowHeight() * (Row() - TopRow());
    // The brief caret is a bar 2 pixels high at the bottom of the font height: with a font height
    // of 16 it starts 14 pixels below the row's top.
    if (Caret()->Style() == csBrief && !FOverWrite)
        y += FontHeight() - 2;
}

void TEditor::UpdateCaretPos()
{
    if (!hasFocus())
        return;
    int x = 0;
    int y = 0;
    GetCaretPixelPos(x, y);
    const QRect rect(x, y, FCaretWidth, FCaretHeight);
    // Both the old and the new rectangle need painting, or a copy of the caret would stay behind.
    // The blink phase restarts lit, so a moving caret remains visible.
    if (rect != FCaretVisibleRect) {
        InvalidateCaretRect();
        FCaretVisibleRect = rect;
        FCaretBlinkOn = true;
        InvalidateCaretRect();
    }
    // While a key repeats, the input method is not told of each step; the flag records that its
    // position was not updated.
    if (FKeyRepeat) {
        FCompositionCanceled = true;
    } else {
        SetImeCompositionPos();
        FCompositionCanceled = false;
    }
    if (OnCaretMoved)
        OnCaretMoved(this);
}

// One row and one column beyond those that fit completely still count as in view, since they may
// be partly visible. ScrollCaret is stricter and brings the caret fully inside.
bool TEditor::CaretOutOfView() const
{
    return Row() < TopRow() || Row() > TopRow() + FRowCount || Col() < TopCol() || Col() > TopCol() + FColCount;
}

void TEditor::SetImeCompositionPos()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImFont);
}

void TEditor::ScrollCaret()
{
    if (!hasFocus())
        return;
    // Rows scroll only as far as needed. With 20 rows visible from row 0, a caret on row 25 makes
    // row 6 the top row.
    if (Row() < TopRow())
        SetTopRow(Row());
    else if (Row() > TopRow() + FRowCount - 1)
        SetTopRow(Row() - FRowCount + 1);
    // Columns scroll by at least a quarter of the width, so that typing at the edge does not
    // scroll at every character. With 80 columns from 0, a caret at 80 moves the left column to 20
    // and not to 1.
    if (Col() < TopCol())
        SetTopCol(std::max(0, std::min(Col(), TopCol() - FColCount / 4)));
    else if (Col() > TopCol() + FColCount - 1)
        SetTopCol(std::min(std::max(Col() - FColCount + 1, TopCol() + FColCount / 4), MaxColumns - FColCount / 2));
}

// ---- Caret-row underline ----------------------------------------------------------------

void TEditor::BeginUnderlineUpdate()
{
    // The count allows nesting: only the outermost pair erases and draws. With a selection present
    // neither does anything.
    if (FUnderlineUpdateCount++ == 0 && Marks()->Underline()->Visible() && !HasSelection())
        EraseUnderline(Row());
}

void TEditor::EndUnderlineUpdate()
{
    if (--FUnderlineUpdateCount == 0 && Marks()->Underline()->Visible() && !HasSelection())
        DrawUnderline(Row());
}

// The underline lies directly below the font height of its row. The result is -1 when that
// position is outside the visible height.
int TEditor::UnderlinePos(int row) const
{
    const int y = TopMargin() + RowHeight() * (row - TopRow()) + FontHeight();
    return y < TopMargin() || y >= viewport()->height() ? -1 : y;
}

void TEditor::DrawUnderline(int row)
{
    // The line itself is drawn by the painter for the caret row; here its strip is
    // marked for painting.
    const int y = UnderlinePos(row);
    if (y >= 0)
        viewport()->update(LeftMargin(), y, viewport()->width() - LeftMargin(), 1);
}

void TEditor::EraseUnderline(int row)
{
    DrawUnderline(row);
}

// ---- Scrolling ---------------------------------------------------------------------------

void TEditor::SetTopRow(int value)
{
    const int top = std::clamp(value, 0, std::max(ListCount(), 0));
    if (top == TopRow())
        return;
    BeginCaretUpdate();
    BeginUnderlineUpdate();
    const auto resume = qScopeGuard([this] {
        EndUnderlineUpdate();
        EndCaretUpdate();
    });
    // The distance must be taken before the base setter changes TopRow(). A positive delta moves
    // the picture down: going from top row 10 to 12 gives -2, which moves it up by two rows.
    const int delta = std::clamp(TopRow() - top, -(FRowCount + 1), FRowCount + 1);
    TEditorCore::SetTopRow(top);
    const int tm = TopMargin();
    ScrollText(0, delta * RowHeight(), QRect(0, tm, viewport()->width(), viewport()->height() - tm));
    SetBarValues();
    if (FKeyRepeat)
        FCompositionCanceled = true;
    else
        SetImeCompositionPos();
    if (OnTopRowChange)
        OnTopRowChange(this);
}

void TEditor::SetTopCol(int value)
{
    // The limit leaves half a page of empty columns beyond the scroll width. It depends on
    // FHScrollMax and FColCount, so both must be up to date.
    const int top = std::clamp(value, 0, std::max(0, FHScrollMax - FColCount / 2));
    if (top == TopCol())
        return;
    BeginCaretUpdate();
    const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
    const int dx = (TopCol() - top) * ColWidth();
    TEditorCore::SetTopCol(top);
    const int lm = LeftMargin();
    const int tm = TopMargin();
    ScrollText(dx, 0, QRect(lm, tm, viewport()->width() - lm, viewport()->height() - tm));
    // The scrolled area starts below the ruler, so the ruler has to be painted anew for the new
    // left column.
    if (Ruler()->Visible())
        viewport()->update(lm, 0, viewport()->width() - lm, FRulerHeight);
    SetBarValues();
    if (FKeyRepeat)
        FCompositionCanceled = true;
    else
        SetImeCompositionPos();
    if (OnTopColChange)
        OnTopColChange(this);
}

void TEditor::ScrollText(int dx, int dy, const QRect& scrollRect)
{
    BeginUnderlineUpdate();
    // This total must follow each shift even when redrawing is off. Moving right by 3 columns of 8
    // pixels passes dx = -24 and adds 24, which keeps it equal to TopCol() * ColWidth().
    FLeftScrollWidth -= dx;
    if (FRedraw && (dx != 0 || dy != 0))
        viewport()->scroll(dx, dy, scrollRect);
    EndUnderlineUpdate();
}

void TEditor::ScrollRows(int delta)
{
    // Nothing is left to scroll above the first row, so the request moves the caret there instead.
    if (TopRow() == 0 && delta < 0) {
        SetRow(0);
        return;
    }
    if (delta > 0 && ListRow(TopRow()) == raEof)
        return;
    BeginCaretUpdate();
    const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
    const int oldTop = TopRow();
    const int oldRow = Row();
    SetTopRow(std::max(0, std::min(TopRow() + delta, ListCount())));
    // The caret moves by the distance really scrolled and so keeps its place on the screen. With
    // top row 3 and delta -10 the view moves 3 rows, and a caret on row 8 goes to row 5.
    SetRow(oldRow + TopRow() - oldTop);
}

void TEditor::ScrollTextFrom(int row, int delta)
{
    // Rows above the view are treated as the first visible one, so a change that began higher up
    // still shifts what is on the screen. Only the text to the right of the left margin moves;
    // ScrollImagebarFrom does the same for the image bar.
    row = std::clamp(row, TopRow(), TopRow() + FRowCount);
    delta = std::clamp(delta, -(FRowCount + 1), FRowCount + 1);
    const int y = TopMargin() + (row - TopRow()) * RowHeight();
    const int lm = LeftMargin();
    BeginCaretUpdate();
    BeginUnderlineUpdate();
    if (FRedraw && delta != 0 && y < viewport()->height())
        viewport()->scroll(0, delta * RowHeight(), QRect(lm, y, viewport()->width() - lm, viewport()->height() - y));
    EndUnderlineUpdate();
    EndCaretUpdate();
}

void TEditor::ScrollImagebarFrom(int row, int delta)
{
    row = std::clamp(row, TopRow(), TopRow() + FRowCount);
    delta = std::clamp(delta, -(FRowCount + 1), FRowCount + 1);
    const int y = TopMargin() + (row - TopRow()) * RowHeight();
    if (FRedraw && delta != 0 && y < viewport()->height())
        viewport()->scroll(0, delta * RowHeight(), QRect(0, y, FImagebarWidth, viewport()->height() - y));
}

void TEditor::InvalidateRow(int row)
{
    if (row < TopRow() || row > TopRow() + FRowCount)
        return;
    const int lm = LeftMargin();
    viewport()->update(lm, TopMargin() + (row - TopRow()) * RowHeight(), viewport()->width() - lm, RowHeight());
}

void TEditor::InvalidateRowRange(int a, int b)
{
    // The rows may be given in either order. Unlike InvalidateRow, the area starts at x = 0 and so
    // takes in the bars on the left.
    const int first = std::max(std::min(a, b), TopRow());
    const int last = std::min(std::max(a, b), TopRow() + FRowCount);
    if (first > last)
        return;
    const int top = TopMargin() + (first - TopRow()) * RowHeight();
    viewport()->update(0, top, viewport()->width(), (last - first + 1) * RowHeight());
}

void TEditor::SetBarValues()
{
    // Setting a range or a value can emit signals before the call returns, and the flag marks that
    // time as the editor's own change. The ranges are set before the values, because a scroll bar
    // limits its value to its range.
    FSettingBars = true;
    const auto done = qScopeGuard([this] { FSettingBars = false; });
    QScrollBar* vertical = verticalScrollBar();
    // With 100 rows and 20 visible, FVScrollMax is 119 and the range ends at 119 - 20 + 1 = 100,
    // the same limit that SetTopRow uses.
    vertical->setRange(0, std::max(0, std::max(FRowCount, FVScrollMax) - FRowCount + 1));
    vertical->setPageStep(FRowCount);
    vertical->setSingleStep(1);
    vertical->setValue(TopRow());
    QScrollBar* horizontal = horizontalScrollBar();
    const int range = FColCount / 2 + FHScrollMax;
    horizontal->setRange(0, std::max(0, std::min(range - FColCount + 1, FHScrollMax - FColCount / 2)));
    horizontal->setPageStep(std::max(FColCount, 1));
    horizontal->setSingleStep(1);
    horizontal->setValue(TopCol());
}

void TEditor::UpdateScrollBars()
{
    FVScrollMax = std::max(0, ListCount() + FRowCount - 1);
    // The base setters are used on purpose of the order here: they change the position without
    // scrolling pixels or raising the change events. The caller has to repaint, as
    // FontMetricsChanged does.
    TEditorCore::SetTopRow(std::min(TopRow(), FVScrollMax));
    FHScrollMax = ScrollMaxColumns;
    TEditorCore::SetTopCol(std::min(TopCol(), std::max(0, ScrollMaxColumns - FColCount / 2)));
    FLeftScrollWidth = TopCol() * ColWidth();
    SetBarValues();
}

// ---- Font metrics -------------------------------------------------------------------------

int TEditor::GlyphWidth(char16_t c) const
{
    // Characters beyond the table all get the width measured for one wide sample character.
    return c < FGlyphWidths.size() ? FGlyphWidths[c] : FWideGlyphWidth;
}

void TEditor::UpdateFontMetrics()
{
    const QFont font = RenderFont();
    const QFontMetrics metrics(font);
    FFontHeight = metrics.height() + std::max(metrics.leading(), 0);
    FAscent = metrics.ascent();
    // The wide-character font gets the same cell height.
    QFont wide = FMBCSFont;
    wide.setFamily(MapFontFamily(wide.family()));
    // The font is measured at 100 pixels and scaled in proportion. If the main font is 16 high and
    // the wide one measures 125, the size is 1600 / 125, cut to 12. Cutting instead of rounding up
    // keeps it from growing past the cell.
    wide.setPixelSize(100);
    const int h100 = QFontMetrics(wide).height();
    if (h100 > 0) {
        FMBCSFont.setPixelSize(std::max(1, metrics.height() * 100 / h100));
        ResetRawFonts();
    }
    // The cell width is the mean of two broad letters and a narrow one, plus the character
    // spacing: advances of 14, 12 and 4 with a spacing of 1 give 11.
    FFontWidth = (metrics.horizontalAdvance(u'W') + metrics.horizontalAdvance(u'M') + metrics.horizontalAdvance(u'i')) / 3
        + Margin()->Character();
    for (int c = 32; c < 256; ++c)
        FGlyphWidths[c] = metrics.horizontalAdvance(QChar(c));
    FWideGlyphWidth = (FUseMBCSFont ? QFontMetrics(FMBCSFont) : metrics).horizontalAdvance(QStringLiteral("あ"));
    FItalicFontStyle = font.italic() || ActiveFountain()->HasItalicFontStyle();
    // The bars first: the rows and columns that fit depend on their size.
    UpdateRulerHeight();
    UpdateLeftbarColumn();
    UpdateLeftbarWidth();
    UpdateImagebarWidth();
    const int hbar = ScrollBars() == ssHorizontal || ScrollBars() == ssBoth ? horizontalScrollBar()->sizeHint().height() : 0;
    // At least one row is always reported, even in a tiny window, so page steps and scroll limits
    // never work with 0 rows. The column count may be 0.
    FRowCount = std::max(1, (viewport()->height() - TopMargin() - 5 - hbar) / std::max(RowHeight(), 1));
    UpdateColCount();
}

void TEditor::UpdateColCount()
{
    const int vbar = ScrollBars() == ssVertical || ScrollBars() == ssBoth ? verticalScrollBar()->sizeHint().width() : 0;
    FColCount = std::max(0, (viewport()->width() - LeftMargin() - ColWidth() / 2 - vbar) / std::max(ColWidth(), 1));
}

void TEditor::FontMetricsChanged()
{
    // The scroll limits are computed from the row count, column count and cell width, so the
    // metrics come first.
    UpdateFontMetrics();
    UpdateScrollBars();
    viewport()->update();
}
