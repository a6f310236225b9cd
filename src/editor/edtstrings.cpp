// The Lines object.
#include "editor/edtstrings.h"

#include "editor/editorcore.h"
#include "editor/edtchars.h"

#include <QFile>
#include <QStringDecoder>

// With word wrap a line is a run of rows, and a row other than raWrapped ends it. The last row
// ends a line whatever its mark, so rows marked wrapped, CRLF, wrapped make two lines.
int TEditorStrings::Count() const
{
    const TEditorScreenStrings* list = FEditor->InternalList();
    if (!list->WordWrap())
        return list->Count();
    int count = 0;
    for (int row = 0; row < list->Count(); ++row)
        if (list->Rows(row) != raWrapped || row == list->Count() - 1)
            ++count;
    return count;
}

int TEditorStrings::LineToRow(int line) const
{
    const TEditorScreenStrings* list = FEditor->InternalList();
    if (!list->WordWrap() || line <= 0)
        return line;
    int found = 0;
    for (int row = 0; row < list->Count(); ++row)
        if (list->Rows(row) != raWrapped || row == list->Count() - 1)
            if (++found == line)
                return row + 1;
    return list->Count() + (line - found);
}

QString TEditorStrings::Get(int line) const
{
    const TEditorScreenStrings* list = FEditor->InternalList();
    const int row = LineToRow(line);
    if (line < 0 || row >= list->Count())
        RaiseListIndexError();
    if (!list->WordWrap())
        return list->Get(row);
    QString text = list->JoinRows(row, -1).Text;
    if (text.endsWith(kCrLf))
        text.chop(2);
    return text;
}

// The caret update is closed on the error path too, so a change that throws cannot leave the begin
// and end calls unbalanced.
template <class F>
void TEditorStrings::WithCaretSuspended(F change)
{
    FEditor->BeginCaretUpdate();
    try {
        change();
    } catch (...) {
        FEditor->EndCaretUpdate();
        throw;
    }
    FEditor->EndCaretUpdate();
}

void TEditorStrings::Put(int line, const QString& s)
{
    TEditorScreenStrings* list = FEditor->InternalList();
    const int r = LineToRow(line);
    if (line < 0 || r >= list->Count())
        RaiseListIndexError();
    FEditor->CleanSelection();
    const int e = list->LineEndRow(r);
    // The break is put back only if the old line had one, so a last line without a break stays
    // without it.
    const QString t = list->Rows(e) == raCrlf ? s + kCrLf : s;
    WithCaretSuspended([&] {
        list->ReplaceRows(r, e - r + 1, t);
        FEditor->SetRowCharIndex(r, static_cast<int>(t.size()));
    });
}

void TEditorStrings::Insert(int line, const QString& s)
{
    TEditorScreenStrings* list = FEditor->InternalList();
    const int r = LineToRow(line);
    if (line < 0 || r > list->Count())
        RaiseListIndexError();
    // One past the last line is allowed here, unlike in Put, and Add then decides where the line
    // break goes.
    if (r == list->Count()) {
        Add(s);
        return;
    }
    FEditor->CleanSelection();
    WithCaretSuspended([&] {
        list->ReplaceRows(r, 0, s + kCrLf);
        FEditor->SetRowCharIndex(r, static_cast<int>(s.size()) + 2);
    });
}

int TEditorStrings::Add(const QString& s)
{
    TEditorScreenStrings* list = FEditor->InternalList();
    // Counted before the change, this is the index the new line receives.
    const int before = Count();
    FEditor->CleanSelection();
    WithCaretSuspended([&] {
        const int count = list->Count();
        // If the last row has no break, the break goes before the new text: "ab" and "cd" become
        // one replacement, "ab" CRLF "cd", with the caret index at 6. The text then still ends
        // without a break. Otherwise the new line brings its own.
        if (count > 0 && list->Rows(count - 1) != raCrlf) {
            const QString t = list->Get(count - 1) + kCrLf + s;
            list->ReplaceRows(count - 1, 1, t);
            FEditor->SetRowCharIndex(count - 1, static_cast<int>(t.size()));
        } else {
            const QString t = s + kCrLf;
            list->ReplaceRows(count, 0, t);
            FEditor->SetRowCharIndex(count, static_cast<int>(t.size()));
        }
    });
    return before;
}

void TEditorStrings::Delete(int line)
{
    TEditorScreenStrings* list = FEditor->InternalList();
    // Deleting one past the last line does nothing; other indexes out of range raise the error
    // below.
    if (line == Count())
        return;
    const int r = LineToRow(line);
    if (line < 0 || r >= list->Count())
        RaiseListIndexError();
    FEditor->CleanSelection();
    WithCaretSuspended([&] {
        list->ReplaceRows(r, list->LineEndRow(r) - list->LineStartRow(r) + 1, QString());
        FEditor->SetRowCharIndex(r, 0);
    });
}

void TEditorStrings::Clear()
{
    FEditor->InternalList()->Clear();
}

QString TEditorStrings::Text() const
{
    return FEditor->InternalList()->Text();
}

void TEditorStrings::SetText(const QString& text, QStringList* lineEnds)
{
    TEditorScreenStrings* list = FEditor->InternalList();
    BeginUpdate();
    list->LoadText(text, lineEnds);
    if (list->WordWrap())
        list->ReWrapAll();
    // This has to follow the rewrap, which can divide the text into different rows.
    list->RescanAll();
    EndUpdate();
}

void TEditorStrings::Assign(const QStringList& lines)
{
    // Each line gets a break, the last included, while an empty list gives empty text and not a
    // lone break.
    SetText(lines.isEmpty() ? QString() : lines.join(kCrLf) + kCrLf);
    FEditor->SetRowCol(FEditor->ListCount(), 0);
}

QStringList TEditorStrings::ToStringList() const
{
    QStringList lines;
    const int count = Count();
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(Get(i));
    return lines;
}

void TEditorStrings::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EEditorError(QStringLiteral("ファイル %1 を開けません: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // The encoding is recognised by a byte order mark; without one the file is read as UTF-8.
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    SetText(decoder.decode(bytes));
}

void TEditorStrings::SaveToFile(const QString& fileName) const
{
    FEditor->InternalList()->SaveToFile(fileName);
}

// Calls nest, and only the outermost pair acts: SetText inside an open update takes the count from
// 1 to 2 and back without a repaint. Each call needs its EndUpdate, or redrawing stays off.
void TEditorStrings::BeginUpdate()
{
    if (FUpdateCount++ > 0)
        return;
    FEditor->InternalList()->BeginUpdate();
    FEditor->BeginCaretUpdate();
    FEditor->BeginUnderlineUpdate();
    FEditor->CaretNoMove = true;
    FEditor->SetRedraw(false);
}

void TEditorStrings::EndUpdate()
{
    if (--FUpdateCount > 0)
        return;
    FEditor->CaretNoMove = false;
    FEditor->EndUnderlineUpdate();
    FEditor->EndCaretUpdate();
    FEditor->InternalList()->EndUpdate();
    // Redrawing is turned on before the two refreshes, which show what changed while it was off.
    FEditor->SetRedraw(true);
    FEditor->InternalList()->RefreshClients();
    FEditor->RefreshCaret();
}
