/*
 * Simulates fire as one byte of heat per cell: particles move under gravity, steering and random
 * effects and draw trails into the heat buffer, the heat spreads row by row and fades, and Blit
 * looks each cell up in a pixel table. A frame is Step, then Burn, then Blit, since Burn draws
 * from the previous to the current position that Step leaves. The inverted flag, set with the
 * gravity direction, also decides which edge feeds the flame and which way heat travels. Adding,
 * dropping or reordering a random draw changes what a seeded run shows.
 */
#include "gui/widgets/ZQPFireSimulation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ZQRandom.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

template <typename T>
bool ClampInto(T* value, T lo, T hi)
{
    const T old = *value;
    *value = std::clamp(*value, lo, hi);
    return *value == old;
}

bool KeepFinite(float* value, float fallback)
{
    if (std::isfinite(*value))
        return true;
    *value = fallback;
    return false;
}

} // namespace

bool ZQPFireParams::Bound()
{
    const ZQPFireParams defaults;
    bool kept = ClampInto(&width, kMinWidth, kMaxSize);
    // Rows are processed in groups of four columns.
    if (width % 4 != 0) {
        // The minimum of 12 is itself a multiple of 4, so rounding down cannot undershoot it: 639
        // becomes 636.
        width -= width % 4;
        kept = false;
    }
    kept &= ClampInto(&height, kMinHeight, kMaxSize);
    kept &= ClampInto(&numParticles, 0, kMaxParticles);
    kept &= ClampInto(&flameHalf, 0, kMaxFlameHalf);
    kept &= ClampInto(&randEffectChance, 0, 1 << 30);
    kept &= KeepFinite(&gravity, defaults.gravity);
    kept &= KeepFinite(&kickStrength, defaults.kickStrength);
    kept &= KeepFinite(&bounceEnergy, defaults.bounceEnergy);
    return kept;
}

ZQPFireSimulation::ZQPFireSimulation(const ZQPFireParams& fireParams) : params(fireParams)
{
    particles.resize(size_t(params.numParticles));
    for (PFireParticle& p : particles) {
        p.x = p.prevX = RandomX();
        p.y = p.prevY = RandomY();
        p.heat = uint8_t(RandomInt(128) + 127);
    }
    followLeader = RandomInt(2) == 1;
    smallGroups = RandomInt(2) == 1;
    gravityOn = RandomInt(2) == 1;
    heat.Create(params.width, params.height, 8);
    hotGroups.assign(size_t(params.width / 4), 0);
    palette = BuildPalette(params.colorScheme);
}

float ZQPFireSimulation::RandomX() const { return float(RandomInt(uint32_t(params.width - 10)) + 5); }
float ZQPFireSimulation::RandomY() const { return float(RandomInt(uint32_t(params.height - 6)) + 3); }

std::array<ZQColour, 256> ZQPFireSimulation::BuildPalette(int32_t scheme)
{
    std::array<ZQColour, 256> out{};
    for (int i = 0; i < 256; ++i) {
        // The two halves of a ramp meet in the middle: in scheme 4, i / 2 and i - 64 both give 64
        // at 128.
        const bool low = i < 128;
        int r, g, b;
        switch (scheme) {
        case 1: r = 0, g = i, b = low ? 2 * i : 255; break;                            // blue
        case 2: r = g = low ? i / 2 : i - 64, b = i; break;                            // pale blue
        case 3: r = b = low ? i / 4 : i - 96, g = i; break;                            // green
        case 4: r = low ? 2 * i : 255, g = b = low ? i / 2 : i - 64; break;            // red
        default: r = low ? 2 * i : 255, g = i, b = 0; break;                           // orange fire
        }
        out[size_t(i)] = ZQColour::FromRGBA(uint8_t(r), uint8_t(g), uint8_t(b));
    }
    // The hottest entries fade to white, so the core of a flame glows.
    for (int k = 0; k < 32; ++k) {
        ZQColour& c = out[size_t(224 + k)];
        // The share of white runs from 1/32 to 32/32: a channel of 0 becomes 7 at entry 224, 127
        // at 239 and 255 at 255.
        for (uint8_t* channel : {&c.red, &c.green, &c.blue})
            *channel = uint8_t((*channel * (31 - k) + 255 * (k + 1)) >> 5);
    }
    return out;
}

