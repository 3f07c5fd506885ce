#include <boxbed/math/detail/FastTrig.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <boxbed/math/Math.hpp>

#include "UlpDistance.hpp"

namespace boxbed {
namespace {

// Same bits, or both NaN (the library's NaN payload is its own business).
bool SameSingle(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Counts the angles where the fast path and the library disagree; reports the
// first few.
int Disagreements(const std::vector<float>& angles) {
    int bad = 0;
    for (const float x : angles) {
        const SinCos fast = SinCosSingle(x);
        const float s = ToSingle(std::sin(double(x)));
        const float c = ToSingle(std::cos(double(x)));
        if (!SameSingle(fast.sine, s) || !SameSingle(fast.cosine, c)) {
            if (++bad <= 5)
                ADD_FAILURE() << "angle " << std::hexfloat << x << ": fast (" << fast.sine << ", " << fast.cosine
                              << ") library (" << s << ", " << c << ")";
        }
    }
    return bad;
}

float FromBits(std::uint32_t b) { return std::bit_cast<float>(b); }

void AddWithNeighbours(std::vector<float>& v, float x, int n) {
    float up = x, down = x;
    v.push_back(x);
    v.push_back(-x);
    for (int i = 0; i < n; ++i) {
        up = std::nextafter(up, std::numeric_limits<float>::infinity());
        down = std::nextafter(down, -std::numeric_limits<float>::infinity());
        for (const float y : {up, down, -up, -down}) v.push_back(y);
    }
}

// A sample, across the whole fast range, of the angles whose sine or cosine
// the kernel alone would round differently from the library: the guard must
// hand every one of them over. Written by the exhaustive run
// (scripts/check-trig --list FILE).
constexpr float kGuardedAngles[] = {
#include "FastTrig_guarded_angles.inc"
};

TEST(FastTrig, SpecialAngles) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {0.0f, -0.0f, inf, -inf, nan, -nan, std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest()};
    // Subnormals, the bottom of the normals, tiny angles where sin x = x.
    for (const std::uint32_t b : {0x00000001u, 0x00000002u, 0x007FFFFFu, 0x00800000u, 0x01000000u}) {
        AddWithNeighbours(v, FromBits(b), 3);
    }
    for (int e = -126; e <= 16; ++e) AddWithNeighbours(v, std::ldexp(1.0f, e), 3);
    // The edge of the fast range: 65536 is inside, the next single is not.
    AddWithNeighbours(v, 65536.0f, 8);
    AddWithNeighbours(v, 3.1415927f, 3);
    AddWithNeighbours(v, 45.0f, 3);
    EXPECT_EQ(Disagreements(v), 0);
}

// Near multiples of pi/2 the reduced angle is tiny and the cancellation
// largest; near odd multiples of pi/4 the two halves of the kernel meet.
TEST(FastTrig, NearMultiplesOfQuarterPi) {
    std::vector<float> v;
    const double quarterPi = 0.78539816339744830962;
    for (int k = 1; k * quarterPi <= 65536.0; ++k) AddWithNeighbours(v, ToSingle(k * quarterPi), 2);
    EXPECT_EQ(Disagreements(v), 0);
}

TEST(FastTrig, GuardedAnglesFromTheExhaustiveRun) {
    const std::vector<float> v(std::begin(kGuardedAngles), std::end(kGuardedAngles));
    EXPECT_EQ(Disagreements(v), 0);
    // The guard still takes them: the list follows the kernel and guard width.
    for (const float x : v) {
        const fasttrig::SinCosDouble d = fasttrig::SinCosKernel(double(x));
        EXPECT_TRUE(fasttrig::NearSingleHalfway(d.sine) || fasttrig::NearSingleHalfway(d.cosine))
            << std::hexfloat << x;
    }
}

// The two-angle form, lane by lane: an angle the guard hands to the library,
// or one outside the fast range, in either lane, beside an ordinary one or
// another hard one; each lane must be what the library gives for its angle.
TEST(FastTrig, TwoAnglesAtOnceLaneByLane) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> hard(std::begin(kGuardedAngles), std::end(kGuardedAngles));
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 65536.0f, std::nextafter(65536.0f, inf),
                          -std::nextafter(65536.0f, inf), 1e6f, -3e9f, 1e38f, -0.0f,
                          std::numeric_limits<float>::denorm_min()})
        hard.push_back(x);
    const float ordinary[] = {0.3f, -2.5f, 45.0f, 1e-3f};
    int bad = 0;
    const auto check = [&](float a, float b) {
        SinCos ra{}, rb{};
        SinCosSingle2(a, b, ra, rb);
        const SinCos wa = SinCosFromLibrary(a), wb = SinCosFromLibrary(b);
        const bool laneA = SameSingle(ra.sine, wa.sine) && SameSingle(ra.cosine, wa.cosine);
        const bool laneB = SameSingle(rb.sine, wb.sine) && SameSingle(rb.cosine, wb.cosine);
        if ((!laneA || !laneB) && ++bad <= 5)
            ADD_FAILURE() << std::hexfloat << "angles " << a << ", " << b << ": lane " << (laneA ? "B" : "A")
                          << " differs from the library";
    };
    for (std::size_t i = 0; i < hard.size(); ++i) {
        for (const float o : ordinary) {
            check(hard[i], o);
            check(o, hard[i]);
        }
        check(hard[i], hard[(i + 1) % hard.size()]);
        check(hard[i], hard[i]);
    }
    EXPECT_EQ(bad, 0);

    // The guard itself, per lane: with this machine's library the kernel
    // alone rounds even the guarded angles right, so only the guard's own
    // answer shows that a lane's closeness to a boundary is seen.
    const auto guarded = [](float a, float b) { return fasttrig::NeedsLibrary2(a, b); };
    for (const float g : kGuardedAngles) {
        EXPECT_TRUE(guarded(g, 0.3f)) << std::hexfloat << g << " in the first lane";
        EXPECT_TRUE(guarded(0.3f, g)) << std::hexfloat << g << " in the second lane";
    }
    for (const float o : ordinary) EXPECT_FALSE(guarded(o, 0.3f)) << o;
}

