/*
 * Fills and serves the tables that board play reads: sounds, the glow palette, board sets,
 * power-up types and tips, together with the pointer to the current match. The sound, board-set,
 * power-up and tip loaders let go of their earlier contents first, so they can be run again, but
 * pointers taken from the old tables die with them. Files come through the calling thread's
 * CurrentFileSystem, and images, sounds and entities through the asset cache and entity manager;
 * when one of these is absent the table stays empty or partial and the caller just gets a low
 * count or false. The free functions near the end forward to the published registry and return a
 * neutral value when there is none.
 */
#include "app/KLVGameRegistry.h"

#include <algorithm>
#include <cstdio>

#include "app/KLVHighScore.h"
#include "app/scenes/play/KLVEntityTutorialScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQPaths.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQRiffPalette.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/scenes/ZQEntity2DScene.h"
#include "gui/widgets/ZQGuiProperty.h"

// Change it through the two functions at the end of the file: a plain assignment over a local
// match would skip its EndGame and leak it.
KLVGameInstance* CurrentGameInstance = nullptr;

namespace {

// Indexed by KLVSoundId, so the order must match the enum entry for entry: "MenuSpin" is entry 12,
// as KLVSound_MenuSpin is 12. A key missing at the end would leave a null pointer that
// LoadSoundTable passes to FindKey.
const char* const kSoundKeys[KLVSound_Count] = {
    "BrickCrack", "BrickHit",       "WallHit",       "Goal",       "LoseBall",          "WinRound",
    "LoseRound",  "TallyScore",     "TallyScoreStep", "FreeLife",  "BannerIntro",       "LightningCharge",
    "MenuSpin",   "MenuSetTransition", "MenuTransition", "NewMessage",
};

constexpr int32_t kTutorialBoardset = 1;
constexpr int32_t kTutorialDialogId = 200;

// A definition file of the calling thread's file system, read whole.
bool LoadDefinition(const std::string& path, ZQDefinitionText& out)
{
    ZQFileSystem* files = CurrentFileSystem;
    if (!files)
        return false;
    ZQFile* file = files->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
    if (!file)
        return false;
    const bool loaded = out.LoadFromFile(file);
    // Closed before the result is looked at, so a definition that fails to parse does not leave
    // its file open.
    files->CloseFile(file);
    return loaded;
}

}  // namespace

KLVTipRecord::KLVTipRecord() = default;
KLVTipRecord::~KLVTipRecord() = default;

KLVGameRegistry::KLVGameRegistry() = default;

KLVGameRegistry::~KLVGameRegistry()
{
    // The sounds go back only if the asset cache still exists at this point; otherwise the
    // pointers are just dropped.
    ReleaseSoundTable();
    FreeTips();
    ClearBoardsets();
}

int32_t KLVGameRegistry::LoadSoundTable()
{
    // Gives back the sounds of an earlier load and nulls every slot; the loop below skips filled
    // slots, so without this a reload would keep the old sounds.
    ReleaseSoundTable();
    ZQDefinitionText definition;
    if (LoadDefinition("resources\\entities\\sounds.ent", definition)) {
        for (int32_t i = 0; i < KLVSound_Count; ++i) {
            // A key that is absent leaves the name already in soundNames, since the names are not
            // cleared on a reload.
            if (definition.FindKey(kSoundKeys[i]))
                definition.ReadString(&soundNames[i]);
        }
    }
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    int32_t opened = 0;
    for (int32_t i = 0; i < KLVSound_Count; ++i) {
        if (!cache || sounds[i] || soundNames[i].empty())
            continue;
        sounds[i] = cache->OpenSound(soundNames[i]);
        opened += sounds[i] ? 1 : 0;
    }
    return opened;
}

void KLVGameRegistry::ReleaseSoundTable()
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    // Taken by reference to the pointer so that the slot itself becomes null; a second call then
    // releases nothing twice.
    for (ZQSoundEntry*& sound : sounds) {
        if (cache && sound)
            cache->ReleaseSound(sound);
        sound = nullptr;
    }
}

