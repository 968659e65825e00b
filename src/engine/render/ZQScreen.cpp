#include "engine/render/ZQScreen.h"

bool ZQScreen::ToggleFullScreen() {
    ZQScreenMode mode;
    mode.width = width;
    mode.height = height;
    mode.format.bitsPerPixel = pixelFormat.bitsPerPixel;
    const uint8_t requested = fullScreen ? 0 : 1;
    mode.fullScreen = requested;
    // Create may replace the title it is given a reference to.
    const std::string currentTitle = title;
    const bool recreated = Create(&mode, currentTitle);
    return recreated && fullScreen == requested;
}
