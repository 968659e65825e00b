#pragma once
#include <array>
#include <cstdint>

// The ICMP echo that PacketProcessor::Ping sends and the replies it takes.
namespace ZQ2 {

constexpr int32_t kEchoRequestBytes = 48;

struct EchoRequest {
    std::array<uint8_t, kEchoRequestBytes> bytes{};
    uint16_t sequence = 0;
    uint32_t stamp = 0;
};

struct EchoReply {
    uint16_t sequence = 0;
    uint32_t stamp = 0;
    uint8_t ttl = 0;  // only where the IP header came with the reply
};

// Type 8, the process-wide identifier and sequence (both taken and
// incremented), the stamp at offset 12 and the bytes 32..63, checksummed.
EchoRequest BuildEchoRequest(uint32_t stamp);
// An echo reply's sequence and stamp; false for anything else or too short.
// A raw socket's datagram starts with the IP header, a ping socket's does not.
bool ParseEchoReply(const uint8_t* data, int32_t length, bool withIpHeader, EchoReply* out);

}  // namespace ZQ2
