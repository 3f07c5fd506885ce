// The referee on pairs worked out by hand (axis, depth, distance, overlap),
// the pairs it will not judge, the distance to a polygon, and the pair the
// core's face choice loses.
#include <boxbed/lab/LabReferee.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabContenders.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

constexpr double kPi = std::numbers::pi;

// The contender a specifier names, on one pair.
LabContacts Ask(const std::string& specifier, const std::array<Body, 2>& pair) {
    std::string why;
    const std::optional<LabContender> c = MakeLabContender(specifier, 0, &why);
    EXPECT_TRUE(c) << why;
    const auto instance = c ? c->create(why) : nullptr;
    EXPECT_TRUE(instance) << why;
    return instance ? RunLabContender(*instance, pair) : LabContacts{};
}
constexpr double kInf = INFINITY;

Body Box(float x, float y, float angle, float w, float h) { return SampleBox({x, y}, angle, {w, h}); }

TEST(LabReferee, HandWorkedPairs) {
    if (!RefereeAvailable()) GTEST_SKIP() << "built without GEOS";
    const float q = ToSingle(kPi / 4);
    const double c3 = std::cos(double(0.3f)), s3 = std::sin(double(0.3f));
    struct Case {
        const char* what;
        Body a, b;
        double depth;
        DPoint axis;
        double distance, area, size;
    };
    const Case cases[] = {
        // Face to face, B right and a little up: 0.5 deep along x, 1.75 along y.
        {"face to face", Box(0, 0, 0, 2, 2), Box(1.5f, 0.25f, 0, 2, 2), 0.5, {1, 0}, 0, 0.5 * 1.75, 2},
        {"B on the left", Box(0, 0, 0, 2, 2), Box(-1.5f, 0.25f, 0, 2, 2), 0.5, {-1, 0}, 0, 0.5 * 1.75, 2},
        {"B below", Box(0, 0, 0, 2, 2), Box(0.25f, -1.75f, 0, 2, 2), 0.25, {0, -1}, 0, 0.25 * 1.75, 2},
        // Apart along x by 1; apart on the diagonal, a tie that keeps A's x axis.
        {"apart", Box(0, 0, 0, 2, 2), Box(3, 0, 0, 2, 2), -1, {1, 0}, 1, 0, 2},
        {"apart diagonally", Box(0, 0, 0, 2, 2), Box(3, 3, 0, 2, 2), -1, {1, 0}, std::sqrt(2.0), 0, 2},
        // A small box wholly inside: the shorter push is along +x, by 1.5.
        {"inside", Box(0, 0, 0, 4, 4), Box(1, 0, 0, 1, 1), 1.5, {1, 0}, 0, 1, 1},
        // B's corner 0.1 into A's +x face (B turned by pi/4): A's x axis.
        {"corner into a face", Box(0, 0, 0, 2, 2), Box(ToSingle(1 + std::sqrt(2.0) - 0.1), 0, q, 2, 2), 0.1, {1, 0},
         0, 0.01, 2},
        // A small turned box against a large one: B's x face, 0.2254 deep,
        // its normal turned to point from A towards B.
        {"B's face", Box(0, 0, 0.3f, 1, 1), Box(2.4f, 0, 0, 4, 4), 0.5 * (c3 + s3) - 0.4, {1, 0}, 0, -1, 1},
        // The same seen from the other side: B's normal points from A (now
        // the large box) towards B.
        {"A's face", Box(2.4f, 0, 0, 4, 4), Box(0, 0, 0.3f, 1, 1), 0.5 * (c3 + s3) - 0.4, {-1, 0}, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RefereeVerdict v = JudgePair({c.a, c.b});
        ASSERT_TRUE(v.judged) << v.skipped;
        EXPECT_NEAR(v.depth, c.depth, 1e-6);
        EXPECT_NEAR(v.axis.x, c.axis.x, 1e-6);
        EXPECT_NEAR(v.axis.y, c.axis.y, 1e-6);
        EXPECT_NEAR(v.distance, c.distance, 1e-6);
        EXPECT_EQ(v.size, c.size);
        if (c.area > 0) {
            EXPECT_NEAR(v.area, c.area, 1e-6);
            EXPECT_GE(v.polygon.size(), 3u);
        } else if (c.area == 0) {
            EXPECT_EQ(v.area, 0);
            EXPECT_TRUE(v.polygon.empty());
        }
    }
}

// The outline is the overlap's own: B's lower-left quarter over A's upper
// right, corners at x 0.5 or 1 and y -0.5 or 1.
TEST(LabReferee, OverlapPolygonIsTheOverlap) {
    if (!RefereeAvailable()) GTEST_SKIP() << "built without GEOS";
    const RefereeVerdict v = JudgePair({Box(0, 0, 0, 2, 2), Box(1.5f, 0.5f, 0, 2, 2)});
    ASSERT_TRUE(v.judged);
    ASSERT_EQ(v.polygon.size(), 4u);
    for (const DPoint p : v.polygon) {
        EXPECT_TRUE(p.x == 0.5 || p.x == 1) << p.x;
        EXPECT_TRUE(p.y == -0.5 || p.y == 1) << p.y;
    }
    EXPECT_DOUBLE_EQ(v.area, 0.75);
}

TEST(LabReferee, PairsItWillNotJudge) {
    const float nan = NAN, inf = INFINITY;
    struct Case {
        const char* what;
        Body a, b;
    };
    const Case cases[] = {
        {"NaN position", Box(nan, 0, 0, 1, 1), Box(0, 0, 0, 1, 1)},
        {"infinite angle", Box(0, 0, 0, 1, 1), Box(0, 0, inf, 1, 1)},
        {"infinite width", Box(0, 0, 0, inf, 1), Box(0, 0, 0, 1, 1)},
        {"zero width", Box(0, 0, 0, 1, 1), Box(0.5f, 0, 0, 0, 1)},
        {"negative height", Box(0, 0, 0, 1, -1), Box(0.5f, 0, 0, 1, 1)},
        {"negative zero", Box(0, 0, 0, 1, 1), Box(0.5f, 0, 0, 1, -0.0f)},
    };
    for (const Case& c : cases) {
        const RefereeVerdict v = JudgePair({c.a, c.b});
        EXPECT_FALSE(v.judged) << c.what;
        EXPECT_FALSE(v.skipped.empty()) << c.what;
    }
}

TEST(LabReferee, DistanceToPolygon) {
    const std::vector<DPoint> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const std::vector<DPoint> clockwise{{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    const std::vector<DPoint> triangle{{0, 0}, {4, 0}, {0, 3}};
    struct Case {
        const char* what;
        DPoint p;
        const std::vector<DPoint>* polygon;
        double distance;
    };
    const std::vector<DPoint> one{{1, 1}}, none{};
    const Case cases[] = {
        {"inside", {1, 1}, &square, 0},
        {"inside, clockwise", {1.5, 0.5}, &clockwise, 0},
        {"on an edge", {2, 1}, &square, 0},
        {"on a corner", {0, 0}, &square, 0},
        {"beside an edge", {3, 1}, &square, 1},
        {"below, clockwise", {1, -0.5}, &clockwise, 0.5},
        {"past a corner", {5, 6}, &square, 5},
        {"beyond the slope", {4, 3}, &triangle, 2.4},  // from the line 3x + 4y = 12: (12 + 12 - 12) / 5
        {"one point", {4, 5}, &one, 5},
        {"no polygon", {0, 0}, &none, kInf},
    };
    for (const Case& c : cases) {
        if (std::isinf(c.distance)) {
            EXPECT_EQ(DistanceToPolygon(c.p, *c.polygon), c.distance) << c.what;
        } else {
            EXPECT_NEAR(DistanceToPolygon(c.p, *c.polygon), c.distance, 1e-12) << c.what;
        }
    }
}

// The pair that the core's bias loses: the boxes overlap by 0.0059, well
// over 1e-3 x size, and the core gives no contacts. The face of largest
// separation (1.0,0,none) finds it; scaling the bias by the larger box
// (1.02,0.01,larger) only strengthens the bias here and misses it too; by
// the smaller box (1.02,0.01,smaller) it finds it.
TEST(LabReferee, TheCoreMissesAnOverlapThatOtherRulesFind) {
    if (!RefereeAvailable()) GTEST_SKIP() << "built without GEOS";
    const std::optional<CaseLine> line = ParseCaseLine(
        "boxbed-case A -0x1.f9990cp+2 -0x1.456fb2p+2 0x1.45304ep+1 0x1.199cp-2 0x1.99999ap-4 "
        "B -0x1.59c1ep+2 -0x1.3080e4p+2 0x1.a11cb8p+0 0x1.ed7a4p-2 0x1.30818cp+2");
    ASSERT_TRUE(line);
    const std::array<Body, 2> pair{line->a, line->b};
    const RefereeVerdict v = JudgePair(pair);
    ASSERT_TRUE(v.judged) << v.skipped;
    EXPECT_GT(v.depth, 1e-3 * v.size);
    EXPECT_NEAR(v.depth, 0.0059, 0.0001);
    EXPECT_GT(v.area, 0);

    EXPECT_EQ(Ask("core", pair).count, 0);
    EXPECT_EQ(Ask("rules:" + FormatFaceChoiceRules(FaceChoiceRules{}), pair).count, 0);
    struct Other {
        const char* rules;
        int count;
    };
    for (const Other o : {Other{"1.0,0,none", 1}, Other{"1.02,0.01,larger", 0}, Other{"1.02,0.01,smaller", 1}}) {
        const LabContacts got = Ask(std::string("rules:") + o.rules, pair);
        EXPECT_EQ(got.count, o.count) << o.rules;
        // What it finds is the overlap: the contact as deep as the referee says.
        if (got.count > 0) {
            EXPECT_NEAR(-got.contacts[0].separation, v.depth, 1e-3 * v.size) << o.rules;
        }
    }
}

}  // namespace
}  // namespace boxbed
