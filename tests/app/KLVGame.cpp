// The game object: start-up on two threads, the frame's input dispatch,
// the overlay, and the scene switch with its page curl.
#include "app/KLVGame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/GameSettings.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQLoaderThread.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "support/GuiTestWorld.h"
#include "support/NetTestSupport.h"
#include "support/TestHomeFolders.h"

namespace {

// Drives the game object through its public calls and a queue of input events, against a memory
// screen and scenes that write down what they are handed. A test asks for a scene change, runs
// frames with chosen ticks, then reads the current scene, the transition state, the global input
// flags or the call log. Time in these frames is simulated by the tick, so seconds of play pass
// without waiting; the start-up test also waits on a real loader thread. Settings, match, lobby
// and call log are global, so the fixture resets or replaces them around a test.
constexpr uint32_t kLocalGameKind = 0x4B4C5647; // 'KLVG'
constexpr int32_t kF3 = ZQKey_F1 + 2, kF4 = ZQKey_F1 + 3, kF11 = ZQKey_F1 + 10;

// What the recording scenes were given, in order.
std::vector<std::string> calls;

// Unused numbers stay 0, so every log line has the same shape: the key 'a' reads "key 97 0 0".
std::string Text(const char* what, int32_t a, int32_t b = 0, int32_t c = 0)
{
    return std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}

class RecordingSceneType : public ZQEntity2DSceneType {
public:
    RecordingSceneType(ZQDefinitionText* definition, bool localGame)
        : ZQEntity2DSceneType(definition), localGame(localGame) {}
    // Defined further down, because it creates a RecordingScene and that class must be complete
    // first.
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override
    {
        return (localGame && code == kLocalGameKind) || ZQEntity2DSceneType::IsA(code);
    }
    bool localGame;
};

class RecordingScene : public ZQEntity2DScene {
public:
    using ZQEntity2DScene::ZQEntity2DScene;
    int32_t OnMouseDown(const ZQPoint& p, int32_t b) override { return Log(Text("down", b, p.x, p.y)); }
    int32_t OnMouseUp(const ZQPoint& p, int32_t b) override { return Log(Text("up", b, p.x, p.y)); }
    int32_t OnDoubleClick(const ZQPoint& p, int32_t b) override { return Log(Text("double", b, p.x, p.y)); }
    int32_t OnMouseWheel(int32_t delta) override { return Log(Text("wheel", delta)); }
    int32_t OnKeyDown(int32_t key) override { return Log(Text("key", key)); }
    int32_t OnKeyUp(int32_t key) override { return Log(Text("keyup", key)); }

private:
    // Returns 0 for all handlers after adding the line to the shared log, which outlives any one
    // scene, so calls can be read after a switch.
    static int32_t Log(const std::string& line)
    {
        calls.push_back(line);
        return 0;
    }
};

std::unique_ptr<ZQEntityBase> RecordingSceneType::CreateInstance() { return std::make_unique<RecordingScene>(this); }

class RecordingPrototype : public ZQEntityTypePrototype {
public:
    explicit RecordingPrototype(bool localGame) : localGame(localGame) {}
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override
    {
        return std::make_unique<RecordingSceneType>(&definition, localGame);
    }
    bool localGame;
};

// The prototypes live for the whole run, so their addresses stay valid for the fixture's managers
// and for the one used in the start-up test.
const RecordingPrototype recordingPrototype(false);
const RecordingPrototype localGamePrototype(true);
const ZQEntity2DScenePrototype plainScenePrototype;

bool DefineIn(ZQEntityManager& manager, const std::string& text)
{
    ZQDefinitionText definition;
    // Text that cannot be parsed returns false before the manager is touched.
    return definition.LoadFromMemory(text.data(), text.size()) && manager.DefineType(definition, false);
}

// The game over the toolkit's test world: a memory screen, a counting sound
// manager, settings in a home of its own and a lobby without networking.
class GameTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings object is global and may hold values from an earlier test.
        GameSettings::Get().Reset();
        ZQSettingsManager::SetSingleton(&settings);
        calls.clear();
        // The class names are registered before the definitions below, which refer to them.
        world.entities.RegisterPrototype(&recordingPrototype, "RecordingScene");
        world.entities.RegisterPrototype(&localGamePrototype, "LocalGameScene");
        world.entities.RegisterPrototype(&plainScenePrototype, "KLVMenuScene");
        ASSERT_TRUE(world.Define("class RecordingScene\ntype recording\n"));
        ASSERT_TRUE(world.Define("class LocalGameScene\ntype localgame\n"));
        ASSERT_TRUE(world.Define("class KLVMenuScene\ntype KLVMenuScene\n"));
        game.screen = &world.screen;
    }
    void TearDown() override
    {
        SetCurrentGameInstance(nullptr);
        // The settings manager is a member of this fixture, so the global pointer must let go of
        // it before the members are destroyed.
        ZQSettingsManager::SetSingleton(nullptr);
        GameSettings::Get().Reset();
    }

    // One frame of 16.7 ms after the events.
    void Frame(std::initializer_list<ZQInputEvent> input = {}, int32_t tick = 167)
    {
        // Ticks count tenths of a millisecond, so 167 is 16.7 ms and 200 is 20 ms.
        events.Push(ZQInputEvent(ZQEvent_Tick, tick));
        for (const ZQInputEvent& event : input)
            events.Push(event);
        game.Update(events);
    }
    // Switches and plays the whole curl.
    void SwitchTo(const std::string& type, const std::string& name)
    {
        game.ChangeScene(type, name, 0);
        Frame();
        // A curl takes two held frames and then one second, about 62 frames at this rate. The
        // limit of 100 leaves room and keeps a curl that does not end from hanging the test.
        for (int i = 0; i < 100 && game.IsTransitionActive(); ++i)
            Frame();
        // Drops whatever reached the scenes during the switch, so a test starts with an empty log.
        calls.clear();
    }
    std::string SceneClass() const
    {
        ZQEntity2DScene* scene = game.GetScene();
        // Empty before the first scene, so callers can compare the name without a null check.
        return scene && scene->GetType() ? scene->GetType()->GetNames().className : "";
    }

    GuiTestWorld world;
    TestHomeFolders home;
    // Declared after home, so it is built while the test's own home folder is in place.
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    KLVGame game;
    // Publishes the game for code that reaches it through the singleton. Being declared after the
    // game, it is withdrawn before the game is destroyed.
    ZQSingleton<ZQGame> publishedGame{&game};
    KLVLobbyCallback lobby;
    ZQSingleton<KLVLobbyCallback> publishedLobby{&lobby};
    ZQEventQueue events;
};

