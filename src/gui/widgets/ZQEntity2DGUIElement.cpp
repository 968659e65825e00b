/*
 * Implements the behaviour GUI elements share: colour and tooltip properties, geometry, visibility
 * and timed effects. Think steps the fade, then the pulse, then the tooltip, so a running pulse
 * has the last word on alpha. FadeIn and FadeOut with a positive duration, like StartPulse with a
 * nonzero period, only set a rate that Think applies later. The free functions at the end create
 * elements from type references, reload their types and mark screen areas for redrawing.
 */
#include "gui/widgets/ZQEntity2DGUIElement.h"

#include <cmath>

#include "engine/core/ZQGame.h"
#include "engine/core/ZQInputState.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQScreen2D.h"
#include "gui/scenes/ZQEntity2DScene.h"

ZQEntity2DGUIElementType::ZQEntity2DGUIElementType(ZQDefinitionText* definition)
{
    if (!definition)
        return;
    if (definition->FindKey("tooltip"))
        definition->ReadString(&tooltipText);
    int32_t offset[2] = {tooltipOffset.x, tooltipOffset.y};
    if (definition->FindKey("tooltippos") && definition->ReadInts(offset, 2))
        tooltipOffset = {offset[0], offset[1]};
    int32_t flag = 0;
    if (definition->FindKey("tooltiprelative") && definition->ReadInts(&flag, 1))
        tooltipRelative = flag != 0;
    flag = 0;
    if (definition->FindKey("dither") && definition->ReadInts(&flag, 1))
        dither = flag != 0;
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIElementType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIElement>(this);
}

bool ZQEntity2DGUIElementType::IsA(uint32_t code) const
{
    return code == ZQKindGuiElement || ZQEntityBaseType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIElementPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIElementType>(&definition);
}

namespace {

// Points at the byte itself so that getter and setter share one table; null marks an id that is no
// colour. This alpha is separate from the alpha member that fades change.
uint8_t* ColourByte(ZQColour& colour, int32_t id)
{
    switch (id) {
    case GuiProp_ColourAlpha: return &colour.alpha;
    case GuiProp_ColourRed: return &colour.red;
    case GuiProp_ColourBlue: return &colour.blue;
    case GuiProp_ColourGreen: return &colour.green;
    default: return nullptr;
    }
}

} // namespace

bool ZQEntity2DGUIElement::SetIntProperty(int32_t id, int32_t value)
{
    // Only the low eight bits of the value are kept, so 256 stores 0.
    uint8_t* byte = ColourByte(colour, id);
    if (!byte)
        return false;
    *byte = uint8_t(value);
    return true;
}

bool ZQEntity2DGUIElement::GetIntProperty(int32_t id, int32_t* out) const
{
    const uint8_t* byte = ColourByte(const_cast<ZQColour&>(colour), id);
    if (!byte || !out)
        return false;
    *out = *byte;
    return true;
}

bool ZQEntity2DGUIElement::SetStringProperty(int32_t id, const std::string& value)
{
    if (id != GuiProp_Tooltip || !ElementType())
        return false;
    // Writes to the type, so the new text applies to every element of that type.
    ElementType()->tooltipText = value;
    return true;
}

bool ZQEntity2DGUIElement::GetStringProperty(int32_t id, std::string* out) const
{
    if (id != GuiProp_Tooltip || !ElementType() || !out)
        return false;
    *out = ElementType()->tooltipText;
    return true;
}

bool ZQEntity2DGUIElement::Think(float elapsedMs)
{
    StepFade(elapsedMs);
    StepPulse(elapsedMs);
    StepTooltip(elapsedMs);
    return ZQEntityBase::Think(elapsedMs);
}

void ZQEntity2DGUIElement::StepFade(float elapsedMs)
{
    if (fadeRate == 0.0f)
        return;
    // Truncated per frame: a fade slower than one unit a frame stands still.
    const int64_t step = int64_t(fadeRate * elapsedMs);
    // FadeIn(100) from alpha 0 gives 2.55 a millisecond, so a 16 ms frame adds 40. A rise landing
    // exactly on 255 ends on a later frame, when the sum passes it.
    if (step > 0) {
        const int64_t next = int64_t(alpha) + step;
        if (next > 255) {
            alpha = 255;
            fadeRate = 0.0f;
        } else {
            alpha = uint32_t(next);
        }
    } else if (-step > int64_t(alpha)) {
        alpha = 0;
        fadeRate = 0.0f;
    } else {
        alpha = uint32_t(int64_t(alpha) + step);
    }
    // alpha has to be set first, since SetVisible(true) turns a zero alpha into 255. At the end of
    // a fade-out this call hides and disables the element.
    SetVisible(alpha != 0);
    Invalidate();
}

void ZQEntity2DGUIElement::StepPulse(float elapsedMs)
{
    if (pulseSpeed == 0.0f)
        return;
    pulseValue += pulseSpeed * elapsedMs;
    // The sign is set, not flipped, so a value still resting on the limit after a frame of zero
    // length does not turn back outwards.
    if (pulseValue >= pulseMax) {
        pulseSpeed = -std::fabs(pulseSpeed);
        pulseValue = pulseMax;
    } else if (pulseValue <= pulseMin) {
        pulseSpeed = std::fabs(pulseSpeed);
        pulseValue = pulseMin;
    }
    // Clamped first because converting a negative float to unsigned is undefined. A pulse that
    // reaches 0 leaves the element visible, unlike a fade.
    const float level = std::fmin(std::fmax(pulseValue, 0.0f), 255.0f);
    alpha = uint32_t(level) & 0xFF;
    Invalidate();
}

