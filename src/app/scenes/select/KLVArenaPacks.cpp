/*
 * Creates and releases the pack records and adds their lines to a list widget. An image opened by
 * MakeArenaPack is held until ReleaseArenaPacks gives it back, and copying a record copies only
 * the pointer, so just one copy may be released.
 */
#include "app/scenes/select/KLVArenaPacks.h"

#include "app/KLVGameRegistry.h"
#include "board/model/Board.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"

ArenaPack MakeArenaPack(const Board& board)
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    ArenaPack pack;
    pack.packId = int32_t(board.packId);
    pack.name = board.packName;
    pack.imagePath = board.thumbnailName;
    pack.image = cache && !pack.imagePath.empty() ? cache->OpenImage(LocateFile(pack.imagePath), 0) : nullptr;
    return pack;
}

void AddPackLine(ZQEntity2DGUIElement* list, const std::string& text, intptr_t data)
{
    if (!list)
        return;
    list->SetStringProperty(GuiProp_ListAddItem, text);
    // The new line has to be the current one before its data is set below.
    list->SetStringProperty(GuiProp_ListSelectText, text);
    if (auto* items = dynamic_cast<ZQEntity2DGUIDataProperties*>(list))
        items->SetDataProperty(GuiProp_ListItemData, data);
}

void ReleaseArenaPacks(std::vector<ArenaPack>& packs)
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    for (ArenaPack& pack : packs)
        if (pack.image && cache)
            cache->ReleaseImage(pack.image);
    // Dropping the records also drops their image pointers, so a second call releases nothing.
    packs.clear();
}
