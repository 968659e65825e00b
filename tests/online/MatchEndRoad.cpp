// The online road of networked matches between separate programs, as two
// players meet them: A joins B's game and they play it to its last round,
// chatting across it; the room records the verdict, and A, B and the room
// all show it in the players' records and ranks; B hosts again and the second game
// between the same two starts on its first board and plays until A forfeits;
// then the room's own player R hosts, B joins and dies mid-match, and R is
// told once, within its link's time-out, while the room records the lost
// game. The room's host R and the member B are the headless peer program
// in processes of their own; every player is steered by the computer as the
// human at its program, and every wait is on the clock.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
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
#include "support/Autopilot.h"
#include "support/GameRoad.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

const char* const kTest = "MatchEndRoad";
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
// Three boards of a few bricks each: a match of minutes, not of hours.
constexpr int32_t kSprintBoards = 50;
constexpr const char* kLostText = "Lost Connection to Opponent and/or Server. Cancelling Game.";
constexpr uint16_t kPlayingBits = ZQLobbyPlayer::kHosting | ZQLobbyPlayer::kInGame;

// Everything a peer said, kept: the road looks for several kinds of line
// at once, where a peer's own Take would drop the others.
class PeerLines {
public:
    explicit PeerLines(PeerProcess& peer) : peer(peer) {}
    void Drain()
    {
        for (std::string line; !(line = peer.Take("")).empty();)
            lines.push_back(line);
    }
    // The last line that starts with prefix, empty when none did.
    std::string Last(const std::string& prefix) const
    {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return *it;
        return {};
    }
    size_t Count(const std::string& prefix) const
    {
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    PeerProcess& peer;

private:
    std::vector<std::string> lines;
};

// A player's record as a peer last reported it: wins, losses, quits, rank
// and the status bits of a game; empty when it never did.
std::vector<std::string> RecordOf(const PeerLines& peer, const std::string& name)
{
    const std::vector<std::string> words = Words(peer.Last("record " + name + " "));
    if (words.size() != 7)
        return {};
    const uint16_t status = uint16_t(std::stoi(words[6]));
    return {words[2], words[3], words[4], words[5], std::to_string(status & kPlayingBits)};
}

std::vector<std::string> RecordOf(const ZQLobbyPlayer& player)
{
    return {std::to_string(player.wins), std::to_string(player.losses), std::to_string(player.quits),
            std::to_string(player.rank), std::to_string(player.status & kPlayingBits)};
}

class MatchEndRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        // R hears a silent link as lost after the fixture's short time-out,
        // not after the usual 30 s. A's login is remembered: the lobby logs
        // it in by itself.
        const std::vector<std::string> player{"--computer", "--accept-joins"};
        ASSERT_NO_FATAL_FAILURE(SeatRoom("Night Ferry", player, {{player, "Bea meadow1"}}, [&] {
            host->Send("link-timeout " + std::to_string(kShortLinkMs) + " " + std::to_string(kShortLinkWarningMs));
        }));
        member = members[0].get();
    }

    PeerProcess* member = nullptr;
};

ZQEntityMessageBox* BoxSaying(ZQEntity2DScene* scene, int32_t id)
{
    ZQEntityMessageBox* box = TopMessage(scene);
    return box && box->GetDialogId() == id ? box : nullptr;
}

bool HistoryHas(KLVEntityLocalGameScene& play, const std::string& line)
{
    return ListHas(play.Element(KLVGE_ChatHistory), line);
}

