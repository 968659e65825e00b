// The in-game scene's phase machine up to the round's end: the intro's
// banners, the setup while the boards load, and play with its HUD texts,
// announcements and sirens.
#include "app/scenes/play/KLVEntityLocalGameScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/KLVGame.h"
#include "app/KLVPlayer.h"
#include "app/scenes/play/KLVEntitySiren.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/render/ZQScreen2D.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"
#include "gui/widgets/ZQWidgetProperty.h"

namespace {

// The fields run left, right, top, bottom in a 640 by 480 space. The narrower intro band spans y
// 120 to 360, which takes in the tops of both sliding names at y 140 and y 300.
constexpr ZQRect kWholeScreen{0, 640, 0, 480};
constexpr ZQRect kIntroBand{0, 640, 120, 360};

// Cuts toward zero, so -0.5 gives 0. The cast is defined only for values that fit an int32;
// callers here pass slide fractions of at most 1 times a few hundred pixels.
int32_t Trunc(float v) { return int32_t(v); }

// Without a game singleton the time reads as 0. The clock is unsigned, so an elapsed time taken by
// subtraction stays right when it wraps.
uint32_t Now()
{
    ZQGame* game = ZQGame::GetSingleton();
    return game ? game->gameTime : 0;
}

} // namespace

// ---- Phases ------------------------------------------------------------------------

void KLVEntityLocalGameScene::HideMatchElements()
{
    // The common starting point of the intro, setup, play and round-over phases: each hides
    // everything here and then shows what it needs. Elements that exist per colour sit next to
    // each other, so base + c picks the colour; power-up elements are interleaved as 2 * i + c.
    for (int32_t c = 0; c < 2; ++c) {
        SetText(KLVGE_ScoreTxt + c, "");
        Show(KLVGE_ScoreTxt + c, false);
        for (int32_t i = 0; i < KLVEntityLocalGameSceneType::kPowerUps; ++i) {
            if (ZQEntity2DGUIElement* bar = Element(KLVGE_PowerUpBar + 2 * i + c)) {
                // The bar gets its true fraction even while hidden, so it is already right when
                // EnterPlay shows it. With no game the meter counts as 0, and the clamp keeps the
                // fraction within 0 to 1.
                const float left = game ? game->meters[c].begin()[i] : 0.0f;
                bar->SetFloatProperty(GuiProp_ProgressFraction, std::clamp(left / kPowerUpMs[i], 0.0f, 1.0f));
                bar->SetVisible(false);
            }
            Show(KLVGE_PowerUpIcon + 2 * i + c, false);
        }
        for (int32_t k : {KLVGE_InfoBar, KLVGE_HUD, KLVGE_NameTxt, KLVGE_PingTxt, KLVGE_LivesTxt})
            Show(k + c, false);
        SetText(KLVGE_LivesTxt + c, "");
        SetText(KLVGE_BannerNameTxt + c, "", 2);
        Show(KLVGE_BannerNameTxt + c, false);
        SetText(KLVGE_ScoringNameTxt + c, "", 3);
        Show(KLVGE_ScoringNameTxt + c, false);
        SetText(KLVGE_AnnouncementTxt + c, "", 3);
        Show(KLVGE_AnnouncementTxt + c, false);
        Show(KLVGE_AnnouncementBanner + c, false);
    }
    for (int32_t k = KLVGE_BottomLeftSiren; k <= KLVGE_TopRightSiren; ++k)
        Show(k, false);
    // The block is 5 rows of 3 elements, the multiplier line, 2 set totals and their title: 15 + 1
    // + 2 + 1 = 19. Another tally element needs this count raised, or it stays on screen into the
    // next phase.
    for (int32_t k = KLVGE_FirstTally; k < KLVGE_FirstTally + 19; ++k)
        Show(k, false);
    if (ZQEntity2DGUIElement* status = Element(KLVGE_InitStatusTxt)) {
        SetText(KLVGE_InitStatusTxt, "", 3);
        status->colour = ZQColour{};
        // A pulse of 0 stops the pulsing that ThinkSetup may have left running while boards
        // loaded.
        status->StartPulse(0.0f);
        status->SetVisible(false);
    }
    SetText(KLVGE_InitTipTxt, kDefaultTip, 3);
    Show(KLVGE_InitTipTxt, false);
    for (int32_t k = KLVGE_Trophy; k <= KLVGE_YoYoButton; ++k)
        Show(k, false);
}

