/*
 * Turns mouse movement along a straight track into a value from 0 to 1 and plays a sound while the
 * handle moves. Dragging is switched on and off through an integer property. While it is on, Think
 * asks the track for the new value and handle offset, and the size of the change drives the
 * sound's pitch. The handle and bar are separate elements that are placed, updated and drawn from
 * here.
 */
#include "gui/widgets/ZQEntity2DGUISlider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ZQInputState.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/widgets/ZQWidgetDefinition.h"
#include "gui/widgets/ZQWidgetProperty.h"

// Works in screen coordinates and measures the value along x from the track's left end. With the
// default track and origin.x 200 the ends are 105 and 295: a mouse at 200 gives 95 / 190 = 0.5,
// and one at 400 is held at 295 and gives 1.
bool ZQSliderTrack::Follow(const ZQPoint& origin, const ZQPoint& mouse, float* value, ZQPoint* handleOffset) const
{
    const float sx = float(origin.x + start.x), sy = float(origin.y + start.y);
    const float ex = float(origin.x + end.x), ey = float(origin.y + end.y);
    const float lo = std::min(sx, ex), hi = std::max(sx, ex);
    // A vertical track, or one with both ends in one place, has no length
    // along x to divide by.
    if (!(hi > lo))
        return false;
    if (Horizontal()) {
        const float m = std::clamp(float(mouse.x), lo, hi);
        *value = (m - lo) / (hi - lo);
        *handleOffset = {int32_t(m - float(origin.x)), start.y};
        return true;
    }
    // The foot of the perpendicular from the mouse to the track's line.
    const float k = (ey - sy) / (ex - sx);
    const float b = sy - k * sx;
    // Solves k * m + b = mouse.y - (m - mouse.x) / k for m. The horizontal case has returned
    // already, so k is not zero. For a track from (0,0) to (100,100) and the mouse at (60,20), m
    // is (20 + 60) / 2 = 40, the value 0.4.
    const float m = std::clamp((float(mouse.y) + float(mouse.x) / k - b) / (k + 1 / k), lo, hi);
    *value = (m - lo) / (hi - lo);
    *handleOffset = {int32_t(m - float(origin.x)), int32_t(m * k + b - float(origin.y))};
    return true;
}

// Interpolates from start to end and truncates: 0.75 on the default track gives -95 + 142.5 =
// 47.5, so 47.
int32_t ZQSliderTrack::HandleX(float value) const
{
    return int32_t(float(start.x) + float(end.x - start.x) * value);
}

ZQEntity2DGUISliderType::ZQEntity2DGUISliderType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    WidgetKeys::Ref(definition, "HandleEnt", &handleRef);
    WidgetKeys::Ref(definition, "BarEnt", &barRef);
    WidgetKeys::Point(definition, "StartOffset", &track.start);
    WidgetKeys::Point(definition, "EndOffset", &track.end);
    WidgetKeys::String(definition, "SlideSound", &slideSound.name);
}

ZQEntity2DGUISliderType::~ZQEntity2DGUISliderType() { ZQEntity2DGUISliderType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DGUISliderType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUISlider>(this);
}

bool ZQEntity2DGUISliderType::LoadResources(bool force)
{
    return LoadOnce(force, [this] { slideSound.Open(); });
}

bool ZQEntity2DGUISliderType::FreeResources()
{
    const auto guard = LockResources();
    slideSound.Release();
    return ZQEntityBaseType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUISliderPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUISliderType>(&definition);
}

ZQEntity2DGUISlider::ZQEntity2DGUISlider(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    handleOffset = SliderType()->track.start;
    handle = CreateGuiElement(SliderType()->handleRef);
    bar = CreateGuiElement(SliderType()->barRef);
}

// Ends the voice with the slider, which holds its only record of the voice id.
ZQEntity2DGUISlider::~ZQEntity2DGUISlider() { StopSlideSound(0); }

bool ZQEntity2DGUISlider::SetIntProperty(int32_t id, int32_t newValue)
{
    if (id != GuiProp_SliderDragging)
        return ZQEntity2DGUIElement::SetIntProperty(id, newValue);
    dragging = newValue != 0;
    return true;
}

