/*
 * Implements a paddle weapon that pulls nearby balls in, holds them with a drawn aim path and lets
 * them go. Its shared state is a list with one record per ball, which moves from pulled to held to
 * launching and is then dropped. Think captures balls, advances the records, counts down the
 * lifetime and animates the electric arcs, while the drawing methods blend those arcs and the aim
 * lines into a locked 16-bit surface. A record raises its ball's followerCount, so it has to leave
 * through Drop or ClearCaughtBalls. For a network-driven owner, capture, aiming and expiry are not
 * decided here.
 */
#include "board/weapons/KLVEntityCatchBall.h"

#include <algorithm>
#include <cmath>

#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "board/weapons/KLVJaggedBolt.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/core/ZQLog.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQGradientNoise.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/render/ZQSurfaceDesc.h"
#include "engine/resources/ZQRiffPalette.h"

namespace {

// The order fixes the sound numbers: Reload plays 0 and CaptureBalls plays 2.
const char* const kSoundKeys[KLVEntityCatchBallType::kSoundCount] = {"ReloadSound", "FireSound", "CatchSound"};
const KLVBoltShape kArcBolt{20.0f, 5.0f, 10.0f, false};

}  // namespace

// --- Type -------------------------------------------------------------------

KLVEntityCatchBallType::~KLVEntityCatchBallType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityCatchBallType::CreateInstance()
{
    return std::make_unique<KLVEntityCatchBall>(this);
}

bool KLVEntityCatchBallType::IsA(uint32_t code) const
{
    return code == KLVKindCatchBall || KLVEntityWeaponType::IsA(code);
}

// Loads the texture for the aim lines and builds one 16-bit lookup table for either colour. On any
// failure fog is left as it was, and while it is null DrawAimLine draws nothing.
void KLVEntityCatchBallType::LoadFog()
{
    ZQFile* file = CurrentFileSystem ? CurrentFileSystem->OpenFile(kFogFile, ZQFileOpen::Read | ZQFileOpen::Binary)
                                     : nullptr;
    if (!file)
        return;
    auto image = std::make_unique<ZQRawImage>();
    const bool read = image->ReadBmp(file, 0);
    // Closed before the checks, so the rejecting path below has no file left to close.
    CurrentFileSystem->CloseFile(file);
    // The texture is addressed in rows of 128 bytes.
    if (!read || image->BitsPerPixel() != 8 || image->Width() != kFogWidth || image->Height() < 1 ||
        !image->Palette()) {
        LogMessage("%s is not an 8-bit picture %d pixels wide", kFogFile, kFogWidth);
        return;
    }
    const ZQPixelFormat format = ZQPixelFormat::Rgb555();
    const ZQColour* palette = image->Palette();
    // Table 0 keeps half the red and table 1 half the blue plus a quarter of it as green. In 5-bit
    // channels a full 255 becomes 127 and then 15 of 31, and as green 63 and then 7.
    for (int32_t k = 0; k < 256; ++k) {
        fogPixels[0][k] = uint16_t(((palette[k].red >> 1) >> format.redLoss) << format.redShift);
        fogPixels[1][k] = uint16_t((((palette[k].blue >> 2) >> format.greenLoss) << format.greenShift) |
                                   (((palette[k].blue >> 1) >> format.blueLoss) << format.blueShift));
    }
    // Stored last, so a picture held in fog has its tables filled.
    fog = std::move(image);
}

bool KLVEntityCatchBallType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        LoadMirroredHalves(imageName, alphaName);
        LoadFog();
        OpenSounds(soundNames, sounds, kSoundCount);
    });
}

bool KLVEntityCatchBallType::FreeResources()
{
    return FreeLoaded([this] {
        FreeHalves();
        ReleaseSounds(sounds, kSoundCount);
        fog.reset();
    });
}

// Only a failure in the common object keys rejects the type; the picture and sound keys are
// optional and keep their defaults when absent.
std::unique_ptr<ZQEntityBaseType> KLVEntityCatchBallPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto catchType = std::make_unique<KLVEntityCatchBallType>();
    if (!catchType->ReadObjectKeys(definition))
        return nullptr;
    if (definition.FindKey("image"))
        definition.ReadString(&catchType->imageName);
    if (definition.FindKey("alphaimage"))
        definition.ReadString(&catchType->alphaName);
    for (int32_t i = 0; i < KLVEntityCatchBallType::kSoundCount; ++i)
        if (definition.FindKey(kSoundKeys[i]))
            definition.ReadString(&catchType->soundNames[i]);
    return catchType;
}

