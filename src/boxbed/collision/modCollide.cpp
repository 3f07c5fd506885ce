#include <boxbed/collision/modCollide.hpp>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>

#include <boxbed/collision/detail/CollideBoxPoses.hpp>
#include <boxbed/collision/detail/CollideRules.hpp>
#include <boxbed/contact/ContactManifold.hpp>
#include <boxbed/math/detail/FastTrig.hpp>
#include <boxbed/math/detail/MathInline.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

void FindIncidentEdge(std::span<ClipPoint> c, const Vec2& h, const Vec2& pos, const Mat2& rot,
                      const Vec2& normal) {
    assert(c.size() >= 2 && "FindIncidentEdge needs a list of at least two entries");
    if (c.size() < 2) return;

    // The reference normal in the incident box's frame, reversed: the
    // incident face is the one whose outward normal points most against it.
    const Vec2 local = detail::Mat2MulVec2(Mat2Transpose(rot), normal);
    const Vec2 n{-local.x, -local.y};
    const Vec2 a = detail::Vec2Abs(n);

    std::int32_t edge;
    if (a.x > a.y) {
        edge = n.x > 0.0f ? 4 : 2;  // the +x or the -x side
    } else {
        edge = n.y > 0.0f ? 1 : 3;  // the +y or the -y side
    }
    const BoxEdgeEnds& ends = kBoxEdgeEnds[std::size_t(edge)];

    // Both points before either is written: h, pos and normal may be points
    // of the list itself, as in FindIncidentEdge(c, h, c[0].v, rot, n).
    const BoxCorner* corners[2] = {&ends.first, &ends.second};
    Vec2 points[2];
    for (std::size_t i = 0; i < 2; ++i)
        points[i] = detail::Vec2Add(detail::Mat2MulVec2(rot, BoxCornerPoint(*corners[i], h)), pos);

    // Only the B edges and the point are written; the rest of each entry's
    // feature stays as the caller left it.
    for (std::size_t i = 0; i < 2; ++i) {
        c[i].v = points[i];
        c[i].feature.inEdgeB = corners[i]->inEdge;
        c[i].feature.outEdgeB = corners[i]->outEdge;
    }
}

std::int32_t ClipSegment(std::span<ClipPoint> out, std::span<const ClipPoint> in, const Vec2& n,
                         float offset, std::int32_t clipEdge) {
    assert(in.size() >= 2 && "ClipSegment needs a two-point segment");
    if (in.size() < 2) return 0;
    // Copies, so that writing `out` cannot disturb the input if they overlap.
    const ClipPoint p0 = in[0];
    const ClipPoint p1 = in[1];

    const float d0 = ToSingle(double(detail::Vec2Dot(n, p0.v)) - double(offset));
    const float d1 = ToSingle(double(detail::Vec2Dot(n, p1.v)) - double(offset));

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
        crossing.v = detail::Vec2Add(p0.v, detail::Vec2Scale(detail::Vec2Sub(p1.v, p0.v), t));
        crossing.feature = d0 > 0.0f ? p0.feature : p1.feature;
        crossing.feature.inEdgeA = clipEdge;
        crossing.feature.inEdgeB = NoEdge;
        put(crossing);
    }
    return static_cast<std::int32_t>(count);
}

