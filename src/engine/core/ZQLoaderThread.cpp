/*
 * Runs the game's loader on its own thread; game and loader point at each other until the
 * destructor or Abandon parts them.
 */
#include "engine/core/ZQLoaderThread.h"

#include "engine/core/ZQGame.h"

ZQLoaderThread::ZQLoaderThread(ZQGame& owner) : game(&owner) { owner.loaderThread = this; }

ZQLoaderThread::~ZQLoaderThread() {
    if (!game) return;
    if (thread.joinable()) game->RequestQuit();
    Join();
    game->loaderThread = nullptr;
}

void ZQLoaderThread::Start() {
    if (started || !game) return;
    started = true;
    thread = std::thread(&ZQGame::RunLoader, game);
}

void ZQLoaderThread::Join() {
    if (thread.joinable()) thread.join();
}

void ZQLoaderThread::Abandon() {
    Join();
    // Null makes the destructor leave the game alone.
    game = nullptr;
}
