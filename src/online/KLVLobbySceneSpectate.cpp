// Watching a game from the lobby screen: the preview and the full view.
#include "online/KLVEntityLobbyScene.h"

void KLVEntityLobbyScene::StartSpectating() {}

void KLVEntityLobbyScene::OnSpectatePermission(int32_t, uint32_t, int32_t) {}

void KLVEntityLobbyScene::UpdateSpectating(float) {}

void KLVEntityLobbyScene::StopSpectating() {}

void KLVEntityLobbyScene::UpdateFullView(float) {}

void KLVEntityLobbyScene::DrawSpectatePreview() {}

void KLVEntityLobbyScene::DrawFullView() {}
