/*
 * Holds the one definition of the overlay switch, which starts off.
 */
#include "engine/core/ZQDebugOverlay.h"

int32_t DebugOverlayEnabled = 0;
