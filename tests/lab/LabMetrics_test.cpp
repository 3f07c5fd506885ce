// The lab's distributions (bins, quantiles, merging shards) and the metrics
// of one pair, on pairs whose contacts and exact geometry are worked out by
// hand here.
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabMetrics.hpp>
#include <boxbed/lab/LabStats.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace boxbed {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- statistics

TEST(LabStats, ValuesFallInTheBinClosedAboveThem) {
    const double up = kInf;
    struct Case {
        double value;
        int bin;
    };
    const Case cases[] = {
        {0, 0},
        {-0.0, 0},
        {-1, 0},  // negatives count as 0
        {1e-300, 0},
        {1e-12, 0},
        {std::nextafter(1e-12, up), 1},
        {1e-3, 180},  // (-3 + 12) x 20: a power of ten is its bin's upper edge
        {std::nextafter(1e-3, up), 181},
        {1.0, 240},
        {1.05, 241},
        {1e4, 320},
        {std::nextafter(1e4, up), 321},
        {1e300, 321},
        {kInf, 321},
        {std::nan(""), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LabBinOf(c.value), c.bin) << c.value;
    }
}

TEST(LabStats, EdgesAreTwentyADecadeFromLowToHigh) {
    EXPECT_EQ(LabBinUpperEdge(-1), 0.0);
    EXPECT_EQ(LabBinUpperEdge(0), 1e-12);
    EXPECT_EQ(LabBinUpperEdge(kLabBinCount - 2), 1e4);
    EXPECT_EQ(LabBinUpperEdge(kLabBinCount - 1), kInf);
    for (int i = 0; i <= kLabBinCount - 2; ++i) {
        // Decade and step apart, so that the reference itself is close.
        const double want = std::pow(10.0, (i % 20) / 20.0) * std::pow(10.0, i / 20 - 12);
        EXPECT_NEAR(LabBinUpperEdge(i) / want, 1.0, 1e-15) << i;
        if (i % 20 == 0) {
            EXPECT_EQ(LabBinUpperEdge(i), std::pow(10.0, i / 20 - 12)) << "decades end at the powers of ten themselves";
        }
        // Every edge is in its own bin, and the next double up in the next.
        EXPECT_EQ(LabBinOf(LabBinUpperEdge(i)), i);
        EXPECT_EQ(LabBinOf(std::nextafter(LabBinUpperEdge(i), kInf)), i + 1);
    }
}

LabDistribution Of(const std::vector<double>& values) {
    LabDistribution d;
    for (const double v : values) LabDistributionAdd(d, v);
    return d;
}

std::vector<double> Repeat(double value, int times) { return std::vector<double>(std::size_t(times), value); }

std::vector<double> Join(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LabStats, QuantilesAreTheEdgeOfTheRankedValuesBinCappedByTheLargest) {
    const double edgeOf2e3 = std::pow(10.0, -3 + 7 / 20.0);  // 2e-3 lies in (10^-2.70, 10^-2.65]
    struct Case {
        const char* what;
        std::vector<double> values;
        double p50, p99, max;
    };
    const Case cases[] = {
        {"empty", {}, 0, 0, 0},
        {"one value: the value itself", {0.3}, 0.3, 0.3, 0.3},
        {"zeros only", Repeat(0, 7), 0, 0, 0},
        {"the 50th of 100 is a power of ten, its bin's edge exactly",
         Join(Join(Repeat(1e-3, 50), Repeat(2e-3, 49)), {1.0}), 1e-3, edgeOf2e3, 1.0},
        {"the largest caps the edge", Join(Repeat(1e-3, 50), Repeat(2e-3, 50)), 1e-3, 2e-3, 2e-3},
        {"p99 of 1000 is the 990th, not the 991st", Join(Repeat(1e-6, 990), Repeat(1.0, 10)), 1e-6, 1e-6, 1.0},
        {"p99 of 1001 is the 991st", Join(Repeat(1e-6, 990), Repeat(1.0, 11)), 1e-6, 1.0, 1.0},
        {"p50 of 2 is the first", {1.0, 10.0}, 1.0, 10.0, 10.0},
        {"p50 of 3 is the second", {1.0, 10.0, 100.0}, 10.0, 100.0, 100.0},
        {"infinity is the top bin and the largest", {1.0, kInf}, 1.0, kInf, kInf},
        {"past the top edge the bins cannot tell, the largest stands for all", {2e4, 3e4}, 3e4, 3e4, 3e4},
        {"NaN is not counted", {std::nan(""), 1e-3}, 1e-3, 1e-3, 1e-3},
    };
    for (const Case& c : cases) {
        const LabDistribution d = Of(c.values);
        const auto nanCount = std::count_if(c.values.begin(), c.values.end(), [](double v) { return std::isnan(v); });
        EXPECT_EQ(d.n, std::int64_t(c.values.size()) - nanCount) << c.what;
        EXPECT_DOUBLE_EQ(LabDistributionQuantile(d, 0.5), c.p50) << c.what;
        EXPECT_DOUBLE_EQ(LabDistributionQuantile(d, 0.99), c.p99) << c.what;
        if (d.n > 0) {
            EXPECT_EQ(d.max, c.max) << c.what;
        }
    }
}

TEST(LabStats, NegativesCountAsZero) {
    const LabDistribution d = Of({-1e-9, -0.0});
    EXPECT_EQ(d.n, 2);
    EXPECT_EQ(d.max, 0.0);
    EXPECT_FALSE(std::signbit(d.max));
    ASSERT_EQ(d.bins.size(), std::size_t(kLabBinCount));
    EXPECT_EQ(d.bins[0], 2);
}

