/*
 * Checks match messages at the level of bits, then what a room's game description does to the game
 * that reads it. EncodeGameMessage puts a 32-bit code and a 32-bit game id before the body; Decode
 * takes them off again and hands the body to the message's own Read. BitBuilder packs the expected
 * bits without the product's writer, so a mistake shared by writer and reader still shows, and it
 * also builds the malformed bodies. In the description tests a KLVGameInfoRecord is written and
 * passed to ReadGameInfo, whose result depends on the lobby, the host and CurrentGameInstance, so
 * these are set before the read.
 */
#include "board/match/KLVGameMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/Board.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "support/BoardWorld.h"
#include "support/HexBytes.h"
#include "support/RecordingLobby.h"

namespace {

// Reads the body of a message encoded with EncodeGameMessage.
template <class Message>
bool Decode(const std::vector<uint8_t>& bytes, Message* out, std::string* error = nullptr)
{
    ZQBitReader reader(bytes.data(), int32_t(bytes.size()));
    // The game id is read to get past it and is not compared. When the header is short or the code
    // belongs to another kind, the function returns before error is written, so a caller that
    // finds a reason there knows that the body's reader gave it. Bits left over after the body are
    // not looked at.
    uint32_t code = 0, gameId = 0;
    if (!reader.ReadBits(&code, 32) || !reader.ReadBits(&gameId, 32) || code != Message::kCode)
        return false;
    KLVMessageReader r(reader);
    const bool ok = out->Read(r);
    if (error)
        *error = r.Error();
    return ok;
}

// Bytes built by hand, field by field, MSB first.
struct BitBuilder {
    std::vector<uint8_t> bytes;
    int32_t bits = 0;
    // Appends the low n bits of value, highest first, and drops the bits above them. On an empty
    // builder Put(5, 3) adds 1, 0, 1 and leaves the single byte A0. Returning the builder lets a
    // message be written as one chain of fields.
    BitBuilder& Put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            // A new byte starts at zero, so the unused bits of the last byte stay 0, as they do in
            // the encoded messages compared with it.
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (bits % 8));
            ++bits;
        }
        return *this;
    }
    BitBuilder& Float(float f)
    {
        // Copies the float's 32 bits unchanged, without the aliasing trouble of a pointer cast:
        // 1.0f goes out as 3F800000.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return Put(v, 32);
    }
};

TEST(GameMessages, HeaderAndSmallEventsByteForByte)
{
    KLVBallSpawnMsg spawn;
    spawn.colour = 1;
    // The id has both its top and its bottom bit set, so swapped bytes or a field one bit too
    // narrow would change the result.
    spawn.ballId = 0x8001;
    // code D8A30111, game 7, u32 colour 1, u16 id.
    EXPECT_EQ(Hex(EncodeGameMessage(7, spawn)), "D8A3011100000007000000018001");

    // The id takes 32 bits and the rest 1 + 1 + 1 + 13 + 1 = 17, together 49 bits, so the body
    // fills seven bytes and the last seven bits are padding.
    KLVBallLostMsg lost;
    lost.ballId = 0x12345678;
    lost.colour = 1;
    lost.bottom = 0;
    lost.mirrored = 1;
    lost.x = 320;  // 0 0001 0100 0000
    lost.goal = 1;
    // After the id: 1 0 1 0000101000000 1 -> 1010 0001 0100 0000 1(000)
    EXPECT_EQ(Hex(EncodeGameMessage(1, lost)), "D8A301120000000112345678A14080");

    KLVBallSwapMsg swap;
    swap.colour = 1;
    // A body of one bit still costs a byte: colour 1 becomes 80. The ready message below has no
    // body and is the eight header bytes alone.
    EXPECT_EQ(Hex(EncodeGameMessage(2, swap)), "D8A301420000000280");
    EXPECT_EQ(Hex(EncodeGameMessage(2, KLVReadyMsg{})), "D8A3013600000002");

    KLVLevelChangeMsg change;
    change.levelIndex = 3;
    EXPECT_EQ(Hex(EncodeGameMessage(2, change)), "D8A301530000000203");
}

