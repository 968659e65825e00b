// The host's limits on logins: per connection, per address and per name,
// per account, and the trimming of every such record.
#include <arpa/inet.h>

#include <algorithm>

#include "engine/core/ZQLog.h"
#include "lobby/login/ZQLobbyLoginInternal.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/ZQLobbyCallback.h"
#include "net/ZQ2NetworkClock.h"

using namespace LobbyLogin;

// The checks run in order and the first that fails drops the request. Only an admitted request is
// recorded, so dropped ones never prolong the wait. With requests admitted at 0, 10, 20, 30 and 40
// seconds, one at 50 is dropped, and one at 60 passes because the first has just aged out. The
// host's own login skips every limit.
bool ZQLobbyCallback::AdmitLogin(int32_t clientIndex)
{
    if (clientIndex == kOwnClient)
        return true;
    // A connection's budget is its own: a later connection on a reused
    // index starts afresh, whatever the last one spent.
    const uint32_t generation = ClientGeneration(clientIndex);
    for (const PendingLogin& pending : pendingLogins)
        if (pending.clientIndex == clientIndex && pending.clientGeneration == generation) {
            LogMessage("Login from connection %d dropped: one is being checked", clientIndex);
            return false;
        }
    for (const TakeOver& waiting : takeOvers)
        if (waiting.login.clientIndex == clientIndex && waiting.login.clientGeneration == generation) {
            LogMessage("Login from connection %d dropped: its last one waits for a held player's link", clientIndex);
            return false;
        }
    const uint32_t now = ZQ2::NetworkClock();
    // This creates the entry if there was none. A request refused further down can leave it empty
    // until TrimLimits erases it.
    std::deque<uint32_t>& times = loginTimes[{clientIndex, generation}];
    Age(times, now, kMinuteMs);
    if (times.size() >= kLoginsPerMinute) {
        LogMessage("Login from connection %d dropped: more than %zu a minute", clientIndex, kLoginsPerMinute);
        return false;
    }
    // The address stays shut until enough of its failures are ten minutes old. This drop isn't
    // logged, since CountLoginFailure logs when the limit is reached.
    if (const auto found = addressFailures.find(ClientAddress(clientIndex)); found != addressFailures.end()) {
        Age(found->second, now, kLoginFailureWindowMs);
        if (found->second.size() >= kMaxLoginFailures)
            return false;
    }
    times.push_back(now);
    return true;
}

// Tells whether this address must still wait before trying the name again. waitText is written
// only when the result is true.
bool ZQLobbyCallback::NameLocked(const std::string& name, int32_t clientIndex, std::string& waitText)
{
    const auto found = nameFailures.find(Upper(name));
    if (found == nameFailures.end())
        return false;
    const uint32_t now = ZQ2::NetworkClock();
    Age(found->second, now, kLoginFailureWindowMs);
    // Only the addresses that got the name's password wrong wait, each
    // longer after every miss, and while the name is under attack until
    // their misses age out: its owner, from anywhere else, is never kept
    // out, and nothing of that needs remembering across a restart.
    const auto mine = nameAddressFailures.find({found->first, ClientAddress(clientIndex)});
    if (mine == nameAddressFailures.end())
        return false;
    Age(mine->second, now, kLoginFailureWindowMs);
    // TakeBackLoginFailure or ageing can leave the list empty, and back() below needs at least one
    // miss.
    if (mine->second.empty())
        return false;
    const size_t misses = mine->second.size();
    // One miss waits 1 second, two wait 2, ten wait 512; the eleventh would give 1024 and is cut
    // to the 600 of the window below. Capping the shift at 20 keeps the product within 32 bits
    // however many misses there are.
    uint32_t waitMs = kFirstNameDelayMs << std::min<size_t>(misses - 1, 20);
    if (found->second.size() >= kMaxNameFailures)
        waitMs = kLoginFailureWindowMs;
    waitMs = std::min(waitMs, kLoginFailureWindowMs);
    // The wait runs from the latest miss, not the first.
    const uint32_t since = uint32_t(now - mine->second.back());
    if (since >= waitMs)
        return false;
    // Rounded up, so the text never names too short a wait: 2500 ms left reads as 3 seconds. From
    // 120 seconds on it is given in minutes, again rounded up, so 121 seconds reads as 3 minutes
    // and the plural always fits.
    const uint32_t seconds = (waitMs - since + 999) / 1000;
    const std::string wait = seconds < 120 ? std::to_string(seconds) + (seconds == 1 ? " second" : " seconds")
                                           : std::to_string((seconds + 59) / 60) + " minutes";
    waitText = "Too many failed logins for this player.\r\nPlease wait " + wait + " and try again.";
    return true;
}

// Enters one failure in all three records under the same time. TakeBackLoginFailure finds the
// entries by that value, so it must be given the same time and name.
void ZQLobbyCallback::CountLoginFailure(int32_t clientIndex, const std::string& name, uint32_t at)
{
    std::deque<uint32_t>& byName = nameFailures[Upper(name)];
    Age(byName, at, kLoginFailureWindowMs);
    byName.push_back(at);
    const uint32_t address = ClientAddress(clientIndex);
    std::deque<uint32_t>& byNameHere = nameAddressFailures[{Upper(name), address}];
    Age(byNameHere, at, kLoginFailureWindowMs);
    byNameHere.push_back(at);
    std::deque<uint32_t>& byAddress = addressFailures[address];
    Age(byAddress, at, kLoginFailureWindowMs);
    byAddress.push_back(at);
    // Tested for equality so that failures beyond the limit don't each log the line again.
    if (byAddress.size() == kMaxLoginFailures) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        LogMessage("Logins from %s dropped for ten minutes: %zu wrong passwords", text, kMaxLoginFailures);
    }
}