// The enter handler runs while phase still holds the old value, and phase is written last. A
// SetPhase made inside an enter handler would therefore be overwritten on return. Without a game
// nothing changes, which the handlers rely on because they use game unchecked.
void KLVEntityLocalGameScene::SetPhase(int32_t next)
{
    if (!game)
        return;
    switch (next) {
    case kIntro: EnterIntro(); break;
    case kSetup: EnterSetup(); break;
    case kPlay: EnterPlay(); break;
    case kRoundOver: EnterRoundOver(); break;
    // The four rows share one handler, which must be told the row because phase has not moved yet.
    case kBricksRow:
    case kGoalsRow:
    case kBlockingRow:
    case kLastBrickRow: EnterRow(next); break;
    case kVerdict: EnterVerdict(); break;
    default: break;
    }
    phase = next;
}

void KLVEntityLocalGameScene::EnterIntro()
{
    HideMatchElements();
    SnapshotBoard();
    // The slide runs from 0 to 1, starting at half a slide per second; ThinkIntro adds the
    // acceleration.
    bannerPosition = 0.0f;
    bannerSpeed = 0.5f;
    verdict = 0;
    // -1 means the intro sound has not been started, and ThinkIntro starts it on that condition.
    introVoice = -1;
    for (int32_t c = 0; c < 2; ++c) {
        // The index c is a banner place, not a colour: BannerColour says whose name goes on the
        // upper and lower banner.
        SetText(KLVGE_BannerNameTxt + c, game->PlayerOf(BannerColour(c))->name, c == 0 ? 2 : 1);
        Show(KLVGE_BannerNameTxt + c, true);
    }
    ShowCursor(true);
    MarkDirty(kWholeScreen);
}

void KLVEntityLocalGameScene::EnterSetup()
{
    HideMatchElements();
    SnapshotBoard();
    bannerPosition = 1.0f;
    bannerSpeed = 0.5f;
    waitTime = 0.0f;
    verdict = 0;
    // Begins the load that ThinkSetup polls each frame; the heading and the start of play wait for
    // it.
    game->StartBoardsetLoading();
    SetText(KLVGE_InitStatusTxt, "", 3);
    Show(KLVGE_InitStatusTxt, true);
    KLVGame* owner = KLVGame::GetSingleton();
    // The tip may be null, and PlaceTip then hides the tip text.
    tip = owner ? owner->NextTip() : nullptr;
    PlaceTip();
    SetText(KLVGE_BannerNameTxt, game->PlayerOf(BannerColour(0))->name, 2);
    SetText(KLVGE_BannerNameTxt + 1, game->PlayerOf(BannerColour(1))->name, 1);
    // These are the end points of the intro's slide, 550 - 120 = 430 and 760 - 550 = 210, so the
    // names don't jump when the setup takes over. They must change together with the formulas in
    // ThinkIntro.
    MoveElement(KLVGE_BannerNameTxt, 430, 140);
    MoveElement(KLVGE_BannerNameTxt + 1, 210, 300);
    Show(KLVGE_BannerNameTxt, true);
    Show(KLVGE_BannerNameTxt + 1, true);
    // An empty heading is the signal for ThinkSetup to build it once loading is done.
    roundText.clear();
}

void KLVEntityLocalGameScene::PlaceTip()
{
    ZQEntity2DGUIElement* text = Element(KLVGE_InitTipTxt);
    if (!text)
        return;
    if (!tip) {
        text->SetVisible(false);
        return;
    }
    text->SetVisible(true);
    text->SetStringProperty(GuiProp_TextSet, tip->text);
    // A think of zero time lets the element lay out the new text before its height is read; the
    // vertical centring below depends on that height.
    text->Think(0.0f);
    int32_t h = 0;
    text->GetIntProperty(GuiProp_TextHeight, &h);
    auto* graphic = dynamic_cast<ZQEntity2DGUIElement*>(tip->entity.get());
    // A tip without a graphic, or with one that has no width yet, falls through to text centred on
    // the screen.
    if (graphic && graphic->width > 0) {
        graphic->SetVisible(true);
        // The graphic is centred on (120, 420) and the text starts 20 pixels past its right edge.
        // A graphic 100 wide covers x 70 to 170, and the text begins at 190.
        graphic->SetPosition({120 - graphic->width / 2, 420 - graphic->height / 2});
        text->SetIntProperty(GuiProp_Justify, 1);
        text->SetPosition({graphic->width / 2 + 140, 420 - h / 2});
    } else {
        text->SetIntProperty(GuiProp_Justify, 3);
        text->SetPosition({320, 420 - h / 2});
    }
}