// --- Catch ball -----------------------------------------------------------------

KLVEntityCatchBall::KLVEntityCatchBall(KLVEntityCatchBallType* catchType) : KLVEntityWeapon(catchType)
{
    arcs.Create(kArcWidth, kArcHeight, 8);
    // Gives both palettes defined entries, opaque black, in case the palette file cannot be
    // opened.
    for (auto& palette : arcPalettes)
        std::fill(std::begin(palette), std::end(palette), ZQColour{0, 0, 0, 255});
    ZQFile* file = CurrentFileSystem
                       ? CurrentFileSystem->OpenFile(kPaletteFile, ZQFileOpen::Read | ZQFileOpen::Binary)
                       : nullptr;
    if (file) {
        ReadRiffPalette(file, arcPalettes[0], 256);
        CurrentFileSystem->CloseFile(file);
    }
    // The alpha is forced to 255 in both palettes, whatever the file supplied.
    for (int32_t k = 0; k < 256; ++k) {
        const ZQColour& red = arcPalettes[0][k];
        arcPalettes[1][k] = ZQColour{red.red, red.green, red.blue, 255};
        arcPalettes[0][k].alpha = 255;
    }
}

// Records are given back on detach and level teardown; when the layer is
// deleted with its balls, nothing here is touched.
KLVEntityCatchBall::~KLVEntityCatchBall() = default;

void KLVEntityCatchBall::PlaySound(int32_t index)
{
    PlayFrom(CatchType()->sounds, voices, KLVEntityCatchBallType::kSoundCount, index, false);
}

// The base class attaches first, because side and paddle are read below. Balls the paddle already
// holds are entered as held records, so the weapon aims and launches them like its own.
void KLVEntityCatchBall::Attach(KLVEntityPaddleBase* carrier)
{
    KLVEntityWeapon::Attach(carrier);
    timer = kLifetime;
    if (PowerUpMeters* meters = Meters())
        meters->catchBall = kLifetime;
    drawY = side == 1 ? 445.0f : 35.0f;
    if (paddle)
        for (const KLVHeldBall& held : paddle->heldBalls)
            NoteHeldBall(held.ball, held.offsetX);
}

// Restores the full lifetime rather than adding to what is left.
void KLVEntityCatchBall::Reload()
{
    timer = kLifetime;
    if (PowerUpMeters* meters = Meters())
        meters->catchBall = kLifetime;
    PlaySound(0);
}

// Returns a pointer into the list, which stays valid while other records come and go but not once
// its own record is erased.
KLVCaughtBall* KLVEntityCatchBall::Find(const KLVEntityBallBase* ball)
{
    for (KLVCaughtBall& record : caught)
        if (record.ball == ball)
            return &record;
    return nullptr;
}

// Starts following a ball and stops it, keeping its direction for the later launch. Callers check
// Find first, as a second record for the same ball would count it twice in followerCount.
KLVCaughtBall& KLVEntityCatchBall::Add(KLVEntityBallBase* ball, float holdAim, bool held, bool launching)
{
    KLVCaughtBall record;
    record.ball = ball;
    record.offsetX = ball->x - x;
    record.offsetY = ball->y - y;
    record.aim = holdAim;
    record.held = held;
    record.launching = launching;
    ++ball->followerCount;
    const float direction[2] = {ball->dirX, ball->dirY};
    ball->SetVelocity(direction, 0.0f, 0.0f);
    caught.push_back(record);
    return caught.back();
}

// Callers pass their loop iterator both by value and as next, so the loop goes on from the element
// after the erased one.
void KLVEntityCatchBall::Drop(std::list<KLVCaughtBall>::iterator it, std::list<KLVCaughtBall>::iterator* next)
{
    // Has to come before the erase, which destroys the record holding the ball pointer.
    --it->ball->followerCount;
    *next = caught.erase(it);
}

void KLVEntityCatchBall::ClearCaughtBalls()
{
    for (KLVCaughtBall& record : caught)
        --record.ball->followerCount;
    caught.clear();
}

