#include "board/match/KLVGameInstance.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "BoardWriter.h"
#include "app/KLVPlayer.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityEndZone.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "support/BoardWorld.h"

namespace {

TEST(GameInstance, AFreshInstanceStartsEmpty)
{
    KLVGameInstance game;
    EXPECT_EQ(game.state, 0);
    EXPECT_EQ(game.levelIndex, -1);
    EXPECT_EQ(game.board, nullptr);
    EXPECT_EQ(game.nextBallId + 1, 32769u);
    EXPECT_EQ(game.nextSplitId[0] + 1, 55001u);
    EXPECT_EQ(game.nextSplitId[1] + 1, 60001u);
    EXPECT_EQ(game.nextPowerUpId[0] + 1, 1001u);
    EXPECT_EQ(game.nextPowerUpId[1] + 1, 5501u);
    EXPECT_EQ(game.soundOn, 1);
    EXPECT_FLOAT_EQ(game.minBallSpeed, 0.2f);
    EXPECT_FLOAT_EQ(game.maxBallSpeed, 0.4f);
    EXPECT_FLOAT_EQ(game.previewLength, 750.0f);
}

TEST(GameInstance, BallMotionModel)
{
    KLVGameInstance game;
    EXPECT_FLOAT_EQ(game.EstimateTravelDistance(0, 0.4f), 0);
    EXPECT_FLOAT_EQ(game.EstimateTravelTime(100, 0.2f), 500);
    EXPECT_FLOAT_EQ(game.EstimateTravelTime(100, 0.1f), 500);
    EXPECT_FLOAT_EQ(game.EstimateTravelTime(0, 0.3f), 0);
    // Below the minimum speed both keep the minimum speed.
    EXPECT_FLOAT_EQ(game.EstimateTravelDistance(500, 0.1f), 100);
    EXPECT_FLOAT_EQ(game.EstimateTravelTime(game.EstimateTravelDistance(800, 0.05f), 0.05f), 800);
    // The two agree where the ball still decelerates and after it stopped.
    for (float t : {100.0f, 1000.0f, 4000.0f}) {
        const float d = game.EstimateTravelDistance(t, 0.35f);
        EXPECT_NEAR(game.EstimateTravelTime(d, 0.35f), t, t * 1e-3f) << t;
    }
}

TEST(GameInstance, Subscribers)
{
    KLVGameInstance game;
    EXPECT_TRUE(game.AddSubscriber(4, 0));
    EXPECT_FALSE(game.AddSubscriber(4, 0));
    EXPECT_TRUE(game.AddSubscriber(4, 1));  // replaces the entry
    ASSERT_EQ(game.recipients.size(), 1u);
    EXPECT_EQ(game.recipients.front().spectator, 1);
    EXPECT_TRUE(game.RemoveSubscriber(4));
    EXPECT_FALSE(game.RemoveSubscriber(4));
}

class MatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        world.DefineStandardTypes();
        match = std::make_unique<TestMatch>(world);
        for (int i = 0; i < 8; ++i)
            match->Place("KLVSpriteBrick", "testbrick", 80.0f + 60.0f * float(i), 240.0f);
        match->Start();
    }
    int32_t Balls() const { return match->layer->CountBalls(0); }
    void Frames(int n, float ms = 10.0f)
    {
        for (int i = 0; i < n; ++i) {
            match->now += uint32_t(ms);
            match->game->Update(ms);
        }
    }

    BoardWorld world;
    std::unique_ptr<TestMatch> match;
};

TEST_F(MatchTest, StartLevelPlacesEndZonesAndPaddles)
{
    KLVGameInstance& game = *match->game;
    EXPECT_EQ(game.levelIndex, 0);
    ASSERT_NE(game.endZoneTop, nullptr);
    ASSERT_NE(game.endZoneBottom, nullptr);
    EXPECT_FLOAT_EQ(game.endZoneTop->y, 0);
    EXPECT_EQ(game.endZoneTop->colour, 0u);
    EXPECT_EQ(game.endZoneBottom->colour, 1u);
    EXPECT_FLOAT_EQ(match->red->paddle->y, 30);
    EXPECT_FLOAT_EQ(match->blue->paddle->y, 450);
    EXPECT_EQ(match->blue->paddle->side, 1u);
    EXPECT_TRUE(match->layer->HasGrid());
    EXPECT_EQ(game.colourPlayers[1], match->blue.get());
    // The same level again leaves one of each.
    game.RestartLevel();
    int zones = 0;
    for (KLVEntityBoardObject* o : match->layer->Objects())
        zones += o && o->IsA(KLVKindEndZone) && !o->HasFlag(KLVObjectFlag::Removed);
    EXPECT_EQ(zones, 2);
    // On the last level there is nowhere to advance to.
    game.AdvanceLevel();
    EXPECT_EQ(game.levelIndex, 0);
}

