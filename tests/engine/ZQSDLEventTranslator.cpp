/*
 * Tests the translation of SDL events into the engine's input events and, for window-level events,
 * into an action returned to the caller. Small builders make the SDL events, and tables pair a
 * sequence of them with the exact list of events expected in the queue. ExpectTranslation feeds
 * each sequence through one translator, because a result can depend on what came before: the last
 * pointer position and whether the left Alt is held. The final test works without a table, since
 * it looks at the returned actions as well as the queue.
 */
#include "engine/platform/ZQSDLEventTranslator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ZQInputEvent.h"

namespace {

// The scancode is the physical position and sym the layout's meaning; they are passed separately
// so that a case can make them disagree. The modifiers are not derived from earlier calls, so a
// key pressed while Alt is held needs KMOD_LALT passed in.
SDL_Event Key(bool down, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event Text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The copy is cut to the field's size and terminated. The event was zeroed first, so the bytes
    // after a short text are zero as well.
    SDL_strlcpy(event.text.text, utf8, sizeof(event.text.text));
    return event;
}

SDL_Event Motion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

// SDL counts the presses of one series in clicks: 1 for a single press, 2 for the second, and so
// on. The default position is the origin, where ExpectTranslation puts the pointer, so a click
// there needs no move before it.
SDL_Event Button(bool down, Uint8 button, Uint8 clicks, int x = 0, int y = 0) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event Wheel(int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL, int x = 0) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.x = x;
    event.wheel.y = y;
    event.wheel.direction = direction;
    return event;
}

// Window changes share one SDL event type and are told apart by this code. Its data fields stay
// zero, so a size change here carries no size.
SDL_Event Window(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

struct Expected {
    int32_t type;
    int32_t value;
};

// The output is the complete result, so an empty list means that the input must queue nothing.
struct Case {
    const char* name;
    std::vector<SDL_Event> input;
    std::vector<Expected> output;
};

// Mouse moves compare their packed coordinates through value.
int32_t Packed(int16_t x, int16_t y) { return ZQInputEvent::MouseMove(x, y).value; }

// A new translator and queue for each case keep a held Alt or a pointer position from leaking into
// the next one.
void ExpectTranslation(const Case& c) {
    SCOPED_TRACE(c.name);
    ZQSDLEventTranslator translator;
    ZQEventQueue queue;
    // Start every case from a known pointer position, away from the clicks.
    translator.Translate(Motion(0, 0), queue);
    // A move queued by the positioning above is no part of the case.
    queue.Clear();
    for (const SDL_Event& event : c.input) translator.Translate(event, queue);
    std::vector<Expected> got;
    ZQInputEvent event;
    while (queue.Pop(&event)) got.push_back({event.type, event.value});
    // This has to stop the function, because the loop below indexes both lists by the length of
    // one. It returns only from this helper, so the remaining cases of the table still run.
    ASSERT_EQ(got.size(), c.output.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].type, c.output[i].type) << "event " << i;
        EXPECT_EQ(got[i].value, c.output[i].value) << "event " << i;
    }
}

