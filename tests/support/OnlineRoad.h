// The fixture every online road stands on: the game A in this process,
// headless peers beside it in processes of their own, a block of ports and
// home folders of the test's own, and the scene helpers the roads share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/dialogs/ZQEntityMessageBox.h"
#include "lobby/room/ZQLobbyGame.h"
#include "online/KLVEntityLobbyScene.h"
#include "support/FileTestFolder.h"
#include "support/GameRoad.h"
#include "support/LobbyRoadSteps.h"
#include "support/PeerProcess.h"
#include "support/RoadStages.h"
#include "support/TestPorts.h"

class KLVEntityMenuScene;
class KLVLobbyCallback;
class ZQEntityChangeLobbyScene;

class OnlineRoad : public ::testing::Test {
protected:
    // The peer program is built and the block of ports held; A runs on the
    // real clock, as the peers do. A road's own SetUp calls it first, under
    // ASSERT_NO_FATAL_FAILURE.
    void SetUp() override;
    // Each peer of the room that was not killed on the road quits by itself
    // with status 0: a fault of any, there or before, shows in its status.
    void TearDown() override;

    // The block's ports in the settings of each of these homes.
    void WritePortSettings(const std::vector<std::string>& homeFolders) const;

    // A's home folder: its settings, its logins, its copies of room files.
    std::string HomeOfA() const { return road.home.Folder().Path(); }

    // A peer, started; the caller waits for its "ready" (WaitReady).
    static std::unique_ptr<PeerProcess> StartPeer(const std::string& home, std::vector<std::string> flags,
                                                  const std::string& homeDir = "");
    // A as a headless peer over A's own home, before the road: what it
    // logs in as and keeps is the game's when the road starts.
    std::unique_ptr<PeerProcess> StartPeerAsA() const;
    static void WaitReady(PeerProcess& peer);

    // The host, ready, opens the room of that name, which roomId and
    // roomPort then name, and its own player logs in there ("Name password").
    void HostRoom(PeerProcess& host, const std::string& name, const std::string& login);
    // The peer, ready, joins the room by its id and port and logs in.
    void JoinAndLogIn(PeerProcess& peer, const std::string& login);
    // A, once before the road: ready, in the room, logged in, and gone.
    void LogInOnce(PeerProcess& a, const std::string& login);

    // The room most roads play in: R (home "r") hosts it as Rex, A logs in
    // there once before the road and is remembered, then each member (homes
    // "b", "c", ...) joins and logs in. Every program starts at once and is
    // waited for when it is needed; afterA runs once A has gone.
    struct Member {
        std::vector<std::string> flags;
        std::string login;
    };
    void SeatRoom(const std::string& name, const std::vector<std::string>& hostFlags,
                  const std::vector<Member>& seated, const std::function<void()>& afterA = {});
    // What R and each member said, for a failure's message.
    std::string SeatedSaid() const;

    // The road's steps in the game until it ends, each after its stage's
    // deadline (said tells what the peers said); the game quits with status
    // 0, no stage timed out and the road ended at its last stage.
    void RunRoad(RoadStages& stages, int32_t done, const RoadStages::Said& said, const GameRoad::Step& step);

    // The way into the lobby every road takes, its first four stages: the
    // menu settled, its Online button, the first visit's options box and
    // help box closed after a few frames; then the fifth stage. Each frame
    // name saves that stage's frame before its click; null saves none.
    // True when the stage was one of those four.
    struct WayInFrames {
        const char* menu;
        const char* options;
        const char* help;
    };
    // The game hears a silent link as lost after kShortLinkMs, not after the
    // usual 30 s, so that a road waits seconds for each loss; false, with a
    // failure, when the lobby has no connection manager.
    static constexpr uint32_t kShortLinkMs = 6000, kShortLinkWarningMs = 2000;
    static bool ShortenLinkTimeouts(KLVLobbyCallback* service);

