/*
 * Shows the high scores of one board set at a time and lets the player pick the set from a list. A
 * change of selection makes LoadTable read that set's file into the shared CurrentHighScoreTable,
 * and FillRows copies the table into the row texts at each Think while nothing modal is up. While
 * a name is being entered the list is locked, because the new entry is in that table and not yet
 * saved. FinishNameEntry saves it under the entry's own board set, and must run before the scene
 * is left for the entry to be kept.
 */
#include "app/KLVEntityHighScoreScene.h"

#include <algorithm>

#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVHighScore.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

constexpr int32_t kEscape = 27;
// Board-set names are indented by the width of their pack picture in the
// list font's spaces.
constexpr const char* kArenaIndent = "       ";

// Does nothing for a placement the definition left out, so a layout may carry fewer texts than the
// code fills.
void SetText(const ScenePlacement* placement, const std::string& text)
{
    if (placement && placement->element)
        placement->element->SetStringProperty(GuiProp_TextSet, text);
}

// The value goes in as well as out: DrawOverlay passes a line number in and gets that line's data
// back. A missing element or an unanswered request gives 0, not the value passed in.
int32_t IntProperty(const ZQEntity2DGUIElement* element, int32_t id, int32_t in = 0)
{
    int32_t value = in;
    return element && element->GetIntProperty(id, &value) ? value : 0;
}

// Entries store the opponent's id, so the name is looked up at display time; an id that matches no
// player shows as kUnknownOpponent.
std::string OpponentName(const KLVHighScore& entry)
{
    const KLVGame* game = KLVGame::GetSingleton();
    const KLVPlayer* player = game ? game->FindPlayer(entry.opponentId) : nullptr;
    return player ? player->GetName() : KLVEntityHighScoreScene::kUnknownOpponent;
}

} // namespace

KLVEntityHighScoreSceneType::KLVEntityHighScoreSceneType(ZQDefinitionText* definition)
    : ZQEntityHighScoreSceneType(definition)
{
    if (!definition)
        return;
    for (size_t row = 0; row < kRows; ++row) {
        // Definitions count rows from 1: row 0 reads "BoardsPlayed1" and "Opponent1".
        const std::string number = std::to_string(row + 1);
        boardsPlayed[row] = ReadScenePlacement("BoardsPlayed" + number, *definition, placements);
        opponents[row] = ReadScenePlacement("Opponent" + number, *definition, placements);
    }
    arenaList = ReadScenePlacement("ArenaList", *definition, placements);
}

std::unique_ptr<ZQEntityBase> KLVEntityHighScoreSceneType::CreateInstance()
{
    return std::make_unique<KLVEntityHighScoreScene>(this);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityHighScoreScenePrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityHighScoreSceneType>(&definition);
}

KLVEntityHighScoreScene::KLVEntityHighScoreScene(ZQEntityBaseType* entityType) : ZQEntityHighScoreScene(entityType)
{
    // Has to come before the list is filled, since FillArenaList selects the line of
    // selectedBoardset. The cast gives null when no score is pending or it is of another kind, and
    // the board set then stays as it was.
    if (const auto* pending = dynamic_cast<const KLVHighScore*>(PendingHighScore.get()))
        selectedBoardset = pending->boardsetId;
    FillArenaList();
}

// Null when the layout has no list; the callers test for that and skip the board set handling.
ZQEntity2DGUIElement* KLVEntityHighScoreScene::ArenaList() const
{
    const KLVEntityHighScoreSceneType* own = GameType();
    return own && HasElement(own->arenaList) ? own->arenaList->element.get() : nullptr;
}

int32_t KLVEntityHighScoreScene::ArenaSelection() const
{
    return IntProperty(ArenaList(), GuiProp_ListSelection, -1);
}

