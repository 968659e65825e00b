/*
 * Holds what the paddle weapons share: helpers that open, draw and release images and sounds, a
 * checked object reference, and the life of a weapon made of two halves. Attach puts the halves
 * outside the board and SlideStep brings them to the paddle; once both are there the weapon is
 * mounted and PlaceAt keeps them beside it. Detach cuts the ties to paddle and player, and FlyStep
 * then carries the halves away until FlownOff holds. weaponState decides which of these steps
 * runs, and moves are framed by Invalidate calls so that both the old and the new place are
 * redrawn.
 */
#include "board/weapons/KLVEntityWeapon.h"

#include <algorithm>
#include <cmath>

#include "app/KLVGameRegistry.h"
#include "app/KLVPlayer.h"
#include "board/model/BoardLayer.h"
#include "board/objects/KLVEntityPaddleBase.h"
#include "board/match/KLVGameInstance.h"
#include "engine/core/ZQGame.h"
#include "engine/core/ZQLog.h"
#include "engine/files/ZQFileSystem.h"
#include "engine/render/ZQImageFlags.h"
#include "engine/render/ZQScreen2D.h"
#include "engine/resources/ZQAlphaMaps.h"
#include "engine/resources/ZQAssetCache.h"
#include "engine/resources/ZQImageList.h"
#include "engine/sound/ZQSoundManager.h"

// --- Shared resources -------------------------------------------------------

ZQImageListEntry* OpenFrames(const std::string& image, const std::string& alpha, int flags,
                             std::vector<ZQRawImage>* maps, int32_t minImages)
{
    // Null means there are no usable frames. Trouble with the alpha maps alone still returns the
    // frames and leaves *maps as it was.
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    if (!cache || image.empty())
        return nullptr;
    ZQImageListEntry* frames = cache->OpenImageList(image, flags);
    if (frames && frames->count < minImages) {
        LogMessage("Image list %s holds %d images, fewer than %d", image.c_str(), frames->count, minImages);
        // The list was opened above, so it has to be given back before the early return.
        cache->ReleaseImageList(frames);
        return nullptr;
    }
    if (!frames || !maps || alpha.empty() || !CurrentFileSystem)
        return frames;
    ZQFile* file = CurrentFileSystem->OpenFile(alpha, ZQFileOpen::Read | ZQFileOpen::Binary);
    if (!file)
        return frames;
    std::vector<ZQRawImage> read;
    // The maps take the same flags as the images, so a mirrored or flipped image gets maps turned
    // the same way.
    ReadImstFile(file, &read, flags);
    CurrentFileSystem->CloseFile(file);
    bool fit = !read.empty();
    for (size_t i = 0; fit && i < read.size(); ++i) {
        // Surplus maps are measured against the last frame: with 3 frames, map 4 is checked
        // against frame 2. One misfit rejects the whole set, which is why the maps are read into a
        // local vector first.
        const size_t f = std::min(i, size_t(frames->count - 1));
        fit = AlphaMapFits(read[i], frames->widths[f], frames->heights[f]);
    }
    if (fit)
        *maps = std::move(read);
    else
        LogMessage("Alpha maps %s do not fit the images of %s", alpha.c_str(), image.c_str());
    return frames;
}

// Takes the pointer by reference and clears it, so a second call releases nothing twice.
void ReleaseFrames(ZQImageListEntry*& frames, std::vector<ZQRawImage>* maps)
{
    if (frames)
        if (ZQAssetCache* cache = ZQAssetCache::GetSingleton())
            cache->ReleaseImageList(frames);
    frames = nullptr;
    if (maps)
        maps->clear();
}

void OpenSounds(const std::string* names, ZQSoundEntry** sounds, int32_t count)
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    // Filled slots are skipped, so repeated calls don't open a sound again; an empty name leaves
    // its slot null.
    for (int32_t i = 0; cache && i < count; ++i)
        if (!sounds[i] && !names[i].empty())
            sounds[i] = cache->OpenSound(names[i]);
}

void ReleaseSounds(ZQSoundEntry** sounds, int32_t count)
{
    ZQAssetCache* cache = ZQAssetCache::GetSingleton();
    for (int32_t i = 0; i < count; ++i) {
        if (sounds[i] && cache)
            cache->ReleaseSound(sounds[i]);
        sounds[i] = nullptr;
    }
}

