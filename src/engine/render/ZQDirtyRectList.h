#pragma once
#include <array>
#include <cstdint>

#include "engine/render/ZQRect.h"

// The areas of a screen that changed this frame: every draw operation is
// clipped to them and Present shows only them. A fixed array, so that marking
// costs no allocation per frame. A new rectangle merges into the first held
// one it overlaps or touches; otherwise it is appended.
class ZQDirtyRectList {
public:
    // Room for 100, but Add refuses once 99 are held; callers that are
    // refused collapse the list into the whole surface.
    static constexpr int32_t kCapacity = 100;
    static constexpr int32_t kMaxHeld = kCapacity - 1;

    // False (nothing changed) when 99 rectangles are already held.
    bool Add(const ZQRect& rect);
    // All or nothing: false when count + other's count would reach 100.
    bool AddList(const ZQDirtyRectList& other);
    // Adds other's rectangles with their left and top edges moved by offset
    // (right and bottom stay), each edge clamped at 0. All or nothing.
    bool AddListOffset(const ZQDirtyRectList& other, const ZQPoint& offset);
    // out = bounding box of the dirty parts of rect ({0, 0, 0, 0} when none).
    // Always true.
    bool ClipRect(const ZQRect& rect, ZQRect* out) const;

    void Clear() { count = 0; }
    int32_t GetCount() const { return count; }
    const ZQRect& operator[](int32_t index) const { return rects[index]; }
    const ZQRect* begin() const { return rects.data(); }
    const ZQRect* end() const { return rects.data() + count; }

private:
    std::array<ZQRect, kCapacity> rects{};
    int32_t count = 0;
};
