/*
 * Carries a power-up from its definition to its effect. The prototype reads a definition into a
 * type holding the sounds, the flying state and the effect reference. A ball hit advances the
 * instance's state, and on reaching the flying state Launch throws it toward the side of the
 * ball's player. Think then flies it until a paddle touches it, and from there draws it into that
 * paddle, where Collect adds the score and ApplyEffect attaches a weapon or starts a match effect.
 * The attracted flag chooses between the two motions.
 */
#include "board/objects/KLVEntityPowerUp.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <strings.h>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityObjectState.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

// Effect class names of the match effects, in kind order; the weapons'
// names only pick their kind, the weapon itself comes from the reference.
const char* const kKindClassNames[KLVPowerUp_KindCount] = {
    "KLVGattling", "Fireball", "KLVFlamer", "KLVCatchBall", "Score2X",
    "Score5X",     "SplitBall", "SwapBall", "DestroyOppBall", "Lightning",
};

// Kept in the order of KLVPowerUpSound, because ReadPowerUpKeys uses one index for both the key
// and the sound name.
const char* const kSoundKeys[KLVPowerUpSound_Count] = {"SpawnSound", "FlySound", "CollectSound"};

void RequestQuit()
{
    if (ZQGame* game = ZQGame::GetSingleton())
        game->RequestQuit();
}

}  // namespace

uint32_t KLVPowerUpKindBit(int32_t kind)
{
    return kind >= 0 && kind < KLVPowerUp_KindCount ? 1u << uint32_t(kind) : 0u;
}

// With h = 20 the right limit is 619, so 650 comes back as 1238 - 650 = 588, and 5 on the left
// becomes 40 - 5 = 35. An overshoot wider than the space between the limits would still end
// outside them.
float KLVReflectArrival(float x, float h)
{
    if (x > 639.0f - h)
        return 2.0f * (639.0f - h) - x;
    if (x < h)
        return 2.0f * h - x;
    return x;
}

// --- Type -------------------------------------------------------------------

KLVEntityPowerUpType::~KLVEntityPowerUpType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityPowerUpType::CreateInstance()
{
    return std::make_unique<KLVEntityPowerUp>(this);
}

bool KLVEntityPowerUpType::IsA(uint32_t code) const
{
    return code == KLVKindPowerUp || KLVEntityBoardObjectType::IsA(code);
}

void KLVEntityPowerUpType::SetKindFromClassName(const std::string& className)
{
    // An unmatched name keeps this default: the kind reads as the minigun, but the zero bit tells
    // it apart from a real match, and IsWeapon tests for that.
    kind = KLVPowerUp_Minigun;
    kindBit = 0;
    for (int32_t k = 0; k < KLVPowerUp_KindCount; ++k)
        if (strcasecmp(className.c_str(), kKindClassNames[k]) == 0) {
            kind = k;
            kindBit = KLVPowerUpKindBit(k);
            return;
        }
}

bool KLVEntityPowerUpType::IsWeapon() const
{
    return kindBit == 0 || kind == KLVPowerUp_Minigun || kind == KLVPowerUp_Flamer || kind == KLVPowerUp_CatchBall;
}

void KLVEntityPowerUpType::ReadPowerUpKeys(ZQDefinitionText& definition)
{
    // The definition counts states from 1 and the code from 0, so 3 is stored as 2. A value of 0
    // or less is clamped to the first state, and a missing key leaves the default.
    int32_t state = 1;
    if (definition.FindKey("FlyingState") && definition.ReadInts(&state, 1))
        flyingState = std::max(state - 1, 0);
    for (int32_t i = 0; i < KLVPowerUpSound_Count; ++i)
        if (definition.FindKey(kSoundKeys[i]))
            definition.ReadString(&soundNames[i]);
    if (definition.FindKey("PowerUpEnt"))
        definition.ReadTypeRef(&effectRef);
    // Must follow the reading of the reference, as the kind is derived from its class name.
    SetKindFromClassName(effectRef.className);
}

bool KLVEntityPowerUpType::LoadResources(bool force)
{
    // Sounds that are already open are skipped, so a repeated load does not open an entry twice
    // over the same pointer.
    return LoadOnce(force, [this] {
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            for (int32_t i = 0; i < KLVPowerUpSound_Count; ++i)
                if (!sounds[i] && !soundNames[i].empty())
                    sounds[i] = cache->OpenSound(soundNames[i]);
    });
}