TEST(GameMessages, PaddleUpdateLayoutAndMeters)
{
    KLVPaddleUpdateMsg m;
    m.order = 0x0102;
    m.colour = 1;
    m.mirrored = 0;
    m.held.push_back({5, 0.0f, -100.0f});  // q8: 128, 0
    m.weapon = KLVPaddleUpdateMsg::kMinigun;
    m.fireHeld = 1;
    m.x = 321;
    m.scores[0] = 10;
    m.scores[1] = 20;
    m.awards[0] = 2;
    m.awards[1] = 15;
    // Meters are cut to 4 bits and each index has its own full scale. Meter 0 is full at 5000, so
    // 2500 gives 2500 / 5000 * 15 = 7.5, cut to 7, which reads back as 7 / 15 * 5000 = 2333.33.
    // Meter 1 is full at 10000, so that value gives 15 and comes back exactly.
    m.meters[0] = KLVPaddleUpdateMsg::MeterToWire(2500.0f, 0);
    m.meters[1] = KLVPaddleUpdateMsg::MeterToWire(10000.0f, 1);
    EXPECT_EQ(m.meters[0], 7u);
    EXPECT_EQ(m.meters[1], 15u);
    EXPECT_NEAR(KLVPaddleUpdateMsg::MeterFromWire(7, 0), 2333.33f, 0.01f);
    EXPECT_FLOAT_EQ(KLVPaddleUpdateMsg::MeterFromWire(15, 1), 10000.0f);

    BitBuilder want;
    // Order in 16 bits, colour and mirrored in one each, then an 8-bit count of held balls. The
    // next rows hold the one held record, weapon, fire bit, a 10-bit x and the two scores, then
    // eight 4-bit values: two awards and six meters.
    want.Put(KLVGameMsg::kPaddleUpdate, 32).Put(9, 32).Put(0x0102, 16).Put(1, 1).Put(0, 1).Put(1, 8);
    want.Put(5, 16).Put(128, 8).Put(0, 8).Put(1, 3).Put(1, 1).Put(321, 10).Put(10, 32).Put(20, 32);
    want.Put(2, 4).Put(15, 4).Put(7, 4).Put(15, 4).Put(0, 4).Put(0, 4).Put(0, 4).Put(0, 4);
    const auto bytes = EncodeGameMessage(9, m);
    EXPECT_EQ(Hex(bytes), Hex(want.bytes));

    KLVPaddleUpdateMsg back;
    ASSERT_TRUE(Decode(bytes, &back));
    EXPECT_EQ(back.x, 321u);
    ASSERT_EQ(back.held.size(), 1u);
    // An offset is sent as one of 256 steps over -100 to 100, and reading returns the middle of
    // the step. Step 0 therefore comes back as -100 + 0.39, not as -100, which halves the largest
    // error.
    EXPECT_NEAR(back.held[0].offsetY, -100.0f + 200.0f / 256 * 0.5f, 1e-4f);
    EXPECT_EQ(back.meters[1], 15u);

    // A catch ball carries its caught-ball records.
    m.weapon = KLVPaddleUpdateMsg::kCatchBall;
    m.caught.push_back({9, 10.0f, -10.0f, 50.0f});
    ASSERT_TRUE(Decode(EncodeGameMessage(9, m), &back));
    ASSERT_EQ(back.caught.size(), 1u);
    EXPECT_EQ(back.caught[0].id, 9u);
    EXPECT_NEAR(back.caught[0].aim, 50.0f, 0.8f);
}

