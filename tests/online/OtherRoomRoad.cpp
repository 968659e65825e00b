// The first visit to the lobby when the default room's port is held by an
// unrelated game room: the lobby tells the player plainly, in one box, that
// its room was not reached, sends the other room no login at all, and
// offers the room list. The other room is the headless peer program,
// hosting on a port this test picked (never the machine's default port),
// which the game's settings name as its lobby port.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "engine/core/ZQGuid.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbySceneTypes.h"
#include "online/dialogs/KLVEntityChangePlayerScene.h"
#include "online/rooms/GameRoomListEntry.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"
#include "support/FileTestFolder.h"
#include "support/GameRoad.h"
#include "support/LobbyRoadSteps.h"
#include "support/MasterServerFixture.h"
#include "support/OnlineRoad.h"
#include "support/PeerProcess.h"

namespace {

const char* const kTest = "OtherRoomRoad";

class OtherRoomRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        // The room list asks the fixture, never whatever listens on the
        // machine's own master-server port.
        ASSERT_TRUE(services.Start());
        const std::string hostHome = homes.Join("r");
        ASSERT_TRUE(ports.WriteSettings(hostHome));
        host = StartPeer(hostHome, {"--computer"});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*host));
        ASSERT_NO_FATAL_FAILURE(HostRoom(*host, "Stranger Hall", "Rex harbour1"));
        saidBefore = host->Said().size();

        // A's home is empty but for its ports: its default room is on the
        // lobby port, where the stranger's room listens.
        ASSERT_TRUE(ports.WriteSettings(HomeOfA(), uint16_t(std::stoi(roomPort))));
    }

    MasterServerFixture services;
    // What R said before A started.
    size_t saidBefore = 0;
};

TEST_F(OtherRoomRoad, NoLoginGoesToAnotherRoomAndTheRoomListIsOffered)
{
    enum Step { ToMenu, ToLobby, OptionsBox, HelpBox, Notice, RoomList, Done };
    RoadStages stages(kTest, WayInThen({
                                 {"the box saying the room was not reached", 60},
                                 {"the room list", 30},
                                 {"done", 1},
                             }));
    int32_t& step = stages.step;
    int32_t& waited = stages.waited;
    const auto said = [&] {
        return "R said:\n" + host->Said() + "A logged:\n" + FileTestFolder::ReadPath(road.home.LogFile());
    };
    RunRoad(stages, Done, said, [&](GameRoad::Frame& frame) {
        KLVGame& game = frame.game;
        if (KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton())
            service->masterServerPort = services.Port();
        if (auto* early = dynamic_cast<KLVEntityLobbyScene*>(GameRoad::CurrentScene(game)))
            early->newsServerPort = services.Port();
        auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
        auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
        if (WayIntoLobby(stages, menu, lobby, {"01-menu", "02-options-box", "03-help-box"}))
            return true;
        switch (step) {
        case Notice: {
            ZQEntityDialogBox* top = lobby ? lobby->GetTopDialog() : nullptr;
            auto* box = dynamic_cast<ZQEntityMessageBox*>(top);
            if (!box || box->GetDialogId() != LobbyDialog_NoRoom || waited < 10)
                return true;
            // One box, with a title that counts nothing down, that says
            // what happened and asks.
            EXPECT_EQ(lobby->GetOpenDialogCount(), 1);
            EXPECT_EQ(box->GetFrame() ? box->GetFrame()->GetTitle() : "", "Kolvane");
            EXPECT_NE(box->text.find("another game room answers at 127.0.0.1:" + roomPort), std::string::npos)
                << box->text;
            EXPECT_NE(box->text.find("No login was sent."), std::string::npos) << box->text;
            EXPECT_TRUE(box->shown[ZQEntityMessageBoxType::YesButton]);
            // The stranger was reached but heard no name and no
            // password, and the lobby stopped trying it.
            EXPECT_FALSE(host->WaitFor("status Client connected", std::chrono::seconds(10)).empty())
                << host->Said();
            const std::string since = host->Said().substr(saidBefore);
            EXPECT_EQ(since.find("Login"), std::string::npos) << since;
            EXPECT_EQ(since.find("logs in"), std::string::npos) << since;
            KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
            EXPECT_EQ(service ? service->connectionState.GetState() : -1, ZQLobbyCallback::kStopped);
            EXPECT_EQ(lobby->LocalPlayer(), nullptr);
            EXPECT_EQ(lobby->Room() ? lobby->Room()->name : "", "Moravest") << "the stranger's facts were not taken";
            stages.ShotThenClick("04-room-not-reached", MessageButton(*box, ZQEntityMessageBoxType::YesButton),
                                 RoomList);
            return true;
        }
        case RoomList: {
            auto* list = TopBox<ZQEntityChangeLobbyScene>(lobby);
            if (!list || list->searchState != ZQEntityChangeLobbyScene::kIdle || waited < 20)
                return true;
            EXPECT_EQ(lobby->GetOpenDialogCount(), 1);
            return stages.ShotThenEnd("05-room-list", Done);
        }
        default:
            return false;
        }
    });
}

