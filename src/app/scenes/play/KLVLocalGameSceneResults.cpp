// The round's end on the darkened board: the four rows counted up for each
// colour into the round total, the set totals, the free life, the verdict,
// and the result bars and logos behind the two columns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "app/scenes/KLVSceneTools.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/effects/EffectsLayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/text/ZQEntity2DGUIText.h"
#include "gui/widgets/ZQEntity2DGUIElement.h"
#include "gui/widgets/ZQGuiProperty.h"

namespace {

constexpr ZQRect kWholeScreen{0, 640, 0, 480};
// Rows: bricks, goals, blocking, last brick, then the round total.
constexpr int32_t kRowY[5] = {210, 245, 280, 315, 365};
// Indexed by the same row number as kRowY, so the two tables must keep the same order.
constexpr const char* kRowTitles[5] = {"Bricks Destroyed", "Goals Scored", "Blocking Bonus", "Last Brick Bonus",
                                       "Round Total"};
// The total is not counted by a phase of its own: the four rows before it write its values as they
// advance.
constexpr int32_t kTotalRow = 4;
constexpr int32_t kScoringNameY = 165;
constexpr int32_t kSetY = 440;
// Each row's step sound is 0.05 higher than the one before, and the totals' 1.2 below continues
// the climb.
constexpr float kStepPitch[KLVEntityLocalGameScene::kRows] = {1.0f, 1.05f, 1.1f, 1.15f};
constexpr float kTotalsStepPitch = 1.2f;
constexpr float kLogoHalfTurn = 3.14159f;
constexpr float kVerdictFadeMs = 250.0f;
constexpr int32_t kVerdictX = 147;
constexpr int32_t kVerdictMiddle = 110;
constexpr int32_t kVerdictDefaultHeight = 160;
constexpr int32_t kPlateInset = 20;  // the plate's rim and a margin, each side
constexpr int32_t kPlateWidth = 272;
constexpr int32_t kPlateHeight = 190;
constexpr int32_t kDimTitleAlpha = 128;
// A full bar rises 400 pixels from this line, so its top is at y 62.
constexpr int32_t kBarBase = 462;
constexpr int32_t kBarRange = 400;
constexpr int32_t kLogoSize = 64;
constexpr int32_t kLogoY = 90;
// Negative y is upward: the free life drifts right and climbs until it passes kFreeLifeGone above
// the screen.
constexpr float kFreeLifeSpeed[2] = {40.0f, -90.0f};  // px a second
constexpr float kFreeLifeGone = -50.0f;
constexpr float kLifeStep = 10000.0f;

// The tally block holds three elements per row: the value of colour 0, the value of colour 1 and
// the title. Row 2, colour 1 is offset 7. The rows fill offsets 0 to 14, the multiplier is 15, the
// set totals 16 and 17, their title 18; HideMatchElements counts on these 19.
int32_t ValueElement(int32_t row, int32_t colour) { return KLVGE_FirstTally + 3 * row + colour; }
int32_t TitleElement(int32_t row) { return KLVGE_FirstTally + 3 * row + 2; }
constexpr int32_t kDifficultyMultTxt = KLVGE_FirstTally + 15;
int32_t SetTotalElement(int32_t colour) { return KLVGE_FirstTally + 16 + colour; }
constexpr int32_t kSetTotalTitleTxt = KLVGE_FirstTally + 18;

// Goes through 64 bits, so a value above the signed range is held at 2147483647 instead of turning
// negative.
int32_t Hold(uint32_t value) { return KLVEntityLocalGameScene::HoldToS32(int64_t(value)); }

// What the winner's set total rises by against the computer: the round
// total times the multiplier, as the match awarded it.
int64_t EarnedPoints(uint32_t roundTotal, float multiplier)
{
    const float points = float(roundTotal) * multiplier;
    // Written as a negated comparison so that a product that is not a number also gives 0, along
    // with zero and negative ones.
    if (!(points > 0.0f))
        return 0;
    // The cap comes before the cast, because converting a float beyond the uint32 range is
    // undefined. Fractions are cut: 1001 times 1.25 is 1251.25 and earns 1251.
    return points >= 4294967295.0f ? int64_t(4294967295u) : int64_t(uint32_t(points));
}

}  // namespace

// ---- Counting --------------------------------------------------------------------

