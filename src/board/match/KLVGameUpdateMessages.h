/*
 * Defines the wire layout of the state that a running match keeps repeating to its other copies. A
 * sender fills a struct and Write walks its Fields with a writer stream; the receiver gives Read a
 * stream placed after the header, and the same walk fills a freshly reset struct. The bits carry
 * no names or widths, so the order and width of the calls in Fields are the format itself, and
 * both ends must change together. Ball lists that may outgrow one message go through Split first,
 * which measures records with the same field list.
 */
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "board/match/KLVGameMessageCodes.h"
#include "board/match/KLVMessageStreams.h"
#include "engine/core/ZQBitStream.h"

// The messages that keep the copies of a networked match in step while it
// is played: paddles, balls and bricks, served and lost balls, the
// referee's tallies and a new spectator's catch-up (the events and the
// level flow are in KLVGameMessages.h). Each is a struct whose one list of
// fields both its writer and its reader walk (KLVMessageStreams.h).
struct KLVHeldBallRecord {
    uint32_t id = 0;
    float offsetX = 0.0f, offsetY = 0.0f;

    // Self is deduced as const when the record is written or measured and as non-const when it is
    // read, which is how one list serves all three walks. Members may therefore be passed to the
    // stream but not assigned here.
    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        using namespace KLVGameMsg;
        s.Bits(m.id, 16);
        // Eight bits give 256 steps over the offset range, so the value read back is close to the
        // one sent but rarely identical.
        s.Quantized(m.offsetX, kOffsetMin, kOffsetMax, 8);
        s.Quantized(m.offsetY, kOffsetMin, kOffsetMax, 8);
    }
};

struct KLVCaughtBallRecord {
    uint32_t id = 0;
    float offsetX = 0.0f, offsetY = 0.0f, aim = 0.0f;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        using namespace KLVGameMsg;
        s.Bits(m.id, 16);
        s.Quantized(m.offsetX, kOffsetMin, kOffsetMax, 8);
        s.Quantized(m.offsetY, kOffsetMin, kOffsetMax, 8);
        s.Quantized(m.aim, kOffsetMin, kOffsetMax, 8);
    }
};

struct KLVPaddleUpdateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kPaddleUpdate;
    // The default limit of EncodeGameMessage, header included. A message that needs more comes
    // back as an empty byte vector, so raise this when fields are added.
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
    // Only with a catch ball.
    std::vector<KLVCaughtBallRecord> caught;
    uint32_t fireHeld = 0;
    uint32_t x = 0;
    uint32_t scores[2] = {0, 0};
    uint32_t awards[2] = {0, 0};
    // Wire values, not milliseconds: each travels in 4 bits and so lies between 0 and 15.
    uint32_t meters[6] = {0, 0, 0, 0, 0, 0};

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.order, 16);
        s.Flag(m.colour, 1);
        s.Bits(m.mirrored, 1);
        // With more records than the maximum the writer sends the first ones and still succeeds;
        // the rest are dropped without notice to the caller.
        s.CutList(m.held, 8, KLVGameMsg::kMaxHeldRecords);
        s.AtMost(m.weapon, 3, kCatchBall, "unknown weapon");
        // The weapon must come before this test, because a reader branches on the value it has
        // just read. A writer with another weapon leaves the list out altogether, count included,
        // even when caught holds records.
        if (m.weapon == kCatchBall)
            s.CutList(m.caught, 8, KLVGameMsg::kMaxHeldRecords);
        s.Bits(m.fireHeld, 1);
        s.Bits(m.x, 10);
        for (auto& score : m.scores)
            s.Bits(score, 32);
        for (auto& award : m.awards)
            s.Bits(award, 4);
        for (auto& meter : m.meters)
            s.Bits(meter, 4);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    // False means the message must be dropped: fields read before the failure keep their values,
    // so the struct may be half filled. Bits left over after the last field do not make it fail.
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

struct KLVPathPointRecord {
    float x = 0.0f, y = 0.0f, dirX = 0.0f, dirY = 0.0f;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        using namespace KLVGameMsg;
        // A point costs four times 16 bits, 64 in all, which makes the path the part of a ball
        // record that varies in size.
        s.Quantized(m.x, kPosMin, kPosMax, 16);
        s.Quantized(m.y, kPosMin, kPosMax, 16);
        s.Quantized(m.dirX, -1.0f, 1.0f, 16);
        s.Quantized(m.dirY, -1.0f, 1.0f, 16);
    }
};

