// The online road of lost connections through the real game: a returning
// player finds its copy of the room's file damaged and is told so, watches
// two members play until one of them dies mid-match, then plays a member
// who dies too. The room's host and the two members are the headless peer
// program in processes of their own; a member dies by SIGKILL, so nothing
// says goodbye and only the silence on its links tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbySceneTypes.h"
#include "support/FileTestFolder.h"
#include "support/GameRoad.h"
#include "support/LobbyRoadSteps.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

const char* const kTest = "ConnectionLossRoad";
// The game here hears a silent link as lost after this long, not after the
// usual 30 s, so that the road waits seconds for each loss. The peers keep
// theirs: the room outlives the game's notice of each loss.
constexpr uint32_t kLinkTimeoutMs = 6000, kLinkWarningMs = 2000;

class ConnectionLossRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        ASSERT_NO_FATAL_FAILURE(WritePortSettings({homes.Join("r"), homes.Join("b"), homes.Join("c"), HomeOfA()}));
        // All four start at once; each is waited for when it is needed.
        const std::vector<std::string> member{"--computer", "--accept-joins"};
        host = StartPeer(homes.Join("r"), {"--computer"});
        auto first = StartPeerAsA();
        watched = StartPeer(homes.Join("b"), member);
        opponent = StartPeer(homes.Join("c"), member);
        ASSERT_NO_FATAL_FAILURE(WaitReady(*host));
        ASSERT_NO_FATAL_FAILURE(HostRoom(*host, "Harbour Lights", "Rex harbour1"));

        // A, once before the road: its login and its room are remembered,
        // and it keeps its own copy of the room's file.
        ASSERT_NO_FATAL_FAILURE(LogInOnce(*first, "Ada seaside1 remember"));
        ASSERT_NO_FATAL_FAILURE(DamageRoomFile());

        for (auto [peer, login] : {std::pair{watched.get(), "Bea meadow1"}, {opponent.get(), "Cal river1"}}) {
            ASSERT_NO_FATAL_FAILURE(WaitReady(*peer));
            ASSERT_NO_FATAL_FAILURE(JoinAndLogIn(*peer, login));
        }
    }

    void TearDown() override
    {
        if (host) {
            EXPECT_TRUE(host->Stop()) << host->Said();
        }
    }

    // A's copy of the room's file, cut to a few bytes as a crash while it
    // was written would leave it.
    void DamageRoomFile()
    {
        namespace fs = std::filesystem;
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(road.home.Folder().Path()))
            if (entry.is_regular_file() && entry.path().filename() == roomId + ".kvl")
                found.push_back(entry.path());
        ASSERT_EQ(found.size(), 1u) << "A's copy of the room's file";
        std::ofstream(found[0], std::ios::binary | std::ios::trunc) << "KLV";
    }

    std::unique_ptr<PeerProcess> host, watched, opponent;
};

// The top box when it is a message box saying exactly that text.
ZQEntityMessageBox* BoxSaying(ZQEntity2DScene* scene, const std::string& text)
{
    auto* box = scene ? dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog()) : nullptr;
    return box && box->text == text ? box : nullptr;
}

bool StatusListHas(KLVEntityLobbyScene& lobby, const std::string& line)
{
    return ListHas(lobby.Element(KLVLS_StatusList), line);
}

