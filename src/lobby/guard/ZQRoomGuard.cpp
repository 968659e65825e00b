/*
 * Keeps the records by which the host rations places, logins, requests, new accounts and password
 * changes. Lists of time stamps bound what happens within an hour, token buckets bound request
 * rates, and a table of connections shows who holds a place. Knocked admits a connection, turns it
 * away or names another to make way; Sweep later finds those past their login deadline. Nothing is
 * disconnected here: the caller acts on the answer and reports the end through Closed, which may
 * hold the freed place for an address turned away before.
 */
#include "lobby/guard/ZQRoomGuard.h"

#include <arpa/inet.h>

#include <algorithm>
#include <tuple>

namespace {

// Addresses are in network order: the /24 is the first three bytes.
uint32_t Subnet(uint32_t address) { return address & htonl(0xFFFFFF00u); }

}  // namespace

// Stamps are appended as time passes, so the oldest is in front and the loop can stop at the first
// one still inside the window. A stamp exactly one window old goes.
void ZQRoomGuard::Age(Times& times, uint32_t now, uint32_t window)
{
    while (!times.empty() && uint32_t(now - times.front()) >= window)
        times.pop_front();
}

template <typename Key>
void ZQRoomGuard::Bound(std::map<Key, Times>& map, size_t limit)
{
    while (map.size() > limit) {
        auto oldest = map.begin();
        // An empty list is the first choice, as it limits nobody. Testing for emptiness first also
        // keeps back() from being called on an empty list.
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it->second.empty() || (!oldest->second.empty() && it->second.back() < oldest->second.back()))
                oldest = it;
        map.erase(oldest);
    }
}

bool ZQRoomGuard::AdmitNewAccount(uint32_t address, uint32_t now)
{
    Age(accounts, now, kHourMs);
    Times& mine = accountsByAddress[address];
    Age(mine, now, kHourMs);
    // An address with no account this hour may use the whole hourly allowance; one that has made
    // some stops short of it, which leaves the last few for addresses not yet seen.
    const size_t limit = mine.empty() ? kAccountsPerHour : kAccountsPerHour - kAccountsKeptForNewAddresses;
    if (mine.size() >= kAccountsPerAddressPerHour || accounts.size() >= limit)
        return false;
    mine.push_back(now);
    accounts.push_back(now);
    Bound(accountsByAddress, kMaxAddresses);
    return true;
}

void ZQRoomGuard::TakeBackNewAccount(uint32_t address)
{
    // Undoes one admission by taking a stamp off both lists, so the two counts fall together. With
    // no stamp left for the address, nothing changes.
    const auto mine = accountsByAddress.find(address);
    if (mine == accountsByAddress.end() || mine->second.empty() || accounts.empty())
        return;
    mine->second.pop_back();
    accounts.pop_back();
}

bool ZQRoomGuard::AdmitPasswordChange(uint32_t playerId, uint32_t now)
{
    Times& mine = passwordChanges[playerId];
    Age(mine, now, kHourMs);
    if (mine.size() >= kPasswordChangesPerHour)
        return false;
    // Only a granted change is stamped, so refused tries do not lengthen the wait.
    mine.push_back(now);
    Bound(passwordChanges, kMaxAddresses);
    return true;
}

bool ZQRoomGuard::AdmitRequest(int32_t connection, uint32_t generation, uint32_t kind, bool recordKind, uint32_t now)
{
    const float burst = recordKind ? kRecordRequestBurst : kRequestBurst;
    const float rate = recordKind ? kRecordRequestsPerSecond : kRequestsPerSecond;
    const auto [it, added] = requests.try_emplace({connection, kind});
    Bucket& bucket = it->second;
    // Indexes are reused, so a different generation means a new connection, which starts with a
    // full bucket instead of the remains of the last one's.
    if (added || bucket.generation != generation)
        bucket = Bucket{burst, now, generation};
    else
        bucket.tokens = std::min(burst, bucket.tokens + float(uint32_t(now - bucket.stamp)) * rate / 1000.0f);
    // The stamp moves on a refusal too, because the time up to now has already been turned into
    // tokens.
    bucket.stamp = now;
    if (bucket.tokens < 1.0f)
        return false;
    bucket.tokens -= 1.0f;
    return true;
}

