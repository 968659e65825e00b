#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "board/controls/KLVAIObjectQueries.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "board/controls/KLVPlayerControl.h"

class BoardLayer;
class KLVEntityBallBase;
class KLVEntityBoardObject;
class KLVEntityPaddleBase;
struct BoardGridEntry;

// The computer player. It predicts where balls and power-ups reach its goal
// line, scores the paddle positions 40 ... 599 a slice per frame, and when
// the table is full steers to the best one with a random error, releasing
// held balls and firing its weapon where that pays.
class KLVAIPlayerControl : public KLVPlayerControl {
public:
    static constexpr uint32_t kCandidateCount = 560;
    static constexpr float kFirstCandidateX = 40.0f;

    struct CandidateEntry {
        float objectScore = 0.0f;
        float shotScore = 0.0f;
        float heldBallScore = 0.0f;
        float weaponScore = 0.0f;
        float Total() const { return shotScore + objectScore + heldBallScore + weaponScore; }
    };

    // A ball or power-up heading for this player's goal line. While tracked
    // the control is one of the object's followers, so the layer keeps it.
    struct TrackedObject {
        KLVEntityBoardObject* object = nullptr;
        float interceptX = 0.0f;
        float timeToIntercept = 0.0f;
        uint8_t seen = 0;
        int32_t powerUpKind = -1;  // for a power-up, its KLVPowerUpKind
    };

    explicit KLVAIPlayerControl(KLVPlayer* owner);
    // Gives up the follower counts still held, so that the objects can go.
    ~KLVAIPlayerControl() override;

    int32_t Update(float elapsedMs) override;
    int32_t Draw(ZQScreen2D*) override { return 1; }
    int32_t OnKeyUp(int32_t) override { return 0; }

    void TrackObject(KLVEntityBoardObject* object, float interceptX, float timeToIntercept, int32_t powerUpKind = -1);
    // Drops the records not found again in this frame. At a level start every
    // record goes: none of the objects outlives its level.
    void PruneTrackedObjects(bool levelStart = false);
    void ScoreCandidate(uint32_t index);
    float ScoreShot(KLVEntityBallBase* ball, float startX, float paddleX);
    void SetTarget(float x, float ageMs);
    void ResetCandidates();

    // Where the ball's preview first crosses this player's goal line: false
    // when it never does or the player's side is neither top nor bottom.
    bool FindCrossing(const KLVEntityBallBase& ball, float& interceptX, float& timeToIntercept) const;

    uint8_t moving = 0;
    float targetX = 320.0f;
    float holdTime = 0.0f;
    uint8_t releaseWanted = 0;
    uint8_t fireWanted = 0;
    std::vector<TrackedObject> tracked;
    const std::vector<BoardGridEntry>* weaponCell = nullptr;
    std::array<CandidateEntry, kCandidateCount> candidates{};
    uint32_t scanIndex = 0;
    uint32_t chosenIndex = 320;
    float powerUpValues[KLVPowerUp_KindCount] = {};
    // The millisecond clock that bounds a scanning frame; tests may replace it.
    std::function<uint32_t()> clock;

protected:
    // The questions put to power-ups and weapons; tests stand in for them.
    virtual bool QueryPowerUp(const KLVEntityBoardObject* object, KLVAIPowerUpInfo& info) const
    {
        return KLVAIQueryPowerUp(object, info);
    }
    virtual float EstimateWeaponHits(const KLVEntityBoardObject* weapon, float x,
                                     const std::vector<BoardGridEntry>* cell) const
    {
        return KLVAIEstimateWeaponHits(weapon, x, cell);
    }

private:
    // The solid objects a traced shot may bounce off, gathered once per
    // scanning frame into coarse buckets by where their shapes sit, so that a
    // trace step visits only the cell entries whose shapes can meet its path.
    struct ShotTarget {
        KLVEntityBoardObject* object;
        float centreX, centreY, halfW, halfH;  // of its shape
    };
    struct ShotBucket {
        float minX, minY, maxX, maxY;  // the shape centres in the bucket
        float halfW, halfH;            // the largest half sizes among them
        std::vector<ShotTarget> targets;
    };
    void GatherShotTargets(BoardLayer* layer);
    // Appends the gathered objects that the swept circle may touch; false
    // when the path cannot be culled and every entry needs the full test.
    bool FindShotCandidates(float x, float y, float dx, float dy, float length, float radius,
                            std::vector<KLVEntityBoardObject*>& out) const;
    std::vector<ShotBucket> shotBuckets;
    std::vector<KLVEntityBoardObject*> shotLoose;  // shapes without a finite place or size
    std::vector<KLVEntityBoardObject*> shotCandidates;
    bool shotTargetsKept = false;      // gathered for the frame being scanned
    bool shotTargetsKeepable = false;  // while a frame is scanned

    float GoalLineY() const;
    void UpdatePowerUpValues(const bool seenKinds[KLVPowerUp_KindCount]);
    void Scan(KLVEntityPaddleBase* paddle, float elapsedMs);
    void Select();
    // ms the paddle needs to cover a distance; never divides by a zero speed.
    float TimeToCover(float distance) const;
};
