// TEditorCore: everything of the editor control that is not a window: its settings
// objects, the built-in or external colouring scheme, its place in a shared row store,
// its Lines object, the caret position, the column rules of a row and the change
// bookkeeping. The control (a QAbstractScrollArea) derives from it and overrides the
// view hooks (repaint, focus, selection, caret display).
#pragma once

#include "editor/edtprop.h"
#include "editor/rowstore.h"

#include <QFont>

#include <array>
#include <bitset>
#include <functional>
#include <memory>

class TEditorStrings;

enum TEditorHitStyle : quint8 { hsSelect, hsDraw, hsCaret };
enum TScrollStyle : quint8 { ssNone, ssHorizontal, ssVertical, ssBoth };

class TEditorCore : public TPersistent, public TEditorSettingsHolder {
public:
    static constexpr int MaxCol = 10001;
    static constexpr int MaxColumns = 10000;

    TEditorCore();
    // With a row store of the caller's making (a descendant with its own wrap engine);
    // the editor becomes its first client.
    explicit TEditorCore(TEditorScreenStrings* list);
    ~TEditorCore() override;
    TEditorCore(const TEditorCore&) = delete;
    TEditorCore& operator=(const TEditorCore&) = delete;
    QString ClassName() const override { return QStringLiteral("TEditor"); }

    // Settings objects (TEditorSettingsHolder); setting one copies it into the editor's own.
    TEditorWrapOption* WrapOption() const { return FList->WrapOption(); }
    void SetWrapOption(const TEditorWrapOption& v) { FList->WrapOption()->Assign(v); }
    bool WordWrap() const { return FList->WordWrap(); }
    void SetWordWrap(bool v) { FList->SetWordWrap(v); }

    TColor Color() const { return FColor; }
    virtual void SetColor(TColor v) { FColor = v; }
    const QFont& Font() const { return FFont; }
    virtual void SetFont(const QFont& v) { FFont = v; }
    TColor FontColor() const { return FFontColor; }
    virtual void SetFontColor(TColor v) { FFontColor = v; }
    TEditorHitStyle HitStyle() const { return FHitStyle; }
    virtual void SetHitStyle(TEditorHitStyle v) { FHitStyle = v; }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    virtual void SetScrollBars(TScrollStyle v) { FScrollBars = v; }
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool v) { FReadOnly = v; }
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    const TWordList& ReserveWordList() const { return FView->EditorFountain()->ReserveWordList(); }
    // Copied into the built-in scheme when it differs; the text is then rescanned.
    void SetReserveWordList(const TWordList& words);

    // An external scheme, or none for the built-in one of View.
    TFountain* Fountain() const { return FFountain; }
    void SetFountain(TFountain* fountain);
    TFountain* ActiveFountain() const { return FFountain ? FFountain : FView->EditorFountain(); }

    TEditorScreenStrings* InternalList() const { return FList; }
    TEditorStrings* Lines() const { return FLines.get(); }
    int ListCount() const { return FList->Count(); }
    QString ListString(int row) const { return row >= 0 && row < ListCount() ? FList->Get(row) : QString(); }
    TRowAttribute ListRow(int row) const { return row >= 0 && row < ListCount() ? FList->Rows(row) : raEof; }
    TRowMarks ListRowMarks(int row) const { return row >= 0 && row < ListCount() ? FList->RowMarks(row) : 0; }
    void SetListRowMarks(int row, TRowMarks marks);
    TRowAttributeData ListData(int row) const { return FList->RowData(row); }
    // The packed attributes of a row; a row outside the store raises the list-index error.
    int ListBracket(int row) const { return FList->Brackets(row); }
    int ListElement(int row) const { return FList->Elements(row); }
    TRowAttribute ListPrevRow(int row) const { return FList->PrevRows(row); }
    char16_t ListPrevToken(int row) const { return FList->PrevTokens(row); }
    int ListRemain(int row) const { return FList->Remains(row); }
    char16_t ListToken(int row) const { return FList->Tokens(row); }
    int ListWrappedByte(int row) const { return FList->WrappedBytes(row); }
    QString ListDataString(int row) const { return FList->GetDataStr(row); }
    // Leaves this editor's store and shows source's instead.
    void ExchangeList(TEditorCore* source);

    TEditorUndoObj* EditorUndoObj() const { return FList->UndoObj(); }
    int UndoListMax() const { return FList->UndoObj()->ListMax(); }
    void SetUndoListMax(int v) { FList->UndoObj()->SetListMax(v); }
    bool CanUndo() const { return FList->UndoObj()->CanUndo(); }
    bool CanRedo() const { return FList->UndoObj()->CanRedo(); }
    void Undo() { FList->Undo(); }
    void Redo() { FList->Redo(); }

    // Caret: row of the store (row count is the place after a final line break) and
    // display column.
    int Row() const { return FRow; }
    virtual void SetRow(int value);
    int Col() const { return FCol; }
    virtual void SetCol(int value);
    virtual void SetRowCol(int row, int col);
    int TopRow() const { return FTopRow; }
    virtual void SetTopRow(int value) { FTopRow = std::clamp(value, 0, std::max(ListCount(), 0)); }
    int TopCol() const { return FTopCol; }
    virtual void SetTopCol(int value) { FTopCol = std::max(0, value); }
    // Puts the caret CharIndex characters after the start of StartRow (CR LF counts 2).
    void SetRowCharIndex(int startRow, int charIndex);

    // Row geometry in the cell grid.
    int FontHeight() const { return FFontHeight; }
    int ColWidth() const { return FFontWidth; }
    int RowHeight() const { return FFontHeight + FMargin->Line() + FMargin->Underline; }
    // One character per display column: "1" ordinary, "2" delimiter, "3" tab filler,
    // "4"/"5" the two halves of a full-width character.
    QString ColumnAttributes(QStringView s) const;
    int ExpandTabLength(QStringView s) const { return static_cast<int>(ColumnAttributes(s).size()); }
    // Whether the caret reaches the end of every row: a wider row is held whole, but it is
    // shown and edited only up to MaxColumns.
    bool RowsWithinColumns() const;
    // The column attributes of a row of the store (empty outside it). The caret, the
    // selection and the painter read them many times per keystroke, so the last rows
    // asked for are kept until their text or the column settings change.
    QString RowAttributes(int row) const;
    int RowCellCount(int row) const { return static_cast<int>(RowAttributes(row).size()); }
    // The character index of a display column, from column attributes. At: the character
    // that holds the column (a tab's fillers belong to the tab, a second half to its
    // full-width character). Before: the index a caret standing at the column types at
    // (a column inside a tab stands after the tab, one on a second half before its
    // character). Beyond the attributes every column counts one character.
    static int ColumnToIndexBefore(QStringView attributes, int col);
    static int ColumnToIndexAt(QStringView attributes, int col);
    // The display column where a character index of a row starts (at most the row's width).
    int IndexToColumn(int row, int index) const;
    virtual bool AmbiguousIsWide() const;
    bool IsDelimiter(QChar c) const { return c.unicode() <= 255 && FDelimiters.test(c.unicode()); }
    void SetDelimiters(const std::bitset<256>& v)
    {
        FDelimiters = v;
        ++FDelimiterStamp;
    }
    static std::bitset<256> InitDelimiters();

    // Component state: while loading no rescan or re-wrap happens; Loaded does both.
    bool IsLoading() const { return FLoading; }
    bool IsDestroying() const { return FDestroying; }
    void BeginLoading() { FLoading = true; }
    virtual void Loaded();

    // View hooks; the control overrides them.
    virtual bool Focused() const { return false; }
    // The height of the screen in pixels: it bounds the lazy colouring scan.
    virtual int ScreenHeight() const;
    virtual void InvalidateRowText(int row) {}
    // A row's marks changed: its background and its row-mark cell show them.
    virtual void RowMarksChanged(int row) { InvalidateRowText(row); }
    virtual bool HasSelection() const { return false; }
    virtual void CleanSelection() {}
    virtual void RefreshClient() {}
    virtual void RefreshCaret() {}
    virtual void ScrollCaret() {}
    virtual void UpdateCaretPos() {}
    // The window's share of a settings change: metrics, scroll bars, bar pictures, repaint.
    virtual void LayoutChanged(TPersistent* sender) {}
    virtual void SetRedraw(bool on) {}
    virtual void BeginCaretUpdate() { ++FCaretUpdateCount; }
    virtual void EndCaretUpdate();
    virtual void BeginUnderlineUpdate() { ++FUnderlineUpdateCount; }
    virtual void EndUnderlineUpdate() { --FUnderlineUpdateCount; }
    int CaretUpdateCount() const { return FCaretUpdateCount; }
    // Called by the store after every completed change of the text.
    virtual void DoChange();
    // The change notification of every settings object and of the active scheme.
    virtual void ViewChanged(TPersistent* sender);

    bool CaretNoMove = false;
    std::function<void(TEditorCore*)> OnChange;

