/*
 * Plays a paddle for the computer. Each Update records the balls and power-ups heading for this
 * side, prices the power-ups, then either scores part of the candidate table in Scan or, once the
 * table is full, picks a target in Select, and last moves the paddle. ScoreCandidate rates one
 * paddle position from the tracked objects, the held balls and the weapon, and uses ScoreShot to
 * trace where a ball would go from there. The table can fill over several calls, so a choice may
 * rest on scores of different ages. Every tracked object carries a follower count that is given
 * back with its record.
 */
#include "board/controls/KLVAIPlayerControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/objects/KLVEntityObjectState.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQRandom.h"

namespace {

constexpr float kTopGoalLine = 44.0f;
constexpr float kBottomGoalLine = 436.0f;
// The decision lines lie 4 px behind the goal lines, so a path point that just reaches the goal
// line does not yet count as a crossing.
constexpr float kTopDecisionY = 40.0f;
constexpr float kBottomDecisionY = 440.0f;
constexpr float kCoverHalfWidth = 38.0f;
constexpr float kShotLength = 750.0f;
constexpr uint32_t kScanStep = 3;
// Must stay a multiple of kScanStep: the weapon is rated at every twelfth candidate and the ones
// between copy that score, so the twelfth must itself be visited by the scan.
constexpr uint32_t kWeaponStride = 12;
constexpr uint32_t kScanMillisecondLimit = 10;
constexpr float kStepsPerMs = 5.6f;
constexpr float kMinTargetX = 40.0f;
constexpr float kMaxTargetX = 600.0f;

// How far along (dx, dy) from (x, y) a point stays within the box
// [-margin, 640 + margin] x [-margin, 480 + margin]; the whole length when it
// never leaves.
float LengthInsideBoard(float x, float y, float dx, float dy, float length, float margin)
{
    float t = length;
    if (dx > 0.0f)
        t = std::min(t, (KLVBoardWidth + margin - x) / dx);
    else if (dx < 0.0f)
        t = std::min(t, (-margin - x) / dx);
    if (dy > 0.0f)
        t = std::min(t, (KLVBoardHeight + margin - y) / dy);
    else if (dy < 0.0f)
        t = std::min(t, (-margin - y) / dy);
    // A start already outside and moving further away gives a negative length, which becomes 0.
    // Example: from x = 600 along (1, 0) with margin 10, the limit is 640 + 10 - 600 = 50.
    return std::max(t, 0.0f);
}

// The squared distance from (px, py) to the segment from (x, y) along
// (dx, dy) for length, with (dx, dy) a unit vector.
float SquaredDistanceToSegment(float px, float py, float x, float y, float dx, float dy, float length)
{
    // The projection is clamped to the ends of the segment. For the point (3, 4) and a segment
    // from the origin along (1, 0) for 10, along is 3 and the result 16.
    const float along = std::clamp((px - x) * dx + (py - y) * dy, 0.0f, length);
    const float ex = px - (x + dx * along), ey = py - (y + dy * along);
    return ex * ex + ey * ey;
}

// Whether the segment from start, taken from a box's centre, along the unit
// vector dir for length meets the box of the half sizes, slab by slab.
bool SegmentMeetsBox(const float start[2], const float dir[2], const float half[2], float length)
{
    // lo and hi bound the part of the path that is inside all slabs so far. Starting at x = -50
    // along (1, 0) with a half width of 10, the slab gives 40 to 60, so a length of 30 misses.
    float lo = 0.0f, hi = length;
    for (int axis = 0; axis < 2; ++axis) {
        // A path parallel to this slab is inside it for its whole length or not at all, and
        // dividing by the zero direction must be avoided.
        if (dir[axis] == 0.0f) {
            if (std::fabs(start[axis]) > half[axis])
                return false;
            continue;
        }
        float t0 = (-half[axis] - start[axis]) / dir[axis], t1 = (half[axis] - start[axis]) / dir[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi)
            return false;
    }
    return true;
}

// Whether a circle of the radius swept from (x, y) along the unit vector
// (dx, dy) for length can touch the shape of an object at its position: a
// quick test that passes every real contact and rejects most others.
bool MayTouch(const KLVEntityBoardObject& object, const KLVCollisionBase& shape, float radius, float x, float y,
              float dx, float dy, float length)
{
    float offset[2];
    object.GetCollisionOffset(offset);
    const float cx = object.x + offset[0], cy = object.y + offset[1];
    if (shape.kind == KLVCollisionBase::kCircle) {
        // The extra pixel absorbs rounding, so a grazing contact goes on to the full sweep.
        const float reach = radius + static_cast<const KLVCollisionCircle&>(shape).radius + 1.0f;
        return SquaredDistanceToSegment(cx, cy, x, y, dx, dy, length) <= reach * reach;
    }
    if (shape.kind != KLVCollisionBase::kRect)
        return false;
    // The segment against the rectangle grown by the radius, slab by slab.
    const float halfW = (shape.right - shape.left) / 2.0f + radius + 1.0f;
    // Growing the box keeps its corners square, so a circle passing near a corner may be let
    // through although it misses. That costs one sweep and loses no hit.
    const float halfH = (shape.bottom - shape.top) / 2.0f + radius + 1.0f;
    const float start[2] = {x - cx, y - cy}, dir[2] = {dx, dy}, half[2] = {halfW, halfH};
    return SegmentMeetsBox(start, dir, half, length);
}

// The buckets that gather the shot targets: 40 px squares over the board,
// with anything beyond its edges in the outer ones.
constexpr int32_t kBucketColumns = 16;
// 16 columns and 12 rows of 40 px cover the 640 by 480 board exactly.
constexpr int32_t kBucketRows = 12;
constexpr float kBucketSize = 40.0f;

// A steady clock does not jump when the system time is set. The 32-bit count wraps after about 49
// days, which the unsigned subtraction in Scan survives.
uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

KLVAIPlayerControl::KLVAIPlayerControl(KLVPlayer* owner) : KLVPlayerControl(owner, kComputer), clock(SteadyMilliseconds)
{
}

// Gives back the counts that TrackObject took. The tracked objects are reached through bare
// pointers, so they must still exist when the control is destroyed.
KLVAIPlayerControl::~KLVAIPlayerControl()
{
    for (TrackedObject& record : tracked)
        --record.object->followerCount;
}

float KLVAIPlayerControl::GoalLineY() const { return player->side == 1 ? kBottomGoalLine : kTopGoalLine; }

// Distance in pixels, speed in pixels per millisecond: 100 px at 0.5 take 200 ms. An infinite
// result makes every finite arrival count as too early to meet.
float KLVAIPlayerControl::TimeToCover(float distance) const
{
    if (distance <= 0.0f)
        return 0.0f;
    const float speed = player->ai.maxPaddleSpeed;
    // A paddle that may not move never gets anywhere it is not already.
    if (!(speed > 0.0f))
        return std::numeric_limits<float>::infinity();
    return distance / speed;
}

// Records are found by address, and an object already known is only refreshed. Its follower count
// therefore rises once per record, which matches the single decrease when the record is dropped.
void KLVAIPlayerControl::TrackObject(KLVEntityBoardObject* object, float interceptX, float timeToIntercept,
                                     int32_t powerUpKind)
{
    for (TrackedObject& record : tracked) {
        if (record.object == object) {
            record.interceptX = interceptX;
            record.timeToIntercept = timeToIntercept;
            record.seen = 1;
            record.powerUpKind = powerUpKind;
            return;
        }
    }
    tracked.push_back(TrackedObject{object, interceptX, timeToIntercept, 1, powerUpKind});
    ++object->followerCount;
}

// Drops the records that the current Update has not marked as seen, or all of them at a level
// start. The test runs once per record, so giving the count back inside it is exact.
void KLVAIPlayerControl::PruneTrackedObjects(bool levelStart)
{
    std::erase_if(tracked, [levelStart](const TrackedObject& record) {
        if (record.seen && !levelStart)
            return false;
        --record.object->followerCount;
        return true;
    });
}

void KLVAIPlayerControl::ResetCandidates()
{
    scanIndex = 0;
    candidates.fill(CandidateEntry{});
}

// Follows the ball's predicted path, adding up segment lengths, until a point lies beyond the
// decision line. The last segment is then cut at the goal line to give the place and the travel
// time. False when the path never gets that far or the player has neither side.
bool KLVAIPlayerControl::FindCrossing(const KLVEntityBallBase& ball, float& interceptX, float& timeToIntercept) const
{
    if (player->side != 0 && player->side != 1)
        return false;
    const bool bottom = player->side == 1;
    const float lineY = GoalLineY();
    float px = ball.x, py = ball.y, pathLength = 0.0f;
    for (const KLVPathPoint& point : ball.trajectory) {
        const bool beyond = bottom ? point.y > kBottomDecisionY : point.y < kTopDecisionY;
        if (!beyond) {
            pathLength += std::hypot(point.x - px, point.y - py);
            px = point.x;
            py = point.y;
            continue;
        }
        float distance;
        // A segment along the line (possible only from a ball already past
        // it) has no slope to intersect with: the ball is taken where it is.
        if (point.x == px || point.y == py) {
            // Vertical segments come here too, since their slope would divide by zero; their x is
            // the crossing anyway.
            interceptX = px;
            distance = std::fabs(lineY - py) + pathLength;
        } else {
            // From (100, 400) to (200, 450) the slope is 0.5, so the line at 436 is met at x =
            // (436 - 350) / 0.5 = 172.
            const float m = (point.y - py) / (point.x - px);
            interceptX = (lineY - (py - m * px)) / m;
            distance = std::hypot(interceptX - px, lineY - py) + pathLength;
        }
        // Without a game the speed is taken as at least 0.2, which keeps a standing ball from
        // dividing by zero.
        timeToIntercept = player->game ? player->game->EstimateTravelTime(distance, ball.speed)
                                       : distance / std::max(ball.speed, 0.2f);
        return true;
    }
    return false;
}

int32_t KLVAIPlayerControl::Update(float elapsedMs)
{
    KLVEntityPaddleBase* paddle = player->paddle.get();
    BoardLayer* layer = player->layer;
    if (!paddle || !layer)
        return 0;
    // The cell belongs to the layer's grid, so a pointer from an earlier call is not kept; Scan
    // looks it up again when a weapon needs it.
    weaponCell = nullptr;
    // Marks are cleared first and set again by TrackObject. Whatever is still unmarked after the
    // walk is no longer heading here.
    for (TrackedObject& record : tracked)
        record.seen = 0;
    bool seenKinds[KLVPowerUp_KindCount] = {};

    for (KLVEntityBoardObject* object : layer->Objects()) {
        if (!object)
            continue;
        if (object->IsA(KLVKindBall)) {
            if (object->HasFlag(KLVObjectFlag::Removed) || !object->HasFlag(KLVObjectFlag::Active))
                continue;
            auto* ball = static_cast<KLVEntityBallBase*>(object);
            float interceptX = 0.0f, time = 0.0f;
            // A held ball, or one without a path, is not refreshed, so its old record is pruned
            // below.
            if (!ball->trajectory.empty() && !ball->HasFlag(KLVObjectFlag::Held) &&
                FindCrossing(*ball, interceptX, time))
                TrackObject(ball, interceptX, time);
            continue;
        }
        KLVAIPowerUpInfo info;
        if (object->HasFlag(KLVObjectFlag::Removed) || !QueryPowerUp(object, info) ||
            info.targetColour != player->colour)
            continue;
        // The kind indexes two arrays of KLVPowerUp_KindCount entries. An unknown kind is tracked
        // as -1, which ScoreCandidate gives no value.
        const bool known = info.kind >= 0 && info.kind < KLVPowerUp_KindCount;
        TrackObject(object, info.arrivalX, info.arrivalTime, known ? info.kind : -1);
        if (known)
            seenKinds[info.kind] = true;
    }
    // Pruning and pricing come before the scan, which reads both the records and the values.
    PruneTrackedObjects();
    UpdatePowerUpValues(seenKinds);

    // Scoring and choosing take separate calls: the table filled by the last Scan is judged in the
    // following Update, which then clears it for a new round.
    if (scanIndex < kCandidateCount)
        Scan(paddle, elapsedMs);
    else
        Select();

    if (!paddle->heldBalls.empty())
        holdTime += elapsedMs;
    // The extension shifts the paddle towards the middle of the board: an extension of 10 gives 40
    // at the top and 440 at the bottom.
    const float targetY = paddle->side == 0 ? 30.0f + paddle->extension : 450.0f - paddle->extension;

    if (moving) {
        const float tx = std::clamp(targetX, kMinTargetX, kMaxTargetX);
        const float d = std::fabs(paddle->x - tx);
        // Arrival is noticed one call after the last step, so held balls are released in a later
        // Update, not in this one.
        if (d == 0.0f) {
            moving = 0;
        } else {
            // The step is capped at the distance left, so the paddle does not swing past its
            // target. At 0.5 px per ms a 16 ms call allows 8 px, but with 3 px to go it moves 3.
            float step = std::min(d, std::max(player->ai.maxPaddleSpeed, 0.0f) * elapsedMs);
            if (paddle->x > tx)
                step = -step;
            paddle->Move(step, targetY - paddle->y);
        }
        // On the way, fire is held back until the paddle is within 20 px of the place it was
        // chosen for.
        player->fireHeld = std::fabs(targetX - paddle->x) < 20.0f ? fireWanted : 0;
        return 1;
    }
    if (releaseWanted && holdTime > 1000.0f) {
        paddle->ReleaseBalls();
        releaseWanted = 0;
        holdTime = 0.0f;
    }
    player->fireHeld = paddle->weapon ? fireWanted : 0;
    if (paddle->y != targetY)
        paddle->Move(0.0f, targetY - paddle->y);
    return 1;
}

// Prices the power-up kinds met in this Update. Other kinds keep an old value, which does no harm
// because pruning has left no record that would read it.
void KLVAIPlayerControl::UpdatePowerUpValues(const bool seenKinds[KLVPowerUp_KindCount])
{
    KLVGameInstance* game = player->game;
    if (!game)
        return;
    const uint32_t own = player->colour == 1 ? 1 : 0, other = 1 - own;
    const PowerUpMeters& meter = game->meters[own];
    auto balls = [game](uint32_t colour) {
        return float(game->ownedBalls[0][colour] + game->ownedBalls[1][colour]);
    };
    const float scoreBonus = (meter.score2x > 1000.0f ? 50.0f : 0.0f) + (meter.score5x > 1000.0f ? 100.0f : 0.0f);
    for (int32_t kind = 0; kind < KLVPowerUp_KindCount; ++kind) {
        if (!seenKinds[kind])
            continue;
        float value = 0.0f;
        switch (kind) {
        case KLVPowerUp_Fireball:
            value = balls(own) * 25.0f + 75.0f;
            break;
        case KLVPowerUp_Flamer: {
            // Nothing is paid for objects near the paddle while 4500 or more is left on the
            // flamer's own meter; the score bonus still counts.
            if (meter.flamer < 4500.0f) {
                int32_t near = 0;
                if (BoardLayer* layer = game->layer; layer && player->paddle)
                    for (KLVEntityBoardObject* object : layer->Objects())
                        if (object && std::fabs(object->y - player->paddle->y) < 230.0f)
                            ++near;
                // Three objects within 230 px of the paddle's height give (3 + 1) * 50 = 200, and
                // five or more give 300. With fewer than five and over 1000 on the minigun meter,
                // nothing is added.
                if (near > 0 && !(near < 5 && meter.minigun > 1000.0f))
                    value = float(std::min(near, 5) + 1) * 50.0f;
            }
            value += scoreBonus;
            break;
        }
        case KLVPowerUp_Minigun:
            value = (meter.minigun < 4500.0f ? 200.0f : 50.0f) + scoreBonus;
            break;
        case KLVPowerUp_CatchBall:
            value = meter.minigun > 1000.0f || meter.catchBall >= 20000.0f ? 0.0f : 150.0f;
            break;
        case KLVPowerUp_SplitBall:
            value = std::min(balls(own) * 50.0f, 300.0f);
            break;
        case KLVPowerUp_SwapBall: {
            const float d = balls(other) - balls(own);
            // With 3 opposing balls against 1 of our own the swap is worth 100. The other way
            // round it is worth -100, which is also the lowest value it can take.
            value = d > 0.0f ? std::min(d * 50.0f, 300.0f) : std::max(d * 50.0f, -100.0f);
            break;
        }
        case KLVPowerUp_DestroyOpponentBalls:
            value = std::min(balls(other) * 50.0f, 300.0f);
            break;
        case KLVPowerUp_Lightning: {
            // No count yet (-1) reads as many bricks.
            const uint32_t left = uint32_t(game->bricksLeft);
            // The multipliers below apply to this base: the last brick with both score meters
            // above 500 is worth 250 * 2 * 5 = 2500.
            value = left == 1 ? 250.0f : left >= 25 ? 150.0f : left >= 15 ? 100.0f : 50.0f;
            if (meter.score2x > 500.0f)
                value *= 2.0f;
            if (meter.score5x > 500.0f)
                value *= 5.0f;
            break;
        }
        case KLVPowerUp_DoubleScore:
            value = meter.score2x < 4500.0f ? 150.0f : 50.0f;
            break;
        case KLVPowerUp_QuintupleScore:
            value = meter.score5x < 2500.0f ? 200.0f : 50.0f;
            break;
        default:
            break;
        }
        powerUpValues[kind] = value;
    }
}

// Sorts the solid shapes into buckets so that FindShotCandidates can skip whole groups. Each
// bucket keeps the span of its centres and its largest half sizes, which together enclose every
// shape in it, even one reaching over the bucket's edge.
void KLVAIPlayerControl::GatherShotTargets(BoardLayer* layer)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    shotBuckets.resize(size_t(kBucketColumns) * kBucketRows);
    for (ShotBucket& bucket : shotBuckets) {
        // The box starts inside out, so the first target sets both ends through min and max.
        bucket.minX = bucket.minY = inf;
        bucket.maxX = bucket.maxY = -inf;
        bucket.halfW = bucket.halfH = 0.0f;
        bucket.targets.clear();
    }
    shotLoose.clear();
    // Exactly the objects that a trace step may test in full: the others
    // fail its first checks whatever the path.
    for (KLVEntityBoardObject* object : layer->Objects()) {
        if (!object || (object->flags & (KLVObjectFlag::Solid | KLVObjectFlag::Removed)) != KLVObjectFlag::Solid ||
            object->IsA(KLVKindEndZone) || object->IsA(KLVKindPaddle))
            continue;
        const KLVCollisionBase* shape = object->state ? object->state->shape.get() : nullptr;
        if (!shape)
            continue;
        float halfW, halfH;
        if (shape->kind == KLVCollisionBase::kCircle) {
            halfW = halfH = std::fabs(static_cast<const KLVCollisionCircle*>(shape)->radius);
        } else if (shape->kind == KLVCollisionBase::kRect) {
            halfW = std::fabs(shape->right - shape->left) / 2.0f;
            halfH = std::fabs(shape->bottom - shape->top) / 2.0f;
        } else {
            continue;
        }
        float offset[2];
        object->GetCollisionOffset(offset);
        const float cx = object->x + offset[0], cy = object->y + offset[1];
        // A position or size that is not finite cannot be turned into a bucket index. Such objects
        // are kept apart and offered to every shot.
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(halfW) || !std::isfinite(halfH)) {
            shotLoose.push_back(object);
            continue;
        }
        // A centre at (130, 90) falls in column 3 and row 2, which is bucket 2 * 16 + 3 = 35. A
        // centre at x = -20 is clamped into column 0.
        const float column = std::clamp(std::floor(cx / kBucketSize), 0.0f, float(kBucketColumns - 1));
        const float row = std::clamp(std::floor(cy / kBucketSize), 0.0f, float(kBucketRows - 1));
        ShotBucket& bucket = shotBuckets[size_t(row) * kBucketColumns + size_t(column)];
        bucket.minX = std::min(bucket.minX, cx);
        bucket.maxX = std::max(bucket.maxX, cx);
        bucket.minY = std::min(bucket.minY, cy);
        bucket.maxY = std::max(bucket.maxY, cy);
        bucket.halfW = std::max(bucket.halfW, halfW);
        bucket.halfH = std::max(bucket.halfH, halfH);
        bucket.targets.push_back(ShotTarget{object, cx, cy, halfW, halfH});
    }
}