// ---- Start-up -------------------------------------------------------------

TEST_F(GameTest, StartUpWithoutBootDefinitionsStillReachesTheMenu)
{
    // The loader reads this test's own empty folder.
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    // The working directory belongs to the whole process, so the old one is put back at the end
    // for the tests that follow.
    ASSERT_EQ(chdir(world.folder.Path().c_str()), 0);
    {
        // The loader lives in an inner block, so it is gone before the working directory changes
        // back.
        ZQLoaderThread loader(game);
        game.Init();
        ASSERT_FALSE(game.IsQuitRequested());
        EXPECT_EQ(game.GetScene(), nullptr) << "no loading scene without its definition";
        // The scene class is made known to the manager that is published after Init, since the
        // registrations from SetUp were made with the test world's own manager.
        ZQEntityManager* manager = ZQEntityManager::Instance();
        ASSERT_NE(manager, nullptr);
        manager->RegisterPrototype(&plainScenePrototype, "KLVMenuScene");
        ASSERT_TRUE(DefineIn(*manager, "class KLVMenuScene\ntype KLVMenuScene\n"));
        lobby.StartSafePortSearch();
        // The loader works on a thread of its own, so this wait uses the real clock. The short
        // sleep gives that thread time to run, and the deadline turns a missing menu into a
        // failure instead of a hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (SceneClass() != "KLVMenuScene" && std::chrono::steady_clock::now() < until) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(SceneClass(), "KLVMenuScene");
        EXPECT_EQ(game.GetTransitionKind(), 0) << "the first switch curls downward";
        // The loader thread must have finished before Shutdown takes down what it was loading.
        game.JoinLoaderThread();
        game.Shutdown();
    }
    ASSERT_EQ(chdir(before), 0);
}

