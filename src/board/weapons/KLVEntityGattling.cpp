/*
 * Runs a two-barrelled weapon that hits by tracing a line rather than by moving bullets. While
 * firing, Think spins the barrel picture, scans along each barrel in turn for the object in its
 * path, and delivers a hit once the same object has stayed in that path long enough. Casings and
 * sparks are decoration: they have their own lists, with spare lists that recycle the nodes, and
 * their own dirty boxes, rebuilt as they move. ShootAlong serves both the real scan and
 * EstimateHits, so the two judge a line of fire in the same way.
 */
#include "board/weapons/KLVEntityGattling.h"

#include <algorithm>
#include <cmath>

#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQLog.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/render/ZQSurfaceDesc.h"

namespace {

// Widens a box to take in a point with its half width and half height. The callers start from left
// 640 and right 0, so the first point sets both edges: x 100 with hw 4 gives 96 and 104.
void Grow(int32_t& left, int32_t& right, int32_t& top, int32_t& bottom, int32_t x, int32_t y, int32_t hw, int32_t hh)
{
    left = std::min(left, x - hw);
    right = std::max(right, x + hw);
    top = std::min(top, y - hh);
    bottom = std::max(bottom, y + hh);
}

}  // namespace

// Sweeps a circle of radius 2 straight up for side 1, or down otherwise. The first entry that is
// hit ends the search, so the order of the cells decides between several objects in line.
// contactPoint is written only on a hit.
KLVEntityBoardObject* ShootAlong(const std::vector<BoardGridEntry>& cells, float x, float y, int32_t side,
                                 float contactPoint[2])
{
    KLVCollisionCircle shot;
    shot.radius = 2.0f;
    shot.SetBounds(x - 2.0f, y - 2.0f, x + 2.0f, y + 2.0f);
    // Longer than the board is high, so the sweep reaches the far edge from any height.
    const float move[2] = {0.0f, side == 1 ? -1000.0f : 1000.0f};
    for (const BoardGridEntry& entry : cells) {
        KLVEntityBoardObject* object = entry.object;
        if (!IsWeaponTarget(object))
            continue;
        KLVContact contact;
        if (KLVEntityBoardObject::SweepTest(&shot, object->GetCollisionShape(), move, contact)) {
            contactPoint[0] = contact.pointX;
            contactPoint[1] = contact.pointY;
            return object;
        }
    }
    return nullptr;
}

// --- Type -------------------------------------------------------------------

KLVEntityGattlingType::KLVEntityGattlingType()
    : KLVEntityFiringWeaponType(
          {"ReloadSound", "FireSound", "SpindownSound", "CasingSound1", "CasingSound2", "CasingSound3"})
{
}

// Released here, while the casing list and sound entries are still alive as members.
KLVEntityGattlingType::~KLVEntityGattlingType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityGattlingType::CreateInstance()
{
    return std::make_unique<KLVEntityGattling>(this);
}

bool KLVEntityGattlingType::IsA(uint32_t code) const
{
    return code == KLVKindGattling || KLVEntityWeaponType::IsA(code);
}

bool KLVEntityGattlingType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        // Frame 0 is the idle barrel and the spin cycles through the rest, so
        // a list of fewer than two images cannot spin.
        LoadMirroredHalves(imageName, alphaName, 2);
        if (!shells)
            shells = OpenFrames(shellImage, "", 0, nullptr);
        OpenSounds(soundNames.data(), sounds.data(), SoundCount());
    });
}

bool KLVEntityGattlingType::FreeResources()
{
    return FreeLoaded([this] {
        FreeHalves();
        ReleaseFrames(shells, nullptr);
        ReleaseSounds(sounds.data(), SoundCount());
    });
}

std::unique_ptr<ZQEntityBaseType> KLVEntityGattlingPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto t = std::make_unique<KLVEntityGattlingType>();
    if (!t->ReadFiringKeys(definition))
        return nullptr;
    // A missing key leaves the field at its default.
    auto text = [&](const char* key, std::string* out) {
        if (definition.FindKey(key))
            definition.ReadString(out);
    };
    text("image", &t->imageName);
    text("alphaimage", &t->alphaName);
    text("shellimage", &t->shellImage);
    if (definition.FindKey("framerate"))
        definition.ReadFloats(&t->framerate, 1);
    if (definition.FindKey("shellframerate"))
        definition.ReadFloats(&t->shellFramerate, 1);
    // An infinite or NaN rate would turn the frame position into NaN in fmod, and that position
    // becomes a picture index.
    if (!std::isfinite(t->framerate) || !std::isfinite(t->shellFramerate)) {
        LogMessage("Minigun %s: a frame rate is not a number", t->imageName.c_str());
        return nullptr;
    }
    return t;
}

