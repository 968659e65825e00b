#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ZQRawImage.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"

struct ZQImageListEntry;

// An unsigned number drawn right-aligned as a fixed number of digit images
// from an image list whose images 0 to 9 are the digits 0 to 9.
class ZQEntity2DGUICounterType : public ZQEntity2DGUIElementType {
public:
    static constexpr int32_t kMaxDigits = 32;
    static constexpr int32_t kDigitImages = 10;

    explicit ZQEntity2DGUICounterType(ZQDefinitionText* definition);
    ~ZQEntity2DGUICounterType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // A list that does not hold exactly the ten digits is refused (logged),
    // so no digit can index past it.
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string imageName;
    std::string alphaImageName;
    int32_t numDigits = 0;
    uint8_t transparent = 0;
    int32_t spacing = 0;
    ZQImageListEntry* images = nullptr;
    std::vector<ZQRawImage> alphaMaps;
};

class ZQEntity2DGUICounter : public ZQEntity2DGUIElement {
public:
    explicit ZQEntity2DGUICounter(ZQEntityBaseType* entityType);

    bool SetIntProperty(int32_t id, int32_t value) override;
    bool GetIntProperty(int32_t id, int32_t* out) const override;
    bool GetUIntProperty(int32_t id, uint32_t* out) const override;
    bool Think(float elapsedMs) override;
    // Drawn whatever its visibility and alpha; false without digit images.
    bool Draw() override;
    void Invalidate() override;

    ZQEntity2DGUICounterType* CounterType() const { return static_cast<ZQEntity2DGUICounterType*>(type); }

    uint32_t counterValue = 0;
    // digits[0] is the units digit.
    std::vector<uint32_t> digits;

private:
    ZQImageListEntry* LoadedImages() const;
};

class ZQEntity2DGUICounterPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// The decimal digits of value, units first, as many as digits holds; the
// leading ones are zeros once the number runs out.
void CounterDigits(uint32_t value, std::vector<uint32_t>* digits);
