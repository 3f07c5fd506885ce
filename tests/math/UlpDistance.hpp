// How many doubles lie between two finite doubles: the kernel's accuracy as
// the trig tests and the exhaustive check measure it.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace boxbed {

inline std::uint64_t UlpDistance(double a, double b) {
    if (a == b) return 0;  // +0 and -0 too
    // The bit patterns mapped to integers that order as the doubles do.
    const auto key = [](double d) {
        const auto u = std::bit_cast<std::int64_t>(d);
        return u < 0 ? std::numeric_limits<std::int64_t>::min() - u : u;
    };
    const std::int64_t ka = key(a), kb = key(b);
    return ka > kb ? std::uint64_t(ka) - std::uint64_t(kb) : std::uint64_t(kb) - std::uint64_t(ka);
}

}  // namespace boxbed
