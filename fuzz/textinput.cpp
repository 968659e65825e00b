// The UTF-8 text that SDL hands over as typed characters, translated to the
// game's Windows-1252 key events. Whatever the bytes, every plain ASCII byte
// arrives as itself and in order, and nothing else arrives as ASCII: a
// broken, overlong or surrogate sequence never turns into a control
// character or a letter nobody typed.
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/ZQInputEvent.h"
#include "engine/platform/ZQSDLEventTranslator.h"

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_TEXTINPUT;
    const size_t length = std::min(size, sizeof event.text.text - 1);
    std::memcpy(event.text.text, data, length);
    const std::string typed(event.text.text); // SDL's text ends at its first NUL

    ZQSDLEventTranslator translator;
    ZQEventQueue queue;
    translator.Translate(event, queue);
    CHECK(queue.Size() <= typed.size());

    std::string ascii;
    for (const char c : typed) {
        if (static_cast<unsigned char>(c) < 0x80)
            ascii += c;
    }
    std::string arrived;
    ZQInputEvent out;
    while (queue.Pop(&out)) {
        CHECK(out.type == ZQEvent_KeyDown);
        CHECK(out.value >= -128 && out.value <= 127 && out.value != 0);
        if (out.value > 0)
            arrived += char(out.value);
    }
    CHECK(arrived == ascii);
    return 0;
}
