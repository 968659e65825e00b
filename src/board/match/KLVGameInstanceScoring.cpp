// The game instance's scoring: goals and losses, score pop-ups, the
// power-up effects that act on the whole match, power-up drops, the
// time-out and the level results.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/match/KLVGameMessages.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityEndZone.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/objects/KLVEntityPowerUp.h"
#include "board/weapons/KLVEntityLightning.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQTrace.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/render/ZQColour.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/text/ZQEntity2DGUIFont.h"
#include "lobby/service/KLVGameRoom.h"

namespace {

constexpr uint32_t kGoalPoints = 500;
constexpr uint32_t kLastBrickBonus = 200;
constexpr float kFireballMs = 10000.0f;
constexpr float kDoubleScoreMs = 5000.0f;
constexpr float kQuintupleScoreMs = 3000.0f;
constexpr float kWarningStart = 5000.0f;   // ms of idling before the warning sounds
constexpr float kWarningRamp = 10000.0f;   // ms from silent to full volume
constexpr float kTimeOutAt = 25000.0f;     // ms of idling before the lightning
constexpr int32_t kReliable = KLVLobbyCallback::kReliable;
constexpr int32_t kOrdered = KLVLobbyCallback::kOrdered;

void PlayTableSound(KLVSoundId id, float x)
{
    PlaySoundEffect(GameSound(id), x, 1.0f, 1.0f, false);
}

// Callers downcast to KLVEntityBallBase on the strength of this test, so it must keep the kind
// check as well as the null check. A ball that has been through TakeOutOfPlay fails it, even while
// the layer still lists it.
bool IsLiveBall(const KLVEntityBoardObject* object)
{
    return object && object->IsA(KLVKindBall) && object->HasFlag(KLVObjectFlag::Active) &&
           !object->HasFlag(KLVObjectFlag::Removed);
}

void SpawnEffect(BoardLayer* layer, const char* name, float x, float y)
{
    const float at[2] = {x, y}, none[2] = {0.0f, 0.0f};
    layer->SpawnObject("KLVBoardObject", name, at, none, 0.0f, 0.0f);
}

const char* SplashName(bool bottom, uint32_t ballColour)
{
    if (bottom)
        return ballColour == 1 ? "goalsplashbottomblue" : "goalsplashbottomred";
    return ballColour == 1 ? "goalsplashtopblue" : "goalsplashtopred";
}

// Clears the Active flag but leaves the ball in its layer, so the list being walked does not
// change and IsLiveBall turns the ball down from here on.
void TakeOutOfPlay(KLVEntityBoardObject* ball)
{
    ball->flags &= ~KLVObjectFlag::Active;
    ball->Invalidate();
}

}  // namespace

// --- Goals ------------------------------------------------------------------

void KLVGameInstance::OnBallLost(KLVEntityEndZone* zone, KLVEntityBoardObject* object, const KLVContact* contact)
{
    // This test also keeps a ball from being lost twice. TakeOutOfPlay below clears the Active
    // flag, so a second contact with the same ball returns here without scoring.
    if (!zone || !IsLiveBall(object))
        return;
    auto* ball = static_cast<KLVEntityBallBase*>(object);
    // Colours are capped at 1 because they index two-element arrays such as goalAgainst. Colour 0
    // is red and 1 is blue, as in SplashName.
    const uint32_t z = std::min(zone->colour, 1u), b = std::min(ball->colour, 1u);
    KLVPlayer* owner = PlayerOf(std::min(ball->ownerColour, 1u));
    if (ZQLobby::HasRoom())
        ZQLobby::Log("*** Ball Lost (Zone Col: %d, Ball ID: %d, Ball Col: %d)", int(z), ball->id, int(b));
    if (z == 1 && b == 1)
        ShowTutorialTip(scene, 8);
    const float atX = contact ? contact->pointX : ball->x;
    // A goal is a ball in a zone of the other colour; a ball in a zone of its own colour is merely
    // lost. For example, a red ball (0) in the blue zone (1) gives colour 0 one goal and 500
    // points in the owner's tally, and colour 1 a lost ball.
    if (b != z) {
        goalAgainst[z] = 1;
        ShowTutorialTip(scene, 7);
        if (owner && !owner->HasNetworkControl()) {
            ColourTally& scored = TallyFor(owner, b);
            ++scored.goals;
            scored.goalPoints += kGoalPoints;
            scored.score += kGoalPoints;
            ++TallyFor(owner, z).ballsLost;
        }
        if (soundOn)
            PlayTableSound(KLVSound_Goal, atX);
    }
    if (owner)
        ++TallyFor(owner, z).ballsLost;  // a goal counts twice against the zone
    // The splash sits at the contact point. Without one it falls back to the ball's x and a height
    // near the edge, 475 at the bottom or 5 at the top, with y 240 as the dividing line.
    if (BoardLayer* level = ball->layer) {
        const bool bottom = zone->y > 240.0f;
        const float atY = contact ? contact->pointY : bottom ? 475.0f : 5.0f;
        SpawnEffect(level, SplashName(bottom, b), atX, atY);
    }
    if (soundOn)
        PlayTableSound(KLVSound_LoseBall, atX);
    // The ball leaves play before the reports go out, whether or not any colour reports, so a
    // purely local match ends the ball here too.
    TakeOutOfPlay(ball);
    KLVBallLostMsg lost;
    lost.ballId = uint32_t(ball->id);
    lost.colour = b;
    lost.bottom = zone->y > 240.0f ? 1 : 0;
    lost.mirrored = mirrored & 1;
    // The clamp comes before the conversion because turning a negative float into an unsigned
    // integer is undefined, and a ball can stray left of 0.
    lost.x = uint32_t(std::clamp(atX, 0.0f, 700.0f));
    lost.goal = b != z ? 1 : 0;
    for (uint32_t c = 0; c < 2; ++c) {
        if (!ReportsFor(c))
            continue;
        // The brick order moves on without being sent; receivers see the gap.
        NextBrickOrder(c);
        SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), lost));
    }
}

