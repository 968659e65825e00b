// A game room end to end: a host and its members, each with its own
// connection manager on 127.0.0.1, its own data folder and its own settings,
// through an impaired network on a clock the test drives.
//  - Three members register, log in as new players, chat in rooms and in
//    private, and after the host closes and reopens the room they come back
//    by themselves.
//  - Two players and two spectators: a remembered login, a match through the
//    room with the room refereeing it, spectators early and late, the new
//    standings, room news and mail read at the next login.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BoardChecks.h"
#include "BoardSource.h"
#include "BoardWriter.h"
#include "ByteOutput.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVNetPlayerControl.h"
#include "app/KLVPlayer.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQRandom.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/BoardWorld.h"
#include "support/ContentMatch.h"
#include "support/FileTestFolder.h"
#include "support/ImpairedNetwork.h"
#include "support/NetTestSupport.h"
#include "support/RecordingChatView.h"
#include "support/SeatedRoom.h"
#include "support/TestFrames.h"
#include "support/TestHomeFolders.h"
#include "support/TestHttpServer.h"

namespace {

constexpr uint32_t kFrameMs = 16;
// The longest wait for what crosses the impaired network. A data packet is
// resent two seconds after it went, and an ordered stream holds everything
// behind a lost message until that message comes again: at a tenth of the
// packets lost, a request, its forwarding and both answers can take ten
// seconds when a couple of them go missing. The wait ends as soon as what
// it waits for holds, so only a failure takes this long.
constexpr uint32_t kAcrossMs = 30000;
constexpr int kMembers = 3;
const char* const kNames[kMembers] = {"ARI", "BEX", "CAL"};
const char* const kPasswords[kMembers] = {"amber-7", "basalt-8", "cobalt-9"};

// The lobby of one program; the games it makes run on the test's clock
// over the test's content.
class ProgramLobby : public KLVLobbyCallback {
public:
    using KLVLobbyCallback::KLVLobbyCallback;
    std::unique_ptr<ZQLobbyGame> CreateGame() override
    {
        auto game = KLVLobbyCallback::CreateGame();
        if (prepareGame)
            prepareGame(static_cast<KLVGameInstance&>(*game));
        return game;
    }
    std::function<void(KLVGameInstance&)> prepareGame;
};

struct Program {
    explicit Program(const FileTestFolder& folder, const std::string& name)
        : settings("Moravest", "Kolvane", folder.Join(name + "/settings.ini")), lobby(&packets)
    {
        folder.MakeFolder(name);
        lobby.keepsLastRoom = false;
        lobby.roomFolder = folder.Join(name);
        lobby.secretKeyPath = folder.Join(name + "/secret.key");
        lobby.installationKeyPath = folder.Join(name + "/installation.key");
        lobby.chatView = &chat;
    }
    ~Program() { lobby.onlineScene = nullptr; }
    // Declared before the lobby, so that they outlive it: closing its room
    // as it goes drops its links, and what the drop tells (the local
    // player, the views, the settings) is still there.
    ZQ2::PacketProcessor packets;
    ZQFileSettingsManager settings;
    RecordingChatView chat;
    RecordingOnlineScene scene;
    KLVPlayer profile;
    ProgramLobby lobby;
    // The in-game scene's part: the results show for three seconds.
    bool showingResults = false;
    float resultsShownMs = 0.0f;
};

class LobbyEndToEnd : public testing::Test {
protected:
    explicit LobbyEndToEnd(ImpairedNetwork::Impairment impairment = {50, 25, 0.05, 0.05},
                           std::vector<std::string> names = {kNames, kNames + kMembers})
        : master({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK", 0, 0, false}),
          network(27050, impairment)
    {
        ZQLobbyPlayer::SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        CreateGuid(&roomId);
        host = std::make_unique<Program>(folder, "host");
        for (const std::string& name : names)
            members.push_back(std::make_unique<Program>(folder, name));
    }
    ~LobbyEndToEnd() override
    {
        published.reset();
        ZQSettingsManager::SetSingleton(nullptr);
        ZQLobbyPlayer::SetPasswordHashCost(2, size_t(19) << 20);
    }

    void SetUp() override
    {
        // Each manager's own port keeps real sockets apart; the network
        // knows each program by its own loopback address.
        ASSERT_TRUE(network.Start(host->packets, hostConnections));
        roomPort = host->packets.GetBoundPort();
        host->lobby.mode = ZQLobbyCallback::kServer;
        host->lobby.lobbyPort = roomPort;
        host->lobby.masterServerAddress = "127.0.0.1";
        host->lobby.masterServerPort = master.Port();
        for (size_t i = 0; i < members.size(); ++i) {
            Program& m = *members[i];
            ASSERT_TRUE(network.Start(m.packets, 8, uint8_t(2 + i)));
            m.lobby.clientPort = m.packets.GetBoundPort();
            m.lobby.clientPortOffset = 0;
            m.profile.name = m.lobby.roomFolder.substr(m.lobby.roomFolder.rfind('/') + 1);
        }
    }

    void OpenRoom()
    {
        host->lobby.ChangeLobby(&roomId, "End To End", "127.0.0.1", roomPort);
        host->lobby.room->isPublic = 1;
        host->lobby.room->adminCode = MakeAdminCode(host->lobby.room->name, ZQLobby::kAdminCodeLength, roomId,
                                                    host->lobby.room->InstallationKeyPath());
    }

    void Frame()
    {
        AwaitPasswordChecks();
        clock.Advance(kFrameMs);
        Use(*host);
        host->lobby.Update(float(kFrameMs));
        for (auto& m : members) {
            Use(*m);
            m->lobby.Update(float(kFrameMs));
        }
        if (afterFrame)
            afterFrame();
    }
    // The room's password checks run on a thread in real time: the test's
    // clock waits for them, as a member's login wait would on a room that
    // checks them in time, so that a loaded machine cannot time a login out.
    void AwaitPasswordChecks()
    {
        const auto checked = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (host->lobby.IsCheckingPassword() && std::chrono::steady_clock::now() < checked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Use(*host);
            host->lobby.Update(0.0f);
        }
    }
    // The program whose code runs next: its settings and its lobby are the
    // process's.
    void Use(Program& p)
    {
        ZQSettingsManager::SetSingleton(&p.settings);
        published.reset();
        published.emplace(&p.lobby);
    }
    std::optional<ZQSingleton<KLVLobbyCallback>> published;
    // What else a frame does (the scenes' part).
    std::function<void()> afterFrame;
    // Frames until the condition holds, at most the given time on the
    // test's clock (and a minute of real time).
    bool RunUntil(uint32_t limitMs, const std::function<bool()>& done)
    {
        const auto wall = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (uint32_t t = 0; t < limitMs && std::chrono::steady_clock::now() < wall; t += kFrameMs) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    void Run(uint32_t ms) { RunUntil(ms, [] { return false; }); }
    bool AllMembers(int32_t state)
    {
        for (auto& m : members)
            if (m->lobby.connectionState.GetState() != state)
                return false;
        return true;
    }
    int OnlineAtHost() const
    {
        int online = 0;
        for (const auto& p : host->lobby.room->players)
            online += (p->status & ZQLobbyPlayer::kOnline) != 0;
        return online;
    }
    size_t MasterPostsWith(const std::string& field) const
    {
        size_t n = 0;
        for (const std::string& r : master.Requests())
            n += r.find(field) != std::string::npos;
        return n;
    }
    static std::vector<std::string> Lines(const Program& p, int32_t kind)
    {
        std::vector<std::string> texts;
        for (const auto& line : p.chat.lines)
            if (line.kind == kind)
                texts.push_back(line.text);
        return texts;
    }
    static std::set<std::string> Distinct(const Program& p, int32_t kind)
    {
        const auto lines = Lines(p, kind);
        return {lines.begin(), lines.end()};
    }
    Program& M(int i) { return *members[size_t(i)]; }
    uint32_t IdOf(int i) { return M(i).lobby.localPlayer ? M(i).lobby.localPlayer->id : 0; }
    int32_t ChatRoomOf(int i) { return host->lobby.room->FindChatRoomOfPlayer(IdOf(i)); }

    // The room's connections: its members and a few more.
    int32_t hostConnections = 8;
    TestHomeFolders home;
    ManualClock clock;
    TestHttpServer master;
    ImpairedNetwork network;
    FileTestFolder folder;
    ZQGuid roomId;
    uint16_t roomPort = 0;
    std::unique_ptr<Program> host;
    std::vector<std::unique_ptr<Program>> members;
};

TEST_F(LobbyEndToEnd, ARoomHostsItsMembersFromRegistrationToTheirReturn)
{
    // 1. The room opens and registers.
    OpenRoom();
    const auto registered = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (MasterPostsWith("&active=1") == 0 && std::chrono::steady_clock::now() < registered)
        Frame();
    ASSERT_EQ(MasterPostsWith("&active=1"), 1u);

    // 2. The members open it by id and address and log in as new players.
    for (auto& m : members)
        m->lobby.ChangeLobby(&roomId, "End To End", "127.0.0.1", roomPort);
    ASSERT_TRUE(RunUntil(20000, [&] { return AllMembers(ZQLobbyCallback::kConnected); }));
    for (int i = 0; i < kMembers; ++i) {
        M(i).lobby.SetLocalPlayer(&M(i).profile);
        M(i).lobby.Login(roomId, kNames[i], kPasswords[i], "", M(i).lobby.LoginVersion(), true, false);
    }
    ASSERT_TRUE(RunUntil(20000, [&] { return AllMembers(ZQLobbyCallback::kLoggedIn); }));
    EXPECT_EQ(OnlineAtHost(), kMembers);
    for (int i = 0; i < kMembers; ++i) {
        const ZQLobbyPlayer* record = host->lobby.room->FindPlayerByName(kNames[i]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->id, IdOf(i));
    }

    // 3. All join the public room and talk there.
    for (int i = 0; i < kMembers; ++i)
        M(i).lobby.AskToJoinChatRoom(ChatRoom::kPublicRoom);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
        return ChatRoomOf(0) == ChatRoom::kPublicRoom && ChatRoomOf(1) == ChatRoom::kPublicRoom &&
               ChatRoomOf(2) == ChatRoom::kPublicRoom;
    }));
    Run(500);
    constexpr int kLines = 20;
    for (int n = 0; n < kLines; ++n) {
        M(n % kMembers).lobby.SendChatRoomText(ChatRoom::kPublicRoom, "public " + std::to_string(n));
        Run(500);
    }
    Run(1000);
    // A member is not sent its own lines; of the others' most arrive (room
    // lines travel unreliably, so one may also come twice). Each line
    // crosses two hops of 5% loss: three lost of 13 happens one run in
    // seven, six lost almost never.
    for (int i = 0; i < kMembers; ++i) {
        const auto heard = Distinct(M(i), KLVChatView::kRoomText);
        const size_t others = size_t(kLines - (kLines - i + kMembers - 1) / kMembers);
        EXPECT_GE(heard.size() * 10, others * 6) << kNames[i];
        for (int n = i; n < kLines; n += kMembers)
            EXPECT_EQ(heard.count("public " + std::to_string(n)), 0u) << kNames[i];
    }

