#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/scenes/select/KLVArenaPackScene.h"
#include "gui/scenes/ZQIndexedSceneType.h"

class KLVPlayer;
class ZQEntity2DGUIElement;
class ZQEntity2DGUIImageWheel;
struct ZQImageListEntry;

// Placements of "KLVBoardSelectScene", in the order the type reads them.
enum KLVBoardSelectElement : int32_t {
    KLVBS_Player1NameTxt,
    KLVBS_Player2NameTxt,
    KLVBS_Player1NotesTxt,
    KLVBS_Player2NotesTxt,
    KLVBS_BackBtn,
    KLVBS_NextBtn,
    KLVBS_HelpBtn,
    KLVBS_OptionsBtn,
    KLVBS_BoardSelect,
    KLVBS_BoardSlider,
    KLVBS_ArenaPackList,
    KLVBS_ArenaNameTxt,
    KLVBS_Count
};

// The settings key component that keeps a pack's "New" value: the pack name
// (text from a board file) with '\', '/', '%' and control characters
// written as %XX, so it can never name another key; "_" for an empty name.
std::string PackSettingsKey(const std::string& packName);

class KLVEntityBoardSelectSceneType : public ZQIndexedSceneType<KLVBS_Count> {
public:
    static constexpr const char* kBadgeImages = "Resources\\Images\\GUI\\NewPack.img";

    explicit KLVEntityBoardSelectSceneType(ZQDefinitionText* definition);
    ~KLVEntityBoardSelectSceneType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    ZQImageListEntry* badges = nullptr;
};

// The arcade road's third screen: an arena pack from a list, an arena of it
// from a wheel of thumbnails, the match's power-ups through the advanced
// options, and the start of the match with a fresh saved game for each
// local human.
class KLVEntityBoardSelectScene : public KLVArenaPackScene {
public:
    static constexpr const char* kClassName = "KLVBoardSelectScene";
    static constexpr const char* kHelpFile = "resources\\help\\boardselect.help";
    static constexpr int32_t kThumbnailWidth = 213;
    static constexpr int32_t kThumbnailHeight = 160;
    static constexpr int32_t kOptionsDialog = 200;
    static constexpr float kBlinkMs = 500.0f;

    explicit KLVEntityBoardSelectScene(ZQEntityBaseType* entityType);
    ~KLVEntityBoardSelectScene() override;

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;

    void BuildPackList();
    // Frees the thumbnails there were, then makes one per arena of the
    // selected pack.
    void FillBoardWheel();
    void ReleaseThumbnails();
    // Next: loads the arena and starts the match; false (a message shown)
    // when the arena does not load.
    bool StartMatch();
    void ShowHelp();
    // The selected pack's first arena under the wheel's pointer, with the
    // pack's "New" cleared in memory and in the settings.
    void SelectPack(int32_t index);

    // "Human" or "Computer", the colour, and a local human's controls.
    static std::string PlayerNotes(const KLVPlayer* player);

    ZQEntity2DGUIElement* Element(int32_t index) const;
    ZQEntity2DGUIImageWheel* BoardWheel() const;
    KLVEntityBoardSelectSceneType* SelectType() const { return static_cast<KLVEntityBoardSelectSceneType*>(type); }

    int32_t selectedBoardset = 0;
    uint8_t blink = 0;
    float blinkTimer = 0.0f;

private:
    void ThinkPlayers(float elapsedMs);
    void OpenOptions();
};

// The advanced options dialog's scene (code 'KVAO'): the power-up mask and
// frequency it opens with, and those it holds when it closes (false when the
// scene holds none). The dialog's own code defines them.
bool GiveOptionsToDialog(ZQEntity2DScene& scene, uint32_t mask, float frequency);
bool ReadOptionsFromDialog(ZQEntity2DScene& scene, uint32_t* mask, float* frequency);

class KLVEntityBoardSelectScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
