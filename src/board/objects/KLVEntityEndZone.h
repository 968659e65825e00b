#pragma once
#include <cstdint>
#include <memory>

#include "board/objects/KLVEntityBoardObject.h"

// The goal area behind a paddle, solid and not bouncy: a ball that sweeps
// into it keeps its direction, and the game scores the goal.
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
    void OnCollide(KLVEntityBoardObject* mover, KLVContact* contact) override;

    uint32_t colour = 0;  // the defending player's colour
};
