#pragma once
#include <cstdint>

// F11's frame-rate and bandwidth overlay; the widgets outline themselves
// while it is on.
extern int32_t DebugOverlayEnabled;
