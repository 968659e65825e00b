// The lobby screen's lists (players, games, chat targets) and chat.
#include "online/KLVEntityLobbyScene.h"

void KLVEntityLobbyScene::RefreshPlayerList() {}

void KLVEntityLobbyScene::RefreshGameList() {}

void KLVEntityLobbyScene::RebuildChatTargets() {}

void KLVEntityLobbyScene::RefreshChatRoomList() {}

ChatTarget* KLVEntityLobbyScene::FindChatTarget(int32_t kind, int32_t id)
{
    for (ChatTarget& target : chatTargets)
        if (target.kind == kind && target.GetId() == id)
            return &target;
    return nullptr;
}

void KLVEntityLobbyScene::SelectChatTarget(int32_t, int32_t) {}

void KLVEntityLobbyScene::UpdateChatTarget() {}

void KLVEntityLobbyScene::AutoJoinChatRoom() {}

void KLVEntityLobbyScene::ShowChatMessage(uint32_t, const std::string&, const std::string&, int32_t) {}

void KLVEntityLobbyScene::JoinGameChatRoom(bool) {}

void KLVEntityLobbyScene::ClearChatTargets() { chatTargets.clear(); }

bool KLVEntityLobbyScene::SendChatText(bool, int32_t) { return false; }
