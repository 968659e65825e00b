#pragma once
#include <netinet/in.h>

// The out-of-band query that game rooms answer with their details; the
// answers reach the open game-room list through the lobby callback. Both
// need the published lobby callback and its connection manager: false
// without them.
bool SendFindLobbyQuery(const sockaddr_in& to);
// To the lobby callback's broadcast address at its lobby port.
bool BroadcastFindLobbyQuery();
// The port the lobby callback's connection manager listens on now, 0
// without one: where the answers to a query sent now come back.
uint16_t FindLobbyQueryPort();
