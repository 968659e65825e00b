#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "board/weapons/KLVEntityFiringWeapon.h"

class KLVEntityFlamerType : public KLVEntityFiringWeaponType {
public:
    // Reload, fire (looped) and extinguish.
    KLVEntityFlamerType();
    ~KLVEntityFlamerType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string nozzleImage, nozzleAlpha, tankImage, tankAlpha;
    std::string flameImage, flameAlphaName;
    float framerate = 0.0f;
    float loopRange[2] = {0.0f, 0.0f};
    float fireRange[2] = {0.0f, 0.0f};
    float flameFramerate = 0.0f;
    ZQImageListEntry* flames = nullptr;
    std::vector<ZQRawImage> flameAlphas;
};

class KLVEntityFlamerPrototype : public ZQEntityTypePrototype {
public:
    // Refuses rates and frame ranges that are not numbers or run backwards.
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

using KLVFlameParticle = KLVWeaponParticle;

struct KLVBurnRecord {
    KLVObjectRef brick;
    float burnTime = 0.0f;
    float sinceTouched = 0.0f;
    uint8_t touched = 0;
};

// A fuel tank (left half) and a nozzle (right half). While fire is held it
// shoots flames toward the middle of the board; a brick that stays in them
// glows and takes a hit for every 800 ms of burning.
class KLVEntityFlamer : public KLVEntityFiringWeapon {
public:
    static constexpr float kBurnPerHit = 800.0f;
    static constexpr float kBurnForgotten = 200.0f;

    explicit KLVEntityFlamer(KLVEntityFlamerType* flamerType);
    ~KLVEntityFlamer() override;

    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;
    void Invalidate() override;
    void Attach(KLVEntityPaddleBase* carrier) override;
    void Detach() override;
    float EstimateHits(float atX, const std::vector<BoardGridEntry>* cells) const override;

    void EmitFlame();
    void MoveFlames(float elapsedMs);
    void BurnBricks(float elapsedMs);
    void DrawFlames(ZQScreen2D* screen);

    float emitTime = 0.0f;
    std::list<KLVFlameParticle> flames;
    std::list<KLVFlameParticle> spareFlames;
    int32_t flameLeft = 640, flameRight = 0, flameTop = 480, flameBottom = 0;
    std::list<KLVBurnRecord> burning;

private:
    KLVEntityFlamerType* FlamerType() const { return static_cast<KLVEntityFlamerType*>(type); }
    void Animate(float elapsedMs, const float range[2]);
};
