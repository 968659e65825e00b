#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/ZQColour.h"

// A RIFF "PAL " file of the colours, each entry red, green, blue and the
// colour's alpha as the flags byte. Empty for more than 65535 colours.
std::vector<uint8_t> EncodeRiffPalette(const std::vector<ZQColour>& colours);
