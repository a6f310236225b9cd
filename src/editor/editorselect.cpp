// The selection of the editor control: the anchor, the selection in text and in screen
// coordinates, starting, extending, repainting and removing it, whole-row selection from
// the left margin, deleting the selected text, the clipboard (plain text, and a marker
// for box selections so that a paste puts the text back as a box) and dragging the
// selected text to another place.
#include "editor/editor.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScopeGuard>

// ---- Helpers shared with the edit and indent commands ----------------------------------

int TEditor::CharIndexAt(int row, int col, bool capped) const
{
    // Without the cap the index may run past the row's text. MoveSelection needs that surplus to
    // know how many blanks to insert before the dropped text.
    const int index = ColumnToIndexBefore(RowAttributes(row), col);
    return capped ? std::min(index, static_cast<int>(RowView(row).size())) : index;
}

// Gives the row from whose start an edit counts its caret offset: one row back, but not before the
// logical line's first row. For row 7 in a line starting at row 3 that is max(3, 6, 0) = 6; if the
// line starts at row 7 itself, it is 7.
int TEditor::EditStartRow(int row) const
{
    return std::max({InternalList()->LineStartRow(row), row - 1, 0});
}

int TEditor::CharsBetween(int startRow, int row, int charIndex) const
{
    return InternalList()->CharsBefore(startRow, row) + charIndex;
}

// The caller must work out startRow and offset against the old rows. They are resolved here after
// the replacement, so the caret lands correctly even if the new text wraps differently.
void TEditor::ReplaceAndPlace(int first, int count, const QString& text, int startRow, int offset)
{
    // The selection's coordinates refer to the old rows, so it goes before they are replaced.
    CleanSelection();
    BeginCaretUpdate();
    BeginUnderlineUpdate();
    // Closes both updates in reverse order of opening, on whichever path the function is left.
    const auto resume = qScopeGuard([this] {
        EndUnderlineUpdate();
        EndCaretUpdate();
    });
    TEditorScreenStrings* list = InternalList();
    // A position past the last row appends instead of replacing. Otherwise the count is cut to the
    // rows that exist: with 10 rows, first 8 and count 5 replace 2 rows.
    if (first >= list->Count())
        list->ReplaceRows(list->Count(), 0, text);
    else
        list->ReplaceRows(first, std::min(count, list->Count() - first), text);
    SetRowCharIndex(startRow, offset);
}

// ---- Selection state -------------------------------------------------------------------

void TEditor::SetSelectionMode(TEditorSelectionMode value)
{
    // The mode is frozen during a drag. The drop asks CanSelDrag again, which demands smLine, so a
    // switch to a box halfway would turn the drop into a mere deselection.
    if (FSelDragState == sdDragging || value == FSelectionMode)
        return;
    FSelectionMode = value;
    if (SelectedData()) {
        if (value == smBox)
            viewport()->setCursor(ScreenCursor(Caret()->Cursors()->DefaultCursor));
        UpdateSelection();
        // DrawSelection repaints differences in coordinates, but a new mode can change the painted
        // shape while the coordinates stay equal, so the whole viewport is repainted.
        viewport()->update();
    }
    if (OnSelectionModeChange)
        OnSelectionModeChange(this);
}

// Puts the anchor at the caret without selecting anything yet. The state waits in sstInit until
// SelectionMoved or StartSelection turns it into a selection. With an empty list it stays sstNone.
void TEditor::InitSelection()
{
    CleanSelection();
    if (ListCount() == 0)
        return;
    FSelectionState = sstInit;
    FSelStartRow = Row();
    FSelStartSi = CharIndexAt(Row(), Col(), true);
    // A box may begin beyond the row's end, so its anchor keeps the caret column; in the other
    // modes the anchor is held to the row's width.
    FSelStartCol = FSelectionMode == smBox ? Col() : std::min(Col(), RowCellCount(Row()));
    FSelStr = {Row(), Row(), FSelStartSi, FSelStartSi};
    FSelDraw = {Row(), Row(), FSelStartCol, FSelStartCol};
    // Old and new area start out equal, so the first DrawSelection repaints just what was added
    // since the anchor.
    FSelOld = FSelDraw;
}

