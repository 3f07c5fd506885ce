// PairReport: everything the inspector shows of one pair, worked out once:
// the core's contacts (CollideBoxes, the numbers shown everywhere), the
// step-by-step generator's stages, the exact overlap and the peer's contacts,
// and the flags that say the core and the ground truth disagree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/lab/ExactOverlap.hpp>
#include <boxbed/lab/PeerContacts.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct PairReport {
    std::array<Body, 2> pair{};
    std::int32_t count = 0;  // CollideBoxes'
    std::array<Contact, 2> contacts{};
    CollideTrace trace{};           // the stages, from the step-by-step generator
    bool traceAgrees = true;        // its contacts equal the core's, bit for bit
    std::optional<ExactOverlap> exact;
    std::optional<PeerResult> peer;
    // Why the program declined to compute the exact overlap / the peer for
    // this pair, in a few words ("a value that is not finite"); empty when
    // computed, not asked for, or when the library is missing.
    std::string exactSkipped, peerSkipped;
    bool overlapButNoContacts = false;
    bool apartButContacts = false;
};

struct ReportOptions {
    bool exact = true;
    bool peer = true;
};

PairReport MakePairReport(const std::array<Body, 2>& pair, ReportOptions options = {});

// The reference face the generator chose, also when clipping left no
// contact; 0 only when a face separation shows the boxes apart.
std::int32_t ReportAxis(const PairReport& report);

// The reference face's two corners (world, double): on the negative side
// line first, then on the positive one. Meaningful when ReportAxis != 0.
std::array<DPoint, 2> ReferenceFaceEnds(const CollideTrace& trace);

}  // namespace boxbed
