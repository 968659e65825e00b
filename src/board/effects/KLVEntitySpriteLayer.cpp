/*
 * Loads, draws and animates the picture layers of a board entity: a still image or a list of
 * frames, blended by keying, by one overall alpha or through per-pixel alpha maps. A type object
 * holds the settings read from the definition and the opened resources, and the layer instances it
 * creates reach both through their type pointer. Drawing and bounds ask the type to load first, so
 * a picture can be opened on first use. Think turns elapsed time into a frame number, which
 * drawing, bounds and the alpha map lookup then share.
 */
#include "board/effects/KLVEntitySpriteLayer.h"

#include <cmath>

#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityObjectState.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQText.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAlphaMaps.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQStillPicture.h"
#include "engine/resources/ZQImageList.h"

namespace {

// Top-left drawing position of a w x h picture centred on the layer.
void DrawPosition(const KLVEntityObjectLayer& layer, int32_t w, int32_t h, int32_t& px, int32_t& py)
{
    // Position and offset give the centre, and half the size is taken off. With no offset, a
    // picture 5 wide at x 100 starts at 98 and covers 98 to 102; one 4 wide also starts at 98 and
    // ends at 101.
    const int32_t* offset = layer.LayerType()->offset;
    px = KLVPixel(layer.x) - (w >> 1) + offset[0];
    py = KLVPixel(layer.y) - (h >> 1) + offset[1];
}

// A failed screen operation reloads the type and is tried once more.
template <class Op>
bool WithRetry(ZQEntityBaseType* layerType, Op op)
{
    // The second result is dropped, so a caller that gets this far reports true. The reload can
    // replace or clear the resources, so op must look its picture up again on each run instead of
    // keeping an old handle.
    if (op())
        return true;
    layerType->LoadResources(true);
    op();
    return true;
}

// Scales the picture to the box without changing its proportions and centres it on the slack axis.
// A 200 x 100 picture in a 100 x 100 box gives hFit 50 and wFit 200: the width overflows, so it is
// drawn 100 x 50, starting 25 below the top of the box.
bool DrawFitted(ZQScreen2D* screen, int32_t handle, int32_t iw, int32_t ih, int32_t bx, int32_t by, int32_t bw,
                int32_t bh)
{
    // An empty picture counts as drawn: it would divide by zero below, and returning false would
    // make WithRetry reload the type.
    if (iw <= 0 || ih <= 0)
        return true;
    const float hFit = float(ih) * (float(bw) / float(iw));
    const float wFit = float(iw) * (float(bh) / float(ih));
    float px = float(bx), py = float(by), w = float(bw), h = float(bh);
    if (hFit > float(bh)) {
        px = float(bx) + (float(bw) - wFit) / 2.0f;
        w = wFit;
    } else if (float(bw) < wFit) {
        py = float(by) + (float(bh) - hFit) / 2.0f;
        h = hFit;
    }
    return screen->BlitScaled(handle, int32_t(px), int32_t(py), int32_t(w), int32_t(h), 0, 0, iw, ih, true);
}

// A picture at (px, py), translucent, through an alpha map or keyed.
bool BlitPicture(ZQScreen2D* screen, const KLVEntityPictureLayerType& t, int32_t handle, int32_t px, int32_t py,
                 const ZQRawImage* alphaMap)
{
    // One blend is chosen, in this order: an overall alpha below 255 wins and the alpha map is
    // then ignored; the map comes next, and plain or keyed copying last.
    if (t.alpha < 255)
        return screen->BlitAlpha(handle, px, py, 0, 0, -1, -1, t.alpha, t.transparent != 0);
    if (alphaMap)
        return screen->BlitAlphaMap(handle, px, py, 0, 0, -1, -1, alphaMap);
    return screen->Blit(handle, px, py, 0, 0, -1, -1, t.transparent != 0);
}

// Here a and b are half extents, so the rectangle reaches equally far to both sides of the layer's
// centre.
ZQRect BoundsAround(const KLVEntityObjectLayer& layer, int32_t a, int32_t b)
{
    const int32_t* offset = layer.LayerType()->offset;
    const int32_t cx = KLVPixel(layer.x) + offset[0], cy = KLVPixel(layer.y) + offset[1];
    return ZQRect{cx - a, cx + a, cy - b, cy + b};
}

}  // namespace

// --- Both pictures ---------------------------------------------------------

