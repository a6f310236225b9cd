// The row store: edit primitive, lazy colouring scan, undo and redo.
#include "editor/rowstore.h"

#include "editor/editorcore.h"
#include "editor/edtchars.h"
#include "editor/fountainparser.h"
#include "editor/textmark.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

// Keeps the store inside its update bracket for a scope, also when an error leaves it.
class TUpdateGuard {
public:
    explicit TUpdateGuard(TheStringList* list) : FList(list) { FList->BeginUpdate(); }
    ~TUpdateGuard() { FList->EndUpdate(); }

private:
    TheStringList* FList;
};

} // namespace

// The list owns the record. The returned pointer lets the caller fill it in afterwards and holds
// as long as the record stays in the list.
TUndoData* TUndoDataList::Add(std::unique_ptr<TUndoData> data)
{
    FList.push_back(std::move(data));
    return FList.back().get();
}

TEditorScreenStrings::TEditorScreenStrings()
{
    FUndoObj = CreateUndoObj();
    FWrapOption = CreateWrapOption();
    FWrapOption->OnChange = TChangeHandler::Of<&TEditorScreenStrings::WrapOptionChanged>(this);
    OnChange = TChangeHandler::Of<&TEditorScreenStrings::NotifyClientsEvent>(this);
}

TEditorScreenStrings::~TEditorScreenStrings()
{
    // The marks are not deleted here, only told that their store is gone.
    for (TEditorTextMark* mark : FTextMarks)
        mark->StoreGone();
}

void TEditorScreenStrings::RemoveTextMark(TEditorTextMark* mark)
{
    FTextMarks.erase(std::remove(FTextMarks.begin(), FTextMarks.end(), mark), FTextMarks.end());
}

std::unique_ptr<TEditorUndoObj> TEditorScreenStrings::CreateUndoObj()
{
    return std::make_unique<TEditorUndoObj>(this);
}

std::unique_ptr<TEditorWrapOption> TEditorScreenStrings::CreateWrapOption()
{
    return std::make_unique<TEditorWrapOption>();
}

void TEditorScreenStrings::AddClient(TEditorCore* editor)
{
    FClients.push_back(editor);
}

// The store deletes itself when its last client leaves, so it must live on the heap and the caller
// must not touch it after this call.
void TEditorScreenStrings::RemoveClient(TEditorCore* editor)
{
    const auto it = std::find(FClients.begin(), FClients.end(), editor);
    if (it != FClients.end())
        FClients.erase(it);
    if (FClients.empty())
        delete this;
}

// Without a focused editor the first client stands in. With no client at all the result is null,
// so callers test it before reading a caret.
TEditorCore* TEditorScreenStrings::ActiveClient() const
{
    for (TEditorCore* client : FClients)
        if (client->Focused())
            return client;
    return FirstClient();
}

// The first client's state speaks for the whole store; with no client the store counts as not
// loading.
bool TEditorScreenStrings::Loading() const
{
    const TEditorCore* first = FirstClient();
    return first && (first->IsLoading() || first->IsDestroying());
}

void TEditorScreenStrings::NotifyClientsEvent(TPersistent*)
{
    NotifyClients();
}

void TEditorScreenStrings::NotifyClients()
{
    // The loop runs over a copy, so a handler that adds or removes a client does not invalidate
    // the iteration.
    for (TEditorCore* client : std::vector<TEditorCore*>(FClients))
        client->DoChange();
}

void TEditorScreenStrings::CleanClientSelections()
{
    for (TEditorCore* client : FClients)
        if (client->HasSelection())
            client->CleanSelection();
}

// A last row ending in raEof is the lowest one a caret may stand on; after a final line break the
// empty row below it is allowed too. Three rows ending in raEof give 2, three ending in raCrlf
// give 3, an empty store gives 0.
void TEditorScreenStrings::ClampClientRows()
{
    const int count = Count();
    const int last = count > 0 && Rows(count - 1) == raEof ? count - 1 : count;
    for (TEditorCore* client : FClients) {
        if (client->Row() > last)
            client->SetRow(last);
        if (client->TopRow() > last)
            client->SetTopRow(last);
    }
}

void TEditorScreenStrings::ResetClientCols()
{
    for (TEditorCore* client : FClients)
        client->SetCol(0);
}

