// The sending side of a networked match: the order numbers, the send cycle
// and the senders refused for what their program may not say.
#include "NetMatchFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(OrderNumbers, StaleDroppedAndWrapAccepted)
{
    // The cases fix both edges of the wrap rule. A number above the last one is accepted and an
    // equal one is refused, so a repeated update is dropped. A lower one counts as a wrap when it
    // is at most 255 and the last was past 15000: 255 after 15001 passes, while 256 after 15001
    // and 5 after 15000 are taken as late.
    struct {
        uint32_t n, last;
        bool accepted;
    } const cases[] = {
        {1, 0, true}, {7, 3, true}, {99, 100, false}, {100, 100, false}, {0, 65535, true}, {255, 15001, true},
        {256, 15001, false}, {5, 15000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KLVGameInstance::AcceptOrder("Ball", c.n, c.last), c.accepted) << c.n << " after " << c.last;

    KLVGameInstance game;
    // The counter runs from 0xFFFF back to 0, which is why the receiver needs the wrap rule above.
    // Paddle, ball and brick counters are separate, and a fresh one hands out 1 first, which is
    // newer than a receiver's starting 0.
    game.orders[1].paddleSent = 0xFFFE;
    EXPECT_EQ(game.NextPaddleOrder(1), 0xFFFFu);
    EXPECT_EQ(game.NextPaddleOrder(1), 0u);
    EXPECT_EQ(game.NextBallOrder(0), 1u);
    EXPECT_EQ(game.NextBrickOrder(0), 1u);
}

TEST_F(NetMatch, SendCycleRunsOnePhasePerFrame)
{
    AddBall(40000, 0, 320, 240, 0, 1, 0.3f);
    std::vector<uint32_t> codes;
    // Collects the codes sent to one client. lobby.sent keeps the other recipients' copies as
    // well, until the next call clears it.
    auto frame = [&](float ms) {
        lobby.sent.clear();
        game->RunSendCycle(ms);
        codes.clear();
        for (const auto& s : lobby.sent)
            if (s.client == kBlueProgram)
                codes.push_back(CodeOf(s.bytes));
    };
    frame(25);  // the clock starts at 0: nothing yet
    EXPECT_TRUE(codes.empty());
    // The cycle has four phases, two of them for balls, so the fifth entry is the first phase come
    // round again. The time is added after the clock is checked, so each 25 ms frame sends on what
    // the frame before it left there.
    const uint32_t expected[] = {KLVGameMsg::kPaddleUpdate, KLVGameMsg::kBallUpdate, KLVGameMsg::kBrickUpdate,
                                 KLVGameMsg::kBallUpdate, KLVGameMsg::kPaddleUpdate};
    for (uint32_t code : expected) {
        frame(25);
        ASSERT_EQ(codes.size(), 1u);
        EXPECT_EQ(codes[0], code);
    }
    // Every recipient gets each update, on the unreliable channel.
    EXPECT_EQ(lobby.sent.size(), 2u);
    EXPECT_EQ(lobby.sent[0].channel, 0);
    // A long frame sends one phase and the clock drops below 25.
    game->sendClock = 0;
    frame(80);
    EXPECT_FLOAT_EQ(game->sendClock, 80.0f);
    frame(0);
    EXPECT_EQ(codes.size(), 1u);
    // One phase ran and the whole 25 ms steps were taken off: 80 - 75 = 5. A clock left at 55
    // would make the next frames send the backlog one after another.
    EXPECT_FLOAT_EQ(game->sendClock, 5.0f);
}

TEST_F(NetMatch, NoBallUpdateWithoutBallsButBricksAlways)
{
    game->sendPhase = 1;  // next is ball phase 2
    game->sendClock = 25;
    game->RunSendCycle(0);
    EXPECT_TRUE(lobby.sent.empty());
    // The empty ball phase still passes its turn on. The clock is filled again so that the next
    // call reaches the brick phase.
    game->sendClock = 25;
    game->RunSendCycle(0);
    ASSERT_FALSE(lobby.sent.empty());
    EXPECT_EQ(CodeOf(lobby.sent[0].bytes), KLVGameMsg::kBrickUpdate);
}

// Forged messages: each from a program that may not send it; none changes
// the match.
TEST_F(NetMatch, ForgedSendersAreRefused)
{
    // This ball heads along (0, 1) while the forged record below says (1, 0), so an accepted
    // forgery would show in redX.
    KLVEntityBallBase* redBall = AddBall(41000, 0, 300, 300, 0, 1, 0.3f);
    struct Snapshot {
        int32_t state, levelIndex;
        uint8_t timedOut, peerReady, resultsDone0;
        size_t objects;
        float paddleTarget, redX, redY;
        uint32_t blueScore;
        // Compares member by member, floats exactly: a refused message must leave the values
        // untouched, not merely close. A field added to Snapshot joins the comparison by itself.
        bool operator==(const Snapshot&) const = default;
    };
    auto snap = [&] {
        return Snapshot{game->state,
                        game->levelIndex,
                        game->timedOut,
                        game->peerReady,
                        game->resultsDone[0],
                        match->layer->Objects().size(),
                        static_cast<KLVNetPlayerControl*>(match->blue->control.get())->targetX,
                        redBall->dirX,
                        redBall->dirY,
                        game->TallyFor(match->blue.get(), 1).score};
    };
    KLVPaddleUpdateMsg redPaddle;  // red is played here
    // Order 1 is newer than the starting 0, so staleness cannot be what drops these updates.
    redPaddle.order = 1;
    redPaddle.colour = 0;
    redPaddle.x = 100;
    KLVPaddleUpdateMsg bluePaddle = redPaddle;
    bluePaddle.colour = 1;
    bluePaddle.scores[1] = 999;
    KLVBallUpdateMsg redBalls;
    redBalls.order = 1;
    redBalls.colour = 0;
    KLVBallRecord rec;
    rec.id = 41000;
    rec.x = 10;
    rec.y = 10;
    rec.dirX = 1;
    rec.speed = 0.4f;
    rec.active = 1;
    redBalls.balls.push_back(rec);
    KLVBallSpawnMsg spawn;
    spawn.colour = 1;
    spawn.ballId = 42000;
    KLVLevelChangeMsg change;
    change.levelIndex = 0;
    KLVBonusResultsMsg results;
    KLVResultsDoneMsg done;
    struct Case {
        const char* name;
        int32_t from;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"red paddle from the blue program", kBlueProgram, EncodeGameMessage(5, redPaddle)},
        {"blue paddle from a stranger", kStranger, EncodeGameMessage(5, bluePaddle)},
        {"blue paddle from a spectator", kSpectator, EncodeGameMessage(5, bluePaddle)},
        {"blue paddle from the room", kRoom, EncodeGameMessage(5, bluePaddle)},
        {"red balls from the blue program", kBlueProgram, EncodeGameMessage(5, redBalls)},
        {"ball spawn from a player", kBlueProgram, EncodeGameMessage(5, spawn)},
        {"time-out from a player", kBlueProgram, EncodeGameMessage(5, KLVTimeOutMsg{})},
        {"time-out from a spectator", kSpectator, EncodeGameMessage(5, KLVTimeOutMsg{})},
        {"level change from a player", kBlueProgram, EncodeGameMessage(5, change)},
        {"results from a player", kBlueProgram, EncodeGameMessage(5, results)},
        {"results done to a non-referee", kBlueProgram, EncodeGameMessage(5, done)},
        {"ready from a spectator", kSpectator, EncodeGameMessage(5, KLVReadyMsg{})},
        {"ready from a stranger", kStranger, EncodeGameMessage(5, KLVReadyMsg{})},
    };
    for (const Case& c : cases) {
        // Taken afresh for each case, so an accepted forgery is reported under its own name and
        // does not fail the cases after it.
        const Snapshot before = snap();
        DeliverBytes(c.from, c.bytes);
        EXPECT_TRUE(snap() == before) << c.name;
    }
    // The same messages from the programs that may send them do act.
    Deliver(kBlueProgram, bluePaddle);
    // This update carries the same order 1 as the refused ones. An equal number is dropped as
    // stale, so its acceptance also shows that a refused sender does not use up the colour's order
    // number.
    EXPECT_FLOAT_EQ(static_cast<KLVNetPlayerControl*>(match->blue->control.get())->targetX, 100.0f);
    EXPECT_EQ(game->TallyFor(match->blue.get(), 1).score, 999u);
    Deliver(kRoom, KLVTimeOutMsg{});
    EXPECT_EQ(game->timedOut, 1);
    Deliver(kBlueProgram, KLVReadyMsg{});
    EXPECT_EQ(game->peerReady, 1);
}

}  // namespace
