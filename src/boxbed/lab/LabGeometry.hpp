// LabGeometry: points in double precision, and a box's corners worked out in
// double from its singles — what every judge of a pair (the exact overlap,
// the peer, the lab's referee) and every picture of one starts from.
#pragma once

#include <array>

#include <boxbed/physics/modBody.hpp>

namespace boxbed {

// A point in double precision: world units or window pixels.
struct DPoint {
    double x, y;
};

// The box's four corners in world coordinates, in double from its singles:
// (hx, -hy), (hx, hy), (-hx, hy), (-hx, -hy), turned and moved.
std::array<DPoint, 4> BoxCorners(const Body& box);

}  // namespace boxbed
