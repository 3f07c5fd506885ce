// The lane vocabulary (math/detail/LanesBegin.inc, its parts and SinCosLanes.inc)
// on every instruction set the processor has: each operation, lane by lane,
// against plain scalar C++, bit for bit, on values chosen to break it (signed zeros,
// NaNs with payloads, infinities, subnormals, the largest single, ties of rounding).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boxbed/math/detail/FastTrig.hpp>

// As the batch itself: the wider lanes need GCC/Clang vector types on x86-64.
// One lane is tested everywhere, in its portable form where there are none.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(BOXBED_NO_VECTOR_EXTENSIONS)
#define BOXBED_TEST_LANES 1
#include <immintrin.h>
#else
#define BOXBED_TEST_LANES 0
#endif

namespace boxbed {
namespace {

constexpr int kMaxLanes = 16;

// One level's probes (Lanes_probes.inc): each runs one operation on plain
// arrays of `lanes` values.
struct LevelProbes {
    int lanes, kernelParts;
    bool hasWide;
    void (*widen)(const float*, double*);
    void (*narrow)(const double*, float*);
    void (*round)(const double*, double*);
    void (*absD)(const double*, double*);
    void (*absF)(const float*, float*);
    void (*bothD)(double, double*);
    void (*bothM)(std::int64_t, std::int64_t*);
    void (*bothF)(float, float*);
    void (*bothI)(std::int32_t, std::int32_t*);
    void (*selIF)(unsigned, const float*, const float*, float*);
    void (*selII)(unsigned, const std::int32_t*, const std::int32_t*, std::int32_t*);
    void (*selID)(unsigned, const double*, const double*, double*);
    void (*selIM)(unsigned, const std::int64_t*, const std::int64_t*, std::int64_t*);
    void (*selIS)(unsigned, const float*, const float*, float*);
    void (*selMD)(unsigned, const double*, const double*, double*);
    void (*slim)(const std::int64_t*, std::int32_t*);
    void (*wide)(const std::int32_t*, std::int64_t*);
    void (*dot)(const double*, const double*, const double*, const double*, float*);
    void (*dotRounded)(const double*, const double*, const double*, const double*, double*);
    void (*dotS)(const double*, const double*, const double*, const double*, float*);
    void (*loadF)(const float*, float*);
    void (*loadS)(const float*, float*);
    void (*loadWide)(const float*, double*);
    void (*widenLoadS)(const float*, double*);
    void (*widenSplit)(const float*, double*);
    void (*splitJoined)(const float*, float*);
    void (*narrowS)(const double*, float*);
    void (*splitKernel)(const double*, double*, double*);
    void (*roundedWide)(const double*, double*);
    void (*selWidened)(unsigned, const float*, const float*, double*);
    void (*loadWords)(const float* const*, float*, int*);
    using Store = void (*)(const float*, char* const*, unsigned char*, int*, int);
    Store storeMixed, store1, store2, store3, store4;
    unsigned (*noneAboveZero)(const float*, const float*, const float*, const float*, int);
    int (*laneCount)(unsigned);
    void (*compressF)(unsigned, const float*, float*);
    void (*compressI)(unsigned, const std::int32_t*, std::int32_t*);
    bool (*library)(const float*, const double*, const double*, const float*, const double*, const double*, bool*,
                    bool*);
    void (*laneNumbers)(std::int32_t*);
};

// Where the store probes put each group in a lane's record: every length,
// out of order, some groups adjacent and some with untouched words between.
struct QuadSpec {
    int offset, words;
};
constexpr QuadSpec kMixedQuads[] = {{20, 3}, {4, 1}, {44, 4}, {12, 2}};
constexpr int kLoneQuadOffset = 8;
constexpr int kRecordBytes = 64;

#if BOXBED_TEST_LANES
// Each level's copy, compiled for its instruction set alone.
#define BOXBED_EACH_LEVEL "Lanes_probes.inc"
#include <boxbed/math/detail/EachLevel.inc>
#endif  // BOXBED_TEST_LANES

namespace one {
#define BOXBED_LANE_COUNT 1
#include "Lanes_probes.inc"
}  // namespace one

// ---- the levels ----

#if BOXBED_TEST_LANES
bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
}
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
bool HasSse2() { return true; }  // every x86-64 processor
#endif
bool Always() { return true; }

struct Level {
    const char* name;
    bool (*supported)();
    const LevelProbes* probes;
};
const Level kLevels[] = {
    {"one", Always, &one::kProbes},
#if BOXBED_TEST_LANES
    {"sse2", HasSse2, &sse2::kProbes},
    {"avx2", HasAvx2, &avx2::kProbes},
    {"avx512", HasAvx512, &avx512::kProbes},
#endif
};

// ---- values and their bits ----

// The scalar reference must see the values only at run time: folded by the
// compiler, a conversion of a signalling NaN need not give the instruction's
// bits.
template <class T>
T Opaque(T v) {
    asm volatile("" : "+m"(v));
    return v;
}

template <class T>
unsigned long long BitsOf(T v) {
    if constexpr (sizeof(T) == 8)
        return std::bit_cast<std::uint64_t>(v);
    else if constexpr (sizeof(T) == 4)
        return std::bit_cast<std::uint32_t>(v);
    else
        return std::bit_cast<std::uint8_t>(v);
}

template <class T>
std::string Hex(T v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", int(2 * sizeof(T)), BitsOf(v));
    return text;
}

std::string Bit(bool b) { return b ? "1" : "0"; }

template <class T>
bool SameBits(T a, T b) {
    return BitsOf(a) == BitsOf(b);
}

// For results of arithmetic: which operand's payload a NaN result carries is
// the instruction's choice, and the compiler may swap the operands of + and *.
template <class T>
bool SameValue(T a, T b) {
    return std::isnan(a) ? std::isnan(b) : SameBits(a, b);
}

constexpr std::uint32_t kHostileSingleBits[] = {
    0x00000000, 0x80000000,                          // +0, -0
    0x7fc12345, 0xffe54321, 0x7fc00000,              // quiet NaNs, with payloads
    0x7f812345, 0xff800001,                          // signalling NaNs
    0x7f800000, 0xff800000,                          // infinities
    0x00000001, 0x80000001, 0x007fffff, 0x80400000,  // subnormals
    0x00800000, 0x80800000,                          // smallest normals
    0x7f7fffff, 0xff7fffff,                          // FLT_MAX
    0x3f800000, 0xbfc00000, 0x3f800001, 0xbf800003,  // 1, -1.5, odd last bits
    0x47800000, 0x47800001, 0xc7800000, 0xc7800001,  // the fast range's end and past it
    0x40490fdb, 0x4b7fffff, 0x34000000, 0x3eaaaaab,  // pi, 2^24 - 1, 2^-23, 1/3
    0xdeadbeef, 0x12345678,
};

constexpr std::uint32_t kGuard = std::uint32_t(fasttrig::kGuardUlps);

constexpr std::uint64_t kHostileDoubleBits[] = {
    0x0000000000000000, 0x8000000000000000,
    // NaNs: payload only in the bits a single drops, and in the bits it keeps.
    0x7ff8000012345678, 0xfffc2468a0000000, 0x7ff0000000000001, 0xfff5555500000000, 0x7ff8000000000000,
    0x7ff0000000000000, 0xfff0000000000000,
    0x0000000000000001, 0x800fffffffffffff,  // double subnormals: below any single
    // The singles' subnormals: 2^-149, 2^-150 (a tie, to 0), just above it
    // (to 2^-149), 1.5 x 2^-149 (a tie, to 2^-148), the largest one, the
    // tie between it and the smallest normal, and that normal.
    0x36a0000000000000, 0x3690000000000000, 0xb690000000000001, 0x36a8000000000000, 0x380fffffc0000000,
    0x380fffffe0000000, 0x3810000000000000,
    // FLT_MAX, the tie above it (to infinity), just below the tie, DBL_MAX.
    0x47efffffe0000000, 0x47effffff0000000, 0xc7effffff0000000, 0x47efffffefffffff, 0x7fefffffffffffff,
    0xffefffffffffffff,
    // Ties of 1 + 2^-24 (to even, down) and 1 + 3 x 2^-24 (to even, up), and
    // the doubles either side of each.
    0x3ff0000010000000, 0x3ff000000fffffff, 0x3ff0000010000001, 0x3ff0000030000000, 0x3ff000002fffffff,
    0x3ff0000030000001, 0xbff0000030000000, 0xbff000002fffffff,
    // The sine and cosine's guard band around the halfway point, its edges
    // and just outside them.
    0x3fe0000000000000 | ((1u << 28) - kGuard - 1), 0x3fe0000000000000 | ((1u << 28) - kGuard),
    0xbfe0000000000000 | (1u << 28), 0x3fd0000000000000 | ((1u << 28) + kGuard),
    0xbfd0000000000000 | ((1u << 28) + kGuard + 1),
    0x40f0000000000000, 0x400921fb54442d18, 0x01a56e1fc2f8f359, 0x123456789abcdef0, 0xc0ffee0000c0ffee,
};

std::vector<float> HostileSingles() {
    std::vector<float> v;
    for (const std::uint32_t b : kHostileSingleBits) v.push_back(std::bit_cast<float>(b));
    return v;
}
std::vector<double> HostileDoubles() {
    std::vector<double> v;
    for (const std::uint64_t b : kHostileDoubleBits) v.push_back(std::bit_cast<double>(b));
    return v;
}
template <class To, class From>
std::vector<To> AsBits(const std::vector<From>& from) {
    std::vector<To> v;
    for (const From f : from) v.push_back(std::bit_cast<To>(f));
    return v;
}

// Round r of a table spread over the lanes: lane k takes entry r + k +
// shift. Over as many rounds as there are entries, every entry visits every
// lane, next to every other.
template <class T>
std::array<T, kMaxLanes> Spread(const std::vector<T>& table, std::size_t r, std::size_t shift = 0) {
    std::array<T, kMaxLanes> lanes{};
    for (std::size_t k = 0; k < kMaxLanes; ++k) lanes[k] = table[(r + k + shift) % table.size()];
    return lanes;
}

// Every set of lanes as bits (lane k in bit k) up to four lanes; on sixteen
// a table: none, all, each lane alone, all but each, and patterns.
std::vector<unsigned> LaneSubsets(int lanes) {
    std::vector<unsigned> sets;
    if (lanes <= 4) {
        for (unsigned s = 0; s < (1u << lanes); ++s) sets.push_back(s);
        return sets;
    }
    const unsigned all = (1u << lanes) - 1;
    sets = {0, all, 0x5555 & all, 0xAAAA & all, 0x00FF & all, 0xFF00 & all, 0x0F0F & all, 0x8001 & all, 0x7FFE & all};
    for (int k = 0; k < lanes; ++k) {
        sets.push_back(1u << k);
        sets.push_back(all & ~(1u << k));
    }
    std::mt19937 random(22);
    for (int i = 0; i < 16; ++i) sets.push_back(unsigned(random()) & all);
    return sets;
}

// ---- failures as case lines ----

// Prints each mismatch as one line: level, operation, lane, the inputs' bits,
// the expected and the got bits. After the first few, only counts.
class Cases {
public:
    explicit Cases(const char* level) : level_(level) {}
    Cases(const Cases&) = delete;
    Cases& operator=(const Cases&) = delete;
    ~Cases() {
        if (count_ > kShown) ADD_FAILURE() << level_ << ": " << count_ - kShown << " more mismatched lanes";
    }
    void Mismatch(const std::string& op, int lane, const std::string& in, const std::string& expected,
                  const std::string& got) {
        if (++count_ <= kShown)
            ADD_FAILURE() << level_ << " " << op << " lane " << lane << ": in " << in << " expected " << expected
                          << " got " << got;
    }
    template <class T>
    void Expect(bool same, const std::string& op, int lane, const std::string& in, T expected, T got) {
        if (!same) Mismatch(op, lane, in, Hex(expected), Hex(got));
    }

private:
    static constexpr int kShown = 12;
    const char* level_;
    int count_ = 0;
};

class Lanes : public testing::TestWithParam<const Level*> {
protected:
    void SetUp() override {
        if (!GetParam()->supported()) GTEST_SKIP() << "this processor has no " << GetParam()->name;
    }
    const LevelProbes& p() const { return *GetParam()->probes; }
    int lanes() const { return p().lanes; }
    Cases cases{GetParam()->name};
};

// A one-input operation on every lane, over a table of inputs.
template <class In, class Out, class Ref>
void CheckEachLane(Cases& cases, const char* op, int lanes, const std::vector<In>& table,
                   void (*probe)(const In*, Out*), Ref ref) {
    for (std::size_t r = 0; r < table.size(); ++r) {
        const std::array<In, kMaxLanes> in = Spread(table, r);
        std::array<Out, kMaxLanes> got{};
        probe(in.data(), got.data());
        for (int k = 0; k < lanes; ++k) {
            const Out want = ref(in[k]);
            cases.Expect(SameBits(want, got[k]), op, k, Hex(in[k]), want, got[k]);
        }
    }
}

double WidenRef(float f) { return double(Opaque(f)); }
float NarrowRef(double d) { return float(Opaque(d)); }
double RoundRef(double d) { return double(float(Opaque(d))); }

TEST_P(Lanes, ConversionsGiveTheScalarBits) {
    const int n = lanes();
    const std::vector<float> singles = HostileSingles();
    const std::vector<double> doubles = HostileDoubles();
    CheckEachLane(cases, "Widen", n, singles, p().widen, WidenRef);
    CheckEachLane(cases, "WidenS(Split)", n, singles, p().widenSplit, WidenRef);
    CheckEachLane(cases, "Joined(Split)", n, singles, p().splitJoined, [](float f) { return f; });
    CheckEachLane(cases, "Narrow", n, doubles, p().narrow, NarrowRef);
    CheckEachLane(cases, "Joined(NarrowS)", n, doubles, p().narrowS, NarrowRef);
    CheckEachLane(cases, "Round", n, doubles, p().round, RoundRef);
    CheckEachLane(cases, "RoundedWide", n, doubles, p().roundedWide, RoundRef);

    // Masks of D lanes, tags and any other 64-bit values: the low half.
    std::vector<std::int64_t> wide = AsBits<std::int64_t>(doubles);
    for (const std::int64_t v : {std::int64_t(0), std::int64_t(-1), std::int64_t(0x1f0a), std::int64_t(INT32_MIN)})
        wide.push_back(v);
    CheckEachLane(cases, "Slim", n, wide, p().slim, [](std::int64_t m) { return std::int32_t(Opaque(m)); });
    if (p().hasWide) {
        std::vector<std::int32_t> slim = AsBits<std::int32_t>(singles);
        slim.push_back(-1);
        CheckEachLane(cases, "Wide", n, slim, p().wide, [](std::int32_t m) { return std::int64_t(Opaque(m)); });
    }
}

TEST_P(Lanes, AbsClearsTheSignBitOnly) {
    const int n = lanes();
    CheckEachLane(cases, "Abs(D)", n, HostileDoubles(), p().absD, [](double d) { return std::fabs(Opaque(d)); });
    CheckEachLane(cases, "Abs(F)", n, HostileSingles(), p().absF, [](float f) { return std::fabs(Opaque(f)); });
}

// A value in every lane, its bits as they are: -0 and NaN payloads included.
TEST_P(Lanes, BothPutsTheValueInEveryLane) {
    const int n = lanes();
    const auto check = [&]<class T>(const char* op, const std::vector<T>& values, void (*probe)(T, T*)) {
        for (const T v : values) {
            std::array<T, kMaxLanes> got{};
            probe(v, got.data());
            for (int k = 0; k < n; ++k) cases.Expect(SameBits(v, got[k]), op, k, Hex(v), v, got[k]);
        }
    };
    check("Both(double)", HostileDoubles(), p().bothD);
    check("Both(int64)", AsBits<std::int64_t>(HostileDoubles()), p().bothM);
    check("Both(float)", HostileSingles(), p().bothF);
    check("Both(int32)", AsBits<std::int32_t>(HostileSingles()), p().bothI);

    std::array<std::int32_t, kMaxLanes> numbers{};
    p().laneNumbers(numbers.data());
    for (int k = 0; k < n; ++k) cases.Expect(numbers[k] == k, "kLaneNumbers", k, "-", k, numbers[k]);
}

// Sel by every mask (a table on sixteen lanes), on hostile values: each lane
// is a's or b's, bit for bit.
TEST_P(Lanes, SelTakesWholeLanesByTheMask) {
    const int n = lanes();
    const std::vector<unsigned> masks = LaneSubsets(n);
    const auto check = [&]<class T, class Out>(const char* op, const std::vector<T>& table,
                                               void (*probe)(unsigned, const T*, const T*, Out*), auto ref) {
        for (const unsigned mask : masks)
            for (std::size_t r = 0; r < table.size(); ++r) {
                const std::array<T, kMaxLanes> a = Spread(table, r), b = Spread(table, r, table.size() / 2);
                std::array<Out, kMaxLanes> got{};
                probe(mask, a.data(), b.data(), got.data());
                for (int k = 0; k < n; ++k) {
                    const bool m = (mask >> k & 1u) != 0;
                    const Out want = ref(m, a[k], b[k]);
                    cases.Expect(SameBits(want, got[k]), op, k,
                                 "mask " + Bit(m) + " a " + Hex(a[k]) + " b " + Hex(b[k]), want,
                                 got[k]);
                }
            }
    };
    const auto pick = [](bool m, auto a, auto b) { return m ? a : b; };
    const std::vector<float> singles = HostileSingles();
    const std::vector<double> doubles = HostileDoubles();
    check("Sel(I, F)", singles, p().selIF, pick);
    check("Sel(I, I)", AsBits<std::int32_t>(singles), p().selII, pick);
    check("Sel(I, S)", singles, p().selIS, pick);
    check("Sel(I, D)", doubles, p().selID, pick);
    check("Sel(I, M)", AsBits<std::int64_t>(doubles), p().selIM, pick);
    check("Sel(M, D)", doubles, p().selMD, pick);
    check("SelWidened", singles, p().selWidened, [](bool m, float a, float b) { return WidenRef(m ? a : b); });
}

// ax * bx + ay * by in double, rounded once: to single (Dot, DotS) or to
// single and widened again (DotRounded).
TEST_P(Lanes, DotsRoundTheDoubleSumOnce) {
    const int n = lanes();
    std::vector<std::array<std::array<double, kMaxLanes>, 4>> rounds;
    const std::vector<double> hostile = HostileDoubles();
    for (std::size_t r = 0; r < hostile.size(); ++r)
        rounds.push_back({Spread(hostile, r), Spread(hostile, r, 5), Spread(hostile, r, 11), Spread(hostile, r, 17)});
    // Ordinary values too, widened singles as the kernel's are and any
    // doubles, from tiny to past the singles' range, so that the sums' last
    // bits and the roundings to single are all exercised.
    std::mt19937_64 random(22);
    std::uniform_real_distribution<double> mantissa(-2.0, 2.0);
    std::uniform_int_distribution<int> exponent(-80, 66);
    for (int r = 0; r < 400; ++r) {
        std::array<std::array<double, kMaxLanes>, 4> in;
        for (auto& v : in)
            for (double& x : v) {
                x = std::ldexp(mantissa(random), exponent(random));
                if (r % 2 == 0) x = double(float(x));
            }
        rounds.push_back(in);
    }
    for (const auto& in : rounds) {
        std::array<float, kMaxLanes> dot{}, dotS{};
        std::array<double, kMaxLanes> dotRounded{};
        p().dot(in[0].data(), in[1].data(), in[2].data(), in[3].data(), dot.data());
        p().dotS(in[0].data(), in[1].data(), in[2].data(), in[3].data(), dotS.data());
        p().dotRounded(in[0].data(), in[1].data(), in[2].data(), in[3].data(), dotRounded.data());
        for (int k = 0; k < n; ++k) {
            const double sum = Opaque(in[0][k]) * Opaque(in[2][k]) + Opaque(in[1][k]) * Opaque(in[3][k]);
            const std::string inputs = Hex(in[0][k]) + " " + Hex(in[1][k]) + " " + Hex(in[2][k]) + " " + Hex(in[3][k]);
            const float single = float(Opaque(sum));
            cases.Expect(SameValue(single, dot[k]), "Dot", k, inputs, single, dot[k]);
            cases.Expect(SameValue(single, dotS[k]), "Joined(DotS)", k, inputs, single, dotS[k]);
            cases.Expect(SameValue(double(single), dotRounded[k]), "DotRounded", k, inputs, double(single),
                         dotRounded[k]);
        }
    }
}

// The loads of kLanes singles, from every alignment a single can have.
TEST_P(Lanes, LoadsTakeTheSinglesInOrder) {
    const int n = lanes();
    const std::vector<float> singles = HostileSingles();
    std::vector<float> memory(singles.size() + kMaxLanes);
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = singles[(i * 7) % singles.size()];
    for (std::size_t start = 0; start + kMaxLanes <= memory.size(); ++start) {
        const float* from = memory.data() + start;
        std::array<float, kMaxLanes> f{}, s{};
        std::array<double, kMaxLanes> wide{}, widenS{};
        p().loadF(from, f.data());
        p().loadS(from, s.data());
        p().loadWide(from, wide.data());
        p().widenLoadS(from, widenS.data());
        for (int k = 0; k < n; ++k) {
            const std::string in = Hex(from[k]) + " at float " + std::to_string(start + k);
            cases.Expect(SameBits(from[k], f[k]), "LoadF", k, in, from[k], f[k]);
            cases.Expect(SameBits(from[k], s[k]), "Joined(LoadS)", k, in, from[k], s[k]);
            cases.Expect(SameBits(WidenRef(from[k]), wide[k]), "LoadWide", k, in, WidenRef(from[k]), wide[k]);
            cases.Expect(SameBits(WidenRef(from[k]), widenS[k]), "WidenS(LoadS)", k, in, WidenRef(from[k]), widenS[k]);
        }
    }
}

// The kernel's parts hold the lanes in order, and join back to the same.
TEST_P(Lanes, KernelPartsSplitAndJoinInOrder) {
    const int n = lanes();
    ASSERT_TRUE(p().kernelParts >= 1 && n % p().kernelParts == 0) << p().kernelParts << " parts";
    const std::vector<double> doubles = HostileDoubles();
    for (std::size_t r = 0; r < doubles.size(); ++r) {
        const std::array<double, kMaxLanes> in = Spread(doubles, r);
        std::array<double, kMaxLanes> parts{}, joined{};
        p().splitKernel(in.data(), parts.data(), joined.data());
        for (int k = 0; k < n; ++k) {
            cases.Expect(SameBits(in[k], parts[k]), "SplitKernel", k, Hex(in[k]), in[k], parts[k]);
            cases.Expect(SameBits(in[k], joined[k]), "JoinKernel", k, Hex(in[k]), in[k], joined[k]);
        }
    }
}

// Lane k of word w is word w of record at(k), the records anywhere a single
// can lie (mostly off any vector's alignment) and not in lane order.
TEST_P(Lanes, LoadWordsTransposesTheRecords) {
    const int n = lanes();
    const std::vector<float> singles = HostileSingles();
    constexpr int kStride = 6;  // floats: records 24 bytes apart
    for (int round = 0; round < 2; ++round) {
        std::vector<float> memory(1 + kStride * kMaxLanes + 4);
        for (std::size_t i = 0; i < memory.size(); ++i)
            // First signalling NaNs, each its own; then the hostile values.
            memory[i] = round == 0 ? std::bit_cast<float>(std::uint32_t(0x7f800001u + i)) : singles[i % singles.size()];
        std::array<const float*, kMaxLanes> records{};
        for (int k = 0; k < n; ++k) records[k] = memory.data() + 1 + kStride * ((k * 5 + 3) % n);
        std::array<float, 4 * kMaxLanes> words{};
        std::array<int, kMaxLanes + 1> asked{};
        p().loadWords(records.data(), words.data(), asked.data());
        for (int w = 0; w < 4; ++w)
            for (int k = 0; k < n; ++k) {
                const float want = records[k][w];
                const float got = words[w * n + k];
                cases.Expect(SameBits(want, got), "LoadWords word " + std::to_string(w), k,
                             "record at float " + std::to_string(records[k] - memory.data()), want, got);
            }
        for (int k = 0; k < n; ++k)
            if (asked[k] == 0) cases.Mismatch("LoadWords", k, "at(k)", "called", "never called");
        EXPECT_EQ(asked[n], 0) << GetParam()->name << " LoadWords: at() called for a lane outside 0.." << n - 1;
    }
}

// Each valid lane's words of each group to its record at the group's offset,
// nothing else in memory touched, done(k) once for each valid lane with the
// lane's words already in place; for every group length and every count of
// valid lanes.
TEST_P(Lanes, StoreQuadsWritesEachValidLanesWordsOnly) {
    const int n = lanes();
    struct Store {
        const char* op;
        LevelProbes::Store probe;
        std::vector<QuadSpec> quads;
    };
    const Store stores[] = {
        {"StoreQuads(mixed)", p().storeMixed, {std::begin(kMixedQuads), std::end(kMixedQuads)}},
        {"StoreQuads(1 word)", p().store1, {{kLoneQuadOffset, 1}}},
        {"StoreQuads(2 words)", p().store2, {{kLoneQuadOffset, 2}}},
        {"StoreQuads(3 words)", p().store3, {{kLoneQuadOffset, 3}}},
        {"StoreQuads(4 words)", p().store4, {{kLoneQuadOffset, 4}}},
    };
    // Records 72 bytes apart (8 untouched bytes between them), from an offset
    // of 4, in no lane order.
    constexpr int kStride = kRecordBytes + 8;
    constexpr unsigned char kUntouched = 0xA5;
    const auto recordOf = [&](int k) { return 4 + kStride * ((k * 5 + 3) % n); };
    // Every word of every group and lane its own, each a signalling NaN
    // (which a move keeps as it is); half of them negative.
    const auto word = [](std::size_t g, int w, int k) {
        return std::uint32_t(0x7f800001u + ((g * 4 + unsigned(w)) << 4) + unsigned(k)) | (k % 2 ? 0x80000000u : 0u);
    };
    for (const Store& store : stores) {
        std::vector<float> groups(store.quads.size() * 4 * kMaxLanes);
        for (std::size_t g = 0; g < store.quads.size(); ++g)
            for (int w = 0; w < 4; ++w)
                for (int k = 0; k < n; ++k) groups[(g * 4 + w) * n + k] = std::bit_cast<float>(word(g, w, k));
        for (int valid = 0; valid <= n; ++valid) {
            alignas(64) std::array<unsigned char, 4 + kStride * kMaxLanes> memory, want;
            memory.fill(kUntouched);
            want.fill(kUntouched);
            std::array<char*, kMaxLanes> records{};
            for (int k = 0; k < n; ++k) records[k] = reinterpret_cast<char*>(memory.data() + recordOf(k));
            for (int k = 0; k < valid; ++k)
                for (std::size_t g = 0; g < store.quads.size(); ++g)
                    for (int w = 0; w < store.quads[g].words; ++w) {
                        const std::uint32_t bits = word(g, w, k);
                        std::memcpy(want.data() + recordOf(k) + store.quads[g].offset + 4 * w, &bits, 4);
                    }
            std::vector<unsigned char> snapshots(std::size_t(kRecordBytes) * kMaxLanes, 0);
            std::array<int, kMaxLanes> doneCalls{};
            store.probe(groups.data(), records.data(), snapshots.data(), doneCalls.data(), valid);

            const std::string in = "valid " + std::to_string(valid);
            for (std::size_t byte = 0; byte < memory.size(); ++byte)
                if (memory[byte] != want[byte]) {
                    int lane = -1;
                    for (int k = 0; k < n; ++k)
                        if (int(byte) >= recordOf(k) && int(byte) < recordOf(k) + kRecordBytes) lane = k;
                    const int at = lane < 0 ? int(byte) : int(byte) - recordOf(lane);
                    const std::string where = lane < 0 ? " outside the records, byte " : ", record byte ";
                    cases.Mismatch(store.op, lane, in + where + std::to_string(at), Hex(want[byte]),
                                   Hex(memory[byte]));
                }
            for (int k = 0; k < n; ++k) {
                const int calls = k < valid ? 1 : 0;
                if (doneCalls[k] != calls)
                    cases.Mismatch(store.op, k, in + ", done(k) calls", std::to_string(calls),
                                   std::to_string(doneCalls[k]));
                if (k < valid &&
                    std::memcmp(snapshots.data() + k * kRecordBytes, want.data() + recordOf(k), kRecordBytes) != 0)
                    cases.Mismatch(store.op, k, in + ", record at done(k)", "the lane's words", "others");
            }
        }
    }
}

// The first `valid` lanes where none of four values is > 0 (NaN is not); no
// lane from `valid` on.
TEST_P(Lanes, LanesNoneAboveZeroKeepsOnlyValidLanes) {
    const int n = lanes();
    const std::vector<float> hostile = HostileSingles();
    std::vector<float> notAbove, above;
    for (const float f : hostile) (f > 0.0f ? above : notAbove).push_back(f);
    std::vector<std::array<std::array<float, kMaxLanes>, 4>> rounds;
    for (std::size_t r = 0; r < hostile.size(); ++r)
        rounds.push_back({Spread(hostile, r), Spread(hostile, r, 3), Spread(hostile, r, 7), Spread(hostile, r, 11)});
    // Lanes made to pass or fail by one value, in each of the four inputs in
    // turn; the rest only zeros, negatives and NaNs.
    for (const unsigned failing : LaneSubsets(n))
        for (std::size_t r = 0; r < notAbove.size(); ++r) {
            std::array<std::array<float, kMaxLanes>, 4> in = {Spread(notAbove, r), Spread(notAbove, r, 1),
                                                              Spread(notAbove, r, 2), Spread(notAbove, r, 3)};
            for (int k = 0; k < n; ++k)
                if (failing >> k & 1u) in[(r + std::size_t(k)) % 4][k] = above[(r + std::size_t(k)) % above.size()];
            rounds.push_back(in);
        }
    for (const auto& in : rounds)
        for (int valid = 0; valid <= n; ++valid) {
            const unsigned got = p().noneAboveZero(in[0].data(), in[1].data(), in[2].data(), in[3].data(), valid);
            for (int k = 0; k < kMaxLanes; ++k) {
                const bool want = k < valid && !(Opaque(in[0][k]) > 0.0f) && !(Opaque(in[1][k]) > 0.0f) &&
                                  !(Opaque(in[2][k]) > 0.0f) && !(Opaque(in[3][k]) > 0.0f);
                const bool has = (got >> k & 1u) != 0;
                if (has == want) continue;
                std::string inputs = "valid " + std::to_string(valid);
                if (k < n)
                    for (const auto& v : in) inputs.append(" ").append(Hex(v[k]));
                else
                    inputs += " (no such lane)";
                cases.Mismatch("LanesNoneAboveZero", k, inputs, Bit(want), Bit(has));
            }
            if (got >> kMaxLanes)
                cases.Mismatch("LanesNoneAboveZero", -1, "valid " + std::to_string(valid), "no bits past the lanes",
                               Hex(got));
        }
}

// For every set of lanes (all 65536 on sixteen): LaneCount counts them, and
// Compress by PackingOf moves the kept lanes to the front in order, bits
// untouched.
TEST_P(Lanes, CompressMovesTheKeptLanesToTheFront) {
    const int n = lanes();
    const std::vector<float> hostile = HostileSingles();
    std::array<float, kMaxLanes> singles{};
    std::array<std::int32_t, kMaxLanes> words{};
    for (int k = 0; k < kMaxLanes; ++k) {
        singles[k] = hostile[(std::size_t(k) * 3 + 2) % hostile.size()];
        words[k] = std::int32_t(0x7f800001u + unsigned(k) * 0x01010101u);
    }
    for (unsigned keep = 0; keep < (1u << n); ++keep) {
        const int count = p().laneCount(keep);
        if (count != std::popcount(keep))
            cases.Mismatch("LaneCount", -1, Hex(keep), std::to_string(std::popcount(keep)), std::to_string(count));
        std::array<float, kMaxLanes> f{};
        std::array<std::int32_t, kMaxLanes> i{};
        p().compressF(keep, singles.data(), f.data());
        p().compressI(keep, words.data(), i.data());
        int front = 0;
        for (int k = 0; k < n; ++k) {
            if (!(keep >> k & 1u)) continue;
            const std::string in = "keep " + Hex(keep) + ", lane " + std::to_string(k);
            cases.Expect(SameBits(singles[k], f[front]), "Compress(F)", front, in, singles[k], f[front]);
            cases.Expect(words[k] == i[front], "Compress(I)", front, in, words[k], i[front]);
            ++front;
        }
    }
}

// The lanes the fast sine and cosine must leave to the library: outside the
// fast range or NaN (fasttrig::kFastRangeBits) or near a halfway point
// (fasttrig::NearSingleHalfway) in either result. Flagging -0 as well is
// allowed: the library gives it the same answer.
TEST_P(Lanes, LibraryLanesFollowTheScalarGuard) {
    const int n = lanes();
    const auto needsLibrary = [](float theta, double s, double c) {
        const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(theta) & 0x7FFFFFFFu;
        return magnitude > fasttrig::kFastRangeBits || fasttrig::NearSingleHalfway(s) || fasttrig::NearSingleHalfway(c);
    };
    struct Set {
        std::array<float, kMaxLanes> theta;
        std::array<double, kMaxLanes> s, c;
    };
    const auto check = [&](const Set& a, const Set& b) {
        std::array<bool, kMaxLanes> inA{}, inB{};
        const bool any = p().library(a.theta.data(), a.s.data(), a.c.data(), b.theta.data(), b.s.data(), b.c.data(),
                                     inA.data(), inB.data());
        bool anyWanted = false;
        for (const auto& [set, in, name] : {std::tuple{&a, &inA, "a"}, std::tuple{&b, &inB, "b"}})
            for (int k = 0; k < n; ++k) {
                const float theta = set->theta[k];
                const bool want = needsLibrary(theta, set->s[k], set->c[k]);
                const bool got = (*in)[k];
                const bool minusZero = std::bit_cast<std::uint32_t>(theta) == 0x80000000u;
                if (got != want && !(got && minusZero))
                    cases.Mismatch(std::string("InLane(LibraryLanes) of ") + name, k,
                                   Hex(theta) + " " + Hex(set->s[k]) + " " + Hex(set->c[k]), Bit(want), Bit(got));
                anyWanted = anyWanted || got;
            }
        if (any != anyWanted) cases.Mismatch("AnyLane", -1, "InLane's lanes", Bit(anyWanted), Bit(any));
    };

    // Angles at and past the range's end, NaNs, infinities, zeros,
    // subnormals; results at and around the guard band's edges.
    const std::vector<float> thetas = HostileSingles();
    const std::vector<double> results = HostileDoubles();
    for (std::size_t r = 0; r < thetas.size() * 2; ++r) {
        const Set a = {Spread(thetas, r), Spread(results, r), Spread(results, r, 3)};
        const Set b = {Spread(thetas, r, 5), Spread(results, r, 7), Spread(results, r, 13)};
        check(a, b);
    }
    // All lanes clear but one, in either set, by each cause: AnyLane sees a
    // single lane anywhere.
    Set clear;
    clear.theta.fill(1.0f);
    clear.s.fill(0.5);
    clear.c.fill(-0.25);
    check(clear, clear);
    const double nearHalfway = std::bit_cast<double>(std::uint64_t(0x3fe0000000000000) | (1u << 28));
    for (int k = 0; k < n; ++k)
        for (int cause = 0; cause < 3; ++cause)
            for (int inB = 0; inB < 2; ++inB) {
                Set a = clear, b = clear;
                Set& one = inB ? b : a;
                if (cause == 0) one.theta[k] = std::bit_cast<float>(0x47800001u);
                if (cause == 1) one.s[k] = nearHalfway;
                if (cause == 2) one.c[k] = -nearHalfway;
                std::array<bool, kMaxLanes> gotA{}, gotB{};
                const bool any = p().library(a.theta.data(), a.s.data(), a.c.data(), b.theta.data(), b.s.data(),
                                             b.c.data(), gotA.data(), gotB.data());
                const char* const causes[] = {"angle", "sine", "cosine"};
                const std::string in = std::string("only ") + (inB ? "b" : "a") + "'s lane " + std::to_string(k) +
                                       " by its " + causes[cause];
                if (!any) cases.Mismatch("AnyLane", k, in, "1", "0");
                for (int j = 0; j < n; ++j) {
                    const bool wantA = !inB && j == k, wantB = inB && j == k;
                    if (gotA[j] != wantA) cases.Mismatch("InLane(a)", j, in, Bit(wantA), Bit(gotA[j]));
                    if (gotB[j] != wantB) cases.Mismatch("InLane(b)", j, in, Bit(wantB), Bit(gotB[j]));
                }
            }
}

// The levels by their place in kLevels.
std::vector<const Level*> AllLevels() {
    std::vector<const Level*> v;
    for (const Level& level : kLevels) v.push_back(&level);
    return v;
}

INSTANTIATE_TEST_SUITE_P(Levels, Lanes, testing::ValuesIn(AllLevels()),
                         [](const testing::TestParamInfo<const Level*>& info) {
                             return std::string(info.param->name);
                         });


}  // namespace
}  // namespace boxbed
