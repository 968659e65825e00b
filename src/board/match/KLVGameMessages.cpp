#include "board/match/KLVGameMessages.h"

#include <cmath>
#include <cstring>

namespace {

// Sticky writes: the first refused field fails the whole message.
class Out {
public:
    explicit Out(ZQBitWriter& writer) : w(writer) {}
    Out& Bits(uint32_t value, int n)
    {
        ok = ok && w.WriteBits(value, n);
        return *this;
    }
    Out& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return Bits(bits, 32);
    }
    Out& Quantized(float value, float min, float max, int n)
    {
        ok = ok && w.WriteQuantized(value, min, max, n);
        return *this;
    }
    bool ok = true;

private:
    ZQBitWriter& w;
};

constexpr float kOffsetMin = -100.0f, kOffsetMax = 100.0f;
constexpr float kPosMin = -50.0f, kPosMax = 700.0f;

}  // namespace

// ---------------------------------------------------------------- reader

uint32_t KLVMessageReader::Bits(int n)
{
    uint32_t value = 0;
    if (error)
        return 0;
    if (!reader.ReadBits(&value, n))
        Fail("message ends early");
    return error ? 0 : value;
}

uint32_t KLVMessageReader::Colour(int n)
{
    const uint32_t value = Bits(n);
    if (value > 1)
        Fail("field out of range (0 or 1)");
    return error ? 0 : value;
}

float KLVMessageReader::Quantized(float min, float max, int n)
{
    float value = 0.0f;
    if (error)
        return 0.0f;
    if (!reader.ReadQuantized(&value, min, max, n))
        Fail("message ends early");
    return error ? 0.0f : value;
}

float KLVMessageReader::Float(float min, float max)
{
    const uint32_t bits = Bits(32);
    float value;
    std::memcpy(&value, &bits, 4);
    if (!error && !(std::isfinite(value) && value >= min && value <= max))
        Fail("float not finite or out of range");
    return error ? 0.0f : value;
}

uint32_t KLVMessageReader::Count(int n, int32_t recordBits)
{
    const uint32_t count = Bits(n);
    if (!error && int64_t(count) * recordBits > reader.GetBitsLeft())
        Fail("count larger than the message");
    return error ? 0 : count;
}

bool KLVMessageReader::Skip(int32_t bits)
{
    if (!error && !reader.Skip(bits))
        Fail("message ends early");
    return !error;
}

void KLVMessageReader::Fail(const char* why)
{
    if (!error)
        error = why;
}

bool WriteGameMessageHeader(ZQBitWriter& writer, uint32_t code, uint32_t gameId)
{
    return Out(writer).Bits(code, 32).Bits(gameId, 32).ok;
}

// ---------------------------------------------------------------- paddle

uint32_t KLVPaddleUpdateMsg::MeterToWire(float msLeft, int kind)
{
    const float v = msLeft / kMeterRange[kind] * 15.0f;
    if (!(v > 0.0f))
        return 0;
    return v >= 15.0f ? 15u : uint32_t(v);
}

float KLVPaddleUpdateMsg::MeterFromWire(uint32_t value, int kind) { return float(value) / 15.0f * kMeterRange[kind]; }

bool KLVPaddleUpdateMsg::Write(ZQBitWriter& w) const
{
    Out o(w);
    o.Bits(order, 16).Bits(colour, 1).Bits(mirrored, 1);
    const size_t n = std::min<size_t>(held.size(), KLVGameMsg::kMaxHeldRecords);
    o.Bits(uint32_t(n), 8);
    for (size_t i = 0; i < n; ++i)
        o.Bits(held[i].id, 16)
            .Quantized(held[i].offsetX, kOffsetMin, kOffsetMax, 8)
            .Quantized(held[i].offsetY, kOffsetMin, kOffsetMax, 8);
    o.Bits(weapon, 3);
    if (weapon == kCatchBall) {
        const size_t m = std::min<size_t>(caught.size(), KLVGameMsg::kMaxHeldRecords);
        o.Bits(uint32_t(m), 8);
        for (size_t i = 0; i < m; ++i)
            o.Bits(caught[i].id, 16)
                .Quantized(caught[i].offsetX, kOffsetMin, kOffsetMax, 8)
                .Quantized(caught[i].offsetY, kOffsetMin, kOffsetMax, 8)
                .Quantized(caught[i].aim, kOffsetMin, kOffsetMax, 8);
    }
    o.Bits(fireHeld, 1).Bits(x, 10).Bits(scores[0], 32).Bits(scores[1], 32).Bits(awards[0], 4).Bits(awards[1], 4);
    for (uint32_t meter : meters)
        o.Bits(meter, 4);
    return o.ok;
}

