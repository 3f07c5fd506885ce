// LabReferee: the exact answer for a pair, in double from its singles: the
// overlap polygon, the distance when apart, and the axis and depth of least
// penetration over the four face normals. Two referees give it: one made for
// two boxes (BoxReferee), the lab's own, and GEOS's general overlay, kept to
// cross-check it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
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

enum class LabRefereeKind {
    Boxes,  // "boxes": clipping one box against the other, always there
    Geos,   // "geos": GEOS, where the build has it
};

// "boxes" or "geos", as the command line and the report name them.
const char* LabRefereeName(LabRefereeKind kind);
std::optional<LabRefereeKind> LabRefereeFromName(std::string_view name);

// Whether this build can judge pairs with that referee.
bool RefereeAvailable(LabRefereeKind kind = LabRefereeKind::Boxes);

RefereeVerdict JudgePair(const std::array<Body, 2>& pair, LabRefereeKind kind = LabRefereeKind::Boxes);
// The same into `verdict`, every field set, keeping its polygon's storage:
// a loop over many pairs then allocates nothing.
void JudgePair(const std::array<Body, 2>& pair, LabRefereeKind kind, RefereeVerdict& verdict);

// The distance from p to the polygon (0 inside it or on its outline); the
// distance to the point for a one-point polygon; infinity for none.
double DistanceToPolygon(DPoint p, const std::vector<DPoint>& polygon);

}  // namespace boxbed
