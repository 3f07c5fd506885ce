// FastTrig: the single-precision sine and cosine of a single angle, exactly
// as the C library gives them through the precision rule (the double sine and
// cosine of the widened angle, each rounded to single), only faster. Not
// installed: only the sources that turn angles into axes include it (Math.cpp
// for Mat2FromAngle and Mat2Rotate, the contact generators for their turns).
//
// Why it can be exact: the kernel below computes sin and cos in double to
// within about 2^-37.5 (some 40 000 double ulps, still 2^-13 of a single's
// ulp). Rounding that to single gives the same single as rounding the
// library's value (within an ulp of the true one) unless the double lies
// close to a point halfway between two singles. Those rare cases, and every
// angle outside the fast range, are handed to the C library itself. An
// exhaustive run over every single in the fast range (scripts/check-trig)
// compares the two; dense samples run with the tests.
//
// Plain double arithmetic only: the build keeps -ffp-contract=off, so no
// multiply-add is fused and the kernel gives the same bits everywhere.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace boxbed {

struct SinCos {
    float sine;
    float cosine;
};

// The reference: ToSingle(std::sin(double(theta))) and likewise cos, straight
// from the C library. Out of line; the fast path calls it only rarely.
SinCos SinCosFromLibrary(float theta);

namespace fasttrig {

// Angles with |theta| up to this single take the fast path; 0 and the
// subnormals included. Bit pattern of 65536.0f.
inline constexpr std::uint32_t kFastRangeBits = 0x47800000u;

// A result this many double ulps (or fewer) from a single-precision halfway
// point goes to the library: over three times the kernel's largest distance
// from the library's double (40 093 ulps over the whole fast range), and
// still taken for only about 1 angle in 1000 of a body's usual size (1 in
// 5000 over the whole fast range, where the tiny angles never need it).
inline constexpr std::int64_t kGuardUlps = std::int64_t(1) << 17;

inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in two parts (Cody-Waite): the first has 33 significant bits, so
// k * kPio2A is exact for every k of the fast range, and x - k * kPio2A is
// exact too (both are multiples of 2^-32 and the difference is below 1). The
// second is the rest of pi/2 to double precision; what it leaves out (about
// 2^-88) times k stays far below what the guard allows for, even for the
// singles closest to a multiple of pi/2.
inline constexpr double kPio2A = 0x1.921fb544p+0;
inline constexpr double kPio2B = 0x1.0b4611a626331p-34;
// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 to an integer
// (to nearest) and leaves that integer in the low bits of the sum.
inline constexpr double kRoundShift = 0x1.8p52;

// Polynomials for sin and cos on [-pi/4, pi/4], minimax for relative error
// (sin r = r + r z S(z), cos r = 1 - z/2 + z^2 C(z), z = r^2): within about
// 2^-37.5 of the true values. The result is wanted only to single precision,
// so the kernel is kept short (its latency sits before everything a contact
// generator decides) and the guard is wide enough for that error.
inline constexpr double kS1 = -0x1.5555554cbac77p-3;
inline constexpr double kS2 = 0x1.11110896efb62p-7;
inline constexpr double kS3 = -0x1.a00f9e2cab20bp-13;
inline constexpr double kS4 = 0x1.6cd878c30ba13p-19;
inline constexpr double kC1 = 0x1.5555554f4ee01p-5;
inline constexpr double kC2 = -0x1.6c16b89974fbap-10;
inline constexpr double kC3 = 0x1.a0112098ea899p-16;
inline constexpr double kC4 = -0x1.242aedcc8b4adp-22;

// The double sine and cosine of x (|x| <= 65536), within about 2^-37.5.
struct SinCosDouble {
    double sine;
    double cosine;
};

// True when rounding d to single could go either way within the guard: the 29
// low mantissa bits of d say where it lies between two neighbouring singles,
// and 2^28 there is the halfway point. Valid for every d that is zero or of
// single-normal size, and for any d that is itself a single.
inline bool NearSingleHalfway(double d) {
    const auto low = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(d) & 0x1FFFFFFFu);
    const std::int64_t offset = low - (std::int64_t(1) << 28);
    return offset <= kGuardUlps && offset >= -kGuardUlps;
}

}  // namespace fasttrig