// A press may arrive through the key event or through the text input that follows it, but not
// through both, or one stroke would count twice. Keys with a code of their own, such as Escape and
// the arrows, go down with the key event; letters, and keypad digits under Num Lock, wait for the
// text. Insert has neither, so its press is silent. Releases come from the key event, as text
// input has no release.
TEST(ZQSDLEventTranslator, Keys) {
    // Typed characters and virtual keys are different numbers: pressing a gives 'a', 97, while its
    // release gives 'A', 65. Keypad 8 under Num Lock types '8', 56, and releases as VK_NUMPAD0 + 8
    // = 96 + 8 = 104. Navigation and function keys have codes from 256 up, outside the range of a
    // character; F1 is 268, so F10 is 268 + 9 = 277.
    const Case cases[] = {
        {"Escape types 27 and releases as 27",
         {Key(true, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), Key(false, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)},
         {{ZQEvent_KeyDown, 27}, {ZQEvent_KeyUp, 27}}},
        {"Enter and keypad Enter type 13",
         {Key(true, SDL_SCANCODE_RETURN, SDLK_RETURN), Key(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER),
          Key(false, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)},
         {{ZQEvent_KeyDown, 13}, {ZQEvent_KeyDown, 13}, {ZQEvent_KeyUp, 13}}},
        {"Backspace and Tab type 8 and 9",
         {Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), Key(true, SDL_SCANCODE_TAB, SDLK_TAB)},
         {{ZQEvent_KeyDown, 8}, {ZQEvent_KeyDown, 9}}},
        {"a held key types again on repeat",
         {Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, true)},
         {{ZQEvent_KeyDown, 8}, {ZQEvent_KeyDown, 8}}},
        {"Insert has no code and no character: only its release, as VK_INSERT",
         {Key(true, SDL_SCANCODE_INSERT, SDLK_INSERT), Key(false, SDL_SCANCODE_INSERT, SDLK_INSERT)},
         {{ZQEvent_KeyUp, 45}}},
        {"a letter types through text input and releases as its upper-case virtual key",
         {Key(true, SDL_SCANCODE_A, SDLK_a), Text("a"), Key(false, SDL_SCANCODE_A, SDLK_a)},
         {{ZQEvent_KeyDown, 'a'}, {ZQEvent_KeyUp, 'A'}}},
        {"letters follow the layout (the Q position on AZERTY is A)",
         {Key(false, SDL_SCANCODE_Q, SDLK_a)},
         {{ZQEvent_KeyUp, 'A'}}},
        {"the digit row releases as digits whatever it types",
         {Key(false, SDL_SCANCODE_2, SDLK_2), Key(false, SDL_SCANCODE_0, SDLK_0)},
         {{ZQEvent_KeyUp, '2'}, {ZQEvent_KeyUp, '0'}}},
        {"both shifts and both controls",
         {Key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Key(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT),
          Key(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL), Key(false, SDL_SCANCODE_LCTRL, SDLK_LCTRL)},
         {{ZQEvent_KeyDown, ZQKey_Shift}, {ZQEvent_KeyUp, ZQKey_Shift}, {ZQEvent_KeyDown, ZQKey_Control},
          {ZQEvent_KeyUp, ZQKey_Control}}},
        {"Pause keeps 19",
         {Key(true, SDL_SCANCODE_PAUSE, SDLK_PAUSE), Key(false, SDL_SCANCODE_PAUSE, SDLK_PAUSE)},
         {{ZQEvent_KeyDown, 19}, {ZQEvent_KeyUp, 19}}},
        {"navigation keys",
         {Key(true, SDL_SCANCODE_UP, SDLK_UP), Key(true, SDL_SCANCODE_DOWN, SDLK_DOWN),
          Key(true, SDL_SCANCODE_RIGHT, SDLK_RIGHT), Key(true, SDL_SCANCODE_LEFT, SDLK_LEFT),
          Key(true, SDL_SCANCODE_DELETE, SDLK_DELETE), Key(true, SDL_SCANCODE_HOME, SDLK_HOME),
          Key(true, SDL_SCANCODE_END, SDLK_END), Key(true, SDL_SCANCODE_PAGEUP, SDLK_PAGEUP),
          Key(false, SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN)},
         {{ZQEvent_KeyDown, 256}, {ZQEvent_KeyDown, 257}, {ZQEvent_KeyDown, 258}, {ZQEvent_KeyDown, 259},
          {ZQEvent_KeyDown, 263}, {ZQEvent_KeyDown, 264}, {ZQEvent_KeyDown, 265}, {ZQEvent_KeyDown, 266},
          {ZQEvent_KeyUp, 267}}},
        {"function keys F1, F10, F11, F12",
         {Key(true, SDL_SCANCODE_F1, SDLK_F1), Key(true, SDL_SCANCODE_F10, SDLK_F10),
          Key(true, SDL_SCANCODE_F11, SDLK_F11), Key(false, SDL_SCANCODE_F12, SDLK_F12)},
         {{ZQEvent_KeyDown, 268}, {ZQEvent_KeyDown, 277}, {ZQEvent_KeyDown, 278}, {ZQEvent_KeyUp, 279}}},
        {"keypad without Num Lock is navigation",
         {Key(true, SDL_SCANCODE_KP_8, SDLK_KP_8), Key(false, SDL_SCANCODE_KP_1, SDLK_KP_1),
          Key(false, SDL_SCANCODE_KP_5, SDLK_KP_5), Key(false, SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD)},
         {{ZQEvent_KeyDown, ZQKey_Up}, {ZQEvent_KeyUp, ZQKey_End}, {ZQEvent_KeyUp, 12}, {ZQEvent_KeyUp, ZQKey_Delete}}},
        {"keypad with Num Lock types digits and releases as VK_NUMPAD",
         {Key(true, SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), Text("8"), Key(false, SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM),
          Key(false, SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM)},
         {{ZQEvent_KeyDown, '8'}, {ZQEvent_KeyUp, 104}, {ZQEvent_KeyUp, 96}}},
        {"Alt and keys pressed with it are system keys",
         {Key(true, SDL_SCANCODE_LALT, SDLK_LALT), Key(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT),
          Key(false, SDL_SCANCODE_X, SDLK_x, KMOD_LALT), Key(false, SDL_SCANCODE_LALT, SDLK_LALT)},
         {}},
        {"Control with Alt is not a system key",
         {Key(false, SDL_SCANCODE_X, SDLK_x, KMOD_LCTRL | KMOD_LALT)},
         {{ZQEvent_KeyUp, 'X'}}},
        {"what the left Alt types is dropped until it is released",
         {Key(true, SDL_SCANCODE_LALT, SDLK_LALT), Text("f"), Key(false, SDL_SCANCODE_LALT, SDLK_LALT), Text("g")},
         {{ZQEvent_KeyDown, 'g'}}},
        {"a lost focus forgets a held left Alt",
         {Key(true, SDL_SCANCODE_LALT, SDLK_LALT), Window(SDL_WINDOWEVENT_FOCUS_LOST), Text("g")},
         {{ZQEvent_Deactivate, 0}, {ZQEvent_KeyDown, 'g'}}},
        {"AltGr (the right Alt) types",
         {Key(true, SDL_SCANCODE_RALT, SDLK_RALT), Key(true, SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), Text("@"),
          Key(false, SDL_SCANCODE_Q, SDLK_q, KMOD_RALT)},
         {{ZQEvent_KeyDown, '@'}, {ZQEvent_KeyUp, 'Q'}}},
        {"an unknown key gives nothing",
         {Key(true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN), Key(false, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN)},
         {}},
    };
    // The Alt cases rest on two signals. A key event carries its modifiers: the left Alt makes it
    // a system key, which queues nothing, but Control with it, or the right Alt instead, does not.
    // A text event has no modifiers, so the translator must remember the left Alt from press to
    // release: 'f' is dropped in between and 'g' arrives afterwards. When the focus is lost the
    // release may never be seen, so that has to clear the memory too, or typing would stay dead.
    for (const Case& c : cases) ExpectTranslation(c);
}