void ZQPFireSimulation::UpdateGravity(float ms)
{
    if (params.gravTime < 1) {
        gravityX = 0;
        gravityY = inverted ? -params.gravity : params.gravity;
        return;
    }
    gravityTimer -= ms;
    if (gravityTimer > 0)
        return;
    switch (RandomInt(4)) {
    case 0: gravityX = 0, gravityY = params.gravity, inverted = false; break;
    case 1: gravityX = -params.gravity, gravityY = 0, inverted = false; break;
    case 2: gravityX = 0, gravityY = -params.gravity, inverted = true; break;
    default: gravityX = params.gravity, gravityY = 0, inverted = false; break;
    }
    // Adding keeps the overshoot: a timer at -6 with a period of 20000 restarts at 19994.
    gravityTimer += float(params.gravTime);
}

void ZQPFireSimulation::RandomEffect()
{
    if (RandomInt(uint32_t(params.randEffectChance) + 1) != 0)
        return;
    switch (RandomInt(10)) {
    case 0: Kick(); break;
    case 1: StopParticles(); break;
    case 2: ScatterGroups(); break;
    case 4:
    case 5: Burst(); break;
    case 6: smallGroups = !smallGroups; break;
    case 8: gravityOn = !gravityOn; break;
    case 9: followLeader = !followLeader; break;
    default: break;
    }
    chaseMouse = !followLeader && RandomInt(4) == 0;
}

void ZQPFireSimulation::Step(float ms, const ZQPoint& mouse)
{
    if (!(ms > 0))
        return;
    // Gravity and effects come first so that they act on this step's motion. ms drives only the
    // gravity timer; particles move by their velocity once per call, however much time has passed.
    UpdateGravity(ms);
    RandomEffect();
    phase += 0.01f;
    if (phase > kPi)
        phase -= kTwoPi;
    for (size_t j = 0; j < particles.size(); ++j)
        MoveParticle(j, mouse);
}

void ZQPFireSimulation::MoveParticle(size_t j, const ZQPoint& mouse)
{
    PFireParticle& p = particles[j];
    // Groups hold 64 or 32768 particles, led by the one with the lowest index: with 64, particle
    // 130 follows 128. Leaders come earlier in the loop, so followers aim at a position already
    // moved in this step.
    const size_t mask = smallGroups ? 63 : 32767;
    if (followLeader && (j & mask) != 0) {
        const PFireParticle& leader = particles[j & ~mask];
        p.targetX = leader.x;
        p.targetY = leader.y;
        p.mode = gravityOn ? 3 : 2;
    } else if (chaseMouse) {
        p.targetX = float(mouse.x);
        p.targetY = float(mouse.y);
        p.mode = gravityOn ? 3 : 2;
    } else {
        p.mode = gravityOn ? 1 : 0;
    }
    p.prevX = p.x;
    p.prevY = p.y;
    if (p.mode & 1) {
        p.vx += gravityX;
        p.vy += gravityY;
    }
    if (p.mode & 2) {
        // A steering particle keeps its speed and turns 5 % of the way to its target.
        float speed = std::hypot(p.vx, p.vy);
        if (speed == 0)
            speed = 2;
        // With no velocity or no distance there is no direction to take, so the slowly turning
        // phase stands in.
        const float heading = (p.vx == 0 && p.vy == 0) ? phase : std::atan2(p.vy, p.vx);
        const float dx = p.targetX - p.x, dy = p.targetY - p.y;
        const float wanted = (dx == 0 && dy == 0) ? phase : std::atan2(dy, dx);
        float turn = wanted - heading;
        // Takes the shorter way round: heading 3.0 and wanted -3.0 differ by -6.0, which becomes
        // about 0.28.
        if (turn > kPi)
            turn -= kTwoPi;
        else if (turn < -kPi)
            turn += kTwoPi;
        const float newHeading = heading + 0.05f * turn;
        p.vx = std::cos(newHeading) * speed;
        p.vy = std::sin(newHeading) * speed;
    }
    p.x += p.vx;
    p.y += p.vy;
    Bounce(p);
}