ZQSoundEntry* KLVGameRegistry::Sound(int32_t key) const
{
    // KLVSound_Count itself is out of range, so callers can pass any integer and must expect null,
    // also for a sound that did not open.
    return key >= 0 && key < KLVSound_Count ? sounds[key] : nullptr;
}

bool KLVGameRegistry::LoadPalette(const ZQPixelFormat& format)
{
    bool found = false;
    if (ZQFileSystem* files = CurrentFileSystem) {
        if (ZQFile* file = files->OpenFile("resources\\TileBurn.pal", ZQFileOpen::Read | ZQFileOpen::Binary)) {
            found = ReadRiffPalette(file, palette, kPaletteSize);
            files->CloseFile(file);
        }
    }
    // Black pixels without the file: the glow then adds nothing.
    format.PaletteToPixels16(palettePixels, palette, kPaletteSize);
    return found;
}

int32_t KLVGameRegistry::ScanBoardsets()
{
    // Destroys the listed Board objects, so Board and BoardsetEntry pointers from an earlier scan
    // must not be kept across this call.
    ClearBoardsets();
    ZQFileSystem* files = CurrentFileSystem;
    if (!files)
        return 0;
    std::vector<std::string> paths;
    files->FindFiles("*.tbs", "", true, paths);
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    for (const std::string& path : paths) {
        ZQFile* file = files->OpenFile(path, ZQFileOpen::Read | ZQFileOpen::Binary);
        if (!file)
            continue;
        auto board = std::make_unique<Board>();
        const bool ok = board->Read(file, true);
        files->CloseFile(file);
        if (!ok) {
            LogMessage("Board set %s could not be read", path.c_str());
            continue;
        }
        // The first of an id wins, as a loose file comes before an archive's.
        if (FindBoardsetEntry(int32_t(board->id))) {
            LogMessage("Board set %s repeats the id %u and is left out", path.c_str(), board->id);
            continue;
        }
        // Set only once the board is accepted; the entry keeps its own copy of the same path.
        board->path = path;
        // The thumbnail is looked up by file name wherever it lies, and a board without one is
        // still listed.
        if (cache && !board->thumbnailName.empty())
            board->thumbnail = cache->OpenImage(LocateFile(board->thumbnailName), 0);
        BoardsetEntry entry;
        entry.id = int32_t(board->id);
        entry.path = path;
        entry.board = std::move(board);
        // Growing the vector may move the entries, but each Board stays at its own heap address,
        // so Board pointers outlast an append where BoardsetEntry pointers may not.
        boardsets.push_back(std::move(entry));
    }
    return int32_t(boardsets.size());
}

void KLVGameRegistry::ClearBoardsets() { boardsets.clear(); }

BoardsetEntry* KLVGameRegistry::FindBoardsetEntry(int32_t id)
{
    auto it = std::find_if(boardsets.begin(), boardsets.end(), [id](const BoardsetEntry& e) { return e.id == id; });
    // Points into the vector, so it holds only until the list is next changed.
    return it == boardsets.end() ? nullptr : &*it;
}

BoardsetEntry* KLVGameRegistry::FindBoardsetEntry(const Board* board)
{
    // Compares addresses, not ids: a separately loaded Board with the same id is not found.
    auto it = std::find_if(boardsets.begin(), boardsets.end(),
                           [board](const BoardsetEntry& e) { return e.board.get() == board; });
    return it == boardsets.end() ? nullptr : &*it;
}

Board* KLVGameRegistry::FindBoardset(int32_t id)
{
    BoardsetEntry* entry = FindBoardsetEntry(id);
    return entry ? entry->board.get() : nullptr;
}

std::string KLVGameRegistry::GetBoardsetPath(int32_t id) const
{
    for (const BoardsetEntry& entry : boardsets)
        if (entry.id == id)
            return entry.path;
    return {};
}