// Values over many decades, with repeats, zeros and edges, as shards of a
// run would see them.
std::vector<double> Population() {
    std::vector<double> v;
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 5000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const double u = double(state >> 11) / double(1ull << 53);
        switch (i % 7) {
        case 0: v.push_back(0); break;
        case 1: v.push_back(LabBinUpperEdge(int(u * kLabBinCount))); break;
        default: v.push_back(std::pow(10.0, -14 + 20 * u)); break;  // 1e-14 .. 1e6
        }
    }
    return v;
}

TEST(LabStats, ShardsMergedAreTheWholeRun) {
    const std::vector<double> values = Population();
    const LabDistribution whole = Of(values);
    for (const int shards : {1, 2, 3, 7}) {
        std::vector<LabDistribution> parts(static_cast<std::size_t>(shards));
        for (std::size_t i = 0; i < values.size(); ++i) LabDistributionAdd(parts[i % std::size_t(shards)], values[i]);
        // Merged into a fresh one, last shard first: order must not matter.
        LabDistribution merged;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) LabDistributionMerge(merged, *it);
        LabDistributionMerge(merged, LabDistribution{});  // an empty shard
        EXPECT_EQ(merged.n, whole.n) << shards;
        EXPECT_EQ(merged.max, whole.max) << shards;
        EXPECT_EQ(merged.bins, whole.bins) << shards;
        for (const double q : {0.5, 0.9, 0.99, 1.0})
            EXPECT_EQ(LabDistributionQuantile(merged, q), LabDistributionQuantile(whole, q)) << shards << " " << q;
    }
    // The quantiles are the sorted values' ranks, rounded up to an edge.
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    for (const double q : {0.5, 0.99}) {
        const double ranked = sorted[std::size_t(std::ceil(q * double(sorted.size()))) - 1];
        const double got = LabDistributionQuantile(whole, q);
        EXPECT_GE(got, ranked) << q;
        if (ranked > kLabBinHigh) {
            EXPECT_EQ(got, whole.max) << q;
        } else {
            EXPECT_LE(got, std::max(ranked * std::pow(10.0, 1 / 20.0) * (1 + 1e-15), kLabBinLow)) << q;
        }
    }
}

TEST(LabStats, MergingIntoAShardThatHasAValueKeepsTheLargerMax) {
    LabDistribution a = Of({5.0}), b = Of({0.5, 0.25});
    LabDistributionMerge(b, a);
    EXPECT_EQ(b.n, 3);
    EXPECT_EQ(b.max, 5.0);
    LabDistributionMerge(a, Of({0.1}));
    EXPECT_EQ(a.max, 5.0);
    LabDistribution zeros = Of({0.0});
    LabDistributionMerge(zeros, LabDistribution{});
    EXPECT_EQ(zeros.n, 1);
    EXPECT_EQ(zeros.max, 0.0);
}

// ------------------------------------------------------------------ metrics

Body Box(double x, double y, float angle, double w, double h) {
    Body b{};
    b.position = {float(x), float(y)};
    b.rotation = angle;
    b.width = {float(w), float(h)};
    return b;
}

LabContender Made(const char* specifier) {
    std::string why;
    const std::optional<LabContender> c = MakeLabContender(specifier, 0, &why);
    EXPECT_TRUE(c) << specifier << ": " << why;
    return c ? *c : LabContender{};
}

const LabContender kCore = Made("core");

// One pair through a fresh instance of the contender.
LabContacts Ask(const LabContender& c, const std::array<Body, 2>& pair) {
    std::string why;
    const auto instance = c.create(why);
    EXPECT_TRUE(instance) << why;
    return instance ? RunLabContender(*instance, pair) : LabContacts{};
}

// An axis-aligned verdict written out by hand: the overlap rectangle, the
// depth and axis of least penetration.
RefereeVerdict Overlap(double size, double x0, double y0, double x1, double y1, double depth, DPoint axis) {
    RefereeVerdict v;
    v.judged = true;
    v.size = size;
    v.polygon = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    v.area = (x1 - x0) * (y1 - y0);
    v.depth = depth;
    v.axis = axis;
    return v;
}

// Pairs whose overlap is not a rectangle: the exact answer worked out here
// in double, from the singles, on its own (Sutherland-Hodgman for the
// polygon, the four face normals for the depth).
std::array<DPoint, 4> Corners(const Body& b) {
    const double c = std::cos(double(b.rotation)), s = std::sin(double(b.rotation));
    const double hx = double(b.width.x) / 2, hy = double(b.width.y) / 2;
    const double local[4][2] = {{hx, -hy}, {hx, hy}, {-hx, hy}, {-hx, -hy}};  // counter-clockwise
    std::array<DPoint, 4> out{};
    for (int k = 0; k < 4; ++k)
        out[std::size_t(k)] = {double(b.position.x) + c * local[k][0] - s * local[k][1],
                               double(b.position.y) + s * local[k][0] + c * local[k][1]};
    return out;
}

