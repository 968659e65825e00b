/*
 * Wears bricks down stage by stage and pays out score, power-ups and sounds as they go. A ball or
 * weapon hit enters through OnCollide and moves one state on; a burning ball goes through Shatter,
 * which runs down the chain in one call; SetNetState jumps to the stage a peer reports. All three
 * work on the current state index, and a state without a collision shape means broken. Points must
 * be read before the state changes and break sounds played after it. The glow is separate: Think
 * fades it and DrawOn blends it over the brick.
 */
#include "board/objects/KLVEntityBrickBase.h"

#include <algorithm>
#include <cmath>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/model/KLVEntityObjectLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityObjectState.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/render/ZQSurfaceDesc.h"
#include "lobby/service/KLVGameRoom.h"

std::unique_ptr<ZQEntityBase> KLVEntityBrickBaseType::CreateInstance()
{
    return std::make_unique<KLVEntityBrickBase>(this);
}

bool KLVEntityBrickBaseType::IsA(uint32_t code) const
{
    return code == KLVKindBrick || KLVEntityBoardObjectType::IsA(code);
}

std::unique_ptr<ZQEntityBaseType> KLVEntityBrickBasePrototype::CreateType(ZQDefinitionText& definition) const
{
    auto brickType = std::make_unique<KLVEntityBrickBaseType>();
    if (!brickType->ReadObjectKeys(definition))
        return nullptr;
    // An index above 7 would not survive the 3-bit mask: 8 & 7 is 0, so the peer would read a
    // ninth state as the first.
    if (brickType->stateRefs.size() > KLVEntityBrickBaseType::kMaxBrickStates) {
        LogMessage("Brick: %zu states, at most %zu fit the network state", brickType->stateRefs.size(),
                   KLVEntityBrickBaseType::kMaxBrickStates);
        return nullptr;
    }
    if (definition.FindKey("hitpoints"))
        definition.ReadInts(&brickType->hitPointsValue, 1);
    if (definition.FindKey("destroypoints"))
        definition.ReadInts(&brickType->destroyPointsValue, 1);
    if (definition.FindKey("numhits"))
        definition.ReadInts(&brickType->numHits, 1);
    return brickType;
}

KLVEntityBrickBase::KLVEntityBrickBase(KLVEntityBrickBaseType* brickType) : KLVEntityBoardObject(brickType)
{
    flags |= KLVObjectFlag::Solid | KLVObjectFlag::Bouncy;
    hitsLeft = brickType->numHits;
    // Follow the chain while it moves forward through states with shapes.
    for (;;) {
        // Each pass must raise the index, so a chain that loops back ends the walk instead of
        // running forever. With 0 to 1 to 2 and no shape in 2, the walk ends broken and the brick
        // is breakable; if 1 leads back to 0, a shape remains and it is unbreakable.
        const int32_t before = stateIndex;
        if (!AdvanceState() || stateIndex <= before || !HasCollisionShape())
            break;
    }
    unbreakable = HasCollisionShape();
    // The walk above really changed the state, so the brick has to be put back to its first stage.
    SetState(0, false);
}

bool KLVEntityBrickBase::Think(float elapsedMs)
{
    if (glow > 0.0f) {
        // Fades 32 units a second whatever the frame rate: a 16 ms step takes off 0.512. The clamp
        // lets the last step land on exactly zero, which ends the repainting.
        glow = std::max(0.0f, glow - elapsedMs / 1000.0f * 32.0f);
        Invalidate();
    }
    return KLVEntityBoardObject::Think(elapsedMs);
}

void KLVEntityBrickBase::PlayHitSound(float atX)
{
    if (game && game->soundOn)
        PlaySoundEffect(GameSound(KLVSound_BrickHit), atX, 1.0f, 1.0f, false);
}

void KLVEntityBrickBase::PlayBreakSounds(float atX)
{
    if (!game || !game->soundOn)
        return;
    // Callers change the state first, so this is the sound of the stage just entered, not of the
    // one that was hit.
    if (state && state->StateType()->sound)
        PlaySoundEffect(state->StateType()->sound, atX, 1.0f, 1.0f, false);
    PlaySoundEffect(GameSound(KLVSound_BrickCrack), atX, 1.0f, 1.0f, false);
}

