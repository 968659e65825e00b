#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "board/weapons/KLVEntityWeapon.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQRawImage.h"

class KLVEntityBallBase;
struct ZQSurfaceDesc;

class KLVEntityCatchBallType : public KLVEntityWeaponType {
public:
    static constexpr int32_t kSoundCount = 3;
    static constexpr int32_t kFogWidth = 128;
    static constexpr const char* kFogFile = "resources\\images\\weapons\\fog.bmp";

    ~KLVEntityCatchBallType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string imageName;
    std::string alphaName;
    std::string soundNames[kSoundCount];
    ZQSoundEntry* sounds[kSoundCount] = {};
    // 8 bits, 128 wide; none when missing or of another shape.
    std::unique_ptr<ZQRawImage> fog;
    // Per colour: the fog palette as the screen's pixels of one channel.
    uint16_t fogPixels[2][256] = {};

private:
    void LoadFog();
};

class KLVEntityCatchBallPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// A ball the catch ball is pulling in, holding or firing off.
struct KLVCaughtBall {
    KLVEntityBallBase* ball = nullptr;
    float offsetX = 0.0f, offsetY = 0.0f;
    float aim = 0.0f;
    float speed = 0.0f;
    uint8_t held = 0;
    uint8_t launching = 0;
};

// Grabs every free ball that comes near its paddle, pulls it onto the paddle
// and fires held balls off with a growing speed. Shows electric arcs between
// its halves and an aim line along each held ball's path.
class KLVEntityCatchBall : public KLVEntityWeapon {
public:
    static constexpr int32_t kArcWidth = 120;
    static constexpr int32_t kArcHeight = 40;
    static constexpr float kLifetime = 25000.0f;
    static constexpr float kReach = 60.0f;
    static constexpr float kPull = 0.00075f;
    static constexpr const char* kPaletteFile = "resources\\CatchLightning.pal";

    explicit KLVEntityCatchBall(KLVEntityCatchBallType* catchType);
    ~KLVEntityCatchBall() override;

    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;
    void PlaceAt(float newX, float newY) override;
    void Invalidate() override;
    void Attach(KLVEntityPaddleBase* carrier) override;
    void Detach() override;
    void Reload() override;
    void PlaySound(int32_t index) override;

    void NoteHeldBall(KLVEntityBallBase* ball, float holdAim);
    void LaunchBall(KLVEntityBallBase* ball);
    void SetCaughtBallAim(int32_t ballId, const float offset[2], float holdAim);
    void ClearCaughtBalls();

    void CaptureBalls();
    void UpdateCaughtBalls(float elapsedMs);
    void CoolArcs();
    void DrawBolts();
    void DrawBolt(const float from[2], const float to[2], int32_t thickness, float branchChance, float branchLength);
    void DrawArcLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value);
    void DrawAimLine(const ZQSurfaceDesc& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void ScrollTexture(float elapsedMs);

    float timer = kLifetime;
    ZQRawImage arcs;
    ZQColour arcPalettes[2][256];
    uint16_t arcPixels[256] = {};
    std::list<KLVCaughtBall> caught;
    float coolTime = 0.0f;
    float boltTime = 0.0f;
    float scrollX = 0.0f, scrollY = 0.0f;
    int32_t voices[KLVEntityCatchBallType::kSoundCount] = {-1, -1, -1};

private:
    KLVEntityCatchBallType* CatchType() const { return static_cast<KLVEntityCatchBallType*>(type); }
    KLVCaughtBall* Find(const KLVEntityBallBase* ball);
    KLVCaughtBall& Add(KLVEntityBallBase* ball, float holdAim, bool held, bool launching);
    void Drop(std::list<KLVCaughtBall>::iterator it, std::list<KLVCaughtBall>::iterator* next);
    // Left edge and top of the arc buffer on the board.
    int32_t ArcLeft() const;
    int32_t ArcTop() const { return side == 1 ? 395 : 45; }
    void BlendArcs(ZQScreen2D* screen);
    void DrawAimLines(ZQScreen2D* screen);
};
