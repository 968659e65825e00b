// The lobby screen's button tooltips, as a hover brings them up: each stands
// whole on the screen, however near its button is to the screen's edge.
#include <gtest/gtest.h>

#include <string>

#include "gui/widgets/ZQGuiProperty.h"
#include "support/LobbyWatchWorld.h"

namespace {

class LobbyTooltips : public testing::Test, public LobbyWatchWorld {
protected:
    void SetUp() override
    {
        ASSERT_NE(OpenOnGames(), nullptr);
        game.currentScene = scene.get();
    }
    void TearDown() override { game.currentScene = nullptr; }

    // Every shown element with a tooltip, hovered at its lower right corner
    // (where the tooltip reaches farthest) until the tooltip shows: its box
    // lies inside the screen.
    void ExpectWholeTooltips(const char* frame)
    {
        Step(1);
        int32_t hovered = 0;
        for (int32_t index = 0; index < KLVLS_Count; ++index) {
            ZQEntity2DGUIElement* element = Element(index);
            std::string tip;
            if (!element || !element->IsVisible() || !element->GetStringProperty(GuiProp_Tooltip, &tip) ||
                tip.empty())
                continue;
            SCOPED_TRACE(kLobbyElementNames[index]);
            MousePosition = {element->x + element->width - 2, element->y + element->height - 2};
            for (int i = 0; i < 40 && !(scene->tooltip && scene->tooltip->text == tip); ++i)
                Step(1);
            ASSERT_NE(scene->tooltip, nullptr);
            ASSERT_EQ(scene->tooltip->text, tip);
            const ZQRect& box = scene->tooltip->rect;
            EXPECT_GE(box.left, 0);
            EXPECT_GE(box.top, 0);
            EXPECT_LE(box.right, 640) << tip;
            EXPECT_LE(box.bottom, 480) << tip;
            if (index == KLVLS_FullBtn) {
                Step(20);  // faded in
                Save("lobby-tooltips", frame);
            }
            ++hovered;
            MousePosition = {0, 479};
            Step(30);
        }
        EXPECT_GT(hovered, 3);
    }
};

TEST_F(LobbyTooltips, EveryButtonsTooltipStandsWholeOnEveryTab)
{
    for (int32_t tab : {LobbyTab_News, LobbyTab_Players, LobbyTab_Games, LobbyTab_Chat}) {
        SCOPED_TRACE(tab);
        scene->SelectTab(tab);
        ExpectWholeTooltips("games-full");
    }
}

}  // namespace