// With an empty path a record takes 16 + 2 + 32 + 3 + 96 + 3 = 152 bits, and each path point sent
// adds 64.
struct KLVBallRecord {
    uint32_t id = 0;
    uint32_t nextOwner = 0;
    float pathValue = 0.0f;
    uint32_t held = 0, active = 0, colour = 0;
    float x = 0.0f, y = 0.0f, dirX = 0.0f, dirY = 0.0f, speed = 0.0f, fireTime = 0.0f;
    // Paths longer than the count field allows are cut to their first points.
    std::vector<KLVPathPointRecord> path;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        using namespace KLVGameMsg;
        s.Bits(m.id, 16);
        // Two bits could hold 0 to 3, but a reader refuses 2 and 3.
        s.Flag(m.nextOwner, 2);
        // The remaining path may be any finite length.
        s.Float(m.pathValue, -1e9f, 1e9f);
        s.Bits(m.held, 1);
        s.Bits(m.active, 1);
        s.Bits(m.colour, 1);
        s.Quantized(m.x, kPosMin, kPosMax, 16);
        s.Quantized(m.y, kPosMin, kPosMax, 16);
        s.Quantized(m.dirX, -1.0f, 1.0f, 16);
        s.Quantized(m.dirY, -1.0f, 1.0f, 16);
        s.Quantized(m.speed, 0.0f, 0.5f, 16);
        // The range of 12010 is spread over 65536 steps, so a time is kept to about 0.18 of its
        // unit.
        s.Quantized(m.fireTime, -10.0f, 12000.0f, 16);
        s.CutList(m.path, 3, kMaxPathPoints);
    }
    // Runs the field list through the sizer, so a path that would be cut is counted at its cut
    // length and Split sees what the writer will really use.
    int32_t Bits() const { return int32_t(KLVMessageSizer::Of(*this)); }
};

struct KLVBallUpdateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBallUpdate;
    static constexpr int32_t kBufferBytes = KLVGameMsg::kMaxPayload;
    // The fields before the records, their count included.
    static constexpr int32_t kHeadBits = 16 + 4 + 4 + 8;
    // The largest number the 8-bit record count can hold.
    static constexpr uint32_t kMaxBalls = 255;

    // Sixteen bits travel, so a receiver sees numbers from 0 to 65535 only.
    uint32_t order = 0;
    uint32_t colour = 0;
    uint32_t mirrored = 0;
    std::vector<KLVBallRecord> balls;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.order, 16);
        s.Flag(m.colour, 4);
        s.Flag(m.mirrored, 4);
        s.CutList(m.balls, 8, kMaxBalls);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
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

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        // The field is a full 32 bits wide, yet a reader accepts only 0 and 1 in it.
        s.Flag(m.colour, 32);
        s.Bits(m.ballId, 16);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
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

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        // Takes 32 bits here, while the other ball messages send an id in 16; the widths are not
        // interchangeable.
        s.Bits(m.ballId, 32);
        s.Bits(m.colour, 1);
        s.Bits(m.bottom, 1);
        s.Bits(m.mirrored, 1);
        // Thirteen bits reach 8191, so a reader has to refuse 701 to 8191 itself. The writer does
        // not check and sends what it is given.
        s.AtMost(m.x, 13, 700, "position off the board");
        s.Bits(m.goal, 1);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

struct KLVBrickHitMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBrickHit;
    static constexpr int32_t kBufferBytes = 64;
    uint32_t brickId = 0, ballId = 0, hitsLeft = 0;
    float x = 0.0f, y = 0.0f;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        using namespace KLVGameMsg;
        s.Bits(m.brickId, 16);
        s.Bits(m.ballId, 16);
        s.Bits(m.hitsLeft, 8);
        s.Float(m.x, kPosMin, kPosMax);
        s.Float(m.y, kPosMin, kPosMax);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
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

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.order, 16);
        s.Bits(m.levelIndex, 7);
        s.Bits(m.colour, 1);
        // Each state is a byte in memory but 4 bits on the wire. List, unlike CutList, makes the
        // write fail when there are more entries than the 8-bit count can express, so 256 entries
        // send nothing rather than a partial level.
        s.List(m.states, 8, [](auto& t, auto& state) { t.Bits(state, 4); });
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

