// What the verdict leads to: the saved games kept between rounds, the next
// round or the replay, the end of the match (the menu, the high scores, the
// campaign or the lobby), the result screen's Exit, and the networked level
// change that the room ends for both players.
#include <algorithm>
#include <memory>

#include "app/KLVGame.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVHighScore.h"
#include "app/KLVLocalPlayerControl.h"
#include "app/KLVPlayer.h"
#include "app/scenes/play/KLVEntityLocalGameScene.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "gui/highscores/HighScoreTable.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

constexpr size_t kHighScoreNameBytes = 32;
constexpr int32_t kLastStage = KLVPlayer::kMaxStage;
constexpr int32_t kStageScores = 6;
constexpr int32_t kIdleGameState = 5;
constexpr int32_t kLobbyTransition = 3;

// The saved game of a local player: the campaign's while one is played,
// else the player's own.
std::unique_ptr<SavedMatch>& SavedSlot(KLVPlayer& player)
{
    return CurrentCampaign ? CurrentCampaign->match : player.savedMatch;
}

void SaveProfiles()
{
    if (KLVGame* owner = KLVGame::GetSingleton())
        owner->SaveProfiles();
}

void ChangeSceneTo(const char* sceneClass, const char* definition, int32_t transition)
{
    if (ZQGame* owner = ZQGame::GetSingleton())
        owner->ChangeScene(sceneClass, definition, transition);
}

// The campaign's scene while one is played, else the menu.
void LeaveToFrontEnd()
{
    if (CurrentCampaign)
        ChangeSceneTo("KLVCampaignScene", "KLVCampaignScene", -1);
    else
        ChangeSceneTo("KLVMenuScene", "KLVMenuScene", -1);
}

}  // namespace

// ---- Saved games ---------------------------------------------------------------------

void KLVEntityLocalGameScene::KeepSavedGames()
{
    // A networked match keeps nothing.
    if (game->isNetworked)
        return;
    const int32_t count = BoardCount();
    for (int32_t c = 0; c < 2; ++c) {
        KLVPlayer* player = game->PlayerOf(uint32_t(c));
        const KLVPlayer* other = game->PlayerOf(uint32_t(c ^ 1));
        if (!player->HasLocalControl() || OnTutorial())
            continue;
        std::unique_ptr<SavedMatch>& slot = SavedSlot(*player);
        if (verdict == kGameOver || verdict == kMatchOver) {
            slot.reset();
            continue;
        }
        if (verdict != kNextRound && verdict != kReplay)
            continue;
        if (!slot) {
            slot = std::make_unique<SavedMatch>();
            slot->powerUpFrequency = 1.0f;
        }
        SavedMatch& saved = *slot;
        saved.boardsetId = game->boardsetId;
        // The board to resume on, never past the last one.
        saved.boardIndex = std::clamp(game->levelIndex + (verdict == kNextRound ? 1 : 0), 0, std::max(count - 1, 0));
        saved.powerUpMask = int32_t(game->enabledPowerUps);
        saved.powerUpFrequency = game->powerUpFrequency;
        saved.score = HoldToS32(game->levelResults[c].award);
        saved.lives = game->lives[c];
        saved.opponentIsComputer = other->HasComputerControl() ? 1 : 0;
        saved.opponentScore = HoldToS32(game->levelResults[c ^ 1].award);
        if (CurrentCampaign)
            continue;
        saved.colour = c;
        if (const auto* control = dynamic_cast<const KLVLocalPlayerControl*>(player->control.get()))
            saved.inputMode = control->inputMode;
        saved.opponentId = other->playerId;
    }
    SaveProfiles();
}

// Continuing costs the saved game a life: quitting in the middle of the
// next board resumes one life down.
void KLVEntityLocalGameScene::LowerSavedLives()
{
    const bool humans = game->PlayerOf(0)->HasLocalControl() && game->PlayerOf(1)->HasLocalControl();
    if (OnTutorial() || humans)
        return;
    for (int32_t c = 0; c < 2; ++c) {
        KLVPlayer* player = game->PlayerOf(uint32_t(c));
        if (!player->HasLocalControl())
            continue;
        std::unique_ptr<SavedMatch>& slot = SavedSlot(*player);
        if (game->lives[c] < 2)
            slot.reset();
        else if (slot)
            slot->lives = game->lives[c] - 1;
    }
    SaveProfiles();
}

// ---- Continuing ----------------------------------------------------------------------

