/*
 * Holds one step of a conversation and its countdown: SetState replaces all there is to know about
 * the step, Tick spends the time, and the callback runs inside Tick.
 */
#include "lobby/room/TimedState.h"

void TimedState::SetState(int32_t newState, float timeoutMs, Callback newCallback, void* newUserData) {
    state = newState;
    expiryCount = 0;
    timed = timeoutMs > 0.0f;
    if (timed) timeLeft = timeout = timeoutMs;
    callback = newCallback;
    userData = newUserData;
    ints.clear();
    strings.clear();
}

void TimedState::Restart(float ms) {
    if (ms == 0.0f) {
        timed = false;
        return;
    }
    timed = true;
    // Passing -1 keeps the last time-out, as it is not above -1.
    if (ms > -1.0f) timeout = ms;
    timeLeft = timeout;
}

bool TimedState::Tick(float elapsedMs) {
    if (!timed) return true;
    timeLeft -= elapsedMs;
    if (timeLeft > 0.0f) return true;
    ++expiryCount;
    // Stopped before the call, so a callback that uses SetState or Restart can arm the next
    // countdown.
    timed = false;
    if (callback) callback(userData, *this);
    return true;
}

void TimedState::GetInt(int32_t key, int32_t& out) const {
    if (const auto found = ints.find(key); found != ints.end()) out = found->second;
}

void TimedState::GetString(int32_t key, std::string& out) const {
    if (const auto found = strings.find(key); found != strings.end()) out = found->second;
}

void TimedState::RemoveParam(int32_t key) {
    ints.erase(key);
    strings.erase(key);
}
