/*
 * Fixture and helpers for driving the campaign screen in tests. SetUp fills the game with
 * profiles, logos and board sets and adds one player; Record can then give that player a campaign
 * record, and Open creates the scene and steps it once. ChooseZoeAndTheGauntlet, Own and Score
 * work on the scene Open made, so they need it to have run. The free helpers read texts, positions
 * and message boxes back from the scene, while scene switches end up as recorded values in the
 * game object.
 */
#pragma once
// The campaign screen on the content pack, with a game object that records
// the scene switches it is asked for, the game's players, logos and board
// sets, and a profile of the test's own.
#include <gtest/gtest.h>

#include "app/scenes/campaign/KLVEntityCampaignScene.h"

#include <filesystem>

#include <string>
#include <vector>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/KLVProfileFile.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"
#include "app/scenes/select/KLVEntityCreatePlayerScene.h"
#include "app/scenes/select/KLVWheelSlider.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "support/PackedGuiWorld.h"
#include "support/TestHomeFolders.h"

inline constexpr int32_t kGauntlet = 6;
inline const char* const kStartText = "Click\r\nNext\r\nTo\r\nStart\r\nMatch!";
inline const char* const kResumeText = "Click\r\nNext\r\nTo\r\nResume\r\nMatch!";

// Records the scene switches the screen asks for.
class RecordingGame : public KLVGame {
public:
    // Never calls the base class, so no switch takes place and the scene under test stays in use.
    // A later request overwrites an earlier one, and the middle argument is dropped.
    void ChangeScene(const std::string& sceneType, const std::string&, int32_t transition) override
    {
        requested = sceneType;
        requestedTransition = transition;
    }
    std::string requested;
    int32_t requestedTransition = -2;
};

// A missing placement or element gives an empty string, the same as a widget without text, so an
// empty result does not prove that the widget exists.
inline std::string Text(const ScenePlacement* placement)
{
    std::string text;
    if (placement && placement->element)
        placement->element->GetStringProperty(GuiProp_TextGet, &text);
    return text;
}

inline ZQPoint At(const ScenePlacement* placement) { return {placement->element->x, placement->element->y}; }

inline ZQPoint Centre(const ScenePlacement* placement)
{
    ZQRect rect;
    placement->element->GetRect(&rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Empty too when the top dialog is of another kind, since the cast then gives null.
inline std::string TopMessage(ZQEntity2DScene& scene)
{
    auto* box = dynamic_cast<ZQEntityMessageBox*>(scene.GetTopDialog());
    return box ? box->text : std::string();
}

class CampaignScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(world.definitions, 0) << "the content pack is missing";
        GameSettings::Get().showCampaignHelp = 0;
        CurrentCampaign = nullptr;
        game.screen = &world.screen;
        game.LoadProfiles();
        game.LoadLogos();
        ASSERT_GT(game.Registry().ScanBoardsets(), 6);
        auto profile = std::make_unique<KLVPlayer>();
        profile->name = "ZOE";
        ASSERT_TRUE(game.AddPlayer(std::move(profile)));
        // The game owns the player; this pointer only borrows it.
        zoe = game.Players().back().get();
    }

    void TearDown() override
    {
        // The scene goes first, while the game and world it was made with still exist.
        // CurrentCampaign may point into a record the player owns, so it is cleared before the
        // game is destroyed.
        scene.reset();
        SetCurrentGameInstance(nullptr);
        CurrentCampaign = nullptr;
    }

    void Open()
    {
        scene = world.Create<KLVEntityCampaignScene>("KLVCampaignScene", "KLVCampaignScene", ZQKindScene);
        ASSERT_NE(scene, nullptr);
        world.Step(*scene);
    }

    // ZOE's record of the Gauntlet, made current so that the screen opens on it.
    CampaignProgress& Record(int32_t stage, std::initializer_list<int32_t> scores = {})
    {
        // Replaces the record already in the slot, so a reference from an earlier call dangles.
        // Scores fill from stage 0: {300, 500} sets stageScores[0] to 300 and stageScores[1] to
        // 500. The list's length is not checked.
        auto& slot = zoe->campaigns[uint8_t(kGauntlet)];
        slot = std::make_unique<CampaignProgress>();
        slot->packId = kGauntlet;
        slot->stage = stage;
        slot->value = int32_t(KLVEntityCampaignScene::kDefaultPowerUps);
        slot->powerUpFrequency = 1.0f;
        int32_t i = 0;
        for (int32_t score : scores)
            slot->stageScores[i++] = score;
        CurrentCampaign = slot.get();
        return *slot;
    }

    // ZOE on the wheel and the Gauntlet in the list.
    void ChooseZoeAndTheGauntlet()
    {
        // Without a match the selection stays as it was, which the assertions at the end catch.
        for (size_t i = 0; i < scene->packs.size(); ++i)
            if (scene->packs[i].packId == kGauntlet)
                scene->selectedCampaign = int32_t(i);
        scene->SelectProfile(zoe->playerId);
        world.Step(*scene);
        ASSERT_NE(scene->SelectedCampaign(), nullptr);
        ASSERT_EQ(scene->SelectedCampaign()->packId, kGauntlet);
    }

    static void Save(KLVEntityCampaignScene& scene, PackedGuiWorld& world, const std::string& name)
    {
        world.Step(scene);
        world.Save("CampaignScene", name);
    }

    KLVEntityCampaignSceneType* Own() const { return scene->CampaignType(); }
    const ScenePlacement* Score(int32_t stage) const { return Own()->stageScores[size_t(stage)]; }

    // Members are destroyed in reverse order, so the game outlives its published pointer and the
    // scene.
    TestHomeFolders home;
    PackedGuiWorld world;
    RecordingGame game;
    ZQSingleton<ZQGame> publishedGame{&game};
    KLVPlayer* zoe = nullptr;
    std::unique_ptr<KLVEntityCampaignScene> scene;
};
