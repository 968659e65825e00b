#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "app/scenes/select/KLVArenaPackScene.h"
#include "gui/scenes/ZQIndexedSceneType.h"

class KLVGameInstance;
class KLVLobbyCallback;
class ZQBackScreen2D;
class ZQEntity2DGUIElement;
class ZQEntityDialogScene;
class ZQLobbyGame;

// Placements of "KLVHostGame", in the order the type reads them.
enum KLVHostGameElement : int32_t {
    KLVHG_PackList,
    KLVHG_SetName,
    KLVHG_LeftBtn,
    KLVHG_RightBtn,
    KLVHG_SpectatorTxt,
    KLVHG_SpectatorSlider,
    KLVHG_PrivateBtn,
    KLVHG_PublicBtn,
    KLVHG_Options,
    KLVHG_OK,
    KLVHG_Cancel,
    KLVHG_Count
};

class KLVEntityHostGameSceneType : public ZQIndexedSceneType<KLVHG_Count> {
public:
    explicit KLVEntityHostGameSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
};

// The inner scene of "hostgamebox": before a networked game is announced in
// the lobby, the host picks an arena pack, one of its online board sets on a
// sliding carousel of thumbnails, how many may watch, whether the game is
// private, and the power-ups through the advanced options. The box closes
// with kResultOK (OK or Enter) and the choice in the public fields, or with
// kResultCancel (Cancel or Escape).
class KLVEntityHostGameScene : public KLVArenaPackScene {
public:
    static constexpr const char* kClassName = "KLVHostGame";
    static constexpr const char* kDialogName = "hostgamebox";
    static constexpr uint32_t kCode = 0x4B56474F;  // 'KVGO'
    // The lobby shows the box under this id; the advanced options open over
    // it under kOptionsDialogId.
    static constexpr int32_t kDialogId = 4;
    static constexpr int32_t kOptionsDialogId = 100;
    static constexpr int32_t kResultOK = 1;
    static constexpr int32_t kResultCancel = 2;
    static constexpr int32_t kThumbnailWidth = 160;
    static constexpr int32_t kThumbnailHeight = 120;
    // Where the thumbnails and the pack pictures go, from the box's corner.
    static constexpr int32_t kThumbnailX = 41;
    static constexpr int32_t kThumbnailY = 128;
    static constexpr int32_t kPackImageX = 20;
    static constexpr int32_t kFirstPackY = 39;
    // The carousel slides a whole thumbnail and a gap in 170 / 300 s.
    static constexpr float kSlideWidth = 170.0f;
    static constexpr float kSlidePxPerSecond = 300.0f;
    static constexpr int32_t kStill = 0, kMovingNext = 1, kMovingPrevious = 2;

    explicit KLVEntityHostGameScene(ZQEntityBaseType* entityType);
    ~KLVEntityHostGameScene() override;

    // Makes the board set of that id and its pack the shown ones; nothing
    // when the game lists no such set or its pack is not listed.
    void SelectBoardset(int32_t id);
    void SetPrivate(bool flag);
    void SetSpectators(uint32_t count);
    // The choice of a game already hosted: its board set, privacy,
    // spectators and power-ups.
    void ShowHostedGame(const KLVGameInstance& game);

    // The carousel: the next or previous online board set of the selected
    // pack.
    void NextBoardset();
    void PreviousBoardset();
    // PackList's current line became the selected pack (or was clicked).
    void SelectionChanged();

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;

    KLVEntityHostGameSceneType* HostType() const { return static_cast<KLVEntityHostGameSceneType*>(type); }
    ZQEntity2DGUIElement* Element(int32_t index) const { return HostType()->Element(index); }
    // The board set the carousel shows, or null.
    const BoardsetEntry* CurrentEntry() const;
    ZQBackScreen2D* Thumbnail(int32_t i) const { return thumbnails[size_t(i & 1)].get(); }

    // The choice, read by the lobby when the box closes with kResultOK.
    int32_t boardsetId = -1;
    uint8_t privateGame = 0;
    uint32_t enabledPowerUps = 0xFFFF;
    float powerUpFrequency = 1.0f;
    uint32_t maxSpectators = 0;
    uint32_t spectators = 0;

    int32_t currentIndex = 0;
    int32_t carouselDirection = kStill;
    float carouselOffset = 0.0f;

private:
    void DrawThumbnail(int32_t index, int32_t surface);
    // The next board set from the index on with the online flag and the
    // pack, stepping by step and wrapping; -1 when a full pass finds none.
    int32_t FindOnlineSet(int32_t from, int32_t step, int32_t packNumber) const;
    void ThinkSpectators();
    void ThinkCarousel(float elapsedMs);
    void ThinkSetName();
    void OpenOptions();
    void Accept(bool storeSettings);
    void CloseHost(int32_t result);
    void MovePackCursor(bool up);

    std::unique_ptr<ZQBackScreen2D> boardImage;
    std::array<std::unique_ptr<ZQBackScreen2D>, 2> thumbnails;
    // The name SetName shows, to fade it out before the next one.
    std::string shownName;
};

class KLVEntityHostGameScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// "hostgamebox", centred on the screen, its scene showing the hosted game
// when there is one (null when the box cannot be made). The lobby shows it
// modal under KLVEntityHostGameScene::kDialogId.
std::unique_ptr<ZQEntityDialogScene> CreateHostGameDialog(const ZQLobbyGame* hosted);

// What the lobby does with a box closed with kResultOK: the local player's
// current game (a new one from the callback when there is none) gets the
// choice, with the local player as its host and no opponent, and is
// announced to the room. False, and nothing changed, without a local player,
// without a chosen board set or when the box's scene is not this scene.
bool HostGameFromDialog(KLVLobbyCallback& lobby, ZQEntityDialogScene& box);