TEST_F(ConnectionLossRoad, ADamagedRoomFileAWatchedPlayerLostAndAnOpponentLost)
{
    enum Step {
        ToMenu, ToLobby, OptionsBox, HelpBox, DamagedBox, LoggedIn, RivalsPlay, Watching, FullView, LostWatch,
        Offer, InGame, LostMatch, LobbyAgain, Done
    };
    RoadStages stages(kTest, {
        {"the menu", std::chrono::seconds(60)},
        {"the lobby", std::chrono::seconds(30)},
        {"the options box", std::chrono::seconds(30)},
        {"the help box", std::chrono::seconds(30)},
        {"the damaged room file's box", std::chrono::seconds(30)},
        {"the login", std::chrono::seconds(60)},
        {"the two members in a match", std::chrono::seconds(90)},
        {"the watched match in the preview", std::chrono::seconds(60)},
        {"the full view", std::chrono::seconds(30)},
        {"the lost watched player told", std::chrono::seconds(60)},
        {"the opponent's game offered", std::chrono::seconds(60)},
        {"the match against the opponent", std::chrono::seconds(90)},
        {"the lost opponent's notice", std::chrono::seconds(60)},
        {"the lobby again", std::chrono::seconds(60)},
        {"done", std::chrono::seconds(1)},
    });
    int32_t held = 0;
    GamePicker games;
    int32_t watchedId = -1, playedId = -1;
    bool hostAsked = false, hostIn = false, watchedIn = false;
    int32_t& step = stages.step;
    int32_t& waited = stages.waited;
    stages.onNext = [&] { held = 0; };
    auto next = [&](int32_t to) { stages.Next(to); };
    auto shotThenClick = [&](const char* frameName, const ZQPoint& at, int32_t to) {
        stages.ShotThenClick(frameName, at, to);
    };

    RunRoad(stages, Done, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        const auto peersSaid = [&] {
            return "the host said:\n" + host->Said() + "the watched member said:\n" + watched->Said() +
                   "the opponent said:\n" + opponent->Said();
        };
        if (!stages.Frame(game, peersSaid))
            return false;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
        auto* play = GameRoad::Showing<KLVEntityLocalGameScene>(game);
        KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
        if (WayIntoLobby(stages, menu, lobby, {"0-menu", nullptr, nullptr}))
            return true;
        switch (step) {
        case DamagedBox: {
            ZQEntityMessageBox* box =
                BoxSaying(lobby, "The Game Room File has been corrupted.\r\nSome player data has been lost.");
            if (!box || ++held < 3)
                return true;
            EXPECT_TRUE(box->shown[ZQEntityMessageBoxType::OKButton]);
            shotThenClick("1-damaged-room-file", OkOf(*box), LoggedIn);
            return true;
        }
        case LoggedIn: {
            if (!lobby || lobby->GetOpenDialogCount() != 0 || !lobby->LocalPlayerOnline())
                return true;
            ZQLobbyPlayer* local = lobby->LocalPlayer();
            EXPECT_EQ(local ? local->name : std::string(), "Ada");
            ZQ2::PacketProcessor* packets = service ? service->Packets() : nullptr;
            if (!packets) {
                ADD_FAILURE() << "no connection manager";
                return false;
            }
            packets->SetTimeouts(kLinkTimeoutMs, 2000, 15000, kLinkWarningMs);
            watched->Send("host-game");
            shotThenClick("2-logged-in", CentreOf(*lobby, KLVLS_GamesTab), RivalsPlay);
            return true;
        }
        case RivalsPlay: {
            // The host's player asks once the room has the watched
            // member's game, again if its program did not have it yet.
            if (!hostAsked && GameOf(lobby, "Bea", Offered)) {
                host->Send("join-game Bea");
                hostAsked = true;
            }
            if (hostAsked && !hostIn && !host->Take("error no game").empty())
                hostAsked = false;
            if (!hostIn)
                hostIn = !host->Take("scene KLVLocalGameScene").empty();
            if (!watchedIn)
                watchedIn = !watched->Take("scene KLVLocalGameScene").empty();
            ZQLobbyGame* played = GameOf(lobby, "Bea", InPlay);
            if (!lobby || !hostIn || !watchedIn || !played || lobby->currentTab != LobbyTab_Games)
                return true;
            watchedId = played->gameId;
            next(Watching);
            return true;
        }
        case Watching:
            if (!lobby || !games.Pick(*lobby, watchedId, waited))
                return true;
            if (lobby->spectateState != LobbySpectate_Watching || NoiseShown(*lobby) || ++held < 15)
                return true;
            shotThenClick("3-watched-match", CentreOf(*lobby, KLVLS_FullBtn), FullView);
            return true;
        case FullView:
            if (!lobby || lobby->currentTab != LobbyTab_FullView || lobby->viewGrowth < 1.0f || ++held < 5)
                return true;
            EXPECT_EQ(lobby->spectateState, LobbySpectate_Watching);
            GameRoad::SaveFrame(game, kTest, "4-full-view");
            // The watched member dies mid-match.
            watched->Kill();
            next(LostWatch);
            return true;
        case LostWatch: {
            // The game notices the silence, goes back to reaching the
            // players under the noise, and leaves the full view.
            if (!lobby || lobby->spectateState != LobbySpectate_Connecting ||
                !StatusListHas(*lobby, "Lost connection to spectated game ..."))
                return true;
            if (lobby->currentTab != LobbyTab_Games) {
                ADD_FAILURE() << "the full view stayed over a lost match";
                return false;
            }
            if (!NoiseShown(*lobby) || ++held < 5)
                return true;
            EXPECT_EQ(lobby->selectedGameId, watchedId);
            GameRoad::SaveFrame(game, kTest, "5-lost-watched-player");
            opponent->Send("host-game");
            next(Offer);
            return true;
        }
        case Offer: {
            ZQLobbyGame* offered = GameOf(lobby, "Cal", Offered);
            if (!offered || !games.Pick(*lobby, offered->gameId, waited))
                return true;
            ZQEntity2DGUIElement* join = lobby->Element(KLVLS_JoinBtn);
            if (!join || join->IsDisabled() || ++held < 10)
                return true;
            playedId = offered->gameId;
            GameRoad::Click(CentreOf(*lobby, KLVLS_JoinBtn).x, CentreOf(*lobby, KLVLS_JoinBtn).y);
            next(InGame);
            return true;
        }
        case InGame: {
            ZQLobbyGame* current = service ? service->currentGame : nullptr;
            if (!play || !current || current->gameId != playedId || current->state != ZQLobbyGame::kPlaying ||
                play->phase != KLVEntityLocalGameScene::kPlay || ++held < 20)
                return true;
            GameRoad::SaveFrame(game, kTest, "6-in-match");
            // The opponent dies mid-match.
            opponent->Kill();
            next(LostMatch);
            return true;
        }
        case LostMatch: {
            ZQEntityMessageBox* box =
                BoxSaying(play, "Lost Connection to Opponent and/or Server. Cancelling Game.");
            if (!box || ++held < 5)
                return true;
            EXPECT_EQ(box->GetDialogId(), KLVEntityLocalGameScene::kGameOverNotice);
            // Ended by the room with a lost connection, not as a quit.
            ZQLobbyGame* ended = service && service->room ? service->room->FindGame(playedId) : nullptr;
            EXPECT_EQ(service ? service->currentGame : nullptr, nullptr);
            EXPECT_TRUE(ended && ended->state == ZQLobbyGame::kEnded);
            shotThenClick("7-lost-opponent", OkOf(*box), LobbyAgain);
            return true;
        }
        case LobbyAgain:
            if (!lobby || lobby->GetOpenDialogCount() != 0 || ++held < 10)
                return true;
            EXPECT_EQ(service->gameState.GetState(), ZQLobbyCallback::kGameIdle);
            GameRoad::SaveFrame(game, kTest, "8-lobby-again");
            next(Done);
            return false;
        default:
            return false;
        }
    });
}

}  // namespace
