#include <boxbed/lab/LabStats.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace boxbed {

namespace {

// 10^(k/20), k = 0..19, to the nearest double.
constexpr std::array<double, kLabBinsPerDecade> kMantissa = {
    1.0,                1.1220184543019633, 1.2589254117941673, 1.4125375446227544, 1.5848931924611134,
    1.7782794100389228, 1.9952623149688795, 2.2387211385683394, 2.51188643150958,   2.8183829312644537,
    3.1622776601683795, 3.5481338923357546, 3.9810717055349727, 4.466835921509631,  5.011872336272723,
    5.623413251903491,  6.3095734448019325, 7.0794578438413795, 7.943282347242815,  8.912509381337456};
constexpr std::array<double, 17> kDecade = {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4,
                                            1e-3,  1e-2,  1e-1,  1e0,  1e1,  1e2,  1e3,  1e4};

// The finite edges, bins 0 .. kLabBinCount - 2; one IEEE product each, the
// same on every machine.
constexpr std::array<double, kLabBinCount - 1> MakeEdges() {
    std::array<double, kLabBinCount - 1> e{};
    for (int i = 0; i < kLabBinCount - 1; ++i)
        e[std::size_t(i)] = kMantissa[std::size_t(i % kLabBinsPerDecade)] * kDecade[std::size_t(i / kLabBinsPerDecade)];
    return e;
}
constexpr std::array<double, kLabBinCount - 1> kEdges = MakeEdges();
static_assert(kEdges.front() == kLabBinLow && kEdges.back() == kLabBinHigh);

// The rank (1-based) of the q-quantile among n values: ceil(q x n), at least
// 1. q x n is not exact in binary (0.99 x 1000 is a hair above 990), so a
// product within a hair of a whole number is taken as that number;
// otherwise shards and the whole could round differently.
std::int64_t QuantileRank(double q, std::int64_t n) {
    const double t = q * double(n);
    const double whole = std::round(t);
    double rank = std::fabs(t - whole) <= 1e-9 * std::max(1.0, whole) ? whole : std::ceil(t);
    rank = std::clamp(rank, 1.0, double(n));
    return std::int64_t(rank);
}

}  // namespace

double LabBinUpperEdge(int bin) {
    if (bin < 0) return 0;
    if (bin >= kLabBinCount - 1) return std::numeric_limits<double>::infinity();
    return kEdges[std::size_t(bin)];
}

int LabBinOf(double value) {
    if (std::isnan(value)) return -1;
    if (value <= kLabBinLow) return 0;  // zero and below too
    // The first edge at or above the value: bins are closed above.
    const auto it = std::lower_bound(kEdges.begin(), kEdges.end(), value);
    return int(it - kEdges.begin());  // kLabBinCount - 1 past the last edge
}

void LabDistributionAdd(LabDistribution& d, double value) {
    if (std::isnan(value)) return;
    if (value < 0) value = 0;  // also turns -0 into 0 for max
    if (d.bins.size() != std::size_t(kLabBinCount)) d.bins.resize(std::size_t(kLabBinCount), 0);
    ++d.bins[std::size_t(LabBinOf(value))];
    if (d.n == 0 || value > d.max) d.max = value;
    ++d.n;
}

void LabDistributionMerge(LabDistribution& into, const LabDistribution& from) {
    if (from.n > 0 && (into.n == 0 || from.max > into.max)) into.max = from.max;
    into.n += from.n;
    // Both have kLabBinCount bins or none; a longer list (from a file) is not
    // cut short, so no count is lost.
    if (into.bins.size() < from.bins.size()) into.bins.resize(from.bins.size(), 0);
    if (!from.bins.empty() && into.bins.size() < std::size_t(kLabBinCount)) into.bins.resize(std::size_t(kLabBinCount), 0);
    for (std::size_t i = 0; i < from.bins.size(); ++i) into.bins[i] += from.bins[i];
}

double LabDistributionQuantile(const LabDistribution& d, double q) {
    if (d.n <= 0) return 0;
    const std::int64_t rank = QuantileRank(q, d.n);
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < d.bins.size(); ++i) {
        seen += d.bins[i];
        if (seen >= rank) return std::min(LabBinUpperEdge(int(i)), d.max);
    }
    return d.max;  // counts short of n (no bins read): the largest is all there is
}

}  // namespace boxbed
