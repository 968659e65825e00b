#pragma once
#include <cstdint>
#include <memory>

// Collision shapes of board objects: a circle or an axis-aligned rectangle.
// The swept test (KLVEntityBoardObject::SweepTest) moves circles against
// both; a level's play field is a rectangle used from the inside.
class KLVCollisionBase {
public:
    static constexpr uint32_t kBase = 0;
    static constexpr uint32_t kCircle = 1;
    static constexpr uint32_t kRect = 2;

    virtual ~KLVCollisionBase() = default;

    virtual void SetCentre(float x, float y);
    // Null for the base, which has no geometry.
    virtual std::unique_ptr<KLVCollisionBase> Clone() const;

    // Stores the edges and puts the centre at their midpoint. Argument order:
    // left, top, right, bottom.
    void SetBounds(float left, float top, float right, float bottom);

    float centreX = 0.0f;
    float centreY = 0.0f;
    uint32_t kind = kBase;

    // Edges; only a rectangle uses them, but SetBounds belongs to every shape.
    float left = 0.0f;
    float right = 1.0f;
    float top = 0.0f;
    float bottom = 1.0f;

protected:
    explicit KLVCollisionBase(uint32_t shapeKind) : kind(shapeKind) {}
};

class KLVCollisionCircle : public KLVCollisionBase {
public:
    KLVCollisionCircle() : KLVCollisionBase(kCircle) {}
    std::unique_ptr<KLVCollisionBase> Clone() const override;

    float radius = 1.0f;
};

class KLVCollisionRect : public KLVCollisionBase {
public:
    KLVCollisionRect() : KLVCollisionBase(kRect) {}
    // Keeps width and height; nothing changes when the centre is unchanged,
    // even if the edges were set without a matching centre.
    void SetCentre(float x, float y) override;
    std::unique_ptr<KLVCollisionBase> Clone() const override;

    // Used from the inside: a circle within bounces off the left and right
    // sides. Only a layer's play field sets it.
    uint8_t isContainer = 0;
};