TEST(ZQSDLEventTranslator, TextArrivesAsSignExtendedWindows1252) {
    // Each character arrives as one Windows-1252 byte read as signed. The UTF-8 bytes C3 A9 are
    // U+00E9, byte 0xE9 or 233, and 233 - 256 = -23. Bytes from 0x80 up are therefore negative,
    // while ASCII keeps its value.
    const Case cases[] = {
        {"e acute 0xE9 arrives as -23", {Text("\xC3\xA9")}, {{ZQEvent_KeyDown, -23}}},
        {"euro sign is byte 0x80", {Text("\xE2\x82\xAC")}, {{ZQEvent_KeyDown, -128}}},
        {"y diaeresis 0xFF arrives as -1", {Text("\xC3\xBF")}, {{ZQEvent_KeyDown, -1}}},
        {"Y diaeresis U+0178 is byte 0x9F", {Text("\xC5\xB8")}, {{ZQEvent_KeyDown, static_cast<int8_t>(0x9F)}}},
        {"several characters in order", {Text("a\xC3\xA9Z")},
         {{ZQEvent_KeyDown, 'a'}, {ZQEvent_KeyDown, -23}, {ZQEvent_KeyDown, 'Z'}}},
        {"a character outside the code page is dropped", {Text("x\xE4\xB8\xADy")},
         {{ZQEvent_KeyDown, 'x'}, {ZQEvent_KeyDown, 'y'}}},
        {"a broken sequence is skipped, the rest kept", {Text("\xC3" "b\xA9")}, {{ZQEvent_KeyDown, 'b'}}},
        {"a truncated sequence at the end stops at the terminator", {Text("c\xE2\x82")}, {{ZQEvent_KeyDown, 'c'}}},
    };
    // In the broken sequence C3 is followed by 'b', which is no continuation byte, so only C3 may
    // be dropped and 'b' must be read afresh; the stray A9 then goes too. The truncated one lacks
    // its third byte, and the decoder must not step over the terminator to find it. The literal is
    // split before the b because b is a hex digit and would join the escape.
    for (const Case& c : cases) ExpectTranslation(c);
}

