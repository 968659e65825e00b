/*
 * Shows a two-sided picture turning about its vertical axis by squeezing its width. Think advances
 * the angle; Draw picks the front or back image from it, derives the visible width from the
 * cosine, and uses a plain blit near full width or BlitSqueezedColumns for narrower views. The
 * images belong to the type and are opened when Draw first finds a face missing. The element's
 * width and height come from the face last drawn, and Think relies on them to mark the area to
 * redraw.
 */
#include "gui/widgets/ZQEntity2DGUISpinningSprite.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"

ZQEntity2DGUISpinningSpriteType::ZQEntity2DGUISpinningSpriteType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    // Without a definition the members keep their defaults.
    if (!definition)
        return;
    ZQDefinitionText& text = *definition;
    if (text.FindKey("image"))
        text.ReadString(&frontImageName);
    if (text.FindKey("backimage"))
        text.ReadString(&backImageName);
    int32_t flag = 0;
    if (text.FindKey("hflipback") && text.ReadInts(&flag, 1))
        hflipBack = flag != 0;
    flag = 1;
    if (text.FindKey("transparent") && text.ReadInts(&flag, 1))
        transparent = flag != 0;
    if (text.FindKey("speed"))
        text.ReadFloats(&speed, 1);
}

ZQEntity2DGUISpinningSpriteType::~ZQEntity2DGUISpinningSpriteType()
{
    ZQEntity2DGUISpinningSpriteType::FreeResources();
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUISpinningSpriteType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUISpinningSprite>(this);
}

bool ZQEntity2DGUISpinningSpriteType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        ZQAssetCache* cache = ZQAssetCache::GetSingleton();
        const int ditherFlag = dither ? ZQImageFlag_Dither : ZQImageFlag_None;
        if (cache && !frontImageName.empty())
            front = cache->OpenImage(frontImageName, ditherFlag);
        // Only the back image takes the mirror flag, so one picture named for both faces can still
        // differ between them.
        if (cache && !backImageName.empty())
            back = cache->OpenImage(backImageName, ditherFlag | (hflipBack ? ZQImageFlag_Mirror : ZQImageFlag_None));
    });
}

bool ZQEntity2DGUISpinningSpriteType::FreeResources()
{
    const auto guard = LockResources();
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    // Each pointer is cleared even when the cache is gone, so a later call, such as the
    // destructor's, does not release the same image twice.
    for (ZQImageEntry** face : {&front, &back}) {
        if (*face && cache)
            cache->ReleaseImage(*face);
        *face = nullptr;
    }
    return ZQEntityBaseType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType>
ZQEntity2DGUISpinningSpritePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUISpinningSpriteType>(&definition);
}

// ---- Instance --------------------------------------------------------------------

bool ZQEntity2DGUISpinningSprite::SetIntProperty(int32_t id, int32_t value)
{
    if (id != GuiProp_SpinEnabled)
        return ZQEntity2DGUIElement::SetIntProperty(id, value);
    spinning = value != 0;
    return true;
}

bool ZQEntity2DGUISpinningSprite::GetIntProperty(int32_t id, int32_t* out) const
{
    if (id != GuiProp_SpinEnabled)
        return ZQEntity2DGUIElement::GetIntProperty(id, out);
    if (!out)
        return false;
    *out = spinning;
    return true;
}

bool ZQEntity2DGUISpinningSprite::SetFloatProperty(int32_t id, float value)
{
    if (id == GuiProp_SpinAngle) {
        angle = value;
        return true;
    }
    // Speed is stored in the type, so setting it through one sprite changes the speed of each
    // sprite sharing that type.
    if (id == GuiProp_SpinSpeed && SpinType()) {
        SpinType()->speed = value;
        return true;
    }
    return ZQEntity2DGUIElement::SetFloatProperty(id, value);
}

bool ZQEntity2DGUISpinningSprite::GetFloatProperty(int32_t id, float* out) const
{
    if (!out)
        return false;
    if (id == GuiProp_SpinAngle) {
        *out = angle;
        return true;
    }
    if (id == GuiProp_SpinSpeed && SpinType()) {
        *out = SpinType()->speed;
        return true;
    }
    return ZQEntity2DGUIElement::GetFloatProperty(id, out);
}

bool ZQEntity2DGUISpinningSprite::Think(float elapsedMs)
{
    ZQEntity2DGUISpinningSpriteType* own = SpinType();
    if (spinning && own) {
        // One column more on each side: the unsqueezed face is placed by the
        // rounded half width, which can stand a pixel off the box.
        const int32_t left = x - width / 2 - 1;
        const int32_t top = y - height / 2;
        // Marked with the size from the last Draw, around x as the centre, which is how Draw
        // places the face.
        InvalidateScreenRect({left, left + width + 2, top, top + height}, false);
        // A speed of 1 is half a turn per second: 500 ms adds a quarter turn and brings the
        // picture from full face to edge on.
        angle += elapsedMs / 1000.0f * kPi * own->speed;
    }
    // Keeps the angle within one turn so that float precision does not fade as it grows; this also
    // covers angles set through the property.
    angle = std::fmod(angle, kTwoPi);
    return ZQEntity2DGUIElement::Think(elapsedMs);
}

