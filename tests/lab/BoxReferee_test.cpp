// The referee made for two boxes: pairs worked out by hand, the pairs it
// will not take, and its agreement with GEOS on every family.
#include <boxbed/lab/BoxReferee.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabMetrics.hpp>
#include <boxbed/lab/LabReferee.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

Body Box(float x, float y, float angle, float w, float h) { return SampleBox({x, y}, angle, {w, h}); }

// The least overlap of the shadows along n, as the verdict's depth has it.
double DepthAlong(const std::array<Body, 2>& pair, DPoint n) {
    const auto shadow = [&](const Body& b) {
        double low = INFINITY, high = -INFINITY;
        for (const DPoint p : BoxCorners(b)) {
            low = std::min(low, p.x * n.x + p.y * n.y);
            high = std::max(high, p.x * n.x + p.y * n.y);
        }
        return std::array<double, 2>{low, high};
    };
    const auto a = shadow(pair[0]), b = shadow(pair[1]);
    return std::min(a[1] - b[0], b[1] - a[0]);
}

// What GEOS's area may be off by, beyond its arithmetic: it rounds its
// outline's corners to world coordinates (by up to half a unit in the last
// place of the largest coordinate) and measures the area of that, which
// moves by at most the corners' shift times the outline's length.
double GeosRounding(const std::vector<DPoint>& outline) {
    double largest = 0, length = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const DPoint p = outline[i], q = outline[(i + 1) % outline.size()];
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
        length += std::hypot(q.x - p.x, q.y - p.y);
    }
    return largest * length * std::numeric_limits<double>::epsilon();
}

// Whether every corner of `from` lies on the outline or inside `to`,
// within `tolerance`.
bool CornersWithin(const std::vector<DPoint>& from, const std::vector<DPoint>& to, double tolerance) {
    return std::all_of(from.begin(), from.end(),
                       [&](DPoint p) { return DistanceToPolygon(p, to) <= tolerance; });
}