// Appends the objects that the swept path may reach, testing bucket boxes first and then single
// shapes. False means the path itself is not finite; the caller must then test the cell's objects
// without this list. The direction must be a unit vector, and out is not cleared here.
bool KLVAIPlayerControl::FindShotCandidates(float x, float y, float dx, float dy, float length, float radius,
                                            std::vector<KLVEntityBoardObject*>& out) const
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(dx) || !std::isfinite(dy) ||
        !std::isfinite(length) || !std::isfinite(radius))
        return false;
    // MayTouch grows each shape by the radius and a pixel; one more pixel
    // keeps rounding from losing a shape at the edge of a bucket's box.
    const float grow = std::fabs(radius) + 2.0f;
    const float dir[2] = {dx, dy};
    for (const ShotBucket& bucket : shotBuckets) {
        if (bucket.targets.empty())
            continue;
        const float centre[2] = {(bucket.minX + bucket.maxX) / 2.0f, (bucket.minY + bucket.maxY) / 2.0f};
        const float start[2] = {x - centre[0], y - centre[1]};
        // Centres from 100 to 130, a largest half width of 12 and a radius of 6 give 15 + 12 + 8 =
        // 35 around the middle at 115.
        const float half[2] = {(bucket.maxX - bucket.minX) / 2.0f + bucket.halfW + grow,
                               (bucket.maxY - bucket.minY) / 2.0f + bucket.halfH + grow};
        if (!SegmentMeetsBox(start, dir, half, length))
            continue;
        for (const ShotTarget& target : bucket.targets) {
            const float from[2] = {x - target.centreX, y - target.centreY};
            const float grown[2] = {target.halfW + grow, target.halfH + grow};
            if (SegmentMeetsBox(from, dir, grown, length))
                out.push_back(target.object);
        }
    }
    // The loose objects have no usable box, so they are added untested and left to the caller's
    // checks.
    out.insert(out.end(), shotLoose.begin(), shotLoose.end());
    return true;
}