// The kernel and its guard are written once, in the lane vocabulary
// (SinCosLanes.inc): here on one lane (a plain value where the compiler has no
// vector types), and on two where the processor has SSE2; the batch generator
// includes them again at its own widths.
namespace fasttrig::one {
#define BOXBED_LANE_COUNT 1
#include <boxbed/math/detail/LanesBegin.inc>
#include <boxbed/math/detail/SinCosLanes.inc>
#include <boxbed/math/detail/LanesEnd.inc>
}  // namespace fasttrig::one
#if defined(__GNUC__) && defined(__x86_64__) && !defined(BOXBED_NO_VECTOR_EXTENSIONS)
#define BOXBED_FASTTRIG_TWO_LANES 1
namespace fasttrig::two {
#define BOXBED_LANE_COUNT 2
#include <boxbed/math/detail/LanesBegin.inc>
#include <boxbed/math/detail/SinCosLanes.inc>
#include <boxbed/math/detail/LanesEnd.inc>
}  // namespace fasttrig::two
#endif

namespace fasttrig {

// The kernel's doubles for one angle, before the guard.
inline SinCosDouble SinCosKernel(double x) {
    one::D s, c;
    one::SinCosKernel(one::D{x}, s, c);
    return {s[0], c[0]};
}

// The same for two angles at once, each lane bit for bit SinCosKernel's.
inline void SinCosKernel2(double xa, double xb, SinCosDouble& a, SinCosDouble& b) {
#if BOXBED_FASTTRIG_TWO_LANES
    two::D s, c;
    two::SinCosKernel(two::D{xa, xb}, s, c);
    a = {s[0], c[0]};
    b = {s[1], c[1]};
#else
    a = SinCosKernel(xa);
    b = SinCosKernel(xb);
#endif
}

// True when the two-angle form hands either angle to the library: outside
// the fast range, or a result too near a single's halfway point.
inline bool NeedsLibrary2(float a, float b) {
#if BOXBED_FASTTRIG_TWO_LANES
    const two::F theta{a, b};
    const two::D x = two::Widen(theta);
    two::D s, c;
    two::SinCosKernel(x, s, c);
    const two::LibraryMask m = two::LibraryLanes(theta, x, s, c);
    return two::AnyLane(m, m);
#else
    const auto needs = [](float t) {
        const one::F theta{t};
        const one::D x = one::Widen(theta);
        one::D s, c;
        one::SinCosKernel(x, s, c);
        const one::LibraryMask m = one::LibraryLanes(theta, x, s, c);
        return one::AnyLane(m, m);
    };
    return needs(a) || needs(b);
#endif
}

}  // namespace fasttrig

// The same two singles as SinCosFromLibrary(theta), bit for bit, for every
// theta (NaN results are NaN on both sides).
inline SinCos SinCosSingle(float theta) {
    const fasttrig::one::SinCosLanes r = fasttrig::one::SinCosSingleOn(fasttrig::one::F{theta});
    return {r.sine[0], r.cosine[0]};
}

// Two angles at once, as two calls of SinCosSingle would give them.
inline void SinCosSingle2(float thetaA, float thetaB, SinCos& a, SinCos& b) {
#if BOXBED_FASTTRIG_TWO_LANES
    const fasttrig::two::SinCosLanes r = fasttrig::two::SinCosSingleOn(fasttrig::two::F{thetaA, thetaB});
    a = {r.sine[0], r.cosine[0]};
    b = {r.sine[1], r.cosine[1]};
#else
    a = SinCosSingle(thetaA);
    b = SinCosSingle(thetaB);
#endif
}

}  // namespace boxbed