void TEditorScreenStrings::RefreshClients()
{
    for (TEditorCore* client : FClients)
        client->RefreshClient();
}

void TEditorScreenStrings::SetUpdateState(bool updating)
{
    TEditorStringList::SetUpdateState(updating);
}

void TEditorScreenStrings::SetDrawInfo(int start, int deleteCount, int invalid, int insert)
{
    // The initializer takes insert before invalid, the reverse of the parameter order. The marks
    // are moved at once, so a change must be reported here exactly once.
    FDrawInfo = {start, deleteCount, insert, invalid, true};
    for (TEditorTextMark* mark : FTextMarks)
        mark->RowsChanged(start, deleteCount, insert);
}

void TEditorScreenStrings::RowsCutAnew(int rows)
{
    // The text stays, but no row is known to stand where it stood.
    for (TEditorTextMark* mark : FTextMarks)
        mark->RowsChanged(0, Count(), rows);
}

// Walks up while the row above ends in raWrapped: if rows 4 and 5 are wrapped and row 3 is not,
// row 6 gives 4. A row equal to Count() is accepted, as appending needs it.
int TEditorScreenStrings::LineStartRow(int row) const
{
    while (row > 0 && row - 1 < Count() && Rows(row - 1) == raWrapped)
        --row;
    return row;
}

// Covers startRow up to but not including row, with both ends clamped to the rows that exist.
int TEditorScreenStrings::CharsBefore(int startRow, int row) const
{
    int count = 0;
    for (int r = std::max(startRow, 0); r < std::min(row, Count()); ++r)
        count += RowOffsetSize(r);
    return count;
}

// An offset equal to a row's size belongs to the start of the next row: with sizes 5 and 4, offset
// 5 gives {1, 0} and 7 gives {1, 2}. An raEof row keeps whatever is left, even past its end;
// without one, an offset beyond the text gives Count() and the remainder.
std::pair<int, int> TEditorScreenStrings::RowAtOffset(int startRow, int offset) const
{
    int row = std::max(startRow, 0);
    for (; row < Count(); ++row) {
        const int size = RowOffsetSize(row);
        if (offset < size || Rows(row) == raEof)
            break;
        offset -= size;
    }
    return {row, offset};
}

int TEditorScreenStrings::LineEndRow(int row) const
{
    // ReplaceRows passes -1 here when it inserts at row 0, and relies on getting it back
    // unchanged.
    if (row < 0)
        return row;
    while (row < Count() - 1 && Rows(row) == raWrapped)
        ++row;
    return row;
}

void TEditorScreenStrings::AddRowEnd(int row, QString& s) const
{
    // Wrapped rows add nothing, so joining them restores the unbroken line.
    if (Rows(row) == raCrlf)
        s += kCrLf;
}

TEditorScreenStrings::TJoined TEditorScreenStrings::JoinRows(int index, int count) const
{
    TJoined joined;
    if (index < 0 || index >= Count())
        return joined;
    // A negative count means up to the end of the line holding index. A count of 0 gives no text,
    // 0 rows and raInvalid as the row end, which Apply reads as nothing to put back.
    const int last = count < 0 ? LineEndRow(index) : std::min(index + count, Count()) - 1;
    joined.Text.reserve(CharsBefore(index, last + 1));
    for (int row = index; row <= last; ++row) {
        joined.Text += StringView(row);
        AddRowEnd(row, joined.Text);
    }
    joined.RowEnd = last >= index ? Rows(last) : raInvalid;
    joined.Rows = last - index + 1;
    return joined;
}

// Returns the combined marks of the deleted rows, so that the caller can hand them to a surviving
// row or, when none is left, give them up with ExcludeRowMarks.
TRowMarks TEditorScreenStrings::DeleteRows(int index, int count)
{
    if (index < 0 || index >= Count() || count <= 0)
        return 0;
    count = std::min(count, Count() - index);
    TRowMarks marks = 0;
    for (int row = index; row < index + count; ++row)
        marks |= RowMarks(row);
    Changing();
    DeleteItems(index, count);
    Changed();
    return marks;
}