bool KLVPaddleUpdateMsg::Read(KLVMessageReader& r)
{
    order = r.Bits(16);
    colour = r.Colour(1);
    mirrored = r.Bits(1);
    held.resize(r.Count(8, 32));
    for (KLVHeldBallRecord& ball : held) {
        ball.id = r.Bits(16);
        ball.offsetX = r.Quantized(kOffsetMin, kOffsetMax, 8);
        ball.offsetY = r.Quantized(kOffsetMin, kOffsetMax, 8);
    }
    weapon = r.Bits(3);
    if (weapon > kCatchBall)
        r.Fail("unknown weapon");
    caught.clear();
    if (weapon == kCatchBall) {
        caught.resize(r.Count(8, 40));
        for (KLVCaughtBallRecord& ball : caught) {
            ball.id = r.Bits(16);
            ball.offsetX = r.Quantized(kOffsetMin, kOffsetMax, 8);
            ball.offsetY = r.Quantized(kOffsetMin, kOffsetMax, 8);
            ball.aim = r.Quantized(kOffsetMin, kOffsetMax, 8);
        }
    }
    fireHeld = r.Bits(1);
    x = r.Bits(10);
    scores[0] = r.Bits(32);
    scores[1] = r.Bits(32);
    awards[0] = r.Bits(4);
    awards[1] = r.Bits(4);
    for (uint32_t& meter : meters)
        meter = r.Bits(4);
    return r.Ok();
}

// ---------------------------------------------------------------- balls

bool KLVBallRecord::Write(ZQBitWriter& w) const
{
    Out o(w);
    o.Bits(id, 16).Bits(nextOwner, 2).Float(pathValue).Bits(held, 1).Bits(active, 1).Bits(colour, 1);
    o.Quantized(x, kPosMin, kPosMax, 16).Quantized(y, kPosMin, kPosMax, 16);
    o.Quantized(dirX, -1.0f, 1.0f, 16).Quantized(dirY, -1.0f, 1.0f, 16);
    o.Quantized(speed, 0.0f, 0.5f, 16).Quantized(fireTime, -10.0f, 12000.0f, 16);
    const size_t k = std::min<size_t>(path.size(), KLVGameMsg::kMaxPathPoints);
    o.Bits(uint32_t(k), 3);
    for (size_t i = 0; i < k; ++i)
        o.Quantized(path[i].x, kPosMin, kPosMax, 16)
            .Quantized(path[i].y, kPosMin, kPosMax, 16)
            .Quantized(path[i].dirX, -1.0f, 1.0f, 16)
            .Quantized(path[i].dirY, -1.0f, 1.0f, 16);
    return o.ok;
}

bool KLVBallRecord::ReadFixed(KLVMessageReader& r, uint32_t* pointCount)
{
    id = r.Bits(16);
    nextOwner = r.Colour(2);
    // The remaining path may be any finite length.
    pathValue = r.Float(-1e9f, 1e9f);
    held = r.Bits(1);
    active = r.Bits(1);
    colour = r.Bits(1);
    x = r.Quantized(kPosMin, kPosMax, 16);
    y = r.Quantized(kPosMin, kPosMax, 16);
    dirX = r.Quantized(-1.0f, 1.0f, 16);
    dirY = r.Quantized(-1.0f, 1.0f, 16);
    speed = r.Quantized(0.0f, 0.5f, 16);
    fireTime = r.Quantized(-10.0f, 12000.0f, 16);
    *pointCount = r.Count(3, kPointBits);
    return r.Ok();
}

bool KLVBallRecord::ReadPoint(KLVMessageReader& r, KLVPathPointRecord* point)
{
    point->x = r.Quantized(kPosMin, kPosMax, 16);
    point->y = r.Quantized(kPosMin, kPosMax, 16);
    point->dirX = r.Quantized(-1.0f, 1.0f, 16);
    point->dirY = r.Quantized(-1.0f, 1.0f, 16);
    return r.Ok();
}

