// LAN answers to the find query go to the open game-room list.
#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "gui/ZQEntity2DScene.h"
#include "lobby/KLVLobbyCallback.h"
#include "lobby/KLVOnlineScene.h"
#include "online/ZQEntityChangeLobbyScene.h"

// Turns one LAN answer into a list entry. The casts give null when no online scene is set, when it
// is of another type or when no such dialog is found, and the answer is then dropped.
void KLVLobbyCallback::OnLobbyFound(const sockaddr_in& from, const ZQGuid& roomId, const std::string& name,
                                    const std::string& location, const std::string& notes, uint32_t visiblePlayers,
                                    uint32_t onlinePlayers)
{
    auto* scene = dynamic_cast<ZQEntity2DScene*>(onlineScene);
    auto* list = scene ? dynamic_cast<ZQEntityChangeLobbyScene*>(scene->FindDialogScene(ZQKindChangeLobby)) : nullptr;
    // Answers come to a list that asked, from where it asked.
    if (!list || !list->TakesAnswerFrom(from))
        return;
    auto entry = std::make_unique<GameRoomListEntry>();
    entry->roomId = roomId;
    entry->name = name;
    entry->location = location;
    entry->notes = notes;
    // The counts arrive unsigned, so 3000000000 would not fit the signed field; it becomes
    // INT_MAX, 2147483647.
    entry->totalPlayers = int32_t(std::min<uint32_t>(visiblePlayers, INT_MAX));
    entry->onlinePlayers = int32_t(std::min<uint32_t>(onlinePlayers, INT_MAX));
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
    entry->lanAddress = dotted;
    // The port arrives in network byte order and is stored in the host's.
    entry->lanPort = ntohs(from.sin_port);
    list->AddGameRoom(std::move(entry), true);
}
