/*
 * Keeps a 16-bit frame in memory and shows it in an SDL window. Lock hands out the frame's pixels,
 * and Present scales and converts the areas marked dirty into the window's surface, then passes
 * them on in a single update. The same fit between frame and window is applied in reverse to mouse
 * events and the cursor position, so callers deal in frame pixels. Lock works only after Create
 * has allocated the frame, and both Create and Present refuse while a lock is held.
 */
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
    // The base class only borrows the store; imageStore owns it.
    images = imageStore.get();
    // Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4, with bit 15 unused, so full white is
    // 0x7FFF.
    pixelFormat.SetFromMasks(16, 0x7C00, 0x03E0, 0x001F);
}

ZQSDLScreen2D::~ZQSDLScreen2D() {
    Destroy();
    // imageStore is destroyed before the base class part, which must not be left with a dangling
    // pointer.
    images = nullptr;
    // The watch holds a raw pointer to this object, so it has to go before the object does.
    if (watchingEvents) SDL_DelEventWatch(MapMouseEvent, this);
    if (videoReady) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool ZQSDLScreen2D::Create(ZQScreenMode* mode, const std::string& newTitle) {
    // Whoever holds the lock has a raw pointer into pixels, which the assign further down may
    // reallocate.
    if (lockCount != 0 || !mode) return false;
    if (mode->width <= 0 || mode->height <= 0 || mode->format.bitsPerPixel != 16) return false;
    // Started once and remembered, so re-creations add no further subsystem reference and the
    // destructor's single quit balances it.
    if (!videoReady) videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoReady) {
        LogString(kCreateFailed);
        LogMessage(" (SDL: %s)", SDL_GetError());
        return false;
    }
    // AllowScreenSaver stops short of SDL until videoReady is set, so the stored wish is applied
    // again here.
    AllowScreenSaver(IsScreenSaverAllowed());
    // The window surface is plain memory that the window system shows (shared
    // memory under X), never a texture of a GL renderer: copying a few dirty
    // rectangles costs far less than a GL upload and swap of the whole window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A second registration would map each mouse position twice.
    if (!watchingEvents) {
        SDL_AddEventWatch(MapMouseEvent, this);
        watchingEvents = true;
    }
    // A desktop of fewer than 15 bits could not show the frame in a window.
    SDL_DisplayMode desktop;
    // The change is written into the caller's mode, which therefore tells what kind of window was
    // really opened.
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && SDL_BITSPERPIXEL(desktop.format) < 15) {
        mode->fullScreen = 1;
    }
    Display fresh;
    if (!OpenDisplay(*mode, newTitle, &fresh)) {
        LogString(kCreateFailed);
        LogMessage(" (SDL: %s)", SDL_GetError());
        CloseDisplay(fresh);
        return false;
    }
    CloseDisplay(display);
    display = fresh;
    // The old surface died with its window, and a new one could reuse its address; null makes
    // Present treat it as new.
    shownSurface = nullptr;
    // Two bytes per pixel, rounded up to a multiple of four: a width of 641 gives 1282 bytes and a
    // pitch of 1284.
    const int32_t newPitch = (mode->width * 2 + 3) & ~3;
    // The buffer's size depends only on pitch and height, so widths 639 and 640, both with a pitch
    // of 1280, can share it.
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
    // The buffer may still hold the previous picture. This needs the new width, height and pixels,
    // so it comes last.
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
        // Without known bounds the window falls back to the frame's size at the origin.
        if (SDL_GetDisplayBounds(0, &area) != 0) area = SDL_Rect{0, 0, mode.width, mode.height};
    }
    out->window = SDL_CreateWindow(windowTitle.c_str(), area.x, area.y, area.w, area.h, flags);
    return out->window != nullptr;
}

void ZQSDLScreen2D::CloseDisplay(Display& target) {
    if (target.window) SDL_DestroyWindow(target.window);
    // Resetting the handle makes a repeated close harmless, as when the destructor follows an
    // explicit Destroy.
    target = Display{};
}

bool ZQSDLScreen2D::Destroy() {
    ZQScreen2D::Destroy();
    CloseDisplay(display);
    shownSurface = nullptr;
    pixels.clear();
    pixels.shrink_to_fit();
    // No valid mode has a pitch of zero, so the next Create allocates the frame again even at the
    // same size.
    pitch = 0;
    created = 0;
    return true;
}

void ZQSDLScreen2D::Hide() {
    if (display.window) SDL_HideWindow(display.window);
}

bool ZQSDLScreen2D::Lock(ZQSurfaceDesc* out) {
    // Locks nest: the outermost one fills the description and inner ones get the same copy. A null
    // out still takes the lock.
    if (lockCount == 0) {
        if (pixels.empty()) return false;
        lockedDesc = ZQSurfaceDesc{2, width, height, pitch, reinterpret_cast<uint8_t*>(pixels.data())};
    }
    ++lockCount;
    if (out) *out = lockedDesc;
    return true;
}

bool ZQSDLScreen2D::Unlock() {
    // Clamped, since a negative count would make Lock skip filling the description and Present
    // refuse.
    lockCount = std::max(0, lockCount - 1);
    return true;
}

