#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "board/weapons/KLVEntityWeapon.h"

struct PowerUpMeters;

// What the flamer and the minigun share: a fixed set of sounds named by the
// definition, and a firing time that each pick-up or reload fills again and
// that the carrier's power-up meter shows.
class KLVEntityFiringWeaponType : public KLVEntityWeaponType {
public:
    // soundKeys: the definition key of each sound, in the weapon's order.
    explicit KLVEntityFiringWeaponType(std::vector<const char*> soundKeys);

    // The object keys, then each sound's name; false when the object keys are
    // refused.
    bool ReadFiringKeys(ZQDefinitionText& definition);
    int32_t SoundCount() const { return int32_t(soundKeys.size()); }

    std::vector<const char*> soundKeys;
    std::vector<std::string> soundNames;
    std::vector<ZQSoundEntry*> sounds;
};

// A particle the weapon draws from a frame list: a flame or a casing.
struct KLVWeaponParticle {
    float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f;
    float framePos = 0.0f;
    int32_t frame = 0;
};

class KLVEntityFiringWeapon : public KLVEntityWeapon {
public:
    static constexpr float kFiringTime = 5000.0f;

    // meter: the carrier's meter that shows the time left. Neither weapon is
    // solid or bounces balls.
    KLVEntityFiringWeapon(KLVEntityFiringWeaponType* weaponType, float PowerUpMeters::*meter);

    void Attach(KLVEntityPaddleBase* carrier) override;
    // A new firing time, and the reload sound.
    void Reload() override;
    // Sound 1 loops: the firing sound.
    void PlaySound(int32_t index) override;

    float timer = kFiringTime;
    std::vector<int32_t> voices;

protected:
    void FillTimer();
    // Shows the time left on the carrier's meter.
    void ShowTimer();

private:
    float PowerUpMeters::*meter;
};