namespace {

// The generator's hot path works on the incident edge as two named points
// rather than lists: the same arithmetic as FindIncidentEdge and ClipSegment,
// but everything can stay in registers, nothing is zero-filled and the
// choices are selects rather than hard-to-predict branches.
struct Segment {
    ClipPoint p0;
    ClipPoint p1;
};

// +1 when negative is false, -1 when it is true, built from the sign bit.
inline float PlusOrMinusOne(bool negative) {
    return std::bit_cast<float>(0x3F800000u | std::uint32_t(negative) << 31);
}

// FlipFeature(f) when flip is true, by masks rather than a branch.
inline ContactFeature FlipFeatureIf(ContactFeature f, bool flip) {
    const std::int32_t mask = -std::int32_t(flip);
    const std::int32_t in = (f.inEdgeA ^ f.inEdgeB) & mask;
    const std::int32_t out = (f.outEdgeA ^ f.outEdgeB) & mask;
    f.inEdgeA ^= in;
    f.inEdgeB ^= in;
    f.outEdgeA ^= out;
    f.outEdgeB ^= out;
    return f;
}

// Two doubles side by side, for the x and y of a vector (or the same value
// of both boxes): one instruction then works on both lanes, and each lane is
// plain IEEE double arithmetic, the very bits of the scalar expression. Plain
// structs where the compiler has no vector extensions.
#if defined(__GNUC__) && !defined(BOXBED_NO_VECTOR_EXTENSIONS)
typedef double Wide2 __attribute__((vector_size(16)));
typedef std::int64_t WideMask2 __attribute__((vector_size(16)));
typedef float Single2 __attribute__((vector_size(8)));

inline Wide2 Both(double v) { return Wide2{v, v}; }
// The precision rule's "rounded to single when stored", on both lanes.
inline Wide2 RoundToSingle(Wide2 w) {
    return __builtin_convertvector(__builtin_convertvector(w, Single2), Wide2);
}
inline Wide2 Abs(Wide2 w) {
    return (Wide2)((WideMask2)w & WideMask2{0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF});
}
// (a[0], b[0]) and (a[1], b[1]): the rows of the matrix with columns a, b.
inline Wide2 FirstOfEach(Wide2 a, Wide2 b) { return __builtin_shufflevector(a, b, 0, 2); }
inline Wide2 SecondOfEach(Wide2 a, Wide2 b) { return __builtin_shufflevector(a, b, 1, 3); }
// True when any lane of a or b is > limit.
inline bool AnyAbove(Wide2 a, Wide2 b, double limit) {
    const WideMask2 above = (a > Both(limit)) | (b > Both(limit));
    return (above[0] | above[1]) != 0;
}
#else
struct Wide2 {
    double lane[2];
    double operator[](int i) const { return lane[i]; }
};
inline Wide2 operator+(Wide2 a, Wide2 b) { return {{a[0] + b[0], a[1] + b[1]}}; }
inline Wide2 operator-(Wide2 a, Wide2 b) { return {{a[0] - b[0], a[1] - b[1]}}; }
inline Wide2 operator*(Wide2 a, Wide2 b) { return {{a[0] * b[0], a[1] * b[1]}}; }
inline Wide2 Both(double v) { return {{v, v}}; }
inline Wide2 RoundToSingle(Wide2 w) { return {{double(ToSingle(w[0])), double(ToSingle(w[1]))}}; }
inline Wide2 Abs(Wide2 w) { return {{std::fabs(w[0]), std::fabs(w[1])}}; }
inline Wide2 FirstOfEach(Wide2 a, Wide2 b) { return {{a[0], b[0]}}; }
inline Wide2 SecondOfEach(Wide2 a, Wide2 b) { return {{a[1], b[1]}}; }
inline bool AnyAbove(Wide2 a, Wide2 b, double limit) {
    return a[0] > limit || a[1] > limit || b[0] > limit || b[1] > limit;
}
#endif

// Half the smallest positive single: a double rounds to a single > 0 exactly
// when it is above this.
inline constexpr double kHalfSmallestSingle = 0x1p-150;

inline Wide2 Widen(const Vec2& v) { return Wide2{double(v.x), double(v.y)}; }
inline Vec2 Narrow(Wide2 w) { return Vec2{ToSingle(w[0]), ToSingle(w[1])}; }
// Mat2MulVec2 on both lanes at once: col1·v.x + col2·v.y, rounded.
inline Wide2 MulVec2(Wide2 col1, Wide2 col2, double x, double y) {
    return RoundToSingle(col1 * Both(x) + col2 * Both(y));
}

// The incident edge as FindIncidentEdge finds it, features zero but for the B
// edges (as in a zero-filled list), given n: the front normal turned into the
// incident box's frame, reversed.
inline Segment IncidentSegment(const Vec2& h, const Vec2& pos, const Mat2& rot, const Vec2& n) {
    const Vec2 a = detail::Vec2Abs(n);

    const std::int32_t edge = a.x > a.y ? (n.x > 0.0f ? 4 : 2) : (n.y > 0.0f ? 1 : 3);
    const BoxEdgeEnds& e = kBoxEdgeEnds[std::size_t(edge)];

    Segment s;
    s.p0.v = detail::Vec2Add(detail::Mat2MulVec2(rot, BoxCornerPoint(e.first, h)), pos);
    s.p1.v = detail::Vec2Add(detail::Mat2MulVec2(rot, BoxCornerPoint(e.second, h)), pos);
    s.p0.feature = ContactFeature{0, 0, e.first.inEdge, e.first.outEdge, 0};
    s.p1.feature = ContactFeature{0, 0, e.second.inEdge, e.second.outEdge, 0};
    return s;
}

// ClipSegment of s against the line, in place. Returns the count ClipSegment
// returns; s holds its two points when that count is 2.
inline std::int32_t ClipInPlace(Segment& s, const Vec2& n, float offset, std::int32_t clipEdge) {
    const float d0 = ToSingle(double(detail::Vec2Dot(n, s.p0.v)) - double(offset));
    const float d1 = ToSingle(double(detail::Vec2Dot(n, s.p1.v)) - double(offset));
    const bool in0 = d0 <= 0.0f;
    const bool in1 = d1 <= 0.0f;
    const bool crosses = ToSingle(double(d0) * double(d1)) < 0.0f;
    const std::int32_t count = std::int32_t(in0) + std::int32_t(in1) + std::int32_t(crosses);
    if (count < 2) return count;

    // Two points: both ends, or the end inside and the crossing.
    if (in0 && in1) return 2;
    const float t = ToSingle(double(d0) / (double(d0) - double(d1)));
    ClipPoint crossing;
    crossing.v = detail::Vec2Add(s.p0.v, detail::Vec2Scale(detail::Vec2Sub(s.p1.v, s.p0.v), t));
    crossing.feature = in0 ? s.p1.feature : s.p0.feature;  // the end outside
    crossing.feature.inEdgeA = clipEdge;
    crossing.feature.inEdgeB = NoEdge;
    if (!in0) s.p0 = s.p1;
    s.p1 = crossing;
    return 2;
}

// Where CollideOnPoses puts the points it keeps: Contact records, or one
// manifold. Put is called for each of the segment's two points, with
// `write` false for a point not kept (or past the room): that one goes to a
// scratch record, so that the choice is a select, not a branch the predictor
// would miss; nothing past the kept points is touched.
// (The scratch records are left uninitialised: never read.)
struct ContactsOut {
    std::span<Contact> contacts;
    Contact scratch;

