#pragma once
#include <algorithm>
#include <cstdint>

// A position in screen pixels.
struct ZQPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// A screen rectangle; right and bottom are exclusive, so {0, 10, 0, 10} is
// 10 x 10 pixels. Empty when left >= right or top >= bottom.
struct ZQRect {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return left >= right || top >= bottom; }

    // out = the overlap; true when it holds at least one pixel. out is
    // written even when the rectangles do not overlap.
    bool Intersect(const ZQRect& other, ZQRect* out) const {
        out->left = std::max(left, other.left);
        out->right = std::min(right, other.right);
        out->top = std::max(top, other.top);
        out->bottom = std::min(bottom, other.bottom);
        // Compared, not subtracted: the edges of an inverted rectangle can be
        // far enough apart for their difference to overflow.
        return out->right > out->left && out->bottom > out->top;
    }

    bool Contains(const ZQRect& other) const {
        return left <= other.left && right >= other.right && top <= other.top && bottom >= other.bottom;
    }

    // Grows this rectangle to the bounding box of both. A rectangle without
    // width or height is taken over by other; an empty other changes nothing.
    void UnionRect(const ZQRect& other) {
        if (Width() == 0 || Height() == 0) {
            *this = other;
            return;
        }
        if (other.Width() <= 0 || other.Height() <= 0) return;
        left = std::min(left, other.left);
        right = std::max(right, other.right);
        top = std::min(top, other.top);
        bottom = std::max(bottom, other.bottom);
    }

    bool operator==(const ZQRect&) const = default;
};
