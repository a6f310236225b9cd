// TEditor: the text-editing control of the program. A scroll area that paints the row
// store itself on a fixed cell grid (every column ColWidth pixels wide, a full-width
// character two columns), with syntax colours, a column ruler, a line-number bar and a
// row-mark bar. The headless half (settings, row store, caret position, column rules)
// is TEditorCore; this class adds the window: geometry, caret, scrolling and painting.
//
// The class is spread over several files by concern:
//   editor.cpp        construction, properties and their effects, change repaint,
//                     selection offsets, the input filter while a drag or a button is held
//   editorcaret.cpp   coordinates, caret, scrolling, font metrics
//   editorpaint.cpp   painting of rows and marks
//   editorbars.cpp    ruler, line-number bar and row-mark bar
//   editorselect.cpp  selection state, clipboard and dragging the selection
//   editoredit.cpp    editing commands, search and row marks
//   editortoken.cpp   tokens and words at a point, token-wise caret moves
//   editorindent.cpp  indentation and the line-comment toggle
//   editormsg.cpp     the answers of a multi-line edit control, the edit slots
//   editorinput.cpp   keyboard, input method and mouse
#pragma once

#include "core/kteditcommands.h"
#include "editor/editorcore.h"
#include "editor/edtsearch.h"
#include "platform/fonts.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QImage>
#include <QPointer>
#include <QRawFont>

#include <array>
#include <functional>
#include <limits>
#include <vector>

class TEditor;
class TFountainParser;
class QIODevice;
class QPainter;

enum TEditorSelectionState : quint8 { sstNone, sstInit, sstSelected, sstHitSelected };
enum TEditorSelDragState : quint8 { sdNone, sdInit, sdDragging };
enum TEditorMouseCursorState : quint8 { mcClient, mcLeftMargin, mcTopMargin, mcInSel, mcDragging, mcDraggingCopy };
enum TEditorSelectionMode : quint8 { smLine, smBox };
enum TBorderStyle : quint8 { bsNone, bsSingle };

// A selection range: start and end row, start and end column or character index.
struct TSelectedPosition {
    int Sr = 0;
    int Er = 0;
    int Sc = 0;
    int Ec = 0;
    bool operator==(const TSelectedPosition&) const = default;
};

// A point of the text as logical line and character index within it.
struct TEditorStrInfo {
    int Line = -1;
    int CharIndex = -1;
};

// Pictures of row marks an editor may use instead of the default glyphs; the editor
// forgets a list that is destroyed.
class TEditorImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QList<QImage> Images;
};

// Repaints what a change of the text touched, from the store's draw information.
class TEditorScreen {
public:
    explicit TEditorScreen(TEditor* editor) : FEditor(editor) {}
    virtual ~TEditorScreen() = default;
    virtual void Update();

protected:
    TEditor* FEditor;
};

// Row marks: rm0..rm9 are bookmarks (one row each), rm10..rm15 may stand on many rows.
enum TRowMark : quint8 { rm0, rm1, rm2, rm3, rm4, rm5, rm6, rm7, rm8, rm9, rm10, rm11, rm12, rm13, rm14, rm15 };

// The window that owns an editor and answers its request for code completion (typed
// ".", Ctrl+Space, F6). The editor finds it among its parent widgets.
class TCodeAssistOwner {
public:
    virtual ~TCodeAssistOwner() = default;
    // x, y: the caret in the editor's client pixels (GetCaretPixelPos).
    virtual void WMKtCodeAssist(TEditor* sender, int x, int y) = 0;
};

// One line of the text that remains when the selection is taken out of its rows: the
// text, how the line ends, and where the selection stood in it.
struct TRemainderLine {
    QString Text;
    TRowAttribute End = raCrlf;
    int Insert = 0;
};

using TEditorEvent = std::function<void(TEditor* sender)>;
using TDrawLineEvent = std::function<void(TEditor* sender, const QString& lineStr, int x, int y, int index,
                                          const QRect& rect, bool selected)>;