void KLVAIPlayerControl::Scan(KLVEntityPaddleBase* paddle, float elapsedMs)
{
    // The objects stand still while a frame is scanned: gathered once for it.
    shotTargetsKept = false;
    // Lets ScoreShot gather the targets on its first call and reuse them for the rest of this
    // scan.
    shotTargetsKeepable = true;
    const float wanted = elapsedMs * kStepsPerMs;
    // The budget counts table positions: 16 ms give 89, which at three per step is 30 candidates.
    // The cap keeps the conversion to an integer in range, and a zero or negative time gives no
    // work.
    const uint32_t budget = wanted > 0.0f ? uint32_t(std::min(wanted, 1.0e6f)) : 0u;
    const uint32_t t0 = clock();
    if (paddle->weapon && !paddle->CarriesCatchBall() && paddle->layer) {
        const float at[2] = {paddle->x, paddle->y};
        weaponCell = paddle->layer->CellAt(at);
    }
    // The clock is read before each candidate, so one slow candidate can overrun the limit, but no
    // further one is started.
    for (uint32_t stepped = 0; scanIndex < kCandidateCount && stepped < budget && clock() - t0 < kScanMillisecondLimit;
         stepped += kScanStep) {
        ScoreCandidate(scanIndex);
        // A slight pull to the middle, so that an empty table still decides.
        if (scanIndex >= 278 && scanIndex <= 282)
            candidates[scanIndex].objectScore += 1.0f;
        // The entries stepped over stay as ResetCandidates left them.
        scanIndex += kScanStep;
    }
    // The objects may move before the next scan, so the gathered targets must not outlive this
    // one. A ScoreShot call from elsewhere gathers its own.
    shotTargetsKeepable = false;
    shotTargetsKept = false;
}

