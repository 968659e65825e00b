/*
 * Checks two parts of the game base class: its music player and the loading of resources on a
 * second thread. The music tests register tracks backed by real files, play and stop them, and
 * compare the exact list of voice calls that reaches a recording sound manager. The loader tests
 * attach a ZQLoaderThread to a game, start it and join it, and then look at what the game's
 * LoadResources noted while it ran. Members written by the loader are read only after the join,
 * except for the atomic flags that the tests poll.
 */
#include "engine/core/ZQGame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ZQLoaderThread.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "support/SilentSoundManager.h"
#include "engine/resources/ZQAssetCache.h"
#include "support/FileTestFolder.h"

namespace {

// Records the voice calls the music player makes; sounds load without
// being decoded.
class RecordingSoundManager : public SilentSoundManager {
public:
    // The id is a sound's for "unload" and the two "create" calls, and a voice's for the rest. The
    // amount is a volume or a time in milliseconds, and 0 where a call has neither.
    struct Call {
        std::string what;
        int32_t id;
        float amount;
        bool operator==(const Call&) const = default;
    };

    // Succeeds without reading the file and numbers the sounds from 0 in load order. Loads are not
    // recorded, so the expected lists start with the first voice call.
    bool LoadSound(ZQFile*, int32_t* soundId) override {
        *soundId = nextSound++;
        return true;
    }
    void UnloadSound(int32_t soundId) override { calls.push_back({"unload", soundId, 0}); }
    void CreateVoice(int32_t soundId, int32_t* voiceId, bool loop) override {
        *voiceId = nextVoice++;
        // Records the sound, not the new voice. The voice's number shows up in the volume and fade
        // calls that follow.
        calls.push_back({loop ? "create looping" : "create", soundId, 0});
    }
    void SetVoiceVolume(int32_t voiceId, float volume) override { calls.push_back({"volume", voiceId, volume}); }
    void DestroyVoice(int32_t voiceId) override { calls.push_back({"destroy", voiceId, 0}); }
    void FadeInVoice(int32_t voiceId, float ms) override { calls.push_back({"fade in", voiceId, ms}); }
    void FadeOutVoice(int32_t voiceId, float ms) override { calls.push_back({"fade out", voiceId, ms}); }

    std::vector<Call> calls;

private:
    // Sounds and voices count separately: a second voice of sound 0 is voice 1.
    int32_t nextSound = 0;
    int32_t nextVoice = 0;
};

class TestGame : public ZQGame {
public:
    void Init() override {}
    void Update(ZQEventQueue&) override {}
    void ChangeScene(const std::string&, const std::string&, int32_t) override {}
};

// A game whose music comes from real files in a fresh folder, through the
// real asset cache, into the recording sound manager.
class ZQGameMusic : public ::testing::Test {
protected:
    void SetUp() override {
        folder.Write("music/theme.wav", "not decoded");
        folder.Write("music/other.wav", "not decoded");
        auto disk = std::make_unique<ZQPosixFileManager>();
        files.Mount(std::move(disk), folder.Path() + "/");
        // Set before any track is registered, since the cache has to find the music files through
        // it. TearDown clears it again because the file system goes with the fixture.
        CurrentFileSystem = &files;
        cache.SetSoundManager(&sounds);
        game.SetAudio(&cache, &sounds);
    }
    void TearDown() override {
        // Runs while the cache and the sound manager still exist. After the shutdown test it is a
        // second call, so Shutdown has to bear being repeated.
        game.Shutdown();
        CurrentFileSystem = nullptr;
    }

