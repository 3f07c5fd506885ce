// Axis ticks: round steps over any range, never more than asked for, and
// nothing from NaN or infinite ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <boxbed/view/Axis.hpp>

using namespace boxbed;

namespace {

// Ends that are not finite, and the largest finite double for ranges wider than any double can
// span.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();

// Whether d is 1, 2 or 5 times a power of ten (to a relative 1e-9).
bool IsRoundStep(double d) {
    // p is the largest power of ten not above d, so m falls in [1, 10): for d = 0.2, log10 gives
    // -0.69, floor -1, p = 0.1 and m = 2. The d passed is always a positive step, because the
    // caller has already checked that ticks strictly increase.
    const double p = std::pow(10.0, std::floor(std::log10(d)));
    const double m = d / p;
    // 10 is listed as well, for when rounding in log10 leaves m just under 10 instead of at 1.
    for (const double n : {1.0, 2.0, 5.0, 10.0})
        if (std::fabs(m - n) < 1e-9 * n) return true;
    return false;
}

// Each row's ticks must lie inside the range (taken either way round), strictly increase, carry
// distinct labels that read back as their values, and step by one round amount.
TEST(Axis, TicksAreRoundEvenlySpacedInsideTheRangeAndBounded) {
    struct Row {
        double lo, hi;
        int most;
        // How many ticks there must be, however the step is chosen; `most` is the upper bound
        // asked of AxisTicks.
        std::size_t atLeast;  // ticks there must be
    };
    const Row rows[] = {
        {0, 1, 6, 5},
        {-3.1415927, 3.1415927, 7, 5},           // an angle sweep
        {3.1415927, -3.1415927, 7, 5},           // given backwards
        {0, 2, 3, 3},
        {0.1, 0.9, 2, 1},                        // no round step gives two
        {-0.0123, 0.0004, 5, 2},                 // a deepest separation
        {1e-30, 2e-30, 5, 2},
        {-1e38, 3e38, 8, 2},
        {1e8, 1e8 + 1, 5, 2},                    // narrow, far from zero
        {1e15, 1e15 + 8, 4, 2},
        {0, 4444, 6, 2},                         // feature codes
        {-kMax, kMax / 2, 5, 2},                 // wider than any double
        {0, std::numeric_limits<double>::denorm_min() * 7, 4, 1},
        {0, 1, 1, 1},
        {0, 1e6, 1000000, 2},                    // asked for far too many
    };
    for (const Row& r : rows) {
        const std::vector<AxisTick> ticks = AxisTicks(r.lo, r.hi, r.most);
        const std::string where = std::to_string(r.lo) + ".." + std::to_string(r.hi) + " by " + std::to_string(r.most);
        const double lo = std::min(r.lo, r.hi), hi = std::max(r.lo, r.hi);
        // The last row asks for a million ticks, but the test allows no more than 1000 whatever
        // `most` says.
        EXPECT_LE(ticks.size(), std::size_t(std::min(r.most, 1000))) << where;
        EXPECT_GE(ticks.size(), r.atLeast) << where;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i].value, lo) << where;
            EXPECT_LE(ticks[i].value, hi) << where;
            EXPECT_FALSE(ticks[i].label.empty()) << where;
            // A label that starts with '-' yet parses to zero would be "-0" or "-0.0"; any tick at
            // zero must be shown unsigned.
            EXPECT_FALSE(ticks[i].label[0] == '-' && std::strtod(ticks[i].label.c_str(), nullptr) == 0)
                << where << ": a zero shows no sign: " << ticks[i].label;
            if (i == 0) continue;
            EXPECT_GT(ticks[i].value, ticks[i - 1].value) << where;
            EXPECT_NE(ticks[i].label, ticks[i - 1].label) << where << ": labels must tell ticks apart";
            const double step = ticks[i].value - ticks[i - 1].value;
            // The row from -kMax is left out of the step checks and the read-back check below. Its
            // ticks span more than any double can, and only the size, bounds, order and sign rules
            // hold for it.
            if (std::isfinite(step) && r.lo != -kMax) {
                EXPECT_TRUE(IsRoundStep(step)) << where << ": step " << step;
                // Every step must equal the first to a relative 1e-6, so the spacing is even.
                EXPECT_NEAR(step, ticks[1].value - ticks[0].value, std::fabs(step) * 1e-6) << where;
            }
        }
        // A label reads back as its tick, to the step's precision.
        if (ticks.size() >= 2 && r.lo != -kMax) {
            // The tolerance is a hundredth of the step: with labels "0.300" and "0.305", the step
            // is 0.005 and each label may differ from its value by 0.00005.
            const double step = ticks[1].value - ticks[0].value;
            for (const AxisTick& t : ticks)
                EXPECT_NEAR(std::strtod(t.label.c_str(), nullptr), t.value, step * 0.01) << where << ": " << t.label;
        }
    }
}

