// One frame of a full board: a brick in every 10 x 10 cell of the 640 x 480
// board (but the holes the balls fly in and the paddles' rows), six balls
// and two paddles. Update and draw are measured apart; together they should
// stay under a millisecond.
#include <optional>
#include "engine/core/ZQSingleton.h"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BmpWriter.h"
#include "ByteOutput.h"
#include "app/KLVAIPlayerControl.h"
#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "board/Board.h"
#include "board/BoardLayer.h"
#include "board/KLVEntityBallBase.h"
#include "board/KLVEntityPaddleBase.h"
#include "board/KLVGameInstance.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageStore.h"
#include "engine/render/ZQRawImage.h"
#include "engine/resources/ZQAssetCache.h"
#include "BenchScreen.h"

namespace {

void WritePicture(const std::string& path, int32_t w, int32_t h, uint8_t shade)
{
    ZQRawImage image;
    image.Create(w, h, 24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * 3; ++x)
            image.Row(y)[x] = uint8_t(shade + (x + y) % 32);
    SaveBytesToFile(path, EncodeBmp(image));
}

const char* const kDefinitions[] = {
    "class KLVSpriteLayer\ntype brickpicture\nimage brick.bmp\n",
    "class KLVSpriteLayer\ntype ballpicture\nimage ball.bmp\n",
    "class KLVSpriteLayer\ntype paddlepicture\nimage paddle.bmp\n",
    // A hit keeps the brick in its one state, so the board stays full.
    "class KLVObjectState\ntype brickstate\nNextState 1\ncollisiontype rect\ncollisionbounds -5,5,-5,5\n"
    "NumLayers 1\nLayer1 KLVSpriteLayer,brickpicture\n",
    "class KLVObjectState\ntype ballstate\ncollisiontype circle\ncollisionradius 4\n"
    "NumLayers 1\nLayer1 KLVSpriteLayer,ballpicture\n",
    "class KLVObjectState\ntype paddlestate\ncollisiontype rect\ncollisionbounds -40,40,-10,10\n"
    "NumLayers 1\nLayer1 KLVSpriteLayer,paddlepicture\n",
    "class KLVSpriteBrick\ntype brick\nNumStates 1\nState1 KLVObjectState,brickstate\n",
    "class KLVBallBase\ntype simpleball\nNumStates 2\nState1 KLVObjectState,ballstate\nState2 KLVObjectState,ballstate\n",
    "class KLVSpritePaddle\ntype paddle\nNumStates 2\nState1 KLVObjectState,paddlestate\n"
    "State2 KLVObjectState,paddlestate\n",
    "class KLVEndZone\ntype endzone\nNumStates 1\nState1 @{\nclass KLVObjectState\ncollisiontype rect\n"
    "collisionbounds -320,320,-14,14\n}\n",
};

class FullBoard {
public:
    FullBoard()
    {
        char folder[] = "/tmp/kolvane-bench-board-XXXXXX";
        directory = mkdtemp(folder) ? folder : "/tmp";
        WritePicture(directory + "/brick.bmp", 10, 10, 90);
        WritePicture(directory + "/ball.bmp", 8, 8, 200);
        WritePicture(directory + "/paddle.bmp", 80, 20, 140);
        files.Mount(std::make_unique<ZQPosixFileManager>(), directory);
        CurrentFileSystem = &files;
        cache.SetScreen(&screen);
        publishedCache.emplace(&cache);
        ZQScreen2D::SetSingleton(&screen);
        RegisterEntityClasses(manager);
        ZQEntityManager::Publish(&manager);
        for (const char* text : kDefinitions) {
            ZQDefinitionText definition;
            definition.LoadFromMemory(text, std::strlen(text));
            manager.DefineType(definition, false);
        }

        auto board = std::make_unique<Board>();
        board->owner = &game;
        board->layers.push_back(std::make_unique<BoardLayer>());
        board->layers[0]->board = board.get();
        BoardLayer* layer = board->layers[0].get();
        game.board = board.get();
        game.ownedBoard = std::move(board);
        game.soundOn = 0;
        game.backScreen = &screen;

        const float holes[6][2] = {{80, 120}, {240, 200}, {400, 140}, {560, 300}, {160, 340}, {480, 380}};
        const float none[2] = {0, 0};
        for (int32_t r = 6; r < 42; ++r) {
            for (int32_t c = 0; c < 64; ++c) {
                const float at[2] = {float(10 * c + 5), float(10 * r + 5)};
                bool inHole = false;
                for (const auto& hole : holes)
                    inHole |= std::hypot(at[0] - hole[0], at[1] - hole[1]) < 30.0f;
                if (!inHole)
                    layer->SpawnObject("KLVSpriteBrick", "brick", at, none, 0, 0);
            }
        }
        int32_t colour = 0;
        for (KLVPlayer* player : {&red, &blue}) {
            player->colour = colour;
            player->paddle = ZQEntityAs<KLVEntityPaddleBase>(manager.CreateInstance("KLVSpritePaddle", "paddle",
                                                                                     ZQFourCC("PADL")));
            player->paddle->SetColour(uint32_t(colour++));
        }
        game.hostPlayer = &red;
        game.opponentPlayer = &blue;
        game.SetPlayer(0, &red);
        game.SetPlayer(1, &blue);
        game.StartLevel(0);
        game.state = 2;
        for (int i = 0; i < 6; ++i) {
            const float direction[2] = {std::cos(float(i) * 1.1f + 0.3f), std::sin(float(i) * 1.1f + 0.3f)};
            balls[i] = static_cast<KLVEntityBallBase*>(
                layer->SpawnObject("KLVBallBase", "simpleball", holes[i], direction, 0.3f, 0));
            balls[i]->ownerColour = balls[i]->nextOwnerColour = uint32_t(i % 2);
        }
    }

