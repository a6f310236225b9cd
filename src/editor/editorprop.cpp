// The editor property set.
#include "editor/editorprop.h"

// Holds a set of editor settings and copies it in either direction between itself and an editor,
// or from one set to another. Assign finds out the source type and hands the values to AssignFrom,
// which fills this object; AssignTo pushes them out through the editor's setters, or lets a target
// set pull them with its own Assign. The settings objects and the wrap rules are copied by
// content, so both sides keep their own instances.
TEditorProp::TEditorProp()
    : TEditorSettingsHolder(this),
      FWrapOption(std::make_unique<TEditorWrapOption>())
{
    FFont.setFamily(QStringLiteral("FixedSys"));
}

TEditorProp::~TEditorProp() = default;

void TEditorProp::SetColor(TColor v)
{
    // An equal value returns without a call. The field is stored first, so a handler that reads
    // Color() gets the new value, and the test on the handler matters because calling an empty
    // std::function throws.
    if (FColor != v) {
        FColor = v;
        if (OnColorChange)
            OnColorChange(this);
    }
}

void TEditorProp::SetHitStyle(TEditorHitStyle v)
{
    if (FHitStyle != v) {
        FHitStyle = v;
        if (OnHitStyleChange)
            OnHitStyleChange(this);
    }
}

void TEditorProp::SetScrollBars(TScrollStyle v)
{
    if (FScrollBars != v) {
        FScrollBars = v;
        if (OnScrollBarsChange)
            OnScrollBarsChange(this);
    }
}

void TEditorProp::SetWordWrap(bool v)
{
    if (FWordWrap != v) {
        FWordWrap = v;
        if (OnWordWrapChange)
            OnWordWrapChange(this);
    }
}

void TEditorProp::Assign(const TPersistent& source)
{
    const auto* editor = dynamic_cast<const TEditorCore*>(&source);
    const auto* prop = dynamic_cast<const TEditorProp*>(&source);
    // This check stands outside the try block, so an exception for an unsupported type reaches the
    // caller. The code below relies on one of the two pointers being set.
    if (!editor && !prop)
        AssignError(source);
    try {
        if (editor) {
            AssignFrom(*editor, editor->Color(), editor->Font(), editor->FontColor(), editor->HitStyle(),
                       editor->ReserveWordList(), editor->ScrollBars(), editor->WordWrap(), *editor->WrapOption());
        } else {
            AssignFrom(*prop, prop->FColor, prop->FFont, prop->FFontColor, prop->FHitStyle, prop->FReserveWordList,
                       prop->FScrollBars, prop->FWordWrap, *prop->FWrapOption);
            // Only another property set supplies the extension list. It comes last, so a failure
            // in AssignFrom leaves the old list in place.
            SetFileExtList(prop->FileExtList());
        }
    } catch (const std::exception&) {
        // The copy stops where it failed; what was copied stays.
    }
}

void TEditorProp::AssignFrom(const TEditorSettingsHolder& source, TColor color, const QFont& font, TColor fontColor,
                             TEditorHitStyle hitStyle, const TWordList& words, TScrollStyle scrollBars, bool wordWrap,
                             const TEditorWrapOption& wrapOption)
{
    // Handlers called by the setters here run in mid-copy, while later fields still hold their old
    // values.
    SetColor(color);
    FCaret->Assign(*source.Caret());
    FFont = font;
    FFontColor = fontColor;
    FHitStyle = hitStyle;
    FImagebar->Assign(*source.Imagebar());
    FLeftbar->Assign(*source.Leftbar());
    FMargin->Assign(*source.Margin());
    FMarks->Assign(*source.Marks());
    FReserveWordList.Assign(words);
    FRuler->Assign(*source.Ruler());
    SetScrollBars(scrollBars);
    FSpeed->Assign(*source.Speed());
    FView->Assign(*source.View());
    SetWordWrap(wordWrap);
    FWrapOption->Assign(wrapOption);
}

void TEditorProp::AssignTo(TPersistent& dest) const
{
    auto* editor = dynamic_cast<TEditorCore*>(&dest);
    auto* prop = dynamic_cast<TEditorProp*>(&dest);
    if (!editor && !prop)
        throw EEditorError(QStringLiteral("%1 を %2 に代入できません").arg(ClassName(), dest.ClassName()));
    try {
        if (editor)
            AssignToEditor(*editor);
        else
            prop->Assign(*this);
    } catch (const std::exception&) {
        // As with Assign: the copy ends silently.
    }
}

// An exception leaves the editor partly updated: if SetLeftbar throws, the colour through the
// imagebar are new and the leftbar's successors, from the margin on, are untouched.
void TEditorProp::AssignToEditor(TEditorCore& e) const
{
    e.SetColor(FColor);
    e.SetCaret(*FCaret);
    e.SetFont(FFont);
    e.SetFontColor(FFontColor);
    e.SetHitStyle(FHitStyle);
    e.SetImagebar(*FImagebar);
    e.SetLeftbar(*FLeftbar);
    e.SetMargin(*FMargin);
    e.SetMarks(*FMarks);
    e.SetReserveWordList(FReserveWordList);
    e.SetRuler(*FRuler);
    e.SetScrollBars(FScrollBars);
    e.SetSpeed(*FSpeed);
    e.SetView(*FView);
    // Copy the rules before switching wrap on and after switching it off, so that the
    // text is re-wrapped at most once.
    if (FWordWrap) {
        e.SetWrapOption(*FWrapOption);
        e.SetWordWrap(true);
    } else {
        e.SetWordWrap(false);
        e.SetWrapOption(*FWrapOption);
    }
}
