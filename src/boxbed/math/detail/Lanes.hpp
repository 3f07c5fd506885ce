// Lanes: the one vocabulary the contact generator's lane code and the fast
// sine and cosine are written in, for every width they run at. Included once
// for each, with BOXBED_LANE_COUNT (1, 2, 4 or 16) defined before it, inside a
// namespace of that width's own and, for the wider sets, a region compiled
// for that set (see CollideBoxPairs.cpp and FastTrig.hpp), after <cstdint>,
// <cstring>, <utility>, <type_traits> and, on x86-64, <immintrin.h>; every
// function here is then built for that set alone. Not installed.
//
// The instruction-set choices live here only: the kernels that include this
// (math/detail/SinCosLanes.inc, collision/detail/CollideKernel.inc) are
// written once, in these words:
//   F, I        singles and 32-bit integers (masks of F lanes, features)
//   D, M        doubles and 64-bit integers (masks of D lanes)
//   S           singles on their way from one double expression to the next
//   Widen, Narrow, Round, WidenS, NarrowS, Joined, Split: between them
//   Sel         select by a mask of either width; Abs, Both, Splat, Dot, DotRounded
//   LoadF, LoadS, LoadWide: lanes from memory
//   LoadWords   a transposing load of four words from each lane's record
//   StoreQuads  a transposing store of groups of four words to each lane's record
//   LaneSet, LanesNoneAboveZero, LaneCount, PackingOf, Compress: the lanes kept
//   KernelLanes, KernelBits, SplitKernel, JoinKernel, RoundedWide: D lanes cut
//               where a long double chain runs best (the sine and cosine)
//   LaneConstants: a chain's constants as the lanes read them best
//   LibraryLanes, AnyLane, InLane: the sine and cosine's guard
//   kSinglesSelectCheaply: a select of singles costs less than a conversion
// One lane is the compiler's one-element vectors, or, where the compiler has
// none (BOXBED_NO_VECTOR_EXTENSIONS), a plain value with their operations.
#ifndef BOXBED_LANE_COUNT
#error "define BOXBED_LANE_COUNT (1, 2, 4 or 16) before including Lanes.hpp"
#endif

#define BOXBED_LANES [[gnu::always_inline]] inline

constexpr int kLanes = BOXBED_LANE_COUNT;

#if BOXBED_LANE_COUNT == 1 && defined(BOXBED_NO_VECTOR_EXTENSIONS)
// One lane without the compiler's vector types, for a compiler that has none:
// a value with the same operations, so that the same kernel runs on it.
#define BOXBED_LANES_PORTABLE 1
template <class T>
struct OneLane;
// The integer lane of a value's width: what a comparison gives.
template <class T>
struct LaneMaskOf {
    using type = T;
};
template <>
struct LaneMaskOf<float> {
    using type = std::int32_t;
};
template <>
struct LaneMaskOf<double> {
    using type = std::int64_t;
};
template <class T>
using MaskLane = OneLane<typename LaneMaskOf<T>::type>;

template <class T>
struct OneLane {
    T v;
    constexpr T& operator[](int) { return v; }
    constexpr T operator[](int) const { return v; }
    // The same bits as a lane of another type, as a cast of a vector does.
    template <class U>
        requires(sizeof(U) == sizeof(T))
    explicit operator OneLane<U>() const {
        return {__builtin_bit_cast(U, v)};
    }
};
template <class T>
BOXBED_LANES OneLane<T> operator-(OneLane<T> a) {
    return {T(-a.v)};
}
template <class T>
BOXBED_LANES OneLane<T> operator~(OneLane<T> a) {
    return {T(~a.v)};
}
// Each operation on the value, with a scalar on either side too.
#define BOXBED_ONE_LANE_OPERATOR(op)                                                           \
    template <class T>                                                                         \
    BOXBED_LANES OneLane<T> operator op(OneLane<T> a, OneLane<T> b) {                          \
        return {T(a.v op b.v)};                                                                \
    }                                                                                          \
    template <class T, class S>                                                                \
        requires std::is_arithmetic_v<S>                                                       \
    BOXBED_LANES OneLane<T> operator op(OneLane<T> a, S b) {                                   \
        return {T(a.v op T(b))};                                                               \
    }                                                                                          \
    template <class T, class S>                                                                \
        requires std::is_arithmetic_v<S>                                                       \
    BOXBED_LANES OneLane<T> operator op(S a, OneLane<T> b) {                                   \
        return {T(T(a) op b.v)};                                                               \
    }