    // Member 1 opens a room of its own and invites member 2, who accepts.
    M(0).lobby.OpenChatRoom("Ari's", {IdOf(1)});
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !M(1).chat.questions.empty(); }));
    const int32_t own = ChatRoomOf(0);
    ASSERT_GT(own, ChatRoom::kPublicRoom);
    M(1).lobby.AnswerChatRoomInvite(IdOf(0), own, 1);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return ChatRoomOf(1) == own; }));
    // Member 3 asks to join, and member 1 admits him.
    M(2).lobby.AskToJoinChatRoom(own);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !M(0).chat.questions.empty(); }));
    EXPECT_EQ(M(0).chat.questions.back().second, 22);
    // Lines in the room before member 3 is in reach only its two members.
    for (auto& m : members)
        m->chat.lines.clear();
    for (int n = 0; n < 10; ++n) {
        M(n % 2).lobby.SendChatRoomText(own, "own " + std::to_string(n));
        Run(500);
    }
    Run(1000);
    EXPECT_GE(Distinct(M(0), KLVChatView::kRoomText).size(), 4u);
    EXPECT_GE(Distinct(M(1), KLVChatView::kRoomText).size(), 4u);
    EXPECT_TRUE(Lines(M(2), KLVChatView::kRoomText).empty());
    M(0).lobby.JoinChatRoom(IdOf(2), own, 1);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return ChatRoomOf(2) == own; }));

    // 4. Private messages arrive once each, in order.
    for (auto& m : members)
        m->chat.lines.clear();
    std::vector<std::string> sentTexts;
    for (int n = 0; n < 8; ++n) {
        sentTexts.push_back("private " + std::to_string(n));
        M(2).lobby.SendChat(IdOf(0), sentTexts.back(), 2);
        Run(500);
    }
    // A line lost twice on the way waits out two resends: the order and
    // the count are what is checked, not how soon the last one comes.
    RunUntil(kAcrossMs, [&] { return Lines(M(0), 2).size() >= sentTexts.size(); });
    Run(1000);
    EXPECT_EQ(Lines(M(0), 2), sentTexts);
    EXPECT_TRUE(Lines(M(1), 2).empty());

    // 5. The host closes the room (saved, withdrawn) and opens it again.
    const size_t inactiveBefore = MasterPostsWith("&active=0");
    host->lobby.ChangeLobby(nullptr, "", "", 0);
    const auto withdrawn = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (MasterPostsWith("&active=0") == inactiveBefore && std::chrono::steady_clock::now() < withdrawn)
        Frame();
    EXPECT_EQ(MasterPostsWith("&active=0"), inactiveBefore + 1);
    OpenRoom();
    ASSERT_EQ(host->lobby.room->players.size(), size_t(kMembers));
    EXPECT_EQ(OnlineAtHost(), 0) << "the players are back, offline";
    // The members notice, reconnect and log in again by themselves.
    ASSERT_TRUE(RunUntil(90000, [&] { return AllMembers(ZQLobbyCallback::kLoggedIn) && OnlineAtHost() == kMembers; }));

    // A wrong password is refused.
    M(2).lobby.Logout(true);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return OnlineAtHost() == kMembers - 1; }));
    M(2).lobby.Login(roomId, kNames[2], "not-cobalt", "", M(2).lobby.LoginVersion(), false, false);
    ASSERT_TRUE(RunUntil(20000, [&] { return M(2).lobby.connectionState.GetState() == ZQLobbyCallback::kConnected; }));
    EXPECT_EQ(M(2).lobby.statusLines.back(), "Login failed!");
    EXPECT_EQ(OnlineAtHost(), kMembers - 1);

    // The room file keeps no password, in clear or in Base64.
    host->lobby.room->Save();
    const std::string file = FileTestFolder::ReadPath(host->lobby.room->RoomFilePath());
    ASSERT_FALSE(file.empty());
    for (const char* password : kPasswords) {
        EXPECT_EQ(file.find(password), std::string::npos) << password;
        char base64[64];
        sodium_bin2base64(base64, sizeof base64, reinterpret_cast<const unsigned char*>(password),
                          std::string(password).size(), sodium_base64_VARIANT_ORIGINAL);
        EXPECT_EQ(file.find(base64), std::string::npos) << password;
    }
}

}  // namespace