// Replaces count rows at index by the rows of list while keeping the row marks, which the
// temporary list does not supply. The marks are gathered before the slots are overwritten, as they
// are stored in the same words as the colouring state.
void TEditorScreenStrings::UpdateList(int index, int count, const TEditorStringList& list)
{
    const int n = list.Count();
    std::vector<TRowMarks> marks(n, 0);
    Changing();
    if (n < count) {
        // The surplus is cut from the top of the range, so the remaining marks are read from index
        // again after the deletion and the marks of the cut rows fall to the first new row.
        const TRowMarks removed = DeleteRows(index, count - n);
        for (int k = 0; k < n; ++k)
            marks[k] = RowMarks(index + k);
        if (n > 0)
            marks[0] |= removed;
        else
            ExcludeRowMarks(removed);
    } else if (n > count) {
        // Marks below the first row move down by the number of added rows: with count 2 and n 3,
        // the mark of row index + 1 lands on index + 2.
        for (int k = 1; k < count; ++k)
            marks[k + n - count] = RowMarks(index + k);
        if (count > 0) {
            const TEditorCore* active = ActiveClient();
            // A line break typed at the start of a row carries the row's mark down with it.
            const int target = active && active->Col() == 0 ? n - count : 0;
            marks[target] |= RowMarks(index);
        }
        InsertItems(index + count, n - count);
    } else {
        for (int k = 0; k < n; ++k)
            marks[k] = RowMarks(index + k);
    }
    for (int k = 0; k < n; ++k) {
        TheStringItem& item = Item(index + k);
        item.FString = list.Get(k);
        item.FItem = list.GetItem(k);
        // The lower half brings the tokens from the new row, the upper half the marks gathered
        // above.
        item.FItem2 = (list.GetItem2(k) & 0xFFFFu) | (static_cast<quint32>(marks[k]) << 16);
        item.FData = list.GetData(k);
        item.FDataStr = list.GetDataStr(k);
    }
    Changed();
}

// Replaces count rows by str, wraps the affected lines again and records the undo step. A count of
// 0 inserts before index, and index may then equal Count() to append. The text must carry its own
// final line break, or it runs together with the line below.
void TEditorScreenStrings::ReplaceRows(int index, int count, const QString& str)
{
    const int rowCount = Count();
    if (index < 0 || index + count - 1 > rowCount - 1 || count < 0 || (count == 0 && str.isEmpty()))
        return;
    // Wrapping restarts one row above index if that row belongs to the same line, because an edit
    // can move the wrap point there. In a line starting at row 4, a change at row 6 starts at 5, a
    // change at row 4 stays at 4.
    const int first = std::max(LineStartRow(index), index - 1);
    const int last = index + count - 1;
    int end = LineEndRow(last);
    {
        TUpdateGuard bracket(this);
        // Whole lines go without replacement, so nothing needs wrapping. The undo record keeps its
        // default DeleteCount, since no new row has to be taken out again.
        if (first == index && end == last && str.isEmpty() && count > 0) {
            TUndoData* undo = FUndoObj->NewUndoData();
            const TJoined removed = JoinRows(index, count);
            undo->DataRow = index;
            undo->InsertStr = removed.Text;
            undo->RowAttribute = removed.RowEnd;
            const TRowMarks marks = DeleteRows(index, count);
            if (Count() == 0)
                ExcludeRowMarks(marks);
            else
                SetRowMarks(std::min(index, Count() - 1), RowMarks(std::min(index, Count() - 1)) | marks);
            const int invalid = ScanRows(index, true);
            SetDrawInfo(index, count, invalid, 0);
        } else {
            TRowAttribute newEnd;
            // If part of the line remains below the replaced rows, its own end is kept. Otherwise
            // the next line is drawn in, as str may lack a final break and join it. With no line
            // below, str itself decides between raCrlf and raEof.
            if (last < end) {
                newEnd = Rows(end);
            } else if (end < rowCount - 1) {
                end = LineEndRow(end + 1);
                newEnd = Rows(end);
            } else {
                newEnd = str.endsWith(u'\n') || str.endsWith(u'\r') ? raCrlf : raEof;
            }
            // The record is made and filled before UpdateList runs, because it needs the caret
            // position and the row texts from before the edit.
            TUndoData* undo = FUndoObj->NewUndoData();
            // Appending, or inserting into an empty store, leaves end one below first, which gives
            // 0 replaced rows.
            const int replaced = std::max(end - first + 1, 0);
            const TJoined old = JoinRows(first, replaced);
            undo->DataRow = first;
            undo->InsertStr = old.Text;
            undo->RowAttribute = old.RowEnd;

            QString text;
            for (int row = first; row < index; ++row) {
                text += StringView(row);
                AddRowEnd(row, text);
            }
            // The new text sits between the kept row above, if there is one, and the rest of the
            // line or the next line below.
            text += str;
            for (int row = last + 1; row <= end; ++row) {
                text += StringView(row);
                AddRowEnd(row, text);
            }
            TEditorStringList rows;
            WrapToList(text, rows);
            rows.SetRows(rows.Count() - 1, newEnd);
            // Undo takes out this many rows at DataRow and wraps InsertStr in their place.
            undo->DeleteCount = rows.Count();
            UpdateList(first, replaced, rows);
            const int invalid = ScanRows(first, true);
            // Set before the bracket closes, so that the change is described by then; it is reset
            // only after the bracket has ended.
            SetDrawInfo(first, replaced, invalid, rows.Count());
        }
    }
    ResetDrawInfo();
    ClampClientRows();
}