BOXBED_ONE_LANE_OPERATOR(+)
BOXBED_ONE_LANE_OPERATOR(-)
BOXBED_ONE_LANE_OPERATOR(*)
BOXBED_ONE_LANE_OPERATOR(/)
BOXBED_ONE_LANE_OPERATOR(&)
BOXBED_ONE_LANE_OPERATOR(|)
BOXBED_ONE_LANE_OPERATOR(^)
#undef BOXBED_ONE_LANE_OPERATOR
template <class T>
BOXBED_LANES OneLane<T> operator<<(OneLane<T> a, int n) {
    return {T(a.v << n)};
}
template <class T>
BOXBED_LANES OneLane<T> operator>>(OneLane<T> a, int n) {
    return {T(a.v >> n)};
}
template <class T>
BOXBED_LANES OneLane<T> operator<<(OneLane<T> a, OneLane<T> n) {
    return {T(a.v << n.v)};
}
template <class T>
BOXBED_LANES OneLane<T> operator>>(OneLane<T> a, OneLane<T> n) {
    return {T(a.v >> n.v)};
}
// A comparison gives all ones or zero in a lane of the value's width.
#define BOXBED_ONE_LANE_COMPARISON(op)                                                         \
    template <class T>                                                                         \
    BOXBED_LANES MaskLane<T> operator op(OneLane<T> a, OneLane<T> b) {                         \
        return {typename LaneMaskOf<T>::type(a.v op b.v ? -1 : 0)};                            \
    }                                                                                          \
    template <class T, class S>                                                                \
        requires std::is_arithmetic_v<S>                                                       \
    BOXBED_LANES MaskLane<T> operator op(OneLane<T> a, S b) {                                  \
        return {typename LaneMaskOf<T>::type(a.v op T(b) ? -1 : 0)};                           \
    }
BOXBED_ONE_LANE_COMPARISON(==)
BOXBED_ONE_LANE_COMPARISON(<)
BOXBED_ONE_LANE_COMPARISON(<=)
BOXBED_ONE_LANE_COMPARISON(>)
BOXBED_ONE_LANE_COMPARISON(>=)
#undef BOXBED_ONE_LANE_COMPARISON
typedef OneLane<float> F;
typedef OneLane<std::int32_t> I;  // masks of F lanes, features
#else
typedef float F __attribute__((vector_size(4 * kLanes)));
typedef std::int32_t I __attribute__((vector_size(4 * kLanes)));  // masks of F lanes, features
#endif

#if BOXBED_LANE_COUNT == 16
// Eight lanes, the width of one 512-bit register of doubles.
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
typedef std::int64_t M8 __attribute__((vector_size(64)));

// On AVX-512 the lanes are sixteen: the singles fill a 512-bit register and
// the doubles take two, each operation done on both halves one after the
// other, so that two groups of eight pairs, each a long chain of dependent
// steps, run interleaved instruction by instruction. Moving a half between
// a register of singles and one of doubles is a shuffle each way, so values
// that go from one double expression to the next stay in halves (S, below).
//
// Sixteen doubles (or 64-bit lanes) as two vectors of eight: GCC keeps a
// vector of sixteen doubles in memory and loads and stores it around every
// operation.
template <class H>
struct Two {
    H lo, hi;
    Two() = default;
    constexpr Two(H low, H high) : lo(low), hi(high) {}
    // The same bits as lanes of another type, as a cast of a vector does.
    template <class O>
    explicit Two(Two<O> o) : lo((H)o.lo), hi((H)o.hi) {}
};
template <class H>
BOXBED_LANES Two<H> operator-(Two<H> a) { return {-a.lo, -a.hi}; }
// Each operation on both halves, with a scalar on either side too.
#define BOXBED_TWO_OPERATOR(op)                                                    \
    template <class H>                                                             \
    BOXBED_LANES Two<H> operator op(Two<H> a, Two<H> b) {                          \
        return {a.lo op b.lo, a.hi op b.hi};                                       \
    }                                                                              \
    template <class H, class S>                                                    \
        requires std::is_arithmetic_v<S>                                           \
    BOXBED_LANES Two<H> operator op(Two<H> a, S b) { return {a.lo op b, a.hi op b}; } \
    template <class H, class S>                                                    \
        requires std::is_arithmetic_v<S>                                           \
    BOXBED_LANES Two<H> operator op(S a, Two<H> b) { return {a op b.lo, a op b.hi}; }
BOXBED_TWO_OPERATOR(+)
BOXBED_TWO_OPERATOR(-)
BOXBED_TWO_OPERATOR(*)
BOXBED_TWO_OPERATOR(/)
BOXBED_TWO_OPERATOR(&)
BOXBED_TWO_OPERATOR(|)
BOXBED_TWO_OPERATOR(^)
BOXBED_TWO_OPERATOR(<<)
#undef BOXBED_TWO_OPERATOR
typedef Two<D8> D;
typedef Two<M8> M;  // masks of D lanes