protected:
    int FFontHeight = 12;
    int FFontWidth = 12;
    int FCaretUpdateCount = 0;
    int FUnderlineUpdateCount = 0;

private:
    // The column attributes of s, and (when Read is given) how many of its characters
    // they cover before the column limit.
    QString ColumnAttributes(QStringView s, qsizetype* Read) const;
    TChangeHandler ViewChangedEvent() { return TChangeHandler::Of<&TEditorCore::ViewChanged>(this); }
    TChangeHandler FountainFreedEvent() { return TChangeHandler::Of<&TEditorCore::FountainFreed>(this); }
    // The external scheme is being destroyed: fall back on the built-in one.
    void FountainFreed(TPersistent* sender);

    TEditorScreenStrings* FList = nullptr;
    std::unique_ptr<TEditorStrings> FLines;
    TFountain* FFountain = nullptr;
    TColor FColor = clWhite;
    QFont FFont;
    TColor FFontColor = clBlack;
    TEditorHitStyle FHitStyle = hsSelect;
    TScrollStyle FScrollBars = ssNone;
    bool FReadOnly = false;
    bool FModified = false;
    bool FLoading = false;
    bool FDestroying = false;
    int FRow = 0;
    int FCol = 0;
    int FTopRow = 0;
    int FTopCol = 0;
    std::bitset<256> FDelimiters;
    int FDelimiterStamp = 0;

    // What a row's column attributes depend on besides its text.
    struct TAttributeKey {
        int TabSpaceCount = 0;
        int WrapByte = 0;
        bool AmbiguousWide = false;
        int DelimiterStamp = 0;
        bool operator==(const TAttributeKey&) const = default;
    };
    struct TCachedAttributes {
        int Row = -1;
        TAttributeKey Key;
        QString Text;
        QString Attributes;
    };
    mutable std::array<TCachedAttributes, 4> FAttributeCache;
    mutable int FAttributeCacheNext = 0;
};
