#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "gui/scenes/ZQEntity2DScene.h"

class ZQEntityDialogBox;

// The placements of the advanced options box: one toggle per power-up kind
// (held in the bit order of the enabled-power-ups mask), the frequency text
// and slider, OK and Cancel.
class KLVEntityAdvancedOptionsSceneType : public ZQEntity2DSceneType {
public:
    static constexpr int32_t kKinds = 10;

    explicit KLVEntityAdvancedOptionsSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    // Toggle i stands for bit i of the mask.
    std::array<ScenePlacement*, kKinds> toggles{};
    ScenePlacement* frequencyText = nullptr;
    ScenePlacement* frequencySlider = nullptr;
    ScenePlacement* okButton = nullptr;
    ScenePlacement* cancelButton = nullptr;
};

// The inner scene of "advancedoptionsbox": which power-up kinds a match may
// drop and how often. The host fills it, shows it modal and reads the two
// fields back when the box closes (result 1 OK or Enter, 2 Cancel or
// Escape); the box writes no setting itself.
class KLVEntityAdvancedOptionsScene : public ZQEntity2DScene {
public:
    static constexpr uint32_t kCode = 0x4B56414F;  // 'KVAO'
    static constexpr uint32_t kToggleBits = (1u << KLVEntityAdvancedOptionsSceneType::kKinds) - 1;
    static constexpr float kMaxFrequency = 2.0f;

    explicit KLVEntityAdvancedOptionsScene(ZQEntityBaseType* entityType);

    void SetEnabledPowerups(uint32_t mask);
    // A value that is not a number snaps to 1.0; others are kept within 0 .. 2.
    void SetPowerupFrequency(float frequency);
    // The ten toggles as a mask; a missing toggle counts as on.
    uint32_t CollectMask() const;

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;

    KLVEntityAdvancedOptionsSceneType* OptionsType() const
    {
        return static_cast<KLVEntityAdvancedOptionsSceneType*>(type);
    }

    uint32_t enabledPowerUps = 0xFFFF;
    float powerUpFrequency = 1.0f;

private:
    ZQEntity2DGUIElement* Element(const ScenePlacement* placement) const;
    void CloseHost(int32_t result);
};

class KLVEntityAdvancedOptionsScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Shows "advancedoptionsbox" centred and modal on owner under the id, holding
// the mask and frequency, its close going to callbackScene (owner itself when
// null); nothing when the box or its options scene cannot be made.
void ShowOptionsDialog(ZQEntity2DScene& owner, int32_t id, ZQEntity2DScene* callbackScene, uint32_t mask,
                       float frequency);
// The mask and frequency an options box closed under the id holds, whatever
// button closed it; false for any other dialog.
bool ReadClosedOptions(ZQEntityDialogBox* dialog, int32_t id, uint32_t* mask, float* frequency);

// The frequency a slider position (0 .. 1) stands for, in tenths from 0 to
// 2.0; a position that is not a number gives 1.0.
float SnapPowerupFrequency(float sliderValue);
