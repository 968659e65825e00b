// The board file reader over arbitrary bytes: the header scan (one layer),
// the full read, and the full load that reopens the file by its path and
// checks the seal. A small entity manager knows one brick, so object
// records are created and read too. A board that loads is then played as a
// match plays it: every level starts and its grid is looked at.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/KLVGame.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/match/KLVGameInstance.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQBuffer.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"

namespace {

const char* const kDefinitions[] = {
    "class KLVObjectState\ntype hit\ncollisiontype rect\ncollisionbounds -20,20,-10,10\n",
    "class KLVObjectState\ntype rubble\n",
    "class KLVSpriteBrick\ntype brick\nNumStates 2\nState1 KLVObjectState,hit\nState2 KLVObjectState,rubble\n",
};

struct World {
    World()
    {
        char folder[] = "/tmp/kolvane-fuzz-board-XXXXXX";
        if (mkdtemp(folder))
            directory = folder;
        files.Mount(std::make_unique<ZQPosixFileManager>(), directory);
        CurrentFileSystem = &files;
        RegisterEntityClasses(manager);
        ZQEntityManager::Publish(&manager);
        for (const char* text : kDefinitions) {
            ZQDefinitionText definition;
            definition.LoadFromMemory(text, std::strlen(text));
            manager.DefineType(definition, false);
        }
    }

    std::string directory;
    ZQFileSystem files;
    ZQEntityManager manager;
};

World& TheWorld()
{
    static World* world = new World;  // lives for the whole run
    return *world;
}

std::unique_ptr<ZQBuffer> BufferOf(const uint8_t* data, size_t size)
{
    auto buffer = std::make_unique<ZQBuffer>();
    buffer->Allocate(int32_t(size), 0);
    if (size > 0)
        std::memcpy(buffer->GetData(), data, size);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    World& world = TheWorld();
    {
        Board board;
        auto buffer = BufferOf(data, size);
        board.Read(buffer.get(), false);
    }
    KLVGameInstance game;
    game.soundOn = 0;
    auto board = std::make_unique<Board>();
    board->owner = &game;
    auto buffer = BufferOf(data, size);
    if (!board->Read(buffer.get(), true))
        return 0;
    const std::string path = world.directory + "/input.tbs";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    board->path = "input.tbs";
    if (!board->LoadFull())
        return 0;
    game.ownedBoard = std::move(board);
    game.board = game.ownedBoard.get();
    for (int32_t level = 0; level < int32_t(game.board->layers.size()); ++level) {
        game.StartLevel(level);
        if (!game.layer)
            continue;
        for (float y = -5.0f; y < 490.0f; y += 35.0f)
            for (float x = -5.0f; x < 650.0f; x += 45.0f) {
                const float at[2] = {x, y};
                game.layer->CellAt(at);
            }
        game.layer->Update(1000.0f / 60.0f);
    }
    game.Cleanup();
    return 0;
}
