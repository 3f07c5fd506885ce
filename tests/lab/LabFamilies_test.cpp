// The lab's families: each family's defining property on a few thousand
// pairs, worked out here in double from the singles, and that a pair is a
// function of (family, seed, index) alone.
#include <boxbed/lab/LabFamilies.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>
#include <string>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/lab/LabReferee.hpp>

namespace boxbed {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kPairs = 4000;

bool SameBytes(const std::array<Body, 2>& a, const std::array<Body, 2>& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

double Size(const std::array<Body, 2>& p) {
    return std::min({double(p[0].width.x), double(p[0].width.y), double(p[1].width.x), double(p[1].width.y)});
}

// A point in the box's own frame.
DPoint Local(const Body& box, DPoint p) {
    const double c = std::cos(double(box.rotation)), s = std::sin(double(box.rotation));
    const double dx = p.x - double(box.position.x), dy = p.y - double(box.position.y);
    return {c * dx + s * dy, -s * dx + c * dy};
}

// How far the point lies inside the box (negative: outside, roughly by how much).
double DepthInto(const Body& box, DPoint p) {
    const DPoint l = Local(box, p);
    return std::min(0.5 * double(box.width.x) - std::fabs(l.x), 0.5 * double(box.width.y) - std::fabs(l.y));
}

// How far the upper box's outline reaches below the lower one's +y face,
// over the face's width: the lowest of its corners above the face and of the
// points where its edges cross the face's ends.
double BelowTopFace(const Body& lower, const Body& upper) {
    const double reach = 0.5 * double(lower.width.x);
    std::array<DPoint, 4> c{};
    for (std::size_t k = 0; k < 4; ++k) c[k] = Local(lower, BoxCorners(upper)[k]);
    double lowest = INFINITY;
    for (std::size_t k = 0; k < 4; ++k) {
        const DPoint p = c[k], q = c[(k + 1) % 4];
        if (std::fabs(p.x) <= reach) lowest = std::min(lowest, p.y);
        for (const double end : {-reach, reach})
            if ((p.x - end) * (q.x - end) < 0) lowest = std::min(lowest, p.y + (q.y - p.y) * (end - p.x) / (q.x - p.x));
    }
    return 0.5 * double(lower.width.y) - lowest;
}

// The turn from one box to the other, within [-pi, pi].
double Turn(const Body& from, const Body& to) {
    return std::remainder(double(to.rotation) - double(from.rotation), 2 * kPi);
}

bool Within(double v, double low, double high) { return v >= low && v <= high; }

// The resting box on its ground, or the upper on the lower of a stack: the
// upper's lowest point 0-5% of the size into the lower's top face, tilted
// within `tilt`, and its outline over the face (resting) or its centre over
// the face's middle half (a stack, where the upper may be the wider).
bool RestsOn(const Body& lower, const Body& upper, double tilt, double size, bool wholly) {
    const double slack = 1e-5;
    const double tilted = std::remainder(Turn(lower, upper), kPi / 2);
    bool over = wholly || std::fabs(Local(lower, {upper.position.x, upper.position.y}).x) <=
                              0.25 * std::min(lower.width.x, upper.width.x) + slack;
    if (wholly)
        for (const DPoint c : BoxCorners(upper)) over = over && std::fabs(Local(lower, c).x) <= 0.5 * lower.width.x;
    return over && Within(tilted, -tilt - 1e-6, tilt + 1e-6) &&
           Within(BelowTopFace(lower, upper), -slack, 0.05 * size + slack);
}

// Each family's property; "" when the pair has it, else what it lacks.
using Check = std::function<std::string(const std::array<Body, 2>&)>;

std::string CheckRandom(const std::array<Body, 2>& p) {
    for (const Body& b : p)
        if (!Within(b.width.x, 0.2f, 2.0f) || !Within(b.width.y, 0.2f, 2.0f)) return "a side outside 0.2-2";
    if (std::fabs(p[0].position.x - p[1].position.x) > 2.00001f || std::fabs(p[0].position.y - p[1].position.y) > 2.00001f)
        return "centres more than 2 apart on an axis";
    return "";
}

std::string CheckResting(const std::array<Body, 2>& p) {
    const bool aIsGround = p[0].width.x >= 10;
    const Body& ground = p[aIsGround ? 0 : 1];
    const Body& box = p[aIsGround ? 1 : 0];
    if (!Within(ground.width.x, 10, 40) || !Within(ground.width.y, 0.5f, 2)) return "no wide flat ground";
    if (!RestsOn(ground, box, 0.1, std::min(box.width.x, box.width.y), true)) return "the box does not rest on the ground";
    return "";
}

std::string CheckStacked(const std::array<Body, 2>& p) {
    for (int i = 0; i < 2; ++i) {
        const Body& lower = p[std::size_t(i)];
        const Body& upper = p[std::size_t(1 - i)];
        const double rx = double(upper.width.x) / lower.width.x, ry = double(upper.width.y) / lower.width.y;
        if (Within(rx, 0.8 - 1e-6, 1.25 + 1e-6) && Within(ry, 0.8 - 1e-6, 1.25 + 1e-6) &&
            RestsOn(lower, upper, 0.05, Size(p), false))
            return "";
    }
    return "neither box rests on the other, or their sizes differ";
}

std::string CheckNearParallel(const std::array<Body, 2>& p) {
    if (!Within(std::remainder(Turn(p[0], p[1]), kPi / 2), -1e-3 - 1e-6, 1e-3 + 1e-6)) return "not near parallel";
    // Side by side: the centres no further apart than the half diagonals and the gap allowed.
    const double reach = std::hypot(p[0].width.x, p[0].width.y) / 2 + std::hypot(p[1].width.x, p[1].width.y) / 2;
    if (std::hypot(p[1].position.x - p[0].position.x, p[1].position.y - p[0].position.y) > reach + 0.05 * Size(p))
        return "not side by side";
    return "";
}

std::string CheckCorner(const std::array<Body, 2>& p) {
    std::vector<double> depths;
    for (int i = 0; i < 2; ++i)
        for (const DPoint c : BoxCorners(p[std::size_t(i)])) depths.push_back(DepthInto(p[std::size_t(1 - i)], c));
    std::sort(depths.rbegin(), depths.rend());
    if (!Within(depths[0], -1e-5, 0.05 * Size(p) + 1e-5)) return "the deepest corner is not 0-5% in";
    if (depths[1] >= 0) return "a second corner is in";
    const double turned = std::fabs(std::remainder(Turn(p[0], p[1]), kPi / 2));
    if (turned < 0.3 - 1e-6) return "turned less than 0.3 rad from the face";
    return "";
}

std::string CheckExactAngles(const std::array<Body, 2>& p) {
    const float allowed[] = {0.0f, ToSingle(kPi / 2), ToSingle(-kPi / 2), ToSingle(kPi / 4), ToSingle(-kPi / 4),
                             ToSingle(kPi)};
    for (const Body& b : p)
        if (std::find(std::begin(allowed), std::end(allowed), b.rotation) == std::end(allowed))
            return "an angle not in the set";
    return "";
}

std::string CheckTouching(const std::array<Body, 2>& p) {
    if (p[0].rotation != 0 || p[1].rotation != 0) return "turned";
    // In double from the singles, exactly.
    const double gapX = std::fabs(double(p[1].position.x) - p[0].position.x) - (double(p[0].width.x) + p[1].width.x) / 2;
    const double gapY = std::fabs(double(p[1].position.y) - p[0].position.y) - (double(p[0].width.y) + p[1].width.y) / 2;
    if (!((gapX == 0 && gapY <= 0) || (gapY == 0 && gapX <= 0))) return "not exactly touching";
    return "";
}

std::string CheckSmallLarge(const std::array<Body, 2>& p) {
    const bool aIsLarge = std::min(p[0].width.x, p[0].width.y) > std::min(p[1].width.x, p[1].width.y);
    const Body& large = p[aIsLarge ? 0 : 1];
    const Body& small = p[aIsLarge ? 1 : 0];
    const double ratio = std::min(double(large.width.x), double(large.width.y)) /
                         std::max(double(small.width.x), double(small.width.y));
    if (!Within(ratio, 10 * (1 - 1e-6), 1000 * (1 + 1e-6))) return "size ratio outside 10-1000";
    // Across the large box's outline: its centre within 1.5 half diagonals of it.
    const double halfDiagonal = std::hypot(small.width.x, small.width.y) / 2;
    if (std::fabs(DepthInto(large, {small.position.x, small.position.y})) > 1.5 * halfDiagonal * (1 + 1e-4) + 1e-5)
        return "not across the outline";
    return "";
}

std::string CheckFar(const std::array<Body, 2>& p) {
    for (const Body& b : p) {
        if (b.width.x != 1 || b.width.y != 1) return "not a unit box";
        if (!Within(std::hypot(double(b.position.x), double(b.position.y)), 1e3 - 2.2, 1e5 + 2.2))
            return "not 1e3-1e5 from the origin";
    }
    if (std::fabs(p[0].position.x - p[1].position.x) > 1.51f || std::fabs(p[0].position.y - p[1].position.y) > 1.51f)
        return "not within 1.5 of each other";
    return "";
}

struct FamilyCase {
    LabFamily family;
    Check check;
};

const FamilyCase kChecks[] = {
    {LabFamily::Random, CheckRandom},           {LabFamily::Resting, CheckResting},
    {LabFamily::Stacked, CheckStacked},         {LabFamily::NearParallel, CheckNearParallel},
    {LabFamily::Corner, CheckCorner},           {LabFamily::ExactAngles, CheckExactAngles},
    {LabFamily::Touching, CheckTouching},       {LabFamily::SmallLarge, CheckSmallLarge},
    {LabFamily::Far, CheckFar},
};

TEST(LabFamilies, EveryPairHasItsFamilysProperty) {
    ASSERT_EQ(std::size(kChecks), kLabFamilies.size());
    for (const FamilyCase& c : kChecks) {
        int failures = 0;
        for (std::uint64_t i = 0; i < kPairs; ++i) {
            const auto pair = LabFamilyPair(c.family, 7, i);
            const std::string why = c.check(pair);
            if (!why.empty()) {
                ADD_FAILURE() << LabFamilyName(c.family) << " #" << i << ": " << why << "\n  "
                              << FormatCasePair(pair[0], pair[1]);
                if (++failures == 3) break;
            }
        }
    }
}

// Exactly touching for the core too: in its own arithmetic the largest face
// separation is exactly 0, no gap and no overlap.
TEST(LabFamilies, TouchingPairsTouchInTheCoresArithmetic) {
    for (std::uint64_t i = 0; i < kPairs; ++i) {
        const auto pair = LabFamilyPair(LabFamily::Touching, 7, i);
        std::array<Contact, 2> contacts{};
        CollideTrace t;
        CollideBoxesReference(contacts, pair[0], pair[1], t);
        ASSERT_EQ(std::max({t.faceA.x, t.faceA.y, t.faceB.x, t.faceB.y}), 0.0f) << FormatCasePair(pair[0], pair[1]);
    }
}

// The families that put one box on or into the other never leave them apart
// (beyond what rounding to singles does), by the referee's exact distance.
TEST(LabFamilies, RestingStackedCornerAndTouchingPairsAreNeverApart) {
    if (!RefereeAvailable()) GTEST_SKIP() << "built without GEOS";
    for (const LabFamily f : {LabFamily::Resting, LabFamily::Stacked, LabFamily::Corner, LabFamily::Touching}) {
        int failures = 0;
        for (std::uint64_t i = 0; i < kPairs; ++i) {
            const auto pair = LabFamilyPair(f, 8, i);
            const RefereeVerdict v = JudgePair(pair);
            ASSERT_TRUE(v.judged) << v.skipped;
            if (v.distance > 1e-5 * v.size) {
                ADD_FAILURE() << LabFamilyName(f) << " #" << i << " apart by " << v.distance << "\n  "
                              << FormatCasePair(pair[0], pair[1]);
                if (++failures == 3) break;
            }
        }
    }
}

// The checks above have teeth: each family's property (but random's) fails
// on nearly every random pair.
TEST(LabFamilies, TheChecksRejectRandomPairs) {
    for (const FamilyCase& c : kChecks) {
        if (c.family == LabFamily::Random) continue;
        int passed = 0;
        for (std::uint64_t i = 0; i < 1000; ++i) passed += c.check(LabFamilyPair(LabFamily::Random, 7, i)).empty();
        EXPECT_LT(passed, 50) << LabFamilyName(c.family);
    }
}

// Only the three fields the generators read are set, as a case line reads a pair.
TEST(LabFamilies, PairsAreBoxesAsCaseLinesHoldThem) {
    for (const LabFamily f : kLabFamilies)
        for (std::uint64_t i = 0; i < 200; ++i) {
            const auto pair = LabFamilyPair(f, 3, i);
            const std::optional<CaseLine> read = ParseCaseLine(FormatCasePair(pair[0], pair[1]));
            ASSERT_TRUE(read) << LabFamilyName(f) << " #" << i;
            EXPECT_TRUE(SameBytes(pair, {read->a, read->b})) << FormatCasePair(pair[0], pair[1]);
            for (const Body& b : pair) EXPECT_TRUE(b.width.x > 0 && b.width.y > 0);
        }
}

TEST(LabFamilies, APairDependsOnFamilySeedAndIndexAlone) {
    for (const LabFamily f : kLabFamilies) {
        // In any order, any number of times: the same pairs.
        std::vector<std::array<Body, 2>> forward;
        for (std::uint64_t i = 0; i < 300; ++i) forward.push_back(LabFamilyPair(f, 11, i));
        for (std::uint64_t i = 300; i-- > 0;)
            ASSERT_TRUE(SameBytes(LabFamilyPair(f, 11, i), forward[i])) << LabFamilyName(f) << " #" << i;
        // Another seed, another population; no pair repeated within one.
        int same = 0;
        for (std::uint64_t i = 0; i < 300; ++i) same += SameBytes(LabFamilyPair(f, 12, i), forward[i]);
        EXPECT_EQ(same, 0) << LabFamilyName(f);
        std::set<std::string> lines;
        for (const auto& p : forward) lines.insert(FormatCasePair(p[0], p[1]));
        EXPECT_EQ(lines.size(), forward.size()) << LabFamilyName(f);
    }
    // The families draw apart even on one seed and index.
    EXPECT_FALSE(SameBytes(LabFamilyPair(LabFamily::Random, 1, 0), LabFamilyPair(LabFamily::ExactAngles, 1, 0)));
}

// Not one pose repeated: which box is A, and the pose as a whole, are drawn.
TEST(LabFamilies, WhichBoxIsAAndThePoseVary) {
    struct Swap {
        LabFamily family;
        std::function<bool(const std::array<Body, 2>&)> aIsTheFirstBuilt;
    };
    const Swap swaps[] = {
        {LabFamily::Resting, [](const auto& p) { return p[0].width.x >= 10; }},
        {LabFamily::SmallLarge,
         [](const auto& p) { return std::min(p[0].width.x, p[0].width.y) > std::min(p[1].width.x, p[1].width.y); }},
        {LabFamily::Stacked, [](const auto& p) { return BelowTopFace(p[0], p[1]) < 0.1 * Size(p); }},
    };
    for (const Swap& s : swaps) {
        int first = 0;
        std::array<int, 4> quadrants{};
        for (std::uint64_t i = 0; i < kPairs; ++i) {
            const auto p = LabFamilyPair(s.family, 5, i);
            first += s.aIsTheFirstBuilt(p);
            ++quadrants[std::size_t(std::clamp(int(std::floor((p[0].rotation + kPi) / (kPi / 2))), 0, 3))];
        }
        EXPECT_GT(first, kPairs * 4 / 10) << LabFamilyName(s.family);
        EXPECT_LT(first, kPairs * 6 / 10) << LabFamilyName(s.family);
        for (const int q : quadrants) EXPECT_GT(q, kPairs / 8) << LabFamilyName(s.family);
    }
}

TEST(LabFamilies, NamesAndDescriptions) {
    std::set<std::string> names;
    for (const LabFamily f : kLabFamilies) {
        names.insert(LabFamilyName(f));
        EXPECT_EQ(LabFamilyFromName(LabFamilyName(f)), f);
        const std::string description = LabFamilyDescription(f);
        EXPECT_FALSE(description.empty()) << LabFamilyName(f);
        EXPECT_EQ(description.find('\n'), std::string::npos) << LabFamilyName(f);
    }
    EXPECT_EQ(names, (std::set<std::string>{"random", "resting", "stacked", "near-parallel", "corner", "exact-angles",
                                            "touching", "small-large", "far"}));
    for (const char* bad : {"", "Random", "near_parallel", "far ", "all"}) EXPECT_FALSE(LabFamilyFromName(bad)) << bad;
}

}  // namespace
}  // namespace boxbed
