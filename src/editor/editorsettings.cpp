// The EDITOR key applied to the shared editor property set.
#include "editor/editorsettings.h"

namespace {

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
    comment->ItemColor()->SetColor(s.CommentColor);
    comment->ItemColor()->SetBkColor(s.CommentBkColor);
    TWordList words;
    words.SetStrings(reserveWords);
    prop.SetReserveWordList(words);
}

void ReadEditorSettings(const TEditorProp& prop, TEditorSettings& s)
{
    s.FontName = prop.Font().family();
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
