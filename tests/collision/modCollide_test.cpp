#include <boxbed/collision/modCollide.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/physics/modArbiter.hpp>
#include <boxbed/physics/modBody.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

ContactFeature Feature(int ia, int oa, int ib, int ob, int extra = 0) {
    return ContactFeature{ia, oa, ib, ob, extra};
}

bool SameFeature(const ContactFeature& a, const ContactFeature& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A contact list pre-filled with a byte pattern, so that any write shows.
struct Sentinel {
    std::array<Contact, 33> list;
    Sentinel() { std::memset(list.data(), 0xA5, sizeof list); }
    bool Untouched(std::size_t from) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(list.data() + from);
        for (std::size_t i = 0; i < (list.size() - from) * sizeof(Contact); ++i)
            if (bytes[i] != 0xA5) return false;
        return true;
    }
};

// ---- feature bookkeeping ----

TEST(FeatureSwaps, FlipAndSwap) {
    ContactFeature f = Feature(1, 2, 3, 4, 7);
    FlipFeature(f);
    EXPECT_TRUE(SameFeature(f, Feature(3, 4, 1, 2, 7)));
    FlipFeature(f);
    EXPECT_TRUE(SameFeature(f, Feature(1, 2, 3, 4, 7)));

    std::int32_t a = 5, b = -6;
    SwapLong(a, b);
    EXPECT_EQ(a, -6);
    EXPECT_EQ(b, 5);
    SwapLong(a, a);
    EXPECT_EQ(a, -6);
    float x = 1.5f, y = -2.5f;
    SwapSingle(x, y);
    EXPECT_EQ(x, -2.5f);
    EXPECT_EQ(y, 1.5f);
}

// ---- incident edge ----

TEST(FindIncidentEdge, PicksTheEdgeFacingAgainstTheNormal) {
    struct Case {
        Vec2 normal;
        Vec2 v0, v1;
        ContactFeature f0, f1;
    } cases[] = {
        {{-1, 0}, {2, -1}, {2, 1}, Feature(9, 9, 3, 4, 9), Feature(9, 9, 4, 1, 9)},   // +x side
        {{1, 0}, {-2, 1}, {-2, -1}, Feature(9, 9, 1, 2, 9), Feature(9, 9, 2, 3, 9)},   // -x side
        {{0, -1}, {2, 1}, {-2, 1}, Feature(9, 9, 4, 1, 9), Feature(9, 9, 1, 2, 9)},    // +y side
        {{0, 1}, {-2, -1}, {2, -1}, Feature(9, 9, 2, 3, 9), Feature(9, 9, 3, 4, 9)},   // -y side
        {{-1, -1}, {2, 1}, {-2, 1}, Feature(9, 9, 4, 1, 9), Feature(9, 9, 1, 2, 9)},   // tie: y side
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "normal " << c.normal.x << "," << c.normal.y);
        std::array<ClipPoint, 3> out;
        for (auto& p : out) p = ClipPoint{Feature(9, 9, 9, 9, 9), {9, 9}};
        FindIncidentEdge(out, {2, 1}, {0, 0}, Mat2Identity(), c.normal);
        EXPECT_EQ(out[0].v.x, c.v0.x);
        EXPECT_EQ(out[0].v.y, c.v0.y);
        EXPECT_EQ(out[1].v.x, c.v1.x);
        EXPECT_EQ(out[1].v.y, c.v1.y);
        EXPECT_TRUE(SameFeature(out[0].feature, c.f0));
        EXPECT_TRUE(SameFeature(out[1].feature, c.f1));
        EXPECT_EQ(out[2].v.x, 9);  // third entry untouched
    }
}

TEST(FindIncidentEdge, TurnsAndMovesIntoTheWorld) {
    // Box turned a quarter: its local +x side now faces world +y.
    const Mat2 rot = Mat2FromAngle(1.5707964f);
    std::array<ClipPoint, 2> out{};
    FindIncidentEdge(out, {2, 1}, {10, 20}, rot, {0, -1});
    EXPECT_EQ(out[0].feature.inEdgeB, 3);
    EXPECT_EQ(out[0].feature.outEdgeB, 4);
    EXPECT_NEAR(out[0].v.x, 11, 1e-5);  // local (2, -1) turned to (1, 2)
    EXPECT_NEAR(out[0].v.y, 22, 1e-5);
    EXPECT_NEAR(out[1].v.x, 9, 1e-5);   // local (2, 1) turned to (-1, 2)
    EXPECT_NEAR(out[1].v.y, 22, 1e-5);
}