void KLVGameInstance::OnRemoteBallLost(int32_t ballId, uint32_t b, uint32_t zone, float x, bool goal)
{
    // Applies a peer's report without touching the tallies; only the goal mark, sounds, splash and
    // ball state change here. Both values index or select between two entries, so larger ones are
    // dropped.
    if (b > 1 || zone > 1)
        return;
    if (goal) {
        // The zone arrives as a place, 0 for top and 1 for bottom, while goalAgainst is indexed by
        // colour. The end zone standing at that place supplies the colour.
        const KLVEntityEndZone* endZone = zone == 0 ? endZoneTop : endZoneBottom;
        if (endZone)
            goalAgainst[std::min(endZone->colour, 1u)] = 1;
        if (soundOn)
            PlayTableSound(KLVSound_Goal, 320.0f);
    }
    // The goal mark and goal sound above need no level, so they take effect even when there is
    // none to draw in.
    if (!layer)
        return;
    SpawnEffect(layer, SplashName(zone == 1, b), x, zone == 1 ? 475.0f : 5.0f);
    if (soundOn)
        PlayTableSound(KLVSound_LoseBall, x);
    // The id may match nothing or an object of another kind; then the splash and sound have still
    // played and no object is changed.
    KLVEntityBoardObject* ball = layer->FindObjectById(ballId);
    if (ball && ball->IsA(KLVKindBall))
        TakeOutOfPlay(ball);
}

// --- Pop-ups ----------------------------------------------------------------

std::string KLVGameInstance::ScorePopupText(uint32_t colour, uint32_t points) const
{
    // The number is shown as passed in, and the suffix is only text: 100 points with both meters
    // running read "100 x10". The meters are read once, when the pop-up is made, so a later expiry
    // does not alter its text.
    std::string text = std::to_string(points);
    const PowerUpMeters& m = meters[std::min(colour, 1u)];
    // The case of both meters must be tested first, or the x2 branch would take it.
    if (m.score2x > 0.0f && m.score5x > 0.0f)
        text += " x10";
    else if (m.score2x > 0.0f)
        text += " x2";
    else if (m.score5x > 0.0f)
        text += " x5";
    return text;
}

void KLVGameInstance::AddScorePopup(float x, float y, uint32_t colour, uint32_t points)
{
    ScorePopup popup;
    popup.x = x;
    popup.y = y;
    popup.alpha = 255.0f;
    popup.text = ScorePopupText(colour, points);
    popup.colour = uint8_t(std::min(colour, 1u));
    popups.push_back(std::move(popup));
}