void TEditor::StartSelection()
{
    if (FSelectionState != sstInit)
        return;
    // Stays open as long as the selection lives. CleanSelection closes it for a state beyond
    // sstInit, so entering such a state by another route would unbalance the pair.
    BeginUnderlineUpdate();
    FSelectionState = FHitSelecting ? sstHitSelected : sstSelected;
    UpdateSelection();
}

// Called after a caret move. The first move starts the selection and later ones extend it; a
// selection in state sstHitSelected is left as it is until HitToSelected converts it.
void TEditor::SelectionMoved()
{
    if (FSelectionState == sstInit)
        StartSelection();
    else if (FSelectionState == sstSelected)
        UpdateSelection();
}

// Recomputes both coordinate sets from the anchor and the caret. FSelStr counts characters and its
// Ec is the last selected one; FSelDraw counts columns and its Ec is one past the last.
void TEditor::UpdateSelection()
{
    if (!SelectedData())
        return;
    const int row = Row();
    const int a = CharIndexAt(row, Col(), true);
    const int anchorRow = FSelStartRow;
    const int si = FSelStartSi;
    FSelStr.Sr = std::min(anchorRow, row);
    FSelStr.Er = std::max(anchorRow, row);
    // With the anchor at character 5 and the caret at 2, Sc is 2 and Ec is 4, three characters.
    // With both at 5, Ec becomes 4, one less than Sc, which stands for an empty selection.
    if (anchorRow == row) {
        FSelStr.Sc = std::min(si, a);
        FSelStr.Ec = std::max(si, a) - 1;
    } else if (anchorRow < row) {
        FSelStr.Sc = si;
        FSelStr.Ec = a - 1;
    } else {
        FSelStr.Sc = a;
        FSelStr.Ec = si - 1;
    }
    FSelDraw.Sr = FSelStr.Sr;
    FSelDraw.Er = FSelStr.Er;
    const int anchorCol = FSelStartCol;
    if (FSelectionMode == smBox) {
        FSelDraw.Sc = std::min(anchorCol, Col());
        FSelDraw.Ec = std::max(anchorCol, Col());
    } else {
        // Outside box mode columns are cut to the row's width: anchor column 12 and caret column 3
        // in a row 8 cells wide give 3 to 8.
        const int w = RowCellCount(row);
        const int anchorWidth = RowCellCount(anchorRow);
        if (anchorRow == row) {
            FSelDraw.Sc = std::min({anchorCol, Col(), w});
            FSelDraw.Ec = std::min(std::max(anchorCol, Col()), w);
        } else if (anchorRow < row) {
            FSelDraw.Sc = std::min(anchorCol, anchorWidth);
            FSelDraw.Ec = std::min(Col(), w);
        } else {
            FSelDraw.Sc = std::min(Col(), w);
            FSelDraw.Ec = std::min(anchorCol, anchorWidth);
        }
    }
    if (SelectedDraw())
        DrawSelection();
    if (OnSelectionChange)
        OnSelectionChange(this, true);
}

