// The lobby screen from the pack: its elements, construction and
// destruction, the tabs and the player filter.
#include <gtest/gtest.h>

#include "support/LobbySceneWorld.h"

namespace {

class LobbyScene : public testing::Test, public LobbySceneWorld {};

TEST_F(LobbyScene, ThePackPlacesEveryElementAndTheSceneOpensOnTheNewsTab)
{
    KLVEntityLobbyScene* lobbyScene = Open();
    ASSERT_NE(lobbyScene, nullptr);
    for (int32_t i = 0; i < KLVLS_Count; ++i)
        EXPECT_NE(lobbyScene->Element(i), nullptr) << kLobbyElementNames[i];
    const KLVEntityLobbySceneType* own = lobbyScene->LobbyType();
    EXPECT_EQ(own->tabs[3], nullptr);
    EXPECT_EQ(own->tabs[5], nullptr);
    EXPECT_EQ(own->tabs[4], own->elements[KLVLS_ChatTab]);
    for (uint32_t code : {ZQFourCC("KLVL"), ZQFourCC("SCNE"), ZQFourCC("UNKN")})
        EXPECT_TRUE(own->IsA(code)) << code;
    EXPECT_FALSE(own->IsA(ZQFourCC("KLVM")));

    EXPECT_EQ(lobbyScene->currentTab, LobbyTab_News);
    EXPECT_EQ(Toggle(KLVLS_NewsTab), 1);
    EXPECT_EQ(Toggle(KLVLS_PlayersTab), 0);
    EXPECT_EQ(Toggle(KLVLS_PlayerFilterOnline), 1);
    EXPECT_EQ(Lines(KLVLS_StatusList),
              (std::vector<std::string>{"Welcome to Kolvane Online.", "Lobby Version 21.0"}));
    EXPECT_FLOAT_EQ(lobbyScene->newsPollCountdown, 50.0f);
    EXPECT_NE(lobbyScene->newsRequest, nullptr);
    ASSERT_NE(lobbyScene->gameSurface, nullptr);
    ASSERT_NE(lobbyScene->previewSurface, nullptr);

    // The lobby service shows its boxes, chat and login steps here, and the
    // room keeps its log while the screen is up.
    EXPECT_EQ(lobby.onlineScene, lobbyScene);
    EXPECT_EQ(lobby.chatView, lobbyScene);
    EXPECT_EQ(lobby.loginView, lobbyScene);
    EXPECT_EQ(room.logOn, 1);
    Step(3);
    Save("lobby-scene", "news");
}

}  // namespace