// A ball that was still being pulled becomes held in its existing record, and an unknown ball gets
// a new one.
void KLVEntityCatchBall::NoteHeldBall(KLVEntityBallBase* ball, float holdAim)
{
    if (!ball)
        return;
    if (KLVCaughtBall* record = Find(ball)) {
        record->aim = holdAim;
        record->held = 1;
        return;
    }
    Add(ball, holdAim, true, false);
}

// Marks the ball as launching; UpdateCaughtBalls gives it its speed on the following updates. With
// a network-driven owner a known record is still marked, but the ball's velocity and flags are
// left alone and no new record is made.
void KLVEntityCatchBall::LaunchBall(KLVEntityBallBase* ball)
{
    if (!ball)
        return;
    if (KLVCaughtBall* record = Find(ball)) {
        // Marks the aim path for redraw before launching is set, because Invalidate and
        // DrawAimLines skip launching records and the old path would stay on screen.
        if (ZQScreen2D* screen = DirtyScreen())
            ball->InvalidateTrajectory(screen, 1);
        record->launching = 1;
        if (OwnerNetworkDriven())
            return;
        const float direction[2] = {ball->dirX, ball->dirY};
        ball->SetVelocity(direction, 0.0f, 0.0f);
        // Clears earlier hits, so that UpdateCaughtBalls ends the launch on a hit made after this
        // point.
        ball->flags &= ~KLVObjectFlag::HasHit;
        return;
    }
    if (OwnerNetworkDriven())
        return;
    Add(ball, 0.0f, true, true);
    ball->flags &= ~KLVObjectFlag::HasHit;
}

// Applies an aim given from outside, and ignores it if the ball belongs to another colour. The
// offset is taken just for a held ball, as that of a pulled one is being worked out by the pull.
void KLVEntityCatchBall::SetCaughtBallAim(int32_t ballId, const float offset[2], float holdAim)
{
    for (KLVCaughtBall& record : caught) {
        if (record.ball->id != ballId)
            continue;
        if (int32_t(record.ball->ownerColour) != colour)
            return;
        if (record.held) {
            record.offsetX = offset[0];
            record.offsetY = offset[1];
        }
        record.aim = holdAim;
        return;
    }
}

void KLVEntityCatchBall::CaptureBalls()
{
    if (!layer || !paddle)
        return;
    layer->ForEachObject([&](KLVEntityBoardObject* object) {
        if (!object->IsA(KLVKindBall) || object->HasFlag(KLVObjectFlag::Removed) ||
            !object->HasFlag(KLVObjectFlag::Active) || object->HasFlag(KLVObjectFlag::Held))
            return;
        // The reach is a square around the weapon, not a circle. A position that is not a number
        // fails the test too.
        if (!(std::fabs(object->y - y) < kReach && std::fabs(object->x - x) < kReach))
            return;
        auto* ball = static_cast<KLVEntityBallBase*>(object);
        if (Find(ball))
            return;
        // Keeps the ball's own side of the paddle as its resting place, within 35 px: one caught
        // 50 px to the right will rest at 35.
        Add(ball, std::clamp(ball->x - x, -35.0f, 35.0f), false, false);
        PlaySound(2);
    });
}

