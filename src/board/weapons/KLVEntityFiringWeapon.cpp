/*
 * Reads the sound names of a weapon that fires for a limited time, and keeps that time. Attaching
 * or reloading fills the timer to kFiringTime and copies it to the owner's meter. Nothing here
 * counts it down: the derived weapon does so in its Think and then calls ShowTimer.
 */
#include "board/weapons/KLVEntityFiringWeapon.h"

#include "board/objects/KLVEntityObjectState.h"
#include "board/match/KLVGameInstance.h"
#include "engine/files/ZQDefinitionText.h"

// Both other vectors take their size from the member soundKeys, so it has to stay declared before
// them.
KLVEntityFiringWeaponType::KLVEntityFiringWeaponType(std::vector<const char*> keys)
    : soundKeys(std::move(keys)), soundNames(soundKeys.size()), sounds(soundKeys.size(), nullptr)
{
}

bool KLVEntityFiringWeaponType::ReadFiringKeys(ZQDefinitionText& definition)
{
    if (!ReadObjectKeys(definition))
        return false;
    // A sound whose key is missing keeps an empty name.
    for (size_t i = 0; i < soundKeys.size(); ++i)
        if (definition.FindKey(soundKeys[i]))
            definition.ReadString(&soundNames[i]);
    return true;
}

KLVEntityFiringWeapon::KLVEntityFiringWeapon(KLVEntityFiringWeaponType* weaponType, float PowerUpMeters::*shownOn)
    : KLVEntityWeapon(weaponType), voices(size_t(weaponType->SoundCount()), -1), meter(shownOn)
{
    flags &= ~(KLVObjectFlag::Solid | KLVObjectFlag::Bouncy);
}

void KLVEntityFiringWeapon::FillTimer()
{
    timer = kFiringTime;
    ShowTimer();
}

void KLVEntityFiringWeapon::ShowTimer()
{
    if (PowerUpMeters* meters = Meters())
        meters->*meter = timer;
}

void KLVEntityFiringWeapon::Attach(KLVEntityPaddleBase* carrier)
{
    KLVEntityWeapon::Attach(carrier);
    FillTimer();
}

void KLVEntityFiringWeapon::Reload()
{
    FillTimer();
    PlaySound(0);
}

void KLVEntityFiringWeapon::PlaySound(int32_t index)
{
    auto* own = static_cast<KLVEntityFiringWeaponType*>(type);
    PlayFrom(own->sounds.data(), voices.data(), own->SoundCount(), index, index == 1);
}
