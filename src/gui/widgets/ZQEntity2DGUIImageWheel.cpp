/*
 * Turns a definition text into the settings shared by wheels of one type, and runs each wheel on
 * top of a model that holds the items, the selection and the turning. Clicks and integer
 * properties ask the model for a turn, and a sound plays when the model reports that it made one.
 * Think steps the model by the elapsed time and carries the arrows along with the wheel. Draw asks
 * the model where each item lies at that moment and paints it column by column between Lock and
 * Unlock. The type's shape is handed to the model on these calls, so the geometry stays in one
 * place.
 */
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"

#include <cmath>

#include "engine/core/ZQLog.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/widgets/ZQWidgetDefinition.h"

namespace {

constexpr float kPi = 3.14159f;

} // namespace

ZQEntity2DGUIImageWheelType::ZQEntity2DGUIImageWheelType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    WidgetKeys::Float(definition, "Radius", &shape.radius);
    // RotateSpeed is the time of a half turn in seconds, so a larger number turns slower: 1.5
    // gives 3.14159 / 1.5 / 1000, about 0.0021 radians per ms.
    float seconds = 1.5f;
    WidgetKeys::Float(definition, "RotateSpeed", &seconds);
    // A half turn in no time (or in negative time) would divide by zero.
    if (seconds > 0 && std::isfinite(seconds))
        shape.radiansPerMs = kPi / seconds / 1000;
    else
        LogMessage("Image wheel RotateSpeed %g is not a time; 1.5 s is used.", double(seconds));
    float degrees = 60;
    WidgetKeys::Float(definition, "ItemSpacing", &degrees);
    // The definition gives degrees and the model works in radians: 60 becomes about 1.047, which
    // puts six items on a full circle.
    shape.spacing = degrees / 180 * kPi;
    WidgetKeys::Int(definition, "ImageWidth", &shape.imageWidth);
    WidgetKeys::Int(definition, "ImageHeight", &shape.imageHeight);
    WidgetKeys::Point(definition, "LeftArrowOffset", &leftArrowOffset);
    WidgetKeys::Point(definition, "RightArrowOffset", &rightArrowOffset);
    WidgetKeys::Ref(definition, "LeftArrowEnt", &leftArrowRef);
    WidgetKeys::Ref(definition, "RightArrowEnt", &rightArrowRef);
    WidgetKeys::String(definition, "RotateSound", &rotateSound.name);
}

ZQEntity2DGUIImageWheelType::~ZQEntity2DGUIImageWheelType() { ZQEntity2DGUIImageWheelType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIImageWheelType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIImageWheel>(this);
}

bool ZQEntity2DGUIImageWheelType::LoadResources(bool force)
{
    return LoadOnce(force, [this] { rotateSound.Open(); });
}

bool ZQEntity2DGUIImageWheelType::FreeResources()
{
    // The guard lives until the function returns, so the sound is released and the base class
    // frees its part under one hold of the lock.
    const auto guard = LockResources();
    rotateSound.Release();
    return ZQEntityBaseType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIImageWheelPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIImageWheelType>(&definition);
}

ZQEntity2DGUIImageWheel::ZQEntity2DGUIImageWheel(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType)
{
    // Either arrow is null when its reference is empty or does not fit, so later code tests each
    // pointer before using it.
    leftArrow = CreateGuiElement(WheelType()->leftArrowRef);
    rightArrow = CreateGuiElement(WheelType()->rightArrowRef);
}

void ZQEntity2DGUIImageWheel::AddItem(int32_t image, int32_t itemValue, intptr_t itemData)
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    ZQImageSurface* surface = nullptr;
    // The item goes to the model even without a usable image, marked as not valid. With no screen
    // published yet, this holds for any image.
    const bool valid = screen && screen->GetImage(image, &surface) && surface;
    model.AddItem(image, itemValue, itemData, valid, WheelType()->shape);
}

void ZQEntity2DGUIImageWheel::PlayRotateSound()
{
    ZQSoundManager* sounds = ZQSoundManager::GetSingleton();
    ZQSoundEntry* sound = WheelType()->rotateSound.entry;
    if (!sounds || !sound)
        return;
    // The start value of -1 stays in place if no voice is handed out, and then nothing is played.
    int32_t voice = -1;
    sounds->CreateVoice(sound->soundId, &voice, false);
    if (voice != -1)
        sounds->PlayVoice(voice);
}

void ZQEntity2DGUIImageWheel::RotateNext()
{
    // The model may refuse the turn; the sound is tied to its answer, so a refused turn is silent.
    if (model.RotateNext(WheelType()->shape))
        PlayRotateSound();
}

void ZQEntity2DGUIImageWheel::RotatePrevious()
{
    if (model.RotatePrevious(WheelType()->shape))
        PlayRotateSound();
}

bool ZQEntity2DGUIImageWheel::SetIntProperty(int32_t id, int32_t value)
{
    const ZQImageWheelShape& shape = WheelType()->shape;
    switch (id) {
    case GuiProp_WheelCurrent: model.SetCurrentClamped(value, shape); return true;
    // The 32-bit value is widened and takes the same path as a pointer-sized one, so both kinds of
    // caller select alike.
    case GuiProp_WheelSelectData: return SetDataProperty(id, value);
    case GuiProp_WheelClear: model.ClearItems(); return true;
    case GuiProp_WheelPrevious: RotatePrevious(); return true;
    case GuiProp_WheelNext: RotateNext(); return true;
    default: return ZQEntity2DGUIElement::SetIntProperty(id, value);
    }
}

bool ZQEntity2DGUIImageWheel::SetFloatProperty(int32_t id, float value)
{
    if (id != GuiProp_WheelPosition)
        return ZQEntity2DGUIElement::SetFloatProperty(id, value);
    model.SetPosition(value, WheelType()->shape);
    return true;
}

