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

// Quick Start from the menu on that arena, as "Last Arena ID" names it.
inline void ClickQuickStart(KLVEntityMenuScene& menu, int32_t arenaId)
{
    GameSettings::Get().lastArenaId = arenaId;
    const ZQPoint go = PlacementCentre(menu.MenuType()->modeButtons[2]);
    GameRoad::Click(go.x, go.y);
}