// Brings the colouring states up to date from the last scanned row above index to about two
// screens below it. Returns how many rows were invalidated for painting, which is 0 when notify is
// off.
int TEditorScreenStrings::ScanRows(int index, bool notify)
{
    if (index < 0 || index >= Count())
        return 0;
    TEditorCore* client = FirstClient();
    if (!client)
        return 0;
    // The rows above the first changed one keep the prefix rule, so the last scanned row
    // above the change is found by halving, not by a walk up a long unscanned stretch.
    int start = ScannedCount(index) - 1;
    // A change far below the coloured prefix would stall the keystroke on colouring every
    // row down to it. Its rows are unscanned like all below the prefix; the editors paint
    // them from provisional states and finish the scan when idle.
    if (notify && index - (start + 1) > SyncScanRows)
        return 0;
    std::unique_ptr<TFountainParser> parser = client->ActiveFountain()->CreateParser();
    TRowAttributeData state;
    if (start >= 0) {
        // RowData holds the state at the start of this row; the parser advances it over the row's
        // text to get the state at the start of the next one.
        state = RowData(start);
        parser->LastTokenBracket(start, *this, state);
        state.PrevRowAttribute = Rows(start);
    }
    ++start;
    // The lower bound of 1 keeps a row height of 0 from dividing by zero.
    const int screenRows = client->ScreenHeight() / std::max(client->RowHeight(), 1);
    const int limit = std::min(index + 2 * screenRows, Count() - 1);
    int changed = 0;
    for (int row = start; row <= limit; ++row) {
        TRowAttributeData stored = RowData(row);
        // The row end is copied over so that it does not count in the comparison. If the rest
        // equals the stored state, the rows below would come out the same as before and the scan
        // can stop.
        stored.RowAttribute = state.RowAttribute;
        if (Scanned(row) && stored == state)
            return changed;
        state.RowAttribute = Rows(row);
        SetRowData(row, state);
        if (notify) {
            for (TEditorCore* c : FClients)
                c->InvalidateRowText(row);
            ++changed;
        }
        parser->LastTokenBracket(row, *this, state);
        state.PrevRowAttribute = Rows(row);
    }
    // A change may have inserted unscanned rows inside the scanned prefix, so after a
    // change every row below is looked at; a scan for painting (notify off) follows no
    // insertion, and the rows after the prefix's end are unscanned already.
    for (int row = limit + 1; row < Count(); ++row) {
        if (Scanned(row))
            MarkUnscanned(row);
        else if (!notify)
            break;
    }
    return changed;
}

