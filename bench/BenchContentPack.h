#pragma once
#include <memory>
#include <optional>

#include "BenchScreen.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "engine/core/ZQSingleton.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "engine/resources/ZQAssetCache.h"

// The built content pack as the game has it, for benchmarks on the real
// content: the data folder and its archive, every class and definition, the
// palette and a published registry, all over a bench screen. A base, so that
// it is set up before the benchmark's own objects and torn down after them.
class BenchContentPack {
public:
    BenchContentPack()
    {
        files.Mount(std::make_unique<ZQPosixFileManager>(), KV_DATA_DIR);
        files.Mount(std::make_unique<ZQArchiveManager>(&files, "kolvane.zqa"), "");
        CurrentFileSystem = &files;
        cache.SetScreen(&screen);
        publishedCache.emplace(&cache);
        ZQScreen2D::SetSingleton(&screen);
        RegisterEntityClasses(manager);
        ZQEntityManager::Publish(&manager);
        manager.LoadAllDefinitions();
        registry.LoadPalette(screen.GetPixelFormat());
    }

    ~BenchContentPack()
    {
        registry.ClearBoardsets();
        registry.powerUpTypes.clear();
        manager.Clear();
        ZQEntityManager::Publish(nullptr);
        publishedCache.reset();
        ZQScreen2D::SetSingleton(nullptr);
    }

    BenchContentPack(const BenchContentPack&) = delete;
    BenchContentPack& operator=(const BenchContentPack&) = delete;

    ZQFileSystem files;
    BenchScreen screen;
    ZQAssetCache cache;
    std::optional<ZQSingleton<ZQAssetCache>> publishedCache;
    ZQEntityManager manager;
    KLVGameRegistry registry;
    ZQSingleton<KLVGameRegistry> publishedRegistry{&registry};
};
