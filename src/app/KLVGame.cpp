/*
 * Runs the game from start-up to shutdown: settings, archives, window, sound, the loading scene,
 * and then one Update per frame. Update routes the queued input, performs a pending scene change,
 * and then either draws a step of the page curl or lets the scene think and draw. ChangeScene
 * merely records a request under a lock and raises an atomic flag; PerformSceneChange picks it up
 * inside Update, so scenes are swapped at one point of the frame. The curl works on two copied
 * frames, the old scene's last and the new scene's first, which are freed when it ends.
 */
#include "app/KLVGame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/GameSettings.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQInputEvent.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQTrace.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "lobby/service/KLVGameRoom.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQContentTransfer.h"

namespace {

constexpr int32_t kKeyF3 = ZQKey_F1 + 2;
constexpr int32_t kKeyF4 = ZQKey_F1 + 3;
constexpr int32_t kKeyF11 = ZQKey_F1 + 10;
constexpr int32_t kKeyEscape = 27;
constexpr uint32_t kKindLocalGameScene = 0x4B4C5647;  // 'KLVG'
constexpr uint16_t kRestartPort = 24000;

const char* const kBootDefinitions[] = {"dialogtitle font.ent", "sysfont.ent", "LoadingScene.ent"};
const char* const kMenuScene = "KLVMenuScene";
const char* const kLobbyScene = "KLVLobbyScene";

// A rate reduced to the precision the overlay shows.
float ReducedRate(float rate)
{
    // Rounds down to hundreds, or to tens below 100, and anything under 10 becomes 0: 1234 gives
    // 1200, 57 gives 50, 9 gives 0.
    if (rate >= 100.0f)
        return std::floor(rate / 100.0f) * 100.0f;
    if (rate >= 10.0f)
        return std::floor(rate / 10.0f) * 10.0f;
    return 0.0f;
}

// Copies rows [from, from + count) of the source to the same rows of the
// target, whole.
void CopyRows(const ZQSurfaceDesc& source, const ZQSurfaceDesc& target, int32_t from, int32_t to, int32_t count)
{
    // Copies the visible width and steps by each surface's own pitch, so padding at the end of a
    // target row is left alone.
    const size_t rowBytes = size_t(target.width) * size_t(target.bytesPerPixel);
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(target.pixels + size_t(to + i) * size_t(target.pitch),
                    source.pixels + size_t(from + i) * size_t(source.pitch), rowBytes);
}

// A band of more lines than this is refused (the game draws 50).
constexpr int32_t kMaxBand = 256;

bool SameShape(const ZQSurfaceDesc& a, const ZQSurfaceDesc& b)
{
    // The pitch must match too, because the column curl uses one byte offset for all three
    // surfaces.
    return a.pixels && b.pixels && a.width == b.width && a.height == b.height && a.pitch == b.pitch &&
           a.bytesPerPixel == b.bytesPerPixel && a.bytesPerPixel > 0;
}

}  // namespace

void KLVFrameSnapshot::Free()
{
    pixels.clear();
    // Clearing alone keeps the capacity, and a full frame is large, so the memory is asked back as
    // well. The description goes with it because its pixel pointer refers to this buffer.
    pixels.shrink_to_fit();
    desc = {};
}

int32_t PageCurlDepth(int32_t offset, int32_t band)
{
    // Maps a line of the band to its distance around half a turn: with a band of 50, offset 0
    // gives 0, offset 10 gives acos(0.6) / pi * 50 = 14.76, cut to 14, and offset 50 gives the
    // full band. The offset must lie in 0..band and the band must not be 0, or acos leaves its
    // domain.
    const float pi = 3.1415927f;
    const float fold = std::acos(1.0f - 2.0f * float(offset) / float(band));
    return int32_t(fold / pi * float(band));
}

