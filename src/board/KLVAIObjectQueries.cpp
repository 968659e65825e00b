#include "board/KLVAIObjectQueries.h"

#include "board/BoardLayer.h"
#include "board/KLVEntityBoardObject.h"

// Power-ups and weapons answer through their own classes once those exist;
// until then nothing on a board is a power-up and no weapon hits anything.

bool KLVAIQueryPowerUp(const KLVEntityBoardObject*, KLVAIPowerUpInfo&) { return false; }

float KLVAIEstimateWeaponHits(const KLVEntityBoardObject*, float, const std::vector<BoardGridEntry>*)
{
    return 0.0f;
}
