/*
 * Draws a row of small paddle pictures, one for each life shown, for a locally controlled player
 * who faces a computer. Draw takes the count from Pictures(), which is 0 for any other pairing,
 * and has the player's paddle draw itself that many times. The match pointer is borrowed and the
 * colour comes from outside; until a match is set nothing is drawn.
 */
#include "app/scenes/play/KLVEntityHUD.h"

#include <algorithm>

#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/render/ZQScreen2D.h"

KLVEntityHUDType::~KLVEntityHUDType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityHUDType::CreateInstance() { return std::make_unique<KLVEntityHUD>(this); }

bool KLVEntityHUDType::LoadResources(bool force)
{
    auto lock = LockResources();
    if (force)
        FreeResources();
    // False, because a forced load has already freed everything above.
    return ZQEntity2DGUIElementType::LoadResources(false);
}

bool KLVEntityHUDType::FreeResources()
{
    auto lock = LockResources();
    return ZQEntity2DGUIElementType::FreeResources();
}

std::unique_ptr<ZQEntityBaseType> KLVEntityHUDPrototype::CreateType(ZQDefinitionText& definition) const
{
    return std::make_unique<KLVEntityHUDType>(&definition);
}

int32_t KLVEntityHUD::Pictures() const
{
    if (!game || colour < 0 || colour > 1)
        return 0;
    const KLVPlayer* player = game->PlayerOf(uint32_t(colour));
    // Flipping the low bit turns 0 into 1 and back, which needs the range check above.
    const KLVPlayer* other = game->PlayerOf(uint32_t(colour ^ 1));
    if (!player || !other || !player->HasLocalControl() || !other->HasComputerControl())
        return 0;
    // Five lives give 3 pictures, and a negative count gives 0.
    return std::clamp(game->lives[colour], 0, kMaxPictures);
}

bool KLVEntityHUD::Draw()
{
    const int32_t count = Pictures();
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    // A nonzero count proves that game is set and colour is 0 or 1.
    const KLVPlayer* player = count ? game->PlayerOf(uint32_t(colour)) : nullptr;
    if (!screen || !player || !player->paddle)
        return true;
    // The paddle as it looks now (its power-ups change it), shrunk to fit
    // the bar: at full size three would overlap.
    for (int32_t i = 0; i < count; ++i)
        player->paddle->DrawPreview(screen, kFirstX + kStepX * i, y + 5, kPictureWidth, kPictureHeight);
    return true;
}