TEST(GameMessages, BallUpdateQuantisesAndSplitsAtTheTransportLimit)
{
    // The record mixes raw and quantised fields. pathValue travels as a full float, while
    // positions, directions, speed and fire time are scaled to 16 bits over fixed ranges, which
    // the expected values below spell out.
    KLVBallRecord ball;
    ball.id = 33000;
    ball.nextOwner = 1;
    ball.pathValue = 12.5f;
    ball.active = 1;
    ball.colour = 1;
    ball.x = 320.0f;
    ball.y = 100.0f;
    ball.dirX = 0.6f;
    ball.dirY = -0.8f;
    ball.speed = 0.3f;
    ball.path.push_back({100.0f, 200.0f, 1.0f, 0.0f});
    KLVBallUpdateMsg m;
    m.order = 65535;
    m.colour = 1;
    m.mirrored = 1;
    m.balls.push_back(ball);
    const auto bytes = EncodeGameMessage(4, m);

    BitBuilder want;
    // The head is order 16, colour 4, mirrored 4 and count 8 bits. The ball follows with its id, a
    // 2-bit next owner, the raw path value and one bit each for held, active and colour.
    want.Put(KLVGameMsg::kBallUpdate, 32).Put(4, 32).Put(65535, 16).Put(1, 4).Put(1, 4).Put(1, 8);
    want.Put(33000, 16).Put(1, 2).Float(12.5f).Put(0, 1).Put(1, 1).Put(1, 1);
    // 320 -> trunc(370 / 750 * 65536) = 32331.
    want.Put(32331, 16).Put(uint32_t(150.0 / 750 * 65536), 16).Put(uint32_t(1.6 / 2 * 65536), 16);
    // Directions map -1..1 and speed 0..0.5 onto 65536 steps. The fire time was left at 0 and its
    // range starts at -10, so it is sent as 10 / 12010 of the scale, not as zero bits.
    want.Put(uint32_t(0.2 / 2 * 65536), 16).Put(uint32_t(0.3 / 0.5 * 65536), 16).Put(uint32_t(10.0 / 12010 * 65536), 16);
    // The path count has 3 bits. A direction of exactly 1 would scale to 65536, one more than 16
    // bits hold, so it is held at 65535; the 0 beside it lands on 32768.
    want.Put(1, 3).Put(uint32_t(150.0 / 750 * 65536), 16).Put(uint32_t(250.0 / 750 * 65536), 16).Put(65535, 16);
    want.Put(32768, 16);
    EXPECT_EQ(Hex(bytes), Hex(want.bytes));

    KLVBallUpdateMsg back;
    ASSERT_TRUE(Decode(bytes, &back));
    ASSERT_EQ(back.balls.size(), 1u);
    // Reading adds half a step: 32331.5 / 65536 * 750 - 50 = 320.005.
    EXPECT_NEAR(back.balls[0].x, 320.005f, 1e-3f);
    EXPECT_EQ(back.balls[0].path.size(), 1u);

    // Twenty balls with full paths do not fit one datagram: each part fits
    // and takes its own order number.
    ball.path.assign(9, KLVPathPointRecord{10.0f, 10.0f, 0.0f, 1.0f});
    std::vector<KLVBallRecord> many(20, ball);
    // Split asks for one number per part, so the parts are 10, 11 and so on. With a shared number
    // the receiver would keep the first part and drop the others as stale.
    uint32_t next = 10;
    const auto parts = KLVBallUpdateMsg::Split(0, 0, many, [&] { return next++; });
    ASSERT_GT(parts.size(), 1u);
    size_t total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto part = EncodeGameMessage(1, parts[i]);
        ASSERT_FALSE(part.empty());
        EXPECT_LE(part.size(), size_t(KLVGameMsg::kMaxPayload));
        EXPECT_EQ(parts[i].order, 10 + i);
        ASSERT_TRUE(Decode(part, &back));
        // Nine points were given, more than a 3-bit count can express, so the writer cuts each
        // path to the limit and keeps the ball itself.
        for (const auto& b : back.balls)
            EXPECT_EQ(b.path.size(), KLVGameMsg::kMaxPathPoints);
        total += back.balls.size();
    }
    // The parts together hold as many balls as went in, so nothing is dropped at a boundary.
    EXPECT_EQ(total, 20u);
}

