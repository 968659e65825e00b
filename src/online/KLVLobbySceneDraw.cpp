// What the lobby screen draws itself, over its elements: the header icons,
// the news delete buttons, the selected player's logo and flags, the
// selected game's logos and power-ups, and the spectate views.
#include "online/KLVEntityLobbyScene.h"

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "engine/render/ZQImageSurface.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQWidgetProperty.h"
#include "lobby/room/ZQLobby.h"
#include "lobby/room/ZQLobbyPlayer.h"
#include "lobby/service/KLVLobbyCallback.h"

namespace {

constexpr int32_t kIconY = 14;
constexpr int32_t kChatInRoom = 104;

// A missing screen or image is skipped quietly, so callers may pass an image entry that was not
// loaded.
void DrawImage(ZQScreen2D* screen, const ZQImageEntry* image, int32_t x, int32_t y)
{
    if (screen && image)
        screen->Blit(image->handle, x, y, 0, 0, image->width, image->height, true);
}

// Image i of a list, keyed; false (nothing drawn) when the list does not
// hold it.
bool DrawListImage(ZQScreen2D* screen, const ZQImageListEntry* list, int32_t index, int32_t x, int32_t y)
{
    // The index is checked against both the stated count and the handles actually held, as the two
    // are separate values.
    if (!screen || !list || index < 0 || index >= list->count || size_t(index) >= list->handles.size())
        return false;
    // The image's size is taken from its surface, so the blit covers the whole image without a
    // size from the caller.
    ZQImageSurface* surface = nullptr;
    if (!screen->GetImage(list->handles[size_t(index)], &surface) || !surface)
        return false;
    return screen->Blit(list->handles[size_t(index)], x, y, 0, 0, int32_t(surface->Width()),
                        int32_t(surface->Height()), true);
}

void DrawLogo(const KLVPlayer* player, int32_t x, int32_t y, int32_t size)
{
    if (const KLVGame* game = KLVGame::GetSingleton(); game && player)
        game->DrawLogo(player->logoId, x, y, size, size);
}

} // namespace

bool KLVEntityLobbyScene::DrawOverlay()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    // The header icons belong to every tab and are drawn before the tab's own marks. The base
    // scene's overlay comes after both.
    DrawHeaderIcons(screen);
    switch (currentTab) {
    case LobbyTab_News: DrawNewsButtons(screen); break;
    case LobbyTab_Players: DrawPlayerFlags(screen); break;
    case LobbyTab_Games:
        DrawSpectatePreview();
        DrawGameMarks(screen);
        break;
    case LobbyTab_FullView: DrawFullView(); break;
    default: break;
    }
    return ZQEntity2DScene::DrawOverlay();
}

void KLVEntityLobbyScene::DrawHeaderIcons(ZQScreen2D* screen) const
{
    const auto& images = LobbyType()->images;
    const ZQImageEntry* connected = images[KLVLI_ConnectedIcon];
    const ZQImageEntry* disconnected = images[KLVLI_DisconnectedIcon];
    const ZQImageEntry* chatRoom = images[KLVLI_ChatRoomIcon];
    // The disconnected icon is not required here, since DrawImage skips a missing one.
    if (!connected || !chatRoom)
        return;
    KLVLobbyCallback* lobby = Lobby();
    const bool room = Room() != nullptr;
    // The room's host counts as linked without a client connection; anybody else needs a live one.
    const bool linked = room && lobby && (HostsRoom() || lobby->IsClientConnected(lobby->serverLink));
    DrawImage(screen, linked ? connected : disconnected, 283, kIconY);
    // The player's icon sits at 604 until the chat-room icon takes that place, which moves it 26
    // pixels left to 578.
    int32_t playerX = 604;
    if (lobby && lobby->chatState.GetState() == kChatInRoom) {
        DrawImage(screen, chatRoom, 604, kIconY);
        playerX = 578;
    }
    DrawImage(screen, room && LocalPlayerOnline() ? connected : disconnected, playerX, kIconY);
}

