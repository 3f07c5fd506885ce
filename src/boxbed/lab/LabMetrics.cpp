#include <boxbed/lab/LabMetrics.hpp>

namespace boxbed {

// FIXME(lab): first draft.
PairMetrics MeasurePair(const LabGenerator& g, const std::array<Body, 2>& pair, const RefereeVerdict&) {
    PairMetrics m;
    m.count = RunLabGenerator(g, pair).count;
    return m;
}

}  // namespace boxbed