// Advances the records by one step. A ball being pulled moves toward its place by the paddle, a
// held one has its aim path recomputed, and a launching one is driven until it is clear of the
// weapon.
void KLVEntityCatchBall::UpdateCaughtBalls(float t)
{
    const bool remote = OwnerNetworkDriven();
    for (auto it = caught.begin(); it != caught.end();) {
        KLVCaughtBall& record = *it;
        KLVEntityBallBase* ball = record.ball;
        // Picks up a hold made elsewhere. With a remote owner this is how a pulled record becomes
        // held, since the branch calling HoldBall is skipped.
        if (!record.held && ball->HasFlag(KLVObjectFlag::Held))
            record.held = 1;
        if (!ball->HasFlag(KLVObjectFlag::Active) || ball->HasFlag(KLVObjectFlag::Removed)) {
            // Drop has already moved the iterator on, so the loop must skip its own increment, and
            // record no longer refers to anything.
            Drop(it, &it);
            continue;
        }
        const float direction[2] = {ball->dirX, ball->dirY};
        if (record.launching) {
            // The launch is over once the ball is more than 70 px away vertically or 100 px
            // horizontally, or has hit something. A remote owner's record goes at once, without a
            // speed being set here.
            if (std::fabs(ball->y - y) > 70.0f || std::fabs(ball->x - x) > 100.0f ||
                ball->HasFlag(KLVObjectFlag::HasHit) || remote) {
                Drop(it, &it);
                continue;
            }
            record.speed = std::max(record.speed + kPull * t, MaxSpeed());
            ball->SetVelocity(direction, record.speed, 0.0f);
        } else if (record.held) {
            if (!remote && paddle) {
                // The ball rests at its aim offset, 20 px from the weapon on the side facing the
                // board. The deflection for that offset is stretched by 1000 so that the path
                // reaches well beyond the paddle.
                record.offsetX = record.aim;
                record.offsetY = side == 1 ? -20.0f : 20.0f;
                float launch[2];
                paddle->GetDeflection(record.aim, side == 1, launch);
                const float move[2] = {launch[0] * 1000.0f, launch[1] * 1000.0f};
                ball->ComputeTrajectory(move, false);
            }
        } else if (paddle) {
            const float targetX = paddle->x + record.aim, targetY = side == 1 ? 430.0f : 50.0f;
            const float cx = x + record.offsetX, cy = y + record.offsetY;
            float dx = targetX - cx, dy = targetY - cy;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (length != 0.0f) {
                dx /= length;
                dy /= length;
            }
            if (length > 1.0f)
                record.speed += kPull * t;
            // Stops the pull just short of the target. From 10 px away, a speed allowing 4 moves
            // the ball 4.5, while one allowing 20 is cut to 9 and moves it 9.5. The remaining half
            // pixel makes the next step negative, and the ball is then held.
            const float step = std::min(record.speed * t, length - 1.0f);
            if (step > 0.0f) {
                Invalidate();
                ball->PlaceAt(cx + (step + 0.5f) * dx, cy + (step + 0.5f) * dy);
                record.offsetX = ball->x - x;
                record.offsetY = ball->y - y;
            } else if (!remote) {
                paddle->HoldBall(ball);
                record.held = 1;
            }
        }
        ++it;
    }
}

// Pulled balls shift along with the weapon, or their stored offsets would no longer match their
// places. The base call comes first because it supplies the new x and y.
void KLVEntityCatchBall::PlaceAt(float newX, float newY)
{
    KLVEntityWeapon::PlaceAt(newX, newY);
    for (KLVCaughtBall& record : caught)
        if (!record.held)
            record.ball->PlaceAt(x + record.offsetX, y + record.offsetY);
}

// Releases the balls and starts the weapon's departure. The early return makes a second call do
// nothing.
void KLVEntityCatchBall::Detach()
{
    if (weaponState == KLVWeaponState_FlyingOff)
        return;
    if (paddle)
        paddle->ReleaseBalls();
    std::fill(arcs.Pixels(), arcs.Pixels() + arcs.PixelBytes(), uint8_t(0));
    // LaunchBall finds the record being visited, so the list does not grow during the loop. The
    // speed is set afterwards because both Add and LaunchBall leave a ball standing still.
    for (KLVCaughtBall& record : caught) {
        if (!record.launching)
            LaunchBall(record.ball);
        const float direction[2] = {record.ball->dirX, record.ball->dirY};
        record.ball->SetVelocity(direction, MinSpeed(), 0.0f);
    }
    ClearCaughtBalls();
    KLVEntityWeapon::Detach();
}

// Works the weapon between sliding in and flying off; during either of those it neither captures
// balls nor counts down. The lifetime runs down just where the owner is not network-driven, and
// the meter is then written from the same timer.
bool KLVEntityCatchBall::Think(float t)
{
    ZQEntityBase::Think(t);
    if (weaponState == KLVWeaponState_FlyingOff) {
        if (FlownOff() && layer)
            layer->RemoveObject(this, true);
    } else if (weaponState != KLVWeaponState_SlidingIn) {
        Invalidate();
        const bool remote = OwnerNetworkDriven();
        if (!remote)
            CaptureBalls();
        UpdateCaughtBalls(t);
        if (!remote) {
            timer -= t;
            if (timer <= 0.0f) {
                if (paddle)
                    paddle->DropWeapon();
                else
                    Detach();
            }
        }
        // Tested again because the expiry above may have detached the weapon, and Detach has
        // blanked the arcs.
        if (weaponState != KLVWeaponState_FlyingOff) {
            // The time is checked before it is added to and restarts from zero, so the real
            // interval is longer than the limit. With 16 ms steps the arcs cool on every third
            // step and bolts are drawn on every fifth.
            if (coolTime >= 20.0f) {
                coolTime = 0.0f;
                CoolArcs();
            } else {
                coolTime += t;
            }
            if (boltTime >= 50.0f) {
                boltTime = 0.0f;
                DrawBolts();
            } else {
                boltTime += t;
            }
        }
        Invalidate();
    }
    ScrollTexture(t);
    if (game && !OwnerNetworkDriven())
        if (PowerUpMeters* meters = Meters())
            meters->catchBall = timer;
    WeaponStep(t);
    return true;
}

