// The step-by-step generator against the tuned one, bit for bit, and the
// stages it reports on pairs worked out by hand.
#include <boxbed/collision/CollideReference.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modBody.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

// A contact list filled with a byte pattern, so that every byte either
// generator writes (or leaves alone) can be compared.
struct Filled {
    std::array<Contact, 33> list;
    Filled() { std::memset(list.data(), 0xA5, sizeof list); }
};

bool SameBytes(const Filled& a, const Filled& b) { return std::memcmp(&a.list, &b.list, sizeof a.list) == 0; }

TEST(CollideReference, AgreesWithCollideBoxesBitForBit) {
    constexpr std::size_t kPairs = 60000;
    const std::vector<BoxPair> pairs = SamplePairs(kPairs, 20240607);
    // What the sample reached: every reference face, every place a run can
    // stop, and each contact count (so that the agreement means something).
    std::array<int, 5> axes{};
    std::array<int, 7> stops{};
    std::array<int, 3> counts{};
    int failures = 0;
    for (const BoxPair& p : pairs) {
        Filled tuned, reference;
        CollideTrace trace;
        const std::int32_t n = CollideBoxes(tuned.list, p.a, p.b);
        const std::int32_t r = CollideBoxesReference(reference.list, p.a, p.b, trace);
        // The face alone is the full run's face, separated pairs included.
        if (n != r || !SameBytes(tuned, reference) || trace.count != r || ReferenceFace(p.a, p.b) != trace.axis) {
            ADD_FAILURE() << DescribePair(p.a, p.b) << ": CollideBoxes gives " << n << ", the reference " << r;
            if (++failures == 5) return;
        }
        ++axes[std::size_t(trace.axis)];
        ++stops[std::size_t(trace.reached)];
        ++counts[std::size_t(r)];
    }
    for (std::int32_t axis = FaceAX; axis <= FaceBY; ++axis) EXPECT_GT(axes[std::size_t(axis)], 500) << axis;
    for (const auto stop : {CollideTrace::Separated, CollideTrace::FirstClip, CollideTrace::SecondClip,
                            CollideTrace::Contacts})
        EXPECT_GT(stops[std::size_t(stop)], 20) << stop;
    for (const int c : counts) EXPECT_GT(c, 100);
}

TEST(CollideReference, NearQuarterTurnsDecideOnTheLastBits) {
    // The sample's near odd quarter turns against the same pairs with B
    // turned to the single nearest an exact odd quarter turn from A: a good
    // share of them choose another reference face or another incident edge,
    // so the agreement tests see both sides of those ties. Every contact
    // count comes up too.
    constexpr double kQuarterTurn = 0.78539816339744830962;
    const std::vector<BoxPair> pairs = NearOddQuarterTurnPairs(4000, 31);
    int moved = 0, decided = 0;
    std::array<int, 3> counts{};
    for (const BoxPair& p : pairs) {
        // Within two ulps (of the larger angle) of an odd quarter turn.
        const double turn = double(p.b.rotation) - double(p.a.rotation);
        const double odd = std::round(turn / kQuarterTurn);
        ASSERT_EQ(std::fmod(std::fabs(odd), 2.0), 1.0) << DescribePair(p.a, p.b);
        const float larger = std::max(std::fabs(p.a.rotation), std::fabs(p.b.rotation));
        EXPECT_LE(std::fabs(turn - odd * kQuarterTurn), 2 * double(std::nextafter(larger, 1e9f) - larger))
            << DescribePair(p.a, p.b);
        Body rounded = p.b;
        rounded.rotation = ToSingle(double(p.a.rotation) + odd * kQuarterTurn);
        if (rounded.rotation == p.b.rotation) continue;
        ++moved;
        Filled near, exact;
        CollideTrace t, u;
        ++counts[std::size_t(CollideBoxesReference(near.list, p.a, p.b, t))];
        CollideBoxesReference(exact.list, p.a, rounded, u);
        if (t.axis != u.axis || (t.axis != 0 && (t.incident[0].feature.inEdgeB != u.incident[0].feature.inEdgeB ||
                                                 t.incident[1].feature.inEdgeB != u.incident[1].feature.inEdgeB)))
            ++decided;
    }
    EXPECT_GT(moved, 2000);
    EXPECT_GT(decided, 500);
    for (const int c : counts) EXPECT_GT(c, 100);
}