int32_t KLVGameRegistry::FindCampaignBoardset(int32_t campaign, int32_t stage) const
{
    // The stage is stored one up, so that 0 means "no campaign stage".
    for (const BoardsetEntry& entry : boardsets) {
        // Stage 0 matches an extraFlag of 1 and stage 5 one of 6. The stage must not be negative,
        // as -1 would match the boards that have no campaign stage.
        const Board* board = entry.board.get();
        if (board && int32_t(board->packId) == campaign && int32_t(board->extraFlag) == stage + 1)
            return entry.id;
    }
    return -1;
}

std::string KLVGameRegistry::GetHighScoreFilePath(int32_t id) const
{
    for (const BoardsetEntry& entry : boardsets) {
        if (entry.id != id || !entry.board)
            continue;
        const std::string& name = entry.board->name;
        // Cut to 200 bytes before the path is built, so two board sets whose names agree that far
        // share one score table.
        return HighScoreFilePath(name.substr(0, std::min(name.size(), kMaxHighScoreNameBytes)));
    }
    return {};
}

int32_t KLVGameRegistry::GatherPowerUpTypes()
{
    // Cleared first, so that without an entity manager no pointers to its former types remain.
    powerUpTypes.clear();
    if (ZQEntityManager* manager = ZQEntityManager::Instance())
        powerUpTypes = manager->TypesAnswering(KLVKindPowerUp);
    return int32_t(powerUpTypes.size());
}

const ZQEntityTypeRef* KLVGameRegistry::FindPowerUpDefinition(int32_t kind) const
{
    if (powerUpTypes.empty())
        return nullptr;
    for (ZQEntityBaseType* type : powerUpTypes) {
        // The cast is unchecked and relies on the list holding only types that answered
        // KLVKindPowerUp; anything else put into powerUpTypes would be misread here.
        auto* powerUp = static_cast<KLVEntityPowerUpType*>(type);
        if (powerUp->kind == kind)
            return &powerUp->GetNames();
    }
    // An unknown kind still yields a usable definition, so a caller that needs the exact kind has
    // to compare it itself.
    return &powerUpTypes.front()->GetNames();
}

int32_t KLVGameRegistry::ReadTipsFile(ZQDefinitionText& definition, std::vector<std::unique_ptr<KLVTipRecord>>& out)
{
    // Stays 0 when the file has no "NumTips", so such a file adds nothing however many tips it
    // writes.
    int32_t count = 0;
    if (definition.FindKey("NumTips"))
        definition.ReadInts(&count, 1);
    // Too large a count rejects the whole file instead of being clamped: 1000 is read, 1001 gives
    // no tips at all.
    if (count < 0 || count > kMaxTips) {
        LogMessage("A tips file asks for %d tips (at most %d); none read", count, kMaxTips);
        return 0;
    }
    ZQEntityManager* manager = ZQEntityManager::Instance();
    // One inline budget for the whole file: tips that each name one deeply
    // nested block would otherwise each spend a whole budget.
    const ZQEntityManager::BudgetScope budget;
    int32_t added = 0;
    // Keys count from 1 while the records count from 0, so Tip1Text lands at index 0 of an empty
    // list. A number with neither text nor picture still adds an empty record, which keeps the
    // later indexes in step.
    for (int32_t n = 1; n <= count; ++n) {
        auto record = std::make_unique<KLVTipRecord>();
        char key[32];
        std::snprintf(key, sizeof key, "Tip%dText", int(n));
        if (definition.FindKey(key) && definition.ReadString(&record->text) &&
            record->text.size() > kMaxTipTextBytes)
            record->text.resize(kMaxTipTextBytes);
        std::snprintf(key, sizeof key, "Tip%dGraphic", int(n));
        if (manager && definition.FindKey(key) && definition.ReadTypeRef(&record->ref, manager))
            record->entity = manager->CreateInstanceByRef(record->ref, ZQKindGuiElement);
        // A picture without its text says nothing.
        if (record->entity && record->text.empty())
            continue;
        out.push_back(std::move(record));
        ++added;
    }
    if (budget.Exceeded())
        LogMessage("A tips file holds more than %u inline definitions; its later pictures were left out",
                   unsigned(ZQEntityManager::kMaxInlineDefinitions));
    return added;
}

