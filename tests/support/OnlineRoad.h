// The fixture every online road stands on: the game A in this process,
// headless peers beside it in processes of their own, a block of ports and
// home folders of the test's own, and the scene helpers the roads share.
#pragma once

#include <cstdint>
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
#include "support/TestPorts.h"

class KLVEntityMenuScene;

class OnlineRoad : public ::testing::Test {
protected:
    // The peer program is built and the block of ports held; A runs on the
    // real clock, as the peers do. A road's own SetUp calls it first, under
    // ASSERT_NO_FATAL_FAILURE.
    void SetUp() override;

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

    // The road's steps in the game until it ends; the game quits with
    // status 0, no stage timed out and the road ended at its last stage.
    void RunRoad(RoadStages& stages, int32_t done, const GameRoad::Step& step);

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
    enum WayIn : int32_t { kToMenu, kToLobby, kOptionsBox, kHelpBox, kInLobby };
    static bool WayIntoLobby(RoadStages& stages, KLVEntityMenuScene* menu, KLVEntityLobbyScene* lobby,
                             const WayInFrames& frames);

    TestPorts ports;
    // The peers' homes, a folder each.
    FileTestFolder homes;
    GameRoad road;
    // The room HostRoom opened.
    std::string roomId, roomPort;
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

// A list box (the status list, a match's chat history) shows that line.
bool ListHas(ZQEntity2DGUIElement* list, const std::string& line);

// The noise over the preview as the scene draws it.
bool NoiseShown(const KLVEntityLobbyScene& lobby);

// One games line after another, a few frames apart (waited counts them),
// until that game is the selection; true once it is.
class GamePicker {
public:
    bool Pick(KLVEntityLobbyScene& lobby, int32_t gameId, int32_t waited);

private:
    int32_t line = -1;
};
