#include "app/KLVGame.h"

#include "engine/core/ZQInputEvent.h"
#include "engine/render/ZQScreen.h"

void KLVGame::Init() {
    ZQScreenMode mode;
    mode.width = 640;
    mode.height = 480;
    mode.format.bitsPerPixel = 16;
    mode.fullScreen = 0;
    // Without a window nobody could close the game: end at once.
    if (!screen || !screen->Create(&mode, "Kolvane")) {
        RequestQuit();
        return;
    }
    StartLoaderThread();
}

void KLVGame::Update(ZQEventQueue& events) {
    ZQInputEvent event;
    while (events.Pop(&event)) {
        if (event.type == ZQEvent_Deactivate) SetInactive(true);
        if (event.type == ZQEvent_Activate) SetInactive(false);
    }
    if (screen) screen->Present();
}

void KLVGame::ChangeScene(const std::string&, const std::string&, int32_t) {}