// Counts the scanned rows before end by halving, which works because scanned rows form an unbroken
// prefix. With rows 0-4 scanned and end 8, it probes 4, 6 and 5 and returns 5.
int TEditorScreenStrings::ScannedCount(int end) const
{
    int lo = 0;
    int hi = std::clamp(end, 0, Count());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (Scanned(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Drops the stored states and scans again from row 0. Nothing is repainted here; SetWordWrap and
// WrapOptionChanged call RefreshClients afterwards.
void TEditorScreenStrings::RescanAll()
{
    TEditorCore* client = FirstClient();
    if (!client || Loading())
        return;
    const int count = Count();
    for (int row = 0; row < count; ++row)
        MarkUnscanned(row);
    if (count == 0)
        return;
    const int screenRows = client->ScreenHeight() / std::max(client->RowHeight(), 1);
    // Unless InitBracketsFull asks for the whole text, scanning stops two screens below the first
    // client's top row. The rest stays unscanned, which keeps the prefix rule.
    const int limit = client->Speed()->InitBracketsFull ? count - 1
                                                         : std::min(count - 1, client->TopRow() + 2 * screenRows);
    std::unique_ptr<TFountainParser> parser = client->ActiveFountain()->CreateParser();
    TRowAttributeData state;
    for (int row = 0; row <= limit; ++row) {
        state.RowAttribute = Rows(row);
        SetRowData(row, state);
        parser->LastTokenBracket(row, *this, state);
        state.PrevRowAttribute = Rows(row);
    }
}

void TEditorScreenStrings::Clear()
{
    CleanClientSelections();
    FUndoObj->Clear();
    // Must come before the rows are cleared, while Count() still gives the number of rows the
    // marks are about to lose.
    SetDrawInfo(0, Count(), 0, 0);
    TEditorStringList::Clear();
    ResetDrawInfo();
    for (TEditorCore* client : FClients) {
        client->SetRow(0);
        client->SetCol(0);
    }
    FValidRowMarks = 0;
}

// Clear also empties the undo lists, so loading cannot be undone.
void TEditorScreenStrings::LoadText(const QString& text, QStringList* lineEnds)
{
    TUpdateGuard bracket(this);
    Clear();
    SetTextToStrings(text, this, lineEnds);
    const int count = Count();
    // Text without a final line break gets raEof on its last row, so that Text() does not add a
    // break that was not there.
    if (count > 0 && !text.endsWith(u'\n') && !text.endsWith(u'\r'))
        SetRows(count - 1, raEof);
}

QString TEditorScreenStrings::Text() const
{
    const int count = Count();
    QString text;
    text.reserve(CharsBefore(0, count));
    for (int row = 0; row < count; ++row) {
        text += StringView(row);
        AddRowEnd(row, text);
    }
    return text;
}

void TEditorScreenStrings::SaveToStream(QIODevice& device) const
{
    const QByteArray bytes = Text().toUtf8();
    // A short write counts as a failure as well as an error result of -1.
    if (device.write(bytes) != bytes.size())
        throw EEditorError(QStringLiteral("書き込みに失敗しました: %1").arg(device.errorString()));
}

void TEditorScreenStrings::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EEditorError(QStringLiteral("ファイル %1 を開けません: %2").arg(fileName, file.errorString()));
    // QSaveFile writes to a temporary file and replaces the target in commit. If SaveToStream
    // throws, commit is not reached and the existing file stays as it was.
    SaveToStream(file);
    if (!file.commit())
        throw EEditorError(QStringLiteral("ファイル %1 を保存できません: %2").arg(fileName, file.errorString()));
}

void TEditorScreenStrings::WrapToList(const QString& text, TEditorStringList& list) const
{
    list.BeginUpdate();
    list.Clear();
    // Empty text still yields one empty row, because callers set the end of row Count() - 1.
    if (text.isEmpty()) {
        list.Add(QString());
    } else {
        for (const auto& [start, length] : SplitLines(text))
            WrapLine(QStringView(text).mid(start, length), list);
    }
    list.EndUpdate();
}

int TEditorScreenStrings::WrapRowCount(const QString& line) const
{
    TEditorStringList rows;
    WrapLine(line, rows);
    return std::max(rows.Count(), 1);
}

// Joins the rows of each line, wraps them at the current settings and swaps in the result.
// OnChange is unhooked until the bracket has closed, so the clients get no change event; the
// callers rescan and refresh instead.
void TEditorScreenStrings::ReWrapAll()
{
    if (Count() == 0 || Loading())
        return;
    CleanClientSelections();
    const TChangeHandler change = OnChange;
    OnChange = {};
    {
        TUpdateGuard bracket(this);
        // The last row has nothing to continue into, so a wrapped end there becomes raEof.
        const TRowAttribute lastEnd = Rows(Count() - 1) == raWrapped ? raEof : Rows(Count() - 1);
        TEditorStringList rows;
        for (int row = 0; row < Count();) {
            const int end = LineEndRow(row);
            QString line;
            TRowMarks all = 0;
            std::vector<TRowMarks> old;
            for (int r = row; r <= end; ++r) {
                line += StringView(r);
                old.push_back(RowMarks(r));
                all |= old.back();
            }
            TEditorStringList cut;
            WrapLine(line, cut);
            if (cut.Count() == 0)
                cut.Add(QString());
            for (int k = 0; k < cut.Count(); ++k) {
                // Marks stay with their position in the line, and those of surplus rows gather on
                // the last new one. If four rows become two, the second gets the marks of old rows
                // 1, 2 and 3.
                TRowMarks marks = k < static_cast<int>(old.size()) ? old[k] : 0;
                if (k == cut.Count() - 1)
                    for (size_t j = cut.Count(); j < old.size(); ++j)
                        marks |= old[j];
                const int added = rows.Add(cut.Get(k));
                rows.SetRows(added, k == cut.Count() - 1 ? raCrlf : raWrapped);
                rows.SetRowMarks(added, marks);
            }
            row = end + 1;
        }
        rows.SetRows(rows.Count() - 1, lastEnd);
        // Uses Count() as the old number of rows, so it has to run before the deletion.
        RowsCutAnew(rows.Count());
        DeleteItems(0, Count());
        InsertItems(0, rows.Count());
        for (int row = 0; row < rows.Count(); ++row) {
            TheStringItem& item = Item(row);
            item.FString = rows.Get(row);
            // Only the row end and the marks are carried over. The cleared bits leave the rows
            // unscanned, so RescanAll has to follow.
            item.FItem = rows.GetItem(row) & 0x3u;
            item.FItem2 = rows.GetItem2(row) & 0xFFFF0000u;
        }
    }
    OnChange = change;
}

// Merges the rows of each line in place. The write position target does not pass the read position
// row, so no row is overwritten before it has been read.
void TEditorScreenStrings::UnWrapAll()
{
    if (Count() == 0)
        return;
    CleanClientSelections();
    const TRowAttribute lastEnd = Rows(Count() - 1) == raWrapped ? raEof : Rows(Count() - 1);
    const TChangeHandler change = OnChange;
    OnChange = {};
    {
        TUpdateGuard bracket(this);
        int target = 0;
        for (int row = 0; row < Count();) {
            const int end = LineEndRow(row);
            QString line;
            TRowMarks marks = 0;
            for (int r = row; r <= end; ++r) {
                line += StringView(r);
                marks |= RowMarks(r);
            }
            TheStringItem& item = Item(target);
            item.FString = line;
            item.FItem = raCrlf;
            // One row now stands for the whole line and carries the marks of its former rows
            // together.
            item.FItem2 = static_cast<quint32>(marks) << 16;
            ++target;
            row = end + 1;
        }
        SetRows(target - 1, lastEnd);
        RowsCutAnew(target);
        DeleteItems(target, Count() - target);
    }
    OnChange = change;
}

void TEditorScreenStrings::SetWordWrap(bool value)
{
    if (value == FWordWrap)
        return;
    FWordWrap = value;
    if (Loading())
        return;
    // Undo records address screen rows by number, and these numbers lose their meaning when the
    // rows are cut differently.
    FUndoObj->Clear();
    if (value)
        ReWrapAll();
    else
        UnWrapAll();
    RescanAll();
    RefreshClients();
    // Rows are clamped after the rewrap, as fewer rows may be left than a client's caret or top
    // row assumes.
    ClampClientRows();
    ResetClientCols();
}

void TEditorScreenStrings::WrapOptionChanged(TPersistent*)
{
    if (Loading() || !FWordWrap)
        return;
    FUndoObj->Clear();
    ReWrapAll();
    RescanAll();
    RefreshClients();
    ClampClientRows();
    ResetClientCols();
}

// Starts a record with the active editor's caret, so it must be called before the caret moves.
// Beyond FListMax the oldest record is dropped. A new edit makes the redo steps obsolete, except
// when Redo itself asks for the record.
TUndoData* TEditorUndoObj::NewUndoData()
{
    auto data = std::make_unique<TUndoData>();
    if (const TEditorCore* active = FList->ActiveClient()) {
        data->Row = active->Row();
        data->Col = active->Col();
    }
    TUndoData* added = FUndoList.Add(std::move(data));
    if (FUndoList.Count() > FListMax)
        FUndoList.Delete(0);
    if (!FRedoing)
        FRedoList.Clear();
    return added;
}

void TEditorUndoObj::AddRedoData(const TUndoData& data)
{
    FRedoList.Add(std::make_unique<TUndoData>(data));
}

void TEditorUndoObj::Clear()
{
    FUndoList.Clear();
    FRedoList.Clear();
}

// Carries out one record and returns its inverse, which serves Undo and Redo alike. If an edit
// turned 1 row into 3, its record takes out 3 and puts 1 back, and the inverse takes out 1 and
// puts 3 back. The caller adds the caret position.
TUndoData TEditorUndoObj::Apply(const TUndoData& u)
{
    TEditorScreenStrings::TJoined taken;
    // The rows are read before the change, since their text and last row end become the inverse.
    if (u.DeleteCount > 0)
        taken = FList->JoinRows(u.DataRow, u.DeleteCount);
    int inserted = 0;
    if (u.RowAttribute == raInvalid) {
        const TRowMarks marks = FList->DeleteRows(u.DataRow, taken.Rows);
        if (FList->Count() == 0)
            FList->ExcludeRowMarks(marks);
        else if (marks) {
            const int row = std::min(u.DataRow, FList->Count() - 1);
            FList->SetRowMarks(row, FList->RowMarks(row) | marks);
        }
    } else {
        TEditorStringList rows;
        FList->WrapToList(u.InsertStr, rows);
        // If the text ends inside a line, an empty last row made by wrapping is dropped, and the
        // row before it takes the raWrapped end.
        if (u.RowAttribute == raWrapped && rows.Count() > 1 && rows.StringView(rows.Count() - 1).isEmpty())
            rows.Delete(rows.Count() - 1);
        rows.SetRows(rows.Count() - 1, u.RowAttribute);
        FList->UpdateList(u.DataRow, taken.Rows, rows);
        inserted = rows.Count();
    }
    const int invalid = FList->ScanRows(u.DataRow, true);
    FList->SetDrawInfo(u.DataRow, taken.Rows, invalid, inserted);
    TUndoData inverse;
    inverse.DataRow = u.DataRow;
    inverse.DeleteCount = inserted;
    inverse.RowAttribute = taken.RowEnd;
    inverse.InsertStr = taken.Text;
    return inverse;
}

void TEditorUndoObj::Undo()
{
    if (!CanUndo())
        return;
    const TUndoData u = *FUndoList.Last();
    TEditorCore* active = FList->ActiveClient();
    if (active)
        active->BeginCaretUpdate();
    {
        TUpdateGuard bracket(FList);
        TUndoData redo = Apply(u);
        if (active) {
            // The caret has not been moved yet, so Redo will return it to where it stood when Undo
            // was called.
            redo.Row = active->Row();
            redo.Col = active->Col();
        }
        AddRedoData(redo);
    }
    FList->ResetDrawInfo();
    if (active) {
        // The caret returns to its place before the edit, which is valid again now that the old
        // rows are back.
        active->SetRowCol(u.Row, u.Col);
        active->EndCaretUpdate();
    }
    // The record is removed last, so it remains in the list if Apply throws.
    FUndoList.Delete(FUndoList.Count() - 1);
}

void TEditorUndoObj::Redo()
{
    if (!CanRedo())
        return;
    const TUndoData r = *FRedoList.Last();
    TEditorCore* active = FList->ActiveClient();
    if (active)
        active->BeginCaretUpdate();
    {
        TUpdateGuard bracket(FList);
        const TUndoData inverse = Apply(r);
        // Without this flag NewUndoData would empty FRedoList, losing the further redo steps and
        // leaving nothing for the Delete at the end.
        FRedoing = true;
        TUndoData* undo = NewUndoData();
        FRedoing = false;
        undo->DataRow = inverse.DataRow;
        undo->DeleteCount = inverse.DeleteCount;
        undo->RowAttribute = inverse.RowAttribute;
        undo->InsertStr = inverse.InsertStr;
    }
    FList->ResetDrawInfo();
    if (active) {
        active->SetRowCol(r.Row, r.Col);
        active->EndCaretUpdate();
    }
    FRedoList.Delete(FRedoList.Count() - 1);
}
