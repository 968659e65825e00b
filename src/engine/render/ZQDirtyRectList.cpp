#include "engine/render/ZQDirtyRectList.h"

#include <algorithm>
#include <cstdint>

namespace {

// An edge moved by an offset, kept inside 0 .. INT32_MAX without overflowing.
int32_t ClampedEdge(int32_t edge, int32_t offset) {
    const int64_t moved = int64_t{edge} + offset;
    return static_cast<int32_t>(std::clamp<int64_t>(moved, 0, INT32_MAX));
}

bool OverlapsOrTouches(const ZQRect& held, const ZQRect& added) {
    return held.right >= added.left && held.left <= added.right && held.bottom >= added.top && held.top <= added.bottom;
}

}  // namespace

bool ZQDirtyRectList::Add(const ZQRect& rect) {
    if (count >= kMaxHeld) return false;
    for (int32_t i = 0; i < count; ++i) {
        // Only the first match grows; a full merge pass would cost more per
        // frame than the few extra pixels it saves.
        if (OverlapsOrTouches(rects[i], rect)) {
            rects[i].UnionRect(rect);
            return true;
        }
    }
    rects[count++] = rect;
    return true;
}

bool ZQDirtyRectList::AddList(const ZQDirtyRectList& other) {
    if (count + other.count >= kCapacity) return false;
    for (const ZQRect& rect : other) Add(rect);
    return true;
}

bool ZQDirtyRectList::AddListOffset(const ZQDirtyRectList& other, const ZQPoint& offset) {
    if (count + other.count >= kCapacity) return false;
    for (const ZQRect& rect : other) {
        // Only the leading edges move, so a negative offset enlarges the
        // rectangle towards the origin rather than shifting it.
        const ZQRect moved{ClampedEdge(rect.left, offset.x), ClampedEdge(rect.right, 0),
                           ClampedEdge(rect.top, offset.y), ClampedEdge(rect.bottom, 0)};
        Add(moved);
    }
    return true;
}

bool ZQDirtyRectList::ClipRect(const ZQRect& rect, ZQRect* out) const {
    *out = ZQRect{};
    for (const ZQRect& dirty : *this) {
        ZQRect part;
        if (!rect.Intersect(dirty, &part)) continue;
        out->UnionRect(part);
        if (out->Contains(rect)) break;
    }
    return true;
}