    ~FullBoard()
    {
        game.EndGame();
        game.Cleanup();
        manager.Clear();
        ZQEntityManager::Publish(nullptr);
        publishedCache.reset();
        ZQScreen2D::SetSingleton(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    // Keeps the balls young, so none explodes and none is served.
    void KeepBallsInPlay()
    {
        for (KLVEntityBallBase* ball : balls)
            ball->aliveTime = 0.0f;
    }

    std::string directory;
    ZQFileSystem files;
    BenchScreen screen;
    ZQAssetCache cache;
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQEntityManager manager;
    KLVPlayer red, blue;
    KLVGameInstance game;
    KLVEntityBallBase* balls[6] = {};
};

FullBoard& Board()
{
    static FullBoard* board = new FullBoard;  // built once: the grid takes a while
    return *board;
}

void BoardFrameUpdate(benchmark::State& state)
{
    FullBoard& board = Board();
    for (auto _ : state) {
        board.KeepBallsInPlay();
        board.game.Update(1000.0f / 60.0f);
    }
    state.counters["objects"] = double(board.game.layer->Objects().size());
}
BENCHMARK(BoardFrameUpdate)->Name("BoardFrame/Update")->Unit(benchmark::kMicrosecond);

void BoardFrameDraw(benchmark::State& state)
{
    FullBoard& board = Board();
    const ZQRect all{0, 640, 0, 480};
    for (auto _ : state) {
        board.screen.ResetDirtyRects();
        board.screen.AddDirtyRect(&all, false);
        board.game.Draw(&board.screen);
    }
}
BENCHMARK(BoardFrameDraw)->Name("BoardFrame/Draw")->Unit(benchmark::kMicrosecond);

// The computer player's think on the full board: one frame of its cycle per
// iteration (seven scanning frames, then a selection), with all six balls
// heading for its goal line, so every covering position traces a return shot
// through the bricks. Goal: under 0.2 ms a frame.
void ComputerPlayerThink(benchmark::State& state)
{
    FullBoard& board = Board();
    board.KeepBallsInPlay();
    board.game.Update(1000.0f / 60.0f);
    for (KLVEntityBallBase* ball : board.balls)
        ball->trajectory.assign(1, KLVPathPoint{ball->x, 470.0f, 0.0f, 1.0f});
    KLVAIPlayerControl control(&board.blue);
    for (auto _ : state)
        benchmark::DoNotOptimize(control.Update(1000.0f / 60.0f));
    state.counters["tracked"] = double(control.tracked.size());
}
BENCHMARK(ComputerPlayerThink)->Name("ComputerPlayer/Think")->Unit(benchmark::kMicrosecond);

}  // namespace
