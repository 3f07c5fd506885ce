// BoxCorners: a box's corners and its own frame in world coordinates, worked
// out in double from its singles. Every picture of a pair, every hit test and
// every judge of one (the exact overlap, the peer, the lab's referee) starts
// from these, so that they agree to the last bit on where a box is.
#pragma once

#include <array>

#include <boxbed/physics/modBody.hpp>

namespace boxbed {

// A point in double precision: world units or window pixels.
struct DPoint {
    double x, y;
};

// The point (lx, ly) of the box's own frame (centre at 0, axes along its
// sides) in world coordinates.
DPoint BoxToWorld(const Body& box, double lx, double ly);
// The world point (x, y) in the box's own frame.
DPoint WorldToBox(const Body& box, double x, double y);

// The box's four corners in world coordinates:
// (hx, -hy), (hx, hy), (-hx, hy), (-hx, -hy), turned and moved.
std::array<DPoint, 4> BoxCorners(const Body& box);

// The corners, bit for bit as BoxCorners gives them, and the box's axes
// (the unit directions of its width and its height) from the same cosine
// and sine: for a judge that needs both, millions of times.
struct BoxFrame {
    std::array<DPoint, 4> corners;
    DPoint xAxis, yAxis;
};
BoxFrame BoxFrameOf(const Body& box);

}  // namespace boxbed