void ZQPFireSimulation::Bounce(PFireParticle& p) const
{
    const float w = float(params.width), h = float(params.height);
    // Taking the absolute value points the speed inward whatever its sign, so a particle put
    // outside cannot be sent further out by the bounce.
    if (p.x < 5) {
        p.x = 5;
        p.vx = std::fabs(p.vx) * params.bounceEnergy;
        p.vy += RandomFloat(params.kickStrength);
    }
    if (p.x >= w - 5) {
        p.x = w - 6;
        p.vx = -std::fabs(p.vx) * params.bounceEnergy;
        p.vy += RandomFloat(params.kickStrength);
    }
    if (p.y < 5) {
        p.y = 5;
        p.vy = std::fabs(p.vy) * params.bounceEnergy;
        p.vx += RandomFloat(params.kickStrength);
    }
    // Tested after the top edge, so at the minimum height of 7 this one wins and leaves y at 3,
    // inside the buffer.
    if (p.y >= h - 3) {
        p.y = h - 4;
        p.vy = -std::fabs(p.vy) * params.bounceEnergy;
        p.vx += RandomFloat(params.kickStrength);
    }
}

void ZQPFireSimulation::Kick()
{
    for (PFireParticle& p : particles) {
        // Takes back 40 steps' worth of gravity at once: with 0.1 downward, vy drops by 4.
        p.vx -= 40 * gravityX;
        p.vy -= 40 * gravityY;
    }
}

void ZQPFireSimulation::StopParticles()
{
    for (PFireParticle& p : particles)
        p.vx = p.vy = 0;
}

void ZQPFireSimulation::ScatterGroups()
{
    for (size_t group = 0; group + 8 <= particles.size(); group += 8) {
        const float speed = std::fabs(RandomFloat(8));
        const float cx = RandomX(), cy = RandomY();
        const float a = RandomFloat(kPi);
        for (size_t k = group; k < group + 8; ++k) {
            PFireParticle& p = particles[k];
            // prevX and prevY are left to MoveParticle, which copies the new place into them, so a
            // jump made inside Step draws no streak across the buffer.
            p.x = cx + RandomFloat(2);
            p.y = cy + RandomFloat(2);
            p.vx = std::cos(a) * speed;
            p.vy = std::sin(a) * speed;
        }
    }
}

void ZQPFireSimulation::Burst()
{
    const float m = std::fabs(RandomFloat(9)) + 3;
    const bool ring = RandomInt(2) == 1;
    const float cx = RandomX(), cy = RandomY();
    const uint32_t every = RandomInt(3) + 1;
    for (size_t j = 0; j < particles.size(); j += every) {
        PFireParticle& p = particles[j];
        p.x = cx;
        p.y = cy;
        const float g = ring ? m / 2 : std::fabs(RandomFloat(m));
        const float a = RandomFloat(kPi);
        p.vx = std::cos(a) * g;
        p.vy = std::sin(a) * g;
    }
}

void ZQPFireSimulation::Ring()
{
    const float a = RandomFloat(10);
    const uint32_t every = RandomInt(4) + 1;
    const float f = std::fabs(RandomFloat(0.5f)) + 0.4f;
    const bool half = RandomInt(2) == 1;
    const uint32_t how = RandomInt(5);
    const float w = float(params.width), h = float(params.height);
    const float r = h * f / 2;
    // The range of the centre's random offset shrinks as the ring grows: h 100 and f 0.5 give r 25
    // and leave 25 for the vertical offset.
    const float cx = w / 2 + RandomFloat(w / 2 - w * f / 2);
    const float cy = h / 2 + RandomFloat(h / 2 - r);
    for (size_t j = 0; j < particles.size(); j += every) {
        PFireParticle& p = particles[j];
        float t = RandomFloat(kPi);
        p.x = cx + std::sin(t) * r;
        p.y = cy - std::cos(t) * r;
        float g = std::fabs(a) + 2;
        g = half ? g / 2 : std::fabs(RandomFloat(g));
        if (how == 1)
            g = 0;
        if (how == 2)
            t += kPi / 2;
        else if (how == 3)
            t -= kPi / 2;
        // Without a turn this points at the centre: at t 0 the particle sits at the top and moves
        // down. The quarter turns send it along the circle instead, from the top to the left when
        // how is 2 and to the right when it is 3.
        p.vx = -std::sin(t) * g;
        p.vy = std::cos(t) * g;
    }
}