// The colour picks the bonus meters and the tally column, the owner picks the player who is
// credited. Both callers have already made sure that there is a game.
void KLVEntityBrickBase::Score(uint32_t colour, uint32_t owner, uint32_t points)
{
    if (points == 0 || colour > 1)
        return;
    // The bonuses multiply when both run: 10 points become 20, then 100.
    if (game->meters[colour].score2x > 0.0f)
        points *= 2;
    if (game->meters[colour].score5x > 0.0f)
        points *= 5;
    KLVPlayer* scorer = game->PlayerOf(owner);
    // A network-driven player's points are not added to the tally here, but the popup below still
    // shows them.
    if (scorer && !scorer->HasNetworkControl()) {
        ColourTally& tally = game->TallyFor(scorer, colour);
        tally.score += points;
        tally.brickPoints += points;
    }
    game->AddScorePopup(x, y, colour, points);
}

uint32_t KLVEntityBrickBase::WeaponColour(const KLVEntityBoardObject* weapon) const
{
    // A weapon shoots for the paddle that carries it.
    for (uint32_t colour = 0; colour < 2; ++colour) {
        KLVPlayer* player = game->PlayerOf(colour);
        if (player && player->paddle && player->paddle->weapon == weapon)
            return colour;
    }
    // A weapon that neither paddle carries counts for colour 0.
    return 0;
}

void KLVEntityBrickBase::OnCollide(KLVEntityBoardObject* mover, KLVContact* contact)
{
    if (!mover || !game)
        return;
    if (ZQLobby::HasRoom())
        ZQLobby::Log("*** Brick Hit (Brick ID: %d, Ball ID: %d)", id, mover->id);
    const bool isBall = mover->IsA(KLVKindBall);
    if (!isBall && !mover->IsA(KLVKindWeapon))
        return;
    const float atX = contact ? contact->pointX : x;
    // Read before AdvanceState, so that the hit pays for the stage it struck. The clamp matters
    // because converting a negative float to unsigned is undefined.
    uint32_t points = uint32_t(std::max(0.0f, GetHitPoints()));
    PlayHitSound(atX);
    auto* ball = isBall ? static_cast<KLVEntityBallBase*>(mover) : nullptr;
    // Shatter does its own scoring and drops, so this branch must return before the normal hit
    // adds them again.
    if (ball && ball->fireTime > 0.0f) {
        Shatter(ball->colour, 1);
        ball->flags |= KLVObjectFlag::HasHit;
        PlayBreakSounds(atX);
        return;
    }
    const int32_t before = stateIndex;
    // Has to be noted now, because AdvanceState replaces the state that the tip choice below asks
    // about.
    const bool hadNoLayers = state && state->layers.empty();
    AdvanceState();
    if (stateIndex != before)
        game->idleTime[0] = game->idleTime[1] = 0.0f;
    uint32_t colour, owner;
    if (ball) {
        colour = ball->colour;
        owner = ball->ownerColour;
        if (colour == 1) {
            // Tip 5 is for a hit that changed nothing, 4 for a brick whose struck state had no
            // layers to draw, 1 for an ordinary hit.
            const int32_t tip = stateIndex == before ? 5 : hadNoLayers ? 4 : 1;
            ShowTutorialTip(game->scene, tip);
        }
        ball->flags |= KLVObjectFlag::HasHit;
    } else {
        colour = owner = WeaponColour(mover);
        // A shot earns half, rounded down: 25 points become 12.
        points >>= 1;
    }
    if (IsBroken()) {
        const float rate = game->powerUpRate;
        // A ball draws against the full rate and, if that fails, once more against a fifth of it;
        // a weapon gets only the second draw. At a rate of 0.5 the limits are 0.5 and 0.1.
        const bool drop = (ball && std::fabs(RandomFloat(1.0f)) <= rate) || std::fabs(RandomFloat(1.0f)) <= rate * 0.2f;
        if (drop)
            game->SpawnPowerUp(this, colour);
        game->lastBrickColour = int32_t(colour);
    }
    Score(colour, owner, points);
    PlayBreakSounds(atX);
}

void KLVEntityBrickBase::Shatter(uint32_t colour, int32_t)
{
    // A lightning target that a ball, a shot or the peer's brick update
    // broke before its turn is gone already: striking its rubble scores
    // nothing, drops nothing and leaves the last brick to whoever broke it.
    // Otherwise the striker would score a brick twice, and after the level
    // end its own tally would move on past what it reported to the referee.
    if (!game || IsBroken())
        return;
    uint32_t points = 0;
    for (;;) {
        // Halved and cut to a whole number per stage, not on the total: stages of 25 and 10 give
        // 12 + 5 = 17.
        points += uint32_t(std::max(0.0f, GetHitPoints() * 0.5f));
        const int32_t before = stateIndex;
        AdvanceState();
        if (uint32_t(stateIndex) <= uint32_t(before) || IsBroken())
            break;
    }
    if (IsBroken() && !game->timedOut) {
        if (std::fabs(RandomFloat(1.0f)) <= game->powerUpRate * 0.4f)
            game->SpawnPowerUp(this, colour);
        game->lastBrickColour = int32_t(colour);
    }
    // After time has run out the brick still changes state, but it drops nothing and scores
    // nothing.
    if (game->timedOut)
        return;
    Score(colour, colour, points);
}