void KLVGameInstance::UpdateScorePopups(float elapsedMs)
{
    const float s = elapsedMs / 1000.0f;
    // Called before and after the move, so that both the place being left and the new one are
    // repainted. The width is an estimate of 12 pixels a character: "500 x2" has six, giving 36
    // pixels to each side of x.
    const auto markDirty = [this](const ScorePopup& p) {
        if (!backScreen)
            return;
        const float half = 6.0f * float(p.text.size());
        const ZQRect r{KLVPixel(p.x - half), KLVPixel(p.x + half), KLVPixel(p.y - 5.0f), KLVPixel(p.y + 15.0f)};
        backScreen->AddDirtyRect(&r, false);
    };
    for (auto it = popups.begin(); it != popups.end();) {
        markDirty(*it);
        it->y -= 50.0f * s;
        it->x += 20.0f * s;
        markDirty(*it);
        // Starting from 255 and losing 128 a second, a pop-up lives just under two seconds, in
        // which it rises about 100 pixels and drifts about 40 to the right.
        it->alpha -= 128.0f * s;
        // A faded pop-up is erased only after its last area has been marked, so no remnant stays
        // on the screen. The erase call returns the next element, which keeps the walk valid.
        it = it->alpha < 0.0f ? popups.erase(it) : std::next(it);
    }
}

void KLVGameInstance::DrawScorePopups(ZQScreen2D*)
{
    if (popups.empty())
        return;
    // The font is created on the first draw that has a pop-up to show and then kept. While
    // creation fails the pointer stays null, and each later draw with pop-ups tries again.
    if (!popupFont)
        if (ZQEntityManager* manager = ZQEntityManager::Instance())
            popupFont = manager->CreateInstance("font", "scorefont", KLVKindFont);
    // The cast yields null both for a missing font and for an entity of another class, so one test
    // covers the two.
    auto* font = dynamic_cast<ZQEntity2DGUIFont*>(popupFont.get());
    if (!font)
        return;
    const ZQColour tints[2] = {ZQColour::FromRGBA(255, 110, 90, 255), ZQColour::FromRGBA(120, 175, 255, 255)};
    for (const ScorePopup& p : popups)
        font->DrawText(p.text, ZQPoint{KLVPixel(p.x), KLVPixel(p.y)}, 3, uint32_t(std::max(p.alpha, 0.0f)),
                       &tints[p.colour & 1]);
}

// --- Match-wide power-up effects ----------------------------------------------

void KLVGameInstance::StartFireball(uint32_t c)
{
    if (!layer || c > 1)
        return;
    // The meter is set, not added to: a second fireball after 4 seconds gives 10 seconds again,
    // not 16.
    meters[c].fireball = kFireballMs;
    // Each ball carries its own burn time beside the colour's meter. The ball's colour decides,
    // not its owner. Nothing is spawned in this loop, so the level's list can be walked directly.
    for (KLVEntityBoardObject* object : layer->Objects())
        if (object && object->IsA(KLVKindBall) && static_cast<KLVEntityBallBase*>(object)->colour == c)
            static_cast<KLVEntityBallBase*>(object)->fireTime = kFireballMs;
}

void KLVGameInstance::StartDoubleScore(uint32_t c)
{
    // Restarts the 5 seconds rather than extending them. The two score meters are separate, so
    // both can run at once and ScorePopupText then shows x10.
    if (c < 2)
        meters[c].score2x = kDoubleScoreMs;
}

void KLVGameInstance::StartQuintupleScore(uint32_t c)
{
    if (c < 2)
        meters[c].score5x = kQuintupleScoreMs;
}

std::unique_ptr<KLVEntityBallBase> KLVGameInstance::MakeSplitBall(KLVEntityBallBase* source, uint32_t paddleColour)
{
    // Builds the twin without adding it to the layer; the caller owns it until AddSplitBall hands
    // it over. Using the source's type keeps the same kind of ball.
    auto ball = ZQEntityAs<KLVEntityBallBase>(ZQEntityManager::InstantiateType(source->GetType()));
    if (!ball)
        return nullptr;
    const uint32_t o = std::min(source->ownerColour, 1u);
    const bool held = source->HasFlag(KLVObjectFlag::Held);
    // The number comes from the owner's counter, not the colour's, because it is the owner's side
    // that simulates the ball and names it to the peer.
    ball->id = int32_t(++nextSplitId[o]);
    ball->game = this;
    ball->SetColour(source->colour);
    ball->ownerColour = ball->nextOwnerColour = o;
    ball->fireTime = source->fireTime;
    ball->x = source->x;
    ball->y = source->y;
    ball->speed = source->speed;
    ball->acceleration = source->acceleration;
    // Turns the source's direction by 45 degrees so that the two balls part, and shortens it to
    // about 0.71 of its length. For example, (0, 1) becomes (-0.5, 0.5).
    ball->dirX = (source->dirX - source->dirY) / 2.0f;
    ball->dirY = (source->dirX + source->dirY) / 2.0f;
    if (held) {
        ball->flags |= KLVObjectFlag::Held;
        KLVPlayer* player = PlayerOf(paddleColour);
        if (player && player->paddle) {
            // A held twin would lie exactly on its source, so it is moved at least one pixel, away
            // from the paddle's centre: left if it is left of the centre, otherwise right.
            const float r = std::fabs(RandomFloat(5.0f)) + 1.0f;
            ball->x += ball->x < player->paddle->x ? -r : r;
        }
    }
    if (layer)
        SpawnEffect(layer, "ballsplit", source->x, source->y);
    return ball;
}