TEST(BoxReferee, HandWorkedPairs) {
    const float q = float(std::numbers::pi / 4);
    struct Case {
        const char* what;
        Body a, b;
        double area, distance;
        std::size_t corners;  // of the overlap polygon
        double depth;
    };
    const Case cases[] = {
        {"identical", Box(0, 0, 0, 2, 1), Box(0, 0, 0, 2, 1), 2, 0, 4, 1},
        // B turned inside A: the overlap is B, area 1.
        {"one inside the other", Box(0, 0, 0, 4, 4), Box(0.5f, 0.5f, 0.3f, 1, 1), 1, 0, 4, NAN},
        {"the other inside the one", Box(0.5f, 0.5f, 0.3f, 1, 1), Box(0, 0, 0, 4, 4), 1, 0, 4, NAN},
        // Sharing the corner (1, 1), or the edge x = 1 from y -0.5 to 1:
        // nothing between them, and no gap.
        {"corner touching", Box(0, 0, 0, 2, 2), Box(2, 2, 0, 2, 2), 0, 0, 0, 0},
        {"edge touching", Box(0, 0, 0, 2, 2), Box(2, 0.5f, 0, 2, 2), 0, 0, 0, 0},
        // Corner against corner: (1, 1) to (2, 2).
        {"apart diagonally", Box(0, 0, 0, 2, 2), Box(3, 3, 0, 2, 2), 0, std::numbers::sqrt2, 0, -1},
        // A's corner (1, 1) against B's face, B turned by (nearly) pi/4
        // about (3, 3): the corner is 2 (c + s) from B's centre along the
        // face's normal, and the face 1.
        {"apart, a corner against an edge", Box(0, 0, 0, 2, 2), Box(3, 3, q, 2, 2), 0,
         2 * (std::cos(double(q)) + std::sin(double(q))) - 1, 0, NAN},
        // A tiny box with its centre on a huge one's right side: half of it
        // is inside, whichever way it is turned.
        {"tiny against huge", Box(0, 0, 0, 1000, 1000), Box(500, 0, 0.5f, 0.001f, 0.001f), 0.5 * 0.001f * 0.001f, 0,
         4, NAN},
        {"huge against tiny", Box(500, 0, 0.5f, 0.001f, 0.001f), Box(0, 0, 0, 1000, 1000), 0.5 * 0.001f * 0.001f, 0,
         4, NAN},
        // Far from each other, and far from the origin but overlapping by
        // 0.5 x 0.75 (all of it exact in singles).
        {"far apart", Box(0, 0, 0, 1, 1), Box(1e6f, 0, 0, 1, 1), 0, 1e6 - 1, 0, -(1e6 - 1)},
        {"far from the origin", Box(1e5f, 1e5f, 0, 1, 1), Box(100000.5f, 100000.25f, 0, 1, 1), 0.375, 0, 4, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::array<Body, 2> pair{c.a, c.b};
        const RefereeVerdict v = JudgePair(pair, LabRefereeKind::Boxes);
        ASSERT_TRUE(v.judged) << v.skipped;
        const double size = v.size;
        EXPECT_NEAR(v.area, c.area, 1e-9 * std::max(c.area, size * size));
        EXPECT_NEAR(v.distance, c.distance, 1e-9 * std::max(c.distance, size));
        EXPECT_EQ(v.polygon.size(), c.corners);
        if (!std::isnan(c.depth)) {
            EXPECT_NEAR(v.depth, c.depth, 1e-6);
        }
        // The polygon lies in both boxes, and its area is the verdict's.
        const auto a = BoxCorners(c.a), b = BoxCorners(c.b);
        EXPECT_TRUE(CornersWithin(v.polygon, {a.begin(), a.end()}, 1e-9 * size));
        EXPECT_TRUE(CornersWithin(v.polygon, {b.begin(), b.end()}, 1e-9 * size));
        double twice = 0;
        for (std::size_t i = 0; i < v.polygon.size(); ++i) {
            const DPoint p = v.polygon[i], r = v.polygon[(i + 1) % v.polygon.size()];
            twice += (p.x - v.polygon[0].x) * (r.y - v.polygon[0].y) - (p.y - v.polygon[0].y) * (r.x - v.polygon[0].x);
        }
        EXPECT_NEAR(0.5 * twice, v.area, 1e-9 * std::max(c.area, size * size));
        // GEOS sees the same.
        if (RefereeAvailable(LabRefereeKind::Geos)) {
            const RefereeVerdict g = JudgePair(pair, LabRefereeKind::Geos);
            ASSERT_TRUE(g.judged) << g.skipped;
            EXPECT_NEAR(v.area, g.area, 1e-12 * std::max(c.area, size * size) + GeosRounding(g.polygon));
            EXPECT_NEAR(v.distance, g.distance, 1e-12 * std::max(c.distance, size));
            EXPECT_EQ(v.polygon.size(), g.polygon.size());
            EXPECT_EQ(v.depth, g.depth);
        }
    }
}

// The edges of A's corners as given, not of a rectangle rebuilt from them:
// the overlap of B's lower-left quarter with A, corners at x 0.5 or 1 and
// y -0.5 or 1, counter-clockwise, none repeated.
TEST(BoxReferee, OverlapPolygonIsTheOverlap) {
    const RefereeVerdict v = JudgePair({Box(0, 0, 0, 2, 2), Box(1.5f, 0.5f, 0, 2, 2)});
    ASSERT_TRUE(v.judged);
    ASSERT_EQ(v.polygon.size(), 4u);
    double twice = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const DPoint p = v.polygon[i], r = v.polygon[(i + 1) % 4];
        EXPECT_TRUE(p.x == 0.5 || p.x == 1) << p.x;
        EXPECT_TRUE(p.y == -0.5 || p.y == 1) << p.y;
        EXPECT_FALSE(p.x == r.x && p.y == r.y);
        twice += p.x * r.y - p.y * r.x;
    }
    EXPECT_EQ(v.area, 0.75);
    EXPECT_EQ(0.5 * twice, 0.75);
}

TEST(BoxReferee, IsAlwaysThere) {
    EXPECT_TRUE(RefereeAvailable());
    EXPECT_TRUE(RefereeAvailable(LabRefereeKind::Boxes));
    for (const LabRefereeKind k : {LabRefereeKind::Boxes, LabRefereeKind::Geos})
        EXPECT_EQ(LabRefereeFromName(LabRefereeName(k)), k);
    EXPECT_FALSE(LabRefereeFromName("GEOS"));
    EXPECT_FALSE(LabRefereeFromName(""));
}

