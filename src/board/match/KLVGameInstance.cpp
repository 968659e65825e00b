/*
 * Runs one match: it seats the players, builds and tears down levels, serves balls, counts bricks
 * and keeps banners and tallies, offline or networked. Update dispatches on the match state; in
 * play it moves the level first, then judges it, sends network traffic and applies the serve rule
 * to each colour. The board is either owned or borrowed, and a borrowed one can be shown but is
 * not played. Seats and players point at each other, so ending, replacing or deleting either has
 * to clear both directions. Free functions at the end step along ball paths and order lobby games.
 */
#include "board/match/KLVGameInstance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "board/controls/KLVAIPlayerControl.h"
#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/effects/EffectsLayer.h"
#include "board/effects/GlowLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/objects/KLVEntityEndZone.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/files/ZQPathCompare.h"
#include "engine/sound/ZQSoundManager.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/core/ZQTrace.h"

namespace {

// Speed a ball loses per millisecond. The travel estimates also use half of it (2e-5) and twice it
// (8e-5) as plain numbers, so the three must change together.
constexpr float kDeceleration = 4e-5f;
constexpr float kOfflineJointServe = 250.0f;  // ms both colours wait at a level start
constexpr float kServeWait = 3000.0f;         // ms a colour waits after losing its last ball

// Numbers start at 1 and are not reused until the counter wraps. The counter is atomic, so matches
// made on different threads still get different numbers.
uint32_t NextInstanceNumber()
{
    static std::atomic<uint32_t> made{0};
    return ++made;
}

uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    // The 32-bit value wraps after about 49.7 days. Unsigned differences between two readings stay
    // right across the wrap, while comparing the readings themselves would not.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

KLVGameInstance::KLVGameInstance()
    : clock(SteadyMilliseconds), instanceNumber(NextInstanceNumber()), loaderFiles(GameFiles)
{
}

KLVGameInstance::~KLVGameInstance()
{
    if (LogsRoutine())
        LogMessage("Deleting Lobby Game (ID: %d, Ptr: %u)", gameId, instanceNumber);
    // A networked match is current while it plays, and the room may delete
    // it then: the pointer must not outlive it.
    if (CurrentGameInstance == this) {
        LogMessage("Deleting Current NetGame (ID: %d)", gameId);
        CurrentGameInstance = nullptr;
    }
    // The level is taken down while the side players are still linked to this match, because that
    // work goes through their paddles. The links are cut afterwards.
    Cleanup();
    for (KLVPlayer* player : sidePlayers)
        LetGoOf(player);
    // This list also covers players seated only by colour, or as host or opponent. Each loses its
    // entry for this match, so none is left pointing at a deleted one.
    for (KLVPlayer* player : seatedPlayers)
        std::erase(player->seatingMatches, this);
}

// The player must not be null, since null would match any empty seat.
bool KLVGameInstance::Names(const KLVPlayer* player) const
{
    return player == sidePlayers[0] || player == sidePlayers[1] || player == colourPlayers[0] ||
           player == colourPlayers[1] || player == hostPlayer || player == opponentPlayer;
}

// Brings seatedPlayers and each player's seatingMatches back in line with the six seats, and must
// run after a seat changes. Players no longer named are dropped first; then new ones are added
// once, even if they fill several seats.
void KLVGameInstance::RememberSeated()
{
    std::erase_if(seatedPlayers, [this](KLVPlayer* player) {
        if (Names(player))
            return false;
        std::erase(player->seatingMatches, this);
        return true;
    });
    for (KLVPlayer* player : {sidePlayers[0], sidePlayers[1], colourPlayers[0], colourPlayers[1], hostPlayer,
                              opponentPlayer}) {
        if (!player || std::find(seatedPlayers.begin(), seatedPlayers.end(), player) != seatedPlayers.end())
            continue;
        seatedPlayers.push_back(player);
        player->seatingMatches.push_back(this);
    }
}

// Removes a player from the match completely. The paddle is emptied and taken off its layer first,
// because LetGoOf clears the layer pointer needed for that; the seats and both lists follow.
void KLVGameInstance::Forget(KLVPlayer* player)
{
    if (KLVEntityPaddleBase* paddle = player->paddle.get(); paddle && paddle->game == this) {
        paddle->ClearHeldBalls();
        paddle->DropWeapon();
        if (paddle->layer)
            paddle->layer->RemoveObject(paddle, false);
    }
    LetGoOf(player);
    for (KLVPlayer** seat : {&sidePlayers[0], &sidePlayers[1], &colourPlayers[0], &colourPlayers[1], &hostPlayer,
                             &opponentPlayer})
        if (*seat == player)
            *seat = nullptr;
    std::erase(seatedPlayers, player);
    std::erase(player->seatingMatches, this);
}

void KLVGameInstance::LetGoOf(KLVPlayer* player)
{
    // A player's record and its paddle outlive the matches it is seated in:
    // a room deletes an old game while its players host and play new ones.
    // Whatever still points here is cleared, so that the next seating never
    // marks its place on the screen of a match that is gone.
    if (!player || player->game != this)
        return;
    player->game = nullptr;
    player->layer = nullptr;
    if (KLVEntityPaddleBase* paddle = player->paddle.get(); paddle && paddle->game == this) {
        paddle->game = nullptr;
        paddle->layer = nullptr;
    }
}

void KLVGameInstance::TearDownLevel()
{
    if (!layer)
        return;
    // Spawned objects leave first, so the state reset below reaches only what belongs to the level
    // itself. The update with zero time runs the layer once without moving anything on.
    RemoveSpawnedObjects();
    layer->FreeGrid();
    layer->ForEachObject([](KLVEntityBoardObject* object) { object->SetState(0, true); });
    layer->Update(0.0f);
    // The end zones were deleted with the spawned objects, so these pointers must not be used
    // again.
    endZoneTop = endZoneBottom = nullptr;
}

void KLVGameInstance::RemoveSpawnedObjects()
{
    // The paddles let go of balls and weapons before those are deleted below. The callers make
    // sure there is a layer.
    ClearPaddles();
    // Paddles belong to their players, so they are only taken off the layer, while the other kinds
    // are deleted with it.
    layer->RemoveObjectsOfKind(KLVKindPaddle, false);
    // Weapons still flying off a dropped paddle go with the level too.
    for (uint32_t kind : {KLVKindEndZone, KLVKindBall, KLVKindPowerUp, KLVKindLightning, KLVKindWeapon})
        layer->RemoveObjectsOfKind(kind, true);
}

void KLVGameInstance::ClearPaddles()
{
    for (KLVPlayer* player : sidePlayers) {
        // A player now seated in another match (one this match only named
        // from the room's list, or went on to play) keeps its paddle as
        // that match has it.
        if (!player || (player->game && player->game != this))
            continue;
        // The computer's steering lets go of the level's balls and power-ups,
        // so that the layer can delete them, whatever kind of player it moves.
        if (auto* computer = dynamic_cast<KLVAIPlayerControl*>(player->control.get()))
            computer->PruneTrackedObjects(true);
        if (!player->paddle)
            continue;
        player->paddle->ClearHeldBalls();
        player->paddle->DropWeapon();
    }
}

void KLVGameInstance::Cleanup()
{
    StopBoardsetLoading();
    ClearPopups();
    // The level goes first, so nothing held by a paddle outlives its board.
    TearDownLevel();
    // A paddle may stand on another level of the same board, so the board is compared and not just
    // the current layer. This has to happen before the board is released below.
    for (KLVPlayer* player : sidePlayers)
        if (player && player->paddle && board && player->paddle->layer &&
            player->paddle->layer->board == board)
            player->paddle->layer = nullptr;
    endZoneTop = endZoneBottom = nullptr;
    if (!boardBorrowed && board && LogsRoutine())
        LogMessage("Cleaning up game (ID: %d, Ptr: %u)", gameId, instanceNumber);
    ownedBoard.reset();
    board = nullptr;
    levelIndex = 0;
    layer = nullptr;
    effects.reset();
    glow.reset();
}

void KLVGameInstance::Activate()
{
    // Update does not play a borrowed board, so the set is loaded again by its path for this match
    // before the effect layers are made.
    if (boardBorrowed && board) {
        if (BoardsetEntry* entry = FindGameBoardset(board))
            LoadBoardset(entry->path);
    }
    CreateEffectLayers();
    if (!board)
        LogMessage("Could not activate because boardset was null (ID: %d)", gameId);
}

bool KLVGameInstance::SetBoardset(Board* newBoard)
{
    // Setting the board already in use changes nothing and restarts nothing; this includes null
    // when there is no board.
    if (newBoard == board)
        return true;
    LogMessage("Setting Boardset (%d, %u, %s)", gameId, instanceNumber,
               newBoard ? PathAsShown(newBoard->path).c_str() : "");
    // The old level is cleaned up while board and layer still point at it. The new board is noted
    // as borrowed, so StartLevel will not spawn anything on it.
    Cleanup();
    board = newBoard;
    boardsetId = newBoard ? int32_t(newBoard->id) : -1;
    boardBorrowed = 1;
    if (!board)
        return false;
    ResetGame();
    return true;
}

int32_t KLVGameInstance::ResetGame()
{
    lastResultsSent = 0;
    if (board && !board->layers.empty()) {
        StartLevel(0);
        lives[0] = lives[1] = 3;
    } else {
        // Without levels the index becomes -1 instead of 0, so it does not name a level that is
        // not there.
        levelIndex = -1;
        layer = nullptr;
    }
    return 1;
}

void KLVGameInstance::StartLevel(int32_t index)
{
    // Without a board set there is no level to leave or to start.
    if (!board)
        return;
    // The new level is drawn whole: its bricks stand where nothing moves.
    // A level change from the network, or the catch-up of a spectator whose
    // surface was drawn once already, has no scene that redraws it.
    if (backScreen) {
        const ZQRect all{0, 640, 0, 480};
        backScreen->AddDirtyRect(&all, false);
    }
    // The layer pointer still names the level being left, and changes only further down.
    TearDownLevel();
    ClearEffectLayers();
    ClearPopups();
    // -1 means not counted yet. The first CountBricks replaces it, and until then the rules for
    // few bricks do not apply.
    bricksLeft = -1;
    lastBrickColour = -1;
    idleTime[0] = idleTime[1] = 0.0f;
    timedOut = 0;
    levelOver = 0;
    resultsCounted = 0;
    if (warningVoice != -1) {
        if (ZQSoundManager* sound = ZQSoundManager::GetSingleton())
            sound->DestroyVoice(warningVoice);
        warningVoice = -1;
    }
    leader = -1;
    for (auto& row : ownedBalls)
        row[0] = row[1] = 0;
    for (int c = 0; c < 2; ++c) {
        hostTally[c] = opponentTally[c] = ColourTally{};
        meters[c] = PowerUpMeters{};
        goalAgainst[c] = 0;
        serveTime[c] = 0.0f;
        serveBlocked[c] = 0;
    }
    enabledTypes.clear();
    bannerTime = 0.0f;
    // The banner clocks start with the level, so the waits between banners are measured from here
    // and not from the level before.
    levelStartTime = bricksBannerTime = leadBannerTime = Now();
    shown5 = shown3 = shownLast = 0;
    levelIndex = nextLevelIndex = index;
    // An index outside the board set gives no layer, though levelIndex keeps the number asked for.
    layer = board && index >= 0 && size_t(index) < board->layers.size() ? board->layers[size_t(index)].get()
                                                                          : nullptr;
    // A borrowed board stops here: nothing is spawned on it and no paddle is placed.
    if (!layer || boardBorrowed)
        return;
    PickPowerUpTypes();
    const float n = float(enabledTypes.size());
    // Few enabled types lower the rate, down to 30 percent of powerUpFrequency. With no types the
    // factor is 0.3, with 5 it is 0.65, and from 10 upwards it stays at 1.
    powerUpRate = powerUpFrequency * (0.3f + 0.7f * std::min(1.0f, n / 10.0f));
    // TearDownLevel cleared the level that was left; this clears the one being entered, before its
    // own end zones are added.
    RemoveSpawnedObjects();
    const float none[2] = {0.0f, 0.0f};
    const float bottom[2] = {320.0f, 480.0f}, top[2] = {320.0f, 0.0f};
    endZoneBottom = static_cast<KLVEntityEndZone*>(layer->SpawnObject("KLVEndZone", "endzone", bottom, none, 0, 0));
    // The object is made by name, so its kind is checked before the cast pointer is kept. One of
    // another kind is not used as an end zone.
    if (endZoneBottom && !endZoneBottom->IsA(KLVKindEndZone))
        endZoneBottom = nullptr;
    if (endZoneBottom && sidePlayers[1])
        endZoneBottom->colour = uint32_t(sidePlayers[1]->colour);
    endZoneTop = static_cast<KLVEntityEndZone*>(layer->SpawnObject("KLVEndZone", "endzone", top, none, 0, 0));
    if (endZoneTop && !endZoneTop->IsA(KLVKindEndZone))
        endZoneTop = nullptr;
    if (endZoneTop && sidePlayers[0])
        endZoneTop->colour = uint32_t(sidePlayers[0]->colour);
    // Seating the same players again moves their paddles to the new layer and colours the end
    // zones, so it comes after both zones are spawned.
    for (int32_t side = 0; side < 2; ++side)
        if (sidePlayers[side])
            SetPlayer(side, sidePlayers[side]);
    layer->SetMirrored(mirrored != 0);
    // Built last, when the end zones and paddles are on the layer and the mirroring is set.
    layer->BuildGrid();
}

void KLVGameInstance::AdvanceLevel()
{
    // The size is made signed before 1 is taken off, so an empty set gives -1 and not a huge
    // number. On the last of 10 levels, 9 >= 9 holds and nothing happens.
    if (!board || levelIndex >= int32_t(board->layers.size()) - 1)
        return;
    StartLevel(levelIndex + 1);
}

void KLVGameInstance::SetPlayer(int32_t side, KLVPlayer* player)
{
    if (side < 0 || side > 1)
        return;
    KLVPlayer* previous = sidePlayers[side];
    // Also done when the same player is seated again, so that its paddle is not added to the layer
    // twice.
    if (previous && previous->paddle && layer)
        layer->RemoveObject(previous->paddle.get(), false);
    sidePlayers[side] = player;
    // A player put off its side here, and not seated on the other one, is
    // no longer this match's.
    if (previous && previous != player && previous != sidePlayers[1 - side])
        LetGoOf(previous);
    if (!player) {
        RememberSeated();
        return;
    }
    player->side = side;
    player->game = this;
    player->layer = layer;
    KLVEntityPaddleBase* paddle = player->paddle.get();
    // The paddle is this match's before it is placed: placing it marks its
    // old and new places dirty on the match's screen.
    if (paddle) {
        paddle->side = uint32_t(side);
        paddle->game = this;
    }
    if (paddle && layer) {
        // Side 0 plays at the top of the 480 high board and side 1 at the bottom, each 30 from its
        // edge and centred at 320.
        const float position[2] = {320.0f, side == 0 ? 30.0f : 450.0f}, none[2] = {0.0f, 0.0f};
        layer->AddObject(paddle, position, none, 0.0f, 0.0f);
        // A borrowed board set has no owner to give the paddle.
        paddle->game = this;
    }
    // Only colours 0 and 1 have a seat; another value leaves the colour seats as they are.
    if (player->colour == 0 || player->colour == 1)
        colourPlayers[player->colour] = player;
    // Runs after the side and colour seats are both set, so the player lists see the finished
    // seating.
    RememberSeated();
    KLVEntityEndZone* zone = side == 0 ? endZoneTop : endZoneBottom;
    if (zone)
        zone->colour = uint32_t(player->colour);
}

void KLVGameInstance::EndGame()
{
    state = kEnded;
    for (KLVPlayer* player : sidePlayers) {
        if (!player)
            continue;
        if (KLVEntityPaddleBase* paddle = player->paddle.get()) {
            // Balls and weapon are let go while the paddle still has its layer and match; both
            // pointers are cleared just below.
            paddle->ReleaseBalls();
            paddle->DropWeapon();
            // Taken off the level even when the board is only borrowed, so
            // the board-set list never keeps a player's paddle.
            if (paddle->layer)
                paddle->layer->RemoveObject(paddle, false);
            paddle->game = nullptr;
            paddle->layer = nullptr;
        }
        // The seat in sidePlayers stays filled. Only the player's own links to the match are cut,
        // so the match can still name who played.
        player->game = nullptr;
        player->layer = nullptr;
        player->SetControl(nullptr);
    }
    if (!layer)
        return;
    // What the paddles carried leaves with them: the level no longer plays,
    // and a dropped weapon would hang where its paddle was.
    for (uint32_t kind : {KLVKindWeapon, KLVKindLightning})
        layer->RemoveObjectsOfKind(kind, true);
    layer->FreeGrid();
}

// A colour without a player counts as local, which lets its meters run down here.
bool KLVGameInstance::IsNetworkDriven(uint32_t colour) const
{
    KLVPlayer* player = PlayerOf(colour);
    return player && player->HasNetworkControl();
}

// Any player other than the host is counted in the opponent's row, and a colour above 1 is taken
// as 1. The result is a reference, so callers change the tally itself.
ColourTally& KLVGameInstance::TallyFor(const KLVPlayer* player, uint32_t colour)
{
    ColourTally* tallies = player == hostPlayer ? hostTally : opponentTally;
    return tallies[std::min(colour, 1u)];
}

int32_t KLVGameInstance::Update(float elapsedMs)
{
    // Polled before the borrowed test, so loading can go on while the match is not yet being
    // played.
    PollBoardsetLoading();
    if (!boardBorrowed) {
        switch (state) {
        case kStarting:
            UpdateStarting(elapsedMs);
            break;
        case kPlaying:
        case kPlayingToo:
            UpdatePlaying(elapsedMs);
            break;
        case kConfirming:
            UpdateConfirming(elapsedMs);
            break;
        case kLevelChange:
            UpdateLevelChange(elapsedMs);
            break;
        default:
            break;
        }
    }
    // Banner time runs down in whatever state the match is, even on a borrowed board.
    if (bannerTime > 0.0f) {
        bannerTime -= elapsedMs;
        if (bannerTime <= 0.0f) {
            bannerTime = 0.0f;
            bannerText.clear();
        }
    }
    return 1;
}

void KLVGameInstance::UpdateMeters(float elapsedMs)
{
    for (uint32_t c = 0; c < 2; ++c) {
        if (IsNetworkDriven(c))
            continue;
        for (float& meter : meters[c])
            if (meter >= 0.0f)
                meter = std::max(meter - elapsedMs, 0.0f);
    }
}

void KLVGameInstance::CountBricks()
{
    int32_t count = 0;
    for (KLVEntityBoardObject* object : layer->Objects()) {
        // The layer's list can hold empty places and objects already marked as removed, and
        // neither may keep the level open.
        if (!object || object->HasFlag(KLVObjectFlag::Removed) || !object->IsA(KLVKindBrick))
            continue;
        auto* brick = static_cast<KLVEntityBrickBase*>(object);
        // Bricks that cannot be broken or have no collision shape do not count, as the level could
        // otherwise not be finished.
        if (!brick->unbreakable && brick->HasCollisionShape())
            ++count;
    }
    bricksLeft = count;
    if (bricksLeft < 4)
        ShowTutorialTip(scene, 9);
    if (bricksLeft != 0)
        return;
    // A networked match reports on each pass while no bricks are left. Offline, the two flags let
    // the results be computed once per level.
    if (isNetworked)
        ReportLevelEnd();
    else if (!levelOver && !resultsCounted) {
        // Leaving the results clears the round-over flag with no bricks
        // left: the level must not be awarded again.
        ComputeLevelResults();
        resultsCounted = 1;
        levelOver = 1;
    }
}

void KLVGameInstance::UpdatePlaying(float elapsedMs)
{
    if (layer) {
        // The level moves first, so the players, the meters and the brick count below all see the
        // hits of this same frame.
        layer->Update(elapsedMs);
        for (KLVPlayer* player : sidePlayers)
            if (player)
                player->Update(elapsedMs);
        UpdateEffectLayers(elapsedMs);
        UpdateMeters(elapsedMs);
        CountBricks();
    }
    if (isNetworked && isReferee)
        UpdateLevelResults();
    if (layer)
        UpdateTimeOut();
    UpdateBanners();
    UpdateScorePopups(elapsedMs);
    if (isNetworked)
        RunSendCycle(elapsedMs);
    // Shared by both passes of the loop: the first colour found without balls decides on a joint
    // serve for both. Serving colour 0 resets its timer, so deciding again for colour 1 would come
    // out differently.
    bool jointServe = false, jointKnown = false;
    for (uint32_t c = 0; c < 2; ++c)
        if (colourPlayers[c])
            UpdateColour(c, elapsedMs, jointServe, jointKnown);
}

void KLVGameInstance::UpdateColour(uint32_t c, float elapsedMs, bool& jointServe, bool& jointKnown)
{
    KLVPlayer* player = colourPlayers[c];
    const bool remote = player->HasNetworkControl();
    if (!remote && layer) {
        // For a locally played colour the balls are counted on the board, so a serve made last
        // frame already shows and the block can go. For a remote colour both values stay as they
        // are here.
        serveBlocked[c] = 0;
        // Rows stand for the host's and the opponent's program, columns for the ball's colour.
        uint32_t* row = ownedBalls[IsHostRow(player) ? 0 : 1];
        row[0] = uint32_t(layer->CountOwnedBalls(c, 0));
        row[1] = uint32_t(layer->CountOwnedBalls(c, 1));
    }
    // The cast turns the uncounted -1 into a very large number, so idle time grows only with 0 to
    // 3 bricks really counted.
    if (layer && uint32_t(bricksLeft) < 4u)
        idleTime[c] += elapsedMs;
    // A networked program that is not the referee reports its balls to the
    // referee, which serves for both.
    if (isNetworked && !isReferee)
        RunClientDuties(c, elapsedMs);
    else
        ServeRule(c, elapsedMs, jointServe, jointKnown);
    if (remote)
        PingRemotePlayer(c, elapsedMs);
}

// Decides when a colour gets a new ball. Offline with 16 ms frames, colour 0 reaches 256 in frame
// 16 while colour 1 still stands at 240; in frame 17 both are past 250 and both are served. A
// colour that loses its last ball later waits the full 3000 ms alone.
void KLVGameInstance::ServeRule(uint32_t c, float elapsedMs, bool& jointServe, bool& jointKnown)
{
    KLVPlayer* player = colourPlayers[c];
    // Both programs' counts are added, since a ball of one colour can be held in either row.
    const auto balls = [&](uint32_t colour) { return ownedBalls[0][colour] + ownedBalls[1][colour]; };
    if (balls(c) > 0) {
        serveTime[c] = 0.0f;
    } else {
        serveTime[c] += elapsedMs;
        if (!jointKnown) {
            const float wait = isNetworked ? NetworkServeWait() : kOfflineJointServe;
            // When colour 0 decides, colour 1's timer has not been updated this frame, so its
            // balls are asked for directly.
            jointServe = !serveBlocked[0] && !serveBlocked[1] && serveTime[0] >= wait && serveTime[1] >= wait &&
                         balls(1) == 0;
            jointKnown = true;
        }
        if (jointServe || (!serveBlocked[c] && serveTime[c] >= kServeWait))
            Serve(c, jointServe);
    }
    // The paddle gets a copy of the wait for its own use; only locally controlled players receive
    // it.
    if (!player->HasNetworkControl() && player->paddle)
        player->paddle->serveTime = serveTime[c];
}

void KLVGameInstance::Serve(uint32_t c, bool joint)
{
    // Ball ids travel in 16 bits: served ids stay in 32769 .. 65535 and
    // skip those still on the board.
    for (uint32_t tries = 0; tries < kLastServedBallId - kFirstServedBallId + 1; ++tries) {
        nextBallId = nextBallId < kFirstServedBallId || nextBallId >= kLastServedBallId ? kFirstServedBallId
                                                                                         : nextBallId + 1;
        if (!layer || !layer->FindObjectById(int32_t(nextBallId)))
            break;
    }
    if (c == 1 && !joint)
        ShowTutorialTip(scene, 6);
    // When the network drives both colours and nobody is watching here, no local ball is made and
    // the serve is only announced.
    const bool createHere = spectating || !IsNetworkDriven(0) || !IsNetworkDriven(1);
    ZQEntityManager* manager = ZQEntityManager::Instance();
    if (createHere && manager && layer) {
        auto ball = ZQEntityAs<KLVEntityBallBase>(manager->CreateInstance("KLVBallBase", "simpleball", KLVKindBall));
        if (ball) {
            ball->id = int32_t(nextBallId);
            ball->ownerColour = ball->nextOwnerColour = c;
            ball->game = this;
            KLVEntityBallBase* served = ball.get();
            KLVPlayer* player = colourPlayers[c];
            // Without a paddle on a layer the ball is not placed, and its owning pointer deletes
            // it at the end of this block.
            if (player->paddle && player->paddle->layer) {
                player->paddle->ServeBall(served);
                ball.release();  // the layer holds it now
            }
            Trace("Server Added Ball to Local Board. (BallID: %d, Owner: %d, Colour: %d)\n", served->id, int(c),
                   int(c));
        }
    }
    if (isNetworked)
        AnnounceServe(c, nextBallId);
    serveTime[c] = 0.0f;
    // Keeps a remote colour from being served again before its new ball shows in the counts. For a
    // local colour, UpdateColour lifts the block in the next frame.
    serveBlocked[c] = 1;
}

int32_t KLVGameInstance::Draw(ZQScreen2D* screen)
{
    if (layer) {
        for (KLVPlayer* player : sidePlayers)
            if (player)
                player->Draw(screen);
        // The flag is up only while the layer draws; the score popups come after it, on top of the
        // level.
        drawing = 1;
        layer->Draw(screen);
        drawing = 0;
        DrawScorePopups(screen);
    }
    if (effects)
        effects->Draw(screen);
    return 1;
}

int32_t KLVGameInstance::DrawEffects(ZQScreen2D* screen)
{
    // The trail of digits behind what the network drives is a diagnostic:
    // it shows with the F11 overlay only.
    if (glow && DebugOverlayEnabled)
        glow->Draw(screen);
    drawing = 0;
    return 1;
}

int32_t KLVGameInstance::OnMouseDown(const ZQPoint& position, int32_t button)
{
    for (KLVPlayer* player : sidePlayers)
        if (player)
            player->OnMouseDown(position, button);
    // Set after the players have handled the press, while OnMouseUp clears it before they handle
    // the release.
    mouseHeld = 1;
    return 0;
}

int32_t KLVGameInstance::OnMouseUp(const ZQPoint& position, int32_t button)
{
    mouseHeld = 0;
    for (KLVPlayer* player : sidePlayers)
        if (player)
            player->OnMouseUp(position, button);
    return 0;
}

int32_t KLVGameInstance::OnKeyDown(int32_t key)
{
    for (KLVPlayer* player : sidePlayers)
        if (player)
            player->OnKeyDown(key);
    return 0;
}

int32_t KLVGameInstance::OnKeyUp(int32_t key)
{
    for (KLVPlayer* player : sidePlayers)
        if (player)
            player->OnKeyUp(key);
    return 0;
}

void KLVGameInstance::ShowGameMessage(const std::string& text, float ms)
{
    // A new message replaces the one on show, whatever time that had left; Update clears the text
    // when the time runs out.
    bannerText = text;
    bannerTime = ms;
}

void KLVGameInstance::UpdateBanners()
{
    const uint32_t now = Now();
    // No banner appears in the first three seconds of a level.
    if (now - levelStartTime < 3000u)
        return;
    struct {
        int32_t count;
        const char* text;
        uint32_t* shown;
    } const bricks[] = {{5, "5 Bricks Remaining", &shown5}, {3, "3 Bricks Remaining", &shown3},
                        {1, "Last Brick", &shownLast}};
    for (const auto& banner : bricks) {
        // Each count is announced once per level, and brick banners stay at least ten seconds
        // apart. If 5 bricks drop to 3 within that time, the second banner waits and appears only
        // if 3 are still left.
        if (bricksLeft == banner.count && *banner.shown == 0 && now - bricksBannerTime >= 10000u) {
            ShowGameMessage(banner.text, 3000.0f);
            *banner.shown = now;
            bricksBannerTime = now;
            break;
        }
    }
    const uint32_t red = hostTally[0].score + opponentTally[0].score;
    const uint32_t blue = hostTally[1].score + opponentTally[1].score;
    // A tie leaves leader alone, so a colour that led before the tie and leads again after it has
    // not taken the lead anew.
    if (red == blue)
        return;
    const int32_t ahead = red > blue ? 0 : 1;
    const char* taken = ahead == 0 ? "Red has taken the lead" : "Blue has taken the lead";
    const char* holding = ahead == 0 ? "Red is in the lead" : "Blue is in the lead";
    const char* text = nullptr;
    if (leader != ahead && now - leadBannerTime >= 10001u)
        text = taken;
    else if (now - leadBannerTime >= 45001u)
        text = holding;
    if (text) {
        ShowGameMessage(text, 3000.0f);
        leadBannerTime = now;
    }
    // Updated even when no text was shown. A change within ten seconds of the last lead banner is
    // therefore not announced later as taken; after 45 seconds the colour is named as being in the
    // lead.
    leader = ahead;
}

float KLVGameInstance::EstimateTravelDistance(float t, float v) const
{
    const float vmin = minBallSpeed;
    // At or below the minimum speed the ball keeps that speed, as
    // EstimateTravelTime assumes.
    if (v <= vmin)
        return std::max(t * vmin, 0.0f);
    // Time until the ball has slowed to the minimum; from then on it moves evenly. With speed 0.3
    // and minimum 0.1, t1 is 5000 ms and covers 1000. So 6000 ms gives 1000 + 100 = 1100, while
    // 1000 ms ends before t1 and gives 300 - 20 = 280.
    const float t1 = (v - vmin) / kDeceleration;
    const float d = t > t1 ? t1 * v - 2e-5f * t1 * t1 + (t - t1) * vmin : t * v - 2e-5f * t * t;
    return std::max(d, 0.0f);
}

// The inverse of EstimateTravelDistance: with the same speeds, 1100 gives 6000 ms and 280 gives
// 1000 ms. minBallSpeed must be above zero, as the even stretch divides by it.
float KLVGameInstance::EstimateTravelTime(float d, float v) const
{
    if (d <= 0.0f)
        return 0.0f;
    const float vmin = minBallSpeed;
    const float t1 = v > vmin ? (v - vmin) / kDeceleration : 0.0f;
    const float d1 = t1 * v - 2e-5f * t1 * t1;
    if (d >= d1)
        return (d - d1) / vmin + t1;
    // Solves the slowing motion for time. The smaller root is the first moment the distance is
    // reached, and the max keeps a rounding error from putting a negative number under the root.
    const float s = std::sqrt(std::max(0.0f, v * v - 8e-5f * d));
    const float t = (v - s) / kDeceleration;
    return t > 0.0f ? t : (v + s) / kDeceleration;
}

uint32_t KLVGameInstance::GetLevelScore(uint32_t colour) const
{
    // Adds brick and goal points of both programs only; the separate score field used for the lead
    // banners is not part of it. A colour above 1 is taken as 1.
    const uint32_t c = std::min(colour, 1u);
    return hostTally[c].brickPoints + hostTally[c].goalPoints + opponentTally[c].brickPoints +
           opponentTally[c].goalPoints;
}

bool KLVGameInstance::AddSubscriber(int32_t clientIndex, uint8_t spectator)
{
    for (const Subscriber& s : recipients)
        if (s.clientIndex == clientIndex && s.spectator == spectator)
            return false;
    // A client has one entry at most. One that changes between playing and watching loses its old
    // entry and goes to the end of the list; asking for the role it already has returns false.
    recipients.remove_if([clientIndex](const Subscriber& s) { return s.clientIndex == clientIndex; });
    recipients.push_back(Subscriber{clientIndex, spectator});
    return true;
}

int32_t KLVGameInstance::SpectatorCount() const
{
    return int32_t(std::count_if(recipients.begin(), recipients.end(), [](const Subscriber& s) { return s.spectator; }));
}

bool KLVGameInstance::RemoveSubscriber(int32_t clientIndex)
{
    const size_t before = recipients.size();
    recipients.remove_if([clientIndex](const Subscriber& s) { return s.clientIndex == clientIndex; });
    // True only if the client was in the list.
    return recipients.size() != before;
}

void NormaliseVector(float v[2])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // A zero vector stays zero instead of being divided by its length.
    if (length != 0.0f) {
        v[0] /= length;
        v[1] /= length;
    }
}