void ZQPFireSimulation::Raise(int32_t column, int32_t row, uint8_t value)
{
    if (column < 0 || column >= params.width || row < 0 || row >= params.height)
        return;
    uint8_t* cell = Cell(column, row);
    *cell = std::max(*cell, value);
}

void ZQPFireSimulation::DrawTrail(const PFireParticle& p)
{
    const float w = float(params.width), h = float(params.height);
    if (!(p.prevX >= 5 && p.prevX < w - 5 && p.prevY >= 3 && p.prevY < h - 3))
        return;
    // A particle the effects left outside the buffer (or a non-finite one)
    // draws no trail this frame; the next bounce brings it back.
    if (!(p.x >= 0 && p.x < w && p.y >= 0 && p.y < h))
        return;
    int32_t x0 = int32_t(p.prevX), y0 = int32_t(p.prevY);
    const int32_t x1 = int32_t(p.x), y1 = int32_t(p.y);
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const uint8_t glow = uint8_t(p.heat / 2);
    // Integer line stepping (Bresenham): error falls by the shorter distance at each step, and a
    // negative value moves the shorter axis. From (10, 10) to (14, 12) it starts at 2 and visits
    // rows 10, 10, 11, 11 and 12.
    int32_t error = (xMajor ? dx : dy) / 2;
    for (int32_t steps = std::max(dx, dy); steps >= 0; --steps) {
        Raise(x0, y0, p.heat);
        if (xMajor) {
            Raise(x0, y0 - 1, glow);
            Raise(x0, y0 + 1, glow);
            x0 += sx;
            error -= dy;
            if (error < 0) {
                y0 += sy;
                error += dx;
            }
        } else {
            Raise(x0 - 1, y0, glow);
            Raise(x0 + 1, y0, glow);
            y0 += sy;
            error -= dx;
            if (error < 0) {
                x0 += sx;
                error += dy;
            }
        }
    }
}

void ZQPFireSimulation::FeedEdge()
{
    const int32_t feedRow = inverted ? 2 : params.height - 2;
    // This is the row that feeds under the opposite gravity, so heat left there before a flip goes
    // out.
    const int32_t clearRow = inverted ? params.height - 2 : 2;
    std::fill_n(Cell(0, clearRow), params.width, uint8_t(0));
    const int32_t limit = 254 >> params.flameHalf;
    int32_t v = int32_t(RandomInt(uint32_t(255 >> params.flameHalf)));
    uint8_t* row = Cell(0, feedRow);
    for (int32_t c = 4; c <= params.width - 5; ++c) {
        const int32_t base = row[c] != 0 ? row[c] : v;
        // Each cell drifts by -32 to 31 from its old value, or from the value just before it in
        // the row if it was 0. The mask wraps negatives to high values: 10 - 32 becomes 234, cut
        // to 63 for a flameHalf of 2.
        const int32_t t = (base + int32_t(RandomInt(64)) - 32) & 255;
        v = std::min(t, limit);
        row[c] = uint8_t(v);
    }
}