KLVEntityBallBase* KLVGameInstance::AddSplitBall(std::unique_ptr<KLVEntityBallBase> ball, uint32_t paddleColour)
{
    const float at[2] = {ball->x, ball->y}, dir[2] = {ball->dirX, ball->dirY};
    const bool held = ball->HasFlag(KLVObjectFlag::Held);
    KLVEntityBallBase* added = ball.release();  // the layer owns it from here
    // The ball must be in the layer before the paddle takes hold of it below, since from here on
    // the layer, not this function, keeps it alive.
    layer->AddObject(added, at, dir, added->speed, added->acceleration);
    KLVPlayer* player = PlayerOf(paddleColour);
    if (held && player && player->paddle)
        player->paddle->HoldBall(added);
    return added;
}

void KLVGameInstance::SplitBalls(uint32_t c)
{
    if (!layer || c > 1)
        return;
    // New balls are collected here and join the layer only after the walk, when all sources have
    // been read.
    std::vector<std::unique_ptr<KLVEntityBallBase>> made;
    std::vector<uint32_t> requests;
    // The owner named in the message. It becomes the owner of the last live ball simulated here,
    // whatever that ball's colour, and stays at c when there is none.
    uint32_t splitOwner = c;
    // A copy: the split effects join the level's list during the walk.
    const std::vector<KLVEntityBoardObject*> objects = layer->Objects();
    for (KLVEntityBoardObject* object : objects) {
        if (!IsLiveBall(object))
            continue;
        auto* source = static_cast<KLVEntityBallBase*>(object);
        const uint32_t o = std::min(source->ownerColour, 1u);
        if (IsNetworkDriven(o)) {
            // The peer simulates it, so the peer splits it.
            if (source->colour == c) {
                requests.push_back(uint32_t(source->id));
                if (ZQLobby::HasRoom())
                    ZQLobby::Log("Ball Split - Requesting Opp to Split (ID: %d, Colour: %d, Owner: %d, Held)",
                                 source->id, int(source->colour), int(o));
            }
            continue;
        }
        splitOwner = o;
        // The colour test follows the owner assignment on purpose of order: a local ball of the
        // other colour still settles who the sender's balls belong to.
        if (source->colour != c)
            continue;
        auto ball = MakeSplitBall(source, c);
        if (!ball)
            continue;
        if (ZQLobby::HasRoom())
            ZQLobby::Log("Ball Split (ID: %d, Colour: %d, Owner: %d, Held)", ball->id, int(c), int(o));
        made.push_back(std::move(ball));
    }
    std::vector<KLVEntityBallBase*> added;
    for (auto& ball : made)
        added.push_back(AddSplitBall(std::move(ball), c));
    // PlaysHere keeps a program that only referees or watches from announcing splits. The message
    // goes out even when both lists are empty.
    if (isNetworked && PlaysHere())
        SendBallSplit(c, splitOwner, added, requests);
}

void KLVGameInstance::SendBallSplit(uint32_t c, uint32_t owner, const std::vector<KLVEntityBallBase*>& balls,
                                    const std::vector<uint32_t>& requests)
{
    // The count fields hold 31 of each; more go out in further messages.
    constexpr size_t kMax = KLVGameMsg::kMaxSplitRecords;
    size_t nextBall = 0, nextRequest = 0;
    // The body runs at least once, so empty lists still send one message. With 40 balls and 3
    // requests, the first message carries 31 balls and all 3 requests, and the second the other 9
    // balls.
    do {
        KLVBallSplitMsg m;
        m.colour = c & 1;
        m.owner = owner & 1;
        m.mirrored = mirrored & 1;
        for (; nextBall < balls.size() && m.balls.size() < kMax; ++nextBall) {
            const KLVEntityBallBase* ball = balls[nextBall];
            // Positions are held to the -50 to 700 range the message codes define for the board
            // and its margin, and ids are cut to 16 bits.
            m.balls.push_back({uint32_t(ball->id) & 0xFFFF, std::clamp(ball->x, -50.0f, 700.0f),
                               std::clamp(ball->y, -50.0f, 700.0f), ball->dirX, ball->dirY, ball->speed,
                               ball->fireTime, ball->HasFlag(KLVObjectFlag::Held) ? 1u : 0u});
        }
        for (; nextRequest < requests.size() && m.requests.size() < kMax; ++nextRequest)
            m.requests.push_back(requests[nextRequest] & 0xFFFF);
        SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), m));
    } while (nextBall < balls.size() || nextRequest < requests.size());
}

