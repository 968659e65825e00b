// The online road through the real game: a returning player opens the lobby
// from the menu, lands in the room it used last and is logged in again,
// makes a friend, chats, and leaves. The room's host and the other member
// are the headless peer program in processes of their own, in real time, so
// this game runs on the real clock too, and every wait has a deadline.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/KLVGame.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/KLVEntityMenuScene.h"
#include "app/scenes/KLVEntityOptionsScene.h"
#include "gui/ZQEntityDialogScene.h"
#include "gui/ZQEntityMessageBox.h"
#include "gui/ZQEntity2DGUIElement.h"
#include "gui/ZQGuiProperty.h"
#include "gui/ZQWidgetProperty.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/ZQLobby.h"
#include "lobby/ZQLobbyPlayer.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbyDetailTexts.h"
#include "online/LobbySceneTypes.h"
#include "support/GameRoad.h"
#include "support/FileTestFolder.h"
#include "support/LobbyRoadSteps.h"
#include "support/PeerProcess.h"
#include "../app/MenuTestSteps.h"

namespace {

const char* const kTest = "LobbyRoad";
using Clock = std::chrono::steady_clock;

// The room's host R and the member B run beside the game; A, the game in
// this process, is a returning player of R's room.
class LobbyRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::access(KV_BUILD_DIR "/kolvane_peer", X_OK), 0) << "the peer program is not built";
        host = std::make_unique<PeerProcess>(homes.Join("r"), std::vector<std::string>{"--computer"});
        ASSERT_TRUE(host->Running());
        ASSERT_FALSE(host->WaitFor("ready").empty()) << host->Said();
        host->Send("room Harbour Lights");
        const std::vector<std::string> room = Words(host->WaitFor("room "));
        ASSERT_EQ(room.size(), 3u) << host->Said();
        roomId = room[1];
        roomPort = room[2];
        host->Send("login Rex harbour1");
        ASSERT_FALSE(host->WaitFor("online ").empty()) << host->Said();

        // A, once before the road: its login and its room are remembered.
        {
            PeerProcess first(road.home.Folder().Path(), {}, road.home.Folder().Join("home"));
            ASSERT_FALSE(first.WaitFor("ready").empty()) << first.Said();
            Join(first);
            first.Send("login Ada seaside1 remember");
            ASSERT_FALSE(first.WaitFor("online ").empty()) << first.Said();
            EXPECT_TRUE(first.Stop()) << first.Said();
        }

        member = std::make_unique<PeerProcess>(homes.Join("b"),
                                               std::vector<std::string>{"--computer", "--accept-joins", "--echo-chat"});
        ASSERT_TRUE(member->Running());
        ASSERT_FALSE(member->WaitFor("ready").empty()) << member->Said();
        Join(*member);
        member->Send("login Bea meadow1");
        ASSERT_FALSE(member->WaitFor("online ").empty()) << member->Said();
        road.UseRealClock(true);
    }

    void TearDown() override
    {
        if (member)
            member->Stop();
        if (host)
            host->Stop();
    }

    void Join(PeerProcess& peer)
    {
        peer.Send("join " + roomId + " 127.0.0.1 " + roomPort);
        EXPECT_FALSE(peer.WaitFor("connected").empty()) << peer.Said();
    }

    FileTestFolder homes;
    GameRoad road;
    std::unique_ptr<PeerProcess> host, member;
    std::string roomId, roomPort;
};

// One stage of the road: what it waits for, and how long at most.
struct Stage {
    const char* name;
    std::chrono::seconds limit;
};

