#pragma once
#include <SDL.h>

#include <cstdint>

class ZQEventQueue;

// What the main loop must do for an SDL event besides queuing input.
enum class ZQPlatformAction {
    None,
    Quit,    // the window was closed or the process was asked to end
    Redraw,  // the window's contents were lost: mark everything dirty
};

// Turns SDL events into the engine's input events, the same ones, with the
// same key codes, that the game's scenes were written against:
// - characters arrive as key downs carrying the Windows-1252 byte,
//   sign-extended, from text input; Escape, Enter, Backspace and Tab arrive
//   the same way from their keys;
// - the navigation keys, Shift, Control, Pause and F1..F12 have engine codes
//   (key down and up); any other key's release carries its virtual-key code
//   and its press nothing;
// - keys pressed with the left Alt (and not Control) are system keys and give
//   nothing, nor does what they type; the Alt keys themselves give nothing;
// - every second left click of a run is a double click; the second click of
//   the right or middle button gives nothing;
// - wheel steps are 120 each;
// - the pointer leaving the window is a move off the screen.
class ZQSDLEventTranslator {
public:
    // Where the pointer is reported once it leaves the window: far enough
    // off the screen that no element is under it and the drawn cursor,
    // hot spot and all, lies wholly outside.
    static constexpr int16_t kPointerAwayX = -256;
    static constexpr int16_t kPointerAwayY = -256;

    ZQPlatformAction Translate(const SDL_Event& event, ZQEventQueue& queue);

    // The engine code of a key with one, else 0.
    static int32_t EngineKeyCode(const SDL_Keysym& key);
    // The virtual-key code a key's release reports, 0 for keys without one.
    static int32_t VirtualKeyCode(const SDL_Keysym& key);
    // The character a key types through its key rather than through text
    // input (Escape, Enter, Backspace, Tab), else 0.
    static int32_t KeyCharacter(const SDL_Keysym& key);
    // The Windows-1252 byte of a code point; false when it has none.
    static bool ToWindows1252(uint32_t codePoint, uint8_t* out);

private:
    void TranslateKey(const SDL_KeyboardEvent& key, bool down, ZQEventQueue& queue);
    void TranslateText(const char* utf8, ZQEventQueue& queue);
    void TranslateButton(const SDL_MouseButtonEvent& button, bool down, ZQEventQueue& queue);
    void TranslateWheel(const SDL_MouseWheelEvent& wheel, ZQEventQueue& queue);
    void MoveMouse(int32_t x, int32_t y, ZQEventQueue& queue);
    ZQPlatformAction TranslateWindow(const SDL_WindowEvent& window, ZQEventQueue& queue);

    // The position of the last mouse move queued, so that a click somewhere
    // else is preceded by a move there (buttons carry no position).
    bool havePosition = false;
    bool leftAltHeld = false;
    int16_t lastX = 0;
    int16_t lastY = 0;
};
