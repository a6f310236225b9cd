// The editor's property objects: caret and editing behaviour, margins, visible marks,
// the colouring view over the built-in scheme, the ruler, the line-number and row-mark
// bars, key-repeat speed and the word-wrap rules. Setters clamp and store a value and
// report a change only when the stored value differs; plain fields report nothing.
#pragma once

#include "editor/fountain.h"

#include <array>

// Holds the editor's settings as objects that tell a listener when a value changes. A setter
// limits its value, compares it with the stored one and calls Changed only on a difference; inside
// BeginUpdate/EndUpdate these calls merge into one notice. Notices climb from part to whole: a
// mark reports to its set, and the built-in scheme reports to the view through its event list.
// Plain public fields bypass all this, so a direct write to them is silent. TEditorSettingsHolder
// creates one object of each main kind and copies contents between them, never pointers.
class TPropertyObject : public TNotifyPersistent {
protected:
    // Both arguments must have the same type, since T is deduced from each of them.
    template <class T>
    void Store(T& field, const T& value)
    {
        // The value is stored before Changed runs, so a handler that reads the property sees the
        // new one. An equal value returns silently, which also ends a chain of handlers that set
        // the same value again.
        if (field != value) {
            field = value;
            Changed();
        }
    }
    // Both bounds are included, and lo must not exceed hi, as std::clamp requires.
    static int Clamp(int value, int lo, int hi) { return std::clamp(value, lo, hi); }
};

// Has plain fields only, so it needs no Store. A listener hears of Assign, but not of a single
// cursor written directly.
class TEditorCursors : public TNotifyPersistent {
public:
    QString ClassName() const override { return QStringLiteral("TEditorCursors"); }
    void Assign(const TPersistent& source) override;

    TCursor DefaultCursor = -4;
    TCursor DragSelCursor = -12;
    // The function is called for every new object, unlike the fixed numbers beside it.
    TCursor DragSelCopyCursor = crDragSelCopy();
    TCursor InSelCursor = 0;
    TCursor LeftMarginCursor = crRightArrow();
    TCursor TopMarginCursor = 0;
};

enum TEditorCaretStyle : quint8 { csDefault, csBrief };
enum TDragMode : quint8 { dmManual, dmAutomatic };

// Only the style and the tab width report their changes. The switches are plain fields: code that
// flips one and wants the owner to hear it has to wrap the write in BeginUpdate/EndUpdate or call
// Changed.
class TEditorCaret : public TPropertyObject {
public:
    QString ClassName() const override { return QStringLiteral("TEditorCaret"); }
    void Assign(const TPersistent& source) override;

    bool AutoCursor = true;
    bool AutoIndent = true;
    bool BackSpaceUnIndent = true;
    // Points into this caret, so it is valid only as long as the caret is.
    TEditorCursors* Cursors() { return &FCursors; }
    const TEditorCursors* Cursors() const { return &FCursors; }
    // The notice goes to the OnChange of the cursor set, not to that of the caret.
    void SetCursors(const TEditorCursors& value) { FCursors.Assign(value); }
    bool FreeCaret = true;
    bool FreeRow = false;
    bool InTab = false;
    bool KeepCaret = false;
    bool LockScroll = false;
    bool NextLine = false;
    bool PrevSpaceIndent = false;
    bool RowSelect = true;
    TDragMode SelDragMode = dmAutomatic;
    bool SelMove = true;
    bool SoftTab = false;
    TEditorCaretStyle Style() const { return FStyle; }
    void SetStyle(TEditorCaretStyle value) { Store(FStyle, value); }
    bool TabIndent = false;
    int TabSpaceCount() const { return FTabSpaceCount; }
    // 2, 4, 6 or 8: clamped to 2..8, then an odd count is lowered by one.
    void SetTabSpaceCount(int value);

private:
    TEditorCursors FCursors;
    TEditorCaretStyle FStyle = csDefault;
    // Set without the setter, so a new default must itself be even and within 2..8.
    int FTabSpaceCount = 8;
};

