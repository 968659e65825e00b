#include "board/controls/KLVAIObjectQueries.h"

#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "board/weapons/KLVEntityWeapon.h"
#include "board/match/KLVGameInstance.h"

bool KLVAIQueryPowerUp(const KLVEntityBoardObject* object, KLVAIPowerUpInfo& info)
{
    if (!object || !object->IsA(KLVKindPowerUp) || object->HasFlag(KLVObjectFlag::Removed))
        return false;
    const auto* powerUp = static_cast<const KLVEntityPowerUp*>(object);
    // Resting on the board it flies nowhere yet.
    if (!powerUp->launched)
        return false;
    info.kind = powerUp->Kind();
    info.arrivalX = powerUp->ArrivalX();
    info.arrivalTime = powerUp->TimeToArrival();
    // The pull decides the side it falls to; the colour follows from who
    // plays that side, whatever colour it was made for.
    info.targetColour = powerUp->TargetColour();
    if (const KLVGameInstance* game = powerUp->game) {
        const int32_t side = powerUp->ay > 0.0f ? 1 : 0;
        for (uint32_t c = 0; c < 2; ++c)
            if (const KLVPlayer* player = game->PlayerOf(c); player && player->side == side)
                info.targetColour = int32_t(c);
    }
    return true;
}

float KLVAIEstimateWeaponHits(const KLVEntityBoardObject* weapon, float x, const std::vector<BoardGridEntry>* cell)
{
    if (!weapon || !weapon->IsA(KLVKindWeapon))
        return 0.0f;
    return static_cast<const KLVEntityWeapon*>(weapon)->EstimateHits(x, cell);
}
