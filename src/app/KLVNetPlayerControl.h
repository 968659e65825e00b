#pragma once
#include <algorithm>
#include <cmath>

#include "app/KLVPlayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/controls/KLVPlayerControl.h"

// A paddle moved by a peer's messages: it glides toward the x the last
// paddle update named, at least 0.64 px a ms and faster the further it is,
// never past it; y stays.
class KLVNetPlayerControl : public KLVPlayerControl {
public:
    explicit KLVNetPlayerControl(KLVPlayer* owner) : KLVPlayerControl(owner, kNetwork) {}
    int32_t Update(float elapsedMs) override;
    void SetTargetX(float x) override { targetX = x; }

    float targetX = 320.0f;
};
