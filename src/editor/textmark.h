// Whether an editor still holds the text it held at a marked moment, answered from the
// rows its changes touched since then rather than from the whole text: a window that
// asks on every key stays as fast on a script of 20 MB as on one line.
#pragma once

#include <QString>

#include <vector>

class TEditorCore;
class TEditorScreenStrings;

class TEditorTextMark {
public:
    TEditorTextMark() = default;
    ~TEditorTextMark();
    TEditorTextMark(const TEditorTextMark&) = delete;
    TEditorTextMark& operator=(const TEditorTextMark&) = delete;

    // The editor's text now becomes the marked text (an empty one without an editor).
    void Mark(TEditorCore* editor);
    const QString& Text() const { return m_text; }
    // The editor's text is exactly the marked text.
    bool Unchanged(TEditorCore* editor);

    // Characters compared by Unchanged so far, the whole text counted each time it is
    // compared whole.
    qint64 ComparedChars() const { return m_compared; }

    // Called by the row store after each change: rows first .. first + removed - 1 were
    // replaced by `inserted` rows.
    void RowsChanged(int first, int removed, int inserted);
    // The store goes away.
    void StoreGone() { m_store = nullptr; }

private:
    void attach(TEditorScreenStrings* store);
    // The row ends of the marked text, read from the store's rows that hold it now.
    void measureRows();
    // Row i of the marked text: where it starts and its length with its line end.
    qsizetype markedStart(int row) const { return row == 0 ? 0 : m_rowEnds[row - 1]; }
    qsizetype markedLength(int row) const { return m_rowEnds[row] - markedStart(row); }
    // Row `row` of the store against marked row `marked`.
    bool sameRow(int row, int marked);
    // The store's rows between the known ones against the marked text between them.
    bool sameMiddle(int count, int marked);

    TEditorScreenStrings* m_store = nullptr;
    QString m_text;
    std::vector<qsizetype> m_rowEnds; // the end of each row of the marked text
    int m_top = 0;     // rows above this one are as they were marked
    int m_tail = 0;    // and so are this many rows at the end
    int m_rows = 0;    // the row count the changes reported add up to
    bool m_rowsAreLines = true; // the marked text was measured without word wrap
    qint64 m_compared = 0;
};