TEST(GameMessages, CatchUpSplitsWithinItsBuffer)
{
    std::vector<KLVCatchUpBall> balls(50);
    // Ids run on from 100, so that a ball lost, repeated or out of order between parts breaks the
    // running id checked below. At 22 a message the 50 balls go out as 22, 22 and 6.
    for (uint32_t i = 0; i < balls.size(); ++i) {
        balls[i].id = 100 + i;
        balls[i].owner = i & 1;
        balls[i].x = float(i);
        balls[i].y = 240.0f;
    }
    const auto parts = KLVCatchUpMsg::Split(1, 2, balls);
    ASSERT_EQ(parts.size(), 3u);  // 22 per message
    uint32_t id = 100;
    for (const auto& part : parts) {
        const auto bytes = EncodeGameMessage(3, part);
        ASSERT_FALSE(bytes.empty());
        KLVCatchUpMsg back;
        ASSERT_TRUE(Decode(bytes, &back));
        EXPECT_EQ(back.levelIndex, 2u);
        for (const auto& b : back.balls)
            EXPECT_EQ(b.id, id++);
    }
    EXPECT_EQ(id, 150u);
    // No balls: one message still carries the level.
    EXPECT_EQ(KLVCatchUpMsg::Split(0, 1, {}).size(), 1u);
}

TEST(GameMessages, LevelMessagesRoundTrip)
{
    KLVBrickUpdateMsg bricks;
    // Level index and colour share a byte, seven bits and one: 5 * 2 + 1 = 0B. The count takes a
    // byte and each state 4 bits, so three states leave half a byte of padding.
    bricks.order = 3;
    bricks.levelIndex = 5;
    bricks.colour = 1;
    bricks.states = {1, 2, 15};
    // 0003, 0000101 1, 03, 1 2 F(0)
    EXPECT_EQ(Hex(EncodeGameMessage(1, bricks)), "D8A3012100000001" "00030B03" "12F0");
    // The count field has 8 bits. 255 entries still fit; 256 would be sent as 0, so the writer
    // refuses the message and returns no bytes.
    bricks.states.assign(255, 9);
    EXPECT_FALSE(EncodeGameMessage(1, bricks).empty());
    bricks.states.assign(256, 9);
    EXPECT_TRUE(EncodeGameMessage(1, bricks).empty());

    KLVBonusResultsMsg results;
    results.rows[0].brickPoints = 1;
    results.rows[1].award = 4;
    results.nextLevel = 2;
    KLVBonusResultsMsg bonusBack;
    ASSERT_TRUE(Decode(EncodeGameMessage(1, results), &bonusBack));
    EXPECT_EQ(bonusBack.rows[0].brickPoints, 1u);
    EXPECT_EQ(bonusBack.rows[1].award, 4u);
    EXPECT_EQ(bonusBack.nextLevel, 2u);

    KLVLevelEndStateMsg end;
    end.colour = 1;
    end.redBallsStopped = 7;
    end.lastBrickColour = 3;  // only its low bit travels
    KLVLevelEndStateMsg endBack;
    const auto endBytes = EncodeGameMessage(1, end);
    // Eight 32-bit counters and two single bits make 258 bits, which round up to 33 bytes behind
    // the eight of the header.
    EXPECT_EQ(endBytes.size(), size_t(8 + 33));
    ASSERT_TRUE(Decode(endBytes, &endBack));
    EXPECT_EQ(endBack.redBallsStopped, 7u);
    EXPECT_EQ(endBack.lastBrickColour, 1u);

    KLVGameInfoRecord info;
    info.boardsetId = 12;
    info.opponentId = 0xFFFFFFFFu;
    info.maxSpectators = 6;
    info.enabledPowerUps = 0x3FF;
    // The buffer is larger than the record, so the write cannot fail for lack of room and
    // GetBitsUsed gives the record's real length to compare with kBits.
    std::vector<uint8_t> infoBytes(64, 0);
    ZQBitWriter w(infoBytes.data(), 64);
    ASSERT_TRUE(info.Write(w));
    EXPECT_EQ(w.GetBitsUsed(), KLVGameInfoRecord::kBits);
}

