// LAN answers to the find query go to the open game-room list.
#include "app/scenes/KLVOnlineScene.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "lobby/service/KLVFoundRoomList.h"
#include "lobby/service/KLVLobbyCallback.h"

// Looks the list up afresh for each answer and forwards the answer unchanged; without a list it is
// dropped, not kept for one opened later.
void KLVLobbyCallback::OnLobbyFound(const sockaddr_in& from, const ZQGuid& roomId, const std::string& name,
                                    const std::string& location, const std::string& notes, uint32_t visiblePlayers,
                                    uint32_t onlinePlayers)
{
    // Casting a null onlineScene gives null, so having no online scene needs no check of its own.
    auto* scene = dynamic_cast<ZQEntity2DScene*>(onlineScene);
    auto* list = scene ? dynamic_cast<KLVFoundRoomList*>(scene->FindDialogScene(ZQKindChangeLobby)) : nullptr;
    if (list)
        list->OnRoomFound(from, roomId, name, location, notes, visiblePlayers, onlinePlayers);
}