// --- Arcs ---------------------------------------------------------------------

void KLVEntityCatchBall::CoolArcs()
{
    // In place: a cell sees the cooled cells above and to its left.
    uint8_t* cells = arcs.Pixels();
    // The outermost cells are skipped, so the four neighbours are inside the buffer. DrawArcLine
    // stays off that border as well.
    for (int32_t r = 1; r < kArcHeight - 1; ++r) {
        for (int32_t c = 1; c < kArcWidth - 1; ++c) {
            uint8_t& cell = cells[r * kArcWidth + c];
            // Dark cells stay dark, so the glow fades within the drawn lines and does not spread
            // outward.
            if (cell == 0)
                continue;
            const int32_t sum = cells[(r - 1) * kArcWidth + c] + cells[(r + 1) * kArcWidth + c] +
                                cells[r * kArcWidth + c - 1] + cells[r * kArcWidth + c + 1];
            // The average of the four neighbours, less a little. Four neighbours at 255 give (1020
            // - 15) >> 2 = 251, while a lone cell among dark ones gets a negative result and goes
            // out at once.
            const int32_t cooled = (sum - 15) >> 2;
            cell = uint8_t(cooled > 0 ? cooled : 0);
        }
    }
}

// Steps along the longer axis in 24.8 fixed point. From (1,1) to (11,6) there are 10 steps of 256
// across and 128 down, so the row changes on every second cell. The end point itself is not drawn,
// and a line of zero length draws nothing.
void KLVEntityCatchBall::DrawArcLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t value)
{
    x1 = std::clamp(x1, 1, kArcWidth - 2);
    x2 = std::clamp(x2, 1, kArcWidth - 2);
    y1 = std::clamp(y1, 1, kArcHeight - 2);
    y2 = std::clamp(y2, 1, kArcHeight - 2);
    const int32_t dx = x2 - x1, dy = y2 - y1;
    const int32_t n = std::max(std::abs(dx), std::abs(dy));
    const int32_t sx = dx * 256 / std::max(n, 1), sy = dy * 256 / std::max(n, 1);
    int32_t px = x1 * 256, py = y1 * 256;
    uint8_t* cells = arcs.Pixels();
    for (int32_t i = 0; i < n; ++i, px += sx, py += sy) {
        const int32_t cx = px >> 8, cy = py >> 8;
        if (cx >= 0 && cx < kArcWidth && cy >= 0 && cy < kArcHeight) {
            uint8_t& cell = cells[cy * kArcWidth + cx];
            // Keeps the brighter value where lines cross.
            cell = std::max(cell, value);
        }
    }
}

