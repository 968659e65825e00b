/*
 * Shows the game settings in a dialog's widgets and carries the player's changes back. CreateBox
 * builds the dialog, gives the inner scene its close mode and text, and lets ShowSettings fill the
 * widgets. From then on Think polls the slider and the connection list, while the two toggles and
 * the buttons act in OnMouseUp. The widgets and the sample sound hang on the type object, which
 * the scene reaches through OptionsType(); the close mode, the text and the sample's voice id
 * belong to the scene itself.
 */
#include "app/scenes/menu/KLVEntityOptionsScene.h"

#include <algorithm>
#include <cmath>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/scenes/KLVSceneTools.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/dialogs/ZQEntityDialogBox.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

constexpr const char* kBoxName = "optionsbox";

}  // namespace

// ---- Type ------------------------------------------------------------------------

KLVEntityOptionsSceneType::KLVEntityOptionsSceneType(ZQDefinitionText* definition)
    : ZQEntity2DSceneType(definition)
{
    // Without a definition the placement pointers keep their null defaults and no sound name is
    // read.
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    instructions = ReadScenePlacement("InstructionsTxt", text, placements);
    swapStereo = ReadScenePlacement("SwapStereo", text, placements);
    fullScreen = ReadScenePlacement("FullScreen", text, placements);
    // Only the name is read here; LoadResources opens the sound.
    if (text.FindKey("VolumeSound"))
        text.ReadString(&volumeSound.name);
    volumeSlider = ReadScenePlacement("VolumeSlider", text, placements);
    connectionCombo = ReadScenePlacement("ConnectionCombo", text, placements);
    okButton = ReadScenePlacement("OK", text, placements);
    cancelButton = ReadScenePlacement("Cancel", text, placements);
    closeButton = ReadScenePlacement("Close", text, placements);
}

KLVEntityOptionsSceneType::~KLVEntityOptionsSceneType() { volumeSound.Release(); }

std::unique_ptr<ZQEntityBase> KLVEntityOptionsSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityOptionsScene>(this);
}

// CreateBox relies on this answer for kCode before it casts the inner scene; other codes go on to
// the base type.
bool KLVEntityOptionsSceneType::IsA(uint32_t code) const
{
    return code == KLVEntityOptionsScene::kCode || ZQEntity2DSceneType::IsA(code);
}

bool KLVEntityOptionsSceneType::LoadResources(bool force)
{
    auto lock = LockResources();
    // A forced load drops the sound first, so that Open starts from a released entry.
    if (force)
        volumeSound.Release();
    volumeSound.Open();
    return ZQEntity2DSceneType::LoadResources(force);
}

bool KLVEntityOptionsSceneType::FreeResources()
{
    auto lock = LockResources();
    volumeSound.Release();
    return ZQEntity2DSceneType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> KLVEntityOptionsScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityOptionsSceneType>(&definition);
}

// ---- Scene -----------------------------------------------------------------------

KLVEntityOptionsScene::KLVEntityOptionsScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType)
{
    // Loaded before the first drag can happen, because StepVolume starts no sample while the sound
    // has no entry. Passing false skips the release of a sound that is already open.
    OptionsType()->LoadResources(false);
}

KLVEntityOptionsScene::~KLVEntityOptionsScene()
{
    // A fade alone would leave the looping voice to the mixer after the
    // scene, and the sound, are gone.
    if (sampleVoice != -1)
        if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
            sounds->DestroyVoice(sampleVoice);
    sampleVoice = -1;
}

std::unique_ptr<ZQEntityDialogBox> KLVEntityOptionsScene::CreateBox(uint8_t mode, const std::string& instructions)
{
    auto box = CreateCentredDialog(kBoxName);
    if (!box)
        return nullptr;
    ZQEntity2DScene* inner = box->GetScene();
    // Board objects answer the same code, so the code alone does not prove the class and the cast
    // has to succeed as well. A box with another inner scene is still returned, only unfilled.
    if (inner && inner->GetType() && inner->GetType()->IsA(kCode))
        if (auto* options = dynamic_cast<KLVEntityOptionsScene*>(inner)) {
            // Mode and text go in before ShowSettings, which reads both. The other way round the
            // box would show the default Close button and an empty instruction.
            options->closeMode = mode;
            options->instructionText = instructions;
            options->ShowSettings();
        }
    return box;
}

// The fraction is cut off, not rounded: 0.509 gives 50, and 1.2 is held at 100.
int32_t KLVEntityOptionsScene::VolumeSetting(float position)
{
    // The negated test also catches NaN, which fails every comparison, before it reaches the
    // integer conversion.
    if (!(position > 0.0f))
        return 0;
    return std::min(int32_t(position * 100.0f), 100);
}

