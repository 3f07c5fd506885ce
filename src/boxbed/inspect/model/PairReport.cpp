/*
 * Builds one PairReport: MakePairReport runs CollideBoxes and the step-by-step
 * CollideBoxesReference on the same pair and checks that their contacts agree bit for bit, then
 * adds the exact overlap, the peer and each contender's answer as ReportOptions asks. The two
 * disagreement flags come from the exact overlap. ReportAxis and ReferenceFaceEnds read the trace;
 * MakeInspectContenders makes the contender instances that the options then point at.
 */
#include <boxbed/inspect/model/PairReport.hpp>

#include <cstring>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/view/ViewPair.hpp>

namespace boxbed {

PairReport MakePairReport(const std::array<Body, 2>& pair, ReportOptions options) {
    PairReport r;
    r.pair = pair;
    r.count = CollideBoxes(r.contacts, pair[0], pair[1]);
    std::array<Contact, 2> reference{};
    // The reference contacts stay local: only whether they agree is kept, and the report shows
    // CollideBoxes' contacts.
    const std::int32_t n = CollideBoxesReference(reference, pair[0], pair[1], r.trace);
    r.traceAgrees = n == r.count;
    for (std::int32_t i = 0; r.traceAgrees && i < n; ++i) {
        const Contact& a = r.contacts[std::size_t(i)];
        const Contact& b = reference[std::size_t(i)];
        // Compared as bytes rather than with ==, so 0 against -0 differs while a NaN against the
        // same NaN bits agrees; the loop stops at the first mismatch.
        r.traceAgrees = std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
                        std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0 &&
                        std::memcmp(&a.separation, &b.separation, sizeof a.separation) == 0 &&
                        std::memcmp(&a.feature, &b.feature, sizeof a.feature) == 0;
    }
    if (options.exact) r.exact = ComputeExactOverlap(pair, &r.exactSkipped);
    if (options.peer) r.peer = ComputePeerContacts(pair, &r.peerSkipped);
    if (options.contenders)
        for (const InspectContender& c : *options.contenders)
            r.contenders.push_back({c.record, RunLabContender(*c.instance, pair)});
    // Without the exact overlap both flags stay false: one needs a positive overlap area with no
    // contacts, the other a positive distance with contacts.
    if (r.exact) {
        r.overlapButNoContacts = r.exact->area > 0 && r.count == 0;
        r.apartButContacts = r.exact->distance > 0 && r.count > 0;
    }
    return r;
}

std::int32_t ReportAxis(const PairReport& r) {
    // 0 only when the trace stopped at one of the two separation stages; otherwise the traced
    // axis, even when clipping left no contact.
    return r.trace.reached == CollideTrace::Separations || r.trace.reached == CollideTrace::Separated ? 0
                                                                                                      : r.trace.axis;
}

std::array<DPoint, 2> ReferenceFaceEnds(const CollideTrace& t) { return TracedFaceEnds(t); }

std::optional<std::vector<InspectContender>> MakeInspectContenders(const std::vector<std::string>& specs,
                                                                   std::string* error) {
    std::vector<InspectContender> out;
    // The core's own contacts are shown already: the colour order starts
    // after it, as in the lab.
    const std::optional<std::vector<LabContender>> made = MakeLabContenderList(specs, 1, error);
    if (!made) return std::nullopt;
    // Every record is checked before any instance is made, so a spec that cannot rerun fails with
    // no instance created.
    for (const LabContender& c : *made)
        if (!c.record.gives.reruns) {
            if (error) *error = c.record.specifier + ": judges what a case file records, not a pair on the canvas";
            return std::nullopt;
        }
    for (const LabContender& c : *made) {
        std::string why;
        // The first instance that cannot be made ends the whole list with nullopt; those already
        // made are dropped with `out`.
        std::unique_ptr<LabContenderInstance> instance = c.create(why);
        if (!instance) {
            if (error) *error = c.record.name + ": " + why;
            return std::nullopt;
        }
        out.push_back({c.record, std::move(instance)});
    }
    return out;
}

}  // namespace boxbed
