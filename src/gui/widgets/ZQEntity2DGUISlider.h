#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/resources/ZQNamedSound.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

// The straight track a slider's handle runs along, relative to the slider.
struct ZQSliderTrack {
    ZQPoint start{-95, 0};
    ZQPoint end{95, 0};

    // Where the mouse puts the handle of a slider at origin: the value 0..1
    // (0 at the left end) and the handle's offset. False, and nothing
    // written, when the track does not move the handle: a vertical track,
    // or one whose ends coincide.
    bool Follow(const ZQPoint& origin, const ZQPoint& mouse, float* value, ZQPoint* handleOffset) const;
    // The handle's x offset at a value, on a horizontal track.
    int32_t HandleX(float value) const;
    bool Horizontal() const { return start.y == end.y; }
};

// A handle dragged along a track over a bar, giving a value from 0 to 1,
// with a looping slide sound whose pitch follows the drag speed.
class ZQEntity2DGUISliderType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntity2DGUISliderType(ZQDefinitionText* definition);
    ~ZQEntity2DGUISliderType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    ZQEntityTypeRef handleRef;
    ZQEntityTypeRef barRef;
    ZQSliderTrack track;
    ZQNamedSound slideSound;
};

class ZQEntity2DGUISlider : public ZQEntity2DGUIElement {
public:
    explicit ZQEntity2DGUISlider(ZQEntityBaseType* entityType);
    ~ZQEntity2DGUISlider() override;

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool SetFloatProperty(int32_t id, float value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetFloatProperty(int32_t id, float* out) const override;
    bool Think(float elapsedMs) override;
    bool Draw() override;
    bool OnClick(const ZQPoint& point) override;

    ZQEntity2DGUISliderType* SliderType() const { return static_cast<ZQEntity2DGUISliderType*>(type); }

    uint8_t dragging = 0;
    float value = 0.0f;
    ZQPoint handleOffset;
    float stillTime = 0.0f;
    float pitch = 1.0f;
    float targetPitch = 1.0f;
    int32_t slideVoice = -1;
    std::unique_ptr<ZQEntity2DGUIElement> handle;
    std::unique_ptr<ZQEntity2DGUIElement> bar;

private:
    void StepSlideSound(float moved, float elapsedMs);
    void StopSlideSound(float fadeMs);
};

class ZQEntity2DGUISliderPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
