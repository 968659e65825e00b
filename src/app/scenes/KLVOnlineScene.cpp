/*
 * Gives lobby messages and the cursor a default answer by casting the scene across to the
 * toolkit's 2D scene; a scene that is not one ignores the request.
 */
#include "app/scenes/KLVOnlineScene.h"

#include "gui/scenes/ZQEntity2DScene.h"

void KLVOnlineScene::ShowLobbyMessage(const std::string& text, int32_t dialogId, uint32_t buttons, int32_t timeoutMs)
{
    auto* scene = dynamic_cast<ZQEntity2DScene*>(this);
    if (!scene)
        return;
    if (timeoutMs > 0)
        scene->ShowTimedMessageBox(text, float(timeoutMs), dialogId, buttons, nullptr, scene);
    else
        scene->ShowMessageBox(text, dialogId, buttons, nullptr, scene);
}

void KLVOnlineScene::ShowLobbyCursor()
{
    if (auto* scene = dynamic_cast<ZQEntity2DScene*>(this))
        scene->ShowCursor(true);
}
