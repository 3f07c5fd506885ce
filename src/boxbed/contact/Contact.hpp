// Contact: the records the contact generator describes its points with, the
// numbering of a box's edges, and flipping a feature between the two boxes.
#pragma once

#include <cstdint>
#include <type_traits>

#include <boxbed/math/Math.hpp>

namespace boxbed {

// Box edges in the box's own frame, half-extents (hx, hy):
//   1: +y side, (hx, hy) -> (-hx, hy)     2: -x side, (-hx, hy) -> (-hx, -hy)
//   3: -y side, (-hx, -hy) -> (hx, -hy)   4: +x side, (hx, -hy) -> (hx, hy)
inline constexpr std::int32_t NoEdge = 0;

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

}  // namespace boxbed