void KLVEntityHighScoreScene::FillArenaList()
{
    ZQEntity2DGUIElement* list = ArenaList();
    const KLVGameRegistry* registry = KLVGameRegistry::Get();
    if (!list || !registry)
        return;
    list->SetIntProperty(GuiProp_ListClear, 0);
    int32_t count = 0, shown = -1;
    for (const BoardsetEntry& entry : registry->boardsets) {
        if (!entry.board || entry.board->hidden)
            continue;
        list->SetStringProperty(GuiProp_ListAddItem, kArenaIndent + entry.board->name);
        // Selected by position: two board sets may share a name.
        list->SetIntProperty(GuiProp_ListSelection, count);
        // Item data belongs to the selected line, so the line must be selected first.
        list->SetIntProperty(GuiProp_ListItemData, entry.id);
        if (entry.id == selectedBoardset && shown < 0)
            shown = count;
        ++count;
    }
    list->SetIntProperty(GuiProp_ListSelection, std::max(shown, 0));
    // Reads the id back from the line, so selectedBoardset agrees with the list even after that
    // fallback. An empty list leaves it unchanged.
    if (count > 0)
        selectedBoardset = IntProperty(list, GuiProp_ListItemData);
}

// Replaces the shared table with the file of the selected set. An unsaved entry would be lost, so
// the mouse and wheel handlers do not get here while a name is being entered.
void KLVEntityHighScoreScene::LoadTable()
{
    ZQEntity2DGUIElement* list = ArenaList();
    const KLVGameRegistry* registry = KLVGameRegistry::Get();
    if (!list || !registry || ArenaSelection() < 0)
        return;
    selectedBoardset = IntProperty(list, GuiProp_ListItemData);
    KLVHighScore prototype;
    CurrentHighScoreTable.Load(registry->GetHighScoreFilePath(selectedBoardset), prototype);
    // The row just named was a row of the table that is gone.
    newIndex = -1;
}

bool KLVEntityHighScoreScene::Think(float elapsedMs)
{
    // Refilling at each Think means a table loaded by an input handler shows up without further
    // notice.
    if (!modal)
        FillRows();
    return ZQEntityHighScoreScene::Think(elapsedMs);
}

void KLVEntityHighScoreScene::FillRows()
{
    const KLVEntityHighScoreSceneType* own = GameType();
    if (!own)
        return;
    ZQEntity2DGUIElement* arrow = own->arrow ? own->arrow->element.get() : nullptr;
    // Hidden first and shown again just for the row that matches newIndex, so an index of -1
    // leaves no arrow behind.
    if (arrow)
        arrow->SetVisible(false);
    for (size_t row = 0; row < KLVEntityHighScoreSceneType::kRows; ++row) {
        const auto* entry = dynamic_cast<const KLVHighScore*>(CurrentHighScoreTable.At(row));
        // A row without an entry is written as empty text; otherwise a shorter table would leave
        // the previous one's lines standing.
        SetText(own->names[row], entry ? entry->name : std::string{});
        SetText(own->scores[row], entry ? std::to_string(entry->score) : std::string{});
        SetText(own->opponents[row], entry ? OpponentName(*entry) : std::string{});
        SetText(own->boardsPlayed[row], entry ? std::to_string(entry->boardsPlayed) : std::string{});
        if (arrow && entry && int32_t(row) == newIndex) {
            arrow->SetPosition({kArrowFirstRow.x, kArrowFirstRow.y + kRowPitch * int32_t(row)});
            arrow->SetVisible(true);
        }
    }
}

// Draws the board sets' pictures over the list, in the space that kArenaIndent leaves before each
// name.
bool KLVEntityHighScoreScene::DrawOverlay()
{
    const ZQEntity2DGUIElement* list = ArenaList();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    if (!list || !screen)
        return true;
    const int32_t first = std::max(IntProperty(list, GuiProp_ListFirstVisible), 0);
    const int32_t count = IntProperty(list, GuiProp_ListItemCount);
    const int32_t rows = IntProperty(list, GuiProp_ListHeight);
    // Only the lines that hold an item: a list scrolled down shows fewer
    // items than rows.
    const int32_t shown = std::min(count - first, rows);
    for (int32_t k = 0; k < shown; ++k) {
        // The data is looked up by list line, first + k, while the picture is placed by screen
        // row, k.
        const BoardsetEntry* entry = FindGameBoardset(IntProperty(list, GuiProp_ListDataAt, first + k));
        const Board* board = entry ? entry->board.get() : nullptr;
        if (board && board->thumbnail && board->thumbnail->handle >= 0)
            screen->Blit(board->thumbnail->handle, kFirstPackPicture.x, kFirstPackPicture.y + kPackPicturePitch * k, 0,
                         0, -1, -1, false);
    }
    return true;
}