ZQRoomGuard::Verdict ZQRoomGuard::Sweep(int32_t connection, uint32_t generation, uint32_t address, bool loggedIn,
                                        uint32_t now, Seat seat)
{
    auto found = connections.find(connection);
    // Another connection on the index: nothing of the old one is its.
    if (found != connections.end() && found->second.generation != generation) {
        // Closed also drops the old connection's request buckets. It erases the entry, so the
        // iterator must be reset before it is tested again.
        Closed(connection, now);
        found = connections.end();
    }
    if (found == connections.end()) {
        // Reached when the connection has no entry yet, so the count covers the others at its
        // address.
        if (Sharing(address) >= kConnectionsPerAddress)
            return Verdict::kDrop;
        Admit(connection, generation, address, now);
    }
    Seated(connection, loggedIn, seat, now);
    // Seated has just set since to now for a member, so the deadline can only run out on a
    // connection without a player. For that one it counts from its opening, from its last Active
    // call or from when it last had a player.
    return uint32_t(now - connections[connection].since) > kLoginDeadlineMs ? Verdict::kDrop : Verdict::kKeep;
}

size_t ZQRoomGuard::Sharing(uint32_t address) const
{
    return size_t(std::count_if(connections.begin(), connections.end(),
                                [&](const auto& c) { return c.second.address == address; }));
}

void ZQRoomGuard::Admit(int32_t connection, uint32_t generation, uint32_t address, uint32_t now)
{
    Standing standing;
    standing.generation = generation;
    standing.address = address;
    // opened stays fixed and bounds how long a newcomer may be favoured, while since moves forward
    // and carries the login deadline.
    standing.since = standing.opened = standing.heard = standing.pinged = now;
    connections[connection] = standing;
    std::erase_if(turnedAway, [&](const Waiting& w) { return w.address == address; });
}

void ZQRoomGuard::Seated(int32_t connection, bool loggedIn, Seat seat, uint32_t now)
{
    const auto found = connections.find(connection);
    if (found == connections.end())
        return;
    Standing& standing = found->second;
    standing.member = loggedIn;
    // Without a player the seat is reset, so a past match no longer shields the connection in
    // ToMakeWayFor.
    standing.seat = loggedIn ? seat : Seat{};
    if (loggedIn)
        standing.since = now;
}

void ZQRoomGuard::Expire(uint32_t now)
{
    // until lies ahead, so this needs a signed difference: with until 5000 and now 4000 it is
    // -1000 and the hold stays. last lies in the past, where the unsigned difference is the age.
    std::erase_if(holds, [&](const Hold& h) { return int32_t(now - h.until) >= 0; });
    std::erase_if(turnedAway, [&](const Waiting& w) { return uint32_t(now - w.last) > kTurnedAwayMs; });
}

size_t ZQRoomGuard::HeldPlaces(uint32_t now)
{
    Expire(now);
    return holds.size();
}

ZQRoomGuard::Knock ZQRoomGuard::Knocked(int32_t connection, uint32_t generation, uint32_t address, uint32_t now,
                                        size_t roomPlaces)
{
    // Remembered for Closed, which gets no room size of its own.
    places = roomPlaces;
    Expire(now);
    const auto found = connections.find(connection);
    if (found != connections.end()) {
        // The same connection is already in the table, so it keeps its place and is not counted
        // twice.
        if (found->second.generation == generation)
            return {};
        // A new connection on the index of one gone unseen: that place was taken back at once.
        connections.erase(found);
    }
    // An address with all its places gets no more, so it waits for none.
    if (Sharing(address) >= kConnectionsPerAddress)
        return {Knock::kTurnAway};
    const auto held = std::find_if(holds.begin(), holds.end(), [&](const Hold& h) { return h.address == address; });
    if (held != holds.end()) {
        // The hold already counted as a taken place, so swapping it for a connection leaves the
        // total as it was and needs no check for room.
        holds.erase(held);
        Admit(connection, generation, address, now);
        return {};
    }
    // Holds count as taken: with 16 places, 15 connections and 1 hold, 16 < 16 fails and a
    // stranger must find someone to make way.
    if (connections.size() + holds.size() < places) {
        Admit(connection, generation, address, now);
        return {};
    }
    const int32_t goes = ToMakeWayFor(address, now);
    if (goes < 0) {
        TurnAway(address, now);
        return {Knock::kTurnAway};
    }
    // The newcomer enters before the caller closes the one that goes. In a full room of 16 the
    // table goes to 17 and back to 16, so Closed sees no free place and gives none to a waiting
    // address.
    Admit(connection, generation, address, now);
    return {Knock::kMakeWay, goes};
}

