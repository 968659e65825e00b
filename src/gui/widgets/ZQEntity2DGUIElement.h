#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQRect.h"
#include "gui/widgets/ZQGuiProperty.h"

class ZQDefinitionText;
class ZQEntity2DGUIFont;

// What every GUI element type reads: the tooltip shared by all elements of
// the type and the dither flag of image widgets.
class ZQEntity2DGUIElementType : public ZQEntityBaseType {
public:
    // Without a definition the defaults stand.
    explicit ZQEntity2DGUIElementType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    std::string tooltipText;
    ZQPoint tooltipOffset{12, 24};
    uint8_t tooltipRelative = 1;
    uint8_t dither = 0;
};

// The base of everything a scene shows: a rectangle on the 640 x 480 screen
// with visibility, a disabled flag, an alpha with timed fades and pulses, a
// tint colour and a tooltip. A plain element draws nothing: it is an
// invisible hot area that can carry a tooltip.
class ZQEntity2DGUIElement : public ZQEntityBase {
public:
    explicit ZQEntity2DGUIElement(ZQEntityBaseType* entityType) : ZQEntityBase(entityType) {}

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool SetStringProperty(int32_t id, const std::string& value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetStringProperty(int32_t id, std::string* out) const override;
    // Fade, pulse and tooltip hover, then the type's resources.
    bool Think(float elapsedMs) override;

    virtual void SetPosition(const ZQPoint& point);
    virtual ZQPoint* GetPosition(ZQPoint* out) const;
    virtual ZQRect* GetRect(ZQRect* out) const;
    virtual void SetSize(int32_t newWidth, int32_t newHeight);
    virtual void SetRect(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight);
    // One full cycle up and down lasts periodMs; 0 stops pulsing.
    virtual void StartPulse(float periodMs, float unused = 0.0f);
    virtual bool IsPulsing() const { return pulseSpeed != 0.0f; }
    virtual void SetPulse(float value, float speed, float unused = 0.0f);
    // A duration of 0 or less finishes the fade at once.
    virtual void FadeIn(float durationMs);
    virtual void FadeOut(float durationMs);
    // Hiding also disables the element and cancels a fade; showing enables it.
    virtual void SetVisible(bool show);
    virtual bool IsVisible() const { return visible != 0; }
    virtual void SetDisabled(bool disable);
    virtual bool IsDisabled() const { return disabled != 0; }
    virtual void SetAlpha(uint32_t value);
    virtual uint32_t GetAlpha() const { return alpha; }
    // True when the element takes the click.
    virtual bool OnClick(const ZQPoint& point);
    virtual bool HitTest(const ZQPoint& point);
    // Drawing widgets add what they cover to the screen's dirty rectangles.
    virtual void Invalidate() {}
    virtual ZQEntity2DGUIFont* GetFont() const { return nullptr; }
    // Editing keys of text fields (engine key codes); other elements ignore
    // them and return false.
    virtual bool HandleKey(int32_t) { return false; }

    ZQEntity2DGUIElementType* ElementType() const { return static_cast<ZQEntity2DGUIElementType*>(type); }

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t disabled = 0;
    uint8_t visible = 1;
    uint32_t alpha = 255;
    float fadeRate = 0.0f;    // alpha units per ms; positive fades in
    float hoverTime = 0.0f;   // ms the mouse has rested inside
    ZQColour colour{};        // tint; an alpha byte of 0 means none
    float pulseSpeed = 0.0f;  // alpha units per ms; 0 = not pulsing
    float pulseValue = 0.0f;
    float pulseMax = 255.0f;
    float pulseMin = 160.0f;

private:
    void StepFade(float elapsedMs);
    void StepPulse(float elapsedMs);
    void StepTooltip(float elapsedMs);
};

class ZQEntity2DGUIElementPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Creates a GUI element from a reference through the published entity
// manager. Only types that answer kind and are GUI element types are
// accepted, so a definition can never make a widget of a board object or a
// scene. Null for an empty reference or when nothing fits.
std::unique_ptr<ZQEntity2DGUIElement> CreateGuiElement(const ZQEntityTypeRef& ref, uint32_t kind = ZQKindGuiElement);

// The type of an element for a forced reload: its images are reloaded, the
// element itself stays (composites never delete parts that may be in use).
void ReloadElementType(ZQEntity2DGUIElement* element, bool force);

// Marks a rectangle dirty on the published screen (nothing without one).
void InvalidateScreenRect(const ZQRect& rect, bool clear);
