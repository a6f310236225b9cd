// Editing commands of the editor control: typing at the caret (insert or overwrite),
// putting a text in as a stream or as a box, deleting a row, undo and redo, the search
// command and the row marks. Each command builds the new text of the rows it touches and
// hands it to the row store's one edit primitive, so it is one undo step.
#include "editor/editor.h"

#include "editor/edtchars.h"
#include "editor/edtstrings.h"

#include <QScopeGuard>

namespace {

// How many characters a search hands the search routine at least, unless the text ends.
constexpr int kSearchChunk = 8192;

} // namespace

void TEditor::InsertText(const QString& typed, bool overwrite)
{
    // Line breaks become CR LF, as the store keeps them, so that the caret offset after
    // the text counts them right (a text from another program may end lines with LF).
    QString text = typed;
    if (text.contains(u'\r') || text.contains(u'\n'))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n').replace(QLatin1String("\n"), QLatin1String("\r\n"));
    TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    if (Selected()) {
        // Over a selection: what remains of its rows, with the text where it began.
        std::vector<TRemainderLine> remainder = SelectionRemainder();
        if (remainder.empty())
            return;
        const int first = FSelStr.Sr;
        const int last = std::min(FSelStr.Er, count - 1);
        TRemainderLine& head = remainder.front();
        head.Text.insert(head.Insert, text);
        const int start = EditStartRow(first);
        ReplaceAndPlace(first, last - first + 1, ListToText(remainder),
                        start, CharsBetween(start, first, head.Insert + static_cast<int>(text.size())));
        return;
    }
    const int row = Row();
    const int d = CharIndexAt(row, Col(), false);
    const int start = EditStartRow(row);
    const int caret = CharsBetween(start, row, d + static_cast<int>(text.size()));
    if (row >= count) {
        // Below a final line break the text starts a new row.
        ReplaceAndPlace(count, 0, QString(d, u' ') + text, start, caret);
        return;
    }
    const QStringView current = list->StringView(row);
    const int length = static_cast<int>(current.size());
    int last = row;
    QString rows;
    if (d >= length) {
        rows = current.toString() + QString(d - length, u' ') + text;
    } else if (overwrite) {
        // The text covers one column per character from the caret; what stood there is
        // replaced, through the following rows of a wrapped line when it reaches them.
        int covered = Col() + static_cast<int>(text.size());
        while (covered > RowCellCount(last) && ListRow(last) == raWrapped && last + 1 < count) {
            covered -= RowCellCount(last);
            ++last;
        }
        const QString attributes = RowAttributes(last);
        QString rest;
        if (covered < attributes.size()) {
            const QStringView tail = list->StringView(last);
            // A character whose first half is covered leaves one blank for its second.
            bool cut = attributes[covered] == u'5';
            int index = CharAtOrAfter(last, covered);
            if (index > 0 && index < tail.size() && tail[index].isLowSurrogate() && tail[index - 1].isHighSurrogate()) {
                cut = true;
                ++index;
            }
            rest = (cut ? QStringLiteral(" ") : QString()) + tail.mid(index).toString();
        }
        rows = current.first(d).toString() + text + rest;
    } else {
        rows = current.first(d).toString() + text + current.mid(d).toString();
    }
    list->AddRowEnd(last, rows);
    ReplaceAndPlace(row, last - row + 1, rows, start, caret);
}

void TEditor::PutStringToLine(const QString& source)
{
    if (source.isEmpty())
        return;
    InsertText(source, FOverWrite);
}

void TEditor::SetSelTextBuf(const QString& text)
{
    if (ReadOnly())
        return;
    if (text.isEmpty()) {
        if (Selected())
            ClearSelection();
        else if (HitSelected())
            CleanSelection();
        return;
    }
    InsertText(text, false);
}

