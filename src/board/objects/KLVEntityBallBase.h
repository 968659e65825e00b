#pragma once
#include <cstdint>
#include <list>
#include <memory>

#include "board/objects/KLVEntityBoardObject.h"
#include "board/match/KLVGameInstance.h"
#include "engine/render/ZQRawImage.h"

// A ball belongs to two players: by its colour (the paddle that last touched
// it; the bricks it breaks score for that colour) and by its owning colour
// (the side that simulates it). State 0 shows red, state 1 blue.
class KLVEntityBallBaseType : public KLVEntityBoardObjectType {
public:
    static constexpr const char* kFirePatternFile = "resources\\images\\balls\\fireballpattern.bmp";

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    // The fire and glow pattern, 8 bits; none when missing or not 8 bits.
    std::unique_ptr<ZQRawImage> firePattern;
};

class KLVEntityBallBasePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

class KLVEntityBallBase : public KLVEntityBoardObject {
public:
    static constexpr float kDeceleration = -0.00004f;  // px per ms squared
    static constexpr float kIdleLimit = 5000.0f;       // ms inactive before removal
    static constexpr float kAliveLimit = 30000.0f;     // ms in play before it explodes
    static constexpr float kTopGoalLine = 44.0f;
    static constexpr float kBottomGoalLine = 436.0f;
    static constexpr float kFullFire = 1000.0f;  // ms of fire left from which the flames burn at full strength

    explicit KLVEntityBallBase(KLVEntityBallBaseType* ballType);

    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;
    // Also the box of the flames while the ball burns.
    void Invalidate() override;
    virtual void SetColour(uint32_t newColour);

    // The path preview along move; with adoptOwner the predicted owner is
    // proposed as the next owner.
    void ComputeTrajectory(const float move[2], bool adoptOwner);
    void InvalidateTrajectory(ZQScreen2D* screen, int32_t margin);

    uint32_t colour = 1;
    uint32_t ownerColour = 1;
    uint32_t nextOwnerColour = 1;
    float pathSlack = 0.0f;
    float fireTime = 0.0f;
    float aliveTime = 0.0f;
    std::list<KLVPathPoint> trajectory;

private:
    const KLVEntityBallBaseType* BallType() const { return static_cast<const KLVEntityBallBaseType*>(type); }
    void TakeOwnership();
    void DeadReckon(float elapsedMs);
    void Explode();
};
