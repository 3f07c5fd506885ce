// LabStats: a distribution of non-negative values as the lab reports it:
// how many, the largest, and counts in fixed log-spaced bins, from which the
// percentiles are read. Fixed bins make distributions from shards merge
// exactly into the distribution of the whole run.
#pragma once

#include <cstdint>
#include <vector>

namespace boxbed {

// The bins: one for values up to kLabBinLow (zero included), then
// kLabBinsPerDecade a decade up to kLabBinHigh, then one for everything above
// (infinity included). NaN is never added.
inline constexpr double kLabBinLow = 1e-12;
inline constexpr double kLabBinHigh = 1e4;
inline constexpr int kLabBinsPerDecade = 20;
inline constexpr int kLabBinCount = 2 + 16 * kLabBinsPerDecade;

struct LabDistribution {
    std::int64_t n = 0;
    double max = 0;                  // meaningful when n > 0
    std::vector<std::int64_t> bins;  // kLabBinCount counts (empty until the first value)
};

void LabDistributionAdd(LabDistribution& d, double value);
void LabDistributionMerge(LabDistribution& into, const LabDistribution& from);
// The q-quantile (0.5, 0.99) read from the bins: the upper edge of the bin
// that holds it, never above the largest value; 0 when empty.
double LabDistributionQuantile(const LabDistribution& d, double q);
// The upper edge of bin i.
double LabBinUpperEdge(int bin);

}  // namespace boxbed
