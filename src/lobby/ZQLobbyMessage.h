#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ZQBitStream.h"
#include "lobby/ZQLobbyCallback.h"

// One lobby message in a buffer of its family's size (never past what the
// transport carries), with the reads and writes every family repeats.
struct ZQLobbyMessage {
    explicit ZQLobbyMessage(uint32_t code, int32_t size = 256) : bytes(size_t(size), 0), w(bytes.data(), size)
    {
        w.WriteBits(LobbyMsg::Type(code), 32);
    }
    const uint8_t* Data() const { return bytes.data(); }
    int32_t Length() const { return w.GetBytesUsed(); }
    // A text cut so that it, its end and reserveBits more fit.
    void WriteCut(const std::string& text, int32_t reserveBits = 0)
    {
        const int32_t room = (w.GetBitsLeft() - reserveBits) / 8 - 1;
        w.WriteString(text.substr(0, size_t(std::max(0, room))).c_str(), 8);
    }
    std::vector<uint8_t> bytes;
    ZQBitWriter w;
};

// Missing fields read as 0 and as an empty text.
inline uint32_t ReadLobbyU32(ZQBitReader& r)
{
    uint32_t v = 0;
    r.ReadBits(&v, 32);
    return v;
}

inline std::string ReadLobbyText(ZQBitReader& r)
{
    std::string text;
    r.ReadString(&text, 8);
    return text;
}
