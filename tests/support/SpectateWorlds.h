// The programs of the spectating tests: the connections they know, and a
// player's program that hosts a match in a room it is a member of.
#pragma once

#include <arpa/inet.h>

#include <cstdint>

#include "support/SeatedRoom.h"

namespace SpectateWorlds {

constexpr int32_t kHost = 3, kOpponent = 4, kViewer = 6, kMal = 7, kStranger = 9, kLink = 2;

inline uint32_t Ip(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// A player's program: a member of the room on its link.
inline void BeMember(RoomWorld& w)
{
    w.lobby.mode = ZQLobbyCallback::kClient;
    w.room.serverMode = false;
    w.lobby.serverLink = kLink;
    w.lobby.connected.insert(kLink);
}

// A player's program: Hana's match against Rex, on his own link, is hosted
// here; Vic, a member with no link to it yet, may ask to watch.
struct HostingProgram : RoomWorld {
    HostingProgram()
    {
        BeMember(*this);
        hana = Seat("Hana", ZQLobbyCallback::kOwnClient);
        rex = Seat("Rex", kOpponent);
        vic = Seat("Vic", ZQLobbyPlayer::kNoClient);
        game = Host(hana);
        game->opponentPlayer = rex;
        game->opponentPlayerId = int32_t(rex->id);
        lobby.currentGame = game;
    }
    KLVPlayer *hana, *rex, *vic;
    KLVGameInstance* game;
};

}  // namespace SpectateWorlds
