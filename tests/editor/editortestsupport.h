// Shared helpers of the editor tests: a store with a simple wrap engine that cuts every
// line after a fixed number of characters, and a text of many rows.
#pragma once

#include "editor/editorcore.h"
#include "editor/edtstrings.h"

class TFixedWrapStore : public TEditorScreenStrings {
public:
    explicit TFixedWrapStore(int width) : FWidth(width) {}

protected:
    void WrapLine(QStringView line, TEditorStringList& list) const override
    {
        if (!WordWrap() || line.size() <= FWidth) {
            list.Add(line.toString());
            return;
        }
        for (qsizetype at = 0; at < line.size(); at += FWidth) {
            const int row = list.Add(line.mid(at, FWidth).toString());
            list.SetRows(row, at + FWidth < line.size() ? raWrapped : raCrlf);
        }
    }

private:
    qsizetype FWidth;
};

class TWrappingEditor : public TEditorCore {
public:
    explicit TWrappingEditor(int width) : TEditorCore(new TFixedWrapStore(width)) {}
};

inline QString Rows(const TEditorCore& editor)
{
    static const char* kEnds[] = {"|", ">", "$", "?"};
    QString out;
    for (int i = 0; i < editor.ListCount(); ++i)
        out += editor.ListString(i) + QLatin1String(kEnds[editor.ListRow(i)]);
    return out;
}