// --- Minigun ------------------------------------------------------------------

KLVEntityGattling::KLVEntityGattling(KLVEntityGattlingType* gattlingType)
    : KLVEntityFiringWeapon(gattlingType, &PowerUpMeters::minigun)
{
}

KLVEntityGattling::~KLVEntityGattling() = default;

void KLVEntityGattling::Detach()
{
    if (weaponState == KLVWeaponState_FlyingOff)
        return;
    StopVoice(voices[1]);
    // The spin-down sound belongs to a turning barrel only. The state is tested before the base
    // class detaches the weapon and can change it.
    if (weaponState == KLVWeaponState_Firing)
        PlaySound(2);
    target[0].Clear();
    target[1].Clear();
    KLVEntityWeapon::Detach();
}

// Looks the target up afresh on each call instead of keeping a pointer, because the object may
// have left the layer since the scan. A reference that no longer resolves is cleared, and null is
// returned.
KLVEntityBoardObject* KLVEntityGattling::Target(int32_t barrel)
{
    KLVEntityBoardObject* object = target[barrel].Resolve(layer);
    if (!object)
        target[barrel].Clear();
    return object;
}

bool KLVEntityGattling::Think(float t)
{
    ZQEntityBase::Think(t);
    // Casings and sparks move in all states, so they finish after firing has stopped.
    MoveShells(t);
    MoveSparks(t);
    if (weaponState == KLVWeaponState_FlyingOff) {
        // The weapon waits for its last casing, since it is what moves and draws them.
        if (FlownOff() && shells.empty() && layer)
            layer->RemoveObject(this, true);
    } else if (weaponState != KLVWeaponState_SlidingIn) {
        const bool fire = FireHeld();
        const bool remote = OwnerNetworkDriven();
        if (fire && weaponState == KLVWeaponState_Firing) {
            if (!remote) {
                timer -= t;
                if (timer <= 0.0f && paddle)
                    paddle->DropWeapon();
            }
        } else if (fire) {
            // The barrels start half a beat apart. With 10 ms steps the first scans at once and
            // the second on the sixth step, 50 ms later.
            scanTime[0] = 0.0f;
            scanTime[1] = 50.0f;
            PlaySound(1);
            weaponState = KLVWeaponState_Firing;
        } else {
            if (weaponState == KLVWeaponState_Firing) {
                Invalidate();
                StopVoice(voices[1]);
                PlaySound(2);
            }
            weaponState = KLVWeaponState_Mounted;
        }
        if (weaponState == KLVWeaponState_Firing) {
            framePos += t / 1000.0f * GattlingType()->framerate;
            if (const ZQImageListEntry* barrels = GattlingType()->halves[side == 1 ? 1 : 0][0]) {
                // The list holds at least two images, so the spin has frames.
                framePos = std::fmod(framePos, float(barrels->count - 1));
                const int32_t f = KLVPixel(framePos) + 1;
                if (f != frame) {
                    // Marked before and after the change, for the old picture and the new.
                    Invalidate();
                    frame = f;
                    Invalidate();
                }
            }
            PanVoice(voices[1]);
            for (int32_t i = 0; i < 2; ++i) {
                KLVEntityBoardObject* aimed = Target(i);
                // For a network-driven owner the target serves only to place sparks; no hit is
                // given here.
                if (aimed && !remote) {
                    hitTime[i] += t;
                    if (hitTime[i] > kHoldToHit) {
                        KLVContact contact;
                        contact.pointX = hitPoint[i][0];
                        contact.pointY = hitPoint[i][1];
                        // The hit can remove the object, so aimed is not used after this call. The
                        // target is cleared and its scan time zeroed, which makes the test below
                        // look for a new target in the same step.
                        aimed->OnCollide(this, &contact);
                        target[i].Clear();
                        hitTime[i] = 0.0f;
                        scanTime[i] = 0.0f;
                    }
                }
                if (scanTime[i] <= 0.0f) {
                    ScanBarrel(i);
                    scanTime[i] = kScanInterval;
                } else {
                    scanTime[i] -= t;
                }
            }
            // About every 50 ms both barrels throw a casing, and those with a live target throw
            // sparks at the point of contact.
            if (fireTime <= 0.0f) {
                EjectShell(0);
                EjectShell(1);
                for (int32_t i = 0; i < 2; ++i)
                    if (Target(i))
                        SpawnSparks(hitPoint[i]);
                fireTime = 50.0f;
            } else {
                fireTime -= t;
            }
        } else {
            framePos = 0.0f;
            frame = 0;
        }
    }
    if (game && !OwnerNetworkDriven())
        ShowTimer();
    WeaponStep(t);
    return true;
}