void TEditor::DrawSelection()
{
    const TSelectedPosition old = FSelOld;
    const TSelectedPosition& now = FSelDraw;
    // Recorded before the early return, so a hidden control does not later compare against an
    // outdated area.
    FSelOld = FSelDraw;
    if (!isVisible() || old == now)
        return;
    const int cw = ColWidth();
    // A strip of one row between two columns, a column wider on each side for glyphs
    // that reach over their cell.
    const auto strip = [&](int row, int a, int b) {
        if (a == b || row < TopRow() || row > TopRow() + RowCount())
            return;
        // With TopCol 0 and cells 8 pixels wide, columns 4 and 7 give 24 to 64 pixels from the
        // left margin, while the cells themselves fill 32 to 56.
        const int left = LeftMargin() + (std::min(a, b) - TopCol() - 1) * cw;
        const int right = LeftMargin() + (std::max(a, b) - TopCol() + 1) * cw;
        const int top = TopMargin() + (row - TopRow()) * RowHeight();
        viewport()->update(QRect(QPoint(std::max(left, LeftMargin()), top), QPoint(right, top + RowHeight() - 1)));
    };
    // One edge of the selection moved: on its own row only the strip between the two
    // columns changes; across rows every row between them.
    const auto edge = [&](int oldRow, int oldCol, int newRow, int newCol) {
        if (oldRow == newRow)
            strip(newRow, oldCol, newCol);
        else
            InvalidateRowRange(oldRow, newRow);
    };
    if (FSelectionMode == smBox) {
        // Rows that left or entered the range change whole; rows in both ranges only
        // where a side moved.
        for (int row = std::min(old.Sr, now.Sr); row <= std::max(old.Er, now.Er); ++row) {
            const bool wasIn = row >= old.Sr && row <= old.Er;
            const bool isIn = row >= now.Sr && row <= now.Er;
            if (wasIn != isIn) {
                InvalidateRow(row);
            } else if (isIn) {
                // A side that did not move gives two equal columns, and strip then returns without
                // repainting.
                strip(row, old.Sc, now.Sc);
                strip(row, old.Ec, now.Ec);
            }
        }
        return;
    }
    edge(old.Sr, old.Sc, now.Sr, now.Sc);
    edge(old.Er, old.Ec, now.Er, now.Ec);
}

// Ends the selection in whatever state it is. Calling it again is harmless, because sstNone
// returns before anything is repainted or reported.
void TEditor::CleanSelection()
{
    if (FSelectionState == sstNone)
        return;
    // In sstInit nothing has been painted and no underline update was begun, so both steps below
    // are left out; OnSelectionChange is still told.
    const bool started = FSelectionState != sstInit;
    FSelectionState = sstNone;
    FHitSelLength = 0;
    if (started) {
        // An empty area has nothing to repaint.
        if (!(FSelDraw.Sr == FSelDraw.Er && FSelDraw.Sc == FSelDraw.Ec)) {
            FClearingSelection = true;
            InvalidateRowRange(FSelDraw.Sr - 1, FSelDraw.Er + 1);
            FClearingSelection = false;
        }
        EndUnderlineUpdate();
    }
    FColKeeping = false;
    if (OnSelectionChange)
        OnSelectionChange(this, false);
}

// Turns a column into the first character starting there or further right, passing over cells
// marked '5' or '3'. Past the last cell the result is the text length, so a box beyond a short row
// cuts nothing.
int TEditor::CharAtOrAfter(int row, int col) const
{
    const QString attributes = RowAttributes(row);
    const int w = static_cast<int>(attributes.size());
    while (col < w && (attributes[col] == u'5' || attributes[col] == u'3'))
        ++col;
    if (col >= w)
        return static_cast<int>(RowView(row).size());
    return CharIndexAt(row, col, true);
}

int TEditor::BoxStartChar(const QString&, int row) const
{
    return CharAtOrAfter(row, FSelDraw.Sc);
}

int TEditor::BoxEndChar(const QString& attributes, int row) const
{
    const QStringView text = RowView(row);
    const int w = static_cast<int>(attributes.size());
    // The drawn end column is exclusive, so with Ec 6 the last covered cell is 5. A box ending at
    // column 0 covers no cell and yields -1.
    int col = FSelDraw.Ec - 1;
    if (col < 0)
        return -1;
    if (col >= w)
        return static_cast<int>(text.size()) - 1;
    // Moves left over the same marks that CharAtOrAfter passes to the right. The result can
    // therefore fall before the start character; SelectionRemainder allows for that.
    while (col > 0 && (attributes[col] == u'5' || attributes[col] == u'3'))
        --col;
    return CharIndexAt(row, col, true);
}

// ---- Whole rows from the left margin ------------------------------------------------------

QPoint TEditor::RowSelectionEnd(int row) const
{
    // The end-of-text row ends at its last character; any other row at the start of the
    // next one, so that its line end is selected with it.
    if (ListRow(row) == raEof)
        return QPoint(RowCellCount(row), row);
    // Points in these row functions hold the column in x and the row in y.
    return QPoint(0, row + 1);
}