bool ComposePageCurl(const ZQSurfaceDesc& outgoing, const ZQSurfaceDesc& incoming, const ZQSurfaceDesc& target,
                     int32_t kind, float progress, int32_t band)
{
    // The band limit protects the fixed array of folded lines below, which has kMaxBand entries.
    // Nothing has been written to the target when this returns false.
    if (!SameShape(outgoing, incoming) || !SameShape(outgoing, target) || band <= 0 || band > kMaxBand)
        return false;
    // Kinds 0 and 1 move the edge along rows, down and up; kind 2 moves it along columns to the
    // left, and any other value to the right.
    const bool rows = kind == 0 || kind == 1;
    const int32_t lines = rows ? target.height : target.width;
    // At progress 0.25 on a 640 by 480 target, 120 rows or 160 columns have moved. Kind 0 then has
    // its edge at row 120, kind 1 at row 360, kind 2 at column 480 and the last kind at column
    // 160.
    const int32_t moved = int32_t(progress * float(lines));
    // Which picture lies before the band, in it and after it.
    const ZQSurfaceDesc* before = &incoming;
    const ZQSurfaceDesc* inBand = &incoming;
    const ZQSurfaceDesc* after = &outgoing;
    int32_t edge = moved;
    switch (kind) {
    case 0:
        break;
    case 1:
        edge = lines - moved;
        before = &outgoing;
        after = &incoming;
        break;
    case 2:
        edge = lines - moved;
        before = &outgoing;
        after = &incoming;
        break;
    default:
        // This direction shows the outgoing picture in the band; the other three show the incoming
        // one there.
        inBand = &outgoing;
        break;
    }
    // Keeps the run lengths below from going negative when progress lies outside 0..1. Near the
    // far side the band is cut short: edge 460 of 480 with a band of 50 leaves 20 band lines.
    edge = std::clamp(edge, 0, lines);
    const int32_t bandEnd = std::min(edge + band, lines);
    // Where each band line comes from: the picture beyond the edge, folded.
    int32_t folded[kMaxBand];
    const int32_t bandLines = bandEnd - edge;
    for (int32_t o = 0; o < bandLines; ++o)
        folded[o] = std::min(edge + 2 * band - PageCurlDepth(o, band), lines - 1);
    if (rows) {
        CopyRows(*before, target, 0, 0, edge);
        for (int32_t o = 0; o < bandLines; ++o)
            CopyRows(*inBand, target, folded[o], edge + o, 1);
        CopyRows(*after, target, bandEnd, bandEnd, lines - bandEnd);
        return true;
    }
    // Columns: each row takes the two plain runs whole and the band pixel
    // by pixel.
    const size_t bpp = size_t(target.bytesPerPixel);
    for (int32_t y = 0; y < target.height; ++y) {
        const size_t offset = size_t(y) * size_t(target.pitch);
        uint8_t* row = target.pixels + offset;
        std::memcpy(row, before->pixels + offset, size_t(edge) * bpp);
        const uint8_t* bandRow = inBand->pixels + offset;
        for (int32_t o = 0; o < bandLines; ++o)
            std::memcpy(row + size_t(edge + o) * bpp, bandRow + size_t(folded[o]) * bpp, bpp);
        std::memcpy(row + size_t(bandEnd) * bpp, after->pixels + offset + size_t(bandEnd) * bpp,
                    size_t(lines - bandEnd) * bpp);
    }
    return true;
}

std::string DebugOverlayText(float frameTimeMs, float rateIn, float rateOut)
{
    // No time has passed in the first frame: show 0 rather than infinity.
    const double fps = frameTimeMs > 0.0f ? 1000.0 / double(frameTimeMs) : 0.0;
    char text[128];
    // The rates count as bytes per second and are shown in kilobits: 1234 is reduced to 1200 and
    // printed as 9.60. A frame of 16 ms prints as 62.50.
    std::snprintf(text, sizeof text, "%.2f In: %.2f Kb/s Out: %.2f Kb/s", fps,
                  double(ReducedRate(rateIn)) * 8.0 / 1000.0, double(ReducedRate(rateOut)) * 8.0 / 1000.0);
    return text;
}

KLVGame::KLVGame()
{
    MousePosition = {0, 0};
    LeftButtonHeld = 0;
    RightButtonHeld = 0;
    CurrentGameInstance = nullptr;
    CurrentCampaign = nullptr;
}

KLVGame::~KLVGame()
{
    // Scenes go before the types they were made from.
    currentScene = nullptr;
    scene.reset();
    // The record belongs to a profile that goes with the game.
    CurrentCampaign = nullptr;
}

KLVGame* KLVGame::GetSingleton() { return dynamic_cast<KLVGame*>(ZQGame::GetSingleton()); }