    enum WayIn : int32_t { kToMenu, kToLobby, kOptionsBox, kHelpBox, kInLobby };
    // The way in's stages, then the road's own.
    static std::vector<RoadStage> WayInThen(std::vector<RoadStage> own);
    static bool WayIntoLobby(RoadStages& stages, KLVEntityMenuScene* menu, KLVEntityLobbyScene* lobby,
                             const WayInFrames& frames);

    TestPorts ports;
    // The peers' homes, a folder each.
    FileTestFolder homes;
    GameRoad road;
    // The room HostRoom opened.
    std::string roomId, roomPort;
    // The room's host and its members, as HostRoom and SeatRoom start them.
    std::unique_ptr<PeerProcess> host;
    std::vector<std::unique_ptr<PeerProcess>> members;
};

// Just inside the corner of a message box's button, where a click takes it.
ZQPoint MessageButton(const ZQEntityMessageBox& box, int32_t button);
inline ZQPoint OkOf(const ZQEntityMessageBox& box) { return MessageButton(box, ZQEntityMessageBoxType::OKButton); }
// The Yes of the box, when it is a message box that shows one.
bool YesOf(ZQEntityDialogBox* box, ZQPoint* at);

inline bool Offered(int32_t state) { return state == ZQLobbyGame::kWaiting; }
// Played, or between two of its boards.
inline bool InPlay(int32_t state)
{
    return state == ZQLobbyGame::kPlaying || state == ZQLobbyGame::kPlayingToo || state == ZQLobbyGame::kLevelChange;
}
// The room's newest game that player hosts in such a state, or null.
ZQLobbyGame* GameOf(KLVEntityLobbyScene* lobby, uint32_t hostId, bool (*wanted)(int32_t));
ZQLobbyGame* GameOf(KLVEntityLobbyScene* lobby, const char* hostName, bool (*wanted)(int32_t));

// A list box's lines, as it holds them; none when it is no list box.
std::vector<std::string> ListTexts(ZQEntity2DGUIElement* list);
// The middle of a list box's line on the screen, at the box's own line
// height.
ZQPoint ListLineAt(ZQEntity2DGUIElement* list, int32_t line);
// The room list's step onto a room's row: true, with a click on that line
// of the list (-1 while the room is not listed). A list without it is asked
// again now and then: a room's answer to the search can come too soon
// after the room opened, and the list shows only what was answered.
bool ClickRoomLine(ZQEntityChangeLobbyScene& list, int32_t line, int32_t waited);
// A list box (the status list, a match's chat history) shows that line.
bool ListHas(ZQEntity2DGUIElement* list, const std::string& line);
// The lobby's status list shows that line.
bool StatusSays(KLVEntityLobbyScene& lobby, const std::string& line);
// The top box, when it is a message box.
ZQEntityMessageBox* TopMessage(ZQEntity2DScene* scene);

// The noise over the preview as the scene draws it.
bool NoiseShown(const KLVEntityLobbyScene& lobby);

// One line of a lobby list after another, a few frames apart (waited
// counts them), from the first line given, until the line wanted is the
// selection.
class LinePicker {
public:
    explicit LinePicker(int32_t list, int32_t first = 0) : list(list), line(first - 1) {}
    // True once selected holds; until then the next line is clicked now and then.
    bool Pick(KLVEntityLobbyScene& lobby, bool selected, int32_t waited);
    // The line clicked last.
    int32_t Line() const { return line; }

private:
    int32_t list;
    int32_t line;
};

// The games list's picker: until that game is the selection.
class GamePicker {
public:
    bool Pick(KLVEntityLobbyScene& lobby, int32_t gameId, int32_t waited);
    // Pick, and true once the lobby's Join may be clicked on that game.
    bool Joinable(KLVEntityLobbyScene& lobby, int32_t gameId, int32_t waited);

private:
    LinePicker lines{KLVLS_GamesList};
};
