// The campaign screen's input: the resets and deletion, the power-up options
// each record keeps, the side and input toggles, Escape and Back, and the
// create-player box.
#include "CampaignSceneWorld.h"

#include <gtest/gtest.h>

namespace {

// Reset Match drops the saved match; Reset Campaign and deleting the
// profile drop the record, and the current record with it.
TEST_F(CampaignScene, ResetsAndDeletionLeaveNoCurrentRecordBehind)
{
    enum Kind { ResetMatch, ResetCampaign, DeleteProfile };
    for (Kind kind : {ResetMatch, ResetCampaign, DeleteProfile}) {
        if (!game.FindPlayer(zoe->playerId)) {
            auto profile = std::make_unique<KLVPlayer>();
            profile->name = "ZOE";
            ASSERT_TRUE(game.AddPlayer(std::move(profile)));
            zoe = game.Players().back().get();
        }
        CampaignProgress& record = Record(2, {300, 400});
        record.match = std::make_unique<SavedMatch>();
        record.match->lives = 2;
        ASSERT_NO_FATAL_FAILURE(Open());
        const ScenePlacement* button = kind == ResetMatch      ? Own()->resetMatchButton
                                       : kind == ResetCampaign ? Own()->resetCampaignButton
                                                               : Own()->deleteButton;
        world.Click(*scene, Centre(button));
        ASSERT_EQ(scene->GetOpenDialogCount(), 1u) << kind;
        world.Key(*scene, 'Y');
        EXPECT_EQ(scene->GetOpenDialogCount(), 0u) << kind;
        world.Step(*scene);
        if (kind == ResetMatch) {
            EXPECT_EQ(CurrentCampaign, &record);
            EXPECT_EQ(record.match, nullptr);
            EXPECT_TRUE(Own()->resetMatchButton->element->IsDisabled());
        } else if (kind == ResetCampaign) {
            EXPECT_EQ(CurrentCampaign, nullptr);
            EXPECT_EQ(zoe->campaigns.count(uint8_t(kGauntlet)), 0u);
            EXPECT_EQ(Text(Own()->campaignScore), "CLICK NEXT TO START CAMPAIGN");
        } else {
            EXPECT_EQ(CurrentCampaign, nullptr);
            EXPECT_EQ(game.FindPlayer(scene->selectedProfileId) == nullptr, scene->selectedProfileId.IsZero());
            EXPECT_NE(scene->SelectedProfile(), nullptr) << "the wheel's first profile is chosen";
        }
        scene.reset();
    }
}

// Each record keeps its own power-ups; the box opens on them and writes
// them back whatever button closes it.
TEST_F(CampaignScene, TheOptionsBoxShowsAndKeepsEachRecordsPowerUps)
{
    CampaignProgress& record = Record(1);
    record.value = 783;
    record.powerUpFrequency = 1.5f;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(scene->powerUpMask, 783u);
    world.Click(*scene, Centre(Own()->optionsButton));
    auto* box = dynamic_cast<ZQEntityDialogScene*>(scene->GetTopDialog());
    ASSERT_NE(box, nullptr);
    auto* options = dynamic_cast<KLVEntityAdvancedOptionsScene*>(box->innerScene.get());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->enabledPowerUps, 783u);
    EXPECT_FLOAT_EQ(options->powerUpFrequency, 1.5f);
    Save(*scene, world, "options");
    options->OptionsType()->frequencySlider->element->SetFloatProperty(GuiProp_SliderValue, 0.2f);
    world.Step(*scene);
    world.Key(*scene, 27);
    ASSERT_EQ(scene->GetOpenDialogCount(), 0u);
    EXPECT_EQ(record.value, 783);
    EXPECT_FLOAT_EQ(record.powerUpFrequency, 0.4f);

    // Another profile without a record shows the defaults.
    scene->SelectProfile(game.Players().front()->playerId);
    world.Step(*scene);
    EXPECT_EQ(CurrentCampaign, nullptr);
    EXPECT_EQ(scene->powerUpMask, KLVEntityCampaignScene::kDefaultPowerUps);
    EXPECT_FLOAT_EQ(scene->powerUpFrequency, KLVEntityCampaignScene::kDefaultFrequency);
    scene->SelectProfile(zoe->playerId);
    EXPECT_EQ(scene->powerUpMask, 783u);
}