TEST(FastTrig, DenseRandomSample) {
    std::mt19937 rng(2024);
    std::vector<float> v;
    // Ordinary body angles, angles across the whole fast range, and every
    // exponent evenly (bit patterns up to and a little past the range's end).
    std::uniform_real_distribution<float> turn(-6.2831853f, 6.2831853f), wide(-65536.0f, 65536.0f);
    std::uniform_int_distribution<std::uint32_t> bits(0, fasttrig::kFastRangeBits + 0x100000u);
    for (int i = 0; i < 600000; ++i) {
        v.push_back(turn(rng));
        v.push_back(wide(rng));
        v.push_back(FromBits(bits(rng) | (rng() & 0x80000000u)));
    }
    EXPECT_EQ(Disagreements(v), 0);
}

// How far the library's double lies from the nearest halfway point between
// two singles, in units of 2^-29 of a single's ulp (0 = exactly halfway);
// for values of single-normal size.
std::int64_t DistanceFromHalfway(double d) {
    const auto low = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(d) & 0x1FFFFFFFu);
    return low > (std::int64_t(1) << 28) ? low - (std::int64_t(1) << 28) : (std::int64_t(1) << 28) - low;
}

// Where a small error in the kernel shows: angles whose sine or cosine lies
// right next to a rounding boundary. They are found here from the C library
// alone, in runs of consecutive singles across every binade of the fast
// range (both signs), so that the choice owes nothing to the kernel or its
// guard; each is then compared, one angle at a time and two at once.
// Over the whole sweep the kernel's double must also stay closer to the
// library's than the guard is wide: that is what makes the guard sufficient,
// and a coefficient a unit off in its tenth digit breaks it long before
// it flips a rounding in a sample this size. The sweep reaches well beyond
// the guard's band, where a kernel that strays past the guard's width rounds
// some of these angles wrong.
TEST(FastTrig, AnglesNearestEachRoundingBoundary) {
    constexpr std::uint32_t kRun = 1u << 17;            // consecutive singles per run
    constexpr std::int64_t kNear = std::int64_t(1) << 20;  // within 2^-9 of a single's ulp
    std::vector<float> nearest;
    std::uint64_t worstUlps = 0;
    float worstAngle = 0;
    for (int e = -14; e <= 15; ++e) {
        for (const std::uint32_t quarter : {0u, 1u, 2u, 3u}) {
            const std::uint32_t start = std::bit_cast<std::uint32_t>(std::ldexp(1.0f, e)) + quarter * (1u << 21) +
                                        ((e & 1) ? 0x80000000u : 0u);  // odd binades negative
            for (std::uint32_t i = 0; i < kRun; ++i) {
                const float x = FromBits(start + i);
                if (std::fabs(x) > 65536.0f) break;
                const double s = std::sin(double(x)), c = std::cos(double(x));
                const fasttrig::SinCosDouble k = fasttrig::SinCosKernel(double(x));
                const std::uint64_t ulps = std::max(UlpDistance(k.sine, s), UlpDistance(k.cosine, c));
                if (ulps > worstUlps) {
                    worstUlps = ulps;
                    worstAngle = x;
                }
                const bool nearS = std::fabs(s) >= 0x1p-126 && DistanceFromHalfway(s) < kNear;
                const bool nearC = std::fabs(c) >= 0x1p-126 && DistanceFromHalfway(c) < kNear;
                if (nearS || nearC) nearest.push_back(x);
            }
        }
    }
    EXPECT_LT(worstUlps, std::uint64_t(fasttrig::kGuardUlps))
        << std::hexfloat << "the kernel is " << worstUlps << " ulps from the library at " << worstAngle;
    ASSERT_GT(nearest.size(), 5000u) << "the sweep found too few angles to mean anything";
    EXPECT_EQ(Disagreements(nearest), 0);

    int bad = 0;
    for (std::size_t i = 0; i + 1 < nearest.size(); i += 2) {
        SinCos a{}, b{};
        SinCosSingle2(nearest[i], nearest[i + 1], a, b);
        const SinCos wa = SinCosFromLibrary(nearest[i]), wb = SinCosFromLibrary(nearest[i + 1]);
        if (!(SameSingle(a.sine, wa.sine) && SameSingle(a.cosine, wa.cosine) && SameSingle(b.sine, wb.sine) &&
              SameSingle(b.cosine, wb.cosine)) &&
            ++bad <= 5)
            ADD_FAILURE() << std::hexfloat << "SinCosSingle2(" << nearest[i] << ", " << nearest[i + 1] << ")";
    }
    EXPECT_EQ(bad, 0);
}