void TEditor::SetSelTextBox(const QString& text)
{
    if (ReadOnly())
        return;
    if (text.isEmpty()) {
        if (Selected())
            ClearSelection();
        return;
    }
    QStringList lines;
    for (const auto& [at, length] : SplitLines(text))
        lines.append(text.mid(at, length));
    if (lines.isEmpty())
        return;
    const int n = static_cast<int>(lines.size());
    const TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    // The rows the box goes into: what a selection leaves of its rows, then the rows
    // below it as they stand.
    int startRow = Row();
    int col = Col();
    int consumed = 0;
    std::vector<TRemainderLine> targets;
    if (Selected()) {
        startRow = FSelDraw.Sr;
        col = FSelDraw.Sc;
        targets = SelectionRemainder();
        consumed = std::min(FSelStr.Er, count - 1) - startRow + 1;
    }
    while (static_cast<int>(targets.size()) < n && startRow + consumed < count) {
        const int row = startRow + consumed++;
        targets.push_back({list->Get(row), list->Rows(row), CharAtOrAfter(row, col)});
    }
    const bool endsWithBreak = count > 0 && list->Rows(count - 1) == raCrlf;
    std::vector<TRemainderLine> block;
    for (int k = 0; k < std::max<int>(n, static_cast<int>(targets.size())); ++k) {
        TRemainderLine line = k < static_cast<int>(targets.size()) ? targets[k]
                                                                   : TRemainderLine{QString(), raCrlf, 0};
        if (k < n) {
            // A row that ends short of the box column is filled up to it with blanks.
            const int width = ExpandTabLength(QStringView(line.Text).first(line.Insert));
            if (width < col) {
                line.Text.insert(line.Insert, QString(col - width, u' '));
                line.Insert += col - width;
            }
            line.Text.insert(line.Insert, lines[k]);
        }
        block.push_back(line);
    }
    // The block's rows stay separate lines; the text ends as it ended before.
    for (size_t k = 0; k + 1 < block.size(); ++k)
        if (block[k].End == raEof)
            block[k].End = raCrlf;
    if (static_cast<int>(block.size()) > static_cast<int>(targets.size()))
        block.back().End = endsWithBreak ? raCrlf : raEof;
    const int start = EditStartRow(startRow);
    int caret = CharsBetween(start, startRow, 0);
    for (int k = 0; k < n - 1; ++k)
        caret += TEditorScreenStrings::OffsetSize(block[k].Text.size(), block[k].End);
    const TRemainderLine& lastLine = block[n - 1];
    const int lastInsert = lastLine.Insert + static_cast<int>(lines.back().size());
    caret += std::min(lastInsert, static_cast<int>(lastLine.Text.size()));
    ReplaceAndPlace(startRow, consumed, ListToText(block), start, caret);
}

void TEditor::DeleteRow(int index)
{
    if (index < 0 || index >= ListCount())
        return;
    // The caret goes to the start of the row that moved up, or to the end of the text
    // when the last row went.
    ReplaceAndPlace(index, 1, QString(), index, 0);
}

void TEditor::Clear()
{
    Lines()->Clear();
}

void TEditor::ListToFile(const QString& fileName) const
{
    InternalList()->SaveToFile(fileName);
}

void TEditor::ListToStream(QIODevice& device) const
{
    InternalList()->SaveToStream(device);
}

void TEditor::Undo()
{
    CleanSelection();
    TEditorCore::Undo();
}

void TEditor::Redo()
{
    CleanSelection();
    TEditorCore::Redo();
}

// ---- Search ----------------------------------------------------------------------------------

