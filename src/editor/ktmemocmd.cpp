// TktMemo's answers to the frame window's edit commands: the selection as text, the
// replacement of a search hit, the search and replace-all options, line starts.
#include "editor/ktmemo.h"

QString TktMemo::EditorSelText() const
{
    // A search hit counts as selected text; the replace command compares it.
    return SelectedData() ? SelText() : QString();
}

void TktMemo::EditorReplaceSel(const QString& Text)
{
    if (ReadOnly())
        return;
    if (HitSelected())
        HitToSelected();
    ReplaceSel(Text);
}

bool TktMemo::EditorTextIsBlank() const
{
    const TEditorScreenStrings* list = InternalList();
    const int count = list->Count();
    for (int row = 0; row < count; ++row)
        for (const QChar c : list->StringView(row))
            if (!c.isSpace())
                return false;
    return true;
}

void TktMemo::EditorSelectFromLineStart()
{
    if (!SelectedData())
        return;
    const int end = SelStart() + SelLength();
    const int start = LineIndex(EditStartRow(SelStrPosition().Sr));
    SetSel(start, end);
}

void TktMemo::EditorCaretToStart()
{
    CleanSelection();
    SetRowCol(0, 0);
}

bool TktMemo::EditorSearch(const QString& Text, bool Down, bool MatchCase)
{
    return Search(Text, TSearchOptions((Down ? sfrDown : 0) | (MatchCase ? sfrMatchCase : 0)));
}

int TktMemo::EditorReplaceAll(const QString& Find, const QString& Replace, bool MatchCase)
{
    return ReplaceAll(Find, Replace, MatchCase ? sfrMatchCase : 0);
}
