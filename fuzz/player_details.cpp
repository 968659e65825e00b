// A player's details arrive from other programs in the room: every message
// reads without harm, on a client and on the host, and never stores an
// address no peer can have.
#include <arpa/inet.h>

#include <cstdint>

#include "FuzzCheck.h"
#include "app/KLVPlayer.h"
#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQSingleton.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

bool Usable(uint32_t networkOrder)
{
    const uint32_t host = ntohl(networkOrder);
    return networkOrder == 0 || ((host >> 24) != 0 && host != 0xFFFFFFFFu && ((host >> 24) < 224 || (host >> 24) > 239));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    KLVLobbyCallback lobby;
    ZQSingleton<KLVLobbyCallback> published(&lobby);
    lobby.mode = (data[0] & 1) ? KLVLobbyCallback::kServer : KLVLobbyCallback::kClient;
    ZQLobbyPlayer local;
    local.id = 1;
    local.address = htonl(0x51020304);
    lobby.localPlayerId = 1;
    lobby.AddPlayer(&local);
    KLVPlayer player;
    player.id = 2;
    const ZQGuid before = player.playerId;
    ZQBitReader in(data + 1, int32_t(size - 1));
    player.ReadDetails(in);
    CHECK(Usable(player.address));
    if (player.playerId.data1 == 0)
        CHECK(player.playerId == before);
    // What was read writes again.
    uint8_t out[1024];
    ZQBitWriter writer(out, sizeof out);
    player.WriteDetails(writer);
    return 0;
}