// A face separation counts as a gap only once rounded to single. Tiny boxes
// (subnormal sizes, where the products of the rotation leave bits far below
// the smallest single) put the largest separation's double just below and
// just above half the smallest single: the first rounds to 0, no gap, the
// second to the smallest single, a gap.
TEST(CollideReference, AGapThatRoundsToZeroIsNoGap) {
    struct Case {
        Body a, b;
        CollideTrace::Stage reached;
    };
    const Case cases[] = {
        // largest separation 0x1.ae7ebep-151 in double
        {SampleBox({0, 0}, 5.3952904f, {2.567e-42f, 1.878e-42f}),
         SampleBox({1.39e-42f, 1.048e-42f}, 0.60299516f, {1.463e-42f, 1.799e-42f}), CollideTrace::Contacts},
        // largest separation 0x1.6a549acp-150 in double (a generator that
        // missed the gap would go on to write contacts)
        {SampleBox({0, 0}, 0.8947075f, {1.917e-42f, 2.674e-42f}),
         SampleBox({1.401e-42f, 1.337e-42f}, 0.85281247f, {1.855e-42f, 1.597e-42f}), CollideTrace::Separated},
    };
    for (const Case& c : cases) {
        Filled tuned, reference;
        CollideTrace trace;
        const std::int32_t r = CollideBoxesReference(reference.list, c.a, c.b, trace);
        EXPECT_EQ(trace.reached, c.reached) << DescribePair(c.a, c.b);
        EXPECT_EQ(CollideBoxes(tuned.list, c.a, c.b), r) << DescribePair(c.a, c.b);
        EXPECT_TRUE(SameBytes(tuned, reference)) << DescribePair(c.a, c.b);
    }
}

// Both generators on a list too short for their contacts: in release builds
// each stops at the end of the list, the same way.
TEST(CollideReference, ShortListLikeCollideBoxes) {
    const Body a = SampleBox({0, 0}, 0, {2, 2});
    const Body b = SampleBox({1.5f, 0}, 0, {2, 2});
#ifdef NDEBUG
    Filled tuned, reference;
    CollideTrace trace;
    EXPECT_EQ(CollideBoxesReference(std::span<Contact>(reference.list.data(), 1), a, b, trace), 1);
    EXPECT_EQ(CollideBoxes(std::span<Contact>(tuned.list.data(), 1), a, b), 1);
    EXPECT_TRUE(SameBytes(tuned, reference));
#else
    CollideTrace trace;
    std::array<Contact, 1> one{};
    EXPECT_DEATH(CollideBoxesReference(one, a, b, trace), "too short");
#endif
}