    explicit ContactsOut(std::span<Contact> to) : contacts(to) {}
    std::size_t Room() const { return contacts.size(); }
    [[gnu::always_inline]] void Put(bool write, std::size_t count, float sep, const Vec2& normal, const Vec2& tangent,
                                    const Vec2& position, const ContactFeature& feature) {
        Contact* const slots[2] = {&scratch, contacts.data() + count};
        Contact& c = *slots[write];
        c.separation = sep;
        c.normal = normal;
        c.tangent = tangent;
        c.position = position;
        c.feature = feature;
    }
};

// The manifold's normal goes in with every point; its count, and the zeros
// where no point was kept, are the caller's (see PutManifold).
struct ManifoldOut {
    boxbed_manifold* m;
    boxbed_point scratch;

    explicit ManifoldOut(boxbed_manifold* to) : m(to) {}
    static std::size_t Room() { return 2; }
    [[gnu::always_inline]] void Put(bool write, std::size_t count, float sep, const Vec2& normal, const Vec2&,
                                    const Vec2& position, const ContactFeature& feature) {
        m->nx = normal.x;
        m->ny = normal.y;
        boxbed_point* const slots[2] = {&scratch, m->points + count};
        *slots[write] = {position.x, position.y, sep, FeatureKey(feature)};
    }
};

// The count, and zeros for the normal and the points past it: what
// ManifoldOut's Puts leave to be written.
// No contacts goes with the early returns of separated and clipped-away
// pairs, and is a branch; one contact or two, in a pile as often one as the
// other, is a select of where the zeros go.
inline void FinishManifold(boxbed_manifold& m, std::int32_t count) {
    if (count == 0) {
        m = boxbed_manifold{};
        return;
    }
    m.count = count;
    boxbed_point scratch;
    boxbed_point* const second[2] = {&m.points[1], &scratch};
    *second[count > 1] = boxbed_point{};
}

// The generator from each box's half-extents, centre, sine and cosine.
// Inlined into each caller, so that CollideBoxes keeps its registers.
template <class Out>
[[gnu::always_inline]] inline std::int32_t CollideOnPoses(Out&& out, const Vec2 hA,
                                                          const Vec2 posA, const SinCos scA, const Vec2 hB,
                                                          const Vec2 posB, const SinCos scB) {
    const Mat2 RotA{0, {scA.cosine, scA.sine}, {-scA.sine, scA.cosine}};
    const Mat2 RotB{0, {scB.cosine, scB.sine}, {-scB.sine, scB.cosine}};
    // The matrices' columns as (x, y) lanes, built from the sines and cosines
    // as (A, B) lanes; the transposes' columns are the rows.
    const Wide2 cosines{scA.cosine, scB.cosine}, sines{scA.sine, scB.sine};
    const Wide2 negSines{-scA.sine, -scB.sine};
    const Wide2 rotB1 = SecondOfEach(cosines, sines), rotB2 = SecondOfEach(negSines, cosines);
    const Wide2 rotAT1 = FirstOfEach(cosines, negSines), rotAT2 = FirstOfEach(sines, cosines);
    const Wide2 rotBT1 = SecondOfEach(cosines, negSines), rotBT2 = SecondOfEach(sines, cosines);

    const Vec2 dp = detail::Vec2Sub(posB, posA);
    const Wide2 dAw = MulVec2(rotAT1, rotAT2, dp.x, dp.y);  // detail::Mat2MulVec2(RotAT, dp)
    const Wide2 dBw = MulVec2(rotBT1, rotBT2, dp.x, dp.y);  // detail::Mat2MulVec2(RotBT, dp)

    // C = detail::Mat2Mul(RotAT, RotB): each column of RotAT mapped through RotB.
    const Wide2 C1 = MulVec2(rotB1, rotB2, RotA.col1.x, RotA.col2.x);
    const Wide2 C2 = MulVec2(rotB1, rotB2, RotA.col1.y, RotA.col2.y);
    const Wide2 absC1 = Abs(C1), absC2 = Abs(C2);
    const float C1x = ToSingle(C1[0]), C1y = ToSingle(C1[1]), C2x = ToSingle(C2[0]), C2y = ToSingle(C2[1]);
    const Wide2 absCT1 = FirstOfEach(absC1, absC2), absCT2 = SecondOfEach(absC1, absC2);

    // Separation along each face normal (positive: a gap), x and y together:
    //   faceA = |dA| - hA - (absC.col1 * hB.x + absC.col2 * hB.y)
    //   faceB = |dB| - (absCT.col1 * hA.x + absCT.col2 * hA.y) - hB
    const Wide2 faceAd = (Abs(dAw) - Widen(hA)) - (absC1 * Both(hB.x) + absC2 * Both(hB.y));
    const Wide2 faceBd = (Abs(dBw) - (absCT1 * Both(hA.x) + absCT2 * Both(hA.y))) - Widen(hB);

    // Separated when a face separation, rounded to single, is > 0, that is
    // when its double is above half the smallest single (half itself rounds
    // to 0, to even): one test of all four that need not wait for the
    // rounding.
    if (AnyAbove(faceAd, faceBd, kHalfSmallestSingle)) return 0;
    const Wide2 faceAw = RoundToSingle(faceAd), faceBw = RoundToSingle(faceBd);

    const Vec2 dA = Narrow(dAw), dB = Narrow(dBw);

    const float faceAx = ToSingle(faceAw[0]), faceAy = ToSingle(faceAw[1]);
    const float faceBx = ToSingle(faceBw[0]), faceBy = ToSingle(faceBw[1]);

    // Reference axis: the least negative separation, with a bias towards the
    // earlier axes. The normal points from A towards B.
    std::int32_t axis = FaceAX;
    float separation = faceAx;
    if (BeatsReferenceFace(faceAy, separation, hA.y)) {
        axis = FaceAY;
        separation = faceAy;
    }
    if (BeatsReferenceFace(faceBx, separation, hB.x)) {
        axis = FaceBX;
        separation = faceBx;
    }
    if (BeatsReferenceFace(faceBy, separation, hB.y)) axis = FaceBY;

    // Everything that depends on the axis, by selects: the reference box, and
    // which of its axes is the face normal (the other one gives the sides).
    const bool flipped = axis >= FaceBX;
    const bool yFace = axis == FaceAY || axis == FaceBY;
    const Mat2& refRot = flipped ? RotB : RotA;
    const Vec2& refD = flipped ? dB : dA;
    const Vec2& refH = flipped ? hB : hA;
    const Vec2 faceAxis = yFace ? refRot.col2 : refRot.col1;
    const Vec2 sideAxis = yFace ? refRot.col1 : refRot.col2;
    const float offset = yFace ? refD.y : refD.x;  // its sign picks the direction
    const float frontHalf = yFace ? refH.y : refH.x;
    const float sideHalf = yFace ? refH.x : refH.y;
    const Vec2& refPos = flipped ? posB : posA;
    const SideEdges& sideEdges = yFace ? kSideEdgesOfYFace : kSideEdgesOfXFace;

    // The front normal points out of the reference box: A's face towards B,
    // B's face towards A.
    // Both signs by scaling with +1 or -1 (made from bits, so no branch): the
    // same singles as choosing between the axis and its Vec2Scale by -1, as
    // the axes are sines and cosines, never signalling NaNs.
    const Vec2 normal = detail::Vec2Scale(faceAxis, PlusOrMinusOne(!(offset > 0.0f)));
    const Vec2 frontNormal = detail::Vec2Scale(normal, PlusOrMinusOne(flipped));
    const float front = ToSingle(double(detail::Vec2Dot(refPos, frontNormal)) + frontHalf);
    const Vec2 sideNormal = sideAxis;
    const float side = detail::Vec2Dot(refPos, sideNormal);
    const float negSide = ToSingle(-double(side) + sideHalf);
    const float posSide = ToSingle(double(side) + sideHalf);

    // The front normal turned into the incident box's frame is, but for its
    // sign, a row of C (A's face: the rows are A's axes in B's frame) or a
    // column (B's face: B's axes in A's frame). Turning it would add the very
    // products that C added, so the singles are C's, taken without waiting
    // for the front normal and a product by the incident rotation. Reversed,
    // as the incident face is the one facing against it.
    const Vec2 row{yFace ? C1y : C1x, yFace ? C2y : C2x};
    const Vec2 column = yFace ? Vec2{C2x, C2y} : Vec2{C1x, C1y};
    const Vec2 backNormal =
        detail::Vec2Scale(flipped ? column : row, PlusOrMinusOne((offset > 0.0f) != flipped));
    Segment seg = flipped ? IncidentSegment(hA, posA, RotA, backNormal)
                          : IncidentSegment(hB, posB, RotB, backNormal);

    // Clip the incident edge to the reference face's side lines.
    if (ClipInPlace(seg, detail::Vec2Scale(sideNormal, -1.0f), negSide, sideEdges.negEdge) < 2) return 0;
    if (ClipInPlace(seg, sideNormal, posSide, sideEdges.posEdge) < 2) return 0;

    // Keep the points behind the reference face, moved onto it.
    const Vec2 tangent = detail::Vec2CrossScalar(normal, 1.0f);
    std::size_t count = 0;
    // Each point by reference to a named local (no address taken, so the
    // segment can stay in registers).
    const auto keep = [&](const ClipPoint& p) {
        const float sep = ToSingle(double(detail::Vec2Dot(frontNormal, p.v)) - double(front));
        const bool kept = sep <= 0.0f;
        assert((!kept || count < out.Room()) && "CollideBoxes contact list too short");
        const bool write = kept & (count < out.Room());
        out.Put(write, count, sep, normal, tangent, detail::Vec2Sub(p.v, detail::Vec2Scale(frontNormal, sep)),
                FlipFeatureIf(p.feature, flipped));
        count += write;
    };
    keep(seg.p0);
    keep(seg.p1);
    return static_cast<std::int32_t>(count);
}

}  // namespace

