// What the lobby screen draws itself, over its elements.
#include "online/KLVEntityLobbyScene.h"

bool KLVEntityLobbyScene::DrawOverlay() { return ZQEntity2DScene::DrawOverlay(); }
