#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "board/weapons/KLVEntityFiringWeapon.h"

class KLVEntityGattlingType : public KLVEntityFiringWeaponType {
public:
    // Reload, fire (looped), spin-down and three casing sounds.
    KLVEntityGattlingType();
    ~KLVEntityGattlingType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    bool LoadResources(bool force) override;
    bool FreeResources() override;

    std::string imageName, alphaName, shellImage;
    float framerate = 0.0f;
    float shellFramerate = 0.0f;
    ZQImageListEntry* shells = nullptr;
};

class KLVEntityGattlingPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

using KLVShellCasing = KLVWeaponParticle;

struct KLVSpark {
    float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f;
    float alpha = 0.0f;
};

// A barrel in each half. While fire is held each barrel aims straight ahead
// at the nearest solid object every 100 ms; what it keeps in its line for
// more than 250 ms takes a hit. Casings fly out and sparks spray.
class KLVEntityGattling : public KLVEntityFiringWeapon {
public:
    static constexpr float kHoldToHit = 250.0f;
    static constexpr float kScanInterval = 100.0f;

    explicit KLVEntityGattling(KLVEntityGattlingType* gattlingType);
    ~KLVEntityGattling() override;

    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;
    void Invalidate() override;
    void Detach() override;
    float EstimateHits(float atX, const std::vector<BoardGridEntry>* cells) const override;

    void ScanBarrel(int32_t barrel);
    void EjectShell(int32_t barrel);
    void SpawnSparks(const float point[2]);
    void MoveShells(float elapsedMs);
    void MoveSparks(float elapsedMs);
    void DrawShells(ZQScreen2D* screen);
    void DrawSparks(ZQScreen2D* screen);
    // The barrel's target while it is still on the level, else none.
    KLVEntityBoardObject* Target(int32_t barrel);

    float scanTime[2] = {0.0f, 0.0f};
    KLVObjectRef target[2];
    float hitPoint[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    float hitTime[2] = {0.0f, 0.0f};
    float fireTime = 0.0f;
    std::list<KLVShellCasing> shells, spareShells;
    int32_t shellLeft = 640, shellRight = 0, shellTop = 480, shellBottom = 0;
    std::list<KLVSpark> sparks, spareSparks;
    int32_t sparkLeft = 640, sparkRight = 0, sparkTop = 480, sparkBottom = 0;

private:
    KLVEntityGattlingType* GattlingType() const { return static_cast<KLVEntityGattlingType*>(type); }
};

// The first object of the cell list that a 2 px shot from (x, y) straight
// up (bottom side) or down (top side) meets, and where; null when none.
KLVEntityBoardObject* ShootAlong(const std::vector<BoardGridEntry>& cells, float x, float y, int32_t side,
                                 float contact[2]);