bool KLVEntityPowerUpType::FreeResources()
{
    return FreeLoaded([this] {
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            for (auto& sound : sounds)
                if (sound)
                    cache->ReleaseSound(sound);
        // The pointers are cleared even when there is no cache to release them to, so a later load
        // opens them again instead of using stale entries.
        for (auto& sound : sounds)
            sound = nullptr;
    });
}

std::unique_ptr<ZQEntityBaseType> KLVEntityPowerUpPrototype::CreateType(ZQDefinitionText& definition) const
{
    auto powerUpType = std::make_unique<KLVEntityPowerUpType>();
    if (!powerUpType->ReadObjectKeys(definition))
        return nullptr;
    powerUpType->ReadPowerUpKeys(definition);
    // Rejects a flying state beyond the list: index 2 with two states fails, since 2 >= 2. The
    // floor of 1 lets a type without any states pass with index 0. The log adds 1 to show the
    // definition's own numbering.
    if (size_t(powerUpType->flyingState) >= std::max<size_t>(powerUpType->stateRefs.size(), 1)) {
        LogMessage("Power-up: flying state %d of %zu states", powerUpType->flyingState + 1,
                   powerUpType->stateRefs.size());
        return nullptr;
    }
    return powerUpType;
}

// --- Instance ---------------------------------------------------------------

KLVEntityPowerUp::KLVEntityPowerUp(KLVEntityPowerUpType* powerUpType) : KLVEntityBoardObject(powerUpType)
{
    flags |= KLVObjectFlag::Solid | KLVObjectFlag::Bouncy;
}

// Ends just the fly voice. The collect sound is started right before the object leaves its layer,
// so ending that voice here could cut it short.
KLVEntityPowerUp::~KLVEntityPowerUp()
{
    if (ZQSoundManager* sound = ZQSoundManager::GetSingleton())
        if (voices[KLVPowerUpSound_Fly] != -1)
            sound->DestroyVoice(voices[KLVPowerUpSound_Fly]);
}

KLVEntityPaddleBase* KLVEntityPowerUp::Attractor() const
{
    if (!attracted || !game || attractorColour < 0)
        return nullptr;
    KLVPlayer* player = game->PlayerOf(uint32_t(attractorColour));
    KLVEntityPaddleBase* paddle = player ? player->paddle.get() : nullptr;
    return paddle && paddle->layer == layer ? paddle : nullptr;
}

void KLVEntityPowerUp::PlaySound(int32_t index)
{
    if (!game || !game->soundOn || index < 0 || index >= KLVPowerUpSound_Count)
        return;
    ZQSoundManager* sound = ZQSoundManager::GetSingleton();
    // A voice that is still playing is left to run, so repeated calls do not stack the same sound.
    if (voices[index] != -1 && sound && sound->IsVoicePlaying(voices[index]))
        return;
    PowerUpType()->LoadResources(false);
    voices[index] = PlaySoundEffect(PowerUpType()->sounds[index], x, 1.0f, 1.0f, index == KLVPowerUpSound_Fly);
}

void KLVEntityPowerUp::StopFlySound()
{
    if (voices[KLVPowerUpSound_Fly] == -1)
        return;
    if (ZQSoundManager* sound = ZQSoundManager::GetSingleton())
        sound->DestroyVoice(voices[KLVPowerUpSound_Fly]);
    voices[KLVPowerUpSound_Fly] = -1;
}

// Throws the power-up away from its goal line first and lets the pull bring it back. At 0.1 px per
// ms against 0.0002 it rises 25 px and is back at its starting height after 1000 ms. The predicted
// arrival is worked out here once, from the starting values.
void KLVEntityPowerUp::Launch(bool towardBottom)
{
    SetState(PowerUpType()->flyingState, true);
    PlaySound(KLVPowerUpSound_Fly);
    vx = RandomFloat(0.15f);
    float d;
    if (towardBottom) {
        vy = -kLaunchSpeed;
        ay = kFlightPull;
        // From y = 240 toward the bottom, d is 200 and the root is sqrt(0.01 + 0.08) = 0.3, giving
        // (0.1 + 0.3) / 0.0002 = 2000 ms.
        d = kBottomGoalLine - y;
    } else {
        vy = kLaunchSpeed;
        ay = -kFlightPull;
        d = y - kTopGoalLine;
    }
    // The later root of reaching the line. One that starts on or beyond its
    // line has arrived already.
    timeToArrival = d > 0.0f ? (kLaunchSpeed + std::sqrt(kLaunchSpeed * kLaunchSpeed + 2.0f * kFlightPull * d)) /
                                   kFlightPull
                             : 0.0f;
    arrivalX = x + vx * timeToArrival;
    const ZQRect bounds = GetBounds();
    // Folds the prediction back as the side walls in ThinkFlying will, using half the object's
    // width.
    arrivalX = KLVReflectArrival(arrivalX, float((bounds.right - bounds.left) >> 1));
    launched = 1;
}

