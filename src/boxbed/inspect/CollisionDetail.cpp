/*
 * Recomputes the box-box collision for one pair step by step and keeps every intermediate value in
 * a CollisionDetail. It first takes the four face separations and returns early when any is
 * positive. Otherwise it picks the reference axis through Beats, derives the reference face's
 * front line, side lines and corners, and finds the incident edge on the other box. It then clips
 * that edge with ClipSegment against each side line in turn and keeps as contacts only the clipped
 * points on or behind the front line. Any field not reached before a return keeps the zero of the
 * value-initialised result.
 */
#include <boxbed/inspect/CollisionDetail.hpp>

#include <cmath>

namespace boxbed {

namespace {
// The generator's tolerances for choosing the reference face.
constexpr double kRelativeTolerance = 1.02;
constexpr double kAbsoluteTolerance = 0.01;

// A later axis wins only by a clear margin; the bound is rounded to single
// before the strict comparison, as in the generator.
bool Beats(float face, float separation, float halfExtent) {
    // For example, a best separation of -0.5 with half extent 1 gives the bound 1.02 * -0.5 + 0.01
    // = -0.5. A later face at -0.49 beats it, while a face exactly at -0.5 ties and loses, so ties
    // keep the earlier axis.
    return face > ToSingle(kRelativeTolerance * double(separation) + kAbsoluteTolerance * double(halfExtent));
}
}  // namespace

const char* AxisName(std::int32_t axis) {
    switch (axis) {
        case FaceAX: return "FaceAX";
        case FaceAY: return "FaceAY";
        case FaceBX: return "FaceBX";
        case FaceBY: return "FaceBY";
        default: return "none";
    }
}

CollisionDetail CollideBoxesDetail(const Body& A, const Body& B) {
    CollisionDetail d{};

    // Half extents are computed in double and rounded once to single, the same way every later
    // quantity is.
    const Vec2 hA{ToSingle(0.5 * A.width.x), ToSingle(0.5 * A.width.y)};
    const Vec2 hB{ToSingle(0.5 * B.width.x), ToSingle(0.5 * B.width.y)};
    const Vec2 posA = A.position;
    const Vec2 posB = B.position;
    const Mat2 RotA = Mat2FromAngle(A.rotation);
    const Mat2 RotB = Mat2FromAngle(B.rotation);
    const Mat2 RotAT = Mat2Transpose(RotA);
    const Mat2 RotBT = Mat2Transpose(RotB);
    const Vec2 dp = Vec2Sub(posB, posA);
    // dp is in world space; dA and dB express it in A's and B's frames. absC then projects B's
    // half extents onto A's axes, and its transpose projects A's onto B's.
    const Vec2 dA = Mat2MulVec2(RotAT, dp);
    const Vec2 dB = Mat2MulVec2(RotBT, dp);
    const Mat2 C = Mat2Mul(RotAT, RotB);
    const Mat2 absC = Mat2Abs(C);
    const Mat2 absCT = Mat2Transpose(absC);

    // Each separation is the centre distance along that axis, minus both boxes' extents projected
    // onto it, taken in double and rounded once to single.
    d.faceAx = ToSingle(std::fabs(double(dA.x)) - hA.x - (double(absC.col1.x) * hB.x + double(absC.col2.x) * hB.y));
    d.faceAy = ToSingle(std::fabs(double(dA.y)) - hA.y - (double(absC.col1.y) * hB.x + double(absC.col2.y) * hB.y));
    d.faceBx = ToSingle(std::fabs(double(dB.x)) - (double(absCT.col1.x) * hA.x + double(absCT.col2.x) * hA.y) - hB.x);
    d.faceBy = ToSingle(std::fabs(double(dB.y)) - (double(absCT.col1.y) * hA.x + double(absCT.col2.y) * hA.y) - hB.y);
    // A positive separation is a separating axis, so no reference face, clip or contact is filled
    // in.
    if (d.faceAx > 0.0f || d.faceAy > 0.0f || d.faceBx > 0.0f || d.faceBy > 0.0f) {
        d.separated = true;
        return d;
    }

    // Reference axis: each test against the axis chosen so far.
    const auto towards = [](const Vec2& axisColumn, float offset) {
        // Flips the axis so the normal points from A towards B; an offset of exactly zero yields
        // the negated column.
        return offset > 0.0f ? axisColumn : Vec2Scale(axisColumn, -1.0f);
    };
    // The axes are tried in the fixed order AX, AY, BX, BY, and each one is compared with the best
    // so far, not with the first.
    d.axis = FaceAX;
    float separation = d.faceAx;
    d.normal = towards(RotA.col1, dA.x);
    if (Beats(d.faceAy, separation, hA.y)) {
        d.axis = FaceAY;
        separation = d.faceAy;
        d.normal = towards(RotA.col2, dA.y);
    }
    if (Beats(d.faceBx, separation, hB.x)) {
        d.axis = FaceBX;
        separation = d.faceBx;
        d.normal = towards(RotB.col1, dB.x);
    }
    // FaceBY is the last test, so its separation is not recorded.
    if (Beats(d.faceBy, separation, hB.y)) {
        d.axis = FaceBY;
        d.normal = towards(RotB.col2, dB.y);
    }

    // The reference box, its face and side lines; the incident box.
    const bool onA = d.axis == FaceAX || d.axis == FaceAY;
    const bool alongX = d.axis == FaceAX || d.axis == FaceBX;
    d.referenceBox = onA ? 0 : 1;
    const Vec2& refPos = onA ? posA : posB;
    const Vec2& refH = onA ? hA : hB;
    const Mat2& refRot = onA ? RotA : RotB;
    const float frontHalf = alongX ? refH.x : refH.y;
    const float sideHalf = alongX ? refH.y : refH.x;
    // The normal points from A to B, which is into B, so it is negated when B holds the reference
    // face.
    d.frontNormal = onA ? d.normal : Vec2Scale(d.normal, -1.0f);
    d.front = ToSingle(double(Vec2Dot(refPos, d.frontNormal)) + frontHalf);
    d.sideNormal = alongX ? refRot.col2 : refRot.col1;
    const float side = Vec2Dot(refPos, d.sideNormal);
    d.negSide = ToSingle(-double(side) + sideHalf);
    d.posSide = ToSingle(double(side) + sideHalf);
    // Edge numbers handed to ClipSegment with each side line. Which pair is used depends only on
    // whether the reference face is along x.
    d.negEdge = alongX ? 3 : 2;
    d.posEdge = alongX ? 1 : 4;

    // The face runs between its two side lines, centred on the box's front.
    const Vec2 faceCentre = Vec2Add(refPos, Vec2Scale(d.frontNormal, frontHalf));
    d.faceStart = Vec2Sub(faceCentre, Vec2Scale(d.sideNormal, sideHalf));
    d.faceEnd = Vec2Add(faceCentre, Vec2Scale(d.sideNormal, sideHalf));

    // The incident edge comes from the other box, chosen against the reference face's outward
    // normal.
    FindIncidentEdge(d.incident, onA ? hB : hA, onA ? posB : posA, onA ? RotB : RotA, d.frontNormal);

    // With fewer than two points left after either clip, the function returns with count still
    // zero (and clip2Count zero after the first).
    d.clip1Count = ClipSegment(d.clip1, d.incident, Vec2Scale(d.sideNormal, -1.0f), d.negSide, d.negEdge);
    if (d.clip1Count < 2) return d;
    d.clip2Count = ClipSegment(d.clip2, d.clip1, d.sideNormal, d.posSide, d.posEdge);
    if (d.clip2Count < 2) return d;

    const Vec2 tangent = Vec2CrossScalar(d.normal, 1.0f);
    for (std::int32_t i = 0; i < d.clip2Count; ++i) {
        const ClipPoint& p = d.clip2[std::size_t(i)];
        const float sep = ToSingle(double(Vec2Dot(d.frontNormal, p.v)) - double(d.front));
        // The negated test also skips a NaN separation, not only a positive one.
        if (!(sep <= 0.0f)) continue;
        Contact& c = d.contacts[std::size_t(d.count)];
        c.separation = sep;
        c.normal = d.normal;
        c.tangent = tangent;
        // The contact position is the clipped point moved along frontNormal by its depth, which
        // puts it onto the reference face's line.
        c.position = Vec2Sub(p.v, Vec2Scale(d.frontNormal, sep));
        c.feature = p.feature;
        // Features are flipped with FlipFeature only when B holds the reference face.
        if (!onA) FlipFeature(c.feature);
        ++d.count;
    }
    return d;
}

}  // namespace boxbed
