// The lobby screen's per-frame update and the details of the selected game
// and player.
#include "online/KLVEntityLobbyScene.h"

bool KLVEntityLobbyScene::Think(float elapsedMs) { return ZQEntity2DScene::Think(elapsedMs); }

void KLVEntityLobbyScene::UpdateGameDetails() {}

void KLVEntityLobbyScene::UpdatePlayerDetails() {}
