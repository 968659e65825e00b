/*
 * Draws a still picture at a widget's position, or tiles one over a box and scrolls it. The type
 * object holds the image and alpha map while each instance keeps its own state, such as flipping
 * or scroll offset, so a new image set through one sprite shows in every sprite of that type.
 * Loading is lazy: LoadedImage asks the type for its resources when a property or Draw needs them,
 * whereas Think and Invalidate work with what is already open. Draws go through DrawWithReload,
 * which may reload the type between two attempts.
 */
#include "gui/widgets/ZQEntity2DGUISprite.h"

#include <cmath>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQStillPicture.h"
#include "gui/widgets/ZQWidgetDefinition.h"

// ---- Picture type ----------------------------------------------------------

ZQEntity2DGUIPictureType::ZQEntity2DGUIPictureType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    WidgetKeys::String(definition, "image", &imageName);
    // Kept apart from imageName, which SetStringProperty can change later; ReplaceImageName
    // returns to this one when the new file does not open.
    fallbackImageName = imageName;
    WidgetKeys::String(definition, "alphaimage", &alphaImageName);
    WidgetKeys::Int(definition, "xoffset", &xOffset);
    WidgetKeys::Int(definition, "yoffset", &yOffset);
    WidgetKeys::Flag(definition, "transparent", &transparent);
}

bool ZQEntity2DGUIPictureType::LoadResources(bool force)
{
    return LoadOnce(force, [this] { OpenPicture(); });
}

bool ZQEntity2DGUIPictureType::FreeResources()
{
    // Held until the base class has finished too, so closing the picture and the base's own
    // release happen under one lock.
    const auto guard = LockResources();
    ClosePicture();
    return ZQEntityBaseType::FreeResources();
}

// ---- Sprite type -------------------------------------------------------------

ZQEntity2DGUISpriteType::ZQEntity2DGUISpriteType(ZQDefinitionText* definition)
    : ZQEntity2DGUIPictureType(definition)
{
}

// Released here and not in the picture type's destructor, because ClosePicture is pure virtual
// there and this class's override is gone by then. The call is qualified since virtual dispatch in
// a destructor stops at this class anyway.
ZQEntity2DGUISpriteType::~ZQEntity2DGUISpriteType() { ZQEntity2DGUISpriteType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DGUISpriteType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUISprite>(this);
}

int ZQEntity2DGUIPictureType::ImageFlags() const { return dither ? ZQImageFlag_Dither : ZQImageFlag_None; }

void ZQEntity2DGUISpriteType::OpenPicture()
{
    OpenStillPicture(imageName, ImageFlags(), alphaImageName, image, alphaMap);
}

void ZQEntity2DGUISpriteType::ClosePicture() { CloseStillPicture(image, alphaMap); }

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUISpritePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUISpriteType>(&definition);
}

// ---- Sprite ------------------------------------------------------------------

ZQImageEntry* ZQEntity2DGUISprite::LoadedImage() const
{
    ZQEntity2DGUISpriteType* own = SpriteType();
    if (!own)
        return nullptr;
    // Not forced, so a type whose image failed to open is not tried again on each call; the result
    // is then null. The method is const for the sprite, but it can change the shared type.
    if (!own->image)
        own->LoadResources(false);
    return own->image;
}

bool ZQEntity2DGUISprite::SetUIntProperty(int32_t id, uint32_t value)
{
    switch (id) {
    case GuiProp_SpriteRedraw:
        // The value is ignored: the id itself is the request, and it succeeds only with an image
        // to redraw.
        if (!LoadedImage())
            return false;
        Invalidate();
        Invalidate();
        return true;
    case GuiProp_SpriteFlipped:
        flipped = value != 0;
        return false;
    default:
        return ZQEntity2DGUIElement::SetUIntProperty(id, value);
    }
}

bool ZQEntity2DGUISprite::GetUIntProperty(int32_t id, uint32_t* out) const
{
    // Fetched before the id is examined, so the size can be asked for before the first Draw, and
    // any query may load the type.
    ZQImageEntry* entry = LoadedImage();
    switch (id) {
    case GuiProp_SpriteWidth:
    case GuiProp_SpriteHeight:
        if (!entry || !out)
            return false;
        *out = uint32_t(id == GuiProp_SpriteWidth ? entry->width : entry->height);
        return true;
    case GuiProp_SpriteFlipped:
        if (out)
            *out = flipped;
        return false;
    default:
        return ZQEntity2DGUIElement::GetUIntProperty(id, out);
    }
}

bool ZQEntity2DGUISprite::SetStringProperty(int32_t id, const std::string& value)
{
    ZQEntity2DGUISpriteType* own = SpriteType();
    if (id != GuiProp_SpriteImage || !own)
        return ZQEntity2DGUIElement::SetStringProperty(id, value);
    if (value == own->imageName)
        return true;
    // Works on the shared type, and the alpha image name stays as it was. If "b" replaces "a" and
    // cannot be opened, the name goes back to the definition's image, which need not be "a".
    ReplaceImageName(*own, own->imageName, own->fallbackImageName, value, [own] { return own->image != nullptr; });
    Invalidate();
    return true;
}

