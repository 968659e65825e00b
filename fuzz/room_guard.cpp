// The room's connection guard driven by a sequence of operations, checked
// against a small model of the room. Byte 0 gives the room's places (1 to
// 8); then each operation is a byte (its kind in the low three bits, the
// rest picks a connection or an address, or the clock's step): a knock (a
// completed handshake), a login or logout, a deed heard, a match started or
// ended, a tick of the clock with a sweep, a leave, a question of who would
// make way, and a bare connection request (which the guard never hears
// of). Addresses come from eight: four in one /24, four in /24s of their
// own. The rules: a member alone at its address never goes while another
// address holds several; a member in a match never goes; whoever goes for a
// knocker holds more places than it, by address or only by /24; the guard's
// places match the model's and never pass the room's; a free place that
// nobody holds is never refused; held places run out.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "FuzzCheck.h"
#include "lobby/guard/ZQRoomGuard.h"

namespace {

constexpr int kSlots = 16;
constexpr uint32_t kAddresses[8] = {0x0A000101, 0x0A000102, 0x0A000103, 0x0A000104,
                                    0x0A000201, 0x0A000301, 0x0A000401, 0x0A000501};

struct Seat {
    bool standing = false;
    uint32_t generation = 0, address = 0, opened = 0;
    bool member = false, fresh = false, playing = false;
    uint32_t playerId = 0;
};

struct Room {
    ZQRoomGuard guard;
    std::array<Seat, kSlots> seats{};
    size_t places = 1;
    uint32_t now = 1000000, generation = 0, nextPlayer = 1;
    uint32_t lastFreed = 0;
    bool freedAny = false;

