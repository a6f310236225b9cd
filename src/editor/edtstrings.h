// TEditorStrings, the Lines object of an editor: a list of logical lines over the rows
// of the row store. It holds no text; every change is one call of the store's edit
// primitive, so each is one undo step, and the caret is put at a sensible place after it.
#pragma once

#include <QString>
#include <QStringList>

class TEditorCore;

class TEditorStrings {
public:
    explicit TEditorStrings(TEditorCore* editor) : FEditor(editor) {}

    int Count() const;
    QString Get(int line) const;
    QString operator[](int line) const { return Get(line); }
    void Put(int line, const QString& s);
    void Insert(int line, const QString& s);
    // Returns the number of lines before the call.
    int Add(const QString& s);
    void Delete(int line);
    void Clear();
    QString Text() const;
    // Replaces the whole text; cannot be undone. lineEnds, when given, gets the kinds of
    // line break the text held (SplitLines).
    void SetText(const QString& text, QStringList* lineEnds = nullptr);
    void Assign(const QStringList& lines);
    QStringList ToStringList() const;
    // Reads a file (UTF-8, or UTF-16 by its byte-order mark); raises on file errors.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;
    int LineToRow(int line) const;
    void BeginUpdate();
    void EndUpdate();

private:
    // Runs one change with caret updates suspended.
    template <class F>
    void WithCaretSuspended(F change);
    TEditorCore* FEditor;
    int FUpdateCount = 0;
};
