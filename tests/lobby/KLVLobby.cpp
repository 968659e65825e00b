/*
 * Tests how a game room numbers, prunes, sorts and removes its games, and how it keeps its log.
 * The fixture supplies temporary folders, a settings store and a lobby callback that records
 * requests instead of carrying them out. A room gets a pointer to that callback and consults its
 * currentGame and onlineScene before dropping a game, so tests steer the room by setting those
 * fields. Both are borrowed pointers to objects local to a test, so they are cleared before those
 * objects go away.
 */
#include "lobby/room/KLVLobby.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQGame.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/BoardWorld.h"
#include "support/TestHomeFolders.h"

namespace {

// A lobby callback that notes the games it is asked to end.
class EndRecordingLobby : public KLVLobbyCallback {
public:
    struct Ended {
        uint32_t player;
        int32_t game, reason;
    };
    void EndGame(uint32_t playerId, int32_t gameId, int32_t reason) override {
        // Recorded before the hook runs, so the entry exists even when the hook calls back into
        // the room. The base method is not called, so the match itself is left as it was.
        ended.push_back({playerId, gameId, reason});
        if (onEnd) onEnd(gameId);
    }
    std::vector<Ended> ended;
    std::function<void(int32_t)> onEnd;
};

// Stands in for the screen that shows a game. ForgetGame clears the pointer, which lets a test see
// that the room told the scene to let go before the game was deleted.
class TestScene : public KLVOnlineScene {
public:
    TestScene(uint32_t k, ZQLobbyGame* g) : kind(k), game(g) {}
    uint32_t OnlineKind() const override { return kind; }
    ZQLobbyGame* OnlineGame() const override { return game; }
    void ForgetGame() override { game = nullptr; }
    uint32_t kind;
    ZQLobbyGame* game;
};

// Keeps each scene change as one "type,definition,transition" string and switches nothing.
class SceneRequests : public ZQGame {
public:
    void Init() override {}
    void Update(ZQEventQueue&) override {}
    void ChangeScene(const std::string& type, const std::string& definition, int32_t transition) override {
        requests.push_back(type + "," + definition + "," + std::to_string(transition));
    }
    std::vector<std::string> requests;
};

class GameRoom : public testing::Test {
protected:
    // The settings are published once the members exist and withdrawn in the destructor body,
    // before the members are destroyed, so the singleton never points at a dead store.
    GameRoom() { ZQSettingsManager::SetSingleton(&settings); }
    ~GameRoom() override { ZQSettingsManager::SetSingleton(nullptr); }

    std::unique_ptr<KLVLobby> MakeRoom() {
        // Rooms made in the same test share the folder, the key files and the settings, which is
        // how a later room finds the game id an earlier one stored.
        auto room = std::make_unique<KLVLobby>(&lobby);
        room->SetFolder(home.Folder().Join("rooms"));
        home.Folder().MakeFolder("rooms");
        room->SetKeyFiles(home.Folder().Join("secret.key"), home.Folder().Join("installation.key"));
        return room;
    }

    std::optional<int32_t> StoredLastGameId() {
        // The store is opened and closed around the read, so nothing stays open between the room's
        // own accesses. A missing value comes back as nullopt, distinct from a stored 0.
        int32_t value = 0;
        settings.OpenDefault();
        const bool found = settings.GetInt("LastGameID", &value);
        settings.Close();
        return found ? std::optional<int32_t>(value) : std::nullopt;
    }
    void StoreLastGameId(int32_t value) {
        settings.OpenDefault();
        settings.SetInt("LastGameID", value);
        settings.Close();
    }

    // A game of the room with the given id and state, hosted by host.
    ZQLobbyGame* Listed(KLVLobby& room, int32_t id, int32_t state, KLVPlayer* host = nullptr) {
        // Puts the game straight into the list without AddNewGame, so no id is drawn and nothing
        // is pruned. The room owns the game; the returned pointer is valid until the room gives it
        // up.
        auto game = std::make_unique<ZQLobbyGame>();
        game->gameId = id;
        game->state = state;
        game->hostPlayer = host;
        ZQLobbyGame* listed = game.get();
        room.games.push_back(std::move(game));
        return listed;
    }

    static std::vector<int32_t> Ids(const KLVLobby& room) {
        std::vector<int32_t> ids;
        for (const auto& g : room.games) ids.push_back(g->gameId);
        return ids;
    }

    TestHomeFolders home;
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    EndRecordingLobby lobby;
};

}  // namespace