void TEditor::SelectRowsBetween(QPoint anchor, QPoint caret)
{
    BeginCaretUpdate();
    const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
    // A selection that already has this anchor is kept and merely extended. Otherwise the caret
    // must go to the anchor first, because InitSelection takes the anchor from the caret.
    if (!Selected() || FSelStartRow != anchor.y() || FSelStartCol != anchor.x()) {
        SetRowCol(anchor.y(), anchor.x());
        InitSelection();
    }
    SetRowCol(caret.y(), caret.x());
    SelectionMoved();
}

void TEditor::StartRowSelection(int row)
{
    const int count = ListCount();
    if (count == 0)
        return;
    // The row after the last one is accepted too, unless the list closes with an end-of-text row,
    // which then takes its place.
    row = std::clamp(row, 0, count);
    if (row == count && ListRow(count - 1) == raEof)
        row = count - 1;
    const bool endRow = ListRow(row) == raEof;
    const QPoint start(0, row);
    const QPoint end = RowSelectionEnd(row);
    BeginCaretUpdate();
    const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
    // Without this, SelectRowsBetween could find a matching anchor and carry on the previous
    // selection.
    CleanSelection();
    if (endRow)
        SelectRowsBetween(end, start);
    else
        SelectRowsBetween(start, end);
    FSelRow = {row, endRow ? row : end.y(), endRow ? 1 : 0, 0};
    // The caret rests at the start of the row; the selection keeps its range.
    SetRowCol(row, 0);
    FRowSelecting = true;
}

void TEditor::ExtendRowSelection(int row)
{
    const int count = ListCount();
    if (count == 0 || !SelectedData())
        return;
    row = std::clamp(row, 0, count);
    if (row == count && ListRow(count - 1) == raEof)
        row = count - 1;
    // Set by StartRowSelection. With anchor row 4, the mouse on row 6 selects from the start of
    // row 4 to the start of row 7; on row 2 the anchor flips to the start of row 5, so row 4
    // remains included.
    const int anchorRow = FSelRow.Sr;
    // The anchor row stays selected whichever way the mouse goes.
    if (row >= anchorRow)
        SelectRowsBetween(QPoint(0, anchorRow), RowSelectionEnd(row));
    else
        SelectRowsBetween(RowSelectionEnd(anchorRow), QPoint(0, row));
    FSelRow.Er = row;
}

// Turns a sstHitSelected selection into an ordinary one that SelectionMoved can extend. The
// underline update opened by StartSelection simply carries over.
void TEditor::HitToSelected()
{
    if (!HitSelected())
        return;
    // UpdateSelection measures from the caret, so with hsCaret the caret is first placed at the
    // end of the drawn area; the next extension then continues from there.
    if (HitStyle() == hsCaret) {
        CaretNoMove = true;
        TEditorCore::SetRow(FSelDraw.Er);
        TEditorCore::SetCol(FSelDraw.Ec);
        CaretNoMove = false;
    }
    FSelectionState = sstSelected;
    RefreshCaret();
}

void TEditor::SelectAll()
{
    BeginCaretUpdate();
    const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
    SetSelStart(0);
    SetSelLength(GetTextLen());
}

int TEditor::GetTextLen() const
{
    return InternalList()->CharsBefore(0, ListCount());
}

int TEditor::CopyToBuffer(const QString& text, QChar* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // One place is kept for the terminating null: ten characters into a capacity of 8 copy 7, and
    // 7 is returned.
    const int n = std::min(static_cast<int>(text.size()), capacity - 1);
    std::copy_n(text.constData(), n, buffer);
    buffer[n] = QChar(0);
    return n;
}

int TEditor::GetSelTextBuf(QChar* buffer, int bufSize) const
{
    return CopyToBuffer(SelText(), buffer, bufSize);
}

// ---- Deleting the selected text ------------------------------------------------------------

