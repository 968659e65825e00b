#include "app/KLVGame.h"

#include "engine/core/ZQInputEvent.h"
#include "engine/render/ZQScreen.h"
#include "engine/sound/ZQSoundManager.h"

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
    // Before the loader starts: it loads sounds, which needs the device open.
    // Without a device the game goes on silent.
    if (ZQSoundManager* sounds = GetSoundManager()) sounds->Init(0);
    StartLoaderThread();
}

void KLVGame::Update(ZQEventQueue& events) {
    ZQInputEvent event;
    float elapsedMs = 0;
    while (events.Pop(&event)) {
        if (event.type == ZQEvent_Tick) elapsedMs += static_cast<float>(event.value) / 10.0f;
        if (event.type == ZQEvent_Deactivate) SetInactive(true);
        if (event.type == ZQEvent_Activate) SetInactive(false);
    }
    // Fades and finished voices move on with the frame.
    if (ZQSoundManager* sounds = GetSoundManager()) sounds->Update(elapsedMs);
    if (screen) screen->Present();
}

void KLVGame::ChangeScene(const std::string&, const std::string&, int32_t) {}
