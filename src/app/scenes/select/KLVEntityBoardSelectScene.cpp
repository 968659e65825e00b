/*
 * Drives the screen where an arena pack and one of its arenas are picked and the match is started.
 * Construction takes the last arena from the settings, lists the packs and fills the wheel with
 * thumbnails drawn from the arenas themselves; from then on Think copies the wheel's current item
 * into selectedBoardset, which StartMatch loads. The power-up options travel from the settings
 * into CurrentGameInstance, from there into the options box and, when it closes, back to both. The
 * screen holds the thumbnail images, so they have to be freed by handle before the wheel is
 * emptied.
 */
#include "app/scenes/select/KLVEntityBoardSelectScene.h"

#include <algorithm>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"
#include "app/scenes/select/KLVWheelSlider.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQSettingsManager.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQEntity2DGUIImageWheel.h"
#include "gui/widgets/ZQWidgetProperty.h"


namespace {

// Indexed by KLVBoardSelectElement, so the order must follow the enum: entry 8, "BoardSelect", is
// KLVBS_BoardSelect. A name too many does not compile, but one too few leaves a null pointer at
// the end.
constexpr const char* kElementNames[KLVBS_Count] = {
    "Player1NameTxt", "Player2NameTxt", "Player1NotesTxt", "Player2NotesTxt", "BackBtn",     "NextBtn",
    "HelpBtn",        "OptionsBtn",     "BoardSelect",     "BoardSlider",     "ArenaPackList", "ArenaNameTxt"};

constexpr const char* kPlayerSelectScene = "KLVPlayerSelectScene";
constexpr const char* kLocalGameScene = "KLVLocalGameScene";
constexpr const char* kNewValue = "New";
constexpr const char* kListIndent = "     ";

// Per side of the match (0 top, 1 bottom): where its logo and paddle show.
constexpr ZQPoint kLogoAt[2] = {{440, 110}, {15, 110}};
constexpr int32_t kLogoSize = 64;
// Side 0 shows in the right half of the 640-wide screen and side 1 in the left, as with the logos
// above.
constexpr float kPaddleAt[2][2] = {{532.0f, 194.0f}, {107.0f, 194.0f}};
constexpr int32_t kNameText[2] = {KLVBS_Player1NameTxt, KLVBS_Player2NameTxt};
constexpr int32_t kNotesText[2] = {KLVBS_Player1NotesTxt, KLVBS_Player2NotesTxt};

// Pack pictures beside the list rows.
constexpr int32_t kPackImageX = 226;
constexpr int32_t kFirstPackY = 107;
constexpr int32_t kBadgeX = 224;

constexpr char kHex[] = "0123456789ABCDEF";

// Think calls this every frame for the names and notes, so the text is written only when it
// differs from what the element reports. An element that cannot report its text gets it written
// each time.
void SetText(ZQEntity2DGUIElement* element, const std::string& text, int32_t justify)
{
    if (!element)
        return;
    element->SetIntProperty(GuiProp_Justify, justify);
    std::string old;
    if (element->GetStringProperty(GuiProp_TextGet, &old) && old == text)
        return;
    element->SetStringProperty(GuiProp_TextSet, text);
}

KLVGameRegistry* Registry() { return KLVGameRegistry::Get(); }

// The pack's "New" value through the process-wide settings: false when its
// key does not open or holds no such value.
bool ReadNewValue(const std::string& packName, int32_t* value)
{
    ZQSettingsManager* store = ZQSettingsManager::GetSingleton();
    if (!store)
        return false;
    // The value is read only if the pack's key opened; otherwise GetInt would look in whatever key
    // the store had open before.
    const bool read = store->OpenSubKey(PackSettingsKey(packName)) && store->GetInt(kNewValue, value);
    // The store is shared by the whole process, so it goes back to its default key even after a
    // failed open; otherwise the next user would work inside the pack's key.
    store->OpenDefault();
    return read;
}

void ClearNewValue(const std::string& packName)
{
    ZQSettingsManager* store = ZQSettingsManager::GetSingleton();
    if (!store)
        return;
    // Writes 0 and does not remove the value, because BuildPackList treats a missing value as a
    // pack not yet looked at.
    if (store->OpenSubKey(PackSettingsKey(packName)))
        store->SetInt(kNewValue, 0);
    store->OpenDefault();
}

} // namespace

