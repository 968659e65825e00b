#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ZQFrameScaler.h"
#include "engine/render/ZQScreen2D.h"

class ZQImageStore;
struct SDL_Surface;
struct SDL_Window;
union SDL_Event;

// The program's one real display: the software renderer draws into a 16-bit
// 5-5-5 surface in memory, and Present converts only the frame's dirty
// rectangles into the window's own surface, in its own pixel format, and
// hands just those rectangles to the window system (under X, shared memory
// without any GL). A window of another size shows the frame scaled by one
// factor, letterboxed, with nearest sampling; mouse positions in events are
// mapped back to the frame's pixels. The window is framed and resizable, or
// covers the desktop in full screen.
//
// The pixel format is 5-5-5 from construction on and never changes, so a
// re-creation (a full-screen toggle) rebuilds only the window and keeps
// every image: the loader thread may be converting images meanwhile, and
// nothing it reads changes under it. The new window is made before the old
// one goes, so a failed re-creation leaves the old one.
// Main thread only.
class ZQSDLScreen2D : public ZQScreen2D {
public:
    explicit ZQSDLScreen2D(ZQGame* game);
    ~ZQSDLScreen2D() override;

    // Only 16 bits per pixel. Re-creating keeps every image handle. False
    // while locked, for a null mode or when the window cannot be made (a
    // window already open then stays as it was).
    bool Create(ZQScreenMode* mode, const std::string& title) override;
    // Frees every image and closes the window.
    bool Destroy() override;
    // Takes the window off the desktop at once, for a shutdown that still
    // has to wait for the loader.
    void Hide();
    // Shows the dirty rectangles and empties the list; false while locked or
    // without a window. Nothing reaches the window when nothing is dirty;
    // a new window surface (a new window, a new size) gets the whole frame.
    bool Present() override;
    bool Clear() override;
    // Only in full screen: minimise, or restore.
    bool Minimize(bool minimize) override;
    void SetHighPriority(bool high) override;
    // Acts only on a change, so repeated calls never drift.
    bool ShowCursor(bool show) override;
    // Through SDL; a wish made before the window exists holds from its
    // creation on.
    void AllowScreenSaver(bool allow) override;
    // In screen pixels, whatever the window's scale.
    void SetCursorPos(const ZQPoint* position) override;
    void GetCursorPos(ZQPoint* out) override;

    bool Lock(ZQSurfaceDesc* out) override;
    bool Unlock() override;

    SDL_Window* GetWindow() const { return display.window; }
    // How many times the window was handed new pixels.
    uint64_t GetWindowUpdateCount() const { return windowUpdates; }
    // Where the frame lies in the window as it is now.
    ZQFrameFit CurrentFit() const;

protected:
    // What one window needs to show the frame.
    struct Display {
        SDL_Window* window = nullptr;
    };
    // Fills out; false when any part could not be made (what was made is
    // in out, for CloseDisplay).
    virtual bool OpenDisplay(const ZQScreenMode& mode, const std::string& windowTitle, Display* out);
    static void CloseDisplay(Display& target);

private:
    // Rewrites mouse positions of the window's events into frame pixels.
    static int MapMouseEvent(void* self, SDL_Event* event);
    // Makes the scaler ready for the surface; false when it cannot show it.
    bool Prepare(SDL_Surface* surface);

    std::unique_ptr<ZQImageStore> imageStore;
    bool videoReady = false;
    bool watchingEvents = false;
    Display display;
    ZQFrameScaler scaler;
    // The window surface the scaler was made for, and its pixel format; a
    // different one gets the whole frame.
    SDL_Surface* shownSurface = nullptr;
    uint32_t shownFormat = 0;
    uint64_t windowUpdates = 0;
    std::vector<uint16_t> pixels;
    int32_t pitch = 0;
    ZQSurfaceDesc lockedDesc;
};
