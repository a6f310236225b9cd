// The frame window's edit commands: they act on the control that has the keyboard focus
// in the frame, above all on an SQL editor control (through TktEditorCommands): the
// clipboard, undo, select all, find and replace, go to line, formatting, case,
// indentation, comments, keyboard macros and renaming in a list; and their enabling.
#include "core/fmain.h"

#include "core/fmaineditfind.h"
#include "core/fmainservices.h"
#include "core/ktapp.h"
#include "core/ktdbform.h"
#include "core/kteditcommands.h"
#include "core/ktmsg.h"
#include "platform/db/serverfeature.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The longest line the formatter is given.
constexpr int kFormatLineMax = 1000;

enum TEditRule {
    erNone,          // always enabled
    erNotReadOnly,   // no editor, or an editor that is not read-only
    erSelection,     // no editor, or a writable editor with a user selection
    erEditor,        // an editor
    erWritable,      // a writable editor
    erPaste,         // text on the clipboard, and no editor or a writable one
    erFormat,        // a writable editor in line mode whose text is not blank
    erComment,       // a writable editor, with a selection in box mode
    erMacroRec,      // a writable editor
    erMacroExec,     // a writable editor whose macro is recorded and waiting
};

struct TEditCommandDef {
    const char *Action;
    void (TfrmMain::*Execute)();
    TEditRule Rule;
};

const TEditCommandDef kEditCommands[] = {
    {"actEditUndo", &TfrmMain::actEditUndoExecute, erNotReadOnly},
    {"actEditRedo", &TfrmMain::actEditRedoExecute, erNotReadOnly},
    {"actEditCut", &TfrmMain::actEditCutExecute, erNotReadOnly},
    {"actEditCopy", &TfrmMain::actEditCopyExecute, erNone},
    {"actEditPaste", &TfrmMain::actEditPasteExecute, erPaste},
    {"actEditDelete", &TfrmMain::actEditDeleteExecute, erNotReadOnly},
    {"actEditRename", &TfrmMain::actEditRenameExecute, erNone},
    {"actEditSelectAll", &TfrmMain::actEditSelectAllExecute, erNone},
    {"actEditSelectMode", &TfrmMain::actEditSelectModeExecute, erEditor},
    {"actEditFind", &TfrmMain::actEditFindExecute, erEditor},
    {"actEditFindNext", &TfrmMain::actEditFindNextExecute, erEditor},
    {"actEditFindPrev", &TfrmMain::actEditFindPrevExecute, erEditor},
    {"actEditReplace", &TfrmMain::actEditReplaceExecute, erWritable},
    {"actEditJump", &TfrmMain::actEditJumpExecute, erEditor},
    {"actEditFormat", &TfrmMain::actEditFormatExecute, erFormat},
    {"actEditComment", &TfrmMain::actEditCommentExecute, erComment},
    {"actEditUpperCase", &TfrmMain::actEditUpperCaseExecute, erSelection},
    {"actEditLowerCase", &TfrmMain::actEditLowerCaseExecute, erSelection},
    {"actEditIndentF", &TfrmMain::actEditIndentFExecute, erSelection},
    {"actEditIndentR", &TfrmMain::actEditIndentRExecute, erSelection},
    {"actEditMacroSave", &TfrmMain::actEditMacroSaveExecute, erMacroRec},
    {"actEditMacroExec", &TfrmMain::actEditMacroExecExecute, erMacroExec},
    {"actEditOpen", &TfrmMain::actEditOpenExecute, erSelection},
};

// The states of the shared keyboard macro.
constexpr int kMacroRecording = 1;
constexpr int kMacroWaiting = 2;