TEST_F(MatchTest, AStartedLevelIsDrawnWhole)
{
    // However the level starts (the network's level change, a spectator's
    // catch-up, the next board), nothing else redraws the bricks that stand
    // still.
    KLVGameInstance& game = *match->game;
    ASSERT_EQ(game.backScreen, &world.screen);
    world.screen.ResetDirtyRects();
    game.RestartLevel();
    bool whole = false;
    for (const ZQRect& r : *world.screen.GetDirtyRects())
        whole = whole || (r.left <= 0 && r.top <= 0 && r.right >= 640 && r.bottom >= 480);
    EXPECT_TRUE(whole);
}

TEST_F(MatchTest, BothColoursAreServedTogetherAfterAQuarterSecond)
{
    Frames(24);
    EXPECT_EQ(Balls(), 0);
    Frames(2);
    EXPECT_EQ(Balls(), 2);
    EXPECT_EQ(match->game->nextBallId, 32770u);  // 32769 and 32770
    EXPECT_EQ(match->red->paddle->heldBalls.size(), 1u);
    EXPECT_EQ(match->blue->paddle->heldBalls.size(), 1u);
    EXPECT_EQ(match->red->paddle->heldBalls.front().ball->id, 32769);
}

TEST_F(MatchTest, AColourThatLosesItsLastBallWaitsThreeSeconds)
{
    Frames(30);
    ASSERT_EQ(Balls(), 2);
    KLVEntityBallBase* redBall = match->red->paddle->heldBalls.front().ball;
    match->red->paddle->ReleaseBalls();
    match->layer->RemoveObject(redBall, true);
    Frames(299);  // 2990 ms with a blue ball still in play
    EXPECT_EQ(match->red->paddle->heldBalls.size(), 0u);
    Frames(2);
    EXPECT_EQ(match->red->paddle->heldBalls.size(), 1u);
    EXPECT_EQ(match->red->paddle->serveTime, 0.0f);
}

TEST_F(MatchTest, BannerSchedule)
{
    KLVGameInstance& game = *match->game;
    game.bricksLeft = 5;
    match->now += 2999;
    game.UpdateBanners();
    EXPECT_TRUE(game.bannerText.empty());
    match->now += 1;
    game.UpdateBanners();
    EXPECT_TRUE(game.bannerText.empty());  // within 10 s of the level start's stamp
    match->now += 10000;
    game.UpdateBanners();
    EXPECT_EQ(game.bannerText, "5 Bricks Remaining");
    game.bannerText.clear();
    match->now += 20000;
    game.UpdateBanners();
    EXPECT_TRUE(game.bannerText.empty());  // once a level
    game.bricksLeft = 3;
    game.UpdateBanners();
    EXPECT_EQ(game.bannerText, "3 Bricks Remaining");

    game.bannerText.clear();
    game.bricksLeft = 10;
    game.hostTally[0].score = 50;
    match->now += 10001;
    game.UpdateBanners();
    EXPECT_EQ(game.bannerText, "Red has taken the lead");
    game.bannerText.clear();
    match->now += 45000;
    game.UpdateBanners();
    EXPECT_TRUE(game.bannerText.empty());
    match->now += 1;
    game.UpdateBanners();
    EXPECT_EQ(game.bannerText, "Red is in the lead");
    game.opponentTally[1].score = 80;
    match->now += 10001;
    game.UpdateBanners();
    EXPECT_EQ(game.bannerText, "Blue has taken the lead");
    game.ShowGameMessage("Hello", 100);
    game.Update(60);
    EXPECT_EQ(game.bannerText, "Hello");
    game.Update(40);
    EXPECT_TRUE(game.bannerText.empty());
}

