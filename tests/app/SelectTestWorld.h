#pragma once
// What the player-select and board-select tests share: the built content
// pack with every definition, a game object with its board sets, computer
// players and logos, a home of its own for profiles and settings, and the
// scene switches the scenes ask for.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQGuid.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/platform/ZQFileSettingsManager.h"
#include "gui/dialogs/ZQEntityMessageBox.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "support/PackedGuiWorld.h"
#include "support/TestHomeFolders.h"

// The game object with its scene switches recorded instead of made.
class RecordingKLVGame : public KLVGame {
public:
    void ChangeScene(const std::string& sceneType, const std::string& instance, int32_t transition) override
    {
        requested = sceneType;
        requestedInstance = instance;
        requestedTransition = transition;
    }
    std::string requested;
    std::string requestedInstance;
    int32_t requestedTransition = -2;
};

// The computer opponents and the default player of the content pack.
inline constexpr const char* kRookieId = "891D6B1E-3439-4F42-BC7A-23EC4CC46A84";
inline constexpr const char* kSentinelId = "128C332C-42FE-4C80-BCCB-A2671F4534C8";
inline constexpr const char* kDefaultPlayerId = "D0AE6D6A-BD46-411C-8CAB-73DFAAD4D3A2";
inline constexpr int32_t kSprintSet = 50;
inline constexpr int32_t kClassicsSet = 2;

class SelectSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZQSettingsManager::SetSingleton(&store);
        GameSettings::Get().Reset();
        GameSettings::Get().showPlayerHelp = 0;
        GameSettings::Get().showArenaHelp = 0;
        game.screen = &world.screen;
        KLVGameRegistry& registry = game.Registry();
        registry.LoadPalette(world.screen.GetPixelFormat());
        registry.GatherPowerUpTypes();
        ASSERT_GE(registry.ScanBoardsets(), 5);
        ASSERT_GE(game.LoadPlayers(), 3);
        game.LoadLogos();
        // The menu makes the match the select screens fill.
        auto match = std::make_unique<KLVGameInstance>();
        match->backScreen = &world.screen;
        SetCurrentGameInstance(std::move(match));
    }

    void TearDown() override
    {
        SetCurrentGameInstance(nullptr);
        ZQSettingsManager::SetSingleton(nullptr);
    }

    // A new human profile in the game's list (and its folder).
    KLVPlayer* AddProfile(const std::string& name)
    {
        auto player = std::make_unique<KLVPlayer>();
        player->name = name;
        KLVPlayer* raw = player.get();
        EXPECT_TRUE(game.AddPlayer(std::move(player)));
        return raw;
    }

    KLVPlayer* Player(const char* id) { return game.FindPlayer(std::string(id)); }

    static std::string Text(const ZQEntity2DGUIElement* element)
    {
        std::string text;
        if (element)
            element->GetStringProperty(GuiProp_TextGet, &text);
        return text;
    }

    // The text of the newest message box over the scene; empty without one.
    static std::string MessageText(const ZQEntity2DScene& scene)
    {
        auto* box = dynamic_cast<ZQEntityMessageBox*>(scene.GetTopDialog());
        return box ? box->text : std::string();
    }

    // The middle of an element's rectangle.
    static ZQPoint Centre(const ZQEntity2DGUIElement* element)
    {
        ZQRect rect;
        element->GetRect(&rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    TestHomeFolders home;
    ZQFileSettingsManager store{"Moravest", "Kolvane"};
    PackedGuiWorld world;
    RecordingKLVGame game;
    ZQSingleton<ZQGame> publishedGame{&game};
};
