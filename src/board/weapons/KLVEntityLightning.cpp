/*
 * Runs a lightning strike from the pick of bricks to the last hit. Strike fills the target list
 * with random breakable bricks and staggered delays, and Think counts the delays down, draws two
 * bolts per brick on the way and then shatters it. The colour set by Strike picks the player whose
 * paddle is the bolts' origin and is the colour of their lines. Once the list is empty, Think
 * takes the object off its layer, so Strike has to come before the first Think.
 */
#include "board/weapons/KLVEntityLightning.h"

#include <vector>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/effects/EffectsLayer.h"
#include "board/objects/KLVEntityBrickBase.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "board/weapons/KLVJaggedBolt.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/sound/ZQSoundManager.h"

namespace {

// Read in the same order as soundNames, so key i fills slot i.
const char* const kSoundKeys[KLVEntityLightningType::kSoundCount] = {"ThunderSound1", "ThunderSound2",
                                                                      "ThunderSound3"};
const KLVBoltShape kLightningBolt{50.0f, 10.0f, 20.0f, true};

// The tests run left to right: the cast to a brick is valid only once IsA has confirmed the kind.
bool Strikable(KLVEntityBoardObject* object)
{
    return object && !object->HasFlag(KLVObjectFlag::Removed) && object->IsA(KLVKindBrick) &&
           !static_cast<KLVEntityBrickBase*>(object)->unbreakable && object->HasCollisionShape();
}

}  // namespace

// --- Type -------------------------------------------------------------------

KLVEntityLightningType::~KLVEntityLightningType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityLightningType::CreateInstance()
{
    return std::make_unique<KLVEntityLightning>(this);
}

bool KLVEntityLightningType::IsA(uint32_t code) const
{
    return code == KLVKindLightning || KLVEntityBoardObjectType::IsA(code);
}

bool KLVEntityLightningType::LoadResources(bool force)
{
    return LoadOnce(force, [this] { OpenSounds(soundNames, sounds, kSoundCount); });
}

bool KLVEntityLightningType::FreeResources()
{
    return FreeLoaded([this] { ReleaseSounds(sounds, kSoundCount); });
}

// The sound keys are optional: a missing one leaves its name empty, and OpenSounds then skips that
// slot. Only a failure of the common object keys gives no type.
std::unique_ptr<ZQEntityBaseType> KLVEntityLightningPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto t = std::make_unique<KLVEntityLightningType>();
    if (!t->ReadObjectKeys(definition))
        return nullptr;
    for (int32_t i = 0; i < KLVEntityLightningType::kSoundCount; ++i)
        if (definition.FindKey(kSoundKeys[i]))
            definition.ReadString(&t->soundNames[i]);
    return t;
}

// --- Lightning ------------------------------------------------------------------

KLVEntityLightning::KLVEntityLightning(KLVEntityLightningType* lightningType) : KLVEntityBoardObject(lightningType)
{
}

KLVEntityLightning::~KLVEntityLightning() = default;

void KLVEntityLightning::AddTarget(KLVEntityBoardObject* brick, float delay)
{
    KLVLightningTarget target;
    target.delay = delay;
    target.brick.Set(brick);
    targets.push_back(target);
}

// Strikes 1 brick, 2 from 15 candidates on and 3 from 25 on, or all of them when the game has
// timed out. With 30 candidates the delays are 300, 350 and 400 ms. Without any candidate the
// thunder still sounds.
void KLVEntityLightning::Strike(uint32_t strikingColour)
{
    colour = strikingColour;
    BoardLayer* level = game ? game->layer : nullptr;
    std::vector<KLVEntityBoardObject*> bricks;
    if (level)
        for (KLVEntityBoardObject* object : level->Objects())
            if (Strikable(object))
                bricks.push_back(object);
    uint32_t n = uint32_t(bricks.size());
    if (n > 0) {
        const uint32_t k = game->timedOut ? n : n >= 25 ? 3 : n >= 15 ? 2 : 1;
        float delay = 300.0f;
        // n shrinks together with the vector, so the random index stays inside it; the erase keeps
        // a brick from being picked twice. k is fixed before the loop and isn't affected.
        for (uint32_t i = 0; i < k; ++i, delay += 50.0f, --n) {
            const uint32_t j = RandomInt(n);
            AddTarget(bricks[j], delay);
            bricks.erase(bricks.begin() + j);
        }
    }
    PlayThunder();
}