// Moves the object only in its flying state. When the attracting paddle is gone, this step makes
// no move and the next one resumes the flight with the velocity kept from before.
bool KLVEntityPowerUp::Think(float elapsedMs)
{
    if (stateIndex == PowerUpType()->flyingState) {
        if (attracted) {
            if (KLVEntityPaddleBase* paddle = Attractor())
                ThinkAttracted(elapsedMs, paddle);
            else
                attracted = 0;  // its paddle left: fly on
        } else {
            ThinkFlying(elapsedMs);
        }
    }
    KLVEntityBoardObject::Think(elapsedMs);
    return true;
}

// Speeds up toward the paddle's centre and collects when a step ends farther from it than it
// began. From 3 px away, a step of 8 lands 5 px beyond and collects, while a step of 5 lands 2 px
// beyond and the pull continues.
void KLVEntityPowerUp::ThinkAttracted(float t, KLVEntityPaddleBase* paddle)
{
    const float dx = paddle->x - x, dy = paddle->y - y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float ux = dist > 0.0f ? dx / dist : 0.0f, uy = dist > 0.0f ? dy / dist : 0.0f;
    attractSpeed += 0.002f * t;
    Invalidate();
    PlaceAt(x + attractSpeed * ux * t, y + attractSpeed * uy * t);
    if (state) {
        // Shrinks the picture over the last 40 px, to a quarter at 10 px. Taking the minimum with
        // the current scale keeps it from growing again if the paddle moves away.
        const float f = std::min(dist, 40.0f) / 40.0f;
        state->scaleX = std::min(state->scaleX, f);
        state->scaleY = std::min(state->scaleY, f);
    }
    Invalidate();
    const float nx = paddle->x - x, ny = paddle->y - y;
    if (nx * nx + ny * ny <= dist * dist)
        return;
    const uint32_t colour = paddle->colour;
    // Sound, effect and removal are guarded separately, so an exception in one is logged and
    // requests a quit, but the steps after it still run.
    try {
        PlaySound(KLVPowerUpSound_Collect);
    } catch (const std::exception&) {
        LogMessage("Powerup Think - Playing Collect Sound (%.2f, %.2f, %.2f)\n", nx, ny, dist);
        RequestQuit();
    }
    try {
        if (paddle->IsA(KLVKindPaddle))
            Collect(colour);
    } catch (const std::exception&) {
        LogMessage("Powerup Think - Instantiating (%.2f, %.2f, %.2f, %d)\n", nx, ny, dist, int(colour));
        RequestQuit();
    }
    try {
        attracted = 0;
        if (layer)
            layer->RemoveObject(this, true);
    } catch (const std::exception&) {
        LogMessage("Powerup Think - Removing Powerup (%.2f, %.2f, %.2f)\n", nx, ny, dist);
        RequestQuit();
    }
}

