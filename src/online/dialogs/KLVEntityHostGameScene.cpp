/*
 * Lets a host choose the settings of a networked game and turns that choice into a game in the
 * lobby. CreateHostGameDialog builds the box; its scene starts from GameSettings and takes over
 * the values of a game already hosted. Input handlers change the public fields and currentIndex,
 * while Think moves the carousel, fades the set's name and reads the spectator slider back into
 * spectators. currentIndex points into the registry's boardsets and moves with the carousel,
 * whereas boardsetId catches up in Accept. After kResultOK, HostGameFromDialog copies the fields
 * into a waiting or new game and announces it.
 */
#include "online/dialogs/KLVEntityHostGameScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/GameSettings.h"
#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/select/KLVEntityAdvancedOptionsScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQBackScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/dialogs/ZQEntityDialogScene.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

// The order must match KLVHostGameElement, because Element() and the elements array are indexed
// with that enum. A name too many fails to compile, but a missing one would leave a null pointer
// at the end without an error.
constexpr const char* kElementNames[KLVHG_Count] = {
    "PackList",        "SetName",    "LeftBtn", "RightBtn", "SpectatorTxt", "SpectatorSlider",
    "PrivateBtn",      "PublicBtn",  "Options", "OK",       "Cancel"};

constexpr const char* kListIndent = "    ";
// The arrow codes lie above 255, so they cannot collide with a key reported as a single-byte
// character such as 13 or 27.
constexpr int32_t kEnter = 13, kEscape = 27, kUp = 256, kDown = 257, kRight = 258, kLeft = 259;
// Half the slide: one name fades out, the next fades in.
constexpr float kHalfSlide = KLVEntityHostGameScene::kSlideWidth / 2.0f;
// Where the slider shows a count, a little under its step, so that the
// rounding in Think reads the same count back.
constexpr float kSliderBias = 0.042f;

KLVGameRegistry* Registry() { return KLVGameRegistry::Get(); }

// Gives null for a missing registry, an index outside the list or an entry without a board, so
// callers need only the one null check.
const Board* BoardAt(int32_t index)
{
    KLVGameRegistry* registry = Registry();
    if (!registry || index < 0 || size_t(index) >= registry->boardsets.size())
        return nullptr;
    return registry->boardsets[size_t(index)].board.get();
}

// The board's hidden flag is what this scene takes as the mark of an online set; a null board
// counts as not online.
bool IsOnline(const Board* board) { return board && board->hidden; }

} // namespace

// ---- Type ------------------------------------------------------------------------

KLVEntityHostGameSceneType::KLVEntityHostGameSceneType(ZQDefinitionText* definition)
    : ZQIndexedSceneType(definition, kElementNames)
{
}

std::unique_ptr<ZQEntityBase> KLVEntityHostGameSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityHostGameScene>(this);
}

// Answers for its own code as well as the base's. CreateHostGameDialog relies on this test before
// it casts the scene down.
bool KLVEntityHostGameSceneType::IsA(uint32_t code) const
{
    return code == KLVEntityHostGameScene::kCode || ZQEntity2DSceneType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityHostGameScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityHostGameSceneType>(&definition);
}

// ---- Construction ----------------------------------------------------------------