// What it will not take, and why; a verdict used again keeps nothing of the
// last pair.
TEST(BoxReferee, PairsItWillNotJudge) {
    const float nan = NAN, inf = INFINITY;
    struct Case {
        const char* what;
        Body a, b;
        const char* why;
    };
    const Case cases[] = {
        {"NaN position", Box(nan, 0, 0, 1, 1), Box(0, 0, 0, 1, 1), "not finite"},
        {"infinite angle", Box(0, 0, 0, 1, 1), Box(0, 0, inf, 1, 1), "not finite"},
        {"zero width", Box(0, 0, 0, 1, 1), Box(0.5f, 0, 0, 0, 1), "zero or negative"},
        {"negative zero", Box(0, 0, 0, 1, 1), Box(0.5f, 0, 0, 1, -0.0f), "zero or negative"},
    };
    RefereeVerdict v;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JudgePair({Box(0, 0, 0, 2, 2), Box(1.5f, 0.5f, 0, 2, 2)}, LabRefereeKind::Boxes, v);
        ASSERT_TRUE(v.judged);
        JudgePair({c.a, c.b}, LabRefereeKind::Boxes, v);
        EXPECT_FALSE(v.judged);
        EXPECT_NE(v.skipped.find(c.why), std::string::npos) << v.skipped;
        EXPECT_TRUE(v.polygon.empty());
        EXPECT_EQ(v.area, 0);
        EXPECT_EQ(v.size, 0);
    }
}

