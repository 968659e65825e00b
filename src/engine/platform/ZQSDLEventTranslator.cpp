#include "engine/platform/ZQSDLEventTranslator.h"

#include <array>
#include <utility>

#include "engine/core/ZQInputEvent.h"

namespace {

// Windows virtual-key codes the key releases report.
constexpr int32_t kVkBack = 8, kVkTab = 9, kVkClear = 12, kVkReturn = 13, kVkShift = 16,
                  kVkControl = 17, kVkMenu = 18, kVkPause = 19, kVkCapital = 20, kVkEscape = 27,
                  kVkSpace = 32, kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36, kVkLeft = 37,
                  kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkSnapshot = 44, kVkInsert = 45,
                  kVkDelete = 46, kVkLWin = 91, kVkRWin = 92, kVkApps = 93, kVkNumpad0 = 96,
                  kVkMultiply = 106, kVkAdd = 107, kVkSubtract = 109, kVkDecimal = 110, kVkDivide = 111,
                  kVkF1 = 112, kVkF12 = 123, kVkF13 = 124, kVkNumLock = 144,
                  kVkScroll = 145;

// Keys whose virtual-key code does not depend on the keyboard layout.
constexpr std::pair<SDL_Scancode, int32_t> kScancodeKeys[] = {
    {SDL_SCANCODE_RETURN, kVkReturn},     {SDL_SCANCODE_ESCAPE, kVkEscape},
    {SDL_SCANCODE_BACKSPACE, kVkBack},    {SDL_SCANCODE_TAB, kVkTab},
    {SDL_SCANCODE_SPACE, kVkSpace},       {SDL_SCANCODE_MINUS, 189},
    {SDL_SCANCODE_EQUALS, 187},           {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_RIGHTBRACKET, 221},     {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_NONUSHASH, 220},        {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_APOSTROPHE, 222},       {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_COMMA, 188},            {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},            {SDL_SCANCODE_NONUSBACKSLASH, 226},
    {SDL_SCANCODE_CAPSLOCK, kVkCapital},  {SDL_SCANCODE_PRINTSCREEN, kVkSnapshot},
    {SDL_SCANCODE_SCROLLLOCK, kVkScroll}, {SDL_SCANCODE_PAUSE, kVkPause},
    {SDL_SCANCODE_INSERT, kVkInsert},     {SDL_SCANCODE_HOME, kVkHome},
    {SDL_SCANCODE_PAGEUP, kVkPrior},      {SDL_SCANCODE_DELETE, kVkDelete},
    {SDL_SCANCODE_END, kVkEnd},           {SDL_SCANCODE_PAGEDOWN, kVkNext},
    {SDL_SCANCODE_RIGHT, kVkRight},       {SDL_SCANCODE_LEFT, kVkLeft},
    {SDL_SCANCODE_DOWN, kVkDown},         {SDL_SCANCODE_UP, kVkUp},
    {SDL_SCANCODE_NUMLOCKCLEAR, kVkNumLock}, {SDL_SCANCODE_KP_DIVIDE, kVkDivide},
    {SDL_SCANCODE_KP_MULTIPLY, kVkMultiply}, {SDL_SCANCODE_KP_MINUS, kVkSubtract},
    {SDL_SCANCODE_KP_PLUS, kVkAdd},       {SDL_SCANCODE_KP_ENTER, kVkReturn},
    {SDL_SCANCODE_APPLICATION, kVkApps},  {SDL_SCANCODE_LCTRL, kVkControl},
    {SDL_SCANCODE_RCTRL, kVkControl},     {SDL_SCANCODE_LSHIFT, kVkShift},
    {SDL_SCANCODE_RSHIFT, kVkShift},      {SDL_SCANCODE_LALT, kVkMenu},
    {SDL_SCANCODE_RALT, kVkMenu},         {SDL_SCANCODE_LGUI, kVkLWin},
    {SDL_SCANCODE_RGUI, kVkRWin},
};

// The keypad's digits and point: with Num Lock off they are the navigation
// keys they are labelled with, as on the system the key codes come from.
constexpr std::array<int32_t, 11> kKeypadNavigation = {
    kVkEnd, kVkDown, kVkNext, kVkLeft, kVkClear, kVkRight, kVkHome, kVkUp, kVkPrior, kVkInsert, kVkDelete,
};

// Virtual keys with an engine code; every other key keeps its virtual-key
// code (and gives no key down).
constexpr std::pair<int32_t, int32_t> kEngineKeys[] = {
    {kVkShift, ZQKey_Shift},   {kVkControl, ZQKey_Control}, {kVkPause, ZQKey_Pause},
    {kVkPrior, ZQKey_PageUp},  {kVkNext, ZQKey_PageDown},   {kVkEnd, ZQKey_End},
    {kVkHome, ZQKey_Home},     {kVkLeft, ZQKey_Left},       {kVkUp, ZQKey_Up},
    {kVkRight, ZQKey_Right},   {kVkDown, ZQKey_Down},       {kVkDelete, ZQKey_Delete},
};

// Windows-1252 bytes 0x80..0x9F. The five bytes without a character stand for
// the C1 control of the same number, as the system's own conversion has it.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int32_t KeypadKey(SDL_Scancode scancode, bool numLock) {
    int index;
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        index = scancode - SDL_SCANCODE_KP_1;
        if (numLock) return kVkNumpad0 + 1 + index;
    } else if (scancode == SDL_SCANCODE_KP_0) {
        index = 9;
        if (numLock) return kVkNumpad0;
    } else if (scancode == SDL_SCANCODE_KP_PERIOD) {
        index = 10;
        if (numLock) return kVkDecimal;
    } else {
        return 0;
    }
    return kKeypadNavigation[index];
}

