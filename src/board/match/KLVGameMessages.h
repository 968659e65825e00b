#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/ZQBitStream.h"

// The messages the programs of a networked match exchange. Each message has
// one struct with its writer and its reader side by side; the writer puts the
// body after the header (u32 code, u32 game id), the reader takes the body
// from a reader positioned after the header.
//
// Readers take outside input: every field must be there, every count must be
// covered by the bits left, colour fields are 0 or 1, power-up kinds 0 to 9,
// floats finite and positions on the board. A body that breaks any of these
// is refused whole and the reason is kept for the log.
namespace KLVGameMsg {

constexpr uint32_t kPaddleUpdate = 0xD8A30100;
constexpr uint32_t kReserved101 = 0xD8A30101;
constexpr uint32_t kBallUpdate = 0xD8A30110;
constexpr uint32_t kBallSpawn = 0xD8A30111;
constexpr uint32_t kBallLost = 0xD8A30112;
constexpr uint32_t kReserved113 = 0xD8A30113;
constexpr uint32_t kBrickHit = 0xD8A30120;
constexpr uint32_t kBrickUpdate = 0xD8A30121;
constexpr uint32_t kSubscribe = 0xD8A30130;
constexpr uint32_t kUnsubscribe = 0xD8A30131;
constexpr uint32_t kServerUpdate = 0xD8A30134;
constexpr uint32_t kCatchUp = 0xD8A30135;
constexpr uint32_t kReady = 0xD8A30136;
constexpr uint32_t kPowerUpSpawn = 0xD8A30140;
constexpr uint32_t kLightning = 0xD8A30141;
constexpr uint32_t kBallSwap = 0xD8A30142;
constexpr uint32_t kBallExplosion = 0xD8A30143;
constexpr uint32_t kBallSplit = 0xD8A30144;
constexpr uint32_t kTimeOut = 0xD8A30145;
constexpr uint32_t kLevelEndState = 0xD8A30150;
constexpr uint32_t kBonusResults = 0xD8A30151;
constexpr uint32_t kResultsDone = 0xD8A30152;
constexpr uint32_t kLevelChange = 0xD8A30153;
constexpr uint32_t kLobbyGameData = 0xD8A20067;
constexpr uint32_t kLobbyGameInit = 0xD8A20064;

// The transport carries at most this many payload bytes per message.
constexpr int32_t kMaxPayload = 976;
constexpr int32_t kHeaderBits = 64;

// Writer-side limits, so that every message fits its buffer.
constexpr uint32_t kMaxHeldRecords = 20;
constexpr uint32_t kMaxPathPoints = 7;
constexpr uint32_t kMaxLightningTargets = 7;
constexpr uint32_t kMaxSplitRecords = 31;
constexpr uint32_t kPowerUpKinds = 10;

}  // namespace KLVGameMsg

// A bit reader that remembers its first failure: reads after it return 0.
class KLVMessageReader {
public:
    explicit KLVMessageReader(ZQBitReader& source) : reader(source) {}

    uint32_t Bits(int n);
    // A colour field of n bits; anything but 0 or 1 fails.
    uint32_t Colour(int n);
    // A flag field of n bits that must be 0 or 1.
    uint32_t Flag(int n) { return Colour(n); }
    float Quantized(float min, float max, int n);
    // The bits of an IEEE float; it must be finite and within [min, max].
    float Float(float min, float max);
    // A position on the board, with the margin balls may stray into.
    float Coordinate() { return Float(-50.0f, 700.0f); }
    // A count of records, each at least recordBits long, that the bits left
    // must cover.
    uint32_t Count(int n, int32_t recordBits);
    bool Skip(int32_t bits);
    void Fail(const char* why);

    bool Ok() const { return error == nullptr; }
    const char* Error() const { return error ? error : ""; }
    int32_t BitsLeft() const { return reader.GetBitsLeft(); }

private:
    ZQBitReader& reader;
    const char* error = nullptr;
};

// Writes the header; false when the buffer is too small.
bool WriteGameMessageHeader(ZQBitWriter& writer, uint32_t code, uint32_t gameId);

