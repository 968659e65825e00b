#pragma once
#include <cstdint>
#include <string>

#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQRect.h"

class ZQGame;

// What Create is asked for. Only format.bitsPerPixel is read; Create writes
// the format and the full-screen flag it really obtained back.
struct ZQScreenMode {
    int32_t width = 0;
    int32_t height = 0;
    ZQPixelFormat format;
    uint8_t fullScreen = 0;
};

// The abstract display: a window or an off-screen surface of a given size and
// pixel format that can be created, presented and cleared, and that owns the
// system cursor. Results are true for success unless a comment says otherwise.
class ZQScreen {
public:
    explicit ZQScreen(ZQGame* game) : game(game) {}
    virtual ~ZQScreen() = default;
    ZQScreen(const ZQScreen&) = delete;
    ZQScreen& operator=(const ZQScreen&) = delete;

    // Creates or re-creates the surface; mode gets the obtained format and
    // full-screen flag.
    virtual bool Create(ZQScreenMode* mode, const std::string& title) = 0;
    virtual bool Destroy() = 0;
    // Shows the dirty rectangles.
    virtual bool Present() = 0;
    // Zeroes the surface and marks all of it dirty.
    virtual bool Clear() = 0;
    virtual bool Minimize(bool minimize) = 0;
    virtual void SetHighPriority(bool high) = 0;
    virtual bool ShowCursor(bool show) = 0;
    // Whether the system's screen saver may start while the game runs.
    virtual void AllowScreenSaver(bool allow) { screenSaverAllowed = allow ? 1 : 0; }
    bool IsScreenSaverAllowed() const { return screenSaverAllowed != 0; }
    virtual void SetCursorPos(const ZQPoint* position) = 0;
    virtual void GetCursorPos(ZQPoint* out) = 0;
    // Re-creates the surface with the full-screen flag inverted; true when
    // the flag now is the one asked for (false when re-creation failed).
    virtual bool ToggleFullScreen();
    virtual bool IsFullScreen() const { return fullScreen != 0; }

    // Copies the screen's pixel format (nothing for a null pointer); board
    // objects and the logo import pack colours with it.
    void GetPixelFormat(ZQPixelFormat* out) const {
        if (out) *out = pixelFormat;
    }
    const ZQPixelFormat& GetPixelFormat() const { return pixelFormat; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    const std::string& GetTitle() const { return title; }
    ZQGame* GetGame() const { return game; }
    bool IsCreated() const { return created != 0; }
    bool IsCursorHidden() const { return cursorHidden != 0; }

protected:
    std::string title;
    int32_t width = 0;
    int32_t height = 0;
    ZQPixelFormat pixelFormat;  // cleared until the platform screen sets it
    uint8_t fullScreen = 1;
    ZQGame* game = nullptr;
    uint8_t created = 0;
    uint8_t cursorHidden = 0;
    uint8_t screenSaverAllowed = 1;
};
