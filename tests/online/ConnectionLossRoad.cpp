// The online road of lost connections through the real game: a returning
// player finds its copy of the room's file damaged and is told so, watches
// two members play until one of them dies mid-match, then plays a member
// who dies too. The room's host and the two members are the headless peer
// program in processes of their own; a member dies by SIGKILL, so nothing
// says goodbye and only the silence on its links tells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbySceneTypes.h"
#include "support/GameRoad.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

const char* const kTest = "ConnectionLossRoad";

// The game here hears a silent link as lost within seconds (the fixture's
// short time-outs); the peers keep theirs: the room outlives the game's
// notice of each loss.
class ConnectionLossRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        // A keeps its own copy of the room's file, damaged before the road.
        const std::vector<std::string> member{"--computer", "--accept-joins"};
        ASSERT_NO_FATAL_FAILURE(SeatRoom("Harbour Lights", {"--computer"},
                                         {{member, "Bea meadow1"}, {member, "Cal river1"}},
                                         [&] { DamageRoomFile(); }));
        watched = members[0].get();
        opponent = members[1].get();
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

    PeerProcess *watched = nullptr, *opponent = nullptr;
};

// The top box when it is a message box saying exactly that text.
ZQEntityMessageBox* BoxSaying(ZQEntity2DScene* scene, const std::string& text)
{
    ZQEntityMessageBox* box = TopMessage(scene);
    return box && box->text == text ? box : nullptr;
}

TEST_F(ConnectionLossRoad, ADamagedRoomFileAWatchedPlayerLostAndAnOpponentLost)
{
    enum Step {
        ToMenu, ToLobby, OptionsBox, HelpBox, DamagedBox, LoggedIn, RivalsPlay, Watching, FullView, LostWatch,
        Offer, InGame, LostMatch, LobbyAgain, Done
    };
    RoadStages stages(kTest, WayInThen({
                                 {"the damaged room file's box", 30},
                                 {"the login", 60},
                                 {"the two members in a match", 90},
                                 {"the watched match in the preview", 60},
                                 {"the full view", 30},
                                 {"the lost watched player told", 60},
                                 {"the opponent's game offered", 60},
                                 {"the match against the opponent", 90},
                                 {"the lost opponent's notice", 60},
                                 {"the lobby again", 60},
                                 {"done", 1},
                             }));
    int32_t held = 0;
    GamePicker games;
    int32_t watchedId = -1, playedId = -1;
    bool hostAsked = false, hostIn = false, watchedIn = false;
    int32_t& step = stages.step;
    int32_t& waited = stages.waited;
    stages.onNext = [&] { held = 0; };

    RunRoad(stages, Done, [&] { return SeatedSaid(); }, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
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
            stages.ShotThenClick("1-damaged-room-file", OkOf(*box), LoggedIn);
            return true;
        }
        case LoggedIn: {
            if (!lobby || lobby->GetOpenDialogCount() != 0 || !lobby->LocalPlayerOnline())
                return true;
            ZQLobbyPlayer* local = lobby->LocalPlayer();
            EXPECT_EQ(local ? local->name : std::string(), "Ada");
            if (!ShortenLinkTimeouts(service))
                return false;
            watched->Send("host-game");
            stages.ShotThenClick("2-logged-in", CentreOf(*lobby, KLVLS_GamesTab), RivalsPlay);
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
            stages.Next(Watching);
            return true;
        }
        case Watching:
            if (!lobby || !games.Pick(*lobby, watchedId, waited))
                return true;
            if (lobby->spectateState != LobbySpectate_Watching || NoiseShown(*lobby) || ++held < 15)
                return true;
            stages.ShotThenClick("3-watched-match", CentreOf(*lobby, KLVLS_FullBtn), FullView);
            return true;
        case FullView:
            if (!lobby || lobby->currentTab != LobbyTab_FullView || lobby->viewGrowth < 1.0f || ++held < 5)
                return true;
            EXPECT_EQ(lobby->spectateState, LobbySpectate_Watching);
            GameRoad::SaveFrame(game, kTest, "4-full-view");
            // The watched member dies mid-match.
            watched->Kill();
            stages.Next(LostWatch);
            return true;
        case LostWatch: {
            // The game notices the silence, goes back to reaching the
            // players under the noise, and leaves the full view.
            if (!lobby || lobby->spectateState != LobbySpectate_Connecting ||
                !StatusSays(*lobby, "Lost connection to spectated game ..."))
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
            stages.Next(Offer);
            return true;
        }
        case Offer: {
            ZQLobbyGame* offered = GameOf(lobby, "Cal", Offered);
            if (!offered || !games.Joinable(*lobby, offered->gameId, waited) || ++held < 10)
                return true;
            playedId = offered->gameId;
            GameRoad::Click(CentreOf(*lobby, KLVLS_JoinBtn).x, CentreOf(*lobby, KLVLS_JoinBtn).y);
            stages.Next(InGame);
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
            stages.Next(LostMatch);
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
            stages.ShotThenClick("7-lost-opponent", OkOf(*box), LobbyAgain);
            return true;
        }
        case LobbyAgain:
            if (!lobby || lobby->GetOpenDialogCount() != 0 || ++held < 10)
                return true;
            EXPECT_EQ(service->gameState.GetState(), ZQLobbyCallback::kGameIdle);
            return stages.ShotThenEnd("8-lobby-again", Done);
        default:
            return false;
        }
    });
}

}  // namespace
