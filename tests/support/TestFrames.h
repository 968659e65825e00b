#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class ZQImageSurface;
class ZQScreen2D;

// Frames that tests draw are saved for a person to look at, as PNG under
// <build>/test-frames/<test>/<name>.png. Each returns the path written, or ""
// when the frame could not be saved (the test should not fail for that alone).
std::string SaveTestFrame(const std::string& test, const std::string& name, const uint16_t* pixels,
                          uint32_t width, uint32_t height, size_t pitchInPixels);
std::string SaveTestFrame(const std::string& test, const std::string& name, const ZQImageSurface& surface);
// Locks the screen's surface for the copy.
std::string SaveTestFrame(const std::string& test, const std::string& name, ZQScreen2D& screen);
