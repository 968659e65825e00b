// The online road of a lost host through the real game: a member sees the
// room's players online, then the host's program dies by SIGKILL, so only
// the silence on the link tells; the member is told in its status line and
// its player list shows everyone offline. The host and the other member are
// the headless peer program in processes of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbyListLines.h"
#include "online/LobbySceneTypes.h"
#include "support/GameRoad.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

const char* const kTest = "HostLossRoad";

class HostLossRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        ASSERT_NO_FATAL_FAILURE(SeatRoom("Harbour Lights", {"--computer"}, {{{"--computer"}, "Bea meadow1"}}));
    }
};

// How many of the player list's rows show the online mark.
int32_t OnlineRows(KLVEntityLobbyScene& lobby)
{
    int32_t online = 0;
    for (const std::string& row : ListTexts(lobby.Element(KLVLS_PlayerList)))
        online += row.size() > 1 && static_cast<unsigned char>(row[1]) == LobbyLines::kOnline;
    return online;
}

TEST_F(HostLossRoad, AMemberIsToldTheHostIsGoneAndSeesEveryoneOffline)
{
    enum Step { ToMenu, ToLobby, OptionsBox, HelpBox, LoggedIn, Players, HostLost, Done };
    RoadStages stages(kTest, WayInThen({
                                 {"the login", 60},
                                 {"the room's players online", 60},
                                 {"the lost host told", 60},
                                 {"done", 1},
                             }));
    int32_t held = 0;
    int32_t& step = stages.step;
    stages.onNext = [&] { held = 0; };
    RunRoad(stages, Done, [&] { return SeatedSaid(); }, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
        KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
        if (WayIntoLobby(stages, menu, lobby, {"0-menu", nullptr, nullptr}))
            return true;
        switch (step) {
        case LoggedIn: {
            if (!lobby || lobby->GetOpenDialogCount() != 0 || !lobby->LocalPlayerOnline())
                return true;
            if (!ShortenLinkTimeouts(service))
                return false;
            stages.ShotThenClick("1-logged-in", CentreOf(*lobby, KLVLS_PlayersTab), Players);
            return true;
        }
        case Players:
            // Ada, Rex and Bea online.
            if (!lobby || lobby->currentTab != LobbyTab_Players || OnlineRows(*lobby) < 3 || ++held < 10)
                return true;
            GameRoad::SaveFrame(game, kTest, "2-players-online");
            host->Kill();
            stages.Next(HostLost);
            return true;
        case HostLost: {
            if (!lobby || !StatusSays(*lobby, "Connection to game room lost. Reconnecting ..."))
                return true;
            if (++held < 10)
                return true;
            EXPECT_EQ(OnlineRows(*lobby), 0) << "nobody is known online without the room";
            for (const auto& player : service->room->players)
                EXPECT_EQ(player->status & ZQLobbyPlayer::kOnline, 0) << player->name;
            EXPECT_FALSE(lobby->LocalPlayerOnline());
            EXPECT_EQ(lobby->headerIconStates[0], 0) << "the room's icon shows it disconnected";
            return stages.ShotThenEnd("3-host-lost", Done);
        }
        default:
            return false;
        }
    });
}

}  // namespace