bool enabledBy(TEditRule Rule, TktEditorCommands *Editor)
{
    const bool writable = Editor && !Editor->EditorReadOnly();
    switch (Rule) {
    case erNone:
        return true;
    case erNotReadOnly:
        return !Editor || writable;
    case erSelection:
        return !Editor || (writable && Editor->EditorSelected());
    case erEditor:
        return Editor;
    case erWritable:
    case erMacroRec:
        return writable;
    case erPaste: {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasText() && (!Editor || writable);
    }
    case erFormat:
        return writable && !Editor->EditorBoxMode() && !Editor->EditorTextIsBlank();
    case erComment:
        return writable && (!Editor->EditorBoxMode() || Editor->EditorSelected());
    case erMacroExec:
        return writable && Editor->EditorMacroStatus() == kMacroWaiting;
    }
    return false;
}

// Texts equal but for the case of the letters A to Z.
bool equalsIgnoringAsciiCase(const QString &A, const QString &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        const char16_t a = A[i].unicode();
        const char16_t b = B[i].unicode();
        const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
        if (up(a) != up(b))
            return false;
    }
    return true;
}

// The line edit of a control whose text the edit commands change: an edit box, an
// editable combo box or a spin box.
QLineEdit *lineEditOf(QWidget *Widget)
{
    if (auto *edit = qobject_cast<QLineEdit *>(Widget))
        return edit;
    if (auto *combo = qobject_cast<QComboBox *>(Widget))
        return combo->lineEdit();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(Widget))
        return spin->findChild<QLineEdit *>();
    return nullptr;
}

// Qt's text controls answer the commands through their own operations. Redo undoes, as
// the undo message does for every control but the SQL editor.
template<class Edit>
void runTextCommand(Edit *Control, TEditCommand Command, void (*Clear)(Edit *))
{
    const bool writable = !Control->isReadOnly();
    switch (Command) {
    case TEditCommand::Undo:
    case TEditCommand::Redo:
        if (writable)
            Control->undo();
        break;
    case TEditCommand::Cut:
        if (writable)
            Control->cut();
        break;
    case TEditCommand::Copy:
        Control->copy();
        break;
    case TEditCommand::Paste:
        if (writable)
            Control->paste();
        break;
    case TEditCommand::Clear:
        if (writable)
            Clear(Control);
        break;
    }
}

template<class Edit>
void removeSelectedText(Edit *Control)
{
    Control->textCursor().removeSelectedText();
}

// Runs an edit command on the focused control: the SQL editor and our other controls
// through their own edit commands, Qt's text controls through their operations. Any
// other control is left alone; the command's key is never sent instead, since the
// frame's own shortcut would catch it and come back here.
void runEditCommand(QWidget *Focused, TEditCommand Command)
{
    if (!Focused)
        return;
    if (TktEditTarget *target = EditTargetOf(Focused))
        target->EditCommand(Command);
    else if (QLineEdit *edit = lineEditOf(Focused))
        runTextCommand<QLineEdit>(edit, Command, [](QLineEdit *e) { e->del(); });
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(Focused))
        runTextCommand<QPlainTextEdit>(plain, Command, &removeSelectedText<QPlainTextEdit>);
    else if (auto *rich = qobject_cast<QTextEdit *>(Focused))
        runTextCommand<QTextEdit>(rich, Command, &removeSelectedText<QTextEdit>);
}

// The data grid a control belongs to (the grid itself, or its in-place editor).
QWidget *gridOf(QWidget *Widget)
{
    for (QWidget *w = Widget; w; w = w->parentWidget())
        if (w->inherits("TktDBGrid"))
            return w;
    return nullptr;
}

} // namespace

// ---- Creation and enabling -----------------------------------------------------------

