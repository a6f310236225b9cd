// Editing commands of the editor control: each builds the new text of the rows it
// touches and hands it to the row store's one edit primitive, so it is one undo step.
#include "editor/editor.h"

void TEditor::SetSelTextBuf(const QString& text)
{
    if (ReadOnly())
        return;
    TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    int firstRow = std::min(Row(), count);
    int lastRow = firstRow;
    int firstChar = 0;
    int lastChar = 0;
    QString padding;
    if (Selected() && FSelectionMode == smLine) {
        firstRow = FSelStr.Sr;
        firstChar = FSelStr.Sc;
        lastRow = FSelStr.Er;
        lastChar = FSelStr.Ec + 1;
    } else if (firstRow < count) {
        const QString attributes = RowAttributes(firstRow);
        const QStringView before = QStringView(attributes).first(std::min<qsizetype>(Col(), attributes.size()));
        const int length = static_cast<int>(list->StringView(firstRow).size());
        const int index = Col() - static_cast<int>(before.count(u'3') + before.count(u'4'));
        // A caret beyond the row's end types after blanks up to it.
        if (index > length)
            padding = QString(index - length, u' ');
        firstChar = lastChar = std::min(index, length);
    }
    CleanSelection();
    BeginCaretUpdate();
    const int start = std::max(list->LineStartRow(std::min(firstRow, std::max(count - 1, 0))), firstRow - 1);
    int offset = 0;
    for (int row = std::max(start, 0); row < firstRow && row < count; ++row)
        offset += static_cast<int>(list->StringView(row).size()) + (list->Rows(row) == raCrlf ? 2 : 0);
    offset += firstChar + static_cast<int>(padding.size() + text.size());
    if (firstRow >= count) {
        list->ReplaceRows(count, 0, text);
    } else {
        QString rows = list->StringView(firstRow).first(firstChar).toString() + padding + text;
        if (lastRow >= count) {
            // The selection runs past the final line break: nothing of the text follows.
            lastRow = count - 1;
        } else {
            const QStringView tail = list->StringView(lastRow);
            rows += tail.mid(std::min<qsizetype>(lastChar, tail.size()));
            list->AddRowEnd(lastRow, rows);
        }
        list->ReplaceRows(firstRow, lastRow - firstRow + 1, rows);
    }
    SetRowCharIndex(std::max(start, 0), offset);
    EndCaretUpdate();
}