// ---------------------------------------------------------------- the room end to end

namespace {

enum Member { kH, kO, kV1, kV2 };
const std::vector<std::string> kRoomNames = {"HAL", "ODA", "VIC", "VERA"};
const char* const kRoomPasswords[] = {"harbour-1", "orchid-2", "violet-3", "velvet-4"};
// The room's final: a board set of one level, long enough for a spectator
// to come in mid-match, compiled by the board tool's own code.
constexpr int32_t kOneLevelSet = 90;
const char* const kOneLevelSource = R"(boardset 90 "Room Final"
pack 5 "Sprint"
thumbnail "pack5.bmp"
hidden 1
campaign 0

layer "Final"
background "circuit.bmp"
legend R KLVSpriteBrick brickred1
legend B KLVSpriteBrick brickblue1
grid 20 190 40 20
row ....RRRRRRRR....
row ....BBBBBBBB....
row ....RRRRRRRR....
row ....RRRRRRRR....
row ....BBBBBBBB....
row ....RRRRRRRR....
)";
// Long enough for several brick updates to reach a spectator.
constexpr float kQuietMs = 700.0f;

std::vector<uint32_t> BrickStates(const KLVGameInstance* game)
{
    std::vector<uint32_t> states;
    if (game && game->layer)
        for (const KLVEntityBoardObject* object : game->layer->PlacedObjects())
            states.push_back(object ? object->GetNetState() & 7 : 99);
    return states;
}

class RoomEndToEnd : public LobbyEndToEnd {
protected:
    explicit RoomEndToEnd(std::vector<std::string> names = kRoomNames,
                          ImpairedNetwork::Impairment impairment = {100, 0, 0.10, 0.05})
        : LobbyEndToEnd(impairment, std::move(names)), world(BoardWorld::WithContentPack{KV_DATA_DIR})
    {
    }

