/*
 * Runs a paddle, from the resources its type shares to its play step by step. The type builds a
 * table of bounce directions and loads sounds, icons, countdown fonts and the streak picture.
 * Think advances the punch and drops held balls that have left play. OnCollide answers a ball that
 * hits the paddle, while Move pushes aside balls the paddle runs into before it shifts; both take
 * their angles from GetDeflection. Hold adds an entry to heldBalls and raises the ball's
 * followerCount, so code that drops an entry must lower it again, except when the whole layer is
 * going. A carried weapon blocks the punch, and a catch ball turns hits into catches.
 */
#include "board/objects/KLVEntityPaddleBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/effects/GlowLayer.h"
#include "board/match/KLVGameInstance.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityBallBase.h"
#include "board/objects/KLVEntityObjectState.h"
#include "board/weapons/KLVEntityCatchBall.h"
#include "engine/core/ZQLog.h"
#include "engine/core/ZQRandom.h"
#include "engine/core/ZQTrace.h"
#include "engine/entities/ZQEntityManager.h"
#include "engine/files/ZQDefinitionText.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/sound/ZQSoundManager.h"
#include "gui/text/ZQEntity2DGUIFont.h"

namespace {

// Slot i names the definition key for sound i of KLVPaddleSound, so the order must follow that
// enum; soundFiles, sounds and voices use the same index.
const char* const kSoundKeys[KLVPaddleSound_Count] = {
    "PunchSound", "PunchHitSound", "TopHitSound", "TopHitFastSound",
    "SideHitSound", "SideHitFastSound", "SpawnSound", "ReleaseSound",
};

constexpr float kPi = 3.14159265358979f;

}  // namespace

const char* ServeCountdownText(float serveTime)
{
    // Each limit belongs to the earlier digit: 2000 still gives "3", 2001 gives "2". The digits
    // fall as the timer rises, and past 3000 the text stays "0".
    if (serveTime <= 1500.0f)
        return nullptr;
    if (serveTime <= 2000.0f)
        return "3";
    if (serveTime <= 2500.0f)
        return "2";
    if (serveTime <= 3000.0f)
        return "1";
    return "0";
}

// --- Type -------------------------------------------------------------------

KLVEntityPaddleBaseType::KLVEntityPaddleBaseType()
{
    // Runs from 160 degrees at entry 0 (leaning left) through 90 at entry 40 (straight) to 21.75
    // at entry 79 (leaning right). The sine stays positive, which points down the screen;
    // GetDeflection negates it for up.
    for (int32_t i = 0; i < kDeflectionSteps; ++i) {
        const float angle = (160.0f - 1.75f * float(i)) * kPi / 180.0f;
        deflection[i][0] = std::cos(angle);
        deflection[i][1] = std::sin(angle);
    }
}

KLVEntityPaddleBaseType::~KLVEntityPaddleBaseType() { FreeResources(); }

std::unique_ptr<ZQEntityBase> KLVEntityPaddleBaseType::CreateInstance()
{
    return std::make_unique<KLVEntityPaddleBase>(this);
}

bool KLVEntityPaddleBaseType::IsA(uint32_t code) const
{
    return code == KLVKindPaddle || KLVEntityBoardObjectType::IsA(code);
}

void KLVEntityPaddleBaseType::ReadPaddleKeys(ZQDefinitionText& definition)
{
    // A missing key leaves its file name or reference empty, and LoadResources skips empty ones,
    // so each of these resources is optional.
    for (int32_t i = 0; i < KLVPaddleSound_Count; ++i)
        if (definition.FindKey(kSoundKeys[i]))
            definition.ReadString(&soundFiles[i]);
    if (definition.FindKey("RedLifeIcon"))
        definition.ReadString(&lifeIconFiles[0]);
    if (definition.FindKey("BlueLifeIcon"))
        definition.ReadString(&lifeIconFiles[1]);
    if (definition.FindKey("RedSpawnFont"))
        definition.ReadTypeRef(&spawnFontRefs[0]);
    if (definition.FindKey("BlueSpawnFont"))
        definition.ReadTypeRef(&spawnFontRefs[1]);
    if (definition.FindKey("StreakImage"))
        definition.ReadString(&streakImageFile);
}

