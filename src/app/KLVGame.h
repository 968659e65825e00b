#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/KLVGameRegistry.h"
#include "app/KLVLogos.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQGuid.h"
#include "engine/render/ZQRect.h"
#include "engine/render/ZQSurfaceDesc.h"

class KLVPlayer;
struct CampaignProgress;
class ZQEntity2DScene;
class ZQEntityManager;
class ZQEntityTypePrototype;
class ZQContentTransfer;
class ZQRawImage;
struct ContentTransferItem;
class ZQScreen2D;
struct ZQInputEvent;

// A scene switch asked for: the class the entity manager knows, the
// definition's type name, and the transition kind (0..3, -1 any).
struct SceneChangeRequest {
    std::string sceneType;
    std::string sceneInstance;
    int32_t transition = 0;
    // Set for the first scene of a run: when it cannot be made, the menu is.
    bool menuIfMissing = false;
};

// A snapshot of a whole frame, owning its pixels.
struct KLVFrameSnapshot {
    ZQSurfaceDesc desc;
    std::vector<uint8_t> pixels;
    bool Empty() const { return pixels.empty(); }
    void Free();
};

// The page-curl picture: the frame between the outgoing and the incoming
// snapshot, a band of bandWidth lines folding over at progress p (0..1).
// Both snapshots and the target share one size and pitch; false otherwise.
bool ComposePageCurl(const ZQSurfaceDesc& outgoing, const ZQSurfaceDesc& incoming, const ZQSurfaceDesc& target,
                     int32_t kind, float progress, int32_t bandWidth);
// The fold's depth c(o) at band offset o (0 .. band - 1).
int32_t PageCurlDepth(int32_t offset, int32_t bandWidth);

// One row of the game's entity class table: the class name definitions
// write and the prototype that builds its types.
struct KLVEntityClass {
    const char* className;
    const ZQEntityTypePrototype* prototype;
};
// The table in registration order, and its length.
const KLVEntityClass* EntityClassTable(size_t* count);
// Registers every row; the number taken.
size_t RegisterEntityClasses(ZQEntityManager& manager);

// The overlay text for a frame time and the total rates (bytes a second).
std::string DebugOverlayText(float frameTimeMs, float rateInBytes, float rateOutBytes);

// The game's one application object: start-up across the main and loader
// threads, the frame's input dispatch, scene switching with its page curl,
// and the registries every scene reads.
class KLVGame : public ZQGame {
public:
    static constexpr float kTransitionMs = 1000.0f;
    static constexpr int32_t kBandWidth = 50;
    static constexpr int32_t kHeldFrames = 2;

    KLVGame();
    ~KLVGame() override;

    // The process-wide game, or null (also when the published game is
    // another kind).
    static KLVGame* GetSingleton();

    void Init() override;
    void LoadResources() override;
    void Update(ZQEventQueue& events) override;
    void Shutdown() override;
    // Any thread; performed at the next frame. A later request before it
    // replaces an earlier one.
    void ChangeScene(const std::string& sceneType, const std::string& definitionName,
                     int32_t transition) override;
    void ChangeScene(const SceneChangeRequest& request);
    // Re-creates the window in the mode; true when it was obtained.
    bool SetFullScreen(bool fullScreen);

    // The first real scene the command line asks for.
    static SceneChangeRequest FirstScene(const std::string& commandLine);

    // Registries (the registry is published while the game lives).
    KLVGameRegistry& Registry() { return registry; }
    Board* FindBoardset(int32_t id) { return registry.FindBoardset(id); }
    std::string GetBoardsetPath(int32_t id) const { return registry.GetBoardsetPath(id); }
    int32_t FindCampaignBoardset(int32_t campaign, int32_t stage) const {
        return registry.FindCampaignBoardset(campaign, stage);
    }
    std::string GetHighScoreFilePath(int32_t id) const { return registry.GetHighScoreFilePath(id); }
    const ZQEntityTypeRef* FindPowerUpDefinition(int32_t kind) const { return registry.FindPowerUpDefinition(kind); }
    bool ShowTutorialTip(ZQEntity2DScene* scene, int32_t index);
    void ResetTutorialTips() { registry.ResetTutorialTips(); }
    KLVTipRecord* NextTip() { return registry.NextTip(); }

    // Players: the computer players of the "*.plyr" definitions, easiest
    // first, and the default human. The game owns them.
    int32_t LoadPlayers();
    KLVPlayer* FindPlayer(const ZQGuid& id) const;
    KLVPlayer* FindPlayer(const std::string& idText) const;
    const std::vector<std::unique_ptr<KLVPlayer>>& Players() const { return players; }
    // The loader thread fills the players: another thread reads them only
    // when no loader runs, or once it has finished.
    bool PlayersAreSettled() const { return !loadStarted || loadFinished; }
    bool HasPlayer(const KLVPlayer* player) const;
    // The profile whose campaign map holds the record under its pack id.
    KLVPlayer* FindCampaignOwner(const CampaignProgress* progress) const;

