/*
 * Runs the options box for a powerup mask and a powerup frequency. The scene type finds the
 * widgets' placements in the definition, and the scene moves values between those widgets and its
 * two public fields. Think reads the frequency from the slider on each call, while the mask is
 * read from the toggles only when the box closes with OK. The free functions at the end are the
 * way in and out for an owner scene: ShowOptionsDialog fills the box before showing it, and
 * ReadClosedOptions fetches the values from the dialog with the expected id.
 */
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/scenes/KLVSceneTools.h"
#include "engine/files/ZQDefinitionText.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

// The order the definition's placements are read in, and the bit each
// toggle stands for.
struct ToggleName {
    const char* name;
    int32_t bit;
};
// The bits 0 to 9 must appear once each, because the bit is also the index into toggles.
constexpr ToggleName kToggles[KLVEntityAdvancedOptionsSceneType::kKinds] = {
    {"MinigunsToggle", 0}, {"FlamerToggle", 2},    {"CatchToggle", 3},     {"FireballToggle", 1},
    {"LightningToggle", 9}, {"Score2XToggle", 4},  {"Score5XToggle", 5},   {"SplitBallToggle", 6},
    {"SwapBallToggle", 7},  {"BombBallToggle", 8},
};

constexpr int32_t kResultOK = 1;
constexpr int32_t kResultCancel = 2;
constexpr int32_t kEnter = 13;
constexpr int32_t kEscape = 27;

} // namespace

float SnapPowerupFrequency(float sliderValue)
{
    // NaN would pass through clamp unchanged, so non-finite input is turned into 1.0 first.
    if (!std::isfinite(sliderValue))
        return 1.0f;
    const float v = std::clamp(sliderValue, 0.0f, 1.0f);
    // Rounds to tenths between 0 and 2.0: a slider at 0.33 gives floor(7.1) / 10 = 0.7, and one at
    // 0.5 gives 1.0. The factor 20 has to agree with kMaxFrequency, which turns a frequency back
    // into a slider position.
    return std::floor(20.0f * v + 0.5f) / 10.0f;
}

// ---- Type ------------------------------------------------------------------------

KLVEntityAdvancedOptionsSceneType::KLVEntityAdvancedOptionsSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    if (!definition)
        return;
    // Reading follows the table but storing follows the bit: LightningToggle is read fifth and
    // lands in toggles[9].
    for (const ToggleName& toggle : kToggles)
        toggles[size_t(toggle.bit)] = ReadScenePlacement(toggle.name, *definition, placements);
    frequencyText = ReadScenePlacement("PowerupFreqTxt", *definition, placements);
    frequencySlider = ReadScenePlacement("PowerupFreqSlider", *definition, placements);
    okButton = ReadScenePlacement("OK", *definition, placements);
    cancelButton = ReadScenePlacement("Cancel", *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityAdvancedOptionsSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityAdvancedOptionsScene>(this);
}

bool KLVEntityAdvancedOptionsSceneType::IsA(uint32_t code) const
{
    return code == KLVEntityAdvancedOptionsScene::kCode || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityAdvancedOptionsScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityAdvancedOptionsSceneType>(&definition);
}

// ---- Scene -----------------------------------------------------------------------

KLVEntityAdvancedOptionsScene::KLVEntityAdvancedOptionsScene(ZQEntityBaseType* entityType)
    : ZQEntity2DScene(entityType)
{
    OptionsType()->LoadResources(false);
    SetPowerupFrequency(1.0f);
}

ZQEntity2DGUIElement* KLVEntityAdvancedOptionsScene::Element(const ScenePlacement* placement) const
{
    return HasElement(placement) ? placement->element.get() : nullptr;
}

// Stores the whole mask and shows its low kKinds bits on the toggles. A mask of 5 has bits 0 and 2
// set, which switches on MinigunsToggle and FlamerToggle.
void KLVEntityAdvancedOptionsScene::SetEnabledPowerups(uint32_t mask)
{
    enabledPowerUps = mask;
    for (int32_t bit = 0; bit < KLVEntityAdvancedOptionsSceneType::kKinds; ++bit)
        if (ZQEntity2DGUIElement* toggle = Element(OptionsType()->toggles[size_t(bit)]))
            toggle->SetIntProperty(GuiProp_ToggleState, (mask >> bit) & 1u ? 1 : 0);
}

// The value is clamped but not rounded here; with a slider present, the next Think replaces it
// with the nearest tenth.
void KLVEntityAdvancedOptionsScene::SetPowerupFrequency(float frequency)
{
    powerUpFrequency = std::isfinite(frequency) ? std::clamp(frequency, 0.0f, kMaxFrequency) : 1.0f;
    if (ZQEntity2DGUIElement* slider = Element(OptionsType()->frequencySlider))
        slider->SetFloatProperty(GuiProp_SliderValue, powerUpFrequency / kMaxFrequency);
}

// Builds the mask from zero, so bits at kKinds and above that were given to SetEnabledPowerups are
// not carried over.
uint32_t KLVEntityAdvancedOptionsScene::CollectMask() const
{
    uint32_t mask = 0;
    for (int32_t bit = 0; bit < KLVEntityAdvancedOptionsSceneType::kKinds; ++bit) {
        const ZQEntity2DGUIElement* toggle = Element(OptionsType()->toggles[size_t(bit)]);
        // Starts as on, so a powerup whose toggle is absent stays enabled.
        int32_t state = 1;
        if (toggle)
            toggle->GetIntProperty(GuiProp_ToggleState, &state);
        if (state != 0)
            mask |= 1u << bit;
    }
    return mask;
}