void KLVEntityPowerUp::ThinkFlying(float t)
{
    Invalidate();
    // The position moves with the old velocity before the pull changes it.
    PlaceAt(x + vx * t, y + vy * t);
    vy += ay * t;
    if (timeToArrival > 0.0f)
        timeToArrival = std::max(timeToArrival - t, 0.0f);
    Invalidate();
    const ZQRect bounds = GetBounds();
    // Sets the sign of vx instead of flipping it, so an object still overlapping the wall on the
    // next step keeps heading inward.
    if (bounds.right >= 639)
        vx = -std::fabs(vx);
    else if (bounds.left < 1)
        vx = std::fabs(vx);
    for (uint32_t c = 0; c < 2 && game; ++c) {
        KLVPlayer* player = game->PlayerOf(c);
        KLVEntityPaddleBase* paddle = player ? player->paddle.get() : nullptr;
        KLVCollisionBase* shape = paddle && paddle->layer == layer ? paddle->GetCollisionShape() : nullptr;
        if (!shape)
            continue;
        const float dx = shape->centreX - x, dy = shape->centreY - y;
        const float dist = std::sqrt(dx * dx + dy * dy);
        // Tests a point 20 px from the object toward the shape's centre, so contact starts before
        // the object's own centre is inside. With the shape straight below and its top at 432, y =
        // 410 probes 430 and misses, while y = 413 probes 433 and hits.
        const float px = dist > 0.0f ? x + 20.0f * dx / dist : x, py = dist > 0.0f ? y + 20.0f * dy / dist : y;
        if (shape->left < px && px < shape->right && shape->top < py && py < shape->bottom) {
            StopFlySound();
            attracted = 1;
            attractorColour = int32_t(paddle->colour);
            attractSpeed = 0.2f;
            break;
        }
    }
    // Gone past a goal line uncollected: 80 px beyond the bottom one or 60 px beyond the top one.
    // An attracted object is exempt.
    if (!attracted && (y > 520.0f || y < -20.0f)) {
        StopFlySound();
        if (layer)
            layer->RemoveObject(this, true);
    }
    launched = 1;
}

void KLVEntityPowerUp::Collect(uint32_t c)
{
    KLVPlayer* player = game ? game->PlayerOf(c) : nullptr;
    if (!player || player->HasNetworkControl())
        return;
    // Worth 20 points, 40 with the double meter running, 100 with the quintuple one and 200 with
    // both. A player under network control has already returned above, without score or effect.
    uint32_t points = 20;
    if (game->meters[c].score2x > 0.0f)
        points = 40;
    if (game->meters[c].score5x > 0.0f)
        points *= 5;
    ColourTally& tally = game->TallyFor(player, c);
    tally.score += points;
    tally.brickPoints += points;
    KLVEntityPaddleBase* paddle = player->paddle.get();
    game->AddScorePopup(paddle ? paddle->x : x, paddle ? paddle->y : y, c, 20);
    if (PowerUpType()->effectRef.className.empty()) {
        LogMessage("Attempted to Instantiate Unknown Powerup (%d)", int(Kind()));
        return;
    }
    ApplyEffect(c);
}

// Relies on Collect having found a player, and therefore a game. Weapons return early, so the
// switch sees just the match effects.
void KLVEntityPowerUp::ApplyEffect(uint32_t c)
{
    const KLVEntityPowerUpType* powerUpType = PowerUpType();
    if (powerUpType->IsWeapon()) {
        KLVPlayer* player = game->PlayerOf(c);
        if (c < 2 && player && player->paddle && !player->paddle->AttachWeapon(powerUpType->effectRef))
            LogMessage("Power-up weapon %s,%s is not available", powerUpType->effectRef.className.c_str(),
                       powerUpType->effectRef.typeName.c_str());
        return;
    }
    switch (powerUpType->kind) {
    case KLVPowerUp_Fireball: game->StartFireball(c); break;
    case KLVPowerUp_DoubleScore: game->StartDoubleScore(c); break;
    case KLVPowerUp_QuintupleScore: game->StartQuintupleScore(c); break;
    case KLVPowerUp_SplitBall: game->SplitBalls(c); break;
    case KLVPowerUp_SwapBall: game->SwapBalls(c); break;
    case KLVPowerUp_DestroyOpponentBalls: game->DestroyOpponentBalls(c); break;
    case KLVPowerUp_Lightning: game->StrikeLightning(c); break;
    default: break;
    }
}

void KLVEntityPowerUp::OnCollide(KLVEntityBoardObject* mover, KLVContact*)
{
    if (!mover)
        return;
    if (ZQLobby::HasRoom())
        ZQLobby::Log("*** Power Up Hit (Brick ID: %d, Ball ID: %d)", id, mover->id);
    if (!mover->IsA(KLVKindBall))
        return;
    // Advance first, then test: the hit that brings the object into the flying state is the one
    // that launches it, and the launched flag stops later hits from doing so again.
    AdvanceState();
    if (!launched && stateIndex == PowerUpType()->flyingState && game) {
        const uint32_t colour = static_cast<KLVEntityBallBase*>(mover)->colour;
        KLVPlayer* player = game->PlayerOf(colour);
        Launch(player && player->side == 1);
    }
}
