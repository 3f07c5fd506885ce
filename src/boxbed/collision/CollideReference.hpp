// CollideReference: the box-versus-box contact generator written out step by
// step on the public FindIncidentEdge and ClipSegment, reporting every stage
// it goes through. With the core's face-choice rules (its default) it gives
// the same contacts as CollideBoxes, bit for bit; the tests hold the two
// equal, and tools that explain a contact use this one. Given other rules it
// shows what another choice of reference face would make of the pair.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <boxbed/contact/Contact.hpp>
#include <boxbed/math/Math.hpp>

namespace boxbed {

struct Body;

// One biased comparison of the reference-face choice: a later face wins only
// when its separation is greater than the threshold made from the face chosen
// so far under the rules in use (the core's: 1.02 x its separation + 0.01 x
// the candidate's half-extent, rounded to single).
struct FaceComparison {
    std::int32_t candidate;  // FaceAY, FaceBX or FaceBY
    float separation;        // the candidate's face separation
    float threshold;         // what it had to beat
    bool won;
};

// One clipped point after the second clip: its distance in front of the
// reference face, whether it was kept (behind or on the face), and where it
// lands once moved onto the face.
struct ContactStage {
    ClipPoint clipped;
    float separation;
    bool kept;
    Vec2 onFace;  // clipped.v moved onto the face; meaningful when kept
};

// Everything the generator worked out, in the order it did. A stage the run
// did not reach keeps its zero value; `reached` names the last stage done.
struct CollideTrace {
    enum Stage : std::int32_t {
        Separations = 1,  // the four face separations
        Separated,        // stopped there: a face separation shows a gap
        ReferenceFace,    // the reference face, side lines and incident edge
        FirstClip,        // stopped there: fewer than 2 points left
        SecondClip,       // stopped there: fewer than 2 points left
        Contacts,         // ran to the end (count may still be 0)
    };
    Stage reached = Separations;

    // Face separations: faceA = (A's x face, A's y face), faceB likewise.
    Vec2 faceA{};
    Vec2 faceB{};

    // The reference face: the comparisons in order (FaceAY, FaceBX, FaceBY).
    std::array<FaceComparison, 3> comparisons{};
    std::int32_t axis = 0;  // FaceAX..FaceBY; 0 when separated
    Vec2 normal{};          // from A towards B
    Vec2 frontNormal{};     // out of the reference box
    float front = 0;        // the face's offset along frontNormal
    Vec2 sideNormal{};
    float negSide = 0, posSide = 0;
    std::int32_t negEdge = 0, posEdge = 0;

    // The incident edge as found, then the segment after each clip.
    std::array<ClipPoint, 2> incident{};
    std::int32_t firstClipCount = 0;
    std::array<ClipPoint, 3> firstClip{};
    std::int32_t secondClipCount = 0;
    std::array<ClipPoint, 3> secondClip{};

    // The second clip's points, each kept (and moved onto the face) or
    // dropped for lying in front of it.
    std::array<ContactStage, 2> points{};
    std::int32_t count = 0;  // contacts written
};

// Which half-extent scales the absolute term of the face choice: the
// candidate face's own (what CollideBoxes does), the larger or the smaller of
// the two boxes' (over both axes of both boxes, as stored), or none (no
// absolute term).
enum class FaceScale : std::int32_t { Own, Larger, Smaller, None };

// The rules that choose the reference face: a later face wins when its
// separation > relative x the best so far + absolute x the scaling
// half-extent (rounded to single). The defaults are CollideBoxes' own.
struct FaceChoiceRules {
    double relative = 1.02;
    double absolute = 0.01;
    FaceScale scale = FaceScale::Own;
    bool operator==(const FaceChoiceRules&) const = default;
};

// The contacts of boxes a and b, with the stages in `trace`. Returns the
// count (0, 1 or 2). With the default rules they are exactly CollideBoxes'
// contacts, bit for bit; other rules show what another face choice makes.
std::int32_t CollideBoxesReference(std::span<Contact> contacts, const Body& a, const Body& b,
                                   CollideTrace& trace, const FaceChoiceRules& rules = {});
// Only the reference face those rules choose (FaceAX..FaceBY; 0 when the
// boxes are apart): trace.axis without the clipping, for callers that need
// the face alone, as the lab's coherence metric does for the core.
std::int32_t ReferenceFace(const Body& a, const Body& b, const FaceChoiceRules& rules = {});

}  // namespace boxbed