// The room's host says that Ada logs in, in the case of the name it was
// sent (the login box sends it upper-cased, a remembered login as typed).
bool RoomSaysLoggedIn(PeerProcess& room)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
        const std::string line = room.WaitFor("status ", std::chrono::seconds(1));
        if (strncasecmp(line.c_str(), "status Ada logs in", 18) == 0)
            return true;
    }
    return false;
}

// A has logged in to its room Q once and remembers the login. When it comes
// back, a stranger's room S holds Q's port instead: A sends S nothing and
// stops. Then S goes and Q is back at its port: the player's Join on Q's
// row in the room list starts over, and A is logged in again.
class RoomBackRoad : public OnlineRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OnlineRoad::SetUp());
        ASSERT_TRUE(services.Start());
        roomHome = homes.Join("q");
        const std::string strangerHome = homes.Join("s");
        ASSERT_NO_FATAL_FAILURE(WritePortSettings({roomHome, strangerHome}));
        std::unique_ptr<PeerProcess> q = StartPeer(roomHome, {});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*q));
        ASSERT_NO_FATAL_FAILURE(HostRoom(*q, "Lantern Hall", "Rex harbour1"));
        chosenId = roomId;
        chosenPort = roomPort;
        // A's broadcasts go to the room's port, where the room list finds it.
        ASSERT_TRUE(ports.WriteSettings(HomeOfA(), uint16_t(std::stoi(roomPort))));
        ASSERT_NO_FATAL_FAILURE(LogInOnce(*StartPeerAsA(), "Ada seaside1 remember"));
        ASSERT_TRUE(q->Stop()) << q->Said();

        host = StartPeer(strangerHome, {});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*host));
        ASSERT_NO_FATAL_FAILURE(HostRoom(*host, "Stranger Hall", "Sly harbour2"));
        ASSERT_EQ(roomPort, chosenPort) << "the stranger holds the room's port";
        saidBefore = host->Said().size();
    }

    // The stranger's stop and the room's start, each bounded by the peer
    // program's own waits.
    static constexpr double kRestartSeconds = 20 + 3 * 60 + 10;
    // Q again, in its own home: the same room at the same port.
    void BringRoomBack()
    {
        ASSERT_TRUE(host->Stop()) << host->Said();
        strangerSaid = host->Said().substr(saidBefore);
        host = StartPeer(roomHome, {});
        ASSERT_NO_FATAL_FAILURE(WaitReady(*host));
        host->Send("room-id " + chosenId + " Lantern Hall");
        const std::string room = host->WaitFor("room ");
        ASSERT_EQ(room, "room " + chosenId + " " + chosenPort) << host->Said();
    }

    // What a step of the road sees, once the lobby is reached.
    struct Seen {
        KLVEntityLobbyScene* lobby;
        KLVLobbyCallback* service;
        int32_t step;
        int32_t waited;
    };
    // What sets one way back apart from the other besides its own steps.
    struct WayBack {
        WayInFrames frames;
        // The box saying the room was not reached: its frame, and the
        // button that closes it.
        const char* noticeFrame;
        int32_t closeWith;
        // The stage where A is back in Q, and its frame; the road is done
        // at the stage after it.
        int32_t backIn;
        const char* backFrame;
    };
    // The road every way back takes: into the lobby, where A meets S and
    // stops; at kInLobby the box saying the room was not reached; then the
    // way's own steps, which bring Q back (RoomBackWhileStopped) and take
    // the player's way in again, until A is back in Q.
    void RunBackRoad(RoadStages& stages, const WayBack& back, const std::function<bool(Seen&)>& own)
    {
        const auto said = [&] {
            return "S said:\n" + strangerSaid + "Q said:\n" + host->Said() + "A logged:\n" +
                   FileTestFolder::ReadPath(road.home.LogFile());
        };
        RunRoad(stages, back.backIn + 1, said, [&](GameRoad::Frame& frame) {
            KLVGame& game = frame.game;
            KLVLobbyCallback* service = KLVLobbyCallback::GetSingleton();
            if (service)
                service->masterServerPort = services.Port();
            if (auto* early = dynamic_cast<KLVEntityLobbyScene*>(GameRoad::CurrentScene(game)))
                early->newsServerPort = services.Port();
            auto* menu = GameRoad::Showing<KLVEntityMenuScene>(game);
            auto* lobby = GameRoad::Showing<KLVEntityLobbyScene>(game);
            if (WayIntoLobby(stages, menu, lobby, back.frames))
                return true;
            if (stages.step == kInLobby) {
                auto* box = dynamic_cast<ZQEntityMessageBox*>(lobby ? lobby->GetTopDialog() : nullptr);
                if (!box || box->GetDialogId() != LobbyDialog_NoRoom || stages.waited < 10)
                    return true;
                EXPECT_NE(box->text.find("another game room answers at 127.0.0.1:" + chosenPort), std::string::npos)
                    << box->text;
                EXPECT_EQ(service ? service->connectionState.GetState() : -1, ZQLobbyCallback::kStopped);
                stages.ShotThenClick(back.noticeFrame, MessageButton(*box, back.closeWith), kInLobby + 1);
                return true;
            }
            if (stages.step == back.backIn) {
                if (!lobby || !service || service->connectionState.GetState() != ZQLobbyCallback::kLoggedIn ||
                    !lobby->LocalPlayer() || stages.waited < 20)
                    return true;
                const std::string name = lobby->LocalPlayer()->name;
                EXPECT_EQ(strcasecmp(name.c_str(), "Ada"), 0) << name;
                EXPECT_EQ(lobby->Room() ? GuidToText(lobby->Room()->roomId) : "", chosenId);
                EXPECT_TRUE(RoomSaysLoggedIn(*host)) << said();
                return stages.ShotThenEnd(back.backFrame, back.backIn + 1);
            }
            Seen seen{lobby, service, stages.step, stages.waited};
            return own(seen);
        });
    }
    // Q back while A stands stopped, and S heard no login: nothing is
    // tried while Q comes back, the tries stopped for good.
    void RoomBackWhileStopped(KLVLobbyCallback* service)
    {
        EXPECT_NO_FATAL_FAILURE(BringRoomBack());
        EXPECT_EQ(strangerSaid.find("Login"), std::string::npos) << strangerSaid;
        EXPECT_EQ(strangerSaid.find("logs in"), std::string::npos) << strangerSaid;
        EXPECT_EQ(service ? service->connectionState.GetState() : -1, ZQLobbyCallback::kStopped);
    }

    MasterServerFixture services;
    std::string roomHome, chosenId, chosenPort, strangerSaid;
    size_t saidBefore = 0;
};

