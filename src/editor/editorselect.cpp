// The selection state of the editor control: the anchor, the selection in text and in
// screen coordinates, starting, extending and removing it, and the box columns of a row.
#include "editor/editor.h"

namespace {

int CaretCharIndex(const QString& attributes, QStringView text, int col)
{
    const QStringView before = QStringView(attributes).first(std::clamp<qsizetype>(col, 0, attributes.size()));
    return std::min(static_cast<int>(text.size()), col - static_cast<int>(before.count(u'3') + before.count(u'4')));
}

} // namespace

void TEditor::SetSelectionMode(TEditorSelectionMode value)
{
    if (FSelDragState == sdDragging || value == FSelectionMode)
        return;
    FSelectionMode = value;
    if (SelectedData()) {
        if (value == smBox)
            viewport()->setCursor(ScreenCursor(Caret()->Cursors()->DefaultCursor));
        UpdateSelection();
        viewport()->update();
    }
    if (OnSelectionModeChange)
        OnSelectionModeChange(this);
}

void TEditor::InitSelection()
{
    CleanSelection();
    if (ListCount() == 0)
        return;
    FSelectionState = sstInit;
    const QString attributes = RowAttributes(Row());
    FSelStartRow = Row();
    FSelStartSi = CaretCharIndex(attributes, RowView(Row()), Col());
    FSelStartCol = FSelectionMode == smBox ? Col() : std::min(Col(), static_cast<int>(attributes.size()));
    FSelStr = {Row(), Row(), FSelStartSi, FSelStartSi};
    FSelDraw = {Row(), Row(), FSelStartCol, FSelStartCol};
    FSelOld = FSelDraw;
}

void TEditor::StartSelection()
{
    if (FSelectionState != sstInit)
        return;
    BeginUnderlineUpdate();
    FSelectionState = FHitSelecting ? sstHitSelected : sstSelected;
    UpdateSelection();
}

void TEditor::SelectionMoved()
{
    if (FSelectionState == sstInit)
        StartSelection();
    else if (FSelectionState == sstSelected)
        UpdateSelection();
}

void TEditor::UpdateSelection()
{
    if (!SelectedData())
        return;
    const int row = Row();
    const QString attributes = RowAttributes(row);
    const int a = CaretCharIndex(attributes, RowView(row), Col());
    const int anchorRow = FSelStartRow;
    const int si = FSelStartSi;
    FSelStr.Sr = std::min(anchorRow, row);
    FSelStr.Er = std::max(anchorRow, row);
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
        const int w = static_cast<int>(attributes.size());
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
    InvalidateRowRange(std::min(FSelOld.Sr, FSelDraw.Sr), std::max(FSelOld.Er, FSelDraw.Er));
    FSelOld = FSelDraw;
}

void TEditor::CleanSelection()
{
    if (FSelectionState == sstNone)
        return;
    const bool started = FSelectionState != sstInit;
    FSelectionState = sstNone;
    FHitSelLength = 0;
    if (started) {
        InvalidateRowRange(FSelDraw.Sr - 1, FSelDraw.Er + 1);
        EndUnderlineUpdate();
    }
    FColKeeping = false;
    if (OnSelectionChange)
        OnSelectionChange(this, false);
}

int TEditor::BoxStartChar(const QString& attributes, int row) const
{
    const QStringView text = RowView(row);
    int col = FSelDraw.Sc;
    const int w = static_cast<int>(attributes.size());
    if (col >= w)
        return static_cast<int>(text.size());
    while (col < w && (attributes[col] == u'5' || attributes[col] == u'3'))
        ++col;
    if (col >= w)
        return static_cast<int>(text.size());
    return CaretCharIndex(attributes, text, col);
}

int TEditor::BoxEndChar(const QString& attributes, int row) const
{
    const QStringView text = RowView(row);
    const int w = static_cast<int>(attributes.size());
    int col = FSelDraw.Ec - 1;
    if (col < 0)
        return -1;
    if (col >= w)
        return static_cast<int>(text.size()) - 1;
    while (col > 0 && (attributes[col] == u'5' || attributes[col] == u'3'))
        --col;
    return CaretCharIndex(attributes, text, col);
}

void TEditor::CancelSelDrag()
{
    FSelDragState = sdNone;
    SetCursorState(mcClient);
    CleanSelection();
}
