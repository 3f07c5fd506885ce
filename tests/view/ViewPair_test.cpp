// The picture's record of a pair: the face a generator names by its axis,
// and the core's own pair.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/view/ViewPair.hpp>

using namespace boxbed;

namespace {

Body Box(float x, float y, float w, float h) {
    Body b{};
    b.position = {x, y};
    b.width = {w, h};
    return b;
}

TEST(FaceFacingOther, IsTheNamedBoxsSideThatLooksAtTheOtherBox) {
    // Unit squares, A at the origin: the face is a unit segment across the
    // axis, on the named box's side towards the other one, its normal outward.
    struct Case {
        const char* name;
        float bx, by;  // B's centre
        std::int32_t axis;
        bool vertical;  // the face runs along y (an x face)
        double at;      // its x (vertical) or y
        DPoint normal;
    };
    const std::vector<Case> cases = {
        {"A's +x side", 0.9f, 0.1f, FaceAX, true, 0.5, {1, 0}},
        {"A's -x side", -0.9f, 0.1f, FaceAX, true, -0.5, {-1, 0}},
        {"A's +y side", 0.1f, 0.9f, FaceAY, false, 0.5, {0, 1}},
        {"A's -y side", 0.1f, -0.9f, FaceAY, false, -0.5, {0, -1}},
        {"B's -x side, towards A", 0.9f, 0.1f, FaceBX, true, 0.4, {-1, 0}},
        {"B's +x side, towards A", -0.9f, 0.1f, FaceBX, true, -0.4, {1, 0}},
        {"B's -y side, towards A", 0.1f, 0.9f, FaceBY, false, 0.4, {0, -1}},
        {"B's +y side, towards A", 0.1f, -0.9f, FaceBY, false, -0.4, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto face = FaceFacingOther({Box(0, 0, 1, 1), Box(c.bx, c.by, 1, 1)}, c.axis);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->axis, c.axis);
        const DPoint p = face->ends[0], q = face->ends[1];
        if (c.vertical) {
            EXPECT_NEAR(p.x, c.at, 1e-6);
            EXPECT_NEAR(q.x, c.at, 1e-6);
            EXPECT_NEAR(std::fabs(q.y - p.y), 1, 1e-6);
        } else {
            EXPECT_NEAR(p.y, c.at, 1e-6);
            EXPECT_NEAR(q.y, c.at, 1e-6);
            EXPECT_NEAR(std::fabs(q.x - p.x), 1, 1e-6);
        }
        EXPECT_NEAR(face->normal.x, c.normal.x, 1e-12);
        EXPECT_NEAR(face->normal.y, c.normal.y, 1e-12);
    }
    // No face named, or a box that is not finite: none.
    EXPECT_FALSE(FaceFacingOther({Box(0, 0, 1, 1), Box(3, 0, 1, 1)}, 0));
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(FaceFacingOther({Box(0, 0, inf, 1), Box(3, 0, 1, 1)}, FaceAX));
}

TEST(CoreViewPair, HoldsTheCoresContactsAndTheTracedFace) {
    const std::array<Body, 2> pair{Box(0, 0, 4, 1), Box(0.3f, 0.9f, 2, 1)};
    const ViewPair v = CoreViewPair(pair);
    std::array<Contact, 2> want{};
    ASSERT_EQ(v.count, CollideBoxes(want, pair[0], pair[1]));
    ASSERT_GT(v.count, 0);
    for (std::int32_t i = 0; i < v.count; ++i) {
        EXPECT_EQ(v.contacts[std::size_t(i)].position.x, want[std::size_t(i)].position.x);
        EXPECT_EQ(v.contacts[std::size_t(i)].position.y, want[std::size_t(i)].position.y);
    }
    ASSERT_TRUE(v.face);
    ASSERT_TRUE(v.trace);
    EXPECT_EQ(v.face->axis, v.trace->axis);
    // Apart: no face.
    EXPECT_FALSE(CoreViewPair({Box(0, 0, 1, 1), Box(5, 0, 1, 1)}).face);
}

}  // namespace
