#pragma once
#include <cstdint>
#include <vector>

#include "board/match/KLVGameMessageCodes.h"
#include "board/match/KLVGameUpdateMessages.h"
#include "board/match/KLVMessageStreams.h"
#include "engine/core/ZQBitStream.h"

// The messages the programs of a networked match exchange: those that keep
// its copies in step (KLVGameUpdateMessages.h), and here the events a
// program tells the others of, the level's end and change, and the records
// the match gives the room. Each message is a struct with one list of its
// fields (KLVMessageStreams.h) that both its writer and its reader walk;
// the writer puts the body after the header (u32 code, u32 game id), the
// reader takes the body from a reader positioned after the header.
//
// Readers take outside input: every field must be there, every count must
// be covered by the bits left, colour fields are 0 or 1, power-up kinds 0
// to 9, floats finite and positions on the board. A body that breaks any of
// these is refused whole and the reason is kept for the log.

struct KLVPowerUpSpawnMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kPowerUpSpawn;
    static constexpr int32_t kBufferBytes = 256;
    uint32_t colour = 0, mirrored = 0, powerUpId = 0, kind = 0;
    float x = 0.0f, y = 0.0f, velocityX = 0.0f, velocityY = 0.0f, accelerationY = 0.0f;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        using namespace KLVGameMsg;
        s.Bits(m.colour, 1);
        s.Bits(m.mirrored, 1);
        s.Bits(m.powerUpId, 16);
        s.AtMost(m.kind, 6, kPowerUpKinds - 1, "unknown power-up kind");
        s.Float(m.x, kPosMin, kPosMax);
        s.Float(m.y, kPosMin, kPosMax);
        s.Float(m.velocityX, -10.0f, 10.0f);
        s.Float(m.velocityY, -10.0f, 10.0f);
        s.Float(m.accelerationY, -1.0f, 1.0f);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

struct KLVLightningTargetRecord {
    uint32_t objectId = 0, delay = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.objectId, 16);
        s.Bits(m.delay, 16);
    }
};

struct KLVLightningMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kLightning;
    static constexpr int32_t kBufferBytes = 256;
    uint32_t colour = 0;
    std::vector<KLVLightningTargetRecord> targets;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.colour, 1);
        s.CutList(m.targets, 3, KLVGameMsg::kMaxLightningTargets);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

// One colour bit: ball swap, ball explosion and results done.
template <uint32_t Code>
struct KLVColourMsg {
    static constexpr uint32_t kCode = Code;
    static constexpr int32_t kBufferBytes = 16;
    uint32_t colour = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Flag(m.colour, 1);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};
using KLVBallSwapMsg = KLVColourMsg<KLVGameMsg::kBallSwap>;
using KLVBallExplosionMsg = KLVColourMsg<KLVGameMsg::kBallExplosion>;
using KLVResultsDoneMsg = KLVColourMsg<KLVGameMsg::kResultsDone>;

struct KLVSplitBallRecord {
    uint32_t id = 0;
    float x = 0.0f, y = 0.0f, dirX = 0.0f, dirY = 0.0f, speed = 0.0f, fireTime = 0.0f;
    uint32_t held = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        using namespace KLVGameMsg;
        s.Bits(m.id, 16);
        s.Float(m.x, kPosMin, kPosMax);
        s.Float(m.y, kPosMin, kPosMax);
        s.Float(m.dirX, -2.0f, 2.0f);
        s.Float(m.dirY, -2.0f, 2.0f);
        s.Float(m.speed, 0.0f, 5.0f);
        s.Float(m.fireTime, -1e6f, 1e6f);
        s.Bits(m.held, 1);
    }
};

struct KLVBallSplitMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBallSplit;
    // 31 records and 31 requests need 874 bytes.
    static constexpr int32_t kBufferBytes = KLVGameMsg::kMaxPayload;
    uint32_t colour = 0, owner = 0, mirrored = 0;
    std::vector<KLVSplitBallRecord> balls;
    std::vector<uint32_t> requests;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.colour, 1);
        s.Bits(m.owner, 1);
        s.Bits(m.mirrored, 1);
        s.List(m.balls, 5);
        s.List(m.requests, 5, [](auto& t, auto& id) { t.Bits(id, 16); });
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

// The eight tally values in wire order.
struct KLVLevelEndStateMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kLevelEndState;
    static constexpr int32_t kBufferBytes = 64;
    uint32_t colour = 0;
    uint32_t redBrickPoints = 0, redGoalPoints = 0, blueBrickPoints = 0, blueGoalPoints = 0;
    uint32_t blueBallsLost = 0, redBallsLost = 0, blueBallsStopped = 0, redBallsStopped = 0;
    // Only its low bit travels.
    uint32_t lastBrickColour = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.colour, 1);
        for (auto* tally : {&m.redBrickPoints, &m.redGoalPoints, &m.blueBrickPoints, &m.blueGoalPoints,
                            &m.blueBallsLost, &m.redBallsLost, &m.blueBallsStopped, &m.redBallsStopped})
            s.Bits(*tally, 32);
        s.Bits(m.lastBrickColour, 1);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

struct KLVResultsRow {
    uint32_t brickPoints = 0, goalPoints = 0, blockingBonus = 0, lastBrickBonus = 0, award = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        for (auto* field : {&m.brickPoints, &m.goalPoints, &m.blockingBonus, &m.lastBrickBonus, &m.award})
            s.Bits(*field, 32);
    }
};

struct KLVBonusResultsMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kBonusResults;
    static constexpr int32_t kBufferBytes = 64;
    KLVResultsRow rows[2];
    uint32_t nextLevel = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        for (auto& row : m.rows)
            KLVResultsRow::Fields(s, row);
        s.Bits(m.nextLevel, 8);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

struct KLVLevelChangeMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kLevelChange;
    static constexpr int32_t kBufferBytes = 64;
    uint32_t levelIndex = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.levelIndex, 8);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

// The lobby's connection confirmation as the match sees it.
struct KLVGameDataMsg {
    static constexpr uint32_t kCode = KLVGameMsg::kLobbyGameData;
    static constexpr int32_t kBufferBytes = 16;
    uint32_t clientId = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.clientId, 32);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};

// The match's start report to the room: opponent, host, game. A lobby
// message, so its code is its whole header.
struct KLVGameInitMsg {
    uint32_t opponentId = 0, hostId = 0, gameId = 0;

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.opponentId, 32);
        s.Bits(m.hostId, 32);
        s.Bits(m.gameId, 32);
    }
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

    template <class Stream, class Self>
    static void Fields(Stream& s, Self& m)
    {
        s.Bits(m.boardsetId, 32);
        s.Bits(m.state, 4);
        s.Bits(m.connectionResult, 4);
        s.Bits(m.opponentId, 32);
        s.Bits(m.maxSpectators, 7);
        s.Bits(m.privateGame, 1);
        s.Bits(m.enabledPowerUps, 16);
        s.Float(m.powerUpFrequency, 0.0f, 100.0f);
        for (auto& score : m.scores)
            s.Bits(score, 32);
        for (auto& award : m.awards)
            s.Bits(award, 4);
        s.Bits(m.chatRoomId, 32);
    }
    bool Write(ZQBitWriter& w) const { return KLVWriteFields(w, *this); }
    bool Read(KLVMessageReader& r) { return KLVReadFields(r, *this); }
};