TEST_F(GameTest, QuitDuringLoadingAsksForNoScene)
{
    game.RequestQuit();
    // Called directly on the test's thread, so the result can be checked as soon as it returns.
    game.LoadResources();
    EXPECT_FALSE(game.IsChangePending());
}

// The game with a connection manager on loopback, so that the lobby's port
// search runs its whole first round instead of ending at once.
class GameWithNetworkTest : public GameTest {
protected:
    void SetUp() override
    {
        // The base part comes first: it sets up the manager and settings that the lines below add
        // to.
        GameTest::SetUp();
        ASSERT_TRUE(StartOnLoopback(packets, 4));
        world.entities.RegisterPrototype(&plainScenePrototype, "KLVLobbyScene");
        ASSERT_TRUE(world.Define("class KLVLobbyScene\ntype KLVLobbyScene\n"));
        // The lobby is told the port that the packet processor really obtained, with no offset, so
        // that both speak of the same one.
        lobby.clientPort = packets.GetBoundPort();
        lobby.clientPortOffset = 0;
    }
    ZQ2::PacketProcessor packets;
    ZQSingleton<ZQ2::PacketProcessor> publishedPackets{&packets};
};

TEST_F(GameWithNetworkTest, TheMenuIsAskedForWhileThePortSearchStillRuns)
{
    lobby.StartSafePortSearch();
    game.LoadResources();
    EXPECT_TRUE(game.IsChangePending());
    // The search is still running after loading has returned, so loading did not wait for it. One
    // frame is then enough to reach the menu.
    EXPECT_EQ(lobby.GetSearchState(), KLVLobbyCallback::kSearchRunning);
    Frame();
    EXPECT_EQ(SceneClass(), "KLVMenuScene");
}

// The search was started by the loading scene, or by nobody before the
// switch asked for it.
class LobbyWaitTest : public GameWithNetworkTest, public testing::WithParamInterface<bool> {};

TEST_P(LobbyWaitTest, TheLobbyWaitsForARunningSearchWhileTheSceneGoesOn)
{
    SwitchTo("RecordingScene", "recording");
    // With the parameter false nothing has started the search yet, so the scene change has to
    // bring it about.
    if (GetParam())
        lobby.StartSafePortSearch();
    game.ChangeScene("KLVLobbyScene", "KLVLobbyScene", 0);
    // The first round listens for 5 s; 250 frames of 16.7 ms are 4.2 s.
    for (int i = 0; i < 250; ++i) {
        Frame();
        ASSERT_EQ(SceneClass(), "RecordingScene") << "frame " << i;
        // Checked in every frame, so that an early end of the search cannot be mistaken for a
        // switch that was held back correctly.
        ASSERT_EQ(lobby.GetSearchState(), KLVLobbyCallback::kSearchRunning);
    }
    EXPECT_TRUE(game.IsChangePending());
    // The whole search ends within 9.5 s.
    for (int i = 0; i < 400 && SceneClass() == "RecordingScene"; ++i)
        Frame();
    EXPECT_NE(lobby.GetSearchState(), KLVLobbyCallback::kSearchRunning);
    EXPECT_EQ(SceneClass(), "KLVLobbyScene");
}

INSTANTIATE_TEST_SUITE_P(StartedBefore, LobbyWaitTest, testing::Bool());

// A display that can only be full screen, as on a desktop of few colours.
class FullScreenOnly : public MemoryScreen {
public:
    bool Create(ZQScreenMode* mode, const std::string& title) override
    {
        // The caller's own mode is changed before the base class uses it, so the caller can read
        // back what it really got.
        mode->fullScreen = 1;
        return MemoryScreen::Create(mode, title);
    }
};

