#pragma once
#include <algorithm>
#include <cmath>

#include "app/KLVPlayer.h"
#include "board/objects/KLVEntityPaddleBase.h"

// A paddle moved by a peer's messages: it glides toward the x the last
// paddle update named, never past it; y stays.
class KLVNetPlayerControl : public KLVPlayerControl {
public:
    explicit KLVNetPlayerControl(KLVPlayer* owner) : KLVPlayerControl(owner, kNetwork) {}

    int32_t Update(float elapsedMs) override
    {
        KLVEntityPaddleBase* paddle = player ? player->paddle.get() : nullptr;
        if (!paddle)
            return 1;
        const float distance = targetX - paddle->x;
        if (std::fabs(distance) < 1.0f)
            return 1;
        const float step = std::max(std::fabs(distance) / 100.0f, 0.64f) * elapsedMs;
        paddle->Move(std::clamp(distance, -step, step), 0.0f);
        return 1;
    }

    float targetX = 320.0f;
};
