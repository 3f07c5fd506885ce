// The label layout on its own: crowded anchors, marks in the way, fixed
// labels and a canvas with no room.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <boxbed/view/Labels.hpp>

using namespace boxbed;

namespace {

constexpr DRect kBounds{0, 0, 400, 300};

LabelRequest At(double x, double y, DPoint direction = {0, -1}, DPoint size = {24, 17}) {
    LabelRequest r;
    r.anchor = {x, y};
    r.direction = direction;
    r.offset = 3;
    r.size = size;
    return r;
}

void ExpectApartAndInside(const std::vector<LabelPlace>& places, const DRect& bounds) {
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!places[i].placed) continue;
        const DRect& a = places[i].rect;
        EXPECT_TRUE(a.x0 >= bounds.x0 && a.y0 >= bounds.y0 && a.x1 <= bounds.x1 && a.y1 <= bounds.y1) << "label " << i;
        for (std::size_t j = i + 1; j < places.size(); ++j) {
            if (!places[j].placed) continue;
            EXPECT_FALSE(RectsOverlap(a, places[j].rect)) << "labels " << i << " and " << j;
        }
    }
}

TEST(Labels, RectangleAndSegmentTests) {
    const DRect r{10, 10, 20, 20};
    struct Row { DRect other; bool overlaps; };
    const Row rects[] = {
        {{15, 15, 25, 25}, true}, {{20, 10, 30, 20}, false} /* edges touch */, {{0, 0, 30, 30}, true},
        {{12, 21, 18, 30}, false}, {{12, 12, 13, 13}, true},
    };
    for (const Row& row : rects) {
        EXPECT_EQ(RectsOverlap(r, row.other), row.overlaps) << row.other.x0 << "," << row.other.y0;
        EXPECT_EQ(RectsOverlap(row.other, r), row.overlaps);
    }
    struct Seg { DPoint a, b; bool crosses; };
    const Seg segs[] = {
        {{0, 0}, {30, 30}, true},   {{0, 15}, {9, 15}, false}, {{15, 0}, {15, 40}, true},
        {{0, 25}, {30, 25}, false}, {{0, 30}, {30, 0}, true},  {{12, 12}, {14, 14}, true} /* inside */,
        {{0, 41}, {41, 0}, false} /* passes the corner by */,
    };
    for (const Seg& s : segs)
        EXPECT_EQ(SegmentCrossesRect(s.a, s.b, r), s.crosses) << s.a.x << "," << s.a.y << " " << s.b.x << "," << s.b.y;
    // Cut to the part inside, either way round; untouched when inside.
    struct Cut { DPoint a, b, wantA, wantB; };
    const Cut cuts[] = {
        {{0, 15}, {30, 15}, {10, 15}, {20, 15}}, {{30, 30}, {0, 0}, {20, 20}, {10, 10}},
        {{12, 12}, {14, 18}, {12, 12}, {14, 18}}, {{15, -1e30}, {15, 1e30}, {15, 10}, {15, 20}},
    };
    for (const Cut& c : cuts) {
        DPoint a = c.a, b = c.b;
        ASSERT_TRUE(ClipSegmentToRect(a, b, r));
        EXPECT_NEAR(a.x, c.wantA.x, 1e-9);
        EXPECT_NEAR(a.y, c.wantA.y, 1e-9);
        EXPECT_NEAR(b.x, c.wantB.x, 1e-9);
        EXPECT_NEAR(b.y, c.wantB.y, 1e-9);
    }
}

TEST(Labels, TheFirstTakesItsSpotAndTheRestMoveAwayWithoutOverlapping) {
    // Eight labels naming the same point: the clump the canvas once drew.
    std::vector<LabelRequest> labels;
    for (int i = 0; i < 8; ++i) labels.push_back(At(200, 150, {std::cos(i * 0.3), std::sin(i * 0.3)}));
    const auto places = LayoutLabels(labels, {}, kBounds, 1);
    ExpectApartAndInside(places, kBounds);
    for (const LabelPlace& p : places) EXPECT_TRUE(p.placed);
    EXPECT_FALSE(places[0].moved);
    // Right of the anchor, just past its offset, centred on the ray.
    EXPECT_DOUBLE_EQ(places[0].rect.x0, 200 + 3);
    EXPECT_NEAR(0.5 * (places[0].rect.y0 + places[0].rect.y1), 150, 0.5);
    int moved = 0;
    for (const LabelPlace& p : places) moved += p.moved;
    EXPECT_GE(moved, 6) << "only one or two fit at their first spot";
}

TEST(Labels, MarksAndArrowsAreKeptClear) {
    LabelObstacles obstacles;
    obstacles.rects.push_back({190, 110, 230, 150});       // a mark where the label would go
    obstacles.segments.push_back({{200, 150}, {200, 60}});  // and an arrow up from the anchor
    const auto places = LayoutLabels({At(200, 150)}, obstacles, kBounds, 1);
    ASSERT_TRUE(places[0].placed);
    EXPECT_TRUE(places[0].moved);
    EXPECT_FALSE(RectsOverlap(places[0].rect, obstacles.rects[0]));
    EXPECT_FALSE(SegmentCrossesRect({200, 150}, {200, 60}, places[0].rect));
}

TEST(Labels, FixedLabelsStayCentredOrAreLeftOut) {
    LabelRequest fixed = At(100, 100);
    fixed.movable = false;
    LabelRequest second = fixed;
    second.anchor = {110, 105};  // would overlap the first
    LabelRequest third = fixed;
    third.anchor = {300, 100};
    const auto places = LayoutLabels({fixed, second, third}, {}, kBounds, 1);
    ASSERT_TRUE(places[0].placed);
    EXPECT_EQ(places[0].rect, (DRect{88, 91.5, 112, 108.5}));
    EXPECT_FALSE(places[1].placed) << "a fixed label gives way rather than overlap";
    EXPECT_TRUE(places[2].placed);
    for (const LabelPlace& p : places) EXPECT_FALSE(p.moved);
}

TEST(Labels, NoRoomMeansLeftOutNotOverlapping) {
    // A canvas with room for about two labels, and five asking.
    const DRect tiny{0, 0, 60, 22};
    std::vector<LabelRequest> labels(5, At(30, 11));
    const auto places = LayoutLabels(labels, {}, tiny, 1);
    ExpectApartAndInside(places, tiny);
    int placed = 0;
    for (const LabelPlace& p : places) placed += p.placed;
    EXPECT_GE(placed, 1);
    EXPECT_LE(placed, 2);
    // Nothing to measure or nowhere to be: left out, no crash.
    LabelRequest empty = At(10, 10, {0, -1}, {0, 0});
    LabelRequest lost = At(NAN, 10);
    LabelRequest away = At(1e300, 1e300, {INFINITY, NAN});
    for (const LabelPlace& p : LayoutLabels({empty, lost, away}, {}, kBounds, 1)) EXPECT_FALSE(p.placed);
}

TEST(Labels, TheEstimateGrowsWithTheTextAndTheScale) {
    const DPoint one = EstimateTextSize("B1", 1), two = EstimateTextSize("B1", 2), long1 = EstimateTextSize("+angle", 1);
    EXPECT_GT(one.x, 15);  // two glyphs of a 15-pixel font
    EXPECT_DOUBLE_EQ(two.x, 2 * one.x);
    EXPECT_DOUBLE_EQ(two.y, 2 * one.y);
    EXPECT_DOUBLE_EQ(long1.x, 3 * one.x);
}

}  // namespace
