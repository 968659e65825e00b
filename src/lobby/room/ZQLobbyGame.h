#pragma once
#include <cstdint>
#include <list>

class BoardLayer;
class KLVPlayer;
class ZQBitWriter;
class ZQBitReader;

// The game record a game room keeps, and the base of every match. The room
// hands out the id; the two descriptions are the match's to write and read.
class ZQLobbyGame {
public:
    // Match states.
    static constexpr int32_t kWaiting = 0;       // created, waiting for an opponent
    static constexpr int32_t kStarting = 1;      // a networked match is initialising
    static constexpr int32_t kPlaying = 2;
    static constexpr int32_t kPlayingToo = 3;    // treated as playing
    static constexpr int32_t kGivenUp = 4;
    static constexpr int32_t kEnded = 5;
    static constexpr int32_t kConfirming = 10;   // waiting for connection confirmations
    static constexpr int32_t kLevelChange = 100;

    ZQLobbyGame() = default;
    virtual ~ZQLobbyGame() = default;
    ZQLobbyGame(const ZQLobbyGame&) = delete;
    ZQLobbyGame& operator=(const ZQLobbyGame&) = delete;

    virtual void WriteGameInfo(ZQBitWriter&) {}
    virtual void ReadGameInfo(ZQBitReader&) {}

    static constexpr int32_t kNoId = -1;

    int32_t gameId = kNoId;  // until the room assigns one
    int32_t state = kWaiting;
    int32_t hostPlayerId = -1;
    int32_t opponentPlayerId = -1;
    KLVPlayer* hostPlayer = nullptr;
    KLVPlayer* opponentPlayer = nullptr;
    uint8_t hostReady = 0;
    uint8_t opponentReady = 0;
    int32_t result = 0;  // how the game ended; the game description carries it
    BoardLayer* gameLayer = nullptr;  // the game's board layer as the room sees it; may be none
    uint32_t lobbyValue = 0;
    std::list<uint32_t> lobbyList;
};
