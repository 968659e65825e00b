// A connection's outgoing unreliable queue driven by the bytes: plain
// messages and whole states of two subject kinds queued at four priorities,
// packets built at a changing rate and carried to a receiving connection.
// Every message carries its own number, and a model of what waits checks
// what arrives:
//  - every delivery still waited (none twice, none superseded, bytes whole);
//  - no state of a thing lands after the newer one that superseded it;
//  - plain messages of one priority arrive in the order sent;
//  - the queue's counts match what waits;
//  - at the end, with the budget out of the way, everything that waits goes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

#include "FuzzCheck.h"
#include "net/ZQ2Connection.h"
#include "net/ZQ2NetworkClock.h"
#include "net/ZQ2Wire.h"

namespace {

using ZQ2::Connection;
using ZQ2::Subject;

// Kind 0 names its thing by one whole byte; kind 1 by the low four bits of
// it, and is no whole state when shorter than its 16-byte mask.
const Subject kSubjects[2] = {
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};
// Type word, thing byte, the message's number, then filler from the number.
constexpr int32_t kHeader = 9;
constexpr size_t kMaxSteps = 4096;
const uint32_t kRates[4] = {100, 7500, 30000, 100000000};

struct Waiting {
    int32_t length;
    int32_t priority;
    int kind;   // -1 plain (a short state of kind 1 too), else its subject kind
    int thing;  // the thing a state names
};

class Bytes {
public:
    Bytes(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool More() const { return at < size; }
    uint32_t Next() { return at < size ? data[at++] : 0; }
    uint32_t Next16() { return (Next() << 8) | Next(); }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

struct Run {
    uint32_t now = 7000000;
    Connection sender, receiver;
    std::map<uint32_t, Waiting> waiting;  // by number, so in the order sent
    uint32_t next = 1;
    int64_t waitingBytes = 0;
    std::map<int, uint32_t> lastOfThing;  // kind * 256 + thing -> number delivered last
    std::set<uint32_t> plain[4];          // the plain messages waiting, by priority

    Run() {
        ZQ2::SetManualNetworkClock(now);
        for (Connection* c : {&sender, &receiver}) {
            c->state = ZQ2::ConnConnected;
            c->StartTraffic();
        }
        // Room in a packet, not the budget, limits until the bytes say otherwise.
        sender.rate = kRates[3];
    }

    void CheckCounts() const {
        int32_t messages = 0;
        const int32_t bytes = sender.GetQueuedBytes(&messages);
        CHECK(messages == int32_t(waiting.size()));
        CHECK(bytes == waitingBytes);
    }

    void Forget(std::map<uint32_t, Waiting>::iterator entry) {
        waitingBytes -= entry->second.length;
        waiting.erase(entry);
    }

    void Queue(int32_t length, int32_t priority, int kind, uint8_t thingByte) {
        const Subject* subject = kind < 0 ? nullptr : &kSubjects[kind];
        const bool whole = subject && subject->Covers(length);
        const int thing = kind == 1 ? (thingByte & 0x0F) : thingByte;
        uint8_t message[ZQ2::kMaxUnreliableMessage];
        message[0] = 'M';
        message[1] = 'S';
        message[2] = 'G';
        message[3] = uint8_t(kind < 0 ? 'P' : '0' + kind);
        message[4] = thingByte;
        ZQ2::Put32(message + 5, next);
        for (int32_t i = kHeader; i < length; ++i) message[i] = uint8_t(next + uint32_t(i));
        sender.QueueOutgoing(ZQ2::ChannelUnreliable, message, length, priority, subject);
        // Past the bound on waiting bytes a new message is dropped, and
        // nothing it would have superseded goes.
        if (waitingBytes + length > int64_t(Connection::kMaxWaitingUnreliableBytes)) {
            ++next;
            return CheckCounts();
        }
        if (whole) {
            for (auto entry = waiting.begin(); entry != waiting.end();) {
                if (entry->second.kind == kind && entry->second.thing == thing)
                    Forget(entry++);
                else
                    ++entry;
            }
        }
        waiting[next] = {length, priority, whole ? kind : -1, thing};
        waitingBytes += length;
        if (!whole) plain[priority].insert(next);
        ++next;
        CheckCounts();
    }

    void Deliver(const uint8_t* bytes, int32_t length) {
        CHECK(length >= kHeader);
        const uint32_t number = ZQ2::Get32(bytes + 5);
        const auto entry = waiting.find(number);
        CHECK(entry != waiting.end());
        const Waiting& sent = entry->second;
        CHECK(sent.length == length);
        for (int32_t i = kHeader; i < length; ++i) CHECK(bytes[i] == uint8_t(number + uint32_t(i)));
        if (sent.kind < 0) {
            // No plain message of its priority sent before it still waits.
            std::set<uint32_t>& line = plain[sent.priority];
            CHECK(!line.empty() && *line.begin() == number);
            line.erase(line.begin());
        } else {
            uint32_t& last = lastOfThing[sent.kind * 256 + sent.thing];
            CHECK(number > last);
            last = number;
        }
        Forget(entry);
    }

    void Carry(uint32_t ms) {
        now += ms;
        ZQ2::SetManualNetworkClock(now);
        uint8_t body[ZQ2::kPacketBodyBytes];
        const int32_t size = sender.BuildDataPacket(body, ZQ2::kPacketBodyBytes, 1000);
        CHECK(size >= 0 && size <= ZQ2::kPacketBodyBytes);
        if (size > 0) receiver.ProcessDataPacket(body, size);
        ZQ2::Inbox due;
        receiver.TakeDeliveries(due);
        for (const ZQ2::Inbox::Entry& message : due.entries) Deliver(due.Data(message), message.length);
        CheckCounts();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Run run;
    Bytes in(data, size);
    for (size_t step = 0; step < kMaxSteps && in.More(); ++step) {
        const uint32_t op = in.Next();
        switch (op % 6) {
            case 0: {  // a plain message
                const int32_t length = kHeader + int32_t(in.Next16() % uint32_t(ZQ2::kMaxUnreliableMessage - kHeader + 1));
                run.Queue(length, int32_t(op >> 3 & 3), -1, 0);
                break;
            }
            case 1: {  // a state of either kind, maybe too short for kind 1's mask
                const int kind = int(op >> 3 & 1);
                const uint8_t thing = uint8_t(in.Next());
                const int32_t length = kHeader + int32_t(in.Next16() % uint32_t(ZQ2::kMaxUnreliableMessage - kHeader + 1));
                run.Queue(length, int32_t(op >> 4 & 3), kind, kind == 0 ? uint8_t(thing & 3) : thing);
                break;
            }
            case 2:
            case 3:
                run.Carry(op >> 2);
                break;
            case 4:
                run.sender.rate = kRates[op >> 3 & 3];
                break;
            default: {  // a burst of short plain lines of one priority
                const uint32_t count = in.Next() % 32;
                const int32_t priority = int32_t(op >> 3 & 3);
                for (uint32_t i = 0; i < count; ++i) run.Queue(kHeader + int32_t(in.Next() % 64), priority, -1, 0);
                break;
            }
        }
    }
    // With the budget out of the way, whatever waits goes within a few
    // hundred packets.
    run.sender.rate = kRates[3];
    for (int build = 0; build < 4000 && !run.waiting.empty(); ++build) run.Carry(16);
    CHECK(run.waiting.empty());
    return 0;
}