// A message as bytes: header and body in a buffer of at most `limit`
// bytes; empty when the body does not fit.
template <class Message>
std::vector<uint8_t> EncodeGameMessage(uint32_t gameId, const Message& message,
                                       int32_t limit = Message::kBufferBytes)
{
    std::vector<uint8_t> bytes(size_t(limit), 0);
    ZQBitWriter writer(bytes.data(), limit);
    if (!WriteGameMessageHeader(writer, Message::kCode, gameId) || !message.Write(writer))
        return {};
    bytes.resize(size_t(writer.GetBytesUsed()));
    return bytes;
}

struct KLVHeldBallRecord {
    uint32_t id = 0;
    float offsetX = 0.0f, offsetY = 0.0f;
};

struct KLVCaughtBallRecord {
    uint32_t id = 0;
    float offsetX = 0.0f, offsetY = 0.0f, aim = 0.0f;
};

struct KLVPaddleUpdateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kPaddleUpdate;
    static constexpr int32_t kBufferBytes = 256;
    // The weapon field.
    enum Weapon : uint32_t { kNone = 0, kMinigun = 1, kFlamer = 2, kCatchBall = 3 };
    // The full range of each meter, by kind: minigun, fireball, flamer,
    // catch ball, double score, quintuple score.
    static constexpr float kMeterRange[6] = {5000.0f, 10000.0f, 5000.0f, 25000.0f, 5000.0f, 3000.0f};
    static uint32_t MeterToWire(float msLeft, int kind);
    static float MeterFromWire(uint32_t value, int kind);

    uint32_t order = 0;
    uint32_t colour = 0;
    uint32_t mirrored = 0;
    std::vector<KLVHeldBallRecord> held;
    uint32_t weapon = kNone;
    std::vector<KLVCaughtBallRecord> caught;
    uint32_t fireHeld = 0;
    uint32_t x = 0;
    uint32_t scores[2] = {0, 0};
    uint32_t awards[2] = {0, 0};
    uint32_t meters[6] = {0, 0, 0, 0, 0, 0};

    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVPathPointRecord {
    float x = 0.0f, y = 0.0f, dirX = 0.0f, dirY = 0.0f;
};

struct KLVBallRecord {
    static constexpr int32_t kFixedBits = 16 + 2 + 32 + 3 + 6 * 16 + 3;
    static constexpr int32_t kPointBits = 64;

    uint32_t id = 0;
    uint32_t nextOwner = 0;
    float pathValue = 0.0f;
    uint32_t held = 0, active = 0, colour = 0;
    float x = 0.0f, y = 0.0f, dirX = 0.0f, dirY = 0.0f, speed = 0.0f, fireTime = 0.0f;
    std::vector<KLVPathPointRecord> path;

    // Paths longer than the count field allows are cut to their first points.
    int32_t Bits() const
    {
        return kFixedBits + kPointBits * int32_t(std::min<size_t>(path.size(), KLVGameMsg::kMaxPathPoints));
    }
    bool Write(ZQBitWriter& w) const;
    // Reads the fixed fields and the point count; the points follow.
    bool ReadFixed(KLVMessageReader& r, uint32_t* pointCount);
    static bool ReadPoint(KLVMessageReader& r, KLVPathPointRecord* point);
};

struct KLVBallUpdateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBallUpdate;
    static constexpr int32_t kBufferBytes = KLVGameMsg::kMaxPayload;
    static constexpr int32_t kHeadBits = 16 + 4 + 4 + 8;

    uint32_t order = 0;
    uint32_t colour = 0;
    uint32_t mirrored = 0;
    std::vector<KLVBallRecord> balls;

    bool Write(ZQBitWriter& w) const;
    // The whole body, points included (the game reads records one by one).
    bool Read(KLVMessageReader& r);
    bool ReadHead(KLVMessageReader& r, uint32_t* count);
    // Splits the records into messages that each fit the transport's limit;
    // the order numbers are taken from `nextOrder` per message.
    template <class NextOrder>
    static std::vector<KLVBallUpdateMsg> Split(uint32_t colour, uint32_t mirrored,
                                               const std::vector<KLVBallRecord>& balls, NextOrder nextOrder);
};