RefereeVerdict Judge(const Body& a, const Body& b) {
    const auto ca = Corners(a), cb = Corners(b);
    RefereeVerdict v;
    v.judged = true;
    v.size = std::min({double(a.width.x), double(a.width.y), double(b.width.x), double(b.width.y)});
    std::vector<DPoint> poly(ca.begin(), ca.end());
    for (std::size_t e = 0; e < 4 && !poly.empty(); ++e) {
        const DPoint p = cb[e], q = cb[(e + 1) % 4];
        const auto side = [&](DPoint r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
        std::vector<DPoint> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const DPoint s = poly[i], t = poly[(i + 1) % poly.size()];
            const double ds = side(s), dt = side(t);
            if (ds >= 0) out.push_back(s);
            if ((ds >= 0) != (dt >= 0)) out.push_back({s.x + (t.x - s.x) * ds / (ds - dt), s.y + (t.y - s.y) * ds / (ds - dt)});
        }
        poly = out;
    }
    v.polygon = poly;
    v.depth = kInf;
    const double ra = double(a.rotation), rb = double(b.rotation);
    for (const DPoint n : {DPoint{std::cos(ra), std::sin(ra)}, DPoint{-std::sin(ra), std::cos(ra)},
                           DPoint{std::cos(rb), std::sin(rb)}, DPoint{-std::sin(rb), std::cos(rb)}}) {
        double loA = kInf, hiA = -kInf, loB = kInf, hiB = -kInf;
        for (const DPoint& c : ca) loA = std::min(loA, c.x * n.x + c.y * n.y), hiA = std::max(hiA, c.x * n.x + c.y * n.y);
        for (const DPoint& c : cb) loB = std::min(loB, c.x * n.x + c.y * n.y), hiB = std::max(hiB, c.x * n.x + c.y * n.y);
        const double overlap = std::min(hiA, hiB) - std::max(loA, loB);
        if (overlap < v.depth) {
            const double towards = (double(b.position.x) - double(a.position.x)) * n.x +
                                   (double(b.position.y) - double(a.position.y)) * n.y;
            v.depth = overlap;
            v.axis = towards >= 0 ? n : DPoint{-n.x, -n.y};
        }
    }
    return v;
}

// What a metric should be: null, or a value within a tolerance.
struct Want {
    std::optional<double> value;
    double tolerance = 1e-7;
};
const Want kNull{};

void ExpectMetric(const char* name, const std::optional<double>& got, const Want& want, const std::string& where) {
    if (!want.value) {
        EXPECT_FALSE(got.has_value()) << where << ": " << name << " should be null, is " << got.value_or(0);
        return;
    }
    ASSERT_TRUE(got.has_value()) << where << ": " << name << " should be " << *want.value << ", is null";
    EXPECT_NEAR(*got, *want.value, want.tolerance) << where << ": " << name;
}

// The shift moves the boxes by 1000 x size / sqrt(2) on each axis; the
// boxes below sit where that offset's rounding to single moves both by the
// same amount (positions that are whole multiples of the single spacing
// there), so the contacts come back moved by exactly that rounding on both
// axes.
double ShiftRounding(double size) {
    const double offset = 1000 * size / std::sqrt(2.0);
    return std::sqrt(2.0) * std::fabs(double(float(offset)) - offset) / size;
}

TEST(LabMetrics, ASmallPopulationWorkedOutByHand) {
    const double pi = std::numbers::pi;
    // Rotation of B in the tilted pair, and its corners in double.
    const float tilt = -0.1f;
    const double sinT = std::sin(double(tilt)), cosT = std::cos(double(tilt));
    const double leftCornerY = 0.5 - sinT - cosT;  // B's lower-left corner, (-1, -1) turned, at height 0.5

    struct Case {
        const char* what;
        Body a, b;
        RefereeVerdict verdict;
        std::int32_t count;
        bool overlapping, apart, missed;
        Want normalError, depthError, outside, swapAngle, swapPoints, shift;
    };
    const Case cases[] = {
        // A 4x4, B 2x2 in its +x face 0.25 deep: A's +x face is the reference,
        // B's -x edge lies inside A's sides, contacts (2, -1) and (2, 1). The
        // swap puts them on B's face, 0.25 away; the size is 2.
        {"face contact", Box(0, 0, 0, 4, 4), Box(2.75, 0, 0, 2, 2),
         Overlap(2, 1.75, -1, 2, 1, 0.25, {1, 0}), 2, true, false, false,
         {0.0}, {0.0}, {0.0}, {0.0}, {0.125}, {ShiftRounding(2)}},
        // Two tall boxes 0.25 into each other along x and 0.21875 along y: the
        // y faces are the least penetration, but A's y face must beat
        // 1.02 x -0.25 + 0.01 x 5 = -0.205 and B's likewise, so A's x face
        // stays: normal (1, 0), a quarter turn from the axis, and the
        // deepest separation -0.25 against a depth of 0.21875. Contacts
        // (1, 4.78125) and (1, 5), corners of the overlap.
        {"the bias keeps a face of larger penetration", Box(0, 0, 0, 2, 10), Box(1.75, 9.78125, 0, 2, 10),
         Overlap(2, 0.75, 4.78125, 1, 5, 0.21875, {0, 1}), 2, true, false, false,
         {pi / 2, 1e-12}, {(0.25 - 0.21875) / 2}, {0.0}, {0.0}, {0.125}, {ShiftRounding(2)}},
        // Exactly touching along x = 1: contacts (1, -0.5) and (1, 1) with
        // separation 0; no overlap to be outside of, and both on both boxes.
        // Neither overlapping nor apart: no normal or depth error.
        {"touching", Box(0, 0, 0, 2, 2), Box(2, 0.5, 0, 2, 2),
         RefereeVerdict{true, "", 2, {}, 0, 0, 0, {1, 0}}, 2, false, false, false,
         kNull, kNull, {0.0}, {0.0}, {0.0}, {ShiftRounding(2)}},
        // Apart by 0.5 (0.25 of the size): nothing from either order, nothing
        // to compare.
        {"apart", Box(0, 0, 0, 2, 2), Box(2.5, 0, 0, 2, 2),
         RefereeVerdict{true, "", 2, {}, 0, 0.5, -0.5, {1, 0}}, 0, false, true, false,
         kNull, kNull, kNull, kNull, kNull, kNull},
        // B 2x2 turned by -0.1 rad, sunk into the top of a wide flat A, both
        // lower corners below A's face y = 0: both are kept and moved up
        // onto it. The lower-left corner's edge leans right, so its point,
        // moved up, lies outside B by |its height| x sin 0.1. The deepest
        // point is the lower-right corner, the exact depth too. The swap
        // keeps A's face (B's y face is 1.5 deep), so the same points.
        {"a tilted box sunk into a wide one", Box(0, -1, 0, 20, 2), Box(0, 0.5, tilt, 2, 2),
         Judge(Box(0, -1, 0, 20, 2), Box(0, 0.5, tilt, 2, 2)), 2, true, false, false,
         {0.0, 1e-7}, {0.0, 1e-7}, {std::fabs(leftCornerY) * std::fabs(sinT) / 2, 1e-6}, {0.0, 1e-7},
         {0.0, 1e-6}, {0.0, 5e-4}},
    };
    for (const Case& c : cases) {
        const PairMetrics m = MeasurePair(kCore, {c.a, c.b}, c.verdict);
        EXPECT_EQ(m.count, c.count) << c.what;
        EXPECT_EQ(m.overlapping, c.overlapping) << c.what;
        EXPECT_EQ(m.apart, c.apart) << c.what;
        EXPECT_EQ(m.missed, c.missed) << c.what;
        EXPECT_FALSE(m.phantom) << c.what;  // the core never reports a gap as contact
        ExpectMetric("normal_error", m.normalError, c.normalError, c.what);
        ExpectMetric("depth_error", m.depthError, c.depthError, c.what);
        ExpectMetric("outside", m.outside, c.outside, c.what);
        ExpectMetric("swap angle", m.swapAngle, c.swapAngle, c.what);
        ExpectMetric("swap points", m.swapPoints, c.swapPoints, c.what);
        ExpectMetric("shift", m.shift, c.shift, c.what);
    }
}