TEST_F(LobbyRoad, ReturningPlayerOpensTheStoredRoomMakesAFriendChatsAndLeaves)
{
    enum Step {
        ToMenu, ToLobby, OptionsBox, HelpBox, LoggedIn, PlayersTab, PickMember, Befriend, Legend,
        ToChat, Typed, Reply, Away, AwayLine, Leave, Menu, Done
    };
    const Stage stages[] = {
        {"the menu", std::chrono::seconds(60)},
        {"the lobby", std::chrono::seconds(30)},
        {"the options box", std::chrono::seconds(30)},
        {"the help box", std::chrono::seconds(30)},
        {"the login", std::chrono::seconds(60)},
        {"the member in the player list", std::chrono::seconds(30)},
        {"the member selected", std::chrono::seconds(30)},
        {"the member a friend", std::chrono::seconds(30)},
        {"the legend", std::chrono::seconds(30)},
        {"the chat tab on the member", std::chrono::seconds(30)},
        {"the typed line with its face", std::chrono::seconds(30)},
        {"the member's reply", std::chrono::seconds(60)},
        {"the players tab again", std::chrono::seconds(30)},
        {"ChatNew away from the chat tab", std::chrono::seconds(60)},
        {"the exit question", std::chrono::seconds(30)},
        {"the menu again", std::chrono::seconds(60)},
        {"done", std::chrono::seconds(1)},
    };
    int32_t memberLine = 0;
    uint32_t memberId = 0;
    size_t historyBefore = 0;
    bool heard = false;
    int32_t shownFor = 0;
    int32_t step = ToMenu;
    int32_t waited = 0;
    auto deadline = Clock::now() + stages[ToMenu].limit;
    bool failed = false;
    auto next = [&](int32_t to) {
        step = to;
        waited = 0;
        deadline = Clock::now() + stages[to].limit;
    };
    KLVGame* shown = nullptr;
    // The frame as it stands, then a click that leads to the next step.
    auto shotThenClick = [&](const char* frameName, const ZQPoint& at, int32_t to) {
        GameRoad::SaveFrame(*shown, kTest, frameName);
        GameRoad::Click(at.x, at.y);
        next(to);
    };

    const int status = road.Run(
        [&](GameRoad::Frame& frame) {
            KLVGame& game = frame.game;
            shown = &game;
            ++waited;
            if (Clock::now() > deadline) {
                ADD_FAILURE() << "no " << stages[step].name << " in time; the scene is " << GameRoad::SceneClass(game)
                              << "; the member said:\n"
                              << member->Said();
                GameRoad::SaveFrame(game, kTest, "timed-out");
                failed = true;
                return false;
            }
            auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
            auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
            switch (step) {
            case ToMenu:
                if (!SceneSettled(menu, waited))
                    return true;
                // Online, the last of the modes.
                shotThenClick("1-menu", PlacementCentre(menu->MenuType()->modeButtons[5]), ToLobby);
                return true;
            case ToLobby:
                if (!lobby || lobby->GetOpenDialogCount() == 0)
                    return true;
                next(OptionsBox);
                return true;
            case OptionsBox: {
                // A few frames for the box to draw whole.
                auto* options = TopBox<KLVEntityOptionsScene>(lobby);
                if (!options || waited < 10)
                    return true;
                shotThenClick("2-options-box", PlacementCentre(options->OptionsType()->okButton), HelpBox);
                return true;
            }
            case HelpBox: {
                auto* help = TopBox<KLVEntityHelpScene>(lobby);
                if (!help || waited < 10)
                    return true;
                shotThenClick("3-help-box", PlacementCentre(help->HelpType()->close), LoggedIn);
                return true;
            }
            case LoggedIn: {
                if (!lobby || lobby->GetOpenDialogCount() != 0 || !lobby->LocalPlayerOnline())
                    return true;
                ZQLobbyPlayer* local = lobby->LocalPlayer();
                EXPECT_EQ(local ? local->name : std::string(), "Ada");
                ZQLobby* room = lobby->Room();
                EXPECT_EQ(room ? room->name : std::string(), "Harbour Lights");
                EXPECT_EQ(TextOf(*lobby, KLVLS_LocalPlayerTxt), "Ada");
                shotThenClick("4-logged-in", CentreOf(*lobby, KLVLS_PlayersTab), PlayersTab);
                return true;
            }
            case PlayersTab: {
                // All three players listed: the host's own, the member, A.
                ZQLobbyPlayer* bea = lobby && lobby->Room() ? lobby->Room()->FindPlayerByName("Bea") : nullptr;
                if (!bea || lobby->currentTab != LobbyTab_Players || ListLines(*lobby, KLVLS_PlayerList) < 3)
                    return true;
                memberId = bea->id;
                memberLine = 0;
                next(PickMember);
                return true;
            }
            case PickMember:
                if (!lobby)
                    return true;
                if (lobby->selectedPlayerId == memberId) {
                    const ZQPoint befriend = CentreOf(*lobby, KLVLS_PlayerFriendBtn);
                    GameRoad::Click(befriend.x, befriend.y);
                    next(Befriend);
                    return true;
                }
                // One line after another, a few frames apart, until the
                // member's is the selection.
                if (waited % 8 == 1) {
                    memberLine = (memberLine + 1) % std::max(1, ListLines(*lobby, KLVLS_PlayerList));
                    const ZQPoint line = ListLineCentre(*lobby, KLVLS_PlayerList, memberLine);
                    GameRoad::Click(line.x, line.y);
                }
                return true;
            case Befriend: {
                ZQLobbyPlayer* bea = lobby ? lobby->SelectedPlayer() : nullptr;
                if (!bea || !(bea->permissions & ZQLobbyPlayer::kFriend) || waited < 5)
                    return true;
                // The mouse rests on the marks of the member's line.
                const ZQPoint line = ListLineCentre(*lobby, KLVLS_PlayerList, memberLine);
                GameRoad::PushMouseMove(30, line.y);
                next(Legend);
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
                shotThenClick("5-friend-and-legend", CentreOf(*lobby, KLVLS_PlayerChatBtn), ToChat);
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
                next(Typed);
                return true;
            }
            case Typed:
                if (!lobby || lobby->chatText.size() < 11 || waited < 10)
                    return true;
                EXPECT_EQ(lobby->chatText.substr(0, 10), "Good game ");
                GameRoad::SaveFrame(game, kTest, "6-chat-typed");
                GameRoad::PressKey(SDLK_RETURN);
                next(Reply);
                return true;
            case Reply:
                // The member has the line; its echo comes back as the
                // sender's line and the text under it, after A's own two.
                if (!heard)
                    heard = !member->Take("chat 2 ").empty();
                if (!lobby || !heard || size_t(ListLines(*lobby, KLVLS_ChatHistoryList)) < historyBefore + 4 ||
                    waited < 10)
                    return true;
                shotThenClick("7-chat-reply", CentreOf(*lobby, KLVLS_PlayersTab), Away);
                return true;
            case Away:
                if (!lobby || lobby->currentTab != LobbyTab_Players)
                    return true;
                EXPECT_EQ(lobby->chatNew, 0);
                next(AwayLine);
                return true;
            case AwayLine:
                // The room spaces one member's lines out: the member says it
                // again now and then until it gets through.
                if (lobby && !lobby->chatNew && waited % 120 == 1)
                    member->Send("chat Ada Are you still there?");
                if (!lobby || !lobby->chatNew)
                    return true;
                if (++shownFor < 20)
                    return true;
                EXPECT_TRUE(lobby->Element(KLVLS_ChatNew)->IsVisible());
                shotThenClick("8-chat-new", CentreOf(*lobby, KLVLS_BackBtn), Leave);
                return true;
            case Leave: {
                ZQEntityDialogBox* top = lobby ? lobby->GetTopDialog() : nullptr;
                if (!top || top->GetDialogId() != LobbyDialog_Exit || waited < 10)
                    return true;
                auto* question = dynamic_cast<ZQEntityMessageBox*>(top);
                if (!question || !question->shown[ZQEntityMessageBoxType::YesButton]) {
                    ADD_FAILURE() << "the exit question has no Yes";
                    return false;
                }
                // Just inside the Yes button's corner.
                const ZQPoint origin = question->ClientOrigin();
                const ZQPoint at = question->childPositions[ZQEntityMessageBoxType::YesButton];
                shotThenClick("9-exit-question", {origin.x + at.x + 20, origin.y + at.y + 10}, Menu);
                return true;
            }
            case Menu:
                if (!menu || waited < 10)
                    return true;
                GameRoad::SaveFrame(game, kTest, "10-menu-again");
                next(Done);
                return false;
            default:
                return false;
            }
        },
        "", 1000000);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(step, Done);
}

}  // namespace
