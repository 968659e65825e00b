#include "engine/core/ZQInputEvent.h"

ZQEventQueue& GetEventQueue() {
    // Built on first use, so that it exists before any static initialiser
    // that might push to it.
    static ZQEventQueue queue;
    return queue;
}