bool KLVEntityPaddleBaseType::LoadResources(bool force)
{
    return LoadOnce(force, [this] {
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton()) {
            // Filled slots are skipped, here and for the icons and fonts below, so a repeated load
            // does not overwrite an entry that FreeResources still has to release.
            for (int32_t i = 0; i < KLVPaddleSound_Count; ++i)
                if (!sounds[i] && !soundFiles[i].empty())
                    sounds[i] = cache->OpenSound(soundFiles[i]);
            for (int32_t c = 0; c < 2; ++c)
                if (!lifeIcons[c] && !lifeIconFiles[c].empty())
                    lifeIcons[c] = cache->OpenImage(lifeIconFiles[c], 0);
        }
        if (ZQEntityManager* manager = ZQEntityManager::Instance())
            for (int32_t c = 0; c < 2; ++c)
                if (!spawnFonts[c] && !spawnFontRefs[c].className.empty())
                    spawnFonts[c] = manager->CreateInstanceByRef(spawnFontRefs[c], KLVKindFont);
        ZQFile* file = CurrentFileSystem && !streakImageFile.empty()
                           ? CurrentFileSystem->OpenFile(streakImageFile, ZQFileOpen::Read | ZQFileOpen::Binary)
                           : nullptr;
        if (file) {
            auto image = std::make_unique<ZQRawImage>();
            // DrawOn stamps the streak with offsets fixed for this exact size, so a picture of
            // another size or depth is logged and not kept. The paddle then draws without a
            // streak. The file is closed either way.
            if (image->ReadBmp(file, 0) && image->BitsPerPixel() == 8 && image->Width() == kStreakWidth &&
                image->Height() == kStreakHeight)
                streakImage = std::move(image);
            else
                LogMessage("Streak image %s is not an 8-bit %d x %d picture", streakImageFile.c_str(), kStreakWidth,
                           kStreakHeight);
            CurrentFileSystem->CloseFile(file);
        }
    });
}

bool KLVEntityPaddleBaseType::FreeResources()
{
    return FreeLoaded([this] {
        // Entries go back to the cache only while it still exists. The pointers are cleared below
        // in both cases, so a later load starts from empty slots.
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton()) {
            for (auto& sound : sounds)
                if (sound)
                    cache->ReleaseSound(sound);
            for (auto& icon : lifeIcons)
                if (icon)
                    cache->ReleaseImage(icon);
        }
        for (auto& sound : sounds)
            sound = nullptr;
        for (auto& icon : lifeIcons)
            icon = nullptr;
        for (auto& font : spawnFonts)
            font.reset();
        streakImage.reset();
    });
}

std::unique_ptr<ZQEntityBaseType> KLVEntityPaddleBasePrototype::CreateType(ZQDefinitionText& definition) const
{
    auto paddleType = std::make_unique<KLVEntityPaddleBaseType>();
    // The keys common to board objects are read first; if they are refused there is no paddle type
    // at all.
    if (!paddleType->ReadObjectKeys(definition))
        return nullptr;
    paddleType->ReadPaddleKeys(definition);
    return paddleType;
}

// --- Paddle -------------------------------------------------------------------

KLVEntityPaddleBase::KLVEntityPaddleBase(KLVEntityPaddleBaseType* paddleType) : KLVEntityBoardObject(paddleType)
{
    flags |= KLVObjectFlag::Solid | KLVObjectFlag::Bouncy;
}

KLVEntityPaddleBase::~KLVEntityPaddleBase() = default;

bool KLVEntityPaddleBase::FireHeld() const
{
    KLVPlayer* player = game ? game->PlayerOf(colour) : nullptr;
    return player && player->fireHeld;
}

float KLVEntityPaddleBase::FireMeter() const
{
    // The colour indexes the two meters, so anything above 1 has to stop here. A negative meter
    // also reads as 0.
    if (!game || colour > 1)
        return 0.0f;
    const float meter = game->meters[colour].fireball;
    return meter > 0.0f ? meter : 0.0f;
}

bool KLVEntityPaddleBase::CarriesCatchBall() const { return weapon && weapon->IsA(KLVKindCatchBall); }

void KLVEntityPaddleBase::GetDeflection(float offset, bool up, float out[2]) const
{
    // Offset 0 gives entry 40, straight up or down. Offset 20 gives entry 60, 160 - 105 = 55
    // degrees, about (0.57, 0.82). Offsets beyond the table take its end entries, so a hit past
    // the paddle's edge still gets a valid direction.
    const int32_t i = std::clamp(KLVPixel(offset) + 40, 0, KLVEntityPaddleBaseType::kDeflectionSteps - 1);
    out[0] = PaddleType()->deflection[i][0];
    out[1] = up ? -PaddleType()->deflection[i][1] : PaddleType()->deflection[i][1];
}

