#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "board/controls/KLVPlayerControl.h"
#include "engine/core/ZQGuid.h"
#include "lobby/ZQLobbyPlayer.h"

class BoardLayer;
class KLVEntityPaddleBase;
class KLVGameInstance;
class ZQDefinitionText;

// The computer player's tuning, read from a player definition.
struct AIParameters {
    float maxPaddleSpeed = 1.28f;
    float overshoot = 0.0f;
    float punchFrequency = 1.0f;
    float punchStrength = 1.0f;
    float goalScore = 500.0f;
    float closeGoalScore = 400.0f;
    float lostBallScore = 100.0f;
    float closeLostBallScore = 90.0f;
    float releaseThreshold = 9.0f;
    float fireThreshold = 9.0f;
    uint8_t useTargeting = 1;
    uint8_t targetLastHitBricks = 1;
    uint8_t preventEndGame = 1;
};

// Stand-in for the game application's player (a profile and lobby player),
// with what board play uses. The game application replaces it.
class KLVPlayer : public ZQLobbyPlayer {
public:
    KLVPlayer();
    ~KLVPlayer() override;

    // Reads the computer-player keys (case-insensitive), "Difficulty",
    // "name", "id" (a GUID text) and "AI"; keys that are missing, and an id
    // that does not parse, keep their values.
    void LoadDefinition(ZQDefinitionText& definition);

    // Destroys the previous control; none is allowed.
    void SetControl(std::unique_ptr<KLVPlayerControl> newControl);
    void SetNetworkRole(int32_t role) { networkRole = role; }
    bool HasLocalControl() const { return control && control->kind == KLVPlayerControl::kLocal; }
    bool HasNetworkControl() const { return control && control->kind == KLVPlayerControl::kNetwork; }

    virtual int32_t Update(float elapsedMs);
    virtual int32_t Draw(ZQScreen2D* screen);
    virtual int32_t OnMouseUp(const ZQPoint& position, int32_t buttons);
    virtual int32_t OnMouseDown(const ZQPoint& position, int32_t buttons);
    virtual int32_t OnKeyDown(int32_t key);
    virtual int32_t OnKeyUp(int32_t key);

    std::string name;
    std::unique_ptr<KLVEntityPaddleBase> paddle;
    BoardLayer* layer = nullptr;
    KLVGameInstance* game = nullptr;
    int32_t colour = 0;  // 0 red, 1 blue
    int32_t side = 0;    // 0 top, 1 bottom
    uint8_t fireHeld = 0;
    std::unique_ptr<KLVPlayerControl> control;
    int32_t networkRole = 0;
    uint8_t difficulty = 0;
    // The definition's id, by which the front end finds the player.
    ZQGuid playerId;
    // Played by the computer ("AI" non-zero).
    uint8_t computer = 0;
    AIParameters ai;
};