void KLVEntityLocalGameScene::EnterPlay()
{
    verdict = 0;
    // Dropped on leaving the setup, where ThinkSetup would otherwise keep animating the tip's
    // graphic.
    tip = nullptr;
    HideMatchElements();
    ShowCursor(false);
    // The first three levels each bring a tip: level 0 asks for tip 0, level 1 for tip 11 and
    // level 2 for tip 15. Later levels ask for none.
    if (KLVGame* owner = KLVGame::GetSingleton())
        if (game->levelIndex >= 0 && game->levelIndex <= 2)
            owner->ShowTutorialTip(this, game->levelIndex == 0 ? 0 : game->levelIndex == 1 ? 11 : 15);
    for (int32_t c = 0; c < 2; ++c) {
        const KLVPlayer* player = game->PlayerOf(uint32_t(c));
        for (int32_t i = 0; i < KLVEntityLocalGameSceneType::kPowerUps; ++i) {
            Show(KLVGE_PowerUpBar + 2 * i + c, true);
            Show(KLVGE_PowerUpIcon + 2 * i + c, true);
        }
        if (ZQEntity2DGUIElement* bar = Element(KLVGE_InfoBar + c)) {
            bar->SetVisible(true);
            bar->SetAlpha(kInfoBarAlpha);
        }
        Show(KLVGE_HUD + c, true);
        Show(KLVGE_ScoreTxt + c, true);
        Show(KLVGE_NameTxt + c, true);
        Show(KLVGE_PingTxt + c, player->HasNetworkControl());
        // Lives are shown for a player at this machine, the same test UpdateHudTexts uses before
        // writing the number.
        Show(KLVGE_LivesTxt + c, player->HasLocalControl());
        Show(KLVGE_AnnouncementTxt + c, true);
        Show(KLVGE_AnnouncementBanner + c, true);
        // Parks the banner one banner slide to the left, the place UpdateAnnouncement gives it at
        // slide 0. The slide is reset to 0 below to match; if the two disagreed, the first
        // movement would jump.
        MoveElement(KLVGE_AnnouncementBanner + c, -480, 0);
    }
    MarkDirty(kWholeScreen);
    announcementSlide = 0.0f;
    game->ShowGameMessage("Left-Click to Release Ball", 5000.0f);
}

// ---- Think -------------------------------------------------------------------------

bool KLVEntityLocalGameScene::Think(float elapsedMs)
{
    if (!game)
        return ZQEntity2DScene::Think(elapsedMs);
    // While a modal is up no phase handler runs, so timers and counts stand still. A networked
    // match is still updated, since the other side does not stop for a local dialog.
    if (modal) {
        if (ZQEntity2DGUIElement* trophy = Element(KLVGE_Trophy))
            trophy->Think(elapsedMs);
        if (game->isNetworked)
            game->Update(elapsedMs);
        return ZQEntity2DScene::Think(elapsedMs);
    }
    // Hidden anew each frame before the phase runs, so whatever wants the icon visible has to show
    // it again later in the frame.
    Show(KLVGE_SlowIcon, false);
    // The phase is read once per frame. A handler that calls SetPhase runs the enter code at once,
    // but the new phase's own think waits until the next frame.
    switch (phase) {
    case kIntro: ThinkIntro(elapsedMs); break;
    case kSetup: ThinkSetup(elapsedMs); break;
    case kPlay: ThinkPlay(elapsedMs); break;
    case kRoundOver: ThinkRoundOver(elapsedMs); break;
    case kBricksRow:
    case kGoalsRow:
    case kBlockingRow:
    case kLastBrickRow: ThinkRow(elapsedMs); break;
    case kVerdict: ThinkVerdict(elapsedMs); break;
    default: break;
    }
    UpdateChatIcon(elapsedMs);
    // Comes after the phase handler so that the pitch follows the counts of this frame.
    UpdateTallyPitch();
    return ZQEntity2DScene::Think(elapsedMs);
}