KLVEntityHostGameScene::KLVEntityHostGameScene(ZQEntityBaseType* entityType) : KLVArenaPackScene(entityType)
{
    HostType()->LoadResources(false);
    packList = HostType()->elements[KLVHG_PackList];
    // Nothing without the screen: the thumbnails draw with its images.
    boardImage = ZQBackScreen2D::Make(ZQScreen2D::GetSingleton(), 640, 480);
    for (auto& thumbnail : thumbnails)
        thumbnail = ZQBackScreen2D::Make(ZQScreen2D::GetSingleton(), kThumbnailWidth, kThumbnailHeight);
    if (ZQEntity2DGUIElement* name = Element(KLVHG_SetName))
        name->SetIntProperty(GuiProp_Justify, ZQJustify_Centre);

    GameSettings& settings = GameSettings::Get();
    SetPrivate(settings.privateGame != 0);
    // Must be set before SetSpectators, which clamps to it. A negative setting is raised to 0
    // first, since converting it to unsigned would give a huge count.
    maxSpectators = uint32_t(std::max(settings.GetMaxSpectators(), 0));
    SetSpectators(uint32_t(std::max(settings.numSpectators, 0)));

    // The remembered arena when it is still an online one, else the first.
    const int32_t first = FindOnlineSet(0, 1, -1);
    // With no online set at all the index falls back to 0, which may be an ordinary set or no
    // entry. The checks with IsOnline below and in Accept then leave boardsetId at -1.
    currentIndex = std::max(first, 0);
    if (KLVGameRegistry* registry = Registry())
        for (size_t i = 0; i < registry->boardsets.size(); ++i)
            if (registry->boardsets[i].id == settings.lastOnlineArenaId && IsOnline(registry->boardsets[i].board.get()))
                currentIndex = int32_t(i);
    // Only an online set is ever offered for a networked game.
    if (const BoardsetEntry* entry = CurrentEntry(); entry && IsOnline(entry->board.get()))
        boardsetId = entry->id;

    // The packs are those the board select offers, the pack of the shown set
    // the selected one, so that the list and the carousel agree from the
    // start; the carousel then shows each pack's online sets.
    const Board* shown = CurrentEntry() ? CurrentEntry()->board.get() : nullptr;
    // The predicate marks entries that share the shown set's pack. With no shown set it is false
    // throughout, and nothing is preselected by it.
    ListPacks(
        kListIndent, [shown](const BoardsetEntry& entry) { return shown && entry.board->packId == shown->packId; },
        nullptr);
    SettlePackSelection();
    if (CurrentEntry())
        DrawThumbnail(currentIndex, 0);
    carouselDirection = kStill;
    carouselOffset = 0.0f;

    // The settings hold the power-up frequency as a percentage and the scene as a factor, so a
    // stored 75 becomes 0.75 here; OnDialogClosed converts it back.
    enabledPowerUps = uint32_t(settings.enabledPowerups);
    // The settings file is the user's to edit: a frequency past the options'
    // range never reaches a game.
    powerUpFrequency =
        std::clamp(float(settings.powerupFreq) / 100.0f, 0.0f, KLVEntityAdvancedOptionsScene::kMaxFrequency);
}

// Accept and OnDialogClosed only change the settings in memory; this call is where the scene has
// them saved, whichever way the box was closed.
KLVEntityHostGameScene::~KLVEntityHostGameScene() { GameSettings::Get().Save(); }

const BoardsetEntry* KLVEntityHostGameScene::CurrentEntry() const
{
    // The index is checked on each call rather than trusted, because currentIndex is 0 even when
    // the registry is missing or empty.
    KLVGameRegistry* registry = Registry();
    if (!registry || currentIndex < 0 || size_t(currentIndex) >= registry->boardsets.size())
        return nullptr;
    return &registry->boardsets[size_t(currentIndex)];
}

// ---- Packs and thumbnails --------------------------------------------------------

void KLVEntityHostGameScene::DrawThumbnail(int32_t index, int32_t surface)
{
    // The board is drawn at 640 by 480 into the shared boardImage and then scaled down to 160 by
    // 120, a quarter each way. If either surface or the board is missing, the thumbnail keeps its
    // old picture.
    ZQBackScreen2D* target = Thumbnail(surface);
    const Board* board = BoardAt(index);
    if (!boardImage || !target || !board)
        return;
    // Cleared first: a set without a level shows an empty picture, not the
    // last one drawn.
    const ZQRect whole{0, 640, 0, 480};
    boardImage->AddDirtyRect(&whole, true);
    if (!board->layers.empty() && board->layers.front())
        board->layers.front()->Draw(boardImage.get());
    const ZQRect small{0, kThumbnailWidth, 0, kThumbnailHeight};
    target->AddDirtyRect(&small, true);
    target->BlitImageScaled(boardImage->GetSurface(), 0, 0, kThumbnailWidth, kThumbnailHeight, 0, 0, 640, 480,
                            false);
}

// A negative packNumber accepts sets of every pack. The start index itself is tried first, so
// callers looking for a neighbour pass currentIndex plus or minus 1.
int32_t KLVEntityHostGameScene::FindOnlineSet(int32_t from, int32_t step, int32_t packNumber) const
{
    KLVGameRegistry* registry = Registry();
    const int32_t count = registry ? int32_t(registry->boardsets.size()) : 0;
    for (int32_t tried = 0; tried < count; ++tried) {
        // The second remainder makes negative positions wrap, as C++ keeps the sign of the
        // dividend. With 5 sets, from -1 and step -1, the first try is -1 % 5 + 5 = 4 and the next
        // is 3. A count of 0 never gets here, so there is no division by zero.
        const int32_t index = ((from + step * tried) % count + count) % count;
        const Board* board = BoardAt(index);
        if (IsOnline(board) && (packNumber < 0 || int32_t(board->packId) == packNumber))
            return index;
    }
    return -1;
}

