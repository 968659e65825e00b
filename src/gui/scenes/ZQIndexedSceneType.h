#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "gui/scenes/ZQEntity2DScene.h"

// A scene type whose elements are named by a table and kept in the table's
// order, so that the scene's enum of elements indexes them.
template <size_t N>
class ZQIndexedSceneType : public ZQEntity2DSceneType {
public:
    // Without a definition nothing is placed.
    ZQIndexedSceneType(ZQDefinitionText* definition, const char* const (&names)[N]) : ZQEntity2DSceneType(definition)
    {
        if (!definition)
            return;
        for (size_t i = 0; i < N; ++i)
            elements[i] = ReadScenePlacement(names[i], *definition, placements);
    }

    // The element placed at index once it was created; null for an index
    // outside the table.
    ZQEntity2DGUIElement* Element(int32_t index) const
    {
        if (index < 0 || size_t(index) >= N)
            return nullptr;
        const ScenePlacement* placement = elements[size_t(index)];
        return placement ? placement->element.get() : nullptr;
    }

    std::array<ScenePlacement*, N> elements{};
};
