/*
 * Plays an animation by stepping through the frames of an image list that the type opens and
 * closes and its sprites share. A sprite keeps just its own position in the animation: Think
 * advances a fractional framePosition and derives the whole frame from it, and Draw blits that
 * frame. Property calls and Draw load the list on demand through LoadedFrames, while Think and
 * Invalidate use what is already there. OpenPicture refuses an empty list, and code here relies on
 * that when it computes count - 1.
 */
#include "gui/widgets/ZQEntity2DGUIAnimSprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ZQLog.h"
#include "engine/core/ZQText.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAlphaMaps.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQImageList.h"
#include "gui/widgets/ZQEntity2DGUISprite.h"
#include "gui/widgets/ZQWidgetDefinition.h"

ZQEntity2DGUIAnimSpriteType::ZQEntity2DGUIAnimSpriteType(ZQDefinitionText* definition)
    : ZQEntity2DGUIPictureType(definition)
{
    WidgetKeys::Int(definition, "AnimCycleTime", &animCycleTime);
    WidgetKeys::Float(definition, "FrameRate", &frameRate);
}

// Resources go here because a virtual call made from a base destructor would no longer reach this
// class's ClosePicture. The qualified name spells out that no further override is meant.
ZQEntity2DGUIAnimSpriteType::~ZQEntity2DGUIAnimSpriteType() { ZQEntity2DGUIAnimSpriteType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIAnimSpriteType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIAnimSprite>(this);
}

void ZQEntity2DGUIAnimSpriteType::OpenPicture()
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    if (cache && !imageName.empty())
        list = cache->OpenImageList(imageName, ImageFlags());
    if (list && list->count <= 0) {
        LogMessage("Animation %s has no frames; not shown.", imageName.c_str());
        cache->ReleaseImageList(list);
        list = nullptr;
    }
    alphaMaps = ReadAlphaMaps(alphaImageName);
    // One map that does not fit its frame drops the whole set, and so does a missing list, since
    // fits then starts false. Later code can therefore pair a frame with its map without comparing
    // sizes again.
    if (!alphaMaps.empty()) {
        bool fits = list != nullptr;
        for (int32_t f = 0; fits && f < list->count; ++f) {
            fits = AlphaMapFits(*AlphaMapFor(uint32_t(f)), list->widths[size_t(f)], list->heights[size_t(f)]);
        }
        if (!fits) {
            LogMessage("Alpha images %s do not fit animation %s; drawn without them.", alphaImageName.c_str(),
                       imageName.c_str());
            alphaMaps.clear();
        }
    }
}

void ZQEntity2DGUIAnimSpriteType::ClosePicture()
{
    if (list) {
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImageList(list);
        list = nullptr;
    }
    alphaMaps.clear();
}

const ZQRawImage* ZQEntity2DGUIAnimSpriteType::AlphaMapFor(uint32_t frame) const
{
    if (alphaMaps.empty())
        return nullptr;
    // Frames past the last map share that last map, so a single map serves the whole animation.
    // With 3 maps, frame 1 gets map 1 and frame 5 gets map 2.
    return &alphaMaps[std::min<size_t>(frame, alphaMaps.size() - 1)];
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIAnimSpritePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIAnimSpriteType>(&definition);
}

// ---- Instance ------------------------------------------------------------------

ZQImageListEntry* ZQEntity2DGUIAnimSprite::LoadedFrames() const
{
    ZQEntity2DGUIAnimSpriteType* own = AnimType();
    if (!own)
        return nullptr;
    if (!own->Frames())
        own->LoadResources(false);
    return own->Frames();
}

bool ZQEntity2DGUIAnimSprite::SetUIntProperty(int32_t id, uint32_t value)
{
    ZQImageListEntry* frames = LoadedFrames();
    switch (id) {
    case GuiProp_AnimFrame:
        if (frames) {
            // Values past the end select the last frame: 99 with 8 frames gives 7. Setting
            // framePosition as well makes Think continue from this frame instead of jumping back
            // to its old position.
            frame = std::min(value, uint32_t(frames->count - 1));
            framePosition = float(frame);
        }
        Invalidate();
        return true;
    case GuiProp_AnimEnabled:
        animating = value != 0;
        return false;
    default:
        return ZQEntity2DGUIElement::SetUIntProperty(id, value);
    }
}