// ---- Operations the lobby uses ---------------------------------------------------

void KLVEntityHostGameScene::SelectBoardset(int32_t id)
{
    // Nothing changes until both the online set and its pack have been found, so a failed lookup
    // leaves the list, the carousel and boardsetId agreeing as before.
    KLVGameRegistry* registry = Registry();
    if (!registry)
        return;
    for (size_t i = 0; i < registry->boardsets.size(); ++i) {
        const BoardsetEntry& entry = registry->boardsets[i];
        if (entry.id != id || !IsOnline(entry.board.get()))
            continue;
        const auto pack = std::find_if(packs.begin(), packs.end(), [&](const ArenaPack& p) {
            return p.packId == int32_t(entry.board->packId);
        });
        if (pack == packs.end())
            return;
        selectedPack = int32_t(pack - packs.begin());
        ShowPackOnList();
        boardsetId = id;
        currentIndex = int32_t(i);
        // The set jumps into view without a slide: a carousel at rest draws the first surface, so
        // the picture goes there and any running move is dropped.
        DrawThumbnail(currentIndex, 0);
        carouselDirection = kStill;
        carouselOffset = 0.0f;
        return;
    }
}

void KLVEntityHostGameScene::SetPrivate(bool flag)
{
    // The two buttons act as a pair: exactly one of them is toggled on, and both are written here
    // so that a click on one releases the other.
    privateGame = flag ? 1 : 0;
    if (ZQEntity2DGUIElement* button = Element(KLVHG_PrivateBtn))
        button->SetIntProperty(GuiProp_ToggleState, flag ? 1 : 0);
    if (ZQEntity2DGUIElement* button = Element(KLVHG_PublicBtn))
        button->SetIntProperty(GuiProp_ToggleState, flag ? 0 : 1);
}

void KLVEntityHostGameScene::SetSpectators(uint32_t count)
{
    // A maximum of 0 is handled apart because the slider position below is a division by
    // maxSpectators.
    ZQEntity2DGUIElement* slider = Element(KLVHG_SpectatorSlider);
    if (maxSpectators == 0) {
        spectators = 0;
        if (slider)
            slider->SetFloatProperty(GuiProp_SliderValue, 0.0f);
        return;
    }
    spectators = std::min(count, maxSpectators);
    if (slider)
        slider->SetFloatProperty(GuiProp_SliderValue, float(spectators) / float(maxSpectators) - kSliderBias);
}

void KLVEntityHostGameScene::ShowHostedGame(const KLVGameInstance& game)
{
    // This runs after the constructor has applied the settings and replaces those values. If the
    // game's set cannot be selected, the arena from the settings stays while the other fields are
    // still taken over. The spectator count is cut to this machine's own maximum.
    SelectBoardset(game.boardsetId);
    SetPrivate(game.privateGame != 0);
    SetSpectators(uint32_t(std::max(game.maxSpectators, 0)));
    enabledPowerUps = game.enabledPowerUps;
    powerUpFrequency = game.powerUpFrequency;
}

// ---- The carousel ----------------------------------------------------------------

// While a move to the next set runs, the set it brings in is in the second
// surface; otherwise the current set is in the first.
void KLVEntityHostGameScene::NextBoardset()
{
    // Searching from one past the current set ends on the current set after a full pass, so a pack
    // with a single online set slides that set in again.
    const ArenaPack* pack = SelectedPack();
    if (!pack)
        return;
    const int32_t next = FindOnlineSet(currentIndex + 1, 1, pack->packId);
    // A pack without online sets keeps the set it shows.
    if (next < 0)
        return;
    carouselOffset = 0.0f;
    // The set leaving must be in the first surface. When a move to the next set is still running,
    // the current one is in the second, so the two are swapped; at rest or during a move to the
    // previous set it is already in the first.
    if (carouselDirection == kMovingNext)
        std::swap(thumbnails[0], thumbnails[1]);
    // The index changes as the slide starts, not as it ends, so an OK in mid-slide takes the
    // arriving set.
    currentIndex = next;
    DrawThumbnail(currentIndex, 1);
    carouselDirection = kMovingNext;
}

