#include "engine/platform/ZQSDLScreen2D.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/core/ZQLog.h"
#include "engine/render/ZQImageStore.h"

namespace {
constexpr const char* kCreateFailed = "CreateWin32Screen2D - Failed Creating Window";
}

ZQSDLScreen2D::ZQSDLScreen2D(ZQGame* game) : ZQScreen2D(game), imageStore(std::make_unique<ZQImageStore>()) {
    images = imageStore.get();
    pixelFormat.SetFromMasks(16, 0x7C00, 0x03E0, 0x001F);
}

ZQSDLScreen2D::~ZQSDLScreen2D() {
    Destroy();
    images = nullptr;
    if (videoReady) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool ZQSDLScreen2D::Create(ZQScreenMode* mode, const std::string& newTitle) {
    if (lockCount != 0 || !mode) return false;
    if (mode->width <= 0 || mode->height <= 0 || mode->format.bitsPerPixel != 16) return false;
    if (!videoReady) videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoReady) {
        LogString(kCreateFailed);
        return false;
    }
    AllowScreenSaver(IsScreenSaverAllowed());
    // A desktop of fewer than 15 bits could not show the frame in a window.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && SDL_BITSPERPIXEL(desktop.format) < 15) {
        mode->fullScreen = 1;
    }
    Display fresh;
    if (!OpenDisplay(*mode, newTitle, &fresh)) {
        LogString(kCreateFailed);
        CloseDisplay(fresh);
        return false;
    }
    CloseDisplay(display);
    display = fresh;
    const int32_t newPitch = (mode->width * 2 + 3) & ~3;
    if (newPitch != pitch || mode->height != height) {
        pitch = newPitch;
        pixels.assign(static_cast<size_t>(pitch / 2) * static_cast<size_t>(mode->height), 0);
    }
    title = newTitle;
    width = mode->width;
    height = mode->height;
    fullScreen = mode->fullScreen ? 1 : 0;
    mode->format = pixelFormat;
    created = 1;
    Clear();
    return true;
}

bool ZQSDLScreen2D::OpenDisplay(const ZQScreenMode& mode, const std::string& windowTitle, Display* out) {
    // Full screen covers the display from its corner at its own size: on a
    // display without a window manager nobody else would resize the window,
    // and the frame would be drawn for the desktop's size into a window of
    // the frame's (a zoomed crop).
    SDL_Rect area{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, mode.width, mode.height};
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (mode.fullScreen) {
        flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        if (SDL_GetDisplayBounds(0, &area) != 0) area = SDL_Rect{0, 0, mode.width, mode.height};
    }
    out->window = SDL_CreateWindow(windowTitle.c_str(), area.x, area.y, area.w, area.h, flags);
    if (!out->window) return false;
    // No vertical sync: the main loop paces the frames itself.
    out->renderer = SDL_CreateRenderer(out->window, -1, 0);
    if (!out->renderer) return false;
    // The logical size scales the frame to any window, letterboxed, and
    // maps mouse positions in events back to the frame's pixels.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_RenderSetLogicalSize(out->renderer, mode.width, mode.height) != 0) return false;
    out->texture = SDL_CreateTexture(out->renderer, SDL_PIXELFORMAT_RGB555, SDL_TEXTUREACCESS_STREAMING, mode.width,
                                     mode.height);
    if (!out->texture) return false;
    SDL_SetTextureScaleMode(out->texture, SDL_ScaleModeNearest);
    return true;
}

void ZQSDLScreen2D::CloseDisplay(Display& target) {
    if (target.texture) SDL_DestroyTexture(target.texture);
    if (target.renderer) SDL_DestroyRenderer(target.renderer);
    if (target.window) SDL_DestroyWindow(target.window);
    target = Display{};
}

bool ZQSDLScreen2D::Destroy() {
    ZQScreen2D::Destroy();
    CloseDisplay(display);
    pixels.clear();
    pixels.shrink_to_fit();
    pitch = 0;
    created = 0;
    return true;
}

void ZQSDLScreen2D::Hide() {
    if (display.window) SDL_HideWindow(display.window);
}

bool ZQSDLScreen2D::Lock(ZQSurfaceDesc* out) {
    if (lockCount == 0) {
        if (pixels.empty()) return false;
        lockedDesc = ZQSurfaceDesc{2, width, height, pitch, reinterpret_cast<uint8_t*>(pixels.data())};
    }
    ++lockCount;
    if (out) *out = lockedDesc;
    return true;
}

bool ZQSDLScreen2D::Unlock() {
    lockCount = std::max(0, lockCount - 1);
    return true;
}

bool ZQSDLScreen2D::Clear() {
    ZQSurfaceDesc surface;
    if (!Lock(&surface)) return false;
    std::memset(surface.pixels, 0, static_cast<size_t>(surface.pitch) * static_cast<size_t>(surface.height));
    ResetDirtyRects();
    const ZQRect whole{0, surface.width, 0, surface.height};
    AddDirtyRect(&whole, false);
    Unlock();
    return true;
}

bool ZQSDLScreen2D::Present() {
    if (lockCount != 0 || !display.texture) return false;
    const ZQRect surface{0, width, 0, height};
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
    bool uploaded = false;
    for (const ZQRect& dirty : dirtyRects) {
        ZQRect area;
        if (!dirty.Intersect(surface, &area)) continue;
        const SDL_Rect target{area.left, area.top, area.Width(), area.Height()};
        const size_t offset = static_cast<size_t>(area.top) * static_cast<size_t>(pitch) +
                              static_cast<size_t>(area.left) * 2;
        uploaded |= SDL_UpdateTexture(display.texture, &target, bytes + offset, pitch) == 0;
    }
    // One present per frame, whatever the number of rectangles.
    if (uploaded) {
        SDL_RenderClear(display.renderer);
        SDL_RenderCopy(display.renderer, display.texture, nullptr, nullptr);
        SDL_RenderPresent(display.renderer);
    }
    ResetDirtyRects();
    return true;
}

bool ZQSDLScreen2D::Minimize(bool minimize) {
    if (!fullScreen || !display.window) return true;
    if (minimize) {
        SDL_MinimizeWindow(display.window);
    } else {
        SDL_RestoreWindow(display.window);
    }
    return true;
}

void ZQSDLScreen2D::SetHighPriority(bool) {
    // Raising a process's priority needs privileges a game does not have
    // here, and the desktop's scheduler already favours the active window.
}

bool ZQSDLScreen2D::ShowCursor(bool show) {
    if (show == (cursorHidden == 0)) return true;
    cursorHidden = show ? 0 : 1;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return true;
}

void ZQSDLScreen2D::AllowScreenSaver(bool allow) {
    ZQScreen2D::AllowScreenSaver(allow);
    if (!videoReady) return;
    if (allow)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

void ZQSDLScreen2D::SetCursorPos(const ZQPoint* position) {
    if (!position || !display.renderer) return;
    int x = 0;
    int y = 0;
    SDL_RenderLogicalToWindow(display.renderer, static_cast<float>(position->x), static_cast<float>(position->y), &x,
                              &y);
    SDL_WarpMouseInWindow(display.window, x, y);
}

void ZQSDLScreen2D::GetCursorPos(ZQPoint* out) {
    if (!out) return;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    if (!display.renderer) {
        *out = ZQPoint{x, y};
        return;
    }
    float logicalX = 0;
    float logicalY = 0;
    SDL_RenderWindowToLogical(display.renderer, x, y, &logicalX, &logicalY);
    *out = ZQPoint{static_cast<int32_t>(logicalX), static_cast<int32_t>(logicalY)};
}