TEST(CollideReference, StagesOfAFaceToFacePair) {
    // Both 2x2, unturned, B 1.5 to the right: A's x face, B's -x side incident.
    std::array<Contact, 2> contacts{};
    CollideTrace t;
    ASSERT_EQ(CollideBoxesReference(contacts, SampleBox({0, 0}, 0, {2, 2}), SampleBox({1.5f, 0}, 0, {2, 2}), t), 2);
    EXPECT_EQ(t.reached, CollideTrace::Contacts);
    EXPECT_EQ(t.faceA.x, -0.5f);
    EXPECT_EQ(t.faceA.y, -2.0f);
    EXPECT_EQ(t.faceB.x, -0.5f);
    EXPECT_EQ(t.faceB.y, -2.0f);
    // FaceAY's threshold: 1.02 x -0.5 + 0.01 x 1; then B's faces against A's x face.
    const FaceComparison want[3] = {{FaceAY, -2.0f, ToSingle(1.02 * -0.5 + 0.01), false},
                                    {FaceBX, -0.5f, ToSingle(1.02 * -0.5 + 0.01), false},
                                    {FaceBY, -2.0f, ToSingle(1.02 * -0.5 + 0.01), false}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.comparisons[i].candidate, want[i].candidate) << i;
        EXPECT_EQ(t.comparisons[i].separation, want[i].separation) << i;
        EXPECT_EQ(t.comparisons[i].threshold, want[i].threshold) << i;
        EXPECT_EQ(t.comparisons[i].won, want[i].won) << i;
    }
    EXPECT_EQ(t.axis, FaceAX);
    EXPECT_EQ(t.normal.x, 1.0f);
    EXPECT_EQ(t.normal.y, 0.0f);
    EXPECT_EQ(t.frontNormal.x, 1.0f);
    EXPECT_EQ(t.front, 1.0f);
    EXPECT_EQ(t.sideNormal.y, 1.0f);
    EXPECT_EQ(t.negSide, 1.0f);
    EXPECT_EQ(t.posSide, 1.0f);
    EXPECT_EQ(t.negEdge, 3);
    EXPECT_EQ(t.posEdge, 1);
    // B's -x side: (0.5, 1) with edges 1, 2 and (0.5, -1) with 2, 3.
    EXPECT_EQ(t.incident[0].v.x, 0.5f);
    EXPECT_EQ(t.incident[0].v.y, 1.0f);
    EXPECT_EQ(t.incident[0].feature.inEdgeB, 1);
    EXPECT_EQ(t.incident[0].feature.outEdgeB, 2);
    EXPECT_EQ(t.incident[1].v.y, -1.0f);
    EXPECT_EQ(t.incident[1].feature.outEdgeB, 3);
    EXPECT_EQ(t.firstClipCount, 2);
    EXPECT_EQ(t.secondClipCount, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(t.points[i].kept);
        EXPECT_EQ(t.points[i].separation, -0.5f);
        EXPECT_EQ(t.points[i].clipped.v.x, 0.5f);
        EXPECT_EQ(t.points[i].onFace.x, 1.0f);
        EXPECT_EQ(contacts[i].position.x, 1.0f);
    }
    EXPECT_EQ(t.count, 2);
}

TEST(CollideReference, BsFaceWinsAndTheFeaturesAreFlipped) {
    // A small turned box against a big one: B's x face, A's corner incident.
    std::array<Contact, 2> contacts{};
    CollideTrace t;
    ASSERT_EQ(CollideBoxesReference(contacts, SampleBox({0, 0}, 0.3f, {1, 1}), SampleBox({2.4f, 0}, 0, {4, 4}), t), 1);
    EXPECT_EQ(t.axis, FaceBX);
    EXPECT_TRUE(t.comparisons[1].won);
    EXPECT_FALSE(t.comparisons[2].won);
    // B's face looks towards A; the contacts' normal points from A to B.
    EXPECT_EQ(t.frontNormal.x, -1.0f);
    EXPECT_EQ(t.normal.x, 1.0f);
    // One of A's corners lies in front of B's face and is dropped.
    EXPECT_EQ(t.points[0].kept + t.points[1].kept, 1);
    // A's corner edges (3, 4) end up in the A fields.
    EXPECT_EQ(contacts[0].feature.inEdgeA, 3);
    EXPECT_EQ(contacts[0].feature.outEdgeA, 4);
    EXPECT_EQ(contacts[0].feature.inEdgeB, 0);
}

TEST(CollideReference, WhereARunStops) {
    std::array<Contact, 2> contacts{};
    CollideTrace t;
    // Apart along A's x axis: only the separations are known.
    EXPECT_EQ(CollideBoxesReference(contacts, SampleBox({0, 0}, 0, {2, 2}), SampleBox({3, 0}, 0, {2, 2}), t), 0);
    EXPECT_EQ(t.reached, CollideTrace::Separated);
    EXPECT_EQ(t.faceA.x, 1.0f);
    EXPECT_EQ(t.axis, 0);
    // A NaN position passes the separation tests (no comparison with NaN is
    // true); the incident edge is then NaN and the first clip keeps nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(CollideBoxesReference(contacts, SampleBox({0, 0}, 0, {2, 2}), SampleBox({nan, 0}, 0, {2, 2}), t), 0);
    EXPECT_EQ(t.reached, CollideTrace::FirstClip);
    EXPECT_EQ(t.firstClipCount, 0);
    EXPECT_EQ(t.secondClipCount, 0);
    // A NaN width: the side lines are sound, the face's offset is not, so
    // both points come through the clips and neither is kept.
    EXPECT_EQ(CollideBoxesReference(contacts, SampleBox({0, 0}, 0, {nan, 2}), SampleBox({1, 0}, 0, {2, 2}), t), 0);
    EXPECT_EQ(t.reached, CollideTrace::Contacts);
    EXPECT_EQ(t.secondClipCount, 2);
    EXPECT_FALSE(t.points[0].kept || t.points[1].kept);
}


