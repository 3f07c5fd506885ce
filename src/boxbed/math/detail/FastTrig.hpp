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
#include <cstdint>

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

inline SinCosDouble SinCosKernel(double x) {
    const double shifted = x * kTwoOverPi + kRoundShift;
    const double k = shifted - kRoundShift;
    const auto quadrant = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted));
    const double r = (x - k * kPio2A) - k * kPio2B;

    // Estrin's scheme, each polynomial's two halves side by side: the
    // shortest chain of dependent operations.
    const double z = r * r;
    const double z2 = z * z;
    const double rz = r * z;
    // r + (...) would turn sin(-0) into +0; r is zero only for x = 0.
    const double s = r == 0.0 ? r : r + (rz * (kS1 + z * kS2) + (rz * z2) * (kS3 + z * kS4));
    const double c = (1.0 - 0.5 * z) + (z2 * (kC1 + z * kC2) + (z2 * z2) * (kC3 + z * kC4));

    // x = k * pi/2 + r. By k mod 4, sin x is s, c, -s, -c and cos x is c, -s,
    // -c, s: a swap and two sign flips, all exact.
    const bool odd = (quadrant & 1u) != 0;
    const double sinBase = odd ? c : s;
    const double cosBase = odd ? s : c;
    const std::uint64_t sinSign = std::uint64_t((quadrant >> 1) & 1u) << 63;
    const std::uint64_t cosSign = std::uint64_t(((quadrant + 1u) >> 1) & 1u) << 63;
    return {std::bit_cast<double>(std::bit_cast<std::uint64_t>(sinBase) ^ sinSign),
            std::bit_cast<double>(std::bit_cast<std::uint64_t>(cosBase) ^ cosSign)};
}

