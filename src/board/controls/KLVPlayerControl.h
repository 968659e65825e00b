#pragma once
#include <cstdint>

#include "engine/render/ZQRect.h"

class KLVPlayer;
class ZQScreen2D;

// The object that moves a player's paddle and receives the input addressed
// to that player. The player owns it.
class KLVPlayerControl {
public:
    enum ControlKind : int32_t {
        kLocal = 1,     // a human at this machine
        kNetwork = 2,   // moved by a peer's messages
        kComputer = 3,  // the computer player
    };

    KLVPlayerControl(KLVPlayer* owner, ControlKind controlKind) : player(owner), kind(controlKind) {}
    virtual ~KLVPlayerControl() = default;
    KLVPlayerControl(const KLVPlayerControl&) = delete;
    KLVPlayerControl& operator=(const KLVPlayerControl&) = delete;

    virtual int32_t Update(float) { return 1; }
    virtual int32_t Draw(ZQScreen2D*) { return 1; }
    virtual int32_t OnMouseUp(const ZQPoint&, int32_t) { return 0; }
    virtual int32_t OnMouseDown(const ZQPoint&, int32_t) { return 0; }
    virtual int32_t OnKeyDown(int32_t) { return 0; }
    virtual int32_t OnKeyUp(int32_t) { return 0; }
    // The x a peer's message last gave the paddle; only a network control
    // moves toward it.
    virtual void SetTargetX(float) {}

    KLVPlayer* player;
    ControlKind kind;
};