bool KLVBallUpdateMsg::Write(ZQBitWriter& w) const
{
    Out o(w);
    o.Bits(order, 16).Bits(colour, 4).Bits(mirrored, 4).Bits(uint32_t(std::min<size_t>(balls.size(), 255)), 8);
    for (size_t i = 0; i < balls.size() && i < 255 && o.ok; ++i)
        o.ok = balls[i].Write(w);
    return o.ok;
}

bool KLVBallUpdateMsg::ReadHead(KLVMessageReader& r, uint32_t* count)
{
    order = r.Bits(16);
    colour = r.Colour(4);
    mirrored = r.Flag(4);
    *count = r.Count(8, KLVBallRecord::kFixedBits);
    return r.Ok();
}

bool KLVBallUpdateMsg::Read(KLVMessageReader& r)
{
    uint32_t n = 0;
    ReadHead(r, &n);
    balls.assign(n, KLVBallRecord{});
    for (KLVBallRecord& ball : balls) {
        uint32_t k = 0;
        ball.ReadFixed(r, &k);
        ball.path.resize(k);
        for (KLVPathPointRecord& point : ball.path)
            KLVBallRecord::ReadPoint(r, &point);
    }
    return r.Ok();
}

bool KLVBallSpawnMsg::Write(ZQBitWriter& w) const { return Out(w).Bits(colour, 32).Bits(ballId, 16).ok; }

bool KLVBallSpawnMsg::Read(KLVMessageReader& r)
{
    colour = r.Colour(32);
    ballId = r.Bits(16);
    return r.Ok();
}

bool KLVBallLostMsg::Write(ZQBitWriter& w) const
{
    return Out(w).Bits(ballId, 32).Bits(colour, 1).Bits(bottom, 1).Bits(mirrored, 1).Bits(x, 13).Bits(goal, 1).ok;
}

bool KLVBallLostMsg::Read(KLVMessageReader& r)
{
    ballId = r.Bits(32);
    colour = r.Bits(1);
    bottom = r.Bits(1);
    mirrored = r.Bits(1);
    x = r.Bits(13);
    goal = r.Bits(1);
    if (r.Ok() && x > 700)
        r.Fail("position off the board");
    return r.Ok();
}

// ---------------------------------------------------------------- bricks

bool KLVBrickHitMsg::Write(ZQBitWriter& w) const
{
    return Out(w).Bits(brickId, 16).Bits(ballId, 16).Bits(hitsLeft, 8).Float(x).Float(y).ok;
}

bool KLVBrickHitMsg::Read(KLVMessageReader& r)
{
    brickId = r.Bits(16);
    ballId = r.Bits(16);
    hitsLeft = r.Bits(8);
    x = r.Coordinate();
    y = r.Coordinate();
    return r.Ok();
}

bool KLVBrickUpdateMsg::Write(ZQBitWriter& w) const
{
    if (states.size() > kMaxEntries)
        return false;
    Out o(w);
    o.Bits(order, 16).Bits(levelIndex, 7).Bits(colour, 1).Bits(uint32_t(states.size()), 8);
    for (uint8_t state : states)
        o.Bits(state, 4);
    return o.ok;
}

bool KLVBrickUpdateMsg::Read(KLVMessageReader& r)
{
    order = r.Bits(16);
    levelIndex = r.Bits(7);
    colour = r.Bits(1);
    states.resize(r.Count(8, 4));
    for (uint8_t& state : states)
        state = uint8_t(r.Bits(4));
    return r.Ok();
}

bool KLVServerUpdateMsg::Write(ZQBitWriter& w) const
{
    return Out(w).Bits(playerId, 32).Float(idleTime).Bits(redBalls, 8).Bits(blueBalls, 8).ok;
}

bool KLVServerUpdateMsg::Read(KLVMessageReader& r)
{
    playerId = r.Bits(32);
    idleTime = r.Float(0.0f, 1e9f);
    redBalls = r.Bits(8);
    blueBalls = r.Bits(8);
    return r.Ok();
}

// ---------------------------------------------------------------- catch-up