void KLVEntityLocalGameScene::ThinkIntro(float elapsedMs)
{
    // The position moves by the old speed before the speed grows. With short frames the slide
    // follows 0.5t + 2.5t², which reaches 1 after about 0.54 seconds.
    bannerPosition += bannerSpeed * elapsedMs / 1000.0f;
    bannerSpeed += 5.0f * elapsedMs / 1000.0f;
    MarkDirty(kIntroBand);
    if (bannerPosition <= 1.0f) {
        // Waits for a frame in which time has passed. If the start returns -1, the next frame
        // tries again.
        if (elapsedMs > 0.0f && introVoice == -1 && game->soundOn)
            introVoice = PlaySoundEffect(GameSound(KLVSound_BannerIntro), 320.0f, 1.0f, 1.0f, false);
        // The upper name runs right from x -120 and the lower one left from 760. Halfway, 550 *
        // 0.5 = 275 puts them at 155 and 485.
        MoveElement(KLVGE_BannerNameTxt, Trunc(550.0f * bannerPosition) - 120, 140);
        MoveElement(KLVGE_BannerNameTxt + 1, 760 - Trunc(550.0f * bannerPosition), 300);
        return;
    }
    bannerPosition = 1.0f;
    SetPhase(kSetup);
}

void KLVEntityLocalGameScene::ThinkSetup(float elapsedMs)
{
    // The loader's levels join the board set here, on the main thread.
    if (roundText.empty() && game->PollBoardsetLoading())
        BuildRoundText();
    if (tip)
        if (auto* graphic = dynamic_cast<ZQEntity2DGUIElement*>(tip->entity.get()))
            graphic->Think(elapsedMs);
    ZQEntity2DGUIElement* status = Element(KLVGE_InitStatusTxt);
    char text[160];
    if (game->state == ZQLobbyGame::kStarting) {
        // The seconds are counted from connectTime; the stage messages show them counting up, the
        // ready line turns them into a countdown from 3.
        const uint32_t n = StageSeconds(game->connectTime);
        static constexpr const char* kStages[] = {
            "DOWNLOADING HOST INFO ... PLEASE WAIT (%u)", "DOWNLOADING OPPONENT INFO ... PLEASE WAIT (%u)",
            "CONNECTING TO HOST ... PLEASE WAIT (%u)", "CONNECTING TO OPPONENT ... PLEASE WAIT (%u)",
            "LOADING BOARDS ... PLEASE WAIT (%u)"};
        // Guards the table index: steps 1 to 5 pick a message, and any other step shows the
        // heading with the countdown, so n = 1 displays 2.
        if (game->connectStep >= 1 && game->connectStep <= 5)
            std::snprintf(text, sizeof text, kStages[game->connectStep - 1], n);
        else
            std::snprintf(text, sizeof text, "%s\r\nREADY TO PLAY ... %d", roundText.c_str(), 3 - int32_t(n));
        SetText(KLVGE_InitStatusTxt, text);
        game->Update(elapsedMs);
    } else {
        // Outside the starting state, the match is updated here only on the networked referee.
        if (game->isNetworked && game->isReferee)
            game->Update(elapsedMs);
        // Polled again each frame even after the heading is built, so the call has to keep
        // answering true once loading has finished.
        if (!game->PollBoardsetLoading()) {
            SetText(KLVGE_InitStatusTxt, "LOADING BOARDS ...");
            if (status && !status->IsPulsing())
                status->StartPulse(500.0f);
            MarkDirty(kWholeScreen);
        } else if (game->resultsDone[0] == game->resultsDone[1]) {
            // Ends the loading pulse once, on the first frame that finds the boards ready.
            if (status && status->IsPulsing())
                status->StartPulse(0.0f);
            // A local match has no timer here; it stays on this text until something outside this
            // method moves the phase on.
            if (!game->isNetworked) {
                SetText(KLVGE_InitStatusTxt, roundText + "\r\nREADY TO PLAY ... CLICK TO START");
            } else if (game->levelStartCountdown > 0.0f) {
                // The frame that uses up the countdown still shows 0, and play starts on the next
                // one. From 3000, a 16 ms frame leaves 2984, shown as 2.
                game->levelStartCountdown -= elapsedMs;
                std::snprintf(text, sizeof text, "%s\r\nREADY TO PLAY ... %d", roundText.c_str(),
                              int32_t(std::max(game->levelStartCountdown, 0.0f) / 1000.0f));
                SetText(KLVGE_InitStatusTxt, text);
            } else {
                SetPhase(kPlay);
                // Returns before PlaceStatusText, because EnterPlay has just hidden the status
                // text.
                return;
            }
        } else {
            // Reached when one side's results are done and the other's are not. The wait is kept
            // in milliseconds and shown in whole seconds, so 2500 reads 2.
            waitTime += elapsedMs;
            std::snprintf(text, sizeof text, "WAITING FOR OPPONENT ... %d", int32_t(waitTime / 1000.0f));
            SetText(KLVGE_InitStatusTxt, text);
        }
    }
    PlaceStatusText();
}