// Decodes one UTF-8 sequence at text; returns its length (at least 1, so a
// broken sequence is skipped byte by byte) and sets codePoint, or ~0 when
// the sequence is broken or not a character: an overlong form (C0 8D would
// otherwise arrive as a carriage return), a surrogate, or a value past
// U+10FFFF. Such a sequence is skipped whole.
int DecodeUtf8(const unsigned char* text, uint32_t* codePoint) {
    const unsigned char lead = text[0];
    int length;
    uint32_t value;
    uint32_t smallest;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        *codePoint = ~0u;
        return 1;
    }
    for (int i = 1; i < length; ++i) {
        // The terminating NUL fails this test, so the read stops inside the text.
        if ((text[i] & 0xC0) != 0x80) {
            *codePoint = ~0u;
            return i;
        }
        value = (value << 6) | (text[i] & 0x3F);
    }
    const bool character = value >= smallest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    *codePoint = character ? value : ~0u;
    return length;
}

bool IsAltKey(const SDL_Keysym& key) {
    return key.scancode == SDL_SCANCODE_LALT || key.scancode == SDL_SCANCODE_RALT;
}

// The right Alt is AltGr on many layouts, a way of typing, not a system key.
bool IsSystemKey(const SDL_Keysym& key) {
    return IsAltKey(key) || ((key.mod & KMOD_LALT) && !(key.mod & KMOD_CTRL));
}

}  // namespace

int32_t ZQSDLEventTranslator::VirtualKeyCode(const SDL_Keysym& key) {
    // Letters follow the layout, as their virtual keys do; a layout whose
    // letter keys are not Latin reports the key's position instead.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return 'A' + (key.sym - SDLK_a);
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
        return 'A' + (key.scancode - SDL_SCANCODE_A);
    }
    // The digit row reports digits on every layout.
    if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_9) {
        return '1' + (key.scancode - SDL_SCANCODE_1);
    }
    if (key.scancode == SDL_SCANCODE_0) return '0';
    if (key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12) {
        return kVkF1 + (key.scancode - SDL_SCANCODE_F1);
    }
    if (key.scancode >= SDL_SCANCODE_F13 && key.scancode <= SDL_SCANCODE_F24) {
        return kVkF13 + (key.scancode - SDL_SCANCODE_F13);
    }
    if (int32_t keypad = KeypadKey(key.scancode, (key.mod & KMOD_NUM) != 0)) return keypad;
    for (const auto& [scancode, vk] : kScancodeKeys) {
        if (scancode == key.scancode) return vk;
    }
    return 0;
}

int32_t ZQSDLEventTranslator::EngineKeyCode(const SDL_Keysym& key) {
    const int32_t vk = VirtualKeyCode(key);
    if (vk >= kVkF1 && vk <= kVkF12) return ZQKey_F1 + (vk - kVkF1);
    for (const auto& [virtualKey, engine] : kEngineKeys) {
        if (virtualKey == vk) return engine;
    }
    return 0;
}

int32_t ZQSDLEventTranslator::KeyCharacter(const SDL_Keysym& key) {
    switch (VirtualKeyCode(key)) {
        case kVkEscape: return kVkEscape;
        case kVkReturn: return kVkReturn;
        case kVkBack: return kVkBack;
        case kVkTab: return kVkTab;
        default: return 0;
    }
}

