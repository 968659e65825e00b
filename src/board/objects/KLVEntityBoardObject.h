#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "board/model/KLVBoardKinds.h"
#include "board/model/KLVCollisionBase.h"
#include "engine/entities/ZQEntityBase.h"
#include "engine/entities/ZQEntityTypeRef.h"
#include "engine/render/ZQRect.h"

class BoardLayer;
class KLVEntityObjectState;
class KLVGameInstance;
class ZQDefinitionText;
class ZQFile;
class ZQScreen2D;

// Where a swept shape touched something: the contact point, the direction to
// go on in (a unit vector) and how much of the move is left.
struct KLVContact {
    float pointX = 0.0f;
    float pointY = 0.0f;
    float dirX = 0.0f;
    float dirY = 0.0f;
    float remaining = 0.0f;
};

class KLVEntityBoardObjectType : public ZQEntityBaseType {
public:
    // States a definition may list; more is refused.
    static constexpr int32_t kMaxStates = 64;

    std::unique_ptr<ZQEntityBase> CreateInstance() override;
    bool IsA(uint32_t code) const override;
    // Reads "category", "preload", "NumStates" and "State%d"; false for a
    // state count out of range.
    bool ReadObjectKeys(ZQDefinitionText& definition);

    uint8_t preload = 0;
    int32_t category = 0;
    std::vector<ZQEntityTypeRef> stateRefs;
};

class KLVEntityBoardObjectPrototype : public ZQEntityTypePrototype {
public:
    std::unique_ptr<ZQEntityBaseType> CreateType(ZQDefinitionText& definition) const override;
};

// Everything that lives on a level. Position, a velocity made of a unit
// direction, a speed and an acceleration, states, and collision-aware
// movement against the paddles, the cell grid and the side walls.
class KLVEntityBoardObject : public ZQEntityBase {
public:
    // Moves one motion step may make: the first and four continuations.
    static constexpr uint32_t kMaxMoves = 5;

    explicit KLVEntityBoardObject(KLVEntityBoardObjectType* objectType);
    ~KLVEntityBoardObject() override;

    bool Think(float elapsedMs) override;

    virtual bool Initialise() { return true; }
    virtual bool DrawOn(ZQScreen2D* screen, int32_t pass);
    virtual bool DrawPreview(ZQScreen2D* screen, int32_t x, int32_t y, int32_t w, int32_t h);
    virtual void ReleaseResources();
    // The record in a board file: f32 x, f32 y; the result is the sum of
    // their bit patterns.
    virtual uint32_t Write(ZQFile* file);
    virtual uint32_t Read(ZQFile* file, uint32_t version);
    virtual void SetPosition(float newX, float newY);
    virtual void PlaceAt(float newX, float newY);
    virtual void GetPosition(float out[2]) const;
    virtual void SetVelocity(const float direction[2], float newSpeed, float newAcceleration);
    virtual void Move(float dx, float dy);
    virtual void OnCollide(KLVEntityBoardObject* mover, KLVContact* contact);
    virtual float GetHitPoints() const;
    virtual bool ContainsPoint(int32_t px, int32_t py);
    virtual void Invalidate();
    virtual ZQRect GetBounds();
    virtual uint32_t GetNetState() const { return 0; }
    virtual void SetNetState(uint32_t) {}

    bool SetState(int32_t index, bool invalidate);
    bool AdvanceState();
    KLVEntityObjectState* GetNextState() const;
    KLVCollisionBase* GetCollisionShape();
    void GetCollisionOffset(float out[2]) const;
    bool HasCollisionShape() const;
    bool NextHitDestroys() const;
    static bool SweepTest(KLVCollisionBase* moverShape, const KLVCollisionBase* otherShape, const float move[2],
                          KLVContact& contact);

    bool IsA(uint32_t code) const { return type && type->IsA(code); }
    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    KLVEntityBoardObjectType* ObjectType() const { return static_cast<KLVEntityBoardObjectType*>(type); }
    // The screen that collects dirty rectangles: the game's back screen.
    ZQScreen2D* DirtyScreen() const;
    // The game's speed limits (0.2 and 0.4 px/ms without a game).
    float MinSpeed() const;
    float MaxSpeed() const;
    // A ball whose owning player is driven over the network: its collisions
    // and hits belong to the peer.
    bool IsNetworkDriven() const;

    int32_t id = 0;
    uint32_t flags = KLVObjectFlag::Active;
    int32_t followerCount = 0;
    uint32_t moveDepth = 0;
    float x = 0.0f, y = 0.0f;
    float dirX = 0.0f, dirY = 0.0f;
    float speed = 0.0f;
    float launchSpeed = 0.0f;
    float acceleration = 0.0f;
    KLVEntityBoardObject* anchor = nullptr;
    float idleTime = 0.0f;
    float stateTime = 0.0f;
    float sortKey = 0.0f;
    std::vector<std::unique_ptr<KLVEntityObjectState>> states;
    KLVEntityObjectState* state = nullptr;
    int32_t stateIndex = -1;
    BoardLayer* layer = nullptr;
    KLVGameInstance* game = nullptr;

protected:
    // Integration, collision-aware move, state timer and state think.
    void MotionStep(float elapsedMs);
    // The state timer and the state's think.
    void StateStep(float elapsedMs);
    void EnterState(int32_t index);
    // The state AdvanceState would enter, or -1; needs a current state.
    int32_t NextStateIndex() const;

private:
    bool CollideWithPaddles(KLVCollisionBase* shape, float m[2], bool notify);
    // Returns true when the move ended in a bounce.
    bool CollideWithGrid(KLVCollisionBase* shape, float m[2], bool notify, bool* leftGrid);
};