// Four distances that share the range 0..100 and report changes, plus one plain field that does
// neither.
class TEditorMargin : public TPropertyObject {
public:
    QString ClassName() const override { return QStringLiteral("TEditorMargin"); }
    void Assign(const TPersistent& source) override;

    int Character() const { return FCharacter; }
    // The clamp comes before the comparison: with 100 stored, both 150 and 200 become 100 and
    // report nothing.
    void SetCharacter(int v) { Store(FCharacter, Clamp(v, 0, 100)); }
    int Left() const { return FLeft; }
    void SetLeft(int v) { Store(FLeft, Clamp(v, 0, 100)); }
    int Line() const { return FLine; }
    void SetLine(int v) { Store(FLine, Clamp(v, 0, 100)); }
    int Top() const { return FTop; }
    void SetTop(int v) { Store(FTop, Clamp(v, 0, 100)); }
    // The room for the caret-row underline, kept by the editor.
    int Underline = 0;

private:
    int FCharacter = 0;
    int FLeft = 19;
    int FLine = 0;
    int FTop = 2;
};

// A colour and a visibility flag that report separately; setting both outside an update can give
// two notices.
class TEditorMark : public TPropertyObject {
public:
    QString ClassName() const override { return QStringLiteral("TEditorMark"); }
    void Assign(const TPersistent& source) override;
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { Store(FColor, v); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { Store(FVisible, v); }

private:
    TColor FColor = clGray;
    // A mark stays off until it is switched on, whatever its colour.
    bool FVisible = false;
};

// The marks are embedded, and the constructor connects each to the set. A listener on the set thus
// hears of a change to any mark without registering with the marks themselves, but it is not told
// which one changed.
class TEditorMarks : public TPropertyObject {
public:
    // Count must stay last: it sizes the array and ends the loop in Assign, so a new mark goes
    // before it. UnderlineMark carries the longer name because Underline is already a method of
    // this class.
    enum Index { Eof, Ret, Wrap, Hide, UnderlineMark, Tab, SemiSpace, Space, Count };

    TEditorMarks();
    QString ClassName() const override { return QStringLiteral("TEditorMarks"); }
    void Assign(const TPersistent& source) override;

    // The pointer is writable, and a change made through it reaches the set's listener like one
    // made with SetMark.
    TEditorMark* EofMark() { return &FMarks[Eof]; }
    TEditorMark* RetMark() { return &FMarks[Ret]; }
    TEditorMark* WrapMark() { return &FMarks[Wrap]; }
    TEditorMark* HideMark() { return &FMarks[Hide]; }
    TEditorMark* Underline() { return &FMarks[UnderlineMark]; }
    TEditorMark* TabMark() { return &FMarks[Tab]; }
    TEditorMark* SemiSpaceMark() { return &FMarks[SemiSpace]; }
    TEditorMark* SpaceMark() { return &FMarks[Space]; }
    // The array access is unchecked, so i must be below Count.
    TEditorMark* Mark(Index i) { return &FMarks[i]; }
    const TEditorMark* Mark(Index i) const { return &FMarks[i]; }
    // Copies colour and visibility but not OnChange, so the mark stays connected to this set.
    void SetMark(Index i, const TEditorMark& value) { FMarks[i].Assign(value); }

private:
    std::array<TEditorMark, Count> FMarks;
};

// The colouring view: properties delegated to the built-in scheme it owns; any change of
// the scheme becomes a change of the view.
class TEditorViewInfo : public TPropertyObject {
public:
    // The component is only kept and returned by Component; nothing here calls it or takes
    // ownership.
    explicit TEditorViewInfo(TPersistent* component = nullptr);
    ~TEditorViewInfo() override;
    QString ClassName() const override { return QStringLiteral("TEditorViewInfo"); }
    void Assign(const TPersistent& source) override;

    // The view keeps ownership. Changes that the scheme broadcasts through its event list also
    // reach the listener of the view.
    TEditorFountain* EditorFountain() const { return FEditorFountain.get(); }
    TPersistent* Component() const { return FComponent; }