// Exact labels. Digits follow the step: 0..1 in 0.2 steps shows "0.0" and "1.0", but the 0.5 step
// at 1e8 adds a decimal only to the middle tick. Tiny steps switch to exponent form, with zero
// still "0".
TEST(Axis, LabelsShowTheDigitsTheStepNeeds) {
    struct Row {
        double lo, hi;
        int most;
        std::vector<std::string> labels;
    };
    const Row rows[] = {
        {0, 1, 6, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-1, 1, 5, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        {0, 2, 3, {"0", "1", "2"}},
        {0.3, 0.31, 3, {"0.300", "0.305", "0.310"}},
        {1e8, 1e8 + 1, 3, {"100000000", "100000000.5", "100000001"}},
        {0, 5e-8, 6, {"0", "1e-08", "2e-08", "3e-08", "4e-08", "5e-08"}},
    };
    for (const Row& r : rows) {
        std::vector<std::string> got;
        for (const AxisTick& t : AxisTicks(r.lo, r.hi, r.most)) got.push_back(t.label);
        EXPECT_EQ(got, r.labels) << r.lo << ".." << r.hi;
    }
}

// Any NaN or infinite end gives no ticks. Equal ends give one tick at that value, and -0.0 is
// labelled "0"; at(0) throws if that tick is missing.
TEST(Axis, NonFiniteEndsGiveNoTicksAndALoneValueItself) {
    for (const auto& [lo, hi] : {std::pair{kNaN, 1.0}, {0.0, kNaN}, {0.0, kInf}, {-kInf, 0.0}, {-kInf, kInf}})
        EXPECT_TRUE(AxisTicks(lo, hi, 5).empty()) << lo << ".." << hi;
    const std::vector<AxisTick> lone = AxisTicks(0.25, 0.25, 5);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].value, 0.25);
    EXPECT_EQ(lone[0].label, "0.25");
    EXPECT_EQ(AxisTicks(-0.0, -0.0, 5).at(0).label, "0");
}

// AxisRangeOf must return finite ends strictly outside the finite values, with NaN and infinities
// ignored. withZero also keeps 0 inside, as in the first row, whose values are all negative.
TEST(Axis, RangeCoversTheFiniteValuesWithRoomAndSkipsTheRest) {
    constexpr double tiny = std::numeric_limits<double>::denorm_min();
    struct Row {
        std::vector<double> values;
        bool withZero;
        // A constant input such as {2, 2, 2} or a single denormal must still be widened on both
        // sides. The ±kMax row only demands 0.99 of kMax inside, because the ends must stay
        // finite.
        double lowest, highest;  // what must lie strictly inside
    };
    const Row rows[] = {
        {{-0.5, -0.1, kNaN, -0.3}, true, -0.5, 0},
        {{-0.5, -0.1}, false, -0.5, -0.1},
        {{2, 2, 2}, false, 2, 2},  // constant: not a line along an edge
        {{0, 0}, true, 0, 0},
        {{3e38, -3e38, kInf}, false, -3e38, 3e38},
        {{kMax, -kMax}, false, -kMax * 0.99, kMax * 0.99},
        {{tiny}, false, tiny, tiny},
    };
    for (const Row& r : rows) {
        const AxisRange a = AxisRangeOf(r.values, r.withZero);
        EXPECT_TRUE(std::isfinite(a.lo) && std::isfinite(a.hi)) << r.lowest;
        EXPECT_LT(a.lo, r.lowest);
        EXPECT_GT(a.hi, r.highest);
    }
    // With no finite value at all, the range falls back to 0..1.
    const AxisRange none = AxisRangeOf({kNaN, kInf}, false);
    EXPECT_EQ(none.lo, 0);
    EXPECT_EQ(none.hi, 1);
}

}  // namespace