void KLVGameInstance::SwapBalls(uint32_t c)
{
    if (!layer)
        return;
    // A copy: the swap effects join the level's list during the walk.
    const std::vector<KLVEntityBoardObject*> objects = layer->Objects();
    for (KLVEntityBoardObject* object : objects) {
        // Held balls keep their colour through a swap.
        if (!IsLiveBall(object) || object->HasFlag(KLVObjectFlag::Held))
            continue;
        auto* ball = static_cast<KLVEntityBallBase*>(object);
        // Balls the peer simulates are left alone here; changing them on both sides would flip
        // them twice.
        if (IsNetworkDriven(std::min(ball->ownerColour, 1u)))
            continue;
        ball->SetColour(ball->colour == 1 ? 0 : 1);
        const float at[2] = {ball->x, ball->y}, none[2] = {0.0f, 0.0f};
        if (KLVEntityBoardObject* effect = layer->SpawnObject("KLVBoardObject", "ballswap", at, none, 0.0f, 0.0f)) {
            // The effect follows the ball through its anchor, and followerCount tells an object
            // how many others point at it. The old anchor gives up its count before the new one
            // gains it, or the counts would drift.
            if (effect->anchor)
                --effect->anchor->followerCount;
            effect->anchor = ball;
            ++ball->followerCount;
        }
    }
    if (ReportsFor(c)) {
        KLVBallSwapMsg m;
        m.colour = c;
        SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), m));
    }
}

void KLVGameInstance::DestroyOpponentBalls(uint32_t c)
{
    if (!layer || c > 1)
        return;
    // A copy: the explosions join the level's list during the walk.
    const std::vector<KLVEntityBoardObject*> objects = layer->Objects();
    for (KLVEntityBoardObject* object : objects) {
        if (!IsLiveBall(object))
            continue;
        auto* ball = static_cast<KLVEntityBallBase*>(object);
        // Spares the balls of the colour that caught the power-up, and those the peer simulates.
        if (ball->colour == c || IsNetworkDriven(std::min(ball->ownerColour, 1u)))
            continue;
        TakeOutOfPlay(ball);
        SpawnEffect(layer, "ballexplosion", ball->x, ball->y);
    }
    if (ReportsFor(c)) {
        KLVBallExplosionMsg m;
        m.colour = c;
        SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), m));
    }
}

KLVEntityLightning* KLVGameInstance::SpawnLightning(uint32_t c)
{
    if (!layer)
        return nullptr;
    ZQEntityManager* manager = ZQEntityManager::Instance();
    // The type is looked up first so that a missing definition is logged under its own message and
    // no spawn is attempted.
    if (!manager || !manager->FindType("KLVLightning", "lightning")) {
        LogMessage("Lightning for colour %d: no lightning type", int(c));
        return nullptr;
    }
    const float at[2] = {320.0f, 240.0f}, none[2] = {0.0f, 0.0f};
    KLVEntityBoardObject* bolt = layer->SpawnObject("KLVLightning", "lightning", at, none, 0.0f, 0.0f);
    // The cast at the end is valid only for a lightning object. Anything else the layer made is
    // taken out again, so that no stray object stays on the level.
    if (!bolt || !bolt->IsA(KLVKindLightning)) {
        LogMessage("Lightning for colour %d could not be created", int(c));
        if (bolt)
            layer->RemoveObject(bolt, true);
        return nullptr;
    }
    bolt->game = this;
    return static_cast<KLVEntityLightning*>(bolt);
}

void KLVGameInstance::StrikeLightning(uint32_t c)
{
    KLVEntityLightning* lightning = SpawnLightning(c);
    if (!lightning)
        return;
    // The targets sent below are read from the bolt after Strike, so this call has to come first.
    lightning->Strike(c);
    // After a time-out no strike is reported: UpdateTimeOut sets timedOut before it strikes for
    // both colours, and its own message stands for the two bolts.
    if (!ReportsFor(c) || timedOut)
        return;
    KLVLightningMsg m;
    m.colour = c & 1;
    // A target whose brick can no longer be resolved is left out of the message. Delays are
    // clamped to what 16 bits hold before they become unsigned.
    for (const KLVLightningTarget& target : lightning->targets)
        if (const KLVEntityBoardObject* brick = target.brick.Resolve(layer))
            m.targets.push_back({uint32_t(brick->id) & 0xFFFF, uint32_t(std::clamp(target.delay, 0.0f, 65535.0f))});
    SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), m));
}

