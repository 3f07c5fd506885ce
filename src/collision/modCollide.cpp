#include "collision/modCollide.hpp"

#include <cassert>
#include <cmath>
#include <cstddef>

#include "physics/modBody.hpp"

namespace boxbed {

namespace {

// Biased reference-face choice: a later axis must beat the current one by a
// clear margin, so that nearly equal faces don't make the choice flicker.
constexpr double kRelativeTolerance = 1.02;
constexpr double kAbsoluteTolerance = 0.01;

ClipPoint MakeEdgePoint(const Vec2& v, std::int32_t inEdge, std::int32_t outEdge) {
    ClipPoint p{};
    p.v = v;
    p.feature.inEdgeB = inEdge;
    p.feature.outEdgeB = outEdge;
    return p;
}

}  // namespace

void SwapLong(std::int32_t& a, std::int32_t& b) {
    const std::int32_t t = a;
    a = b;
    b = t;
}

void SwapSingle(float& a, float& b) {
    const float t = a;
    a = b;
    b = t;
}

void FlipFeature(ContactFeature& f) {
    SwapLong(f.inEdgeA, f.inEdgeB);
    SwapLong(f.outEdgeA, f.outEdgeB);
}

void FindIncidentEdge(std::span<ClipPoint> c, const Vec2& h, const Vec2& pos, const Mat2& rot,
                      const Vec2& normal) {
    assert(c.size() >= 2 && "FindIncidentEdge needs a list of at least two entries");
    if (c.size() < 2) return;

    // The reference normal in the incident box's frame, reversed: the
    // incident face is the one whose outward normal points most against it.
    const Vec2 local = Mat2MulVec2(Mat2Transpose(rot), normal);
    const Vec2 n{-local.x, -local.y};
    const Vec2 a = Vec2Abs(n);

    ClipPoint p0, p1;
    if (a.x > a.y) {
        if (n.x > 0.0f) {
            p0 = MakeEdgePoint({h.x, -h.y}, 3, 4);
            p1 = MakeEdgePoint({h.x, h.y}, 4, 1);
        } else {
            p0 = MakeEdgePoint({-h.x, h.y}, 1, 2);
            p1 = MakeEdgePoint({-h.x, -h.y}, 2, 3);
        }
    } else {
        if (n.y > 0.0f) {
            p0 = MakeEdgePoint({h.x, h.y}, 4, 1);
            p1 = MakeEdgePoint({-h.x, h.y}, 1, 2);
        } else {
            p0 = MakeEdgePoint({-h.x, -h.y}, 2, 3);
            p1 = MakeEdgePoint({h.x, -h.y}, 3, 4);
        }
    }

    // Only the B edges and the point are written; the rest of each entry's
    // feature stays as the caller left it.
    const ClipPoint* src[2] = {&p0, &p1};
    for (std::size_t i = 0; i < 2; ++i) {
        c[i].v = Vec2Add(Mat2MulVec2(rot, src[i]->v), pos);
        c[i].feature.inEdgeB = src[i]->feature.inEdgeB;
        c[i].feature.outEdgeB = src[i]->feature.outEdgeB;
    }
}

std::int32_t ClipSegment(std::span<ClipPoint> out, std::span<const ClipPoint> in, const Vec2& n,
                         float offset, std::int32_t clipEdge) {
    assert(in.size() >= 2 && "ClipSegment needs a two-point segment");
    if (in.size() < 2) return 0;
    // Copies, so that writing `out` cannot disturb the input if they overlap.
    const ClipPoint p0 = in[0];
    const ClipPoint p1 = in[1];

    const float d0 = ToSingle(double(Vec2Dot(n, p0.v)) - double(offset));
    const float d1 = ToSingle(double(Vec2Dot(n, p1.v)) - double(offset));

    std::size_t count = 0;
    const auto put = [&](const ClipPoint& p) {
        assert(count < out.size() && "ClipSegment output list too short");
        if (count < out.size()) out[count++] = p;
    };

    if (d0 <= 0.0f) put(p0);
    if (d1 <= 0.0f) put(p1);

    // Strictly opposite sides; the product is rounded first, so distances
    // whose product underflows in single precision add no crossing point.
    if (ToSingle(double(d0) * double(d1)) < 0.0f) {
        const float t = ToSingle(double(d0) / (double(d0) - double(d1)));
        ClipPoint crossing;
        crossing.v = Vec2Add(p0.v, Vec2Scale(Vec2Sub(p1.v, p0.v), t));
        crossing.feature = d0 > 0.0f ? p0.feature : p1.feature;
        crossing.feature.inEdgeA = clipEdge;
        crossing.feature.inEdgeB = NoEdge;
        put(crossing);
    }
    return static_cast<std::int32_t>(count);
}

std::int32_t CollideBoxes(std::span<Contact> contacts, const Body& A, const Body& B) {
    // Geometry in each box's frame.
    const Vec2 hA{ToSingle(0.5 * A.width.x), ToSingle(0.5 * A.width.y)};
    const Vec2 hB{ToSingle(0.5 * B.width.x), ToSingle(0.5 * B.width.y)};
    const Vec2 posA = A.position;
    const Vec2 posB = B.position;
    const Mat2 RotA = Mat2FromAngle(A.rotation);
    const Mat2 RotB = Mat2FromAngle(B.rotation);
    const Mat2 RotAT = Mat2Transpose(RotA);
    const Mat2 RotBT = Mat2Transpose(RotB);

    const Vec2 dp = Vec2Sub(posB, posA);
    const Vec2 dA = Mat2MulVec2(RotAT, dp);
    const Vec2 dB = Mat2MulVec2(RotBT, dp);

    const Mat2 C = Mat2Mul(RotAT, RotB);
    const Mat2 absC = Mat2Abs(C);
    const Mat2 absCT = Mat2Transpose(absC);

    // Separation along each face normal (positive: a gap).
    const float faceAx = ToSingle(std::fabs(double(dA.x)) - hA.x -
                                  (double(absC.col1.x) * hB.x + double(absC.col2.x) * hB.y));
    const float faceAy = ToSingle(std::fabs(double(dA.y)) - hA.y -
                                  (double(absC.col1.y) * hB.x + double(absC.col2.y) * hB.y));
    const float faceBx = ToSingle(std::fabs(double(dB.x)) -
                                  (double(absCT.col1.x) * hA.x + double(absCT.col2.x) * hA.y) - hB.x);
    const float faceBy = ToSingle(std::fabs(double(dB.y)) -
                                  (double(absCT.col1.y) * hA.x + double(absCT.col2.y) * hA.y) - hB.y);

    if (faceAx > 0.0f || faceAy > 0.0f) return 0;
    if (faceBx > 0.0f || faceBy > 0.0f) return 0;

    // Reference axis: the least negative separation, with a bias towards the
    // earlier axes. The normal points from A towards B.
    const auto beats = [](float face, float separation, float halfExtent) {
        return face > ToSingle(kRelativeTolerance * separation + kAbsoluteTolerance * halfExtent);
    };
    const auto towards = [](const Vec2& axis, float d) {
        return d > 0.0f ? axis : Vec2Scale(axis, -1.0f);
    };

    std::int32_t axis = FaceAX;
    float separation = faceAx;
    Vec2 normal = towards(RotA.col1, dA.x);
    if (beats(faceAy, separation, hA.y)) {
        axis = FaceAY;
        separation = faceAy;
        normal = towards(RotA.col2, dA.y);
    }
    if (beats(faceBx, separation, hB.x)) {
        axis = FaceBX;
        separation = faceBx;
        normal = towards(RotB.col1, dB.x);
    }
    if (beats(faceBy, separation, hB.y)) {
        axis = FaceBY;
        separation = faceBy;
        normal = towards(RotB.col2, dB.y);
    }

    // Reference face, its two side lines and the incident box.
    Vec2 frontNormal, sideNormal;
    float front, negSide, posSide;
    std::int32_t negEdge, posEdge;
    ClipPoint incident[3]{};
    const auto sides = [&](const Vec2& refPos, const Vec2& sideAxis, float sideHalf) {
        sideNormal = sideAxis;
        const float side = Vec2Dot(refPos, sideNormal);
        negSide = ToSingle(-double(side) + sideHalf);
        posSide = ToSingle(double(side) + sideHalf);
    };
    switch (axis) {
    case FaceAX:
        frontNormal = normal;
        front = ToSingle(double(Vec2Dot(posA, frontNormal)) + hA.x);
        sides(posA, RotA.col2, hA.y);
        negEdge = 3;
        posEdge = 1;
        FindIncidentEdge(incident, hB, posB, RotB, frontNormal);
        break;
    case FaceAY:
        frontNormal = normal;
        front = ToSingle(double(Vec2Dot(posA, frontNormal)) + hA.y);
        sides(posA, RotA.col1, hA.x);
        negEdge = 2;
        posEdge = 4;
        FindIncidentEdge(incident, hB, posB, RotB, frontNormal);
        break;
    case FaceBX:
        frontNormal = Vec2Scale(normal, -1.0f);
        front = ToSingle(double(Vec2Dot(posB, frontNormal)) + hB.x);
        sides(posB, RotB.col2, hB.y);
        negEdge = 3;
        posEdge = 1;
        FindIncidentEdge(incident, hA, posA, RotA, frontNormal);
        break;
    default:  // FaceBY
        frontNormal = Vec2Scale(normal, -1.0f);
        front = ToSingle(double(Vec2Dot(posB, frontNormal)) + hB.y);
        sides(posB, RotB.col1, hB.x);
        negEdge = 2;
        posEdge = 4;
        FindIncidentEdge(incident, hA, posA, RotA, frontNormal);
        break;
    }

    // Clip the incident edge to the reference face's side lines.
    ClipPoint clip1[3]{};
    ClipPoint clip2[3]{};
    std::int32_t np = ClipSegment(clip1, incident, Vec2Scale(sideNormal, -1.0f), negSide, negEdge);
    if (np < 2) return 0;
    np = ClipSegment(clip2, clip1, sideNormal, posSide, posEdge);
    if (np < 2) return 0;

    // Keep the points behind the reference face, moved onto it.
    std::size_t count = 0;
    for (std::int32_t i = 0; i < np; ++i) {
        const float sep = ToSingle(double(Vec2Dot(frontNormal, clip2[i].v)) - double(front));
        if (!(sep <= 0.0f)) continue;
        assert(count < contacts.size() && "CollideBoxes contact list too short");
        if (count >= contacts.size()) break;
        Contact& c = contacts[count];
        c.separation = sep;
        c.normal = normal;
        c.tangent = Vec2CrossScalar(normal, 1.0f);
        c.position = Vec2Sub(clip2[i].v, Vec2Scale(frontNormal, sep));
        c.feature = clip2[i].feature;
        if (axis == FaceBX || axis == FaceBY) FlipFeature(c.feature);
        ++count;
    }
    return static_cast<std::int32_t>(count);
}

}  // namespace boxbed