// Both frames and maps are references into the type on purpose: when the first blit fails, the
// forced reload may replace them, and the second blit has to see the new ones. There is one retry,
// and its result is ignored.
void DrawFrame(ZQScreen2D* screen, ZQEntityBaseType* type, ZQImageListEntry* const& frames,
               const std::vector<ZQRawImage>& maps, int32_t frame, int32_t x, int32_t y, bool centred)
{
    auto blit = [&] {
        // Having nothing to draw counts as success, otherwise an absent image would force a reload
        // on each draw.
        if (!frames || frames->count < 1)
            return true;
        const int32_t f = std::clamp(frame, 0, frames->count - 1);
        const int32_t left = centred ? x - frames->widths[f] / 2 : x;
        const int32_t top = centred ? y - frames->heights[f] / 2 : y;
        if (!maps.empty())
            return screen->BlitAlphaMap(frames->handles[f], left, top, 0, 0, -1, -1,
                                        &maps[std::min(size_t(f), maps.size() - 1)]);
        return screen->Blit(frames->handles[f], left, top, 0, 0, -1, -1, true);
    };
    if (!screen || blit())
        return;
    type->LoadResources(true);
    blit();
}

// Accepts a finite, ascending range from 0 to below 100000: {2, 5} and {3, 3} pass, {5, 2}
// doesn't. The finite tests also keep out NaN and infinity.
bool ValidFrameRange(const float range[2])
{
    return std::isfinite(range[0]) && std::isfinite(range[1]) && range[0] >= 0.0f && range[0] <= range[1] &&
           range[1] < 100000.0f;
}

// --- Object references --------------------------------------------------------

void KLVObjectRef::Set(KLVEntityBoardObject* target)
{
    object = target;
    id = target ? target->id : 0;
}

KLVEntityBoardObject* KLVObjectRef::Resolve(const BoardLayer* layer) const
{
    if (!object || !layer)
        return nullptr;
    // Only a pointer the layer still holds is read: a deleted object is gone
    // from its list, and a new object at the same address has to match the id.
    const auto& objects = layer->Objects();
    if (std::find(objects.begin(), objects.end(), object) == objects.end())
        return nullptr;
    if (object->id != id || object->HasFlag(KLVObjectFlag::Removed))
        return nullptr;
    return object;
}

// --- Type -------------------------------------------------------------------

KLVEntityWeaponType::~KLVEntityWeaponType() { FreeHalves(); }

bool KLVEntityWeaponType::IsA(uint32_t code) const
{
    return code == KLVKindWeapon || KLVEntityBoardObjectType::IsA(code);
}

// A half that is already loaded is kept, so this can be called again to fill only the gaps.
void KLVEntityWeaponType::LoadHalf(int32_t side, int32_t half, const std::string& image, const std::string& alpha,
                                   int flags, int32_t minImages)
{
    if (!halves[side][half])
        halves[side][half] = OpenFrames(image, alpha, flags, &halfAlphas[side][half], minImages);
}

void KLVEntityWeaponType::LoadMirroredHalves(const std::string& image, const std::string& alpha, int32_t minImages)
{
    // One picture serves all four places. It is used as it stands for the right half of side 1,
    // mirrored for the left half, and flipped as well for side 0.
    constexpr int kFlags[2][2] = {{ZQImageFlag_Mirror | ZQImageFlag_Flip, ZQImageFlag_Flip}, {ZQImageFlag_Mirror, 0}};
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t h = 0; h < 2; ++h)
            LoadHalf(s, h, image, alpha, kFlags[s][h], minImages);
}

void KLVEntityWeaponType::FreeHalves()
{
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t h = 0; h < 2; ++h)
            ReleaseFrames(halves[s][h], &halfAlphas[s][h]);
}

// --- Weapon -------------------------------------------------------------------

KLVEntityWeapon::KLVEntityWeapon(KLVEntityWeaponType* weaponType) : KLVEntityBoardObject(weaponType) {}

KLVEntityWeapon::~KLVEntityWeapon() = default;

bool KLVEntityWeapon::OwnerNetworkDriven() const { return player && player->HasNetworkControl(); }

bool KLVEntityWeapon::FireHeld() const { return player && player->fireHeld; }

// Side 1 leaves past the bottom and the other side past the top, matching the direction of the
// pull in FlyStep.
bool KLVEntityWeapon::FlownOff() const { return side == 1 ? drawY > 740.0f : drawY < -100.0f; }

PowerUpMeters* KLVEntityWeapon::Meters() const
{
    // The colour indexes an array, so values other than 0 and 1 give null, as does a weapon
    // without a game.
    return game && colour >= 0 && colour < 2 ? &game->meters[colour] : nullptr;
}

// The base weapon expects no hits; weapons that can judge a position override this.
float KLVEntityWeapon::EstimateHits(float, const std::vector<BoardGridEntry>*) const { return 0.0f; }