void KLVAIPlayerControl::Select()
{
    // Among equal totals the first one met wins, so a random start keeps the choice from leaning
    // to the left end of the table.
    const uint32_t start = RandomInt(kCandidateCount);
    releaseWanted = 0;
    fireWanted = 0;
    float bestTotal = 0.0f, maxHeld = 0.0f, maxWeapon = 0.0f;
    uint32_t bestIndex = 0;
    const CandidateEntry* best = &candidates[start];
    for (uint32_t n = 0; n < kCandidateCount; ++n) {
        const uint32_t i = (start + n) % kCandidateCount;
        const CandidateEntry& entry = candidates[i];
        const float total = entry.Total();
        if (total > bestTotal) {
            bestTotal = total;
            bestIndex = i;
            best = &entry;
        }
        maxHeld = std::max(maxHeld, entry.heldBallScore);
        maxWeapon = std::max(maxWeapon, entry.weaponScore);
    }
    // The chosen place need not be the best one for the held balls, only close to it: with a
    // maximum of 50 and a threshold of 10, a score of 40 is enough. After five seconds of holding
    // the balls are let go regardless.
    releaseWanted = (maxHeld > 0.0f && best->heldBallScore >= maxHeld - player->ai.releaseThreshold) ||
                    holdTime > 5000.0f;
    fireWanted = maxWeapon > 0.0f && best->weaponScore >= maxWeapon - player->ai.fireThreshold;
    // A repeated choice keeps the old target. Setting it again would draw a new aiming error and
    // make the paddle jitter.
    if (bestIndex != chosenIndex) {
        SetTarget(float(bestIndex) + kFirstCandidateX, 0.0f);
        chosenIndex = bestIndex;
    }
    ResetCandidates();
}

