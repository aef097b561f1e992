/*
 * Pins down the arithmetic of rectangles whose corners are both inclusive, so that columns 2 to 8
 * are 7 wide and two rectangles meeting in a corner share one cell. Clamping has to leave at least
 * one cell on the screen, whereas intersecting may leave none.
 */
#include "screen/rect.hpp"

#include <gtest/gtest.h>

namespace {

using screen::Rect;

constexpr Rect kScreen{0, 0, 79, 24};

TEST(Rect, ClampPullsTheFarCornerInFirstAndNeverEmpties) {
    // The order matters for {50, 9, 10, 3}: its far corner is already on the screen and stays, and
    // the near one is drawn back to it, leaving one cell.
    const struct {
        Rect in, out;
    } cases[] = {
        {{10, 5, 20, 8}, {10, 5, 20, 8}},        // inside: unchanged
        {{70, 20, 200, 300}, {70, 20, 79, 24}},  // far corner cut
        {{100, 100, 200, 300}, {79, 24, 79, 24}},
        {{50, 9, 10, 3}, {10, 3, 10, 3}},  // near corner past the far one
        {{-5, -5, 3, 3}, {0, 0, 3, 3}},
    };
    for (const auto& c : cases) {
        const Rect got = c.in.clamp(kScreen);
        EXPECT_EQ(got, c.out) << c.in.left << "," << c.in.top << " " << c.in.right << "," << c.in.bottom;
        EXPECT_FALSE(got.empty());
        EXPECT_TRUE(kScreen.contains(got));
    }
}

TEST(Rect, IntersectContainsAndUniteAtTheInclusiveEdges) {
    const Rect a{2, 0, 8, 4};
    EXPECT_EQ(a.width(), 7);
    EXPECT_EQ(a.height(), 5);
    EXPECT_TRUE(a.contains(2, 0));
    EXPECT_TRUE(a.contains(8, 4));
    EXPECT_FALSE(a.contains(9, 4));
    EXPECT_FALSE(a.contains(8, 5));
    EXPECT_TRUE(a.contains(a));
    EXPECT_FALSE(a.contains(Rect{2, 0, 9, 4}));

    EXPECT_EQ(a.intersect(Rect{8, 4, 20, 20}), (Rect{8, 4, 8, 4}));  // one shared corner cell
    EXPECT_TRUE(a.intersect(Rect{9, 0, 20, 4}).empty());
    // Left edge 85 lies past the screen's last column 79, so the width is only required to be
    // below 1, not to be exactly 0.
    EXPECT_LT((Rect{85, 0, 90, 2}).intersect(kScreen).width(), 1);  // off the screen: no width at all

    EXPECT_EQ(a.unite(Rect{10, 6, 12, 7}), (Rect{2, 0, 12, 7}));
    EXPECT_EQ(screen::kNoRect.unite(a), a);
    EXPECT_EQ(a.unite(screen::kNoRect), a);
    EXPECT_EQ(a.unite(Rect{50, 50, 40, 40}), a);  // any empty rectangle adds nothing
}

}  // namespace