bool ZQEntity2DGUIAnimSprite::GetUIntProperty(int32_t id, uint32_t* out) const
{
    ZQImageListEntry* frames = LoadedFrames();
    switch (id) {
    case GuiProp_SpriteWidth:
    case GuiProp_SpriteHeight:
        if (!frames || !out)
            return false;
        {
            // The list belongs to the type and may have been replaced by a shorter one through
            // another sprite, so the index is limited here. This getter is const and leaves frame
            // itself alone.
            const size_t shown = std::min<size_t>(frame, size_t(frames->count - 1));
            *out = uint32_t(id == GuiProp_SpriteWidth ? frames->widths[shown] : frames->heights[shown]);
        }
        return true;
    case GuiProp_AnimFrame:
        if (!out)
            return false;
        *out = frame;
        return true;
    default:
        return ZQEntity2DGUIElement::GetUIntProperty(id, out);
    }
}

bool ZQEntity2DGUIAnimSprite::SetStringProperty(int32_t id, const std::string& value)
{
    ZQEntity2DGUIAnimSpriteType* own = AnimType();
    if (id != GuiProp_SpriteImage || !own)
        return ZQEntity2DGUIElement::SetStringProperty(id, value);
    // Loading comes before the comparison, so a call with the unchanged name still brings in the
    // frames.
    LoadedFrames();
    if (value == own->imageName)
        return true;
    // The name and the list live on the type, so the change reaches its other sprites too. Their
    // frame may then lie past the new end; Draw limits it and Invalidate skips it.
    ReplaceImageName(*own, own->imageName, own->fallbackImageName, value, [own] { return own->Frames() != nullptr; });
    // The new list may hold fewer frames.
    const ZQImageListEntry* frames = own->Frames();
    frame = frames ? std::min(frame, uint32_t(frames->count - 1)) : 0;
    Invalidate();
    return true;
}

bool ZQEntity2DGUIAnimSprite::Think(float elapsedMs)
{
    ZQEntity2DGUIAnimSpriteType* own = AnimType();
    if (own && animating && !disabled && visible) {
        // The fraction is kept between calls, so frames shorter than one step are not lost: at 10
        // frames per second, 50 ms adds 0.5, and the frame changes on every second call.
        framePosition += elapsedMs / 1000.0f * own->frameRate;
        if (const ZQImageListEntry* frames = own->Frames()) {
            // Wraps the position into the list. With 8 frames, 8.3 becomes 0.3 and shows frame 0.
            // std::fmod keeps the sign, so a negative rate can leave -0.3, which the next step
            // turns into 7.7, frame 7.
            framePosition = std::fmod(framePosition, float(frames->count));
            if (framePosition < 0.0f)
                framePosition += float(frames->count);
            // Adding the count to a tiny negative position can round to the count itself, which
            // would index one past the last frame.
            const uint32_t next = std::min(uint32_t(framePosition), uint32_t(frames->count - 1));
            if (next != frame) {
                // Frames may differ in size, so the area of the old frame and that of the new one
                // are both marked, each while frame still selects it.
                Invalidate();
                frame = next;
                Invalidate();
            }
        }
    }
    return ZQEntity2DGUIElement::Think(elapsedMs);
}

bool ZQEntity2DGUIAnimSprite::Draw()
{
    ZQEntity2DGUIAnimSpriteType* own = AnimType();
    ZQImageListEntry* frames = LoadedFrames();
    if (!frames)
        return false;
    frame = std::min(frame, uint32_t(frames->count - 1));
    // The size is updated before the visibility check, so a hidden sprite still has the size of
    // its current frame.
    width = frames->widths[frame];
    height = frames->heights[frame];
    if (!visible)
        return true;
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen)
        return false;
    const int32_t left = x + own->xOffset;
    const int32_t top = y + own->yOffset;
    auto blit = [&]() {
        // The list is read anew at each call instead of using the captured frames pointer, which a
        // reload in between would leave stale.
        const ZQImageListEntry* current = own->Frames();
        if (!current || frame >= uint32_t(current->count))
            return false;
        const int32_t handle = current->handles[frame];
        // A sprite faded below full alpha takes this path first, so its alpha map is not used
        // while it fades.
        if (alpha < 255)
            return screen->BlitAlpha(handle, left, top, 0, 0, -1, -1, int32_t(alpha), true);
        if (const ZQRawImage* map = own->AlphaMapFor(frame))
            return screen->BlitAlphaMap(handle, left, top, 0, 0, -1, -1, map);
        return screen->Blit(handle, left, top, 0, 0, -1, -1, own->transparent != 0);
    };
    DrawWithReload(*own, this, blit);
    return true;
}

void ZQEntity2DGUIAnimSprite::Invalidate()
{
    ZQEntity2DGUIAnimSpriteType* own = AnimType();
    const ZQImageListEntry* frames = own ? own->Frames() : nullptr;
    if (!frames || frame >= uint32_t(frames->count))
        return;
    const int32_t left = x + own->xOffset;
    const int32_t top = y + own->yOffset;
    InvalidateScreenRect({left, left + frames->widths[frame], top, top + frames->heights[frame]}, false);
}
