// CollisionDetail: the inner workings of CollideBoxes for one pair — the face
// separations, the reference face and its side lines, the incident edge and
// what each clip kept — recomputed from the same inputs with the same
// arithmetic, so that the inspector can draw them. CollideBoxes itself stays
// as it is; a test checks that the two agree.
#pragma once

#include <array>
#include <cstdint>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct CollisionDetail {
    // Separation along each face normal (positive: a gap along that axis).
    float faceAx, faceAy, faceBx, faceBy;
    bool separated;  // a face separation is positive: nothing below is set

    std::int32_t axis;          // FaceAX .. FaceBY
    std::int32_t referenceBox;  // 0: A holds the reference face, 1: B
    Vec2 normal;                // from A towards B, as the contacts carry it
    Vec2 frontNormal;           // out of the reference face
    float front;                // the face's line: dot(frontNormal, p) = front
    Vec2 sideNormal;
    float negSide, posSide;     // side lines: dot(-sideNormal, p) = negSide, dot(sideNormal, p) = posSide
    std::int32_t negEdge, posEdge;  // the reference box's edges along those lines
    Vec2 faceStart, faceEnd;    // the reference face's corners, on the neg and pos side

    std::array<ClipPoint, 3> incident;  // the incident edge (entries 0 and 1)
    std::int32_t clip1Count;            // kept by the negative side line
    std::array<ClipPoint, 3> clip1;
    std::int32_t clip2Count;            // kept by the positive side line (0 when clip1 kept fewer than 2)
    std::array<ClipPoint, 3> clip2;

    std::int32_t count;  // what CollideBoxes returns
    std::array<Contact, 2> contacts;
};

// Everything CollideBoxes(contacts, a, b) decides on the way to its contacts.
CollisionDetail CollideBoxesDetail(const Body& a, const Body& b);

// "FaceAX" .. "FaceBY"; "none" for any other value.
const char* AxisName(std::int32_t axis);

}  // namespace boxbed
