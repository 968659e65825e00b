/*
 * Sets up board play for tests: a world that publishes its own screen, asset cache, file system,
 * entity manager and registry, and a match that runs on it. Types are defined first, from text put
 * together by the state helpers; a match then creates its paddles from them, objects are placed,
 * and Start begins the level. The published pointers live outside the world, which sets them on
 * construction and withdraws them on destruction. A match uses the world's screen and manager, so
 * it has to end before its world does.
 */
#include "support/BoardWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/entities/ZQFourCC.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/platform/ZQPosixFileManager.h"

BoardWorld::BoardWorld(WithContentPack pack) : previousFiles(CurrentFileSystem), root(pack.dataDir), packed(true)
{
    // The disk folder is mounted first because the archive manager is handed this same file
    // system, which can by then reach the data folder.
    files.Mount(std::make_unique<ZQPosixFileManager>(), root);
    files.Mount(std::make_unique<ZQArchiveManager>(&files, "kolvane.zqa"), "");
    Publish();
}

BoardWorld::BoardWorld() : previousFiles(CurrentFileSystem), root(folder.Path())
{
    files.Mount(std::make_unique<ZQPosixFileManager>(), root);
    Publish();
}

std::unique_ptr<ZQFileSystem> BoardWorld::ThreadFiles() const
{
    // The archive manager is given the new file system rather than the world's, so the other
    // thread shares no mounted manager with this one.
    auto thread = std::make_unique<ZQFileSystem>();
    thread->Mount(std::make_unique<ZQPosixFileManager>(), root);
    if (packed)
        thread->Mount(std::make_unique<ZQArchiveManager>(thread.get(), "kolvane.zqa"), "");
    return thread;
}

void BoardWorld::Publish()
{
    // The screen is opened before the cache is pointed at it, and the entity classes are
    // registered before the manager is published, so nobody finds either one half set up.
    screen.Open(640, 480);
    cache.SetScreen(&screen);
    publishedCache.emplace(&cache);
    ZQScreen2D::SetSingleton(&screen);
    CurrentFileSystem = &files;
    RegisterEntityClasses(manager);
    ZQEntityManager::Publish(&manager);
    publishedRegistry.emplace(&registry);
}

BoardWorld::~BoardWorld()
{
    // The registry is withdrawn and emptied while the manager still holds its types, and only then
    // is the manager cleared. previousFiles was saved before Publish replaced the pointer, so the
    // file system that was current before this world comes back.
    publishedRegistry.reset();
    registry.ReleaseSoundTable();
    registry.FreeTips();
    registry.ClearBoardsets();
    registry.powerUpTypes.clear();
    manager.Clear();
    ZQEntityManager::Publish(nullptr);
    publishedCache.reset();
    ZQScreen2D::SetSingleton(nullptr);
    CurrentFileSystem = previousFiles;
}

bool BoardWorld::Define(const std::string& text)
{
    ZQDefinitionText definition;
    if (!definition.LoadFromMemory(text.data(), text.size()))
        return false;
    return manager.DefineType(definition, false) != nullptr;
}

std::string CircleState(float radius, const std::string& extra)
{
    // The extra text lands right before the closing brace, so it has to end with its own newline,
    // as the hit points of "testbrick" do.
    return "@{\nclass KLVObjectState\ncollisiontype circle\ncollisionradius " + std::to_string(radius) + "\n" +
           extra + "}";
}

std::string RectState(float left, float right, float top, float bottom, const std::string& extra)
{
    return "@{\nclass KLVObjectState\ncollisiontype rect\ncollisionbounds " + std::to_string(left) + "," +
           std::to_string(right) + "," + std::to_string(top) + "," + std::to_string(bottom) + "\n" + extra + "}";
}

