#include "lobby/KLVLobbyCallback.h"

#include <algorithm>

#include "board/KLVGameInstance.h"
#include "lobby/ZQLobbyPlayer.h"

void KLVLobbyCallback::Pump() {
    if (ZQ2::PacketProcessor* processor = Packets()) processor->Update(this);
}

bool KLVLobbyCallback::Send(int32_t clientIndex, int32_t channel, const uint8_t* data, int32_t length) {
    ZQ2::PacketProcessor* processor = Packets();
    if (!processor || !processor->IsConnected(clientIndex)) return false;
    return processor->Send(clientIndex, channel, data, length, 0);
}

void KLVLobbyCallback::SendToClientList(const std::list<Subscriber>& recipients, int32_t channel,
                                        const uint8_t* data, int32_t length) {
    for (const Subscriber& recipient : recipients) Send(recipient.clientIndex, channel, data, length);
}

void KLVLobbyCallback::OnConnected(int32_t) {}
void KLVLobbyCallback::OnMessage(int32_t, const uint8_t*, int32_t) {}
void KLVLobbyCallback::OnOutOfBandMessage(const sockaddr_in&, const uint8_t*, int32_t) {}
void KLVLobbyCallback::SendPing(ZQLobbyPlayer*, bool) {}
void KLVLobbyCallback::RequestPlayerUpdate(uint32_t, uint32_t) {}
void KLVLobbyCallback::FindLocalPlayer(uint32_t, uint16_t) {}
void KLVLobbyCallback::OnGameInit(int32_t, uint32_t, uint32_t, uint32_t) {}
void KLVLobbyCallback::ReportConnectionResult(int32_t, uint8_t, uint8_t) {}
void KLVLobbyCallback::SendCatchUp(int32_t clientIndex, KLVGameInstance* game) {
    if (game) game->SendCatchUp(clientIndex);
}
bool KLVLobbyCallback::Subscribe(int32_t, uint32_t, uint32_t) { return false; }

void KLVLobbyCallback::AddGame(KLVGameInstance* game) {
    if (game && std::find(games.begin(), games.end(), game) == games.end()) games.push_back(game);
}
void KLVLobbyCallback::RemoveGame(KLVGameInstance* game) { std::erase(games, game); }
KLVGameInstance* KLVLobbyCallback::FindGame(int32_t gameId) const {
    for (KLVGameInstance* game : games)
        if (game->gameId == gameId) return game;
    return nullptr;
}
void KLVLobbyCallback::AddPlayer(ZQLobbyPlayer* player) {
    if (player && std::find(players.begin(), players.end(), player) == players.end()) players.push_back(player);
}
ZQLobbyPlayer* KLVLobbyCallback::FindPlayer(uint32_t playerId) const {
    for (ZQLobbyPlayer* player : players)
        if (player->id == playerId) return player;
    return nullptr;
}