std::string PackSettingsKey(const std::string& packName)
{
    if (packName.empty())
        return "_";
    std::string key;
    key.reserve(packName.size());
    for (const char c : packName) {
        // Where char is signed, bytes from 0x80 up are negative: they would pass the control
        // character test below and index kHex out of range. As unsigned values they are copied
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        // '%' is escaped too, so that an escaped name cannot collide with a literal one: "a/b"
        // becomes "a%2Fb", while a pack really named "a%2Fb" becomes "a%252Fb".
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '/' || c == '%') {
            key += '%';
            // High half first: '/' is 0x2F, so 0x2F >> 4 gives '2' and 0x2F & 15 gives 'F'.
            key += kHex[byte >> 4];
            key += kHex[byte & 15];
        } else {
            key += c;
        }
    }
    return key;
}

// ---- Type ------------------------------------------------------------------------

KLVEntityBoardSelectSceneType::KLVEntityBoardSelectSceneType(ZQDefinitionText* definition)
    : ZQIndexedSceneType(definition, kElementNames)
{
}

// Called here because the base destructor can no longer reach this class's override, and the badge
// list would stay open in the cache.
KLVEntityBoardSelectSceneType::~KLVEntityBoardSelectSceneType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityBoardSelectSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityBoardSelectScene>(this);
}

// Without force a badge list already held is kept, so each new scene can call this cheaply. With
// force the list is released and opened again. The result is the base class's alone; a badge list
// that did not open shows only as a null pointer, which DrawOverlay checks.
bool KLVEntityBoardSelectSceneType::LoadResources(bool force)
{
    const auto guard = LockResources();
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    if (badges && force && cache) {
        cache->ReleaseImageList(badges);
        badges = nullptr;
    }
    if (!badges && cache)
        badges = cache->OpenImageList(kBadgeImages, 0);
    return ZQEntity2DSceneType::LoadResources(force);
}

bool KLVEntityBoardSelectSceneType::FreeResources()
{
    const auto guard = LockResources();
    if (badges)
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImageList(badges);
    // Cleared even when the cache is gone, so that a second call, such as the destructor's after
    // an explicit one, has nothing left to release.
    badges = nullptr;
    return ZQEntity2DSceneType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> KLVEntityBoardSelectScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityBoardSelectSceneType>(&definition);
}

// ---- Construction ----------------------------------------------------------------

KLVEntityBoardSelectScene::KLVEntityBoardSelectScene(ZQEntityBaseType* entityType) : KLVArenaPackScene(entityType)
{
    SelectType()->LoadResources(false);
    packList = SelectType()->elements[KLVBS_ArenaPackList];
    GameSettings& settings = GameSettings::Get();
    // Must come before BuildPackList, whose test for the entry to select compares ids with this
    // field.
    selectedBoardset = settings.lastArenaId;
    BuildPackList();
    // The wheel is filled from SelectedPack, so the selection has to be settled first.
    SettlePackSelection();
    FillBoardWheel();
    if (KLVGameInstance* match = CurrentGameInstance) {
        // The settings keep the frequency as whole hundredths: 150 becomes 1.5 here, and
        // OnDialogClosed multiplies by 100 on the way back.
        match->powerUpFrequency = float(settings.powerupFreq) / 100.0f;
        match->enabledPowerUps = uint32_t(settings.enabledPowerups);
    }
    // The last arena comes to the front when the wheel shows it; else the
    // wheel stays on its middle.
    if (ZQEntity2DGUIImageWheel* wheel = BoardWheel(); wheel && Registry() && Registry()->FindBoardset(selectedBoardset))
        wheel->SetDataProperty(GuiProp_WheelSelectData, selectedBoardset);
}

KLVEntityBoardSelectScene::~KLVEntityBoardSelectScene()
{
    // Writes out what OnDialogClosed and StartMatch only changed in memory. The type must still be
    // alive at this point, as ReleaseThumbnails reaches the wheel through it.
    GameSettings::Get().Save();
    ReleaseThumbnails();
}

ZQEntity2DGUIElement* KLVEntityBoardSelectScene::Element(int32_t index) const { return SelectType()->Element(index); }

