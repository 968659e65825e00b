/*
 * Asks game rooms to announce themselves, by one small datagram sent through the lobby callback's
 * packet processor. The broadcast form only works out the target and hands it to the direct form,
 * so both send the same bytes.
 */
#include "online/rooms/FindLobbyQuery.h"

#include <arpa/inet.h>

#include <cstdint>

#include "engine/core/ZQBitStream.h"
#include "lobby/service/KLVLobbyCallback.h"

bool SendFindLobbyQuery(const sockaddr_in& to)
{
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    ZQ2::PacketProcessor* packets = lobby ? lobby->Packets() : nullptr;
    if (!packets)
        return false;
    // Two 32-bit fields, the message type and the protocol version, fill the 8 bytes exactly; a
    // further field needs a larger buffer.
    uint8_t bytes[8] = {};
    ZQBitWriter writer(bytes, int32_t(sizeof bytes));
    writer.WriteBits(LobbyMsg::Type(LobbyMsg::FindLobby), 32);
    writer.WriteBits(lobby->protocolVersion, 32);
    return packets->SendOutOfBand(to, bytes, writer.GetBytesUsed());
}

bool BroadcastFindLobbyQuery()
{
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    if (!lobby)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(lobby->lobbyPort);
    // An empty or malformed address falls back to the limited broadcast address.
    if (inet_pton(AF_INET, lobby->broadcastAddress.c_str(), &to.sin_addr) != 1)
        to.sin_addr.s_addr = INADDR_BROADCAST;
    return SendFindLobbyQuery(to);
}

uint16_t FindLobbyQueryPort()
{
    const KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    const ZQ2::PacketProcessor* packets = lobby ? lobby->Packets() : nullptr;
    return packets ? packets->GetBoundPort() : 0;
}