void BoardWorld::DefineStandardTypes()
{
    // A refused type makes ASSERT_TRUE leave this function only: the types after it stay
    // undefined, and the caller runs on unless it checks HasFatalFailure.
    ASSERT_TRUE(Define("class KLVSpriteBrick\ntype testbrick\nNumStates 4\nState1 " +
                       RectState(-20, 20, -10, 10, "HitPoints 30\n") + "\nState2 " +
                       RectState(-20, 20, -10, 10, "HitPoints 20\n") + "\nState3 " +
                       RectState(-20, 20, -10, 10, "HitPoints 10\n") +
                       "\nState4 @{\nclass KLVObjectState\nHitPoints 1\n}\n"));
    ASSERT_TRUE(Define("class KLVSpriteBrick\ntype wall\nNumStates 1\nState1 " + RectState(-20, 20, -10, 10) + "\n"));
    ASSERT_TRUE(Define("class KLVBallBase\ntype simpleball\nNumStates 2\nState1 " + CircleState(8) + "\nState2 " +
                       CircleState(8) + "\n"));
    ASSERT_TRUE(Define("class KLVSpritePaddle\ntype testpaddle\nNumStates 2\nState1 " + RectState(-40, 40, -10, 10) +
                       "\nState2 " + RectState(-40, 40, -10, 10) + "\n"));
    ASSERT_TRUE(Define("class KLVEndZone\ntype endzone\nNumStates 1\nState1 " + RectState(-320, 320, -20, 20) + "\n"));
    for (const char* marker : {"redballspawn", "blueballspawn", "ballexplosion"})
        ASSERT_TRUE(Define(std::string("class KLVBoardObject\ntype ") + marker +
                           "\nNumStates 1\nState1 @{\nclass KLVObjectState\nDeleteObj 1\n}\n"));
}

TestMatch::TestMatch(BoardWorld& world)
    : game(std::make_unique<KLVGameInstance>()), red(std::make_unique<KLVPlayer>()),
      blue(std::make_unique<KLVPlayer>())
{
    // The clock reads now through this object, so a test moves time by changing now, and the match
    // has to stay at one address while the game lives.
    game->clock = [this] { return now; };
    game->soundOn = 0;
    game->backScreen = &world.screen;
    auto board = std::make_unique<Board>();
    board->owner = game.get();
    board->layers.push_back(std::make_unique<BoardLayer>());
    board->layers[0]->board = board.get();
    layer = board->layers[0].get();
    // The plain pointer is taken before the move empties the local one; board and ownedBoard then
    // name the same object.
    game->board = board.get();
    game->ownedBoard = std::move(board);
    int32_t colour = 0;
    for (KLVPlayer* player : {red.get(), blue.get()}) {
        player->colour = colour;
        player->paddle = ZQEntityAs<KLVEntityPaddleBase>(
            world.manager.CreateInstance("KLVSpritePaddle", "testpaddle", ZQFourCC("PADL")));
        EXPECT_NE(player->paddle, nullptr);
        // ASSERT macros cannot be used in a constructor, so a failed creation is only recorded
        // above and the null has to be skipped here.
        if (player->paddle)
            player->paddle->SetColour(uint32_t(colour));
        ++colour;
    }
    game->hostPlayer = red.get();
    game->opponentPlayer = blue.get();
    game->SetPlayer(0, red.get());
    game->SetPlayer(1, blue.get());
}

TestMatch::~TestMatch()
{
    // The game goes while both players still exist. Left to the members' reverse order of
    // destruction, the players would be freed before the game that points to them.
    game->EndGame();
    game.reset();
}

KLVEntityBoardObject* TestMatch::Place(const char* className, const char* definition, float x, float y)
{
    const float at[2] = {x, y}, none[2] = {0.0f, 0.0f};
    return layer->SpawnObject(className, definition, at, none, 0.0f, 0.0f);
}

void TestMatch::Start()
{
    game->StartLevel(0);
    game->state = 2;
}

bool FinishBoardsetLoading(KLVGameInstance& game)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polling comes before the look at the clock, so a loader that has already finished succeeds
    // without any wait.
    while (!game.PollBoardsetLoading()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