void KLVEntityHostGameScene::PreviousBoardset()
{
    const ArenaPack* pack = SelectedPack();
    if (!pack)
        return;
    const int32_t previous = FindOnlineSet(currentIndex - 1, -1, pack->packId);
    if (previous < 0)
        return;
    // A move back plays the same slide in reverse: the offset starts at 170 and ThinkCarousel
    // counts it down to 0, with the arriving set in the first surface.
    carouselOffset = kSlideWidth;
    // The set shown now slides out to the right, from the second surface.
    if (carouselDirection != kMovingNext)
        std::swap(thumbnails[0], thumbnails[1]);
    currentIndex = previous;
    DrawThumbnail(currentIndex, 0);
    carouselDirection = kMovingPrevious;
}

void KLVEntityHostGameScene::SelectionChanged()
{
    // Called for each click on the list and each cursor step, so it must cope with an unchanged
    // line: the pack loses its new mark, but the carousel is not sent back to the pack's first
    // set.
    const int32_t index = ListedPack();
    if (index < 0)
        return;
    packs[size_t(index)].isNew = 0;
    if (index == selectedPack)
        return;
    selectedPack = index;
    // A pack without online sets still becomes the selected one, while the carousel goes on
    // showing the set it had.
    const int32_t first = FindOnlineSet(0, 1, packs[size_t(index)].packId);
    if (first < 0)
        return;
    currentIndex = first;
    DrawThumbnail(currentIndex, 0);
    carouselDirection = kStill;
    carouselOffset = 0.0f;
}

void KLVEntityHostGameScene::MovePackCursor(bool up)
{
    ZQEntity2DGUIElement* list = Element(KLVHG_PackList);
    if (!list)
        return;
    // The list element moves its own line first; SelectionChanged then reads where it ended up.
    list->SetIntProperty(up ? GuiProp_ListLineUp : GuiProp_ListLineDown, 0);
    SelectionChanged();
}

// ---- Frame -----------------------------------------------------------------------

void KLVEntityHostGameScene::ThinkSpectators()
{
    // The slider element is the source of the count: its position is read each frame, rounded to a
    // whole number of spectators and written back, so the knob snaps to steps.
    ZQEntity2DGUIElement* slider = Element(KLVHG_SpectatorSlider);
    ZQEntity2DGUIElement* text = Element(KLVHG_SpectatorTxt);
    std::string line;
    if (maxSpectators == 0) {
        spectators = 0;
        if (slider)
            slider->SetFloatProperty(GuiProp_SliderValue, 0.0f);
        line = "Spectators are not\r\nsupported on modems";
    } else {
        float position = 0.0f;
        if (slider)
            slider->GetFloatProperty(GuiProp_SliderValue, &position);
        // std::clamp lets a NaN through, and converting one to an integer is undefined, so a
        // position that is not finite counts as 0.
        if (!std::isfinite(position))
            position = 0.0f;
        const float max = float(maxSpectators);
        // Adding half a step before the floor rounds to the nearest count. With a maximum of 8,
        // SetSpectators(3) leaves the slider at 0.375 - 0.042 = 0.333; (0.333 + 0.0625) * 8 is
        // about 3.16, which gives 3 again.
        const float steps = std::floor((std::clamp(position, 0.0f, 1.0f) + 1.0f / (2.0f * max)) * max);
        spectators = std::min(uint32_t(steps), maxSpectators);
        if (slider)
            slider->SetFloatProperty(GuiProp_SliderValue, float(spectators) / max);
        // The longest text, with a ten-digit count, is 61 characters and its terminator, so it
        // fits.
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "Max. Spectators: %u\r\n(Limited by Opponent Connection)", spectators);
        line = buffer;
    }
    // The text is written only when it differs from what the element already holds, as this runs
    // every frame.
    std::string old;
    if (text && !(text->GetStringProperty(GuiProp_TextGet, &old) && old == line))
        text->SetStringProperty(GuiProp_TextSet, line);
}