void KLVEntityPaddleBase::PlaySound(int32_t index)
{
    if (!game || !game->soundOn || index < 0 || index >= KLVPaddleSound_Count)
        return;
    // A sound never overlaps itself: the voice it started last must be done.
    ZQSoundManager* manager = ZQSoundManager::GetSingleton();
    if (voices[index] != -1 && manager && manager->IsVoicePlaying(voices[index]))
        return;
    // The voice is remembered so that the next call for this sound can tell whether it is still
    // playing.
    voices[index] = PlaySoundEffect(PaddleType()->sounds[index], x, 1.0f, 1.0f, false);
}

void KLVEntityPaddleBase::SetColour(uint32_t newColour)
{
    colour = newColour;
    // The colour doubles as the state number, so a paddle definition has to list its states in
    // colour order.
    SetState(int32_t(colour), false);
}

void KLVEntityPaddleBase::Invalidate()
{
    ZQScreen2D* screen = DirtyScreen();
    if (!screen)
        return;
    const int32_t px = KLVPixel(x), py = KLVPixel(y);
    // Marks a fixed 80 x 80 area around the centre, whatever the current state draws.
    const ZQRect rect{px - 40, px + 40, py - 40, py + 40};
    screen->AddDirtyRect(&rect, false);
}

void KLVEntityPaddleBase::PlaceAt(float newX, float newY)
{
    // Held balls and the weapon are placed from the new position, not from x and y, which still
    // hold the old one here. A ball held at offset (5, -20) goes to (105, 430) when the paddle
    // goes to (100, 450).
    for (KLVHeldBall& held : heldBalls)
        held.ball->PlaceAt(newX + held.offsetX, newY + held.offsetY);
    if (weapon)
        weapon->PlaceAt(newX, newY);
    KLVEntityBoardObject::PlaceAt(newX, newY);
}

void KLVEntityPaddleBase::Punch()
{
    // A paddle holding a ball or carrying any weapon cannot punch. punchArmed is left as it was in
    // that case.
    if (!heldBalls.empty() || weapon)
        return;
    // The further out the paddle already is, the weaker the punch: with strength 1 the power is
    // 0.2 at extension 0, 0.12 at 6 and 0.06 from 10.5 up, where the 0.3 floor applies.
    const float a = std::clamp(1.0f - extension / kMaxExtension, 0.3f, 1.0f);
    punchWindow = kPunchWindow;
    punchPower = punchStrength * a * 0.2f;
    // With fire held, Think builds the speed up step by step. A tap gets its whole push here: at
    // 2.5 per ms the paddle covers the 15 units in about 6 ms.
    if (!FireHeld())
        speed = std::max(speed, 2.5f);
    punching = 1;
    punchArmed = 0;
    Trace("Punch Initiated (Time: %.2f, Power: %.2f)\n", double(kPunchWindow), double(punchPower));
    PlaySound(KLVPaddleSound_Punch);
}

bool KLVEntityPaddleBase::Think(float t)
{
    ZQEntityBase::Think(t);
    // The paddle extends while fire stays held. Letting go clears punching, so pressing fire again
    // does nothing here until Punch sets it; meanwhile the speed sinks below zero and draws the
    // paddle back.
    if (FireHeld() && !weapon && punching) {
        speed += 0.025f * t;
    } else {
        speed -= 0.0005f * t;
        punching = 0;
    }
    extension += t * speed;
    // Zeroing the speed at both ends keeps it from piling up. At rest the small negative speed is
    // wiped each step, so the next punch starts from 0.
    if (extension >= kMaxExtension || extension <= 0.0f) {
        extension = std::clamp(extension, 0.0f, kMaxExtension);
        speed = 0.0f;
    }
    // The loss grows as the window runs out. Starting from power 0.2 with 10 ms steps, the first
    // takes (1 - 140/150) * 0.1 = 0.0067 and the second 0.0133, so an early hit gains the most.
    if (punchWindow > 0.0f) {
        punchWindow -= t;
        if (punchWindow <= 0.0f)
            punchPower = punchWindow = 0.0f;
        else
            punchPower = std::max(0.0f, punchPower - (1.0f - punchWindow / kPunchWindow) * 0.01f * t);
    }
    // Held balls do not age. One that has become inactive or been removed leaves the list, and the
    // followerCount that Hold added is given back.
    for (auto it = heldBalls.begin(); it != heldBalls.end();) {
        KLVEntityBallBase* ball = it->ball;
        ball->aliveTime = 0.0f;
        if (!ball->HasFlag(KLVObjectFlag::Active) || ball->HasFlag(KLVObjectFlag::Removed)) {
            --ball->followerCount;
            it = heldBalls.erase(it);
        } else {
            ++it;
        }
    }
    if (serveTime > 2000.0f)
        Invalidate();
    MotionStep(t);
    return true;
}

