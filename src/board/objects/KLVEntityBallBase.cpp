/*
 * Runs a ball frame by frame and hands it between the two sides of a match. Think first settles
 * who owns the ball, then either simulates it with MotionStep or, when the owner is remote,
 * follows the stored trajectory in DeadReckon. After a local step ComputeTrajectory previews the
 * coming path and proposes the player of the goal line it reaches as next owner, which
 * TakeOwnership acts on in a later Think. Explode merely deactivates the ball; Think removes it
 * once it has been idle long enough.
 */
#include "board/objects/KLVEntityBallBase.h"

#include <algorithm>
#include <cmath>

#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/effects/EffectsLayer.h"
#include "board/effects/GlowLayer.h"
#include "board/objects/KLVEntityObjectState.h"
#include "engine/core/ZQLog.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQScreen2D.h"

std::unique_ptr<ZQEntityBase> KLVEntityBallBaseType::CreateInstance()
{
    return std::make_unique<KLVEntityBallBase>(this);
}

bool KLVEntityBallBaseType::IsA(uint32_t code) const
{
    return code == KLVKindBall || KLVEntityBoardObjectType::IsA(code);
}

bool KLVEntityBallBaseType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        // A forced load keeps a pattern that is already held; FreeResources has to drop it before
        // the file is read again.
        if (firePattern)
            return;
        ZQFile* file =
            CurrentFileSystem ? CurrentFileSystem->OpenFile(kFirePatternFile, ZQFileOpen::Read | ZQFileOpen::Binary)
                              : nullptr;
        if (!file)
            return;
        auto pattern = std::make_unique<ZQRawImage>();
        if (pattern->ReadBmp(file, 0) && pattern->BitsPerPixel() == 8 && pattern->Width() > 0)
            firePattern = std::move(pattern);
        else
            LogMessage("%s is not an 8-bit picture", kFirePatternFile);
        CurrentFileSystem->CloseFile(file);
    });
}

bool KLVEntityBallBaseType::FreeResources()
{
    return FreeLoaded([this] { firePattern.reset(); });
}

std::unique_ptr<ZQEntityBaseType> KLVEntityBallBasePrototype::CreateType(ZQDefinitionText& definition) const
{
    auto ballType = std::make_unique<KLVEntityBallBaseType>();
    if (!ballType->ReadObjectKeys(definition))
        return nullptr;
    return ballType;
}

KLVEntityBallBase::KLVEntityBallBase(KLVEntityBallBaseType* ballType) : KLVEntityBoardObject(ballType)
{
    flags |= KLVObjectFlag::Moving;
    // Matches the default colour of 1, which SetColour would skip as unchanged.
    SetState(1, true);
    acceleration = kDeceleration;
}

void KLVEntityBallBase::SetColour(uint32_t newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    SetState(int32_t(colour), true);
}

void KLVEntityBallBase::TakeOwnership()
{
    // Needs game to be set, which Think checks first. ownerColour stays as it is here when the
    // next player is not controlled locally.
    if (nextOwnerColour == ownerColour)
        return;
    KLVPlayer* next = game->PlayerOf(nextOwnerColour);
    if (!next || !next->HasLocalControl())
        return;
    // The peer's last reported speed; an offline ball has none and keeps its own.
    if (launchSpeed > 0.0f)
        speed = launchSpeed;
    // A ball already past a goal line restarts one pixel inside it: y = 40 becomes 45 and y = 440
    // becomes 435.
    if (y < kTopGoalLine)
        y = 45.0f;
    else if (y > kBottomGoalLine)
        y = 435.0f;
    ownerColour = nextOwnerColour;
}

void KLVEntityBallBase::Explode()
{
    // With Active cleared, Think stops moving the ball and counts idleTime up to kIdleLimit, after
    // which the layer removes it.
    flags &= ~KLVObjectFlag::Active;
    Invalidate();
    if (game && game->layer) {
        const float position[2] = {x, y}, none[2] = {0.0f, 0.0f};
        game->layer->SpawnObject("KLVBoardObject", "ballexplosion", position, none, 0.0f, 0.0f);
    }
}

