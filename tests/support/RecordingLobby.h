#pragma once
#include <cstdint>
#include <vector>

#include "lobby/KLVLobbyCallback.h"

// A lobby that keeps every message a match sends instead of sending it.
class RecordingLobby : public KLVLobbyCallback {
public:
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
    std::vector<Sent> sent;
};