void ZQRoomGuard::TurnAway(uint32_t address, uint32_t now)
{
    const auto known =
        std::find_if(turnedAway.begin(), turnedAway.end(), [&](const Waiting& w) { return w.address == address; });
    if (known != turnedAway.end()) {
        // first is left alone, so knocking again keeps the address's turn in the queue and just
        // puts off its expiry.
        known->last = now;
        return;
    }
    // Past the bound, the one whose last knock is oldest gives way.
    if (turnedAway.size() >= kMaxTurnedAway)
        turnedAway.erase(std::min_element(turnedAway.begin(), turnedAway.end(), [&](const Waiting& a, const Waiting& b) {
            return uint32_t(now - a.last) > uint32_t(now - b.last);
        }));
    turnedAway.push_back({address, now, now});
}

int32_t ZQRoomGuard::ToMakeWayFor(uint32_t address, uint32_t now) const
{
    std::map<uint32_t, size_t> byAddress, bySubnet;
    for (const auto& entry : connections) {
        ++byAddress[entry.second.address];
        ++bySubnet[Subnet(entry.second.address)];
    }
    const auto count = [](const std::map<uint32_t, size_t>& m, uint32_t key) {
        const auto found = m.find(key);
        return found == m.end() ? size_t(0) : found->second;
    };
    // The newcomer is not in the table yet, so these count the places its address and /24 already
    // hold.
    const size_t mine = count(byAddress, address), mineSubnet = count(bySubnet, Subnet(address));
    const bool anySeveral =
        std::any_of(byAddress.begin(), byAddress.end(), [](const auto& entry) { return entry.second >= 2; });
    int32_t chosen = -1;
    // (by address or only by /24, without a player, places of the address, of the /24, made this hour,
    // unheard): a connection with no player goes before any member, however many places the member's
    // address holds, so a household never makes way for a siege's spare connections.
    using Rank = std::tuple<int, bool, size_t, size_t, bool, uint32_t>;
    Rank best{};
    for (const auto& [connection, s] : connections) {
        // A player in a match is passed over, and so is a newcomer still within its grace time.
        if (s.seat.playing || (!s.member && uint32_t(now - s.opened) < kNewcomerGraceMs))
            continue;
        const size_t atAddress = byAddress[s.address], atSubnet = bySubnet[Subnet(s.address)];
        int level = 0;
        // Level 2 needs an address with more places than the newcomer's. A member alone at its
        // address is exempt here, but a lone connection without a player is not: 1 place against 0
        // is enough. Level 1 reaches lone members through a crowded /24, and only while no address
        // holds two places.
        if (atAddress > mine && (atAddress >= 2 || !s.member))
            level = 2;
        else if (s.member && atAddress == 1 && !anySeveral && atSubnet >= 2 && atSubnet > mineSubnet)
            level = 1;
        if (level == 0)
            continue;
        // Tuples compare from left to right. At level 2, a playerless connection alone at its
        // address outranks a member whose address holds 4, because true > false settles it before
        // the places are compared.
        const Rank rank{level, !s.member, atAddress, atSubnet, s.seat.fresh, uint32_t(now - s.heard)};
        if (chosen < 0 || rank > best) {
            chosen = connection;
            best = rank;
        }
    }
    return chosen;
}

