#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

// Event types of the engine's input record. The numbers are fixed: scenes
// and recorded input compare against them.
enum ZQEventType : int32_t {
    ZQEvent_Tick = 1,             // value: elapsed time in tenths of a millisecond
    ZQEvent_MouseMove = 2,        // x, y: position in 640 x 480 screen pixels
    ZQEvent_LeftDown = 3,
    ZQEvent_LeftUp = 4,
    ZQEvent_RightDown = 5,
    ZQEvent_RightUp = 6,
    ZQEvent_MiddleDown = 7,
    ZQEvent_MiddleUp = 8,
    ZQEvent_KeyDown = 9,          // value: engine key code, or a character
    ZQEvent_KeyUp = 10,           // value: engine key code, else the virtual-key code
    ZQEvent_Deactivate = 11,
    ZQEvent_Activate = 12,
    ZQEvent_Wheel = 13,           // low 16 bits of value: signed delta, 120 per step
    ZQEvent_LeftDoubleClick = 14,
};

// Engine key codes. Codes below 256 are characters (key down) or virtual-key
// codes (key up of a key without an engine code); 262 is not used.
enum ZQKey : int32_t {
    ZQKey_Pause = 19,
    ZQKey_Up = 256,
    ZQKey_Down = 257,
    ZQKey_Right = 258,
    ZQKey_Left = 259,
    ZQKey_Control = 260,
    ZQKey_Shift = 261,
    ZQKey_Delete = 263,
    ZQKey_Home = 264,
    ZQKey_End = 265,
    ZQKey_PageUp = 266,
    ZQKey_PageDown = 267,
    ZQKey_F1 = 268,
    ZQKey_F12 = 279,
};

// The engine's only input record: 8 bytes, a type and either a 32-bit value
// or two signed 16-bit mouse coordinates in the same place.
struct ZQInputEvent {
    int32_t type = 0;
    union {
        int32_t value;
        struct {
            int16_t x;
            int16_t y;
        } pos;
    };

    ZQInputEvent() : value(0) {}
    ZQInputEvent(int32_t eventType, int32_t eventValue) : type(eventType), value(eventValue) {}

    static ZQInputEvent MouseMove(int16_t x, int16_t y) {
        ZQInputEvent event(ZQEvent_MouseMove, 0);
        event.pos.x = x;
        event.pos.y = y;
        return event;
    }
    // The wheel delta as consumers read it: the low 16 bits, signed.
    int16_t WheelDelta() const { return static_cast<int16_t>(value & 0xFFFF); }
};
static_assert(sizeof(ZQInputEvent) == 8);

// First in, first out: the platform layer and the main loop push at the back,
// the game pops everything from the front once per frame. Main thread only.
class ZQEventQueue {
public:
    void Push(const ZQInputEvent& event) { events.push_back(event); }
    // False when empty.
    bool Pop(ZQInputEvent* out) {
        if (events.empty()) return false;
        *out = events.front();
        events.pop_front();
        return true;
    }
    bool IsEmpty() const { return events.empty(); }
    size_t Size() const { return events.size(); }
    void Clear() { events.clear(); }

private:
    std::deque<ZQInputEvent> events;
};

// The process-wide queue that the main loop fills and the game drains.
ZQEventQueue& GetEventQueue();