void ZQLobbyCallback::TakeBackLoginFailure(int32_t clientIndex, const std::string& name, uint32_t at)
{
    auto takeBack = [at](std::deque<uint32_t>& times) {
        // Removes a single entry, searching from the newest; equal times are interchangeable. A
        // reverse iterator's base is one past its element, so the step forward is what makes erase
        // hit the match itself. An entry that has already aged out is simply not found.
        if (const auto it = std::find(times.rbegin(), times.rend(), at); it != times.rend())
            times.erase(std::next(it).base());
    };
    if (const auto found = nameFailures.find(Upper(name)); found != nameFailures.end())
        takeBack(found->second);
    if (const auto found = addressFailures.find(ClientAddress(clientIndex)); found != addressFailures.end())
        takeBack(found->second);
    if (const auto found = nameAddressFailures.find({Upper(name), ClientAddress(clientIndex)});
        found != nameAddressFailures.end())
        takeBack(found->second);
}

// Drops what is under way for a connection index, whatever its generation. The failure records
// stay, so connecting again doesn't clear an address's or a name's misses.
void ZQLobbyCallback::ForgetLogins(int32_t clientIndex)
{
    // This must come before the pending logins are erased, as their tickets are the only way to
    // the queued checks. A check already submitted can't be called back from here.
    for (const PendingLogin& p : pendingLogins)
        if (p.clientIndex == clientIndex && !p.submitted)
            std::erase_if(waitingChecks, [&](const WaitingCheck& w) { return w.ticket == p.ticket; });
    std::erase_if(pendingLogins, [&](const PendingLogin& p) { return p.clientIndex == clientIndex; });
    std::erase_if(takeOvers, [&](const TakeOver& t) { return t.login.clientIndex == clientIndex; });
    // Keys sort by index, then generation, so for index 3 the range from {3, 0} up to but not
    // including {4, 0} covers every generation of it.
    loginTimes.erase(loginTimes.lower_bound({clientIndex, 0}), loginTimes.lower_bound({clientIndex + 1, 0}));
}

// The login checks age the records they read, but an entry nobody asks for again would stay
// forever; this pass clears those.
void ZQLobbyCallback::TrimLimits()
{
    const uint32_t now = ZQ2::NetworkClock();
    AgeAll(loginTimes, now, kMinuteMs);
    AgeAll(addressFailures, now, kLoginFailureWindowMs);
    AgeAll(nameFailures, now, kLoginFailureWindowMs);
    AgeAll(nameAddressFailures, now, kLoginFailureWindowMs);
    AgeAll(accountLogins, now, kAccountLoginWindowMs);
    // The unsigned difference stays right when the clock wraps: a time of 4294967196 seen at 100
    // is 200 ms old. The window matches the one in ResumesLostSession, so no session that could
    // still be resumed is dropped.
    std::erase_if(lostSessions, [&](const auto& lost) { return uint32_t(now - lost.second) >= kAccountLoginWindowMs; });
    std::erase_if(checkStarts, [&](const auto& entry) { return uint32_t(now - entry.second) > kMinuteMs; });
    AgeAll(chatTimes, now, 2000);
    // A budget untouched for two seconds is full again, as a new one is.
    std::erase_if(answerBuckets, [&](const auto& entry) { return uint32_t(now - entry.second.stamp) >= 2000; });
    std::erase_if(localPlayerQueries,
                  [&](const auto& entry) { return uint32_t(now - entry.second) > kLocalPlayerAnswerMs; });
    for (std::vector<Pending>* list : {&invitations, &joinRequests})
        std::erase_if(*list, [&](const Pending& p) { return uint32_t(now - p.since) > kAnswerWindowMs; });
    relayBudget.Trim(now);
}

// Only tests the budget; SpendAccountLogin is what adds to it.
bool ZQLobbyCallback::AccountLoginsSpent(uint32_t playerId, std::string& waitText)
{
    const auto found = accountLogins.find(playerId);
    if (found == accountLogins.end())
        return false;
    const uint32_t now = ZQ2::NetworkClock();
    Age(found->second, now, kAccountLoginWindowMs);
    if (found->second.size() < kLoginsPerAccount)
        return false;
    // The front is the oldest login. Ageing has just removed anything as old as the window, so at
    // least 1 ms is left and the text never says 0 minutes; 30000 ms left reads as 1 minute.
    const uint32_t leftMs = kAccountLoginWindowMs - uint32_t(now - found->second.front());
    const uint32_t minutes = (leftMs + kMinuteMs - 1) / kMinuteMs;
    waitText = "Too many logins for this player.\r\nPlease wait " + std::to_string(minutes) +
               (minutes == 1 ? " minute" : " minutes") + " and try again.";
    return true;
}

// A second loss overwrites the first and starts the window anew.
void ZQLobbyCallback::NoteLostSession(uint32_t playerId)
{
    lostSessions[playerId] = ZQ2::NetworkClock();
}

bool ZQLobbyCallback::ResumesLostSession(uint32_t playerId) const
{
    const auto found = lostSessions.find(playerId);
    // The age is tested here too, because an expired entry stays in the map until the next trim.
    // The entry isn't used up here; SpendAccountLogin erases it.
    return found != lostSessions.end() && uint32_t(ZQ2::NetworkClock() - found->second) < kAccountLoginWindowMs;
}
