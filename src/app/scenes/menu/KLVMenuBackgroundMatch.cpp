#include "app/scenes/menu/KLVMenuBackgroundMatch.h"

#include "app/KLVPlayer.h"
#include "board/controls/KLVAIPlayerControl.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/KLVBoardKinds.h"
#include "board/objects/KLVEntityBoardObject.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/render/ZQBackScreen2D.h"

bool PreparePaddle(KLVPlayer& player, int32_t colour)
{
    if (!player.paddle) {
        if (ZQEntityManager* manager = ZQEntityManager::Instance())
            player.paddle = ZQEntityAs<KLVEntityPaddleBase>(
                manager->CreateInstance("KLVSpritePaddle", "defaultpaddle", KLVKindPaddle));
    }
    player.colour = colour;
    if (player.paddle)
        player.paddle->SetColour(uint32_t(colour));
    return player.paddle != nullptr;
}

KLVMenuBackgroundMatch::KLVMenuBackgroundMatch() = default;

KLVMenuBackgroundMatch::~KLVMenuBackgroundMatch()
{
    if (game)
        game->EndGame();
}

namespace {

// The computer player's record without its paddle, control or match.
std::unique_ptr<KLVPlayer> CopyComputerPlayer(const KLVPlayer& from)
{
    auto copy = std::make_unique<KLVPlayer>();
    copy->name = from.name;
    copy->playerId = from.playerId;
    copy->difficulty = from.difficulty;
    copy->computer = from.computer;
    copy->ai = from.ai;
    return copy;
}

} // namespace

bool KLVMenuBackgroundMatch::Start(KLVPlayer* blueSource, KLVPlayer* redSource, const std::string& boardsetPath,
                                   bool sound, ZQBackScreen2D* target, bool attract)
{
    if (game || !blueSource || !redSource || !target || blueSource == redSource)
        return false;
    std::unique_ptr<KLVPlayer> blue = CopyComputerPlayer(*blueSource), red = CopyComputerPlayer(*redSource);
    auto match = std::make_unique<KLVGameInstance>();
    match->backScreen = target;
    // Blue plays at the bottom (side 1) and is the first player.
    for (KLVPlayer* player : {blue.get(), red.get()}) {
        const int32_t colour = player == blue.get() ? 1 : 0;
        if (!PreparePaddle(*player, colour))
            return false;
        player->SetControl(std::make_unique<KLVAIPlayerControl>(player));
        match->SetPlayer(colour, player);
    }
    match->hostPlayer = blue.get();
    match->opponentPlayer = red.get();
    // A board set that does not load leaves no match: the menu keeps its
    // still background rather than a match without a board.
    if (!match->LoadBoardset(boardsetPath)) {
        match->EndGame();
        return false;
    }
    match->state = 2;
    match->localMatch = 1;
    match->soundOn = sound ? 1 : 0;
    match->Activate();
    if (ZQEntityManager* manager = ZQEntityManager::Instance()) {
        if (auto marker = ZQEntityAs<KLVEntityBoardObject>(
                manager->CreateInstance("KLVBoardObject", "ballexplosion", ZQFourCC("UNKN")))) {
            marker->x = 320.0f;
            marker->y = 240.0f;
            match->SpawnPowerUp(marker.get(), 0);
            match->SpawnPowerUp(marker.get(), 1);
        }
    }
    seats[0] = std::move(blue);
    seats[1] = std::move(red);
    game = std::move(match);
    surface = target;
    game->Update(kFirstUpdateMs);
    Draw(attract);
    return true;
}

void KLVMenuBackgroundMatch::Update(float elapsedMs)
{
    if (!game)
        return;
    game->Update(elapsedMs);
    if (game->levelOver || game->state != 2)
        game->state = 2, game->RestartLevel();
}

void KLVMenuBackgroundMatch::Draw(bool attract)
{
    if (!game || !surface)
        return;
    // Each draw clips to the bounding box of the dirty parts it meets, the
    // dimming over the whole surface to the box of them all: one box for the
    // frame, so that everything dimmed was drawn afresh and is dimmed once.
    if (surface->GetDirtyRects()->GetCount() > 1) {
        ZQRect all;
        for (const ZQRect& rect : *surface->GetDirtyRects())
            all.UnionRect(rect);
        surface->ResetDirtyRects();
        surface->AddDirtyRect(&all, false);
    }
    game->Draw(surface);
    if (attract)
        DrawBars(*surface);
    else
        Dim(*surface);
}

void KLVMenuBackgroundMatch::SetSound(bool on)
{
    if (game)
        game->soundOn = on ? 1 : 0;
}

void KLVMenuBackgroundMatch::Dim(ZQBackScreen2D& target)
{
    target.FillRectBlend(0, 0, 640, 480, &kDimming);
}

void KLVMenuBackgroundMatch::DrawBars(ZQBackScreen2D& target)
{
    static constexpr ZQColour kBlack{0, 0, 0, 255};
    target.FillRect(&kTopBar, &kBlack);
    target.FillRect(&kBottomBar, &kBlack);
}
