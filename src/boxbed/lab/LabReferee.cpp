#include <boxbed/lab/LabReferee.hpp>

#include <limits>

#include <boxbed/lab/ExactOverlap.hpp>

namespace boxbed {

// FIXME(lab): first draft.
bool RefereeAvailable() { return ExactOverlapAvailable(); }

RefereeVerdict JudgePair(const std::array<Body, 2>&) { return {}; }

double DistanceToPolygon(DPoint, const std::vector<DPoint>&) { return std::numeric_limits<double>::infinity(); }

}  // namespace boxbed