// Lanes 0-7 and 8-15, and the two joined again.
template <class V>
BOXBED_LANES auto Low(V v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
template <class V>
BOXBED_LANES auto High(V v) { return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15); }
template <class V>
BOXBED_LANES auto Join(V low, V high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
template <class H>
BOXBED_LANES H Low(Two<H> v) { return v.lo; }
template <class H>
BOXBED_LANES H High(Two<H> v) { return v.hi; }
BOXBED_LANES D Join(D8 low, D8 high) { return {low, high}; }
BOXBED_LANES F Join(F8 low, F8 high) {
    return (F)_mm512_insertf32x8(_mm512_castps256_ps512((__m256)low), (__m256)high, 1);
}
BOXBED_LANES I Join(I8 low, I8 high) { return (I)Join((F8)low, (F8)high); }
#elif BOXBED_LANES_PORTABLE
typedef OneLane<double> D;
typedef OneLane<std::int64_t> M;  // masks of D lanes
#else
typedef double D __attribute__((vector_size(8 * kLanes)));
typedef std::int64_t M __attribute__((vector_size(8 * kLanes)));  // masks of D lanes
#endif

// Conversions by the instructions themselves: GCC would widen four singles in
// halves, and two through memory. Narrow is the precision rule's "rounded to
// single when stored"; Round rounds and goes on in double.
#if BOXBED_LANE_COUNT == 16
// Half by half. (The masked forms: GCC 12's unmasked ones read an undefined
// register.)
BOXBED_LANES D8 Widen8(F8 f) { return (D8)_mm512_maskz_cvtps_pd(__mmask8(0xFF), (__m256)f); }
BOXBED_LANES F8 Narrow8(D8 d) { return (F8)_mm512_maskz_cvtpd_ps(__mmask8(0xFF), (__m512d)d); }
BOXBED_LANES D Widen(F f) { return Join(Widen8(Low(f)), Widen8(High(f))); }
BOXBED_LANES F Narrow(D d) { return Join(Narrow8(Low(d)), Narrow8(High(d))); }
// Per half: no lanes moved between the halves.
BOXBED_LANES D Round(D x) { return Join(Widen8(Narrow8(x.lo)), Widen8(Narrow8(x.hi))); }
#elif BOXBED_LANES_PORTABLE
BOXBED_LANES D Widen(F f) { return {double(f.v)}; }
BOXBED_LANES F Narrow(D d) { return {float(d.v)}; }
BOXBED_LANES D Round(D x) { return Widen(Narrow(x)); }
#elif BOXBED_LANE_COUNT == 1
BOXBED_LANES D Widen(F f) { return __builtin_convertvector(f, D); }
BOXBED_LANES F Narrow(D d) { return __builtin_convertvector(d, F); }
BOXBED_LANES D Round(D x) { return Widen(Narrow(x)); }
#elif BOXBED_LANE_COUNT == 4
BOXBED_LANES D Widen(F f) { return (D)_mm256_cvtps_pd((__m128)f); }
BOXBED_LANES F Narrow(D d) { return __builtin_convertvector(d, F); }
BOXBED_LANES D Round(D x) { return Widen(Narrow(x)); }
#else
BOXBED_LANES D Widen(F f) { return (D)_mm_cvtps_pd((__m128)__builtin_shufflevector(f, f, 0, 1, 0, 1)); }
BOXBED_LANES F Narrow(D d) {
    const __m128 q = _mm_cvtpd_ps((__m128d)d);
    return __builtin_shufflevector(q, q, 0, 1);
}
BOXBED_LANES D Round(D x) { return (D)_mm_cvtps_pd(_mm_cvtpd_ps((__m128d)x)); }
#endif
// v in every lane of a vector type V, as a constant expression: a constant
// of the lanes' own width is one memory operand where the instruction set has
// no broadcast from memory (SSE2), rather than a scalar load and a shuffle at
// every use.
template <class V, class T>
constexpr V Splat(T v) {
    return [v]<std::size_t... K>(std::index_sequence<K...>) { return V{((void)K, v)...}; }(
        std::make_index_sequence<sizeof(V) / sizeof(T)>{});
}

// Constants a long chain of operations reads, as the lanes read them best.
// SSE2 has no broadcast from memory, and GCC, seeing a constant's value,
// loads it as a scalar and copies it across at every use: hidden from it, each
// is one 16-byte memory operand. The wider sets broadcast from memory anyway.
template <class T>
BOXBED_LANES const T& LaneConstants(const T& constants) {
#if BOXBED_LANE_COUNT == 2
    const T* hidden = &constants;
    asm("" : "+r"(hidden));
    return *hidden;
#else
    return constants;
#endif
}

BOXBED_LANES D Abs(D x) { return (D)((M)x & std::int64_t(0x7FFFFFFFFFFFFFFF)); }
BOXBED_LANES F Abs(F x) { return (F)((I)x & std::int32_t(0x7FFFFFFF)); }
BOXBED_LANES M Both(std::int64_t v) { return M{} + v; }
BOXBED_LANES I Both(std::int32_t v) { return I{} + v; }
// The bits, not an addition to zero: 0 + -0 is +0, and an addition quiets a
// signalling NaN.
BOXBED_LANES D Both(double v) { return (D)Both(__builtin_bit_cast(std::int64_t, v)); }
BOXBED_LANES F Both(float v) { return (F)Both(__builtin_bit_cast(std::int32_t, v)); }

// 0, 1, 2 ... in the lanes.
#if BOXBED_LANE_COUNT == 16
inline constexpr I kLaneNumbers{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#elif BOXBED_LANE_COUNT == 4
inline constexpr I kLaneNumbers{0, 1, 2, 3};
#elif BOXBED_LANE_COUNT == 1
inline constexpr I kLaneNumbers{0};
#else
inline constexpr I kLaneNumbers{0, 1};
#endif

#if BOXBED_LANE_COUNT == 16
// A mask of D lanes (or a corner's tag) as 32-bit lanes.
BOXBED_LANES I Slim(M m) { return Join(__builtin_convertvector(m.lo, I8), __builtin_convertvector(m.hi, I8)); }
#elif BOXBED_LANES_PORTABLE
BOXBED_LANES M Wide(I m) { return {std::int64_t(m.v)}; }
BOXBED_LANES I Slim(M m) { return {std::int32_t(m.v)}; }
#else
// A mask of F lanes as a mask of D lanes, and back.
BOXBED_LANES M Wide(I m) { return __builtin_convertvector(m, M); }
BOXBED_LANES I Slim(M m) { return __builtin_convertvector(m, I); }
#endif

// m ? a : b lane by lane, m all ones or all zeros in each lane (a mask of
// the lanes' width). SSE2 has no blend, and one lane would be a branch: the
// bits, rather than a compare of m with zero first.
template <class Mask, class V>
BOXBED_LANES V Sel(Mask m, V a, V b) {
    static_assert(sizeof(Mask) == sizeof(V));
#if BOXBED_LANE_COUNT <= 2
    return (V)(((Mask)a & m) | ((Mask)b & ~m));
#else
    return m ? a : b;
#endif
}

// m ? a : b on D (or M) lanes by a mask of F lanes. On AVX-512 a mask is one
// mask register whatever the lanes' width: the F mask goes straight into the
// blends (its low and high eight bits), rather than widened to 64-bit lanes
// first.
template <class V>
    requires(sizeof(V) == 2 * sizeof(I))
BOXBED_LANES V Sel(I m, V a, V b) {
#if BOXBED_LANE_COUNT == 16
    const __mmask16 k = _mm512_movepi32_mask((__m512i)m);
    return (V)Join((D8)_mm512_mask_blend_pd(__mmask8(k), (__m512d)Low((D)b), (__m512d)Low((D)a)),
                   (D8)_mm512_mask_blend_pd(__mmask8(k >> 8), (__m512d)High((D)b), (__m512d)High((D)a)));
#else
    return Sel(Wide(m), a, b);
#endif
}
// Vec2Dot: a.x * b.x + a.y * b.y in double, rounded to single.
BOXBED_LANES F Dot(D ax, D ay, D bx, D by) { return Narrow(ax * bx + ay * by); }
// The same, going on in double.
BOXBED_LANES D DotRounded(D ax, D ay, D bx, D by) { return Round(ax * bx + ay * by); }

// Singles on the way from one double expression to the next (the incident
// edge's points through the clips). On sixteen lanes they stay two halves of
// eight: each half narrowed and widened again where it is, with no lanes
// moved between the halves on the way, so that the chain from the corners
// through both clips is the shorter; joined only where a comparison or the
// contacts need all sixteen. Elsewhere simply singles.
#if BOXBED_LANE_COUNT == 16
typedef Two<F8> S;
BOXBED_LANES D WidenS(S s) { return {Widen8(s.lo), Widen8(s.hi)}; }
BOXBED_LANES S NarrowS(D d) { return {Narrow8(d.lo), Narrow8(d.hi)}; }
BOXBED_LANES F Joined(S s) { return Join(s.lo, s.hi); }
BOXBED_LANES S Split(F f) { return {Low(f), High(f)}; }
BOXBED_LANES S Sel(I m, S a, S b) {
    const __mmask16 k = _mm512_movepi32_mask((__m512i)m);
    return {(F8)_mm256_mask_blend_ps(__mmask8(k), (__m256)b.lo, (__m256)a.lo),
            (F8)_mm256_mask_blend_ps(__mmask8(k >> 8), (__m256)b.hi, (__m256)a.hi)};
}
#else
typedef F S;
BOXBED_LANES D WidenS(S s) { return Widen(s); }
BOXBED_LANES S NarrowS(D d) { return Narrow(d); }
BOXBED_LANES F Joined(S s) { return s; }
BOXBED_LANES S Split(F f) { return f; }
#endif
BOXBED_LANES S DotS(D ax, D ay, D bx, D by) { return NarrowS(ax * bx + ay * by); }

// ---- the parts the sine and cosine kernel runs on ----

// D lanes as the kernel's long chain of double operations runs best on them:
// on AVX-512 two registers of eight (a comparison of sixteen doubles would be
// done lane by lane), elsewhere all of D at once.
#if BOXBED_LANE_COUNT == 16
typedef D8 KernelLanes;
typedef M8 KernelBits;
constexpr int kKernelParts = 2;
BOXBED_LANES void SplitKernel(D x, KernelLanes parts[2]) {
    parts[0] = Low(x);
    parts[1] = High(x);
}
BOXBED_LANES D JoinKernel(const KernelLanes parts[2]) { return Join(parts[0], parts[1]); }
// The kernel's doubles rounded to single and widened again where they are,
// each part on its own, rather than widened from the joined singles.
BOXBED_LANES D RoundedWide(D d, F) { return Round(d); }
// On sixteen lanes a select of singles is one blend, cheaper than the
// conversions of doubles it can replace.
constexpr bool kSinglesSelectCheaply = true;
#else
typedef D KernelLanes;
typedef M KernelBits;
constexpr int kKernelParts = 1;
BOXBED_LANES void SplitKernel(D x, KernelLanes parts[1]) { parts[0] = x; }
BOXBED_LANES D JoinKernel(const KernelLanes parts[1]) { return parts[0]; }
BOXBED_LANES D RoundedWide(D, F narrowed) { return Widen(narrowed); }
constexpr bool kSinglesSelectCheaply = false;
#endif

// Sel of two widened singles, given both as singles and as doubles: the
// cheaper of choosing the doubles and widening the chosen single.
BOXBED_LANES D SelWidened(I m, F a, F b, D wideA, D wideB) {
    if constexpr (kSinglesSelectCheaply)
        return Sel(m, wideA, wideB);
    else
        return Widen(Sel(m, a, b));
}

// kLanes singles from memory, as singles on their way into double (S) and
// widened (D): on sixteen lanes each half straight from memory, rather than
// split after loading.
BOXBED_LANES F LoadF(const float* p) {
    F v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
#if BOXBED_LANE_COUNT == 16
BOXBED_LANES S LoadS(const float* p) {
    F8 low, high;
    std::memcpy(&low, p, sizeof low);
    std::memcpy(&high, p + 8, sizeof high);
    return {low, high};
}
BOXBED_LANES D LoadWide(const float* p) {
    const S s = LoadS(p);
    return Join(Widen8(s.lo), Widen8(s.hi));
}
#else
BOXBED_LANES S LoadS(const float* p) { return LoadF(p); }
BOXBED_LANES D LoadWide(const float* p) { return Widen(LoadF(p)); }
#endif

// ---- the sine and cosine's guard ----

constexpr double kFastRange = 65536.0;  // fasttrig::kFastRangeBits as a number

// The lanes the fast sine and cosine cannot do exactly, given the angles as
// singles and as doubles and the kernel's results: outside its range, NaN,
// or too near a halfway point (fasttrig::NearSingleHalfway).
#if BOXBED_LANE_COUNT == 16
// On AVX-512 as the bits of a mask register (lane k in bit k), so that the
// test for any is one instruction; each test on all sixteen lanes at once.
typedef __mmask16 LibraryMask;
// fasttrig::NearSingleHalfway on all sixteen lanes at once: the low 32 bits
// of each double, gathered from both halves by one permute, hold the 29 bits
// that are rounded off; less the band's start (mod 2^29), they lie within
// the band's width.
BOXBED_LANES __mmask16 NearSingleHalfwayMask(D d) {
    constexpr std::int32_t kBandStart = (std::int32_t(1) << 28) - std::int32_t(fasttrig::kGuardUlps);
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i low = _mm512_permutex2var_epi32((__m512i)d.lo, evens, (__m512i)d.hi);
    const __m512i offset =
        _mm512_and_si512(_mm512_sub_epi32(low, _mm512_set1_epi32(kBandStart)), _mm512_set1_epi32(0x1FFFFFFF));
    return _mm512_cmple_epu32_mask(offset, _mm512_set1_epi32(2 * std::int32_t(fasttrig::kGuardUlps)));
}
// Angles the kernel is not used for, from the singles' bits: a magnitude
// above its range or a NaN, and -0 (which the kernel's select also handles). The sign moved to
// bit 0 and flipped, less one: -0 wraps to the top, +0 gives 0, and a
// magnitude m with sign bit b gives 2m - b, above twice the range's bits
// exactly when m is above them.
BOXBED_LANES __mmask16 UnsuitableAngles(F theta) {
    const __m512i turned = _mm512_xor_si512(_mm512_maskz_rol_epi32(0xFFFF, (__m512i)theta, 1), _mm512_set1_epi32(1));
    return _mm512_cmpgt_epu32_mask(_mm512_sub_epi32(turned, _mm512_set1_epi32(1)),
                                   _mm512_set1_epi32(std::int32_t(2 * fasttrig::kFastRangeBits)));
}
// Combined by the mask instructions themselves: with plain | on the masks
// GCC moves each one to a general register first.
BOXBED_LANES LibraryMask LibraryLanes(F theta, D, D s, D c) {
    return _mm512_kor(UnsuitableAngles(theta), _mm512_kor(NearSingleHalfwayMask(s), NearSingleHalfwayMask(c)));
}
BOXBED_LANES bool AnyLane(LibraryMask a, LibraryMask b) { return _mm512_kortestz(a, b) == 0; }
BOXBED_LANES bool InLane(LibraryMask m, int k) { return (unsigned(m) >> k & 1u) != 0; }
#else
// fasttrig::NearSingleHalfway on every lane, as a nonzero lane. The 29 low
// bits lie in the lane's low 32-bit half: adding the bias there maps the guard
// band onto the lowest signed 32-bit values, one signed comparison then tests
// it, and the high half, masked to 0, never tests true. (AVX2 has 64-bit
// comparisons, SSE2 does not.)
#if BOXBED_LANES_PORTABLE
BOXBED_LANES M NearSingleHalfway(D d) { return {fasttrig::NearSingleHalfway(d.v) ? -1 : 0}; }
#else
BOXBED_LANES M NearSingleHalfway(D d) {
    typedef std::int32_t Halves __attribute__((vector_size(8 * kLanes)));
    typedef std::uint32_t UHalves __attribute__((vector_size(8 * kLanes)));
    constexpr std::uint32_t kBias = 0x80000000u - ((1u << 28) - std::uint32_t(fasttrig::kGuardUlps));
    constexpr std::int32_t kLimit = std::int32_t(0x80000000u + 2u * std::uint32_t(fasttrig::kGuardUlps) + 1u);
    const M low = (M)d & 0x1FFFFFFF;
    return (M)((Halves)((UHalves)low + kBias) < kLimit);
}
#endif
typedef M LibraryMask;
inline constexpr D kFastRangeLanes = Splat<D>(kFastRange);
BOXBED_LANES LibraryMask LibraryLanes(F, D x, D s, D c) {
    return ~(Abs(x) <= LaneConstants(kFastRangeLanes)) | NearSingleHalfway(s) | NearSingleHalfway(c);
}
// True when any 32-bit half of a lane of m is set: their sign bits gathered
// by one instruction (each half of a mask lane is all ones or zeros).
BOXBED_LANES bool AnyLane(LibraryMask a, LibraryMask b) {
#if BOXBED_LANE_COUNT == 4
    return _mm256_movemask_ps((__m256)(a | b)) != 0;
#elif BOXBED_LANE_COUNT == 1
    return (a | b)[0] != 0;
#else
    return _mm_movemask_ps((__m128)(a | b)) != 0;
#endif
}
BOXBED_LANES bool InLane(LibraryMask m, int k) { return m[k] != 0; }
#endif

// ---- transposing loads ----

#if BOXBED_LANE_COUNT == 2 || BOXBED_LANE_COUNT == 4
// w[0 .. kLanes-1] transposed: lane k's values of the kLanes words, in order.
// Both ways on these widths: records to lanes, and lanes to records.
BOXBED_LANES void Transpose(const F* w, F* r) {
#if BOXBED_LANE_COUNT == 4
    const F t0 = __builtin_shufflevector(w[0], w[1], 0, 4, 1, 5);
    const F t1 = __builtin_shufflevector(w[0], w[1], 2, 6, 3, 7);
    const F t2 = __builtin_shufflevector(w[2], w[3], 0, 4, 1, 5);
    const F t3 = __builtin_shufflevector(w[2], w[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
#else
    r[0] = __builtin_shufflevector(w[0], w[1], 0, 2);
    r[1] = __builtin_shufflevector(w[0], w[1], 1, 3);
#endif
}
#endif

// Four consecutive words of kLanes records, transposed: lane k of out[w] is
// word w from at(k), a pointer to record k's four words. A load of each
// record and shuffles, rather than a gather of each word.
template <class At>
BOXBED_LANES void LoadWords(At at, F out[4]) {
    // Each record's words loaded straight where they go: through an array of
    // rows GCC takes them through the stack.
#if BOXBED_LANE_COUNT >= 4
    const auto words = [&](int k) __attribute__((always_inline)) { return _mm_loadu_ps(at(k)); };
#endif
#if BOXBED_LANE_COUNT == 16
    // Records k, k + 4, k + 8 and k + 12 side by side (each a broadcast from
    // memory into its quarter), then the four-by-four transpose within each
    // quarter.
    F r[4];
    for (int k = 0; k < 4; ++k) {
        __m512 v = _mm512_maskz_broadcast_f32x4(0x000F, words(k));
        v = _mm512_mask_broadcast_f32x4(v, 0x00F0, words(k + 4));
        v = _mm512_mask_broadcast_f32x4(v, 0x0F00, words(k + 8));
        r[k] = (F)_mm512_mask_broadcast_f32x4(v, 0xF000, words(k + 12));
    }
    const F t0 = __builtin_shufflevector(r[0], r[1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    const F t1 = __builtin_shufflevector(r[2], r[3], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    const F t2 = __builtin_shufflevector(r[0], r[1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    const F t3 = __builtin_shufflevector(r[2], r[3], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    out[0] = __builtin_shufflevector(t0, t1, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    out[1] = __builtin_shufflevector(t0, t1, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
    out[2] = __builtin_shufflevector(t2, t3, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    out[3] = __builtin_shufflevector(t2, t3, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
#elif BOXBED_LANE_COUNT == 4
    F row[kLanes];
    for (int k = 0; k < kLanes; ++k) row[k] = (F)words(k);
    Transpose(row, out);
#elif BOXBED_LANE_COUNT == 2
    const float* r0 = at(0);
    const float* r1 = at(1);
    for (int w = 0; w < 4; ++w) out[w] = F{r0[w], r1[w]};
#else
    const float* r0 = at(0);
    for (int w = 0; w < 4; ++w) out[w] = F{r0[w]};
#endif
}

// ---- transposing stores ----

// Where a group of four words of each lane goes in its record: from byte
// `offset`, the first `words` of them.
struct Quad {
    int offset, words;
};

#if BOXBED_LANE_COUNT == 16
// Four words of every lane transposed within each quarter of the register:
// quarter q of r[j] holds lane 4q + j's a, b, c and d. Two shuffles a word
// (rows of eight words would take three).
BOXBED_LANES void Transpose4(F a, F b, F c, F d, F r[4]) {
    const F t0 = __builtin_shufflevector(a, b, 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    const F t1 = __builtin_shufflevector(a, b, 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    const F t2 = __builtin_shufflevector(c, d, 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    const F t3 = __builtin_shufflevector(c, d, 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    r[0] = __builtin_shufflevector(t0, t2, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    r[1] = __builtin_shufflevector(t0, t2, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
    r[2] = __builtin_shufflevector(t1, t3, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    r[3] = __builtin_shufflevector(t1, t3, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
}

// The first `Words` of lane K's four words in `rows` (see Transpose4) to
// `to`. A quarter above the lowest goes out by the extract's store form,
// which takes no shuffle.
template <int K, int Words>
BOXBED_LANES void StoreQuarter(char* to, const F rows[4]) {
    // (The masked form: GCC 12's unmasked one, and its cast, read an
    // undefined register.)
    const F row = rows[K % 4];
    __m128 quarter;
    if constexpr (K / 4 == 0)
        quarter = (__m128)__builtin_shufflevector(row, row, 0, 1, 2, 3);
    else
        quarter = _mm512_maskz_extractf32x4_ps(0xF, (__m512)row, K / 4);
    float* const out = reinterpret_cast<float*>(to);
    if constexpr (Words == 4)
        _mm_storeu_ps(out, quarter);
    else
        _mm_mask_storeu_ps(out, __mmask8((1u << Words) - 1), quarter);
}


// Lane k's words of each group to to(k) + the group's offset, for the first
// `valid` lanes; then done(k) for each. Each group of four words is
// transposed within the register's quarters and stored a quarter a lane.
template <Quad... Q, class To, class Done>
BOXBED_LANES void StoreQuads(const F (&groups)[sizeof...(Q)][4], To to, Done done, int valid) {
    constexpr Quad kQuads[] = {Q...};
    F q[sizeof...(Q)][4];
    for (std::size_t g = 0; g < sizeof...(Q); ++g)
        Transpose4(groups[g][0], groups[g][1], groups[g][2], groups[g][3], q[g]);
    const auto store = [&]<int K>(std::integral_constant<int, K>) __attribute__((always_inline)) {
        char* const out = to(K);
        [&]<std::size_t... G>(std::index_sequence<G...>) __attribute__((always_inline)) {
            (StoreQuarter<K, kQuads[G].words>(out + kQuads[G].offset, q[G]), ...);
        }(std::make_index_sequence<sizeof...(Q)>{});
        done(K);
    };
    // A full set of lanes, as in all but a block's last group, without a
    // test per lane.
    [&]<int... K>(std::integer_sequence<int, K...>) __attribute__((always_inline)) {
        if (valid == kLanes)
            (store(std::integral_constant<int, K>{}), ...);
        else
            ((K < valid ? store(std::integral_constant<int, K>{}) : void()), ...);
    }(std::make_integer_sequence<int, kLanes>{});
}
#else

// Lane k's words of each group to to(k) + the group's offset, for the first
// `valid` lanes; then done(k) for each. The groups are transposed a lane's
// four words at a time (two groups a lane on two lanes).
template <Quad... Q, class To, class Done>
BOXBED_LANES void StoreQuads(const F (&groups)[sizeof...(Q)][4], To to, Done done, int valid) {
    constexpr Quad kQuads[] = {Q...};
    constexpr int kGroups = int(sizeof...(Q));
    // rows[g][k]: lane k's four words of group g (on two lanes, the low half
    // of rows[g][k] holds words 0 and 1 and rows[g][2 + k] words 2 and 3).
#if BOXBED_LANE_COUNT == 1
    // One lane: its four words of each group are the groups' lanes.
    float rows[kGroups][4];
    for (int g = 0; g < kGroups; ++g)
        for (int w = 0; w < 4; ++w) rows[g][w] = groups[g][w][0];
#else
    F rows[kGroups][4];
    for (int g = 0; g < kGroups; ++g) {
#if BOXBED_LANE_COUNT == 4
        Transpose(groups[g], rows[g]);
#else
        Transpose(groups[g], rows[g]);
        Transpose(groups[g] + 2, rows[g] + 2);
#endif
    }
#endif
    const auto store = [&](int k) __attribute__((always_inline)) {
        char* const out = to(k);
        [&]<std::size_t... G>(std::index_sequence<G...>) __attribute__((always_inline)) {
#if BOXBED_LANE_COUNT == 1
            (std::memcpy(out + kQuads[G].offset, rows[G], std::size_t(4 * kQuads[G].words)), ...);
#elif BOXBED_LANE_COUNT == 4
            (std::memcpy(out + kQuads[G].offset, &rows[G][k], std::size_t(4 * kQuads[G].words)), ...);
#else
            ((std::memcpy(out + kQuads[G].offset, &rows[G][k], std::size_t(4 * (kQuads[G].words < 2 ? kQuads[G].words : 2))),
              kQuads[G].words > 2
                  ? std::memcpy(out + kQuads[G].offset + 8, &rows[G][2 + k], std::size_t(4 * (kQuads[G].words - 2)))
                  : nullptr),
             ...);
#endif
        }(std::make_index_sequence<sizeof...(Q)>{});
        done(k);
    };
    // A full set of lanes, as in all but a block's last group, without a
    // test per lane.
    if (valid == kLanes) {
#pragma GCC unroll 4
        for (int k = 0; k < kLanes; ++k) store(k);
    } else {
        for (int k = 0; k < valid; ++k) store(k);
    }
}
#endif

// ---- the lanes kept ----

// The first `valid` lanes where none of a, b, c and d is > 0, as bits (lane
// k in bit k). On AVX-512 a mask register from the comparisons themselves:
// through a vector of lane masks, as GCC builds it from |, it takes a round
// trip and a move to a general register and back.
#if BOXBED_LANE_COUNT == 16
typedef __mmask16 LaneSet;
BOXBED_LANES LaneSet LanesNoneAboveZero(F faceAx, F faceAy, F faceBx, F faceBy, int valid) {
    const auto gap = [](F f) { return _mm512_cmp_ps_mask((__m512)f, _mm512_setzero_ps(), _CMP_GT_OQ); };
    const __mmask16 separated = _mm512_kor(_mm512_kor(gap(faceAx), gap(faceAy)), _mm512_kor(gap(faceBx), gap(faceBy)));
    return _mm512_kandn(separated, __mmask16((1u << valid) - 1));
}
BOXBED_LANES int LaneCount(LaneSet lanes) { return __builtin_popcount(_cvtmask16_u32(lanes)); }
#else
typedef unsigned LaneSet;
BOXBED_LANES LaneSet LanesNoneAboveZero(F faceAx, F faceAy, F faceBx, F faceBy, int valid) {
    const I separated = (faceAx > 0.0f) | (faceAy > 0.0f) | (faceBx > 0.0f) | (faceBy > 0.0f);
#if BOXBED_LANE_COUNT == 4
    const unsigned bits = unsigned(_mm_movemask_ps((__m128)separated));
#elif BOXBED_LANE_COUNT == 1
    const unsigned bits = unsigned(separated[0] & 1);
#else
    const unsigned bits = unsigned(separated[0] & 1) | unsigned(separated[1] & 2);
#endif
    return ~bits & ((1u << valid) - 1);
}
BOXBED_LANES int LaneCount(LaneSet lanes) { return __builtin_popcount(lanes); }
#endif

#if BOXBED_LANE_COUNT == 4
// For each set of kept lanes, the lanes to move to the front.
struct CompressTable {
    std::int32_t lanes[16][4];
};
constexpr CompressTable MakeCompressTable() {
    CompressTable t{};
    for (unsigned keep = 0; keep < 16; ++keep) {
        int n = 0;
        for (int k = 0; k < 4; ++k)
            if (keep & (1u << k)) t.lanes[keep][n++] = k;
    }
    return t;
}
inline constexpr CompressTable kCompress = MakeCompressTable();
#endif

// How the lanes whose bit is set in `keep` move to the front, in order: on
// AVX-512 the kept lanes' numbers, so that each vector then moves by one
// permute (a compress of each would take two operations on the shuffle port).
#if BOXBED_LANE_COUNT == 16
typedef __m512i Packing;
BOXBED_LANES Packing PackingOf(LaneSet keep) { return _mm512_maskz_compress_epi32(keep, (__m512i)kLaneNumbers); }
#else
typedef LaneSet Packing;
BOXBED_LANES Packing PackingOf(LaneSet keep) { return keep; }
#endif

// The lanes of v that `packing` keeps, moved to the front in order; the lanes
// after them hold anything.
template <class V>
BOXBED_LANES V Compress(V v, Packing packing) {
#if BOXBED_LANE_COUNT == 16
    return (V)_mm512_maskz_permutexvar_ps(0xFFFF, packing, (__m512)v);
#elif BOXBED_LANE_COUNT == 4
    __m128i order;
    std::memcpy(&order, kCompress.lanes[packing], sizeof order);
    return (V)_mm_permutevar_ps((__m128)v, order);
#elif BOXBED_LANE_COUNT == 2
    return packing == 2 ? V{v[1], v[1]} : v;
#else
    (void)packing;  // one lane kept is already at the front
    return v;
#endif
}