TEST_F(MatchTest, BallsEnteringAnEndZone)
{
    // A red ball in blue's zone is a goal: red scores, blue's losses count
    // twice. A blue ball in its own zone only counts one loss.
    struct Case {
        uint32_t ballColour;
        uint32_t goals, goalPoints, lost;
        uint8_t goalFlag;
    } const cases[] = {{0, 1, 500, 2, 1}, {1, 0, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ballColour);
        match->Start();
        match->blue->paddle->PlaceAt(100, 450);  // out of the way
        const float at[2] = {320, 400}, down[2] = {0, 1};
        auto* ball = static_cast<KLVEntityBallBase*>(
            match->layer->SpawnObject("KLVBallBase", "simpleball", at, down, 0.4f, 0));
        ball->SetColour(c.ballColour);
        ball->ownerColour = ball->nextOwnerColour = 0;
        for (int i = 0; i < 40 && ball->HasFlag(KLVObjectFlag::Active); ++i)
            ball->Think(16);
        EXPECT_FALSE(ball->HasFlag(KLVObjectFlag::Active));
        EXPECT_EQ(match->game->goalAgainst[1], c.goalFlag);
        EXPECT_EQ(match->game->goalAgainst[0], 0);
        const ColourTally* tally = match->game->hostTally;  // red owns the ball
        EXPECT_EQ(tally[c.ballColour].goals, c.goals);
        EXPECT_EQ(tally[c.ballColour].goalPoints, c.goalPoints);
        EXPECT_EQ(tally[c.ballColour].score, c.goalPoints);
        EXPECT_EQ(tally[1].ballsLost, c.lost);
        EXPECT_EQ(match->game->opponentTally[1].ballsLost, 0u);
    }
}

TEST_F(MatchTest, ChangingTheBoardSetFirstTearsTheLevelDown)
{
    Frames(30);
    ASSERT_EQ(match->red->paddle->heldBalls.size(), 1u);
    Board other;
    other.layers.push_back(std::make_unique<BoardLayer>());
    other.layers[0]->board = &other;
    ASSERT_TRUE(match->game->SetBoardset(&other));
    // Nothing the paddles held survives the old board.
    EXPECT_TRUE(match->red->paddle->heldBalls.empty());
    EXPECT_EQ(match->red->paddle->weapon, nullptr);
    EXPECT_EQ(match->game->boardBorrowed, 1);
    // A borrowed board gets no end zones and no paddles from StartLevel...
    EXPECT_EQ(match->game->endZoneTop, nullptr);
    EXPECT_TRUE(other.layers[0]->Objects().empty());
    // ...but one put there by SetPlayer is taken off again at the end.
    match->game->SetPlayer(0, match->red.get());
    EXPECT_EQ(other.layers[0]->Objects().size(), 1u);
    match->game->EndGame();
    EXPECT_TRUE(other.layers[0]->Objects().empty());
    EXPECT_EQ(match->red->paddle->layer, nullptr);
    EXPECT_EQ(match->game->state, 5);
    match->game->SetBoardset(nullptr);
}

// A player's record and its paddle outlive the matches it is seated in (a
// room deletes an old game while its players play new ones): nothing of them
// keeps pointing at a match that is gone, nor at one that seated another
// player in their place.
TEST_F(MatchTest, AMatchLetsGoOfThePlayersItSeated)
{
    KLVPlayer* red = match->red.get();
    KLVPlayer* blue = match->blue.get();
    ASSERT_EQ(red->paddle->game, match->game.get());
    // Sides swapped within the match: both stay its players.
    match->game->SetPlayer(0, blue);
    match->game->SetPlayer(1, red);
    EXPECT_EQ(red->game, match->game.get());
    EXPECT_EQ(blue->paddle->game, match->game.get());
    // Put off its side for a third player, the blue one is let go.
    KLVPlayer third;
    match->game->SetPlayer(0, &third);
    EXPECT_EQ(blue->game, nullptr);
    EXPECT_EQ(blue->paddle->game, nullptr);
    EXPECT_EQ(red->paddle->game, match->game.get());
    match->game = std::make_unique<KLVGameInstance>();
    for (KLVPlayer* player : {red, blue, &third}) {
        EXPECT_EQ(player->game, nullptr);
        EXPECT_EQ(player->layer, nullptr);
        if (player->paddle) {
            EXPECT_EQ(player->paddle->game, nullptr);
            EXPECT_EQ(player->paddle->layer, nullptr);
        }
    }
    // The paddle moves for the next match without asking the old one for
    // its screen.
    red->paddle->PlaceAt(100.0f, 450.0f);
}

size_t PaddlesOn(const BoardLayer& layer)
{
    return size_t(std::count_if(layer.Objects().begin(), layer.Objects().end(),
                                [](const KLVEntityBoardObject* object) { return object->IsA(KLVKindPaddle); }));
}

