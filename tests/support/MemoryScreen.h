#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ZQDirtyRectList.h"
#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQScreen2D.h"

// A main screen in memory for tests: owns an image store and a 16-bit 5-5-5
// surface, and behaves as the platform screen does where tests can see it
// (re-creating frees every image, Present records and empties the dirty
// list). Pixel(x, y) reads the surface.
class MemoryScreen : public ZQScreen2D {
public:
    MemoryScreen();
    ~MemoryScreen() override;

    bool Create(ZQScreenMode* mode, const std::string& title) override;
    bool Destroy() override;
    bool Present() override;
    bool Clear() override;
    bool Minimize(bool) override { return true; }
    void SetHighPriority(bool) override {}
    bool ShowCursor(bool) override { return true; }
    void SetCursorPos(const ZQPoint*) override {}
    void GetCursorPos(ZQPoint*) override {}
    bool Lock(ZQSurfaceDesc* out) override;
    bool Unlock() override;

    // Shorthand for Create with a windowed 16-bit mode.
    bool Open(int32_t w, int32_t h);
    uint16_t Pixel(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void SetPixel(int32_t x, int32_t y, uint16_t value) { pixels[size_t(y) * size_t(width) + size_t(x)] = value; }
    void Fill(uint16_t value);
    // Makes Lock fail, as a lost surface would.
    void FailLocks(bool fail) { failLocks = fail; }

    // What each Present showed.
    std::vector<std::vector<ZQRect>> presented;

private:
    std::unique_ptr<ZQImageStore> store;
    std::vector<uint16_t> pixels;
    bool failLocks = false;
};
