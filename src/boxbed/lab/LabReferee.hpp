// LabReferee: the exact answer for a pair, in double from its singles: the
// overlap polygon (GEOS), the distance when apart, and the axis and depth of
// least penetration over the four face normals.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct RefereeVerdict {
    bool judged = false;         // false: a pair it does not take (see skipped)
    std::string skipped;         // why, in a few words, when not judged
    double size = 0;             // the smallest of the four side lengths
    std::vector<DPoint> polygon; // the overlap's outline; empty when apart or only touching
    double area = 0;
    double distance = 0;         // > 0 when apart
    // Over the four face normals: the least overlap of the boxes' shadows
    // (negative: the gap along a separating normal) and that normal, unit,
    // pointing from A towards B.
    double depth = 0;
    DPoint axis{};
};

// Whether this build can judge pairs (it has GEOS).
bool RefereeAvailable();

RefereeVerdict JudgePair(const std::array<Body, 2>& pair);

// Which referee judges a run: the one made for two boxes, or GEOS.
enum class RefereeKind { Boxes, Geos };
bool RefereeAvailable(RefereeKind kind);
RefereeVerdict JudgePair(const std::array<Body, 2>& pair, RefereeKind kind);

// The distance from p to the polygon (0 inside it or on its outline); the
// distance to the point for a one-point polygon; infinity for none.
double DistanceToPolygon(DPoint p, const std::vector<DPoint>& polygon);

}  // namespace boxbed