bool ZQEntity2DGUISlider::GetIntProperty(int32_t id, int32_t* out) const
{
    if (id != GuiProp_SliderDragging)
        return ZQEntity2DGUIElement::GetIntProperty(id, out);
    if (out)
        *out = dragging;
    return true;
}

// Ids other than the slider value are refused here, not passed to the base class as the integer
// properties are.
bool ZQEntity2DGUISlider::SetFloatProperty(int32_t id, float newValue)
{
    if (id != GuiProp_SliderValue)
        return false;
    value = std::isnan(newValue) ? 0.0f : std::clamp(newValue, 0.0f, 1.0f);
    // A sloped or vertical track's handle moves only while dragging.
    const ZQSliderTrack& track = SliderType()->track;
    if (track.Horizontal())
        handleOffset.x = track.HandleX(value);
    return true;
}

bool ZQEntity2DGUISlider::GetFloatProperty(int32_t id, float* out) const
{
    if (id != GuiProp_SliderValue)
        return false;
    if (out)
        *out = value;
    return true;
}

// A slideVoice of -1 means no voice is held, so Think can call this on each frame without dragging
// and fade a voice only once.
void ZQEntity2DGUISlider::StopSlideSound(float fadeMs)
{
    if (slideVoice != -1) {
        if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
            sounds->FadeOutVoice(slideVoice, fadeMs);
        slideVoice = -1;
    }
    pitch = targetPitch = 1.0f;
}

void ZQEntity2DGUISlider::StepSlideSound(float moved, float elapsedMs)
{
    ZQSoundManager* sounds = ZQSoundManager::GetSingleton();
    // Smaller movements count as standing still. One pixel per frame on the default track moves
    // the value by 1 / 190, about 0.0053, for a target pitch of about 0.53.
    if (moved >= 0.001f) {
        // 1 % of the track per frame plays at the sound's own pitch.
        targetPitch = std::clamp(moved / 0.01f, 0.5f, 2.0f);
        ZQSoundEntry* sound = SliderType()->slideSound.entry;
        if (sounds && sound && slideVoice == -1) {
            sounds->CreateVoice(sound->soundId, &slideVoice, true);
            // Still -1 when no voice was made; the next moving frame then tries again.
            if (slideVoice != -1) {
                sounds->FadeInVoice(slideVoice, 100);
                sounds->PlayVoice(slideVoice);
            }
        }
        stillTime = 0;
    } else {
        stillTime += elapsedMs;
    }
    // Pauses shorter than 250 ms keep the voice, so a slow or halting drag does not restart the
    // sound.
    if (stillTime >= 250)
        StopSlideSound(100);
    if (sounds && slideVoice != -1)
        sounds->SetVoiceFrequency(slideVoice, pitch);
}

bool ZQEntity2DGUISlider::Think(float elapsedMs)
{
    if (dragging) {
        // Kept because Follow overwrites value. On a track that cannot move the handle value stays
        // as it was, so the movement is 0 and no sound starts.
        const float old = value;
        SliderType()->track.Follow({x, y}, MousePosition, &value, &handleOffset);
        StepSlideSound(std::fabs(value - old), elapsedMs);
    } else {
        StopSlideSound(200);
        stillTime = 0;
    }
    // Pitch may change by 1 per 30 ms, so a 15 ms frame moves it by up to 0.5; min and max stop it
    // at the target.
    const float glide = elapsedMs / 30;
    pitch = pitch < targetPitch ? std::min(pitch + glide, targetPitch) : std::max(pitch - glide, targetPitch);
    if (handle) {
        handle->SetPosition({x + handleOffset.x, y + handleOffset.y});
        handle->Think(elapsedMs);
    }
    if (bar) {
        bar->SetPosition({x, y});
        bar->Think(elapsedMs);
    }
    return true;
}

bool ZQEntity2DGUISlider::Draw()
{
    if (!visible)
        return true;
    // The bar goes first so that the handle lies on top of it.
    if (bar)
        bar->Draw();
    if (handle)
        handle->Draw();
    return true;
}

bool ZQEntity2DGUISlider::OnClick(const ZQPoint& point)
{
    // A slider lacking either part takes no clicks.
    if (!handle || !bar)
        return false;
    return handle->OnClick(point) || bar->OnClick(point);
}