TEST_F(GameTest, FullScreenSettingHoldsTheModeObtained)
{
    FullScreenOnly screen;
    game.screen = &screen;
    // Both the live setting and the stored one start at 0, so a 1 afterwards can only come from
    // the display.
    GameSettings::Get().fullScreen = 0;
    settings.OpenDefault();
    settings.SetInt("Full Screen", 0);
    game.Init();
    EXPECT_EQ(GameSettings::Get().fullScreen, 1);
    game.Shutdown();
    int32_t stored = 0;
    // Opened again to read the value back after Shutdown rather than the one set above.
    settings.OpenDefault();
    ASSERT_TRUE(settings.GetInt("Full Screen", &stored));
    EXPECT_EQ(stored, 1) << "saved at shutdown";
}

TEST_F(GameTest, InitAppliesTheVolumeAndTheStereoSwap)
{
    const struct {
        int32_t volume;
        int32_t swap;
        float master;
        // The master volume is 0.5 plus the setting divided by 200: 40 gives 0.7 and 1 gives
        // 0.505. At 0 the formula still gives 0.5, so silence comes from disabling the sound.
        bool enabled;
    } rows[] = {{40, 0, 0.7f, true}, {1, 1, 0.505f, true}, {0, 0, 0.5f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.volume);
        settings.OpenDefault();
        settings.SetInt("Sound Volume", row.volume);
        settings.SetInt("Swap Stereo", row.swap);
        // A new game for each row, so that Init reads the settings with nothing left over from the
        // row before.
        KLVGame fresh;
        fresh.screen = &world.screen;
        fresh.Init();
        EXPECT_FLOAT_EQ(world.sounds.GetMasterVolume(), row.master);
        EXPECT_EQ(world.sounds.IsEnabled(), row.enabled);
        EXPECT_EQ(world.sounds.IsStereoSwapped(), row.swap != 0);
        fresh.Shutdown();
    }
}

TEST_F(GameTest, SetFullScreenRecreatesOnlyTheWindow)
{
    SwitchTo("RecordingScene", "recording");
    // The address is kept to prove that the same scene object survives, not just one of the same
    // class.
    ZQEntity2DScene* scene = game.GetScene();
    ASSERT_TRUE(game.SetFullScreen(true));
    EXPECT_EQ(GameSettings::Get().fullScreen, 1);
    EXPECT_TRUE(game.displayRecreated);
    EXPECT_EQ(game.GetScene(), scene) << "the scene keeps what it holds";
    ASSERT_TRUE(game.SetFullScreen(false));
    EXPECT_EQ(GameSettings::Get().fullScreen, 0);
    // This screen turns each request into full screen, so asking for a window must fail and the
    // setting must keep its 0.
    FullScreenOnly stubborn;
    stubborn.Open(640, 480);
    game.screen = &stubborn;
    EXPECT_FALSE(game.SetFullScreen(false)) << "the mode asked for was not obtained";
    EXPECT_EQ(GameSettings::Get().fullScreen, 0);
    // The stubborn screen is local and dies with this function, while the fixture's game lives on
    // until after TearDown.
    game.screen = &world.screen;
}

// ---- Command line -----------------------------------------------------------

TEST(GameCommandLine, OnlyExactlySlashNetStartsInTheLobby)
{
    EXPECT_EQ(KLVGame::FirstScene("/net").sceneType, "KLVLobbyScene");
    EXPECT_EQ(KLVGame::FirstScene("/net").sceneInstance, "KLVLobbyScene");
    // The comparison is exact: a capital letter, a missing or extra slash, a leading space or a
    // further argument leads to the menu.
    for (const char* line : {"", "/Net", "net", "/net/", "/net  -x", " /net"}) {
        SCOPED_TRACE(line);
        const SceneChangeRequest first = KLVGame::FirstScene(line);
        EXPECT_EQ(first.sceneType, "KLVMenuScene");
        EXPECT_EQ(first.sceneInstance, "KLVMenuScene");
        EXPECT_EQ(first.transition, 0);
    }
}