// The pointer is borrowed from the placement, which keeps ownership. Callers test it for null, so
// a layout may leave a widget out.
ZQEntity2DGUIElement* KLVEntityOptionsScene::Element(const ScenePlacement* placement) const
{
    return HasElement(placement) ? placement->element.get() : nullptr;
}

// OnMouseUp offers every button to this test whatever the close mode; the visibility check is what
// keeps a hidden OK or Cancel from closing the box.
bool KLVEntityOptionsScene::ClickShown(const ScenePlacement* placement, const ZQPoint& point) const
{
    const ZQEntity2DGUIElement* element = Element(placement);
    return element && element->IsVisible() && ClickPlacement(placement, point);
}

void KLVEntityOptionsScene::ShowSettings()
{
    KLVEntityOptionsSceneType* own = OptionsType();
    const GameSettings& settings = GameSettings::Get();
    // OK and Cancel appear together and Close stands alone. A mode outside the two would hide all
    // three.
    if (ZQEntity2DGUIElement* ok = Element(own->okButton))
        ok->SetVisible(closeMode == kOkCancel);
    if (ZQEntity2DGUIElement* cancel = Element(own->cancelButton))
        cancel->SetVisible(closeMode == kOkCancel);
    if (ZQEntity2DGUIElement* close = Element(own->closeButton))
        close->SetVisible(closeMode == kCloseOnly);
    if (ZQEntity2DGUIElement* text = Element(own->instructions))
        text->SetStringProperty(GuiProp_TextSet, instructionText);
    if (ZQEntity2DGUIElement* toggle = Element(own->swapStereo))
        toggle->SetIntProperty(GuiProp_ToggleState, settings.swapStereo != 0 ? 1 : 0);
    if (ZQEntity2DGUIElement* toggle = Element(own->fullScreen))
        toggle->SetIntProperty(GuiProp_ToggleState, settings.fullScreen != 0 ? 1 : 0);
    // The reverse of VolumeSetting: a stored 75 puts the slider at 0.75.
    if (ZQEntity2DGUIElement* slider = Element(own->volumeSlider))
        slider->SetFloatProperty(GuiProp_SliderValue, float(settings.soundVolume) / 100.0f);
    if (ZQEntity2DGUIElement* combo = Element(own->connectionCombo)) {
        // Emptied first, so that a second call does not list the types twice.
        combo->SetIntProperty(GuiProp_ListClear, 0);
        for (const Connection& connection : kConnections) {
            combo->SetStringProperty(GuiProp_ListAddItem, connection.text);
            // Each row carries its settings value, 1 to 5, so that Think reads back a value and
            // not a row position.
            combo->SetIntProperty(GuiProp_ListItemData, connection.value);
        }
        combo->SetIntProperty(GuiProp_ComboOpen, 0);
        // Set last, once the rows that carry the values are in place.
        combo->SetIntProperty(GuiProp_ComboData, settings.internetConnection);
    }
}

bool KLVEntityOptionsScene::Think(float elapsedMs)
{
    StepVolume();
    if (ZQEntity2DGUIElement* combo = Element(OptionsType()->connectionCombo)) {
        int32_t value = 0;
        // Only the five types are stored: the list holds nothing else.
        if (combo->GetIntProperty(GuiProp_ComboData, &value) && value >= 1 && value <= 5)
            GameSettings::Get().internetConnection = value;
    }
    return ZQEntity2DScene::Think(elapsedMs);
}

// Runs on each Think and uses sampleVoice as its memory: -1 means that no sample is held, so a
// drag over many frames starts a single voice.
void KLVEntityOptionsScene::StepVolume()
{
    ZQEntity2DGUIElement* slider = Element(OptionsType()->volumeSlider);
    if (!slider)
        return;
    int32_t dragging = 0;
    float value = 0.0f;
    slider->GetIntProperty(GuiProp_SliderDragging, &dragging);
    slider->GetFloatProperty(GuiProp_SliderValue, &value);
    ZQSoundManager* sounds = ZQSoundManager::GetSingleton();
    const ZQSoundEntry* sample = OptionsType()->volumeSound.entry;
    if (sounds && sample) {
        if (dragging && sampleVoice == -1) {
            // The call fills in sampleVoice. If it stays at -1, the next step of the same drag
            // tries again.
            sounds->CreateVoice(sample->soundId, &sampleVoice, true);
            if (sampleVoice != -1) {
                // From silence: a new voice starts at full volume.
                sounds->SetVoiceVolume(sampleVoice, 0.0f);
                sounds->FadeInVoice(sampleVoice, kSampleFadeMs);
            }
        } else if (!dragging && sampleVoice != -1) {
            // The id is given up at once although the fade takes 100 ms, so a new drag within that
            // time starts a voice of its own.
            sounds->FadeOutVoice(sampleVoice, kSampleFadeMs);
            sampleVoice = -1;
        }
    }
    if (sounds) {
        // The slider covers the upper half of the master range: 0 gives 0.5, 0.5 gives 0.75 and 1
        // gives 1. Silence comes from the next call, which turns the sound off at 0.05 and below.
        sounds->SetMasterVolume(value * 0.5f + 0.5f);
        sounds->SetEnabled(value > 0.05f);
    }
    // Stored outside the test above, so the setting follows the slider even without a sound
    // manager.
    GameSettings::Get().soundVolume = VolumeSetting(value);
}

