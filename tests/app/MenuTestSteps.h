#pragma once
// What the menu's tests share: making the menu over a packed world, stepping
// it, and where to point at a placed element.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/KLVProfileFile.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include <SDL.h>

#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "support/GameRoad.h"

// The middle of a placed element's rectangle.
inline ZQPoint PlacementCentre(const ScenePlacement* placement)
{
    ZQRect rect;
    placement->element->GetRect(&rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The menu of the content pack, after its first frame; null when it cannot
// be made.
template <class World>
std::unique_ptr<KLVEntityMenuScene> MakeMenuScene(World& world)
{
    auto menu = world.template Create<KLVEntityMenuScene>("KLVMenuScene", "KLVMenuScene", ZQKindScene);
    if (menu)
        world.Step(*menu, 0.0f);
    return menu;
}

template <class World>
void StepFrames(World& world, KLVEntityMenuScene& menu, int count, float ms = 20.0f)
{
    for (int k = 0; k < count; ++k)
        world.Step(menu, ms);
}

// The brightest red and blue (0 .. 31) of a 5-5-5 picture. The menu's
// dimming keeps red at 99/255 and blue at 187/255 of their values, so a
// dimmed frame never has red above 12 and its blue paddle shows blue above
// that, whatever board plays.
struct BrightestChannels {
    int red = 0, blue = 0;
};
inline BrightestChannels Brightest(const uint16_t* pixels, size_t count)
{
    BrightestChannels out;
    for (size_t i = 0; i < count; ++i) {
        out.red = std::max(out.red, (pixels[i] >> 10) & 31);
        out.blue = std::max(out.blue, pixels[i] & 31);
    }
    return out;
}

// On a road: true once the scene shows with no box open; a first-visit help
// box is closed with Enter on the way.
inline bool SceneSettled(ZQEntity2DScene* scene, int32_t waited)
{
    if (!scene)
        return false;
    if (scene->GetOpenDialogCount() == 0)
        return true;
    if (waited % 30 == 0)
        GameRoad::PressKey(SDLK_RETURN);
    return false;
}

// A profile file read back as the game reads it; false when it is not a
// whole profile.
inline bool ReadProfileBack(const std::string& path, KLVPlayer& out)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return KLVProfileFile::Read(bytes.data(), bytes.size(), out, nullptr) == KLVProfileFile::ReadResult::kOk;
}
