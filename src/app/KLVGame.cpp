#include "app/KLVGame.h"

#include <vector>

#include "app/KLVEntityTypeRegistry.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQSoundManager.h"
#include "engine/render/ZQScreen.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/ZQEntity2DScene.h"
#include "gui/ZQGuiProperty.h"

ZQPoint MousePosition;
uint8_t LeftButtonHeld = 0;
bool FrameRateOverlayOn = false;

namespace {

constexpr int32_t kKeyF3 = ZQKey_F1 + 2;
constexpr int32_t kKeyF4 = ZQKey_F1 + 3;
constexpr int32_t kKeyF11 = ZQKey_F1 + 10;

} // namespace

int32_t PlaySoundEffect(ZQSoundEntry* sound, float x, float pitch, float volume, bool loop)
{
    ZQSoundManager* sounds = ZQSoundManager::GetSingleton();
    if (!sound || !sounds)
        return -1;
    int32_t voice = -1;
    sounds->CreateVoice(sound->soundId, &voice, loop);
    if (voice == -1)
        return -1;
    const ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    const float screenWidth = screen && screen->GetWidth() > 0 ? float(screen->GetWidth()) : 640.0f;
    sounds->SetVoicePan(voice, x / screenWidth - 0.5f);
    sounds->SetVoiceFrequency(voice, pitch);
    sounds->SetVoiceVolume(voice, volume);
    sounds->PlayVoice(voice);
    return voice;
}

KLVGame::KLVGame() = default;

KLVGame::~KLVGame()
{
    // Scenes go before the types they were made from.
    currentScene = nullptr;
    scene.reset();
}

void KLVGame::Init()
{
    entities = std::make_unique<ZQEntityManager>();
    ZQEntityManager::Publish(entities.get());
    RegisterEntityTypes(*entities);
    if (ZQFileSystem* files = CurrentFileSystem) {
        std::vector<std::string> archives;
        files->FindFiles("*.zqa", "", false, archives);
        for (const std::string& name : archives)
            files->Mount(std::make_unique<ZQArchiveManager>(files, name), "");
    }
    entities->LoadDefinitionFile("dialogtitle font.ent");
    entities->LoadDefinitionFile("sysfont.ent");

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
    if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
        sounds->Init(0);
    StartLoaderThread();
}

void KLVGame::LoadResources()
{
    if (!entities)
        return;
    entities->LoadAllDefinitions();
    // Until the front end exists, the widget showcase is the first scene.
    if (entities->FindType("GuiTestScene", "GuiTestScene"))
        ChangeScene("GuiTestScene", "GuiTestScene", 0);
}

void KLVGame::Shutdown()
{
    currentScene = nullptr;
    scene.reset();
    if (entities) {
        entities->Clear();
        ZQEntityManager::Publish(nullptr);
        entities.reset();
    }
    ZQGame::Shutdown();
}

void KLVGame::ChangeScene(const std::string& sceneType, const std::string& definitionName, int32_t)
{
    const std::lock_guard<std::mutex> guard(requestLock);
    requestedType = sceneType;
    requestedName = definitionName;
    changePending = true;
}

void KLVGame::PerformSceneChange()
{
    std::string className;
    std::string typeName;
    {
        const std::lock_guard<std::mutex> guard(requestLock);
        if (!changePending)
            return;
        changePending = false;
        className = requestedType;
        typeName = requestedName;
    }
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager)
        return;
    std::unique_ptr<ZQEntity2DScene> next =
        ZQEntityAs<ZQEntity2DScene>(manager->CreateInstance(className, typeName, ZQKindScene));
    // A scene that cannot be made leaves the old one in place.
    if (!next)
        return;
    currentScene = nullptr;
    scene = std::move(next);
    currentScene = scene.get();
    if (screen)
        screen->Clear();
}

void KLVGame::RouteEvent(const ZQInputEvent& event)
{
    const ZQPoint at = MousePosition;
    switch (event.type) {
    case ZQEvent_Tick:
        frameTime = float(event.value) * 0.1f;
        return;
    case ZQEvent_MouseMove:
        MousePosition = {event.pos.x, event.pos.y};
        return;
    case ZQEvent_Deactivate:
        SetInactive(true);
        return;
    case ZQEvent_Activate:
        SetInactive(false);
        return;
    case ZQEvent_LeftDown:
        LeftButtonHeld = 1;
        break;
    case ZQEvent_LeftUp:
        LeftButtonHeld = 0;
        break;
    case ZQEvent_KeyDown:
        if (event.value == kKeyF11)
            FrameRateOverlayOn = !FrameRateOverlayOn;
        break;
    default:
        break;
    }
    if (!scene)
        return;
    switch (event.type) {
    case ZQEvent_LeftDown: scene->OnMouseDown(at, 1); break;
    case ZQEvent_LeftUp: scene->OnMouseUp(at, 1); break;
    case ZQEvent_RightDown: scene->OnMouseDown(at, 2); break;
    case ZQEvent_RightUp: scene->OnMouseUp(at, 2); break;
    case ZQEvent_LeftDoubleClick: scene->OnDoubleClick(at, 1); break;
    case ZQEvent_Wheel: scene->OnMouseWheel(event.WheelDelta()); break;
    case ZQEvent_KeyDown:
        if (event.value != kKeyF3 && event.value != kKeyF4 && event.value != kKeyF11)
            scene->OnKeyDown(event.value);
        break;
    case ZQEvent_KeyUp: scene->OnKeyUp(event.value); break;
    default: break;
    }
}

void KLVGame::Update(ZQEventQueue& events)
{
    ZQInputEvent event;
    while (events.Pop(&event))
        RouteEvent(event);
    if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
        sounds->Update(frameTime);
    PerformSceneChange();
    if (scene) {
        scene->Think(frameTime);
        scene->Draw();
    }
    if (screen)
        screen->Present();
}
