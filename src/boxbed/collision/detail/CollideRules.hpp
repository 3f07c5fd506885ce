// CollideRules: what every box-versus-box generator of ours must agree on to
// the bit — the tolerances and the biased comparison that choose the
// reference face, a box's corners and edges, and which edges clip the
// incident edge. The tuned CollideBoxes, the step-by-step reference and
// FindIncidentEdge all read them from here, so that none can drift from the
// others. Not installed: the interface is modCollide and CollideReference.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include <boxbed/contact/Contact.hpp>
#include <boxbed/math/Math.hpp>

namespace boxbed {

// ---- the reference face ----

// A later face becomes the reference only when it beats the face chosen so
// far by a clear margin, so that nearly equal faces don't make the choice
// (and the contacts' features) flicker from one frame to the next.
inline constexpr double kRelativeTolerance = 1.02;
inline constexpr double kAbsoluteTolerance = 0.01;

// The threshold of a face choice with any tolerances: relative x the chosen
// face's separation + absolute x a half-extent, rounded to single before the
// comparison. The step-by-step generator takes other tolerances from here.
inline float FaceChoiceThreshold(double relative, double absolute, float chosenSeparation, double scalingHalfExtent) {
    return ToSingle(relative * double(chosenSeparation) + absolute * scalingHalfExtent);
}

// What a candidate face's separation must exceed to take over from the face
// chosen so far: 1.02 x its separation + 0.01 x the candidate's half-extent
// along its normal.
inline float ReferenceFaceThreshold(float chosenSeparation, float candidateHalfExtent) {
    return FaceChoiceThreshold(kRelativeTolerance, kAbsoluteTolerance, chosenSeparation, double(candidateHalfExtent));
}

// Strictly greater: a tie keeps the earlier face.
inline bool BeatsReferenceFace(float candidate, float chosenSeparation, float candidateHalfExtent) {
    return candidate > ReferenceFaceThreshold(chosenSeparation, candidateHalfExtent);
}

// The reference box's edges that lie along the two side lines of its face:
// the side with the negative and the positive side normal.
struct SideEdges {
    std::int32_t negEdge;
    std::int32_t posEdge;
};
inline constexpr SideEdges kSideEdgesOfXFace{3, 1};  // a face across the box's x axis
inline constexpr SideEdges kSideEdgesOfYFace{2, 4};  // a face across its y axis

// ---- a box's corners and edges ----

// A corner in the box's own frame, as the signs of the half-extents (a
// sign-bit mask each: a corner is h with some signs flipped, which is exactly
// what negation does, NaNs included), with the edges coming in and going out.
struct BoxCorner {
    std::uint32_t signX;
    std::uint32_t signY;
    std::int32_t inEdge;
    std::int32_t outEdge;
};

inline constexpr std::uint32_t kNegativeSign = 0x80000000u;

inline constexpr std::array<BoxCorner, 4> kBoxCorners = {{
    {0, kNegativeSign, 3, 4},              // (hx, -hy)
    {0, 0, 4, 1},                          // (hx, hy)
    {kNegativeSign, 0, 1, 2},              // (-hx, hy)
    {kNegativeSign, kNegativeSign, 2, 3},  // (-hx, -hy)
}};

// Edge e runs from corner kBoxEdges[e].from to corner kBoxEdges[e].to
// (indices into kBoxCorners). Entry 0 stands for NoEdge and is never used.
struct BoxEdge {
    std::int32_t from;
    std::int32_t to;
};
inline constexpr std::array<BoxEdge, 5> kBoxEdges = {{
    {0, 0},
    {1, 2},  // 1: +y side
    {2, 3},  // 2: -x side
    {3, 0},  // 3: -y side
    {0, 1},  // 4: +x side
}};

// The corner's point for half-extents h: h.x and h.y with their signs flipped
// where the corner says.
inline Vec2 BoxCornerPoint(const BoxCorner& corner, const Vec2& h) {
    return Vec2{std::bit_cast<float>(std::bit_cast<std::uint32_t>(h.x) ^ corner.signX),
                std::bit_cast<float>(std::bit_cast<std::uint32_t>(h.y) ^ corner.signY)};
}

// Both ends of each edge, indexed by edge number: the same two tables joined
// once at compile time, so that a generator finds an edge's corners in one
// lookup.
struct BoxEdgeEnds {
    BoxCorner first;
    BoxCorner second;
};

constexpr std::array<BoxEdgeEnds, 5> JoinBoxEdgeEnds() {
    std::array<BoxEdgeEnds, 5> ends{};
    for (std::size_t e = 1; e < ends.size(); ++e)
        ends[e] = {kBoxCorners[std::size_t(kBoxEdges[e].from)], kBoxCorners[std::size_t(kBoxEdges[e].to)]};
    return ends;
}
inline constexpr std::array<BoxEdgeEnds, 5> kBoxEdgeEnds = JoinBoxEdgeEnds();

}  // namespace boxbed
