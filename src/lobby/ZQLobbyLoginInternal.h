#pragma once
// What the lobby's login files share: the status bits that belong to a
// session, and the wiping of a secret.
#include <cstdint>
#include <string>

#include "lobby/ZQLobbyPlayer.h"

namespace LobbyLogin {

constexpr uint16_t kSessionBits = ZQLobbyPlayer::kOnline | ZQLobbyPlayer::kHosting | ZQLobbyPlayer::kInGame |
                                  ZQLobbyPlayer::kInChatRoom;

void Wipe(std::string& text);

}  // namespace LobbyLogin