void TfrmMain::connectEditCommands()
{
    for (const TEditCommandDef &d : kEditCommands)
        connect(Action(QString::fromLatin1(d.Action)), &QAction::triggered, this, d.Execute);
    dlgFind = new TktFindDialog(false, this);
    dlgReplace = new TktFindDialog(true, this);
    connect(dlgFind, &TktFindDialog::Find, this, [this] { findNext(dlgFind); });
    connect(dlgReplace, &TktFindDialog::Find, this, [this] { findNext(dlgReplace); });
    connect(dlgReplace, &TktFindDialog::Replace, this, &TfrmMain::dlgReplaceReplace);
    // The enabling follows the focused control at once and the clipboard and the
    // connection while the program waits.
    auto *idle = new QTimer(this);
    idle->setObjectName(QStringLiteral("tmrUpdateActions"));
    idle->setInterval(100);
    connect(idle, &QTimer::timeout, this, &TfrmMain::UpdateActions);
    idle->start();
    // A menu opened by its Alt key takes the focus to the menu bar until it closes; the
    // commands in it are still for the control that had the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *Old, QWidget *Now) {
        if (qobject_cast<QMenuBar *>(Now) && !qobject_cast<QMenuBar *>(Old))
            FMenuBarReturn = Old;
        UpdateActions();
    });
}

void TfrmMain::DeferClipboardLook()
{
    FClipboardDeferred = true;
}

void TfrmMain::EndClipboardDeferral()
{
    if (!FClipboardDeferred)
        return;
    FClipboardDeferred = false;
    UpdateActions();
}

QWidget *TfrmMain::EditFocus() const
{
    // An SQL editor carries the shared editor menu and with it the commands' keys, so they
    // also run in a modal dialog that holds one: they are for the dialog's focused control
    // then, not for the control the frame last had focused. (The modeless find dialogs
    // work on the frame's editor.)
    if (QWidget *focused = QApplication::focusWidget(); focused && focused->window() != this
        && focused->window() == QApplication::activeModalWidget())
        return focused;
    QWidget *focused = focusWidget();
    if (qobject_cast<QMenuBar *>(focused) && FMenuBarReturn && FMenuBarReturn->window() == this)
        return FMenuBarReturn;
    return focused;
}

TktEditorCommands *TfrmMain::FocusedEditor() const
{
    return EditorCommandsOf(EditFocus());
}

void TfrmMain::UpdateActions()
{
    if (!cmbDBName)
        return;
    TktEditorCommands *editor = FocusedEditor();
    for (const TEditCommandDef &d : kEditCommands)
        if (d.Rule != erPaste || !FClipboardDeferred)
            Action(QString::fromLatin1(d.Action))->setEnabled(enabledBy(d.Rule, editor));
    QAction *selectMode = Action(QStringLiteral("actEditSelectMode"));
    selectMode->setChecked(editor && editor->EditorBoxMode());
    QAction *macroSave = Action(QStringLiteral("actEditMacroSave"));
    const bool recording = editor && editor->EditorMacroStatus() == kMacroRecording;
    const QString hint = recording ? QStringLiteral("マクロ記録終了|キーボードマクロの記録を終了します。")
                                   : QStringLiteral("マクロ記録開始|キーボードマクロの記録を開始します。");
    macroSave->setText(hint.section(QLatin1Char('|'), 0, 0));
    macroSave->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    macroSave->setStatusTip(hint.section(QLatin1Char('|'), 1));
    macroSave->setProperty("Hint", hint);

    TktDBForm *current = CurrentForm();
    // Looked up in its menu, not among all children: this runs on focus changes, also
    // while a child dialog is half destroyed.
    for (QAction *item : mnuReportMenu ? mnuReportMenu->actions() : QList<QAction *>())
        if (item->objectName() == QLatin1String("mnuReportSetup"))
            item->setEnabled(current && current->SelectedObjectCount() > 0);
    Action(QStringLiteral("actAdminStatsPack"))
        ->setEnabled(current && ServerHas(TServerFeature::StatsPack, current->DBVer));
    showAbortedTransaction();
    noticeLostTransactions();
}

// ---- Undo and the clipboard ------------------------------------------------------------

void TfrmMain::actEditUndoExecute()
{
    if (TktEditorCommands *editor = FocusedEditor())
        editor->EditorUndo(false);
    else
        runEditCommand(EditFocus(), TEditCommand::Undo);
}

void TfrmMain::actEditRedoExecute()
{
    if (TktEditorCommands *editor = FocusedEditor())
        editor->EditorUndo(true);
    else
        runEditCommand(EditFocus(), TEditCommand::Redo);
}

