#pragma once
#include <functional>
#include <string>

class KLVGame;
class ZQLoopClock;
class ZQLoopEventSource;

// What a caller may put in place of the real pieces: the loop's clock and
// event source (SDL's own when null), and an observer called after every
// frame with the game.
struct KLVApplicationHooks {
    ZQLoopClock* clock = nullptr;
    ZQLoopEventSource* events = nullptr;
    std::function<void(KLVGame&)> afterFrame;
};

// Builds the engine and the game, runs the main loop until the game quits,
// tears everything down in reverse and returns the process status.
int ApplicationMain(const std::string& commandLine, const KLVApplicationHooks& hooks = {});
