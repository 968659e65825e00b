/*
 * Seats the peers of an online test in a room, takes the game through the menu into the lobby, and
 * finds and clicks things there. SeatRoom runs first: it starts the processes and drives each by
 * sending a command and waiting for the line that answers it, with the room's id and port kept
 * from the host's answer for the joins. RunRoad then calls the test's step, which can hand the
 * first four stages to WayIntoLobby. The free functions and pickers read the scenes' state and
 * turn it into click points, and the pickers are meant to be called again until they return true.
 */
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
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2PacketProcessor.h"
#include "online/LobbySceneTypes.h"
#include "online/rooms/ZQEntityChangeLobbyScene.h"

void OnlineRoad::SetUp()
{
    ASSERT_EQ(::access(KV_BUILD_DIR "/kolvane_peer", X_OK), 0) << "the peer program is not built";
    ASSERT_TRUE(ports.Held());
    road.UseRealClock(true);
}

void OnlineRoad::TearDown()
{
    // A peer that was never started, or that has already ended, is passed over, so this also works
    // after a SetUp that failed halfway.
    const auto stop = [](const std::unique_ptr<PeerProcess>& peer) {
        if (peer && peer->Running()) {
            EXPECT_TRUE(peer->Stop()) << peer->Said();
        }
    };
    // Members quit before the host, so the room is still there while they leave.
    for (const auto& member : members)
        stop(member);
    stop(host);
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
    // The answer has three words: "room", the id and the port. Both are kept as text because they
    // only go back out in join commands.
    const std::vector<std::string> room = Words(host.WaitFor("room "));
    ASSERT_EQ(room.size(), 3u) << host.Said();
    roomId = room[1];
    roomPort = room[2];
    host.Send("login " + login);
    ASSERT_FALSE(host.WaitFor("online ").empty()) << host.Said();
}

void OnlineRoad::JoinAndLogIn(PeerProcess& peer, const std::string& login)
{
    // Needs the id and port that HostRoom stored, so a room must have been opened first.
    peer.Send("join " + roomId + " 127.0.0.1 " + roomPort);
    ASSERT_FALSE(peer.WaitFor("connected").empty()) << peer.Said();
    peer.Send("login " + login);
    ASSERT_FALSE(peer.WaitFor("online ").empty()) << peer.Said();
}

void OnlineRoad::LogInOnce(PeerProcess& a, const std::string& login)
{
    // A fatal assertion only returns from the function it stands in, so each nested call is
    // wrapped to stop this one as well.
    ASSERT_NO_FATAL_FAILURE(WaitReady(a));
    ASSERT_NO_FATAL_FAILURE(JoinAndLogIn(a, login));
    EXPECT_TRUE(a.Stop()) << a.Said();
}

void OnlineRoad::SeatRoom(const std::string& name, const std::vector<std::string>& hostFlags,
                          const std::vector<Member>& seated, const std::function<void()>& afterA)
{
    // Folder 0 is R's, folder 1 is A's and folder 2 + i belongs to member i: with two members the
    // list is r, A's home, b, c.
    std::vector<std::string> folders{homes.Join("r"), HomeOfA()};
    for (size_t i = 0; i < seated.size(); ++i)
        folders.push_back(homes.Join(std::string(1, char('b' + i))));
    // Written before any process starts, so that none comes up without its ports.
    ASSERT_NO_FATAL_FAILURE(WritePortSettings(folders));
    host = StartPeer(folders[0], hostFlags);
    // Held only here, not in members: LogInOnce stops it, and TearDown does not know of it.
    auto a = StartPeerAsA();
    for (size_t i = 0; i < seated.size(); ++i)
        members.push_back(StartPeer(folders[2 + i], seated[i].flags));
    ASSERT_NO_FATAL_FAILURE(WaitReady(*host));
    ASSERT_NO_FATAL_FAILURE(HostRoom(*host, name, "Rex harbour1"));
    ASSERT_NO_FATAL_FAILURE(LogInOnce(*a, "Ada seaside1 remember"));
    if (afterA) {
        ASSERT_NO_FATAL_FAILURE(afterA());
    }
    // One at a time, so the members log in in the order given.
    for (size_t i = 0; i < seated.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(WaitReady(*members[i]));
        ASSERT_NO_FATAL_FAILURE(JoinAndLogIn(*members[i], seated[i].login));
    }
}

std::string OnlineRoad::SeatedSaid() const
{
    std::string said = "R said:\n" + (host ? host->Said() : std::string());
    // Member 0 is B, matching its home folder "b".
    for (size_t i = 0; i < members.size(); ++i)
        said += std::string(1, char('B' + i)) + " said:\n" + members[i]->Said();
    return said;
}

void OnlineRoad::RunRoad(RoadStages& stages, int32_t done, const RoadStages::Said& said, const GameRoad::Step& step)
{
    stages.Run(road, done, step, 3600.0, said);
}