bool KLVEntityAdvancedOptionsScene::Think(float elapsedMs)
{
    KLVEntityAdvancedOptionsSceneType* own = OptionsType();
    if (ZQEntity2DGUIElement* slider = Element(own->frequencySlider)) {
        float value = 0.0f;
        slider->GetFloatProperty(GuiProp_SliderValue, &value);
        powerUpFrequency = SnapPowerupFrequency(value);
        // Writing the rounded value back makes the slider sit on the same step as the text shows.
        // A frequency of 0.7 reads as 70%.
        slider->SetFloatProperty(GuiProp_SliderValue, powerUpFrequency / kMaxFrequency);
        if (ZQEntity2DGUIElement* text = Element(own->frequencyText)) {
            char line[48];
            std::snprintf(line, sizeof line, "Powerup Frequency: %.0f%%", double(powerUpFrequency * 100.0f));
            text->SetStringProperty(GuiProp_TextSet, line);
        }
    }
    return ZQEntity2DScene::Think(elapsedMs);
}

// Only OK takes over the toggles; after a cancel enabledPowerUps is still the mask last given.
// powerUpFrequency already follows the slider through Think, so whoever reads it has to look at
// the result as well.
void KLVEntityAdvancedOptionsScene::CloseHost(int32_t result)
{
    if (result == kResultOK)
        enabledPowerUps = CollectMask();
    if (hostDialog)
        hostDialog->Close(result);
}

int32_t KLVEntityAdvancedOptionsScene::OnMouseUp(const ZQPoint& point, int32_t)
{
    KLVEntityAdvancedOptionsSceneType* own = OptionsType();
    // Ends a drag wherever the button is released, even off the slider.
    if (ZQEntity2DGUIElement* slider = Element(own->frequencySlider))
        slider->SetIntProperty(GuiProp_SliderDragging, 0);
    for (ScenePlacement* toggle : own->toggles)
        ClickPlacement(toggle, point);
    if (ClickPlacement(own->okButton, point)) {
        CloseHost(kResultOK);
        return 1;
    }
    if (ClickPlacement(own->cancelButton, point)) {
        CloseHost(kResultCancel);
        return 1;
    }
    // Clicks on toggles end here too; only OK and Cancel return 1.
    return 0;
}

int32_t KLVEntityAdvancedOptionsScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    // A drag starts only while no modal dialog is up; the press goes on to the base scene either
    // way.
    if (!modal && ClickPlacement(OptionsType()->frequencySlider, point))
        if (ZQEntity2DGUIElement* slider = Element(OptionsType()->frequencySlider))
            slider->SetIntProperty(GuiProp_SliderDragging, 1);
    return ZQEntity2DScene::OnMouseDown(point, button);
}

int32_t KLVEntityAdvancedOptionsScene::OnKeyDown(int32_t key)
{
    // Takes the same path as the OK button, so the toggles are collected here too.
    if (key == kEnter)
        CloseHost(kResultOK);
    else if (key == kEscape)
        CloseHost(kResultCancel);
    return 0;
}

// The cast doubles as the check that the scene is an options box; another kind is left untouched
// and gives false.
bool GiveOptionsToDialog(ZQEntity2DScene& scene, uint32_t mask, float frequency)
{
    auto* options = dynamic_cast<KLVEntityAdvancedOptionsScene*>(&scene);
    if (!options)
        return false;
    options->SetEnabledPowerups(mask);
    options->SetPowerupFrequency(frequency);
    return true;
}

// On false neither output is written, so the caller's values survive. On success both pointers are
// written through and must not be null.
bool ReadOptionsFromDialog(ZQEntity2DScene& scene, uint32_t* mask, float* frequency)
{
    auto* options = dynamic_cast<KLVEntityAdvancedOptionsScene*>(&scene);
    if (!options)
        return false;
    *mask = options->enabledPowerUps;
    *frequency = options->powerUpFrequency;
    return true;
}

void ShowOptionsDialog(ZQEntity2DScene& owner, int32_t id, ZQEntity2DScene* callbackScene, uint32_t mask,
                       float frequency)
{
    auto box = CreateCentredDialog("advancedoptionsbox");
    // The values go in before the box is shown. If the box, its scene or the scene's kind is not
    // right, nothing is shown.
    if (!box || !box->GetScene() || !GiveOptionsToDialog(*box->GetScene(), mask, frequency))
        return;
    owner.ShowDialog(id, std::move(box), DefaultDialogClosedCallback, callbackScene, true);
}

bool ReadClosedOptions(ZQEntityDialogBox* dialog, int32_t id, uint32_t* mask, float* frequency)
{
    auto* box = dynamic_cast<ZQEntityDialogScene*>(dialog);
    // The id tells this box from other dialogs closed through the same callback. A null dialog
    // fails the cast and ends in false.
    ZQEntity2DScene* inner = box && box->GetDialogId() == id ? box->GetScene() : nullptr;
    return inner && ReadOptionsFromDialog(*inner, mask, frequency);
}
