/*
 * Measures the round trip to an IPv4 host by sending ICMP echo requests one at a time and
 * averaging the replies, while the caller blocks. Each request carries its send time, and a reply
 * counts only when its sequence and stamp both match the request being waited for. The two
 * counters are shared by the whole process, so pings running at once draw different numbers. A
 * time-out or a poll failure ends the run early, and the replies already counted still give the
 * average.
 */
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2PacketProcessor.h"
#include "net/ZQ2Ping.h"
#include "engine/core/ZQTrace.h"

namespace ZQ2 {

namespace {

std::atomic<uint16_t> echoIdentifier{0};
std::atomic<uint16_t> echoSequence{0};

constexpr int32_t kAttempts = 4;
constexpr int kWaitMilliseconds = 5000;

// Values go in and out in the host's byte order: an echo reply returns these bytes unchanged, so
// only this process has to understand them. The copy also allows for unaligned positions.
void PutHost16(uint8_t* at, uint16_t value) { std::memcpy(at, &value, 2); }
void PutHost32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
uint16_t GetHost16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}
uint32_t GetHost32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

}  // namespace

uint16_t InternetChecksum(const uint8_t* data, int32_t length) {
    // Carries gather in the upper half and are folded back until none is left: 0x1FFFF becomes
    // 0x10000, then 1, and the result is 0xFFFE.
    uint32_t sum = 0;
    int32_t i = 0;
    for (; i + 1 < length; i += 2) sum += GetHost16(data + i);
    if (i < length) {
        // An odd last byte is summed as if a zero byte followed it in memory.
        uint16_t last = 0;
        std::memcpy(&last, data + i, 1);
        sum += last;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

EchoRequest BuildEchoRequest(uint32_t stamp) {
    EchoRequest request;
    request.sequence = echoSequence.fetch_add(1);
    request.stamp = stamp;
    uint8_t* b = request.bytes.data();
    b[0] = 8;  // echo request
    b[1] = 0;
    PutHost16(b + 4, echoIdentifier.fetch_add(1));
    PutHost16(b + 6, request.sequence);
    PutHost32(b + 12, stamp);
    for (int i = 0; i < 32; ++i) b[16 + i] = uint8_t(32 + i);
    // Comes last because it covers all the other fields; its own two bytes must still be zero
    // while the sum is taken.
    PutHost16(b + 2, InternetChecksum(b, kEchoRequestBytes));
    return request;
}

bool ParseEchoReply(const uint8_t* data, int32_t length, bool withIpHeader, EchoReply* out) {
    int32_t at = 0;
    out->ttl = 0;
    if (withIpHeader) {
        if (length < 20) return false;
        // The low four bits count 32-bit words: 0x45 gives 5, so the ICMP part starts at byte 20.
        at = (data[0] & 0x0F) * 4;
        if (at < 20) return false;
        out->ttl = data[8];
    }
    // Sixteen bytes reach the end of the stamp, the last field read; behind a 20-byte header that
    // takes 36.
    if (length < at + 16) return false;
    if (data[at] != 0) return false;  // only echo replies
    out->sequence = GetHost16(data + at + 6);
    out->stamp = GetHost32(data + at + 12);
    return true;
}

int32_t PacketProcessor::Ping(const sockaddr_in& to) {
    // The kernel's ping socket needs no privilege where the system allows it;
    // a raw socket is the fall-back, and puts the IP header in front.
    bool withIpHeader = false;
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (handle < 0) {
        handle = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        withIpHeader = true;
    }
    if (handle < 0) {
        Trace("Error creating socket for ping.\n");
        return -1;
    }
    int64_t sum = 0;
    int32_t replies = 0;
    bool ended = false;
    for (int32_t attempt = 0; attempt < kAttempts && !ended; ++attempt) {
        const EchoRequest request = BuildEchoRequest(SystemMilliseconds());
        if (sendto(handle, request.bytes.data(), request.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to) < 0) {
            Trace("error pinging sendto()");
        }
        // Other traffic (our own request on a raw socket, other pings) is
        // passed over until this request's reply or the time-out.
        const uint32_t deadline = SystemMilliseconds() + kWaitMilliseconds;
        for (;;) {
            const uint32_t now = SystemMilliseconds();
            // The signed difference stays right when the counter wraps: from 0xFFFFFF00 the
            // deadline is 0x1288, and 5000 are still left.
            const int32_t left = int32_t(deadline - now);
            pollfd wait{handle, POLLIN, 0};
            const int ready = left > 0 ? poll(&wait, 1, left) : 0;
            if (ready < 0) {
                Trace("error ping select()\n");
                ended = true;
                break;
            }
            if (ready == 0) {
                Trace("ping TimeOut\n");
                ended = true;
                break;
            }
            uint8_t buffer[324];
            const ssize_t got = recv(handle, buffer, sizeof buffer, 0);
            if (got < 0) {
                Trace("ping error recvfrom()\n");
                continue;
            }
            EchoReply reply;
            if (!ParseEchoReply(buffer, int32_t(got), withIpHeader, &reply)) continue;
            // The identifier is not compared, since the kernel puts its own into requests from a
            // ping socket.
            if (reply.sequence != request.sequence || reply.stamp != request.stamp) continue;
            sum += SystemMilliseconds() - reply.stamp;
            ++replies;
            break;
        }
    }
    if (close(handle) != 0) Trace("error closing ping socket\n");
    if (replies == 0) return -1;
    // Rounded down: replies after 10 and 11 milliseconds give 10.
    const int32_t average = int32_t(sum / replies);
    Trace("Ping: %d\n", int(average));
    return average;
}

}  // namespace ZQ2