// The side and input toggles go with the record and colour the opponents.
TEST_F(CampaignScene, TheTogglesSetTheRecordsSideAndInput)
{
    CampaignProgress& record = Record(0);
    record.flagA = 1;
    record.flagB = 1;
    ASSERT_NO_FATAL_FAILURE(Open());
    world.Click(*scene, Centre(Own()->redToggle));
    world.Click(*scene, Centre(Own()->keyboardToggle));
    EXPECT_EQ(record.flagA, 0);
    EXPECT_EQ(record.flagB, 0);
    for (KLVPlayer* opponent : scene->opponents)
        EXPECT_EQ(opponent->colour, 1);
    int32_t state = -1;
    Own()->blueToggle->element->GetIntProperty(GuiProp_ToggleState, &state);
    EXPECT_EQ(state, 0);
    Own()->mouseToggle->element->GetIntProperty(GuiProp_ToggleState, &state);
    EXPECT_EQ(state, 0);
}

TEST_F(CampaignScene, EscapeAndBackReturnToTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    world.Key(*scene, 27);
    EXPECT_EQ(game.requested, "KLVMenuScene");
    EXPECT_EQ(game.requestedTransition, -1);
    game.requested.clear();
    world.Click(*scene, Centre(Own()->helpButton));
    ASSERT_EQ(scene->GetOpenDialogCount(), 1u);
    EXPECT_NE(TopMessage(*scene).find("CAMPAIGN"), std::string::npos);
    Save(*scene, world, "help");
    world.Key(*scene, 27);
    EXPECT_TRUE(game.requested.empty()) << "Escape went to the help box";
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    world.Click(*scene, Centre(Own()->backButton));
    EXPECT_EQ(game.requested, "KLVMenuScene");
    EXPECT_EQ(game.requestedTransition, 2);
}

// Only packs whose six stages exist, that are offered, and whose id fits the
// profile's byte are campaigns.
// Create opens the create-player box with a new record; OK lists it, selects
// it and saves it; Cancel lists nothing. Edit opens the selected profile.
TEST_F(CampaignScene, CreateAndEditGoThroughTheCreatePlayerBox)
{
    // The password is kept under the user's key, found through the settings.
    ZQFileSettingsManager settings{"Moravest", "Kolvane"};
    ZQSettingsManager::SetSingleton(&settings);
    struct Unpublish {
        ~Unpublish() { ZQSettingsManager::SetSingleton(nullptr); }
    } unpublish;
    ASSERT_NO_FATAL_FAILURE(Open());
    const size_t before = game.Players().size();
    auto openBox = [&](const ScenePlacement* button) -> KLVEntityCreatePlayerScene* {
        world.Click(*scene, Centre(button));
        auto* box = dynamic_cast<ZQEntityDialogScene*>(scene->GetTopDialog());
        return box ? dynamic_cast<KLVEntityCreatePlayerScene*>(box->innerScene.get()) : nullptr;
    };
    auto accept = [&](KLVEntityCreatePlayerScene* create, const std::string& name) {
        create->CreateType()->playerName->element->SetStringProperty(GuiProp_TextSet, name);
        create->CreateType()->password->element->SetStringProperty(GuiProp_TextSet, "pw1");
        create->CreateType()->confirm->element->SetStringProperty(GuiProp_TextSet, "pw1");
        world.Click(*scene, Centre(create->CreateType()->okButton));
        world.Step(*scene);
    };

    KLVEntityCreatePlayerScene* create = openBox(Own()->createButton);
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->editing);
    world.Click(*scene, Centre(create->CreateType()->cancelButton));
    world.Step(*scene);
    EXPECT_EQ(scene->GetOpenDialogCount(), 0u);
    EXPECT_EQ(game.Players().size(), before) << "a cancelled record is never listed";

    create = openBox(Own()->createButton);
    ASSERT_NE(create, nullptr);
    accept(create, "ray");
    ASSERT_EQ(scene->GetOpenDialogCount(), 0u) << TopMessage(*scene);
    ASSERT_EQ(game.Players().size(), before + 1);
    KLVPlayer* ray = scene->SelectedProfile();
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->name, "RAY");
    EXPECT_TRUE(std::filesystem::exists(KLVGame::ProfileFolder() + KLVProfileFile::FileName(*ray))) << "saved";

    create = openBox(Own()->editButton);
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->editing);
    EXPECT_EQ(create->Player(), ray);
    world.Click(*scene, Centre(create->CreateType()->cancelButton));
    world.Step(*scene);
    EXPECT_EQ(game.Players().size(), before + 1);
}

} // namespace
