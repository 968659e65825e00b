#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/render/ZQRawImage.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQPFireSimulation.h"

// A living flame in a rectangle of its own: particles leave glowing trails
// in a heat buffer that rises and fades every frame, shown through a
// 256-colour palette. It takes no input.
class ZQEntity2DGUIPFireType : public ZQEntity2DGUIElementType {
public:
    explicit ZQEntity2DGUIPFireType(ZQDefinitionText* definition);
    ~ZQEntity2DGUIPFireType() override;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    // An 8-bit burn image; any other depth is dropped (logged).
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    // Bounded when the definition is read.
    ZQPFireParams params;
    std::string burnImageName;
    std::unique_ptr<ZQRawImage> burnImage;
};

class ZQEntity2DGUIPFire : public ZQEntity2DGUIElement {
public:
    explicit ZQEntity2DGUIPFire(ZQEntityBaseType* entityType);

    // One frame of particle motion; the element's fades and tooltips do not run.
    bool Think(float elapsedMs) override;
    // Burns, propagates and paints the buffer.
    bool Draw() override;

    ZQEntity2DGUIPFireType* FireType() const { return static_cast<ZQEntity2DGUIPFireType*>(type); }
    ZQPFireSimulation& Simulation() { return fire; }

private:
    ZQPFireSimulation fire;
    std::array<uint16_t, 256> pixels{};
};

class ZQEntity2DGUIPFirePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