bool KLVCatchUpMsg::Write(ZQBitWriter& w) const
{
    if (balls.size() > 255)
        return false;
    Out o(w);
    o.Bits(mirrored, 8).Bits(levelIndex, 8).Bits(uint32_t(balls.size()), 8);
    for (const KLVCatchUpBall& b : balls)
        o.Bits(b.id, 16)
            .Bits(b.owner, 2)
            .Bits(b.nextOwner, 2)
            .Bits(b.held, 1)
            .Bits(b.active, 1)
            .Bits(b.colour, 1)
            .Float(b.x)
            .Float(b.y);
    return o.ok;
}

bool KLVCatchUpMsg::Read(KLVMessageReader& r)
{
    mirrored = r.Flag(8);
    levelIndex = r.Bits(8);
    balls.resize(r.Count(8, KLVCatchUpBall::kBits));
    for (KLVCatchUpBall& b : balls) {
        b.id = r.Bits(16);
        b.owner = r.Colour(2);
        b.nextOwner = r.Colour(2);
        b.held = r.Bits(1);
        b.active = r.Bits(1);
        b.colour = r.Bits(1);
        b.x = r.Coordinate();
        b.y = r.Coordinate();
    }
    return r.Ok();
}

std::vector<KLVCatchUpMsg> KLVCatchUpMsg::Split(uint32_t mirrored, uint32_t levelIndex,
                                                const std::vector<KLVCatchUpBall>& balls)
{
    std::vector<KLVCatchUpMsg> out(1);
    for (const KLVCatchUpBall& ball : balls) {
        if (out.back().balls.size() >= kMaxBallsPerMessage)
            out.emplace_back();
        out.back().balls.push_back(ball);
    }
    for (KLVCatchUpMsg& message : out) {
        message.mirrored = mirrored;
        message.levelIndex = levelIndex;
    }
    return out;
}

// ---------------------------------------------------------------- events

bool KLVPowerUpSpawnMsg::Write(ZQBitWriter& w) const
{
    return Out(w)
        .Bits(colour, 1)
        .Bits(mirrored, 1)
        .Bits(powerUpId, 16)
        .Bits(kind, 6)
        .Float(x)
        .Float(y)
        .Float(velocityX)
        .Float(velocityY)
        .Float(accelerationY)
        .ok;
}

bool KLVPowerUpSpawnMsg::Read(KLVMessageReader& r)
{
    colour = r.Bits(1);
    mirrored = r.Bits(1);
    powerUpId = r.Bits(16);
    kind = r.Bits(6);
    if (r.Ok() && kind >= KLVGameMsg::kPowerUpKinds)
        r.Fail("unknown power-up kind");
    x = r.Coordinate();
    y = r.Coordinate();
    velocityX = r.Float(-10.0f, 10.0f);
    velocityY = r.Float(-10.0f, 10.0f);
    accelerationY = r.Float(-1.0f, 1.0f);
    return r.Ok();
}

bool KLVLightningMsg::Write(ZQBitWriter& w) const
{
    Out o(w);
    const size_t n = std::min<size_t>(targets.size(), KLVGameMsg::kMaxLightningTargets);
    o.Bits(colour, 1).Bits(uint32_t(n), 3);
    for (size_t i = 0; i < n; ++i)
        o.Bits(targets[i].objectId, 16).Bits(targets[i].delay, 16);
    return o.ok;
}

bool KLVLightningMsg::Read(KLVMessageReader& r)
{
    colour = r.Bits(1);
    targets.resize(r.Count(3, 32));
    for (KLVLightningTargetRecord& target : targets) {
        target.objectId = r.Bits(16);
        target.delay = r.Bits(16);
    }
    return r.Ok();
}

bool KLVBallSplitMsg::Write(ZQBitWriter& w) const
{
    if (balls.size() > KLVGameMsg::kMaxSplitRecords || requests.size() > KLVGameMsg::kMaxSplitRecords)
        return false;
    Out o(w);
    o.Bits(colour, 1).Bits(owner, 1).Bits(mirrored, 1).Bits(uint32_t(balls.size()), 5);
    for (const KLVSplitBallRecord& b : balls)
        o.Bits(b.id, 16).Float(b.x).Float(b.y).Float(b.dirX).Float(b.dirY).Float(b.speed).Float(b.fireTime).Bits(
            b.held, 1);
    o.Bits(uint32_t(requests.size()), 5);
    for (uint32_t id : requests)
        o.Bits(id, 16);
    return o.ok;
}