    TEditorBracketCollection* Brackets() const { return FEditorFountain->EditorBrackets(); }
    // Hands the value straight to the scheme's collection. Unlike the text and flag setters, the
    // view neither compares nor broadcasts here.
    void SetBrackets(const TFountainBracketCollection& value) { Brackets()->Assign(value); }
    TEditorColors* Colors() const { return FEditorFountain->Colors(); }
    // As with the brackets, the colours object does the copying, and the view adds no notice of
    // its own.
    void SetColors(const TEditorColors& value) { Colors()->Assign(value); }
    QString Commenter() const { return FEditorFountain->FCommenter; }
    // Writes the scheme's field directly; the view stores no second copy that could differ from
    // it.
    void SetCommenter(const QString& v) { StoreInScheme(FEditorFountain->FCommenter, v); }
    bool ControlCode() const { return FEditorFountain->FControlCode; }
    void SetControlCode(bool v) { StoreInScheme(FEditorFountain->FControlCode, v); }
    QString HexPrefix() const { return FEditorFountain->FHexPrefix; }
    void SetHexPrefix(const QString& v) { StoreInScheme(FEditorFountain->FHexPrefix, v); }
    bool Mail() const { return FEditorFountain->FMail; }
    void SetMail(bool v) { StoreInScheme(FEditorFountain->FMail, v); }
    // Only the first character is kept.
    QString Quotation() const { return FEditorFountain->FQuotation; }
    // Cut before the comparison, so passing "'abc" while "'" is stored changes nothing. An empty
    // string stays empty.
    void SetQuotation(const QString& v) { StoreInScheme(FEditorFountain->FQuotation, v.left(1)); }
    QString DoubleQuotation() const { return FEditorFountain->FDoubleQuotation; }
    void SetDoubleQuotation(const QString& v) { StoreInScheme(FEditorFountain->FDoubleQuotation, v.left(1)); }
    bool Url() const { return FEditorFountain->FUrl; }
    void SetUrl(bool v) { StoreInScheme(FEditorFountain->FUrl, v); }

private:
    // Stands in for Store because the field belongs to the scheme. The broadcast reaches every
    // handler on the scheme's list, the view's ChangedProc among them, so a further Changed here
    // would report the same change twice.
    template <class T>
    void StoreInScheme(T& field, const T& value)
    {
        if (field != value) {
            field = value;
            FEditorFountain->NotifyEventList()->Changed();
        }
    }
    // Destroyed after the destructor's body, which still needs the scheme to take the view off its
    // list.
    std::unique_ptr<TEditorFountain> FEditorFountain;
    // Not owned, and may be null, which is the constructor's default.
    TPersistent* FComponent;
};

// Every property goes through Store, so each differing value reports at once unless an update is
// open. A new ruler is hidden.
class TEditorRuler : public TPropertyObject {
public:
    QString ClassName() const override { return QStringLiteral("TEditorRuler"); }
    void Assign(const TPersistent& source) override;
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor v) { Store(FBkColor, v); }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { Store(FColor, v); }
    bool Edge() const { return FEdge; }
    void SetEdge(bool v) { Store(FEdge, v); }
    int GaugeRange() const { return FGaugeRange; }
    // 8 or 10: clamped to 8..10, then an odd range is lowered by one.
    void SetGaugeRange(int v);
    TColor MarkColor() const { return FMarkColor; }
    void SetMarkColor(TColor v) { Store(FMarkColor, v); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { Store(FVisible, v); }

private:
    TColor FBkColor = clSilver;
    TColor FColor = clBlack;
    bool FEdge = true;
    // Must itself be 8 or 10, since the initial value does not pass through the setter.
    int FGaugeRange = 10;
    TColor FMarkColor = clBlack;
    bool FVisible = false;
};

enum TEditorShowNumberMode : quint8 { nmRow, nmLine };

// Colours, spacing and numbering switches, all reported through Store. The switches are
// independent here: turning off ShowNumber leaves the mode and the zero options as they were.
class TEditorLeftbar : public TPropertyObject {
public:
    QString ClassName() const override { return QStringLiteral("TEditorLeftbar"); }
    void Assign(const TPersistent& source) override;
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor v) { Store(FBkColor, v); }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { Store(FColor, v); }
    int Column() const { return FColumn; }
    // At least one column remains: 0 becomes 1, and 12 becomes 8.
    void SetColumn(int v) { Store(FColumn, Clamp(v, 1, 8)); }
    bool Edge() const { return FEdge; }
    void SetEdge(bool v) { Store(FEdge, v); }
    int LeftMargin() const { return FLeftMargin; }
    // A negative margin becomes 0 and one above 100 becomes 100; the right margin follows the same
    // rule.
    void SetLeftMargin(int v) { Store(FLeftMargin, Clamp(v, 0, 100)); }
    int RightMargin() const { return FRightMargin; }
    void SetRightMargin(int v) { Store(FRightMargin, Clamp(v, 0, 100)); }
    bool ShowNumber() const { return FShowNumber; }
    void SetShowNumber(bool v) { Store(FShowNumber, v); }
    TEditorShowNumberMode ShowNumberMode() const { return FShowNumberMode; }
    void SetShowNumberMode(TEditorShowNumberMode v) { Store(FShowNumberMode, v); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { Store(FVisible, v); }
    bool ZeroBase() const { return FZeroBase; }
    void SetZeroBase(bool v) { Store(FZeroBase, v); }
    bool ZeroLead() const { return FZeroLead; }
    void SetZeroLead(bool v) { Store(FZeroLead, v); }

private:
    TColor FBkColor = clSilver;
    TColor FColor = clBlack;
    int FColumn = 4;
    bool FEdge = true;
    int FLeftMargin = 8;
    int FRightMargin = 4;
    bool FShowNumber = true;
    TEditorShowNumberMode FShowNumberMode = nmRow;
    bool FVisible = false;
    bool FZeroBase = false;
    bool FZeroLead = false;
};

// Four widths limited to 0..100 and a visibility flag. They are stored independently, so changing
// one never adjusts another.
class TEditorImagebar : public TPropertyObject {
public:
    QString ClassName() const override { return QStringLiteral("TEditorImagebar"); }
    void Assign(const TPersistent& source) override;
    int DigitWidth() const { return FDigitWidth; }
    void SetDigitWidth(int v) { Store(FDigitWidth, Clamp(v, 0, 100)); }
    int LeftMargin() const { return FLeftMargin; }
    void SetLeftMargin(int v) { Store(FLeftMargin, Clamp(v, 0, 100)); }
    int MarkWidth() const { return FMarkWidth; }
    void SetMarkWidth(int v) { Store(FMarkWidth, Clamp(v, 0, 100)); }
    int RightMargin() const { return FRightMargin; }
    void SetRightMargin(int v) { Store(FRightMargin, Clamp(v, 0, 100)); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { Store(FVisible, v); }

private:
    int FDigitWidth = 8;
    int FLeftMargin = 2;
    // Zero is a permitted width and the starting one.
    int FMarkWidth = 0;
    int FRightMargin = 2;
    // Shown from the start, unlike the ruler and the line-number bar.
    bool FVisible = true;
};

// Key-repeat acceleration (1..4) and whether the whole text is scanned at once.
class TEditorSpeed : public TPersistent {
public:
    QString ClassName() const override { return QStringLiteral("TEditorSpeed"); }
    void Assign(const TPersistent& source) override;
    // Plain fields without setters: a value is kept as given, and no listener is told.
    int CaretVerticalAc = 2;
    int PageVerticalRange = 2;
    int PageVerticalRangeAc = 2;
    bool InitBracketsFull = false;
};

// The word-wrap rules of a row store.
class TEditorWrapOption : public TPropertyObject {
public:
    QString ClassName() const override { return QStringLiteral("TEditorWrapOption"); }
    void Assign(const TPersistent& source) override;
    bool FollowRetMark() const { return FFollowRetMark; }
    void SetFollowRetMark(bool v) { Store(FFollowRetMark, v); }
    bool FollowPunctuation() const { return FFollowPunctuation; }
    void SetFollowPunctuation(bool v) { Store(FFollowPunctuation, v); }
    QString FollowStr() const { return FFollowStr; }
    // Compares the whole string, so setting the same characters in another order counts as a
    // change.
    void SetFollowStr(const QString& v) { Store(FFollowStr, v); }
    bool Leading() const { return FLeading; }
    void SetLeading(bool v) { Store(FLeading, v); }
    QString LeadStr() const { return FLeadStr; }
    void SetLeadStr(const QString& v) { Store(FLeadStr, v); }
    QString PunctuationStr() const { return FPunctuationStr; }
    void SetPunctuationStr(const QString& v) { Store(FPunctuationStr, v); }
    bool WordBreak() const { return FWordBreak; }
    void SetWordBreak(bool v) { Store(FWordBreak, v); }
    int WrapByte() const { return FWrapByte; }
    // 10 becomes 20 and 300 becomes 250; the default of 80 lies inside the range.
    void SetWrapByte(int v) { Store(FWrapByte, Clamp(v, 20, 250)); }

private:
    // The four switches start off while the character lists are already filled, so turning a rule
    // on needs no list to be set first.
    bool FFollowRetMark = false;
    bool FFollowPunctuation = false;
    // Full-width and half-width forms are different code points, so both are listed, such as "。"
    // and "｡".
    QString FFollowStr = QStringLiteral("、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』!),.:;?]}｡｣､･ｰﾞﾟ");
    bool FLeading = false;
    QString FLeadStr = QStringLiteral("（［｛「『([{｢");
    // Each of these characters also stands in the default FFollowStr. The two strings are stored
    // separately, so changing one does not change the other.
    QString FPunctuationStr = QStringLiteral("、。，．,.｡､");
    bool FWordBreak = false;
    int FWrapByte = 80;
};

// The settings objects that an editor and an editor property set both own, with the
// values that go with them; the property set copies between two holders.
class TEditorSettingsHolder {
public:
    // The owner is passed on to the view as its component; the other objects do not learn of it.
    explicit TEditorSettingsHolder(TPersistent* owner);
    // Virtual, so that deleting a derived object through this class also runs the derived
    // destructor.
    virtual ~TEditorSettingsHolder();

