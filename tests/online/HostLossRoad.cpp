// The online road of a lost host through the real game: a member sees the
// room's players online, then the host's program dies by SIGKILL, so only
// the silence on the link tells; the member is told in its status line and
// its player list shows everyone offline. The host and the other member are
// the headless peer program in processes of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbyListLines.h"
#include "online/LobbySceneTypes.h"
#include "support/GameRoad.h"
#include "support/LobbyRoadSteps.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

const char* const kTest = "HostLossRoad";
// The game hears a silent link as lost after this long, not the usual 30 s.
constexpr uint32_t kLinkTimeoutMs = 6000, kLinkWarningMs = 2000;

class HostLossRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        ASSERT_NO_FATAL_FAILURE(WritePortSettings({homes.Join("r"), homes.Join("b"), HomeOfA()}));
        host = StartPeer(homes.Join("r"), {"--computer"});
        auto first = StartPeerAsA();
        member = StartPeer(homes.Join("b"), {"--computer"});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*host));
        ASSERT_NO_FATAL_FAILURE(HostRoom(*host, "Harbour Lights", "Rex harbour1"));
        ASSERT_NO_FATAL_FAILURE(LogInOnce(*first, "Ada seaside1 remember"));
        ASSERT_NO_FATAL_FAILURE(WaitReady(*member));
        ASSERT_NO_FATAL_FAILURE(JoinAndLogIn(*member, "Bea meadow1"));
    }

    void TearDown() override
    {
        if (member) {
            EXPECT_TRUE(member->Stop()) << member->Said();
        }
    }

    std::unique_ptr<PeerProcess> host, member;
};

std::vector<std::string> Rows(KLVEntityLobbyScene& lobby, int32_t element)
{
    std::vector<std::string> rows;
    if (auto* list = dynamic_cast<ZQEntity2DGUIListBox*>(lobby.Element(element)))
        for (const ListItem& item : list->Model().Items())
            rows.push_back(item.text);
    return rows;
}

bool Told(KLVEntityLobbyScene& lobby, const std::string& line)
{
    const std::vector<std::string> rows = Rows(lobby, KLVLS_StatusList);
    return std::find(rows.begin(), rows.end(), line) != rows.end();
}

// How many of the player list's rows show the online mark.
int32_t OnlineRows(KLVEntityLobbyScene& lobby)
{
    int32_t online = 0;
    for (const std::string& row : Rows(lobby, KLVLS_PlayerList))
        online += row.size() > 1 && static_cast<unsigned char>(row[1]) == LobbyLines::kOnline;
    return online;
}

TEST_F(HostLossRoad, AMemberIsToldTheHostIsGoneAndSeesEveryoneOffline)
{
    enum Step { ToMenu, ToLobby, OptionsBox, HelpBox, LoggedIn, Players, HostLost, Done };
    RoadStages stages(kTest, {
        {"the menu", std::chrono::seconds(60)},
        {"the lobby", std::chrono::seconds(30)},
        {"the options box", std::chrono::seconds(30)},
        {"the help box", std::chrono::seconds(30)},
        {"the login", std::chrono::seconds(60)},
        {"the room's players online", std::chrono::seconds(60)},
        {"the lost host told", std::chrono::seconds(60)},
        {"done", std::chrono::seconds(1)},
    });
    int32_t held = 0;
    int32_t& step = stages.step;
    stages.onNext = [&] { held = 0; };
    RunRoad(stages, Done, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        const auto peersSaid = [&] { return "the host said:\n" + host->Said() + "the member said:\n" + member->Said(); };
        if (!stages.Frame(game, peersSaid))
            return false;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
        KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
        if (WayIntoLobby(stages, menu, lobby, {"0-menu", nullptr, nullptr}))
            return true;
        switch (step) {
        case LoggedIn: {
            if (!lobby || lobby->GetOpenDialogCount() != 0 || !lobby->LocalPlayerOnline())
                return true;
            ZQ2::PacketProcessor* packets = service ? service->Packets() : nullptr;
            if (!packets) {
                ADD_FAILURE() << "no connection manager";
                return false;
            }
            packets->SetTimeouts(kLinkTimeoutMs, 2000, 15000, kLinkWarningMs);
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
            if (!lobby || !Told(*lobby, "Connection to game room lost. Reconnecting ..."))
                return true;
            if (++held < 10)
                return true;
            EXPECT_EQ(OnlineRows(*lobby), 0) << "nobody is known online without the room";
            for (const auto& player : service->room->players)
                EXPECT_EQ(player->status & ZQLobbyPlayer::kOnline, 0) << player->name;
            EXPECT_FALSE(lobby->LocalPlayerOnline());
            EXPECT_EQ(lobby->headerIconStates[0], 0) << "the room's icon shows it disconnected";
            GameRoad::SaveFrame(game, kTest, "3-host-lost");
            stages.Next(Done);
            return false;
        }
        default:
            return false;
        }
    });
}

}  // namespace
