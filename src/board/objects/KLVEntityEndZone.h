#pragma once
#include <cstdint>
#include <memory>

#include "board/objects/KLVEntityBoardObject.h"

// The goal area behind a paddle, solid and not bouncy: a ball that sweeps
// into it keeps its direction, and the game scores the goal. A definition
// with a state for each colour (red first, then blue) shows the defender's;
// with one state the zone looks the same for either side.
class KLVEntityEndZoneType : public KLVEntityBoardObjectType {
public:
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
};

class KLVEntityEndZonePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class KLVEntityEndZone : public KLVEntityBoardObject {
public:
    explicit KLVEntityEndZone(KLVEntityEndZoneType* zoneType);
    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;
    void OnCollide(KLVEntityBoardObject* mover, KLVContact* contact) override;

    uint32_t colour = 0;  // the defending player's colour

private:
    // The game sets the colour directly, when it spawns the zone and when a
    // player takes a side, so the state catches up before thinking and drawing.
    void ShowColour();
};
