// The marked text and the rows known to be as they were: those above the first row a
// change touched and those below the last. A question compares only the rows between,
// and narrows them for the next one, so typing in one place costs a row or two a key.
#include "editor/textmark.h"

#include "editor/editorcore.h"
#include "editor/rowstore.h"

#include <algorithm>

TEditorTextMark::~TEditorTextMark()
{
    attach(nullptr);
}

void TEditorTextMark::attach(TEditorScreenStrings* store)
{
    if (store == m_store)
        return;
    if (m_store)
        m_store->RemoveTextMark(this);
    m_store = store;
    if (m_store)
        m_store->AddTextMark(this);
}

void TEditorTextMark::measureRows()
{
    m_rowEnds.clear();
    const int count = m_store ? m_store->Count() : 0;
    m_rowEnds.reserve(count);
    qsizetype end = 0;
    for (int row = 0; row < count; ++row) {
        end += m_store->RowOffsetSize(row);
        m_rowEnds.push_back(end);
    }
    m_rows = count;
    m_rowsAreLines = !m_store || !m_store->WordWrap();
    m_top = count;
    m_tail = 0;
}

void TEditorTextMark::Mark(TEditorCore* editor)
{
    attach(editor ? editor->InternalList() : nullptr);
    m_text = m_store ? m_store->Text() : QString();
    measureRows();
}

void TEditorTextMark::RowsChanged(int first, int removed, int inserted)
{
    const int before = m_rows;
    m_top = std::min(m_top, first);
    m_tail = std::min(m_tail, std::max(0, before - (first + removed)));
    m_rows = before - removed + inserted;
}

bool TEditorTextMark::sameRow(int row, int marked)
{
    const QStringView text = m_store->StringView(row);
    const qsizetype start = markedStart(marked);
    const qsizetype length = markedLength(marked);
    m_compared += std::min<qsizetype>(length, text.size() + 2);
    if (m_store->RowOffsetSize(row) != length || QStringView(m_text).mid(start, text.size()) != text)
        return false;
    // A row of the same length that ends a line holds the line end where the marked one does.
    return length == text.size() || m_text.at(start + text.size()) == u'\r';
}

bool TEditorTextMark::sameMiddle(int count, int marked)
{
    // Row by row from both ends at once, so that a difference near either end is found
    // without reading up to it from the other.
    int front = m_top;
    int back = count - m_tail - 1;
    qsizetype at = markedStart(m_top);
    qsizetype end = markedStart(marked - m_tail);
    const auto rowText = [this](int row) {
        return std::pair{m_store->StringView(row), m_store->Rows(row) == raCrlf};
    };
    const auto matches = [this](QStringView text, bool lineEnd, qsizetype from) {
        m_compared += text.size();
        return QStringView(m_text).mid(from, text.size()) == text
            && (!lineEnd || QStringView(m_text).mid(from + text.size(), 2) == u"\r\n");
    };
    while (front <= back) {
        const auto [head, headEnd] = rowText(front);
        const qsizetype headLength = head.size() + (headEnd ? 2 : 0);
        if (at + headLength > end || !matches(head, headEnd, at))
            return false;
        at += headLength;
        if (++front > back)
            break;
        const auto [last, lastEnd] = rowText(back);
        const qsizetype lastLength = last.size() + (lastEnd ? 2 : 0);
        if (end - lastLength < at || !matches(last, lastEnd, end - lastLength))
            return false;
        end -= lastLength;
        --back;
    }
    return at == end;
}

bool TEditorTextMark::Unchanged(TEditorCore* editor)
{
    TEditorScreenStrings* store = editor ? editor->InternalList() : nullptr;
    if (!store)
        return m_text.isEmpty();
    if (store != m_store || store->Count() != m_rows) {
        // Rows changed in a way the store did not report (another store, a text loaded
        // whole): nothing is known, the comparison below finds out from both ends.
        attach(store);
        m_top = m_tail = 0;
        m_rows = store->Count();
    }
    const int count = store->Count();
    const int marked = int(m_rowEnds.size());
    const int limit = std::min(count, marked);
    // Rows known to be as marked grow from both ends, one row each in turn, until a row
    // differs; when neither text is wrapped every row is a line, so that row is a
    // difference.
    bool topDiffers = false, tailDiffers = false;
    while (m_top + m_tail < limit && !(topDiffers && tailDiffers)) {
        if (!topDiffers) {
            if (sameRow(m_top, m_top))
                ++m_top;
            else
                topDiffers = true;
        }
        if (!tailDiffers && m_top + m_tail < limit) {
            if (sameRow(count - 1 - m_tail, marked - 1 - m_tail))
                ++m_tail;
            else
                tailDiffers = true;
        }
        if ((topDiffers || tailDiffers) && m_rowsAreLines && !store->WordWrap())
            return false;
    }
    if (count == marked && m_top + m_tail == count)
        return true;
    // With word wrap, now or when marked, one text may be cut into other rows: the rows
    // between are compared as text.
    if (!sameMiddle(count, marked))
        return false;
    measureRows();
    return true;
}