// The game has to be set beforehand, since the player is looked up through it; without one,
// FireHeld stays false. A null carrier keeps the former colour, side and player.
void KLVEntityWeapon::Attach(KLVEntityPaddleBase* carrier)
{
    paddle = carrier;
    if (paddle) {
        colour = int32_t(paddle->colour);
        side = int32_t(paddle->side);
        player = game ? game->PlayerOf(paddle->colour) : nullptr;
    }
    leftX = -100.0f;
    rightX = 740.0f;
    leftSlideTime = rightSlideTime = kSlideTime;
    leftArrived = rightArrived = 0;
    weaponState = KLVWeaponState_SlidingIn;
    drawY = side == 1 ? 410.0f : 70.0f;
}

void KLVEntityWeapon::Detach()
{
    // A second call must not restart the flight, so the rise and fall already under way go on.
    if (weaponState == KLVWeaponState_FlyingOff)
        return;
    // The first push goes towards the middle of the board, against the pull that FlyStep adds.
    fallSpeed = side == 1 ? -kFlySpeed : kFlySpeed;
    weaponState = KLVWeaponState_FlyingOff;
    // A weapon in flight belongs to no one: its paddle and player may go
    // before it leaves the board.
    paddle = nullptr;
    player = nullptr;
}

void KLVEntityWeapon::PlaceAt(float newX, float newY)
{
    KLVEntityBoardObject::PlaceAt(newX, newY);
    switch (weaponState) {
    case KLVWeaponState_Mounted:
    case KLVWeaponState_Firing:
        // The exact comparison works because the stored values come from the same expressions; an
        // unmoved weapon causes no redraw.
        if (leftX == newX - kHalfOffset && rightX == newX + kHalfOffset)
            return;
        Invalidate();
        leftX = newX - kHalfOffset;
        rightX = newX + kHalfOffset;
        Invalidate();
        return;
    case KLVWeaponState_SlidingIn:
        // A half on its way never ends up beyond its place.
        Invalidate();
        // A half that has arrived follows the paddle, one still under way is only held back. With
        // its place at 300, a left half at 250 stays there and one at 320 is put at 300.
        if (leftArrived || newX - kHalfOffset < leftX)
            leftX = newX - kHalfOffset;
        if (rightArrived || rightX < newX + kHalfOffset)
            rightX = newX + kHalfOffset;
        Invalidate();
        return;
    // In flight the halves move by FlyStep alone.
    default:
        return;
    }
}

void KLVEntityWeapon::SlideStep(float t)
{
    if (!paddle)
        return;
    Invalidate();
    // Each half keeps the larger of its speed and what is left over the time
    // left, so it arrives within the slide time and never slows down.
    const float leftTarget = paddle->x - kHalfOffset;
    if (leftArrived) {
        leftX = leftTarget;
    } else {
        // The floor of 1 ms prevents a division by zero once the time has run out. With 400 px to
        // go in 200 ms the rate is 2 px/ms, so a 10 ms step moves 20 px. If the paddle then comes
        // closer and 300 px remain for 190 ms, the rate falls to about 1.58 but the half keeps its
        // 2.
        const float rate = (leftTarget - leftX) / std::max(leftSlideTime, 1.0f);
        // A negative rate means the paddle has moved so that the half is already past its place;
        // it snaps there.
        if (rate < 0.0f) {
            leftX = leftTarget;
        } else if (rate > 0.0f) {
            leftSlideSpeed = std::max(leftSlideSpeed, rate);
            leftX = std::min(leftX + leftSlideSpeed * t, leftTarget);
        }
        leftSlideTime = std::max(0.0f, leftSlideTime - t);
    }
    const float rightTarget = paddle->x + kHalfOffset;
    if (rightArrived) {
        rightX = rightTarget;
    } else {
        // The same from the other side, with the signs turned so that a positive rate again means
        // distance still to cover.
        const float rate = (rightX - rightTarget) / std::max(rightSlideTime, 1.0f);
        if (rate < 0.0f) {
            rightX = rightTarget;
        } else if (rate > 0.0f) {
            rightSlideSpeed = std::max(rightSlideSpeed, rate);
            rightX = std::max(rightX - rightSlideSpeed * t, rightTarget);
        }
        rightSlideTime = std::max(0.0f, rightSlideTime - t);
    }
    Invalidate();
    // Equality is dependable here, since the min and max above return the target itself when a
    // step would overshoot. Arrival is sticky: later paddle moves don't undo it.
    leftArrived = leftArrived || leftX == leftTarget;
    rightArrived = rightArrived || rightX == rightTarget;
    // Sound 0 plays once, when the later of the two halves arrives, because the state changes with
    // it.
    if (leftArrived && rightArrived) {
        PlaySound(0);
        weaponState = KLVWeaponState_Mounted;
    }
}

