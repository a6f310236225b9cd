// An SQL editor control as the frame sees it, for the frame's tests: a selected text and
// nothing more.
#pragma once

#include "core/kteditcommands.h"

#include <QWidget>

namespace testsupport {

// Answers the frame's questions about text and selection from one public string, while the
// editing, searching and macro commands do nothing and the remaining queries give constants.
class FakeEditor : public QWidget, public TktEditorCommands {
public:
    // A plain QWidget takes no focus by default; StrongFocus lets both Tab and a click give it.
    explicit FakeEditor(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // Tests assign this directly, and nothing is signalled when it changes.
    QString selected;

    QWidget *EditorWidget() override { return this; }
    bool EditorReadOnly() const override { return false; }
    bool EditorSelected() const override { return !selected.isEmpty(); }
    bool EditorHasSelection() const override { return !selected.isEmpty(); }
    bool EditorBoxMode() const override { return false; }
    void SetEditorBoxMode(bool) override {}
    QString EditorSelText() const override { return selected; }
    void EditorReplaceSel(const QString &) override {}
    // The selection doubles as the whole text, so an empty selection also means a blank text. A
    // selection of two spaces counts as a selection, yet EditorTextIsBlank() is true.
    QString EditorText() const override { return selected; }
    bool EditorTextIsBlank() const override { return selected.trimmed().isEmpty(); }
    void EditorSelectAll() override {}
    void EditorSelectFromLineStart() override {}
    void EditorCaretToStart() override {}
    int EditorLineCount() const override { return 1; }
    bool EditorSearch(const QString &, bool, bool) override { return false; }
    int EditorReplaceAll(const QString &, const QString &, bool) override { return 0; }
    void EditorJump(int) override {}
    void EditorUndo(bool) override {}
    void EditorIndent() override {}
    void EditorUnindent() override {}
    void EditorCommentOut() override {}
    void EditorChangeCase(bool) override {}
    int EditorMacroStatus() const override { return 0; }
    void EditorBeginRec() override {}
    void EditorEndRec() override {}
    void EditorExecuteMacro() override {}
};

} // namespace testsupport
