#pragma once

// Stand-in for the lobby service's game room. Offline there is no room: the
// log goes nowhere and callers check HasRoom first. The lobby subsystem
// replaces it.
class ZQLobby {
public:
    // The room this program hosts or has joined; none offline.
    static ZQLobby* Current() { return nullptr; }
    static bool HasRoom() { return Current() != nullptr; }
    // A time-stamped line in the room log (outside text through "%s").
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