// An input may be a point of the output list itself: the routine must read
// every input before it writes.
TEST(FindIncidentEdge, InputsMayBeTheListsOwnPoints) {
    const Mat2 rot = Mat2FromAngle(0.3f);
    const Vec2 h{1, 2}, pos{5, 6}, normal{1, 0};
    std::array<ClipPoint, 2> want{};
    FindIncidentEdge(want, h, pos, rot, normal);
    EXPECT_NEAR(want[1].v.x, 4.636, 1e-3);
    EXPECT_NEAR(want[1].v.y, 3.794, 1e-3);
    enum Input { Half, Position, Normal };
    for (const Input input : {Half, Position, Normal}) {
        for (const std::size_t slot : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "input " << input << " in entry " << slot);
            std::array<ClipPoint, 2> c{};
            Vec2& shared = c[slot].v;
            shared = input == Half ? h : input == Position ? pos : normal;
            FindIncidentEdge(c, input == Half ? shared : h, input == Position ? shared : pos, rot,
                             input == Normal ? shared : normal);
            EXPECT_EQ(std::memcmp(&c, &want, sizeof c), 0)
                << "got (" << c[0].v.x << ", " << c[0].v.y << ") (" << c[1].v.x << ", " << c[1].v.y << ")";
        }
    }
}

// ---- segment clipping ----

struct ClipCase {
    const char* what;
    Vec2 p0, p1;  // the line is x = 0, inside where x <= 0
    int count;
};

