// The one wrapper of Chipmunk2D: what it refuses, and its kept shapes (set,
// posed again, collided in twos, by index and set anew for each pair)
// finding the touching pairs its one-off answer finds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <boxbed/lab/PeerContacts.hpp>

#include "PairSamples.hpp"

using namespace boxbed;

namespace {

TEST(PeerContacts, RefusesWhatChipmunkCannotTake) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        Body box;
        bool refused;
    } cases[] = {
        {SampleBox({1, 2}, 0.5f, {2, 3}), false},
        {SampleBox({1, 2}, 0.5f, {-2, 3}), false},  // the same box to the core
        {SampleBox({1, 2}, 0.5f, {1e-30f, 3}), false},
        {SampleBox({nan, 2}, 0.5f, {2, 3}), true},
        {SampleBox({1, 2}, inf, {2, 3}), true},
        {SampleBox({1, 2}, 0.5f, {2, 1e13f}), true},
        {SampleBox({-1e13f, 2}, 0.5f, {2, 3}), true},
        {SampleBox({1, 2}, 0.5f, {0, 3}), true},
        {SampleBox({1, 2}, 0.5f, {2, -0.0f}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeerRefusal(c.box) != nullptr, c.refused) << DescribePair(c.box, c.box);
}

// Pairs with a clear answer: touching by a margin, or apart by one.
const std::vector<BoxPair>& ClearPairs() {
    static const std::vector<BoxPair> pairs = {
        {SampleBox({0, 0}, 0, {2, 2}), SampleBox({1.5f, 0}, 0, {2, 2})},        // side by side, 0.5 deep
        {SampleBox({0, 0}, 0, {2, 2}), SampleBox({2.5f, 0}, 0, {2, 2})},        // apart by 0.5
        {SampleBox({0, 0}, 0, {2, 2}), SampleBox({1.9f, 0}, 0.785398f, {2, 2})},  // a corner in, 0.5 deep
        {SampleBox({0, 0}, 0, {2, 2}), SampleBox({2.6f, 0}, 0.785398f, {2, 2})},  // a corner short by 0.2
        {SampleBox({0, 0}, 0, {4, 4}), SampleBox({0.2f, 0.1f}, 1.0f, {1, 1})},    // B inside A
        {SampleBox({3, 3}, 0.3f, {-2, 1}), SampleBox({4.2f, 3}, 0.3f, {2, 1})},   // a negative size, touching
        {SampleBox({3, 3}, 0, {-2, 1}), SampleBox({5.5f, 3}, 0, {2, 1})},        // a negative size, apart by 0.5
        {SampleBox({0, 0}, 0, {1, 8}), SampleBox({0, 3}, 1.5707964f, {1, 8})},   // a cross
        {SampleBox({0, 0}, 0, {1, 8}), SampleBox({3, 6}, 1.5707964f, {1, 4})},   // long thin boxes, apart
    };
    return pairs;
}

std::vector<bool> OneOffTouching() {
    std::vector<bool> touching;
    for (const BoxPair& p : ClearPairs()) {
        const auto peer = ComputePeerContacts({p.a, p.b});
        EXPECT_TRUE(peer) << DescribePair(p.a, p.b);
        touching.push_back(peer && peer->count > 0);
    }
    return touching;
}

std::int32_t Count(const std::vector<bool>& touching) {
    std::int32_t n = 0;
    for (bool t : touching) n += t;
    return n;
}

TEST(PeerContacts, KeptShapesFindTheTouchingPairsTheOneOffAnswerFinds) {
    if (!PeerAvailable()) GTEST_SKIP() << "built without Chipmunk2D";
    const std::vector<bool> touching = OneOffTouching();
    ASSERT_EQ(Count(touching), 5) << "the table's own answer";
    const std::size_t n = ClearPairs().size();

    // In twos: shape 2i is A, 2i + 1 is B.
    PeerShapes twos(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        PeerSetShape(twos, 2 * i, ClearPairs()[i].a);
        PeerSetShape(twos, 2 * i + 1, ClearPairs()[i].b);
    }
    EXPECT_EQ(PeerTouchingInTwos(twos, n), Count(touching));
    EXPECT_EQ(PeerTouchingInTwos(twos, n + 5), Count(touching)) << "no more pairs than shapes";
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(PeerTouchingInTwos(twos, i + 1) - PeerTouchingInTwos(twos, i), std::int32_t(touching[i]))
            << "pair " << i << ": " << DescribePair(ClearPairs()[i].a, ClearPairs()[i].b);

    // Set anew for each pair in two shapes.
    PeerShapes two(2);
    std::vector<Body> a, b;
    for (const BoxPair& p : ClearPairs()) {
        a.push_back(p.a);
        b.push_back(p.b);
    }
    EXPECT_EQ(PeerTouchingSetEach(two, a, b), Count(touching));
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(PeerTouchingSetEach(two, std::span(a).subspan(i, 1), std::span(b).subspan(i, 1)),
                  std::int32_t(touching[i]))
            << "pair " << i;
}

TEST(PeerContacts, PosedShapesKeepTheirSizesAndTakeTheNewPose) {
    if (!PeerAvailable()) GTEST_SKIP() << "built without Chipmunk2D";
    const std::vector<bool> touching = OneOffTouching();
    const std::size_t n = ClearPairs().size();
    // Every shape set with its size far from where it will be, then posed
    // where the pairs are: a step's update.
    std::vector<Body> bodies;
    std::vector<BodyPair> pairs;
    for (const BoxPair& p : ClearPairs()) {
        pairs.push_back({std::int32_t(bodies.size()), std::int32_t(bodies.size() + 1)});
        bodies.push_back(p.a);
        bodies.push_back(p.b);
    }
    PeerShapes shapes(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        Body away = bodies[i];
        away.position = {float(100 * i), -50};
        away.rotation += 0.7f;
        PeerSetShape(shapes, i, away);
    }
    EXPECT_EQ(PeerTouchingPairs(shapes, pairs), 0) << "set apart, nothing touches";
    PeerPoseShapes(shapes, bodies);
    EXPECT_EQ(PeerTouchingPairs(shapes, pairs), Count(touching));
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(PeerTouchingPairs(shapes, std::span(pairs).subspan(i, 1)), std::int32_t(touching[i])) << "pair " << i;
    // The same pairs the other way round, and by indices in any order.
    std::vector<BodyPair> swapped;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) swapped.push_back({it->b, it->a});
    EXPECT_EQ(PeerTouchingPairs(shapes, swapped), Count(touching));
}

TEST(PeerContacts, KeptShapesMoveWhole) {
    if (!PeerAvailable()) GTEST_SKIP() << "built without Chipmunk2D";
    PeerShapes first(2);
    PeerSetShape(first, 0, ClearPairs()[0].a);
    PeerSetShape(first, 1, ClearPairs()[0].b);
    PeerShapes second(std::move(first));
    EXPECT_TRUE(first.shapes.empty());
    EXPECT_EQ(first.body, nullptr);
    EXPECT_EQ(PeerTouchingInTwos(second, 1), 1);
    PeerShapes third(4);
    third = std::move(second);  // third's own four go with `second`
    EXPECT_EQ(third.shapes.size(), 2u);
    EXPECT_EQ(PeerTouchingInTwos(third, 1), 1);
}

}  // namespace
