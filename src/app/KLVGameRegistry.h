#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ZQDebugOverlay.h"
#include "engine/core/ZQInputState.h"
#include "engine/core/ZQSingleton.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQRect.h"
#include "engine/sound/ZQSoundEffect.h"

class Board;
class KLVGameInstance;
struct CampaignProgress;
class ZQDefinitionText;
class ZQEntityBase;
class ZQEntityBaseType;
struct ZQPixelFormat;
struct ZQSoundEntry;

// What board play uses of the game application goes through this header:
// the tables the game fills at start-up (sounds, palette, board sets,
// power-up types, tips) and the current match. The input state, the debug
// overlay flag and sound effects belong to the engine; this header brings
// them along for the game's code. The game owns one registry and publishes
// it; tests publish their own.

// The sound table, in the order of its keys in "resources\entities\sounds.ent".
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

// One board set of the list, read header-only (with its first layer) at
// start-up; the in-game scene's loader may fill in the other layers later.
struct BoardsetEntry {
    int32_t id = 0;
    std::string path;
    std::unique_ptr<Board> board;
};

// A loading tip or a tutorial tip: a text, a picture, or both.
struct KLVTipRecord {
    KLVTipRecord();
    ~KLVTipRecord();
    ZQEntityTypeRef ref;
    std::unique_ptr<ZQEntityBase> entity;
    std::string text;
};

class KLVGameRegistry {
public:
    static constexpr int32_t kPaletteSize = 256;
    static constexpr int32_t kMaxTips = 1000;
    static constexpr size_t kMaxTipTextBytes = 500;
    static constexpr size_t kMaxHighScoreNameBytes = 200;

    KLVGameRegistry();
    ~KLVGameRegistry();
    KLVGameRegistry(const KLVGameRegistry&) = delete;
    KLVGameRegistry& operator=(const KLVGameRegistry&) = delete;

    // The published registry; null when none is.
    static KLVGameRegistry* Get() { return ZQSingleton<KLVGameRegistry>::Get(); }

    // Sounds: the names of "resources\entities\sounds.ent" (first key wins),
    // then every named sound opened through the asset cache. The number
    // opened.
    int32_t LoadSoundTable();
    void ReleaseSoundTable();
    ZQSoundEntry* Sound(int32_t key) const;

    // "resources\TileBurn.pal" into the palette, then the palette in the
    // format's pixels (black without the file). False without the file.
    bool LoadPalette(const ZQPixelFormat& format);

    // Every "*.tbs" of the calling thread's file system, header and first
    // layer; damaged files and repeated ids are left out. The number listed.
    int32_t ScanBoardsets();
    void ClearBoardsets();
    BoardsetEntry* FindBoardsetEntry(int32_t id);
    BoardsetEntry* FindBoardsetEntry(const Board* board);
    Board* FindBoardset(int32_t id);
    std::string GetBoardsetPath(int32_t id) const;
    // The first board set of that campaign (its pack) and stage 0..5; -1.
    int32_t FindCampaignBoardset(int32_t campaign, int32_t stage) const;
    // The board set's table in the common "scores" folder; empty for an
    // unknown id or a name with nothing usable in it.
    std::string GetHighScoreFilePath(int32_t id) const;

    // Every defined type answering 'PWRU', in the entity manager's order.
    int32_t GatherPowerUpTypes();
    // The first type of that kind, else the first type; null without any.
    const ZQEntityTypeRef* FindPowerUpDefinition(int32_t kind) const;

    // Every "tips.ent" of the file system, in the order found, and
    // "resources\entities\tutorials.ent". The number of tips.
    int32_t LoadTips();
    // One tips file's records, appended; the number appended.
    static int32_t ReadTipsFile(ZQDefinitionText& definition, std::vector<std::unique_ptr<KLVTipRecord>>& out);
    void FreeTips();
    // The tips in file order, round and round; null without tips.
    KLVTipRecord* NextTip();
    void ResetTutorialTips();
    // Shows a tutorial tip once over the scene while the tutorial board set
    // plays; false when it was not shown (also when its dialog cannot be
    // made).
    bool ShowTutorialTip(ZQEntityBase* scene, int32_t index);

    // Creates and deletes one instance of every board-object type marked
    // "preload", so that its images load now. The number made.
    int32_t PreloadBoardObjectTypes();

    std::string soundNames[KLVSound_Count];
    ZQSoundEntry* sounds[KLVSound_Count] = {};
    ZQColour palette[kPaletteSize] = {};
    uint16_t palettePixels[kPaletteSize] = {};
    std::vector<BoardsetEntry> boardsets;
    // The types belong to the entity manager; the list is cleared before it goes.
    std::vector<ZQEntityBaseType*> powerUpTypes;
    std::vector<std::unique_ptr<KLVTipRecord>> tips;
    std::vector<std::unique_ptr<KLVTipRecord>> tutorials;
    std::vector<uint8_t> tipShown;
    int32_t nextTip = 0;
};

// The sound of a key in the published registry; null without one.
ZQSoundEntry* GameSound(int32_t key);
// A palette entry of the published registry; black without one.
ZQColour GamePaletteEntry(int32_t index);
// The published registry's power-up types; empty without one.
const std::vector<ZQEntityBaseType*>& GamePowerUpTypes();
// The published registry's board-set entry; null without one.
BoardsetEntry* FindGameBoardset(int32_t id);
BoardsetEntry* FindGameBoardset(const Board* board);
// The published registry's tutorial tip; false without one.
bool ShowTutorialTip(ZQEntityBase* scene, int32_t index);

// The first file of the calling thread's file system whose name is the
// file-name part of path; path itself when there is none.
std::string LocateFile(const std::string& path);

// The match being set up or played. A local match is owned through
// SetCurrentGameInstance, which ends and deletes the match before it; a
// networked one belongs to the room and is only shown.
extern KLVGameInstance* CurrentGameInstance;
void SetCurrentGameInstance(std::unique_ptr<KLVGameInstance> next);
// Makes a networked match (the room owns it) the current one; a local match
// that was current goes first.
void ShowNetworkedMatch(KLVGameInstance* match);
// The campaign being played (`CurrentCampaign`) is declared with the
// players, in app/KLVPlayer.h.