void KLVEntityPictureLayerType::ReadPictureKeys(ZQDefinitionText& definition)
{
    // Each key is optional, and one that is absent leaves the member at its initial value: opaque
    // and keyed, with empty names. Nothing is opened here.
    ReadLayerKeys(definition);
    if (definition.FindKey("image"))
        definition.ReadString(&imageName);
    if (definition.FindKey("alphaimage"))
        definition.ReadString(&alphaImageName);
    int32_t value = 0;
    if (definition.FindKey("transparent") && definition.ReadInts(&value, 1))
        transparent = value != 0;
    if (definition.FindKey("alpha"))
        definition.ReadInts(&alpha, 1);
}

// Both picture types share this path and differ only in OpenPicture, which LoadOnce is handed as a
// callback together with the force flag.
bool KLVEntityPictureLayerType::LoadResources(bool force)
{
    return LoadOnce(force, [this] { OpenPicture(); });
}

// The concrete types call this from their own destructors. ClosePicture is pure virtual at this
// level, and once a base destructor runs the override that releases the picture can no longer be
// reached.
bool KLVEntityPictureLayerType::FreeResources()
{
    return FreeLoaded([this] { ClosePicture(); });
}

// --- Still sprite ---------------------------------------------------------

KLVEntitySpriteLayerType::~KLVEntitySpriteLayerType() { FreeResources(); }

// The layer works through a pointer to this type, so the type must outlive the layers it creates.
std::unique_ptr<ZQEntityBase> KLVEntitySpriteLayerType::CreateInstance()
{
    return std::make_unique<KLVEntitySpriteLayer>(this);
}

void KLVEntitySpriteLayerType::OpenPicture() { OpenStillPicture(imageName, 0, alphaImageName, image, alphaMap); }

void KLVEntitySpriteLayerType::ClosePicture() { CloseStillPicture(image, alphaMap); }

std::unique_ptr<ZQEntityBaseType> KLVEntitySpriteLayerPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto layerType = std::make_unique<KLVEntitySpriteLayerType>();
    layerType->ReadPictureKeys(definition);
    return layerType;
}

// A missing picture or screen returns false before WithRetry, so that only a failed screen
// operation causes a forced reload.
bool KLVEntitySpriteLayer::Draw(ZQScreen2D* screen)
{
    KLVEntitySpriteLayerType* t = SpriteType();
    t->LoadResources(false);
    if (!t->image || !screen)
        return false;
    return WithRetry(t, [&] {
        // Checked again because the reload between the two tries can leave the type without a
        // picture.
        if (!t->image)
            return false;
        int32_t px, py;
        DrawPosition(*this, t->image->width, t->image->height, px, py);
        return BlitPicture(screen, *t, t->image->handle, px, py, t->alphaMap.get());
    });
}

// The box alone decides place and size: the layer's position, offset, alpha and alpha map play no
// part here.
bool KLVEntitySpriteLayer::DrawInBox(ZQScreen2D* screen, int32_t bx, int32_t by, int32_t bw, int32_t bh)
{
    KLVEntitySpriteLayerType* t = SpriteType();
    t->LoadResources(false);
    if (!t->image || !screen)
        return false;
    return WithRetry(t, [&] {
        return t->image && DrawFitted(screen, t->image->handle, t->image->width, t->image->height, bx, by, bw, bh);
    });
}

ZQRect KLVEntitySpriteLayer::GetBounds()
{
    KLVEntitySpriteLayerType* t = SpriteType();
    t->LoadResources(false);
    if (!t->image)
        return ZQRect{};
    // The extra pixel makes up for the halving. A width of 5 gives 3, so the bounds run from 3
    // left of the centre to 3 right of it, around a picture that starts 2 left of it.
    return BoundsAround(*this, t->image->width / 2 + 1, t->image->height / 2 + 1);
}

void KLVEntitySpriteLayer::Invalidate()
{
    SpriteType()->LoadResources(false);
    ZQScreen2D* screen = DirtyScreen();
    if (!SpriteType()->image || !screen)
        return;
    const ZQRect rect = GetBounds();
    screen->AddDirtyRect(&rect, false);
}

// Returns the alpha map, not the picture itself, and null when there is none. The type keeps
// ownership, so the pointer lasts only until the type's resources are freed or reloaded.
const ZQRawImage* KLVEntitySpriteLayer::GetCurrentImage()
{
    SpriteType()->LoadResources(false);
    return SpriteType()->alphaMap.get();
}

// --- Animated sprite ------------------------------------------------------