    void SetUp() override
    {
        SeedRandom(1216);
        ASSERT_NO_FATAL_FAILURE(LobbyEndToEnd::SetUp());
        std::string classics;
        ASSERT_NO_FATAL_FAILURE(LoadClassicsContent(world, classics));
        ASSERT_NO_FATAL_FAILURE(CompileOneLevelSet());
        BoardsetEntry* entry = world.registry.FindBoardsetEntry(kOneLevelSet);
        ASSERT_NE(entry, nullptr);
        oneLevel = entry->board.get();
        for (Program* p : All()) {
            p->lobby.onlineScene = &p->scene;
            p->lobby.prepareGame = [this](KLVGameInstance& game) { Prepare(game); };
        }
        afterFrame = [this] { ScenesFrame(); };
    }
    void TearDown() override
    {
        afterFrame = nullptr;
        for (Program* p : All()) {
            if (p->lobby.room)
                for (const auto& game : p->lobby.room->games)
                    if (auto* klv = dynamic_cast<KLVGameInstance*>(game.get()))
                        klv->Cleanup();
            p->lobby.onlineScene = nullptr;
        }
    }

    // Compiles the final's source beside the content and lists it.
    void CompileOneLevelSet()
    {
        BoardSetRecord set;
        std::string error;
        ASSERT_TRUE(ParseBoardSource(kOneLevelSource, set, error)) << error;
        const DefinitionFolder definitions(std::string(KV_DATA_DIR) +
                                           "/../content-stage/kolvane/resources/entities/board");
        error = CheckBoardSet(set, [&](const std::string& name) { return definitions.TraitsOf(name); });
        ASSERT_EQ(error, "");
        folder.MakeFolder("boards");
        ASSERT_TRUE(SaveBytesToFile(folder.Join("boards/roomfinal.tbs"), EncodeBoardFile(set)));
        world.files.Mount(std::make_unique<ZQPosixFileManager>(), folder.Join("boards"));
        ASSERT_GE(world.registry.ScanBoardsets(), 2);
    }

    std::vector<Program*> All()
    {
        std::vector<Program*> all{host.get()};
        for (auto& m : members)
            all.push_back(m.get());
        return all;
    }
    void Prepare(KLVGameInstance& game)
    {
        game.clock = [this] { return clock.Now(); };
        game.soundOn = 0;
        game.backScreen = &world.screen;
        game.loaderFiles = [this] { return world.ThreadFiles(); };
    }

    // The earlier session: the room's file with H as its administrator, and
    // H's program remembering H's login for the room at its address.
    void EarlierSession()
    {
        Use(*host);
        host->lobby.ChangeLobby(&roomId, "End To End", "127.0.0.1", roomPort);
        auto made = std::make_unique<KLVPlayer>();
        made->name = kRoomNames[kH];
        ZQLobbyPlayer* h = host->lobby.room->AddNewPlayer(std::move(made));
        h->SetPassword(kRoomPasswords[kH], host->lobby.room->RecordScope());
        h->permissions |= ZQLobbyPlayer::kAdministrator;
        hId = h->id;
        ASSERT_TRUE(host->lobby.room->Save());
                host->lobby.ChangeLobby(nullptr, "", "", 0);

        Program& p = M(kH);
        Use(p);
        p.lobby.ChangeLobby(&roomId, "End To End", "127.0.0.1", roomPort);
        auto remembered = std::make_unique<KLVPlayer>();
        remembered->name = kRoomNames[kH];
        remembered->id = hId;
        ZQLobbyPlayer* mine = p.lobby.room->AddPlayer(std::move(remembered));
        mine->SetPassword(kRoomPasswords[kH], p.lobby.room->RecordScope());
        p.lobby.SaveLogin(p.lobby.room, mine);
        p.lobby.ChangeLobby(nullptr, "", "", 0);
    }

    KLVGameInstance* Current(Program& p) { return dynamic_cast<KLVGameInstance*>(p.lobby.currentGame); }
    KLVGameInstance* RoomGame() { return dynamic_cast<KLVGameInstance*>(host->lobby.room->FindGame(gameId)); }
    bool IsPlayer(const Program& p) const { return &p == members[kH].get() || &p == members[kO].get(); }

    // A player's program takes the match over as the in-game scene does: a
    // computer player drives its own paddle, the level starts.
    void PlayMatch(Program& p)
    {
        KLVGameInstance* game = Current(p);
        ASSERT_NE(game, nullptr);
        KLVPlayer* local = static_cast<KLVPlayer*>(p.lobby.localPlayer);
        auto computer = std::make_unique<KLVAIPlayerControl>(local);
        computer->clock = [this] { return clock.Now(); };
        local->SetControl(std::move(computer));
        ASSERT_TRUE(game->StartBoardsetLoading());
        ASSERT_TRUE(FinishBoardsetLoading(*game));
        game->StartLevel(0);
        ASSERT_NE(game->layer, nullptr);
    }

