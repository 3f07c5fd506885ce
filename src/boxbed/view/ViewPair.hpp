// ViewPair: what the picture of a pair shows, as one plain record: the
// boxes, the contacts drawn as the pair's own (the core's in the inspector, a
// contender's in the lab's report), the reference face, the generator's
// stages when they are known, the exact overlap, the peer's and other
// contenders' points, the referee's axis, and the flags to raise. The
// inspector and the lab fill it; the scene is built from it alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/physics/modBody.hpp>
#include <boxbed/view/Palette.hpp>

namespace boxbed {

// The reference face: FaceAX..FaceBY, its two ends (world; on the negative
// side line first) and its box's outward normal there.
struct ViewFace {
    std::int32_t axis = 0;
    std::array<DPoint, 2> ends{};
    DPoint normal{};
};

struct ViewPeerPoint {
    DPoint position{};
    double depth = 0;  // negative: overlapping
};

// The peer engine's contacts (Chipmunk2D's in the inspector).
struct ViewPeer {
    DPoint normal{};  // from A towards B
    std::vector<ViewPeerPoint> points;
};

// Another contender's answer, drawn in its own colour.
struct ViewContender {
    std::string name;
    Rgba colour{0xFF, 0xFF, 0xFF};
    bool givesNormal = true;
    std::int32_t count = 0;
    std::array<Contact, 2> contacts{};
    std::string invalid;  // how it broke the contract, else empty
    std::string skipped;  // why it declined, else empty
};

struct ViewPair {
    std::array<Body, 2> pair{};
    std::int32_t count = 0;  // of `contacts`, 0 to 2
    std::array<Contact, 2> contacts{};
    std::optional<ViewFace> face;
    std::optional<CollideTrace> trace;  // the stages, where the generator was traced
    std::optional<std::vector<DPoint>> exact;  // the exact overlap's polygon (world), when worked out
    std::optional<ViewPeer> peer;
    std::vector<ViewContender> contenders;
    std::optional<DPoint> refereeAxis;  // the referee's separating direction, A towards B (world)
    std::vector<std::string> flags;     // disagreements with the ground truth, strongest first
    std::vector<std::string> warnings;  // values the controls never produce
};

// The face named by `axis` (FaceAX..FaceBY) of a pair as a generator takes
// it: that box's side facing the other box. Nothing for another axis or a
// box not finite.
std::optional<ViewFace> FaceFacingOther(const std::array<Body, 2>& pair, std::int32_t axis);

// The face the traced generator chose: nothing when a face separation shows
// the boxes apart (no face is chosen then).
std::optional<ViewFace> TracedFace(const CollideTrace& trace);
// The ends of the traced generator's face, whether or not it got that far:
// it lies on dot(frontNormal, p) = front, between its two side lines.
std::array<DPoint, 2> TracedFaceEnds(const CollideTrace& trace);

// The pair, its core contacts and reference face from the readable
// generator (what the Python module draws when given no contacts).
ViewPair CoreViewPair(const std::array<Body, 2>& pair);

}  // namespace boxbed