SceneChangeRequest KLVGame::FirstScene(const std::string& line)
{
    // The whole line must equal the switch; with any other text around it the game starts in the
    // menu.
    if (line == "/net")
        return {kLobbyScene, kLobbyScene, 0, true};
    return {kMenuScene, kMenuScene, 0, true};
}

void KLVGame::MountArchives()
{
    ZQFileSystem* files = CurrentFileSystem;
    if (!files)
        return;
    // The names are gathered completely before the first mount, so mounting does not alter the set
    // being searched.
    std::vector<std::string> archives;
    files->FindFiles("*.zqa", "", false, archives);
    for (const std::string& name : archives)
        files->Mount(std::make_unique<ZQArchiveManager>(files, name), "");
}

void KLVGame::Init()
{
    if (screen)
        screen->AllowScreenSaver(false);
    GameSettings& settings = GameSettings::Get();
    // Loading comes first because the ports, the screen mode and the sound below are taken from
    // these settings.
    settings.Load();
    settings.DrawClientPortOffset();
    if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton()) {
        lobby->clientPort = uint16_t(settings.clientPort);
        lobby->clientPortOffset = uint16_t(settings.clientPortOffset);
        lobby->lobbyPort = uint16_t(settings.lobbyPort);
    }
    ZQScreenMode mode;
    mode.width = 640;
    mode.height = 480;
    mode.format.bitsPerPixel = 16;
    mode.fullScreen = settings.fullScreen != 0;

    MountArchives();
    contentTransfer = std::make_unique<ZQContentTransfer>();
    contentTransfer->SetManager(ZQ2::PacketProcessor::GetSingleton());
    contentTransfer->SetDownloadCallback(&KLVGame::OnLogoDownloadEvent, this);
    contentTransfer->SetUploadCallback(&KLVGame::OnLogoUploadRequest, this);
    logos.onDownloaded = [] {
        // The lobby's lists redraw once their counters move.
        KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
        if (lobby && lobby->room) {
            ++lobby->room->playerListChanges;
            ++lobby->room->gameListChanges;
        }
    };
    entities = std::make_unique<ZQEntityManager>();
    // LoadResources and PerformSceneChange reach the manager through ZQEntityManager::Instance, so
    // it is published before loading starts or a scene changes.
    ZQEntityManager::Publish(entities.get());
    RegisterEntityClasses(*entities);
    // The loading scene is made before LoadAllDefinitions runs, so its definitions are read here.
    // A missing one is logged and start-up goes on.
    for (const char* name : kBootDefinitions) {
        if (!entities->LoadDefinitionFile(name))
            LogMessage("Boot definition %s is missing", name);
    }
    // Without a window nobody could close the game: end at once.
    if (!screen || !screen->Create(&mode, "Kolvane")) {
        LogMessage("The window could not be opened");
        RequestQuit();
        return;
    }
    // Stores the mode the screen really got, which may differ from the one asked for.
    settings.fullScreen = screen->IsFullScreen() ? 1 : 0;
    ApplySound();
    CreateLoadingScene();
    screen->ShowCursor(false);
    StartLoaderThread();
}

void KLVGame::ApplySound()
{
    ZQSoundManager* sounds = ZQSoundManager::GetSingleton();
    if (!sounds)
        return;
    const GameSettings& settings = GameSettings::Get();
    sounds->Init(0);
    // Volume 0 must switch the sound off, since the formula below would still give 0.5 for it.
    // Volume 50 gives 0.75 and 100 gives 1.0.
    sounds->SetEnabled(settings.soundVolume != 0);
    sounds->SetMasterVolume(float(settings.soundVolume) / 200.0f + 0.5f);
    sounds->SetSwapStereo(settings.swapStereo != 0);
}

void KLVGame::CreateLoadingScene()
{
    // The result is null when the instance cannot be made or is not a scene. Update copes with a
    // null scene, so the game still runs on to its first scene change.
    scene = ZQEntityAs<ZQEntity2DScene>(entities->CreateInstance("KLVLoadingScene", "loadingscene", ZQKindScene));
    currentScene = scene.get();
    if (!scene)
        LogMessage("The loading scene could not be made");
}