std::int32_t CollideBoxes(std::span<Contact> contacts, const Body& A, const Body& B) {
    // Geometry in each box's frame.
    const Vec2 hA{ToSingle(0.5 * A.width.x), ToSingle(0.5 * A.width.y)};
    const Vec2 hB{ToSingle(0.5 * B.width.x), ToSingle(0.5 * B.width.y)};
    // Mat2FromAngle of both angles, their sines and cosines computed together.
    SinCos scA, scB;
    SinCosSingle2(A.rotation, B.rotation, scA, scB);
    return CollideOnPoses(ContactsOut(contacts), hA, A.position, scA, hB, B.position, scB);
}

void CollideBodyPairManifolds(const Body* a, const Body* b, boxbed_manifold* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const Body& A = a[i];
        const Body& B = b[i];
        const Vec2 hA{ToSingle(0.5 * A.width.x), ToSingle(0.5 * A.width.y)};
        const Vec2 hB{ToSingle(0.5 * B.width.x), ToSingle(0.5 * B.width.y)};
        SinCos scA, scB;
        SinCosSingle2(A.rotation, B.rotation, scA, scB);
        FinishManifold(out[i], CollideOnPoses(ManifoldOut(out + i), hA, A.position, scA, hB, B.position, scB));
    }
}

BoxPose MakeBoxPose(const Body& body) { return BoxPoseOf(body, SinCosSingle(body.rotation)); }