struct KLVBallSpawnMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBallSpawn;
    static constexpr int32_t kBufferBytes = 32;
    uint32_t colour = 0;
    uint32_t ballId = 0;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVBallLostMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBallLost;
    static constexpr int32_t kBufferBytes = 32;
    uint32_t ballId = 0;
    uint32_t colour = 0;
    uint32_t bottom = 0;
    uint32_t mirrored = 0;
    uint32_t x = 0;
    uint32_t goal = 0;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVBrickHitMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBrickHit;
    static constexpr int32_t kBufferBytes = 64;
    uint32_t brickId = 0, ballId = 0, hitsLeft = 0;
    float x = 0.0f, y = 0.0f;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVBrickUpdateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBrickUpdate;
    // 255 entries of 4 bits after the head need 140 bytes.
    static constexpr int32_t kBufferBytes = 144;
    static constexpr uint32_t kMaxEntries = 255;
    uint32_t order = 0;
    uint32_t levelIndex = 0;
    uint32_t colour = 0;
    std::vector<uint8_t> states;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVServerUpdateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kServerUpdate;
    static constexpr int32_t kBufferBytes = 32;
    uint32_t playerId = 0;
    float idleTime = 0.0f;
    uint32_t redBalls = 0, blueBalls = 0;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVCatchUpBall {
    static constexpr int32_t kBits = 16 + 2 + 2 + 3 + 64;
    uint32_t id = 0, owner = 0, nextOwner = 0, held = 0, active = 0, colour = 0;
    float x = 0.0f, y = 0.0f;
};

struct KLVCatchUpMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kCatchUp;
    static constexpr int32_t kBufferBytes = 256;
    static constexpr uint32_t kMaxBallsPerMessage =
        (kBufferBytes * 8 - KLVGameMsg::kHeaderBits - 24) / KLVCatchUpBall::kBits;
    uint32_t mirrored = 0;
    uint32_t levelIndex = 0;
    std::vector<KLVCatchUpBall> balls;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
    // As many messages as the balls need (at least one, so the level goes
    // out even without balls).
    static std::vector<KLVCatchUpMsg> Split(uint32_t mirrored, uint32_t levelIndex,
                                            const std::vector<KLVCatchUpBall>& balls);
};

// Messages with nothing after the header.
template <uint32_t Code>
struct KLVEmptyMsg {
    static constexpr uint32_t kCode = Code;
    static constexpr int32_t kBufferBytes = 8;
    bool Write(ZQBitWriter&) const { return true; }
    bool Read(KLVMessageReader&) { return true; }
};
using KLVReadyMsg = KLVEmptyMsg<KLVGameMsg::kReady>;
using KLVTimeOutMsg = KLVEmptyMsg<KLVGameMsg::kTimeOut>;

struct KLVPowerUpSpawnMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kPowerUpSpawn;
    static constexpr int32_t kBufferBytes = 256;
    uint32_t colour = 0, mirrored = 0, powerUpId = 0, kind = 0;
    float x = 0.0f, y = 0.0f, velocityX = 0.0f, velocityY = 0.0f, accelerationY = 0.0f;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVLightningTargetRecord {
    uint32_t objectId = 0, delay = 0;
};

struct KLVLightningMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kLightning;
    static constexpr int32_t kBufferBytes = 256;
    uint32_t colour = 0;
    std::vector<KLVLightningTargetRecord> targets;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

// One colour bit: ball swap, ball explosion and results done.
template <uint32_t Code>
struct KLVColourMsg {
    static constexpr uint32_t kCode = Code;
    static constexpr int32_t kBufferBytes = 16;
    uint32_t colour = 0;
    bool Write(ZQBitWriter& w) const { return w.WriteBits(colour, 1); }
    bool Read(KLVMessageReader& r)
    {
        colour = r.Colour(1);
        return r.Ok();
    }
};
using KLVBallSwapMsg = KLVColourMsg<KLVGameMsg::kBallSwap>;
using KLVBallExplosionMsg = KLVColourMsg<KLVGameMsg::kBallExplosion>;
using KLVResultsDoneMsg = KLVColourMsg<KLVGameMsg::kResultsDone>;

struct KLVSplitBallRecord {
    static constexpr int32_t kBits = 16 + 6 * 32 + 1;
    uint32_t id = 0;
    float x = 0.0f, y = 0.0f, dirX = 0.0f, dirY = 0.0f, speed = 0.0f, fireTime = 0.0f;
    uint32_t held = 0;
};