// Whoever owns a match and its players may free the players first (a
// shutdown, a fixture that declares the match before them): a player that
// goes leaves every seat that names it, in every match, and takes its
// paddle off the level, so the match's own end reads nothing freed.
TEST_F(MatchTest, PlayersDestroyedBeforeTheirMatchLeaveEverySeatThatNamesThem)
{
    KLVGameInstance* game = match->game.get();
    // An older game of the room's list still names blue as its host.
    KLVGameInstance older;
    older.hostPlayer = match->blue.get();
    older.SetPlayer(1, match->blue.get());
    game->SetPlayer(1, match->blue.get());
    ASSERT_EQ(PaddlesOn(*match->layer), 2u);

    match->red.reset();
    EXPECT_EQ(game->sidePlayers[0], nullptr);
    EXPECT_EQ(game->colourPlayers[0], nullptr);
    EXPECT_EQ(game->hostPlayer, nullptr);
    EXPECT_EQ(game->sidePlayers[1], match->blue.get());
    EXPECT_EQ(PaddlesOn(*match->layer), 1u);

    // Ended, the match no longer seats blue on its board but still names him.
    game->EndGame();
    ASSERT_EQ(match->blue->game, nullptr);
    match->blue.reset();
    EXPECT_EQ(game->sidePlayers[1], nullptr);
    EXPECT_EQ(game->opponentPlayer, nullptr);
    EXPECT_EQ(older.sidePlayers[1], nullptr);
    EXPECT_EQ(older.hostPlayer, nullptr);
    // The fixture's end destroys the match, as the test's end does the older.
}

// The other order: a match destroyed first leaves its players nothing that
// points back, and their later end touches no match.
TEST_F(MatchTest, AMatchDestroyedBeforeItsPlayersLeavesThemNothingToReach)
{
    auto other = std::make_unique<KLVGameInstance>();
    other->SetPlayer(0, match->blue.get());
    match->game->SetPlayer(1, match->blue.get());
    for (auto* game : {&match->game, &other}) {
        game->reset();
        for (KLVPlayer* player : {match->red.get(), match->blue.get()})
            EXPECT_EQ(player->game, nullptr);
    }
    EXPECT_TRUE(match->red->seatingMatches.empty());
    EXPECT_TRUE(match->blue->seatingMatches.empty());
    match->red.reset();
    match->blue.reset();
    match->game = std::make_unique<KLVGameInstance>();
}

TEST(GameInstance, ResetGameWithoutLayersHasNoLevel)
{
    BoardWorld world;
    KLVGameInstance game;
    Board empty;
    ASSERT_TRUE(game.SetBoardset(&empty));
    EXPECT_EQ(game.levelIndex, -1);
    EXPECT_EQ(game.layer, nullptr);
    game.state = 2;
    game.Update(16);  // nothing to do without a level
    EXPECT_FALSE(game.SetBoardset(nullptr));
}

}  // namespace

namespace {

TEST(GameInstance, LoadedBoardSetsPointEveryObjectBackAtTheMatch)
{
    BoardWorld world;
    world.DefineStandardTypes();
    BoardSetRecord set;
    set.id = 9;
    set.name = "Nine";
    for (int i = 0; i < 2; ++i) {
        BoardLayerRecord layer;
        layer.name = "L" + std::to_string(i);
        layer.objects = {{"KLVSpriteBrick", "testbrick", 100, 100}};
        set.layers.push_back(layer);
    }
    world.folder.Write("nine.tbs", EncodeBoardFile(set));
    KLVGameInstance game;
    game.loaderFiles = [&world] { return world.ThreadFiles(); };
    ASSERT_TRUE(game.LoadBoardset("nine.tbs"));
    ASSERT_EQ(game.board->layers.size(), 1u);
    ASSERT_TRUE(game.StartBoardsetLoading());
    ASSERT_TRUE(FinishBoardsetLoading(game));
    ASSERT_EQ(game.board->layers.size(), 2u);
    for (const auto& layer : game.board->layers)
        for (KLVEntityBoardObject* object : layer->PlacedObjects())
            EXPECT_EQ(object->game, &game) << layer->name;
    EXPECT_FALSE(game.LoadBoardset("missing.tbs"));
    EXPECT_EQ(game.boardsetId, 9);  // a failed load keeps the match as it was
}

}  // namespace