// Forms that decode to a value by arithmetic but are no character: each is
// dropped whole, and the character after it still arrives.
TEST(ZQSDLEventTranslator, OverlongFormsSurrogatesAndValuesPastTheLastAreRefused) {
    // C0 8D works out as 0x0D, the code of Enter, but that value fits in one byte, so the longer
    // form is invalid. Likewise ED A0 80 works out as the surrogate U+D800 and F4 90 80 80 as
    // U+110000, one past the last code point. The x behind each bad form shows that the skip does
    // not swallow the next character.
    const Case cases[] = {
        {"overlong CR in two bytes", {Text("\xC0\x8Dx")}, {{ZQEvent_KeyDown, 'x'}}},
        {"overlong NUL in two bytes", {Text("\xC0\x80x")}, {{ZQEvent_KeyDown, 'x'}}},
        {"overlong 0x7F in two bytes", {Text("\xC1\xBFx")}, {{ZQEvent_KeyDown, 'x'}}},
        {"overlong CR in three bytes", {Text("\xE0\x80\x8Dx")}, {{ZQEvent_KeyDown, 'x'}}},
        {"overlong e acute in three bytes", {Text("\xE0\x83\xA9x")}, {{ZQEvent_KeyDown, 'x'}}},
        {"overlong euro sign in four bytes", {Text("\xF0\x82\x82\xACx")}, {{ZQEvent_KeyDown, 'x'}}},
        {"first surrogate", {Text("\xED\xA0\x80x")}, {{ZQEvent_KeyDown, 'x'}}},
        {"last surrogate", {Text("\xED\xBF\xBFx")}, {{ZQEvent_KeyDown, 'x'}}},
        {"past U+10FFFF", {Text("\xF4\x90\x80\x80x")}, {{ZQEvent_KeyDown, 'x'}}},
        {"shortest two-byte form still arrives", {Text("\xC2\xA0")}, {{ZQEvent_KeyDown, static_cast<int8_t>(0xA0)}}},
        {"shortest three-byte form of a code-page character", {Text("\xE2\x80\x9A")},
         {{ZQEvent_KeyDown, static_cast<int8_t>(0x82)}}},
    };
    // The last two rows are valid and guard against a refusal that reaches too far: C2 A0 is
    // U+00A0 and arrives as 160 - 256 = -96; E2 80 9A is U+201A, byte 0x82, and arrives as 130 -
    // 256 = -126.
    for (const Case& c : cases) ExpectTranslation(c);
}

