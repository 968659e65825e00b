/*
 * Checks pixel rectangles, written left, right, top, bottom with the last two of each axis
 * exclusive, and the bounded list that collects them as dirty areas. Add either grows a held
 * rectangle or appends a new one, so most list tests compare the held rectangles in order. The
 * bulk calls join two lists under the same limit of 99, and ClipRect reduces a list to one box
 * inside a given area.
 */
#include "engine/render/ZQDirtyRectList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<ZQRect> Held(const ZQDirtyRectList& list) { return {list.begin(), list.end()}; }

// n rectangles two pixels apart, so none touches another.
ZQDirtyRectList Separate(int n, int32_t top = 0) {
    ZQDirtyRectList list;
    for (int i = 0; i < n; ++i) EXPECT_TRUE(list.Add(ZQRect{i * 3, i * 3 + 1, top, top + 1}));
    return list;
}

TEST(ZQRect, IntersectReportsOverlapOfAtLeastOnePixel) {
    ZQRect out;
    EXPECT_TRUE((ZQRect{0, 10, 0, 10}).Intersect(ZQRect{5, 20, -5, 5}, &out));
    EXPECT_EQ(out, (ZQRect{5, 10, 0, 5}));
    // Touching edges share no pixel.
    EXPECT_FALSE((ZQRect{0, 10, 0, 10}).Intersect(ZQRect{10, 20, 0, 10}, &out));
    // Inverted rectangles at the ends of the range overlap nothing; the
    // answer must not come from an edge difference that overflows.
    EXPECT_FALSE((ZQRect{0, 640, 0, 480}).Intersect(ZQRect{79, INT32_MIN, 0, 10}, &out));
    EXPECT_FALSE((ZQRect{0, 640, 0, 480}).Intersect(ZQRect{0, 10, 5, INT32_MIN}, &out));
}

TEST(ZQRect, UnionRectTakesOverFromAZeroSizedRectAndIgnoresEmptyOthers) {
    ZQRect zero{};
    // Plain minimum and maximum edges would give {0, 8, 0, 2} here, dragging the dirty area to the
    // origin; a zero-sized rectangle has to be replaced instead.
    zero.UnionRect(ZQRect{5, 8, 1, 2});
    EXPECT_EQ(zero, (ZQRect{5, 8, 1, 2}));

    ZQRect held{0, 10, 0, 10};
    held.UnionRect(ZQRect{20, 15, 0, 10});  // negative width
    EXPECT_EQ(held, (ZQRect{0, 10, 0, 10}));
    held.UnionRect(ZQRect{-5, 2, 8, 30});
    EXPECT_EQ(held, (ZQRect{-5, 10, 0, 30}));
}

TEST(ZQDirtyRectList, TouchingRectanglesMergeAndSeparateOnesStayApart) {
    ZQDirtyRectList touching;
    touching.Add(ZQRect{0, 10, 0, 10});
    // Intersect finds no overlap between these two, since column 10 belongs only to the second,
    // yet Add still merges them. Merging therefore needs a looser test than Intersect.
    touching.Add(ZQRect{10, 20, 0, 10});
    EXPECT_EQ(Held(touching), (std::vector<ZQRect>{{0, 20, 0, 10}}));

    ZQDirtyRectList apart;
    apart.Add(ZQRect{0, 10, 0, 10});
    apart.Add(ZQRect{11, 20, 0, 10});
    EXPECT_EQ(Held(apart), (std::vector<ZQRect>{{0, 10, 0, 10}, {11, 20, 0, 10}}));
}

TEST(ZQDirtyRectList, OnlyTheFirstOverlappedRectangleGrows) {
    ZQDirtyRectList list;
    list.Add(ZQRect{0, 10, 0, 10});
    list.Add(ZQRect{20, 30, 0, 10});
    // This overlaps both held rectangles. The first grows to {0, 25, 0, 10} and the search ends
    // there, so held rectangles may overlap each other afterwards.
    list.Add(ZQRect{5, 25, 0, 10});
    EXPECT_EQ(Held(list), (std::vector<ZQRect>{{0, 25, 0, 10}, {20, 30, 0, 10}}));
}

