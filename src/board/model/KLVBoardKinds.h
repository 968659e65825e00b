#pragma once
#include <cstdint>

#include "engine/entities/ZQFourCC.h"

// Kind codes of board play, answered by IsA.
inline constexpr uint32_t KLVKindBoardObject = ZQFourCC("KLVO");
inline constexpr uint32_t KLVKindState = ZQFourCC("STAT");
inline constexpr uint32_t KLVKindLayer = ZQFourCC("LAYR");
inline constexpr uint32_t KLVKindBrick = ZQFourCC("BRCK");
inline constexpr uint32_t KLVKindBall = ZQFourCC("BALL");
inline constexpr uint32_t KLVKindPaddle = ZQFourCC("PADL");
inline constexpr uint32_t KLVKindEndZone = ZQFourCC("ENDZ");
inline constexpr uint32_t KLVKindPowerUp = ZQFourCC("PWRU");
inline constexpr uint32_t KLVKindWeapon = ZQFourCC("KLVW");
inline constexpr uint32_t KLVKindCatchBall = ZQFourCC("CTCH");
inline constexpr uint32_t KLVKindLightning = ZQFourCC("LGTN");
inline constexpr uint32_t KLVKindFont = ZQFourCC("FONT");

// Board-object flags.
namespace KLVObjectFlag {
inline constexpr uint32_t Removed = 0x01;
inline constexpr uint32_t Moving = 0x02;
inline constexpr uint32_t Solid = 0x10;
inline constexpr uint32_t Bouncy = 0x20;
inline constexpr uint32_t Held = 0x40;
inline constexpr uint32_t Active = 0x80;
inline constexpr uint32_t HasHit = 0x400;
}  // namespace KLVObjectFlag

// The board is 640 x 480 pixels; the cell grid covers it in 10 x 10 cells.
inline constexpr float KLVBoardWidth = 640.0f;
inline constexpr float KLVBoardHeight = 480.0f;

// A board coordinate as a whole pixel, truncated toward zero. Values far off
// the board (or not numbers) are held to a range every int32 sum survives.
inline int32_t KLVPixel(float value)
{
    if (!(value > -1.0e6f))
        return -1000000;
    if (!(value < 1.0e6f))
        return 1000000;
    return int32_t(value);
}
