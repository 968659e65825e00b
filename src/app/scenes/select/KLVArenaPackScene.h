#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/scenes/select/KLVArenaPacks.h"
#include "gui/scenes/ZQEntity2DScene.h"

struct BoardsetEntry;

// What the board select and the host-game box share: a list with a line for
// each arena pack of the board sets offered offline (a line's data is its
// pack's index + 1), the pack pictures beside the list's visible rows, and
// the selected pack.
class KLVArenaPackScene : public ZQEntity2DScene {
public:
    static constexpr int32_t kTutorialBoardset = 1;
    static constexpr int32_t kPackRows = 3;
    static constexpr int32_t kPackRowStep = 24;

    using ZQEntity2DScene::ZQEntity2DScene;
    ~KLVArenaPackScene() override;

    // A board set offered offline.
    static bool Eligible(const BoardsetEntry& entry);
    const ArenaPack* SelectedPack() const;

    // An index into packs, or -1.
    int32_t selectedPack = -1;
    std::vector<ArenaPack> packs;

protected:
    // The list the packs go in; the scene sets it before it lists them.
    const ScenePlacement* packList = nullptr;
    ZQEntity2DGUIElement* PackList() const;

    // Lists the packs afresh, in the order of each one's first offered set,
    // each record passed to made() before its line is added. The pack of the
    // last set that selects() takes becomes the selected one; none without.
    void ListPacks(const std::string& indent, const std::function<bool(const BoardsetEntry&)>& selects,
                   const std::function<void(ArenaPack&)>& made);
    // The first pack when none is selected; then the list shows the selected
    // one.
    void SettlePackSelection();
    void ShowPackOnList() const;
    // The pack of the list's current line, or -1.
    int32_t ListedPack() const;
    // Empties the list and gives the pictures back.
    void ReleasePacks();
    // The pictures of the list's visible rows, the first at (x, y); each row
    // goes to more() after its picture.
    void DrawPackRows(int32_t x, int32_t y, const std::function<void(const ArenaPack&, int32_t rowY)>& more) const;
};
