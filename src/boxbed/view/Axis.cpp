#include <boxbed/view/Axis.hpp>

#include <boxbed/cases/CaseLine.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace boxbed {

namespace {

// Beyond this, k * step is no longer exact for whole k.
constexpr double kMaxWholeIndex = 4503599627370496.0;  // 2^52

// More than a screen could show, whatever a caller asks for.
constexpr int kMostTicks = 1000;

std::string Shortest(double v) { return FormatDouble(v == 0 ? 0.0 : v); }

// A tick's label with as many digits as a step of nice x 10^power needs;
// plain decimals where they stay short, else the exponent form.
std::string Label(double v, int power, double largest) {
    char buf[64];
    if (power >= -6 && largest < 1e7) {
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, -power), v);
    } else {
        const int digits = std::clamp(int(std::floor(std::log10(largest))) - power + 1, 1, 17);
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    }
    std::string s = buf;
    // A zero never shows a sign.
    if (s[0] == '-' && s.find_first_not_of("-0.", 0) == std::string::npos) s.erase(0, 1);
    return s;
}

std::vector<AxisTick> Ends(double lo, double hi) {
    std::vector<AxisTick> out{{lo, Shortest(lo)}};
    if (hi != lo) out.push_back({hi, Shortest(hi)});
    return out;
}

}  // namespace

std::vector<AxisTick> AxisTicks(double lo, double hi, int maxCount) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
    if (lo > hi) std::swap(lo, hi);
    maxCount = std::clamp(maxCount, 1, kMostTicks);
    if (lo == hi) return {{lo, Shortest(lo)}};
    const double span = hi - lo;
    if (!std::isfinite(span)) return Ends(lo, hi);  // past DBL_MAX apart

    // The finest round step that leaves at most maxCount ticks: from a
    // tenth of the even spacing (always too many) up to ten times it
    // (always few enough).
    const double even = span / double(std::max(maxCount - 1, 1));
    const int start = int(std::floor(std::log10(even))) - 1;
    int power = 0;
    double nice = 0, first = 0, last = 0;
    for (int p = start; p <= start + 3 && nice == 0; ++p)
        for (const double n : {1.0, 2.0, 5.0}) {
            const double step = n * std::pow(10.0, p);
            if (!(step > 0) || !std::isfinite(step)) continue;
            const double f = std::ceil(lo / step), l = std::floor(hi / step);
            if (!(std::fabs(f) <= kMaxWholeIndex && std::fabs(l) <= kMaxWholeIndex)) continue;
            if (l - f + 1 > double(maxCount)) continue;
            power = p, nice = n, first = f, last = l;
            break;
        }
    if (nice == 0) return Ends(lo, hi);

    // Powers of ten below one are not exact: divide by the exact 10^-power
    // so that 3 x 0.1 is the double nearest 0.3.
    const double scale = std::pow(10.0, std::abs(power));
    const double largest = std::max(std::fabs(lo), std::fabs(hi));
    std::vector<AxisTick> out;
    for (double k = first; k <= last && int(out.size()) < maxCount; ++k) {
        const double v = power < 0 ? k * nice / scale : k * nice * scale;
        if (v < lo || v > hi || (!out.empty() && v <= out.back().value)) continue;
        out.push_back({v, Label(v, power, largest)});
    }
    return out;
}

AxisRange AxisRangeOf(const std::vector<double>& values, bool withZero) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const double v : values)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    if (withZero) lo = std::min(lo, 0.0), hi = std::max(hi, 0.0);
    if (lo > hi) return {0, 1};
    constexpr double kMax = std::numeric_limits<double>::max();
    if (lo == hi) {
        const double pad = lo == 0 ? 1 : std::max(std::fabs(lo) / 20, std::numeric_limits<double>::denorm_min());
        return {std::max(lo - pad, -kMax), std::min(hi + pad, kMax)};
    }
    const double pad = hi / 20 - lo / 20;  // no overflow near DBL_MAX
    return {std::max(lo - pad, -kMax), std::min(hi + pad, kMax)};
}

}  // namespace boxbed
