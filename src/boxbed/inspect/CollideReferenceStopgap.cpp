// Stop-gap: the step-by-step generator until the collision library carries
// its own. Same arithmetic as CollideBoxes; removed when that one lands.
#include <boxbed/collision/CollideReference.hpp>

#include <cmath>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

namespace {
constexpr double kRelativeTolerance = 1.02;
constexpr double kAbsoluteTolerance = 0.01;

// Separations reaching here are <= 0. With separation -0.1 and halfExtent 1 the threshold is
// -0.102 + 0.01 = -0.092, so a face of -0.095 loses although it is larger, and a near tie keeps
// the earlier axis.
FaceComparison Compare(std::int32_t candidate, float face, float separation, float halfExtent) {
    const float threshold = ToSingle(kRelativeTolerance * double(separation) + kAbsoluteTolerance * double(halfExtent));
    return FaceComparison{candidate, face, threshold, face > threshold};
}
}  // namespace

// Resets the trace, then records each stage reached in t.reached, so an early return still shows
// where the pair stopped.
std::int32_t CollideBoxesReference(std::span<Contact> contacts, const Body& A, const Body& B, CollideTrace& t) {
    t = CollideTrace{};
    // Width holds full extents; each is halved in double, then rounded once to single.
    const Vec2 hA{ToSingle(0.5 * A.width.x), ToSingle(0.5 * A.width.y)};
    const Vec2 hB{ToSingle(0.5 * B.width.x), ToSingle(0.5 * B.width.y)};
    const Vec2 posA = A.position, posB = B.position;
    const Mat2 RotA = Mat2FromAngle(A.rotation), RotB = Mat2FromAngle(B.rotation);
    const Mat2 RotAT = Mat2Transpose(RotA), RotBT = Mat2Transpose(RotB);
    const Vec2 dp = Vec2Sub(posB, posA);
    // dA and dB are B's centre relative to A, in A's frame and in B's frame. absC projects B's
    // half extents onto A's axes, and absCT projects A's onto B's.
    const Vec2 dA = Mat2MulVec2(RotAT, dp), dB = Mat2MulVec2(RotBT, dp);
    const Mat2 C = Mat2Mul(RotAT, RotB);
    const Mat2 absC = Mat2Abs(C);
    const Mat2 absCT = Mat2Transpose(absC);

    // Each face separation is the centre distance along one axis minus both boxes' half extents
    // projected on it; a positive value means a gap on that axis.
    t.faceA.x = ToSingle(std::fabs(double(dA.x)) - hA.x - (double(absC.col1.x) * hB.x + double(absC.col2.x) * hB.y));
    t.faceA.y = ToSingle(std::fabs(double(dA.y)) - hA.y - (double(absC.col1.y) * hB.x + double(absC.col2.y) * hB.y));
    t.faceB.x = ToSingle(std::fabs(double(dB.x)) - (double(absCT.col1.x) * hA.x + double(absCT.col2.x) * hA.y) - hB.x);
    t.faceB.y = ToSingle(std::fabs(double(dB.y)) - (double(absCT.col1.y) * hA.x + double(absCT.col2.y) * hA.y) - hB.y);
    // A gap on any of the four axes separates the boxes, so nothing is written.
    if (t.faceA.x > 0.0f || t.faceA.y > 0.0f || t.faceB.x > 0.0f || t.faceB.y > 0.0f) {
        t.reached = CollideTrace::Separated;
        return 0;
    }
    t.reached = CollideTrace::ReferenceFace;
    // Turns the axis to the side given by the offset's sign, so the normal runs from A towards B;
    // an offset of exactly 0 gives the negated axis.
    const auto towards = [](const Vec2& c, float offset) { return offset > 0.0f ? c : Vec2Scale(c, -1.0f); };
    t.axis = FaceAX;
    // AX is the default; AY, BX and BY are then tried in that order, each against the current
    // winner's separation.
    float separation = t.faceA.x;
    t.normal = towards(RotA.col1, dA.x);
    t.comparisons[0] = Compare(FaceAY, t.faceA.y, separation, hA.y);
    if (t.comparisons[0].won) { t.axis = FaceAY; separation = t.faceA.y; t.normal = towards(RotA.col2, dA.y); }
    t.comparisons[1] = Compare(FaceBX, t.faceB.x, separation, hB.x);
    if (t.comparisons[1].won) { t.axis = FaceBX; separation = t.faceB.x; t.normal = towards(RotB.col1, dB.x); }
    t.comparisons[2] = Compare(FaceBY, t.faceB.y, separation, hB.y);
    if (t.comparisons[2].won) { t.axis = FaceBY; t.normal = towards(RotB.col2, dB.y); }

    const bool onA = t.axis == FaceAX || t.axis == FaceAY;
    const bool alongX = t.axis == FaceAX || t.axis == FaceBX;
    const Vec2& refPos = onA ? posA : posB;
    const Vec2& refH = onA ? hA : hB;
    const Mat2& refRot = onA ? RotA : RotB;
    // frontNormal points out of the reference box towards the other box, so it is the normal
    // negated when B is the reference.
    t.frontNormal = onA ? t.normal : Vec2Scale(t.normal, -1.0f);
    // front is the reference face's plane offset: the centre's projection plus the half extent
    // along the axis. negSide and posSide bound the face along sideNormal.
    t.front = ToSingle(double(Vec2Dot(refPos, t.frontNormal)) + (alongX ? refH.x : refH.y));
    t.sideNormal = alongX ? refRot.col2 : refRot.col1;
    const float side = Vec2Dot(refPos, t.sideNormal);
    const float sideHalf = alongX ? refH.y : refH.x;
    t.negSide = ToSingle(-double(side) + sideHalf);
    t.posSide = ToSingle(double(side) + sideHalf);
    // The side planes of an x face are the -y and +y edges, 3 and 1; those of a y face are the -x
    // and +x edges, 2 and 4.
    t.negEdge = alongX ? 3 : 2;
    t.posEdge = alongX ? 1 : 4;

    // Zeroed so that the feature fields FindIncidentEdge leaves alone start at 0.
    std::array<ClipPoint, 3> incident{};
    FindIncidentEdge(incident, onA ? hB : hA, onA ? posB : posA, onA ? RotB : RotA, t.frontNormal);
    t.incident = {incident[0], incident[1]};
    t.reached = CollideTrace::FirstClip;
    // Keeps dot(sideNormal, p) >= side - sideHalf, and the second clip keeps dot(sideNormal, p) <=
    // side + sideHalf. Fewer than two points left ends with no contacts.
    t.firstClipCount = ClipSegment(t.firstClip, incident, Vec2Scale(t.sideNormal, -1.0f), t.negSide, t.negEdge);
    if (t.firstClipCount < 2) return 0;
    t.reached = CollideTrace::SecondClip;
    t.secondClipCount = ClipSegment(t.secondClip, t.firstClip, t.sideNormal, t.posSide, t.posEdge);
    if (t.secondClipCount < 2) return 0;
    t.reached = CollideTrace::Contacts;
    for (std::int32_t i = 0; i < t.secondClipCount && i < 2; ++i) {
        ContactStage& s = t.points[std::size_t(i)];
        s.clipped = t.secondClip[std::size_t(i)];
        // Depth past the reference face: with front 1 and a dot of 0.8, the separation is -0.2. A
        // positive value lies outside, and that point is dropped.
        s.separation = ToSingle(double(Vec2Dot(t.frontNormal, s.clipped.v)) - double(t.front));
        s.kept = s.separation <= 0.0f;
        if (!s.kept) continue;
        // Moves the point back onto the reference face, adding 0.2·frontNormal in that example, so
        // its dot becomes 1.
        s.onFace = Vec2Sub(s.clipped.v, Vec2Scale(t.frontNormal, s.separation));
        // Kept points are packed from contacts[0] by t.count, so contacts must hold at least two.
        Contact& c = contacts[std::size_t(t.count)];
        c.separation = s.separation;
        c.normal = t.normal;
        c.tangent = Vec2CrossScalar(t.normal, 1.0f);
        c.position = s.onFace;
        c.feature = s.clipped.feature;
        // With B as the reference, the feature's A fields name B's edges; flipping makes A mean
        // the first body again.
        if (!onA) FlipFeature(c.feature);
        ++t.count;
    }
    return t.count;
}

}  // namespace boxbed