void KLVEntityLocalGameScene::ContinueAfterRound()
{
    if (!game || phase != kVerdict)
        return;
    if (verdict == kNextRound && (game->isNetworked || game->levelIndex < BoardCount() - 1)) {
        // Offline the match moves to its next board; online the room has
        // named it, and this program reports that it left the results.
        game->LeaveResults();
        if (!game->isNetworked)
            LowerSavedLives();
        SetPhase(kIntro);
        return;
    }
    if (verdict == kReplay) {
        game->RestartLevel();
        LowerSavedLives();
        SetPhase(kIntro);
        return;
    }
    // Past the last board a next round would run off the end: the match
    // ends instead.
    EndMatch();
}

void KLVEntityLocalGameScene::ExitAfterRound()
{
    if (!game || phase != kVerdict)
        return;
    phase = 0;
    game->EndGame();
    LeaveToFrontEnd();
}

void KLVEntityLocalGameScene::EndMatch()
{
    // Until the next scene takes over, later clicks and keys find no phase
    // to act on: the match has ended once.
    phase = 0;
    // The room's end may have come first (the other player clicked on
    // sooner) and cleared the networked flag: the match stays the room's.
    if (game->isNetworked || game->ownedByRoom) {
        EndNetworkedMatch();
        return;
    }
    const int32_t human = game->PlayerOf(0)->HasComputerControl() ? 1 : 0;
    if (CurrentCampaign) {
        if (verdict == kMatchOver) {
            CampaignProgress& campaign = *CurrentCampaign;
            if (campaign.stage >= 0 && campaign.stage < kStageScores)
                campaign.stageScores[campaign.stage] = HoldToS32(game->levelResults[human].award);
            if (campaign.stage < kLastStage)
                ++campaign.stage;
        }
        game->EndGame();
        LeaveToFrontEnd();
        return;
    }
    if (!ComputerPlays()) {
        ChangeSceneTo("KLVMenuScene", "KLVMenuScene", -1);
        return;
    }
    EndMatchForHighScores();
}

void KLVEntityLocalGameScene::EndMatchForHighScores()
{
    const int32_t h = game->PlayerOf(0)->HasComputerControl() ? 1 : 0;
    const KLVPlayer* human = game->PlayerOf(uint32_t(h));
    const KLVPlayer* opponent = game->PlayerOf(uint32_t(h ^ 1));
    const uint32_t total = game->levelResults[h].award;
    if (total > 0) {
        const int32_t score = HoldToS32(total);
        auto entry = std::make_unique<KLVHighScore>(human->name.substr(0, kHighScoreNameBytes), score);
        entry->boardsetId = game->boardsetId;
        entry->boardsPlayed = game->levelIndex + 1;
        entry->opponentId = opponent->playerId;
        entry->opponentDifficulty = opponent->difficulty;
        PendingHighScore = std::move(entry);
        HighScoreMessage = "Congratulations! " + human->name + " scored " + std::to_string(score) + " points!";
    } else {
        PendingHighScore.reset();
        HighScoreMessage = "Sorry " + human->name + ". You did not score any points.";
    }
    HighScoreMessage2.clear();
    const int32_t boardset = game->boardsetId;
    game->EndGame();
    KLVHighScore prototype;
    const KLVGameRegistry* registry = KLVGameRegistry::Get();
    CurrentHighScoreTable.Load(registry ? registry->GetHighScoreFilePath(boardset) : std::string(), prototype);
    ChangeSceneTo("KLVHighScores", "highscores", -1);
}

void KLVEntityLocalGameScene::EndNetworkedMatch()
{
    KLVLobbyCallback* lobby = game->Lobby();
    if (lobby && lobby->currentGame && lobby->currentGame->state != ZQLobbyGame::kEnded) {
        lobby->currentGame->state = ZQLobbyGame::kGivenUp;
        // Reason 0: a match played out; the room reads the winner from the tallies.
        lobby->EndGame(lobby->localPlayerId, lobby->currentGame->gameId, 0);
    }
    game->EndGame();
    if (lobby)
        lobby->gameState.SetState(kIdleGameState, 0.0f, nullptr, nullptr);
    ChangeSceneTo("KLVLobbyScene", "KLVLobbyScene", kLobbyTransition);
}

// ---- The room's level change ---------------------------------------------------------

void KLVEntityLocalGameScene::FollowLevelChange()
{
    // A box left open (the quit question, a notice) goes with 99, which is
    // never a Yes: nothing is forfeited.
    CloseAllDialogs(99);
    if (phase != kIntro && phase != kSetup && phase != kPlay)
        SetPhase(kIntro);
}
