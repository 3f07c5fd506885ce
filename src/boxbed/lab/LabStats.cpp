#include <boxbed/lab/LabStats.hpp>

namespace boxbed {

// FIXME(lab): first draft.
void LabDistributionAdd(LabDistribution& d, double value) {
    if (d.n == 0 || value > d.max) d.max = value;
    ++d.n;
}
void LabDistributionMerge(LabDistribution& into, const LabDistribution& from) { into.n += from.n; }
double LabDistributionQuantile(const LabDistribution& d, double) { return d.max; }
double LabBinUpperEdge(int) { return 0; }

}  // namespace boxbed
