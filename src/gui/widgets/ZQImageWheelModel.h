#pragma once
#include <cstdint>
#include <vector>

#include "engine/render/ZQPixelFormat.h"
#include "engine/render/ZQRect.h"
#include "engine/render/ZQSurfaceDesc.h"

class ZQImageSurface;

// The shape of an image wheel, as its definition gives it.
struct ZQImageWheelShape {
    static constexpr float kFront = 1.570795f;

    float radius = 80.0f;
    float radiansPerMs = 0.0020943936f;  // a half turn in 1.5 s
    float spacing = 1.0471967f;          // 60 degrees between neighbours
    int32_t imageWidth = 64;
    int32_t imageHeight = 64;
    // Neighbours laid out on each side of the front item, less one.
    uint32_t neighbourCount = 1;

    // Wheels of at most this many items do not wrap around.
    bool NoWrap(size_t count) const { return size_t(neighbourCount) * 2 + 2 >= count; }
};

// One item on the wheel. The data is pointer-sized: scenes hang their own
// records on the items.
struct WheelItem {
    int32_t itemValue = 0;
    intptr_t itemData = 0;
    int32_t image = -1;
    bool hidden = true;
    float angle = 0;
    float edgeRadius = 0;
    float halfAngle = 0;
};

// Where one item lands on the screen this frame; drawn only when facing.
struct WheelItemSpan {
    int32_t left = 0, right = 0;
    float leftHeight = 0, rightHeight = 0;
    float leftBrightness = 0, rightBrightness = 0;
    bool Facing() const { return left < right; }
};

// The carousel's items and turning, free of any element: which item is at
// the front, how far a turn has gone, and where each item stands on the
// circle.
class ZQImageWheelModel {
public:
    // With imageValid false the item has no size and is never drawn.
    void AddItem(int32_t image, int32_t itemValue, intptr_t itemData, bool imageValid, const ZQImageWheelShape& shape);
    void ClearItems();
    // Lays the items out around the one at index (clamped to the items);
    // returns the index used, or -1 without items.
    int32_t ArrangeItems(int32_t index, const ZQImageWheelShape& shape);
    // Start a turn; false when it was refused at the end of a wheel that
    // does not wrap (no sound then).
    bool RotateNext(const ZQImageWheelShape& shape);
    bool RotatePrevious(const ZQImageWheelShape& shape);
    // One frame of a running turn (left alone once after SetPosition).
    void Step(float ms, const ZQImageWheelShape& shape);
    // A fractional position 0..1 over all items, for a scroll bar.
    void SetPosition(float position, const ZQImageWheelShape& shape);
    // Index min(value, count - 1) compared unsigned.
    void SetCurrentClamped(int32_t value, const ZQImageWheelShape& shape);
    // The first item holding data, which comes to the front at once.
    bool SelectData(intptr_t data, const ZQImageWheelShape& shape);
    // Selects item 0 when nothing is selected yet.
    void SelectFirstIfNone(const ZQImageWheelShape& shape);

    WheelItemSpan Span(const WheelItem& item, int32_t centreX, const ZQImageWheelShape& shape) const;

    const std::vector<WheelItem>& Items() const { return items; }
    const WheelItem* CurrentItem() const;
    int32_t current = -1;
    int32_t target = -1;
    int32_t turnDirection = 0;  // 0 still, 1 to the next item, 2 to the previous
    float turnOffset = 0;
    bool positionSet = false;

private:
    // direction 1 to the next item, 2 to the previous one.
    bool StartTurn(int32_t direction, const ZQImageWheelShape& shape);

    std::vector<WheelItem> items;
};

// Draws one item squeezed into width columns at (x, y), each column centred
// in a box of boxHeight rows, its height and brightness running linearly from
// the left to the right values. Only pixels inside clip are written, so an
// image shorter than its box, or a column taller than it, stays in the box.
void DrawWheelColumns(const ZQSurfaceDesc& surface, const ZQPixelFormat& format, const ZQImageSurface& image,
                      const ZQRect& clip, int32_t x, int32_t y, int32_t width, int32_t boxHeight,
                      const WheelItemSpan& span);
