/*
 * Runs a weapon that throws flames from its right half to the middle line of the board and burns
 * the bricks they cover. The prototype reads and checks the definition, the type holds pictures
 * and sounds, and the instance works in Think: it moves the flames, settles the firing state,
 * emits a flame, burns bricks and then runs the shared weapon step. Flames pass between a live and
 * a spare list, so their nodes are reused. MoveFlames also rebuilds the box that Invalidate marks
 * dirty, and BurnBricks keeps records that carry a brick's burn time from step to step.
 */
#include "board/weapons/KLVEntityFlamer.h"

#include <algorithm>
#include <cmath>

#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQLog.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"

namespace {


}  // namespace

// Accepts null, which is simply no target. The shape is tested as well, so callers may use
// GetCollisionShape() on an accepted object without a check of their own.
bool IsWeaponTarget(KLVEntityBoardObject* object)
{
    return object && object->HasFlag(KLVObjectFlag::Solid) && !object->HasFlag(KLVObjectFlag::Removed) &&
           !object->IsA(KLVKindEndZone) && !object->IsA(KLVKindPaddle) && object->GetCollisionShape();
}

// --- Type -------------------------------------------------------------------

KLVEntityFlamerType::KLVEntityFlamerType()
    : KLVEntityFiringWeaponType({"ReloadSound", "FireSound", "ExtinguishSound"})
{
}

// Released here, while the frame list, alpha maps and sound entries are still alive as members.
KLVEntityFlamerType::~KLVEntityFlamerType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityFlamerType::CreateInstance() { return std::make_unique<KLVEntityFlamer>(this); }

bool KLVEntityFlamerType::IsA(uint32_t code) const { return code == KLVKindFlamer || KLVEntityWeaponType::IsA(code); }

bool KLVEntityFlamerType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        for (int32_t s = 0; s < 2; ++s) {
            // Set 0 is loaded flipped. A weapon on side 1 draws from set 1, the others from set 0;
            // within a set, index 0 is the tank and 1 the nozzle.
            const int flags = s == 0 ? ZQImageFlag_Flip : 0;
            LoadHalf(s, 0, tankImage, tankAlpha, flags);
            LoadHalf(s, 1, nozzleImage, nozzleAlpha, flags);
        }
        // A list that is already open is kept, so a forced load does not overwrite the pointer to
        // it.
        if (!flames)
            flames = OpenFrames(flameImage, flameAlphaName, 0, &flameAlphas);
        OpenSounds(soundNames.data(), sounds.data(), SoundCount());
    });
}

bool KLVEntityFlamerType::FreeResources()
{
    return FreeLoaded([this] {
        FreeHalves();
        ReleaseFrames(flames, &flameAlphas);
        ReleaseSounds(sounds.data(), SoundCount());
    });
}

std::unique_ptr<ZQEntityBaseType> KLVEntityFlamerPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto t = std::make_unique<KLVEntityFlamerType>();
    if (!t->ReadFiringKeys(definition))
        return nullptr;
    // A missing key leaves the field at its default.
    auto text = [&](const char* key, std::string* out) {
        if (definition.FindKey(key))
            definition.ReadString(out);
    };
    text("image", &t->nozzleImage);
    text("alphaimage", &t->nozzleAlpha);
    text("tankimage", &t->tankImage);
    text("tankalphaimage", &t->tankAlpha);
    text("burstimage", &t->flameImage);
    text("burstalphaimage", &t->flameAlphaName);
    if (definition.FindKey("framerate"))
        definition.ReadFloats(&t->framerate, 1);
    if (definition.FindKey("burstframerate"))
        definition.ReadFloats(&t->flameFramerate, 1);
    if (definition.FindKey("LoopFrameRange"))
        definition.ReadFloats(t->loopRange, 2);
    if (definition.FindKey("FireFrameRange"))
        definition.ReadFloats(t->fireRange, 2);
    // Animate divides by the length of a range and turns the running position into a frame index,
    // so a NaN or a backward range has to be stopped here. A null result refuses the whole
    // definition.
    if (!std::isfinite(t->framerate) || !std::isfinite(t->flameFramerate) || !ValidFrameRange(t->loopRange) ||
        !ValidFrameRange(t->fireRange)) {
        LogMessage("Flamer %s: a frame rate or frame range is not usable", t->nozzleImage.c_str());
        return nullptr;
    }
    return t;
}

