// The lobby screen's clicks, wheel and keys, and the answers of its dialogs.
#include "online/KLVEntityLobbyScene.h"

int32_t KLVEntityLobbyScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    return ZQEntity2DScene::OnMouseUp(point, button);
}

int32_t KLVEntityLobbyScene::OnMouseWheel(int32_t delta) { return ZQEntity2DScene::OnMouseWheel(delta); }

int32_t KLVEntityLobbyScene::OnKeyDown(int32_t key) { return ZQEntity2DScene::OnKeyDown(key); }

bool KLVEntityLobbyScene::OnDialogClosed(ZQEntityDialogBox*) { return true; }

int32_t KLVEntityLobbyScene::FindOpenGame() const { return -1; }
