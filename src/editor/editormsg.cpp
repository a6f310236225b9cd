// The editor control's answers to the requests of a multi-line edit control: selection
// and line offsets, line texts, pixel positions, modification and undo state, replacing
// the selection, the clipboard, and the slots the frame window's edit commands call.
// Lines are the rows of the row store; offsets are the row store's character offsets.
#include "editor/editor.h"

#include "editor/edtstrings.h"

#include <QApplication>
#include <QClipboard>

namespace {

// These bits have the values of the Windows dialog codes and are combined with a bitwise or in
// GetDlgCode.
constexpr int DLGC_WANTARROWS = 0x01;
constexpr int DLGC_WANTTAB = 0x02;
constexpr int DLGC_WANTALLKEYS = 0x04;
constexpr int DLGC_WANTCHARS = 0x80;

} // namespace

void TEditor::GetSel(int& start, int& end) const
{
    start = SelStart();
    end = start + SelLength();
}

// The pair (0, -1) selects everything. Any other pair may come in either order: SetSel(8, 3)
// selects five characters from offset 3.
void TEditor::SetSel(int start, int end)
{
    if (start == 0 && end == -1) {
        SelectAll();
        return;
    }
    SetSelStart(std::min(start, end));
    SetSelLength(std::abs(end - start));
}

// Row -1 stands for the caret's row. A row outside the store, including row 0 of an empty one,
// gives -1.
int TEditor::LineIndex(int row) const
{
    const TEditorScreenStrings* list = InternalList();
    if (row == -1)
        row = Row();
    if (row < 0 || row >= list->Count())
        return -1;
    return list->CharsBefore(0, row);
}

int TEditor::LineLength(int offset) const
{
    const TEditorScreenStrings* list = InternalList();
    const auto length = [this](int row) { return static_cast<int>(RowView(row).size()); };
    if (offset == -1) {
        if (SelectedData())
            return length(FSelStr.Er) + FSelStr.Sc - FSelStr.Ec - 1;
        return length(Row());
    }
    // Negative offsets other than -1, which is handled above, count as offset 0.
    return length(list->RowAtOffset(0, std::max(offset, 0)).first);
}

// Offset -1 asks for the first selected row, or for the caret's row when nothing is selected.
int TEditor::LineFromChar(int offset) const
{
    if (offset == -1)
        return SelectedData() ? FSelStr.Sr : Row();
    return InternalList()->RowAtOffset(0, std::max(offset, 0)).first;
}

// Returns at most capacity characters of the row, and an empty string for a row out of range or a
// capacity below 1.
QString TEditor::GetLine(int row, int capacity) const
{
    if (row < 0 || row >= ListCount() || capacity <= 0)
        return QString();
    return RowView(row).first(std::min<qsizetype>(capacity, RowView(row).size())).toString();
}

// The column is counted from the scrolled position, so a character left of or above the view gets
// a point before the margins: column 12 with TopCol 10 lies two cells right of the left margin.
QPoint TEditor::PosFromChar(int offset) const
{
    const auto [row, index] = InternalList()->RowAtOffset(0, std::max(offset, 0));
    const int col = IndexToColumn(row, index);
    return QPoint(LeftMargin() + (col - TopCol()) * ColWidth(), TopMargin() + (row - TopRow()) * RowHeight());
}

// Gives the offset and, if asked for, the row. Both are -1 when the point is outside the viewport.
int TEditor::CharFromPoint(QPoint pos, int* row) const
{
    if (row)
        *row = -1;
    if (!viewport()->rect().contains(pos))
        return -1;
    int r = 0;
    int col = 0;
    PosToRowCol(pos.x(), pos.y(), r, col, true);
    const int count = ListCount();
    // If the last row does not end in raEof, the row after it is allowed too, since the text
    // continues there with an empty row.
    r = std::clamp(r, 0, count > 0 && ListRow(count - 1) == raEof ? count - 1 : count);
    const QString attributes = RowAttributes(r);
    // A column with this attribute is resolved through the column before it, so a point on it
    // steps back one.
    if (col < attributes.size() && attributes[col] == u'5')
        --col;
    const int offset = CharsBetween(0, r, CharIndexAt(r, col, true));
    if (row)
        *row = r;
    return offset;
}

void TEditor::ScrollCaretIntoView()
{
    // The caret lands about a third of the way into the view, not at its edge: row 100 with 30
    // visible rows makes row 90 the top one.
    if (Row() < TopRow() || Row() >= TopRow() + RowCount())
        SetTopRow(Row() - RowCount() / 3);
    if (Col() < TopCol() || Col() >= TopCol() + ColCount())
        SetTopCol(Col() - ColCount() / 3);
}

void TEditor::SetModify(bool value)
{
    if (!ReadOnly())
        SetModified(value);
}

bool TEditor::CanUndoEdit() const
{
    return !ReadOnly() && CanUndo();
}

// Returns whether an undo was carried out; read-only text and an empty undo list both give false.
bool TEditor::UndoEdit()
{
    if (!CanUndoEdit())
        return false;
    Undo();
    return true;
}

void TEditor::EmptyUndoBuffer()
{
    if (!ReadOnly())
        EditorUndoObj()->Clear();
}

void TEditor::ReplaceSel(const QString& text)
{
    if (!ReadOnly())
        SetSelTextBuf(text);
}

QString TEditor::GetText() const
{
    return InternalList()->Text();
}

int TEditor::GetTextBuf(QChar* buffer, int capacity) const
{
    return CopyToBuffer(GetText(), buffer, capacity);
}

void TEditor::SetText(const QString& text)
{
    if (ReadOnly())
        return;
    Lines()->SetText(text);
    // Cleared after the replacement, so no undo step leads back into the former text.
    EditorUndoObj()->Clear();
}

int TEditor::GetDlgCode() const
{
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (FWantTabs ? DLGC_WANTTAB : 0) | (FWantReturns ? DLGC_WANTALLKEYS : 0);
}

// ---- Slots of the frame window's edit commands ----------------------------------------------

void TEditor::EditCommand(TEditCommand Command)
{
    switch (Command) {
    case TEditCommand::Undo: undo(); break;
    case TEditCommand::Redo: redo(); break;
    case TEditCommand::Cut: cut(); break;
    case TEditCommand::Copy: copy(); break;
    case TEditCommand::Paste: paste(); break;
    case TEditCommand::Clear: del(); break;
    }
}

void TEditor::undo()
{
    UndoEdit();
}

void TEditor::redo()
{
    if (!ReadOnly())
        Redo();
}

// Without a selection, or in read-only text, the clipboard receives an empty text instead of
// keeping its content.
void TEditor::cut()
{
    if (!ReadOnly() && Selected())
        CutToClipboard();
    else
        QApplication::clipboard()->setText(QString());
}

void TEditor::copy()
{
    if (Selected())
        CopyToClipboard();
    else
        QApplication::clipboard()->setText(QString());
}

void TEditor::paste()
{
    if (!ReadOnly())
        PasteFromClipboard();
}

void TEditor::del()
{
    if (!ReadOnly())
        ClearSelection();
}

void TEditor::selectAll()
{
    SelectAll();
}
