/*
 * Builds boxes from five parts that belong to the box's type, not to the box. The type reads the
 * references when constructed and creates or frees the parts with its resources under its lock;
 * each box only repositions the shared parts when it uses them.
 */
#include "gui/dialogs/ZQDialogChildren.h"

#include "engine/files/ZQDefinitionText.h"

void ZQDialogChildren::Read(ZQDefinitionText& definition, const std::array<const char*, kCount>& keys)
{
    for (size_t i = 0; i < kCount; ++i) {
        if (definition.FindKey(keys[i]))
            definition.ReadTypeRef(&refs[i]);
    }
}

void ZQDialogChildren::Load(bool force)
{
    for (size_t i = 0; i < kCount; ++i) {
        if (elements[i]) {
            ReloadElementType(elements[i].get(), force);
            continue;
        }
        // A part that cannot be created stays null and is tried again by the next Load; the other
        // parts are unaffected.
        elements[i] = CreateGuiElement(refs[i]);
        if (elements[i])
            ReloadElementType(elements[i].get(), false);
    }
}

void ZQDialogChildren::Free()
{
    for (auto& element : elements)
        element.reset();
}

ZQEntityPartsBoxType::ZQEntityPartsBoxType(ZQDefinitionText* definition,
                                           const std::array<const char*, ZQDialogChildren::kCount>& keys)
    : ZQEntityDialogBoxType(definition)
{
    if (definition)
        children.Read(*definition, keys);
}

ZQEntityPartsBoxType::~ZQEntityPartsBoxType() { ZQEntityPartsBoxType::FreeResources(); }

bool ZQEntityPartsBoxType::LoadResources(bool force)
{
    const auto guard = LockResources();
    if (IsLoaded() && !force)
        return true;
    children.Load(force);
    return ZQEntityDialogBoxType::LoadResources(force);
}

bool ZQEntityPartsBoxType::FreeResources()
{
    const auto guard = LockResources();
    children.Free();
    return ZQEntityDialogBoxType::FreeResources();
}

// Another box of the same type may have moved the shared part since, so its position is set again
// on each fetch.
ZQEntity2DGUIElement* ZQEntityPartsBox::PlacedChild(size_t index)
{
    return PlaceInClient(PartsType()->children.Get(index), childPositions[index]);
}

bool ZQEntityPartsBox::Think(float elapsedMs)
{
    for (size_t i = 0; i < ZQDialogChildren::kCount; ++i) {
        if (ZQEntity2DGUIElement* part = PlacedChild(i))
            part->Think(elapsedMs);
    }
    return ZQEntityDialogBox::Think(elapsedMs);
}
