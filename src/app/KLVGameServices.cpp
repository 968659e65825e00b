/*
 * Keeps one process-wide set of assets for board play: sounds, a palette, the listed board sets
 * and a list of entity types. The file loaders go through CurrentFileSystem and report failure by
 * a count or a bool. Sounds are opened from the asset cache and handed back to it by
 * ReleaseSoundTable, so that call belongs before the cache goes. The board-set list owns its
 * boards, and the pointers FindBoardset gives out last only until the list changes.
 */
#include "app/KLVGameServices.h"

#include <algorithm>

#include "board/Board.h"
#include "board/BoardLayer.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/entities/ZQFourCC.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQRiffPalette.h"

KLVGameInstance* CurrentGameInstance = nullptr;

namespace {

const char* const kSoundKeys[KLVSound_Count] = {
    "BrickCrack", "BrickHit",       "WallHit",    "Goal",            "LoseBall",        "WinRound",
    "LoseRound",  "TallyScore",     "TallyScoreStep", "FreeLife",    "BannerIntro",     "LightningCharge",
    "MenuSpin",   "MenuSetTransition", "MenuTransition", "NewMessage",
};

}  // namespace

KLVGameServices& KLVGameServices::Get()
{
    static KLVGameServices services;
    return services;
}

int32_t KLVGameServices::LoadSoundTable()
{
    // Sounds of an earlier load go back to the cache first, because the loop below overwrites the
    // slots without releasing them. An early return therefore leaves every slot null.
    ReleaseSoundTable();
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    if (!cache || !CurrentFileSystem)
        return 0;
    ZQFile* file = CurrentFileSystem->OpenFile(LocateFile("resources\\entities\\sounds.ent"),
                                               ZQFileOpen::Read | ZQFileOpen::Binary);
    if (!file)
        return 0;
    ZQDefinitionText definition;
    const bool loaded = definition.LoadFromFile(file);
    CurrentFileSystem->CloseFile(file);
    if (!loaded)
        return 0;
    int32_t found = 0;
    for (int32_t i = 0; i < KLVSound_Count; ++i) {
        std::string name;
        // A slot is filled only when the key is found, its string reads and the cache opens the
        // sound. With 14 of the 16 keys usable the result is 14, and the other two slots stay
        // null.
        if (definition.FindKey(kSoundKeys[i]) && definition.ReadString(&name) && (sounds[i] = cache->OpenSound(name)))
            ++found;
    }
    return found;
}

void KLVGameServices::ReleaseSoundTable()
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    for (auto& sound : sounds) {
        if (cache && sound)
            cache->ReleaseSound(sound);
        // Nulled even when there is no cache, so a second release finds nothing to give back.
        sound = nullptr;
    }
}

bool KLVGameServices::LoadPalette()
{
    if (!CurrentFileSystem)
        return false;
    ZQFile* file = CurrentFileSystem->OpenFile("resources\\TileBurn.pal", ZQFileOpen::Read | ZQFileOpen::Binary);
    if (!file)
        return false;
    const bool ok = ReadRiffPalette(file, palette, kPaletteSize);
    CurrentFileSystem->CloseFile(file);
    return ok;
}

int32_t KLVGameServices::ScanBoardsets()
{
    // Destroys the boards of the last scan, so Board and BoardsetEntry pointers taken before a
    // rescan must not be kept.
    ClearBoardsets();
    if (!CurrentFileSystem)
        return 0;
    std::vector<std::string> paths;
    CurrentFileSystem->FindFiles("*.tbs", "", true, paths);
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    for (const std::string& path : paths) {
        ZQFile* file = CurrentFileSystem->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (!file)
            continue;
        auto board = std::make_unique<Board>();
        const bool ok = board->Read(file, true);
        CurrentFileSystem->CloseFile(file);
        if (!ok) {
            LogMessage("Board set %s could not be read", path.c_str());
            continue;
        }
        board->path = path;
        if (cache && !board->thumbnailName.empty())
            board->thumbnail = cache->OpenImage(LocateFile(board->thumbnailName), 0);
        BoardsetEntry entry;
        // The id is copied out before the move two lines down, which leaves board null.
        entry.id = board->id;
        entry.path = path;
        entry.board = std::move(board);
        boardsets.push_back(std::move(entry));
    }
    return int32_t(boardsets.size());
}

int32_t KLVGameServices::GatherPowerUpTypes()
{
    powerUpTypes.clear();
    if (ZQEntityManager* manager = ZQEntityManager::Instance())
        powerUpTypes = manager->TypesAnswering(ZQFourCC("PWRU"));
    return int32_t(powerUpTypes.size());
}

void KLVGameServices::ClearBoardsets() { boardsets.clear(); }

BoardsetEntry* KLVGameServices::FindBoardset(uint32_t id)
{
    // With duplicate ids the entry scanned first wins.
    auto it = std::find_if(boardsets.begin(), boardsets.end(), [id](const BoardsetEntry& e) { return e.id == id; });
    return it == boardsets.end() ? nullptr : &*it;
}

BoardsetEntry* KLVGameServices::FindBoardset(const Board* board)
{
    auto it = std::find_if(boardsets.begin(), boardsets.end(),
                           [board](const BoardsetEntry& e) { return e.board.get() == board; });
    return it == boardsets.end() ? nullptr : &*it;
}

std::string LocateFile(const std::string& path)
{
    if (!CurrentFileSystem)
        return path;
    std::string folder, name;
    // Only the name is searched for: "resources\entities\sounds.ent" is looked up as "sounds.ent"
    // in any folder, so two files of the same name in different folders cannot be told apart here.
    SplitPath(path, folder, name);
    if (name.empty())
        return path;
    std::vector<std::string> found;
    CurrentFileSystem->FindFiles(name, "", true, found);
    return found.empty() ? path : found.front();
}
