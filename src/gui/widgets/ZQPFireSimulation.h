#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/render/ZQColour.h"
#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQRawImage.h"
#include "engine/render/ZQRect.h"
#include "engine/render/ZQSurfaceDesc.h"

// The numbers a particle fire runs on, as its definition gives them after
// Bound(): every random range they open is non-empty and every buffer index
// they lead to lies inside the heat buffer.
struct ZQPFireParams {
    static constexpr int32_t kMinWidth = 12;
    static constexpr int32_t kMinHeight = 7;
    static constexpr int32_t kMaxSize = 2048;
    static constexpr int32_t kMaxParticles = 65536;
    static constexpr int32_t kMaxFlameHalf = 7;

    int32_t width = 0;
    int32_t height = 0;
    int32_t numParticles = 0;
    bool transparent = false;
    int32_t colorScheme = 0;
    int32_t flameHalf = 0;
    int32_t gravTime = 20000;
    float gravity = 0.1f;
    int32_t randEffectChance = 4;
    float kickStrength = 0.5f;
    float bounceEnergy = 0.95f;
    int32_t burnFade = 6;
    bool burnEdges = false;

    // Clamps the sizes (the width also down to a multiple of 4), the particle
    // count, FlameHalf and the effect chance into range, and replaces
    // non-finite floats by their defaults. True when nothing had to change.
    bool Bound();
};

struct PFireParticle {
    float x = 0, y = 0;
    float vx = 0, vy = 0;
    float prevX = 0, prevY = 0;
    float targetX = 0, targetY = 0;
    int32_t mode = 0;  // bit 0: gravity applies; bit 1: steer toward the target
    uint8_t heat = 0;
};

// The flame effect itself, free of any element: an 8-bit heat buffer that
// particles draw glowing trails into and that rises and fades every frame,
// shown through a 256-colour palette. All randomness comes from the
// process-wide sequence, so a seeded run repeats exactly.
class ZQPFireSimulation {
public:
    // params must have been bounded.
    explicit ZQPFireSimulation(const ZQPFireParams& params);

    // The palette of a colour scheme (0 to 4; any other gives 0), its top 32
    // entries fading to white.
    static std::array<ZQColour, 256> BuildPalette(int32_t scheme);

    // One frame of particle motion (nothing when ms <= 0). mouse is where
    // chasing particles steer to, in buffer coordinates.
    void Step(float ms, const ZQPoint& mouse);

    // Heat from the burn image (8 bits; null for none), the particle trails,
    // the edge feed and one propagation pass: the four steps below in order.
    void Burn(const ZQRawImage* burnImage);
    // Burn image pixels hotter than 10 are written in, anchored top-left.
    void BurnImage(const ZQRawImage& image);
    void DrawTrails();
    // Only when the definition asks for burning edges.
    void FeedEdge();
    void Propagate();

    // Paints the buffer at (left, top) of a 16-bit surface through pixels;
    // parts outside the surface are skipped.
    void Blit(const ZQSurfaceDesc& surface, const ZQPixelFormat& format, const uint16_t* pixels, int32_t left,
              int32_t top) const;

    // The random effects, public so that they can be tried one by one.
    void Kick();
    void StopParticles();
    void ScatterGroups();
    void Burst();
    void Ring();

    const ZQPFireParams& Params() const { return params; }
    const std::array<ZQColour, 256>& Palette() const { return palette; }
    std::vector<PFireParticle>& Particles() { return particles; }
    ZQRawImage& Heat() { return heat; }
    const ZQRawImage& Heat() const { return heat; }
    bool Inverted() const { return inverted; }
    float GravityX() const { return gravityX; }
    float GravityY() const { return gravityY; }
    void SetFlags(bool leader, bool small, bool gravity)
    {
        followLeader = leader;
        smallGroups = small;
        gravityOn = gravity;
    }
    void SetChaseMouse(bool chase) { chaseMouse = chase; }

private:
    void UpdateGravity(float ms);
    void RandomEffect();
    void MoveParticle(size_t index, const ZQPoint& mouse);
    void Bounce(PFireParticle& p) const;
    void DrawTrail(const PFireParticle& p);
    void PropagateRow(int32_t row, int32_t target);
    void Flare(int32_t row);
    uint8_t* Cell(int32_t column, int32_t row) { return heat.Row(row) + column; }
    void Raise(int32_t column, int32_t row, uint8_t value);
    float RandomX() const;
    float RandomY() const;

    ZQPFireParams params;
    std::vector<PFireParticle> particles;
    ZQRawImage heat;
    std::array<ZQColour, 256> palette{};
    bool followLeader = false;
    bool smallGroups = false;
    bool gravityOn = false;
    bool inverted = false;
    bool chaseMouse = false;
    float gravityTimer = 0;
    float gravityX = 0;
    float gravityY = 0;
    float phase = 3.0f;
    std::vector<uint8_t> hotGroups;
};