    // Even a const holder gives out a writable object: const protects the pointer, not the
    // settings behind it.
    TEditorCaret* Caret() const { return FCaret.get(); }
    // Copies into the existing object, so earlier pointers and the installed OnChange remain in
    // force. The other setters below work the same way.
    void SetCaret(const TEditorCaret& v) { FCaret->Assign(v); }
    TEditorImagebar* Imagebar() const { return FImagebar.get(); }
    void SetImagebar(const TEditorImagebar& v) { FImagebar->Assign(v); }
    TEditorLeftbar* Leftbar() const { return FLeftbar.get(); }
    void SetLeftbar(const TEditorLeftbar& v) { FLeftbar->Assign(v); }
    TEditorMargin* Margin() const { return FMargin.get(); }
    void SetMargin(const TEditorMargin& v) { FMargin->Assign(v); }
    TEditorMarks* Marks() const { return FMarks.get(); }
    void SetMarks(const TEditorMarks& v) { FMarks->Assign(v); }
    TEditorRuler* Ruler() const { return FRuler.get(); }
    void SetRuler(const TEditorRuler& v) { FRuler->Assign(v); }
    TEditorSpeed* Speed() const { return FSpeed.get(); }
    // Silent, because the speed object has no listener; code that depends on these values has to
    // read them again.
    void SetSpeed(const TEditorSpeed& v) { FSpeed->Assign(v); }
    TEditorViewInfo* View() const { return FView.get(); }
    // Copies the colouring settings but not the component, so the view keeps the one it was built
    // with.
    void SetView(const TEditorViewInfo& v) { FView->Assign(v); }

protected:
    // Members are built in this order and destroyed in reverse, so the view goes first.
    std::unique_ptr<TEditorCaret> FCaret;
    std::unique_ptr<TEditorMarks> FMarks;
    std::unique_ptr<TEditorMargin> FMargin;
    std::unique_ptr<TEditorImagebar> FImagebar;
    std::unique_ptr<TEditorLeftbar> FLeftbar;
    std::unique_ptr<TEditorRuler> FRuler;
    std::unique_ptr<TEditorSpeed> FSpeed;
    std::unique_ptr<TEditorViewInfo> FView;
};
