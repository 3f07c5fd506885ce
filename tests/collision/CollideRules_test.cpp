// The rules every generator shares: the biased comparison and the tables of
// a box's corners and edges.
#include <boxbed/collision/detail/CollideRules.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace boxbed {
namespace {

TEST(CollideRules, TheThresholdIsEvaluatedInDoubleThenRounded) {
    // Single arithmetic would round 1.02 x separation first: -0x1.41fbd6p+2.
    EXPECT_EQ(ReferenceFaceThreshold(-0x1.401p+2f, 0x1.cp+2f), -0x1.41fbd8p+2f);
    // The comparison is strict: the threshold itself does not win, the next
    // single up does.
    const float threshold = ReferenceFaceThreshold(-2.0f, 1.0f);
    EXPECT_FALSE(BeatsReferenceFace(threshold, -2.0f, 1.0f));
    EXPECT_TRUE(BeatsReferenceFace(std::nextafter(threshold, 0.0f), -2.0f, 1.0f));
}

// Edge numbers by side, as the numbering has them: 1 +y, 2 -x, 3 -y, 4 +x.
struct Side {
    bool alongX;    // the side lies across the x axis (its corners share x)
    bool negative;  // ... on the negative side
};
constexpr Side kSides[5] = {{}, {false, false}, {true, true}, {false, true}, {true, false}};

bool OnSide(const BoxCorner& c, const Side& s) {
    const std::uint32_t sign = s.alongX ? c.signX : c.signY;
    return (sign != 0) == s.negative;
}

TEST(CollideRules, CornersAndEdgesAgreeWithEachOther) {
    for (std::int32_t e = 1; e <= 4; ++e) {
        SCOPED_TRACE(testing::Message() << "edge " << e);
        const BoxCorner& from = kBoxCorners[std::size_t(kBoxEdges[std::size_t(e)].from)];
        const BoxCorner& to = kBoxCorners[std::size_t(kBoxEdges[std::size_t(e)].to)];
        // The edge leaves one corner and enters the next, both on its side.
        EXPECT_EQ(from.outEdge, e);
        EXPECT_EQ(to.inEdge, e);
        EXPECT_TRUE(OnSide(from, kSides[e]) && OnSide(to, kSides[e]));
        // Its two ends, joined once, are those two corners.
        const BoxEdgeEnds& ends = kBoxEdgeEnds[std::size_t(e)];
        EXPECT_EQ(ends.first.inEdge, from.inEdge);
        EXPECT_EQ(ends.second.outEdge, to.outEdge);
        EXPECT_EQ(ends.first.signX, from.signX);
        EXPECT_EQ(ends.second.signY, to.signY);
    }
    // A face's side lines lie along the other axis: an x face is clipped by
    // the -y and +y sides, a y face by the -x and +x sides.
    EXPECT_TRUE(!kSides[kSideEdgesOfXFace.negEdge].alongX && kSides[kSideEdgesOfXFace.negEdge].negative);
    EXPECT_TRUE(!kSides[kSideEdgesOfXFace.posEdge].alongX && !kSides[kSideEdgesOfXFace.posEdge].negative);
    EXPECT_TRUE(kSides[kSideEdgesOfYFace.negEdge].alongX && kSides[kSideEdgesOfYFace.negEdge].negative);
    EXPECT_TRUE(kSides[kSideEdgesOfYFace.posEdge].alongX && !kSides[kSideEdgesOfYFace.posEdge].negative);
}

TEST(CollideRules, ACornerIsTheHalfExtentsWithSignsFlipped) {
    const Vec2 h{2, 0.5f};
    const Vec2 p = BoxCornerPoint(kBoxCorners[3], h);  // (-hx, -hy)
    EXPECT_EQ(p.x, -2.0f);
    EXPECT_EQ(p.y, -0.5f);
    // As negation does: NaN's sign flips too, and zero becomes -0.
    const Vec2 q = BoxCornerPoint(kBoxCorners[2], {0.0f, -std::nanf("")});
    EXPECT_TRUE(std::signbit(q.x));
    EXPECT_TRUE(std::isnan(q.y) && std::signbit(q.y));
}

}  // namespace
}  // namespace boxbed
