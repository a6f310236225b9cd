// TktMemo: the editor control made into the SQL editor of every SQL, source, script and
// log text of the program. It asks its owner window for code completion and shows the
// completion list (TktCodeAssist), selects SQL words on a double click, and records
// keyboard macros into the one list all editors share (MacroList) and replays them.
//
// The unit is spread over three files:
//   ktmemo.cpp        the control: tokens, words, caret services, focus and mouse rules,
//                     the shared properties and their registration with the core
//   ktcodeassist.cpp  the completion list: filtering, keys, characters, insertion
//   ktmacro.cpp       the keyboard-macro list, recording and replay
//   ktmemocmd.cpp     the answers to the frame window's edit commands
#pragma once

#include "core/kteditcommands.h"
#include "core/kteditorprop.h"
#include "editor/editor.h"
#include "editor/editorprop.h"

#include <QKeyCombination>
#include <QPointer>
#include <QTreeWidget>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class TktCodeAssist;
class TktImageList;
struct TEditorSettings;

// ---- Keyboard macros --------------------------------------------------------------------

enum TktMacroStatus : quint8 { msNone, msRecording, msWaiting, msRunning };

// One recorded keystroke, or one result of the input method.
struct TKeyMacroData {
    // QEvent::KeyPress, or QEvent::InputMethod for a result of the input method.
    QEvent::Type Msg = QEvent::KeyPress;
    // The key (a Qt::Key code).
    int CharCode = 0;
    // What the key types, or the input method's whole result.
    QString Text;
    // The repeat count in the low 16 bits; bit 30 is set for an auto-repeated key.
    quint32 KeyData = 1;
    // The modifier keys held when it was recorded.
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};
using PKeyMacroData = TKeyMacroData*;

class TktMemo;

// The keyboard macro of the whole program: the records of the last recording and the
// state that every editor shares. It knows the editors that point to it, so that a list
// that goes first leaves them without a list rather than with a dangling one.
class TktMacroList {
public:
    TktMacroList() = default;
    virtual ~TktMacroList();
    TktMacroList(const TktMacroList&) = delete;
    TktMacroList& operator=(const TktMacroList&) = delete;

    void Clear();
    // Records a key press (or the shortcut check that comes before it) or a result of the
    // input method; any other event records nothing and gives null.
    virtual PKeyMacroData Add(const QEvent& Message);
    int Count() const { return static_cast<int>(FItems.size()); }
    const TKeyMacroData& Items(int index) const { return *FItems.at(index); }
    TktMacroStatus Status() const { return FStatus; }
    void SetStatus(TktMacroStatus value) { FStatus = value; }

private:
    friend class TktMemo;
    std::vector<std::unique_ptr<TKeyMacroData>> FItems;
    TktMacroStatus FStatus = msNone;
    std::vector<TktMemo*> FEditors;
};

// The one macro list of the program; every SQL editor control points to it.
extern TktMacroList MacroList;

// ---- The SQL editor control ----------------------------------------------------------------

// The size the next completion list of an editor opens with; the editor keeps the size a
// list had when it closed.
struct TktCodeAssistSize {
    int Width = 256;
    int Height = 150;
    // The name column and the type column.
    QList<int> ColumnWidth{125, 90};
};

class TktMemo : public TEditor, public TktEditorCommands {
    Q_OBJECT
public:
    explicit TktMemo(QWidget* parent = nullptr);
    ~TktMemo() override;

    // The shared macro list, or none (then every macro operation does nothing).
    TktMacroList* MacroList() const { return FMacroList; }
    void SetMacroList(TktMacroList* value);
    // The context menu (the frame window's editor menu); its actions' shortcut keys
    // work while the editor has the focus.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* menu);

    // The open completion list, or none; at most one per editor.
    QPointer<TktCodeAssist> CodeAssist;
    TktCodeAssistSize CASize;
    // Kept for the windows that name them; nothing in the program sets or reads them.
    QWidget* CaretPosPanel = nullptr;
    QWidget* CaretPosBar = nullptr;

