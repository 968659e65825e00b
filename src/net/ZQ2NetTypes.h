#pragma once
#include <netinet/in.h>

#include <cstdint>

// The values the UDP connection manager shares with its users and its peers.
namespace ZQ2 {

enum ConnectionState : int32_t {
    ConnFree = 0,
    ConnRequesting = 1,     // client: sending connection requests
    ConnChallengeSent = 2,  // kept for the state numbering; the server holds no record before the reply
    ConnReplying = 3,       // client: challenge received, sending the reply
    ConnConnected = 4,
};

constexpr int32_t ConnectionNone = 0x3FFFFFFF;
constexpr int32_t AllConnections = -1;

enum Channel : int32_t {
    ChannelUnreliable = 0,
    ChannelReliable = 1,
    ChannelOrdered = 2,
};

// What OnDisconnected reports, and what a Disconnect caller gives as the
// reason word on the wire.
enum DisconnectReason : int32_t {
    ReasonLinkClosed = 2,  // the lobby or the game closes a link itself
    ReasonRequestTimedOut = 3,
    ReasonBadReply = 5,
    ReasonHostUnresolved = 7,
    ReasonPeerDisconnected = 9,
    ReasonLocalDisconnect = 10,
};

// The first 32 bits of every datagram, most significant byte first.
enum DatagramTag : uint32_t {
    TagConnectRequest = 0xEFEFEFEF,
    TagChallenge = 0xCFCFCFCF,
    TagChallengeReply = 0xCACACACA,
    TagData = 0xAFAFAFAF,
    TagDisconnect = 0xDCDCDCDC,
    TagOutOfBand = 0x0B0B0B0B,
};

// An address and port (network byte order) as one number, to sort and look
// up senders by.
constexpr uint64_t AddressKey(uint32_t address, uint16_t port) { return uint64_t(address) << 16 | port; }
inline uint64_t AddressKey(const sockaddr_in& at) { return AddressKey(at.sin_addr.s_addr, at.sin_port); }

constexpr int32_t kDatagramBytes = 990;
constexpr int32_t kPacketBodyBytes = kDatagramBytes - 4;
// The largest messages that fit an otherwise empty packet.
constexpr int32_t kMaxSequencedMessage = kPacketBodyBytes - 4 - 6;
constexpr int32_t kMaxUnreliableMessage = kPacketBodyBytes - 4 - 2;

}  // namespace ZQ2