std::vector<TRemainderLine> TEditor::SelectionRemainder() const
{
    std::vector<TRemainderLine> lines;
    const TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    const TSelectedPosition& s = FSelStr;
    if (s.Sr >= count)
        return lines;
    if (FSelectionMode == smBox) {
        for (int row = FSelDraw.Sr; row <= std::min(FSelDraw.Er, count - 1); ++row) {
            const QString attributes = RowAttributes(row);
            const QStringView text = list->StringView(row);
            const int first = BoxStartChar(attributes, row);
            // If the end lies before the start, last becomes first - 1 and the row is kept whole.
            // In "abcdef" with first 2 and last 3, "ab" and "ef" remain.
            const int last = std::max(BoxEndChar(attributes, row), first - 1);
            lines.push_back({text.first(first).toString() + text.mid(last + 1).toString(), list->Rows(row), first});
        }
        return lines;
    }
    const QStringView head = list->StringView(s.Sr);
    // The first row's head and the last row's tail become one line: "hello" cut from 2 and "world"
    // cut through 1 leave "herld". It takes over the last row's line end, or raEof if the
    // selection ends past the list.
    TRemainderLine line{head.first(std::min<qsizetype>(s.Sc, head.size())).toString(), raEof, s.Sc};
    if (s.Er < count) {
        const QStringView tail = list->StringView(s.Er);
        // Ec is -1 when the selection stops at the start of a row; the tail is then that entire
        // row.
        line.Text += tail.mid(std::clamp<qsizetype>(s.Ec + 1, 0, tail.size()));
        line.End = list->Rows(s.Er);
    }
    lines.push_back(line);
    return lines;
}

QString TEditor::ListToText(const std::vector<TRemainderLine>& lines)
{
    qsizetype size = 0;
    for (const TRemainderLine& line : lines)
        size += TEditorScreenStrings::OffsetSize(line.Text.size(), line.End);
    QString text;
    text.reserve(size);
    for (const TRemainderLine& line : lines) {
        text += line.Text;
        // Rows with another end mark, such as wrapped ones, are joined without a break.
        if (line.End == raCrlf)
            text += QLatin1String("\r\n");
    }
    return text;
}

// Returns true if text was really deleted. A sstHitSelected selection just loses its highlight and
// its text stays.
bool TEditor::ClearSelectionFirst()
{
    if (Selected()) {
        ClearSelection();
        return true;
    }
    if (HitSelected())
        CleanSelection();
    return false;
}

void TEditor::ClearSelection()
{
    if (!Selected())
        return;
    const int count = ListCount();
    const int first = FSelStr.Sr;
    const int last = std::min(FSelStr.Er, count - 1);
    const std::vector<TRemainderLine> remainder = SelectionRemainder();
    if (remainder.empty()) {
        CleanSelection();
        return;
    }
    // The caret goes to where the cut began in the first row. Offset and rows are taken now, since
    // ReplaceAndPlace changes the list they are measured on.
    const int start = EditStartRow(first);
    const int offset = CharsBetween(start, first, remainder.front().Insert);
    ReplaceAndPlace(first, last - first + 1, ListToText(remainder), start, offset);
}

// ---- Clipboard ----------------------------------------------------------------------------

