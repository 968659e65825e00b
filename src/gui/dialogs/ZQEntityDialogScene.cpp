/*
 * Runs a whole scene inside a dialog box, creating it from a type reference and passing time,
 * drawing and input on to it. Think, Draw and the input handlers obtain it through HostedScene,
 * which loads it when needed and sets its hostDialog before it is used. The elements placed by the
 * scene's type are positioned relative to the dialog and drawn in two layers, one before and one
 * after the scene's overlay.
 */
#include "gui/dialogs/ZQEntityDialogScene.h"

#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "gui/scenes/ZQEntity2DScene.h"

ZQEntityDialogSceneType::ZQEntityDialogSceneType(ZQDefinitionText* definition) : ZQEntityDialogBoxType(definition)
{
    if (definition && definition->FindKey("SceneEnt"))
        definition->ReadTypeRef(&sceneRef);
}

std::unique_ptr<ZQEntityBase> ZQEntityDialogSceneType::CreateInstance()
{
    return std::make_unique<ZQEntityDialogScene>(this);
}

bool ZQEntityDialogSceneType::IsA(uint32_t code) const
{
    return code == ZQKindDialogScene || ZQEntityDialogBoxType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> ZQEntityDialogScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<ZQEntityDialogSceneType>(&definition);
}

ZQEntityDialogScene::ZQEntityDialogScene(ZQEntityBaseType* entityType) : ZQEntityDialogBox(entityType)
{
    // A virtual call made during construction runs this class's version, even when a derived class
    // overrides LoadScene.
    LoadScene(false);
}

ZQEntityDialogScene::~ZQEntityDialogScene() = default;

void ZQEntityDialogScene::LoadScene(bool reload)
{
    if (reload)
        UnloadScene();
    if (sceneLoaded)
        return;
    ZQEntityManager* manager = ZQEntityManager::Instance();
    // Only a scene of a scene type is hosted, whatever the definition names.
    if (!innerScene && manager) {
        std::unique_ptr<ZQEntity2DScene> scene =
            ZQEntityAs<ZQEntity2DScene>(manager->CreateInstanceByRef(SceneDialogType()->sceneRef, ZQKindScene));
        // PlaceElements reads the placements through the scene's type, so a scene with another
        // kind of type is dropped here and destroyed at the end of the block.
        if (scene && dynamic_cast<ZQEntity2DSceneType*>(scene->GetType()))
            innerScene = std::move(scene);
    }
    // Set even when no scene could be made, so a failure is not tried again on each GetScene call.
    // A new attempt needs UnloadScene or a reload.
    sceneLoaded = 1;
}

void ZQEntityDialogScene::UnloadScene()
{
    if (!sceneLoaded)
        return;
    innerScene.reset();
    sceneLoaded = 0;
}

ZQEntity2DScene* ZQEntityDialogScene::GetScene()
{
    LoadScene(false);
    return innerScene.get();
}

ZQEntity2DScene* ZQEntityDialogScene::HostedScene()
{
    ZQEntity2DScene* scene = GetScene();
    if (scene)
        scene->hostDialog = this;
    return scene;
}

// Callers must have checked that there is a scene. The elements belong to the scene's type, not to
// this dialog, so their position is set anew on each pass. With both flags false they are only
// moved.
void ZQEntityDialogScene::PlaceElements(bool drawUnder, bool drawOver)
{
    for (auto& placement : innerScene->SceneType()->placements) {
        ZQEntity2DGUIElement* element = PlaceInClient(placement->element.get(), placement->position);
        if (!element || !element->IsVisible())
            continue;
        // Priority 499 is drawn under the overlay and 500 over it.
        const bool over = placement->priority >= 500;
        if ((over && drawOver) || (!over && drawUnder))
            element->Draw();
    }
}

bool ZQEntityDialogScene::Think(float elapsedMs)
{
    ZQEntityDialogBox::Think(elapsedMs);
    ZQEntity2DScene* scene = HostedScene();
    if (!scene)
        return true;
    // Moves the elements before the scene's tick, so it works with positions that match where the
    // dialog is now.
    PlaceElements(false, false);
    scene->Think(elapsedMs);
    return true;
}

bool ZQEntityDialogScene::Draw()
{
    ZQEntityDialogBox::Draw();
    ZQEntity2DScene* scene = HostedScene();
    if (!scene)
        return true;
    scene->Draw();
    PlaceElements(true, false);
    scene->DrawOverlay();
    PlaceElements(false, true);
    return true;
}

int32_t ZQEntityDialogScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene* scene = HostedScene())
        scene->OnMouseUp(point, button);
    return ZQEntityDialogBox::OnMouseUp(point, button);
}

// Reports the event as handled with or without a scene, and does not pass it to the dialog box.
// Presses, releases and keys do go on to the box, whose result is returned.
int32_t ZQEntityDialogScene::OnDoubleClick(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene* scene = HostedScene())
        scene->OnDoubleClick(point, button);
    return 1;
}

int32_t ZQEntityDialogScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    if (ZQEntity2DScene* scene = HostedScene())
        scene->OnMouseDown(point, button);
    return ZQEntityDialogBox::OnMouseDown(point, button);
}

int32_t ZQEntityDialogScene::OnMouseWheel(int32_t delta)
{
    if (ZQEntity2DScene* scene = HostedScene())
        scene->OnMouseWheel(delta);
    return 1;
}

int32_t ZQEntityDialogScene::OnKeyDown(int32_t key)
{
    if (ZQEntity2DScene* scene = HostedScene())
        scene->OnKeyDown(key);
    return ZQEntityDialogBox::OnKeyDown(key);
}
