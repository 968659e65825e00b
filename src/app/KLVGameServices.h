#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ZQColour.h"
#include "engine/render/ZQRect.h"

class Board;
class KLVGameInstance;
class ZQEntityBase;
class ZQEntityBaseType;
struct ZQSoundEntry;

// Stand-ins for what board play uses of the game application: the sound
// table, the palette, the board-set list, the tutorial tips, the current
// match. The input state and PlaySoundEffect stand in app/KLVGame.h. The game application replaces them.

// The sound table, in the order of the keys of "resources\entities\sounds.ent".
enum KLVSoundId : int32_t {
    KLVSound_BrickCrack = 0,
    KLVSound_BrickHit,
    KLVSound_WallHit,
    KLVSound_Goal,
    KLVSound_LoseBall,
    KLVSound_WinRound,
    KLVSound_LoseRound,
    KLVSound_TallyScore,
    KLVSound_TallyScoreStep,
    KLVSound_FreeLife,
    KLVSound_BannerIntro,
    KLVSound_LightningCharge,
    KLVSound_MenuSpin,
    KLVSound_MenuSetTransition,
    KLVSound_MenuTransition,
    KLVSound_NewMessage,
    KLVSound_Count
};

// One board set of the game's list, read header-only at start-up.
struct BoardsetEntry {
    uint32_t id = 0;
    std::string path;
    std::unique_ptr<Board> board;
};

class KLVGameServices {
public:
    static constexpr int32_t kPaletteSize = 256;

    static KLVGameServices& Get();

    // Opens the 16 sounds named by "resources\entities\sounds.ent"; the number
    // found.
    int32_t LoadSoundTable();
    void ReleaseSoundTable();
    // "resources\TileBurn.pal"; false when it is missing or damaged.
    bool LoadPalette();
    // Reads the header and first layer of every "*.tbs" of the calling
    // thread's file system; the number listed.
    int32_t ScanBoardsets();
    void ClearBoardsets();
    BoardsetEntry* FindBoardset(uint32_t id);
    BoardsetEntry* FindBoardset(const Board* board);

    // The tutorial is not part of this build: no tip is ever shown.
    bool ShowTutorialTip(ZQEntityBase*, int32_t) { return false; }

    // The power-up type list: every defined type answering 'PWRU'. The
    // entries belong to the entity manager; clear the list before it goes.
    int32_t GatherPowerUpTypes();
    std::vector<ZQEntityBaseType*> powerUpTypes;

    ZQSoundEntry* sounds[KLVSound_Count] = {};
    ZQColour palette[kPaletteSize] = {};
    std::vector<BoardsetEntry> boardsets;
};

// The first file of the calling thread's file system whose name is the
// file-name part of path; path itself when there is none.
std::string LocateFile(const std::string& path);

// The match being set up or played; the front-end scenes own it.
extern KLVGameInstance* CurrentGameInstance;
