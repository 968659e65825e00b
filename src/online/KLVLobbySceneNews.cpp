// The lobby screen's news client. Until the news board client lands these
// do nothing: the news tab shows the room's own news only.
#include "online/KLVEntityLobbyScene.h"

void KLVEntityLobbyScene::RequestGlobalNews() {}

void KLVEntityLobbyScene::ParseGlobalNews(const std::string&) {}

void KLVEntityLobbyScene::ShowNewsList() {}

void KLVEntityLobbyScene::ResetNewsCompose() {}

void KLVEntityLobbyScene::FocusNewsField(int32_t field) { newsComposeFocus = field; }

bool KLVEntityLobbyScene::SendNews() { return false; }

void KLVEntityLobbyScene::LoadGlobalNews() {}

void KLVEntityLobbyScene::SaveGlobalNews() {}

void KLVEntityLobbyScene::ClearNews() { newsList.clear(); }
