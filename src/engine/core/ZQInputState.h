#pragma once
#include <cstdint>

#include "engine/render/ZQRect.h"

// The process-wide input state: the mouse in frame coordinates and its two
// buttons. Only the game's frame update writes it; the widgets read it.
extern ZQPoint MousePosition;
extern uint8_t LeftButtonHeld;
extern uint8_t RightButtonHeld;
