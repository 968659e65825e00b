#pragma once
// What the roads through the real game share: which scene shows, and the
// way to the menu past its introduction help.
#include <SDL.h>

#include <cstdint>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "MenuTestSteps.h"
#include "app/scenes/KLVEntityMenuScene.h"
#include "support/GameRoad.h"

// The scene showing when it is of that class and no curl plays.
template <class Scene>
Scene* Showing(KLVGame& game)
{
    return game.IsTransitionActive() ? nullptr : dynamic_cast<Scene*>(game.GetScene());
}

// True once the menu shows with no box open; the introduction help is
// closed with Enter on the way.
inline bool MenuReady(KLVEntityMenuScene* menu, int32_t waited)
{
    if (!menu)
        return false;
    if (menu->GetOpenDialogCount() == 0)
        return true;
    if (waited % 30 == 0)
        GameRoad::PressKey(SDLK_RETURN);
    return false;
}

// Quick Start from the menu on that arena, as "Last Arena ID" names it.
inline void ClickQuickStart(KLVEntityMenuScene& menu, int32_t arenaId)
{
    GameSettings::Get().lastArenaId = arenaId;
    const ZQPoint go = PlacementCentre(menu.MenuType()->modeButtons[2]);
    GameRoad::Click(go.x, go.y);
}