void KLVGame::LoadResources()
{
    // Relies on Init having published the manager and created the screen: the palette is built for
    // the screen's pixel format.
    if (ZQEntityManager* manager = ZQEntityManager::Instance())
        manager->LoadAllDefinitions();
    ZQPixelFormat format;
    if (screen)
        screen->GetPixelFormat(&format);
    registry.LoadPalette(format);
    registry.LoadSoundTable();
    registry.ScanBoardsets();
    LoadLogos();
    LoadProfiles();
    registry.GatherPowerUpTypes();
    registry.LoadTips();
    registry.PreloadBoardObjectTypes();
    // The port search goes on in the background: only the lobby needs its
    // port, and the switch to the lobby waits for it.
    // A quit while loading asks for nothing: the loop is ending.
    if (IsQuitRequested())
        return;
    ChangeScene(FirstScene(commandLine));
}

bool KLVGame::WaitsForPortSearch(const SceneChangeRequest& wanted)
{
    // Asked again on each frame while the lobby is the wanted scene. The first call with ready
    // connections starts the search; later ones find the state changed and just report whether it
    // is still running.
    KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    if (!lobby || wanted.sceneType != kLobbyScene)
        return false;
    // Without a ready connection manager there is no port to choose.
    if (lobby->GetSearchState() == KLVLobbyCallback::kSearchNotStarted) {
        const ZQ2::PacketProcessor* packets = ZQ2::PacketProcessor::GetSingleton();
        if (!packets || !packets->AreConnectionsReady())
            return false;
        lobby->StartSafePortSearch();
    }
    return lobby->GetSearchState() == KLVLobbyCallback::kSearchRunning;
}

int32_t KLVGame::LoadPlayers() { return LoadProfiles(); }

KLVPlayer* KLVGame::FindPlayer(const ZQGuid& id) const
{
    for (const auto& player : players)
        if (player->playerId == id)
            return player.get();
    return nullptr;
}

KLVPlayer* KLVGame::FindPlayer(const std::string& idText) const
{
    ZQGuid id;
    // Text that is not a valid id gives null, the same answer as an unknown player.
    return TextToGuid(idText, &id) ? FindPlayer(id) : nullptr;
}

bool KLVGame::ShowTutorialTip(ZQEntity2DScene* target, int32_t index) { return registry.ShowTutorialTip(target, index); }

void KLVGame::Shutdown()
{
    registry.ReleaseSoundTable();
    // The scene and the match use the players (the menu's background match
    // plays two of them), so both go first.
    FreeSnapshots();
    currentScene = nullptr;
    scene.reset();
    SetCurrentGameInstance(nullptr);
    // The room's matches and its local player use the boards and the
    // profiles freed below.
    if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
        lobby->CloseOpenRoom();
    // Only profiles read whole are written back: a quit during loading must
    // not replace good files with what little was read.
    if (logosLoaded)
        SaveLogos();
    if (profilesLoaded)
        SaveProfiles();
    players.clear();
    // The transfer was given callbacks into this game, so it goes before the logos they serve are
    // cleared.
    contentTransfer.reset();
    logos.Clear();
    registry.FreeTips();
    registry.ClearBoardsets();
    if (screen)
        screen->ShowCursor(true);
    registry.powerUpTypes.clear();
    if (entities) {
        entities->Clear();
        // Unpublished before it is destroyed, so that Instance does not hand out a dead manager.
        ZQEntityManager::Publish(nullptr);
        entities.reset();
    }
    GameSettings::Get().Save();
    if (screen)
        screen->AllowScreenSaver(true);
    ZQGame::Shutdown();
}

void KLVGame::ChangeScene(const std::string& sceneType, const std::string& definitionName, int32_t transition)
{
    ChangeScene(SceneChangeRequest{sceneType, definitionName, transition});
}

void KLVGame::ChangeScene(const SceneChangeRequest& next)
{
    {
        // One request is kept, so a second call before the loop takes it replaces the first.
        // Transition -1 is settled here, and the stored request then holds a definite kind.
        const std::lock_guard<std::mutex> guard(requestLock);
        request = next;
        if (request.transition == -1)
            request.transition = RandomInt(4);
    }
    // The release store pairs with the acquire load in PerformSceneChange.
    changePending.store(true, std::memory_order_release);
}

