// The EDITOR key applied to the shared editor property set.
#include "editor/editorsettings.h"

namespace {

// Ties a stored colour to its mark through a member pointer. The same table drives applying,
// reading back and carrying changes, so a mark added to it is handled in the three functions
// alike.
struct MarkValue {
    quint32 TEditorSettings::*field;
    TEditorMarks::Index mark;
};

constexpr MarkValue kMarks[] = {
    {&TEditorSettings::EOFColor, TEditorMarks::Eof},
    {&TEditorSettings::CRColor, TEditorMarks::Ret},
    {&TEditorSettings::ULColor, TEditorMarks::UnderlineMark},
    {&TEditorSettings::TABColor, TEditorMarks::Tab},
    {&TEditorSettings::SemiSpaceColor, TEditorMarks::SemiSpace},
    {&TEditorSettings::SpaceColor, TEditorMarks::Space},
};

// Pairs two bool members of the same meaning, one in the settings and one in the caret; copying in
// either direction needs just this pair.
struct CaretValue {
    bool TEditorSettings::*field;
    bool TEditorCaret::*caret;
};

constexpr CaretValue kCaretFlags[] = {
    {&TEditorSettings::AutoIndent, &TEditorCaret::AutoIndent},
    {&TEditorSettings::BackSpaceUnIndent, &TEditorCaret::BackSpaceUnIndent},
    {&TEditorSettings::FreeCaret, &TEditorCaret::FreeCaret},
    {&TEditorSettings::InTab, &TEditorCaret::InTab},
    {&TEditorSettings::NextLine, &TEditorCaret::NextLine},
    {&TEditorSettings::TabIndent, &TEditorCaret::TabIndent},
    {&TEditorSettings::SoftTab, &TEditorCaret::SoftTab},
    {&TEditorSettings::SelMove, &TEditorCaret::SelMove},
};

// The colour items with a stored text and background colour.
struct ColorValue {
    quint32 TEditorSettings::*color;
    quint32 TEditorSettings::*bkColor;
    // The colour items are reached through getter calls, which a data member pointer cannot
    // express, so a captureless lambda stands in as a plain function pointer.
    TFountainColor* (*item)(const TEditorColors&);
};

const ColorValue kColors[] = {
    {&TEditorSettings::CommentColor, &TEditorSettings::CommentBkColor, [](const TEditorColors& c) -> TFountainColor* { return c.Comment(); }},
    {&TEditorSettings::ConstColor, &TEditorSettings::ConstBkColor, [](const TEditorColors& c) -> TFountainColor* { return c.Str(); }},
    {&TEditorSettings::ReserveColor, &TEditorSettings::ReserveBkColor, [](const TEditorColors& c) -> TFountainColor* { return c.Reserve(); }},
    {&TEditorSettings::SearchColor, &TEditorSettings::SearchBkColor, [](const TEditorColors& c) -> TFountainColor* { return c.Hit(); }},
};

} // namespace

void ApplyEditorSettings(const TEditorSettings& s, const QStringList& reserveWords, TEditorProp& prop)
{
    // Starts from the current font, so attributes not set here are kept.
    QFont font = prop.Font();
    font.setFamily(s.FontName);
    font.setPointSize(s.FontSize);
    font.setFixedPitch(true);
    prop.SetFont(font);
    prop.SetFontColor(s.FontColor);
    prop.SetColor(s.Color);

    TEditorCaret* caret = prop.Caret();
    caret->BeginUpdate();
    for (const CaretValue& v : kCaretFlags)
        caret->*v.caret = s.*v.field;
    caret->SetTabSpaceCount(s.TabSize);
    // These three switches have no stored counterpart, so ReadEditorSettings does not return them.
    caret->AutoCursor = true;
    caret->LockScroll = false;
    caret->KeepCaret = true;
    caret->EndUpdate();

    prop.Leftbar()->SetVisible(s.ShowRecNo);
    prop.Leftbar()->SetLeftMargin(2);
    prop.Leftbar()->SetRightMargin(2);
    prop.Leftbar()->SetColumn(5);
    prop.Leftbar()->SetBkColor(clBtnFace);
    prop.Ruler()->SetVisible(s.ShowRuler);
    prop.Ruler()->SetGaugeRange(s.RulerSize);
    for (const MarkValue& v : kMarks) {
        TEditorMark* mark = prop.Marks()->Mark(v.mark);
        mark->SetColor(s.*v.field);
        // clNone is both stored as the colour and used to hide the mark, so reading the settings
        // back gives the same value again.
        mark->SetVisible(s.*v.field != clNone);
    }
    TEditorColors* colors = prop.View()->Colors();
    for (const ColorValue& v : kColors) {
        v.item(*colors)->SetColor(s.*v.color);
        v.item(*colors)->SetBkColor(s.*v.bkColor);
    }

    prop.Imagebar()->SetVisible(false);
    prop.SetScrollBars(ssBoth);
    prop.Margin()->SetLeft(2);
    prop.View()->SetCommenter(QStringLiteral("--"));
    prop.View()->SetQuotation(QStringLiteral("'"));
    prop.View()->SetDoubleQuotation(QStringLiteral("\""));
    TFountainBracketCollection* brackets = prop.View()->Brackets();
    brackets->Clear();
    TFountainBracketItem* comment = brackets->Add();
    comment->LeftBracket = QStringLiteral("/*");
    comment->RightBracket = QStringLiteral("*/");
    // The block comment bracket has a colour item of its own, so it is given the comment colours
    // separately from the Comment item set above.
    comment->ItemColor()->SetColor(s.CommentColor);
    comment->ItemColor()->SetBkColor(s.CommentBkColor);
    TWordList words;
    words.SetStrings(reserveWords);
    prop.SetReserveWordList(words);
}