void KLVEntityWeapon::FlyStep(float t)
{
    // Flight shows the first frame, whatever the animation had reached.
    frame = 0;
    framePos = 0.0f;
    Invalidate();
    leftX -= kFlySpeed * t;
    rightX += kFlySpeed * t;
    drawY += fallSpeed * t;
    Invalidate();
    // The pull is added after the move, so each step travels at the speed from before it. The
    // weapon first drifts inwards, slows, turns and leaves over its own edge.
    fallSpeed += side == 1 ? kFlyPull * t : -kFlyPull * t;
}

void KLVEntityWeapon::WeaponStep(float t)
{
    try {
        if (weaponState == KLVWeaponState_SlidingIn)
            SlideStep(t);
        else if (weaponState == KLVWeaponState_FlyingOff)
            FlyStep(t);
    } catch (...) {
        // An exception ends in a log entry and a request to quit rather than leaving Think;
        // MotionStep still runs afterwards.
        LogString("Weapon Think\n");
        if (ZQGame* owner = ZQGame::GetSingleton())
            owner->RequestQuit();
    }
    MotionStep(t);
}

bool KLVEntityWeapon::Think(float t)
{
    ZQEntityBase::Think(t);
    WeaponStep(t);
    return true;
}

bool KLVEntityWeapon::DrawOn(ZQScreen2D* screen, int32_t pass)
{
    // Draws only in passes with the lowest bit set.
    if (!(pass & 1) || !screen)
        return true;
    KLVEntityWeaponType* t = WeaponType();
    const int32_t s = side == 1 ? 1 : 0;
    const float halfX[2] = {leftX, rightX};
    for (int32_t h = 0; h < 2; ++h) {
        // Loading on demand covers a type whose images haven't been opened yet; DrawFrame draws
        // nothing if the half is still null.
        if (!t->halves[s][h])
            t->LoadResources(false);
        DrawFrame(screen, t, t->halves[s][h], t->halfAlphas[s][h], frame, KLVPixel(halfX[h]), KLVPixel(drawY),
                  true);
    }
    return true;
}

void KLVEntityWeapon::Invalidate()
{
    KLVEntityWeaponType* t = WeaponType();
    // The rectangles are sized from the frames, so these have to be loaded first.
    t->LoadResources(false);
    ZQScreen2D* screen = DirtyScreen();
    if (!screen)
        return;
    const int32_t s = side == 1 ? 1 : 0;
    const float halfX[2] = {leftX, rightX};
    for (int32_t h = 0; h < 2; ++h) {
        const ZQImageListEntry* frames = t->halves[s][h];
        if (!frames || frames->count < 1)
            continue;
        const int32_t f = std::clamp(frame, 0, frames->count - 1);
        // The extra pixel makes up for the halving of odd sizes: a frame 31 wide is drawn from 15
        // left of the centre to 16 right of it, and hw is 16.
        const int32_t hw = frames->widths[f] / 2 + 1, hh = frames->heights[f] / 2 + 1;
        const int32_t cx = KLVPixel(halfX[h]), cy = KLVPixel(drawY);
        // The rectangle takes left, right, top, bottom, in that order.
        const ZQRect rect{cx - hw, cx + hw, cy - hh, cy + hh};
        screen->AddDirtyRect(&rect, false);
    }
}

// Can be called on every step while a sound should last: a voice that is still playing is left
// alone, so loops don't pile up. Nothing starts when sound is off or the index is out of range.
void KLVEntityWeapon::PlayFrom(ZQSoundEntry* const* sounds, int32_t* voices, int32_t count, int32_t index, bool loop)
{
    if (!game || !game->soundOn || index < 0 || index >= count)
        return;
    ZQSoundManager* manager = ZQSoundManager::GetSingleton();
    if (voices[index] != -1 && manager && manager->IsVoicePlaying(voices[index]))
        return;
    voices[index] = PlaySoundEffect(sounds[index], x, 1.0f, 1.0f, loop);
}

// Resets the caller's voice to -1, the mark for none, so stopping twice does nothing and PlayFrom
// can start afresh.
void KLVEntityWeapon::StopVoice(int32_t& voice)
{
    if (voice != -1)
        if (ZQSoundManager* manager = ZQSoundManager::GetSingleton())
            manager->DestroyVoice(voice);
    voice = -1;
}

void KLVEntityWeapon::PanVoice(int32_t voice)
{
    if (voice != -1)
        if (ZQSoundManager* manager = ZQSoundManager::GetSingleton())
            manager->SetVoicePan(voice, x / KLVBoardWidth - 0.5f);
}