// --- Power-up drops -----------------------------------------------------------

void KLVGameInstance::PickPowerUpTypes()
{
    // The list is emptied before the layer test, so without a level SpawnPowerUp finds nothing to
    // choose from and drops nothing.
    enabledTypes.clear();
    if (!layer)
        return;
    for (ZQEntityBaseType* type : GamePowerUpTypes()) {
        if (!type || !type->IsA(KLVKindPowerUp))
            continue;
        const uint32_t bit = static_cast<KLVEntityPowerUpType*>(type)->kindBit;
        // A kind must be set in both the level's mask and the match's. With kind bit 4, masks 6
        // and 4 admit it, while masks 6 and 3 do not.
        if ((bit & layer->powerUpMask & enabledPowerUps) != 0)
            enabledTypes.push_back(type);
    }
}

void KLVGameInstance::SpawnPowerUp(KLVEntityBoardObject* object, uint32_t c)
{
    if (!layer || !object || enabledTypes.empty() || c > 1)
        return;
    // Every entry has a place in the draw, whatever the score. A kind refused further down is not
    // drawn again, so that drop simply does not happen, and the unique pointer frees the object.
    ZQEntityBaseType* type = enabledTypes[RandomInt(uint32_t(enabledTypes.size()))];
    auto powerUp = ZQEntityAs<KLVEntityPowerUp>(ZQEntityManager::InstantiateType(type));
    if (!powerUp)
        return;
    const int32_t kind = powerUp->Kind();
    const uint32_t other = 1 - c;
    const uint32_t mine = hostTally[c].score + opponentTally[c].score;
    const uint32_t theirs = hostTally[other].score + opponentTally[other].score;
    // A colour well ahead gets neither of these two. A lead of exactly 1000 still passes; 1001
    // does not. Adding to the other side's score, rather than subtracting, keeps the unsigned
    // values from wrapping when this colour is behind.
    if ((kind == KLVPowerUp_QuintupleScore || kind == KLVPowerUp_DestroyOpponentBalls) && mine > theirs + 1000u)
        return;
    if (kind == KLVPowerUp_SplitBall) {
        // The limits follow from m. A networked match refuses a split with more than 6 balls on
        // the level or more than 2 of this colour; a local one with more than 9 or more than 3.
        // One uncaught split power-up also blocks another.
        const int32_t m = isNetworked ? 2 : 3;
        int32_t splitsOnLevel = 0;
        for (KLVEntityBoardObject* placed : layer->Objects())
            if (placed && placed->IsA(KLVKindPowerUp) && !placed->HasFlag(KLVObjectFlag::Removed) &&
                static_cast<KLVEntityPowerUp*>(placed)->Kind() == KLVPowerUp_SplitBall)
                ++splitsOnLevel;
        const uint32_t inPlay = ownedBalls[0][c] + ownedBalls[1][c];
        if (splitsOnLevel > 0 || layer->CountBalls(-1) > 3 * m || inPlay > uint32_t(m))
            return;
    }
    KLVEntityPowerUp* added = powerUp.release();
    const float at[2] = {object->x, object->y};
    // From here the layer owns the power-up. The pointer stays usable for the message below, which
    // must be filled after the launch, when id, position and velocity have been set.
    LaunchPowerUp(added, at, c, ++nextPowerUpId[c]);
    // Indexed by the kind's number, so the order must match the power-up kinds. A kind outside the
    // table shows no tip.
    static const int32_t kTips[KLVPowerUp_KindCount] = {16, 22, 17, 21, 12, 13, 20, 18, 19, 14};
    if (kind >= 0 && kind < KLVPowerUp_KindCount)
        ShowTutorialTip(scene, kTips[kind]);
    // One announcement, in the first reporting colour's name.
    for (uint32_t sender = 0; sender < 2; ++sender) {
        if (!ReportsFor(sender))
            continue;
        KLVPowerUpSpawnMsg m;
        m.colour = sender;
        m.mirrored = mirrored & 1;
        m.powerUpId = uint32_t(added->id) & 0xFFFF;
        m.kind = uint32_t(std::clamp(kind, 0, int32_t(KLVPowerUp_KindCount) - 1));
        m.x = added->x;
        m.y = added->y;
        m.velocityX = added->vx;
        m.velocityY = added->vy;
        m.accelerationY = added->ay;
        SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), m));
        break;
    }
}

