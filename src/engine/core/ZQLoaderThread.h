#pragma once
#include <thread>

class ZQGame;

// Owns a game's start-up loader thread. The application declares it after
// the game and after everything the loader touches (screen, asset cache,
// sound manager), so it is destroyed, and the loader joined, before any of
// them: whichever way the application leaves, the loader never runs
// against a destroyed object, the derived game's own members included.
class ZQLoaderThread {
public:
    // Becomes the game's loader until destroyed.
    explicit ZQLoaderThread(ZQGame& game);
    // Asks the game to quit, so that a long load returns early, and joins.
    ~ZQLoaderThread();
    ZQLoaderThread(const ZQLoaderThread&) = delete;
    ZQLoaderThread& operator=(const ZQLoaderThread&) = delete;

    // Starts the game's loader once; later calls do nothing.
    void Start();
    void Join();

private:
    friend class ZQGame;
    // A game destroyed first (the wrong order) joins and lets go of us.
    void Abandon();

    ZQGame* game;
    std::thread thread;
    bool started = false;
};