// The state index sits in bits 0 to 2 and netFlag starts at bit 3: index 5 with flag 1 gives 13.
uint32_t KLVEntityBrickBase::GetNetState() const { return (uint32_t(stateIndex) & 7) | (uint32_t(netFlag) << 3); }

void KLVEntityBrickBase::SetNetState(uint32_t bits)
{
    if (unbreakable)
        return;
    netFlag = 0;
    // Takes the further stage of the two sides: at local stage 2, bits of 13 give 5, while a late
    // report of 1 leaves 2. This method awards no points and drops nothing.
    const int32_t target = std::max(stateIndex, int32_t(bits & 7));
    // A brick never goes back, and never to a state it does not have.
    if (target == stateIndex || size_t(target) >= states.size())
        return;
    PlayHitSound(x);
    SetState(target, true);
    PlayBreakSounds(x);
    if (game)
        game->idleTime[0] = game->idleTime[1] = 0.0f;
}

bool KLVEntityBrickBase::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    KLVEntityBoardObject::DrawOn(screen, pass);
    if (pass == 1)
        DrawGlow(screen);
    return true;
}

void KLVEntityBrickBase::DrawGlow(ZQScreen2D* screen)
{
    if (!screen || !state || !state->shape || glow <= 0.0f || !game)
        return;
    KLVEntityObjectLayer* imageLayer = state->FindImageLayer();
    const ZQRawImage* mask = imageLayer ? imageLayer->GetCurrentImage() : nullptr;
    // The blend below reads one byte per mask pixel as its strength, so only 8-bit images will do.
    if (!mask || mask->BitsPerPixel() != 8)
        return;
    const int32_t w = mask->Width(), h = mask->Height();
    // The position is the brick's centre: a 40 pixel wide image at x 100 starts at 80.
    const int32_t x0 = KLVPixel(x) - w / 2, y0 = KLVPixel(y) - h / 2;
    const int32_t g = KLVPixel(glow);
    const ZQColour entry = GamePaletteEntry(std::min(g, 255));
    // The glow level acts twice, as palette index up to 255 and as brightness up to 200. At level
    // 100 a red of 255 is scaled to 99.
    const uint32_t s = uint32_t(std::min(g, 200));
    ZQSurfaceDesc surface;
    // From here on every path must reach Unlock, so the early returns all come before the lock.
    if (!screen->Lock(&surface))
        return;
    const ZQPixelFormat& format = screen->GetPixelFormat();
    const uint32_t colour = format.PackColour(uint8_t((entry.red * s) >> 8), uint8_t((entry.green * s) >> 8),
                                              uint8_t((entry.blue * s) >> 8));
    const int32_t xEnd = std::min({x0 + w, 639, surface.width}), yEnd = std::min({y0 + h, 479, surface.height});
    const uint32_t masks[3] = {uint32_t(format.redMask), uint32_t(format.greenMask), uint32_t(format.blueMask)};
    for (int32_t py = std::max(0, y0); py < yEnd; ++py) {
        auto* row = reinterpret_cast<uint16_t*>(surface.pixels + size_t(py) * size_t(surface.pitch));
        const uint8_t* maskRow = mask->Row(py - y0);
        // Starting at 0 for a brick that sticks out on the left keeps the mask in step: with x0 at
        // -5 the first mask column read is 5.
        for (int32_t px = std::max(0, x0); px < xEnd; ++px) {
            const uint32_t a = maskRow[px - x0];
            if (a == 0)
                continue;
            const uint32_t pixel = row[px];
            uint32_t out = 0;
            for (uint32_t m : masks) {
                const uint32_t screenChannel = pixel & m;
                // Channels are added in place, without shifting them down, and capped at their own
                // mask. With mask 31, screen 20, glow 15 and strength 128, the sum is capped at 31
                // and the result is 20 + 5 = 25.
                const uint32_t sum = std::min(m, screenChannel + (colour & m));
                // The last mask cuts off fraction bits that would otherwise spill into the channel
                // below.
                out |= (screenChannel + (((sum - screenChannel) * a) >> 8)) & m;
            }
            row[px] = uint16_t(out);
        }
    }
    screen->Unlock();
}
