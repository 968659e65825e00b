#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "board/objects/KLVEntityBoardObject.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/render/ZQRawImage.h"

class KLVEntityBallBase;
class KLVEntityCatchBall;
class KLVEntityWeapon;
struct ZQImageEntry;
struct ZQSoundEntry;

// The paddle's sounds, by index.
enum KLVPaddleSound : int32_t {
    KLVPaddleSound_Punch = 0,
    KLVPaddleSound_PunchHit,
    KLVPaddleSound_TopHit,
    KLVPaddleSound_TopHitFast,
    KLVPaddleSound_SideHit,
    KLVPaddleSound_SideHitFast,
    KLVPaddleSound_Spawn,
    KLVPaddleSound_Release,
    KLVPaddleSound_Count
};

class KLVEntityPaddleBaseType : public KLVEntityBoardObjectType {
public:
    static constexpr int32_t kDeflectionSteps = 80;
    // The trail stamped behind a paddle the peer drives: 8 bits, this size.
    static constexpr int32_t kStreakWidth = 120;
    static constexpr int32_t kStreakHeight = 60;

    KLVEntityPaddleBaseType();
    ~KLVEntityPaddleBaseType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;
    void ReadPaddleKeys(ZQDefinitionText& definition);

    // Entry i: the direction at 160 - 1.75 i degrees (cos, sin).
    float deflection[kDeflectionSteps][2];
    std::string soundFiles[KLVPaddleSound_Count];
    ZQSoundEntry* sounds[KLVPaddleSound_Count] = {};
    std::string lifeIconFiles[2];
    ZQImageEntry* lifeIcons[2] = {nullptr, nullptr};
    ZQEntityTypeRef spawnFontRefs[2];
    std::unique_ptr<ZQEntityBase> spawnFonts[2];
    std::string streakImageFile;
    std::unique_ptr<ZQRawImage> streakImage;
};

class KLVEntityPaddleBasePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

struct KLVHeldBall {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    KLVEntityBallBase* ball = nullptr;
};

// A player's paddle along the top (side 0, y 30) or bottom (side 1, y 450).
// Solid and bouncy: a ball leaves it at an angle set by where it hit. It
// pushes balls aside, serves and holds balls, carries a weapon and punches.
// Its speed field is the punch extension rate, not a travel speed.
class KLVEntityPaddleBase : public KLVEntityBoardObject {
public:
    static constexpr float kMaxExtension = 15.0f;
    static constexpr float kPunchWindow = 150.0f;

    explicit KLVEntityPaddleBase(KLVEntityPaddleBaseType* paddleType);
    ~KLVEntityPaddleBase() override;

    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;
    void PlaceAt(float newX, float newY) override;
    void Move(float dx, float dy) override;
    void OnCollide(KLVEntityBoardObject* mover, KLVContact* contact) override;
    void Invalidate() override;
    virtual void SetColour(uint32_t newColour);
    virtual void Punch();

    void GetDeflection(float offset, bool up, float out[2]) const;
    void PlaySound(int32_t index);
    void ServeBall(KLVEntityBallBase* ball);
    void HoldBall(KLVEntityBallBase* ball);
    void ReleaseBalls();
    void ReleaseBall(int32_t ballId);
    void SetHeldOffset(int32_t ballId, const float offset[2]);
    KLVEntityBoardObject* AttachWeapon(const ZQEntityTypeRef& ref);
    void DropWeapon();
    void ReloadWeapon();

    // Lets go of every held ball without launching it (level teardown).
    void ClearHeldBalls();
    // The layer that held this paddle's balls and weapon is going away.
    void ForgetLayerObjects();

    uint32_t colour = 0;
    uint32_t side = 0;
    float serveTime = 0.0f;
    uint8_t punching = 0;
    float extension = 0.0f;
    float punchPower = 0.0f;
    float punchWindow = 0.0f;
    uint8_t punchArmed = 0;
    float punchStrength = 1.0f;
    std::list<KLVHeldBall> heldBalls;
    int32_t voices[KLVPaddleSound_Count] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Always a weapon (AttachWeapon takes nothing else).
    KLVEntityBoardObject* weapon = nullptr;
    KLVEntityWeapon* Weapon() const;
    bool CarriesCatchBall() const;

private:
    KLVEntityPaddleBaseType* PaddleType() const { return static_cast<KLVEntityPaddleBaseType*>(type); }
    bool FireHeld() const;
    float FireMeter() const;
    KLVEntityCatchBall* CatchBall() const;
    void PlayReleaseSound();
    // What every touch of a ball does: colour, fire time, the stopped count.
    void TakeBall(KLVEntityBallBase* ball);
    void Hold(KLVEntityBallBase* ball, float atX, float atY);
    void Launch(KLVEntityBallBase* ball, float offsetX);
    void PushBalls(float dx, float dy);
};

// The serve countdown's digit for a serve timer (ms), or null while none shows.
const char* ServeCountdownText(float serveTime);
