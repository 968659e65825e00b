/*
 * Writes three small bitmaps into a temporary folder, defines entity types that use them, and
 * fills one board layer with bricks, two paddles and six moving balls. The constructor does all of
 * it in an order that matters: the pictures and the mounted folder come before the definitions,
 * and these before the objects spawned from them. It ends by setting ready, which stays false when
 * the players cannot be seated, so callers test it before they touch the balls.
 */
#pragma once
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BmpWriter.h"
#include "ByteOutput.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/render/ZQRawImage.h"
#include "BenchWorld.h"

// A full board: a brick in every 10 x 10 cell of the 640 x 480 board (but the
// holes the balls fly in and the paddles' rows), 2,123 bricks, six balls and
// two paddles, on pictures and definitions of its own. More bricks, when
// asked for, are laid over the first ones row by row.
namespace fullboard {

// Here x counts bytes, three to a pixel, so the shading runs across the colour channels too. The
// pattern adds 0 to 31 to shade, which must stay at or below 224 to fit a byte: 200 for the ball
// gives 200 to 231.
inline void WritePicture(const std::string& path, int32_t w, int32_t h, uint8_t shade)
{
    ZQRawImage image;
    image.Create(w, h, 24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w * 3; ++x)
            image.Row(y)[x] = uint8_t(shade + (x + y) % 32);
    SaveBytesToFile(path, EncodeBmp(image));
}

// Defined from first to last, so pictures come before the states that name them, and states before
// the objects. The collision shapes match the picture sizes: -5 to 5 for the 10 x 10 brick, radius
// 4 for the 8 x 8 ball, -40 to 40 by -10 to 10 for the 80 x 20 paddle.
inline const char* const kDefinitions[] = {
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

}  // namespace fullboard

class FullBoard : public BenchWorld {
public:
    static constexpr int32_t kBricks = 2123;

    explicit FullBoard(int32_t bricks = kBricks)
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/kolvane-bench-board-XXXXXX";
        directory = mkdtemp(folder) ? folder : "/tmp";
        fullboard::WritePicture(directory + "/brick.bmp", 10, 10, 90);
        fullboard::WritePicture(directory + "/ball.bmp", 8, 8, 200);
        fullboard::WritePicture(directory + "/paddle.bmp", 80, 20, 140);
        files.Mount(std::make_unique<ZQPosixFileManager>(), directory);
        Publish();
        for (const char* text : fullboard::kDefinitions) {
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
        // The raw pointers are taken before this move. They stay valid after it, since only the
        // ownership moves and the Board itself stays where it is.
        game.ownedBoard = std::move(board);

        const float holes[6][2] = {{80, 120}, {240, 200}, {400, 140}, {560, 300}, {160, 340}, {480, 380}};
        const float none[2] = {0, 0};
        // One pass covers rows 6 to 41, or y 60 to 420, with 36 x 64 = 2,304 cells. Each of the
        // six holes takes 32 of them, which leaves 2,112 a pass; a higher count starts again at
        // row 6 on top of the first bricks.
        for (int32_t laid = 0; laid < bricks;) {
            for (int32_t r = 6; r < 42 && laid < bricks; ++r) {
                for (int32_t c = 0; c < 64 && laid < bricks; ++c) {
                    const float at[2] = {float(10 * c + 5), float(10 * r + 5)};
                    bool inHole = false;
                    for (const auto& hole : holes)
                        inHole |= std::hypot(at[0] - hole[0], at[1] - hole[1]) < 30.0f;
                    // Only a spawn that succeeds is counted, so laid is the number of bricks
                    // really on the layer.
                    if (!inHole && layer->SpawnObject("KLVSpriteBrick", "brick", at, none, 0, 0))
                        ++laid;
                }
            }
        }
        if (!SeatPlayers("paddle"))
            return;
        for (int i = 0; i < 6; ++i) {
            // A unit vector, so every ball gets the same speed of 0.3 whatever its angle; ball 0
            // leaves at 0.3 radians, about 0.96, 0.30.
            const float direction[2] = {std::cos(float(i) * 1.1f + 0.3f), std::sin(float(i) * 1.1f + 0.3f)};
            balls[i] = static_cast<KLVEntityBallBase*>(
                layer->SpawnObject("KLVBallBase", "simpleball", holes[i], direction, 0.3f, 0));
            balls[i]->ownerColour = balls[i]->nextOwnerColour = uint32_t(i % 2);
        }
        ready = true;
    }

    ~FullBoard()
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    // Keeps the balls young, so none explodes and none is served.
    void KeepBallsInPlay()
    {
        // Call this only when ready is true: before that the pointers may still be null, and they
        // are not tested here.
        for (KLVEntityBallBase* ball : balls)
            ball->aliveTime = 0.0f;
    }

    bool ready = false;
    std::string directory;
    KLVEntityBallBase* balls[6] = {};
};
