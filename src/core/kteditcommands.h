// The controls as the frame window's edit commands see them. The SQL editor control
// belongs to the editor library, which comes after the core, so it implements
// TktEditorCommands and the frame finds it on the focused widget (EditorCommandsOf).
// Every control of ours that answers the clipboard and undo commands in its own way (the
// data grids, the lists, the string grid) implements TktEditTarget likewise; Qt's own
// text controls are served by the frame directly.
#pragma once

#include <QString>
#include <QWidget>

class TktEditorCommands {
public:
    virtual ~TktEditorCommands() = default;

    virtual QWidget *EditorWidget() = 0;
    virtual bool EditorReadOnly() const = 0;
    // The user's own selection (a search hit alone does not count).
    virtual bool EditorSelected() const = 0;
    // A user selection or a search hit: what a replace takes as the found text.
    virtual bool EditorHasSelection() const = 0;
    virtual bool EditorBoxMode() const = 0;
    virtual void SetEditorBoxMode(bool Box) = 0;
    virtual QString EditorSelText() const = 0;
    // Replaces the selection or hit (one undo step); the caret goes after the new text.
    virtual void EditorReplaceSel(const QString &Text) = 0;
    virtual QString EditorText() const = 0;
    // The whole text is empty or blanks and line ends only.
    virtual bool EditorTextIsBlank() const = 0;
    virtual void EditorSelectAll() = 0;
    // Extends the selection backward to the start of the line it starts in.
    virtual void EditorSelectFromLineStart() = 0;
    // No selection, the caret at row 0, column 0.
    virtual void EditorCaretToStart() = 0;
    // The number of text lines (not screen rows).
    virtual int EditorLineCount() const = 0;
    // The next match from the caret (or after the selection) towards the end, or the
    // previous one towards the start; selects it as a hit.
    virtual bool EditorSearch(const QString &Text, bool Down, bool MatchCase) = 0;
    // Replaces every match from the start of the text as one edit and one repaint; a
    // replacement that contains the search text is never searched again. The count.
    virtual int EditorReplaceAll(const QString &Find, const QString &Replace, bool MatchCase) = 0;
    // Shows 1-based line Line with the caret at its start.
    virtual void EditorJump(int Line) = 0;
    virtual void EditorUndo(bool Redo) = 0;
    virtual void EditorIndent() = 0;
    virtual void EditorUnindent() = 0;
    virtual void EditorCommentOut() = 0;
    // The selection in upper or lower case (one edit).
    virtual void EditorChangeCase(bool Upper) = 0;

    // The shared keyboard macro: its state (0 none, 1 recording, 2 waiting, 3 running;
    // -1 without a macro list), recording and replay.
    virtual int EditorMacroStatus() const = 0;
    virtual void EditorBeginRec() = 0;
    virtual void EditorEndRec() = 0;
    virtual void EditorExecuteMacro() = 0;
};

// The edit commands of Widget, or null when it is not an SQL editor control.
inline TktEditorCommands *EditorCommandsOf(QWidget *Widget)
{
    return dynamic_cast<TktEditorCommands *>(Widget);
}

// The clipboard and undo commands of the Edit menu as they reach the focused control.
enum class TEditCommand { Undo, Redo, Cut, Copy, Paste, Clear };

class TktEditTarget {
public:
    virtual ~TktEditTarget() = default;
    // Runs Command as the control understands it; a command that means nothing to the
    // control does nothing. Never sends the command's key back: the frame's own shortcut
    // would catch it and call here again.
    virtual void EditCommand(TEditCommand Command) = 0;
};

// The edit commands of Widget's own kind, or null.
inline TktEditTarget *EditTargetOf(QWidget *Widget)
{
    return dynamic_cast<TktEditTarget *>(Widget);
}
