/*
 * Glides a peer's paddle toward its last received x, one step per Update.
 */
#include "app/KLVNetPlayerControl.h"

#include <algorithm>
#include <cmath>

#include "app/KLVPlayer.h"
#include "board/KLVEntityPaddleBase.h"

int32_t KLVNetPlayerControl::Update(float elapsedMs)
{
    KLVEntityPaddleBase* paddle = player ? player->paddle.get() : nullptr;
    if (!paddle)
        return 1;
    const float distance = targetX - paddle->x;
    if (std::fabs(distance) < 1.0f)
        return 1;
    // At 200 px away it moves 2 px a ms; below 64 px the floor takes over.
    const float step = std::max(std::fabs(distance) / 100.0f, 0.64f) * elapsedMs;
    paddle->Move(std::clamp(distance, -step, step), 0.0f);
    return 1;
}