    // The token before the caret that code completion works on.
    QString GetCodeAssistToken() const;
    // Closes the completion list if one is open, keeping its size for the next one.
    void CloseCodeAssist();
    // Selects whole screen rows SP to EP.
    void MultiLineSelect(int SP, int EP);
    // Bulk changes of Lines without repainting each.
    void BeginUpdate();
    void EndUpdate();
    // Shows 1-based line Line with about ten rows of context above and below it.
    Q_INVOKABLE void Jump(int Line);
    // Changes the case of the selected characters (one edit).
    void SelUpperCase();
    void SelLowerCase();
    // The caret to the character offset SelIndex counted from the start of screen row
    // StartRow (CR LF counts 2).
    void SetSelIndex(int StartRow, int SelIndex);
    // The undo request of the edit message: 1 redoes, any other value undoes; nothing in
    // a read-only editor.
    Q_INVOKABLE void WMUndo(int WParam);

    // Keyboard macros on the shared list. The frame window's commands reach them by name
    // (QMetaObject::invokeMethod on the focused control), as the core cannot name this class.
    Q_INVOKABLE virtual void BeginRec();
    Q_INVOKABLE virtual void EndRec();
    Q_INVOKABLE virtual void CancelRec();
    Q_INVOKABLE virtual void Execute();
    Q_INVOKABLE virtual void CancelExec();
    // The state of the macro list (a TktMacroStatus), -1 without one.
    Q_INVOKABLE int MacroStatus() const { return FMacroList ? FMacroList->Status() : -1; }

    // The frame window's edit commands (ktmemocmd.cpp).
    QWidget* EditorWidget() override { return this; }
    bool EditorReadOnly() const override { return ReadOnly(); }
    bool EditorSelected() const override { return Selected(); }
    bool EditorHasSelection() const override { return SelectedData(); }
    bool EditorBoxMode() const override { return SelectionMode() == smBox; }
    void SetEditorBoxMode(bool Box) override { SetSelectionMode(Box ? smBox : smLine); }
    QString EditorSelText() const override;
    void EditorReplaceSel(const QString& Text) override;
    QString EditorText() const override { return GetText(); }
    bool EditorTextIsBlank() const override;
    void EditorSelectAll() override { SelectAll(); }
    void EditorSelectFromLineStart() override;
    void EditorCaretToStart() override;
    int EditorLineCount() const override { return GetLineNumberCount(); }
    bool EditorSearch(const QString& Text, bool Down, bool MatchCase) override;
    int EditorReplaceAll(const QString& Find, const QString& Replace, bool MatchCase) override;
    void EditorJump(int Line) override { Jump(Line); }
    void EditorUndo(bool Redo) override { WMUndo(Redo ? 1 : 0); }
    void EditorIndent() override { SelTabIndent(); }
    void EditorUnindent() override { SelTabUnIndent(); }
    void EditorCommentOut() override { SelCommentOut(); }
    void EditorChangeCase(bool Upper) override { ChangeSelCase(Upper); }
    int EditorMacroStatus() const override { return MacroStatus(); }
    void EditorBeginRec() override { BeginRec(); }
    void EditorEndRec() override { EndRec(); }
    void EditorExecuteMacro() override { Execute(); }

    // The SQL word at a point: letters between the SQL delimiters.
    void SelectTokenAtPos(QPoint pos, bool useScheme, bool bracket) override;

    // The two text rules on one row, caretIndex / boundary being character indexes.
    // The completion token: the name (with its qualifiers) typed before the caret, "."
    // after a blank or a literal of a CSV statement, or empty.
    static QString CodeAssistToken(const QString& rowText, int caretIndex);
    // The SQL word that ends at or runs through a character boundary; false when the
    // character before the boundary is a delimiter or the boundary is the row's start.
    static bool SqlWordAt(const QString& rowText, int boundary, int& start, int& length);

protected:
    bool event(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    friend class TktCodeAssist;
    // What the completion list passes on: a key (the key event and the key table, not
    // the character) and a typed character.
    void ListKeyDown(int key, Qt::KeyboardModifiers shift);
    void ListKeyPress(QChar key, Qt::KeyboardModifiers shift);
    // The character index of the caret in its row (beyond the row's end when the caret
    // stands in free space).
    int CaretCharIndex() const { return CharIndexAt(Row(), Col(), false); }
    void ChangeSelCase(bool upper);
    void Record(QEvent* e);
    void Replay(const TKeyMacroData& data);
    // Runs the enabled action of the editor or of a window around it that has the key as
    // its shortcut, as the shortcut system would for a key typed there.
    bool TriggerShortcut(QKeyCombination key);

    friend class TktMacroList;
    TktMacroList* FMacroList = nullptr;
    QPointer<QMenu> FPopupMenu;
    // A key recorded at its shortcut check, whose key press is not recorded again.
    std::optional<QKeyCombination> FRecordedKey;
    int FWheelDelta = 0;
    // The focus went to the completion list and the caret was left showing.
    bool FCaretKeptForList = false;
};

// ---- The completion list ---------------------------------------------------------------------

// The completion list under the caret of a TktMemo: a report-style list of candidates
// (name, kind or type, picture), filtered by the prefix typed so far, which it keeps in
// a hidden one-line box. Typed characters change the prefix and the editor's text
// together; an accept key puts the chosen name into the editor.
class TktCodeAssist : public QTreeWidget {
    Q_OBJECT
public:
    // AEdit: the editor; AOwner: the window that owns it, the list's parent; X, Y: the
    // caret in the editor's client pixels. The list starts hidden.
    TktCodeAssist(TktMemo* AEdit, QWidget* AOwner, int X, int Y);
    ~TktCodeAssist() override;