    // H announces a game on the one-level board set.
    void AnnounceGame(int32_t maxSpectators = 6)
    {
        Program& h = M(kH);
        auto* game = new KLVGameInstance();
        Prepare(*game);
        game->lobby = &h.lobby;
        game->SetBoardset(const_cast<Board*>(oneLevel));
        game->hostPlayerId = int32_t(IdOf(kH));
        game->hostPlayer = static_cast<KLVPlayer*>(h.lobby.localPlayer);
        game->maxSpectators = maxSpectators;
        h.lobby.currentGame = game;
        h.lobby.SendGameInfo(ZQLobbyCallback::kOwnClient, game);
        ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return game->gameId != ZQLobbyGame::kNoId; }));
        gameId = game->gameId;
        ASSERT_NE(RoomGame(), nullptr);
    }
    // These members know the game and, by name, both players, and H knows
    // O (the room's lists come every fifteen seconds, the details after
    // them).
    void KnowTheGame(const std::vector<int>& who)
    {
        for (int i : who)
            M(i).lobby.RequestGameList({});
        auto knows = [&](int viewer, int whom) {
            const ZQLobbyPlayer* seen = M(viewer).lobby.room->FindPlayer(IdOf(whom));
            return seen && seen->name == members[size_t(whom)]->profile.name;
        };
        ASSERT_TRUE(RunUntil(60000, [&] {
            for (int i : who)
                if (!M(i).lobby.room->FindGame(gameId) || !knows(i, kH) || !knows(i, kO))
                    return false;
            return knows(kH, kO);
        }));
        // Each player's profile names the content's paddle (a record's own
        // default names none the content defines).
        for (Program* p : All())
            for (const auto& record : p->lobby.room->players)
                static_cast<KLVPlayer&>(*record).paddleRef = {"KLVSpritePaddle", "defaultpaddle"};
    }
    // O asks to join, H accepts, both programs set the match up and the
    // room starts it, refereeing it from its own copy.
    void JoinAndPlay()
    {
        M(kO).lobby.SendJoinRequest(IdOf(kO), IdOf(kH), gameId);
        ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return M(kH).lobby.gameState.GetState() == ZQLobbyCallback::kGameAsked; }))
            << "H's game state " << M(kH).lobby.gameState.GetState() << ", O's " << M(kO).lobby.gameState.GetState()
            << ", H hosts "
            << (M(kH).lobby.localPlayer && M(kH).lobby.localPlayer->hostedGame
                    ? M(kH).lobby.localPlayer->hostedGame->gameId
                    : -2)
            << ", room status: " << (host->lobby.statusLines.empty() ? "" : host->lobby.statusLines.back());
        ASSERT_FALSE(M(kH).scene.boxes.empty());
        EXPECT_EQ(M(kH).scene.boxes.back().text,
                  M(kO).profile.name + " would like to join your game.\r\nDo you accept?");
        M(kH).lobby.SendJoinResponse(ZQLobbyCallback::JoinAccepted);
        ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
            return M(kH).lobby.gameState.GetState() == ZQLobbyCallback::kGameInitialising &&
                   M(kO).lobby.gameState.GetState() == ZQLobbyCallback::kGameInitialising;
        }));
        for (int i : {kH, kO})
            ASSERT_NO_FATAL_FAILURE(PlayMatch(M(i)));
        ASSERT_TRUE(RunUntil(30000, [&] {
            return M(kH).lobby.gameState.GetState() == ZQLobbyCallback::kGamePlaying &&
                   M(kO).lobby.gameState.GetState() == ZQLobbyCallback::kGamePlaying;
        })) << "connect steps: H " << Current(M(kH))->connectStep << ", O " << Current(M(kO))->connectStep;
        ASSERT_NE(RoomGame(), nullptr);
        EXPECT_EQ(RoomGame()->isReferee, 1);
        EXPECT_EQ(RoomGame()->state, ZQLobbyGame::kPlaying);
    }

    // A spectator, once admitted, as the lobby scene has it watch: its own
    // copy of the match, connections to both players' programs, and
    // subscriptions there and at the room.
    void Watch(Program& s)
    {
        KLVGameInstance* game = dynamic_cast<KLVGameInstance*>(s.lobby.room->FindGame(gameId));
        ASSERT_NE(game, nullptr);
        auto* h = dynamic_cast<KLVPlayer*>(s.lobby.room->FindPlayer(IdOf(kH)));
        auto* o = dynamic_cast<KLVPlayer*>(s.lobby.room->FindPlayer(IdOf(kO)));
        ASSERT_TRUE(h && o);
        game->spectating = 1;
        game->mirrored = 0;
        game->isNetworked = 1;
        game->hostPlayer = h;
        game->opponentPlayer = o;
        game->Activate();
        ASSERT_TRUE(game->StartBoardsetLoading());
        ASSERT_TRUE(FinishBoardsetLoading(*game));
        for (KLVPlayer* player : {h, o}) {
            player->ResetPaddle();
            player->SetControl(std::make_unique<KLVNetPlayerControl>(player));
            player->SetNetworkRole(0);
        }
        h->SetColour(1);
        o->SetColour(0);
        game->SetPlayer(0, o);
        game->SetPlayer(1, h);
        game->StartLevel(0);
        game->state = ZQLobbyGame::kPlaying;
        s.lobby.currentGame = game;
        h->clientIndex = s.packets.Connect(LoopbackAddress(M(kH).packets.GetBoundPort(), 2 + kH));
        o->clientIndex = s.packets.Connect(LoopbackAddress(M(kO).packets.GetBoundPort(), 2 + kO));
        ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
            return s.packets.IsConnected(h->clientIndex) && s.packets.IsConnected(o->clientIndex);
        }));
        const uint32_t self = s.lobby.localPlayerId;
        for (int32_t to : {h->clientIndex, o->clientIndex, s.lobby.serverLink})
            ASSERT_TRUE(s.lobby.Subscribe(to, self, uint32_t(gameId)));
        s.lobby.SendPing(h, false);
        s.lobby.SendPing(o, false);
    }

    // The in-game scenes' part each frame: the matches run, the results show
    // for three seconds, and after the last level a player ends the match.
    void ScenesFrame()
    {
        for (auto& owned : members) {
            Program& p = *owned;
            KLVGameInstance* game = Current(p);
            if (!game || !game->layer || game->state == ZQLobbyGame::kEnded)
                continue;
            game->Update(float(kFrameMs));
            if (game->levelOver && !p.showingResults) {
                game->EnterResults();
                p.showingResults = true;
                p.resultsShownMs = 0.0f;
            } else if (p.showingResults) {
                p.resultsShownMs += float(kFrameMs);
                if (p.resultsShownMs < 3000.0f || !IsPlayer(p))
                    continue;
                p.showingResults = false;
                if (game->levelIndex + 1 < int32_t(game->board->layers.size())) {
                    game->LeaveResults();
                    continue;
                }
                game->state = ZQLobbyGame::kGivenUp;
                p.lobby.EndGame(p.lobby.localPlayerId, game->gameId, ZQLobbyCallback::kEndFinished);
                game->EndGame();
                p.lobby.gameState.SetState(ZQLobbyCallback::kGameIdle, 0.0f, nullptr, nullptr);
            }
        }
    }

    BoardWorld world;
    const Board* oneLevel = nullptr;
    uint32_t hId = 0;
    int32_t gameId = ZQLobbyGame::kNoId;
};