void KLVEntityHostGameScene::ThinkCarousel(float elapsedMs)
{
    // A frame of 16 ms moves the slide by 16 * 300 / 1000 = 4.8 px, so the speed does not depend
    // on the frame rate.
    const float step = elapsedMs * kSlidePxPerSecond / 1000.0f;
    if (carouselDirection == kMovingNext) {
        carouselOffset += step;
        if (carouselOffset > kSlideWidth) {
            carouselOffset = kSlideWidth;
            carouselDirection = kStill;
            // At rest the first surface is drawn, so the arrived set is moved there. The move to
            // the previous set needs no swap, because it drew the arriving set into the first
            // surface.
            std::swap(thumbnails[0], thumbnails[1]);
        }
    } else if (carouselDirection == kMovingPrevious) {
        carouselOffset -= step;
        if (carouselOffset < 0.0f) {
            carouselOffset = 0.0f;
            carouselDirection = kStill;
        }
    }
}

// The old name fades out over the first half of the slide, the new one in
// over the second.
void KLVEntityHostGameScene::ThinkSetName()
{
    ZQEntity2DGUIElement* text = Element(KLVHG_SetName);
    if (!text)
        return;
    // currentIndex already names the arriving set during a slide, so the old name survives only as
    // the text still in the element until showNew turns true.
    const BoardsetEntry* entry = CurrentEntry();
    const std::string name = entry && entry->board ? entry->board->name : std::string();
    const float o = carouselOffset;
    bool showNew = true;
    float alpha = 255.0f;
    // At offset 42.5 the old name is at 255 - 0.5 * 255 = 127.5, at 85 it is gone, and at 127.5
    // the new name has come up to 127.5.
    if (carouselDirection == kMovingNext) {
        showNew = o > kHalfSlide;
        alpha = showNew ? (o - kHalfSlide) / kHalfSlide * 255.0f : 255.0f - o / kHalfSlide * 255.0f;
    } else if (carouselDirection == kMovingPrevious) {
        // The offset runs downwards here, so the halves change places: from 170 to 85 the old name
        // fades out, and from 85 to 0 the new one fades in.
        showNew = o <= kHalfSlide;
        alpha = showNew ? 255.0f - o / kHalfSlide * 255.0f : (o - kHalfSlide) / kHalfSlide * 255.0f;
    }
    if (showNew && name != shownName) {
        shownName = name;
        text->SetStringProperty(GuiProp_TextSet, name);
    }
    text->SetAlpha(uint32_t(std::clamp(alpha, 0.0f, 255.0f)));
}

bool KLVEntityHostGameScene::Think(float elapsedMs)
{
    // The carousel moves before the name is faded, so that the name's alpha belongs to the offset
    // drawn in this frame.
    ThinkSpectators();
    ThinkCarousel(elapsedMs);
    ThinkSetName();
    return ZQEntity2DScene::Think(elapsedMs);
}

bool KLVEntityHostGameScene::DrawOverlay()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    ZQPoint corner;
    if (hostDialog)
        hostDialog->GetPosition(&corner);
    const int32_t x = corner.x, y = corner.y + kThumbnailY;
    ZQImageSurface* first = thumbnails[0] ? thumbnails[0]->GetSurface() : nullptr;
    ZQImageSurface* second = thumbnails[1] ? thumbnails[1]->GetSurface() : nullptr;
    if (screen && carouselDirection != kStill) {
        // The leaving set is cut on its left, the arriving one on its
        // right, with a 10 px gap between them as they slide.
        const int32_t offset = int32_t(carouselOffset);
        // At offset 100 the first set covers x + 36 to x + 101, showing its last 65 columns, and
        // the second covers x + 111 to x + 206 with its first 95. The first and last 5 px of the
        // slide move a whole thumbnail between its resting place and the edge of that window.
        const int32_t lead = std::max(offset, 5);
        if (first && offset < 165)
            screen->BlitImage(first, x + kThumbnailX - std::min(offset, 5), y, lead - 5, 0, 165 - lead,
                              kThumbnailHeight, false);
        if (second && offset > 5)
            screen->BlitImage(second, x + 211 - offset, y, 0, 0, std::min(offset, 165) - 5, kThumbnailHeight, false);
    } else if (screen && first && CurrentEntry()) {
        screen->BlitImage(first, x + kThumbnailX, y, 0, 0, kThumbnailWidth, kThumbnailHeight, false);
    }
    DrawPackRows(x + kPackImageX, corner.y + kFirstPackY, nullptr);
    return ZQEntity2DScene::DrawOverlay();
}

// ---- Input -----------------------------------------------------------------------

