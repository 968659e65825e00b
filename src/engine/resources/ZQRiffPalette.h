#pragma once
#include <cstdint>

#include "engine/render/ZQColour.h"

class ZQFile;

// Reads a RIFF "PAL " colour table into out: min(entries in the file,
// maxEntries) colours, each stored file red, green, blue, flags as blue,
// green, red, flags (the flags byte takes the alpha place). Entries beyond
// those are left as they were. False for no file, a wrong tag or a file
// too short for its entries; nothing is written then.
bool ReadRiffPalette(ZQFile* file, ZQColour* out, int32_t maxEntries);