TEST_F(RoomEndToEnd, FromARememberedLoginThroughAWatchedMatchToTheOfflineMail)
{
    // 1. The room of an earlier session opens; H comes back by the
    // remembered login, the others log in as new players, V2 remembering.
    ASSERT_NO_FATAL_FAILURE(EarlierSession());
    OpenRoom();
        ASSERT_EQ(host->lobby.room->players.size(), 1u) << hId;
    ASSERT_EQ(host->lobby.room->FindPlayer(hId)->name, kRoomNames[kH]);
    for (auto& m : members)
        m->lobby.ChangeLobby(&roomId, "End To End", "127.0.0.1", roomPort);
    ASSERT_TRUE(RunUntil(20000, [&] { return M(kH).lobby.connectionState.GetState() == ZQLobbyCallback::kLoggedIn; }));
    EXPECT_EQ(IdOf(kH), hId);
    EXPECT_TRUE(M(kH).scene.boxes.empty()) << M(kH).scene.boxes.front().text;
    for (int i : {kO, kV1, kV2}) {
        M(i).lobby.SetLocalPlayer(&M(i).profile);
        M(i).lobby.Login(roomId, kRoomNames[size_t(i)], kRoomPasswords[i], "", M(i).lobby.LoginVersion(), true,
                         i == kV2);
    }
    ASSERT_TRUE(RunUntil(20000, [&] { return AllMembers(ZQLobbyCallback::kLoggedIn); }));
    EXPECT_EQ(OnlineAtHost(), 4);
    EXPECT_NE(host->lobby.room->FindPlayer(hId)->permissions & ZQLobbyPlayer::kAdministrator, 0);
    {
        Use(M(kV2));
        std::vector<SavedLogin> saved;
        M(kV2).lobby.LoadLogin(roomId, saved);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(uint32_t(saved[0].playerId), IdOf(kV2));
        EXPECT_TRUE(saved[0].IsBoundTo("127.0.0.1", roomPort));
        Use(M(kO));
        saved.clear();
        M(kO).lobby.LoadLogin(roomId, saved);
        EXPECT_TRUE(saved.empty()) << "O did not tick remember";
    }

    // 2. H announces a game on the one-level board set; O sees it, asks to
    // join and is accepted through H's answer. 3. Both programs set the
    // match up and the room starts it, refereeing it from its own copy.
    ASSERT_NO_FATAL_FAILURE(AnnounceGame());
    ASSERT_NO_FATAL_FAILURE(KnowTheGame({kO, kV1, kV2}));
    ASSERT_NO_FATAL_FAILURE(JoinAndPlay());

    // 4. V1 watches from early.
    M(kV1).lobby.RequestSpectate(gameId, IdOf(kV1));
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !M(kV1).scene.permissions.empty(); }));
    EXPECT_EQ(M(kV1).scene.permissions[0], (std::vector<int32_t>{gameId, int32_t(IdOf(kV1)), 0}));
    ASSERT_NO_FATAL_FAILURE(Watch(M(kV1)));

    // 5. Mid-match (the level lasts some forty seconds) V2 is admitted by H;
    // both players' programs knock on its address before it connects.
    M(kV2).lobby.RequestSpectate(gameId, IdOf(kV2));
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return !M(kV2).scene.permissions.empty(); }));
    EXPECT_EQ(M(kV2).scene.permissions[0], (std::vector<int32_t>{gameId, int32_t(IdOf(kV2)), 0}));
    const sockaddr_in v2At = LoopbackAddress(M(kV2).packets.GetBoundPort(), 2 + kV2);
    for (int i : {kH, kO}) {
        ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
            for (const auto& open : M(i).lobby.openPorts)
                if (open.address == v2At.sin_addr.s_addr && open.port == v2At.sin_port && open.tries >= 1)
                    return true;
            return false;
        })) << kRoomNames[size_t(i)];
    }
    ASSERT_NO_FATAL_FAILURE(Watch(M(kV2)));
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
        return Current(M(kV2)) && Current(M(kV2))->layer && Current(M(kV2))->layer->CountBalls(0) > 0;
    })) << "the catch-up brought the balls in play";
    Run(500);
    ASSERT_EQ(RoomGame()->state, ZQLobbyGame::kPlaying) << "V2 came in mid-match";
    const uint32_t v2CaughtUpAt = clock.Now();
    for (int i : {kH, kO, kV1, kV2}) {
        const ZQRect all{0, 640, 0, 480};
        world.screen.AddDirtyRect(&all, true);
        Current(M(i))->Draw(&world.screen);
        Current(M(i))->DrawEffects(&world.screen);
        SaveTestFrame("RoomEndToEnd", kRoomNames[size_t(i)], world.screen);
    }

    // 6. Play to the level's end. Whenever the players' bricks agree and
    // stay still a while, both spectators show the same.
    std::vector<uint32_t> last = BrickStates(Current(M(kH)));
    float quietMs = 0.0f;
    int quietChecks = 0;
    ASSERT_TRUE(RunUntil(240000, [&] {
        const KLVGameInstance* hGame = Current(M(kH));
        const KLVGameInstance* oGame = Current(M(kO));
        if (!hGame || !oGame)
            return true;
        const auto hBricks = BrickStates(hGame), oBricks = BrickStates(oGame);
        if (hBricks == last && oBricks == last) {
            quietMs += float(kFrameMs);
        } else {
            quietMs = 0.0f;
            last = hBricks;
        }
        if (quietMs >= kQuietMs && hGame->state == ZQLobbyGame::kPlaying) {
            EXPECT_EQ(BrickStates(Current(M(kV1))), hBricks) << "V1";
            EXPECT_EQ(BrickStates(Current(M(kV2))), hBricks) << "V2";
            ++quietChecks;
            quietMs = -1e9f;
        }
        return RoomGame() == nullptr || RoomGame()->state == ZQLobbyGame::kEnded;
    })) << "room copy " << (RoomGame() ? RoomGame()->state : -1);
    EXPECT_GT(quietChecks, 0);
    const uint32_t matchEndedAt = clock.Now();

    // 7. Both players ended the match; the room counted it from its copy's
    // results, ranked and saved both records.
    const ZQLobbyPlayer* hAtRoom = host->lobby.room->FindPlayer(IdOf(kH));
    const ZQLobbyPlayer* oAtRoom = host->lobby.room->FindPlayer(IdOf(kO));
    ASSERT_TRUE(hAtRoom && oAtRoom);
    EXPECT_EQ(hAtRoom->wins + oAtRoom->wins, 1);
    EXPECT_EQ(hAtRoom->losses + oAtRoom->losses, 1);
    const ZQLobbyPlayer* winner = hAtRoom->wins ? hAtRoom : oAtRoom;
    const ZQLobbyPlayer* loser = winner == hAtRoom ? oAtRoom : hAtRoom;
    EXPECT_EQ(winner->rank, 0);
    EXPECT_GT(loser->rank, 0);
    Run(100);
    {
        KLVLobby saved(&host->lobby);
        saved.SetFolder(host->lobby.roomFolder);
        saved.SetKeyFiles(host->lobby.secretKeyPath, host->lobby.installationKeyPath);
        saved.serverMode = true;
        saved.roomId = roomId;
        ASSERT_EQ(saved.Load(), ZQLobby::kLoaded);
        const ZQLobbyPlayer* w = saved.FindPlayer(winner->id);
        const ZQLobbyPlayer* l = saved.FindPlayer(loser->id);
        ASSERT_TRUE(w && l);
        EXPECT_EQ(w->wins, 1);
        EXPECT_EQ(l->losses, 1);
        EXPECT_EQ(w->rank, winner->rank);
        EXPECT_EQ(l->rank, loser->rank);
    }
    // Every member sees the new standings in its ranking.
    for (auto& m : members)
        m->lobby.RequestTopPlayers();
    ASSERT_TRUE(RunUntil(20000, [&] {
        for (auto& m : members) {
            const ZQLobbyPlayer* w = m->lobby.room->FindPlayer(winner->id);
            const ZQLobbyPlayer* l = m->lobby.room->FindPlayer(loser->id);
            if (!w || !l || w->wins != 1 || l->losses != 1 || w->rank != winner->rank || l->rank != loser->rank)
                return false;
        }
        return true;
    }));

    // 8. H posts room news and every member gets it.
    M(kH).lobby.SendNewsPost(roomId, "All", IdOf(kH), "Finals", "Tonight at nine.");
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return host->lobby.room->news.size() == 1; }));
    for (auto& m : members)
        m->lobby.RequestRoomNews(roomId, m->lobby.localPlayerId, 0);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
        for (auto& m : members)
            if (m->lobby.localPlayer->receivedNews.empty())
                return false;
        return true;
    }));
    for (auto& m : members)
        EXPECT_EQ(m->lobby.localPlayer->receivedNews.front()->subject, "Finals");

    // 9. V2 logs out; O mails V2, who reads it at the next login (by its
    // remembered login), and a second request empties its mailbox.
    const uint32_t v2 = IdOf(kV2);
    M(kV2).lobby.Logout(true);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return OnlineAtHost() == 3; }));
    M(kO).lobby.SendNewsPost(roomId, kRoomNames[kV2], IdOf(kO), "Rematch?", "Same board.");
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return host->lobby.room->FindPlayer(v2)->mailbox.size() == 1; }));
    {
        // The player picks its remembered login.
        Use(M(kV2));
        std::vector<SavedLogin> saved;
        M(kV2).lobby.LoadLogin(roomId, saved);
        ASSERT_EQ(saved.size(), 1u);
        M(kV2).lobby.Login(roomId, saved[0].name, saved[0].password, "", M(kV2).lobby.LoginVersion(), false, false);
    }
    ASSERT_TRUE(RunUntil(20000, [&] { return M(kV2).lobby.connectionState.GetState() == ZQLobbyCallback::kLoggedIn; }));
    ZQLobbyPlayer* reader = M(kV2).lobby.localPlayer;
    ASSERT_EQ(reader->id, v2);
    M(kV2).lobby.RequestRoomNews(roomId, v2, 0);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
        for (const auto& item : reader->receivedNews)
            if (item->subject == "Rematch?")
                return true;
        return false;
    }));
    M(kV2).lobby.RequestRoomNews(roomId, v2, reader->lastRoomNewsId);
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] { return host->lobby.room->FindPlayer(v2)->mailbox.empty(); }));
    std::printf("room end to end: V2 watched %u ms of the match, %d brick checks; %llu datagrams, %llu dropped, "
                "%llu duplicated\n",
                matchEndedAt - v2CaughtUpAt, quietChecks, (unsigned long long)network.sent,
                (unsigned long long)network.dropped, (unsigned long long)network.duplicated);
}

}  // namespace