// Finds what the barrel points at now, using the cell at the weapon's position. No layer, no cell
// and no object in line all end as a miss, which clears the target and its time.
void KLVEntityGattling::ScanBarrel(int32_t i)
{
    const float position[2] = {x, y};
    const std::vector<BoardGridEntry>* cells = layer ? layer->CellAt(position) : nullptr;
    float point[2] = {0.0f, 0.0f};
    KLVEntityBoardObject* met =
        cells ? ShootAlong(*cells, i == 0 ? x - kHalfOffset : x + kHalfOffset, y, side, point) : nullptr;
    if (!met) {
        target[i].Clear();
        hitPoint[i][0] = hitPoint[i][1] = 0.0f;
        hitTime[i] = 0.0f;
        return;
    }
    // Compared before the reference is replaced. A different object starts from zero, while the
    // same one keeps the time it has gathered.
    if (met != Target(i))
        hitTime[i] = 0.0f;
    target[i].Set(met);
    hitPoint[i][0] = point[0];
    hitPoint[i][1] = point[1];
}

void KLVEntityGattling::EjectShell(int32_t i)
{
    KLVShellCasing shell;
    shell.x = i == 0 ? x - kHalfOffset : x + kHalfOffset;
    shell.y = side == 1 ? 450.0f : 30.0f;
    // The casing starts off toward the middle of the board, and MoveShells then pulls it back past
    // the weapon's own edge.
    shell.vx = RandomFloat(0.5f);
    const float v = std::fabs(RandomFloat(0.5f));
    shell.vy = side == 1 ? -v : v;
    const ZQImageListEntry* list = GattlingType()->shells;
    const int32_t n = list ? list->count : 0;
    shell.framePos = std::fabs(RandomFloat(float(n)));
    // The random position may come out equal to n, so the frame is held to the last picture, or to
    // 0 without pictures.
    shell.frame = std::min(KLVPixel(shell.framePos), std::max(n - 1, 0));
    if (spareShells.empty()) {
        shells.push_back(shell);
    } else {
        spareShells.front() = shell;
        shells.splice(shells.end(), spareShells, spareShells.begin());
    }
}

void KLVEntityGattling::MoveShells(float t)
{
    KLVEntityGattlingType* gt = GattlingType();
    gt->LoadResources(false);
    const ZQImageListEntry* list = gt->shells;
    const int32_t n = list ? list->count : 0;
    const int32_t hw = list ? list->widths[0] / 2 + 1 : 0, hh = list ? list->heights[0] / 2 + 1 : 0;
    shellLeft = 640, shellRight = 0, shellTop = 480, shellBottom = 0;
    const bool any = !shells.empty();
    for (auto it = shells.begin(); it != shells.end();) {
        KLVShellCasing& shell = *it;
        // Taken before the move and before the spent test, so the box covers where the casings
        // were, those about to be retired included.
        Grow(shellLeft, shellRight, shellTop, shellBottom, KLVPixel(shell.x), KLVPixel(shell.y), hw, hh);
        shell.x += shell.vx * t;
        shell.y += shell.vy * t;
        bool spent;
        if (side == 1) {
            spent = shell.y > 700.0f;
            // The pull adds 0.002 pixels per ms for each ms, so a casing gains 0.2 in speed over
            // 100 ms.
            if (!spent)
                shell.vy += 0.002f * t;
        } else {
            spent = shell.y < -50.0f;
            if (!spent)
                shell.vy -= 0.002f * t;
        }
        if (spent) {
            // Step on first: after the splice the node belongs to the spare list.
            auto gone = it++;
            spareShells.splice(spareShells.end(), shells, gone);
            // Sounds 3 to 5 are the three casing sounds, one picked at random as a casing leaves.
            PlaySound(3 + int32_t(RandomInt(3)));
            continue;
        }
        // Without casing pictures there is no frame to turn to.
        shell.framePos = n > 0 ? std::fmod(shell.framePos + gt->shellFramerate * t / 1000.0f, float(n)) : 0.0f;
        shell.frame = KLVPixel(shell.framePos);
        ++it;
    }
    if (any)
        Invalidate();
}