void TfrmMain::actEditCutExecute()
{
    runEditCommand(EditFocus(), TEditCommand::Cut);
}

void TfrmMain::actEditCopyExecute()
{
    runEditCommand(EditFocus(), TEditCommand::Copy);
}

void TfrmMain::actEditPasteExecute()
{
    runEditCommand(EditFocus(), TEditCommand::Paste);
}

void TfrmMain::actEditDeleteExecute()
{
    runEditCommand(EditFocus(), TEditCommand::Clear);
}

void TfrmMain::actEditSelectAllExecute()
{
    QWidget *focused = EditFocus();
    if (QWidget *grid = gridOf(focused)) {
        auto *inplace = qobject_cast<QLineEdit *>(focused);
        const bool wholeText =
            !inplace || (inplace->selectionStart() <= 0 && inplace->selectedText().size() == inplace->text().size());
        if (wholeText) {
            QMetaObject::invokeMethod(grid, "SelectAll");
            return;
        }
    }
    if (TktEditorCommands *editor = FocusedEditor())
        editor->EditorSelectAll();
    else if (focused)
        QMetaObject::invokeMethod(focused, "selectAll");
}

// ---- Selection mode, case, indentation, comments ---------------------------------------------

void TfrmMain::actEditSelectModeExecute()
{
    if (TktEditorCommands *editor = FocusedEditor())
        editor->SetEditorBoxMode(!editor->EditorBoxMode());
}

void TfrmMain::changeCase(bool Upper)
{
    QWidget *focused = EditFocus();
    if (TktEditorCommands *editor = FocusedEditor()) {
        editor->EditorChangeCase(Upper);
    } else if (QLineEdit *edit = lineEditOf(focused); edit && edit->hasSelectedText()) {
        const QString text = edit->selectedText();
        edit->insert(Upper ? text.toUpper() : text.toLower());
    }
}

void TfrmMain::actEditUpperCaseExecute()
{
    changeCase(true);
}

void TfrmMain::actEditLowerCaseExecute()
{
    changeCase(false);
}

void TfrmMain::actEditIndentFExecute()
{
    if (TktEditorCommands *editor = FocusedEditor())
        editor->EditorIndent();
}

void TfrmMain::actEditIndentRExecute()
{
    if (TktEditorCommands *editor = FocusedEditor())
        editor->EditorUnindent();
}

void TfrmMain::actEditCommentExecute()
{
    if (TktEditorCommands *editor = FocusedEditor())
        editor->EditorCommentOut();
}

// ---- Find, replace, go to line ------------------------------------------------------------

void TfrmMain::actEditFindExecute()
{
    if (TktEditorCommands *editor = FocusedEditor()) {
        dlgFind->SetFindText(editor->EditorSelected() ? editor->EditorSelText() : QString());
        dlgFind->Execute();
    }
}

void TfrmMain::actEditFindNextExecute()
{
    findNext(nullptr);
}

void TfrmMain::findNext(TktFindDialog *Sender)
{
    TktEditorCommands *editor = FocusedEditor();
    if (!editor)
        return;
    editor->EditorWidget()->setFocus();
    const QString text = (Sender ? Sender : dlgFind)->FindText();
    const bool matchCase = dlgReplace->FindNextRequested() ? dlgReplace->MatchCase() : dlgFind->MatchCase();
    if (!editor->EditorSearch(text, true, matchCase))
        ShowMessageBox(QStringLiteral("検索文字列 ") + text + QStringLiteral(" は見つかりませんでした。"), MB_ICONWARNING);
    editor->EditorWidget()->setFocus();
}

void TfrmMain::actEditFindPrevExecute()
{
    TktEditorCommands *editor = FocusedEditor();
    if (!editor)
        return;
    const QString text = dlgFind->FindText();
    if (!editor->EditorSearch(text, false, dlgFind->MatchCase()))
        ShowMessageBox(QStringLiteral("検索文字列 ") + text + QStringLiteral(" は見つかりませんでした。"), MB_ICONWARNING);
    editor->EditorWidget()->setFocus();
}

