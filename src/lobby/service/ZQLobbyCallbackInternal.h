#pragma once
// What the lobby service's files share: the message it builds in a buffer,
// and the bytes of a ping or pong.
#include <cstdint>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/service/ZQLobbyCallback.h"

namespace LobbyCallbackInternal {

using LobbyMsg::Type;

// A message built in a buffer of its family's size; what does not fit is
// left out.
struct Message {
    explicit Message(uint32_t code, int32_t size = 256) : bytes(size_t(size), 0), w(bytes.data(), size)
    {
        w.WriteBits(Type(code), 32);
    }
    int32_t Length() const { return w.GetBytesUsed(); }
    std::vector<uint8_t> bytes;
    ZQBitWriter w;
};

std::vector<uint8_t> PingBytes(uint32_t code, uint32_t playerId, uint32_t pingId);

}  // namespace LobbyCallbackInternal
