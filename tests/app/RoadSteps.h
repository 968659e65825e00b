#pragma once
// What the roads through the real game share: Quick Start from the menu, the
// mouse at play, a profile of the road's own and an in-game element's text (which scene
// shows and the way past a first-visit help are in MenuTestSteps.h and
// support/GameRoad.h).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "MenuTestSteps.h"
#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "support/GameRoad.h"

// Quick Start from the menu on that arena, as "Last Arena ID" names it.
inline void ClickQuickStart(KLVEntityMenuScene& menu, int32_t arenaId)
{
    GameSettings::Get().lastArenaId = arenaId;
    const ZQPoint go = PlacementCentre(menu.MenuType()->modeButtons[2]);
    GameRoad::Click(go.x, go.y);
}

// Where a mouse sweeping the paddle from side to side is, waited frames into
// a round.
inline int32_t SweptX(int32_t waited) { return 320 + int32_t(200.0 * std::sin(waited / 40.0)); }

// The paddle follows the mouse to x; now and then a click releases a ball it
// caught.
inline void PlayTheMouseAt(int32_t x, int32_t waited)
{
    GameRoad::PushMouseMove(x, 240);
    if (waited % 90 == 0)
        GameRoad::Click(x, 240);
}

// A profile of the road's own, kept by the game as a player's is.
inline KLVPlayer* AddProfile(KLVGame& game, const std::string& name)
{
    auto profile = std::make_unique<KLVPlayer>();
    profile->name = name;
    KLVPlayer* kept = profile.get();
    EXPECT_TRUE(game.AddPlayer(std::move(profile)));
    return kept;
}

inline std::string TextOf(KLVEntityLocalGameScene& scene, int32_t element)
{
    std::string text;
    if (ZQEntity2DGUIElement* e = scene.Element(element))
        e->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}
