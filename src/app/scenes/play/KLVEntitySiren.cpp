/*
 * Draws an animated light by additive blending, then brightens its red or blue channel a second
 * time directly in the screen's 16-bit pixels. The type checks the definition and holds the one
 * image list its elements share, while an element keeps its own frame position and channel. Think
 * turns elapsed time into a frame index and marks the screen dirty. Draw loads missing frames,
 * blits the current one and passes both locked surfaces to SirenChannelPass. A reload can replace
 * or remove the list, so FrameRect must succeed before a handle is read.
 */
#include "app/scenes/play/KLVEntitySiren.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ZQLog.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQDirtyRectList.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/render/ZQSurfaceDesc.h"
#include "engine/resources/ZQAssetCache.h"

namespace {

constexpr float kMaxFrameRate = 1000.0f;

bool ReadFlag(ZQDefinitionText& text, const char* key)
{
    int32_t value = 0;
    return text.FindKey(key) && text.ReadInts(&value, 1) && value != 0;
}

} // namespace

// ---- Type ------------------------------------------------------------------------

KLVEntitySirenType::KLVEntitySirenType(ZQDefinitionText* definition) : ZQEntity2DGUIElementType(definition)
{
    // Without a definition the type stays unusable, and LoadResources then opens nothing and
    // returns false.
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    if (text.FindKey("image"))
        text.ReadString(&image);
    if (text.FindKey("FrameRate"))
        text.ReadFloats(&frameRate, 1);
    hFlip = ReadFlag(text, "HFlip") ? 1 : 0;
    vFlip = ReadFlag(text, "VFlip") ? 1 : 0;
    // A rate that is not a positive number would freeze the light or
    // overflow the frame arithmetic.
    usable = !image.empty() && std::isfinite(frameRate) && frameRate > 0.0f && frameRate <= kMaxFrameRate;
    // A refused definition still yields an object, so callers have to ask Usable().
    if (!usable)
        LogMessage("Siren \"%s\" refused: no frames or a bad FrameRate", image.c_str());
}

// The base destructor cannot reach this override, so the image list is released here.
KLVEntitySirenType::~KLVEntitySirenType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntitySirenType::CreateInstance() { return std::make_unique<KLVEntitySiren>(this); }

bool KLVEntitySirenType::LoadResources(bool force)
{
    auto lock = LockResources();
    if (force)
        FreeResources();
    if (!framesLoaded && usable) {
        const int flags = (hFlip ? ZQImageFlag_Mirror : 0) | (vFlip ? ZQImageFlag_Flip : 0);
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            frames = cache->OpenImageList(image, flags);
        // An empty list goes back at once, so a non-null list holds at least one frame.
        if (frames && frames->count <= 0) {
            ZQAssetCache::GetSingleton()->ReleaseImageList(frames);
            frames = nullptr;
        }
        if (!frames)
            LogMessage("Siren: no frames in \"%s\"", image.c_str());
    }
    // Set after a failed open too: Draw calls this whenever frames are missing, and the flag stops
    // it from reopening and logging each time until a forced load or FreeResources clears it.
    framesLoaded = 1;
    ZQEntity2DGUIElementType::LoadResources(false);
    return usable && frames;
}

bool KLVEntitySirenType::FreeResources()
{
    auto lock = LockResources();
    if (frames)
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImageList(frames);
    frames = nullptr;
    framesLoaded = 0;
    return ZQEntity2DGUIElementType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> KLVEntitySirenPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntitySirenType>(&definition);
}

// ---- Element ---------------------------------------------------------------------

KLVEntitySiren::KLVEntitySiren(ZQEntityBaseType* entityType) : ZQEntity2DGUIElement(entityType) {}

bool KLVEntitySiren::FrameRect(ZQRect* out) const
{
    const ZQImageListEntry* list = SirenType()->frames;
    // The frame index outlives a reload, and the new list may be shorter.
    if (!list || frame < 0 || frame >= list->count)
        return false;
    *out = {x, x + list->widths[size_t(frame)], y, y + list->heights[size_t(frame)]};
    return true;
}

