/*
 * Turns message fields into bits and back for networked play, and divides catch-up data into
 * messages of limited size. Reading keeps one sticky error: the first failure is recorded, and
 * later reads then yield zero, so a decoder can read all its fields and check once at the end.
 * Running out of data is marked apart from a bad value.
 */
#include "board/match/KLVGameMessages.h"

#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- reader

uint32_t KLVMessageReader::Read(int n)
{
    uint32_t value = 0;
    if (error)
        return 0;
    if (!reader.ReadBits(&value, n))
        EndsEarly("message ends early");
    return error ? 0 : value;
}

void KLVMessageReader::AtMost(uint32_t& value, int n, uint32_t max, const char* why)
{
    // An oversized value fails the whole message instead of being clamped, and the caller is left
    // with 0.
    value = Read(n);
    if (value > max)
        Fail(why);
    if (error)
        value = 0;
}

void KLVMessageReader::Float(float& value, float min, float max)
{
    const uint32_t bits = Read(32);
    std::memcpy(&value, &bits, 4);
    // The finite test is needed beside the range because the bits can spell any float, including
    // NaN.
    if (!error && !(std::isfinite(value) && value >= min && value <= max))
        Fail("float not finite or out of range");
    if (error)
        value = 0.0f;
}

void KLVMessageReader::Quantized(float& value, float min, float max, int n)
{
    value = 0.0f;
    if (!error && !reader.ReadQuantized(&value, min, max, n))
        EndsEarly("message ends early");
    if (error)
        value = 0.0f;
}

void KLVMessageReader::Fail(const char* why)
{
    // The first reason is kept; later failures do not replace it.
    if (error)
        return;
    error = why;
    reader.MarkFailed();
}

void KLVMessageReader::EndsEarly(const char* why)
{
    if (error)
        return;
    Fail(why);
    endedEarly = true;
}

bool WriteGameMessageHeader(ZQBitWriter& writer, uint32_t code, uint32_t gameId)
{
    KLVMessageWriter header(writer);
    header.Bits(code, 32);
    header.Bits(gameId, 32);
    return header.Ok();
}

// ---------------------------------------------------------------- paddle

uint32_t KLVPaddleUpdateMsg::MeterToWire(float msLeft, int kind)
{
    // Scales to 0 to 15 and rounds down, so a half-full meter (7.5) is sent as 7. The negated test
    // also turns NaN into 0.
    const float v = msLeft / kMeterRange[kind] * 15.0f;
    if (!(v > 0.0f))
        return 0;
    return v >= 15.0f ? 15u : uint32_t(v);
}

float KLVPaddleUpdateMsg::MeterFromWire(uint32_t value, int kind) { return float(value) / 15.0f * kMeterRange[kind]; }

// ---------------------------------------------------------------- catch-up

std::vector<KLVCatchUpMsg> KLVCatchUpMsg::Split(uint32_t mirrored, uint32_t levelIndex,
                                                const std::vector<KLVCatchUpBall>& balls)
{
    // Starts with one message, so an empty ball list still delivers the level index.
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

// ---------------------------------------------------------------- start report

std::vector<uint8_t> KLVGameInitMsg::Encode() const
{
    std::vector<uint8_t> bytes(16, 0);
    ZQBitWriter w(bytes.data(), 16);
    KLVMessageWriter s(w);
    s.Bits(KLVGameMsg::kLobbyGameInit, 32);
    Fields(s, *this);
    return bytes;
}