// The pair the issue found: the core's bias picks a face whose side lines
// clip the incident edge away, and the boxes overlap by 0.0059, 5.9% of the
// small box: missed. With no contacts there is no normal or depth to judge,
// nothing outside, and the swap, shift and nudge can only find a contact
// made where there was none, which weighs the whole size.
TEST(LabMetrics, TheIssuesPairIsMissedByTheCore) {
    Body a{}, b{};
    a.position = {-0x1.f9990cp+2f, -0x1.456fb2p+2f};
    a.rotation = 0x1.45304ep+1f;
    a.width = {0x1.199cp-2f, 0x1.99999ap-4f};
    b.position = {-0x1.59c1ep+2f, -0x1.3080e4p+2f};
    b.rotation = 0x1.a11cb8p+0f;
    b.width = {0x1.ed7a4p-2f, 0x1.30818cp+2f};
    const RefereeVerdict v = Judge(a, b);
    ASSERT_NEAR(v.size, 0.1, 1e-8);
    ASSERT_NEAR(v.depth, 0.0059, 1e-4);

    const PairMetrics m = MeasurePair(kCore, {a, b}, v);
    EXPECT_EQ(m.count, 0);
    EXPECT_TRUE(m.overlapping);
    EXPECT_TRUE(m.missed);
    EXPECT_FALSE(m.normalError);
    EXPECT_FALSE(m.depthError);
    EXPECT_FALSE(m.outside);
    EXPECT_FALSE(m.swapAngle);
    // (B, A) does find a contact (the bias then favours B's faces): a
    // contact made where there was none.
    ASSERT_GT(Ask(kCore, {b, a}).count, 0);
    ExpectMetric("swap points", m.swapPoints, {1.0, 0}, "the issue's pair");
    for (const auto& points : {m.shift, m.jump}) {
        if (points) {
            EXPECT_EQ(*points, 1.0);
        }
    }
    // Had the pair only touched, the swap's contact would say nothing: a
    // touch may be made or lost by a rounding.
    RefereeVerdict touch = v;
    touch.depth = 0;
    touch.polygon.clear();
    const PairMetrics t = MeasurePair(kCore, {a, b}, touch);
    EXPECT_FALSE(t.missed);
    EXPECT_FALSE(t.swapPoints);
}

// Overlapping and apart are "more than 1e-3 x size", not "at least"; a miss
// needs overlap and no contacts, a phantom a gap and contacts. The verdicts
// here are made up around the thresholds (size 2: 0.002), on a pair with
// contacts and one without.
TEST(LabMetrics, MissAndPhantomAreDecidedAtOneThousandthOfTheSize) {
    const std::array<Body, 2> touching = {Box(0, 0, 0, 2, 2), Box(2, 0.5, 0, 2, 2)};  // 2 contacts
    const std::array<Body, 2> apart = {Box(0, 0, 0, 2, 2), Box(2.5, 0, 0, 2, 2)};     // none
    const double at = 0.002, above = std::nextafter(0.002, 1.0);
    struct Case {
        const char* what;
        const std::array<Body, 2>& pair;
        double depth, distance;
        bool overlapping, isApart, missed, phantom;
    };
    const Case cases[] = {
        {"no contacts, depth at the threshold", apart, at, 0, false, false, false, false},
        {"no contacts, depth above it", apart, above, 0, true, false, true, false},
        {"contacts, depth above it", touching, above, 0, true, false, false, false},
        {"contacts, gap at the threshold", touching, -at, at, false, false, false, false},
        {"contacts, gap above it", touching, -above, above, false, true, false, true},
        {"no contacts, gap above it", apart, -above, above, false, true, false, false},
    };
    for (const Case& c : cases) {
        RefereeVerdict v{true, "", 2, {}, 0, c.distance, c.depth, {1, 0}};
        const PairMetrics m = MeasurePair(kCore, c.pair, v);
        EXPECT_EQ(m.overlapping, c.overlapping) << c.what;
        EXPECT_EQ(m.apart, c.isApart) << c.what;
        EXPECT_EQ(m.missed, c.missed) << c.what;
        EXPECT_EQ(m.phantom, c.phantom) << c.what;
        // Normal and depth errors only where the pair overlaps and has contacts.
        EXPECT_EQ(m.normalError.has_value(), c.overlapping && m.count > 0) << c.what;
        EXPECT_EQ(m.depthError.has_value(), c.overlapping && m.count > 0) << c.what;
    }
}