    // Profiles: the ".lpl" files of the user's "players" folder, then the
    // player definitions. A profile that is damaged, or whose id is zero,
    // repeated or a computer player's, is left out with a log line.
    int32_t LoadProfiles();
    // Every user profile to its own file; false when one could not be saved
    // (its old file is kept).
    bool SaveProfiles();
    // A new profile gets a fresh id and is saved; a listed id is refused.
    bool AddPlayer(std::unique_ptr<KLVPlayer> player);
    // Removes the profile and exactly its file; false when it is unknown.
    bool DeletePlayer(const ZQGuid& id);
    // The user's profile folder (ends with a separator), or "" without one.
    static std::string ProfileFolder();

    // Logos: the game's ".sig" files, then the user's "Logos" folder. Only a
    // list read whole is saved back (custom ones to "Custom.sig", downloaded
    // ones to "OnlineCache.sig"); false when a file could not be written.
    void LoadLogos();
    bool SaveLogos();
    static std::string LogoFolder();
    bool AddLogo(const ZQRawImage* large, const ZQRawImage* small, bool custom, ZQGuid* outId)
    {
        return logos.AddLogo(large, small, custom, outId);
    }
    LogoEntry* FindLogo(const ZQGuid& id) { return logos.Find(id); }
    int32_t GetLogoImage(const ZQGuid& id, bool preferLarge) const { return logos.GetImage(id, preferLarge); }
    int32_t CountLogos(bool includeBuiltIns) const { return logos.Count(includeBuiltIns); }
    bool DrawLogo(const ZQGuid& id, int32_t x, int32_t y, int32_t w, int32_t h) const
    {
        return logos.Draw(id, x, y, w, h);
    }
    static bool OnLogoDownloadEvent(ContentTransferItem* item, void* game);
    static bool OnLogoUploadRequest(ContentTransferItem* item, void* game);

    KLVLogoList& Logos() { return logos; }
    const KLVLogoList& Logos() const { return logos; }
    ZQContentTransfer* ContentTransfer() const { return contentTransfer.get(); }

    ZQEntity2DScene* GetScene() const { return scene.get(); }
    bool IsTransitionActive() const { return transitionActive; }
    bool IsChangePending() const { return changePending.load(std::memory_order_acquire); }
    int32_t GetTransitionKind() const { return transitionKind; }
    const KLVFrameSnapshot& OutgoingSnapshot() const { return outgoing; }
    const KLVFrameSnapshot& IncomingSnapshot() const { return incoming; }

    // Stored by the application main before Init.
    std::string commandLine;
    // The display; set by the application main before Init.
    ZQScreen2D* screen = nullptr;
    // Length of the current frame in ms, from the latest tick.
    float frameTime = 0.0f;
    // Set by the frame after a display re-creation; the deactivation it
    // causes is ignored.
    bool displayRecreated = false;
    // The pending switch waits for the port search; the scene goes on.
    bool sceneHeld = false;

private:
    void RouteEvent(const ZQInputEvent& event);
    void OnKeyDown(int32_t key);
    void Deactivate();
    void Activate();
    void RestartNetworking();
    void ClampMouse();
    void PerformSceneChange();
    bool StepTransition();
    void DrawDebugOverlay();
    bool TakeSnapshot(KLVFrameSnapshot& out);
    void FreeSnapshots();
    void MountArchives();
    void ApplySound();
    void CreateLoadingScene();
    // True while the asked-for scene needs the network port that the
    // lobby's search is still choosing; starts a search that nobody started
    // once the connection manager is ready.
    bool WaitsForPortSearch(const SceneChangeRequest& wanted);

    KLVGameRegistry registry;
    ZQSingleton<KLVGameRegistry> publishedRegistry{&registry};
    std::unique_ptr<ZQEntityManager> entities;
    std::unique_ptr<ZQEntity2DScene> scene;
    std::vector<std::unique_ptr<KLVPlayer>> players;
    KLVLogoList logos;
    std::unique_ptr<ZQContentTransfer> contentTransfer;
    // Set once the profiles were read whole: only then does shutdown save them.
    std::atomic<bool> profilesLoaded{false};
    std::atomic<bool> logosLoaded{false};

    // The request: names under the lock, the flag raised last.
    std::mutex requestLock;
    SceneChangeRequest request;
    std::atomic<bool> changePending{false};

    bool transitionActive = false;
    KLVFrameSnapshot outgoing;
    KLVFrameSnapshot incoming;
    float transitionDuration = kTransitionMs;
    float transitionElapsed = 0.0f;
    int32_t bandWidth = kBandWidth;
    int32_t transitionKind = 0;
    int32_t framesToHold = 0;
};