void KLVGameInstance::LaunchPowerUp(KLVEntityPowerUp* powerUp, const float at[2], uint32_t c, uint32_t id)
{
    const float none[2] = {0.0f, 0.0f};
    powerUp->game = this;
    // The power-up joins the level at rest; its motion comes from Launch, the last step, which is
    // told whether the colour's player is on side 1. A colour without a player counts as not on
    // that side.
    layer->AddObject(powerUp, at, none, 0.0f, 0.0f);
    powerUp->PlaySound(KLVPowerUpSound_Spawn);
    powerUp->targetColour = int32_t(c);
    powerUp->id = int32_t(id);
    KLVPlayer* player = PlayerOf(c);
    powerUp->Launch(player && player->side == 1);
}

// --- Time-out -------------------------------------------------------------------

void KLVGameInstance::UpdateTimeOut()
{
    if (timedOut)
        return;
    // The smaller idle time counts, so one active side is enough to hold the time-out off: times
    // of 30000 and 4000 give 4000 and no warning.
    const float m = std::min(idleTime[0], idleTime[1]);
    ZQSoundManager* sound = ZQSoundManager::GetSingleton();
    // A voice of -1 means none is playing. Below the threshold, or with sound off, a running
    // warning is ended. Above it the volume climbs: 10000 ms of idling gives 0.5, and 15000 ms
    // gives 1, held until the strike.
    if (m <= kWarningStart || !soundOn) {
        if (warningVoice != -1 && sound)
            sound->DestroyVoice(warningVoice);
        warningVoice = -1;
    } else {
        // Full volume is reached at the end of the ramp and held there.
        const float f = std::min((m - kWarningStart) / kWarningRamp, 1.0f);
        if (warningVoice == -1)
            warningVoice = PlaySoundEffect(GameSound(KLVSound_LightningCharge), 320.0f, 1.0f, f,
                                           true);
        else if (sound)
            sound->SetVoiceVolume(warningVoice, f);
    }
    // In a networked match the referee alone decides the time-out. Other programs get no further
    // than the warning here, however long the idling lasts.
    if ((!isNetworked || isReferee) && m >= kTimeOutAt) {
        // Set before the strikes, because StrikeLightning checks it to hold back its own messages.
        // It also makes later calls return at once, so the time-out fires a single time.
        timedOut = 1;
        if (warningVoice != -1 && sound)
            sound->DestroyVoice(warningVoice);
        warningVoice = -1;
        // The room's own copy of a match it only referees shows nothing; the
        // players strike for themselves when they hear of the time-out.
        if (!isNetworked || CurrentGameInstance == this || spectating) {
            StrikeLightning(1);
            StrikeLightning(0);
        }
        if (!recipients.empty())
            SendToRecipients(kReliable, EncodeGameMessage(uint32_t(gameId), KLVTimeOutMsg{}));
    }
}

// --- Networked match events -------------------------------------------------------

bool KLVGameInstance::ReportsFor(uint32_t c) const
{
    // True for a player who takes part in a networked match but is not controlled over the
    // network, so that one program speaks for each colour. A colour without a player is never
    // reported.
    const KLVPlayer* player = PlayerOf(c);
    return player && player->networkRole != 0 && !player->HasNetworkControl();
}

bool KLVGameInstance::PlaysHere() const
{
    // The computer player plays here as a human at this machine would.
    const auto here = [](const KLVPlayer* player) {
        return player && player->control &&
               (player->control->kind == KLVPlayerControl::kLocal || player->control->kind == KLVPlayerControl::kComputer);
    };
    return here(hostPlayer) || here(opponentPlayer);
}

void KLVGameInstance::AnnounceServe(uint32_t c, uint32_t ballId)
{
    KLVBallSpawnMsg m;
    m.colour = c & 1;
    m.ballId = ballId & 0xFFFF;
    Trace("Server Sending Ball Spawn Message. (BallID: %d, Owner: %d, Colour: %d)\n", int(ballId), int(c), int(c));
    // Serves go out as ordered messages, unlike the reliable ones used for the other events here.
    SendToRecipients(kOrdered, EncodeGameMessage(uint32_t(gameId), m));
}

// --- Level results --------------------------------------------------------------

uint32_t KLVGameInstance::BlockingBonus(uint32_t stopped, uint32_t lost)
{
    // Also catches a level on which nothing was stopped: 0 lost against 0 stopped returns here,
    // before the division below.
    if (lost >= stopped)
        return 0;
    const float r = float(lost) / float(stopped);
    if (r >= 0.25f)
        return 0;
    // The first 3 percent of losses are free, so up to there the bonus is 1000; beyond that each
    // further percent costs 40. With 30 stopped and 4 lost the ratio is 0.133, giving 586, which
    // is cut to 580. From a quarter on there is no bonus.
    const int32_t bonus = int32_t(1000.0f - std::max(r - 0.03f, 0.0f) * 4.0f * 1000.0f);
    return uint32_t(std::max(bonus, 0) / 10 * 10);
}

