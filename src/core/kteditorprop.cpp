// The factory of the frame window's shared editor properties.
#include "core/kteditorprop.h"

namespace {
TSharedEditorPropFactory &factory()
{
    static TSharedEditorPropFactory f;
    return f;
}
} // namespace

void SetSharedEditorPropFactory(TSharedEditorPropFactory Factory)
{
    factory() = std::move(Factory);
}

std::unique_ptr<TSharedEditorProp> CreateSharedEditorProp()
{
    return factory() ? factory()() : nullptr;
}
