/*
 * Gives a thing on the board its states, its motion and its collisions. A type lists state
 * references; the constructor builds the states from them, and the current one supplies the
 * picture, the hit points and the collision shape. Think runs MotionStep, which turns speed and
 * elapsed time into a distance and calls Move. Move sweeps the shape against the paddles, then the
 * grid cell, then the play field, and calls itself with the distance left after a bounce. The
 * swept test moves the shape on a hit, and the object is then placed at the shape's centre.
 */
#include "board/objects/KLVEntityBoardObject.h"

#include <cmath>
#include <cstring>
#include <string>

#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityObjectState.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQLog.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFile.h"

namespace {

// memcpy reads the bit pattern without breaking the aliasing rules. Write and Read add these
// patterns in wrapping 32-bit sums, so both return the same number for the same position.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Half the diagonal of a 10 x 10 cell: how far a position in a cell can be
// from the cell's reference point.
constexpr float kCellHalfDiagonal = 7.0711f;

}  // namespace

// --- Type ---------------------------------------------------------------

std::unique_ptr<ZQEntityBase> KLVEntityBoardObjectType::CreateInstance()
{
    return std::make_unique<KLVEntityBoardObject>(this);
}

bool KLVEntityBoardObjectType::IsA(uint32_t code) const
{
    return code == KLVKindBoardObject || ZQEntityBaseType::IsA(code);
}

bool KLVEntityBoardObjectType::ReadObjectKeys(ZQDefinitionText& definition)
{
    if (definition.FindKey("category"))
        definition.ReadInts(&category, 1);
    int32_t value = 0;
    if (definition.FindKey("preload") && definition.ReadInts(&value, 1))
        preload = value != 0;
    int32_t count = 0;
    if (definition.FindKey("NumStates"))
        definition.ReadInts(&count, 1);
    if (count < 0 || count > kMaxStates) {
        LogMessage("Board object: NumStates %d is outside 0 to %d", count, kMaxStates);
        return false;
    }
    for (int32_t i = 1; i <= count; ++i) {
        ZQEntityTypeRef ref;
        // References that are missing or unreadable are skipped and later ones move up: with
        // State1 and State3 alone, they become entries 0 and 1.
        if (definition.FindKey("State" + std::to_string(i)) && definition.ReadTypeRef(&ref))
            stateRefs.push_back(ref);
    }
    return true;
}

std::unique_ptr<ZQEntityBaseType> KLVEntityBoardObjectPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto objectType = std::make_unique<KLVEntityBoardObjectType>();
    if (!objectType->ReadObjectKeys(definition))
        return nullptr;
    return objectType;
}

// --- Object -------------------------------------------------------------

KLVEntityBoardObject::KLVEntityBoardObject(KLVEntityBoardObjectType* objectType) : ZQEntityBase(objectType)
{
    objectType->LoadResources(false);
    if (ZQEntityManager* manager = ZQEntityManager::Instance()) {
        for (const ZQEntityTypeRef& ref : objectType->stateRefs) {
            auto objectState = ZQEntityAs<KLVEntityObjectState>(manager->CreateInstanceByRef(ref, KLVKindState));
            if (!objectState)
                continue;
            objectState->owner = this;
            objectState->GetType()->LoadResources(false);
            states.push_back(std::move(objectState));
        }
    }
    SetState(0, false);
}

KLVEntityBoardObject::~KLVEntityBoardObject() = default;

ZQScreen2D* KLVEntityBoardObject::DirtyScreen() const { return game ? game->backScreen : nullptr; }

float KLVEntityBoardObject::MinSpeed() const { return game ? game->minBallSpeed : 0.2f; }
float KLVEntityBoardObject::MaxSpeed() const { return game ? game->maxBallSpeed : 0.4f; }

bool KLVEntityBoardObject::IsNetworkDriven() const
{
    if (!game || !IsA(KLVKindBall))
        return false;
    // The cast relies on the kind: a type answering to KLVKindBall must create KLVEntityBallBase
    // objects. An owner colour other than 0 or 1 has no player and gives false.
    const uint32_t owner = static_cast<const KLVEntityBallBase*>(this)->ownerColour;
    KLVPlayer* player = owner < 2 ? game->colourPlayers[owner] : nullptr;
    return player && player->HasNetworkControl();
}