// With no overlap polygon (the boxes only touch, or are apart), a contact is
// outside by its distance from the farther box: what the boxes share lies in
// both. The tilted pair's left point lies on A's face but outside B.
TEST(LabMetrics, WithoutAnOverlapAContactIsOutsideByTheFartherBox) {
    const Body a = Box(0, -1, 0, 20, 2), b = Box(0, 0.5, -0.1f, 2, 2);
    const double sinT = std::sin(double(-0.1f)), cosT = std::cos(double(-0.1f));
    RefereeVerdict v = Judge(a, b);
    v.polygon.clear();
    const PairMetrics m = MeasurePair(kCore, {a, b}, v);
    ExpectMetric("outside", m.outside, {std::fabs(0.5 - sinT - cosT) * std::fabs(sinT) / 2, 1e-6}, "no polygon");
}

// Boxes 1e36 wide: the shift (1000 x size) takes them past the largest
// single, and what the generator makes of infinite positions is no
// measure: null, never NaN or a number made up from it.
TEST(LabMetrics, AShiftPastTheSinglesRangeIsNull) {
    const Body a = Box(0, 0, 0, 1e36, 1e36), b = Box(0.75e36, 0, 0, 1e36, 1e36);
    const PairMetrics m = MeasurePair(kCore, {a, b}, Overlap(1e36, 0.25e36, -0.5e36, 0.5e36, 0.5e36, 0.25e36, {1, 0}));
    ASSERT_EQ(m.count, 2);
    EXPECT_FALSE(m.shift.has_value()) << *m.shift;
    ExpectMetric("normal_error", m.normalError, {0.0}, "huge");
    ExpectMetric("swap points", m.swapPoints, {0.25, 1e-6}, "huge");  // from A's face to B's, the depth away
}

TEST(LabMetrics, APairTheRefereeDidNotJudgeHasItsCountOnly) {
    const Body a = Box(0, 0, 0, 4, 4), b = Box(2.75, 0, 0, 2, 2);
    RefereeVerdict skipped;
    skipped.skipped = "not finite";
    RefereeVerdict sizeless = Overlap(0, 1.75, -1, 2, 1, 0.25, {1, 0});
    for (const RefereeVerdict& v : {skipped, sizeless}) {
        const PairMetrics m = MeasurePair(kCore, {a, b}, v);
        EXPECT_EQ(m.count, 2);
        EXPECT_FALSE(m.overlapping || m.missed || m.coherenceJudged);
        EXPECT_FALSE(m.normalError || m.depthError || m.outside || m.swapAngle || m.swapPoints || m.shift || m.jump);
    }
}

// Coherence: B moved by 1e-4 x size along (1, 1)/sqrt(2) and turned 1e-4 rad.
TEST(LabMetrics, CoherenceSeesFeaturesAndFacesChangeAndHowFarPointsJump) {
    const float turn = float(1e-4);
    const double s = double(float(std::sin(double(turn)))), c = double(float(std::cos(double(turn))));

    // 2x2 boxes, B 0.25 into A's +x face, B's -x edge reaching exactly A's
    // sides: contacts (1, -1) and (1, 1) at B's corners. Nudged, B's upper
    // corner passes A's side and is clipped there (new feature, same place),
    // the lower one rises by the nudge less the turn.
    {
        const double size = 2, nudge = double(float(1e-4 * size / std::sqrt(2.0)));
        const PairMetrics m =
            MeasurePair(kCore, {Box(0, 0, 0, 2, 2), Box(1.75, 0, 0, 2, 2)}, Overlap(size, 0.75, -1, 1, 1, 0.25, {1, 0}));
        ASSERT_EQ(m.count, 2);
        EXPECT_TRUE(m.coherenceJudged);
        EXPECT_TRUE(m.featuresChanged);
        ExpectMetric("jump", m.jump, {(nudge - s - c + 1) / size, 1e-7}, "clipped corner");
        EXPECT_FALSE(m.faceChanged);  // A's +x face before and after
    }
    // Pairs that do not overlap are not judged: B beside A, touching, pulled
    // away by the nudge (no contacts after) or pushed in (contacts both
    // times), and a pair apart with nothing before or after.
    {
        struct Case {
            const char* what;
            Body b;
            RefereeVerdict verdict;
            std::int32_t count;
        };
        const Case cases[] = {
            {"touching, pulled apart", Box(2, 0.5, 0, 2, 2), RefereeVerdict{true, "", 2, {}, 0, 0, 0, {1, 0}}, 2},
            {"touching, pushed in", Box(-2, 0.5, 0, 2, 2), RefereeVerdict{true, "", 2, {}, 0, 0, 0, {-1, 0}}, 2},
            {"apart", Box(2.5, 0, 0, 2, 2), RefereeVerdict{true, "", 2, {}, 0, 0.5, -0.5, {1, 0}}, 0},
        };
        for (const Case& k : cases) {
            const PairMetrics m = MeasurePair(kCore, {Box(0, 0, 0, 2, 2), k.b}, k.verdict);
            EXPECT_EQ(m.count, k.count) << k.what;
            EXPECT_FALSE(m.coherenceJudged) << k.what;
            EXPECT_FALSE(m.jump) << k.what;
            EXPECT_FALSE(m.faceChanged || m.featuresChanged) << k.what;
        }
    }
    // A long box on a wide one, turned -1.5e-4 rad: its lower-right corner
    // 2.5e-3 deep, its lower-left 0.5e-3 above A's face, so one contact,
    // near (10, 0). The nudge's turn brings the lower-left corner under the
    // face too: a second contact near (-10, 0), 20 away from the first. The
    // sets' distance is that far, not the first point's small move.
    {
        const float tilt = -1.5e-4f;
        const Body a = Box(0, -1, 0, 40, 2), b = Box(0, 1 - 1e-3, tilt, 20, 2);
        const double size = 2, nudge = double(float(1e-4 * size / std::sqrt(2.0)));
        const double turned = double(float(double(tilt) + 1e-4));
        const double right = 10 * std::cos(double(tilt)) + std::sin(double(tilt));        // (10, -1) turned
        const double newLeft = nudge - 10 * std::cos(turned) + std::sin(turned);          // (-10, -1) turned, moved
        const PairMetrics m = MeasurePair(kCore, {a, b}, Judge(a, b));
        ASSERT_EQ(m.count, 1);
        EXPECT_TRUE(m.overlapping);
        EXPECT_TRUE(m.coherenceJudged);
        EXPECT_TRUE(m.featuresChanged);
        ExpectMetric("jump", m.jump, {(right - newLeft) / size, 1e-5}, "a second contact");
    }
}