TEST(ClipSegment, KeepsInsidePointsAndAddsTheCrossing) {
    const ClipCase cases[] = {
        {"both inside", {-1, 0}, {-3, 5}, 2},
        {"both outside", {1, 0}, {3, 5}, 0},
        {"first inside", {-1, 0}, {3, 4}, 2},
        {"second inside", {3, 4}, {-1, 0}, 2},
        {"first on the line", {0, 1}, {2, 2}, 1},
        {"product underflows", {-1e-30f, 0}, {1e-30f, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<ClipPoint, 2> in{ClipPoint{Feature(0, 0, 1, 2), c.p0},
                                    ClipPoint{Feature(0, 0, 2, 3), c.p1}};
        std::array<ClipPoint, 3> out;
        std::memset(out.data(), 0x5A, sizeof out);
        const std::int32_t n = ClipSegment(out, in, {1, 0}, 0, 4);
        ASSERT_EQ(n, c.count);
        // Nothing past the count is written.
        std::array<ClipPoint, 3> pattern;
        std::memset(pattern.data(), 0x5A, sizeof pattern);
        EXPECT_EQ(std::memcmp(out.data() + n, pattern.data(), (3 - n) * sizeof(ClipPoint)), 0);
    }
}

TEST(ClipSegment, CrossingPointCarriesTheOutsidePointsFeature) {
    // d0 = -1, d1 = 3: the crossing lies a quarter of the way along.
    std::array<ClipPoint, 2> in{ClipPoint{Feature(5, 6, 1, 2, 7), {-1, 0}},
                                ClipPoint{Feature(8, 9, 2, 3, 11), {3, 8}}};
    std::array<ClipPoint, 3> out{};
    ASSERT_EQ(ClipSegment(out, in, {1, 0}, 0, 4), 2);
    EXPECT_TRUE(SameFeature(out[0].feature, in[0].feature));
    EXPECT_EQ(out[0].v.x, -1);
    EXPECT_EQ(out[1].v.x, 0);
    EXPECT_EQ(out[1].v.y, 2);
    EXPECT_TRUE(SameFeature(out[1].feature, Feature(4, 9, NoEdge, 3, 11)));

    // The same with the outside point first: the feature follows it.
    std::swap(in[0], in[1]);
    ASSERT_EQ(ClipSegment(out, in, {1, 0}, 0, 4), 2);
    EXPECT_TRUE(SameFeature(out[0].feature, Feature(5, 6, 1, 2, 7)));
    EXPECT_TRUE(SameFeature(out[1].feature, Feature(4, 9, NoEdge, 3, 11)));
    EXPECT_EQ(out[1].v.y, 2);
}

TEST(ClipSegment, TheCrossingIsFoundInDoublePrecision) {
    // t = d0 / (d0 - d1) with the difference kept in double: single
    // arithmetic would round d0 - d1 first and give t = 0x1.8001p-1.
    const float d0 = -0x1.8004p+2f, d1 = 0x1.fffff8p+0f;
    std::array<ClipPoint, 2> in{ClipPoint{Feature(0, 0, 1, 2), {d0, 0}}, ClipPoint{Feature(0, 0, 2, 3), {d1, 1}}};
    std::array<ClipPoint, 3> out{};
    ASSERT_EQ(ClipSegment(out, in, {1, 0}, 0, 4), 2);
    EXPECT_EQ(out[1].v.y, 0x1.800102p-1f);
}

TEST(ClipSegment, InPlaceClippingUsesTheOriginalPoints) {
    std::array<ClipPoint, 3> pts{ClipPoint{Feature(0, 0, 1, 2), {3, 8}},
                                 ClipPoint{Feature(0, 0, 2, 3), {-1, 0}}};
    ASSERT_EQ(ClipSegment(pts, std::span<const ClipPoint>(pts.data(), 2), {1, 0}, 0, 4), 2);
    EXPECT_EQ(pts[0].v.x, -1);
    EXPECT_EQ(pts[1].v.x, 0);
    EXPECT_EQ(pts[1].v.y, 2);

    // The line's normal kept in the very entry the first point goes to.
    std::array<ClipPoint, 3> out{};
    out[0].v = {1, 0};
    const std::array<ClipPoint, 2> in{ClipPoint{Feature(0, 0, 1, 2), {-1, 0}},
                                      ClipPoint{Feature(0, 0, 2, 3), {3, 8}}};
    ASSERT_EQ(ClipSegment(out, in, out[0].v, 0, 4), 2);
    EXPECT_EQ(out[0].v.x, -1);
    EXPECT_EQ(out[1].v.x, 0);
    EXPECT_EQ(out[1].v.y, 2);
}

// ---- box against box ----

TEST(CollideBoxes, SeparatedBoxesWriteNothing) {
    for (float x : {3.0f, -3.0f}) {
        Sentinel s;
        EXPECT_EQ(CollideBoxes(s.list, SampleBox({0, 0}, 0, {2, 2}), SampleBox({x, 0}, 0, {2, 2})), 0);
        EXPECT_TRUE(s.Untouched(0));
    }
    // Apart along the y axis only, and apart only along a face of B.
    Sentinel s;
    EXPECT_EQ(CollideBoxes(s.list, SampleBox({0, 0}, 0, {2, 2}), SampleBox({0.5f, 2.5f}, 0, {2, 2})), 0);
    EXPECT_EQ(CollideBoxes(s.list, SampleBox({0, 0}, 0.785398f, {1, 1}), SampleBox({1.3f, 0}, 0, {1, 1})), 0);
    EXPECT_TRUE(s.Untouched(0));
}

TEST(CollideBoxes, FaceToFaceOnAsX) {
    Sentinel s;
    ASSERT_EQ(CollideBoxes(s.list, SampleBox({0, 0}, 0, {2, 2}), SampleBox({1.5f, 0}, 0, {2, 2})), 2);
    const struct {
        Vec2 position;
        ContactFeature feature;
    } want[] = {{{1, 1}, Feature(0, 0, 1, 2)}, {{1, -1}, Feature(0, 0, 2, 3)}};
    for (int i = 0; i < 2; ++i) {
        const Contact& c = s.list[i];
        EXPECT_EQ(c.separation, -0.5f);
        EXPECT_EQ(c.position.x, want[i].position.x);
        EXPECT_EQ(c.position.y, want[i].position.y);
        EXPECT_EQ(c.normal.x, 1);
        EXPECT_EQ(c.normal.y, 0);
        EXPECT_EQ(c.tangent.x, 0);
        EXPECT_EQ(c.tangent.y, -1);
        EXPECT_TRUE(SameFeature(c.feature, want[i].feature));
        // The reserved words are not the generator's to write.
        const auto* r = reinterpret_cast<const unsigned char*>(c.reserved);
        for (std::size_t k = 0; k < sizeof c.reserved; ++k) EXPECT_EQ(r[k], 0xA5);
    }
    EXPECT_TRUE(s.Untouched(2));
}

TEST(CollideBoxes, TheFrameLoopPair) {
    Body a{};
    BodyInit(a);
    BodySet(a, Vec2Make(50, 50), 10);
    a.rotation = 45;
    const Body b{};
    Arbiter arb{};
    ASSERT_EQ(CollideBoxes(arb.contacts, a, b), 2);
    // Coincident centres: the direction test is strict, so the normal is the
    // negated y axis of A.
    const Mat2 rot = Mat2FromAngle(45);
    const Vec2 normal = Vec2Scale(rot.col2, -1);
    for (int i = 0; i < 2; ++i) {
        const Contact& c = arb.contacts[i];
        EXPECT_EQ(c.separation, -25);
        EXPECT_EQ(c.normal.x, normal.x);
        EXPECT_EQ(c.normal.y, normal.y);
        EXPECT_EQ(c.position.x, Vec2Scale(normal, 25).x);
        EXPECT_EQ(c.position.y, Vec2Scale(normal, 25).y);
    }
    EXPECT_EQ(arb.contacts[2].separation, 0);
}

// Each reference axis, and the features seen from A and B whichever box holds it.
TEST(CollideBoxes, EveryReferenceAxisAndItsFeatures) {
    struct Case {
        const char* what;
        Body a, b;
        Vec2 normal;
        int count;
        ContactFeature first;
    } cases[] = {
        // A's faces: incident edges of B in the B fields, A's clip edges in A's.
        {"A x axis", SampleBox({0, 0}, 0, {2, 2}), SampleBox({1.5f, 0.5f}, 0, {2, 2}), {1, 0}, 2, Feature(0, 0, 2, 3)},
        {"A y axis", SampleBox({0, 0}, 0, {2, 2}), SampleBox({0.5f, 1.5f}, 0, {2, 2}), {0, 1}, 2, Feature(0, 0, 2, 3)},
        // B's faces: a small turned box against a large one; A's corner is
        // the incident point, so its edges land in the A fields after the flip.
        {"B x axis", SampleBox({0, 0}, 0.3f, {1, 1}), SampleBox({2.4f, 0}, 0, {4, 4}), {1, 0}, 1, Feature(3, 4, 0, 0)},
        {"B y axis", SampleBox({0, 0}, 0.3f, {1, 1}), SampleBox({0, 2.4f}, 0, {4, 4}), {0, 1}, 1, Feature(4, 1, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sentinel s;
        ASSERT_EQ(CollideBoxes(s.list, c.a, c.b), c.count);
        EXPECT_TRUE(s.Untouched(c.count));
        EXPECT_NEAR(s.list[0].normal.x, c.normal.x, 1e-7);
        EXPECT_NEAR(s.list[0].normal.y, c.normal.y, 1e-7);
        EXPECT_TRUE(SameFeature(s.list[0].feature, c.first))
            << s.list[0].feature.inEdgeA << " " << s.list[0].feature.outEdgeA << " "
            << s.list[0].feature.inEdgeB << " " << s.list[0].feature.outEdgeB;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_LE(s.list[i].separation, 0);
            EXPECT_EQ(s.list[i].tangent.x, s.list[i].normal.y);
            EXPECT_EQ(s.list[i].tangent.y, -s.list[i].normal.x);
        }
    }
}

TEST(CollideBoxes, ClippedCornerGetsTheClipEdge) {
    // B sticks out past A's +y side line: the crossing point is tagged with
    // A's clip edge 1 and no incident edge.
    Sentinel s;
    ASSERT_EQ(CollideBoxes(s.list, SampleBox({0, 0}, 0, {2, 2}), SampleBox({1.5f, 1.5f}, 0.0f, {2, 2})), 2);
    bool sawClip = false;
    for (int i = 0; i < 2; ++i) {
        const ContactFeature& f = s.list[i].feature;
        if (f.inEdgeA == 1 || f.inEdgeA == 2) {
            sawClip = true;
            EXPECT_EQ(f.inEdgeB, NoEdge);
        }
    }
    EXPECT_TRUE(sawClip);
}

// The cases below sit exactly where a small slip in the generator changes
// the answer; each is checked on the tuned and on the reference generator.
struct Expected {
    float separation;
    Vec2 position;
    ContactFeature feature;
};

void ExpectContacts(const Body& a, const Body& b, const std::vector<Expected>& want) {
    std::array<Contact, 2> tuned{}, reference{};
    CollideTrace trace;
    const std::int32_t counts[2] = {CollideBoxes(tuned, a, b), CollideBoxesReference(reference, a, b, trace)};
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g == 0 ? "CollideBoxes" : "CollideBoxesReference");
        const auto& got = g == 0 ? tuned : reference;
        ASSERT_EQ(counts[g], std::int32_t(want.size()));
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].separation, want[i].separation) << "contact " << i;
            EXPECT_EQ(got[i].position.x, want[i].position.x) << "contact " << i;
            EXPECT_EQ(got[i].position.y, want[i].position.y) << "contact " << i;
            EXPECT_TRUE(SameFeature(got[i].feature, want[i].feature)) << "contact " << i;
        }
    }
}

