/*
 * Turns one local player's mouse and key events into paddle movement, punches and ball releases.
 * The handlers mostly record what is held, and Update works out a target x from that state and the
 * elapsed time, or from the mouse position. Number keys and a few letters steer at once, without
 * waiting for Update. Both ways end in SteerPaddle, which limits the target to the layer's bounds
 * and moves the paddle by the difference.
 */
#include "app/KLVLocalPlayerControl.h"

#include <algorithm>
#include <cmath>

#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVOnlineScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

// A key held through a 16 ms update shifts the target by 10.24 px.
constexpr float kKeyboardSpeed = 0.64f;  // px per ms

// Gives the fixed x a key jumps to, or -1 for a key without one, which is why OnKeyDown tests for
// >= 0.
float KeyTarget(int32_t key)
{
    switch (key) {
    case '0': case 'E': case 'e': return 600.0f;
    case '1': case 'Q': case 'q': return 40.0f;
    case '2': return 100.0f;
    case '3': return 160.0f;
    case '4': return 220.0f;
    case '5': return 290.0f;
    case '6': return 350.0f;
    case '7': return 420.0f;
    case '8': return 480.0f;
    case '9': return 540.0f;
    case 'W': case 'w': return 320.0f;
    default: return -1.0f;
    }
}

constexpr int32_t kKeyLeft = 259;

// The in-game scene shows a dialog that takes the input.
bool ModalDialogShown()
{
    KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    auto* shown = lobby ? dynamic_cast<ZQEntity2DScene*>(lobby->onlineScene) : nullptr;
    return shown && shown->modal;
}
constexpr int32_t kKeyRight = 258;

}  // namespace

void SteerPaddle(KLVEntityPaddleBase* paddle, float targetX)
{
    // A paddle off every layer has no play area to keep to: it stays put.
    if (!paddle->layer)
        return;
    // The two sides extend toward each other: with an extension of 20, side 1 stands at y 430 and
    // the other side at y 50.
    const float targetY = paddle->side == 1 ? 450.0f - paddle->extension : 30.0f + paddle->extension;
    if (targetX == paddle->x && targetY == paddle->y)
        return;
    KLVCollisionBase* shape = paddle->GetCollisionShape();
    if (shape && shape->kind == KLVCollisionBase::kRect) {
        // The clamp is on the paddle's centre: in a field from 0 to 640 with a half width of 50, a
        // target of 600 becomes 590. The width test comes first because std::clamp needs its lower
        // limit not to exceed its upper one.
        const float half = (shape->right - shape->left) / 2.0f;
        const KLVCollisionRect& field = paddle->layer->bounds;
        // One wider than the play area sits in its middle.
        if (field.right - field.left < 2.0f * half)
            targetX = (field.left + field.right) / 2.0f;
        else
            targetX = std::clamp(targetX, field.left + half, field.right - half);
    }
    paddle->Move(targetX - paddle->x, targetY - paddle->y);
}

void KLVLocalPlayerControl::SteerTo(KLVEntityPaddleBase* paddle, float targetX) { SteerPaddle(paddle, targetX); }

int32_t KLVLocalPlayerControl::Update(float elapsedMs)
{
    KLVEntityPaddleBase* paddle = player->paddle.get();
    if (!paddle || ModalDialogShown())
        return 1;
    // Starting from the present x means that with no key held only the height is corrected, so the
    // paddle still follows its punch extension.
    float targetX = paddle->x;
    if (inputMode == kKeyboard) {
        // Left wins when both are held.
        if (leftHeld)
            targetX -= kKeyboardSpeed * elapsedMs;
        else if (rightHeld)
            targetX += kKeyboardSpeed * elapsedMs;
    } else {
        // Read afresh on each mouse-mode update, so the game's button state overrides what the
        // mouse handlers stored.
        player->fireHeld = player->game ? player->game->mouseHeld : 0;
        targetX = float(MousePosition.x);
    }
    SteerTo(paddle, targetX);
    return 1;
}

int32_t KLVLocalPlayerControl::OnMouseDown(const ZQPoint&, int32_t buttons)
{
    if (inputMode != kMouse)
        return 0;
    // Only a button value of 1 holds fire, but any button punches.
    if (buttons == 1)
        player->fireHeld = 1;
    if (player->paddle)
        player->paddle->Punch();
    return 0;
}

int32_t KLVLocalPlayerControl::OnMouseUp(const ZQPoint&, int32_t buttons)
{
    if (inputMode != kMouse || buttons != 1)
        return 0;
    player->fireHeld = 0;
    // The result is 1 only when held balls were let go.
    if (player->paddle && !player->paddle->heldBalls.empty()) {
        player->paddle->ReleaseBalls();
        return 1;
    }
    return 0;
}

int32_t KLVLocalPlayerControl::OnKeyDown(int32_t key)
{
    KLVEntityPaddleBase* paddle = player->paddle.get();
    if (key == ' ') {
        spaceHeld = 1;
        if (inputMode == kKeyboard && paddle) {
            player->fireHeld = 1;
            // Held balls are released before the punch below starts. In mouse mode the space key
            // only punches.
            if (!paddle->heldBalls.empty())
                paddle->ReleaseBalls();
        }
        if (paddle)
            paddle->Punch();
    } else if (key == 'A' || key == 'a' || key == kKeyLeft) {
        leftHeld = 1;
    } else if (key == 'D' || key == 'd' || key == kKeyRight) {
        rightHeld = 1;
    } else if (inputMode == kKeyboard && paddle && KeyTarget(key) >= 0.0f) {
        SteerTo(paddle, KeyTarget(key));
    }
    return 0;
}

int32_t KLVLocalPlayerControl::OnKeyUp(int32_t key)
{
    if (key == ' ') {
        spaceHeld = 0;
        // In mouse mode fireHeld follows the mouse button, so letting go of space must not clear
        // it.
        if (inputMode == kKeyboard)
            player->fireHeld = 0;
    } else if (key == 'A' || key == 'a' || key == kKeyLeft) {
        leftHeld = 0;
    } else if (key == 'D' || key == 'd' || key == kKeyRight) {
        rightHeld = 0;
    }
    return 0;
}