bool KLVEntitySiren::Think(float elapsedMs)
{
    KLVEntitySirenType* own = SirenType();
    if (animating && !IsDisabled() && IsVisible()) {
        // frameTime counts frames, not seconds: at a rate of 10, 250 ms adds 2.5. With 4 frames,
        // 3.0 becomes 5.5, wraps to 1.5 and shows frame 1.
        frameTime += elapsedMs / 1000.0f * own->frameRate;
        if (own->frames && own->frames->count > 0) {
            frameTime = std::fmod(frameTime, float(own->frames->count));
            // Written as a negation so that NaN is reset along with negative values.
            if (!(frameTime >= 0.0f))
                frameTime = 0.0f;
            const int32_t next = std::min(int32_t(uint32_t(frameTime)), own->frames->count - 1);
            if (next != frame) {
                // Frames may differ in size, so both the old and the new rectangle are marked.
                Invalidate();
                frame = next;
                Invalidate();
            }
        }
    }
    return ZQEntity2DGUIElement::Think(elapsedMs);
}

void KLVEntitySiren::Invalidate()
{
    ZQRect rect;
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (screen && FrameRect(&rect))
        screen->AddDirtyRect(&rect, false);
}

bool KLVEntitySiren::Draw()
{
    KLVEntitySirenType* own = SirenType();
    if (!own->frames)
        own->LoadResources(false);
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    ZQRect rect;
    if (!screen || !FrameRect(&rect))
        return false;
    if (!IsVisible())
        return true;
    const int32_t handle = own->frames->handles[size_t(frame)];
    if (!screen->BlitAdditive(handle, x, y, 0, 0, rect.Width(), rect.Height(), int32_t(alpha))) {
        // Lost images (a display change) come back once; the light then
        // shows plainly rather than not at all.
        own->LoadResources(true);
        Invalidate();
        // The forced load may have left no frames, and the handle read earlier is out of date.
        if (!FrameRect(&rect))
            return false;
        screen->Blit(own->frames->handles[size_t(frame)], x, y, 0, 0, rect.Width(), rect.Height(), true);
        return true;
    }
    ZQImageSurface* image = nullptr;
    ZQSurfaceDesc src, dest;
    // The additive blit is already on the screen, so failing here only loses the extra
    // brightening.
    if (!screen->GetImage(handle, &image) || !image || !image->Lock(&src))
        return true;
    ZQRect clip;
    const ZQDirtyRectList* dirty = screen->GetDirtyRects();
    if (dirty)
        dirty->ClipRect(rect, &clip);
    if (dirty && !clip.IsEmpty() && screen->Lock(&dest)) {
        const ZQPixelFormat format = ZQPixelFormat::Rgb555();
        const uint32_t red = uint32_t(format.redMask), blue = uint32_t(format.blueMask);
        const uint32_t mask = channel == 0 ? red : blue;
        const uint32_t keep = uint32_t(format.greenMask) | (channel == 0 ? blue : red);
        SirenChannelPass(src, dest, x, y, clip, mask, keep, alpha);
        screen->Unlock();
    }
    image->Unlock();
    return true;
}

void SirenChannelPass(const ZQSurfaceDesc& src, const ZQSurfaceDesc& dest, int32_t x, int32_t y, const ZQRect& clip,
                      uint32_t channelMask, uint32_t keepMask, uint32_t alpha)
{
    if (src.bytesPerPixel != 2 || dest.bytesPerPixel != 2 || !src.pixels || !dest.pixels)
        return;
    // The cap keeps the factor below 256, so the scaled channel cannot exceed the source value.
    const uint32_t a = std::min(alpha, KLVEntitySiren::kMaxAlpha);
    if (a == 0)
        return;
    ZQRect area{x, x + src.width, y, y + src.height};
    const ZQRect screenRect{0, dest.width, 0, dest.height};
    // Starting from the image's own rectangle keeps row - y and col - x from going negative in the
    // source offsets below.
    if (!area.Intersect(clip, &area) || !area.Intersect(screenRect, &area))
        return;
    const uint32_t half = channelMask / 2;
    for (int32_t row = area.top; row < area.bottom; ++row) {
        const auto* s = reinterpret_cast<const uint16_t*>(src.pixels + size_t(row - y) * size_t(src.pitch));
        auto* d = reinterpret_cast<uint16_t*>(dest.pixels + size_t(row) * size_t(dest.pitch));
        for (int32_t col = area.left; col < area.right; ++col) {
            const uint32_t sp = s[col - x];
            if (!sp)
                continue;
            // For blue, mask 31, a source of 31 at alpha 196 gives (6076 + 15) >> 8 = 23. Onto a
            // blue of 20 that makes 43, held to 31 so that it cannot carry into green. The final
            // mask drops bits scaled below the channel, which matters for red.
            const uint32_t add = (((sp & channelMask) * a + half) >> 8) & channelMask;
            const uint32_t sum = std::min((d[col] & channelMask) + add, channelMask);
            d[col] = uint16_t((d[col] & keepMask) | sum);
        }
    }
}
