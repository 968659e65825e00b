#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/ZQSingleton.h"

class ZQAssetCache;
class ZQEventQueue;
class ZQEntityBase;
class ZQLoaderThread;
class ZQSoundManager;
struct ZQSoundEntry;

// A registered piece of music: its sound in the asset cache (null when it
// failed to load) and the sound manager's voice playing it (-1 while none).
struct ZQMusicTrack {
    ZQSoundEntry* sound = nullptr;
    int32_t voice = -1;
};

// The engine's game object: the one object the main loop drives. It holds the
// flags the loop polls, the loader thread and its progress, the current scene
// and a small music player. The game derives from it and supplies Init,
// Update and ChangeScene.
class ZQGame {
public:
    ZQGame();
    virtual ~ZQGame();
    ZQGame(const ZQGame&) = delete;
    ZQGame& operator=(const ZQGame&) = delete;

    // Runs on the loader thread with the thread's own file system current.
    // The loader is joined before the application shuts down, so a long load
    // should return early once IsQuitRequested is set.
    virtual void LoadResources() {}
    // Start-up on the main thread, before the loop.
    virtual void Init() = 0;
    // One frame: drain the queue, think, draw, present.
    virtual void Update(ZQEventQueue& events) = 0;
    // Releases the music; a game's override calls it last.
    virtual void Shutdown();
    virtual void RequestQuit() { quitRequested = true; }
    // Stores a request for a scene switch; the game performs it in its next
    // Update.
    virtual void ChangeScene(const std::string& sceneType, const std::string& definitionName,
                             int32_t transition) = 0;

    // Where the music comes from and plays through; set by the application
    // main before Init. Without them tracks register without sound.
    void SetAudio(ZQAssetCache* cache, ZQSoundManager* sounds);

    // Music by id. Fade times are milliseconds. Playing an unregistered id does
    // nothing; playing does not stop the previous track (callers stop it).
    // Registering an id again replaces (and releases) its earlier track.
    virtual void RegisterMusic(uint32_t id, const std::string& soundFile);
    virtual void PlayMusic(uint32_t id, float fadeMs);
    virtual void StopMusic(float fadeMs);
    virtual bool IsMusicPlaying() const;

    // Starts the loader thread once, on the ZQLoaderThread that owns it;
    // later calls, and calls without one, do nothing.
    void StartLoaderThread();
    // Waits for the loader thread to end. The application calls it before
    // Shutdown, so that nothing the loader touches is freed under it.
    void JoinLoaderThread();

    bool IsQuitRequested() const { return quitRequested; }
    bool IsInactive() const { return inactive; }
    void SetInactive(bool value) { inactive = value; }
    uint32_t GetCurrentMusicId() const { return currentMusicId; }
    const ZQMusicTrack* FindMusic(uint32_t id) const;
    ZQSoundManager* GetSoundManager() const { return soundManager; }

    // The process-wide game object, published by the application main; null
    // until then.
    static ZQGame* GetSingleton() { return ZQSingleton<ZQGame>::Get(); }

    // The loader thread and the main thread both touch these, hence atomic.
    std::atomic<bool> quitRequested{false};
    std::atomic<bool> inactive{false};
    std::atomic<int32_t> progressTotal{0};
    std::atomic<int32_t> progressDone{0};
    std::atomic<bool> loadFinished{false};
    std::atomic<bool> loadStarted{false};

    // Millisecond clock value taken just before each frame (main thread).
    uint32_t gameTime = 0;
    // Owned and switched by the game.
    ZQEntityBase* currentScene = nullptr;

private:
    friend class ZQLoaderThread;
    void RunLoader();
    void ReleaseTrack(ZQMusicTrack& track);

    ZQAssetCache* assets = nullptr;
    ZQSoundManager* soundManager = nullptr;
    std::map<uint32_t, std::unique_ptr<ZQMusicTrack>> musicTracks;
    uint32_t currentMusicId = 0xFFFFFFFFu;
    ZQLoaderThread* loaderThread = nullptr;  // set by the ZQLoaderThread itself

};
