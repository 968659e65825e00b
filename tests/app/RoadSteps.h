#pragma once
// What the roads through the real game share: which scene shows, the menu
// made ready, and an element's text.
#include <string>

#include "app/KLVGame.h"
#include "app/scenes/KLVEntityLocalGameScene.h"
#include "app/scenes/KLVEntityMenuScene.h"
#include "gui/ZQEntity2DGUIElement.h"
#include "gui/ZQGuiProperty.h"
#include "support/GameRoad.h"

#include <SDL.h>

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

// A click on the menu's Quick Start.
inline void ClickQuickStart(KLVEntityMenuScene& menu)
{
    const ScenePlacement* button = menu.MenuType()->modeButtons[2];
    ZQRect rect;
    button->element->GetRect(&rect);
    GameRoad::Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

inline std::string TextOf(KLVEntityLocalGameScene& scene, int32_t element)
{
    std::string text;
    if (ZQEntity2DGUIElement* e = scene.Element(element))
        e->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}
