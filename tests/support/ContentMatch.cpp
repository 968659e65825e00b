/*
 * Brings the content pack's definitions and one of its board sets into a test world and starts a
 * match on it. StartClassicsMatch loads the content, lets the loader finish, hands out paddles,
 * seats the players and only then starts the level. The steps check themselves with gtest
 * assertions, so a failure shows up in the test's state and not in a return value.
 */
#include "support/ContentMatch.h"

#include <gtest/gtest.h>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "support/BoardWorld.h"

void LoadClassicsContent(BoardWorld& world, std::string& path)
{
    ASSERT_GT(world.manager.LoadAllDefinitions(), 100);
    KLVGameRegistry& services = world.registry;
    ASSERT_EQ(services.GatherPowerUpTypes(), 10);
    EXPECT_TRUE(services.LoadPalette(world.screen.GetPixelFormat()));
    ASSERT_GE(services.ScanBoardsets(), 1);
    BoardsetEntry* entry = services.FindBoardsetEntry(2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->board->name, "Kolvane Classics");
    // The path is copied out because StartClassicsMatch later clears the list that holds the
    // entry.
    path = entry->path;
}

void StartClassicsMatch(BoardWorld& world, KLVGameInstance& game, KLVPlayer& red, KLVPlayer& blue)
{
    std::string path;
    // A fatal failure in the helper returns from the helper alone; this wrapper makes it stop the
    // match setup too.
    ASSERT_NO_FATAL_FAILURE(LoadClassicsContent(world, path));
    game.soundOn = 0;
    game.backScreen = &world.screen;
    // The loader gets a file system of its own from the world, which is captured by reference and
    // so must outlive the game's use of this function.
    game.loaderFiles = [&world] { return world.ThreadFiles(); };
    ASSERT_TRUE(game.LoadBoardset(path));
    world.registry.ClearBoardsets();
    ASSERT_TRUE(game.StartBoardsetLoading());
    ASSERT_TRUE(FinishBoardsetLoading(game));

    ASSERT_NO_FATAL_FAILURE(GiveDefaultPaddles(world, red, blue));
    game.hostPlayer = &red;
    game.opponentPlayer = &blue;
    game.SetPlayer(0, &red);
    game.SetPlayer(1, &blue);
    game.StartLevel(0);
    game.state = 2;
    ASSERT_NE(game.layer, nullptr);
}

void GiveDefaultPaddles(BoardWorld& world, KLVPlayer& red, KLVPlayer& blue)
{
    red.colour = 0;
    blue.colour = 1;
    for (KLVPlayer* player : {&red, &blue}) {
        player->paddle = ZQEntityAs<KLVEntityPaddleBase>(
            world.manager.CreateInstance("KLVSpritePaddle", "defaultpaddle", KLVKindPaddle));
        // If red's paddle fails, the function returns before blue gets one.
        ASSERT_NE(player->paddle, nullptr);
        player->paddle->SetColour(uint32_t(player->colour));
    }
}

bool LoadContentPlayer(BoardWorld& world, const std::string& path, KLVPlayer& player)
{
    ZQFile* file = world.files.OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
    if (!file)
        return false;
    ZQDefinitionText definition;
    const bool loaded = definition.LoadFromFile(file);
    // The file is closed whether or not the text could be read; player is touched only after a
    // good read.
    world.files.CloseFile(file);
    if (loaded)
        player.LoadDefinition(definition);
    return loaded;
}