float KLVGameInstance::DifficultyFactor(uint32_t difficulty)
{
    // Difficulty 1 gives 1.0 and each step adds 0.2, so 6 gives 2.0. Converting to float before
    // subtracting keeps a difficulty of 0 from wrapping; it gives 0.8.
    return (float(difficulty) - 1.0f) / 5.0f + 1.0f;
}

void KLVGameInstance::ComputeLevelResults()
{
    // A colour's result is the sum over both players' tallies, since either player's tally can
    // hold points for either colour. The bonuses are cleared in the source tallies as well. Awards
    // are not, because they build up across levels.
    for (uint32_t x = 0; x < 2; ++x) {
        ColourTally& r = levelResults[x];
        r.brickPoints = hostTally[x].brickPoints + opponentTally[x].brickPoints;
        r.goalPoints = hostTally[x].goalPoints + opponentTally[x].goalPoints;
        r.ballsStopped = hostTally[x].ballsStopped + opponentTally[x].ballsStopped;
        r.ballsLost = hostTally[x].ballsLost + opponentTally[x].ballsLost;
        for (ColourTally* t : {&hostTally[x], &opponentTally[x], &levelResults[x]})
            t->blockingBonus = t->lastBrickBonus = 0;
    }
    // A level ended by time-out pays no last-brick bonus. The value 2 pays it to both colours, and
    // other values pay nobody.
    if (!timedOut) {
        if (lastBrickColour == 0 || lastBrickColour == 1)
            levelResults[lastBrickColour].lastBrickBonus = kLastBrickBonus;
        else if (lastBrickColour == 2)
            levelResults[0].lastBrickBonus = levelResults[1].lastBrickBonus = kLastBrickBonus;
    }
    for (uint32_t x = 0; x < 2; ++x) {
        ColourTally& r = levelResults[x];
        r.blockingBonus = BlockingBonus(r.ballsStopped, r.ballsLost);
        Trace("Blocking Bonus: Col: %d, Stopped: %d, Lost: %d: Bonus: %d\n", int(x), int(r.ballsStopped),
               int(r.ballsLost), int(r.blockingBonus));
    }
    for (ColourTally& r : levelResults)
        r.score = r.blockingBonus + r.lastBrickBonus + r.goalPoints + r.brickPoints;
    // The level must have a winner, so a tie is broken by moving one blocking bonus by 20. The
    // score moves with it and stays the sum of its parts.
    if (levelResults[0].score == levelResults[1].score) {
        const uint32_t s = RandomInt(100) <= 50 ? 1 : 0;
        ColourTally& pick = levelResults[s];
        ColourTally& other = levelResults[1 - s];
        // Raising the picked colour must leave its bonus below 1000. If it is 980 or more, the
        // other colour loses 20 instead, unless it has 20 or less; then it gains 20. With 990 and
        // 10, the 10 becomes 30 and that colour wins.
        if (pick.blockingBonus < 980) {
            pick.blockingBonus += 20;
            pick.score += 20;
        } else if (other.blockingBonus <= 20) {
            other.blockingBonus += 20;
            other.score += 20;
        } else {
            other.blockingBonus -= 20;
            other.score -= 20;
        }
    }
    const auto isComputer = [this](uint32_t c) {
        KLVPlayer* p = PlayerOf(c);
        return p && p->control && p->control->kind == KLVPlayerControl::kComputer;
    };
    // Colour 0's player is rated if it is the computer, otherwise colour 1's, even when that one
    // is human. With no player there, difficulty 1 leaves the factor at 1.
    KLVPlayer* rated = isComputer(0) ? PlayerOf(0) : PlayerOf(1);
    const float factor = DifficultyFactor(rated ? rated->difficulty : 1);
    levelResults[0].factor = levelResults[1].factor = factor;
    // The scores differ by now, so the strict comparison cannot hide a tie.
    ColourTally& winner = levelResults[levelResults[1].score > levelResults[0].score ? 1 : 0];
    // Against the computer the winner earns its score times the factor: 2500 points at difficulty
    // 6 add 5000. Between other players the award goes up by one, so it counts levels won.
    if (isComputer(0) || isComputer(1))
        winner.award += uint32_t(float(winner.score) * factor);
    else
        winner.award += 1;
}