bool KLVEntityPaddleBase::DrawOn(ZQScreen2D* screen, int32_t)
{
    // Effects are drawn before the paddle so that they lie beneath it.
    if (game && game->drawing)
        game->DrawEffects(screen);
    PaddleType()->LoadResources(false);
    // A paddle the peer drives drags a glowing streak.
    const ZQRawImage* streak = PaddleType()->streakImage.get();
    // Subtracting 60 and 30, half the streak's size, centres it on the paddle.
    if (game && game->isNetworked && game->glow && streak && game->IsNetworkDriven(colour))
        game->glow->Stamp(streak, int32_t(x) - 60, int32_t(y) - 30, 1, 255);
    if (const char* digit = ServeCountdownText(serveTime)) {
        // The index is capped at 1 because there are two fonts. The cast gives null for a missing
        // font or another kind of entity, and then no digit is drawn.
        auto* font = dynamic_cast<ZQEntity2DGUIFont*>(PaddleType()->spawnFonts[std::min(colour, 1u)].get());
        // The digit sits on the field side of the paddle: 17 below the top one, 30 above the
        // bottom one.
        const ZQPoint at{KLVPixel(x), KLVPixel(side == 0 ? y + 17.0f : y - 30.0f)};
        if (font)
            font->DrawText(digit, at, 3, 255, nullptr);
    }
    KLVEntityBoardObject::DrawOn(screen, 3);
    return true;
}

void KLVEntityPaddleBase::TakeBall(KLVEntityBallBase* ball)
{
    ball->SetColour(colour);
    ball->fireTime = FireMeter();
    if (KLVPlayer* player = game ? game->PlayerOf(colour) : nullptr)
        ++game->TallyFor(player, colour).ballsStopped;
}

void KLVEntityPaddleBase::OnCollide(KLVEntityBoardObject* mover, KLVContact* contact)
{
    if (!mover || !mover->IsA(KLVKindBall))
        return;
    auto* ball = static_cast<KLVEntityBallBase*>(mover);
    // An armed punch fires before the ball's speed is worked out below, so this very hit gains its
    // power.
    if (punchArmed)
        Punch();
    // This has to look at the ball's colour before SetColour overwrites it.
    if (colour == 1 && ball->colour == 0 && game)
        ShowTutorialTip(game->scene, 1);
    ball->SetColour(colour);
    ball->aliveTime = 0.0f;
    if (game)
        if (KLVPlayer* player = game->PlayerOf(colour))
            ++game->TallyFor(player, colour).ballsStopped;
    // A catch ball ends the hit here: the ball is held where it touched, with no deflection and no
    // hit sound.
    if (CarriesCatchBall()) {
        HoldBall(ball);
        if (game)
            game->OnBallCaught();
        return;
    }
    // Punch power is 0 outside the punch window, so a plain hit adds nothing; MaxSpeed still caps
    // the result.
    if (!weapon)
        ball->speed = std::min(ball->speed + punchPower, MaxSpeed());
    ball->fireTime = FireMeter();
    if (contact && HasCollisionShape()) {
        float direction[2];
        // The new direction goes into the contact, not the ball. For a paddle at (200, 450)
        // touched at (220, 440) the offset is 20 and the contact lies above the centre, giving
        // about (0.57, -0.82).
        GetDeflection(contact->pointX - x, y > contact->pointY, direction);
        contact->dirX = direction[0];
        contact->dirY = direction[1];
    }
    PlaySound(KLVPaddleSound_TopHitFast);
    if (game)
        game->OnBallHit();
}