TEST_F(RoomBackRoad, AMemberThatMetAnotherRoomGetsBackInWhenThePlayerJoinsItsRoomAgain)
{
    enum Step { Notice = kInLobby, RoomList, Restarted, RoomBack, RoomPicked, BackIn, Done };
    RoadStages stages("RoomBackRoad", WayInThen({
                                          {"the box saying the room was not reached", 60},
                                          {"the room list", 30},
                                          // Stopping S and starting Q again, in one frame.
                                          {"the room back at its port", kRestartSeconds},
                                          {"the room's row", 60},
                                          {"the row picked", 30},
                                          {"logged in again", 60},
                                          {"done", 1},
                                      }));
    const WayBack back{{"01-menu", "02-options-box", "03-help-box"},
                       "04-room-not-reached",
                       ZQEntityMessageBoxType::YesButton,
                       BackIn,
                       "07-back-in"};
    RunBackRoad(stages, back, [&](Seen& seen) {
                    auto* list = TopBox<ZQEntityChangeLobbyScene>(seen.lobby);
                    switch (seen.step) {
                    case RoomList:
                        // The list stays open while the room comes back.
                        if (!list || list->searchState != ZQEntityChangeLobbyScene::kIdle || seen.waited < 20)
                            return true;
                        RoomBackWhileStopped(seen.service);
                        stages.Next(Restarted);
                        return true;
                    case Restarted:
                        if (!list)
                            return true;
                        stages.ShotThenClick("05-room-list", PlacementCentre(list->ListType()->refreshButton),
                                             RoomBack);
                        return true;
                    case RoomBack: {
                        if (!list || list->searchState != ZQEntityChangeLobbyScene::kIdle || seen.waited < 10)
                            return true;
                        int32_t line = -1;
                        for (size_t i = 0; i < list->rooms.size(); ++i)
                            if (GuidToText(list->rooms[i]->roomId) == chosenId)
                                line = int32_t(i);
                        if (ClickRoomLine(*list, line, seen.waited))
                            stages.Next(RoomPicked);
                        return true;
                    }
                    case RoomPicked: {
                        const GameRoomListEntry* row = list ? list->Selected() : nullptr;
                        if (!row || GuidToText(row->roomId) != chosenId || seen.waited < 10)
                            return true;
                        stages.ShotThenClick("06-room-back", PlacementCentre(list->ListType()->okButton), BackIn);
                        return true;
                    }
                    default:
                        return false;
                    }
                });
}