void KLVEntityHighScoreScene::FinishNameEntry()
{
    const KLVHighScore* entry = dynamic_cast<const KLVHighScore*>(Entry());
    // The entry belongs to the board set it was played on, whatever the
    // list shows meanwhile.
    const int32_t boardset = entry ? entry->boardsetId : selectedBoardset;
    // Both the entry and this flag are read before the base class finishes the entry, as they may
    // not survive that call.
    const bool wasEntering = entering != 0;
    ZQEntityHighScoreScene::FinishNameEntry();
    const KLVGameRegistry* registry = KLVGameRegistry::Get();
    // Saves just when an entry was really being finished, so a call with none waiting writes no
    // file.
    if (wasEntering && registry)
        CurrentHighScoreTable.Save(registry->GetHighScoreFilePath(boardset));
}

// Changes scene without saving; a caller with an entry still open has to finish it first.
void KLVEntityHighScoreScene::ReturnToMenu()
{
    if (ZQGame* game = ZQGame::GetSingleton())
        game->ChangeScene("KLVMenuScene", "KLVMenuScene", 2);
}

int32_t KLVEntityHighScoreScene::OnMouseUp(const ZQPoint& point, int32_t button)
{
    InvalidateScreenRect({0, 640, 0, 480}, false);
    if (ZQEntityHighScoreScene::OnMouseUp(point, button) == 1)
        return 1;
    const KLVEntityHighScoreSceneType* own = GameType();
    if (own && ClickPlacement(own->done, point)) {
        ReturnToMenu();
        return 1;
    }
    // Another table would replace the one the waiting entry is in, unsaved.
    if (!own || entering || !ArenaList())
        return 0;
    // Compared with the selection after the click, so that clicking the current line or the list's
    // other parts does not reload the table and drop the arrow.
    const int32_t before = ArenaSelection();
    const bool taken = ClickPlacement(own->arenaList, point);
    if (ArenaSelection() != before)
        LoadTable();
    return taken ? 1 : 0;
}

int32_t KLVEntityHighScoreScene::OnMouseWheel(int32_t delta)
{
    ZQEntity2DGUIElement* list = ArenaList();
    if (modal || !list || entering)
        return ZQEntityHighScoreScene::OnMouseWheel(delta);
    const int32_t before = ArenaSelection();
    // Zero counts as a step down, the same as a negative delta.
    list->SetIntProperty(delta <= 0 ? GuiProp_ListLineDown : GuiProp_ListLineUp, 0);
    if (ArenaSelection() != before)
        LoadTable();
    // The wheel is taken even when the selection could not move, so it goes no further.
    return 1;
}

int32_t KLVEntityHighScoreScene::OnKeyDown(int32_t key)
{
    if (ZQEntityHighScoreScene::OnKeyDown(key) == 1)
        return 1;
    // Escape leads to the menu only if the base class did not use the key.
    if (key != kEscape)
        return 0;
    ReturnToMenu();
    return 1;
}

bool KLVEntityHighScoreScene::OnDialogClosed(ZQEntityDialogBox* dialog)
{
    // One dialog leaves on Yes and the other on No; any other way of closing is passed to the base
    // class.
    const bool leave = dialog && ((dialog->dialogId == kLeaveOnYesDialog && dialog->result == ZQDialogResult_Yes) ||
                                  (dialog->dialogId == kLeaveOnNoDialog && dialog->result == ZQDialogResult_No));
    if (!leave)
        return ZQEntityHighScoreScene::OnDialogClosed(dialog);
    // The entry is finished and saved before the scene change, because ReturnToMenu saves nothing.
    FinishNameEntry();
    ReturnToMenu();
    return true;
}
