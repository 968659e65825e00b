#pragma once
#include <string>

#include "engine/core/ZQGame.h"

class ZQScreen;

// Temporary stand-in, to be replaced by the real game object: it opens the
// 640 x 480 window through the published screen, keeps the activity flag and
// quits when the window is closed.
class KLVGame : public ZQGame {
public:
    void Init() override;
    void Update(ZQEventQueue& events) override;
    void ChangeScene(const std::string& sceneType, const std::string& definitionName,
                     int32_t transition) override;

    // The command line after the program name; "/net" starts in the lobby.
    std::string commandLine;
    // The display the game opens; set by the application main before Init.
    ZQScreen* screen = nullptr;
};
