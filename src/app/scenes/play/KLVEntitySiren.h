#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/ZQRect.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

struct ZQImageListEntry;
struct ZQSurfaceDesc;

// "KLVSiren": an additively blended warning light at an end zone, animated
// while visible; one colour channel is brightened once more so that the
// light reads as the team's.
class KLVEntitySirenType : public ZQEntity2DGUIElementType {
public:
    explicit KLVEntitySirenType(ZQDefinitionText* definition);
    ~KLVEntitySirenType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;
    // A type without frames or with a frame rate that is not a positive
    // finite number cannot animate: the definition is refused.
    bool Usable() const { return usable; }

    std::string image;
    float frameRate = 0.0f;
    uint8_t hFlip = 0;
    uint8_t vFlip = 0;
    ZQImageListEntry* frames = nullptr;
    uint8_t framesLoaded = 0;

private:
    bool usable = false;
};

class KLVEntitySiren : public ZQEntity2DGUIElement {
public:
    static constexpr uint32_t kMaxAlpha = 196;

    explicit KLVEntitySiren(ZQEntityBaseType* entityType);
    bool Think(float elapsedMs) override;
    bool Draw() override;
    void Invalidate() override;
    KLVEntitySirenType* SirenType() const { return static_cast<KLVEntitySirenType*>(type); }
    // The current frame's rectangle on the screen; false without frames.
    bool FrameRect(ZQRect* out) const;

    int32_t frame = 0;
    float frameTime = 0.0f;
    uint8_t animating = 1;
    int32_t channel = 1;  // 0 red, 1 blue
};

// Brightens one channel (mask channelMask) of dest by src scaled by alpha
// (at most KLVEntitySiren::kMaxAlpha), over the part of the frame at (x, y)
// that lies inside clip and inside both surfaces. keepMask is the rest of
// the pixel (green and the other colour channel). Source pixels of 0 are
// skipped. 16-bit surfaces only.
void SirenChannelPass(const ZQSurfaceDesc& src, const ZQSurfaceDesc& dest, int32_t x, int32_t y, const ZQRect& clip,
                      uint32_t channelMask, uint32_t keepMask, uint32_t alpha);

class KLVEntitySirenPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
