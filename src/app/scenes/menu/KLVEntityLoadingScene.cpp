/*
 * Polls the packet processor and the lobby callback on each tick and starts the port search when
 * both exist and the connections are ready, leaving the rest of the scene's behaviour to the base
 * class.
 */
#include "app/scenes/menu/KLVEntityLoadingScene.h"

#include "lobby/service/KLVGameRoom.h"
#include "net/ZQ2PacketProcessor.h"

KLVEntityLoadingSceneType::~KLVEntityLoadingSceneType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityLoadingSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityLoadingScene>(this);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityLoadingScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityLoadingSceneType>(&definition);
}

bool KLVEntityLoadingScene::Think(float elapsedMs)
{
    const ZQ2::PacketProcessor* packets = ZQ2::PacketProcessor::GetSingleton();
    KLVLobbyCallback* lobby = KLVLobbyCallback::GetSingleton();
    // Either singleton may still be null this early, so the test is repeated each tick. Checking
    // the search state keeps a search that has left kSearchNotStarted from being started again.
    if (packets && lobby && packets->AreConnectionsReady() &&
        lobby->GetSearchState() == KLVLobbyCallback::kSearchNotStarted)
        lobby->StartSafePortSearch();
    return ZQEntity2DScene::Think(elapsedMs);
}

int32_t KLVEntityLoadingScene::OnMouseUp(const ZQPoint& point, int32_t) { return ZQEntity2DScene::OnMouseUp(point, 1); }

int32_t KLVEntityLoadingScene::OnKeyDown(int32_t key) { return ZQEntity2DScene::OnKeyDown(key); }