TEST_F(MatchEndRoad, AMatchPlayedOutIsRecordedItsChatCrossesTheNextGameStartsAndALostMemberEndsOnce)
{
    enum Step {
        ToMenu, ToLobby, OptionsBox, HelpBox, LoggedIn, Offer1, Start1, Chat1, Rounds1, Recorded1, Offer2, Start2,
        Forfeit2, Recorded2, Offer3, Start3, Lost3, Recorded3, Done
    };
    RoadStages stages(kTest, WayInThen({
                                 {"the login", 60},
                                 {"B's first game offered", 60},
                                 {"the first match in play", 90},
                                 {"the match chat across", 60},
                                 {"the first match played out", 300},
                                 {"the first match recorded on all three", 60},
                                 {"B's second game offered", 60},
                                 {"the second match in play", 90},
                                 {"the forfeit", 30},
                                 {"the second match recorded", 60},
                                 {"R's game joined by B", 90},
                                 {"R and B in play", 90},
                                 {"R's one notice", 60},
                                 {"the lost game recorded", 60},
                                 {"done", 1},
                             }));
    PeerLines r(*host), b(*member);
    GamePicker games;
    int32_t firstId = -1, secondId = -1, thirdId = -1;
    int32_t verdicts = 0;
    size_t joinErrors = 0;
    bool typed = false, chatShown = false, onVerdict = false;
    Clock::time_point since = Clock::now(), killed{}, told{}, tabClicked{};
    int32_t& step = stages.step;
    stages.onNext = [&] { since = Clock::now(); };
    const auto heldFor = [&](int32_t ms) { return Clock::now() - since >= milliseconds(ms); };

    RunRoad(stages, Done, [&] { return SeatedSaid(); }, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        r.Drain();
        b.Drain();
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
        auto* play = GameRoad::Showing<KLVEntityLocalGameScene>(game);
        KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
        ZQLobby* room = service ? service->room : nullptr;
        if (WayIntoLobby(stages, menu, lobby, {"0-menu", nullptr, nullptr}))
            return true;
        // The offered game of that host, once A has it selected and may join.
        const auto joinOffer = [&](const char* hostName, int32_t skip, int32_t* id, const char* frameName, int32_t to) {
            ZQLobbyGame* offered = GameOf(lobby, hostName, Offered);
            if (!offered || offered->gameId == skip || !games.Joinable(*lobby, offered->gameId, stages.waited) ||
                !heldFor(500))
                return;
            *id = offered->gameId;
            stages.ShotThenClick(frameName, CentreOf(*lobby, KLVLS_JoinBtn), to);
        };
        // A's match in play, its own player steered by the computer.
        const auto inPlay = [&](int32_t id) {
            ZQLobbyGame* current = service ? service->currentGame : nullptr;
            if (!play || !current || current->gameId != id || current->state != ZQLobbyGame::kPlaying ||
                play->phase != KLVEntityLocalGameScene::kPlay)
                return false;
            if (auto* local = dynamic_cast<KLVPlayer*>(service->localPlayer))
                PutOnAutopilot(*local);
            return true;
        };
        // Back in the lobby after a match (a new lobby screen, on its news),
        // A looks at the games list, which asks the room about its games.
        if (step >= Recorded1 && lobby && lobby->currentTab != LobbyTab_Games && lobby->GetOpenDialogCount() == 0 &&
            Clock::now() - tabClicked > seconds(1)) {
            tabClicked = Clock::now();
            GameRoad::Click(CentreOf(*lobby, KLVLS_GamesTab).x, CentreOf(*lobby, KLVLS_GamesTab).y);
            return true;
        }
        switch (step) {
        case LoggedIn: {
            if (!lobby || lobby->GetOpenDialogCount() != 0 || !lobby->LocalPlayerOnline() || !heldFor(500))
                return true;
            ZQLobbyPlayer* local = lobby->LocalPlayer();
            EXPECT_EQ(local ? local->name : std::string(), "Ada");
            member->Send("host-game " + std::to_string(kSprintBoards));
            stages.ShotThenClick("1-logged-in", CentreOf(*lobby, KLVLS_GamesTab), Offer1);
            return true;
        }
        case Offer1:
            if (lobby)
                joinOffer("Bea", -1, &firstId, "2-first-game-offered", Start1);
            return true;
        case Start1:
            if (!inPlay(firstId) || !heldFor(2000))
                return true;
            GameRoad::SaveFrame(game, kTest, "3-first-match");
            stages.Next(Chat1);
            return true;
        case Chat1: {
            // A types a line and says a ready-made one; B types one back.
            if (!play)
                return true;
            if (!typed) {
                GameRoad::PressKey(SDLK_TAB);
                GameRoad::TypeText("good luck Bea");
                GameRoad::PressKey(SDLK_RETURN);
                GameRoad::PressKey(SDLK_TAB);
                GameRoad::TypeText("`12");
                GameRoad::PressKey(SDLK_TAB);
                member->Send("say hi Ada");
                typed = true;
                return true;
            }
            const bool crossed = !b.Last("match-chat (Ada) good luck Bea").empty() &&
                                 !b.Last("match-chat (Ada) Good luck, have fun!").empty() &&
                                 HistoryHas(*play, "(Bea) hi Ada");
            if (!crossed)
                return true;
            if (!chatShown) {
                if (!play->chatOpen)
                    GameRoad::PressKey(SDLK_TAB);
                chatShown = true;
                since = Clock::now();
                return true;
            }
            if (!play->chatOpen || !heldFor(400))
                return true;
            GameRoad::SaveFrame(game, kTest, "4-match-chat");
            GameRoad::PressKey(SDLK_TAB);
            stages.Next(Rounds1);
            return true;
        }
        case Rounds1:
            // Each round's verdict, a moment after it shows, then a click on.
            if (play && play->phase == KLVEntityLocalGameScene::kVerdict && !play->chatOpen) {
                if (!onVerdict) {
                    onVerdict = true;
                    since = Clock::now();
                }
                if (!heldFor(1500))
                    return true;
                onVerdict = false;
                const std::string name = "5-verdict-" + std::to_string(++verdicts);
                stages.ShotThenClick(name.c_str(), {320, 300}, Rounds1);
                return true;
            }
            onVerdict = false;
            if (lobby && lobby->GetOpenDialogCount() == 0 && room && room->FindGame(firstId)) {
                EXPECT_GE(verdicts, 3) << "the match ended before its third round";
                stages.Next(Recorded1);
            }
            return true;
        case Recorded1: {
            // The room's verdict, its ranking and the status bits, on A and
            // as B and R report them.
            const ZQLobbyGame* played = room ? room->FindGame(firstId) : nullptr;
            const ZQLobbyPlayer* ada = room ? room->FindPlayerByName("Ada") : nullptr;
            const ZQLobbyPlayer* bea = room ? room->FindPlayerByName("Bea") : nullptr;
            if (!lobby || !played || !ada || !bea || played->state != ZQLobbyGame::kEnded ||
                (played->result != 8 && played->result != 9) || ada->wins + ada->losses != 1 ||
                bea->wins + bea->losses != 1 || (ada->status & kPlayingBits) || (bea->status & kPlayingBits))
                return true;
            // A member's copy of an ended game learns its result when its
            // games list asks (B's lobby shows its news): the room's own,
            // and every record, are told at once.
            const std::string gameLine = "game " + std::to_string(firstId) + " 5 " + std::to_string(played->result);
            if (r.Last("game " + std::to_string(firstId) + " ") != gameLine || b.Last("scene ") != "scene KLVLobbyScene")
                return true;
            for (PeerLines* peer : {&r, &b})
                if (RecordOf(*peer, "Ada") != RecordOf(*ada) || RecordOf(*peer, "Bea") != RecordOf(*bea))
                    return true;
            if (lobby->currentTab != LobbyTab_Games || !games.Pick(*lobby, firstId, stages.waited) || !heldFor(1000))
                return true;
            const ZQLobbyPlayer* winner = played->result == 9 ? ada : bea;
            const ZQLobbyPlayer* loser = winner == ada ? bea : ada;
            EXPECT_EQ(winner->wins, 1);
            EXPECT_EQ(loser->losses, 1);
            EXPECT_GE(winner->rank, 0);
            EXPECT_LT(winner->rank, loser->rank) << "the winner ranks above the loser";
            EXPECT_EQ(service->currentGame, nullptr) << "the played match stays the current game";
            GameRoad::SaveFrame(game, kTest, "6-first-match-recorded");
            member->Send("host-game " + std::to_string(kSprintBoards));
            stages.Next(Offer2);
            return true;
        }
        case Offer2:
            if (lobby)
                joinOffer("Bea", firstId, &secondId, "7-second-game-offered", Start2);
            return true;
        case Start2: {
            if (!inPlay(secondId) || !heldFor(6000))
                return true;
            // A new match from the first board, on both programs.
            auto* current = dynamic_cast<KLVGameInstance*>(service->currentGame);
            EXPECT_NE(current, room->FindGame(firstId));
            EXPECT_EQ(current ? current->levelIndex : -1, 0);
            EXPECT_EQ(b.Count("box 11 "), 0u) << "B timed out initialising the game";
            GameRoad::SaveFrame(game, kTest, "8-second-match");
            GameRoad::PressKey(SDLK_ESCAPE);
            stages.Next(Forfeit2);
            return true;
        }
        case Forfeit2: {
            ZQEntityMessageBox* box = BoxSaying(play, KLVEntityLocalGameScene::kQuitQuestion);
            ZQPoint yes;
            if (!box || !heldFor(500) || !YesOf(box, &yes))
                return true;
            stages.ShotThenClick("9-quit-question", yes, Recorded2);
            return true;
        }
        case Recorded2: {
            const ZQLobbyGame* played = room ? room->FindGame(secondId) : nullptr;
            const ZQLobbyPlayer* ada = room ? room->FindPlayerByName("Ada") : nullptr;
            if (!lobby || !played || !ada || played->state != ZQLobbyGame::kEnded || played->result == 0 ||
                ada->quits != 1 || !heldFor(1000))
                return true;
            // A joined B's game: the opponent forfeited.
            EXPECT_EQ(played->result, 6);
            host->Send("host-game " + std::to_string(kSprintBoards));
            stages.Next(Offer3);
            return true;
        }
        case Offer3: {
            // B, back in the lobby after its notice, joins R's game.
            ZQLobbyGame* offered = GameOf(lobby, "Rex", Offered);
            if (!offered || b.Last("scene ") != "scene KLVLobbyScene")
                return true;
            thirdId = offered->gameId;
            member->Send("join-game Rex");
            joinErrors = b.Count("error no game of Rex");
            stages.Next(Start3);
            return true;
        }
        case Start3: {
            // B's copy of the room may list R's game a moment after A's.
            if (b.Count("error no game of Rex") > joinErrors && heldFor(500)) {
                joinErrors = b.Count("error no game of Rex");
                member->Send("join-game Rex");
                since = Clock::now();
            }
            // The room's own word on its game: A's copy hears of it only
            // when its games list next asks.
            const std::vector<std::string> told = Words(r.Last("game " + std::to_string(thirdId) + " "));
            if (told.size() != 4 || !InPlay(std::stoi(told[2])) || r.Last("scene ") != "scene KLVLocalGameScene" ||
                b.Last("scene ") != "scene KLVLocalGameScene" || !heldFor(8000))
                return true;
            GameRoad::SaveFrame(game, kTest, "10-rex-and-bea-play");
            // B dies mid-match: nothing says goodbye.
            member->Kill();
            killed = Clock::now();
            stages.Next(Lost3);
            return true;
        }
        case Lost3: {
            if (r.Last("box 1").empty())
                return true;
            told = Clock::now();
            EXPECT_EQ(r.Last("box 1"), std::string("box 15 ") + kLostText);
            EXPECT_LT(told - killed, milliseconds(kShortLinkMs) + seconds(10)) << "R was told late";
            stages.Next(Recorded3);
            return true;
        }
        case Recorded3: {
            // The room counts B's silence as a quit (R only confirmed);
            // R's notice stays the only one past the end's time-out.
            const ZQLobbyGame* played = room ? room->FindGame(thirdId) : nullptr;
            const std::string gameLine = "game " + std::to_string(thirdId) + " 5 3";
            const std::vector<std::string> bea = RecordOf(r, "Bea");
            if (!lobby || !played || played->state != ZQLobbyGame::kEnded || played->result != 3 || bea.size() != 5 ||
                bea[2] != "1" || r.Last("game " + std::to_string(thirdId) + " ") != gameLine ||
                r.Last("scene ") != "scene KLVLobbyScene" || Clock::now() - told < seconds(22))
                return true;
            EXPECT_EQ(r.Count("box 15 "), 1u) << host->Said();
            EXPECT_EQ(r.Count("box 12 "), 0u) << host->Said();
            if (!games.Pick(*lobby, thirdId, stages.waited))
                return true;
            return stages.ShotThenEnd("11-lost-game-recorded", Done);
        }
        default:
            return false;
        }
    });
}

}  // namespace