// A near tie the bias decides: A 2x2, B 2 x 0.75 at (1.875, 1.25753), 0.125
// in along x and 0.11747 along y. A's y face (-0.11747) just beats
// 1.02 x -0.125 + 0.01 = -0.1175 and holds against B's faces, so the
// contacts lie on A's top face: (0.875, 1) and (1, 1). The nudge (1e-4 x
// 0.75 along the diagonal, 1e-4 rad) raises A's y separation by less than
// the threshold rises, A's y face loses, and B's y face (-0.1177 against
// 1.02 x -0.125 + 0.01 x 0.375) wins: the contacts jump onto B's bottom
// face, a whole depth away.
TEST(LabMetrics, CoherenceSeesTheBiasSwitchFacesOnANearTie) {
    const Body a = Box(0, 0, 0, 2, 2), b = Box(1.875, 1.25753, 0, 2, 0.75);
    const double top = double(b.position.y) - 0.375;  // B's bottom, 0.88253
    const PairMetrics m = MeasurePair(kCore, {a, b}, Overlap(0.75, 0.875, top, 1, 1, 1 - top, {0, 1}));
    ASSERT_EQ(m.count, 2);
    EXPECT_TRUE(m.overlapping);
    ExpectMetric("normal_error", m.normalError, {0.0}, "near tie");
    ExpectMetric("depth_error", m.depthError, {0.0, 1e-7}, "near tie");
    if (Ask(kCore, {a, b}).axis == 0) GTEST_SKIP() << "this build's generators report no reference face";

    // The nudged B in double: its bottom face's line, and where A's top
    // corner (1, 1) and the crossing of A's top with B's left side land on it.
    const double size = 0.75, nudge = 1e-4 * size / std::sqrt(2.0);
    const double bx = double(float(1.875 + nudge)), by = double(float(double(b.position.y) + nudge));
    const double turn = double(float(1e-4));
    const double cs = std::cos(turn), sn = std::sin(turn);
    const DPoint up{-sn, cs};                                     // B's +y axis
    const DPoint bottom{bx + sn * 0.375, by - cs * 0.375};        // a point on B's bottom face
    const DPoint leftBottom{bottom.x - cs * 1.0, bottom.y - sn * 1.0};  // B's lower-left corner
    const auto onBottom = [&](DPoint p) {
        const double d = (p.x - bottom.x) * up.x + (p.y - bottom.y) * up.y;
        return DPoint{p.x - d * up.x, p.y - d * up.y};
    };
    const double t = (1 - leftBottom.y) / up.y;  // B's left side meets y = 1
    const DPoint crossing{leftBottom.x + t * up.x, 1};
    const DPoint p1 = onBottom(crossing), p2 = onBottom({1, 1});
    const double jump = std::max(std::hypot(p1.x - 0.875, p1.y - 1), std::hypot(p2.x - 1, p2.y - 1)) / size;

    EXPECT_TRUE(m.coherenceJudged);
    EXPECT_TRUE(m.faceChanged);
    EXPECT_TRUE(m.featuresChanged);
    ExpectMetric("jump", m.jump, {jump, 1e-6}, "near tie");
    EXPECT_GT(*m.jump, 0.15);  // the depth, not the nudge
}

// A peer without feature keys or reference face never counts as changing
// either; only its points' jump is measured.
TEST(LabMetrics, APeerWithoutFeaturesShowsNoFeatureOrFaceChange) {
    if (!LabContenderBuiltIn("chipmunk")) GTEST_SKIP() << "built without Chipmunk2D";
    const LabContender peer = Made("chipmunk");
    const PairMetrics m =
        MeasurePair(peer, {Box(0, 0, 0, 2, 2), Box(1.75, 0, 0, 2, 2)}, Overlap(2, 0.75, -1, 1, 1, 0.25, {1, 0}));
    EXPECT_FALSE(m.faceChanged);
    EXPECT_FALSE(m.featuresChanged);
    EXPECT_EQ(m.coherenceJudged, m.jump.has_value());
}

