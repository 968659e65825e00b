#pragma once
#include <cmath>
#include <cstdint>

#include "engine/core/ZQRandom.h"

// The constants of a jagged bolt: how long its segments are, how far it
// wanders from the straight line, whether branches turn to the quadrant of
// the bolt's direction, and the longest bolt that is drawn at all.
struct KLVBoltShape {
    float segment;      // segments are |RandomFloat(segment)| + minSegment long
    float minSegment;
    float wander;       // sideways offset RandomFloat(wander)
    bool quadrantFix;   // branch angles follow bolts that point left
    float maxLength = 2048.0f;
};

// A bolt from p to q of the given thickness (strokes of thickness x
// thickness one-pixel lines; thickness 1 draws nothing), branching with the
// given chance into thinner, shorter bolts. line(x1, y1, x2, y2) draws one
// stroke. A bolt whose length is not a number, infinite or beyond the
// shape's longest draws nothing, so every bolt ends.
template <class Line>
void DrawJaggedBolt(const KLVBoltShape& shape, const float p[2], const float q[2], int32_t thickness, float chance,
                    float branchLength, Line&& line)
{
    const float dx = q[0] - p[0], dy = q[1] - p[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length <= shape.maxLength) || !std::isfinite(p[0]) || !std::isfinite(p[1]))
        return;
    const float ux = length != 0.0f ? dx / length : dx;
    const float uy = length != 0.0f ? dy / length : dy;
    const float nx = -uy, ny = ux;
    const int32_t h = thickness / 2;
    float t = 0.0f;
    float cx = p[0], cy = p[1];
    for (;;) {
        const float bx = cx, by = cy;
        t += std::fabs(RandomFloat(shape.segment)) + shape.minSegment;
        if (t >= length) {
            cx = q[0];
            cy = q[1];
        } else {
            const float side = RandomFloat(shape.wander);
            cx = p[0] + t * ux + side * nx;
            cy = p[1] + t * uy + side * ny;
        }
        for (int32_t j = -h; j < h; ++j)
            for (int32_t i = -h; i < h; ++i)
                line(int32_t(bx) + i, int32_t(by) + j, int32_t(cx) + i, int32_t(cy) + j);
        if (cx == q[0] && cy == q[1])
            return;
        if (thickness >= 2 && chance > std::fabs(RandomFloat(1.0f))) {
            float angle = RandomFloat(40.0f) * 3.14159f / 180.0f + std::atan(uy / ux);
            if (shape.quadrantFix && ux < 0.0f && uy != 0.0f)
                angle += 3.14159f;
            const float reach = std::fabs(RandomFloat(branchLength * 0.5f)) + branchLength * 0.5f;
            const float from[2] = {cx, cy};
            const float to[2] = {cx + std::cos(angle) * reach, cy + std::sin(angle) * reach};
            DrawJaggedBolt(shape, from, to, thickness - 1, chance * 0.5f, std::fmin(length - t, branchLength * 0.5f),
                           line);
        }
    }
}
