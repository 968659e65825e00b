#include "app/KLVEntityHighScoreScene.h"

#include "app/KLVGameRegistry.h"
#include "app/KLVHighScore.h"
#include "engine/core/ZQGame.h"
#include "gui/ZQEntity2DGUIElement.h"

namespace {

constexpr int32_t kEscape = 27;
// Shown for an opponent that has no profile here.
constexpr const char* kUnknownOpponent = "UNKNOWN";

void SetText(const ScenePlacement* placement, const std::string& text)
{
    if (placement && placement->element)
        placement->element->SetStringProperty(GuiProp_TextSet, text);
}

} // namespace

KLVEntityHighScoreSceneType::KLVEntityHighScoreSceneType(ZQDefinitionText* definition)
    : ZQEntityHighScoreSceneType(definition)
{
    if (!definition)
        return;
    for (size_t row = 0; row < kRows; ++row) {
        const std::string number = std::to_string(row + 1);
        boardsPlayed[row] = ReadScenePlacement("BoardsPlayed" + number, *definition, placements);
        opponents[row] = ReadScenePlacement("Opponent" + number, *definition, placements);
    }
}

std::unique_ptr<ZQEntityBase> KLVEntityHighScoreSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityHighScoreScene>(this);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityHighScoreScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityHighScoreSceneType>(&definition);
}

KLVEntityHighScoreScene::KLVEntityHighScoreScene(ZQEntityBaseType* entityType) : ZQEntityHighScoreScene(entityType)
{
    if (const auto* pending = dynamic_cast<const KLVHighScore*>(PendingHighScore.get()))
        selectedBoardset = pending->boardsetId;
}

bool KLVEntityHighScoreScene::Think(float elapsedMs)
{
    if (!modal)
        FillRows();
    return ZQEntityHighScoreScene::Think(elapsedMs);
}

void KLVEntityHighScoreScene::FillRows()
{
    const KLVEntityHighScoreSceneType* own = GameType();
    if (!own)
        return;
    ZQEntity2DGUIElement* arrow = own->arrow ? own->arrow->element.get() : nullptr;
    if (arrow)
        arrow->SetVisible(false);
    for (size_t row = 0; row < KLVEntityHighScoreSceneType::kRows; ++row) {
        const auto* entry = dynamic_cast<const KLVHighScore*>(CurrentHighScoreTable.At(row));
        SetText(own->names[row], entry ? entry->name : std::string{});
        SetText(own->scores[row], entry ? std::to_string(entry->score) : std::string{});
        SetText(own->opponents[row], entry ? kUnknownOpponent : std::string{});
        SetText(own->boardsPlayed[row], entry ? std::to_string(entry->boardsPlayed) : std::string{});
        if (arrow && entry && int32_t(row) == newIndex) {
            arrow->SetPosition({kArrowFirstRow.x, kArrowFirstRow.y + kRowPitch * int32_t(row)});
            arrow->SetVisible(true);
        }
    }
}

void KLVEntityHighScoreScene::FinishNameEntry()
{
    const bool wasEntering = entering != 0;
    ZQEntityHighScoreScene::FinishNameEntry();
    const KLVGameRegistry* registry = KLVGameRegistry::Get();
    if (wasEntering && registry)
        CurrentHighScoreTable.Save(registry->GetHighScoreFilePath(selectedBoardset));
}

void KLVEntityHighScoreScene::ReturnToMenu()
{
    if (ZQGame* game = ZQGame::GetSingleton())
        game->ChangeScene("KLVMenuScene", "KLVMenuScene", 2);
}

int32_t KLVEntityHighScoreScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    InvalidateScreenRect({0, 640, 0, 480}, false);
    if (ZQEntityHighScoreScene::OnMouseUp(point, button) == 1)
        return 1;
    const KLVEntityHighScoreSceneType* own = GameType();
    if (own && ClickPlacement(own->done, point)) {
        ReturnToMenu();
        return 1;
    }
    return 0;
}

int32_t KLVEntityHighScoreScene::OnKeyDown(int32_t key)
{
    if (ZQEntityHighScoreScene::OnKeyDown(key) == 1)
        return 1;
    if (key != kEscape)
        return 0;
    ReturnToMenu();
    return 1;
}