TEST_F(GameTest, ShutdownClosesTheOpenRoomBeforeTheBoardsAndProfilesGo)
{
    lobby.keepsLastRoom = false;
    lobby.roomFolder = home.Data();
    // As a server the lobby opens the room itself, so the room exists as soon as the call returns.
    lobby.mode = ZQLobbyCallback::kServer;
    ZQGuid roomId;
    CreateGuid(&roomId);
    lobby.ChangeLobby(&roomId, "Closing", "127.0.0.1", 0);
    ASSERT_NE(lobby.room, nullptr);
    game.Shutdown();
    // The room's games play on the game's boards: the room went first.
    EXPECT_EQ(lobby.room, nullptr);
}

TEST_F(GameTest, ALobbySceneThatCannotBeMadeFallsBackToTheMenu)
{
    SwitchTo("RecordingScene", "recording");
    // This fixture registers no lobby scene class, so the scene cannot be created. Without
    // networking the port search ends at once, so one frame is enough to see the fallback.
    game.ChangeScene(KLVGame::FirstScene("/net"));
    Frame();
    EXPECT_EQ(SceneClass(), "KLVMenuScene");
}

// ---- Dispatch ---------------------------------------------------------------

TEST_F(GameTest, EventsReachTheSceneAndClicksWaitOutTheCurl)
{
    const struct {
        const char* name;
        ZQInputEvent event;
        const char* outside;  // what the scene gets outside a transition ("" nothing)
        bool duringCurl;      // whether it gets it during one too
    } rows[] = {
        {"left down", ZQInputEvent(ZQEvent_LeftDown, 0), "down 1 30 40", false},
        {"left up", ZQInputEvent(ZQEvent_LeftUp, 0), "up 1 30 40", false},
        {"right down", ZQInputEvent(ZQEvent_RightDown, 0), "down 2 30 40", false},
        {"right up", ZQInputEvent(ZQEvent_RightUp, 0), "up 2 30 40", false},
        {"double click", ZQInputEvent(ZQEvent_LeftDoubleClick, 0), "double 1 30 40", false},
        {"middle", ZQInputEvent(ZQEvent_MiddleDown, 0), "", false},
        {"key", ZQInputEvent(ZQEvent_KeyDown, 'a'), "key 97 0 0", true},
        {"F3", ZQInputEvent(ZQEvent_KeyDown, kF3), "", false},
        {"F4", ZQInputEvent(ZQEvent_KeyDown, kF4), "", false},
        {"F11", ZQInputEvent(ZQEvent_KeyDown, kF11), "", false},
        {"F4 up", ZQInputEvent(ZQEvent_KeyUp, kF4), "keyup 271 0 0", true},
        {"wheel up", ZQInputEvent(ZQEvent_Wheel, 0x12340078), "wheel 120 0 0", true},
        {"wheel down", ZQInputEvent(ZQEvent_Wheel, int32_t(0xABCDFFF6u)), "wheel -10 0 0", true},
    };
    SwitchTo("RecordingScene", "recording");
    for (bool curl : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (curl ? " during the curl" : ""));
            if (curl) {
                // A new curl is started for each row, so the event certainly falls inside one.
                // Without it the 13 rows would use up frames of a single curl.
                game.ChangeScene("RecordingScene", "recording", 0);
                Frame();
                ASSERT_TRUE(game.IsTransitionActive());
            }
            calls.clear();
            // The move comes first because button events carry no position here: the scene is told
            // the last known mouse position, 30 and 40.
            Frame({ZQInputEvent::MouseMove(30, 40), row.event});
            const std::string expected = !curl || row.duringCurl ? row.outside : "";
            EXPECT_EQ(calls.empty() ? "" : calls.front(), expected);
            if (row.event.type == ZQEvent_LeftDown) {
                EXPECT_EQ(LeftButtonHeld, 1) << "held flags follow the button whatever the scene gets";
            }
            if (row.event.type == ZQEvent_LeftUp) {
                EXPECT_EQ(LeftButtonHeld, 0);
            }
            if (row.event.type == ZQEvent_RightDown) {
                EXPECT_EQ(RightButtonHeld, 1);
            }
            if (row.event.type == ZQEvent_RightUp) {
                EXPECT_EQ(RightButtonHeld, 0);
            }
        }
    }
    // The table runs twice, so F11 switches the overlay on in the first pass and off again in the
    // second.
    EXPECT_EQ(DebugOverlayEnabled, 0) << "F11 pressed twice";
}

