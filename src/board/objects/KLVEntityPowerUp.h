#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "board/objects/KLVEntityBoardObject.h"
#include "engine/entities/ZQEntityTypeRef.h"

class KLVEntityPaddleBase;
struct ZQSoundEntry;

// What a collected power-up does; kind k has the mask bit 1 << k.
enum KLVPowerUpKind : int32_t {
    KLVPowerUp_Minigun = 0,
    KLVPowerUp_Fireball,
    KLVPowerUp_Flamer,
    KLVPowerUp_CatchBall,
    KLVPowerUp_DoubleScore,
    KLVPowerUp_QuintupleScore,
    KLVPowerUp_SplitBall,
    KLVPowerUp_SwapBall,
    KLVPowerUp_DestroyOpponentBalls,
    KLVPowerUp_Lightning,
    KLVPowerUp_KindCount
};

// The mask bit of a kind; 0 for anything outside the ten kinds, so a kind
// from a message or a file never becomes an out-of-range shift.
uint32_t KLVPowerUpKindBit(int32_t kind);

// A predicted arrival x kept on the board for an object of half width h:
// reflected once about 639 - h or about h.
float KLVReflectArrival(float x, float halfWidth);

// The sounds of a power-up, by index.
enum KLVPowerUpSound : int32_t {
    KLVPowerUpSound_Spawn = 0,
    KLVPowerUpSound_Fly,
    KLVPowerUpSound_Collect,
    KLVPowerUpSound_Count
};

class KLVEntityPowerUpType : public KLVEntityBoardObjectType {
public:
    ~KLVEntityPowerUpType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;
    // "FlyingState", the three sounds and "PowerUpEnt"; the kind follows
    // from the effect's class name.
    void ReadPowerUpKeys(ZQDefinitionText& definition);
    // Sets the kind and its bit from an effect class name (any case);
    // a name that is none of the match effects is a weapon with no bit.
    void SetKindFromClassName(const std::string& className);
    bool IsWeapon() const;

    int32_t flyingState = 0;
    std::string soundNames[KLVPowerUpSound_Count];
    ZQSoundEntry* sounds[KLVPowerUpSound_Count] = {};
    ZQEntityTypeRef effectRef;
    int32_t kind = KLVPowerUp_Minigun;
    uint32_t kindBit = 0;
};

class KLVEntityPowerUpPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// A power-up flying in a ballistic arc toward one side's goal line. A paddle
// that touches it draws it in; passing the paddle's centre collects it.
class KLVEntityPowerUp : public KLVEntityBoardObject {
public:
    static constexpr float kBottomGoalLine = 440.0f;
    static constexpr float kTopGoalLine = 40.0f;
    static constexpr float kLaunchSpeed = 0.1f;   // px per ms, away from the goal line
    static constexpr float kFlightPull = 0.0002f;  // px per ms squared, toward it

    explicit KLVEntityPowerUp(KLVEntityPowerUpType* powerUpType);
    ~KLVEntityPowerUp() override;

    bool Think(float elapsedMs) override;
    void OnCollide(KLVEntityBoardObject* mover, KLVContact* contact) override;

    void PlaySound(int32_t index);
    void Launch(bool towardBottom);
    void Collect(uint32_t colour);

    // What the computer player reads of a power-up in flight.
    int32_t Kind() const { return PowerUpType()->kind; }
    int32_t TargetColour() const { return targetColour; }
    float ArrivalX() const { return arrivalX; }
    float TimeToArrival() const { return timeToArrival; }
    bool IsAttracted() const { return attracted != 0; }
    // The paddle drawing it in, looked up by colour each time; null when
    // none, or when that paddle has left the level.
    KLVEntityPaddleBase* Attractor() const;

    KLVEntityPowerUpType* PowerUpType() const { return static_cast<KLVEntityPowerUpType*>(type); }

    float vx = 0.0f, vy = 0.0f;
    float ay = 0.0f;
    uint8_t launched = 0;
    int32_t targetColour = 0;
    float arrivalX = 0.0f;
    float timeToArrival = 0.0f;
    uint8_t attracted = 0;
    // The colour whose paddle attracts it, -1 none: a colour, not a pointer,
    // so a paddle taken off the level cannot leave it dangling.
    int32_t attractorColour = -1;
    float attractSpeed = 0.0f;
    int32_t voices[KLVPowerUpSound_Count] = {-1, -1, -1};

private:
    void StopFlySound();
    void ThinkAttracted(float elapsedMs, KLVEntityPaddleBase* paddle);
    void ThinkFlying(float elapsedMs);
    void ApplyEffect(uint32_t colour);
};
