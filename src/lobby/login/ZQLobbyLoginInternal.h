#pragma once
// What the lobby's login files share: the status bits that belong to a
// session, the wiping of a secret, and the ageing of recent times.
#include <cstdint>
#include <deque>
#include <string>

#include "lobby/room/ZQLobby.h"

#include "lobby/room/ZQLobbyPlayer.h"

namespace LobbyLogin {

constexpr uint16_t kSessionBits = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting | ZQLobbyPlayer::kInGame |
                                  ZQLobbyPlayer::kInChatRoom;

void Wipe(std::string& text);

constexpr uint32_t kMinuteMs = 60000;

inline std::string Upper(std::string text)
{
    ToUpperInPlace(text);
    return text;
}

// Drops the times that left the window.
inline void Age(std::deque<uint32_t>& times, uint32_t now, uint32_t windowMs)
{
    while (!times.empty() && uint32_t(now - times.front()) >= windowMs)
        times.pop_front();
}

// The same for every entry of a map of them; entries left empty go.
template <typename Map>
void AgeAll(Map& map, uint32_t now, uint32_t windowMs)
{
    for (auto it = map.begin(); it != map.end();) {
        Age(it->second, now, windowMs);
        it = it->second.empty() ? map.erase(it) : std::next(it);
    }
}

}  // namespace LobbyLogin