bool KLVGame::TakeSnapshot(KLVFrameSnapshot& out)
{
    out.Free();
    ZQSurfaceDesc locked;
    if (!screen || !screen->Lock(&locked))
        return false;
    // Whole pitches are copied, padding included, so the copy can keep the surface's pitch and be
    // compared and indexed like the screen.
    const size_t bytes = size_t(locked.height) * size_t(locked.pitch);
    if (locked.pixels && bytes)
        out.pixels.assign(locked.pixels, locked.pixels + bytes);
    screen->Unlock();
    if (out.pixels.empty())
        return false;
    // The locked pixel pointer is not valid after Unlock, so the description is turned to the
    // copy.
    out.desc = locked;
    out.desc.pixels = out.pixels.data();
    return true;
}

void KLVGame::FreeSnapshots()
{
    outgoing.Free();
    incoming.Free();
    // Dropped together with the pictures, since StepTransition composes from them as long as this
    // flag is set.
    transitionActive = false;
}

void KLVGame::PerformSceneChange()
{
    if (!changePending.load(std::memory_order_acquire))
        return;
    SceneChangeRequest wanted;
    {
        const std::lock_guard<std::mutex> guard(requestLock);
        wanted = request;
        // While held, the request stays pending and is looked at again next frame; sceneHeld tells
        // Update to go on drawing the old scene meanwhile.
        sceneHeld = WaitsForPortSearch(wanted);
        if (sceneHeld)
            return;
        // Cleared under the lock that guards the request: one written after this raises the flag
        // again and is not lost.
        changePending.store(false, std::memory_order_release);
    }
    FreeSnapshots();
    if (!TakeSnapshot(outgoing))
        return;
    // The screen exists here, because the snapshot above fails without one.
    screen->Clear();
    std::unique_ptr<ZQEntity2DScene> next;
    if (ZQEntityManager* manager = ZQEntityManager::Instance()) {
        next = ZQEntityAs<ZQEntity2DScene>(manager->CreateInstance(wanted.sceneType, wanted.sceneInstance, ZQKindScene));
        // The fallback applies to requests that ask for it, and not when the menu itself could not
        // be made, which would just repeat the failure.
        if (!next && wanted.menuIfMissing && wanted.sceneType != kMenuScene) {
            LogMessage("Scene %s (%s) could not be made; the menu instead", wanted.sceneType.c_str(),
                       wanted.sceneInstance.c_str());
            wanted.sceneType = wanted.sceneInstance = kMenuScene;
            next = ZQEntityAs<ZQEntity2DScene>(manager->CreateInstance(kMenuScene, kMenuScene, ZQKindScene));
        }
    }
    if (next) {
        LogMessage("Scene: %s (%s)", wanted.sceneType.c_str(), wanted.sceneInstance.c_str());
        if (ZQEntityBaseType* type = next->GetType())
            type->LoadResources(false);
        // The new scene exists before the old one goes.
        currentScene = nullptr;
        scene = std::move(next);
        currentScene = scene.get();
    } else {
        LogMessage("Scene %s (%s) could not be made; the scene stays", wanted.sceneType.c_str(),
                   wanted.sceneInstance.c_str());
    }
    // Draws the first frame without presenting it, so it can be captured for the curl. If no new
    // scene was made, this is the old scene again.
    if (scene) {
        scene->Think(0.0f);
        scene->Draw();
    }
    // Without two pictures of the same shape the change still stands, and the scene is simply
    // drawn with no curl.
    if (TakeSnapshot(incoming) && SameShape(outgoing.desc, incoming.desc)) {
        transitionActive = true;
        bandWidth = kBandWidth;
        transitionDuration = kTransitionMs;
        transitionElapsed = 0.0f;
        // Held frames add nothing to the elapsed time, so a long frame among them does not shorten
        // the curl.
        framesToHold = kHeldFrames;
        transitionKind = wanted.transition;
    } else {
        FreeSnapshots();
    }
    PlaySoundEffect(registry.Sound(KLVSound_MenuTransition), 320.0f, 1.0f, 1.0f, false);
}

