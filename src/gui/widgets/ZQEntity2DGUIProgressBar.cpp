/*
 * Draws part of a sprite's image in proportion to a fraction set through a numbered property.
 * Think turns the fraction into a fill size in pixels, and Draw copies that part of the image, so
 * a new fraction shows only after the next Think.
 */
#include "gui/widgets/ZQEntity2DGUIProgressBar.h"

#include <algorithm>
#include <cmath>

#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQWidgetDefinition.h"
#include "gui/widgets/ZQWidgetProperty.h"

ZQEntity2DGUIProgressBarType::ZQEntity2DGUIProgressBarType(ZQDefinitionText* definition)
    : ZQEntity2DGUISpriteType(definition)
{
    WidgetKeys::Flag(definition, "vertical", &vertical);
    WidgetKeys::Flag(definition, "reverse", &reverse);
}

std::unique_ptr<ZQEntityBase> ZQEntity2DGUIProgressBarType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUIProgressBar>(this);
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUIProgressBarPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUIProgressBarType>(&definition);
}

// Keeps the fraction within 0..1: 1.3 is stored as 1. NaN is tested first because std::clamp does
// not bring it into range.
bool ZQEntity2DGUIProgressBar::SetFloatProperty(int32_t id, float value)
{
    if (id != GuiProp_ProgressFraction)
        return ZQEntity2DGUISprite::SetFloatProperty(id, value);
    // NaN (a statistic over a maximum of 0) reads as empty.
    fraction = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return true;
}

bool ZQEntity2DGUIProgressBar::GetFloatProperty(int32_t id, float* out) const
{
    if (id != GuiProp_ProgressFraction)
        return ZQEntity2DGUISprite::GetFloatProperty(id, out);
    LoadedImage();
    if (out)
        *out = fraction;
    return true;
}

bool ZQEntity2DGUIProgressBar::Think(float)
{
    if (ZQImageEntry* entry = LoadedImage()) {
        fillWidth = entry->width;
        fillHeight = entry->height;
    }
    // Scales one axis of the full size set just above, dropping the remainder: an image 200 wide
    // at 0.75 gives 150, at 0.333 gives 66.
    if (BarType()->vertical)
        fillHeight = int32_t(float(fillHeight) * fraction);
    else
        fillWidth = int32_t(float(fillWidth) * fraction);
    Invalidate();
    return true;
}

bool ZQEntity2DGUIProgressBar::Draw()
{
    ZQEntity2DGUIProgressBarType* own = BarType();
    ZQImageEntry* entry = LoadedImage();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!entry || !screen)
        return false;
    if (fillWidth <= 0 || fillHeight <= 0)
        return true;
    // Reversed, the visible part stays at the far end of the image.
    const int32_t sx = own->reverse ? entry->width - fillWidth : 0;
    // Source and target shift by the same amount, so image pixels keep their place as the bar
    // grows. With 150 of 200 columns filled in reverse, sx is 50 and sy is 0.
    const int32_t sy = own->reverse ? entry->height - fillHeight : 0;
    const int32_t left = x + own->xOffset + sx, top = y + own->yOffset + sy;
    auto blit = [&]() {
        if (!own->image)
            return false;
        if (own->alphaMap)
            return screen->BlitAlphaMap(own->image->handle, left, top, sx, sy, fillWidth, fillHeight,
                                        own->alphaMap.get());
        return screen->Blit(own->image->handle, left, top, sx, sy, fillWidth, fillHeight, own->transparent != 0);
    };
    // A failed copy forces a reload and is tried once more. The lambda reads own->image afresh on
    // each call, since the reload may change it.
    if (!blit()) {
        own->LoadResources(true);
        Invalidate();
        blit();
    }
    return true;
}