// --- Flamer -------------------------------------------------------------------

KLVEntityFlamer::KLVEntityFlamer(KLVEntityFlamerType* flamerType)
    : KLVEntityFiringWeapon(flamerType, &PowerUpMeters::flamer)
{
}

KLVEntityFlamer::~KLVEntityFlamer() = default;

void KLVEntityFlamer::Attach(KLVEntityPaddleBase* carrier)
{
    KLVEntityFiringWeapon::Attach(carrier);
    drawY = side == 1 ? 420.0f : 60.0f;
}

void KLVEntityFlamer::Detach()
{
    // A weapon that is flying off has already been detached; a second call must not replay the
    // sound.
    if (weaponState == KLVWeaponState_FlyingOff)
        return;
    StopVoice(voices[1]);
    PlaySound(2);
    Invalidate();
    burning.clear();
    KLVEntityWeapon::Detach();
}

// Wraps framePos into the range, both ends included, and shows that frame. With the range 4 to 9
// the length is 6, so a position of 10.5 becomes fmod(6.5, 6) + 4 = 4.5.
void KLVEntityFlamer::Animate(float t, const float range[2])
{
    // The range's length is at least 1, so the remainder is always defined.
    framePos = std::fmod(framePos - range[0], range[1] - range[0] + 1.0f) + range[0];
    const ZQImageListEntry* nozzles = FlamerType()->halves[side == 1 ? 1 : 0][1];
    int32_t f = KLVPixel(framePos);
    // The definition's range may reach past the pictures that were loaded.
    if (nozzles)
        f = std::min(f, nozzles->count - 1);
    if (f != frame) {
        // Marked once with the old frame and once with the new, so that the areas of both pictures
        // are redrawn.
        Invalidate();
        frame = f;
        Invalidate();
    }
    (void)t;
}

bool KLVEntityFlamer::Think(float t)
{
    ZQEntityBase::Think(t);
    KLVEntityFlamerType* ft = FlamerType();
    // Flames move in all states, so those already in the air finish their flight after fire is
    // released or the weapon is dropped.
    MoveFlames(t);
    if (weaponState == KLVWeaponState_FlyingOff) {
        // The object stays on the layer until its last flame is spent, since it is what moves and
        // draws them.
        if (FlownOff() && flames.empty() && layer)
            layer->RemoveObject(this, true);
    } else if (weaponState != KLVWeaponState_SlidingIn) {
        const bool fire = FireHeld();
        if (!fire) {
            if (weaponState == KLVWeaponState_Firing) {
                Invalidate();
                StopVoice(voices[1]);
                PlaySound(2);
                framePos = ft->loopRange[0];
                frame = KLVPixel(framePos);
            }
            weaponState = KLVWeaponState_Mounted;
        } else if (weaponState == KLVWeaponState_Firing) {
            // For a network-driven owner the time is not counted here, and the weapon is not
            // dropped from here either.
            if (!OwnerNetworkDriven()) {
                timer -= t;
                if (timer <= 0.0f && paddle)
                    paddle->DropWeapon();
            }
        } else {
            weaponState = KLVWeaponState_Firing;
            PlaySound(1);
            framePos = ft->fireRange[0];
            frame = KLVPixel(framePos);
        }
        // The rate is in frames per second and t in milliseconds: 50 ms at a rate of 20 advance
        // one frame.
        framePos += t / 1000.0f * ft->framerate;
        // The state is read again because dropping the weapon above can change it.
        if (weaponState == KLVWeaponState_Firing) {
            Animate(t, ft->fireRange);
            PanVoice(voices[1]);
            // At most one flame leaves per step. With 10 ms steps the wait runs 20, 10, 0 and the
            // next flame comes on the third step, 30 ms after the last.
            if (emitTime > 0.0f) {
                emitTime -= t;
            } else {
                EmitFlame();
                emitTime = 20.0f;
            }
            BurnBricks(t);
        } else if (weaponState == KLVWeaponState_Mounted) {
            Animate(t, ft->loopRange);
        }
    }
    if (game && !OwnerNetworkDriven())
        ShowTimer();
    WeaponStep(t);
    return true;
}

