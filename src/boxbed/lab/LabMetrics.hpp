// LabMetrics: what the lab measures of one generator on one pair, against
// the referee's exact answer. "Size" is the smallest of the four side
// lengths; a pair overlaps when the referee's depth is more than 1e-3 x size,
// and is apart when its distance is more than 1e-3 x size.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <boxbed/lab/LabGenerators.hpp>
#include <boxbed/lab/LabReferee.hpp>

namespace boxbed {

inline constexpr double kLabDepthFraction = 1e-3;  // of the size: what counts as overlapping, or apart
inline constexpr double kLabShiftFactor = 1000;     // the shift moves the pair by this x size
inline constexpr double kLabNudgeFraction = 1e-4;   // coherence: B moved by this x size ...
inline constexpr double kLabNudgeAngle = 1e-4;      // ... and turned by this many radians

struct PairMetrics {
    std::int32_t count = 0;
    bool overlapping = false;  // deeper than 1e-3 x size
    bool apart = false;        // apart by more than 1e-3 x size
    bool missed = false;       // overlapping, no contacts
    bool phantom = false;      // apart, contacts
    // Null where they do not apply (see each).
    std::optional<double> normalError;  // radians from the referee's axis; overlapping pairs with contacts
    std::optional<double> depthError;   // |deepest separation + depth| / size; overlapping pairs with contacts
    std::optional<double> outside;      // the largest distance of a contact from the overlap polygon / size
    std::optional<double> swapAngle;    // (B, A) against (A, B): one normal against the other's negation, radians
    std::optional<double> swapPoints;   // and the distance between the point sets / size
    std::optional<double> shift;        // moved by 1000 x size and back: the point sets' distance / size
    // Coherence: B nudged. Judged when both the pair and the nudged pair have contacts.
    bool coherenceJudged = false;
    bool faceChanged = false;
    bool featuresChanged = false;        // only for generators with feature keys
    std::optional<double> jump;          // the point sets' distance / size
};

// The metrics of `generator` on `pair`, given the referee's verdict on it
// (a pair the referee did not judge gives default metrics with its count).
PairMetrics MeasurePair(const LabGenerator& generator, const std::array<Body, 2>& pair, const RefereeVerdict& verdict);

}  // namespace boxbed