TEST(ZQSDLEventTranslator, Windows1252Table) {
    struct Row {
        uint32_t codePoint;
        bool mapped;
        uint8_t byte;
    };
    // U+0081 maps to its own byte, which no other character uses in this code page. U+0080 and
    // U+009F are refused because bytes 0x80 and 0x9F already stand for the euro sign and Y
    // diaeresis; passing them through would give two characters the same byte.
    const Row rows[] = {
        {0x41, true, 0x41},     {0x20AC, true, 0x80}, {0x0081, true, 0x81}, {0x201A, true, 0x82},
        {0x2122, true, 0x99},   {0x0178, true, 0x9F}, {0x00A0, true, 0xA0}, {0x00FF, true, 0xFF},
        {0x0080, false, 0},     {0x009F, false, 0},   {0x0100, false, 0},   {0x1F600, false, 0},
    };
    for (const Row& row : rows) {
        uint8_t byte = 0;
        EXPECT_EQ(ZQSDLEventTranslator::ToWindows1252(row.codePoint, &byte), row.mapped) << std::hex << row.codePoint;
        // On a refusal only the return value is checked, not what the output byte holds.
        if (row.mapped) {
            EXPECT_EQ(byte, row.byte) << std::hex << row.codePoint;
        }
    }
}

// Button events carry no position, so a reader of the queue knows the pointer only from the moves.
// A release at 30, 40 after a last move to 10, 10 must therefore queue a move first, or it would
// count at the old place. Leaving the window changes the remembered position as well, which is why
// a click back at 10, 10 sends that move again.
TEST(ZQSDLEventTranslator, Mouse) {
    // For a press the click count picks the event: on the left button 1 and 3 give LeftDown and 2
    // gives LeftDoubleClick, while on the right button 2 gives nothing. Releases are queued
    // whatever the count.
    const Case cases[] = {
        {"a move carries both coordinates", {Motion(100, 200)}, {{ZQEvent_MouseMove, Packed(100, 200)}}},
        {"negative coordinates stay signed", {Motion(-5, 479)}, {{ZQEvent_MouseMove, Packed(-5, 479)}}},
        {"left click, then a second click is a double click, a third a plain click",
         {Button(true, SDL_BUTTON_LEFT, 1), Button(false, SDL_BUTTON_LEFT, 1), Button(true, SDL_BUTTON_LEFT, 2),
          Button(false, SDL_BUTTON_LEFT, 2), Button(true, SDL_BUTTON_LEFT, 3)},
         {{ZQEvent_LeftDown, 0}, {ZQEvent_LeftUp, 0}, {ZQEvent_LeftDoubleClick, 0}, {ZQEvent_LeftUp, 0},
          {ZQEvent_LeftDown, 0}}},
        {"the right button's second click gives no press, only its release",
         {Button(true, SDL_BUTTON_RIGHT, 1), Button(false, SDL_BUTTON_RIGHT, 1), Button(true, SDL_BUTTON_RIGHT, 2),
          Button(false, SDL_BUTTON_RIGHT, 2)},
         {{ZQEvent_RightDown, 0}, {ZQEvent_RightUp, 0}, {ZQEvent_RightUp, 0}}},
        {"middle button",
         {Button(true, SDL_BUTTON_MIDDLE, 1), Button(false, SDL_BUTTON_MIDDLE, 1)},
         {{ZQEvent_MiddleDown, 0}, {ZQEvent_MiddleUp, 0}}},
        {"extra buttons give nothing", {Button(true, SDL_BUTTON_X1, 1), Button(false, SDL_BUTTON_X2, 1)}, {}},
        {"a click away from the last move is preceded by a move there",
         {Motion(10, 10), Button(true, SDL_BUTTON_LEFT, 1, 10, 10), Button(false, SDL_BUTTON_LEFT, 1, 30, 40)},
         {{ZQEvent_MouseMove, Packed(10, 10)}, {ZQEvent_LeftDown, 0}, {ZQEvent_MouseMove, Packed(30, 40)},
          {ZQEvent_LeftUp, 0}}},
        {"leaving the window moves the pointer off the screen, so nothing is hovered and no cursor drawn",
         {Motion(10, 10), Window(SDL_WINDOWEVENT_LEAVE), Button(true, SDL_BUTTON_LEFT, 1, 10, 10)},
         {{ZQEvent_MouseMove, Packed(10, 10)},
          {ZQEvent_MouseMove, Packed(ZQSDLEventTranslator::kPointerAwayX, ZQSDLEventTranslator::kPointerAwayY)},
          {ZQEvent_MouseMove, Packed(10, 10)},
          {ZQEvent_LeftDown, 0}}},
        {"wheel away from the user is +120, toward it 65416 (-120 in 16 bits)",
         {Wheel(1), Wheel(-1), Wheel(2)},
         {{ZQEvent_Wheel, 120}, {ZQEvent_Wheel, 65416}, {ZQEvent_Wheel, 240}}},
        {"a flipped wheel is turned back", {Wheel(1, SDL_MOUSEWHEEL_FLIPPED)}, {{ZQEvent_Wheel, 65416}}},
        {"the horizontal wheel gives nothing", {Wheel(0, SDL_MOUSEWHEEL_NORMAL, 3)}, {}},
    };
    // One wheel step is 120, stored as an unsigned 16-bit number: -120 + 65536 = 65416. Two steps
    // in one SDL event stay one event of 240. In the flipped direction SDL reports y with the
    // opposite sign, so y = 1 there counts as -1.
    for (const Case& c : cases) ExpectTranslation(c);

    // This is the reading side of the same encoding: the stored 65416 must come back as -120, or a
    // turn toward the user would look like a very large one away.
    ZQInputEvent towardUser(ZQEvent_Wheel, 65416);
    EXPECT_EQ(towardUser.WheelDelta(), -120);
}