bool ZQSDLScreen2D::Clear() {
    ZQSurfaceDesc surface;
    if (!Lock(&surface)) return false;
    std::memset(surface.pixels, 0, static_cast<size_t>(surface.pitch) * static_cast<size_t>(surface.height));
    ResetDirtyRects();
    // ZQRect takes both horizontal edges first and then both vertical ones, unlike SDL_Rect's
    // corner and size.
    const ZQRect whole{0, surface.width, 0, surface.height};
    AddDirtyRect(&whole, false);
    Unlock();
    return true;
}

ZQFrameFit ZQSDLScreen2D::CurrentFit() const {
    int w = 0;
    int h = 0;
    // Asked afresh on each call, so a resize counts at once without any event being handled.
    if (display.window) SDL_GetWindowSizeInPixels(display.window, &w, &h);
    return ZQFrameFit::Of(width, height, w, h);
}

bool ZQSDLScreen2D::Prepare(SDL_Surface* surface) {
    if (surface->format->format != shownFormat) {
        const SDL_PixelFormat* format = surface->format;
        if (!scaler.SetFormat(format->BytesPerPixel,
                              [format](uint8_t r, uint8_t g, uint8_t b) { return SDL_MapRGB(format, r, g, b); })) {
            return false;
        }
        // Recorded only after success, so a refused format is tried again at the next Present.
        shownFormat = format->format;
    }
    const ZQFrameFit fit = ZQFrameFit::Of(width, height, surface->w, surface->h);
    if (!(fit == scaler.GetFit())) scaler.SetFit(fit);
    return true;
}

bool ZQSDLScreen2D::Present() {
    if (lockCount != 0 || !display.window) return false;
    SDL_Surface* surface = SDL_GetWindowSurface(display.window);
    // The fit is compared as well as the pointer, because a resized surface may come back at the
    // same address.
    const bool whole = surface != shownSurface || !surface ||
                       !(ZQFrameFit::Of(width, height, surface->w, surface->h) == scaler.GetFit());
    if (!surface || (whole && !Prepare(surface))) {
        // Shown whole once a surface can be had.
        shownSurface = nullptr;
        // The dirty areas can be dropped because the next successful Present covers the whole
        // frame.
        ResetDirtyRects();
        return false;
    }
    const ZQSurfaceDesc frame{2, width, height, pitch, reinterpret_cast<uint8_t*>(pixels.data())};
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    auto* target = static_cast<uint8_t*>(surface->pixels);
    // Each dirty rectangle yields at most one entry, so the list's capacity is enough.
    SDL_Rect shown[ZQDirtyRectList::kCapacity];
    int count = 0;
    if (whole) {
        // The bars lie outside the frame, so partial updates never need to repaint them.
        scaler.FillBars(target, surface->pitch);
        scaler.Convert(frame, ZQRect{0, width, 0, height}, target, surface->pitch);
    } else {
        for (const ZQRect& dirty : dirtyRects) {
            const ZQRect area = scaler.Convert(frame, dirty, target, surface->pitch);
            if (!area.IsEmpty()) shown[count++] = SDL_Rect{area.left, area.top, area.Width(), area.Height()};
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // One hand-over per frame, whatever the number of rectangles.
    if (whole) {
        // Remembered only once the window has taken it; after a failure the next Present sends the
        // whole frame again.
        if (SDL_UpdateWindowSurface(display.window) == 0) shownSurface = surface;
        ++windowUpdates;
    } else if (count > 0) {
        SDL_UpdateWindowSurfaceRects(display.window, shown, count);
        ++windowUpdates;
    }
    ResetDirtyRects();
    return true;
}

// SDL calls this while an event is being queued, so changing it in place changes what the event
// loop later reads. Only the absolute position is mapped; the relative motion fields keep the
// window's scale. SDL ignores a watch's return value.
int ZQSDLScreen2D::MapMouseEvent(void* self, SDL_Event* event) {
    auto* screen = static_cast<ZQSDLScreen2D*>(self);
    Sint32* x = nullptr;
    Sint32* y = nullptr;
    Uint32 windowId = 0;
    switch (event->type) {
        case SDL_MOUSEMOTION:
            x = &event->motion.x;
            y = &event->motion.y;
            windowId = event->motion.windowID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            x = &event->button.x;
            y = &event->button.y;
            windowId = event->button.windowID;
            break;
        default:
            return 1;
    }
    if (!screen->display.window || windowId != SDL_GetWindowID(screen->display.window)) return 1;
    const ZQPoint at = screen->CurrentFit().ToFrame(ZQPoint{*x, *y});
    *x = at.x;
    *y = at.y;
    return 1;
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
    // The base class has stored the wish by now; Create calls again once video is up.
    if (!videoReady) return;
    if (allow)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

void ZQSDLScreen2D::SetCursorPos(const ZQPoint* position) {
    if (!position || !display.window) return;
    const ZQPoint at = CurrentFit().ToWindow(*position);
    SDL_WarpMouseInWindow(display.window, at.x, at.y);
}

void ZQSDLScreen2D::GetCursorPos(ZQPoint* out) {
    if (!out) return;
    int x = 0;
    int y = 0;
    // MapMouseEvent alters events but not SDL's own mouse state, so this position is still in
    // window coordinates.
    SDL_GetMouseState(&x, &y);
    *out = display.window ? CurrentFit().ToFrame(ZQPoint{x, y}) : ZQPoint{x, y};
}
