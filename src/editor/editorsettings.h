// The stored editor settings (the EDITOR key) and the shared property set: applying the
// stored values with the fixed settings after loading, and reading them back for saving.
#pragma once

#include "core/ktoptions.h"
#include "editor/editorprop.h"

// Applies the stored values, then the settings the program fixes: fixed-pitch font,
// caret switches, hidden image bar, line-number bar layout, both scroll bars, the SQL
// comment, quotes and the "/*" … "*/" bracket, and the reserved words. A mark is shown
// exactly when its stored colour is a colour.
void ApplyEditorSettings(const TEditorSettings& settings, const QStringList& reserveWords, TEditorProp& prop);
// The current values of the stored properties; a mark's colour is kept whether it is
// shown or not.
void ReadEditorSettings(const TEditorProp& prop, TEditorSettings& settings);
// Carries the values that differ between Before and After into an open editor, leaving
// alone what its window set for itself (its own colours, bars, brackets, scroll bars):
// a changed setting reaches the editor, an unchanged one keeps the window's choice.
// The "/*" bracket follows a changed comment colour.
void ApplyEditorSettingsChange(const TEditorSettings& before, const TEditorSettings& after, TEditorCore& editor);
