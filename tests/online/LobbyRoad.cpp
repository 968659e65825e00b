// The online road through the real game: a returning player opens the lobby
// from the menu, lands in the room it used last and is logged in again,
// makes a friend, chats, joins the member's game and quits it, watches the
// host's player and the member play, and leaves. The room's host and the
// other member are the headless peer program in processes of their own, in
// real time, so this game runs on the real clock too, and every wait has a
// deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyGame.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbyDetailTexts.h"
#include "online/LobbySceneTypes.h"
#include "support/GameRoad.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

const char* const kTest = "LobbyRoad";

// The room's host R and the member B run beside the game; A, the game in
// this process, is a returning player of R's room. Both peers quit by
// themselves, in the middle of their match.
class LobbyRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        ASSERT_NO_FATAL_FAILURE(SeatRoom("Harbour Lights", {"--computer"},
                                         {{{"--computer", "--accept-joins", "--echo-chat"}, "Bea meadow1"}}));
        member = members[0].get();
    }

    PeerProcess* member = nullptr;
};

TEST_F(LobbyRoad, ReturningPlayerMakesAFriendChatsPlaysWatchesAndLeaves)
{
    enum Step {
        ToMenu, ToLobby, OptionsBox, HelpBox, LoggedIn, PlayersTab, PickMember, Befriend, Legend,
        ToChat, Typed, Reply, Away, AwayLine, GamesOffered, JoinWait, InGame, QuitQuestion, LobbyAgain,
        RivalsPlay, WatchNoise, WatchedMatch, FullView, GamesAgain, Leave, Menu, Done
    };
    RoadStages stages(kTest, WayInThen({
                                 {"the login", 60},
                                 {"the member in the player list", 30},
                                 {"the member selected", 30},
                                 {"the member a friend", 30},
                                 {"the legend", 30},
                                 {"the chat tab on the member", 30},
                                 {"the typed line with its face", 30},
                                 {"the member's reply", 60},
                                 {"the players tab again", 30},
                                 {"ChatNew away from the chat tab", 60},
                                 {"the member's game in the games tab", 60},
                                 {"the join's wait", 30},
                                 {"the match with the member on both sides", 90},
                                 {"the quit question", 30},
                                 {"both back in the lobby", 60},
                                 {"the host's player and the member in a match", 90},
                                 {"the noise over the preview", 60},
                                 {"the watched match in the preview", 60},
                                 {"the full view", 30},
                                 {"the games tab again", 30},
                                 {"the exit question", 30},
                                 {"the menu again", 60},
                                 {"done", 1},
                             }));
    // The member's line, looked for from the second line on.
    LinePicker players{KLVLS_PlayerList, 1};
    uint32_t memberId = 0;
    size_t historyBefore = 0;
    bool heard = false;
    // Frames the awaited state has held.
    int32_t held = 0;
    int32_t offeredId = -1, watchedId = -1;
    GamePicker games;
    // What the peers said, in the order they say it.
    bool memberAsked = false, memberIn = false, memberBack = false, memberAnswered = false;
    bool hostAsked = false, hostIn = false;
    int32_t& step = stages.step;
    int32_t& waited = stages.waited;
    stages.onNext = [&] { held = 0; };

    RunRoad(stages, Done, [&] { return SeatedSaid(); }, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
        if (WayIntoLobby(stages, menu, lobby, {"1-menu", "2-options-box", "3-help-box"}))
            return true;
        switch (step) {
        case LoggedIn: {
            if (!lobby || lobby->GetOpenDialogCount() != 0 || !lobby->LocalPlayerOnline())
                return true;
            ZQLobbyPlayer* local = lobby->LocalPlayer();
            EXPECT_EQ(local ? local->name : std::string(), "Ada");
            ZQLobby* room = lobby->Room();
            EXPECT_EQ(room ? room->name : std::string(), "Harbour Lights");
            EXPECT_EQ(TextOf(*lobby, KLVLS_LocalPlayerTxt), "Ada");
            stages.ShotThenClick("4-logged-in", CentreOf(*lobby, KLVLS_PlayersTab), PlayersTab);
            return true;
        }
        case PlayersTab: {
            // All three players listed: the host's own, the member, A.
            ZQLobbyPlayer* bea = lobby && lobby->Room() ? lobby->Room()->FindPlayerByName("Bea") : nullptr;
            if (!bea || lobby->currentTab != LobbyTab_Players || ListLines(*lobby, KLVLS_PlayerList) < 3)
                return true;
            memberId = bea->id;
            stages.Next(PickMember);
            return true;
        }
        case PickMember:
            if (!lobby || !players.Pick(*lobby, lobby->selectedPlayerId == memberId, waited))
                return true;
            GameRoad::Click(CentreOf(*lobby, KLVLS_PlayerFriendBtn));
            stages.Next(Befriend);
            return true;
        case Befriend: {
            ZQLobbyPlayer* bea = lobby ? lobby->SelectedPlayer() : nullptr;
            if (!bea || !(bea->permissions & ZQLobbyPlayer::kFriend) || waited < 5)
                return true;
            // The mouse rests on the marks of the member's line.
            const ZQPoint line = ListLineCentre(*lobby, KLVLS_PlayerList, players.Line());
            GameRoad::PushMouseMove(30, line.y);
            stages.Next(Legend);
            return true;
        }
        case Legend:
            if (!lobby || !lobby->tooltip || lobby->tooltip->text != LobbyPlayersLegend() ||
                lobby->tooltip->alpha < 1.0f || waited < 20)
                return true;
            {
                // The legend's lines stand one under another, on the screen.
                const ZQRect& box = lobby->tooltip->rect;
                EXPECT_GE(box.left, 0);
                EXPECT_LE(box.right, 640);
                EXPECT_GT(box.bottom - box.top, 40);
            }
            stages.ShotThenClick("5-friend-and-legend", CentreOf(*lobby, KLVLS_PlayerChatBtn), ToChat);
            return true;
        case ToChat: {
            ZQLobbyPlayer* target = lobby && lobby->chatTarget ? lobby->TargetPlayer(*lobby->chatTarget) : nullptr;
            if (!target || lobby->currentTab != LobbyTab_Chat || target->id != memberId || waited < 10)
                return true;
            historyBefore = size_t(ListLines(*lobby, KLVLS_ChatHistoryList));
            const ZQPoint field = CentreOf(*lobby, KLVLS_ChatMsgTxt);
            GameRoad::Click(field.x, field.y);
            GameRoad::TypeText("Good game ");
            // The first face of the row under the message field.
            GameRoad::Click(334 + 7, 398);
            stages.Next(Typed);
            return true;
        }
        case Typed:
            if (!lobby || lobby->chatText.size() < 11 || waited < 10)
                return true;
            EXPECT_EQ(lobby->chatText.substr(0, 10), "Good game ");
            GameRoad::SaveFrame(game, kTest, "6-chat-typed");
            GameRoad::PressKey(SDLK_RETURN);
            stages.Next(Reply);
            return true;
        case Reply:
            // The member has the line; its echo comes back as the
            // sender's line and the text under it, after A's own two.
            if (!heard)
                heard = !member->Take("chat 2 ").empty();
            if (!lobby || !heard || size_t(ListLines(*lobby, KLVLS_ChatHistoryList)) < historyBefore + 4 ||
                waited < 10)
                return true;
            stages.ShotThenClick("7-chat-reply", CentreOf(*lobby, KLVLS_PlayersTab), Away);
            return true;
        case Away:
            if (!lobby || lobby->currentTab != LobbyTab_Players)
                return true;
            EXPECT_EQ(lobby->chatNew, 0);
            stages.Next(AwayLine);
            return true;
        case AwayLine:
            // The room spaces one member's lines out: the member says it
            // again now and then until it gets through.
            if (lobby && !lobby->chatNew && waited % 120 == 1)
                member->Send("chat Ada Are you still there?");
            if (!lobby || !lobby->chatNew)
                return true;
            if (++held < 20)
                return true;
            EXPECT_TRUE(lobby->Element(KLVLS_ChatNew)->IsVisible());
            member->Send("host-game");
            stages.ShotThenClick("8-chat-new", CentreOf(*lobby, KLVLS_GamesTab), GamesOffered);
            return true;
        case GamesOffered: {
            ZQLobbyGame* offered = GameOf(lobby, memberId, Offered);
            if (!offered || lobby->currentTab != LobbyTab_Games || !games.Joinable(*lobby, offered->gameId, waited) ||
                ++held < 10)
                return true;
            offeredId = offered->gameId;
            stages.ShotThenClick("9-games-offered", CentreOf(*lobby, KLVLS_JoinBtn), JoinWait);
            return true;
        }
        case JoinWait: {
            // The request leaves with the click, and the answer is not
            // back before the frame after it: the wait shows.
            KLVLobbyCallback* service = lobby ? lobby->Lobby() : nullptr;
            if (!service || service->gameState.GetState() != ZQLobbyCallback::kGameJoining)
                return true;
            int32_t asked = -1;
            service->gameState.GetInt(ZQLobbyCallback::kKeyGame, asked);
            EXPECT_EQ(asked, offeredId);
            GameRoad::SaveFrame(game, kTest, "10-join-wait");
            stages.Next(InGame);
            return true;
        }
        case InGame: {
            if (!memberAsked)
                memberAsked = !member->Take("question 5 ").empty();
            else if (!memberIn)
                memberIn = !member->Take("scene KLVLocalGameScene").empty();
            auto* play = GameRoad::Showing<KLVEntityLocalGameScene>(game);
            KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
            ZQLobbyGame* current = service ? service->currentGame : nullptr;
            if (!play || !memberIn || !current || current->state != ZQLobbyGame::kPlaying ||
                play->phase != KLVEntityLocalGameScene::kPlay || ++held < 30)
                return true;
            EXPECT_EQ(GameRoad::SceneClass(game), "KLVLocalGameScene");
            EXPECT_EQ(current->gameId, offeredId);
            KLVGameInstance* match = play->game;
            if (!match || match != current) {
                ADD_FAILURE() << "the in-game scene plays another match than the room's";
                return false;
            }
            EXPECT_TRUE(match->isNetworked);
            EXPECT_EQ(match->hostPlayer ? match->hostPlayer->name : std::string(), "Bea");
            EXPECT_EQ(match->opponentPlayer ? match->opponentPlayer->name : std::string(), "Ada");
            GameRoad::SaveFrame(game, kTest, "11-in-game");
            GameRoad::PressKey(SDLK_ESCAPE);
            stages.Next(QuitQuestion);
            return true;
        }
        case QuitQuestion: {
            auto* play = GameRoad::Showing<KLVEntityLocalGameScene>(game);
            ZQEntityDialogBox* top = play ? play->GetTopDialog() : nullptr;
            if (!top || top->GetDialogId() != KLVEntityLocalGameScene::kQuitQuestion || waited < 10)
                return true;
            ZQPoint yes;
            if (!YesOf(top, &yes)) {
                ADD_FAILURE() << "the quit question has no Yes";
                return false;
            }
            stages.ShotThenClick("12-quit-question", yes, LobbyAgain);
            return true;
        }
        case LobbyAgain: {
            // The member is told of the forfeit and goes back when its
            // notice closes.
            if (!memberBack)
                memberBack = !member->Take("scene KLVLobbyScene").empty();
            if (!lobby || lobby->GetOpenDialogCount() != 0 || !memberBack || ++held < 10)
                return true;
            KLVLobbyCallback* service = lobby->Lobby();
            EXPECT_EQ(service->currentGame, nullptr);
            EXPECT_EQ(service->gameState.GetState(), ZQLobbyCallback::kGameIdle);
            EXPECT_FALSE(lobby->spectateViewOn);
            member->Send("host-game");
            memberIn = false;
            stages.ShotThenClick("13-lobby-again", CentreOf(*lobby, KLVLS_GamesTab), RivalsPlay);
            return true;
        }
        case RivalsPlay: {
            // The host's own player asks once the room has the member's
            // new game, again if its program did not have it yet.
            ZQLobbyGame* offered = GameOf(lobby, memberId, Offered);
            if (!hostAsked && offered && offered->gameId != offeredId) {
                host->Send("join-game Bea");
                hostAsked = true;
            }
            if (hostAsked && !hostIn && !host->Take("error no game").empty())
                hostAsked = false;
            if (!hostIn)
                hostIn = !host->Take("scene KLVLocalGameScene").empty();
            // The member's lobby screen asked, and was answered there.
            if (!memberAnswered)
                memberAnswered = !member->Take("answered 5").empty();
            else if (!memberIn)
                memberIn = !member->Take("scene KLVLocalGameScene").empty();
            ZQLobbyGame* played = GameOf(lobby, memberId, InPlay);
            if (!lobby || !hostIn || !memberIn || !played || lobby->currentTab != LobbyTab_Games)
                return true;
            ZQLobbyPlayer* rex = lobby->Room()->FindPlayerByName("Rex");
            EXPECT_EQ(played->opponentPlayerId, rex ? int32_t(rex->id) : -2);
            EXPECT_NE(played->gameId, offeredId);
            watchedId = played->gameId;
            stages.Next(WatchNoise);
            return true;
        }
        case WatchNoise:
            // Selecting a game in play starts watching it; the noise
            // covers the preview while the watch connects.
            if (!lobby || !games.Pick(*lobby, watchedId, waited))
                return true;
            {
                const bool watching = lobby->spectateState == LobbySpectate_Watching;
                if (watching && !held) {
                    ADD_FAILURE() << "the match showed with no noise before it";
                    return false;
                }
                if (!watching && NoiseShown(*lobby))
                    ++held;
                // A few frames of it, or the first of the match, which
                // it still covers while it fades.
                if (held < 3 && !watching)
                    return true;
            }
            GameRoad::SaveFrame(game, kTest, "14-watch-noise");
            stages.Next(WatchedMatch);
            return true;
        case WatchedMatch: {
            if (!lobby || !lobby->spectateViewOn) {
                ADD_FAILURE() << "the watch stopped; the refusal was " << (lobby ? lobby->spectateRefusal : -1);
                return false;
            }
            // The noise fades once the match shows, and is gone.
            if (lobby->spectateState != LobbySpectate_Watching || NoiseShown(*lobby) || ++held < 60)
                return true;
            EXPECT_EQ(lobby->staticAlpha, 0u);
            EXPECT_FALSE(lobby->Element(KLVLS_FullBtn)->IsDisabled());
            KLVGameInstance* watched = lobby->SelectedGame();
            if (!watched) {
                ADD_FAILURE() << "the watched game is no longer selected";
                return false;
            }
            EXPECT_EQ(watched->gameId, watchedId);
            EXPECT_TRUE(watched->spectating);
            EXPECT_TRUE(InPlay(watched->state)) << watched->state;
            stages.ShotThenClick("15-watched-match", CentreOf(*lobby, KLVLS_FullBtn), FullView);
            return true;
        }
        case FullView:
            if (!lobby || lobby->currentTab != LobbyTab_FullView || lobby->viewGrowth < 1.0f || ++held < 30)
                return true;
            {
                // The match over the whole screen but the bar under it.
                const ZQRect& view = lobby->viewRect;
                EXPECT_EQ(view.left, 0);
                EXPECT_EQ(view.top, 0);
                EXPECT_EQ(view.right, 640);
                EXPECT_EQ(view.bottom, 440);
                EXPECT_TRUE(lobby->Element(KLVLS_SpectateFullPanel)->IsVisible());
                EXPECT_EQ(lobby->spectateState, LobbySpectate_Watching);
            }
            GameRoad::SaveFrame(game, kTest, "16-full-view");
            GameRoad::PressKey(SDLK_ESCAPE);
            stages.Next(GamesAgain);
            return true;
        case GamesAgain:
            if (!lobby || lobby->currentTab != LobbyTab_Games || waited < 10)
                return true;
            GameRoad::Click(CentreOf(*lobby, KLVLS_BackBtn).x, CentreOf(*lobby, KLVLS_BackBtn).y);
            stages.Next(Leave);
            return true;
        case Leave: {
            ZQEntityDialogBox* top = lobby ? lobby->GetTopDialog() : nullptr;
            if (!top || top->GetDialogId() != LobbyDialog_Exit || waited < 10)
                return true;
            ZQPoint yes;
            if (!YesOf(top, &yes)) {
                ADD_FAILURE() << "the exit question has no Yes";
                return false;
            }
            stages.ShotThenClick("17-exit-question", yes, Menu);
            return true;
        }
        case Menu:
            if (!menu || waited < 10)
                return true;
            return stages.ShotThenEnd("18-menu-again", Done);
        default:
            return false;
        }
    });
}

}  // namespace