TEST_F(GameTest, FullScreenClampsTheMouseToTheLastPixel)
{
    SwitchTo("RecordingScene", "recording");
    const struct {
        int32_t fullScreen;
        int16_t x, y;
        int32_t wantX, wantY;
    } rows[] = {
        {1, -5, 700, 0, 479}, {1, 640, 480, 639, 479}, {1, 639, 0, 639, 0}, {0, -5, 700, -5, 700}, {0, 640, 480, 640, 480},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        // The setting alone is changed, without recreating the screen, since the clamp depends on
        // the setting.
        GameSettings::Get().fullScreen = row.fullScreen;
        Frame({ZQInputEvent::MouseMove(row.x, row.y)});
        EXPECT_EQ(MousePosition.x, row.wantX);
        EXPECT_EQ(MousePosition.y, row.wantY);
    }
}

TEST_F(GameTest, DeactivationOfTheRecreationFrameIsIgnored)
{
    SwitchTo("RecordingScene", "recording");
    // Set by hand to stand for a switch of the display mode. It covers a single frame: the same
    // event in the next frame counts.
    game.displayRecreated = true;
    Frame({ZQInputEvent(ZQEvent_Deactivate, 0)});
    EXPECT_FALSE(game.IsInactive());
    Frame({ZQInputEvent(ZQEvent_Deactivate, 0)});
    EXPECT_TRUE(game.IsInactive());
    Frame({ZQInputEvent(ZQEvent_Activate, 0)});
    EXPECT_FALSE(game.IsInactive());
}

TEST_F(GameTest, DeactivationPausesALocalMatchOnly)
{
    // A networked match belongs to the room, here the test.
    std::unique_ptr<KLVGameInstance> roomMatch;
    for (bool networked : {false, true}) {
        SCOPED_TRACE(networked ? "networked" : "local");
        auto match = std::make_unique<KLVGameInstance>();
        match->isNetworked = networked ? 1 : 0;
        if (networked) {
            roomMatch = std::move(match);
            // The networked match is shown by plain pointer and stays owned by the test, while the
            // local one below is handed over. That is why roomMatch is declared outside the loop.
            ShowNetworkedMatch(roomMatch.get());
        } else {
            SetCurrentGameInstance(std::move(match));
        }
        SwitchTo("LocalGameScene", "localgame");
        Frame({ZQInputEvent(ZQEvent_Deactivate, 0)});
        // Key 27 is Escape: the local game is paused as if the player had pressed it. A networked
        // match gets no key, since the other players go on.
        EXPECT_EQ(calls, networked ? std::vector<std::string>{} : std::vector<std::string>{"key 27 0 0"});
        // Makes the game active again, so that the next deactivation is a real change.
        Frame({ZQInputEvent(ZQEvent_Activate, 0)});
    }
    // Any other scene gets nothing.
    SetCurrentGameInstance(std::make_unique<KLVGameInstance>());
    SwitchTo("RecordingScene", "recording");
    Frame({ZQInputEvent(ZQEvent_Deactivate, 0)});
    EXPECT_TRUE(calls.empty());
}

// ---- Overlay ----------------------------------------------------------------

TEST(GameOverlay, TextShowsTheFrameRateAndTheReducedRates)
{
    // The first number is frames per second, 1000 / 25. The rates lose their lower digits before
    // the change to kilobits: 5678 becomes 5600 and 5600 * 8 / 1000 is 44.8, while 42 becomes 40
    // and gives 0.32.
    EXPECT_EQ(DebugOverlayText(25.0f, 5678.0f, 42.0f), "40.00 In: 44.80 Kb/s Out: 0.32 Kb/s");
    EXPECT_EQ(DebugOverlayText(10.0f, 7.0f, 150.0f), "100.00 In: 0.00 Kb/s Out: 0.80 Kb/s");
    // A frame time of zero shows a rate of 0 instead of being divided by.
    EXPECT_EQ(DebugOverlayText(0.0f, 0.0f, 0.0f), "0.00 In: 0.00 Kb/s Out: 0.00 Kb/s");
}

