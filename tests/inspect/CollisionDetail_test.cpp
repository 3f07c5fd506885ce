// The inspector's recomputation of CollideBoxes' choices must agree with the
// generator itself, or the picture would show a story the core didn't tell.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include <boxbed/inspect/CollisionDetail.hpp>
#include <boxbed/inspect/InspectState.hpp>

using namespace boxbed;

namespace {

Body Box(float x, float y, float angle, float w, float h) { return InspectBox(Vec2{x, y}, angle, Vec2{w, h}, 1.0f); }

bool SameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// Compares field by field: the contact's reserved words are not written by
// either side and stay as zero-filled.
void ExpectSameContacts(const Body& a, const Body& b) {
    std::array<Contact, 2> core{};
    const std::int32_t n = CollideBoxes(core, a, b);
    const CollisionDetail d = CollideBoxesDetail(a, b);
    ASSERT_EQ(d.count, n);
    for (std::int32_t i = 0; i < n; ++i) {
        const Contact& c = core[std::size_t(i)];
        const Contact& e = d.contacts[std::size_t(i)];
        EXPECT_TRUE(SameBits(&c.position, &e.position, sizeof(Vec2))) << "contact " << i << " position";
        EXPECT_TRUE(SameBits(&c.normal, &e.normal, sizeof(Vec2))) << "contact " << i << " normal";
        EXPECT_TRUE(SameBits(&c.tangent, &e.tangent, sizeof(Vec2))) << "contact " << i << " tangent";
        EXPECT_TRUE(SameBits(&c.separation, &e.separation, sizeof(float))) << "contact " << i << " separation";
        EXPECT_TRUE(SameBits(&c.feature, &e.feature, sizeof(ContactFeature))) << "contact " << i << " feature";
    }
}

TEST(CollisionDetail, AgreesWithCollideBoxesOnManyPairs) {
    std::mt19937 rng(20240607);
    std::uniform_real_distribution<float> pos(-120, 120), size(1, 160), angle(-7, 7);
    std::uniform_int_distribution<int> kind(0, 3);
    std::array<int, 5> axes{};
    int touching = 0;
    constexpr int kPairs = 20000;
    for (int k = 0; k < kPairs; ++k) {
        Body a = Box(pos(rng), pos(rng), angle(rng), size(rng), size(rng));
        Body b = Box(pos(rng), pos(rng), angle(rng), size(rng), size(rng));
        switch (kind(rng)) {
            case 0: b.rotation = a.rotation; break;  // parallel faces: ties and the bias
            case 1: b.position = a.position; break;  // coincident centres
            case 2: b.width = a.width; b.rotation = ToSingle(a.rotation + 1.5707964f); break;
            default: break;
        }
        SCOPED_TRACE(testing::Message() << "pair " << k);
        ExpectSameContacts(a, b);
        const CollisionDetail d = CollideBoxesDetail(a, b);
        if (!d.separated) ++axes[std::size_t(d.axis)];
        if (d.count > 0) ++touching;
        if (HasFailure()) return;
    }
    // The sample reached every reference axis and plenty of contacts.
    for (std::int32_t axis = FaceAX; axis <= FaceBY; ++axis) EXPECT_GT(axes[std::size_t(axis)], 500) << AxisName(axis);
    EXPECT_GT(touching, kPairs / 4);
}

TEST(CollisionDetail, SquaresSideBySideUseAsFaceAndClipBsEdge) {
    const CollisionDetail d = CollideBoxesDetail(Box(0, 0, 0, 2, 2), Box(1.5f, 0, 0, 2, 2));
    ASSERT_FALSE(d.separated);
    EXPECT_EQ(d.axis, FaceAX);
    EXPECT_EQ(d.referenceBox, 0);
    EXPECT_EQ(d.normal.x, 1.0f);
    EXPECT_EQ(d.normal.y, 0.0f);
    EXPECT_EQ(d.front, 1.0f);
    EXPECT_EQ(d.negSide, 1.0f);
    EXPECT_EQ(d.posSide, 1.0f);
    EXPECT_EQ(d.negEdge, 3);
    EXPECT_EQ(d.posEdge, 1);
    // The face is A's +x side, from its -y corner to its +y corner.
    EXPECT_EQ(d.faceStart.x, 1.0f);
    EXPECT_EQ(d.faceStart.y, -1.0f);
    EXPECT_EQ(d.faceEnd.x, 1.0f);
    EXPECT_EQ(d.faceEnd.y, 1.0f);
    // B's -x side is incident: (0.5, 1) edges 1, 2 and (0.5, -1) edges 2, 3.
    EXPECT_EQ(d.incident[0].v.x, 0.5f);
    EXPECT_EQ(d.incident[0].v.y, 1.0f);
    EXPECT_EQ(d.incident[0].feature.inEdgeB, 1);
    EXPECT_EQ(d.incident[1].v.y, -1.0f);
    EXPECT_EQ(d.incident[1].feature.outEdgeB, 3);
    EXPECT_EQ(d.clip1Count, 2);
    EXPECT_EQ(d.clip2Count, 2);
    ASSERT_EQ(d.count, 2);
    EXPECT_EQ(d.contacts[0].separation, -0.5f);
    EXPECT_EQ(d.contacts[0].position.x, 1.0f);
    EXPECT_EQ(AxisName(d.axis), std::string("FaceAX"));
}

TEST(CollisionDetail, BsFaceTakesOverAndTheFeaturesAreFlipped) {
    // B turned and pushed into A's corner: B's face is the better reference.
    const Body a = Box(0, 0, 0.7f, 40, 40);
    const Body b = Box(45, 0, 0, 40, 40);
    const CollisionDetail d = CollideBoxesDetail(a, b);
    ASSERT_FALSE(d.separated);
    EXPECT_TRUE(d.axis == FaceBX || d.axis == FaceBY) << AxisName(d.axis);
    EXPECT_EQ(d.referenceBox, 1);
    // The front normal leaves B towards A, the contact normal points to B.
    EXPECT_EQ(d.frontNormal.x, -d.normal.x);
    EXPECT_EQ(d.frontNormal.y, -d.normal.y);
    ASSERT_GT(d.count, 0);
    // A's corner is incident: its edge numbers end up in the A fields.
    const ContactFeature& f = d.contacts[0].feature;
    EXPECT_NE(f.inEdgeA + f.outEdgeA, 0);
    ExpectSameContacts(a, b);
}

TEST(CollisionDetail, SeparatedPairsSayWhyAndStopThere) {
    const CollisionDetail d = CollideBoxesDetail(Box(0, 0, 0, 2, 2), Box(3, 0, 0, 2, 2));
    EXPECT_TRUE(d.separated);
    EXPECT_EQ(d.faceAx, 1.0f);
    EXPECT_EQ(d.axis, 0);
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(AxisName(d.axis), std::string("none"));
}

TEST(CollisionDetail, TheTestBedsPairChoosesAsYAxis) {
    Body a = Box(0, 0, 45, 50, 50);
    const Body b{};  // all zero, as body 1 of the frame loop
    const CollisionDetail d = CollideBoxesDetail(a, b);
    EXPECT_EQ(d.axis, FaceAY);
    EXPECT_EQ(d.count, 2);
    ExpectSameContacts(a, b);
}

}  // namespace