BoxPose BoxPoseOf(const Body& body, SinCos rotation) {
    return {body.position, {ToSingle(0.5 * body.width.x), ToSingle(0.5 * body.width.y)}, rotation.sine,
            rotation.cosine};
}

void CollideIndexedPoses(const BoxPose* poses, std::uint32_t count, const BodyPair* pairs, Contact* contacts,
                         std::int32_t* counts, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t ia = std::uint32_t(pairs[i].a), ib = std::uint32_t(pairs[i].b);
        if (ia >= count || ib >= count) {
            counts[i] = 0;
            continue;
        }
        const BoxPose& a = poses[ia];
        const BoxPose& b = poses[ib];
        counts[i] = CollideOnPoses(ContactsOut(std::span<Contact>(contacts + 2 * i, 2)), a.half, a.position,
                                   {a.sine, a.cosine},
                                   b.half, b.position, {b.sine, b.cosine});
    }
}

void CollideIndexedPoseManifolds(const BoxPose* poses, std::uint32_t count, const BodyPair* pairs,
                                 boxbed_manifold* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t ia = std::uint32_t(pairs[i].a), ib = std::uint32_t(pairs[i].b);
        std::int32_t found = 0;
        if (ia < count && ib < count) {
            const BoxPose& a = poses[ia];
            const BoxPose& b = poses[ib];
            found = CollideOnPoses(ManifoldOut(out + i), a.half, a.position, {a.sine, a.cosine}, b.half,
                                   b.position, {b.sine, b.cosine});
        }
        FinishManifold(out[i], found);
    }
}

}  // namespace boxbed
