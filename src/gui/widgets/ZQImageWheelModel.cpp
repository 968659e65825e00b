/*
 * Keeps a carousel of items on a circle and draws one of them as a squeezed, shaded picture.
 * Angles are in radians with the front at kFront; larger angles lie to the left, where previous
 * items stand. ArrangeItems gives resting angles around one item, and turnOffset is added to all
 * of them in Span, so a turn is one changing number plus a single rearrangement half-way.
 * StartTurn picks the target, Step advances the offset, and Span's result feeds DrawWheelColumns.
 * The selection is current, which differs from target only in the first half of a turn.
 */
#include "gui/widgets/ZQImageWheelModel.h"

#include <algorithm>
#include <cmath>

#include "engine/render/ZQImageSurface.h"

void ZQImageWheelModel::AddItem(int32_t image, int32_t itemValue, intptr_t itemData, bool imageValid,
                                const ZQImageWheelShape& shape)
{
    WheelItem item;
    item.image = image;
    item.itemValue = itemValue;
    item.itemData = itemData;
    // An item that fails this test keeps an edgeRadius of 0, so Span gives it equal left and right
    // and it is never facing. Otherwise edgeRadius is the distance from the wheel's centre to the
    // card's side edge: width 64 and radius 80 give sqrt(32 * 32 + 80 * 80), about 86.2. Both
    // values are fixed now, so a later change of shape does not reach items already added.
    if (imageValid && shape.radius > 0) {
        const float halfWidth = float(shape.imageWidth / 2);
        item.edgeRadius = std::sqrt(halfWidth * halfWidth + shape.radius * shape.radius);
        item.halfAngle = std::tanh(halfWidth / shape.radius);
    }
    items.push_back(item);
}

void ZQImageWheelModel::ClearItems()
{
    // -1 means nothing selected, which CurrentItem and SelectFirstIfNone test for.
    current = target = -1;
    items.clear();
}

int32_t ZQImageWheelModel::ArrangeItems(int32_t index, const ZQImageWheelShape& shape)
{
    if (items.empty())
        return -1;
    const int32_t count = int32_t(items.size());
    for (WheelItem& item : items) {
        item.angle = 0;
        item.hidden = true;
    }
    // A turn still running after the items were replaced can name an index
    // that is gone; the nearest item stands in.
    const int32_t s = std::clamp(index, 0, count - 1);
    items[size_t(s)].angle = ZQImageWheelShape::kFront;
    items[size_t(s)].hidden = false;
    // A wheel that wraps has enough items for every place: with neighbourCount 1, wrapping starts
    // at 5 items, which is the front one and two on each side.
    const bool noWrap = shape.NoWrap(items.size());
    auto place = [&](int32_t k, float angle) {
        if (noWrap && (k < 0 || k >= count))
            return;
        // The second remainder handles negative indices: -1 of 5 gives -1, then 4.
        WheelItem& item = items[size_t(((k % count) + count) % count)];
        if (!item.hidden)
            return;
        item.angle = angle;
        item.hidden = false;
    };
    // Lays out one more than neighbourCount on each side, ready to come into view during a turn.
    // With the default shape these stand 120 degrees from the front and face away at rest.
    for (int32_t i = 1; i <= int32_t(shape.neighbourCount) + 1; ++i) {
        place(s - i, ZQImageWheelShape::kFront + float(i) * shape.spacing);
        place(s + i, ZQImageWheelShape::kFront - float(i) * shape.spacing);
    }
    return s;
}

