#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/controls/KLVPlayerControl.h"
#include "engine/core/ZQGuid.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "lobby/room/ZQLobbyPlayer.h"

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

// An arcade match to resume.
struct SavedMatch {
    int32_t boardsetId = 0;
    int32_t boardIndex = 0;
    int32_t lives = 0;
    int32_t score = 0;
    int32_t powerUpMask = 0;
    float powerUpFrequency = 1.0f;  // 0 .. 2
    int32_t colour = 0;             // 0 red, 1 blue
    int32_t inputMode = 0;          // 0 mouse, 1 keyboard
    ZQGuid opponentId;
    uint8_t opponentIsComputer = 0;
    int32_t opponentScore = 0;
};

// A player's progress through one campaign pack.
struct CampaignProgress {
    int32_t packId = 0;
    int32_t stage = 0;
    // Only the board index, lives and score are kept for it.
    std::unique_ptr<SavedMatch> match;
    int32_t stageScores[6] = {};
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    int32_t value = 0;
    float powerUpFrequency = 1.0f;  // 0 .. 2
};

// The campaign record being played, or null outside a campaign. It lives in
// its profile's campaign map: whoever erases a record or deletes its profile
// clears this first.
extern CampaignProgress* CurrentCampaign;

// The fallback logo (drawn for an unknown id), the logo every new player
// gets, and the second selectable built-in logo.
extern const ZQGuid kFallbackLogoId;
extern const ZQGuid kNewPlayerLogoId;
extern const ZQGuid kSecondBuiltInLogoId;

// The game's player: a local profile, a computer opponent, or a player of a
// game room seen over the network. It adds to the lobby record the computer
// player's tuning, the paddle and the control that moves it, a logo, a saved
// match and the campaign progress.
class KLVPlayer : public ZQLobbyPlayer {
public:
    // The newest profile part of the player record.
    static constexpr int32_t kRecordVersion = 6;
    // Campaign packs are 1 .. 255 and the file keeps their count in a byte.
    static constexpr size_t kMaxCampaigns = 255;
    static constexpr int32_t kMaxStage = 6;
    static constexpr int32_t kMinLives = 1;
    static constexpr int32_t kMaxLives = 99;
    // A paddle name in a profile is shorter than this.
    static constexpr uint32_t kNameBuffer = 256;
    static constexpr size_t kMaxDefinitionName = 32;
    static constexpr int32_t kMaxDifficulty = 6;
    // One local-network search per player per this many ms at most.
    static constexpr uint32_t kLocalSearchIntervalMs = 60000;

    KLVPlayer();
    ~KLVPlayer() override;

    // 2 × wins − losses − quits, computed in 64 bits and clamped to s32; a
    // player without a finished game ranks last (-1000000) and scores 0.
    int32_t ComputeScore();
    void ComputeRankScore() override { ComputeScore(); }
    std::unique_ptr<ZQLobbyPlayer> CreateNew() const override { return NewInstance(); }
    std::unique_ptr<KLVPlayer> NewInstance() const { return std::make_unique<KLVPlayer>(); }
    // Whether the game-room file keeps this player.
    bool IsListed() const;
    bool ShouldSave() const override { return IsListed(); }

    // The record with the profile part appended; returns the running check
    // value (its low byte is the room file's check byte).
    uint32_t WriteRecord(ZQFile& out, const ZQLobbyRecordScope& scope) override;
    // Reads what WriteRecord wrote, in the layout of both versions. False
    // when the bytes are damaged or a value is out of its range.
    bool ReadRecord(ZQCheckedReader& in, int32_t roomVersion, int32_t recordVersion, const ZQLobbyRecordScope& scope,
                    uint32_t& check) override;

    // The game's fields of the player details message.
    void WriteNetInfo(ZQBitWriter& out) override { WriteDetails(out); }
    void ReadNetInfo(ZQBitReader& in) override { ReadDetails(in); }
    bool WriteDetails(ZQBitWriter& out);
    // False when the message ends early; what was read before stays.
    bool ReadDetails(ZQBitReader& in);

    // Reads the player definition keys; absent, non-finite or absurd
    // values keep their defaults. Clears the user-profile flag.
    virtual void LoadDefinition(ZQDefinitionText& definition);
    virtual void SetColour(int32_t newColour);
    // Readies the paddle for a match: off its layer, replaced when its type
    // is not the paddle reference's, made when missing.
    void ResetPaddle();

    // Destroys the previous control; none is allowed.
    void SetControl(std::unique_ptr<KLVPlayerControl> newControl);
    void SetNetworkRole(int32_t role) { networkRole = role; }
    bool HasLocalControl() const { return control && control->kind == KLVPlayerControl::kLocal; }
    bool HasNetworkControl() const { return control && control->kind == KLVPlayerControl::kNetwork; }
    bool HasComputerControl() const { return control && control->kind == KLVPlayerControl::kComputer; }
    // The logo id names a listed logo with an image.
    bool HasLogo() const;
    void ReleaseBalls();

    virtual int32_t Update(float elapsedMs);
    virtual int32_t Draw(ZQScreen2D* screen);
    virtual int32_t OnMouseUp(const ZQPoint& position, int32_t buttons);
    virtual int32_t OnMouseDown(const ZQPoint& position, int32_t buttons);
    virtual int32_t OnKeyDown(int32_t key);
    virtual int32_t OnKeyUp(int32_t key);

    // The definition's or profile's id, by which the front end finds the player.
    ZQGuid playerId;
    // Saved as a profile file; 0 for computer opponents.
    uint8_t userProfile = 1;
    // Played by the computer ("AI" non-zero).
    uint8_t computer = 0;
    uint8_t difficulty = 0;
    std::unique_ptr<SavedMatch> savedMatch;
    std::map<uint8_t, std::unique_ptr<CampaignProgress>> campaigns;
    AIParameters ai;
    ZQEntityTypeRef paddleRef{"KLVPaddleBase", "defaultpaddle"};
    std::unique_ptr<KLVEntityPaddleBase> paddle;
    BoardLayer* layer = nullptr;
    KLVGameInstance* game = nullptr;
    // Every match whose seats name this player, kept by the matches: a
    // player destroyed first leaves them, so none is left pointing at it.
    std::vector<KLVGameInstance*> seatingMatches;
    std::unique_ptr<KLVPlayerControl> control;
    uint8_t fireHeld = 0;
    ZQGuid logoId = kNewPlayerLogoId;
    int32_t colour = 0;  // 0 red, 1 blue
    int32_t side = 0;    // 0 top, 1 bottom
    // 0 moved by the peer's messages; 1 local player of a joining client;
    // 2 local player while this program hosts the room.
    int32_t networkRole = 0;
    // When the last local-network search for this player was asked (ms of
    // the monotonic clock); 0 never.
    uint64_t lastLocalSearchMs = 0;
};