// ---- Page curl ----------------------------------------------------------------

// Two pictures whose every pixel tells which picture and which line it
// came from: bit 15 marks the incoming one.
struct CurlPictures {
    static constexpr int32_t kW = 640, kH = 480;
    explicit CurlPictures(bool rows)
        : out(size_t(kW * kH)), in(size_t(kW * kH)), frame(size_t(kW * kH))
    {
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                // Line numbers stay below 640, so they never reach bit 15 and the mark cannot be
                // confused with the number.
                const uint16_t line = uint16_t(rows ? y : x);
                out[size_t(y * kW + x)] = line;
                in[size_t(y * kW + x)] = uint16_t(0x8000 | line);
            }
    }
    static ZQSurfaceDesc Desc(std::vector<uint16_t>& pixels)
    {
        return {2, kW, kH, kW * 2, reinterpret_cast<uint8_t*>(pixels.data())};
    }
    bool Compose(int32_t kind, float p)
    {
        return ComposePageCurl(Desc(out), Desc(in), Desc(frame), kind, p, KLVGame::kBandWidth);
    }
    // What a line of the frame shows: "in 90", "out 50".
    std::string Line(bool rows, int32_t n) const
    {
        // One sample per line is enough, because all pixels of a line hold the same value. Column
        // 7 and row 11 are arbitrary places on it.
        const uint16_t v = rows ? frame[size_t(n * kW + 7)] : frame[size_t(11 * kW + n)];
        return std::string(v & 0x8000 ? "in " : "out ") + std::to_string(v & 0x7FFF);
    }
    std::vector<uint16_t> out, in, frame;
};

TEST(PageCurl, FramesMatchTheHandComputedTable)
{
    const struct {
        int32_t kind;
        float p;
        std::vector<std::pair<int32_t, std::string>> lines;
    } rows[] = {
        {0, 0.0f, {{5, "in 90"}, {20, "in 79"}, {40, "in 65"}, {45, "in 61"}, {50, "out 50"}, {479, "out 479"}}},
        {0, 0.25f, {{0, "in 0"}, {119, "in 119"}, {120, "in 220"}, {125, "in 210"}, {170, "out 170"}}},
        {2, 0.5f, {{0, "out 0"}, {319, "out 319"}, {320, "in 420"}, {340, "in 399"}, {370, "in 370"}, {639, "in 639"}}},
        {3, 0.25f, {{0, "in 0"}, {159, "in 159"}, {160, "out 260"}, {170, "out 246"}, {210, "out 210"}}},
        {1, 0.0f, {{0, "out 0"}, {479, "out 479"}}},
        {2, 0.0f, {{0, "out 0"}, {639, "out 639"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + ", p " + std::to_string(row.p));
        const bool byRows = row.kind < 2;
        CurlPictures pictures(byRows);
        ASSERT_TRUE(pictures.Compose(row.kind, row.p));
        for (const auto& [line, expected] : row.lines)
            EXPECT_EQ(pictures.Line(byRows, line), expected) << "line " << line;
    }
}

TEST(PageCurl, NearTheEndTheBandIsShorterAndFoldsTheLastLine)
{
    CurlPictures pictures(true);
    ASSERT_TRUE(pictures.Compose(0, 0.9375f));
    for (int32_t row = 0; row < 450; row += 50)
        EXPECT_EQ(pictures.Line(true, row), "in " + std::to_string(row));
    for (int32_t row = 450; row < 480; ++row)
        EXPECT_EQ(pictures.Line(true, row), "in 479") << row;
}

TEST(PageCurl, PicturesOfDifferentSizesAreNotComposed)
{
    CurlPictures pictures(true);
    ZQSurfaceDesc smaller = CurlPictures::Desc(pictures.in);
    // The description alone is made shorter; the pixels behind it stay. A mismatch is answered
    // with false.
    smaller.height = 200;
    EXPECT_FALSE(ComposePageCurl(CurlPictures::Desc(pictures.out), smaller, CurlPictures::Desc(pictures.frame), 0,
                                 0.5f, KLVGame::kBandWidth));
}

TEST_F(GameTest, TheCurlHoldsTwoFramesThenPlaysOneSecond)
{
    SwitchTo("RecordingScene", "recording");
    game.ChangeScene("RecordingScene", "recording", 0);
    std::vector<std::vector<uint16_t>> shown;
    int32_t frames = 0;
    for (; frames < 200; ++frames) {
        // The tick is 200, so after two held frames the curl moves on by a fiftieth in each frame.
        Frame({}, 200);  // 20 ms
        if (!game.IsTransitionActive())
            break;
        std::vector<uint16_t> row(640);
        for (int32_t x = 0; x < 640; ++x)
            row[size_t(x)] = world.screen.Pixel(x, 5);
        shown.push_back(row);
    }
    // Two held frames, then 1000 ms of 20 ms frames; the 50th reaches the
    // end and shows the scene itself.
    EXPECT_EQ(frames, 2 + 49);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], shown[1]) << "the held frames show the starting picture";
}