bool ZQEntity2DGUIImageWheel::GetIntProperty(int32_t id, int32_t* out) const
{
    const WheelItem* item = model.CurrentItem();
    int32_t result;
    switch (id) {
    case GuiProp_WheelCurrent: result = model.current; break;
    case GuiProp_WheelItemCount: result = int32_t(model.Items().size()); break;
    case GuiProp_WheelCurrentImage: result = item ? item->image : 0; break;
    case GuiProp_WheelCurrentData: {
        // Data that does not fit 32 bits is not cut down to a wrong number.
        intptr_t data = 0;
        GetDataProperty(id, &data);
        // With a 64-bit intptr_t, 4294967301 would be cut to 5; the comparison catches this and
        // *out keeps its old value. Such data can still be read through GetDataProperty.
        if (data != intptr_t(int32_t(data)))
            return false;
        result = int32_t(data);
        break;
    }
    default: return ZQEntity2DGUIElement::GetIntProperty(id, out);
    }
    if (out)
        *out = result;
    return true;
}

bool ZQEntity2DGUIImageWheel::SetDataProperty(int32_t id, intptr_t value)
{
    if (id != GuiProp_WheelSelectData)
        return false;
    model.SelectData(value, WheelType()->shape);
    return true;
}

bool ZQEntity2DGUIImageWheel::GetDataProperty(int32_t id, intptr_t* inOut) const
{
    if (id != GuiProp_WheelCurrentData)
        return false;
    const WheelItem* item = model.CurrentItem();
    if (inOut)
        *inOut = item ? item->itemData : 0;
    return true;
}

bool ZQEntity2DGUIImageWheel::Think(float elapsedMs)
{
    const ZQEntity2DGUIImageWheelType* own = WheelType();
    model.Step(elapsedMs, own->shape);
    // The offsets count from the wheel's own position and are applied again on each Think, so the
    // arrows follow a wheel that has been moved.
    if (leftArrow) {
        leftArrow->SetPosition({x + own->leftArrowOffset.x, y + own->leftArrowOffset.y});
        leftArrow->Think(elapsedMs);
    }
    if (rightArrow) {
        rightArrow->SetPosition({x + own->rightArrowOffset.x, y + own->rightArrowOffset.y});
        rightArrow->Think(elapsedMs);
    }
    Invalidate();
    return true;
}

// Rectangles are written left, right, top, bottom, so this one covers the full 640 x 480 screen.
void ZQEntity2DGUIImageWheel::Invalidate()
{
    // The items sweep across the whole wheel and beyond while turning.
    InvalidateScreenRect({0, 640, 0, 480}, false);
}

bool ZQEntity2DGUIImageWheel::Draw()
{
    // Leaving here skips the arrows too, so they vanish together with the wheel.
    if (!visible)
        return true;
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    ZQSurfaceDesc surface;
    if (screen && screen->Lock(&surface)) {
        const ZQImageWheelShape& shape = WheelType()->shape;
        ZQRect clip;
        const ZQDirtyRectList* dirty = screen->GetDirtyRects();
        // The wheel's y is the vertical middle of the images: with y 200 and a height of 120 they
        // start at 140.
        const int32_t top = y - int32_t(uint32_t(shape.imageHeight) / 2);
        for (const WheelItem& item : model.Items()) {
            if (item.hidden)
                continue;
            const WheelItemSpan span = model.Span(item, x, shape);
            ZQImageSurface* image = nullptr;
            if (!span.Facing() || !screen->GetImage(item.image, &image) || !image)
                continue;
            // The span's right column belongs to the image, hence the + 1: 10 to 19 is 10 columns.
            // The clip rectangle takes the edge after it, 20.
            const int32_t width = span.right - span.left + 1;
            dirty->ClipRect({span.left, span.left + width, top, top + shape.imageHeight}, &clip);
            DrawWheelColumns(surface, screen->GetPixelFormat(), *image, clip, span.left, top, width,
                             shape.imageHeight, span);
        }
        // The arrows come after the unlock, so they lie over the images and are drawn even when
        // the screen could not be locked.
        screen->Unlock();
    }
    if (leftArrow)
        leftArrow->Draw();
    if (rightArrow)
        rightArrow->Draw();
    return true;
}

bool ZQEntity2DGUIImageWheel::OnClick(const ZQPoint& point)
{
    const ZQImageWheelShape& shape = WheelType()->shape;
    const int32_t r = int32_t(shape.radius);
    // With radius 100 and x 320 the right side is 354 to 418 and the left side 221 to 285. What
    // remains inside the radius, 286 to 353 and 419, reaches the last test.
    const int32_t third = int32_t(0.33f * shape.radius), twoThirds = int32_t(0.66f * shape.radius);
    const int32_t half = int32_t(uint32_t(shape.imageHeight) / 2);
    const bool level = y - half < point.y && point.y < y + half;
    // The order of the tests settles overlaps: the left arrow wins over the right side, and the
    // right side over the right arrow. The left arrow and the right side both turn to the next
    // item. A hit takes the click even if the model does not turn.
    if (leftArrow && leftArrow->OnClick(point)) {
        RotateNext();
        return true;
    }
    if (level && x + third < point.x && point.x < x + third + twoThirds) {
        RotateNext();
        return true;
    }
    if (rightArrow && rightArrow->OnClick(point)) {
        RotatePrevious();
        return true;
    }
    if (level && x - r < point.x && point.x < x - r + twoThirds) {
        RotatePrevious();
        return true;
    }
    if (level && x - r < point.x && point.x < x + r) {
        model.SelectFirstIfNone(shape);
        return true;
    }
    return false;
}