TEST(GameMessages, SplitAndLightningRespectTheirCountFields)
{
    KLVBallSplitMsg split;
    // Both lists have 5-bit counts, so 31 is the most either can announce. This largest message
    // must still fit one datagram, while a 32nd ball makes the encoder return nothing.
    split.balls.assign(31, KLVSplitBallRecord{1, 10.0f, 20.0f, 0.0f, 1.0f, 0.3f, 0.0f, 1});
    split.requests.assign(31, 7);
    const auto bytes = EncodeGameMessage(1, split);
    ASSERT_FALSE(bytes.empty());
    EXPECT_LE(bytes.size(), size_t(KLVGameMsg::kMaxPayload));
    KLVBallSplitMsg back;
    ASSERT_TRUE(Decode(bytes, &back));
    EXPECT_EQ(back.balls.size(), 31u);
    EXPECT_EQ(back.requests.size(), 31u);
    split.balls.resize(32);
    EXPECT_TRUE(EncodeGameMessage(1, split).empty());

    KLVLightningMsg lightning;
    // Unlike a split, an overlong lightning message is still sent: its first seven targets go out,
    // as many as its 3-bit count can state, and the last two are left behind.
    lightning.targets.assign(9, KLVLightningTargetRecord{3, 250});
    KLVLightningMsg lightningBack;
    ASSERT_TRUE(Decode(EncodeGameMessage(1, lightning), &lightningBack));
    EXPECT_EQ(lightningBack.targets.size(), 7u);
}