TEST_F(GameRoom, LastGameIdStartsTheGameIds) {
    struct Case {
        std::optional<int32_t> stored;
        int32_t firstId;
    };
    // The stored number is the next id to hand out: with 41 stored, the new game gets 41 and 42 is
    // written back. Missing, zero, negative and too large values start at 1.
    const Case cases[] = {{std::nullopt, 1}, {0, 1}, {1, 1}, {41, 41}, {-5, 1}, {0x7FFFFFFF, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(-999));
        // The missing value comes first, before anything was stored.
        if (c.stored) StoreLastGameId(*c.stored);
        auto room = MakeRoom();
        room->AddNewGame(std::make_unique<ZQLobbyGame>());
        EXPECT_EQ(room->games.back()->gameId, c.firstId);
        EXPECT_EQ(StoredLastGameId(), c.firstId + 1);
    }
    // Ids wrap to 1 after the largest.
    StoreLastGameId(ZQLobby::kMaxGameId);
    auto room = MakeRoom();
    room->AddNewGame(std::make_unique<ZQLobbyGame>());
    room->AddNewGame(std::make_unique<ZQLobbyGame>());
    EXPECT_EQ(Ids(*room), (std::vector<int32_t>{ZQLobby::kMaxGameId, 1}));
}

TEST_F(GameRoom, AddingAGamePrunesEndedAndAbandonedGames) {
    KLVPlayer offline, online;
    online.status = ZQLobbyPlayer::kOnline;
    for (bool inUse : {false, true}) {
        SCOPED_TRACE(inUse);
        auto room = MakeRoom();
        for (int32_t id = 1; id <= 6; ++id) Listed(*room, id, ZQLobbyGame::kEnded);
        ZQLobbyGame* abandoned = Listed(*room, 7, ZQLobbyGame::kWaiting, &offline);
        Listed(*room, 8, ZQLobbyGame::kWaiting, &online);
        std::unique_ptr<TestScene> scene;
        if (inUse) {
            // The current game and the game the scene shows stay.
            lobby.currentGame = room->FindGame(1);
            scene = std::make_unique<TestScene>(KLVOnlineScene::kLobbyScene, abandoned);
            lobby.onlineScene = scene.get();
        }
        // Set by hand because the listed games did not draw their ids from the room; the added
        // game thus becomes 9.
        room->nextGameId = 9;
        room->AddNewGame(std::make_unique<ZQLobbyGame>());
        // Pruning keeps the five newest ended games, so 1 goes, and drops 7, whose host is
        // offline. In use, 1 and 7 both stay, even though that leaves six ended games. The new
        // game is appended after the sorted rest. Two removals count as one list change, and the
        // addition alone counts as none.
        if (inUse)
            EXPECT_EQ(Ids(*room), (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2, 1, 9}));
        else
            EXPECT_EQ(Ids(*room), (std::vector<int32_t>{8, 6, 5, 4, 3, 2, 9}));
        EXPECT_EQ(room->gameListChanges, inUse ? 0u : 1u);
        EXPECT_EQ(room->playerListChanges, inUse ? 0u : 1u);
        // The callback outlives this pass, but the room and the scene do not, so its pointers to
        // them are cleared first.
        lobby.currentGame = nullptr;
        lobby.onlineScene = nullptr;
    }
}

TEST_F(GameRoom, SortGamesPutsWaitingFirstAndEndedLast) {
    auto room = MakeRoom();
    for (auto [id, state] : {std::pair{10, 2}, {11, 5}, {12, 0}, {13, 3}, {14, 0}}) Listed(*room, id, state);
    // Within a group the higher id comes first, so 14 precedes 12. States 2 and 3 land between the
    // waiting and the ended games.
    room->SortGames();
    EXPECT_EQ(Ids(*room), (std::vector<int32_t>{14, 12, 13, 10, 11}));
}

TEST_F(GameRoom, RemovingThePlayedGameEndsItAndReturnsToTheLobby) {
    SceneRequests program;
    ZQSingleton<ZQGame> published(&program);
    auto room = MakeRoom();
    room->logOn = 1;
    KLVPlayer host, opponent;
    host.id = 4;
    opponent.id = 5;
    ZQLobbyGame* played = Listed(*room, 3, ZQLobbyGame::kPlaying, &host);
    played->opponentPlayer = &opponent;
    host.hostedGame = played;
    opponent.hostedGame = played;
    Listed(*room, 6, ZQLobbyGame::kPlaying);
    TestScene scene(KLVOnlineScene::kGameScene, played);
    lobby.onlineScene = &scene;
    lobby.localPlayerId = 4;
    // Ending the game may remove games again: each is deleted once.
    lobby.onEnd = [&](int32_t gameId) {
        // The game must already be out of the list when EndGame is called. A nested RemoveGame
        // then finds nothing, and the game keeps a single owner.
        EXPECT_EQ(room->RemoveGame(gameId), nullptr);
        room->RemoveFinishedGames();
    };

    std::unique_ptr<ZQLobbyGame> removed = room->RemoveGame(3);
    // Ownership passes to the caller, so the game is still alive here and the pointers can be
    // compared.
    EXPECT_EQ(removed.get(), played);
    EXPECT_EQ(Ids(*room), (std::vector<int32_t>{6}));
    ASSERT_EQ(lobby.ended.size(), 1u);
    EXPECT_EQ(lobby.ended[0].player, 4u);
    EXPECT_EQ(lobby.ended[0].game, 3);
    EXPECT_EQ(lobby.ended[0].reason, 1);
    EXPECT_EQ(scene.game, nullptr);
    EXPECT_EQ(program.requests, (std::vector<std::string>{"KLVLobbyScene,KLVLobbyScene,3"}));
    // The players outlive the game, so their pointers back to it have to be cleared.
    EXPECT_EQ(host.hostedGame, nullptr);
    EXPECT_EQ(opponent.hostedGame, nullptr);
    const std::string log = home.Folder().Read("rooms/" + GuidToText(room->roomId) + ".log");
    EXPECT_NE(log.find("Cleaning up host paddle before delete (GameID: 3, HostID: 4)"), std::string::npos) << log;
    EXPECT_NE(log.find("Cleaning up opponent paddle before delete (GameID: 3, OppID: 5)"), std::string::npos);

    // A game the scene does not play leaves the scene alone.
    EXPECT_NE(room->RemoveGame(6), nullptr);
    EXPECT_EQ(lobby.ended.size(), 1u);
    EXPECT_EQ(room->RemoveGame(6), nullptr);
    // The fixture's callback outlives the scene and the room that the hook refers to, so both are
    // detached before the test's locals are destroyed.
    lobby.onlineScene = nullptr;
    lobby.onEnd = nullptr;
}

