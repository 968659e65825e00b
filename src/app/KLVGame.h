#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/ZQGame.h"
#include "engine/render/ZQRect.h"

class ZQEntity2DScene;
class ZQEntityManager;
class ZQScreen;
struct ZQInputEvent;
struct ZQSoundEntry;

// Stand-in for the game object until the game application is built: it
// opens the 640 x 480 window, registers the entity classes, reads the
// definitions, routes input events to the current scene, runs its frame and
// presents it, and switches scenes by name (without a transition).
class KLVGame : public ZQGame {
public:
    KLVGame();
    ~KLVGame() override;

    void Init() override;
    void LoadResources() override;
    void Update(ZQEventQueue& events) override;
    void Shutdown() override;
    // Safe from the loader thread: the request waits for the next frame.
    void ChangeScene(const std::string& sceneType, const std::string& definitionName,
                     int32_t transition) override;

    ZQEntity2DScene* GetScene() const { return scene.get(); }

    // The command line after the program name; "/net" starts in the lobby.
    std::string commandLine;
    // The display the game opens; set by the application main before Init.
    ZQScreen* screen = nullptr;
    // Length of the current frame in ms, from the latest tick.
    float frameTime = 0.0f;

private:
    void RouteEvent(const ZQInputEvent& event);
    void PerformSceneChange();

    std::unique_ptr<ZQEntityManager> entities;
    std::unique_ptr<ZQEntity2DScene> scene;
    std::mutex requestLock;
    std::string requestedType;
    std::string requestedName;
    bool changePending = false;
};

// Stand-ins for the game application's process-wide input state. Only the
// game's frame update writes them; the toolkit reads them.
extern ZQPoint MousePosition;
extern uint8_t LeftButtonHeld;
extern bool FrameRateOverlayOn;

// Stand-in for the game's sound helper: plays a new voice of the sound,
// panned by x across the screen. -1 and nothing played without a sound.
int32_t PlaySoundEffect(ZQSoundEntry* sound, float x, float pitch, float volume, bool loop);
