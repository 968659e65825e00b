#pragma once
#include <memory>

#include "app/KLVGameServices.h"
#include "board/Board.h"
#include "engine/files/ZQArchiveManager.h"
#include "engine/platform/ZQPosixFileManager.h"
#include "BenchWorld.h"

// A match on the real content pack with its first level started: the first
// board set, two players with the default paddle. ready tells whether the
// content loaded.
class BenchGame : public BenchWorld {
public:
    BenchGame()
    {
        files.Mount(std::make_unique<ZQPosixFileManager>(), KV_DATA_DIR);
        files.Mount(std::make_unique<ZQArchiveManager>(&files, "kolvane.zqa"), "");
        Publish();
        manager.LoadAllDefinitions();
        KLVGameServices& services = KLVGameServices::Get();
        services.LoadPalette();
        services.ScanBoardsets();
        BoardsetEntry* entry = services.FindBoardset(2);
        if (!entry || !game.LoadBoardset(entry->path))
            return;
        services.ClearBoardsets();
        game.StartBoardsetLoading();
        ready = SeatPlayers("defaultpaddle");
    }

    bool ready = false;
};