void KLVEntityLocalGameScene::PlaceStatusText()
{
    ZQEntity2DGUIElement* status = Element(KLVGE_InitStatusTxt);
    if (!status)
        return;
    // Brings the layout up to date first, since the text may have changed its line count this
    // frame. A block 60 high is then put at y 210, centred on 240.
    status->Think(0.0f);
    int32_t h = 0;
    status->GetIntProperty(GuiProp_TextHeight, &h);
    MoveElement(KLVGE_InitStatusTxt, 320, 240 - h / 2);
}

void KLVEntityLocalGameScene::BuildRoundText()
{
    // Levels count from 0 inside and from 1 in the heading. The awards are passed as rounds won.
    roundText = RoundHeading(game->levelIndex + 1, game->board ? int32_t(game->board->layers.size()) : 0,
                             *game->PlayerOf(0), *game->PlayerOf(1), game->levelResults[0].award,
                             game->levelResults[1].award);
}

std::string KLVEntityLocalGameScene::RoundHeading(int32_t n, int32_t count, const KLVPlayer& red,
                                                  const KLVPlayer& blue, uint32_t redWon, uint32_t blueWon)
{
    char line[200];
    // Against the computer the heading stops here, before the awards are read, because there they
    // hold points instead of rounds.
    if (red.computer || blue.computer) {
        std::snprintf(line, sizeof line, "ROUND %d of %d\r\n", n, count);
        return line;
    }
    std::snprintf(line, sizeof line, "ROUND %d - BEST OF %d\r\n", n, count);
    std::string text = line;
    if (n <= 1)
        return text;
    // A tie counts as blue leading, which does no harm: the tied line names nobody.
    const bool blueLeads = redWon <= blueWon;
    const KLVPlayer& leader = blueLeads ? blue : red;
    // The last round is tested first, so it wins over a tie. With 5 rounds, count / 2 is 2: at 1
    // to 0 the leader merely leads, at 2 to 1 one more round settles the match.
    const uint32_t a = blueLeads ? blueWon : redWon, b = blueLeads ? redWon : blueWon;
    if (n == count)
        std::snprintf(line, sizeof line, "LAST ROUND. THIS ROUNDS DECIDES MATCH WINNER\r\n");
    else if (a == b)
        std::snprintf(line, sizeof line, "THE MATCH IS TIED AT %u ROUNDS EACH\r\n", a);
    else if (a < uint32_t(count / 2))
        std::snprintf(line, sizeof line, "%s LEADS %u ROUNDS TO %u\r\n", leader.name.c_str(), a, b);
    else
        std::snprintf(line, sizeof line, "%s ONLY NEEDS ONE MORE ROUND TO WIN THE MATCH\r\n", leader.name.c_str());
    return text + line;
}

// The HUD is written before the match update, so it shows the state the last frame left, while the
// announcement is read after it and appears at once. The end of the level returns before the
// sirens, which EnterRoundOver has just hidden.
void KLVEntityLocalGameScene::ThinkPlay(float elapsedMs)
{
    KeepMouseInBand();
    UpdateHudTexts();
    game->Update(elapsedMs);
    UpdateAnnouncement(elapsedMs);
    if (game->levelOver) {
        SetPhase(kRoundOver);
        return;
    }
    UpdateSirens();
}

// Keeps the pointer away from the screen edges, where further movement would be lost. Anything
// within x 40 to w - 40 and y 200 to 280 is left alone; otherwise y returns to 240, so (10, 250)
// becomes (40, 240).
void KLVEntityLocalGameScene::KeepMouseInBand()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    // A width of 80 or less would turn the clamp's limits around, which std::clamp does not allow,
    // so 640 stands in.
    const int32_t w = screen && screen->GetWidth() > 80 ? screen->GetWidth() : 640;
    const int32_t x = std::clamp(MousePosition.x, 40, w - 40);
    if (x == MousePosition.x && std::abs(MousePosition.y - 240) <= 40)
        return;
    MousePosition = {x, 240};
    if (screen)
        screen->SetCursorPos(&MousePosition);
}