void KLVEntityHostGameScene::CloseHost(int32_t result)
{
    // A scene that is not inside a dialog has nothing to close, so the call is then ignored.
    if (hostDialog)
        hostDialog->Close(result);
}

// OK stores the choice as the next game's default; Enter keeps it for this
// game only.
void KLVEntityHostGameScene::Accept(bool storeSettings)
{
    // If the shown set is not online, boardsetId keeps its earlier value; at -1 that makes
    // HostGameFromDialog refuse.
    if (const BoardsetEntry* entry = CurrentEntry(); entry && IsOnline(entry->board.get()))
        boardsetId = entry->id;
    if (storeSettings) {
        // The power-up settings are absent here because OnDialogClosed has already stored them.
        GameSettings& settings = GameSettings::Get();
        settings.lastOnlineArenaId = boardsetId;
        settings.numSpectators = int32_t(spectators);
        settings.privateGame = privateGame;
    }
    CloseHost(kResultOK);
}

void KLVEntityHostGameScene::OpenOptions()
{
    // The options box is opened from the scene that owns this dialog when there is one, otherwise
    // from this scene. It carries kOptionsDialogId, by which OnDialogClosed recognises it.
    ZQEntity2DScene* owner = hostDialog && hostDialog->ownerScene ? hostDialog->ownerScene : this;
    ShowOptionsDialog(*owner, kOptionsDialogId, this, enabledPowerUps, powerUpFrequency);
}

int32_t KLVEntityHostGameScene::OnMouseDown(const ZQPoint& point, int32_t button)
{
    const ScenePlacement* slider = HostType()->elements[KLVHG_SpectatorSlider];
    // No drag begins while modal is set. The dragging flag stays on until OnMouseUp clears it,
    // wherever the pointer is by then.
    if (!modal && ClickPlacement(slider, point))
        slider->element->SetIntProperty(GuiProp_SliderDragging, 1);
    return ZQEntity2DScene::OnMouseDown(point, button);
}

int32_t KLVEntityHostGameScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    // A drag ends wherever the button comes up.
    if (ZQEntity2DGUIElement* slider = Element(KLVHG_SpectatorSlider))
        slider->SetIntProperty(GuiProp_SliderDragging, 0);
    const auto& placed = HostType()->elements;
    // The placements are tested in turn and the first hit wins. OK and Cancel return at once, so
    // the base class does not handle a click on a box that has just been closed.
    auto clicked = [&](int32_t index) { return ClickPlacement(placed[size_t(index)], point); };
    if (clicked(KLVHG_PackList)) {
        SelectionChanged();
    } else if (clicked(KLVHG_PublicBtn)) {
        SetPrivate(false);
    } else if (clicked(KLVHG_PrivateBtn)) {
        SetPrivate(true);
    } else if (clicked(KLVHG_RightBtn)) {
        NextBoardset();
    } else if (clicked(KLVHG_LeftBtn)) {
        PreviousBoardset();
    } else if (clicked(KLVHG_Options)) {
        OpenOptions();
    } else if (clicked(KLVHG_OK)) {
        Accept(true);
        return 1;
    } else if (clicked(KLVHG_Cancel)) {
        CloseHost(kResultCancel);
        return 1;
    }
    return ZQEntity2DScene::OnMouseUp(point, button);
}

int32_t KLVEntityHostGameScene::OnMouseWheel(int32_t delta)
{
    // A wheel turned up moves to the pack above, just as the up key does, and so also changes the
    // carousel.
    MovePackCursor(delta > 0);
    return ZQEntity2DScene::OnMouseWheel(delta);
}

int32_t KLVEntityHostGameScene::OnKeyDown(int32_t key)
{
    // Enter and Escape close the box and stop here, while the arrow keys act and are then passed
    // on to the base class as well.
    switch (key) {
    case kEnter: Accept(false); return 1;
    case kEscape: CloseHost(kResultCancel); return 1;
    case kUp: MovePackCursor(true); break;
    case kDown: MovePackCursor(false); break;
    case kRight: NextBoardset(); break;
    case kLeft: PreviousBoardset(); break;
    default: break;
    }
    return ZQEntity2DScene::OnKeyDown(key);
}

