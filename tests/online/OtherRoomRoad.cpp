// The first visit to the lobby when the default room's port is held by an
// unrelated game room: the lobby tells the player plainly, in one box, that
// its room was not reached, sends the other room no login at all, and
// offers the room list. The other room is the headless peer program,
// hosting on a port this test picked (never the machine's default port),
// which the game's settings name as its lobby port.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../app/MenuTestSteps.h"
#include "app/KLVGame.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "gui/dialogs/ZQEntityDialogFrame.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "online/KLVEntityLobbyScene.h"
#include "online/LobbySceneTypes.h"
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

}  // namespace
