#pragma once
#include <cstdint>
#include <memory>

#include "board/objects/KLVEntityBoardObject.h"

// Bricks: every state is a stage of damage, and a brick is broken when it
// reaches a state without a collision shape.
class KLVEntityBrickBaseType : public KLVEntityBoardObjectType {
public:
    // The network state carries the state index in 3 bits.
    static constexpr size_t kMaxBrickStates = 8;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    int32_t hitPointsValue = 0;
    int32_t destroyPointsValue = 0;
    int32_t numHits = 1;
};

class KLVEntityBrickBasePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class KLVEntityBrickBase : public KLVEntityBoardObject {
public:
    explicit KLVEntityBrickBase(KLVEntityBrickBaseType* brickType);

    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;
    void OnCollide(KLVEntityBoardObject* mover, KLVContact* contact) override;
    uint32_t GetNetState() const override;
    void SetNetState(uint32_t bits) override;

    // The fire hit: breaks the brick at once and scores half of every stage
    // it passes. Also the lightning strike's.
    void Shatter(uint32_t colour, int32_t flag);

    bool IsBroken() const { return !HasCollisionShape(); }

    int32_t hitsLeft = 1;
    uint8_t netFlag = 0;
    uint8_t unbreakable = 0;
    float glow = 0.0f;

private:
    KLVEntityBrickBaseType* BrickType() const { return static_cast<KLVEntityBrickBaseType*>(type); }
    void PlayHitSound(float atX);
    void PlayBreakSounds(float atX);
    void Score(uint32_t colour, uint32_t owner, uint32_t points);
    void DrawGlow(ZQScreen2D* screen);
    uint32_t WeaponColour(const KLVEntityBoardObject* weapon) const;
};
