/*
 * The C library's sine and cosine of a single angle, evaluated in double and rounded to single.
 */
#include <boxbed/math/detail/FastTrig.hpp>

#include <cmath>

#include <boxbed/math/Math.hpp>

namespace boxbed {

SinCos SinCosFromLibrary(float theta) {
    return {ToSingle(std::sin(double(theta))), ToSingle(std::cos(double(theta)))};
}

}  // namespace boxbed