void KLVEntityFlamer::EmitFlame()
{
    KLVFlameParticle flame;
    flame.x = x + kHalfOffset;
    flame.y = side == 1 ? 405.0f : 75.0f;
    flame.vx = RandomFloat(0.05f);
    // The speed is at least 0.5 pixels per ms, so the 165 pixels from the nozzle to the middle
    // line take 330 ms at the most.
    const float v = std::fabs(RandomFloat(0.1f)) + 0.5f;
    flame.vy = side == 1 ? -v : v;
    if (spareFlames.empty()) {
        flames.push_back(flame);
    } else {
        // The spare node is overwritten and then moved across, which needs no allocation.
        spareFlames.front() = flame;
        flames.splice(flames.end(), spareFlames, spareFlames.begin());
    }
}

void KLVEntityFlamer::MoveFlames(float t)
{
    KLVEntityFlamerType* ft = FlamerType();
    ft->LoadResources(false);
    const ZQImageListEntry* list = ft->flames;
    const int32_t n = list ? list->count : 0;
    const int32_t hw = list ? list->widths[0] / 2 + 1 : 0, hh = list ? list->heights[0] / 2 + 1 : 0;
    // The box starts inside out, so with no flames it stays empty and Invalidate skips it.
    flameLeft = 640, flameRight = 0, flameTop = 480, flameBottom = 0;
    // Taken before the loop, so that the step which retires the last flame still marks the box.
    const bool any = !flames.empty();
    for (auto it = flames.begin(); it != flames.end();) {
        KLVFlameParticle& flame = *it;
        flame.x += flame.vx * t;
        flame.y += flame.vy * t;
        const int32_t fx = KLVPixel(flame.x), fy = KLVPixel(flame.y);
        flameLeft = std::min(flameLeft, fx - hw);
        flameRight = std::max(flameRight, fx + hw);
        flameTop = std::min(flameTop, fy - hh);
        flameBottom = std::max(flameBottom, fy + hh);
        if (side == 1 ? flame.y < 240.0f : flame.y > 240.0f) {
            // The iterator moves on before the splice, because the spliced node then belongs to
            // the spare list.
            auto spent = it++;
            spareFlames.splice(spareFlames.end(), flames, spent);
            continue;
        }
        // A flame plays its frames once and stays on the last.
        if (flame.framePos < float(n - 1))
            flame.framePos += ft->flameFramerate * t / 1000.0f;
        flame.framePos = std::min(flame.framePos, float(std::max(n - 1, 0)));
        flame.frame = KLVPixel(flame.framePos);
        ++it;
    }
    if (any)
        Invalidate();
}

// Ages the records, lets the flames touch bricks, then forgets the bricks left alone for too long.
// It runs only while firing, so the ages and burn times stand still when fire is released.
void KLVEntityFlamer::BurnBricks(float t)
{
    for (KLVBurnRecord& record : burning) {
        record.touched = 0;
        record.sinceTouched += t;
    }
    const ZQImageListEntry* list = FlamerType()->flames;
    if (list && layer) {
        for (const KLVFlameParticle& flame : flames) {
            const int32_t f = std::clamp(flame.frame, 0, list->count - 1);
            const int32_t fx = KLVPixel(flame.x), fy = KLVPixel(flame.y);
            // The box is drawn in by 10 pixels on all sides, so the rim of the picture does not
            // burn. A 64 by 64 frame at (300, 200) covers 278 to 322 across and 178 to 222 down; a
            // frame 20 pixels wide or less covers nothing.
            const ZQRect box{fx - list->widths[f] / 2 + 10, fx + list->widths[f] / 2 - 10,
                             fy - list->heights[f] / 2 + 10, fy + list->heights[f] / 2 - 10};
            if (box.right <= box.left || box.bottom <= box.top)
                continue;
            layer->ForEachObject([&](KLVEntityBoardObject* object) {
                // The kind has to be tested before the cast to a brick.
                if (object->HasFlag(KLVObjectFlag::Removed) || !object->IsA(KLVKindBrick) ||
                    static_cast<KLVEntityBrickBase*>(object)->unbreakable || !object->HasCollisionShape())
                    return;
                ZQRect bounds = object->GetBounds();
                // A brick without a picture burns where its shape is.
                if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) {
                    const KLVCollisionBase* shape = object->GetCollisionShape();
                    bounds = ZQRect{KLVPixel(shape->left), KLVPixel(shape->right), KLVPixel(shape->top),
                                    KLVPixel(shape->bottom)};
                }
                if (bounds.right < box.left || bounds.left > box.right || bounds.bottom < box.top ||
                    bounds.top > box.bottom)
                    return;
                auto* brick = static_cast<KLVEntityBrickBase*>(object);
                // Records hold the brick's address and id, only compared: a
                // brick deleted meanwhile is never read through them.
                auto record = std::find_if(burning.begin(), burning.end(), [&](const KLVBurnRecord& r) {
                    return r.brick.object == object && r.brick.id == object->id;
                });
                // The first touch only opens a record. Burning starts with the next flame or step
                // that reaches the brick.
                if (record == burning.end()) {
                    KLVBurnRecord fresh;
                    fresh.brick.Set(object);
                    burning.push_back(fresh);
                    return;
                }
                record->sinceTouched = 0.0f;
                // Several flames on one brick count once per step, so burn time follows the clock
                // and not the number of flames.
                if (!record->touched) {
                    record->burnTime += t;
                    // The glow rises by 112 a second, to about 90 when the first hit falls due at
                    // 800 ms.
                    brick->glow = std::min(brick->glow + t / 1000.0f * 112.0f, 255.0f);
                    brick->Invalidate();
                }
                // With 20 ms steps the hit comes on the 40th burning step, and any time beyond 800
                // ms is dropped. For a network-driven owner the brick glows here but takes no hit.
                if (record->burnTime >= kBurnPerHit && !OwnerNetworkDriven()) {
                    brick->OnCollide(this, nullptr);
                    record->burnTime = 0.0f;
                }
                record->touched = 1;
            });
        }
    }
    // A brick missed for more than 200 ms loses its partial burn time.
    std::erase_if(burning, [](const KLVBurnRecord& record) { return record.sinceTouched > kBurnForgotten; });
}

