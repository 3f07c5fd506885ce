// modCollide: contact records, segment clipping and the box-versus-box
// contact generator.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "math/Math.hpp"

namespace boxbed {

struct Body;

// Box edges in the box's own frame, half-extents (hx, hy):
//   1: +y side, (hx, hy) -> (-hx, hy)     2: -x side, (-hx, hy) -> (-hx, -hy)
//   3: -y side, (-hx, -hy) -> (hx, -hy)   4: +x side, (hx, -hy) -> (hx, hy)
inline constexpr std::int32_t NoEdge = 0;

// Reference axes as the generator numbers them.
inline constexpr std::int32_t FaceAX = 1;
inline constexpr std::int32_t FaceAY = 2;
inline constexpr std::int32_t FaceBX = 3;
inline constexpr std::int32_t FaceBY = 4;

// Which edges met at a point. While clipping, A is the reference box and B
// the incident box; in a finished contact A is the generator's first body.
struct ContactFeature {
    std::int32_t inEdgeA;
    std::int32_t outEdgeA;
    std::int32_t inEdgeB;
    std::int32_t outEdgeB;
    std::int32_t extra;  // never set here; carried along by copies
};

struct ClipPoint {
    ContactFeature feature;
    Vec2 v;  // world coordinates
};

struct Contact {
    Vec2 position;
    Vec2 normal;              // unit, from the first body towards the second
    Vec2 tangent;             // (normal.y, -normal.x)
    float separation;         // <= 0; negative means overlap
    std::uint32_t reserved[5];  // never written by the generator
    ContactFeature feature;
};

static_assert(sizeof(ContactFeature) == 20 && std::is_trivial_v<ContactFeature>);
static_assert(sizeof(ClipPoint) == 28 && std::is_trivial_v<ClipPoint>);
static_assert(sizeof(Contact) == 68 && std::is_trivial_v<Contact>);
static_assert(std::is_standard_layout_v<Contact> && std::is_standard_layout_v<ClipPoint>);

void SwapLong(std::int32_t& a, std::int32_t& b);
void SwapSingle(float& a, float& b);
// Exchanges the A and B edge numbers: the same feature seen from the other box.
void FlipFeature(ContactFeature& f);

// Writes to c[0] and c[1] the end points (world coordinates, with their
// inEdgeB/outEdgeB) of the incident box's edge that faces `normal`, the
// reference face's outward normal. Other feature fields are left alone.
void FindIncidentEdge(std::span<ClipPoint> c, const Vec2& h, const Vec2& pos, const Mat2& rot,
                      const Vec2& normal);

// Clips the segment in[0]-in[1] to the side of the line dot(n, p) = offset
// where dot(n, p) - offset <= 0, adding the crossing point tagged with
// clipEdge. Writes out[0 .. count-1] only and returns count (0, 1 or 2).
std::int32_t ClipSegment(std::span<ClipPoint> out, std::span<const ClipPoint> in, const Vec2& n,
                         float offset, std::int32_t clipEdge);

// Contacts between boxes a and b, written to contacts[0 .. count-1]; returns
// count (0, 1 or 2). Nothing is written when the boxes are separated.
std::int32_t CollideBoxes(std::span<Contact> contacts, const Body& a, const Body& b);

}  // namespace boxbed