bool KLVEntityBoardObject::Think(float elapsedMs)
{
    ZQEntityBase::Think(elapsedMs);
    MotionStep(elapsedMs);
    return true;
}

void KLVEntityBoardObject::MotionStep(float t)
{
    if (anchor && (anchor->x != x || anchor->y != y))
        PlaceAt(anchor->x, anchor->y);
    if (HasFlag(KLVObjectFlag::Moving) && HasFlag(KLVObjectFlag::Active)) {
        const float a = acceleration, v = speed, vmin = MinSpeed(), vmax = MaxSpeed();
        // Move counts its nested calls here, so the count starts afresh for each step.
        moveDepth = 0;
        // Only a decelerating object reaches the minimum speed within the
        // frame; an accelerating one would get a negative time and move back.
        float b = t;
        if (a < 0.0f && v > vmin)
            b = (vmin - v) / a;
        // b is the time spent changing speed; the rest passes at vmin. With a = -0.00004, v =
        // 0.2002, vmin = 0.2 and t = 16, b is 5 ms and d is 1.0005 + 11 * 0.2 = 3.2005 px.
        const float d = t > b ? 0.5f * a * b * b + b * v + (t - b) * vmin : 0.5f * a * t * t + t * v;
        Move(dirX * d, dirY * d);
        speed = std::max(vmin, std::min(vmax, t * a + v));
    }
    StateStep(t);
}

void KLVEntityBoardObject::StateStep(float t)
{
    // A nextStateTime of 0 or less switches the timer off. AdvanceState sets stateTime back to 0,
    // so time beyond the limit is not carried over.
    if (state && state->StateType()->nextStateTime > 0.0f) {
        stateTime += t;
        if (stateTime > state->StateType()->nextStateTime)
            AdvanceState();
    }
    if (state)
        state->Think(t);
}

bool KLVEntityBoardObject::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    if (state)
        state->DrawOn(screen, pass);
    return true;
}

bool KLVEntityBoardObject::DrawPreview(ZQScreen2D* screen, int32_t px, int32_t py, int32_t w, int32_t h)
{
    if (state)
        state->DrawPreview(screen, px, py, w, h);
    return true;
}

void KLVEntityBoardObject::ReleaseResources()
{
    type->FreeResources();
    for (auto& objectState : states)
        objectState->ReleaseResources();
}

uint32_t KLVEntityBoardObject::Write(ZQFile* file)
{
    file->WriteFloat(x);
    file->WriteFloat(y);
    return FloatBits(x) + FloatBits(y);
}

uint32_t KLVEntityBoardObject::Read(ZQFile* file, uint32_t)
{
    const float newX = file->ReadFloat();
    const float newY = file->ReadFloat();
    SetPosition(newX, newY);
    return FloatBits(newX) + FloatBits(newY);
}

void KLVEntityBoardObject::SetPosition(float newX, float newY)
{
    x = newX;
    y = newY;
    if (state) {
        const float position[2] = {x, y};
        state->SetPosition(position);
    }
}

void KLVEntityBoardObject::PlaceAt(float newX, float newY)
{
    x = newX;
    y = newY;
    if (state) {
        const float position[2] = {x, y};
        state->MoveTo(position);
    }
}

void KLVEntityBoardObject::GetPosition(float out[2]) const
{
    out[0] = x;
    out[1] = y;
}

void KLVEntityBoardObject::SetVelocity(const float direction[2], float newSpeed, float newAcceleration)
{
    // The direction is stored as given. MotionStep multiplies it by the distance, so callers
    // should pass a unit vector or zero.
    dirX = direction[0];
    dirY = direction[1];
    speed = newSpeed;
    acceleration = newAcceleration;
    if (speed != 0.0f || acceleration != 0.0f)
        flags |= KLVObjectFlag::Moving;
    else
        flags &= ~KLVObjectFlag::Moving;
}

void KLVEntityBoardObject::OnCollide(KLVEntityBoardObject*, KLVContact*) {}

float KLVEntityBoardObject::GetHitPoints() const { return state ? state->StateType()->hitPoints : 0.0f; }

bool KLVEntityBoardObject::ContainsPoint(int32_t px, int32_t py)
{
    if (!state)
        return false;
    const ZQRect r = state->GetBounds();
    // Points on the edge are outside: bounds from 100 to 110 contain 101 to 109.
    return r.left < px && px < r.right && r.top < py && py < r.bottom;
}