bool ZQSDLEventTranslator::ToWindows1252(uint32_t codePoint, uint8_t* out) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        *out = static_cast<uint8_t>(codePoint);
        return true;
    }
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == codePoint) {
            *out = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

ZQPlatformAction ZQSDLEventTranslator::Translate(const SDL_Event& event, ZQEventQueue& queue) {
    switch (event.type) {
        case SDL_QUIT:
            return ZQPlatformAction::Quit;
        case SDL_WINDOWEVENT:
            return TranslateWindow(event.window, queue);
        case SDL_RENDER_TARGETS_RESET:
            return ZQPlatformAction::Redraw;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(event.key, event.type == SDL_KEYDOWN, queue);
            break;
        case SDL_TEXTINPUT:
            TranslateText(event.text.text, queue);
            break;
        case SDL_MOUSEMOTION:
            MoveMouse(event.motion.x, event.motion.y, queue);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateButton(event.button, event.type == SDL_MOUSEBUTTONDOWN, queue);
            break;
        case SDL_MOUSEWHEEL:
            TranslateWheel(event.wheel, queue);
            break;
        default:
            break;
    }
    return ZQPlatformAction::None;
}

void ZQSDLEventTranslator::TranslateKey(const SDL_KeyboardEvent& key, bool down, ZQEventQueue& queue) {
    if (key.keysym.scancode == SDL_SCANCODE_LALT) leftAltHeld = down;
    if (IsSystemKey(key.keysym)) return;
    const int32_t engine = EngineKeyCode(key.keysym);
    if (down) {
        // A held key repeats, both as a key and as the character it types.
        if (engine) queue.Push(ZQInputEvent(ZQEvent_KeyDown, engine));
        if (int32_t character = KeyCharacter(key.keysym)) queue.Push(ZQInputEvent(ZQEvent_KeyDown, character));
        return;
    }
    const int32_t code = engine ? engine : VirtualKeyCode(key.keysym);
    if (code) queue.Push(ZQInputEvent(ZQEvent_KeyUp, code));
}

void ZQSDLEventTranslator::TranslateText(const char* utf8, ZQEventQueue& queue) {
    // What Alt types is a menu shortcut, not text.
    if (leftAltHeld) return;
    const auto* text = reinterpret_cast<const unsigned char*>(utf8);
    while (*text) {
        uint32_t codePoint;
        text += DecodeUtf8(text, &codePoint);
        uint8_t byte;
        // A character the code page lacks is dropped rather than replaced,
        // so that no name or chat line gets a character nobody typed.
        if (!ToWindows1252(codePoint, &byte)) continue;
        queue.Push(ZQInputEvent(ZQEvent_KeyDown, static_cast<int8_t>(byte)));
    }
}

void ZQSDLEventTranslator::MoveMouse(int32_t x, int32_t y, ZQEventQueue& queue) {
    lastX = static_cast<int16_t>(x);
    lastY = static_cast<int16_t>(y);
    havePosition = true;
    queue.Push(ZQInputEvent::MouseMove(lastX, lastY));
}

void ZQSDLEventTranslator::TranslateButton(const SDL_MouseButtonEvent& button, bool down, ZQEventQueue& queue) {
    int32_t type;
    switch (button.button) {
        case SDL_BUTTON_LEFT:
            type = !down ? ZQEvent_LeftUp : (button.clicks % 2 == 0 ? ZQEvent_LeftDoubleClick : ZQEvent_LeftDown);
            break;
        case SDL_BUTTON_RIGHT:
            if (down && button.clicks % 2 == 0) return;
            type = down ? ZQEvent_RightDown : ZQEvent_RightUp;
            break;
        case SDL_BUTTON_MIDDLE:
            if (down && button.clicks % 2 == 0) return;
            type = down ? ZQEvent_MiddleDown : ZQEvent_MiddleUp;
            break;
        default:
            return;
    }
    if (!havePosition || button.x != lastX || button.y != lastY) MoveMouse(button.x, button.y, queue);
    queue.Push(ZQInputEvent(type, 0));
}

void ZQSDLEventTranslator::TranslateWheel(const SDL_MouseWheelEvent& wheel, ZQEventQueue& queue) {
    // Only the vertical wheel: a horizontal one reports nothing.
    if (wheel.y == 0) return;
    int64_t delta = int64_t{wheel.y} * 120;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
    // The delta travels in the low 16 bits, zero-extended.
    queue.Push(ZQInputEvent(ZQEvent_Wheel, static_cast<uint16_t>(delta)));
}

ZQPlatformAction ZQSDLEventTranslator::TranslateWindow(const SDL_WindowEvent& window, ZQEventQueue& queue) {
    switch (window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            queue.Push(ZQInputEvent(ZQEvent_Activate, 0));
            return ZQPlatformAction::None;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The Alt of an Alt+Tab is released in another window.
            leftAltHeld = false;
            queue.Push(ZQInputEvent(ZQEvent_Deactivate, 0));
            return ZQPlatformAction::None;
        case SDL_WINDOWEVENT_LEAVE:
            MoveMouse(kPointerAwayX, kPointerAwayY, queue);
            return ZQPlatformAction::None;
        case SDL_WINDOWEVENT_CLOSE:
            return ZQPlatformAction::Quit;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Not every window system follows a new size with an exposure.
            return ZQPlatformAction::Redraw;
        default:
            return ZQPlatformAction::None;
    }
}