bool ZQImageWheelModel::StartTurn(int32_t direction, const ZQImageWheelShape& shape)
{
    if (items.empty())
        return false;
    // A turn still running is completed at once.
    if (target != current) {
        // Only a turn in its first half gets here; past half-way current already equals target and
        // resetting the offset below is enough.
        current = target;
        ArrangeItems(current, shape);
    }
    if (current == -1)
        current = 0;
    const int32_t last = int32_t(items.size()) - 1;
    const bool atEnd = direction == 1 ? current >= last : current <= 0;
    // A refused turn also clears the offset, so the wheel rests exactly on the current item.
    if (atEnd && shape.NoWrap(items.size())) {
        turnDirection = 0;
        turnOffset = 0;
        target = current;
        return false;
    }
    // On a wheel that wraps, next from the last item goes to 0 and previous from 0 goes to the
    // last.
    if (direction == 1)
        target = atEnd ? 0 : current + 1;
    else
        target = atEnd ? last : current - 1;
    turnDirection = direction;
    turnOffset = 0;
    return true;
}

bool ZQImageWheelModel::RotateNext(const ZQImageWheelShape& shape) { return StartTurn(1, shape); }

bool ZQImageWheelModel::RotatePrevious(const ZQImageWheelShape& shape) { return StartTurn(2, shape); }

void ZQImageWheelModel::Step(float ms, const ZQImageWheelShape& shape)
{
    // SetPosition leaves an offset and a direction behind. Skipping one step shows the exact
    // position for a frame, and a scroll bar that sets it before each step holds the wheel still;
    // afterwards the turn runs on.
    if (positionSet) {
        positionSet = false;
        return;
    }
    const float step = shape.radiansPerMs * ms;
    const float half = shape.spacing * 0.5f;
    if (turnDirection == 1) {
        if (turnOffset < 0) {
            turnOffset += step;
            if (turnOffset >= 0) {
                turnOffset = 0;
                turnDirection = 0;
            }
        } else {
            turnOffset += step;
            // Half-way the next item takes the front; the rest of the turn
            // runs up from -spacing / 2 to 0.
            if (turnOffset > half) {
                // Rearranging moves the target from kFront - spacing to kFront, so taking spacing
                // off the offset leaves its drawn angle unchanged and nothing jumps. With the
                // default shape a whole turn takes 500 ms, and the switch comes just after 250.
                turnOffset -= shape.spacing;
                ArrangeItems(target, shape);
                current = target;
            }
        }
    } else if (turnDirection == 2) {
        // The mirror image of the other direction: the offset falls from 0 to -spacing / 2, jumps
        // up by spacing as the items are rearranged, then falls to 0, where the turn ends.
        const float next = turnOffset - step;
        if (turnOffset > 0 && next <= 0) {
            turnOffset = 0;
            turnDirection = 0;
        } else if (turnOffset <= 0 && std::fabs(next) > half) {
            turnOffset = next + shape.spacing;
            ArrangeItems(target, shape);
            current = target;
        } else {
            turnOffset = next;
        }
    }
}

void ZQImageWheelModel::SetPosition(float position, const ZQImageWheelShape& shape)
{
    const size_t n = items.size();
    // A NaN or infinity would reach the integer conversion below, where the result is undefined.
    if (n == 0 || !std::isfinite(position))
        return;
    const double count = double(n);
    // Each item owns a slice of width c, and subtracting half a slice puts item k at (k + 0.5) *
    // c. d is how far the position has gone from one item towards the next, as a fraction just
    // under 1 at most.
    const double c = 0.999 / count;
    const double p = double(position) - c * 0.5;
    const double d = std::fmod(p, c) * count;
    // Positions below the first item give negative remainders: they wrap
    // around to the last items instead of converting a negative to unsigned.
    auto wrap = [&](double at) {
        // fmod comes first so that even a huge position fits the integer type.
        const long long k = (long long)std::trunc(std::fmod(at, count));
        return int32_t(((k % (long long)n) + (long long)n) % (long long)n);
    };
    int32_t index;
    // The nearer item is taken. With 4 items, position 0.4 gives d of about 0.10: item 1 with a
    // small positive offset. Position 0.3 gives about 0.70: again item 1, but with an offset of
    // about -0.30 * spacing, since it has not reached the front yet.
    if (d > 0.5) {
        index = wrap(p / c + 1);
        turnDirection = 1;
        turnOffset = float(-(1 - d) * shape.spacing);
    } else {
        index = wrap(p / c);
        turnDirection = 2;
        turnOffset = float(d * shape.spacing);
    }
    ArrangeItems(index, shape);
    current = target = index;
    positionSet = true;
}

