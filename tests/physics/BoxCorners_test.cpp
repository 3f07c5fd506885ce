#include <boxbed/physics/BoxCorners.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace boxbed {
namespace {

Body Box(float x, float y, float angle, float w, float h) {
    Body b{};
    b.position = {x, y};
    b.rotation = angle;
    b.width = {w, h};
    return b;
}

TEST(BoxCorners, UnturnedBoxInTheOrderEdgesRunAndFromTheSinglesExactly) {
    // 0.1f is not 0.1: the corners start from the single as stored.
    const auto c = BoxCorners(Box(0.1f, 2, 0, 4, 0.3f));
    const double x = double(0.1f), hy = 0.5 * double(0.3f);
    const DPoint want[4] = {{x + 2, 2 - hy}, {x + 2, 2 + hy}, {x - 2, 2 + hy}, {x - 2, 2 - hy}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[std::size_t(k)].x, want[k].x) << "corner " << k;
        EXPECT_EQ(c[std::size_t(k)].y, want[k].y) << "corner " << k;
    }
}

TEST(BoxCorners, QuarterTurnMovesTheFirstCornerUpTheYAxis) {
    const auto c = BoxCorners(Box(0, 0, float(std::numbers::pi / 2), 4, 2));
    // (hx, -hy) = (2, -1) turned a quarter anticlockwise is (1, 2).
    EXPECT_NEAR(c[0].x, 1, 1e-6);
    EXPECT_NEAR(c[0].y, 2, 1e-6);
    EXPECT_NEAR(c[2].x, -1, 1e-6);
    EXPECT_NEAR(c[2].y, -2, 1e-6);
}

// The frame's corners are BoxCorners' bit for bit, and its axes are the
// box's turned x and y, unit and square to each other.
TEST(BoxCorners, FrameHasTheCornersAndTheAxes) {
    const Body boxes[] = {Box(0, 0, 0, 1, 1), Box(3.5f, -2.25f, 0.7f, 2, 0.5f), Box(-1e3f, 1e3f, -2.9f, 1e-3f, 7),
                          Box(1e5f, -3e4f, 100.0f, 3, 3), Box(5, 5, 1.0f, -2, 4)};
    for (const Body& b : boxes) {
        const BoxFrame f = BoxFrameOf(b);
        const auto corners = BoxCorners(b);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(f.corners[k].x, corners[k].x) << "rotation " << b.rotation << ", corner " << k;
            EXPECT_EQ(f.corners[k].y, corners[k].y) << "rotation " << b.rotation << ", corner " << k;
        }
        const double c = std::cos(double(b.rotation)), s = std::sin(double(b.rotation));
        EXPECT_EQ(f.xAxis.x, c);
        EXPECT_EQ(f.xAxis.y, s);
        EXPECT_EQ(f.yAxis.x, -s);
        EXPECT_EQ(f.yAxis.y, c);
    }
}

// The corners, the frame both ways and the hit tests built on them agree:
// a corner is the frame's (+-hx, +-hy) bit for bit, and it comes back.
TEST(BoxCorners, CornersFrameAndInverseAgree) {
    const Body boxes[] = {Box(0, 0, 0, 1, 1),          Box(3.5f, -2.25f, 0.7f, 2, 0.5f),
                          Box(-1e3f, 1e3f, -2.9f, 1e-3f, 7), Box(0.1f, 0.2f, 100.0f, 3, 3),
                          Box(5, 5, 1.0f, -2, 4)};  // a negative size, as a case line may hold
    for (const Body& b : boxes) {
        const double hx = 0.5 * double(b.width.x), hy = 0.5 * double(b.width.y);
        const double local[4][2] = {{hx, -hy}, {hx, hy}, {-hx, hy}, {-hx, -hy}};
        const auto corners = BoxCorners(b);
        for (int k = 0; k < 4; ++k) {
            const DPoint w = BoxToWorld(b, local[k][0], local[k][1]);
            EXPECT_EQ(w.x, corners[std::size_t(k)].x);
            EXPECT_EQ(w.y, corners[std::size_t(k)].y);
            const DPoint l = WorldToBox(b, w.x, w.y);
            const double tolerance = 1e-9 * (1 + std::fabs(double(b.position.x)) + std::fabs(double(b.position.y)));
            EXPECT_NEAR(l.x, local[k][0], tolerance) << "rotation " << b.rotation << ", corner " << k;
            EXPECT_NEAR(l.y, local[k][1], tolerance) << "rotation " << b.rotation << ", corner " << k;
        }
    }
}

}  // namespace
}  // namespace boxbed
