#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "engine/core/ZQGuid.h"
#include "lobby/service/KLVLobbyCallback.h"
#include "net/ZQ2NetTypes.h"
#include "net/ZQ2Wire.h"

// The code a message starts with; 0 for fewer than four bytes.
inline uint32_t CodeOf(const std::vector<uint8_t>& bytes)
{
    return bytes.size() < 4 ? 0
                            : uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The ids a list of players names, as far as its bytes go; claimed, if
// given, is the count the list says it holds.
inline std::vector<uint32_t> ListedIds(const std::vector<uint8_t>& bytes, uint32_t* claimed = nullptr)
{
    ZQBitReader r(bytes.data(), int32_t(bytes.size()));
    uint32_t word = 0, count = 0;
    r.ReadBits(&word, 32);
    r.ReadBits(&count, 32);
    if (claimed)
        *claimed = count;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
        uint32_t id = 0, skipped = 0;
        r.ReadBits(&id, 32);
        r.ReadBits(&skipped, 32);
        r.ReadBits(&skipped, 16);
        ids.push_back(id);
    }
    return ids;
}

// 32-bit words as a message's bytes, most significant first.
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(w >> shift));
    return bytes;
}

// The room's facts as a host sends them; an older host of this program
// added its room's id after them.
inline std::vector<uint8_t> RoomFactsBytes(uint32_t updateNumber = 1, const std::string& name = "Room",
                                           const std::string& location = "", const std::string& notes = "",
                                           const ZQGuid* trailingId = nullptr)
{
    std::vector<uint8_t> bytes(256, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    w.WriteBits(LobbyMsg::Type(LobbyMsg::LobbyInfo), 32);
    w.WriteBits(updateNumber, 32);
    w.WriteString(name.c_str(), 8);
    w.WriteString(location.c_str(), 8);
    w.WriteString(notes.c_str(), 8);
    if (trailingId)
        w.WriteGuid(*trailingId);
    bytes.resize(size_t(w.GetBytesUsed()));
    return bytes;
}

// A login request as a member's program writes it; versions past 10 name
// the room it is meant for.
inline std::vector<uint8_t> LoginRequestBytes(const std::string& name, const std::string& password, bool newPlayer,
                                              uint32_t version, const ZQGuid& roomId)
{
    std::vector<uint8_t> bytes(256, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    w.WriteBits(LobbyMsg::Type(LobbyMsg::LoginRequest), 32);
    w.WriteBits(0, 32);
    w.WriteString(name.c_str(), 8);
    w.WriteString("", 8);
    w.WriteBits(version, 32);
    w.WriteString(password.c_str(), 8);
    w.WriteBits(newPlayer ? 1 : 0, 1);
    if (version > 10)
        w.WriteGuid(roomId);
    bytes.resize(size_t(w.GetBytesUsed()));
    return bytes;
}

// A room's answer to a search, as the transport hands it over: the
// out-of-band tag, then the room's facts for a program of that version.
inline std::vector<uint8_t> LobbyFoundBytes(const ZQGuid& id, uint32_t version)
{
    std::vector<uint8_t> bytes(512, 0);
    ZQ2::Put32(bytes.data(), ZQ2::TagOutOfBand);
    ZQBitWriter w(bytes.data() + 4, int32_t(bytes.size() - 4));
    w.WriteBits(LobbyMsg::Type(LobbyMsg::LobbyFound), 32);
    w.WriteGuid(id);
    w.WriteString("Moon Base", 8);
    w.WriteString("", 8);
    w.WriteString("", 8);
    w.WriteBits(3, 32);
    w.WriteBits(1, 32);
    w.WriteBits(version, 32);
    bytes.resize(size_t(4 + w.GetBytesUsed()));
    return bytes;
}

// A lobby that keeps every message a match sends instead of sending it. The
// room it stands for is reached by direct calls.
class RecordingLobby : public KLVLobbyCallback {
public:
    RecordingLobby() { serverLink = kRoomLink; }
    struct Sent {
        int32_t client, channel;
        std::vector<uint8_t> bytes;
    };
    bool Send(int32_t client, int32_t channel, const uint8_t* data, int32_t length) override
    {
        sent.push_back({client, channel, std::vector<uint8_t>(data, data + length)});
        return true;
    }
    // What went to one client, in order.
    std::vector<Sent> To(int32_t client) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.client == client)
                out.push_back(s);
        return out;
    }
    // A message arriving from a connection.
    void Deliver(int32_t from, const std::vector<uint8_t>& bytes) { OnMessage(from, bytes.data(), int32_t(bytes.size())); }
    std::vector<Sent> sent;
};
