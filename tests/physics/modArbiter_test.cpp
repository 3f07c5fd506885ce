/*
 * Checks that ArbiterInit puts the heavier of two bodies in body1 and the other in body2, and that
 * on equal masses the second argument goes first. It also checks that the arbiter holds its own
 * copies, which later changes to the caller's bodies do not reach, and that the contacts and
 * reserved word keep what they held. Same compares whole bodies byte for byte, so a body counts as
 * placed only if every field matches.
 */
#include <boxbed/physics/modArbiter.hpp>

#include <gtest/gtest.h>

#include <cstring>

namespace boxbed {
namespace {

// Goes through BodySet so the mass-derived fields are filled in as in real use; the x position
// tells the two bodies apart.
Body WithMass(float mass, float x) {
    Body b{};
    BodySet(b, Vec2Make(1, 1), mass);
    b.position = {x, 0};
    return b;
}

// Byte-for-byte, so a mismatch in any field, reserved words included, makes two bodies differ.
bool Same(const Body& a, const Body& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ArbiterInit, HeavierBodyFirstAndTiesTakeTheSecond) {
    struct Case {
        float m1, m2;
        bool firstIsB1;
    } cases[] = {{1000000, 10, true}, {10, 1000000, false}, {5, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m1 << " vs " << c.m2);
        const Body b1 = WithMass(c.m1, 1), b2 = WithMass(c.m2, 2);
        Arbiter arb{};
        ArbiterInit(arb, b1, b2);
        EXPECT_TRUE(Same(arb.body1, c.firstIsB1 ? b1 : b2));
        EXPECT_TRUE(Same(arb.body2, c.firstIsB1 ? b2 : b1));
    }
}

TEST(ArbiterInit, StoresCopiesAndLeavesContactsAlone) {
    Body b1 = WithMass(1, 1), b2 = WithMass(2, 2);
    Arbiter arb{};
    arb.contacts[5].separation = -3;
    ArbiterInit(arb, b1, b2);
    b1.position.x = 99;
    // b1 (mass 1) is the lighter, so it went to body2; its x is still the 1 it had when passed.
    EXPECT_EQ(arb.body2.position.x, 1);
    EXPECT_EQ(arb.contacts[5].separation, -3);
    // Contact 0 and the reserved word still hold the zeros from Arbiter{}.
    EXPECT_EQ(arb.contacts[0].separation, 0);
    EXPECT_EQ(arb.reservedA, 0u);
    // Its own bodies as arguments, lighter first: the swap must not lose one.
    arb.body1 = WithMass(1, 1);
    arb.body2 = WithMass(2, 2);
    ArbiterInit(arb, arb.body1, arb.body2);
    EXPECT_EQ(arb.body1.mass, 2);
    EXPECT_EQ(arb.body2.mass, 1);
}

}  // namespace
}  // namespace boxbed