void KLVEntityLocalGameScene::UpdateHudTexts()
{
    for (int32_t c = 0; c < 2; ++c) {
        const KLVPlayer* player = game->PlayerOf(uint32_t(c));
        // A colour's score is kept in two tallies, the host's and the opponent's, and the HUD
        // shows their sum.
        SetText(KLVGE_ScoreTxt + c, std::to_string(game->hostTally[c].score + game->opponentTally[c].score));
        if (player && player->HasLocalControl())
            SetText(KLVGE_LivesTxt + c, LivesText(game->lives[c]));
        Show(KLVGE_PingTxt + c, false);
        for (int32_t i = 0; i < KLVEntityLocalGameSceneType::kPowerUps; ++i)
            if (ZQEntity2DGUIElement* bar = Element(KLVGE_PowerUpBar + 2 * i + c))
                bar->SetFloatProperty(GuiProp_ProgressFraction,
                                      std::clamp(game->meters[c].begin()[i] / kPowerUpMs[i], 0.0f, 1.0f));
    }
}

void KLVEntityLocalGameScene::UpdateAnnouncement(float elapsedMs)
{
    // When the banner text empties, the elements keep the old words so that they can slide out
    // with the banner instead of vanishing first.
    if (game->bannerText != announcement) {
        announcement = game->bannerText;
        if (!announcement.empty())
            for (int32_t c = 0; c < 2; ++c)
                SetText(KLVGE_AnnouncementTxt + c, announcement);
    }
    // Three slides a second, so a full slide takes a third of a second and a 16 ms frame moves
    // 0.048 of it.
    const float step = 3.0f * elapsedMs / 1000.0f;
    const float target = announcement.empty() ? 0.0f : 1.0f;
    const float slid = target > announcementSlide ? std::min(announcementSlide + step, 1.0f)
                                                  : std::max(announcementSlide - step, 0.0f);
    // The min and max above land exactly on 0 or 1, so this equality holds at rest and nothing is
    // moved.
    if (slid == announcementSlide)
        return;
    announcementSlide = slid;
    // The text runs 240 pixels ahead of its banner. At slide 1 they stand at x 240 and 0, at slide
    // 0.5 at 0 and -240.
    const int32_t offset = Trunc(480.0f * slid);
    MoveElement(KLVGE_AnnouncementTxt, offset - 240, 2);
    MoveElement(KLVGE_AnnouncementTxt + 1, offset - 240, 467);
    MoveElement(KLVGE_AnnouncementBanner, offset - 480, 0);
    MoveElement(KLVGE_AnnouncementBanner + 1, offset - 480, 465);
}

void KLVEntityLocalGameScene::UpdateSirens()
{
    const uint32_t now = Now();
    UpdateSirenPair(KLVGE_TopLeftSiren, KLVGE_BottomLeftSiren, now);
    UpdateSirenPair(KLVGE_TopRightSiren, KLVGE_BottomRightSiren, now);
    // Cleared after both pairs have been updated. Each flag is read for the left and the right
    // siren, so clearing it sooner would leave the right ones dark.
    game->goalAgainst[0] = game->goalAgainst[1] = 0;
}

void KLVEntityLocalGameScene::UpdateSirenPair(int32_t topIndex, int32_t bottomIndex, uint32_t now)
{
    // The colour on side 0 has the top of the screen, and topColour ^ 1 gives the other colour for
    // the bottom.
    const int32_t topColour = SideOf(0) == 0 ? 0 : 1;
    for (const bool top : {true, false}) {
        ZQEntity2DGUIElement* siren = Element(top ? topIndex : bottomIndex);
        uint32_t& since = top ? topSirenTime : bottomSirenTime;
        if (!siren)
            continue;
        // A new goal restarts both the fade-in and the hold time. Without one, the siren fades out
        // once it has been held long enough, is past half brightness and is not already fading; a
        // negative fadeRate marks a fade-out under way, which would otherwise be restarted every
        // frame.
        if (game->goalAgainst[top ? topColour : topColour ^ 1]) {
            siren->FadeIn(kSirenFadeMs);
            since = now;
        } else if (siren->IsVisible() && float(now - since) > kSirenHoldMs && siren->GetAlpha() > 127 &&
                   siren->fadeRate >= 0.0f) {
            siren->FadeOut(kSirenFadeMs);
        }
    }
}