TEST(ZQSDLEventTranslator, WindowEventsAndActions) {
    ZQSDLEventTranslator translator;
    ZQEventQueue queue;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(translator.Translate(quit, queue), ZQPlatformAction::Quit);
    EXPECT_EQ(translator.Translate(Window(SDL_WINDOWEVENT_CLOSE), queue), ZQPlatformAction::Quit);
    EXPECT_EQ(translator.Translate(Window(SDL_WINDOWEVENT_EXPOSED), queue), ZQPlatformAction::Redraw);
    EXPECT_EQ(translator.Translate(Window(SDL_WINDOWEVENT_SIZE_CHANGED), queue), ZQPlatformAction::Redraw);
    SDL_Event reset{};
    reset.type = SDL_RENDER_TARGETS_RESET;
    EXPECT_EQ(translator.Translate(reset, queue), ZQPlatformAction::Redraw);
    // Quitting and redrawing reach the caller through the return value alone. Checking the queue
    // here also ensures that the pops below see only the focus events.
    EXPECT_TRUE(queue.IsEmpty());

    // Focus changes work the other way round: they are queued as input and ask for no action. A
    // moved window does neither.
    EXPECT_EQ(translator.Translate(Window(SDL_WINDOWEVENT_FOCUS_LOST), queue), ZQPlatformAction::None);
    EXPECT_EQ(translator.Translate(Window(SDL_WINDOWEVENT_FOCUS_GAINED), queue), ZQPlatformAction::None);
    EXPECT_EQ(translator.Translate(Window(SDL_WINDOWEVENT_MOVED), queue), ZQPlatformAction::None);
    ZQInputEvent event;
    ASSERT_TRUE(queue.Pop(&event));
    EXPECT_EQ(event.type, ZQEvent_Deactivate);
    ASSERT_TRUE(queue.Pop(&event));
    EXPECT_EQ(event.type, ZQEvent_Activate);
    // Three calls leave two events, so the move of the window queued nothing.
    EXPECT_TRUE(queue.IsEmpty());
}

}  // namespace