// The kernel on two angles at once: the same operations, two lanes of one
// register (each lane is plain IEEE double arithmetic, so each result is
// bit for bit the scalar kernel's). Defining BOXBED_NO_VECTOR_EXTENSIONS
// builds the plain fallback instead, to check that it gives the same bits.
#if defined(__GNUC__) && !defined(BOXBED_NO_VECTOR_EXTENSIONS)
#define BOXBED_FASTTRIG_PACKED 1
typedef double Double2 __attribute__((vector_size(16)));
typedef std::int64_t Int2 __attribute__((vector_size(16)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef std::uint32_t UInt4 __attribute__((vector_size(16)));
typedef float Single2 __attribute__((vector_size(8)));

// The kernel's constants with each value in both lanes. Defined out of line
// (FastTrig.cpp), so that the compiler uses each as one 16-byte memory operand
// instead of loading the scalar and copying it across (SSE2 has no broadcast
// load); the values are the scalar constants above.
struct PackedConstants {
    Double2 twoOverPi, roundShift, pio2A, pio2B;
    Double2 s1, s2, s3, s4;
    Double2 c1, c2, c3, c4;
    Double2 one, half;
};
extern const PackedConstants kPacked;

// Sines and cosines of both lanes of x, each lane exactly SinCosKernel's.
inline void SinCosKernelPacked(Double2 x, Double2& sine, Double2& cosine) {
    const PackedConstants& K = kPacked;
    const Double2 shifted = x * K.twoOverPi + K.roundShift;
    const Double2 k = shifted - K.roundShift;
    const Int2 quadrant = (Int2)shifted;
    const Double2 r = (x - k * K.pio2A) - k * K.pio2B;

    const Double2 z = r * r;
    const Double2 z2 = z * z;
    const Double2 rz = r * z;
    const Double2 s = r == 0.0 ? r : r + (rz * (K.s1 + z * K.s2) + (rz * z2) * (K.s3 + z * K.s4));
    const Double2 c = (K.one - K.half * z) + (z2 * (K.c1 + z * K.c2) + (z2 * z2) * (K.c3 + z * K.c4));

    // The quadrant's low bit as a whole-lane mask: spread by 32-bit shifts
    // (SSE2 has no 64-bit arithmetic shift) and copied to the lane's top half.
    const Int4 oddHalves = ((Int4)quadrant << 31) >> 31;
    const Int2 odd = (Int2)__builtin_shufflevector(oddHalves, oddHalves, 0, 0, 2, 2);
    const Int2 sinBase = ((Int2)c & odd) | ((Int2)s & ~odd);
    const Int2 cosBase = ((Int2)s & odd) | ((Int2)c & ~odd);
    // Bit 1 of k (sine) and of k + 1 (cosine) moved to the sign bit.
    const Int2 signBit = {std::int64_t(1) << 63, std::int64_t(1) << 63};
    const Int2 sinSign = (quadrant << 62) & signBit;
    const Int2 cosSign = ((quadrant + 1) << 62) & signBit;
    sine = (Double2)(sinBase ^ sinSign);
    cosine = (Double2)(cosBase ^ cosSign);
}

inline void SinCosKernel2(double xa, double xb, SinCosDouble& a, SinCosDouble& b) {
    Double2 sine, cosine;
    SinCosKernelPacked(Double2{xa, xb}, sine, cosine);
    a = {sine[0], cosine[0]};
    b = {sine[1], cosine[1]};
}

// NearSingleHalfway of any of the four values, on the packed bits: the 29 low
// bits of each lane sit in its low 32-bit half. Adding C maps the guard band
// [2^28 - 64, 2^28 + 64] onto the lowest 129 signed 32-bit values, so one
// signed comparison per half tests it; the top halves, masked to 0, become C
// and never test true.
inline bool NearSingleHalfway2(Double2 sine, Double2 cosine) {
    constexpr std::int32_t kLow = 0x1FFFFFFF;
    constexpr std::int32_t kBias = std::int32_t(0x80000000u - ((1u << 28) - std::uint32_t(kGuardUlps)));
    constexpr std::int32_t kLimit = std::int32_t(0x80000000u + 2u * std::uint32_t(kGuardUlps) + 1u);
    const UInt4 mask = {std::uint32_t(kLow), 0, std::uint32_t(kLow), 0};
    const UInt4 bias = UInt4{} + std::uint32_t(kBias);
    const Int4 limit = {kLimit, kLimit, kLimit, kLimit};
    // The bias is added unsigned, where wrapping around is the point; the
    // comparison then reads the same bits as signed.
    const Int4 sineBits = (Int4)(((UInt4)sine & mask) + bias);
    const Int4 cosineBits = (Int4)(((UInt4)cosine & mask) + bias);
    const Int4 near = (sineBits < limit) | (cosineBits < limit);
    const Int2 any = (Int2)near;
    return (any[0] | any[1]) != 0;
}
#else
inline void SinCosKernel2(double xa, double xb, SinCosDouble& a, SinCosDouble& b) {
    a = SinCosKernel(xa);
    b = SinCosKernel(xb);
}
#endif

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

// The same two singles as SinCosFromLibrary(theta), bit for bit, for every
// theta (NaN results are NaN on both sides).
inline SinCos SinCosSingle(float theta) {
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(theta) & 0x7FFFFFFFu;
    if (magnitude <= fasttrig::kFastRangeBits) [[likely]] {
        const fasttrig::SinCosDouble d = fasttrig::SinCosKernel(double(theta));
        if (!fasttrig::NearSingleHalfway(d.sine) && !fasttrig::NearSingleHalfway(d.cosine))
            [[likely]] {
            return {static_cast<float>(d.sine), static_cast<float>(d.cosine)};
        }
    }
    return SinCosFromLibrary(theta);
}

// Two angles at once, as two calls of SinCosSingle would give them.
inline void SinCosSingle2(float thetaA, float thetaB, SinCos& a, SinCos& b) {
    const std::uint32_t magA = std::bit_cast<std::uint32_t>(thetaA) & 0x7FFFFFFFu;
    const std::uint32_t magB = std::bit_cast<std::uint32_t>(thetaB) & 0x7FFFFFFFu;
    if ((magA > magB ? magA : magB) <= fasttrig::kFastRangeBits) [[likely]] {
#if BOXBED_FASTTRIG_PACKED
        // Guard and rounding on the packed results, without taking them apart.
        fasttrig::Double2 sine, cosine;
        fasttrig::SinCosKernelPacked(fasttrig::Double2{double(thetaA), double(thetaB)}, sine, cosine);
        if (!fasttrig::NearSingleHalfway2(sine, cosine)) [[likely]] {
            const fasttrig::Single2 sines = __builtin_convertvector(sine, fasttrig::Single2);
            const fasttrig::Single2 cosines = __builtin_convertvector(cosine, fasttrig::Single2);
            a = {sines[0], cosines[0]};
            b = {sines[1], cosines[1]};
            return;
        }
#else
        fasttrig::SinCosDouble da, db;
        fasttrig::SinCosKernel2(double(thetaA), double(thetaB), da, db);
        if (!fasttrig::NearSingleHalfway(da.sine) && !fasttrig::NearSingleHalfway(da.cosine) &&
            !fasttrig::NearSingleHalfway(db.sine) && !fasttrig::NearSingleHalfway(db.cosine)) [[likely]] {
            a = {static_cast<float>(da.sine), static_cast<float>(da.cosine)};
            b = {static_cast<float>(db.sine), static_cast<float>(db.cosine)};
            return;
        }
#endif
    }
    a = SinCosSingle(thetaA);
    b = SinCosSingle(thetaB);
}

}  // namespace boxbed