// The same, by the Login button instead: the player's Log In in the login
// box starts over and logs the remembered player in.
TEST_F(RoomBackRoad, AMemberThatMetAnotherRoomGetsBackInWhenThePlayerLogsInAgain)
{
    enum Step { Notice = kInLobby, NoticeClosed, Restarted, LoginBox, BackIn, Done };
    RoadStages stages("RoomBackLoginRoad", WayInThen({
                                               {"the box saying the room was not reached", 60},
                                               {"the box closed", 30},
                                               {"the room back at its port", kRestartSeconds},
                                               {"the login box", 30},
                                               {"logged in again", 60},
                                               {"done", 1},
                                           }));
    const WayBack back{{nullptr, nullptr, nullptr}, "01-room-not-reached", ZQEntityMessageBoxType::NoButton, BackIn,
                       "04-back-in"};
    RunBackRoad(stages, back, [&](Seen& seen) {
                    switch (seen.step) {
                    case NoticeClosed:
                        if (!seen.lobby || seen.lobby->GetOpenDialogCount() != 0 || seen.waited < 10)
                            return true;
                        RoomBackWhileStopped(seen.service);
                        stages.Next(Restarted);
                        return true;
                    case Restarted:
                        if (!seen.lobby)
                            return true;
                        stages.ShotThenClick("02-stopped", CentreOf(*seen.lobby, KLVLS_LocalPlayerBtn), LoginBox);
                        return true;
                    case LoginBox: {
                        auto* change = TopBox<KLVEntityChangePlayerScene>(seen.lobby);
                        if (!change || seen.waited < 10)
                            return true;
                        EXPECT_EQ(change->entries.size(), 1u) << "the remembered login";
                        stages.ShotThenClick("03-login-box", PlacementCentre(change->ChangeType()->okButton),
                                             BackIn);
                        return true;
                    }
                    default:
                        return false;
                    }
                });
}

}  // namespace