void KLVEntityFlamer::DrawFlames(ZQScreen2D* screen)
{
    KLVEntityFlamerType* ft = FlamerType();
    if (!ft->flames)
        ft->LoadResources(false);
    if (!ft->flames)
        return;
    for (const KLVFlameParticle& flame : flames)
        DrawFrame(screen, ft, ft->flames, ft->flameAlphas, flame.frame, KLVPixel(flame.x), KLVPixel(flame.y), true);
}

bool KLVEntityFlamer::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    // Flames are drawn before the base class draws the weapon.
    if (screen && (pass & 2))
        DrawFlames(screen);
    return KLVEntityWeapon::DrawOn(screen, pass);
}

void KLVEntityFlamer::Invalidate()
{
    FlamerType()->LoadResources(false);
    ZQScreen2D* screen = DirtyScreen();
    if (screen && flameRight - flameLeft > 0 && flameBottom - flameTop > 0) {
        const ZQRect rect{flameLeft, flameRight, flameTop, flameBottom};
        screen->AddDirtyRect(&rect, false);
    }
    KLVEntityWeapon::Invalidate();
}

// Adds half the hit points of each target that overlaps a column 60 pixels wide in the weapon's
// own half of the board. For atX 300 the column runs from 330 to 390, and a target with 3 hit
// points adds 1.5.
float KLVEntityFlamer::EstimateHits(float atX, const std::vector<BoardGridEntry>* cells) const
{
    if (!cells)
        return 0.0f;
    const int32_t px = KLVPixel(atX);
    const float left = float(px + 30), right = float(px + 90);
    const float top = side == 1 ? 240.0f : 0.0f, bottom = side == 1 ? 480.0f : 240.0f;
    float total = 0.0f;
    for (const BoardGridEntry& entry : *cells) {
        KLVEntityBoardObject* object = entry.object;
        if (!IsWeaponTarget(object))
            continue;
        const KLVCollisionBase* shape = object->GetCollisionShape();
        bool counted = false;
        if (shape->kind == KLVCollisionBase::kRect) {
            counted = left <= shape->right && shape->left <= right && top <= shape->bottom && bottom >= shape->top;
        } else if (shape->kind == KLVCollisionBase::kCircle) {
            // A circle is tested by its bounding square, which is enough for an estimate. Shapes
            // of other kinds are not counted.
            const float r = static_cast<const KLVCollisionCircle*>(shape)->radius;
            counted = shape->centreX + r >= left && right >= shape->centreX - r && shape->centreY + r >= top &&
                      bottom >= shape->centreY - r;
        }
        if (counted)
            total += object->GetHitPoints() / 2.0f;
    }
    return total;
}