ZQEntity2DGUIImageWheel* KLVEntityBoardSelectScene::BoardWheel() const
{
    // Gives null when the placement holds some other kind of widget; the filling and releasing of
    // thumbnails then simply return.
    return dynamic_cast<ZQEntity2DGUIImageWheel*>(Element(KLVBS_BoardSelect));
}

// ---- Packs and thumbnails --------------------------------------------------------

void KLVEntityBoardSelectScene::BuildPackList()
{
    // A pack whose value is missing has not been looked at yet.
    ListPacks(
        kListIndent, [this](const BoardsetEntry& entry) { return entry.id == selectedBoardset; },
        [](ArenaPack& pack) {
            // This 1 is only a starting value: when the read fails, pack.isNew keeps what
            // ListPacks gave it. Any stored value other than 0 counts as new.
            int32_t value = 1;
            if (ReadNewValue(pack.name, &value))
                pack.isNew = value != 0 ? 1 : 0;
        });
}

void KLVEntityBoardSelectScene::ReleaseThumbnails()
{
    ZQEntity2DGUIImageWheel* wheel = BoardWheel();
    if (!wheel)
        return;
    // The handles are looked up in the wheel's items, so this loop has to run before the clear
    // below or they would be lost. A handle of -1 means the item has no image.
    if (ZQScreen2D* screen = ZQScreen2D::GetSingleton())
        for (const WheelItem& item : wheel->Model().Items())
            if (item.image != -1)
                screen->FreeImage(item.image);
    wheel->SetIntProperty(GuiProp_WheelClear, 0);
}

void KLVEntityBoardSelectScene::FillBoardWheel()
{
    ZQEntity2DGUIImageWheel* wheel = BoardWheel();
    if (!wheel)
        return;
    // Done ahead of the checks below, so that a missing pack or registry leaves an empty wheel and
    // not the previous pack's arenas.
    ReleaseThumbnails();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    KLVGameRegistry* registry = Registry();
    const ArenaPack* pack = SelectedPack();
    if (!screen || !registry || !pack)
        return;
    // One full-size picture serves all arenas of the pack in turn; only the scaled copies are
    // kept.
    const auto picture = ZQBackScreen2D::Make(screen, 640, 480);
    if (!picture)
        return;
    for (size_t i = 0; i < registry->boardsets.size(); ++i) {
        const BoardsetEntry& entry = registry->boardsets[i];
        // The test for layers protects the front() call below, which is undefined on an empty
        // list.
        if (!Eligible(entry) || int32_t(entry.board->packId) != pack->packId || entry.board->layers.empty())
            continue;
        const ZQRect all{0, 640, 0, 480};
        // The whole picture is marked dirty and wiped for each arena, so that nothing of the one
        // drawn before shows through.
        picture->AddDirtyRect(&all, true);
        picture->Clear();
        entry.board->layers.front()->Draw(picture.get());
        auto thumbnail = std::make_unique<ZQImageSurface>();
        int32_t handle = -1;
        // The steps stop at the first failure, and release() comes last, so a surface that could
        // not be allocated or scaled is still freed by its unique_ptr. The arena is then left out
        // of the wheel. The copy is a third of the picture each way: 480 / 3 = 160, and 640 / 3 is
        // cut to 213.
        if (!thumbnail->Allocate(kThumbnailWidth, kThumbnailHeight) ||
            !thumbnail->ScaleFrom(*picture->GetSurface(), 0, 0, kThumbnailWidth, kThumbnailHeight, 0, 0, 640, 480) ||
            !screen->AddImage(thumbnail.release(), &handle))
            continue;
        // The arena's id travels with the item as its data: Think reads it back as
        // selectedBoardset, and the constructor uses it to bring the last arena to the front.
        wheel->AddItem(handle, int32_t(i), entry.id);
    }
    const int32_t count = int32_t(wheel->Model().Items().size());
    if (count == 0)
        return;
    // Five arenas give index 2, two give 1 and a single one gives 0. Current and target get the
    // same index, so the wheel has no turn left to make.
    const int32_t middle = std::min(count / 2, count - 1);
    wheel->ArrangeItems(middle);
    wheel->SetCurrent(middle);
    wheel->SetTarget(middle);
}