// Over many pairs of every kind of overlap, what the run will add up: never
// NaN, never negative, null exactly where the metric does not apply.
TEST(LabMetrics, OverManyPairsEveryValueIsANumberWhereItApplies) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto uniform = [&](double lo, double hi) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return lo + (hi - lo) * double(state >> 11) / double(1ull << 53);
    };
    int overlapping = 0, withContacts = 0, judged = 0;
    for (int i = 0; i < 3000; ++i) {
        const Body a = Box(uniform(-1, 1), uniform(-1, 1), float(uniform(-4, 4)), uniform(0.05, 3), uniform(0.05, 3));
        const Body b = Box(uniform(-1, 1), uniform(-1, 1), float(uniform(-4, 4)), uniform(0.05, 3), uniform(0.05, 3));
        const RefereeVerdict v = Judge(a, b);
        const PairMetrics m = MeasurePair(kCore, {a, b}, v);
        const std::string where = "pair " + std::to_string(i);
        for (const auto& x : {m.normalError, m.depthError, m.outside, m.swapAngle, m.swapPoints, m.shift, m.jump}) {
            if (x) {
                EXPECT_FALSE(std::isnan(*x)) << where;
                EXPECT_GE(*x, 0.0) << where;
            }
        }
        EXPECT_EQ(m.missed, m.overlapping && m.count == 0) << where;
        EXPECT_EQ(m.normalError.has_value(), m.overlapping && m.count > 0) << where;
        EXPECT_EQ(m.outside.has_value(), m.count > 0) << where;
        EXPECT_LE(m.normalError.value_or(0), std::numbers::pi) << where;
        EXPECT_LE(m.swapAngle.value_or(0), std::numbers::pi) << where;
        EXPECT_EQ(m.coherenceJudged, m.jump.has_value()) << where;
        EXPECT_TRUE(!m.coherenceJudged || m.overlapping) << where;
        overlapping += m.overlapping;
        withContacts += m.count > 0;
        judged += m.coherenceJudged;
    }
    // The sample reached what it is meant to.
    EXPECT_GT(overlapping, 500);
    EXPECT_GT(withContacts, 500);
    EXPECT_GT(judged, 500);
}

// ------------------------------------------------------------ a contender's answers

// An answer made by hand: contacts at these positions with these edge
// numbers, on the normal (1, 0).
struct HandContact {
    float x, y;
    ContactFeature feature;
};
LabContacts Answer(std::initializer_list<HandContact> contacts, std::int32_t axis = FaceAX) {
    LabContacts c;
    for (const HandContact& h : contacts) {
        Contact& k = c.contacts[std::size_t(c.count++)];
        k.position = {h.x, h.y};
        k.normal = {1, 0};
        k.separation = -0.25f;
        k.feature = h.feature;
    }
    c.axis = axis;
    return c;
}

const LabGives kGivesAll{true, true, true, true, true};