// The limits are a quarter and three quarters of a turn, between which the cosine is negative and
// the back faces the viewer.
bool ZQEntity2DGUISpinningSprite::ShowsBack() const { return angle > 1.570795f && angle < 4.712385f; }

bool ZQEntity2DGUISpinningSprite::Draw()
{
    ZQEntity2DGUISpinningSpriteType* own = SpinType();
    if (!visible || !own)
        return true;
    ZQImageEntry* face = ShowsBack() ? own->back : own->front;
    // A missing face makes this call load the images and report false; a later call draws them if
    // they were opened.
    if (!face) {
        own->LoadResources(false);
        return false;
    }
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!screen)
        return false;
    width = face->width;
    height = face->height;
    const int32_t half = width / 2;
    const float turn = std::fabs(std::cos(angle));
    // Half the visible width, used to centre the face on x. A face 100 wide with turn 0.5 gives g
    // 25 and squeezed 50, so it spans x - 25 to x + 25.
    const int32_t g = int32_t(turn * float(half));
    const uint32_t squeezed = uint32_t(2.0f * turn * float(half));
    // Within a pixel of full width the plain blit is used. Faces up to 3 pixels wide have a half
    // of at most 1 and take this path at each angle; wider ones draw nothing when squeezed reaches
    // 0.
    if (std::abs(g - half) <= 1)
        screen->Blit(face->handle, x - g, y - height / 2, 0, 0, -1, -1, own->transparent != 0);
    else if (squeezed != 0)
        BlitSqueezedColumns(*screen, face->handle, x - g, y - height / 2, int32_t(squeezed));
    return true;
}

bool ZQEntity2DGUISpinningSprite::OnClick(const ZQPoint& point)
{
    return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height;
}

void ZQEntity2DGUISpinningSprite::Invalidate()
{
    ZQEntity2DGUISpinningSpriteType* own = SpinType();
    InvalidateScreenRect({x, x + width, y, y + height}, own && own->transparent != 0);
}

// Draws the image at its full height, squeezed into the given number of columns by picking one
// source column for each target column. Zero or fewer columns are refused before the division by
// columns below.
bool BlitSqueezedColumns(ZQScreen2D& screen, int32_t handle, int32_t x, int32_t y, int32_t columns)
{
    ZQImageSurface* image = nullptr;
    if (columns <= 0 || !screen.GetImage(handle, &image) || !image)
        return false;
    ZQSurfaceDesc surface;
    if (!screen.Lock(&surface))
        return false;
    const int32_t imageW = int32_t(image->Width());
    const int32_t imageH = int32_t(image->Height());
    ZQRect clipped;
    screen.GetDirtyRects()->ClipRect({x, x + columns, y, y + imageH}, &clipped);
    const ZQRect bounds{0, surface.width, 0, surface.height};
    // Cutting to the surface keeps the row and column loops inside its memory. An image without
    // width has no column to read and is skipped.
    if (imageW > 0 && clipped.Intersect(bounds, &clipped)) {
        for (int32_t row = clipped.top; row < clipped.bottom; ++row) {
            const uint16_t* source = image->Row(uint32_t(row - y));
            auto* target = reinterpret_cast<uint16_t*>(surface.pixels + size_t(row) * size_t(surface.pitch));
            for (int32_t column = clipped.left; column < clipped.right; ++column) {
                // Counted from the unclipped left edge, so clipping does not shift the picture.
                // With 100 image columns squeezed into 50, column x + 10 reads 20 and the last one
                // reads 98. The 64-bit product cannot overflow.
                const int64_t sourceColumn = int64_t(column - x) * imageW / columns;
                const uint16_t pixel = source[sourceColumn];
                // Zero pixels are left out whatever the type's transparent flag says, as the flag
                // is not passed here.
                if (pixel == 0)
                    continue;
                // Each 5-bit channel scaled by 255/256 in place.
                const uint32_t r = (((pixel >> 10) & 31u) * 255u) >> 8;
                const uint32_t g = (((pixel >> 5) & 31u) * 255u) >> 8;
                const uint32_t b = ((pixel & 31u) * 255u) >> 8;
                // Truncation lowers each non-zero channel by one step: 31 becomes 7905 >> 8 = 30,
                // and 1 becomes 0. The top bit is left clear.
                target[column] = uint16_t((r << 10) | (g << 5) | b);
            }
        }
    }
    // Reached with an empty clip as well, so each successful lock is released; having nothing
    // visible still counts as success.
    screen.Unlock();
    return true;
}
