#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/highscores/HighScoreTable.h"
#include "gui/scenes/ZQEntity2DScene.h"

// Placements of a high-score screen: the rows "Name1".."Name10" and
// "Score1".."Score10", "Congrats", "Congrats2", "Done", "Register", "Arrow"
// and "Hourglass".
class ZQEntityHighScoreSceneType : public ZQEntity2DSceneType {
public:
    static constexpr size_t kRows = HighScoreTable::kMaxEntries;

    explicit ZQEntityHighScoreSceneType(ZQDefinitionText* definition);

    std::array<ScenePlacement*, kRows> names{};
    std::array<ScenePlacement*, kRows> scores{};
    ScenePlacement* congrats = nullptr;
    ScenePlacement* congrats2 = nullptr;
    ScenePlacement* done = nullptr;
    ScenePlacement* registerButton = nullptr;
    ScenePlacement* arrow = nullptr;
    ScenePlacement* hourglass = nullptr;
};

// The base of the high-score screen. Created after a game, it enters the
// pending score into the current table flagged new, shows the two
// congratulation lines, and asks for the player's name in a dialog on its
// first frame; closing that dialog, Enter or a click that no dialog takes
// finishes the entry.
class ZQEntityHighScoreScene : public ZQEntity2DScene {
public:
    static constexpr int32_t kNameDialogId = 2;

    explicit ZQEntityHighScoreScene(ZQEntityBaseType* entityType);
    ~ZQEntityHighScoreScene() override;

    bool Think(float elapsedMs) override;
    int32_t OnMouseUp(const ZQPoint& point, int32_t button) override;
    int32_t OnKeyDown(int32_t key) override;
    bool OnDialogClosed(ZQEntityDialogBox* dialog) override;

    // Stores the entry for good: an empty name becomes the default, and the
    // entry is no longer new. Does nothing unless an entry is waiting.
    virtual void FinishNameEntry();
    virtual void ShowNameInputDialog(const std::string& name);

    // The entry being entered, looked up in the table each time, so that a
    // table reloaded or re-sorted meanwhile never leaves a dangling entry.
    ZQHighScore* Entry() const { return entering ? CurrentHighScoreTable.NewEntry() : nullptr; }

    ZQEntityHighScoreSceneType* HighScoreType() const { return dynamic_cast<ZQEntityHighScoreSceneType*>(type); }

    int32_t entering = 0;
    int32_t newIndex = -1;
    uint8_t openDialogPending = 0;

private:
    // Puts the chosen name where the congratulation lines named the entry's
    // preset name.
    void RenameInCongratulations(const std::string& name);

    std::array<std::string, 2> congratsTexts;
    std::string presetName;
};