// Under other rules the trace's thresholds are those rules' own. A is 2 x 3
// (half-extents 1, 1.5), B 4 x 0.5 (2, 0.25) turned by 0.2 beside A's x
// face: A's x face leads at about -0.51, every other face is far deeper, so
// each threshold is made from A's x face's separation.
TEST(CollideReference, ThresholdsUnderTheRulesGiven) {
    const Body a = SampleBox({0, 0}, 0, {2, 3});
    const Body b = SampleBox({2.5f, 0}, 0.2f, {4, 0.5f});
    std::array<Contact, 2> contacts{};
    CollideTrace first;
    CollideBoxesReference(contacts, a, b, first);
    ASSERT_NEAR(first.faceA.x, -0.51, 1e-3);
    const double s = first.faceA.x;
    const auto with = [s](double rel, double abs, double h) { return ToSingle(rel * s + abs * h); };
    struct Case {
        FaceChoiceRules rules;
        std::array<float, 3> thresholds;  // against FaceAY, FaceBX, FaceBY
    };
    const Case cases[] = {
        {{}, {with(1.02, 0.01, 1.5), with(1.02, 0.01, 2), with(1.02, 0.01, 0.25)}},
        {{1.02, 0.01, FaceScale::Larger}, {with(1.02, 0.01, 2), with(1.02, 0.01, 2), with(1.02, 0.01, 2)}},
        {{1.02, 0.01, FaceScale::Smaller}, {with(1.02, 0.01, 0.25), with(1.02, 0.01, 0.25), with(1.02, 0.01, 0.25)}},
        {{1.02, 0.01, FaceScale::None}, {with(1.02, 0, 0), with(1.02, 0, 0), with(1.02, 0, 0)}},
        {{1.0, 0, FaceScale::None}, {float(s), float(s), float(s)}},
        {{1.5, 0.1, FaceScale::Own}, {with(1.5, 0.1, 1.5), with(1.5, 0.1, 2), with(1.5, 0.1, 0.25)}},
    };
    for (const Case& c : cases) {
        CollideTrace t;
        CollideBoxesReference(contacts, a, b, t, c.rules);
        ASSERT_EQ(t.axis, FaceAX);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(t.comparisons[i].threshold, c.thresholds[i]) << i;
            EXPECT_FALSE(t.comparisons[i].won) << i;
        }
    }
}

// The rules decide the face. A is 2 x 2, B 1 x 4 turned by 0.003 beside A's
// x face: B's x face separates a little more (about -0.053) than A's (about
// -0.056), a margin of 0.003 that the core's bias (0.0011 + 0.005) does not
// give it, and that a plain comparison, or a smaller absolute term, does.
TEST(CollideReference, TheRulesChooseTheFace) {
    const Body a = SampleBox({0, 0}, 0, {2, 2});
    const Body b = SampleBox({1.45f, 0}, 0.003f, {1, 4});
    struct Case {
        FaceChoiceRules rules;
        std::int32_t axis;
    };
    const Case cases[] = {
        {{}, FaceAX},
        {{1.0, 0, FaceScale::None}, FaceBX},
        {{1.02, 0, FaceScale::None}, FaceBX},
        {{1.02, 0.001, FaceScale::Own}, FaceBX},
        {{1.0, 0.01, FaceScale::Smaller}, FaceAX},
        {{0.9, 0, FaceScale::None}, FaceAX},
    };
    for (const Case& c : cases) {
        std::array<Contact, 2> contacts{};
        CollideTrace t;
        ASSERT_GT(CollideBoxesReference(contacts, a, b, t, c.rules), 0);
        ASSERT_NEAR(t.faceA.x, -0.056, 5e-4);
        ASSERT_NEAR(t.faceB.x, -0.053, 5e-4);
        EXPECT_EQ(t.axis, c.axis) << c.rules.relative << "," << c.rules.absolute << "," << int(c.rules.scale);
        EXPECT_EQ(ReferenceFace(a, b, c.rules), c.axis);
    }
}

}  // namespace
}  // namespace boxbed
