#include "lobby/guard/ZQRoomGuard.h"

#include <arpa/inet.h>

#include <algorithm>
#include <tuple>

namespace {

// Addresses are in network order: the /24 is the first three bytes.
uint32_t Subnet(uint32_t address) { return address & htonl(0xFFFFFF00u); }

}  // namespace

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
    if (added || bucket.generation != generation)
        bucket = Bucket{burst, now, generation};
    else
        bucket.tokens = std::min(burst, bucket.tokens + float(uint32_t(now - bucket.stamp)) * rate / 1000.0f);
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
        Closed(connection);
        found = connections.end();
    }
    if (found == connections.end()) {
        const size_t sharing = size_t(std::count_if(connections.begin(), connections.end(),
                                                    [&](const auto& c) { return c.second.address == address; }));
        if (sharing >= kConnectionsPerAddress)
            return Verdict::kDrop;
        Standing standing;
        standing.generation = generation;
        standing.address = address;
        standing.since = standing.opened = standing.heard = standing.pinged = now;
        found = connections.emplace(connection, standing).first;
    }
    Standing& standing = found->second;
    standing.member = loggedIn;
    standing.seat = loggedIn ? seat : Seat{};
    if (loggedIn)
        standing.since = now;
    return uint32_t(now - standing.since) > kLoginDeadlineMs ? Verdict::kDrop : Verdict::kKeep;
}

void ZQRoomGuard::Active(int32_t connection, uint32_t now)
{
    const auto found = connections.find(connection);
    if (found != connections.end() && uint32_t(now - found->second.opened) <= kNewcomerMaxMs)
        found->second.since = now;
}

int32_t ZQRoomGuard::OldestWithoutPlayer(uint32_t now) const
{
    int32_t oldest = -1;
    uint32_t oldestAge = kNewcomerGraceMs;
    for (const auto& [connection, standing] : connections)
        if (!standing.member && uint32_t(now - standing.opened) >= oldestAge) {
            oldest = connection;
            oldestAge = uint32_t(now - standing.opened);
        }
    return oldest;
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
    standing.pinged = now;
    return true;
}

int32_t ZQRoomGuard::IdlestToMakeWay(uint32_t now, size_t places) const
{
    std::map<uint32_t, size_t> held;  // /24 -> places
    size_t fresh = 0;
    for (const auto& [connection, standing] : connections) {
        // A place already went to someone who has not logged in yet: no
        // player goes until that one has (or has gone itself), so a flood
        // of knocks lets one player go per login, not one per sweep.
        if (!standing.member)
            return -1;
        ++held[Subnet(standing.address)];
        fresh += standing.seat.fresh;
    }
    auto mayGo = [&](const Standing& s) {
        return s.member && !s.seat.playing && uint32_t(now - s.heard) >= kNewcomerGraceMs;
    };
    if (fresh > places / kFreshShareDivisor) {
        int32_t idlest = -1;
        uint32_t idle = 0;
        for (const auto& [connection, standing] : connections)
            if (mayGo(standing) && standing.seat.fresh && (idlest < 0 || uint32_t(now - standing.heard) > idle)) {
                idlest = connection;
                idle = uint32_t(now - standing.heard);
            }
        if (idlest >= 0)
            return idlest;
    }
    // The /24 holding the most places, and of its players the idlest.
    int32_t chosen = -1;
    std::tuple<size_t, uint32_t> best{1, 0};
    for (const auto& [connection, standing] : connections) {
        if (!mayGo(standing))
            continue;
        const std::tuple<size_t, uint32_t> rank{held[Subnet(standing.address)], uint32_t(now - standing.heard)};
        if (rank > best) {
            chosen = connection;
            best = rank;
        }
    }
    return std::get<0>(best) >= 2 ? chosen : -1;
}

void ZQRoomGuard::MadeAccount(uint32_t playerId, uint32_t now)
{
    madeAccounts[playerId] = now;
    while (madeAccounts.size() > kMaxAddresses) {
        auto oldest = madeAccounts.begin();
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

void ZQRoomGuard::Closed(int32_t connection)
{
    connections.erase(connection);
    std::erase_if(requests, [&](const auto& entry) { return entry.first.first == connection; });
}

std::vector<int32_t> ZQRoomGuard::KnownConnections() const
{
    std::vector<int32_t> known;
    for (const auto& entry : connections)
        known.push_back(entry.first);
    return known;
}

void ZQRoomGuard::Trim(uint32_t now)
{
    Age(accounts, now, kHourMs);
    for (auto* map : {&accountsByAddress, &passwordChanges})
        for (auto it = map->begin(); it != map->end();) {
            Age(it->second, now, kHourMs);
            it = it->second.empty() ? map->erase(it) : std::next(it);
        }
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
}