void KLVEntityLobbyScene::DrawNewsButtons(ZQScreen2D* screen) const
{
    const ZQImageEntry* button = LobbyType()->images[KLVLI_DeleteNewsBtn];
    ZQEntity2DGUIElement* list = Element(KLVLS_NewsList);
    auto* data = dynamic_cast<ZQEntity2DGUIDataProperties*>(list);
    // The cast gives null for a null list too, so testing data also covers the list used below.
    if (!button || !data || !LocalPlayer())
        return;
    int32_t first = 0, rows = 0, count = 0;
    list->GetIntProperty(GuiProp_ListFirstVisible, &first);
    list->GetIntProperty(GuiProp_ListHeight, &rows);
    list->GetIntProperty(GuiProp_ListItemCount, &count);
    // Stops at the last visible row or the last line, whichever comes first. With first 5 and
    // count 8, only rows 0 to 2 are looked at.
    for (int32_t r = 0; r < rows && first + r < count; ++r) {
        // The variable goes in as the line's index and comes back as the line's data. Row 3 gets
        // its button at y 137, and OnDeleteNewsClick has to test the same 11-pixel steps.
        intptr_t item = first + r;
        // Subject lines carry their item; the other lines carry nothing.
        if (data->GetDataProperty(GuiProp_ListDataAt, &item) && item != 0)
            DrawImage(screen, button, 13, 104 + 11 * r);
    }
}

void KLVEntityLobbyScene::DrawPlayerFlags(ZQScreen2D* screen) const
{
    const KLVGame* game = KLVGame::GetSingleton();
    const auto* player = dynamic_cast<const KLVPlayer*>(SelectedPlayer());
    // Without any logos the flags are left out as well, not just the logo.
    if (!game || game->CountLogos(true) == 0 || !player)
        return;
    DrawLogo(player, 335, 105, 64);
    const auto& images = LobbyType()->images;
    int32_t x = 406;
    // Each flag drawn moves the next one 18 pixels right, so there are no gaps. An administrator
    // who is also a friend gets flags at 406 and 424, and the mute mark at 442.
    const auto flag = [&](int32_t image) {
        DrawImage(screen, images[size_t(image)], x, 110);
        x += 18;
    };
    if (player->permissions & ZQLobbyPlayer::kAdministrator)
        flag(KLVLI_Admin);
    // One's own record is no friend of one's own, whatever its bit says.
    if ((player->permissions & ZQLobbyPlayer::kFriend) && player != LocalPlayer())
        flag(KLVLI_Friend);
    flag(player->permissions & ZQLobbyPlayer::kMuted ? KLVLI_Mute : KLVLI_Unmute);
}

void KLVEntityLobbyScene::DrawGameMarks(ZQScreen2D* screen) const
{
    const KLVGameInstance* game = SelectedGame();
    if (!game)
        return;
    if (game->state != ZQLobbyGame::kWaiting) {
        const KLVPlayer* red = game->PlayerOf(0);
        const KLVPlayer* blue = game->PlayerOf(1);
        // Playing, the bottom side's player takes the lower row.
        const bool bySide = !MatchOver(*game) && red && blue;
        const auto row = [&](const KLVPlayer* player, int32_t slot) {
            const bool lower = bySide ? player->side != 0 : slot == 1;
            return lower ? 389 : 366;
        };
        if (red)
            DrawLogo(red, 332, row(red, 0), 20);
        if (blue)
            DrawLogo(blue, 332, row(blue, 1), 20);
        // Power-up icons are for waiting games only; otherwise the logos take their place.
        return;
    }
    const ZQImageListEntry* icons = LobbyType()->powerupImages;
    if (!icons)
        return;
    // Counts the icons drawn, not the bits tested. With bits 0 and 3 set they land at x 338 and
    // 356, and a bit whose image is missing leaves no gap.
    int32_t k = 0;
    for (int32_t bit = 0; bit < 10; ++bit)
        if ((game->enabledPowerUps & (1u << bit)) && DrawListImage(screen, icons, bit, 338 + 18 * k, 393))
            ++k;
}
