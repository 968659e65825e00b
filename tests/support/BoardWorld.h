#pragma once
#include <optional>
#include "engine/core/ZQSingleton.h"
#include "app/KLVGameRegistry.h"
#include <memory>
#include <string>
#include <vector>

#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/resources/ZQAssetCache.h"
#include "support/FileTestFolder.h"
#include "support/MemoryScreen.h"

// Board play's test world: an entity manager with every board class
// registered, an asset cache over a 640 x 480 memory screen, and a file
// system over a fresh folder, all published for the test's lifetime.
class BoardWorld {
public:
    BoardWorld();
    // Over the built content pack instead: the data folder on disk, then
    // its archive, as the game mounts them.
    struct WithContentPack {
        const char* dataDir;
    };
    explicit BoardWorld(WithContentPack);
    ~BoardWorld();
    BoardWorld(const BoardWorld&) = delete;
    BoardWorld& operator=(const BoardWorld&) = delete;

    // A file system for another thread over the same files as this world's.
    std::unique_ptr<ZQFileSystem> ThreadFiles() const;

    // Defines one type from definition text; false when refused.
    bool Define(const std::string& text);
    // The small set of types the board tests share: "testbrick" (states
    // worth 30, 20 and 10, then rubble without a shape), "wall" (one state,
    // unbreakable), "simpleball" (red and blue circles of radius 8),
    // "testpaddle" (80 x 20 rectangles), "endzone" (a 640 x 40 rectangle)
    // and the markers "redballspawn", "blueballspawn" and "ballexplosion"
    // (each deletes itself).
    void DefineStandardTypes();

    FileTestFolder folder;
    MemoryScreen screen;
    ZQAssetCache cache;
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQFileSystem files;
    ZQEntityManager manager;
    // The game's tables, published for board play (emptied before the
    // manager's types go).
    KLVGameRegistry registry;
    std::optional<ZQSingleton<KLVGameRegistry>> publishedRegistry;

private:
    void Publish();
    ZQFileSystem* previousFiles;
    std::string root;
    bool packed = false;
};

// A circle state of the given radius, as an inline definition.
std::string CircleState(float radius, const std::string& extra = "");
// A rectangle state with edges relative to the object's position.
std::string RectState(float left, float right, float top, float bottom, const std::string& extra = "");

class Board;
class BoardLayer;
class KLVEntityBoardObject;
class KLVGameInstance;
class KLVPlayer;

// An offline match on a one-level board set of the standard types: red on
// top, blue at the bottom, each with a "testpaddle" and no control; the
// level is started and the match is playing.
class TestMatch {
public:
    explicit TestMatch(BoardWorld& world);
    ~TestMatch();

    // Adds an object to the level before StartLevel (a placed object) or
    // after it (spawned, not in the grid until the next BuildGrid).
    KLVEntityBoardObject* Place(const char* className, const char* definition, float x, float y);
    void Start();

    std::unique_ptr<KLVGameInstance> game;
    std::unique_ptr<KLVPlayer> red;
    std::unique_ptr<KLVPlayer> blue;
    BoardLayer* layer = nullptr;
    uint32_t now = 100000;  // the game's clock
};

// Polls the match's board-set loader until it has handed its levels over,
// for at most ten seconds; true when it did.
bool FinishBoardsetLoading(KLVGameInstance& game);
