#include <boxbed/math/detail/FastTrig.hpp>

#include <cmath>

#include <boxbed/math/Math.hpp>

namespace boxbed {

#if BOXBED_FASTTRIG_PACKED
namespace fasttrig {
namespace {
constexpr Double2 Both(double v) { return Double2{v, v}; }
}  // namespace
constinit const PackedConstants kPacked = {
    Both(kTwoOverPi), Both(kRoundShift), Both(kPio2A), Both(kPio2B),
    Both(kS1), Both(kS2), Both(kS3), Both(kS4),
    Both(kC1), Both(kC2), Both(kC3), Both(kC4),
    Both(1.0), Both(0.5),
};
}  // namespace fasttrig
#endif

SinCos SinCosFromLibrary(float theta) {
    return {ToSingle(std::sin(double(theta))), ToSingle(std::cos(double(theta)))};
}

}  // namespace boxbed