// Moves a point along a path with turns and returns how many it passed. From (0, 0) heading (1,
// 0), with a turn at (3, 0) towards (0, 1) and a distance of 5, it uses 3 to reach the turn and
// ends at (3, 2), returning 1.
uint32_t AdvanceAlongPath(std::list<KLVPathPoint>& path, float position[2], float direction[2], float distance,
                          bool consume)
{
    uint32_t passed = 0;
    for (auto it = path.begin(); it != path.end();) {
        const float e = std::hypot(it->x - position[0], it->y - position[1]);
        // A distance that ends exactly on the turn does not pass it. The turn is then taken on the
        // next call, when it lies at distance 0.
        if (distance <= e)
            break;
        position[0] = it->x;
        position[1] = it->y;
        direction[0] = it->dirX;
        direction[1] = it->dirY;
        NormaliseVector(direction);
        // With consume the passed points leave the list; without it the path stays whole, so a
        // position ahead can be worked out without using it up.
        it = consume ? path.erase(it) : std::next(it);
        ++passed;
        distance -= e;
    }
    // The rest of the way follows the current direction, not the line to the next point, so
    // direction must be of unit length and agree with the path.
    position[0] += direction[0] * distance;
    position[1] += direction[1] * distance;
    return passed;
}

// Sorts waiting games first and ended ones last. Two different states between those fall through
// to the id, where the higher one comes first.
bool CompareGamesByStateAndId(const ZQLobbyGame* a, const ZQLobbyGame* b)
{
    if (a->state != b->state) {
        if (a->state == ZQLobbyGame::kWaiting)
            return true;
        if (b->state == ZQLobbyGame::kWaiting)
            return false;
        if (a->state == ZQLobbyGame::kEnded)
            return false;
        if (b->state == ZQLobbyGame::kEnded)
            return true;
    }
    // Compared as unsigned, so a negative id ranks as very large and comes first. Equal ids give
    // false, as a sort order requires.
    return uint32_t(a->gameId) > uint32_t(b->gameId);
}

// Highest id first, with the same unsigned reading as above and without regard to the state.
bool CompareGamesById(const ZQLobbyGame* a, const ZQLobbyGame* b)
{
    return uint32_t(a->gameId) > uint32_t(b->gameId);
}