void ZQRoomGuard::Active(int32_t connection, uint32_t now)
{
    const auto found = connections.find(connection);
    // Work puts off the login deadline only until kNewcomerMaxMs after opening, so a newcomer
    // cannot extend it without end.
    if (found != connections.end() && uint32_t(now - found->second.opened) <= kNewcomerMaxMs)
        found->second.since = now;
}

void ZQRoomGuard::Heard(int32_t connection, uint32_t now)
{
    if (const auto found = connections.find(connection); found != connections.end())
        found->second.heard = now;
}

bool ZQRoomGuard::PingDue(int32_t connection, uint32_t now)
{
    const auto found = connections.find(connection);
    if (found == connections.end())
        return false;
    Standing& standing = found->second;
    if (standing.member || uint32_t(now - standing.opened) > kNewcomerMaxMs ||
        uint32_t(now - standing.pinged) < kNewcomerPingMs)
        return false;
    // A true answer also restarts the ping interval, so the caller should ask only when it is
    // ready to send.
    standing.pinged = now;
    return true;
}

void ZQRoomGuard::MadeAccount(uint32_t playerId, uint32_t now)
{
    madeAccounts[playerId] = now;
    while (madeAccounts.size() > kMaxAddresses) {
        auto oldest = madeAccounts.begin();
        // The signed difference finds the oldest even when the clock has wrapped between two
        // stamps.
        for (auto it = madeAccounts.begin(); it != madeAccounts.end(); ++it)
            if (int32_t(it->second - oldest->second) < 0)
                oldest = it;
        madeAccounts.erase(oldest);
    }
}

bool ZQRoomGuard::MadeThisHour(uint32_t playerId, uint32_t now) const
{
    const auto found = madeAccounts.find(playerId);
    return found != madeAccounts.end() && uint32_t(now - found->second) < kHourMs;
}

void ZQRoomGuard::Closed(int32_t connection, uint32_t now)
{
    // Buckets go first, because an index can have them without an entry in the table.
    std::erase_if(requests, [&](const auto& entry) { return entry.first.first == connection; });
    // A second call for the same connection ends here, so one departure cannot hold two places.
    if (connections.erase(connection) == 0)
        return;
    Expire(now);
    if (turnedAway.empty() || connections.size() + holds.size() >= places)
        return;
    // The fewest places first (a member coming back before a siege's
    // program), then who knocked first.
    const auto next = std::min_element(turnedAway.begin(), turnedAway.end(), [&](const Waiting& a, const Waiting& b) {
        // An address with 0 places goes before one with 2, however long the latter has waited;
        // between equals the longer wait wins.
        const size_t sa = Sharing(a.address), sb = Sharing(b.address);
        return sa != sb ? sa < sb : uint32_t(now - a.first) > uint32_t(now - b.first);
    });
    // The address is copied into the hold before its waiting entry is erased.
    holds.push_back({next->address, now + kHeldPlaceMs});
    turnedAway.erase(next);
}

std::vector<int32_t> ZQRoomGuard::KnownConnections() const
{
    // A separate list lets the caller run Closed, which erases from the table, while looping over
    // it.
    std::vector<int32_t> known;
    for (const auto& entry : connections)
        known.push_back(entry.first);
    return known;
}

void ZQRoomGuard::Trim(uint32_t now)
{
    Age(accounts, now, kHourMs);
    Expire(now);
    for (auto* map : {&accountsByAddress, &passwordChanges})
        for (auto it = map->begin(); it != map->end();) {
            Age(it->second, now, kHourMs);
            // erase returns the following entry, which keeps the loop valid after a removal.
            it = it->second.empty() ? map->erase(it) : std::next(it);
        }
    // MadeThisHour already answers false at this age, so dropping the record changes no answer.
    std::erase_if(madeAccounts, [&](const auto& made) { return uint32_t(now - made.second) >= kHourMs; });
}

void ZQRoomGuard::Clear()
{
    accountsByAddress.clear();
    accounts.clear();
    passwordChanges.clear();
    requests.clear();
    connections.clear();
    madeAccounts.clear();
    turnedAway.clear();
    holds.clear();
}
