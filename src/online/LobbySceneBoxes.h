/*
 * Declares the functions that open the lobby screen's boxes and those that take their results, all
 * working on the scene passed in. An opener shows a box, and the matching closed handler receives
 * the result, in most cases with the dialog itself. DialogSceneOf gets from such a dialog to the
 * typed scene inside it.
 */
#pragma once
// The lobby screen's boxes that its input and its dialog answers open or
// answer, and what they share; KLVLobbySceneBoxes.cpp defines them.
#include <cstdint>
#include <string>

#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "online/LobbySceneTypes.h"

class KLVEntityLobbyScene;
class ZQLobby;
class ZQLobbyPlayer;

namespace LobbyScene {

constexpr int32_t kYes = ZQDialogResult_Yes;

// Returns null for a null dialog, a box of another class, an empty box, or a scene whose type does
// not match code, so callers must test the result. Both checks must agree: code is compared with
// the scene's own type record, then the C++ class is checked by dynamic_cast. The pointer is
// borrowed from the dialog.
template <typename Scene>
Scene* DialogSceneOf(ZQEntityDialogBox* dialog, uint32_t code)
{
    auto* box = dynamic_cast<ZQEntityDialogScene*>(dialog);
    ZQEntity2DScene* inner = box ? box->GetScene() : nullptr;
    if (!inner || !inner->GetType() || !inner->GetType()->IsA(code))
        return nullptr;
    return dynamic_cast<Scene*>(inner);
}

void ShowCreatePlayerBox(KLVEntityLobbyScene& scene, ZQLobbyPlayer* player, bool editing, bool byAdmin = false);
void Notice(KLVEntityLobbyScene& scene, const std::string& text, int32_t id = LobbyDialog_None);
void Question(KLVEntityLobbyScene& scene, const std::string& text, int32_t id);

void OpenRoomList(KLVEntityLobbyScene& scene);
void OpenChangePlayer(KLVEntityLobbyScene& scene, const ZQLobby& room);
void OpenAdminBox(KLVEntityLobbyScene& scene);

void OnRoomListClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result);
void OnCreateLobbyClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result);
void OnChangePlayerClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result);
void OnHostGameClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result);
void DeletePlayerRecord(KLVEntityLobbyScene& scene, uint32_t playerId);
void OnAdminDeleteClosed(KLVEntityLobbyScene& scene, int32_t result);
void OnAdminClosed(KLVEntityLobbyScene& scene, ZQEntityDialogBox* dialog, int32_t result);

}  // namespace LobbyScene