// Adds up the score of one paddle position. Only the object and weapon scores are set afresh; shot
// and held-ball scores are added to what is there, so an entry must have been reset before it is
// scored again.
void KLVAIPlayerControl::ScoreCandidate(uint32_t index)
{
    if (index >= kCandidateCount)
        return;
    KLVEntityPaddleBase* paddle = player->paddle.get();
    if (!paddle)
        return;
    const AIParameters& ai = player->ai;
    CandidateEntry& entry = candidates[index];
    const float x = float(index) + kFirstCandidateX;
    const float tNeed = TimeToCover(std::fabs(paddle->x - x));
    const uint32_t own = player->colour == 1 ? 1 : 0;
    const bool shotsCount = ai.useTargeting && !paddle->CarriesCatchBall();

    entry.objectScore = 0.0f;
    for (const TrackedObject& record : tracked) {
        KLVEntityBoardObject* object = record.object;
        const bool isBall = object->IsA(KLVKindBall);
        const bool isPowerUp = !isBall && record.powerUpKind >= 0;
        const float powerUpValue = isPowerUp ? powerUpValues[record.powerUpKind] : 0.0f;
        const float offset = std::fabs(x - record.interceptX);
        if (offset <= kCoverHalfWidth) {
            // The object gets there before the paddle could. A few points, at most 5, still draw
            // the paddle that way: an offset of 28 gives 532 / 560 * 5 = 4.75.
            if (record.timeToIntercept <= tNeed) {
                entry.objectScore += (560.0f - offset) / 560.0f * 5.0f;
                continue;
            }
            if (isBall)
                entry.objectScore += static_cast<KLVEntityBallBase*>(object)->colour == own ? ai.lostBallScore
                                                                                           : ai.goalScore;
            else
                entry.objectScore += powerUpValue;
            // Meeting the object with the paddle's centre is preferred: offset 0 adds 20, offset
            // 35 adds 10. An arrival within the last second adds up to 10 more, for example 7.5 at
            // 250 ms.
            entry.objectScore += (1.0f - offset / 35.0f) * 10.0f + 10.0f;
            if (record.timeToIntercept < 1000.0f)
                entry.objectScore += (1000.0f - record.timeToIntercept) / 1000.0f * 10.0f;
            if (isBall && shotsCount)
                entry.shotScore += ScoreShot(static_cast<KLVEntityBallBase*>(object), record.interceptX, x);
            continue;
        }
        // The gap between the crossing and the nearer end of the covered span: for a crossing at
        // 200 and x = 100 it is 200 - 100 - 38 = 62.
        const float dist = std::min(std::fabs(record.interceptX - x - kCoverHalfWidth),
                                    std::fabs(record.interceptX - x + kCoverHalfWidth));
        // Asks whether the paddle could go to x first and still reach the object afterwards. With
        // 900 ms to the crossing and 400 ms to get to x, 500 ms remain; a gap of 62 px at 0.2 px
        // per ms takes 310, so it can.
        if (TimeToCover(dist) > record.timeToIntercept - tNeed) {
            entry.objectScore += (560.0f - dist) / 560.0f * 5.0f;
        } else if (isBall) {
            entry.objectScore += (560.0f - dist) / 560.0f * 10.0f +
                                 (static_cast<KLVEntityBallBase*>(object)->colour == own ? ai.closeLostBallScore
                                                                                        : ai.closeGoalScore);
        } else if (isPowerUp) {
            // Nine tenths of the value count wherever the paddle stands, and the last tenth
            // shrinks with the gap: a value of 100 at a gap of 56 gives 9 + 90 = 99.
            entry.objectScore += (560.0f - dist) / 560.0f * 0.1f * powerUpValue + 0.9f * powerUpValue;
        }
    }

    for (const KLVHeldBall& held : paddle->heldBalls) {
        // The point per ball makes the held score positive even without targeting, so Select can
        // still ask for a release.
        entry.heldBallScore += 1.0f;
        if (ai.useTargeting)
            entry.heldBallScore += ScoreShot(held.ball, x + held.offsetX, x);
    }

    if (!paddle->weapon) {
        entry.weaponScore = 0.0f;
    } else if (index % kWeaponStride != 0) {
        // Candidate 15 copies the score of candidate 12. The scan runs upwards, so that one is
        // already rated.
        entry.weaponScore = candidates[kWeaponStride * (index / kWeaponStride)].weaponScore;
    } else if (paddle->CarriesCatchBall()) {
        entry.weaponScore = 0.0f;
    } else {
        float v = weaponCell ? EstimateWeaponHits(paddle->weapon, x, weaponCell) : 0.0f;
        if (KLVGameInstance* game = player->game) {
            if (game->meters[own].score2x > 0.0f)
                v *= 2.0f;
            if (game->meters[own].score5x > 0.0f)
                v *= 5.0f;
        }
        // The multipliers apply to the hits alone. Up to 5 points for staying near the present
        // target are added afterwards and settle the choice when no hits are expected.
        entry.weaponScore = (1.0f - std::fabs(x - targetX) / 560.0f) * 5.0f + v;
    }
}

