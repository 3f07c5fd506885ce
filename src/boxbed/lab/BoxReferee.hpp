// BoxReferee: the overlap of two boxes from their corners (BoxCorners), in
// double and without GEOS: the overlap polygon by clipping B's quadrilateral
// against A's four edges, its area, and when there is none, the distance
// between the two quadrilaterals. Made for the lab, which judges millions of
// pairs: nothing here allocates.
#pragma once

#include <array>
#include <cstddef>

#include <boxbed/physics/BoxCorners.hpp>

namespace boxbed {

struct BoxOverlap {
    // Clipping a convex quadrilateral four times gives at most 8 corners;
    // rounding can break convexity by a hair, and each clip then adds at
    // most half as many again (4, 6, 9, 13, 19).
    static constexpr std::size_t kMostCorners = 20;
    std::array<DPoint, kMostCorners> outline;  // world, counter-clockwise; no two in a row equal
    std::size_t corners = 0;                   // 0 when apart or only touching
    double area = 0;
    double distance = 0;  // 0 unless apart
};

// The overlap of the quadrilaterals a and b, each counter-clockwise as
// BoxCorners gives them. A box whose sides are too short for where it is
// rounds to a line or a point: it has no overlap polygon or area, and a
// distance all the same.
BoxOverlap ComputeBoxOverlap(const std::array<DPoint, 4>& a, const std::array<DPoint, 4>& b);

}  // namespace boxbed
