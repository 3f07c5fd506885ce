// Axis: the ticks of a plot's axis, at round steps (1, 2 or 5 times a
// power of ten) over any range, never more than asked for whatever the
// range, with labels that show just the digits the step needs. Non-finite
// ends give no ticks rather than a loop that never ends.
#pragma once

#include <string>
#include <vector>

namespace boxbed {

struct AxisTick {
    double value;
    std::string label;
};

// Ticks inside [lo, hi] (either order), ascending, at most `maxCount` of
// them (1 to 1000 are allowed). A range of one value gives that value
// alone; a NaN or infinite end gives none.
std::vector<AxisTick> AxisTicks(double lo, double hi, int maxCount);

// The range a plot shows for `values`: their finite minimum and maximum
// widened by a twentieth on each side (a lone value by 1, or by a twentieth
// of itself); {0, 1} when none is finite. `withZero` keeps 0 in the range.
struct AxisRange {
    double lo;
    double hi;
};
AxisRange AxisRangeOf(const std::vector<double>& values, bool withZero);

}  // namespace boxbed
