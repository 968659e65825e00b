/*
 * Keeps the pack records, the lines of the list widget and the selected index in step. ListPacks
 * walks the registry's board sets and adds one record and one line for each new pack id, with
 * index + 1 as the line's data. ShowPackOnList and ListedPack convert between that data and the
 * index, so both depend on the lines matching the order of packs. ReleasePacks undoes it all, and
 * runs before each new listing and on destruction.
 */
#include "app/scenes/select/KLVArenaPackScene.h"

#include <algorithm>

#include "app/KLVGameRegistry.h"
#include "board/model/Board.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

ZQEntity2DGUIDataProperties* DataOf(ZQEntity2DGUIElement* element)
{
    return dynamic_cast<ZQEntity2DGUIDataProperties*>(element);
}

} // namespace

KLVArenaPackScene::~KLVArenaPackScene() { ReleasePacks(); }

bool KLVArenaPackScene::Eligible(const BoardsetEntry& entry)
{
    // The null test comes first because the pack id and the hidden flag are read through the
    // board.
    return entry.board && entry.board->packId != 0 && entry.id != kTutorialBoardset && !entry.board->hidden;
}

const ArenaPack* KLVArenaPackScene::SelectedPack() const
{
    return selectedPack >= 0 && size_t(selectedPack) < packs.size() ? &packs[size_t(selectedPack)] : nullptr;
}

ZQEntity2DGUIElement* KLVArenaPackScene::PackList() const
{
    return HasElement(packList) ? packList->element.get() : nullptr;
}

void KLVArenaPackScene::ListPacks(const std::string& indent, const std::function<bool(const BoardsetEntry&)>& selects,
                                  const std::function<void(ArenaPack&)>& made)
{
    ReleasePacks();
    KLVGameRegistry* registry = KLVGameRegistry::Get();
    if (!registry)
        return;
    ZQEntity2DGUIElement* list = PackList();
    for (const BoardsetEntry& entry : registry->boardsets) {
        if (!Eligible(entry))
            continue;
        const Board& board = *entry.board;
        // The cast matches the one in MakeArenaPack, so both sides compare as the same type.
        const auto known = std::find_if(packs.begin(), packs.end(),
                                        [&](const ArenaPack& pack) { return pack.packId == int32_t(board.packId); });
        // Taken before push_back, which can invalidate the iterator. Sets with pack ids 7, 9, 7
        // give two records, and the third set gets index 0 again.
        int32_t index = int32_t(known - packs.begin());
        if (known == packs.end()) {
            ArenaPack pack = MakeArenaPack(board);
            // Runs before the name is read for the line, so a name changed here is the one listed.
            if (made)
                made(pack);
            packs.push_back(std::move(pack));
            index = int32_t(packs.size()) - 1;
            AddPackLine(list, indent + packs.back().name, index + 1);
        }
        // Asked for repeated packs too, since a later set of a known pack can still move the
        // selection.
        if (selects && selects(entry))
            selectedPack = index;
    }
}

void KLVArenaPackScene::SettlePackSelection()
{
    if (selectedPack < 0 && !packs.empty())
        selectedPack = 0;
    // Needed even when the selection was already made: AddPackLine selects the lines it adds, so
    // the list otherwise stays on the last one.
    ShowPackOnList();
}

void KLVArenaPackScene::ShowPackOnList() const
{
    if (ZQEntity2DGUIDataProperties* list = DataOf(PackList()); list && selectedPack >= 0)
        list->SetDataProperty(GuiProp_ListSelectData, selectedPack + 1);
}

int32_t KLVArenaPackScene::ListedPack() const
{
    ZQEntity2DGUIDataProperties* list = DataOf(PackList());
    intptr_t data = 0;
    // Valid data runs from 1 to packs.size(); the starting 0 therefore reads as no pack when the
    // list gives nothing.
    if (!list || !list->GetDataProperty(GuiProp_ListItemData, &data) || data < 1 || size_t(data) > packs.size())
        return -1;
    return int32_t(data) - 1;
}

void KLVArenaPackScene::ReleasePacks()
{
    if (ZQEntity2DGUIElement* list = PackList())
        list->SetIntProperty(GuiProp_ListClear, 0);
    ReleaseArenaPacks(packs);
    selectedPack = -1;
}

void KLVArenaPackScene::DrawPackRows(int32_t x, int32_t y,
                                     const std::function<void(const ArenaPack&, int32_t rowY)>& more) const
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    int32_t first = 0;
    if (ZQEntity2DGUIElement* list = PackList())
        list->GetIntProperty(GuiProp_ListFirstVisible, &first);
    // As many rows as there are packs, never more than the list shows.
    const size_t from = size_t(std::max(first, 0));
    // With 4 packs and first visible row 2, this is min(4, 5) = 4, so two rows are drawn. A first
    // row past the end draws none.
    const size_t to = std::min(packs.size(), from + size_t(kPackRows));
    for (size_t i = from; i < to && screen; ++i, y += kPackRowStep) {
        const ArenaPack& pack = packs[i];
        if (pack.image)
            screen->Blit(pack.image->handle, x, y, 0, 0, pack.image->width, pack.image->height, false);
        if (more)
            more(pack, y);
    }
}
