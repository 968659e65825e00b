#pragma once
#include <cstdint>

// The codes of the messages the programs of a networked match exchange,
// and the limits their writers keep to.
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

// The range of a held ball's offset from its paddle, and of a position on
// the board with the margin balls may stray into.
constexpr float kOffsetMin = -100.0f, kOffsetMax = 100.0f;
constexpr float kPosMin = -50.0f, kPosMax = 700.0f;

}  // namespace KLVGameMsg
