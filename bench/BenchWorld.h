#pragma once
#include <memory>
#include <optional>

#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQSingleton.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/resources/ZQAssetCache.h"
#include "BenchScreen.h"

// What a benchmark match stands on: files, a screen and its asset cache, the
// entity manager with the game's classes, and two players. Publishing and
// seating are steps of the derived set-ups.
class BenchWorld {
public:
    BenchWorld() = default;
    ~BenchWorld()
    {
        game.EndGame();
        game.Cleanup();
        registry.ClearBoardsets();
        registry.powerUpTypes.clear();
        manager.Clear();
        ZQEntityManager::Publish(nullptr);
        publishedCache.reset();
        ZQScreen2D::SetSingleton(nullptr);
    }
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

    ZQFileSystem files;
    BenchScreen screen;
    ZQAssetCache cache;
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQEntityManager manager;
    KLVGameRegistry registry;
    ZQSingleton<KLVGameRegistry> publishedRegistry{&registry};
    KLVPlayer red, blue;
    KLVGameInstance game;

protected:
    // Makes the files, the screen, the cache and the manager the current ones.
    void Publish()
    {
        CurrentFileSystem = &files;
        cache.SetScreen(&screen);
        publishedCache.emplace(&cache);
        ZQScreen2D::SetSingleton(&screen);
        RegisterEntityClasses(manager);
        ZQEntityManager::Publish(&manager);
    }
    // The built content pack as the game has it: the data folder and its
    // archive, every definition and the palette, published.
    void MountContentPack()
    {
        files.Mount(std::make_unique<ZQPosixFileManager>(), KV_DATA_DIR);
        files.Mount(std::make_unique<ZQArchiveManager>(&files, "kolvane.zqa"), "");
        Publish();
        manager.LoadAllDefinitions();
        registry.LoadPalette(screen.GetPixelFormat());
    }
    // Red on top and blue at the bottom with paddles of the type, level 0
    // started and playing; false when a paddle cannot be made.
    bool SeatPlayers(const char* paddleType)
    {
        game.soundOn = 0;
        game.backScreen = &screen;
        int32_t colour = 0;
        for (KLVPlayer* player : {&red, &blue}) {
            player->colour = colour;
            player->paddle = ZQEntityAs<KLVEntityPaddleBase>(
                manager.CreateInstance("KLVSpritePaddle", paddleType, KLVKindPaddle));
            if (!player->paddle)
                return false;
            player->paddle->SetColour(uint32_t(colour++));
        }
        game.hostPlayer = &red;
        game.opponentPlayer = &blue;
        game.SetPlayer(0, &red);
        game.SetPlayer(1, &blue);
        game.StartLevel(0);
        game.state = 2;
        return game.layer != nullptr;
    }
};