using TSelectionChangeEvent = std::function<void(TEditor* sender, bool selected)>;
// The key-down and character events run before the control's own handling; setting key
// to 0 (or the character to a null QChar) swallows it.
using TKeyEvent = std::function<void(TEditor* sender, int& key, Qt::KeyboardModifiers shift)>;
using TKeyPressEvent = std::function<void(TEditor* sender, QChar& key)>;
// A stream paste tells the text it puts in, right before it does; a copy of a stream
// selection asks for the text it puts on the clipboard (SelText when unset). A dialog
// that keeps its value's own line ends through the editor uses both.
using TPasteEvent = std::function<void(TEditor* sender, const QString& text)>;
using TCopyTextEvent = std::function<QString(TEditor* sender)>;

class TEditor : public QAbstractScrollArea, public TEditorCore, public TktEditTarget {
    Q_OBJECT
public:
    static constexpr int ScrollMaxColumns = 10000;

    explicit TEditor(QWidget* parent = nullptr);
    ~TEditor() override;

    // ---- Properties (editor.cpp) ------------------------------------------------------
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    void SetColor(TColor value) override;
    void SetFont(const QFont& value) override;
    void SetFontColor(TColor value) override;
    void SetHitStyle(TEditorHitStyle value) override;
    void SetScrollBars(TScrollStyle value) override;
    void SetReadOnly(bool value) override;
    const QFont& MBCSFont() const { return FMBCSFont; }
    void SetMBCSFont(const QFont& value);
    bool UseMBCSFont() const { return FUseMBCSFont; }
    void SetUseMBCSFont(bool value);
    bool OverWrite() const { return FOverWrite; }
    void SetOverWrite(bool value);
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool value) { FWantReturns = value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool value) { FWantTabs = value; }
    const QString& HitText() const { return FHitText; }
    void SetHitText(const QString& value);
    int HitSelLength() const { return FHitSelLength; }
    void SetHitSelLength(int value);
    TEditorMouseCursorState CursorState() const { return FCursorState; }
    void SetCursorState(TEditorMouseCursorState value);
    TEditorImageList* ImageDigits() const { return FImageDigits; }
    void SetImageDigits(TEditorImageList* value);
    TEditorImageList* ImageMarks() const { return FImageMarks; }
    void SetImageMarks(TEditorImageList* value);
    void SetLines(const QStringList& lines);
    int ScrollMax() const { return FHScrollMax; }

    // The font the cell grid is measured and painted with: Font with its Windows name
    // mapped to an installed font.
    QFont RenderFont() const;

    // Selection as offsets of the text (CR LF counts 2).
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    QString SelText() const;
    void SetSelText(const QString& value);

    // Selection state (editorselect.cpp).
    TEditorSelectionMode SelectionMode() const { return FSelectionMode; }
    void SetSelectionMode(TEditorSelectionMode value);
    const TSelectedPosition& SelDrawPosition() const { return FSelDraw; }
    const TSelectedPosition& SelStrPosition() const { return FSelStr; }
    bool Selected() const { return FSelectionState == sstSelected; }
    bool SelectedData() const { return FSelectionState == sstSelected || FSelectionState == sstHitSelected; }
    bool SelectedDraw() const
    {
        return FSelectionState == sstSelected || (FSelectionState == sstHitSelected && HitStyle() == hsDraw);
    }
    bool HitSelected() const { return FSelectionState == sstHitSelected; }
    TEditorSelectionState SelectionState() const { return FSelectionState; }
    TEditorSelDragState SelDragState() const { return FSelDragState; }
    bool HasSelection() const override { return FSelectionState != sstNone; }
    void CleanSelection() override;
    virtual void InitSelection();
    virtual void StartSelection();
    virtual void SelectionMoved();
    virtual void UpdateSelection();
    virtual void DrawSelection();
    // Characters of a row inside the box columns of the selection: first and last index.
    int BoxStartChar(const QString& attributes, int row) const;
    int BoxEndChar(const QString& attributes, int row) const;
    virtual void StartRowSelection(int row);
    virtual void ExtendRowSelection(int row);
    void HitToSelected();
    void SelectAll();
    // The text length: every row's length, + 2 after each row that ends a line.
    int GetTextLen() const;
    // Copies at most bufSize - 1 characters of SelText and a terminating null.
    int GetSelTextBuf(QChar* buffer, int bufSize) const;
    // Deletes the selected text (one edit).
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    // The lines left when the selection is taken out of its rows (line mode: one line;
    // box mode: one line per row), and their text with a CR LF after each line end.
    std::vector<TRemainderLine> SelectionRemainder() const;
    static QString ListToText(const std::vector<TRemainderLine>& lines);
    // Dragging the selection with the mouse.
    virtual bool CanSelDrag() const;
    bool IsSelectedArea(int row, int col) const;
    virtual void InitSelDrag();
    virtual void StartSelDrag(bool copy);
    // Drops at the caret: pos is the pointer in client pixels, copy whether Ctrl is held.
    virtual void EndSelDrag(QPoint pos, bool copy);
    virtual void CancelSelDrag();
    virtual void CopySelection(int row, int col);
    virtual void MoveSelection(int row, int col);

    // Editing commands (editoredit.cpp): each is one undo step.
    // Types source at the caret (insert or overwrite) or over the selection.
    virtual void PutStringToLine(const QString& source);
    // A text put in at the caret or over the selection, as a stream or as a box.
    virtual void SetSelTextBuf(const QString& text);
    virtual void SetSelTextBox(const QString& text);
    void DeleteRow(int index);
    void Clear();
    void ListToFile(const QString& fileName) const;
    void ListToStream(QIODevice& device) const;
    void Undo();
    void Redo();
    // Finds the next (sfrDown) or previous match from the selection, hit or caret and
    // selects it as a hit; false when there is none.
    bool Search(const QString& searchValue, TSearchOptions searchOptions);
    // Replaces every match from the start of the text (sfrMatchCase as in Search) as one
    // edit; a replacement is never searched again. The caret ends after the last
    // replacement, or at the start when there is none. The number of replacements.
    int ReplaceAll(const QString& searchValue, const QString& replaceValue, TSearchOptions searchOptions);
    void PutRowMark(int index, TRowMark mark);
    void DeleteRowMark(int index, TRowMark mark);
    void GotoRowMark(TRowMark mark);

    // Tokens and words at a client point or at the caret (editortoken.cpp). The token
    // forms parse with the active scheme, the word forms with the plain word splitter;
    // the Bracket forms start inside the block comment or string open at the line's start.
    virtual void TokenInfoFromPos(QPoint pos, bool useScheme, QString& s, bool bracket, char16_t& kind);
    virtual void SelectTokenAtPos(QPoint pos, bool useScheme, bool bracket);
    virtual void SelectStatsPackWordAtPos(QPoint pos, bool useScheme, bool bracket);
    char16_t TokenFromPos(QPoint pos);
    char16_t TokenFromCaret();
    char16_t TokenBracketFromPos(QPoint pos);
    char16_t TokenBracketFromCaret();
    QString TokenStringFromPos(QPoint pos);
    QString TokenStringFromCaret();
    QString TokenStringBracketFromPos(QPoint pos);
    QString TokenStringBracketFromCaret();
    QString WordFromPos(QPoint pos);
    QString WordFromCaret();
    void SelectTokenFromPos(QPoint pos);
    void SelectTokenFromCaret();
    void SelectTokenBracketFromPos(QPoint pos);
    void SelectTokenBracketFromCaret();
    void SelectWordFromPos(QPoint pos);
    void SelectWordFromCaret();
    void SelectWordFromPosStatsPack(QPoint pos);
    void SelectWordFromCaretStatsPack();
    // The token-wise caret move: charIndex is an index into the row's display string;
    // dir 1 forward, else backward. True when the position changed.
    bool NextTokenPos(int& row, int& charIndex, int dir) const;

    // Indentation and the line-comment toggle on the selected lines (editorindent.cpp).
    void SelIndent();
    void SelUnIndent();
    void SelTabIndent();
    void SelTabUnIndent();
    void SelCommentOut();
    // Width in columns of the leading blanks and tabs; -1 for an empty text.
    int IndentWidth(QStringView s) const;
    int PrevLineIndentWidth(int row) const;
    // The blanks (and tabs with Caret.TabIndent) that make an indent of width columns.
    QString IndentString(int width) const;

    // Shares source's row store.
    void ExchangeList(TEditor* source);

    // ---- Coordinates, caret and scrolling (editorcaret.cpp) ---------------------------
    int ColCount() const { return FColCount; }
    int RowCount() const { return FRowCount; }
    int LeftScrollWidth() const { return FLeftScrollWidth; }
    int VScrollMax() const { return FVScrollMax; }
    int TopMargin() const;
    int LeftMargin() const;
    void PosToRowCol(int x, int y, int& row, int& col, bool split) const;
    virtual bool PosToRowChar(QPoint pos, int& row, int& charIndex) const;
    int CharFromPos(QPoint pos) const;
    int ColToChar(int row, int col) const;
    TEditorStrInfo StrInfoFromPos(QPoint pos) const;
    int RowToLines(int index) const;
    int LinesToRow(int index) const;
    TRowAttribute RowEndKind(int index) const { return ListRow(index); }
    QString RowString(int index) const { return ListString(index); }
    QString RowDisplayString(int index) const;
    int GetLineNumberCount() const;
    int RowColToCharCount(int startRow, int row, int col) const;
    // The row string with each tab as a run of ESC characters of the tab's width.
    QString ExpandTab(QStringView s) const;
    // The same with the text's column attributes at hand.
    static QString ExpandTab(QStringView s, const QString& attributes);
    static bool IsHalfWidthChar(QStringView s);

    void SetRow(int value) override;
    void SetCol(int value) override;
    void SetRowCol(int row, int col) override;
    void SetTopRow(int value) override;
    void SetTopCol(int value) override;
    void AdjustCol(bool keepColumn, int dir);

    void RefreshCaret() override;
    void BeginCaretUpdate() override;
    void EndCaretUpdate() override;
    virtual void HideEditorCaret();
    virtual void ShowEditorCaret();
    virtual void UpdateCaretShape();
    void UpdateCaretPos() override;
    virtual void GetCaretPixelPos(int& x, int& y) const;
    virtual bool CaretOutOfView() const;
    void ScrollCaret() override;
    virtual void SetImeCompositionPos();
    bool CaretShowing() const { return FCaretShowing; }
    bool LeftButtonDown() const { return FLeftButtonDown; }
    // The caret as painted: position and size in client pixels.
    QRect CaretRect() const { return FCaretVisibleRect; }

    void BeginUnderlineUpdate() override;
    void EndUnderlineUpdate() override;
    virtual void DrawUnderline(int row);
    virtual void EraseUnderline(int row);
    virtual int UnderlinePos(int row) const;

    void UpdateScrollBars();
    void ScrollRows(int delta);
    virtual void ScrollText(int dx, int dy, const QRect& scrollRect);
    void ScrollTextFrom(int row, int delta);
    void ScrollImagebarFrom(int row, int delta);
    void InvalidateRow(int row);
    void InvalidateRowRange(int a, int b);
    void UpdateFontMetrics();
    void UpdateColCount();
    void FontMetricsChanged();
    // Pixel width of a glyph as measured with the font (32..255), and of a full-width one.
    int GlyphWidth(char16_t c) const;
    int WideGlyphWidth() const { return FWideGlyphWidth; }

    // ---- Painting (editorpaint.cpp) --------------------------------------------------
    // Paints everything of the client area that meets the rectangle.
    void PaintRect(QPainter& painter, const QRect& updateRect);
    virtual void PaintRow(QPainter& p, const QRect& rowRect, int x, TFountainParser* parser, int row,
                          const QString& text, int y);
    virtual void PaintSelectedRow(QPainter& p, const QRect& rowRect, int x, TFountainParser* parser, int row,
                                  const QString& text, int y);
    virtual void PaintRowWithSelection(QPainter& p, const QRect& rowRect, int x, TFountainParser* parser, int row,
                                       const QString& text, int y);
    QRect ColumnRangeRect(const QString& attributes, int row, int endCol, int startCol) const;
    // Draws s with its top-left at (x, y) on the cell grid, clipped to rect; opaque fills
    // rect with the brush colour first.
    void DrawTextRect(QPainter& p, const QRect& rect, int x, int y, QStringView s, bool opaque, TColor color,
                      TColor brush, TFontStyles style = 0);
    static int HitPos(QStringView sub, QStringView s, int start, bool matchCase);
    virtual void DrawEofMark(QPainter& p, int x, int y);
    virtual void DrawRetMark(QPainter& p, int x, int y);
    virtual void DrawSelectedRetMark(QPainter& p, int x, int y);
    virtual void DrawWrapMark(QPainter& p, int x, int y);
    virtual void DrawSelectedWrapMark(QPainter& p, int x, int y);
    virtual void DrawHideMark(QPainter& p, int x, int y);
    virtual void DrawSelectedHideMark(QPainter& p, int x, int y);
    virtual void DrawSemiSpaceMark(QPainter& p, int x, int y);
    virtual void DrawSpaceMark(QPainter& p, int x, int y);
    // The background colour of a row by its row marks.
    TColor RowMarkColor(int row) const;

    // ---- Ruler, line-number bar, row-mark bar (editorbars.cpp) -----------------------
    int ImagebarWidth() const { return FImagebarWidth; }
    int LeftbarWidth() const { return FLeftbarWidth; }
    int LeftbarColumn() const { return FLeftbarColumn; }
    int RulerHeight() const { return FRulerHeight; }
    virtual void UpdateImagebarWidth();
    virtual bool UpdateLeftbarColumn();
    virtual void UpdateLeftbarWidth();
    virtual void UpdateRulerHeight();
    virtual void InitRulerBase();
    virtual void DrawRulerMark(int col);
    virtual void EraseRulerMark(int col);
    virtual void InitLeftbarEdge();
    virtual void InitOriginBase();
    virtual void InitRulerBitmaps();
    virtual void UpdateRuler();
    virtual void InitRulerDigitMask();
    virtual void InitRulerDigits();
    virtual void InitRulerEdge();
    virtual void InitRulerGauge();
    virtual void InvalidateLeftbar(int a, int b);
    virtual void PaintLeftbar(QPainter& p, int first, int last);
    virtual void PaintRuler(QPainter& p);
    virtual int RulerBitmapWidth() const;
    virtual void LeftbarWidthChanged(int oldWidth, int newWidth);
    void PaintImagebar(QPainter& p, int first, int last);
    // The number a left-bar row shows (line: the index of the row's logical line), or an
    // empty text.
    QString LeftbarNumberText(int row, int line) const;

    // ---- Events ------------------------------------------------------------------------
    TEditorEvent OnCaretMoved;
    TDrawLineEvent OnDrawLine;
    TSelectionChangeEvent OnSelectionChange;
    TEditorEvent OnSelectionModeChange;
    TEditorEvent OnTopColChange;
    TEditorEvent OnTopRowChange;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TPasteEvent OnPaste;
    TCopyTextEvent OnCopyText;

    // ---- Edit-control interface (editormsg.cpp) ------------------------------------------
    // The answers of a multi-line edit control. Lines are screen rows; offsets count CR
    // LF after a row that ends a line as 2.
    void GetSel(int& start, int& end) const;
    // (0, -1) selects everything; otherwise the range between the two offsets.
    void SetSel(int start, int end);
    int GetLineCount() const { return ListCount(); }
    int GetFirstVisibleLine() const { return TopRow(); }
    // Offset of a row's first character (-1: the caret row); -1 beyond the rows.
    int LineIndex(int row) const;
    // Length of the row of an offset; -1: the unselected characters of the selection's
    // first and last rows, or the caret row's length.
    int LineLength(int offset) const;
    // Row of an offset; -1: the first row of the selection or hit, or the caret row.
    int LineFromChar(int offset) const;
    // At most capacity characters of a row, no line end; empty outside the rows.
    QString GetLine(int row, int capacity = std::numeric_limits<int>::max()) const;
    // Client pixel position of the character at an offset.
    QPoint PosFromChar(int offset) const;
    // Offset of the character boundary nearest to a client point, and its row; -1
    // outside the client area.
    int CharFromPoint(QPoint pos, int* row = nullptr) const;
    // Brings the caret into view a third of a page from the edges.
    void ScrollCaretIntoView();
    void SetModify(bool value);
    bool CanUndoEdit() const;
    bool UndoEdit();
    void EmptyUndoBuffer();
    // Replaces the selection by the text (one undo step); ignored when read-only.
    void ReplaceSel(const QString& text);
    QString GetText() const;
    int GetTextBuf(QChar* buffer, int capacity) const;
    // Replaces the whole text, not undoable; ignored when read-only.
    void SetText(const QString& text);
    int GetDlgCode() const;

    // Sends the request for code completion to the owner window (see TCodeAssistOwner).
    virtual void CodeAssist();
    // The owner window that answers it, or none.
    TCodeAssistOwner* CodeAssistOwner() const;
    // The composition text of the input method while it is being converted.
    const QString& PreeditText() const { return FPreeditText; }

    // ---- Hooks of the row store and the settings objects (editor.cpp) -----------------
    bool Focused() const override { return hasFocus(); }
    void InvalidateRowText(int row) override { InvalidateRow(row); }
    void RowMarksChanged(int row) override;
    void RefreshClient() override;
    void SetRedraw(bool on) override;
    void DoChange() override;
    void LayoutChanged(TPersistent* sender) override;
    void Loaded() override;

    TEditorScreen* Screen() const { return FScreen.get(); }

    // The frame window's clipboard and undo commands: the slots below.
    void EditCommand(TEditCommand Command) override;