// A phantom is a pair apart given any contact, one as much as two; a miss,
// a pair overlapping given none. Both through the answers alone and through
// a contender that answers so.
TEST(LabMetrics, OneContactOnAPairApartIsAPhantomAsTwoAre) {
    const std::array<Body, 2> pair = {Box(0, 0, 0, 2, 2), Box(2.5, 0, 0, 2, 2)};
    const RefereeVerdict apart{true, "", 2, {}, 0, 0.5, -0.5, {1, 0}};
    const RefereeVerdict deep = Overlap(2, 0.75, -1, 1, 1, 0.25, {1, 0});
    struct Case {
        const char* what;
        LabContacts answer;
        const RefereeVerdict& verdict;
        bool phantom, missed;
    };
    const Case cases[] = {
        {"apart, one contact", Answer({{1, 0, {4, 0, 0, 2, 0}}}), apart, true, false},
        {"apart, two contacts", Answer({{1, -1, {4, 0, 0, 2, 0}}, {1, 1, {0, 4, 2, 0, 0}}}), apart, true, false},
        {"apart, none", Answer({}), apart, false, false},
        {"overlapping, one contact", Answer({{1, 0, {4, 0, 0, 2, 0}}}), deep, false, false},
        {"overlapping, none", Answer({}), deep, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairRuns runs;
        runs.run = c.answer;
        const PairMetrics m = MeasurePair(kGivesAll, runs, pair, c.verdict);
        EXPECT_EQ(m.count, c.answer.count);
        EXPECT_EQ(m.phantom, c.phantom);
        EXPECT_EQ(m.missed, c.missed);
        // The same from a contender that gives that answer for every pair.
        LabContenderRecord record;
        record.name = "hand";
        record.gives = kGivesAll;
        const LabContacts answer = c.answer;
        const LabContender hand = LabFunctionContender(record, [answer](const LabBatch& batch) {
            for (boxbed_manifold& m : batch.out) m = LabManifoldFromContacts(answer.count, answer.contacts);
            return LabCollideStatus{};
        });
        const PairMetrics through = MeasurePair(hand, pair, c.verdict);
        EXPECT_EQ(through.phantom, c.phantom);
        EXPECT_EQ(through.missed, c.missed);
        EXPECT_EQ(through.invalid, "");
    }
}

// The feature keys are a set: the same contacts named in the other order
// are no change; another key, one lost or one doubled is.
TEST(LabMetrics, FeatureKeysAreComparedAsASetNotInContactOrder) {
    const std::array<Body, 2> pair = {Box(0, 0, 0, 2, 2), Box(1.75, 0, 0, 2, 2)};
    const RefereeVerdict deep = Overlap(2, 0.75, -1, 1, 1, 0.25, {1, 0});
    const ContactFeature low{4, 0, 0, 2, 0}, high{0, 4, 2, 0, 0}, other{4, 0, 0, 3, 0};
    const LabContacts before = Answer({{1, -1, low}, {1, 1, high}});
    struct Case {
        const char* what;
        LabContacts nudged;
        bool featuresChanged;
    };
    const Case cases[] = {
        {"the same, in the same order", Answer({{1, -1, low}, {1, 1, high}}), false},
        {"the same two, trading places", Answer({{1, 1, high}, {1, -1, low}}), false},
        {"the same two, in the other order where they were", Answer({{1, -1, high}, {1, 1, low}}), false},
        {"one key another", Answer({{1, -1, low}, {1, 1, other}}), true},
        {"one lost", Answer({{1, -1, low}}), true},
        {"one doubled", Answer({{1, -1, low}, {1, 1, low}}), true},
        {"the other lost", Answer({{1, 1, high}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairRuns runs;
        runs.run = before;
        runs.nudged = &c.nudged;
        runs.nudgePlaced = true;
        const PairMetrics m = MeasurePair(kGivesAll, runs, pair, deep);
        ASSERT_TRUE(m.coherenceJudged);
        EXPECT_EQ(m.featuresChanged, c.featuresChanged);
        EXPECT_FALSE(m.faceChanged);
        // Without feature keys, never a change.
        LabGives without = kGivesAll;
        without.features = false;
        EXPECT_FALSE(MeasurePair(without, runs, pair, deep).featuresChanged);
    }
    // And from the keys a contender gives through the interface: one that
    // names the nudged pair's contacts in the other order.
    LabContenderRecord record;
    record.name = "trading";
    record.gives = kGivesAll;
    const LabContender trading = LabFunctionContender(record, [&](const LabBatch& batch) {
        for (std::size_t i = 0; i < batch.out.size(); ++i) {
            const bool nudged = batch.b[i].angle != 0;  // only the nudge turns B
            batch.out[i] = LabManifoldFromContacts(2, nudged ? Answer({{1, 1, high}, {1, -1, low}}).contacts
                                                             : before.contacts);
            if (!batch.axes.empty()) batch.axes[i] = FaceAX;
        }
        return LabCollideStatus{};
    });
    const PairMetrics m = MeasurePair(trading, pair, deep);
    ASSERT_TRUE(m.coherenceJudged);
    EXPECT_FALSE(m.featuresChanged);
    EXPECT_FALSE(m.faceChanged);
}

// An answer that broke the contract, on the pair or on any variant the
// metrics asked about, makes the pair invalid and is judged on nothing else.
TEST(LabMetrics, AnInvalidAnswerIsJudgedOnNothingElse) {
    const std::array<Body, 2> pair = {Box(0, 0, 0, 2, 2), Box(1.75, 0, 0, 2, 2)};
    const RefereeVerdict deep = Overlap(2, 0.75, -1, 1, 1, 0.25, {1, 0});
    LabContacts broken;
    broken.invalid = "count 3, not 0 to 2";
    const LabContacts good = Answer({{1, -1, {4, 0, 0, 2, 0}}, {1, 1, {0, 4, 2, 0, 0}}});
    struct Case {
        const char* what;
        int where;  // 0 the pair, 1 swapped, 2 shifted, 3 nudged
        const char* invalid;
    };
    const Case cases[] = {
        {"the pair", 0, "count 3, not 0 to 2"},
        {"the swapped pair", 1, "count 3, not 0 to 2 (swapped)"},
        {"the shifted pair", 2, "count 3, not 0 to 2 (shifted)"},
        {"the nudged pair", 3, "count 3, not 0 to 2 (nudged)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairRuns runs;
        runs.run = c.where == 0 ? broken : good;
        runs.swapped = c.where == 1 ? &broken : &good;
        runs.shifted = c.where == 2 ? &broken : &good;
        runs.nudged = c.where == 3 ? &broken : &good;
        runs.shiftPlaced = runs.nudgePlaced = true;
        const PairMetrics m = MeasurePair(kGivesAll, runs, pair, deep);
        EXPECT_EQ(m.invalid, c.invalid);
        EXPECT_FALSE(m.overlapping || m.missed || m.phantom || m.coherenceJudged);
        EXPECT_FALSE(m.normalError || m.depthError || m.outside || m.swapAngle || m.swapPoints || m.shift || m.jump);
    }
}

// A declined pair (a case line that records nothing) claims no contacts:
// it is neither missed nor judged on anything else.
TEST(LabMetrics, ADeclinedPairIsJudgedOnNothing) {
    const std::array<Body, 2> pair = {Box(0, 0, 0, 2, 2), Box(1.75, 0, 0, 2, 2)};
    const RefereeVerdict deep = Overlap(2, 0.75, -1, 1, 1, 0.25, {1, 0});
    PairRuns runs;
    runs.run.skipped = "the line records no contacts";
    const PairMetrics m = MeasurePair(kGivesAll, runs, pair, deep);
    EXPECT_EQ(m.count, 0);
    EXPECT_EQ(m.invalid, "");
    EXPECT_FALSE(m.overlapping || m.missed || m.phantom || m.coherenceJudged);
    EXPECT_FALSE(m.normalError || m.depthError || m.outside || m.swapAngle || m.swapPoints || m.shift || m.jump);
    // The same pair answered with no contacts is a miss.
    runs.run.skipped.clear();
    EXPECT_TRUE(MeasurePair(kGivesAll, runs, pair, deep).missed);
}

}  // namespace
}  // namespace boxbed