void KLVEntityBoardObject::Invalidate()
{
    if (state)
        state->Invalidate();
}

ZQRect KLVEntityBoardObject::GetBounds() { return state ? state->GetBounds() : ZQRect{}; }

void KLVEntityBoardObject::EnterState(int32_t index)
{
    // Needs a valid index. The position is handed over on entry because a state that was not
    // current has not followed the object's moves.
    stateIndex = index;
    state = states[size_t(index)].get();
    const float position[2] = {x, y};
    state->MoveTo(position);
    state->Restart();
}

bool KLVEntityBoardObject::SetState(int32_t index, bool invalidate)
{
    if (invalidate)
        Invalidate();
    stateTime = 0.0f;
    if (index < 0 || size_t(index) >= states.size()) {
        stateIndex = -1;
        state = nullptr;
        if (invalidate)
            Invalidate();
        return false;
    }
    EnterState(index);
    if (invalidate)
        Invalidate();
    return true;
}

int32_t KLVEntityBoardObject::NextStateIndex() const
{
    // Needs a current state. A nextState of -1 means the one that follows: with three states, 1
    // leads to 2, while 2 stays at -1 and has no successor. Other indices outside the list also
    // give -1.
    int32_t target = state->StateType()->nextState;
    if (target == -1 && size_t(stateIndex) + 1 < states.size())
        target = stateIndex + 1;
    return target >= 0 && size_t(target) < states.size() ? target : -1;
}

KLVEntityObjectState* KLVEntityBoardObject::GetNextState() const
{
    if (!state)
        return states.empty() ? nullptr : states[0].get();
    const int32_t target = NextStateIndex();
    return target < 0 ? nullptr : states[size_t(target)].get();
}

bool KLVEntityBoardObject::AdvanceState()
{
    if (!state)
        return SetState(0, true);
    // Cleared even if there is no next state, so a timed last state tries again after a full
    // period, not every frame.
    stateTime = 0.0f;
    const int32_t target = NextStateIndex();
    if (target < 0)
        return false;
    Invalidate();
    EnterState(target);
    Invalidate();
    return true;
}

KLVCollisionBase* KLVEntityBoardObject::GetCollisionShape()
{
    if (!state || !state->shape)
        return nullptr;
    // Each call puts the shape back at the object's position plus offset, which also undoes a
    // centre that SweepTest moved.
    const float* offset = state->StateType()->collisionOffset;
    state->shape->SetCentre(x + offset[0], y + offset[1]);
    return state->shape.get();
}

void KLVEntityBoardObject::GetCollisionOffset(float out[2]) const
{
    out[0] = state ? state->StateType()->collisionOffset[0] : 0.0f;
    out[1] = state ? state->StateType()->collisionOffset[1] : 0.0f;
}

bool KLVEntityBoardObject::HasCollisionShape() const { return state && state->shape; }

bool KLVEntityBoardObject::NextHitDestroys() const
{
    // A next state without a shape means the object stops colliding, which counts as destroyed; no
    // next state at all gives false.
    KLVEntityObjectState* next = state ? GetNextState() : nullptr;
    return next && !next->shape;
}

// --- Collision-aware move -------------------------------------------------

bool KLVEntityBoardObject::CollideWithPaddles(KLVCollisionBase* shape, float m[2], bool notify)
{
    // Returns true when the move is finished. A paddle that is solid but not bouncy shortens and
    // turns m, and the test goes on with the other paddle from the contact point.
    for (uint32_t colour = 0; colour < 2; ++colour) {
        KLVPlayer* player = game ? game->colourPlayers[colour] : nullptr;
        KLVEntityBoardObject* paddle = player ? player->paddle.get() : nullptr;
        if (!paddle || paddle == this || !paddle->HasFlag(KLVObjectFlag::Solid))
            continue;
        KLVCollisionBase* other = paddle->GetCollisionShape();
        KLVContact contact;
        if (!other || !SweepTest(shape, other, m, contact))
            continue;
        // Placed before OnCollide so the paddle sees the mover at the contact point. The contact
        // is read afterwards, so a change made to it there steers the rest of the move.
        PlaceAt(shape->centreX, shape->centreY);
        if (notify)
            paddle->OnCollide(this, &contact);
        m[0] = contact.dirX * contact.remaining;
        m[1] = contact.dirY * contact.remaining;
        if (paddle->HasFlag(KLVObjectFlag::Bouncy)) {
            dirX = contact.dirX;
            dirY = contact.dirY;
            if (contact.remaining > 1.0f)
                Move(m[0], m[1]);
            return true;
        }
    }
    return false;
}

