#include "lobby/ZQLobby.h"

// Stand-in: without a room the log has nowhere to go.
void ZQLobby::Log(const char*, ...) {}