bool TEditor::Search(const QString& searchValue, TSearchOptions searchOptions)
{
    const TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    if (count == 0 || searchValue.isEmpty())
        return false;
    const auto rowText = [list](int row) {
        QString text = list->Get(row);
        list->AddRowEnd(row, text);
        return text;
    };
    const bool down = searchOptions & sfrDown;
    int row = Row();
    int index = 0;
    if (SelectedData()) {
        row = down ? FSelStr.Er : FSelStr.Sr;
        index = down ? FSelStr.Ec + 1 : FSelStr.Sc;
    } else if (row < count) {
        index = CharIndexAt(row, Col(), true);
    }
    // The text goes to the search routine in chunks of whole rows; consecutive chunks
    // share a row, so a match across a line end between them is still found.
    TSearchPosition pos;
    int first = row;
    bool found = false;
    if (down) {
        if (row >= count)
            return false;
        for (;;) {
            QString chunk;
            int next = row;
            while (next < count && chunk.size() < kSearchChunk)
                chunk += rowText(next++);
            pos = {index, 0};
            first = row;
            if ((found = SearchText(chunk, pos, searchValue, searchOptions)) || next >= count)
                break;
            row = next - row > 1 ? next - 1 : next;
            index = 0;
        }
    } else {
        if (row >= count) {
            row = count - 1;
            index = static_cast<int>(rowText(row).size());
        }
        for (;;) {
            QString chunk = rowText(row);
            first = row;
            while (first > 0 && chunk.size() < kSearchChunk) {
                const QString before = rowText(--first);
                chunk.prepend(before);
                index += static_cast<int>(before.size());
            }
            pos = {index, 0};
            if ((found = SearchText(chunk, pos, searchValue, searchOptions)) || first == 0)
                break;
            row = row - first > 0 ? first : first - 1;
            index = static_cast<int>(rowText(row).size());
        }
    }
    if (!found)
        return false;
    CleanSelection();
    BeginCaretUpdate();
    const auto resume = qScopeGuard([this] { EndCaretUpdate(); });
    SetRowCharIndex(first, pos.SelStart);
    SetHitSelLength(pos.SelLength);
    ScrollCaretIntoView();
    return true;
}

int TEditor::ReplaceAll(const QString& searchValue, const QString& replaceValue, TSearchOptions searchOptions)
{
    if (ReadOnly())
        return 0;
    CleanSelection();
    SetRowCol(0, 0);
    TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    if (count == 0 || searchValue.isEmpty())
        return 0;
    const QString text = list->Text();
    TReplaceAllResult hits;
    const QString replaced = ReplaceAllText(text, searchValue, replaceValue, searchOptions, hits);
    if (hits.Count == 0)
        return 0;
    // The lines from the first hit to the last change in one edit: one undo step and
    // one repaint, the caret after the last replacement as a search loop would leave it.
    const int firstRow = EditStartRow(list->RowAtOffset(0, hits.FirstHit).first);
    const int lastRow = list->LineEndRow(std::min(list->RowAtOffset(0, hits.LastHitEnd).first, count - 1));
    const int begin = list->CharsBefore(0, firstRow);
    const int end = list->CharsBefore(0, lastRow + 1);
    const qsizetype grown = replaced.size() - text.size();
    ReplaceAndPlace(firstRow, lastRow - firstRow + 1, replaced.mid(begin, end - begin + grown), firstRow,
                    hits.ReplacedEnd - begin);
    return hits.Count;
}

// ---- Row marks ---------------------------------------------------------------------------------

void TEditor::PutRowMark(int index, TRowMark mark)
{
    const TRowMarks bit = RowMark(mark);
    const int count = ListCount();
    if (mark <= rm9) {
        // A bookmark stands on one row only.
        for (int row = 0; row < count; ++row) {
            if (ListRowMarks(row) & bit) {
                SetListRowMarks(row, ListRowMarks(row) & ~bit);
                break;
            }
        }
    }
    if (index < 0 || index >= count)
        return;
    SetListRowMarks(index, ListRowMarks(index) | bit);
}

void TEditor::DeleteRowMark(int index, TRowMark mark)
{
    if (index < 0 || index >= ListCount())
        return;
    SetListRowMarks(index, ListRowMarks(index) & ~RowMark(mark));
}

void TEditor::GotoRowMark(TRowMark mark)
{
    const TRowMarks bit = RowMark(mark);
    for (int row = 0; row < ListCount(); ++row) {
        if (ListRowMarks(row) & bit) {
            if (row < TopRow() || row >= TopRow() + RowCount())
                SetTopRow(row - RowCount() / 2);
            SetRow(row);
            return;
        }
    }
}