bool KLVEntityHostGameScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    uint32_t mask = 0;
    float frequency = 1.0f;
    // Whatever closed the box, the options it shows are the game's.
    if (ReadClosedOptions(dialog, kOptionsDialogId, &mask, &frequency)) {
        enabledPowerUps = mask;
        powerUpFrequency = frequency;
        // The options go into the settings straight away, so cancelling the host box afterwards
        // does not undo them. The frequency is stored as a whole percentage with the rest cut off,
        // so 0.755 is kept as 75.
        GameSettings& settings = GameSettings::Get();
        settings.enabledPowerups = int32_t(mask);
        settings.powerupFreq = int32_t(frequency * 100.0f);
    }
    return true;
}

// ---- The lobby's side ------------------------------------------------------------

std::unique_ptr<ZQEntityDialogScene> CreateHostGameDialog(const ZQLobbyGame* hosted)
{
    auto box = CreateCentredDialog(KLVEntityHostGameScene::kDialogName);
    ZQEntity2DScene* inner = box ? box->GetScene() : nullptr;
    // The type code is checked first because the static_cast below has no check of its own. On a
    // mismatch the box is destroyed with its unique_ptr and the caller gets null.
    if (!inner || !inner->GetType() || !inner->GetType()->IsA(KLVEntityHostGameScene::kCode))
        return nullptr;
    // A null hosted, or a game of another class, fails the cast, and the scene keeps the values
    // from the settings.
    if (const auto* game = dynamic_cast<const KLVGameInstance*>(hosted))
        static_cast<KLVEntityHostGameScene*>(inner)->ShowHostedGame(*game);
    return box;
}

bool HostGameFromDialog(KLVLobbyCallback& lobby, ZQEntityDialogScene& box)
{
    // The casts give null for a missing object as well as for one of another class, so the one
    // test below covers both before the lobby is touched.
    auto* scene = dynamic_cast<KLVEntityHostGameScene*>(box.GetScene());
    auto* host = dynamic_cast<KLVPlayer*>(lobby.localPlayer);
    KLVGame* app = KLVGame::GetSingleton();
    Board* board = app ? app->FindBoardset(scene ? scene->boardsetId : -1) : nullptr;
    // A game without an arena could never be announced, so none is made.
    if (!scene || !host || !board)
        return false;
    // Only a game still waiting for its opponent is edited; a match that
    // was played keeps its id, its level and its links, and a new game
    // never takes them over.
    auto* game = dynamic_cast<KLVGameInstance*>(lobby.currentGame);
    if (game && game->state != ZQLobbyGame::kWaiting)
        game = nullptr;
    std::unique_ptr<ZQLobbyGame> made;
    if (!game) {
        // Until the release below, made owns the new game, so leaving because it is of the wrong
        // class also deletes it.
        made = lobby.CreateGame();
        game = dynamic_cast<KLVGameInstance*>(made.get());
        if (!game)
            return false;
    }
    // An edited game is reset in the same way as a new one: no opponent, the local player as host,
    // and waiting. The fields must be filled in before SendGameInfo announces them.
    game->opponentPlayer = nullptr;
    game->opponentPlayerId = -1;
    game->hostPlayer = host;
    game->hostPlayerId = int32_t(host->id);
    game->state = ZQLobbyGame::kWaiting;
    game->SetBoardset(board);
    game->enabledPowerUps = scene->enabledPowerUps;
    game->powerUpFrequency = scene->powerUpFrequency;
    game->privateGame = scene->privateGame;
    game->maxSpectators = int32_t(scene->spectators);
    // The room takes the new game over once it is announced: at once on the
    // room's own program, with the room's answer on a member's.
    const bool fresh = made != nullptr;
    // Whether the game is new has to be noted before release(), which leaves made null. From here
    // on no smart pointer in this function owns the game.
    if (fresh)
        lobby.currentGame = made.release();
    lobby.SendGameInfo(ZQLobbyCallback::kOwnClient, game);
    // A room of this program that refused the game leaves nobody to own it.
    if (fresh && lobby.mode == ZQLobbyCallback::kServer && lobby.room && lobby.room->FindGame(game->gameId) != game) {
        // currentGame is cleared before the delete so that the lobby is not left with a dangling
        // pointer. This check applies to the server only, since a member does not have the room's
        // answer yet, and to new games only, as an edited one was not created here.
        lobby.currentGame = nullptr;
        delete game;
        return false;
    }
    // Counted for new and edited games alike, but not for a refused one, which has returned above.
    if (lobby.room)
        ++lobby.room->gameListChanges;
    return true;
}