void TfrmMain::actEditReplaceExecute()
{
    if (TktEditorCommands *editor = FocusedEditor()) {
        dlgReplace->SetFindText(editor->EditorSelText());
        dlgReplace->Execute();
    }
}

void TfrmMain::dlgReplaceReplace()
{
    TktEditorCommands *editor = FocusedEditor();
    if (!editor)
        return;
    const QString find = dlgReplace->FindText();
    const QString replace = dlgReplace->ReplaceText();
    const bool matchCase = dlgReplace->MatchCase();
    if (dlgReplace->ReplaceAllRequested()) {
        const int count = editor->EditorReplaceAll(find, replace, matchCase);
        ShowMessageBox(QString::number(count) + QStringLiteral("個の置換を行いました。"), MB_ICONINFORMATION);
        return;
    }
    if (editor->EditorHasSelection()) {
        const QString selected = editor->EditorSelText();
        if (matchCase ? selected == find : equalsIgnoringAsciiCase(selected, find))
            editor->EditorReplaceSel(replace);
    }
    if (!editor->EditorSearch(find, true, matchCase))
        ShowMessageBox(QStringLiteral("検索文字列") + find + QStringLiteral("は見つかりませんでした。"), MB_ICONWARNING);
}

void TfrmMain::actEditJumpExecute()
{
    TktEditorCommands *editor = FocusedEditor();
    if (!editor)
        return;
    QString value;
    if (!ShowInputDialog(QStringLiteral("行ジャンプ"), QStringLiteral("指定行"), value, {}, true))
        return;
    const QString text = value.trimmed();
    bool ok = false;
    const int line = text.toInt(&ok);
    if (!ok || line > editor->EditorLineCount()) {
        ShowMessageBox(QStringLiteral("指定行 ") + text + QStringLiteral(" は見つかりませんでした。"), MB_ICONWARNING);
        return;
    }
    editor->EditorJump(line);
}

// ---- Formatting ----------------------------------------------------------------------------

void TfrmMain::actEditFormatExecute()
{
    TktEditorCommands *editor = FocusedEditor();
    if (!editor)
        return;
    if (!HasFormatSQLHandler()) {
        ShowMessageBox(WindowNotAvailableText(), MB_ICONINFORMATION);
        return;
    }
    const QStringList lines = editor->EditorText().split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.size() - (line.endsWith(QLatin1Char('\r')) ? 1 : 0) > kFormatLineMax) {
            ShowMessageBox(QStringLiteral("1行の文字数が1000文字を超えているため、整形できません。"), MB_ICONWARNING);
            return;
        }
    }
    if (editor->EditorSelected())
        editor->EditorSelectFromLineStart();
    else
        editor->EditorSelectAll();
    editor->EditorReplaceSel(FormatSQL(editor->EditorSelText()));
}

// ---- Macros ----------------------------------------------------------------------------------

void TfrmMain::actEditMacroSaveExecute()
{
    if (TktEditorCommands *editor = FocusedEditor()) {
        if (editor->EditorMacroStatus() == kMacroRecording)
            editor->EditorEndRec();
        else
            editor->EditorBeginRec();
        UpdateActions();
    }
}

void TfrmMain::actEditMacroExecExecute()
{
    if (TktEditorCommands *editor = FocusedEditor(); editor && editor->EditorMacroStatus() == kMacroWaiting)
        editor->EditorExecuteMacro();
}

// ---- Rename --------------------------------------------------------------------------------

void TfrmMain::actEditRenameExecute()
{
    QWidget *focused = EditFocus();
    if (!focused || !focused->inherits("TktListView"))
        return;
    auto *list = qobject_cast<QTreeWidget *>(focused);
    QTreeWidgetItem *item = list ? list->currentItem() : nullptr;
    if (item && item->isSelected())
        list->editItem(item, 0);
}
