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
//
// Bin i (1 .. kLabBinCount - 2) holds the values in (edge(i - 1), edge(i)],
// edge(i) = 10^(i / 20) x 1e-12, each edge the product of two double
// constants written out below, so that every machine of a cluster puts a value
// in the same bin whatever its maths library. A power of ten is an edge and
// falls in the bin below it.
inline constexpr double kLabBinLow = 1e-12;
inline constexpr double kLabBinHigh = 1e4;
inline constexpr int kLabBinsPerDecade = 20;
inline constexpr int kLabBinCount = 2 + 16 * kLabBinsPerDecade;

struct LabDistribution {
    std::int64_t n = 0;
    double max = 0;                  // meaningful when n > 0
    std::vector<std::int64_t> bins;  // kLabBinCount counts (empty until the first value)
};

// Adds one value. NaN is ignored (not counted: a metric with no value is
// null, not a number). The metrics are all >= 0; a negative value can only be
// rounding around zero, so it is counted as 0.
void LabDistributionAdd(LabDistribution& d, double value);
// Adds `from`'s values to `into`: n and bins summed, max the larger. Exact,
// so shards merged give the very distribution of the run in one piece.
void LabDistributionMerge(LabDistribution& into, const LabDistribution& from);
// The q-quantile (0.5, 0.99) read from the bins: the upper edge of the bin
// that holds it, never above the largest value; 0 when empty. It is the
// ceil(q x n)-th smallest value (at least the first), rounded up to its bin's
// edge, so it depends on the counts alone and a merged distribution gives
// the same quantiles as the whole.
double LabDistributionQuantile(const LabDistribution& d, double q);
// The upper edge of bin i: kLabBinLow for bin 0, kLabBinHigh for bin
// kLabBinCount - 2, infinity for the last; 0 below bin 0 (the lower edge of
// bin i is LabBinUpperEdge(i - 1)).
double LabBinUpperEdge(int bin);
// The bin a value falls in (negative values in bin 0); -1 for NaN.
int LabBinOf(double value);

}  // namespace boxbed
