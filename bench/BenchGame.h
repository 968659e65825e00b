#pragma once
#include <memory>
#include <optional>

#include "app/KLVEntityTypeRegistry.h"
#include "app/KLVGameServices.h"
#include "app/KLVPlayer.h"
#include "board/Board.h"
#include "board/KLVEntityPaddleBase.h"
#include "board/KLVGameInstance.h"
#include "engine/core/ZQSingleton.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/resources/ZQAssetCache.h"
#include "BenchScreen.h"

// A match on the real content pack with its first level started: the first
// board set, two players with the default paddle. ready tells whether the
// content loaded.
class BenchGame {
public:
    BenchGame()
    {
        files.Mount(std::make_unique<ZQPosixFileManager>(), KV_DATA_DIR);
        files.Mount(std::make_unique<ZQArchiveManager>(&files, "kolvane.zqa"), "");
        CurrentFileSystem = &files;
        cache.SetScreen(&screen);
        publishedCache.emplace(&cache);
        ZQScreen2D::SetSingleton(&screen);
        RegisterEntityTypes(manager);
        ZQEntityManager::Publish(&manager);
        manager.LoadAllDefinitions();
        KLVGameServices& services = KLVGameServices::Get();
        services.LoadPalette();
        services.ScanBoardsets();
        BoardsetEntry* entry = services.FindBoardset(2);
        if (!entry || !game.LoadBoardset(entry->path))
            return;
        services.ClearBoardsets();
        game.StartBoardsetLoading();
        game.soundOn = 0;
        game.backScreen = &screen;
        int32_t colour = 0;
        for (KLVPlayer* player : {&red, &blue}) {
            player->colour = colour;
            player->paddle = ZQEntityAs<KLVEntityPaddleBase>(
                manager.CreateInstance("KLVSpritePaddle", "defaultpaddle", KLVKindPaddle));
            if (player->paddle)
                player->paddle->SetColour(uint32_t(colour));
            ++colour;
        }
        game.hostPlayer = &red;
        game.opponentPlayer = &blue;
        game.SetPlayer(0, &red);
        game.SetPlayer(1, &blue);
        game.StartLevel(0);
        game.state = 2;
        if (!game.layer)
            return;
        ready = true;
    }

    ~BenchGame()
    {
        game.EndGame();
        game.Cleanup();
        manager.Clear();
        ZQEntityManager::Publish(nullptr);
        publishedCache.reset();
        ZQScreen2D::SetSingleton(nullptr);
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    bool ready = false;
    ZQFileSystem files;
    BenchScreen screen;
    ZQAssetCache cache;
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQEntityManager manager;
    KLVPlayer red, blue;
    KLVGameInstance game;
};