void KLVEntityPaddleBase::PushBalls(float dx, float dy)
{
    KLVCollisionBase* own = GetCollisionShape();
    if (!layer || !own || own->kind != KLVCollisionBase::kRect)
        return;
    const KLVCollisionBase R = *own;  // the edges before any push
    const float cy = R.centreY;
    const KLVCollisionRect& field = layer->bounds;
    // True for the bottom paddle. It is passed as the up argument of GetDeflection, so a pushed
    // ball heads into the field.
    const bool down = side == 1;
    layer->ForEachObject([&](KLVEntityBoardObject* object) {
        // Balls driven over the network are left alone; their position is not set here.
        if (!object->IsA(KLVKindBall) || object->IsNetworkDriven())
            return;
        auto* ball = static_cast<KLVEntityBallBase*>(object);
        KLVCollisionBase* shape = ball->GetCollisionShape();
        if (!shape || shape->kind != KLVCollisionBase::kCircle)
            return;
        const float bx = shape->centreX, by = shape->centreY;
        const float r = static_cast<KLVCollisionCircle*>(shape)->radius;
        const bool besideY = R.top - r < by && by < R.bottom + r;
        // The ball pops over or under the paddle when the wall leaves it no room.
        auto popY = [&] {
            // A ball level with the paddle's centre goes to the field side: below the top paddle,
            // above the bottom one.
            return ((side == 0 && by >= cy) || (side == 1 && by > cy)) ? R.bottom + r + 1.0f : R.top - r - 1.0f;
        };
        auto sidePush = [&](float newX, float offset, bool fast, const char* trace) {
            float newY = by;
            // With field.right 600 and radius 8, a push to 610 is pulled back to 591. The paddle
            // may cover that spot, so the ball also moves above or below it.
            if (newX > field.right || newX < field.left) {
                newX = newX > field.right ? field.right - r - 1.0f : field.left + r + 1.0f;
                newY = popY();
            }
            ball->PlaceAt(newX, newY);
            float direction[2];
            GetDeflection(offset, down, direction);
            // A ball behind the paddle, between it and its own edge of the field, is sent on
            // backwards instead of through the paddle.
            if ((side == 0 && by < cy) || (side == 1 && by > cy))
                direction[1] = -direction[1];
            ball->dirX = direction[0];
            ball->dirY = direction[1];
            TakeBall(ball);
            PlaySound(fast ? KLVPaddleSound_SideHitFast : KLVPaddleSound_SideHit);
            Trace("%s", trace);
        };
        // The ball must start beyond the old edge and within reach of the moved one. With the
        // right edge at 240, dx 20 and radius 8, a centre at 250 lies below 268 and is pushed to
        // 269. The offset is taken from the old edge to the new centre: 240 - 220 = 20 for a
        // paddle at 200.
        if (dx > 0.0f && R.right < bx && bx < R.right + dx + r && besideY)
            sidePush(R.right + dx + r + 1.0f, R.right - (x + dx), dx > 50.0f, "Right side collision\n");
        else if (dx < 0.0f && R.left + dx - r < bx && bx < R.left && besideY)
            sidePush(R.left + dx - r - 1.0f, R.left - (x + dx), dx < -50.0f, "Left side collision\n");
        // bx and by still hold the position from before any side push. That works because the two
        // cases exclude each other: a side push needs the ball level with the paddle, a jab needs
        // it wholly above or below.
        const bool overlapX = R.left + dx < bx + r && bx - r < R.right + dx;
        const float offset = bx - (x + dx);
        auto jab = [&](float newY, bool up) {
            ball->PlaceAt(bx, newY);
            float direction[2];
            GetDeflection(offset, up, direction);
            // The sign is forced so that a jabbed ball leaves in the direction the paddle moved.
            direction[1] = up ? -std::fabs(direction[1]) : std::fabs(direction[1]);
            ball->dirX = direction[0];
            ball->dirY = direction[1];
            ball->speed = std::min(ball->speed + punchPower, MaxSpeed());
            Trace("Punch Power Active %s: %.2f, Offset %.2f, X Vel: %.2f\n", up ? "Up" : "Down", double(punchPower),
                  double(offset), double(speed));
            PlaySound(KLVPaddleSound_PunchHit);
            TakeBall(ball);
        };
        // The ball's near edge must lie between the old and the moved paddle edge. With the bottom
        // at 40, dy 6 and radius 8, a ball at 52 has its top at 44 and is hit; one at 55 has it at
        // 47 and is missed.
        if (dy > 0.0f && overlapX && R.bottom < by - r && by - r <= R.bottom + dy)
            jab(R.bottom + r + 1.0f, false);
        else if (dy < 0.0f && overlapX && by + r < R.top && R.top + dy <= by + r)
            jab(R.top - r - 1.0f, true);
    });
}

