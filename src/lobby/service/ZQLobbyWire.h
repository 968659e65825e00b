#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/service/ZQLobbyCallback.h"

// Building and reading the lobby's messages: one message in a buffer of its
// family's size, never past what the transport carries on its channel, and
// readers that give 0 or "" where a message ends early and leave the reader
// failed, so that a handler reads every field and then checks once.
namespace ZQLobbyWire {

struct Msg {
    Msg(uint32_t code, int32_t size) : Msg(size) { w.WriteBits(LobbyMsg::Type(code), 32); }
    // Empty: the caller writes the type word (the game's own codes).
    explicit Msg(int32_t size) : bytes(size_t(size), 0), w(bytes.data(), size) {}
    Msg(const Msg&) = delete;
    Msg& operator=(const Msg&) = delete;
    const uint8_t* Data() const { return bytes.data(); }
    int32_t Length() const { return w.GetBytesUsed(); }
    std::vector<uint8_t> bytes;
    ZQBitWriter w;
};

inline uint32_t Read32(ZQBitReader& r)
{
    uint32_t v = 0;
    r.ReadBits(&v, 32);
    return v;
}

inline uint32_t ReadBits(ZQBitReader& r, int bits)
{
    uint32_t v = 0;
    r.ReadBits(&v, bits);
    return v;
}

inline std::string ReadText(ZQBitReader& r)
{
    std::string text;
    r.ReadString(&text, 8);
    return text;
}

// A count of records of at least recordBits each: one that the bits left
// cannot cover makes the message a cut one, and reads as 0.
inline uint32_t ReadCount(ZQBitReader& r, int bits, int32_t recordBits)
{
    const uint32_t count = ReadBits(r, bits);
    if (int64_t(count) * recordBits <= r.GetBitsLeft())
        return count;
    r.MarkFailed();
    return 0;
}

inline ZQGuid ReadGuid(ZQBitReader& r)
{
    ZQGuid guid;
    r.ReadGuid(&guid);
    return guid;
}

// A last text that senders leave out where they have none: "" when the
// message ends before it.
inline std::string ReadTextIfSent(ZQBitReader& r) { return r.GetBitsLeft() >= 8 ? ReadText(r) : std::string(); }

// The bit after a list's last entry that says another part follows; a
// sender that never splits its lists may end the message before it.
inline uint32_t ReadMoreBit(ZQBitReader& r) { return r.GetBitsLeft() >= 1 ? ReadBits(r, 1) : 0; }

// A text cut so that it and its end fit the bits the writer has left.
inline void WriteCut(ZQBitWriter& w, const std::string& text, int32_t reserveBits = 0)
{
    const int32_t room = (w.GetBitsLeft() - reserveBits) / 8 - 1;
    w.WriteString(text.substr(0, size_t(std::max(0, room))).c_str(), 8);
}

}  // namespace ZQLobbyWire
