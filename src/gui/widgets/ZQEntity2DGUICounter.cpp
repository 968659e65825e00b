/*
 * Shows a 32-bit value as a row of digit images. Setting the property only stores the value; Think
 * splits it into digits and Draw blits those from right to left, so a new value appears after the
 * next Think. The image list and alpha maps sit in the type, are shared by its counters and are
 * loaded when Draw or a size query finds them not yet loaded. A failed blit makes Draw reload the
 * type and try that digit once more.
 */
#include "gui/widgets/ZQEntity2DGUICounter.h"

#include "engine/core/ZQLog.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAlphaMaps.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQImageList.h"
#include "gui/widgets/ZQEntity2DGUISprite.h"
#include "gui/widgets/ZQWidgetDefinition.h"
#include "gui/widgets/ZQWidgetProperty.h"

void CounterDigits(uint32_t value, std::vector<uint32_t>* digits)
{
    // By division: a power of ten for the eleventh digit and beyond would
    // not fit 32 bits.
    for (uint32_t& digit : *digits) {
        // 1234 in six digits gives 4, 3, 2, 1, 0, 0; in three digits it gives 4, 3, 2, and the
        // thousands are dropped.
        digit = value % 10;
        value /= 10;
    }
}

ZQEntity2DGUICounterType::ZQEntity2DGUICounterType(ZQDefinitionText* definition)
    : ZQEntity2DGUIElementType(definition)
{
    WidgetKeys::String(definition, "image", &imageName);
    // The bounds matter because the instance uses this number, cast to size_t, as the length of
    // its digit vector.
    WidgetKeys::BoundedInt(definition, "numdigits", 0, kMaxDigits, &numDigits);
    WidgetKeys::Flag(definition, "transparent", &transparent);
    WidgetKeys::Int(definition, "Spacing", &spacing);
    WidgetKeys::String(definition, "AlphaImage", &alphaImageName);
}

ZQEntity2DGUICounterType::~ZQEntity2DGUICounterType() { ZQEntity2DGUICounterType::FreeResources(); }

std::unique_ptr<ZQEntityBase> ZQEntity2DGUICounterType::CreateInstance()
{
    return std::make_unique<ZQEntity2DGUICounter>(this);
}

bool ZQEntity2DGUICounterType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        ZQAssetCache* cache = ZQAssetCache::GetSingleton();
        if (cache && !imageName.empty())
            images = cache->OpenImageList(imageName, 0);
        if (images && images->count != kDigitImages) {
            LogMessage("Counter image list %s holds %d images instead of the ten digits; not drawn.", imageName.c_str(),
                       images->count);
            cache->ReleaseImageList(images);
            images = nullptr;
        }
        alphaMaps = ReadAlphaMapList(alphaImageName);
        // A map the renderer cannot use would fail every blit and reload the
        // type every frame.
        for (size_t i = 0; images && i < alphaMaps.size() && i < size_t(images->count); ++i) {
            if (!AlphaMapFits(alphaMaps[i], images->widths[i], images->heights[i])) {
                LogMessage("Counter alpha image %s does not fit its digits; drawn without it.", alphaImageName.c_str());
                // One unusable map drops them all. Clearing the vector also ends the loop, as i is
                // no longer below its size.
                alphaMaps.clear();
            }
        }
    });
}

bool ZQEntity2DGUICounterType::FreeResources()
{
    const auto guard = LockResources();
    if (images) {
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImageList(images);
        // Cleared so that a second call, such as the destructor's after an explicit one, does not
        // release the list twice.
        images = nullptr;
    }
    alphaMaps.clear();
    return ZQEntityBaseType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> ZQEntity2DGUICounterPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntity2DGUICounterType>(&definition);
}

ZQEntity2DGUICounter::ZQEntity2DGUICounter(ZQEntityBaseType* entityType)
    : ZQEntity2DGUIElement(entityType), digits(size_t(static_cast<ZQEntity2DGUICounterType*>(entityType)->numDigits))
{
}

// Loads the type on demand, yet still returns null when the list could not be opened or was
// refused.
ZQImageListEntry* ZQEntity2DGUICounter::LoadedImages() const
{
    ZQEntity2DGUICounterType* own = CounterType();
    if (!own->IsLoaded())
        own->LoadResources(false);
    return own->images;
}

bool ZQEntity2DGUICounter::SetIntProperty(int32_t id, int32_t value)
{
    if (id != GuiProp_CounterValue)
        return ZQEntity2DGUIElement::SetIntProperty(id, value);
    // A negative value wraps: -1 is drawn as 4294967295, cut to the digits available, and
    // GetIntProperty returns -1 again.
    counterValue = uint32_t(value);
    return true;
}

bool ZQEntity2DGUICounter::GetIntProperty(int32_t id, int32_t* out) const
{
    if (id != GuiProp_CounterValue)
        return ZQEntity2DGUIElement::GetIntProperty(id, out);
    if (out)
        *out = int32_t(counterValue);
    return true;
}

bool ZQEntity2DGUICounter::GetUIntProperty(int32_t id, uint32_t* out) const
{
    if (id != GuiProp_SpriteWidth && id != GuiProp_SpriteHeight)
        return ZQEntity2DGUIElement::GetUIntProperty(id, out);
    // Reports the size of the digit 0, not of the whole row, and may load the type to learn it.
    ZQImageListEntry* list = LoadedImages();
    if (!list || !out)
        return false;
    *out = uint32_t(id == GuiProp_SpriteWidth ? list->widths[0] : list->heights[0]);
    return true;
}

bool ZQEntity2DGUICounter::Think(float elapsedMs)
{
    CounterDigits(counterValue, &digits);
    return ZQEntity2DGUIElement::Think(elapsedMs);
}

bool ZQEntity2DGUICounter::Draw()
{
    ZQEntity2DGUICounterType* own = CounterType();
    ZQImageListEntry* list = LoadedImages();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!list || !screen)
        return false;
    // The width of the digit 0 sets the step for the row. With four digits 16 wide and a spacing
    // of 2 the step is 18: the units start at x + 54, the thousands at x.
    const int32_t pitch = own->spacing + list->widths[0];
    int32_t left = x + pitch * (int32_t(digits.size()) - 1);
    for (uint32_t digit : digits) {
        auto blit = [&]() {
            // The list may have been reloaded by a failed blit before.
            ZQImageListEntry* now = own->images;
            if (!now)
                return false;
            const int32_t handle = now->handles[digit];
            // Fewer maps than digits are allowed: with three, digits 0 to 2 use their maps and 3
            // to 9 take the plain blit.
            if (digit < own->alphaMaps.size())
                return screen->BlitAlphaMap(handle, left, y, 0, 0, -1, -1, &own->alphaMaps[digit]);
            return screen->Blit(handle, left, y, 0, 0, -1, -1, own->transparent != 0);
        };
        if (!blit()) {
            own->LoadResources(true);
            Invalidate();
            blit();
        }
        left -= pitch;
    }
    return true;
}

void ZQEntity2DGUICounter::Invalidate()
{
    ZQEntity2DGUICounterType* own = CounterType();
    // Without loaded images the size is unknown; unlike LoadedImages, this does not load them.
    if (!own->IsLoaded() || !own->images)
        return;
    const int32_t w = own->images->widths[0], h = own->images->heights[0];
    InvalidateScreenRect({x, x + w * int32_t(digits.size()), y, y + h}, own->transparent != 0);
}