// Malformed bodies: each is refused with a reason, never read past its end.
TEST(GameMessages, MalformedBodiesAreRefused)
{
    // Raw float fields can carry both values. NaN compares false with every bound, so a reader
    // that tests only for "below" or "above" would let it through.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Starts a body behind a valid header. Put returns a reference into this temporary, and the
    // table entry copies the builder before the temporary goes.
    auto header = [](uint32_t code) {
        BitBuilder b;
        b.Put(code, 32).Put(1, 32);
        return b;
    };
    struct Case {
        const char* name;
        BitBuilder bytes;
        // A plain function pointer, so the lambdas below must capture nothing. Each of them fixes
        // one message type, which lets a single table mix the kinds.
        bool (*read)(const std::vector<uint8_t>&, std::string*);
    };
    auto spawn = [](const std::vector<uint8_t>& b, std::string* e) {
        KLVBallSpawnMsg m;
        return Decode(b, &m, e);
    };
    auto ballUpdate = [](const std::vector<uint8_t>& b, std::string* e) {
        KLVBallUpdateMsg m;
        return Decode(b, &m, e);
    };
    auto powerUp = [](const std::vector<uint8_t>& b, std::string* e) {
        KLVPowerUpSpawnMsg m;
        return Decode(b, &m, e);
    };
    auto split = [](const std::vector<uint8_t>& b, std::string* e) {
        KLVBallSplitMsg m;
        return Decode(b, &m, e);
    };
    auto catchUp = [](const std::vector<uint8_t>& b, std::string* e) {
        KLVCatchUpMsg m;
        return Decode(b, &m, e);
    };
    auto paddle = [](const std::vector<uint8_t>& b, std::string* e) {
        KLVPaddleUpdateMsg m;
        return Decode(b, &m, e);
    };
    auto bricks = [](const std::vector<uint8_t>& b, std::string* e) {
        KLVBrickUpdateMsg m;
        return Decode(b, &m, e);
    };
    auto serverUpdate = [](const std::vector<uint8_t>& b, std::string* e) {
        KLVServerUpdateMsg m;
        return Decode(b, &m, e);
    };
    // Most entries break one rule: a value outside its range or a count that promises more than
    // follows. Where a value is the fault the bits behind it matter too. The ball with next owner
    // 2 is followed by 160 zero bits, enough for the rest of its record, so its length is not what
    // gets it refused. Kind 10 is the first power-up past 9, which the wire tests read back.
    Case cases[] = {
        {"spawn cut short", header(KLVGameMsg::kBallSpawn).Put(1, 32), spawn},
        {"spawn colour 2", header(KLVGameMsg::kBallSpawn).Put(2, 32).Put(5, 16), spawn},
        {"ball update colour 3", header(KLVGameMsg::kBallUpdate).Put(1, 16).Put(3, 4).Put(0, 4).Put(0, 8), ballUpdate},
        {"ball update count past the end",
         header(KLVGameMsg::kBallUpdate).Put(1, 16).Put(0, 4).Put(0, 4).Put(200, 8).Put(0, 32), ballUpdate},
        {"ball update next owner 2",
         header(KLVGameMsg::kBallUpdate).Put(1, 16).Put(0, 4).Put(0, 4).Put(1, 8).Put(1, 16).Put(2, 2).Put(0, 32)
             .Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32),
         ballUpdate},
        {"power-up kind 10",
         header(KLVGameMsg::kPowerUpSpawn).Put(0, 1).Put(0, 1).Put(1, 16).Put(10, 6).Float(1).Float(1).Float(0)
             .Float(0).Float(0),
         powerUp},
        {"power-up at infinity",
         header(KLVGameMsg::kPowerUpSpawn).Put(0, 1).Put(0, 1).Put(1, 16).Put(3, 6).Float(inf).Float(1).Float(0)
             .Float(0).Float(0),
         powerUp},
        {"power-up off the board",
         header(KLVGameMsg::kPowerUpSpawn).Put(0, 1).Put(0, 1).Put(1, 16).Put(3, 6).Float(10).Float(5000).Float(0)
             .Float(0).Float(0),
         powerUp},
        {"split speed NaN",
         header(KLVGameMsg::kBallSplit).Put(0, 3).Put(1, 5).Put(1, 16).Float(1).Float(1).Float(0).Float(1)
             .Float(nan).Float(0).Put(0, 1).Put(0, 5),
         split},
        {"split requests past the end", header(KLVGameMsg::kBallSplit).Put(0, 3).Put(0, 5).Put(31, 5), split},
        {"catch-up mirrored 2", header(KLVGameMsg::kCatchUp).Put(2, 8).Put(0, 8).Put(0, 8), catchUp},
        {"catch-up count past the end", header(KLVGameMsg::kCatchUp).Put(0, 8).Put(0, 8).Put(255, 8), catchUp},
        {"paddle weapon 5",
         header(KLVGameMsg::kPaddleUpdate).Put(1, 16).Put(0, 2).Put(0, 8).Put(5, 3).Put(0, 32).Put(0, 32).Put(0, 32),
         paddle},
        {"paddle held count past the end", header(KLVGameMsg::kPaddleUpdate).Put(1, 16).Put(0, 2).Put(255, 8), paddle},
        {"brick count past the end", header(KLVGameMsg::kBrickUpdate).Put(1, 16).Put(0, 8).Put(255, 8), bricks},
        {"idle time negative", header(KLVGameMsg::kServerUpdate).Put(1, 32).Float(-5.0f).Put(0, 16), serverUpdate},
        {"empty body", header(KLVGameMsg::kServerUpdate), serverUpdate},
    };
    for (Case& c : cases) {
        std::string error;
        EXPECT_FALSE(c.read(c.bytes.bytes, &error)) << c.name;
        // A reason must be given as well: Decode also returns false for a bad header but leaves
        // error empty, so a mistyped code in the table cannot pass as a refused body.
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

// ---------------------------------------------------------------- the game description

constexpr uint32_t kHanaId = 31, kRexId = 32, kVicId = 33;

// The room's description of a game in play: Rex (red) 120 points and one
// board, Hana (blue, the host) 340 and two.
void ReadRoomsDescription(KLVGameInstance& game, uint32_t opponentId = kRexId)
{
    // Index 0 is red, the opponent's seat, and index 1 is blue, the host's. The host is not set
    // here; the game under test must already know its host before it reads this.
    KLVGameInfoRecord info;
    info.state = ZQLobbyGame::kPlaying;
    info.opponentId = opponentId;
    info.maxSpectators = 6;
    info.scores[0] = 120;
    info.scores[1] = 340;
    info.awards[0] = 1;
    info.awards[1] = 2;
    info.chatRoomId = 7;
    std::vector<uint8_t> bytes(64, 0);
    ZQBitWriter w(bytes.data(), int32_t(bytes.size()));
    ASSERT_TRUE(info.Write(w));
    // The reader gets the bytes written and not the whole 64, so a read past the record's end
    // cannot run on into the buffer's zeros. The asserts in this helper end the helper, not the
    // calling test.
    ZQBitReader reader(bytes.data(), w.GetBytesUsed());
    game.ReadGameInfo(reader);
}

// Three members as the room lists them.
struct Members {
    Members()
    {
        hana.id = kHanaId;
        rex.id = kRexId;
        vic.id = kVicId;
    }
    KLVPlayer hana, rex, vic;
};

// The opponent is named in every case, but the seats and scores are filled for one: a client that
// is neither player and does not show this match. The other programs have their own source for
// these and must not have them overwritten by a listing.
TEST(GameDescription, OnlyAProgramThatPlaysNeitherSideTakesTheRoomsScoresAndSeatsThePlayers)
{
    enum Who { kMember, kRoom, kHostsProgram, kOpponentsProgram, kShownHere };
    struct Case {
        const char* who;
        Who program;
        bool learns;
    } cases[] = {
        {"another member", kMember, true},
        {"the room", kRoom, false},
        {"the host's program", kHostsProgram, false},
        {"the opponent's program", kOpponentsProgram, false},
        {"the match shown here", kShownHere, false},
    };
    for (const Case& c : cases) {
        Members members;
        KLVPlayer &hana = members.hana, &rex = members.rex, &vic = members.vic;
        RecordingLobby lobby;
        for (KLVPlayer* p : {&hana, &rex, &vic})
            lobby.AddPlayer(p);
        // The five cases come down to three switches: the lobby's mode, whose program it is, and
        // CurrentGameInstance. The room differs from the plain member by its mode alone, and the
        // match shown here by the global alone.
        lobby.mode = c.program == kRoom ? ZQLobbyCallback::kServer : ZQLobbyCallback::kClient;
        lobby.localPlayer = c.program == kHostsProgram ? &hana : c.program == kOpponentsProgram ? &rex : &vic;
        KLVGameInstance game;
        game.lobby = &lobby;
        game.hostPlayerId = int32_t(kHanaId);
        game.hostPlayer = &hana;
        if (c.program == kShownHere)
            CurrentGameInstance = &game;
        ReadRoomsDescription(game);
        // The global is cleared right after the read, before the checks, so it does not outlive
        // this loop's local game or leak into the next case.
        CurrentGameInstance = nullptr;

        EXPECT_EQ(game.opponentPlayerId, int32_t(kRexId)) << c.who;
        EXPECT_EQ(game.opponentPlayer, &rex) << c.who;
        KLVPlayer* const red = c.learns ? &rex : nullptr;
        KLVPlayer* const blue = c.learns ? &hana : nullptr;
        EXPECT_EQ(game.PlayerOf(0), red) << c.who;
        EXPECT_EQ(game.PlayerOf(1), blue) << c.who;
        EXPECT_EQ(game.sidePlayers[0], red) << c.who;
        EXPECT_EQ(game.sidePlayers[1], blue) << c.who;
        EXPECT_EQ(game.levelResults[0].score, c.learns ? 120u : 0u) << c.who;
        EXPECT_EQ(game.levelResults[1].award, c.learns ? 2u : 0u) << c.who;
        // The room keeps the initial -1, while the clients take the id 7, including those that
        // learn nothing else about the seats.
        EXPECT_EQ(game.chatRoomId, c.program == kRoom ? -1 : 7) << c.who;
    }

    // A seat already taken keeps its player; one the room cannot name
    // stays empty.
    Members members;
    // The lobby knows Hana alone, so the opponent's id cannot be resolved and red stays empty. The
    // third member, here under another name, is put in blue's seat before the read.
    KLVPlayer &hana = members.hana, &bea = members.vic;
    RecordingLobby lobby;
    lobby.AddPlayer(&hana);
    lobby.mode = ZQLobbyCallback::kClient;
    KLVGameInstance game;
    game.lobby = &lobby;
    game.hostPlayerId = int32_t(kHanaId);
    game.hostPlayer = &hana;
    game.colourPlayers[1] = game.sidePlayers[1] = &bea;
    ReadRoomsDescription(game);
    EXPECT_EQ(game.opponentPlayer, nullptr);
    EXPECT_EQ(game.PlayerOf(0), nullptr);
    // Hana is the host and blue is the host's colour, yet the seat keeps the player it had: the
    // description fills empty seats and replaces nobody.
    EXPECT_EQ(game.PlayerOf(1), &bea);
    EXPECT_EQ(game.sidePlayers[1], &bea);
}

// Hana and Rex play a match this program shows (as a spectator's would),
// while the room's list holds another game that names them.
TEST(GameDescription, AListedGameNamesPlayersWithoutTakingThemFromTheMatchThatPlaysThem)
{
    BoardWorld world;
    world.DefineStandardTypes();
    TestMatch watched(world);
    watched.Start();
    KLVPlayer& rex = *watched.red;
    KLVPlayer& hana = *watched.blue;
    rex.id = kRexId;
    hana.id = kHanaId;
    // The ball is the witness for the paddle: if the listed game took the paddle over or cleared
    // it with its level, heldBalls would change.
    auto ball = ZQEntityAs<KLVEntityBallBase>(world.manager.CreateInstance("KLVBallBase", "simpleball", KLVKindBall));
    ASSERT_NE(ball, nullptr);
    ball->game = watched.game.get();
    hana.paddle->ServeBall(ball.release());
    ASSERT_EQ(hana.paddle->heldBalls.size(), 1u);

    RecordingLobby lobby;
    lobby.AddPlayer(&hana);
    lobby.AddPlayer(&rex);
    lobby.mode = ZQLobbyCallback::kClient;
    {
        // The listed game on a board of its own, its level started.
        KLVGameInstance listed;
        listed.clock = [] { return 100000u; };
        listed.soundOn = 0;
        listed.lobby = &lobby;
        auto board = std::make_unique<Board>();
        board->layers.push_back(std::make_unique<BoardLayer>());
        board->layers[0]->board = board.get();
        // The raw pointer is taken before the move, because std::move leaves the local board
        // empty. Layer and board must be in place before StartLevel builds on them.
        listed.board = board.get();
        listed.ownedBoard = std::move(board);
        listed.StartLevel(0);
        ASSERT_NE(listed.layer, nullptr);
        listed.hostPlayerId = int32_t(kHanaId);
        listed.hostPlayer = &hana;
        ReadRoomsDescription(listed);
        EXPECT_EQ(listed.PlayerOf(0), &rex);
        EXPECT_EQ(listed.sidePlayers[1], &hana);
        for (KLVPlayer* p : {&rex, &hana}) {
            // The listed game may name the two players, but their back pointers must go on leading
            // to the watched match. Player, paddle and layer are checked apart, since each could
            // be redirected without the others.
            EXPECT_EQ(p->game, watched.game.get());
            EXPECT_EQ(p->paddle->game, watched.game.get());
            EXPECT_EQ(p->paddle->layer, watched.layer);
        }
        EXPECT_EQ(rex.side, 0);
        EXPECT_EQ(hana.side, 1);
        // The listed game's level goes: the watched paddle keeps its ball.
        listed.Cleanup();
    }
    // Checked after the block has closed, so both the explicit Cleanup and the listed game's
    // destruction have had their chance to touch the paddle.
    EXPECT_EQ(hana.paddle->heldBalls.size(), 1u);
    EXPECT_EQ(hana.paddle->layer, watched.layer);
    EXPECT_EQ(hana.game, watched.game.get());
}

}  // namespace
