#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

// What one source may cost a hosted room, on the network clock (ms): new
// accounts per address and in all, per hour (kept across reconnects, since
// they are counted by address, not by connection); connections per address
// and the time a connection may stay without a logged-in player; requests of
// each kind per connection; password changes per player. Every record is
// bounded: old ones are trimmed, and past the bound the oldest go first.
class ZQRoomGuard {
public:
    static constexpr uint32_t kHourMs = 3600000;
    static constexpr size_t kAccountsPerAddressPerHour = 10;
    static constexpr size_t kAccountsPerHour = 60;
    // Of those, the last ones go only to addresses that made none this hour,
    // so that a few addresses cannot spend every newcomer's share.
    static constexpr size_t kAccountsKeptForNewAddresses = 20;
    // A household shares an address; a flood from one does not get more.
    static constexpr size_t kConnectionsPerAddress = 4;
    static constexpr uint32_t kLoginDeadlineMs = 20000;
    // A newcomer's program at work (its player box open, its login being
    // checked) keeps its connection, up to this long without a player.
    static constexpr uint32_t kNewcomerMaxMs = 300000;
    // A full room lets its longest-waiting connection without a player go
    // for a newcomer, but never one younger than this.
    static constexpr uint32_t kNewcomerGraceMs = 5000;
    // The address of a connection that made way gets no new place for this long.
    static constexpr uint32_t kMadeWayMs = 10000;
    // How lately a request must have found the room full for one to make way.
    static constexpr uint32_t kTurnedAwayMs = 1000;
    // A program in the player box of a room's protocol sends nothing while
    // its player types: the host asks it this often whether it is there,
    // and its answer keeps its place (up to kNewcomerMaxMs).
    static constexpr uint32_t kNewcomerPingMs = 5000;
    // Accounts made this hour hold at most this share of a full room's
    // places before they make way for members who made none; the others are
    // kept for those.
    static constexpr size_t kFreshShareDivisor = 2;
    static constexpr size_t kPasswordChangesPerHour = 6;
    // Per connection and request kind: a burst, then a steady rate.
    static constexpr float kRequestBurst = 20.0f, kRequestsPerSecond = 4.0f;
    // The record requests a member sends for every player a list names.
    static constexpr float kRecordRequestBurst = 200.0f, kRecordRequestsPerSecond = 50.0f;
    static constexpr size_t kMaxAddresses = 4096;

    // A new account from this address now: false past either bound; an
    // admitted one is counted.
    bool AdmitNewAccount(uint32_t address, uint32_t now);
    // The last admitted account of this address was never made (its
    // request was dropped): it is not counted.
    void TakeBackNewAccount(uint32_t address);
    bool AdmitPasswordChange(uint32_t playerId, uint32_t now);
    // A request of this kind (with record kinds on the larger budget). A
    // connection is its index and the generation of its record: a later
    // connection on the same index starts afresh.
    bool AdmitRequest(int32_t connection, uint32_t generation, uint32_t kind, bool recordKind, uint32_t now);

    // The connection sweep. Open reports a connection standing now: with
    // its address the first time (false when the address has its places
    // taken: drop it), later whether a player is logged in on it (false
    // once it has been without one past the deadline: drop it).
    enum class Verdict { kKeep, kDrop };
    // What the logged-in player on a connection is: an account made this
    // hour, or one in a match (whose link to the room is quiet while it plays).
    struct Seat {
        bool fresh = false;
        bool playing = false;
    };
    Verdict Sweep(int32_t connection, uint32_t generation, uint32_t address, bool loggedIn, uint32_t now, Seat seat);
    Verdict Sweep(int32_t connection, uint32_t generation, uint32_t address, bool loggedIn, uint32_t now)
    {
        return Sweep(connection, generation, address, loggedIn, now, Seat{});
    }
    // The connection has no player yet but its program is at work: its
    // login deadline starts again (up to kNewcomerMaxMs from its opening).
    void Active(int32_t connection, uint32_t now);
    // The connection without a player that opened longest ago (and at least
    // kNewcomerGraceMs ago), as the last sweep saw them; -1 for none.
    int32_t OldestWithoutPlayer(uint32_t now) const;
    // The connection sent the room something other than a ping or a pong.
    void Heard(int32_t connection, uint32_t now);
    // Whether the host should ask the connection (without a player) if it
    // is there; true stamps the question.
    bool PingDue(int32_t connection, uint32_t now);
    // A full room of logged-in players that turned someone away: the one to
    // make way, or -1. First the longest-idle account made this hour while
    // those hold more than their share of the places; else the longest-idle
    // player of the /24 that holds the most places, when it holds two or
    // more. Never a player in a match, nor one heard from in the last
    // kNewcomerGraceMs, nor any while a connection has no player.
    int32_t IdlestToMakeWay(uint32_t now, size_t places) const;
    // Accounts made this hour (the hour's quotas bound them).
    void MadeAccount(uint32_t playerId, uint32_t now);
    bool MadeThisHour(uint32_t playerId, uint32_t now) const;
    // The connection is gone: what it was counted for goes with it.
    void Closed(int32_t connection);
    // Connections the sweep knows that are not among these standing ones.
    std::vector<int32_t> KnownConnections() const;

    // Records no longer limiting anyone go.
    void Trim(uint32_t now);
    void Clear();

private:
    using Times = std::deque<uint32_t>;
    static void Age(Times& times, uint32_t now, uint32_t window);
    // The map is bounded: the key whose newest time is oldest goes first.
    template <typename Key>
    static void Bound(std::map<Key, Times>& map, size_t limit);

    struct Bucket {
        float tokens = 0.0f;
        uint32_t stamp = 0;
        uint32_t generation = 0;
    };
    struct Standing {
        uint32_t generation = 0;
        uint32_t address = 0;
        uint32_t since = 0;   // when it last had a player, was at work, or opened
        uint32_t opened = 0;
        uint32_t heard = 0;   // its last message other than a ping or pong
        uint32_t pinged = 0;  // the host last asked whether it is there
        bool member = false;  // a player is logged in on it
        Seat seat;
    };
    std::map<uint32_t, Times> accountsByAddress;
    Times accounts;
    std::map<uint32_t, Times> passwordChanges;
    std::map<std::pair<int32_t, uint32_t>, Bucket> requests;
    std::map<int32_t, Standing> connections;
    std::map<uint32_t, uint32_t> madeAccounts;  // player id -> when it was made
};