bool KLVBallSplitMsg::Read(KLVMessageReader& r)
{
    colour = r.Bits(1);
    owner = r.Bits(1);
    mirrored = r.Bits(1);
    balls.resize(r.Count(5, KLVSplitBallRecord::kBits));
    for (KLVSplitBallRecord& b : balls) {
        b.id = r.Bits(16);
        b.x = r.Coordinate();
        b.y = r.Coordinate();
        b.dirX = r.Float(-2.0f, 2.0f);
        b.dirY = r.Float(-2.0f, 2.0f);
        b.speed = r.Float(0.0f, 5.0f);
        b.fireTime = r.Float(-1e6f, 1e6f);
        b.held = r.Bits(1);
    }
    requests.resize(r.Count(5, 16));
    for (uint32_t& id : requests)
        id = r.Bits(16);
    return r.Ok();
}

// ---------------------------------------------------------------- level end

bool KLVLevelEndStateMsg::Write(ZQBitWriter& w) const
{
    return Out(w)
        .Bits(colour, 1)
        .Bits(redBrickPoints, 32)
        .Bits(redGoalPoints, 32)
        .Bits(blueBrickPoints, 32)
        .Bits(blueGoalPoints, 32)
        .Bits(blueBallsLost, 32)
        .Bits(redBallsLost, 32)
        .Bits(blueBallsStopped, 32)
        .Bits(redBallsStopped, 32)
        .Bits(lastBrickColour & 1, 1)
        .ok;
}

bool KLVLevelEndStateMsg::Read(KLVMessageReader& r)
{
    colour = r.Bits(1);
    for (uint32_t* field : {&redBrickPoints, &redGoalPoints, &blueBrickPoints, &blueGoalPoints, &blueBallsLost,
                            &redBallsLost, &blueBallsStopped, &redBallsStopped})
        *field = r.Bits(32);
    lastBrickColour = r.Bits(1);
    return r.Ok();
}

bool KLVBonusResultsMsg::Write(ZQBitWriter& w) const
{
    Out o(w);
    for (const KLVResultsRow& row : rows)
        o.Bits(row.brickPoints, 32)
            .Bits(row.goalPoints, 32)
            .Bits(row.blockingBonus, 32)
            .Bits(row.lastBrickBonus, 32)
            .Bits(row.award, 32);
    return o.Bits(nextLevel, 8).ok;
}

bool KLVBonusResultsMsg::Read(KLVMessageReader& r)
{
    for (KLVResultsRow& row : rows)
        for (uint32_t* field : {&row.brickPoints, &row.goalPoints, &row.blockingBonus, &row.lastBrickBonus, &row.award})
            *field = r.Bits(32);
    nextLevel = r.Bits(8);
    return r.Ok();
}

std::vector<uint8_t> KLVGameInitMsg::Encode() const
{
    std::vector<uint8_t> bytes(16, 0);
    ZQBitWriter w(bytes.data(), 16);
    Out(w).Bits(KLVGameMsg::kLobbyGameInit, 32).Bits(opponentId, 32).Bits(hostId, 32).Bits(gameId, 32);
    return bytes;
}

// ---------------------------------------------------------------- game info

bool KLVGameInfoRecord::Write(ZQBitWriter& w) const
{
    return Out(w)
        .Bits(boardsetId, 32)
        .Bits(state, 4)
        .Bits(connectionResult, 4)
        .Bits(opponentId, 32)
        .Bits(maxSpectators, 7)
        .Bits(privateGame, 1)
        .Bits(enabledPowerUps, 16)
        .Float(powerUpFrequency)
        .Bits(scores[0], 32)
        .Bits(scores[1], 32)
        .Bits(awards[0], 4)
        .Bits(awards[1], 4)
        .Bits(chatRoomId, 32)
        .ok;
}

bool KLVGameInfoRecord::ReadDescription(KLVMessageReader& r)
{
    boardsetId = r.Bits(32);
    state = r.Bits(4);
    connectionResult = r.Bits(4);
    opponentId = r.Bits(32);
    maxSpectators = r.Bits(7);
    privateGame = r.Bits(1);
    enabledPowerUps = r.Bits(16);
    powerUpFrequency = r.Float(0.0f, 100.0f);
    return r.Ok();
}
