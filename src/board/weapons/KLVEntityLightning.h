#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "board/weapons/KLVEntityWeapon.h"

class KLVEntityLightningType : public KLVEntityBoardObjectType {
public:
    static constexpr int32_t kSoundCount = 3;

    ~KLVEntityLightningType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string soundNames[kSoundCount];
    ZQSoundEntry* sounds[kSoundCount] = {};
};

class KLVEntityLightningPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

struct KLVLightningTarget {
    float delay = 0.0f;
    KLVObjectRef brick;
};

// A short-lived strike: a few random bricks of the level are destroyed one
// after another, each announced by two jagged bolts from the striking
// player's paddle, with a roll of thunder.
class KLVEntityLightning : public KLVEntityBoardObject {
public:
    explicit KLVEntityLightning(KLVEntityLightningType* lightningType);
    ~KLVEntityLightning() override;

    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;

    void Strike(uint32_t strikingColour);
    void AddTarget(KLVEntityBoardObject* brick, float delay);
    void PlayThunder();
    void PlaySound(int32_t index);
    void DrawBolt(const float from[2], const float to[2], int32_t thickness, float branchChance, float branchLength);
    // Whether bolts have somewhere to go, and one stroke into the game's
    // effects buffer. The buffer comes with the effects layer; until then a
    // test may watch the strokes here.
    bool HasEffectsBuffer() const { return game != nullptr; }
    void DrawEffectsLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    std::function<void(int32_t, int32_t, int32_t, int32_t)> strokeWatcher;

    uint32_t colour = 0;
    std::list<KLVLightningTarget> targets;
    int32_t voices[KLVEntityLightningType::kSoundCount] = {-1, -1, -1};

private:
    KLVEntityLightningType* LightningType() const { return static_cast<KLVEntityLightningType*>(type); }
    int32_t ThunderChoice() const;
};