    size_t Standing() const
    {
        return size_t(std::count_if(seats.begin(), seats.end(), [](const Seat& s) { return s.standing; }));
    }
    size_t At(uint32_t address) const
    {
        return size_t(std::count_if(seats.begin(), seats.end(),
                                    [&](const Seat& s) { return s.standing && s.address == address; }));
    }
    size_t InSubnet(uint32_t address) const
    {
        return size_t(std::count_if(seats.begin(), seats.end(), [&](const Seat& s) {
            return s.standing && (s.address & 0xFFFFFF00u) == (address & 0xFFFFFF00u);
        }));
    }
    bool AnySeveral() const
    {
        for (const Seat& s : seats)
            if (s.standing && At(s.address) >= 2)
                return true;
        return false;
    }
    // Whether this connection may go for a knocker from that address.
    bool MayGoFor(int victim, uint32_t knocker) const
    {
        if (victim < 0 || victim >= kSlots || !seats[size_t(victim)].standing)
            return false;
        const Seat& s = seats[size_t(victim)];
        if (s.playing)
            return false;
        const size_t at = At(s.address), mine = At(knocker);
        if (!s.member)
            return uint32_t(now - s.opened) >= ZQRoomGuard::kNewcomerGraceMs && at > mine;
        if (at >= 2)
            return at > mine;
        return !AnySeveral() && InSubnet(s.address) >= 2 && InSubnet(s.address) > InSubnet(knocker);
    }
    // A member goes only when no connection without a player may.
    bool MembersLast(int victim, uint32_t knocker) const
    {
        if (victim < 0 || !seats[size_t(victim)].member)
            return true;
        for (int slot = 0; slot < kSlots; ++slot)
            if (seats[size_t(slot)].standing && !seats[size_t(slot)].member && MayGoFor(slot, knocker))
                return false;
        return true;
    }
    void Leave(int slot)
    {
        guard.Closed(slot, now);
        seats[size_t(slot)].standing = false;
        lastFreed = now;
        freedAny = true;
    }
    void Tell(int slot)
    {
        const Seat& s = seats[size_t(slot)];
        guard.Seated(slot, s.member, ZQRoomGuard::Seat{s.fresh, s.playing}, now);
    }
    void Knock(uint32_t address)
    {
        int slot = 0;
        while (slot < kSlots && seats[size_t(slot)].standing)
            ++slot;
        if (slot == kSlots)
            return;
        const uint32_t wire = htonl(address);
        const size_t before = Standing(), held = guard.HeldPlaces(now), mine = At(address);
        const ZQRoomGuard::Knock knock = guard.Knocked(slot, ++generation, wire, now, places);
        if (knock.kind == ZQRoomGuard::Knock::kTurnAway) {
            CHECK(mine >= ZQRoomGuard::kConnectionsPerAddress || before + held >= places);
            return;
        }
        CHECK(mine < ZQRoomGuard::kConnectionsPerAddress);
        if (knock.kind == ZQRoomGuard::Knock::kMakeWay) {
            CHECK(before + held >= places);
            CHECK(MayGoFor(knock.goes, address));
            CHECK(MembersLast(knock.goes, address));
            CHECK(knock.goes != slot);
            Leave(knock.goes);
        }
        seats[size_t(slot)] = Seat{true, generation, address, now};
    }
    void Sweep()
    {
        for (int slot = 0; slot < kSlots; ++slot) {
            const Seat& s = seats[size_t(slot)];
            if (!s.standing)
                continue;
            const ZQRoomGuard::Verdict verdict =
                guard.Sweep(slot, s.generation, htonl(s.address), s.member, now, ZQRoomGuard::Seat{s.fresh, s.playing});
            if (verdict == ZQRoomGuard::Verdict::kDrop) {
                CHECK(!s.member);
                Leave(slot);
            } else if (!s.member && guard.PingDue(slot, now)) {
                guard.Active(slot, now);
            }
        }
    }
    void CheckPlaces()
    {
        const size_t standing = Standing(), held = guard.HeldPlaces(now);
        CHECK(guard.KnownConnections().size() == standing);
        CHECK(standing <= places);
        CHECK(standing + held <= places);
        if (!freedAny || uint32_t(now - lastFreed) >= ZQRoomGuard::kHeldPlaceMs)
            CHECK(held == 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Room room;
    room.places = size_t(data[0] % 8) + 1;
    for (size_t i = 1; i < size; ++i) {
        const uint8_t op = data[i] & 7, arg = uint8_t(data[i] >> 3);
        const int slot = arg % kSlots;
        Seat& seat = room.seats[size_t(slot)];
        switch (op) {
        case 0:
            room.Knock(kAddresses[arg % 8]);
            break;
        case 1:
            // A login (an account made now, or before this hour) or a logout.
            if (!seat.standing)
                break;
            seat.member = !seat.member;
            seat.playing = false;
            seat.fresh = false;
            if (seat.member) {
                seat.playerId = room.nextPlayer++;
                if (arg & 16)
                    room.guard.MadeAccount(seat.playerId, room.now);
                seat.fresh = room.guard.MadeThisHour(seat.playerId, room.now);
                room.guard.Heard(slot, room.now);
            }
            room.Tell(slot);
            break;
        case 2:
            room.guard.Heard(slot, room.now);
            break;
        case 3:
            if (seat.standing && seat.member) {
                seat.playing = !seat.playing;
                room.Tell(slot);
            }
            break;
        case 4:
            room.now += uint32_t(arg + 1) * 500;
            room.guard.Trim(room.now);
            room.Sweep();
            break;
        case 5:
            if (seat.standing)
                room.Leave(slot);
            break;
        case 6: {
            const uint32_t address = kAddresses[arg % 8];
            const int32_t goes = room.guard.ToMakeWayFor(htonl(address), room.now);
            CHECK(goes == -1 || (room.MayGoFor(goes, address) && room.MembersLast(goes, address)));
            break;
        }
        default:
            // A bare connection request: nothing reaches the guard, and
            // nobody goes for it.
            break;
        }
        room.CheckPlaces();
    }
    return 0;
}