TEST(FastTrig, HalfwayGuard) {
    // A double exactly halfway between the singles 1 and 1 + 2^-23, and a few
    // ulps either side, must be flagged; the singles themselves and points a
    // quarter of the way must not.
    const double half = 1.0 + std::ldexp(1.0, -24);
    EXPECT_TRUE(fasttrig::NearSingleHalfway(half));
    EXPECT_TRUE(fasttrig::NearSingleHalfway(std::nextafter(half, 2.0)));
    EXPECT_TRUE(fasttrig::NearSingleHalfway(-half));
    EXPECT_TRUE(fasttrig::NearSingleHalfway(half + fasttrig::kGuardUlps * std::ldexp(1.0, -52)));
    EXPECT_FALSE(fasttrig::NearSingleHalfway(half + (fasttrig::kGuardUlps + 1) * std::ldexp(1.0, -52)));
    EXPECT_FALSE(fasttrig::NearSingleHalfway(1.0));
    EXPECT_FALSE(fasttrig::NearSingleHalfway(0.0));
    EXPECT_FALSE(fasttrig::NearSingleHalfway(1.0 + std::ldexp(1.0, -25)));
}

TEST(FastTrig, RotationMatrixUsesTheSameSingles) {
    for (const float theta : {0.0f, -0.0f, 45.0f, 1.0f, -2.5f, 3.1415927f, 1e6f}) {
        const Mat2 m = Mat2FromAngle(theta);
        const float c = ToSingle(std::cos(double(theta))), s = ToSingle(std::sin(double(theta)));
        EXPECT_TRUE(SameSingle(m.col1.x, c) && SameSingle(m.col1.y, s) && SameSingle(m.col2.x, -s) &&
                    SameSingle(m.col2.y, c))
            << theta;
    }
}

}  // namespace
}  // namespace boxbed
