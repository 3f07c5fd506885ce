#include <boxbed/collision/CollideReference.hpp>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>

#include <boxbed/collision/detail/CollideRules.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

namespace {

// The default rules are the core's: one set of constants, so that the two
// cannot drift apart.
static_assert(FaceChoiceRules{}.relative == kRelativeTolerance && FaceChoiceRules{}.absolute == kAbsoluteTolerance &&
              FaceChoiceRules{}.scale == FaceScale::Own);

// The half-extent that scales the absolute term for this candidate.
double ScalingHalfExtent(const FaceChoiceRules& rules, float candidateHalfExtent, const Vec2& hA, const Vec2& hB) {
    switch (rules.scale) {
        case FaceScale::Own: return double(candidateHalfExtent);
        case FaceScale::Larger: return double(std::max(std::max(hA.x, hA.y), std::max(hB.x, hB.y)));
        case FaceScale::Smaller: return double(std::min(std::min(hA.x, hA.y), std::min(hB.x, hB.y)));
        case FaceScale::None: break;
    }
    return 0.0;
}

// The threshold a candidate must beat under `rules`: the shared rule's own
// expression, so that with the core's rules the choice is CollideBoxes' to
// the bit.
float RulesThreshold(const FaceChoiceRules& rules, float chosenSeparation, float candidateHalfExtent, const Vec2& hA,
                     const Vec2& hB) {
    return FaceChoiceThreshold(rules.relative, rules.absolute, chosenSeparation,
                               ScalingHalfExtent(rules, candidateHalfExtent, hA, hB));
}

// The face's axis, pointing the way the offset along it does (strictly: an
// offset of 0 gives the axis reversed).
Vec2 Towards(const Vec2& axis, float offset) { return offset > 0.0f ? axis : Vec2Scale(axis, -1.0f); }

// The generator step by step; with `faceOnly` it stops once the reference
// face is chosen (trace.axis and trace.normal set, nothing written).
std::int32_t Collide(std::span<Contact> contacts, const Body& A, const Body& B, CollideTrace& trace,
                     const FaceChoiceRules& rules, bool faceOnly) {
    trace = CollideTrace{};

    // Geometry: half-extents, turns, and where each box sees the other.
    const Vec2 hA{ToSingle(0.5 * double(A.width.x)), ToSingle(0.5 * double(A.width.y))};
    const Vec2 hB{ToSingle(0.5 * double(B.width.x)), ToSingle(0.5 * double(B.width.y))};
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

    // Separation along each face normal (positive: a gap), each expression
    // evaluated in double and stored as a single.
    trace.faceA.x = ToSingle(std::fabs(double(dA.x)) - double(hA.x) -
                             (double(absC.col1.x) * double(hB.x) + double(absC.col2.x) * double(hB.y)));
    trace.faceA.y = ToSingle(std::fabs(double(dA.y)) - double(hA.y) -
                             (double(absC.col1.y) * double(hB.x) + double(absC.col2.y) * double(hB.y)));
    trace.faceB.x = ToSingle(std::fabs(double(dB.x)) -
                             (double(absCT.col1.x) * double(hA.x) + double(absCT.col2.x) * double(hA.y)) -
                             double(hB.x));
    trace.faceB.y = ToSingle(std::fabs(double(dB.y)) -
                             (double(absCT.col1.y) * double(hA.x) + double(absCT.col2.y) * double(hA.y)) -
                             double(hB.y));
    const Vec2 faceA = trace.faceA;
    const Vec2 faceB = trace.faceB;

    if (faceA.x > 0.0f || faceA.y > 0.0f || faceB.x > 0.0f || faceB.y > 0.0f) {
        trace.reached = CollideTrace::Separated;
        return 0;
    }

    // The reference face: A's x face, unless a later face beats the one
    // chosen so far by the bias. The normal points from A towards B.
    std::int32_t axis = FaceAX;
    float separation = faceA.x;
    Vec2 normal = Towards(RotA.col1, dA.x);
    const struct {
        std::int32_t face;
        float separation;
        float halfExtent;
        const Vec2& axisColumn;
        float offset;
    } candidates[3] = {
        {FaceAY, faceA.y, hA.y, RotA.col2, dA.y},
        {FaceBX, faceB.x, hB.x, RotB.col1, dB.x},
        {FaceBY, faceB.y, hB.y, RotB.col2, dB.y},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = candidates[i];
        FaceComparison& comparison = trace.comparisons[i];
        comparison.candidate = c.face;
        comparison.separation = c.separation;
        comparison.threshold = RulesThreshold(rules, separation, c.halfExtent, hA, hB);
        comparison.won = c.separation > comparison.threshold;  // strictly: a tie keeps the earlier face
        if (comparison.won) {
            axis = c.face;
            separation = c.separation;
            normal = Towards(c.axisColumn, c.offset);
        }
    }
    trace.axis = axis;
    trace.normal = normal;
    if (faceOnly) return 0;

    // The reference box, its face and the face's side lines; the other box
    // is the incident one. A's face looks towards B, B's face towards A.
    const bool onA = axis == FaceAX || axis == FaceAY;
    const bool xFace = axis == FaceAX || axis == FaceBX;
    const Vec2& refPos = onA ? posA : posB;
    const Vec2& refH = onA ? hA : hB;
    const Mat2& refRot = onA ? RotA : RotB;
    const float frontHalf = xFace ? refH.x : refH.y;
    const float sideHalf = xFace ? refH.y : refH.x;
    const SideEdges& sideEdges = xFace ? kSideEdgesOfXFace : kSideEdgesOfYFace;

    const Vec2 frontNormal = onA ? normal : Vec2Scale(normal, -1.0f);
    const float front = ToSingle(double(Vec2Dot(refPos, frontNormal)) + double(frontHalf));
    const Vec2 sideNormal = xFace ? refRot.col2 : refRot.col1;
    const float side = Vec2Dot(refPos, sideNormal);
    const float negSide = ToSingle(-double(side) + double(sideHalf));
    const float posSide = ToSingle(double(side) + double(sideHalf));
    trace.frontNormal = frontNormal;
    trace.front = front;
    trace.sideNormal = sideNormal;
    trace.negSide = negSide;
    trace.posSide = posSide;
    trace.negEdge = sideEdges.negEdge;
    trace.posEdge = sideEdges.posEdge;

    std::array<ClipPoint, 3> incident{};
    if (onA) {
        FindIncidentEdge(incident, hB, posB, RotB, frontNormal);
    } else {
        FindIncidentEdge(incident, hA, posA, RotA, frontNormal);
    }
    trace.incident = {incident[0], incident[1]};
    trace.reached = CollideTrace::ReferenceFace;

    // Clip the incident edge to the side lines, the negative side first.
    std::array<ClipPoint, 3> clip1{};
    std::array<ClipPoint, 3> clip2{};
    trace.firstClipCount =
        ClipSegment(clip1, incident, Vec2Scale(sideNormal, -1.0f), negSide, sideEdges.negEdge);
    trace.firstClip = clip1;
    trace.reached = CollideTrace::FirstClip;
    if (trace.firstClipCount < 2) return 0;
    trace.secondClipCount = ClipSegment(clip2, clip1, sideNormal, posSide, sideEdges.posEdge);
    trace.secondClip = clip2;
    trace.reached = CollideTrace::SecondClip;
    if (trace.secondClipCount < 2) return 0;

    // Keep the points behind (or on) the face, each moved onto it; the
    // features end up with A's edges in the A fields whichever box was the
    // reference.
    const Vec2 tangent = Vec2CrossScalar(normal, 1.0f);
    std::size_t count = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const ClipPoint& p = clip2[i];
        ContactStage& stage = trace.points[i];
        stage.clipped = p;
        stage.separation = ToSingle(double(Vec2Dot(frontNormal, p.v)) - double(front));
        stage.kept = stage.separation <= 0.0f;
        if (!stage.kept) continue;
        stage.onFace = Vec2Sub(p.v, Vec2Scale(frontNormal, stage.separation));

        assert(count < contacts.size() && "CollideBoxesReference contact list too short");
        if (count >= contacts.size()) continue;
        Contact& c = contacts[count++];
        c.separation = stage.separation;
        c.normal = normal;
        c.tangent = tangent;
        c.position = stage.onFace;
        c.feature = p.feature;
        if (!onA) FlipFeature(c.feature);
    }
    trace.count = static_cast<std::int32_t>(count);
    trace.reached = CollideTrace::Contacts;
    return trace.count;
}

}  // namespace

std::int32_t CollideBoxesReference(std::span<Contact> contacts, const Body& a, const Body& b, CollideTrace& trace,
                                   const FaceChoiceRules& rules) {
    return Collide(contacts, a, b, trace, rules, false);
}

std::int32_t ReferenceFace(const Body& a, const Body& b, const FaceChoiceRules& rules) {
    CollideTrace trace;
    Collide({}, a, b, trace, rules, true);
    return trace.axis;
}

}  // namespace boxbed