void KLVEntityPaddleBase::Move(float dx, float dy)
{
    Invalidate();
    // Balls are pushed while the paddle is still at its old place, because PushBalls adds dx and
    // dy to the old edges itself. The redraw on both sides of the move covers the old and the new
    // area.
    PushBalls(dx, dy);
    PlaceAt(x + dx, y + dy);
    Invalidate();
}

void KLVEntityPaddleBase::Hold(KLVEntityBallBase* ball, float atX, float atY)
{
    ++ball->followerCount;
    // Active is set along with Held because Think drops a held ball that is not active.
    ball->flags |= KLVObjectFlag::Held | KLVObjectFlag::Active;
    ball->fireTime = FireMeter();
    heldBalls.push_back(KLVHeldBall{atX - x, atY - y, ball});
    if (KLVEntityCatchBall* catcher = CatchBall())
        catcher->NoteHeldBall(ball, atX - x);
}

void KLVEntityPaddleBase::ServeBall(KLVEntityBallBase* ball)
{
    if (!ball || !layer)
        return;
    ball->SetColour(colour);
    KLVCollisionBase* ballShape = ball->GetCollisionShape();
    const float r = ballShape && ballShape->kind == KLVCollisionBase::kCircle
                        ? static_cast<KLVCollisionCircle*>(ballShape)->radius
                        : 10.0f;
    KLVCollisionBase* own = GetCollisionShape();
    const float h = own && own->kind == KLVCollisionBase::kRect ? (own->bottom - own->top) / 2.0f : 10.0f;
    // The random shift also varies the serve, since Launch turns the held offset into the angle.
    const float bx = x + RandomFloat(10.0f);
    // Leaves a gap of 3 on the field side. With both fallback sizes of 10, a paddle at y 450
    // serves at 427 and one at y 30 at 53.
    const float by = side == 1 ? y - h - r - 3.0f : y + h + r + 3.0f;
    const float position[2] = {bx, by}, none[2] = {0.0f, 0.0f};
    layer->AddObject(ball, position, none, 0.0f, 0.0f);
    Hold(ball, bx, by);
    KLVEntityBoardObject* marker =
        layer->SpawnObject("KLVBoardObject", colour == 1 ? "blueballspawn" : "redballspawn", position, none, 0.0f,
                           0.0f);
    // The marker is tied to the ball: the followerCount moves from any earlier anchor to the new
    // one, so both counts stay right.
    if (marker) {
        if (marker->anchor)
            --marker->anchor->followerCount;
        marker->anchor = ball;
        ++ball->followerCount;
    }
    PlaySound(KLVPaddleSound_Spawn);
    ball->Invalidate();
}

void KLVEntityPaddleBase::HoldBall(KLVEntityBallBase* ball)
{
    if (!ball)
        return;
    // The ball stops but keeps its direction, and it is held at the spot where it was caught.
    const float direction[2] = {ball->dirX, ball->dirY};
    ball->SetVelocity(direction, 0.0f, 0.0f);
    Hold(ball, ball->x, ball->y);
}

void KLVEntityPaddleBase::Launch(KLVEntityBallBase* ball, float offsetX)
{
    float direction[2];
    // The held offset sets the angle: a ball held 5 right of the centre leaves at 81.25 degrees,
    // nearly straight.
    GetDeflection(offsetX, side == 1, direction);
    if (KLVEntityCatchBall* catcher = CatchBall()) {
        // The catch ball fires it off, from rest along this direction.
        catcher->LaunchBall(ball);
        ball->SetVelocity(direction, 0.0f, 0.0f);
    } else {
        ball->SetVelocity(direction, MinSpeed(), ball->acceleration);
    }
    --ball->followerCount;
    // The entry stays in heldBalls, because ReleaseBalls is still walking the list; it clears the
    // list afterwards.
    ball->flags &= ~KLVObjectFlag::Held;
}

void KLVEntityPaddleBase::ReleaseBalls()
{
    // Noted before the list is emptied, so the sound plays once for the whole batch and not at all
    // when nothing was held.
    const bool any = !heldBalls.empty();
    for (KLVHeldBall& held : heldBalls)
        Launch(held.ball, held.offsetX);
    heldBalls.clear();
    if (any)
        PlayReleaseSound();
}