    // Members are destroyed in reverse order, so the game goes before the cache, the sound manager
    // and the file system it was given.
    FileTestFolder folder;
    ZQFileSystem files;
    RecordingSoundManager sounds;
    ZQAssetCache cache;
    TestGame game;
};

using Call = RecordingSoundManager::Call;

TEST_F(ZQGameMusic, PlayingAnUnregisteredIdChangesNothing) {
    game.PlayMusic(3, 500);
    // All bits set is the current id as long as no track has been played.
    EXPECT_EQ(game.GetCurrentMusicId(), 0xFFFFFFFFu);
    EXPECT_FALSE(game.IsMusicPlaying());
    EXPECT_TRUE(sounds.calls.empty());
    game.StopMusic(500);
    EXPECT_TRUE(sounds.calls.empty());
}

TEST_F(ZQGameMusic, PlayStopPlayStartsAFreshVoice) {
    // The file on disk is music/theme.wav. The backslash and the capital letter must still lead to
    // it, or no voice would be created below.
    game.RegisterMusic(7, "music\\Theme.wav");
    game.PlayMusic(7, 500);
    EXPECT_TRUE(game.IsMusicPlaying());
    game.StopMusic(500);
    EXPECT_FALSE(game.IsMusicPlaying());
    // Stopping ends the playing state but keeps the track as the current one.
    EXPECT_EQ(game.GetCurrentMusicId(), 7u);
    game.PlayMusic(7, 250);
    EXPECT_TRUE(game.IsMusicPlaying());
    // Stopping only fades voice 0 out. The second play creates voice 1 from the same sound 0,
    // without loading it again, and each new voice is set to volume 0 before it fades in.
    const std::vector<Call> expected = {
        {"create looping", 0, 0}, {"volume", 0, 0},   {"fade in", 0, 500},
        {"fade out", 0, 500},     {"create looping", 0, 0}, {"volume", 1, 0}, {"fade in", 1, 250},
    };
    EXPECT_EQ(sounds.calls, expected);
}

TEST_F(ZQGameMusic, PlayingAgainFadesTheSameVoiceIn) {
    game.RegisterMusic(1, "music/theme.wav");
    game.PlayMusic(1, 100);
    game.PlayMusic(1, 200);
    // While the track is playing, the second call makes no voice and does not reset the volume. It
    // only fades voice 0 in again with the new time.
    const std::vector<Call> expected = {
        {"create looping", 0, 0}, {"volume", 0, 0}, {"fade in", 0, 100}, {"fade in", 0, 200},
    };
    EXPECT_EQ(sounds.calls, expected);
}

TEST_F(ZQGameMusic, RegisteringAnIdAgainPlaysTheNewSoundAndReleasesTheOld) {
    game.RegisterMusic(2, "music/theme.wav");
    game.PlayMusic(2, 0);
    game.RegisterMusic(2, "music/other.wav");
    // One sound, not two: the cache has let go of the first when the id was registered again. The
    // track also stops playing, although nobody called StopMusic.
    EXPECT_EQ(cache.GetSoundCount(), 1u);
    EXPECT_FALSE(game.IsMusicPlaying());
    // Drops the calls of the first play and the replacement, so that the first entry below belongs
    // to the new play. Sound 1 is the second file loaded.
    sounds.calls.clear();
    game.PlayMusic(2, 0);
    ASSERT_FALSE(sounds.calls.empty());
    EXPECT_EQ(sounds.calls[0], (Call{"create looping", 1, 0}));
}

TEST_F(ZQGameMusic, ATrackWithoutSoundBecomesCurrentButNeverPlays) {
    game.RegisterMusic(4, "music/missing.wav");
    game.PlayMusic(4, 300);
    EXPECT_EQ(game.GetCurrentMusicId(), 4u);
    EXPECT_FALSE(game.IsMusicPlaying());
    // No voice is created and no volume set, but the fade is still requested, with -1 as the
    // voice. A sound manager has to cope with that id.
    EXPECT_EQ(sounds.calls, (std::vector<Call>{{"fade in", -1, 300}}));
}

TEST_F(ZQGameMusic, ShutdownReleasesEverySound) {
    game.RegisterMusic(1, "music/theme.wav");
    game.RegisterMusic(2, "music/other.wav");
    EXPECT_EQ(cache.GetSoundCount(), 2u);
    game.Shutdown();
    EXPECT_EQ(cache.GetSoundCount(), 0u);
    EXPECT_EQ(game.FindMusic(1), nullptr);
}

// Runs a test in a fresh working folder, as the loader reads the working
// folder's archives.
class ZQGameLoader : public ::testing::Test {
protected:
    // The working folder belongs to the whole process, so the old one is remembered here and
    // TearDown goes back to it before other tests run.
    void SetUp() override {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
        previous = buffer;
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous.c_str()), 0); }

    FileTestFolder folder;
    std::string previous;
};