std::vector<RoadStage> OnlineRoad::WayInThen(std::vector<RoadStage> own)
{
    // These four stand in the order of WayIn, so the road's own first stage lands at index 4,
    // which is kInLobby.
    std::vector<RoadStage> stages{
        {"the menu", 60},
        {"the lobby", 30},
        {"the options box", 30},
        {"the help box", 30},
    };
    stages.insert(stages.end(), own.begin(), own.end());
    return stages;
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
    // A stage of the way in returns true even while it is still waiting, so the caller leaves the
    // frame alone; false means the stage is the road's own.
    switch (stages.step) {
    case kToMenu:
        // Online, the last of the modes.
        if (SceneSettled(menu, stages.waited))
            ClickOn(stages, frames.menu, PlacementCentre(menu->MenuType()->modeButtons[5]), kToLobby);
        return true;
    case kToLobby:
        // No click here: the stage ends once the lobby exists and has opened a dialog.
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

bool OnlineRoad::ShortenLinkTimeouts(KLVLobbyCallback* service)
{
    ZQ2::PacketProcessor* packets = service ? service->Packets() : nullptr;
    if (!packets) {
        ADD_FAILURE() << "no connection manager";
        return false;
    }
    // The warning time of 2000 ms stays below the loss time of 6000 ms, so a silent link is warned
    // about before it is dropped.
    packets->SetTimeouts(kShortLinkMs, 2000, 15000, kShortLinkWarningMs);
    return true;
}

ZQPoint MessageButton(const ZQEntityMessageBox& box, int32_t button)
{
    const ZQPoint origin = box.ClientOrigin();
    // Child positions count from the box's client origin: origin (100, 80) and child (30, 40) give
    // a click at (150, 130).
    const ZQPoint at = box.childPositions[size_t(button)];
    return {origin.x + at.x + 20, origin.y + at.y + 10};
}

bool YesOf(ZQEntityDialogBox* box, ZQPoint* at)
{
    // A null box fails the cast too. The point is written only when the result is true.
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
    // A name the room does not know gives null, the same as a player without a matching game.
    const ZQLobbyPlayer* host = room ? room->FindPlayerByName(hostName) : nullptr;
    return host ? GameOf(lobby, host->id, wanted) : nullptr;
}

std::vector<std::string> ListTexts(ZQEntity2DGUIElement* list)
{
    std::vector<std::string> lines;
    if (auto* box = dynamic_cast<ZQEntity2DGUIListBox*>(list))
        for (const ListItem& item : box->Model().Items())
            lines.push_back(item.text);
    return lines;
}

ZQPoint ListLineAt(ZQEntity2DGUIElement* list, int32_t line)
{
    auto* box = dynamic_cast<ZQEntity2DGUIListBox*>(list);
    ZQRect rect;
    list->GetRect(&rect);
    const int32_t pitch = box ? std::max(1, box->Geometry().lineHeight) : 10;
    return {rect.left + 40, rect.top + pitch * line + pitch / 2};
}

bool ClickRoomLine(ZQEntityChangeLobbyScene& list, int32_t line, int32_t waited)
{
    ZQEntity2DGUIElement* rows = list.ListType()->lobbyList->element.get();
    if (line < 0 || size_t(line) >= ListTexts(rows).size()) {
        // Refreshes at waited 299, 599 and so on, which leaves each search time to be answered.
        if (waited % 300 == 299) {
            const ZQPoint refresh = PlacementCentre(list.ListType()->refreshButton);
            GameRoad::Click(refresh.x, refresh.y);
        }
        return false;
    }
    const ZQPoint at = ListLineAt(rows, line);
    GameRoad::Click(at.x, at.y);
    return true;
}

bool ListHas(ZQEntity2DGUIElement* list, const std::string& line)
{
    const std::vector<std::string> lines = ListTexts(list);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool StatusSays(KLVEntityLobbyScene& lobby, const std::string& line)
{
    return ListHas(lobby.Element(KLVLS_StatusList), line);
}

ZQEntityMessageBox* TopMessage(ZQEntity2DScene* scene)
{
    return scene ? dynamic_cast<ZQEntityMessageBox*>(scene->GetTopDialog()) : nullptr;
}

bool NoiseShown(const KLVEntityLobbyScene& lobby)
{
    // The range test relies on the order of the spectate states, with both ends included.
    return lobby.spectateViewOn && lobby.spectateState >= LobbySpectate_LoadingBoards &&
           lobby.spectateState <= LobbySpectate_Watching && lobby.staticAlpha > 0;
}

bool LinePicker::Pick(KLVEntityLobbyScene& lobby, bool selected, int32_t waited)
{
    // Tested before any click, so a selection once reached is not moved on.
    if (selected)
        return true;
    // Clicks at waited 1, 9, 17 and so on, giving the lobby frames in between to take up the
    // selection.
    if (waited % 8 == 1) {
        // The line starts one before the first wanted, so the first step lands on it; three lines
        // go 0, 1, 2, 0. An empty list counts as one line, which avoids a remainder by zero.
        line = (line + 1) % std::max(1, ListLines(lobby, list));
        GameRoad::Click(ListLineCentre(lobby, list, line));
    }
    return false;
}

bool GamePicker::Pick(KLVEntityLobbyScene& lobby, int32_t gameId, int32_t waited)
{
    // The lobby's own selected id decides, not the line clicked, so it does not matter where the
    // game stands in the list.
    return lines.Pick(lobby, lobby.selectedGameId == gameId, waited);
}

bool GamePicker::Joinable(KLVEntityLobbyScene& lobby, int32_t gameId, int32_t waited)
{
    // Once the game is selected the clicking stops, and later calls only wait for the button to be
    // enabled.
    if (!Pick(lobby, gameId, waited))
        return false;
    ZQEntity2DGUIElement* join = lobby.Element(KLVLS_JoinBtn);
    return join && !join->IsDisabled();
}