int32_t KLVGameRegistry::LoadTips()
{
    // Also resets nextTip, so the round starts again from the first tip of the new list.
    FreeTips();
    if (ZQFileSystem* files = CurrentFileSystem) {
        std::vector<std::string> found;
        files->FindFiles("tips.ent", "", true, found);
        for (const std::string& path : found) {
            ZQDefinitionText definition;
            // Each file appends to the same list, so the tips of several "tips.ent" files are
            // joined, and a file that cannot be read is passed over.
            if (LoadDefinition(path, definition))
                ReadTipsFile(definition, tips);
        }
    }
    ZQDefinitionText tutorialText;
    if (LoadDefinition("resources\\entities\\tutorials.ent", tutorialText))
        ReadTipsFile(tutorialText, tutorials);
    // One flag per tutorial tip, whether or not loading tips were found.
    tipShown.assign(tutorials.size(), 0);
    return int32_t(tips.size());
}

void KLVGameRegistry::FreeTips()
{
    // Destroys the records with their picture entities, so a record handed out by NextTip must no
    // longer be in use.
    tips.clear();
    tutorials.clear();
    tipShown.clear();
    nextTip = 0;
}

KLVTipRecord* KLVGameRegistry::NextTip()
{
    if (tips.empty())
        return nullptr;
    // The wrap happens on the call after the last tip: with three tips the calls give 0, 1, 2,
    // then nextTip is 3 and goes back to 0.
    if (nextTip < 0 || size_t(nextTip) >= tips.size())
        nextTip = 0;
    return tips[size_t(nextTip++)].get();
}

// Clears the flags but keeps their number, which has to go on matching the tutorial list.
void KLVGameRegistry::ResetTutorialTips() { std::fill(tipShown.begin(), tipShown.end(), 0); }

bool KLVGameRegistry::ShowTutorialTip(ZQEntityBase* target, int32_t index)
{
    KLVGameInstance* game = CurrentGameInstance;
    // A null target or one that is not a 2D scene both become null here and are turned away by the
    // next test.
    auto* scene = dynamic_cast<ZQEntity2DScene*>(target);
    if (!game || !game->board || int32_t(game->board->id) != kTutorialBoardset || !scene)
        return false;
    // Both lengths are tested because the two vectors are separate and public; LoadTips gives them
    // the same size, but other code can change either.
    if (index < 0 || size_t(index) >= tutorials.size() || size_t(index) >= tipShown.size() || tipShown[size_t(index)])
        return false;
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager)
        return false;
    std::unique_ptr<ZQEntityDialogScene> dialog =
        ZQEntityAs<ZQEntityDialogScene>(manager->CreateInstance("ZQDialogScene", "tutorialbox", ZQKindDialogScene));
    // Without its dialog the tip stays unshown, so a later chance shows it.
    if (!dialog)
        return false;
    // Its inner scene (the tutorial scene) shows the record; without one
    // the tip cannot be told.
    auto* inner = dynamic_cast<KLVEntityTutorialScene*>(dialog->GetScene());
    // Both the C++ class and the kind its definition answers to must fit before the record is
    // handed over.
    if (!inner || !inner->GetType() || !inner->GetType()->IsA(KLVKindTutorialScene))
        return false;
    // A plain back pointer: the dialog owns the inner scene, which must not delete its host.
    inner->hostDialog = dialog.get();
    // The record is only lent and stays owned by the registry, so the tips must not be freed while
    // the dialog shows it.
    inner->ShowTip(tutorials[size_t(index)].get());
    // Centred by the size the tip gave it.
    ZQRect rect;
    dialog->GetRect(&rect);
    // Centres on a 640 by 480 screen: a dialog 400 wide and 200 high goes to x = 120, y = 140. It
    // has to follow ShowTip, or the size would be the one from before the text was set.
    dialog->SetPosition({(640 - (rect.right - rect.left)) / 2, (480 - (rect.bottom - rect.top)) / 2});
    // Ownership passes to the scene here, so dialog is empty afterwards and everything that needs
    // it has to come earlier.
    scene->ShowDialog(kTutorialDialogId, std::move(dialog), DefaultDialogClosedCallback, nullptr, true);
    scene->ShowCursor(true);
    // Marked only after the dialog was handed over, so each early return above leaves the tip
    // available for another try.
    tipShown[size_t(index)] = 1;
    return true;
}

