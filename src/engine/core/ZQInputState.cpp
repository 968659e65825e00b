/*
 * Defines the shared mouse state, with both buttons initially up.
 */
#include "engine/core/ZQInputState.h"

ZQPoint MousePosition;
uint8_t LeftButtonHeld = 0;
uint8_t RightButtonHeld = 0;
