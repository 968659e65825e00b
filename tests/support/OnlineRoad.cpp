#include "support/OnlineRoad.h"

#include <unistd.h>

#include <algorithm>

#include "../app/MenuTestSteps.h"
#include "app/scenes/KLVEntityHelpScene.h"
#include "app/scenes/menu/KLVEntityMenuScene.h"
#include "app/scenes/menu/KLVEntityOptionsScene.h"
#include "gui/widgets/ZQEntity2DGUIListBox.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "online/LobbySceneTypes.h"

void OnlineRoad::SetUp()
{
    ASSERT_EQ(::access(KV_BUILD_DIR "/kolvane_peer", X_OK), 0) << "the peer program is not built";
    ASSERT_TRUE(ports.Held());
    road.UseRealClock(true);
}

void OnlineRoad::WritePortSettings(const std::vector<std::string>& homeFolders) const
{
    for (const std::string& home : homeFolders)
        ASSERT_TRUE(ports.WriteSettings(home)) << home;
}

std::unique_ptr<PeerProcess> OnlineRoad::StartPeer(const std::string& home, std::vector<std::string> flags,
                                                   const std::string& homeDir)
{
    return std::make_unique<PeerProcess>(home, std::move(flags), homeDir);
}

std::unique_ptr<PeerProcess> OnlineRoad::StartPeerAsA() const
{
    return StartPeer(HomeOfA(), {}, road.home.Folder().Join("home"));
}

void OnlineRoad::WaitReady(PeerProcess& peer)
{
    ASSERT_TRUE(peer.Running());
    ASSERT_FALSE(peer.WaitFor("ready").empty()) << peer.Said();
}

void OnlineRoad::HostRoom(PeerProcess& host, const std::string& name, const std::string& login)
{
    host.Send("room " + name);
    const std::vector<std::string> room = Words(host.WaitFor("room "));
    ASSERT_EQ(room.size(), 3u) << host.Said();
    roomId = room[1];
    roomPort = room[2];
    host.Send("login " + login);
    ASSERT_FALSE(host.WaitFor("online ").empty()) << host.Said();
}

void OnlineRoad::JoinAndLogIn(PeerProcess& peer, const std::string& login)
{
    peer.Send("join " + roomId + " 127.0.0.1 " + roomPort);
    ASSERT_FALSE(peer.WaitFor("connected").empty()) << peer.Said();
    peer.Send("login " + login);
    ASSERT_FALSE(peer.WaitFor("online ").empty()) << peer.Said();
}

void OnlineRoad::LogInOnce(PeerProcess& a, const std::string& login)
{
    ASSERT_NO_FATAL_FAILURE(WaitReady(a));
    ASSERT_NO_FATAL_FAILURE(JoinAndLogIn(a, login));
    EXPECT_TRUE(a.Stop()) << a.Said();
}

void OnlineRoad::RunRoad(RoadStages& stages, int32_t done, const GameRoad::Step& step)
{
    const int status = road.Run(step, "", 3600.0);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(stages.failed);
    EXPECT_EQ(stages.step, done);
}

namespace {

// A stage's click: the frame first when it has a name.
void ClickOn(RoadStages& stages, const char* frameName, const ZQPoint& at, int32_t to)
{
    if (frameName) {
        stages.ShotThenClick(frameName, at, to);
        return;
    }
    GameRoad::Click(at.x, at.y);
    stages.Next(to);
}

}  // namespace

bool OnlineRoad::WayIntoLobby(RoadStages& stages, KLVEntityMenuScene* menu, KLVEntityLobbyScene* lobby,
                              const WayInFrames& frames)
{
    switch (stages.step) {
    case kToMenu:
        // Online, the last of the modes.
        if (SceneSettled(menu, stages.waited))
            ClickOn(stages, frames.menu, PlacementCentre(menu->MenuType()->modeButtons[5]), kToLobby);
        return true;
    case kToLobby:
        if (lobby && lobby->GetOpenDialogCount() != 0)
            stages.Next(kOptionsBox);
        return true;
    case kOptionsBox:
        // A few frames for the box to draw whole.
        if (auto* options = TopBox<KLVEntityOptionsScene>(lobby); options && stages.waited >= 10)
            ClickOn(stages, frames.options, PlacementCentre(options->OptionsType()->okButton), kHelpBox);
        return true;
    case kHelpBox:
        if (auto* help = TopBox<KLVEntityHelpScene>(lobby); help && stages.waited >= 10)
            ClickOn(stages, frames.help, PlacementCentre(help->HelpType()->close), kInLobby);
        return true;
    default:
        return false;
    }
}

ZQPoint MessageButton(const ZQEntityMessageBox& box, int32_t button)
{
    const ZQPoint origin = box.ClientOrigin();
    const ZQPoint at = box.childPositions[size_t(button)];
    return {origin.x + at.x + 20, origin.y + at.y + 10};
}

bool YesOf(ZQEntityDialogBox* box, ZQPoint* at)
{
    auto* question = dynamic_cast<ZQEntityMessageBox*>(box);
    if (!question || !question->shown[ZQEntityMessageBoxType::YesButton])
        return false;
    *at = MessageButton(*question, ZQEntityMessageBoxType::YesButton);
    return true;
}

ZQLobbyGame* GameOf(KLVEntityLobbyScene* lobby, uint32_t hostId, bool (*wanted)(int32_t))
{
    ZQLobby* room = lobby ? lobby->Room() : nullptr;
    ZQLobbyGame* found = nullptr;
    if (room)
        for (const auto& game : room->games)
            if (game->hostPlayerId == int32_t(hostId) && wanted(game->state) &&
                (!found || game->gameId > found->gameId))
                found = game.get();
    return found;
}

ZQLobbyGame* GameOf(KLVEntityLobbyScene* lobby, const char* hostName, bool (*wanted)(int32_t))
{
    ZQLobby* room = lobby ? lobby->Room() : nullptr;
    const ZQLobbyPlayer* host = room ? room->FindPlayerByName(hostName) : nullptr;
    return host ? GameOf(lobby, host->id, wanted) : nullptr;
}

bool ListHas(ZQEntity2DGUIElement* list, const std::string& line)
{
    auto* box = dynamic_cast<ZQEntity2DGUIListBox*>(list);
    if (!box)
        return false;
    const auto& items = box->Model().Items();
    return std::any_of(items.begin(), items.end(), [&](const ListItem& item) { return item.text == line; });
}

bool NoiseShown(const KLVEntityLobbyScene& lobby)
{
    return lobby.spectateViewOn && lobby.spectateState >= LobbySpectate_LoadingBoards &&
           lobby.spectateState <= LobbySpectate_Watching && lobby.staticAlpha > 0;
}

bool GamePicker::Pick(KLVEntityLobbyScene& lobby, int32_t gameId, int32_t waited)
{
    if (lobby.selectedGameId == gameId)
        return true;
    if (waited % 8 == 1) {
        line = (line + 1) % std::max(1, ListLines(lobby, KLVLS_GamesList));
        const ZQPoint at = ListLineCentre(lobby, KLVLS_GamesList, line);
        GameRoad::Click(at.x, at.y);
    }
    return false;
}