    TktMemo* Editor() const { return FOwner; }

    // The prefix typed so far and its caret; never shown.
    QLineEdit* Buf = nullptr;
    // Every candidate in the order the completion routine added them: name, second
    // column (kind or data type), picture index in SmallImages (-1 for none).
    QStringList CaptionList;
    QStringList SubItemList;
    QList<int> ImageList;
    // The candidates that pass the current filter, in the same order.
    QStringList CaptionListW;
    QStringList SubItemListW;
    QList<int> ImageListW;
    // How many filtered candidates the list shows at first; scrolling shows more.
    int ItemMax = 100;
    // The pictures of ImageList (the frame window's imgMain), or none.
    QPointer<TktImageList> SmallImages;

    void AddColumn(const QString& caption, int width);
    // The typed prefix, its caret at the end.
    void SetBuffer(const QString& buffer);
    // Filters the candidates by the prefix and shows the first ItemMax of them.
    void ShowItems();
    // Shows count more of the filtered candidates.
    void AddItems(int count = 1);
    // Once the list is filled: accepts the one candidate shown at once; otherwise shows
    // the list with the focus on its first item.
    void Present();
    // A character typed in the list: an accept key, Esc, Backspace or a character of
    // the prefix.
    void CharMessage(QChar key, Qt::KeyboardModifiers shift = Qt::NoModifier);
    bool Closed() const { return FClosed; }

    // A chosen name as it goes into the text: quoted where an identifier needs it.
    static QString QuoteName(const QString& name);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusOutEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    friend class TktMemo;
    void Accept(QChar key, Qt::KeyboardModifiers shift);
    void InsertCaption(const QString& caption);
    // Runs deliver with the editor focused for it when the list has the focus (the
    // editor draws its caret and follows it only with the focus), then focuses the list
    // again unless it closed meanwhile.
    void PassToEditor(const std::function<void(TktMemo*)>& deliver);
    void PassKeyDown(int key, Qt::KeyboardModifiers shift);
    // Resizing by the list's right and bottom edges.
    bool ResizeEvent(QEvent* e);
    Qt::Edges EdgesAt(QPoint pos) const;

    QPointer<TktMemo> FOwner;
    bool FClosed = false;
    bool FWheeling = false;
    Qt::Edges FResizeEdges;
    QPoint FResizeStart;
    QSize FResizeSize;
};

// ---- The shared properties -------------------------------------------------------------------

// One editor configuration; the frame window's one instance (prpEditor) is copied into
// every SQL editor control when its window is created.
class TktMemoProp : public TEditorProp, public TSharedEditorProp {
public:
    QString ClassName() const override { return QStringLiteral("TktMemoProp"); }
    void LoadEditorSettings() override;
    void SaveEditorSettings() override;
};

// The frame window's prpEditor, or none while there is no frame window.
TktMemoProp* SharedEditorProp();

// Gives every TktMemo the shared properties, the editor menu and the macro list:
// ApplyControlSettings applies them to the controls of a window before it is shown.
void ApplyMemoSettings(TktMemo& memo);

// After the shared properties changed from Before (with the reserved words
// BeforeWords): every open TktMemo takes what changed, at once; the stored record
// EditorSettings follows the properties.
void SharedEditorPropChanged(const TEditorSettings& Before, const QStringList& BeforeWords);

// Registers the SQL editor control with the core: the factory of the frame window's
// prpEditor and the control-settings rule of TktMemo. main() calls it once before the
// frame window exists; later calls do nothing.
void RegisterSqlEditorControl();