void KLVEntityGattling::SpawnSparks(const float point[2])
{
    for (int32_t k = 0; k < 30; ++k) {
        KLVSpark spark;
        spark.x = point[0] + RandomFloat(3.0f);
        spark.y = point[1];
        spark.vx = RandomFloat(0.2f);
        // Sparks fly back toward the weapon: down for side 1, up for the other.
        spark.vy = (std::fabs(RandomFloat(0.15f)) + 0.1f) * (side == 1 ? 1.0f : -1.0f);
        spark.alpha = 128.0f;
        if (spareSparks.empty()) {
            sparks.push_back(spark);
        } else {
            spareSparks.front() = spark;
            sparks.splice(sparks.end(), spareSparks, spareSparks.begin());
        }
    }
}

void KLVEntityGattling::MoveSparks(float t)
{
    GattlingType()->LoadResources(false);
    const bool any = !sparks.empty();
    sparkLeft = 640, sparkRight = 0, sparkTop = 480, sparkBottom = 0;
    // Sparks start at alpha 128 and lose 0.4 per ms, so they last 320 ms whatever the step length.
    const float fade = 0.4f * t;
    for (auto it = sparks.begin(); it != sparks.end();) {
        KLVSpark& spark = *it;
        Grow(sparkLeft, sparkRight, sparkTop, sparkBottom, KLVPixel(spark.x), KLVPixel(spark.y), 1, 1);
        spark.x += spark.vx * t;
        spark.y += spark.vy * t;
        spark.alpha -= fade;
        if (spark.alpha <= 0.0f) {
            auto gone = it++;
            spareSparks.splice(spareSparks.end(), sparks, gone);
            continue;
        }
        ++it;
    }
    if (any)
        Invalidate();
}

void KLVEntityGattling::DrawShells(ZQScreen2D* screen)
{
    KLVEntityGattlingType* gt = GattlingType();
    if (!gt->shells)
        gt->LoadResources(false);
    if (!gt->shells)
        return;
    // The casing pictures are opened without alpha maps, so an empty list stands in for them.
    static const std::vector<ZQRawImage> noMaps;
    const int32_t hw = gt->shells->widths[0] / 2, hh = gt->shells->heights[0] / 2;
    for (const KLVShellCasing& shell : shells)
        DrawFrame(screen, gt, gt->shells, noMaps, shell.frame, KLVPixel(shell.x) - hw, KLVPixel(shell.y) - hh, false);
}

void KLVEntityGattling::DrawSparks(ZQScreen2D* screen)
{
    ZQSurfaceDesc surface;
    // With no sparks the screen is not locked at all. Once the lock succeeds, the code runs
    // through to Unlock even when there are no pixels.
    if (sparks.empty() || !screen->Lock(&surface))
        return;
    if (surface.pixels) {
        const ZQPixelFormat& format = screen->GetPixelFormat();
        // MoveSparks retires sparks at alpha 0 or below and they start at 128, so the value fits
        // in 8 bits.
        for (const KLVSpark& spark : sparks)
            BlendCross(surface, format, KLVPixel(spark.x), KLVPixel(spark.y), uint8_t(KLVPixel(spark.alpha)), 169,
                       151, 131);
    }
    screen->Unlock();
}

bool KLVEntityGattling::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    if (screen && (pass & 2)) {
        DrawShells(screen);
        DrawSparks(screen);
    }
    return KLVEntityWeapon::DrawOn(screen, pass);
}

void KLVEntityGattling::Invalidate()
{
    GattlingType()->LoadResources(false);
    if (ZQScreen2D* screen = DirtyScreen()) {
        // A box left inside out by an empty list is skipped here.
        if (shellRight > shellLeft && shellBottom > shellTop) {
            const ZQRect rect{shellLeft, shellRight, shellTop, shellBottom};
            screen->AddDirtyRect(&rect, false);
        }
        if (sparkRight > sparkLeft && sparkBottom > sparkTop) {
            const ZQRect rect{sparkLeft, sparkRight, sparkTop, sparkBottom};
            screen->AddDirtyRect(&rect, false);
        }
    }
    KLVEntityWeapon::Invalidate();
}

// Traces both barrels as if the weapon stood at atX and adds half the hit points of what each one
// meets. Both barrels on one object with 4 hit points give 2 + 2 = 4. The contact point is not
// needed.
float KLVEntityGattling::EstimateHits(float atX, const std::vector<BoardGridEntry>* cells) const
{
    if (!cells)
        return 0.0f;
    float total = 0.0f;
    for (int32_t i = 0; i < 2; ++i) {
        float point[2];
        if (KLVEntityBoardObject* met = ShootAlong(*cells, i == 0 ? atX - kHalfOffset : atX + kHalfOffset, y, side,
                                                   point))
            total += met->GetHitPoints() / 2.0f;
    }
    return total;
}
