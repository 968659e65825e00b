#pragma once
#include <cstdint>
#include <map>
#include <string>

// The step a lobby conversation is in, with a millisecond countdown that
// calls back once when it runs out, a count of how often it ran out, and the
// step's parameters under small integer keys (an integer and a text map,
// independent of each other).
class TimedState {
public:
    using Callback = void (*)(void* userData, TimedState& state);

    TimedState() = default;

    // Expiry count 0 and both parameter maps emptied. A time-out above 0
    // arms the countdown; otherwise it stops (the old times stay).
    void SetState(int32_t newState, float timeoutMs, Callback newCallback, void* newUserData);
    // 0 stops the countdown; any other value arms it again, with that value
    // as the new time-out when it is above -1, else the last one.
    void Restart(float ms);
    // Counts down; at or below 0 the count advances, the countdown stops and
    // the callback runs. Always true.
    bool Tick(float elapsedMs);

    void SetInt(int32_t key, int32_t value) { ints[key] = value; }
    void SetString(int32_t key, const std::string& text) { strings[key] = text; }
    // Out is left as it was when the key is missing.
    void GetInt(int32_t key, int32_t& out) const;
    void GetString(int32_t key, std::string& out) const;
    bool HasParam(int32_t key) const { return ints.count(key) || strings.count(key); }
    void RemoveParam(int32_t key);

    int32_t GetState() const { return state; }
    bool IsTimed() const { return timed; }
    float GetTimeLeft() const { return timeLeft; }
    float GetTimeout() const { return timeout; }
    int32_t GetExpiryCount() const { return expiryCount; }

private:
    int32_t state = 0;
    bool timed = false;
    float timeLeft = 0.0f;
    float timeout = 0.0f;
    int32_t expiryCount = 0;
    Callback callback = nullptr;
    void* userData = nullptr;
    std::map<int32_t, int32_t> ints;
    std::map<int32_t, std::string> strings;
};