bool KLVEntityBallBase::Think(float t)
{
    ZQEntityBase::Think(t);
    // Restored each frame because DeadReckon stores an acceleration of 0 through SetVelocity,
    // while both MotionStep and DeadReckon need the deceleration.
    acceleration = kDeceleration;
    if (!game || !game->sidePlayers[0] || !game->sidePlayers[1])
        return true;
    TakeOwnership();
    if (!HasFlag(KLVObjectFlag::Active)) {
        idleTime += t;
        if (idleTime > kIdleLimit && layer)
            layer->RemoveObject(this, true);
        return true;
    }
    const bool remote = IsNetworkDriven();
    if (!remote && fireTime > 0.0f)
        fireTime -= t;
    if (HasFlag(KLVObjectFlag::Held))
        return true;
    if (remote) {
        DeadReckon(t);
        return true;
    }
    if (!HasFlag(KLVObjectFlag::Moving))
        return true;
    MotionStep(t);
    if (!layer)
        return true;
    const float preview[2] = {dirX * game->previewLength, dirY * game->previewLength};
    ComputeTrajectory(preview, true);
    aliveTime += t;
    if (aliveTime > kAliveLimit && HasFlag(KLVObjectFlag::Active))
        Explode();
    return true;
}

void KLVEntityBallBase::DeadReckon(float t)
{
    const float v = speed, vmin = MinSpeed();
    // c is the time until the speed falls to vmin; 0.00004 is the size of kDeceleration and
    // 0.00002 half of it. From 0.3 down to 0.2 takes 2500 ms, so a 16 ms frame covers 0.3 * 16 -
    // 0.00002 * 256 = 4.795 px.
    const float c = v > vmin ? (v - vmin) / 0.00004f : t;
    const float d = t > c ? v * c - 0.00002f * c * c + (t - c) * vmin : v * t - 0.00002f * t * t;
    if (d > 0.0f) {
        float position[2] = {x, y}, direction[2] = {dirX, dirY};
        AdvanceAlongPath(trajectory, position, direction, d, true);
        PlaceAt(position[0], position[1]);
        float newSpeed = v;
        if (v > vmin)
            newSpeed = std::max(vmin, t * acceleration + v);
        SetVelocity(direction, newSpeed, 0.0f);
    }
    // Past the top or bottom edge and still heading out, the ball halts. After an advance above,
    // acceleration is 0, so a speed of 0 here also clears Moving.
    if ((y <= 0.0f && dirY < 0.0f) || (y >= KLVBoardHeight && dirY > 0.0f)) {
        const float none[2] = {0.0f, 0.0f};
        SetVelocity(none, 0.0f, acceleration);
    }
    if (HasFlag(KLVObjectFlag::Moving) && HasFlag(KLVObjectFlag::Active))
        StateStep(t);
}