void TEditor::CopyToClipboard()
{
    if (!Selected())
        return;
    // OnCopyText can supply other text, but not for a box, whose text must match the rows to be
    // put back.
    const QString text = FSelectionMode != smBox && OnCopyText ? OnCopyText(this) : SelText();
    auto* data = new QMimeData;
    data->setText(text);
    if (FSelectionMode == smBox) {
        // The marker carries the same text as UTF-16 with its terminating null.
        QByteArray box(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
        data->setData(QString::fromLatin1(BoxClipboardFormat), box);
    }
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

void TEditor::CutToClipboard()
{
    if (!Selected())
        return;
    CopyToClipboard();
    ClearSelection();
}

void TEditor::PasteFromClipboard()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    // The marker's presence alone decides; the inserted text is the plain one read above. A box
    // paste returns before OnPaste is reached.
    if (data->hasFormat(QString::fromLatin1(BoxClipboardFormat))) {
        SetSelTextBox(text);
        return;
    }
    if (OnPaste && !ReadOnly())
        OnPaste(this, text);
    SetSelTextBuf(text);
}

// ---- Dragging the selection --------------------------------------------------------------------

bool TEditor::CanSelDrag() const
{
    return !ReadOnly() && Selected() && FSelectionMode == smLine && Caret()->SelMove;
}

// Tests screen cells, with the end column excluded. For an area from row 2, column 5 to row 4,
// column 3, cell (2, 5) is inside, (4, 3) is outside, and row 3 counts at whatever column.
bool TEditor::IsSelectedArea(int row, int col) const
{
    const TSelectedPosition& s = FSelDraw;
    if (!Selected() || row < s.Sr || row > s.Er)
        return false;
    return !(row == s.Sr && col < s.Sc) && !(row == s.Er && col >= s.Ec);
}

// Arms a drag. StartSelDrag acts only on sdInit and EndSelDrag only on sdDragging, so a press
// without a drag cannot drop anything.
void TEditor::InitSelDrag()
{
    FSelDragState = sdInit;
}

void TEditor::StartSelDrag(bool copy)
{
    if (FSelDragState != sdInit)
        return;
    FSelDragState = sdDragging;
    SetCursorState(copy ? mcDraggingCopy : mcDragging);
}

void TEditor::EndSelDrag(QPoint pos, bool copy)
{
    if (FSelDragState != sdDragging)
        return;
    FSelDragState = sdNone;
    SetCursorState(mcClient);
    // The pointer position serves just for the bounds test. The drop point is the caret, which
    // must already have followed the pointer.
    if (!viewport()->rect().contains(pos) || IsSelectedArea(Row(), Col()))
        CleanSelection();
    else if (copy)
        CopySelection(Row(), Col());
    else
        MoveSelection(Row(), Col());
}

void TEditor::CancelSelDrag()
{
    FSelDragState = sdNone;
    // With the automatic cursor, mcClient shows the default cursor.
    SetCursorState(mcClient);
    CleanSelection();
}

void TEditor::CopySelection(int row, int col)
{
    if (!CanSelDrag() || IsSelectedArea(row, col)) {
        CleanSelection();
        return;
    }
    // Taken before CleanSelection, as the text is read through the selection.
    const QString text = SelText();
    CleanSelection();
    // The caret goes exactly to the drop column, also beyond the row's end, so that the
    // text lands there after blanks.
    CaretNoMove = true;
    TEditorCore::SetRow(std::clamp(row, 0, ListCount()));
    TEditorCore::SetCol(std::max(col, 0));
    CaretNoMove = false;
    SetSelTextBuf(text);
}

void TEditor::MoveSelection(int row, int col)
{
    if (!CanSelDrag() || IsSelectedArea(row, col)) {
        CleanSelection();
        return;
    }
    const TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    row = std::clamp(row, 0, count);
    // The joined rows span both the selection and the drop point, so the removal and the insertion
    // reach the list as one replacement.
    const int first = std::min(FSelDraw.Sr, row);
    const int last = std::min(std::max(FSelDraw.Er, row), count - 1);
    QString text = list->JoinRows(first, last - first + 1).Text;
    // Offsets in the joined rows: the selection, and the drop point (a column beyond its
    // row's end is reached through blanks).
    const auto offsetOf = [&](int r, int index) {
        // The drop row may be one past the last, so offsets are held to the joined text.
        return std::min(CharsBetween(first, r, index), static_cast<int>(text.size()));
    };
    const int s0 = offsetOf(FSelStr.Sr, FSelStr.Sc);
    const int s1 = std::max(offsetOf(FSelStr.Er, FSelStr.Ec + 1), s0);
    const int length = static_cast<int>(RowView(row).size());
    const int index = CharIndexAt(row, col, false);
    // In a row of 4 characters, a drop at index 7 gives 3 blanks, and the target becomes the row's
    // end.
    const QString padding(std::max(0, index - length), u' ');
    int target = offsetOf(row, std::min(index, length));
    const QString moved = text.mid(s0, s1 - s0);
    text.remove(s0, s1 - s0);
    // Removing the selection shifts what follows. Moving "bc" in "abcdef" to offset 5 leaves
    // "adef", the target drops to 3, and the result is "adebcf".
    if (target >= s1)
        target -= s1 - s0;
    text.insert(target, padding + moved);
    const int start = EditStartRow(first);
    // The target counts from row first, so the characters between start and first are added; the
    // caret ends up behind the moved text.
    const int caret = CharsBetween(start, first, 0) + target + static_cast<int>(padding.size() + moved.size());
    ReplaceAndPlace(first, last - first + 1, text, start, caret);
}