KLVEntityAniSpriteLayerType::~KLVEntityAniSpriteLayerType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityAniSpriteLayerType::CreateInstance()
{
    return std::make_unique<KLVEntityAniSpriteLayer>(this);
}

void KLVEntityAniSpriteLayerType::OpenPicture()
{
    if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
        frames = cache->OpenImageList(imageName, 0);
    // An empty list is given back and treated as no list at all, so that the count - 1 used below
    // and in CurrentFrame cannot go under zero.
    if (frames && frames->count < 1) {
        LogMessage("Animation %s has no frames", imageName.c_str());
        ZQAssetCache::GetSingleton()->ReleaseImageList(frames);
        frames = nullptr;
    }
    std::vector<ZQRawImage> maps = ReadAlphaMaps(alphaImageName);
    // Every map must fit the frame it is drawn with.
    bool fit = frames != nullptr;
    // Maps beyond the last frame are checked against that last frame: 3 maps and 2 frames compare
    // maps 0, 1 and 2 with frames 0, 1 and 1. Without frames fit starts false, so the loop does
    // not touch the null list.
    for (size_t i = 0; fit && i < maps.size(); ++i) {
        const size_t f = std::min(i, size_t(frames->count - 1));
        fit = AlphaMapFits(maps[i], frames->widths[f], frames->heights[f]);
    }
    // The maps are taken all together or not at all: one that does not fit drops the whole set,
    // and the animation is drawn without them.
    if (fit)
        alphaMaps = std::move(maps);
    else if (!maps.empty())
        LogMessage("Alpha maps %s do not fit the frames of %s", alphaImageName.c_str(), imageName.c_str());
}

void KLVEntityAniSpriteLayerType::ClosePicture()
{
    // The cache may already be gone. The pointer is cleared in either case, so a second call
    // releases nothing twice.
    if (ZQAssetCache* cache = ZQAssetCache::GetSingleton(); cache && frames)
        cache->ReleaseImageList(frames);
    frames = nullptr;
    alphaMaps.clear();
}

std::unique_ptr<ZQEntityBaseType> KLVEntityAniSpriteLayerPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto layerType = std::make_unique<KLVEntityAniSpriteLayerType>();
    layerType->ReadPictureKeys(definition);
    int32_t value = 0;
    if (definition.FindKey("framerate"))
        definition.ReadFloats(&layerType->framerate, 1);
    if (definition.FindKey("startrandom") && definition.ReadInts(&value, 1))
        layerType->startRandom = value != 0;
    if (definition.FindKey("looponce") && definition.ReadInts(&value, 1))
        layerType->loopOnce = value != 0;
    if (definition.FindKey("playfrequency"))
        definition.ReadFloats(&layerType->playFrequency, 1);
    if (definition.FindKey("playvariance"))
        definition.ReadFloats(&layerType->playVariance, 1);
    // A NaN or infinite rate would spread into frameTime and from there into the conversion to a
    // frame number. Zero and negative rates pass: the first holds the frame, the second plays
    // backwards.
    if (!std::isfinite(layerType->framerate)) {
        LogMessage("Animation %s: framerate is not a number", layerType->imageName.c_str());
        return nullptr;
    }
    return layerType;
}

KLVEntityAniSpriteLayer::KLVEntityAniSpriteLayer(KLVEntityAniSpriteLayerType* layerType)
    : KLVEntityObjectLayer(layerType)
{
    // The frame count must be known before a random start can be picked, so the resources are
    // loaded here and not at the first draw.
    layerType->LoadResources(false);
    if (layerType->startRandom && layerType->frames) {
        frame = RandomInt(uint32_t(layerType->frames->count));
        // The clock has to agree with the frame, or the first Think would work out a frame near 0
        // and undo the random start.
        frameTime = float(frame);
    }
}

bool KLVEntityAniSpriteLayer::IsScaled() const
{
    // A layer without a state is unscaled, so callers may use state once this has returned true.
    return state && (state->scaleX != 1.0f || state->scaleY != 1.0f);
}

bool KLVEntityAniSpriteLayer::CurrentFrame(int32_t* handle, int32_t* w, int32_t* h)
{
    KLVEntityAniSpriteLayerType* t = AniType();
    t->LoadResources(false);
    if (!t->frames || t->frames->count < 1)
        return false;
    // A reload can bring a shorter list than the one frame was counted on: frame 7 of a list that
    // now has 4 shows frame 3.
    const size_t f = std::min(size_t(frame), size_t(t->frames->count - 1));
    *handle = t->frames->handles[f];
    *w = t->frames->widths[f];
    *h = t->frames->heights[f];
    return true;
}