void KLVEntityBoardSelectScene::SelectPack(int32_t index)
{
    if (index < 0 || size_t(index) >= packs.size())
        return;
    ArenaPack& pack = packs[size_t(index)];
    // Cleared before the test for the same pack, because the pack selected at construction may
    // still be marked new and a click on it has to remove the badge.
    pack.isNew = 0;
    ClearNewValue(pack.name);
    // Refilling would put the wheel back on its middle, so a click on the pack already shown
    // leaves the wheel where it is.
    if (index == selectedPack)
        return;
    selectedPack = index;
    FillBoardWheel();
}

// ---- Frame -----------------------------------------------------------------------

std::string KLVEntityBoardSelectScene::PlayerNotes(const KLVPlayer* player)
{
    if (!player)
        return {};
    // An example of the whole text, for a local human with colour 1 and the mouse: "Human",
    // "Colour: Blue" and "Controls: Mouse" on three lines. A player without local control gets the
    // first two.
    std::string notes = player->computer ? "Computer\r\n" : "Human\r\n";
    notes += player->colour == 1 ? "Colour: Blue\r\n" : "Colour: Red\r\n";
    if (player->HasLocalControl()) {
        // The cast is unchecked and relies on the HasLocalControl test just above.
        const auto* control = static_cast<const KLVLocalPlayerControl*>(player->control.get());
        notes += control->inputMode == KLVLocalPlayerControl::kMouse ? "Controls: Mouse" : "Controls: Keyboard";
    }
    return notes;
}

bool KLVEntityBoardSelectScene::Think(float elapsedMs)
{
    // Under a modal dialog the selection, the players and the badge blink all stand still; only
    // the base class goes on.
    if (modal)
        return ZQEntity2DScene::Think(elapsedMs);
    GameSettings& settings = GameSettings::Get();
    // The help opens by itself once: the flag is cleared and saved straight away, so the next
    // visit does not show it again.
    if (settings.showArenaHelp) {
        // Passes zero time because the base class thinks again at the end of this same frame with
        // the real elapsed time.
        ZQEntity2DScene::Think(0.0f);
        ShowHelp();
        settings.showArenaHelp = 0;
        settings.Save();
    }
    ZQEntity2DGUIImageWheel* wheel = BoardWheel();
    CoupleWheelAndSlider(wheel, Element(KLVBS_BoardSlider));
    intptr_t key = 0;
    if (wheel)
        wheel->GetDataProperty(GuiProp_WheelCurrentData, &key);
    // The wheel decides the selection: the field is overwritten in every frame without a modal
    // dialog, so setting it elsewhere does not last unless the wheel is moved too.
    selectedBoardset = int32_t(key);
    const Board* arena = Registry() ? Registry()->FindBoardset(selectedBoardset) : nullptr;
    SetText(Element(KLVBS_ArenaNameTxt), arena ? arena->name : std::string(), ZQJustify_Centre);
    ThinkPlayers(elapsedMs);
    blinkTimer += elapsedMs;
    // The surplus over 500 ms is dropped, not carried on: with 16 ms frames the badge changes
    // after 32 of them, at 512 ms.
    if (blinkTimer >= kBlinkMs) {
        blinkTimer = 0.0f;
        blink ^= 1;
    }
    return ZQEntity2DScene::Think(elapsedMs);
}

void KLVEntityBoardSelectScene::ThinkPlayers(float elapsedMs)
{
    const KLVGameInstance* match = CurrentGameInstance;
    for (int32_t side = 0; side < 2; ++side) {
        // An empty seat, or no match at all, still goes through SetText, which blanks the name and
        // notes left from before.
        KLVPlayer* player = match ? match->sidePlayers[side] : nullptr;
        SetText(Element(kNameText[side]), player ? player->name : std::string(), ZQJustify_Centre);
        SetText(Element(kNotesText[side]), PlayerNotes(player), ZQJustify_Left);
        if (KLVEntityPaddleBase* paddle = player ? player->paddle.get() : nullptr) {
            // No serve countdown shows over a paddle on display.
            paddle->serveTime = 0.0f;
            paddle->Think(elapsedMs);
            // Zeroed a second time so that a value set by Think does not reach DrawOverlay.
            paddle->serveTime = 0.0f;
        }
    }
}