void ReadEditorSettings(const TEditorProp& prop, TEditorSettings& s)
{
    s.FontName = prop.Font().family();
    // Qt returns -1 here for a font sized in pixels; ApplyEditorSettings sets a point size, so the
    // value survives a round trip.
    s.FontSize = prop.Font().pointSize();
    s.FontColor = prop.FontColor();
    s.Color = prop.Color();
    for (const CaretValue& v : kCaretFlags)
        s.*v.field = prop.Caret()->*v.caret;
    s.TabSize = prop.Caret()->TabSpaceCount();
    s.ShowRecNo = prop.Leftbar()->Visible();
    s.ShowRuler = prop.Ruler()->Visible();
    s.RulerSize = prop.Ruler()->GaugeRange();
    for (const MarkValue& v : kMarks)
        s.*v.field = prop.Marks()->Mark(v.mark)->Color();
    const TEditorColors* colors = prop.View()->Colors();
    for (const ColorValue& v : kColors) {
        s.*v.color = v.item(*colors)->Color();
        s.*v.bkColor = v.item(*colors)->BkColor();
    }
}

// Here b holds the settings before the change and a those after. The tests compare these two and
// not the editor's state: with a window's own tab size of 2, a change from 4 to 8 sets 8, while 4
// to 4 leaves the 2.
void ApplyEditorSettingsChange(const TEditorSettings& b, const TEditorSettings& a, TEditorCore& editor)
{
    if (b.FontName != a.FontName || b.FontSize != a.FontSize) {
        // The editor's own font is the base, so a window keeps its other font attributes when the
        // family or size changes.
        QFont font = editor.Font();
        font.setFamily(a.FontName);
        font.setPointSize(a.FontSize);
        editor.SetFont(font);
    }
    if (b.FontColor != a.FontColor)
        editor.SetFontColor(a.FontColor);
    if (b.Color != a.Color)
        editor.SetColor(a.Color);

    // A caret change empties the editor's undo buffer: only a real one is passed on.
    TEditorCaret caret;
    // Works on a copy of the editor's caret, so switches that did not change keep the window's
    // values when the copy is handed back.
    caret.Assign(*editor.Caret());
    bool caretChanged = b.TabSize != a.TabSize;
    for (const CaretValue& v : kCaretFlags)
        if (b.*v.field != a.*v.field) {
            caret.*v.caret = a.*v.field;
            caretChanged = true;
        }
    if (caretChanged) {
        // Setting it without this test would overwrite the window's own tab size whenever some
        // other caret switch changed.
        if (b.TabSize != a.TabSize)
            caret.SetTabSpaceCount(a.TabSize);
        editor.SetCaret(caret);
    }

    if (b.ShowRecNo != a.ShowRecNo)
        editor.Leftbar()->SetVisible(a.ShowRecNo);
    if (b.ShowRuler != a.ShowRuler)
        editor.Ruler()->SetVisible(a.ShowRuler);
    if (b.RulerSize != a.RulerSize)
        editor.Ruler()->SetGaugeRange(a.RulerSize);
    for (const MarkValue& v : kMarks) {
        // An unchanged colour skips the visibility as well, so a mark that the window has hidden
        // or shown stays that way.
        if (b.*v.field == a.*v.field)
            continue;
        TEditorMark* mark = editor.Marks()->Mark(v.mark);
        mark->SetColor(a.*v.field);
        mark->SetVisible(a.*v.field != clNone);
    }
    TEditorColors* colors = editor.View()->Colors();
    for (const ColorValue& v : kColors) {
        // Text and background are compared separately, so changing one leaves a window's own
        // choice of the other alone.
        if (b.*v.color != a.*v.color)
            v.item(*colors)->SetColor(a.*v.color);
        if (b.*v.bkColor != a.*v.bkColor)
            v.item(*colors)->SetBkColor(a.*v.bkColor);
    }
    if (b.CommentColor != a.CommentColor || b.CommentBkColor != a.CommentBkColor) {
        TFountainBracketCollection* brackets = editor.View()->Brackets();
        for (int i = 0; i < brackets->Count(); ++i) {
            TFountainBracketItem* item = brackets->BracketItems(i);
            if (item->LeftBracket != QLatin1String("/*"))
                continue;
            if (b.CommentColor != a.CommentColor)
                item->ItemColor()->SetColor(a.CommentColor);
            if (b.CommentBkColor != a.CommentBkColor)
                item->ItemColor()->SetBkColor(a.CommentBkColor);
        }
    }
}
