#pragma once
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ZQScreen2D.h"

class ZQImageStore;

// The program's one real display: the software renderer draws into a 16-bit
// 5-5-5 surface in memory, and Present uploads only the frame's dirty
// rectangles into one streaming texture of the same format and shows it once,
// scaled to the window with nearest sampling. The window is framed and
// resizable, or covers the desktop in full screen; either way the renderer's
// logical size keeps mouse positions in the screen's own pixels.
// Main thread only.
class ZQSDLScreen2D : public ZQScreen2D {
public:
    explicit ZQSDLScreen2D(ZQGame* game);
    ~ZQSDLScreen2D() override;

    // Only 16 bits per pixel. Re-creating (a full-screen toggle) drops every
    // image handle. False while locked, for a null mode or when the window
    // cannot be made.
    bool Create(ZQScreenMode* mode, const std::string& title) override;
    bool Destroy() override;
    // Uploads the dirty rectangles, shows the frame and empties the list;
    // false while locked or without a window. Nothing reaches the window
    // when nothing is dirty.
    bool Present() override;
    bool Clear() override;
    // Only in full screen: minimise, or restore.
    bool Minimize(bool minimize) override;
    void SetHighPriority(bool high) override;
    // Acts only on a change, so repeated calls never drift.
    bool ShowCursor(bool show) override;
    // In screen pixels, whatever the window's scale.
    void SetCursorPos(const ZQPoint* position) override;
    void GetCursorPos(ZQPoint* out) override;

    bool Lock(ZQSurfaceDesc* out) override;
    bool Unlock() override;

    SDL_Window* GetWindow() const { return window; }
    SDL_Renderer* GetRenderer() const { return renderer; }

private:
    bool OpenWindow(const ZQScreenMode& mode, const std::string& windowTitle);
    void CloseWindow();

    std::unique_ptr<ZQImageStore> imageStore;
    bool videoReady = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint16_t> pixels;
    int32_t pitch = 0;
    ZQSurfaceDesc lockedDesc;
};