bool KLVEntityBoardObject::CollideWithGrid(KLVCollisionBase* shape, float m[2], bool notify, bool* leftGrid)
{
    const float position[2] = {x, y};
    const std::vector<BoardGridEntry>* cell = layer->CellAt(position);
    if (!cell) {
        // Outside the grid the object goes inactive and later steps do not move it, though the
        // current Move still completes.
        flags &= ~KLVObjectFlag::Active;
        *leftGrid = true;
        return false;
    }
    // The list is sorted by distance from the cell's reference point: past
    // this distance nothing can be reached by this move.
    const float radius = shape->kind == KLVCollisionBase::kCircle ? static_cast<KLVCollisionCircle*>(shape)->radius : 0.0f;
    // With a 5 px move, a radius of 6, no offset and a grid reach of 30 this gives 7.07 + 5 + 6 +
    // 30 + 4 = 52.07, and the first entry beyond it ends the search.
    const float reach = kCellHalfDiagonal + Length(shape->centreX - x, shape->centreY - y) + Length(m[0], m[1]) +
                        radius + layer->GridReach() + 4.0f;
    // Going by index and reading size() on each pass allows for OnCollide shortening the list,
    // which could leave an iterator dangling.
    for (size_t i = 0; i < cell->size(); ++i) {
        const BoardGridEntry& entry = (*cell)[i];
        if (entry.distance > reach)
            break;
        KLVEntityBoardObject* other = entry.object;
        if (other == this || other->IsA(KLVKindPaddle) || other->HasFlag(KLVObjectFlag::Removed) ||
            !other->HasFlag(KLVObjectFlag::Solid))
            continue;
        KLVCollisionBase* otherShape = other->GetCollisionShape();
        KLVContact contact;
        if (!otherShape || !SweepTest(shape, otherShape, m, contact))
            continue;
        m[0] = contact.dirX * contact.remaining;
        m[1] = contact.dirY * contact.remaining;
        PlaceAt(shape->centreX, shape->centreY);
        if (notify)
            other->OnCollide(this, &contact);
        if (other->HasFlag(KLVObjectFlag::Bouncy)) {
            dirX = contact.dirX;
            dirY = contact.dirY;
            if (contact.remaining > 0.0f)
                Move(m[0], m[1]);
            return true;
        }
        // The cell may have lost entries to a hit that removed an object.
        if (!layer)
            return true;
    }
    return false;
}

void KLVEntityBoardObject::Move(float dx, float dy)
{
    Invalidate();
    KLVCollisionBase* shape = GetCollisionShape();
    if (!layer || !shape) {
        PlaceAt(x + dx, y + dy);
        return;
    }
    // Stops endless bouncing between close surfaces: beyond kMaxMoves nested calls the rest of the
    // distance is dropped.
    if (++moveDepth >= kMaxMoves + 1)
        return;
    float m[2] = {dx, dy};
    // A ball simulated by the peer and a removed object pass through paddles and grid objects
    // here, but still meet the play field below.
    const bool testing = !IsNetworkDriven() && !HasFlag(KLVObjectFlag::Removed);
    if (testing) {
        const bool notify = IsA(KLVKindBall);
        if (CollideWithPaddles(shape, m, notify))
            return;
        bool leftGrid = false;
        if (CollideWithGrid(shape, m, notify, &leftGrid))
            return;
        if (!layer)
            return;
    }
    KLVContact contact;
    if (SweepTest(shape, &layer->bounds, m, contact)) {
        PlaceAt(shape->centreX, shape->centreY);
        dirX = contact.dirX;
        dirY = contact.dirY;
        if (contact.remaining > 0.0f)
            Move(contact.dirX * contact.remaining, contact.dirY * contact.remaining);
        return;
    }
    // m may have been cut short by hits on objects that are not bouncy, and x and y then already
    // stand at the last contact.
    PlaceAt(x + m[0], y + m[1]);
}

// --- Swept test -----------------------------------------------------------

