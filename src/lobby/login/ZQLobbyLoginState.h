#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/ZQGuid.h"
#include "lobby/login/ZQPasswordWorker.h"

// The login side of the lobby protocol engine: the answers and keys of a
// login, the limits a room host holds logins to, and what it keeps while
// logins and password checks are on their way. ZQLobbyCallback, which works
// on all of it, stands on this.
class ZQLobbyLoginState {
public:
    enum LoginResultCode : uint32_t {
        LoginOk = 1, LoginCreated = 2, LoginNameTaken = 4, LoginBadPassword = 5, LoginUnknownPlayer = 6,
        LoginVersionMismatch = 7, LoginAlreadyOnline = 8, LoginPlayerDeleted = 9, LoginWrongRoom = 11,
        LoginFailedText = 13,
    };
    // Keys of the login parameters in the connection state.
    enum LoginKey : int32_t {
        kLoginName = 2, kLoginReserved = 3, kLoginVersion = 4, kLoginPassword = 9, kLoginNewPlayer = 10,
        kLoginRemember = 11, kLoginSuggestion = 12,
    };
    struct LoginAttempt {
        ZQGuid roomId;
        uint32_t version = 0;
        std::string name, reserved, password;
        bool newPlayer = false;
        // A name the room made for a guest: its reserved word is allowed.
        bool guest = false;
    };
    static constexpr size_t kMaxPlayerName = 32;
    static constexpr size_t kMaxReservedText = 32;
    // Logins per connection: one check at a time, five a minute. Failed
    // passwords per address: ten in ten minutes (an address that guesses is
    // shut out whatever name it tries). Per name and address: each miss
    // doubles the wait before that address may try the name again, from a
    // second; once the name has fifty misses from every address together it
    // is under attack, and an address that missed it waits until its misses
    // age out. An address that never missed the name (its owner's) is never
    // held back. A check counts from the moment it is let in, so checks
    // running at once cannot pass the bounds.
    static constexpr size_t kLoginsPerMinute = 5;
    static constexpr size_t kMaxLoginFailures = 10;
    static constexpr size_t kMaxNameFailures = 50;
    static constexpr uint32_t kFirstNameDelayMs = 1000;
    // Password checks waiting for the worker: per address, and in all.
    static constexpr size_t kWaitingChecksPerAddress = 2;
    static constexpr size_t kMaxWaitingChecks = 64;
    // Correct logins per account in ten minutes: only who knows the
    // password spends it, and it bounds the worker's time an account takes.
    static constexpr size_t kLoginsPerAccount = 12;
    static constexpr uint32_t kAccountLoginWindowMs = 600000;
    static constexpr uint32_t kLoginFailureWindowMs = 600000;
    // A held player's link asked whether it lives: this long silent while
    // pinged this often, it does not.
    static constexpr uint32_t kTakeOverSilenceMs = 5000;
    static constexpr uint32_t kTakeOverPingMs = 1000;
    // Whether a password check or a new verifier is waiting or running, or
    // a new account waits for its record to be on disk.
    bool IsCheckingPassword() const { return !pendingLogins.empty() || !keepingAccounts.empty(); }
    size_t PendingPasswordChecks() const { return pendingLogins.size(); }

protected:
    ZQLobbyLoginState() = default;
    ~ZQLobbyLoginState() = default;

    struct HeldLogin {
        bool held = false;
        ZQGuid roomId;
        std::string name, password, reserved;
        int32_t version = 0;
        bool newPlayer = false, remember = false;
    } heldLogin;
    static constexpr float kStillHereMs = 8000.0f;
    float stillHereCountdown = kStillHereMs;
    // Password work goes to the worker; its answers finish a later frame.
    enum LoginStep : uint8_t { kCheckExisting, kCheckTaken, kMakeNew };
    struct PendingLogin {
        uint64_t ticket = 0;
        uint32_t generation = 0;
        int32_t clientIndex = 0;
        uint32_t clientGeneration = 0;  // of its connection: a later one on the index is not its
        uint32_t playerId = 0;
        LoginStep step = kCheckExisting;
        std::string name, reserved;
        uint32_t countedAt = 0;  // when its check was counted as a failure
        bool counted = false;
        uint32_t address = 0;    // of its connection, for the worker's shares
        bool submitted = false;  // handed to the worker (else it waits its turn)
    };
    // Password work waits here for a place on the worker; each place that
    // comes free goes to the address with the fewest checks running, so a
    // few addresses repeating logins take their share and no more.
    struct WaitingCheck {
        uint64_t ticket = 0;
        uint32_t address = 0;
        ZQPasswordWorker::Job job;
        WaitingCheck() = default;
        WaitingCheck(WaitingCheck&&) = default;
        WaitingCheck& operator=(WaitingCheck&&) = default;
        ~WaitingCheck();
    };
    std::deque<WaitingCheck> waitingChecks;
    std::map<uint32_t, uint32_t> checkStarts;  // address -> when its last check went to the worker
    std::map<uint32_t, std::deque<uint32_t>> accountLogins;  // player id -> recent correct logins
    // Sessions whose link timed out: the account's next correct login (in
    // the window) takes up where it left off and spends none of its logins.
    // Each needs a session that went silent past the link's time-out, so
    // they come no faster than links can be lost.
    std::map<uint32_t, uint32_t> lostSessions;  // player id -> when its link was lost
    // A right password for a player another member's connection holds. The
    // holder is pinged: a link heard from meanwhile keeps its session, and
    // one silent through the wait is a program gone (killed, crashed,
    // unplugged) that the link's time-out has not caught yet: it is let go
    // as a logout lets it go, and the login takes the session, which spends
    // none of the account's logins, as a resume does. One waits per player
    // and per requesting connection, so no more wait than connections.
    struct TakeOver {
        PendingLogin login;
        int32_t holder = 0;
        uint32_t holderGeneration = 0;
        uint32_t since = 0, pingedAt = 0;
    };
    std::vector<TakeOver> takeOvers;
    // A new password of an edit: its verifier is made on the worker too.
    struct PendingPassword {
        uint64_t ticket = 0;
        uint32_t generation = 0;
        uint32_t playerId = 0;
    };
    std::unique_ptr<ZQPasswordWorker> passwordWorker;
    std::vector<PendingLogin> pendingLogins;
    // New accounts made, each told its id once the room reports its record
    // on disk (playerId is the account's).
    std::vector<PendingLogin> keepingAccounts;
    std::vector<PendingPassword> pendingPasswords;
    uint64_t nextLoginTicket = 1;
    // (connection, its generation) -> recent requests
    std::map<std::pair<int32_t, uint32_t>, std::deque<uint32_t>> loginTimes;
    std::map<uint32_t, std::deque<uint32_t>> addressFailures;   // address -> recent failures
    std::map<std::string, std::deque<uint32_t>> nameFailures;   // upper-cased name -> recent failures
    // (upper-cased name, address) -> that address's recent misses on it.
    std::map<std::pair<std::string, uint32_t>, std::deque<uint32_t>> nameAddressFailures;
    float limitsTrimCountdown = 1000.0f;
    // The host's own new player's verifier, until its result is handled.
    std::string ownVerifier;
    // The login that succeeded in this room this session: a reconnect logs
    // it in again, remembered or not.
    struct SessionLogin {
        uint32_t generation = 0, playerId = 0;
        std::string name, password, reserved;
    } sessionLogin;
};
