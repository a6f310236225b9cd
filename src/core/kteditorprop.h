// The frame window's shared editor properties (prpEditor) as the core sees them. Their
// class belongs to the editor library, which comes after the core, so the frame holds them
// through this interface and gets them from the factory that library registers at start.
#pragma once

#include <functional>
#include <memory>

class TSharedEditorProp {
public:
    virtual ~TSharedEditorProp() = default;
    // After the settings are loaded: the stored editor settings and the reserved words
    // become the properties.
    virtual void LoadEditorSettings() = 0;
    // Before the settings are saved: the properties go back into the stored settings.
    virtual void SaveEditorSettings() = 0;
};

using TSharedEditorPropFactory = std::function<std::unique_ptr<TSharedEditorProp>()>;
// The factory the frame window calls when it is created; without one it has no shared
// editor properties.
void SetSharedEditorPropFactory(TSharedEditorPropFactory Factory);
std::unique_ptr<TSharedEditorProp> CreateSharedEditorProp();
