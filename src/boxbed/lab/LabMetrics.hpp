// LabMetrics: what the lab measures of one generator on one pair, against
// the referee's exact answer. "Size" is the smallest of the four side
// lengths; a pair overlaps when the referee's depth is more than 1e-3 x size,
// and is apart when its distance is more than 1e-3 x size.
//
// How each measure is taken (all in double, from the singles the generator
// was given and the singles it returned):
// - The normal error is the angle between the first contact's normal and the
//   referee's axis (both from A towards B), atan2(|cross|, dot): exact near 0
//   and near pi, where acos is not.
// - The deepest separation is the most negative of the contacts'.
// - `outside`: for each contact, its distance from the exact overlap polygon;
//   where the boxes only touch or are apart (no polygon), the larger of its
//   distances from the two boxes, since whatever they share lies in both. The
//   largest over the contacts, / size. A phantom's contacts thus count by how
//   far out of the boxes they lie.
// - The distance between two point sets (swap, shift, coherence's jump) is
//   the symmetric Hausdorff distance between the contacts' positions: the
//   farthest any point of one set is from the nearest point of the other,
//   / size. It is defined for any two non-empty sets, so a count change
//   (2 points to 1) weighs as far as the dropped point lies from what is
//   left, no more. A set that is empty while the other is not is a lost (or
//   made) contact, the worst a solver can meet, and counts as 1, the whole
//   size.
// - Which pairs enter swap and shift: those where both runs have contacts,
//   and those where one has and the pair overlaps (deeper than 1e-3 x size).
//   Where neither has any, there is nothing to compare; where the pair only
//   touches or is apart, a rounding may part or join the boxes, and a
//   contact set appearing says nothing of the generator. The swap's angle
//   needs a normal from both runs.
// - Coherence judges only pairs that overlap (deeper than 1e-3 x size) with
//   contacts in either run: on a pair that only touches, the nudge is larger
//   than the overlap and the contacts may rightly come, go or halve (a turn
//   of 1e-4 rad lifts one end of two faces lying flat on each other).
// - Swap: the generator on (B, A); its normal is negated to compare with
//   (A, B)'s; its positions are compared as they are (world coordinates).
// - Shift: both boxes moved by 1000 x size along (1, 1)/sqrt(2). The moved
//   positions are rounded to single (that is the pair the generator sees, and
//   the rounding is what a far-off pair costs); the offset, in double, is
//   taken off the contacts' positions before they are compared.
// - Coherence: B moved by 1e-4 x size along (1, 1)/sqrt(2) and turned by
//   1e-4 rad about its centre, rounded to single. The reference face changes
//   when the generator's reference face (its axis, 0 for none) differs; the
//   feature keys change when the sets of the contacts' ContactFeature (all
//   four edge numbers; order-free, a multiset) differ. The jump is the point
//   sets' distance, so it holds the nudge itself, about 1e-4. A contender
//   whose record says it gives no feature keys or reference face (Chipmunk2D)
//   never shows a change of either, only a jump; one that gives no normal or
//   separations is not judged on them.
// - Invalid: an answer that broke the contract (of the pair or of any of its
//   variants) makes the pair invalid, judged on nothing else.
// - Declined: a pair the contender declined (its answer says why) is judged
//   on nothing; it claims no contacts, so it is not missed.
// A measure resting on a value that is not finite (a pair beyond what
// singles hold, moved past their range) is null.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabReferee.hpp>

namespace boxbed {

inline constexpr double kLabDepthFraction = 1e-3;  // of the size: what counts as overlapping, or apart
inline constexpr double kLabShiftFactor = 1000;     // the shift moves the pair by this x size
inline constexpr double kLabNudgeFraction = 1e-4;   // coherence: B moved by this x size ...
inline constexpr double kLabNudgeAngle = 1e-4;      // ... and turned by this many radians

struct PairMetrics {
    std::int32_t count = 0;
    std::string invalid;       // the answer broke the contract: how; nothing else is judged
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
    // Coherence: B nudged. Judged on overlapping pairs with contacts (see above).
    bool coherenceJudged = false;
    bool faceChanged = false;
    bool featuresChanged = false;        // only for generators with feature keys
    std::optional<double> jump;          // the point sets' distance / size
};

// The pairs beside a pair that its metrics ask a contender about: the pair
// swapped, shifted far off, and nudged (`offset` is the shift along each
// axis). A variant moved past the singles' range is the pair itself, and
// not placed.
struct PairVariants {
    std::array<Body, 2> swapped, shifted, nudged;
    double offset = 0;
    bool shiftPlaced = false, nudgePlaced = false;
};
PairVariants MakePairVariants(const std::array<Body, 2>& pair, const RefereeVerdict& verdict);

// A contender's answers on a pair and on its variants (null: not asked, as
// for a contender that cannot be asked about other pairs).
struct PairRuns {
    LabContacts run;
    const LabContacts* swapped = nullptr;
    const LabContacts* shifted = nullptr;
    const LabContacts* nudged = nullptr;
    double offset = 0;
    bool shiftPlaced = false, nudgePlaced = false;
};

// The metrics of a contender that gives what `gives` says, from its answers,
// given the referee's verdict on the pair (a pair the referee did not judge,
// or of no positive size, gives default metrics with its count).
PairMetrics MeasurePair(const LabGives& gives, const PairRuns& runs, const std::array<Body, 2>& pair,
                        const RefereeVerdict& verdict);
// The same, asking an instance of the contender about the pair and its
// variants one at a time.
PairMetrics MeasurePair(LabContenderInstance& instance, const LabGives& gives, const std::array<Body, 2>& pair,
                        const RefereeVerdict& verdict, const CaseLine* recorded = nullptr);
// The same, asking the contender itself (an instance made for the call): for
// one pair at a time, as the inspector and the tests take them.
PairMetrics MeasurePair(const LabContender& contender, const std::array<Body, 2>& pair, const RefereeVerdict& verdict,
                        const CaseLine* recorded = nullptr);

}  // namespace boxbed
