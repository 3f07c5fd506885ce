// ExactOverlap: the ground truth for a pair, from GEOS. The boxes' corners
// are worked out in double precision from their single values, and GEOS gives
// their intersection polygon, its area and, when apart, the distance.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct ExactOverlap {
    std::vector<DPoint> polygon;  // the intersection's outline (world); empty when apart or only touching
    double area = 0;
    double distance = 0;  // 0 unless apart
};

// Whether this build has GEOS.
bool ExactOverlapAvailable();

// Nothing without GEOS, or for a pair it is not given or cannot take; then,
// with GEOS, `skipped` (when given) says why in a few words.
std::optional<ExactOverlap> ComputeExactOverlap(const std::array<Body, 2>& pair, std::string* skipped = nullptr);

}  // namespace boxbed
