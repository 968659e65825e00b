#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "gui/highscores/ZQEntityHighScoreScene.h"

// The game's high-score screen "highscores": besides the base rows, the
// columns "BoardsPlayed1".."BoardsPlayed10" and "Opponent1".."Opponent10",
// and "ArenaList", the board sets whose tables can be shown.
class KLVEntityHighScoreSceneType : public ZQEntityHighScoreSceneType {
public:
    explicit KLVEntityHighScoreSceneType(ZQDefinitionText* definition);
    std::unique_ptr<ZQEntityBase> CreateInstance() override;

    std::array<ScenePlacement*, kRows> boardsPlayed{};
    std::array<ScenePlacement*, kRows> opponents{};
    ScenePlacement* arenaList = nullptr;
};

// Shows the table of one board set, points the arrow at the new entry and
// saves the table once its name is entered; the list chooses another board
// set's table; Done or Escape returns to the menu.
class KLVEntityHighScoreScene : public ZQEntityHighScoreScene {
public:
    // Where the arrow points at row n (from 0): (34, 227 + 15 n).
    static constexpr ZQPoint kArrowFirstRow{34, 227};
    static constexpr int32_t kRowPitch = 15;
    // Where the pack picture of the list's k-th visible line goes.
    static constexpr ZQPoint kFirstPackPicture{386, 54};
    static constexpr int32_t kPackPicturePitch = 24;
    // Shown for an opponent that has no profile here.
    static constexpr const char* kUnknownOpponent = "UNKNOWN";
    // The dialogs whose answer ends the screen: id 1 with Yes, id 3 with No.
    static constexpr int32_t kLeaveOnYesDialog = 1;
    static constexpr int32_t kLeaveOnNoDialog = 3;

    explicit KLVEntityHighScoreScene(ZQEntityBaseType* entityType);

    bool Think(float elapsedMs) override;
    bool DrawOverlay() override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnMouseWheel(int32_t delta) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;
    void FinishNameEntry() override;

    // Lists every loaded board set that is not hidden, in the game's order,
    // and selects the one shown (the first when it is not listed).
    void FillArenaList();
    // The table of the board set selected in the list.
    void LoadTable();

    KLVEntityHighScoreSceneType* GameType() const { return dynamic_cast<KLVEntityHighScoreSceneType*>(type); }

    // The board set whose table is shown: the pending entry's, else 0.
    int32_t selectedBoardset = 0;

private:
    void FillRows();
    void ReturnToMenu();
    ZQEntity2DGUIElement* ArenaList() const;
    int32_t ArenaSelection() const;
};

class KLVEntityHighScoreScenePrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};