// Records what the loader thread saw while it loaded.
class LoaderGame : public TestGame {
public:
    // Runs on the loader thread. The plain members it fills need no lock because the tests read
    // them after JoinLoaderThread, which orders these writes before the reads.
    void LoadResources() override {
        ++loads;
        sawStarted = loadStarted.load();
        sawFinished = loadFinished.load();
        thread = std::this_thread::get_id();
        fileSystem = CurrentFileSystem;
        managers = fileSystem ? fileSystem->GetManagerCount() : 0;
        if (fileSystem) {
            // The file is written as loose.txt, so opening it by this spelling also shows that the
            // loader's file system ignores case.
            ZQFile* file = fileSystem->OpenFile("Loose.TXT", ZQFileOpenFlags(5));
            opensLooseFile = file != nullptr;
            if (file) fileSystem->CloseFile(file);
        }
        while (holdUntilQuit && !IsQuitRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::atomic<int> loads{0};
    // These two start with the opposite of what a proper load sees, so a load that never ran
    // cannot pass.
    bool sawStarted = false;
    bool sawFinished = true;
    std::thread::id thread;
    ZQFileSystem* fileSystem = nullptr;
    size_t managers = 0;
    bool opensLooseFile = false;
    // Set before the thread starts. It keeps LoadResources running until RequestQuit, which makes
    // the checks during a load independent of timing.
    bool holdUntilQuit = false;
};

TEST_F(ZQGameLoader, LoadsOnItsOwnThreadWithItsOwnFileSystem) {
    folder.Write("loose.txt", "x");
    LoaderGame game;
    // Constructing the loader thread with the game is what lets StartLoaderThread do anything; the
    // test without one sees no load.
    ZQLoaderThread loader(game);
    game.StartLoaderThread();
    game.JoinLoaderThread();
    EXPECT_EQ(game.loads, 1);
    EXPECT_TRUE(game.sawStarted);
    EXPECT_FALSE(game.sawFinished);
    EXPECT_TRUE(game.loadFinished);
    EXPECT_NE(game.thread, std::this_thread::get_id());
    EXPECT_NE(game.fileSystem, nullptr);
    // The same name is read on two threads: the loader stored its value in LoadResources, and this
    // one is the test thread's. They must differ.
    EXPECT_NE(game.fileSystem, CurrentFileSystem);
    // Without archives only the disk is mounted.
    EXPECT_EQ(game.managers, 1u);
    EXPECT_TRUE(game.opensLooseFile);
}

TEST_F(ZQGameLoader, MountsEveryArchiveOfTheWorkingFolderAfterTheDisk) {
    folder.Write("a.zqa", "not an archive");
    folder.Write("b.zqa", "not an archive");
    folder.Write("sub/c.zqa", "not listed: no recursion");
    LoaderGame game;
    ZQLoaderThread loader(game);
    game.StartLoaderThread();
    game.JoinLoaderThread();
    // The disk and the two files in the folder itself. Both count although their content is no
    // archive, and the one in sub does not.
    EXPECT_EQ(game.managers, 3u);
}

TEST_F(ZQGameLoader, StartsOnlyOnce) {
    LoaderGame game;
    ZQLoaderThread loader(game);
    game.StartLoaderThread();
    // Started twice in a row and once more after the join: neither a running nor a finished load
    // may begin again.
    game.StartLoaderThread();
    game.JoinLoaderThread();
    game.StartLoaderThread();
    game.JoinLoaderThread();
    EXPECT_EQ(game.loads, 1);
}

TEST_F(ZQGameLoader, AQuitDuringLoadingIsSeenByTheLoaderAndJoined) {
    LoaderGame game;
    ZQLoaderThread loader(game);
    game.holdUntilQuit = true;
    game.StartLoaderThread();
    while (!game.loadStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Not a race: the load cannot finish before the quit is requested below.
    EXPECT_FALSE(game.loadFinished);
    // Has to come before the join, which would otherwise wait forever for the held load.
    game.RequestQuit();
    game.JoinLoaderThread();
    EXPECT_TRUE(game.loadFinished);
}

// Whoever waits for the load (the frame pacing of a road, a loading
// screen) sees it running from the call on, before the thread is scheduled.
TEST_F(ZQGameLoader, IsMarkedStartedOnTheCallersThreadBeforeItRuns) {
    LoaderGame game;
    ZQLoaderThread loader(game);
    game.holdUntilQuit = true;
    game.StartLoaderThread();
    // Deliberately without the waiting loop of the test above: the flag must be set by the time
    // StartLoaderThread returns.
    EXPECT_TRUE(game.loadStarted);
    game.RequestQuit();
    game.JoinLoaderThread();
    EXPECT_TRUE(game.sawStarted);
    EXPECT_TRUE(game.loadFinished);
}

TEST_F(ZQGameLoader, WithoutALoaderThreadNothingStarts) {
    LoaderGame game;
    game.StartLoaderThread();
    // Joining must also return at once when there is no thread to wait for.
    game.JoinLoaderThread();
    EXPECT_EQ(game.loads, 0);
    EXPECT_FALSE(game.loadStarted);
}

// A derived game whose load keeps writing its own members until told to
// quit. Leaving the scope destroys the loader thread first: it asks the game
// to quit and joins before the derived members go.
class BusyLoaderGame : public TestGame {
public:
    void LoadResources() override {
        while (!IsQuitRequested()) {
            written.push_back(static_cast<int>(written.size()));
            // Keeps the memory bounded however long the loop runs.
            if (written.size() > 1000) written.clear();
            std::this_thread::yield();
        }
        // One more write after the quit was seen, so a destructor that asks to quit but does not
        // wait would still let the thread touch a dying vector.
        written.push_back(-1);
    }
    std::vector<int> written;
};

TEST_F(ZQGameLoader, LeavingTheScopeMidLoadJoinsBeforeTheGameIsDestroyed) {
    // Under the sanitizers a loader still writing the destroyed game's
    // members would be reported here.
    BusyLoaderGame game;
    ZQLoaderThread loader(game);
    // Neither RequestQuit nor JoinLoaderThread is called here, since the loader's destructor has
    // to do both. Without assertions, the test fails by hanging, crashing or a sanitizer's report.
    game.StartLoaderThread();
    while (!game.loadStarted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
