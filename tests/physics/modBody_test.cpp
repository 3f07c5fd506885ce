/*
 * Checks BodyInit's defaults and how BodySet and BodySetMass turn a mass and the stored width into
 * inertia, mass per area and their reciprocals. A mass of 1000000 or more makes a body immovable:
 * both reciprocals are 0, and inertia and mass per area are pinned at 1000000. For a movable body,
 * each derived value is computed in double from the singles and rounded once to single with
 * ToSingle. BodySetMass reads the width only when called, so a later width change has no effect
 * until it is called again.
 */
#include <boxbed/physics/modBody.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace boxbed {
namespace {

// BodyInit on a zeroed body gives an immovable 1 by 1 box; the texture offset is random, so 200
// calls test that both coordinates stay in [0, 1024).
TEST(BodyInit, ImmovableUnitBoxWithRandomTextureOffset) {
    Body b{};
    BodyInit(b);
    EXPECT_EQ(b.position.x, 0);
    EXPECT_EQ(b.position.y, 0);
    EXPECT_EQ(b.rotation, 0);
    EXPECT_EQ(b.width.x, 1);
    EXPECT_EQ(b.width.y, 1);
    EXPECT_EQ(b.friction, 0.2f);
    EXPECT_EQ(b.mass, 1000000);
    EXPECT_EQ(b.invMass, 0);
    EXPECT_EQ(b.inertia, 1000000);
    EXPECT_EQ(b.invInertia, 0);
    EXPECT_EQ(b.massPerArea, 1000000);
    EXPECT_EQ(b.invMassPerArea, 0);
    for (auto w : b.reservedA) EXPECT_EQ(w, 0u);
    EXPECT_EQ(b.reservedB, 0u);
    for (int i = 0; i < 200; ++i) {
        BodyInit(b);
        ASSERT_GE(b.texOffset.x, 0);
        ASSERT_LT(b.texOffset.x, 1024);
        ASSERT_GE(b.texOffset.y, 0);
        ASSERT_LT(b.texOffset.y, 1024);
    }
}

// BodyInit sets only size, friction, mass and the texture offset: position, rotation and the
// reserved words keep their values.
TEST(BodyInit, LeavesPositionAngleAndReservedWordsAlone) {
    Body b{};
    b.position = {3, 4};
    b.rotation = 1.5f;
    b.reservedA[2] = 7;
    b.reservedB = 9;
    BodyInit(b);
    EXPECT_EQ(b.position.x, 3);
    EXPECT_EQ(b.rotation, 1.5f);
    EXPECT_EQ(b.reservedA[2], 7u);
    EXPECT_EQ(b.reservedB, 9u);
}

// A 50 by 50 box of mass 10: inertia is 10 * (2500 + 2500) / 12, about 4166.67, and mass per area
// is 10 / 2500 = 0.004.
TEST(BodySet, TheFrameLoopBox) {
    Body b{};
    BodyInit(b);
    BodySet(b, Vec2Make(50, 50), 10);
    EXPECT_EQ(b.width.x, 50);
    EXPECT_EQ(b.mass, 10);
    EXPECT_EQ(b.friction, 0.2f);
    EXPECT_EQ(b.invMass, 0.1f);
    EXPECT_EQ(b.inertia, ToSingle(10.0 * (2500 + 2500) / 12));
    EXPECT_EQ(b.invInertia, ToSingle(1.0 / double(b.inertia)));
    EXPECT_EQ(b.massPerArea, 0.004f);
    // The reciprocal of the single nearest 0.004 rounds to the single just below 250.
    EXPECT_EQ(b.invMassPerArea, std::nextafter(250.0f, 0.0f));
}

TEST(BodySetMass, ThresholdBetweenMovableAndImmovable) {
    struct Case {
        float mass;
        bool movable;
    } cases[] = {{1000000.0f, false}, {2e6f, false}, {999999.94f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mass);
        Body b{};
        BodySet(b, Vec2Make(2, 4), c.mass);
        if (c.movable) {
            EXPECT_EQ(b.invMass, ToSingle(1.0 / c.mass));
            // With a 2 by 4 box, width squared plus height squared is 4 + 16 = 20, so inertia is
            // mass * 20 / 12.
            EXPECT_EQ(b.inertia, ToSingle(double(c.mass) * 20 / 12));
        } else {
            EXPECT_EQ(b.invMass, 0);
            EXPECT_EQ(b.inertia, 1000000);
            EXPECT_EQ(b.invInertia, 0);
            EXPECT_EQ(b.massPerArea, 1000000);
            EXPECT_EQ(b.invMassPerArea, 0);
        }
    }
}

TEST(BodySetMass, EachPropertyIsEvaluatedInDoubleThenRounded) {
    // Sizes for which single arithmetic (rounding each product and sum on
    // the way) gives a different single.
    Body b{};
    // Widths in hex so the exact singles are known; the expected inertia, 7 * (x^2 + y^2) / 12
    // rounded once, differs in the last bit from the all-single result.
    b.width = {0x1.c0008p+2f, 0x1.80001p+2f};
    BodySetMass(b, 7);
    EXPECT_EQ(b.inertia, 0x1.8cab3cp+5f) << "single arithmetic gives 0x1.8cab3ap+5";
    // The mass per area, mass / (x * y), is checked the same way: the product of the widths must
    // not be rounded to single before the division.
    b.width = {0x1.8008p+2f, 0x1.bffp+2f};
    BodySetMass(b, 0x1.8001p+1f);
    EXPECT_EQ(b.massPerArea, 0x1.249768p-4f) << "single arithmetic gives 0x1.249766p-4";
}

TEST(BodySetMass, InertiaSumsTheSquaresInDouble) {
    // Rounding to single on the way (the sum of the squares, or the product
    // with the mass before the division) gives 0x1.0f5f46p+13.
    Body b{};
    b.width = {31.1472683f, 54.0803413f};
    BodySetMass(b, 26.7551479f);
    EXPECT_EQ(b.inertia, 0x1.0f5f44p+13f) << std::hexfloat << b.inertia;
}

// Setting width alone leaves inertia stale; the next BodySetMass call recomputes it from the 4 by
// 4 size: 4 * 32 / 12.
TEST(BodySetMass, WidthChangesTakeEffectOnlyOnTheNextCall) {
    Body b{};
    BodySet(b, Vec2Make(2, 2), 4);
    const float before = b.inertia;
    b.width = {4, 4};
    EXPECT_EQ(b.inertia, before);
    BodySetMass(b, 4);
    EXPECT_EQ(b.inertia, ToSingle(4.0 * 32 / 12));
}

// A zero mass gives 1/0, an infinite invMass, and a zero area gives an infinite mass per area
// whose reciprocal is 0; the test expects these values, not a trap.
TEST(BodySetMass, DegenerateMovableInputsDoNotTrap) {
    Body zeroMass{};
    BodySet(zeroMass, Vec2Make(1, 1), 0);
    EXPECT_TRUE(std::isinf(zeroMass.invMass));
    Body zeroWidth{};
    BodySet(zeroWidth, Vec2Make(0, 0), 5);
    EXPECT_TRUE(std::isinf(zeroWidth.massPerArea));
    EXPECT_EQ(zeroWidth.invMassPerArea, 0);
}

}  // namespace
}  // namespace boxbed