TEST(ZQDirtyRectList, HoldsAtMost99Rectangles) {
    ZQDirtyRectList list = Separate(99);
    EXPECT_EQ(list.GetCount(), 99);
    // Refused even when it would merge: the list is full.
    EXPECT_FALSE(list.Add(ZQRect{1000, 1001, 0, 1}));
    // An exact copy of the first held rectangle, so the capacity check must come before the search
    // for a merge.
    EXPECT_FALSE(list.Add(ZQRect{0, 1, 0, 1}));
    EXPECT_EQ(list.GetCount(), 99);
}

TEST(ZQDirtyRectList, AddListIsAllOrNothingBelowOneHundred) {
    ZQDirtyRectList fifty = Separate(50);
    // Starting at row 10 keeps these clear of the rows 0 to 1 used by the other lists. The limit
    // then decides alone: 50 + 50 is refused, 49 + 50 fits exactly.
    ZQDirtyRectList other = Separate(50, 10);
    EXPECT_FALSE(fifty.AddList(other));
    EXPECT_EQ(fifty.GetCount(), 50);

    ZQDirtyRectList fortyNine = Separate(49);
    EXPECT_TRUE(fortyNine.AddList(other));
    EXPECT_EQ(fortyNine.GetCount(), 99);
    EXPECT_EQ(fortyNine[49], other[0]);
}

TEST(ZQDirtyRectList, AddListOffsetMovesOnlyLeadingEdgesClampedAtZero) {
    struct Case {
        ZQRect rect;
        ZQPoint offset;
        ZQRect expected;
    };
    // Left and top become the edge plus the offset, but at least 0: 100 - 20 gives 80, and 10 - 30
    // gives 0. Right and bottom ignore the offset. In the last case the right edge of -2 also
    // comes out as 0, leaving a zero width instead of an inverted rectangle.
    const Case cases[] = {
        {{0, 640, 100, 200}, {0, -20}, {0, 640, 80, 200}},
        {{10, 50, 0, 10}, {-30, 0}, {0, 50, 0, 10}},
        {{10, 50, 5, 10}, {4, 2}, {14, 50, 7, 10}},
        {{-10, -2, 0, 10}, {0, 0}, {0, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        ZQDirtyRectList source;
        source.Add(c.rect);
        ZQDirtyRectList target;
        EXPECT_TRUE(target.AddListOffset(source, c.offset));
        ASSERT_EQ(target.GetCount(), 1);
        EXPECT_EQ(target[0], c.expected) << c.rect.left << "," << c.rect.top;
    }
    ZQDirtyRectList fifty = Separate(50);
    EXPECT_FALSE(fifty.AddListOffset(Separate(50), ZQPoint{}));
    EXPECT_EQ(fifty.GetCount(), 50);
}

TEST(ZQDirtyRectList, ClipRectGivesTheBoundingBoxOfTheDirtyParts) {
    ZQDirtyRectList list;
    // Filled with junk to show that an empty list still writes a zero rectangle and answers true.
    ZQRect out{1, 2, 3, 4};
    EXPECT_TRUE(list.ClipRect(ZQRect{0, 100, 0, 100}, &out));
    EXPECT_EQ(out, ZQRect{});

    list.Add(ZQRect{10, 20, 10, 20});
    list.Add(ZQRect{50, 60, 50, 60});
    list.Add(ZQRect{500, 600, 0, 100});  // outside the clipped rectangle
    list.ClipRect(ZQRect{0, 100, 0, 100}, &out);
    EXPECT_EQ(out, (ZQRect{10, 60, 10, 60}));

    // Only the first rectangle reaches into rows 0 to 15. The second shares columns 50 to 55 but
    // starts at row 50, so it must not widen the box.
    list.ClipRect(ZQRect{15, 55, 0, 15}, &out);
    EXPECT_EQ(out, (ZQRect{15, 20, 10, 15}));
}

}  // namespace