bool KLVGame::StepTransition()
{
    // Returns true when a curl picture was drawn, and Update then lets the scene neither think nor
    // draw. On false the scene gets the frame.
    if (!transitionActive || !screen)
        return false;
    screen->Clear();
    if (framesToHold > 0)
        --framesToHold;
    else
        transitionElapsed += frameTime;
    // Ends the curl and gives this same frame to the scene. Below this check the elapsed time is
    // less than the duration, so the progress stays under 1 and the division is never by 0.
    if (transitionElapsed >= transitionDuration) {
        FreeSnapshots();
        return false;
    }
    ZQSurfaceDesc target;
    if (!screen->Lock(&target))
        return false;
    const bool drawn = ComposePageCurl(outgoing.desc, incoming.desc, target, transitionKind,
                                       transitionElapsed / transitionDuration, bandWidth);
    screen->Unlock();
    // A refused composition would be refused again next frame, so the curl is given up. A failed
    // lock above keeps it for another try.
    if (!drawn)
        FreeSnapshots();
    return drawn;
}

void KLVGame::RestartNetworking()
{
    ZQ2::PacketProcessor* packets = ZQ2::PacketProcessor::GetSingleton();
    if (!packets)
        return;
    // Connections are closed while networking still runs, then freed, and only then is networking
    // stopped and started again, on kRestartPort instead of the port from the settings.
    for (int32_t i = 0; i < packets->GetConnectionCount(); ++i)
        packets->Disconnect(i, packets->GetCallback(), 2);
    packets->FreeConnections();
    packets->StopNetworking();
    packets->StartNetworking();
    packets->Start(kRestartPort, 10, 20);
    Trace("Re-init network\n");
}

void KLVGame::OnKeyDown(int32_t key)
{
    // F3, F4 and F11 do not reach the scene as key presses, though F4 does nothing here. Their
    // releases are still passed on by RouteEvent.
    switch (key) {
    case kKeyF3:
        RestartNetworking();
        return;
    case kKeyF4:
        return;
    case kKeyF11:
        DebugOverlayEnabled = !DebugOverlayEnabled;
        return;
    default:
        if (scene)
            scene->OnKeyDown(key);
    }
}

void KLVGame::Deactivate()
{
    // Making the window again can itself cause a loss of focus. displayRecreated masks that until
    // Update clears it, so a mode change does not minimize the window or pause the match.
    if (IsInactive() || displayRecreated)
        return;
    SetInactive(true);
    if (screen) {
        screen->ShowCursor(true);
        if (GameSettings::Get().fullScreen)
            screen->Minimize(true);
    }
    // A local match pauses itself on Escape; a networked one plays on.
    ZQEntityBaseType* type = scene ? scene->GetType() : nullptr;
    if (type && type->IsA(kKindLocalGameScene) && CurrentGameInstance && !CurrentGameInstance->isNetworked)
        scene->OnKeyDown(kKeyEscape);
}

void KLVGame::Activate()
{
    if (!IsInactive())
        return;
    SetInactive(false);
    displayRecreated = false;
    if (!screen)
        return;
    screen->ShowCursor(false);
    if (GameSettings::Get().fullScreen)
        screen->Minimize(false);
    // The screen's contents may be stale after the break, so the full 640 by 480 area is marked
    // for redrawing.
    screen->ResetDirtyRects();
    const ZQRect all{0, 640, 0, 480};
    screen->AddDirtyRect(&all, true);
}

void KLVGame::RouteEvent(const ZQInputEvent& event)
{
    // Clicks during a page curl reach nobody; the held flags still follow.
    ZQEntity2DScene* clicks = transitionActive ? nullptr : scene.get();
    // Clicks use the position from the latest mouse move, not the one in their own event, so moves
    // must be routed in queue order.
    const ZQPoint at = MousePosition;
    switch (event.type) {
    case ZQEvent_Tick:
        // Ticks count tenths of a millisecond: 167 becomes 16.7 ms.
        frameTime = float(event.value) * 0.1f;
        break;
    case ZQEvent_MouseMove:
        MousePosition = {event.pos.x, event.pos.y};
        break;
    case ZQEvent_LeftDown:
    case ZQEvent_LeftUp:
    case ZQEvent_RightDown:
    case ZQEvent_RightUp: {
        const bool left = event.type == ZQEvent_LeftDown || event.type == ZQEvent_LeftUp;
        const bool down = event.type == ZQEvent_LeftDown || event.type == ZQEvent_RightDown;
        (left ? LeftButtonHeld : RightButtonHeld) = down ? 1 : 0;
        if (clicks && down)
            clicks->OnMouseDown(at, left ? 1 : 2);
        else if (clicks)
            clicks->OnMouseUp(at, left ? 1 : 2);
        break;
    }
    case ZQEvent_LeftDoubleClick:
        if (clicks)
            clicks->OnDoubleClick(at, 1);
        break;
    // Keys and the wheel, unlike clicks, go to the scene even during a page curl.
    case ZQEvent_KeyDown:
        OnKeyDown(event.value);
        break;
    case ZQEvent_KeyUp:
        if (scene)
            scene->OnKeyUp(event.value);
        break;
    case ZQEvent_Wheel:
        if (scene)
            scene->OnMouseWheel(event.WheelDelta());
        break;
    case ZQEvent_Deactivate:
        Deactivate();
        break;
    case ZQEvent_Activate:
        Activate();
        break;
    default:
        break;
    }
}