int32_t KLVGameRegistry::PreloadBoardObjectTypes()
{
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (!manager)
        return 0;
    int32_t made = 0;
    for (ZQEntityBaseType* type : manager->TypesAnswering(KLVKindBoardObject)) {
        auto* object = dynamic_cast<KLVEntityBoardObjectType*>(type);
        if (!object || !object->preload)
            continue;
        // The instance is destroyed at the end of each pass, so the preloaded objects are not all
        // held at the same time.
        std::unique_ptr<ZQEntityBase> instance = ZQEntityManager::InstantiateType(type);
        made += instance ? 1 : 0;
    }
    return made;
}

ZQSoundEntry* GameSound(int32_t key)
{
    const KLVGameRegistry* registry = KLVGameRegistry::Get();
    return registry ? registry->Sound(key) : nullptr;
}

ZQColour GamePaletteEntry(int32_t index)
{
    const KLVGameRegistry* registry = KLVGameRegistry::Get();
    if (!registry || index < 0 || index >= KLVGameRegistry::kPaletteSize)
        return {};
    return registry->palette[index];
}

const std::vector<ZQEntityBaseType*>& GamePowerUpTypes()
{
    // A reference is returned, so the empty answer needs an object that outlives the call.
    static const std::vector<ZQEntityBaseType*> none;
    const KLVGameRegistry* registry = KLVGameRegistry::Get();
    return registry ? registry->powerUpTypes : none;
}

BoardsetEntry* FindGameBoardset(int32_t id)
{
    KLVGameRegistry* registry = KLVGameRegistry::Get();
    return registry ? registry->FindBoardsetEntry(id) : nullptr;
}

BoardsetEntry* FindGameBoardset(const Board* board)
{
    KLVGameRegistry* registry = KLVGameRegistry::Get();
    return registry ? registry->FindBoardsetEntry(board) : nullptr;
}

bool ShowTutorialTip(ZQEntityBase* scene, int32_t index)
{
    KLVGameRegistry* registry = KLVGameRegistry::Get();
    return registry && registry->ShowTutorialTip(scene, index);
}

std::string LocateFile(const std::string& path)
{
    ZQFileSystem* files = CurrentFileSystem;
    if (!files || path.empty())
        return path;
    std::string folder, name;
    SplitDirectoryAndName(path, folder, name);
    // A path that ends in a separator has no file name to search for and comes back unchanged.
    if (name.empty())
        return path;
    std::vector<std::string> found;
    // Only the name is searched, so the folder in path does not steer the choice: with files of
    // the same name in two folders, the first one found wins.
    files->FindFiles(name, "", true, found);
    return found.empty() ? path : found.front();
}

void SetCurrentGameInstance(std::unique_ptr<KLVGameInstance> next)
{
    KLVGameInstance* old = CurrentGameInstance;
    // Cleared before EndGame runs, so code reached from there sees no current match instead of one
    // that is being taken down.
    CurrentGameInstance = nullptr;
    // A networked match belongs to the room's game list, and stays in it
    // after its end.
    if (old && old != next.get() && !old->isNetworked && !old->ownedByRoom) {
        old->EndGame();
        delete old;
    }
    CurrentGameInstance = next.release();
}

void ShowNetworkedMatch(KLVGameInstance* match)
{
    // Showing the match that is already current changes nothing; without this test the call below
    // could end it.
    if (CurrentGameInstance == match)
        return;
    // Ends and deletes a local match, while a networked one is merely let go because the room
    // still owns it.
    SetCurrentGameInstance(nullptr);
    // Stored directly, since wrapping it in a unique_ptr would claim an ownership that the room
    // holds.
    CurrentGameInstance = match;
}