TEST_F(GameRoom, AReplacedPaddleLeavesEveryBoard) {
    BoardWorld world;
    world.DefineStandardTypes();
    TestMatch match(world);
    match.Start();
    auto room = MakeRoom();
    room->logOn = 1;
    ZQLobbyGame* onBoard = Listed(*room, 2, ZQLobbyGame::kPlaying);
    onBoard->gameLayer = match.layer;
    Listed(*room, 3, ZQLobbyGame::kPlaying);  // no board layer

    // The player's paddle member keeps ownership, so the pointer stays usable after the removal.
    // The result counts the games it was taken from: game 2 has it on its board, and game 3 is
    // passed over.
    KLVEntityPaddleBase* paddle = match.red->paddle.get();
    EXPECT_EQ(room->RemoveObjectFromGames(paddle), 1);
    // Gone at once: a second removal finds it nowhere.
    EXPECT_EQ(room->RemoveObjectFromGames(paddle), 0);
    const std::string log = home.Folder().Read("rooms/" + GuidToText(room->roomId) + ".log");
    EXPECT_NE(log.find("Removed Object From Board (GameID: 2, ObjID: " + std::to_string(paddle->id) + ")"),
              std::string::npos)
        << log;
}

// The room log is written while the lobby screen is up, also for a room
// opened under it: the host that starts again (a new program, the lobby
// screen first, its room opened from the stored settings after) goes on
// writing the same room's log, run after run.
TEST_F(GameRoom, TheRoomLogGoesOnAfterTheHostStartsAgain) {
    ZQGuid roomId;
    CreateGuid(&roomId);
    home.Folder().MakeFolder("rooms");
    for (int run = 1; run <= 3; ++run) {
        // Each pass builds its own callback and destroys it at the end, as a separate program run
        // would; the room id and the folder carry over.
        EndRecordingLobby host;
        ZQSingleton<KLVLobbyCallback> published(&host);
        host.keepsLastRoom = false;
        host.mode = ZQLobbyCallback::kServer;
        host.roomFolder = home.Folder().Join("rooms");
        host.secretKeyPath = home.Folder().Join("secret.key");
        host.installationKeyPath = home.Folder().Join("installation.key");
        TestScene screen(KLVOnlineScene::kLobbyScene, nullptr);
        // The scene has to be in place before ChangeLobby, since the screen showing at that moment
        // decides whether the new room's log is on.
        host.onlineScene = &screen;
        host.ChangeLobby(&roomId, "Lantern Hall", "127.0.0.1", 0);
        ASSERT_NE(host.room, nullptr);
        ZQLobby::Log("run %d", run);
        // A null id closes the room while its callback and scene still exist.
        host.ChangeLobby(nullptr, "", "", 0);
        host.onlineScene = nullptr;
    }
    const std::string log = home.Folder().Read("rooms/" + GuidToText(roomId) + ".log");
    for (int run = 1; run <= 3; ++run)
        EXPECT_NE(log.find("run " + std::to_string(run) + "\r\n"), std::string::npos) << log;
    const std::string opening = "*** Opening lobby.";
    size_t openings = 0;
    // Counting the openings catches both a log that was overwritten, with fewer than three, and a
    // room opened twice in one run, with more.
    for (size_t at = log.find(opening); at != std::string::npos; at = log.find(opening, at + 1))
        ++openings;
    EXPECT_EQ(openings, 3u) << log;

    // Under another screen (a match) a room opened keeps its log off.
    EndRecordingLobby member;
    member.keepsLastRoom = false;
    member.roomFolder = home.Folder().Join("rooms");
    TestScene match(KLVOnlineScene::kGameScene, nullptr);
    member.onlineScene = &match;
    member.ChangeLobby(&roomId, "Lantern Hall", "127.0.0.1", 0);
    ASSERT_NE(member.room, nullptr);
    EXPECT_EQ(member.room->logOn, 0);
    member.ChangeLobby(nullptr, "", "", 0);
    member.onlineScene = nullptr;
}
