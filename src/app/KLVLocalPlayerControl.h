#pragma once
#include <cstdint>

#include "board/KLVPlayerControl.h"

class KLVEntityPaddleBase;

// A human at this machine, on the mouse or the keyboard.
class KLVLocalPlayerControl : public KLVPlayerControl {
public:
    enum InputMode : int32_t { kMouse = 0, kKeyboard = 1 };

    explicit KLVLocalPlayerControl(KLVPlayer* owner, InputMode mode = kMouse)
        : KLVPlayerControl(owner, kLocal), inputMode(mode)
    {
    }

    int32_t Update(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& position, int32_t buttons) override;
    int32_t OnMouseDown(const ZQPoint& position, int32_t buttons) override;
    int32_t OnKeyDown(int32_t key) override;
    int32_t OnKeyUp(int32_t key) override;

    int32_t inputMode;
    uint8_t leftHeld = 0;
    uint8_t rightHeld = 0;
    uint8_t spaceHeld = 0;

private:
    // Moves the paddle toward x, at the height its side and punch ask for.
    void SteerTo(KLVEntityPaddleBase* paddle, float targetX);
};

// Moves a paddle toward (x, its side's height less or plus its punch
// extension), kept inside the layer's bounds; shared by every control.
void SteerPaddle(KLVEntityPaddleBase* paddle, float targetX);
