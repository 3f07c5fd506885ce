// PairReport: everything the inspector shows of one pair, worked out once:
// the core's contacts (CollideBoxes, the numbers shown everywhere), the
// step-by-step generator's stages, the exact overlap and the peer's contacts,
// and the flags that say the core and the ground truth disagree.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/lab/ExactOverlap.hpp>
#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/PeerContacts.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

// A contender the inspector shows beside the core's contacts: its record,
// and the instance that answers in this program (made once, used from the
// thread that draws or writes the batch).
struct InspectContender {
    LabContenderRecord record;
    std::shared_ptr<LabContenderInstance> instance;
};
// The contenders of `--contender` specs, in order; nothing, and why, when
// one cannot be made (the lab's words: no such file, another ABI, ...).
std::optional<std::vector<InspectContender>> MakeInspectContenders(const std::vector<std::string>& specs,
                                                                   std::string* error = nullptr);

// What one contender answered for the pair.
struct ContenderAnswer {
    LabContenderRecord record;
    LabContacts contacts;  // checked against the contract: `invalid` says how it broke it
};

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
    std::vector<ContenderAnswer> contenders;  // as ReportOptions listed them
};

struct ReportOptions {
    bool exact = true;
    bool peer = true;
    const std::vector<InspectContender>* contenders = nullptr;  // asked too, in order
};

PairReport MakePairReport(const std::array<Body, 2>& pair, ReportOptions options = {});

// The reference face the generator chose, also when clipping left no
// contact; 0 only when a face separation shows the boxes apart.
std::int32_t ReportAxis(const PairReport& report);

// The reference face's two corners (world, double): on the negative side
// line first, then on the positive one. Meaningful when ReportAxis != 0.
std::array<DPoint, 2> ReferenceFaceEnds(const CollideTrace& trace);

}  // namespace boxbed