bool KLVEntityBoardSelectScene::DrawOverlay()
{
    KLVGame* game = KLVGame::GetSingleton();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (const KLVGameInstance* match = CurrentGameInstance) {
        for (int32_t side = 0; side < 2; ++side) {
            KLVPlayer* player = match->sidePlayers[side];
            if (!player)
                continue;
            if (game)
                game->DrawLogo(player->logoId, kLogoAt[side].x, kLogoAt[side].y, kLogoSize, kLogoSize);
            if (KLVEntityPaddleBase* paddle = player->paddle.get()) {
                // This is the player's own paddle and not a copy, so its position is set again
                // right before each draw.
                paddle->PlaceAt(kPaddleAt[side][0], kPaddleAt[side][1]);
                paddle->DrawOn(screen, 3);
            }
        }
    }
    const ZQImageListEntry* badges = SelectType()->badges;
    DrawPackRows(kPackImageX, kFirstPackY, [&](const ArenaPack& pack, int32_t y) {
        // blink switches between 0 and 1 and doubles as the picture index. Two pictures therefore
        // alternate, while a list of one shows its picture during one half of the blink and
        // nothing during the other.
        if (!pack.isNew || !badges || blink >= badges->count)
            return;
        int32_t w = 0, h = 0;
        if (ZQImageSurface* badge = nullptr; screen->GetImage(badges->handles[blink], &badge) && badge) {
            w = int32_t(badge->Width());
            h = int32_t(badge->Height());
        }
        screen->Blit(badges->handles[blink], kBadgeX, y - 2, 0, 0, w, h, true);
    });
    return ZQEntity2DScene::DrawOverlay();
}

// ---- Input -----------------------------------------------------------------------

int32_t KLVEntityBoardSelectScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    // Only starts the drag; Think couples slider and wheel while it lasts, and OnMouseUp ends it.
    const ScenePlacement* slider = SelectType()->elements[KLVBS_BoardSlider];
    if (!modal && ClickPlacement(slider, point))
        slider->element->SetIntProperty(GuiProp_SliderDragging, 1);
    return ZQEntity2DScene::OnMouseDown(point, button);
}

int32_t KLVEntityBoardSelectScene::OnMouseWheel(int32_t delta)
{
    // One event moves one item whatever its size: a delta of 240 steps no further than one of 120.
    if (ZQEntity2DGUIImageWheel* wheel = BoardWheel(); wheel && !modal)
        wheel->SetIntProperty(delta > 0 ? GuiProp_WheelNext : GuiProp_WheelPrevious, 0);
    return ZQEntity2DScene::OnMouseWheel(delta);
}

int32_t KLVEntityBoardSelectScene::OnKeyDown(int32_t key)
{
    // Escape leaves even past an open dialog: the dialog goes with the scene.
    if (key == 27) {
        if (ZQGame* game = ZQGame::GetSingleton())
            game->ChangeScene(kPlayerSelectScene, kPlayerSelectScene, -1);
        return 1;
    }
    return ZQEntity2DScene::OnKeyDown(key);
}

// The box opens with the match's values, not the settings'. Passing this scene as the callback
// brings the closing to OnDialogClosed, where kOptionsDialog tells the box from other dialogs.
void KLVEntityBoardSelectScene::OpenOptions()
{
    // The box's choice goes to the match; without one there is nothing to set.
    if (const KLVGameInstance* match = CurrentGameInstance)
        ShowOptionsDialog(*this, kOptionsDialog, this, match->enabledPowerUps, match->powerUpFrequency);
}

int32_t KLVEntityBoardSelectScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    if (modal)
        return ZQEntity2DScene::OnMouseUp(point, button);
    const auto& placed = SelectType()->elements;
    auto clicked = [&](int32_t index) { return ClickPlacement(placed[size_t(index)], point); };
    if (clicked(KLVBS_BackBtn)) {
        // The scene has to outlive this call: the slider and the base handler below still use it.
        // The same holds for the change of scene in StartMatch.
        if (ZQGame* game = ZQGame::GetSingleton())
            game->ChangeScene(kPlayerSelectScene, kPlayerSelectScene, 2);
    } else if (clicked(KLVBS_HelpBtn)) {
        ShowHelp();
    } else if (clicked(KLVBS_OptionsBtn)) {
        OpenOptions();
    } else if (clicked(KLVBS_NextBtn)) {
        StartMatch();
    } else if (clicked(KLVBS_ArenaPackList)) {
        // ListedPack may give an index that fits no pack; SelectPack checks the range and ignores
        // it.
        SelectPack(ListedPack());
    } else {
        clicked(KLVBS_BoardSelect);
    }
    // A drag ends wherever the button comes up.
    if (ZQEntity2DGUIElement* slider = Element(KLVBS_BoardSlider))
        slider->SetIntProperty(GuiProp_SliderDragging, 0);
    return ZQEntity2DScene::OnMouseUp(point, button);
}

bool KLVEntityBoardSelectScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    uint32_t mask = 0;
    float frequency = 1.0f;
    // Whatever button closed it, the options it shows are the match's.
    if (ReadClosedOptions(dialog, kOptionsDialog, &mask, &frequency) && CurrentGameInstance) {
        CurrentGameInstance->enabledPowerUps = mask;
        CurrentGameInstance->powerUpFrequency = frequency;
        GameSettings& settings = GameSettings::Get();
        // The cast cuts off whatever is finer than a hundredth: 1.5 is kept as 150. Without a
        // match neither the settings nor anything else is changed.
        settings.powerupFreq = int32_t(frequency * 100.0f);
        settings.enabledPowerups = int32_t(mask);
    }
    return true;
}

// ---- The match -------------------------------------------------------------------

bool KLVEntityBoardSelectScene::StartMatch()
{
    ReleaseThumbnails();
    GameSettings& settings = GameSettings::Get();
    // Read by the constructor on the next visit, to bring this arena back to the front.
    settings.lastArenaId = selectedBoardset;
    KLVGameInstance* match = CurrentGameInstance;
    KLVGame* game = KLVGame::GetSingleton();
    const BoardsetEntry* entry = FindGameBoardset(selectedBoardset);
    // Only an arena this scene offers is played; two seated players too.
    const bool offered = entry && Eligible(*entry);
    // The order matters: the board file is loaded last, once the arena is known to be offered and
    // both seats are taken. The code below uses PlayerOf(0) and PlayerOf(1) without checking them
    // again.
    if (!match || !game || !offered || !match->PlayerOf(0) || !match->PlayerOf(1) ||
        !match->LoadBoardset(game->GetBoardsetPath(selectedBoardset))) {
        ShowMessageBox("Error! Unable to load arena.", 0, 1, nullptr, nullptr);
        return false;
    }
    match->state = 2;
    match->localMatch = 1;
    const bool twoHumans = match->PlayerOf(0)->HasLocalControl() && match->PlayerOf(1)->HasLocalControl();
    for (uint32_t colour = 0; colour < 2; ++colour) {
        KLVPlayer* player = match->PlayerOf(colour);
        // colour ^ 1 is the opposite seat: 0 gives 1 and 1 gives 0. With two local humans each
        // gets a record naming the other.
        const KLVPlayer* other = match->PlayerOf(colour ^ 1);
        if (!player->HasLocalControl())
            continue;
        if (!player->savedMatch)
            player->savedMatch = std::make_unique<SavedMatch>();
        SavedMatch& saved = *player->savedMatch;
        // The record may be left from an earlier match, so it is reset first and no old field
        // survives in the new one.
        saved = SavedMatch{};
        saved.boardsetId = int32_t(match->board->id);
        saved.boardIndex = 0;
        saved.powerUpMask = int32_t(match->enabledPowerUps);
        saved.powerUpFrequency = match->powerUpFrequency;
        saved.score = 0;
        // Two local humans start with 3 lives each; a local human against any other kind of
        // opponent starts with 2.
        saved.lives = twoHumans ? 3 : 2;
        saved.opponentId = other->playerId;
        saved.opponentIsComputer = other->HasComputerControl() ? 1 : 0;
        saved.opponentScore = 0;
        saved.colour = player->colour;
        saved.inputMode = static_cast<const KLVLocalPlayerControl*>(player->control.get())->inputMode;
    }
    // Comes after the loop, so that the profiles are written with the new saved matches in them.
    game->SaveProfiles();
    game->ChangeScene(kLocalGameScene, kLocalGameScene, 3);
    return true;
}

void KLVEntityBoardSelectScene::ShowHelp() { ShowSceneHelp(*this, kHelpFile); }