void KLVEntityPaddleBase::PlayReleaseSound()
{
    if (KLVEntityCatchBall* catcher = CatchBall())
        catcher->PlaySound(1);
    else
        PlaySound(KLVPaddleSound_Release);
}

void KLVEntityPaddleBase::ReleaseBall(int32_t ballId)
{
    auto it = std::find_if(heldBalls.begin(), heldBalls.end(),
                           [ballId](const KLVHeldBall& held) { return held.ball->id == ballId; });
    if (it == heldBalls.end())
        return;
    // Unlike Launch, this sets no velocity itself; without a catch ball the released ball keeps
    // the one it has.
    if (KLVEntityCatchBall* catcher = CatchBall())
        catcher->LaunchBall(it->ball);
    --it->ball->followerCount;
    it->ball->flags &= ~KLVObjectFlag::Held;
    heldBalls.erase(it);
    PlayReleaseSound();
}

void KLVEntityPaddleBase::SetHeldOffset(int32_t ballId, const float offset[2])
{
    for (KLVHeldBall& held : heldBalls) {
        // An unchanged offset is skipped, so the ball is not placed again for nothing.
        if (held.ball->id != ballId || (held.offsetX == offset[0] && held.offsetY == offset[1]))
            continue;
        held.offsetX = offset[0];
        held.offsetY = offset[1];
        held.ball->PlaceAt(x + offset[0], y + offset[1]);
    }
}

void KLVEntityPaddleBase::ClearHeldBalls()
{
    for (KLVHeldBall& held : heldBalls) {
        --held.ball->followerCount;
        held.ball->flags &= ~KLVObjectFlag::Held;
    }
    heldBalls.clear();
}

void KLVEntityPaddleBase::ForgetLayerObjects()
{
    // Only the pointers are dropped. The balls and the weapon are not touched, so their counts and
    // flags stay as they are, unlike in ClearHeldBalls.
    heldBalls.clear();
    weapon = nullptr;
}

KLVEntityBoardObject* KLVEntityPaddleBase::AttachWeapon(const ZQEntityTypeRef& ref)
{
    if (ref.className.empty() || ref.typeName.empty() || !layer)
        return nullptr;
    // Taking the weapon already carried reloads it instead of spawning a second one.
    if (weapon && weapon->GetType()->GetNames().Equals(ref)) {
        ReloadWeapon();
        return weapon;
    }
    const float position[2] = {x, y}, none[2] = {0.0f, 0.0f};
    KLVEntityBoardObject* spawned = layer->SpawnObject(ref.className, ref.typeName, position, none, 0.0f, 0.0f);
    if (!spawned)
        return nullptr;
    // Something that is not a weapon is refused and the carried one kept.
    if (!spawned->IsA(KLVKindWeapon)) {
        LogMessage("%s,%s is not a weapon", ref.className.c_str(), ref.typeName.c_str());
        layer->RemoveObject(spawned, true);
        return nullptr;
    }
    // The old weapon goes only once the new one has spawned and passed the check, so a failed
    // attach leaves the paddle as it was. The field is set before Attach because Weapon() reads
    // it.
    DropWeapon();
    weapon = spawned;
    Weapon()->Attach(this);
    ++weapon->followerCount;
    return weapon;
}

void KLVEntityPaddleBase::DropWeapon()
{
    if (!weapon)
        return;
    // The weapon still rides this paddle while it detaches: a catch ball
    // fires the held balls through it.
    KLVEntityWeapon* dropped = Weapon();
    dropped->Detach();
    --dropped->followerCount;
    // Detach may have changed the field, so it is cleared only if it still names the dropped
    // weapon. The local pointer keeps the count correct in either case.
    if (weapon == dropped)
        weapon = nullptr;
}

void KLVEntityPaddleBase::ReloadWeapon()
{
    if (KLVEntityWeapon* carried = Weapon())
        carried->Reload();
}

KLVEntityWeapon* KLVEntityPaddleBase::Weapon() const { return static_cast<KLVEntityWeapon*>(weapon); }

KLVEntityCatchBall* KLVEntityPaddleBase::CatchBall() const
{
    // The kind check comes before the cast, so callers get null for any other weapon and can use
    // the result as a test.
    return CarriesCatchBall() ? static_cast<KLVEntityCatchBall*>(weapon) : nullptr;
}