void ZQEntity2DGUIElement::StepTooltip(float elapsedMs)
{
    ZQEntity2DGUIElementType* own = ElementType();
    const ZQPoint mouse = MousePosition;
    // The edges do not count: an element 10 wide at x = 100 reacts from 101 to 109.
    const bool inside = mouse.x > x && mouse.x < x + width && mouse.y > y && mouse.y < y + height;
    if (!visible || !own || own->tooltipText.empty() || !inside) {
        hoverTime = 0.0f;
        return;
    }
    hoverTime += elapsedMs;
    // hoverTime keeps growing, so past half a second ShowTooltip is called on each Think while the
    // pointer stays.
    if (hoverTime <= 500.0f)
        return;
    ZQGame* game = ZQGame::GetSingleton();
    auto* scene = game ? dynamic_cast<ZQEntity2DScene*>(game->currentScene) : nullptr;
    if (!scene)
        return;
    const ZQPoint at = own->tooltipRelative
                           ? ZQPoint{mouse.x + own->tooltipOffset.x, mouse.y + own->tooltipOffset.y}
                           : own->tooltipOffset;
    scene->ShowTooltip(this, at.x, at.y, own->tooltipText);
}

void ZQEntity2DGUIElement::SetPosition(const ZQPoint& point)
{
    // Marks no area dirty, nor do SetSize and SetRect; redrawing the old and new places is left to
    // the caller.
    if (point.x != x || point.y != y) {
        x = point.x;
        y = point.y;
    }
}

ZQPoint* ZQEntity2DGUIElement::GetPosition(ZQPoint* out) const
{
    if (out)
        *out = {x, y};
    return out;
}

ZQRect* ZQEntity2DGUIElement::GetRect(ZQRect* out) const
{
    if (out)
        *out = {x, x + width, y, y + height};
    return out;
}

void ZQEntity2DGUIElement::SetSize(int32_t newWidth, int32_t newHeight)
{
    width = newWidth;
    height = newHeight;
}

void ZQEntity2DGUIElement::SetRect(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight)
{
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
}

void ZQEntity2DGUIElement::StartPulse(float periodMs, float)
{
    if (periodMs == 0.0f) {
        pulseSpeed = 0.0f;
        pulseValue = 0.0f;
        alpha = 255;
        return;
    }
    // The period covers the way up and back: a range of 255 over 1000 ms gives 0.51 a millisecond,
    // 500 ms each way.
    pulseSpeed = std::fabs(pulseMax - pulseMin) * 2.0f / periodMs;
}

void ZQEntity2DGUIElement::SetPulse(float value, float speed, float)
{
    pulseValue = value;
    pulseSpeed = speed;
}

void ZQEntity2DGUIElement::FadeIn(float durationMs)
{
    if (durationMs <= 0.0f) {
        fadeRate = 0.0f;
        SetVisible(true);
        alpha = 255;
        Invalidate();
        return;
    }
    // Showing is left to StepFade: SetVisible(true) before this line would raise a zero alpha to
    // 255 and leave nothing to fade.
    fadeRate = float(255u - alpha) / durationMs;
}

void ZQEntity2DGUIElement::FadeOut(float durationMs)
{
    if (durationMs <= 0.0f) {
        SetVisible(false);
        Invalidate();
        return;
    }
    fadeRate = -float(alpha) / durationMs;
}

void ZQEntity2DGUIElement::SetVisible(bool show)
{
    // Enabling happens only on the change from hidden to shown, so the repeated SetVisible(true)
    // of a running fade does not undo a SetDisabled(true).
    if (show != (visible != 0)) {
        if (show)
            SetDisabled(false);
        Invalidate();
    }
    visible = show;
    if (!show) {
        SetDisabled(true);
        alpha = 0;
        fadeRate = 0.0f;
    } else if (alpha == 0) {
        alpha = 255;
    }
}

void ZQEntity2DGUIElement::SetDisabled(bool disable)
{
    if (disable != (disabled != 0))
        Invalidate();
    disabled = disable;
}

void ZQEntity2DGUIElement::SetAlpha(uint32_t value)
{
    // Zero neither hides nor disables the element here, unlike SetVisible(false).
    if (value != alpha)
        Invalidate();
    alpha = value;
}

// A plain element takes no click, so a container offering it one goes on to its next part.
bool ZQEntity2DGUIElement::OnClick(const ZQPoint&) { return false; }

bool ZQEntity2DGUIElement::HitTest(const ZQPoint&) { return false; }

std::unique_ptr<ZQEntity2DGUIElement> CreateGuiElement(const ZQEntityTypeRef& ref, uint32_t kind)
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager || ref.className.empty())
        return nullptr;
    ZQEntityBaseType* found = manager->FindType(ref.className, ref.typeName);
    // The cast also catches a null from FindType, so IsA is not reached without a type. A type of
    // the wrong kind is refused before an instance is made.
    if (!dynamic_cast<ZQEntity2DGUIElementType*>(found) || !found->IsA(kind))
        return nullptr;
    return ZQEntityAs<ZQEntity2DGUIElement>(found->CreateInstance());
}

void ReloadElementType(ZQEntity2DGUIElement* element, bool force)
{
    // Resources belong to the type, so a reload reaches every element that shares it.
    if (element && element->GetType())
        element->GetType()->LoadResources(force);
}

void InvalidateScreenRect(const ZQRect& rect, bool clear)
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (screen && !rect.IsEmpty())
        screen->AddDirtyRect(&rect, clear);
}