// Sides far below the spacing of doubles where the box is: its four
// corners round to a line or a point. Clipping against those would keep
// all of the other box; there is no area to share, and a distance all the
// same, 0 where the line or point lies in the other box or crosses it.
TEST(BoxReferee, BoxesTooSmallForWhereTheyAre) {
    const float x = 1e5f, y = 1e5f, thin = 1e-12f;
    struct Case {
        const char* what;
        Body a, b;
        double distance;
    };
    const Case cases[] = {
        {"a point inside", Box(x, y, 0.3f, thin, thin), Box(x, y, 0, 1, 1), 0},
        {"a point 1.5 beside", Box(x, y, 0, 1, 1), Box(x + 2, y, 0.3f, thin, thin), 1.5},
        {"a line through it, its ends outside", Box(x, y, 0, 1, 1), Box(x, y, 0, 3, thin), 0},
        {"a line 1.5 above", Box(x, y, 0, 1, 1), Box(x, y + 2, 0, 1, thin), 1.5},
        {"two points", Box(x, y, 0.3f, thin, thin), Box(x + 3, y + 4, 0.3f, thin, thin), 5},
        {"two lines crossing", Box(x, y, 0, 3, thin), Box(x, y, 0, thin, 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RefereeVerdict v = JudgePair({c.a, c.b}, LabRefereeKind::Boxes);
        ASSERT_TRUE(v.judged) << v.skipped;
        EXPECT_EQ(v.area, 0);
        EXPECT_TRUE(v.polygon.empty());
        EXPECT_NEAR(v.distance, c.distance, 1e-9);
        if (RefereeAvailable(LabRefereeKind::Geos)) {
            const RefereeVerdict g = JudgePair({c.a, c.b}, LabRefereeKind::Geos);
            ASSERT_TRUE(g.judged) << g.skipped;
            EXPECT_EQ(g.area, 0);
            EXPECT_NEAR(v.distance, g.distance, 1e-12);
            EXPECT_EQ(v.depth, g.depth);
        }
    }
}

// A pair of the far family whose exact area, worked out in rational
// arithmetic from its corners' doubles, is 0.41867593105629042 (to the
// nearest double). The corners lie near (-7349, -48558), where doubles are
// 7e-12 apart: GEOS, which hands back its outline in world coordinates and
// measures that, is 1.5e-12 short.
TEST(BoxReferee, AreaFarFromTheOrigin) {
    const std::optional<CaseLine> line = ParseCaseLine(
        "boxbed-case A -7349.173 -48557.55 0.45684314 1 1 B -7348.8003 -48557.906 -1.5662825 1 1");
    ASSERT_TRUE(line);
    const RefereeVerdict v = JudgePair({line->a, line->b});
    ASSERT_TRUE(v.judged);
    EXPECT_NEAR(v.area, 0.41867593105629042, 1e-15);
}

// Both referees on every family. Depth and axis come from the same code, so
// what is compared is the overlap: the polygon, its area and the distance.
// GEOS's area is allowed its own rounding of the outline besides: far from
// the origin (the far family) it is 1e-12 x size^2 off on its own, where
// the boxes' area is within 1e-15 of the exact one (see AreaFarFromTheOrigin).
class BoxRefereeAgreement : public testing::TestWithParam<LabFamily> {};

#if BOXBED_SANITIZED
constexpr std::uint64_t kAgreementPairs = 10'000;  // GEOS is most of it, and slow under the sanitizers
#else
constexpr std::uint64_t kAgreementPairs = 100'000;
#endif

TEST_P(BoxRefereeAgreement, AgreesWithGeos) {
    if (!RefereeAvailable(LabRefereeKind::Geos)) GTEST_SKIP() << "built without GEOS";
    const LabFamily family = GetParam();
    RefereeVerdict box, geos;
    int reported = 0;
    std::uint64_t overlapping = 0, apart = 0;
    for (std::uint64_t i = 0; i < kAgreementPairs; ++i) {
        const std::array<Body, 2> pair = LabFamilyPair(family, 1, i);
        JudgePair(pair, LabRefereeKind::Boxes, box);
        JudgePair(pair, LabRefereeKind::Geos, geos);
        ASSERT_TRUE(box.judged) << box.skipped;
        ASSERT_TRUE(geos.judged) << geos.skipped;
        const double size = geos.size, threshold = kLabDepthFraction * size, near = 1e-9 * size;
        std::string wrong;
        const auto check = [&](bool ok, const std::string& what) {
            if (!ok) wrong += " " + what;
        };
        check(box.size == geos.size, "size");
        if (std::fabs(geos.depth - threshold) > near)
            check((box.depth > threshold) == (geos.depth > threshold), "overlapping");
        if (std::fabs(geos.distance - threshold) > near)
            check((box.distance > threshold) == (geos.distance > threshold), "apart");
        check(std::fabs(box.area - geos.area) <= 1e-12 * size * size + GeosRounding(geos.polygon), "area");
        check(std::fabs(box.depth - geos.depth) <= 1e-12 * size, "depth");
        check(std::fabs(box.distance - geos.distance) <= 1e-12 * size, "distance");
        // The axis, unless the other's is as shallow within rounding.
        if (std::hypot(box.axis.x - geos.axis.x, box.axis.y - geos.axis.y) > 1e-12)
            check(std::fabs(DepthAlong(pair, box.axis) - DepthAlong(pair, geos.axis)) <= 1e-12 * size, "axis");
        // The same outline, but for slivers that one of them rounds away.
        if (box.area > 1e-12 * size * size || geos.area > 1e-12 * size * size)
            check(CornersWithin(box.polygon, geos.polygon, 1e-9 * size) &&
                      CornersWithin(geos.polygon, box.polygon, 1e-9 * size),
                  "polygon");
        overlapping += geos.depth > threshold;
        apart += geos.distance > threshold;
        if (!wrong.empty() && ++reported <= 5)
            ADD_FAILURE() << "pair " << i << " differs in" << wrong << ": area " << box.area << " against "
                          << geos.area << ", distance " << box.distance << " against " << geos.distance
                          << ", size " << size << "\n"
                          << FormatCaseLine(pair[0], pair[1]);
    }
    EXPECT_EQ(reported, 0) << "pairs that differ";
    // Families of a kind hold the kind: nothing vacuous above.
    if (family == LabFamily::Random) {
        EXPECT_GT(overlapping, kAgreementPairs / 10);
        EXPECT_GT(apart, kAgreementPairs / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BoxRefereeAgreement, testing::ValuesIn(kLabFamilies),
                         [](const testing::TestParamInfo<LabFamily>& info) {
                             std::string name = LabFamilyName(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace boxbed