void KLVGame::ClampMouse()
{
    if (!GameSettings::Get().fullScreen)
        return;
    // The last pixel, not the width: 640 would lie off the surface.
    const ZQPoint clamped{std::clamp(MousePosition.x, 0, std::max(screen->GetWidth() - 1, 0)),
                          std::clamp(MousePosition.y, 0, std::max(screen->GetHeight() - 1, 0))};
    if (clamped.x == MousePosition.x && clamped.y == MousePosition.y)
        return;
    MousePosition = clamped;
    screen->SetCursorPos(&MousePosition);
}

void KLVGame::DrawDebugOverlay()
{
    // The text borrows the font of the scene's tooltip element, so a scene type without one shows
    // no overlay. The element's type is loaded first, as no tooltip may have been shown yet.
    ZQEntity2DSceneType* type = scene ? scene->SceneType() : nullptr;
    if (!type || !type->tooltipTextElement)
        return;
    ZQEntity2DGUIElement* element = type->tooltipTextElement.get();
    if (ZQEntityBaseType* elementType = element->GetType())
        elementType->LoadResources(false);
    ZQEntity2DGUIFont* font = element->GetFont();
    if (!font)
        return;
    const ZQ2::PacketProcessor* packets = ZQ2::PacketProcessor::GetSingleton();
    const float rateIn = packets ? packets->GetTotalRateIn() : 0.0f;
    const float rateOut = packets ? packets->GetTotalRateOut() : 0.0f;
    font->DrawText(DebugOverlayText(frameTime, rateIn, rateOut), {10, 10}, 1, 255, nullptr);
}

void KLVGame::Update(ZQEventQueue& events)
{
    ZQInputEvent event;
    // The queue is emptied even without a screen, and frameTime is set by its tick events, so
    // everything below uses the latest tick.
    while (events.Pop(&event))
        RouteEvent(event);
    if (!screen)
        return;
    displayRecreated = false;
    ClampMouse();
    if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
        sounds->Update(frameTime);
    if (KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton())
        lobby->Update(frameTime);
    // Comes before the transition step, so a change made here starts its curl in the same frame.
    PerformSceneChange();
    if (!StepTransition() && scene) {
        scene->Think(frameTime);
        const ZQRect overlay{0, 300, 0, 30};
        // Marks the top left corner, where the overlay text starts at (10, 10), before the scene
        // draws, so that old digits are painted over.
        if (DebugOverlayEnabled)
            screen->AddDirtyRect(&overlay, false);
        // A scene that asked to leave is not drawn: the curl shows next. One
        // whose switch waits for the port search stays alive meanwhile.
        if (!IsChangePending() || sceneHeld)
            scene->Draw();
        if (DebugOverlayEnabled)
            DrawDebugOverlay();
    }
    screen->Present();
}

bool KLVGame::SetFullScreen(bool full)
{
    if (!screen)
        return false;
    // The screen keeps every image over a re-creation, so only the window
    // is made again: logos, types, boards and scenes keep what they hold.
    ZQScreenMode mode;
    mode.width = screen->GetWidth();
    mode.height = screen->GetHeight();
    mode.format = screen->GetPixelFormat();
    mode.fullScreen = full ? 1 : 0;
    // Success is judged by the mode the screen reports afterwards. If it differs from the wish,
    // the setting keeps its old value and the caller gets false.
    screen->Create(&mode, screen->GetTitle());
    if (screen->IsFullScreen() != full)
        return false;
    GameSettings::Get().fullScreen = full ? 1 : 0;
    // Tells Deactivate to ignore the focus loss this change may cause.
    displayRecreated = true;
    return true;
}