// Goes by the last name that is set, so names have to be filled from the first slot on for each
// roll to land on a named sound.
int32_t KLVEntityLightning::ThunderChoice() const
{
    const KLVEntityLightningType* t = LightningType();
    if (!t->soundNames[2].empty())
        return int32_t(RandomInt(3));
    if (!t->soundNames[1].empty())
        return int32_t(RandomInt(2));
    return 0;
}

void KLVEntityLightning::PlayThunder() { PlaySound(ThunderChoice()); }

void KLVEntityLightning::PlaySound(int32_t index)
{
    if (!game || !game->soundOn)
        return;
    KLVEntityLightningType* t = LightningType();
    t->LoadResources(false);
    if (index < 0 || index >= KLVEntityLightningType::kSoundCount)
        return;
    ZQSoundManager* manager = ZQSoundManager::GetSingleton();
    // A slot holds -1 until its first sound; one that is still playing is left to finish instead
    // of being doubled.
    if (voices[index] != -1 && manager && manager->IsVoicePlaying(voices[index]))
        return;
    voices[index] = PlaySoundEffect(t->sounds[index], x, 1.0f, 1.0f, false);
}

void KLVEntityLightning::DrawEffectsLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The watcher sees each stroke even when there is no effects layer to draw on.
    if (strokeWatcher)
        strokeWatcher(x1, y1, x2, y2);
    if (game && game->effects)
        game->effects->DrawLine(x1, y1, x2, y2, colour, 255);
}

void KLVEntityLightning::DrawBolt(const float from[2], const float to[2], int32_t thickness, float branchChance,
                                  float branchLength)
{
    if (!HasEffectsBuffer())
        return;
    DrawJaggedBolt(kLightningBolt, from, to, thickness, branchChance, branchLength,
                   [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { DrawEffectsLine(x1, y1, x2, y2); });
}

// Bolts are drawn from here into the effects layer, not from DrawOn. A striker without a paddle
// leaves the origin at (0, 0).
bool KLVEntityLightning::Think(float t)
{
    ZQEntityBase::Think(t);
    float origin[2] = {0.0f, 0.0f};
    KLVPlayer* striker = game ? game->PlayerOf(colour) : nullptr;
    if (striker && striker->paddle) {
        origin[0] = striker->paddle->x;
        // Side 0 starts its bolts 20 px below the paddle's centre, the other side 20 px above.
        origin[1] = striker->paddle->y + (striker->side == 0 ? 20.0f : -20.0f);
    }
    const bool remote = striker && striker->HasNetworkControl();
    for (auto it = targets.begin(); it != targets.end();) {
        // A brick that left the level before its turn is dropped, never read.
        KLVEntityBoardObject* brick = it->brick.Resolve(layer);
        if (!brick) {
            it = targets.erase(it);
            continue;
        }
        // The branch goes by the delay before this step and the bolt by the delay after it, so
        // each threshold fires once. From 300 in steps of 20 ms, the bolts come at 180 and 80 and
        // the hit at 0. A long step can skip a bolt: from 300 straight to 0 draws one, and the
        // next call shatters.
        const float d = it->delay;
        it->delay = d - t;
        const float at[2] = {brick->x, brick->y};
        if (d >= 200.0f) {
            if (it->delay < 200.0f)
                DrawBolt(origin, at, 4, 0.5f, 150.0f);
        } else if (d >= 100.0f) {
            if (it->delay < 100.0f)
                DrawBolt(origin, at, 4, 0.5f, 150.0f);
        } else if (it->delay <= 0.0f) {
            // For a striker under network control the target is only dropped; the brick isn't
            // shattered here.
            if (!remote && brick->IsA(KLVKindBrick))
                static_cast<KLVEntityBrickBase*>(brick)->Shatter(colour, 0);
            it = targets.erase(it);
            continue;
        }
        ++it;
    }
    // This also ends a strike that found no bricks, on its first Think.
    if (targets.empty() && layer)
        layer->RemoveObject(this, true);
    MotionStep(t);
    return true;
}

bool KLVEntityLightning::DrawOn(ZQScreen2D*, int32_t) { return HasEffectsBuffer(); }