void ZQImageWheelModel::SetCurrentClamped(int32_t value, const ZQImageWheelShape& shape)
{
    if (items.empty())
        return;
    // A negative value becomes a huge unsigned one and so selects the last item: -1 with 5 items
    // gives 4.
    const int32_t index = int32_t(std::min(uint32_t(value), uint32_t(items.size() - 1)));
    current = target = index;
    ArrangeItems(index, shape);
}

bool ZQImageWheelModel::SelectData(intptr_t data, const ZQImageWheelShape& shape)
{
    // Unknown data leaves the selection and the layout untouched.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].itemData != data)
            continue;
        ArrangeItems(int32_t(i), shape);
        current = target = int32_t(i);
        turnOffset = 0;
        return true;
    }
    return false;
}

void ZQImageWheelModel::SelectFirstIfNone(const ZQImageWheelShape& shape)
{
    if (current != -1 || items.empty())
        return;
    current = target = 0;
    ArrangeItems(0, shape);
}

const WheelItem* ZQImageWheelModel::CurrentItem() const
{
    if (current < 0 || current >= int32_t(items.size()))
        return nullptr;
    // Points into the vector, so it must not be kept across AddItem or ClearItems.
    return &items[size_t(current)];
}

WheelItemSpan ZQImageWheelModel::Span(const WheelItem& item, int32_t centreX, const ZQImageWheelShape& shape) const
{
    // The larger angle has the smaller cosine on the front half, which makes a1 the left edge.
    // Behind the wheel the order reverses and Facing turns false.
    const float a1 = item.angle + item.halfAngle + turnOffset;
    const float a2 = item.angle - item.halfAngle + turnOffset;
    const float h = float(shape.imageHeight);
    auto brightness = [&](float a) {
        return std::clamp(std::sin(a) * 255.0f + float(shape.imageWidth) * 0.5f, 0.0f, 255.0f);
    };
    WheelItemSpan span;
    span.left = centreX + int32_t(std::cos(a1) * item.edgeRadius);
    span.right = centreX + int32_t(std::cos(a2) * item.edgeRadius);
    // Full height at the front, where the sine is 1, and 34 percent at the sides, where it is 0:
    // 64 becomes about 21.8. Far enough behind, the height turns negative, and DrawWheelColumns
    // skips such columns.
    span.leftHeight = h - (1 - std::sin(a1)) * h * 0.66f;
    span.rightHeight = h - (1 - std::sin(a2)) * h * 0.66f;
    span.leftBrightness = brightness(a1);
    span.rightBrightness = brightness(a2);
    return span;
}

namespace {

uint16_t Shade(uint32_t pixel, uint32_t b, const ZQPixelFormat& f)
{
    uint32_t out = 0;
    // Channels are scaled in place, and the mask cuts off bits that slide into the channel below.
    // Brightness 255 is slightly less than whole: a 5-bit 31 comes out as 30.
    for (uint32_t m : {uint32_t(f.redMask), uint32_t(f.greenMask), uint32_t(f.blueMask)})
        out |= (((pixel & m) * b) >> 8) & m;
    return uint16_t(out);
}

uint16_t Blend(uint32_t dst, uint32_t src, int32_t weight, const ZQPixelFormat& f)
{
    uint32_t out = 0;
    for (uint32_t m : {uint32_t(f.redMask), uint32_t(f.greenMask), uint32_t(f.blueMask)}) {
        // Signed, because the source channel may be darker than the destination. Weight 0 keeps
        // the destination; for a low 5-bit channel, 0 towards 31 at weight 127 gives 15.
        const int32_t d = int32_t(dst & m), s = int32_t(src & m);
        out |= uint32_t(d + (((s - d) * weight) >> 8)) & m;
    }
    return uint16_t(out);
}

} // namespace