// Time is kept in frames, not in milliseconds: 100 ms at a framerate of 15 adds 1.5. With 4
// frames, a looping clock at 4.5 wraps to 0.5, a loopOnce clock stops at 3.0, and one that has run
// back to -0.5 becomes 3.5, which is frame 3.
bool KLVEntityAniSpriteLayer::Think(float elapsedMs)
{
    KLVEntityAniSpriteLayerType* t = AniType();
    frameTime += elapsedMs / 1000.0f * t->framerate;
    if (!t->frames || t->frames->count < 1)
        return true;
    const float count = float(t->frames->count);
    if (t->loopOnce && frameTime > count - 1.0f)
        frameTime = count - 1.0f;
    else
        frameTime = std::fmod(frameTime, count);
    // A negative rate runs backwards; the remainder keeps the sign.
    if (frameTime < 0.0f)
        frameTime += count;
    const uint32_t next = uint32_t(frameTime);
    if (next != frame) {
        // Frames can differ in size, so the area of the old frame is marked before the change and
        // that of the new one after it.
        Invalidate();
        frame = next;
        Invalidate();
    }
    return true;
}

bool KLVEntityAniSpriteLayer::Draw(ZQScreen2D* screen)
{
    KLVEntityAniSpriteLayerType* t = AniType();
    int32_t handle, w, h;
    if (!screen || !CurrentFrame(&handle, &w, &h))
        return false;
    return WithRetry(t, [&] {
        // Fetched again on each try, as a reload can replace the handles read above.
        if (!CurrentFrame(&handle, &w, &h))
            return false;
        if (!IsScaled()) {
            int32_t px, py;
            DrawPosition(*this, w, h, px, py);
            return BlitPicture(screen, *t, handle, px, py, GetCurrentImage());
        }
        const int32_t dw = KLVPixel(float(w) * state->scaleX);
        const int32_t dh = KLVPixel(float(h) * state->scaleY);
        int32_t px, py;
        DrawPosition(*this, dw, dh, px, py);
        // Scaled frames are drawn without the alpha map or the overall alpha. A type that has maps
        // is keyed instead, even when transparent is off.
        return screen->BlitScaled(handle, px, py, dw, dh, 0, 0, w, h, t->transparent || !t->alphaMaps.empty());
    });
}

bool KLVEntityAniSpriteLayer::DrawInBox(ZQScreen2D* screen, int32_t bx, int32_t by, int32_t bw, int32_t bh)
{
    int32_t handle, w, h;
    if (!screen || !CurrentFrame(&handle, &w, &h))
        return false;
    return WithRetry(AniType(), [&] {
        return CurrentFrame(&handle, &w, &h) && DrawFitted(screen, handle, w, h, bx, by, bw, bh);
    });
}

void KLVEntityAniSpriteLayer::Restart()
{
    // Both go back together, since Think derives the frame from the clock. The restart is at frame
    // 0 even for a type with startRandom set.
    frame = 0;
    frameTime = 0.0f;
}

ZQRect KLVEntityAniSpriteLayer::GetBounds()
{
    int32_t handle, w, h;
    if (!CurrentFrame(&handle, &w, &h))
        return ZQRect{};
    int32_t a = w / 2 + 1, b = h / 2 + 1;
    if (IsScaled()) {
        // The margin is scaled along with the half size and one more pixel is added for rounding:
        // 20 wide at scale 2 gives 11, then 22, then 23, around a drawn half width of 20.
        a = KLVPixel(float(a) * state->scaleX) + 1;
        b = KLVPixel(float(b) * state->scaleY) + 1;
    }
    return BoundsAround(*this, a, b);
}

void KLVEntityAniSpriteLayer::Invalidate()
{
    ZQScreen2D* screen = DirtyScreen();
    if (!screen)
        return;
    const ZQRect rect = GetBounds();
    if (!rect.IsEmpty())
        screen->AddDirtyRect(&rect, false);
}

const ZQRawImage* KLVEntityAniSpriteLayer::GetCurrentImage()
{
    KLVEntityAniSpriteLayerType* t = AniType();
    t->LoadResources(false);
    if (t->alphaMaps.empty())
        return nullptr;
    // The last map serves the frames beyond it, so a single map covers the whole animation, and
    // with 2 maps frame 5 uses map 1.
    return &t->alphaMaps[std::min(size_t(frame), t->alphaMaps.size() - 1)];
}
