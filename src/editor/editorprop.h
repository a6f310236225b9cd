// TEditorProp: one complete editor configuration (settings objects, colour, font, hit
// style, scroll bars, word wrap and reserved words) that copies itself into an editor or
// from one. The program keeps one on its main window and applies it to every editor.
#pragma once

#include "editor/editorcore.h"

#include <functional>

class TEditorProp : public TFileExtComponent, public TEditorSettingsHolder {
public:
    TEditorProp();
    ~TEditorProp() override;
    QString ClassName() const override { return QStringLiteral("TEditorProp"); }

    // From an editor or another property set; an error while copying ends the copy
    // silently, keeping what was copied.
    void Assign(const TPersistent& source) override;
    void AssignTo(TPersistent& dest) const;

    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& v) { FFont = v; }
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor v) { FFontColor = v; }
    TEditorHitStyle HitStyle() const { return FHitStyle; }
    void SetHitStyle(TEditorHitStyle v);
    const TWordList& ReserveWordList() const { return FReserveWordList; }
    void SetReserveWordList(const TWordList& v) { FReserveWordList.Assign(v); }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle v);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    TEditorWrapOption* WrapOption() const { return FWrapOption.get(); }
    void SetWrapOption(const TEditorWrapOption& v) { FWrapOption->Assign(v); }

    std::function<void(TEditorProp*)> OnColorChange;
    std::function<void(TEditorProp*)> OnHitStyleChange;
    std::function<void(TEditorProp*)> OnScrollBarsChange;
    std::function<void(TEditorProp*)> OnWordWrapChange;

private:
    // The copy from an editor or a property set: the same fields in the same order.
    void AssignFrom(const TEditorSettingsHolder& source, TColor color, const QFont& font, TColor fontColor,
                    TEditorHitStyle hitStyle, const TWordList& words, TScrollStyle scrollBars, bool wordWrap,
                    const TEditorWrapOption& wrapOption);
    void AssignToEditor(TEditorCore& editor) const;

    TColor FColor = clWindow;
    QFont FFont;
    TColor FFontColor = clWindowText;
    TEditorHitStyle FHitStyle = hsSelect;
    TWordList FReserveWordList;
    TScrollStyle FScrollBars = ssNone;
    bool FWordWrap = false;
    std::unique_ptr<TEditorWrapOption> FWrapOption;
};
