#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/objects/KLVEntityBoardObject.h"
#include "engine/render/ZQRawImage.h"

class BoardLayer;
class KLVEntityPaddleBase;
class KLVPlayer;
struct BoardGridEntry;
struct ZQImageListEntry;
struct ZQSoundEntry;

inline constexpr uint32_t KLVKindFlamer = ZQFourCC("FLMR");
inline constexpr uint32_t KLVKindGattling = ZQFourCC("GATL");

enum KLVWeaponState : int32_t {
    KLVWeaponState_Mounted = 0,
    KLVWeaponState_SlidingIn = 1,
    KLVWeaponState_Firing = 2,
    KLVWeaponState_FlyingOff = 3,
};

// The pictures of a weapon's two halves, per side (0 top, 1 bottom) and half
// (0 left, 1 right), each with optional alpha maps.
class KLVEntityWeaponType : public KLVEntityBoardObjectType {
public:
    ~KLVEntityWeaponType() override;
    bool IsA(uint32_t code) const override;

    ZQImageListEntry* halves[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    std::vector<ZQRawImage> halfAlphas[2][2];

protected:
    // Opens one half's image list and alpha maps with the load flags. An
    // empty list is refused, and so are alpha maps that do not fit.
    void LoadHalf(int32_t side, int32_t half, const std::string& image, const std::string& alpha, int flags,
                  int32_t minImages = 1);
    // All four halves from one list: the left half mirrored, the top side
    // flipped.
    void LoadMirroredHalves(const std::string& image, const std::string& alpha, int32_t minImages = 1);
    void FreeHalves();
};

// A list's frames and the alpha maps drawn with them. Null when the list is
// missing or holds no image; maps that do not fit their frames are dropped.
ZQImageListEntry* OpenFrames(const std::string& image, const std::string& alpha, int flags,
                             std::vector<ZQRawImage>* maps, int32_t minImages = 1);
void ReleaseFrames(ZQImageListEntry*& frames, std::vector<ZQRawImage>* maps);
// Opens every named sound that is not open yet; releases them all.
void OpenSounds(const std::string* names, ZQSoundEntry** sounds, int32_t count);
void ReleaseSounds(ZQSoundEntry** sounds, int32_t count);
// Frame f of a list at its top-left corner, through alpha map min(f, maps - 1)
// when there are maps; a refused blit reloads the type and is tried again.
void DrawFrame(ZQScreen2D* screen, ZQEntityBaseType* type, ZQImageListEntry* const& frames,
               const std::vector<ZQRawImage>& maps, int32_t frame, int32_t x, int32_t y, bool centred);
// A frame range of a definition: finite, not negative, first <= last.
bool ValidFrameRange(const float range[2]);

// What a flamer or a minigun can hit: solid, still on the level, not an end
// zone or a paddle, and with a shape.
bool IsWeaponTarget(KLVEntityBoardObject* object);

// A board object that something else may delete before it is used again. It
// is resolved through the layer's own list, so a deleted object is never read.
struct KLVObjectRef {
    KLVEntityBoardObject* object = nullptr;
    int32_t id = 0;

    void Set(KLVEntityBoardObject* target);
    void Clear() { object = nullptr; }
    explicit operator bool() const { return object != nullptr; }
    // The object while it is still on the layer and not removed, else null.
    KLVEntityBoardObject* Resolve(const BoardLayer* layer) const;
};

// What a paddle carries: two halves that slide in from beyond the board's
// edges, ride 60 px either side of the paddle's centre and fly off when the
// weapon is dropped. Kinds add the mechanics.
class KLVEntityWeapon : public KLVEntityBoardObject {
public:
    static constexpr float kHalfOffset = 60.0f;
    static constexpr float kSlideTime = 500.0f;
    static constexpr float kFlySpeed = 0.075f;
    static constexpr float kFlyPull = 0.0002f;

    explicit KLVEntityWeapon(KLVEntityWeaponType* weaponType);
    ~KLVEntityWeapon() override;

    bool Think(float elapsedMs) override;
    bool DrawOn(ZQScreen2D* screen, int32_t pass) override;
    void PlaceAt(float newX, float newY) override;
    void Invalidate() override;

    virtual void Attach(KLVEntityPaddleBase* carrier);
    virtual void Detach();
    virtual void Reload() {}
    virtual void PlaySound(int32_t) {}
    // How much firing from paddle position x would hit, for the computer
    // player; weapons that do not shoot answer 0.
    virtual float EstimateHits(float atX, const std::vector<BoardGridEntry>* cells) const;

    bool OwnerNetworkDriven() const;
    bool FireHeld() const;
    // Off the board past its own edge: the kinds leave their layer then.
    bool FlownOff() const;
    // The colour's meters record, or null without a game.
    struct PowerUpMeters* Meters() const;

    int32_t colour = 0;
    int32_t side = 0;
    KLVEntityPaddleBase* paddle = nullptr;
    KLVPlayer* player = nullptr;
    int32_t frame = 0;
    float framePos = 0.0f;
    int32_t weaponState = KLVWeaponState_Mounted;
    float leftX = 0.0f;
    float rightX = 0.0f;
    float drawY = 0.0f;
    float fallSpeed = 0.0f;
    float leftSlideSpeed = 0.0f, rightSlideSpeed = 0.0f;
    float leftSlideTime = 750.0f, rightSlideTime = 750.0f;
    uint8_t leftArrived = 0, rightArrived = 0;

protected:
    KLVEntityWeaponType* WeaponType() const { return static_cast<KLVEntityWeaponType*>(type); }
    // The sliding and flying step, guarded, then the motion step.
    void WeaponStep(float elapsedMs);
    // A sound of the kind's list, unless the voice it started last still plays.
    void PlayFrom(ZQSoundEntry* const* sounds, int32_t* voices, int32_t count, int32_t index, bool loop);
    void StopVoice(int32_t& voice);
    void PanVoice(int32_t voice);

private:
    void SlideStep(float elapsedMs);
    void FlyStep(float elapsedMs);
};
