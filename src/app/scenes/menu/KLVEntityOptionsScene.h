#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/entities/ZQFourCC.h"
#include "engine/resources/ZQNamedSound.h"
#include "gui/scenes/ZQEntity2DScene.h"

class ZQEntityDialogBox;

// The options box's scene "KLVOptions": full screen, swapped stereo, the
// sound volume with a sample while its slider is dragged, and the internet
// connection type. Every change goes into the settings at once; OK, Cancel
// and Close only tell the host how the box was left.
class KLVEntityOptionsSceneType : public ZQEntity2DSceneType {
public:
    explicit KLVEntityOptionsSceneType(ZQDefinitionText* definition);
    ~KLVEntityOptionsSceneType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    ScenePlacement* instructions = nullptr;
    ScenePlacement* swapStereo = nullptr;
    ScenePlacement* fullScreen = nullptr;
    ScenePlacement* volumeSlider = nullptr;
    ScenePlacement* connectionCombo = nullptr;
    ScenePlacement* okButton = nullptr;
    ScenePlacement* cancelButton = nullptr;
    ScenePlacement* closeButton = nullptr;
    ZQNamedSound volumeSound;
};

class KLVEntityOptionsScene : public ZQEntity2DScene {
public:
    // Board objects answer 'KLVO' too; the hosts ask it only of their
    // options box's inner scene.
    static constexpr uint32_t kCode = ZQFourCC("KLVO");
    static constexpr float kSampleFadeMs = 100.0f;
    // The box's results.
    enum Result : int32_t { kClosed = 0, kAccepted = 1, kCancelled = 2 };
    // Close modes: only Close, or OK and Cancel.
    enum CloseMode : uint8_t { kOkCancel = 0, kCloseOnly = 1 };
    // The connection types: their settings value and their text.
    struct Connection {
        int32_t value;
        const char* text;
    };
    static constexpr Connection kConnections[5] = {
        {1, "Modem 28.8k"}, {2, "Modem 56.0k"}, {3, "ISDN"}, {4, "DSL / Cable"}, {5, "LAN/T1"}};

    explicit KLVEntityOptionsScene(ZQEntityBaseType* entityType);
    ~KLVEntityOptionsScene() override;

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;

    // Shows the buttons of the close mode, the instruction text and the
    // settings as they are now.
    void ShowSettings();

    // The "optionsbox" dialog with its scene filled and centred on the
    // screen, for a host to show; null when it cannot be made.
    static std::unique_ptr<ZQEntityDialogBox> CreateBox(uint8_t closeMode, const std::string& instructions);
    // "Sound Volume" for a slider position: whole hundredths, 0 .. 100.
    static int32_t VolumeSetting(float position);

    KLVEntityOptionsSceneType* OptionsType() const { return static_cast<KLVEntityOptionsSceneType*>(type); }

    std::string instructionText;
    uint8_t closeMode = kCloseOnly;
    int32_t sampleVoice = -1;

private:
    ZQEntity2DGUIElement* Element(const ScenePlacement* placement) const;
    // A click on a shown element; hidden buttons keep their hit area.
    bool ClickShown(const ScenePlacement* placement, const ZQPoint& point) const;
    void StepVolume();
    void ToggleFullScreen();
    void ToggleSwapStereo();
    void CloseHost(int32_t result);
};

class KLVEntityOptionsScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

inline const KLVEntityOptionsScenePrototype kOptionsScenePrototype;