TEST(CollideBoxes, ExactlyTouchingBoxesGiveContactsAtSeparationZero) {
    // B's -y side lies on A's +y side: both clipped points are kept, at 0.
    ExpectContacts(SampleBox({0, 0}, 0, {2, 2}), SampleBox({0.5f, 2}, 0, {2, 2}),
                   {{0.0f, {-0.5f, 1}, Feature(0, 0, 2, 3)}, {0.0f, {1, 1}, Feature(4, 0, 0, 4)}});
}

TEST(CollideBoxes, AClipWhoseProductUnderflowsGivesNoContacts) {
    // Tiny unturned boxes overlapping by a quarter of their size. The second
    // clip's two distances (near 1e-23) lie on opposite sides, but their
    // product, rounded to single, underflows to 0: no crossing is added, one
    // point is left, and the pair gives no contacts.
    ExpectContacts(SampleBox({0, 0}, 0, {4e-23f, 4e-23f}), SampleBox({3e-23f, 3e-23f}, 0, {4e-23f, 4e-23f}), {});
}

TEST(CollideBoxes, AnExactTieBetweenTwoIncidentFacesTakesTheYSide) {
    // B turned by the single nearest pi/4, whose single sine and cosine are
    // equal: B's -x and -y sides face A's +y face equally, and the tie goes
    // to the y side (edge 3), so the second contact is B's corner 3/4.
    const float quarter = 0.78539819f;
    ASSERT_EQ(Mat2FromAngle(quarter).col1.x, Mat2FromAngle(quarter).col1.y);
    ExpectContacts(SampleBox({0, 0}, 0, {20, 2}), SampleBox({0.3f, 0.9f}, quarter, {1, 1}),
                   {{-0x1.9d3d1ap-1f, {0x1.333334p-2f, 1}, Feature(0, 0, 2, 3)},
                    {-0x1.9999ap-4f, {0x1.01d1cp+0f, 1}, Feature(0, 0, 3, 4)}});
}

