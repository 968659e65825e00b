#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "gui/ZQEntityHighScoreScene.h"

// The game's high-score screen "highscores": besides the base rows, the
// columns "BoardsPlayed1".."BoardsPlayed10" and "Opponent1".."Opponent10".
class KLVEntityHighScoreSceneType : public ZQEntityHighScoreSceneType {
public:
    explicit KLVEntityHighScoreSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    std::array<ScenePlacement*, kRows> boardsPlayed{};
    std::array<ScenePlacement*, kRows> opponents{};
};

// Shows the table of one board set, points the arrow at the new entry and
// saves the table once its name is entered; Done or Escape returns to the
// menu.
class KLVEntityHighScoreScene : public ZQEntityHighScoreScene {
public:
    // Where the arrow points at row n (from 0): (34, 227 + 15 n).
    static constexpr ZQPoint kArrowFirstRow{34, 227};
    static constexpr int32_t kRowPitch = 15;

    explicit KLVEntityHighScoreScene(ZQEntityBaseType* entityType);

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;
    void FinishNameEntry() override;

    KLVEntityHighScoreSceneType* GameType() const { return dynamic_cast<KLVEntityHighScoreSceneType*>(type); }

    // The board set whose table is shown: the pending entry's, else 0.
    int32_t selectedBoardset = 0;

private:
    void FillRows();
    void ReturnToMenu();
};

class KLVEntityHighScoreScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
