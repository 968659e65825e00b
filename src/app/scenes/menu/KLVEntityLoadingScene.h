#pragma once
#include <memory>

#include "gui/scenes/ZQEntity2DScene.h"

// The first scene on screen while the start-up loader runs. Its own job is
// to start the lobby's port search once the connection manager is ready;
// the search then goes on in the background, and only a switch to the lobby
// waits for it.
class KLVEntityLoadingSceneType : public ZQEntity2DSceneType {
public:
    explicit KLVEntityLoadingSceneType(ZQDefinitionText* definition) : ZQEntity2DSceneType(definition) {}
    ~KLVEntityLoadingSceneType() override;
    std::unique_ptr<ZQEntityBase> CreateInstance() override;
};

class KLVEntityLoadingScene : public ZQEntity2DScene {
public:
    explicit KLVEntityLoadingScene(ZQEntityBaseType* entityType) : ZQEntity2DScene(entityType) {}

    bool Think(float elapsedMs) override;
    // Any button counts as the left one.
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;
};

class KLVEntityLoadingScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
