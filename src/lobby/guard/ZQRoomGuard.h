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
    // A full room lets a connection without a player go for a knocker, but
    // never one younger than this.
    static constexpr uint32_t kNewcomerGraceMs = 5000;
    // The address of a connection that made way gets no new place for this long.
    static constexpr uint32_t kMadeWayMs = 10000;
    // A place that frees while someone turned away waits is held for that
    // address this long: a program of the room's protocol that was let go
    // comes back 7.5 s later.
    static constexpr uint32_t kHeldPlaceMs = 10000;
    // How long a turned-away address waits for a place, counted from its last knock.
    static constexpr uint32_t kTurnedAwayMs = 30000;
    static constexpr size_t kMaxTurnedAway = 64;
    // A program in the player box of a room's protocol sends nothing while
    // its player types: the host asks it this often whether it is there,
    // and its answer keeps its place (up to kNewcomerMaxMs).
    static constexpr uint32_t kNewcomerPingMs = 5000;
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
    // A connection that completed its handshake, on the room's spare
    // record: it is admitted to a free place (one held for its address
    // first), or, in a full room, one of another address makes way for it,
    // or it is turned away (its address then waits for the next freed place).
    struct Knock {
        enum Kind { kAdmit, kMakeWay, kTurnAway } kind = kAdmit;
        int32_t goes = -1;  // for kMakeWay: the connection to let go
    };
    Knock Knocked(int32_t connection, uint32_t generation, uint32_t address, uint32_t now, size_t places);
    // Who makes way for a knocker from this address, or -1. Of the
    // connections that may go (never a player in a match, nor one without a
    // player younger than kNewcomerGraceMs), those of an address holding
    // more places than the knocker's; a player alone at its address only
    // while no address holds several, from the /24 holding the most places,
    // when more than the knocker's and at least two. Of those, a connection
    // without a player first, then the address holding the most places, the
    // fuller /24, an account made this hour, the longest unheard.
    int32_t ToMakeWayFor(uint32_t address, uint32_t now) const;
    // What the logged-in player on a known connection is now.
    void Seated(int32_t connection, bool loggedIn, Seat seat, uint32_t now);
    // The connection did something for its player (a login, a chat line, a
    // game, a news post): a full room lets the longest unheard go first.
    void Heard(int32_t connection, uint32_t now);
    // Whether the host should ask the connection (without a player) if it
    // is there; true stamps the question.
    bool PingDue(int32_t connection, uint32_t now);
    // Places held for turned-away addresses.
    size_t HeldPlaces(uint32_t now);
    // Accounts made this hour (the hour's quotas bound them).
    void MadeAccount(uint32_t playerId, uint32_t now);
    bool MadeThisHour(uint32_t playerId, uint32_t now) const;
    // The connection is gone: what it was counted for goes with it, and
    // its place is held for a turned-away address that waits (the one
    // holding the fewest places, then the one that knocked first).
    void Closed(int32_t connection, uint32_t now);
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
    struct Waiting {
        uint32_t address, first, last;  // when it was first and last turned away
    };
    std::vector<Waiting> turnedAway;  // bounded by kMaxTurnedAway
    struct Hold {
        uint32_t address, until;
    };
    std::vector<Hold> holds;  // bounded by the room's places
    size_t places = 0;        // as the last knock gave them
    void Admit(int32_t connection, uint32_t generation, uint32_t address, uint32_t now);
    void TurnAway(uint32_t address, uint32_t now);
    void Expire(uint32_t now);
    size_t Sharing(uint32_t address) const;
};