int32_t KLVEntityOptionsScene::OnMouseUp(const ZQPoint& point, int32_t)
{
    KLVEntityOptionsSceneType* own = OptionsType();
    // Done before any hit test, since the button may come up away from the slider. The next
    // StepVolume sees the drag ended and fades the sample.
    if (ZQEntity2DGUIElement* slider = Element(own->volumeSlider))
        slider->SetIntProperty(GuiProp_SliderDragging, 0);
    // The list is asked first: a click it takes ends here and cannot also reach a toggle or button
    // behind it. Its choice gets into the settings through Think.
    if (ClickShown(own->connectionCombo, point))
        return 1;
    if (ClickShown(own->fullScreen, point)) {
        ToggleFullScreen();
        return 1;
    }
    if (ClickShown(own->swapStereo, point)) {
        ToggleSwapStereo();
        return 1;
    }
    const std::pair<const ScenePlacement*, int32_t> buttons[] = {
        {own->closeButton, kClosed}, {own->okButton, kAccepted}, {own->cancelButton, kCancelled}};
    for (const auto& [placement, result] : buttons)
        if (ClickShown(placement, point)) {
            CloseHost(result);
            return 1;
        }
    return 0;
}

void KLVEntityOptionsScene::ToggleFullScreen()
{
    GameSettings& settings = GameSettings::Get();
    KLVGame* game = KLVGame::GetSingleton();
    // The setting takes what the screen reports after the switch, not what was asked for. A
    // missing game or a failed switch leaves it alone.
    if (game && game->SetFullScreen(settings.fullScreen == 0))
        settings.fullScreen = game->screen && game->screen->IsFullScreen() ? 1 : 0;
    // The toggle stepped itself on the click: it shows the setting instead,
    // which a failed switch left as it was.
    if (ZQEntity2DGUIElement* toggle = Element(OptionsType()->fullScreen))
        toggle->SetIntProperty(GuiProp_ToggleState, settings.fullScreen != 0 ? 1 : 0);
}

void KLVEntityOptionsScene::ToggleSwapStereo()
{
    GameSettings& settings = GameSettings::Get();
    // Any nonzero value counts as on, so the result is exactly 0 or 1 and can go to the toggle as
    // it is.
    settings.swapStereo = settings.swapStereo != 0 ? 0 : 1;
    if (ZQEntity2DGUIElement* toggle = Element(OptionsType()->swapStereo))
        toggle->SetIntProperty(GuiProp_ToggleState, settings.swapStereo);
    if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
        sounds->SetSwapStereo(settings.swapStereo != 0);
}

void KLVEntityOptionsScene::CloseHost(int32_t result)
{
    if (hostDialog)
        hostDialog->Close(result);
}

int32_t KLVEntityOptionsScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    const ScenePlacement* slider = OptionsType()->volumeSlider;
    // No drag begins while modal is set. ClickShown has already proved that the element exists, so
    // it is used without another test; the base gets the press either way.
    if (!modal && ClickShown(slider, point))
        slider->element->SetIntProperty(GuiProp_SliderDragging, 1);
    return ZQEntity2DScene::OnMouseDown(point, button);
}

int32_t KLVEntityOptionsScene::OnMouseWheel(int32_t delta)
{
    // The wheel moves the list wherever the pointer is: a positive delta one line up, any other
    // one line down.
    if (!modal)
        if (ZQEntity2DGUIElement* combo = Element(OptionsType()->connectionCombo))
            combo->SetIntProperty(delta > 0 ? GuiProp_ListLineUp : GuiProp_ListLineDown, 0);
    return ZQEntity2DScene::OnMouseWheel(delta);
}

// Answers 0 without calling the base, so the base's own key handling does not run for this scene.
int32_t KLVEntityOptionsScene::OnKeyDown(int32_t) { return 0; }