bool ZQEntity2DGUISprite::Draw()
{
    ZQEntity2DGUISpriteType* own = SpriteType();
    ZQImageEntry* entry = LoadedImage();
    if (!entry)
        return false;
    // Taken before the visibility test, so a hidden sprite gets its size as well. OnClick measures
    // against these fields.
    width = entry->width;
    height = entry->height;
    if (!visible)
        return true;
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen)
        return false;
    const int32_t left = x + own->xOffset;
    const int32_t top = y + own->yOffset;
    const bool keyed = own->transparent != 0;
    auto blit = [&]() {
        // Read inside the lambda because DrawWithReload may run it twice with a forced reload in
        // between; a handle or entry fetched earlier could be stale by then. -1 stands for no
        // image.
        const int32_t handle = own->image ? own->image->handle : -1;
        // The first match wins and effects are not combined: a flipped sprite ignores alpha and
        // the alpha map, and an alpha below 255 ignores the map.
        if (flipped)
            return screen->BlitFlipped(handle, left, top, 0, 0, -1, -1, keyed);
        if (alpha < 255)
            return screen->BlitAlpha(handle, left, top, 0, 0, -1, -1, int32_t(alpha), keyed);
        if (own->alphaMap)
            return screen->BlitAlphaMap(handle, left, top, 0, 0, -1, -1, own->alphaMap.get());
        return screen->Blit(handle, left, top, 0, 0, -1, -1, keyed);
    };
    DrawWithReload(*own, this, blit);
    return true;
}

bool ZQEntity2DGUISprite::OnClick(const ZQPoint& point)
{
    ZQEntity2DGUISpriteType* own = SpriteType();
    if (!own)
        return false;
    const int32_t left = x + own->xOffset;
    const int32_t top = y + own->yOffset;
    // With left 10 and width 32, x from 10 to 42 hits.
    return point.x >= left && point.x <= left + width && point.y >= top && point.y <= top + height;
}

void ZQEntity2DGUISprite::Invalidate()
{
    ZQEntity2DGUISpriteType* own = SpriteType();
    // Does not load: an image that is not open has no size to mark. The size comes from the image
    // and not from width and height, which Draw sets.
    if (!own || !own->image)
        return;
    const int32_t left = x + own->xOffset;
    const int32_t top = y + own->yOffset;
    InvalidateScreenRect({left, left + own->image->width, top, top + own->image->height}, false);
}

// ---- Scrolling sprite ----------------------------------------------------------

ZQEntity2DGUIScrollingSpriteType::ZQEntity2DGUIScrollingSpriteType(ZQDefinitionText* definition)
    : ZQEntity2DGUISpriteType(definition)
{
    WidgetKeys::Int(definition, "BoxWidth", &boxWidth);
    WidgetKeys::Int(definition, "BoxHeight", &boxHeight);
    WidgetKeys::Float(definition, "HorizScrollSpeed", &horizScrollSpeed);
    WidgetKeys::Float(definition, "VertScrollSpeed", &vertScrollSpeed);
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIScrollingSpriteType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIScrollingSprite>(this);
}

std::unique_ptr<ZQEntityBaseType>
ZQEntity2DGUIScrollingSpritePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIScrollingSpriteType>(&definition);
}

namespace {

// Wrapped into [0, size).
float WrapOffset(float offset, int32_t size)
{
    // fmod keeps the sign of the offset, so negative speeds need the second step: with size 64,
    // 130 becomes 2 and -3 becomes 61. The size must not be zero.
    offset = std::fmod(offset, float(size));
    return offset < 0.0f ? offset + float(size) : offset;
}

} // namespace

bool ZQEntity2DGUIScrollingSprite::Think(float elapsedMs)
{
    if (!ZQEntity2DGUIElement::Think(elapsedMs))
        return false;
    ZQEntity2DGUIScrollingSpriteType* own = ScrollType();
    // Scrolling waits until something else has loaded the image, and the size test keeps a zero
    // divisor out of WrapOffset.
    if (!own || !own->image || own->image->width <= 0 || own->image->height <= 0)
        return true;
    const float seconds = elapsedMs * 0.001f;
    // Whole pixels are compared because Draw truncates the offsets. At 20 pixels per second and 16
    // ms frames the offset grows by 0.32, so starting from 0 the fourth frame is the first to
    // invalidate.
    const int32_t oldX = int32_t(scrollX);
    const int32_t oldY = int32_t(scrollY);
    scrollX = WrapOffset(scrollX + own->horizScrollSpeed * seconds, own->image->width);
    scrollY = WrapOffset(scrollY + own->vertScrollSpeed * seconds, own->image->height);
    if (int32_t(scrollX) != oldX || int32_t(scrollY) != oldY)
        Invalidate();
    return true;
}

bool ZQEntity2DGUIScrollingSprite::Draw()
{
    ZQEntity2DGUIScrollingSpriteType* own = ScrollType();
    if (!LoadedImage())
        return false;
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen)
        return false;
    auto blit = [&]() {
        return screen->BlitTiledOffset(own->image ? own->image->handle : -1, int32_t(scrollX), int32_t(scrollY),
                                       x + own->xOffset, y + own->yOffset, own->boxWidth, own->boxHeight,
                                       own->transparent != 0);
    };
    // Unlike the plain sprite, no element is passed, so a reload here does not invalidate
    // anything.
    DrawWithReload(*own, nullptr, blit);
    return true;
}

void ZQEntity2DGUIScrollingSprite::Invalidate()
{
    ZQEntity2DGUIScrollingSpriteType* own = ScrollType();
    if (!own || !own->image)
        return;
    const int32_t left = x + own->xOffset;
    const int32_t top = y + own->yOffset;
    // The area is the box and not the image, since the tiles fill the box whatever the image's
    // size.
    InvalidateScreenRect({left, left + own->boxWidth, top, top + own->boxHeight}, own->transparent != 0);
}