namespace {

struct Sweep {
    // Start centre, radius and movement of the circle, with L the length of the movement.
    float x1, y1, r1, mx, my, L;
};

// The bounce normal: vertical when the true normal is steeper than 60
// degrees from the horizontal, else 30 degrees from it in its quadrant.
void QuantiseNormal(float nx, float ny, float& qx, float& qy)
{
    constexpr float kCos30 = 0.86603f;
    // 1.732 is tan 60. A normal of (0.6, 0.8) has ratio 1.33 and becomes (0.866, 0.5), while (0.3,
    // 0.95) has 3.17 and becomes (0, 1). A level normal of (1, 0) falls in this branch as well and
    // tilts to (0.866, 0.5).
    if (ny >= 0.0f) {
        if (nx > 0.0f && ny / nx < 1.732f) {
            qx = kCos30, qy = 0.5f;
        } else if (nx < 0.0f && ny / nx >= -1.732f) {
            qx = -kCos30, qy = 0.5f;
        } else {
            qx = 0.0f, qy = 1.0f;
        }
    } else {
        if (nx > 0.0f && ny / nx >= -1.732f) {
            qx = kCos30, qy = -0.5f;
        } else if (nx < 0.0f && ny / nx < 1.732f) {
            qx = -kCos30, qy = -0.5f;
        } else {
            qx = 0.0f, qy = -1.0f;
        }
    }
}

bool SweepCircle(const Sweep& s, KLVCollisionBase* mover, const KLVCollisionCircle& other, KLVContact& contact)
{
    const float x2 = other.centreX, y2 = other.centreY, r2 = other.radius;
    const bool approachX = std::fabs(s.mx) > 0.0001f && (s.x1 > x2) == (s.mx < 0.0f);
    const bool approachY = std::fabs(s.my) > 0.0001f && (s.y1 > y2) == (s.my < 0.0f);
    if (!approachX && !approachY)
        return false;
    if (!(s.L > Length(x2 - s.x1, y2 - s.y1) - s.r1 - r2))
        return false;
    float fx, fy;
    if (std::fabs(s.mx) <= 0.0001f) {
        fx = s.x1, fy = y2;
    } else if (std::fabs(s.my) <= 0.0001f) {
        fx = x2, fy = s.y1;
    } else {
        // Finds the foot of the perpendicular from the other centre to the path y = kx + q; p is
        // the perpendicular's slope. From (0, 0) moving (10, 10) past a centre at (8, 4), k = 1, p
        // = -1 and the foot is (6, 6).
        const float k = s.my / s.mx, q = s.y1 - s.x1 * k, p = s.mx / -s.my;
        fx = (y2 - x2 * p - q) / (k - p);
        fy = k * fx + q;
    }
    // A foot behind the start means the closest approach is already over.
    if (std::fabs(s.mx) > 0.0001f && (fx < s.x1) != (s.mx < 0.0f))
        return false;
    if (std::fabs(s.my) > 0.0001f && (fy < s.y1) != (s.my < 0.0f))
        return false;
    const float h = Length(x2 - fx, y2 - fy);
    if (!(h < s.r1 + r2))
        return false;
    // Pythagoras gives the way back from the foot to where the rims touch. In the example above h
    // is 2.83, and with radii adding up to 5 back is 4.12.
    const float back = std::sqrt((s.r1 + r2) * (s.r1 + r2) - h * h);
    const float ux = s.mx / s.L, uy = s.my / s.L;
    // The circles stop 2 pixels short of touching.
    const float px = fx - (back + 2.0f) * ux, py = fy - (back + 2.0f) * uy;
    // The true normal serves the contact point and the angle check below; the quantised one serves
    // the reflection.
    float nx = px - x2, ny = py - y2;
    const float nl = Length(nx, ny);
    if (nl > 0.0f)
        nx /= nl, ny /= nl;
    float qx, qy;
    QuantiseNormal(nx, ny, qx, qy);
    float dx = s.mx, dy = s.my;
    if (std::fabs(dx) < 0.00001f)
        dx = 0.0f;
    else if (std::fabs(dy) < 0.00001f)
        dy = 0.0f;
    // Mirrors the movement at the normal: falling by (0, 10) onto a normal of (0, -1) gives dot =
    // -10 and leaves as (0, -10).
    const float dot = dx * qx + dy * qy;
    float rx = dx - 2.0f * dot * qx, ry = dy - 2.0f * dot * qy;
    const float rl = Length(rx, ry);
    if (rl > 0.0f)
        rx /= rl, ry /= rl;
    // A path closer than 5 degrees to the surface leaves at 10 degrees.
    if (rx * nx + ry * ny < 0.0872f) {
        // The tangent is taken along the direction of travel, then turned 10 degrees, and the
        // other way if that leads into the circle. With normal (0, -1) and direction (1, 0) the
        // result is (0.9848, -0.1736).
        float tx = -ny, ty = nx;
        if (rx * tx + ry * ty < 0.0f)
            tx = ny, ty = -nx;
        float ax = tx * 0.9848f + ty * 0.1736f, ay = ty * 0.9848f - tx * 0.1736f;
        if (ax * nx + ay * ny < 0.0f)
            ax = tx * 0.9848f - ty * 0.1736f, ay = tx * 0.1736f + ty * 0.9848f;
        rx = ax, ry = ay;
    }
    // The gap test above ignores the angle of the path, so the stop can lie beyond the end of the
    // move; the clamp then leaves nothing.
    contact.remaining = std::max(0.0f, s.L - Length(px - s.x1, py - s.y1));
    mover->SetCentre(px, py);
    contact.pointX = x2 + r2 * nx;
    contact.pointY = y2 + r2 * ny;
    contact.dirX = rx;
    contact.dirY = ry;
    return true;
}

bool Finish(KLVCollisionBase* mover, float xc, float yc, float dx, float dy, float pointX,
            float pointY, float remaining, KLVContact& contact)
{
    mover->SetCentre(xc, yc);
    contact.pointX = pointX;
    contact.pointY = pointY;
    contact.dirX = dx;
    contact.dirY = dy;
    contact.remaining = remaining;
    return true;
}

bool SweepRect(const Sweep& s, KLVCollisionBase* mover, const KLVCollisionRect& r, KLVContact& contact)
{
    // Top and bottom are tried before the sides, so a corner that both could catch bounces
    // vertically. A face counts only while the centre is on or outside it; a circle whose centre
    // lies within the rectangle hits nothing.
    const float x1 = s.x1, y1 = s.y1, r1 = s.r1, mx = s.mx, my = s.my, L = s.L;
    if ((my > 0.0f && y1 - r1 > r.bottom) || (my < 0.0f && y1 + r1 < r.top) || (mx > 0.0f && x1 - r1 > r.right) ||
        (mx < 0.0f && x1 + r1 < r.left))
        return false;
    const bool withinX = r.left - r1 < x1 && x1 < r.right + r1;
    // Top face.
    if (my > 0.0f && y1 <= r.top && r.top < y1 + r1 + my) {
        const float yc = r.top - r1;
        if (std::fabs(mx) <= 0.001f) {
            if (withinX)
                return Finish(mover, x1, yc, 0.0f, -1.0f, x1, r.top, std::max(0.0f, my - (yc - y1)), contact);
        } else {
            // xc and xs are the same point of the path worked out in two ways. For radius 5 at
            // (100, 80), top 100 and move (10, 20), yc is 95, both are 107.5, and 22.36 - 16.77 =
            // 5.59 px remain.
            const float xc = (yc - (y1 - x1 * my / mx)) / (my / mx);
            const float xs = (r.top - y1 - r1) * mx / my + x1;
            if (r.left - r1 < xs && xs < r.right + r1)
                return Finish(mover, xc, yc, mx / L, -my / L, xc, r.top,
                              std::max(0.0f, L - Length(xc - x1, yc - y1)), contact);
        }
    }
    // Bottom face.
    if (my < 0.0f && y1 >= r.bottom && y1 - r1 + my < r.bottom) {
        const float yc = r.bottom + r1;
        const float g = y1 - r.bottom - r1;
        if (std::fabs(mx) <= 0.001f) {
            if (withinX)
                return Finish(mover, x1, yc, 0.0f, 1.0f, x1, r.bottom, std::max(0.0f, -my - g), contact);
        } else {
            const float xs = x1 - g * mx / my;
            if (r.left - r1 < xs && xs < r.right + r1) {
                const float xc = (yc - (y1 - x1 * my / mx)) / (my / mx);
                return Finish(mover, xc, yc, mx / L, -my / L, xc, r.bottom,
                              std::max(0.0f, L - Length(xc - x1, yc - y1)), contact);
            }
        }
    }
    // Right face.
    if (mx < 0.0f && x1 >= r.right && x1 - r1 + mx < r.right) {
        if (std::fabs(mx) < 0.001f)
            return false;
        // Height at which the rim reaches the face; the span is widened by the radius, so corners
        // act as square ones. Radius 5 at (130, 100), right 100 and move (-50, 10) give 105.
        float yc = y1 - (x1 - r1 - r.right) * my / mx;
        if (!(r.top - r1 < yc && yc < r.bottom + r1))
            return false;
        const float xc = r.right + r1;
        yc = y1 - x1 * my / mx + xc * my / mx;
        return Finish(mover, xc, yc, -mx / L, my / L, r.right, yc, std::max(0.0f, L - Length(xc - x1, yc - y1)),
                      contact);
    }
    // Left face.
    if (mx > 0.0f && x1 <= r.left && r.left < x1 + r1 + mx && std::fabs(mx) >= 0.001f) {
        float yc = (r.left - x1 - r1) * my / mx + y1;
        if (!(r.top - r1 < yc && yc < r.bottom + r1))
            return false;
        const float xc = r.left - r1;
        yc = y1 - x1 * my / mx + xc * my / mx;
        return Finish(mover, xc, yc, -mx / L, my / L, r.left, yc, std::max(0.0f, L - Length(xc - x1, yc - y1)),
                      contact);
    }
    return false;
}

bool SweepContainer(const Sweep& s, KLVCollisionBase* mover, const KLVCollisionRect& r, KLVContact& contact)
{
    float xw;
    bool leftWall;
    // The wall is moved in by the radius, so the centre can be tested alone. With right 640,
    // radius 5, centre (630, 100) and move (10, 5), the centre stops at (635, 102.5) with 5.59 px
    // left.
    if (s.mx < 0.0f && s.x1 + s.mx < r.left + s.r1) {
        xw = r.left + s.r1, leftWall = true;
    } else if (s.mx > 0.0f && s.x1 + s.mx > r.right - s.r1) {
        xw = r.right - s.r1, leftWall = false;
    } else {
        return false;  // a container never stops vertical motion
    }
    const float yw = (s.my / s.mx) * (xw - s.x1) + s.y1;
    const float travelled = Length(xw - s.x1, yw - s.y1);
    float dx = -s.mx / s.L, dy = s.my / s.L;
    // Within 10 degrees of horizontal: leave at 10 degrees.
    if (std::fabs(dy / dx) < 0.1763f) {
        dx = leftWall ? 0.9848f : -0.9848f;
        // A level path leaves upwards, since my = 0 fails the test.
        dy = s.my / s.L > 0.0f ? 0.1736f : -0.1736f;
    }
    mover->SetCentre(xw, yw);
    contact.dirX = dx;
    contact.dirY = dy;
    contact.remaining = std::max(0.0f, s.L - travelled);
    return true;
}

}  // namespace