TEST_F(GameTest, KindMinusOneGivesEveryKind)
{
    SwitchTo("RecordingScene", "recording");
    std::set<int32_t> kinds;
    // The loop does not wait for the curl to end, so a new request also replaces a running one.
    // With even odds, 60 draws miss one of the four kinds about once in ten million runs.
    for (int i = 0; i < 60; ++i) {
        game.ChangeScene("RecordingScene", "recording", -1);
        Frame();
        kinds.insert(game.GetTransitionKind());
    }
    EXPECT_EQ(kinds, (std::set<int32_t>{0, 1, 2, 3}));
}

TEST_F(GameTest, OnlyTheLastRequestOfAFrameIsPerformed)
{
    SwitchTo("RecordingScene", "recording");
    game.ChangeScene("LocalGameScene", "localgame", 0);
    // The two requests differ in kind as well as in scene, so the check can tell that nothing of
    // the first is left.
    game.ChangeScene("KLVMenuScene", "KLVMenuScene", 2);
    Frame();
    EXPECT_EQ(SceneClass(), "KLVMenuScene");
    EXPECT_EQ(game.GetTransitionKind(), 2);
}

TEST_F(GameTest, AnUnknownSceneKeepsTheOldOneButStillCurlsAndSounds)
{
    const std::string wave = world.WriteSound("turn.wav", 440.0f);
    game.Registry().sounds[KLVSound_MenuTransition] = world.cache.OpenSound("turn.wav");
    ASSERT_NE(game.Registry().sounds[KLVSound_MenuTransition], nullptr);
    SwitchTo("KLVMenuScene", "KLVMenuScene");
    // Counted after the first switch, which may have played the sound too, so the difference
    // belongs to the failed one.
    const int32_t before = world.sounds.PlaysOf(wave);
    ZQEntity2DScene* old = game.GetScene();
    game.ChangeScene("NoSuchScene", "nosuch", 0);
    Frame();
    EXPECT_EQ(game.GetScene(), old);
    EXPECT_TRUE(game.IsTransitionActive());
    EXPECT_EQ(world.sounds.PlaysOf(wave), before + 1);
    game.Shutdown();
}

TEST_F(GameTest, ARefusedLockDropsTheRequest)
{
    SwitchTo("RecordingScene", "recording");
    ZQEntity2DScene* old = game.GetScene();
    // The switch needs to lock the screen to get its pictures. The refusal covers this one frame,
    // so the later frame would succeed if the request were still waiting.
    world.screen.FailLocks(true);
    game.ChangeScene("KLVMenuScene", "KLVMenuScene", 0);
    Frame();
    world.screen.FailLocks(false);
    EXPECT_EQ(game.GetScene(), old);
    EXPECT_FALSE(game.IsTransitionActive());
    EXPECT_FALSE(game.IsChangePending());
    Frame();
    EXPECT_EQ(game.GetScene(), old) << "the dropped request stays dropped";
}

}  // namespace