struct KLVServerUpdateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kServerUpdate;
    static constexpr int32_t kBufferBytes = 32;
    uint32_t playerId = 0;
    float idleTime = 0.0f;
    uint32_t redBalls = 0, blueBalls = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.playerId, 32);
        // Sent as a raw float; a negative or non-finite time gets the whole message refused.
        s.Float(m.idleTime, 0.0f, 1e9f);
        s.Bits(m.redBalls, 8);
        s.Bits(m.blueBalls, 8);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

struct KLVCatchUpBall {
    // The sum of the widths in Fields: id, two owner fields, three single bits and two floats, 87
    // in all. Keep it in step with the list, since the number of balls per message is derived from
    // it.
    static constexpr int32_t kBits = 16 + 2 + 2 + 3 + 64;
    uint32_t id = 0, owner = 0, nextOwner = 0, held = 0, active = 0, colour = 0;
    float x = 0.0f, y = 0.0f;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        using namespace KLVGameMsg;
        s.Bits(m.id, 16);
        s.Flag(m.owner, 2);
        s.Flag(m.nextOwner, 2);
        s.Bits(m.held, 1);
        s.Bits(m.active, 1);
        s.Bits(m.colour, 1);
        s.Float(m.x, kPosMin, kPosMax);
        s.Float(m.y, kPosMin, kPosMax);
    }
};

struct KLVCatchUpMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kCatchUp;
    static constexpr int32_t kBufferBytes = 256;
    static constexpr int32_t kHeadBits = 8 + 8 + 8;
    // With the 64-bit header this is (2048 - 64 - 24) / 87 = 1960 / 87, rounded down to 22. A 23rd
    // ball would need 2089 bits and overrun the 2048 of the buffer.
    static constexpr uint32_t kMaxBallsPerMessage =
        (kBufferBytes * 8 - KLVGameMsg::kHeaderBits - kHeadBits) / KLVCatchUpBall::kBits;
    uint32_t mirrored = 0;
    uint32_t levelIndex = 0;
    std::vector<KLVCatchUpBall> balls;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Flag(m.mirrored, 8);
        s.Bits(m.levelIndex, 8);
        // The count alone would allow 255 records, but the buffer is full long before that, so
        // larger sets have to go through Split.
        s.List(m.balls, 8);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
    // As many messages as the balls need (at least one, so the level goes
    // out even without balls).
    static std::vector<KLVCatchUpMsg> Split(uint32_t mirrored, uint32_t levelIndex,
                                            const std::vector<KLVCatchUpBall>& balls);
};

// Messages with nothing after the header.
template <uint32_t Code>
struct KLVEmptyMsg {
    static constexpr uint32_t kCode = Code;
    // Exactly the header's two 32-bit values, with no room for a body.
    static constexpr int32_t kBufferBytes = 8;

    template <class Stream, class Self>
    static void Fields(Stream&, Self&)
    {
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};
using KLVReadyMsg = KLVEmptyMsg<KLVGameMsg::kReady>;
using KLVTimeOutMsg = KLVEmptyMsg<KLVGameMsg::kTimeOut>;

// Fills messages greedily in the order of the balls and never divides a record between two. No
// balls give an empty result and use up no order number.
template <class NextOrder>
std::vector<KLVBallUpdateMsg> KLVBallUpdateMsg::Split(uint32_t colour, uint32_t mirrored,
                                                      const std::vector<KLVBallRecord>& balls, NextOrder nextOrder)
{
    // What is left for records once the header and this message's own leading fields are paid for,
    // in bits.
    constexpr int32_t kBudget = KLVGameMsg::kMaxPayload * 8 - KLVGameMsg::kHeaderBits - kHeadBits;
    std::vector<KLVBallUpdateMsg> out;
    int32_t used = kBudget;
    for (const KLVBallRecord& ball : balls) {
        // Opens a new message for the first ball, when the next record would pass the budget, or
        // when the count field is full. Records without a path cost 152 bits each, so one is still
        // added if used + 152 equals the budget exactly.
        if (out.empty() || used + ball.Bits() > kBudget || out.back().balls.size() >= kMaxBalls) {
            out.emplace_back();
            out.back().colour = colour;
            out.back().mirrored = mirrored;
            // The record that opened the message is added without a further test, so a single
            // record has to fit the budget by itself.
            used = 0;
        }
        out.back().balls.push_back(ball);
        used += ball.Bits();
    }
    // Numbers are drawn once the split is final, one call per message and in sending order.
    for (KLVBallUpdateMsg& message : out)
        message.order = nextOrder();
    return out;
}