int32_t KLVEntityLocalGameScene::HoldToS32(int64_t value)
{
    // Clamps while still in 64 bits; narrowing first would already have lost the value.
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int32_t KLVEntityLocalGameScene::CountToward(int32_t shown, int32_t target, float elapsedMs)
{
    if (shown == target)
        return shown;
    // The rate hangs on the target, not on what is left, so the count runs evenly. A target of
    // 5000 counts 2500 a second and takes two seconds from 0; a target of 100 uses the floor of
    // 400 and takes a quarter of a second.
    const double rate = std::max(double(target) * 0.5, 400.0);
    // At 2500 a second a 16 ms frame gives 40 points. The cap of 1.0e10 below is beyond any int32
    // distance and keeps the cast to int64 in range after a very long frame.
    const double points = rate * double(elapsedMs) / 1000.0;
    // At least a point a frame, so that a row always arrives.
    const int64_t step = points >= 1.0 ? int64_t(std::min(points, 1.0e10)) : 1;
    // Adds in 64 bits and then stops at the target, so the sum can neither overflow nor overshoot.
    // The line after it does the same for a count that runs down.
    if (shown < target)
        return int32_t(std::min<int64_t>(int64_t(shown) + step, target));
    return int32_t(std::max<int64_t>(int64_t(shown) - step, target));
}

float KLVEntityLocalGameScene::TallyProgress(int32_t shown, int32_t final)
{
    // A round total of 0 counts as no progress, which also avoids dividing by zero.
    if (final <= 0)
        return 0.0f;
    return std::clamp(float(shown) / float(final), 0.0f, 1.0f);
}

int32_t KLVEntityLocalGameScene::BarTop(int32_t shown, int32_t maximum)
{
    if (maximum <= 0)
        return kBarBase;
    // Values outside 0 to the maximum are held at the ends, and the 64-bit type keeps the product
    // with the range from overflowing. 500 of 2000 gives 462 - 100 = 362.
    const int64_t part = std::clamp<int64_t>(shown, 0, maximum);
    return kBarBase - int32_t(part * kBarRange / maximum);
}

int64_t KLVEntityLocalGameScene::NextLifeAt(double matchTotal, double step)
{
    // A step of 0 would make fmod return not-a-number, so unusable input is turned away first. -1
    // means there is no threshold, and AwardFreeLife tests for it.
    if (!std::isfinite(step) || !(step > 0.0) || !std::isfinite(matchTotal))
        return -1;
    // The result lies above the total even when the total is itself a threshold: with a step of
    // 10000, both 23000 and 20000 give 30000.
    const double next = matchTotal - std::fmod(matchTotal, step) + step;
    if (!(next > 0.0))
        return 0;
    return next >= 4294967295.0 ? int64_t(4294967295u) : int64_t(next);
}

// ---- Helpers ---------------------------------------------------------------------

int32_t KLVEntityLocalGameScene::ColumnX(int32_t colour) const { return SideOf(colour) == 1 ? 340 : 480; }

int32_t KLVEntityLocalGameScene::RoundWinner() const
{
    // A tie goes to colour 0. The tally, the free life and the verdict all take the winner from
    // here, so they agree on it.
    return game->levelResults[1].score > game->levelResults[0].score ? 1 : 0;
}

bool KLVEntityLocalGameScene::ComputerPlays() const
{
    return game->PlayerOf(0)->HasComputerControl() || game->PlayerOf(1)->HasComputerControl();
}

bool KLVEntityLocalGameScene::OnTutorial() const { return game->boardsetId == kTutorialBoardset; }

int32_t KLVEntityLocalGameScene::BoardCount() const
{
    // Without a board the count is 0, and DecideVerdict then treats any level index from -1 up as
    // the last board.
    return game->board ? int32_t(game->board->layers.size()) : 0;
}

int32_t KLVEntityLocalGameScene::PlayTallySound(int32_t key, float pitch, bool loop)
{
    // -1 is also what tallyVoice holds when nothing is playing, so with the sound off the stop and
    // pitch methods simply do nothing.
    if (!game->soundOn)
        return -1;
    return PlaySoundEffect(GameSound(key), 320.0f, pitch, 1.0f, loop);
}

void KLVEntityLocalGameScene::StopTallyVoice()
{
    // May be called at any time: with no voice it returns at once, which lets each phase change
    // stop the counting sound without asking whether it runs.
    if (tallyVoice == -1)
        return;
    if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
        sounds->DestroyVoice(tallyVoice);
    tallyVoice = -1;
}

void KLVEntityLocalGameScene::UpdateTallyPitch()
{
    if (tallyVoice == -1)
        return;
    ZQSoundManager* sounds = ZQSoundManager::GetSingleton();
    if (!sounds)
        return;
    // Follows whichever colour is further along its own round total. At 600 of 1200 the progress
    // is 0.5 and the frequency 1.25; a finished count reaches 1.5.
    const float progress = std::max(TallyProgress(tally[0][kBoardShown], tally[0][kBoardFinal]),
                                    TallyProgress(tally[1][kBoardShown], tally[1][kBoardFinal]));
    sounds->SetVoiceFrequency(tallyVoice, 1.0f + 0.5f * progress);
}

void KLVEntityLocalGameScene::SetTitleHighlight(int32_t element, bool on)
{
    ZQEntity2DGUIElement* title = Element(element);
    if (!title)
        return;
    // Yellow: full red and green, no blue; all four 0 is the plain text.
    title->SetIntProperty(GuiProp_ColourAlpha, on ? 255 : 0);
    title->SetIntProperty(GuiProp_ColourRed, on ? 255 : 0);
    title->SetIntProperty(GuiProp_ColourGreen, on ? 255 : 0);
    title->SetIntProperty(GuiProp_ColourBlue, 0);
    // The colour properties are set one by one, so the element is marked for redrawing once they
    // are all in place.
    title->Invalidate();
}

// ---- Phase 4, the round is over -----------------------------------------------------

void KLVEntityLocalGameScene::EnterRoundOver()
{
    // Clears the play HUD before the board is captured and before the tally elements are filled
    // and shown below.
    HideMatchElements();
    // A bolt or flame of the last moments would stand bright across the
    // darkened board, under the tally and the verdict: the board is kept
    // without them, as the next round starts without them too.
    if (game->effects)
        game->effects->Clear();
    SnapshotBoard();
    if (ZQSoundManager* sounds = ZQSoundManager::GetSingleton())
        sounds->FadeOutAllVoices(1000.0f);
    MarkDirty(kWholeScreen);
    phaseTimer = kRoundOverMs;
    // No verdict stands until EnterVerdict decides one, whatever the last round left here.
    verdict = kNoVerdict;
    for (int32_t k = KLVGE_BottomLeftSiren; k <= KLVGE_TopRightSiren; ++k)
        if (ZQEntity2DGUIElement* siren = Element(k))
            siren->FadeOut(kSirenFadeMs);
    // So that the next board can end again.
    game->EnterResults();

    const bool computer = ComputerPlays();
    const int32_t winner = RoundWinner();
    for (int32_t c = 0; c < 2; ++c) {
        const ColourTally& results = game->levelResults[c];
        auto& t = tally[size_t(c)];
        // Slots come in pairs, the shown value in the even slot and its target in the following
        // odd one: 0 and 1 for bricks, up to 6 and 7 for the last brick. Zeroing them makes each
        // row count up from 0.
        t.fill(0);
        t[1] = Hold(results.brickPoints);
        t[3] = Hold(results.goalPoints);
        t[5] = Hold(results.blockingBonus);
        t[7] = Hold(results.lastBrickBonus);
        // Taken from the match's score, not added up from the four rows. It sets the scale of the
        // bars and of the tally pitch.
        t[kBoardFinal] = Hold(results.score);
        t[kSetTarget] = Hold(results.award);
        // The winner's set total rises by what this round brought it: a
        // round won, or the points earned against the computer.
        const int64_t earned = computer ? EarnedPoints(results.score, results.factor) : 1;
        // The award already includes this round, so the start is worked backwards. A winner with 3
        // rounds starts at 2; one with 12000 points who earned 2000 * 1.5 = 3000 starts at 9000.
        // The loser starts at its target and does not count.
        t[kSetShown] = c == winner ? HoldToS32(std::max<int64_t>(int64_t(results.award) - earned, 0))
                                   : t[kSetTarget];
    }
    if (ZQEntity2DGUIElement* logo = Element(KLVGE_Logo)) {
        logo->SetVisible(true);
        logo->SetFloatProperty(GuiProp_SpinAngle, 0.0f);
        // The logo stands still through the rows; EnterVerdict sets it spinning.
        logo->SetIntProperty(GuiProp_SpinEnabled, 0);
    }
    for (int32_t c = 0; c < 2; ++c) {
        SetText(KLVGE_ScoringNameTxt + c, game->PlayerOf(uint32_t(c))->name, 3);
        MoveElement(KLVGE_ScoringNameTxt + c, ColumnX(c), kScoringNameY);
        Show(KLVGE_ScoringNameTxt + c, true);
    }
    ShowTallyRows();
}

// Needs the tally filled first, because the set totals are written from its starting values. The
// row values are written as "0" to match the zeroed slots.
void KLVEntityLocalGameScene::ShowTallyRows()
{
    for (int32_t row = 0; row <= kTotalRow; ++row) {
        for (int32_t c = 0; c < 2; ++c) {
            SetText(ValueElement(row, c), "0", 3);
            MoveElement(ValueElement(row, c), ColumnX(c), kRowY[row]);
            Show(ValueElement(row, c), true);
        }
        SetText(TitleElement(row), kRowTitles[row], 1);
        Show(TitleElement(row), true);
    }
    // Against the computer the awards are points, between two people they are rounds won, and the
    // title follows that.
    SetText(kSetTotalTitleTxt, ComputerPlays() ? "Match Total" : "Rounds Won", 1);
    SetTitleHighlight(kSetTotalTitleTxt, false);
    Show(kSetTotalTitleTxt, true);
    for (int32_t c = 0; c < 2; ++c) {
        const int32_t element = SetTotalElement(c);
        // A computer player gets no set total, though its slots are still filled and counted.
        if (game->PlayerOf(uint32_t(c))->HasComputerControl()) {
            Show(element, false);
            continue;
        }
        SetText(element, std::to_string(tally[size_t(c)][kSetShown]), 3);
        MoveElement(element, ColumnX(c), kSetY);
        Show(element, true);
    }
}

void KLVEntityLocalGameScene::ThinkRoundOver(float elapsedMs)
{
    // The timer must fall below 0, so a timer at exactly 0 lasts one more frame. The drop and the
    // change of phase can happen in the same frame.
    if (phaseTimer >= 0.0f)
        phaseTimer -= elapsedMs;
    if (phaseTimer < 0.0f)
        SetPhase(kBricksRow);
}

// ---- Phases 5 to 8, the rows ---------------------------------------------------------

void KLVEntityLocalGameScene::CompleteRow(int32_t row)
{
    for (int32_t c = 0; c < 2; ++c) {
        auto& t = tally[size_t(c)];
        // Jumps the row to its target, which changes nothing if the count had already arrived.
        t[size_t(2 * row)] = t[size_t(2 * row + 1)];
        SetText(ValueElement(row, c), std::to_string(t[size_t(2 * row)]));
        // Adds the targets of this row and the ones before it. With 500 for bricks and 300 for
        // goals, completing row 1 shows a round total of 800.
        int64_t total = 0;
        for (int32_t done = 0; done <= row; ++done)
            total += t[size_t(2 * done + 1)];
        t[kBoardShown] = HoldToS32(total);
        SetText(ValueElement(kTotalRow, c), std::to_string(t[kBoardShown]));
    }
}

void KLVEntityLocalGameScene::EnterRow(int32_t next)
{
    // Relies on the four row phases having consecutive numbers, starting at the bricks.
    const int32_t row = next - kBricksRow;
    // The first row has no row before it to complete or to dim, and it uses its own waiting time
    // even when it is empty.
    if (next == kBricksRow) {
        phaseTimer = kFirstRowMs;
        if (KLVGame* owner = KLVGame::GetSingleton())
            owner->ShowTutorialTip(this, 10);
    } else {
        // A row counts as empty only if both colours have nothing in it; it then gets its own wait
        // instead of the normal one.
        const bool empty = tally[0][size_t(2 * row + 1)] == 0 && tally[1][size_t(2 * row + 1)] == 0;
        phaseTimer = empty ? kEmptyRowMs : kRowMs;
        // A row left early (by a click) shows complete.
        StopTallyVoice();
        CompleteRow(row - 1);
        SetTitleHighlight(TitleElement(row - 1), false);
    }
    SetTitleHighlight(TitleElement(row), true);
    PlayTallySound(KLVSound_TallyScoreStep, kStepPitch[row], false);
}

void KLVEntityLocalGameScene::ThinkRow(float elapsedMs)
{
    const int32_t row = phase - kBricksRow;
    const size_t shownSlot = size_t(2 * row), targetSlot = shownSlot + 1;
    MarkDirty(kTallyRect);
    // Both colours are stepped as long as either is still counting. CountToward returns a value
    // unchanged once it is at its target, so the one that finishes first just stands.
    if (tally[0][shownSlot] != tally[0][targetSlot] || tally[1][shownSlot] != tally[1][targetSlot]) {
        for (int32_t c = 0; c < 2; ++c) {
            auto& t = tally[size_t(c)];
            t[shownSlot] = CountToward(t[shownSlot], t[targetSlot], elapsedMs);
            SetText(ValueElement(row, c), std::to_string(t[shownSlot]));
            // The round total grows along with the row: the part shown so far plus the full
            // targets of the earlier rows. Bricks at 500 and goals shown at 120 give 620.
            int64_t total = t[shownSlot];
            for (int32_t done = 0; done < row; ++done)
                total += t[size_t(2 * done + 1)];
            t[kBoardShown] = HoldToS32(total);
            SetText(ValueElement(kTotalRow, c), std::to_string(t[kBoardShown]));
        }
        // One looping voice serves the whole row; its handle is kept so that it is started once
        // and can be retuned and stopped.
        if (tallyVoice == -1)
            tallyVoice = PlayTallySound(KLVSound_TallyScore, 1.0f, true);
    }
    // Tested again after the step, so a row that arrives in this frame goes on to its wait at
    // once. The timer runs only from here, which means a long count does not shorten the pause
    // after it.
    if (tally[0][shownSlot] != tally[0][targetSlot] || tally[1][shownSlot] != tally[1][targetSlot])
        return;
    StopTallyVoice();
    if (phaseTimer >= 0.0f)
        phaseTimer -= elapsedMs;
    // Moving on by one needs the verdict phase to follow directly after the last brick row.
    if (phaseTimer < 0.0f)
        SetPhase(phase + 1);
}

// ---- Phase 9, the totals and the verdict ----------------------------------------------

void KLVEntityLocalGameScene::EnterVerdict()
{
    const int32_t winner = RoundWinner();
    const KLVPlayer* won = game->PlayerOf(uint32_t(winner));
    const KLVPlayer* lost = game->PlayerOf(uint32_t(winner ^ 1));
    StopTallyVoice();
    PlayTallySound(KLVSound_TallyScoreStep, kTotalsStepPitch, false);
    // Completes the last row and the round total in case that row was left before its count
    // arrived.
    CompleteRow(kRows - 1);
    // The multiplier is shown when the computer lost, as that is when it scales the points the
    // winner earned.
    if (lost->HasComputerControl()) {
        char line[64];
        std::snprintf(line, sizeof line, "DIFFICULTY MULTIPLIER     %.1f",
                      double(game->levelResults[winner].factor));
        SetText(kDifficultyMultTxt, line);
        Show(kDifficultyMultTxt, true);
    }
    // Has to run before ThinkVerdict starts counting: it reads the shown set total as the total
    // from before this round.
    AwardFreeLife(winner);
    SetTitleHighlight(TitleElement(kRows - 1), false);
    // A winning computer has no set total on screen, so the title is not lit for it.
    SetTitleHighlight(kSetTotalTitleTxt, !won->HasComputerControl());
    if (Element(KLVGE_Trophy)) {
        MoveElement(KLVGE_Trophy, won->side == 0 ? 460 : 320, 10);
        Show(KLVGE_Trophy, true);
    }
    if (ZQEntity2DGUIElement* logo = Element(KLVGE_Logo)) {
        logo->SetVisible(true);
        logo->SetFloatProperty(GuiProp_SpinAngle, 0.0f);
        // The spin is also the delay before the verdict: ThinkVerdict fades the text in once the
        // logo has made half a turn.
        logo->SetIntProperty(GuiProp_SpinEnabled, 1);
    }
    std::string text;
    // Does more than choose the text: a win by the computer costs the other player a life here, so
    // it must run once per round.
    verdict = DecideVerdict(winner, text);
    if (won->HasLocalControl())
        PlayTallySound(KLVSound_WinRound, 1.0f, false);
    else if (won->HasNetworkControl() || won->HasComputerControl())
        PlayTallySound(KLVSound_LoseRound, 1.0f, false);
    // Placed after the free life and the verdict, when the lives have been settled.
    KeepSavedGames();
    for (int32_t row = 0; row <= kTotalRow; ++row)
        if (ZQEntity2DGUIElement* title = Element(TitleElement(row)))
            title->SetAlpha(kDimTitleAlpha);
    if (ZQEntity2DGUIElement* verdictText = Element(KLVGE_VerdictTxt)) {
        SetText(KLVGE_VerdictTxt, text);
        // The text has to be laid out before it can be fitted to the plate and measured.
        verdictText->Think(0.0f);
        if (auto* shown = dynamic_cast<ZQEntity2DGUIText*>(verdictText))
            FitVerdict(*shown);
        // Measured after fitting, since that may have taken lines out. Without a usable height 160
        // is assumed, which puts the text at y 110 - 80 = 30.
        int32_t h = 0;
        if (!verdictText->GetIntProperty(GuiProp_TextHeight, &h) || h <= 0)
            h = kVerdictDefaultHeight;
        MoveElement(KLVGE_VerdictTxt, kVerdictX, kVerdictMiddle - h / 2);
        // Shown by the logo's half turn.
        verdictText->SetAlpha(0);
        verdictText->SetVisible(false);
    }
    ShowCursor(true);
    Show(KLVGE_NextButton, true);
    Show(KLVGE_YoYoButton, true);
    // Leaving is offered in local matches outside the tutorial, and the button is enabled only
    // while the match goes on, with a next round or a replay.
    const bool exitable = !game->isNetworked && !OnTutorial();
    Show(KLVGE_ExitButton, exitable);
    if (ZQEntity2DGUIElement* exit = Element(KLVGE_ExitButton))
        exit->SetDisabled(!(exitable && (verdict == kNextRound || verdict == kReplay)));
}

ZQRect KLVEntityLocalGameScene::VerdictPlate() const
{
    // The plate's own size once it has one, else the content's.
    ZQRect plate;
    const ZQEntity2DGUIElement* logo = Element(KLVGE_Logo);
    // The logo's rectangle is used only if something is left inside the inset on both sides, so it
    // must be more than 40 wide and high. Otherwise the plate is 272 by 190 around (147, 110),
    // which is x 11 to 283 and y 15 to 205.
    if (!logo || !logo->GetRect(&plate) || plate.Width() <= 2 * kPlateInset || plate.Height() <= 2 * kPlateInset)
        plate = ZQRect{kVerdictX - kPlateWidth / 2, kVerdictX + kPlateWidth / 2, kVerdictMiddle - kPlateHeight / 2,
                       kVerdictMiddle + kPlateHeight / 2};
    return plate;
}

void KLVEntityLocalGameScene::FitVerdict(ZQEntity2DGUIText& shown) const
{
    const ZQRect plate = VerdictPlate();
    // Lines are fitted to the width first, because wrapping decides the height tested next. On the
    // default plate that leaves 232 by 150 for the text.
    FitTextLines(shown, plate.Width() - 2 * kPlateInset);
    int32_t h = 0;
    // Too tall for the plate: the blank lines between the sentences go.
    if (shown.GetIntProperty(GuiProp_TextHeight, &h) && h > plate.Height() - 2 * kPlateInset)
        std::erase_if(shown.lines, [](const std::string& line) { return line.empty(); });
}

void KLVEntityLocalGameScene::AwardFreeLife(int32_t winner)
{
    // Applies only when a computer plays. It also ends here if the text element is missing, and
    // then no life is awarded either.
    if (!Element(KLVGE_NextLifeTxt) || !ComputerPlays())
        return;
    // Picks the human's colour: 1 if the computer plays colour 0, else 0.
    const int32_t h = game->PlayerOf(0)->HasComputerControl() ? 1 : 0;
    const ColourTally& results = game->levelResults[h];
    // In the multiplier's own precision, so that 1.4 steps by 14000.
    const double step = double(results.factor * kLifeStep);
    // Worked from the award, which includes this round, so the threshold shown is the one still
    // ahead.
    const int64_t next = NextLifeAt(double(results.award), step);
    // A multiplier of 0, below 0 or not a number has no thresholds.
    if (next < 0)
        return;
    char line[96];
    std::snprintf(line, sizeof line, "NEXT FREE\r\nLIFE AT\r\n%lld\r\nPOINTS", static_cast<long long>(next));
    SetText(KLVGE_NextLifeTxt, line);
    Show(KLVGE_NextLifeTxt, true);
    // How far the total had got past its last threshold before this round. With a step of 10000,
    // 9000 before and 1500 earned make 10500 and bring a life; 12000 before leaves 2000, and 3000
    // more is not enough.
    const double already = std::fmod(double(tally[size_t(h)][kSetShown]), step);
    const KLVPlayer* human = game->PlayerOf(uint32_t(h));
    if (h != winner || !human->HasLocalControl() ||
        double(float(results.score) * results.factor) + already < step)
        return;
    // One life a round, even if the points crossed several thresholds.
    ++game->lives[h];
    PlayTallySound(KLVSound_FreeLife, 1.0f, false);
    MoveElement(KLVGE_FreeLife, kFreeLifeStart.x, kFreeLifeStart.y);
    Show(KLVGE_FreeLife, true);
    // The position is kept in floats because a frame moves it by small fractions: 16 ms is 0.64
    // pixels across and 1.44 up, and whole pixels would lose the rest.
    freeLifeX = float(kFreeLifeStart.x);
    freeLifeY = float(kFreeLifeStart.y);
}

void KLVEntityLocalGameScene::ThinkVerdict(float elapsedMs)
{
    bool counting = false;
    for (int32_t c = 0; c < 2; ++c) {
        auto& t = tally[size_t(c)];
        // A colour already at its target is passed over, so usually just the winner's total
        // counts.
        if (t[kSetShown] == t[kSetTarget])
            continue;
        counting = true;
        t[kSetShown] = CountToward(t[kSetShown], t[kSetTarget], elapsedMs);
        SetText(SetTotalElement(c), std::to_string(t[kSetShown]));
    }
    if (counting)
        MarkDirty(kTallyRect);
    if (ZQEntity2DGUIElement* life = Element(KLVGE_FreeLife); life && life->IsVisible()) {
        // Marked for redrawing before and after the move, so that both the old place and the new
        // one are repainted.
        life->Invalidate();
        freeLifeX += kFreeLifeSpeed[0] * elapsedMs / 1000.0f;
        freeLifeY += kFreeLifeSpeed[1] * elapsedMs / 1000.0f;
        if (freeLifeY >= kFreeLifeGone)
            life->SetPosition({int32_t(freeLifeX), int32_t(freeLifeY)});
        else
            life->SetVisible(false);
        life->Invalidate();
    }
    // The set totals count without the looping tally sound.
    StopTallyVoice();
    if (game->isNetworked && game->isReferee) {
        game->Update(elapsedMs);
        // The room's level change may have started the next round.
        if (phase != kVerdict)
            return;
    }
    ZQEntity2DGUIElement* logo = Element(KLVGE_Logo);
    float angle = 0.0f;
    // This happens once: the angle is set back to exactly half a turn and the spin switched off,
    // so the test fails from then on and the fade-in is not restarted.
    if (logo && logo->GetFloatProperty(GuiProp_SpinAngle, &angle) && angle > kLogoHalfTurn) {
        logo->SetFloatProperty(GuiProp_SpinAngle, kLogoHalfTurn);
        logo->SetIntProperty(GuiProp_SpinEnabled, 0);
        if (ZQEntity2DGUIElement* verdictText = Element(KLVGE_VerdictTxt))
            verdictText->FadeIn(kVerdictFadeMs);
    }
}

// ---- The verdict ---------------------------------------------------------------------

int32_t KLVEntityLocalGameScene::MatchEndVerdict(std::string& text)
{
    // In the matches that reach this method the awards count rounds won, and they already include
    // the round just ended.
    const uint32_t rounds[2] = {game->levelResults[0].award, game->levelResults[1].award};
    if (rounds[0] == rounds[1]) {
        text = "The match is a draw!\r\n\r\n";
        return kMatchOver;
    }
    // The leader by rounds is named, who need not be the winner of the last board. The greeting
    // turns to "Sorry!" if that leader plays over the network.
    const int32_t leader = rounds[1] > rounds[0] ? 1 : 0;
    const KLVPlayer* first = game->PlayerOf(uint32_t(leader));
    text = std::string(first->HasNetworkControl() ? "Sorry!\r\n" : "Congratulations!\r\n") + first->name +
           "\r\nwins the round and the match!\r\n\r\n";
    return kMatchOver;
}

int32_t KLVEntityLocalGameScene::DecideVerdict(int32_t winner, std::string& text)
{
    KLVPlayer* won = game->PlayerOf(uint32_t(winner));
    KLVPlayer* lost = game->PlayerOf(uint32_t(winner ^ 1));
    const int32_t count = BoardCount();
    // Levels count from 0, so with 5 boards index 4 is the last.
    const bool lastBoard = game->levelIndex >= count - 1;
    const uint32_t rounds = game->levelResults[winner].award;
    const std::string& name = won->name;
    const std::string matchWon = "\r\nwins the round and the match!\r\n\r\n";
    const std::string roundWon = "\r\nis the winner!\r\n\r\n";

    // The branches go by who controls the winner: this machine, the network, then the computer.
    // The text is written from the local player's point of view.
    if (won->HasLocalControl()) {
        if (game->isNetworked || lost->HasLocalControl()) {
            // Rounds decide; past the last board the match ends whatever
            // the count, with the leader or a draw.
            const bool decided =
                game->isNetworked ? rounds >= KLVGameInstance::kRoundsToWinMatch : rounds > uint32_t(count / 2);
            // In a local match more than half the boards decide it: with 5 boards, 3 rounds. A
            // networked match uses the fixed number instead.
            if (decided) {
                text = "Congratulations!\r\n" + name + matchWon;
                return kMatchOver;
            }
            if (lastBoard)
                return MatchEndVerdict(text);
            text = "Congratulations!\r\n" + name + roundWon;
            return kNextRound;
        }
        // A person beat the computer. Rounds are not counted here; the match goes on until the
        // last board has been won.
        text = "Congratulations!\r\n" + name + roundWon;
        if (!lastBoard)
            return kNextRound;
        // Without a campaign this was a single match. In one, stages below 5 announce the next
        // opponent and later ones the end of the campaign.
        if (!CurrentCampaign)
            text += "You have won the match!";
        else if (CurrentCampaign->stage < 5)
            text += "You have defeated " + lost->name + "!\r\nAdvancing to next opponent";
        else
            text += "You have defeated " + lost->name + "\r\nand completed the campaign!";
        return kMatchOver;
    }
    if (won->HasNetworkControl()) {
        if (rounds >= KLVGameInstance::kRoundsToWinMatch) {
            text = "Sorry!\r\n" + name + matchWon;
            return kMatchOver;
        }
        if (lastBoard)
            return MatchEndVerdict(text);
        text = "Sorry!\r\n" + name + "\r\nis the winner.\r\n\r\n";
        return kNextRound;
    }
    // A winner with none of the three kinds of control leaves the text empty and gives no verdict.
    if (!won->HasComputerControl())
        return kNoVerdict;
    const int32_t l = winner ^ 1;
    // The computer won, so the other colour pays a life before anything is decided; the branches
    // below look at what is left.
    --game->lives[l];
    text = name + roundWon;
    if (OnTutorial()) {
        // The tutorial can't be lost: a last life that drops to 0 is put back to 1, and the player
        // moves on even after losing the board.
        game->lives[l] = std::max(game->lives[l], 1);
        return lastBoard ? kMatchOver : kNextRound;
    }
    if (game->lives[l] <= 0) {
        text += "You have no more lives remaining.\r\n\r\nGame Over!\r\n\r\n";
        return kGameOver;
    }
    text += "You must win this board before advancing to the next.\r\n\r\n";
    // Tests the lives after the deduction, so a player who had 2 reads that this is the last
    // chance, and one who had 3 is told of 2.
    if (game->lives[l] == 1) {
        text += "This is your last chance.\r\n";
    } else {
        char line[64];
        std::snprintf(line, sizeof line, "You have %d chances remaining.\r\n\r\n", game->lives[l]);
        text += line;
    }
    return kReplay;
}

// ---- Drawing -------------------------------------------------------------------------

void KLVEntityLocalGameScene::DrawResults()
{
    ZQScreen2D* screen = ZQScreen2D::GetSingleton();
    KLVEntityLocalGameSceneType* own = GameType();
    KLVGame* owner = KLVGame::GetSingleton();
    // Both bars share the larger round total as their scale, so their heights can be compared.
    // Totals of 2000 and 1000 end with tops at y 62 and 262.
    const int32_t maximum = std::max(tally[0][kBoardFinal], tally[1][kBoardFinal]);
    for (int32_t c = 0; c < 2; ++c) {
        const bool bottom = SideOf(c) == 1;
        if (const ZQImageEntry* bar = own->resultBars[c]) {
            const int32_t top = BarTop(tally[size_t(c)][kBoardShown], maximum);
            // The height is cut at the bottom of the screen: an empty bar with its top at 462
            // shows at most 18 pixel rows.
            screen->Blit(bar->handle, bottom ? 300 : 440, top, 0, 0, bar->width, std::min(bar->height, 480 - top),
                         true);
        }
        const KLVPlayer* player = game->PlayerOf(uint32_t(c));
        // Half a logo, 32 pixels, left of the column positions 340 and 480, so the 64-pixel logo
        // is centred on its column.
        const int32_t x = bottom ? 308 : 448;
        // The player's own logo comes first. If it isn't drawn, the circle logo fills the place,
        // cut to 64 pixels each way.
        if (owner && player && owner->DrawLogo(player->logoId, x, kLogoY, kLogoSize, kLogoSize))
            continue;
        if (const ZQImageEntry* logo = own->circleLogo)
            screen->Blit(logo->handle, x, kLogoY, 0, 0, std::min(logo->width, kLogoSize),
                         std::min(logo->height, kLogoSize), true);
    }
}