void ZQPFireSimulation::PropagateRow(int32_t r, int32_t target)
{
    const uint8_t* src = Cell(0, r);
    uint8_t* dst = Cell(0, target);
    // The outer four columns on each side stay out, so c - 1 and c + 1 lie inside the row.
    const int32_t groups = params.width / 4 - 2;
    for (int32_t g = 1; g <= groups; ++g) {
        const int32_t c0 = 4 * g;
        const bool hot = (src[c0] | src[c0 + 1] | src[c0 + 2] | src[c0 + 3]) != 0;
        // From the second row of a pass on, hotGroups tells whether this group was hot in the row
        // handled just before, which is now the target. A group is skipped only if it was cold in
        // both; without the flag, heat in the target would stay frozen once its source went cold.
        if (hot || hotGroups[size_t(g)]) {
            for (int32_t c = c0; c < c0 + 4; ++c) {
                // Averages four cells: 100, 120 and 100 with a target of 40 and a fade of 6 give
                // 354, so 88.
                const int32_t sum = src[c - 1] + src[c] + src[c + 1] + dst[c] - params.burnFade;
                dst[c] = uint8_t(std::clamp(sum >> 2, 0, 255));
            }
        }
        hotGroups[size_t(g)] = hot;
    }
    if ((r & 1) && r > 2 && r < params.height - 3)
        Flare(r);
}

void ZQPFireSimulation::Flare(int32_t r)
{
    // Sparks flare in the cooler parts of the flame.
    const int32_t c = 5 + int32_t(RandomInt(uint32_t(params.width - 10)));
    const int32_t cell = *Cell(c, r);
    if (cell <= 32 || cell >= 128)
        return;
    const uint8_t bright = uint8_t(std::min(2 * cell, 255));
    *Cell(c, r - 1) = bright;
    *Cell(c, r + 1) = bright;
    *Cell(c - 1, r) = bright;
    *Cell(c + 1, r) = bright;
}

void ZQPFireSimulation::Propagate()
{
    // Both loops walk towards the feeding edge, so a row is read as a source before it becomes a
    // target and the spread carries heat one row per pass. The opposite order would smear it
    // across the whole buffer at once.
    if (!inverted) {
        for (int32_t r = 3; r <= params.height - 2; ++r)
            PropagateRow(r, r - 1);
    } else {
        for (int32_t r = params.height - 4; r >= 2; --r)
            PropagateRow(r, r + 1);
    }
}

void ZQPFireSimulation::BurnImage(const ZQRawImage& image)
{
    if (image.BitsPerPixel() != 8)
        return;
    const int32_t w = std::min(image.Width(), params.width);
    const int32_t h = std::min(image.Height(), params.height);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = image.Row(y);
        // This overwrites rather than raises, so a pixel of 50 also cools a cell of 200.
        uint8_t* dst = Cell(0, y);
        for (int32_t x = 0; x < w; ++x)
            if (src[x] > 10)
                dst[x] = src[x];
    }
}

void ZQPFireSimulation::DrawTrails()
{
    for (const PFireParticle& p : particles)
        DrawTrail(p);
}

void ZQPFireSimulation::Burn(const ZQRawImage* burnImage)
{
    if (burnImage)
        BurnImage(*burnImage);
    DrawTrails();
    if (params.burnEdges)
        FeedEdge();
    Propagate();
}

void ZQPFireSimulation::Blit(const ZQSurfaceDesc& surface, const ZQPixelFormat& format, const uint16_t* pixels,
                             int32_t left, int32_t top) const
{
    if (!surface.pixels || surface.bytesPerPixel != 2)
        return;
    // A left of -10 starts at buffer column 10, which lands on surface column 0; a position wholly
    // outside leaves the ranges empty.
    const int32_t x0 = std::max(0, -left), x1 = std::min(params.width, surface.width - left);
    const int32_t y0 = std::max(0, -top), y1 = std::min(params.height, surface.height - top);
    const int32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* src = heat.Row(y);
        auto* dst = reinterpret_cast<uint16_t*>(surface.pixels + size_t(top + y) * size_t(surface.pitch)) + left;
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t h = src[x];
            if (!params.transparent) {
                dst[x] = pixels[h];
                continue;
            }
            const int32_t s = pixels[h];
            if (h == 0 || s == 0)
                continue;
            const int32_t p = dst[x];
            int32_t out = 0;
            // Heat serves as opacity in each channel: with mask 31, surface 7, source 31 and heat
            // 128 give 7 + 12, or 19. The last mask drops fraction bits that fall below the
            // channel.
            for (int32_t m : masks)
                out |= (((((s & m) - (p & m)) * h) >> 8) + (p & m)) & m;
            dst[x] = uint16_t(out);
        }
    }
}