struct KLVBallSplitMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBallSplit;
    // 31 records and 31 requests need 874 bytes.
    static constexpr int32_t kBufferBytes = KLVGameMsg::kMaxPayload;
    uint32_t colour = 0, owner = 0, mirrored = 0;
    std::vector<KLVSplitBallRecord> balls;
    std::vector<uint32_t> requests;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

// The eight tally values in wire order.
struct KLVLevelEndStateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kLevelEndState;
    static constexpr int32_t kBufferBytes = 64;
    uint32_t colour = 0;
    uint32_t redBrickPoints = 0, redGoalPoints = 0, blueBrickPoints = 0, blueGoalPoints = 0;
    uint32_t blueBallsLost = 0, redBallsLost = 0, blueBallsStopped = 0, redBallsStopped = 0;
    uint32_t lastBrickColour = 0;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVResultsRow {
    uint32_t brickPoints = 0, goalPoints = 0, blockingBonus = 0, lastBrickBonus = 0, award = 0;
};

struct KLVBonusResultsMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBonusResults;
    static constexpr int32_t kBufferBytes = 64;
    KLVResultsRow rows[2];
    uint32_t nextLevel = 0;
    bool Write(ZQBitWriter& w) const;
    bool Read(KLVMessageReader& r);
};

struct KLVLevelChangeMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kLevelChange;
    static constexpr int32_t kBufferBytes = 64;
    uint32_t levelIndex = 0;
    bool Write(ZQBitWriter& w) const { return w.WriteBits(levelIndex, 8); }
    bool Read(KLVMessageReader& r)
    {
        levelIndex = r.Bits(8);
        return r.Ok();
    }
};

// The lobby's connection confirmation as the match sees it.
struct KLVGameDataMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kLobbyGameData;
    static constexpr int32_t kBufferBytes = 16;
    uint32_t clientId = 0;
    bool Write(ZQBitWriter& w) const { return w.WriteBits(clientId, 32); }
    bool Read(KLVMessageReader& r)
    {
        clientId = r.Bits(32);
        return r.Ok();
    }
};

// The match's start report to the room: opponent, host, game.
struct KLVGameInitMsg {
    uint32_t opponentId = 0, hostId = 0, gameId = 0;
    std::vector<uint8_t> Encode() const;
};

// The game description inside the room's game information.
struct KLVGameInfoRecord {
    static constexpr int32_t kBits = 32 + 4 + 4 + 32 + 7 + 1 + 16 + 32 + 104;
    uint32_t boardsetId = 0;
    uint32_t state = 0;
    uint32_t connectionResult = 0;
    uint32_t opponentId = 0xFFFFFFFFu;
    uint32_t maxSpectators = 0;
    uint32_t privateGame = 0;
    uint32_t enabledPowerUps = 0;
    float powerUpFrequency = 1.0f;
    // Only the game room's own program fills these; others send zeros.
    uint32_t scores[2] = {0, 0};
    uint32_t awards[2] = {0, 0};
    uint32_t chatRoomId = 0;
    bool Write(ZQBitWriter& w) const;
    // Fields 1 to 8; the scores and the chat room are read by the caller,
    // which knows whether it wants them.
    bool ReadDescription(KLVMessageReader& r);
};

template <class NextOrder>
std::vector<KLVBallUpdateMsg> KLVBallUpdateMsg::Split(uint32_t colour, uint32_t mirrored,
                                                      const std::vector<KLVBallRecord>& balls, NextOrder nextOrder)
{
    constexpr int32_t kBudget = KLVGameMsg::kMaxPayload * 8 - KLVGameMsg::kHeaderBits - kHeadBits;
    std::vector<KLVBallUpdateMsg> out;
    int32_t used = kBudget;
    for (const KLVBallRecord& ball : balls) {
        if (out.empty() || used + ball.Bits() > kBudget || out.back().balls.size() >= 255) {
            out.emplace_back();
            out.back().colour = colour;
            out.back().mirrored = mirrored;
            used = 0;
        }
        out.back().balls.push_back(ball);
        used += ball.Bits();
    }
    for (KLVBallUpdateMsg& message : out)
        message.order = nextOrder();
    return out;
}