// Traces the shot that a ball at startX would take off a paddle at paddleX, and returns what it
// would hit along 750 px. The trace ends after two contacts, counting bouncy objects and the
// board's bounds. The result is 0 when the paddle, layer or ball shape is missing.
float KLVAIPlayerControl::ScoreShot(KLVEntityBallBase* ball, float startX, float paddleX)
{
    KLVEntityPaddleBase* paddle = player->paddle.get();
    BoardLayer* layer = player->layer;
    // A ball between states has no shape to trace with.
    KLVCollisionBase* ballShape = ball && ball->state ? ball->GetCollisionShape() : nullptr;
    if (!paddle || !layer || !ballShape)
        return 0.0f;
    // The sweep works on a clone, so the real ball's shape stays where it is.
    std::unique_ptr<KLVCollisionBase> copy = ballShape->Clone();
    if (!copy)
        return 0.0f;
    KLVGameInstance* game = player->game;
    const uint32_t own = player->colour == 1 ? 1 : 0;
    const AIParameters& ai = player->ai;
    copy->SetCentre(startX, GoalLineY());
    float direction[2];
    // The deflection depends on where the ball meets the paddle, so the same crossing gives
    // different shots from neighbouring candidates.
    paddle->GetDeflection(startX - paddleX, player->side == 1, direction);
    float velocity[2] = {direction[0] * kShotLength, direction[1] * kShotLength};
    float remaining = kShotLength;
    float value = 0.0f;
    int32_t contacts = 0;
    // The shot starts where the paddle sends the ball back from.
    float current[2] = {copy->centreX, copy->centreY};
    if (!shotTargetsKept) {
        GatherShotTargets(layer);
        shotTargetsKept = shotTargetsKeepable;
    }

    while (remaining > 0.0f) {
        const std::vector<BoardGridEntry>* cell = layer->CellAt(current);
        if (!cell)
            break;
        bool hit = false;
        KLVContact contact;
        // Only objects whose shapes can reach the swept path need the full
        // test. The cell lists every solid object nearest its centre first,
        // so the walk ends at the first one too far from the whole path; the
        // path counts only while it is on the board, where the objects are.
        const float length = std::hypot(velocity[0], velocity[1]);
        // Also stops on a length that is not a number; the next line divides by it.
        if (!(length > 0.0f))
            break;
        const float ux = velocity[0] / length, uy = velocity[1] / length;
        const float radius = copy->kind == KLVCollisionBase::kCircle
                                 ? static_cast<KLVCollisionCircle*>(copy.get())->radius
                                 : 0.0f;
        const float touch = radius + layer->GridReach();
        const float onBoard = LengthInsideBoard(copy->centreX, copy->centreY, ux, uy, length, touch);
        // A cell's distances are measured from its centre; off the board
        // (where the cell index wraps) nothing is cut short.
        const bool onGrid = current[0] >= 0.0f && current[0] < KLVBoardWidth && current[1] >= 0.0f &&
                            current[1] < KLVBoardHeight;
        // Cells are 10 px wide: x = 123 belongs to the cell whose centre is 125.
        const float cellCentre[2] = {std::floor(current[0] / 10.0f) * 10.0f + 5.0f,
                                     std::floor(current[1] / 10.0f) * 10.0f + 5.0f};
        // An upper bound on how far from the cell's centre a reachable object can lie: the
        // distance from there to the path's start, plus the path on the board, plus the reach and
        // a pixel for rounding.
        const float farthest = onGrid ? std::hypot(copy->centreX - cellCentre[0], copy->centreY - cellCentre[1]) +
                                            onBoard + touch + 1.0f
                                      : std::numeric_limits<float>::infinity();
        const float touchSquared = (touch + 1.0f) * (touch + 1.0f);
        // The objects that pass every test short of the sweep itself, found
        // through the buckets; the walk below keeps the cell's order among
        // them and ends once it has met them all.
        shotCandidates.clear();
        const bool culled =
            FindShotCandidates(copy->centreX, copy->centreY, ux, uy, length, radius, shotCandidates);
        if (culled) {
            // Applies the same tests as the walk below, so that the length of the list is the
            // number of objects the walk has to meet. State and shape can be read unchecked
            // because gathering took only objects that have both.
            std::erase_if(shotCandidates, [&](KLVEntityBoardObject* object) {
                return object == ball ||
                       SquaredDistanceToSegment(object->x, object->y, copy->centreX, copy->centreY, ux, uy,
                                                onBoard) > touchSquared ||
                       !MayTouch(*object, *object->state->shape, radius, copy->centreX, copy->centreY, ux, uy,
                                 length);
            });
        }
        size_t met = 0;
        for (const BoardGridEntry& entry : *cell) {
            if (entry.distance > farthest)
                break;
            KLVEntityBoardObject* object = entry.object;
            if (culled) {
                // All shortlisted objects have been met, so the rest of the cell cannot add a hit.
                // An empty shortlist ends the walk at once.
                if (met == shotCandidates.size())
                    break;
                if (std::find(shotCandidates.begin(), shotCandidates.end(), object) == shotCandidates.end())
                    continue;
                ++met;
            }
            // Repeated for the walk without a shortlist, which sees the cell's objects unfiltered.
            if (object == ball || (object->flags & (KLVObjectFlag::Solid | KLVObjectFlag::Removed)) !=
                                      KLVObjectFlag::Solid)
                continue;
            if (SquaredDistanceToSegment(object->x, object->y, copy->centreX, copy->centreY, ux, uy, onBoard) >
                touchSquared)
                continue;
            const KLVCollisionBase* stateShape = object->state ? object->state->shape.get() : nullptr;
            if (!stateShape || !MayTouch(*object, *stateShape, radius, copy->centreX, copy->centreY, ux, uy, length))
                continue;
            // End zones and paddles do not stop the traced ball.
            if (object->IsA(KLVKindEndZone) || object->IsA(KLVKindPaddle))
                continue;
            KLVCollisionBase* shape = object->GetCollisionShape();
            // The first object in the cell's order that the sweep hits ends this leg of the path.
            if (!shape || !KLVEntityBoardObject::SweepTest(copy.get(), shape, velocity, contact))
                continue;
            hit = true;
            // The next leg follows the direction after the contact, for the length still left.
            remaining = contact.remaining;
            velocity[0] = contact.dirX * remaining;
            velocity[1] = contact.dirY * remaining;
            // An object that is not bouncy still redirects the path but adds no value and does not
            // use up one of the two contacts.
            if (object->HasFlag(KLVObjectFlag::Bouncy)) {
                ++contacts;
                float worth = object->GetHitPoints();
                if (game) {
                    if (game->meters[own].score2x > 0.0f)
                        worth *= 2.0f;
                    if (game->meters[own].score5x > 0.0f)
                        worth *= 5.0f;
                    if (ai.preventEndGame && game->bricksLeft == 1) {
                        // With one brick left the lead decides: at 500 against 550 it is -50, so
                        // the hit gains 200. More than 100 behind, the value is replaced by -100,
                        // whatever the multipliers gave.
                        const float lead = float(game->GetLevelScore(own)) - float(game->GetLevelScore(1 - own));
                        worth = lead >= -100.0f ? worth + 200.0f : -100.0f;
                    }
                }
                if (ai.targetLastHitBricks && object->IsA(KLVKindBrick)) {
                    // A next state without a shape means this hit leaves nothing to bounce off,
                    // which earns 25 more.
                    const KLVEntityObjectState* next = object->GetNextState();
                    if (next && !next->shape)
                        worth += 25.0f;
                }
                value += worth;
            }
            break;
        }
        if (!hit) {
            // No object was met, so the board's bounds are tried. A bounce there counts as a
            // contact but is worth nothing; with no bounce either, the ball runs out its length
            // and the trace is over.
            if (KLVEntityBoardObject::SweepTest(copy.get(), &layer->bounds, velocity, contact)) {
                remaining = contact.remaining;
                velocity[0] = contact.dirX * remaining;
                velocity[1] = contact.dirY * remaining;
                ++contacts;
            } else {
                copy->SetCentre(copy->centreX + velocity[0], copy->centreY + velocity[1]);
                remaining = 0.0f;
            }
        }
        if (copy->centreY <= 0.0f || copy->centreY >= 480.0f || contacts >= 2)
            break;
        current[0] = copy->centreX;
        current[1] = copy->centreY;
    }
    return value;
}

// Starts a move to x with a random aiming error. The error shrinks with the age given: half at
// 1500 ms, and a tenth of the overshoot from 3000 ms on. Select passes 0 and so gets the full
// spread.
void KLVAIPlayerControl::SetTarget(float x, float ageMs)
{
    KLVEntityPaddleBase* paddle = player->paddle.get();
    if (!paddle)
        return;
    moving = 1;
    const float overshoot = player->ai.overshoot;
    float r = ageMs < 3000.0f ? RandomFloat(overshoot) * (1.0f - ageMs / 3000.0f) : RandomFloat(overshoot * 0.1f);
    // The error never sends the paddle further than it still has to go.
    if (!(std::fabs(r) <= std::fabs(x - paddle->x)))
        r = 0.0f;
    // The error is added before the clamp, so the stored target stays between 40 and 600.
    targetX = std::clamp(x + r, kMinTargetX, kMaxTargetX);
    // Whether the paddle will punch is drawn anew with each target, not with each frame.
    paddle->punchArmed = player->ai.punchFrequency >= std::fabs(RandomFloat(1.0f));
    paddle->punchStrength = player->ai.punchStrength;
}
