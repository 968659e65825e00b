// Every match message kind, with a value in every field, as the bytes the
// peers of a match have always exchanged; and read back, the same bytes.
#include "board/match/KLVGameMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/HexBytes.h"

namespace {

// Sits in the header of each expected string below, so changing it means changing those strings
// too.
constexpr uint32_t kGameId = 0x00C0FFEE;

// A message's bytes and a way to read them back into a message of its kind.
struct WireCase {
    // The message's type is hidden behind the function, so that one list can hold all the kinds.
    std::string name;
    std::vector<uint8_t> bytes;
    // Reads the body, then writes what it read: empty when it was refused
    // or did not end where the body does.
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> readAndWriteAgain;
};

// Encodes the message now and keeps a reader for its type. The lambda captures nothing from the
// message: what it writes again can come only from the bytes it is given.
template <class Message>
WireCase Case(const std::string& name, const Message& message)
{
    return {name, EncodeGameMessage(kGameId, message), [](const std::vector<uint8_t>& bytes) {
                ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
                uint32_t code = 0, gameId = 0;
                reader.ReadBits(&code, 32);
                reader.ReadBits(&gameId, 32);
                KLVMessageReader r(reader);
                Message back;
                // Fewer than 8 bits may be left, since the last byte is padded. A whole byte left
                // over means the reader stopped before the body's end, and the case counts as
                // refused.
                if (code != Message::kCode || gameId != kGameId || !back.Read(r) || reader.GetBitsLeft() >= 8)
                    return std::vector<uint8_t>{};
                // Comparing bytes and not fields allows for quantised values, which do not come
                // back as they were. The offset 37.5 is sent as step 176 and read as the middle of
                // that step, about 37.89, which is step 176 again.
                return EncodeGameMessage(kGameId, back);
            }};
}

KLVPaddleUpdateMsg Paddle(uint32_t weapon)
{
    KLVPaddleUpdateMsg m;
    m.order = 0xBEEF;
    m.colour = 1;
    m.mirrored = 1;
    // The offsets cover both signs, values near the ends of -100 to 100, and the middle: 0.1 falls
    // in step 128 and -0.1 in step 127.
    m.held = {{0x1234, 37.5f, -12.25f}, {0x8001, -99.0f, 99.5f}, {7, 0.1f, -0.1f}};
    m.weapon = weapon;
    // Caught balls travel with the catch ball weapon, so the list is filled for that weapon and
    // the other paddle case shows the layout without it.
    if (weapon == KLVPaddleUpdateMsg::kCatchBall)
        m.caught = {{0x4321, 12.0f, -44.0f, 63.0f}, {0x0101, -80.0f, 5.5f, -17.0f}};
    m.fireHeld = 1;
    m.x = 613;
    m.scores[0] = 123456789;
    m.scores[1] = 987654;
    m.awards[0] = 9;
    m.awards[1] = 14;
    // Six different values, so two meters written in the wrong order would change the bytes.
    const uint32_t meters[6] = {1, 3, 5, 7, 11, 15};
    std::copy(std::begin(meters), std::end(meters), m.meters);
    return m;
}

// points sets the length of the path. Each point differs from the last, and even with nine of them
// the positions stay inside the -50 to 700 that the 16-bit fields cover, so a difference in bytes
// is never due to clamping.
KLVBallRecord Ball(uint32_t id, size_t points)
{
    KLVBallRecord b;
    b.id = id;
    b.nextOwner = 1;
    b.pathValue = 87.625f;
    b.held = 1;
    b.active = 1;
    b.colour = 1;
    b.x = 311.7f;
    b.y = 452.3f;
    b.dirX = -0.6f;
    b.dirY = 0.8f;
    b.speed = 0.37f;
    b.fireTime = 4321.0f;
    for (size_t i = 0; i < points; ++i)
        b.path.push_back({100.0f + 37.0f * float(i), 460.0f - 55.0f * float(i), 0.28f - 0.1f * float(i), -0.96f});
    return b;
}

KLVBallUpdateMsg BallUpdate(std::vector<KLVBallRecord> balls)
{
    KLVBallUpdateMsg m;
    m.order = 4242;
    m.colour = 1;
    m.mirrored = 1;
    m.balls = std::move(balls);
    return m;
}

KLVSplitBallRecord SplitBall(uint32_t id)
{
    // The last field takes the id's low bit, so the two records used below have it both ways:
    // 55001 gives 1 and 60002 gives 0.
    return {id, 222.5f, 333.25f, 0.6f, -0.8f, 0.31f, 777.0f, id & 1};
}

// Builds one message of each kind, two for the paddle. Neighbouring fields get different values
// where their width allows it, so that swapped, shifted or narrowed fields show up in the bytes.
std::vector<WireCase> EveryKind()
{
    KLVBallSpawnMsg spawn;
    spawn.colour = 1;
    spawn.ballId = 0xA5C3;
    KLVBallLostMsg lost;
    lost.ballId = 0xCAFEBABE;
    lost.colour = 1;
    lost.bottom = 1;
    lost.mirrored = 0;
    lost.x = 617;
    lost.goal = 1;
    KLVBrickHitMsg hit;
    hit.brickId = 0x0F0E;
    hit.ballId = 0x8899;
    hit.hitsLeft = 3;
    hit.x = 123.456f;
    hit.y = -7.5f;
    KLVBrickUpdateMsg bricks;
    bricks.order = 777;
    bricks.levelIndex = 93;
    bricks.colour = 1;
    // Runs through each value a 4-bit state can have. With the two added below there are 18
    // entries, the 12 (hex) that stands before the states in the expected bytes.
    for (uint8_t s = 0; s < 16; ++s)
        bricks.states.push_back(s);
    bricks.states.push_back(3);
    bricks.states.push_back(9);
    KLVServerUpdateMsg server;
    server.playerId = 0x01020304;
    server.idleTime = 1234.5f;
    server.redBalls = 17;
    server.blueBalls = 250;
    KLVCatchUpMsg catchUp;
    catchUp.mirrored = 1;
    catchUp.levelIndex = 6;
    // The positions include -49 and 699, close to both ends of the range a ball's position may
    // have, and a fraction that must survive.
    catchUp.balls = {{0x9001, 1, 0, 1, 1, 0, 12.5f, 600.25f}, {0x0002, 0, 1, 0, 1, 1, -49.0f, 240.0f},
                     {0xFFFF, 1, 1, 0, 0, 1, 699.0f, 0.5f}};
    KLVPowerUpSpawnMsg powerUp;
    powerUp.colour = 1;
    powerUp.mirrored = 1;
    powerUp.powerUpId = 5501;
    powerUp.kind = 9;
    powerUp.x = 311.25f;
    powerUp.y = 199.125f;
    powerUp.velocityX = -0.125f;
    powerUp.velocityY = 0.0625f;
    powerUp.accelerationY = -0.0003f;
    KLVLightningMsg lightning;
    lightning.colour = 1;
    // Five targets stay below the limit of the 3-bit count, so nothing is cut here; the overlong
    // list has its own test.
    lightning.targets = {{701, 0}, {702, 125}, {0xFFFE, 250}, {9, 0xFFFF}, {4660, 600}};
    KLVBallSwapMsg swap;
    swap.colour = 1;
    KLVBallExplosionMsg explosion;
    explosion.colour = 1;
    KLVBallSplitMsg split;
    // Owner differs from its two neighbours: the three bits 1, 0, 1 and the 5-bit count 2 make the
    // byte A2.
    split.colour = 1;
    split.owner = 0;
    split.mirrored = 1;
    split.balls = {SplitBall(55001), SplitBall(60002)};
    split.requests = {0x8123, 0x0042, 0xFFFF};
    KLVLevelEndStateMsg end;
    end.colour = 1;
    end.redBrickPoints = 1100;
    end.redGoalPoints = 2200;
    end.blueBrickPoints = 3300;
    end.blueGoalPoints = 4400;
    end.blueBallsLost = 5;
    end.redBallsLost = 6;
    end.blueBallsStopped = 70;
    // 80000 does not fit in 16 bits, so a counter narrowed to that width would be noticed.
    end.redBallsStopped = 80000;
    end.lastBrickColour = 1;
    KLVBonusResultsMsg bonus;
    bonus.rows[0] = {1010, 2020, 3030, 4040, 5};
    bonus.rows[1] = {6060, 7070, 8080, 9090, 12};
    bonus.nextLevel = 200;
    KLVResultsDoneMsg done;
    done.colour = 1;
    KLVLevelChangeMsg change;
    change.levelIndex = 117;
    KLVGameDataMsg data;
    data.clientId = 0xDEADBEEF;
    // The names are the keys into kExpected and must match its rows letter for letter.
    return {
        Case("paddle update", Paddle(KLVPaddleUpdateMsg::kMinigun)),
        Case("paddle update with a catch ball", Paddle(KLVPaddleUpdateMsg::kCatchBall)),
        Case("ball update", BallUpdate({Ball(33000, 3), Ball(0x8002, 0)})),
        Case("ball spawn", spawn),
        Case("ball lost", lost),
        Case("brick hit", hit),
        Case("brick update", bricks),
        Case("server update", server),
        Case("catch-up", catchUp),
        Case("ready", KLVReadyMsg{}),
        Case("power-up spawn", powerUp),
        Case("lightning", lightning),
        Case("ball swap", swap),
        Case("ball explosion", explosion),
        Case("ball split", split),
        Case("time-out", KLVTimeOutMsg{}),
        Case("level end state", end),
        Case("bonus results", bonus),
        Case("results done", done),
        Case("level change", change),
        Case("connection confirmation", data),
    };
}

// The bytes today's writers produce, captured once: a change to a writer
// or a reader that moves a bit breaks the match with older programs.
const char* const kExpected[][2] = {
    {"paddle update", "D8A3010000C0FFEEBEEFC0C48D2C1C2000407FC001E01FCE65075BCD15000F12069E1357BF"},
    {"paddle update with a catch ball", "D8A3010000C0FFEEBEEFC0C48D2C1C2000407FC001E01FD812190C7A3E800808CC3B5665075BCD15000F12069E1357BF"},
    {"ball update", "D8A3011000C0FFEE1092110280E850ABD0003BDBAD5B99999F3335EB82E28B3333AE14A3D7051E3FD49B4E970A051E4C7588888A3D051E800250ABD0003BDBAD5B99999F3335EB82E288"},
    {"ball spawn", "D8A3011100C0FFEE00000001A5C3"},
    {"ball lost", "D8A3011200C0FFEECAFEBABEC26980"},
    {"brick hit", "D8A3012000C0FFEE0F0E88990342F6E979C0F00000"},
    {"brick update", "D8A3012100C0FFEE0309BB120123456789ABCDEF39"},
    {"server update", "D8A3013400C0FFEE01020304449A500011FA"},
    {"catch-up", "D8A3013500C0FFEE01060390014C82900000882C200000042F091000010DC00003FFFD4A21760001F8000000"},
    {"ready", "D8A3013600C0FFEE"},
    {"power-up spawn", "D8A3014000C0FFEEC55F49439BA00043472000BE0000003D800000B99D4952"},
    {"lightning", "D8A3014100C0FFEED02BD000002BE007DFFFE00FA0009FFFF123402580"},
    {"ball swap", "D8A3014200C0FFEE80"},
    {"ball explosion", "D8A3014300C0FFEE80"},
    {"ball split", "D8A3014400C0FFEEA2D6D9435E800043A6A0003F19999ABF4CCCCD3E9EB85244424000F53121AF400021D350001F8CCCCD5FA666669F4F5C29222120000702460085FFFE"},
    {"time-out", "D8A3014500C0FFEE"},
    {"level end state", "D8A3015000C0FFEE800002260000044C000006720000089800000002800000030000002300009C4040"},
    {"bonus results", "D8A3015100C0FFEE000003F2000007E400000BD600000FC800000005000017AC00001B9E00001F90000023820000000CC8"},
    {"results done", "D8A3015200C0FFEE80"},
    {"level change", "D8A3015300C0FFEE75"},
    {"connection confirmation", "D8A2006700C0FFEEDEADBEEF"},
};

// An unknown name gives "?", which is no hex text, so a case without an expected row fails under
// its own name and does not pass by accident.
std::string ExpectedHex(const std::string& name)
{
    for (const auto& row : kExpected)
        if (name == row[0])
            return row[1];
    return "?";
}

TEST(GameMessageWire, EveryKindWritesTheBytesPeersExpect)
{
    const std::vector<WireCase> cases = EveryKind();
    // The loop below goes by the cases and would not notice an expected row that no case uses;
    // comparing the two sizes does.
    EXPECT_EQ(cases.size(), std::size(kExpected));
    for (const WireCase& c : cases)
        EXPECT_EQ(Hex(c.bytes), ExpectedHex(c.name)) << c.name;
}

TEST(GameMessageWire, EveryKindReadsBackToTheSameBytes)
{
    for (const WireCase& c : EveryKind()) {
        // An encoder that refuses returns no bytes, and so does readAndWriteAgain. Without this
        // check two refusals would compare as equal and pass.
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        EXPECT_EQ(Hex(c.readAndWriteAgain(c.bytes)), Hex(c.bytes)) << c.name;
    }
}

// The other two records the match writes: its start report to the room and
// the description inside the room's game information.
TEST(GameMessageWire, TheStartReportAndTheGameDescriptionKeepTheirBytes)
{
    // The start report has its own Encode and no game id in the header: after the code come its
    // three values, 32 bits each.
    EXPECT_EQ(Hex(KLVGameInitMsg{0x11223344, 0x55667788, 0x0000ABCD}.Encode()), "D8A2006411223344556677880000ABCD");
    KLVGameInfoRecord info;
    // Some fields share bytes, which the expected text shows: state 5 and connection result 3 make
    // 53, six spectators and the private bit make 0D, and awards 2 and 13 make 2D.
    info.boardsetId = 0x00A1B2C3;
    info.state = 5;
    info.connectionResult = 3;
    info.opponentId = 0x10203040;
    info.maxSpectators = 6;
    info.privateGame = 1;
    info.enabledPowerUps = 0x2BD;
    info.powerUpFrequency = 1.75f;
    info.scores[0] = 31337;
    info.scores[1] = 4242;
    info.awards[0] = 2;
    info.awards[1] = 13;
    info.chatRoomId = 0x77;
    std::vector<uint8_t> bytes(64, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(info.Write(w));
    // Cuts the 64-byte buffer to the 29 bytes written, so the comparison also fixes the record's
    // length.
    bytes.resize(size_t(w.GetBytesUsed()));
    EXPECT_EQ(Hex(bytes), "00A1B2C353102030400D02BD3FE0000000007A69000010922D00000077");
}

// A list longer than its count field allows: some writers send its first
// entries, others refuse the message; a message past its buffer is refused.
TEST(GameMessageWire, OverlongListsAreCutOrRefusedAsBefore)
{
    KLVPaddleUpdateMsg held = Paddle(KLVPaddleUpdateMsg::kCatchBall);
    // Copied before the lists are replaced, so both messages agree in everything but the list
    // lengths. Equal bytes then prove that the overlong lists were cut to their first
    // kMaxHeldRecords and that the count was written to match.
    KLVPaddleUpdateMsg heldCut = held;
    held.held.assign(23, {0x55, 10.0f, -10.0f});
    heldCut.held.assign(KLVGameMsg::kMaxHeldRecords, {0x55, 10.0f, -10.0f});
    held.caught.assign(21, {0x66, 1.0f, 2.0f, 3.0f});
    heldCut.caught.assign(KLVGameMsg::kMaxHeldRecords, {0x66, 1.0f, 2.0f, 3.0f});
    EXPECT_EQ(Hex(EncodeGameMessage(kGameId, held)), Hex(EncodeGameMessage(kGameId, heldCut)));

    KLVBallRecord longPath = Ball(40000, 9);
    KLVBallRecord cutPath = Ball(40000, KLVGameMsg::kMaxPathPoints);
    // The size must apply the same cut as the writer. If Bits() counted all nine points, it would
    // overstate the room the record takes.
    EXPECT_EQ(longPath.Bits(), cutPath.Bits());
    EXPECT_EQ(Hex(EncodeGameMessage(kGameId, BallUpdate({longPath}))),
              Hex(EncodeGameMessage(kGameId, BallUpdate({cutPath}))));
    // Forty balls with full paths do not fit the transport.
    EXPECT_TRUE(EncodeGameMessage(kGameId, BallUpdate(std::vector<KLVBallRecord>(40, cutPath))).empty());

    KLVLightningMsg lightning, lightningCut;
    lightning.targets.assign(9, {5, 6});
    lightningCut.targets.assign(KLVGameMsg::kMaxLightningTargets, {5, 6});
    EXPECT_EQ(Hex(EncodeGameMessage(kGameId, lightning)), Hex(EncodeGameMessage(kGameId, lightningCut)));

    KLVBrickUpdateMsg bricks;
    // One entry past the limit. Brick states are matched with the level's objects by number and
    // position, and an update with the wrong count is dropped whole by the receiver, so cutting
    // the list would be of no use.
    bricks.states.assign(KLVBrickUpdateMsg::kMaxEntries + 1, 1);
    EXPECT_TRUE(EncodeGameMessage(kGameId, bricks).empty());
    KLVBallSplitMsg split;
    split.balls.assign(KLVGameMsg::kMaxSplitRecords + 1, SplitBall(1));
    EXPECT_TRUE(EncodeGameMessage(kGameId, split).empty());
    // Emptied first, so that the second refusal can come from the requests alone.
    split.balls.clear();
    split.requests.assign(KLVGameMsg::kMaxSplitRecords + 1, 9);
    EXPECT_TRUE(EncodeGameMessage(kGameId, split).empty());
    KLVCatchUpMsg catchUp;
    // At 87 bits a ball, 256 of them take about 2.8 KB and would fit the 4096 given here. What
    // refuses them is the 8-bit count, which ends at 255.
    catchUp.balls.assign(256, {});
    EXPECT_TRUE(EncodeGameMessage(kGameId, catchUp, 4096).empty());

    // Only the low bit of the last brick's colour travels.
    KLVLevelEndStateMsg end, endLow;
    end.lastBrickColour = 3;
    endLow.lastBrickColour = 1;
    EXPECT_EQ(Hex(EncodeGameMessage(kGameId, end)), Hex(EncodeGameMessage(kGameId, endLow)));
}

// The sizes that buffers and splits are worked out from are the sizes the
// field lists write.
TEST(GameMessageWire, TheSizesBuffersAreWorkedOutFromAreTheFieldLists)
{
    // Lists are empty in a default-made message, so the sizer counts the fields before the
    // records, the count included. When a field is added or widened, its constant has to change
    // with it, or messages would be planned too small for what gets written.
    EXPECT_EQ(KLVMessageSizer::Of(KLVCatchUpBall{}), KLVCatchUpBall::kBits);
    EXPECT_EQ(KLVMessageSizer::Of(KLVCatchUpMsg{}), KLVCatchUpMsg::kHeadBits);
    EXPECT_EQ(KLVMessageSizer::Of(KLVBallUpdateMsg{}), KLVBallUpdateMsg::kHeadBits);
    EXPECT_EQ(KLVMessageSizer::Of(KLVGameInfoRecord{}), KLVGameInfoRecord::kBits);
    // A ball's record grows by its path points, up to the count's limit.
    EXPECT_EQ(Ball(1, 2).Bits() - Ball(1, 0).Bits(), 2 * 64);
}

}  // namespace
