// Player definitions ship with the game data but may be edited by anyone:
// every text leaves the computer player's values finite and in range.
#include <cmath>
#include <cstdint>

#include "FuzzCheck.h"
#include "app/KLVPlayer.h"
#include "engine/files/ZQDefinitionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZQDefinitionText definition;
    if (!definition.LoadFromMemory(data, size))
        return 0;
    KLVPlayer player;
    player.LoadDefinition(definition);
    CHECK(player.userProfile == 0);
    CHECK(player.difficulty <= KLVPlayer::kMaxDifficulty);
    CHECK(player.name.size() <= KLVPlayer::kMaxDefinitionName);
    for (float value : {player.ai.maxPaddleSpeed, player.ai.overshoot, player.ai.punchFrequency,
                        player.ai.punchStrength, player.ai.goalScore, player.ai.closeGoalScore,
                        player.ai.lostBallScore, player.ai.closeLostBallScore, player.ai.releaseThreshold,
                        player.ai.fireThreshold})
        CHECK(std::isfinite(value));
    CHECK(!player.paddleRef.className.empty());
    return 0;
}