bool KLVEntityBoardObject::SweepTest(KLVCollisionBase* moverShape, const KLVCollisionBase* otherShape,
                                     const float move[2], KLVContact& contact)
{
    // The mover has to be a circle, so a moving rectangle hits nothing. On a hit moverShape is
    // moved to the contact position, which callers read back; on false neither the shape nor the
    // contact has changed.
    if (!moverShape || !otherShape || moverShape->kind != KLVCollisionBase::kCircle)
        return false;
    if (move[0] == 0.0f && move[1] == 0.0f)
        return false;
    const Sweep s{moverShape->centreX, moverShape->centreY, static_cast<KLVCollisionCircle*>(moverShape)->radius,
                  move[0], move[1], Length(move[0], move[1])};
    if (!std::isfinite(s.L) || !std::isfinite(s.x1) || !std::isfinite(s.y1))
        return false;
    if (otherShape->kind == KLVCollisionBase::kCircle)
        return SweepCircle(s, moverShape, *static_cast<const KLVCollisionCircle*>(otherShape), contact);
    if (otherShape->kind != KLVCollisionBase::kRect)
        return false;
    const auto& rect = *static_cast<const KLVCollisionRect*>(otherShape);
    return rect.isContainer ? SweepContainer(s, moverShape, rect, contact) : SweepRect(s, moverShape, rect, contact);
}