// ---------------------------------------------------------------- a crowd of spectators

namespace {

constexpr int kCrowd = 50;
// O offers fewer places than H's game: the room's limit is O's.
constexpr int32_t kCrowdLimit = 4;

std::vector<std::string> CrowdNames()
{
    std::vector<std::string> names = {kRoomNames[kH], kRoomNames[kO]};
    for (int i = 0; i < kCrowd; ++i)
        names.push_back("W" + std::to_string(10 + i));
    return names;
}

class CrowdEndToEnd : public RoomEndToEnd {
protected:
    // Fewer packets lost than the room's other tests: what this one checks
    // is the limit under fifty requests at once, all within one match of
    // some forty seconds, and each lost packet costs a two-second resend on
    // some member's road into it. The other tests cross the lossier network.
    CrowdEndToEnd() : RoomEndToEnd(CrowdNames(), {100, 0, 0.02, 0.05}) { hostConnections = kCrowd + 8; }

    // The members that watch, by index.
    static std::vector<int> Crowd()
    {
        std::vector<int> crowd;
        for (int i = 0; i < kCrowd; ++i)
            crowd.push_back(2 + i);
        return crowd;
    }
    int32_t Spectators(const KLVGameInstance* game) const
    {
        int32_t count = 0;
        for (const Subscriber& s : game->recipients)
            count += s.spectator;
        return count;
    }
};

TEST_F(CrowdEndToEnd, OfFiftyAskingAtOnceExactlyTheLimitGetInAndEachOfThemCatchesUp)
{
    OpenRoom();
    host->lobby.room->maxPlayers = hostConnections;
    for (auto& m : members)
        m->lobby.ChangeLobby(&roomId, "End To End", "127.0.0.1", roomPort);
    // Each logs in whenever it is connected and not logging in, as a
    // player asks again: the room checks a few passwords at a time and
    // drops the requests past those.
    // (Each frame waits for the room's password checks.)
    int asks = 0;
    ASSERT_TRUE(RunUntil(120000, [&] {
        for (auto& m : members)
            if (m->lobby.connectionState.GetState() == ZQLobbyCallback::kConnected) {
                ++asks;
                m->lobby.SetLocalPlayer(&m->profile);
                m->lobby.Login(roomId, m->profile.name, "crowd-" + m->profile.name, "", m->lobby.LoginVersion(),
                               true, false);
            }
        return AllMembers(ZQLobbyCallback::kLoggedIn);
    })) << asks << " logins asked, " << OnlineAtHost() << " online";
    ASSERT_EQ(OnlineAtHost(), kCrowd + 2);

    M(kO).lobby.ownMaxSpectators = kCrowdLimit;
    ASSERT_NO_FATAL_FAILURE(AnnounceGame(6));
    std::vector<int> knowing = Crowd();
    knowing.push_back(kO);
    ASSERT_NO_FATAL_FAILURE(KnowTheGame(knowing));
    ASSERT_NO_FATAL_FAILURE(JoinAndPlay());
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
        return RoomGame()->maxSpectators == kCrowdLimit && Current(M(kH))->maxSpectators == kCrowdLimit;
    })) << "the room's limit " << RoomGame()->maxSpectators << ", the host's " << Current(M(kH))->maxSpectators;

    // All ask in one frame; each hears one answer.
    for (int v : Crowd())
        M(v).lobby.RequestSpectate(gameId, IdOf(v));
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
        for (int v : Crowd())
            if (M(v).scene.permissions.empty())
                return false;
        return true;
    }));
    Run(1000);
    std::vector<int> admitted;
    int refused = 0;
    for (int v : Crowd()) {
        const auto& answers = M(v).scene.permissions;
        ASSERT_EQ(answers.size(), 1u) << M(v).profile.name;
        EXPECT_EQ(answers[0][0], gameId);
        EXPECT_EQ(answers[0][1], int32_t(IdOf(v)));
        if (answers[0][2] == KLVLobbyCallback::kSpectateAccepted)
            admitted.push_back(v);
        refused += answers[0][2] == KLVLobbyCallback::kSpectateTooMany;
    }
    ASSERT_EQ(admitted.size(), size_t(kCrowdLimit));
    EXPECT_EQ(refused, kCrowd - kCrowdLimit) << "every other answer is: too many";

    // Every admitted spectator connects, subscribes and is brought up to
    // the match's state: the balls in play.
    for (int v : admitted)
        ASSERT_NO_FATAL_FAILURE(Watch(M(v))) << M(v).profile.name;
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
        for (int v : admitted)
            if (!Current(M(v)) || !Current(M(v))->layer || Current(M(v))->layer->CountBalls(0) == 0)
                return false;
        return true;
    })) << "the catch-up brought the balls in play";
    ASSERT_EQ(RoomGame()->state, ZQLobbyGame::kPlaying);
    // The balls come from the host; the subscriptions to the room and to
    // the opponent travel on links of their own and may land a frame later.
    ASSERT_TRUE(RunUntil(kAcrossMs, [&] {
        return Spectators(RoomGame()) == kCrowdLimit && Spectators(Current(M(kH))) == kCrowdLimit &&
               Spectators(Current(M(kO))) == kCrowdLimit;
    })) << "spectators at the room " << Spectators(RoomGame()) << ", at the host " << Spectators(Current(M(kH)))
        << ", at the opponent " << Spectators(Current(M(kO)));
    // and no more than the limit once the traffic has settled
    Run(500);
    EXPECT_EQ(Spectators(RoomGame()), kCrowdLimit);
    EXPECT_EQ(Spectators(Current(M(kH))), kCrowdLimit);
    EXPECT_EQ(Spectators(Current(M(kO))), kCrowdLimit);
}

}  // namespace