void KLVEntityCatchBall::DrawBolt(const float from[2], const float to[2], int32_t thickness, float branchChance,
                                  float branchLength)
{
    DrawJaggedBolt(kArcBolt, from, to, thickness, branchChance, branchLength,
                   [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { DrawArcLine(x1, y1, x2, y2, 255); });
}

// Draws in the arc buffer's own coordinates. A ball that is being pulled or launched gets a bolt
// from either end of the weapon; with no such ball, two bolts run from end to end.
void KLVEntityCatchBall::DrawBolts()
{
    const float yb = side == 1 ? 30.0f : 10.0f;
    const float px = paddle ? paddle->x : x;
    const float left[2] = {1.0f, yb}, right[2] = {118.0f, yb};
    bool any = false;
    for (const KLVCaughtBall& record : caught) {
        if (record.held && !record.launching)
            continue;
        // The paddle's centre is column 60 of the buffer. For side 1, a ball 20 px right of the
        // paddle at y = 420 is aimed at (80, 25).
        const float target[2] = {record.ball->x - px + 60.0f, record.ball->y - (side == 1 ? 395.0f : 45.0f)};
        DrawBolt(left, target, 2, 0.5f, 10.0f);
        DrawBolt(right, target, 2, 0.5f, 10.0f);
        any = true;
    }
    if (any)
        return;
    DrawBolt(left, right, 2, 0.5f, 10.0f);
    DrawBolt(left, right, 2, 0.5f, 10.0f);
}

// Moves the texture sideways by 10 units per second and lets it wander vertically with smooth
// noise. Both offsets are wrapped to stay within 128.
void KLVEntityCatchBall::ScrollTexture(float t)
{
    scrollX += t / 1000.0f * 10.0f;
    const double n = PerlinNoise1D(double(scrollX) * 0.02, 1.5, 2.0, 1);
    scrollX = std::fmod(scrollX, 128.0f);
    scrollY = std::fmod(float(n * 200.0), 128.0f);
}

int32_t KLVEntityCatchBall::ArcLeft() const { return paddle ? KLVPixel(paddle->x) - 60 : 270; }

// Blends the arc buffer over the screen, with a cell's value serving as both palette index and
// opacity. Surfaces that are not 16-bit are left untouched, but a successful lock is still
// released at the end.
void KLVEntityCatchBall::BlendArcs(ZQScreen2D* screen)
{
    const int32_t x0 = ArcLeft(), y0 = ArcTop();
    ZQSurfaceDesc surface;
    if (!screen->Lock(&surface))
        return;
    if (surface.pixels && surface.bytesPerPixel == 2) {
        const ZQPixelFormat& format = screen->GetPixelFormat();
        format.PaletteToPixels16(arcPixels, arcPalettes[colour == 1 ? 1 : 0], 256);
        // Columns are clipped once here and rows inside the loop, so an arc partly off the screen
        // writes no outside pixel.
        const int32_t first = std::max(x0, 0), last = std::min(x0 + kArcWidth, std::min(surface.width, 640));
        const uint32_t masks[3] = {uint32_t(format.redMask), uint32_t(format.greenMask), uint32_t(format.blueMask)};
        for (int32_t r = 0; r < kArcHeight; ++r) {
            const int32_t sy = y0 + r;
            if (sy < 0 || sy >= surface.height)
                continue;
            auto* row = reinterpret_cast<uint16_t*>(surface.pixels + size_t(sy) * size_t(surface.pitch));
            const uint8_t* cells = arcs.Row(r);
            for (int32_t c = first; c < last; ++c) {
                const int32_t m = cells[c - x0];
                if (m == 0)
                    continue;
                const uint32_t s = arcPixels[m], p = row[c];
                uint32_t out = 0;
                // Mixes one channel at a time without shifting it down. In the lowest five bits, a
                // source of 31 over 11 at m = 128 gives (20 * 128 >> 8) + 11 = 21. The final mask
                // removes fractions that spill below a higher channel.
                for (uint32_t mask : masks)
                    out |= uint32_t(((int32_t(s & mask) - int32_t(p & mask)) * m >> 8) + int32_t(p & mask)) & mask;
                row[c] = uint16_t(out);
            }
        }
    }
    screen->Unlock();
}

// Adds the scrolling texture along a line to a single channel, red or blue by colour, and leaves
// the others as they were.
void KLVEntityCatchBall::DrawAimLine(const ZQSurfaceDesc& surface, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const ZQRawImage* fog = CatchType()->fog.get();
    if (!fog || !surface.pixels || surface.bytesPerPixel != 2)
        return;
    const int32_t c = colour == 1 ? 1 : 0;
    const ZQPixelFormat format = ZQPixelFormat::Rgb555();
    const uint32_t mask = uint32_t(c == 0 ? format.redMask : format.blueMask);
    const int32_t dx = x2 - x1, dy = y2 - y1;
    const int32_t n = std::max(std::abs(dx), std::abs(dy));
    const int32_t sx = dx * 256 / std::max(n, 1), sy = dy * 256 / std::max(n, 1);
    int32_t px = x1 * 256, py = y1 * 256;
    const uint32_t fogHeight = uint32_t(fog->Height());
    const uint32_t offsetX = uint32_t(int32_t(scrollX)), offsetY = uint32_t(int32_t(scrollY));
    for (int32_t i = 0; i < n; ++i, px += sx, py += sy) {
        // A negative coordinate turns into a huge unsigned value, so one comparison covers both
        // edges.
        const uint32_t ux = uint32_t(px >> 8), uy = uint32_t(py >> 8);
        if (ux >= uint32_t(surface.width) || uy >= uint32_t(surface.height))
            continue;
        // The texture is looked up by screen position, so neighbouring lines show one continuous
        // pattern drifting through them.
        const uint32_t row = (uy + offsetY) % fogHeight, column = (ux + offsetX) % uint32_t(KLVEntityCatchBallType::kFogWidth);
        const uint32_t s = CatchType()->fogPixels[c][fog->Pixels()[row * 128 + column]];
        if (s == 0)
            continue;
        auto* pixel = reinterpret_cast<uint16_t*>(surface.pixels + size_t(uy) * size_t(surface.pitch)) + ux;
        // The sum is capped at the full channel: blue 25 plus 10 gives 31, not 35, which would
        // carry into green.
        const uint32_t p = *pixel;
        *pixel = uint16_t(std::min(mask, (p & mask) + (s & mask)) | (p & ~mask));
    }
}

// Draws the predicted path of the held balls, from the ball through its trajectory points, cut off
// at the goal lines at y = 40 and 440.
void KLVEntityCatchBall::DrawAimLines(ZQScreen2D* screen)
{
    ZQSurfaceDesc surface;
    if (!screen->Lock(&surface))
        return;
    for (const KLVCaughtBall& record : caught) {
        if (!record.held || record.launching)
            continue;
        float d = record.ball->x, e = record.ball->y;
        for (const KLVPathPoint& point : record.ball->trajectory) {
            float g = point.x, f = point.y;
            // Moves the end point along the segment to the goal line. From (100, 100) to (160,
            // -20), half the way is left at y = 40, so x becomes 130. The test for equal heights
            // prevents a division by zero.
            if (f < 40.0f && e != f) {
                g = d - (d - g) / (e - f) * (e - 40.0f);
                f = 40.0f;
            } else if (f > 440.0f && f != e) {
                g = (g - d) / (f - e) * (440.0f - e) + d;
                f = 440.0f;
            }
            const int32_t id = KLVPixel(d), ie = KLVPixel(e), ig = KLVPixel(g), jf = KLVPixel(f);
            // Five copies shifted by one pixel form a cross-shaped brush. As DrawAimLine adds
            // light, the middle, where they overlap, comes out brightest.
            DrawAimLine(surface, id - 1, ie, ig - 1, jf);
            DrawAimLine(surface, id, ie - 1, ig, jf - 1);
            DrawAimLine(surface, id, ie, ig, jf);
            DrawAimLine(surface, id + 1, ie, ig + 1, jf);
            DrawAimLine(surface, id, ie + 1, ig, jf + 1);
            d = g;
            e = f;
        }
    }
    screen->Unlock();
}

// Arcs belong to passes with bit 1 set, and aim lines to passes with bit 2 but not bit 1, so a
// combined pass of 3 draws no aim lines. Both go down before the weapon's own picture.
bool KLVEntityCatchBall::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    if (!screen)
        return true;
    if ((pass & 1) && weaponState != KLVWeaponState_SlidingIn && weaponState != KLVWeaponState_FlyingOff)
        BlendArcs(screen);
    if ((pass & 2) && !(pass & 1))
        DrawAimLines(screen);
    return KLVEntityWeapon::DrawOn(screen, pass);
}

// Marks the arc area and the held balls' paths for redraw, as both reach beyond the weapon's
// picture. Callers use it before and after a change so that the old and new places are covered.
void KLVEntityCatchBall::Invalidate()
{
    CatchType()->LoadResources(false);
    if (ZQScreen2D* screen = DirtyScreen()) {
        const int32_t x0 = ArcLeft(), y0 = ArcTop();
        // The rectangle lists both x edges first and then both y edges.
        const ZQRect rect{x0, x0 + kArcWidth, y0, y0 + kArcHeight};
        screen->AddDirtyRect(&rect, false);
        for (KLVCaughtBall& record : caught)
            if (record.held && !record.launching)
                record.ball->InvalidateTrajectory(screen, 1);
    }
    KLVEntityWeapon::Invalidate();
}