TEST(CollideBoxes, HostileInputsStayInBounds) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denorm = std::numeric_limits<float>::denorm_min();
    const Body cases[][2] = {
        {SampleBox({0, 0}, 0, {nan, 2}), SampleBox({1, 0}, 0, {2, 2})},
        {SampleBox({nan, 0}, 0, {2, 2}), SampleBox({1, 0}, 0, {2, 2})},
        {SampleBox({0, 0}, nan, {2, 2}), SampleBox({1, 0}, 0, {2, 2})},
        {SampleBox({0, 0}, 0, {inf, inf}), SampleBox({1, 0}, 0, {2, 2})},
        {SampleBox({0, 0}, inf, {2, 2}), SampleBox({1, 0}, 0, {2, 2})},
        {SampleBox({-inf, 0}, 0, {2, 2}), SampleBox({inf, 0}, 0, {2, 2})},
        {SampleBox({0, 0}, 1, {1e38f, 1e38f}), SampleBox({1e38f, -1e38f}, 2, {1e38f, 1e38f})},
        {SampleBox({0, 0}, 1e38f, {1e38f, 1e38f}), SampleBox({1, 0}, 0, {2, 2})},
        {SampleBox({0, 0}, 0, {-2, -2}), SampleBox({0.5f, 0}, 0, {2, 2})},
        {SampleBox({0, 0}, 0, {-2, -2}), SampleBox({0, 0}, 0, {-2, -2})},
        {SampleBox({0, 0}, 0, {0, 0}), SampleBox({0, 0}, 0, {0, 0})},
        {SampleBox({0, 0}, 0, {denorm, denorm}), SampleBox({denorm, 0}, 0, {denorm, denorm})},
    };
    for (const auto& c : cases) {
        Sentinel s;
        const std::int32_t n = CollideBoxes(s.list, c[0], c[1]);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 2);
        EXPECT_TRUE(s.Untouched(static_cast<std::size_t>(n)));
    }
}

TEST(CollideBoxes, ListShorterThanTheContacts) {
    std::array<Contact, 2> list{};
    std::memset(&list[1], 0xA5, sizeof list[1]);
    const Body a = SampleBox({0, 0}, 0, {2, 2}), b = SampleBox({1.5f, 0}, 0, {2, 2});
#ifdef NDEBUG
    // Release builds stop at the end of the list rather than write past it.
    EXPECT_EQ(CollideBoxes(std::span<Contact>(list.data(), 1), a, b), 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&list[1]);
    for (std::size_t i = 0; i < sizeof(Contact); ++i) ASSERT_EQ(bytes[i], 0xA5);
#else
    EXPECT_DEATH(CollideBoxes(std::span<Contact>(list.data(), 1), a, b), "too short");
#endif
}

}  // namespace
}  // namespace boxbed
