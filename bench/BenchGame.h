#pragma once
#include "board/model/Board.h"
#include "BenchWorld.h"

// A match on the real content pack with its first level started: the first
// board set, two players with the default paddle. ready tells whether the
// content loaded.
class BenchGame : public BenchWorld {
public:
    BenchGame()
    {
        MountContentPack();
        registry.ScanBoardsets();
        BoardsetEntry* entry = registry.FindBoardsetEntry(2);
        if (!entry || !game.LoadBoardset(entry->path))
            return;
        registry.ClearBoardsets();
        game.StartBoardsetLoading();
        ready = SeatPlayers("defaultpaddle");
    }

    bool ready = false;
};
