#pragma once
#include <cstdint>
#include <memory>

#include "gui/dialogs/ZQEntityDialogBox.h"

class ZQEntity2DScene;

// "SceneEnt": the scene shown inside the dialog.
class ZQEntityDialogSceneType : public ZQEntityDialogBoxType {
public:
    explicit ZQEntityDialogSceneType(ZQDefinitionText* definition);

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;

    ZQEntityTypeRef sceneRef;
};

// Hosts a whole scene inside a dialog box: the inner scene's placed elements
// are drawn and moved with the dialog, and the dialog passes the input it
// receives on to the inner scene (key releases excepted).
class ZQEntityDialogScene : public ZQEntityDialogBox {
public:
    explicit ZQEntityDialogScene(ZQEntityBaseType* entityType);
    ~ZQEntityDialogScene() override;

    bool Think(float elapsedMs) override;
    bool Draw() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnDoubleClick(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseDown(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;

    virtual void LoadScene(bool reload);
    virtual void UnloadScene();
    // The inner scene, created on first use; null when it cannot be made.
    ZQEntity2DScene* GetScene();

    ZQEntityDialogSceneType* SceneDialogType() const { return static_cast<ZQEntityDialogSceneType*>(type); }

    std::unique_ptr<ZQEntity2DScene> innerScene;
    uint8_t sceneLoaded = 0;

private:
    // The inner scene, told that it is hosted here; null without one.
    ZQEntity2DScene* HostedScene();
    // Moves the inner scene's elements with the dialog; only those of the
    // given layer when drawing them.
    void PlaceElements(bool drawUnder, bool drawOver);
};

class ZQEntityDialogScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
