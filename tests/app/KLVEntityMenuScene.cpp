// The main menu on the built content pack: emblems turning under the mouse,
// the description, the credits roll, the buttons, the introduction help.
#include <gtest/gtest.h>

#include "app/scenes/KLVEntityMenuScene.h"
#include "gui/ZQEntity2DGUISpinningSprite.h"
#include "support/PackedGuiWorld.h"

namespace {

class MenuScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu = world.Create<KLVEntityMenuScene>("KLVMenuScene", "KLVMenuScene", ZQKindScene);
        ASSERT_NE(menu, nullptr);
        world.Step(*menu, 0.0f);
    }

    ZQPoint Centre(const ScenePlacement* placement) const
    {
        ZQRect rect;
        placement->element->GetRect(&rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    PackedGuiWorld world;
    std::unique_ptr<KLVEntityMenuScene> menu;
};

TEST_F(MenuScene, LooksLikeAMenu)
{
    world.MoveMouse(*menu, {320, 470});
    for (int k = 0; k < 40; ++k)
        world.Step(*menu, 20.0f);
    world.Save("menu", "still");
    world.MoveMouse(*menu, Centre(menu->MenuType()->modeButtons[3]));
    for (int k = 0; k < 12; ++k)
        world.Step(*menu, 20.0f);
    world.Save("menu", "hover-turning");
    for (int k = 0; k < 60; ++k)
        world.Step(*menu, 20.0f);
    world.Save("menu", "hover-arcade");
}

} // namespace