void DrawWheelColumns(const ZQSurfaceDesc& surface, const ZQPixelFormat& format, const ZQImageSurface& image,
                      const ZQRect& clip, int32_t x, int32_t y, int32_t width, int32_t boxHeight,
                      const WheelItemSpan& span)
{
    const int32_t imageW = int32_t(image.Width()), imageH = int32_t(image.Height());
    // Pixels are written as 16-bit values, so other surface depths are left alone.
    if (width <= 0 || imageW <= 0 || imageH <= 0 || !surface.pixels || surface.bytesPerPixel != 2)
        return;
    ZQRect area;
    const ZQRect box{x, x + width, y, y + boxHeight};
    const ZQRect screen{0, surface.width, 0, surface.height};
    // One rectangle combines the box, the clip and the surface, so the single test in put covers
    // all three. Right and bottom are exclusive.
    if (!box.Intersect(clip, &area) || !area.Intersect(screen, &area))
        return;
    auto put = [&](int32_t px, int32_t py, uint16_t value, int32_t weight) {
        if (px < area.left || px >= area.right || py < area.top || py >= area.bottom)
            return;
        auto* row = reinterpret_cast<uint16_t*>(surface.pixels + size_t(py) * size_t(surface.pitch));
        // A negative weight means a plain write; otherwise the pixel is mixed with what the
        // surface already holds, so items behind must be drawn first.
        row[px] = weight < 0 ? value : Blend(row[px], value, weight, format);
    };
    const float heightStep = (span.rightHeight - span.leftHeight) / float(width);
    const float brightStep = (span.rightBrightness - span.leftBrightness) / float(width);
    for (int32_t c = 0; c < width; ++c) {
        const int32_t px = x + c;
        if (px < area.left || px >= area.right)
            continue;
        const float h = span.leftHeight + heightStep * float(c);
        // A column squeezed to nothing draws nothing (and divides by nothing).
        if (!(h >= 1.0f))
            continue;
        const uint32_t b = uint32_t(std::clamp(span.leftBrightness + brightStep * float(c), 0.0f, 255.0f));
        // The product is 64-bit to avoid overflow, and c stays below width, so srcX stays inside
        // the image.
        const int32_t srcX = int32_t(int64_t(c) * imageW / width);
        const float rowStep = float(imageH) / h;
        // Negative when the column is taller than its box; put then drops the rows above the box.
        const int32_t start = int32_t((float(boxHeight) - h) * 0.5f);
        uint16_t first = 0, last = 0;
        int32_t rows = 0;
        for (;; ++rows) {
            // The loop ends with the image's rows and not at the box. A 64-row image at height 32
            // steps by 2 and writes 32 rows.
            const int32_t srcY = int32_t(float(rows) * rowStep + 0.5f);
            if (srcY >= imageH)
                break;
            const uint16_t shaded = Shade(image.Row(uint32_t(srcY))[srcX], b, format);
            if (rows == 0)
                first = shaded;
            last = shaded;
            put(px, y + start + rows, shaded, -1);
        }
        // Soft top and bottom edges: the rows beside the column take part
        // of its end pixels.
        if (start > 0 && first != 0)
            put(px, y + start - 1, first, int32_t((2 - std::fmod(float(boxHeight) - h, 2.0f)) * 127.5f));
        // For a box of 64 and a height of 61, start is 1: the row above gets weight 127, about
        // half, and the row below 255, nearly all. A black end pixel, value 0, adds no soft edge.
        if (rows > 0 && rows < imageH && last != 0)
            put(px, y + start + rows, last, int32_t((2 - std::fmod(float(boxHeight) - h + 1, 2.0f)) * 127.5f));
    }
}