void KLVEntityBallBase::ComputeTrajectory(const float move[2], bool adoptOwner)
{
    trajectory.clear();
    KLVCollisionBase* own = GetCollisionShape();
    if (!own || !layer || !game)
        return;
    // A clone is swept because SweepTest moves the shape it is given; the ball itself stays where
    // it is.
    std::unique_ptr<KLVCollisionBase> clone = own->Clone();
    const float D = game->previewLength;
    const float B = game->previewStep;
    uint32_t predicted = ownerColour;
    if (B <= 0.0f) {
        pathSlack = -1.0f;
        return;
    }
    // The path length left. move is expected to be previewLength long, as Think passes it for a
    // unit direction, or D - budget would not be the distance travelled.
    float budget = D;
    float m[2] = {move[0], move[1]};
    float bounces = 0.0f;
    bool reachedLine = false;
    while (budget > 0.0f && !reachedLine) {
        const float point[2] = {clone->centreX, clone->centreY};
        const std::vector<BoardGridEntry>* cell = layer->CellAt(point);
        if (!cell)
            break;
        const float startX = clone->centreX, startY = clone->centreY;
        KLVContact contact;
        bool hit = false;
        for (const BoardGridEntry& entry : *cell) {
            KLVEntityBoardObject* other = entry.object;
            // Paddles and end zones are left out of the preview, so the path runs on to the goal
            // line as if they were not there.
            if (other == this || !other->HasFlag(KLVObjectFlag::Solid) || other->HasFlag(KLVObjectFlag::Removed) ||
                other->IsA(KLVKindEndZone) || other->IsA(KLVKindPaddle))
                continue;
            KLVCollisionBase* otherShape = other->GetCollisionShape();
            if (!otherShape || !SweepTest(clone.get(), otherShape, m, contact))
                continue;
            hit = true;
            if (other->HasFlag(KLVObjectFlag::Bouncy))
                bounces += 1.0f;
            break;
        }
        if (!hit && SweepTest(clone.get(), &layer->bounds, m, contact)) {
            hit = true;
            bounces += 1.0f;
        }
        float dir[2];
        if (hit) {
            budget = contact.remaining;
            dir[0] = contact.dirX;
            dir[1] = contact.dirY;
        } else {
            clone->SetCentre(clone->centreX + m[0], clone->centreY + m[1]);
            budget = 0.0f;
            dir[0] = m[0];
            dir[1] = m[1];
            NormaliseVector(dir);
        }
        const float moved[2] = {clone->centreX - startX, clone->centreY - startY};
        trajectory.push_back(KLVPathPoint{clone->centreX, clone->centreY, dir[0], dir[1]});
        const float py = clone->centreY;
        if (py <= kTopGoalLine || py >= kBottomGoalLine) {
            const float line = py <= kTopGoalLine ? kTopGoalLine : kBottomGoalLine;
            KLVPlayer* sidePlayer = game->sidePlayers[py <= kTopGoalLine ? 0 : 1];
            if (sidePlayer)
                predicted = uint32_t(sidePlayer->colour);
            // Back along this leg to where it crossed the line; a leg that
            // runs along the line crossed it where it ends.
            float back = 0.0f;
            if (std::fabs(moved[1]) > 1e-6f) {
                // A leg moving by (30, -60) that ends at (130, 40) crossed y = 44 at x = 128, so
                // back is hypot(2, 4) = 4.47 and pathSlack becomes the path length up to the line.
                const float crossX = clone->centreX + (line - py) * moved[0] / moved[1];
                back = std::hypot(clone->centreX - crossX, py - line);
            }
            pathSlack = (D - budget) - back;
            reachedLine = true;
            break;
        }
        m[0] = dir[0] * budget;
        m[1] = dir[1] * budget;
        if (bounces >= B)
            break;
    }
    if (!reachedLine)
        pathSlack = -1.0f;
    // A handover still pending is left alone: a new proposal is made only while both owner colours
    // agree.
    if (adoptOwner && ownerColour == nextOwnerColour && predicted != ownerColour)
        nextOwnerColour = predicted;
}

void KLVEntityBallBase::InvalidateTrajectory(ZQScreen2D* screen, int32_t margin)
{
    if (!screen)
        return;
    // Starting from the ball itself gives a usable box for an empty trajectory. A ball at (100,
    // 200) with one point at (150, 100) and margin 5 marks x 95 to 155 and y 95 to 205.
    float left = x, right = x, top = y, bottom = y;
    for (const KLVPathPoint& p : trajectory) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    const ZQRect rect{KLVPixel(left) - margin, KLVPixel(right) + margin, KLVPixel(top) - margin,
                      KLVPixel(bottom) + margin};
    screen->AddDirtyRect(&rect, false);
}

bool KLVEntityBallBase::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    const ZQRawImage* pattern = BallType()->firePattern.get();
    // A ball the peer simulates drags a glowing trail.
    if (game && game->isNetworked && game->glow && pattern && game->IsNetworkDriven(ownerColour))
        game->glow->Stamp(pattern, int32_t(x) - 10, int32_t(y) - 10, 1, 255);
    if (game && game->drawing)
        game->DrawEffects(screen);
    if (fireTime > 0.0f && game && game->effects && pattern) {
        // The flames fade over the last second: 500 ms left gives alpha 127, and the ball is drawn
        // as well.
        const int32_t alpha = fireTime < kFullFire ? int32_t(fireTime / kFullFire * 255.0f) : 255;
        game->effects->Stamp(pattern, int32_t(x) - pattern->Width() / 2, int32_t(y) - pattern->Height() / 2,
                             colour, alpha);
        // With a full second of fire left the flames replace the ball.
        if (fireTime >= kFullFire)
            return true;
    }
    return KLVEntityBoardObject::DrawOn(screen, pass);
}

void KLVEntityBallBase::Invalidate()
{
    const ZQRawImage* pattern = BallType()->firePattern.get();
    ZQScreen2D* screen = game ? game->backScreen : nullptr;
    // Must cover the same box as the flame stamp in DrawOn, which the state's own bounds need not
    // contain.
    if (fireTime > 0.0f && screen && game->effects && pattern) {
        const int32_t left = int32_t(x) - pattern->Width() / 2, top = int32_t(y) - pattern->Height() / 2;
        const ZQRect box{left, left + pattern->Width(), top, top + pattern->Height()};
        screen->AddDirtyRect(&box, false);
    }
    KLVEntityBoardObject::Invalidate();
}