public slots:
    // The frame window's edit commands call these on the focused control.
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    // Deletes the selection.
    void del();
    void selectAll();

protected:
    // ---- Keyboard, input method and mouse (editorinput.cpp) ----------------------------
    // The key table of the control; true when the key was one of its keys.
    virtual bool KeyDown(int key, Qt::KeyboardModifiers shift);
    // A typed character: Backspace (8), Tab (9), Enter (13), a line feed (10), ".", the
    // Ctrl+Space request, or a text to insert.
    virtual void KeyPress(QChar key, Qt::KeyboardModifiers shift);
    virtual void TypeText(const QString& text);
    void DeleteKey();
    void BackSpaceKey();
    void TabKey(Qt::KeyboardModifiers shift);
    void ReturnKey(bool shift);
    virtual void LeftButtonDown(QPoint pos, Qt::KeyboardModifiers shift);
    // The text the input method is converting, drawn at the caret.
    void PaintPreedit(QPainter& p);
    // Forgets a conversion that ended without a word from the input method (the key or
    // the click that reaches the control shows that it is over) and shows the caret.
    void EndPreedit();

    // ---- Qt (editor.cpp, editorinput.cpp) ---------------------------------------------
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The input filter of the control: true drops the event (a pending or running
    // selection drag, or the left button held on the control).
    virtual bool FilterInput(QEvent* e);

    // ---- State of the control (fields of the control's documented layout) -------------
    TBorderStyle FBorderStyle = bsSingle;
    int FColCount = 0;
    int FRowCount = 1;
    TEditorMouseCursorState FCursorState = mcClient;
    int FHitSelLength = 0;
    QPointer<TEditorImageList> FImageDigits;
    QPointer<TEditorImageList> FImageMarks;
    bool FOverWrite = false;
    bool FWantReturns = true;
    bool FWantTabs = true;
    TSelectedPosition FSelDraw;
    TEditorSelectionMode FSelectionMode = smLine;
    TSelectedPosition FSelStr;
    QFont FMBCSFont;
    bool FUseMBCSFont = false;
    bool FCaretShowing = false;
    int FColBuf = 0;
    bool FColKeeping = false;
    bool FCompositionCanceled = false;
    int FHScrollMax = ScrollMaxColumns;
    int FImeCount = 0;
    bool FItalicFontStyle = false;
    bool FKeyRepeat = false;
    int FLeftScrollWidth = 0;
    QPoint FMouseSelStartPos;
    std::unique_ptr<TEditorScreen> FScreen;
    int FVScrollMax = 0;
    bool FClearingSelection = false;
    bool FRowSelecting = false;
    TEditorSelDragState FSelDragState = sdNone;
    TEditorSelectionState FSelectionState = sstNone;
    int FSelStartCol = 0;
    int FSelStartSi = 0;
    int FSelStartRow = 0;
    TSelectedPosition FSelOld;
    TSelectedPosition FSelRow;
    bool FHitSelecting = false;
    int FImagebarWidth = 0;
    int FLeftbarColumn = 4;
    int FLeftbarWidth = 0;
    QImage FLeftbarEdge, FOriginBase, FRulerBase, FRulerDigit, FRulerDigitMask, FRulerEdge, FRulerGauge,
        FRulerMarkBase, FRulerMarkDigit;
    int FRulerDigitHeight = 9;
    int FRulerDigitWidth = 5;
    int FRulerHeight = 0;
    QString FHitText;
    int FHitStart = 0;
    int FHitEnd = 0;

    // ---- Editing helpers shared by the edit, selection and indent files ------------------
    // The character index of a column of a row: the column less the tab fillers and
    // first halves before it; capped at the row's length when capped.
    int CharIndexAt(int row, int col, bool capped) const;
    // The row from which a command counts the caret's new place: the line's first row,
    // or the row before when that is later.
    int EditStartRow(int row) const;
    // Characters from the start of startRow to charIndex of row (CR LF counts 2).
    int CharsBetween(int startRow, int row, int charIndex) const;
    // One edit: cleans the selection, replaces the rows and puts the caret offset
    // characters after the start of startRow, with the caret and underline suspended.
    void ReplaceAndPlace(int first, int count, const QString& text, int startRow, int offset);
    // Deletes a user selection (true) or drops a search hit (false): what an editing key
    // does first.
    bool ClearSelectionFirst();
    // Copies at most capacity - 1 characters of a text and a terminating null.
    static int CopyToBuffer(const QString& text, QChar* buffer, int capacity);
    // Types text at the caret (insert or overwrite), or over a user selection.
    void InsertText(const QString& text, bool overwrite);
    // The character at or after a display column of a row (a second half or a tab filler
    // moves on to the next character); the row's length beyond its end.
    int CharAtOrAfter(int row, int col) const;
    // The start of a row, or its end when it is the end-of-text row: where a whole-row
    // selection starts or ends.
    QPoint RowSelectionEnd(int row) const;
    // Re-anchors and extends a whole-row selection.
    void SelectRowsBetween(QPoint anchor, QPoint caret);
    // The block commands on the selected lines share one frame.
    enum TLineCommand : quint8 { lcIndent, lcUnIndent, lcTabIndent, lcTabUnIndent, lcComment };
    void ChangeSelectedLines(TLineCommand command);
    QString FPreeditText;
    bool FPreeditCaretHidden = false;

private:
    friend class TEditorScreen;

    // Glyphs of one colour and style, placed on the cell grid, drawn as one glyph run per
    // font (the plain and the wide-character one).
    struct TGlyphBatch {
        TGlyphBatch(TColor color, TFontStyles style) : Color(color), Style(style) {}
        TColor Color;
        TFontStyles Style;
        QList<quint32> Glyphs[2];
        QList<QPointF> Positions[2];
        QList<std::pair<QPointF, QString>> Fallback;
        // Some glyph reaches over the edge of the rectangle it was gathered for.
        bool Partial = false;
    };
    void AddGlyphs(TGlyphBatch& batch, const QRect& rect, int x, QStringView s) const;
    void DrawGlyphs(QPainter& p, const TGlyphBatch& batch, const QRect& clip, int y);
    void DrawUnderlineDots(QPainter& p, const QRect& rect, int x, int y, int chars, TColor color, TColor brush);

    // Text output: raw fonts per style for the glyph runs of DrawTextRect.
    struct TGlyphFonts {
        std::array<QRawFont, 4> Plain; // by bold | italic << 1
        std::array<QRawFont, 4> Wide;
    };
    const QRawFont& RawFont(TFontStyles style, bool wide) const;
    void ResetRawFonts();
    // The row's text in place (empty outside the rows); valid until the next change.
    QStringView RowView(int row) const;
    // Moves col by dir while it stands inside a character (second half, tab filler unless
    // tabs may hold the caret, second half of a pair).
    int SnapColumn(const QString& attributes, QStringView text, int col, int dir, bool inTab) const;
    void SetImageList(QPointer<TEditorImageList>& field, TEditorImageList* value);
    // A mark's colour; an unset one is the font colour.
    TColor MarkColor(const TEditorMark* mark) const { return mark->Color() == clNone ? FontColor() : mark->Color(); }
    void SetBarValues();
    void InvalidateCaretRect();
    void ScrollBarValueChanged();
    void UpdateCursorShape();
    QColor Resolve(TColor color, TColor fallback) const;
    void PaintCaret(QPainter& p);
    void PaintUnderline(QPainter& p);
    void DrawMarkLines(QPainter& p, const QList<QLine>& lines, TColor color, bool dotted);
    TColor SelectionBkColor() const;
    TColor SelectionColor() const;

    // The colouring state a row is painted from. Rows far below the coloured part of the
    // text are painted from states worked out a little above them while the real scan
    // catches up in slices when the program is idle; then they are painted again.
    TRowAttributeData PaintState(int row);
    void ContinueScan();
    void DropProvisionalStates();
    // The one painter of a row piece, plain or selected.
    void PaintRowPiece(QPainter& p, const QRect& rowRect, int x, TFountainParser* parser, int row,
                       const QString& text, int y, bool selected);
    void FillGaps(QPainter& p, const QRect& updateRect);

    int FProvisionalFrom = -1;
    std::vector<TRowAttributeData> FProvisional;
    QBasicTimer FScanTimer;
    int FScanTarget = 0;
    mutable TGlyphFonts FRawFonts;
    mutable bool FRawFontsValid = false;
    std::array<int, 256> FGlyphWidths{};
    int FWideGlyphWidth = 0;
    int FAscent = 0;
    int FCaretWidth = 2;
    int FCaretHeight = 12;
    QRect FCaretVisibleRect;
    bool FCaretBlinkOn = true;
    QBasicTimer FCaretTimer;
    bool FSettingBars = false;
    // The left button went down on the text area and is not released yet.
    bool FLeftButtonDown = false;
    bool FRedraw = true;
    int FUnderlineRow = -1;
    bool FTopRowChanging = false;
};
